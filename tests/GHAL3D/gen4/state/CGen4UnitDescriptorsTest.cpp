// Tests of the unit-descriptor setters of the geometry shader, clipper and the remaining
// vertex-shader, strips-and-fans, windower and colour-calculator fields: every field's place
// and code in one table, the per-family thread bits, the scratch sizes a field cannot take,
// the alpha reference forms, and the copies of whole images in and out with the dirty flags
// they raise.
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/state/CGen4PrivateStateProcessor.h"
#include "support/Gen4StateProcessorFixture.h"

using namespace GHAL3D;

namespace
{
using Processor = CGen4PrivateStateProcessor;
using Images = G4HDL::S3DStateContext;

// Builds the pointer arguments of the table from plain offsets. The test code never reads through
// the result; only its numeric value matters. The step through uintptr_t makes the integer as wide
// as a pointer before the cast.
const void* At(uint64_t offset)
{
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(offset));
}

// One harness of a chosen family with its state processor and current context at hand. The family
// is fixed at construction, so a test that needs another family builds another Unit. Both pointers
// are fetched from the harness and must not be used after the Unit is gone.
struct Unit
{
    explicit Unit(unsigned int family) : h(family)
    {
        // A gtest ASSERT cannot be used in a constructor because it returns from the function. A
        // failed creation is therefore recorded here, and the two lines below still run.
        EXPECT_EQ(h.Create(), 1u);
        sp = h.StateProcessor();
        context = sp->CurrentSWStateContext();
    }
    // Hands out the context's own image, not a copy, so a value a test writes here is what the
    // setters find, and their changes can be read back through the same reference.
    Images& hw() const { return context->Hardware; }

    gfxtest::Gen4StateProcessorHarness h;
    Processor* sp = nullptr;
    SGen4StateProcessorContext* context = nullptr;
};

// One row of the table: a setter call, the dword it is expected to change, the bit range, the
// argument and the code that must end up in the range. The same field appears in several rows when
// more than one value or family matters.
struct Field
{
    const char* what;
    unsigned int family;
    // Plain function pointers suffice because the lambdas that fill them capture nothing; the
    // processor and the value come in as arguments when the row is run.
    void (*set)(Processor&, uint64_t);
    // An accessor rather than an address, because the image it selects from exists only once the
    // row's own Unit has been built.
    uint32_t& (*dword)(Images&);
    // Bit positions, both inclusive, with hi not below lo. A single bit has the two equal, as in
    // 7, 7.
    unsigned int hi, lo;
    uint64_t value;
    // The code shifted down to bit 0, not as it sits in the dword. Since the dword starts as all
    // ones, an expected value of all ones over the field's width says that the setter left the
    // field alone: 0x3FFFFFF for the 26 bits 31:6, or 0xF for a four-bit field.
    uint32_t expected;
    // Bits of the dword outside the field that the setter also writes.
    uint32_t alsoWritten = 0;
};

// Start value of the tested dword. With every bit set, a setter that only ORs its code in without
// clearing the old one is caught, and so is one that clears a neighbouring bit.
constexpr uint32_t kOnes = 0xFFFFFFFFu;

// The record name is pasted in as a member of the images, so DW(ClipperUnit, 4) becomes a function
// returning a reference to i.ClipperUnit.DW[4].
#define DW(record, n)                                                                              \
    [](Images& i) -> uint32_t& { return i.record.DW[n]; }
// The call is pasted into the lambda's body, where p and v are in scope; that is why the arguments
// in the table can be written in terms of v. Commas inside the call's own parentheses do not split
// the macro argument. The cast to void keeps v used even if a call does not mention it.
#define SET(call)                                                                                  \
    [](Processor& p, uint64_t v)                                                                   \
    {                                                                                              \
        (void)v;                                                                                   \
        p.call;                                                                                    \
    }
