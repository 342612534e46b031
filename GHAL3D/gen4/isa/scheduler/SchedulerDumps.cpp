// SchedulerDumps.cpp: the scheduler's debug dump files: a timing line per block, the kernel
// summary, and one file per block with its dependence graph and its new order.
//
// Words 0 and 1 of g_ISControls switch them (both 0 by default); the driver writes them only
// after every step of a kernel's scheduling succeeded. Every name is the dump folder string
// followed by the file's own name, relative to the working directory as it stands; the
// folder is created (its result ignored) before each file is opened. A name that cannot be
// built in full, or a file that cannot be opened, is skipped without a message: the files
// never influence scheduling or its result. Nothing stays open between calls.
#include <cstdint>

#include "GHAL3D/gen4/isa/CGen4EUInstructionDecoder.h"
#include "GHAL3D/gen4/isa/scheduler/CBasicBlock.h"
#include "GHAL3D/gen4/isa/scheduler/CDagNode.h"
#include "GHAL3D/gen4/isa/scheduler/CDependenceDAG.h"
#include "GHAL3D/gen4/isa/scheduler/CEdge.h"
#include "GHAL3D/gen4/isa/scheduler/CISPlatform.h"
#include "GHAL3D/gen4/isa/scheduler/CInstInfo.h"
#include "GHAL3D/gen4/isa/scheduler/CScheduler.h"
#include "tSTD/CString.h"
#include "tSTD/Log.h"

