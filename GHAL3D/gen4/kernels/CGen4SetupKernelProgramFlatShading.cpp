// CGen4SetupKernelProgramFlatShading.cpp: constant (flat) attributes and two-sided colour in
// the setup kernel.
//
// Flat shading. Every pixel of a primitive must take a constant attribute's value at the
// provoking vertex, whose index the fixed function writes into r1.1 at run time. Before any
// attribute is gathered, the triangle and line kernels run a jump table entered through that
// index: the index is multiplied in place by the length of one block (times the jump
// distance scale) and used as the distance of an indexed jump; the block of provoking vertex
// p copies p's registers over the other vertices' registers wherever a register holds a
// constant attribute, then jumps over the blocks after it. The plane equations then give
// zero slopes and the provoking value as constant term. Points have no table.
//
// Which registers hold a constant attribute comes from the attribute order list: slot s of
// the vertex data is constant when the pixel-shader input with the index of list entry s
// has interpolation mode 2 (its default resolved). The list has 32 entries; slots beyond it
// (outputs 32 and 33 of the previous stage) are never constant.
//
// Two-sided colour. With the key's two-sided colour, a colour input's working register half
// first takes the front colour of the vertex and then, predicated on the back-facing bit of
// r1.0 (bit 17), the back colour the previous stage wrote.
#include "GHAL3D/gen4/kernels/CGen4SetupKernelProgram.h"

#include "GHAL3D/RETVAL.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align1.h"
#include "GHAL3D/gen4/kernels/CGen4SetupKernelLibrary.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
typedef SGen4SetupAttributeOrderList OrderList;

constexpr unsigned int kFirstHalf = 0x0F;
constexpr unsigned int kSecondHalf = 0xF0;
constexpr unsigned int kBothHalves = 0xFF;
constexpr unsigned int kHalfChannels = 4;
// r1.0 bit 17: the primitive is back-facing.
constexpr unsigned int kBackFacingBit = 0x20000;

SKernelProgramRegister Offset(const SKernelProgramRegister& base, unsigned int registers,
                              unsigned int sub)
{
    return SKernelProgramRegister{base.RegisterFile, base.RegisterNumber + registers, sub};
}
} // namespace

// The attribute order list.

unsigned int CGen4SetupKernelProgram::BuildAttributeOrderList(OrderList& list) const
{
    for (unsigned int& entry : list.Element)
    {
        entry = OrderList::SETUP_NO_ELEMENT;
    }
    unsigned int n = 0;
    // One leading slot per input that reads a primitive id of its own (normally at most one).
    if (!PreviousStageWritesPrimitiveId())
    {
        for (unsigned int i = 0; i < SGen4SetupKernelProgramCacheKey::MAX_POST_UNIT_ELEMENTS &&
                                 n < OrderList::MAX_ENTRIES;
             ++i)
        {
            if (ReadsPrimitiveId(i))
            {
                list.Element[n++] = i;
            }
        }
    }
    for (unsigned int e = 0; e < SLOT_TABLE_ENTRIES && n < OrderList::MAX_ENTRIES; ++e)
    {
        if (m_pKey->PreUnitOutput.GetElement(e).GetEnable())
        {
            list.Element[n++] = e;
        }
    }
    return n;
}

unsigned int CGen4SetupKernelProgram::AttributeSlotMode(unsigned int slot,
                                                        unsigned int attributeCount,
                                                        const OrderList& list) const
{
    if (slot >= attributeCount || slot >= OrderList::MAX_ENTRIES ||
        list.Element[slot] == OrderList::SETUP_NO_ELEMENT)
    {
        return SHADER_INTERPOLATION_MODE_NONE;
    }
    return EffectiveInterpolationMode(list.Element[slot]);
}

unsigned int CGen4SetupKernelProgram::RegisterFlatMask(unsigned int r, unsigned int attributeCount,
                                                       const OrderList& list) const
{
    unsigned int mask = 0;
    if (AttributeSlotMode(2 * r, attributeCount, list) == SHADER_INTERPOLATION_MODE_CONSTANT)
    {
        mask |= kFirstHalf;
    }
    if (AttributeSlotMode(2 * r + 1, attributeCount, list) == SHADER_INTERPOLATION_MODE_CONSTANT)
    {
        mask |= kSecondHalf;
    }
    return mask;
}

