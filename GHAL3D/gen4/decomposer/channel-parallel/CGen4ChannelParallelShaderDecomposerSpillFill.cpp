// CGen4ChannelParallelShaderDecomposerSpillFill.cpp: the spill and fill hooks of the
// channel-parallel decomposer. The register allocator's spill code asks the stage decomposer
// for them and the stage decomposer passes the calls on here; each builds one scratch write or
// read of a value's registers with the table's header (the base's AppendRegSpill and
// AppendRegFill): whole-register block messages where every channel runs, messages of the
// running channels elsewhere.
#include "GHAL3D/gen4/decomposer/channel-parallel/CGen4ChannelParallelShaderDecomposer.h"

#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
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

RETVAL CGen4ChannelParallelShaderDecomposer::InsertRegSpill(
    const SGen4LIRInstructionFlags& flags, CGen4LIRInstructionList* list,
    CInstructionOrder::CIterator& position, CInstructionOrder& order, unsigned int firstRegister,
    unsigned int registerCount, unsigned int scratchLocation, bool divergent)
{
    return AppendRegSpill(flags, list, position, order, firstRegister, registerCount,
                          scratchLocation, HeaderRegister(m_pCPSymbolTable),
                          HeaderParts(m_pCPSymbolTable), divergent);
}

RETVAL CGen4ChannelParallelShaderDecomposer::InsertRegFill(
    const SGen4LIRInstructionFlags& flags, CGen4LIRInstructionList* list,
    CInstructionOrder::CIterator& position, CInstructionOrder& order, unsigned int firstRegister,
    unsigned int registerCount, unsigned int scratchLocation, bool everyChannel)
{
    // A block read writes whole registers; where channels may be off, the fresh registers
    // may share a GRF with a value whose other channels another branch wrote (liveness does
    // not follow channels), so the scattered fill moves only the running channels there.
    return AppendRegFill(everyChannel ? GEN4_COMMONIL_OPCODE_READBLOCKSCRATCHREG_FILL_I
                                      : GEN4_COMMONIL_OPCODE_READSCATTEREDSCRATCHREG_FILL_I,
                         flags, list, position, order, firstRegister, registerCount,
                         scratchLocation, HeaderRegister(m_pCPSymbolTable),
                         HeaderParts(m_pCPSymbolTable));
}
} // namespace GHAL3D
