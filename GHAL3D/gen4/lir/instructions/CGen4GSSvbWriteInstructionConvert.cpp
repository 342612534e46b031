// CGen4GSSvbWriteInstructionConvert.cpp: the EU code of the streamed-vertex-buffer write.
//
// Entry k's message is one message register m: dwords 0-3 the entry's data (an Align16 move of
// its data register through the swizzle), dword 5 the destination index (an Align1 move of one
// dword of its index register; the form of opcode 19 moves the index register's whole half
// into dwords 4-7), then a send of length 1 without response to the binding-table entry of
// declaration k. The first send of the instruction carries its message control, the others 0.
//
// With P entries and the message registers m0 .. M - 1 free for payloads (m0 the first payload
// register, M the context's message-register count), the entries go in batches of
// min(P - first, M - m0): every data move of the batch, every index move, every send, so the
// moves of a batch are all issued before its sends. Each batch starts again at m0. Cost: three
// instructions per entry; no register at or past M is ever written.
#include <algorithm>

#include "G4HDL/EUMessageTypes.h"
#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align1.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align16.h"
#include "GHAL3D/gen4/isa/CGen4MessageDescriptorKernelLibrary.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"
#include "GHAL3D/gen4/lir/instructions/CGen4GSSvbWriteInstruction.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CPILOpcode.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
constexpr unsigned int kDataPortWriteSharedFunction = 5;
// In-place marks are kept for the first 64 raw sources.
constexpr unsigned int kInPlaceMarks = 64;
// The destination index's dword in the message register.
constexpr unsigned int kIndexDword = 5;
// The upper half of a register, in dwords.
constexpr unsigned int kUpperHalf = 4;

EU_CHANNEL Selector(uint32_t swizzle, unsigned int channel)
{
    return static_cast<EU_CHANNEL>(g_cConvertSwizzle[(swizzle >> (2 * channel)) & 3]);
}
} // namespace

RETVAL CGen4GSSvbWriteInstruction::Convert(CGen4CodeGeneratorContext& context) const
{
    // The binding-table entries of the declarations are the geometry context's.
    CGen4GeometryShaderCodeGeneratorContext* geometry =
        dynamic_cast<CGen4GeometryShaderCodeGeneratorContext*>(&context);
    if (geometry == nullptr)
    {
        return 2;
    }
    switch (m_Opcode)
    {
    case GEN4_GSIL_STREAMED_VERTEX_BUFFER_WRITE:
        return Convert_STREAMED_VERTEX_BUFFER_WRITE(*geometry);
    case GEN4_GSIL_STREAMED_VERTEX_BUFFER_WRITE_WITH_BTP:
        return Convert_STREAMED_VERTEX_BUFFER_WRITE_WITH_BTP(*geometry);
    default:
        return 2;
    }
}

RETVAL CGen4GSSvbWriteInstruction::Convert_STREAMED_VERTEX_BUFFER_WRITE(
    CGen4GeometryShaderCodeGeneratorContext& context) const
{
    return ConvertWrites(context, false);
}

RETVAL CGen4GSSvbWriteInstruction::Convert_STREAMED_VERTEX_BUFFER_WRITE_WITH_BTP(
    CGen4GeometryShaderCodeGeneratorContext& context) const
{
    return ConvertWrites(context, true);
}

