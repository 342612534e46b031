// CGen4ClipperKernelProgramTriangle.cpp: the triangle path of the clipper kernel: the clipping,
// the projections between clip and screen space that the key and the depth bias need, the
// depth bias, the culling of triangles drawn as lines or points, the reversal of reversed
// strip triangles and the fill-mode output.
//
// The program field VertexPositionSpace says, while the code is generated, which space the
// records of the current list are in at that point of the kernel; every decision below that
// reads it reads it there, so the emitted code matches the records when it runs. At the end
// of the path the records are in the space the key names.
//
// The face normal N = (P1 - P0) × (P2 - P0) of the first three records of the current list
// (divided by w while they are in clip space) is negated for reversed strip triangles and
// by the winding rule, so that N.z (Scratch1.2) is above 0 exactly for a back-facing
// triangle. The depth offset is max(|Nx / Nz|, |Ny / Nz|) × slope factor + constant from the
// screen-space normal, added to z of every record.
#include "GHAL3D/gen4/kernels/CGen4ClipperKernelProgram.h"

#include "GHAL3D/gen4/kernels/CGen4ClipperKernelLibrary.h"
#include "GHAL3D/gen4/kernels/ClipperKernelProgramSupport.h"

using namespace G4HDL;
using namespace GHAL3D::ClipperKernel;

