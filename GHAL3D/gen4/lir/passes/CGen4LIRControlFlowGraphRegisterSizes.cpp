// CGen4LIRControlFlowGraphRegisterSizes.cpp: register sizes and the merging of exit copies, a
// step on the SSA form of a shader with subroutines.
//
// SSA construction leaves, in the exit block of every called function, one single-register
// copy per register the function hands back, in increasing register order. A value the rest
// of the shader reads as one group of consecutive registers (a source operand of several
// registers) must stay a group for the allocator, so its copies are merged into one copy of
// the whole group. The register size of a register number is the size of the largest group
// it is read in (a max-lattice over 0, 1, 2, ...: entries only grow); sizes flow from a phi's
// destination to its sources, and the merging raises the sizes of a merged copy's sources, so
// the step repeats the propagation and the merging until a round merges nothing.
//
// A run of exit copies is merged only when it is complete: the copy of d <- s with size z at d
// must be followed, in this order, by the plain single-register copies d+k <- s+k for k = 1 to
// z-1. Anything else (a value handed back only in part, a follower of another kind, the end of
// the block) leaves the copies as they are, since merging would move registers the function
// never wrote or drop an instruction that is no copy.
//
// Cost: one walk of the operands to find the sizes; each propagation sweep walks the phis, and
// the sizes only grow, so the sweeps are bounded by the largest size times the phi chain
// length; each merging round walks the exit blocks once.
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/core/Gen4CommonILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"

