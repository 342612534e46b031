// Tests of the Gen4 public state setters: one table of every setter (the bits it writes, the
// neighbouring bits it leaves, the API value it stores, its dirty flags, and that a second
// identical call changes nothing), then the conversion tables, the line, point and stipple
// arithmetic, the viewport transform, values that are refused, and contexts switching the
// target.
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/state/processor/CGen4PublicStateProcessor.h"
#include "GHAL3D/gen4/state/processor/Gen4UnitStateEncoding.h"
#include "support/Gen4StateProcessorFixture.h"
#include "tSTD/Numeric.h"
#include "support/PackedValue.h"

using namespace GHAL3D;
using gfxtest::Gen4StateProcessorHarness;

namespace
{
typedef SGen4StateProcessorContext Ctx;

// The cast comes before the shift so that flag numbers of 32 and above work; shifting a plain int
// that far would be undefined. n has to stay below 64 for the same reason.
constexpr uint64_t Bit(unsigned int n)
{
    return uint64_t(1) << n;
}

// A hardware field the setter must write: bits hi:lo of a dword of the context.
struct Field
{
    // An accessor rather than a pointer, so a row names a dword without being tied to one context
    // object. Prepare and the test body pass in the context they work on, and the returned
    // reference lets Prepare overwrite the dword as well as read it.
    uint32_t& (*dword)(Ctx&);
    unsigned int hi;
    unsigned int lo;
    // The value as it stands after shifting down by lo, not in place. For bits 31:24 holding 0xA5
    // this is 0xA5, not 0xA5000000.
    uint32_t expected;
};
// An API value the setter must store: bytes of the context.
struct ApiValue
{
    // Counted in bytes from the start of the context, as AT gives it, and used both to read the
    // stored value and to tick its bytes off as accounted for.
    size_t offset;
    // Its length decides how many bytes are compared and how many are excused from the
    // nothing-else-changed check. A value narrower than its member would leave the remaining bytes
    // to be reported if they changed, hence the explicit uint32_t around many enum values.
    std::vector<uint8_t> expected;
};
// Exact contents of four dirty groups after one call on a clean context (the bind-pipeline
// group must stay clean: the setters never write it).
struct Dirty
{
    uint64_t generic = 0;
    uint64_t gen4 = 0;
    // Compared with word 0 of the direct-state flags. Word 1 has no member here because
    // ExpectDirty requires it to be zero for every row.
    uint64_t direct = 0;
    uint64_t indirect = 0;
};

// Tells RunsOn which hardware families a row applies to. A setter whose effect depends on the
// family gets two rows, one for family 7 and one for the others, so that each family still runs
// one row for it.
enum Families
{
    kEveryFamily,
    kFamiliesThreeFourSix,
    kFamilySeven,
};

// One row of the table, filled in by aggregate initialisation in member order. The last two
// members have defaults and are mostly left out, but a row that names its families must also spell
// out dirtyAgain, since it comes first.
struct SetterCase
{
    const char* name;
    // A std::function rather than a plain function pointer, because some rows capture a viewport,
    // rectangle or vector. Those captures must be by value: the call runs after SetterCases has
    // returned and its locals are gone.
    std::function<void(CGen4PublicStateProcessor&)> call;
    // All the bits the call may change, split into fields. Several fields may lie in one dword,
    // and the checks join their masks. An empty list is a claim too: any hardware byte that moves
    // then counts as a failure.
    std::vector<Field> fields;
    std::vector<ApiValue> api;
    Dirty dirty;
    bool dirtyAgain = false; // the second identical call marks its flags again
    Families families = kEveryFamily;
};

// Copies the object's own bytes, sizeof(T) of them, so that one byte comparison serves integers,
// rectangles and viewports alike. T has to be trivially copyable for the memcpy to be valid.
template <class T> std::vector<uint8_t> Bytes(const T& value)
{
    std::vector<uint8_t> bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}
// Joins the bytes of the floats in the order given, which matches consecutive float members in the
// context. Four values give 16 bytes, enough for a colour or a constant register.
std::vector<uint8_t> Floats(std::initializer_list<float> values)
{
    std::vector<uint8_t> bytes;
    for (float f : values)
    {
        const std::vector<uint8_t> one = Bytes(f);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
}
// One byte long, so an enable must hold exactly 1 in a single byte. Any further byte that moved
// would be reported as an unlisted change.
const std::vector<uint8_t> kTrue = {1};
const std::vector<uint8_t> kFalse = {0};

// Builds a captureless lambda, the kind that converts to the function pointer in Field. The
// argument is pasted after c.Hardware, so CC(6) becomes a function returning a reference to
// ColorCalculatorUnit.DW[6]. An index in it has to be a constant, as there is no capture to carry
// a variable.
#define HW(expr)                                                                                   \
    [](Ctx& c) -> uint32_t& { return c.Hardware.expr; }
#define CC(n) HW(ColorCalculatorUnit.DW[n])
#define WM(n) HW(WindowerUnit.DW[n])
#define SF(n) HW(StripsFansUnit.DW[n])
#define CLIP(n) HW(ClipperUnit.DW[n])
// Accepts nested members and constant indices, for example Gen4.Viewports[3], and so gives the
// position of one array element inside the whole context.
#define AT(member) offsetof(Ctx, member)

// Lets a float dword be compared as an integer over bits 31:0. The match is therefore exact, with
// no tolerance, and the sign of a zero would count.
uint32_t F(float f)
{
    return tSTD::FloatBits(f);
}

// Indirect-state flags.
constexpr uint64_t kCC = Bit(INDIRECT_STATE_DIRTY_COLOR_CALCULATOR);
constexpr uint64_t kWM = Bit(INDIRECT_STATE_DIRTY_WINDOWER);
constexpr uint64_t kSF = Bit(INDIRECT_STATE_DIRTY_STRIPS_FANS);
constexpr uint64_t kCLIP = Bit(INDIRECT_STATE_DIRTY_CLIPPER);

// Expectation for a setter that marks a Gen4 API flag and, if it also touches a unit record, that
// record's indirect-state flag. Groups left at 0 are still checked: ExpectDirty then requires them
// to be clean.
Dirty Gen4(uint64_t gen4, uint64_t indirect = 0)
{
    Dirty d;
    d.gen4 = gen4;
    d.indirect = indirect;
    return d;
}
// For setters that mark a hardware record but raise no flag on the API side.
Dirty Indirect(uint64_t indirect)
{
    return Gen4(0, indirect);
}
// For setters that write a command image. The flags given here belong to word 0 of the direct
// state.
Dirty Direct(uint64_t direct)
{
    Dirty d;
    d.direct = direct;
    return d;
}
// For the few setters whose value lives in the Public part of the context and is flagged there
// instead of in the Gen4 group. The indirect flags have no default, so rows that touch no unit
// record pass 0.
Dirty Generic(uint64_t generic, uint64_t indirect)
{
    Dirty d;
    d.generic = generic;
    d.indirect = indirect;
    return d;
}

// byte24 and byte33 are kept apart from the six values that feed the transform. Giving them
// non-zero values shows whether the whole record is stored, and giving them different values in a
// repeated call shows whether they take part in the comparison.
SViewport Viewport(int64_t x, int64_t y, int32_t width, int32_t height, float minimum,
                   float maximum, uint8_t byte24 = 0, uint8_t byte33 = 0)
{
    SViewport v;
    v.x = x;
    v.y = y;
    v.width = width;
    v.height = height;
    v.byte24 = byte24;
    v.minimumDepth = minimum;
    v.maximumDepth = maximum;
    v.byte33 = byte33;
    return v;
}

// Turns a raw number into the enum type a setter takes. This also lets the tests hand over values
// beyond a setter's table, such as 8 for a compare function, which no named constant would
// express.
template <class E> E Enum(unsigned int value)
{
    return static_cast<E>(value);
}

// Every setter, with a value that differs from the context's initial API value; the hardware
// fields are set up to differ from the value before the call.
std::vector<SetterCase> SetterCases()
{
    // Static, because the lambdas that pass it to the setters name it without capturing it and run
    // after this function has returned. All 32 words differ, so a skipped, repeated or swapped
    // word shows up as a mismatch.
    static const uint32_t pattern[32] = {
        0x01234567u, 0x89ABCDEFu, 3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
        17,          18,          19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 0xFFFFFFFFu};
    std::vector<Field> patternFields;
    for (unsigned int i = 0; i < 32; ++i)
    {
        // One dword per row: a captureless lambda cannot take i, so list them by index.
        static uint32_t& (*const rows[32])(Ctx&) = {
#define ROW(i) HW(PolyStipplePattern.Pattern[i])
            ROW(0),  ROW(1),  ROW(2),  ROW(3),  ROW(4),  ROW(5),  ROW(6),  ROW(7),
            ROW(8),  ROW(9),  ROW(10), ROW(11), ROW(12), ROW(13), ROW(14), ROW(15),
            ROW(16), ROW(17), ROW(18), ROW(19), ROW(20), ROW(21), ROW(22), ROW(23),
            ROW(24), ROW(25), ROW(26), ROW(27), ROW(28), ROW(29), ROW(30), ROW(31),
#undef ROW
        };
        // Each field covers a whole dword, so these rows have no neighbouring bits and Prepare
        // simply starts every word as the complement of its expected value.
        patternFields.push_back({rows[i], 31, 0, pattern[i]});
    }
    // The 16 palette entries take the first 16 pattern words.
    std::vector<Field> paletteFields;
    for (unsigned int i = 0; i < 16; ++i)
    {
        static uint32_t& (*const rows[16])(Ctx&) = {
#define ROW(i) HW(SamplerPaletteLoad.Palette[i])
            ROW(0), ROW(1), ROW(2),  ROW(3),  ROW(4),  ROW(5),  ROW(6),  ROW(7),
            ROW(8), ROW(9), ROW(10), ROW(11), ROW(12), ROW(13), ROW(14), ROW(15),
#undef ROW
        };
        paletteFields.push_back({rows[i], 31, 0, pattern[i]});
    }
    // The last two arguments, 7 and 9, play no part in the six transform dwords. They are non-zero
    // so that the byte comparison of the stored record covers them as well.
    const SViewport viewport = Viewport(10, 20, 640, 480, 0.25f, 0.75f, 7, 9);
    const SRectangle<unsigned int> scissor = {1, 2, 3, 4};
    // The second value needs 17 bits on purpose: the command field has 16, so 0x10002 must arrive
    // as 2 without its top bit spilling into the field above.
    const SRectangle<unsigned int> drawing = {1, 0x10002, 3, 4};
    const SVector4<float> constant = {1.0f, 2.0f, 3.0f, 4.0f};
    std::vector<uint8_t> guardBands;
    // SetClipGuardBand takes one rectangle and no viewport index, and its row expects that
    // rectangle in every one of the kGen4ViewportCount entries. The expected bytes are therefore
    // the same 16 bytes repeated, compared from the start of the array.
    for (unsigned int v = 0; v < kGen4ViewportCount; ++v)
    {
        const std::vector<uint8_t> band = Floats({-2.0f, 3.0f, -4.0f, 5.0f});
        guardBands.insert(guardBands.end(), band.begin(), band.end());
    }

    typedef CGen4PublicStateProcessor P;
    // When a row is added or removed, the row count at the end of the table test has to change
    // with it. A setter needing different expectations per family must keep one row per family, or
    // the count will differ between the instances.
    return {
        // ----- colour calculator -----
        {"SetStencilTestEnable",
         [](P& p) { p.SetStencilTestEnable(true); },
         {{CC(0), 31, 31, 1}},
         {{AT(Gen4.StencilTestEnable), kTrue}},
         Gen4(Bit(GEN4_DIRTY_STENCIL_TEST_ENABLE), kCC)},
        {"SetStencilTestFunction",
         [](P& p) { p.SetStencilTestFunction(Enum<RENDERSTATE_COMPARE_FUNCTION>(2)); },
         {{CC(0), 30, 28, 2}},
         {},
         Indirect(kCC)},
        {"SetStencilFailOperation",
         [](P& p) { p.SetStencilFailOperation(Enum<RENDERSTATE_STENCIL_OPERATION>(3)); },
         {{CC(0), 27, 25, 3}},
         {},
         Indirect(kCC)},
        {"SetStencilPassDepthFailOperation",
         [](P& p) { p.SetStencilPassDepthFailOperation(Enum<RENDERSTATE_STENCIL_OPERATION>(6)); },
         {{CC(0), 24, 22, 6}},
         {},
         Indirect(kCC)},
        {"SetStencilPassDepthPassOperation",
         [](P& p) { p.SetStencilPassDepthPassOperation(Enum<RENDERSTATE_STENCIL_OPERATION>(7)); },
         {{CC(0), 21, 19, 7}},
         {},
         Indirect(kCC)},
        {"SetStencilWriteEnable",
         [](P& p) { p.SetStencilWriteEnable(true); },
         {{CC(0), 18, 18, 1}},
         {{AT(Gen4.StencilWriteEnable), kTrue}},
         Gen4(Bit(GEN4_DIRTY_STENCIL_WRITE_ENABLE), kCC)},
        {"SetDoubleSidedStencilEnable",
         [](P& p) { p.SetDoubleSidedStencilEnable(true); },
         {{CC(0), 15, 15, 1}},
         {},
         Indirect(kCC)},
        {"SetStencilReferenceValue",
         [](P& p) { p.SetStencilReferenceValue(0x1A5); },
         {{CC(1), 31, 24, 0xA5}},
         {},
         Indirect(kCC)},
        {"SetStencilTestMask",
         [](P& p) { p.SetStencilTestMask(0x1FF); },
         {{CC(1), 23, 16, 0xFF}},
         {},
         Indirect(kCC)},
        {"SetStencilWriteMask",
         [](P& p) { p.SetStencilWriteMask(0x3C); },
         {{CC(1), 15, 8, 0x3C}},
         {},
         Indirect(kCC)},
        {"SetBackfaceStencilTestMask",
         [](P& p) { p.SetBackfaceStencilTestMask(0x12); },
         {{CC(2), 31, 24, 0x12}},
         {},
         Indirect(kCC)},
        {"SetBackfaceStencilWriteMask",
         [](P& p) { p.SetBackfaceStencilWriteMask(0x234); },
         {{CC(2), 23, 16, 0x34}},
         {},
         Indirect(kCC)},
        {"SetDepthWriteEnable",
         [](P& p) { p.SetDepthWriteEnable(true); },
         {{CC(2), 11, 11, 1}},
         {{AT(Gen4.DepthWriteEnable), kTrue}},
         Gen4(Bit(GEN4_DIRTY_DEPTH_WRITE_ENABLE), kCC)},
        {"SetLogicOpEnable",
         [](P& p) { p.SetLogicOpEnable(true); },
         {{CC(2), 0, 0, 1}},
         {},
         Indirect(kCC)},
        {"SetAlphaTestEnable",
         [](P& p) { p.SetAlphaTestEnable(true); },
         {{CC(3), 11, 11, 1}},
         {{AT(Gen4.AlphaTestEnable), kTrue}},
         Gen4(Bit(GEN4_DIRTY_ALPHA_TEST_ENABLE), kCC)},
        {"SetColorDitherEnable",
         [](P& p) { p.SetColorDitherEnable(true); },
         {{CC(5), 31, 31, 1}},
         {},
         Indirect(kCC)},
        {"SetLogicOpFunction",
         [](P& p) { p.SetLogicOpFunction(RENDERSTATE_LOGICOPFUNCTION_XOR); },
         {{CC(5), 19, 16, 6}},
         {},
         Indirect(kCC)},
        {"SetColorBlendFunction",
         [](P& p) { p.SetColorBlendFunction(RENDERSTATE_BLEND_FUNCTION_MAXIMUM); },
         {{CC(6), 31, 29, 4}},
         {{AT(Gen4.ColorBlendFunction), Bytes(uint32_t(4))}},
         Gen4(Bit(GEN4_DIRTY_BLEND_FUNCTION), kCC)},
        {"SetColorBlendSourceFactor",
         [](P& p) { p.SetColorBlendSourceFactor(RENDERSTATE_BLEND_FACTOR_INVERSE_SOURCE_ALPHA); },
         {{CC(6), 28, 24, 19}},
         {{AT(Gen4.ColorBlendSourceFactor), Bytes(uint32_t(5))}},
         Gen4(Bit(GEN4_DIRTY_BLEND_SOURCE_FACTOR), kCC)},
        {"SetColorBlendDestinationFactor",
         [](P& p)
         { p.SetColorBlendDestinationFactor(RENDERSTATE_BLEND_FACTOR_INVERSE_CONSTANT_ALPHA); },
         {{CC(6), 23, 19, 24}},
         {{AT(Gen4.ColorBlendDestinationFactor), Bytes(uint32_t(14))}},
         Gen4(Bit(GEN4_DIRTY_BLEND_DESTINATION_FACTOR), kCC)},
        {"SetColorBlendClampRange",
         [](P& p) { p.SetColorBlendClampRange(Enum<RENDERSTATE_COLOR_CLAMP_RANGE>(2)); },
         {{CC(6), 3, 2, 2}},
         {},
         Indirect(kCC)},
        {"SetColorBlendPreClampEnable",
         [](P& p) { p.SetColorBlendPreClampEnable(true); },
         {{CC(6), 1, 1, 1}},
         {},
         Indirect(kCC)},
        {"SetColorBlendPostClampEnable",
         [](P& p) { p.SetColorBlendPostClampEnable(true); },
         {{CC(6), 0, 0, 1}},
         {},
         Indirect(kCC)},
        // Marks the record without changing it: the table's diff of the whole context would
        // catch any write.
        {"SetDepthTestFunction",
         [](P& p) { p.SetDepthTestFunction(RENDERSTATE_COMPARE_FUNCTION_GREATER); },
         {},
         {{AT(Gen4.DepthTestFunction), Bytes(uint32_t(5))}},
         Gen4(Bit(GEN4_DIRTY_DEPTH_TEST_FUNCTION), kCC)},
        {"SetDepthTestEnable",
         [](P& p) { p.SetDepthTestEnable(true); },
         {},
         {{AT(Gen4.DepthTestEnable), kTrue}},
         Gen4(Bit(GEN4_DIRTY_DEPTH_TEST_ENABLE))},
        {"SetAlphaTestFunction",
         [](P& p) { p.SetAlphaTestFunction(RENDERSTATE_COMPARE_FUNCTION_NOT_EQUAL); },
         {},
         {{AT(Gen4.AlphaTestFunction), Bytes(uint32_t(6))}},
         Gen4(Bit(GEN4_DIRTY_ALPHA_TEST_FUNCTION))},
        {"SetAlphaReferenceValue",
         [](P& p) { p.SetAlphaReferenceValue(0.25f); },
         {},
         {{AT(Gen4.AlphaReferenceValue), Floats({0.25f})}},
         Gen4(Bit(GEN4_DIRTY_ALPHA_REFERENCE))},
        {"SetIndependentAlphaBlendEnable",
         [](P& p) { p.SetIndependentAlphaBlendEnable(true); },
         {},
         {{AT(Gen4.IndependentAlphaBlendEnable), kTrue}},
         Gen4(Bit(GEN4_DIRTY_INDEPENDENT_ALPHA_ENABLE))},
        {"SetColorBlendEnable",
         [](P& p) { p.SetColorBlendEnable(5, true); },
         {},
         {{AT(Gen4.ColorBlendEnables[5]), kTrue}},
         Gen4(Bit(GEN4_DIRTY_COLOR_BLEND_ENABLE))},
        {"SetColorWriteEnable",
         [](P& p) { p.SetColorWriteEnable(false); },
         {},
         {{AT(Gen4.ColorWriteEnable), kFalse}},
         Gen4(Bit(GEN4_DIRTY_COLOR_WRITE_ENABLE))},
        // Alpha, red, green, blue in; red, green, blue, alpha stored.
        {"SetRenderTargetComponentWriteEnables",
         [](P& p) { p.SetRenderTargetComponentWriteEnables(2, false, true, false, true); },
         {},
         {{AT(Gen4.RenderTargetComponentWriteEnables[2]), {1, 0, 1, 0}}},
         Gen4(Bit(GEN4_DIRTY_RENDER_TARGET_WRITE_ENABLES))},
        {"SetTwoSidedColorEnable",
         [](P& p) { p.SetTwoSidedColorEnable(true); },
         {},
         {{AT(Gen4.TwoSidedColorEnable), kTrue}},
         Gen4(Bit(GEN4_DIRTY_TWO_SIDED_COLOR))},

        // ----- windower -----
        {"SetEarlyDepthTestEnable",
         [](P& p) { p.SetEarlyDepthTestEnable(true); },
         {{WM(5), 18, 18, 1}},
         {{AT(Gen4.EarlyDepthTestEnable), kTrue}},
         Gen4(Bit(GEN4_DIRTY_EARLY_DEPTH_TEST), kWM)},
        {"SetLineAntialiasingRegionWidth",
         [](P& p)
         { p.SetLineAntialiasingRegionWidth(Enum<RENDERSTATE_ANTIALIASING_REGION_WIDTH>(2)); },
         {{WM(5), 15, 14, 2}},
         {},
         Indirect(kWM)},
        {"SetLineEndCapAntialiasingRegionWidth",
         [](P& p) {
             // One value goes to two units: bits 17:16 of a windower dword and bits 23:22 of a
             // strips-and-fans dword. Both records must be marked, since marking one would leave
             // the other unit with its old width.
             p.SetLineEndCapAntialiasingRegionWidth(Enum<RENDERSTATE_ANTIALIASING_REGION_WIDTH>(3));
         },
         {{WM(5), 17, 16, 3}, {SF(6), 23, 22, 3}},
         {},
         Indirect(kWM | kSF)},
        {"SetPolygonStippleEnable",
         [](P& p) { p.SetPolygonStippleEnable(true); },
         {{WM(5), 13, 13, 1}},
         {},
         Indirect(kWM)},
        {"SetGlobalDepthOffsetEnable",
         [](P& p) { p.SetGlobalDepthOffsetEnable(true); },
         {{WM(5), 12, 12, 1}},
         {{AT(Gen4.GlobalDepthOffsetEnable), kTrue}},
         Gen4(Bit(GEN4_DIRTY_GLOBAL_DEPTH_OFFSET_ENABLE), kWM)},
        {"SetLineStippleEnable",
         [](P& p) { p.SetLineStippleEnable(true); },
         {{WM(5), 11, 11, 1}},
         {{AT(Gen4.LineStippleEnable), kTrue}},
         Gen4(Bit(GEN4_DIRTY_LINE_STIPPLE), kWM)},
        {"SetGlobalDepthOffsetConstant",
         [](P& p) { p.SetGlobalDepthOffsetConstant(1.5f); },
         {{WM(6), 31, 0, F(1.5f)}},
         {{AT(Gen4.GlobalDepthOffsetConstant), Floats({1.5f})}},
         Gen4(Bit(GEN4_DIRTY_GLOBAL_DEPTH_OFFSET_VALUES), kWM)},
        {"SetGlobalDepthOffsetScale",
         [](P& p) { p.SetGlobalDepthOffsetScale(-2.0f); },
         {{WM(7), 31, 0, F(-2.0f)}},
         {{AT(Gen4.GlobalDepthOffsetScale), Floats({-2.0f})}},
         Gen4(Bit(GEN4_DIRTY_GLOBAL_DEPTH_OFFSET_VALUES), kWM)},

        // ----- strips and fans -----
        {"SetFrontWindingMode",
         [](P& p) { p.SetFrontWindingMode(Enum<RENDERSTATE_FRONT_WINDING>(0)); },
         {{SF(5), 0, 0, 0}},
         {{AT(Public.frontWinding), Bytes(uint32_t(0))}},
         Generic(Bit(API_DIRTY_FRONT_WINDING), kSF)},
        {"SetCullMode",
         [](P& p) { p.SetCullMode(RENDERSTATE_CULL_MODE_BACK); },
         {{SF(6), 30, 29, 3}},
         {{AT(Public.cullMode), Bytes(uint32_t(3))}},
         Generic(Bit(API_DIRTY_CULL_MODE), kSF)},
        {"SetLineAntialiasingEnable",
         [](P& p) { p.SetLineAntialiasingEnable(true); },
         {{SF(6), 31, 31, 1}},
         {{AT(Gen4.LineAntialiasingEnable), kTrue}},
         Gen4(Bit(GEN4_DIRTY_LINE_ANTIALIASING), kSF)},
        {"SetLineWidth",
         [](P& p) { p.SetLineWidth(1.0f); },
         {{SF(6), 27, 24, 2}},
         {{AT(Gen4.LineWidth), Floats({1.0f})}},
         Gen4(Bit(GEN4_DIRTY_LINE_WIDTH), kSF)},
        {"SetDefaultPointWidth",
         [](P& p) { p.SetDefaultPointWidth(1.0f); },
         {{SF(7), 10, 0, 8}},
         {{AT(Gen4.DefaultPointWidth), Floats({1.0f})}},
         Gen4(Bit(GEN4_DIRTY_DEFAULT_POINT_WIDTH), kSF)},

        // ----- clipper -----
        {"SetVertexPositionSpace",
         [](P& p) { p.SetVertexPositionSpace(Enum<VERTEXSTATE_POSITION_SPACE>(0)); },
         {{CLIP(5), 29, 29, 0}, {SF(5), 1, 1, 1}},
         {{AT(Gen4.VertexPositionSpace), Bytes(uint32_t(0))}},
         Gen4(Bit(GEN4_DIRTY_VERTEX_POSITION_SPACE), kCLIP | kSF)},
        {"SetClipGuardBandTestEnable",
         [](P& p) { p.SetClipGuardBandTestEnable(true); },
         {{CLIP(5), 26, 26, 1}},
         {{AT(Gen4.ClipGuardBandTestEnable), kTrue}},
         Gen4(Bit(GEN4_DIRTY_CLIP_TESTS), kCLIP)},
        {"SetClipViewportZTestEnable",
         [](P& p) { p.SetClipViewportZTestEnable(true); },
         {{CLIP(5), 27, 27, 1}},
         {{AT(Gen4.ClipViewportZTestEnable), kTrue}},
         Gen4(Bit(GEN4_DIRTY_CLIP_TESTS), kCLIP)},
        {"SetClipViewportXYTestEnable",
         [](P& p) { p.SetClipViewportXYTestEnable(true); },
         {},
         {{AT(Gen4.ClipViewportXYTestEnable), kTrue}},
         Gen4(Bit(GEN4_DIRTY_CLIP_TESTS))},
        {"SetClipGuardBand",
         [](P& p) {
             // The hardware list is empty because this call is expected to change the stored bands
             // and one Gen4 flag and nothing more. A clipper or viewport record written here would
             // fail the whole-context comparison.
             p.SetClipGuardBand(SRectangle<float>{-2.0f, 3.0f, -4.0f, 5.0f});
         },
         {},
         {{AT(Gen4.GuardBand), guardBands}},
         Gen4(Bit(GEN4_DIRTY_CLIP_GUARD_BAND))},

        // ----- viewports, depth ranges, scissors -----
        // X 10, Y 20, 640 x 480, depth 0.25 to 0.75.
        {"SetViewport",
         [viewport](P& p) { p.SetViewport(3, viewport); },
         {{HW(StripsFansViewport[3].DW[0]), 31, 0, F(320.0f)},
          {HW(StripsFansViewport[3].DW[1]), 31, 0, F(-240.0f)},
          {HW(StripsFansViewport[3].DW[2]), 31, 0, F(0.25f)},
          {HW(StripsFansViewport[3].DW[3]), 31, 0, F(330.0f)},
          {HW(StripsFansViewport[3].DW[4]), 31, 0, F(260.0f)},
          {HW(StripsFansViewport[3].DW[5]), 31, 0, F(0.5f)}},
         {{AT(Gen4.Viewports[3]), Bytes(viewport)}},
         Indirect(Bit(INDIRECT_STATE_DIRTY_STRIPS_FANS_VIEWPORT + 3))},
        {"SetDepthRange",
         [](P& p) {
             // The two limits go as float bits into entry 4 of the colour calculator viewports,
             // with no API copy expected. The flags of these entries are consecutive bits, so
             // entry 4 is the base flag number plus 4.
             p.SetDepthRange(4, SRange<float>{0.125f, 0.875f});
         },
         {{HW(ColorCalculatorViewport[4].DW[0]), 31, 0, F(0.125f)},
          {HW(ColorCalculatorViewport[4].DW[1]), 31, 0, F(0.875f)}},
         {},
         Indirect(Bit(INDIRECT_STATE_DIRTY_COLOR_CALCULATOR_VIEWPORT + 4))},
        {"SetScissorRectangleEnable",
         [](P& p) { p.SetScissorRectangleEnable(true); },
         {},
         {{AT(Gen4.ScissorRectangleEnable), kTrue}},
         Gen4(Bit(GEN4_DIRTY_SCISSOR))},
        {"SetScissorRectangle",
         [scissor](P& p) { p.SetScissorRectangle(6, scissor); },
         {},
         {{AT(Gen4.ScissorRectangles[6]), Bytes(scissor)}},
         Gen4(Bit(GEN4_DIRTY_SCISSOR))},

        // ----- command images -----
        {"SetColorBlendConstant",
         [](P& p) {
             // The four components land in DW[1] to DW[4] in the order they are given. DW[0] is
             // not listed, so the comparison of the remaining bytes requires it to keep its value.
             p.SetColorBlendConstant(SColor{0.125f, 0.25f, 0.5f, 0.75f});
         },
         {{HW(ConstantColor.DW[1]), 31, 0, F(0.125f)},
          {HW(ConstantColor.DW[2]), 31, 0, F(0.25f)},
          {HW(ConstantColor.DW[3]), 31, 0, F(0.5f)},
          {HW(ConstantColor.DW[4]), 31, 0, F(0.75f)}},
         {},
         Direct(Bit(DIRECT_STATE_DIRTY_CONSTANT_COLOR))},
        {"SetLineStipplePattern",
         [](P& p) { p.SetLineStipplePattern(0x1F0F0); },
         {{HW(LineStipple.DW[1]), 15, 0, 0xF0F0}},
         {},
         Direct(Bit(DIRECT_STATE_DIRTY_LINE_STIPPLE))},
        {"SetLineStippleRepeatCount",
         [](P& p) { p.SetLineStippleRepeatCount(3); },
         {{HW(LineStipple.DW[2]), 8, 0, 3}, {HW(LineStipple.DW[2]), 31, 16, 2730}},
         {},
         Direct(Bit(DIRECT_STATE_DIRTY_LINE_STIPPLE))},
        {"SetPolygonStippleOffsets",
         [](P& p) { p.SetPolygonStippleOffsets(0x25, 0x3A); },
         {{HW(PolyStippleOffset.DW[1]), 12, 8, 5}, {HW(PolyStippleOffset.DW[1]), 4, 0, 0x1A}},
         {},
         Direct(Bit(DIRECT_STATE_DIRTY_POLYGON_STIPPLE_OFFSET))},
        {"SetPolygonStipplePattern",
         [](P& p) { p.SetPolygonStipplePattern(pattern); },
         patternFields,
         {},
         Direct(Bit(DIRECT_STATE_DIRTY_POLYGON_STIPPLE_PATTERN)),
         true},
        {"SetDrawingRectangleOrigin",
         [](P& p) { p.SetDrawingRectangleOrigin(0x12345, -2); },
         {{HW(DrawingRectangle.DW[3]), 15, 0, 0x2345},
          {HW(DrawingRectangle.DW[3]), 31, 16, 0xFFFE}},
         {},
         Direct(Bit(DIRECT_STATE_DIRTY_DRAWING_RECTANGLE))},
        // Left 1, right 0x10002, top 3, bottom 4.
        {"SetDrawingRectangle",
         [drawing](P& p) { p.SetDrawingRectangle(drawing); },
         {{HW(DrawingRectangle.DW[1]), 15, 0, 1},
          {HW(DrawingRectangle.DW[1]), 31, 16, 3},
          {HW(DrawingRectangle.DW[2]), 15, 0, 2},
          {HW(DrawingRectangle.DW[2]), 31, 16, 4}},
         {},
         Direct(Bit(DIRECT_STATE_DIRTY_DRAWING_RECTANGLE) |
                Bit(DIRECT_STATE_DIRTY_BINDING_TABLE_POINTERS)),
         true,
         kFamiliesThreeFourSix},
        {"SetDrawingRectangle (family 7)",
         [drawing](P& p) { p.SetDrawingRectangle(drawing); },
         {{HW(DrawingRectangle.DW[1]), 15, 0, 1},
          {HW(DrawingRectangle.DW[1]), 31, 16, 3},
          {HW(DrawingRectangle.DW[2]), 15, 0, 2},
          {HW(DrawingRectangle.DW[2]), 31, 16, 4}},
         {},
         Direct(Bit(DIRECT_STATE_DIRTY_DRAWING_RECTANGLE)),
         false,
         kFamilySeven},

        // ----- API values only -----
        {"SetDefaultColorInterpolationMode",
         [](P& p) { p.SetDefaultColorInterpolationMode(Enum<SHADER_INTERPOLATION_MODE>(2)); },
         {},
         {{AT(Gen4.DefaultColorInterpolationMode), Bytes(uint32_t(2))}},
         Gen4(Bit(GEN4_DIRTY_COLOR_INTERPOLATION))},
        {"SetDefaultFogInterpolationMode",
         [](P& p) { p.SetDefaultFogInterpolationMode(Enum<SHADER_INTERPOLATION_MODE>(1)); },
         {},
         {{AT(Gen4.DefaultFogInterpolationMode), Bytes(uint32_t(1))}},
         Gen4(Bit(GEN4_DIRTY_FOG_INTERPOLATION))},
        {"SetDefaultTextureCoordinateInterpolationMode",
         [](P& p)
         { p.SetDefaultTextureCoordinateInterpolationMode(Enum<SHADER_INTERPOLATION_MODE>(4)); },
         {},
         {{AT(Gen4.DefaultTextureCoordinateInterpolationMode), Bytes(uint32_t(4))}},
         Gen4(Bit(GEN4_DIRTY_TEXTURE_COORDINATE_INTERPOLATION))},
        {"SetDefaultSecondaryColor",
         [](P& p) {
             // The primary colour row uses the same four numbers. The two are told apart by offset
             // and flag, and a write to the wrong one of the two members would show as an unlisted
             // change.
             p.SetDefaultSecondaryColor(SColor{0.5f, 0.25f, 0.75f, 0.0f});
         },
         {},
         {{AT(Gen4.DefaultSecondaryColor), Floats({0.5f, 0.25f, 0.75f, 0.0f})}},
         Gen4(Bit(GEN4_DIRTY_DEFAULT_SECONDARY_COLOR))},
        {"SetFogEnable",
         [](P& p) { p.SetFogEnable(true); },
         {},
         {{AT(Gen4.FogEnable), kTrue}},
         Gen4(Bit(GEN4_DIRTY_FOG_ENABLE))},
        {"SetFogColor",
         [](P& p) {
             p.SetFogColor(SColor{0.25f, 0.5f, 0.75f, 1.0f});
         },
         {},
         {{AT(Gen4.FogColor), Floats({0.25f, 0.5f, 0.75f, 1.0f})}},
         Gen4(Bit(GEN4_DIRTY_FOG_COLOR))},
        {"SetFogFunction",
         [](P& p) { p.SetFogFunction(Enum<RENDERSTATE_FOG_FUNCTION>(2)); },
         {},
         {{AT(Gen4.FogFunction), Bytes(uint32_t(2))}},
         Gen4(Bit(GEN4_DIRTY_FOG_FUNCTION))},
        {"SetFogSource",
         [](P& p) { p.SetFogSource(Enum<RENDERSTATE_FOG_SOURCE>(1)); },
         {},
         {{AT(Gen4.FogSource), Bytes(uint32_t(1))}},
         Gen4(Bit(GEN4_DIRTY_FOG_SOURCE))},
        {"SetFogLinearConstants",
         [](P& p) { p.SetFogLinearConstants(0.5f, 100.0f); },
         {},
         {{AT(Gen4.FogLinearStart), Floats({0.5f})}, {AT(Gen4.FogLinearEnd), Floats({100.0f})}},
         Gen4(Bit(GEN4_DIRTY_FOG_LINEAR_CONSTANTS))},
        {"SetFogDensity",
         [](P& p) { p.SetFogDensity(0.375f); },
         {},
         {{AT(Gen4.FogDensity), Floats({0.375f})}},
         Gen4(Bit(GEN4_DIRTY_FOG_DENSITY))},
        {"SetPointSpriteEnable",
         [](P& p) { p.SetPointSpriteEnable(0, true); },
         {},
         {{AT(Gen4.PointSpriteEnables[0]), kTrue}},
         Gen4(Bit(GEN4_DIRTY_POINT_SPRITE_ENABLE))},
        {"SetVertexShaderConstantRegister",
         [constant](P& p) { p.SetVertexShaderConstantRegister(31, constant); },
         {},
         {{AT(Gen4.VertexShaderConstantRegisters[31]), Floats({1.0f, 2.0f, 3.0f, 4.0f})}},
         Gen4(Bit(GEN4_DIRTY_VERTEX_SHADER_CONSTANTS))},
        {"SetPixelShaderConstantRegister",
         [constant](P& p) { p.SetPixelShaderConstantRegister(7, constant); },
         {},
         {{AT(Gen4.PixelShaderConstantRegisters[7]), Floats({1.0f, 2.0f, 3.0f, 4.0f})}},
         Gen4(Bit(GEN4_DIRTY_PIXEL_SHADER_CONSTANTS))},

        // ----- default values, bindings, statistics -----
        {"SetDefaultDepth",
         [](P& p) { p.SetDefaultDepth(0.5f); },
         {},
         {{AT(Gen4.DefaultDepth), Floats({0.5f})}},
         Gen4(Bit(GEN4_DIRTY_DEFAULT_DEPTH))},
        {"SetDefaultDepthOverrideEnable",
         [](P& p) { p.SetDefaultDepthOverrideEnable(true); },
         {},
         {{AT(Gen4.DefaultDepthOverrideEnable), kTrue}},
         Gen4(Bit(GEN4_DIRTY_DEFAULT_DEPTH_OVERRIDE))},
        {"SetDefaultPointWidthOverrideEnable",
         [](P& p) { p.SetDefaultPointWidthOverrideEnable(true); },
         {},
         {{AT(Gen4.DefaultPointWidthOverrideEnable), kTrue}},
         Gen4(Bit(GEN4_DIRTY_DEFAULT_POINT_WIDTH_OVERRIDE))},
        {"SetDefaultPrimaryColorOverrideEnable",
         [](P& p) { p.SetDefaultPrimaryColorOverrideEnable(true); },
         {},
         {{AT(Gen4.DefaultPrimaryColorOverrideEnable), kTrue}},
         Gen4(Bit(GEN4_DIRTY_DEFAULT_PRIMARY_COLOR_OVERRIDE))},
        {"SetDefaultSecondaryColorOverrideEnable",
         [](P& p) { p.SetDefaultSecondaryColorOverrideEnable(true); },
         {},
         {{AT(Gen4.DefaultSecondaryColorOverrideEnable), kTrue}},
         Gen4(Bit(GEN4_DIRTY_DEFAULT_SECONDARY_COLOR_OVERRIDE))},
        {"SetDefaultPrimaryColor",
         [](P& p) {
             p.SetDefaultPrimaryColor(SColor{0.5f, 0.25f, 0.75f, 0.0f});
         },
         {},
         {{AT(Gen4.DefaultPrimaryColor), Floats({0.5f, 0.25f, 0.75f, 0.0f})}},
         Gen4(Bit(GEN4_DIRTY_DEFAULT_PRIMARY_COLOR))},
        {"SetGeometryShaderConstantRegister",
         [constant](P& p) { p.SetGeometryShaderConstantRegister(31, constant); },
         {},
         {{AT(Gen4.GeometryShaderConstantRegisters[31]), Floats({1.0f, 2.0f, 3.0f, 4.0f})}},
         Gen4(Bit(GEN4_DIRTY_GEOMETRY_SHADER_CONSTANTS))},
        {"SetGlobalDepthOffsetClamp",
         [](P& p) { p.SetGlobalDepthOffsetClamp(0.5f); },
         {{HW(GlobalDepthOffsetClamp.DW[1]), 31, 0, F(0.5f)}},
         {{AT(Gen4.GlobalDepthOffsetClamp), Floats({0.5f})}},
         [] {
             // The helpers above cannot combine a Gen4 flag with a direct-state flag, so the
             // expectation is built in a lambda that is called on the spot. Both are needed
             // because the clamp is stored as an API value and also written into a command image.
             Dirty d = Gen4(Bit(GEN4_DIRTY_GLOBAL_DEPTH_OFFSET_VALUES));
             d.direct = Bit(DIRECT_STATE_DIRTY_GLOBAL_DEPTH_OFFSET_CLAMP);
             return d;
         }()},
        {"SetIndependentAlphaBlendFunction",
         [](P& p) { p.SetIndependentAlphaBlendFunction(Enum<RENDERSTATE_BLEND_FUNCTION>(2)); },
         {},
         {{AT(Gen4.IndependentAlphaBlendFunction), Bytes(uint32_t(2))}},
         Gen4(Bit(GEN4_DIRTY_INDEPENDENT_ALPHA_FUNCTION))},
        {"SetIndependentAlphaBlendSourceFactor",
         [](P& p) { p.SetIndependentAlphaBlendSourceFactor(Enum<RENDERSTATE_BLEND_FACTOR>(3)); },
         {},
         {{AT(Gen4.IndependentAlphaBlendSourceFactor), Bytes(uint32_t(3))}},
         Gen4(Bit(GEN4_DIRTY_INDEPENDENT_ALPHA_SOURCE_FACTOR))},
        {"SetIndependentAlphaBlendDestinationFactor",
         [](P& p)
         { p.SetIndependentAlphaBlendDestinationFactor(Enum<RENDERSTATE_BLEND_FACTOR>(4)); },
         {},
         {{AT(Gen4.IndependentAlphaBlendDestinationFactor), Bytes(uint32_t(4))}},
         Gen4(Bit(GEN4_DIRTY_INDEPENDENT_ALPHA_DESTINATION_FACTOR))},
        {"SetMonochromeFilterDimensions",
         [](P& p) { p.SetMonochromeFilterDimensions(3, 5); },
         {},
         {{AT(Gen4.MonochromeFilterWidth), Bytes(uint32_t(3))},
          {AT(Gen4.MonochromeFilterHeight), Bytes(uint32_t(5))}},
         Gen4(Bit(GEN4_DIRTY_MONOCHROME_FILTER)),
         false,
         kFamiliesThreeFourSix},
        // Family 7 also writes the filter-size command: height in 2:0, width in 5:3.
        {"SetMonochromeFilterDimensions (family 7)",
         [](P& p) { p.SetMonochromeFilterDimensions(3, 5); },
         {{HW(MonofilterSize.DW[1]), 2, 0, 5}, {HW(MonofilterSize.DW[1]), 5, 3, 3}},
         {{AT(Gen4.MonochromeFilterWidth), Bytes(uint32_t(3))},
          {AT(Gen4.MonochromeFilterHeight), Bytes(uint32_t(5))}},
         [] {
             // On family 7 the dimensions also go into a command, so a direct-state flag joins the
             // Gen4 one. With width 3 and height 5 the low six bits become 3 << 3 | 5, which is
             // 0x1D.
             Dirty d = Gen4(Bit(GEN4_DIRTY_MONOCHROME_FILTER));
             d.direct = Bit(DIRECT_STATE_DIRTY_MONOCHROME_FILTER_SIZE);
             return d;
         }(),
         false,
         kFamilySeven},
        {"SetPointSpriteOriginMode",
         [](P& p) { p.SetPointSpriteOriginMode(2, Enum<RENDERSTATE_POINTSPRITE_ORIGIN_MODE>(1)); },
         {},
         {{AT(Tail.PointSpriteOriginModes[2]), {1}}},
         Gen4(Bit(GEN4_DIRTY_POINT_SPRITE_ORIGIN))},
        {"SetStatisticsMode",
         [](P& p) { p.SetStatisticsMode(SStatisticsMode{3}); },
         {},
         {{AT(Gen4.StatisticsMode), Bytes(uint32_t(3))}},
         Gen4(Bit(GEN4_DIRTY_STATISTICS_MODE))},
        {"SetTextureBlendGlobalConstant",
         [constant](P& p) { p.SetTextureBlendGlobalConstant(constant); },
         {},
         {{AT(Gen4.TextureBlendGlobalConstant), Floats({1.0f, 2.0f, 3.0f, 4.0f})}},
         Gen4(Bit(GEN4_DIRTY_TEXTURE_BLEND_GLOBAL_CONSTANT))},
        {"SetTextureBlendStageConstant",
         [constant](P& p) { p.SetTextureBlendStageConstant(7, constant); },
         {},
         {{AT(Gen4.TextureBlendStageConstants[7]), Floats({1.0f, 2.0f, 3.0f, 4.0f})}},
         Gen4(Bit(GEN4_DIRTY_TEXTURE_BLEND_STAGE_CONSTANTS))},
        {"SetTextureCoordinateBinding",
         [](P& p) { p.SetTextureCoordinateBinding(15, 3); },
         {},
         {{AT(Gen4.TextureCoordinateBinding[15]), Bytes(uint32_t(3))}},
         Gen4(Bit(GEN4_DIRTY_TEXTURE_COORDINATE_BINDING))},
        {"SetTextureCoordinateBindingEnable",
         [](P& p) { p.SetTextureCoordinateBindingEnable(true); },
         {},
         {{AT(Public.textureCoordinateBindingEnable), kTrue}},
         Gen4(Bit(GEN4_DIRTY_TEXTURE_COORDINATE_BINDING))},
        // s | t << 1 | r << 2.
        {"SetTextureCoordinateWrapShortestEnable",
         [](P& p) { p.SetTextureCoordinateWrapShortestEnable(4, true, false, true); },
         {},
         {{AT(Gen4.TextureCoordinateWrapShortestEnables[4]), Bytes(uint32_t(5))}},
         Gen4(Bit(GEN4_DIRTY_TEXTURE_COORDINATE_WRAP_SHORTEST))},
        {"SetVertexElementBinding",
         [](P& p) { p.SetVertexElementBinding(31, 2); },
         {},
         {{AT(Public.vertexElementBindings[31]), Bytes(uint32_t(2))}},
         Generic(Bit(API_DIRTY_VERTEX_ELEMENT_BINDINGS), 0)},
        {"SetVertexElementBindingEnable",
         [](P& p) { p.SetVertexElementBindingEnable(true); },
         {},
         {{AT(Public.vertexElementBindingEnable), kTrue}},
         Generic(Bit(API_DIRTY_VERTEX_ELEMENT_BINDINGS), 0)},

        // ----- unit records -----
        {"SetDitherOffset",
         [](P& p) { p.SetDitherOffset(2, 3); },
         {{CC(6), 18, 17, 2}, {CC(6), 16, 15, 3}},
         {},
         Indirect(kCC)},
        {"SetLastPixelEnable",
         [](P& p) { p.SetLastPixelEnable(true); },
         {{SF(7), 31, 31, 1}},
         {},
         Indirect(kSF)},
        {"SetBackfaceStencilPassDepthPassOperation",
         [](P& p)
         { p.SetBackfaceStencilPassDepthPassOperation(Enum<RENDERSTATE_STENCIL_OPERATION>(7)); },
         {{CC(0), 5, 3, 7}},
         {},
         Indirect(kCC)},
        {"SetBackfaceStencilPassDepthFailOperation",
         [](P& p)
         { p.SetBackfaceStencilPassDepthFailOperation(Enum<RENDERSTATE_STENCIL_OPERATION>(6)); },
         {{CC(0), 8, 6, 6}},
         {},
         Indirect(kCC)},
        {"SetBackfaceStencilFailOperation",
         [](P& p) { p.SetBackfaceStencilFailOperation(Enum<RENDERSTATE_STENCIL_OPERATION>(3)); },
         {{CC(0), 11, 9, 3}},
         {},
         Indirect(kCC)},
        {"SetBackfaceStencilTestFunction",
         [](P& p) { p.SetBackfaceStencilTestFunction(Enum<RENDERSTATE_COMPARE_FUNCTION>(2)); },
         {{CC(0), 14, 12, 2}},
         {},
         Indirect(kCC)},
        {"SetBackfaceStencilReferenceValue",
         [](P& p) { p.SetBackfaceStencilReferenceValue(0x1A5); },
         {{CC(1), 7, 0, 0xA5}},
         {},
         Indirect(kCC)},

        // ----- command images -----
        {"SetVertexBufferAccessMode",
         [](P& p) { p.SetVertexBufferAccessMode(16, Enum<VERTEXBUFFER_ACCESS_MODE>(1)); },
         {{HW(VertexBuffers.Buffer[16].DW[0]), 26, 26, 1}},
         {},
         Direct(Bit(DIRECT_STATE_DIRTY_VERTEX_BUFFER + 16))},
        {"SetVertexBufferInstanceDataStepRate",
         [](P& p) { p.SetVertexBufferInstanceDataStepRate(2, 9); },
         {{HW(VertexBuffers.Buffer[2].DW[3]), 31, 0, 9}},
         {},
         Direct(Bit(DIRECT_STATE_DIRTY_VERTEX_BUFFER + 2))},
        // (1, 0.5, 0, 1) packs as alpha, red, green, blue: 0xFFFF7F00.
        {"SetChromaKeyValue",
         [](P& p) {
             // Components are scaled by 255 and truncated, not rounded: 0.5 gives 127.5 and so
             // 0x7F, and 0.25 gives 63.75 and so 0x3F. The second colour, (0, 1, 0.25, 0.5),
             // therefore packs as 0x7F00FF3F. The two colours go to DW[2] and DW[3] of the entry
             // for index 3.
             p.SetChromaKeyValue(3, SColor{1.0f, 0.5f, 0.0f, 1.0f},
                                 SColor{0.0f, 1.0f, 0.25f, 0.5f});
         },
         {{HW(ChromaKey[3].DW[2]), 31, 0, 0xFFFF7F00u}, {HW(ChromaKey[3].DW[3]), 31, 0, 0x7F00FF3Fu}},
         {},
         Direct(Bit(DIRECT_STATE_DIRTY_CHROMA_KEY + 3))},
        {"SetPaletteColors",
         [](P& p) { p.SetPaletteColors(pattern); },
         paletteFields,
         {},
         Direct(Bit(DIRECT_STATE_DIRTY_SAMPLER_PALETTE_LOAD)),
         true},
        // Nothing of this hardware: no field, no value, no flag.
        {"SetSampleMask", [](P& p) { p.SetSampleMask(0x5); }, {}, {}, Dirty()},
        {"SetAlphaToCoverageEnable", [](P& p) { p.SetAlphaToCoverageEnable(true); }, {}, {},
         Dirty()},
        {"SetMultisampleEnable", [](P& p) { p.SetMultisampleEnable(true); }, {}, {}, Dirty()},
        {"SetSpanStippleMask", [](P& p) { p.SetSpanStippleMask(0xF0F0); }, {}, {}, Dirty()},
        {"Set128BppClearEnable",
         [](P& p) { p.Set128BppClearEnable(true); },
         {},
         {{AT(Tail.Clear128BitPerPixelEnable), kTrue}},
         Dirty()},
    };
}

// Decides whether a row runs on the family under test. Rows that give no family hold kEveryFamily
// and reach the default branch.
bool RunsOn(Families families, unsigned int family)
{
    switch (families)
    {
    case kFamiliesThreeFourSix:
        // Written as "not 7" rather than as a list, so a further family added to the instantiation
        // would use these rows too unless this is changed.
        return family != 7;
    case kFamilySeven:
        return family == 7;
    default:
        return true;
    }
}

// Clears five groups of flags, with the direct state taking two calls because it has two words. A
// new flag group in the context would have to be cleared here, marked in DirtyFlagBytes and
// checked in ExpectDirty; otherwise old flags would mix with those of the call under test.
void ClearDirtyFlags(Ctx& c)
{
    c.Public.SetApiDirtyFlags(0);
    c.Gen4.Gen4DirtyFlags = 0;
    c.Gen4.BindPipelineDirtyFlags = 0;
    c.SetDirectStateDirtyFlags(0, 0);
    c.SetDirectStateDirtyFlags(1, 0);
    c.SetIndirectStateDirtyFlags(0);
}

// The bytes that hold dirty flags, checked group by group rather than byte by byte.
std::vector<bool> DirtyFlagBytes()
{
    // One entry per byte of the context, true where the byte belongs to a flag group. The table
    // test starts from a copy of this map, so a changed flag is judged by ExpectDirty and not
    // reported as a stray write.
    std::vector<bool> is(sizeof(Ctx), false);
    auto mark = [&](size_t offset, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
        {
            is[offset + i] = true;
        }
    };
    // A null pointer is enough here, since it appears only inside sizeof, where the expression is
    // not evaluated and nothing is dereferenced.
    const Ctx* c = nullptr;
    mark(AT(Public.apiDirtyFlags), sizeof(c->Public.apiDirtyFlags));
    mark(AT(Gen4.Gen4DirtyFlags), sizeof(uint64_t));
    mark(AT(Gen4.BindPipelineDirtyFlags), sizeof(uint64_t));
    mark(AT(Hardware.DirectStateDirtyFlags), sizeof(c->Hardware.DirectStateDirtyFlags));
    mark(AT(Hardware.IndirectStateDirtyFlags), sizeof(c->Hardware.IndirectStateDirtyFlags));
    return is;
}

// Fixture for the table test, with the hardware family as its parameter. SetUp builds a processor
// and keeps a copy of its untouched context; each pass then goes through Prepare, the setter call
// and ExpectDirty.
class Gen4PublicStateSetters : public ::testing::TestWithParam<unsigned int>
{
protected:
    void SetUp() override
    {
        h = std::make_unique<Gen4StateProcessorHarness>(GetParam());
        // The checks in this function are ASSERTs because a fatal failure in SetUp makes the
        // framework skip the test body, which would otherwise go on to use a missing processor or
        // context.
        ASSERT_EQ(h->Create(), 1u);
        sp = h->StateProcessor();
        ctx = sp->Gen4StateProcessorContext();
        ASSERT_NE(ctx, nullptr);
        // The tests read and write through this pointer directly, so it has to be the context that
        // is current, the one the setters will change.
        ASSERT_EQ(ctx, sp->CurrentSWStateContext());
        // Taken before any setter has run. Every pass restores from this copy, so no row depends
        // on what an earlier row left behind.
        std::memcpy(&pristine, ctx, sizeof(Ctx));
    }

    // The setter's fields made to differ from what it will write, every other bit of their
    // dwords `background`, and every dirty flag clear.
    void Prepare(const SetterCase& c, uint32_t background)
    {
        std::memcpy(static_cast<void*>(ctx), &pristine, sizeof(Ctx));
        // The backgrounds are laid down in a loop of their own because fields can share a dword.
        // In a single loop, the second field of a dword such as LineStipple.DW[2] would overwrite
        // the start value just given to the first.
        for (const Field& f : c.fields)
        {
            f.dword(*ctx) = background;
        }
        for (const Field& f : c.fields)
        {
            const uint32_t mask = BitFieldMaskOf(f);
            // Every bit of the field starts as the opposite of what is expected, so a single bit
            // left unwritten is caught. A field expecting 0xA5 starts as 0x5A, and a one-bit field
            // expecting 0 starts as 1, which keeps rows that write zeros from passing by
            // themselves.
            f.dword(*ctx) = (f.dword(*ctx) & ~mask) | ((~f.expected << f.lo) & mask);
        }
        // Comes after the restore, because the copy brings back whatever flags were set when it
        // was taken.
        ClearDirtyFlags(*ctx);
    }
    static uint32_t BitFieldMaskOf(const Field& f) { return BitFieldMask(f.hi, f.lo); }

    // Compares whole flag words for equality, so a flag too many fails just as a missing one does.
    // The bind-pipeline group and the second direct-state word are required to be zero whatever
    // the row says.
    void ExpectDirty(const Dirty& d)
    {
        EXPECT_EQ(ctx->Public.GetApiDirtyFlags(), d.generic) << "generic dirty flags";
        EXPECT_EQ(PackedValue(ctx->Gen4.Gen4DirtyFlags), d.gen4) << "Gen4 API dirty flags";
        EXPECT_EQ(PackedValue(ctx->Gen4.BindPipelineDirtyFlags), 0u) << "bind-pipeline dirty flags";
        EXPECT_EQ(ctx->GetDirectStateDirtyFlags(0), d.direct) << "direct-state dirty flags";
        EXPECT_EQ(ctx->GetDirectStateDirtyFlags(1), 0u) << "second direct-state word";
        EXPECT_EQ(ctx->GetIndirectStateDirtyFlags(), d.indirect) << "indirect-state dirty flags";
    }

    // Held by pointer because it is built in SetUp from the family parameter. sp and ctx are plain
    // pointers obtained through it, and nothing in the fixture frees them.
    std::unique_ptr<Gen4StateProcessorHarness> h;
    CGen4PrivateStateProcessor* sp = nullptr;
    Ctx* ctx = nullptr;
    Ctx pristine;
};

// Every test of the fixture runs once per value, each time on a new fixture object and so on a
// newly created processor.
INSTANTIATE_TEST_SUITE_P(Families, Gen4PublicStateSetters, ::testing::Values(3u, 4u, 6u, 7u));

// For each row the test prepares the context, takes a snapshot, makes the call and then accounts
// for every byte: flag bytes, dwords with listed fields and API values each have their own check,
// and whatever remains must equal the snapshot. The call is then repeated to see that it settles.
TEST_P(Gen4PublicStateSetters, EverySetterWritesItsBitsAndFlagsOnlyAndNothingWhenRepeated)
{
    const std::vector<bool> dirtyBytes = DirtyFlagBytes();
    unsigned int run = 0;
    for (const SetterCase& c : SetterCases())
    {
        if (!RunsOn(c.families, GetParam()))
        {
            continue;
        }
        ++run;
        // The neighbouring bits both ways: each bit outside the fields once 0 and once 1.
        for (uint32_t background : {0xA5A5A5A5u, 0x5A5A5A5Au})
        {
            // The row name and background are attached to every failure below, since the line
            // number alone would not say which of the rows failed. snprintf cuts a name that is
            // too long instead of running past the buffer.
            char trace[160];
            std::snprintf(trace, sizeof(trace), "%s, background %08x", c.name, background);
            SCOPED_TRACE(trace);
            Prepare(c, background);
            Ctx before;
            // Must follow Prepare, so that the inverted fields and the background are part of the
            // snapshot. Taken earlier, it would make every prepared dword look changed by the
            // setter.
            std::memcpy(&before, ctx, sizeof(Ctx));
            c.call(*sp);

            // The fields hold the value, and no other bit of their dwords moved.
            std::vector<bool> checked = dirtyBytes;
            for (const Field& f : c.fields)
            {
                const uint32_t mask = BitFieldMaskOf(f);
                const uint32_t after = f.dword(*ctx);
                EXPECT_EQ((after & mask) >> f.lo, f.expected) << "bits " << f.hi << ":" << f.lo;
                // The accessor yields a reference, not a position, so the byte offset is worked
                // out from the two addresses. It is then used to find the same dword in the
                // snapshot and to tick off its bytes.
                const size_t offset = reinterpret_cast<const uint8_t*>(&f.dword(*ctx)) -
                                      reinterpret_cast<const uint8_t*>(ctx);
                uint32_t was = 0;
                std::memcpy(&was, reinterpret_cast<const uint8_t*>(&before) + offset, 4);
                // Collects the masks of all listed fields in this dword, so that a sibling field
                // the call also writes is not taken for a disturbed neighbour. For the polygon
                // stipple offsets, bits 12:8 and 4:0 give 0x1F1F, and the other bits, 0xFFFFE0E0,
                // must match the snapshot.
                uint32_t others = mask;
                for (const Field& g : c.fields)
                {
                    if (&g.dword(*ctx) == &f.dword(*ctx))
                    {
                        others |= BitFieldMaskOf(g);
                    }
                }
                EXPECT_EQ(after & ~others, was & ~others)
                    << "neighbouring bits of bits " << f.hi << ":" << f.lo;
                // All four bytes count as checked even if the field is a single bit, because the
                // comparison above has already covered the remaining bits of the dword.
                for (size_t i = 0; i < 4; ++i)
                {
                    checked[offset + i] = true;
                }
            }
            // The API values are stored.
            for (const ApiValue& a : c.api)
            {
                // Reads exactly as many bytes as the row expects, so the row alone decides the
                // width of the comparison.
                const std::vector<uint8_t> stored(reinterpret_cast<const uint8_t*>(ctx) + a.offset,
                                                  reinterpret_cast<const uint8_t*>(ctx) + a.offset +
                                                      a.expected.size());
                EXPECT_EQ(stored, a.expected) << "API value at byte " << a.offset;
                for (size_t i = 0; i < a.expected.size(); ++i)
                {
                    checked[a.offset + i] = true;
                }
            }
            // Nothing else of the context changed.
            const uint8_t* b = reinterpret_cast<const uint8_t*>(&before);
            const uint8_t* n = reinterpret_cast<const uint8_t*>(ctx);
            for (size_t i = 0; i < sizeof(Ctx); ++i)
            {
                // Catches writes the row does not mention, in any part of the context. This is
                // what gives meaning to rows with empty lists, such as the sample mask: they pass
                // only if not a single byte moves.
                if (!checked[i] && b[i] != n[i])
                {
                    ADD_FAILURE() << "byte " << i << " of the context changed";
                    // The first stray byte is enough to identify the problem; going on could add
                    // one failure for every byte of a large block.
                    break;
                }
            }
            ExpectDirty(c.dirty);

            // The same call again: nothing at all, or the same flags again.
            ClearDirtyFlags(*ctx);
            std::memcpy(&before, ctx, sizeof(Ctx));
            c.call(*sp);
            if (c.dirtyAgain)
            {
                // Rows that mark again must raise exactly the same flags as the first time. These
                // are then cleared so that the final comparison still proves that nothing but
                // flags was touched.
                ExpectDirty(c.dirty);
                ClearDirtyFlags(*ctx);
            }
            EXPECT_EQ(std::memcmp(&before, ctx, sizeof(Ctx)), 0) << "the second call changed it";
        }
    }
    // The sum is 111 for every family: setters with a separate family 7 row contribute one row
    // either way. It fails when a row is lost or excluded from a family by mistake, which the loop
    // would otherwise pass over in silence.
    EXPECT_EQ(run, 74u + 37u) << "every setter has its row";
}

// A family-7 processor for the value tests.
class Gen4PublicStateValues : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(h.Create(), 1u);
        sp = h.StateProcessor();
        ctx = sp->Gen4StateProcessorContext();
        ASSERT_NE(ctx, nullptr);
    }
    uint32_t CC6() const { return ctx->Hardware.ColorCalculatorUnit.DW[6]; }
    uint32_t SF6() const { return ctx->Hardware.StripsFansUnit.DW[6]; }
    uint32_t SF7() const { return ctx->Hardware.StripsFansUnit.DW[7]; }
    // Returns the six dwords as floats in hardware order: scale for X, Y and Z, then centre for X,
    // Y and Z.
    std::vector<float> StripsFansViewport(unsigned int index) const
    {
        std::vector<float> m;
        for (unsigned int i = 0; i < 6; ++i)
        {
            m.push_back(tSTD::BitsToFloat(ctx->Hardware.StripsFansViewport[index].DW[i]));
        }
        return m;
    }

