// Tests of the Gen4 state stream on a real Gen4 state processor and the real Gen4
// indirect-state memory manager: stream space in blocks (first offsets, full blocks handed back
// or parked, lost blocks, refusals, the driver models without streams), the slot groups with
// their relocation records in group order, the five binding tables with their entries, the
// system-routine surface in group 6, the geometry table's stream-output surfaces, the blocks
// marked in use, and the stream's creation under allocation failure.
#include <algorithm>
#include <cstring>
#include <list>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/api/CIndirectStateMemoryManager.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/processor/CGen4StateProcessorStream.h"
#include "GHAL3D/gen4/state/processor/Gen4ConversionTables.h"
#include "GHAL3D/shader/CGeometryShader.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CStreamOutput.h"
#include "GHAL3D/shader/CVertexShader.h"
#include "support/AllocFailure.h"
#include "support/Gen4StreamFixture.h"
#include "support/StateProcessorFixture.h"

using namespace GHAL3D;
using gfxtest::BindingTableKernel;
using gfxtest::KernelUnit;

namespace
{
constexpr unsigned int kBlock = CGen4StateProcessorStream::kBlockSize;
// Bits of the bind-pipeline flags that ask for the five binding tables.
constexpr uint64_t kAllTables = uint64_t(0x1F) << 55;

uint32_t Dword(const unsigned char* bytes, unsigned int index)
{
    uint32_t dword = 0;
    std::memcpy(&dword, bytes + 4 * index, sizeof(dword));
    return dword;
}

uint64_t Offset(const unsigned char* offset)
{
    return reinterpret_cast<uintptr_t>(offset);
}

// The kernel allocation the tests give the resource of a kernel handle: a value the stream
// only copies, so a made-up address serves.
const void* AllocationOf(unsigned int resourceHandle)
{
    return reinterpret_cast<const void*>(uintptr_t{resourceHandle} * 16);
}

// A relocation record as the tests read it.
struct SRelocation
{
    uint64_t surfaceStateOffset;
    uint64_t resourceHandle; // the kernel handle whose allocation the record carries
};

class StreamTest : public ::testing::Test
{
protected:
    void SetUp() override { Make(7, 1); }
    void TearDown() override
    {
        surfaces.clear();
        if (h)
        {
            EXPECT_EQ(h->ghal.BadReleases(), 0u);
        }
    }
    void Make(unsigned int family, unsigned int model)
    {
        surfaces.clear();
        kernels.clear();
        h.reset();
        h.reset(new gfxtest::Gen4StreamHarness(family, model));
        ASSERT_EQ(h->Create(), 1u);
        sp = h->StateProcessor();
        stream = h->Stream();
        context = h->Current();
        ASSERT_NE(stream, nullptr);
    }

    unsigned char* Table(SURFACE_STATE_STREAM_TYPE s, unsigned int entries, unsigned char*& offset,
                         RETVAL expected = 1)
    {
        unsigned char* cpu = nullptr;
        offset = nullptr;
        EXPECT_EQ(stream->GetBindingTableStreamSpace(s, entries, cpu, offset), expected);
        return cpu;
    }
    uint64_t BlockOffset(SURFACE_STATE_STREAM_TYPE s) const
    {
        const CIndirectState* block = stream->GetStreamBlock(s);
        return block != nullptr ? block->GetAddressOffset() : ~uint64_t(0);
    }

    // A buffer surface state over a new buffer resource of the kernel handle, registered with
    // the state processor.
    unsigned int Surface(unsigned int resourceHandle, unsigned int size = 1024,
                         void* address = nullptr)
    {
        gfxtest::Ref<CBufferResource> resource =
            gfxtest::MakeRef<CBufferResource>(address, resourceHandle, size, 0u);
        resource->SetKernelAllocation(AllocationOf(resourceHandle));
        gfxtest::Ref<CBufferState> state = gfxtest::MakeRef<CBufferState>(
            static_cast<SURFACE_FORMAT>(27), 0u, size, resource.get());
        const unsigned int handle = sp->CreateSurfaceState(state.get());
        EXPECT_NE(handle, 0u);
        surfaces.push_back(std::move(state));
        return handle;
    }
    // The unit's current kernel with the entries.
    BindingTableKernel& Kernel(KernelUnit unit, unsigned int entries)
    {
        kernels.emplace_back(sp->HwCaps().Kernel, static_cast<unsigned int>(kernels.size() + 1),
                             entries);
        h->TestCache().SetKernelEntry(unit, &kernels.back().entry);
        return kernels.back().program;
    }
    // Every unit runs, every table is asked for.
    void RunAllUnits()
    {
        std::memset(context->Gen4.UnitEnables, 1, sizeof(context->Gen4.UnitEnables));
        context->Gen4.BindPipelineDirtyFlags = kAllTables;
    }

    const SSHSlots Group(unsigned int g) const
    {
        return stream->GetIndirectBindingTableSlots()->GetElement(g);
    }
    std::vector<SRelocation> Relocations() const
    {
        const CGen4StateProcessorStream::CDataBuffer* data = stream->GetIndirectBindingTableData();
        std::vector<SRelocation> records;
        const unsigned char* bytes = static_cast<const unsigned char*>(data->GetLinearAddress());
        for (unsigned int r = 0; r < data->GetUsedSpace() / sizeof(SBindingRelocation); ++r)
        {
            SBindingRelocation record;
            std::memcpy(&record, bytes + r * sizeof(record), sizeof(record));
            records.push_back({record.slotWord | uint64_t{record.unused4} << 32,
                               reinterpret_cast<uintptr_t>(record.patchRecord) / 16});
        }
        return records;
    }
    // The table of a unit as the GPU reads it.
    const unsigned char* UnitTable(unsigned int unit) const
    {
        return h->SurfaceHeap(stream->GetBindingTableOffset(unit));
    }

