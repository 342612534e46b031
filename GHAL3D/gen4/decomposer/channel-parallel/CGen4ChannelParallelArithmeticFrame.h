// CGen4ChannelParallelArithmeticFrame.h: GHAL3D::cparith::CFrame, the frame every arithmetic
// handler of the channel-parallel decomposer works in, shared by the files of those handlers.
//
// One frame serves one handler call: it reads the IR instruction's predicate, partial
// precision, write mask and saturate, and emits the steps the handlers have in common: the
// source loads into S(i, 0), the destination preload into D(0, 0) when the write is partial
// or predicated, the IR predicate into F(0), the standard setup of an emitted ALU instruction
// (predicate, saturate, write mask, source modifiers, partial precision), the joins and splits
// around multi-part math results, comparisons, selects, immediate moves, the final move of a
// result built in S(1, 0) under the predicate, and the stores. Every emitting member returns
// the first RETVAL without bit 0 unchanged; what was appended before stays in the list.
#pragma once

#include "GHAL3D/gen4/decomposer/channel-parallel/CGen4ChannelParallelShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPComparisonInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonSplitJoinInstruction.h"
#include "GHAL3D/shader/CShaderInstruction.h"

namespace GHAL3D
{
namespace cparith
{
constexpr RETVAL kUnsupported = 2;
constexpr unsigned int kAllChannels = 0xF;
constexpr unsigned int kIdentitySwizzle = 0xE4;
constexpr unsigned int kZero = 0x00000000;
constexpr unsigned int kOne = 0x3F800000;
constexpr unsigned int kMinusOne = 0xBF800000;

inline bool Succeeded(RETVAL result)
{
    return (result & 1) != 0;
}

// The registers of a value of several parts, part j in reg[j].
constexpr unsigned int kMaxParts = 16;
struct SRegisters
{
    unsigned int reg[kMaxParts];
};
// The row number that names scratch destination 0 in CFrame::Row.
constexpr unsigned int kDestinationRow = 0x100;

// One handler call: the instruction's fields the arithmetic reads and the emitting steps of
// the common frame.
class CFrame
{
public:
    CFrame(CGen4ChannelParallelShaderDecomposer& cp, const CShaderInstruction& instruction,
           CGen4LIRInstructionList& list)
        : m_cp(cp), m_table(*cp.ChannelParallelSymbolTable()), m_instruction(instruction),
          m_list(list)
    {
        const SShaderOpcodeToken& header = instruction.GetHeader();
        const SShaderDestinationRegisterToken& destination = instruction.GetDestinationRegister(0);
        m_Predicated = header.GetPredicateEnable();
        m_PartialPrecision = header.GetPartialPrecisionEnable();
        m_Mask = destination.GetWriteMask();
        m_Saturate = destination.GetSaturateEnable();
    }

    const CGen4ChannelParallelShaderSymbolTable& Table() const { return m_table; }
    const CShaderInstruction& Instruction() const { return m_instruction; }
    bool Predicated() const { return m_Predicated; }
    bool Saturate() const { return m_Saturate; }
    bool PartialPrecision() const { return m_PartialPrecision; }
    SShaderWriteMask Mask() const { return m_Mask; }
    bool Partial() const { return m_Predicated || m_Mask.m_value != kAllChannels; }
    unsigned int Parts() const { return m_table.GetRegSize(); }
    // S(i, 0), register 0 for a source row the table lacks.
    unsigned int Source(unsigned int i) const
    {
        return i < m_table.GetNumCPScratchSources() ? m_table.S(i, 0) : 0;
    }

