// CGen4PublicStateProcessorSync.cpp: syncing (the flagged command images) and sending (every
// command image) into a command buffer, with the size queries the caller reserves by.
//
// Both write, in one fixed order, the memory-interface flush, the pipeline and URB set-up, the
// heap bases, the direct state, the vertex input, the binding tables, the drawing rectangle,
// the pipelined pointers, the URB fence group and the constant buffer, then the pipeline tag;
// each image is copied into the last-sent context as it is written. The front end's patch
// headers and tokens go where the kernel driver must relocate an address. Sizes are exact: a
// size query and its write agree for every combination of flags, and no write checks for
// space.
#include <cstdint>
#include <cstring>

#include "GHAL3D/CContext.h"
#include "GHAL3D/api/CIndirectStateHeap.h"
#include "GHAL3D/api/CIndirectStateMemoryManager.h"
#include "GHAL3D/api/CPrivateResourceManager.h"
#include "GHAL3D/gen4/state/processor/CGen4PublicStateProcessor.h"
#include "GHAL3D/gen4/state/processor/CGen4StateProcessorStream.h"
#include "GHAL3D/gen4/state/cache/CStateProcessorCache.h"
#include "GHAL3D/gen4/state/processor/Gen4VertexInput.h"

namespace GHAL3D
{
namespace
{
// The widening to 64 bits comes before the shift, because flag numbers run past bit 31 of a 64-bit
// dirty word; n must stay below 64.
constexpr uint64_t Flag(unsigned int n)
{
    return uint64_t(1) << n;
}

// A run of kVertexBufferImageCount ones moved up to the first vertex-buffer flag, so masking and
// shifting back down gives a word in which bit i stands for buffer i. With 17 buffers the run is
// 0x1FFFF.
constexpr uint64_t kVertexBufferFlags = ((uint64_t(1) << G4HDL::kVertexBufferImageCount) - 1)
                                        << DIRECT_STATE_DIRTY_VERTEX_BUFFER;
// Flags whose images point into the heaps: a tag follows them unless the tag is recent.
constexpr uint64_t kIndirectPointerFlags = Flag(DIRECT_STATE_DIRTY_BINDING_TABLE_POINTERS) |
                                           Flag(DIRECT_STATE_DIRTY_PIPELINED_POINTERS) |
                                           Flag(DIRECT_STATE_DIRTY_CONSTANT_BUFFER);
// The mask is 0x3F00 in the fence's first dword. ValidateState and SendState raise these bits, and
// UrbFenceGroup lowers them once both fences are written.
constexpr uint32_t kAllReallocations = 0x3Fu << 8;
// The whole vertex-buffers command header: 17 buffers (length 4 x 17 - 1).
constexpr uint32_t kFullVertexBuffersHeader = 0x78080043u;
// A URB fence must not cross a 64-byte line: with padding it is placed in 76 bytes.
constexpr unsigned int kFenceLine = 64;
// Whatever share of the 76 bytes goes before the fence, the rest follows it, so the size queries
// can count a constant without knowing the address the fence will land on.
constexpr unsigned int kPlacedFenceBytes = 76;

// Fixed bytes of a full send besides the vertex-buffer states, the patch headers, the URB
// fence group and the tag: every image with four chroma keys, the vertex-buffers patch block
// and header and all vertex elements.
constexpr unsigned int kSendFixedBytes = 860;

// The size queries and the writes both ask this function about the same context, which keeps their
// fence byte counts equal. A null context counts as model 0 and gets no placement.
bool PlacesFences(const CContext* context)
{
    const unsigned int model =
        context != nullptr ? static_cast<unsigned int>(context->DriverModel()) : 0;
    return model == 1 || model == 3;
}

// The group is fence, primitive, fence, so the fence is counted twice: 152 bytes plus the
// primitive when placed. It must mirror SImageWriter::UrbFenceGroup.
unsigned int UrbFenceGroupBytes(bool placed)
{
    return placed ? 2 * kPlacedFenceBytes + sizeof(G4HDL::S3DPrimitive)
                  : 2 * sizeof(G4HDL::SGfxURBFence) + sizeof(G4HDL::S3DPrimitive);
}

// The current context's images written into the command buffer and the last-sent context.
struct SImageWriter
{
    // A reference to the caller's write pointer, not a copy. Writes through this object and
    // through the Write helpers therefore advance the same position and can be mixed freely.
    unsigned char*& p;
    G4HDL::S3DStateContext& current;
    G4HDL::S3DStateContext& lastSent;

