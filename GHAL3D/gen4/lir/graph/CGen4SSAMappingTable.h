// CGen4SSAMappingTable.h: GHAL3D::CGen4SSAMappingTable, for every SSA value of a compile the
// instruction that defines it (with its place in its block and the block) and the instructions
// that use it; and GHAL3D::SRegInstMapping, the definition record of one value.
//
// SSA construction fills the table while it renames; every later pass that replaces, moves or
// deletes instructions keeps it current through the virtual interface, and the instruction
// families' ConstantFolding query and change it through the same interface. The table also
// numbers the instructions: the first time the positioned form of SetRegDefInstMapping records
// an instruction without an id, the instruction gets the next id (1, 2, 3, ...).
//
// Both mappings are tSTD::CArray indexed by the value number itself (the symbol table's
// numbering, payload registers included): element v of the definition mapping is v's record
// or null, element v of the use mapping v's list of users or null. Records and lists are made
// only for values that get a definition or a use, and a value beyond a mapping grows it to
// value + 1 elements (doubling the capacity, else rounding the request up to 32), so direct
// indexing stays O(1). A use list holds each user once, in the order added, in one growing
// block (a user is read by its index directly); finding a user is a linear search of that
// value's list, and a list keeps its block when users are removed or the list is emptied, so
// the passes add and remove uses without allocating once the block is large enough.
//
// Records, use lists and the lists' first blocks of four users come from three pools of the
// table, each a chain of slabs drawn from the driver's allocator; a freed item goes back to its
// pool and the slabs go with the table. A compile makes tens of thousands of them, and freeing
// them one by one through the heap at the end cost more than making them. Blocks of more than
// four users come from the driver's allocator directly.
//
// The table owns both mappings, every record and every use list, never the instructions or
// blocks. The checks at the end (Validate and the ValidateRegisterDependency family of the
// graph classes) compare the table with the instructions; they only give a verdict.
#pragma once

#include <cstddef>

#include "G4HDL/Platform.h"
#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/allocator"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "tSTD/CArray.h"
#include "tSTD/CLinkedList.h"
#include "tSTD/CObject.h"

namespace GHAL3D
{
class CGen4LIRInstruction;

// The definition of one value: the instruction (null: no definition), its node in its block's
// instruction list and the block (each null when the setter gave none).
struct SRegInstMapping
{
    CGen4LIRInstruction* m_pInstruction;
    CGen4LIRBasicBlock::CIterator m_Position;
    CGen4LIRBasicBlock* m_pBlock;
};
static_assert(sizeof(SRegInstMapping) == 24, "a definition record is three pointers");

// Items of one size handed out from slabs of the driver's allocator: a slab holds 32 items at
// first and twice as many as the one before up to 2,048, so a small table takes little and a
// large one few slabs. A freed item is kept for the next request; the slabs are freed together
// when the pool goes.
class CGen4SSAItemPool
{
public:
    // Items of the given size (rounded up to a multiple of a pointer's size).
    explicit CGen4SSAItemPool(size_t size);
    ~CGen4SSAItemPool();
    CGen4SSAItemPool(const CGen4SSAItemPool&) = delete;
    CGen4SSAItemPool& operator=(const CGen4SSAItemPool&) = delete;

    // An item: a freed one, else the next of the current slab, else one of a new slab; null
    // when the slab cannot be allocated.
    void* Allocate()
    {
        if (m_pFree != nullptr)
        {
            SFreeItem* item = m_pFree;
            m_pFree = item->m_pNext;
            return item;
        }
        if (m_pNext == m_pEnd && !AddSlab())
        {
            return nullptr;
        }
        void* item = m_pNext;
        m_pNext += m_Size;
        return item;
    }
    // An item of this pool back for reuse.
    void Free(void* item)
    {
        SFreeItem* freed = static_cast<SFreeItem*>(item);
        freed->m_pNext = m_pFree;
        m_pFree = freed;
    }

private:
    struct SFreeItem
    {
        SFreeItem* m_pNext;
    };
    struct SSlab
    {
        SSlab* m_pNext;
    };
    bool AddSlab();

    size_t m_Size;
    size_t m_SlabItems = 32;
    SFreeItem* m_pFree = nullptr;
    SSlab* m_pSlabs = nullptr;
    char* m_pNext = nullptr;
    char* m_pEnd = nullptr;
};

// The users of one value in the order added, each once (the table sees to that): one block of
// pointers that doubles when full and is kept when users go. The first block, of four users,
// comes from the pool the caller passes; larger ones from the driver's allocator.
class CGen4SSAUseList
{
public:
    // Users in a first block of this many come from the pool.
    static constexpr uint32_t kPooledUsers = 4;

