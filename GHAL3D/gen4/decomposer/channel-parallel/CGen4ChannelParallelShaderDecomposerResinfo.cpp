// CGen4ChannelParallelShaderDecomposerResinfo.cpp: the resource-information handlers of the
// channel-parallel decomposer, family 3's and the one of families 4, 6 and 7. The mip level
// (source 0) goes into a channel of S(0) the message reads it from, a resource-information
// message answers into D(1), device corrections and conversions follow, and the answer
// reaches the destination through source 1's swizzle.
#include "GHAL3D/GhalInterface.h"
#include "GHAL3D/gen4/decomposer/channel-parallel/CGen4ChannelParallelSampleFrame.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPSampleInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"

namespace GHAL3D
{
using namespace cparith;

namespace
{
constexpr unsigned int kWaByte = 19;
// Resource-information answers arrive as floats and need a conversion to integers.
constexpr unsigned char kIntegerAnswerWaMask = 0x80;
// One-dimensional resources report an undefined height.
constexpr unsigned int kOneDimensionalHeightWaMask = 0x04;
constexpr unsigned int kImmediateFile = 9;
constexpr unsigned int kFullMask = 0xF;

// The channels whose reciprocal the float query gives, by resource type: 0 for a type the
// query does not know.
unsigned int ReciprocalMask(unsigned int type)
{
    switch (type)
    {
    case 2:
    case 3:
        return 0x1;
    case 4:
    case 5:
    case 7:
        return 0x3;
    case 6:
        return 0x7;
    default:
        return 0;
    }
}

// The end every resource query shares: the reciprocals of IR 123 (2 for a type the query does
// not know), then the answer in D(1) into D(0), a register copy for a whole unsaturated write
// through the identity swizzle, else a float move through source 1's swizzle under the write
// mask and saturate, and the destination's store. `result` is the query's answer so far.
RETVAL FinishQuery(CGen4ChannelParallelShaderDecomposer& cp, const CFrame& a, unsigned int op,
                   unsigned int type, RETVAL result)
{
    const CGen4ChannelParallelShaderSymbolTable& t = a.Table();
    const SShaderSourceRegisterToken& resource = a.Instruction().GetSourceRegister(1);
    const unsigned int mask = a.Mask().m_value;
    if (Succeeded(result) && op == 123)
    {
        const unsigned int channels = ReciprocalMask(type);
        if (channels == 0)
        {
            return 2;
        }
        CGen4CPALUInstruction* reciprocal = nullptr;
        result = a.Math(GEN4_CPIL_OPCODE_FRCP, 1, false, reciprocal);
        if (Succeeded(result))
        {
            reciprocal->SetRegDestination(0, 0, t.D(1, 0));
            reciprocal->SetRegSource(0, 0, t.D(1, 0));
            reciprocal->SetRegDestinationWriteMask(0, SShaderWriteMask(channels));
            result = a.Append(reciprocal);
        }
    }
    if (!Succeeded(result))
    {
        return result;
    }
    if (!a.Saturate() && mask == kFullMask && resource.GetSwizzle().m_value == kIdentitySwizzle)
    {
        CGen4CommonDataMovementInstruction* copy = nullptr;
        result = CGen4CommonDataMovementInstruction::Create(
            cp.Platform(), GEN4_COMMONIL_OPCODE_COPYREG, cp.GetExecutionSize(), 1, copy);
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
        CGen4CPALUInstruction* move = nullptr;
        result = a.Alu(GEN4_CPIL_OPCODE_FMOV, 1, false, move);
        if (!Succeeded(result))
        {
            return result;
        }
        move->SetRegDestination(0, 0, t.D(0, 0));
        move->SetRegSource(0, 0, t.D(1, 0));
        move->SetRegSourceSwizzle(0, resource.GetSwizzle());
        move->SetRegDestinationWriteMask(0, a.Mask());
        move->SetDestinationSaturate(0, a.Saturate());
        result = a.Append(move);
    }
    return Succeeded(result) ? a.Store() : result;
}
} // namespace

RETVAL CGen4_0ChannelParallelShaderDecomposer::DecomposeResinfoInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    if (list == nullptr || ChannelParallelSymbolTable() == nullptr)
    {
        return 2;
    }
    // The message's resource field holds a number below 256: a larger one would be cut to
    // another resource.
    if (instruction.GetSourceRegister(1).GetNumber() >= kResourceLimit)
    {
        return 2;
    }
    const CFrame a(*this, instruction, *list);
    const CGen4ChannelParallelShaderSymbolTable& t = a.Table();
    const unsigned int op = instruction.GetHeader().GetOpcode();
    const unsigned int parts = a.Parts();
    const unsigned int mask = a.Mask().m_value;
    const SShaderSourceRegisterToken& level = instruction.GetSourceRegister(0);
    const SShaderSourceRegisterToken& resource = instruction.GetSourceRegister(1);
    const bool integerAnswerWa = GhalWaBit(GlobalData(), kWaByte, kIntegerAnswerWaMask);