    std::unique_ptr<gfxtest::Gen4StreamHarness> h;
    CGen4PrivateStateProcessor* sp = nullptr;
    CGen4StateProcessorStream* stream = nullptr;
    SGen4StateProcessorContext* context = nullptr;
    std::vector<gfxtest::Ref<CBufferState>> surfaces;
    std::list<gfxtest::BindingTableKernelSlot> kernels;
};

// ----- stream space -----

TEST_F(StreamTest, TheFirstTableStandsSixtyFourBytesIntoAFreshBlockZeroFilled)
{
    // The whole heap is dirtied first, so the zeros come from the request.
    unsigned char* heap = h->SurfaceHeap(0);
    std::memset(heap + 64, 0xEE,
                h->Manager()->GetInitialHeapSize(INDIRECT_STATE_TYPE_SURFACE) - 64);
    unsigned char* offset = nullptr;
    unsigned char* cpu = Table(SURFACE_STATE_STREAM_TYPE_WM, 8, offset);
    const uint64_t block = BlockOffset(SURFACE_STATE_STREAM_TYPE_WM);
    EXPECT_EQ(Offset(offset), block + 64);
    EXPECT_EQ(cpu, h->SurfaceHeap(block + 64));
    EXPECT_TRUE(std::all_of(cpu, cpu + 32, [](unsigned char b) { return b == 0; }));
    EXPECT_EQ(cpu[32], 0xEE) << "nothing past the table is touched";
    // A one-entry table still starts on the next 64-byte boundary.
    Table(SURFACE_STATE_STREAM_TYPE_WM, 1, offset);
    EXPECT_EQ(Offset(offset), block + 128);
    Table(SURFACE_STATE_STREAM_TYPE_WM, 1, offset);
    EXPECT_EQ(Offset(offset), block + 192);
    EXPECT_EQ(h->Scripted()->allocations[INDIRECT_STATE_TYPE_SURFACE], 1u);
}

// Two tables of 16,000 bytes fill a block (64 + 16,064 + 16,000 = 32,128); the third goes to
// a fresh block, whole, and the full one is handed back to the manager.
TEST_F(StreamTest, AFullBlockGoesBackAndTheTableIsServedWholeFromAFreshBlock)
{
    unsigned char* offset = nullptr;
    Table(SURFACE_STATE_STREAM_TYPE_VS, 4000, offset);
    const CIndirectState* first = stream->GetStreamBlock(SURFACE_STATE_STREAM_TYPE_VS);
    const uint64_t firstOffset = first->GetAddressOffset();
    Table(SURFACE_STATE_STREAM_TYPE_VS, 4000, offset);
    EXPECT_EQ(Offset(offset), firstOffset + 64 + 16000);
    EXPECT_EQ(h->Scripted()->deallocations[INDIRECT_STATE_TYPE_SURFACE], 0u);

    Table(SURFACE_STATE_STREAM_TYPE_VS, 4000, offset);
    ASSERT_EQ(h->Scripted()->givenBack.size(), 1u);
    EXPECT_EQ(h->Scripted()->givenBack[0], first);
    EXPECT_EQ(Offset(offset), BlockOffset(SURFACE_STATE_STREAM_TYPE_VS) + 64);
    EXPECT_EQ(stream->GetPendingBlock(SURFACE_STATE_STREAM_TYPE_VS), nullptr);
}

// Tables of random sizes up to a whole block: each lies inside the block the stream holds
// after the request, past its first 64 bytes, on a 64-byte boundary, zero-filled.
TEST_F(StreamTest, NoTableEverStraddlesTwoBlocks)
{
    std::mt19937 random(26);
    std::uniform_int_distribution<unsigned int> entries(1, (kBlock - 64) / 4);
    for (unsigned int i = 0; i < 400; ++i)
    {
        const unsigned int n = i % 4 == 0 ? entries(random) : entries(random) % 700 + 1;
        SCOPED_TRACE(::testing::Message() << "request " << i << ", " << n << " entries");
        unsigned char* offset = nullptr;
        unsigned char* cpu = Table(SURFACE_STATE_STREAM_TYPE_GS, n, offset);
        ASSERT_NE(cpu, nullptr);
        const uint64_t block = BlockOffset(SURFACE_STATE_STREAM_TYPE_GS);
        EXPECT_GE(Offset(offset), block + 64);
        EXPECT_LE(Offset(offset) + 4 * n, block + kBlock);
        EXPECT_EQ(Offset(offset) % 64, 0u);
        EXPECT_EQ(cpu, h->SurfaceHeap(Offset(offset)));
        EXPECT_TRUE(std::all_of(cpu, cpu + 4 * n, [](unsigned char b) { return b == 0; }));
        std::memset(cpu, 0xA5, 4 * n); // the next table must be cleared again
    }
}

// 511 records of 24 bytes fill a block at 64 bytes each (64 + 511 x 64 = 32,768); the next
// one parks the full block as pending, and the stream's next table hands it back.
TEST_F(StreamTest, AFullSurfaceStateBlockIsParkedUntilTheStreamsNextTable)
{
    unsigned char* cpu = nullptr;
    unsigned char* offset = nullptr;
    for (unsigned int r = 0; r < 511; ++r)
    {
        ASSERT_EQ(
            stream->GetSurfaceStateStreamSpace(SURFACE_STATE_STREAM_TYPE_CLIP, r, cpu, offset), 1u);
    }
    const CIndirectState* full = stream->GetStreamBlock(SURFACE_STATE_STREAM_TYPE_CLIP);
    EXPECT_EQ(Offset(offset), full->GetAddressOffset() + kBlock - 64);
    ASSERT_EQ(stream->GetSurfaceStateStreamSpace(SURFACE_STATE_STREAM_TYPE_CLIP, 0, cpu, offset),
              1u);
    EXPECT_EQ(stream->GetPendingBlock(SURFACE_STATE_STREAM_TYPE_CLIP), full);
    EXPECT_EQ(Offset(offset), BlockOffset(SURFACE_STATE_STREAM_TYPE_CLIP) + 64);
    EXPECT_EQ(h->Scripted()->deallocations[INDIRECT_STATE_TYPE_SURFACE], 0u) << "kept";

    Table(SURFACE_STATE_STREAM_TYPE_CLIP, 4, offset);
    EXPECT_EQ(stream->GetPendingBlock(SURFACE_STATE_STREAM_TYPE_CLIP), nullptr);
    ASSERT_EQ(h->Scripted()->givenBack.size(), 1u);
    EXPECT_EQ(h->Scripted()->givenBack[0], full);
}

TEST_F(StreamTest, ALostBlockIsPlacedAgainAndItsAllocatorStartsOver)
{
    unsigned char* offset = nullptr;
    Table(SURFACE_STATE_STREAM_TYPE_SF, 16, offset);
    Table(SURFACE_STATE_STREAM_TYPE_SF, 16, offset);
    EXPECT_EQ(Offset(offset), BlockOffset(SURFACE_STATE_STREAM_TYPE_SF) + 128);
    ASSERT_EQ(h->Manager()->SetIndirectStateLost(INDIRECT_STATE_TYPE_SURFACE), 1u);
    ASSERT_TRUE(stream->GetStreamBlock(SURFACE_STATE_STREAM_TYPE_SF)->IsLost());

    unsigned char* cpu = Table(SURFACE_STATE_STREAM_TYPE_SF, 16, offset);
    const CIndirectState* block = stream->GetStreamBlock(SURFACE_STATE_STREAM_TYPE_SF);
    ASSERT_NE(block, nullptr);
    EXPECT_FALSE(block->IsLost());
    EXPECT_EQ(Offset(offset), block->GetAddressOffset() + 64);
    EXPECT_EQ(cpu, h->SurfaceHeap(Offset(offset)));
}

TEST_F(StreamTest, ARequestLargerThanAFreshBlockIsRefusedBeforeAnyBlockMoves)
{
    unsigned char* offset = nullptr;
    Table(SURFACE_STATE_STREAM_TYPE_WM, (kBlock - 64) / 4 + 1, offset, 2);
    Table(SURFACE_STATE_STREAM_TYPE_WM, 0xFFFFFFFFu, offset, 2);
    EXPECT_EQ(h->Scripted()->allocations[INDIRECT_STATE_TYPE_SURFACE], 0u);
    EXPECT_EQ(stream->GetStreamBlock(SURFACE_STATE_STREAM_TYPE_WM), nullptr);
    Table(SURFACE_STATE_STREAM_TYPE_WM, (kBlock - 64) / 4, offset);
    EXPECT_EQ(Offset(offset), BlockOffset(SURFACE_STATE_STREAM_TYPE_WM) + 64);
    unsigned char* cpu = nullptr;
    EXPECT_EQ(stream->GetGeneralStateStreamSpace(GENERAL_STATE_STREAM_TYPE_0, kBlock, cpu, offset),
              2u);
    EXPECT_EQ(stream->GetBindingTableStreamSpace(SURFACE_STATE_STREAM_TYPE(5), 1, cpu, offset), 2u);
}

TEST_F(StreamTest, TheManagersRefusalsPassThroughUnchanged)
{
    for (RETVAL refusal : {RETVAL(0x10000), RETVAL(0x20000), RETVAL(4), RETVAL(8), RETVAL(0)})
    {
        SCOPED_TRACE(refusal);
        h->Scripted()->Script(1, refusal);
        unsigned char* offset = nullptr;
        Table(SURFACE_STATE_STREAM_TYPE_VS, 4, offset, refusal);
        EXPECT_EQ(stream->GetStreamBlock(SURFACE_STATE_STREAM_TYPE_VS), nullptr);
        unsigned char* cpu = nullptr;
        h->Scripted()->Script(1, refusal);
        EXPECT_EQ(stream->GetGeneralStateStreamSpace(GENERAL_STATE_STREAM_TYPE_0, 64, cpu, offset),
                  refusal);
    }
    unsigned char* offset = nullptr;
    Table(SURFACE_STATE_STREAM_TYPE_VS, 4, offset);
}

// Driver model 2: no surface-state streams, so a table can only go into memory the caller
// gives; without any, nothing is written and the request fails. Driver model 3 has the
// streams but no slot groups.
TEST_F(StreamTest, WithoutDriverModelOneOrThreeTablesGoOnlyIntoCallerMemory)
{
    Make(7, 2);
    EXPECT_EQ(stream->GetIndirectBindingTableSlots(), nullptr);
    unsigned char* cpu = nullptr;
    unsigned char* offset = reinterpret_cast<unsigned char*>(uintptr_t(0x40));
    EXPECT_EQ(stream->GetBindingTableStreamSpace(SURFACE_STATE_STREAM_TYPE_VS, 4, cpu, offset), 2u);
    EXPECT_EQ(cpu, nullptr);
    EXPECT_EQ(Offset(offset), 0x40u);
    unsigned char memory[20];
    std::memset(memory, 0xCC, sizeof(memory));
    cpu = memory;
    EXPECT_EQ(stream->GetBindingTableStreamSpace(SURFACE_STATE_STREAM_TYPE_VS, 4, cpu, offset), 1u);
    EXPECT_TRUE(std::all_of(memory, memory + 16, [](unsigned char b) { return b == 0; }));
    EXPECT_EQ(memory[16], 0xCC);
    EXPECT_EQ(cpu, memory);
    cpu = nullptr;
    EXPECT_EQ(stream->GetSurfaceStateStreamSpace(SURFACE_STATE_STREAM_TYPE_VS, 0, cpu, offset), 1u);
    EXPECT_EQ(cpu, nullptr);
    EXPECT_EQ(Offset(offset), 0x40u);
    EXPECT_EQ(h->Scripted()->allocations[INDIRECT_STATE_TYPE_SURFACE], 0u);

    Make(7, 3);
    EXPECT_EQ(stream->GetIndirectBindingTableSlots(), nullptr);
    EXPECT_EQ(stream->GetIndirectBindingTableData(), nullptr);
    Table(SURFACE_STATE_STREAM_TYPE_VS, 4, offset);
    EXPECT_EQ(Offset(offset), BlockOffset(SURFACE_STATE_STREAM_TYPE_VS) + 64);
}

// ----- slot groups -----

TEST_F(StreamTest, EveryStageAndKindHasItsSlotGroupAndNoOtherCombinationOne)
{
    struct Row
    {
        SHADER_TYPE type;
        SURFACE_ARRAY_STATE_TYPE kind;
        int group; // -1: none
    };
    const Row kRows[] = {
        {SHADER_TYPE_VERTEX, SURFACE_ARRAY_STATE_TYPE_RESOURCE, 0},
        {SHADER_TYPE_VERTEX, SURFACE_ARRAY_STATE_TYPE_CONSTANT_BUFFER, 1},
        {SHADER_TYPE_GEOMETRY, SURFACE_ARRAY_STATE_TYPE_RESOURCE, 2},
        {SHADER_TYPE_GEOMETRY, SURFACE_ARRAY_STATE_TYPE_CONSTANT_BUFFER, 3},
        {SHADER_TYPE_PIXEL, SURFACE_ARRAY_STATE_TYPE_RESOURCE, 4},
        {SHADER_TYPE_PIXEL, SURFACE_ARRAY_STATE_TYPE_CONSTANT_BUFFER, 5},
        {SHADER_TYPE_PIXEL, SURFACE_ARRAY_STATE_TYPE_COLOR_BUFFER, 6},
        {SHADER_TYPE_PIXEL, SURFACE_ARRAY_STATE_TYPE_SYSTEM_INSTRUCTION, -1},
        {SHADER_TYPE_VERTEX, SURFACE_ARRAY_STATE_TYPE_COLOR_BUFFER, -1},
        {SHADER_TYPE_GEOMETRY, SURFACE_ARRAY_STATE_TYPE_SYSTEM_INSTRUCTION, -1},
        {SHADER_TYPE(1), SURFACE_ARRAY_STATE_TYPE_RESOURCE, -1},
        {SHADER_TYPE(5), SURFACE_ARRAY_STATE_TYPE_CONSTANT_BUFFER, -1},
        {SHADER_TYPE_PIXEL, SURFACE_ARRAY_STATE_TYPE(4), -1},
    };
    for (const Row& row : kRows)
    {
        SCOPED_TRACE(::testing::Message() << "type " << row.type << ", kind " << row.kind);
        stream->InitStreamedResourceList();
        const RETVAL result = stream->UpdateStreamedResourceSlots(
            row.type, GEN4_FIXED_FUNCTION_UNIT_SYSTEM, 35, row.kind);
        EXPECT_EQ(result, 1u) << "a pair without a group is ignored";
        for (unsigned int g = 0; g < kSSHSlotGroups; ++g)
        {
            const bool filed = static_cast<int>(g) == row.group;
            EXPECT_EQ(Group(g).count, filed ? 1u : 0u) << "group " << g;
            EXPECT_EQ(Group(g).slotMask, filed ? 0x8u : 0u) << "slot 35 is bit 3";
        }
    }
    // Slots of one group gather in its mask.
    stream->InitStreamedResourceList();
    stream->UpdateStreamedResourceSlots(SHADER_TYPE_PIXEL, GEN4_FIXED_FUNCTION_UNIT_WM, 3,
                                        SURFACE_ARRAY_STATE_TYPE_RESOURCE);
    stream->UpdateStreamedResourceSlots(SHADER_TYPE_PIXEL, GEN4_FIXED_FUNCTION_UNIT_WM, 0,
                                        SURFACE_ARRAY_STATE_TYPE_RESOURCE);
    EXPECT_EQ(Group(4).count, 2u);
    EXPECT_EQ(Group(4).slotMask, 0x9u);
}

// ----- binding tables -----

// A unit that does not run, or whose kernel has no entries, has no table: offset 0, count 0,
// its stream not in use. A unit whose bit is clear keeps its last table.
TEST_F(StreamTest, AUnitKeepsItsLastTableUntilItsBitIsSetAndHasNoneWithoutEntries)
{
    RunAllUnits();
    Kernel(KernelUnit::VertexShader, 3);
    Kernel(KernelUnit::Clipper, 0);
    context->Gen4.UnitEnables[GEN4_UNIT_ENABLE_SF_NEEDED] = 0;
    Kernel(KernelUnit::Setup, 2);
    ASSERT_EQ(stream->GetBindingTablePointers(), 1u);
    const uint64_t vsTable = stream->GetBindingTableOffset(GEN4_FIXED_FUNCTION_UNIT_VS);
    EXPECT_EQ(vsTable, BlockOffset(SURFACE_STATE_STREAM_TYPE_VS) + 64);
    EXPECT_EQ(stream->GetBindingTableEntries(GEN4_FIXED_FUNCTION_UNIT_VS), 3u);
    EXPECT_TRUE(stream->IsStreamInUse(SURFACE_STATE_STREAM_TYPE_VS));
    for (unsigned int unit = GEN4_FIXED_FUNCTION_UNIT_GS; unit <= GEN4_FIXED_FUNCTION_UNIT_WM;
         ++unit)
    {
        SCOPED_TRACE(unit);
        EXPECT_EQ(stream->GetBindingTableOffset(unit), 0u);
        EXPECT_EQ(stream->GetBindingTableEntries(unit), 0u);
        EXPECT_FALSE(stream->IsStreamInUse(static_cast<SURFACE_STATE_STREAM_TYPE>(unit)));
        EXPECT_EQ(stream->GetStreamBlock(static_cast<SURFACE_STATE_STREAM_TYPE>(unit)), nullptr);
    }

    // Clean: the same table, nothing new placed; the kernel's new size is not looked at.
    context->Gen4.BindPipelineDirtyFlags = 0;
    kernels.front().program.SetEntries(9);
    ASSERT_EQ(stream->GetBindingTablePointers(), 1u);
    EXPECT_EQ(stream->GetBindingTableOffset(GEN4_FIXED_FUNCTION_UNIT_VS), vsTable);
    EXPECT_EQ(stream->GetBindingTableEntries(GEN4_FIXED_FUNCTION_UNIT_VS), 3u);
    EXPECT_TRUE(stream->IsStreamInUse(SURFACE_STATE_STREAM_TYPE_VS));
    EXPECT_EQ(h->Scripted()->allocations[INDIRECT_STATE_TYPE_SURFACE], 1u);

    // Dirty again, and the vertex unit no longer runs.
    context->Gen4.BindPipelineDirtyFlags = kAllTables;
    context->Gen4.UnitEnables[GEN4_UNIT_ENABLE_VS_KERNEL_NEEDED] = 0;
    ASSERT_EQ(stream->GetBindingTablePointers(), 1u);
    EXPECT_EQ(stream->GetBindingTableEntries(GEN4_FIXED_FUNCTION_UNIT_VS), 0u);
    EXPECT_FALSE(stream->IsStreamInUse(SURFACE_STATE_STREAM_TYPE_VS));
}

// A vertex shader declaring resources 0, 3 and 5 and constant buffer 1, and a pixel shader
// declaring resource 2 and constant buffer 0 with one render target of usage index 1: each
// surface gets its record at the kernel's index; resource 3's handle 0 gives a null record,
// resource 5's 0xFFFFFFFF the entry for offset 0 and no record; the relocation records stand
// in group order (VS resources, VS constants, PS resources, PS constants, colour buffers)
// whatever order the surfaces were written in.
TEST_F(StreamTest, EntriesPointAtTheirRecordsAndTheRecordsStandInGroupOrder)
{
    RunAllUnits();
    gfxtest::Ref<CVertexShader> vertex = gfxtest::MakeShader<CVertexShader>();
    ASSERT_EQ(vertex->Initialize(), 1u);
    vertex->DeclareResource(0, SHADER_RESOURCE_TYPE(2), SHADER_RESOURCE_RETURN_TYPE(1));
    vertex->DeclareResource(3, SHADER_RESOURCE_TYPE(2), SHADER_RESOURCE_RETURN_TYPE(1));
    vertex->DeclareResource(5, SHADER_RESOURCE_TYPE(2), SHADER_RESOURCE_RETURN_TYPE(1));
    vertex->DeclareConstantBuffer(1);
    context->Public.shaders[SHADER_TYPE_VERTEX] = sp->CreateVertexShader(vertex.get());
    gfxtest::Ref<CPixelShader> pixel = gfxtest::MakeShader<CPixelShader>();
    ASSERT_EQ(pixel->Initialize(), 1u);
    pixel->DeclareResource(2, SHADER_RESOURCE_TYPE(2), SHADER_RESOURCE_RETURN_TYPE(1));
    pixel->DeclareConstantBuffer(0);
    pixel->DeclareOutput(0, SHADER_USAGE_COLOR, 1, SHADER_MASK(0xF));
    ASSERT_EQ(pixel->PostCompile(), 1u);
    ASSERT_EQ(pixel->GetRenderTargetCount(), 1u);
    context->Public.shaders[SHADER_TYPE_PIXEL] = sp->CreatePixelShader(pixel.get());

    context->Public.shaderResources[SHADER_TYPE_VERTEX][0] = Surface(0x100);
    context->Public.shaderResources[SHADER_TYPE_VERTEX][3] = 0;
    context->Public.shaderResources[SHADER_TYPE_VERTEX][5] = kRefusedHandle;
    context->Public.constantBuffers[SHADER_TYPE_VERTEX][1] = Surface(0x101);
    context->Public.shaderResources[SHADER_TYPE_PIXEL][2] = Surface(0x102);
    context->Public.constantBuffers[SHADER_TYPE_PIXEL][0] = Surface(0x103);
    context->Public.colorBuffers[1] = Surface(0x104);

    BindingTableKernel& vs = Kernel(KernelUnit::VertexShader, 8);
    vs.resources = {{0, 4}, {3, 5}, {5, 6}};
    vs.constantBuffers = {{1, 2}};
    BindingTableKernel& ps = Kernel(KernelUnit::PixelShader, 6);
    ps.resources = {{2, 3}};
    ps.constantBuffers = {{0, 1}};
    ps.colorBuffers = {{0, 0}};
    ASSERT_EQ(stream->GetBindingTablePointers(), 1u);

    const unsigned char* vsTable = UnitTable(GEN4_FIXED_FUNCTION_UNIT_VS);
    const unsigned char* psTable = UnitTable(GEN4_FIXED_FUNCTION_UNIT_WM);
    // Entries are record offsets (bits 31:5 of the entry hold offset / 32).
    for (unsigned int e : {0u, 1u, 3u, 6u, 7u})
    {
        EXPECT_EQ(Dword(vsTable, e), 0u) << "VS entry " << e;
    }
    for (unsigned int e : {2u, 4u, 5u})
    {
        EXPECT_NE(Dword(vsTable, e), 0u) << "VS entry " << e;
        EXPECT_EQ(Dword(vsTable, e) % 64, 0u);
    }
    EXPECT_EQ(Dword(psTable, 4), 0u);
    EXPECT_EQ(Dword(psTable, 5), 0u);
    // The null record of resource 3 is the default surface-state image.
    EXPECT_EQ(std::memcmp(h->SurfaceHeap(Dword(vsTable, 5)),
                          sp->DefaultSWStateContext()->Hardware.SurfaceState.DW, 24),
              0);
    // A named surface's record carries its format and the buffer type.
    const uint32_t named = Dword(h->SurfaceHeap(Dword(vsTable, 4)), 0);
    EXPECT_EQ(named >> 29, 4u);
    EXPECT_EQ((named >> 18) & 0x1FF, ConvertSurfaceFormat(27));

    const std::vector<SRelocation> records = Relocations();
    const struct
    {
        const unsigned char* table;
        unsigned int entry;
        uint64_t handle;
    } kOrder[] = {{vsTable, 4, 0x100},
                  {vsTable, 2, 0x101},
                  {psTable, 3, 0x102},
                  {psTable, 1, 0x103},
                  {psTable, 0, 0x104}};
    ASSERT_EQ(records.size(), 5u);
    for (unsigned int r = 0; r < records.size(); ++r)
    {
        SCOPED_TRACE(r);
        EXPECT_EQ(records[r].surfaceStateOffset, Dword(kOrder[r].table, kOrder[r].entry));
        EXPECT_EQ(records[r].resourceHandle, kOrder[r].handle);
    }
    const SSHSlots kGroups[kSSHSlotGroups] = {{1, 0x1}, {1, 0x2}, {0, 0},  {0, 0},
                                              {1, 0x4}, {1, 0x1}, {1, 0x2}};
    for (unsigned int g = 0; g < kSSHSlotGroups; ++g)
    {
        EXPECT_EQ(Group(g).count, kGroups[g].count) << "group " << g;
        EXPECT_EQ(Group(g).slotMask, kGroups[g].slotMask) << "group " << g;
    }

    // The next build starts both lists again.
    ASSERT_EQ(stream->GetBindingTablePointers(), 1u);
    EXPECT_EQ(Relocations().size(), 5u);
    context->Gen4.BindPipelineDirtyFlags = 0;
    ASSERT_EQ(stream->GetBindingTablePointers(), 1u);
    EXPECT_TRUE(Relocations().empty());
    EXPECT_EQ(Group(0).count, 0u);
}

// With a system routine asked for, every table gets the scratch buffer's surface at its
// kernel's system-thread index. The patch header has no kind for it, so it is neither counted
// nor given a relocation record: the records stay paired with their groups.
TEST_F(StreamTest, TheSystemRoutineSurfaceIsWrittenButNeitherCountedNorRelocated)
{
    RunAllUnits();
    context->Gen4.SystemRoutineRequests[GEN4_SYSTEM_ROUTINE_REQUEST_WINDOWER] = 1;
    h->TestCache().systemResource = Surface(0x200);
    gfxtest::Ref<CVertexShader> vertex = gfxtest::MakeShader<CVertexShader>();
    ASSERT_EQ(vertex->Initialize(), 1u);
    vertex->DeclareResource(0, SHADER_RESOURCE_TYPE(2), SHADER_RESOURCE_RETURN_TYPE(1));
    context->Public.shaders[SHADER_TYPE_VERTEX] = sp->CreateVertexShader(vertex.get());
    context->Public.shaderResources[SHADER_TYPE_VERTEX][0] = Surface(0x201);
    BindingTableKernel& vs = Kernel(KernelUnit::VertexShader, 4);
    vs.SetSystemThreadIndex(3);
    vs.resources = {{0, 1}};
    BindingTableKernel& clip = Kernel(KernelUnit::Clipper, 2);
    clip.SetSystemThreadIndex(1);
    ASSERT_EQ(stream->GetBindingTablePointers(), 1u);

    EXPECT_EQ(h->TestCache().systemResourceCalls, 2u);
    const unsigned char* vsTable = UnitTable(GEN4_FIXED_FUNCTION_UNIT_VS);
    const unsigned char* clipTable = UnitTable(GEN4_FIXED_FUNCTION_UNIT_CLIP);
    EXPECT_NE(Dword(vsTable, 3), 0u);
    EXPECT_NE(Dword(clipTable, 1), 0u);
    const std::vector<SRelocation> records = Relocations();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].resourceHandle, 0x201u);
    EXPECT_EQ(records[0].surfaceStateOffset, Dword(vsTable, 1));
    EXPECT_EQ(Group(0).count, 1u);
    for (unsigned int g = 1; g < kSSHSlotGroups; ++g)
    {
        EXPECT_EQ(Group(g).count, 0u) << "group " << g;
        EXPECT_EQ(Group(g).slotMask, 0u) << "group " << g;
    }
    // Every system-routine record is written into the vertex shader's stream.
    const uint64_t vsBlock = BlockOffset(SURFACE_STATE_STREAM_TYPE_VS);
    EXPECT_GE(Dword(clipTable, 1), vsBlock);
    EXPECT_LT(Dword(clipTable, 1), vsBlock + kBlock);

    // A cache that cannot give the scratch buffer stops the build with its answer.
    h->TestCache().systemResourceResult = 0x10000;
    EXPECT_EQ(stream->GetBindingTablePointers(), 0x10000u);
}

