// CGen4ClipperKernelProgramRegisters.cpp: the clipper kernel's register plan and the prologue
// every clipper kernel starts with (the header copy, the constants of the primitive's
// viewport, the clip vertex list with its NaN rejection, edge flags and plane values, and the
// clip flags), with the instructions the program builds directly.
//
// The thread payload: GRF 0 the header (dword 2 the primitive word with the hardware clip
// flags in bits 22 to 27, bit 21 asking the kernel to compute them itself under work-around
// byte 17 bits 3 to 5), then from the URB payload start register the constants (3 rows at
// GRF 1, or 25 rows at GRF 12 when a vertex carries a viewport index), then the vertices of
// the primitive, VertexURBRows rows each.
//
// A clip-data record (VertexList[j], two registers): dwords 0-3 the position, 4-7 the vertex
// vector (barycentric weights of the three input vertices, then the edge flag), 8-15 the
// plane values (ClipExtents × w minus the position channels in pairs x, x, y, y, z, z, w, w,
// times PlaneSigns (1, -1, 1, -1, 1, -1, 0, 0)): plane k's value is at byte 32 + 4k and the
// vertex is inside the plane when it is 0 or less.
#include "GHAL3D/gen4/kernels/CGen4ClipperKernelProgram.h"

#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align1.h"
#include "GHAL3D/gen4/isa/CGen4EURegisterAllocator.h"
#include "GHAL3D/gen4/kernels/CGen4ClipperKernelLibrary.h"
#include "GHAL3D/gen4/kernels/ClipperKernelProgramSupport.h"
#include "GHAL3D/gen4/kernels/ConvertGeometryType.h"
#include "GHAL3D/shader/CShaderDecl.h"

using namespace G4HDL;
using namespace GHAL3D::ClipperKernel;

