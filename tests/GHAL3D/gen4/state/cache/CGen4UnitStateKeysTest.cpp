// The six unit-state getters of the Gen4 cache manager: the bytes of each key for states on
// and off, the references each looks up, revalidation without a rebuild, the URB copy-back
// and the records that are not used.
#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/state/cache/CGen4StateProcessorCache.h"
#include "support/UnitStateFixture.h"

using namespace GHAL3D;
using gfxtest::BytesOf;
using gfxtest::REFERENCE_CLIPPER_VIEWPORTS;
using gfxtest::REFERENCE_COLOR_CALCULATOR_VIEWPORTS;
using gfxtest::REFERENCE_SAMPLER_ARRAY;
using gfxtest::REFERENCE_SCRATCH;
using gfxtest::REFERENCE_STRIPS_FANS_VIEWPORTS;
using gfxtest::ReferenceCall;
using gfxtest::UnitStateWorld;

namespace
{
// Little-endian key bytes, written field by field.
struct KeyBytes
{
    // Chained calls return a reference to the temporary builder, so ending a chain with .bytes
    // copies the vector out before the temporary is destroyed at the end of the return expression.
    std::vector<uint8_t> bytes;
    // Appends four bytes, lowest first, independent of the host's byte order: W(0x010407FF) adds
    // FF 07 04 01.
    KeyBytes& W(uint32_t word)
    {
        for (unsigned int i = 0; i < 4; ++i)
        {
            bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
        }
        return *this;
    }
    // Adds a single byte with no padding after it. The keys are packed, so lengths are plain sums:
    // nine words and two bytes make the 38 bytes of a geometry key, fourteen words and four bytes
    // the 60 of a clipper key.
    KeyBytes& B(uint8_t byte)
    {
        bytes.push_back(byte);
        return *this;
    }
};

// The handles the probe's referenced lookups give.
constexpr unsigned int kScratch[5] = {0x51, 0x52, 0x53, 0x54, 0x55};
// The sampler, viewport and scratch handles all differ, so a key that takes the handle of another
// unit or another kind of reference fails the byte comparison instead of matching by chance.
constexpr unsigned int kVertexSamplers = 0x60;
constexpr unsigned int kGeometrySamplers = 0x63;
constexpr unsigned int kPixelSamplers = 0x64;
constexpr unsigned int kClipperViewports = 0x71;
constexpr unsigned int kStripsFansViewports = 0x72;
constexpr unsigned int kColorCalculatorViewports = 0x73;

// Holds one world whose context, reference answers and manager fields are filled with recognisable
// values. Tests either call the getters on it directly or copy its values into a world of their
// own.
class UnitStateKeys : public ::testing::Test
{
protected:
    // The family matters for the strips-and-fans key: family 7 with a vertex shader bound reads
    // the vertex URB entry from offset 2, the other families tested from offset 1.
    UnitStateKeys() : w(7) {}

    void SetUp() override
    {
        // Scratch answers are indexed by unit: 0 vertex, 1 geometry, 2 clipper, 3 strips and fans,
        // 4 windower. The same order serves the URB and thread tables below.
        for (unsigned int unit = 0; unit < 5; ++unit)
        {
            w.cache->scratch[unit].handle = kScratch[unit];
        }
        // Sampler answers are indexed by shader stage, not by unit, so the geometry and pixel
        // entries sit at 3 and 4, the stage numbers the reference cases expect.
        w.cache->samplers[SHADER_TYPE_VERTEX].handle = kVertexSamplers;
        w.cache->samplers[SHADER_TYPE_GEOMETRY].handle = kGeometrySamplers;
        w.cache->samplers[SHADER_TYPE_PIXEL].handle = kPixelSamplers;
        w.cache->viewports[0].handle = kClipperViewports;
        w.cache->viewports[1].handle = kStripsFansViewports;
        w.cache->viewports[2].handle = kColorCalculatorViewports;
        // A unit that is on needs a current kernel program; without one its getter returns
        // RETVAL_UNSUPPORTED, so the kernels have to be there before any getter runs.
        w.AllKernels();

        // Every context value a key reads, distinct from the others.
        SGen4StateProcessorContext& c = w.Ctx();
        G4HDL::S3DStateContext& hw = c.Hardware;
        // Descriptor words start with nearly all bits set so that the expected value shows the
        // mask itself: 0xFFFFFFFF comes out of the vertex key as 0x010407FF.
        hw.VertexShaderUnit.DW[4] = 0xFFFFFFFF;
        hw.GeometryShaderUnit.DW[4] = 0x03FFFEFF;
        hw.ClipperUnit.DW[4] = 0x03FFFFFF;
        hw.ClipperUnit.DW[5] = 0xFFFFFFFF;
        // Each word carries its own dword number, so a swapped or skipped word is visible: dwords
        // 7 to 10 must appear in the clipper key as 0x1007, 0x1008, 0x1009 and 0x100A.
        for (unsigned int d = 7; d <= 10; ++d)
        {
            hw.ClipperUnit.DW[d] = 0x1000 + d;
        }
        hw.StripsFansUnit.DW[4] = 0xFFFFFFFF;
        hw.StripsFansUnit.DW[5] = 0xFFFFFFFF;
        hw.StripsFansUnit.DW[6] = 0x2006;
        hw.StripsFansUnit.DW[7] = 0x2007;
        hw.WindowerUnit.DW[4] = 0xFFFFFFFF;
        hw.WindowerUnit.DW[5] = 0xFFFFFFFF;
        hw.WindowerUnit.DW[6] = 0x3006;
        hw.WindowerUnit.DW[7] = 0x3007;
        for (unsigned int d = 0; d < 8; ++d)
        {
            hw.ColorCalculatorUnit.DW[d] = 0x4000 + d;
        }
        // Dword 5 becomes 0xC005, yet the colour-calculator key is expected to hold 0x4005: this
        // bit is taken out of the word, and statistics reach the key only through its last byte.
        hw.ColorCalculatorUnit.DW[5] |= 0x8000; // the statistics enable
        // Entries, then entry size, for each unit. Rows 0 to 3 are the pairs expected in the
        // vertex, geometry, clipper and strips-and-fans keys; the windower and colour-calculator
        // keys hold no URB pair.
        const uint32_t urb[5][2] = {{5, 3}, {6, 2}, {4, 2}, {3, 2}, {1, 1}};
        for (unsigned int unit = 0; unit < 5; ++unit)
        {
            c.Gen4.URBAllocation[unit][GEN4_URB_ALLOCATION_ENTRIES] = urb[unit][0];
            c.Gen4.URBAllocation[unit][GEN4_URB_ALLOCATION_ENTRY_SIZE] = urb[unit][1];
        }
        // One pair per unit, again vertex, geometry, clipper, strips and fans. The vertex key must
        // therefore hold 2 then 4, and the clipper key 5 then 1. The windower takes its pair from
        // the separate pixel-shader region.
        const SGen4ConstantBufferRegion regions[4] = {{2, 4}, {1, 3}, {5, 1}, {6, 2}};
        std::memcpy(w.cache->m_ConstantBufferRegions, regions, sizeof(regions));
        w.cache->m_PixelShaderConstantBufferRegion = {7, 3};
        // Each unit has a different count, so a key that reads a neighbour's entry is caught. The
        // keys hold the count itself; the vertex record stores it less one.
        const unsigned int threads[5] = {16, 8, 12, 24, 40};
        std::memcpy(w.cache->m_ThreadCounts, threads, sizeof(threads));
        c.Gen4.StatisticsEnable = 1;
        // With this mode the statistics flags depend on whether anything is rasterized, which lets
        // the cases switch them through a pixel shader, a depth test or a resolve.
        c.Gen4.StatisticsMode = 0x1FF;
        c.Gen4.ColorWriteEnable = 1;
        // With the unit bits set the getters rebuild their keys; with them clear they only
        // revalidate the handle they are given. Tests that want a revalidation clear the bits
        // after a first call.
        w.UnitBits(true);
    }