    RETVAL result = a.LoadSource(0, a.Mask());
    if (Succeeded(result) && mask != kFullMask)
    {
        result = a.LoadDestination(0);
    }
    if (Succeeded(result) && parts >= 2 && mask != kFullMask)
    {
        result = a.Join(a.Row(kDestinationRow + 1, 0), parts);
    }
    // The level into w unless it is there already.
    if (Succeeded(result) && level.GetFile() != kImmediateFile &&
        ((level.GetSwizzle().m_value >> 6) & 3) != 3)
    {
        CGen4CPALUInstruction* move = nullptr;
        result = a.Alu(GEN4_CPIL_OPCODE_FMOV, parts, false, move);
        if (Succeeded(result))
        {
            // The move has one register on each side whatever its size.
            SetRowDestination(*move, a, 0);
            SetRowSource(*move, 0, a, 0);
            move->SetRegDestinationWriteMask(0, SShaderWriteMask(0x8));
            move->SetRegSourceSwizzle(0, level.GetSwizzle());
            result = a.Append(move);
        }
    }
    if (!Succeeded(result))
    {
        return result;
    }
    GEN4_CPIL_OPCODE message;
    switch (op)
    {
    case 121:
        message = GEN4_CPIL_OPCODE_RESINFO;
        break;
    case 122:
        message = integerAnswerWa ? GEN4_CPIL_OPCODE_RESINFO : GEN4_CPIL_OPCODE_RESINFO_UINT;
        break;
    case 123:
        message = GEN4_CPIL_OPCODE_RESINFO_FLOAT;
        break;
    default:
        return 2;
    }
    CGen4CPSampleInstruction* sample = nullptr;
    result =
        CGen4CPSampleInstruction::Create(Platform(), message, GetExecutionSize(), parts, sample);
    if (!Succeeded(result))
    {
        return result;
    }
    const SRegisters d1 = a.Row(kDestinationRow + 1, 0);
    SetRowDestination(*sample, a, kDestinationRow + 1);
    SetHeaderSource(*sample, 1, a);
    sample->SetRegSource(0, 0, t.S(0, 0));
    sample->SetAddressNegate(level.GetNegateEnable());
    sample->SetAddressAbsolute(level.GetAbsoluteEnable());
    sample->SetResourceIndex(resource.GetNumber());
    sample->SetPartialPrecisionEnable(a.PartialPrecision());
    result = a.Append(sample);
    if (Succeeded(result) && parts >= 2)
    {
        result = a.Split(d1, parts);
    }
    const unsigned int type = GetShaderResourceType(resource.GetNumber());
    if (Succeeded(result) && GhalWaBit(GlobalData(), kWaByte, kOneDimensionalHeightWaMask) &&
        type == 2 && (mask & 0x2) != 0)
    {
        CGen4CPALUInstruction* zero = nullptr;
        result = a.Alu(GEN4_CPIL_OPCODE_MOV_I, 1, false, zero);
        if (Succeeded(result))
        {
            zero->SetRegDestination(0, 0, t.D(1, 0));
            zero->SetRegDestinationWriteMask(0, SShaderWriteMask(0x2));
            zero->SetImmSourceValue(0, 0u);
            result = a.Append(zero);
        }
    }
    if (Succeeded(result) && integerAnswerWa && op == 122)
    {
        CGen4CPALUInstruction* convert = nullptr;
        result = a.Alu(GEN4_CPIL_OPCODE_FTOU, 1, false, convert);
        if (Succeeded(result))
        {
            convert->SetRegDestination(0, 0, t.D(1, 0));
            convert->SetRegSource(0, 0, t.D(1, 0));
            result = a.Append(convert);
        }
    }
    return FinishQuery(*this, a, op, type, result);
}

