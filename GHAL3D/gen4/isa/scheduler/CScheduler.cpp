// CScheduler.cpp: the scheduler driver: the switches, the kernel counter, and the steps of
// one kernel's scheduling (mode and kernel filter, joining the stream, cutting the blocks,
// graphs, the kernel-wide register limit, list scheduling, dumps, the write-back).
#include "GHAL3D/gen4/isa/scheduler/CScheduler.h"

#include <cstring>

#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/gen4/isa/scheduler/CBasicBlock.h"
#include "GHAL3D/gen4/isa/scheduler/CDependenceDAG.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"
#include "GHAL3D/gen4/lir/core/SKernelCompilerControls.h"

namespace GHAL3D
{
namespace ISAScheduler
{
using namespace G4HDL;

uint32_t g_IsMasterEnable = 1;
uint32_t g_IsMasterEnableOptADep = 1;
uint32_t g_ISControls[kISControlCount] = {0, 0,           0,           0,           0xFFFFFFFFu,
                                          0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0};

std::atomic<uint32_t> CScheduler::s_KernelNumber{0};

namespace
{
constexpr uint32_t kInstructionSize = sizeof(SEUInstruction);

// Whether the range filter (word 2) leaves value outside the words first to last.
bool FilteredOut(uint32_t value, unsigned int first, unsigned int last)
{
    return g_ISControls[IS_CONTROL_RANGE_FILTER] != 0 &&
           (value < g_ISControls[first] || value > g_ISControls[last]);
}
} // namespace

bool CScheduler::IsSchedulingEnabled(PLATFORM platform, const SKernelCompilerControls& controls)
{
    const uint32_t family = platform.CoreFamily;
    return (family == 6 || family == 7 || family == 8) && g_IsMasterEnable != 0 &&
           (controls.Byte1 & SKernelCompilerControls::ISA_SCHEDULING) != 0;
}

RETVAL CScheduler::Create(CISPoolAllocator& allocator, CGen4CodeGeneratorContext& context,
                          unsigned int numILInstructions, CScheduler*& out)
{
    return CompleteCreate(new (allocator) CScheduler(allocator, context, numILInstructions), out);
}

void CScheduler::Delete(CScheduler*& scheduler)
{
    DeleteObject(scheduler);
}

CScheduler::CScheduler(CISPoolAllocator& allocator, CGen4CodeGeneratorContext& context,
                       unsigned int numILInstructions)
    : CISPooledObject(allocator), m_Context(context), m_Platform(context),
      m_NumILInstructions(numILInstructions), m_Blocks(allocator)
{
}

CScheduler::~CScheduler()
{
    m_pCurrentBlock = nullptr;
    LinkedListRemoveAll<CBlockList, CBasicBlock>(m_Blocks, true);
}

RETVAL CScheduler::Initialize()
{
    m_KernelNumber = s_KernelNumber.fetch_add(1, std::memory_order_relaxed) + 1;
    return 1;
}

const char* CScheduler::ModeSuffix(uint32_t mode)
{
    switch (mode)
    {
    case GEN4_ISA_SCHEDULER_MODE_VERTEX:
        return "VS";
    case GEN4_ISA_SCHEDULER_MODE_GEOMETRY:
        return "GS";
    case GEN4_ISA_SCHEDULER_MODE_CLIPPER:
        return "CLP";
    case GEN4_ISA_SCHEDULER_MODE_SETUP:
        return "SF";
    case GEN4_ISA_SCHEDULER_MODE_PIXEL8:
        return "PS8";
    case GEN4_ISA_SCHEDULER_MODE_PIXEL16:
        return "PS16";
    case GEN4_ISA_SCHEDULER_MODE_PIXEL32:
        return "PS32";
    default:
        return "UNKNOWN";
    }
}

RETVAL CScheduler::Schedule(unsigned int renameRequest)
{
    m_Mode = m_Context.GetSchedulerMode();
    if (FilteredOut(m_KernelNumber, IS_CONTROL_FIRST_KERNEL, IS_CONTROL_LAST_KERNEL))
    {
        return 1;
    }
    CGen4CodeGeneratorContext::CKernelStream* stream = m_Context.GetStream();
    const uint32_t count = stream != nullptr ? stream->GetUsedSpace() / kInstructionSize : 0;
    if (count == 0)
    {
        // No instruction to reorder.
        return 1;
    }
    // The stream as one contiguous block; a stream of several segments needs a new block,
    // and without one the kernel stays as it was.
    SEUInstruction* base = static_cast<SEUInstruction*>(stream->GetLinearAddress());
    if (base == nullptr)
    {
        return 8;
    }
    m_NumInstructions = count;

    RETVAL status = CutBlocks(base);
    if ((status & 1) != 0)
    {
        status = BuildGraphs(renameRequest);
    }
    if ((status & 1) != 0)
    {
        ApplyRegisterLimit();
    }
    uint32_t total = 0;
    if ((status & 1) != 0)
    {
        status = ScheduleBlocks(total);
    }
    if ((status & 1) != 0)
    {
        // The dumps are written inside, once nothing can fail any more.
        status = Rewrite(base, total);
    }
    return status;
}

RETVAL CScheduler::AddBlock(SEUInstruction* base, uint32_t start, uint32_t end, bool hasBoundary)
{
    const uint32_t number = m_Blocks.GetCount();
    CBasicBlock* block = nullptr;
    m_pCurrentBlock = nullptr;
    if ((CBasicBlock::Create(GetPoolAllocator(), m_Platform, m_Mode, base + start, end - start,
                             number, block) &
         1) == 0)
    {
        return 8;
    }
    if (!m_Blocks.Add(m_Blocks.End(), block))
    {
        CBasicBlock::Delete(block);
        return 8;
    }
    m_pCurrentBlock = block;
    block->SetScheduleable(hasBoundary && end - start >= 3 &&
                           !FilteredOut(number, IS_CONTROL_FIRST_BLOCK, IS_CONTROL_LAST_BLOCK));
    block->SetLastBlock(end == m_NumInstructions);
    return 1;
}

RETVAL CScheduler::CutBlocks(SEUInstruction* base)
{
    const CGen4CodeGeneratorContext::CBoundaryList* list = m_Context.GetBBBoundaries();
    const uint32_t boundaries = list != nullptr ? list->GetSize() : 0;
    const uint32_t count = m_NumInstructions;
    uint32_t start = 0;
    uint32_t k = 0;
    do
    {
        uint32_t end = count;
        const bool hasBoundary = k < boundaries;
        if (hasBoundary)
        {
            // A boundary is the index of a block's last instruction: 0xFFFFFFFF, recorded
            // before the first instruction, ends an empty first block.
            const uint32_t next = list->GetElement(k) + 1;
            if (!m_Blocks.IsEmpty() && next <= start)
            {
                // Not above the boundary before it.
                ++k;
                continue;
            }
            end = next < count ? next : count;
        }
        const RETVAL result = AddBlock(base, start, end, hasBoundary);
        if ((result & 1) == 0)
        {
            return result;
        }
        start = end;
        ++k;
    } while (start < count);
    return 1;
}

RETVAL CScheduler::BuildGraphs(unsigned int renameRequest)
{
    // Every block gets a graph, also the ones that keep their order.
    for (CBlockList::CIterator it = m_Blocks.Begin(); it != m_Blocks.End(); ++it)
    {
        m_pCurrentBlock = *it;
        const RETVAL result = (*it)->CreateDAG(renameRequest);
        if ((result & 1) == 0)
        {
            return result;
        }
    }
    return 1;
}

void CScheduler::ApplyRegisterLimit()
{
    // Renaming takes only registers above the highest GRF the kernel uses anywhere.
    uint32_t highest = 0;
    const CBasicBlock* next = nullptr;
    if (!m_Blocks.IsEmpty())
    {
        CBlockList::CIterator it = m_Blocks.End();
        do
        {
            --it;
            (*it)->SetNextBb(next);
            next = *it;
            if ((*it)->GetMaxUsedGRF() > highest)
            {
                highest = (*it)->GetMaxUsedGRF();
            }
        } while (it != m_Blocks.Begin());
    }
    // Registers reached through indirect addressing are not in any graph's usage: in a
    // kernel with such an operand no register can be known to be free.
    bool indirect = false;
    for (CBlockList::CIterator it = m_Blocks.Begin(); it != m_Blocks.End(); ++it)
    {
        indirect =
            indirect || ((*it)->GetDAG() != nullptr && (*it)->GetDAG()->HasIndirectOperands());
    }
    for (CBlockList::CIterator it = m_Blocks.Begin(); it != m_Blocks.End(); ++it)
    {
        (*it)->SetMaxUsedGRF(highest);
        if (indirect && (*it)->GetDAG() != nullptr)
        {
            (*it)->GetDAG()->SetOptAntiDependencies(false);
        }
    }
}

RETVAL CScheduler::ScheduleBlocks(uint32_t& total)
{
    total = 0;
    for (CBlockList::CIterator it = m_Blocks.Begin(); it != m_Blocks.End(); ++it)
    {
        m_pCurrentBlock = *it;
        const RETVAL result = (*it)->Schedule();
        if ((result & 1) == 0)
        {
            return result;
        }
        total += (*it)->GetNumInstructions();
    }
    return 1;
}

void CScheduler::Dump()
{
    if (g_ISControls[IS_CONTROL_DUMP_LEVEL] != 0)
    {
        DumpTiming();
        if (g_ISControls[IS_CONTROL_DUMP_LEVEL] > 1)
        {
            DumpSummary();
        }
    }
    if (g_ISControls[IS_CONTROL_DUMP_BLOCKS] != 0)
    {
        for (CBlockList::CIterator it = m_Blocks.Begin(); it != m_Blocks.End(); ++it)
        {
            m_pCurrentBlock = *it;
            if ((*it)->GetDAG() != nullptr)
            {
                (*it)->GetDAG()->DumpKernel(*this);
            }
        }
    }
}

RETVAL CScheduler::Rewrite(SEUInstruction* base, uint32_t total)
{
    if (total != m_NumInstructions)
    {
        // The blocks do not cover the kernel exactly.
        return 2;
    }
    SEUInstruction* buffer = static_cast<SEUInstruction*>(
        GetPoolAllocator().LocalAllocate(uint64_t(total) * kInstructionSize));
    if (buffer == nullptr)
    {
        return 8;
    }
    RETVAL status = 1;
    uint32_t offset = 0;
    for (CBlockList::CIterator it = m_Blocks.Begin(); it != m_Blocks.End(); ++it)
    {
        status = (*it)->RewriteKernel(buffer + offset);
        if ((status & 1) == 0)
        {
            break;
        }
        offset += (*it)->GetNumInstructions();
    }
    if ((status & 1) != 0)
    {
        // The graphs still point at the instructions in program order: dump them before the
        // new order is copied over the kernel.
        Dump();
        std::memcpy(base, buffer, size_t(total) * kInstructionSize);
    }
    GetPoolAllocator().LocalDeallocate(buffer);
    return status;
}
} // namespace ISAScheduler
} // namespace GHAL3D
