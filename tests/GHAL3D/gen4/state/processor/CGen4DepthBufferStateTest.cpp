// Tests of the depth-buffer, write-enable and statistics derivations of the Gen4 state
// processors: the depth-buffer image of every family from the depth surface (formats, types,
// sizes, levels, arrays) or, without one, after the first colour surface; the family-7
// hierarchical-depth and separate-stencil steps in their calling order with the depth-clear
// register value; the depth and stencil write-enable queries; and the statistics enables.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/processor/CGen5_75StateProcessor.h"
#include "support/Gen4StateProcessorFixture.h"
#include "support/StateProcessorFixture.h"

using namespace GHAL3D;

namespace
{
// Each TEST_P below runs once for each of these values. Families 3, 4 and 6 share one set of
// expectations, and the tests branch only on family 7.
constexpr unsigned int kFamilies[] = {3, 4, 6, 7};
// The register load that carries the depth-clear value, and its dirty flag.
constexpr unsigned int kDepthClearLoad = 1;
// Must stay paired with the index above: the index picks the LoadRegisterImmediate entry whose
// DW[2] is compared, and this flag is the one expected to be marked when that value changes.
constexpr unsigned int kDepthClearLoadFlag = 51;

// The fields of the depth-buffer image.
struct DepthImage
{
    // Keeps the pointer and copies nothing, so every accessor reads the dwords as they stand at
    // the call. A test can build one DepthImage and go on using it after further
    // SetDepthBufferState calls, as long as the context lives.
    explicit DepthImage(const uint32_t* dw) : dw(dw) {}
    // Bits 31:29. The tests below expect 0 for 1D, 1 for 2D, 2 for 3D, 3 for a cube and 4 for a
    // buffer.
    uint32_t Type() const { return dw[1] >> 29; }
    // The shift binds tighter than the mask, so this is bits 20:18; the accessors below rely on
    // the same precedence.
    uint32_t Format() const { return dw[1] >> 18 & 7u; }
    // Bits 31:19, holding the size minus one: a height of 480 reads back as 479.
    uint32_t Height() const { return dw[3] >> 19; }
    // Bits 18:6, also the size minus one: 640 reads back as 639.
    uint32_t Width() const { return dw[3] >> 6 & 0x1FFFu; }
    uint32_t Level() const { return dw[3] >> 2 & 0xFu; }
    // Bits 31:21, the last array level minus the first: levels 2 to 5 give 3.
    uint32_t Depth() const { return dw[4] >> 21; }
    // Bits 20:10. The field is eleven bits wide and could hold 600, so the 88 expected for that
    // element comes from the derivation and not from this mask.
    uint32_t MinimumArrayElement() const { return dw[4] >> 10 & 0x7FFu; }
    // Bits 9:1; bit 0 of the dword belongs to none of these accessors.
    uint32_t ViewExtent() const { return dw[4] >> 1 & 0x1FFu; }
    const uint32_t* dw;
};

// A family-7 state processor that logs its HiZ and separate-stencil steps, answers the records
// a test gives it and fails the step a test names.
class LoggingGen5_75 : public CGen5_75StateProcessor
{
public:
    explicit LoggingGen5_75(CContext* context) : CGen5_75StateProcessor(context) {}

    // The surface state is ignored; only the handle goes into the log, so a test sees which
    // surface a step was asked for and in what order.
    RETVAL CreateHiZBufferResource(CSurfaceState*, unsigned int handle) override
    {
        return Log("CreateHiZ", handle);
    }
    RETVAL SetHiZBufferResource(unsigned int handle) override { return Log("SetHiZ", handle); }
    RETVAL CreateSeparateStencilBufferResource(CSurfaceState*, unsigned int handle) override
    {
        return Log("CreateStencil", handle);
    }
    RETVAL SetSeparateStencilBufferResource(unsigned int handle) override
    {
        return Log("SetStencil", handle);
    }
    // Answers the same record for whatever handle is asked; null stands for a surface that has no
    // record yet.
    CPrivate2DResource* GetHiZBufferResource(unsigned int) const override { return hiz; }
    CPrivate2DResource* GetSeparateStencilBufferResource(unsigned int) const override
    {
        return stencil;
    }