RETVAL CGen4GSSvbWriteInstruction::ConvertWrites(CGen4GeometryShaderCodeGeneratorContext& context,
                                                 bool wholeIndex) const
{
    CGen4EUInstructionEncoder_Align1* align1 = context.Align1Encoder();
    CGen4EUInstructionEncoder_Align16* align16 = context.Align16Encoder();
    const CGen4MessageDescriptorKernelLibrary* descriptors = context.MessageDescriptors();
    const unsigned int n = GetNumRegSources();
    const unsigned int m0 = context.GetPhysicalRegister(GetSendPayloadFirstRegIndex());
    const unsigned int mrfCount = context.KernelHwCaps().GetWord(KERNELCAPS_MRF_COUNT);
    if (align1 == nullptr || align16 == nullptr || descriptors == nullptr ||
        context.GetStream() == nullptr || m0 >= mrfCount)
    {
        return 2;
    }
    if (n == 1)
    {
        return 1;
    }
    RETVAL result = 1;
    const auto emit = [&](const CGen4EUInstructionEncoder& e)
    {
        result = context.AddInstruction(e.GetInstructionPointer());
        return (result & 1) != 0;
    };
    unsigned int control = GetMessageControl();
    const auto send = [&](unsigned int m, unsigned int declaration)
    {
        CGen4EUInstructionEncoder_Align1& e = *align1;
        e.InitSend();
        e.SetOpCode(EU_OPCODE_SEND);
        e.SetExecutionSize(8);
        e.SetMessageDstRegisterNumber(m);
        e.SetSharedFunctionID(kDataPortWriteSharedFunction);
        e.SetDst(EU_REGISTER_FILE_ARF, 0, 0, EU_REGISTER_TYPE_UD);
        e.SetDstRegion(1);
        e.SetSendSrc0NoMove(m, EU_REGISTER_TYPE_UD);
        const unsigned int descriptor = descriptors->DataPortWrite(
            1, 0, true, false, false, static_cast<EU_DATA_PORT_WRITE_MESSAGE_TYPE>(kMessageType),
            control, context.GetStreamOutputDeclarationBindingTableIndex(declaration));
        e.SetSrcImmediate(1u, descriptor, EU_REGISTER_TYPE_UD);
        // Only the first message carries the control.
        control = 0;
        return emit(e);
    };

    if (n == 0)
    {
        // No vertex data: an index past every buffer, and the control alone.
        CGen4EUInstructionEncoder_Align1& e = *align1;
        e.Init();
        e.SetOpCode(EU_OPCODE_MOV);
        e.SetExecutionSize(1);
        e.SetMaskControl(EU_MASK_CONTROL_NOMASK);
        e.SetDst(EU_REGISTER_FILE_MRF, m0, kIndexDword, EU_REGISTER_TYPE_UD);
        e.SetDstRegion(1);
        e.SetSrcImmediate(0u, kEmptyWriteIndex, EU_REGISTER_TYPE_UD);
        if (!emit(e))
        {
            return result;
        }
        send(m0, 0);
        return result;
    }

    const unsigned int entries = n / 2;
    const unsigned int perBatch = mrfCount - m0;
    for (unsigned int first = 0; first < entries;)
    {
        const unsigned int count = std::min(entries - first, perBatch);
        // The data of each entry, unless it already lies in its message register.
        for (unsigned int i = 0; i < count; ++i)
        {
            const unsigned int data = 2 * (first + i) + 1;
            const unsigned int k = GetSourceRegOffset(data);
            const uint32_t swizzle = GetRegSourceSwizzle(data).m_value;
            if (k < kInPlaceMarks && GetUseMrfAsRawSource(k) && (swizzle & 3) == 0)
            {
                continue;
            }
            const unsigned int r = GetRawSource(k);
            CGen4EUInstructionEncoder_Align16& e = *align16;
            e.Init();
            e.SetOpCode(EU_OPCODE_MOV);
            e.SetExecutionSize(4);
            e.SetDst(EU_REGISTER_FILE_MRF, m0 + i, 0, EU_REGISTER_TYPE_UD);
            e.SetDstWriteMask(true, true, true, true);
            e.SetSrc(0, EU_REGISTER_FILE_GRF, context.GetPhysicalRegister(r),
                     context.GetPhysicalSubRegister(r), EU_REGISTER_TYPE_UD);
            e.SetSrcSwizzle(0, Selector(swizzle, 0), Selector(swizzle, 1), Selector(swizzle, 2),
                            Selector(swizzle, 3));
            if (!emit(e))
            {
                return result;
            }
        }
        // The destination index of each entry.
        for (unsigned int i = 0; i < count; ++i)
        {
            const unsigned int r = GetRegSource(2 * (first + i), 0);
            const unsigned int grf = context.GetPhysicalRegister(r);
            const unsigned int sub = context.GetPhysicalSubRegister(r);
            if (wholeIndex)
            {
                CGen4EUInstructionEncoder_Align16& e = *align16;
                e.Init();
                e.SetOpCode(EU_OPCODE_MOV);
                e.SetExecutionSize(4);
                e.SetMaskControl(EU_MASK_CONTROL_NOMASK);
                e.SetDst(EU_REGISTER_FILE_MRF, m0 + i, kUpperHalf, EU_REGISTER_TYPE_UD);
                e.SetDstWriteMask(true, true, true, true);
                e.SetSrc(0, EU_REGISTER_FILE_GRF, grf, sub, EU_REGISTER_TYPE_UD);
                e.SetSrcSwizzle(0, EU_CHANNEL_X, EU_CHANNEL_Y, EU_CHANNEL_Z, EU_CHANNEL_W);
                if (!emit(e))
                {
                    return result;
                }
                continue;
            }
            CGen4EUInstructionEncoder_Align1& e = *align1;
            e.Init();
            e.SetOpCode(EU_OPCODE_MOV);
            e.SetExecutionSize(1);
            e.SetMaskControl(EU_MASK_CONTROL_NOMASK);
            e.SetDst(EU_REGISTER_FILE_MRF, m0 + i, kIndexDword, EU_REGISTER_TYPE_UD);
            e.SetDstRegion(1);
            e.SetSrc(0, EU_REGISTER_FILE_GRF, grf, sub, EU_REGISTER_TYPE_UD);
            e.SetSrcRegion(0, 0, 1, 0);
            if (!emit(e))
            {
                return result;
            }
        }
        // The messages.
        for (unsigned int i = 0; i < count; ++i)
        {
            if (!send(m0 + i, first + i))
            {
                return result;
            }
        }
        first += count;
    }
    return result;
}
} // namespace GHAL3D
