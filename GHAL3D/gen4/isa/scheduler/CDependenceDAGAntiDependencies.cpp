// CDependenceDAGAntiDependencies.cpp: anti-dependence renaming, the pass list scheduling runs
// after the first delay computation when the graph's renaming switch is on.
//
// A write-after-read edge on the critical path orders two instructions only because they
// share a register name. The pass repeatedly takes the most profitable such edge (the largest
// slack its overwriting side gains), finds registers above the highest GRF the kernel uses
// (up to the end of its allocation granule) for the value the overwriting node produces, and
// renames that node and the chain of later instructions that read or rewrite the value; the
// graph loses the edge. It stops when no register is free, no candidate is left, or the
// removal count reaches word 7 of the debug controls. Every iteration either marks an edge
// not removable or takes at least one free register, so the pass ends; the registers a failed
// rename took stay taken.
//
// The new register numbers are written straight into the block's instruction images, so they
// reach the kernel whether or not the new order is used.
#include "GHAL3D/gen4/isa/scheduler/CDependenceDAG.h"

#include "GHAL3D/gen4/isa/scheduler/CADep.h"
#include "GHAL3D/gen4/isa/scheduler/CDagNode.h"
#include "GHAL3D/gen4/isa/scheduler/CEdge.h"
#include "GHAL3D/gen4/isa/scheduler/CISPlatform.h"
#include "GHAL3D/gen4/isa/scheduler/CScheduler.h"