// Shorthands for the row's value as a count, a pointer or a flag. They make sense only inside SET,
// where v exists, and are undefined after the table so that such short names cannot alter later
// code. Rows using the flag form pass 0, because only clearing a bit is visible in a dword of
// ones.
#define U unsigned(v)
#define P At(v)
#define B (v != 0)

// Capabilities of every family: kernels at 64 bytes, scratch at 1 KB granularity from 1 KB to
// 2 MB, sampler states and viewports at 32 bytes, registers in blocks of 16.
const Field kFields[] = {
    // Register blocks of 16, minus one.
    {"VS registers", 3, SET(SetVertexShaderGRFRegisterCount(U)), DW(VertexShaderUnit, 0), 3, 1, 17,
     1},
    {"GS registers", 4, SET(SetGeometryShaderGRFRegisterCount(U)), DW(GeometryShaderUnit, 0), 3, 1,
     16, 0},
    {"CLIP registers", 6, SET(SetClipperGRFRegisterCount(U)), DW(ClipperUnit, 0), 3, 1, 128, 7},
    // Kernel pointers: 64-aligned offsets in place, others ignored.
    {"GS kernel", 3, SET(SetGeometryShaderKernelPointer(P)), DW(GeometryShaderUnit, 0), 31, 6,
     0x2040, 0x2040 >> 6},
    {"GS kernel", 3, SET(SetGeometryShaderKernelPointer(P)), DW(GeometryShaderUnit, 0), 31, 6,
     0x2044, 0x3FFFFFF},
    {"CLIP kernel", 7, SET(SetClipperKernelPointer(P)), DW(ClipperUnit, 0), 31, 6, 0x80, 2},
    {"CLIP kernel", 7, SET(SetClipperKernelPointer(P)), DW(ClipperUnit, 0), 31, 6, 0x81, 0x3FFFFFF},
    // Scratch pointers at 1 KB.
    {"GS scratch space", 4, SET(SetGeometryShaderScratchSpacePointer(P)), DW(GeometryShaderUnit, 2),
     31, 10, 0x8000, 0x20},
    {"CLIP scratch space", 4, SET(SetClipperScratchSpacePointer(P)), DW(ClipperUnit, 2), 31, 10,
     0x8200, 0x3FFFFF},
    // Sampler-state and viewport pointers at 32 bytes.
    {"GS samplers pointer", 6, SET(SetGeometryShaderSamplerStatePointer(P)),
     DW(GeometryShaderUnit, 5), 31, 5, 0x1020, 0x1020 >> 5},
    {"GS samplers pointer", 6, SET(SetGeometryShaderSamplerStatePointer(P)),
     DW(GeometryShaderUnit, 5), 31, 5, 0x1010, 0x7FFFFFF},
    {"CLIP viewport pointer", 3, SET(SetClipperViewportStatePointer(P)), DW(ClipperUnit, 6), 31, 5,
     0x60, 3},
    {"CLIP viewport pointer", 3, SET(SetClipperViewportStatePointer(P)), DW(ClipperUnit, 6), 31, 5,
     0x61, 0x7FFFFFF},
    // Scratch per thread: 0 clears; log2 of the KB, rounded up; out of range or off the
    // granularity leaves the field.
    {"GS scratch", 3, SET(SetGeometryShaderScratchSpacePerThread(U)), DW(GeometryShaderUnit, 2), 3,
     0, 0, 0},
    {"GS scratch", 3, SET(SetGeometryShaderScratchSpacePerThread(U)), DW(GeometryShaderUnit, 2), 3,
     0, 1024, 0},
    {"GS scratch", 3, SET(SetGeometryShaderScratchSpacePerThread(U)), DW(GeometryShaderUnit, 2), 3,
     0, 4096, 2},
    {"GS scratch", 3, SET(SetGeometryShaderScratchSpacePerThread(U)), DW(GeometryShaderUnit, 2), 3,
     0, 3072, 2},
    {"GS scratch", 3, SET(SetGeometryShaderScratchSpacePerThread(U)), DW(GeometryShaderUnit, 2), 3,
     0, 512, 0xF},
    {"GS scratch", 3, SET(SetGeometryShaderScratchSpacePerThread(U)), DW(GeometryShaderUnit, 2), 3,
     0, 1536, 0xF},
    {"CLIP scratch", 7, SET(SetClipperScratchSpacePerThread(U)), DW(ClipperUnit, 2), 3, 0, 2097152,
     11},
    {"CLIP scratch", 7, SET(SetClipperScratchSpacePerThread(U)), DW(ClipperUnit, 2), 3, 0, 4194304,
     0xF},
    // Binding-table entries: at most 16 (bits 25:24 cleared).
    {"CLIP binding table", 4, SET(SetClipperBindingTableEntryCount(U)), DW(ClipperUnit, 1), 25, 18,
     40, 16},
    {"GS binding table", 4, SET(SetGeometryShaderBindingTableEntryCount(U)),
     DW(GeometryShaderUnit, 1), 25, 18, 7, 7},
    // Samplers in groups of four.
    {"GS samplers", 6, SET(SetGeometryShaderSamplerCount(U)), DW(GeometryShaderUnit, 5), 2, 0, 5,
     2},
    {"GS samplers", 6, SET(SetGeometryShaderSamplerCount(U)), DW(GeometryShaderUnit, 5), 2, 0, 0,
     0},
    // Read locations, payload starts, URB entries.
    {"VS vertex offset", 3, SET(SetVertexShaderVertexURBEntryReadLocation(U, 0)),
     DW(VertexShaderUnit, 3), 9, 4, 65, 1, 0x0001F800u},
    {"VS vertex length", 3, SET(SetVertexShaderVertexURBEntryReadLocation(0, U)),
     DW(VertexShaderUnit, 3), 16, 11, 9, 9, 0x000003F0u},
    {"GS constant offset", 4, SET(SetGeometryShaderConstantURBEntryReadLocation(U, 0)),
     DW(GeometryShaderUnit, 3), 23, 18, 3, 3, 0x7E000000u},
    {"CLIP constant length", 6, SET(SetClipperConstantURBEntryReadLocation(0, U)),
     DW(ClipperUnit, 3), 30, 25, 64, 0, 0x00FC0000u},
    {"CLIP vertex length", 6, SET(SetClipperVertexURBEntryReadLocation(0, U)), DW(ClipperUnit, 3),
     16, 11, 2, 2, 0x000003F0u},
    {"GS vertex offset", 6, SET(SetGeometryShaderVertexURBEntryReadLocation(U, 0)),
     DW(GeometryShaderUnit, 3), 9, 4, 4, 4, 0x0001F800u},
    {"VS constant length", 7, SET(SetVertexShaderConstantURBEntryReadLocation(0, U)),
     DW(VertexShaderUnit, 3), 30, 25, 5, 5, 0x00FC0000u},
    {"VS payload", 3, SET(SetVertexShaderURBPayloadStartRegister(U)), DW(VertexShaderUnit, 3), 3, 0,
     17, 1},
    {"GS payload", 3, SET(SetGeometryShaderURBPayloadStartRegister(U)), DW(GeometryShaderUnit, 3),
     3, 0, 2, 2},
    {"CLIP payload", 3, SET(SetClipperURBPayloadStartRegister(U)), DW(ClipperUnit, 3), 3, 0, 1, 1},
    {"GS entries", 4, SET(SetGeometryShaderURBEntryInfo(U, 1)), DW(GeometryShaderUnit, 4), 17, 11,
     24, 24, 0x00F80000u},
    {"CLIP entry size", 4, SET(SetClipperURBEntryInfo(1, U)), DW(ClipperUnit, 4), 23, 19, 5, 4,
     0x0003F800u},
    // Thread counts minus one: VS seven bits; GS and CLIP one bit on families 3, 4 and 6.
    {"VS threads", 6, SET(SetVertexShaderMaximumThreads(U)), DW(VertexShaderUnit, 4), 31, 25, 32,
     31},
    {"GS threads", 4, SET(SetGeometryShaderMaximumThreads(U)), DW(GeometryShaderUnit, 4), 25, 25, 2,
     1},
    {"GS threads", 4, SET(SetGeometryShaderMaximumThreads(U)), DW(GeometryShaderUnit, 4), 25, 25, 3,
     0},
    {"CLIP threads", 3, SET(SetClipperMaximumThreads(U)), DW(ClipperUnit, 4), 25, 25, 16, 1},
    // Bits and small fields.
    {"VS software exception", 3, SET(SetVertexShaderSoftwareExceptionEnable(B)),
     DW(VertexShaderUnit, 1), 7, 7, 0, 0},
    {"VS mask stack", 3, SET(SetVertexShaderMaskStackExceptionEnable(B)), DW(VertexShaderUnit, 1),
     11, 11, 0, 0},
    {"GS software exception", 4, SET(SetGeometryShaderSoftwareExceptionEnable(B)),
     DW(GeometryShaderUnit, 1), 7, 7, 0, 0},
    {"GS mask stack", 4, SET(SetGeometryShaderMaskStackExceptionEnable(B)),
     DW(GeometryShaderUnit, 1), 11, 11, 0, 0},
    {"WM mask stack", 6, SET(SetWindowerMaskStackExceptionEnable(B)), DW(WindowerUnit, 1), 2, 2, 0,
     0},
    {"GS discard adjacency", 6, SET(SetGeometryShaderDiscardAdjacency(B)),
     DW(GeometryShaderUnit, 6), 29, 29, 0, 0},
    {"GS reorder", 6, SET(SetGeometryShaderReorderEnable(B)), DW(GeometryShaderUnit, 6), 30, 30, 0,
     0},
    {"GS viewport index", 6, SET(SetGeometryShaderMaximumVPIndex(U)), DW(GeometryShaderUnit, 6), 3,
     0, 17, 1},
    {"GS payload bit", 4, SET(SetGeometryShaderSVBIPayloadEnable(B)), DW(GeometryShaderUnit, 6), 28,
     28, 0, 0},
    {"GS payload bit", 3, SET(SetGeometryShaderSVBIPayloadEnable(B)), DW(GeometryShaderUnit, 6), 28,
     28, 0, 1},
    {"CLIP mode", 4, SET(SetClipperClipMode(U)), DW(ClipperUnit, 5), 15, 13, 4, 4},
    {"CLIP statistics", 4, SET(SetClipperStatisticsEnable(v & 1, v & 2)), DW(ClipperUnit, 4), 10, 9,
     1, 2},
    {"CLIP statistics", 4, SET(SetClipperStatisticsEnable(v & 1, v & 2)), DW(ClipperUnit, 4), 10, 9,
     2, 1},
    {"SF fan provoking", 3, SET(SetStripsFansTriangleFanProvokingVertexSelect(U)),
     DW(StripsFansUnit, 7), 26, 25, 6, 2},
    {"SF line provoking", 3, SET(SetStripsFansLineStripListProvokingVertexSelect(U)),
     DW(StripsFansUnit, 7), 28, 27, 1, 1},
    {"SF strip provoking", 3, SET(SetStripsFansTriangleStripListProvokingVertexSelect(U)),
     DW(StripsFansUnit, 7), 30, 29, 0, 0},
    {"SF point width from state", 7, SET(SetStripsFansPointWidthStateEnable(B)),
     DW(StripsFansUnit, 7), 11, 11, 0, 0},
    // Colour calculator, through the conversion tables (a value past a table leaves the
    // field).
    {"CC source factor", 7, SET(SetColorCalculatorSourceBlendFactor(RENDERSTATE_BLEND_FACTOR(v))),
     DW(ColorCalculatorUnit, 6), 28, 24, 0, 17},
    {"CC source factor", 7, SET(SetColorCalculatorSourceBlendFactor(RENDERSTATE_BLEND_FACTOR(v))),
     DW(ColorCalculatorUnit, 6), 28, 24, 20, 0x1F},
    {"CC destination factor", 7,
     SET(SetColorCalculatorDestinationBlendFactor(RENDERSTATE_BLEND_FACTOR(v))),
     DW(ColorCalculatorUnit, 6), 23, 19, 15, 9},
    {"CC source alpha factor", 7,
     SET(SetColorCalculatorSourceAlphaBlendFactor(RENDERSTATE_BLEND_FACTOR(v))),
     DW(ColorCalculatorUnit, 5), 11, 7, 3, 18},
    {"CC destination alpha factor", 7,
     SET(SetColorCalculatorDestinationAlphaBlendFactor(RENDERSTATE_BLEND_FACTOR(v))),
     DW(ColorCalculatorUnit, 5), 6, 2, 18, 26},
    {"CC alpha function", 7,
     SET(SetColorCalculatorAlphaBlendFunction(RENDERSTATE_BLEND_FUNCTION(v))),
     DW(ColorCalculatorUnit, 5), 14, 12, 4, 4},
    {"CC alpha function", 7,
     SET(SetColorCalculatorAlphaBlendFunction(RENDERSTATE_BLEND_FUNCTION(v))),
     DW(ColorCalculatorUnit, 5), 14, 12, 5, 7},
    {"CC alpha test function", 7,
     SET(SetColorCalculatorAlphaTestFunction(RENDERSTATE_COMPARE_FUNCTION(v))),
     DW(ColorCalculatorUnit, 3), 10, 8, 2, 2},
    {"CC depth function", 7,
     SET(SetColorCalculatorDepthTestFunction(RENDERSTATE_COMPARE_FUNCTION(v))),
     DW(ColorCalculatorUnit, 2), 14, 12, 5, 5},
    {"CC blend", 7, SET(SetColorCalculatorColorBufferBlendEnable(B)), DW(ColorCalculatorUnit, 3),
     12, 12, 0, 0},
    {"CC independent alpha", 7, SET(SetColorCalculatorIndependentAlphaBlendEnable(B)),
     DW(ColorCalculatorUnit, 3), 13, 13, 0, 0},
    {"CC depth write", 7, SET(SetColorCalculatorDepthBufferWriteEnable(B)),
     DW(ColorCalculatorUnit, 2), 11, 11, 0, 0},
    {"CC depth test", 7, SET(SetColorCalculatorDepthTestEnable(B)), DW(ColorCalculatorUnit, 2), 15,
     15, 0, 0},
    {"CC stencil write", 7, SET(SetColorCalculatorStencilBufferWriteEnable(B)),
     DW(ColorCalculatorUnit, 0), 18, 18, 0, 0},
};

