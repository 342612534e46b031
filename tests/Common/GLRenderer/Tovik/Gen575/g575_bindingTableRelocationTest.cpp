// A binding built by the real Gen4 state stream, its slot groups and relocation records walked
// by the front end's binding-table patch-header writer: every header names its group's count
// and mask, and every entry the kernel object of its surface's patch record and the heap
// offset of that surface's surface-state record, in group order; the system-routine surface,
// which no group counts, adds nothing.
#include <cstring>
#include <list>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/g575_commandbuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/g575_ghalinterface.h"
#include "Common/GLRenderer/Tovik/Gen575/g575_kernelobject.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CVertexShader.h"
#include "support/ContextFixture.h"
#include "support/Gen4StreamFixture.h"
#include "support/StateProcessorFixture.h"

using namespace GHAL3D;

namespace
{
// Fixture that owns one context and the kernel objects a test asks for. The interface and header
// pointers are borrowed from that context, so they are valid only between SetUp and the destroy
// call in TearDown.
class BindingTableRelocationTest : public gfxtest::ContextTest
{
protected:
    void SetUp() override
    {
        gfxtest::ContextTest::SetUp();
        ASSERT_TRUE(LayerDoubles());
        ASSERT_EQ(Create(&m_ctx, DeepFormat()), 0);
        m_gi = m_ctx->hw.ghalInterface;
        m_header = m_ctx->commandBufferHeader;
        ASSERT_NE(m_header, nullptr);
        g575InitPackets(m_ctx);
    }
    void TearDown() override
    {
        // The heaps go back first, because m_gi was taken from the context that is destroyed next.
        // If SetUp stopped early the list is empty, so a null m_gi is not touched.
        for (void*& heap : m_heaps)
        {
            m_gi->deallocateHeap(&heap);
        }
        // The assertions in SetUp can return before a context exists, so the pointer may still be
        // null here.
        if (m_ctx != nullptr)
        {
            m_gld.gldDestroyContext(m_ctx);
        }
        gfxtest::ContextTest::TearDown();
    }
    uint32_t Word(const unsigned char* at) const
    {
        // Copying the bytes reads a word from a byte pointer without an aliased or misaligned
        // access.
        uint32_t word = 0;
        std::memcpy(&word, at, sizeof(word));
        return word;
    }
    // Allocates a 64-byte heap and returns the kernel object behind it. The caller only borrows
    // the object: the handle stays in m_heaps until TearDown frees it.
    sIOClientShared* Object()
    {
        void* cpu = nullptr;
        void* handle = nullptr;
        EXPECT_TRUE(m_gi->allocateHeap(64, &cpu, &handle));
        m_heaps.push_back(handle);
        return static_cast<G575HeapRecord*>(handle)->object;
    }