    // One member pointer picks the image in both contexts, so a command cannot be recorded under
    // another command's last-sent copy.
    template <class T> void Image(T G4HDL::S3DStateContext::*member)
    {
        WriteStateImage(p, current.*member, lastSent.*member);
    }
    // For parts of an image, such as one chroma key or one vertex buffer; the caller must pass the
    // same element of both contexts, since nothing here ties the two together.
    template <class T> void Piece(const T& currentPiece, T& lastSentPiece)
    {
        WriteStateImage(p, currentPiece, lastSentPiece);
    }
    // Padding goes to the command buffer alone and leaves the last-sent context untouched, so it
    // never takes part in ValidateState's comparisons.
    void Zeros(unsigned int bytes)
    {
        std::memset(p, 0, bytes);
        p += bytes;
    }
    // A fence placed inside one 64-byte line: zeros to the next line (none when aligned),
    // the fence, then zeros to 76 bytes in all; back to back without placement.
    void Fence(bool placed)
    {
        if (!placed)
        {
            Image(&G4HDL::S3DStateContext::URBFence);
            return;
        }
        // The alignment is taken from the CPU address, so it holds for the GPU only where the
        // buffer's mapping keeps the same offset within a 64-byte line.
        const unsigned int misalignment =
            static_cast<unsigned int>(reinterpret_cast<uintptr_t>(p) % kFenceLine);
        // At 48 bytes into a line the padding is 16; at 4 bytes in it is 60. An aligned pointer
        // must give 0, as a plain subtraction would add a full line and overrun the 76 bytes.
        const unsigned int padding = misalignment == 0 ? 0 : kFenceLine - misalignment;
        Zeros(padding);
        Image(&G4HDL::S3DStateContext::URBFence);
        // The tail brings the total to 76: after 16 bytes of padding it is 60 less the fence's
        // size. The arithmetic is unsigned, so padding and fence together must never exceed 76, or
        // the length wraps to a huge value.
        Zeros(kPlacedFenceBytes - padding - sizeof(G4HDL::SGfxURBFence));
    }
    void UrbFenceGroup(bool placed)
    {
        Fence(placed);
        Image(&G4HDL::S3DStateContext::Primitive);
        Fence(placed);
        // The requests are lowered only after the second fence, so both copies carry the same
        // bits. The last-sent context keeps them as sent, while the current context starts the
        // next round without them.
        current.URBFence.DW[0] &= ~kAllReallocations;
    }
};

unsigned int PopCount(uint64_t word)
{
    unsigned int count = 0;
    // Each step clears the lowest set bit, so the loop runs once per set bit: 0b1001 becomes
    // 0b1000, then 0, and the count is 2. A zero word gives 0.
    for (; word != 0; word &= word - 1)
    {
        ++count;
    }
    return count;
}
} // namespace

// ----- the front end's patch records -----

namespace
{
GhalInterface* GhalOf(const CContext* context)
{
    // A null result is allowed: the size queries then count no patch headers and the Write helpers
    // write none, so both sides still agree.
    return context != nullptr ? static_cast<GhalInterface*>(context->GlobalData()) : nullptr;
}

// The front end's handles of the general-state and surface-state heaps; null without them.
void IndirectStateHeaps(const CStateProcessorCache* cache, void*& general, void*& surface)
{
    // Each missing link, cache, manager or heap, turns into a null handle instead of a failure.
    // Size query and write both come through here, so they hand the front end the same pair.
    const CIndirectStateMemoryManager* manager =
        cache != nullptr ? cache->IndirectStateMemoryManager() : nullptr;
    const CIndirectStateHeap* generalHeap =
        manager != nullptr ? manager->GetIndirectStateHeap(INDIRECT_STATE_TYPE_GENERAL) : nullptr;
    const CIndirectStateHeap* surfaceHeap =
        manager != nullptr ? manager->GetIndirectStateHeap(INDIRECT_STATE_TYPE_SURFACE) : nullptr;
    general = generalHeap != nullptr ? generalHeap->GetPrivateData() : nullptr;
    surface = surfaceHeap != nullptr ? surfaceHeap->GetPrivateData() : nullptr;
}

// The binding-table slot groups and relocation list of the state stream; null without them.
CGen4StateProcessorStream* Gen4Stream(CStateProcessorStream* stream)
{
    // The cast gives null both for a null stream and for a stream of another type; callers then
    // pass null slots and data to the front end.
    return dynamic_cast<CGen4StateProcessorStream*>(stream);
}
} // namespace

// ----- sizes -----

unsigned int CGen4PublicStateProcessor::GetSyncStateSize() const
{
    // The answer holds for the flags as they stand now. Call it after ValidateState, which drops
    // and raises flags, and before SyncState, which clears them; a flag changed in between makes
    // the reserved space wrong.
    const SGen4StateProcessorContext* context = m_pGen4Context;
    // Zero matches SyncState, which refuses a clean state and writes nothing.
    if (context == nullptr || IsStateClean())
    {
        return 0;
    }
    GhalInterface* ghal = GhalOf(Context());
    const uint64_t flags = context->GetDirectStateDirtyFlags(0);
    auto is = [flags](unsigned int flag) { return (flags & Flag(flag)) != 0; };

    // The flush has no flag test here because SyncState writes it on every successful call, even
    // when nothing else in this flag word is set.
    unsigned int bytes = sizeof(G4HDL::SMIFlush);
    if (is(DIRECT_STATE_DIRTY_PIPELINE_SELECT))
    {
        bytes += sizeof(G4HDL::SGfxPipelineSelect);
    }
    if (is(DIRECT_STATE_DIRTY_COMMAND_STREAMER_URB))
    {
        bytes += sizeof(G4HDL::SGfxCommandStreamerUnit);
    }
    if (is(DIRECT_STATE_DIRTY_STATE_BASE_ADDRESS))
    {
        void* general = nullptr;
        void* surface = nullptr;
        IndirectStateHeaps(StateProcessorCache(), general, surface);
        bytes += sizeof(G4HDL::SGfxIndirectStateBaseAddress);
        bytes += ghal != nullptr
                     ? ghal->getIndirectStateBaseAddressPatchHeaderSize(general, surface)
                     : 0;
    }
    if (is(DIRECT_STATE_DIRTY_SYSTEM_INSTRUCTION_POINTER))
    {
        bytes += sizeof(G4HDL::SGfxSystemInstructionPointer);
    }
    // One image per set bit among the lowest kChromaKeyImageCount flags. SyncState tests
    // DIRECT_STATE_DIRTY_CHROMA_KEY + i instead, so the two agree as long as the chroma-key flags
    // start at bit 0.
    bytes += sizeof(G4HDL::S3DStateChromaKey) *
             PopCount(flags & ((uint64_t(1) << G4HDL::kChromaKeyImageCount) - 1));
    if (is(DIRECT_STATE_DIRTY_CONSTANT_COLOR))
    {
        bytes += sizeof(G4HDL::S3DStateConstantColor);
    }
    if (is(DIRECT_STATE_DIRTY_DEPTH_BUFFER))
    {
        bytes += sizeof(G4HDL::S3DStateDepthBuffer);
        bytes += ghal != nullptr
                     ? ghal->getDepthBufferPatchHeaderSize(DepthBufferPatchDescription())
                     : 0;
    }
    if (is(DIRECT_STATE_DIRTY_DRAWING_RECTANGLE))
    {
        bytes += sizeof(G4HDL::S3DStateDrawingRectangle);
        bytes += ghal != nullptr ? ghal->getDrawingRectanglePatchHeaderSize() : 0;
    }
    struct SFlagBytes
    {
        unsigned int flag;
        unsigned int bytes;
    };
    // Commands whose size depends on nothing but their flag. A row added or resized here needs the
    // matching write in SyncState. The index buffer's row covers both its patch record and its
    // command, as one flag sends both.
    static const SFlagBytes kFixed[] = {
        {DIRECT_STATE_DIRTY_GLOBAL_DEPTH_OFFSET_CLAMP,
         sizeof(G4HDL::S3DStateGlobalDepthOffsetClamp)},
        {DIRECT_STATE_DIRTY_LINE_STIPPLE, sizeof(G4HDL::S3DStateLineStipple)},
        {DIRECT_STATE_DIRTY_POLYGON_STIPPLE_OFFSET, sizeof(G4HDL::S3DStatePolyStippleOffset)},
        {DIRECT_STATE_DIRTY_POLYGON_STIPPLE_PATTERN, sizeof(G4HDL::S3DStatePolyStipplePattern)},
        {DIRECT_STATE_DIRTY_SAMPLER_PALETTE_LOAD, sizeof(G4HDL::S3DStateSamplerPaletteLoad)},
        {DIRECT_STATE_DIRTY_INDEX_BUFFER,
         sizeof(G4HDL::S3DStateIndexBufferPatchHeader) + sizeof(G4HDL::S3DStateIndexBuffer)},
        {DIRECT_STATE_DIRTY_VERTEX_FETCH_STATISTICS, sizeof(G4HDL::S3DStateVertexFetchStatistics)},
        {DIRECT_STATE_DIRTY_PIPELINED_POINTERS, sizeof(G4HDL::S3DStatePipelinedPointers)},
        {DIRECT_STATE_DIRTY_CONSTANT_BUFFER, sizeof(G4HDL::SGfxConstantBuffer)},
    };
    for (const SFlagBytes& row : kFixed)
    {
        if (is(row.flag))
        {
            bytes += row.bytes;
        }
    }
    // Each flagged buffer costs a patch entry and a state, while the two headers are paid once.
    // With buffers 0 and 3 flagged that is two headers, two entries and two states; with none
    // flagged even the headers are left out.
    const unsigned int buffers = PopCount(flags & kVertexBufferFlags);
    if (buffers != 0)
    {
        bytes += sizeof(G4HDL::S3DStateVertexBuffersPatchElementHeader) +
                 sizeof(G4HDL::S3DStateVertexBuffersHeader) +
                 buffers * (sizeof(G4HDL::S3DStateVertexBuffersPatchElement) +
                            sizeof(G4HDL::S3DStateVertexBufferState::_HW));
    }
    if (is(DIRECT_STATE_DIRTY_VERTEX_ELEMENTS))
    {
        // The count comes from the same clamped helper that SyncState loops over, so the element
        // count must not change between this query and the write.
        bytes += sizeof(G4HDL::S3DStateVertexElementsHeader) +
                 SyncedVertexElementCount() * sizeof(G4HDL::S3DStateVertexElementState);
    }
    if (is(DIRECT_STATE_DIRTY_BINDING_TABLE_POINTERS))
    {
        CGen4StateProcessorStream* stream = Gen4Stream(StateProcessorStream());
        bytes += sizeof(G4HDL::S3DStateBindingTablePointers);
        bytes += ghal != nullptr
                     ? ghal->getBindingTablePatchHeaderSize(
                           stream != nullptr ? stream->GetIndirectBindingTableSlots() : nullptr)
                     : 0;
    }
    if (is(DIRECT_STATE_DIRTY_URB_FENCE))
    {
        bytes += UrbFenceGroupBytes(PlacesFences(Context()));
    }
    // The decision depends on the current tag value as well as the flags. If the tag value moved
    // between this query and the write, one side could count a tag that the other leaves out.
    if (IsPipelineTagDue(flags))
    {
        const CPrivateResourceManager* resources = ResourceManager();
        bytes += resources != nullptr ? resources->GetPipelineTagSize() : 0;
    }
    return bytes;
}

unsigned int CGen4PublicStateProcessor::GetSendStateSize() const
{
    // No flags are consulted, because SendState writes every image whether dirty or not. The
    // result is therefore nonzero even for a clean state.
    GhalInterface* ghal = GhalOf(Context());
    // The fixed part is a literal, so it does not follow a change to an image's size or to the
    // list SendState writes; such a change must be carried into it by hand.
    unsigned int bytes =
        kSendFixedBytes +
        G4HDL::kVertexBufferImageCount * sizeof(G4HDL::S3DStateVertexBufferState::_HW) +
        UrbFenceGroupBytes(PlacesFences(Context()));
    if (ghal != nullptr)
    {
        void* general = nullptr;
        void* surface = nullptr;
        IndirectStateHeaps(StateProcessorCache(), general, surface);
        CGen4StateProcessorStream* stream = Gen4Stream(StateProcessorStream());
        bytes += ghal->getIndirectStateBaseAddressPatchHeaderSize(general, surface);
        bytes += ghal->getDepthBufferPatchHeaderSize(DepthBufferPatchDescription());
        bytes += ghal->getBindingTablePatchHeaderSize(
            stream != nullptr ? stream->GetIndirectBindingTableSlots() : nullptr);
        bytes += ghal->getDrawingRectanglePatchHeaderSize();
    }
    const CPrivateResourceManager* resources = ResourceManager();
    // Counted without asking IsPipelineTagDue, since SendState ends with a tag unconditionally.
    bytes += resources != nullptr ? resources->GetPipelineTagSize() : 0;
    return bytes;
}

// ----- shared steps -----

unsigned int CGen4PublicStateProcessor::SyncedVertexElementCount() const
{
    const SGen4StateProcessorContext* context = m_pGen4Context;
    const unsigned int count = context != nullptr ? GetVertexElementCount(context->Public) : 0;
    // The clamp keeps the write loop inside the element array of the hardware context, however
    // many elements the public state declares. A null context gives 0.
    return count < G4HDL::kVertexElementImageCount ? count : G4HDL::kVertexElementImageCount;
}

bool CGen4PublicStateProcessor::IsPipelineTagDue(uint64_t flags) const
{
    const SGen4StateProcessorContext* context = m_pGen4Context;
    if (context == nullptr)
    {
        return false;
    }
    // Any of the three requests forces a tag, since the tag is what carries them. ClearSentState
    // resets them afterwards, so each is served once.
    const bool requested = context->Gen4.PipelinedRenderCacheFlushEnable != 0 ||
                           context->Gen4.PipelinedDepthCacheFlushEnable != 0 ||
                           context->Public.vertexCacheInvalidate;
    if ((flags & kIndirectPointerFlags) == 0)
    {
        return requested;
    }
    // Pointers into the heaps: a tag at least every sixteenth tag value, so heap memory is
    // handed out again in good time.
    const CPrivateResourceManager* resources = ResourceManager();
    // The low four bits are zero on one value in sixteen: at tag 32 a tag is due, at 33 only if a
    // flush or invalidate was requested. Without a resource manager only the requests count.
    return requested || (resources != nullptr && (resources->GetPipelineTag() & 0xF) == 0);
}

void CGen4PublicStateProcessor::WriteFlush(unsigned char*& buffer)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    // The last-sent context is dereferenced without a test here and in the other Write helpers;
    // SyncState and SendState turn away a null one before calling them.
    SImageWriter out{buffer, context->Hardware, LastSentSWStateContext()->Hardware};
    out.Image(&G4HDL::S3DStateContext::Flush);
    // A cache control lasts for one flush.
    context->Hardware.Flush = DefaultSWStateContext()->Hardware.Flush;
}

