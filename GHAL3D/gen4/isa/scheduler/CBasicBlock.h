// CBasicBlock.h: GHAL3D::ISAScheduler::CBasicBlock, one basic block of a kernel as the
// scheduler sees it: a run of consecutive native instructions inside the kernel's
// instruction buffer, whether it is to be list-scheduled, its dependence graph and the
// scheduled list of the graph's nodes, and the write-back of its instructions in their new
// order.
//
// The block points into the kernel and never copies its instructions; the graph it owns
// (one reference) points at them through the instruction information of its nodes. The
// scheduled list holds no reference: the graph owns the nodes. Lifecycle, fixed: created
// with its range and schedule flag, given a built graph (which may clear the flag), the
// kernel-wide register limit, list-scheduled when the flag is still set, written back.
#pragma once

#include <cstdint>

#include "G4HDL/Platform.h"
#include "G4HDL/SEUInstruction.h"
#include "GHAL3D/gen4/isa/Gen4ISACodeSchedulerMode.h"
#include "GHAL3D/gen4/isa/scheduler/CISLinkedList.h"
#include "GHAL3D/gen4/isa/scheduler/ISSchedulerTypes.h"

namespace GHAL3D
{
namespace ISAScheduler
{
class CDagNode;
class CDependenceDAG;
class CISPlatform;

class CBasicBlock : public CISPooledObject
{
public:
    typedef CISLinkedList<CDagNode*> CNodeList;

    // The block of count instructions from instructions on, number blockNumber in its kernel:
    // schedule flag clear, no graph, an empty scheduled list, no next block; it holds the
    // caller's reference. 1, or 8 (null) when the memory cannot be had.
    static RETVAL Create(CISPoolAllocator& allocator, const CISPlatform& platform,
                         Gen4ISACodeSchedulerMode mode, G4HDL::SEUInstruction* instructions,
                         uint32_t count, uint32_t blockNumber, CBasicBlock*& out);
    // Releases one reference (destroying at the last) and nulls the pointer.
    static void Delete(CBasicBlock*& block);

    CBasicBlock(CISPoolAllocator& allocator, const CISPlatform& platform,
                Gen4ISACodeSchedulerMode mode, G4HDL::SEUInstruction* instructions, uint32_t count,
                uint32_t blockNumber);
    // Empties the scheduled list and releases the graph.
    ~CBasicBlock() override;

    // A new built graph in place of the block's one: renaming is switched on when the master
    // switch of renaming is set, renameRequest is not 0 and the kernel is a pixel kernel
    // (modes 5 to 7). The failure of the graph's Create, else the result of its Build.
    RETVAL CreateDAG(unsigned int renameRequest);
    // List scheduling of the graph when the schedule flag is set, else 1 (also 1 without a
    // graph and a clear flag; 2 with the flag set and no graph).
    RETVAL Schedule();
    // Writes the block's count instructions to out: in the scheduled order (each node's
    // bundle in bundle order) when the flag is set, else in program order. 1; 2, with nothing
    // written, for a scheduled list that does not hold exactly the block's instructions. out
    // must not overlap the block.
    RETVAL RewriteKernel(G4HDL::SEUInstruction* out) const;
    // The gap search of list scheduling: a start time at which the node fits between two
    // consecutive nodes of the scheduled list without overlapping either (its earliest time,
    // or the end of the node before the gap when that is later), with position the number of
    // nodes before the gap; 0 (position untouched) for an empty list, 0xFFFFFFFF for a list
    // of one node or when no gap fits.
    uint32_t TryToInsertEarlier(const CDagNode* node, unsigned int& position) const;

    void SetMaxUsedGRF(uint32_t n);
    // The graph's maximum used GRF; 0 without a graph.
    uint32_t GetMaxUsedGRF() const;
    // The graph's count of removed anti-dependences; 0 without a graph.
    uint32_t GetADepsRemoved() const;
    // With a next block (both having graphs): every GRF below the platform's count used by
    // either graph is marked used in this one, local exactly when the next one does not use
    // it; this graph's maximum becomes the larger of the two. Always 1.
    RETVAL MergeUsedGRFs();

    // Instruction i of the block; null when i is not below the count.
    G4HDL::SEUInstruction* GetISAInstruction(uint32_t i) const;
    G4HDL::SEUInstruction* GetInstructions() const { return m_pInstructions; }

    void SetScheduleable(bool on) { m_Scheduleable = on ? 1 : 0; }
    bool IsScheduleable() const { return m_Scheduleable != 0; }
    // The block that ends at the end of the kernel.
    void SetLastBlock(bool on) { m_LastBlock = on ? 1 : 0; }
    bool IsLastBlock() const { return m_LastBlock != 0; }
    void SetNextBb(const CBasicBlock* next) { m_pNext = next; }
    const CBasicBlock* GetNextBb() const { return m_pNext; }
    const CISPlatform* GetPlatformData() const { return m_pPlatform; }
    Gen4ISACodeSchedulerMode GetMode() const { return m_Mode; }
    uint32_t GetBBNumber() const { return m_BlockNumber; }
    uint32_t GetNumInstructions() const { return m_Count; }
    CNodeList& GetSchedule() { return m_Schedule; }
    const CNodeList& GetSchedule() const { return m_Schedule; }
    CDependenceDAG* GetDAG() const { return m_pDAG; }

private:
    const CISPlatform* m_pPlatform;
    Gen4ISACodeSchedulerMode m_Mode;
    G4HDL::SEUInstruction* m_pInstructions;
    uint32_t m_Count;
    uint32_t m_BlockNumber;
    uint8_t m_Scheduleable = 0;
    uint8_t m_LastBlock = 0;
    CDependenceDAG* m_pDAG = nullptr;
    CNodeList m_Schedule;
    const CBasicBlock* m_pNext = nullptr;
};
} // namespace ISAScheduler
} // namespace GHAL3D