TEST_F(StreamTest, TheFiveTableOffsetsReachTheBindingTablePointersImage)
{
    RunAllUnits();
    const KernelUnit kUnits[] = {KernelUnit::VertexShader, KernelUnit::GeometryShader,
                                 KernelUnit::Clipper, KernelUnit::Setup, KernelUnit::PixelShader};
    for (KernelUnit unit : kUnits)
    {
        Kernel(unit, 2);
    }
    context->SetDirectStateDirtyFlags(0, 0);
    ASSERT_EQ(stream->GetBindingTablePointers(), 1u);
    const uint32_t* image = context->Hardware.BindingTablePointers.DW;
    EXPECT_EQ(image[0], 0x78010004u) << "the header is left";
    for (unsigned int unit = 0; unit < kSurfaceStateStreamCount; ++unit)
    {
        SCOPED_TRACE(unit);
        EXPECT_EQ(image[1 + unit], BlockOffset(static_cast<SURFACE_STATE_STREAM_TYPE>(unit)) + 64);
        EXPECT_EQ(image[1 + unit], stream->GetBindingTableOffset(unit));
    }
    EXPECT_TRUE(context->IsDirectStateDirty(DIRECT_STATE_DIRTY_BINDING_TABLE_POINTERS));
}

// An index past the unit's table fails the build with 2 at that unit (the pointers are not
// stored), and so does a refused system-routine index.
TEST_F(StreamTest, AKernelIndexPastItsTableFailsTheBuild)
{
    RunAllUnits();
    gfxtest::Ref<CPixelShader> pixel = gfxtest::MakeShader<CPixelShader>();
    ASSERT_EQ(pixel->Initialize(), 1u);
    pixel->DeclareResource(0, SHADER_RESOURCE_TYPE(2), SHADER_RESOURCE_RETURN_TYPE(1));
    context->Public.shaders[SHADER_TYPE_PIXEL] = sp->CreatePixelShader(pixel.get());
    BindingTableKernel& ps = Kernel(KernelUnit::PixelShader, 4);
    ps.resources = {{0, 4}};
    const uint32_t before = context->Hardware.BindingTablePointers.DW[5];
    EXPECT_EQ(stream->GetBindingTablePointers(), 2u);
    EXPECT_EQ(context->Hardware.BindingTablePointers.DW[5], before);
    EXPECT_TRUE(stream->IsStreamInUse(SURFACE_STATE_STREAM_TYPE_WM)) << "blocks kept for the retry";

    ps.resources = {{0, 3}};
    context->Gen4.SystemRoutineRequests[GEN4_SYSTEM_ROUTINE_REQUEST_VERTEX_SHADER] = 1;
    ps.SetSystemThreadIndex(4);
    EXPECT_EQ(stream->GetBindingTablePointers(), 2u);
    ps.SetSystemThreadIndex(0);
    EXPECT_EQ(stream->GetBindingTablePointers(), 1u);
}

