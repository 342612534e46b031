// Tests of the state stream's constant block on a real Gen4 state processor and memory
// manager: the block disabled without constants, each unit's rows in order with the
// constant-buffer and command-streamer URB images, staged copies for constants that rarely
// change and direct builds otherwise, the counters' window of 100 draws, the setup unit's
// default colours, and a heap without blocks.
#include <cstring>
#include <list>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/processor/CGen4StateProcessorStream.h"
#include "support/Gen4StreamFixture.h"

using namespace GHAL3D;
using gfxtest::BindingTableKernel;
using gfxtest::KernelUnit;

namespace
{
// The constant-dirty bits of the bind-pipeline flags: VS, GS, CLIP, SF, WM.
constexpr uint64_t kConstantsDirty = uint64_t(0x1F) << 49;
constexpr uint64_t kVertexConstantsDirty = uint64_t(1) << 49;

class ConstantBlockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(h.Create(), 1u);
        sp = h.StateProcessor();
        stream = h.Stream();
        context = h.Current();
    }
    void TearDown() override { EXPECT_EQ(h.ghal.BadReleases(), 0u); }

    // The unit's current kernel, reading `length` rows from row `offset`.
    BindingTableKernel& Kernel(KernelUnit unit, unsigned int length, unsigned int offset = 0)
    {
        kernels.emplace_back(sp->HwCaps().Kernel, static_cast<unsigned int>(kernels.size() + 1), 0);
        kernels.back().program.SetConstantRead(offset, length);
        h.TestCache().SetKernelEntry(unit, &kernels.back().entry);
        return kernels.back().program;
    }
    // The block the constant-buffer image points at, and its length in 64-byte units.
    const unsigned char* Block() const
    {
        return h.GeneralHeap(context->Hardware.ConstantBuffer.DW[1] & ~0x3Fu);
    }
    bool Enabled() const { return (context->Hardware.ConstantBuffer.DW[0] >> 8 & 1u) != 0; }
    void SetVertexRegister(unsigned int r, float value)
    {
        for (unsigned int c = 0; c < 4; ++c)
        {
            context->Gen4.VertexShaderConstantRegisters[r][c] = value + c;
        }
    }
    // The four floats at the byte offset of the block.
    std::vector<float> Floats(const unsigned char* at) const
    {
        std::vector<float> values(4);
        std::memcpy(values.data(), at, 16);
        return values;
    }
    static std::vector<float> Vector(float value)
    {
        return {value, value + 1, value + 2, value + 3};
    }
    // One draw of the vertex unit, its constants marked dirty or not: the first value of
    // register 0 in the block.
    float Draw(bool dirty)
    {
        context->Gen4.BindPipelineDirtyFlags = dirty ? kVertexConstantsDirty : 0;
        EXPECT_EQ(stream->GetCommandStreamerUnitState(), 1u);
        return Floats(Block())[0];
    }

    gfxtest::Gen4StreamHarness h;
    CGen4PrivateStateProcessor* sp = nullptr;
    CGen4StateProcessorStream* stream = nullptr;
    SGen4StateProcessorContext* context = nullptr;
    std::list<gfxtest::BindingTableKernelSlot> kernels;
};

TEST_F(ConstantBlockTest, WithoutConstantsTheConstantBufferIsDisabledAndNoSpaceTaken)
{
    Kernel(KernelUnit::VertexShader, 0);
    context->Hardware.ConstantBuffer.DW[0] |= 1u << 8;
    context->Hardware.ConstantBuffer.DW[1] = 0xFFFFFFC0u;
    context->Hardware.CommandStreamerUnit.DW[1] = 0x1FFu;
    ASSERT_EQ(stream->GetCommandStreamerUnitState(), 1u);
    EXPECT_FALSE(Enabled());
    EXPECT_EQ(context->Hardware.ConstantBuffer.DW[1], 0u);
    // The capability minimum: no entries of one row (size - 1 = 0).
    EXPECT_EQ(context->Hardware.CommandStreamerUnit.DW[1] & 0x1F7u, 0u);
    EXPECT_FALSE(stream->IsGeneralStateInUse());
    EXPECT_EQ(stream->GetGeneralStateBlock(), nullptr);
    EXPECT_EQ(h.Scripted()->allocations[INDIRECT_STATE_TYPE_GENERAL], 0u);
}

