// CSparseSet.h: tSTD::CSparseSet, a set of small unsigned integers (virtual register
// numbers below a universe size) with constant-time add, remove and membership test and a
// dense list of its members.
//
// Two arrays of universe entries: dense[0 .. count - 1] lists the members, sparse[e] gives
// the position of member e in dense. Element e is a member exactly when e < universe,
// sparse[e] < count and dense[sparse[e]] == e, so entries of non-members may hold anything
// and neither removal nor emptying has to clear an array. Removal moves the last member
// into the freed position: dense is in insertion order except where removals moved the
// last member forward. Walk the members with GetCount and GetElement.
#pragma once

#include <cstdint>
#include <cstring>

#include "tSTD/CObject.h"

namespace tSTD
{
template <class Allocator> class CSparseSet : public CObject<Allocator>
{
public:
    // Empty with universe n, or universe 0 when the arrays cannot be allocated.
    explicit CSparseSet(unsigned int n = 0)
        : m_pSparse(nullptr), m_pDense(nullptr), m_Universe(0), m_Count(0)
    {
        if (n != 0)
        {
            uint32_t* sparse = nullptr;
            uint32_t* dense = nullptr;
            if (AllocatePair(n, sparse, dense))
            {
                std::memset(sparse, 0, size_t(n) * 4);
                std::memset(dense, 0, size_t(n) * 4);
                m_pSparse = sparse;
                m_pDense = dense;
                m_Universe = n;
            }
        }
    }
    CSparseSet(const CSparseSet&) = delete;
    CSparseSet& operator=(const CSparseSet&) = delete;
    ~CSparseSet() override
    {
        FreeArrays();
        m_Universe = 0;
        m_Count = 0;
    }

    // Changes the universe to n. Growing keeps the members; shrinking empties the set;
    // n equal to the universe changes nothing. False, with the set unchanged, when the new
    // arrays cannot be allocated.
    bool Create(unsigned int n)
    {
        if (n == m_Universe)
        {
            return true;
        }
        if (n == 0)
        {
            FreeArrays();
            m_Universe = 0;
            m_Count = 0;
            return true;
        }
        uint32_t* sparse = nullptr;
        uint32_t* dense = nullptr;
        if (!AllocatePair(n, sparse, dense))
        {
            return false;
        }
        const bool grew = n > m_Universe;
        if (grew && m_pSparse != nullptr)
        {
            std::memcpy(sparse, m_pSparse, size_t(m_Universe) * 4);
            std::memcpy(dense, m_pDense, size_t(m_Universe) * 4);
            std::memset(sparse + m_Universe, 0, size_t(n - m_Universe) * 4);
            std::memset(dense + m_Universe, 0, size_t(n - m_Universe) * 4);
        }
        else
        {
            std::memset(sparse, 0, size_t(n) * 4);
            std::memset(dense, 0, size_t(n) * 4);
        }
        FreeArrays();
        m_pSparse = sparse;
        m_pDense = dense;
        m_Universe = n;
        if (!grew)
        {
            m_Count = 0;
        }
        return true;
    }

    // Adds i, growing the universe to i + 1 first when i is outside it. False when the
    // universe could not grow (i is then not a member).
    bool Set(unsigned int i)
    {
        if (!GrowToHold(i))
        {
            return false;
        }
        if (!IsSet(i))
        {
            m_pSparse[i] = m_Count;
            m_pDense[m_Count] = i;
            ++m_Count;
        }
        return true;
    }

    // Removes i. An element outside the universe grows the universe to i + 1 first (and is
    // then simply not a member). False only when that growth failed.
    bool UnSet(unsigned int i)
    {
        if (!GrowToHold(i))
        {
            return false;
        }
        if (IsSet(i))
        {
            --m_Count;
            const uint32_t last = m_pDense[m_Count];
            const uint32_t position = m_pSparse[i];
            m_pSparse[last] = position;
            m_pDense[position] = last;
        }
        return true;
    }

    bool IsSet(unsigned int e) const
    {
        return e < m_Universe && m_pSparse[e] < m_Count && m_pDense[m_pSparse[e]] == e;
    }

    // Empties the set in constant time; the universe stays.
    void Clear() { m_Count = 0; }

    unsigned int GetCount() const { return m_Count; }
    unsigned int GetUniverse() const { return m_Universe; }
    // The member at a dense position, 0 for a position not below the count.
    unsigned int GetElement(unsigned int position) const
    {
        return position < m_Count ? m_pDense[position] : 0;
    }
    // The dense position of a member (GetElement(GetPosition(e)) == e), the count for an
    // element that is not a member.
    unsigned int GetPosition(unsigned int e) const { return IsSet(e) ? m_pSparse[e] : m_Count; }

private:
    bool GrowToHold(unsigned int i)
    {
        if (i < m_Universe)
        {
            return true;
        }
        // i + 1 must be representable; callers stay far below 2^32.
        if (i == 0xFFFFFFFFu || !Create(i + 1))
        {
            return false;
        }
        return i < m_Universe;
    }

    // Both arrays or neither.
    static bool AllocatePair(unsigned int n, uint32_t*& sparse, uint32_t*& dense)
    {
        sparse = static_cast<uint32_t*>(Allocator::Allocate(size_t(n) * 4));
        dense = static_cast<uint32_t*>(Allocator::Allocate(size_t(n) * 4));
        if (sparse == nullptr || dense == nullptr)
        {
            Free(sparse);
            Free(dense);
            sparse = nullptr;
            dense = nullptr;
            return false;
        }
        return true;
    }

    static void Free(uint32_t* array)
    {
        if (array != nullptr)
        {
            Allocator::Deallocate(array);
        }
    }

    void FreeArrays()
    {
        Free(m_pSparse);
        Free(m_pDense);
        m_pSparse = nullptr;
        m_pDense = nullptr;
    }

    uint32_t* m_pSparse;
    uint32_t* m_pDense;
    unsigned int m_Universe;
    unsigned int m_Count;
};
} // namespace tSTD
