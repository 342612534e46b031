// g575_commandbufferTest.cpp: the token chain, patch headers and their sizes, the end token and
// the buffer exchange of the front end's GhalInterface, and the binding-table header of a
// binding the real Gen4 state stream built.
//
// The writers are driven directly on the context's current command buffer (a context of the
// linked road, whose layer doubles leave the buffer untouched); expected words are worked out
// by hand from the layout.
#include <cstring>
#include <list>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_commandbuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_framebuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_ghalinterface.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_kernelobject.h"
#include "GHAL3D/api/CPrivateCommandTransport.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CVertexShader.h"
#include "support/ContextFixture.h"
#include "support/Gen4StreamFixture.h"
#include "support/StateProcessorFixture.h"
#include "tSTD/CArray.h"
#include "tSTD/CStream.h"

namespace
{
using Slots = tSTD::CArray<SSHSlots, GHAL3D::CAllocator>;
using Entries = tSTD::CBuffer<GHAL3D::CAllocator>;

class CommandBufferTest : public gfxtest::ContextTest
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
        ASSERT_EQ(reinterpret_cast<uint8_t*>(m_ctx->lastPatchToken), m_header + 60);
    }
    void TearDown() override
    {
        for (void*& heap : m_heaps)
        {
            m_gi->deallocateHeap(&heap);
        }
        if (m_ctx != nullptr)
        {
            m_gld.gldDestroyContext(m_ctx);
        }
        gfxtest::ContextTest::TearDown();
    }

    uint8_t* At(uint32_t offset) { return m_header + offset; }
    uint32_t Word(uint32_t offset) const
    {
        uint32_t word = 0;
        std::memcpy(&word, m_header + offset, sizeof(word));
        return word;
    }
    std::vector<uint32_t> Words(uint32_t offset, uint32_t count) const
    {
        std::vector<uint32_t> words;
        for (uint32_t i = 0; i < count; ++i)
        {
            words.push_back(Word(offset + 4 * i));
        }
        return words;
    }
    // Makes the chain's last token the word at `offset` (as if a token had been linked there).
    void LastTokenAt(uint32_t offset)
    {
        m_ctx->lastPatchToken = reinterpret_cast<uint32_t*>(At(offset));
        std::memset(At(offset), 0, 4);
    }
    // Drops uses the writers added, as the kernel would after executing a buffer naming them.
    static void DropHolds(sIOClientShared* object, int32_t count)
    {
        g575AtomicAdd32(&object->useWord, -count * static_cast<int32_t>(kGfxObjectHold));
    }
    // A heap of the interface and the kernel object behind it.
    void* Heap(sIOClientShared** object)
    {
        void* cpu = nullptr;
        void* handle = nullptr;
        EXPECT_TRUE(m_gi->allocateHeap(64, &cpu, &handle));
        m_heaps.push_back(handle);
        *object = static_cast<G575HeapRecord*>(handle)->object;
        return handle;
    }

    GLDContextRec* m_ctx = nullptr;
    G575GhalInterface* m_gi = nullptr;
    uint8_t* m_header = nullptr;
    std::vector<void*> m_heaps;
};

INSTANTIATE_TEST_SUITE_P(Linked, CommandBufferTest, ::testing::Values(gfxtest::Road::Direct),
                         gfxtest::RoadName);

TEST_P(CommandBufferTest, TokensLinkByTheirDistanceInWords)
{
    // The chain head (byte 60) learns the distance to the first token, 1 word.
    EXPECT_EQ(m_gi->writeIndexBufferToken(At(64)), At(68));
    EXPECT_EQ(Word(60), 1u);
    EXPECT_EQ(Word(64), 0x2f000000u);
    // Two tokens 3 words apart.
    EXPECT_EQ(m_gi->writeVertexBufferToken(At(76)), At(80));
    EXPECT_EQ(Word(64), 0x2f000003u);
    EXPECT_EQ(Word(76), 0x30000000u);
    const struct
    {
        unsigned char* (G575GhalInterface::*write)(unsigned char*);
        uint32_t type;
    } kTokens[] = {
        {&G575GhalInterface::writeDrawingRectangleToken, 0x2d},
        {&G575GhalInterface::writeStoreRegisterToMemoryToken, 0x2b},
        {&G575GhalInterface::writeStoreDataImmediateToken, 0x2c},
        {&G575GhalInterface::writeBindingTablePointersToken, 0x21},
        {&G575GhalInterface::writeGeneralStateSizeToken, 0x23},
    };
    uint32_t offset = 80;
    for (const auto& token : kTokens)
    {
        EXPECT_EQ((m_gi->*token.write)(At(offset)), At(offset + 4));
        EXPECT_EQ(Word(offset) >> 24, token.type);
        offset += 4;
    }
    EXPECT_EQ(Word(76), 0x30000001u);
    EXPECT_EQ(m_gi->getDrawingRectanglePatchHeaderSize(), 4u);
}

