// CGen4ChannelParallelShaderDecomposerVectorProducts.cpp: the multiply-adds, the
// compare-and-selects and the vector products (dot products, the homogeneous dot product and
// the cross product) of the channel-parallel decomposer, in the arithmetic frame.
#include "GHAL3D/gen4/decomposer/channel-parallel/CGen4ChannelParallelArithmeticFrame.h"

namespace GHAL3D
{
using namespace cparith;

namespace
{
// The swizzle whose x, y, z and w selectors are the selectors x_from, y_from, z_from and w_from
// of `swizzle` (each 0..3 naming x..w).
SShaderSwizzle Reorder(SShaderSwizzle swizzle, unsigned int x, unsigned int y, unsigned int z,
                       unsigned int w)
{
    // A swizzle packs four 2-bit selectors, x in the lowest bits. Reading the old selectors by
    // position composes the new order with whatever swizzle the source already had. The identity
    // swizzle 0xE4 reordered by (2, 0, 1, 3) gives 2 | 0 << 2 | 1 << 4 | 3 << 6 = 0xD2, which
    // reads z, x, y, w.
    const unsigned int v = swizzle.m_value;
    auto selector = [v](unsigned int c) { return (v >> (2 * c)) & 3u; };
    return SShaderSwizzle(selector(x) | selector(y) << 2 | selector(z) << 4 | selector(w) << 6);
}

// IR source i's modifiers (unless the source load applied them) and swizzle on comparison
// source k.
void SetCompareSource(const CFrame& a, const CGen4ChannelParallelShaderDecomposer& cp,
                      CGen4CPComparisonInstruction& compare, unsigned int k, unsigned int i)
{
    const SShaderSourceRegisterToken& source = a.Instruction().GetSourceRegister(i);
    // When the load has already applied negate and absolute to the staged value, setting them
    // again would negate twice and restore the original sign. The swizzle is set on both paths.
    if (!cp.IsIntegerSourceWorkaroundRequired(a.Instruction(), i))
    {
        compare.SetSourceNegate(k, source.GetNegateEnable());
        compare.SetSourceAbsolute(k, source.GetAbsoluteEnable());
    }
    compare.SetRegSourceSwizzle(k, source.GetSwizzle());
}

// The predicate part, the saturate and the write mask of the standard setup, and the append;
// no partial precision.
RETVAL FinishWithoutPrecision(const CFrame& a, CGen4CPALUInstruction* alu, bool saturate,
                              SShaderWriteMask mask)
{
    // Runs for unpredicated instructions as well, so callers pass their instruction here without
    // testing for a predicate first.
    a.SetPredicate(*alu);
    alu->SetDestinationSaturate(0, saturate);
    alu->SetRegDestinationWriteMask(0, mask);
    return a.Append(alu);
}
} // namespace

// source 0 x source 1 + source 2 per written channel.
RETVAL CGen4ChannelParallelShaderDecomposer::DecomposeTernarySIMDInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    // Has to come before the frame is built, because the frame's construction dereferences the
    // list.
    if (list == nullptr || m_pCPSymbolTable == nullptr)
    {
        return kUnsupported;
    }
    const CFrame a(*this, instruction, *list);
    RETVAL result = a.LoadOperandsAndPredicate(3);
    if (!Succeeded(result))
    {
        return result;
    }
    CGen4CPALUInstruction* mad = nullptr;
    switch (instruction.GetHeader().GetOpcode())
    {
    case SHADER_OPCODE_FMAD:
        // The float multiply-add goes through the decomposer's own creation method, while the two
        // integer forms are created directly from their opcodes by the frame.
        result = CreateFMADInstruction(GetExecutionSize(), 1, a.Predicated(), mad);
        break;
    case SHADER_OPCODE_IMAD:
        result = a.Alu(GEN4_CPIL_OPCODE_MAD, 1, a.Predicated(), mad);
        break;
    case SHADER_OPCODE_UMAD:
        result = a.Alu(GEN4_CPIL_OPCODE_UMAD, 1, a.Predicated(), mad);
        break;
    default:
        return kUnsupported;
    }
    if (!Succeeded(result))
    {
        return result;
    }
    mad->SetRegDestination(0, 0, a.Table().D(0, 0));
    // LIR source k and IR source k coincide here, so one index serves the register and the
    // modifiers: 0 and 1 are the factors, 2 is the addend.
    for (unsigned int k = 0; k < 3; ++k)
    {
        mad->SetRegSource(k, 0, a.Source(k));
        a.SetSourceModifiers(*mad, k, k);
    }
    // The store is emitted only once the multiply-add is in the list, since it takes its value
    // from D(0, 0).
    result = a.Finish(mad, a.Saturate());
    return Succeeded(result) ? a.Store() : result;
}

