// CGen4GeometryShaderSymbolTable.h: GHAL3D::CGen4GeometryShaderSymbolTable, the symbol table
// of a geometry shader compile: the channel-parallel table (with as many scratch sources as
// buffered output registers and header) and the registers of the geometry payload, of the
// vertices the shader buffers before it writes them to the URB, of the URB and stream-output
// messages and of the emit and cut bookkeeping, which the geometry kernel program assigns and
// the geometry stage decomposer reads.
//
// The buffered output vertices, their headers and the three columns of buffered vertices are
// arrays sized at creation and owned by the table; the other entries are fixed. Every entry is
// a register number (the two offsets are counts) and starts at 0; reads outside an array give
// 0, writes outside it are ignored.
#pragma once

#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/core/TGen4RegisterArray.h"

namespace GHAL3D
{
class CGen4GeometryShaderSymbolTable : public CGen4ChannelParallelShaderSymbolTable
{
public:
    static constexpr unsigned int kBufferedVertexColumns = 3;

    // A table holding the caller's reference: 1, or 8 with out null when memory runs out.
    static RETVAL Create(unsigned int regSize, unsigned int numTemporaries, unsigned int numInputs,
                         unsigned int numOutputs, unsigned int numIndexedTemporaryArrays,
                         unsigned int numOutputBufferedVertices,
                         unsigned int numOutputBufferedVertexHeaders,
                         unsigned int numBufferedOutputRegistersAndHeader,
                         CGen4GeometryShaderSymbolTable*& out);

    CGen4GeometryShaderSymbolTable(unsigned int regSize, unsigned int numTemporaries,
                                   unsigned int numInputs, unsigned int numOutputs,
                                   unsigned int numIndexedTemporaryArrays,
                                   unsigned int numOutputBufferedVertices,
                                   unsigned int numOutputBufferedVertexHeaders,
                                   unsigned int numBufferedOutputRegistersAndHeader);
    // Frees the output arrays and the buffered-vertex columns.
    ~CGen4GeometryShaderSymbolTable() override;

    // The channel-parallel Initialize, then the two output arrays (a failure returns 8 at
    // once), then the three buffered-vertex columns (a failing column makes the result 8, and
    // the others are still allocated).
    RETVAL Initialize() override;

    unsigned int GetNumBufferedOutputRegistersAndHeader() const
    {
        return m_NumBufferedOutputRegistersAndHeader;
    }
    unsigned int GetNumOutputBufferedVertices() const { return m_NumOutputBufferedVertices; }
    unsigned int GetNumOutputBufferedVertexHeaders() const
    {
        return m_NumOutputBufferedVertexHeaders;
    }

    unsigned int OutputBufferedVertices(unsigned int i) const
    {
        return Read(m_pOutputBufferedVertices, m_NumOutputBufferedVertices, i);
    }
    void SetOutputBufferedVertices(unsigned int i, unsigned int r)
    {
        Write(m_pOutputBufferedVertices, m_NumOutputBufferedVertices, i, r);
    }
    unsigned int OutputBufferedVertexHeaders(unsigned int i) const
    {
        return Read(m_pOutputBufferedVertexHeaders, m_NumOutputBufferedVertexHeaders, i);
    }
    void SetOutputBufferedVertexHeaders(unsigned int i, unsigned int r)
    {
        Write(m_pOutputBufferedVertexHeaders, m_NumOutputBufferedVertexHeaders, i, r);
    }
    // Column i (below 3), entry j (below the buffered register count).
    unsigned int BufferedVertices(unsigned int i, unsigned int j) const;
    void SetBufferedVertices(unsigned int i, unsigned int j, unsigned int r);