    RETVAL LoadSource(unsigned int i, SShaderWriteMask mask) const
    {
        return m_cp.LoadSourceRegister(g_cInitGen4LIRInstructionFlags, m_instruction, i, mask,
                                       &m_list);
    }
    // Destination d's current value into D(d, 0).
    RETVAL LoadDestination(unsigned int d) const
    {
        return m_cp.LoadDestinationRegister(g_cInitGen4LIRInstructionFlags, m_instruction, d,
                                            &m_list);
    }
    // D(d, 0) back into destination d under the mask.
    RETVAL Store(unsigned int d, SShaderWriteMask mask) const
    {
        return m_cp.StoreDestinationRegister(g_cInitGen4LIRInstructionFlags, m_instruction, d,
                                             &m_list, mask);
    }
    // Destination 0 when the write keeps some of its old channels.
    RETVAL LoadDestination() const
    {
        return Partial() ? m_cp.LoadDestinationRegister(g_cInitGen4LIRInstructionFlags,
                                                        m_instruction, 0, &m_list)
                         : 1;
    }
    // Frame steps 2 and 3: sources 0 .. count - 1 under the write mask, then the destination.
    RETVAL LoadOperands(unsigned int count) const
    {
        for (unsigned int i = 0; i < count; ++i)
        {
            const RETVAL result = LoadSource(i, m_Mask);
            if (!Succeeded(result))
            {
                return result;
            }
        }
        return LoadDestination();
    }
    // Steps 2 to 4 of the frame: the loads, then the predicate when the instruction has one.
    RETVAL LoadOperandsAndPredicate(unsigned int count) const
    {
        const RETVAL result = LoadOperands(count);
        return Succeeded(result) && m_Predicated ? PredicateToFlag() : result;
    }
    // Frame step 4: the IR predicate into F(0).
    RETVAL PredicateToFlag() const
    {
        return m_cp.LoadPredicateRegister(g_cInitGen4LIRInstructionFlags, m_instruction, 0,
                                          &m_list);
    }
    // Frame step 6.
    RETVAL Store() const
    {
        return m_cp.StoreDestinationRegister(g_cInitGen4LIRInstructionFlags, m_instruction, 0,
                                             &m_list, SShaderWriteMask(kAllChannels));
    }

    RETVAL Alu(GEN4_CPIL_OPCODE opcode, unsigned int size, bool predicated,
               CGen4CPALUInstruction*& out) const
    {
        return CGen4CPALUInstruction::Create(m_cp.Platform(), opcode, m_cp.GetExecutionSize(), size,
                                             predicated, out);
    }
    RETVAL Math(GEN4_CPIL_OPCODE opcode, unsigned int size, bool predicated,
                CGen4CPALUInstruction*& out) const
    {
        return m_cp.CreateMathInstruction(opcode, m_cp.GetExecutionSize(), size, predicated, out);
    }
    // The list owns the instruction from here on (it releases one it cannot take).
    RETVAL Append(CGen4LIRInstruction* instruction) const
    {
        return m_list.AddInstruction(instruction);
    }

    // The predicate part of the standard setup: F(0) through the predicate's swizzle, inverted
    // by its negate bit.
    void SetPredicate(CGen4CPALUInstruction& alu) const
    {
        if (!m_Predicated)
        {
            return;
        }
        const SShaderSourceRegisterToken& predicate = m_instruction.GetPredicateRegister();
        alu.SetPredicateInverse(predicate.GetNegateEnable());
        alu.SetFlagSourceSwizzle(0, predicate.GetSwizzle());
        alu.SetFlagSource(0, m_table.F(0));
    }
    // LIR source k stands for IR source i: its swizzle, and its modifiers unless the source
    // load applied them already (`invertNegate` flips the negate).
    void SetSourceModifiers(CGen4CPALUInstruction& alu, unsigned int k, unsigned int i,
                            bool invertNegate = false) const
    {
        const SShaderSourceRegisterToken& source = m_instruction.GetSourceRegister(i);
        if (!m_cp.IsIntegerSourceWorkaroundRequired(m_instruction, i))
        {
            alu.SetSourceNegate(k, source.GetNegateEnable() != invertNegate);
            alu.SetSourceAbsolute(k, source.GetAbsoluteEnable());
        }
        alu.SetRegSourceSwizzle(k, source.GetSwizzle());
    }
    // The standard setup but the sources, then the append.
    RETVAL Finish(CGen4CPALUInstruction* alu, bool saturate) const
    {
        return Finish(alu, saturate, m_Mask);
    }
    RETVAL Finish(CGen4CPALUInstruction* alu, bool saturate, SShaderWriteMask mask) const
    {
        SetPredicate(*alu);
        alu->SetDestinationSaturate(0, saturate);
        alu->SetRegDestinationWriteMask(0, mask);
        alu->SetPartialPrecisionEnable(m_PartialPrecision);
        return Append(alu);
    }

