// CShaderConditionalExpressionSimplifier.h: GHAL3D::CShaderConditionalExpressionSimplifier, the
// record of what the enclosing conditions of a function establish about its temporaries, with
// its facts (SSCESExpressionRecord), scopes (CSCESScope) and super-scopes (CSCESSuperScope).
//
// A fact says that one channel of one temporary equals, or differs from, a 32-bit constant. An
// if whose condition is such a test on a plain temporary channel opens a scope holding the fact
// for its then-branch; a case label of a switch on a temporary channel holds the selector's
// value for its section. Every write to a temporary channel removes the facts about it, a call
// removes every fact. A loop opens a super-scope: questions are answered from the innermost
// super-scope only, so a fact learned outside a loop is never used inside it (the loop may
// have written the channel on an earlier pass), while writes inside the loop still remove the
// facts of every enclosing super-scope.
//
// Evaluate, called once per instruction in list order after Reset, keeps the scopes in step
// with the flow control and says which instructions can go: the opening, else and end of an
// if whose condition the facts decide, the branch it never takes, and the code of a switch on
// a tracked selector that cannot be reached. The compiler owns one simplifier; the
// simplification pass resets it for every function. One caller at a time.
//
// Values are compared as bit patterns, which is exact for integer and word comparisons and for
// float comparisons of ordinary values. A float comparison with a value whose float equality
// is not bit equality (±0 and the denormals, which a unit flushing denormals takes for zero,
// and NaN) is marked as such and decided only by the same test on the same value.
#pragma once

#include <cstdint>

#include "G4HDL/Platform.h"
#include "GHAL3D/allocator"
#include "GHAL3D/shader/CShaderInstruction.h"
#include "tSTD/CLinkedList.h"
#include "tSTD/CObject.h"
#include "tSTD/CQueue.h"

namespace GHAL3D
{
// One fact (or one question): temporary `register`, channel `channel`, comparison 2 (equals
// `value`) or 5 (differs from it), or 0 for a switch selector, which states nothing. Allocated
// one by one; owned by exactly one holder at a time.
struct SSCESExpressionRecord
{
    uint32_t m_register;
    uint32_t m_channel;
    uint32_t m_comparison;
    uint32_t m_value;
    // Non-zero for a float comparison whose value is ±0, a denormal or NaN: its outcome is not
    // that of a bit comparison.
    uint32_t m_looseFloat;
};

// The facts valid inside one open branch or switch body, in insertion order; it owns them.
class CSCESScope : public tSTD::CObject<CAllocator>
{
public:
    using CRecordList = tSTD::CLinkedList<SSCESExpressionRecord*, CAllocator>;

    static RETVAL Create(CSCESScope*& out);
    static void Delete(CSCESScope*& scope);

    virtual RETVAL Initialize();

    // Takes the record over: 1, or 8 (the record freed) when the list cannot grow.
    RETVAL AddExpression(SSCESExpressionRecord* record);
    // Whether a record of this scope about the query's channel decides it; the first one that
    // does gives `value`.
    bool IsExpressionKnown(const SSCESExpressionRecord* query, bool& value) const;
    // Whether one stored record decides the query (registers and channels not compared).
    static bool EvaluateExpression(const SSCESExpressionRecord* known,
                                   const SSCESExpressionRecord* query, bool& value);
    // Removes (and frees) the facts about the channels the instruction writes; a call removes
    // every fact. Always 1.
    RETVAL RemoveExpressions(const CShaderInstruction& instruction);

    unsigned int GetExpressionCount() const { return m_records.GetCount(); }

protected:
    CSCESScope() = default;
    ~CSCESScope() override;

private:
    // Removes and frees every record the predicate selects.
    template <class Predicate> void RemoveWhere(Predicate&& selected)
    {
        for (auto it = m_records.Begin(); it != m_records.End();)
        {
            typename CRecordList::CNode* node = it.GetNode();
            ++it;
            SSCESExpressionRecord* record = node->GetElement();
            if (selected(static_cast<const SSCESExpressionRecord*>(record)))
            {
                FreeRecordOf(record);
                m_records.Remove(node);
            }
        }
    }
    static void FreeRecordOf(SSCESExpressionRecord* record);

    CRecordList m_records;
};

// A stack of scopes, outermost first; it holds one reference on each.
class CSCESSuperScope : public tSTD::CObject<CAllocator>
{
public:
    using CScopeList = tSTD::CLinkedList<CSCESScope*, CAllocator>;

    static RETVAL Create(CSCESSuperScope*& out);
    static void Delete(CSCESSuperScope*& superScope);

    virtual RETVAL Initialize();

    // A new innermost scope: 1, or the failure of making it (nothing added).
    RETVAL PushScope();
    // Releases the innermost scope; nothing when there is none.
    void PopScope();
    CSCESScope* TopScope() const;
    // Hands the record to the innermost scope; with no scope the record is freed and 2 returned.
    RETVAL AddExpression(SSCESExpressionRecord* record);
    // Asks every scope, outermost first; the first that decides answers.
    bool IsExpressionKnown(const SSCESExpressionRecord* query, bool& value) const;
    RETVAL RemoveExpressions(const CShaderInstruction& instruction);