// A heap without free blocks: the streams not in use give their blocks back for the retry;
// the streams in use keep theirs.
TEST_F(StreamTest, AHeapWithoutBlocksHandsBackTheBlocksOfStreamsNotInUse)
{
    unsigned char* offset = nullptr;
    Table(SURFACE_STATE_STREAM_TYPE_CLIP, 2, offset);
    Table(SURFACE_STATE_STREAM_TYPE_SF, 2, offset);
    RunAllUnits();
    Kernel(KernelUnit::VertexShader, 2);
    Kernel(KernelUnit::Clipper, 2);
    context->Gen4.BindPipelineDirtyFlags = uint64_t(1) << 55 | uint64_t(1) << 57;
    ASSERT_EQ(stream->GetBindingTablePointers(), 1u);
    const CIndirectState* sfBlock = stream->GetStreamBlock(SURFACE_STATE_STREAM_TYPE_SF);

    // The clipper's table is rebuilt in a full block; the manager has none to give.
    context->Gen4.BindPipelineDirtyFlags = uint64_t(1) << 57;
    Table(SURFACE_STATE_STREAM_TYPE_CLIP, (kBlock - 64 - 128) / 4, offset);
    h->Scripted()->givenBack.clear();
    h->Scripted()->Script(1, RETVAL_HEAP_FULL);
    EXPECT_EQ(stream->GetBindingTablePointers(), RETVAL_HEAP_FULL);
    EXPECT_EQ(stream->GetStreamBlock(SURFACE_STATE_STREAM_TYPE_SF), nullptr);
    EXPECT_NE(stream->GetStreamBlock(SURFACE_STATE_STREAM_TYPE_VS), nullptr) << "in use";
    EXPECT_NE(std::find(h->Scripted()->givenBack.begin(), h->Scripted()->givenBack.end(), sfBlock),
              h->Scripted()->givenBack.end());
}