#undef B
#undef P
#undef U
#undef SET
#undef DW

// Mask of bits hi down to lo. For 25 and 18 the width is 8, giving 0xFF << 18 = 0x03FC0000. A full
// 32-bit range is handled apart, since shifting a 32-bit 1 by 32 is undefined. hi must not be
// below lo: the unsigned difference would wrap and pick the full-width branch.
uint32_t MaskOf(unsigned int hi, unsigned int lo)
{
    return (hi - lo >= 31 ? ~0u : ((1u << (hi - lo + 1)) - 1)) << lo;
}
} // namespace

// Runs the whole table with non-fatal checks, so one wrong row does not hide the rows after it.
TEST(UnitDescriptors, EveryFieldTakesItsCodeInPlace)
{
    for (const Field& f : kFields)
    {
        // Several rows share a name, so the family and the value are needed to find the failing
        // one. The family is written before std::hex and stays decimal.
        SCOPED_TRACE(testing::Message()
                     << f.what << " family " << f.family << " value 0x" << std::hex << f.value);
        // A new Unit per row supplies the row's family and keeps the effects of one setter out of
        // the next row.
        Unit unit(f.family);
        uint32_t& dword = f.dword(unit.hw());
        // Filled after creation and before the call. From a dword of zeros, the rows that expect 0
        // would pass even if the setter did nothing.
        dword = kOnes;
        // Drops whatever set-up may have marked, so that the last check sees the setter's doing
        // alone.
        unit.context->SetIndirectStateDirtyFlags(0);
        f.set(*unit.sp, f.value);
        const uint32_t mask = MaskOf(f.hi, f.lo);
        // Compares the field shifted down to bit 0. For the VS registers row, 17 registers round
        // up to two blocks of 16, and minus one that is code 1. For 40 clipper binding-table
        // entries the limit gives 16. The mask on the expected side keeps it within the field's
        // width.
        EXPECT_EQ((dword & mask) >> f.lo, f.expected & (mask >> f.lo));
        // Forcing the field and the extra bits to one leaves a zero only where some other bit was
        // cleared. The read-location rows need the extra mask because one call sets both offset
        // and length: with offset 65 and length 0, field 9:4 takes 65 mod 64 = 1 while bits 16:11
        // (0x0001F800) are cleared too.
        EXPECT_EQ(dword | mask | f.alsoWritten, kOnes) << "bits outside the field";
        // A field setter does not announce its change; whoever calls it has to raise the unit's
        // flag. The whole-record setters tested further down do raise it.
        EXPECT_EQ(unit.context->GetIndirectStateDirtyFlags(), 0u) << "the setters mark nothing";
    }
}

