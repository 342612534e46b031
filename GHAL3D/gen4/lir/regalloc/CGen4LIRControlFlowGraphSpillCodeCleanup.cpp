// CGen4LIRControlFlowGraphSpillCodeCleanup.cpp: the cleanup of spill code after a later
// colouring succeeded. Spill code reloads a spilled value before every use, each time into a
// fresh live range; once the LIR names hardware registers, many reloads load what a register or
// flag of the same block already holds. Within each block two tables follow which GRF register
// holds which scratch slot (register g + j of a fill or spill of slot s holds slot s + j) and
// which flag holds which register; a reload whose value is present becomes a move from it, or
// goes when it is already in place. Knowledge never crosses a block boundary, and a call
// forgets it all, since the callee may overwrite any register or flag. A spill of the running
// channels (a block that may run with channels off) leaves no copy: its registers hold
// nothing known after it.
#include "GHAL3D/gen4/decomposer/CGen4ShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/regalloc/Gen4SpillForms.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"

namespace GHAL3D
{
namespace
{
constexpr unsigned int kUnknown = 0xFFFFFFFF;

bool Succeeded(RETVAL result)
{
    return (result & 1) != 0;
}

typedef tSTD::CArray<unsigned int, CAllocator> CCopyTable;

void Forget(CCopyTable& table)
{
    for (unsigned int i = 0; i < table.GetSize(); ++i)
    {
        table.SetElement(i, kUnknown);
    }
}

GEN4_COMMONIL_OPCODE OpcodeOf(const CGen4LIRInstruction* instruction)
{
    return static_cast<const CGen4CommonDataMovementInstruction*>(instruction)->GetOpcode();
}

// A move (19 of n registers, or 20) made for the block, appended to the list and linked
// before the position. The instruction is released when it cannot be appended; a block that
// cannot take it gives 8 (the list keeps it).
RETVAL PlaceMove(GEN4_COMMONIL_OPCODE opcode, unsigned int n, unsigned int destination,
                 unsigned int source, CGen4LIRBasicBlock& block,
                 const CGen4LIRBasicBlock::CIterator& position, CGen4ShaderDecomposer* decomposer,
                 CGen4LIRInstructionList* list)
{
    CGen4CommonDataMovementInstruction* move = nullptr;
    const RETVAL created = CGen4CommonDataMovementInstruction::Create(
        block.GetPlatform(), opcode, decomposer->GetExecutionSize(), n, move);
    if (!Succeeded(created))
    {
        return created;
    }
    if (opcode == GEN4_COMMONIL_OPCODE_COPYREG)
    {
        for (unsigned int j = 0; j < n; ++j)
        {
            move->SetRegDestination(0, j, destination + j);
            move->SetRegSource(0, j, source + j);
        }
    }
    else
    {
        move->SetFlagDestination(0, destination);
        move->SetFlagSource(0, source);
    }
    const RETVAL appended = list->AddInstruction(move);
    if (!Succeeded(appended))
    {
        return appended;
    }
    return block.GetInstructionList().Add(position, move) ? appended : 8;
}
} // namespace

RETVAL CGen4LIRBasicBlock::SpillCodeCleanup(CGen4ShaderDecomposer* decomposer,
                                            CGen4LIRInstructionList* list, unsigned int flagCount,
                                            unsigned int registerCount)
{
    if (decomposer == nullptr || list == nullptr)
    {
        return 2;
    }
    // flagCopy[f]: the first register of the register copy flag f equals, flagSize[f] its
    // register count; registerCopy[g]: the scratch slot register g equals.
    CCopyTable flagCopy(flagCount), flagSize(flagCount), registerCopy(registerCount);
    if (flagCopy.GetSize() != flagCount || flagSize.GetSize() != flagCount ||
        registerCopy.GetSize() != registerCount)
    {
        return 8;
    }
    Forget(flagCopy);
    Forget(registerCopy);

    // Flags whose register copy covers register g forget it.
    auto forgetFlagsOf = [&](unsigned int g)
    {
        for (unsigned int f = 0; f < flagCount; ++f)
        {
            const unsigned int first = flagCopy.GetElement(f);
            if (first != kUnknown && g >= first && g - first < flagSize.GetElement(f))
            {
                flagCopy.SetElement(f, kUnknown);
            }
        }
    };

    RETVAL result = 1;
    // The flag pass.
    for (CIterator it = m_Instructions.Begin(); it != m_Instructions.End() && Succeeded(result);)
    {
        CIterator next = it;
        ++next;
        CGen4LIRInstruction* instruction = *it;
        if (instruction == nullptr)
        {
            it = next;
            continue;
        }
        if (instruction->IsFunctionCallInstruction())
        {
            Forget(flagCopy);
        }
        else if (!instruction->IsFlagSpillFillInstruction())
        {
            for (unsigned int i = 0; i < instruction->GetNumFlagDestinations(); ++i)
            {
                const unsigned int f = instruction->GetFlagDestination(i);
                if (f < flagCount)
                {
                    flagCopy.SetElement(f, kUnknown);
                }
            }
            for (unsigned int i = 0; i < instruction->GetNumRegDestinations(); ++i)
            {
                for (unsigned int k = 0; k < instruction->GetDestinationRegSize(i); ++k)
                {
                    forgetFlagsOf(instruction->GetRegDestination(i, k));
                }
            }
        }
        else if (OpcodeOf(instruction) == GEN4_COMMONIL_OPCODE_REGTOFLAG)
        {
            const unsigned int f = instruction->GetFlagDestination(0);
            const unsigned int g = instruction->GetRegSource(0, 0);
            // The flag itself when it holds the value already, else the first that does.
            unsigned int k = f < flagCount && flagCopy.GetElement(f) == g ? f : 0;
            while (k < flagCount && flagCopy.GetElement(k) != g)
            {
                ++k;
            }
            if (k < flagCount)
            {
                if (k != f)
                {
                    result = PlaceMove(GEN4_COMMONIL_OPCODE_COPYFLAG, 1, f, k, *this, it,
                                       decomposer, list);
                }
                if (Succeeded(result))
                {
                    m_Instructions.Remove(it);
                }
            }
            if (f < flagCount)
            {
                flagCopy.SetElement(f, g);
                flagSize.SetElement(f, instruction->GetSourceRegSize(0));
            }
        }
        else
        {
            // A flag stored to registers: the registers' older flag copies are gone.
            const unsigned int f = instruction->GetFlagSource(0);
            const unsigned int g = instruction->GetRegDestination(0, 0);
            for (unsigned int k = 0; k < instruction->GetDestinationRegSize(0); ++k)
            {
                forgetFlagsOf(g + k);
            }
            if (f < flagCount)
            {
                flagCopy.SetElement(f, g);
                flagSize.SetElement(f, instruction->GetDestinationRegSize(0));
            }
        }
        it = next;
    }

    // The register pass.
    auto forgetRegister = [&](unsigned int g)
    {
        if (g < registerCount)
        {
            registerCopy.SetElement(g, kUnknown);
        }
    };
    // Registers holding one of the slots s .. s + n - 1 forget it.
    auto forgetSlots = [&](unsigned int s, unsigned int n)
    {
        for (unsigned int g = 0; g < registerCount; ++g)
        {
            const unsigned int slot = registerCopy.GetElement(g);
            if (slot != kUnknown && slot >= s && slot - s < n)
            {
                registerCopy.SetElement(g, kUnknown);
            }
        }
    };
    for (CIterator it = m_Instructions.Begin(); it != m_Instructions.End() && Succeeded(result);)
    {
        CIterator next = it;
        ++next;
        CGen4LIRInstruction* instruction = *it;
        if (instruction == nullptr)
        {
            it = next;
            continue;
        }
        if (instruction->IsFunctionCallInstruction())
        {
            Forget(registerCopy);
        }
        else if (IsRunningChannelSpill(*instruction))
        {
            // A spill of the running channels: older copies of its slots are gone, and its
            // registers hold nothing known after it.
            forgetSlots(instruction->GetImmSourceValue(0), instruction->GetSourceRegSize(2));
            for (unsigned int j = 0; j < instruction->GetSourceRegSize(2); ++j)
            {
                forgetRegister(instruction->GetRegSource(2, j));
            }
        }
        else if (!instruction->IsRegSpillFillInstruction())
        {
            for (unsigned int i = 0; i < instruction->GetNumRegDestinations(); ++i)
            {
                for (unsigned int k = 0; k < instruction->GetDestinationRegSize(i); ++k)
                {
                    forgetRegister(instruction->GetRegDestination(i, k));
                }
            }
        }
        else if (OpcodeOf(instruction) == GEN4_COMMONIL_OPCODE_READBLOCKSCRATCHREG_FILL_I)
        {
            const unsigned int g = instruction->GetRegDestination(0, 0);
            const unsigned int n = instruction->GetDestinationRegSize(0);
            const unsigned int s = instruction->GetImmSourceValue(0);
            // The first group k .. k + n - 1 holding s .. s + n - 1; one overlapping the
            // destination is passed over (a move between overlapping groups is not made).
            auto holds = [&](unsigned int first)
            {
                unsigned int j = 0;
                while (j < n && registerCopy.GetElement(first + j) == s + j)
                {
                    ++j;
                }
                return j == n;
            };
            // The destination itself when it holds the slots already, else the first group.
            bool found = n != 0 && g + n <= registerCount && holds(g);
            unsigned int k = g;
            for (unsigned int c = 0; !found && n != 0 && c + n <= registerCount; ++c)
            {
                if (holds(c) && (c + n <= g || g + n <= c))
                {
                    found = true;
                    k = c;
                }
            }
            if (found)
            {
                if (k != g)
                {
                    result = PlaceMove(GEN4_COMMONIL_OPCODE_COPYREG, n, g, k, *this, it, decomposer,
                                       list);
                }
                if (Succeeded(result))
                {
                    m_Instructions.Remove(it);
                }
            }
            for (unsigned int j = 0; j < n; ++j)
            {
                if (g + j < registerCount)
                {
                    registerCopy.SetElement(g + j, s + j);
                }
            }
        }
        else
        {
            // A register spill: older copies of its slots are gone, its registers hold them.
            const unsigned int s = instruction->GetImmSourceValue(0);
            const unsigned int n = instruction->GetSourceRegSize(1);
            forgetSlots(s, n);
            for (unsigned int j = 0; j < n; ++j)
            {
                const unsigned int g = instruction->GetRegSource(1, j);
                if (g < registerCount)
                {
                    registerCopy.SetElement(g, s + j);
                }
            }
        }
        it = next;
    }
    return result;
}

RETVAL CGen4LIRControlFlowGraph::SpillCodeCleanup(CGen4ShaderDecomposer* decomposer,
                                                  CGen4LIRInstructionList* list,
                                                  unsigned int flagCount,
                                                  unsigned int registerCount)
{
    for (unsigned int b = GetNumBasicBlocks(); b-- > 0;)
    {
        CGen4LIRBasicBlock* block = GetBasicBlock(b);
        if (block == nullptr)
        {
            continue;
        }
        const RETVAL result = block->SpillCodeCleanup(decomposer, list, flagCount, registerCount);
        if (!Succeeded(result))
        {
            return result;
        }
    }
    return 1;
}

RETVAL CGen4KernelFunctionList::SpillCodeCleanup(CGen4ShaderDecomposer* decomposer,
                                                 unsigned int flagCount, unsigned int registerCount)
{
    return ForEachFunction(
        [&](CGen4KernelFunction& function) -> RETVAL
        {
            CGen4LIRControlFlowGraph* graph = function.GetControlFlowGraph();
            return graph != nullptr
                       ? graph->SpillCodeCleanup(decomposer, function.GetInstructionList(),
                                                 flagCount, registerCount)
                       : 1;
        });
}
} // namespace GHAL3D
