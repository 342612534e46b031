// LIRAnsweringInstruction.cpp: creation and filling of the answering test instruction.
#include "support/lir/LIRAnsweringInstruction.h"

#include <gtest/gtest.h>

#include "GHAL3D/ObjectLifetime.h"

namespace lirtest
{
// The base gets its operand counts and register sizes from ShapeOf(d), but no operand values are
// set here. Until Fill has run on it, the instruction has the right shape and none of the
// description's registers, masks or immediates.
CAnsweringInstruction::CAnsweringInstruction(const Ins& d, unsigned int answers,
                                             unsigned int intermediates)
    : CTestInstruction(d.kind, d.opcode, d.executionSize, ShapeOf(d), d.name), m_Answers(answers),
      m_Intermediates(intermediates)
{
}

GHAL3D::RETVAL CAnsweringInstruction::Create(const Ins& d, unsigned int answers,
                                             unsigned int intermediates,
                                             CAnsweringInstruction*& out)
{
    return GHAL3D::CompleteCreate(new CAnsweringInstruction(d, answers, intermediates), out);
}

// Both steps report through EXPECT, so the test goes on after a failure. An instruction that Fill
// rejects is still returned, whereas a failed creation skips Fill.
Ref<GHAL3D::CGen4LIRInstruction> CAnsweringInstruction::Make(const Ins& d, unsigned int answers,
                                                             unsigned int intermediates)
{
    CAnsweringInstruction* in = nullptr;
    EXPECT_EQ(Create(d, answers, intermediates, in), 1u);
    Ref<GHAL3D::CGen4LIRInstruction> owned(in);
    if (in != nullptr)
    {
        EXPECT_TRUE(Fill(d, *in));
    }
    return owned;
}
} // namespace lirtest