void CGen4PublicStateProcessor::WriteBaseAddress(unsigned char*& buffer)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (m_pGhalInterface != nullptr)
    {
        void* general = nullptr;
        void* surface = nullptr;
        IndirectStateHeaps(StateProcessorCache(), general, surface);
        // The patch header comes directly before the command it describes. The front end returns
        // the new write position, which must lie exactly as far on as
        // getIndirectStateBaseAddressPatchHeaderSize reports for the same two handles.
        buffer =
            m_pGhalInterface->writeIndirectStateBaseAddressPatchHeader(buffer, general, surface);
    }
    SImageWriter out{buffer, context->Hardware, LastSentSWStateContext()->Hardware};
    out.Image(&G4HDL::S3DStateContext::IndirectStateBaseAddress);
}

void CGen4PublicStateProcessor::WriteDepthBuffer(unsigned char*& buffer)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (m_pGhalInterface != nullptr)
    {
        // The description must be the one the size query passed, so both take it from
        // DepthBufferPatchDescription.
        buffer =
            m_pGhalInterface->writeDepthBufferPatchHeader(buffer, DepthBufferPatchDescription());
    }
    SImageWriter out{buffer, context->Hardware, LastSentSWStateContext()->Hardware};
    out.Image(&G4HDL::S3DStateContext::DepthBuffer);
}

