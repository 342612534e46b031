// The fields a unit record takes from its kernel and from the entries it names, built through
// the real unit-state entries: the vertex shader's register blocks, scratch and sampler codes,
// system-routine need, zero addresses under a driver model without heap addresses, the
// descriptor word its key carries and a rebuild after a heap discard; the geometry shader's
// stream-index post-increment per family; the clipper's clip mode and statistics per family;
// the windower's dispatch slots and setup read length; and pipelines over shared unit records.
#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/state/cache/CGen4StateProcessorCache.h"
#include "GHAL3D/gen4/state/processor/Gen4UnitStateEncoding.h"
#include "support/IndirectStateDoubles.h"
#include "support/UnitStateFixture.h"

using namespace GHAL3D;
using gfxtest::Field;
using gfxtest::GeometryShaderKernelProgramDouble;
using gfxtest::Made;
using gfxtest::Make;
using gfxtest::PixelShaderKernelProgramDouble;
using gfxtest::UnitStateWorld;
using gfxtest::VertexShaderKernelProgramDouble;

namespace
{
// The kernel facts these records read (register counts, scratch sizes, dispatch programs, read
// lengths) are scripted on vertex and pixel program doubles: no small shader gives them.
struct ScriptedWorld : UnitStateWorld
{
    using UnitStateWorld::UnitStateWorld;
    gfxtest::ScriptedShaderKernelCompilers scripted;
};

gfxtest::TestIndirectStateMemoryManager& Manager(UnitStateWorld& w)
{
    return *static_cast<gfxtest::TestIndirectStateMemoryManager*>(
        w.cache->IndirectStateMemoryManager());
}

// A scratch block of the vertex-shader unit: its handle. The record's per-thread code comes
// from the kernel; the block is only pointed at, so one small block serves every size.
unsigned int VertexScratch(UnitStateWorld& w)
{
    return w.EntryOf<22>(SGen4ScratchSpaceStateCacheKey{1, 1024, GEN4_FIXED_FUNCTION_UNIT_VS});
}

// An array of count samplers (none of them filed): its handle.
unsigned int SamplerArray(UnitStateWorld& w, uint32_t count)
{
    SGen4SamplerArrayStateCacheKey key{};
    key.Count = count;
    return w.EntryOf<9>(key);
}

// ----- vertex shader -----

struct VertexKernelCase
{
    unsigned int family;
    unsigned int registers;
    uint32_t registerField; // dword 0 bits 3:1
    uint32_t scratchBytes;
    uint32_t scratchField; // dword 2 bits 3:0
    bool needsSystemRoutine;
};

// Register blocks of 16 less one; the per-thread scratch code log2(KB), 0 for a size whose
// kilobyte count is not a power of two; the system routine in dword 1 bit 7 and in the state
// processor's request.
TEST(UnitStateRecordFields, VertexShaderTakesItsKernelsRegistersScratchAndSystemRoutine)
{
    const VertexKernelCase cases[] = {
        {7, 1, 0, 1024, 0, false},  {7, 16, 0, 65536, 6, true}, {7, 17, 1, 2097152, 11, false},
        {7, 128, 7, 3072, 0, true}, {4, 17, 1, 65536, 6, true}, {4, 128, 7, 2097152, 11, false},
        {3, 40, 2, 8192, 3, false},
    };
    for (const VertexKernelCase& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "family " << c.family << " registers " << c.registers
                                          << " scratch " << c.scratchBytes);
        ScriptedWorld w(c.family);
        SGen4VertexShaderUnitStateCacheKey vs{};
        vs.KernelHandle = w.CurrentKernel<17>(GEN4_KERNEL_PROGRAM_VERTEX_SHADER, 1);
        vs.ScratchSpaceHandle = VertexScratch(w);
        vs.ThreadCount = 8;
        auto& program = w.ProgramOf<17, VertexShaderKernelProgramDouble>(vs.KernelHandle);
        program.SetGRFRegisterCount(c.registers);
        program.SetPerThreadScratchSpaceSize(c.scratchBytes);
        program.SetNeedsSystemThread(c.needsSystemRoutine);
        // The image holds other values in the fields the build writes.
        uint32_t* image = w.Ctx().Hardware.VertexShaderUnit.DW;
        image[0] |= 0xEu;
        image[1] = WithBitField(image[1], 7, 7, c.needsSystemRoutine ? 0 : 1);
        image[2] |= 0xFu;

        const Made<2> v = Make<2>(w, vs);
        ASSERT_EQ(v.result, 1u);
        EXPECT_EQ(Field(v.dw[0], 3, 1), c.registerField);
        EXPECT_EQ(Field(v.dw[2], 3, 0), c.scratchField);
        EXPECT_EQ(Field(v.dw[2], 31, 10), w.AddressOf<22>(vs.ScratchSpaceHandle) >> 10);
        EXPECT_NE(Field(v.dw[2], 31, 10), 0u);
        EXPECT_EQ(Field(v.dw[1], 7, 7), c.needsSystemRoutine ? 1u : 0u);
        EXPECT_EQ(w.SP().HasSystemInstructionKernelProgram(), c.needsSystemRoutine);
    }
}

