// CGen4GeometryShaderSymbolTable.cpp: creation, the owned arrays and the buffered-vertex
// columns of the geometry shader symbol table.
#include "GHAL3D/gen4/lir/core/CGen4GeometryShaderSymbolTable.h"

namespace GHAL3D
{
// Sets up and tears down the storage of the geometry shader symbol table, whose array sizes are
// fixed at construction. The constructor only records the sizes and passes the scratch source
// count to the base table; Initialize then allocates the arrays, so they hold no entries before it
// has succeeded. The column accessors and the destructor work on that same storage.
CGen4GeometryShaderSymbolTable::CGen4GeometryShaderSymbolTable(
    unsigned int regSize, unsigned int numTemporaries, unsigned int numInputs,
    unsigned int numOutputs, unsigned int numIndexedTemporaryArrays,
    unsigned int numOutputBufferedVertices, unsigned int numOutputBufferedVertexHeaders,
    unsigned int numBufferedOutputRegistersAndHeader)
    : CGen4ChannelParallelShaderSymbolTable(regSize, numTemporaries, numInputs, numOutputs,
                                            numIndexedTemporaryArrays),
      m_NumOutputBufferedVertices(numOutputBufferedVertices),
      m_NumOutputBufferedVertexHeaders(numOutputBufferedVertexHeaders),
      m_NumBufferedOutputRegistersAndHeader(numBufferedOutputRegistersAndHeader)
{
    SetNumCPScratchSources(numBufferedOutputRegistersAndHeader);
}

// Also covers a table whose Initialize stopped half way, since the array pointers start out null
// and are set one by one.
CGen4GeometryShaderSymbolTable::~CGen4GeometryShaderSymbolTable()
{
    Free(m_pOutputBufferedVertices);
    Free(m_pOutputBufferedVertexHeaders);
    for (unsigned int*& column : m_pBufferedVertices)
    {
        Free(column);
    }
}

RETVAL CGen4GeometryShaderSymbolTable::Create(unsigned int regSize, unsigned int numTemporaries,
                                              unsigned int numInputs, unsigned int numOutputs,
                                              unsigned int numIndexedTemporaryArrays,
                                              unsigned int numOutputBufferedVertices,
                                              unsigned int numOutputBufferedVertexHeaders,
                                              unsigned int numBufferedOutputRegistersAndHeader,
                                              CGen4GeometryShaderSymbolTable*& out)
{
    return CompleteCreate(new CGen4GeometryShaderSymbolTable(
                              regSize, numTemporaries, numInputs, numOutputs,
                              numIndexedTemporaryArrays, numOutputBufferedVertices,
                              numOutputBufferedVertexHeaders, numBufferedOutputRegistersAndHeader),
                          out);
}

RETVAL CGen4GeometryShaderSymbolTable::Initialize()
{
    const RETVAL base = CGen4ChannelParallelShaderSymbolTable::Initialize();
    // Bit 0 of a result means success. A base failure is passed on unchanged, before any array of
    // this class is touched.
    if ((base & 1) == 0)
    {
        return base;
    }
    // Releasing the old arrays first keeps a repeated Initialize from leaking them.
    Free(m_pOutputBufferedVertices);
    Free(m_pOutputBufferedVertexHeaders);
    if (!AllocateZeroed(m_pOutputBufferedVertices, m_NumOutputBufferedVertices) ||
        !AllocateZeroed(m_pOutputBufferedVertexHeaders, m_NumOutputBufferedVertexHeaders))
    {
        return 8;
    }
    RETVAL result = 1;
    for (unsigned int*& column : m_pBufferedVertices)
    {
        Free(column);
        // The count is widened before it is doubled, since in 32 bits a count of 0x80000000 would
        // wrap to 0.
        if (!AllocateZeroed(column, 2 * uint64_t(m_NumBufferedOutputRegistersAndHeader)))
        {
            result = 8;
        }
    }
    return result;
}

// The column number is checked here because it indexes a plain member array before Read is
// entered. Read gets the entry count and not the doubled allocation size, so with a count of 10
// the valid entries are 0 to 9.
unsigned int CGen4GeometryShaderSymbolTable::BufferedVertices(unsigned int i, unsigned int j) const
{
    return i < kBufferedVertexColumns
               ? Read(m_pBufferedVertices[i], m_NumBufferedOutputRegistersAndHeader, j)
               : 0;
}

void CGen4GeometryShaderSymbolTable::SetBufferedVertices(unsigned int i, unsigned int j,
                                                         unsigned int r)
{
    // A column number of 3 or more drops the write; without this test it would take a pointer from
    // beyond the array.
    if (i < kBufferedVertexColumns)
    {
        Write(m_pBufferedVertices[i], m_NumBufferedOutputRegistersAndHeader, j, r);
    }
}
} // namespace GHAL3D
