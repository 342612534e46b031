// CGen4ChannelSerialArithmeticFrame.h: GHAL3D::csarith::CFrame, the frame every ALU handler of
// the channel-serial decomposer works in, shared by the files of those handlers.
//
// One frame serves one handler call. It reads the IR instruction's predicate, its inverse,
// partial precision, write masks and saturate marks, and carries the running result word:
// every emitting member runs only while the word has bit 0 set, and the first failing call's
// word (all its bits) becomes the handler's answer; later steps do nothing. What was appended
// before a failure stays in the list.
//
// The staging registers are the symbol table's: S(k, c, p, r) source k as seen by destination
// channel c, D(d, c, p, r) destination value d, F(f, p) the flags of pass p. An instruction is
// bound to them through SValue, one (kind, index, channel) triple that names a value of every
// pass and register. A handler loads every source channel it needs before it computes, and
// stores after, so an instruction may name its destination among its sources.
#pragma once

#include "GHAL3D/gen4/decomposer/channel-serial/CGen4ChannelSerialShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSComparisonInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"
#include "GHAL3D/shader/CShaderInstruction.h"

namespace GHAL3D
{
namespace csarith
{
constexpr RETVAL kUnsupported = 2;
constexpr unsigned int kChannels = 4;
constexpr unsigned int kZero = 0x00000000u;
constexpr unsigned int kOne = 0x3F800000u;
constexpr unsigned int kMinusOne = 0xBF800000u;
constexpr unsigned int kAllOnes = 0xFFFFFFFFu;

inline bool Succeeded(RETVAL result)
{
    return (result & 1) != 0;
}

// A staged value of every pass and register: S(index, channel) or D(index, channel).
struct SValue
{
    enum EKind
    {
        SOURCE,
        DESTINATION,
    };
    EKind kind;
    unsigned int index;
    unsigned int channel;
};
inline SValue SV(unsigned int k, unsigned int c)
{
    return SValue{SValue::SOURCE, k, c};
}
inline SValue DV(unsigned int d, unsigned int c)
{
    return SValue{SValue::DESTINATION, d, c};
}

class CFrame
{
public:
    CFrame(CGen4ChannelSerialShaderDecomposer& cs, const CShaderInstruction& instruction,
           CGen4LIRInstructionList* list)
        : m_cs(cs), m_table(*cs.ChannelSerialSymbolTable()), m_instruction(instruction),
          m_list(list)
    {
        const SShaderOpcodeToken& header = instruction.GetHeader();
        m_Opcode = header.GetOpcode();
        m_Predicated = header.GetPredicateEnable();
        m_PartialPrecision = header.GetPartialPrecisionEnable();
        m_Inverse = m_Predicated && instruction.GetPredicateRegister().GetNegateEnable();
        const unsigned int passes = m_table.GetNumPasses();
        const unsigned int regs = m_table.GetRegSize();
        m_Passes = passes < 2 ? passes : 2;
        m_Regs = regs < 2 ? regs : 2;
    }

    // ----- the instruction -----
    unsigned int Opcode() const { return m_Opcode; }
    bool Predicated() const { return m_Predicated; }
    bool Inverse() const { return m_Inverse; }
    bool PartialPrecision() const { return m_PartialPrecision; }
    unsigned int Mask(unsigned int d = 0) const
    {
        return m_instruction.GetDestinationRegister(d).GetWriteMask().m_value & 0xF;
    }
    bool Enabled(unsigned int c, unsigned int d = 0) const { return ((Mask(d) >> c) & 1) != 0; }
    bool Saturate(unsigned int d = 0) const
    {
        return m_instruction.GetDestinationRegister(d).GetSaturateEnable();
    }
    bool Negate(unsigned int k) const
    {
        return m_instruction.GetSourceRegister(k).GetNegateEnable();
    }
    bool Absolute(unsigned int k) const
    {
        return m_instruction.GetSourceRegister(k).GetAbsoluteEnable();
    }
    bool Modified(unsigned int k) const { return Negate(k) || Absolute(k); }
    bool Workaround(unsigned int k) const
    {
        return m_cs.IsIntegerSourceWorkaroundRequired(m_instruction, k);
    }
    const CShaderInstruction& Instruction() const { return m_instruction; }
    CGen4ChannelSerialShaderDecomposer& Decomposer() const { return m_cs; }

    // ----- the registers -----
    unsigned int Passes() const { return m_Passes; }
    unsigned int Regs() const { return m_Regs; }
    const CGen4ChannelSerialShaderSymbolTable& Table() const { return m_table; }
    unsigned int Reg(const SValue& v, unsigned int p, unsigned int r) const
    {
        return v.kind == SValue::SOURCE ? m_table.S(v.index, v.channel, p, r)
                                        : m_table.D(v.index, v.channel, p, r);
    }
    unsigned int F(unsigned int f, unsigned int p) const { return m_table.F(f, p); }

