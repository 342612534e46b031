// Tests of the surface-state image the state stream copies into its records (formats promoted
// for render targets, the 128-bpp clear, the fields of every kind, buffer extents that never
// wrap, the family forms of the data return format, tile offsets and cube-map corner mode)
// and of the binding-table and whole-image commands beside it.
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/processor/Gen4ConversionTables.h"
#include "support/Gen4StateProcessorFixture.h"
#include "support/StateProcessorFixture.h"

using namespace GHAL3D;

namespace
{
// Extracts the inclusive field hi:lo and shifts it down to bit 0, so Bits(x, 26, 18) masks with
// 0x1FF. The full-width case has its own branch because 1u << 32 is undefined.
uint32_t Bits(uint32_t dword, unsigned int hi, unsigned int lo)
{
    return (dword >> lo) & ((hi - lo >= 31) ? ~0u : ((1u << (hi - lo + 1)) - 1));
}

// The API format whose hardware format is `hardware`; SURFACE_FORMAT_COUNT when none.
unsigned int ApiFormatOf(uint32_t hardware)
{
    // The search goes upwards and stops at the first match, so when several API formats share a
    // hardware format the lowest one is returned.
    for (unsigned int f = 0; f < SURFACE_FORMAT_COUNT; ++f)
    {
        if (ConvertSurfaceFormat(f) == hardware)
        {
            return f;
        }
    }
    return SURFACE_FORMAT_COUNT;
}

// Holds one harness, raw pointers into it, and the surface states a test has made. Tests hand a
// state to sp and then read the resulting fields back through Image().
class SurfaceStateTest : public ::testing::Test
{
protected:
    void SetUp() override { Make(7); }
    void TearDown() override
    {
        states.clear();
        h.reset();
    }
    // Swaps in a fresh processor of another family or model. Pointers from Image(), Keep() or sp
    // taken before the call are dead afterwards. A failing ASSERT leaves just this function, not
    // the test that called it.
    void Make(unsigned int family, unsigned int model = 1)
    {
        states.clear();
        // The old harness is destroyed before the new one is constructed; a lone reset(new ...)
        // would have both alive at once.
        h.reset();
        h.reset(new gfxtest::Gen4StateProcessorHarness(family, model));
        ASSERT_EQ(h->Create(), 1u);
        sp = h->StateProcessor();
        context = sp->CurrentSWStateContext();
        ASSERT_NE(context, nullptr);
    }
    // Points into the live context, so a test can both read the result and plant stale bits before
    // a call.
    uint32_t* Image() const { return context->Hardware.SurfaceState.DW; }
    // Builds a state and hands its reference to `states`, so the raw pointer returned stays valid
    // until Make() or TearDown(). The release and re-wrap turn a Ref<T> into a Ref<CSurfaceState>,
    // so T has to derive from CSurfaceState.
    template <class T, class... Args> const T* Keep(Args&&... args)
    {
        gfxtest::Ref<T> state = gfxtest::MakeRef<T>(std::forward<Args>(args)...);
        const T* raw = state.get();
        states.emplace_back(state.release());
        return raw;
    }
    // The LOD and array bounds are inclusive: 1 to 4 is four levels. The resource is null, so
    // these tests cover the encoding of the view alone.
    const CSurface2DState* Surface2D(unsigned int format, unsigned int width, unsigned int height,
                                     unsigned int minLOD = 0, unsigned int maxLOD = 0,
                                     unsigned int minArray = 0, unsigned int maxArray = 0,
                                     unsigned int stride = 0, unsigned int strideOffset = 0)
    {
        return Keep<CSurface2DState>(static_cast<SURFACE_FORMAT>(format), 0u, width, height, minLOD,
                                     maxLOD, minArray, maxArray, stride, strideOffset, 0u, 0u,
                                     static_cast<CSurface2DResource*>(nullptr));
    }
    // A constant buffer: format 5, four 32-bit components (16 bytes) per element.
    const CBufferState* Buffer(unsigned int length)
    {
        return Keep<CConstantBufferState>(0u, length, static_cast<CBufferResource*>(nullptr));
    }

