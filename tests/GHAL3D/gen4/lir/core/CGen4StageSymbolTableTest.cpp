// Tests of the stage symbol tables: the pixel table's per-pass entries under the Gen6 SIMD32
// form with control flow, the bounds of every array, the scratch-source counts of the vertex
// and geometry tables, the geometry table's owned arrays, and creation under allocation
// failure.
#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/core/CGen4GeometryShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/core/CGen4PixelShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/core/CGen4VertexShaderSymbolTable.h"
#include "support/AllocFailure.h"

using namespace GHAL3D;

// A read takes a pass argument that the Gen6 form overrides with the current decomposer pass,
// while a setter goes by its own argument. The test therefore stores different values per pass
// first, then switches the form on and moves the current pass, so that each value read tells which
// entry it came from.
TEST(CGen4StageSymbolTable, PixelEntriesByPass)
{
    CGen4PixelShaderSymbolTable* t = nullptr;
    ASSERT_EQ(CGen4PixelShaderSymbolTable::Create(2, 2, 3, 2, 1, 0, t), 1u);
    EXPECT_EQ(t->GetRefCount(), 1u);
    EXPECT_EQ(t->GetNumPasses(), 2u);
    EXPECT_EQ(t->GetMaxClipDistanceInputs(), 2u);

    // Every per-pass entry: what pass 0 and pass 1 store, pass 1 reads back.
    t->SetPixelW(0, 1, 40);
    t->SetPixelW(1, 1, 41);
    // Only pass 1 gets a depth, so the 0 read for pass 0 before the switch and the 42 read with
    // the same arguments after it must come from different entries.
    t->SetInterpolatedDepth(1, 0, 42);
    t->SetAntialiasAlphaDestinationStencil(1, 43);
    t->SetDestinationDepth(1, 1, 44);
    t->SetPixelDeltaXY(1, 3, 45);
    t->SetLinearSampleB0B1(1, 3, 46);
    t->SetPositionOffsetXY(1, 47);
    t->SetPositionInterpolant(2, 48);
    t->SetInputInterpolant(31, 3, 49);
    EXPECT_EQ(t->PixelW(0, 1), 40u);
    EXPECT_EQ(t->PixelW(1, 1), 41u);
    EXPECT_EQ(t->InterpolatedDepth(0, 0), 0u);

    // The Gen6 form with control flow: every pass reads the current decomposer pass's entry;
    // the entries that are not per pass are unaffected.
    t->SetGen6SIMD32WithControlFlow();
    t->SetGen6CurrentDecomposerPass(1);
    // The form reports a single pass, yet both passes' entries are kept: 41 and then 40 are still
    // read below, one at a time, as the current pass moves.
    EXPECT_EQ(t->GetNumPasses(), 1u);
    EXPECT_EQ(t->PixelW(0, 1), 41u) << "pass 1's register";
    EXPECT_EQ(t->InterpolatedDepth(0, 0), 42u);
    EXPECT_EQ(t->AntialiasAlphaDestinationStencil(0), 43u);
    EXPECT_EQ(t->DestinationDepth(0, 1), 44u);
    EXPECT_EQ(t->PixelDeltaXY(0, 3), 45u);
    EXPECT_EQ(t->LinearSampleB0B1(0, 3), 46u);
    EXPECT_EQ(t->PositionOffsetXY(0), 47u);
    EXPECT_EQ(t->PositionInterpolant(2), 48u);
    EXPECT_EQ(t->InputInterpolant(31, 3), 49u);
    t->SetGen6CurrentDecomposerPass(0);
    // The argument 1 no longer selects anything: with current pass 0 the read gives the 40 stored
    // for pass 0, not 41.
    EXPECT_EQ(t->PixelW(1, 1), 40u);
    // Setters store under the pass given, whatever the current pass.
    t->SetFog(1, 0, 50);
    // The 50 lies in pass 1's entry, but this read is led to pass 0, where no fog was stored. Once
    // the current pass is 1, the same 50 appears under argument 0.
    EXPECT_EQ(t->Fog(1, 0), 0u);
    t->SetGen6CurrentDecomposerPass(1);
    EXPECT_EQ(t->Fog(0, 0), 50u);
    // A current pass beyond the two reads 0.
    t->SetGen6CurrentDecomposerPass(2);
    // The 0 shows that the setter did not ignore the 2, which would have left pass 1 current and
    // given 41, and that the read does not fall back to a valid pass.
    EXPECT_EQ(t->PixelW(0, 1), 0u);
    // Delete takes the pointer by reference and sets it to null, so the caller is not left with a
    // dangling table.
    CGen4PixelShaderSymbolTable::Delete(t);
    EXPECT_EQ(t, nullptr);
}