namespace GHAL3D
{
namespace
{
typedef CGen4LIRBasicBlock::CSizeArray CSizeArray;

bool Succeeded(RETVAL result)
{
    return (result & 1) != 0;
}

// Raises the entry of r to s; true when it was raised. A write beyond the array grows it; one
// that cannot be stored leaves the entry as it was.
bool Raise(CSizeArray& sizes, unsigned int r, unsigned int s)
{
    const unsigned char size = static_cast<unsigned char>(s & 0xFF);
    return sizes.GetElement(r) < size && sizes.SetElement(r, size);
}

// A copy of one single-register destination, with the destination and the first register of
// its first source.
bool IsSingleRegisterCopy(const CGen4LIRInstruction& in, unsigned int& destination,
                          unsigned int& source)
{
    if (!in.IsCopyInstruction() || in.GetNumRegDestinations() != 1 ||
        in.GetDestinationRegSize(0) != 1 || in.GetNumRegSources() == 0 ||
        (in.GetSourceRegSize(0) & 0xFF) == 0)
    {
        return false;
    }
    destination = in.GetRegDestination(0, 0);
    source = in.GetRegSource(0, 0);
    return true;
}
} // namespace

RETVAL CGen4KernelFunctionList::MergeRegisterCopies(unsigned int registerCount,
                                                    unsigned int executionSize)
{
    CSizeArray sizes;
    sizes.CreateArray(registerCount);
    if (sizes.GetSize() != registerCount)
    {
        return 8;
    }
    RETVAL result = ForEachFunction(
        [&](CGen4KernelFunction& function)
        {
            CGen4LIRControlFlowGraph* graph = function.GetControlFlowGraph();
            return graph == nullptr ? RETVAL(1) : graph->FindRegisterSizes(sizes);
        });
    bool merged = Succeeded(result);
    while (merged)
    {
        bool changed = true;
        while (Succeeded(result) && changed)
        {
            changed = false;
            result = ForEachFunction(
                [&](CGen4KernelFunction& function)
                {
                    CGen4LIRControlFlowGraph* graph = function.GetControlFlowGraph();
                    return graph == nullptr ? RETVAL(1)
                                            : graph->PropagateRegisterSizes(sizes, changed);
                });
        }
        if (!Succeeded(result))
        {
            break;
        }
        merged = false;
        result = ForEachFunction(
            [&](CGen4KernelFunction& function)
            {
                CGen4LIRControlFlowGraph* graph = function.GetControlFlowGraph();
                if (graph == nullptr || function.IsMainFunction())
                {
                    return RETVAL(1);
                }
                return graph->MergeRegisterCopies(executionSize, sizes, merged);
            });
        merged = merged && Succeeded(result);
    }
    return result;
}

RETVAL CGen4LIRControlFlowGraph::FindRegisterSizes(CSizeArray& sizes)
{
    return ForEachBlockFromTheLast([&](CGen4LIRBasicBlock& block)
                                   { return block.FindRegisterSizes(sizes); });
}

RETVAL CGen4LIRControlFlowGraph::PropagateRegisterSizes(CSizeArray& sizes, bool& changed)
{
    return ForEachBlockFromTheLast([&](CGen4LIRBasicBlock& block)
                                   { return block.PropagateRegisterSizes(sizes, changed); });
}

RETVAL CGen4LIRControlFlowGraph::MergeRegisterCopies(unsigned int executionSize, CSizeArray& sizes,
                                                     bool& changed)
{
    if (m_pExit == nullptr)
    {
        return 1;
    }
    if (m_pFunction == nullptr)
    {
        return 2;
    }
    return m_pExit->MergeRegisterCopies(executionSize, sizes, changed,
                                        m_pFunction->GetInstructionList());
}

RETVAL CGen4LIRBasicBlock::FindRegisterSizes(CSizeArray& sizes)
{
    for (CIterator it = m_Instructions.Begin(); it != m_Instructions.End(); ++it)
    {
        const CGen4LIRInstruction& in = **it;
        for (unsigned int k = in.GetNumRegSources(); k-- > 0;)
        {
            const unsigned int s = in.GetSourceRegSize(k) & 0xFF;
            for (unsigned int j = 0; j < s; ++j)
            {
                Raise(sizes, in.GetRegSource(k, j), s);
            }
        }
        for (unsigned int k = in.GetNumFlagSources(); k-- > 0;)
        {
            const unsigned int s = in.GetSourceFlagSize(k) & 0xFF;
            if (s != 0)
            {
                Raise(sizes, in.GetFlagSource(k), s);
            }
        }
    }
    return 1;
}

RETVAL CGen4LIRBasicBlock::PropagateRegisterSizes(CSizeArray& sizes, bool& changed)
{
    for (CIterator it = m_Phis.Begin(); it != m_Phis.End(); ++it)
    {
        const CGen4LIRInstruction& phi = **it;
        if (phi.GetNumRawDestinations() == 0)
        {
            continue;
        }
        const unsigned int s = sizes.GetElement(phi.GetRawDestination(0));
        for (unsigned int k = phi.GetNumRawSources(); k-- > 0;)
        {
            if (Raise(sizes, phi.GetRawSource(k), s))
            {
                changed = true;
            }
        }
    }
    return 1;
}

RETVAL CGen4LIRBasicBlock::MergeRegisterCopies(unsigned int executionSize, CSizeArray& sizes,
                                               bool& changed, CGen4LIRInstructionList* list)
{
    CIterator it = m_Instructions.Begin();
    while (it != m_Instructions.End())
    {
        unsigned int d = 0, src = 0;
        const unsigned int z = IsSingleRegisterCopy(**it, d, src) ? sizes.GetElement(d) : 0;
        if (z < 2 || !IsPlainCopy(**it))
        {
            ++it;
            continue;
        }
        // The run must be complete: the copies of d+1 .. d+z-1 from src+1 .. src+z-1, in order.
        CIterator end = it;
        ++end;
        unsigned int k = 1;
        for (; k < z && end != m_Instructions.End(); ++k, ++end)
        {
            unsigned int fd = 0, fs = 0;
            if (!IsSingleRegisterCopy(**end, fd, fs) || !IsPlainCopy(**end) || fd != d + k ||
                fs != src + k)
            {
                break;
            }
        }
        if (k < z)
        {
            ++it;
            continue;
        }

        CGen4CommonDataMovementInstruction* copy = nullptr;
        RETVAL result = CGen4CommonDataMovementInstruction::Create(
            m_Platform, GEN4_COMMONIL_OPCODE_COPYREG, executionSize, z, copy);
        if (!Succeeded(result))
        {
            return result;
        }
        for (unsigned int j = 0; j < z; ++j)
        {
            copy->SetRegDestination(0, j, d + j);
            copy->SetRegSource(0, j, src + j);
        }
        if (list == nullptr)
        {
            CGen4LIRInstruction::Delete(copy);
            return 2;
        }
        result = list->AddInstruction(copy); // releases the copy when the list cannot grow
        if (Succeeded(result))
        {
            result = AddInstructionBefore(it, copy);
        }
        if (!Succeeded(result))
        {
            return result; // a copy the list holds stays unlinked; the run is untouched
        }
        while (it != end)
        {
            CIterator next = it;
            ++next;
            m_Instructions.Remove(it);
            it = next;
        }
        for (unsigned int j = 0; j < z; ++j)
        {
            if (Raise(sizes, src + j, z))
            {
                changed = true;
            }
        }
    }
    return 1;
}
} // namespace GHAL3D
