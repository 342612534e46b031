// Tests of what deleting an API object does to the software state contexts (every reference
// of handle 1 and above becomes 0xFFFFFFFF with its dirty flag; the default context is left),
// of a state processor left without a current context, and of the per-family forms of the
// depth-buffer coordinate offset, DestructSWState and the order in which Finalize releases
// the services.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "support/Gen4StateProcessorFixture.h"

using namespace GHAL3D;
using gfxtest::Gen4StateProcessorHarness;

namespace
{
// Every test starts with three contexts: the default one (handle 0), handle 1, and a second one
// that must come out as handle 2. All three begin with clean flags, so any flag seen later was
// raised by the deletion under test.
class DeletionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(h.Create(), 1u);
        sp = h.StateProcessor();
        second = sp->CreateSWStateContext();
        ASSERT_EQ(second, 2u);
        for (unsigned int handle : {0u, 1u, second})
        {
            Clean(*sp->GetSWStateContext(handle));
        }
    }
    // Clears only the API flags and the vertex-buffer mask. References stay in their slots, and so
    // do the Gen4, direct and indirect flags, so a context can be cleaned halfway through a test
    // without losing its bindings.
    static void Clean(SGen4StateProcessorContext& c)
    {
        c.Public.SetApiDirtyFlags(0);
        c.Public.vertexBufferDirtyMask = 0;
    }
    // Gives the API-level part of a context without a null check, so the handle must name a
    // context that still exists. After context 1 is deleted, Of(1) may no longer be called.
    SStateProcessorContext& Of(unsigned int handle) const
    {
        return sp->GetSWStateContext(handle)->Public;
    }

    Gen4StateProcessorHarness h;
    CGen4PrivateStateProcessor* sp = nullptr;
    unsigned int second = 0;
};

// No object is registered under these two numbers. The tests write them straight into the slots,
// so the sweeps have only the handle's value to compare.
constexpr unsigned int kDeleted = 0x47;
constexpr unsigned int kOther = 0x48;

// The shift is done in 64 bits because the tests go up to flag 36, and shifting a plain int that
// far is undefined.
uint64_t Bit(unsigned int flag)
{
    return uint64_t(1) << flag;
}

TEST_F(DeletionTest, ADeletedShaderBecomesInvalidInEveryContextButTheDefaultOne)
{
    // Each row pairs a deletion method with its stage's slot in shaders and the flag it must
    // raise: slot 0 with flag 1, slot 3 with flag 4, slot 4 with flag 5.
    const struct
    {
        void (CGen4PrivateStateProcessor::*remove)(unsigned int);
        unsigned int stage;
        unsigned int flag;
    } kShaders[] = {{&CGen4PrivateStateProcessor::DeleteVertexShader, 0, 1},
                    {&CGen4PrivateStateProcessor::DeleteGeometryShader, 3, 4},
                    {&CGen4PrivateStateProcessor::DeletePixelShader, 4, 5}};
    for (const auto& row : kShaders)
    {
        SCOPED_TRACE(row.flag);
        Of(0).shaders[row.stage] = kDeleted;
        Of(1).shaders[row.stage] = kDeleted;
        Of(second).shaders[row.stage] = kDeleted;
        Of(1).shaders[1] = kDeleted; // another stage's slot is not the shader's
        (sp->*row.remove)(kDeleted);
        EXPECT_EQ(Of(1).shaders[row.stage], kRefusedHandle);
        EXPECT_EQ(Of(second).shaders[row.stage], kRefusedHandle);
        // The whole mask is compared, not one bit, so a deletion that also marked another stage
        // would fail here.
        EXPECT_EQ(Of(1).GetApiDirtyFlags(), Bit(row.flag));
        EXPECT_EQ(Of(second).GetApiDirtyFlags(), Bit(row.flag));
        EXPECT_EQ(Of(0).shaders[row.stage], kDeleted) << "the default context is left";
        EXPECT_EQ(Of(0).GetApiDirtyFlags(), 0u);
        EXPECT_EQ(Of(1).shaders[1], kDeleted);
        // Flags accumulate across deletions. Without this the geometry row would still see flag 1
        // from the vertex row beside its own flag 4.
        for (unsigned int handle : {0u, 1u, second})
        {
            Clean(*sp->GetSWStateContext(handle));
        }
    }
}

