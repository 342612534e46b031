// CGen4LIRValueNumberingHashTable.h: GHAL3D::CGen4LIRValueNumberingHashTable, the scoped table
// of value numbering: per instruction kind a hash table from an instruction's value-numbering
// key to its value number, and a list of scopes recording which keys each scope added, so that
// closing a scope takes exactly its keys out again; and GHAL3D::SGen4ValueNumberInstruction,
// the record of one added key.
//
// There are thirteen tables, one per kind that has keys: data movement (0), join (1), split
// (2), the channel-parallel ALU (8), comparison (9) and sample (10), the channel-serial ALU (12,
// whose key the kind-14 instructions share), comparison (13) and sample (15), the vertex ALU
// (18), the pixel ALU (20), the geometry ALU (26) and data container (27). Each table keeps its
// own copy of a key, hashes it over its whole 32-bit words into its buckets (53 unless the
// creator asks for more) and compares it byte
// for byte; a new entry goes in front of equal ones, so a look-up finds the newest. The value
// number of an instruction is the first raw register of its first register destination (or of
// its first destination when it writes only a flag).
//
// Value numbering opens a scope per block of the dominator-tree walk and closes it when the
// block's subtree is done, so a key is visible exactly in the blocks its block dominates.
#pragma once

#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/allocator"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/passes/SGen4LIRValueNumberingHashKey.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPComparisonInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPSampleInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSComparisonInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSSampleInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonSplitJoinInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4GSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4GSDataContainerInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4PSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4VSALUInstruction.h"
#include "tSTD/CHashTable.h"
#include "tSTD/CLinkedList.h"
#include "tSTD/CObject.h"

namespace GHAL3D
{
// One key a scope added: the key (owned by the record) and its value number.
struct SGen4ValueNumberInstruction
{
    SGen4LIRValueNumberingHashKey* m_pKey;
    unsigned int m_ValueNumber;

    static void* operator new(size_t size) noexcept { return CAllocator::Malloc(size); }
    static void operator delete(void* pointer) { CAllocator::Free(pointer); }
};

class CGen4LIRValueNumberingHashTable : public tSTD::CObject<CAllocator>
{
public:
    static constexpr unsigned int kBuckets = 53;

    // An empty table without scopes holding the caller's reference: 1, or 8 (out null) when
    // it or one of its tables cannot get memory. Each kind's table asks for `buckets` buckets
    // (at least kBuckets): about one per key the caller expects keeps look-ups short in a
    // large shader, and the buckets do not change what a look-up finds.
    static RETVAL Create(CGen4LIRValueNumberingHashTable*& out, unsigned int buckets = kBuckets);
    // Closes every open scope, then releases the reference and nulls the pointer.
    static void Delete(CGen4LIRValueNumberingHashTable*& table);

    // 1 when every table has its buckets, else 8.
    virtual RETVAL Initialize();

    // A new innermost scope: 1, or 8 without memory.
    RETVAL NewScope();
    // Closes the innermost scope: each of its keys, newest first, leaves its table and is
    // freed with its record. Nothing without a scope.
    void DeleteScope();
    // Takes the key over: its table (by the key's kind) gets a copy with the value number and
    // the innermost scope a record of it. 1; 2 for a kind of 30 or more or one of 7, 11, 14,
    // 16, 17, 19, 22; 8 for the other kinds without a table, or without memory, or without an
    // open scope. The key is freed on every failure.
    RETVAL Add(SGen4LIRValueNumberingHashKey* key, unsigned int valueNumber);
    // The value number of the newest equal key of the key's kind; false when there is none or
    // the kind has no table. The key stays the caller's.
    bool Get(const SGen4LIRValueNumberingHashKey* key, unsigned int& valueNumber) const;
    // Removes the newest equal entry of the key's table (the key itself is not freed): 1, or
    // 2 when there is none or the kind has no table.
    RETVAL Remove(const SGen4LIRValueNumberingHashKey* key);
    // Every record of the value number, in every scope from the innermost outwards: its key
    // leaves its table and goes with the record.
    void RemoveByValueNumber(unsigned int valueNumber);
    // The same for every value number the set holds, in one walk over the records.
    void RemoveByValueNumbers(const tSTD::CBitSet<CAllocator>& valueNumbers);