    unsigned int Kernel(GEN4_KERNEL_PROGRAM_KIND kind) const
    {
        return w.cache->m_CurrentKernelProgramHandles[kind];
    }

    UnitStateWorld w;
};

// ----- the key bytes -----

struct KeyCase
{
    // Shown by SCOPED_TRACE, so a failure inside the loop over the table tells which row it
    // belongs to.
    const char* name;
    // The state of the case, on top of SetUp's.
    std::function<void(UnitStateWorld&)> state;
    // The getter: its result, its handle and the bytes of its working key.
    std::function<RETVAL(UnitStateWorld&, unsigned int&, std::vector<uint8_t>&)> run;
    // The expected bytes, written from the key tables.
    std::function<std::vector<uint8_t>(const UnitStateWorld&)> expected;
    // Whether the getter must give a non-zero handle. It is kept apart from the bytes because two
    // clipper rows expect identical keys, and only one of them uses a record.
    bool usesRecord;
};

// Row picks which working key is read back and must belong to the getter passed in: 2 vertex, 3
// geometry, 4 clipper, 5 strips and fans, 6 windower, 7 colour calculator. Nothing ties the two
// together at compile time.
template <unsigned int Row>
std::function<RETVAL(UnitStateWorld&, unsigned int&, std::vector<uint8_t>&)>
Run(RETVAL (CGen4StateProcessorCache::*getter)(unsigned int&))
{
    // The member pointer is captured by value, so the stored function does not depend on Run's
    // parameter after it returns. The key is copied after the call, since the getter is what fills
    // the working key.
    return [getter](UnitStateWorld& world, unsigned int& handle, std::vector<uint8_t>& key)
    {
        const RETVAL result = (world.cache->*getter)(handle);
        key = BytesOf(world.cache->Working<Row>());
        return result;
    };
}

// Names the signature the six getters share, so that Call can take whichever one a table row
// holds.
typedef RETVAL (CGen4StateProcessorCache::*Getter)(unsigned int&);

// One unit getter on the manager.
RETVAL Call(CGen4StateProcessorCache& manager, Getter getter, unsigned int& handle)
{
    return (manager.*getter)(handle);
}

// Kernel handles are read from the world under test rather than written as constants, because
// AllKernels sets them up anew in each world.
unsigned int KernelOf(const UnitStateWorld& world, GEN4_KERNEL_PROGRAM_KIND kind)
{
    return world.cache->m_CurrentKernelProgramHandles[kind];
}

// Rows do not affect each other, since the test builds a new world for each. A unit that is off
// zeroes different parts of its key: the vertex key keeps its descriptor word, URB pair and thread
// count, while the geometry key is zero throughout.
const KeyCase kKeyCases[] = {
    {"VS on", [](UnitStateWorld& u) { u.Units({GEN4_UNIT_ENABLE_VS_KERNEL_NEEDED}); },
     Run<2>(&CGen4StateProcessorCache::GetVertexShaderUnitState),
     [](const UnitStateWorld& u)
     {
         // DW4 keeps bits 10:0, 18 and 24.
         return KeyBytes()
             .W(KernelOf(u, GEN4_KERNEL_PROGRAM_VERTEX_SHADER))
             .W(0x51)
             .W(0x60)
             .W(0x010407FF)
             .W(5)
             .W(3)
             .W(2)
             .W(4)
             .W(16)
             .bytes;
     },
     true},
    {"VS off", [](UnitStateWorld& u) { u.Units({}); },
     Run<2>(&CGen4StateProcessorCache::GetVertexShaderUnitState),
     [](const UnitStateWorld&)
     { return KeyBytes().W(0).W(0).W(0).W(0x010407FF).W(5).W(3).W(0).W(0).W(16).bytes; },
     true},
    {"VS region without rows",
     [](UnitStateWorld& u)
     {
         // The unit stays on, so kernel, scratch and sampler handles remain in the key, and only
         // the constant-buffer pair changes against the first case.
         u.Units({GEN4_UNIT_ENABLE_VS_KERNEL_NEEDED});
         // The region starts at 9 but has a length of 0. Both words must come out as 0, so regions
         // that are empty at different starts do not give different keys.
         u.cache->m_ConstantBufferRegions[GEN4_CONSTANT_BUFFER_VERTEX_SHADER] = {9, 0};
     },
     Run<2>(&CGen4StateProcessorCache::GetVertexShaderUnitState),
     [](const UnitStateWorld& u)
     {
         // The two zeros before the thread count 16 are the emptied region; the 9 set above
         // appears nowhere.
         return KeyBytes()
             .W(KernelOf(u, GEN4_KERNEL_PROGRAM_VERTEX_SHADER))
             .W(0x51)
             .W(0x60)
             .W(0x010407FF)
             .W(5)
             .W(3)
             .W(0)
             .W(0)
             .W(16)
             .bytes;
     },
     true},
    {"GS on with a pixel shader",
     [](UnitStateWorld& u)
     {
         u.Units({GEN4_UNIT_ENABLE_GS_NEEDED});
         // The bound pixel shader supplies the pixel path. The next case reaches the same bytes
         // without one.
         u.BindPixelShader();
     },
     Run<3>(&CGen4StateProcessorCache::GetGeometryShaderUnitState),
     [](const UnitStateWorld& u)
     {
         // DW4 keeps bits 7:0, 10:9, 18 and 24.
         return KeyBytes()
             .W(KernelOf(u, GEN4_KERNEL_PROGRAM_GEOMETRY_SHADER))
             .W(0x52)
             .W(0x63)
             .W(0x010406FF)
             .W(6)
             .W(2)
             .W(1)
             .W(3)
             .W(8)
             .B(0)
             .B(1)
             .bytes;
     },
     true},
    {"GS on, resolve only",
     [](UnitStateWorld& u)
     {
         u.Units({GEN4_UNIT_ENABLE_GS_NEEDED});
         // A depth resolve takes the place of the pixel shader here: the last byte must still be 1
         // though no pixel shader is bound by this case.
         u.Ctx().Tail.DepthBufferResolveEnable = 1;
     },
     Run<3>(&CGen4StateProcessorCache::GetGeometryShaderUnitState),
     [](const UnitStateWorld& u)
     {
         // Byte for byte the key of the previous geometry case, so both states would share one
         // record.
         return KeyBytes()
             .W(KernelOf(u, GEN4_KERNEL_PROGRAM_GEOMETRY_SHADER))
             .W(0x52)
             .W(0x63)
             .W(0x010406FF)
             .W(6)
             .W(2)
             .W(1)
             .W(3)
             .W(8)
             .B(0)
             .B(1)
             .bytes;
     },
     true},
    {"GS off", [](UnitStateWorld& u) { u.Units({}); },
     Run<3>(&CGen4StateProcessorCache::GetGeometryShaderUnitState),
     [](const UnitStateWorld&) { return std::vector<uint8_t>(38, 0); }, false},
    {"CLIP on with statistics",
     [](UnitStateWorld& u)
     {
         u.Units({GEN4_UNIT_ENABLE_CLIP_NEEDED});
         // With a pixel path both statistics flags, the last two bytes of the key, are 1. The
         // clipper cases further down expect them to be 0.
         u.BindPixelShader();
     },
     Run<4>(&CGen4StateProcessorCache::GetClipperUnitState),
     [](const UnitStateWorld& u)
     {
         // DW4 keeps bits 8:0, 18 and 24; DW5 loses 15:13.
         return KeyBytes()
             .W(KernelOf(u, GEN4_KERNEL_PROGRAM_CLIPPER))
             .W(0x53)
             .W(0x71)
             .W(0x010401FF)
             .W(0xFFFF1FFF)
             .W(0x1007)
             .W(0x1008)
             .W(0x1009)
             .W(0x100A)
             .W(4)
             .W(2)
             .W(5)
             .W(1)
             .W(12)
             .B(0)
             .B(0)
             .B(1)
             .B(1)
             .bytes;
     },
     true},
    {"CLIP off without pixel path", [](UnitStateWorld& u) { u.Units({}); },
     Run<4>(&CGen4StateProcessorCache::GetClipperUnitState),
     [](const UnitStateWorld&)
     {
         // The off clipper loses its kernel, scratch, viewport, region and thread values, but the
         // descriptor words and the URB pair 4 and 2 stay. With nothing to rasterize it still
         // needs a record, so the handle must not be 0.
         return KeyBytes()
             .W(0)
             .W(0)
             .W(0)
             .W(0x010401FF)
             .W(0xFFFF1FFF)
             .W(0x1007)
             .W(0x1008)
             .W(0x1009)
             .W(0x100A)
             .W(4)
             .W(2)
             .W(0)
             .W(0)
             .W(0)
             .B(0)
             .B(0)
             .B(0)
             .B(0)
             .bytes;
     },
     true},
    {"CLIP off with a pixel shader",
     [](UnitStateWorld& u)
     {
         u.Units({});
         // The pixel shader is the only change from the previous case, and it decides whether the
         // off clipper uses a record at all.
         u.BindPixelShader();
     },
     Run<4>(&CGen4StateProcessorCache::GetClipperUnitState),
     [](const UnitStateWorld&)
     {
         // The bytes equal those of the previous case; the difference is the handle, which must be
         // 0. The statistics bytes stay 0 in spite of the pixel path because the clipper is off.
         return KeyBytes()
             .W(0)
             .W(0)
             .W(0)
             .W(0x010401FF)
             .W(0xFFFF1FFF)
             .W(0x1007)
             .W(0x1008)
             .W(0x1009)
             .W(0x100A)
             .W(4)
             .W(2)
             .W(0)
             .W(0)
             .W(0)
             .B(0)
             .B(0)
             .B(0)
             .B(0)
             .bytes;
     },
     false},
    {"SF on, family 7 vertex shader and pixel path",
     [](UnitStateWorld& u)
     {
         // The vertex-shader-bound enable is what separates this case from the next. Together with
         // family 7 it moves the read offset, the word just before the thread count 24, from 1 to
         // 2.
         u.Units({GEN4_UNIT_ENABLE_SF_NEEDED, GEN4_UNIT_ENABLE_PIXEL_PIPE_NEEDED,
                  GEN4_UNIT_ENABLE_VS_BOUND});
         // No pixel shader is bound, so the depth test provides the pixel path, and with it the
         // byte of 1 after the thread count.
         u.Ctx().Gen4.DepthTestEnable = 1;
     },
     Run<5>(&CGen4StateProcessorCache::GetStripsFansUnitState),
     [](const UnitStateWorld& u)
     {
         // DW4 without 30:10, DW5 only 4:0.
         return KeyBytes()
             .W(KernelOf(u, GEN4_KERNEL_PROGRAM_SETUP))
             .W(0x54)
             .W(0x72)
             .W(0x800003FF)
             .W(0x1F)
             .W(0x2006)
             .W(0x2007)
             .W(3)
             .W(2)
             .W(6)
             .W(2)
             .W(2)
             .W(24)
             .B(1)
             .B(0)
             .bytes;
     },
     true},
    {"SF on without a vertex header of its own",
     [](UnitStateWorld& u)
     {
         // The family is still 7, but without a bound vertex shader the longer header does not
         // apply.
         u.Units({GEN4_UNIT_ENABLE_SF_NEEDED, GEN4_UNIT_ENABLE_PIXEL_PIPE_NEEDED});
         u.Ctx().Gen4.DepthTestEnable = 1;
     },
     Run<5>(&CGen4StateProcessorCache::GetStripsFansUnitState),
     [](const UnitStateWorld& u)
     {
         // Only the word before the thread count differs from the previous case, 1 in place of 2,
         // so a change of that enable alone gives a new key.
         return KeyBytes()
             .W(KernelOf(u, GEN4_KERNEL_PROGRAM_SETUP))
             .W(0x54)
             .W(0x72)
             .W(0x800003FF)
             .W(0x1F)
             .W(0x2006)
             .W(0x2007)
             .W(3)
             .W(2)
             .W(6)
             .W(2)
             .W(1)
             .W(24)
             .B(1)
             .B(0)
             .bytes;
     },
     true},
    {"SF off", [](UnitStateWorld& u) { u.Units({}); },
     Run<5>(&CGen4StateProcessorCache::GetStripsFansUnitState),
     [](const UnitStateWorld&)
     {
         // The viewport handle 0x72 and the descriptor words survive when the unit is off. Unlike
         // the vertex and clipper keys, this one drops its URB pair as well.
         return KeyBytes()
             .W(0)
             .W(0)
             .W(0x72)
             .W(0x800003FF)
             .W(0x1F)
             .W(0x2006)
             .W(0x2007)
             .W(0)
             .W(0)
             .W(0)
             .W(0)
             .W(0)
             .W(0)
             .B(0)
             .B(0)
             .bytes;
     },
     true},
    {"WM on",
     [](UnitStateWorld& u)
     {
         // On its own this enable brings in the pixel kernel, scratch, samplers, constant region 7
         // and 3, and thread count 40. In the windower cases that are off, all of these are 0.
         u.Units({GEN4_UNIT_ENABLE_WM_BOUND});
         u.BindPixelShader();
     },
     Run<6>(&CGen4StateProcessorCache::GetWindowerUnitState),
     [](const UnitStateWorld& u)
     {
         // DW4 only bit 1, DW5 masked with 0x187FEF8; one render target dispatches threads.
         return KeyBytes()
             .W(KernelOf(u, GEN4_KERNEL_PROGRAM_PIXEL_SHADER))
             .W(0x55)
             .W(0x64)
             .W(0x2)
             .W(0x0187FEF8)
             .W(0x3006)
             .W(0x3007)
             .B(0)
             .B(1)
             .W(7)
             .W(3)
             .W(40)
             .B(1)
             .B(0)
             .W(1)
             .bytes;
     },
     true},
    {"WM on, two targets with alpha test",
     [](UnitStateWorld& u)
     {
         u.Units({GEN4_UNIT_ENABLE_WM_BOUND});
         // Two render targets instead of one. Together with the alpha test this sets the first of
         // the two bytes after the descriptor words.
         u.BindPixelShader(2);
         u.Ctx().Gen4.AlphaTestEnable = 1;
     },
     Run<6>(&CGen4StateProcessorCache::GetWindowerUnitState),
     [](const UnitStateWorld& u)
     {
         // Against the plain windower case only the first byte after 0x3007 changes, from 0 to 1;
         // the dispatch byte next to it is already 1.
         return KeyBytes()
             .W(KernelOf(u, GEN4_KERNEL_PROGRAM_PIXEL_SHADER))
             .W(0x55)
             .W(0x64)
             .W(0x2)
             .W(0x0187FEF8)
             .W(0x3006)
             .W(0x3007)
             .B(1)
             .B(1)
             .W(7)
             .W(3)
             .W(40)
             .B(1)
             .B(0)
             .W(1)
             .bytes;
     },
     true},
    {"WM on, alpha test with a second-source blend",
     [](UnitStateWorld& u)
     {
         u.Units({GEN4_UNIT_ENABLE_WM_BOUND});
         u.BindPixelShader();
         // There is a single target here, so the byte has to come from the second-source blend set
         // up below rather than from the number of targets.
         u.Ctx().Gen4.AlphaTestEnable = 1;
         // Colour blending on (CC DW3 bit 12), source factor 9 (DW6 28:24).
         u.Ctx().Hardware.ColorCalculatorUnit.DW[3] |= 1u << 12;
         // Assigning the whole word drops the earlier 0x4006, which does no harm: the windower key
         // holds no colour-calculator words, and the colour-calculator cases run in worlds of
         // their own.
         u.Ctx().Hardware.ColorCalculatorUnit.DW[6] = 9u << 24;
     },
     Run<6>(&CGen4StateProcessorCache::GetWindowerUnitState),
     [](const UnitStateWorld& u)
     {
         // The same bytes as with two targets and alpha test: either state leads to the same key.
         return KeyBytes()
             .W(KernelOf(u, GEN4_KERNEL_PROGRAM_PIXEL_SHADER))
             .W(0x55)
             .W(0x64)
             .W(0x2)
             .W(0x0187FEF8)
             .W(0x3006)
             .W(0x3007)
             .B(1)
             .B(1)
             .W(7)
             .W(3)
             .W(40)
             .B(1)
             .B(0)
             .W(1)
             .bytes;
     },
     true},
    {"WM off, resolve",
     [](UnitStateWorld& u)
     {
         u.Units({});
         u.Ctx().Tail.DepthBufferResolveEnable = 1;
         // The type reaches the last word of the key as it is, giving 2. Windower cases that set
         // no resolve expect 1 there.
         u.Ctx().Tail.DepthBufferResolveType = 2;
     },
     Run<6>(&CGen4StateProcessorCache::GetWindowerUnitState),
     [](const UnitStateWorld&)
     {
         // Off: only the descriptor words, the statistics flag (W is 1 by the resolve) and
         // the resolve fields.
         return KeyBytes()
             .W(0)
             .W(0)
             .W(0)
             .W(0x2)
             .W(0x0187FEF8)
             .W(0x3006)
             .W(0x3007)
             .B(0)
             .B(0)
             .W(0)
             .W(0)
             .W(0)
             .B(1)
             .B(1)
             .W(2)
             .bytes;
     },
     true},
    {"WM off, chroma key kill",
     [](UnitStateWorld& u)
     {
         u.Units({});
         // Chroma key kill asks for pixel threads but does not count as a pixel path: the dispatch
         // byte must be 1 while the statistics byte stays 0.
         u.Ctx().Gen4.ChromaKeyKill = 1;
     },
     Run<6>(&CGen4StateProcessorCache::GetWindowerUnitState),
     [](const UnitStateWorld&)
     {
         // The one windower case with a statistics byte of 0. The kernel and thread words are 0
         // although threads are dispatched, because the unit's own enable is off.
         return KeyBytes()
             .W(0)
             .W(0)
             .W(0)
             .W(0x2)
             .W(0x0187FEF8)
             .W(0x3006)
             .W(0x3007)
             .B(0)
             .B(1)
             .W(0)
             .W(0)
             .W(0)
             .B(0)
             .B(0)
             .W(1)
             .bytes;
     },
     true},
    {"WM off, depth test and write",
     [](UnitStateWorld& u)
     {
         u.Units({});
         u.Ctx().Gen4.DepthTestEnable = 1;
         u.Ctx().Gen4.DepthWriteEnable = 1;
         // The function number is part of the table index, so another value would select another
         // entry and could change the dispatch byte.
         u.Ctx().Gen4.DepthTestFunction = 4;
     },
     Run<6>(&CGen4StateProcessorCache::GetWindowerUnitState),
     [](const UnitStateWorld&)
     {
         // IZ entry 8 + 4 = 12 is 0x1E: mode 2, so threads are dispatched.
         return KeyBytes()
             .W(0)
             .W(0)
             .W(0)
             .W(0x2)
             .W(0x0187FEF8)
             .W(0x3006)
             .W(0x3007)
             .B(0)
             .B(1)
             .W(0)
             .W(0)
             .W(0)
             .B(1)
             .B(0)
             .W(1)
             .bytes;
     },
     true},
    {"WM off, early depth test and write",
     [](UnitStateWorld& u)
     {
         u.Units({});
         u.Ctx().Gen4.DepthTestEnable = 1;
         u.Ctx().Gen4.DepthWriteEnable = 1;
         u.Ctx().Gen4.DepthTestFunction = 4;
         // The only change from the previous case. It moves the lookup 64 entries on, from 12 to
         // 76, and that alone turns the dispatch byte from 1 to 0.
         u.Ctx().Gen4.EarlyDepthTestEnable = 1;
     },
     Run<6>(&CGen4StateProcessorCache::GetWindowerUnitState),
     [](const UnitStateWorld&)
     {
         // IZ entry 64 + 8 + 4 = 76 is 0: promoted, no dispatch.
         return KeyBytes()
             .W(0)
             .W(0)
             .W(0)
             .W(0x2)
             .W(0x0187FEF8)
             .W(0x3006)
             .W(0x3007)
             .B(0)
             .B(0)
             .W(0)
             .W(0)
             .W(0)
             .B(1)
             .B(0)
             .W(1)
             .bytes;
     },
     true},
    {"CC with statistics and a pixel shader", [](UnitStateWorld& u) { u.BindPixelShader(); },
     Run<7>(&CGen4StateProcessorCache::GetColorCalculatorUnitState),
     [](const UnitStateWorld&)
     {
         // The key begins with the viewport handle and goes from 0x4003 straight to 0x4005: dword
         // 4 has no word of its own. Dword 5 appears without its bit 15, and the closing byte
         // carries the statistics instead.
         return KeyBytes()
             .W(0x73)
             .W(0x4000)
             .W(0x4001)
             .W(0x4002)
             .W(0x4003)
             .W(0x4005)
             .W(0x4006)
             .W(0x4007)
             .B(1)
             .bytes;
     },
     true},
    {"CC without pixel path", [](UnitStateWorld&) {},
     Run<7>(&CGen4StateProcessorCache::GetColorCalculatorUnitState),
     [](const UnitStateWorld&)
     {
         // Differs from the previous case in the last byte alone, so starting or ending the pixel
         // path makes the colour calculator use another record.
         return KeyBytes()
             .W(0x73)
             .W(0x4000)
             .W(0x4001)
             .W(0x4002)
             .W(0x4003)
             .W(0x4005)
             .W(0x4006)
             .W(0x4007)
             .B(0)
             .bytes;
     },
     true},
};

TEST_F(UnitStateKeys, EachStateGivesTheKeyOfItsTable)
{
    for (const KeyCase& c : kKeyCases)
    {
        SCOPED_TRACE(c.name);
        // A new world for each row keeps enables, bound shaders and cached records of one case out
        // of the next. Its family has to equal the fixture's, or the read offsets in the table
        // would not hold.
        UnitStateWorld u(7);
        // Five entries cover the scratch units 0 to 4 and the sampler stages in use, 0, 3 and 4.
        for (unsigned int unit = 0; unit < 5; ++unit)
        {
            u.cache->scratch[unit] = w.cache->scratch[unit];
            u.cache->samplers[unit] = w.cache->samplers[unit];
        }
        std::memcpy(u.cache->viewports, w.cache->viewports, sizeof(w.cache->viewports));
        // The kernels are created in this world, not copied from the fixture, which is why the
        // expected bytes take their handles from u.
        u.AllKernels();
        // Copies the descriptor words of every unit at once. The scalar fields outside Hardware
        // are not covered by this and are set again below.
        u.Ctx().Hardware = w.Ctx().Hardware;
        std::memcpy(u.Ctx().Gen4.URBAllocation, w.Ctx().Gen4.URBAllocation,
                    sizeof(w.Ctx().Gen4.URBAllocation));
        std::memcpy(u.cache->m_ConstantBufferRegions, w.cache->m_ConstantBufferRegions,
                    sizeof(w.cache->m_ConstantBufferRegions));
        u.cache->m_PixelShaderConstantBufferRegion = w.cache->m_PixelShaderConstantBufferRegion;
        std::memcpy(u.cache->m_ThreadCounts, w.cache->m_ThreadCounts,
                    sizeof(w.cache->m_ThreadCounts));
        u.Ctx().Gen4.StatisticsEnable = 1;
        u.Ctx().Gen4.StatisticsMode = 0x1FF;
        u.Ctx().Gen4.ColorWriteEnable = 1;
        u.UnitBits(true);
        // Runs last so that the case can override the common values, such as the vertex region or
        // the colour-calculator words.
        c.state(u);

        // A start value that is not 0 proves that a getter which uses no record writes 0 itself
        // instead of leaving its argument alone.
        unsigned int handle = 0xABCD;
        std::vector<uint8_t> key;
        // Success is expected in every row, also where no record is used: a handle of 0 is a valid
        // answer, not an error.
        EXPECT_EQ(c.run(u, handle, key), 1u);
        // The expected bytes are computed from the same world after the call, so kernel handles on
        // both sides come from one place.
        EXPECT_EQ(key, c.expected(u));
        EXPECT_EQ(handle != 0, c.usesRecord);
    }
}

// Statistics with mode 0x1FF count in the clipper, strips-and-fans, windower and colour-calculator
// keys only while something is rasterized.
TEST_F(UnitStateKeys, StatisticsFollowThePixelPath)
{
    // The units stay on in both passes, so the pixel shader is the only thing that can move the
    // flags.
    w.Units({GEN4_UNIT_ENABLE_CLIP_NEEDED, GEN4_UNIT_ENABLE_SF_NEEDED, GEN4_UNIT_ENABLE_WM_BOUND});
    for (bool pixelShader : {true, false})
    {
        SCOPED_TRACE(pixelShader);
        // Passing 0 unbinds the shader for the second pass, which takes away the pixel path that
        // the first pass had.
        w.SP().SetPixelShader(pixelShader ? w.BindPixelShader() : 0);
        // Makes the getters of this pass rebuild, so the flags read below belong to the present
        // state and not to the key of the pass before.
        w.UnitBits(true);
        unsigned int handle = 0;
        ASSERT_EQ(w.cache->GetClipperUnitState(handle), 1u);
        ASSERT_EQ(w.cache->GetStripsFansUnitState(handle), 1u);
        ASSERT_EQ(w.cache->GetWindowerUnitState(handle), 1u);
        ASSERT_EQ(w.cache->GetColorCalculatorUnitState(handle), 1u);
        const uint8_t expected = pixelShader ? 1 : 0;
        EXPECT_EQ(w.cache->Working<4>().ClipperStatisticsFlag, expected);
        EXPECT_EQ(w.cache->Working<4>().GeometryOutputStatisticsFlag, expected);
        EXPECT_EQ(w.cache->Working<5>().StatisticsFlag, expected);
        EXPECT_EQ(w.cache->Working<6>().StatisticsFlag, expected);
        EXPECT_EQ(w.cache->Working<7>().StatisticsFlag, expected);
    }
}

// The sampler pointer and count (DW4) and the thread fields (DW5) of the windower image are
// the record's own: states that differ only there share one record.
TEST_F(UnitStateKeys, WindowerKeyIgnoresSamplerAndThreadFields)
{
    w.Units({GEN4_UNIT_ENABLE_WM_BOUND});
    w.BindPixelShader();
    uint32_t* wm = w.Ctx().Hardware.WindowerUnit.DW;
    // Only bit 1 is set, the one bit of this word that the key keeps.
    wm[4] = 0x00000002;
    wm[5] = 0x00000000;
    unsigned int first = 0;
    ASSERT_EQ(w.cache->GetWindowerUnitState(first), 1u);
    const std::vector<uint8_t> key = BytesOf(w.cache->Working<6>());
    // The value is 0xFFFFFFF6. Bit 1 is still set, so after masking it gives 0x2, the same as the
    // first state.
    wm[4] = 0xFFFFFFE2 | (5u << 2);           // sampler pointer 31:5 and count 4:2
    // The value is 0xFE780007. None of these bits lie in the key's mask 0x0187FEF8, so the word
    // still contributes 0.
    wm[5] = (0x7Fu << 25) | (0xFu << 19) | 7; // maximum threads, dispatch enables
    // Starting from 0 instead of the first handle shows that the record is found again by its key.
    unsigned int second = 0;
    ASSERT_EQ(w.cache->GetWindowerUnitState(second), 1u);
    EXPECT_EQ(BytesOf(w.cache->Working<6>()), key);
    EXPECT_EQ(second, first);
    EXPECT_EQ(w.cache->WindowerUnitStateCache()->GetEntryCount(), 1u);
}

// Families without the longer vertex header read the vertex URB entry from row 1.
TEST(UnitStateKeyFamilies, StripsFansReadOffsetIsTwoOnlyInFamilySeven)
{
    // The vertex shader is bound for each family, so the family number is the only thing that
    // differs between the passes.
    for (unsigned int family : {4u, 6u, 7u})
    {
        SCOPED_TRACE(family);
        UnitStateWorld u(family);
        u.AllKernels();
        u.Units({GEN4_UNIT_ENABLE_SF_NEEDED, GEN4_UNIT_ENABLE_PIXEL_PIPE_NEEDED,
                 GEN4_UNIT_ENABLE_VS_BOUND});
        u.UnitBits(true);
        unsigned int handle = 0;
        ASSERT_EQ(u.cache->GetStripsFansUnitState(handle), 1u);
        // The braces copy the field into a temporary: a field of a packed key may be unaligned,
        // and the comparison macro would otherwise bind a reference to it.
        EXPECT_EQ(uint32_t{u.cache->Working<5>().VertexURBEntryReadOffset}, family == 7 ? 2u : 1u);
    }
}

// ----- which references each getter looks up -----

struct ReferenceCase
{
    const char* name;
    // The enables set for the case. An empty list means the unit is off, except for the colour
    // calculator, whose row needs no enable.
    std::vector<GEN4_UNIT_ENABLE> units;
    RETVAL (CGen4StateProcessorCache::*getter)(unsigned int&);
    // kind and unit or stage of each call, in order
    std::vector<std::pair<gfxtest::REFERENCE_KIND, unsigned int>> rebuild;
    // Expected when the unit's bit is clear. It is compared only if the first call gave a record;
    // with handle 0 no lookup is expected at all.
    std::vector<std::pair<gfxtest::REFERENCE_KIND, unsigned int>> revalidate;
};

// Scratch lookups carry the unit number and sampler lookups the stage number, so the windower has
// 4 for both while geometry has 1 and 3. Scratch comes first in each pair, and a failing scratch
// lookup keeps the second from being made.
const ReferenceCase kReferenceCases[] = {
    {"VS on",
     {GEN4_UNIT_ENABLE_VS_KERNEL_NEEDED},
     &CGen4StateProcessorCache::GetVertexShaderUnitState,
     {{REFERENCE_SCRATCH, 0}, {REFERENCE_SAMPLER_ARRAY, 0}},
     {{REFERENCE_SCRATCH, 0}, {REFERENCE_SAMPLER_ARRAY, 0}}},
    {"VS off", {}, &CGen4StateProcessorCache::GetVertexShaderUnitState, {}, {}},
    {"GS on",
     {GEN4_UNIT_ENABLE_GS_NEEDED},
     &CGen4StateProcessorCache::GetGeometryShaderUnitState,
     {{REFERENCE_SCRATCH, 1}, {REFERENCE_SAMPLER_ARRAY, 3}},
     {{REFERENCE_SCRATCH, 1}, {REFERENCE_SAMPLER_ARRAY, 3}}},
    {"CLIP on",
     {GEN4_UNIT_ENABLE_CLIP_NEEDED},
     &CGen4StateProcessorCache::GetClipperUnitState,
     {{REFERENCE_SCRATCH, 2}, {REFERENCE_CLIPPER_VIEWPORTS, 0}},
     {{REFERENCE_SCRATCH, 2}, {REFERENCE_CLIPPER_VIEWPORTS, 0}}},
    {"CLIP off", {}, &CGen4StateProcessorCache::GetClipperUnitState, {}, {}},
    {"SF on",
     {GEN4_UNIT_ENABLE_SF_NEEDED},
     &CGen4StateProcessorCache::GetStripsFansUnitState,
     {{REFERENCE_SCRATCH, 3}, {REFERENCE_STRIPS_FANS_VIEWPORTS, 0}},
     {{REFERENCE_SCRATCH, 3}, {REFERENCE_STRIPS_FANS_VIEWPORTS, 0}}},
    {"SF off",
     {},
     &CGen4StateProcessorCache::GetStripsFansUnitState,
     {{REFERENCE_STRIPS_FANS_VIEWPORTS, 0}},
     {{REFERENCE_STRIPS_FANS_VIEWPORTS, 0}}},
    {"WM on",
     {GEN4_UNIT_ENABLE_WM_BOUND},
     &CGen4StateProcessorCache::GetWindowerUnitState,
     {{REFERENCE_SCRATCH, 4}, {REFERENCE_SAMPLER_ARRAY, 4}},
     {{REFERENCE_SCRATCH, 4}, {REFERENCE_SAMPLER_ARRAY, 4}}},
    {"WM off", {}, &CGen4StateProcessorCache::GetWindowerUnitState, {}, {}},
    {"CC",
     {},
     &CGen4StateProcessorCache::GetColorCalculatorUnitState,
     {{REFERENCE_COLOR_CALCULATOR_VIEWPORTS, 0}},
     {{REFERENCE_COLOR_CALCULATOR_VIEWPORTS, 0}}},
};

std::vector<std::pair<gfxtest::REFERENCE_KIND, unsigned int>>
KindsOf(const std::vector<ReferenceCall>& calls)
{
    // Keeps the order of the calls but drops the handles passed in, which depend on earlier cases.
    // Comparing the result checks kind, target, count and order together.
    std::vector<std::pair<gfxtest::REFERENCE_KIND, unsigned int>> kinds;
    for (const ReferenceCall& call : calls)
    {
        kinds.emplace_back(call.kind, call.unitOrStage);
    }
    return kinds;
}

// A rebuild looks up the references of a unit that is on (the strips-and-fans viewports and
// the colour-calculator viewports always); a revalidation refreshes those the key names, with
// the handles of the key, and keeps the record.
TEST_F(UnitStateKeys, RebuildAndRevalidationLookUpTheUnitsReferences)
{
    // The cases share the fixture's world, so caches and context changes carry over from one to
    // the next. Enables, bits and recorded calls are therefore reset in each pass.
    for (const ReferenceCase& c : kReferenceCases)
    {
        SCOPED_TRACE(c.name);
        w.Units({});
        for (GEN4_UNIT_ENABLE unit : c.units)
        {
            w.Ctx().Gen4.UnitEnables[unit] = 1;
        }
        w.BindPixelShader();                     // the clipper off then uses no record
        w.Ctx().Hardware.ClipperUnit.DW[0] ^= 1; // a key of its own for every case
        w.UnitBits(true);
        // Calls recorded by earlier cases are dropped, so the list holds what this one getter
        // looks up.
        w.cache->calls.clear();
        unsigned int handle = 0;
        ASSERT_EQ(Call(*w.cache, c.getter, handle), 1u);
        EXPECT_EQ(KindsOf(w.cache->calls), c.rebuild);

        // The unit's state changes, but its bit is clear: nothing is rebuilt.
        const unsigned int entries = w.cache->VertexShaderUnitStateCache()->GetEntryCount();
        w.UnitBits(false);
        // The vertex key carries this value, so a rebuild in the vertex cases would add a record
        // and raise the entry count compared at the end.
        w.Ctx().Gen4.URBAllocation[GEN4_URB_UNIT_VS][GEN4_URB_ALLOCATION_ENTRIES] += 1;
        w.cache->calls.clear();
        // Taken before the second call, which receives the same variable and must leave it as it
        // was.
        const unsigned int kept = handle;
        ASSERT_EQ(Call(*w.cache, c.getter, handle), 1u);
        EXPECT_EQ(handle, kept);
        // The row with the clipper off gives handle 0 because a pixel shader is bound. The other
        // off rows do have a record, and their expected list may still be empty because their key
        // names no references.
        EXPECT_EQ(KindsOf(w.cache->calls), handle != 0 ? c.revalidate : decltype(c.revalidate){});
        for (const ReferenceCall& call : w.cache->calls)
        {
            // The lookup must be handed the handle stored in the key. A 0 here would ask for a new
            // object instead of refreshing the one the record names.
            EXPECT_NE(call.handleIn, 0u) << "the key's handle is revalidated";
        }
        EXPECT_EQ(w.cache->VertexShaderUnitStateCache()->GetEntryCount(), entries);
    }
}

// A unit rebuilt while its stage's samplers are unchanged (the array getter, its bit clear, only
// revalidates the handle it is given) hands the getter the array its previous record named, so
// the rebuilt record still names it.
TEST_F(UnitStateKeys, ARebuildWithUnchangedSamplersKeepsNamingTheirArray)
{
    for (const ReferenceCase& c : kReferenceCases)
    {
        // Selects the vertex, geometry and windower cases. The size is tested first because the
        // lists of some rows have no second element.
        if (c.rebuild.size() < 2 || c.rebuild[1].first != REFERENCE_SAMPLER_ARRAY)
        {
            continue;
        }
        SCOPED_TRACE(c.name);
        const unsigned int stage = c.rebuild[1].second;
        w.Units({});
        for (GEN4_UNIT_ENABLE unit : c.units)
        {
            w.Ctx().Gen4.UnitEnables[unit] = 1;
        }
        w.BindPixelShader();
        // The bits remain set for both calls below, so the second is a rebuild too and not a
        // revalidation.
        w.UnitBits(true);
        // An arbitrary array handle, unlike those from SetUp. It has to travel through the first
        // record and come back as the input of the second lookup.
        w.cache->samplers[stage].handle = 3;
        unsigned int first = 0;
        ASSERT_EQ(Call(*w.cache, c.getter, first), 1u);
        ASSERT_NE(first, 0u);
        w.cache->samplers[stage].handle = 0; // the revalidation's answer: the handle given
        w.cache->calls.clear();
        // The previous handle is passed in because it is how the getter reaches the old record and
        // the array named there.
        unsigned int second = first;
        ASSERT_EQ(Call(*w.cache, c.getter, second), 1u);
        const std::vector<ReferenceCall> lookups = w.cache->CallsOf(REFERENCE_SAMPLER_ARRAY);
        ASSERT_EQ(lookups.size(), 1u);
        // The 3 can only come from the first record's key, since the probe's own answer is now 0.
        EXPECT_EQ(lookups[0].handleIn, 3u);
        // The key just built (packed: its field read by value).
        const unsigned int named = stage == 0   ? w.cache->Working<2>().SamplerArrayHandle
                                   : stage == 3 ? w.cache->Working<3>().SamplerArrayHandle
                                                : w.cache->Working<6>().SamplerArrayHandle;
        EXPECT_EQ(named, 3u);
    }
}

// A change the unit's key carries, with the unit's bit set, makes a new record; the same state
// again finds the first one.
TEST_F(UnitStateKeys, KeyedChangeMakesANewRecordAndSameStateFindsTheOld)
{
    w.Units({GEN4_UNIT_ENABLE_VS_KERNEL_NEEDED});
    unsigned int first = 0;
    ASSERT_EQ(w.cache->GetVertexShaderUnitState(first), 1u);
    SGen4ApiState& gen4 = w.Ctx().Gen4;
    // Replaces the 5 from SetUp. The unit bits are still set, so the next call compares a new key.
    gen4.URBAllocation[GEN4_URB_UNIT_VS][GEN4_URB_ALLOCATION_ENTRIES] = 9;
    unsigned int second = first;
    ASSERT_EQ(w.cache->GetVertexShaderUnitState(second), 1u);
    EXPECT_NE(second, first);
    // Back to the first value, which makes the key equal to the first one again although the
    // handle passed in names the second record.
    gen4.URBAllocation[GEN4_URB_UNIT_VS][GEN4_URB_ALLOCATION_ENTRIES] = 5;
    unsigned int third = second;
    ASSERT_EQ(w.cache->GetVertexShaderUnitState(third), 1u);
    EXPECT_EQ(third, first);
    // Three calls but two distinct keys: the third call added nothing.
    EXPECT_EQ(w.cache->VertexShaderUnitStateCache()->GetEntryCount(), 2u);
}

// A new VS record hands its URB entries and size back to the image; the binding then compares
// them with what the GPU has and reallocates the URB.
TEST_F(UnitStateKeys, NewVertexShaderRecordCopiesItsURBAllocationBack)
{
    w.Units({GEN4_UNIT_ENABLE_VS_KERNEL_NEEDED});
    // A reference into the context, so the checks below see what the getter writes back to this
    // word.
    uint32_t& image = w.Ctx().Hardware.VertexShaderUnit.DW[4];
    image = 0x81000042; // bits outside the URB fields stay
    const uint32_t sentDW4 = image;
    // The last sent state starts out equal to the image. The difference tested at the end can
    // therefore only come from the copy-back.
    w.SP().LastSentSWStateContext()->Hardware.VertexShaderUnit.DW[4] = sentDW4;
    // Clears the marks left by setup, so the dirty flag checked below must have been set by the
    // getter. The unit bits are not affected, and the getter still rebuilds.
    w.Ctx().SetIndirectStateDirtyFlags(0);
    w.Ctx().Gen4.URBAllocation[GEN4_URB_UNIT_VS][GEN4_URB_ALLOCATION_ENTRIES] = 40;
    w.Ctx().Gen4.URBAllocation[GEN4_URB_UNIT_VS][GEN4_URB_ALLOCATION_ENTRY_SIZE] = 3;
    // The record the entry builds: 40 entries snap to the choice 32, stored as 8; size 3 is
    // stored 2; the other bits are the image's.
    unsigned int handle = 0;
    ASSERT_EQ(w.cache->GetVertexShaderUnitState(handle), 1u);
    ASSERT_NE(handle, 0u);
    // The record is built on the image itself: its thread field is the key's count less one.
    const uint32_t threads = w.cache->Working<2>().ThreadCount;
    // Guards the subtraction below: with a count of 0 the unsigned value would wrap and fill the
    // thread field with ones.
    ASSERT_GE(threads, 1u);
    // With the 16 threads from SetUp this is 0x1F104042: 0x01000042 remains of the image, 15 in
    // the thread field adds 0x1E000000, 8 at bit 11 adds 0x4000 and 2 at bit 19 adds 0x100000. Bit
    // 31 of the start value lies in the thread field and is replaced.
    EXPECT_EQ(image, (0x81000042u & ~(0x7Fu << 25)) | ((threads - 1) << 25) | (8u << 11) |
                         (2u << 19));
    EXPECT_TRUE(w.Ctx().IsIndirectStateDirty(INDIRECT_STATE_DIRTY_VERTEX_SHADER));
    // Compares only the entry count in bits 17:11 and the entry size in bits 23:19, so the change
    // of the thread field cannot satisfy this check.
    EXPECT_NE(image & ((0x7Fu << 11) | (0x1Fu << 19)), sentDW4 & ((0x7Fu << 11) | (0x1Fu << 19)));
}

// The geometry and strips-and-fans records hand back their own wider fields: the image's
// dword 4 takes the record's bits of the unit's mask and keeps the others.
TEST_F(UnitStateKeys, CopyBackFieldsPerUnit)
{
    struct
    {
        GEN4_UNIT_ENABLE unit;
        RETVAL (CGen4StateProcessorCache::*getter)(unsigned int&);
        uint32_t* image;
        // The bits handed back from the record. 0x02FBF800 is bits 17:11, 23:19 and 25; 0x01FFF800
        // is bits 24:11. The windower has 0, so its row checks the result, the handle and the
        // dirty flag.
        uint32_t mask;
        INDIRECT_STATE_DIRTY_FLAG flag;
        // Each unit's cache has its own type, so every row brings a function that finds the record
        // and returns its bytes untyped.
        const void* (*record)(const gfxtest::UnitStateProbe&, unsigned int);
    } cases[] = {
        {GEN4_UNIT_ENABLE_GS_NEEDED, &CGen4StateProcessorCache::GetGeometryShaderUnitState,
         &w.Ctx().Hardware.GeometryShaderUnit.DW[4], 0x02FBF800,
         INDIRECT_STATE_DIRTY_GEOMETRY_SHADER,
         [](const gfxtest::UnitStateProbe& p, unsigned int h) {
             return static_cast<const void*>(
                 p.GeometryShaderUnitStateCache()->GetData(h)->GetData());
         }},
        {GEN4_UNIT_ENABLE_CLIP_NEEDED, &CGen4StateProcessorCache::GetClipperUnitState,
         &w.Ctx().Hardware.ClipperUnit.DW[4], 0x02FBF800, INDIRECT_STATE_DIRTY_CLIPPER,
         [](const gfxtest::UnitStateProbe& p, unsigned int h)
         { return static_cast<const void*>(p.ClipperUnitStateCache()->GetData(h)->GetData()); }},
        {GEN4_UNIT_ENABLE_SF_NEEDED, &CGen4StateProcessorCache::GetStripsFansUnitState,
         &w.Ctx().Hardware.StripsFansUnit.DW[4], 0x01FFF800, INDIRECT_STATE_DIRTY_STRIPS_FANS,
         [](const gfxtest::UnitStateProbe& p, unsigned int h)
         { return static_cast<const void*>(p.StripsFansUnitStateCache()->GetData(h)->GetData()); }},
        {GEN4_UNIT_ENABLE_WM_BOUND, &CGen4StateProcessorCache::GetWindowerUnitState,
         &w.Ctx().Hardware.WindowerUnit.DW[4], 0, INDIRECT_STATE_DIRTY_WINDOWER,
         [](const gfxtest::UnitStateProbe& p, unsigned int h)
         { return static_cast<const void*>(p.WindowerUnitStateCache()->GetData(h)->GetData()); }},
    };
    w.AllKernels();
    w.BindPixelShader();
    // Gives every unit the same valid entry count and size, replacing the mixed values of SetUp.
    // The upper bound is inclusive, as the last unit has a row too.
    for (unsigned int unit = 0; unit <= GEN4_URB_UNIT_CS; ++unit)
    {
        w.Ctx().Gen4.URBAllocation[unit][GEN4_URB_ALLOCATION_ENTRIES] = 5;
        w.Ctx().Gen4.URBAllocation[unit][GEN4_URB_ALLOCATION_ENTRY_SIZE] = 2;
    }
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.flag);
        w.Units({c.unit});
        *c.image = 0;
        // Needed in each pass, because the check at the end compares the whole flag word and would
        // otherwise see the flag of the unit before.
        w.Ctx().SetIndirectStateDirtyFlags(0);
        unsigned int handle = 0;
        ASSERT_EQ(Call(*w.cache, c.getter, handle), 1u);
        ASSERT_NE(handle, 0u);
        uint32_t recordDW4 = 0;
        // Offset 16 is dword 4. Copying the four bytes avoids reading the untyped record through a
        // pointer of another type.
        std::memcpy(&recordDW4, static_cast<const uint8_t*>(c.record(*w.cache, handle)) + 16, 4);
        // The record was built from the image before the copy-back: outside the mask the
        // image keeps its bits.
        EXPECT_EQ(*c.image & c.mask, recordDW4 & c.mask);
        // The flag is a bit number, and it is widened before the shift so that numbers of 32 and
        // above work too. Equality means the getter marks its own unit and no other state.
        EXPECT_EQ(w.Ctx().GetIndirectStateDirtyFlags(), uint64_t(1) << c.flag);
    }
}