namespace GHAL3D
{
namespace ISAScheduler
{
void CDependenceDAG::SetupRegisterPool()
{
    // The rest of the granule that holds the highest used GRF: for a power-of-two granule g
    // the smallest multiple of g above the maximum.
    const uint32_t g = m_pPlatform->Get(CISPlatform::GRF_GRANULE);
    uint32_t limit = (m_MaxUsedGRF + g) & (0u - g);
    if (limit > kGRFCapacity)
    {
        limit = kGRFCapacity;
    }
    m_RenameLimit = limit;
    m_FreeGRFCount = 0;
    m_LowestFreeGRF = kNoFreeGRF;
    for (uint32_t r = 0; r < limit; ++r)
    {
        if (m_UsedGRF[r] == 0)
        {
            if (m_FreeGRFCount == 0)
            {
                m_LowestFreeGRF = r;
            }
            ++m_FreeGRFCount;
        }
    }
}

bool CDependenceDAG::OptimizeAntiDependencies()
{
    if (m_OptAntiDependencies == 0)
    {
        return false;
    }
    SetupRegisterPool();
    bool removed = false;
    while (m_FreeGRFCount != 0)
    {
        CADep* best = FindBestAntiDependence();
        if (best == nullptr)
        {
            break;
        }
        if (RenameAntiDependence(*best))
        {
            ++m_ADepsRemoved;
            removed = true;
        }
        else
        {
            best->GetEdge()->ADepMarkNotRemovable();
        }
        CADep::Delete(best);
        if (m_ADepsRemoved == g_ISControls[IS_CONTROL_RENAME_STOP])
        {
            break;
        }
    }
    return removed;
}

CADep* CDependenceDAG::FindBestAntiDependence()
{
    CNodeList work(GetPoolAllocator());
    uint32_t seed = 0;
    for (CNodeList::CIterator it = m_Roots.Begin(); it != m_Roots.End(); ++it)
    {
        if ((*it)->GetDelay() > seed)
        {
            seed = (*it)->GetDelay();
        }
    }
    for (CNodeList::CIterator it = m_Roots.Begin(); seed != 0 && it != m_Roots.End(); ++it)
    {
        if ((*it)->GetDelay() == seed && !work.Add(work.End(), *it))
        {
            return nullptr;
        }
    }
    ++m_CriticalPathMark;

    CADep* best = nullptr;
    uint32_t bestGain = 0;
    while (!work.IsEmpty())
    {
        CDagNode* n = *work.Begin();
        work.Remove(work.Begin());
        const uint32_t d = n->GetDelay();
        uint32_t gain = d;
        CEdge* candidate = nullptr;
        for (CDagNode::CEdgeList::CIterator e = n->GetSuccs().Begin(); e != n->GetSuccs().End();
             ++e)
        {
            CEdge* edge = *e;
            if (edge->GetType() == EDGE_BARRIER)
            {
                continue;
            }
            CDagNode* s = edge->GetSucc();
            const uint64_t v = uint64_t(edge->GetLatency()) + s->GetDelay();
            if (v >= d)
            {
                // On a critical path from n (an edge renaming added towards a barrier may lie
                // above the delays computed before it: it counts as critical).
                if (v == d && edge->GetType() == EDGE_WAR && edge->GetRegisterType() == GRF &&
                    !edge->ADepIsNotRemoveable())
                {
                    // Only the first candidate edge of the node is ever tried.
                    if (candidate == nullptr)
                    {
                        candidate = edge;
                    }
                }
                else
                {
                    gain = 0;
                }
                if (!s->ADepIsCriticalPath(m_CriticalPathMark) && !s->GetSuccs().IsEmpty())
                {
                    s->ADepMarkCriticalPath(m_CriticalPathMark);
                    if (!work.Add(work.End(), s))
                    {
                        CADep::Delete(best);
                        return nullptr;
                    }
                }
            }
            else if (d - uint32_t(v) < gain)
            {
                gain = d - uint32_t(v);
            }
        }
        if (gain == 0 || gain < bestGain || candidate == nullptr)
        {
            continue;
        }
        CADep* adep = nullptr;
        if ((CADep::Create(GetPoolAllocator(), *candidate, gain, adep) & 1) == 0)
        {
            continue;
        }
        if (adep->BuildRenameList())
        {
            CADep::Delete(best);
            best = adep;
            bestGain = gain;
        }
        else
        {
            CADep::Delete(adep);
        }
    }
    return best;
}

bool CDependenceDAG::FindRegisterReplacement(CRegIterator old, CRegIterator& out)
{
    const uint32_t s0 = old.GetCurrentReg();
    const uint32_t k = old.GetIncrement();
    const uint32_t c = old.GetRemaining();
    if (c == 0 || c > m_FreeGRFCount || m_LowestFreeGRF >= m_RenameLimit)
    {
        return false;
    }
    // A multi-register footprint at an even start keeps an even start.
    const bool even = c > 1 && (s0 & 1) == 0;
    uint32_t r = m_LowestFreeGRF;
    for (;;)
    {
        bool fits = (!even || (r & 1) == 0) && m_UsedGRF[r] == 0;
        for (uint32_t j = 1; fits && j < c; ++j)
        {
            const uint64_t reg = uint64_t(r) + uint64_t(j) * k;
            fits = reg < m_RenameLimit && m_UsedGRF[reg] == 0;
        }
        if (fits)
        {
            break;
        }
        do
        {
            ++r;
        } while (r < m_RenameLimit && m_UsedGRF[r] != 0);
        if (r >= m_RenameLimit)
        {
            return false;
        }
    }
    out.Initialize(old.GetRegisterType(), r, k, c);
    for (uint32_t j = 0; j < c; ++j)
    {
        const uint32_t reg = r + j * k;
        if (m_UsedGRF[reg] == 0)
        {
            m_UsedGRF[reg] = 1;
            --m_FreeGRFCount;
        }
    }
    if (m_LowestFreeGRF == r)
    {
        uint32_t next = r + 1;
        while (next < m_RenameLimit && m_UsedGRF[next] != 0)
        {
            ++next;
        }
        m_LowestFreeGRF = m_FreeGRFCount != 0 && next < m_RenameLimit ? next : kNoFreeGRF;
    }
    return true;
}

bool CDependenceDAG::RenameAntiDependence(CADep& adep)
{
    CRegIterator renamed;
    if (!FindRegisterReplacement(adep.GetRegsToRename(), renamed))
    {
        return false;
    }
    return adep.Rename(renamed);
}
} // namespace ISAScheduler
} // namespace GHAL3D
