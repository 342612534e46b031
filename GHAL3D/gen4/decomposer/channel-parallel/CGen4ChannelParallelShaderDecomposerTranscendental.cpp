// CGen4ChannelParallelShaderDecomposerTranscendental.cpp: the trigonometric handlers of the
// channel-parallel decomposer. Sine and cosine go to the math box whole; the tangent is the
// sine times the reciprocal of the cosine; the inverse functions are the arc-cosine and
// arc-tangent ALU operations (whose conversion to EU code emulates them), the arc-sine being
// pi/2 less the arc-cosine. They work in the frame the other arithmetic handlers share.
#include "GHAL3D/gen4/decomposer/channel-parallel/CGen4ChannelParallelArithmeticFrame.h"
#include "GHAL3D/gen4/lir/instructions/CGen4InitInstruction.h"

namespace GHAL3D
{
using namespace cparith;

namespace
{
// pi/2 as a float word: arcsin(x) = pi/2 - arccos(x).
constexpr unsigned int kHalfPi = 0x3FC90FDB;
// The registers an arc function writes: its result register and the emulation's temporaries.
constexpr unsigned int kArcRegisters = 10;
constexpr unsigned int kChannelX = 0x1;
constexpr unsigned int kChannelY = 0x2;
constexpr unsigned int kChannelsZW = 0xC;
} // namespace

// The arc function into r (D(0, 0) when the result needs neither mask, swizzle nor
// predicate, else S(1, 0), moved into D(0, 0) afterwards through the source swizzle, the write
// mask and the predicate). The arc-sine's saturate goes on its final add: clamping the
// arc-cosine before the subtraction would give pi/2 for a saturated arcsin(1). The further
// registers are S(2, 0) to S(10, 0): a table without those rows gives 2 before anything is
// emitted, rather than the payload header's register 0 as the emulation's temporaries.
RETVAL CGen4ChannelParallelShaderDecomposer::DecomposeInvTrigSIMDInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    const SHADER_OPCODE op = instruction.GetHeader().GetOpcode();
    if ((op != SHADER_OPCODE_FACOS && op != SHADER_OPCODE_FASIN && op != SHADER_OPCODE_FATAN) ||
        list == nullptr || m_pCPSymbolTable == nullptr ||
        m_pCPSymbolTable->GetNumCPScratchSources() <= kArcRegisters)
    {
        return kUnsupported;
    }
    const CFrame a(*this, instruction, *list);
    const CGen4ChannelParallelShaderSymbolTable& t = a.Table();
    const SShaderSourceRegisterToken& source = instruction.GetSourceRegister(0);
    const bool sine = op == SHADER_OPCODE_FASIN;
    const bool direct = !a.Partial() && source.GetSwizzle().m_value == kIdentitySwizzle;
    RETVAL result = a.LoadSource(0, a.Mask());
    if (Succeeded(result) && !direct)
    {
        result = a.LoadDestination(0);
    }
    if (!Succeeded(result))
    {
        return result;
    }
    // r, then S(2), S(3), ... for the further registers.
    SRegisters regs = {};
    for (unsigned int j = 0; j < kArcRegisters; ++j)
    {
        regs.reg[j] = j == 0 ? (direct ? t.D(0, 0) : a.Source(1)) : a.Source(j + 1);
    }
    const unsigned int r = regs.reg[0];
    CGen4CPALUInstruction* arc = nullptr;
    result = a.Math(op == SHADER_OPCODE_FATAN ? GEN4_CPIL_OPCODE_FATAN : GEN4_CPIL_OPCODE_FACOS,
                    a.Parts(), false, arc);
    if (!Succeeded(result))
    {
        return result;
    }
    arc->SetFlagDestination(0, t.F(1));
    for (unsigned int j = 0; j < arc->GetDestinationRegSize(0) && j < kArcRegisters; ++j)
    {
        arc->SetRegDestination(0, j, regs.reg[j]);
    }
    arc->SetRegSource(0, 0, a.Source(0));
    if (!IsIntegerSourceWorkaroundRequired(instruction, 0))
    {
        arc->SetSourceNegate(0, source.GetNegateEnable());
        arc->SetSourceAbsolute(0, source.GetAbsoluteEnable());
    }
    arc->SetDestinationSaturate(0, !sine && a.Saturate());
    arc->SetPartialPrecisionEnable(a.PartialPrecision());
    const unsigned int registers = arc->GetDestinationRegSize(0);
    result = a.Append(arc);
    if (Succeeded(result))
    {
        result = a.Split(regs, registers);
    }
    if (Succeeded(result) && sine)
    {
        CGen4CPALUInstruction* add = nullptr;
        result = a.Alu(GEN4_CPIL_OPCODE_FADD_I, 1, false, add);
        if (Succeeded(result))
        {
            add->SetRegDestination(0, 0, r);
            add->SetRegSource(0, 0, r);
            add->SetSourceNegate(0, true);
            add->SetImmSourceValue(0, kHalfPi);
            add->SetDestinationSaturate(0, a.Saturate());
            result = a.Append(add);
        }
    }
    if (Succeeded(result) && !direct && a.Predicated())
    {
        result = a.PredicateToFlag();
    }
    if (Succeeded(result) && !direct)
    {
        CGen4CPALUInstruction* move = nullptr;
        result = a.Alu(GEN4_CPIL_OPCODE_FMOV, 1, a.Predicated(), move);
        if (Succeeded(result))
        {
            move->SetRegDestination(0, 0, t.D(0, 0));
            move->SetRegSource(0, 0, r);
            move->SetRegSourceSwizzle(0, source.GetSwizzle());
            a.SetPredicate(*move);
            move->SetRegDestinationWriteMask(0, a.Mask());
            result = a.Append(move);
        }
    }
    return Succeeded(result) ? a.Store() : result;
}