    // ----- the running result -----
    bool Ok() const { return Succeeded(m_Result); }
    RETVAL Result() const { return m_Result; }
    // The first failure stands.
    void Take(RETVAL result)
    {
        if (Ok())
        {
            m_Result = result;
        }
    }
    void Unsupported() { Take(kUnsupported); }

    // ----- the operand layer, each only while the word shows success -----
    void LoadSource(unsigned int k, unsigned int c)
    {
        if (Ok())
        {
            m_Result = m_cs.LoadSourceRegister(g_cInitGen4LIRInstructionFlags, m_instruction, k, c,
                                               m_list);
        }
    }
    void LoadDestination(unsigned int d, unsigned int c)
    {
        if (Ok())
        {
            m_Result = m_cs.LoadDestinationRegister(g_cInitGen4LIRInstructionFlags, m_instruction,
                                                    d, c, m_list);
        }
    }
    // F(0, q) of every pass q := the predicate component channel c selects.
    void LoadPredicate(unsigned int c)
    {
        if (Ok())
        {
            m_Result = m_cs.LoadPredicateRegister(g_cInitGen4LIRInstructionFlags, m_instruction, 0,
                                                  c, m_list);
        }
    }
    void Store(unsigned int d, unsigned int from, unsigned int c)
    {
        if (Ok())
        {
            m_Result = m_cs.StoreDestinationRegister(g_cInitGen4LIRInstructionFlags, m_instruction,
                                                     d, from, c, m_list);
        }
    }
    // The common loads: for every channel enabled in `mask`, sources 0 .. count - 1 in order,
    // then (predicated) destinations 0 .. destinations - 1.
    void LoadChannels(unsigned int mask, unsigned int count, unsigned int destinations = 1)
    {
        for (unsigned int c = 0; c < kChannels; ++c)
        {
            if (((mask >> c) & 1) == 0)
            {
                continue;
            }
            for (unsigned int k = 0; k < count; ++k)
            {
                LoadSource(k, c);
            }
            for (unsigned int d = 0; m_Predicated && d < destinations; ++d)
            {
                LoadDestination(d, c);
            }
        }
    }
    // The stores of destination 0 for every enabled channel.
    void StoreChannels()
    {
        for (unsigned int c = 0; c < kChannels; ++c)
        {
            if (Enabled(c))
            {
                Store(0, c, c);
            }
        }
    }

    // ----- creation -----

    // The ALU instruction of the opcode with the decomposer's platform, R registers per
    // operand and (by default) the decomposer's execution size; null (the failure taken)
    // when it cannot be created or while the word shows a failure.
    CGen4CSALUInstruction* Alu(GEN4_CSIL_OPCODE opcode, bool predicated)
    {
        return Alu(opcode, predicated, m_cs.GetExecutionSize());
    }
    CGen4CSALUInstruction* Alu(GEN4_CSIL_OPCODE opcode, bool predicated, unsigned int execution)
    {
        if (!Ok())
        {
            return nullptr;
        }
        CGen4CSALUInstruction* in = nullptr;
        m_Result = CGen4CSALUInstruction::Create(m_cs.Platform(), opcode, execution, m_Regs,
                                                 predicated, in);
        return Ok() ? in : nullptr;
    }
    // The math hook of the decomposer, unpredicated.
    CGen4CSALUInstruction* Math(GEN4_CSIL_OPCODE opcode)
    {
        if (!Ok())
        {
            return nullptr;
        }
        CGen4CSALUInstruction* in = nullptr;
        m_Result = m_cs.CreateMathInstruction(opcode, m_cs.GetExecutionSize(), m_Regs, false, in);
        if (Ok() && in == nullptr)
        {
            m_Result = kUnsupported;
        }
        return Ok() ? in : nullptr;
    }
    CGen4CSComparisonInstruction* Compare(GEN4_CSIL_OPCODE opcode, unsigned int comparison)
    {
        if (!Ok())
        {
            return nullptr;
        }
        CGen4CSComparisonInstruction* in = nullptr;
        m_Result = CGen4CSComparisonInstruction::Create(m_cs.Platform(), opcode,
                                                        m_cs.GetExecutionSize(), m_Regs, in);
        if (!Ok())
        {
            return nullptr;
        }
        in->SetComparison(static_cast<SHADER_COMPARISON>(comparison));
        return in;
    }