namespace GHAL3D
{
namespace
{
constexpr unsigned int kTopologyPolygon = 19;

// Constant rows of the viewport-array layout: 16 rows of block A (one viewport each), 8 of
// block B (two viewports each), the GRFs 1 to 11 before them hold no payload.
constexpr unsigned int kViewportIndexGap = 11;
constexpr unsigned int kViewportBlockARows = 16;
constexpr unsigned int kViewportBlockBRows = 8;
constexpr unsigned int kViewportBlockAStride = 32; // bytes per viewport
constexpr unsigned int kViewportBlockBStride = 16;

// Packed-vector immediates: channel i takes byte i. The vertex vector of input vertex 0 is
// (1, 0, 0, 1); each next vertex moves the weight one channel on: v = (v << 8) | 0x01000000.
constexpr uint32_t kFirstVertexVector = 0x01000001;
constexpr uint32_t kPlaneSignsLow = 0xFF01FF01;  // (1, -1, 1, -1)
constexpr uint32_t kPlaneSignsHigh = 0x0000FF01; // (1, -1, 0, 0)

// The edge bits of a polygon's first and last vertex in the header's primitive word.
constexpr uint32_t kPolygonFirstEdgeBit = 0x100;
constexpr uint32_t kPolygonLastEdgeBit = 0x200;

// Header dword 2: the kernel computes the clip flags; the hardware flags of planes 0 to 3
// (bits 22 to 25, moved to 28 to 31) and of planes 4 and 5 (bits 26 and 27, kept).
constexpr uint32_t kSoftwareClipFlagsBit = 0x00200000;
constexpr uint32_t kHardwareXYFlags = 0x03C00000;
constexpr uint32_t kHardwareZFlags = 0x0C000000;
constexpr unsigned int kHardwareXYShift = 6;
constexpr uint32_t kGuardBandPlanes = 0x0F;
constexpr uint32_t kZPlanes = 0x30;

unsigned int RegionSize(unsigned int executionSize)
{
    switch (executionSize)
    {
    case 2:
    case 4:
    case 8:
    case 16:
        return executionSize;
    default:
        return 1;
    }
}
} // namespace

unsigned int CGen4ClipperKernelProgram::InputVertexCount() const
{
    switch (m_GeometryClass)
    {
    case GEOMETRY_CLASS_POINT:
        return 1;
    case GEOMETRY_CLASS_LINE:
        return 2;
    default:
        return MAX_INPUT_VERTICES;
    }
}

unsigned int CGen4ClipperKernelProgram::ListEntries() const
{
    // A point or a line never gains a vertex; a triangle gains at most one per plane.
    return m_GeometryClass == GEOMETRY_CLASS_TRIANGLE ? MAX_VERTEX_LIST_ENTRIES / 2
                                                      : InputVertexCount();
}

// Instructions built directly.

RETVAL CGen4ClipperKernelProgram::EmitMoveImmediate(const SKernelProgramRegister& dst,
                                                    uint32_t value, EU_REGISTER_TYPE type,
                                                    unsigned int executionSize,
                                                    unsigned int options)
{
    CGen4EUInstructionEncoder_Align1& e = *m_pLibrary->Align1Encoder();
    e.Init();
    e.SetOpCode(EU_OPCODE_MOV);
    e.SetMaskControl(EU_MASK_CONTROL_NOMASK);
    e.SetDst(static_cast<EU_REGISTER_FILE>(dst.RegisterFile & 3u), dst.RegisterNumber,
             dst.SubRegisterNumber, type);
    e.SetSrcImmediate(0u, value, type);
    e.SetExecutionSize(RegionSize(executionSize));
    CKLHandleFlags(e, options);
    return m_pLibrary->AddInstruction(e.GetInstructionPointer(), sizeof(SEUInstruction));
}

namespace
{
// <0;1,0> for one channel, <n;n,1> for n.
void SetSourceRegion(CGen4EUInstructionEncoder_Align1& e, unsigned int i,
                     unsigned int executionSize)
{
    const unsigned int n = RegionSize(executionSize);
    if (n == 1)
    {
        e.SetSrcRegion(i, 0, 1, 0);
    }
    else
    {
        e.SetSrcRegion(i, n, n, 1);
    }
}

// Source 0 of a directly built compare: register-indirect for the address register.
void SetCompareSource0(CGen4EUInstructionEncoder_Align1& e, const SKernelProgramRegister& src0,
                       int src0Offset, EU_REGISTER_TYPE type, unsigned int executionSize)
{
    if (IsAddressRegister(src0))
    {
        e.SetIndirectSrc(0, EU_REGISTER_FILE_GRF, src0.SubRegisterNumber, src0Offset, type);
    }
    else
    {
        e.SetSrc(0, static_cast<EU_REGISTER_FILE>(src0.RegisterFile & 3u), src0.RegisterNumber,
                 src0.SubRegisterNumber, type);
    }
    SetSourceRegion(e, 0, executionSize);
}

// The skeleton of a directly built two-source instruction up to its second source.
CGen4EUInstructionEncoder_Align1& BeginBinary(CGen4ClipperKernelLibrary& library, EU_OPCODE opcode,
                                              const SKernelProgramRegister& dst,
                                              const SKernelProgramRegister& src0, int src0Offset,
                                              EU_REGISTER_TYPE type, unsigned int executionSize)
{
    CGen4EUInstructionEncoder_Align1& e = *library.Align1Encoder();
    e.Init();
    e.SetOpCode(opcode);
    e.SetMaskControl(EU_MASK_CONTROL_NOMASK);
    e.SetDst(static_cast<EU_REGISTER_FILE>(dst.RegisterFile & 3u), dst.RegisterNumber,
             dst.SubRegisterNumber, type);
    SetCompareSource0(e, src0, src0Offset, type, executionSize);
    e.SetExecutionSize(RegionSize(executionSize));
    return e;
}

CGen4EUInstructionEncoder_Align1& BeginCompare(CGen4ClipperKernelLibrary& library,
                                               const SKernelProgramRegister& src0, int src0Offset,
                                               EU_REGISTER_TYPE type, unsigned int executionSize,
                                               EU_CONDITIONAL_MODIFIER cond)
{
    CGen4EUInstructionEncoder_Align1& e =
        BeginBinary(library, EU_OPCODE_CMP, ArchitectureRegister(KERNEL_PROGRAM_NULL_REGISTER),
                    src0, src0Offset, type, executionSize);
    e.SetConditionalModifier(cond);
    return e;
}
} // namespace

RETVAL CGen4ClipperKernelProgram::EmitSelect(const SKernelProgramRegister& dst,
                                             const SKernelProgramRegister& src0,
                                             const SKernelProgramRegister& src1,
                                             EU_REGISTER_TYPE type, unsigned int executionSize)
{
    CGen4EUInstructionEncoder_Align1& e =
        BeginBinary(*m_pLibrary, EU_OPCODE_SEL, dst, src0, 0, type, executionSize);
    e.SetSrc(1, static_cast<EU_REGISTER_FILE>(src1.RegisterFile & 3u), src1.RegisterNumber,
             src1.SubRegisterNumber, type);
    SetSourceRegion(e, 1, executionSize);
    CKLHandleFlags(e, CKL_PREDICATE);
    return m_pLibrary->AddInstruction(e.GetInstructionPointer(), sizeof(SEUInstruction));
}

RETVAL CGen4ClipperKernelProgram::EmitCompare(const SKernelProgramRegister& src0, int src0Offset,
                                              const SKernelProgramRegister& src1,
                                              EU_REGISTER_TYPE type, unsigned int executionSize,
                                              EU_CONDITIONAL_MODIFIER cond)
{
    CGen4EUInstructionEncoder_Align1& e =
        BeginCompare(*m_pLibrary, src0, src0Offset, type, executionSize, cond);
    e.SetSrc(1, static_cast<EU_REGISTER_FILE>(src1.RegisterFile & 3u), src1.RegisterNumber,
             src1.SubRegisterNumber, type);
    SetSourceRegion(e, 1, executionSize);
    return m_pLibrary->AddInstruction(e.GetInstructionPointer(), sizeof(SEUInstruction));
}

RETVAL CGen4ClipperKernelProgram::EmitCompareImmediate(const SKernelProgramRegister& src0,
                                                       int src0Offset, uint32_t value,
                                                       EU_REGISTER_TYPE type,
                                                       unsigned int executionSize,
                                                       EU_CONDITIONAL_MODIFIER cond)
{
    CGen4EUInstructionEncoder_Align1& e =
        BeginCompare(*m_pLibrary, src0, src0Offset, type, executionSize, cond);
    e.SetSrcImmediate(1u, value, type);
    return m_pLibrary->AddInstruction(e.GetInstructionPointer(), sizeof(SEUInstruction));
}

// The register plan.

RETVAL CGen4ClipperKernelProgram::MapRegisters()
{
    if (m_pLibrary == nullptr || m_pLibrary->RegisterAllocator() == nullptr)
    {
        return 2;
    }
    CGen4EURegisterAllocator& grf = *m_pLibrary->RegisterAllocator();
    auto allocate = [&grf](unsigned int n)
    {
        SKernelProgramRegister reg = g_cInitGRFKernelProgramRegister;
        reg.RegisterNumber = grf.AllocateGRFRegisters(n);
        return reg;
    };

    m_ThreadHeader = allocate(1);
    if (m_HasViewportIndex)
    {
        grf.AllocateGRFRegisters(kViewportIndexGap);
    }
    m_ViewportConstantsA = allocate(m_HasViewportIndex ? kViewportBlockARows : 1);
    m_ViewportConstantsB = allocate(m_HasViewportIndex ? kViewportBlockBRows : 1);
    m_CommonConstants = allocate(1);

    const unsigned int vertices = InputVertexCount();
    const SKernelProgramRegister firstVertex = allocate(m_VertexURBRows * vertices);
    for (unsigned int i = 0; i < vertices; ++i)
    {
        m_InputVertex[i] = Row(firstVertex, m_VertexURBRows * i);
    }
    m_PlaneSigns = allocate(1);
    m_ViewportTransform = allocate(1);
    m_ClipExtents = allocate(1);
    m_CommonConstantsLow = allocate(1);
    m_ListPointers = allocate(1);
    m_ListCounts = allocate(1);
    m_Scratch0 = allocate(1);
    if (m_GeometryClass == GEOMETRY_CLASS_TRIANGLE)
    {
        m_Scratch1 = allocate(1);
    }

    // With a viewport index the list lies over GRF 1 on (the prologue copies what it needs of
    // the constants first); its GRFs are reserved after Scratch1 all the same, unless that
    // would carry the plan past the register file, which the list does not use.
    const unsigned int entries = 2 * ListEntries();
    const unsigned int listRegisters = 2 * entries;
    SKernelProgramRegister firstEntry = g_cInitGRFKernelProgramRegister;
    if (m_HasViewportIndex)
    {
        firstEntry.RegisterNumber = 1;
        if (grf.GetGRFRegisterCount() + listRegisters + 1 <= grf.GetGRFRegisterLimit())
        {
            grf.AllocateGRFRegisters(listRegisters);
        }
    }
    else
    {
        firstEntry = allocate(listRegisters);
    }
    for (unsigned int j = 0; j < entries; ++j)
    {
        m_VertexList[j] = Row(firstEntry, 2 * j);
    }
    m_HeaderCopy = allocate(1);
    m_GRFRegisterCount = grf.GetGRFRegisterCount();
    return 1;
}

// The prologue.

RETVAL CGen4ClipperKernelProgram::InitRegisters()
{
    if (m_pLibrary == nullptr)
    {
        return 2;
    }
    CGen4ClipperKernelLibrary& l = *m_pLibrary;
    const SKernelProgramRegister a0_0 = AddressRegister(0);
    const SKernelProgramRegister a0_1 = AddressRegister(1);
    const EU_CONDITIONAL_MODIFIER none = EU_CONDITIONAL_MODIFIER_NONE;
    RETVAL result = 1;

    CLIPPER_EMIT(result, l.InsMove<unsigned int>(m_HeaderCopy, m_ThreadHeader, 8, 0));
    CLIPPER_EMIT(result, EmitMoveImmediate(m_ListPointers, 0, EU_REGISTER_TYPE_D, 8, 0));

    // The constants of the primitive's viewport.
    if (m_HasViewportIndex)
    {
        // The index is the low word of its dword.
        SKernelProgramRegister index = m_InputVertex[0];
        index += m_ViewportIndexOffset;
        index.SubRegisterNumber *= 2;
        CLIPPER_EMIT(result, l.InsMultiplyImmediate(a0_0, index, kViewportBlockAStride, 1));
        CLIPPER_EMIT(result, l.InsMultiplyImmediate(a0_1, index, kViewportBlockBStride, 1));
        CLIPPER_EMIT(result, l.InsAddImmediate<unsigned short>(
                                 a0_0, a0_0, ByteAddress(m_ViewportConstantsA), 1, 0, none));
        CLIPPER_EMIT(result, l.InsAddImmediate<unsigned short>(
                                 a0_1, a0_1, ByteAddress(m_ViewportConstantsB), 1, 0, none));
        CLIPPER_EMIT(result, l.InsMoveIndirect<float>(m_ViewportTransform, 0, a0_0, 0, 8, 0));
        CLIPPER_EMIT(result, l.InsMoveIndirect<float>(m_ClipExtents, 0, a0_1, 0, 4, 0));
    }
    else
    {
        CLIPPER_EMIT(result, l.InsMove<float>(m_ViewportTransform, m_ViewportConstantsA, 8, 0));
        CLIPPER_EMIT(result, l.InsMove<float>(m_ClipExtents, m_ViewportConstantsB, 4, 0));
    }
    CLIPPER_EMIT(result,
                 l.InsMove<float>(Element(m_ClipExtents, 4), Element(m_CommonConstants, 4), 4, 0));
    CLIPPER_EMIT(result, l.InsMove<float>(m_CommonConstantsLow, m_CommonConstants, 4, 0));

    // Word 2 of dword 1 the first list, word 3 the second; then the record count of list A
    // in dword 2 and the list selector (0, list A) in dword 4.
    const unsigned int entries = ListEntries();
    const uint32_t lists =
        (ByteAddress(m_VertexList[entries]) << 16) | ByteAddress(m_VertexList[0]);
    CLIPPER_EMIT(result, l.InsMoveImmediate(Element(m_ListPointers, 1), lists, 1, 0));
    CLIPPER_EMIT(result, l.InsMoveVectorImmediate(m_ListCounts, InputVertexCount() << 16, 4,
                                                  EU_REGISTER_TYPE_UD, 0));
    CLIPPER_EMIT(result,
                 l.InsMoveVectorImmediate(Element(m_ListCounts, 4), 0, 4, EU_REGISTER_TYPE_UD, 0));

    const SGen4ClipperKernelProgramCacheKey::SNonOrthogonalState& state = m_Key.NonOrthogonalState;
    if (IsWorkAroundSet(WA_SCREEN_SPACE_BYTE, WA_SCREEN_SPACE_MASK) && state.GetClipGBEnable() &&
        m_VertexPositionSpace == 1)
    {
        CLIPPER_EMIT(result, ProjectInputsScreenToClipSpace());
    }
    CLIPPER_EMIT(result, InitClipData());

    // The clip flags into ListPointers.2: plane k is active when bit 31 - k is set.
    const SKernelProgramRegister header = Element(m_ThreadHeader, 2);
    const SKernelProgramRegister flags = Element(m_ListPointers, 2);
    const SKernelProgramRegister common = Element(m_ListPointers, 3);
    const SKernelProgramRegister s0 = Element(m_Scratch0, 0);
    const SKernelProgramRegister s1 = Element(m_Scratch0, 1);
    const SKernelProgramRegister s2 = Element(m_Scratch0, 2);
    if (IsWorkAroundSet(WA_CLIP_FLAGS_BYTE, WA_CLIP_FLAGS_MASK))
    {
        // Unless the header asks for it, the hardware flags are taken.
        CLIPPER_EMIT(result,
                     l.InsAndImmediate(m_NullRegister, header, kSoftwareClipFlagsBit, 1,
                                       CKL_CONDITIONAL_MODIFIER, EU_CONDITIONAL_MODIFIER_Z));
        CLIPPER_EMIT(result, l.InsJump(LABEL_HARDWARE_CLIP_FLAGS, CKL_PREDICATE));
        // One flag bit per plane value above 0: ListPointers.2 the planes some vertex is
        // outside of, ListPointers.3 those every vertex is outside of.
        for (unsigned int i = 0; i < InputVertexCount(); ++i)
        {
            CLIPPER_EMIT(result,
                         l.InsCompareImmediate<float>(m_NullRegister, Row(m_VertexList[i], 1), 0.0f,
                                                      8, EU_CONDITIONAL_MODIFIER_G, 0));
            if (i == 0)
            {
                CLIPPER_EMIT(result, l.InsMove<unsigned int>(common, FlagRegister(), 1, 0));
                CLIPPER_EMIT(result, l.InsMove<unsigned int>(flags, FlagRegister(), 1, 0));
            }
            else
            {
                CLIPPER_EMIT(result, l.InsAnd(common, common, FlagRegister(), 1, 0, none));
                CLIPPER_EMIT(result, l.InsOr(flags, flags, FlagRegister(), 1, 0));
            }
        }
        // Every vertex outside one enabled plane: the primitive is dropped.
        const uint32_t enabled = (state.GetClipGBEnable() ? kGuardBandPlanes : 0) |
                                 (state.GetClipZEnable() ? kZPlanes : 0);
        CLIPPER_EMIT(result,
                     l.InsAndImmediate(m_NullRegister, common, enabled, 1, CKL_CONDITIONAL_MODIFIER,
                                       EU_CONDITIONAL_MODIFIER_NZ));
        CLIPPER_EMIT(result, l.InsJump(END_OF_THREAD_LABEL, CKL_PREDICATE));
        // Bit k of the low byte becomes bit 31 - k.
        struct SSwap
        {
            unsigned int shift;
            uint32_t mask;
        };
        const SSwap swaps[] = {{1, 0x55}, {2, 0x33}, {4, 0}};
        SKernelProgramRegister t = flags;
        for (const SSwap& swap : swaps)
        {
            CLIPPER_EMIT(result, l.InsShiftRightImmediate(s0, t, swap.shift, 1, 0, none));
            if (swap.mask != 0)
            {
                CLIPPER_EMIT(result, l.InsAndImmediate(s0, s0, swap.mask, 1, 0, none));
                CLIPPER_EMIT(result, l.InsAndImmediate(s1, t, swap.mask, 1, 0, none));
                CLIPPER_EMIT(result, l.InsShiftLeftImmediate(s1, s1, swap.shift, 1, 0, none));
            }
            else
            {
                CLIPPER_EMIT(result, l.InsShiftLeftImmediate(s1, t, swap.shift, 1, 0, none));
            }
            CLIPPER_EMIT(result, l.InsOr(s2, s0, s1, 1, 0));
            t = s2;
        }
        CLIPPER_EMIT(result, l.InsShiftLeftImmediate(flags, s2, 24, 1, 0, none));
        CLIPPER_EMIT(result, l.InsJump(LABEL_CLIP_FLAGS_DONE, 0));
    }
    // The hardware flags: bits 22 to 25 to 28 to 31, bits 26 and 27 kept.
    CLIPPER_EMIT(result, l.RecordLabel(LABEL_HARDWARE_CLIP_FLAGS));
    CLIPPER_EMIT(result, l.InsAndImmediate(flags, header, kHardwareXYFlags, 1, 0, none));
    CLIPPER_EMIT(result, l.InsAndImmediate(s0, header, kHardwareZFlags, 1, 0, none));
    CLIPPER_EMIT(result, l.InsShiftLeftImmediate(flags, flags, kHardwareXYShift, 1, 0, none));
    CLIPPER_EMIT(result, l.InsOr(flags, flags, s0, 1, 0));
    if (IsWorkAroundSet(WA_SCREEN_SPACE_BYTE, WA_SCREEN_SPACE_MASK) &&
        state.GetVertexPositionSpace() != 0)
    {
        // Screen-space y runs the other way: the flags of planes 2 and 3 change places.
        CLIPPER_EMIT(result, l.InsAndImmediate(s0, flags, 0x20000000, 1, 0, none));
        CLIPPER_EMIT(result, l.InsAndImmediate(s1, flags, 0x10000000, 1, 0, none));
        CLIPPER_EMIT(result, l.InsShiftRightImmediate(s0, s0, 1, 1, 0, none));
        CLIPPER_EMIT(result, l.InsShiftLeftImmediate(s1, s1, 1, 1, 0, none));
        CLIPPER_EMIT(result, l.InsAndImmediate(flags, flags, 0xCFFFFFFF, 1, 0, none));
        CLIPPER_EMIT(result, l.InsOr(flags, flags, s0, 1, 0));
        CLIPPER_EMIT(result, l.InsOr(flags, flags, s1, 1, 0));
    }
    CLIPPER_EMIT(result, l.RecordLabel(LABEL_CLIP_FLAGS_DONE));
    return result;
}

RETVAL CGen4ClipperKernelProgram::InitClipData()
{
    if (m_pLibrary == nullptr)
    {
        return 2;
    }
    CGen4ClipperKernelLibrary& l = *m_pLibrary;
    const SKernelProgramRegister a0_0 = AddressRegister(0);
    const EU_CONDITIONAL_MODIFIER none = EU_CONDITIONAL_MODIFIER_NONE;
    RETVAL result = 1;

    CLIPPER_EMIT(result,
                 EmitMoveImmediate(a0_0, ByteAddress(m_VertexList[0]), EU_REGISTER_TYPE_UW, 1, 0));
    CLIPPER_EMIT(result,
                 l.InsMoveVectorImmediate(m_PlaneSigns, kPlaneSignsLow, 4, EU_REGISTER_TYPE_F, 0));
    CLIPPER_EMIT(result, l.InsMoveVectorImmediate(Element(m_PlaneSigns, 4), kPlaneSignsHigh, 4,
                                                  EU_REGISTER_TYPE_F, 0));
    const unsigned int vertices = InputVertexCount();
    uint32_t vector = kFirstVertexVector;
    for (unsigned int i = 0; i < vertices; ++i)
    {
        SKernelProgramRegister p = m_InputVertex[i];
        p += m_PositionOffset;
        const SKernelProgramRegister pw = Element(p, p.SubRegisterNumber + 3);
        // A NaN compares unequal to itself.
        CLIPPER_EMIT(result,
                     EmitCompare(p, 0, p, EU_REGISTER_TYPE_F, 4, EU_CONDITIONAL_MODIFIER_NZ));
        CLIPPER_EMIT(result, l.InsMove<float>(m_VertexList[i], p, 4, 0));
        CLIPPER_EMIT(result, l.InsMultiplyIndirectScalar(a0_0, kRecordDistanceByte, m_ClipExtents,
                                                         0, pw, 8, 0));
        CLIPPER_EMIT(result, l.InsMoveVectorImmediate(Element(m_VertexList[i], 4), vector, 4,
                                                      EU_REGISTER_TYPE_F, 0));
        CLIPPER_EMIT(result, l.InsJump(END_OF_THREAD_LABEL, CKL_PREDICATE_ANY4H));
        if (m_UseEdgeFlags)
        {
            CLIPPER_EMIT(result, CheckEdgeFlag(i));
            CLIPPER_EMIT(result, l.InsMoveImmediate(Element(m_VertexList[i], 7), 0, 1,
                                                    CKL_PREDICATE_INVERSE));
        }
        CLIPPER_EMIT(result, l.InsAddIndirect2Step(a0_0, kRecordDistanceByte, a0_0,
                                                   kRecordDistanceByte, p, 8, CKL_SRC1_NEGATE));
        if (i + 1 < vertices)
        {
            CLIPPER_EMIT(result,
                         l.InsAddImmediate<unsigned short>(a0_0, a0_0, kRecordBytes, 1, 0, none));
        }
        vector = (vector << 8) | 0x01000000;
    }
    for (unsigned int i = 0; i < vertices; ++i)
    {
        const SKernelProgramRegister distances = Row(m_VertexList[i], 1);
        CLIPPER_EMIT(result, l.InsMultiplyIndirect(distances, 0, distances, 0, m_PlaneSigns, 8, 0));
    }
    return result;
}

RETVAL CGen4ClipperKernelProgram::CheckEdgeFlag(unsigned int vertex)
{
    if (m_pLibrary == nullptr || vertex >= MAX_INPUT_VERTICES)
    {
        return 2;
    }
    CGen4ClipperKernelLibrary& l = *m_pLibrary;
    const EU_CONDITIONAL_MODIFIER none = EU_CONDITIONAL_MODIFIER_NONE;
    const SKernelProgramRegister value = Element(m_Scratch0, 0);
    RETVAL result = 1;
    CLIPPER_EMIT(result, l.InsMoveImmediate(value, 0xFFFFFFFF, 1, 0));
    if (m_Key.NonOrthogonalState.GetPrimitiveTopology() == kTopologyPolygon)
    {
        // The header's first-edge and last-edge bits; the middle vertex's edge always counts.
        const uint32_t mask = vertex == 0   ? kPolygonFirstEdgeBit
                              : vertex == 2 ? kPolygonLastEdgeBit
                                            : 0xFFFFFFFF;
        CLIPPER_EMIT(result,
                     l.InsAndImmediate(value, Element(m_ThreadHeader, 2), mask, 1, 0, none));
        CLIPPER_EMIT(result, l.InsCompareImmediate<unsigned int>(m_NullRegister, value, 0, 1,
                                                                 EU_CONDITIONAL_MODIFIER_NZ, 0));
        CLIPPER_EMIT(result, l.InsMoveImmediate(value, 0xFFFFFFFF, 1, CKL_PREDICATE));
    }
    if (m_HasEdgeFlag)
    {
        SKernelProgramRegister edge = m_InputVertex[vertex];
        edge += m_EdgeFlagOffset;
        CLIPPER_EMIT(result, l.InsAnd(value, value, edge, 1, 0, none));
    }
    CLIPPER_EMIT(result, l.InsCompareImmediate<unsigned int>(m_NullRegister, value, 0, 1,
                                                             EU_CONDITIONAL_MODIFIER_NZ, 0));
    return result;
}
} // namespace GHAL3D