// ----- records that are not used, and failures -----

TEST_F(UnitStateKeys, GeometryUnitWithoutProgramUsesNoRecordAndLeavesItsCache)
{
    w.Units({});
    // Not 0, so the test notices whether the getter clears the handle itself.
    unsigned int handle = 7;
    w.Ctx().SetIndirectStateDirtyFlags(0);
    EXPECT_EQ(w.cache->GetGeometryShaderUnitState(handle), 1u);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(w.cache->GeometryShaderUnitStateCache()->GetEntryCount(), 0u);
    EXPECT_TRUE(w.cache->calls.empty());
    EXPECT_EQ(w.Ctx().GetIndirectStateDirtyFlags(), 0u);
}

// Revalidating a record whose key names a kernel needs the unit's current kernel program.
TEST_F(UnitStateKeys, RevalidationWithoutCurrentKernelGivesTwo)
{
    w.Units({GEN4_UNIT_ENABLE_VS_KERNEL_NEEDED});
    unsigned int handle = 0;
    ASSERT_EQ(w.cache->GetVertexShaderUnitState(handle), 1u);
    // From here the getter revalidates the record made above and does not build a key.
    w.UnitBits(false);
    w.cache->m_CurrentKernelProgramHandles[GEN4_KERNEL_PROGRAM_VERTEX_SHADER] = 0;
    // A failed revalidation leaves the caller's handle as it was, while the failed rebuild further
    // down sets it to 0. Callers can rely on neither being the rule for both paths.
    const unsigned int kept = handle;
    EXPECT_EQ(w.cache->GetVertexShaderUnitState(handle), RETVAL_UNSUPPORTED);
    EXPECT_EQ(handle, kept);
    // A rebuild of a unit that is on, without a kernel program: 2 and handle 0.
    w.UnitBits(true);
    EXPECT_EQ(w.cache->GetVertexShaderUnitState(handle), RETVAL_UNSUPPORTED);
    EXPECT_EQ(handle, 0u);
}