    // One entry for each step in calling order, the step name and the handle with a space between,
    // such as "SetHiZ 0".
    std::vector<std::string> calls;
    // The bare step name without a handle. While it is empty it matches no step, so all of them
    // succeed.
    std::string failing;
    // Plain pointers that own nothing. A test that points them at its local records sets them back
    // to null before those records go out of scope.
    CPrivate2DResource* hiz = nullptr;
    CPrivate2DResource* stencil = nullptr;

private:
    // Logs before it decides the answer, so a failing step still shows up as the last entry of
    // calls. The comparison is of string contents, since one side is a std::string.
    RETVAL Log(const char* step, unsigned int handle)
    {
        calls.push_back(std::string(step) + " " + std::to_string(handle));
        return failing == step ? RETVAL_OUT_OF_SYSTEM_MEMORY : RETVAL_SUCCESS;
    }
};

// Builds a harness for the family under test and gives direct access to the context that the state
// processor derives from. Tests write the API-side fields, call one setter and then read the
// hardware image and the dirty marks.
class DepthStateTest : public ::testing::TestWithParam<unsigned int>
{
protected:
    void Make(unsigned int family)
    {
        h.reset(new gfxtest::Gen4StateProcessorHarness(family));
        if (family == 7)
        {
            // The table row has to be replaced before Create, which makes the state processor from
            // it. Later the downcast in Gen5_75() depends on this row having been used.
            h->Table().stateProcessor =
                gfxtest::EveryFamilyRow<LoggingGen5_75, CPrivateStateProcessor, CContext>(
                    "LoggingGen5_75");
        }
        // A failed ASSERT returns from Make only, leaving sp and context null; GoogleTest then
        // skips the test body because the fatal failure happened during SetUp.
        ASSERT_EQ(h->Create(), 1u);
        sp = h->StateProcessor();
        context = sp->CurrentSWStateContext();
    }
    void SetUp() override { Make(GetParam()); }
    void TearDown() override
    {
        // The test's surface references are dropped while the harness still exists, and only then
        // is the harness destroyed.
        surfaces.clear();
        h.reset();
    }

    // Valid only after Make(7); for the other families the object is not a LoggingGen5_75 and the
    // cast would be undefined behaviour.
    LoggingGen5_75& Gen5_75() const { return *static_cast<LoggingGen5_75*>(sp); }
    uint32_t* Image() const { return context->Hardware.DepthBuffer.DW; }
    const uint32_t* DefaultImage() const
    {
        return sp->DefaultSWStateContext()->Hardware.DepthBuffer.DW;
    }
    bool Marked() const { return context->IsDirectStateDirty(DIRECT_STATE_DIRTY_DEPTH_BUFFER); }
    // Covers the direct-state marks only. Tests that look at indirect marks clear those
    // separately.
    void ClearMarks() { context->SetDirectStateDirtyFlags(0, 0); }

    // Registers the surface state and keeps the test's reference.
    unsigned int Register(gfxtest::Ref<CSurfaceState> state)
    {
        // Handle 0 is what the tests use for "no surface", so a registered surface must never get
        // it.
        const unsigned int handle = sp->CreateSurfaceState(state.get());
        EXPECT_NE(handle, 0u);
        surfaces.push_back(std::move(state));
        return handle;
    }
    unsigned int Surface2D(uint32_t format, unsigned int width, unsigned int height,
                           unsigned int minLOD = 0, unsigned int maxLOD = 0,
                           unsigned int minArray = 0, unsigned int maxArray = 0,
                           CSurface2DResource* resource = nullptr)
    {
        // release() hands the pointer from the Ref of the derived type to a Ref of the base type,
        // so that a single Ref is left holding it.
        return Register(gfxtest::Ref<CSurfaceState>(
            gfxtest::MakeRef<CSurface2DState>(static_cast<SURFACE_FORMAT>(format), 0u, width,
                                              height, minLOD, maxLOD, minArray, maxArray, 0u, 0u,
                                              0u, 0u, resource)
                .release()));
    }

