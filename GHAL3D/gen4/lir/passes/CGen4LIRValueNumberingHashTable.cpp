// CGen4LIRValueNumberingHashTable.cpp: the scoped key tables of value numbering.
#include "GHAL3D/gen4/lir/passes/CGen4LIRValueNumberingHashTable.h"

namespace GHAL3D
{
namespace
{
// The kinds without a table that are unsupported (2); the others without one give 8.
bool IsUnsupportedKind(unsigned int kind)
{
    switch (kind)
    {
    case 7:
    case 11:
    case 14:
    case 16:
    case 17:
    case 19:
    case 22:
        return true;
    default:
        // Kind 31 counts as unsupported here, while an unlisted kind below 30 does not. Add asks
        // only after its dispatch has found no table, so a kind that has one never gets here.
        return kind >= 30;
    }
}
} // namespace

// Key is deduced from the argument, so the generic lambdas below can wrap a key without naming its
// concrete type.
template <class Key>
CGen4LIRValueNumberingHashTable::SDigestKey<Key>
CGen4LIRValueNumberingHashTable::Digested(const Key& key)
{
    return SDigestKey<Key>(key);
}

CGen4LIRValueNumberingHashTable::CGen4LIRValueNumberingHashTable(unsigned int buckets)
    : m_DataMovement(buckets), m_Join(buckets), m_Split(buckets), m_CPALU(buckets),
      m_CPComparison(buckets), m_CPSample(buckets), m_CSALU(buckets), m_CSComparison(buckets),
      m_CSSample(buckets), m_VSALU(buckets), m_GSALU(buckets), m_PSALU(buckets),
      m_GSDataContainer(buckets)
{
}

// The tables are members and outlive this body, so each record can still take its entry out of
// them while its scope is closed.
CGen4LIRValueNumberingHashTable::~CGen4LIRValueNumberingHashTable()
{
    while (!m_Scopes.IsEmpty())
    {
        DeleteScope();
    }
}

// Raises the bucket count to kBuckets when the caller asks for fewer; each of the tables gets the
// resulting count. As with the other RETVALs here, an odd result means success: 1 is success, 8
// and 2 are failures.
RETVAL CGen4LIRValueNumberingHashTable::Create(CGen4LIRValueNumberingHashTable*& out,
                                               unsigned int buckets)
{
    out = new CGen4LIRValueNumberingHashTable(buckets > kBuckets ? buckets : kBuckets);
    if (out == nullptr)
    {
        return 8;
    }
    out->Acquire();
    const RETVAL result = out->Initialize();
    if ((result & 1) == 0)
    {
        Delete(out);
    }
    return result;
}

// Closes every open scope before giving the object up, which frees the keys and records the scopes
// own. A null table is passed through, as happens when the pass fails before it gets to Create.
void CGen4LIRValueNumberingHashTable::Delete(CGen4LIRValueNumberingHashTable*& table)
{
    if (table != nullptr)
    {
        while (!table->m_Scopes.IsEmpty())
        {
            table->DeleteScope();
        }
    }
    DeleteObject(table);
}

RETVAL CGen4LIRValueNumberingHashTable::Initialize()
{
    // A table whose buckets could not be had would take no key at all; the pass would then
    // report nothing wrong while doing nothing, so creation fails instead.
    const bool ready = m_DataMovement.GetBucketCount() != 0 && m_Join.GetBucketCount() != 0 &&
                       m_Split.GetBucketCount() != 0 && m_CPALU.GetBucketCount() != 0 &&
                       m_CPComparison.GetBucketCount() != 0 && m_CPSample.GetBucketCount() != 0 &&
                       m_CSALU.GetBucketCount() != 0 && m_CSComparison.GetBucketCount() != 0 &&
                       m_CSSample.GetBucketCount() != 0 && m_VSALU.GetBucketCount() != 0 &&
                       m_GSALU.GetBucketCount() != 0 && m_PSALU.GetBucketCount() != 0 &&
                       m_GSDataContainer.GetBucketCount() != 0;
    // One table without buckets is enough to fail, and Create then gives the whole object up.
    return ready ? 1 : 8;
}

// Picks the table by the key's type and hands op that table with the key cast to the matching
// concrete type. The casts are unchecked, so GetType must agree with the key's real type, and a
// new case must pair its table with the right key struct. The result type is that of none, which
// answers for kinds without a table.
template <class Op, class None>
auto CGen4LIRValueNumberingHashTable::WithTable(const SGen4LIRValueNumberingHashKey* key, Op op,
                                                None none) const -> decltype(none())
{
    // Dropping const lets the const Get share this dispatch with Add and Remove; Get's own op only
    // looks up.
    CGen4LIRValueNumberingHashTable& self = const_cast<CGen4LIRValueNumberingHashTable&>(*this);
    switch (key->GetType())
    {
    case GEN4_LIR_INSTRUCTION_TYPE_COMMON_DATA_MOVEMENT:
        return op(self.m_DataMovement,
                  static_cast<const SGen4CommonDataMovementValueNumberingHashKey*>(key));
    case GEN4_LIR_INSTRUCTION_TYPE_COMMON_JOIN:
        return op(self.m_Join, static_cast<const SGen4CommonJoinValueNumberingHashKey*>(key));
    case GEN4_LIR_INSTRUCTION_TYPE_COMMON_SPLIT:
        return op(self.m_Split, static_cast<const SGen4CommonSplitValueNumberingHashKey*>(key));
    case GEN4_LIR_INSTRUCTION_TYPE_CP_ALU:
        return op(self.m_CPALU, static_cast<const SGen4CPALUValueNumberingHashKey*>(key));
    case GEN4_LIR_INSTRUCTION_TYPE_CP_COMPARISON:
        return op(self.m_CPComparison,
                  static_cast<const SGen4CPComparisonValueNumberingHashKey*>(key));
    case GEN4_LIR_INSTRUCTION_TYPE_CP_SAMPLE:
        return op(self.m_CPSample, static_cast<const SGen4CPSampleValueNumberingHashKey*>(key));
    case GEN4_LIR_INSTRUCTION_TYPE_CS_ALU:
        return op(self.m_CSALU, static_cast<const SGen4CSALUValueNumberingHashKey*>(key));
    case GEN4_LIR_INSTRUCTION_TYPE_CS_COMPARISON:
        return op(self.m_CSComparison,
                  static_cast<const SGen4CSComparisonValueNumberingHashKey*>(key));
    case GEN4_LIR_INSTRUCTION_TYPE_CS_SAMPLE:
        return op(self.m_CSSample, static_cast<const SGen4CSSampleValueNumberingHashKey*>(key));
    case GEN4_LIR_INSTRUCTION_TYPE_VS_ALU:
        return op(self.m_VSALU, static_cast<const SGen4VSALUValueNumberingHashKey*>(key));
    case GEN4_LIR_INSTRUCTION_TYPE_GS_ALU:
        return op(self.m_GSALU, static_cast<const CGen4GSALUValueNumberingHashKey*>(key));
    case GEN4_LIR_INSTRUCTION_TYPE_PS_ALU:
        return op(self.m_PSALU, static_cast<const SGen4PSALUValueNumberingHashKey*>(key));
    case GEN4_LIR_INSTRUCTION_TYPE_GS_DATA_CONTAINER:
        return op(self.m_GSDataContainer,
                  static_cast<const CGen4GSDataContainerValueNumberingHashKey*>(key));
    default:
        return none();
    }
}

RETVAL CGen4LIRValueNumberingHashTable::NewScope()
{
    CScope* scope = new CScope();
    if (scope == nullptr)
    {
        return 8;
    }
    // The other methods take the front of m_Scopes as the innermost scope, so the list has to
    // insert there.
    if (!m_Scopes.Add(scope))
    {
        delete scope;
        return 8;
    }
    return 1;
}

// Takes the entry out of its table, then frees the key and the record. Remove reads the key, so it
// has to come first. The record is not unlinked from its scope here: the caller does that
// beforehand or discards the whole scope afterwards.
void CGen4LIRValueNumberingHashTable::Drop(SGen4ValueNumberInstruction* record)
{
    Remove(record->m_pKey);
    SGen4LIRValueNumberingHashKey::Delete(record->m_pKey);
    delete record;
}

// Ends the innermost scope: keys added since the matching NewScope stop being found, and those of
// enclosing scopes stay. Does nothing when no scope is open.
void CGen4LIRValueNumberingHashTable::DeleteScope()
{
    if (m_Scopes.IsEmpty())
    {
        return;
    }
    tSTD::CLinkedList<CScope*, CAllocator>::CIterator innermost = m_Scopes.Begin();
    CScope* scope = *innermost;
    for (CScope::CIterator it = scope->Begin(); it != scope->End(); ++it)
    {
        Drop(*it);
    }
    m_Scopes.Remove(innermost);
    delete scope;
}

// Takes ownership of a non-null key whatever the outcome: the innermost scope's record keeps it on
// success, and it is deleted on failure. The caller must not delete or use the key after a failed
// call.
RETVAL CGen4LIRValueNumberingHashTable::Add(SGen4LIRValueNumberingHashKey* key,
                                            unsigned int valueNumber)
{
    if (key == nullptr)
    {
        return 2;
    }
    const unsigned int kind = key->GetType();
    RETVAL result = WithTable(
        key,
        [valueNumber](auto& table, const auto* typed) -> RETVAL
        { return table.Add(Digested(*typed), valueNumber) ? 1 : 8; },
        [kind]() -> RETVAL { return IsUnsupportedKind(kind) ? 2 : 8; });
    SGen4ValueNumberInstruction* record = nullptr;
    if ((result & 1) != 0)
    {
        // With no scope open there is nothing to own the key, so the call ends in 8 even though
        // the table accepted the entry.
        record = m_Scopes.IsEmpty() ? nullptr : new SGen4ValueNumberInstruction{key, valueNumber};
        if (record == nullptr || !(*m_Scopes.Begin())->Add(record))
        {
            // Undoes the table insertion, since without a record no closing scope would ever take
            // this entry out again. It must run before the key is deleted below.
            Remove(key);
            delete record;
            result = 8;
        }
    }
    if ((result & 1) == 0)
    {
        SGen4LIRValueNumberingHashKey::Delete(key);
    }
    return result;
}

// Looks through the entries of all open scopes at once, as they share one table per kind. The key
// stays the caller's; a null key or a kind without a table counts as a miss.
bool CGen4LIRValueNumberingHashTable::Get(const SGen4LIRValueNumberingHashKey* key,
                                          unsigned int& valueNumber) const
{
    if (key == nullptr)
    {
        return false;
    }
    return WithTable(
        key,
        [&valueNumber](auto& table, const auto* typed) -> bool
        { return table.Get(Digested(*typed), valueNumber); },
        []() -> bool { return false; });
}

// Takes out only the table entry and leaves the key and its scope record alone; Drop and Add deal
// with those. Gives 1 when an entry was found and 2 otherwise.
RETVAL CGen4LIRValueNumberingHashTable::Remove(const SGen4LIRValueNumberingHashKey* key)
{
    if (key == nullptr)
    {
        return 2;
    }
    return WithTable(
        key,
        [](auto& table, const auto* typed) -> RETVAL
        {
            // The table's Remove hands back the stored value, which is not needed here.
            unsigned int removed = 0;
            return table.Remove(Digested(*typed), removed) ? 1 : 2;
        },
        []() -> RETVAL { return 2; });
}

void CGen4LIRValueNumberingHashTable::RemoveByValueNumber(unsigned int valueNumber)
{
    // Goes through every open scope, because the value may have been recorded by any dominating
    // block and not just the current one.
    for (auto scope = m_Scopes.Begin(); scope != m_Scopes.End(); ++scope)
    {
        CScope::CIterator it = (*scope)->Begin();
        while (it != (*scope)->End())
        {
            // Stepping on before the removal keeps the walk valid once the current node is gone.
            CScope::CIterator next = it;
            ++next;
            if ((*it)->m_ValueNumber == valueNumber)
            {
                SGen4ValueNumberInstruction* record = *it;
                (*scope)->Remove(it);
                Drop(record);
            }
            it = next;
        }
    }
}

// Does the work of RemoveByValueNumber for a whole set in one walk over the records, instead of
// one walk per value.
void CGen4LIRValueNumberingHashTable::RemoveByValueNumbers(
    const tSTD::CBitSet<CAllocator>& valueNumbers)
{
    for (auto scope = m_Scopes.Begin(); scope != m_Scopes.End(); ++scope)
    {
        CScope::CIterator it = (*scope)->Begin();
        while (it != (*scope)->End())
        {
            CScope::CIterator next = it;
            ++next;
            const unsigned int valueNumber = (*it)->m_ValueNumber;
            // The set may be smaller than the largest recorded value, so the size is tested before
            // the bit. If the highest member is 40, the pass makes a set of 41 bits, and a record
            // with value 57 is kept without its bit being read.
            if (valueNumber < valueNumbers.GetSize() && valueNumbers.IsSet(valueNumber))
            {
                // The pointer is saved first because the iterator cannot be read after its node is
                // removed.
                SGen4ValueNumberInstruction* record = *it;
                (*scope)->Remove(it);
                Drop(record);
            }
            it = next;
        }
    }
}

// Counts the entries of all open scopes together, summed over the table of every kind.
unsigned int CGen4LIRValueNumberingHashTable::GetNumEntries() const
{
    return m_DataMovement.GetCount() + m_Join.GetCount() + m_Split.GetCount() + m_CPALU.GetCount() +
           m_CPComparison.GetCount() + m_CPSample.GetCount() + m_CSALU.GetCount() +
           m_CSComparison.GetCount() + m_CSSample.GetCount() + m_VSALU.GetCount() +
           m_GSALU.GetCount() + m_PSALU.GetCount() + m_GSDataContainer.GetCount();
}
} // namespace GHAL3D
