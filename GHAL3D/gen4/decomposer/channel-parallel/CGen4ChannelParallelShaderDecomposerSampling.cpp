// CGen4ChannelParallelShaderDecomposerSampling.cpp: the gradient and eight-channel sample
// handlers of the channel-parallel decomposer (families 3, 4 and 6). The coordinate and its
// extra operands are loaded into the scratch sources, a cube direction becomes face
// coordinates (or a scaled direction), one sampler message answers into D(1), and the answer
// reaches the destination through the resource operand's swizzle.
#include "GHAL3D/gen4/decomposer/channel-parallel/CGen4ChannelParallelArithmeticFrame.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPSampleInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonFlowControlInstruction.h"

namespace GHAL3D
{
using namespace cparith;

namespace
{
// Both handlers turn one shader instruction into a run of appended instructions built through a
// shared CFrame, which supplies the scratch rows, the part count, the write mask and the
// predicate. Row 0 holds the coordinate, D(1) receives the sampler's answer, and D(0) holds the
// value that Store finishes with. The limits on sampler, resource and resource type are tested
// before the first append. After that a RETVAL is threaded through the steps: the first failure
// skips the rest and is returned, and whatever was already appended stays in the list. F(0) serves
// both as the cube face test and as the instruction's predicate, so the two uses must not overlap.
constexpr unsigned int kCubeResource = 7;
// Face indices run from 0 to 5; the gradient handler emits one conditional block for each.
constexpr unsigned int kCubeFaces = 6;

// The texel offsets a resource type takes (u, v, r); false for a type the messages do not
// sample.
bool TexelOffsets(unsigned int type, const CShaderInstruction& instruction, long offsets[3])
{
    const long u = static_cast<long>(instruction.GetSourceAddressOffsetU());
    const long v = static_cast<long>(instruction.GetSourceAddressOffsetV());
    const long r = static_cast<long>(instruction.GetSourceAddressOffsetW());
    switch (type)
    {
    // Only u counts here. Offsets u = 3, v = -2, r = 1 become {3, 0, 0}, while types 4 and 5 would
    // give {3, -2, 0} and type 6 {3, -2, 1}.
    case 2:
    case 3:
        offsets[0] = u, offsets[1] = 0, offsets[2] = 0;
        return true;
    case 4:
    case 5:
        offsets[0] = u, offsets[1] = v, offsets[2] = 0;
        return true;
    case 6:
        offsets[0] = u, offsets[1] = v, offsets[2] = r;
        return true;
    case kCubeResource:
        // Offsets carried by an instruction on a cube are dropped, not refused.
        offsets[0] = 0, offsets[1] = 0, offsets[2] = 0;
        return true;
    default:
        // The array is left unwritten on this path, so a caller may read it only after a true
        // return.
        return false;
    }
}

// The message fields hold a sampler below 16 and a resource below 256: a larger number would
// be cut to another one, so the handlers refuse it before emitting anything.
bool SamplerAndResourceFit(const CShaderInstruction& instruction)
{
    // Source 1 names the resource and source 2 the sampler; 255 and 15 are the largest numbers
    // that pass.
    return instruction.GetSourceRegister(1).GetNumber() < 256 &&
           instruction.GetSourceRegister(2).GetNumber() < 16;
}

// The message fields both handlers set: offsets, address modifiers, resource, sampler,
// partial precision, and the header as the last source.
void SetMessageFields(CGen4CPSampleInstruction& message, const CFrame& a, const long offsets[3],
                      unsigned int header)
{
    const CShaderInstruction& instruction = a.Instruction();
    // The negate and absolute flags of source 0 travel as message fields, so the handlers emit no
    // separate instruction for them.
    const SShaderSourceRegisterToken& address = instruction.GetSourceRegister(0);
    message.SetAddressOffsetImmediate(offsets[0], offsets[1], offsets[2]);
    message.SetAddressNegate(address.GetNegateEnable());
    message.SetAddressAbsolute(address.GetAbsoluteEnable());
    message.SetResourceIndex(instruction.GetSourceRegister(1).GetNumber());
    message.SetSamplerIndex(instruction.GetSourceRegister(2).GetNumber());
    message.SetPartialPrecisionEnable(a.PartialPrecision());
    // The header takes one payload register a part, counted up from PayloadR0. The caller passes
    // the header's source index because it depends on how many operands come first: 3 for the
    // gradient message, 2 for the eight-channel one.
    for (unsigned int k = 0; k < a.Parts() && k < message.GetSourceRegSize(header); ++k)
    {
        message.SetRegSource(header, k, a.Table().PayloadR0() + k);
    }
}

// Register source i of `message` is the R parts of scratch row `row` through the swizzle.
void SetRowSource(CGen4CPSampleInstruction& message, unsigned int i, const CFrame& a,
                  unsigned int row, SShaderSwizzle swizzle)
{
    // The loop is bounded by the part count and by the register slots the message has for this
    // source, so a message with fewer slots is not overrun.
    const SRegisters regs = a.Row(row, 0);
    for (unsigned int k = 0; k < a.Parts() && k < message.GetSourceRegSize(i); ++k)
    {
        message.SetRegSource(i, k, regs.reg[k]);
    }
    message.SetRegSourceSwizzle(i, swizzle);
}

// A move of size 1 into D(0, 0), predicated by F(0) (inverted by the predicate's negate, read
// through the identity swizzle) when the instruction is.
RETVAL PredicatedMove(const CFrame& a, unsigned int source, SShaderSwizzle swizzle,
                      SShaderWriteMask mask)
{
    CGen4CPALUInstruction* move = nullptr;
    // The predicate flag passed here and the flag source set below must agree. F(0) has to be
    // filled by PredicateToFlag before this move is appended; both callers do that.
    const RETVAL result = a.Alu(GEN4_CPIL_OPCODE_FMOV, 1, a.Predicated(), move);
    if (!Succeeded(result))
    {
        return result;
    }
    move->SetRegDestination(0, 0, a.Table().D(0, 0));
    // Channels outside the mask keep what D(0, 0) held before, which is why the callers run
    // LoadDestination first.
    move->SetRegDestinationWriteMask(0, mask);
    move->SetDestinationSaturate(0, a.Saturate());
    move->SetRegSource(0, 0, source);
    move->SetRegSourceSwizzle(0, swizzle);
    if (a.Predicated())
    {
        move->SetFlagSource(0, a.Table().F(0));
        move->SetPredicateInverse(a.Instruction().GetPredicateRegister().GetNegateEnable());
    }
    return a.Append(move);
}

// The join of D(1) before a message whose destination keeps old channels.
RETVAL DestinationJoin(const CFrame& a)
{
    // The value 1 is the success code, returned when there is a single part or no old channel to
    // keep.
    return a.Parts() >= 2 && a.Partial() ? a.Join(a.Row(kDestinationRow + 1, 0), a.Parts()) : 1;
}

// A flow-control instruction of the decomposer reading F(0).
RETVAL Block(CGen4ChannelParallelShaderDecomposer& cp, const CFrame& a,
             GEN4_COMMONIL_OPCODE opcode, bool flag)
{
    CGen4CommonFlowControlInstruction* flow = nullptr;
    const RETVAL result = CGen4CommonFlowControlInstruction::Create(
        cp.Platform(), opcode, cp.GetExecutionSize(), a.Parts(), flow);
    if (!Succeeded(result))
    {
        return result;
    }
    // The IF form passes true to test F(0); the ENDIF form passes false, since it has no condition
    // to read.
    if (flag)
    {
        flow->SetFlagSource(0, a.Table().F(0));
    }
    return a.Append(flow);
}
} // namespace

// Source 0 is the coordinate, and sources 3 and 4 are its two derivatives. For other resource
// types they go to the message straight from rows 0, 3 and 4 through their own swizzles. For a
// cube, the face computation first produces replacements in rows 2, 6 and 7, and the message reads
// those instead. The answer then goes from D(1) to D(0) by a plain copy or by a masked move, and
// Store ends the sequence.
RETVAL CGen4ChannelParallelShaderDecomposer::DecomposeSampleInstructionGradient(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    if (list == nullptr || ChannelParallelSymbolTable() == nullptr)
    {
        return kUnsupported;
    }
    if (!SamplerAndResourceFit(instruction))
    {
        return kUnsupported;
    }
    const unsigned int type =
        GetShaderResourceType(instruction.GetSourceRegister(1).GetNumber());
    long offsets[3];
    const bool cube = type == kCubeResource;
    // A cube needs the scratch rows of the face computation; without them they would name the
    // payload header.
    if (!TexelOffsets(type, instruction, offsets) || (cube && !HasCubeMapGradientRows()))
    {
        return kUnsupported;
    }
    const CFrame a(*this, instruction, *list);
    const CGen4ChannelParallelShaderSymbolTable& t = a.Table();
    const unsigned int parts = a.Parts();

    RETVAL result = a.LoadSource(0, a.Mask());
    if (Succeeded(result))
    {
        result = a.LoadSource(3, a.Mask());
    }
    if (Succeeded(result))
    {
        result = a.LoadSource(4, a.Mask());
    }
    if (Succeeded(result))
    {
        // The old destination is brought in before anything writes D(0), so the channels a partial
        // write leaves out still have a value.
        result = a.LoadDestination();
    }
    if (Succeeded(result) && cube)
    {
        // This must run before the face blocks: they test the face index it leaves in row 5.
        result = CubeMapGradientTextureCoordinates(instruction, list);
        // One conditional block a face: its coordinates and derivatives where t.x names it.
        for (unsigned int f = 0; f < kCubeFaces && Succeeded(result); ++f)
        {
            CGen4CPComparisonInstruction* compare = nullptr;
            result = a.Compare(GEN4_CPIL_OPCODE_UCMP_I, SHADER_COMPARISON_EQ, 0, compare);
            if (Succeeded(result))
            {
                compare->SetPartialPrecisionEnable(false);
                compare->SetRegSource(0, 0, a.Source(5));
                // The face index sits in x of row 5, so swizzle 0x00 repeats that channel for the
                // comparison.
                compare->SetRegSourceSwizzle(0, SShaderSwizzle(0x00));
                compare->SetImmSourceValue(0, f);
                result = a.Append(compare);
            }
            if (Succeeded(result))
            {
                result = Block(*this, a, GEN4_COMMONIL_OPCODE_IF_F, true);
            }
            if (Succeeded(result))
            {
                // CubeMapFace describes face f, and the work for it is appended to the same list,
                // so it lands between the IF and the ENDIF.
                SCubeMapDerivatives record = CubeMapFace(f);
                result = ComputeSecondDerivatives(record, list);
            }
            if (Succeeded(result))
            {
                result = Block(*this, a, GEN4_COMMONIL_OPCODE_ENDIF, false);
            }
        }
        // The face index as the third coordinate.
        if (Succeeded(result))
        {
            CGen4CPALUInstruction* convert = nullptr;
            // The index is compared above as an integer but the message takes coordinates as
            // floats, so face 3 has to become 3.0.
            result = a.Alu(GEN4_CPIL_OPCODE_ITOF, parts, false, convert);
            if (Succeeded(result))
            {
                const SRegisters st = a.Row(2, 0);
                const SRegisters face = a.Row(5, 0);
                for (unsigned int k = 0; k < parts && k < convert->GetDestinationRegSize(0); ++k)
                {
                    convert->SetRegDestination(0, k, st.reg[k]);
                }
                for (unsigned int k = 0; k < parts && k < convert->GetSourceRegSize(0); ++k)
                {
                    convert->SetRegSource(0, k, face.reg[k]);
                }
                // Mask 0x4 writes only z, leaving the two face coordinates in x and y of row 2
                // intact.
                convert->SetRegDestinationWriteMask(0, SShaderWriteMask(0x4));
                convert->SetRegSourceSwizzle(0, SShaderSwizzle(0x00));
                result = a.Append(convert);
            }
        }
    }
    if (Succeeded(result))
    {
        // This comes directly before the message, once the cube work is done, so the joined D(1)
        // is what the message overwrites.
        result = DestinationJoin(a);
    }
    if (!Succeeded(result))
    {
        return result;
    }
    if (instruction.GetHeader().GetOpcode() != 109u)
    {
        return kUnsupported;
    }
    CGen4CPSampleInstruction* message = nullptr;
    result = CGen4CPSampleInstruction::Create(Platform(), GEN4_CPIL_OPCODE_SAMPLE_G,
                                              GetExecutionSize(), parts, message);
    if (!Succeeded(result))
    {
        return result;
    }
    for (unsigned int k = 0; k < parts && k < message->GetDestinationRegSize(0); ++k)
    {
        message->SetRegDestination(0, k, k > 7 ? 0 : t.D(1, k));
    }
    // The cube rows already hold finished values, so they are read through a default swizzle;
    // applying the instruction's swizzles again would reorder computed coordinates.
    const unsigned int rows[3] = {cube ? 2u : 0u, cube ? 6u : 3u, cube ? 7u : 4u};
    const unsigned int irSources[3] = {0, 3, 4};
    for (unsigned int i = 0; i < 3; ++i)
    {
        SetRowSource(*message, i, a, rows[i],
                     cube ? SShaderSwizzle()
                          : instruction.GetSourceRegister(irSources[i]).GetSwizzle());
    }
    // Sources 0 to 2 are the coordinate and the derivatives, which puts the header at 3.
    SetMessageFields(*message, a, offsets, 3);
    result = a.Append(message);
    if (Succeeded(result) && parts >= 2)
    {
        // The message writes D(1) as one value of several parts; the split makes its registers
        // separate again for the size 1 instructions that follow.
        result = a.Split(a.Row(kDestinationRow + 1, 0), parts);
    }
    if (!Succeeded(result))
    {
        return result;
    }
    const SShaderSwizzle resourceSwizzle = instruction.GetSourceRegister(1).GetSwizzle();
    // A plain register copy can neither saturate, reorder nor mask channels, so any of those needs
    // sends the answer through the move below.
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
        // The predicate goes into F(0) only now, because the cube blocks above use the same flag
        // for their face tests and would overwrite an earlier value.
        result = a.Predicated() ? a.PredicateToFlag() : 1;
        if (Succeeded(result))
        {
            result = PredicatedMove(a, t.D(1, 0), resourceSwizzle, a.Mask());
        }
    }
    return Succeeded(result) ? a.Store() : result;
}