// Sizes in bytes: 28, 32 and 44 are 7, 8 and 11 dwords, the same lengths the copy tests below rely
// on.
TEST(UnitDescriptors, SizesAreThoseOfTheImages)
{
    Unit unit(7);
    EXPECT_EQ(unit.sp->GetVertexShaderStateDescriptorSize(), 28u);
    EXPECT_EQ(unit.sp->GetGeometryShaderStateDescriptorSize(), 28u);
    EXPECT_EQ(unit.sp->GetClipperStateDescriptorSize(), 44u);
    EXPECT_EQ(unit.sp->GetStripsFansStateDescriptorSize(), 32u);
    EXPECT_EQ(unit.sp->GetWindowerStateDescriptorSize(), 44u);
    EXPECT_EQ(unit.sp->GetColorCalculatorStateDescriptorSize(), 32u);
    // Ties the reported size to the member it describes, so that a change of the structure alone
    // is noticed. sizeof may name a non-static member without an object.
    EXPECT_EQ(unit.sp->GetVertexShaderStateDescriptorSize(), sizeof(Images::VertexShaderUnit));
    EXPECT_EQ(unit.sp->GetClipperStateDescriptorSize(), sizeof(Images::ClipperUnit));
}

// Format 0 stores the reference scaled to 0-255 and truncated, format 1 its float bits; the
// format is recorded and its code reaches DW3 bit 15; another format leaves DW7.
TEST(UnitDescriptors, TheAlphaReferenceTakesTheFormsOfItsFormat)
{
    // One unit serves all four calls, and their order matters: the last check relies on the 255
    // stored by the call before it.
    Unit unit(7);
    uint32_t* cc = unit.hw().ColorCalculatorUnit.DW;
    unit.sp->SetColorCalculatorAlphaReferenceValue(0.5f, RENDERSTATE_ALPHATEST_FORMAT(0));
    // 0.5 * 255 is 127.5; truncation gives 127 where rounding would give 128.
    EXPECT_EQ(cc[7], 127u);
    EXPECT_EQ(cc[3] & (1u << 15), 0u);
    EXPECT_EQ(unit.context->Gen4.AlphaTestFormat, 0u);
    unit.sp->SetColorCalculatorAlphaReferenceValue(0.5f, RENDERSTATE_ALPHATEST_FORMAT(1));
    // The same reference in the other format: 0x3F000000 is 0.5 as an IEEE single.
    EXPECT_EQ(cc[7], 0x3F000000u);
    EXPECT_EQ(cc[3] & (1u << 15), 1u << 15);
    EXPECT_EQ(unit.context->Gen4.AlphaTestFormat, 1u);
    unit.sp->SetColorCalculatorAlphaReferenceValue(1.0f, RENDERSTATE_ALPHATEST_FORMAT(0));
    // Going back to format 0 must replace the whole dword; leftover float bits in the upper bytes
    // would break this comparison.
    EXPECT_EQ(cc[7], 255u);
    // 0.25 would be stored as 63 in format 0 and as 0x3E800000 in format 1, so an unchanged 255
    // shows that neither form was written.
    unit.sp->SetColorCalculatorAlphaReferenceValue(0.25f, RENDERSTATE_ALPHATEST_FORMAT(2));
    EXPECT_EQ(cc[7], 255u) << "an unknown format leaves the value";
    // The format is recorded even though the reference was not stored.
    EXPECT_EQ(unit.context->Gen4.AlphaTestFormat, 2u);
}

