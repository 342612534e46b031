// CGen4VertexShaderSymbolTable.h: GHAL3D::CGen4VertexShaderSymbolTable, the symbol table of a
// vertex shader compile: the channel-parallel table with 34 scratch sources and the registers
// of the vertex URB entry header (its low and high halves, the optional clip-distance halves
// and the 4D NDC position) and of the point-width constants, which the vertex kernel program
// assigns and the vertex stage decomposer reads when it writes the URB entry. Every entry is a
// register number and starts at 0.
#pragma once

#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"

namespace GHAL3D
{
class CGen4VertexShaderSymbolTable : public CGen4ChannelParallelShaderSymbolTable
{
public:
    static constexpr unsigned int kNumCPScratchSources = 34;

    // A table holding the caller's reference, initialised as the channel-parallel table: 1,
    // or 8 with out null when memory runs out.
    static RETVAL Create(unsigned int regSize, unsigned int numTemporaries, unsigned int numInputs,
                         unsigned int numOutputs, unsigned int numIndexedTemporaryArrays,
                         CGen4VertexShaderSymbolTable*& out);

    CGen4VertexShaderSymbolTable(unsigned int regSize, unsigned int numTemporaries,
                                 unsigned int numInputs, unsigned int numOutputs,
                                 unsigned int numIndexedTemporaryArrays);

    unsigned int VUEHeaderL() const { return m_VUEHeaderL; }
    void SetVUEHeaderL(unsigned int r) { m_VUEHeaderL = r; }
    unsigned int VUEHeaderH() const { return m_VUEHeaderH; }
    void SetVUEHeaderH(unsigned int r) { m_VUEHeaderH = r; }
    unsigned int VUEHeaderOptClipDistL() const { return m_VUEHeaderOptClipDistL; }
    void SetVUEHeaderOptClipDistL(unsigned int r) { m_VUEHeaderOptClipDistL = r; }
    unsigned int VUEHeaderOptClipDistH() const { return m_VUEHeaderOptClipDistH; }
    void SetVUEHeaderOptClipDistH(unsigned int r) { m_VUEHeaderOptClipDistH = r; }
    unsigned int VUEHeader4DNDCSpacePosition() const { return m_VUEHeader4DNDCSpacePosition; }
    void SetVUEHeader4DNDCSpacePosition(unsigned int r) { m_VUEHeader4DNDCSpacePosition = r; }
    unsigned int PointWidthConstants() const { return m_PointWidthConstants; }
    void SetPointWidthConstants(unsigned int r) { m_PointWidthConstants = r; }

private:
    unsigned int m_VUEHeaderL = 0;
    unsigned int m_VUEHeaderH = 0;
    unsigned int m_VUEHeaderOptClipDistL = 0;
    unsigned int m_VUEHeaderOptClipDistH = 0;
    unsigned int m_VUEHeader4DNDCSpacePosition = 0;
    unsigned int m_PointWidthConstants = 0;
};
} // namespace GHAL3D