TEST(CGen4StageSymbolTable, PixelBounds)
{
    CGen4PixelShaderSymbolTable* t = nullptr;
    ASSERT_EQ(CGen4PixelShaderSymbolTable::Create(3, 5, 1, 1, 1, 0, t), 1u);
    EXPECT_EQ(t->GetNumPasses(), 2u);
    EXPECT_EQ(t->GetRegSize(), 2u);
    // Writes outside an array are ignored, reads outside give 0, the neighbours keep theirs.
    t->SetClipDistanceInterpolant(1, 3, 7);
    t->SetClipDistanceInterpolant(2, 0, 8);
    t->SetClipDistanceInterpolant(0, 4, 8);
    EXPECT_EQ(t->ClipDistanceInterpolant(1, 3), 7u);
    EXPECT_EQ(t->ClipDistanceInterpolant(2, 0), 0u);
    EXPECT_EQ(t->ClipDistanceInterpolant(0, 4), 0u);
    t->SetInputInterpolant(32, 0, 9);
    EXPECT_EQ(t->InputInterpolant(32, 0), 0u);
    // Row 32 is one past the last. Row 0 is read as well, to show that the ignored write did not
    // wrap round to the start.
    EXPECT_EQ(t->InputInterpolant(0, 0), 0u);
    t->SetPixelDeltaX(2, 0, 9);
    t->SetPixelDeltaX(0, 2, 9);
    EXPECT_EQ(t->PixelDeltaX(2, 0), 0u);
    EXPECT_EQ(t->PixelDeltaX(0, 2), 0u);
    // In a flat array with two columns, (0, 2) would be the same place as (1, 0). The 0 here shows
    // that the column is checked by itself and not just the combined index.
    EXPECT_EQ(t->PixelDeltaX(1, 0), 0u);
    t->SetBarycentricInterpolant(4, 9);
    EXPECT_EQ(t->BarycentricInterpolant(4), 0u);
    t->SetRenderTargetConstants(3);
    t->SetFogConstants(4);
    t->SetSampleIndexConstants(5);
    // 3 + 4 + 5 = 12 holds only if each value has kept its own entry. If the first two shared one,
    // for instance, the sum would be 4 + 4 + 5 = 13.
    EXPECT_EQ(t->RenderTargetConstants() + t->FogConstants() + t->SampleIndexConstants(), 12u);
    CGen4PixelShaderSymbolTable::Delete(t);
}

TEST(CGen4StageSymbolTable, VertexTable)
{
    CGen4VertexShaderSymbolTable* t = nullptr;
    ASSERT_EQ(CGen4VertexShaderSymbolTable::Create(1, 4, 2, 3, 0, t), 1u);
    EXPECT_EQ(t->GetNumCPScratchSources(), 34u);
    // Index 33 is the last of the 34 sources and 34 the first beyond them, so a table sized one
    // short or one over fails one of the two reads.
    t->SetS(33, 7, 12);
    t->SetS(34, 0, 13);
    EXPECT_EQ(t->S(33, 7), 12u) << "the 34 scratch sources are made";
    EXPECT_EQ(t->S(34, 0), 0u);
    t->SetVUEHeaderL(1);
    t->SetVUEHeaderH(2);
    t->SetVUEHeaderOptClipDistL(3);
    t->SetVUEHeaderOptClipDistH(4);
    t->SetVUEHeader4DNDCSpacePosition(5);
    t->SetPointWidthConstants(6);
    EXPECT_EQ(t->VUEHeaderL(), 1u);
    EXPECT_EQ(t->VUEHeaderH(), 2u);
    EXPECT_EQ(t->VUEHeaderOptClipDistL(), 3u);
    EXPECT_EQ(t->VUEHeaderOptClipDistH(), 4u);
    EXPECT_EQ(t->VUEHeader4DNDCSpacePosition(), 5u);
    EXPECT_EQ(t->PointWidthConstants(), 6u);
    // An output that was never set reads 0, so 0 stands both for an unset entry and for an index
    // out of range.
    EXPECT_EQ(t->Output(2), 0u);
    CGen4VertexShaderSymbolTable::Delete(t);
}

