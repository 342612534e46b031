// CGen4ChannelSerialShaderDecomposerGradient.cpp: the gradient sample (IR 109) of the
// channel-serial decomposer: the coordinates and their screen-space derivatives loaded, for a
// cube map the face chosen and the derivatives carried onto it, one single-register message
// per pass and eight-pixel half (the halves joined again at sixteen pixels), the optional YUV
// conversion and the swizzled copy into the destination.
//
// Family 7 uses the messages 146 to 148 with the coordinate slots first and the x and y
// derivatives side by side; families 3, 4 and 6 use 113 and 114 with all x derivatives before
// the y ones. Everything is emitted in the ALU handlers' frame: the first failure ends all
// output and is returned, what was appended before it stays.
#include <initializer_list>

#include "GHAL3D/GhalInterface.h"
#include "GHAL3D/gen4/decomposer/channel-serial/CGen4ChannelSerialArithmeticFrame.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSSampleInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonFlowControlInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonSplitJoinInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4InitInstruction.h"
#include "GHAL3D/shader/CShaderDecl.h"

namespace GHAL3D
{
using csarith::CFrame;
using csarith::SV;
using csarith::SValue;

namespace
{
constexpr unsigned int kClampWaByte = 22;
constexpr unsigned char kClampWaMask = 0x01;
constexpr uint32_t kHalf = 0x3F000000u;      // 0.5
constexpr uint32_t kMinusHalf = 0xBF000000u; // -0.5
constexpr unsigned int kCubeType = SHADER_RESOURCE_TYPE_TEXTURE_CUBE;

// An init (INITIL 0) of the value of pass p.
void Init(CFrame& f, const SValue& v, unsigned int p)
{
    if (!f.Ok())
    {
        return;
    }
    CGen4InitInstruction* in = nullptr;
    f.Take(CGen4InitInstruction::Create(f.Decomposer().Platform(), GEN4_INITIL_OPCODE_REGISTER,
                                        f.Regs(), in));
    if (!f.Ok())
    {
        return;
    }
    f.Dst(*in, 0, v, p);
    f.Append(in);
}

// The two-register value of pass p split in place into its two one-register halves.
void SplitInPlace(CFrame& f, const SValue& v, unsigned int p, unsigned int execution)
{
    if (!f.Ok())
    {
        return;
    }
    CGen4CommonSplitInstruction* in = nullptr;
    f.Take(CGen4CommonSplitInstruction::Create(f.Decomposer().Platform(),
                                               GEN4_COMMONIL_OPCODE_SPLITREG, execution, 2, 1, in));
    if (!f.Ok())
    {
        return;
    }
    for (unsigned int r = 0; r < 2 && r < in->GetSourceRegSize(0); ++r)
    {
        in->SetRegSource(0, r, f.Reg(v, p, r));
    }
    for (unsigned int r = 0; r < 2 && r < in->GetNumRegDestinations(); ++r)
    {
        in->SetRegDestination(r, 0, f.Reg(v, p, r));
    }
    f.Append(in);
}

// One gradient message of pass p, half h, and the split of its result into S(0, 0..3, p, h).
void GradientMessage(CFrame& f, GEN4_CSIL_OPCODE opcode, unsigned int execution,
                     const SValue* sources, unsigned int count, const bool offsets[3],
                     unsigned int p, unsigned int h)
{
    if (!f.Ok())
    {
        return;
    }
    CGen4ChannelSerialShaderDecomposer& cs = f.Decomposer();
    const CShaderInstruction& instruction = f.Instruction();
    CGen4CSSampleInstruction* in = nullptr;
    f.Take(CGen4CSSampleInstruction::Create(cs.Platform(), opcode, execution, 1, in));
    if (!f.Ok())
    {
        return;
    }
    if (in->GetNumRegSources() != count + 1 || in->GetNumRegDestinations() != 1 ||
        in->GetDestinationRegSize(0) != 4)
    {
        CGen4CSSampleInstruction::Delete(in);
        f.Unsupported();
        return;
    }
    for (unsigned int c = 0; c < 4; ++c)
    {
        in->SetRegDestination(0, c, f.Reg(SV(0, c), p, h));
    }
    for (unsigned int i = 0; i < count; ++i)
    {
        in->SetRegSource(i, 0, f.Reg(sources[i], p, h));
    }
    in->SetRegSource(count, 0, f.Table().PayloadR0(p));
    in->SetSecondHalf(h != 0);
    const SShaderSourceRegisterToken& address = instruction.GetSourceRegister(0);
    in->SetAddressNegate(address.GetNegateEnable());
    in->SetAddressAbsolute(address.GetAbsoluteEnable());
    in->SetAddressOffsetImmediate(
        offsets[0] ? static_cast<long>(instruction.GetSourceAddressOffsetU()) : 0,
        offsets[1] ? static_cast<long>(instruction.GetSourceAddressOffsetV()) : 0,
        offsets[2] ? static_cast<long>(instruction.GetSourceAddressOffsetW()) : 0);
    in->SetResourceIndex(instruction.GetSourceRegister(1).GetNumber());
    in->SetSamplerIndex(instruction.GetSourceRegister(2).GetNumber());
    f.Append(in);
    if (!f.Ok())
    {
        return;
    }
    CGen4CommonSplitInstruction* split = nullptr;
    f.Take(CGen4CommonSplitInstruction::Create(
        cs.Platform(), GEN4_COMMONIL_OPCODE_SPLITREG_PRUNEABLE, execution, 4, 1, split));
    if (!f.Ok())
    {
        return;
    }
    for (unsigned int c = 0; c < 4; ++c)
    {
        if (c < split->GetSourceRegSize(0))
        {
            split->SetRegSource(0, c, f.Reg(SV(0, c), p, h));
        }
        if (c < split->GetNumRegDestinations())
        {
            split->SetRegDestination(c, 0, f.Reg(SV(0, c), p, h));
        }
    }
    split->SetSecondHalf(h != 0);
    f.Append(split);
}

// The halves of S(0, c, p) joined back into one two-register value (execution size 8).
void JoinHalves(CFrame& f, unsigned int p)
{
    for (unsigned int c = 0; c < 4; ++c)
    {
        if (!f.Ok())
        {
            return;
        }
        CGen4CommonJoinInstruction* in = nullptr;
        f.Take(CGen4CommonJoinInstruction::Create(
            f.Decomposer().Platform(), GEN4_COMMONIL_OPCODE_JOINREG, 8, 1, f.Regs(), in));
        if (!f.Ok())
        {
            return;
        }
        for (unsigned int r = 0; r < f.Regs(); ++r)
        {
            if (r < in->GetDestinationRegSize(0))
            {
                in->SetRegDestination(0, r, f.Reg(SV(0, c), p, r));
            }
            if (r < in->GetNumRegSources())
            {
                in->SetRegSource(r, 0, f.Reg(SV(0, c), p, r));
            }
        }
        f.Append(in);
    }
}

// The face of pass 0 chosen, s and t and their face-space derivatives computed under one
// IF per face, the face number made a float; at sixteen pixels the message operands split
// in place (execution size E).
void CubeBlock(CFrame& f, CGen4LIRInstructionList* list, bool split)
{
    CGen4ChannelSerialShaderDecomposer& cs = f.Decomposer();
    if (f.Ok())
    {
        f.Take(cs.CubeMapGradientTextureCoordinates(f.Instruction(), false, list));
    }
    Init(f, SV(3, 3), 0);
    Init(f, SV(4, 3), 0);
    for (unsigned int c = 0; c < 4; ++c)
    {
        Init(f, SV(2, c), 0);
    }
    for (unsigned int k = 0; k < 6; ++k)
    {
        CGen4CSComparisonInstruction* cmp =
            f.Compare(GEN4_CSIL_OPCODE_UCMP_I, SHADER_COMPARISON_EQ);
        if (cmp != nullptr)
        {
            cmp->SetFlagDestination(0, f.F(0, 0));
            f.Src(*cmp, 0, SV(5, 0), 0);
            cmp->SetImmSourceValue(0, k);
            f.Append(cmp);
        }
        for (GEN4_COMMONIL_OPCODE opcode : {GEN4_COMMONIL_OPCODE_IF_F, GEN4_COMMONIL_OPCODE_ENDIF})
        {
            if (opcode == GEN4_COMMONIL_OPCODE_ENDIF && f.Ok())
            {
                f.Take(cs.ComputeSecondDerivatives(
                    CGen4ChannelSerialShaderDecomposer::kCubeMapFaces[k], list));
            }
            if (!f.Ok())
            {
                break;
            }
            CGen4CommonFlowControlInstruction* flow = nullptr;
            f.Take(CGen4CommonFlowControlInstruction::Create(
                cs.Platform(), opcode, cs.GetExecutionSize(), f.Regs(), flow));
            if (!f.Ok())
            {
                break;
            }
            if (opcode == GEN4_COMMONIL_OPCODE_IF_F)
            {
                flow->SetFlagSource(0, f.F(0, 0));
            }
            f.Append(flow);
        }
    }
    CGen4CSALUInstruction* convert = f.Alu(GEN4_CSIL_OPCODE_ITOF, false);
    if (convert != nullptr)
    {
        f.Dst(*convert, 0, SV(5, 0), 0);
        f.Src(*convert, 0, SV(5, 0), 0);
        f.Append(convert);
    }
    if (split)
    {
        for (const SValue& v :
             {SV(3, 3), SV(4, 3), SV(5, 0), SV(2, 0), SV(2, 1), SV(2, 2), SV(2, 3)})
        {
            SplitInPlace(f, v, 0, cs.GetExecutionSize());
        }
    }
}

// The end of the gradient sample: the conversion when the sampler asks for it, the copy of
// the swizzled result for each written channel (outer) and pass (inner), the stores.
void WriteBack(CFrame& f, CGen4LIRInstructionList* list)
{
    CGen4ChannelSerialShaderDecomposer& cs = f.Decomposer();
    const CShaderInstruction& instruction = f.Instruction();
    const unsigned int sampler = instruction.GetSourceRegister(2).GetNumber();
    bool saturate = f.Saturate();
    if (cs.GetSamplerColorSpaceConversionEnable(sampler))
    {
        saturate = false;
        if (f.Ok())
        {
            f.Take(cs.ConvertYUVToRGB(f.Saturate(),
                                      static_cast<SAMPLER_COLOR_SPACE_CONVERSION_MODE>(
                                          cs.GetSamplerColorSpaceConversionMode(sampler)),
                                      list));
        }
    }
    const uint32_t swizzle = instruction.GetSourceRegister(1).GetSwizzle().m_value;
    for (unsigned int c = 0; c < csarith::kChannels; ++c)
    {
        if (!f.Enabled(c))
        {
            continue;
        }
        const SValue from = SV(0, (swizzle >> (2 * c)) & 3);
        for (unsigned int p = 0; p < f.Passes(); ++p)
        {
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
            in->SetDestinationSaturate(0, f.Saturate());
            f.Append(in);
        }
    }
    f.StoreChannels();
}

// The register size as the table gives it: 1 and 2 are the sizes a message half can take.
bool SupportedRegSize(const CFrame& f)
{
    const unsigned int regs = f.Table().GetRegSize();
    return regs == 1 || regs == 2;
}
} // namespace

RETVAL CGen5_75ChannelSerialShaderDecomposer::DecomposeSampleInstructionGradient(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    CFrame f(*this, instruction, list);
    f.Take(CheckSamplingIndices(instruction, true));
    const unsigned int type = GetShaderResourceType(instruction.GetSourceRegister(1).GetNumber());
    SSampledResource resource{};
    if (!SampledResource(type, resource))
    {
        f.Unsupported();
    }
    // The face and its derivatives are computed for pass 0 alone: a second pass would send
    // values nothing wrote, so the two-pass cube form is refused before anything is emitted.
    if (type == kCubeType && f.Table().GetNumPasses() > 1)
    {
        f.Unsupported();
    }
    if (!f.Ok())
    {
        return f.Result();
    }
    const unsigned int n = resource.coordinates;
    const GEN4_CSIL_OPCODE opcode = static_cast<GEN4_CSIL_OPCODE>(145 + n);
    if (f.Predicated())
    {
        for (unsigned int c = 0; c < 4; ++c)
        {
            f.LoadDestination(0, c);
        }
    }
    for (unsigned int c = 0; c < 4; ++c)
    {
        for (unsigned int p = 0; p < f.Passes(); ++p)
        {
            Init(f, SV(0, c), p);
        }
    }
    for (unsigned int c = 0; c < n; ++c)
    {
        f.LoadSource(0, c);
    }
    if (resource.arrayIndex)
    {
        f.LoadSource(0, n);
    }
    for (unsigned int k : {3u, 4u})
    {
        for (unsigned int c = 0; c < n; ++c)
        {
            f.LoadSource(k, c);
        }
    }
    if (f.Ok() && !SupportedRegSize(f))
    {
        f.Unsupported();
    }
    const bool split = f.Regs() == 2;
    const bool cube = type == kCubeType;
    if (cube)
    {
        CubeBlock(f, list, split);
    }
    else if (split)
    {
        for (unsigned int c = 0; c < 4; ++c)
        {
            for (unsigned int p = 0; p < f.Passes(); ++p)
            {
                SplitInPlace(f, SV(0, c), p, 8);
            }
        }
        for (unsigned int k : {3u, 4u})
        {
            for (unsigned int c = 0; c < n; ++c)
            {
                for (unsigned int p = 0; p < f.Passes(); ++p)
                {
                    SplitInPlace(f, SV(k, c), p, 8);
                }
            }
        }
    }
    if (f.Ok() && resource.arrayIndex && GhalWaBit(GlobalData(), kClampWaByte, kClampWaMask))
    {
        f.Take(ClampArrayIndexWA(list, static_cast<SHADER_RESOURCE_TYPE>(type),
                                 instruction.GetSourceRegister(0)));
    }
    // The coordinate slots, then each coordinate's x and y derivatives side by side.
    SValue sources[10] = {SV(0, 0), SV(0, 1), SV(0, 2), SV(0, 3)};
    unsigned int count = 4;
    if (cube)
    {
        const SValue face[10] = {SV(3, 3), SV(4, 3), SV(5, 0), SV(5, 0), SV(2, 0),
                                 SV(2, 1), SV(2, 2), SV(2, 3), SV(2, 2), SV(2, 3)};
        for (unsigned int i = 0; i < 10; ++i)
        {
            sources[i] = face[i];
        }
        count = 10;
    }
    else
    {
        for (unsigned int c = 0; c < n; ++c)
        {
            sources[count++] = SV(3, c);
            sources[count++] = SV(4, c);
        }
    }
    for (unsigned int p = 0; p < f.Passes(); ++p)
    {
        for (unsigned int h = 0; h < f.Regs(); ++h)
        {
            GradientMessage(f, opcode, 8, sources, count, resource.offsets, p, h);
        }
        if (split)
        {
            JoinHalves(f, p);
        }
    }
    WriteBack(f, list);
    return f.Result();
}

RETVAL CGen4ChannelSerialShaderDecomposer::DecomposeSampleInstructionGradient(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    CFrame f(*this, instruction, list);
    if (!SupportedRegSize(f))
    {
        f.Unsupported();
    }
    f.Take(CheckSamplingIndices(instruction, true));
    // Loaded channels and message coordinates per type; the array index is one more
    // coordinate and a one-dimensional texture is sampled as a two-dimensional one.
    struct SBaseGradient
    {
        unsigned int loaded;
        unsigned int coordinates;
        bool offsets[3];
    };
    static const SBaseGradient kTypes[8] = {
        {0, 0, {false, false, false}}, {0, 0, {false, false, false}}, {1, 2, {true, false, false}},
        {2, 2, {true, false, false}},  {2, 2, {true, true, false}},   {3, 3, {true, true, false}},
        {3, 3, {true, true, true}},    {3, 3, {false, false, false}},
    };
    const unsigned int type =
        f.Ok() ? GetShaderResourceType(instruction.GetSourceRegister(1).GetNumber()) : 0;
    if (type < 2 || type >= 8)
    {
        f.Unsupported();
    }
    const bool cube = type == kCubeType;
    if (cube && f.Table().GetNumPasses() > 1)
    {
        f.Unsupported();
    }
    if (!f.Ok())
    {
        return f.Result();
    }
    const SBaseGradient& layout = kTypes[type];
    const unsigned int m = layout.coordinates;
    for (unsigned int k : {0u, 3u, 4u})
    {
        for (unsigned int c = 0; c < layout.loaded; ++c)
        {
            f.LoadSource(k, c);
        }
    }
    if (type == SHADER_RESOURCE_TYPE_TEXTURE_1D)
    {
        // The message negates every address operand as source 0 asks; a negated coordinate
        // then gets -0.5 so that v still reaches the sampler as 0.5.
        const uint32_t v = f.Negate(0) ? kMinusHalf : kHalf;
        for (unsigned int p = 0; p < f.Passes(); ++p)
        {
            f.MoveImmediate(SV(0, 1), p, v, false);
        }
        for (unsigned int k : {3u, 4u})
        {
            for (unsigned int p = 0; p < f.Passes(); ++p)
            {
                f.MoveImmediate(SV(k, 1), p, csarith::kZero, false);
            }
        }
    }
    if (f.Predicated())
    {
        for (unsigned int c = 0; c < 4; ++c)
        {
            f.LoadDestination(0, c);
        }
    }
    const bool split = f.Regs() == 2;
    const unsigned int e = GetExecutionSize();
    if (cube)
    {
        CubeBlock(f, list, split);
    }
    else if (split)
    {
        for (unsigned int k : {0u, 3u, 4u})
        {
            for (unsigned int c = 0; c < m; ++c)
            {
                for (unsigned int p = 0; p < f.Passes(); ++p)
                {
                    SplitInPlace(f, SV(k, c), p, e);
                }
            }
        }
    }
    // The coordinates, then all x derivatives, then all y derivatives.
    SValue sources[9] = {};
    unsigned int count = 0;
    if (cube)
    {
        const SValue face[9] = {SV(3, 3), SV(4, 3), SV(5, 0), SV(2, 0), SV(2, 2),
                                SV(2, 2), SV(2, 1), SV(2, 3), SV(2, 3)};
        for (unsigned int i = 0; i < 9; ++i)
        {
            sources[count++] = face[i];
        }
    }
    else
    {
        for (unsigned int k : {0u, 3u, 4u})
        {
            for (unsigned int c = 0; c < m; ++c)
            {
                sources[count++] = SV(k, c);
            }
        }
    }
    const GEN4_CSIL_OPCODE opcode = static_cast<GEN4_CSIL_OPCODE>(m == 2 ? 113 : 114);
    for (unsigned int p = 0; p < f.Passes(); ++p)
    {
        for (unsigned int h = 0; h < f.Regs(); ++h)
        {
            GradientMessage(f, opcode, e, sources, count, layout.offsets, p, h);
        }
        if (split)
        {
            JoinHalves(f, p);
        }
    }
    WriteBack(f, list);
    return f.Result();
}
} // namespace GHAL3D