    std::unique_ptr<gfxtest::Gen4StateProcessorHarness> h;
    CGen4PrivateStateProcessor* sp = nullptr;
    SGen4StateProcessorContext* context = nullptr;
    std::vector<gfxtest::Ref<CSurfaceState>> states;
};

TEST_F(SurfaceStateTest, RenderTargetsTakeTheFormatWithAlphaAndTexturesKeepTheirs)
{
    // Hardware format codes: `sampled` is what a texture keeps, `written` what the same surface
    // gets as a render target.
    const struct
    {
        uint32_t sampled, written;
    } kPromotions[] = {{233, 192}, {234, 193}, {235, 199}, {236, 200}};
    for (const auto& row : kPromotions)
    {
        const unsigned int format = ApiFormatOf(row.sampled);
        if (format == SURFACE_FORMAT_COUNT)
        {
            continue; // no API format reaches this hardware format
        }
        SCOPED_TRACE(row.sampled);
        const CSurface2DState* surface = Surface2D(format, 16, 16);
        sp->SetSurfaceStateCommand(surface, true);
        EXPECT_EQ(Bits(Image()[0], 26, 18), row.written);
        // Going back to a texture with the same surface shows that the promotion is made in the
        // image and not stored in the surface.
        sp->SetSurfaceStateCommand(surface, false);
        EXPECT_EQ(Bits(Image()[0], 26, 18), row.sampled);
    }
    // Rows without an API format are skipped above, so this makes sure that at least the first row
    // was really tested.
    ASSERT_NE(ApiFormatOf(233), SURFACE_FORMAT_COUNT);
}

TEST_F(SurfaceStateTest, TwoDimensionalFieldsAndTheLevelsOfATextureAndARenderTarget)
{
    // Width 100, height 50, levels 1 to 4, array elements 2 to 5, and 1 for both stride and stride
    // offset. Sizes are stored minus one, hence 99 and 49 below.
    const CSurface2DState* surface = Surface2D(27, 100, 50, 1, 4, 2, 5, 1, 1);
    sp->SetSurfaceStateCommand(surface, false);
    EXPECT_EQ(Bits(Image()[0], 31, 29), 1u) << "2D";
    EXPECT_EQ(Bits(Image()[0], 12, 12), 1u);
    EXPECT_EQ(Bits(Image()[0], 11, 11), 1u);
    EXPECT_EQ(Bits(Image()[2], 18, 6), 99u);
    EXPECT_EQ(Bits(Image()[2], 31, 19), 49u);
    EXPECT_EQ(Bits(Image()[2], 5, 2), 3u) << "maximum - minimum LOD";
    EXPECT_EQ(Bits(Image()[4], 31, 28), 1u) << "minimum LOD";
    EXPECT_EQ(Bits(Image()[4], 27, 17), 2u);
    // Last element minus first, 5 - 2 = 3, while the first element itself goes into DW4.
    EXPECT_EQ(Bits(Image()[3], 31, 21), 3u);
    EXPECT_EQ(Bits(Image()[4], 16, 8), 0u);

    // As a render target one level is bound: the LOD field holds the level itself (1) instead of a
    // range, the minimum LOD field is 0, and the view extent takes the 5 - 2 = 3 that a texture
    // leaves at 0.
    sp->SetSurfaceStateCommand(surface, true);
    EXPECT_EQ(Bits(Image()[2], 5, 2), 1u) << "the render target's level";
    EXPECT_EQ(Bits(Image()[4], 16, 8), 3u) << "view extent";
    EXPECT_EQ(Bits(Image()[4], 31, 28), 0u);
}

TEST_F(SurfaceStateTest, TheOneHundredTwentyEightBitClearWritesFormatTwoAndAQuarterWidth)
{
    // The flag lives in the context, not in the surface, so it changes how the following
    // render-target calls are encoded. Width 64 becomes 64 / 4 - 1 = 15.
    context->Tail.Clear128BitPerPixelEnable = 1;
    sp->SetSurfaceStateCommand(Surface2D(27, 64, 8), true);
    EXPECT_EQ(Bits(Image()[0], 26, 18), 2u);
    EXPECT_EQ(Bits(Image()[2], 18, 6), 15u);
    // A width below four pixels gives 0, not a wrapped field.
    sp->SetSurfaceStateCommand(Surface2D(27, 2, 8), true);
    // 2 / 4 is 0, and 0 - 1 would fill the 13-bit field with 0x1FFF.
    EXPECT_EQ(Bits(Image()[2], 18, 6), 0u);
}

TEST_F(SurfaceStateTest, ABuffersLastByteIsSplitOverWidthHeightAndDepthAndNeverWraps)
{
    // The index of the last byte, length - 1, is cut into 7 bits of width, 13 of height and the
    // rest in depth. 0x100000 gives 0xFFFFF, which fills width and height; one byte more gives
    // 0x100000, which is bit 20 and so depth 1. Length 0 is held at 0 rather than wrapping.
    const struct
    {
        unsigned int length, width, height, depth;
    } kRows[] = {{1, 0, 0, 0}, {0x100000, 0x7F, 0x1FFF, 0}, {0x100001, 0, 0, 1}, {0, 0, 0, 0}};
    for (const auto& row : kRows)
    {
        SCOPED_TRACE(row.length);
        sp->SetSurfaceStateCommand(Buffer(row.length), false);
        EXPECT_EQ(Bits(Image()[0], 31, 29), 4u) << "buffer";
        EXPECT_EQ(Bits(Image()[2], 18, 6), row.width);
        EXPECT_EQ(Bits(Image()[2], 31, 19), row.height);
        EXPECT_EQ(Bits(Image()[3], 31, 21), row.depth);
        EXPECT_EQ(Bits(Image()[2], 5, 2), 0u);
        // For a constant buffer the element size is stored minus one, 16 - 1, unlike the vertex
        // buffer below, whose 12 goes in unchanged.
        EXPECT_EQ(Bits(Image()[3], 19, 3), 15u) << "16-byte elements";
    }
    // A vertex buffer's pitch field is its pitch.
    sp->SetSurfaceStateCommand(
        Keep<CVertexBufferState>(12u, 0u, 120u, static_cast<CBufferResource*>(nullptr)), false);
    EXPECT_EQ(Bits(Image()[3], 19, 3), 12u);
    EXPECT_EQ(Bits(Image()[2], 18, 6), 119u);
    // Without driver model 1 or 3 the pitch field stays the default's.
    Make(7, 2);
    sp->SetSurfaceStateCommand(Buffer(64), false);
    EXPECT_EQ(Bits(Image()[3], 19, 3),
              Bits(sp->DefaultSWStateContext()->Hardware.SurfaceState.DW[3], 19, 3));
}

TEST_F(SurfaceStateTest, WithoutAStateTheImageIsTheDefaultOne)
{
    // Fills the image with a real surface first, so that the null call has something to undo.
    sp->SetSurfaceStateCommand(Surface2D(27, 64, 8), false);
    sp->SetSurfaceStateCommand(nullptr, false);
    EXPECT_EQ(std::memcmp(Image(), sp->DefaultSWStateContext()->Hardware.SurfaceState.DW, 24), 0);
}

TEST_F(SurfaceStateTest, CubeFacesAreReversedAndFamilySevenSetsCornerModeForAllSix)
{
    // The six face bits are mirrored, bit 0 to bit 5: 0x3E (111110) becomes 0x1F (011111) and 0x01
    // becomes 0x20. Corner mode needs both family 7 and the full mask 0x3F.
    const struct
    {
        unsigned int family;
        uint32_t mask;
        uint32_t faces;
        uint32_t corner;
    } kRows[] = {{7, 0x3F, 0x3F, 1},
                 {7, 0x3E, 0x1F, 0},
                 {7, 0x01, 0x20, 0},
                 {4, 0x3F, 0x3F, 0},
                 {3, 0x3F, 0x3F, 0}};
    for (const auto& row : kRows)
    {
        SCOPED_TRACE(::testing::Message() << "family " << row.family << " mask " << row.mask);
        Make(row.family);
        const CSurfaceCubeState* cube =
            Keep<CSurfaceCubeState>(static_cast<SURFACE_FORMAT>(27), 0u, 32u, 32u, row.mask, 0u, 3u,
                                    0u, 0u, static_cast<CSurfaceCubeResource*>(nullptr));
        // Rows that expect 0 pass only if the command clears this bit, not merely leaves it unset.
        Image()[0] |= 1u << 9; // a corner mode left from an earlier surface
        sp->SetSurfaceStateCommand(cube, false);
        EXPECT_EQ(Bits(Image()[0], 31, 29), 3u) << "cube";
        EXPECT_EQ(Bits(Image()[0], 5, 0), row.faces);
        EXPECT_EQ(Bits(Image()[0], 9, 9), row.corner);
        EXPECT_EQ(Bits(Image()[2], 5, 2), 3u);
        EXPECT_EQ(Bits(Image()[3], 31, 21), 0u);
    }
}

TEST_F(SurfaceStateTest, DataReturnFormatIsFamilyThreesAndTileOffsetsTheOtherFamilies)
{
    // Each setter is called on every family, and where it does not apply the field has to read 0.
    // Family 3 reduces the format 3 to a single bit, 27.
    for (unsigned int family : {3u, 4u, 7u})
    {
        SCOPED_TRACE(family);
        Make(family);
        sp->SetSurfaceStateDataReturnFormat(3);
        EXPECT_EQ(Bits(Image()[0], 27, 27), family == 3 ? 1u : 0u);
        sp->SetSurfaceStateTileOffsets(0x55, 0x9);
        EXPECT_EQ(Bits(Image()[5], 31, 25), family == 3 ? 0u : 0x55u);
        EXPECT_EQ(Bits(Image()[5], 23, 20), family == 3 ? 0u : 0x9u);
    }
}

TEST_F(SurfaceStateTest, RenderTargetSettersWriteTheirFieldsAndZeroCountsDoNotWrap)
{
    sp->SetSurfaceStateCommand(Surface2D(27, 16, 16), true);
    sp->SetSurfaceStateType(G4HDL::GFX3DSTATE_SURFACETYPE_NULL);
    EXPECT_EQ(Bits(Image()[0], 31, 29), 7u);
    // The hardware bits are disables, so the enables are inverted: red and blue on, green and
    // alpha off gives 1010 from bit 17 down to bit 14.
    sp->SetSurfaceStateRenderTargetComponentWriteEnables(SVector4<bool>{true, false, true, false});
    EXPECT_EQ(Bits(Image()[0], 17, 14), 0b1010u) << "alpha, red, green, blue write disables";
    sp->SetSurfaceStateColorBlendEnable(true);
    EXPECT_EQ(Bits(Image()[0], 13, 13), 1u);
    sp->SetSurfaceStateRenderTargetDimensions(640, 480, 6, 3, 3, 5);
    EXPECT_EQ(Bits(Image()[0], 10, 10), 1u);
    EXPECT_EQ(Bits(Image()[2], 18, 6), 639u);
    EXPECT_EQ(Bits(Image()[2], 31, 19), 479u);
    EXPECT_EQ(Bits(Image()[2], 5, 2), 2u);
    EXPECT_EQ(Bits(Image()[3], 31, 21), 5u);
    EXPECT_EQ(Bits(Image()[4], 27, 17), 5u);
    // Minus one on a zero count would set every bit of its field. Bits 31:2 of DW2 cover height,
    // width and the level field in one comparison.
    sp->SetSurfaceStateRenderTargetDimensions(0, 0, 0, 0, 0, 0);
    EXPECT_EQ(Bits(Image()[2], 31, 2), 0u);
    EXPECT_EQ(Bits(Image()[3], 31, 21), 0u);
}

TEST_F(SurfaceStateTest, BindingTablePointersTakeOnlyAlignedOffsets)
{
    context->SetDirectStateDirtyFlags(0, 0);
    const uint32_t before = context->Hardware.BindingTablePointers.DW[2];
    // 0x1010 is a multiple of 16 but not of 32, so both the pointer and the dirty flag must stay
    // as they are.
    sp->SetBindingTableGeometryShaderPointer(reinterpret_cast<const void*>(uintptr_t{0x1010}));
    EXPECT_EQ(context->Hardware.BindingTablePointers.DW[2], before);
    EXPECT_FALSE(context->IsDirectStateDirty(DIRECT_STATE_DIRTY_BINDING_TABLE_POINTERS));
    sp->SetBindingTableGeometryShaderPointer(reinterpret_cast<const void*>(uintptr_t{0x1020}));
    EXPECT_EQ(context->Hardware.BindingTablePointers.DW[2] & ~0x1Fu, 0x1020u);
    EXPECT_TRUE(context->IsDirectStateDirty(DIRECT_STATE_DIRTY_BINDING_TABLE_POINTERS));

    // The one-entry image: offset / 32 into bits 31:5, bits 4:0 kept.
    context->Hardware.BindingTableState.DW[0] = 0x1F;
    // 0x2040 / 32 is 0x102, which shifted into bits 31:5 reads 0x2040 again; with the low bits
    // kept the entry is 0x205F.
    sp->SetBindingTableStateCommand(reinterpret_cast<const void*>(uintptr_t{0x2040}));
    uint32_t entry = 0;
    sp->GetBindingTableStateCommand(&entry);
    EXPECT_EQ(entry, (0x2040u / 32) << 5 | 0x1Fu);
}

TEST_F(SurfaceStateTest, WholeImagesAreCopiedInWithTheirFlagsAndOut)
{
    // Each row pairs a setter with its getter, the image size in bytes and the direct-state flag
    // the setter raises.
    const struct
    {
        void (CGen4PrivateStateProcessor::*set)(const void*);
        void (CGen4PrivateStateProcessor::*get)(void*) const;
        unsigned int bytes;
        unsigned int flag;
    } kImages[] = {
        {&CGen4PrivateStateProcessor::SetBindingTablePointersCommand,
         &CGen4PrivateStateProcessor::GetBindingTablePointersCommand, 24,
         DIRECT_STATE_DIRTY_BINDING_TABLE_POINTERS},
        {&CGen4PrivateStateProcessor::SetCommandStreamerUnitCommand,
         &CGen4PrivateStateProcessor::GetCommandStreamerUnitCommand, 8,
         DIRECT_STATE_DIRTY_COMMAND_STREAMER_URB},
        {&CGen4PrivateStateProcessor::SetConstantBufferCommand,
         &CGen4PrivateStateProcessor::GetConstantBufferCommand, 8,
         DIRECT_STATE_DIRTY_CONSTANT_BUFFER},
        {&CGen4PrivateStateProcessor::SetSystemInstructionPointerCommand,
         &CGen4PrivateStateProcessor::GetSystemInstructionPointerCommand, 8,
         DIRECT_STATE_DIRTY_SYSTEM_INSTRUCTION_POINTER},
    };
    EXPECT_EQ(sp->GetBindingTablePointersCommandSize(), 24u);
    EXPECT_EQ(sp->GetCommandStreamerUnitCommandSize(), 8u);
    EXPECT_EQ(sp->GetConstantBufferCommandSize(), 8u);
    EXPECT_EQ(sp->GetSystemInstructionPointerCommandSize(), 8u);
    EXPECT_EQ(sp->GetBindingTableStateCommandSize(), 4u);
    EXPECT_EQ(sp->GetSurfaceStateCommandSize(), 24u);
    for (const auto& image : kImages)
    {
        SCOPED_TRACE(image.flag);
        // The direct flags span two words, and both are cleared so that a flag seen later comes
        // from this setter.
        context->SetDirectStateDirtyFlags(0, 0);
        context->SetDirectStateDirtyFlags(1, 0);
        // Sized for the largest image, 24 bytes; for the 8-byte ones just the front of the buffers
        // is compared. The bytes 0x40 to 0x57 all differ, so a shifted copy would not match.
        unsigned char in[24];
        for (unsigned int b = 0; b < sizeof(in); ++b)
        {
            in[b] = static_cast<unsigned char>(0x40 + b);
        }
        (sp->*image.set)(in);
        EXPECT_TRUE(context->IsDirectStateDirty(image.flag));
        unsigned char out[24] = {};
        (sp->*image.get)(out);
        EXPECT_EQ(std::memcmp(in, out, image.bytes), 0);
    }
}

TEST_F(SurfaceStateTest, TheSystemInstructionPointerTakesOnlyAKernelAlignedOffset)
{
    const uint32_t alignment = sp->HwCaps().Kernel.GetWord(G4HDL::KERNELCAPS_KERNEL_ALIGNMENT);
    // With an alignment of at least 16, alignment + 8 is certain to be misaligned and the ~0xF
    // mask below cannot cut into a valid offset.
    ASSERT_GE(alignment, 16u);
    context->SetDirectStateDirtyFlags(0, 0);
    const uint32_t before = context->Hardware.SystemInstructionPointer.DW[1];
    sp->SetSystemInstructionPointer(reinterpret_cast<const void*>(uintptr_t{alignment + 8}));
    EXPECT_EQ(context->Hardware.SystemInstructionPointer.DW[1], before);
    EXPECT_FALSE(context->IsDirectStateDirty(DIRECT_STATE_DIRTY_SYSTEM_INSTRUCTION_POINTER));
    sp->SetSystemInstructionPointer(reinterpret_cast<const void*>(uintptr_t{3 * alignment}));
    EXPECT_EQ(context->Hardware.SystemInstructionPointer.DW[1] & ~0xFu, 3 * alignment);
    EXPECT_TRUE(context->IsDirectStateDirty(DIRECT_STATE_DIRTY_SYSTEM_INSTRUCTION_POINTER));
}
} // namespace