// Source 2 where source 0 compares true with source 1, source 3 elsewhere. Predicated, the
// select goes into D(1, 0) and a predicated move takes it into D(0, 0) once the predicate has
// replaced the comparison in F(0).
RETVAL CGen4ChannelParallelShaderDecomposer::DecomposeQuaternarySIMDInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    if (list == nullptr || m_pCPSymbolTable == nullptr)
    {
        return kUnsupported;
    }
    const CFrame a(*this, instruction, *list);
    const CGen4ChannelParallelShaderSymbolTable& t = a.Table();
    // Unlike the ternary handler, this loads the operands without the predicate: F(0) must first
    // hold the comparison result, and the predicate follows later.
    RETVAL result = a.LoadOperands(4);
    if (!Succeeded(result))
    {
        return result;
    }
    GEN4_CPIL_OPCODE comparison = GEN4_CPIL_OPCODE_FCMP;
    GEN4_CPIL_OPCODE select = GEN4_CPIL_OPCODE_FSEL;
    switch (instruction.GetHeader().GetOpcode())
    {
    case SHADER_OPCODE_FCMPSEL:
        break;
    case SHADER_OPCODE_ICMPSEL:
        comparison = GEN4_CPIL_OPCODE_ICMP;
        select = GEN4_CPIL_OPCODE_SEL;
        break;
    case SHADER_OPCODE_UCMPSEL:
        comparison = GEN4_CPIL_OPCODE_UCMP;
        select = GEN4_CPIL_OPCODE_USEL;
        break;
    default:
        return kUnsupported;
    }
    CGen4CPComparisonInstruction* compare = nullptr;
    // The result of this comparison lands in F(0), where the select below reads it.
    result = a.Compare(comparison, instruction.GetHeader().GetComparison(), 0, compare);
    if (!Succeeded(result))
    {
        return result;
    }
    // The comparison is kept at full precision whatever the instruction asks for; the
    // instruction's partial precision goes to the select only.
    compare->SetPartialPrecisionEnable(false);
    compare->SetRegSource(0, 0, a.Source(0));
    compare->SetRegSource(1, 0, a.Source(1));
    SetCompareSource(a, *this, *compare, 0, 0);
    SetCompareSource(a, *this, *compare, 1, 1);
    result = a.Append(compare);
    CGen4CPALUInstruction* choice = nullptr;
    if (Succeeded(result))
    {
        // Created unpredicated even for a predicated instruction, because the select's flag source
        // carries the comparison and not the predicate.
        result = a.Alu(select, 1, false, choice);
    }
    if (!Succeeded(result))
    {
        return result;
    }
    choice->SetFlagSource(0, t.F(0));
    // Writing D(0, 0) directly under a predicate would overwrite channels whose predicate is off.
    // If x is off, D(1, 0).x receives the selected value but the predicated move skips it, and
    // D(0, 0).x stays as it was.
    choice->SetRegDestination(0, 0, a.Predicated() ? t.D(1, 0) : t.D(0, 0));
    choice->SetRegSource(0, 0, a.Source(2));
    choice->SetRegSource(1, 0, a.Source(3));
    // Saturation happens here for both paths, which is why the predicated move below passes false
    // for it.
    choice->SetDestinationSaturate(0, a.Saturate());
    choice->SetRegDestinationWriteMask(0, a.Mask());
    // The first index is the select's source, the second the IR source: IR sources 2 and 3 become
    // select sources 0 and 1.
    a.SetSourceModifiers(*choice, 0, 2);
    a.SetSourceModifiers(*choice, 1, 3);
    choice->SetPartialPrecisionEnable(a.PartialPrecision());
    result = a.Append(choice);
    if (Succeeded(result) && a.Predicated())
    {
        // Must follow the select, which still needs the comparison in F(0); loaded any earlier,
        // the predicate would decide which source is chosen.
        result = a.PredicateToFlag();
        CGen4CPALUInstruction* move = nullptr;
        if (Succeeded(result))
        {
            result = a.Alu(GEN4_CPIL_OPCODE_FMOV, 1, true, move);
        }
        if (Succeeded(result))
        {
            move->SetRegDestination(0, 0, t.D(0, 0));
            move->SetRegSource(0, 0, t.D(1, 0));
            result = FinishWithoutPrecision(a, move, false, a.Mask());
        }
    }
    return Succeeded(result) ? a.Store() : result;
}

