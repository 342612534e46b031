// Tests of the pixel unit's colour-buffer records and entries, against fields worked out by
// hand: the write and blend enables of a bound colour buffer, the null surface type while
// colour writes are off (still filed), the null render target sized like the depth-stencil
// surface (and refused for a kind it cannot take its size from), the k-th entry index of the
// written render targets, and dual-source blending, whose second source gets no entry.
#include <cstring>
#include <list>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/state/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/CGen4StateProcessorStream.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "support/Gen4StreamFixture.h"
#include "support/StateProcessorFixture.h"

using namespace GHAL3D;
using gfxtest::BindingTableKernel;
using gfxtest::KernelUnit;

namespace
{
constexpr uint64_t kPixelTable = uint64_t(1) << 59;

uint32_t Dword(const unsigned char* bytes, unsigned int index)
{
    uint32_t value;
    std::memcpy(&value, bytes + 4 * index, sizeof(value));
    return value;
}

class ColorBufferRecordsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(h.Create(), 1u);
        sp = h.StateProcessor();
        stream = h.Stream();
        context = h.Current();
        context->Gen4.UnitEnables[GEN4_UNIT_ENABLE_WM_BOUND] = 1;
        context->Gen4.BindPipelineDirtyFlags = kPixelTable;
        kernel.emplace_back(sp->HwCaps().Kernel, 1u, 8u);
        h.TestCache().SetKernelEntry(KernelUnit::PixelShader, &kernel.back().entry);
    }
    void TearDown() override
    {
        surfaces.clear();
        EXPECT_EQ(h.ghal.BadReleases(), 0u);
    }
    BindingTableKernel& Kernel() { return kernel.back().program; }

    // A pixel shader writing colour outputs of the given usage indices at registers 0, 1, ...
    // (a gap where the usage is ~0u).
    void Shader(const std::vector<unsigned int>& usages)
    {
        pixel = gfxtest::MakeShader<CPixelShader>();
        ASSERT_EQ(pixel->Initialize(), 1u);
        for (unsigned int r = 0; r < usages.size(); ++r)
        {
            if (usages[r] != ~0u)
            {
                pixel->DeclareOutput(r, SHADER_USAGE_COLOR, usages[r], SHADER_MASK(0xF));
            }
        }
        ASSERT_EQ(pixel->PostCompile(), 1u);
        context->Public.shaders[SHADER_TYPE_PIXEL] = sp->CreatePixelShader(pixel.get());
    }
    unsigned int Register(CSurfaceState* state)
    {
        const unsigned int handle = sp->CreateSurfaceState(state);
        EXPECT_NE(handle, 0u);
        surfaces.push_back(gfxtest::Ref<CSurfaceState>(state));
        return handle;
    }
    // A 2D surface over a 2D resource of its size.
    unsigned int Target(unsigned int width = 64, unsigned int height = 32)
    {
        resources.push_back(gfxtest::MakeRef<CSurface2DResource>(
            nullptr, 0x500u, 4 * width, RESOURCE_ALLOCATION_TYPE_SURFACE,
            RESOURCE_MIPMAP_LAYOUT_MODE_DEFAULT, width, height, 1u, 1u, 1u,
            RESOURCE_SAMPLE_PATTERN_DEFAULT, 0u));
        return Register(gfxtest::MakeRef<CSurface2DState>(SURFACE_FORMAT(1), 0u, width, height, 0u,
                                                          0u, 0u, 0u, 0u, 0u, 0u, 0u,
                                                          resources.back().get())
                            .release());
    }
    const unsigned char* Table() const
    {
        return h.SurfaceHeap(stream->GetBindingTableOffset(GEN4_FIXED_FUNCTION_UNIT_WM));
    }
    const unsigned char* Record(unsigned int entry) const
    {
        return h.SurfaceHeap(Dword(Table(), entry) & ~0x1Fu);
    }

    gfxtest::Gen4StreamHarness h;
    CGen4PrivateStateProcessor* sp = nullptr;
    CGen4StateProcessorStream* stream = nullptr;
    SGen4StateProcessorContext* context = nullptr;
    std::list<gfxtest::BindingTableKernelSlot> kernel;
    gfxtest::Ref<CPixelShader> pixel;
    std::vector<gfxtest::Ref<CSurfaceState>> surfaces;
    std::vector<gfxtest::Ref<CSurface2DResource>> resources;
};