void* CGen4PublicStateProcessor::DepthBufferPatchDescription() const
{
    // Null when no depth buffer resource is set, and null is passed on to the front end as it is.
    // The cast only drops const to suit the front end's plain pointer parameter.
    const CSurfaceResource* resource = GetDepthBufferPrivateData();
    return resource != nullptr ? const_cast<void*>(resource->GetKernelAllocation()) : nullptr;
}

void CGen4PublicStateProcessor::WriteIndexBuffer(unsigned char*& buffer)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    SImageWriter out{buffer, context->Hardware, LastSentSWStateContext()->Hardware};
    // The start is saved because writing the image moves buffer past the record, and the token
    // belongs at the record's beginning.
    unsigned char* record = buffer;
    out.Image(&G4HDL::S3DStateContext::IndexBufferPatchHeader);
    if (m_pGhalInterface != nullptr)
    {
        // The token must come after the image, which would otherwise be copied over it. It does
        // not move buffer, so the sizes count only the record, and the last-sent copy holds the
        // record without the token, as ValidateState compares it.
        m_pGhalInterface->writeIndexBufferToken(record);
    }
    out.Image(&G4HDL::S3DStateContext::IndexBuffer);
}

void CGen4PublicStateProcessor::WriteBindingTablePointers(unsigned char*& buffer)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (m_pGhalInterface != nullptr)
    {
        CGen4StateProcessorStream* stream = Gen4Stream(StateProcessorStream());
        // Slots and data come from the same stream, and the size query is given the same slots.
        // Both are null when the stream is not a Gen4 one.
        buffer = m_pGhalInterface->writeBindingTablePatchHeader(
            buffer, stream != nullptr ? stream->GetIndirectBindingTableSlots() : nullptr,
            stream != nullptr ? stream->GetIndirectBindingTableData() : nullptr);
    }
    SImageWriter out{buffer, context->Hardware, LastSentSWStateContext()->Hardware};
    out.Image(&G4HDL::S3DStateContext::BindingTablePointers);
}