// Samplers in groups of four, from the count of the array the key names; none without one.
TEST(UnitStateRecordFields, VertexShaderSamplerCountIsInGroupsOfFour)
{
    const struct
    {
        unsigned int family;
        uint32_t samplers;
        uint32_t field; // dword 5 bits 2:0
    } cases[] = {{7, 0, 0}, {7, 1, 1}, {7, 4, 1}, {7, 5, 2}, {7, 16, 4}, {4, 5, 2}, {4, 16, 4}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "family " << c.family << " samplers " << c.samplers);
        ScriptedWorld w(c.family);
        SGen4VertexShaderUnitStateCacheKey vs{};
        // An array of no samplers has no place in the heap: the key then names none.
        vs.SamplerArrayHandle = c.samplers != 0 ? SamplerArray(w, c.samplers) : 0;
        w.Ctx().Hardware.VertexShaderUnit.DW[5] = ~0u;
        const Made<2> v = Make<2>(w, vs);
        ASSERT_EQ(v.result, 1u);
        EXPECT_EQ(Field(v.dw[5], 2, 0), c.field);
        EXPECT_EQ(Field(v.dw[5], 31, 5), w.AddressOf<9>(vs.SamplerArrayHandle) >> 5);
    }
}

// Under driver model 0 no entry has a heap address: the kernel start, scratch base and
// sampler pointer are 0 and the function is off, whatever the image held; the pipeline
// command points at nothing either.
TEST(UnitStateRecordFields, DriverModelZeroGivesZeroAddressFields)
{
    ScriptedWorld w(7, 0);
    SGen4VertexShaderUnitStateCacheKey vs{};
    vs.KernelHandle = w.CurrentKernel<17>(GEN4_KERNEL_PROGRAM_VERTEX_SHADER, 1);
    vs.ScratchSpaceHandle = VertexScratch(w);
    vs.SamplerArrayHandle = SamplerArray(w, 4);
    w.ProgramOf<17, VertexShaderKernelProgramDouble>(vs.KernelHandle)
        .SetPerThreadScratchSpaceSize(4096);
    uint32_t* image = w.Ctx().Hardware.VertexShaderUnit.DW;
    image[0] = WithBitField(image[0], 31, 6, 0x1234);
    image[2] = WithBitField(image[2], 31, 10, 0x56);
    image[5] = WithBitField(image[5], 31, 5, 0x78);
    image[6] |= 1u;
    const Made<2> v = Make<2>(w, vs);
    ASSERT_EQ(v.result, 1u);
    EXPECT_EQ(Field(v.dw[0], 31, 6), 0u);
    EXPECT_EQ(Field(v.dw[2], 31, 10), 0u);
    EXPECT_EQ(Field(v.dw[5], 31, 5), 0u);
    EXPECT_EQ(Field(v.dw[6], 0, 0), 0u);
    // The fields that are not addresses are written as under any other model.
    EXPECT_EQ(Field(v.dw[2], 3, 0), 2u);
    EXPECT_EQ(Field(v.dw[5], 2, 0), 1u);

    const Made<7> cc = Make<7>(w, SGen4ColorCalculatorUnitStateCacheKey{});
    ASSERT_EQ(cc.result, 1u);
    const Made<1> p = gfxtest::MakePipeline(w, v.handle, cc.handle);
    ASSERT_EQ(p.result, 1u);
    EXPECT_EQ(p.dw, (std::vector<uint32_t>{0x78000005u, 0, 0, 0, 0, 0, 0}));
}