namespace GHAL3D
{
namespace ISAScheduler
{
namespace
{
typedef tSTD::CString<CAllocator> CText;

const char kDumpFolder[] = "\\Tovik\\GHAL3D\\";
constexpr uint64_t kDumpFolderLength = sizeof(kDumpFolder) - 1;

// 100 - 100 * s / o; 0.0 when either count is 0 or they are equal.
double Improvement(uint32_t original, uint32_t scheduled)
{
    if (scheduled != 0 && original != 0 && scheduled != original)
    {
        return double(scheduled) * -100.0 / double(original) + 100.0;
    }
    return 0.0;
}

// Opens the file of the name (after the folder string, which GenDumpPrefix starts the name
// with); null when the name is not whole or the file cannot be opened.
void* OpenDump(CText& name, const char* mode)
{
    if (name.GetLength() <= kDumpFolderLength)
    {
        return nullptr;
    }
    return tSTD::FileOpen(name, mode);
}

void* OpenNamedDump(const char* file, const char* mode)
{
    CText name;
    CScheduler::GenDumpPrefix(name);
    const uint64_t prefix = name.GetLength();
    name.Append(file);
    if (prefix != kDumpFolderLength || name.GetLength() == prefix)
    {
        return nullptr;
    }
    return OpenDump(name, mode);
}

// The disassembly of one bundle member, ending with a newline.
void InstructionText(const CInstInfo& info, CText& text)
{
    CGen4EUInstructionDecoder* decoder = info.GetDecoder();
    if (decoder == nullptr)
    {
        return;
    }
    decoder->InitializeTernaryFlag();
    decoder->Print(text);
    const char* s = text;
    if (s == nullptr || text.GetLength() == 0 || s[text.GetLength() - 1] != '\n')
    {
        text.Append("\n");
    }
}

void WriteInstruction(void* file, const char* format, const char* prefix, const CInstInfo& info)
{
    CText text;
    InstructionText(info, text);
    const char* s = text;
    tSTD::FileWrite(file, format, prefix, s != nullptr ? s : "\n");
}
} // namespace

int CScheduler::GenDumpPrefix(tSTD::CString<CAllocator>& prefix)
{
    prefix = kDumpFolder;
    return tSTD::CreateDirectory(kDumpFolder);
}

void CScheduler::DumpTiming() const
{
    void* file = OpenNamedDump("LIS_Timing.csv", "a");
    if (file == nullptr)
    {
        return;
    }
    for (CBlockList::CConstIterator it = m_Blocks.Begin(); it != m_Blocks.End(); ++it)
    {
        const CDependenceDAG* dag = (*it)->GetDAG();
        tSTD::FileWrite(file, "%u,%u,%s,%u,%u,%u,%u\n", m_KernelNumber, (*it)->GetBBNumber(),
                        GetModeSuffix(), m_NumILInstructions,
                        dag != nullptr ? dag->GetCyclesNonScheduled() : 0,
                        dag != nullptr ? dag->GetCyclesScheduled() : 0,
                        dag != nullptr ? dag->GetADepsRemoved() : 0);
    }
    tSTD::FileClose(file);
}

void CScheduler::DumpSummary() const
{
    void* file = OpenNamedDump("LIS_Summary.txt", "a");
    if (file == nullptr)
    {
        return;
    }
    tSTD::FileWrite(file, "%-4u %-4s  [IL:%4u ISA:%4u]\n", m_KernelNumber, GetModeSuffix(),
                    m_NumILInstructions, m_NumInstructions);
    for (CBlockList::CConstIterator it = m_Blocks.Begin(); it != m_Blocks.End(); ++it)
    {
        const CDependenceDAG* dag = (*it)->GetDAG();
        const uint32_t original = dag != nullptr ? dag->GetCyclesNonScheduled() : 0;
        const uint32_t scheduled = dag != nullptr ? dag->GetCyclesScheduled() : 0;
        tSTD::FileWrite(file, "  %4u: %6u %6u %6.2f%%  |  ISA:%5u  |  ADeps:%4u\n",
                        (*it)->GetBBNumber(), original, scheduled, Improvement(original, scheduled),
                        (*it)->GetNumInstructions(), dag != nullptr ? dag->GetADepsRemoved() : 0);
    }
    tSTD::FileClose(file);
}

void CDependenceDAG::DumpKernel(const CScheduler& scheduler) const
{
    const CBasicBlock* block = scheduler.GetBB();
    if (block == nullptr)
    {
        return;
    }
    CText name;
    CScheduler::GenDumpPrefix(name);
    const uint64_t prefix = name.GetLength();
    name.AppendFormatted("LIS_DAG_%u_%u_%u_%s.txt", scheduler.GetNumILInstructions(),
                         scheduler.GetKernelNumber(), block->GetBBNumber(),
                         scheduler.GetModeSuffix());
    if (prefix != kDumpFolderLength || name.GetLength() == prefix)
    {
        return;
    }
    void* file = OpenDump(name, "w");
    if (file == nullptr)
    {
        return;
    }

    // The nodes, program order; a bundle's later members start with the bundle column.
    for (CNodeList::CConstIterator it = m_Nodes.Begin(); it != m_Nodes.End(); ++it)
    {
        const CDagNode* node = *it;
        tSTD::FileWrite(file, "ID_%-5uLAT:%4u|DEL:%5u|ET:%5u|CYC:%5u %4u| ", node->GetInstNum(),
                        node->GetLatency(), node->GetDelay() == 0xFFFFFFFFu ? 0 : node->GetDelay(),
                        node->GetEarliest(), node->GetNonScheduledCycle(), node->GetSchedTime());
        bool first = true;
        for (CDagNode::CBundle::CConstIterator m = node->GetBundle().Begin();
             m != node->GetBundle().End(); ++m)
        {
            if (!first)
            {
                tSTD::FileWrite(file, "        [ %-30s ]          ", node->GetDisplayBundleType());
            }
            first = false;
            WriteInstruction(file, "%s%s", (*m)->IsIndirect() ? "[INDIRECT]" : "\t", **m);
        }
    }

    const CDependenceDAG* current = block->GetDAG();
    const uint32_t original = current != nullptr ? current->GetCyclesNonScheduled() : 0;
    const uint32_t scheduled = current != nullptr ? current->GetCyclesScheduled() : 0;
    tSTD::FileWrite(file, "\t// Scheduling results [cycles]: Original: %u, Scheduled: %u;",
                    original, scheduled);
    tSTD::FileWrite(file, " %.2f%% improvement\n", Improvement(original, scheduled));

    tSTD::FileWrite(file, "\t// Edges\n");
    const uint32_t registers = m_pPlatform->Get(CISPlatform::GRF_COUNT);
    for (CNodeList::CConstIterator it = m_Nodes.Begin(); it != m_Nodes.End(); ++it)
    {
        const CDagNode* node = *it;
        for (CDagNode::CEdgeList::CConstIterator e = node->GetSuccs().Begin();
             e != node->GetSuccs().End(); ++e)
        {
            const CEdge* edge = *e;
            tSTD::FileWrite(file, "ID_%u -> ID_%u\t(%s, L:%u, %s[", node->GetInstNum(),
                            edge->GetSucc()->GetInstNum(), edge->GetDisplayType(),
                            edge->GetLatency(), edge->GetDisplayRegType());
            const char* separator = "";
            for (uint32_t r = 0; r < registers; ++r)
            {
                if (edge->CheckRegMap(r))
                {
                    tSTD::FileWrite(file, "%s%u", separator, r);
                    separator = ",";
                }
            }
            tSTD::FileWrite(file, "])\n");
        }
    }

    tSTD::FileWrite(file, "\t// Scheduled kernel\n");
    const CNodeList& order = block->GetSchedule();
    for (CNodeList::CConstIterator it = order.Begin(); it != order.End(); ++it)
    {
        const CDagNode* node = *it;
        tSTD::FileWrite(file, "ID_%-5uT:%-6i:", node->GetInstNum(), int(node->GetSchedTime()));
        for (CDagNode::CBundle::CConstIterator m = node->GetBundle().Begin();
             m != node->GetBundle().End(); ++m)
        {
            WriteInstruction(file, "%s%s", "\t", **m);
        }
    }
    tSTD::FileClose(file);
}
} // namespace ISAScheduler
} // namespace GHAL3D
