// CIndirectStateHeapAllocator.cpp: the cacheline marks of an indirect-state heap allocator.
#include "GHAL3D/api/CIndirectStateHeapAllocator.h"

#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/api/CIndirectStateMemoryManager.h"

namespace GHAL3D
{
namespace
{
// Bits from..to (inclusive, 0 to 31) of a word.
unsigned int WordMask(unsigned int from, unsigned int to)
{
    // Working example: from 2, to 4 gives upTo = (2 << 4) - 1 = 0x1F, and clearing the bits below
    // 2 leaves 0x1C.
    const unsigned int upTo = to == 31 ? 0xFFFFFFFFu : (2u << to) - 1;
    return upTo & ~((1u << from) - 1);
}
} // namespace

RETVAL CIndirectStateHeapAllocator::Create(void* heapBase, unsigned int heapSize,
                                           CIndirectStateMemoryManager* manager,
                                           CIndirectStateHeapAllocator*& allocator)
{
    allocator = nullptr;
    CIndirectStateHeapAllocator* made =
        new CIndirectStateHeapAllocator(heapBase, heapSize, manager);
    // The constructor cannot report a failure, so a shortage shows only as an array smaller than
    // asked for. It is checked before CompleteCreate, so an allocator without its marks never
    // reaches the caller.
    if (made != nullptr && made->m_CachelineArray.GetSize() < InitialWords(heapSize))
    {
        delete made; // no storage for the array
        return RETVAL_OUT_OF_SYSTEM_MEMORY;
    }
    return CompleteCreate(made, allocator);
}

void CIndirectStateHeapAllocator::Delete(CIndirectStateHeapAllocator*& allocator)
{
    DeleteObject(allocator);
}

CIndirectStateHeapAllocator::CIndirectStateHeapAllocator(void* heapBase, unsigned int heapSize,
                                                         CIndirectStateMemoryManager* manager)
    : CGraphicsHeapAllocator(heapBase, heapSize), m_pManager(manager),
      m_CachelineArray(InitialWords(heapSize))
{
    // The reserved bytes are left out of the range; a heap without room beyond them gives an
    // empty range rather than one that wraps past 4 GiB.
    const unsigned int size = heapSize < kReservedBytes ? 0 : heapSize - kReservedBytes;
    SetRange(reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(heapBase) + kReservedBytes), size);
}

RETVAL CIndirectStateHeapAllocator::Allocate(unsigned int size, unsigned int alignment,
                                             unsigned int boundary, CBlockDesc*& block)
{
    if (GetSize() == 0)
    {
        block = nullptr;
        return RETVAL_HEAP_FULL;
    }
    return CGraphicsHeapAllocator::Allocate(size, alignment, boundary, block);
}

RETVAL CIndirectStateHeapAllocator::Allocate(unsigned int size, unsigned int alignment,
                                             CBlockDesc*& block)
{
    // Goes through the four-argument Allocate with boundary 0, so an empty allocator is refused
    // there as well.
    const RETVAL result = Allocate(size, alignment, 0, block);
    if (Succeeded(result) && block != nullptr && IsCachelineActive(block))
    {
        if (m_pManager != nullptr)
        {
            m_pManager->FlushIndirectStateCache();
        }
        // One flush covers the whole cache, so all marks go and not just those under this block.
        // The new block stays unmarked until SetBlockActive is called for it.
        ClearCachelineArray();
    }
    return result;
}

