// CGen4PixelShaderSymbolTable.cpp: creation of the pixel shader symbol table.
#include "GHAL3D/gen4/lir/core/CGen4PixelShaderSymbolTable.h"

namespace GHAL3D
{
// Builds the pixel shader's table on top of the channel-serial one: the constructor only passes
// its counts down, and Create hands the new object to CompleteCreate, whose result and out pointer
// go straight to the caller.
CGen4PixelShaderSymbolTable::CGen4PixelShaderSymbolTable(
    unsigned int numPasses, unsigned int regSize, unsigned int numTemporaries,
    unsigned int numInputs, unsigned int numOutputs, unsigned int numIndexedTemporaryArrays)
    : CGen4ChannelSerialShaderSymbolTable(numPasses, regSize, numTemporaries, numInputs, numOutputs,
                                          numIndexedTemporaryArrays)
{
}

RETVAL CGen4PixelShaderSymbolTable::Create(unsigned int numPasses, unsigned int regSize,
                                           unsigned int numTemporaries, unsigned int numInputs,
                                           unsigned int numOutputs,
                                           unsigned int numIndexedTemporaryArrays,
                                           CGen4PixelShaderSymbolTable*& out)
{
    // The constructor leaves the temporaries, inputs and outputs maps null; until Initialize has
    // sized them, reads of them give 0 and writes are dropped.
    return CompleteCreate(new CGen4PixelShaderSymbolTable(numPasses, regSize, numTemporaries,
                                                          numInputs, numOutputs,
                                                          numIndexedTemporaryArrays),
                          out);
}
} // namespace GHAL3D