TEST_P(CommandBufferTest, PatchHeadersPadToTheNextBoundaryAndHoldEachHandle)
{
    sIOClientShared* a = nullptr;
    sIOClientShared* b = nullptr;
    void* heapA = Heap(&a);
    void* heapB = Heap(&b);
    EXPECT_EQ(m_gi->getIndirectStateBaseAddressPatchHeaderSize(heapA, heapB), 84u);
    EXPECT_EQ(m_gi->getIndirectStateBaseAddressPatchHeaderSize(heapA, nullptr), 0u);

    // From 4 bytes past a boundary: two zero words and 13 padding words, then the token at the
    // next boundary, the two handles: 72 bytes of the 84 reserved.
    LastTokenAt(64);
    std::memset(At(68), 0xCC, 128);
    unsigned char* end = m_gi->writeIndirectStateBaseAddressPatchHeader(At(68), heapA, heapB);
    EXPECT_EQ(end, At(140));
    EXPECT_EQ(Words(68, 15), std::vector<uint32_t>(15, 0));
    EXPECT_EQ(Word(128), 0x2e000000u);
    EXPECT_EQ(Word(132), a->id);
    EXPECT_EQ(Word(136), b->id);
    EXPECT_EQ(Word(64), (128u - 64u) / 4) << "linked from the last token";
    EXPECT_EQ(a->useWord, 2 * kGfxObjectHold);
    EXPECT_EQ(b->useWord, 2 * kGfxObjectHold);

    // From 8 bytes before a boundary: just the two zero words.
    LastTokenAt(64);
    std::memset(At(184), 0xCC, 32);
    EXPECT_EQ(m_gi->writeIndirectStateBaseAddressPatchHeader(At(184), heapA, heapB), At(204));
    EXPECT_EQ(Words(184, 2), std::vector<uint32_t>(2, 0));
    EXPECT_EQ(Word(192), 0x2e000000u);

    // A missing heap, or a handle that is none of the interface's, writes nothing.
    const uint32_t before = Word(256);
    int notAHeap = 0;
    EXPECT_EQ(m_gi->writeIndirectStateBaseAddressPatchHeader(At(256), heapA, nullptr), At(256));
    EXPECT_EQ(m_gi->writeIndirectStateBaseAddressPatchHeader(At(256), &notAHeap, heapB), At(256));
    EXPECT_EQ(Word(256), before);
    EXPECT_EQ(a->useWord, 3 * kGfxObjectHold);
    DropHolds(a, 2);
    DropHolds(b, 2);
}

TEST_P(CommandBufferTest, TheKernelDropsTheHeldUsesWhenItHasExecutedTheBuffer)
{
    sIOClientShared* a = nullptr;
    sIOClientShared* b = nullptr;
    void* heapA = Heap(&a);
    void* heapB = Heap(&b);
    ASSERT_TRUE(PlatformKernel::HoldCompletion(kServiceBase, true));
    GHAL3D::CPublicCommandTransport* transport = m_ctx->hw.ghal->CommandTransport();
    unsigned char* p = nullptr;
    const unsigned int size = m_gi->getIndirectStateBaseAddressPatchHeaderSize(heapA, heapB);
    ASSERT_EQ(transport->GetSpace(size, p), 1u);
    unsigned char* end = m_gi->writeIndirectStateBaseAddressPatchHeader(p, heapA, heapB);
    transport->PutSpace(static_cast<unsigned int>(p + size - end));
    transport->FlushCommandBuffer(GHAL3D::g_cInitFlushType, 1);
    EXPECT_EQ(a->useWord, 2 * kGfxObjectHold) << "the GPU has not run it yet";
    const std::vector<PlatformKernel::SubmittedBuffer> submitted =
        PlatformKernel::SubmittedBuffers();
    ASSERT_FALSE(submitted.empty());
    ASSERT_EQ(submitted.back().tokens.size(), 2u);
    EXPECT_EQ(submitted.back().tokens[0].counted, (std::vector<uint32_t>{a->id, b->id}));
    EXPECT_TRUE(submitted.back().ended);
    ASSERT_TRUE(PlatformKernel::HoldCompletion(kServiceBase, false));
    EXPECT_EQ(a->useWord, kGfxObjectHold);
    EXPECT_EQ(b->useWord, kGfxObjectHold);
    EXPECT_EQ(a->useTimestamp, submitted.back().timestamp);
}