RETVAL CIndirectStateHeapAllocator::Grow(unsigned int size)
{
    if (size == 0)
    {
        return RETVAL_SUCCESS;
    }
    // The limit is subtracted rather than the sizes added, because a 32-bit sum could wrap and
    // look small.
    if (GetStartHeapList() == nullptr || size > 0xFFFFFFFFu - GetSize())
    {
        return CGraphicsHeapAllocator::Grow(size); // refuses without touching anything
    }
    // GetSize leaves out the reserved bytes, but the lines count from the heap base, so they are
    // added back. A range of 4032 grown by 4096 gives 8192 bytes, which is 128 lines or 4 words.
    const unsigned int words = WordsFor(uint64_t(GetSize()) + kReservedBytes + size);
    if (words > m_CachelineArray.GetSize())
    {
        // The array is widened before the heap grows, so running out of storage here leaves the
        // heap at its old size.
        m_CachelineArray.CreateArray(words);
        if (m_CachelineArray.GetSize() < words)
        {
            return RETVAL_OUT_OF_SYSTEM_MEMORY;
        }
    }
    return CGraphicsHeapAllocator::Grow(size);
}

void CIndirectStateHeapAllocator::Reset()
{
    CGraphicsHeapAllocator::Reset();
    if (GetStartHeapList() != nullptr)
    {
        ClearCachelineArray();
    }
}

RETVAL CIndirectStateHeapAllocator::Initialize()
{
    return CGraphicsHeapAllocator::Initialize();
}

void CIndirectStateHeapAllocator::LineRange(const CBlockDesc* block, uint64_t& first,
                                            uint64_t& last) const
{
    const uint32_t offset = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block->GetAddress()) -
                                                  reinterpret_cast<uintptr_t>(GetBaseAddress()));
    first = offset / kLineSize;
    // The sum is taken in 64 bits so a block near 4 GiB cannot wrap. Offset 64 with size 64 gives
    // first 1 and last 191 / 64 = 2.
    last = (uint64_t(offset) + block->GetSize() + kLineSize - 1) / kLineSize;
}

void CIndirectStateHeapAllocator::SetBlockActive(const CBlockDesc* block)
{
    if (block == nullptr)
    {
        return;
    }
    uint64_t first = 0;
    uint64_t last = 0;
    LineRange(block, first, last);
    const uint64_t firstWord = first / kLinesPerWord;
    const uint64_t lastWord = last / kLinesPerWord;
    for (uint64_t w = firstWord; w <= lastWord && w < 0xFFFFFFFFu; ++w)
    {
        const unsigned int from = w == firstWord ? unsigned(first % kLinesPerWord) : 0;
        const unsigned int to = w == lastWord ? unsigned(last % kLinesPerWord) : 31;
        const unsigned int index = static_cast<unsigned int>(w);
        // Storing past the size widens the array (zero-filled); when it cannot, no later word
        // can be stored either.
        if (!m_CachelineArray.SetElement(index,
                                         m_CachelineArray.GetElement(index) | WordMask(from, to)))
        {
            return;
        }
    }
}

bool CIndirectStateHeapAllocator::IsCachelineActive(const CBlockDesc* block) const
{
    if (block == nullptr)
    {
        return false;
    }
    uint64_t first = 0;
    uint64_t last = 0;
    LineRange(block, first, last);
    const uint64_t firstWord = first / kLinesPerWord;
    const uint64_t lastWord = last / kLinesPerWord;
    const uint64_t size = m_CachelineArray.GetSize();
    // Stopping at the array's size gives the right answer because words beyond it count as clear.
    // Testing therefore never widens the array, unlike marking.
    for (uint64_t w = firstWord; w <= lastWord && w < size; ++w)
    {
        const unsigned int from = w == firstWord ? unsigned(first % kLinesPerWord) : 0;
        const unsigned int to = w == lastWord ? unsigned(last % kLinesPerWord) : 31;
        if ((m_CachelineArray.GetElement(static_cast<unsigned int>(w)) & WordMask(from, to)) != 0)
        {
            return true;
        }
    }
    return false;
}

void CIndirectStateHeapAllocator::ClearCachelineArray()
{
    const unsigned int size = m_CachelineArray.GetSize();
    // Only the values are zeroed; the array keeps its width, so a later SetBlockActive need not
    // widen it again.
    for (unsigned int w = 0; w < size; ++w)
    {
        m_CachelineArray.SetElement(w, 0);
    }
}
} // namespace GHAL3D