// Families 3, 4 and 6 write the windower's kernel 0 whatever the index.
TEST(UnitDescriptors, TheWindowerKernelIndexIsIgnoredBeforeFamilySeven)
{
    Unit unit(4);
    uint32_t* wm = unit.hw().WindowerUnit.DW;
    // Both dwords start at zero, so a write to either of them shows.
    wm[0] = 0;
    wm[8] = 0;
    // Index 1 is asked for on purpose. The offset 0x1C0 is 7 * 64, a multiple of the 64-byte
    // kernel alignment, so its low six bits are clear and the dword holds the offset as it is.
    unit.sp->SetWindowerKernelPointer(1, At(0x1C0));
    EXPECT_EQ(wm[0], 0x1C0u);
    EXPECT_EQ(wm[8], 0u);
}

// Checks that each getter copies its own unit's image in full and does not touch the dword after
// it.
TEST(UnitDescriptors, WholeImagesAreCopiedOut)
{
    Unit unit(6);
    Images& hw = unit.hw();
    // Each image gets its own high byte and each dword its own index, so a getter that reads
    // another unit, or is off by a dword, cannot match by chance.
    for (unsigned int d = 0; d < 11; ++d)
    {
        hw.ClipperUnit.DW[d] = 0xC0000000u + d;
        hw.WindowerUnit.DW[d] = 0xA0000000u + d;
    }
    for (unsigned int d = 0; d < 8; ++d)
    {
        hw.StripsFansUnit.DW[d] = 0x50000000u + d;
        hw.ColorCalculatorUnit.DW[d] = 0xCC000000u + d;
    }
    for (unsigned int d = 0; d < 7; ++d)
    {
        hw.VertexShaderUnit.DW[d] = 0x10000000u + d;
        hw.GeometryShaderUnit.DW[d] = 0x20000000u + d;
    }
    // One dword more than the longest image of 11, which leaves room for the guard after it.
    uint32_t out[12];
    // Takes the getter as a pointer to member, so the same check serves the six units whatever
    // their length.
    const auto check =
        [&](void (Processor::*get)(void*) const, const uint32_t* image, unsigned int dwords)
    {
        // Refilled before each call: otherwise the bytes of an earlier copy could pass for the new
        // one or spoil the guard.
        std::memset(out, 0xEE, sizeof(out));
        (unit.sp->*get)(out);
        EXPECT_EQ(std::memcmp(out, image, 4 * dwords), 0);
        EXPECT_EQ(out[dwords], 0xEEEEEEEEu) << "nothing past the image";
    };
    check(&Processor::GetVertexShaderStateDescriptor, hw.VertexShaderUnit.DW, 7);
    check(&Processor::GetGeometryShaderStateDescriptor, hw.GeometryShaderUnit.DW, 7);
    check(&Processor::GetClipperStateDescriptor, hw.ClipperUnit.DW, 11);
    check(&Processor::GetStripsFansStateDescriptor, hw.StripsFansUnit.DW, 8);
    check(&Processor::GetWindowerStateDescriptor, hw.WindowerUnit.DW, 11);
    check(&Processor::GetColorCalculatorStateDescriptor, hw.ColorCalculatorUnit.DW, 8);
}