// Red and blue on, green and alpha off: the disable bits 15 (green) and 17 (alpha) set, 16
// (red) and 14 (blue) clear; blending on: bit 13.
TEST_F(ColorBufferRecordsTest, ABoundColourBufferTakesItsWriteAndBlendEnables)
{
    Shader({0});
    Kernel().colorBuffers = {{0, 2}};
    context->Public.colorBuffers[0] = Target();
    const uint8_t enables[4] = {1, 0, 1, 0};
    std::memcpy(context->Gen4.RenderTargetComponentWriteEnables[0], enables, 4);
    context->Gen4.ColorBlendEnables[0] = 1;
    ASSERT_EQ(stream->GetBindingTablePointers(), 1u);
    const uint32_t dw0 = Dword(Record(2), 0);
    EXPECT_EQ(dw0 >> 13 & 0x1Fu, 0b10101u) << std::hex << dw0;
    EXPECT_EQ(dw0 >> 29, 1u) << "2D";
}

TEST_F(ColorBufferRecordsTest, WithColourWritesOffTheRecordIsOfTheNullTypeAndStillFiled)
{
    Shader({0});
    Kernel().colorBuffers = {{0, 1}};
    context->Public.colorBuffers[0] = Target();
    context->Gen4.ColorWriteEnable = 0;
    ASSERT_EQ(stream->GetBindingTablePointers(), 1u);
    EXPECT_EQ(Dword(Record(1), 0) >> 29, 7u);
    EXPECT_EQ(stream->GetIndirectBindingTableSlots()->GetElement(6).count, 1u);
}

// Depth-stencil 2D 640 x 480, levels 0 to 0, minimum array level 0: DW2 = 479 << 19 | 639 << 6
// (one level), DW3 depth 1, DW0 bit 10 set.
TEST_F(ColorBufferRecordsTest, TheNullRenderTargetIsSizedLikeTheDepthStencilSurface)
{
    Shader({0});
    Kernel().colorBuffers = {{0, 0}};
    context->Public.colorBuffers[0] = 0;
    context->Public.depthBuffer = Target(640, 480);
    ASSERT_EQ(stream->GetBindingTablePointers(), 1u);
    const unsigned char* record = Record(0);
    EXPECT_EQ(Dword(record, 2), 479u << 19 | 639u << 6);
    EXPECT_EQ(Dword(record, 3) >> 21, 0u);
    EXPECT_EQ(Dword(record, 0) >> 10 & 1u, 1u);
    EXPECT_EQ(stream->GetIndirectBindingTableSlots()->GetElement(6).count, 0u) << "not filed";

    // A 3D depth surface gives no size to take: 2, and the table is not stored.
    context->Public.depthBuffer = Register(
        gfxtest::MakeRef<CSurface3DState>(SURFACE_FORMAT(1), 0u, 8u, 8u, 0u, 0u, 0u, 3u, nullptr)
            .release());
    EXPECT_EQ(stream->GetBindingTablePointers(), 2u);
}

// Render targets at registers 0 and 2 (usage 0 and 1): k = 0 and 1.
TEST_F(ColorBufferRecordsTest, TheKthWrittenRenderTargetTakesTheKthIndex)
{
    Shader({0, ~0u, 1});
    Kernel().colorBuffers = {{0, 4}, {1, 6}};
    context->Public.colorBuffers[0] = Target();
    context->Public.colorBuffers[1] = Target();
    ASSERT_EQ(stream->GetBindingTablePointers(), 1u);
    EXPECT_NE(Dword(Table(), 4), 0u);
    EXPECT_NE(Dword(Table(), 6), 0u);
    EXPECT_NE(Dword(Table(), 4), Dword(Table(), 6));
}

// Blending on with source factor 9 (a second-source factor): the target of usage 1 gets no
// entry, k still counting it.
TEST_F(ColorBufferRecordsTest, WithDualSourceBlendingOnlyUsageIndexZeroGetsAnEntry)
{
    Shader({0, 1});
    Kernel().colorBuffers = {{0, 4}, {1, 6}};
    context->Public.colorBuffers[0] = Target();
    context->Public.colorBuffers[1] = Target();
    uint32_t* cc = context->Hardware.ColorCalculatorUnit.DW;
    cc[3] |= 1u << 12;
    cc[6] = (cc[6] & ~(0x1Fu << 24)) | 9u << 24;
    ASSERT_TRUE(sp->IsDualSourceBlendEnabled());
    ASSERT_EQ(stream->GetBindingTablePointers(), 1u);
    EXPECT_NE(Dword(Table(), 4), 0u);
    EXPECT_EQ(Dword(Table(), 6), 0u);
    EXPECT_EQ(stream->GetIndirectBindingTableSlots()->GetElement(6).count, 1u);
}
} // namespace
