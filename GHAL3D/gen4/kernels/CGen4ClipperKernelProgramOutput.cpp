// CGen4ClipperKernelProgramOutput.cpp: the fill-mode output of a clipped triangle: the
// polygon of the current list (at least 3 records) sent to the URB as one triangle fan
// (solid), as a two-vertex line strip per drawn edge (line) or as a point per drawn vertex
// (point). Every vertex is built and written by AssembleVertex over the three input vertices;
// these routines choose the records and write dword 2 of the URB write header before each:
// bit 0 the end of a primitive, bit 1 its start, bits 2 to 6 the hardware topology code (fan
// 0x1A, 0x18, 0x19; a line end (code << 2) | 2 or | 1; a point (code << 2) | 3, with the
// codes of the output topology word ListPointers.5, back-facing ones included).
//
// A record's edge flag (dword 7) says whether the edge that starts at it is drawn (line) or
// whether it is drawn as a point; clipping gives every new vertex flag 0 but the one where a
// drawn edge enters the inside in line fill.
#include "GHAL3D/gen4/kernels/CGen4ClipperKernelProgram.h"

#include "GHAL3D/gen4/kernels/CGen4ClipperKernelLibrary.h"
#include "GHAL3D/gen4/kernels/ClipperKernelProgramSupport.h"

using namespace G4HDL;
using namespace GHAL3D::ClipperKernel;