TEST(CGen4StageSymbolTable, GeometryTable)
{
    CGen4GeometryShaderSymbolTable* t = nullptr;
    ASSERT_EQ(CGen4GeometryShaderSymbolTable::Create(1, 4, 2, 3, 0, 5, 6, 12, t), 1u);
    EXPECT_EQ(t->GetNumCPScratchSources(), 12u);
    EXPECT_EQ(t->GetNumBufferedOutputRegistersAndHeader(), 12u);
    for (unsigned int i = 0; i < 3; ++i)
    {
        // The last register of each vertex gets its own value, 100 to 102. Vertices that shared
        // one column would all read back 102.
        t->SetBufferedVertices(i, 11, 100 + i);
    }
    t->SetBufferedVertices(3, 0, 9);
    t->SetBufferedVertices(0, 12, 9);
    EXPECT_EQ(t->BufferedVertices(2, 11), 102u);
    EXPECT_EQ(t->BufferedVertices(0, 11), 100u);
    EXPECT_EQ(t->BufferedVertices(3, 0), 0u);
    EXPECT_EQ(t->BufferedVertices(0, 12), 0u);
    // The two output arrays differ in length, five vertices against six headers. Index 5 is thus
    // ignored in the first and stored in the second, which would show if their sizes were
    // exchanged.
    t->SetOutputBufferedVertices(4, 20);
    t->SetOutputBufferedVertices(5, 21);
    t->SetOutputBufferedVertexHeaders(5, 22);
    t->SetOutputBufferedVertexHeaders(6, 23);
    EXPECT_EQ(t->OutputBufferedVertices(4), 20u);
    EXPECT_EQ(t->OutputBufferedVertices(5), 0u);
    EXPECT_EQ(t->OutputBufferedVertexHeaders(5), 22u);
    EXPECT_EQ(t->OutputBufferedVertexHeaders(6), 0u);
    EXPECT_EQ(t->S(11, 7), 0u) << "the scratch sources follow the buffered registers";

    // The fixed arrays' bounds.
    t->SetVertexShaderVertexHeader(5, 1);
    t->SetVertexShaderVertexHeader(6, 2);
    t->SetInputPrimitiveId(5, 3);
    t->SetInputPrimitiveId(6, 4);
    t->SetStreamVertexBufferIndex(3, 5);
    t->SetStreamVertexBufferIndex(4, 6);
    t->SetBitSet(7, 7);
    t->SetBitSet(8, 8);
    EXPECT_EQ(t->VertexShaderVertexHeader(5), 1u);
    EXPECT_EQ(t->VertexShaderVertexHeader(6), 0u);
    EXPECT_EQ(t->InputPrimitiveId(5), 3u);
    EXPECT_EQ(t->InputPrimitiveId(6), 0u);
    EXPECT_EQ(t->StreamVertexBufferIndex(3), 5u);
    EXPECT_EQ(t->StreamVertexBufferIndex(4), 0u);
    EXPECT_EQ(t->BitSet(7), 7u);
    EXPECT_EQ(t->BitSet(8), 0u);

    // The single entries.
    EXPECT_FALSE(t->IsBufferedOutputGRFsLimitExceeded());
    t->SetBufferedOutputGRFsLimitExceeded(true);
    EXPECT_TRUE(t->IsBufferedOutputGRFsLimitExceeded());
    // The values run from 1 to 19 in the order in which the array below reads them back. A new
    // entry must go at the same position in both lists, or the comparison with i + 1 fails from
    // there on.
    t->SetURBMessageHeader(1);
    t->SetControl(2);
    t->SetVertexURBHeaderHI(3);
    t->SetVertexURBHeaderLO(4);
    t->SetVertexURBHeader4DCoordinates(5);
    t->SetVertexURBHeaderClipDistHI(6);
    t->SetVertexURBHeaderClipDistLO(7);
    t->SetVertexDataControl(8);
    t->SetInverseW(9);
    t->SetMaxSVBI(10);
    t->SetStreamOutputStatistics(11);
    t->SetPayloadR1(12);
    t->SetGetupFromGeometryShaderPayloadR0(13);
    t->SetNumGeometryShaderPrimitives(14);
    t->SetNumSOPrimsWritten(15);
    t->SetBitPos(16);
    t->SetOutputCounter(17);
    t->SetOutputBufferedVerticesOffset(18);
    t->SetOutputBufferedVertexHeadersOffset(19);
    const unsigned int read[] = {t->URBMessageHeader(),
                                 t->Control(),
                                 t->VertexURBHeaderHI(),
                                 t->VertexURBHeaderLO(),
                                 t->VertexURBHeader4DCoordinates(),
                                 t->VertexURBHeaderClipDistHI(),
                                 t->VertexURBHeaderClipDistLO(),
                                 t->VertexDataControl(),
                                 t->InverseW(),
                                 t->MaxSVBI(),
                                 t->StreamOutputStatistics(),
                                 t->PayloadR1(),
                                 t->GetupFromGeometryShaderPayloadR0(),
                                 t->NumGeometryShaderPrimitives(),
                                 t->NumSOPrimsWritten(),
                                 t->BitPos(),
                                 t->OutputCounter(),
                                 t->OutputBufferedVerticesOffset(),
                                 t->OutputBufferedVertexHeadersOffset()};
    for (unsigned int i = 0; i < sizeof(read) / sizeof(read[0]); ++i)
    {
        EXPECT_EQ(read[i], i + 1) << i;
    }
    CGen4GeometryShaderSymbolTable::Delete(t);

    // Without buffered registers or output vertices nothing is made and nothing read.
    ASSERT_EQ(CGen4GeometryShaderSymbolTable::Create(1, 0, 0, 0, 0, 0, 0, 0, t), 1u);
    EXPECT_EQ(t->BufferedVertices(0, 0), 0u);
    EXPECT_EQ(t->OutputBufferedVertices(0), 0u);
    CGen4GeometryShaderSymbolTable::Delete(t);
}