    // ----- operand binding -----
    void Dst(CGen4LIRInstruction& in, unsigned int d, const SValue& v, unsigned int p) const
    {
        for (unsigned int r = 0; r < m_Regs && r < in.GetDestinationRegSize(d); ++r)
        {
            in.SetRegDestination(d, r, Reg(v, p, r));
        }
    }
    void Src(CGen4LIRInstruction& in, unsigned int j, const SValue& v, unsigned int p) const
    {
        for (unsigned int r = 0; r < m_Regs && r < in.GetSourceRegSize(j); ++r)
        {
            in.SetRegSource(j, r, Reg(v, p, r));
        }
    }
    // LIR source j takes IR source k's marks (the negate flipped by `invertNegate`), unless
    // the integer-source workaround applied them while loading.
    template <class T>
    void Modifiers(T& in, unsigned int j, unsigned int k, bool invertNegate = false) const
    {
        if (!Workaround(k))
        {
            in.SetSourceNegate(j, Negate(k) != invertNegate);
            in.SetSourceAbsolute(j, Absolute(k));
        }
    }

    // Predicated on F(0, p), inverted by the predicate token's negate flag (or `inverse`).
    // An opcode whose layout carries no flag source gets one in its reserved room; without
    // room the instruction is released and the word becomes 2, so that nothing is appended
    // unpredicated.
    bool Predicate(CGen4CSALUInstruction*& in, unsigned int p)
    {
        return Predicate(in, p, m_Inverse);
    }
    bool Predicate(CGen4CSALUInstruction*& in, unsigned int p, bool inverse)
    {
        if (in == nullptr)
        {
            return false;
        }
        if (in->GetNumFlagSources() == 0 && !in->AddPredicateFlagSource())
        {
            CGen4CSALUInstruction::Delete(in);
            Unsupported();
            return false;
        }
        in->SetPredicateInverse(inverse);
        in->SetFlagSource(0, F(0, p));
        return true;
    }

    // The list owns the instruction from here on (it releases one it cannot take); nothing
    // for null.
    template <class T> void Append(T* in)
    {
        if (in != nullptr && Ok())
        {
            m_Result = m_list->AddInstruction(in);
        }
        else if (in != nullptr)
        {
            CGen4LIRInstruction::Delete(in);
        }
    }

    // ----- the shared small forms -----

    // CSIL 0, value := the word, predicated on F(0, p) when `predicated` (with `inverse`).
    void MoveImmediate(const SValue& v, unsigned int p, unsigned int word, bool predicated,
                       bool inverse = false)
    {
        CGen4CSALUInstruction* in = Alu(GEN4_CSIL_OPCODE_MOV_I, predicated);
        if (in == nullptr || (predicated && !Predicate(in, p, inverse)))
        {
            return;
        }
        Dst(*in, 0, v, p);
        in->SetImmSourceValue(0, word);
        Append(in);
    }
    // The predicated move (float, or integer with `integer`) into D(0, c) of pass p from
    // `from`, on F(0, p) with the predicate's inverse: the merge of a result computed aside.
    void Merge(unsigned int c, unsigned int p, const SValue& from, bool integer = false)
    {
        CGen4CSALUInstruction* in =
            Alu(integer ? GEN4_CSIL_OPCODE_MOV : GEN4_CSIL_OPCODE_FMOV, true);
        if (!Predicate(in, p))
        {
            return;
        }
        Dst(*in, 0, DV(0, c), p);
        Src(*in, 0, from, p);
        Append(in);
    }
    // A register copy (common opcode 19) of `from` into `to` for pass p.
    void Copy(const SValue& to, const SValue& from, unsigned int p)
    {
        if (!Ok())
        {
            return;
        }
        CGen4CommonDataMovementInstruction* in = nullptr;
        m_Result = CGen4CommonDataMovementInstruction::Create(
            m_cs.Platform(), GEN4_COMMONIL_OPCODE_COPYREG, m_cs.GetExecutionSize(), m_Regs, in);
        if (!Ok())
        {
            return;
        }
        Dst(*in, 0, to, p);
        Src(*in, 0, from, p);
        Append(in);
    }

private:
    CGen4ChannelSerialShaderDecomposer& m_cs;
    const CGen4ChannelSerialShaderSymbolTable& m_table;
    const CShaderInstruction& m_instruction;
    CGen4LIRInstructionList* m_list;
    unsigned int m_Opcode = 0;
    bool m_Predicated = false;
    bool m_Inverse = false;
    bool m_PartialPrecision = false;
    unsigned int m_Passes = 1;
    unsigned int m_Regs = 1;
    RETVAL m_Result = 1;
};
} // namespace csarith
} // namespace GHAL3D