TEST_F(DeletionTest, SamplersQueryBuffersStreamOutputsAndTextureBlendStatesAreSwept)
{
    // The handle goes into slot 15 of every stage, so the sweep has to visit each stage and reach
    // that far into its slots. Slot 3 of stage 4 holds another handle as the control.
    for (unsigned int stage = 0; stage < kShaderStageCount; ++stage)
    {
        Of(second).samplerStates[stage][15] = kDeleted;
    }
    Of(second).samplerStates[4][3] = kOther;
    sp->DeleteSamplerState(kDeleted);
    for (unsigned int stage = 0; stage < kShaderStageCount; ++stage)
    {
        EXPECT_EQ(Of(second).samplerStates[stage][15], kRefusedHandle) << "stage " << stage;
    }
    EXPECT_EQ(Of(second).samplerStates[4][3], kOther);
    // At least five stages lost the sampler but only three flags rise, so not every stage has a
    // sampler flag of its own.
    EXPECT_EQ(Of(second).GetApiDirtyFlags(), Bit(7) | Bit(8) | Bit(9));
    EXPECT_EQ(Of(1).GetApiDirtyFlags(), 0u) << "a context without the sampler";

    // Removes the sampler flags once. The three deletions below are not separated by another
    // clean, so the expected mask grows from flag 20 to flags 20 and 35 and then stays as it is.
    Clean(*sp->GetSWStateContext(second));
    Of(second).queryBuffers[5] = kDeleted;
    Of(second).streamOutput = kDeleted;
    Of(second).textureBlendState = kDeleted;
    sp->DeleteQueryBuffer(kDeleted);
    EXPECT_EQ(Of(second).queryBuffers[5], kRefusedHandle);
    EXPECT_EQ(Of(second).GetApiDirtyFlags(), Bit(20));
    sp->DeleteStreamOutput(kDeleted);
    EXPECT_EQ(Of(second).streamOutput, kRefusedHandle);
    EXPECT_EQ(Of(second).GetApiDirtyFlags(), Bit(20) | Bit(35));
    sp->DeleteTextureBlendState(kDeleted);
    EXPECT_EQ(Of(second).textureBlendState, kRefusedHandle);
    EXPECT_EQ(Of(second).GetApiDirtyFlags(), Bit(20) | Bit(35)) << "no flag of its own";
}

TEST_F(DeletionTest, ADeletedSurfaceMarksEveryContextsSurfacesAndReplacesItsBindings)
{
    // The six flags a surface deletion raises in a context that does not hold the surface at all.
    // Flags 13, 14, 18, 19 and 36 come on top only where a reference was replaced.
    const uint64_t always = Bit(10) | Bit(11) | Bit(12) | Bit(15) | Bit(16) | Bit(17);
    Of(second).colorBuffers[7] = kDeleted;
    Of(second).depthBuffer = kDeleted;
    // Slot 32 needs bit 32 of the vertex-buffer mask, which would be lost if the mask were built
    // in 32 bits. Slot 4 holds another handle and must be neither replaced nor marked.
    Of(second).vertexBufferStates[32] = kDeleted;
    Of(second).vertexBufferStates[3] = kDeleted;
    Of(second).vertexBufferStates[4] = kOther;
    Of(second).indexBufferState = kDeleted;
    Of(second).streamOutputBuffers[3] = kDeleted;
    sp->DeleteSurfaceState(kDeleted);
    EXPECT_EQ(Of(1).GetApiDirtyFlags(), always) << "even without a reference";
    EXPECT_EQ(Of(second).GetApiDirtyFlags(),
              always | Bit(13) | Bit(14) | Bit(18) | Bit(19) | Bit(36));
    EXPECT_EQ(Of(second).vertexBufferDirtyMask, Bit(32) | Bit(3));
    EXPECT_EQ(Of(1).vertexBufferDirtyMask, 0u);
    for (uint32_t handle : {Of(second).colorBuffers[7], Of(second).depthBuffer,
                            Of(second).vertexBufferStates[32], Of(second).vertexBufferStates[3],
                            Of(second).indexBufferState, Of(second).streamOutputBuffers[3]})
    {
        EXPECT_EQ(handle, kRefusedHandle);
    }
    EXPECT_EQ(Of(second).vertexBufferStates[4], kOther);
    // Even the flags that need no reference are kept away from the default context.
    EXPECT_EQ(Of(0).GetApiDirtyFlags(), 0u);
}

// Empty slots hold 0 and swept slots hold the invalid handle, so treating either as an ordinary
// handle would match slots that refer to nothing. The surface calls must also stop before raising
// the flags they otherwise raise without a reference.
TEST_F(DeletionTest, HandleZeroAndTheInvalidHandleAreSweptFromNothing)
{
    sp->DeletePixelShader(0);
    sp->DeleteSurfaceState(0);
    sp->DeleteSurfaceState(kRefusedHandle);
    EXPECT_EQ(Of(1).shaders[4], 0u);
    EXPECT_EQ(Of(1).GetApiDirtyFlags(), 0u);
    EXPECT_EQ(Of(second).GetApiDirtyFlags(), 0u);
}

