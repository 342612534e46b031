// CGen4ChannelSerialShaderDecomposerSpillFill.cpp: the spill and fill hooks of the
// channel-serial decomposer, which the pixel stage decomposer passes the register allocator's
// calls on to. Both use the message header of pass 0 (the base symbol table's), one register.
#include "GHAL3D/gen4/decomposer/channel-serial/CGen4ChannelSerialShaderDecomposer.h"

#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/core/Gen4CommonILOpcode.h"

namespace GHAL3D
{
namespace
{
// Without a table the header is register 0.
unsigned int HeaderRegister(const CGen4ChannelSerialShaderSymbolTable* table)
{
    return table != nullptr ? table->PayloadR0() : 0;
}
} // namespace

RETVAL CGen4ChannelSerialShaderDecomposer::InsertRegSpill(
    const SGen4LIRInstructionFlags& flags, CGen4LIRInstructionList* list,
    CInstructionOrder::CIterator& position, CInstructionOrder& order, unsigned int firstRegister,
    unsigned int registerCount, unsigned int scratchLocation, bool divergent)
{
    return AppendRegSpill(flags, list, position, order, firstRegister, registerCount,
                          scratchLocation, HeaderRegister(m_pCSSymbolTable), 1, divergent);
}

RETVAL CGen4ChannelSerialShaderDecomposer::InsertRegFill(
    const SGen4LIRInstructionFlags& flags, CGen4LIRInstructionList* list,
    CInstructionOrder::CIterator& position, CInstructionOrder& order, unsigned int firstRegister,
    unsigned int registerCount, unsigned int scratchLocation, bool blockRead)
{
    return AppendRegFill(blockRead ? GEN4_COMMONIL_OPCODE_READBLOCKSCRATCHREG_FILL_I
                                   : GEN4_COMMONIL_OPCODE_READSCATTEREDSCRATCHREG_FILL_I,
                         flags, list, position, order, firstRegister, registerCount,
                         scratchLocation, HeaderRegister(m_pCSSymbolTable), 1);
}
} // namespace GHAL3D