// The descriptor word the key carries makes two entries, whose records differ in that
// word's bits only.
TEST(UnitStateRecordFields, VertexShaderDescriptorWordMakesTwoEntries)
{
    ScriptedWorld w(7);
    SGen4VertexShaderUnitStateCacheKey vs{};
    vs.ThreadCount = 4;
    vs.URBEntryCount = 16;
    vs.URBEntryAllocationSize = 2;
    vs.KernelHandle = w.CurrentKernel<17>(GEN4_KERNEL_PROGRAM_VERTEX_SHADER, 1);
    uint32_t& dword4 = w.Ctx().Hardware.VertexShaderUnit.DW[4];
    dword4 &= ~(1u << 10);
    const Made<2> off = Make<2>(w, vs);
    dword4 |= 1u << 10;
    vs.DescriptorDW4 = 1u << 10;
    const Made<2> on = Make<2>(w, vs);
    ASSERT_EQ(off.result, 1u);
    ASSERT_EQ(on.result, 1u);
    EXPECT_NE(on.handle, off.handle);
    std::vector<uint32_t> expected = off.dw;
    expected[4] |= 1u << 10;
    EXPECT_EQ(on.dw, expected);
}

// After a heap discard the kernel, scratch block and samplers are placed anew; the rebuilt
// record differs from the first in their three address fields only.
TEST(UnitStateRecordFields, VertexShaderRebuildChangesOnlyTheAddressFields)
{
    ScriptedWorld w(7);
    SGen4VertexShaderUnitStateCacheKey vs{};
    vs.KernelHandle = w.CurrentKernel<17>(GEN4_KERNEL_PROGRAM_VERTEX_SHADER, 1);
    vs.ScratchSpaceHandle = VertexScratch(w);
    vs.SamplerArrayHandle = SamplerArray(w, 5);
    vs.URBEntryCount = 32;
    vs.URBEntryAllocationSize = 3;
    vs.ConstantBufferLength = 2;
    vs.ThreadCount = 20;
    auto& program = w.ProgramOf<17, VertexShaderKernelProgramDouble>(vs.KernelHandle);
    program.SetGRFRegisterCount(40);
    program.SetPerThreadScratchSpaceSize(2048);
    program.SetNeedsSystemThread(true);
    program.SetURBEntryReadLocation(1, 3);
    const Made<2> first = Make<2>(w, vs);
    ASSERT_EQ(first.result, 1u);

    gfxtest::TestIndirectStateMemoryManager& manager = Manager(w);
    manager.reallocateAnew = true;
    ASSERT_EQ(manager.SetIndirectStateLost(INDIRECT_STATE_TYPE_GENERAL), 1u);
    // Placed again in another order than first, so every place moves.
    EXPECT_EQ(w.cache->GetCache<9>()->GetData(vs.SamplerArrayHandle)->Reallocate(), 1u);
    EXPECT_EQ(w.cache->GetCache<22>()->GetData(vs.ScratchSpaceHandle)->Reallocate(), 1u);
    EXPECT_EQ(w.cache->GetCache<17>()->GetData(vs.KernelHandle)->Reallocate(), 1u);
    auto* entry = w.cache->GetCache<2>()->GetData(first.handle);
    EXPECT_TRUE(entry->IsLost());
    ASSERT_EQ(entry->Reallocate(), 1u);
    EXPECT_FALSE(entry->IsLost());
    const uint32_t* record = static_cast<const uint32_t*>(entry->GetData());
    const std::vector<uint32_t> again(record, record + 7);

    const uint32_t kernel = w.AddressOf<17>(vs.KernelHandle);
    const uint32_t scratch = w.AddressOf<22>(vs.ScratchSpaceHandle);
    const uint32_t samplers = w.AddressOf<9>(vs.SamplerArrayHandle);
    EXPECT_NE(Field(first.dw[0], 31, 6), kernel >> 6);
    EXPECT_NE(Field(first.dw[2], 31, 10), scratch >> 10);
    EXPECT_NE(Field(first.dw[5], 31, 5), samplers >> 5);
    std::vector<uint32_t> expected = first.dw;
    expected[0] = WithBitField(expected[0], 31, 6, kernel >> 6);
    expected[2] = WithBitField(expected[2], 31, 10, scratch >> 10);
    expected[5] = WithBitField(expected[5], 31, 5, samplers >> 5);
    EXPECT_EQ(again, expected);
}