unsigned int CGen4SetupKernelProgram::CaluculateProvVtxInstructionsRequired(
    unsigned int attributeCount, unsigned int vertexRegisterStride, const OrderList& list) const
{
    unsigned int n = 0;
    for (unsigned int r = 0; r < vertexRegisterStride; ++r)
    {
        if (RegisterFlatMask(r, attributeCount, list) != 0)
        {
            ++n;
        }
    }
    return n;
}

// The copies and the jump tables.

unsigned int CGen4SetupKernelProgram::FlatRegisterCount(unsigned int attributeCount,
                                                        unsigned int vertexRegisterStride,
                                                        OrderList& list) const
{
    BuildAttributeOrderList(list);
    return CaluculateProvVtxInstructionsRequired(attributeCount, vertexRegisterStride, list);
}

RETVAL CGen4SetupKernelProgram::CopyProvokingVertexAttributes(
    unsigned int attributeCount, unsigned int vertexRegisterStride, const OrderList& list,
    const SKernelProgramRegister& destination, const SKernelProgramRegister& source)
{
    RETVAL result = 1;
    for (unsigned int r = 0; r < vertexRegisterStride && Succeeded(result); ++r)
    {
        const unsigned int mask = RegisterFlatMask(r, attributeCount, list);
        if (mask == 0)
        {
            continue;
        }
        const unsigned int width = mask == kBothHalves ? 8 : kHalfChannels;
        const unsigned int sub = mask == kSecondHalf ? kHalfChannels : 0;
        result =
            m_pLibrary->Copy(Offset(destination, r, sub), Offset(source, r, sub), width, width,
                             width, 1, EU_REGISTER_TYPE_F, EU_PREDICATE_CONTROL_ALIGN1_NONE, false);
    }
    return result;
}

RETVAL
CGen4SetupKernelProgram::ChangeProvVtxToRelativeAddress(
    const SKernelProgramRegister& provokingVertex, unsigned int blockLength)
{
    CGen4EUInstructionEncoder_Align1& encoder = *m_pLibrary->Align1Encoder();
    encoder.Init();
    encoder.SetOpCode(EU_OPCODE_MUL);
    encoder.SetExecutionSize(1);
    encoder.SetDst(KernelRegisterFile(provokingVertex), provokingVertex.RegisterNumber,
                   provokingVertex.SubRegisterNumber, EU_REGISTER_TYPE_UD);
    encoder.SetSrc(0, KernelRegisterFile(provokingVertex), provokingVertex.RegisterNumber,
                   provokingVertex.SubRegisterNumber, EU_REGISTER_TYPE_UD);
    encoder.SetSrcImmediate(1u, blockLength * m_KernelCaps.GetWord(KERNELCAPS_JUMP_UNIT),
                            EU_REGISTER_TYPE_UD);
    return AppendRaw();
}

RETVAL CGen4SetupKernelProgram::CopyProvokingVertexTriangle(
    unsigned int attributeCount, unsigned int vertexRegisterStride,
    const SKernelProgramRegister& provokingVertex, const SKernelProgramRegister& v0,
    const SKernelProgramRegister& v1, const SKernelProgramRegister& v2)
{
    OrderList list;
    const unsigned int n = FlatRegisterCount(attributeCount, vertexRegisterStride, list);
    if (n == 0)
    {
        return 1;
    }
    auto copy = [&](const SKernelProgramRegister& destination, const SKernelProgramRegister& source)
    {
        return CopyProvokingVertexAttributes(attributeCount, vertexRegisterStride, list,
                                             destination, source);
    };
    // Each block copies n registers to each of two vertices; block p is entered by a jump of
    // p blocks and leaves over the blocks after it.
    RETVAL result = ChangeProvVtxToRelativeAddress(provokingVertex, 2 * n + 1);
    if (Succeeded(result))
    {
        result = m_pLibrary->IndexedJump(provokingVertex);
    }
    if (Succeeded(result))
    {
        result = copy(v1, v0);
    }
    if (Succeeded(result))
    {
        result = copy(v2, v0);
    }
    if (Succeeded(result))
    {
        result = m_pLibrary->IndexedJump(4 * n + 1);
    }
    if (Succeeded(result))
    {
        result = copy(v0, v1);
    }
    if (Succeeded(result))
    {
        result = copy(v2, v1);
    }
    if (Succeeded(result))
    {
        result = m_pLibrary->IndexedJump(2 * n);
    }
    if (Succeeded(result))
    {
        result = copy(v0, v2);
    }
    if (Succeeded(result))
    {
        result = copy(v1, v2);
    }
    return result;
}

