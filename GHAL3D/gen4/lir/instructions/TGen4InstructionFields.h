// TGen4InstructionFields.h: the fields several instruction families share, each a small class
// the families derive from beside CGen4LIRInstruction, with its accessors and the copy of its
// fields into a value-numbering key:
//   - GHAL3D::TGen4ModifierFlags<N>, N marks indexed by operand;
//   - GHAL3D::TGen4SourceModifiers<N>, negate and absolute marks of register sources 0..N-1
//     (the ALU and comparison families);
//   - GHAL3D::CGen4ResultModifiers, the saturate marks of register destinations 0 and 1 and the
//     predicate inverse (the ALU families);
//   - GHAL3D::CGen4ComparisonFields, the comparison, the negate and absolute marks of sources
//     0-2 and the infinity-workaround mark (the comparison families);
//   - GHAL3D::CGen4SampleMessageFields, the resource and sampler indexes, the address and
//     reference modifiers and the texel offsets of a sampler message (the sample families).
// An index beyond the marks is ignored by a setter and reads false.
#pragma once

#include <cstdint>
#include <cstring>

#include "GHAL3D/shader/SShaderToken.h"

namespace GHAL3D
{
template <unsigned int N> class TGen4ModifierFlags
{
public:
    static constexpr unsigned int kCount = N;

    bool Get(unsigned int i) const { return i < N && m_Flags[i] != 0; }
    void Set(unsigned int i, bool on)
    {
        if (i < N)
        {
            m_Flags[i] = on ? 1 : 0;
        }
    }
    // The marks as N bytes into a key.
    void CopyTo(uint8_t* key) const { std::memcpy(key, m_Flags, N); }

private:
    uint8_t m_Flags[N] = {};
};

template <unsigned int N> class TGen4SourceModifiers
{
public:
    static constexpr unsigned int kNumSourceModifiers = N;

    bool GetSourceNegate(unsigned int i) const { return m_SourceNegate.Get(i); }
    void SetSourceNegate(unsigned int i, bool on) { m_SourceNegate.Set(i, on); }
    bool GetSourceAbsolute(unsigned int i) const { return m_SourceAbsolute.Get(i); }
    void SetSourceAbsolute(unsigned int i, bool on) { m_SourceAbsolute.Set(i, on); }

protected:
    // The negate marks, then the absolute marks, N bytes each, into a key.
    void CopySourceModifiers(uint8_t* negate, uint8_t* absolute) const
    {
        m_SourceNegate.CopyTo(negate);
        m_SourceAbsolute.CopyTo(absolute);
    }

private:
    TGen4ModifierFlags<N> m_SourceNegate;
    TGen4ModifierFlags<N> m_SourceAbsolute;
};

class CGen4ResultModifiers
{
public:
    static constexpr unsigned int kNumDestinationModifiers = 2;

    bool GetDestinationSaturate(unsigned int i) const { return m_DestinationSaturate.Get(i); }
    void SetDestinationSaturate(unsigned int i, bool on) { m_DestinationSaturate.Set(i, on); }
    // The predicate (or a select's flag) acts where the flag is clear.
    bool GetPredicateInverse() const { return m_PredicateInverse != 0; }
    void SetPredicateInverse(bool on) { m_PredicateInverse = on ? 1 : 0; }

protected:
    void CopyResultModifiers(uint8_t* saturate, uint8_t* inverse) const
    {
        m_DestinationSaturate.CopyTo(saturate);
        *inverse = m_PredicateInverse;
    }

private:
    TGen4ModifierFlags<kNumDestinationModifiers> m_DestinationSaturate;
    uint8_t m_PredicateInverse = 0;
};

class CGen4ComparisonFields : public TGen4SourceModifiers<3>
{
public:
    SHADER_COMPARISON GetComparison() const { return m_Comparison; }
    // 0 (no comparison) leaves the stored one, NE after creation.
    void SetComparison(SHADER_COMPARISON comparison)
    {
        m_Comparison = comparison != SHADER_COMPARISON_NONE ? comparison : m_Comparison;
    }
    bool GetInfinityWorkaroundEnable() const { return m_InfinityWorkaroundEnable != 0; }
    void SetInfinityWorkaroundEnable(bool on) { m_InfinityWorkaroundEnable = on ? 1 : 0; }

protected:
    // Into a key: the comparison, the source modifiers, the workaround mark.
    template <class Key> void CopyComparisonFields(Key& key) const
    {
        key.m_Comparison = m_Comparison;
        CopySourceModifiers(key.m_SourceNegate, key.m_SourceAbsolute);
        key.m_InfinityWorkaroundEnable = m_InfinityWorkaroundEnable;
    }

private:
    SHADER_COMPARISON m_Comparison = SHADER_COMPARISON_NE;
    uint8_t m_InfinityWorkaroundEnable = 0;
};

class CGen4SampleMessageFields
{
public:
    static constexpr unsigned int kMaxResourceIndex = 255;
    static constexpr unsigned int kMaxSamplerIndex = 15;

    unsigned int GetResourceIndex() const { return m_ResourceIndex; }
    // Values above kMaxResourceIndex (kMaxSamplerIndex) are ignored.
    void SetResourceIndex(unsigned int index)
    {
        m_ResourceIndex = index <= kMaxResourceIndex ? index : m_ResourceIndex;
    }
    unsigned int GetSamplerIndex() const { return m_SamplerIndex; }
    void SetSamplerIndex(unsigned int index)
    {
        m_SamplerIndex = index <= kMaxSamplerIndex ? index : m_SamplerIndex;
    }
    bool GetAddressNegate() const { return m_Modifiers[0] != 0; }
    void SetAddressNegate(bool on) { m_Modifiers[0] = on ? 1 : 0; }
    bool GetAddressAbsolute() const { return m_Modifiers[1] != 0; }
    void SetAddressAbsolute(bool on) { m_Modifiers[1] = on ? 1 : 0; }
    bool GetReferenceNegate() const { return m_Modifiers[2] != 0; }
    void SetReferenceNegate(bool on) { m_Modifiers[2] = on ? 1 : 0; }
    bool GetReferenceAbsolute() const { return m_Modifiers[3] != 0; }
    void SetReferenceAbsolute(bool on) { m_Modifiers[3] = on ? 1 : 0; }
    // The immediate texel offsets in u, v and r, stored as given.
    void SetAddressOffsetImmediate(long u, long v, long r)
    {
        m_Offsets[0] = u;
        m_Offsets[1] = v;
        m_Offsets[2] = r;
    }
    int64_t GetAddressOffset(unsigned int i) const { return i < 3 ? m_Offsets[i] : 0; }

protected:
    // Into a key: the four modifiers, the resource and sampler indexes, the three offsets.
    template <class Key> void CopySampleFields(Key& key) const
    {
        key.m_AddressNegate = m_Modifiers[0];
        key.m_AddressAbsolute = m_Modifiers[1];
        key.m_ReferenceNegate = m_Modifiers[2];
        key.m_ReferenceAbsolute = m_Modifiers[3];
        key.m_ResourceIndex = m_ResourceIndex;
        key.m_SamplerIndex = m_SamplerIndex;
        std::memcpy(key.m_Offsets, m_Offsets, sizeof(m_Offsets));
    }

private:
    uint8_t m_Modifiers[4] = {0, 0, 0, 0};
    uint32_t m_ResourceIndex = 0;
    uint32_t m_SamplerIndex = 0;
    int64_t m_Offsets[3] = {0, 0, 0};
};
} // namespace GHAL3D
