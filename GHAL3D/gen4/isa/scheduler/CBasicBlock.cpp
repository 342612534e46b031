// CBasicBlock.cpp: a basic block of the scheduler: its graph, its list scheduling, the gap
// search list scheduling uses, and the write-back of its instructions.
#include "GHAL3D/gen4/isa/scheduler/CBasicBlock.h"

#include <cstring>

#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/gen4/isa/scheduler/CDagNode.h"
#include "GHAL3D/gen4/isa/scheduler/CDependenceDAG.h"
#include "GHAL3D/gen4/isa/scheduler/CISPlatform.h"
#include "GHAL3D/gen4/isa/scheduler/CInstInfo.h"
#include "GHAL3D/gen4/isa/scheduler/CScheduler.h"

namespace GHAL3D
{
namespace ISAScheduler
{
using namespace G4HDL;

RETVAL CBasicBlock::Create(CISPoolAllocator& allocator, const CISPlatform& platform,
                           Gen4ISACodeSchedulerMode mode, SEUInstruction* instructions,
                           uint32_t count, uint32_t blockNumber, CBasicBlock*& out)
{
    return AdoptCreated(
        new (allocator) CBasicBlock(allocator, platform, mode, instructions, count, blockNumber),
        out);
}

void CBasicBlock::Delete(CBasicBlock*& block)
{
    DeleteObject(block);
}

// Platform and instruction buffer are kept as plain pointers, so both must outlive the block.
CBasicBlock::CBasicBlock(CISPoolAllocator& allocator, const CISPlatform& platform,
                         Gen4ISACodeSchedulerMode mode, SEUInstruction* instructions,
                         uint32_t count, uint32_t blockNumber)
    : CISPooledObject(allocator), m_pPlatform(&platform), m_Mode(mode),
      m_pInstructions(instructions), m_Count(count), m_BlockNumber(blockNumber),
      m_Schedule(allocator)
{
}

CBasicBlock::~CBasicBlock()
{
    // The scheduled list points at the graph's nodes: it goes first.
    m_Schedule.Clear();
    CDependenceDAG::Delete(m_pDAG);
}

RETVAL CBasicBlock::CreateDAG(unsigned int renameRequest)
{
    // The list points at nodes of the graph about to be released, so it is emptied first, as in
    // the destructor.
    m_Schedule.Clear();
    CDependenceDAG::Delete(m_pDAG);
    RETVAL result = CDependenceDAG::Create(GetPoolAllocator(), *this, m_pDAG);
    // Bit 0 carries success: 1 passes, while 2 and 8 count as failures.
    if ((result & 1) == 0)
    {
        return result;
    }
    const bool pixelKernel = m_Mode == GEN4_ISA_SCHEDULER_MODE_PIXEL8 ||
                             m_Mode == GEN4_ISA_SCHEDULER_MODE_PIXEL16 ||
                             m_Mode == GEN4_ISA_SCHEDULER_MODE_PIXEL32;
    // The renaming choice belongs to the new graph and is set before Build runs, so it must be
    // given again with each CreateDAG.
    m_pDAG->SetOptAntiDependencies(g_IsMasterEnableOptADep != 0 && renameRequest != 0 &&
                                   pixelKernel);
    return m_pDAG->Build();
}

RETVAL CBasicBlock::Schedule()
{
    if (m_Scheduleable == 0)
    {
        return 1;
    }
    return m_pDAG != nullptr ? m_pDAG->ListSchedule() : 2;
}

RETVAL CBasicBlock::RewriteKernel(SEUInstruction* out) const
{
    if (m_Scheduleable == 0)
    {
        if (m_Count != 0)
        {
            std::memcpy(out, m_pInstructions, size_t(m_Count) * sizeof(SEUInstruction));
        }
        return 1;
    }
    // Every instruction of the block exactly once, or nothing is written.
    uint32_t members = 0;
    // A node can stand for several instructions, so bundle sizes are summed instead of counting
    // nodes: bundles of 1, 2 and 1 match a block of 4. The check comes before the first copy and
    // so also keeps the writes within m_Count entries of out.
    for (CNodeList::CConstIterator it = m_Schedule.Begin(); it != m_Schedule.End(); ++it)
    {
        members += (*it)->GetBundle().GetCount();
    }
    if (members != m_Count)
    {
        return 2;
    }
    uint32_t written = 0;
    for (CNodeList::CConstIterator it = m_Schedule.Begin(); it != m_Schedule.End(); ++it)
    {
        const CDagNode::CBundle& bundle = (*it)->GetBundle();
        for (CDagNode::CBundle::CConstIterator m = bundle.Begin(); m != bundle.End(); ++m)
        {
            std::memcpy(out + written, (*m)->GetISAInstruction(), sizeof(SEUInstruction));
            ++written;
        }
    }
    return 1;
}

// A first-fit search from the front of the list, which relies on the nodes standing in ascending
// start time. Only gaps between two nodes are tried, never the room before the first or after the
// last, so a found position lies between 1 and the count minus 1. The caller must test for
// 0xFFFFFFFF before using position.
uint32_t CBasicBlock::TryToInsertEarlier(const CDagNode* node, unsigned int& position) const
{
    if (m_Schedule.IsEmpty())
    {
        return 0;
    }
    if (m_Schedule.GetCount() == 1)
    {
        return 0xFFFFFFFFu;
    }
    // Times are widened to 64 bits so that adding a latency to a late start cannot wrap and make a
    // gap look large enough.
    const uint64_t earliest = node->GetEarliest();
    const uint64_t latency = node->GetLatency();
    CNodeList::CConstIterator p = m_Schedule.Begin();
    CNodeList::CConstIterator n = p;
    ++n;
    // p and n move together as neighbours, and k counts the nodes up to and including p.
    for (unsigned int k = 1; n != m_Schedule.End(); ++k, p = n, ++n)
    {
        const uint64_t nextStart = (*n)->GetSchedTime();
        if (earliest >= nextStart)
        {
            continue;
        }
        // The node starts once both its earliest time and the end of the node before the gap
        // are reached, and must end by the start of the node after it.
        const uint64_t previousEnd = uint64_t((*p)->GetSchedTime()) + (*p)->GetLatency();
        const uint64_t start = earliest > previousEnd ? earliest : previousEnd;
        // With the node before running from 10 to 14 and the next starting at 20, an earliest time
        // of 12 gives start 14; latency 6 ends at 20 and fits, latency 7 does not.
        if (start + latency <= nextStart)
        {
            position = k;
            return uint32_t(start);
        }
    }
    return 0xFFFFFFFFu;
}

void CBasicBlock::SetMaxUsedGRF(uint32_t n)
{
    // Without a graph the limit is dropped, not remembered, so CreateDAG has to come first.
    if (m_pDAG != nullptr)
    {
        m_pDAG->SetMaxUsedGRF(n);
    }
}

uint32_t CBasicBlock::GetMaxUsedGRF() const
{
    return m_pDAG != nullptr ? m_pDAG->GetMaxUsedGRF() : 0;
}

uint32_t CBasicBlock::GetADepsRemoved() const
{
    return m_pDAG != nullptr ? m_pDAG->GetADepsRemoved() : 0;
}

RETVAL CBasicBlock::MergeUsedGRFs()
{
    // The last block has no successor, and having nothing to merge counts as success.
    if (m_pNext == nullptr || m_pDAG == nullptr || m_pNext->GetDAG() == nullptr)
    {
        return 1;
    }
    const CDependenceDAG& next = *m_pNext->GetDAG();
    const uint32_t count = m_pPlatform->Get(CISPlatform::GRF_COUNT);
    for (uint32_t r = 0; r < count && r < kGRFCapacity; ++r)
    {
        if (m_pDAG->IsUsedGRF(r) || next.IsUsedGRF(r))
        {
            // A register used only here stays local; one the next block uses, alone or as well,
            // does not. Since the next graph's current marks are read, use in later blocks reaches
            // this one only when the merge runs from the last block backwards.
            m_pDAG->MarkUsedGRF(r, !next.IsUsedGRF(r));
        }
    }
    const uint32_t larger = next.GetMaxUsedGRF() > m_pDAG->GetMaxUsedGRF()
                                ? next.GetMaxUsedGRF()
                                : m_pDAG->GetMaxUsedGRF();
    // SetMaxUsedGRF marks 0 to the maximum used; the local marks stay as recorded.
    m_pDAG->SetMaxUsedGRF(larger);
    return 1;
}

SEUInstruction* CBasicBlock::GetISAInstruction(uint32_t i) const
{
    return i < m_Count ? m_pInstructions + i : nullptr;
}
} // namespace ISAScheduler
} // namespace GHAL3D