// VS 1 row from row 1 (registers 0 and 1), GS none, CLIP 1 row (the first row of its layout:
// viewport 0), SF 1 row (the default primary and secondary colours), WM 2 rows from row 2
// (registers 0 to 3): 160 bytes, 3 units of 64 bytes.
TEST_F(ConstantBlockTest, TheBlockHoldsEachUnitsRowsInOrder)
{
    Kernel(KernelUnit::VertexShader, 1, 1);
    Kernel(KernelUnit::Clipper, 1);
    Kernel(KernelUnit::Setup, 1);
    Kernel(KernelUnit::PixelShader, 2, 2);
    const float transform[6] = {4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f};
    std::memcpy(context->Hardware.StripsFansViewport[0].DW, transform, sizeof(transform));
    for (unsigned int r = 0; r < 4; ++r)
    {
        SetVertexRegister(r, 10.0f * r);
        for (unsigned int c = 0; c < 4; ++c)
        {
            context->Gen4.PixelShaderConstantRegisters[r][c] = 100.0f + 10.0f * r + c;
        }
    }
    for (unsigned int c = 0; c < 4; ++c)
    {
        context->Gen4.DefaultPrimaryColor[c] = 0.25f * c;
        context->Gen4.DefaultSecondaryColor[c] = 0.5f + 0.125f * c;
    }
    context->Gen4.URBAllocation[GEN4_URB_UNIT_CS][GEN4_URB_ALLOCATION_ENTRIES] = 3;
    context->Gen4.URBAllocation[GEN4_URB_UNIT_CS][GEN4_URB_ALLOCATION_ENTRY_SIZE] = 4;
    context->Gen4.BindPipelineDirtyFlags = kConstantsDirty;
    context->SetDirectStateDirtyFlags(0, 0);
    ASSERT_EQ(stream->GetCommandStreamerUnitState(), 1u);

    EXPECT_TRUE(Enabled());
    EXPECT_EQ(context->Hardware.ConstantBuffer.DW[1] & 0x3Fu, 2u);
    const uint32_t offset = context->Hardware.ConstantBuffer.DW[1] & ~0x3Fu;
    EXPECT_EQ(offset, stream->GetGeneralStateBlock()->GetAddressOffset() + 64);
    EXPECT_EQ(context->Hardware.CommandStreamerUnit.DW[1] & 0x1F7u, 3u | 3u << 4);
    EXPECT_TRUE(context->IsDirectStateDirty(DIRECT_STATE_DIRTY_CONSTANT_BUFFER));
    EXPECT_TRUE(context->IsDirectStateDirty(DIRECT_STATE_DIRTY_COMMAND_STREAMER_URB));
    EXPECT_TRUE(stream->IsGeneralStateInUse());

    const unsigned char* block = Block();
    EXPECT_EQ(Floats(block), Vector(0.0f));
    EXPECT_EQ(Floats(block + 16), Vector(10.0f));
    EXPECT_EQ(Floats(block + 32), (std::vector<float>{4.0f, 5.0f, 6.0f, 0.0f})) << "clipper";
    EXPECT_EQ(Floats(block + 48), (std::vector<float>{7.0f, 8.0f, 9.0f, 0.0f}));
    EXPECT_EQ(Floats(block + 64), (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f}));
    EXPECT_EQ(Floats(block + 80), (std::vector<float>{0.5f, 0.625f, 0.75f, 0.875f}));
    for (unsigned int r = 0; r < 4; ++r)
    {
        EXPECT_EQ(Floats(block + 96 + 16 * r), Vector(100.0f + 10.0f * r)) << "PS register " << r;
    }
}

// A unit whose constants changed on fewer than half of its draws keeps a staged copy: live
// changes without the dirty bit are not seen until the bit is set or the size changes; the
// others are built straight into the block from the live registers.
TEST_F(ConstantBlockTest, RarelyChangingConstantsAreStagedTheOthersBuiltInPlace)
{
    BindingTableKernel& vs = Kernel(KernelUnit::VertexShader, 1, 1);
    SetVertexRegister(0, 1.0f);
    EXPECT_EQ(Draw(true), 1.0f) << "1 draw, 1 dirty: in place";
    SetVertexRegister(0, 2.0f);
    EXPECT_EQ(Draw(false), 2.0f) << "2 draws, 1 dirty: in place";
    SetVertexRegister(0, 3.0f);
    EXPECT_EQ(Draw(false), 3.0f) << "3 draws: staged, the stage was empty";
    SetVertexRegister(0, 4.0f);
    EXPECT_EQ(Draw(false), 3.0f) << "the staged copy";
    SetVertexRegister(0, 5.0f);
    EXPECT_EQ(Draw(true), 5.0f) << "dirty: staged again";
    SetVertexRegister(0, 6.0f);
    EXPECT_EQ(Draw(false), 5.0f);
    vs.SetConstantRead(1, 2);
    SetVertexRegister(0, 7.0f);
    EXPECT_EQ(Draw(false), 7.0f) << "a new size is staged again";
    EXPECT_EQ(stream->GetConstantDrawCount(0), 7u);
    EXPECT_EQ(stream->GetConstantDirtyCount(0), 2u);

    // Dirty on every draw from now on: 7 + n draws against 2 + n dirty stay staged (and are
    // staged anew) while 7 + n > 4 + 2n; from n = 3 they are built in place, which empties
    // the stage.
    for (unsigned int n = 1; n <= 3; ++n)
    {
        SetVertexRegister(0, 10.0f + n);
        EXPECT_EQ(Draw(true), 10.0f + n);
    }
    // 11 draws, 5 dirty: staged again, and the emptied stage is filled from the registers;
    // the next draw reads the stage.
    SetVertexRegister(0, 20.0f);
    EXPECT_EQ(Draw(false), 20.0f);
    SetVertexRegister(0, 21.0f);
    EXPECT_EQ(Draw(false), 20.0f);
}