    unsigned int VertexShaderVertexHeader(unsigned int i) const
    {
        return m_VertexShaderVertexHeader.Get(i);
    }
    void SetVertexShaderVertexHeader(unsigned int i, unsigned int r)
    {
        m_VertexShaderVertexHeader.Set(i, r);
    }
    unsigned int URBMessageHeader() const { return m_URBMessageHeader; }
    void SetURBMessageHeader(unsigned int r) { m_URBMessageHeader = r; }
    unsigned int Control() const { return m_Control; }
    void SetControl(unsigned int r) { m_Control = r; }
    unsigned int VertexURBHeaderHI() const { return m_VertexURBHeaderHI; }
    void SetVertexURBHeaderHI(unsigned int r) { m_VertexURBHeaderHI = r; }
    unsigned int VertexURBHeaderLO() const { return m_VertexURBHeaderLO; }
    void SetVertexURBHeaderLO(unsigned int r) { m_VertexURBHeaderLO = r; }
    unsigned int VertexURBHeader4DCoordinates() const { return m_VertexURBHeader4DCoordinates; }
    void SetVertexURBHeader4DCoordinates(unsigned int r) { m_VertexURBHeader4DCoordinates = r; }
    unsigned int VertexURBHeaderClipDistHI() const { return m_VertexURBHeaderClipDistHI; }
    void SetVertexURBHeaderClipDistHI(unsigned int r) { m_VertexURBHeaderClipDistHI = r; }
    unsigned int VertexURBHeaderClipDistLO() const { return m_VertexURBHeaderClipDistLO; }
    void SetVertexURBHeaderClipDistLO(unsigned int r) { m_VertexURBHeaderClipDistLO = r; }
    unsigned int VertexDataControl() const { return m_VertexDataControl; }
    void SetVertexDataControl(unsigned int r) { m_VertexDataControl = r; }
    unsigned int StreamVertexBufferIndex(unsigned int i) const
    {
        return m_StreamVertexBufferIndex.Get(i);
    }
    void SetStreamVertexBufferIndex(unsigned int i, unsigned int r)
    {
        m_StreamVertexBufferIndex.Set(i, r);
    }
    unsigned int InverseW() const { return m_InverseW; }
    void SetInverseW(unsigned int r) { m_InverseW = r; }
    unsigned int InputPrimitiveId(unsigned int i) const { return m_InputPrimitiveId.Get(i); }
    void SetInputPrimitiveId(unsigned int i, unsigned int r) { m_InputPrimitiveId.Set(i, r); }
    unsigned int MaxSVBI() const { return m_MaxSVBI; }
    void SetMaxSVBI(unsigned int r) { m_MaxSVBI = r; }
    unsigned int StreamOutputStatistics() const { return m_StreamOutputStatistics; }
    void SetStreamOutputStatistics(unsigned int r) { m_StreamOutputStatistics = r; }
    unsigned int PayloadR1() const { return m_PayloadR1; }
    void SetPayloadR1(unsigned int r) { m_PayloadR1 = r; }
    unsigned int GetupFromGeometryShaderPayloadR0() const
    {
        return m_GetupFromGeometryShaderPayloadR0;
    }
    void SetGetupFromGeometryShaderPayloadR0(unsigned int r)
    {
        m_GetupFromGeometryShaderPayloadR0 = r;
    }
    unsigned int NumGeometryShaderPrimitives() const { return m_NumGeometryShaderPrimitives; }
    void SetNumGeometryShaderPrimitives(unsigned int r) { m_NumGeometryShaderPrimitives = r; }
    unsigned int NumSOPrimsWritten() const { return m_NumSOPrimsWritten; }
    void SetNumSOPrimsWritten(unsigned int r) { m_NumSOPrimsWritten = r; }
    unsigned int BitSet(unsigned int i) const { return m_BitSet.Get(i); }
    void SetBitSet(unsigned int i, unsigned int r) { m_BitSet.Set(i, r); }
    unsigned int BitPos() const { return m_BitPos; }
    void SetBitPos(unsigned int r) { m_BitPos = r; }
    unsigned int OutputCounter() const { return m_OutputCounter; }
    void SetOutputCounter(unsigned int r) { m_OutputCounter = r; }
    bool IsBufferedOutputGRFsLimitExceeded() const { return m_BufferedOutputGRFsLimitExceeded; }
    void SetBufferedOutputGRFsLimitExceeded(bool exceeded)
    {
        m_BufferedOutputGRFsLimitExceeded = exceeded;
    }
    unsigned int OutputBufferedVerticesOffset() const { return m_OutputBufferedVerticesOffset; }
    void SetOutputBufferedVerticesOffset(unsigned int n) { m_OutputBufferedVerticesOffset = n; }
    unsigned int OutputBufferedVertexHeadersOffset() const
    {
        return m_OutputBufferedVertexHeadersOffset;
    }
    void SetOutputBufferedVertexHeadersOffset(unsigned int n)
    {
        m_OutputBufferedVertexHeadersOffset = n;
    }

private:
    unsigned int* m_pOutputBufferedVertices = nullptr;
    unsigned int* m_pOutputBufferedVertexHeaders = nullptr;
    // Made with room for two words per entry, of which the first is used.
    unsigned int* m_pBufferedVertices[kBufferedVertexColumns] = {};
    unsigned int m_NumOutputBufferedVertices;
    unsigned int m_NumOutputBufferedVertexHeaders;
    unsigned int m_NumBufferedOutputRegistersAndHeader;
    TGen4RegisterArray<6> m_VertexShaderVertexHeader;
    unsigned int m_URBMessageHeader = 0;
    unsigned int m_Control = 0;
    unsigned int m_VertexURBHeaderHI = 0;
    unsigned int m_VertexURBHeaderLO = 0;
    unsigned int m_VertexURBHeader4DCoordinates = 0;
    unsigned int m_VertexURBHeaderClipDistHI = 0;
    unsigned int m_VertexURBHeaderClipDistLO = 0;
    unsigned int m_VertexDataControl = 0;
    TGen4RegisterArray<4> m_StreamVertexBufferIndex;
    unsigned int m_InverseW = 0;
    TGen4RegisterArray<6> m_InputPrimitiveId;
    unsigned int m_MaxSVBI = 0;
    unsigned int m_StreamOutputStatistics = 0;
    unsigned int m_PayloadR1 = 0;
    unsigned int m_GetupFromGeometryShaderPayloadR0 = 0;
    unsigned int m_NumGeometryShaderPrimitives = 0;
    unsigned int m_NumSOPrimsWritten = 0;
    TGen4RegisterArray<8> m_BitSet;
    unsigned int m_BitPos = 0;
    unsigned int m_OutputCounter = 0;
    bool m_BufferedOutputGRFsLimitExceeded = false;
    unsigned int m_OutputBufferedVerticesOffset = 0;
    unsigned int m_OutputBufferedVertexHeadersOffset = 0;
};
} // namespace GHAL3D
