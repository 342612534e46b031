// CGen4ClipperKernelProgramClipping.cpp: the clipping of a triangle against the clip planes,
// the intersection record of a polygon edge with a plane, and the assembly of an output vertex
// from a clip-data record.
//
// The polygon carries clip-data records, never attributes (the record is described in
// CGen4ClipperKernelProgramRegisters.cpp). Two lists of 9 records take turns: every active
// plane's pass walks the current list and writes the clipped polygon into the other one,
// which then becomes current (ListCounts.4, 0 for list A); a triangle gains at most one vertex
// per plane. A pass keeps a record whose distance to the plane is 0 or less and adds the
// intersection of every edge that crosses the plane, so the polygon keeps the input's vertex
// order. Attributes are made only when a vertex is assembled: from the input vertices and the
// barycentric weights the record carries.
//
// Registers of a pass: a0.0 the current input record, a0.4 the next free output record, a0.6
// the current plane's distance in the current input record; ListCounts.0 the input index,
// .1 the output count, .2 the record count of the current list, word 10 the current plane's
// distance offset in a record (32 + 4k); ListPointers.0 the interpolation factor.
#include "GHAL3D/gen4/kernels/CGen4ClipperKernelProgram.h"

#include "GHAL3D/gen4/kernels/CGen4ClipperKernelLibrary.h"
#include "GHAL3D/gen4/kernels/ClipperKernelProgramSupport.h"
#include "GHAL3D/shader/CShaderDecl.h"

using namespace G4HDL;
using namespace GHAL3D::ClipperKernel;