void CGen4PublicStateProcessor::WriteDrawingRectangle(unsigned char*& buffer)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (m_pGhalInterface != nullptr)
    {
        // Unlike the index and vertex buffer tokens, this one takes space of its own and advances
        // buffer, by the amount getDrawingRectanglePatchHeaderSize reports.
        buffer = m_pGhalInterface->writeDrawingRectangleToken(buffer);
    }
    SImageWriter out{buffer, context->Hardware, LastSentSWStateContext()->Hardware};
    out.Image(&G4HDL::S3DStateContext::DrawingRectangle);
}

void CGen4PublicStateProcessor::WriteUrbFenceGroup(unsigned char*& buffer)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    SImageWriter out{buffer, context->Hardware, LastSentSWStateContext()->Hardware};
    out.UrbFenceGroup(PlacesFences(Context()));
}

void CGen4PublicStateProcessor::WritePipelineTag(unsigned char*& buffer)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    // Without a resource manager nothing is written, which matches the zero bytes the size queries
    // count. The requests are read here, so ClearSentState must run later.
    if (CPrivateResourceManager* resources = ResourceManager())
    {
        resources->SendPipelineTag(buffer, context->Gen4.PipelinedRenderCacheFlushEnable != 0,
                                   context->Public.vertexCacheInvalidate,
                                   context->Gen4.PipelinedDepthCacheFlushEnable != 0);
    }
}