// The geometry table with a stream output of four declarations writing 1 to 4 components
// into slots 0 to 3 (slot 2 appending) and one that writes no register: the statistics
// surface, one index-buffer surface per declared slot (format 27, pitch 4) and one buffer
// surface per writing declaration with its 32-bit format, element size as pitch and the
// slot's offset (the buffer's last write offset when appending).
TEST_F(StreamTest, TheGeometryTableCarriesTheStreamOutputSurfaces)
{
    RunAllUnits();
    CStreamOutput* so = nullptr;
    ASSERT_EQ(CStreamOutput::Create(5, 0, so), 1u);
    gfxtest::Ref<CStreamOutput> output(so);
    const unsigned int kMasks[4] = {0x1, 0x3, 0x7, 0xF};
    for (unsigned int d = 0; d < 4; ++d)
    {
        ASSERT_EQ(output->SetStreamOutputDeclaration(d, d, d + 1, kMasks[d]), 1u);
    }
    ASSERT_EQ(output->SetStreamOutputDeclaration(4, 1, CStreamOutput::kNoRegister, 0xF), 1u);
    context->Public.streamOutput = sp->CreateStreamOutput(so);
    ASSERT_NE(context->Public.streamOutput, 0u);

    gfxtest::Ref<CStreamBufferResource> appended = gfxtest::MakeRef<CStreamBufferResource>(
        reinterpret_cast<void*>(uintptr_t(0x30000)), 0x302u, 4096u, 0u);
    appended->SetLastWriteOffset(96);
    const unsigned int appendedHandle = sp->CreateSurfaceState(
        gfxtest::MakeRef<gfxtest::StreamBufferState>(4096u, appended.get()).get());
    for (unsigned int slot = 0; slot < 4; ++slot)
    {
        context->Public.streamOutputBuffers[slot] =
            slot == 2 ? appendedHandle
                      : Surface(0x300 + slot, 4096,
                                reinterpret_cast<void*>(uintptr_t(0x10000 * (slot + 1))));
        context->Public.streamOutputBufferOffsets[slot] = slot == 2 ? kRefusedHandle : 16 * slot;
        context->Public.streamOutputBufferIndexBuffers[slot] = Surface(0x400 + slot, 128);
    }
    context->Public.streamOutputStatisticsBuffer = Surface(0x500, 128);

    BindingTableKernel& gs = Kernel(KernelUnit::GeometryShader, 10);
    gs.statistics = 9;
    gs.streamIndexBuffers = {{0, 1}, {1, 2}, {2, 3}, {3, 4}};
    gs.declarations = {{0, 5}, {1, 6}, {2, 7}, {3, 8}};
    ASSERT_EQ(stream->GetBindingTablePointers(), 1u);
    EXPECT_TRUE(stream->IsStreamInUse(SURFACE_STATE_STREAM_TYPE_GS));
    const unsigned char* table = UnitTable(GEN4_FIXED_FUNCTION_UNIT_GS);
    EXPECT_EQ(Dword(table, 0), 0u);
    for (unsigned int e = 1; e < 10; ++e)
    {
        EXPECT_NE(Dword(table, e), 0u) << "entry " << e;
    }
    const auto record = [&](unsigned int e) { return h->SurfaceHeap(Dword(table, e)); };

    // Index buffers: 128 bytes of one 32-bit component (format 27), pitch 4: 32 elements.
    for (unsigned int k = 0; k < 4; ++k)
    {
        SCOPED_TRACE(k);
        const unsigned char* r = record(1 + k);
        EXPECT_EQ(Dword(r, 0) >> 29, 4u);
        EXPECT_EQ((Dword(r, 0) >> 18) & 0x1FF, ConvertSurfaceFormat(27));
        EXPECT_EQ((Dword(r, 3) >> 3) & 0x1FFFF, 3u) << "pitch 4";
        EXPECT_EQ((Dword(r, 2) >> 6) & 0x7F, 31u) << "32 elements";
    }
    // Declarations: formats 27, 20, 13, 5 (32-bit formats of 1 to 4 components), pitches 4,
    // 8, 12, 16, addresses at the slot's offset (slot 2: its last write offset, 96).
    const unsigned int kFormats[4] = {27, 20, 13, 5};
    const uint32_t kAddresses[4] = {0x10000, 0x20010, 0x30060, 0x40030};
    for (unsigned int d = 0; d < 4; ++d)
    {
        SCOPED_TRACE(d);
        const unsigned char* r = record(5 + d);
        EXPECT_EQ((Dword(r, 0) >> 18) & 0x1FF, ConvertSurfaceFormat(kFormats[d]));
        EXPECT_EQ((Dword(r, 3) >> 3) & 0x1FFFF, 4 * (d + 1) - 1);
        EXPECT_EQ(Dword(r, 1), kAddresses[d]);
        EXPECT_EQ((Dword(r, 2) >> 6) & 0x7F, (4096 / (4 * (d + 1)) - 1) & 0x7F);
    }
    // The statistics surface is the null-format buffer record of its state; nothing of the
    // geometry unit is filed.
    EXPECT_EQ(Dword(record(9), 0) >> 29, 4u);
    EXPECT_TRUE(Relocations().empty());
}

