// CGen4StateProcessorStream.cpp: the state stream's construction and teardown, its stream
// space in blocks of the indirect-state heaps, the slot groups with their relocation records,
// and the release and activation of its blocks.
#include "GHAL3D/gen4/state/processor/CGen4StateProcessorStream.h"

#include <cstring>

#include "GHAL3D/CContext.h"
#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/api/CIndirectStateMemoryManager.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/cache/CStateProcessorCache.h"

namespace GHAL3D
{
namespace
{
// Bytes of the linear allocator's range a fresh block offers.
constexpr unsigned int kFreshBlockRoom =
    CGen4StateProcessorStream::kBlockSize - CIndirectStateLinearAllocator::kReservedBytes;
// Alignment of surface-state records within a block.
constexpr unsigned int kSurfaceStateAlignment = 32;
// Slot masks hold 32 slots.
constexpr unsigned int kSlotMaskBits = 32;
} // namespace

// The constructor only records the owner; everything that can fail is left to Initialize. A
// failure there can leave some members made and others null, and the destructor copes with that
// mix.
RETVAL CGen4StateProcessorStream::Create(CGen4PrivateStateProcessor* stateProcessor,
                                         CGen4StateProcessorStream*& out)
{
    return CompleteCreate(new CGen4StateProcessorStream(stateProcessor), out);
}

void CGen4StateProcessorStream::Delete(CGen4StateProcessorStream*& stream)
{
    DeleteObject(stream);
}

// A pointer dynamic_cast gives null for an owner of another kind, so the constructor cannot fail.
// The methods that reach through m_pGen4 test it first, and Initialize turns the null into a
// refusal.
CGen4StateProcessorStream::CGen4StateProcessorStream(CPrivateStateProcessor* stateProcessor)
    : CStateProcessorStream(stateProcessor),
      m_pGen4(dynamic_cast<CGen4PrivateStateProcessor*>(stateProcessor))
{
}

// HandBack finds the memory manager through the owning state processor and its cache, so both must
// still be alive when the stream is destroyed. Destroyed after them, it would follow a dangling
// m_pGen4.
CGen4StateProcessorStream::~CGen4StateProcessorStream()
{
    CIndirectStateLinearAllocator::Delete(m_General.allocator);
    // The general stream has no pending block to return: its requests use FullBlock::HandBack, and
    // only FullBlock::Park fills that member.
    HandBack(m_General.block);
    for (SStream& stream : m_Surface)
    {
        CIndirectStateLinearAllocator::Delete(stream.allocator);
        HandBack(stream.block);
        HandBack(stream.pending);
    }
    for (CDataBuffer*& staging : m_pStaging)
    {
        delete staging;
        staging = nullptr;
    }
    delete m_pSlots;
    m_pSlots = nullptr;
    delete m_pRelocations;
    m_pRelocations = nullptr;
}

// ----- what the stream holds -----

CStateProcessorCache* CGen4StateProcessorStream::StateProcessorCache() const
{
    return m_pGen4 != nullptr ? m_pGen4->StateProcessorCache() : nullptr;
}

// The manager is looked up through the owner and its cache on every call and not kept here. A null
// at either link gives null, which TakeSpace refuses and HandBack and SetIndirectStateActive
// accept as nothing to do.
CIndirectStateMemoryManager* CGen4StateProcessorStream::IndirectStateMemoryManager() const
{
    const CStateProcessorCache* cache = StateProcessorCache();
    return cache != nullptr ? cache->IndirectStateMemoryManager() : nullptr;
}

SGen4StateProcessorContext* CGen4StateProcessorStream::CurrentContext() const
{
    return m_pGen4 != nullptr ? m_pGen4->CurrentSWStateContext() : nullptr;
}

// The block stays the stream's own. A later space request or release can replace it or hand it
// back, so the pointer should not be kept across such calls. Null means either no block at the
// moment or a stream index out of range.
const CIndirectState*
CGen4StateProcessorStream::GetStreamBlock(SURFACE_STATE_STREAM_TYPE stream) const
{
    return stream < kSurfaceStateStreamCount ? m_Surface[stream].block : nullptr;
}

const CIndirectState*
CGen4StateProcessorStream::GetPendingBlock(SURFACE_STATE_STREAM_TYPE stream) const
{
    return stream < kSurfaceStateStreamCount ? m_Surface[stream].pending : nullptr;
}

bool CGen4StateProcessorStream::IsStreamInUse(SURFACE_STATE_STREAM_TYPE stream) const
{
    return stream < kSurfaceStateStreamCount && m_Surface[stream].inUse;
}

uint64_t CGen4StateProcessorStream::GetBindingTableOffset(unsigned int unit) const
{
    // An index out of range reads as 0, the same answer as a unit without a table, so a caller
    // cannot tell the two apart.
    return unit < kSurfaceStateStreamCount ? m_TableOffset[unit] : 0;
}

unsigned int CGen4StateProcessorStream::GetBindingTableEntries(unsigned int unit) const
{
    return unit < kSurfaceStateStreamCount ? m_TableEntries[unit] : 0;
}

unsigned int CGen4StateProcessorStream::GetConstantDrawCount(unsigned int unit) const
{
    // The bound here is the six entries of the constant arrays, not the five surface-state streams
    // that bound the table getters above.
    return unit < kConstantUnitCount ? m_ConstantDraws[unit] : 0;
}

unsigned int CGen4StateProcessorStream::GetConstantDirtyCount(unsigned int unit) const
{
    return unit < kConstantUnitCount ? m_ConstantDirtyDraws[unit] : 0;
}

// True for driver models 1 and 3. A missing owner or context counts as model 0 and so gives false.
// Initialize makes the surface allocators under this same test, so the space requests and
// SetIndirectStateActive can rely on it to tell whether those streams exist.
bool CGen4StateProcessorStream::HasSurfaceStreams() const
{
    const CContext* context = m_pGen4 != nullptr ? m_pGen4->Context() : nullptr;
    const unsigned int model =
        context != nullptr ? static_cast<unsigned int>(context->DriverModel()) : 0;
    return model == 1 || model == 3;
}

bool CGen4StateProcessorStream::HasSlotGroups() const
{
    return m_pSlots != nullptr && m_pRelocations != nullptr;
}

// ----- life cycle -----

RETVAL CGen4StateProcessorStream::Initialize()
{
    RETVAL result = CStateProcessorStream::Initialize();
    if (!Succeeded(result))
    {
        return result;
    }
    if (m_pGen4 == nullptr || m_pGen4->Context() == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    // The allocator is made over a null base, so the addresses it returns are plain byte offsets
    // within a block. That lets one allocator serve whichever block the stream currently holds;
    // TakeSpace adds the block's real address.
    result = CIndirectStateLinearAllocator::Create(nullptr, kBlockSize, m_General.allocator);
    if (!Succeeded(result))
    {
        return result;
    }
    const unsigned int model = static_cast<unsigned int>(m_pGen4->Context()->DriverModel());
    if (model == 1)
    {
        m_pSlots = new CSlotArray(kSSHSlotGroups);
        m_pRelocations = new CDataBuffer;
        // The array has no result to report from its constructor, so its size and its index queue
        // are examined to learn whether its storage was obtained. On failure the partly built
        // members stay set and are freed by the destructor.
        if (m_pSlots == nullptr || m_pSlots->GetSize() != kSSHSlotGroups ||
            m_pSlots->GetFreeIndexQueue() == nullptr || m_pRelocations == nullptr ||
            !m_pRelocations->Allocate(kRelocationBufferSize, kDataAlignment))
        {
            return RETVAL_OUT_OF_SYSTEM_MEMORY;
        }
    }
    if (HasSurfaceStreams())
    {
        for (SStream& stream : m_Surface)
        {
            result = CIndirectStateLinearAllocator::Create(nullptr, kBlockSize, stream.allocator);
            if (!Succeeded(result))
            {
                return result;
            }
        }
    }
    for (unsigned int unit = 0; unit < kConstantUnitCount; ++unit)
    {
        // The last size is 0, so that unit keeps a null staging pointer and no zero-byte
        // allocation is attempted, which could otherwise be taken for running out of memory.
        if (kConstantBufferSizes[unit] == 0)
        {
            continue;
        }
        m_pStaging[unit] = new CDataBuffer;
        if (m_pStaging[unit] == nullptr ||
            !m_pStaging[unit]->Allocate(kConstantBufferSizes[unit], kDataAlignment))
        {
            return RETVAL_OUT_OF_SYSTEM_MEMORY;
        }
    }
    return RETVAL_SUCCESS;
}

// ----- stream space -----

void CGen4StateProcessorStream::HandBack(CIndirectState*& block)
{
    if (block == nullptr)
    {
        return;
    }
    CIndirectStateMemoryManager* manager = IndirectStateMemoryManager();
    if (manager != nullptr)
    {
        manager->Deallocate(block);
    }
    // Without a manager the block has no owner to go back to; the stream forgets it.
    block = nullptr;
}

// Serves a request from the current block, replacing that block at most once. On success cpu is
// the address to write through and offset the matching heap offset carried in a pointer type; on
// failure neither is written.
RETVAL CGen4StateProcessorStream::TakeSpace(SStream& stream, INDIRECT_STATE_TYPE type,
                                            unsigned int bytes, unsigned int alignment,
                                            FullBlock full, unsigned char*& cpu,
                                            unsigned char*& offset)
{
    CIndirectStateMemoryManager* manager = IndirectStateMemoryManager();
    // Requests that no block could serve are turned away before the stream changes. With the 64
    // reserved bytes a fresh block offers 32,768 - 64 = 32,704 bytes. Blocks themselves are placed
    // on 64-byte boundaries, so a stricter alignment within one could not be promised.
    if (manager == nullptr || stream.allocator == nullptr || bytes > kFreshBlockRoom ||
        alignment > kBlockAlignment)
    {
        return RETVAL_UNSUPPORTED;
    }
    bool blockFull = false;
    unsigned char* taken = nullptr;
    for (;;)
    {
        bool fresh = false;
        if (stream.block == nullptr || blockFull)
        {
            if (stream.block != nullptr && full == FullBlock::Park)
            {
                // A block already pending stays with the manager (see the header).
                stream.pending = stream.block;
                // Clearing the current block makes the HandBack below do nothing; otherwise the
                // block just parked would go back to the manager while records in it are still
                // needed.
                stream.block = nullptr;
            }
            HandBack(stream.block);
            const RETVAL placed =
                manager->Allocate(type, kBlockSize, kBlockAlignment, stream.block);
            if (!Succeeded(placed))
            {
                // With no block held, the next request starts by trying to place one again, so a
                // failed placement does not leave the stream stuck.
                stream.block = nullptr;
                return placed;
            }
            stream.allocator->Reset();
            fresh = true;
        }
        // A lost block is placed anew, and the offsets handed out from its earlier place no longer
        // count, hence the reset. On failure the stream keeps the block, and the next request
        // tests it again.
        if (stream.block->IsLost())
        {
            const RETVAL placed = manager->Reallocate(stream.block);
            if (!Succeeded(placed))
            {
                return placed;
            }
            stream.allocator->Reset();
            fresh = true;
        }
        // Rounding the position up to 64 first makes each request start on a 64-byte boundary even
        // when its own alignment is smaller, as with the 32 of surface-state records.
        stream.allocator->Align(kBlockAlignment);
        const RETVAL result = stream.allocator->Allocate(bytes, alignment, taken);
        if (Succeeded(result))
        {
            break;
        }
        if (result != RETVAL_LINEAR_HEAP_FULL || fresh)
        {
            // A fresh block always has room for a request that passed the size test.
            return result == RETVAL_LINEAR_HEAP_FULL ? RETVAL_UNSUPPORTED : result;
        }
        // The second pass replaces the block and sets fresh, so the loop ends there either way.
        // For example, at position 32,000 a request of 1,024 bytes would end at 33,024, past
        // 32,768; it is then served from the start of a new block, at offset 64.
        blockFull = true;
    }
    unsigned char* base = static_cast<unsigned char*>(stream.block->GetLinearAddress());
    if (base == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    // The allocator's answer is an offset within the block. With 64 taken from a block whose heap
    // offset is 65,536, cpu is the block's address plus 64 and offset is 65,600. The reserved
    // start of the block keeps the taken offset from being 0.
    const uintptr_t within = reinterpret_cast<uintptr_t>(taken);
    cpu = base + within;
    offset = reinterpret_cast<unsigned char*>(
        static_cast<uintptr_t>(stream.block->GetAddressOffset() + within));
    // The manager reuses blocks, so the space may still hold old contents. Clearing it means
    // entries the caller does not fill read as zero.
    std::memset(cpu, 0, bytes);
    return RETVAL_SUCCESS;
}

RETVAL CGen4StateProcessorStream::GetBindingTableStreamSpace(SURFACE_STATE_STREAM_TYPE stream,
                                                             unsigned int entries,
                                                             unsigned char*& cpu,
                                                             unsigned char*& offset)
{
    // 8,192 entries make exactly 32,768 bytes, which bounds the clearing of caller memory below.
    // With a stream the limit is tighter: TakeSpace accepts up to 32,704 bytes, or 8,176 entries.
    if (m_pGen4 == nullptr || entries > kBlockSize / sizeof(uint32_t))
    {
        return RETVAL_UNSUPPORTED;
    }
    const unsigned int bytes = entries * sizeof(uint32_t);
    if (!HasSurfaceStreams())
    {
        // The table goes into memory the caller provides; without any there is nowhere to
        // write it.
        if (cpu == nullptr)
        {
            return RETVAL_UNSUPPORTED;
        }
        std::memset(cpu, 0, bytes);
        return RETVAL_SUCCESS;
    }
    if (stream >= kSurfaceStateStreamCount)
    {
        return RETVAL_UNSUPPORTED;
    }
    SStream& s = m_Surface[stream];
    // A binding takes its table before its records, so what is parked here belongs to an earlier
    // binding. This happens before the new space is taken, and so also when that request then
    // fails.
    HandBack(s.pending);
    return TakeSpace(s, INDIRECT_STATE_TYPE_SURFACE, bytes,
                     m_pGen4->HwCaps().GetWord(G4HDL::HWCAPS_BINDING_TABLE_ALIGNMENT),
                     FullBlock::HandBack, cpu, offset);
}

RETVAL CGen4StateProcessorStream::GetSurfaceStateStreamSpace(SURFACE_STATE_STREAM_TYPE stream,
                                                             unsigned int, unsigned char*& cpu,
                                                             unsigned char*& offset)
{
    if (m_pGen4 == nullptr || stream >= kSurfaceStateStreamCount)
    {
        return RETVAL_UNSUPPORTED;
    }
    if (!HasSurfaceStreams())
    {
        // Success here leaves cpu and offset as the caller passed them, so the caller must set
        // them beforehand if it goes on to read them.
        return RETVAL_SUCCESS;
    }
    return TakeSpace(m_Surface[stream], INDIRECT_STATE_TYPE_SURFACE,
                     m_pGen4->GetSurfaceStateCommandSize(), kSurfaceStateAlignment, FullBlock::Park,
                     cpu, offset);
}

RETVAL CGen4StateProcessorStream::GetGeneralStateStreamSpace(GENERAL_STATE_STREAM_TYPE stream,
                                                             unsigned int size, unsigned char*& cpu,
                                                             unsigned char*& offset)
{
    if (m_pGen4 == nullptr || stream != GENERAL_STATE_STREAM_TYPE_0)
    {
        return RETVAL_UNSUPPORTED;
    }
    return TakeSpace(m_General, INDIRECT_STATE_TYPE_GENERAL, size,
                     m_pGen4->HwCaps().GetWord(G4HDL::HWCAPS_CONSTANT_BUFFER_ALIGNMENT),
                     FullBlock::HandBack, cpu, offset);
}

// ----- slot groups and relocation records -----

bool CGen4StateProcessorStream::SlotGroup(SHADER_TYPE type, SURFACE_ARRAY_STATE_TYPE arrayType,
                                          unsigned int& group)
{
    unsigned int stage = 0;
    switch (type)
    {
    case SHADER_TYPE_VERTEX:
        stage = 0;
        break;
    case SHADER_TYPE_GEOMETRY:
        stage = 1;
        break;
    case SHADER_TYPE_PIXEL:
        stage = 2;
        break;
    default:
        return false;
    }
    switch (arrayType)
    {
    case SURFACE_ARRAY_STATE_TYPE_RESOURCE:
        group = 2 * stage;
        return true;
    case SURFACE_ARRAY_STATE_TYPE_CONSTANT_BUFFER:
        group = 2 * stage + 1;
        return true;
    case SURFACE_ARRAY_STATE_TYPE_COLOR_BUFFER:
        group = kSSHSlotGroups - 1;
        return type == SHADER_TYPE_PIXEL;
    default:
        // The system-routine surface has no group: the patch header has no kind for it.
        return false;
    }
}

RETVAL CGen4StateProcessorStream::InitStreamedResourceList()
{
    // Counts and records are cleared together because UpdateStreamedResourceList compares their
    // totals; stale counts would let it add records that no surface of the new binding is owed.
    if (m_pSlots != nullptr)
    {
        for (unsigned int group = 0; group < kSSHSlotGroups; ++group)
        {
            m_pSlots->SetElement(group, SSHSlots{0, 0});
        }
    }
    ResetIndirectBindingTableData();
    return RETVAL_SUCCESS;
}

void CGen4StateProcessorStream::ResetIndirectBindingTableData()
{
    if (m_pRelocations != nullptr)
    {
        m_pRelocations->PutAllSpace();
    }
}

unsigned int CGen4StateProcessorStream::RelocationRecordCount() const
{
    return m_pRelocations != nullptr ? m_pRelocations->GetUsedSpace() / sizeof(SBindingRelocation)
                                     : 0;
}

unsigned int CGen4StateProcessorStream::FiledSurfaceCount() const
{
    // The sum is kept in 64 bits so that the 32-bit counts cannot wrap, and it is capped on
    // return. A wrapped total would look smaller than the record count and stop records from being
    // added.
    uint64_t filed = 0;
    for (unsigned int group = 0; m_pSlots != nullptr && group < kSSHSlotGroups; ++group)
    {
        filed += m_pSlots->GetElement(group).count;
    }
    return filed > UINT32_MAX ? UINT32_MAX : static_cast<unsigned int>(filed);
}

RETVAL CGen4StateProcessorStream::UpdateStreamedResourceSlots(SHADER_TYPE type,
                                                              GEN4_FIXED_FUNCTION_UNIT,
                                                              unsigned int slot,
                                                              SURFACE_ARRAY_STATE_TYPE arrayType)
{
    unsigned int group = 0;
    if (!SlotGroup(type, arrayType, group) || m_pSlots == nullptr)
    {
        return RETVAL_SUCCESS;
    }
    // Every surface counted is owed a record: one that could not have it is not counted.
    if (m_pRelocations == nullptr ||
        (uint64_t{FiledSurfaceCount()} + 1) * sizeof(SBindingRelocation) > kRelocationBufferSize ||
        m_pRelocations->GetAvailableSpace() < sizeof(SBindingRelocation))
    {
        // The list holds 24,576 / 16 = 1,536 records. The 1,536th surface needs exactly 24,576
        // bytes and passes; the next would need 24,592 and is refused here.
        return RETVAL_UNSUPPORTED;
    }
    SSHSlots entry = m_pSlots->GetElement(group);
    entry.count += 1;
    // Slots 32 apart share a bit, so slot 35 sets bit 3 just as slot 3 does. The count, not the
    // number of set bits, tells how many surfaces were filed.
    entry.slotMask |= 1u << (slot % kSlotMaskBits);
    return m_pSlots->SetElement(group, entry) ? RETVAL_SUCCESS : RETVAL_OUT_OF_SYSTEM_MEMORY;
}

// Must follow UpdateStreamedResourceSlots for the same surface, which raises the count this method
// checks against. The cases it skips also return success, so the result does not tell whether a
// record was added.
RETVAL CGen4StateProcessorStream::UpdateStreamedResourceList(unsigned int handle,
                                                             unsigned char* offset)
{
    if (m_pGen4 == nullptr || m_pRelocations == nullptr || handle == 0 ||
        handle == kRefusedHandle || offset == nullptr)
    {
        return RETVAL_SUCCESS;
    }
    const CSurfaceState* surface = m_pGen4->GetSurfaceState(handle);
    const CResource* resource = surface != nullptr ? surface->GetResource() : nullptr;
    // When the records already equal the counted surfaces, say three of each, this surface was not
    // counted and gets no record. One extra record would shift the later ones out of their groups
    // for a reader that takes them by count.
    if (resource == nullptr || RelocationRecordCount() >= FiledSurfaceCount() ||
        m_pRelocations->GetAvailableSpace() < sizeof(SBindingRelocation))
    {
        return RETVAL_SUCCESS;
    }
    const uint64_t at = reinterpret_cast<uintptr_t>(offset);
    SBindingRelocation record{};
    // The heap offset arrives as a pointer value and is split into its low and high 32 bits across
    // the first two fields.
    record.slotWord = static_cast<uint32_t>(at);
    record.unused4 = static_cast<uint32_t>(at >> 32);
    record.patchRecord = resource->GetKernelAllocation();
    // The room was tested above, so the space returned is used without a further check. Taking it
    // also raises the used space from which RelocationRecordCount works out the number of records.
    std::memcpy(m_pRelocations->GetSpace(sizeof(record)), &record, sizeof(record));
    return RETVAL_SUCCESS;
}

// ----- release and activity -----

void CGen4StateProcessorStream::ResetSurfaceStateStream()
{
    const CContext* context = m_pGen4 != nullptr ? m_pGen4->Context() : nullptr;
    if (context == nullptr || static_cast<unsigned int>(context->DriverModel()) != 2)
    {
        return;
    }
    if (m_Surface[SURFACE_STATE_STREAM_TYPE_VS].allocator != nullptr)
    {
        m_Surface[SURFACE_STATE_STREAM_TYPE_VS].allocator->Reset();
    }
    ResetIndirectBindingTableData();
}

RETVAL CGen4StateProcessorStream::FreeSurfaceStateMemory()
{
    for (SStream& stream : m_Surface)
    {
        // Blocks of a stream in use may hold the table and records of the current binding, so they
        // stay. A stream emptied here needs no other reset, since its next request finds no block
        // and places one.
        if (!stream.inUse)
        {
            HandBack(stream.block);
            HandBack(stream.pending);
        }
    }
    return 0;
}

RETVAL CGen4StateProcessorStream::FreeGeneralStateMemory()
{
    if (!m_General.inUse)
    {
        HandBack(m_General.block);
    }
    return 0;
}

bool CGen4StateProcessorStream::FreeSystemMemory()
{
    FreeGeneralStateMemory();
    FreeSurfaceStateMemory();
    return false;
}

RETVAL CGen4StateProcessorStream::SetIndirectStateActive()
{
    CIndirectStateMemoryManager* manager = IndirectStateMemoryManager();
    if (manager == nullptr)
    {
        return RETVAL_SUCCESS;
    }
    RETVAL result = RETVAL_SUCCESS;
    if (m_General.inUse && m_General.block != nullptr)
    {
        result = manager->SetActive(m_General.block);
    }
    // Without surface-state streams only the general-state block can need marking, so its result
    // is final.
    if (!HasSurfaceStreams())
    {
        return result;
    }
    for (SStream& stream : m_Surface)
    {
        if (!stream.inUse)
        {
            continue;
        }
        CIndirectState* const blocks[] = {stream.block, stream.pending};
        for (CIndirectState* block : blocks)
        {
            // After a failure no further block is marked and the first failing result is kept,
            // including one from the general-state block above.
            if (block != nullptr && Succeeded(result))
            {
                result = manager->SetActive(block);
            }
        }
    }
    return result;
}
} // namespace GHAL3D