// ----- geometry shader -----

struct PostIncrementCase
{
    unsigned int family;
    uint32_t value;
    bool rebuild;     // the record built again by Reinitialize
    bool workaround;  // work-around byte 38 bit 0x10
    uint8_t pixelKey; // key byte 37
    // The image's dword 6 bit 27 and dword 4 bit 8 before the build (bits 25:16 hold 0x155),
    // set against what a wrong write would give.
    uint32_t imageIncrementBit, imageRenderingBit;
    uint32_t incrementField; // dword 6 bits 25:16
    uint32_t incrementBit;   // dword 6 bit 27
    uint32_t renderingBit;   // dword 4 bit 8
};

// Family 7 stores the post-increment's low 10 bits and its enable (off for 0xFFFFFFFF, which
// leaves the value bits), and renders on without a post-increment as first built; a rebuild
// keeps that only under the work-around, else it takes key byte 37. The other families keep
// the image's bits. Every record built with a kernel has viewport index 15 and, whatever the
// kernel needs, no system routine.
TEST(UnitStateRecordFields, GeometryShaderPostIncrementPerFamily)
{
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    const PostIncrementCase cases[] = {
        {7, kNone, false, false, 0, 1, 0, 0x155, 0, 1},
        {7, 0x3FF, false, false, 0, 0, 1, 0x3FF, 1, 0},
        {7, 0x3FF, false, false, 1, 0, 0, 0x3FF, 1, 1},
        {7, 0x1234, false, false, 0, 0, 1, 0x234, 1, 0},
        {7, kNone, true, false, 0, 1, 0, 0x155, 0, 0},
        {7, kNone, true, true, 0, 1, 0, 0x155, 0, 1},
        {7, kNone, true, false, 1, 1, 0, 0x155, 0, 1},
        {7, 0x3FF, true, true, 0, 0, 1, 0x3FF, 1, 0},
        {6, 0x3FF, false, false, 0, 0, 1, 0x155, 0, 1},
        {4, 0x3FF, false, false, 1, 0, 0, 0x155, 0, 0},
        {3, kNone, false, false, 0, 1, 0, 0x155, 1, 0},
    };
    for (const PostIncrementCase& c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << "family " << c.family << " value 0x" << std::hex << c.value << " rebuild "
                     << c.rebuild << " wa " << c.workaround << " key " << int(c.pixelKey));
        ScriptedWorld w(c.family);
        SGen4GeometryShaderUnitStateCacheKey gs{};
        gs.KernelHandle = w.CurrentKernel<18>(GEN4_KERNEL_PROGRAM_GEOMETRY_SHADER, 2);
        gs.ThreadCount = 4;
        gs.PixelPath = c.pixelKey;
        auto& program = w.ProgramOf<18, GeometryShaderKernelProgramDouble>(gs.KernelHandle);
        program.SetSVBIPostIncrementValue(c.value);
        program.SetNeedsSystemThread(true);
        uint32_t* image = w.Ctx().Hardware.GeometryShaderUnit.DW;
        image[1] |= 1u << 7;
        image[4] = WithBitField(image[4], 8, 8, c.imageRenderingBit);
        image[6] = WithBitField(image[6], 25, 16, 0x155);
        image[6] = WithBitField(image[6], 27, 27, c.imageIncrementBit);

        const Made<3> g = Make<3>(w, gs);
        ASSERT_EQ(g.result, 1u);
        std::vector<uint32_t> dw = g.dw;
        if (c.rebuild)
        {
            w.h.ghal.Set(38, 0x10, c.workaround);
            auto* entry = w.cache->GetCache<3>()->GetData(g.handle);
            ASSERT_EQ(entry->Reinitialize(), 1u);
            const uint32_t* record = static_cast<const uint32_t*>(entry->GetData());
            dw.assign(record, record + 7);
        }
        EXPECT_EQ(Field(dw[6], 25, 16), c.incrementField);
        EXPECT_EQ(Field(dw[6], 27, 27), c.incrementBit);
        EXPECT_EQ(Field(dw[4], 8, 8), c.renderingBit);
        EXPECT_EQ(Field(dw[6], 3, 0), 15u);
        EXPECT_EQ(Field(dw[1], 7, 7), 0u);
        EXPECT_FALSE(w.SP().HasSystemInstructionKernelProgram());
    }
}