    GLDContextRec* m_ctx = nullptr;
    G575GhalInterface* m_gi = nullptr;
    uint8_t* m_header = nullptr;
    std::vector<void*> m_heaps;
};

INSTANTIATE_TEST_SUITE_P(Linked, BindingTableRelocationTest,
                         ::testing::Values(gfxtest::Road::Direct), gfxtest::RoadName);

// The patch record of a texture or constant slice: {offset, 0, kernel object}.
struct SSliceRecord
{
    uint32_t offset;
    uint32_t zero;
    // Supplies the id that comes first in the slice's entry; the offset above follows the
    // surface-state offset as the third word.
    const sIOClientShared* object;
};
// The patch record of a render target in a window: its first word is the entry's first word.
struct SWindowRecord
{
    uint32_t first;
    // These three words put the object pointer at byte 16, where a slice record has it at byte 8.
    uint32_t words[3];
    const sIOClientShared* object;
};

TEST_P(BindingTableRelocationTest, TheWriterPairsEveryRecordWithItsGroupAndItsSurface)
{
    gfxtest::Gen4StreamHarness h(7, 1);
    ASSERT_EQ(h.Create(), 1u);
    CGen4PrivateStateProcessor* sp = h.StateProcessor();
    CGen4StateProcessorStream* stream = h.Stream();
    SGen4StateProcessorContext* context = h.Current();

    sIOClientShared* vsObject = Object();
    sIOClientShared* psObject = Object();
    sIOClientShared* targetObject = Object();
    // Every slice has its own offset, so an entry paired with the wrong record shows up as a wrong
    // third word.
    SSliceRecord vsTexture{0x1000, 0, vsObject};
    SSliceRecord vsConstants{0x2000, 0, vsObject};
    SSliceRecord psTextures[2] = {{0x3000, 0, psObject}, {0x4000, 0, psObject}};
    SWindowRecord target{5, {0, 0, 0}, targetObject};

    std::vector<gfxtest::Ref<CBufferState>> states;
    // Wraps a patch record in a buffer resource and creates a surface state for it. The record is
    // passed by address, so the records are locals that outlive the writer call; the buffer states
    // are kept in the vector until the end of the test.
    const auto surface = [&](const void* record)
    {
        gfxtest::Ref<CBufferResource> resource =
            gfxtest::MakeRef<CBufferResource>(nullptr, 1u, 1024u, 0u);
        resource->SetKernelAllocation(record);
        states.push_back(gfxtest::MakeRef<CBufferState>(static_cast<SURFACE_FORMAT>(27), 0u, 1024u,
                                                        resource.get()));
        return sp->CreateSurfaceState(states.back().get());
    };
    std::memset(context->Gen4.UnitEnables, 1, sizeof(context->Gen4.UnitEnables));
    // Sets bits 55 to 59. The 64-bit cast is needed because the shift goes beyond the width of an
    // int.
    context->Gen4.BindPipelineDirtyFlags = uint64_t(0x1F) << 55;
    // The system routine's scratch surface is written into every table but counted nowhere.
    context->Gen4.SystemRoutineRequests[GEN4_SYSTEM_ROUTINE_REQUEST_WINDOWER] = 1;
    // This record names vsObject too, so an entry wrongly written for it would add words to the
    // output and could not match any expected group.
    SSliceRecord scratch{0x9000, 0, vsObject};
    h.TestCache().systemResource = surface(&scratch);

    gfxtest::Ref<CVertexShader> vertex = gfxtest::MakeShader<CVertexShader>();
    ASSERT_EQ(vertex->Initialize(), 1u);
    vertex->DeclareResource(0, SHADER_RESOURCE_TYPE(2), SHADER_RESOURCE_RETURN_TYPE(1));
    vertex->DeclareConstantBuffer(1);
    context->Public.shaders[SHADER_TYPE_VERTEX] = sp->CreateVertexShader(vertex.get());
    gfxtest::Ref<CPixelShader> pixel = gfxtest::MakeShader<CPixelShader>();
    ASSERT_EQ(pixel->Initialize(), 1u);
    pixel->DeclareResource(2, SHADER_RESOURCE_TYPE(2), SHADER_RESOURCE_RETURN_TYPE(1));
    pixel->DeclareResource(3, SHADER_RESOURCE_TYPE(2), SHADER_RESOURCE_RETURN_TYPE(1));
    pixel->DeclareOutput(0, SHADER_USAGE_COLOR, 0, SHADER_MASK(0xF));
    ASSERT_EQ(pixel->PostCompile(), 1u);
    context->Public.shaders[SHADER_TYPE_PIXEL] = sp->CreatePixelShader(pixel.get());
    context->Public.shaderResources[SHADER_TYPE_VERTEX][0] = surface(&vsTexture);
    context->Public.constantBuffers[SHADER_TYPE_VERTEX][1] = surface(&vsConstants);
    context->Public.shaderResources[SHADER_TYPE_PIXEL][2] = surface(&psTextures[0]);
    context->Public.shaderResources[SHADER_TYPE_PIXEL][3] = surface(&psTextures[1]);
    context->Public.colorBuffers[0] = surface(&target);

    // A list keeps its elements in place as it grows. The cache is given the address of an entry
    // and the lambda returns a reference into the same element, which a growing vector could
    // invalidate.
    std::list<gfxtest::BindingTableKernelSlot> kernels;
    const auto kernel = [&](gfxtest::KernelUnit unit, unsigned int entries) -> auto&
    {
        kernels.emplace_back(sp->HwCaps().Kernel, static_cast<unsigned int>(kernels.size() + 1),
                             entries);
        h.TestCache().SetKernelEntry(unit, &kernels.back().entry);
        return kernels.back().program;
    };
    gfxtest::BindingTableKernel& vs = kernel(gfxtest::KernelUnit::VertexShader, 4);
    vs.SetSystemThreadIndex(0);
    // Each pair is {API slot, table index}: texture 0 sits at table entry 1 and constant buffer 1
    // at entry 2, while entry 0 is left to the system routine.
    vs.resources = {{0, 1}};
    vs.constantBuffers = {{1, 2}};
    gfxtest::BindingTableKernel& ps = kernel(gfxtest::KernelUnit::PixelShader, 5);
    ps.SetSystemThreadIndex(4);
    ps.resources = {{2, 1}, {3, 2}};
    ps.colorBuffers = {{0, 0}};
    // Builds the tables, so it must run before the entry lambda below reads them.
    ASSERT_EQ(stream->GetBindingTablePointers(), 1u);

    // The surface-state offsets the tables point at, in group order.
    const auto entry = [&](unsigned int unit, unsigned int index)
    {
        const unsigned char* table = h.SurfaceHeap(stream->GetBindingTableOffset(unit));
        // Table entries are four bytes each; the low five bits are cleared so that only the
        // 32-byte-aligned surface-state offset is compared.
        return Word(table + 4 * index) & ~0x1Fu;
    };
    struct SExpected
    {
        uint8_t token;
        // Count in the upper half, slot mask in the lower: pixel textures 2 and 3 give 2 << 16 |
        // 0xC.
        uint32_t header;
        uint32_t words;
        std::vector<std::vector<uint32_t>> entries;
    };
    const std::vector<SExpected> expected = {
        {0x33, 1u << 16 | 0x1, 4, {{vsObject->id, entry(0, 1), 0x1000, 0}}},
        {0x35, 1u << 16 | 0x2, 3, {{vsObject->id, entry(0, 2), 0x2000}}},
        {0x33,
         2u << 16 | 0xC,
         4,
         {{psObject->id, entry(4, 1), 0x3000, 0}, {psObject->id, entry(4, 2), 0x4000, 0}}},
        {0x3b, 1u << 16 | 0x1, 2, {{5, entry(4, 0)}}},
    };

    tSTD::CArray<SSHSlots, CAllocator>* slots = stream->GetIndirectBindingTableSlots();
    // Writing starts at byte 68, directly after the zeroed word at byte 64 that stands as the last
    // patch token.
    unsigned char* start = m_header + 68;
    m_ctx->lastPatchToken = reinterpret_cast<uint32_t*>(m_header + 64);
    std::memset(m_header + 64, 0, 4);
    unsigned char* end =
        m_gi->writeBindingTablePatchHeader(start, slots, stream->GetIndirectBindingTableData());
    // The size is checked as an upper bound, since the padding actually written depends on where
    // the start falls.
    EXPECT_LE(end - start, static_cast<ptrdiff_t>(m_gi->getBindingTablePatchHeaderSize(slots)));

    // Each header: two zero words, zeros to the next 64-byte boundary, the token, the header
    // word, the words per entry, then the entries.
    const unsigned char* p = start;
    for (const SExpected& group : expected)
    {
        SCOPED_TRACE(::testing::Message() << "header " << std::hex << group.header);
        // The 8 makes room for the two zero words, and the rest rounds up to 64. With an aligned
        // m_header, the start at 68 gives a first token at 128; that group ends at 156, so the
        // next token is at 192.
        const uintptr_t at = (reinterpret_cast<uintptr_t>(p) + 8 + 63) & ~uintptr_t(63);
        p = reinterpret_cast<const unsigned char*>(at);
        EXPECT_EQ(Word(p) >> 24, group.token);
        EXPECT_EQ(Word(p + 4), group.header);
        EXPECT_EQ(Word(p + 8), group.words);
        p += 12;
        for (const std::vector<uint32_t>& words : group.entries)
        {
            for (uint32_t word : words)
            {
                EXPECT_EQ(Word(p), word);
                p += 4;
            }
        }
    }
    EXPECT_EQ(p, end) << "nothing more: the scratch surface has no header and no entry";
    for (unsigned int unit : {0u, 4u})
    {
        EXPECT_NE(entry(unit, unit == 0 ? 0 : 4), 0u) << "the scratch entry is written";
    }
    // The writer holds each named object once per entry.
    EXPECT_EQ(vsObject->useWord, 3 * kGfxObjectHold);
    EXPECT_EQ(psObject->useWord, 3 * kGfxObjectHold);
    // Gives back the writer's two holds, leaving one on each object when TearDown deallocates its
    // heap.
    g575AtomicAdd32(&vsObject->useWord, -2 * static_cast<int32_t>(kGfxObjectHold));
    g575AtomicAdd32(&psObject->useWord, -2 * static_cast<int32_t>(kGfxObjectHold));
    states.clear();
}
} // namespace