// A stream output of one buffer taking several elements: every declaration goes to slot 0 at
// its place in the vertex, with the stream output's stride as pitch; skipped declarations
// move the place on as well.
TEST_F(StreamTest, OneBufferOfSeveralElementsPlacesEachDeclarationInTheVertex)
{
    RunAllUnits();
    CStreamOutput* so = nullptr;
    ASSERT_EQ(CStreamOutput::Create(3, 40, so), 1u);
    gfxtest::Ref<CStreamOutput> output(so);
    ASSERT_EQ(output->SetStreamOutputDeclaration(0, 0, 1, 0xF), 1u);
    ASSERT_EQ(output->SetStreamOutputDeclaration(1, 0, CStreamOutput::kNoRegister, 0x3), 1u);
    ASSERT_EQ(output->SetStreamOutputDeclaration(2, 0, 2, 0x7), 1u);
    ASSERT_TRUE(output->IsMultipleElementBuffer());
    context->Public.streamOutput = sp->CreateStreamOutput(so);
    context->Public.streamOutputBuffers[0] =
        Surface(0x300, 4000, reinterpret_cast<void*>(uintptr_t(0x10000)));
    context->Public.streamOutputBufferOffsets[0] = 8;
    BindingTableKernel& gs = Kernel(KernelUnit::GeometryShader, 4);
    gs.declarations = {{0, 2}, {1, 3}};
    gs.streamIndexBuffers = {{0, 1}};
    ASSERT_EQ(stream->GetBindingTablePointers(), 1u);
    const unsigned char* table = UnitTable(GEN4_FIXED_FUNCTION_UNIT_GS);
    const unsigned char* first = h->SurfaceHeap(Dword(table, 2));
    const unsigned char* third = h->SurfaceHeap(Dword(table, 3));
    EXPECT_EQ(Dword(first, 1), 0x10008u);
    EXPECT_EQ(Dword(third, 1), 0x10008u + 16 + 8) << "behind 4 and 2 components";
    EXPECT_EQ((Dword(first, 3) >> 3) & 0x1FFFF, 39u);
    EXPECT_EQ((Dword(third, 3) >> 3) & 0x1FFFF, 39u);
    EXPECT_EQ((Dword(third, 2) >> 6) & 0x7F, 99u) << "4000 / 40 elements";
    // The index buffer of slot 0 has no surface: a null record.
    EXPECT_EQ(std::memcmp(h->SurfaceHeap(Dword(table, 1)),
                          sp->DefaultSWStateContext()->Hardware.SurfaceState.DW, 24),
              0);
}

// The general-state block while the binding has constants, and the current and pending
// blocks of the streams in use, are marked in use by the binding; the others are not.
TEST_F(StreamTest, TheBlocksOfStreamsInUseAreMarkedActive)
{
    RunAllUnits();
    Kernel(KernelUnit::VertexShader, 2);
    ASSERT_EQ(stream->GetBindingTablePointers(), 1u);
    unsigned char* offset = nullptr;
    Table(SURFACE_STATE_STREAM_TYPE_CLIP, 2, offset);
    ASSERT_EQ(stream->SetIndirectStateActive(), 1u);
    CIndirectStateMemoryManager::CStateStack* active =
        h->Manager()->GetActiveStack(INDIRECT_STATE_TYPE_SURFACE);
    ASSERT_EQ(active->GetSize(), 1u);
    EXPECT_EQ(active->GetArray().GetElement(0),
              stream->GetStreamBlock(SURFACE_STATE_STREAM_TYPE_VS));
    EXPECT_EQ(h->Manager()->GetActiveStack(INDIRECT_STATE_TYPE_GENERAL)->GetSize(), 0u);
    EXPECT_FALSE(stream->FreeSystemMemory());
    EXPECT_EQ(stream->GetStreamBlock(SURFACE_STATE_STREAM_TYPE_CLIP), nullptr);
    EXPECT_NE(stream->GetStreamBlock(SURFACE_STATE_STREAM_TYPE_VS), nullptr);
    EXPECT_FALSE(stream->FreeVideoMemory());
}

