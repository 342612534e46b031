// CGen4ClipperKernelProgramURB.cpp: the clipper routines the primitive paths call around their
// output: the projections of the vertex list between clip and screen space, family 7's URB
// handle protocol, the chunked URB write, the dummy primitive of the 800 MHz work-around and
// the output topology word.
//
// The projections walk the current polygon: the list selector ListCounts.4 (0 list A) picks
// its base from ListPointers words 2 and 3 into a0.0, ListCounts.2 gives its record count and
// ListCounts.0 counts the walk down; every record's position (dwords 0 to 3) is changed in
// place. Screen space holds (x, y, z) × scale / w + offset and 1 / w in place of w, with the
// scale and offset of the primitive's viewport from ViewportTransform (floats 0-3, 4-7).
#include "GHAL3D/gen4/kernels/CGen4ClipperKernelProgram.h"

#include "GHAL3D/gen4/kernels/CGen4ClipperKernelLibrary.h"
#include "GHAL3D/gen4/kernels/ClipperKernelProgramSupport.h"
#include "GHAL3D/gen4/kernels/ConvertGeometryType.h"

using namespace G4HDL;
using namespace GHAL3D::ClipperKernel;

namespace GHAL3D
{
namespace
{
// Hardware primitive topology codes of the output.
constexpr unsigned int kTopologyPointList = 1;
// The codes are stored unshifted. SetOutputTopology moves them left by two bits as it emits them,
// so a change here must keep the plain code.
constexpr unsigned int kTopologyLineStrip = 3;
constexpr unsigned int kTopologyTriangleFan = 6;
constexpr unsigned int kTopologyPointListBackFacing = 17;
constexpr unsigned int kTopologyLineStripBackFacing = 19;

// Every exponent bit is set and the fraction is not zero, which makes this a NaN in IEEE 754
// single precision. It is emitted as a D-typed immediate, so the bits arrive unchanged.
constexpr uint32_t kNaNPattern = 0x7FC00001;
// The dummy point's rows: its header row and one data row.
constexpr unsigned int kDummyPrimitiveRows = 2;
constexpr unsigned int kURBHandleMask = 0x7FFFFFFF;
} // namespace

// Projections.

RETVAL CGen4ClipperKernelProgram::CompareListSelector()
{
    // The flag is set when the selector is 0. The selects that follow then take ListPointers word
    // 2, and word 3 otherwise.
    return m_pLibrary->InsCompareImmediate<unsigned int>(m_NullRegister, Element(m_ListCounts, 4),
                                                         0, 1, EU_CONDITIONAL_MODIFIER_Z, 0);
}

RETVAL CGen4ClipperKernelProgram::SelectCurrentList(const SKernelProgramRegister& address)
{
    RETVAL result = CompareListSelector();
    CLIPPER_EMIT(result, m_pLibrary->InsSelect<unsigned short>(address, Element(m_ListPointers, 2),
                                                               Element(m_ListPointers, 3), 1, 0));
    return result;
}

// The caller must have emitted CompareListSelector first, because the select here consumes its
// flag and does no compare of its own. The list must hold at least one record: the count is
// lowered before it is tested, so 0 would become -1 and read as more to come.
RETVAL CGen4ClipperKernelProgram::OpenListWalk(unsigned int label)
{
    CGen4ClipperKernelLibrary& l = *m_pLibrary;
    const SKernelProgramRegister a0_0 = AddressRegister(0);
    RETVAL result = 1;
    CLIPPER_EMIT(result, l.InsMove<unsigned int>(m_ListCounts, Element(m_ListCounts, 2), 1, 0));
    // The base is picked ahead of the label, so it happens once per walk and the advance can move
    // a0.0 on. It also has to precede CountDown, which overwrites the selector's flag.
    CLIPPER_EMIT(result, l.InsSelect<unsigned short>(a0_0, Element(m_ListPointers, 2),
                                                     Element(m_ListPointers, 3), 1, 0));
    CLIPPER_EMIT(result, l.RecordLabel(label));
    // This sits behind the label and runs on each pass. With 3 records the count goes 2, 1, 0 and
    // the flag reads set, set, clear, so the body runs three times.
    CLIPPER_EMIT(result, CountDown(m_ListCounts));
    return result;
}

// The flag afterwards means "records remain after this one". CloseListWalk relies on it, so a loop
// body must not write the flag in between.
RETVAL CGen4ClipperKernelProgram::CountDown(const SKernelProgramRegister& counter)
{
    return m_pLibrary->InsAddImmediate<int>(counter, counter, -1, 1, CKL_CONDITIONAL_MODIFIER,
                                            EU_CONDITIONAL_MODIFIER_NZ);
}

// No condition is written here, which keeps CountDown's flag intact for the jump that comes next.
// The options let the caller predicate the step.
RETVAL CGen4ClipperKernelProgram::AdvanceRecord(const SKernelProgramRegister& address,
                                                unsigned int options)
{
    return m_pLibrary->InsAddImmediate<unsigned short>(address, address, kRecordBytes, 1, options,
                                                       kNoCondition);
}

RETVAL CGen4ClipperKernelProgram::InvertInPlace(const SKernelProgramRegister& value)
{
    RETVAL result = m_pLibrary->InvertValue(value, value, 1);
    if (IsWorkAroundSet(WA_HEADER_READ_BYTE, WA_HEADER_READ_MASK))
    {
        // The result is read back into the null register, so the work-around adds a read and
        // changes no value.
        CLIPPER_EMIT(result, m_pLibrary->InsMove<unsigned int>(m_NullRegister, value, 1, 0));
    }
    return result;
}

RETVAL CGen4ClipperKernelProgram::ReadHeaderCopy()
{
    // Without the work-around nothing is emitted, and the answer is still 1 (success), so callers
    // need no test of their own.
    if (!IsWorkAroundSet(WA_HEADER_READ_BYTE, WA_HEADER_READ_MASK))
    {
        return 1;
    }
    return m_pLibrary->InsMove<unsigned int>(m_NullRegister, m_HeaderCopy, 8, 0);
}

// Passing CKL_PREDICATE as advanceOptions steps a0.0 only while records remain, which leaves it on
// the last record after the walk. Passing 0 would step it past the last record too. The jump is
// predicated in either case.
RETVAL CGen4ClipperKernelProgram::CloseListWalk(unsigned int label, unsigned int advanceOptions)
{
    CGen4ClipperKernelLibrary& l = *m_pLibrary;
    const SKernelProgramRegister a0_0 = AddressRegister(0);
    RETVAL result = 1;
    CLIPPER_EMIT(result, AdvanceRecord(a0_0, advanceOptions));
    CLIPPER_EMIT(result, l.InsJump(label, CKL_PREDICATE));
    return result;
}

// The reciprocal ends up both in the record and in Scratch0.4, where the caller's multiply picks
// it up. The routine is its own inverse (4 becomes 0.25, and 0.25 becomes 4), so both directions
// of projection use it. Dword 4 is chosen clear of Scratch0.0-3, which hold 1 / scale on the way
// back to clip space.
RETVAL CGen4ClipperKernelProgram::InvertRecordW()
{
    CGen4ClipperKernelLibrary& l = *m_pLibrary;
    const SKernelProgramRegister a0_0 = AddressRegister(0);
    const SKernelProgramRegister w = Element(m_Scratch0, 4);
    RETVAL result = 1;
    CLIPPER_EMIT(result, l.InsMoveIndirect<float>(w, 0, a0_0, kRecordWByte, 1, 0));
    CLIPPER_EMIT(result, l.InvertValue(w, w, 1));
    CLIPPER_EMIT(result, l.InsMoveIndirect<float>(a0_0, kRecordWByte, w, 0, 1, 0));
    return result;
}

// For example, x = 2 and w = 4 with scale 100 and offset 100 gives 2 × 100 = 200, × 0.25 = 50, +
// 100 = 150, and w is left as 0.25. The offset has to be added last, since it is not divided by w.
RETVAL CGen4ClipperKernelProgram::ProjectClipToScreenSpace()
{
    if (m_pLibrary == nullptr)
    {
        return 2;
    }
    CGen4ClipperKernelLibrary& l = *m_pLibrary;
    const SKernelProgramRegister a0_0 = AddressRegister(0);
    const SKernelProgramRegister w = Element(m_Scratch0, 4);
    RETVAL result = 1;
    CLIPPER_EMIT(result, CompareListSelector());
    CLIPPER_EMIT(result, OpenListWalk(LABEL_CLIP_TO_SCREEN_LOOP));
    // w becomes 1 / w, then xyz × scale × 1 / w + offset.
    CLIPPER_EMIT(result, InvertRecordW());
    CLIPPER_EMIT(result, l.InsMultiplyIndirectSwizzled(a0_0, kMaskXYZ, 0, a0_0, kIdentity, 0,
                                                       m_ViewportTransform, kIdentity, 0));
    CLIPPER_EMIT(result, l.InsMultiplyIndirectSwizzled(a0_0, kMaskXYZ, 0, a0_0, kIdentity, 0, w,
                                                       Broadcast(EU_CHANNEL_X), 0));
    CLIPPER_EMIT(result, l.InsAddIndirectSwizzled(a0_0, kMaskXYZ, 0, a0_0, kIdentity, 0,
                                                  Element(m_ViewportTransform, 4), kIdentity, 0));
    CLIPPER_EMIT(result, CloseListWalk(LABEL_CLIP_TO_SCREEN_LOOP, CKL_PREDICATE));
    // This is set while the kernel is being generated, not by an emitted instruction: 1 records
    // screen space and 0 clip space.
    m_VertexPositionSpace = 1;
    return result;
}

// This undoes ProjectClipToScreenSpace. With scale and offset 100, x = 150 and a stored 0.25 give
// 150 - 100 = 50, × 4 = 200, × 0.01 = 2, and w is 4 again.
RETVAL CGen4ClipperKernelProgram::ProjectScreenToClipSpace()
{
    if (m_pLibrary == nullptr)
    {
        return 2;
    }
    CGen4ClipperKernelLibrary& l = *m_pLibrary;
    const SKernelProgramRegister a0_0 = AddressRegister(0);
    const SKernelProgramRegister w = Element(m_Scratch0, 4);
    RETVAL result = 1;
    // OpenListWalk uses this flag only after the scale has been inverted, so the code emitted
    // between the two must leave the flag alone.
    CLIPPER_EMIT(result, CompareListSelector());
    // Scratch0.0-3 = 1 / scale.
    CLIPPER_EMIT(result, l.InvertValue(m_Scratch0, m_ViewportTransform, 4));
    CLIPPER_EMIT(result, OpenListWalk(LABEL_SCREEN_TO_CLIP_LOOP));
    // 1 / w becomes w, then (xyz - offset) × w / scale.
    CLIPPER_EMIT(result, InvertRecordW());
    // The negated second source turns the add into a subtraction. It must come before both
    // multiplies, because the offset was the last thing added.
    CLIPPER_EMIT(result, l.InsAddIndirectSwizzled(a0_0, kMaskXYZ, 0, a0_0, kIdentity, 0,
                                                  Element(m_ViewportTransform, 4), kIdentity,
                                                  CKL_SRC1_NEGATE));
    CLIPPER_EMIT(result, l.InsMultiplyIndirectSwizzled(a0_0, kMaskXYZ, 0, a0_0, kIdentity, 0, w,
                                                       Broadcast(EU_CHANNEL_X), 0));
    CLIPPER_EMIT(result, l.InsMultiplyIndirectSwizzled(a0_0, kMaskXYZ, 0, a0_0, kIdentity, 0,
                                                       m_Scratch0, kIdentity, 0));
    CLIPPER_EMIT(result, CloseListWalk(LABEL_SCREEN_TO_CLIP_LOOP, CKL_PREDICATE));
    m_VertexPositionSpace = 0;
    return result;
}

RETVAL CGen4ClipperKernelProgram::ProjectInputsScreenToClipSpace()
{
    if (m_pLibrary == nullptr)
    {
        return 2;
    }
    CGen4ClipperKernelLibrary& l = *m_pLibrary;
    RETVAL result = 1;
    // Scratch0.0-3 = 1 / scale.
    CLIPPER_EMIT(result, l.InvertValue(m_Scratch0, m_ViewportTransform, 4));
    // The loop runs in the generator and unrolls the code per input vertex. The vertices are
    // addressed directly as registers, so neither a0.0 nor the list counters are touched.
    for (unsigned int i = 0; i < InputVertexCount(); ++i)
    {
        SKernelProgramRegister p = m_InputVertex[i];
        p += m_PositionOffset;
        // The index includes p's own subregister: a position starting at dword 4 has its w at
        // dword 7, not 3.
        const SKernelProgramRegister pw = Element(p, p.SubRegisterNumber + 3);
        // w from dword 7 of the vertex header, then (xyz - offset) × w / scale.
        CLIPPER_EMIT(result, l.InvertValue(pw, Element(m_InputVertex[i], 7), 1));
        CLIPPER_EMIT(result, l.InsAddIndirectSwizzled(p, kMaskXYZ, 0, p, kIdentity, 0,
                                                      Element(m_ViewportTransform, 4), kIdentity,
                                                      CKL_SRC1_NEGATE));
        CLIPPER_EMIT(result, l.InsMultiplyIndirectSwizzled(p, kMaskXYZ, 0, p, kIdentity, 0, p,
                                                           Broadcast(EU_CHANNEL_W), 0));
        CLIPPER_EMIT(result, l.InsMultiplyIndirectSwizzled(p, kMaskXYZ, 0, p, kIdentity, 0,
                                                           m_Scratch0, kIdentity, 0));
    }
    m_VertexPositionSpace = 0;
    return result;
}

// The URB.

RETVAL CGen4ClipperKernelProgram::SyncAndAllocate(SKernelProgramRegister& header,
                                                  SKernelProgramRegister& message)
{
    if (m_pLibrary == nullptr)
    {
        return 2;
    }
    CGen4ClipperKernelLibrary& l = *m_pLibrary;
    // Both parameters are references, so the caller's descriptors keep the subregister and message
    // register set here.
    header.SubRegisterNumber = 0;
    message.RegisterNumber = kFirstMessageRegister;
    RETVAL result = 1;
    CLIPPER_EMIT(result, l.InsMove<unsigned int>(message, header, 8, 0));
    CLIPPER_EMIT(result, l.SendFFSync(header, false));
    // A non-negative reply is replaced by a fresh handle; a negative one is the handle.
    CLIPPER_EMIT(result, EmitCompareImmediate(header, 0, 0, EU_REGISTER_TYPE_D, 1,
                                              EU_CONDITIONAL_MODIFIER_GE));
    CLIPPER_EMIT(result, l.InsIf(0));
    CLIPPER_EMIT(result, l.GetURBHandle(header));
    CLIPPER_EMIT(result, l.InsElse(0));
    // A reply of 0x80000005 is negative as a signed dword, so this branch runs and clears the top
    // bit, leaving handle 5. A reply of 5 would take the other branch and request a handle.
    CLIPPER_EMIT(result, l.InsAndImmediate(header, header, kURBHandleMask, 1, 0, kNoCondition));
    CLIPPER_EMIT(result, l.InsEndIf());
    return result;
}

RETVAL CGen4ClipperKernelProgram::WriteURBData(SKernelProgramRegister header, unsigned int rows,
                                               unsigned int maxRowsPerMessage, bool allocateLast,
                                               SKernelProgramRegister source)
{
    if (m_pLibrary == nullptr)
    {
        return 2;
    }
    CGen4ClipperKernelLibrary& l = *m_pLibrary;
    // A limit of 0 means one message for all rows. The step can be 0 only when rows is 0, and then
    // the loop does not run and nothing is sent.
    const unsigned int most = maxRowsPerMessage == 0 ? rows : maxRowsPerMessage;
    RETVAL result = 1;
    // With 10 rows and a limit of 4, the offsets are 0, 4 and 8 and the chunks 4, 4 and 2. Each
    // chunk reuses the same message registers, so it must be sent before the next is loaded.
    for (unsigned int offset = 0; offset < rows && Succeeded(result); offset += most)
    {
        const unsigned int chunk = rows - offset < most ? rows - offset : most;
        // The chunk's own rows go behind the header, so each lands at its URB offset.
        for (unsigned int k = 0; k < chunk; ++k)
        {
            CLIPPER_EMIT(result,
                         l.InsMove<unsigned int>(MessageRegister(kFirstDataMessageRegister + k),
                                                 Row(source, offset + k), 8, 0));
        }
        const bool last = offset + chunk >= rows;
        // The fourth argument is false only for the final chunk, and only if allocateLast is set.
        // Earlier chunks pass true.
        CLIPPER_EMIT(result, l.WriteURBData(header, chunk, offset, !(last && allocateLast), false));
    }
    return result;
}

RETVAL CGen4ClipperKernelProgram::WASendDummyPrimitive()
{
    if (m_pLibrary == nullptr)
    {
        return 2;
    }
    CGen4ClipperKernelLibrary& l = *m_pLibrary;
    const SKernelProgramRegister row = MessageRegister(kFirstDataMessageRegister);
    RETVAL result = 1;
    // The header copy itself is changed, and dword 2 still holds the point's value when this
    // routine ends. A later primitive using that copy must set its own.
    CLIPPER_EMIT(result, l.InsMoveImmediate(Element(m_HeaderCopy, 2), kPointListVertex, 1, 0));
    CLIPPER_EMIT(result, l.InsMove<unsigned int>(MessageRegister(kFirstMessageRegister),
                                                 m_HeaderCopy, 8, 0));
    CLIPPER_EMIT(result, EmitMoveImmediate(row, 0, EU_REGISTER_TYPE_D, 8, 0));
    // This must follow the zero fill, which covers all eight dwords of the row and would erase the
    // pattern.
    CLIPPER_EMIT(result, EmitMoveImmediate(Element(row, 7), kNaNPattern, EU_REGISTER_TYPE_D, 1, 0));
    // Both rows the write sends are filled: the second is zero, never what an earlier vertex
    // left in m4.
    CLIPPER_EMIT(result, EmitMoveImmediate(Row(row, 1), 0, EU_REGISTER_TYPE_D, 8, 0));
    CLIPPER_EMIT(result, l.WriteURBData(m_HeaderCopy, kDummyPrimitiveRows, 0, false, false));
    return result;
}

RETVAL CGen4ClipperKernelProgram::SetOutputTopology()
{
    if (m_pLibrary == nullptr)
    {
        return 2;
    }
    CGen4ClipperKernelLibrary& l = *m_pLibrary;
    unsigned int code = kTopologyTriangleFan;
    // The fan has no separate back-facing code, so for triangle output the predicated move below
    // writes the same word again.
    unsigned int backFacing = kTopologyTriangleFan;
    if (m_OutputClass == GEOMETRY_CLASS_LINE)
    {
        code = kTopologyLineStrip;
        backFacing = kTopologyLineStripBackFacing;
    }
    else if (m_OutputClass == GEOMETRY_CLASS_POINT)
    {
        code = kTopologyPointList;
        backFacing = kTopologyPointListBackFacing;
    }
    const SKernelProgramRegister word = Element(m_ListPointers, 5);
    RETVAL result = 1;
    // The front-facing word is written unconditionally: a fan gives 6 << 2 = 24, a line strip 3 <<
    // 2 = 12.
    CLIPPER_EMIT(result, l.InsMoveImmediate(word, code << 2, 1, 0));
    const unsigned int fill = m_Key.NonOrthogonalState.GetFrontfaceFillMode();
    // This tests the class of the incoming geometry, not of the output, since a triangle drawn as
    // lines or points still has a facing. Scratch1.2 must hold the facing value by now.
    if (m_GeometryClass == GEOMETRY_CLASS_TRIANGLE && (fill == 1 || fill == 2))
    {
        // The facing value is above 0 for a back-facing triangle.
        CLIPPER_EMIT(result, l.InsCompareImmediate<float>(m_NullRegister, Element(m_Scratch1, 2),
                                                          0.0f, 1, EU_CONDITIONAL_MODIFIER_G, 0));
        // Only back-facing triangles take this move, for example 19 << 2 = 76 for lines. Others
        // keep the word written first.
        CLIPPER_EMIT(result, l.InsMoveImmediate(word, backFacing << 2, 1, CKL_PREDICATE));
    }
    return result;
}
} // namespace GHAL3D