// Deleting handle 1 while it is current leaves no context current: setters, binding and the
// stream's table build then fail or do nothing, and no other context changes.
TEST_F(DeletionTest, WithoutACurrentContextSettersAndBindingDoNothing)
{
    sp->DeleteSWStateContext(1);
    ASSERT_EQ(sp->CurrentSWStateContext(), nullptr);
    // The second context is saved byte for byte, so the comparison after the calls catches a write
    // to any field, not just to the ones the setters are named after.
    std::vector<unsigned char> before(sizeof(SGen4StateProcessorContext));
    std::memcpy(before.data(), sp->GetSWStateContext(second), before.size());

    sp->SetPixelShader(5);
    sp->SetVertexShader(5);
    sp->SetFogDensity(2.0f);
    sp->SetSurfaceStateCommand(nullptr, false);
    sp->SetSurfaceStateType(G4HDL::GFX3DSTATE_SURFACETYPE_NULL);
    sp->SetSurfaceStateTileOffsets(1, 1);
    sp->SetBindingTableVertexShaderPointer(nullptr);
    sp->SetSystemInstructionPointer(nullptr);
    sp->SetDepthBufferCoordinateOffset(8, 8);
    // The results share no common scheme when no context is current: this call returns 1,
    // BindPipeline returns 2 and CopySWStateContext returns 0.
    EXPECT_EQ(sp->SetGeneralStateHeap(nullptr), 1u);
    // Only the first byte starts as nonzero, so it alone can show that the call wrote zeros
    // instead of leaving the image alone.
    unsigned char image[24] = {1};
    sp->GetSurfaceStateCommand(image);
    EXPECT_EQ(image[0], 0u) << "zeros without a context";
    EXPECT_EQ(sp->BindPipeline(), 2u);
    EXPECT_EQ(sp->CopySWStateContext(second), 0u);
    EXPECT_EQ(std::memcmp(before.data(), sp->GetSWStateContext(second), before.size()), 0);

    // A context made current again works as before.
    EXPECT_EQ(sp->SetSWStateContext(second), 1u);
    EXPECT_EQ(sp->CurrentSWStateContext(), sp->GetSWStateContext(second));
}

// ----- family forms -----

TEST(Gen4FamilyStateProcessor, DepthBufferCoordinateOffsetsAreRoundedDownToEightInFamilyFour)
{
    Gen4StateProcessorHarness h(4);
    ASSERT_EQ(h.Create(), 1u);
    CGen4PrivateStateProcessor& sp = *h.StateProcessor();
    SGen4StateProcessorContext& c = *sp.CurrentSWStateContext();
    c.SetDirectStateDirtyFlags(0, 0);
    // The low three bits are dropped: 13 becomes 8 and 7 becomes 0. The first offset goes to the
    // upper half of dword 5 and the second to the lower half.
    sp.SetDepthBufferCoordinateOffset(13, 7);
    EXPECT_EQ(c.Hardware.DepthBuffer.DW[5], 8u << 16 | 0u);
    // Rounding goes down for negative values too: -3 becomes -8, which is 0xFFF8 in 16 bits.
    // 0x12345 becomes 0x12340 and is cut to 0x2340, so its bit 16 does not spill into the first
    // offset.
    sp.SetDepthBufferCoordinateOffset(-3, 0x12345);
    EXPECT_EQ(c.Hardware.DepthBuffer.DW[5], 0xFFF8u << 16 | 0x2340u);
    EXPECT_EQ(c.GetDirectStateDirtyFlags(0), 0u) << "no flag";
    // The enable has no field in family 4.
    const uint32_t dw1 = c.Hardware.DepthBuffer.DW[1];
    sp.SetDepthBufferCoordinateOffsetEnable(false);
    EXPECT_EQ(c.Hardware.DepthBuffer.DW[1], dw1);
}

