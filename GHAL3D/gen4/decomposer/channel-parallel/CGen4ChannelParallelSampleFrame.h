// CGen4ChannelParallelSampleFrame.h: the helpers the channel-parallel sampling handlers share
// (the texel loads and samples of every family, the family-7 gradient sample and the resource
// queries): the limits of the message's resource and sampler fields, the texel offsets, the
// texel-load zeroing by resource type with its moves, operands naming the R parts of a scratch
// row, and the result copy from D(1) into D(0) through the resource operand's swizzle.
#pragma once

#include "GHAL3D/gen4/decomposer/channel-parallel/CGen4ChannelParallelArithmeticFrame.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"

namespace GHAL3D
{
namespace cparith
{
constexpr unsigned int kBufferResource = 1;
constexpr unsigned int kCubeResource = 7;
// The sampler and resource numbers a message field can carry: a larger number would be cut
// to another sampler or resource, so the handlers refuse it before emitting anything.
constexpr unsigned int kSamplerLimit = 16;
constexpr unsigned int kResourceLimit = 256;
// Workaround byte and bit: texel loads zero the address channels the resource type ignores.
constexpr unsigned int kTexelLoadWaByte = 20;
constexpr unsigned int kTexelLoadWaMask = 0x2;

// The texel offsets a resource type takes (u, v, r; the others 0); false for a type the
// messages do not sample (0 and 8 or more).
inline bool SampleOffsets(unsigned int type, const CShaderInstruction& instruction, long offsets[3])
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
inline bool ZeroedChannels(unsigned int type, bool workaround, unsigned int& mask)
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

// A texel load's address in S(0) with the `zeroed` channels (ZeroedChannels) set to integer
// zero; a swizzled address is put in order first, so that the zeroed channels are the
// message's own. Nothing for no channel; otherwise 1 or the first failure.
inline RETVAL ZeroAddressChannels(const CFrame& a, SShaderSwizzle addressSwizzle,
                                  unsigned int zeroed)
{
    const CGen4ChannelParallelShaderSymbolTable& t = a.Table();
    if (zeroed == 0)
    {
        return 1;
    }
    RETVAL result = 1;
    if (addressSwizzle.m_value != kIdentitySwizzle)
    {
        CGen4CPALUInstruction* move = nullptr;
        result = a.Alu(GEN4_CPIL_OPCODE_MOV, 1, false, move);
        if (!Succeeded(result))
        {
            return result;
        }
        move->SetRegDestination(0, 0, t.S(0, 0));
        move->SetRegSource(0, 0, t.S(0, 0));
        move->SetRegSourceSwizzle(0, addressSwizzle);
        result = a.Append(move);
        if (!Succeeded(result))
        {
            return result;
        }
    }
    CGen4CPALUInstruction* zero = nullptr;
    result = a.Alu(GEN4_CPIL_OPCODE_MOV_I, 1, false, zero);
    if (!Succeeded(result))
    {
        return result;
    }
    zero->SetRegDestination(0, 0, t.S(0, 0));
    zero->SetRegDestinationWriteMask(0, SShaderWriteMask(static_cast<unsigned char>(zeroed)));
    zero->SetImmSourceValue(0, kZero);
    return a.Append(zero);
}

// Destination 0 or register source i of `in` names the R parts of row `row` (kDestinationRow
// + d for D(d)), as far as the operand has parts.
inline void SetRowDestination(CGen4LIRInstruction& in, const CFrame& a, unsigned int row)
{
    const SRegisters regs = a.Row(row, 0);
    for (unsigned int k = 0; k < a.Parts() && k < in.GetDestinationRegSize(0); ++k)
    {
        in.SetRegDestination(0, k, regs.reg[k]);
    }
}
inline void SetRowSource(CGen4LIRInstruction& in, unsigned int i, const CFrame& a, unsigned int row)
{
    const SRegisters regs = a.Row(row, 0);
    for (unsigned int k = 0; k < a.Parts() && k < in.GetSourceRegSize(i); ++k)
    {
        in.SetRegSource(i, k, regs.reg[k]);
    }
}

// The header (PayloadR0 and its further parts) as register source i.
inline void SetHeaderSource(CGen4LIRInstruction& in, unsigned int i, const CFrame& a)
{
    for (unsigned int k = 0; k < a.Parts() && k < in.GetSourceRegSize(i); ++k)
    {
        in.SetRegSource(i, k, a.Table().PayloadR0() + k);
    }
}

// The swizzle whose four selectors are selector `channel` of `swizzle`.
inline SShaderSwizzle ReplicatedSelector(SShaderSwizzle swizzle, unsigned int channel)
{
    const uint32_t s = static_cast<uint32_t>(swizzle[static_cast<int>(channel)]) & 3u;
    return SShaderSwizzle(s * 0x55u);
}

// The answer in D(1) into D(0): a register copy for a whole, unsaturated, unpredicated write
// through the identity resource swizzle; otherwise (the IR predicate into F(0) first when the
// instruction has one) a float move through the resource swizzle under the write mask,
// saturate and predicate.
inline RETVAL ResultCopy(CGen4ChannelParallelShaderDecomposer& cp, const CFrame& a)
{
    const CGen4ChannelParallelShaderSymbolTable& t = a.Table();
    const SShaderSwizzle resourceSwizzle = a.Instruction().GetSourceRegister(1).GetSwizzle();
    if (!a.Saturate() && !a.Partial() && resourceSwizzle.m_value == kIdentitySwizzle)
    {
        CGen4CommonDataMovementInstruction* copy = nullptr;
        const RETVAL result = CGen4CommonDataMovementInstruction::Create(
            cp.Platform(), GEN4_COMMONIL_OPCODE_COPYREG, cp.GetExecutionSize(), 1, copy);
        if (!Succeeded(result))
        {
            return result;
        }
        copy->SetRegSource(0, 0, t.D(1, 0));
        copy->SetRegDestination(0, 0, t.D(0, 0));
        return a.Append(copy);
    }
    RETVAL result = a.Predicated() ? a.PredicateToFlag() : 1;
    CGen4CPALUInstruction* move = nullptr;
    if (Succeeded(result))
    {
        result = a.Alu(GEN4_CPIL_OPCODE_FMOV, 1, a.Predicated(), move);
    }
    if (!Succeeded(result))
    {
        return result;
    }
    move->SetRegDestination(0, 0, t.D(0, 0));
    move->SetRegDestinationWriteMask(0, a.Mask());
    move->SetDestinationSaturate(0, a.Saturate());
    move->SetRegSource(0, 0, t.D(1, 0));
    move->SetRegSourceSwizzle(0, resourceSwizzle);
    if (a.Predicated())
    {
        move->SetFlagSource(0, t.F(0));
        move->SetPredicateInverse(a.Instruction().GetPredicateRegister().GetNegateEnable());
    }
    return a.Append(move);
}
} // namespace cparith
} // namespace GHAL3D