RETVAL CGen4SetupKernelProgram::CopyProvokingVertexLine(
    unsigned int attributeCount, unsigned int vertexRegisterStride,
    const SKernelProgramRegister& provokingVertex, const SKernelProgramRegister& v0,
    const SKernelProgramRegister& v1)
{
    OrderList list;
    const unsigned int n = FlatRegisterCount(attributeCount, vertexRegisterStride, list);
    if (n == 0)
    {
        return 1;
    }
    RETVAL result = ChangeProvVtxToRelativeAddress(provokingVertex, n + 1);
    if (Succeeded(result))
    {
        result = m_pLibrary->IndexedJump(provokingVertex);
    }
    if (Succeeded(result))
    {
        result = CopyProvokingVertexAttributes(attributeCount, vertexRegisterStride, list, v1, v0);
    }
    if (Succeeded(result))
    {
        result = m_pLibrary->IndexedJump(n);
    }
    if (Succeeded(result))
    {
        result = CopyProvokingVertexAttributes(attributeCount, vertexRegisterStride, list, v0, v1);
    }
    return result;
}

// Two-sided colour.

RETVAL CGen4SetupKernelProgram::TwoSidedColorCopy(const SKernelProgramRegister& destination,
                                                  unsigned int vertexRegisterOffset,
                                                  unsigned int vertex, bool secondHalf)
{
    const SGen4SetupActiveElement& record = m_ActiveElements[m_ElementCursor];
    const SKernelProgramRegister front = RecordSource(record, vertex, vertexRegisterOffset);
    // A default colour (an absolute register) has no back-facing counterpart in the vertex
    // data: it stays on both faces.
    SKernelProgramRegister back = front;
    if (!record.SourceIsAbsoluteRegister)
    {
        back = record.IsPrimaryColor
                   ? GrfOperand(m_VertexDataRegister + record.BackPrimaryColorRegister +
                                    vertexRegisterOffset,
                                record.BackPrimaryColorSubRegister)
                   : GrfOperand(m_VertexDataRegister + record.BackSecondaryColorRegister +
                                    vertexRegisterOffset,
                                record.BackSecondaryColorSubRegister);
    }
    const SKernelProgramRegister half =
        GrfOperand(destination.RegisterNumber, secondHalf ? kHalfChannels : 0);
    const SKernelProgramRegister nullRegister = {EU_REGISTER_FILE_ARF, KERNEL_PROGRAM_NULL_REGISTER,
                                                 0};
    // f0.0 bits 0-3 := the back-facing bit of r1.0.
    RETVAL result = m_pLibrary->AndRegisterImmediate(
        nullRegister, GrfOperand(1, 0), kBackFacingBit, kHalfChannels, 0, 1, 0,
        EU_CONDITIONAL_MODIFIER_NZ, EU_PREDICATE_CONTROL_ALIGN1_NONE);
    if (Succeeded(result))
    {
        result = m_pLibrary->Copy(half, front, kHalfChannels, 4, 4, 1, EU_REGISTER_TYPE_F,
                                  EU_PREDICATE_CONTROL_ALIGN1_NONE, false);
    }
    if (Succeeded(result))
    {
        result = m_pLibrary->Copy(half, back, kHalfChannels, 4, 4, 1, EU_REGISTER_TYPE_F,
                                  EU_PREDICATE_CONTROL_ALIGN1_NORMAL, false);
    }
    return result;
}
} // namespace GHAL3D