// Bit 25 of dword 1 is set when the offset is disabled. It is cleared by hand first, so enabling
// matches the stored state and marks nothing, while disabling flips it to 1 and marks the depth
// buffer.
TEST(Gen4FamilyStateProcessor, FamilyThreeHoldsTheInverseOfTheOffsetEnableAndMarksOnlyAChange)
{
    Gen4StateProcessorHarness h(3);
    ASSERT_EQ(h.Create(), 1u);
    CGen4PrivateStateProcessor& sp = *h.StateProcessor();
    SGen4StateProcessorContext& c = *sp.CurrentSWStateContext();
    c.Hardware.DepthBuffer.DW[1] &= ~(1u << 25);
    c.SetDirectStateDirtyFlags(0, 0);
    sp.SetDepthBufferCoordinateOffsetEnable(true);
    EXPECT_FALSE(c.IsDirectStateDirty(DIRECT_STATE_DIRTY_DEPTH_BUFFER)) << "unchanged";
    sp.SetDepthBufferCoordinateOffsetEnable(false);
    EXPECT_EQ((c.Hardware.DepthBuffer.DW[1] >> 25) & 1, 1u);
    EXPECT_TRUE(c.IsDirectStateDirty(DIRECT_STATE_DIRTY_DEPTH_BUFFER));
    // Family 3 has no coordinate offsets.
    const uint32_t dw5 = c.Hardware.DepthBuffer.DW[5];
    sp.SetDepthBufferCoordinateOffset(16, 16);
    EXPECT_EQ(c.Hardware.DepthBuffer.DW[5], dw5);
}

// The full context is compared after a call with the current context and one with null, so the
// null call must neither crash nor touch the current context.
TEST(Gen4FamilyStateProcessor, DestructingAContextWithoutBuffersChangesNothing)
{
    for (unsigned int family : {3u, 4u, 6u, 7u})
    {
        SCOPED_TRACE(family);
        Gen4StateProcessorHarness h(family);
        ASSERT_EQ(h.Create(), 1u);
        CGen4PrivateStateProcessor& sp = *h.StateProcessor();
        SGen4StateProcessorContext& c = *sp.CurrentSWStateContext();
        std::vector<unsigned char> before(sizeof(c));
        std::memcpy(before.data(), &c, sizeof(c));
        sp.DestructSWState(&c);
        sp.DestructSWState(nullptr);
        EXPECT_EQ(std::memcmp(before.data(), &c, sizeof(c)), 0);
    }
}

// A stream double that notes, when it is destroyed, which of the processor's other services
// are still there.
std::vector<std::string> g_FinalizeLog;

// The notes go into a global because the stream no longer exists when the test reads them. The
// destructor asks the owning processor through its public getters, so a service counts as gone
// only once its pointer has been reset.
class NotingStream : public gfxtest::StateProcessorStreamDouble
{
public:
    explicit NotingStream(CPrivateStateProcessor* owner) : StateProcessorStreamDouble(owner) {}
    ~NotingStream() override
    {
        // The cast holds because the harness creates a CGen4PrivateStateProcessor, which is still
        // alive while its Finalize destroys the stream.
        const auto* sp = static_cast<const CGen4PrivateStateProcessor*>(StateProcessor());
        g_FinalizeLog.push_back(sp->GetPrimitiveIdBufferState() == nullptr ? "buffer gone"
                                                                           : "buffer kept");
        g_FinalizeLog.push_back(sp->GetShaderCompiler() == nullptr ? "compiler gone"
                                                                   : "compiler kept");
        g_FinalizeLog.push_back(sp->StateProcessorCache() != nullptr ? "cache kept" : "cache gone");
    }
};

TEST(Gen4FamilyStateProcessor, FinalizeReleasesTheBufferTheCompilerTheStreamAndThenTheCache)
{
    for (unsigned int family : {3u, 4u, 6u, 7u})
    {
        SCOPED_TRACE(family);
        // One destroyed stream adds three notes, so without clearing the second family would find
        // six.
        g_FinalizeLog.clear();
        Gen4StateProcessorHarness h(family);
        // The table entry has to be replaced before Create, which builds the processor's stream
        // from it.
        h.Table().stateProcessorStream =
            gfxtest::EveryFamilyRow<NotingStream, CStateProcessorStream, CPrivateStateProcessor>(
                "NotingStream");
        ASSERT_EQ(h.Create(), 1u);
        CGen4PrivateStateProcessor& sp = *h.StateProcessor();
        sp.Finalize();
        // Exactly three notes also show that the stream was destroyed once, and within Finalize.
        EXPECT_EQ(g_FinalizeLog,
                  (std::vector<std::string>{"buffer gone", "compiler gone", "cache kept"}));
        EXPECT_EQ(sp.StateProcessorStream(), nullptr);
        EXPECT_EQ(sp.StateProcessorCache(), nullptr);
        EXPECT_EQ(sp.CurrentSWStateContext(), nullptr);
    }
}
} // namespace