TEST(CGen4StageSymbolTable, CreationUnderAllocationFailure)
{
    // The function IP register table's buckets come with the object, and a buffered-vertex or
    // scratch column may fail while the others are still made: the result is 8 then too.
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            CGen4PixelShaderSymbolTable* pixel = nullptr;
            CGen4VertexShaderSymbolTable* vertex = nullptr;
            CGen4GeometryShaderSymbolTable* geometry = nullptr;
            // Only the three creations run between Arm and Disarm, so an injected failure falls
            // into them and not into the checks or the deletion.
            p.Arm();
            RETVAL result = CGen4PixelShaderSymbolTable::Create(2, 2, 3, 2, 1, 2, pixel);
            // Each table is made only if the one before it succeeded. The result is therefore that
            // of the first failure, and the geometry table, being last, must be null after any
            // failure.
            if (result == 1)
            {
                result = CGen4VertexShaderSymbolTable::Create(1, 4, 2, 3, 1, vertex);
            }
            if (result == 1)
            {
                result = CGen4GeometryShaderSymbolTable::Create(1, 4, 2, 3, 1, 5, 6, 12, geometry);
            }
            const bool fired = p.Disarm();
            if (result != 1)
            {
                // A creation may fail only because of the injected failure; without one, a result
                // other than 1 is an error.
                EXPECT_TRUE(fired);
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(geometry, nullptr);
            }
            else
            {
                // After a success the last buffered register must really exist: an entry that was
                // not made would also read 0 at first, but could not give back the 4.
                EXPECT_EQ(geometry->BufferedVertices(2, 11), 0u);
                geometry->SetBufferedVertices(2, 11, 4);
                EXPECT_EQ(geometry->BufferedVertices(2, 11), 4u);
            }
            // All three are deleted on every path. After a failure the tables made before it still
            // need freeing, while the geometry pointer is null, so Delete has to accept null.
            CGen4PixelShaderSymbolTable::Delete(pixel);
            CGen4VertexShaderSymbolTable::Delete(vertex);
            CGen4GeometryShaderSymbolTable::Delete(geometry);
        });
}