// Cosine into x and sine into y of one value, z and w 0.0. Both wanted: one sine-cosine of
// 2R parts, the cosine half then moved into x; one wanted: the cosine or the sine alone.
RETVAL CGen4ChannelParallelShaderDecomposer::DecomposeFSINCOSInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    if (list == nullptr || m_pCPSymbolTable == nullptr)
    {
        return kUnsupported;
    }
    const CFrame a(*this, instruction, *list);
    const CGen4ChannelParallelShaderSymbolTable& t = a.Table();
    const unsigned int m = a.Mask().m_value;
    const unsigned int n = a.Parts();
    const bool cosine = (m & kChannelX) != 0;
    const bool sine = (m & kChannelY) != 0;
    const unsigned int k = cosine && sine ? 2 * n : n;
    const SRegisters value = a.Row(kDestinationRow, 0);
    RETVAL result = a.LoadOperandsAndPredicate(1);
    if (Succeeded(result) && (cosine || sine) && k >= 2 && a.Partial())
    {
        // The parts the old value lacks get a definition, then the value is one.
        for (unsigned int j = n; j < k && Succeeded(result); ++j)
        {
            CGen4InitInstruction* init = nullptr;
            result = CGen4InitInstruction::Create(Platform(), GEN4_INITIL_OPCODE_REGISTER, 1, init);
            if (Succeeded(result))
            {
                init->SetRegDestination(0, 0, value.reg[j]);
                result = a.Append(init);
            }
        }
        if (Succeeded(result))
        {
            result = a.Join(value, k);
        }
    }
    if (Succeeded(result) && (cosine || sine))
    {
        CGen4CPALUInstruction* math = nullptr;
        const GEN4_CPIL_OPCODE opcode = cosine && sine ? GEN4_CPIL_OPCODE_FSINCOS
                                        : cosine       ? GEN4_CPIL_OPCODE_FCOS
                                                       : GEN4_CPIL_OPCODE_FSIN;
        result = a.Math(opcode, k, a.Predicated(), math);
        if (!Succeeded(result))
        {
            return result;
        }
        math->SetRegSource(0, 0, a.Source(0));
        for (unsigned int j = 0; j < k; ++j)
        {
            math->SetRegDestination(0, j, value.reg[j]);
        }
        a.SetSourceModifiers(*math, 0, 0);
        result = a.Finish(math, a.Saturate());
        if (Succeeded(result) && k >= 2)
        {
            result = a.Split(value, k);
        }
        if (Succeeded(result) && cosine && sine)
        {
            CGen4CPALUInstruction* move = nullptr;
            result = a.Alu(GEN4_CPIL_OPCODE_FMOV, 1, a.Predicated(), move);
            if (Succeeded(result))
            {
                move->SetRegDestination(0, 0, t.D(0, 0));
                move->SetRegSource(0, 0, t.D(0, n));
                a.SetPredicate(*move);
                move->SetRegDestinationWriteMask(0, SShaderWriteMask(kChannelX));
                result = a.Append(move);
            }
        }
    }
    if (Succeeded(result) && (m & kChannelsZW) != 0)
    {
        CGen4CPALUInstruction* zero = nullptr;
        result = a.Alu(GEN4_CPIL_OPCODE_VFMOV_I, 1, a.Predicated(), zero);
        if (Succeeded(result))
        {
            unsigned int zeros = 0;
            MakeRestrictedVec4f(0.0f, 0.0f, 0.0f, 0.0f, zeros);
            zero->SetRegDestination(0, 0, t.D(0, 0));
            zero->SetImmSourceValue(0, zeros);
            a.SetPredicate(*zero);
            zero->SetRegDestinationWriteMask(0, SShaderWriteMask(m & kChannelsZW));
            result = a.Append(zero);
        }
    }
    return Succeeded(result) ? a.Store() : result;
}