// ----- clipper -----

struct ClipModeCase
{
    unsigned int family;
    bool workaround;    // work-around byte 18 bit 0x01
    uint8_t override57; // key byte 57
    uint8_t stats58, stats59;
    uint32_t mode;       // dword 5 bits 15:13
    uint32_t statistics; // dword 4 bits 10:9
};

// The kernel's clip mode 0, replaced by 1 with key byte 57 and by 5 under the family-7
// work-around; statistics bit 10 from byte 58, and bit 9 from byte 59 on families 3, 4, 6.
TEST(UnitStateRecordFields, ClipperClipModeAndStatisticsPerFamily)
{
    const ClipModeCase cases[] = {
        {7, false, 0, 0, 1, 0, 0b00}, {7, true, 0, 1, 0, 5, 0b10}, {7, true, 1, 1, 1, 1, 0b10},
        {7, false, 1, 0, 0, 1, 0b00}, {4, true, 0, 0, 1, 0, 0b01}, {4, false, 1, 1, 1, 1, 0b11},
        {3, false, 0, 1, 0, 0, 0b10}, {6, true, 0, 0, 1, 0, 0b01},
    };
    for (const ClipModeCase& c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << "family " << c.family << " wa " << c.workaround << " override "
                     << int(c.override57) << " statistics " << int(c.stats58) << int(c.stats59));
        ScriptedWorld w(c.family);
        w.h.ghal.Set(18, 0x01, c.workaround);
        SGen4ClipperUnitStateCacheKey clip{};
        clip.KernelHandle = w.CurrentKernel<19>(GEN4_KERNEL_PROGRAM_CLIPPER, 3);
        // The kernel of a point list keeps its primitives as they come.
        ASSERT_EQ(
            w.cache->GetCache<19>()->GetData(clip.KernelHandle)->GetData()->GetClipStateMode(), 0u);
        clip.ThreadCount = 2;
        clip.ClipModeOverride = c.override57;
        clip.ClipperStatisticsFlag = c.stats58;
        clip.GeometryOutputStatisticsFlag = c.stats59;
        uint32_t* image = w.Ctx().Hardware.ClipperUnit.DW;
        image[5] = WithBitField(image[5], 15, 13, 7);
        image[4] = WithBitField(image[4], 10, 9, 0);
        const Made<4> k = Make<4>(w, clip);
        ASSERT_EQ(k.result, 1u);
        EXPECT_EQ(Field(k.dw[5], 15, 13), c.mode);
        EXPECT_EQ(Field(k.dw[4], 10, 9), c.statistics);
    }
}

// ----- windower -----

struct DispatchCase
{
    const char* what;
    unsigned int family;
    unsigned int registers; // the kernel's single-program register count
    bool simd8, simd16, simd32;
    // The program in slots 0, 1 and 2: 0 not written, 1 the whole kernel, else its width.
    unsigned int slot[3];
};