void CGen4PublicStateProcessor::ClearSentState()
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    context->Gen4.PipelinedRenderCacheFlushEnable = 0;
    context->Gen4.PipelinedDepthCacheFlushEnable = 0;
    context->Public.vertexCacheInvalidate = false;
    // Only flag word 0 is zeroed. IsStateClean also looks at word 1, so a flag left there still
    // makes the state count as dirty.
    context->SetDirectStateDirtyFlags(0, 0);
}

// ----- syncing -----

RETVAL CGen4PublicStateProcessor::SyncState(unsigned char*& buffer)
{
    // The Write helpers use this member while the size queries call GhalOf directly. Refreshing it
    // from the same context on every call keeps both on one front end.
    m_pGhalInterface = GhalOf(Context());
    SGen4StateProcessorContext* context = m_pGen4Context;
    // A clean state is reported as a failure with buffer unmoved, so a caller with possibly
    // nothing to sync should expect this result.
    if (buffer == nullptr || context == nullptr || LastSentSWStateContext() == nullptr ||
        IsStateClean())
    {
        return RETVAL_FAILED;
    }
    context->Tail.PipelineFlushRequired = 0;
    // The flags are read once, and every test below uses this copy, so the set of commands is
    // settled before the first byte is written.
    const uint64_t flags = context->GetDirectStateDirtyFlags(0);
    auto is = [flags](unsigned int flag) { return (flags & Flag(flag)) != 0; };
    G4HDL::S3DStateContext& current = context->Hardware;
    G4HDL::S3DStateContext& lastSent = LastSentSWStateContext()->Hardware;
    // Bound to the caller's own pointer: after each Write helper returns, out continues from where
    // that helper stopped.
    SImageWriter out{buffer, current, lastSent};
    using H = G4HDL::S3DStateContext;

    WriteFlush(buffer);
    if (is(DIRECT_STATE_DIRTY_PIPELINE_SELECT))
    {
        out.Image(&H::PipelineSelect);
    }
    if (is(DIRECT_STATE_DIRTY_COMMAND_STREAMER_URB))
    {
        out.Image(&H::CommandStreamerUnit);
    }
    if (is(DIRECT_STATE_DIRTY_STATE_BASE_ADDRESS))
    {
        WriteBaseAddress(buffer);
    }
    if (is(DIRECT_STATE_DIRTY_SYSTEM_INSTRUCTION_POINTER))
    {
        out.Image(&H::SystemInstructionPointer);
    }

    for (unsigned int i = 0; i < G4HDL::kChromaKeyImageCount; ++i)
    {
        if (is(DIRECT_STATE_DIRTY_CHROMA_KEY + i))
        {
            out.Piece(current.ChromaKey[i], lastSent.ChromaKey[i]);
        }
    }
    if (is(DIRECT_STATE_DIRTY_CONSTANT_COLOR))
    {
        out.Image(&H::ConstantColor);
    }
    if (is(DIRECT_STATE_DIRTY_DEPTH_BUFFER))
    {
        WriteDepthBuffer(buffer);
    }
    if (is(DIRECT_STATE_DIRTY_GLOBAL_DEPTH_OFFSET_CLAMP))
    {
        out.Image(&H::GlobalDepthOffsetClamp);
    }
    if (is(DIRECT_STATE_DIRTY_LINE_STIPPLE))
    {
        out.Image(&H::LineStipple);
    }
    if (is(DIRECT_STATE_DIRTY_POLYGON_STIPPLE_OFFSET))
    {
        out.Image(&H::PolyStippleOffset);
    }
    if (is(DIRECT_STATE_DIRTY_POLYGON_STIPPLE_PATTERN))
    {
        out.Image(&H::PolyStipplePattern);
    }
    if (is(DIRECT_STATE_DIRTY_SAMPLER_PALETTE_LOAD))
    {
        out.Image(&H::SamplerPaletteLoad);
    }
    if (is(DIRECT_STATE_DIRTY_INDEX_BUFFER))
    {
        WriteIndexBuffer(buffer);
    }

    // Only the flagged vertex buffers: a partial command with its patch entries.
    const uint64_t buffers = (flags & kVertexBufferFlags) >> DIRECT_STATE_DIRTY_VERTEX_BUFFER;
    if (buffers != 0)
    {
        // With buffers 0 and 3 flagged the word is 0b1001 and k is 2. The patch header then
        // announces 2 entries, and the command's length field is (4 + 32) / 4 - 2 = 7: nine dwords
        // less the two the field leaves out.
        const unsigned int k = PopCount(buffers);
        current.VertexBuffersPatchHeader.Header.Count = k;
        uint32_t& header = current.VertexBuffers.Header.DW[0];
        header = (header & ~0xFFu) | ((4 + 16 * k) / 4 - 2);
        // Taken before the header is written, so that the token lands at the start of the patch
        // block and not behind it.
        unsigned char* patch = buffer;
        out.Piece(current.VertexBuffersPatchHeader.Header,
                  lastSent.VertexBuffersPatchHeader.Header);
        if (m_pGhalInterface != nullptr)
        {
            m_pGhalInterface->writeVertexBufferToken(patch);
        }
        // Entries and, further down, states are picked by the same bits in the same rising order,
        // so the nth patch entry belongs to the nth state in the packed command.
        for (unsigned int i = 0; i < G4HDL::kVertexBufferImageCount; ++i)
        {
            if ((buffers >> i & 1) != 0)
            {
                out.Piece(current.VertexBuffersPatchHeader.Element[i],
                          lastSent.VertexBuffersPatchHeader.Element[i]);
            }
        }
        out.Piece(current.VertexBuffers.Header, lastSent.VertexBuffers.Header);
        for (unsigned int i = 0; i < G4HDL::kVertexBufferImageCount; ++i)
        {
            if ((buffers >> i & 1) != 0)
            {
                out.Piece(current.VertexBuffers.Buffer[i], lastSent.VertexBuffers.Buffer[i]);
            }
        }
    }
    if (is(DIRECT_STATE_DIRTY_VERTEX_ELEMENTS))
    {
        const unsigned int n = SyncedVertexElementCount();
        uint32_t& header = current.VertexElements.Header.DW[0];
        // Only the low eight bits, the length, are replaced and the opcode bits stay. Three
        // elements give (24 + 4) / 4 - 2 = 5. The shortened header stays in the current context,
        // which is why SendState restores it.
        header = (header & ~0xFFu) | ((8 * n + 4) / 4 - 2);
        out.Piece(current.VertexElements.Header, lastSent.VertexElements.Header);
        for (unsigned int i = 0; i < n; ++i)
        {
            out.Piece(current.VertexElements.Element[i], lastSent.VertexElements.Element[i]);
        }
    }

    if (is(DIRECT_STATE_DIRTY_VERTEX_FETCH_STATISTICS))
    {
        out.Image(&H::VertexFetchStatistics);
    }
    if (is(DIRECT_STATE_DIRTY_BINDING_TABLE_POINTERS))
    {
        WriteBindingTablePointers(buffer);
    }
    if (is(DIRECT_STATE_DIRTY_DRAWING_RECTANGLE))
    {
        WriteDrawingRectangle(buffer);
    }
    if (is(DIRECT_STATE_DIRTY_PIPELINED_POINTERS))
    {
        out.Image(&H::PipelinedPointers);
    }
    if (is(DIRECT_STATE_DIRTY_URB_FENCE))
    {
        WriteUrbFenceGroup(buffer);
    }
    // Follows the fence because a new fence requires the constant buffer to be sent again;
    // ValidateState raises this flag whenever the fence's is set.
    if (is(DIRECT_STATE_DIRTY_CONSTANT_BUFFER))
    {
        out.Image(&H::ConstantBuffer);
    }
    // The tag closes the stream, behind every command it is to cover, and the same test with the
    // same flags decided whether its bytes were counted.
    if (IsPipelineTagDue(flags))
    {
        WritePipelineTag(buffer);
    }
    // Last of all, since it wipes the flush and invalidate requests that the tag decision and the
    // tag itself read.
    ClearSentState();
    return RETVAL_SUCCESS;
}