    // A direct member, unlike in the other fixture, because the family is fixed. Each test still
    // gets its own harness, so values set in one test do not reach the next.
    Gen4StateProcessorHarness h{7};
    CGen4PrivateStateProcessor* sp = nullptr;
    Ctx* ctx = nullptr;
};

TEST_F(Gen4PublicStateValues, BlendFactorsTakeTheirHardwareCodes)
{
    // Zero 17, the inverses 18 to 26 apart from their factors, rows 19 to 23 (past the named
    // factors) 0. From the last row down, so that no row can pass on the code of the one
    // before it.
    const uint32_t codes[24] = {17, 1, 2,  18, 3,  19, 4,  20, 5, 21, 6, 7,
                                23, 8, 24, 9,  25, 10, 26, 0,  0, 0,  0, 0};
    // Gives both fields a non-zero code first. The loop starts with rows whose expected code is 0,
    // and those would prove nothing if the fields were 0 already.
    sp->SetColorBlendSourceFactor(RENDERSTATE_BLEND_FACTOR_ONE);
    sp->SetColorBlendDestinationFactor(RENDERSTATE_BLEND_FACTOR_ONE);
    // Testing and then decrementing visits 23 down to 0. With an unsigned counter, a condition of
    // the form factor >= 0 would hold for ever.
    for (unsigned int factor = 24; factor-- > 0;)
    {
        SCOPED_TRACE(factor);
        sp->SetColorBlendSourceFactor(Enum<RENDERSTATE_BLEND_FACTOR>(factor));
        sp->SetColorBlendDestinationFactor(Enum<RENDERSTATE_BLEND_FACTOR>(factor));
        // Source and destination share one dword, in bits 28:24 and 23:19. Reading both after both
        // calls also shows that neither setter damages the other's field.
        EXPECT_EQ((CC6() >> 24) & 0x1F, codes[factor]);
        EXPECT_EQ((CC6() >> 19) & 0x1F, codes[factor]);
    }
}