// The depth header reads a description: four words and the shared header of the kernel object
// that backs the depth buffer (a render target's patch record is one).
TEST_P(CommandBufferTest, DepthHeadersTakeTheFramebufferOrTheWindowForm)
{
    sIOClientShared* object = nullptr;
    Heap(&object);
    SDepthBufferPatchDescription depth = {{4, 3, 2, 5}, object};
    const SDepthBufferPatchDescription kept = depth;
    EXPECT_EQ(m_gi->getDepthBufferPatchHeaderSize(&depth), 104u);
    EXPECT_EQ(m_gi->getDepthBufferPatchHeaderSize(nullptr), 0u);
    EXPECT_EQ(m_gi->writeDepthBufferPatchHeader(At(64), nullptr), At(64));

    // The window: token 0x3c and description word 0, no use added.
    LastTokenAt(64);
    EXPECT_EQ(m_gi->writeDepthBufferPatchHeader(At(68), &depth), At(136));
    EXPECT_EQ(Words(128, 2), (std::vector<uint32_t>{0x3c000000u, 4}));
    EXPECT_EQ(object->useWord, kGfxObjectHold);

    // A framebuffer object bound: token 0x37, 0x10001, 5, the object's handle (one use, on the
    // object), 0, words 1 and 2, word 3; the description is left as it was; at most 100 of the
    // 104 bytes.
    int framebuffer = 0;
    m_ctx->drawFramebuffer = &framebuffer;
    EXPECT_EQ(m_gi->writeDepthBufferPatchHeader(At(196), &depth), At(288));
    // A render target's patch record {0, face, level, slice, object} is read the same way.
    RenderTargetPatchHeaderData record = {0, 1, 6, 7, object};
    EXPECT_EQ(m_gi->writeDepthBufferPatchHeader(At(292), &record), At(352));
    m_ctx->drawFramebuffer = nullptr;
    EXPECT_EQ(Words(256, 8), (std::vector<uint32_t>{0x37000000u | (320 - 256) / 4, 0x10001, 5,
                                                    object->id, 0, 3, 2, 5}));
    EXPECT_EQ(Words(320, 8),
              (std::vector<uint32_t>{0x37000000u, 0x10001, 5, object->id, 0, 1, 6, 7}));
    EXPECT_EQ(object->useWord, 3 * kGfxObjectHold);
    EXPECT_EQ(std::memcmp(&depth, &kept, sizeof(depth)), 0);
    EXPECT_EQ(Word(128), 0x3c000000u | (256 - 128) / 4);
    EXPECT_EQ(m_gi->writeHeirDepthBufferPatchHeader(At(360), &depth), At(360));
    EXPECT_EQ(m_gi->writeStencilBufferPatchHeader(At(360), &depth), At(360));
    EXPECT_EQ(m_gi->getHeirDepthBufferPatchHeaderSize(&depth), 0u);
    EXPECT_EQ(m_gi->getStencilBufferPatchHeaderSize(&depth), 0u);
    DropHolds(object, 2);
}