    // The join of D(0, 0 .. R - 1) into one R-part value.
    RETVAL Join() const { return Join(Row(kDestinationRow, 0), Parts()); }
    // The split of the R-part value in D(0, ·) into its parts.
    RETVAL Split() const { return Split(Row(kDestinationRow, 0), Parts()); }
    // The join of the n one-register values regs[0 .. n - 1] into one n-part value in the same
    // registers, and the split that gives each register its own value again.
    RETVAL Join(const SRegisters& regs, unsigned int n) const
    {
        CGen4CommonJoinInstruction* join = nullptr;
        const RETVAL result = CGen4CommonJoinInstruction::Create(
            m_cp.Platform(), GEN4_COMMONIL_OPCODE_JOINREG, m_cp.GetExecutionSize(), 1, n, join);
        if (!Succeeded(result))
        {
            return result;
        }
        for (unsigned int j = 0; j < n; ++j)
        {
            join->SetRegSource(j, 0, regs.reg[j]);
            join->SetRegDestination(0, j, regs.reg[j]);
        }
        return Append(join);
    }
    RETVAL Split(const SRegisters& regs, unsigned int n) const
    {
        CGen4CommonSplitInstruction* split = nullptr;
        const RETVAL result = CGen4CommonSplitInstruction::Create(
            m_cp.Platform(), GEN4_COMMONIL_OPCODE_SPLITREG, m_cp.GetExecutionSize(), n, 1, split);
        if (!Succeeded(result))
        {
            return result;
        }
        for (unsigned int j = 0; j < n; ++j)
        {
            split->SetRegSource(0, j, regs.reg[j]);
            split->SetRegDestination(j, 0, regs.reg[j]);
        }
        return Append(split);
    }
    // Parts first .. first + kMaxParts - 1 of row `row` of the scratch sources (or, for
    // kDestinationRow + d, of scratch destination d); register 0 beyond the table.
    SRegisters Row(unsigned int row, unsigned int first) const
    {
        SRegisters regs;
        for (unsigned int j = 0; j < kMaxParts; ++j)
        {
            const unsigned int part = first + j;
            regs.reg[j] = row >= kDestinationRow ? m_table.D(row - kDestinationRow, part)
                          : row < m_table.GetNumCPScratchSources() ? m_table.S(row, part)
                                                                   : 0;
        }
        return regs;
    }

    // CPIL 30: destination = source x the float word `factor`, nothing else set.
    RETVAL ScaleBy(unsigned int destination, unsigned int source, unsigned int factor,
                   CGen4CPALUInstruction*& out, unsigned int size, bool predicated) const
    {
        const RETVAL result = Alu(GEN4_CPIL_OPCODE_FMUL_I, size, predicated, out);
        if (!Succeeded(result))
        {
            return result;
        }
        out->SetRegDestination(0, 0, destination);
        out->SetRegSource(0, 0, source);
        out->SetImmSourceValue(0, factor);
        return result;
    }

