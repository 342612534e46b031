// CGen4ChannelParallelShaderDecomposerTexture.cpp: the texel-load and texture-sample handler of
// the channel-parallel decomposer, shared by families 3, 4 and 6. The address (and the level or
// reference) is loaded into the scratch sources, a buffer or one-dimensional texel load zeroes
// the address channels its message ignores, a cube direction is scaled by its largest magnitude,
// one sampler message answers into D(1), and the answer reaches the destination through the
// resource operand's swizzle.
#include "GHAL3D/gen4/decomposer/channel-parallel/CGen4ChannelParallelSampleFrame.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPSampleInstruction.h"
#include "GHAL3D/GhalInterface.h"

namespace GHAL3D
{
using namespace cparith;

RETVAL CGen4ChannelParallelShaderDecomposer::DecomposeSampleInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    if (list == nullptr || ChannelParallelSymbolTable() == nullptr)
    {
        return kUnsupported;
    }
    const unsigned int op = instruction.GetHeader().GetOpcode();
    const bool texelLoad = op == 106;
    const unsigned int resource = instruction.GetSourceRegister(1).GetNumber();
    const unsigned int sampler = texelLoad ? 0 : instruction.GetSourceRegister(2).GetNumber();
    // The message fields hold a sampler below 16 and a resource below 256; a larger number
    // would be cut to another resource, so it is refused before anything is emitted.
    if (resource >= kResourceLimit || sampler >= kSamplerLimit)
    {
        return kUnsupported;
    }
    const unsigned int type = GetShaderResourceType(resource);
    long offsets[3];
    if (!SampleOffsets(type, instruction, offsets))
    {
        return kUnsupported;
    }
    const CFrame a(*this, instruction, *list);
    const CGen4ChannelParallelShaderSymbolTable& t = a.Table();
    const unsigned int parts = a.Parts();
    const SShaderSourceRegisterToken& address = instruction.GetSourceRegister(0);
    const bool extra = op == 113 || op == 118;

    RETVAL result = a.LoadSource(0, a.Mask());
    if (Succeeded(result) && extra)
    {
        result = a.LoadSource(3, a.Mask());
    }
    if (Succeeded(result))
    {
        result = a.LoadDestination();
    }
    unsigned int zeroed = 0;
    if (Succeeded(result) && texelLoad)
    {
        if (!ZeroedChannels(type, GhalWaBit(GlobalData(), kTexelLoadWaByte, kTexelLoadWaMask),
                            zeroed))
        {
            return kUnsupported;
        }
        result = ZeroAddressChannels(a, address.GetSwizzle(), zeroed);
    }
    const bool cube = type == kCubeResource;
    if (Succeeded(result) && cube)
    {
        result = CubeMapTextureCoordinates(instruction, false, list);
    }
    // The level of detail rides in the address's w. A swizzled address is put in order first
    // (the cube scaling did so already): read through its swizzle at the message, the w just
    // written would be lost and a channel read from w would be the level.
    const bool ordered = op == 118 && !cube && address.GetSwizzle().m_value != kIdentitySwizzle;
    if (Succeeded(result) && ordered)
    {
        CGen4CPALUInstruction* move = nullptr;
        result = a.Alu(GEN4_CPIL_OPCODE_FMOV, parts, false, move);
        if (Succeeded(result))
        {
            SetRowDestination(*move, a, 0);
            SetRowSource(*move, 0, a, 0);
            move->SetRegSourceSwizzle(0, address.GetSwizzle());
            result = a.Append(move);
        }
    }
    if (Succeeded(result) && op == 118)
    {
        CGen4CPALUInstruction* move = nullptr;
        result = a.Alu(GEN4_CPIL_OPCODE_FMOV, parts, false, move);
        if (Succeeded(result))
        {
            SetRowDestination(*move, a, 0);
            SetRowSource(*move, 0, a, 3);
            move->SetRegDestinationWriteMask(0, SShaderWriteMask(0x8));
            move->SetRegSourceSwizzle(0, instruction.GetSourceRegister(3).GetSwizzle());
            result = a.Append(move);
        }
    }
    if (Succeeded(result) && parts >= 2 && a.Partial())
    {
        result = a.Join(a.Row(kDestinationRow + 1, 0), parts);
    }
    if (!Succeeded(result))
    {
        return result;
    }
    GEN4_CPIL_OPCODE messageOpcode;
    switch (op)
    {
    case 106:
        messageOpcode = GEN4_CPIL_OPCODE_LOAD;
        break;
    case 110:
    case 118:
        messageOpcode = GEN4_CPIL_OPCODE_SAMPLE_L;
        break;
    case 113:
        messageOpcode = GEN4_CPIL_OPCODE_SAMPLE_C;
        break;
    default:
        return kUnsupported;
    }
    CGen4CPSampleInstruction* message = nullptr;
    result = CGen4CPSampleInstruction::Create(Platform(), messageOpcode, GetExecutionSize(), parts,
                                              message);
    if (!Succeeded(result))
    {
        return result;
    }
    const SRegisters d1 = a.Row(kDestinationRow + 1, 0);
    for (unsigned int k = 0; k < parts && k < message->GetDestinationRegSize(0); ++k)
    {
        message->SetRegDestination(0, k, d1.reg[k]);
    }
    message->SetRegSource(0, 0, t.S(0, 0));
    message->SetRegSourceSwizzle(0, cube || ordered || zeroed != 0 ? SShaderSwizzle()
                                                                   : address.GetSwizzle());
    unsigned int header = 1;
    if (op == 113)
    {
        const SShaderSourceRegisterToken& reference = instruction.GetSourceRegister(3);
        message->SetRegSource(1, 0, t.S(3, 0));
        message->SetRegSourceSwizzle(1, reference.GetSwizzle());
        message->SetReferenceNegate(reference.GetNegateEnable());
        message->SetReferenceAbsolute(reference.GetAbsoluteEnable());
        header = 2;
    }
    for (unsigned int k = 0; k < parts && k < message->GetSourceRegSize(header); ++k)
    {
        message->SetRegSource(header, k, t.PayloadR0() + k);
    }
    message->SetAddressOffsetImmediate(offsets[0], offsets[1], offsets[2]);
    message->SetAddressNegate(address.GetNegateEnable());
    message->SetAddressAbsolute(address.GetAbsoluteEnable());
    message->SetResourceIndex(resource);
    message->SetSamplerIndex(sampler);
    message->SetPartialPrecisionEnable(a.PartialPrecision());
    result = a.Append(message);
    if (Succeeded(result) && parts >= 2)
    {
        result = a.Split(d1, parts);
    }
    if (!Succeeded(result))
    {
        return result;
    }
    result = ResultCopy(*this, a);
    return Succeeded(result) ? a.Store() : result;
}
} // namespace GHAL3D
