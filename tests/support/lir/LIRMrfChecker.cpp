// LIRMrfChecker.cpp: the message-register check (see the header).
#include "support/lir/LIRMrfChecker.h"

#include <algorithm>

#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"

using namespace GHAL3D;

namespace lirtest
{
namespace
{
// Every block of every function of the list (none without one), in index order.
template <class Op> void ForEachBlock(const CGen4KernelFunctionList* list, Op op)
{
    // The null test sits in the loop condition, so a missing list runs no iteration. A function
    // without a graph is passed over the same way below, yet its index f still counts, which keeps
    // the numbers in the messages equal to those of the list.
    for (unsigned int f = 0; list != nullptr && f < list->GetFunctionCount(); ++f)
    {
        const CGen4KernelFunction* function = list->GetFunctionByIndex(f);
        CGen4LIRControlFlowGraph* graph =
            function != nullptr ? function->GetControlFlowGraph() : nullptr;
        for (unsigned int b = 0; graph != nullptr && b < graph->GetNumBasicBlocks(); ++b)
        {
            if (CGen4LIRBasicBlock* block = graph->GetBasicBlock(b))
            {
                op(f, b, *block);
            }
        }
    }
}

// The prefix of a fault line, for example "function 0 block 2 instruction 5: ". All three numbers
// count from 0, the last one within its block.
std::string Where(unsigned int f, unsigned int b, unsigned int i)
{
    return "function " + std::to_string(f) + " block " + std::to_string(b) + " instruction " +
           std::to_string(i) + ": ";
}
} // namespace

CMrfChecker::CMrfChecker(const CPassDriver& driver) : CMrfChecker(driver.List()) {}

CMrfChecker::CMrfChecker(const CGen4KernelFunctionList& list) : CMrfChecker(&list) {}

// Copies the raw operands of every instruction, keyed by the instruction's address. Check looks
// them up by the same address, so the instruction objects must stay in place between the two
// calls.
CMrfChecker::CMrfChecker(const CGen4KernelFunctionList* list)
{
    ForEachBlock(list,
                 [&](unsigned int, unsigned int, CGen4LIRBasicBlock& block)
                 {
                     CGen4LIRBasicBlock::CInstructionList& list = block.GetInstructionList();
                     for (CGen4LIRBasicBlock::CIterator it = list.Begin(); it != list.End(); ++it)
                     {
                         const CGen4LIRInstruction& in = **it;
                         // The entry is created even for an instruction without operands. A failed
                         // lookup in Check therefore means the instruction was not in the list
                         // when the checker was made.
                         SOperands& o = m_Operands[&in];
                         for (unsigned int k = 0; k < in.GetNumRawSources(); ++k)
                         {
                             o.sources.push_back(in.GetRawSource(k));
                         }
                         for (unsigned int k = 0; k < in.GetNumRawDestinations(); ++k)
                         {
                             o.destinations.push_back(in.GetRawDestination(k));
                         }
                     }
                 });
}

std::string CMrfChecker::Check(const CPassDriver& driver, unsigned int totalUnits) const
{
    return Check(driver.List(), totalUnits);
}

std::string CMrfChecker::Check(const CGen4KernelFunctionList& list, unsigned int totalUnits) const
{
    return Check(&list, totalUnits);
}

// Works on each block alone in three steps: it collects the payloads of the sends, matches each
// write-through producer to its send and stretches that payload's span back to it, then compares
// the payloads pairwise. The order matters, since the last step needs the final spans.
std::string CMrfChecker::Check(const CGen4KernelFunctionList* list, unsigned int totalUnits) const
{
    std::string faults;
    ForEachBlock(
        list,
        [&](unsigned int f, unsigned int b, CGen4LIRBasicBlock& block)
        {
            // The list offers iterators, while the steps below look ahead and name instructions by
            // index, so the pointers are copied into a vector first.
            std::vector<const CGen4LIRInstruction*> order;
            CGen4LIRBasicBlock::CInstructionList& list = block.GetInstructionList();
            for (CGen4LIRBasicBlock::CIterator it = list.Begin(); it != list.End(); ++it)
            {
                order.push_back(*it);
            }
            struct SPayload
            {
                // first and count are message-register units; start and send are instruction
                // indices in the block.
                unsigned int first, count, start, send;
            };
            std::vector<SPayload> payloads;
            std::map<unsigned int, unsigned int> payloadOfSend; // instruction index -> payload
            for (unsigned int i = 0; i < order.size(); ++i)
            {
                const CGen4LIRInstruction& in = *order[i];
                const unsigned int n = in.GetNumMrfRegSources();
                if (n == 0)
                {
                    continue;
                }
                const unsigned int first = in.GetSendPayloadFirstRegIndex();
                // A first unit of 0 stands for a send without a place. It gets no payload entry,
                // so a producer feeding it is reported as well further down.
                if (first == 0)
                {
                    faults += Where(f, b, i) + "send not placed\n";
                    continue;
                }
                // The sum is taken in 64 bits so that it cannot wrap and pass. With 16 units in
                // total, 3 units from m13 end at 16 and fit, while 3 from m14 end at 17 and are
                // reported. The payload is still recorded, so the later steps cover it too.
                if (uint64_t(first) + n > totalUnits)
                {
                    faults += Where(f, b, i) + "payload m" + std::to_string(first) + "+" +
                              std::to_string(n) + " reaches unit " + std::to_string(totalUnits) +
                              "\n";
                }
                payloadOfSend[i] = static_cast<unsigned int>(payloads.size());
                // The span starts as the send alone; producers move its start back later.
                payloads.push_back({first, n, i, i});
            }
            // Each producer's value goes to the next send reading one of its destinations.
            for (unsigned int i = 0; i < order.size(); ++i)
            {
                const CGen4LIRInstruction& in = *order[i];
                // An instruction with message-register sources is handled as a send, even if it is
                // also flagged as writing through.
                if (!in.GetUseMrfAsDestination() || in.GetNumMrfRegSources() != 0)
                {
                    continue;
                }
                const auto recorded = m_Operands.find(&in);
                unsigned int reader = 0;
                bool found = false;
                // A producer that was not recorded has no known destinations, so the search does
                // not run and the producer is reported below.
                for (unsigned int j = i + 1;
                     recorded != m_Operands.end() && j < order.size() && !found; ++j)
                {
                    const auto sources = m_Operands.find(order[j]);
                    if (sources == m_Operands.end() || order[j]->GetNumMrfRegSources() == 0)
                    {
                        continue;
                    }
                    for (unsigned int r : recorded->second.destinations)
                    {
                        if (std::find(sources->second.sources.begin(),
                                      sources->second.sources.end(),
                                      r) != sources->second.sources.end())
                        {
                            reader = j;
                            found = true;
                        }
                    }
                }
                // The second test catches a reader that was found but not placed, which has no
                // payload to compare with.
                if (!found || payloadOfSend.count(reader) == 0)
                {
                    faults += Where(f, b, i) + "writes message registers for no send after it\n";
                    continue;
                }
                SPayload& p = payloads[payloadOfSend[reader]];
                const unsigned int units[2] = {in.GetRawMrfRegDestination(0),
                                               in.GetRawMrfRegDestination(1)};
                // The first unit is checked even when it is 0, but a second unit of 0 means there
                // is none. For a payload of 3 units from m4, units 4 to 6 pass and 7 is reported.
                for (unsigned int k = 0; k < 2; ++k)
                {
                    if ((k == 0 || units[k] != 0) &&
                        (units[k] < p.first || units[k] >= p.first + p.count))
                    {
                        faults += Where(f, b, i) + "writes m" + std::to_string(units[k]) +
                                  " outside the payload of instruction " + std::to_string(reader) +
                                  "\n";
                    }
                }
                // Producers come in block order, so the earliest one settles the start: for a send
                // at 9 with producers at 3 and 6, it goes from 9 to 3 and stays there.
                p.start = std::min(p.start, i);
            }
            for (unsigned int x = 0; x < payloads.size(); ++x)
            {
                // Each pair is compared once. Payloads were added in block order, so q belongs to
                // the later send, and the fault is reported there.
                for (unsigned int y = x + 1; y < payloads.size(); ++y)
                {
                    const SPayload& p = payloads[x];
                    const SPayload& q = payloads[y];
                    // Units are half-open ranges: m2+3 ends before 5, so it does not touch m5+2.
                    // Spans include both ends: one from 3 to 9 meets one from 7 to 12, but not one
                    // from 10 to 12. Sharing units is a fault just when both overlap.
                    const bool unitsOverlap =
                        p.first < q.first + q.count && q.first < p.first + p.count;
                    const bool spansOverlap = p.start <= q.send && q.start <= p.send;
                    if (unitsOverlap && spansOverlap)
                    {
                        faults += Where(f, b, q.send) + "payload m" + std::to_string(q.first) +
                                  "+" + std::to_string(q.count) + " overlaps that of instruction " +
                                  std::to_string(p.send) + " while both are live\n";
                    }
                }
            }
        });
    return faults;
}
} // namespace lirtest