TEST_P(CommandBufferTest, BindingTableHeadersConsumeTheEntriesKindByKind)
{
    sIOClientShared* slice = nullptr;
    sIOClientShared* texture = nullptr;
    Heap(&slice);
    Heap(&texture);
    Slots slots(kSSHSlotGroups);
    ASSERT_TRUE(slots.SetElement(1, SSHSlots{2, 0x5}));
    ASSERT_TRUE(slots.SetElement(6, SSHSlots{1, 0x1}));
    ASSERT_TRUE(slots.SetElement(0, SSHSlots{3, 0})); // no mask: takes no part
    ASSERT_TRUE(slots.SetElement(2, SSHSlots{0, 4})); // no entries: takes no part
    EXPECT_EQ(m_gi->getBindingTablePatchHeaderSize(&slots), (72u + 12 + 24) + (72 + 12 + 20));

    // Two constant slices {offset, 0, object} and a window buffer {slot 3, ...}.
    struct Slice
    {
        uint32_t offset;
        uint32_t zero;
        const sIOClientShared* object;
    } slices[2] = {{0x2000, 0, slice}, {0x4000, 0, slice}};
    uint32_t window[6] = {3, 0, 0, 0, 0, 0};
    Entries entries;
    ASSERT_TRUE(entries.Allocate(3 * sizeof(SBindingRelocation), 32));
    SBindingRelocation* list = static_cast<SBindingRelocation*>(entries.GetSpace(48));
    list[0] = SBindingRelocation{0x40, 0, &slices[0]};
    list[1] = SBindingRelocation{0x80, 0, &slices[1]};
    list[2] = SBindingRelocation{0xC0, 0, window};

    LastTokenAt(64);
    unsigned char* end = m_gi->writeBindingTablePatchHeader(At(68), &slots, &entries);
    // Kind 1 at 128: token, header word, 3, two entries of 3 words; kind 6 (window) at 192.
    EXPECT_EQ(Word(128), 0x35000000u | (192 - 128) / 4);
    EXPECT_EQ(Words(132, 8), (std::vector<uint32_t>{2u << 16 | 0x5, 3, slice->id, 0x40, 0x2000,
                                                    slice->id, 0x80, 0x4000}));
    EXPECT_EQ(Words(192, 5), (std::vector<uint32_t>{0x3b000000u, 1u << 16 | 0x1, 2, 3, 0xC0}));
    EXPECT_EQ(end, At(212));
    EXPECT_EQ(slice->useWord, 3 * kGfxObjectHold) << "one use per entry that names it";
    EXPECT_LE(end - At(68), 212);

    // With a framebuffer object bound, kind 6 takes token 0x36 {handle, slot, face, level,
    // slice} from a render-target record {0, face, level, slice, object}.
    struct RenderTarget
    {
        uint32_t first, face, level, slice;
        const sIOClientShared* object;
    } target = {0, 2, 1, 5, texture};
    Slots only6(kSSHSlotGroups);
    ASSERT_TRUE(only6.SetElement(6, SSHSlots{1, 0x2}));
    entries.PutAllSpace();
    list = static_cast<SBindingRelocation*>(entries.GetSpace(16));
    list[0] = SBindingRelocation{0x100, 0, &target};
    int framebuffer = 0;
    m_ctx->drawFramebuffer = &framebuffer;
    end = m_gi->writeBindingTablePatchHeader(At(256), &only6, &entries);
    m_ctx->drawFramebuffer = nullptr;
    EXPECT_EQ(Words(320, 8),
              (std::vector<uint32_t>{0x36000000u, 1u << 16 | 0x2, 5, texture->id, 0x100, 2, 1, 5}));
    EXPECT_EQ(end, At(352));
    EXPECT_EQ(texture->useWord, 2 * kGfxObjectHold);

    // A group whose entries the list does not hold gets only those it holds.
    Slots tooMany(kSSHSlotGroups);
    ASSERT_TRUE(tooMany.SetElement(4, SSHSlots{5, 0x1}));
    list[0] = SBindingRelocation{0x100, 0, &slices[0]};
    end = m_gi->writeBindingTablePatchHeader(At(440), &tooMany, &entries);
    EXPECT_EQ(Words(440, 5), (std::vector<uint32_t>{0, 0, 0x33000000u, 1u << 16 | 0x1, 4}));
    EXPECT_EQ(Words(460, 4), (std::vector<uint32_t>{slice->id, 0x100, 0x2000, 0}));
    EXPECT_EQ(end, At(476));
    Slots none(kSSHSlotGroups);
    EXPECT_EQ(m_gi->writeBindingTablePatchHeader(At(512), &none, &entries), At(512));
    EXPECT_EQ(m_gi->getBindingTablePatchHeaderSize(&none), 0u);
    DropHolds(slice, 3);
    DropHolds(texture, 1);
}

