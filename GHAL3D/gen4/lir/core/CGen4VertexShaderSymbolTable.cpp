// CGen4VertexShaderSymbolTable.cpp: creation of the vertex shader symbol table.
#include "GHAL3D/gen4/lir/core/CGen4VertexShaderSymbolTable.h"

namespace GHAL3D
{
CGen4VertexShaderSymbolTable::CGen4VertexShaderSymbolTable(unsigned int regSize,
                                                           unsigned int numTemporaries,
                                                           unsigned int numInputs,
                                                           unsigned int numOutputs,
                                                           unsigned int numIndexedTemporaryArrays)
    : CGen4ChannelParallelShaderSymbolTable(regSize, numTemporaries, numInputs, numOutputs,
                                            numIndexedTemporaryArrays)
{
    SetNumCPScratchSources(kNumCPScratchSources);
}

RETVAL CGen4VertexShaderSymbolTable::Create(unsigned int regSize, unsigned int numTemporaries,
                                            unsigned int numInputs, unsigned int numOutputs,
                                            unsigned int numIndexedTemporaryArrays,
                                            CGen4VertexShaderSymbolTable*& out)
{
    return CompleteCreate(new CGen4VertexShaderSymbolTable(regSize, numTemporaries, numInputs,
                                                           numOutputs, numIndexedTemporaryArrays),
                          out);
}
} // namespace GHAL3D