namespace
{
// The resource query of families 4, 6 and 7: the level of detail moved into channel w (x on
// family 7) of S(0) unless it is there already or an immediate, one resource-information
// message answering unsigned integers into D(1), families 4 and 6 zeroing the height of a
// one-dimensional resource under the workaround, the conversion to floats (IR 121, 123) and
// the reciprocals (123), then the answer through source 1's swizzle into the destination. The
// predicate is not read: the query always writes its destination.
RETVAL QueryResource(CGen4ChannelParallelShaderDecomposer& cp,
                     const CShaderInstruction& instruction, CGen4LIRInstructionList* list,
                     bool family7)
{
    if (list == nullptr || cp.ChannelParallelSymbolTable() == nullptr)
    {
        return 2;
    }
    const SShaderSourceRegisterToken& level = instruction.GetSourceRegister(0);
    const SShaderSourceRegisterToken& resource = instruction.GetSourceRegister(1);
    // The message's resource field holds a number below 256: a larger one would be cut to
    // another resource.
    if (resource.GetNumber() >= kResourceLimit)
    {
        return 2;
    }
    const unsigned int op = instruction.GetHeader().GetOpcode();
    if (family7 && (op < 121 || op > 123))
    {
        return 2;
    }
    const CFrame a(cp, instruction, *list);
    const CGen4ChannelParallelShaderSymbolTable& t = a.Table();
    const unsigned int parts = a.Parts();
    const unsigned int mask = a.Mask().m_value;
    const SRegisters d1 = a.Row(kDestinationRow + 1, 0);
    // The channel the message reads the level from.
    const unsigned int channel = family7 ? 0 : 3;

    RETVAL result = a.LoadSource(0, a.Mask());
    if (Succeeded(result) && mask != kFullMask)
    {
        result = a.LoadDestination(0);
        if (Succeeded(result) && parts >= 2 && !family7)
        {
            result = a.Join(d1, parts);
        }
    }
    if (Succeeded(result) && level.GetFile() != kImmediateFile &&
        static_cast<unsigned int>(level.GetSwizzle()[static_cast<int>(channel)]) != channel)
    {
        CGen4CPALUInstruction* move = nullptr;
        result = a.Alu(GEN4_CPIL_OPCODE_FMOV, parts, false, move);
        if (Succeeded(result))
        {
            SetRowDestination(*move, a, 0);
            SetRowSource(*move, 0, a, 0);
            move->SetRegDestinationWriteMask(0, SShaderWriteMask(1u << channel));
            move->SetRegSourceSwizzle(0, level.GetSwizzle());
            result = a.Append(move);
        }
    }
    if (!Succeeded(result))
    {
        return result;
    }
    GEN4_CPIL_OPCODE message;
    switch (op)
    {
    case 121:
        message = family7 ? GEN4_CPIL_OPCODE_GEN6_RESINFO : GEN4_CPIL_OPCODE_RESINFO;
        break;
    case 122:
        message = family7 ? GEN4_CPIL_OPCODE_GEN6_RESINFO : GEN4_CPIL_OPCODE_RESINFO_UINT;
        break;
    case 123:
        message = family7 ? GEN4_CPIL_OPCODE_GEN6_RESINFO : GEN4_CPIL_OPCODE_RESINFO_FLOAT;
        break;
    default:
        return 2;
    }
    CGen4CPSampleInstruction* sample = nullptr;
    result = CGen4CPSampleInstruction::Create(cp.Platform(), message, cp.GetExecutionSize(), parts,
                                              sample);
    if (!Succeeded(result))
    {
        return result;
    }
    SetRowDestination(*sample, a, kDestinationRow + 1);
    SetHeaderSource(*sample, 1, a);
    sample->SetRegSource(0, 0, t.S(0, 0));
    sample->SetAddressNegate(level.GetNegateEnable());
    sample->SetAddressAbsolute(level.GetAbsoluteEnable());
    sample->SetResourceIndex(resource.GetNumber());
    sample->SetPartialPrecisionEnable(a.PartialPrecision());
    result = a.Append(sample);
    if (Succeeded(result) && parts >= 2)
    {
        result = a.Split(d1, parts);
    }
    const unsigned int type = cp.GetShaderResourceType(resource.GetNumber());
    if (Succeeded(result) && !family7 &&
        GhalWaBit(cp.GlobalData(), kWaByte, kOneDimensionalHeightWaMask) && type == 2 &&
        (mask & 0x2) != 0)
    {
        CGen4CPALUInstruction* zero = nullptr;
        result = a.Alu(GEN4_CPIL_OPCODE_MOV_I, 1, false, zero);
        if (Succeeded(result))
        {
            zero->SetRegDestination(0, 0, t.D(1, 0));
            zero->SetRegDestinationWriteMask(0, SShaderWriteMask(0x2));
            zero->SetImmSourceValue(0, 0u);
            result = a.Append(zero);
        }
    }
    if (Succeeded(result) && op != 122)
    {
        CGen4CPALUInstruction* convert = nullptr;
        result = a.Alu(GEN4_CPIL_OPCODE_UTOF, parts, false, convert);
        if (Succeeded(result))
        {
            SetRowDestination(*convert, a, kDestinationRow + 1);
            SetRowSource(*convert, 0, a, kDestinationRow + 1);
            result = a.Append(convert);
        }
    }
    return FinishQuery(cp, a, op, type, result);
}
} // namespace

RETVAL CGen4_5ChannelParallelShaderDecomposer::DecomposeResinfoInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    return QueryResource(*this, instruction, list, false);
}

RETVAL CGen5_75ChannelParallelShaderDecomposer::DecomposeResinfoInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    return QueryResource(*this, instruction, list, true);
}
} // namespace GHAL3D