// A failed allocation gives 8 with nothing made, unless the container made up for it (the
// slot array tries its free-index queue a second time).
TEST_F(StreamTest, CreationUnderAllocationFailureLeavesNothingBehind)
{
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            SCOPED_TRACE(p.Step());
            CGen4StateProcessorStream* made = nullptr;
            p.Arm();
            const RETVAL result = CGen4StateProcessorStream::Create(sp, made);
            if (p.Disarm() && result != 1)
            {
                EXPECT_EQ(result, RETVAL_OUT_OF_SYSTEM_MEMORY);
                EXPECT_EQ(made, nullptr);
            }
            else
            {
                ASSERT_EQ(result, 1u);
                EXPECT_EQ(made->GetIndirectBindingTableSlots()->GetSize(), kSSHSlotGroups);
                EXPECT_EQ(made->GetIndirectBindingTableData()->GetSize(),
                          CGen4StateProcessorStream::kRelocationBufferSize);
            }
            CGen4StateProcessorStream::Delete(made);
        });
}
} // namespace

namespace
{
// A whole binding's tables and constant block under every allocation failure of the memory
// manager's placements: the failure is the build's result, and nothing is left behind when
// the state processor goes.
TEST(StreamBuild, BindingTablesAndConstantsUnderAllocationFailure)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            gfxtest::Gen4StreamHarness h;
            ASSERT_EQ(h.Create(), 1u);
            SGen4StateProcessorContext* context = h.Current();
            std::memset(context->Gen4.UnitEnables, 1, sizeof(context->Gen4.UnitEnables));
            context->Gen4.BindPipelineDirtyFlags = kAllTables | uint64_t(0x1F) << 49;
            context->Gen4.SystemRoutineRequests[GEN4_SYSTEM_ROUTINE_REQUEST_VERTEX_SHADER] = 1;
            std::list<gfxtest::BindingTableKernelSlot> kernels;
            const KernelUnit kUnits[] = {KernelUnit::VertexShader, KernelUnit::GeometryShader,
                                         KernelUnit::Clipper, KernelUnit::Setup,
                                         KernelUnit::PixelShader};
            for (KernelUnit unit : kUnits)
            {
                kernels.emplace_back(h.StateProcessor()->HwCaps().Kernel,
                                     static_cast<unsigned int>(kernels.size() + 1), 4);
                kernels.back().program.SetConstantRead(0, 1);
                h.TestCache().SetKernelEntry(unit, &kernels.back().entry);
            }
            CGen4StateProcessorStream* stream = h.Stream();
            p.Arm();
            RETVAL result = stream->GetBindingTablePointers();
            if (Succeeded(result))
            {
                result = stream->GetCommandStreamerUnitState();
            }
            if (p.Disarm())
            {
                EXPECT_FALSE(Succeeded(result));
            }
            else
            {
                EXPECT_EQ(result, 1u);
                for (unsigned int unit = 0; unit < kSurfaceStateStreamCount; ++unit)
                {
                    EXPECT_EQ(stream->GetBindingTableEntries(unit), 4u);
                }
            }
        });
}
} // namespace

namespace
{
// ----- relocation list -----

TEST_F(StreamTest, ARecordIsAppendedOnlyForASurfaceItsGroupCounted)
{
    const unsigned int surface = Surface(0x300);
    unsigned char* const at = reinterpret_cast<unsigned char*>(uintptr_t{0x1040});
    EXPECT_EQ(stream->InitStreamedResourceList(), 1u);
    // Nothing filed yet: no record, whatever the handle.
    for (unsigned int handle : {0u, kRefusedHandle, 9999u, surface})
    {
        EXPECT_EQ(stream->UpdateStreamedResourceList(handle, at), 1u);
    }
    EXPECT_TRUE(Relocations().empty());

    // A vertex-shader constant buffer 0: group 1, count 1, mask 1; then its one record.
    EXPECT_EQ(stream->UpdateStreamedResourceSlots(SHADER_TYPE_VERTEX, GEN4_FIXED_FUNCTION_UNIT_VS,
                                                  0, SURFACE_ARRAY_STATE_TYPE_CONSTANT_BUFFER),
              1u);
    EXPECT_EQ(Group(1).count, 1u);
    EXPECT_EQ(Group(1).slotMask, 1u);
    for (unsigned int handle : {0u, kRefusedHandle, 9999u})
    {
        EXPECT_EQ(stream->UpdateStreamedResourceList(handle, at), 1u);
    }
    EXPECT_EQ(stream->UpdateStreamedResourceList(surface, nullptr), 1u);
    EXPECT_TRUE(Relocations().empty()) << "invalid handles and offset 0 append nothing";
    EXPECT_EQ(stream->UpdateStreamedResourceList(surface, at), 1u);
    EXPECT_EQ(stream->UpdateStreamedResourceList(surface, at), 1u) << "one record per filing";
    const std::vector<SRelocation> records = Relocations();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].surfaceStateOffset, 0x1040u);
    EXPECT_EQ(records[0].resourceHandle, 0x300u);

    // A pair without a group is counted nowhere, so it gets no record either.
    EXPECT_EQ(stream->UpdateStreamedResourceSlots(SHADER_TYPE_PIXEL, GEN4_FIXED_FUNCTION_UNIT_WM, 0,
                                                  SURFACE_ARRAY_STATE_TYPE_SYSTEM_INSTRUCTION),
              1u);
    EXPECT_EQ(stream->UpdateStreamedResourceList(surface, at), 1u);
    EXPECT_EQ(Relocations().size(), 1u);

    stream->ResetIndirectBindingTableData();
    EXPECT_TRUE(Relocations().empty());
}

// The list holds 1536 records. The surface that would need a 1537th is refused before any
// group counts it, so the counts and the records never part.
TEST_F(StreamTest, AFullRelocationListRefusesTheFilingAndTheSurfaceRecord)
{
    const unsigned int surface = Surface(0x301);
    stream->InitStreamedResourceList();
    const unsigned int capacity = CGen4StateProcessorStream::kRelocationBufferSize / 16;
    ASSERT_EQ(capacity, 1536u);
    for (unsigned int r = 0; r < capacity; ++r)
    {
        ASSERT_EQ(stream->UpdateStreamedResourceSlots(SHADER_TYPE_PIXEL,
                                                      GEN4_FIXED_FUNCTION_UNIT_WM, r,
                                                      SURFACE_ARRAY_STATE_TYPE_RESOURCE),
                  1u);
        stream->UpdateStreamedResourceList(
            surface, reinterpret_cast<unsigned char*>(uintptr_t{64 * (r + 1)}));
    }
    EXPECT_EQ(Relocations().size(), capacity);
    EXPECT_EQ(stream->UpdateStreamedResourceSlots(SHADER_TYPE_PIXEL, GEN4_FIXED_FUNCTION_UNIT_WM, 0,
                                                  SURFACE_ARRAY_STATE_TYPE_COLOR_BUFFER),
              2u);
    EXPECT_EQ(Group(4).count, capacity);
    EXPECT_EQ(Group(6).count, 0u);
    EXPECT_EQ(Relocations().size(), capacity);
}

// ----- stream space and release -----

TEST_F(StreamTest, SurfaceStateRecordsStandSixtyFourBytesApartFromTheBlocksSixtyFourth)
{
    unsigned char* cpu = nullptr;
    unsigned char* offset = nullptr;
    ASSERT_EQ(stream->GetSurfaceStateStreamSpace(SURFACE_STATE_STREAM_TYPE_WM, 7, cpu, offset), 1u);
    const uint64_t block = BlockOffset(SURFACE_STATE_STREAM_TYPE_WM);
    EXPECT_EQ(Offset(offset), block + 64);
    EXPECT_EQ(cpu, h->SurfaceHeap(Offset(offset)));
    ASSERT_EQ(stream->GetSurfaceStateStreamSpace(SURFACE_STATE_STREAM_TYPE_WM, 9, cpu, offset), 1u);
    EXPECT_EQ(Offset(offset), block + 128) << "24-byte records, 64 bytes apart";
}

