// TGen4OperandHashKey.h: the operand part shared by the value-numbering keys of the ALU,
// comparison, sample and stage instruction families, GHAL3D::TGen4OperandHashKey, the creation
// of such a key (GHAL3D::CreateOperandHashKey).
//
// Two instructions of one family compute the same value when their opcodes and the family's
// own settings agree (those the family stores before the operand part) and their operands
// agree: the execution size, every immediate, every raw source register (flag sources first),
// per register source its size, component, replicate marks, swizzle and, for a predicate
// source, its use mask, per flag source its swizzle and use mask, and the effective mask of
// every destination. Destination registers are left out, so two instructions that differ only
// in where they write have equal keys. The counts come with the common header.
//
// The part has fixed room per family (the template arguments); everything beyond an
// instruction's counts stays zero. An instruction whose operands do not fit (more immediates,
// raw sources, source or destination entries than the room, or an operand size or component
// above 255) gets no key: CreateHashKey answers 2, and its SupportsLocalValueNumbering answers
// false, so value numbering leaves it alone instead of failing.
#pragma once

#include <cstdint>

#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/passes/SGen4LIRValueNumberingHashKey.h"

namespace GHAL3D
{
#pragma pack(push, 1)
template <unsigned int Imm, unsigned int Raw, unsigned int Reg, unsigned int Flag, unsigned int Dst>
struct TGen4OperandHashKey
{
    static_assert(Imm > 0 && Raw > 0 && Reg > 0 && Flag > 0 && Dst > 0, "room for each kind");
    static constexpr uint8_t kReplicateScalar = 0x01;
    static constexpr uint8_t kReplicateVector = 0x02;

    uint32_t m_ExecutionSize;
    uint32_t m_ImmSourceValues[Imm];
    uint32_t m_RawSources[Raw];
    uint8_t m_RegSourceSizes[Reg];
    uint8_t m_RegSourceComponents[Reg];
    // Bit 0 replicated scalar, bit 1 replicated vector, bits 4-7 the use mask of a predicate
    // source.
    uint8_t m_RegSourceMarks[Reg];
    uint8_t m_RegSourceSwizzles[Reg];
    uint8_t m_FlagSourceSwizzles[Flag];
    uint8_t m_FlagSourceUseMasks[Flag];
    // Flag destination entries first, then the register destinations.
    uint8_t m_DestinationMasks[Dst];

    // Whether the instruction's operands fit the room.
    static bool Fits(const CGen4LIRInstruction& in)
    {
        const unsigned int destinations = in.GetNumFlagDestinations() + in.GetNumRegDestinations();
        if (in.GetNumImmSources() > Imm || in.GetNumRawSources() > Raw ||
            in.GetNumRegSources() > Reg || in.GetNumFlagSources() > Flag || destinations > Dst)
        {
            return false;
        }
        for (unsigned int i = 0; i < in.GetNumRegSources(); ++i)
        {
            if (in.GetSourceRegSize(i) > 0xFF || in.GetSourceComponent(i) > 0xFF)
            {
                return false;
            }
        }
        return true;
    }

    // Writes the operands of an instruction that fits into a zero-filled part.
    void Fill(const CGen4LIRInstruction& in)
    {
        m_ExecutionSize = in.GetExecutionSize();
        for (unsigned int i = 0; i < in.GetNumImmSources(); ++i)
        {
            m_ImmSourceValues[i] = in.GetImmSourceValue(i);
        }
        for (unsigned int k = 0; k < in.GetNumRawSources(); ++k)
        {
            m_RawSources[k] = in.GetRawSource(k);
        }
        const unsigned int firstPredicateReg =
            in.GetNumRegSources() - in.GetNumPredicateRegSources();
        for (unsigned int i = 0; i < in.GetNumRegSources(); ++i)
        {
            m_RegSourceSizes[i] = static_cast<uint8_t>(in.GetSourceRegSize(i));
            m_RegSourceComponents[i] = static_cast<uint8_t>(in.GetSourceComponent(i));
            uint8_t marks = (in.GetReplicateSourceScalar(i) ? kReplicateScalar : 0) |
                            (in.GetReplicateSourceVector(i) ? kReplicateVector : 0);
            if (i >= firstPredicateReg)
            {
                marks |= static_cast<uint8_t>(
                    (in.GetPredicateRegUseMask(i - firstPredicateReg).m_value & 0x0F) << 4);
            }
            m_RegSourceMarks[i] = marks;
            m_RegSourceSwizzles[i] = static_cast<uint8_t>(in.GetRegSourceSwizzle(i).m_value);
        }
        const unsigned int firstPredicateFlag =
            in.GetNumFlagSources() - in.GetNumPredicateFlagSources();
        for (unsigned int i = 0; i < in.GetNumFlagSources(); ++i)
        {
            m_FlagSourceSwizzles[i] = static_cast<uint8_t>(in.GetFlagSourceSwizzle(i).m_value);
            if (i >= firstPredicateFlag)
            {
                m_FlagSourceUseMasks[i] = static_cast<uint8_t>(
                    in.GetPredicateFlagUseMask(i - firstPredicateFlag).m_value & 0x0F);
            }
        }
        unsigned int d = 0;
        for (unsigned int i = 0; i < in.GetNumFlagDestinations(); ++i, ++d)
        {
            m_DestinationMasks[d] = static_cast<uint8_t>(in.GetFlagDestinationWriteMask(i).m_value);
        }
        for (unsigned int i = 0; i < in.GetNumRegDestinations(); ++i, ++d)
        {
            m_DestinationMasks[d] = static_cast<uint8_t>(in.GetRegDestinationWriteMask(i).m_value);
        }
    }
};
#pragma pack(pop)

// Whether an instruction of the family whose Key has an m_Operands part may be value-numbered:
// the base answer, and false when its operands do not fit the part.
template <class Key> bool SupportsOperandHashKey(const CGen4LIRInstruction& in)
{
    return decltype(Key::m_Operands)::Fits(in) &&
           in.CGen4LIRInstruction::SupportsLocalValueNumbering();
}

// The whole key of a family whose Key has an m_Operands part: 2 with key null when the
// instruction does not fit; otherwise a zero-filled key of the kind (8 with key null without
// memory) holding the common header and the operands, into which fields(Key&) then writes the
// family's own settings, handed out through key: 1. The caller owns the key from then on.
template <class Key, class Fields>
RETVAL CreateOperandHashKey(const CGen4LIRInstruction& in, GEN4_LIR_INSTRUCTION_TYPE kind,
                            SGen4LIRValueNumberingHashKey*& key, Fields fields)
{
    key = nullptr;
    if (!decltype(Key::m_Operands)::Fits(in))
    {
        return 2;
    }
    Key* own = nullptr;
    const RETVAL created = SGen4LIRValueNumberingHashKey::Create(kind, own);
    key = own;
    if ((created & 1) == 0)
    {
        return created;
    }
    const RETVAL header = in.CGen4LIRInstruction::CreateHashKey(key);
    if ((header & 1) == 0)
    {
        return header;
    }
    own->m_Operands.Fill(in);
    fields(*own);
    return 1;
}
} // namespace GHAL3D