// The slots of the kernel's programs: one program at the kernel's place when it reports a
// register count; else 32 alone (or nothing compiled), 16 alone or 8 alone in slot 0, and
// with more than one, 8 in slot 0, 32 in slot 1 and 16 in slot 2. Slot 3 is never written.
TEST(UnitStateRecordFields, WindowerDispatchSlots)
{
    const DispatchCase cases[] = {
        {"one program", 7, 100, true, true, true, {1, 0, 0}},
        {"32 only", 7, 0, false, false, true, {32, 0, 0}},
        {"none", 7, 0, false, false, false, {32, 0, 0}},
        {"16 only", 7, 0, false, true, false, {16, 0, 0}},
        {"8 only", 7, 0, true, false, false, {8, 0, 0}},
        {"8 and 16", 7, 0, true, true, false, {8, 0, 16}},
        {"8 and 32", 7, 0, true, false, true, {8, 32, 0}},
        {"16 and 32", 7, 0, false, true, true, {0, 32, 16}},
        {"8, 16 and 32", 7, 0, true, true, true, {8, 32, 16}},
        {"one program, one slot", 4, 100, false, true, false, {1, 0, 0}},
    };
    // Offsets and register counts (fields 1, 2 and 3) of the three widths; the single
    // program's 100 registers give field 6.
    const struct
    {
        unsigned int pixels, offset, registers, field;
    } widths[] = {{8, 0, 20, 1}, {16, 0x140, 40, 2}, {32, 0x2C0, 64, 3}};
    for (const DispatchCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScriptedWorld w(c.family);
        w.BindPixelShader();
        SGen4WindowerUnitStateCacheKey wm{};
        wm.KernelHandle = w.CurrentKernel<21>(GEN4_KERNEL_PROGRAM_PIXEL_SHADER, 5);
        wm.ThreadCount = 8;
        auto& program = w.ProgramOf<21, PixelShaderKernelProgramDouble>(wm.KernelHandle);
        program.SetGRFRegisterCount(c.registers);
        const bool compiled[] = {c.simd8, c.simd16, c.simd32};
        for (unsigned int i = 0; i < 3; ++i)
        {
            program.SetDispatchProgram(widths[i].pixels, compiled[i], widths[i].offset,
                                       widths[i].registers);
        }
        uint32_t* image = w.Ctx().Hardware.WindowerUnit.DW;
        const unsigned int kSlotDwords[] = {0, 8, 9, 10};
        for (unsigned int dword : kSlotDwords)
        {
            image[dword] = ~0u;
        }
        const Made<6> m = Make<6>(w, wm);
        ASSERT_EQ(m.result, 1u);
        const uint32_t kernel = w.AddressOf<21>(wm.KernelHandle);
        EXPECT_EQ(Field(m.dw[5], 2, 0),
                  (c.simd8 ? 1u : 0u) | (c.simd16 ? 2u : 0u) | (c.simd32 ? 4u : 0u));
        for (unsigned int slot = 0; slot < 4; ++slot)
        {
            SCOPED_TRACE(::testing::Message() << "slot " << slot);
            const uint32_t dword = m.dw[kSlotDwords[slot]];
            const unsigned int use = slot < 3 ? c.slot[slot] : 0;
            if (use == 0)
            {
                EXPECT_EQ(dword, ~0u);
                continue;
            }
            uint32_t start = kernel;
            uint32_t field = 6;
            for (const auto& width : widths)
            {
                if (width.pixels == use)
                {
                    start += width.offset;
                    field = width.field;
                }
            }
            EXPECT_EQ(Field(dword, 31, 6), start >> 6);
            EXPECT_EQ(Field(dword, 3, 1), field);
        }
    }
}

// The kernel's setup read location held to 0..63 and 1..65 on family 7, 1..63 on the others.
TEST(UnitStateRecordFields, WindowerSetupReadLengthPerFamily)
{
    const struct
    {
        unsigned int family;
        unsigned int offset, length;
        uint32_t offsetField, lengthField; // dword 3 bits 9:4 and 17:11
    } cases[] = {{7, 70, 70, 63, 65},
                 {7, 5, 64, 5, 64},
                 {6, 70, 70, 63, 63},
                 {4, 2, 65, 2, 63},
                 {3, 0, 0, 0, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << "family " << c.family << " offset " << c.offset << " length " << c.length);
        ScriptedWorld w(c.family);
        w.BindPixelShader();
        SGen4WindowerUnitStateCacheKey wm{};
        wm.KernelHandle = w.CurrentKernel<21>(GEN4_KERNEL_PROGRAM_PIXEL_SHADER, 5);
        w.ProgramOf<21, PixelShaderKernelProgramDouble>(wm.KernelHandle)
            .SetURBEntryReadLocation(c.offset, c.length);
        const Made<6> m = Make<6>(w, wm);
        ASSERT_EQ(m.result, 1u);
        EXPECT_EQ(Field(m.dw[3], 9, 4), c.offsetField);
        EXPECT_EQ(Field(m.dw[3], 17, 11), c.lengthField);
    }
}