    unsigned int GetScopeCount() const { return m_scopes.GetCount(); }

protected:
    CSCESSuperScope() = default;
    ~CSCESSuperScope() override;

private:
    CScopeList m_scopes;
};

class CShaderConditionalExpressionSimplifier : public tSTD::CObject<CAllocator>
{
public:
    using CLevelStack = tSTD::CStack<unsigned int, CAllocator>;
    using CFlagStack = tSTD::CStack<bool, CAllocator>;
    using CRecordStack = tSTD::CStack<SSCESExpressionRecord*, CAllocator>;
    using CSuperScopeList = tSTD::CLinkedList<CSCESSuperScope*, CAllocator>;

    // The bottom entry of the two level stacks: a level no nesting reaches.
    static constexpr unsigned int kNoLevel = 65536;

    // Makes a simplifier holding one reference, in its start state; on failure out is null
    // and the result says why (8: no memory).
    static RETVAL Create(CShaderConditionalExpressionSimplifier*& out);
    // Releases one reference (destroying the simplifier at zero) and nulls the pointer.
    static void Delete(CShaderConditionalExpressionSimplifier*& simplifier);

    // Both bring the simplifier to its start state: depths 0, every record, scope and
    // super-scope freed, one empty super-scope. The result is that super-scope's creation.
    virtual RETVAL Initialize();
    RETVAL Reset();
    // Frees every record, scope and super-scope and empties every stack. The pass calls it
    // once a function's walk is over, so nothing learnt from one function is held until the
    // next Reset.
    void Clear();

    // Takes the next instruction of the function; on 1, `drop` tells whether it is left out.
    // Enter with `drop` false. After a failure the state is only fit for Reset.
    RETVAL Evaluate(const CShaderInstruction& instruction, bool& drop);

    // The fact an if, switch or case label states: 1 with `out` owning it; 2 (out null) when
    // the instruction states none; 8 without memory.
    RETVAL CreateExpressionRecord(const CShaderInstruction& instruction,
                                  SSCESExpressionRecord*& out) const;
    // Hands the record to the innermost scope of the innermost super-scope; the pointer is
    // nulled. 2 with no super-scope (the record is freed).
    RETVAL AddExpressionRecord(SSCESExpressionRecord*& record);
    bool IsExpressionKnown(const SSCESExpressionRecord* query, bool& value) const;
    CSCESSuperScope* TopSuperScope() const;
    CSCESScope* TopScope() const;
    // On the innermost super-scope; 2 when there is none.
    RETVAL PushScope();
    void PopScope();
    RETVAL PushSuperScope();
    void PopSuperScope();

    // Whether every construct the instructions opened since the last Reset was closed, and
    // none was closed that was not open.
    bool IsBalanced() const
    {
        return !m_unbalanced && m_ifDepth == 0 && m_loopDepth == 0 && m_switchDepth == 0;
    }

    unsigned int GetIfDepth() const { return m_ifDepth; }
    unsigned int GetLoopDepth() const { return m_loopDepth; }
    unsigned int GetSwitchDepth() const { return m_switchDepth; }
    unsigned int GetSuperScopeCount() const { return m_superScopes.GetCount(); }
    unsigned int GetTrackedSwitchCount() const { return m_selectorRecords.GetCount(); }
    bool IsDroppingForIf() const { return m_droppingForIf; }
    bool IsDroppingForSwitch() const { return m_droppingForSwitch; }

    // Records are plain blocks of the driver allocator.
    static SSCESExpressionRecord* AllocateRecord();
    static void FreeRecord(SSCESExpressionRecord*& record);

protected:
    CShaderConditionalExpressionSimplifier() = default;
    ~CShaderConditionalExpressionSimplifier() override;

private:
    // Step 2 of Evaluate: scopes and counters follow the instruction's flow control.
    RETVAL Bookkeeping(SHADER_OPCODE opcode);
    // Step 3 of Evaluate, by opcode.
    RETVAL DecideIf(const CShaderInstruction& instruction, bool& drop);
    RETVAL TrackSwitch(const CShaderInstruction& instruction);
    RETVAL EndCaseSection();
    RETVAL DecideCase(const CShaderInstruction& instruction, bool& drop);
    RETVAL EnterSection();
    void EndSwitch();
    // A new scope in place of the innermost one; 2 with no super-scope.
    RETVAL ResetScope();
    // Whether the innermost open switch has its selector tracked.
    bool InnermostSwitchTracked() const;

    unsigned int m_ifDepth = 0;
    unsigned int m_loopDepth = 0;
    unsigned int m_switchDepth = 0;
    CLevelStack m_knownIfLevels;
    CLevelStack m_trackedSwitchLevels;
    CRecordStack m_selectorRecords;
    CLevelStack m_ifDepthAtSwitch;
    CLevelStack m_loopDepthAtSwitch;
    CFlagStack m_caseOpen;
    bool m_droppingForIf = false;
    bool m_droppingForSwitch = false;
    CSuperScopeList m_superScopes;
    // A construct closed that was not open.
    bool m_unbalanced = false;
};
} // namespace GHAL3D