// tan(x) = sin(x) x (1 / cos(x)): the sine into S(1, ·), the cosine into S(2, ·) and its
// reciprocal in place, then the product into D(0, 0) under the write mask and saturate.
RETVAL CGen4ChannelParallelShaderDecomposer::DecomposeUnaryFTANInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    if (instruction.GetHeader().GetOpcode() != SHADER_OPCODE_FTAN || list == nullptr ||
        m_pCPSymbolTable == nullptr)
    {
        return kUnsupported;
    }
    const CFrame a(*this, instruction, *list);
    const unsigned int n = a.Parts();
    const SRegisters rows[2] = {a.Row(1, 0), a.Row(2, 0)};
    const bool joins = n >= 2 && a.Partial();
    RETVAL result = a.LoadOperandsAndPredicate(1);
    // The sine of the source into row 1, its cosine into row 2, the reciprocal of that in
    // place.
    const struct
    {
        GEN4_CPIL_OPCODE opcode;
        unsigned int row;
        bool join;
    } steps[] = {
        {GEN4_CPIL_OPCODE_FSIN, 0, joins},
        {GEN4_CPIL_OPCODE_FCOS, 1, joins},
        {GEN4_CPIL_OPCODE_FRCP, 1, false},
    };
    for (const auto& step : steps)
    {
        if (Succeeded(result) && step.join)
        {
            result = a.Join(rows[step.row], n);
        }
        if (!Succeeded(result))
        {
            return result;
        }
        CGen4CPALUInstruction* math = nullptr;
        result = a.Math(step.opcode, n, a.Predicated(), math);
        if (!Succeeded(result))
        {
            return result;
        }
        for (unsigned int j = 0; j < n; ++j)
        {
            math->SetRegDestination(0, j, rows[step.row].reg[j]);
        }
        if (step.opcode == GEN4_CPIL_OPCODE_FRCP)
        {
            math->SetRegSource(0, 0, rows[1].reg[0]);
        }
        else
        {
            math->SetRegSource(0, 0, a.Source(0));
            a.SetSourceModifiers(*math, 0, 0);
        }
        a.SetPredicate(*math);
        result = a.Append(math);
    }
    for (unsigned int row = 0; row < 2 && n >= 2 && Succeeded(result); ++row)
    {
        result = a.Split(rows[row], n);
    }
    CGen4CPALUInstruction* product = nullptr;
    if (Succeeded(result))
    {
        result = a.Alu(GEN4_CPIL_OPCODE_FMUL, 1, a.Predicated(), product);
    }
    if (!Succeeded(result))
    {
        return result;
    }
    product->SetRegDestination(0, 0, a.Table().D(0, 0));
    product->SetRegSource(0, 0, rows[0].reg[0]);
    product->SetRegSource(1, 0, rows[1].reg[0]);
    result = a.Finish(product, a.Saturate());
    return Succeeded(result) ? a.Store() : result;
}
} // namespace GHAL3D