    unsigned int GetNumScopes() const { return m_Scopes.GetCount(); }
    // Entries of all tables together.
    unsigned int GetNumEntries() const;

protected:
    explicit CGen4LIRValueNumberingHashTable(unsigned int buckets = kBuckets);
    // Closes every scope left open.
    ~CGen4LIRValueNumberingHashTable() override;

private:
    typedef tSTD::CLinkedList<SGen4ValueNumberInstruction*, CAllocator> CScope;

    // A family's key with a digest of all its bytes in the last word. The tables' hash code
    // folds only a key's last 32 words, and of a long key those are mostly operand slots
    // that stay zero and sizes that are the same for every instruction of a shape: without
    // the digest, keys that differ only in their opcode or first sources share one code, so
    // a look-up compared the whole bucket key by key. Equal keys have equal digests, so
    // which entry a look-up or removal finds (the newest equal one) does not change.
#pragma pack(push, 1)
    template <class Key> struct SDigestKey
    {
        static constexpr size_t kPad = (4 - sizeof(Key) % 4) % 4;
        Key key;
        uint8_t pad[kPad == 0 ? 4 : kPad];
        uint32_t digest;

        explicit SDigestKey(const Key& k) : key(k), pad{}, digest(Digest(k)) {}
        bool operator==(const SDigestKey& other) const
        {
            return digest == other.digest && key == other.key;
        }
        static uint32_t Digest(const Key& k)
        {
            constexpr size_t kWords = sizeof(Key) / 4;
            uint32_t words[kWords + 1] = {};
            __builtin_memcpy(words, &k, sizeof(Key));
            // One multiply per word: cheap next to the look-up it saves.
            uint32_t h = 0x811C9DC5u;
            for (size_t i = 0; i < kWords + (sizeof(Key) % 4 != 0 ? 1 : 0); ++i)
            {
                h = (h ^ words[i]) * 0x9E3779B1u;
                h ^= h >> 15;
            }
            return h;
        }
    };
#pragma pack(pop)
    template <class Key> using TTable = tSTD::CHashTable<SDigestKey<Key>, unsigned int, CAllocator>;

    // Calls op(table, typed key) with the table of the key's kind: op's result, or the
    // result of none() for a kind without a table.
    template <class Op, class None>
    auto WithTable(const SGen4LIRValueNumberingHashKey* key, Op op, None none) const
        -> decltype(none());
    // Frees the record and its key after taking the key out of its table.
    void Drop(SGen4ValueNumberInstruction* record);
    template <class Key> static SDigestKey<Key> Digested(const Key& key);

    TTable<SGen4CommonDataMovementValueNumberingHashKey> m_DataMovement;
    TTable<SGen4CommonJoinValueNumberingHashKey> m_Join;
    TTable<SGen4CommonSplitValueNumberingHashKey> m_Split;
    TTable<SGen4CPALUValueNumberingHashKey> m_CPALU;
    TTable<SGen4CPComparisonValueNumberingHashKey> m_CPComparison;
    TTable<SGen4CPSampleValueNumberingHashKey> m_CPSample;
    TTable<SGen4CSALUValueNumberingHashKey> m_CSALU;
    TTable<SGen4CSComparisonValueNumberingHashKey> m_CSComparison;
    TTable<SGen4CSSampleValueNumberingHashKey> m_CSSample;
    TTable<SGen4VSALUValueNumberingHashKey> m_VSALU;
    TTable<CGen4GSALUValueNumberingHashKey> m_GSALU;
    TTable<SGen4PSALUValueNumberingHashKey> m_PSALU;
    TTable<CGen4GSDataContainerValueNumberingHashKey> m_GSDataContainer;
    // The innermost scope first.
    tSTD::CLinkedList<CScope*, CAllocator> m_Scopes;
};
} // namespace GHAL3D
