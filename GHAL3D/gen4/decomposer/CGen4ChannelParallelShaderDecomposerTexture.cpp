// CGen4ChannelParallelShaderDecomposerTexture.cpp: the texel-load and texture-sample handler of
// the channel-parallel decomposer, shared by families 3, 4 and 6. The address (and the level or
// reference) is loaded into the scratch sources, a buffer or one-dimensional texel load zeroes
// the address channels its message ignores, a cube direction is scaled by its largest magnitude,
// one sampler message answers into D(1), and the answer reaches the destination through the
// resource operand's swizzle.
#include "GHAL3D/gen4/decomposer/CGen4ChannelParallelArithmeticFrame.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPSampleInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"
#include "GHAL3D/GhalInterface.h"

namespace GHAL3D
{
using namespace cparith;

namespace
{
constexpr unsigned int kBufferResource = 1;
constexpr unsigned int kCubeResource = 7;
// The sampler and resource numbers a message field can carry.
constexpr unsigned int kSamplerLimit = 16;
constexpr unsigned int kResourceLimit = 256;
// Workaround byte and bit: texel loads zero the address channels the resource type ignores.
constexpr unsigned int kTexelLoadWaByte = 20;
constexpr unsigned int kTexelLoadWaMask = 0x2;

// The texel offsets a resource type takes (u, v, r); false for a type the messages do not
// sample.
bool SampleOffsets(unsigned int type, const CShaderInstruction& instruction, long offsets[3])
{
    const long u = static_cast<long>(instruction.GetSourceAddressOffsetU());
    const long v = static_cast<long>(instruction.GetSourceAddressOffsetV());
    const long r = static_cast<long>(instruction.GetSourceAddressOffsetW());
    offsets[0] = 0, offsets[1] = 0, offsets[2] = 0;
    switch (type)
    {
    case kBufferResource:
    case kCubeResource:
        return true;
    case 2:
    case 3:
        offsets[0] = u;
        return true;
    case 4:
    case 5:
        offsets[0] = u, offsets[1] = v;
        return true;
    case 6:
        offsets[0] = u, offsets[1] = v, offsets[2] = r;
        return true;
    default:
        return false;
    }
}

// The address channels a texel load forces to integer zero; false for a type the workaround
// form cannot load.
bool ZeroedChannels(unsigned int type, bool workaround, unsigned int& mask)
{
    mask = type == kBufferResource ? 0x8u : 0u;
    if (!workaround)
    {
        return true;
    }
    switch (type)
    {
    case 3:
    case 4:
        mask |= 0x4;
        return true;
    case 1:
    case 2:
        mask |= 0x6;
        return true;
    case 5:
    case 6:
        return true;
    default:
        return false;
    }
}

// Fills the R parts of an ALU operand from row `row` (kDestinationRow + d for D(d)).
void SetRowDestination(CGen4CPALUInstruction& alu, const CFrame& a, unsigned int row)
{
    const SRegisters regs = a.Row(row, 0);
    for (unsigned int k = 0; k < a.Parts() && k < alu.GetDestinationRegSize(0); ++k)
    {
        alu.SetRegDestination(0, k, regs.reg[k]);
    }
}
void SetRowSource(CGen4CPALUInstruction& alu, unsigned int i, const CFrame& a, unsigned int row)
{
    const SRegisters regs = a.Row(row, 0);
    for (unsigned int k = 0; k < a.Parts() && k < alu.GetSourceRegSize(i); ++k)
    {
        alu.SetRegSource(i, k, regs.reg[k]);
    }
}

} // namespace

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
        if (zeroed != 0 && address.GetSwizzle().m_value != kIdentitySwizzle)
        {
            CGen4CPALUInstruction* move = nullptr;
            result = a.Alu(GEN4_CPIL_OPCODE_MOV, 1, false, move);
            if (Succeeded(result))
            {
                move->SetRegDestination(0, 0, t.S(0, 0));
                move->SetRegSource(0, 0, t.S(0, 0));
                move->SetRegSourceSwizzle(0, address.GetSwizzle());
                result = a.Append(move);
            }
        }
        if (Succeeded(result) && zeroed != 0)
        {
            CGen4CPALUInstruction* zero = nullptr;
            result = a.Alu(GEN4_CPIL_OPCODE_MOV_I, 1, false, zero);
            if (Succeeded(result))
            {
                zero->SetRegDestination(0, 0, t.S(0, 0));
                zero->SetRegDestinationWriteMask(0, SShaderWriteMask(
                                                        static_cast<unsigned char>(zeroed)));
                zero->SetImmSourceValue(0, kZero);
                result = a.Append(zero);
            }
        }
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
    message->SetRegSourceSwizzle(
        0, cube || ordered || zeroed != 0 ? SShaderSwizzle() : address.GetSwizzle());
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
    const SShaderSwizzle resourceSwizzle = instruction.GetSourceRegister(1).GetSwizzle();
    if (!a.Saturate() && !a.Partial() && resourceSwizzle.m_value == kIdentitySwizzle)
    {
        CGen4CommonDataMovementInstruction* copy = nullptr;
        result = CGen4CommonDataMovementInstruction::Create(
            Platform(), GEN4_COMMONIL_OPCODE_COPYREG, GetExecutionSize(), 1, copy);
        if (!Succeeded(result))
        {
            return result;
        }
        copy->SetRegSource(0, 0, t.D(1, 0));
        copy->SetRegDestination(0, 0, t.D(0, 0));
        result = a.Append(copy);
    }
    else
    {
        result = a.Predicated() ? a.PredicateToFlag() : 1;
        CGen4CPALUInstruction* move = nullptr;
        if (Succeeded(result))
        {
            result = a.Alu(GEN4_CPIL_OPCODE_FMOV, 1, a.Predicated(), move);
        }
        if (Succeeded(result))
        {
            move->SetRegDestination(0, 0, t.D(0, 0));
            move->SetRegDestinationWriteMask(0, a.Mask());
            move->SetDestinationSaturate(0, a.Saturate());
            move->SetRegSource(0, 0, t.D(1, 0));
            move->SetRegSourceSwizzle(0, resourceSwizzle);
            if (a.Predicated())
            {
                move->SetFlagSource(0, t.F(0));
                move->SetPredicateInverse(instruction.GetPredicateRegister().GetNegateEnable());
            }
            result = a.Append(move);
        }
    }
    return Succeeded(result) ? a.Store() : result;
}
} // namespace GHAL3D