TEST_F(Gen4PublicStateValues, LineAndPointWidthsKeepTheLowBitsOfTheirUnits)
{
    struct Width
    {
        float width;
        uint32_t code;
    };
    // Half pixels in four bits: 8.0 is 16 and wraps to 0; -1.0 is -2, whose low bits are 14.
    const Width lines[] = {{1.0f, 2}, {0.5f, 1}, {7.5f, 15}, {8.0f, 0},
                           {8.5f, 1}, {0.0f, 0}, {0.7f, 1},  {-1.0f, 14}};
    // The width is doubled and cut to an integer, then masked to four bits: 0.7 gives 1.4 and so
    // 1, while 8.5 gives 17, whose low four bits are 1. Nothing is clamped, so widths from 8
    // upwards start again from 0.
    for (const Width& w : lines)
    {
        SCOPED_TRACE(w.width);
        ClearDirtyFlags(*ctx);
        sp->SetLineWidth(w.width);
        EXPECT_EQ((SF6() >> 24) & 0xF, w.code);
    }
    // Eighths of a pixel in eleven bits.
    const Width points[] = {{1.0f, 8}, {0.125f, 1}, {255.875f, 2047}, {256.0f, 0}, {0.0f, 0}};
    // Here the factor is 8 and the mask 0x7FF. 255.875 gives 2047, the largest code that fits, and
    // 256 gives 2048, which wraps to 0.
    for (const Width& w : points)
    {
        SCOPED_TRACE(w.width);
        sp->SetDefaultPointWidth(w.width);
        EXPECT_EQ(SF7() & 0x7FF, w.code);
    }
    // A NaN or a width beyond any integer converts without fault to 0, and a NaN is never
    // equal to what is stored, so it marks the record every time.
    for (float width : {std::numeric_limits<float>::quiet_NaN(), 1e30f, -1e30f,
                        std::numeric_limits<float>::infinity()})
    {
        SCOPED_TRACE(width);
        // Both fields are first filled with ones (15 and 2047), so the zeros expected below must
        // have been written by the unusual width and cannot be left over from the previous pass.
        sp->SetLineWidth(7.5f);
        sp->SetDefaultPointWidth(255.875f);
        sp->SetLineWidth(width);
        sp->SetDefaultPointWidth(width);
        EXPECT_EQ((SF6() >> 24) & 0xF, 0u);
        EXPECT_EQ(SF7() & 0x7FF, 0u);
    }
    // Removes the flags the loop left, including the one for the point width, because the
    // comparison below is with the whole flag word and allows nothing but the line-width flag.
    ClearDirtyFlags(*ctx);
    sp->SetLineWidth(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(PackedValue(ctx->Gen4.Gen4DirtyFlags), Bit(GEN4_DIRTY_LINE_WIDTH));
}

TEST_F(Gen4PublicStateValues, TheStippleRepeatCountAndItsInverse)
{
    struct Count
    {
        unsigned int count;
        // The setter stores two numbers from one argument. For 512 the low nine bits are 0, yet
        // the inverse is still 8192 / 512 = 16; for 8193 they are 1, and the division gives 0.
        uint32_t repeat;  // bits 8:0
        uint32_t inverse; // bits 31:16
    };
    // 8192 / count truncated; 0 has no inverse and gives 0; the repeat count keeps nine bits
    // while the inverse is of the whole count.
    const Count counts[] = {{1, 1, 8192},   {3, 3, 2730}, {2, 2, 4096}, {0, 0, 0},
                            {511, 511, 16}, {512, 0, 16}, {8193, 1, 0}, {0xFFFFFFFFu, 0x1FF, 0}};
    for (const Count& c : counts)
    {
        SCOPED_TRACE(c.count);
        // Cleared on every pass so that the flag checked below can come only from the call of this
        // pass.
        ClearDirtyFlags(*ctx);
        sp->SetLineStippleRepeatCount(c.count);
        const uint32_t dword = ctx->Hardware.LineStipple.DW[2];
        EXPECT_EQ(dword & 0x1FF, c.repeat);
        EXPECT_EQ(dword >> 16, c.inverse);
        EXPECT_EQ(ctx->GetDirectStateDirtyFlags(0), Bit(DIRECT_STATE_DIRTY_LINE_STIPPLE))
            << "each count differs from the one before";
    }
}

TEST_F(Gen4PublicStateValues, TheViewportTransformCentresOnHalfTheAbsoluteHeight)
{
    sp->SetViewport(0, Viewport(0, 0, 640, 480, 0.0f, 1.0f));
    // The X scale is half the width and the Y scale is minus half the height, so 480 gives -240;
    // the centre is the origin plus half the size. Depth uses half the difference and half the sum
    // of its limits, both 0.5 for a range of 0 to 1.
    EXPECT_EQ(StripsFansViewport(0), (std::vector<float>{320, -240, 0.5f, 320, 240, 0.5f}));
    sp->SetViewport(0, Viewport(0, 0, 640, -480, 0.0f, 1.0f));
    // A negative height turns the sign of the Y scale to +240, while the centre uses its absolute
    // value and stays at 240. Taking the signed height for the centre would give -240 and move the
    // image off its rectangle.
    EXPECT_EQ(StripsFansViewport(0), (std::vector<float>{320, 240, 0.5f, 320, 240, 0.5f}));
    sp->SetViewport(15, Viewport(-100, 50, 200, 100, 0.5f, 0.25f));
    // Index 15 is the last one accepted. The reversed depth range is not refused or swapped: the
    // scale becomes (0.25 - 0.5) / 2 = -0.125 and the centre 0.375. In X, -100 plus half of 200
    // puts the centre at 0.
    EXPECT_EQ(StripsFansViewport(15), (std::vector<float>{100, -50, -0.125f, 0, 100, 0.375f}));

    // The same six values from another record: nothing is written, not even the record.
    const SViewport stored = ctx->Gen4.Viewports[0];
    ClearDirtyFlags(*ctx);
    sp->SetViewport(0, Viewport(0, 0, 640, -480, 0.0f, 1.0f, 3, 4));
    EXPECT_EQ(std::memcmp(&ctx->Gen4.Viewports[0], &stored, sizeof(SViewport)), 0);
    EXPECT_EQ(ctx->GetIndirectStateDirtyFlags(), 0u);
}

TEST_F(Gen4PublicStateValues, TheVertexPositionSpaceSwitchesTheViewportTransform)
{
    // Space 1 (the initial one): positions arrive transformed.
    sp->SetVertexPositionSpace(Enum<VERTEXSTATE_POSITION_SPACE>(0));
    // Two bits in two units must move together and in opposite directions: bit 1 of the
    // strips-and-fans dword is set when bit 29 of the clipper dword is clear. If one changed
    // alone, the two units would disagree about the space of the positions.
    EXPECT_EQ(ctx->Hardware.StripsFansUnit.DW[5] & 2u, 2u);
    EXPECT_EQ(ctx->Hardware.ClipperUnit.DW[5] & (1u << 29), 0u);
    EXPECT_EQ(sp->GetVertexPositionSpace(), 0u);
    // Going back checks the other direction, so a setter that could set or clear a bit but not
    // undo it would fail here.
    sp->SetVertexPositionSpace(Enum<VERTEXSTATE_POSITION_SPACE>(1));
    EXPECT_EQ(ctx->Hardware.StripsFansUnit.DW[5] & 2u, 0u);
    EXPECT_EQ(ctx->Hardware.ClipperUnit.DW[5] & (1u << 29), 1u << 29);
    EXPECT_EQ(sp->GetVertexPositionSpace(), 1u);
}

TEST_F(Gen4PublicStateValues, AValuePastItsTableOrAnIndexPastItsArrayChangesNothing)
{
    typedef CGen4PublicStateProcessor P;
    const SVector4<float> one = {1, 1, 1, 1};
    // Each entry uses the first index or value past the accepted range, the place where an
    // off-by-one check would let it through. The name goes into the trace, as all entries share
    // the same comparison below.
    const std::vector<std::pair<const char*, std::function<void(P&)>>> calls = {
        {"viewport 16", [](P& p) { p.SetViewport(16, Viewport(0, 0, 64, 64, 0, 1)); }},
        {"depth range 16",
         [](P& p) {
             // Neither limit is 0 or 1, and the valid entries end at 15. A setter that wrote past
             // the array would store these bits in whatever follows it in the context, where the
             // comparison would find them.
             p.SetDepthRange(16, SRange<float>{0.5f, 0.75f});
         }},
        {"scissor 16",
         [](P& p) {
             p.SetScissorRectangle(16, SRectangle<unsigned int>{1, 2, 3, 4});
         }},
        {"colour blend enable 8", [](P& p) { p.SetColorBlendEnable(8, true); }},
        {"write enables 8",
         [](P& p) { p.SetRenderTargetComponentWriteEnables(8, false, false, false, false); }},
        {"point sprite 16", [](P& p) { p.SetPointSpriteEnable(16, true); }},
        {"vertex constant 32", [one](P& p) { p.SetVertexShaderConstantRegister(32, one); }},
        {"pixel constant 32", [one](P& p) { p.SetPixelShaderConstantRegister(32, one); }},
        {"stencil function 8",
         [](P& p) { p.SetStencilTestFunction(Enum<RENDERSTATE_COMPARE_FUNCTION>(8)); }},
        {"stencil operations 8",
         [](P& p)
         {
             // The three operations have setters of their own, so each one's range check needs its
             // own call.
             p.SetStencilFailOperation(Enum<RENDERSTATE_STENCIL_OPERATION>(8));
             p.SetStencilPassDepthFailOperation(Enum<RENDERSTATE_STENCIL_OPERATION>(8));
             p.SetStencilPassDepthPassOperation(Enum<RENDERSTATE_STENCIL_OPERATION>(8));
         }},
        {"logic op 16", [](P& p) { p.SetLogicOpFunction(Enum<RENDERSTATE_LOGICOPFUNCTION>(16)); }},
        {"blend function 5",
         [](P& p) { p.SetColorBlendFunction(Enum<RENDERSTATE_BLEND_FUNCTION>(5)); }},
        {"blend factors 24",
         [](P& p)
         {
             p.SetColorBlendSourceFactor(Enum<RENDERSTATE_BLEND_FACTOR>(24));
             // The largest unsigned value would look like -1 to a signed comparison and so slip
             // under an upper limit. Using it alongside 24, the first value past the 24 rows,
             // covers both ends.
             p.SetColorBlendDestinationFactor(Enum<RENDERSTATE_BLEND_FACTOR>(0xFFFFFFFFu));
         }},
        {"clamp range 3",
         [](P& p) { p.SetColorBlendClampRange(Enum<RENDERSTATE_COLOR_CLAMP_RANGE>(3)); }},
        {"depth and alpha functions 8",
         [](P& p)
         {
             // These two store an API value, so a refusal must come before the store as well as
             // before the flag.
             p.SetDepthTestFunction(Enum<RENDERSTATE_COMPARE_FUNCTION>(8));
             p.SetAlphaTestFunction(Enum<RENDERSTATE_COMPARE_FUNCTION>(8));
         }},
        {"cull mode 4", [](P& p) { p.SetCullMode(Enum<RENDERSTATE_CULL_MODE>(4)); }},
        {"front winding 2",
         [](P& p) { p.SetFrontWindingMode(Enum<RENDERSTATE_FRONT_WINDING>(2)); }},
        {"region widths 4",
         [](P& p)
         {
             p.SetLineAntialiasingRegionWidth(Enum<RENDERSTATE_ANTIALIASING_REGION_WIDTH>(4));
             // This setter writes two units, so a value it refuses must leave both of them alone;
             // the memcmp covers both records at once.
             p.SetLineEndCapAntialiasingRegionWidth(Enum<RENDERSTATE_ANTIALIASING_REGION_WIDTH>(4));
         }},
        {"position space 2",
         [](P& p) { p.SetVertexPositionSpace(Enum<VERTEXSTATE_POSITION_SPACE>(2)); }},
        {"null stipple pattern", [](P& p) { p.SetPolygonStipplePattern(nullptr); }},
    };
    // The flags are cleared first because the memcmp includes their bytes. If a flag were already
    // set, a refused call that marked it again would go unnoticed.
    ClearDirtyFlags(*ctx);
    Ctx before;
    std::memcpy(&before, ctx, sizeof(Ctx));
    for (const auto& call : calls)
    {
        SCOPED_TRACE(call.first);
        call.second(*sp);
        // The snapshot is taken once for the whole list. A call that does change something is
        // therefore reported under its own name and again under the later ones, so the first
        // failure is the one to look at.
        EXPECT_EQ(std::memcmp(&before, ctx, sizeof(Ctx)), 0);
    }
}

TEST_F(Gen4PublicStateValues, TheSettersWriteWhateverContextIsCurrent)
{
    const unsigned int second = sp->CreateSWStateContext();
    // Creating a context returns its handle. The one made with the processor has handle 1, which
    // is used further down to switch back.
    ASSERT_EQ(second, 2u);
    ASSERT_EQ(sp->SetSWStateContext(second), 1u);
    // Fetched again after the switch, while ctx still points to the first context. Holding both
    // pointers is what allows the test to see which of the two a setter changed.
    Ctx* other = sp->Gen4StateProcessorContext();
    ASSERT_EQ(other, sp->GetSWStateContext(second));
    sp->SetStencilTestEnable(true);
    // A command image is set as well as a unit-record enable, so that both kinds of hardware state
    // are shown to follow the switch.
    sp->SetLineStipplePattern(0xABCD);
    EXPECT_EQ(other->Gen4.StencilTestEnable, 1u);
    EXPECT_EQ(other->Hardware.LineStipple.DW[1] & 0xFFFF, 0xABCDu);
    EXPECT_EQ(ctx->Gen4.StencilTestEnable, 0u) << "the first context is not current";
    EXPECT_EQ(ctx->Hardware.LineStipple.DW[1] & 0xFFFF, 0u);
    ASSERT_EQ(sp->SetSWStateContext(1), 1u);
    // The same value was just set in the second context. It must still be stored here, because a
    // setter compares with the current context's own value and not with the last value passed to
    // it.
    sp->SetStencilTestEnable(true);
    EXPECT_EQ(ctx->Gen4.StencilTestEnable, 1u);
    // Done once the first context is current again, so the context being deleted is not the one in
    // use. The pointer other is not used after this.
    sp->DeleteSWStateContext(second);
}
} // namespace