// ----- pipelines -----

// Two pipelines share the colour-calculator record: a heap discard makes both lost, each
// rebuild points at its units' new places; freeing one frees its own vertex-shader record and
// keeps the shared one, which goes with the second.
TEST(UnitStateRecordFields, PipelinesOverSharedUnitRecords)
{
    ScriptedWorld w(7);
    SGen4VertexShaderUnitStateCacheKey vs{};
    const Made<2> vsA = Make<2>(w, vs);
    vs.DescriptorDW4 = 1u << 10;
    const Made<2> vsB = Make<2>(w, vs);
    const Made<7> cc = Make<7>(w, SGen4ColorCalculatorUnitStateCacheKey{});
    ASSERT_EQ(vsA.result, 1u);
    ASSERT_EQ(vsB.result, 1u);
    ASSERT_EQ(cc.result, 1u);
    const Made<1> a = gfxtest::MakePipeline(w, vsA.handle, cc.handle);
    const Made<1> b = gfxtest::MakePipeline(w, vsB.handle, cc.handle);
    ASSERT_EQ(a.result, 1u);
    ASSERT_EQ(b.result, 1u);
    auto* pipelines = w.cache->GetCache<1>();
    auto* pipelineA = pipelines->GetData(a.handle);
    auto* pipelineB = pipelines->GetData(b.handle);

    gfxtest::TestIndirectStateMemoryManager& manager = Manager(w);
    manager.reallocateAnew = true;
    ASSERT_EQ(manager.SetIndirectStateLost(INDIRECT_STATE_TYPE_GENERAL), 1u);
    EXPECT_TRUE(pipelineA->IsLost());
    EXPECT_TRUE(pipelineB->IsLost());
    // The units are placed again before their pipelines are rebuilt.
    for (unsigned int handle : {vsA.handle, vsB.handle})
    {
        EXPECT_EQ(w.cache->GetCache<2>()->GetData(handle)->Reallocate(), 1u);
    }
    EXPECT_EQ(w.cache->GetCache<7>()->GetData(cc.handle)->Reallocate(), 1u);
    ASSERT_NE(w.AddressOf<2>(vsA.handle), a.dw[1]);
    EXPECT_EQ(pipelineA->Reallocate(), 1u);
    EXPECT_FALSE(pipelineA->IsLost());
    EXPECT_TRUE(pipelineB->IsLost());
    EXPECT_EQ(pipelineB->Reallocate(), 1u);
    EXPECT_FALSE(pipelineB->IsLost());
    const std::pair<const CGen4PipelineStatePointersStateCacheData*, unsigned int> rebuilt[] = {
        {pipelineA, vsA.handle}, {pipelineB, vsB.handle}};
    for (const auto& [pipeline, unit] : rebuilt)
    {
        const uint32_t* command = static_cast<const uint32_t*>(pipeline->GetData());
        EXPECT_EQ(command[1], w.AddressOf<2>(unit));
        EXPECT_EQ(command[6], w.AddressOf<7>(cc.handle));
    }

    pipelines->FreeData(a.handle);
    EXPECT_EQ(w.cache->GetCache<2>()->GetData(vsA.handle), nullptr);
    EXPECT_NE(w.cache->GetCache<2>()->GetData(vsB.handle), nullptr);
    EXPECT_NE(w.cache->GetCache<7>()->GetData(cc.handle), nullptr);
    pipelines->FreeData(b.handle);
    EXPECT_EQ(w.cache->GetCache<2>()->GetData(vsB.handle), nullptr);
    EXPECT_EQ(w.cache->GetCache<7>()->GetData(cc.handle), nullptr);
}
} // namespace
