// StageSymbolTables.cpp: the stage symbol-table fillers.
#include "support/lir/StageSymbolTables.h"

#include <gtest/gtest.h>

using namespace GHAL3D;

namespace lirtest
{
// Fills pixel, vertex and geometry symbol tables with register numbers computed by the csreg,
// psreg, vsreg and gsreg helpers, so a test can name the register behind an entry through the same
// helper. Each table struct creates its table in the constructor, fills it if one came back, and
// deletes it in the destructor. The pixel table is filled in two steps, first its channel-serial
// part and then its payload. Many loops take their bounds from the table itself, so the counts
// given at creation decide how much is set; others run over fixed ranges.
SPixelShape ShapeOf(EPixelShape shape)
{
    switch (shape)
    {
    case EPixelShape::SIMD8:
        return {8, 1, 1};
    case EPixelShape::SIMD16:
        return {16, 1, 2};
    case EPixelShape::SIMD32:
    default:
        // This differs from SIMD16 only in the second number, 2 instead of 1. A value outside the
        // enumeration also lands here, so the function returns on every path.
        return {16, 2, 2};
    }
}

void FillChannelSerialTable(CGen4ChannelSerialShaderSymbolTable& table)
{
    // The bound is the class constant, not the number of passes the table was created with, so h
    // covers the same range for every shape.
    constexpr unsigned int kPasses = CGen4ChannelSerialShaderSymbolTable::kPasses;
    for (unsigned int c = 0; c < 4; ++c)
    {
        for (unsigned int h = 0; h < kPasses; ++h)
        {
            for (unsigned int k = 0; k < 2; ++k)
            {
                // The counts for temporaries, inputs and outputs are read from the table; a count
                // of 0 sets nothing.
                for (unsigned int t = 0; t < table.GetNumTemporaries(); ++t)
                {
                    table.SetTemporary(t, c, h, k, csreg::Temporary(t, c, h, k));
                }
                for (unsigned int t = 0; t < table.GetNumInputs(); ++t)
                {
                    table.SetInput(t, c, h, k, csreg::Input(t, c, h, k));
                }
                for (unsigned int t = 0; t < table.GetNumOutputs(); ++t)
                {
                    table.SetOutput(t, c, h, k, csreg::Output(t, c, h, k));
                }
                // The ranges for S and D are fixed at 9 and 2 and do not depend on the counts
                // chosen at creation.
                for (unsigned int a = 0; a < 9; ++a)
                {
                    table.SetS(a, c, h, k, csreg::S(a, c, h, k));
                }
                for (unsigned int a = 0; a < 2; ++a)
                {
                    table.SetD(a, c, h, k, csreg::D(a, c, h, k));
                }
            }
            // The predicate has no k index, so it is set outside that loop, once for each c and h.
            table.SetPredicate(0, c, h, csreg::Predicate(c, h));
            // F, T and the input lookup tables are set for c 0 and 1 only; the other two rounds
            // skip them.
            if (c < 2)
            {
                table.SetF(c, h, csreg::F(c, h));
                table.SetT(0, c, h, csreg::T(c, h));
                for (unsigned int a = 0; a < 2; ++a)
                {
                    table.SetInputLookupTable(a, c, h, csreg::InputLookupTable(a, c, h));
                }
            }
        }
    }
    // Constant registers depend on neither channel nor pass, so they stand outside the nested
    // loops.
    for (unsigned int i = 0; i < GHAL3D::CGen4ShaderSymbolTable::kNumConstantRegisters; ++i)
    {
        table.SetConstantRegister(i, csreg::Constant(i));
    }
    for (unsigned int h = 0; h < kPasses; ++h)
    {
        table.SetPayloadR0(h, csreg::PayloadR0(h));
        table.SetPayloadR1(h, csreg::PayloadR1(h));
    }
}

SPixelSymbolTable::SPixelSymbolTable(EPixelShape s, unsigned int temporaries, unsigned int inputs,
                                     unsigned int outputs, unsigned int arrays)
    : shape(ShapeOf(s))
{
    EXPECT_EQ(CGen4PixelShaderSymbolTable::Create(shape.passes, shape.regSize, temporaries, inputs,
                                                  outputs, arrays, table),
              1u);
    // EXPECT_EQ records a failure but does not stop, so this test keeps a failed creation from
    // dereferencing a null table.
    if (table != nullptr)
    {
        // The table is passed here as its channel-serial base, which knows nothing of the pixel
        // payload; the second call adds that part.
        FillChannelSerialTable(*table);
        FillPixelPayloadTable(*table);
    }
}

void FillPixelPayloadTable(CGen4PixelShaderSymbolTable& t)
{
    t.SetRenderTargetConstants(psreg::kRenderTargetConstants);
    t.SetFogConstants(psreg::kFogConstants);
    for (unsigned int i = 0; i < 4; ++i)
    {
        // All four position interpolants get the same number, whereas the barycentric ones depend
        // on i. A test therefore cannot tell the four apart by register.
        t.SetPositionInterpolant(i, psreg::kPositionInterpolant);
        t.SetBarycentricInterpolant(i, psreg::BarycentricInterpolant(i));
        for (unsigned int r = 0; r < CGen4PixelShaderSymbolTable::kMaxClipDistanceInputs; ++r)
        {
            t.SetClipDistanceInterpolant(r, i, psreg::ClipDistanceInterpolant(r, i));
        }
        // All 32 input interpolants are set for each i, 128 entries in all, however many inputs
        // the table was created with.
        for (unsigned int r = 0; r < 32; ++r)
        {
            t.SetInputInterpolant(r, i, psreg::InputInterpolant(r, i));
        }
    }
    // Both values of h are filled even for a shape with one pass, so the payload numbers do not
    // vary with the shape.
    for (unsigned int h = 0; h < 2; ++h)
    {
        t.SetAntialiasAlphaDestinationStencil(h, psreg::AntialiasAlphaDestinationStencil(h));
        for (unsigned int i = 0; i < 2; ++i)
        {
            t.SetInterpolatedDepth(h, i, psreg::InterpolatedDepth(h, i));
            t.SetDestinationDepth(h, i, psreg::DestinationDepth(h, i));
            t.SetPixelDeltaX(h, i, psreg::PixelDeltaX(h, i));
            t.SetPixelDeltaY(h, i, psreg::PixelDeltaY(h, i));
            t.SetPixelInvW(h, i, psreg::PixelInvW(h, i));
            t.SetPixelW(h, i, psreg::PixelW(h, i));
            t.SetFog(h, i, psreg::Fog(h, i));
        }
        // These take four values of j where the group above takes two of i: 8 entries each against
        // 4.
        for (unsigned int j = 0; j < 4; ++j)
        {
            t.SetPixelDeltaXY(h, j, psreg::PixelDeltaXY(h, j));
            t.SetInterleavedNonPerspectiveB0B1(h, j, psreg::InterleavedNonPerspectiveB0B1(h, j));
            t.SetInterleavedPerspectiveB0B1(h, j, psreg::InterleavedPerspectiveB0B1(h, j));
        }
    }
}

SPixelSymbolTable::~SPixelSymbolTable()
{
    CGen4PixelShaderSymbolTable::Delete(table);
}
// ----- the vertex shape -----

void FillVertexTable(CGen4VertexShaderSymbolTable& t, const SVertexShape& shape)
{
    t.SetPayloadR0(vsreg::kPayloadR0);
    t.SetPrimitiveId(vsreg::kPrimitiveId);
    t.SetVUEHeaderL(vsreg::kVUEHeaderL);
    t.SetVUEHeaderH(vsreg::kVUEHeaderH);
    // This entry and the next depend on the shape: a flag that is off writes 0 in place of the
    // register number.
    t.SetVUEHeader4DNDCSpacePosition(shape.fourD ? vsreg::kVUEHeader4DNDCSpacePosition : 0);
    t.SetPointWidthConstants(shape.pointWidthConstants ? vsreg::kPointWidthConstants : 0);
    for (unsigned int i = 0; i < t.GetNumTemporaries(); ++i)
    {
        t.SetTemporary(i, vsreg::Temporary(i));
    }
    for (unsigned int i = 0; i < t.GetNumInputs(); ++i)
    {
        t.SetInput(i, vsreg::Input(i));
    }
    for (unsigned int i = 0; i < t.GetNumOutputs(); ++i)
    {
        t.SetOutput(i, vsreg::Output(i));
    }
    for (unsigned int c = 0; c < CGen4ChannelParallelShaderSymbolTable::kColumns; ++c)
    {
        // The number of S entries in a column comes from the table, while D has a fixed four and T
        // only index 0.
        for (unsigned int i = 0; i < t.GetNumCPScratchSources(); ++i)
        {
            t.SetS(i, c, vsreg::S(i, c));
        }
        for (unsigned int i = 0; i < 4; ++i)
        {
            t.SetD(i, c, vsreg::D(i, c));
        }
        t.SetT(0, c, vsreg::T(c));
    }
    t.SetF(0, vsreg::F(0));
    t.SetF(1, vsreg::F(1));
    t.SetPredicate(0, vsreg::kPredicate);
    for (unsigned int i = 0; i < CGen4ShaderSymbolTable::kNumConstantRegisters; ++i)
    {
        t.SetConstantRegister(i, vsreg::Constant(i));
    }
    // The allocation calls take no register number, so what matters is how often they run: an
    // inputScratch of 3 makes three calls.
    for (unsigned int i = 0; i < shape.inputScratch; ++i)
    {
        t.AllocateIndexedInputScratchRegister();
    }
    // Each output gets one allocation, with no shape field to turn it off: a table with 8 outputs
    // makes eight calls.
    for (unsigned int i = 0; i < t.GetNumOutputs(); ++i)
    {
        t.AllocateIndexedOutputScratchRegister();
    }
    t.SetIPStackSize(shape.ipStackSize);
    // The location is 3 only when there is a stack; a size of 0 sets the location to 0 as well.
    t.SetIPStackLocation(shape.ipStackSize != 0 ? 3 : 0);
}

SVertexSymbolTable::SVertexSymbolTable(const SVertexShape& s) : shape(s)
{
    EXPECT_EQ(CGen4VertexShaderSymbolTable::Create(1, s.temporaries, s.inputs, s.outputs, 0, table),
              1u);
    if (table != nullptr)
    {
        // The shape goes along because the optional entries, the input scratch and the stack size
        // cannot be read from the table's counts.
        FillVertexTable(*table, s);
    }
}

SVertexSymbolTable::~SVertexSymbolTable()
{
    CGen4VertexShaderSymbolTable::Delete(table);
}
// ----- the geometry table -----

void FillGeometryTable(CGen4GeometryShaderSymbolTable& t)
{
    t.SetPayloadR0(gsreg::kPayloadR0);
    t.SetPayloadR1(gsreg::kPayloadR1);
    t.SetGetupFromGeometryShaderPayloadR0(gsreg::kGetupPayloadR0);
    t.SetPrimitiveId(gsreg::kPrimitiveId);
    // Six entries of each kind are set whatever number of inputs the table was created with.
    for (unsigned int i = 0; i < 6; ++i)
    {
        t.SetInputPrimitiveId(i, gsreg::InputPrimitiveId(i));
        t.SetVertexShaderVertexHeader(i, gsreg::VertexShaderVertexHeader(i));
    }
    t.SetVertexURBHeaderLO(gsreg::kVertexURBHeaderLO);
    t.SetVertexURBHeaderHI(gsreg::kVertexURBHeaderHI);
    t.SetVertexURBHeader4DCoordinates(gsreg::kVertexURBHeader4DCoordinates);
    t.SetInverseW(gsreg::kInverseW);
    t.SetURBMessageHeader(gsreg::kURBMessageHeader);
    t.SetControl(gsreg::kControl);
    t.SetVertexURBHeaderClipDistLO(gsreg::kVertexURBHeaderClipDistLO);
    t.SetVertexURBHeaderClipDistHI(gsreg::kVertexURBHeaderClipDistHI);
    t.SetVertexDataControl(gsreg::kVertexDataControl);
    for (unsigned int i = 0; i < 4; ++i)
    {
        t.SetStreamVertexBufferIndex(i, gsreg::StreamVertexBufferIndex(i));
    }
    t.SetMaxSVBI(gsreg::kMaxSVBI);
    t.SetStreamOutputStatistics(gsreg::kStreamOutputStatistics);
    t.SetNumGeometryShaderPrimitives(gsreg::kNumGeometryShaderPrimitives);
    t.SetNumSOPrimsWritten(gsreg::kNumSOPrimsWritten);
    for (unsigned int i = 0; i < 8; ++i)
    {
        t.SetBitSet(i, gsreg::BitSet(i));
    }
    t.SetBitPos(gsreg::kBitPos);
    t.SetOutputCounter(gsreg::kOutputCounter);
    t.SetOutputBufferedVertexHeadersOffset(gsreg::kOutputBufferedVertexHeadersOffset);
    t.SetOutputBufferedVerticesOffset(gsreg::kOutputBufferedVerticesOffset);
    t.SetF(0, gsreg::F(0));
    t.SetF(1, gsreg::F(1));
    t.SetPredicate(0, gsreg::kPredicate);
    for (unsigned int i = 0; i < GHAL3D::CGen4ShaderSymbolTable::kNumConstantRegisters; ++i)
    {
        t.SetConstantRegister(i, gsreg::Constant(i));
    }
    // From here on the fill mixes counts read from the table with fixed ranges, so a larger shape
    // sets more temporaries, inputs and outputs without a change here.
    for (unsigned int i = 0; i < t.GetNumTemporaries(); ++i)
    {
        t.SetTemporary(i, gsreg::Temporary(i));
    }
    for (unsigned int i = 0; i < t.GetNumInputs(); ++i)
    {
        t.SetInput(i, gsreg::Input(i));
    }
    for (unsigned int i = 0; i < t.GetNumOutputs(); ++i)
    {
        t.SetOutput(i, gsreg::Output(i));
    }
    for (unsigned int c = 0; c < CGen4ChannelParallelShaderSymbolTable::kColumns; ++c)
    {
        for (unsigned int i = 0; i < t.GetNumCPScratchSources(); ++i)
        {
            t.SetS(i, c, gsreg::S(i, c));
        }
        for (unsigned int i = 0; i < 4; ++i)
        {
            t.SetD(i, c, gsreg::D(i, c));
        }
        t.SetT(0, c, gsreg::T(c));
    }
    for (unsigned int i = 0; i < 32; ++i)
    {
        t.SetI(i, gsreg::I(i));
    }
    // The buffered vertices and their headers have separate counts, so either loop may run without
    // the other; a count of 0 leaves that group unset.
    for (unsigned int i = 0; i < t.GetNumOutputBufferedVertices(); ++i)
    {
        t.SetOutputBufferedVertices(i, gsreg::OutputBufferedVertices(i));
    }
    for (unsigned int i = 0; i < t.GetNumOutputBufferedVertexHeaders(); ++i)
    {
        t.SetOutputBufferedVertexHeaders(i, gsreg::OutputBufferedVertexHeaders(i));
    }
    for (unsigned int c = 0; c < CGen4GeometryShaderSymbolTable::kBufferedVertexColumns; ++c)
    {
        // The inner count includes the header as well as the output registers, and each column
        // repeats it: a count of 5 sets 5 entries in every column.
        for (unsigned int j = 0; j < t.GetNumBufferedOutputRegistersAndHeader(); ++j)
        {
            t.SetBufferedVertices(c, j, gsreg::BufferedVertices(c, j));
        }
    }
}

SGeometrySymbolTable::SGeometrySymbolTable(const SGeometryShape& s) : shape(s)
{
    EXPECT_EQ(CGen4GeometryShaderSymbolTable::Create(2, s.temporaries, s.inputs, s.outputs,
                                                     s.arrays, s.bufferedVertices,
                                                     s.bufferedHeaders, s.stagingSlots, table),
              1u);
    if (table != nullptr)
    {
        // FillGeometryTable is not given the shape and does not write this flag, so it is set
        // here, directly from scratchBuffering rather than worked out from the register counts.
        table->SetBufferedOutputGRFsLimitExceeded(s.scratchBuffering);
        FillGeometryTable(*table);
    }
}

SGeometrySymbolTable::~SGeometrySymbolTable()
{
    // The struct owns the table, so a pointer taken from it must not be used after this point.
    CGen4GeometryShaderSymbolTable::Delete(table);
}
} // namespace lirtest
