// CGen4GeometryLIRSequence.h: GHAL3D::geometry::CSequence, the step-by-step builder the geometry
// stage decomposer's sources share: each step creates one LIR instruction, fills its operands
// and appends it, and runs only while every step before it succeeded.
#pragma once

#include "GHAL3D/gen4/lir/core/CGen4GeometryShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPComparisonInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonFlowControlInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonSplitJoinInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4GSALUInstruction.h"

namespace GHAL3D
{
namespace geometry
{
inline bool Succeeded(RETVAL result)
{
    return (result & 1) != 0;
}

// Every channel reads channel c.
inline SShaderSwizzle Replicate(unsigned int c)
{
    SShaderSwizzle s;
    s.m_value = static_cast<uint8_t>((c & 3) * 0x55);
    return s;
}

inline SShaderSwizzle SwizzleOf(unsigned int value)
{
    SShaderSwizzle s;
    s.m_value = static_cast<uint8_t>(value);
    return s;
}

// The steps of one sequence: each runs only while the ones before it succeeded.
class CSequence
{
public:
    CSequence(PLATFORM platform, unsigned int executionSize,
              const CGen4GeometryShaderSymbolTable& t, CGen4LIRInstructionList* list)
        : m_Platform(platform), m_ExecutionSize(executionSize), m_Table(t), m_pList(list)
    {
    }

    RETVAL Result() const { return m_Result; }
    bool Ok() const { return Succeeded(m_Result); }
    void Set(RETVAL result)
    {
        if (Ok())
        {
            m_Result = result;
        }
    }

    // A channel-parallel ALU instruction; predicated ones read F(0) with swizzle w replicated.
    CGen4CPALUInstruction* Alu(GEN4_CPIL_OPCODE opcode, unsigned int size = 1,
                               bool predicated = false, bool inverse = false)
    {
        CGen4CPALUInstruction* in = nullptr;
        if (!Ok())
        {
            return nullptr;
        }
        m_Result = CGen4CPALUInstruction::Create(m_Platform, opcode, m_ExecutionSize, size,
                                                 predicated, in);
        if (in != nullptr && predicated)
        {
            in->SetFlagSource(0, m_Table.F(0));
            in->SetFlagSourceSwizzle(0, SwizzleOf(0xFF));
            in->SetPredicateInverse(inverse);
        }
        return in;
    }
    CGen4CPComparisonInstruction* Compare(GEN4_CPIL_OPCODE opcode, SHADER_COMPARISON comparison,
                                          unsigned int executionSize)
    {
        CGen4CPComparisonInstruction* in = nullptr;
        if (!Ok())
        {
            return nullptr;
        }
        m_Result = CGen4CPComparisonInstruction::Create(m_Platform, opcode, executionSize, in);
        if (in != nullptr)
        {
            in->SetComparison(comparison);
            in->SetFlagDestination(0, m_Table.F(0));
        }
        return in;
    }
    CGen4GSALUInstruction* Gs(GEN4_GSIL_OPCODE opcode, unsigned int executionSize,
                              unsigned int size)
    {
        CGen4GSALUInstruction* in = nullptr;
        if (!Ok())
        {
            return nullptr;
        }
        m_Result = CGen4GSALUInstruction::Create(m_Platform, opcode, executionSize, size, in);
        return in;
    }
    void Append(CGen4LIRInstruction* in)
    {
        if (Ok() && in != nullptr)
        {
            m_Result = m_pList->AddInstruction(in);
        }
    }
    void Copy(unsigned int destination, unsigned int source)
    {
        CGen4CommonDataMovementInstruction* copy = nullptr;
        if (!Ok())
        {
            return;
        }
        m_Result = CGen4CommonDataMovementInstruction::Create(
            m_Platform, GEN4_COMMONIL_OPCODE_COPYREG, m_ExecutionSize, 1, copy);
        if (copy != nullptr)
        {
            copy->SetRegDestination(0, 0, destination);
            copy->SetRegSource(0, 0, source);
            Append(copy);
        }
    }
    // The pair (a, b) joined into (c, d) at the execution size.
    void Join(unsigned int a, unsigned int b, unsigned int c, unsigned int d)
    {
        CGen4CommonJoinInstruction* join = nullptr;
        if (!Ok())
        {
            return;
        }
        m_Result = CGen4CommonJoinInstruction::Create(m_Platform, GEN4_COMMONIL_OPCODE_JOINREG,
                                                      m_ExecutionSize, 1, 2, join);
        if (join != nullptr)
        {
            join->SetRegSource(0, 0, a);
            join->SetRegSource(1, 0, b);
            join->SetRegDestination(0, 0, c);
            join->SetRegDestination(0, 1, d);
            Append(join);
        }
    }
    // The pair (a, b) split back into a and b at the execution size.
    void Split(unsigned int a, unsigned int b)
    {
        CGen4CommonSplitInstruction* split = nullptr;
        if (!Ok())
        {
            return;
        }
        m_Result = CGen4CommonSplitInstruction::Create(m_Platform, GEN4_COMMONIL_OPCODE_SPLITREG,
                                                       m_ExecutionSize, 2, 1, split);
        if (split != nullptr)
        {
            split->SetRegSource(0, 0, a);
            split->SetRegSource(0, 1, b);
            split->SetRegDestination(0, 0, a);
            split->SetRegDestination(1, 0, b);
            Append(split);
        }
    }
    // IF on F(0).
    void If()
    {
        CGen4CommonFlowControlInstruction* flow = nullptr;
        if (!Ok())
        {
            return;
        }
        m_Result = CGen4CommonFlowControlInstruction::Create(m_Platform, GEN4_COMMONIL_OPCODE_IF_F,
                                                             m_ExecutionSize, 1, flow);
        if (flow != nullptr)
        {
            flow->SetFlagSource(0, m_Table.F(0));
            Append(flow);
        }
    }
    void Flow(GEN4_COMMONIL_OPCODE opcode)
    {
        CGen4CommonFlowControlInstruction* flow = nullptr;
        if (!Ok())
        {
            return;
        }
        m_Result =
            CGen4CommonFlowControlInstruction::Create(m_Platform, opcode, m_ExecutionSize, 1, flow);
        Append(flow);
    }

    const CGen4GeometryShaderSymbolTable& T() const { return m_Table; }

private:
    PLATFORM m_Platform;
    unsigned int m_ExecutionSize;
    const CGen4GeometryShaderSymbolTable& m_Table;
    CGen4LIRInstructionList* m_pList;
    RETVAL m_Result = 1;
};
} // namespace geometry
} // namespace GHAL3D
