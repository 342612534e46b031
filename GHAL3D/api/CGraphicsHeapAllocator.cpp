// CGraphicsHeapAllocator.cpp: the heap list, the bins and their filing rule, the spare
// descriptors, and Allocate, Free, Grow and Reset of the graphics heap allocator.
#include "GHAL3D/api/CGraphicsHeapAllocator.h"

#include "GHAL3D/ObjectLifetime.h"

namespace GHAL3D
{
// Hands out aligned pieces of one address range, keeping the bookkeeping in separate descriptors
// and never touching the memory itself. Every block, free or handed out, is on a circular heap
// list in address order; free blocks are also on one of seven bins, sorted by size and searched
// through an index per bin. Allocate cuts a free block into up to three parts, and Free merges a
// block with its free neighbours, so two free blocks never touch. Descriptors no longer needed go
// to a bounded spare list for reuse. Initialize has to succeed before blocks can be allocated.
const unsigned int g_cFreeListBinMaxSize[kFreeListBinCount] = {0xFFFFFFFFu, 2048, 1024, 512,
                                                               256,         128,  64};

namespace
{
// Merely fills the address of a sentinel; the list walks recognise sentinels by descriptor
// pointer, not by this value.
constexpr uintptr_t kSentinelAddress = ~uintptr_t(0);
constexpr unsigned int kSentinelCount = 1 + kFreeListBinCount + 1; // heap list, bins, spares

// The table entry after a bin's own, 0 after bin 6.
unsigned int NextBinMaxSize(unsigned int bin)
{
    // This is the exclusive lower edge of the bin: bin 1 gives 1024, so it files sizes 1025 to
    // 2048.
    return bin + 1 < kFreeListBinCount ? g_cFreeListBinMaxSize[bin + 1] : 0;
}

// Destroys every descriptor of a circular list, following the given link, then its sentinel.
template <class Desc> void DestroyList(Desc*& sentinel, Desc* Desc::*next)
{
    // The sentinel is null when Initialize never succeeded.
    if (sentinel == nullptr)
    {
        return;
    }
    Desc* block = sentinel->*next;
    while (block != sentinel)
    {
        // The link has to be read before the descriptor holding it is deleted.
        Desc* following = block->*next;
        delete block;
        block = following;
    }
    delete sentinel;
    sentinel = nullptr;
}

// value rounded up to a multiple of a non-zero power of two, on the full pointer width.
uintptr_t RoundUp(uintptr_t value, uintptr_t multiple)
{
    // Working with the remainder also suits a multiple that is no power of two, such as a boundary
    // of 192 with alignment 64. For 100 and 64 the remainder is 36, so 28 is added to give 128.
    const uintptr_t remainder = value % multiple;
    return remainder == 0 ? value : value + (multiple - remainder);
}
} // namespace

// Both link pairs start on the descriptor itself, which is exactly an empty circular list, so a
// sentinel needs no further setup.
CGraphicsHeapAllocator::CBlockDesc::CBlockDesc(void* address, unsigned int size)
    : m_Address(address), m_Size(size), m_pHeapPrevious(this), m_pHeapNext(this),
      m_pFreePrevious(this), m_pFreeNext(this)
{
}

namespace
{
// The two lists a descriptor can be on differ only in their links.
template <class Desc>
void LinkBetween(Desc* self, Desc* Desc::*back, Desc* Desc::*forth, Desc* previous, Desc* next)
{
    self->*back = previous;
    self->*forth = next;
    previous->*forth = self;
    next->*back = self;
}

// Returns the block that followed. The links are left null to mark a descriptor that is on no such
// list; Free and RemoveFreeList test for this, and a second unlink changes nothing.
template <class Desc> Desc* Unlink(Desc* self, Desc* Desc::*back, Desc* Desc::*forth)
{
    Desc* next = self->*forth;
    if (self->*back != nullptr && next != nullptr)
    {
        (self->*back)->*forth = next;
        next->*back = self->*back;
    }
    self->*back = nullptr;
    self->*forth = nullptr;
    return next;
}
} // namespace

void CGraphicsHeapAllocator::CBlockDesc::AddHeapList(CBlockDesc* previous, CBlockDesc* next)
{
    LinkBetween(this, &CBlockDesc::m_pHeapPrevious, &CBlockDesc::m_pHeapNext, previous, next);
}

void CGraphicsHeapAllocator::CBlockDesc::AddFreeList(CBlockDesc* previous, CBlockDesc* next)
{
    LinkBetween(this, &CBlockDesc::m_pFreePrevious, &CBlockDesc::m_pFreeNext, previous, next);
    // Spare descriptors pass through here too and so also carry the free mark. The bin number is
    // left to the caller.
    m_Free = 1;
}

CGraphicsHeapAllocator::CBlockDesc* CGraphicsHeapAllocator::CBlockDesc::RemoveHeapList()
{
    return Unlink(this, &CBlockDesc::m_pHeapPrevious, &CBlockDesc::m_pHeapNext);
}

CGraphicsHeapAllocator::CBlockDesc* CGraphicsHeapAllocator::CBlockDesc::RemoveFreeList()
{
    m_Free = 0;
    return Unlink(this, &CBlockDesc::m_pFreePrevious, &CBlockDesc::m_pFreeNext);
}

RETVAL CGraphicsHeapAllocator::Create(void* base, unsigned int size,
                                      CGraphicsHeapAllocator*& allocator)
{
    return CompleteCreate(new CGraphicsHeapAllocator(base, size), allocator);
}

void CGraphicsHeapAllocator::Delete(CGraphicsHeapAllocator*& allocator)
{
    DeleteObject(allocator);
}

// Searches from the smallest bin upwards and takes the first whose top size holds the request: 200
// passes 64 and 128 and stops at 256, bin 4. Above 2048 only bin 0 is left.
unsigned int CGraphicsHeapAllocator::GetFreeListMaxIndex(unsigned int size)
{
    for (unsigned int bin = kFreeListBinCount - 1; bin >= 1; --bin)
    {
        if (g_cFreeListBinMaxSize[bin] >= size)
        {
            return bin;
        }
    }
    return 0;
}

CGraphicsHeapAllocator::CGraphicsHeapAllocator(void* base, unsigned int size)
    : m_BaseAddress(base), m_Size(size)
{
}

CGraphicsHeapAllocator::~CGraphicsHeapAllocator()
{
    // This deletes handed-out blocks as well, so pointers obtained from Allocate die with the
    // allocator. The bin sentinels may still link to deleted blocks afterwards, which is why they
    // are deleted below without a walk.
    DestroyList(m_pHeapList, &CBlockDesc::m_pHeapNext);
    for (CBlockDesc*& sentinel : m_pFreeList)
    {
        tSTD::SafeDelete(sentinel); // their blocks went with the heap list
    }
    DestroyList(m_pSpareList, &CBlockDesc::m_pFreeNext);
    m_SpareCount = 0;
}

RETVAL CGraphicsHeapAllocator::Initialize()
{
    if (m_pHeapList != nullptr)
    {
        return RETVAL_UNSUPPORTED; // a second set of lists would lose the first
    }
    // All ten descriptors are made before any member is written, so running out of memory leaves
    // the allocator uninitialized and Initialize can be tried again. Entry 0 is the heap sentinel,
    // 1 to 7 the bins, 8 the spares and 9 the block covering the whole range.
    CBlockDesc* made[kSentinelCount + 1];
    for (unsigned int i = 0; i < kSentinelCount + 1; ++i)
    {
        made[i] = i < kSentinelCount ? new CBlockDesc(reinterpret_cast<void*>(kSentinelAddress), 0)
                                     : new CBlockDesc(m_BaseAddress, m_Size);
        if (made[i] == nullptr)
        {
            for (unsigned int j = 0; j < i; ++j)
            {
                delete made[j];
            }
            return RETVAL_OUT_OF_SYSTEM_MEMORY;
        }
    }
    m_pHeapList = made[0];
    for (unsigned int bin = 0; bin < kFreeListBinCount; ++bin)
    {
        m_pFreeList[bin] = made[1 + bin];
        // Lets InsertFreeList learn the bin from the sentinel it is given.
        m_pFreeList[bin]->m_Bin = static_cast<unsigned char>(bin);
        m_pIndexRoot[bin] = nullptr;
    }
    m_pSpareList = made[kSentinelCount - 1];
    m_SpareCount = 0;
    m_SizeUsed = 0;

    CBlockDesc* whole = made[kSentinelCount];
    whole->AddHeapList(m_pHeapList, m_pHeapList);
    LinkAloneInBinZero(whole);
    return RETVAL_SUCCESS;
}

// Files the block in bin 0 whatever its size, so a range of 1024 bytes lies here and not in bin 2.
// That works because Allocate looks at every bin and removal goes by the stored bin number, not by
// the size. Callers must have emptied bin 0.
void CGraphicsHeapAllocator::LinkAloneInBinZero(CBlockDesc* block)
{
    block->AddFreeList(m_pFreeList[0], m_pFreeList[0]);
    block->m_Bin = 0;
    IndexInsertRun(0, block, nullptr); // bin 0 is empty here
}

bool CGraphicsHeapAllocator::IsBinSentinel(const CBlockDesc* block) const
{
    for (const CBlockDesc* sentinel : m_pFreeList)
    {
        if (block == sentinel)
        {
            return true;
        }
    }
    return false;
}

// A reused spare gets a new address and size only; its neighbour flags are left over from earlier
// use, so the caller must set them.
CGraphicsHeapAllocator::CBlockDesc* CGraphicsHeapAllocator::CreateBlockDesc(void* address,
                                                                            unsigned int size)
{
    if (m_SpareCount != 0 && m_pSpareList != nullptr)
    {
        CBlockDesc* spare = m_pSpareList->m_pFreeNext;
        spare->RemoveFreeList();
        --m_SpareCount;
        spare->m_Address = address;
        spare->m_Size = size;
        return spare;
    }
    return new CBlockDesc(address, size);
}

void CGraphicsHeapAllocator::DeleteBlockDesc(CBlockDesc* block)
{
    if (block == nullptr)
    {
        return;
    }
    if (m_SpareCount > kMaxSpareCount - 1 || m_pSpareList == nullptr)
    {
        delete block;
        return;
    }
    // Spares go in and come out at the front, using the free links, so the descriptor must already
    // be off its bin.
    block->AddFreeList(m_pSpareList, m_pSpareList->m_pFreeNext);
    ++m_SpareCount;
}

// The fresh descriptors are made first because only they can fail; the spares are then still
// untouched. With a count of 2 and one spare, out[1] is made new and out[0] then comes from the
// spare list.
bool CGraphicsHeapAllocator::TakeDescriptors(unsigned int count, CBlockDesc** out)
{
    const unsigned int fromSpares = count < m_SpareCount ? count : m_SpareCount;
    for (unsigned int i = fromSpares; i < count; ++i)
    {
        out[i] = new CBlockDesc(nullptr, 0);
        if (out[i] == nullptr)
        {
            for (unsigned int j = fromSpares; j < i; ++j)
            {
                delete out[j];
            }
            return false;
        }
    }
    for (unsigned int i = 0; i < fromSpares; ++i)
    {
        out[i] = CreateBlockDesc(nullptr, 0);
    }
    return true;
}

void CGraphicsHeapAllocator::InsertHeapList(CBlockDesc* previous, CBlockDesc* block,
                                            CBlockDesc* next)
{
    if (block != nullptr)
    {
        block->AddHeapList(previous, next);
    }
}

// The descriptor is deleted or turned into a spare here, so the caller must not use it again and
// must have taken it off its bin beforehand.
void CGraphicsHeapAllocator::RemoveHeapList(CBlockDesc* block)
{
    if (block != nullptr)
    {
        block->RemoveHeapList();
        DeleteBlockDesc(block);
    }
}

void CGraphicsHeapAllocator::InsertFreeList(CBlockDesc* block)
{
    if (block == nullptr)
    {
        return;
    }
    const unsigned int bin = GetFreeListMaxIndex(block->m_Size);
    // The parameter called low receives the larger limit and high the smaller one; just their sum
    // is used, so the order has no effect.
    InsertFreeList(block, m_pFreeList[bin], g_cFreeListBinMaxSize[bin], NextBinMaxSize(bin));
}

// Keeps the bin in ascending size order, with blocks of equal size side by side as a run that the
// index knows by its first block. The midpoint decides which end of the run a new block joins: in
// bin 1 it is 1536, so a block of 1200 goes ahead of its equals and one of 1800 behind them.
// Blocks filed in bin 0 by size exceed 2048 and therefore always go behind.
void CGraphicsHeapAllocator::InsertFreeList(CBlockDesc* block, CBlockDesc* sentinel,
                                            unsigned int low, unsigned int high)
{
    if (block == nullptr || sentinel == nullptr)
    {
        return;
    }
    // 32-bit sum: bin 0's midpoint wraps to 1023.
    const unsigned int midpoint = (low + high) / 2;
    const unsigned int bin = sentinel->m_Bin;
    CBlockDesc* successor = nullptr;
    CBlockDesc* leaf = nullptr;
    CBlockDesc* run = IndexFind(bin, block->m_Size, successor, &leaf);
    if (run == nullptr)
    {
        // No block of this size: the new block goes between the smaller and the larger ones,
        // wherever the walk started.
        CBlockDesc* before = successor != nullptr ? successor : sentinel;
        // Without a larger block the sentinel is the successor, which puts the new block at the
        // tail as the bin's largest.
        block->AddFreeList(before->m_pFreePrevious, before);
        block->m_Bin = static_cast<unsigned char>(bin);
        IndexInsertRun(bin, block, leaf);
    }
    else if (block->m_Size <= midpoint)
    {
        // Walking up from the smallest: ahead of its equals.
        block->AddFreeList(run->m_pFreePrevious, run);
        block->m_Bin = static_cast<unsigned char>(bin);
        IndexReplaceHead(bin, run, block);
    }
    else
    {
        // Walking down from the largest: behind its equals.
        CBlockDesc* last = run->m_pRunLast;
        block->AddFreeList(last, last->m_pFreeNext);
        block->m_Bin = static_cast<unsigned char>(bin);
        // The first block alone holds the run's last. The new block's own field is not written, so
        // it must arrive null, or RemoveFreeList would take the block for the head of a run.
        run->m_pRunLast = block;
    }
}

// Must be called while m_Size is still the size the block was filed under, because the index is
// searched by it. Callers that resize a block therefore remove it, change the size and insert it
// again.
void CGraphicsHeapAllocator::RemoveFreeList(CBlockDesc* block)
{
    if (block == nullptr || block->m_Free == 0 || block->m_pFreeNext == nullptr)
    {
        return;
    }
    // A run's first block is the one holding the run's last; the bin neighbours are only
    // written, never read.
    const unsigned int bin = block->m_Bin;
    // A block that is its own last is a run of one, so the size disappears from the index.
    if (block->m_pRunLast == block)
    {
        IndexRemoveRun(bin, block);
    }
    else if (block->m_pRunLast != nullptr)
    {
        // The next block has the same size and takes over as head of the run.
        IndexReplaceHead(bin, block, block->m_pFreeNext);
    }
    else
    {
        CBlockDesc* unused = nullptr;
        CBlockDesc* head = IndexFind(bin, block->m_Size, unused);
        // A block in the middle of a run leaves the index as it is; losing the last one moves the
        // run's end back by one.
        if (head->m_pRunLast == block)
        {
            head->m_pRunLast = block->m_pFreePrevious;
        }
    }
    // Comes last because unlinking clears the links read above.
    block->RemoveFreeList();
}

// Tries the bins from the smallest sizes to the largest and takes the first block that still fits
// once its start has been aligned. Nothing in the lists changes until a block is chosen and the
// descriptors for the gaps are in hand.
RETVAL CGraphicsHeapAllocator::Allocate(unsigned int size, unsigned int alignment,
                                        unsigned int boundary, CBlockDesc*& block)
{
    block = nullptr;
    // The mask below needs a power of two. The boundary must be a multiple of the alignment so
    // that a start moved to the boundary is still aligned; 0 passes and means no boundary.
    if (m_pHeapList == nullptr || alignment == 0 || (alignment & (alignment - 1)) != 0 ||
        boundary % alignment != 0)
    {
        return RETVAL_UNSUPPORTED;
    }
    if (size > 0xFFFFFFFFu - (alignment - 1))
    {
        return RETVAL_HEAP_FULL; // rounding would wrap; no range holds that much anyway
    }
    // Rounds the size up to the alignment: 100 with alignment 64 becomes 128.
    const unsigned int asize = (size + alignment - 1) & ~(alignment - 1);

    CBlockDesc* chosen = nullptr;
    uintptr_t start = 0;
    for (unsigned int bin = kFreeListBinCount; bin-- > 0 && chosen == nullptr;)
    {
        const CBlockDesc* sentinel = m_pFreeList[bin];
        // The list is sorted, so the sentinel's predecessor is the largest block and one
        // comparison can rule out the bin.
        const CBlockDesc* largest = sentinel->m_pFreePrevious;
        if (largest == sentinel || largest->m_Size < asize)
        {
            continue;
        }
        // Blocks below asize cannot fit: the walk starts at the first block of size asize or
        // more.
        for (CBlockDesc* candidate = IndexLowerBound(bin, asize);
             candidate != nullptr && candidate != sentinel; candidate = candidate->m_pFreeNext)
        {
            const uintptr_t a = candidate->Address();
            uintptr_t s = RoundUp(a, alignment);
            // Ending exactly on a multiple of the boundary counts as crossing it.
            if (boundary != 0 && s / boundary != (s + asize) / boundary)
            {
                // With boundary 256, 128 bytes at 192 would end at 320, so the start moves to 256.
                // A request of the boundary's size or more always meets this condition and simply
                // starts on a multiple.
                s = RoundUp(a, boundary);
            }
            // Rounding may use up the slack: 64 bytes aligned to 64 in a block at 100 start at 128
            // and end at 192, so a block of 80, ending at 180, fails and the walk goes on.
            if (a + candidate->m_Size >= s + asize)
            {
                chosen = candidate;
                start = s;
                break;
            }
        }
    }
    if (chosen == nullptr)
    {
        return RETVAL_HEAP_FULL;
    }

    const uintptr_t a = chosen->Address();
    const uintptr_t leading = start - a;
    // For a block at 100 of size 256 and 64 bytes placed at 128, the leading gap is 28 and the
    // trailing gap 164.
    const uintptr_t trailing = (a + chosen->m_Size) - (start + asize);
    CBlockDesc* gaps[2] = {nullptr, nullptr};
    const unsigned int needed = (leading != 0 ? 1 : 0) + (trailing != 0 ? 1 : 0);
    // Reserving the gap descriptors first means that a failure here leaves the heap as it was.
    if (!TakeDescriptors(needed, gaps))
    {
        return RETVAL_OUT_OF_SYSTEM_MEMORY;
    }
    // Saved now because inserting the gaps replaces these links of the chosen block.
    CBlockDesc* const outerPrevious = chosen->m_pHeapPrevious;
    CBlockDesc* const outerNext = chosen->m_pHeapNext;
    unsigned int next = 0;
    if (leading != 0)
    {
        CBlockDesc* gap = gaps[next++];
        gap->SetAddress(a);
        gap->m_Size = static_cast<unsigned int>(leading);
        InsertHeapList(chosen->m_pHeapPrevious, gap, chosen);
        InsertFreeList(gap);
    }
    if (trailing != 0)
    {
        CBlockDesc* gap = gaps[next++];
        gap->SetAddress(start + asize);
        gap->m_Size = static_cast<unsigned int>(trailing);
        InsertHeapList(chosen, gap, chosen->m_pHeapNext);
        InsertFreeList(gap);
    }
    // Has to precede the change of m_Size below, since the index lookup uses the old size.
    RemoveFreeList(chosen);
    // The chosen block's neighbours were handed out (a free block has no free neighbour), and
    // so is the chosen block now: only the gaps are free.
    for (unsigned int i = 0; i < needed; ++i)
    {
        gaps[i]->m_PreviousFree = 0;
        gaps[i]->m_NextFree = 0;
    }
    chosen->m_PreviousFree = leading != 0 ? 1 : 0;
    chosen->m_NextFree = trailing != 0 ? 1 : 0;
    // The outer neighbours bordered a free block until now; they still do only where a gap
    // remains.
    SetNextFree(outerPrevious, leading != 0);
    SetPreviousFree(outerNext, trailing != 0);
    chosen->SetAddress(start);
    chosen->m_Size = asize;
    // Counts the rounded size, the same number Free later subtracts.
    m_SizeUsed += asize;
    block = chosen;
    return RETVAL_SUCCESS;
}

// Ignores null, a block already free and one off the heap list. The two neighbour flags select one
// of four merges; when exactly one neighbour is free, that neighbour's descriptor survives and the
// caller's is given up, so the pointer must not be used after the call.
void CGraphicsHeapAllocator::Free(CBlockDesc* block)
{
    if (block == nullptr || block->m_Free != 0 || block->m_pHeapNext == nullptr ||
        m_pHeapList == nullptr)
    {
        return;
    }
    m_SizeUsed -= block->m_Size;
    CBlockDesc* previous = block->m_pHeapPrevious;
    CBlockDesc* next = block->m_pHeapNext;
    // A free neighbour is never next to another free block, so whatever merges here, the
    // blocks beyond the merged one are handed out.
    if (block->m_PreviousFree == 0 && block->m_NextFree == 0)
    {
        InsertFreeList(block);
        SetNextFree(previous, true);
        SetPreviousFree(next, true);
    }
    else if (block->m_PreviousFree == 0)
    {
        // The neighbour leaves its bin before it grows, because the larger size may belong in
        // another bin.
        RemoveFreeList(next);
        next->m_Address = block->m_Address;
        next->m_Size += block->m_Size;
        InsertFreeList(next);
        RemoveHeapList(block);
        next->m_PreviousFree = 0;
        SetNextFree(previous, true);
    }
    else if (block->m_NextFree == 0)
    {
        RemoveFreeList(previous);
        previous->m_Size += block->m_Size;
        InsertFreeList(previous);
        RemoveHeapList(block);
        previous->m_NextFree = 0;
        SetPreviousFree(next, true);
    }
    else
    {
        RemoveFreeList(previous);
        RemoveFreeList(next);
        block->m_Address = previous->m_Address;
        // Blocks of 64 at 0, 128 at 64 and 64 at 192 become one of 256 at 0.
        block->m_Size += previous->m_Size + next->m_Size;
        InsertFreeList(block);
        RemoveHeapList(previous);
        RemoveHeapList(next);
        block->m_PreviousFree = 0;
        block->m_NextFree = 0;
        // Reads the links afresh, since the neighbours saved above have left the list.
        SetNextFree(block->m_pHeapPrevious, true);
        SetPreviousFree(block->m_pHeapNext, true);
    }
}

// Extends the range at its upper end, so the added bytes must directly follow the present ones.
// The total has to stay within 32 bits.
RETVAL CGraphicsHeapAllocator::Grow(unsigned int size)
{
    if (size == 0)
    {
        return RETVAL_SUCCESS;
    }
    if (m_pHeapList == nullptr || size > 0xFFFFFFFFu - m_Size)
    {
        return RETVAL_UNSUPPORTED;
    }
    // The heap list is in address order and never empty after Initialize, so the sentinel's
    // predecessor is the topmost block.
    CBlockDesc* highest = m_pHeapList->m_pHeapPrevious;
    if (highest->m_Free != 0)
    {
        RemoveFreeList(highest);
        highest->m_Size += size;
        InsertFreeList(highest);
    }
    else
    {
        CBlockDesc* added = nullptr;
        if (!TakeDescriptors(1, &added))
        {
            return RETVAL_OUT_OF_SYSTEM_MEMORY;
        }
        added->SetAddress(highest->Address() + highest->m_Size);
        added->m_Size = size;
        // The block below is handed out and only the sentinel lies above, so neither neighbour is
        // free.
        added->m_PreviousFree = 0;
        added->m_NextFree = 0;
        InsertHeapList(highest, added, m_pHeapList);
        InsertFreeList(added);
        highest->m_NextFree = 1;
    }
    m_Size += size;
    return RETVAL_SUCCESS;
}

// Drops every allocation at once, so block pointers handed out earlier become invalid. The highest
// descriptor is kept and reused for the whole range, which means that nothing has to be allocated
// and the reset cannot fail.
void CGraphicsHeapAllocator::Reset()
{
    if (m_pHeapList == nullptr)
    {
        return;
    }
    CBlockDesc* highest = m_pHeapList->m_pHeapPrevious;
    while (m_pHeapList->m_pHeapNext != highest)
    {
        CBlockDesc* lowest = m_pHeapList->m_pHeapNext;
        // Does nothing for a handed-out block, so both kinds can take the same path.
        RemoveFreeList(lowest);
        RemoveHeapList(lowest);
    }
    RemoveFreeList(highest);
    highest->m_Address = m_BaseAddress;
    // Includes whatever Grow has added.
    highest->m_Size = m_Size;
    highest->m_PreviousFree = 0;
    highest->m_NextFree = 0;
    LinkAloneInBinZero(highest);
    m_SizeUsed = 0;
}

// Every walker: null for a null block and wherever the step would land on a sentinel.
CGraphicsHeapAllocator::CBlockDesc* CGraphicsHeapAllocator::GetStartHeapList() const
{
    // Stepping on from the sentinel gives the lowest block, and before Initialize the null
    // sentinel gives null.
    return GetNextHeapBlock(m_pHeapList);
}

CGraphicsHeapAllocator::CBlockDesc* CGraphicsHeapAllocator::GetEndHeapList() const
{
    return GetPreviousHeapBlock(m_pHeapList);
}

CGraphicsHeapAllocator::CBlockDesc*
CGraphicsHeapAllocator::GetPreviousHeapBlock(const CBlockDesc* block) const
{
    return block == nullptr || block->m_pHeapPrevious == m_pHeapList ? nullptr
                                                                     : block->m_pHeapPrevious;
}

CGraphicsHeapAllocator::CBlockDesc*
CGraphicsHeapAllocator::GetNextHeapBlock(const CBlockDesc* block) const
{
    return block == nullptr || block->m_pHeapNext == m_pHeapList ? nullptr : block->m_pHeapNext;
}

CGraphicsHeapAllocator::CBlockDesc* CGraphicsHeapAllocator::GetStartFreeList(unsigned int bin) const
{
    // A bin number out of range becomes a null block, which the walker answers with null.
    return GetNextFreeBlock(bin < kFreeListBinCount ? m_pFreeList[bin] : nullptr);
}

CGraphicsHeapAllocator::CBlockDesc* CGraphicsHeapAllocator::GetEndFreeList(unsigned int bin) const
{
    return GetPreviousFreeBlock(bin < kFreeListBinCount ? m_pFreeList[bin] : nullptr);
}

CGraphicsHeapAllocator::CBlockDesc*
CGraphicsHeapAllocator::GetPreviousFreeBlock(const CBlockDesc* block) const
{
    return block == nullptr || IsBinSentinel(block->m_pFreePrevious) ? nullptr
                                                                     : block->m_pFreePrevious;
}

CGraphicsHeapAllocator::CBlockDesc*
CGraphicsHeapAllocator::GetNextFreeBlock(const CBlockDesc* block) const
{
    // The bin is not known here, so the link is compared with all seven sentinels. A handed-out
    // block has null links and so also yields null.
    return block == nullptr || IsBinSentinel(block->m_pFreeNext) ? nullptr : block->m_pFreeNext;
}

CGraphicsHeapAllocator::CBlockDesc* CGraphicsHeapAllocator::GetStartSpareList() const
{
    return GetNextSpareBlock(m_pSpareList);
}

CGraphicsHeapAllocator::CBlockDesc*
CGraphicsHeapAllocator::GetNextSpareBlock(const CBlockDesc* block) const
{
    return block == nullptr || block->m_pFreeNext == m_pSpareList ? nullptr : block->m_pFreeNext;
}
} // namespace GHAL3D