namespace GHAL3D
{
namespace
{
// The strip topologies whose reversed triangles the kernel turns round.
constexpr unsigned int kTopologyTriangleStrip = 12;
constexpr unsigned int kTopologyReversedTriangleStrip = 14;
// The payload's hardware topology code of a reversed strip triangle.
constexpr uint32_t kReversedStripCode = 0x0D;
constexpr uint32_t kTopologyCodeMask = 0x1F;

// Cull modes: both faces, none, front faces, back faces.
constexpr unsigned int kCullBoth = 0;
constexpr unsigned int kCullNone = 1;
constexpr unsigned int kCullFront = 2;
constexpr uint32_t kMinusOne = 0xBF800000;
constexpr uint32_t kPlusOne = 0x3F800000;

constexpr uint16_t kRecordBack = 0xFFC0; // minus one record, as a word

constexpr SVector4<EU_CHANNEL> kYZXW = {EU_CHANNEL_Y, EU_CHANNEL_Z, EU_CHANNEL_X, EU_CHANNEL_W};
constexpr SVector4<EU_CHANNEL> kZXYW = {EU_CHANNEL_Z, EU_CHANNEL_X, EU_CHANNEL_Y, EU_CHANNEL_W};
constexpr SShaderWriteMask kMaskXY(0x3);
} // namespace

RETVAL CGen4ClipperKernelProgram::HandleTriangle()
{
    if (m_pLibrary == nullptr)
    {
        return 2;
    }
    CGen4ClipperKernelLibrary& l = *m_pLibrary;
    const SGen4ClipperKernelProgramCacheKey::SNonOrthogonalState& state = m_Key.NonOrthogonalState;
    const bool screenSpaceKey = state.GetVertexPositionSpace() != 0;
    const unsigned int fill = state.GetFrontfaceFillMode();
    const unsigned int topology = state.GetPrimitiveTopology();
    RETVAL result = ClipTriangle();

    // Screen-space positions clipped in clip space go back to screen space.
    if (IsWorkAroundSet(WA_SCREEN_SPACE_BYTE, WA_SCREEN_SPACE_MASK) && screenSpaceKey &&
        m_VertexPositionSpace == 0)
    {
        CLIPPER_EMIT(result, ProjectClipToScreenSpace());
    }

    if (m_ApplyDepthOffset)
    {
        // The bias is computed and applied in screen space; clip-space positions are kept in
        // the records meanwhile.
        if (m_VertexPositionSpace == 0)
        {
            CLIPPER_EMIT(result, WalkCurrentList(LABEL_SAVE_POSITIONS, LIST_WALK_SAVE_POSITION));
            CLIPPER_EMIT(result, ProjectClipToScreenSpace());
        }
        CLIPPER_EMIT(result, ComputeTriangleNormal());
        CLIPPER_EMIT(result, ComputeDepthBias());
        CLIPPER_EMIT(result, ApplyDepthBias());
        if (m_VertexPositionSpace == 1 && !screenSpaceKey)
        {
            // Back to clip space; a zero offset puts back the exact positions kept, a non-zero
            // one keeps the offset positions as projected back.
            CLIPPER_EMIT(result, ProjectScreenToClipSpace());
            CLIPPER_EMIT(result, l.InsCompareImmediate<float>(
                                     m_NullRegister, Element(m_CommonConstantsLow, 4), 0.0f, 1,
                                     EU_CONDITIONAL_MODIFIER_Z, 0));
            CLIPPER_EMIT(result, l.InsJump(LABEL_OFFSET_POSITIONS_KEPT, CKL_PREDICATE_INVERSE));
            CLIPPER_EMIT(result,
                         WalkCurrentList(LABEL_RESTORE_POSITIONS, LIST_WALK_RESTORE_POSITION));
            CLIPPER_EMIT(result, l.RecordLabel(LABEL_OFFSET_POSITIONS_KEPT));
        }
    }

    // Triangles drawn as lines or points are culled here; a culled one writes nothing.
    if (fill != kFillSolid)
    {
        CLIPPER_EMIT(result, ComputeTriangleNormal());
        CLIPPER_EMIT(result, CheckTriangleCulled());
        CLIPPER_EMIT(result, l.InsJump(END_OF_THREAD_LABEL, CKL_PREDICATE_INVERSE));
    }
    if (topology >= kTopologyTriangleStrip && topology <= kTopologyReversedTriangleStrip &&
        fill == kFillSolid)
    {
        CLIPPER_EMIT(result, HandleTriangleStrip());
    }
    switch (fill)
    {
    case kFillSolid:
        CLIPPER_EMIT(result, OutputTriangleSolidFill());
        break;
    case kFillLine:
        CLIPPER_EMIT(result, OutputTriangleLineFill());
        break;
    case kFillPoint:
        CLIPPER_EMIT(result, OutputTrianglePointFill());
        break;
    default:
        break; // fill mode 3 emits no output
    }
    return result;
}

RETVAL CGen4ClipperKernelProgram::WalkCurrentList(unsigned int label, LIST_WALK_BODY body)
{
    CGen4ClipperKernelLibrary& l = *m_pLibrary;
    const SKernelProgramRegister a0_0 = AddressRegister(0);
    RETVAL result = CompareListSelector();
    CLIPPER_EMIT(result, OpenListWalk(label));
    switch (body)
    {
    case LIST_WALK_SAVE_POSITION:
        CLIPPER_EMIT(result, l.InsMoveIndirect<float>(a0_0, kRecordSavedByte, a0_0, 0, 4, 0));
        break;
    case LIST_WALK_RESTORE_POSITION:
        CLIPPER_EMIT(result, l.InsMoveIndirect<float>(a0_0, 0, a0_0, kRecordSavedByte, 4, 0));
        break;
    case LIST_WALK_ADD_DEPTH_OFFSET:
        CLIPPER_EMIT(result, l.InsAddIndirect(a0_0, kRecordZByte, a0_0, kRecordZByte,
                                              Element(m_CommonConstantsLow, 4), 1, 0));
        break;
    }
    CLIPPER_EMIT(result, CloseListWalk(label, 0));
    return result;
}

RETVAL CGen4ClipperKernelProgram::DividedPosition(unsigned int i, unsigned int half)
{
    CGen4ClipperKernelLibrary& l = *m_pLibrary;
    const SKernelProgramRegister position = Element(m_Scratch0, half);
    const SKernelProgramRegister w = Element(m_Scratch0, half + 3);
    RETVAL result =
        l.InsMoveIndirect<float>(position, 0, AddressRegister(0), int(i * kRecordBytes), 4, 0);
    CLIPPER_EMIT(result, InvertInPlace(w));
    CLIPPER_EMIT(result, l.InsMultiplyIndirectSwizzled(position, kMaskXYZ, 0, position, kIdentity,
                                                       0, position, Broadcast(EU_CHANNEL_W), 0));
    return result;
}

RETVAL CGen4ClipperKernelProgram::ComputeTriangleNormal()
{
    if (m_pLibrary == nullptr)
    {
        return 2;
    }
    CGen4ClipperKernelLibrary& l = *m_pLibrary;
    const SGen4ClipperKernelProgramCacheKey::SNonOrthogonalState& state = m_Key.NonOrthogonalState;
    const SKernelProgramRegister a0_0 = AddressRegister(0);
    const SKernelProgramRegister p0 = m_Scratch0;
    const SKernelProgramRegister edge1 = m_Scratch1;
    const SKernelProgramRegister edge2 = Element(m_Scratch1, 4);
    const SKernelProgramRegister high0 = Element(m_Scratch0, 4);

    // The first three records of the current list: after an odd number of clip passes the
    // polygon is in list B, and a projection has converted only its records.
    RETVAL result = SelectCurrentList(a0_0);
    if (m_VertexPositionSpace == 0)
    {
        // P0 / w in Scratch0.0-3, P1 / w and then P2 / w in Scratch0.4-7.
        CLIPPER_EMIT(result, DividedPosition(0, 0));
        CLIPPER_EMIT(result, DividedPosition(1, 4));
        CLIPPER_EMIT(result, l.InsAddIndirectSwizzled(edge1, kMaskXYZW, 0, high0, kIdentity, 0, p0,
                                                      kIdentity, CKL_SRC1_NEGATE));
        CLIPPER_EMIT(result, DividedPosition(2, 4));
        CLIPPER_EMIT(result, l.InsAddIndirectSwizzled(edge2, kMaskXYZW, 0, high0, kIdentity, 0, p0,
                                                      kIdentity, CKL_SRC1_NEGATE));
    }
    else
    {
        // The records as they stand; P0 is read directly as the second source.
        CLIPPER_EMIT(result, l.InsMoveIndirect<float>(p0, 0, a0_0, 0, 4, 0));
        CLIPPER_EMIT(result,
                     l.InsAddIndirectSwizzled(edge1, kMaskXYZW, 0, a0_0, kIdentity,
                                              int(kRecordBytes), p0, kIdentity, CKL_SRC1_NEGATE));
        CLIPPER_EMIT(result, l.InsAddIndirectSwizzled(edge2, kMaskXYZW, 0, a0_0, kIdentity,
                                                      int(2 * kRecordBytes), p0, kIdentity,
                                                      CKL_SRC1_NEGATE));
    }
    // The cross product edge1 × edge2; its w is 0.
    CLIPPER_EMIT(result, l.InsMultiplyIndirectSwizzled(m_Scratch0, kMaskXYZW, 0, edge1, kYZXW, 0,
                                                       edge2, kZXYW, 0));
    CLIPPER_EMIT(result, l.InsMultiplyIndirectSwizzled(high0, kMaskXYZW, 0, edge1, kZXYW, 0, edge2,
                                                       kYZXW, CKL_SRC1_NEGATE));
    CLIPPER_EMIT(result, l.InsAddIndirectSwizzled(m_Scratch1, kMaskXYZW, 0, m_Scratch0, kIdentity,
                                                  0, high0, kIdentity, 0));

    const unsigned int topology = state.GetPrimitiveTopology();
    if (topology >= kTopologyTriangleStrip && topology <= kTopologyReversedTriangleStrip)
    {
        // A reversed strip triangle winds the other way.
        CLIPPER_EMIT(result, CheckPrimitiveReversed());
        CLIPPER_EMIT(result, l.InsIff(0));
        CLIPPER_EMIT(result, l.InsMove<float>(m_Scratch1, m_Scratch1, 4, CKL_SRC0_NEGATE));
        CLIPPER_EMIT(result, l.InsEndIf());
    }
    // The winding rule: which sign makes z positive for a back face depends on the
    // front-winding bit and on the space the positions are in.
    const bool frontWinding = state.GetFrontWindingOrder() != 0;
    if (frontWinding == (m_VertexPositionSpace == 0))
    {
        CLIPPER_EMIT(result, l.InsMove<float>(m_Scratch1, m_Scratch1, 4, CKL_SRC0_NEGATE));
    }
    return result;
}

RETVAL CGen4ClipperKernelProgram::CheckTriangleCulled()
{
    if (m_pLibrary == nullptr)
    {
        return 2;
    }
    CGen4ClipperKernelLibrary& l = *m_pLibrary;
    const SKernelProgramRegister value = Element(m_Scratch0, 0);
    const SKernelProgramRegister facing = Element(m_Scratch1, 2);
    RETVAL result = 1;
    switch (m_Key.NonOrthogonalState.GetCullMode())
    {
    case kCullBoth:
        result = EmitMoveImmediate(value, kMinusOne, EU_REGISTER_TYPE_F, 1, 0);
        break;
    case kCullNone:
        result = EmitMoveImmediate(value, kPlusOne, EU_REGISTER_TYPE_F, 1, 0);
        break;
    case kCullFront:
        result = l.InsMove<float>(value, facing, 1, 0); // kept when back-facing
        break;
    default:
        result = l.InsMove<float>(value, facing, 1, CKL_SRC0_NEGATE); // kept when front-facing
        break;
    }
    CLIPPER_EMIT(result, EmitCompareImmediate(value, 0, 0, EU_REGISTER_TYPE_F, 1,
                                              EU_CONDITIONAL_MODIFIER_G));
    return result;
}

RETVAL CGen4ClipperKernelProgram::ComputeDepthBias()
{
    if (m_pLibrary == nullptr)
    {
        return 2;
    }
    CGen4ClipperKernelLibrary& l = *m_pLibrary;
    const SKernelProgramRegister nz = Element(m_Scratch0, 2);
    const SKernelProgramRegister slopeX = Element(m_Scratch0, 0);
    const SKernelProgramRegister slopeY = Element(m_Scratch0, 1);
    const SKernelProgramRegister offset = Element(m_CommonConstantsLow, 4);
    RETVAL result = 1;
    // Nx / Nz and Ny / Nz, the depth slopes in x and y up to sign.
    CLIPPER_EMIT(result, l.InsMove<float>(m_Scratch0, m_Scratch1, 4, 0));
    CLIPPER_EMIT(result, InvertInPlace(nz));
    CLIPPER_EMIT(result,
                 l.InsMultiplyIndirectSwizzled(m_Scratch0, kMaskXY, 0, m_Scratch0, kIdentity, 0,
                                               m_Scratch0, Broadcast(EU_CHANNEL_Z), 0));
    CLIPPER_EMIT(result, l.InsMove<float>(m_Scratch0, m_Scratch0, 2, CKL_SRC0_ABSOLUTE));
    // The larger slope, times the slope factor, plus the constant.
    CLIPPER_EMIT(result,
                 EmitCompare(slopeX, 0, slopeY, EU_REGISTER_TYPE_F, 1, EU_CONDITIONAL_MODIFIER_G));
    CLIPPER_EMIT(result, EmitSelect(offset, slopeX, slopeY, EU_REGISTER_TYPE_F, 1));
    CLIPPER_EMIT(result, l.InsMultiplyIndirect(offset, 0, offset, 0, m_CommonConstantsLow, 1, 0));
    CLIPPER_EMIT(result,
                 l.InsAddIndirect(offset, 0, offset, 0, Element(m_CommonConstantsLow, 1), 1, 0));
    return result;
}

RETVAL CGen4ClipperKernelProgram::ApplyDepthBias()
{
    if (m_pLibrary == nullptr)
    {
        return 2;
    }
    return WalkCurrentList(LABEL_DEPTH_BIAS_LOOP, LIST_WALK_ADD_DEPTH_OFFSET);
}

RETVAL CGen4ClipperKernelProgram::CheckPrimitiveReversed()
{
    if (m_pLibrary == nullptr)
    {
        return 2;
    }
    CGen4ClipperKernelLibrary& l = *m_pLibrary;
    const SKernelProgramRegister test = Element(m_ListPointers, 4);
    RETVAL result = l.InsMoveImmediate(test, kReversedStripCode, 1, 0);
    CLIPPER_EMIT(result, l.InsAndImmediate(m_Scratch0, Element(m_ThreadHeader, 2),
                                           kTopologyCodeMask, 1, 0, kNoCondition));
    CLIPPER_EMIT(result, l.InsAnd(test, test, m_Scratch0, 1, 0, kNoCondition));
    CLIPPER_EMIT(result,
                 l.InsCompareImmediate<unsigned int>(m_NullRegister, test, kReversedStripCode, 1,
                                                     EU_CONDITIONAL_MODIFIER_Z, 0));
    return result;
}

RETVAL CGen4ClipperKernelProgram::HandleTriangleStrip()
{
    if (m_pLibrary == nullptr)
    {
        return 2;
    }
    CGen4ClipperKernelLibrary& l = *m_pLibrary;
    const SKernelProgramRegister a0_0 = AddressRegister(0);
    const SKernelProgramRegister a0_4 = AddressRegister(4);
    const SKernelProgramRegister selector = Element(m_ListCounts, 4);
    RETVAL result = CheckPrimitiveReversed();
    CLIPPER_EMIT(result, l.InsJump(LABEL_STRIP_NOT_REVERSED, CKL_PREDICATE_INVERSE));
    // a0.4 is just past the last record of the current list (ClipTriangle leaves it there):
    // its records are copied from the last one on into the other list.
    CLIPPER_EMIT(result, CompareListSelector());
    CLIPPER_EMIT(result, l.InsMove<unsigned int>(m_ListCounts, Element(m_ListCounts, 2), 1, 0));
    CLIPPER_EMIT(result,
                 l.InsAddImmediate<unsigned short>(a0_4, a0_4, kRecordBack, 1, 0, kNoCondition));
    CLIPPER_EMIT(result, l.InsSelect<unsigned short>(a0_0, Element(m_ListPointers, 3),
                                                     Element(m_ListPointers, 2), 1, 0));
    CLIPPER_EMIT(result, l.RecordLabel(LABEL_STRIP_REVERSE_LOOP));
    CLIPPER_EMIT(result, CountDown(m_ListCounts));
    // The position, the weights and the edge flag; the plane values are not needed any more.
    CLIPPER_EMIT(result, l.InsMoveIndirect<unsigned int>(a0_0, 0, a0_4, 0, 8, 0));
    CLIPPER_EMIT(result, AdvanceRecord(a0_0, 0));
    CLIPPER_EMIT(result,
                 l.InsAddImmediate<unsigned short>(a0_4, a0_4, kRecordBack, 1, 0, kNoCondition));
    CLIPPER_EMIT(result, l.InsJump(LABEL_STRIP_REVERSE_LOOP, CKL_PREDICATE));
    CLIPPER_EMIT(result, l.InsXorImmediate(selector, selector, 1, 1, 0, kNoCondition));
    CLIPPER_EMIT(result, l.RecordLabel(LABEL_STRIP_NOT_REVERSED));
    return result;
}
} // namespace GHAL3D