// A lost record found by revalidation is placed again; a failing placement keeps the handle.
TEST_F(UnitStateKeys, LostRecordIsPlacedAgainOnRevalidation)
{
    // The colour calculator suits this test because it needs neither an enable nor a kernel, only
    // its viewports.
    unsigned int handle = 0;
    ASSERT_EQ(w.cache->GetColorCalculatorUnitState(handle), 1u);
    w.UnitBits(false);
    auto* manager = static_cast<gfxtest::TestIndirectStateMemoryManager*>(
        w.cache->IndirectStateMemoryManager());
    ASSERT_NE(manager, nullptr);
    // The entry is looked up once and kept: a second placement renews the memory behind it, not
    // the cache entry, so the same pointer shows the lost mark come and go.
    const auto* entry = w.cache->ColorCalculatorUnitStateCache()->GetData(handle);
    ASSERT_EQ(manager->SetIndirectStateLost(INDIRECT_STATE_TYPE_GENERAL), 1u);
    ASSERT_TRUE(entry->IsLost());
    // The first attempt is made to fail. The record stays lost, which is what lets the next call
    // try again.
    manager->reallocateResult = RETVAL_HEAP_FULL;
    const unsigned int kept = handle;
    EXPECT_EQ(w.cache->GetColorCalculatorUnitState(handle), RETVAL_HEAP_FULL);
    EXPECT_EQ(handle, kept);
    manager->reallocateResult = RETVAL_SUCCESS;
    manager->reallocateAnew = true;
    EXPECT_EQ(w.cache->GetColorCalculatorUnitState(handle), 1u);
    // Counts attempts, not successes: one for the refused call and one for the call that placed
    // the record.
    EXPECT_EQ(manager->reallocations, 2u);
    EXPECT_FALSE(entry->IsLost());
}

