// CGen4ChannelSerialShaderDecomposerSampling.cpp: the steps the texture handlers of the
// channel-serial decomposer share: the check of the resource and sampler numbers, the
// cube-map coordinate rescale, the cube-map face and face-space derivatives of gradient
// sampling, the YUV to RGB conversion and (family 7) the array-index clamp.
//
// Every step is emitted in the frame of the ALU handlers (CGen4ChannelSerialArithmeticFrame.h):
// one running result word, nothing emitted after the first failure, which is returned, and
// what was appended before it kept. Every float constant travels as its float32 bit pattern.
#include <initializer_list>

#include "GHAL3D/gen4/decomposer/channel-serial/CGen4ChannelSerialArithmeticFrame.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSSampleInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonSplitJoinInstruction.h"
#include "GHAL3D/shader/CShaderDecl.h"

namespace GHAL3D
{
using csarith::CFrame;
using csarith::SV;
using csarith::SValue;

namespace
{
// Both limits are exclusive: CheckSamplingIndices accepts resource numbers 0 to 255 and sampler
// numbers 0 to 15.
constexpr unsigned int kResourceLimit = 256;
constexpr unsigned int kSamplerLimit = 16;

constexpr uint32_t kFloatZero = 0x00000000u;
constexpr uint32_t kLumaOffset = 0xBD800000u;      // -0.0625
constexpr uint32_t kChromaOffset = 0xBF000000u;    // -0.5
constexpr uint32_t kArrayIndexLimit = 0x43FF8000u; // 511.0

// luma scale, Cr to red, Cb to green, Cr to green, Cb to blue
struct SYUVCoefficients
{
    // The offsets are removed before these weights apply. Both green weights are stored as
    // negative numbers, so green is formed with additions and the step table needs no negate
    // marks.
    uint32_t luma;
    uint32_t crRed;
    uint32_t cbGreen;
    uint32_t crGreen;
    uint32_t cbBlue;
};
// Indexed directly by the conversion mode. The two rows must stay in step with the range test at
// the top of ConvertYUVToRGB, which rejects an index above 1 before the table is read.
constexpr SYUVCoefficients kYUVModes[2] = {
    {0x3F94FDF4u, 0x3FCC49BAu, 0xBEC8B439u, 0xBF5020C5u, 0x400126E9u}, // 1.164 1.596 ... 2.018
    {0x3F94FDF4u, 0x3FE58106u, 0xBE5A1CACu, 0xBF0872B0u, 0x40072B02u}, // 1.164 1.793 ... 2.112
};

// The frame without an IR instruction of its own.
const CShaderInstruction& NoInstruction()
{
    // A function-local static keeps the returned reference valid for as long as a frame may hold
    // it.
    static const CShaderInstruction none;
    return none;
}

// dst := FCMP(a, b) into F(0, p), with the absolute and negate marks per source.
void CompareInto(CFrame& f, unsigned int comparison, const SValue& a, const SValue& b,
                 unsigned int p, const bool absolute[2], const bool negate[2])
{
    CGen4CSComparisonInstruction* in = f.Compare(GEN4_CSIL_OPCODE_FCMP, comparison);
    if (in == nullptr)
    {
        // The failure is not reported from here. The frame's running result carries it, and the
        // emitting method hands it back through f.Result().
        return;
    }
    // The flag is chosen by pass, so a compare emitted for one pass does not overwrite the flag
    // that another pass's select still has to read.
    in->SetFlagDestination(0, f.F(0, p));
    f.Src(*in, 0, a, p);
    f.Src(*in, 1, b, p);
    for (unsigned int j = 0; j < 2; ++j)
    {
        in->SetSourceNegate(j, negate[j]);
        in->SetSourceAbsolute(j, absolute[j]);
    }
    f.Append(in);
}

// A flag-driven select (FSEL, USEL with b, or USEL_I / FSEL_I with the immediate) on F(0, p).
void SelectInto(CFrame& f, GEN4_CSIL_OPCODE opcode, const SValue& dst, const SValue& a,
                const SValue* b, uint32_t immediate, unsigned int p, const bool absolute[2],
                const bool negate[2])
{
    CGen4CSALUInstruction* in = f.Alu(opcode, false);
    if (in == nullptr)
    {
        return;
    }
    // This reads the flag that CompareInto writes for the same pass. A set flag takes the first
    // source, a clear one the second source or the immediate, so the compare must come first with
    // no other write to F(0, p) between them.
    in->SetFlagSource(0, f.F(0, p));
    f.Dst(*in, 0, dst, p);
    f.Src(*in, 0, a, p);
    if (b != nullptr)
    {
        f.Src(*in, 1, *b, p);
    }
    else
    {
        in->SetImmSourceValue(0, immediate);
    }
    // With an immediate there is one register source, so only entry 0 of the mark arrays is used
    // and the immediate goes in unmodified.
    for (unsigned int j = 0; j < (b != nullptr ? 2u : 1u); ++j)
    {
        in->SetSourceNegate(j, negate[j]);
        in->SetSourceAbsolute(j, absolute[j]);
    }
    f.Append(in);
}

// dst := a op b (two registers), or a op immediate, with negate marks per source and the
// saturate of the destination.
void Arith(CFrame& f, GEN4_CSIL_OPCODE opcode, const SValue& dst, const SValue& a, const SValue* b,
           uint32_t immediate, unsigned int p, bool saturate = false, const bool* negate = nullptr)
{
    CGen4CSALUInstruction* in = f.Alu(opcode, false);
    if (in == nullptr)
    {
        return;
    }
    f.Dst(*in, 0, dst, p);
    f.Src(*in, 0, a, p);
    if (b != nullptr)
    {
        f.Src(*in, 1, *b, p);
    }
    else if (in->GetNumImmSources() > 0)
    {
        // An FMOV also arrives here with no second register but has no immediate slot, which is
        // why the slot count is tested before the value is set.
        in->SetImmSourceValue(0, immediate);
    }
    if (negate != nullptr)
    {
        in->SetSourceNegate(0, negate[0]);
        if (b != nullptr)
        {
            in->SetSourceNegate(1, negate[1]);
        }
    }
    if (saturate)
    {
        in->SetDestinationSaturate(0, true);
    }
    f.Append(in);
}

// In these mark arrays entry 0 belongs to the first source and entry 1 to the second.
const bool kNone[2] = {false, false};
const bool kBothAbsolute[2] = {true, true};
const bool kSecondAbsolute[2] = {false, true};
} // namespace

// The row order is the face number that CubeMapGradientTextureCoordinates computes: twice the
// major axis, plus one for the negative side. A row gives the major, s and t axes, then whether
// the face is positive and whether s and t are negated. Reordering rows breaks that match.
const CGen4ChannelSerialShaderDecomposer::SCubeMapDerivatives
    CGen4ChannelSerialShaderDecomposer::kCubeMapFaces[6] = {
        {0, 2, 1, true, true, true},   // +x: s = -z, t = -y
        {0, 2, 1, false, false, true}, // -x: s = +z, t = -y
        {1, 0, 2, true, false, false}, // +y: s = +x, t = +z
        {1, 0, 2, false, false, true}, // -y: s = +x, t = -z
        {2, 0, 1, true, false, true},  // +z: s = +x, t = -y
        {2, 0, 1, false, true, true},  // -z: s = -x, t = -y
};

// Looks up, by resource type, the coordinate count, whether an array index follows the
// coordinates, and which of the U, V and W offsets apply. The enumerator value is the row index,
// so the rows depend on the enum's order. On false, out is left unwritten.
bool CGen4ChannelSerialShaderDecomposer::SampledResource(unsigned int type, SSampledResource& out)
{
    static const SSampledResource kTypes[8] = {
        {0, false, {false, false, false}}, // none: rejected
        {1, false, {false, false, false}}, // one coordinate without offsets
        {1, false, {true, false, false}},  // one-dimensional
        {1, true, {true, false, false}},   // one-dimensional array
        {2, false, {true, true, false}},   // two-dimensional
        {2, true, {true, true, false}},    // two-dimensional array
        {3, false, {true, true, true}},    // three-dimensional
        {3, false, {false, false, false}}, // cube
    };
    if (type == SHADER_RESOURCE_TYPE_NONE || type >= 8)
    {
        return false;
    }
    out = kTypes[type];
    return true;
}

// Builds one sample message for one pass. Its sources are the address channels from set 0, then
// the extra values as (set, channel) pairs, then the R0 payload; its destination is set 0 again,
// so the result replaces the coordinates. The resource and sampler numbers are used as they stand,
// so their range has to be checked beforehand.
RETVAL CGen4ChannelSerialShaderDecomposer::AppendSampleMessage(
    const CShaderInstruction& instruction, const SSampleMessage& message, unsigned int pass,
    CGen4LIRInstructionList* list, bool split)
{
    CFrame f(*this, instruction, list);
    const CGen4ChannelSerialShaderSymbolTable& t = f.Table();
    CGen4CSSampleInstruction* in = nullptr;
    f.Take(CGen4CSSampleInstruction::Create(Platform(), message.opcode, GetExecutionSize(),
                                            f.Regs(), in));
    if (!f.Ok())
    {
        return f.Result();
    }
    const unsigned int m = in->GetRegistersPerChannel();
    // The created instruction must have exactly the shape filled in below. For example, 3
    // addresses and 2 extras need 6 register sources, the last for R0, and m = 2 needs a
    // destination of 8 registers. Until it is appended the instruction belongs to this method, so
    // a mismatch deletes it before returning.
    if (message.extras > 6 || m == 0 || m > 2 ||
        in->GetNumRegSources() != message.addresses + message.extras + 1 ||
        in->GetNumRegDestinations() != 1 || in->GetDestinationRegSize(0) != 4 * m)
    {
        CGen4CSSampleInstruction::Delete(in);
        return csarith::kUnsupported;
    }
    for (unsigned int r = 0; r < 4 * m; ++r)
    {
        // The registers run channel by channel: with m = 2, r = 5 is the second register of
        // channel 2. AppendSampleResultSplit relies on the same layout.
        in->SetRegDestination(0, r, t.S(0, r / m, pass, r % m));
    }
    for (unsigned int a = 0; a < message.addresses; ++a)
    {
        f.Src(*in, a, SV(0, a), pass);
    }
    for (unsigned int e = 0; e < message.extras; ++e)
    {
        f.Src(*in, message.addresses + e, SV(message.extra[e][0], message.extra[e][1]), pass);
    }
    in->SetRegSource(message.addresses + message.extras, 0, t.PayloadR0(pass));
    const SShaderSourceRegisterToken& address = instruction.GetSourceRegister(0);
    // The address marks go on the message itself, not on the individual address registers, so they
    // cover the whole address.
    in->SetAddressNegate(address.GetNegateEnable());
    in->SetAddressAbsolute(address.GetAbsoluteEnable());
    // An offset the resource type does not take is sent as zero, whatever the instruction's token
    // holds.
    in->SetAddressOffsetImmediate(
        message.offsets[0] ? static_cast<long>(instruction.GetSourceAddressOffsetU()) : 0,
        message.offsets[1] ? static_cast<long>(instruction.GetSourceAddressOffsetV()) : 0,
        message.offsets[2] ? static_cast<long>(instruction.GetSourceAddressOffsetW()) : 0);
    // A referenceSource of 5 or more means the message has no reference value, and its marks are
    // left untouched.
    if (message.referenceSource < 5)
    {
        const SShaderSourceRegisterToken& reference =
            instruction.GetSourceRegister(message.referenceSource);
        in->SetReferenceNegate(reference.GetNegateEnable());
        in->SetReferenceAbsolute(reference.GetAbsoluteEnable());
    }
    in->SetResourceIndex(instruction.GetSourceRegister(1).GetNumber());
    in->SetSamplerIndex(instruction.GetSourceRegister(2).GetNumber());
    f.Append(in);
    if (!f.Ok() || !split)
    {
        return f.Result();
    }
    return AppendSampleResultSplit(m, pass, list);
}

// Takes the sample's block of 4 * m registers as one source and names the same registers again as
// four destinations of m registers, one per channel. It must follow the sample for the same pass.
// It works without a frame, so a failure comes straight back as the return value.
RETVAL CGen4ChannelSerialShaderDecomposer::AppendSampleResultSplit(unsigned int m,
                                                                   unsigned int pass,
                                                                   CGen4LIRInstructionList* list)
{
    const CGen4ChannelSerialShaderSymbolTable& t = *ChannelSerialSymbolTable();
    CGen4CommonSplitInstruction* split = nullptr;
    RETVAL result = CGen4CommonSplitInstruction::Create(
        Platform(), GEN4_COMMONIL_OPCODE_SPLITREG_PRUNEABLE, GetExecutionSize(), 4 * m, m, split);
    if (!csarith::Succeeded(result))
    {
        return result;
    }
    for (unsigned int r = 0; r < 4 * m && r < split->GetSourceRegSize(0); ++r)
    {
        split->SetRegSource(0, r, t.S(0, r / m, pass, r % m));
    }
    for (unsigned int c = 0; c < 4 && c < split->GetNumRegDestinations(); ++c)
    {
        for (unsigned int j = 0; j < m && j < split->GetDestinationRegSize(c); ++j)
        {
            split->SetRegDestination(c, j, t.S(0, c, pass, j));
        }
    }
    return list->AddInstruction(split);
}

// Moves the sampled channels from set 0 to the enabled destination channels, after any color
// conversion, applying swizzle, saturate and predicate. With two passes, channelOuter emits
// channel 0 pass 0, then channel 0 pass 1; otherwise the channels of pass 0 come before those of
// pass 1.
RETVAL
CGen4ChannelSerialShaderDecomposer::WriteBackSampleResult(const CShaderInstruction& instruction,
                                                          CGen4LIRInstructionList* list,
                                                          bool channelOuter)
{
    CFrame f(*this, instruction, list);
    const unsigned int sampler = instruction.GetSourceRegister(2).GetNumber();
    const bool saturateFlag = f.Saturate();
    bool saturate = saturateFlag;
    if (GetSamplerColorSpaceConversionEnable(sampler))
    {
        // The conversion clamps what it converts; the copies then saturate only on a
        // predicated instruction's move, as they always carry the destination's flag.
        saturate = false;
        // ConvertYUVToRGB opens a frame of its own that knows nothing of a failure here, so this
        // test keeps it from emitting after one. Take then brings its result into this frame.
        if (f.Ok())
        {
            f.Take(ConvertYUVToRGB(saturateFlag,
                                   static_cast<SAMPLER_COLOR_SPACE_CONVERSION_MODE>(
                                       GetSamplerColorSpaceConversionMode(sampler)),
                                   list));
        }
    }
    // The swizzle is that of the resource operand, two bits per destination channel. With 0xE4,
    // channel 2 reads (0xE4 >> 4) & 3 = 2, the identity. As the conversion has already run in
    // place, the swizzle picks among converted channels.
    const uint32_t swizzle = instruction.GetSourceRegister(1).GetSwizzle().m_value;
    const unsigned int steps = f.Passes() * csarith::kChannels;
    for (unsigned int step = 0; step < steps; ++step)
    {
        const unsigned int p = channelOuter ? step % f.Passes() : step / csarith::kChannels;
        const unsigned int c = channelOuter ? step / f.Passes() : step % csarith::kChannels;
        {
            if (!f.Enabled(c))
            {
                continue;
            }
            const SValue from = SV(0, (swizzle >> (2 * c)) & 3);
            // A plain copy is enough when there is neither a clamp nor a predicate to attach;
            // either one needs a real FMOV.
            if (!saturate && !f.Predicated())
            {
                f.Copy(csarith::DV(0, c), from, p);
                continue;
            }
            if (f.Predicated())
            {
                f.LoadPredicate(c);
            }
            CGen4CSALUInstruction* in = f.Alu(GEN4_CSIL_OPCODE_FMOV, f.Predicated());
            if (in == nullptr || (f.Predicated() && !f.Predicate(in, p)))
            {
                continue;
            }
            f.Dst(*in, 0, csarith::DV(0, c), p);
            f.Src(*in, 0, from, p);
            in->SetDestinationSaturate(0, saturateFlag);
            f.Append(in);
        }
    }
    // This comes after the loop because it must see the destination channels of every pass
    // written.
    f.StoreChannels();
    return f.Result();
}

// Validates the numbers that AppendSampleMessage later puts into the message. When sendsSampler is
// false, source 2 is not looked at, so its number cannot cause a rejection.
RETVAL
CGen4ChannelSerialShaderDecomposer::CheckSamplingIndices(const CShaderInstruction& instruction,
                                                         bool sendsSampler)
{
    if (instruction.GetSourceRegister(1).GetNumber() >= kResourceLimit)
    {
        return csarith::kUnsupported;
    }
    if (sendsSampler && instruction.GetSourceRegister(2).GetNumber() >= kSamplerLimit)
    {
        return csarith::kUnsupported;
    }
    return 1;
}

// Divides x, y and z in place by the largest of their magnitudes, for every pass. For (3, -6, 2)
// the magnitude is 6 and the result (0.5, -1, 0.333). Negate and absolute marks on the address do
// not matter to the magnitude; only the sign of q in the projective form has to take them into
// account.
RETVAL CGen4ChannelSerialShaderDecomposer::CubeMapTextureCoordinates(
    const CShaderInstruction& instruction, bool projective, CGen4LIRInstructionList* list)
{
    CFrame f(*this, instruction, list);
    const unsigned int passes = f.Passes();
    // The magnitude and its reciprocal: a register of a set no sample handler loads.
    const SValue m = SV(5, 0);
    for (unsigned int p = 0; p < passes; ++p)
    {
        CompareInto(f, SHADER_COMPARISON_GE, SV(0, 0), SV(0, 1), p, kBothAbsolute, kNone);
    }
    for (unsigned int p = 0; p < passes; ++p)
    {
        const SValue y = SV(0, 1);
        SelectInto(f, GEN4_CSIL_OPCODE_FSEL, m, SV(0, 0), &y, 0, p, kBothAbsolute, kNone);
    }
    for (unsigned int p = 0; p < passes; ++p)
    {
        // m already holds a magnitude from the first select, so only z needs the absolute mark. On
        // a tie either choice gives the same value.
        CompareInto(f, SHADER_COMPARISON_GE, m, SV(0, 2), p, kSecondAbsolute, kNone);
    }
    for (unsigned int p = 0; p < passes; ++p)
    {
        const SValue z = SV(0, 2);
        SelectInto(f, GEN4_CSIL_OPCODE_FSEL, m, m, &z, 0, p, kSecondAbsolute, kNone);
    }
    if (projective)
    {
        const SShaderSourceRegisterToken& q = instruction.GetSourceRegister(0);
        // Compares q, with its marks applied, against its own negation, which holds exactly when q
        // is not negative. For q = -2 the test is -2 >= 2 and fails.
        const bool negate[2] = {q.GetNegateEnable(), !q.GetNegateEnable()};
        const bool absolute[2] = {q.GetAbsoluteEnable(), q.GetAbsoluteEnable()};
        for (unsigned int p = 0; p < passes; ++p)
        {
            CompareInto(f, SHADER_COMPARISON_GE, SV(0, 3), SV(0, 3), p, absolute, negate);
        }
        // A negative q flips the sign of m. The size of q cancels in the rescale, so its sign is
        // all that is needed: (3, -6, 2) with q = -2 gives m = -6 and (-0.5, 1, -0.333), the same
        // as dividing by q first.
        const bool flip[2] = {false, true};
        for (unsigned int p = 0; p < passes; ++p)
        {
            SelectInto(f, GEN4_CSIL_OPCODE_FSEL, m, m, &m, 0, p, kNone, flip);
        }
    }
    for (unsigned int p = 0; p < passes; ++p)
    {
        CGen4CSALUInstruction* in = f.Math(GEN4_CSIL_OPCODE_FRCP);
        if (in != nullptr)
        {
            f.Dst(*in, 0, m, p);
            f.Src(*in, 0, m, p);
            f.Append(in);
        }
    }
    // The coordinates are overwritten only now, since the compares and selects above read their
    // original values.
    for (unsigned int c = 0; c < 3; ++c)
    {
        for (unsigned int p = 0; p < passes; ++p)
        {
            Arith(f, GEN4_CSIL_OPCODE_FMUL, SV(0, c), SV(0, c), &m, 0, p);
        }
    }
    return f.Result();
}

// Leaves the face number in SV(5, 0) and divides the coordinates and both gradient sets by the
// magnitude of the major axis, working on pass 0 alone. For (1, -4, 3), y beats z, giving face 2;
// x does not beat y; the negative sign makes it face 3; and the scale is 0.25.
RETVAL CGen4ChannelSerialShaderDecomposer::CubeMapGradientTextureCoordinates(
    const CShaderInstruction& /*instruction*/, bool /*flag*/, CGen4LIRInstructionList* list)
{
    CFrame f(*this, NoInstruction(), list);
    if (f.Passes() == 0)
    {
        return f.Result();
    }
    const SValue face = SV(5, 0);
    const SValue next = SV(5, 1);
    const SValue major = SV(5, 2);
    // The search starts at 4, the positive z face, and falls back to 2 for y and 0 for x as the
    // compares fail.
    f.MoveImmediate(face, 0, 4, false);
    CompareInto(f, SHADER_COMPARISON_GT, SV(0, 2), SV(0, 1), 0, kBothAbsolute, kNone);
    const SValue y = SV(0, 1);
    // The compare used magnitudes but the select keeps the signed value, because the sign of major
    // decides between the positive and negative face further down.
    SelectInto(f, GEN4_CSIL_OPCODE_FSEL, major, SV(0, 2), &y, 0, 0, kNone, kNone);
    // This shares the flag of the select before it, so both must stay ahead of the next compare,
    // which overwrites F(0, 0). The strict comparison sends a tie between z and y to y, and a tie
    // with x to x.
    SelectInto(f, GEN4_CSIL_OPCODE_USEL_I, face, face, nullptr, 2, 0, kNone, kNone);
    CompareInto(f, SHADER_COMPARISON_GT, major, SV(0, 0), 0, kBothAbsolute, kNone);
    const SValue x = SV(0, 0);
    SelectInto(f, GEN4_CSIL_OPCODE_FSEL, major, major, &x, 0, 0, kNone, kNone);
    SelectInto(f, GEN4_CSIL_OPCODE_USEL_I, face, face, nullptr, 0, 0, kNone, kNone);
    Arith(f, GEN4_CSIL_OPCODE_ADD_I, next, face, nullptr, 1, 0);
    {
        CGen4CSComparisonInstruction* in = f.Compare(GEN4_CSIL_OPCODE_FCMP_I, SHADER_COMPARISON_LT);
        if (in != nullptr)
        {
            in->SetFlagDestination(0, f.F(0, 0));
            f.Src(*in, 0, major, 0);
            in->SetImmSourceValue(0, kFloatZero);
            f.Append(in);
        }
    }
    // A negative major axis takes face + 1, the odd number of the pair; otherwise the even number
    // stays.
    SelectInto(f, GEN4_CSIL_OPCODE_USEL, face, next, &face, 0, 0, kNone, kNone);
    if (f.Ok())
    {
        // The move hook supplies no instruction in any family; one it did supply would have
        // no operands here, so it is released rather than appended.
        CGen4CSALUInstruction* move = nullptr;
        f.Take(CreateMoveInstruction(GEN4_CSIL_OPCODE_FMOV, GetExecutionSize(), f.Regs(), move));
        if (move != nullptr)
        {
            CGen4CSALUInstruction::Delete(move);
        }
    }
    {
        CGen4CSALUInstruction* in = f.Math(GEN4_CSIL_OPCODE_FRCP);
        if (in != nullptr)
        {
            f.Dst(*in, 0, major, 0);
            f.Src(*in, 0, major, 0);
            // The scale must be positive so that the coordinates keep their signs; the face number
            // already records the side.
            in->SetSourceAbsolute(0, true);
            f.Append(in);
        }
    }
    // Set 0 holds the coordinates, sets 3 and 4 the two gradients. Scaling them all alike lets
    // ComputeSecondDerivatives apply the quotient rule without a further division.
    for (unsigned int k : {0u, 3u, 4u})
    {
        for (unsigned int c = 0; c < 3; ++c)
        {
            Arith(f, GEN4_CSIL_OPCODE_FMUL, SV(k, c), SV(k, c), &major, 0, 0);
        }
    }
    return f.Result();
}

// Turns the scaled coordinates and gradients into s, t and their derivatives for one given face,
// on pass 0. It expects sets 0, 3 and 4 as CubeMapGradientTextureCoordinates leaves them. The
// derivatives land in set 2, in the order s by set 3, s by set 4, t by set 3, t by set 4.
RETVAL CGen4ChannelSerialShaderDecomposer::ComputeSecondDerivatives(const SCubeMapDerivatives& face,
                                                                    CGen4LIRInstructionList* list)
{
    CFrame f(*this, NoInstruction(), list);
    if (f.Passes() == 0)
    {
        return f.Result();
    }
    const unsigned int m = face.MajorAxis;
    const unsigned int a = face.SAxis;
    const unsigned int b = face.TAxis;
    const bool negateS[2] = {face.NegateS, false};
    const bool negateT[2] = {face.NegateT, false};
    // The face coordinates s and t go into the fourth channel of sets 3 and 4, which leaves the
    // gradients in channels 0 to 2 intact for the loop below.
    Arith(f, GEN4_CSIL_OPCODE_FMOV, SV(3, 3), SV(0, a), nullptr, 0, 0, false, negateS);
    Arith(f, GEN4_CSIL_OPCODE_FMOV, SV(4, 3), SV(0, b), nullptr, 0, 0, false, negateT);
    for (unsigned int t = 0; t < 2; ++t)
    {
        const unsigned int axis = t == 0 ? a : b;
        const bool negate = t == 0 ? face.NegateS : face.NegateT;
        for (unsigned int j = 0; j < 2; ++j)
        {
            CGen4CSALUInstruction* in = f.Alu(GEN4_CSIL_OPCODE_FMAD, false);
            if (in == nullptr)
            {
                continue;
            }
            // The quotient rule with the major axis scaled to 1: major gradient times coordinate,
            // plus the coordinate's own gradient, where the first term is subtracted on a positive
            // face. On +x with z = 0.25, dx = 0.5 and dz = 0.25, ds is (-0.5)(-0.25) + (-0.25) =
            // -0.125.
            f.Dst(*in, 0, SV(2, 2 * t + j), 0);
            f.Src(*in, 0, SV(3 + j, m), 0);
            f.Src(*in, 1, SV(0, axis), 0);
            f.Src(*in, 2, SV(3 + j, axis), 0);
            in->SetSourceNegate(0, face.PositiveFace);
            in->SetSourceNegate(1, negate);
            in->SetSourceNegate(2, negate);
            f.Append(in);
        }
    }
    return f.Result();
}

// Converts set 0 in place, with set 1 as scratch. On entry channel 0 holds Cr, channel 1 luma and
// channel 2 Cb; on return they hold red, green and blue, clamped whatever saturateAlpha says. An
// unknown mode is refused before anything is emitted.
RETVAL CGen4ChannelSerialShaderDecomposer::ConvertYUVToRGB(bool saturateAlpha,
                                                           SAMPLER_COLOR_SPACE_CONVERSION_MODE mode,
                                                           CGen4LIRInstructionList* list)
{
    const unsigned int index = static_cast<unsigned int>(mode);
    if (index > 1)
    {
        return csarith::kUnsupported;
    }
    const SYUVCoefficients& k = kYUVModes[index];
    CFrame f(*this, NoInstruction(), list);
    const unsigned int passes = f.Passes();
    struct SStep
    {
        GEN4_CSIL_OPCODE opcode;
        SValue dst;
        SValue a;
        bool second; // b is a register, else the immediate
        SValue b;
        uint32_t immediate;
        bool saturate;
    };
    const SValue none = SV(0, 0);
    // The order matters. The first three steps copy the inputs to scratch before set 0 is
    // overwritten, and red and blue use the chroma values before green rescales them in place. The
    // first green sum stays unclamped: in mode 0, luma 1, Cb 0 and Cr 1 give 1.287, then 0.881,
    // whereas clamping early would give about 0.594.
    const SStep steps[13] = {
        {GEN4_CSIL_OPCODE_FADD_I, SV(1, 0), SV(0, 1), false, none, kLumaOffset, false},
        {GEN4_CSIL_OPCODE_FADD_I, SV(1, 2), SV(0, 0), false, none, kChromaOffset, false},
        {GEN4_CSIL_OPCODE_FADD_I, SV(1, 1), SV(0, 2), false, none, kChromaOffset, false},
        {GEN4_CSIL_OPCODE_FMUL_I, SV(1, 0), SV(1, 0), false, none, k.luma, false},
        {GEN4_CSIL_OPCODE_FMUL_I, SV(0, 0), SV(1, 2), false, none, k.crRed, false},
        {GEN4_CSIL_OPCODE_FADD, SV(0, 0), SV(0, 0), true, SV(1, 0), 0, true},
        {GEN4_CSIL_OPCODE_FMUL_I, SV(0, 2), SV(1, 1), false, none, k.cbBlue, false},
        {GEN4_CSIL_OPCODE_FADD, SV(0, 2), SV(0, 2), true, SV(1, 0), 0, true},
        {GEN4_CSIL_OPCODE_FMUL_I, SV(1, 1), SV(1, 1), false, none, k.cbGreen, false},
        {GEN4_CSIL_OPCODE_FMUL_I, SV(1, 2), SV(1, 2), false, none, k.crGreen, false},
        {GEN4_CSIL_OPCODE_FADD, SV(0, 1), SV(1, 0), true, SV(1, 1), 0, false},
        {GEN4_CSIL_OPCODE_FADD, SV(0, 1), SV(0, 1), true, SV(1, 2), 0, true},
        {GEN4_CSIL_OPCODE_FMOV, SV(0, 3), SV(0, 3), false, none, 0, true},
    };
    // The alpha clamp has to remain the last entry, since it is dropped by shortening the count.
    const unsigned int count = saturateAlpha ? 13 : 12;
    for (unsigned int s = 0; s < count; ++s)
    {
        const SStep& step = steps[s];
        for (unsigned int p = 0; p < passes; ++p)
        {
            Arith(f, step.opcode, step.dst, step.a, step.second ? &step.b : nullptr, step.immediate,
                  p, step.saturate);
        }
    }
    return f.Result();
}

// Limits the array index to at most 511.0 in its own register: 600 becomes 511, while 3 stays. The
// index follows the coordinates, so it is channel 1 for a one-dimensional array and channel 2 for
// a two-dimensional one; other types are refused. There is no lower bound here.
RETVAL CGen5_75ChannelSerialShaderDecomposer::ClampArrayIndexWA(
    CGen4LIRInstructionList* list, SHADER_RESOURCE_TYPE type,
    const SShaderSourceRegisterToken& coordinate)
{
    unsigned int channel = 0;
    if (type == SHADER_RESOURCE_TYPE_TEXTURE_1D_ARRAY)
    {
        channel = 1;
    }
    else if (type == SHADER_RESOURCE_TYPE_TEXTURE_2D_ARRAY)
    {
        channel = 2;
    }
    else
    {
        return csarith::kUnsupported;
    }
    CFrame f(*this, NoInstruction(), list);
    const unsigned int passes = f.Passes();
    const SValue index = SV(0, channel);
    const bool negate = coordinate.GetNegateEnable();
    const bool absolute = coordinate.GetAbsoluteEnable();
    for (unsigned int p = 0; p < passes; ++p)
    {
        CGen4CSComparisonInstruction* in = f.Compare(GEN4_CSIL_OPCODE_FCMP_I, SHADER_COMPARISON_LT);
        if (in == nullptr)
        {
            continue;
        }
        in->SetFlagDestination(0, f.F(0, p));
        f.Src(*in, 0, index, p);
        in->SetImmSourceValue(0, kArrayIndexLimit);
        in->SetSourceNegate(0, negate);
        in->SetSourceAbsolute(0, absolute);
        f.Append(in);
    }
    // The select repeats the marks of the compare so that the value kept is the value that was
    // tested.
    const bool negates[2] = {negate, false};
    const bool absolutes[2] = {absolute, false};
    for (unsigned int p = 0; p < passes; ++p)
    {
        SelectInto(f, GEN4_CSIL_OPCODE_FSEL_I, index, index, nullptr, kArrayIndexLimit, p,
                   absolutes, negates);
    }
    return f.Result();
}
} // namespace GHAL3D