TEST_F(ConstantBlockTest, TheCountersStartAgainAfterOneHundredDraws)
{
    Kernel(KernelUnit::VertexShader, 1);
    Kernel(KernelUnit::PixelShader, 1);
    for (unsigned int d = 1; d <= 100; ++d)
    {
        context->Gen4.BindPipelineDirtyFlags = d % 10 == 0 ? kConstantsDirty : 0;
        ASSERT_EQ(stream->GetCommandStreamerUnitState(), 1u);
        if (d == 99)
        {
            EXPECT_EQ(stream->GetConstantDrawCount(0), 99u);
            EXPECT_EQ(stream->GetConstantDirtyCount(0), 9u);
        }
    }
    for (unsigned int unit = 0; unit < 5; ++unit)
    {
        EXPECT_EQ(stream->GetConstantDrawCount(unit), 0u) << "unit " << unit;
        EXPECT_EQ(stream->GetConstantDirtyCount(unit), 0u) << "unit " << unit;
    }
    context->Gen4.BindPipelineDirtyFlags = kConstantsDirty;
    ASSERT_EQ(stream->GetCommandStreamerUnitState(), 1u);
    EXPECT_EQ(stream->GetConstantDrawCount(4), 1u);
    EXPECT_EQ(stream->GetConstantDirtyCount(4), 1u);
}

TEST_F(ConstantBlockTest, TheSetupUnitWritesItsDefaultColoursOnlyWhenItReadsRowZero)
{
    for (unsigned int c = 0; c < 4; ++c)
    {
        context->Gen4.DefaultPrimaryColor[c] = 0.5f;
        context->Gen4.DefaultSecondaryColor[c] = 0.25f;
    }
    BindingTableKernel& sf = Kernel(KernelUnit::Setup, 1, 1);
    context->Gen4.BindPipelineDirtyFlags = kConstantsDirty;
    ASSERT_EQ(stream->GetCommandStreamerUnitState(), 1u);
    const unsigned char zeros[64] = {};
    EXPECT_EQ(std::memcmp(Block(), zeros, 32), 0) << "mask 0b10";

    sf.SetConstantRead(0, 2);
    ASSERT_EQ(stream->GetCommandStreamerUnitState(), 1u);
    EXPECT_EQ(Floats(Block()), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(Floats(Block() + 16), (std::vector<float>{0.25f, 0.25f, 0.25f, 0.25f}));
    EXPECT_EQ(std::memcmp(Block() + 32, zeros, 32), 0) << "the second row";
}

// A heap without blocks: the state cache frees its least recently used pipeline; a
// general-state block that holds no constants of this draw goes back first.
TEST_F(ConstantBlockTest, AHeapWithoutBlocksFreesTheLeastRecentlyUsedPipeline)
{
    Kernel(KernelUnit::VertexShader, 1);
    h.Scripted()->Script(1, RETVAL_HEAP_FULL);
    EXPECT_EQ(stream->GetCommandStreamerUnitState(), RETVAL_HEAP_FULL);
    EXPECT_EQ(h.TestCache().freedPipelines, 1u);
    EXPECT_EQ(stream->GetGeneralStateBlock(), nullptr);

    // A block, then a draw without constants, then the block lost and no room to place it
    // again: it goes back before the pipeline is freed.
    ASSERT_EQ(stream->GetCommandStreamerUnitState(), 1u);
    kernels.back().program.SetConstantRead(0, 0);
    ASSERT_EQ(stream->GetCommandStreamerUnitState(), 1u);
    EXPECT_FALSE(stream->IsGeneralStateInUse());
    kernels.back().program.SetConstantRead(0, 1);
    ASSERT_EQ(h.Manager()->SetIndirectStateLost(INDIRECT_STATE_TYPE_GENERAL), 1u);
    const CIndirectState* lost = stream->GetGeneralStateBlock();
    h.Scripted()->givenBack.clear();
    h.Scripted()->Script(1, RETVAL_HEAP_FULL);
    EXPECT_EQ(stream->GetCommandStreamerUnitState(), RETVAL_HEAP_FULL);
    EXPECT_EQ(h.TestCache().freedPipelines, 2u);
    EXPECT_EQ(stream->GetGeneralStateBlock(), nullptr);
    ASSERT_EQ(h.Scripted()->givenBack.size(), 1u);
    EXPECT_EQ(h.Scripted()->givenBack[0], lost);
}
} // namespace