    CGen4SSAUseList() = default;
    CGen4SSAUseList(const CGen4SSAUseList&) = delete;
    CGen4SSAUseList& operator=(const CGen4SSAUseList&) = delete;

    unsigned int GetCount() const { return m_Count; }
    bool IsEmpty() const { return m_Count == 0; }
    // User i, i below the count.
    CGen4LIRInstruction* GetUser(unsigned int i) const { return m_pUsers[i]; }
    // The index of the first entry holding the instruction; the count when none does.
    unsigned int Find(const CGen4LIRInstruction* instruction) const
    {
        unsigned int i = 0;
        while (i < m_Count && m_pUsers[i] != instruction)
        {
            ++i;
        }
        return i;
    }
    // Appends the instruction: false, with nothing changed, when the block cannot grow. The
    // first block comes from blocks, a pool of kPooledUsers pointers.
    bool Append(CGen4LIRInstruction* instruction, CGen4SSAItemPool& blocks);
    // Removes entry i (below the count), the later ones moving up one.
    void RemoveAt(unsigned int i);
    void Clear() { m_Count = 0; }
    // Gives the block back (to blocks when it came from there): the list is then empty with
    // no block.
    void Release(CGen4SSAItemPool& blocks);

private:
    // The block to where it came from; the list's fields stay.
    void FreeBlock(CGen4SSAItemPool& blocks);

    CGen4LIRInstruction** m_pUsers = nullptr;
    uint32_t m_Count = 0;
    uint32_t m_Capacity = 0;
};

class CGen4SSAMappingTable : public tSTD::CObject<CAllocator>
{
public:
    typedef CGen4LIRBasicBlock::CIterator CPosition;
    typedef CGen4SSAUseList CUseList;
    typedef tSTD::CArray<SRegInstMapping*, CAllocator> CDefMapping;
    typedef tSTD::CArray<CUseList*, CAllocator> CUseMapping;

    // An empty table without mappings holding the caller's reference: 1, or 8 (out null).
    static RETVAL Create(CGen4SSAMappingTable*& out);
    static void Delete(CGen4SSAMappingTable*& table) { DeleteObject(table); }

    CGen4SSAMappingTable() = default;
    // Deletes both mappings, the definitions first.
    ~CGen4SSAMappingTable() override;

    // Nothing to prepare: 1 (the mappings are made by the create operations). Not virtual:
    // slot 2 is the first of the table's own interface.
    RETVAL Initialize();

    // ----- the virtual interface, in slot order (0 and 1 are the destructors) -----

