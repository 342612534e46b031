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
        WRITE_MASKS = 32,
        SIMD = 64,
        INDEXED_STORE_LOAD = 128,
        NOP = 256,
        // A call of a function instruction's kind: answers IsFunctionCallInstruction (the
        // graph still finds no callee for it, since it is no function instruction).
        CALL = 512,
        JOIN = 1024,
        // The last send of the thread (the first payload unit is the MrfDst's).
        END_OF_THREAD = 2048,
        // Writes its register destinations in place of its register sources: register k of
        // destination i may share the register of register k of source i.
        COALESCABLE = 4096,
    };
    // The instruction of the description answering true to the questions in `answers`, and
    // naming register destination i intermediate for bit i of `intermediates`; null (with a
    // test failure) when it cannot be made.
    static Ref<GHAL3D::CGen4LIRInstruction> Make(const Ins& description, unsigned int answers,
                                                 unsigned int intermediates = 0);
    // The same unfilled, with the creation's result (8 without memory) and no test failure;
    // the builder fills it.
    static GHAL3D::RETVAL Create(const Ins& description, unsigned int answers,
                                 unsigned int intermediates, CAnsweringInstruction*& out);

    bool IsCopyInstruction() const override { return (m_Answers & COPY) != 0; }
    bool IsSplitInstruction() const override { return (m_Answers & SPLIT) != 0; }
    bool IsMoveImmediateInstruction() const override { return (m_Answers & MOVE_IMMEDIATE) != 0; }
    bool IsPredicateInstruction() const override { return (m_Answers & PREDICATE) != 0; }
    bool IsOutputInstruction() const override { return (m_Answers & OUTPUT) != 0; }
    bool SupportsWriteMasks() const override { return (m_Answers & WRITE_MASKS) != 0; }
    bool IsSIMD() const override { return (m_Answers & SIMD) != 0; }
    bool IsIndexedStoreLoadInstruction() const override
    {
        return (m_Answers & INDEXED_STORE_LOAD) != 0;
    }
    bool IsNopInstruction() const override { return (m_Answers & NOP) != 0; }
    bool IsFunctionCallInstruction() const override { return (m_Answers & CALL) != 0; }
    bool IsJoinInstruction() const override { return (m_Answers & JOIN) != 0; }
    // Counted: graph building asks it once of every instruction it walks.
    bool IsEndOfThreadInstruction() const override
    {
        ++m_EndOfThreadQuestions;
        return (m_Answers & END_OF_THREAD) != 0;
    }
    bool IsCoalescableInstruction() const override { return (m_Answers & COALESCABLE) != 0; }
    bool GetRegisterCoalesceMapping(unsigned int destination, unsigned int component,
                                    unsigned int& source,
                                    unsigned int& sourceComponent) const override
    {
        if ((m_Answers & COALESCABLE) == 0 || destination >= GetNumRegSources() ||
            component >= GetSourceRegSize(destination))
        {
            return false;
        }
        source = destination;
        sourceComponent = component;
        return true;
    }
    bool IsDestinationRegIntermediate(unsigned int destination) const override
    {
        return destination < 32 && ((m_Intermediates >> destination) & 1) != 0;
    }
    // Counted, then the base's own work.
    void FindPruneableSources(const CRegisterSet& registers, const CRegisterSet& flags) override
    {
        ++m_FindPruneableCalls;
        CTestInstruction::FindPruneableSources(registers, flags);
    }
    void Prune(const CRegisterSet& registers, const CRegisterSet& flags) override
    {
        ++m_PruneCalls;
        CTestInstruction::Prune(registers, flags);
    }
    unsigned int GetFindPruneableCalls() const { return m_FindPruneableCalls; }
    unsigned int GetPruneCalls() const { return m_PruneCalls; }
    unsigned int GetEndOfThreadQuestions() const { return m_EndOfThreadQuestions; }

private:
    CAnsweringInstruction(const Ins& description, unsigned int answers, unsigned int intermediates);

    unsigned int m_Answers;
    unsigned int m_Intermediates;
    unsigned int m_FindPruneableCalls = 0;
    unsigned int m_PruneCalls = 0;
    mutable unsigned int m_EndOfThreadQuestions = 0;
};
} // namespace lirtest