// ----- sending -----

RETVAL CGen4PublicStateProcessor::SendState(unsigned char*& buffer)
{
    m_pGhalInterface = GhalOf(Context());
    SGen4StateProcessorContext* context = m_pGen4Context;
    // There is no cleanliness test here, unlike in SyncState: a full send is valid at any time and
    // disregards the dirty flags.
    if (buffer == nullptr || context == nullptr || LastSentSWStateContext() == nullptr)
    {
        return RETVAL_FAILED;
    }
    G4HDL::S3DStateContext& current = context->Hardware;
    G4HDL::S3DStateContext& lastSent = LastSentSWStateContext()->Hardware;
    SImageWriter out{buffer, current, lastSent};
    using H = G4HDL::S3DStateContext;

    // From here on the order must stay that of SyncState; what differs is that no image is
    // skipped.
    WriteFlush(buffer);
    out.Image(&H::PipelineSelect);
    out.Image(&H::CommandStreamerUnit);
    WriteBaseAddress(buffer);
    out.Image(&H::SystemInstructionPointer);

    for (unsigned int i = 0; i < G4HDL::kChromaKeyImageCount; ++i)
    {
        out.Piece(current.ChromaKey[i], lastSent.ChromaKey[i]);
    }
    out.Image(&H::ConstantColor);
    WriteDepthBuffer(buffer);
    out.Image(&H::GlobalDepthOffsetClamp);
    out.Image(&H::LineStipple);
    out.Image(&H::PolyStippleOffset);
    out.Image(&H::PolyStipplePattern);
    out.Image(&H::SamplerPaletteLoad);
    WriteIndexBuffer(buffer);

    // Every vertex buffer, with the whole patch block.
    current.VertexBuffers.Header.DW[0] = kFullVertexBuffersHeader;
    // A preceding sync may have left a smaller count here and a shorter length in the command
    // header. Both are put back to the full set, or the headers would announce fewer buffers than
    // follow.
    current.VertexBuffersPatchHeader.Header.Count = G4HDL::kVertexBufferImageCount;
    unsigned char* patch = buffer;
    // The block goes out as one image with the entries of all buffers, including those not in use,
    // which is why its size is part of a constant.
    out.Image(&H::VertexBuffersPatchHeader);
    if (m_pGhalInterface != nullptr)
    {
        m_pGhalInterface->writeVertexBufferToken(patch);
    }
    out.Piece(current.VertexBuffers.Header, lastSent.VertexBuffers.Header);
    for (unsigned int i = 0; i < G4HDL::kVertexBufferImageCount; ++i)
    {
        out.Piece(current.VertexBuffers.Buffer[i], lastSent.VertexBuffers.Buffer[i]);
    }
    // Every vertex element, under the default header.
    current.VertexElements.Header = DefaultSWStateContext()->Hardware.VertexElements.Header;
    // A sync leaves the header's length set for the elements it wrote. All element slots are
    // written here, so the length has to be the full one again.
    out.Image(&H::VertexElements);

    out.Image(&H::VertexFetchStatistics);
    WriteBindingTablePointers(buffer);
    WriteDrawingRectangle(buffer);
    out.Image(&H::PipelinedPointers);
    // Must come before the group is written, so that both fences ask every unit to reallocate;
    // UrbFenceGroup lowers the bits again afterwards.
    current.URBFence.DW[0] |= kAllReallocations;
    WriteUrbFenceGroup(buffer);
    out.Image(&H::ConstantBuffer);
    WritePipelineTag(buffer);
    // Everything has just been sent, so the dirty flags are dropped too, and a SyncState right
    // after this does not repeat these commands.
    ClearSentState();
    return RETVAL_SUCCESS;
}
} // namespace GHAL3D