TEST_F(StreamTest, AFullGeneralStateBlockIsHandedBackAndTheRequestServedFromANewOne)
{
    unsigned char* cpu = nullptr;
    unsigned char* offset = nullptr;
    const unsigned int largest = kBlock - 64;
    ASSERT_EQ(stream->GetGeneralStateStreamSpace(GENERAL_STATE_STREAM_TYPE_0, largest, cpu, offset),
              1u);
    const CIndirectState* first = stream->GetGeneralStateBlock();
    EXPECT_EQ(Offset(offset), first->GetAddressOffset() + 64);
    EXPECT_EQ(
        stream->GetGeneralStateStreamSpace(GENERAL_STATE_STREAM_TYPE_0, largest + 1, cpu, offset),
        2u)
        << "more than a fresh block holds";
    EXPECT_EQ(stream->GetGeneralStateBlock(), first);
    ASSERT_EQ(stream->GetGeneralStateStreamSpace(GENERAL_STATE_STREAM_TYPE_0, 64, cpu, offset), 1u);
    EXPECT_EQ(h->Scripted()->deallocations[INDIRECT_STATE_TYPE_GENERAL], 1u);
    ASSERT_EQ(h->Scripted()->givenBack.size(), 1u);
    EXPECT_EQ(h->Scripted()->givenBack[0], first);
    EXPECT_EQ(Offset(offset), stream->GetGeneralStateBlock()->GetAddressOffset() + 64);
}

TEST_F(StreamTest, TheReleaseOperationsTakeBackOnlyWhatTheBindingDoesNotUse)
{
    unsigned char* cpu = nullptr;
    unsigned char* offset = nullptr;
    Table(SURFACE_STATE_STREAM_TYPE_VS, 4, offset);
    ASSERT_EQ(stream->GetGeneralStateStreamSpace(GENERAL_STATE_STREAM_TYPE_0, 64, cpu, offset), 1u);
    EXPECT_EQ(stream->FreeSurfaceStateMemory(), 0u);
    EXPECT_EQ(stream->GetStreamBlock(SURFACE_STATE_STREAM_TYPE_VS), nullptr);
    EXPECT_EQ(stream->FreeGeneralStateMemory(), 0u);
    EXPECT_EQ(stream->GetGeneralStateBlock(), nullptr);
    EXPECT_EQ(h->Scripted()->deallocations[INDIRECT_STATE_TYPE_SURFACE], 1u);
    EXPECT_EQ(h->Scripted()->deallocations[INDIRECT_STATE_TYPE_GENERAL], 1u);
    EXPECT_FALSE(stream->FreeSystemMemory()) << "with nothing left to hand back";
    EXPECT_EQ(stream->StateProcessor(), sp);

    // Driver model 2 has no surface-state streams to reset; the others are left alone.
    stream->ResetSurfaceStateStream();
    stream->ResetActiveSurfaceStateStreams();
    Make(7, 2);
    stream->ResetSurfaceStateStream();
    EXPECT_EQ(stream->GetIndirectBindingTableData(), nullptr);
}
} // namespace

namespace
{
// A stream in use whose block filled has its pending and its current block marked active.
TEST_F(StreamTest, AStreamInUseHasItsFullAndItsFreshBlockMarkedActive)
{
    RunAllUnits();
    Kernel(KernelUnit::VertexShader, 2);
    ASSERT_EQ(stream->GetBindingTablePointers(), 1u);
    const CIndirectState* full = stream->GetStreamBlock(SURFACE_STATE_STREAM_TYPE_VS);
    unsigned char* cpu = nullptr;
    unsigned char* offset = nullptr;
    while (stream->GetPendingBlock(SURFACE_STATE_STREAM_TYPE_VS) == nullptr)
    {
        ASSERT_EQ(stream->GetSurfaceStateStreamSpace(SURFACE_STATE_STREAM_TYPE_VS, 0, cpu, offset),
                  1u);
    }
    EXPECT_EQ(stream->GetPendingBlock(SURFACE_STATE_STREAM_TYPE_VS), full);
    const CIndirectState* fresh = stream->GetStreamBlock(SURFACE_STATE_STREAM_TYPE_VS);
    ASSERT_NE(fresh, full);
    ASSERT_EQ(stream->SetIndirectStateActive(), 1u);
    CIndirectStateMemoryManager::CStateStack* active =
        h->Manager()->GetActiveStack(INDIRECT_STATE_TYPE_SURFACE);
    ASSERT_EQ(active->GetSize(), 2u);
    EXPECT_EQ(active->GetArray().GetElement(0), fresh);
    EXPECT_EQ(active->GetArray().GetElement(1), full);
}
} // namespace

// A one-buffer stream output of stride 0 has no element size to count its buffer in: the
// table is refused with 2 and no record is written for it. A buffer too small for one
// element gets the null surface.
TEST_F(StreamTest, AZeroStrideIsRefusedAndABufferWithoutOneElementIsTheNullSurface)
{
    RunAllUnits();
    BindingTableKernel& gs = Kernel(KernelUnit::GeometryShader, 4);
    gs.declarations = {{0, 1}, {1, 2}};
    const auto bind = [&](unsigned int declarations, unsigned int stride)
    {
        CStreamOutput* so = nullptr;
        ASSERT_EQ(CStreamOutput::Create(declarations, stride, so), 1u);
        gfxtest::Ref<CStreamOutput> output(so);
        for (unsigned int d = 0; d < declarations; ++d)
        {
            ASSERT_EQ(output->SetStreamOutputDeclaration(d, d, d + 1, 0x7), 1u);
        }
        context->Public.streamOutput = sp->CreateStreamOutput(so);
    };
    context->Public.streamOutputBuffers[0] = Surface(0x300, 4096);
    context->Public.streamOutputBuffers[1] = Surface(0x301, 8);
    bind(1, 0);
    EXPECT_EQ(stream->GetBindingTablePointers(), 2u);
    EXPECT_EQ(stream->GetBindingTableEntries(GEN4_FIXED_FUNCTION_UNIT_GS), 0u) << "not stored";

    bind(2, 0);
    context->Gen4.BindPipelineDirtyFlags = kAllTables;
    ASSERT_EQ(stream->GetBindingTablePointers(), 1u);
    const unsigned char* table = UnitTable(GEN4_FIXED_FUNCTION_UNIT_GS);
    EXPECT_EQ(Dword(h->SurfaceHeap(Dword(table, 1)), 0) >> 29, 4u) << "a buffer";
    EXPECT_EQ(std::memcmp(h->SurfaceHeap(Dword(table, 2)),
                          sp->DefaultSWStateContext()->Hardware.SurfaceState.DW, 24),
              0)
        << "8 bytes hold no element of 12";
}

// With a setup kernel the strips-and-fans unit reads the geometry unit's table, whatever its
// own binding-table bit says, and keeps no stream of its own in use.
TEST_F(StreamTest, WithASetupKernelTheSetupTableIsTheGeometryTable)
{
    RunAllUnits();
    Kernel(KernelUnit::GeometryShader, 3);
    Kernel(KernelUnit::Setup, 5);
    context->Gen4.SetupKernelPresent = 1;
    ASSERT_EQ(stream->GetBindingTablePointers(), 1u);
    EXPECT_NE(stream->GetBindingTableOffset(GEN4_FIXED_FUNCTION_UNIT_GS), 0u);
    EXPECT_EQ(stream->GetBindingTableOffset(GEN4_FIXED_FUNCTION_UNIT_SF),
              stream->GetBindingTableOffset(GEN4_FIXED_FUNCTION_UNIT_GS));
    EXPECT_EQ(stream->GetBindingTableEntries(GEN4_FIXED_FUNCTION_UNIT_SF), 3u);
    EXPECT_FALSE(stream->IsStreamInUse(SURFACE_STATE_STREAM_TYPE_SF));
    context->Gen4.BindPipelineDirtyFlags = uint64_t(1) << 58; // the setup bit alone
    ASSERT_EQ(stream->GetBindingTablePointers(), 1u);
    EXPECT_EQ(stream->GetBindingTableOffset(GEN4_FIXED_FUNCTION_UNIT_SF),
              stream->GetBindingTableOffset(GEN4_FIXED_FUNCTION_UNIT_GS));
}
