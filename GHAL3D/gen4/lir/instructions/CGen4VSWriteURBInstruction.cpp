// CGen4VSWriteURBInstruction.cpp: creation, layout, answers and conversion of the vertex URB
// write.
#include "GHAL3D/gen4/lir/instructions/CGen4VSWriteURBInstruction.h"

#include "G4HDL/EUMessageTypes.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align16.h"
#include "GHAL3D/gen4/isa/CGen4MessageDescriptorKernelLibrary.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"
#include "GHAL3D/gen4/lir/core/LIRInstructionCreate.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
constexpr unsigned int kUrbSharedFunction = 6;
// In-place marks are kept for the first 64 raw sources.
constexpr unsigned int kInPlaceMarks = 64;
} // namespace

CGen4VSWriteURBInstruction::CGen4VSWriteURBInstruction(GEN4_VSIL_OPCODE opcode,
                                                       unsigned int executionSize)
    : CGen4LIRInstruction(GEN4_LIR_INSTRUCTION_TYPE_VS_WRITE_URB, executionSize), m_Opcode(opcode)
{
}

RETVAL CGen4VSWriteURBInstruction::Create(PLATFORM platform, GEN4_VSIL_OPCODE opcode,
                                          unsigned int executionSize, unsigned int n,
                                          CGen4VSWriteURBInstruction*& out)
{
    return CreateForFamilies(
        platform, 3, 9, out, [=] { return new CGen4VSWriteURBInstruction(opcode, executionSize); },
        n);
}

RETVAL CGen4VSWriteURBInstruction::Initialize(unsigned int n)
{
    if (m_Opcode != GEN4_VSIL_OPCODE_WRITEURB || n > kMaxDataRegisters)
    {
        return 2;
    }
    m_DataRegisters = n;
    SOperandLayout layout;
    layout.regSources = n + 1;
    const RETVAL result = AllocateLayout(layout);
    if ((result & 1) != 0)
    {
        // The header and the data registers go to the message registers.
        SetNumMrfRegSources(GetNumRawSources() - GetNumFlagSources());
    }
    return result;
}

bool CGen4VSWriteURBInstruction::IsOutputInstruction() const
{
    return true;
}

bool CGen4VSWriteURBInstruction::IsEndOfThreadInstruction() const
{
    return GetLastWrite();
}

void CGen4VSWriteURBInstruction::PrintCFG(CText&) const {}

void CGen4VSWriteURBInstruction::Print(CRegisterSets*) const {}

RETVAL CGen4VSWriteURBInstruction::Convert(CGen4CodeGeneratorContext& context) const
{
    if (m_Opcode != GEN4_VSIL_OPCODE_WRITEURB)
    {
        return 2;
    }
    return Convert_WRITEURB(context);
}

RETVAL CGen4VSWriteURBInstruction::Convert_WRITEURB(CGen4CodeGeneratorContext& context) const
{
    CGen4EUInstructionEncoder_Align16* encoder = context.Align16Encoder();
    const CGen4MessageDescriptorKernelLibrary* descriptors = context.MessageDescriptors();
    const unsigned int n = m_DataRegisters;
    if (m_Opcode != GEN4_VSIL_OPCODE_WRITEURB || GetExecutionSize() != 8 || encoder == nullptr ||
        descriptors == nullptr || context.GetStream() == nullptr || GetNumRegSources() < n + 1)
    {
        return 2;
    }
    CGen4EUInstructionEncoder_Align16& e = *encoder;
    const unsigned int first = GetSendPayloadFirstRegIndex();
    const auto inPlace = [&](unsigned int k)
    { return k < kInPlaceMarks && GetUseMrfAsRawSource(k); };
    RETVAL result = 1;
    const auto emit = [&]
    {
        result = context.AddInstruction(e.GetInstructionPointer());
        return (result & 1) != 0;
    };
    const EU_MASK_CONTROL dataMask = GetNoMask()    ? EU_MASK_CONTROL_NOMASK
                                     : GetNoCMask() ? EU_MASK_CONTROL_NOCMASK
                                                    : EU_MASK_CONTROL_NORMAL;

    // The data registers, each in the message register after the header. Every source is one
    // register, so the in-place mark of data register i is mark i and that of the header mark
    // n; the register itself is read through the source's offset, which the message-register
    // allocation lowers when it removes the raw registers of sources written in place (their
    // marks stay where they were).
    for (unsigned int i = 0; i < n; ++i)
    {
        if (inPlace(i))
        {
            continue;
        }
        const unsigned int r = GetRawSource(GetSourceRegOffset(i));
        e.Init();
        e.SetOpCode(EU_OPCODE_MOV);
        e.SetExecutionSize(8);
        e.SetCompressionControl(EU_COMPRESSION_CONTROL_NONE);
        e.SetMaskControl(dataMask);
        e.SetDst(EU_REGISTER_FILE_MRF, first + 1 + i, 0, EU_REGISTER_TYPE_F);
        e.SetDstWriteMask(true, true, true, true);
        e.SetSrc(0, EU_REGISTER_FILE_GRF, context.GetPhysicalRegister(r),
                 context.GetPhysicalSubRegister(r) + GetSourceComponent(i), EU_REGISTER_TYPE_F);
        // A replicated vector feeds the same four channels to both halves.
        e.SetSrcRegion(0, GetReplicateSourceVector(i) ? 0 : 4);
        if (!emit())
        {
            return result;
        }
    }
    // The header: a copy of the thread's payload header register.
    const unsigned int h = GetSourceRegOffset(n);
    if (!inPlace(n))
    {
        e.Init();
        e.SetOpCode(EU_OPCODE_MOV);
        e.SetExecutionSize(8);
        e.SetMaskControl(EU_MASK_CONTROL_NOMASK);
        e.SetDst(EU_REGISTER_FILE_MRF, first, 0, EU_REGISTER_TYPE_F);
        e.SetSrc(0, EU_REGISTER_FILE_GRF, GetRawSource(h), 0, EU_REGISTER_TYPE_F);
        e.SetSrcRegion(0, 4);
        if (!emit())
        {
            return result;
        }
    }
    const unsigned int descriptor =
        descriptors->UrbWrite(n + 1, 0, m_URBOffset, GetLastWrite(), GetLastWrite(), true, false,
                              static_cast<EU_URB_SWIZZLE_CONTROL>(1), EU_URB_OPCODE_WRITE);
    e.InitSend();
    e.SetOpCode(EU_OPCODE_SEND);
    e.SetExecutionSize(8);
    e.SetMessageDstRegisterNumber(first);
    e.SetSharedFunctionID(kUrbSharedFunction);
    e.SetDst(EU_REGISTER_FILE_ARF, 0, 0, EU_REGISTER_TYPE_UD);
    e.SetSendSrc0NoMove(first, EU_REGISTER_TYPE_UD);
    e.SetSrcImmediate(1u, descriptor, EU_REGISTER_TYPE_UD);
    emit();
    return result;
}
} // namespace GHAL3D
