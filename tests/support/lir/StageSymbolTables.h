// StageSymbolTables.h: fillers of the stage symbol tables for the decomposer tests, with
// register numbers a test can recognise in a dump and compute by hand. The channel-serial
// (pixel) table comes in its three dispatch shapes:
//
//   lirtest::SPixelSymbolTable t(lirtest::EPixelShape::SIMD32);   // 2 passes, 2 registers
//   CGen4PixelShaderDecomposer::Create(ghal, platform, t.shape.executionSize, shader, &key,
//                                      t.table, d);
//   ... EXPECT_EQ(copy->GetRegSource(0, 1), lirtest::csreg::D(0, 2, 1, 1)) ...
//
// The vertex table comes in the shapes the vertex kernel program gives it (with or without the
// point-width constants and the family-7 4D position register):
//
//   lirtest::SVertexShape shape;  shape.pointWidthConstants = false;
//   lirtest::SVertexSymbolTable t(shape);
//   ... EXPECT_EQ(copy->GetRegDestination(0, 0), lirtest::vsreg::S(3, 0)) ...
//
// Every entry of the table is set, so an accessor answers 0 only outside its array (and, in
// the vertex shape, for an entry the shape leaves out).
#pragma once

#include "GHAL3D/gen4/lir/core/CGen4GeometryShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/core/CGen4PixelShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/core/CGen4VertexShaderSymbolTable.h"

