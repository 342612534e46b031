// CStream.h: tSTD::CBuffer, a linear allocator over a block it owns, and tSTD::CStream,
// the append-only segmented byte stream where kernels are assembled, shader IR token
// lists are kept and command streams are built.
//
// A stream grows by CBuffer segments of at least 4096 bytes (zero-filled, 4-byte aligned);
// one reservation never straddles two segments, so a request that does not fit the current
// segment abandons its tail and starts a new one. Stream offset 0 is the first byte of the
// flattened (linear) block, if any, followed by the used bytes of each segment in order.
// Flattening copies everything into one new linear block once; further calls on an
// unchanged stream copy nothing, and later appends start a new segment behind it, so
// offsets of earlier data never change. The stream owns its segments and linear block.
#pragma once

#include <cstdint>
#include <cstring>

#include "tSTD/CArray.h"
#include "tSTD/CLinearAllocator.h"
#include "tSTD/CObject.h"
#include "tSTD/MemCopy.h"

namespace tSTD
{
template <class Allocator> class CBuffer : public CLinearAllocator<Allocator>
{
    using Base = CLinearAllocator<Allocator>;

public:
    CBuffer() : Base(nullptr, 0), m_pBlock(nullptr) {}
    ~CBuffer() override { Deallocate(); }

    // Discards the old block, then allocates size zero bytes at the given alignment (0: no
    // alignment). False when nothing was allocated, when size + alignment does not fit in
    // 32 bits, and for size 0 (a non-zero alignment then keeps its small block).
    bool Allocate(unsigned int size, unsigned int alignment)
    {
        Deallocate();
        const uint64_t total = uint64_t(size) + alignment;
        if (total == 0 || total > 0xFFFFFFFFu)
        {
            return false;
        }
        unsigned char* block = static_cast<unsigned char*>(Allocator::Allocate(size_t(total)));
        if (block == nullptr)
        {
            return false;
        }
        const uintptr_t address = reinterpret_cast<uintptr_t>(block);
        const uintptr_t pad =
            alignment == 0 || address % alignment == 0 ? 0 : alignment - address % alignment;
        m_pBlock = block;
        Base::m_pBase = block + pad;
        Base::m_Size = size;
        Base::m_Used = 0;
        Base::m_Reserved = 0;
        std::memset(Base::m_pBase, 0, size);
        return size != 0;
    }

    // Frees the block; the buffer is empty afterwards.
    void Deallocate()
    {
        if (m_pBlock != nullptr)
        {
            Allocator::Deallocate(m_pBlock);
        }
        m_pBlock = nullptr;
        Base::m_pBase = nullptr;
        Base::m_Size = 0;
        Base::m_Used = 0;
        Base::m_Reserved = 0;
    }

    // The aligned start, null when nothing is allocated.
    void* GetLinearAddress() const { return Base::m_pBase; }

private:
    unsigned char* m_pBlock;
};

template <class Allocator> class CStream : public CObject<Allocator>
{
public:
    using CSegment = CBuffer<Allocator>;
    static constexpr unsigned int kMinimumSegmentSize = 4096;
    static constexpr unsigned int kSegmentAlignment = 4;

    CStream() : m_pCurrent(nullptr), m_SegmentCount(0), m_pLinear(nullptr), m_UsedSpace(0) {}
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;
    ~CStream() override
    {
        for (unsigned int i = 0; i < m_Segments.GetSize(); ++i)
        {
            CSegment* segment = m_Segments.GetElement(i);
            SafeDelete(segment);
        }
        SafeDelete(m_pLinear);
    }

    // n contiguous bytes at the end of the stream, or null when a needed new segment
    // cannot be had (the stream's data is unchanged; the next request starts a new one).
    void* GetSpace(unsigned int n)
    {
        if (m_pCurrent != nullptr && m_pCurrent->GetAvailableSpace() >= n &&
            m_UsedSpace + n >= m_UsedSpace)
        {
            m_UsedSpace += n;
            return m_pCurrent->GetSpace(n);
        }
        m_pCurrent = nullptr;
        // The total and a segment's size plus its alignment stay within 32 bits.
        if (uint64_t(m_UsedSpace) + n > 0xFFFFFFFFu || n > 0xFFFFFFFFu - kSegmentAlignment)
        {
            return nullptr;
        }
        CSegment* segment = new CSegment;
        if (segment == nullptr)
        {
            return nullptr;
        }
        if (!segment->Allocate(n > kMinimumSegmentSize ? n : kMinimumSegmentSize,
                               kSegmentAlignment) ||
            !m_Segments.SetElement(m_SegmentCount, segment))
        {
            SafeDelete(segment);
            return nullptr;
        }
        m_pCurrent = segment;
        ++m_SegmentCount;
        m_UsedSpace += n;
        return m_pCurrent->GetSpace(n);
    }

    // Flattens the stream into one block and returns its first byte; null for a stream
    // without used bytes or when the block cannot be allocated (the stream is unchanged).
    void* GetLinearAddress()
    {
        if (m_SegmentCount == 0)
        {
            return m_pLinear == nullptr ? nullptr : m_pLinear->GetLinearAddress();
        }
        CSegment* linear = new CSegment;
        if (linear == nullptr)
        {
            return nullptr;
        }
        if (!linear->Allocate(m_UsedSpace, kSegmentAlignment))
        {
            SafeDelete(linear);
            return nullptr;
        }
        if (m_pLinear != nullptr)
        {
            const unsigned int used = m_pLinear->GetUsedSpace();
            FastMemCopy(linear->GetSpace(used), m_pLinear->GetLinearAddress(), used);
            SafeDelete(m_pLinear);
        }
        for (unsigned int i = 0; i < m_SegmentCount; ++i)
        {
            CSegment* segment = m_Segments.GetElement(i);
            if (segment != nullptr)
            {
                const unsigned int used = segment->GetUsedSpace();
                FastMemCopy(linear->GetSpace(used), segment->GetLinearAddress(), used);
                SafeDelete(segment);
                m_Segments.SetElement(i, nullptr);
            }
        }
        m_pCurrent = nullptr;
        m_SegmentCount = 0;
        m_pLinear = linear;
        return linear->GetLinearAddress();
    }

    // The address of the byte at offset when the length bytes from there lie inside one
    // stored block (the linear block or one segment); null otherwise.
    void* GetSegmentAddress(unsigned int offset, unsigned int length) const
    {
        if (m_pLinear != nullptr)
        {
            const unsigned int used = m_pLinear->GetUsedSpace();
            if (offset < used)
            {
                return Inside(*m_pLinear, offset, length);
            }
            offset -= used;
        }
        for (unsigned int i = 0; i < m_SegmentCount; ++i)
        {
            const CSegment* segment = m_Segments.GetElement(i);
            if (segment == nullptr)
            {
                continue;
            }
            const unsigned int used = segment->GetUsedSpace();
            if (offset < used)
            {
                return Inside(*segment, offset, length);
            }
            offset -= used;
        }
        return nullptr;
    }

    unsigned int GetUsedSpace() const { return m_UsedSpace; }

    // Empties the stream but keeps its memory; the next GetSpace starts again at the
    // beginning of the current segment.
    void PutAllSpace()
    {
        for (unsigned int i = 0; i < m_Segments.GetSize(); ++i)
        {
            CSegment* segment = m_Segments.GetElement(i);
            if (segment != nullptr)
            {
                segment->PutAllSpace();
            }
        }
        if (m_pLinear != nullptr)
        {
            m_pLinear->PutAllSpace();
        }
        m_UsedSpace = 0;
    }

    unsigned int GetSegmentCount() const { return m_SegmentCount; }
    // Segment i in stream order (null past the count or after flattening).
    const CSegment* GetSegment(unsigned int i) const
    {
        return i < m_SegmentCount ? m_Segments.GetElement(i) : nullptr;
    }
    const CSegment* GetLinearBuffer() const { return m_pLinear; }

private:
    static void* Inside(const CSegment& block, unsigned int offset, unsigned int length)
    {
        if (uint64_t(offset) + length > block.GetUsedSpace())
        {
            return nullptr;
        }
        return static_cast<unsigned char*>(block.GetLinearAddress()) + offset;
    }

    CArray<CSegment*, Allocator> m_Segments;
    CSegment* m_pCurrent;
    unsigned int m_SegmentCount;
    CSegment* m_pLinear;
    unsigned int m_UsedSpace;
};
} // namespace tSTD