// Handles opcodes 115 and 120. In 115, source 3 is the reference value. In 120, the projective
// form, the coordinate is divided by its w, source 3 supplies a new w, and the reference moves to
// source 4. The message answers with one register a channel, so the result is gathered into D(0,
// 0) by one move for each written channel.
RETVAL CGen4ChannelParallelShaderDecomposer::DecomposeSampleInstructionSimd8(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    if (list == nullptr || ChannelParallelSymbolTable() == nullptr)
    {
        return kUnsupported;
    }
    if (!SamplerAndResourceFit(instruction))
    {
        return kUnsupported;
    }
    const unsigned int type =
        GetShaderResourceType(instruction.GetSourceRegister(1).GetNumber());
    long offsets[3];
    if (!TexelOffsets(type, instruction, offsets))
    {
        return kUnsupported;
    }
    const unsigned int op = instruction.GetHeader().GetOpcode();
    if (op != 115 && op != 120)
    {
        return kUnsupported;
    }
    const bool projective = op == 120;
    const bool cube = type == kCubeResource;
    const CFrame a(*this, instruction, *list);
    const CGen4ChannelParallelShaderSymbolTable& t = a.Table();
    const unsigned int parts = a.Parts();
    const SShaderSourceRegisterToken& coordinate = instruction.GetSourceRegister(0);

    RETVAL result = a.LoadSource(0, a.Mask());
    if (Succeeded(result))
    {
        result = a.LoadSource(3, a.Mask());
    }
    // Source 4 is read only by the projective form, where it holds the reference.
    if (Succeeded(result) && projective)
    {
        result = a.LoadSource(4, a.Mask());
    }
    if (Succeeded(result))
    {
        result = a.LoadDestination();
    }
    if (Succeeded(result) && cube)
    {
        // The cube path passes the projective flag on, so the division below is skipped for cubes,
        // and the message still reads its coordinate from row 0.
        result = CubeMapTextureCoordinates(instruction, projective, list);
    }
    else if (Succeeded(result) && projective)
    {
        // xyz divided by the swizzled w, through D(1).w.
        const SRegisters d1 = a.Row(kDestinationRow + 1, 0);
        const SRegisters s0 = a.Row(0, 0);
        if (parts >= 2)
        {
            result = a.Join(d1, parts);
        }
        CGen4CPALUInstruction* reciprocal = nullptr;
        if (Succeeded(result))
        {
            result = a.Math(GEN4_CPIL_OPCODE_FRCP, parts, false, reciprocal);
        }
        if (Succeeded(result))
        {
            for (unsigned int k = 0; k < parts && k < reciprocal->GetDestinationRegSize(0); ++k)
            {
                reciprocal->SetRegDestination(0, k, k > 7 ? 0 : d1.reg[k]);
            }
            for (unsigned int k = 0; k < parts && k < reciprocal->GetSourceRegSize(0); ++k)
            {
                reciprocal->SetRegSource(0, k, s0.reg[k]);
            }
            // With mask 0x8 only w is written, and the w lane of the coordinate's swizzle picks
            // the divisor. For a coordinate (2, 4, 6, 2) under the identity swizzle, D(1).w
            // becomes 0.5.
            reciprocal->SetRegDestinationWriteMask(0, SShaderWriteMask(0x8));
            reciprocal->SetRegSourceSwizzle(0, coordinate.GetSwizzle());
            result = a.Append(reciprocal);
        }
        if (Succeeded(result) && parts >= 2)
        {
            result = a.Split(d1, parts);
        }
        CGen4CPALUInstruction* multiply = nullptr;
        if (Succeeded(result))
        {
            result = a.Alu(GEN4_CPIL_OPCODE_FMUL, 1, false, multiply);
        }
        if (Succeeded(result))
        {
            multiply->SetRegDestination(0, 0, s0.reg[0]);
            // Mask 0x7 scales x, y and z and leaves w alone; swizzle 0xFF spreads the reciprocal
            // from w to all lanes. The example (2, 4, 6, 2) gives (1, 2, 3) in x, y and z.
            multiply->SetRegDestinationWriteMask(0, SShaderWriteMask(0x7));
            multiply->SetRegSource(0, 0, s0.reg[0]);
            multiply->SetRegSourceSwizzle(0, coordinate.GetSwizzle());
            multiply->SetRegSource(1, 0, d1.reg[0]);
            multiply->SetRegSourceSwizzle(1, SShaderSwizzle(0xFF));
            result = a.Append(multiply);
        }
    }
    // The projective form takes its w from source 3.
    if (Succeeded(result) && projective)
    {
        CGen4CPALUInstruction* move = nullptr;
        result = a.Alu(GEN4_CPIL_OPCODE_FMOV, parts, false, move);
        if (Succeeded(result))
        {
            const SRegisters s0 = a.Row(0, 0);
            const SRegisters s3 = a.Row(3, 0);
            for (unsigned int k = 0; k < parts && k < move->GetDestinationRegSize(0); ++k)
            {
                move->SetRegDestination(0, k, s0.reg[k]);
            }
            for (unsigned int k = 0; k < parts && k < move->GetSourceRegSize(0); ++k)
            {
                move->SetRegSource(0, k, s3.reg[k]);
            }
            move->SetRegDestinationWriteMask(0, SShaderWriteMask(0x8));
            move->SetRegSourceSwizzle(0, instruction.GetSourceRegister(3).GetSwizzle());
            result = a.Append(move);
        }
    }
    if (Succeeded(result))
    {
        result = DestinationJoin(a);
    }
    if (!Succeeded(result))
    {
        return result;
    }
    CGen4CPSampleInstruction* message = nullptr;
    result = CGen4CPSampleInstruction::Create(Platform(), GEN4_CPIL_OPCODE_SAMPLE_C_SIMD8,
                                              GetExecutionSize(), parts, message);
    if (!Succeeded(result))
    {
        return result;
    }
    // The answer takes four registers a part: one part fills D(1, 0) to D(1, 3), two parts reach
    // D(1, 7). Slots past index 7 get register 0.
    for (unsigned int k = 0; k < 4 * parts && k < message->GetDestinationRegSize(0); ++k)
    {
        message->SetRegDestination(0, k, k > 7 ? 0 : t.D(1, k));
    }
    // The cube and projective paths have already applied the coordinate's swizzle while rewriting
    // row 0, so only the plain form still passes it here.
    SetRowSource(*message, 0, a, 0,
                 cube || projective ? SShaderSwizzle() : coordinate.GetSwizzle());
    const unsigned int referenceSource = projective ? 4 : 3;
    const SShaderSourceRegisterToken& reference = instruction.GetSourceRegister(referenceSource);
    SetRowSource(*message, 1, a, referenceSource, reference.GetSwizzle());
    // The reference has modifier fields of its own, apart from the address ones that
    // SetMessageFields fills from source 0.
    message->SetReferenceNegate(reference.GetNegateEnable());
    message->SetReferenceAbsolute(reference.GetAbsoluteEnable());
    // The coordinate and the reference are sources 0 and 1, so the header is source 2.
    SetMessageFields(*message, a, offsets, 2);
    result = a.Append(message);
    // The four answer registers, one channel each, as values of their own.
    if (Succeeded(result))
    {
        CGen4CommonSplitInstruction* split = nullptr;
        result = CGen4CommonSplitInstruction::Create(
            Platform(), GEN4_COMMONIL_OPCODE_SPLITREG_PRUNEABLE, GetExecutionSize(), 4, 1, split);
        if (Succeeded(result))
        {
            // Source and destination names are the same on purpose: the single four-register value
            // becomes four one-register values without moving any data to other names.
            for (unsigned int j = 0; j < 4; ++j)
            {
                split->SetRegSource(0, j, t.D(1, j));
                split->SetRegDestination(j, 0, t.D(1, j));
            }
            result = a.Append(split);
        }
    }
    if (Succeeded(result) && a.Predicated())
    {
        // The flag is filled once, before the loop, and shared by all the moves in it.
        result = a.PredicateToFlag();
    }
    const SShaderSwizzle resourceSwizzle = instruction.GetSourceRegister(1).GetSwizzle();
    for (unsigned int i = 0; i < 4 && Succeeded(result); ++i)
    {
        // Each answer register holds a single channel across the lanes, so the resource swizzle
        // selects a register here, not a component, and 0x00 is the swizzle within it. With mask
        // 0x5 and a swizzle whose z lane picks channel 1, two moves are emitted: one for x, and
        // one taking D(1, 1) into z of D(0, 0).
        if ((a.Mask().m_value >> i) & 1)
        {
            result = PredicatedMove(a, t.D(1, static_cast<unsigned int>(resourceSwizzle[i])),
                                    SShaderSwizzle(0x00), SShaderWriteMask(1u << i));
        }
    }
    return Succeeded(result) ? a.Store() : result;
}
} // namespace GHAL3D