namespace lirtest
{
// The register numbers of the channel-serial entries (c channel, h pass, k register of the
// value): recognisable bands that never meet.
namespace csreg
{
constexpr unsigned int Temporary(unsigned int t, unsigned int c, unsigned int h, unsigned int k)
{
    return 10000 + 16 * t + 4 * c + 2 * h + k;
}
constexpr unsigned int Input(unsigned int t, unsigned int c, unsigned int h, unsigned int k)
{
    return 20000 + 16 * t + 4 * c + 2 * h + k;
}
constexpr unsigned int Output(unsigned int t, unsigned int c, unsigned int h, unsigned int k)
{
    return 30000 + 16 * t + 4 * c + 2 * h + k;
}
// Source slots a < 9 and destination slots a < 2.
constexpr unsigned int S(unsigned int a, unsigned int c, unsigned int h, unsigned int k)
{
    return 1000 + 16 * a + 4 * c + 2 * h + k;
}
constexpr unsigned int D(unsigned int a, unsigned int c, unsigned int h, unsigned int k)
{
    return 1200 + 16 * a + 4 * c + 2 * h + k;
}
constexpr unsigned int F(unsigned int f, unsigned int h)
{
    return 1300 + 2 * f + h;
}
constexpr unsigned int T(unsigned int c, unsigned int h)
{
    return 1310 + 2 * c + h;
}
constexpr unsigned int Predicate(unsigned int c, unsigned int h)
{
    return 1320 + 2 * c + h;
}
// Input lookup table a, pass h, register k (the table's InputLookupTable(a, h, k)).
constexpr unsigned int InputLookupTable(unsigned int a, unsigned int h, unsigned int k)
{
    return 1330 + 4 * a + 2 * h + k;
}
// The register of IR constant register i.
constexpr unsigned int Constant(unsigned int i)
{
    return 1400 + i;
}
// The message header of pass h.
constexpr unsigned int PayloadR0(unsigned int h)
{
    return 1 + h;
}
constexpr unsigned int PayloadR1(unsigned int h)
{
    return 3 + h;
}
} // namespace csreg

// The register numbers of the pixel payload and setup entries (h pass, i register of a value,
// j register of an interleaved pair, r input or clip-distance register, c channel), in a band
// below the channel-serial ones. Setup registers hold two channels: c / 2 picks the register.
namespace psreg
{
constexpr unsigned int InterpolatedDepth(unsigned int h, unsigned int i)
{
    return 500 + 2 * h + i;
}
constexpr unsigned int AntialiasAlphaDestinationStencil(unsigned int h)
{
    return 510 + h;
}
constexpr unsigned int DestinationDepth(unsigned int h, unsigned int i)
{
    return 520 + 2 * h + i;
}
constexpr unsigned int kRenderTargetConstants = 530;
constexpr unsigned int kFogConstants = 531;
constexpr unsigned int kPositionInterpolant = 540;
// i 0 and 1: the perspective pair's register; 2 and 3: the linear pair's.
constexpr unsigned int BarycentricInterpolant(unsigned int i)
{
    return 541 + i / 2;
}
constexpr unsigned int ClipDistanceInterpolant(unsigned int r, unsigned int c)
{
    return 550 + 2 * r + c / 2;
}
constexpr unsigned int InputInterpolant(unsigned int r, unsigned int c)
{
    return 600 + 2 * r + c / 2;
}
constexpr unsigned int PixelDeltaX(unsigned int h, unsigned int i)
{
    return 700 + 2 * h + i;
}
constexpr unsigned int PixelDeltaY(unsigned int h, unsigned int i)
{
    return 710 + 2 * h + i;
}
constexpr unsigned int PixelInvW(unsigned int h, unsigned int i)
{
    return 720 + 2 * h + i;
}
constexpr unsigned int PixelW(unsigned int h, unsigned int i)
{
    return 730 + 2 * h + i;
}
constexpr unsigned int Fog(unsigned int h, unsigned int i)
{
    return 740 + 2 * h + i;
}
constexpr unsigned int PixelDeltaXY(unsigned int h, unsigned int j)
{
    return 750 + 4 * h + j;
}
constexpr unsigned int InterleavedNonPerspectiveB0B1(unsigned int h, unsigned int j)
{
    return 760 + 4 * h + j;
}
constexpr unsigned int InterleavedPerspectiveB0B1(unsigned int h, unsigned int j)
{
    return 770 + 4 * h + j;
}
} // namespace psreg

enum class EPixelShape
{
    SIMD8,  // execution size 8, 1 pass, 1 register per value
    SIMD16, // 16, 1 pass, 2 registers
    SIMD32, // 16, 2 passes, 2 registers
};

struct SPixelShape
{
    unsigned int executionSize;
    unsigned int passes;
    unsigned int regSize;
};
SPixelShape ShapeOf(EPixelShape shape);

// Sets every entry of the channel-serial table to its csreg number.
void FillChannelSerialTable(GHAL3D::CGen4ChannelSerialShaderSymbolTable& table);
// Sets the pixel payload and setup entries to their psreg numbers.
void FillPixelPayloadTable(GHAL3D::CGen4PixelShaderSymbolTable& table);

// A filled pixel symbol table of the shape, deleted at the end of the scope.
struct SPixelSymbolTable
{
    GHAL3D::CGen4PixelShaderSymbolTable* table = nullptr;
    SPixelShape shape;
    explicit SPixelSymbolTable(EPixelShape s, unsigned int temporaries = 4, unsigned int inputs = 4,
                               unsigned int outputs = 4, unsigned int arrays = 0);
    ~SPixelSymbolTable();
    SPixelSymbolTable(const SPixelSymbolTable&) = delete;
    SPixelSymbolTable& operator=(const SPixelSymbolTable&) = delete;
    GHAL3D::CGen4PixelShaderSymbolTable* operator->() const { return table; }
};
// ----- the vertex shape -----

// The register numbers of the vertex table's entries (i register, c part of a row): bands that
// never meet. Entries a shape leaves out are 0, as the kernel program leaves them.
namespace vsreg
{
constexpr unsigned int kPayloadR0 = 1;
constexpr unsigned int kPrimitiveId = 2;
constexpr unsigned int kVUEHeaderL = 10;
constexpr unsigned int kVUEHeaderH = 11;
constexpr unsigned int kVUEHeader4DNDCSpacePosition = 12;
constexpr unsigned int kPointWidthConstants = 13;
constexpr unsigned int Temporary(unsigned int i)
{
    return 100 + i;
}
constexpr unsigned int Input(unsigned int i)
{
    return 200 + i;
}
constexpr unsigned int Output(unsigned int i)
{
    return 300 + i;
}
constexpr unsigned int S(unsigned int i, unsigned int c)
{
    return 1000 + 8 * i + c;
}
constexpr unsigned int D(unsigned int i, unsigned int c)
{
    return 1400 + 8 * i + c;
}
constexpr unsigned int T(unsigned int c)
{
    return 1440 + c;
}
constexpr unsigned int F(unsigned int i)
{
    return 1450 + i;
}
constexpr unsigned int kPredicate = 1452;
constexpr unsigned int Constant(unsigned int i)
{
    return 1500 + i;
}
} // namespace vsreg

// What the vertex kernel program puts into the table besides the shader's registers.
struct SVertexShape
{
    unsigned int temporaries = 8;
    unsigned int inputs = 8;
    unsigned int outputs = 8;
    // Indexed-input scratch registers before the output region (the output scratch base).
    unsigned int inputScratch = 8;
    // The point-width constants (the key's clamp or default-depth bit).
    bool pointWidthConstants = true;
    // The family-7 4D position register.
    bool fourD = true;
    // The call stack's size (its location is register 3).
    unsigned int ipStackSize = 0;
};

// Sets every entry of the vertex table to its vsreg number (the optional ones as the shape
// says); for the kernel without a shader VUEHeaderL and VUEHeaderH stand for the payload
// registers that deliver the header, and Input(i) for the delivered elements.
void FillVertexTable(GHAL3D::CGen4VertexShaderSymbolTable& table, const SVertexShape& shape);

// A filled vertex symbol table of the shape, deleted at the end of the scope.
struct SVertexSymbolTable
{
    GHAL3D::CGen4VertexShaderSymbolTable* table = nullptr;
    SVertexShape shape;
    explicit SVertexSymbolTable(const SVertexShape& s = SVertexShape());
    ~SVertexSymbolTable();
    SVertexSymbolTable(const SVertexSymbolTable&) = delete;
    SVertexSymbolTable& operator=(const SVertexSymbolTable&) = delete;
    GHAL3D::CGen4VertexShaderSymbolTable* operator->() const { return table; }
};
// The register numbers of the geometry table (two registers a value: a pair's second register
// is the first + 1, and every pair below is left room for it).
namespace gsreg
{
constexpr unsigned int kPayloadR0 = 2; // and 3
constexpr unsigned int kPayloadR1 = 4;
constexpr unsigned int kGetupPayloadR0 = 6; // and 7
constexpr unsigned int kPrimitiveId = 10;   // and 11
constexpr unsigned int InputPrimitiveId(unsigned int i)
{
    return 20 + 2 * i;
}
// Input vertex i's header rows (four: LO, HI, the 4D position twice).
constexpr unsigned int VertexShaderVertexHeader(unsigned int i)
{
    return 40 + 4 * i;
}
constexpr unsigned int kVertexURBHeaderLO = 70;
constexpr unsigned int kVertexURBHeaderHI = 72;
constexpr unsigned int kVertexURBHeader4DCoordinates = 74;
constexpr unsigned int kInverseW = 76; // and 77
constexpr unsigned int kURBMessageHeader = 80;
constexpr unsigned int kControl = 82;
constexpr unsigned int kVertexURBHeaderClipDistLO = 84;
constexpr unsigned int kVertexURBHeaderClipDistHI = 86;
constexpr unsigned int kVertexDataControl = 88;
constexpr unsigned int StreamVertexBufferIndex(unsigned int i)
{
    return 90 + 2 * i;
}
constexpr unsigned int kMaxSVBI = 98;
constexpr unsigned int kStreamOutputStatistics = 100;
constexpr unsigned int kNumGeometryShaderPrimitives = 102;
constexpr unsigned int kNumSOPrimsWritten = 104;
constexpr unsigned int BitSet(unsigned int i)
{
    return 110 + 2 * i;
}
constexpr unsigned int kBitPos = 126;
constexpr unsigned int kOutputCounter = 128;
constexpr unsigned int F(unsigned int i)
{
    return 130 + 2 * i;
}
constexpr unsigned int kPredicate = 134;
// The byte offsets of the register vertex buffer's run-time addressing.
constexpr unsigned int kOutputBufferedVertexHeadersOffset = 136;
constexpr unsigned int kOutputBufferedVerticesOffset = 138;
constexpr unsigned int Constant(unsigned int i)
{
    return 140 + i;
}
constexpr unsigned int Temporary(unsigned int i)
{
    return 400 + 2 * i;
}
constexpr unsigned int Input(unsigned int i)
{
    return 600 + 2 * i;
}
constexpr unsigned int Output(unsigned int i)
{
    return 800 + 2 * i;
}
// Source slots i below the table's scratch-source count, c below 8.
constexpr unsigned int S(unsigned int i, unsigned int c)
{
    return 1000 + 8 * i + c;
}
constexpr unsigned int D(unsigned int i, unsigned int c)
{
    return 1400 + 8 * i + c;
}
constexpr unsigned int T(unsigned int c)
{
    return 1440 + c;
}
constexpr unsigned int I(unsigned int i)
{
    return 1450 + i;
}
// Output vertex v's buffered registers, headers and the three buffered-vertex columns.
constexpr unsigned int OutputBufferedVertices(unsigned int i)
{
    return 1500 + i;
}
constexpr unsigned int OutputBufferedVertexHeaders(unsigned int i)
{
    return 1700 + i;
}
constexpr unsigned int BufferedVertices(unsigned int column, unsigned int j)
{
    return 1800 + 100 * column + j;
}
} // namespace gsreg

// The shape of a geometry table: its maps, its buffering (in registers, or in scratch once the
// buffered output registers exceed what the kernel can keep) and its staging slots (the
// buffered output registers and header, 36 by default).
struct SGeometryShape
{
    unsigned int temporaries = 4;
    unsigned int inputs = 4;
    unsigned int outputs = 8;
    unsigned int arrays = 0;
    unsigned int bufferedVertices = 6;
    unsigned int bufferedHeaders = 6;
    unsigned int stagingSlots = 36;
    bool scratchBuffering = false;
};

// Sets every entry of the geometry table to its gsreg number.
void FillGeometryTable(GHAL3D::CGen4GeometryShaderSymbolTable& table);

// A filled geometry symbol table (two registers a value), deleted at the end of the scope.
struct SGeometrySymbolTable
{
    GHAL3D::CGen4GeometryShaderSymbolTable* table = nullptr;
    SGeometryShape shape;
    explicit SGeometrySymbolTable(const SGeometryShape& s = SGeometryShape());
    ~SGeometrySymbolTable();
    SGeometrySymbolTable(const SGeometrySymbolTable&) = delete;
    SGeometrySymbolTable& operator=(const SGeometrySymbolTable&) = delete;
    GHAL3D::CGen4GeometryShaderSymbolTable* operator->() const { return table; }
};
} // namespace lirtest
