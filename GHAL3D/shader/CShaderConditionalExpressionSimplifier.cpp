// CShaderConditionalExpressionSimplifier.cpp: facts, scopes and super-scopes of the
// conditional-expression simplifier, and the simplifier's life cycle and stack operations.
// The per-instruction decisions are in CShaderConditionalExpressionEvaluate.cpp.
#include "GHAL3D/shader/CShaderConditionalExpressionSimplifier.h"

#include "GHAL3D/ObjectLifetime.h"

namespace GHAL3D
{
namespace
{
// Stores what is known about temporary channels on three levels: a list of super-scopes, each a
// list of scopes, each a list of owned fact records. A new fact goes to the innermost scope of the
// innermost super-scope, a question goes through the scopes of that super-scope, and removal
// strips facts from every scope of the super-scope it is called on. Ownership of a record moves
// down with it, so the level that fails to store it frees it. The low bit of a RETVAL marks
// success: 1 succeeds, 2 and 8 fail. Reset, which Initialize runs, makes the first super-scope,
// without which nothing can be added.
bool IsCall(SHADER_OPCODE opcode)
{
    return opcode == SHADER_OPCODE_CALL || opcode == SHADER_OPCODE_CALLC;
}

// A record with comparison 0, as made for a switch selector, fails this test, so it neither
// answers a question nor counts as one.
bool IsFact(uint32_t comparison)
{
    return comparison == SHADER_COMPARISON_EQ || comparison == SHADER_COMPARISON_NE;
}

bool IsNaN(uint32_t bits)
{
    // All exponent bits set with a non-zero mantissa: 0x7FC00000 is NaN, while 0x7F800000 is
    // infinity and is still an ordinary comparable value.
    return (bits & 0x7F800000u) == 0x7F800000u && (bits & 0x007FFFFFu) != 0;
}

// The last element of a list, or the zero value when it is empty.
template <class List> auto Last(List& list) -> decltype(*list.Begin())
{
    auto it = list.End();
    --it;
    return *it;
}
} // namespace

// ----- scopes -----

RETVAL CSCESScope::Create(CSCESScope*& out)
{
    return CompleteCreate(new CSCESScope, out);
}

void CSCESScope::Delete(CSCESScope*& scope)
{
    DeleteObject(scope);
}

RETVAL CSCESScope::Initialize()
{
    return 1;
}

CSCESScope::~CSCESScope()
{
    // The list holds bare pointers, so the records have to be freed here before the list itself
    // goes.
    for (auto it = m_records.Begin(); it != m_records.End(); ++it)
    {
        CShaderConditionalExpressionSimplifier::FreeRecord(*it);
    }
}

void CSCESScope::FreeRecordOf(SSCESExpressionRecord* record)
{
    CShaderConditionalExpressionSimplifier::FreeRecord(record);
}

RETVAL CSCESScope::AddExpression(SSCESExpressionRecord* record)
{
    if (!m_records.Add(m_records.End(), record))
    {
        CShaderConditionalExpressionSimplifier::FreeRecord(record);
        return 8;
    }
    return 1;
}

// Leaves value untouched when it returns false, so callers may read value only after true. It
// doesn't compare register and channel; IsExpressionKnown does that first.
bool CSCESScope::EvaluateExpression(const SSCESExpressionRecord* known,
                                    const SSCESExpressionRecord* query, bool& value)
{
    if (!IsFact(known->m_comparison) || !IsFact(query->m_comparison))
    {
        return false;
    }
    const bool sameValue = known->m_value == query->m_value;
    if (known->m_looseFloat != 0 || query->m_looseFloat != 0)
    {
        // x == +0.0 holds for -0.0 too, x != NaN always: only the same float test on the same
        // value is answered (and none on NaN).
        if (known->m_looseFloat == 0 || query->m_looseFloat == 0 || !sameValue ||
            IsNaN(known->m_value))
        {
            return false;
        }
    }
    const bool queryEqual = query->m_comparison == SHADER_COMPARISON_EQ;
    if (known->m_comparison == SHADER_COMPARISON_EQ)
    {
        // Knowing x == 5 settles every equality question about x: x == 5 is true, x == 7 is false
        // and x != 7 is true.
        value = queryEqual ? sameValue : !sameValue;
        return true;
    }
    // The channel differs from the known value: only a question about that value is decided.
    if (!sameValue)
    {
        return false;
    }
    // Knowing x != 5 makes x == 5 false and x != 5 true; x == 7 was already left undecided above,
    // as x may hold any other value.
    value = !queryEqual;
    return true;
}

bool CSCESScope::IsExpressionKnown(const SSCESExpressionRecord* query, bool& value) const
{
    if (!IsFact(query->m_comparison))
    {
        return false;
    }
    // The const is cast away only to iterate; neither the list nor its records are changed.
    auto& records = const_cast<CRecordList&>(m_records);
    for (auto it = records.Begin(); it != records.End(); ++it)
    {
        const SSCESExpressionRecord* known = *it;
        // A record on the right channel that can't decide doesn't end the search: with x != 3 and
        // x != 5 stored, the question x == 5 passes over the first and is answered false by the
        // second.
        if (known->m_register == query->m_register && known->m_channel == query->m_channel &&
            EvaluateExpression(known, query, value))
        {
            return true;
        }
    }
    return false;
}

RETVAL CSCESScope::RemoveExpressions(const CShaderInstruction& instruction)
{
    const SShaderOpcodeToken& header = instruction.GetHeader();
    if (IsCall(header.GetOpcode()))
    {
        // The called function may write any temporary.
        RemoveWhere([](const SSCESExpressionRecord*) { return true; });
        return 1;
    }
    for (unsigned int d = header.GetDestinationRegisterCount(); d-- > 0;)
    {
        const SShaderDestinationRegisterToken& token = instruction.GetDestinationRegister(d);
        // An indirectly addressed destination is an element of an indexed array.
        if (token.GetFile() != SHADER_REGISTER_FILE_TEMP || token.GetIndirectRegisterEnable() ||
            token.GetIndirectOffsetEnable())
        {
            continue;
        }
        const uint32_t number = token.GetNumber();
        const uint32_t mask = token.GetWriteMask().m_value;
        // Bit n of the mask stands for channel n. A write with mask 5 (binary 0101) drops the
        // facts about channels 0 and 2 of this register and keeps those about 1 and 3.
        RemoveWhere(
            [number, mask](const SSCESExpressionRecord* record)
            { return record->m_register == number && ((mask >> record->m_channel) & 1u) != 0; });
    }
    return 1;
}

// ----- super-scopes -----

RETVAL CSCESSuperScope::Create(CSCESSuperScope*& out)
{
    return CompleteCreate(new CSCESSuperScope, out);
}

void CSCESSuperScope::Delete(CSCESSuperScope*& superScope)
{
    DeleteObject(superScope);
}

RETVAL CSCESSuperScope::Initialize()
{
    return 1;
}

CSCESSuperScope::~CSCESSuperScope()
{
    for (auto it = m_scopes.Begin(); it != m_scopes.End(); ++it)
    {
        CSCESScope::Delete(*it);
    }
}

RETVAL CSCESSuperScope::PushScope()
{
    CSCESScope* scope = nullptr;
    const RETVAL result = CSCESScope::Create(scope);
    if ((result & 1) == 0)
    {
        return result;
    }
    if (!m_scopes.Add(m_scopes.End(), scope))
    {
        CSCESScope::Delete(scope);
        return 8;
    }
    return 1;
}

void CSCESSuperScope::PopScope()
{
    if (m_scopes.IsEmpty())
    {
        return;
    }
    // The scope pointer is read before its node is removed, because the iterator can't be used for
    // it afterwards.
    auto last = m_scopes.End();
    --last;
    CSCESScope* scope = *last;
    m_scopes.Remove(last);
    CSCESScope::Delete(scope);
}

CSCESScope* CSCESSuperScope::TopScope() const
{
    auto& scopes = const_cast<CScopeList&>(m_scopes);
    return scopes.IsEmpty() ? nullptr : Last(scopes);
}

RETVAL CSCESSuperScope::AddExpression(SSCESExpressionRecord* record)
{
    CSCESScope* scope = TopScope();
    if (scope == nullptr)
    {
        CShaderConditionalExpressionSimplifier::FreeRecord(record);
        return 2;
    }
    return scope->AddExpression(record);
}

// Facts of outer scopes still count here: a nested branch runs only while the conditions around it
// hold, and a write to the channel has already removed the facts about it.
bool CSCESSuperScope::IsExpressionKnown(const SSCESExpressionRecord* query, bool& value) const
{
    auto& scopes = const_cast<CScopeList&>(m_scopes);
    for (auto it = scopes.Begin(); it != scopes.End(); ++it)
    {
        if ((*it)->IsExpressionKnown(query, value))
        {
            return true;
        }
    }
    return false;
}

RETVAL CSCESSuperScope::RemoveExpressions(const CShaderInstruction& instruction)
{
    RETVAL result = 1;
    // Every scope is visited, not just the innermost. If an inner branch writes x while an outer
    // scope holds x == 1, that fact would otherwise outlive the inner scope and give wrong answers
    // after it closes.
    for (auto it = m_scopes.Begin(); it != m_scopes.End() && (result & 1) != 0; ++it)
    {
        result = (*it)->RemoveExpressions(instruction);
    }
    return result;
}

// ----- the simplifier -----

SSCESExpressionRecord* CShaderConditionalExpressionSimplifier::AllocateRecord()
{
    // The fields are not set here; CreateExpressionRecord fills all of them by copying a complete
    // record in.
    return static_cast<SSCESExpressionRecord*>(CAllocator::Allocate(sizeof(SSCESExpressionRecord)));
}

void CShaderConditionalExpressionSimplifier::FreeRecord(SSCESExpressionRecord*& record)
{
    CAllocator::Free(record);
    record = nullptr;
}

RETVAL CShaderConditionalExpressionSimplifier::Create(CShaderConditionalExpressionSimplifier*& out)
{
    return CompleteCreate(new CShaderConditionalExpressionSimplifier, out);
}

void CShaderConditionalExpressionSimplifier::Delete(
    CShaderConditionalExpressionSimplifier*& simplifier)
{
    DeleteObject(simplifier);
}

CShaderConditionalExpressionSimplifier::~CShaderConditionalExpressionSimplifier()
{
    Clear();
}

void CShaderConditionalExpressionSimplifier::Clear()
{
    // Selector records belong to this stack and not to any scope, so deleting the super-scopes
    // would not free them.
    while (!m_selectorRecords.IsEmpty())
    {
        SSCESExpressionRecord* record = m_selectorRecords.Pop();
        FreeRecord(record);
    }
    while (!m_superScopes.IsEmpty())
    {
        PopSuperScope();
    }
    m_knownIfLevels.Clear();
    m_trackedSwitchLevels.Clear();
    m_ifDepthAtSwitch.Clear();
    m_loopDepthAtSwitch.Clear();
    m_caseOpen.Clear();
    m_ifDepth = 0;
    m_loopDepth = 0;
    m_switchDepth = 0;
    m_droppingForIf = false;
    m_droppingForSwitch = false;
    m_unbalanced = false;
}

RETVAL CShaderConditionalExpressionSimplifier::Initialize()
{
    return Reset();
}

RETVAL CShaderConditionalExpressionSimplifier::Reset()
{
    // Clearing first lets Reset start over from any state, including one left by an Evaluate that
    // failed halfway.
    Clear();
    // Each level stack needs this bottom entry because a level is matched only when the stack
    // holds more than one. Without it, the first known if or tracked switch would be the sole
    // entry and never meet its own end. It also covers depth 0, where depth - 1 wraps around to
    // the largest unsigned value.
    if (!m_knownIfLevels.Push(kNoLevel) || !m_trackedSwitchLevels.Push(kNoLevel))
    {
        return 8;
    }
    // The new super-scope has no scope yet, so a fact can be added only after an if or a switch
    // has pushed one.
    return PushSuperScope();
}

RETVAL CShaderConditionalExpressionSimplifier::AddExpressionRecord(SSCESExpressionRecord*& record)
{
    CSCESSuperScope* superScope = TopSuperScope();
    if (superScope == nullptr)
    {
        FreeRecord(record);
        return 2;
    }
    // The caller's pointer is nulled before the call because AddExpression takes the record over
    // even when it fails and frees it then; a pointer left set could lead to a second free.
    SSCESExpressionRecord* handed = record;
    record = nullptr;
    return superScope->AddExpression(handed);
}

bool CShaderConditionalExpressionSimplifier::IsExpressionKnown(const SSCESExpressionRecord* query,
                                                               bool& value) const
{
    const CSCESSuperScope* superScope = TopSuperScope();
    return superScope != nullptr && superScope->IsExpressionKnown(query, value);
}

CSCESSuperScope* CShaderConditionalExpressionSimplifier::TopSuperScope() const
{
    auto& superScopes = const_cast<CSuperScopeList&>(m_superScopes);
    return superScopes.IsEmpty() ? nullptr : Last(superScopes);
}

CSCESScope* CShaderConditionalExpressionSimplifier::TopScope() const
{
    const CSCESSuperScope* superScope = TopSuperScope();
    return superScope != nullptr ? superScope->TopScope() : nullptr;
}

RETVAL CShaderConditionalExpressionSimplifier::PushScope()
{
    CSCESSuperScope* superScope = TopSuperScope();
    return superScope != nullptr ? superScope->PushScope() : RETVAL(2);
}

// Does nothing without a super-scope, so a surplus closing instruction is harmless here;
// Bookkeeping records the imbalance through its depth counters.
void CShaderConditionalExpressionSimplifier::PopScope()
{
    CSCESSuperScope* superScope = TopSuperScope();
    if (superScope != nullptr)
    {
        superScope->PopScope();
    }
}

RETVAL CShaderConditionalExpressionSimplifier::PushSuperScope()
{
    CSCESSuperScope* superScope = nullptr;
    const RETVAL result = CSCESSuperScope::Create(superScope);
    if ((result & 1) == 0)
    {
        return result;
    }
    if (!m_superScopes.Add(m_superScopes.End(), superScope))
    {
        CSCESSuperScope::Delete(superScope);
        return 8;
    }
    return 1;
}

void CShaderConditionalExpressionSimplifier::PopSuperScope()
{
    if (m_superScopes.IsEmpty())
    {
        return;
    }
    auto last = m_superScopes.End();
    --last;
    CSCESSuperScope* superScope = *last;
    m_superScopes.Remove(last);
    // Deleting the super-scope also deletes the scopes still open in it and their facts, so
    // nothing learnt inside a loop body outlasts the loop.
    CSCESSuperScope::Delete(superScope);
}
} // namespace GHAL3D
