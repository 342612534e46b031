// CGen4ClipperKernelProgramPaths.cpp: the line and point paths of the clipper kernel.
//
// A line is two clip-data records (weights w0 and w1 of the two input vertices). Every active
// plane's pass moves it to the other list, endpoint 0's side first: an endpoint inside the
// plane (distance 0 or less) is kept, one outside is replaced by the intersection of the line
// with the plane, and a line with both endpoints outside vanishes (after the dummy primitive
// of the 800 MHz work-around). The line is then sent as one two-vertex line strip.
//
// A point is not clipped and not transformed: one whose clip flags are all clear is copied to
// the URB row for row as it arrived in the payload, any other is dropped.
#include "GHAL3D/gen4/kernels/CGen4ClipperKernelProgram.h"

#include "GHAL3D/gen4/kernels/CGen4ClipperKernelLibrary.h"
#include "GHAL3D/gen4/kernels/ClipperKernelProgramSupport.h"

using namespace G4HDL;
using namespace GHAL3D::ClipperKernel;

namespace GHAL3D
{
namespace
{
constexpr unsigned int kLineVertices = 2;
} // namespace

RETVAL CGen4ClipperKernelProgram::ClipLine()
{
    if (m_pLibrary == nullptr)
    {
        return 2;
    }
    if (!HasClipPlanes())
    {
        return 1;
    }
    CGen4ClipperKernelLibrary& l = *m_pLibrary;
    const SKernelProgramRegister a0_4 = AddressRegister(4);
    const SKernelProgramRegister a0_6 = AddressRegister(6);
    const SKernelProgramRegister flags = Element(m_ListPointers, 2); // as a dword
    const SKernelProgramRegister selector = Element(m_ListCounts, 4);
    const SKernelProgramRegister distanceOffset = Element(m_ListCounts, 10); // as a word
    const int record = int(kRecordBytes);
    const EU_CONDITIONAL_MODIFIER inside = EU_CONDITIONAL_MODIFIER_LE;
    RETVAL result = OpenPlanePass(LABEL_LINE_PLANE_LOOP, LABEL_LINE_PASS_DONE, false);

    // Endpoint 0 inside: kept.
    CLIPPER_EMIT(result, l.InsCompareImmediateIndirect<float>(m_NullRegister, 0, a0_6, 0, 0.0f, 1,
                                                              inside, 0));
    CLIPPER_EMIT(result, l.InsJump(LABEL_LINE_START_OUTSIDE, CKL_PREDICATE_INVERSE));
    CLIPPER_EMIT(result, KeepRecord(0));
    CLIPPER_EMIT(result, AdvanceRecord(a0_4, 0));
    CLIPPER_EMIT(result, l.InsCompareImmediateIndirect<float>(m_NullRegister, 0, a0_6, record, 0.0f,
                                                              1, inside, 0));
    CLIPPER_EMIT(result, l.InsJump(LABEL_LINE_END_OUTSIDE, CKL_PREDICATE_INVERSE));
    // Both inside: endpoint 1 kept as well.
    CLIPPER_EMIT(result, KeepRecord(record));
    CLIPPER_EMIT(result, l.InsJump(LABEL_LINE_KEPT, 0));
    // Endpoint 0 inside, endpoint 1 outside: the intersection is the new endpoint 1.
    CLIPPER_EMIT(result, l.RecordLabel(LABEL_LINE_END_OUTSIDE));
    CLIPPER_EMIT(result, InterpolateClipData(CKP_EDGE_VERTEX_CURRENT));
    CLIPPER_EMIT(result, l.InsJump(LABEL_LINE_KEPT, 0));

    // Endpoint 0 outside.
    CLIPPER_EMIT(result, l.RecordLabel(LABEL_LINE_START_OUTSIDE));
    CLIPPER_EMIT(result, l.InsCompareImmediateIndirect<float>(m_NullRegister, 0, a0_6, record, 0.0f,
                                                              1, inside, 0));
    CLIPPER_EMIT(result, l.InsJump(LABEL_LINE_START_ENTERS, CKL_PREDICATE));
    // Both outside: the line vanishes.
    if (m_Key.NonOrthogonalState.GetWA800MHz())
    {
        CLIPPER_EMIT(result, WASendDummyPrimitive());
    }
    CLIPPER_EMIT(result, l.InsJump(END_OF_THREAD_LABEL, 0));
    // Endpoint 1 inside: the intersection is the new endpoint 0, endpoint 1 is kept.
    CLIPPER_EMIT(result, l.RecordLabel(LABEL_LINE_START_ENTERS));
    CLIPPER_EMIT(result, InterpolateClipData(CKP_EDGE_VERTEX_NEXT));
    CLIPPER_EMIT(result, AdvanceRecord(a0_4, 0));
    CLIPPER_EMIT(result, KeepRecord(record));

    // The output list becomes current.
    CLIPPER_EMIT(result, l.RecordLabel(LABEL_LINE_KEPT));
    CLIPPER_EMIT(result, l.InsXorImmediate(selector, selector, 1, 1, 0, kNoCondition));
    // The end of the pass; the distance offset follows the plane whose bit was shifted out.
    CLIPPER_EMIT(result, l.RecordLabel(LABEL_LINE_PASS_DONE));
    CLIPPER_EMIT(result, l.InsAddImmediate<unsigned short>(distanceOffset, distanceOffset,
                                                           kPlaneDistanceStep, 1, 0, kNoCondition));
    CLIPPER_EMIT(result, l.InsCompareImmediate<unsigned int>(m_NullRegister, flags, 0, 1,
                                                             EU_CONDITIONAL_MODIFIER_NZ, 0));
    CLIPPER_EMIT(result, l.InsJump(LABEL_LINE_PLANE_LOOP, CKL_PREDICATE));
    return result;
}

RETVAL CGen4ClipperKernelProgram::OutputLine()
{
    if (m_pLibrary == nullptr)
    {
        return 2;
    }
    const SKernelProgramRegister a0_0 = AddressRegister(0);
    RETVAL result = SetOutputTopology();
    CLIPPER_EMIT(result, SelectCurrentList(a0_0));
    CLIPPER_EMIT(result, SyncOutputHandle());
    CLIPPER_EMIT(result, EmitLineVertex(kStartOfPrimitive, kLineVertices));
    CLIPPER_EMIT(result, AdvanceRecord(a0_0, 0));
    CLIPPER_EMIT(result, EmitLineVertex(kEndOfPrimitive, kLineVertices));
    return result;
}

RETVAL CGen4ClipperKernelProgram::HandleLine()
{
    RETVAL result = ClipLine();
    // Screen-space positions clipped in clip space go back to screen space for output.
    if (IsWorkAroundSet(WA_SCREEN_SPACE_BYTE, WA_SCREEN_SPACE_MASK) &&
        m_Key.NonOrthogonalState.GetVertexPositionSpace() != 0 && m_VertexPositionSpace == 0)
    {
        CLIPPER_EMIT(result, ProjectClipToScreenSpace());
    }
    CLIPPER_EMIT(result, OutputLine());
    return result;
}

RETVAL CGen4ClipperKernelProgram::WAHandlePoint()
{
    if (m_pLibrary == nullptr)
    {
        return 2;
    }
    CGen4ClipperKernelLibrary& l = *m_pLibrary;
    const unsigned int rows = m_VertexURBRows;
    const unsigned int messageRegisters = m_KernelCaps.GetWord(KERNELCAPS_MRF_COUNT);
    const unsigned int room = messageRegisters > kFirstDataMessageRegister
                                  ? messageRegisters - kFirstDataMessageRegister
                                  : 1;
    // Under work-around byte 36 bit 1 a message carries at most 8 rows: the first part is
    // split, every row in a message of its own offset.
    const unsigned int most =
        IsWorkAroundSet(WA_SHORT_URB_WRITE_BYTE, WA_SHORT_URB_WRITE_MASK) ? kShortURBWriteRows : 0;
    const unsigned int first = rows < room ? rows : room;
    const unsigned int rest = rows - first;
    RETVAL result = 1;

    // Any clip flag drops the point.
    CLIPPER_EMIT(result, EmitCompareImmediate(Element(m_ListPointers, 2), 0, 0, EU_REGISTER_TYPE_D,
                                              1, EU_CONDITIONAL_MODIFIER_Z));
    CLIPPER_EMIT(result, l.InsJump(LABEL_POINT_CLIPPED, CKL_PREDICATE_INVERSE));
    // The vertex row for row: the first part in plain writes, the rest in the completing
    // write (the header alone when nothing is left), which allocates the next handle.
    CLIPPER_EMIT(result, l.InsMoveImmediate(Element(m_HeaderCopy, 2), kPointListVertex, 1, 0));
    CLIPPER_EMIT(result, l.InsMove<unsigned int>(MessageRegister(kFirstMessageRegister),
                                                 m_HeaderCopy, 8, 0));
    CLIPPER_EMIT(result, WriteURBData(m_HeaderCopy, first, most, false, m_InputVertex[0]));
    for (unsigned int j = 0; j < rest; ++j)
    {
        CLIPPER_EMIT(result, l.InsMove<unsigned int>(MessageRegister(kFirstDataMessageRegister + j),
                                                     Row(m_InputVertex[0], first + j), 8, 0));
    }
    CLIPPER_EMIT(result, l.WriteURBData(m_HeaderCopy, rest, first, false, false));
    CLIPPER_EMIT(result, l.InsJump(END_OF_THREAD_LABEL, 0));
    // A dropped point: the end of the thread follows.
    CLIPPER_EMIT(result, l.RecordLabel(LABEL_POINT_CLIPPED));
    if (m_Key.NonOrthogonalState.GetWA800MHz())
    {
        CLIPPER_EMIT(result, WASendDummyPrimitive());
    }
    return result;
}
} // namespace GHAL3D