    std::unique_ptr<gfxtest::Gen4StateProcessorHarness> h;
    // sp and context are borrowed from the harness and dangle once h is reset.
    CGen4PrivateStateProcessor* sp = nullptr;
    SGen4StateProcessorContext* context = nullptr;
    std::vector<gfxtest::Ref<CSurfaceState>> surfaces;
};

INSTANTIATE_TEST_SUITE_P(Families, DepthStateTest, ::testing::ValuesIn(kFamilies));

// ----- the depth-buffer image -----

TEST_P(DepthStateTest, WithoutDepthOrColourSurfaceTheImageIsTheDefaultWithDW5Cleared)
{
    // Gives the default a dword 5 that is not zero. A plain copy of all six dwords would carry
    // 0x1234 over, so the zero expected below proves a separate clear.
    sp->DefaultSWStateContext()->Hardware.DepthBuffer.DW[5] = 0x1234;
    // An empty colour slot and a slot with a refused handle must both count as having no colour
    // surface to size the image after.
    for (uint32_t colour : {0u, kRefusedHandle})
    {
        SCOPED_TRACE(colour);
        // 24 bytes are the six dwords of the image; the pattern makes any dword the setter leaves
        // alone stand out.
        std::memset(Image(), 0xA5, 24);
        context->Public.colorBuffers[3] = colour;
        ClearMarks();
        ASSERT_EQ(sp->SetDepthBufferState(), 1u);
        // 20 bytes cover dwords 0 to 4. Dword 5 is checked on its own because it must differ from
        // the default's.
        EXPECT_EQ(std::memcmp(Image(), DefaultImage(), 20), 0);
        EXPECT_EQ(Image()[5], 0u);
        EXPECT_TRUE(Marked());
    }
}

// Without a depth surface the image is sized after the first colour surface: 640 x 480,
// levels 1 to 3, array levels 2 to 5 (and 600 to 601: the minimum element is taken modulo
// 512); the view extent keeps the default's.
TEST_P(DepthStateTest, WithoutDepthSurfaceTheImageTakesTheFirstColourSurfacesSize)
{
    const struct
    {
        // The expected depth is maxArray minus minArray (5 - 2 = 3, 601 - 600 = 1), and the
        // minimum is minArray modulo 512 (600 - 512 = 88).
        unsigned int minArray, maxArray, depth, minimum;
    } kRows[] = {{2, 5, 3, 2}, {600, 601, 1, 88}};
    for (const auto& row : kRows)
    {
        SCOPED_TRACE(row.minArray);
        // Slot 0 is empty and slot 2 holds a 16 x 16 surface, so the expected 639 and 479 show
        // that the search skips empty slots and stops at the first surface it finds.
        context->Public.colorBuffers[0] = 0;
        context->Public.colorBuffers[1] = Surface2D(38, 640, 480, 1, 3, row.minArray, row.maxArray);
        context->Public.colorBuffers[2] = Surface2D(38, 16, 16);
        std::memset(Image(), 0xFF, 24);
        ClearMarks();
        ASSERT_EQ(sp->SetDepthBufferState(), 1u);
        const DepthImage image(Image());
        EXPECT_EQ(image.Height(), 479u);
        EXPECT_EQ(image.Width(), 639u);
        // Levels 1 to 3 give 2, which is neither the first level nor the last but their
        // difference.
        EXPECT_EQ(image.Level(), 2u);
        EXPECT_EQ(image.Depth(), row.depth);
        EXPECT_EQ(image.MinimumArrayElement(), row.minimum);
        EXPECT_EQ(image.ViewExtent(), DepthImage(DefaultImage()).ViewExtent());
        EXPECT_EQ(Image()[3] & 2u, 0u);
        // Type and format share dword 1, so this shows that the colour surface lends its size and
        // none of its format.
        EXPECT_EQ(Image()[1], DefaultImage()[1]);
        EXPECT_EQ(Image()[5], 0u);
        EXPECT_TRUE(Marked());
    }
}

// Every depth format of the table on a 2D surface; format 30 has none: 2, with the image
// written all the same and its format field left.
TEST_P(DepthStateTest, DepthFormatsAndTheTwoDimensionalType)
{
    const struct
    {
        // The last row expects code 6 because that is the value planted in the field beforehand;
        // it is no format of the table.
        uint32_t api, code;
        RETVAL result;
    } kRows[] = {{27, 1, 1}, {34, 0, 1}, {35, 0, 1}, {36, 0, 1}, {37, 2, 1},
                 {38, 2, 1}, {39, 2, 1}, {64, 5, 1}, {30, 6, 2}};
    for (const auto& row : kRows)
    {
        SCOPED_TRACE(row.api);
        // Levels 2 to 4 and array levels 1 to 3, which lead to the depth and view extent of 3 - 1
        // = 2 and the minimum element of 1 below.
        context->Public.depthBuffer = Surface2D(row.api, 256, 128, 2, 4, 1, 3);
        // Every field the image writes or clears starts set; format 6 stands in the format
        // field for the one that has none.
        Image()[1] = 0x0C01FFFFu | 6u << 18;
        Image()[2] = 0xFFFFFFFFu;
        Image()[3] = 0xFFFFFFFFu;
        Image()[4] = 0xFFFFFFFFu;
        ClearMarks();
        // EXPECT and not ASSERT, because the unsupported format answers 2 and its image still has
        // to be checked.
        EXPECT_EQ(sp->SetDepthBufferState(), row.result);
        const DepthImage image(Image());
        EXPECT_EQ(image.Format(), row.code);
        EXPECT_EQ(image.Type(), 1u) << "two-dimensional";
        EXPECT_EQ(Image()[1] & 0x0C01FFFFu, 0u) << "bits 27:26, 16 and 15:0";
        EXPECT_EQ(Image()[2], 0u);
        EXPECT_EQ(image.Height(), 127u);
        EXPECT_EQ(image.Width(), 255u);
        EXPECT_EQ(image.Level(), 2u) << "the first level";
        EXPECT_EQ(Image()[3] & 2u, 0u);
        EXPECT_EQ(image.Depth(), 2u);
        EXPECT_EQ(image.MinimumArrayElement(), 1u);
        EXPECT_EQ(image.ViewExtent(), 2u);
        EXPECT_TRUE(Marked());
    }
}

TEST_P(DepthStateTest, OneDimensionalThreeDimensionalCubeAndBufferSurfaces)
{
    // 1D: no height (field 0), arrays as 2D.
    context->Public.depthBuffer = Register(gfxtest::Ref<CSurfaceState>(
        gfxtest::MakeRef<CSurface1DState>(SURFACE_FORMAT(27), 0u, 100u, 1u, 2u, 3u, 6u,
                                          static_cast<CSurface1DResource*>(nullptr))
            .release()));
    // Height is expected to be 0, so the dword starts with every bit set; a height that was merely
    // skipped would read 0x1FFF.
    Image()[3] = 0xFFFFFFFFu;
    ASSERT_EQ(sp->SetDepthBufferState(), 1u);
    // This one view is reused for every surface type below, since it reads the live image.
    DepthImage image(Image());
    EXPECT_EQ(image.Type(), 0u);
    EXPECT_EQ(image.Height(), 0u);
    EXPECT_EQ(image.Width(), 99u);
    EXPECT_EQ(image.Level(), 1u);
    // Array levels 3 to 6: the depth and the view extent are 6 - 3 = 3 and the minimum element is
    // 3.
    EXPECT_EQ(image.Depth(), 3u);
    EXPECT_EQ(image.MinimumArrayElement(), 3u);
    EXPECT_EQ(image.ViewExtent(), 3u);

    // 3D: its slices are its array range.
    context->Public.depthBuffer = Register(gfxtest::Ref<CSurfaceState>(
        gfxtest::MakeRef<CSurface3DState>(SURFACE_FORMAT(64), 0u, 64u, 32u, 0u, 0u, 0u, 7u,
                                          static_cast<CSurface3DResource*>(nullptr))
            .release()));
    ASSERT_EQ(sp->SetDepthBufferState(), 1u);
    EXPECT_EQ(image.Type(), 2u);
    // Slices 0 to 7 are handled like array levels, so both extents are 7 - 0 = 7.
    EXPECT_EQ(image.Depth(), 7u);
    EXPECT_EQ(image.MinimumArrayElement(), 0u);
    EXPECT_EQ(image.ViewExtent(), 7u);

    // Cube: the depth field 0, the array fields untouched.
    context->Public.depthBuffer = Register(gfxtest::Ref<CSurfaceState>(
        gfxtest::MakeRef<CSurfaceCubeState>(SURFACE_FORMAT(37), 0u, 16u, 16u, kAllCubeFaces, 0u, 0u,
                                            0u, 5u, static_cast<CSurfaceCubeResource*>(nullptr))
            .release()));
    Image()[4] = 0xFFFFFFFFu;
    ASSERT_EQ(sp->SetDepthBufferState(), 1u);
    EXPECT_EQ(image.Type(), 3u);
    EXPECT_EQ(image.Height(), 15u);
    EXPECT_EQ(image.Depth(), 0u);
    // The mask is bits 20:0, everything below the depth field. They were all set before the call
    // and must all still be set.
    EXPECT_EQ(Image()[4] & 0x1FFFFFu, 0x1FFFFFu);

    // A buffer has no depth-buffer form: 2, the image marked.
    context->Public.depthBuffer = Register(gfxtest::Ref<CSurfaceState>(
        gfxtest::MakeRef<CBufferState>(SURFACE_FORMAT(27), 0u, 64u,
                                       static_cast<CBufferResource*>(nullptr))
            .release()));
    ClearMarks();
    // Format 27 is supported on a 2D surface, so the 2 comes from the surface type. The type field
    // is written even so.
    EXPECT_EQ(sp->SetDepthBufferState(), 2u);
    EXPECT_EQ(image.Type(), 4u);
    EXPECT_TRUE(Marked());
}

TEST_P(DepthStateTest, ADepthHandleThatNamesNoSurfaceChangesNothing)
{
    // A handle that is not zero but names nothing differs from handle 0: there is no fallback to
    // the colour surface or the default image, and the call still answers 1.
    context->Public.depthBuffer = 999;
    std::memset(Image(), 0x5A, 24);
    ClearMarks();
    EXPECT_EQ(sp->SetDepthBufferState(), 1u);
    EXPECT_EQ(Image()[0], 0x5A5A5A5Au);
    EXPECT_EQ(Image()[5], 0x5A5A5A5Au);
    EXPECT_FALSE(Marked());
}

// ----- write enables -----

TEST_P(DepthStateTest, DepthWritesFollowTheEnableAndOnFamilySevenTheTestFunction)
{
    const bool family7 = GetParam() == 7;
    const struct
    {
        uint8_t write;
        uint32_t function;
        uint8_t resolve;
        // The column general is for families 3, 4 and 6, where the enable alone decides. On family
        // 7 test function 1 suppresses the write unless a resolve is enabled, and a resolve
        // without the write enable gives nothing.
        bool general, gen5_75;
    } kRows[] = {
        {0, 2, 1, false, false}, {1, 2, 0, true, true}, {1, 0, 0, true, true},
        {1, 1, 0, true, false},  {1, 1, 1, true, true}, {0, 1, 1, false, false},
    };
    for (const auto& row : kRows)
    {
        SCOPED_TRACE(::testing::Message()
                     << int(row.write) << " " << row.function << " " << int(row.resolve));
        context->Gen4.DepthWriteEnable = row.write;
        context->Gen4.DepthTestFunction = row.function;
        context->Tail.DepthBufferResolveEnable = row.resolve;
        EXPECT_EQ(sp->GetDepthBufferWriteEnable(), family7 ? row.gen5_75 : row.general);
    }
}

// Stencil writes on family 7 need an operation that is not keep: front face, or with
// double-sided stencil the back face.
TEST_P(DepthStateTest, StencilWritesFollowTheEnableAndOnFamilySevenTheOperations)
{
    const bool family7 = GetParam() == 7;
    const struct
    {
        uint8_t write;
        // Bits 27:19 hold the three front-face operations and bits 11:3 the three back-face ones,
        // three bits each with 0 as keep; bit 15 is double-sided stencil. So 1u << 9 alone is a
        // back-face operation that does not count. The last row sets every bit outside the two
        // operation groups and must still give false.
        uint32_t dw0;
        bool gen5_75;
    } kRows[] = {
        {0, 7u << 25, false},
        {1, 0, false},
        {1, 1u << 25, true},
        {1, 1u << 22, true},
        {1, 7u << 19, true},
        {1, 1u << 9, false},
        {1, 1u << 15 | 1u << 9, true},
        {1, 1u << 15 | 1u << 6, true},
        {1, 1u << 15 | 1u << 3, true},
        {1, 1u << 15, false},
        {1, 0xFFFFFFFFu & ~(0x1FFu << 19) & ~(0x1FFu << 3), false},
    };
    for (const auto& row : kRows)
    {
        SCOPED_TRACE(::testing::Message() << std::hex << row.dw0);
        context->Gen4.StencilWriteEnable = row.write;
        context->Hardware.ColorCalculatorUnit.DW[0] = row.dw0;
        // The other families look at the enable alone, whatever the operations say.
        EXPECT_EQ(sp->GetStencilBufferWriteEnable(), family7 ? row.gen5_75 : row.write != 0);
    }
}

// ----- statistics -----

// Each mode bit alone with the enable: exactly its targets are set and marked; a second run
// marks nothing; with the enable off every bit is cleared whatever the mode.
TEST_P(DepthStateTest, StatisticsBitsAreTheEnableAndTheirModeBit)
{
    const bool family7 = GetParam() == 7;
    G4HDL::S3DStateContext& hw = context->Hardware;
    // One statistics bit in the hardware image, and the bit of StatisticsMode that has to be on
    // for it to be set.
    struct Target
    {
        const uint32_t* dword;
        unsigned int bit;
        unsigned int modeBit;
    };
    std::vector<Target> targets = {
        {&hw.VertexFetchStatistics.DW[0], 0, 0}, {&hw.VertexShaderUnit.DW[4], 10, 1},
        {&hw.GeometryShaderUnit.DW[4], 10, 4},   {&hw.StripsFansUnit.DW[4], 10, 6},
        {&hw.ClipperUnit.DW[4], 10, 6},          {&hw.WindowerUnit.DW[4], 0, 7},
        {&hw.ColorCalculatorUnit.DW[5], 15, 8},
    };
    if (!family7)
    {
        // Off family 7 the clipper has a second statistics bit that follows mode bit 4, the same
        // one as the geometry shader's.
        targets.push_back({&hw.ClipperUnit.DW[4], 9, 4});
    }
    const auto clearAll = [&]()
    {
        for (const Target& t : targets)
        {
            *const_cast<uint32_t*>(t.dword) &= ~(1u << t.bit);
        }
        // On family 7 bit 9 is not among the targets, so it is cleared here by hand; the check
        // below that it stays clear depends on this.
        hw.ClipperUnit.DW[4] &= ~(1u << 9);
    };
    context->Gen4.StatisticsEnable = 1;
    // These are the mode bits that have a target in the list above.
    for (unsigned int modeBit : {0u, 1u, 4u, 6u, 7u, 8u})
    {
        SCOPED_TRACE(modeBit);
        clearAll();
        context->Gen4.StatisticsMode = 1u << modeBit;
        ClearMarks();
        // ClearMarks leaves the indirect marks alone, and the comparison with the exact mask below
        // needs them to start at zero.
        context->SetIndirectStateDirtyFlags(0);
        ASSERT_EQ(sp->SetStatisticsState(), 1u);
        for (const Target& t : targets)
        {
            EXPECT_EQ((*t.dword >> t.bit & 1u) != 0, t.modeBit == modeBit)
                << "mode bit " << t.modeBit << ", bit " << t.bit;
        }
        if (family7)
        {
            EXPECT_EQ(hw.ClipperUnit.DW[4] & (1u << 9), 0u) << "left to the clipper setter";
        }
        // Vertex-fetch statistics are the one target with a direct-state mark; the others appear
        // in the indirect mask.
        EXPECT_EQ(context->IsDirectStateDirty(DIRECT_STATE_DIRTY_VERTEX_FETCH_STATISTICS),
                  modeBit == 0);
        const uint64_t indirect = context->GetIndirectStateDirtyFlags();
        // Bits 0 to 5 stand for vertex shader, geometry shader, clipper, strips and fans, windower
        // and colour calculator. Mode bit 6 touches the clipper and strips and fans, so 0x04 |
        // 0x08 = 0x0C; mode bit 4 gives 0x02, plus 0x04 where the clipper's second bit is set too.
        const uint64_t expected = modeBit == 1   ? 0x01
                                  : modeBit == 4 ? (family7 ? 0x02 : 0x06)
                                  : modeBit == 6 ? 0x0C
                                  : modeBit == 7 ? 0x10
                                  : modeBit == 8 ? 0x20
                                                 : 0;
        EXPECT_EQ(indirect, expected);
        ClearMarks();
        context->SetIndirectStateDirtyFlags(0);
        ASSERT_EQ(sp->SetStatisticsState(), 1u);
        // A mark may follow only from a changed bit, so running again with the same mode has to
        // leave both kinds of mark at zero.
        EXPECT_EQ(context->GetIndirectStateDirtyFlags(), 0u) << "nothing changed";
        EXPECT_EQ(context->GetDirectStateDirtyFlags(0), 0u);
    }
    // Nine mode bits, so every target is set first. The mode then stays as it is, and the clearing
    // below can only come from the enable.
    context->Gen4.StatisticsMode = 0x1FF;
    ASSERT_EQ(sp->SetStatisticsState(), 1u);
    context->Gen4.StatisticsEnable = 0;
    ASSERT_EQ(sp->SetStatisticsState(), 1u);
    for (const Target& t : targets)
    {
        EXPECT_EQ(*t.dword >> t.bit & 1u, 0u) << "mode bit " << t.modeBit;
    }
}

// ----- family 7: hierarchical depth, separate stencil, the depth-clear register -----

class Gen5_75DepthTest : public DepthStateTest
{
protected:
    // TEST_F supplies no parameter, so the base SetUp, which calls GetParam, must not run here.
    void SetUp() override { Make(7); }
    uint32_t RegisterValue() const
    {
        return context->Hardware.LoadRegisterImmediate[kDepthClearLoad].DW[2];
    }
};

TEST_F(Gen5_75DepthTest, WithoutEarlyDepthTheRegisterValueFollowsTheWindowersClearBit)
{
    context->Public.depthBuffer = Surface2D(37, 64, 64);
    context->Gen4.EarlyDepthTestEnable = 0;
    // Starts from a value that differs from the expected one, because the load is marked only when
    // its value changes.
    context->Hardware.LoadRegisterImmediate[kDepthClearLoad].DW[2] = 0;
    ClearMarks();
    ASSERT_EQ(sp->SetDepthBufferState(), 1u);
    // Bit 2 is on while the windower's bit 7 is off. Once that bit is set further down, bit 2 goes
    // and 0x40000 remains.
    EXPECT_EQ(RegisterValue(), 0x40004u);
    EXPECT_TRUE(context->IsDirectStateDirty(kDepthClearLoadFlag));
    // A depth surface is bound, yet with early depth off both Set steps get handle 0 and no Create
    // step is called.
    EXPECT_EQ(Gen5_75().calls, (std::vector<std::string>{"SetHiZ 0", "SetStencil 0"}));

    ClearMarks();
    ASSERT_EQ(sp->SetDepthBufferState(), 1u);
    EXPECT_FALSE(context->IsDirectStateDirty(kDepthClearLoadFlag)) << "unchanged";

    context->Hardware.WindowerUnit.DW[5] |= 1u << 7;
    ASSERT_EQ(sp->SetDepthBufferState(), 1u);
    EXPECT_EQ(RegisterValue(), 0x40000u);
    EXPECT_TRUE(context->IsDirectStateDirty(kDepthClearLoadFlag));
}

// The steps and their order for the cases of the derivation; HiZ records are those of the
// test, separate stencil needs a depth-stencil format and a resource bound nowhere else.
TEST_F(Gen5_75DepthTest, TheHiZAndSeparateStencilStepsComeInTheirOrder)
{
    gfxtest::Ref<CSurface2DResource> unbound = gfxtest::MakeRef<CSurface2DResource>(
        nullptr, 0u, 0u, RESOURCE_ALLOCATION_TYPE_SURFACE, RESOURCE_MIPMAP_LAYOUT_MODE_DEFAULT, 64u,
        64u, 1u, 1u, 1u, RESOURCE_SAMPLE_PATTERN_DEFAULT, 0u);
    gfxtest::Ref<CSurface2DResource> sampled = gfxtest::MakeRef<CSurface2DResource>(
        nullptr, 0u, 0u, RESOURCE_ALLOCATION_TYPE_SURFACE, RESOURCE_MIPMAP_LAYOUT_MODE_DEFAULT, 64u,
        64u, 1u, 1u, 1u, RESOURCE_SAMPLE_PATTERN_DEFAULT, 0x10u);
    // The first two surfaces share one resource, so only their format separates the cases that use
    // them.
    const unsigned int stencilFormat = Surface2D(35, 64, 64, 0, 0, 0, 0, unbound.get());
    const unsigned int plainFormat = Surface2D(37, 64, 64, 0, 0, 0, 0, unbound.get());
    const unsigned int boundElsewhere = Surface2D(39, 64, 64, 0, 0, 0, 0, sampled.get());
    gfxtest::Ref<CPrivate2DResource> hiz = gfxtest::MakeRef<CPrivate2DResource>(
        nullptr, PRIVATE_2D_RESOURCE_TYPE_HIZ, 64u, 64u, 64u, 64u, 1u, 1u, 0u);
    gfxtest::Ref<CPrivate2DResource> stencil = gfxtest::MakeRef<CPrivate2DResource>(
        nullptr, PRIVATE_2D_RESOURCE_TYPE_SEPARATE_STENCIL, 64u, 64u, 64u, 64u, 1u, 1u, 0u);
    // Inside this test h names this lambda and hides the harness member of the fixture.
    const auto h = [](unsigned int handle) { return std::to_string(handle); };

    const struct
    {
        const char* name;
        unsigned int depth;
        uint8_t early;
        // The allowed flags matter only together with their with flag: without it the processor is
        // given a null record and never sees them.
        bool withHiZ, hizAllowed, withStencil, stencilAllowed;
        std::vector<std::string> calls;
    } kCases[] = {
        {"no depth surface", 0, 1, false, false, false, false, {"SetHiZ 0", "SetStencil 0"}},
        {"depth-stencil format, no records",
         stencilFormat,
         1,
         false,
         false,
         false,
         false,
         {"CreateHiZ " + h(stencilFormat), "CreateStencil " + h(stencilFormat),
          "SetHiZ " + h(stencilFormat), "SetStencil " + h(stencilFormat)}},
        {"a format without separate stencil",
         plainFormat,
         1,
         false,
         false,
         false,
         false,
         {"CreateHiZ " + h(plainFormat), "SetHiZ " + h(plainFormat), "SetStencil 0"}},
        {"a resource bound for sampling",
         boundElsewhere,
         1,
         false,
         false,
         false,
         false,
         {"CreateHiZ " + h(boundElsewhere), "SetHiZ " + h(boundElsewhere), "SetStencil 0"}},
        {"early depth off",
         stencilFormat,
         0,
         false,
         false,
         false,
         false,
         {"SetHiZ 0", "SetStencil 0"}},
        {"records of both, allowed",
         stencilFormat,
         1,
         true,
         true,
         true,
         true,
         {"SetHiZ " + h(stencilFormat), "SetStencil " + h(stencilFormat)}},
        {"a HiZ record, no stencil record",
         stencilFormat,
         1,
         true,
         true,
         false,
         false,
         {"SetHiZ " + h(stencilFormat), "SetStencil " + h(stencilFormat)}},
        {"a stencil record that refuses",
         stencilFormat,
         1,
         true,
         true,
         true,
         false,
         {"SetHiZ " + h(stencilFormat), "SetStencil 0"}},
        {"a HiZ record that refuses",
         stencilFormat,
         1,
         true,
         false,
         false,
         false,
         {"SetHiZ 0", "SetStencil 0"}},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        // Set afresh for every case, since a derivation that does not use HiZ clears the allowed
        // flag on the record it was given.
        hiz->SetHizEnabled(c.hizAllowed);
        stencil->SetSeparateStencilEnabled(c.stencilAllowed);
        Gen5_75().hiz = c.withHiZ ? hiz.get() : nullptr;
        Gen5_75().stencil = c.withStencil ? stencil.get() : nullptr;
        Gen5_75().calls.clear();
        context->Public.depthBuffer = c.depth;
        context->Gen4.EarlyDepthTestEnable = c.early;
        EXPECT_EQ(sp->SetDepthBufferState(), 1u);
        // Compares the whole list, so an extra step or a changed order fails as well. Where Create
        // steps occur they come before the Set steps, and a HiZ record already present leads to no
        // Create step, not even for a missing stencil record.
        EXPECT_EQ(Gen5_75().calls, c.calls);
        EXPECT_EQ(RegisterValue(), 0x40004u);
    }
    // The records are locals of this test and end before TearDown destroys the processor, so its
    // pointers to them are dropped first.
    Gen5_75().hiz = nullptr;
    Gen5_75().stencil = nullptr;
}

// A HiZ record that needs a depth resolve keeps register bit 2 clear while HiZ is in use;
// once HiZ is not in use the record's HiZ-allowed and HiZ-resolve flags are cleared and the
// register value is set again.
TEST_F(Gen5_75DepthTest, ARecordThatNeedsADepthResolveClearsRegisterBitTwo)
{
    gfxtest::Ref<CPrivate2DResource> hiz = gfxtest::MakeRef<CPrivate2DResource>(
        nullptr, PRIVATE_2D_RESOURCE_TYPE_HIZ, 64u, 64u, 64u, 64u, 1u, 1u, 0u);
    hiz->SetDepthBufferResolveRequired(true);
    hiz->SetHizBufferResolveRequired(true);
    Gen5_75().hiz = hiz.get();
    context->Public.depthBuffer = Surface2D(37, 64, 64);
    context->Gen4.EarlyDepthTestEnable = 1;
    ASSERT_EQ(sp->SetDepthBufferState(), 1u);
    // The windower's clear bit is not set by this test, so here the missing bit 2 comes from the
    // record's depth resolve.
    EXPECT_EQ(RegisterValue(), 0x40000u);
    EXPECT_TRUE(hiz->IsHizEnabled());

    context->Gen4.EarlyDepthTestEnable = 0;
    ASSERT_EQ(sp->SetDepthBufferState(), 1u);
    // Bit 2 is back although the record still needs its depth resolve: that need counts only while
    // HiZ is in use.
    EXPECT_EQ(RegisterValue(), 0x40004u);
    EXPECT_FALSE(hiz->IsHizEnabled());
    EXPECT_FALSE(hiz->IsHizBufferResolveRequired());
    EXPECT_TRUE(hiz->IsDepthBufferResolveRequired()) << "not one of the two flags";
    Gen5_75().hiz = nullptr;
}

// A failing step ends the derivation with its result; the register value is written first.
TEST_F(Gen5_75DepthTest, AFailingStepEndsTheDerivationAfterTheRegisterValue)
{
    const unsigned int depth = Surface2D(37, 64, 64);
    context->Public.depthBuffer = depth;
    context->Gen4.EarlyDepthTestEnable = 1;
    // With the clear bit set the expected value is 0x40000, which tells a value derived in this
    // call from the usual 0x40004.
    context->Hardware.WindowerUnit.DW[5] |= 1u << 7;
    Gen5_75().failing = "CreateHiZ";
    EXPECT_EQ(sp->SetDepthBufferState(), RETVAL_OUT_OF_SYSTEM_MEMORY);
    EXPECT_EQ(Gen5_75().calls, (std::vector<std::string>{"CreateHiZ " + std::to_string(depth)}));
    EXPECT_EQ(RegisterValue(), 0x40000u);

    Gen5_75().calls.clear();
    // Without a depth surface there is no Create step, so the first Set step is the one that fails
    // and SetStencil must not follow.
    Gen5_75().failing = "SetHiZ";
    context->Public.depthBuffer = 0;
    EXPECT_EQ(sp->SetDepthBufferState(), RETVAL_OUT_OF_SYSTEM_MEMORY);
    EXPECT_EQ(Gen5_75().calls, (std::vector<std::string>{"SetHiZ 0"}));
    Gen5_75().failing.clear();

    // An unsupported depth format ends the family's part before any step.
    Gen5_75().calls.clear();
    context->Public.depthBuffer = Surface2D(30, 64, 64);
    EXPECT_EQ(sp->SetDepthBufferState(), 2u);
    // An empty log shows that the 2 was returned before any HiZ or stencil step ran.
    EXPECT_TRUE(Gen5_75().calls.empty());
}

// The family-7 steps of this system make nothing: each answers 1.
TEST(Gen5_75DepthSteps, MakeNothingAndSucceed)
{
    // No table row is replaced here, so the calls reach CGen5_75StateProcessor itself and not the
    // logging subclass.
    gfxtest::Gen4StateProcessorHarness h(7);
    ASSERT_EQ(h.Create(), 1u);
    CGen5_75StateProcessor* sp = static_cast<CGen5_75StateProcessor*>(h.StateProcessor());
    // The surface state may be null, as the step makes nothing from it.
    EXPECT_EQ(sp->CreateHiZBufferResource(nullptr, 3), 1u);
    EXPECT_EQ(sp->SetHiZBufferResource(3), 1u);
    EXPECT_EQ(sp->CreateSeparateStencilBufferResource(nullptr, 3), 1u);
    EXPECT_EQ(sp->SetSeparateStencilBufferResource(3), 1u);
    // Handle 3 has no record even after the Create call above, which confirms that the step only
    // reports success.
    EXPECT_EQ(sp->GetHiZBufferResource(3), nullptr);
    EXPECT_EQ(sp->GetHiZBufferResource(100000), nullptr) << "past the table";
    EXPECT_EQ(sp->GetSeparateStencilBufferResource(100000), nullptr);
}
} // namespace