// A record copied back brings only the fields its key leaves out, and marks its unit.
TEST(UnitDescriptors, ARecordBringsBackOnlyItsURBFieldsAndMarksItsUnit)
{
    // The masks below belong to this family, where the thread count of the geometry shader and the
    // clipper is the single bit 25 of DW4.
    Unit unit(4);
    Images& hw = unit.hw();
    // One row per unit: setter, live image, length in dwords, the DW4 bits that come from the
    // record, and the number of the dirty flag. 0x00FBF800 joins bits 17:11 and 23:19, the URB
    // entry count and entry size; 0x02FBF800 adds bit 25. A mask of 0 means that nothing of the
    // record reaches the image.
    struct
    {
        void (Processor::*set)(const void*);
        uint32_t* image;
        unsigned int dwords;
        uint32_t copied; // bits of DW4 taken from the record (bit 18 lies between two fields)
        unsigned int flag;
    } kCopies[] = {
        {&Processor::SetVertexShaderStateDescriptor, hw.VertexShaderUnit.DW, 7, 0x00FBF800u, 0},
        {&Processor::SetGeometryShaderStateDescriptor, hw.GeometryShaderUnit.DW, 7, 0x02FBF800u, 1},
        {&Processor::SetClipperStateDescriptor, hw.ClipperUnit.DW, 11, 0x02FBF800u, 2},
        {&Processor::SetStripsFansStateDescriptor, hw.StripsFansUnit.DW, 8, 0x01FFF800u, 3},
        {&Processor::SetWindowerStateDescriptor, hw.WindowerUnit.DW, 11, 0, 4},
        {&Processor::SetColorCalculatorStateDescriptor, hw.ColorCalculatorUnit.DW, 8, 0, 5},
    };
    for (const auto& copy : kCopies)
    {
        // The rows have no name, so the flag number identifies the unit in a failure message.
        SCOPED_TRACE(copy.flag);
        // Sized for the longest record; only the first copy.dwords entries are filled for the row
        // at hand.
        uint32_t record[11];
        for (unsigned int d = 0; d < copy.dwords; ++d)
        {
            // The record is the complement of the image, so the two differ in every bit and each
            // bit of the result tells which side it came from.
            copy.image[d] = 0x12345678u;
            record[d] = ~0x12345678u;
        }
        // Cleared for each row, since the unit is shared and the previous row has left its flag
        // raised.
        unit.context->SetIndirectStateDirtyFlags(0);
        (unit.sp->*copy.set)(record);
        for (unsigned int d = 0; d < copy.dwords; ++d)
        {
            // Dword 4 is the only one that may take bits from the record; the others must keep the
            // image's value entirely.
            const uint32_t mask = d == 4 ? copy.copied : 0;
            // For the vertex shader, 0x12040678 stays from the image and 0x00CBA800 comes from the
            // record, so DW4 ends as 0x12CFAE78.
            EXPECT_EQ(copy.image[d], (0x12345678u & ~mask) | (~0x12345678u & mask))
                << "dword " << d;
        }
        // Equality rather than a bit test, so marking a second unit fails as well. The clipper,
        // flag 2, must give exactly 4. The windower and the colour calculator are marked even
        // though none of their bits changed.
        EXPECT_EQ(unit.context->GetIndirectStateDirtyFlags(), uint64_t(1) << copy.flag);
    }
}