namespace GHAL3D
{
namespace
{
// The planes a pass can visit: 0 to 3 the guard band (x, y), 4 and 5 z.
constexpr unsigned int kFirstGuardBandPlane = 0;
constexpr unsigned int kFirstZPlane = 4;
constexpr unsigned int kPlaneCount = 6;
constexpr unsigned int kMinimumPolygon = 3;
} // namespace

bool CGen4ClipperKernelProgram::HasClipPlanes() const
{
    const SGen4ClipperKernelProgramCacheKey::SNonOrthogonalState& state = m_Key.NonOrthogonalState;
    const unsigned int firstPlane = state.GetClipGBEnable() ? kFirstGuardBandPlane : kFirstZPlane;
    const unsigned int endPlane = state.GetClipZEnable() ? kPlaneCount : kFirstZPlane;
    return firstPlane != endPlane;
}

RETVAL CGen4ClipperKernelProgram::OpenPlanePass(unsigned int loopLabel, unsigned int passDone,
                                                bool closing)
{
    CGen4ClipperKernelLibrary& l = *m_pLibrary;
    const SKernelProgramRegister a0_0 = AddressRegister(0);
    const SKernelProgramRegister a0_4 = AddressRegister(4);
    const SKernelProgramRegister a0_6 = AddressRegister(6);
    const SKernelProgramRegister listA = Element(m_ListPointers, 2); // as words
    const SKernelProgramRegister listB = Element(m_ListPointers, 3);
    const SKernelProgramRegister flags = Element(m_ListPointers, 2);         // as a dword
    const SKernelProgramRegister distanceOffset = Element(m_ListCounts, 10); // as a word
    // The loop starts at plane 0 whatever the enables and follows the run-time clip flags.
    RETVAL result =
        EmitMoveImmediate(distanceOffset, kRecordDistanceByte, EU_REGISTER_TYPE_UW, 1, 0);
    CLIPPER_EMIT(result, l.RecordLabel(loopLabel));
    // The flag says whether this plane's bit was set.
    CLIPPER_EMIT(result, l.InsShiftLeftImmediate(flags, flags, 1, 1, CKL_CONDITIONAL_MODIFIER,
                                                 EU_CONDITIONAL_MODIFIER_O));
    CLIPPER_EMIT(result, l.InsJump(passDone, CKL_PREDICATE_INVERSE));
    CLIPPER_EMIT(result, CompareListSelector());
    CLIPPER_EMIT(result, l.InsSelect<unsigned short>(a0_0, listA, listB, 1, 0));
    CLIPPER_EMIT(result, l.InsSelect<unsigned short>(a0_6, listA, listB, 1, 0));
    if (closing)
    {
        CLIPPER_EMIT(result, KeepRecord(0));
    }
    CLIPPER_EMIT(result, l.InsSelect<unsigned short>(a0_4, listB, listA, 1, 0));
    CLIPPER_EMIT(result, l.InsAdd(a0_6, a0_6, distanceOffset, 1, 0));
    return result;
}

RETVAL CGen4ClipperKernelProgram::KeepRecord(int sourceOffset)
{
    CGen4ClipperKernelLibrary& l = *m_pLibrary;
    const SKernelProgramRegister a0_0 = AddressRegister(0);
    const SKernelProgramRegister a0_4 = AddressRegister(4);
    RETVAL result = l.InsMoveIndirect<unsigned int>(a0_4, 0, a0_0, sourceOffset, 8, 0);
    CLIPPER_EMIT(result, l.InsMoveIndirect<unsigned int>(a0_4, kRegisterBytes, a0_0,
                                                         sourceOffset + int(kRegisterBytes), 8, 0));
    return result;
}

RETVAL CGen4ClipperKernelProgram::ClipTriangle()
{
    if (m_pLibrary == nullptr)
    {
        return 2;
    }
    CGen4ClipperKernelLibrary& l = *m_pLibrary;
    const SGen4ClipperKernelProgramCacheKey::SNonOrthogonalState& state = m_Key.NonOrthogonalState;
    const SKernelProgramRegister a0_0 = AddressRegister(0);
    const SKernelProgramRegister a0_4 = AddressRegister(4);
    const SKernelProgramRegister a0_6 = AddressRegister(6);
    const SKernelProgramRegister flags = Element(m_ListPointers, 2); // as a dword
    const SKernelProgramRegister index = Element(m_ListCounts, 0);
    const SKernelProgramRegister written = Element(m_ListCounts, 1);
    const SKernelProgramRegister count = Element(m_ListCounts, 2);
    const SKernelProgramRegister selector = Element(m_ListCounts, 4);
    const SKernelProgramRegister distanceOffset = Element(m_ListCounts, 10); // as a word
    const unsigned int fill = state.GetFrontfaceFillMode();
    RETVAL result = 1;

    // The closing copy of list A's three input records goes just past them.
    CLIPPER_EMIT(result, EmitMoveImmediate(a0_4, ByteAddress(m_VertexList[kMinimumPolygon]),
                                           EU_REGISTER_TYPE_UW, 1, 0));
    if (!HasClipPlanes())
    {
        return result;
    }
    // The first record is copied behind the last one, which closes the polygon.
    CLIPPER_EMIT(result, OpenPlanePass(LABEL_PLANE_LOOP, LABEL_PASS_DONE, true));

    // The edge loop: from the current record to the next one.
    CLIPPER_EMIT(result, l.RecordLabel(LABEL_EDGE_LOOP));
    CLIPPER_EMIT(result, l.InsCompareImmediateIndirect<float>(m_NullRegister, 0, a0_6, 0, 0.0f, 1,
                                                              EU_CONDITIONAL_MODIFIER_LE, 0));
    CLIPPER_EMIT(result, l.InsJump(LABEL_CURRENT_OUTSIDE, CKL_PREDICATE_INVERSE));
    // The current record is inside: it is kept.
    CLIPPER_EMIT(result, KeepRecord(0));
    CLIPPER_EMIT(result, AdvanceRecord(a0_4, 0));
    CLIPPER_EMIT(result, l.InsAddImmediate<int>(written, written, 1, 1, 0, kNoCondition));
    CLIPPER_EMIT(result,
                 l.InsCompareImmediateIndirect<float>(m_NullRegister, 0, a0_6, kRecordBytes, 0.0f,
                                                      1, EU_CONDITIONAL_MODIFIER_LE, 0));
    CLIPPER_EMIT(result, l.InsJump(LABEL_NEXT_EDGE, CKL_PREDICATE));
    // The edge leaves the inside: the new edge along the plane is not drawn, and the new
    // vertex is not drawn as a point.
    CLIPPER_EMIT(result, InterpolateClipData(CKP_EDGE_VERTEX_CURRENT));
    if (fill == kFillLine || fill == kFillPoint)
    {
        CLIPPER_EMIT(result, l.InsMoveImmediateIndirect(a0_4, kRecordEdgeFlagByte, 0, 1, 0));
    }
    CLIPPER_EMIT(result, AdvanceRecord(a0_4, 0));
    CLIPPER_EMIT(result, l.InsAddImmediate<int>(written, written, 1, 1, 0, kNoCondition));
    CLIPPER_EMIT(result, l.InsJump(LABEL_NEXT_EDGE, 0));

    // The current record is outside.
    CLIPPER_EMIT(result, l.RecordLabel(LABEL_CURRENT_OUTSIDE));
    CLIPPER_EMIT(result,
                 l.InsCompareImmediateIndirect<float>(m_NullRegister, 0, a0_6, kRecordBytes, 0.0f,
                                                      1, EU_CONDITIONAL_MODIFIER_LE, 0));
    CLIPPER_EMIT(result, l.InsJump(LABEL_NEXT_EDGE, CKL_PREDICATE_INVERSE));
    // The edge enters the inside: in line fill the rest of the cut edge keeps the edge's
    // flag; in point fill the new vertex is not drawn.
    CLIPPER_EMIT(result, InterpolateClipData(CKP_EDGE_VERTEX_NEXT));
    if (fill == kFillLine)
    {
        CLIPPER_EMIT(result, l.InsMoveIndirect<unsigned int>(a0_4, kRecordEdgeFlagByte, a0_0,
                                                             kRecordEdgeFlagByte, 1, 0));
    }
    else if (fill == kFillPoint)
    {
        CLIPPER_EMIT(result, l.InsMoveImmediateIndirect(a0_4, kRecordEdgeFlagByte, 0, 1, 0));
    }
    CLIPPER_EMIT(result, AdvanceRecord(a0_4, 0));
    CLIPPER_EMIT(result, l.InsAddImmediate<int>(written, written, 1, 1, 0, kNoCondition));

    // The next edge.
    CLIPPER_EMIT(result, l.RecordLabel(LABEL_NEXT_EDGE));
    CLIPPER_EMIT(result, AdvanceRecord(a0_0, 0));
    CLIPPER_EMIT(result, AdvanceRecord(a0_6, 0));
    CLIPPER_EMIT(result, l.InsAddImmediate<int>(index, index, 1, 1, 0, kNoCondition));
    CLIPPER_EMIT(result,
                 EmitCompare(index, 0, count, EU_REGISTER_TYPE_UD, 1, EU_CONDITIONAL_MODIFIER_L));
    CLIPPER_EMIT(result, l.InsJump(LABEL_EDGE_LOOP, CKL_PREDICATE));

    // The output becomes the polygon; the input index and the output count start again.
    CLIPPER_EMIT(result, l.InsMove<unsigned int>(count, written, 1, 0));
    CLIPPER_EMIT(result, EmitMoveImmediate(index, 0, EU_REGISTER_TYPE_D, 2, 0));
    CLIPPER_EMIT(result, l.InsCompareImmediate<unsigned int>(m_NullRegister, count, kMinimumPolygon,
                                                             1, EU_CONDITIONAL_MODIFIER_L, 0));
    CLIPPER_EMIT(result, l.InsJump(LABEL_POLYGON_KEPT, CKL_PREDICATE_INVERSE));
    // Fewer than 3 vertices left: the triangle vanishes.
    if (state.GetWA800MHz())
    {
        CLIPPER_EMIT(result, WASendDummyPrimitive());
    }
    CLIPPER_EMIT(result, l.InsJump(END_OF_THREAD_LABEL, 0));
    CLIPPER_EMIT(result, l.RecordLabel(LABEL_POLYGON_KEPT));
    CLIPPER_EMIT(result, l.InsXorImmediate(selector, selector, 1, 1, 0, kNoCondition));

    // The end of the pass; the distance offset follows the plane whose bit was shifted out.
    CLIPPER_EMIT(result, l.RecordLabel(LABEL_PASS_DONE));
    CLIPPER_EMIT(result, l.InsCompareImmediate<unsigned int>(m_NullRegister, flags, 0, 1,
                                                             EU_CONDITIONAL_MODIFIER_NZ, 0));
    CLIPPER_EMIT(result, l.InsAddImmediate<unsigned short>(distanceOffset, distanceOffset,
                                                           kPlaneDistanceStep, 1, 0, kNoCondition));
    CLIPPER_EMIT(result, l.InsJump(LABEL_PLANE_LOOP, CKL_PREDICATE));
    return result;
}

RETVAL CGen4ClipperKernelProgram::InterpolateClipData(CKP_EDGE_VERTEX edge)
{
    if (m_pLibrary == nullptr)
    {
        return 2;
    }
    CGen4ClipperKernelLibrary& l = *m_pLibrary;
    const SKernelProgramRegister a0_0 = AddressRegister(0);
    const SKernelProgramRegister a0_4 = AddressRegister(4);
    const SKernelProgramRegister a0_6 = AddressRegister(6);
    const SKernelProgramRegister t = Element(m_ListPointers, 0);
    // The inside record A and the outside record B, relative to the current one.
    const int inside = edge == CKP_EDGE_VERTEX_CURRENT ? 0 : int(kRecordBytes);
    const int outside = edge == CKP_EDGE_VERTEX_CURRENT ? int(kRecordBytes) : 0;
    RETVAL result = 1;

    // t = dA / (dA - dB).
    CLIPPER_EMIT(result, l.InsMoveIndirect<float>(m_Scratch0, 0, a0_6, outside, 1, 0));
    CLIPPER_EMIT(result, l.InsAddIndirect(t, 0, a0_6, inside, m_Scratch0, 1, CKL_SRC1_NEGATE));
    CLIPPER_EMIT(result, InvertInPlace(t));
    CLIPPER_EMIT(result, l.InsMultiplyIndirect(t, 0, a0_6, inside, t, 1, 0));
    // Position, weights and edge flag: A + t (B - A).
    CLIPPER_EMIT(result, l.InsMoveIndirect<float>(m_Scratch0, 0, a0_0, inside, 8, 0));
    CLIPPER_EMIT(result,
                 l.InsAddIndirect(m_Scratch0, 0, a0_0, outside, m_Scratch0, 8, CKL_SRC1_NEGATE));
    CLIPPER_EMIT(result, l.InsMultiplyIndirectScalar(m_Scratch0, 0, m_Scratch0, 0, t, 8, 0));
    CLIPPER_EMIT(result, l.InsAddIndirect(a0_4, 0, a0_0, inside, m_Scratch0, 8, 0));
    // The plane distances computed again from the new position.
    CLIPPER_EMIT(result, l.InsMoveIndirect<float>(m_Scratch0, 0, a0_4, 0, 4, 0));
    CLIPPER_EMIT(result, l.InsMultiplyIndirectScalar(a0_4, kRecordDistanceByte, m_ClipExtents, 0,
                                                     Element(m_Scratch0, 3), 8, 0));
    CLIPPER_EMIT(result, l.InsAddIndirect2Step(a0_4, kRecordDistanceByte, a0_4, kRecordDistanceByte,
                                               m_Scratch0, 8, CKL_SRC1_NEGATE));
    CLIPPER_EMIT(result, l.InsMultiplyIndirect(a0_4, kRecordDistanceByte, a0_4, kRecordDistanceByte,
                                               m_PlaneSigns, 8, 0));
    return result;
}

RETVAL CGen4ClipperKernelProgram::AssembleVertex(unsigned int vertexCount)
{
    if (m_pLibrary == nullptr)
    {
        return 2;
    }
    CGen4ClipperKernelLibrary& l = *m_pLibrary;
    const SKernelProgramRegister a0_0 = AddressRegister(0);
    const SKernelProgramRegister header = MessageRegister(kFirstDataMessageRegister);
    RETVAL result = 1;

    // The header row: the vertex header of input vertex 0, then x/w, y/w, z/w and 1/w of a
    // clip-space record, or the screen position a screen-space record holds.
    if (m_VertexPositionSpace == 0)
    {
        CLIPPER_EMIT(result, l.InsMoveIndirect<float>(m_Scratch0, 0, a0_0, 0, 4, 0));
    }
    CLIPPER_EMIT(result, l.InsMove<unsigned int>(header, m_InputVertex[0], 4, 0));
    if (m_VertexPositionSpace == 0)
    {
        CLIPPER_EMIT(result, InvertInPlace(Element(m_Scratch0, 3)));
        CLIPPER_EMIT(result,
                     l.InsMultiplyIndirectSwizzled(m_Scratch0, kMaskXYZ, 0, m_Scratch0, kIdentity,
                                                   0, m_Scratch0, Broadcast(EU_CHANNEL_W), 0));
        CLIPPER_EMIT(result, l.InsMove<float>(Element(header, 4), m_Scratch0, 4, 0));
    }
    else
    {
        CLIPPER_EMIT(result, l.InsMoveIndirect<float>(Element(header, 4), 0, a0_0, 0, 4, 0));
    }

    // r: rows gathered for the next write (the header rows count), s: input row of the next
    // element, o: URB offset of the next write, h: dword 0 or 4 of the register.
    const unsigned int headerRows = URBHeaderRows();
    unsigned int r = headerRows;
    unsigned int s = headerRows;
    unsigned int o = 0;
    unsigned int h = 0;
    if (headerRows == 2)
    {
        // The row after the header is written but not built here: it is sent as zero.
        CLIPPER_EMIT(result, l.InsMoveImmediate(Row(header, 1), 0, 8, 0));
    }
    const unsigned int elements = KeyElementCount();
    if (elements == 0)
    {
        CLIPPER_EMIT(result, l.WriteURBData(m_HeaderCopy, r, 0, false, false));
        return result;
    }
    // The gathered rows are written once more than the limit are pending: 8 under
    // work-around byte 36 bit 1 (the ninth row, built in Scratch0, goes in a message of its
    // own), else the message registers less 4 (12 with 16: the rows m3 to m15).
    const bool shortWrites = IsWorkAroundSet(WA_SHORT_URB_WRITE_BYTE, WA_SHORT_URB_WRITE_MASK);
    const unsigned int mrfCount = m_KernelCaps.GetWord(KERNELCAPS_MRF_COUNT);
    const unsigned int reserved = kFirstDataMessageRegister + 1;
    const unsigned int limit =
        shortWrites ? kShortURBWriteRows : (mrfCount > reserved ? mrfCount - reserved : 1);
    const SKernelProgramRegister weights = a0_0;
    for (unsigned int k = 0; k < elements; ++k)
    {
        const SGen4ClipperKernelProgramCacheKey::SVertexElementDescriptor& element =
            m_Key.VertexElements.Elements[k];
        const bool staged = shortWrites && r >= kShortURBWriteRows;
        const SKernelProgramRegister d =
            staged ? Element(m_Scratch0, h) : MessageRegister(kFirstDataMessageRegister + r, h);
        SKernelProgramRegister v[MAX_INPUT_VERTICES];
        for (unsigned int i = 0; i < MAX_INPUT_VERTICES; ++i)
        {
            v[i] = Element(Row(m_InputVertex[i], s), h);
        }
        if (element.GetUsage(SHADER_CHANNEL_X) == SHADER_USAGE_POSITION)
        {
            // The record's position unchanged.
            CLIPPER_EMIT(result, l.InsMoveIndirect<float>(d, 0, a0_0, 0, 4, 0));
        }
        else if (element.GetOutputType() ==
                 SGen4ClipperKernelProgramCacheKey::CLIPPER_OUTPUT_TYPE_COPY)
        {
            CLIPPER_EMIT(result, l.InsMove<unsigned int>(d, v[0], 4, 0));
        }
        else if (element.GetInterpolationMode() != SHADER_INTERPOLATION_MODE_CONSTANT)
        {
            // The weights of the record against the input vertices, summed in acc0.
            const SKernelProgramRegister last = vertexCount >= MAX_INPUT_VERTICES ? v[2] : v[1];
            const EU_CHANNEL lastWeight =
                vertexCount >= MAX_INPUT_VERTICES ? EU_CHANNEL_Z : EU_CHANNEL_Y;
            CLIPPER_EMIT(result, l.InsMultiplyIndirectSwizzled(
                                     m_Accumulator, kMaskXYZW, 0, weights, Broadcast(EU_CHANNEL_X),
                                     kRecordWeightsByte, v[0], kIdentity, 0));
            if (vertexCount >= MAX_INPUT_VERTICES)
            {
                CLIPPER_EMIT(result,
                             l.InsMultiplyAddIndirectSwizzled(
                                 m_Accumulator, kMaskXYZW, 0, weights, Broadcast(EU_CHANNEL_Y),
                                 kRecordWeightsByte, v[1], kIdentity, 0));
            }
            CLIPPER_EMIT(result, l.InsMultiplyAddIndirectSwizzled(
                                     d, kMaskXYZW, 0, weights, Broadcast(lastWeight),
                                     kRecordWeightsByte, last, kIdentity, 0));
        }
        else
        {
            // Flat: the provoking vertex of the topology.
            const unsigned int provoking =
                m_OutputTopologyKind < MAX_INPUT_VERTICES ? m_OutputTopologyKind : 0;
            CLIPPER_EMIT(result, l.InsMove<unsigned int>(d, v[provoking], 4, 0));
        }
        if (h == 0)
        {
            h = 4;
            continue;
        }
        h = 0;
        ++s;
        ++r;
        if (r > limit)
        {
            // A plain write: the entry is neither completed nor a new handle allocated.
            CLIPPER_EMIT(result, WriteGatheredRows(r, o, true));
            o += r;
            r = 0;
        }
    }
    if (h == 4)
    {
        ++r;
    }
    // The completing write: it completes the vertex's entry and allocates the next handle.
    CLIPPER_EMIT(result, WriteGatheredRows(r, o, false));
    return result;
}

RETVAL CGen4ClipperKernelProgram::WriteGatheredRows(unsigned int rows, unsigned int offset,
                                                    bool writeOnly)
{
    CGen4ClipperKernelLibrary& l = *m_pLibrary;
    if (rows <= kShortURBWriteRows ||
        !IsWorkAroundSet(WA_SHORT_URB_WRITE_BYTE, WA_SHORT_URB_WRITE_MASK))
    {
        return l.WriteURBData(m_HeaderCopy, rows, offset, writeOnly, false);
    }
    // m3 to m10 first; then the ninth row, which waited in Scratch0, from m3 at its own
    // offset. The header stays in m2 for both messages.
    RETVAL result = l.WriteURBData(m_HeaderCopy, kShortURBWriteRows, offset, true, false);
    CLIPPER_EMIT(result, l.InsMove<unsigned int>(MessageRegister(kFirstDataMessageRegister),
                                                 m_Scratch0, 8, 0));
    CLIPPER_EMIT(result, l.WriteURBData(m_HeaderCopy, rows - kShortURBWriteRows,
                                        offset + kShortURBWriteRows, writeOnly, false));
    return result;
}
} // namespace GHAL3D
