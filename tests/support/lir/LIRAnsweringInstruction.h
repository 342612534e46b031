// LIRAnsweringInstruction.h: lirtest::CAnsweringInstruction, a test instruction that answers
// some of the kind questions of the virtual interface itself, for the base operations that ask
// them (null copies, value numbering, predicate sources, intermediate destinations):
//
//   Ref<CGen4LIRInstruction> in = CAnsweringInstruction::Make(
//       Ins(1, 8).Dst(R(10)).Src(R(4)), CAnsweringInstruction::COPY);
//
// The shape comes from the description as for any test instruction (LIRBuilder.h).
#pragma once

#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRTestInstruction.h"

namespace lirtest
{
class CAnsweringInstruction : public CTestInstruction
{
public:
    enum : unsigned int
    {
        COPY = 1,
        SPLIT = 2,
        MOVE_IMMEDIATE = 4,
        PREDICATE = 8,
        OUTPUT = 16,
    };
    // The instruction of the description answering true to the questions in `answers`, and
    // naming register destination i intermediate for bit i of `intermediates`; null (with a
    // test failure) when it cannot be made.
    static Ref<GHAL3D::CGen4LIRInstruction> Make(const Ins& description, unsigned int answers,
                                                 unsigned int intermediates = 0);

    bool IsCopyInstruction() const override { return (m_Answers & COPY) != 0; }
    bool IsSplitInstruction() const override { return (m_Answers & SPLIT) != 0; }
    bool IsMoveImmediateInstruction() const override { return (m_Answers & MOVE_IMMEDIATE) != 0; }
    bool IsPredicateInstruction() const override { return (m_Answers & PREDICATE) != 0; }
    bool IsOutputInstruction() const override { return (m_Answers & OUTPUT) != 0; }
    bool IsDestinationRegIntermediate(unsigned int destination) const override
    {
        return destination < 32 && ((m_Intermediates >> destination) & 1) != 0;
    }

private:
    CAnsweringInstruction(const Ins& description, unsigned int answers, unsigned int intermediates);

    unsigned int m_Answers;
    unsigned int m_Intermediates;
};
} // namespace lirtest
