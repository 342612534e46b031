// CGen4ChannelParallelShaderDecomposerSpillFill.cpp: the spill and fill hooks of the
// channel-parallel decomposer. The register allocator's spill code asks the stage decomposer
// for them and the stage decomposer passes the calls on here; each builds one scratch block
// write or read of a value's registers, appends it to the kernel function's list (which owns
// it) and puts it into the block order being rewritten, before the given position.
#include "GHAL3D/gen4/decomposer/CGen4ChannelParallelShaderDecomposer.h"

#include "GHAL3D/gen4/lir/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/CGen4ShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"

namespace GHAL3D
{
namespace
{
// Without a table the header is register 0, one part.
unsigned int HeaderRegister(const CGen4ChannelParallelShaderSymbolTable* table)
{
    return table != nullptr ? table->PayloadR0() : 0;
}

unsigned int HeaderParts(const CGen4ChannelParallelShaderSymbolTable* table)
{
    return table != nullptr ? table->GetRegSize() : 1;
}
} // namespace

// The operands both hooks share (header source 0, the location, the send payload's first
// message register, the caller's flags), then the append and the insertion into the order.
// The append releases the instruction when it fails; a failed insertion leaves it in the list
// (which owns it) and reports 8, so that the caller never goes on without its spill or fill.
static RETVAL PlaceScratchInstruction(CGen4CommonDataMovementInstruction* instruction,
                                      const CGen4ChannelParallelShaderSymbolTable* table,
                                      unsigned int executionSize,
                                      const SGen4LIRInstructionFlags& flags,
                                      unsigned int scratchLocation, CGen4LIRInstructionList* list,
                                      CGen4ShaderDecomposer::CInstructionOrder::CIterator& position,
                                      CGen4ShaderDecomposer::CInstructionOrder& order)
{
    const unsigned int header = HeaderRegister(table);
    unsigned int parts = HeaderParts(table);
    if (parts > instruction->GetSourceRegSize(0))
    {
        parts = instruction->GetSourceRegSize(0);
    }
    for (unsigned int i = 0; i < parts; ++i)
    {
        instruction->SetRegSource(0, i, header + i);
    }
    instruction->SetImmSourceValue(0, scratchLocation);
    instruction->SetMrfRegDestination(0, executionSize == 4 ? 2 : 1);
    instruction->SetFlags(flags);

    if (list == nullptr)
    {
        CGen4CommonDataMovementInstruction::Delete(instruction);
        return 2;
    }
    const RETVAL appended = list->AddInstruction(instruction);
    if ((appended & 1) == 0)
    {
        return appended;
    }
    if (!order.Add(position, instruction))
    {
        return 8;
    }
    return appended;
}

RETVAL CGen4ChannelParallelShaderDecomposer::InsertRegSpill(
    const SGen4LIRInstructionFlags& flags, CGen4LIRInstructionList* list,
    CInstructionOrder::CIterator& position, CInstructionOrder& order, unsigned int firstRegister,
    unsigned int registerCount, unsigned int scratchLocation)
{
    CGen4CommonDataMovementInstruction* spill = nullptr;
    const RETVAL created = CGen4CommonDataMovementInstruction::Create(
        Platform(), GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG_SPILL_I, GetExecutionSize(),
        registerCount, spill);
    AddSpillFillScratchSpaceReadWrite();
    if ((created & 1) == 0)
    {
        return created;
    }
    for (unsigned int i = 0; i < registerCount; ++i)
    {
        spill->SetRegSource(1, i, firstRegister + i);
    }
    return PlaceScratchInstruction(spill, m_pCPSymbolTable, GetExecutionSize(), flags,
                                   scratchLocation, list, position, order);
}

RETVAL CGen4ChannelParallelShaderDecomposer::InsertRegFill(
    const SGen4LIRInstructionFlags& flags, CGen4LIRInstructionList* list,
    CInstructionOrder::CIterator& position, CInstructionOrder& order, unsigned int firstRegister,
    unsigned int registerCount, unsigned int scratchLocation, bool)
{
    CGen4CommonDataMovementInstruction* fill = nullptr;
    const RETVAL created = CGen4CommonDataMovementInstruction::Create(
        Platform(), GEN4_COMMONIL_OPCODE_READBLOCKSCRATCHREG_FILL_I, GetExecutionSize(),
        registerCount, fill);
    AddSpillFillScratchSpaceReadWrite();
    if ((created & 1) == 0)
    {
        return created;
    }
    for (unsigned int i = 0; i < registerCount; ++i)
    {
        fill->SetRegDestination(0, i, firstRegister + i);
    }
    fill->SetNumSpillFillScratchSpaceReadWrites(GetNumSpillFillScratchSpaceReadWrites());
    return PlaceScratchInstruction(fill, m_pCPSymbolTable, GetExecutionSize(), flags,
                                   scratchLocation, list, position, order);
}
} // namespace GHAL3D