// The patch record of a texture or constant slice: {offset, 0, kernel object}.
struct SSliceRecord
{
    uint32_t offset;
    uint32_t zero;
    const sIOClientShared* object;
};
// The patch record of a render target in a window: its first word is the entry's first word.
struct SWindowRecord
{
    uint32_t first;
    uint32_t words[3];
    const sIOClientShared* object;
};

// A binding built by the real Gen4 state stream, its slot groups and relocation records walked
// by the binding-table header writer: every header names its group's count and mask, and every
// entry the kernel object of its surface's patch record and the heap offset of that surface's
// surface-state record, in group order; the system-routine surface, which no group counts,
// adds nothing.
TEST_P(CommandBufferTest, TheStreamsRelocationRecordsPairWithTheirGroupsAndSurfaces)
{
    using namespace GHAL3D;
    gfxtest::Gen4StreamHarness h(7, 1);
    ASSERT_EQ(h.Create(), 1u);
    CGen4PrivateStateProcessor* sp = h.StateProcessor();
    CGen4StateProcessorStream* stream = h.Stream();
    SGen4StateProcessorContext* context = h.Current();

    sIOClientShared* vsObject = nullptr;
    sIOClientShared* psObject = nullptr;
    sIOClientShared* targetObject = nullptr;
    Heap(&vsObject);
    Heap(&psObject);
    Heap(&targetObject);
    SSliceRecord vsTexture{0x1000, 0, vsObject};
    SSliceRecord vsConstants{0x2000, 0, vsObject};
    SSliceRecord psTextures[2] = {{0x3000, 0, psObject}, {0x4000, 0, psObject}};
    SWindowRecord target{5, {0, 0, 0}, targetObject};

    std::vector<gfxtest::Ref<CBufferState>> states;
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
    context->Gen4.BindPipelineDirtyFlags = uint64_t(0x1F) << 55;
    // The system routine's scratch surface is written into every table but counted nowhere.
    context->Gen4.SystemRoutineRequests[GEN4_SYSTEM_ROUTINE_REQUEST_WINDOWER] = 1;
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
    vs.resources = {{0, 1}};
    vs.constantBuffers = {{1, 2}};
    gfxtest::BindingTableKernel& ps = kernel(gfxtest::KernelUnit::PixelShader, 5);
    ps.SetSystemThreadIndex(4);
    ps.resources = {{2, 1}, {3, 2}};
    ps.colorBuffers = {{0, 0}};
    ASSERT_EQ(stream->GetBindingTablePointers(), 1u);

    // The surface-state offsets the tables point at, in group order.
    const auto entry = [&](unsigned int unit, unsigned int index)
    {
        const unsigned char* table = h.SurfaceHeap(stream->GetBindingTableOffset(unit));
        uint32_t word = 0;
        std::memcpy(&word, table + 4 * index, sizeof(word));
        return word & ~0x1Fu;
    };
    struct SExpected
    {
        uint8_t token;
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
    unsigned char* start = At(68);
    LastTokenAt(64);
    unsigned char* end =
        m_gi->writeBindingTablePatchHeader(start, slots, stream->GetIndirectBindingTableData());
    EXPECT_LE(end - start, static_cast<ptrdiff_t>(m_gi->getBindingTablePatchHeaderSize(slots)));

    // Each header: two zero words, zeros to the next 64-byte boundary, the token, the header
    // word, the words per entry, then the entries.
    const unsigned char* p = start;
    for (const SExpected& group : expected)
    {
        SCOPED_TRACE(::testing::Message() << "header " << std::hex << group.header);
        const uintptr_t at = (reinterpret_cast<uintptr_t>(p) + 8 + 63) & ~uintptr_t(63);
        p = reinterpret_cast<const unsigned char*>(at);
        const uint32_t offset = static_cast<uint32_t>(p - m_header);
        EXPECT_EQ(Word(offset) >> 24, group.token);
        EXPECT_EQ(Word(offset + 4), group.header);
        EXPECT_EQ(Word(offset + 8), group.words);
        p += 12;
        for (const std::vector<uint32_t>& words : group.entries)
        {
            for (uint32_t word : words)
            {
                EXPECT_EQ(Word(static_cast<uint32_t>(p - m_header)), word);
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
    DropHolds(vsObject, 2);
    DropHolds(psObject, 2);
    states.clear();
}
TEST_P(CommandBufferTest, EndTokensAnnounceThePipeControlInfo)
{
    // Without pipe-control info: one word.
    LastTokenAt(64);
    std::memset(At(68), 0xCC, 64);
    m_gi->writeEndToken(At(68), 2);
    EXPECT_EQ(Word(64), 1u);
    EXPECT_EQ(Word(68), 0x02000000u);
    EXPECT_EQ(Word(72), 0xCCCCCCCCu);

    // With it: the pipe-control token and its three words, then the end token: five words.
    LastTokenAt(64);
    m_gi->setPipeControlInfo(0x1234, 0xAABBCCDD11223344ull);
    m_gi->writeEndToken(At(68), 3);
    EXPECT_EQ(Words(68, 5),
              (std::vector<uint32_t>{0x2a000004u, 0x1234, 0x11223344u, 0xAABBCCDDu, 0x03000000u}));
    EXPECT_EQ(Word(64), 1u);
}

TEST_P(CommandBufferTest, TheExchangeHandsOutAZeroedTailAndTracesTheNewBuffer)
{
    ASSERT_TRUE(PlatformKernel::SetCommandBufferFill(kServiceBase, 0xA5));
    m_gi->setPipeControlInfo(5, 6);
    m_ctx->hw.shaderIdCount = 2;
    m_ctx->hw.shaderIds[0] = 7;
    m_ctx->hw.shaderIds[1] = 8;
    unsigned char* commands = nullptr;
    unsigned char* head = nullptr;
    unsigned int id = 0;
    unsigned int usable = 0;
    const size_t traced = PlatformKernel::TraceLog().size();
    ASSERT_EQ(m_gi->getCommandBuffer(&commands, &head, &id, &usable), 0u);
    uint8_t* header = m_ctx->commandBufferHeader;
    EXPECT_NE(header, m_header);
    EXPECT_EQ(commands, header + 64);
    EXPECT_EQ(head, header + 60);
    uint32_t words = 0;
    std::memcpy(&words, header + 48, 4);
    EXPECT_EQ(usable, 4 * words - 512);
    EXPECT_EQ(id, PlatformKernel::CommandBuffersHandedOut(m_ctx->connection));
    EXPECT_EQ(commands[usable - 1], 0xA5) << "commands are the driver's to write";
    EXPECT_EQ(std::vector<uint8_t>(commands + usable, commands + usable + 512),
              std::vector<uint8_t>(512, 0));
    EXPECT_EQ(m_gi->PipeControlInfo(), 0u);
    EXPECT_EQ(m_gi->PipeControlAddress(), 0u);
    const std::vector<PlatformKernel::TraceRecord> events = PlatformKernel::TraceLog();
    // The new-buffer event, then the two ids of the previous buffer in one shader-id event.
    ASSERT_EQ(events.size(), traced + 2);
    EXPECT_EQ(events[traced].code, 0x6129064u);
    EXPECT_EQ(events[traced].arguments[0], id);
    EXPECT_EQ(events[traced].arguments[1], usable);
    EXPECT_EQ(events[traced].arguments[2], 2u);
    EXPECT_EQ(events.back().code, 0x6120010u);
    EXPECT_EQ(events.back().arguments[0], 0xFFFFFFFFu) << "the context's trace id";
    EXPECT_EQ(events.back().arguments[2], 7u);
    EXPECT_EQ(events.back().arguments[3], 8u);
    EXPECT_EQ(m_ctx->hw.shaderIdCount, 0u) << "accepted event, a buffer id: the ids are sent";
}

// A flush the layer makes itself (as the clear processor's binding does when the state
// processor asks for one) goes through the exchange alone, without the front end's own
// restart: the chain still starts again at the new buffer's head, so the next token links
// there and not in the buffer handed back; both buffers walk without fault.
TEST_P(CommandBufferTest, AnExchangeTheLayerMakesItselfRestartsTheChain)
{
    GHAL3D::CPublicCommandTransport* transport = m_ctx->hw.ghal->CommandTransport();
    PlatformKernel::ClearSubmittedBuffers();
    for (int buffer = 0; buffer < 2; ++buffer)
    {
        unsigned char* p = nullptr;
        ASSERT_EQ(transport->GetSpace(8, p), 1u);
        unsigned char* end = m_gi->writeDrawingRectangleToken(p);
        std::memset(end, 0, 4); // the no-operation word the token is for
        transport->PutSpace(0);
        transport->FlushCommandBuffer(GHAL3D::g_cInitFlushType, 1);
        uint8_t* header = m_ctx->commandBufferHeader;
        EXPECT_EQ(reinterpret_cast<uint8_t*>(m_ctx->lastPatchToken), header + 60) << buffer;
        uint32_t head = 1;
        std::memcpy(&head, header + 60, sizeof(head));
        EXPECT_EQ(head, 0u) << buffer;
    }
    const std::vector<PlatformKernel::SubmittedBuffer> submitted =
        PlatformKernel::SubmittedBuffers();
    ASSERT_EQ(submitted.size(), 2u);
    for (const PlatformKernel::SubmittedBuffer& buffer : submitted)
    {
        EXPECT_EQ(buffer.fault, "");
        ASSERT_EQ(buffer.tokens.size(), 2u) << "the drawing-rectangle token, the end token";
        EXPECT_EQ(buffer.tokens[0].type, 0x2du);
        EXPECT_EQ(buffer.tokens[0].offset, 64u);
        EXPECT_TRUE(buffer.ended);
    }
}

TEST_P(CommandBufferTest, ShaderIdsStayWhenTracingRefusesAndGoWithoutABufferId)
{
    unsigned char* commands = nullptr;
    unsigned char* head = nullptr;
    unsigned int id = 0;
    unsigned int usable = 0;
    GLDContextHardwareState& hw = m_ctx->hw;
    hw.shaderIdCount = 2;
    hw.shaderIds[0] = 7;
    hw.shaderIds[1] = 8;
    PlatformKernel::SetTraceResult(5);
    ASSERT_EQ(m_gi->getCommandBuffer(&commands, &head, &id, &usable), 0u);
    EXPECT_EQ(hw.lastTraceResult, 5u);
    EXPECT_EQ(hw.shaderIdCount, 2u);
    EXPECT_EQ(hw.shaderIds[0], 7u);

    ASSERT_TRUE(PlatformKernel::SetNextCommandBufferId(kServiceBase, 0));
    ASSERT_EQ(m_gi->getCommandBuffer(&commands, &head, &id, &usable), 0u);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(hw.shaderIdCount, 0u);
    EXPECT_EQ(hw.shaderIds[0], 0xFFFFFFFFu);
    EXPECT_EQ(hw.shaderIds[1], 0xFFFFFFFFu);
    PlatformKernel::SetTraceResult(0);
}

TEST_P(CommandBufferTest, WithoutAContextNothingIsExchanged)
{
    G575GhalInterface orphan(nullptr);
    unsigned char* commands = reinterpret_cast<unsigned char*>(0x1);
    unsigned int usable = 9;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(orphan.getCommandBuffer(&commands, nullptr, nullptr, &usable), 1u);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "getCommandBuffer 521:\n");
    EXPECT_EQ(usable, 0u);
    EXPECT_EQ(commands, reinterpret_cast<unsigned char*>(0x1));
    orphan.writeEndToken(At(64), 1);
    EXPECT_EQ(orphan.writeIndexBufferToken(At(64)), At(64));
}

using CommandBufferDeathTest = CommandBufferTest;
INSTANTIATE_TEST_SUITE_P(Linked, CommandBufferDeathTest, ::testing::Values(gfxtest::Road::Direct),
                         gfxtest::RoadName);

TEST_P(CommandBufferDeathTest, ARefusedBufferEndsTheClient)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_DEATH(
        {
            PlatformKernel::FailMethod(kGfxConnectionContext, kGfxContextMethodNextCommandBuffer, 1,
                                       0x2C7);
            unsigned char* commands = nullptr;
            unsigned char* head = nullptr;
            unsigned int id = 0;
            unsigned int usable = 0;
            m_gi->getCommandBuffer(&commands, &head, &id, &usable);
        },
        "glrReturnUnexpectedKillClient");
}
} // namespace