namespace GHAL3D
{
namespace
{
// Header dword 2 of the fan's first, middle and last vertices.
constexpr uint32_t kFanStart = 0x1A;
constexpr uint32_t kFanMiddle = 0x18;
constexpr uint32_t kPointWord = kStartOfPrimitive | kEndOfPrimitive; // | the topology word
constexpr unsigned int kTriangleVertices = 3;
} // namespace

RETVAL CGen4ClipperKernelProgram::SyncOutputHandle()
{
    if (!IsFamily7())
    {
        return 1;
    }
    SKernelProgramRegister header = m_HeaderCopy;
    SKernelProgramRegister message = MessageRegister(0);
    return SyncAndAllocate(header, message);
}

RETVAL CGen4ClipperKernelProgram::EmitLineVertex(uint32_t word, unsigned int vertexCount)
{
    CGen4ClipperKernelLibrary& l = *m_pLibrary;
    const SKernelProgramRegister headerWord = Element(m_HeaderCopy, 2);
    RETVAL result = 1;
    CLIPPER_EMIT(result, ReadHeaderCopy());
    CLIPPER_EMIT(result, l.InsMoveImmediate(headerWord, word, 1, 0));
    CLIPPER_EMIT(result, l.InsOr(headerWord, headerWord, Element(m_ListPointers, 5), 1, 0));
    CLIPPER_EMIT(result, l.InsMove<unsigned int>(MessageRegister(kFirstMessageRegister),
                                                 m_HeaderCopy, 8, 0));
    CLIPPER_EMIT(result, AssembleVertex(vertexCount));
    return result;
}

RETVAL CGen4ClipperKernelProgram::OutputTriangleSolidFill()
{
    if (m_pLibrary == nullptr)
    {
        return 2;
    }
    CGen4ClipperKernelLibrary& l = *m_pLibrary;
    const SKernelProgramRegister a0_0 = AddressRegister(0);
    const SKernelProgramRegister headerWord = Element(m_HeaderCopy, 2);
    const SKernelProgramRegister count = Element(m_ListCounts, 2);
    RETVAL result = SyncOutputHandle();
    CLIPPER_EMIT(result, CompareListSelector());
    CLIPPER_EMIT(result, l.InsMoveImmediate(headerWord, kFanStart, 1, 0));
    CLIPPER_EMIT(result, l.InsSelect<unsigned short>(a0_0, Element(m_ListPointers, 2),
                                                     Element(m_ListPointers, 3), 1, 0));
    // One vertex per record; the last one ends the fan.
    CLIPPER_EMIT(result, l.RecordLabel(LABEL_FAN_LOOP));
    CLIPPER_EMIT(result, EmitCompareImmediate(count, 0, 1, EU_REGISTER_TYPE_D, 1,
                                              EU_CONDITIONAL_MODIFIER_Z));
    CLIPPER_EMIT(result,
                 l.InsOrImmediate(headerWord, headerWord, kEndOfPrimitive, 1, CKL_PREDICATE));
    CLIPPER_EMIT(result, l.InsMove<unsigned int>(MessageRegister(kFirstMessageRegister),
                                                 m_HeaderCopy, 8, 0));
    CLIPPER_EMIT(result, AssembleVertex(kTriangleVertices));
    CLIPPER_EMIT(result, CountDown(count));
    CLIPPER_EMIT(result, AdvanceRecord(a0_0, 0));
    CLIPPER_EMIT(result, ReadHeaderCopy());
    CLIPPER_EMIT(result, l.InsMoveImmediate(headerWord, kFanMiddle, 1, 0));
    CLIPPER_EMIT(result, l.InsJump(LABEL_FAN_LOOP, CKL_PREDICATE));
    return result;
}

RETVAL CGen4ClipperKernelProgram::OutputTriangleLineFill()
{
    if (m_pLibrary == nullptr)
    {
        return 2;
    }
    CGen4ClipperKernelLibrary& l = *m_pLibrary;
    const SKernelProgramRegister a0_0 = AddressRegister(0);
    const SKernelProgramRegister a0_4 = AddressRegister(4);
    const SKernelProgramRegister count = Element(m_ListCounts, 2);
    RETVAL result = SetOutputTopology();
    CLIPPER_EMIT(result, SelectCurrentList(a0_0));
    CLIPPER_EMIT(result, l.InsSelect<unsigned short>(a0_4, Element(m_ListPointers, 2),
                                                     Element(m_ListPointers, 3), 1, 0));
    // The first record copied behind the last one closes the boundary.
    CLIPPER_EMIT(result, l.InsMove<unsigned int>(m_Scratch0, count, 1, 0));
    CLIPPER_EMIT(result, l.InsMultiplyImmediate(m_Scratch0, m_Scratch0, kRecordBytes, 1));
    CLIPPER_EMIT(result, l.InsAdd(a0_4, a0_4, m_Scratch0, 1, 0));
    CLIPPER_EMIT(result, l.InsMoveIndirect<float>(a0_4, 0, a0_0, 0, 8, 0));
    CLIPPER_EMIT(result,
                 l.InsMoveIndirect<float>(a0_4, kRegisterBytes, a0_0, kRegisterBytes, 8, 0));
    CLIPPER_EMIT(result, SyncOutputHandle());
    // Edge i runs from record i to record i + 1. The flag of the edge-flag compare holds to
    // the advance: a drawn edge's end record is the next edge's start.
    CLIPPER_EMIT(result, l.RecordLabel(LABEL_EDGE_OUTPUT_LOOP));
    CLIPPER_EMIT(result, EmitCompareImmediate(AddressRegister(0), kRecordEdgeFlagByte, 0,
                                              EU_REGISTER_TYPE_UD, 1, EU_CONDITIONAL_MODIFIER_NZ));
    CLIPPER_EMIT(result, l.InsJump(LABEL_EDGE_SKIPPED, CKL_PREDICATE_INVERSE));
    CLIPPER_EMIT(result, EmitLineVertex(kStartOfPrimitive, kTriangleVertices));
    CLIPPER_EMIT(result, AdvanceRecord(a0_0, 0));
    CLIPPER_EMIT(result, EmitLineVertex(kEndOfPrimitive, kTriangleVertices));
    CLIPPER_EMIT(result, l.RecordLabel(LABEL_EDGE_SKIPPED));
    CLIPPER_EMIT(result, AdvanceRecord(a0_0, CKL_PREDICATE_INVERSE));
    CLIPPER_EMIT(result, CountDown(count));
    CLIPPER_EMIT(result, l.InsJump(LABEL_EDGE_OUTPUT_LOOP, CKL_PREDICATE));
    return result;
}

RETVAL CGen4ClipperKernelProgram::OutputTrianglePointFill()
{
    if (m_pLibrary == nullptr)
    {
        return 2;
    }
    CGen4ClipperKernelLibrary& l = *m_pLibrary;
    const SKernelProgramRegister a0_0 = AddressRegister(0);
    const SKernelProgramRegister headerWord = Element(m_HeaderCopy, 2);
    const SKernelProgramRegister count = Element(m_ListCounts, 2);
    RETVAL result = SetOutputTopology();
    CLIPPER_EMIT(result, SelectCurrentList(a0_0));
    CLIPPER_EMIT(result, SyncOutputHandle());
    CLIPPER_EMIT(result, l.RecordLabel(LABEL_POINT_OUTPUT_LOOP));
    CLIPPER_EMIT(result, ReadHeaderCopy());
    CLIPPER_EMIT(result, EmitCompareImmediate(a0_0, kRecordEdgeFlagByte, 0, EU_REGISTER_TYPE_UD, 1,
                                              EU_CONDITIONAL_MODIFIER_NZ));
    CLIPPER_EMIT(result, l.InsMoveImmediate(headerWord, kPointWord, 1, 0));
    CLIPPER_EMIT(result, l.InsOr(headerWord, headerWord, Element(m_ListPointers, 5), 1, 0));
    CLIPPER_EMIT(result, l.InsJump(LABEL_POINT_SKIPPED, CKL_PREDICATE_INVERSE));
    CLIPPER_EMIT(result, l.InsMove<unsigned int>(MessageRegister(kFirstMessageRegister),
                                                 m_HeaderCopy, 8, 0));
    CLIPPER_EMIT(result, AssembleVertex(kTriangleVertices));
    CLIPPER_EMIT(result, l.RecordLabel(LABEL_POINT_SKIPPED));
    CLIPPER_EMIT(result, CountDown(count));
    CLIPPER_EMIT(result, AdvanceRecord(a0_0, 0));
    CLIPPER_EMIT(result, l.InsJump(LABEL_POINT_OUTPUT_LOOP, CKL_PREDICATE));
    return result;
}
} // namespace GHAL3D