    // The register a several-step result is built in: D(0, 0), or S(1, 0) when predicated
    // (then FinalMove puts it into D(0, 0) under the predicate).
    unsigned int Result() const { return m_Predicated ? m_table.S(1, 0) : m_table.D(0, 0); }
    RETVAL FinalMove() const { return m_Predicated ? PredicatedMove(m_table.S(1, 0)) : 1; }
    // The move of a result built in `source` into D(0, 0) under the predicate and the write
    // mask. It only places the value, so it carries neither saturation nor partial precision:
    // the steps that computed the value have them.
    RETVAL PredicatedMove(unsigned int source) const
    {
        CGen4CPALUInstruction* move = nullptr;
        const RETVAL result = Alu(GEN4_CPIL_OPCODE_FMOV, 1, true, move);
        if (!Succeeded(result))
        {
            return result;
        }
        move->SetRegDestination(0, 0, m_table.D(0, 0));
        move->SetRegSource(0, 0, source);
        SetPredicate(*move);
        move->SetRegDestinationWriteMask(0, m_Mask);
        return Append(move);
    }

    // A comparison writing F(flag): register source 0 against register source 1 or the
    // immediate, with the partial-precision flag.
    RETVAL Compare(GEN4_CPIL_OPCODE opcode, SHADER_COMPARISON comparison, unsigned int flag,
                   CGen4CPComparisonInstruction*& out) const
    {
        const RETVAL result = CGen4CPComparisonInstruction::Create(m_cp.Platform(), opcode,
                                                                   m_cp.GetExecutionSize(), out);
        if (!Succeeded(result))
        {
            return result;
        }
        out->SetComparison(comparison);
        out->SetFlagDestination(0, m_table.F(flag));
        out->SetPartialPrecisionEnable(m_PartialPrecision);
        return result;
    }
    // IR source i's swizzle and modifiers on comparison source k.
    void SetSourceModifiers(CGen4CPComparisonInstruction& compare, unsigned int k,
                            unsigned int i) const
    {
        const SShaderSourceRegisterToken& source = m_instruction.GetSourceRegister(i);
        compare.SetSourceNegate(k, source.GetNegateEnable());
        compare.SetSourceAbsolute(k, source.GetAbsoluteEnable());
        compare.SetRegSourceSwizzle(k, source.GetSwizzle());
    }
    // A select (CPIL 83) into `destination` of source 0 where F(flag) is set (clear with
    // `inverse`), source 1 elsewhere, under the write mask and saturate; the sources' registers
    // and modifiers are the caller's.
    RETVAL Select(unsigned int destination, unsigned int flag, bool inverse,
                  CGen4CPALUInstruction*& out) const
    {
        const RETVAL result = Alu(GEN4_CPIL_OPCODE_FSEL, 1, false, out);
        if (!Succeeded(result))
        {
            return result;
        }
        out->SetRegDestination(0, 0, destination);
        out->SetFlagSource(0, m_table.F(flag));
        out->SetPredicateInverse(inverse);
        out->SetDestinationSaturate(0, m_Saturate);
        out->SetRegDestinationWriteMask(0, m_Mask);
        out->SetPartialPrecisionEnable(m_PartialPrecision);
        return result;
    }
    // CPIL 0 of the word into `destination` under the write mask, where F(flag) is set when
    // `flag` is not negative.
    RETVAL MoveImmediate(unsigned int destination, unsigned int word, int flag) const
    {
        CGen4CPALUInstruction* move = nullptr;
        const RETVAL result = Alu(GEN4_CPIL_OPCODE_MOV_I, 1, flag >= 0, move);
        if (!Succeeded(result))
        {
            return result;
        }
        move->SetRegDestination(0, 0, destination);
        move->SetRegDestinationWriteMask(0, m_Mask);
        move->SetImmSourceValue(0, word);
        if (flag >= 0)
        {
            move->SetFlagSource(0, m_table.F(static_cast<unsigned int>(flag)));
        }
        return Append(move);
    }

private:
    CGen4ChannelParallelShaderDecomposer& m_cp;
    const CGen4ChannelParallelShaderSymbolTable& m_table;
    const CShaderInstruction& m_instruction;
    CGen4LIRInstructionList& m_list;
    bool m_Predicated = false;
    bool m_PartialPrecision = false;
    bool m_Saturate = false;
    SShaderWriteMask m_Mask;
};
} // namespace cparith
} // namespace GHAL3D
