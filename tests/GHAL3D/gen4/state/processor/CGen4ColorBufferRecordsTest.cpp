// Tests of the pixel unit's colour-buffer records and entries, against fields worked out by
// hand: the write and blend enables of a bound colour buffer, the null surface type while
// colour writes are off (still filed), the null render target sized like the depth-stencil
// surface (and refused for a kind it cannot take its size from), the k-th entry index of the
// written render targets, and dual-source blending, whose second source gets no entry; and
// the whole pixel table of a draw (two textures, a constant buffer and a render target) with
// its records, slot groups and relocation records, byte for byte against hand-worked records.
#include <cstring>
#include <list>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/PatchRecords.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/processor/CGen4StateProcessorStream.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "support/Gen4StreamFixture.h"
#include "support/StateProcessorFixture.h"

using namespace GHAL3D;
using gfxtest::BindingTableKernel;
using gfxtest::KernelUnit;

namespace
{
constexpr uint64_t kPixelTable = uint64_t(1) << 59;

// The kernel allocation the tests give a resource: a value the stream only copies.
const void* AllocationOf(unsigned int resourceHandle)
{
    return reinterpret_cast<const void*>(uintptr_t{resourceHandle} * 16);
}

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
    // A 2D resource of the handle and size, with its kernel allocation.
    CSurface2DResource* Resource(unsigned int handle, unsigned int width, unsigned int height)
    {
        resources.push_back(gfxtest::MakeRef<CSurface2DResource>(
            nullptr, handle, 4 * width, RESOURCE_ALLOCATION_TYPE_SURFACE,
            RESOURCE_MIPMAP_LAYOUT_MODE_DEFAULT, width, height, 1u, 1u, 1u,
            RESOURCE_SAMPLE_PATTERN_DEFAULT, 0u));
        resources.back()->SetKernelAllocation(AllocationOf(handle));
        return resources.back().get();
    }
    // A 2D surface over a 2D resource of its size.
    unsigned int Target(unsigned int width = 64, unsigned int height = 32)
    {
        return Register(gfxtest::MakeRef<CSurface2DState>(SURFACE_FORMAT(1), 0u, width, height, 0u,
                                                          0u, 0u, 0u, 0u, 0u, 0u, 0u,
                                                          Resource(0x500, width, height))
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

// The draw: a pixel shader sampling resources 0 and 1, reading constant buffer 0 and writing
// render target 0; its kernel's table has the system-thread entry first (unused here: no
// system routine), then the two resources, the constant buffer and the colour buffer.
//
// The table is the first thing the stream places in a fresh block (block + 64, 20 bytes);
// each record then starts on the next 64-byte boundary, in the order the writers run:
// resource 0 at +128, resource 1 at +192, the constant buffer at +256, the colour buffer at
// +320. An entry is its record's offset (offset / 32 in bits 31:5, bits 4:0 of the entry
// image 0).
//
// Records of family 7 (the default image: dword 0 0xE31C0000, then zeros; its format and type
// fields are rewritten for every surface, and no other bit of it is set):
// - resource 0, 2D, API format 88 (hardware 192), 256 x 128, levels 1 to 8, array 0 to 0:
//   dw0 type 1 << 29 | 192 << 18 = 0x23000000; dw2 127 << 19 | 255 << 6 | (8 - 1) << 2 =
//   0x03F83FDC; dw3 depth 0; dw4 minimum level 1 << 28 = 0x10000000.
// - resource 1, 2D, API format 90 (hardware 233, kept: not a render target), 64 x 64, level
//   0 to 0, array 2 to 5, vertical line stride 1 and offset 1: dw0 0x20000000 | 233 << 18 |
//   1 << 12 | 1 << 11 = 0x23A41800; dw2 63 << 19 | 63 << 6 = 0x01F80FC0; dw3 depth 5 - 2 = 3
//   << 21 = 0x00600000; dw4 minimum array element 2 << 17 = 0x00040000.
// - constant buffer 0, API format 5 (hardware 0), four 16-byte elements: dw0 buffer type 4 <<
//   29 = 0x80000000; dw2 last element 3 in the width field, 3 << 6 = 0xC0; dw3 pitch field
//   16 - 1 = 15 << 3 = 0x78.
// - render target 0, 2D, API format 90 (hardware 233, promoted to 192 for a render target),
//   640 x 480, level 2 to 2, array 0 to 0; colour writes on with red, green and alpha enabled
//   and blue off, blending on: dw0 0x20000000 | 192 << 18 | blue disable 1 << 14 | blend 1 <<
//   13 = 0x23006000; dw2 479 << 19 | 639 << 6 | level 2 << 2 = 0x0EF89FC8; dw3 and dw4 0
//   (no array: depth, view extent and minimum array element 0).
// Base addresses (dword 1) stay 0: the relocation records patch them.
TEST_F(ColorBufferRecordsTest, TheTableAndRecordsOfAWholeDrawAreTheHandWrittenOnes)
{
    pixel = gfxtest::MakeShader<CPixelShader>();
    ASSERT_EQ(pixel->Initialize(), 1u);
    pixel->DeclareResource(0, SHADER_RESOURCE_TYPE(2), SHADER_RESOURCE_RETURN_TYPE(1));
    pixel->DeclareResource(1, SHADER_RESOURCE_TYPE(2), SHADER_RESOURCE_RETURN_TYPE(1));
    pixel->DeclareConstantBuffer(0);
    pixel->DeclareOutput(0, SHADER_USAGE_COLOR, 0, SHADER_MASK(0xF));
    ASSERT_EQ(pixel->PostCompile(), 1u);
    context->Public.shaders[SHADER_TYPE_PIXEL] = sp->CreatePixelShader(pixel.get());

    context->Public.shaderResources[SHADER_TYPE_PIXEL][0] =
        Register(gfxtest::MakeRef<CSurface2DState>(SURFACE_FORMAT(88), 0u, 256u, 128u, 1u, 8u, 0u,
                                                   0u, 0u, 0u, 0u, 0u, Resource(0x301, 256, 128))
                     .release());
    context->Public.shaderResources[SHADER_TYPE_PIXEL][1] =
        Register(gfxtest::MakeRef<CSurface2DState>(SURFACE_FORMAT(90), 0u, 64u, 64u, 0u, 0u, 2u, 5u,
                                                   1u, 1u, 0u, 0u, Resource(0x302, 64, 64))
                     .release());
    gfxtest::Ref<CBufferResource> constants =
        gfxtest::MakeRef<CBufferResource>(nullptr, 0x303u, 64u, 0u);
    constants->SetKernelAllocation(AllocationOf(0x303));
    context->Public.constantBuffers[SHADER_TYPE_PIXEL][0] =
        Register(gfxtest::MakeRef<CConstantBufferState>(0u, 4u, constants.get()).release());
    context->Public.colorBuffers[0] =
        Register(gfxtest::MakeRef<CSurface2DState>(SURFACE_FORMAT(90), 0u, 640u, 480u, 2u, 2u, 0u,
                                                   0u, 0u, 0u, 0u, 0u, Resource(0x304, 640, 480))
                     .release());
    context->Gen4.ColorWriteEnable = 1;
    const uint8_t enables[4] = {1, 1, 0, 1};
    std::memcpy(context->Gen4.RenderTargetComponentWriteEnables[0], enables, 4);
    context->Gen4.ColorBlendEnables[0] = 1;

    BindingTableKernel& ps = Kernel();
    ps.SetEntries(5);
    ps.resources = {{0, 1}, {1, 2}};
    ps.constantBuffers = {{0, 3}};
    ps.colorBuffers = {{0, 4}};
    // The heap is dirtied first, so every byte checked below was written by the build.
    std::memset(h.SurfaceHeap(0), 0xEE,
                h.Manager()->GetInitialHeapSize(INDIRECT_STATE_TYPE_SURFACE));
    ASSERT_EQ(stream->GetBindingTablePointers(), 1u);

    const CIndirectState* block = stream->GetStreamBlock(SURFACE_STATE_STREAM_TYPE_WM);
    ASSERT_NE(block, nullptr);
    const uint64_t b = block->GetAddressOffset();
    ASSERT_EQ(stream->GetBindingTableOffset(GEN4_FIXED_FUNCTION_UNIT_WM), b + 64);
    ASSERT_EQ(stream->GetBindingTableEntries(GEN4_FIXED_FUNCTION_UNIT_WM), 5u);
    EXPECT_EQ(context->Hardware.BindingTablePointers.DW[5], b + 64);

    const uint32_t kTable[5] = {0, uint32_t(b + 128), uint32_t(b + 192), uint32_t(b + 256),
                                uint32_t(b + 320)};
    const unsigned char* table = h.SurfaceHeap(b + 64);
    for (unsigned int e = 0; e < 5; ++e)
    {
        EXPECT_EQ(Dword(table, e), kTable[e]) << "entry " << e;
    }

    const uint32_t kRecords[4][6] = {
        {0x23000000, 0, 0x03F83FDC, 0, 0x10000000, 0},
        {0x23A41800, 0, 0x01F80FC0, 0x00600000, 0x00040000, 0},
        {0x80000000, 0, 0x000000C0, 0x00000078, 0, 0},
        {0x23006000, 0, 0x0EF89FC8, 0, 0, 0},
    };
    for (unsigned int r = 0; r < 4; ++r)
    {
        const unsigned char* record = h.SurfaceHeap(b + 128 + 64 * r);
        for (unsigned int d = 0; d < 6; ++d)
        {
            EXPECT_EQ(Dword(record, d), kRecords[r][d])
                << std::hex << "record " << r << ", dword " << d;
        }
        // Nothing of the 64-byte slot past the 24-byte record is written.
        for (unsigned int d = 6; d < 16; ++d)
        {
            EXPECT_EQ(Dword(record, d), 0xEEEEEEEEu) << "record " << r << ", dword " << d;
        }
    }

    // Pixel resources in group 4 (slots 0 and 1), the constant buffer in group 5 (slot 0), the
    // colour buffer in group 6 (usage 0); one relocation record per record, in that order.
    const SSHSlots kGroups[kSSHSlotGroups] = {{0, 0},   {0, 0},   {0, 0},  {0, 0},
                                              {2, 0x3}, {1, 0x1}, {1, 0x1}};
    for (unsigned int g = 0; g < kSSHSlotGroups; ++g)
    {
        const SSHSlots group = stream->GetIndirectBindingTableSlots()->GetElement(g);
        EXPECT_EQ(group.count, kGroups[g].count) << "group " << g;
        EXPECT_EQ(group.slotMask, kGroups[g].slotMask) << "group " << g;
    }
    const CGen4StateProcessorStream::CDataBuffer* data = stream->GetIndirectBindingTableData();
    ASSERT_EQ(data->GetUsedSpace(), 4 * sizeof(SBindingRelocation));
    const unsigned int kResources[4] = {0x301, 0x302, 0x303, 0x304};
    for (unsigned int r = 0; r < 4; ++r)
    {
        SBindingRelocation record;
        std::memcpy(&record,
                    static_cast<const unsigned char*>(data->GetLinearAddress()) +
                        r * sizeof(record),
                    sizeof(record));
        EXPECT_EQ(record.slotWord | uint64_t{record.unused4} << 32, b + 128 + 64 * r) << r;
        EXPECT_EQ(record.patchRecord, AllocationOf(kResources[r])) << r;
    }
}
} // namespace