// A failing reference ends the getter with its word: nothing further is looked up, no record;
// the clipper's key is cleared.
TEST_F(UnitStateKeys, FailingReferenceEndsTheGetter)
{
    // Both units are enabled at once, as the clipper is tested first and the vertex shader after
    // it.
    w.Units({GEN4_UNIT_ENABLE_CLIP_NEEDED, GEN4_UNIT_ENABLE_VS_KERNEL_NEEDED});
    // Index 2 is the clipper's scratch, its first lookup, so the viewport lookup must not follow.
    w.cache->scratch[2].result = RETVAL_STATE_CACHE_FULL;
    unsigned int handle = 5;
    EXPECT_EQ(w.cache->GetClipperUnitState(handle), RETVAL_STATE_CACHE_FULL);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(
        KindsOf(w.cache->calls),
        (std::vector<std::pair<gfxtest::REFERENCE_KIND, unsigned int>>{{REFERENCE_SCRATCH, 2}}));
    // The length is the packed key's size, fourteen words and four bytes. All of it must be 0,
    // including descriptor words that do not depend on the failed lookup.
    EXPECT_EQ(BytesOf(w.cache->Working<4>()), std::vector<uint8_t>(60, 0));
    EXPECT_EQ(w.cache->ClipperUnitStateCache()->GetEntryCount(), 0u);

    w.cache->calls.clear();
    // Here the second lookup fails after scratch has succeeded, so the getter has to give up
    // partway through its references.
    w.cache->samplers[SHADER_TYPE_VERTEX].result = RETVAL_OUT_OF_SYSTEM_MEMORY;
    EXPECT_EQ(w.cache->GetVertexShaderUnitState(handle), RETVAL_OUT_OF_SYSTEM_MEMORY);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(w.cache->VertexShaderUnitStateCache()->GetEntryCount(), 0u);
    // The descriptor words are filled even so.
    EXPECT_EQ(uint32_t{w.cache->Working<2>().DescriptorDW4}, 0x010407FFu);
}

// A full unit cache refuses a new key with 0x20004 and handle 0.
TEST_F(UnitStateKeys, FullUnitCacheGivesCacheFull)
{
    auto* cc = w.cache->ColorCalculatorUnitStateCache();
    // Fills the cache directly, without the getter, up to the capacity it reports, so the test
    // does not depend on a fixed number.
    for (unsigned int i = 0; i < cc->GetCapacity(); ++i)
    {
        SGen4ColorCalculatorUnitStateCacheKey key{};
        // Makes each key distinct, as an equal key would not take another place. The range is also
        // far from the 0x4007 of the fixture's state, so the getter's own key cannot be found
        // among them.
        key.DescriptorDW7 = 0xF0000000u + i;
        unsigned int handle = 0;
        ASSERT_EQ(cc->AddData(key, cc->ComputeHashCode(key), handle), 1u);
    }
    // The start value shows that the refused call resets the handle to 0.
    unsigned int handle = 3;
    EXPECT_EQ(w.cache->GetColorCalculatorUnitState(handle), RETVAL_STATE_CACHE_FULL);
    EXPECT_EQ(handle, 0u);
}
} // namespace
