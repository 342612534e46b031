// CADep.h: GHAL3D::ISAScheduler::CADep, one candidate removal of a write-after-read edge by
// renaming, and CADepRRItem, one instruction whose operands the renaming changes.
//
// A write-after-read edge orders two instructions only because they share a register name.
// A CADep holds such an edge, the old registers (the destination range of the overwriting
// node S), the nodes of the rename chain (S and every later node that reads or rewrites the
// value S produces) with one rename item per instruction whose operands move to the new
// registers, and the barrier: the node whose complete write keeps the old registers and so
// ends the value in the new ones. Rename rewrites the items' operands and rewires the graph
// so that the edge disappears.
//
// Rename checks every condition that can fail, and makes every allocation it needs, before
// it rewrites the first operand or changes the first edge: a failed Rename leaves the
// instruction images and the graph exactly as they were.
//
// Both classes come from the scheduler's pool and are reference counted. Indices come from
// one process-wide atomic counter, so no two candidates of one graph share an index even
// when several compiles run at once.
#pragma once

#include <atomic>
#include <cstdint>

#include "G4HDL/Platform.h"
#include "GHAL3D/allocator"
#include "GHAL3D/gen4/isa/scheduler/CISLinkedList.h"
#include "GHAL3D/gen4/isa/scheduler/COpndInfo.h"
#include "GHAL3D/gen4/isa/scheduler/ISSchedulerTypes.h"
#include "tSTD/CBitSet.h"

namespace GHAL3D
{
namespace ISAScheduler
{
class CDagNode;
class CEdge;
class CInstInfo;

class CADepRRItem : public CISPooledObject
{
public:
    // An item for the instruction of the node with no operand flagged, holding the caller's
    // reference: 1, or 8 (null) when the pool has no memory.
    static RETVAL Create(CISPoolAllocator& allocator, CDagNode* node, CInstInfo* instruction,
                         CADepRRItem*& out);
    static void Delete(CADepRRItem*& item);

    CADepRRItem(CISPoolAllocator& allocator, CDagNode* node, CInstInfo* instruction);
    ~CADepRRItem() override = default;

    // Flags the operand slot (sources 0 to 2 and the destination; other slots are ignored).
    void AddOperand(OpndRegType slot);
    bool IsSrc() const;
    bool IsDst() const { return m_Operands[OPND_DST] != 0; }
    bool HasOperand(OpndRegType slot) const { return slot <= OPND_DST && m_Operands[slot] != 0; }
    // Whether every flagged operand has a register-number field renaming can rewrite.
    bool CanRenameOperands() const;
    // Renames the destination when flagged, then sources 0 to 2 when flagged; false when
    // any of them fails (the others are renamed all the same).
    bool RenameOperands(const CRegIterator& oldRegs, const CRegIterator& newRegs);

    CDagNode* GetNode() const { return m_pNode; }
    CInstInfo* GetInstruction() const { return m_pInstruction; }

private:
    CDagNode* m_pNode;
    CInstInfo* m_pInstruction;
    uint8_t m_Operands[OPND_DST + 1] = {};
};

class CADep : public CISPooledObject
{
public:
    typedef CISLinkedList<CADepRRItem*> CItemList;
    typedef CISLinkedList<CDagNode*> CNodeList;

    // The process-wide candidate counter: every CADep takes the incremented value, so the
    // first index is 1 and index 0 never marks a node.
    static std::atomic<uint32_t> s_Index;

    // A candidate for the edge with the gain, holding the caller's reference: 1, or 8 (null)
    // when the pool has no memory.
    static RETVAL Create(CISPoolAllocator& allocator, CEdge& edge, uint32_t gain, CADep*& out);
    static void Delete(CADep*& adep);

    CADep(CISPoolAllocator& allocator, CEdge& edge, uint32_t gain);
    // Releases every rename item and empties both lists.
    ~CADep() override;

    // The rename chain of the edge: true when it was analysed without failure and yielded at
    // least one rename item.
    bool BuildRenameList();
    // Appends the node to the rename chain with the depth unless it already carries this
    // candidate's index; false only when the list entry cannot be had.
    bool AddRenameListNode(CDagNode* node, uint32_t depth);
    // Appends the item (the candidate takes the caller's reference) and records its node in
    // the source and destination sets; false when an entry or a set cannot grow (the item is
    // then released).
    bool CollectRRItem(CADepRRItem* item);
    // Moves the items to the new registers and rewires the graph. False, with the
    // instructions and the graph untouched, when an operand cannot be rewritten, an edge of a
    // chain node leads to a chain node the analysis did not cover, or memory runs out.
    bool Rename(const CRegIterator& newRegs);

    CEdge* GetEdge() const { return m_pEdge; }
    uint32_t GetGain() const { return m_Gain; }
    uint32_t GetIndex() const { return m_Index; }
    const CRegIterator& GetRegsToRename() const { return m_RegsToRename; }
    const CRegIterator& GetRegsRenamed() const { return m_RegsRenamed; }
    CDagNode* GetBarrier() const { return m_pBarrier; }
    void SetBarrier(CDagNode* node) { m_pBarrier = node; }
    bool IsSrc(const CDagNode* node) const;
    bool IsDst(const CDagNode* node) const;
    const CItemList& GetItems() const { return m_Items; }

private:
    // The rewiring of Rename, in the two phases that keep a failure side-effect free.
    bool CheckSuccEdges() const;
    bool PrepareBarrierEdges();
    void UndoBarrierEdges();

    // An edge the preparation added or joined towards the barrier: the edge, and whether
    // the edge was new (else the register bit it set).
    struct SAddedEdge
    {
        CEdge* edge;
        uint32_t reg; // 0xFFFFFFFF: the whole edge is new
    };
    typedef CISLinkedList<SAddedEdge> CAddedList;

    CEdge* m_pEdge;
    uint32_t m_Gain;
    CItemList m_Items;
    CNodeList m_Chain;
    CAddedList m_Added; // the preparation's changes while Rename runs
    CRegIterator m_RegsToRename;
    CRegIterator m_RegsRenamed;
    uint32_t m_Index;
    CDagNode* m_pBarrier = nullptr;
    tSTD::CBitSet<CAllocator> m_SrcSet;
    tSTD::CBitSet<CAllocator> m_DstSet;
};
} // namespace ISAScheduler
} // namespace GHAL3D
