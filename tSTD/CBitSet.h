// CBitSet.h: tSTD::CBitSet, the resizable bit set of the shader compiler (liveness, kill,
// definition and use sets, traversal marks, declared registers), and tSTD::CFastBitSet, a
// fixed set of N bits that lives inside its owner and never allocates.
//
// The resizable set keeps bit i in bit (i mod 32) of word i / 32 and holds exactly
// (size + 31) / 32 words. Every bit from the size up to the end of the last word is 0, so
// whole-word and byte-count operations (clear, compare, union) never see stale bits.
// Setting or clearing a bit beyond the size grows the set to that bit; resizing within the
// same word count never allocates. A failed allocation leaves the set exactly as it was.
#pragma once

#include <cstdint>
#include <cstring>

#include "tSTD/CObject.h"

namespace tSTD
{
template <class Allocator> class CBitSet : public CObject<Allocator>
{
public:
    explicit CBitSet(unsigned int n = 0) : m_pWords(nullptr), m_Size(0) { Create(n); }
    CBitSet(const CBitSet&) = delete;
    CBitSet& operator=(const CBitSet&) = delete;
    ~CBitSet() override
    {
        FreeWords();
        m_Size = 0;
    }

    // Resizes to n bits, keeping the bits below n and clearing those at and beyond it.
    // False, with the set unchanged, when new words are needed and cannot be allocated.
    bool Create(unsigned int n)
    {
        const uint32_t newWords = WordCount(n);
        const uint32_t oldWords = WordCount(m_Size);
        const uint32_t lastMask = (n % 32) == 0 ? 0xFFFFFFFFu : (1u << (n % 32)) - 1;
        if (newWords == oldWords)
        {
            m_Size = n;
            if (newWords != 0)
            {
                m_pWords[newWords - 1] &= lastMask;
            }
            return true;
        }
        if (newWords == 0)
        {
            FreeWords();
            m_Size = 0;
            return true;
        }
        uint32_t* words = m_pWords == nullptr
                              ? AllocateZeroed<Allocator>(size_t(newWords) * 4, 0)
                              : static_cast<uint32_t*>(Allocator::Allocate(size_t(newWords) * 4));
        if (words == nullptr)
        {
            return false;
        }
        if (m_pWords == nullptr)
        {
            // Zero already: a large set (an interference matrix) then touches only the pages
            // it sets bits in.
        }
        else if (newWords < oldWords)
        {
            std::memcpy(words, m_pWords, size_t(newWords) * 4);
            words[newWords - 1] &= lastMask;
        }
        else
        {
            std::memcpy(words, m_pWords, size_t(oldWords) * 4);
            std::memset(words + oldWords, 0, size_t(newWords - oldWords) * 4);
        }
        FreeWords();
        m_pWords = words;
        m_Size = n;
        return true;
    }

    // Sets bit i, growing the set to i + 1 bits first when i is beyond it. False when the
    // set could not grow (the bit is then not set).
    bool Set(unsigned int i)
    {
        if (!GrowToHold(i))
        {
            return false;
        }
        m_pWords[i / 32] |= 1u << (i % 32);
        return true;
    }

    // Clears bit i; like Set, an index beyond the size grows the set first.
    bool UnSet(unsigned int i)
    {
        if (!GrowToHold(i))
        {
            return false;
        }
        m_pWords[i / 32] &= ~(1u << (i % 32));
        return true;
    }

    // False for every index at or beyond the size.
    bool IsSet(unsigned int i) const
    {
        return i < m_Size && (m_pWords[i / 32] & (1u << (i % 32))) != 0;
    }

    // Makes this set equal to other (size and bits). False, with this set unchanged, when
    // it had to be resized and could not be.
    bool Copy(const CBitSet& other)
    {
        if (&other == this)
        {
            return true;
        }
        if (m_Size != other.m_Size && (!Create(other.m_Size) || m_Size != other.m_Size))
        {
            return false;
        }
        if (m_Size != 0)
        {
            std::memcpy(m_pWords, other.m_pWords, ByteCount(m_Size));
        }
        return true;
    }

    // Clears every bit; the size stays.
    void Clear()
    {
        if (m_pWords != nullptr)
        {
            std::memset(m_pWords, 0, ByteCount(m_Size));
        }
    }

    // Equal sizes and equal bits.
    bool operator==(const CBitSet& other) const
    {
        return m_Size == other.m_Size &&
               (m_Size == 0 || std::memcmp(m_pWords, other.m_pWords, ByteCount(m_Size)) == 0);
    }
    bool operator!=(const CBitSet& other) const { return !(*this == other); }

    // This set becomes this | other; it grows to other's size first when other is larger.
    // False, with this set unchanged, when it could not grow.
    bool Union(const CBitSet& other) { return Combine(other, false); }

    // Removes other's bits from this set (this & ~other), with the same growth as Union.
    bool Difference(const CBitSet& other) { return Combine(other, true); }

    unsigned int GetSize() const { return m_Size; }
    uint32_t GetWordCount() const { return WordCount(m_Size); }
    // The word array (null when the size is 0); bits at and beyond the size must stay 0.
    uint32_t* GetWords() { return m_pWords; }
    const uint32_t* GetWords() const { return m_pWords; }

private:
    static uint32_t WordCount(unsigned int n) { return uint32_t((uint64_t(n) + 31) / 32); }
    static size_t ByteCount(unsigned int n) { return (size_t(n) + 7) / 8; }

    bool GrowToHold(unsigned int i)
    {
        if (i < m_Size)
        {
            return true;
        }
        // i + 1 must be representable; no caller comes near 2^32 bits.
        if (i == 0xFFFFFFFFu || !Create(i + 1))
        {
            return false;
        }
        return i < m_Size;
    }

    bool Combine(const CBitSet& other, bool remove)
    {
        if (other.m_Size > m_Size && !Create(other.m_Size))
        {
            return false;
        }
        const uint32_t words =
            other.GetWordCount() < GetWordCount() ? other.GetWordCount() : GetWordCount();
        for (uint32_t w = words; w-- > 0;)
        {
            if (remove)
            {
                m_pWords[w] &= ~other.m_pWords[w];
            }
            else
            {
                m_pWords[w] |= other.m_pWords[w];
            }
        }
        return true;
    }

    // Words that read as zero: the allocator's zeroed allocation where it has one, else an
    // allocation cleared here.
    template <class A>
    static auto AllocateZeroed(size_t bytes, int)
        -> decltype(A::AllocateZeroed(bytes), static_cast<uint32_t*>(nullptr))
    {
        return static_cast<uint32_t*>(A::AllocateZeroed(bytes));
    }
    template <class A> static uint32_t* AllocateZeroed(size_t bytes, long)
    {
        uint32_t* words = static_cast<uint32_t*>(A::Allocate(bytes));
        if (words != nullptr)
        {
            std::memset(words, 0, bytes);
        }
        return words;
    }
    void FreeWords()
    {
        if (m_pWords != nullptr)
        {
            Allocator::Deallocate(m_pWords);
            m_pWords = nullptr;
        }
    }

    uint32_t* m_pWords;
    unsigned int m_Size;
};

// N bits in 32-bit words inside the object: no table, no count, no allocation.
template <unsigned int N> class CFastBitSet
{
public:
    static constexpr unsigned int kWordCount = (N + 31) / 32;

    CFastBitSet() : m_Words() {}

    unsigned int GetArrayIndex(unsigned int i) const { return i >> 5; }
    unsigned int GetBitIndex(unsigned int i) const { return i & 31; }
    unsigned int BitNumber(unsigned int i) const { return 1u << (i & 31); }

    // Indices at or beyond N are ignored (Set, UnSet) or read as clear (IsSet).
    void Set(unsigned int i)
    {
        if (i < N)
        {
            m_Words[GetArrayIndex(i)] |= BitNumber(i);
        }
    }
    void UnSet(unsigned int i)
    {
        if (i < N)
        {
            m_Words[GetArrayIndex(i)] &= ~BitNumber(i);
        }
    }
    bool IsSet(unsigned int i) const
    {
        return i < N && (m_Words[GetArrayIndex(i)] & BitNumber(i)) != 0;
    }
    void Clear()
    {
        for (unsigned int w = 0; w < kWordCount; ++w)
        {
            m_Words[w] = 0;
        }
    }

    unsigned int GetSize() const { return N; }
    uint32_t GetWord(unsigned int w) const { return w < kWordCount ? m_Words[w] : 0; }

private:
    uint32_t m_Words[kWordCount];
};
} // namespace tSTD