    // 2: without a definition mapping, CreateRegInstMapping(n). Below the element count, the
    // mapping is cut to n elements (the records beyond are freed). Otherwise it grows so that
    // value n exists with no record: n + 1 elements.
    virtual void ResizeRegDefInstMapping(unsigned int n);
    // 3: the value's record gets the instruction (null: no definition), keeping its position
    // and block; a value without a record gets a new {instruction, none, none}. 1, or 8 (out of
    // memory, so the caller can free memory and retry) when the record or the grown mapping
    // cannot be allocated.
    virtual RETVAL SetRegDefInstMapping(unsigned int value, CGen4LIRInstruction* instruction);
    // 4: all three fields. An instruction without an id first gets the next instruction id. A
    // null instruction turns an existing record into {null, position, block}; without a record
    // that is 10 and nothing is stored. 1, or 8 as slot 3.
    virtual RETVAL SetRegDefInstMapping(unsigned int value, CGen4LIRInstruction* instruction,
                                        CPosition position, CGen4LIRBasicBlock* block);
    // 5: appends the instruction to the value's users unless it is one already: 1, or 8 when
    // the mapping, the list or its node cannot be allocated.
    virtual RETVAL AddRegUseInstMapping(unsigned int value, CGen4LIRInstruction* instruction);
    // 6: removes the instruction from the value's users: whether it was one.
    virtual bool RemoveRegUseInstMapping(unsigned int value, CGen4LIRInstruction* instruction);
    // 7: user i (0 = the first added); null out of range.
    virtual CGen4LIRInstruction* GetRegUseInstMapping(unsigned int value, unsigned int i) const;
    // 8, 9: whether the instruction uses the value; how many instructions do.
    virtual bool FindRegUseInstMapping(unsigned int value,
                                       const CGen4LIRInstruction* instruction) const;
    virtual unsigned int GetRegUseInstMappingSize(unsigned int value) const;
    // 10: the defining instruction; null without a mapping, record or definition.
    virtual CGen4LIRInstruction* GetRegDefInstMapping(unsigned int value) const;
    // 11 to 13: as the create operations, except that a mapping that did not get its n
    // elements stays: 1 when it has them, else 8.
    virtual RETVAL ClearRegInstMapping(unsigned int n);
    virtual RETVAL ClearRegDefInstMapping(unsigned int n);
    virtual RETVAL ClearRegUseInstMapping(unsigned int n);
    // 14: both mappings afresh (the definitions first; the uses only when that succeeded).
    virtual RETVAL CreateRegInstMapping(unsigned int n);
    // 15: a new definition mapping of n empty elements: 1, or 8 with the mapping absent.
    virtual RETVAL CreateRegDefInstMapping(unsigned int n);
    // 16: a new use mapping of n empty elements: 1, or 8 with the mapping absent.
    virtual RETVAL CreateRegUseInstMapping(unsigned int n);
    // 17 to 19: free every record (every use list) and the mapping itself.
    virtual void DeleteRegInstMappings();
    virtual void DeleteRegDefInstMapping();
    virtual void DeleteRegUseInstMapping();
    // 20: the definition check (with a definition mapping), then, when it holds, the use check
    // (with a use mapping); true when every check made holds.
    virtual bool Validate(bool print) const;
    // 21: every user of every value reads the value in a register or flag source.
    virtual bool ValidateDefUseMapping(bool print) const;
    // 22: every defining instruction writes the value in a register or flag destination.
    virtual bool ValidateUseDefMapping(bool print) const;
    // 23: every record loses its instruction; positions, blocks and records stay.
    virtual void ResetRegDefInstMapping();
    // 24: every use list is emptied; the lists stay.
    virtual void ResetRegUseInstMapping();

    // ----- users added in one sweep -----

    // AddRegUseInstMapping for a caller that adds each instruction's uses in one go and
    // meets every instruction once after the use lists were made or emptied (the renaming into
    // values, the rebuilding of the table): the instruction can then be a user of the value
    // already only through an earlier source of its own, that is as the list's last user, so
    // only that one is compared and the call costs O(1) however many users the value has. The
    // same results and failures as AddRegUseInstMapping otherwise.
    RETVAL AddRegUseInstMappingInSweep(unsigned int value, CGen4LIRInstruction* instruction);

    // ----- instruction ids and blocks -----

    // The last instruction id handed out, and back to 0.
    unsigned int GetNumInstructions() const { return m_NumInstructions; }
    void ResetNumInstructions() { m_NumInstructions = 0; }
    // The block of the value's record: set (nothing without a record) and read (null).
    void SetBasicBlock(unsigned int value, CGen4LIRBasicBlock* block);
    CGen4LIRBasicBlock* GetBasicBlock(unsigned int value) const;

    // The mappings, for the checks and the tests; null when absent.
    const CDefMapping* GetDefMapping() const { return m_pDefMapping; }
    const CUseMapping* GetUseMapping() const { return m_pUseMapping; }

private:
    CGen4SSAMappingTable(const CGen4SSAMappingTable&) = delete;
    CGen4SSAMappingTable& operator=(const CGen4SSAMappingTable&) = delete;

    SRegInstMapping* Record(unsigned int value) const;
    CUseList* Users(unsigned int value) const;
    // The value's use list, made when it has none: null (8) without memory.
    CUseList* UsersToAddTo(unsigned int value);
    // Stores a new record at the value: 1, or 8 (nothing stored) without memory.
    RETVAL AddRecord(unsigned int value, CGen4LIRInstruction* instruction, CPosition position,
                     CGen4LIRBasicBlock* block);
    // Each record, or each use list and its block, back to its pool, then the mapping freed.
    void FreeDefMapping();
    void FreeUseMapping();

    CDefMapping* m_pDefMapping = nullptr;
    CUseMapping* m_pUseMapping = nullptr;
    unsigned int m_NumInstructions = 0;
    CGen4SSAItemPool m_Records{sizeof(SRegInstMapping)};
    CGen4SSAItemPool m_Lists{sizeof(CGen4SSAUseList)};
    CGen4SSAItemPool m_UserBlocks{CGen4SSAUseList::kPooledUsers * sizeof(CGen4LIRInstruction*)};
};
} // namespace GHAL3D