// The dot products of two, three and four channels, the homogeneous one (the three-channel
// product plus source 1's w) and the cross product (x, y and z as a product and a multiply-add
// each, w = 1.0). The sources are loaded with the channels the product reads, not the write
// mask.
RETVAL CGen4ChannelParallelShaderDecomposer::DecomposeBinaryVectorInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    const SHADER_OPCODE op = instruction.GetHeader().GetOpcode();
    GEN4_CPIL_OPCODE dot = GEN4_CPIL_OPCODE_FDP4;
    // One load mask per source, bit 0 for x up to bit 3 for w: 0x3 is xy, 0x7 is xyz.
    unsigned int channels[2] = {0xF, 0xF};
    switch (op)
    {
    case SHADER_OPCODE_FCRS:
        break;
    case SHADER_OPCODE_FDP2:
        dot = GEN4_CPIL_OPCODE_FDP2;
        channels[0] = channels[1] = 0x3;
        break;
    case SHADER_OPCODE_FDP3:
        dot = GEN4_CPIL_OPCODE_FDP3;
        channels[0] = channels[1] = 0x7;
        break;
    case SHADER_OPCODE_FDP4:
        break;
    case SHADER_OPCODE_FDPH:
        dot = GEN4_CPIL_OPCODE_FDP3;
        // Only source 0 is narrowed to xyz. Source 1 keeps 0xF because its w is added after the
        // three-channel product.
        channels[0] = 0x7;
        break;
    default:
        return kUnsupported;
    }
    if (list == nullptr || m_pCPSymbolTable == nullptr)
    {
        return kUnsupported;
    }
    const CFrame a(*this, instruction, *list);
    const unsigned int d0 = a.Table().D(0, 0);
    const unsigned int m = a.Mask().m_value;
    if (op == SHADER_OPCODE_FCRS)
    {
        channels[0] = channels[1] = m;
    }
    RETVAL result = a.LoadSource(0, SShaderWriteMask(channels[0]));
    if (Succeeded(result))
    {
        result = a.LoadSource(1, SShaderWriteMask(channels[1]));
    }
    if (Succeeded(result))
    {
        result = a.LoadDestination();
    }
    if (Succeeded(result) && a.Predicated())
    {
        // No comparison competes for F(0) in this handler, so the predicate is loaded once and
        // serves each instruction that follows.
        result = a.PredicateToFlag();
    }
    if (!Succeeded(result))
    {
        return result;
    }
    const SShaderSourceRegisterToken& s0 = instruction.GetSourceRegister(0);
    const SShaderSourceRegisterToken& s1 = instruction.GetSourceRegister(1);
    CGen4CPALUInstruction* alu = nullptr;
    if (op != SHADER_OPCODE_FCRS)
    {
        result = a.Alu(dot, 1, a.Predicated(), alu);
        if (!Succeeded(result))
        {
            return result;
        }
        alu->SetRegDestination(0, 0, d0);
        alu->SetRegSource(0, 0, a.Source(0));
        alu->SetRegSource(1, 0, a.Source(1));
        a.SetSourceModifiers(*alu, 0, 0);
        a.SetSourceModifiers(*alu, 1, 1);
        const bool homogeneous = op == SHADER_OPCODE_FDPH;
        // The homogeneous form must not clamp its partial sum. With a three-channel product of 1.5
        // and a w of -1, clamping here would give 1 - 1 = 0 instead of 0.5, so saturation waits
        // for the addition.
        result = a.Finish(alu, !homogeneous && a.Saturate());
        if (!Succeeded(result) || !homogeneous)
        {
            return Succeeded(result) ? a.Store() : result;
        }
        // + source 1's w, its w selector read in all four channels.
        result = a.Alu(GEN4_CPIL_OPCODE_FADD, 1, a.Predicated(), alu);
        if (!Succeeded(result))
        {
            return result;
        }
        alu->SetRegDestination(0, 0, d0);
        // The dot product accumulates in place. Its sources' modifiers are already part of this
        // value, so none are set on source 0.
        alu->SetRegSource(0, 0, d0);
        alu->SetRegSource(1, 0, a.Source(1));
        // The added w needs the same modifiers as the product's source 1. For a negated b, with a
        // = (1, 2, 3) and b = (4, 5, 6, 7), the result is -32 - 7 = -39.
        alu->SetSourceNegate(1, s1.GetNegateEnable());
        alu->SetSourceAbsolute(1, s1.GetAbsoluteEnable());
        // The product is the same in each written channel, so each must add the same w. An
        // identity swizzle becomes 0xFF here.
        alu->SetRegSourceSwizzle(1, Reorder(s1.GetSwizzle(), 3, 3, 3, 3));
        result = a.Finish(alu, a.Saturate());
        return Succeeded(result) ? a.Store() : result;
    }
    // x, y, z: -(a.zxy x b.yzx), then a.yzx x b.zxy plus it.
    const SShaderWriteMask xyz(m & 0x7u);
    result = a.Alu(GEN4_CPIL_OPCODE_FMUL, 1, a.Predicated(), alu);
    if (!Succeeded(result))
    {
        return result;
    }
    alu->SetRegDestination(0, 0, d0);
    alu->SetRegSource(0, 0, a.Source(0));
    alu->SetRegSource(1, 0, a.Source(1));
    alu->SetSourceNegate(0, s0.GetNegateEnable());
    alu->SetSourceAbsolute(0, s0.GetAbsoluteEnable());
    alu->SetRegSourceSwizzle(0, Reorder(s0.GetSwizzle(), 2, 0, 1, 3));
    // Flipping source 1's negate makes the whole product negative, so the multiply-add can simply
    // add it. For a = (1, 2, 3) and b = (4, 5, 6), x is -(3 x 5) = -15 here, then 2 x 6 - 15 = -3.
    // A source that was already negated becomes positive in this step.
    alu->SetSourceNegate(1, !s1.GetNegateEnable());
    alu->SetSourceAbsolute(1, s1.GetAbsoluteEnable());
    alu->SetRegSourceSwizzle(1, Reorder(s1.GetSwizzle(), 1, 2, 0, 3));
    // Saturation is held back because this is half of a difference: the -15 above would clamp to 0
    // and the final x would be wrong. The mask leaves w to the move at the end.
    result = a.Finish(alu, false, xyz);
    if (Succeeded(result))
    {
        result = CreateFMADInstruction(GetExecutionSize(), 1, a.Predicated(), alu);
    }
    if (!Succeeded(result))
    {
        return result;
    }
    alu->SetRegDestination(0, 0, d0);
    alu->SetRegSource(0, 0, a.Source(0));
    alu->SetRegSource(1, 0, a.Source(1));
    // Adds the negated product, so this must follow the multiply. The factors are read again from
    // their staging registers, which the write to d0 has not replaced.
    alu->SetRegSource(2, 0, d0);
    alu->SetSourceNegate(0, s0.GetNegateEnable());
    alu->SetSourceAbsolute(0, s0.GetAbsoluteEnable());
    alu->SetRegSourceSwizzle(0, Reorder(s0.GetSwizzle(), 1, 2, 0, 3));
    // Here source 1 keeps its own negate; only the first product carries the flipped sign.
    alu->SetSourceNegate(1, s1.GetNegateEnable());
    alu->SetSourceAbsolute(1, s1.GetAbsoluteEnable());
    alu->SetRegSourceSwizzle(1, Reorder(s1.GetSwizzle(), 2, 0, 1, 3));
    // The difference is now complete, so the instruction's saturate can be applied.
    result = a.Finish(alu, a.Saturate(), xyz);
    if (Succeeded(result))
    {
        result = a.Alu(GEN4_CPIL_OPCODE_MOV_I, 1, a.Predicated(), alu);
        if (Succeeded(result))
        {
            alu->SetRegDestination(0, 0, d0);
            alu->SetImmSourceValue(0, kOne);
            // Only w can be written here, and the mask is 0 when the instruction does not write
            // it. Saturation leaves 1.0 unchanged.
            result = FinishWithoutPrecision(a, alu, a.Saturate(), SShaderWriteMask(m & 0x8u));
        }
    }
    return Succeeded(result) ? a.Store() : result;
}
} // namespace GHAL3D
