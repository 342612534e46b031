// CGen4ChannelSerialShaderDecomposerSample.cpp: the sample instruction (slot 81) and the
// sampling in eight-channel halves (slot 83) of the family-7 channel-serial decomposer.
//
// Both load the coordinates and extra operands into S(0, ..) and S(3, ..) (S(4, 0) for the
// second extra operand of the halves), correct them (cube-map face, projective divide,
// array-index clamp), send the message of their form, split the returned channels and end
// with the shared write-back. Each step is emitted for every pass before the next one; the
// running result word stops all output at the first failure, which is returned with what was
// appended before it.
#include <vector>

#include "GHAL3D/GhalInterface.h"
#include "GHAL3D/gen4/decomposer/channel-serial/CGen4ChannelSerialArithmeticFrame.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSSampleInstruction.h"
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
// Workaround byte 22 bit 0: array indices are clamped to 511.0.
constexpr unsigned int kArrayClampWaByte = 22;
constexpr unsigned char kArrayClampWaMask = 0x01;

// One past the highest IR source index used in these forms (4), so a test for "below kNoSource"
// means a real operand. ProjectiveDivide relies on that, and AppendSampleMessage gets the same
// value when the form has no reference.
constexpr unsigned int kNoSource = 5;

// One IR operand loaded for a message: IR source `source`, channel `channel`, into
// S(set, slot) (the operand layer's place: set = source, slot = channel).
struct SOperand
{
    // Test this before using the two indices: an absent operand still holds source 0, channel 0,
    // which is a real place.
    bool present;
    unsigned int source;
    unsigned int channel;
};

// The per-opcode form of a family-7 sample: the message, whether the coordinates are divided
// by w, and its one extra operand (the reference, bias or LOD) with whether it is the
// reference.
struct SSampleForm
{
    GEN4_CSIL_OPCODE opcode;
    // The address slots the message reads, which can exceed the coordinates of the resource: the
    // bias, LOD, reference and array messages take four even on a two-dimensional texture.
    // DefinePayload covers this whole count.
    unsigned int addresses;
    bool projective;
    SOperand extra;
    // When set, the extra operand is S(3, 0), and a projective form divides it by w together with
    // the coordinates. A bias or LOD is never divided.
    bool reference;
};

// A plain cast without a range check. Callers that add a coordinate count to a base opcode must
// keep the sum inside the group of that message.
GEN4_CSIL_OPCODE Csil(unsigned int opcode)
{
    return static_cast<GEN4_CSIL_OPCODE>(opcode);
}

// The form of IR `opcode` on a resource of n coordinates (array: with an array index); false
// for an opcode the sample instruction does not take.
bool SampleForm(unsigned int opcode, unsigned int n, bool array, SSampleForm& form)
{
    // The w channel of source 0 can carry the bias or LOD only while the form is not projective.
    // The projective forms need S(0, 3) for w itself, so they take their extra operand from source
    // 3.
    const SOperand sourceW = {true, 0, 3};
    const SOperand source3 = {true, 3, 0};
    switch (opcode)
    {
    case 107:
    case 111:
        // Here n leaves out the array index. A plain two-dimensional resource gives 141 + 2 = 143
        // with two addresses; its array form gives 145 with four. The empty braces leave the extra
        // operand absent.
        form = {Csil(array ? 145 : 141 + n), array ? 4u : n, opcode == 111, {}, false};
        return true;
    case 108:
        form = {Csil(152), 4, false, sourceW, false};
        return true;
    case 110:
        form = {Csil(154), 4, false, sourceW, false};
        return true;
    case 112:
        form = {Csil(153), 4, false, source3, true};
        return true;
    case 116:
        form = {Csil(153), 4, true, source3, true};
        return true;
    case 117:
        form = {Csil(152), 4, true, source3, false};
        return true;
    case 118:
        form = {Csil(154), 4, true, source3, false};
        return true;
    default:
        return false;
    }
}

// The form of the halves: the message, its address count, whether projective, the reference
// and the bias or LOD (either loaded, or the constant 0.0 LOD in S(0, 3)).
struct SHalvesForm
{
    GEN4_CSIL_OPCODE opcode;
    unsigned int addresses;
    bool projective;
    SOperand reference;
    SOperand level;
    // Never set together with level.present. Either one adds a single operand after the reference,
    // so the message has the same shape whether the LOD was loaded or is the constant.
    bool zeroLevel;
};

bool HalvesForm(unsigned int opcode, unsigned int n, bool chromaKey, SHalvesForm& form)
{
    const SOperand none = {false, 0, 0};
    const SOperand sourceW = {true, 0, 3};
    const SOperand source3 = {true, 3, 0};
    const SOperand source4 = {true, 4, 0};
    switch (opcode)
    {
    case 107:
    case 111:
        // Plain sampling is accepted here only for a colour-keyed sampler. The range test keeps
        // 148 + n within 149 to 151, so n = 2 gives 150.
        if (!chromaKey || n < 1 || n > 3)
        {
            return false;
        }
        form = {Csil(148 + n), n, opcode == 111, none, none, false};
        return true;
    case 113:
        form = {Csil(156), 4, false, source3, none, true};
        return true;
    case 114:
        form = {Csil(155), 4, false, source3, sourceW, false};
        return true;
    case 115:
        form = {Csil(156), 4, false, source3, sourceW, false};
        return true;
    case 119:
        // With w occupying S(0, 3), the bias or LOD moves to source 3 and the reference moves on
        // to source 4. Later code must therefore use reference.source and not assume 3.
        form = {Csil(155), 4, true, source4, source3, false};
        return true;
    case 120:
        form = {Csil(156), 4, true, source4, source3, false};
        return true;
    default:
        return false;
    }
}

// INITIL 0 over S(0, i, p) for every address slot i (outer) and pass (inner).
void DefinePayload(CFrame& f, unsigned int addresses)
{
    const CGen4ChannelSerialShaderDecomposer& cs = f.Decomposer();
    for (unsigned int i = 0; i < addresses; ++i)
    {
        for (unsigned int p = 0; p < f.Passes(); ++p)
        {
            if (!f.Ok())
            {
                return;
            }
            CGen4InitInstruction* init = nullptr;
            f.Take(CGen4InitInstruction::Create(cs.Platform(), GEN4_INITIL_OPCODE_REGISTER,
                                                f.Regs(), init));
            // The new instruction may be touched only after this test, because a failed Create
            // leaves nothing to fill in. Returning leaves both loops at once.
            if (!f.Ok())
            {
                return;
            }
            // These definitions have to come before the loads, which overwrite the slots they
            // fill. A slot that no load fills keeps this definition: opcode 108 on a
            // two-dimensional texture loads slots 0, 1 and 3, and the message still reads slot 2.
            f.Dst(*init, 0, SV(0, i), p);
            f.Append(init);
        }
    }
}

// The projective divide: 1/w into S(0, 3) of every pass (with source 0's marks), then unless
// `cube` the n coordinates of every pass multiplied by it, then (referenceSet below 5) the
// reference S(referenceSet, 0) of every pass.
void ProjectiveDivide(CFrame& f, unsigned int n, bool cube, unsigned int referenceSet)
{
    // The reciprocal replaces w in the same slot. After the first loop S(0, 3) no longer holds w,
    // so any step that needs w itself must be emitted earlier, and the divide must not be emitted
    // twice.
    const SValue w = SV(0, 3);
    for (unsigned int p = 0; p < f.Passes(); ++p)
    {
        CGen4CSALUInstruction* in = f.Alu(GEN4_CSIL_OPCODE_FRCP, false);
        if (in == nullptr)
        {
            return;
        }
        f.Dst(*in, 0, w, p);
        f.Src(*in, 0, w, p);
        // The marks of source 0 go on the reciprocal, while the multiplies below set none. With
        // negate on, x = 6 and w = 2 stand for -6 / -2 = 3: the reciprocal becomes -0.5, the
        // product -3, and the address negate of the message turns it into 3.
        in->SetSourceNegate(0, f.Negate(0));
        in->SetSourceAbsolute(0, f.Absolute(0));
        f.Append(in);
    }
    // Multiplies one value by S(0, 3) in place. A null from f.Alu ends only this one call; the
    // loops below run on, and the failed result of the frame keeps them from adding output.
    auto multiply = [&](const SValue& v, unsigned int p)
    {
        CGen4CSALUInstruction* in = f.Alu(GEN4_CSIL_OPCODE_FMUL, false);
        if (in == nullptr)
        {
            return;
        }
        f.Dst(*in, 0, v, p);
        f.Src(*in, 0, v, p);
        f.Src(*in, 1, w, p);
        f.Append(in);
    };
    for (unsigned int p = 0; !cube && p < f.Passes(); ++p)
    {
        for (unsigned int c = 0; c < n; ++c)
        {
            multiply(SV(0, c), p);
        }
    }
    // The loop condition does the selection: with referenceSet equal to kNoSource the body never
    // runs. The reference is scaled for a cube map too, although the cube coordinates are not.
    for (unsigned int p = 0; referenceSet < kNoSource && p < f.Passes(); ++p)
    {
        multiply(SV(referenceSet, 0), p);
    }
}

// Workaround byte 19 bit 2 (families 3, 4, 6): a one-dimensional resource gets the constant
// second coordinate 0.5.
constexpr unsigned int kOneDimensionalWaByte = 19;
constexpr unsigned char kOneDimensionalWaMask = 0x04;
constexpr uint32_t kHalf = 0x3F000000u;      // 0.5
constexpr uint32_t kMinusHalf = 0xBF000000u; // -0.5, which the address negate turns back

// The base bodies' counts: the source 0 channels loaded (an array index among them) and the
// coordinates the message gets; false for the types they reject (0, 1, 8 and above).
bool BaseCounts(unsigned int type, bool oneDimensionalWorkaround, unsigned int& loaded,
                unsigned int& sent)
{
    switch (type)
    {
    // The one case where the two counts can differ. With the workaround one channel is loaded and
    // two are sent, so the two-coordinate message is chosen and ConstantSecondCoordinate has to
    // fill S(0, 1).
    case 2:
        loaded = 1;
        sent = oneDimensionalWorkaround ? 2 : 1;
        return true;
    case 3:
    case 4:
        loaded = sent = 2;
        return true;
    case 5:
    case 6:
    case 7:
        loaded = sent = 3;
        return true;
    default:
        return false;
    }
}

// The constant second coordinate of a one-dimensional resource, every pass, when the message
// gets more coordinates than were loaded.
void ConstantSecondCoordinate(CFrame& f, unsigned int loaded, unsigned int sent)
{
    // BaseCounts makes sent larger than loaded only for one loaded and two sent, which is why the
    // slot can be fixed at S(0, 1). For all other counts nothing is emitted.
    for (unsigned int p = 0; sent > loaded && p < f.Passes(); ++p)
    {
        f.MoveImmediate(SV(0, 1), p, f.Negate(0) ? kMinusHalf : kHalf, false);
    }
}

// An absent operand is a no-op, so callers can pass each operand of a form without testing it
// first.
void Load(CFrame& f, const SOperand& operand)
{
    if (operand.present)
    {
        f.LoadSource(operand.source, operand.channel);
    }
}
} // namespace

// The full-width body. It picks the form from the opcode and the resource type, defines and loads
// the payload, corrects it in place, then emits the messages of all passes, the splits of all
// passes and the write-back. The refusals come before the first load; later failures are reported
// through the result of the frame.
RETVAL CGen5_75ChannelSerialShaderDecomposer::DecomposeSampleInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    // The register numbers of sources 1 and 2 index the resource and sampler state read below, so
    // they are checked before any lookup.
    if (!csarith::Succeeded(CheckSamplingIndices(instruction, true)))
    {
        return csarith::kUnsupported;
    }
    const unsigned int sampler = instruction.GetSourceRegister(2).GetNumber();
    const unsigned int resource = instruction.GetSourceRegister(1).GetNumber();
    const bool chromaKey = GetSamplerChromaKeyEnable(sampler);
    const unsigned int type = GetShaderResourceType(resource);
    const bool forceSample = GetForceSampleInstruction(sampler);
    // A colour-keyed sampler needs the kill mask, which only the halves body handles. The
    // hand-over happens before a frame is built here, because that body builds its own.
    if (chromaKey)
    {
        return DecomposeSampleInstructionSIMD8(instruction, list);
    }
    CFrame f(*this, instruction, list);
    unsigned int opcode = f.Opcode();
    // Only the local opcode changes. SampleForm then yields the plain message with no extra
    // operand, so the w channel is not loaded either. Reference and projective forms are left as
    // they are.
    if (forceSample && (opcode == 108 || opcode == 110))
    {
        opcode = 107; // the bias or LOD is dropped
    }
    SSampledResource sampled;
    if (!SampledResource(type, sampled))
    {
        return csarith::kUnsupported;
    }
    const unsigned int n = sampled.coordinates;
    SSampleForm form;
    if (!SampleForm(opcode, n, sampled.arrayIndex, form))
    {
        return csarith::kUnsupported;
    }
    const bool cube = type == SHADER_RESOURCE_TYPE_TEXTURE_CUBE;

    // A predicated instruction needs the old destination values when the result is written back,
    // so all channels are loaded up front, before the sampling code.
    if (f.Predicated())
    {
        for (unsigned int c = 0; c < csarith::kChannels; ++c)
        {
            f.LoadDestination(0, c);
        }
    }
    DefinePayload(f, form.addresses);
    for (unsigned int c = 0; c < n; ++c)
    {
        f.LoadSource(0, c);
    }
    // The index goes into the slot right after the coordinates: S(0, 2) for a two-dimensional
    // array. It is outside the first n slots, so the projective divide leaves it alone.
    if (sampled.arrayIndex)
    {
        f.LoadSource(0, n);
    }
    if (form.projective)
    {
        f.LoadSource(0, 3);
    }
    Load(f, form.extra);
    // The helper appends straight to the list and not through the frame, so the result has to be
    // tested here; otherwise output would go on after a failure.
    if (cube && f.Ok())
    {
        f.Take(CubeMapTextureCoordinates(instruction, form.projective, list));
    }
    // A cube map without a reference needs no divide here, since its coordinates are left to the
    // cube step, which is told that the form is projective. With a reference (opcode 116) the
    // reciprocal is still needed, but just S(3, 0) is multiplied.
    if (form.projective && (!cube || form.reference))
    {
        ProjectiveDivide(f, n, cube, form.reference ? 3 : kNoSource);
    }
    // The clamp has to follow the load of the index and come before the messages that read it.
    // Like the cube step it writes to the list directly, hence the test of the result.
    if (sampled.arrayIndex && GhalWaBit(GlobalData(), kArrayClampWaByte, kArrayClampWaMask) &&
        f.Ok())
    {
        f.Take(ClampArrayIndexWA(list, static_cast<SHADER_RESOURCE_TYPE>(type),
                                 instruction.GetSourceRegister(0)));
    }
    // The field order is: message, address count, number of extra operands, the operands
    // themselves, the source of the reference, and the three flags for the axes that take an
    // immediate offset.
    SSampleMessage message = {form.opcode,
                              form.addresses,
                              form.extra.present ? 1u : 0u,
                              {{form.extra.source, form.extra.channel}},
                              form.reference ? 3u : kNoSource,
                              {sampled.offsets[0], sampled.offsets[1], sampled.offsets[2]}};
    for (unsigned int p = 0; p < f.Passes() && f.Ok(); ++p)
    {
        f.Take(AppendSampleMessage(instruction, message, p, list, false));
    }
    // The splits start only after the messages of every pass are out. Each one cuts the result of
    // its pass into separate channels, which the write-back needs.
    for (unsigned int p = 0; p < f.Passes() && f.Ok(); ++p)
    {
        f.Take(AppendSampleResultSplit(f.Regs(), p, list));
    }
    if (f.Ok())
    {
        f.Take(WriteBackSampleResult(instruction, list));
    }
    return f.Result();
}

// The body for messages of eight channels, reached directly or from the full-width body for a
// colour-keyed sampler. Values are loaded and corrected at full width, cut into one-register
// halves, sampled half by half and joined again before the write-back. With a colour key, the
// fifth result drives a pixel kill in between.
RETVAL CGen5_75ChannelSerialShaderDecomposer::DecomposeSampleInstructionSIMD8(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    // Repeated from the full-width body because this method can also be entered on its own.
    if (!csarith::Succeeded(CheckSamplingIndices(instruction, true)))
    {
        return csarith::kUnsupported;
    }
    const unsigned int sampler = instruction.GetSourceRegister(2).GetNumber();
    const unsigned int resource = instruction.GetSourceRegister(1).GetNumber();
    CFrame f(*this, instruction, list);
    const bool chromaKey = GetSamplerChromaKeyEnable(sampler);
    const unsigned int chromaMode = GetSamplerChromaKeyMode(sampler);
    const unsigned int type = GetShaderResourceType(resource);
    const unsigned int opcode = f.Opcode();
    // A colour key restricts the instruction to opcodes 107 and 111, modes 0 and 1, and the four
    // listed resource types. Without a key HalvesForm refuses those two opcodes, which leaves the
    // reference forms 113 to 115, 119 and 120.
    if (chromaKey &&
        (chromaMode > 1 || (opcode != 107 && opcode != 111) ||
         (type != SHADER_RESOURCE_TYPE_TEXTURE_1D && type != SHADER_RESOURCE_TYPE_TEXTURE_2D &&
          type != SHADER_RESOURCE_TYPE_TEXTURE_3D && type != SHADER_RESOURCE_TYPE_TEXTURE_CUBE)))
    {
        return csarith::kUnsupported;
    }
    SSampledResource sampled;
    if (!SampledResource(type, sampled))
    {
        return csarith::kUnsupported;
    }
    const unsigned int n = sampled.coordinates;
    SHalvesForm form;
    if (!HalvesForm(opcode, n, chromaKey, form))
    {
        return csarith::kUnsupported;
    }
    const bool cube = type == SHADER_RESOURCE_TYPE_TEXTURE_CUBE;
    const CGen4ChannelSerialShaderSymbolTable& t = f.Table();
    const unsigned int execution = GetExecutionSize();

    if (f.Predicated())
    {
        for (unsigned int c = 0; c < csarith::kChannels; ++c)
        {
            f.LoadDestination(0, c);
        }
    }
    DefinePayload(f, form.addresses);
    for (unsigned int c = 0; c < n; ++c)
    {
        f.LoadSource(0, c);
    }
    if (sampled.arrayIndex)
    {
        f.LoadSource(0, n);
    }
    if (form.projective)
    {
        f.LoadSource(0, 3);
    }
    Load(f, form.reference);
    Load(f, form.level);
    // The constant LOD takes S(0, 3). That slot is not wanted for w, because 113, the one opcode
    // with a zero level, is not projective. The move must follow DefinePayload, which defines the
    // same slot.
    for (unsigned int p = 0; form.zeroLevel && p < f.Passes(); ++p)
    {
        f.MoveImmediate(SV(0, 3), p, csarith::kZero, false);
    }
    if (cube && f.Ok())
    {
        f.Take(CubeMapTextureCoordinates(instruction, form.projective, list));
    }
    // Opcode 111 has no reference, so on a cube map it skips the divide entirely. For 119 and 120
    // the reference is in S(4, 0), which is why the source index is passed on and not a fixed 3.
    if (form.projective && (!cube || form.reference.present))
    {
        ProjectiveDivide(f, n, cube, form.reference.present ? form.reference.source : kNoSource);
    }
    // The halves: one eight-channel register of every value a message reads.
    const unsigned int halves = t.GetRegSize();
    // Everything below indexes registers by half, so the register size of the table must be one or
    // two. This test comes after the loads, so on refusal the list already holds them.
    if (halves != 1 && halves != 2)
    {
        f.Unsupported();
        return f.Result();
    }
    // The message's extra operands in order: the reference, then the bias or LOD.
    std::vector<SValue> extras;
    // This order is part of the message layout, and it is the reverse of the one in the base
    // halves body, which puts the bias or LOD before the reference.
    if (form.reference.present)
    {
        extras.push_back(SV(form.reference.source, form.reference.channel));
    }
    if (form.level.present || form.zeroLevel)
    {
        extras.push_back(form.zeroLevel ? SV(0, 3) : SV(form.level.source, form.level.channel));
    }
    // With one register per value, the value already is its single half and no split is needed.
    // With two, each value is cut in place so that a message can name one register of it.
    if (halves == 2)
    {
        std::vector<SValue> values;
        for (unsigned int c = 0; c < form.addresses; ++c)
        {
            values.push_back(SV(0, c));
        }
        values.insert(values.end(), extras.begin(), extras.end());
        for (unsigned int p = 0; p < f.Passes(); ++p)
        {
            for (const SValue& v : values)
            {
                // The break leaves the loop over the values only. The remaining passes stop at
                // this same test on their first value.
                if (!f.Ok())
                {
                    break;
                }
                CGen4CommonSplitInstruction* split = nullptr;
                f.Take(CGen4CommonSplitInstruction::Create(
                    Platform(), GEN4_COMMONIL_OPCODE_SPLITREG, execution, 2, 1, split));
                if (!f.Ok())
                {
                    break;
                }
                // One source of two registers becomes two destinations of one register each. The
                // register numbers stay the same on both sides, so register h of a value is its
                // half h from here on.
                for (unsigned int h = 0; h < 2; ++h)
                {
                    split->SetRegSource(0, h, f.Reg(v, p, h));
                    split->SetRegDestination(h, 0, f.Reg(v, p, h));
                }
                f.Append(split);
            }
        }
    }
    if (sampled.arrayIndex && GhalWaBit(GlobalData(), kArrayClampWaByte, kArrayClampWaMask) &&
        f.Ok())
    {
        f.Take(ClampArrayIndexWA(list, static_cast<SHADER_RESOURCE_TYPE>(type),
                                 instruction.GetSourceRegister(0)));
    }
    // The payload order: the coordinates, the slots after the array index, the array index
    // last; then the extra operands.
    std::vector<SValue> payload;
    for (unsigned int c = 0; c < n; ++c)
    {
        payload.push_back(SV(0, c));
    }
    // For a two-dimensional array n is 2: this loop starts at slot 3, so the payload runs S(0, 0),
    // S(0, 1), S(0, 3), S(0, 2). Without an array index it starts at n and the slots stay in
    // ascending order.
    for (unsigned int c = n + (sampled.arrayIndex ? 1 : 0); c < form.addresses; ++c)
    {
        payload.push_back(SV(0, c));
    }
    if (sampled.arrayIndex)
    {
        payload.push_back(SV(0, n));
    }
    payload.insert(payload.end(), extras.begin(), extras.end());
    // The four colour channels, plus the mask of the colour key as a fifth register.
    const unsigned int results = chromaKey ? 5 : 4;
    const SShaderSourceRegisterToken& address = instruction.GetSourceRegister(0);
    // Falls back to source 0 so that the C++ reference always binds to a real token. The fallback
    // is never read, because the marks are set only when the form has a reference.
    const SShaderSourceRegisterToken& reference =
        instruction.GetSourceRegister(form.reference.present ? form.reference.source : 0);
    // One message for each pass within a half, so two passes of two halves give four messages. The
    // result split of each message follows it directly.
    for (unsigned int h = 0; h < halves; ++h)
    {
        for (unsigned int p = 0; p < f.Passes() && f.Ok(); ++p)
        {
            CGen4CSSampleInstruction* in = nullptr;
            f.Take(CGen4CSSampleInstruction::Create(Platform(), form.opcode, 8, 1, in));
            if (!f.Ok())
            {
                break;
            }
            // Checks that the instruction has the shape filled in below: the payload, one more
            // source for R0, and one destination of four or five registers. Opcode 115 on a
            // two-dimensional array has four addresses and two extras, so seven sources are
            // expected.
            if (in->GetNumRegSources() != payload.size() + 1 || in->GetNumRegDestinations() != 1 ||
                in->GetDestinationRegSize(0) != results)
            {
                // The instruction has not been appended yet, so it is still owned here and must be
                // deleted before leaving.
                CGen4CSSampleInstruction::Delete(in);
                f.Unsupported();
                break;
            }
            for (unsigned int k = 0; k < 4; ++k)
            {
                // The results reuse the registers of the coordinates, but only those of half h.
                // The second half still finds its coordinates in register 1 after the first half
                // was sampled into register 0.
                in->SetRegDestination(0, k, t.S(0, k, p, h));
            }
            if (chromaKey)
            {
                // The mask can go into set 1 because source 1 is the resource register: it is
                // never loaded as a value, so the slot collides with no operand.
                in->SetRegDestination(0, 4, t.S(1, 0, p, h));
            }
            for (unsigned int i = 0; i < payload.size(); ++i)
            {
                in->SetRegSource(i, 0, f.Reg(payload[i], p, h));
            }
            // R0 of the pass goes in as the last source, after the addresses and the extra
            // operands.
            in->SetRegSource(static_cast<unsigned int>(payload.size()), 0, t.PayloadR0(p));
            // A half is marked on every instruction that works on it. Without the mark the second
            // message would be taken for the first eight channels.
            in->SetSecondHalf(h != 0);
            in->SetAddressNegate(address.GetNegateEnable());
            in->SetAddressAbsolute(address.GetAbsoluteEnable());
            // An axis the resource takes no offset on sends 0, even if the instruction carries a
            // value for it.
            in->SetAddressOffsetImmediate(
                sampled.offsets[0] ? static_cast<long>(instruction.GetSourceAddressOffsetU()) : 0,
                sampled.offsets[1] ? static_cast<long>(instruction.GetSourceAddressOffsetV()) : 0,
                sampled.offsets[2] ? static_cast<long>(instruction.GetSourceAddressOffsetW()) : 0);
            if (form.reference.present)
            {
                in->SetReferenceNegate(reference.GetNegateEnable());
                in->SetReferenceAbsolute(reference.GetAbsoluteEnable());
            }
            in->SetResourceIndex(resource);
            in->SetSamplerIndex(sampler);
            f.Append(in);
            if (!f.Ok())
            {
                break;
            }
            CGen4CommonSplitInstruction* split = nullptr;
            f.Take(CGen4CommonSplitInstruction::Create(
                Platform(), GEN4_COMMONIL_OPCODE_SPLITREG_PRUNEABLE, 8, results, 1, split));
            if (!f.Ok())
            {
                break;
            }
            for (unsigned int k = 0; k < results; ++k)
            {
                // Must pick the same registers as the destination of the message above: S(0, k)
                // for the colours, S(1, 0) for the mask.
                const unsigned int reg = k < 4 ? t.S(0, k, p, h) : t.S(1, 0, p, h);
                split->SetRegSource(0, k, reg);
                split->SetRegDestination(k, 0, reg);
            }
            split->SetSecondHalf(h != 0);
            f.Append(split);
        }
    }
    // The reverse of the earlier split: two one-register sources become one value of two
    // registers, in place. Only the colour channels are joined; the mask stays in halves, because
    // the kill reads it half by half.
    for (unsigned int p = 0; halves == 2 && p < f.Passes(); ++p)
    {
        for (unsigned int c = 0; c < csarith::kChannels && f.Ok(); ++c)
        {
            CGen4CommonJoinInstruction* join = nullptr;
            f.Take(CGen4CommonJoinInstruction::Create(Platform(), GEN4_COMMONIL_OPCODE_JOINREG,
                                                      execution, 1, 2, join));
            if (!f.Ok())
            {
                break;
            }
            for (unsigned int h = 0; h < 2; ++h)
            {
                join->SetRegDestination(0, h, t.S(0, c, p, h));
                join->SetRegSource(h, 0, t.S(0, c, p, h));
            }
            f.Append(join);
        }
    }
    if (chromaKey)
    {
        // In mode 1 the mask is inverted in place before the kill reads it; in mode 0 it is used
        // as returned. All inversions are emitted before the first kill.
        for (unsigned int p = 0; chromaMode == 1 && p < f.Passes(); ++p)
        {
            for (unsigned int h = 0; h < halves && f.Ok(); ++h)
            {
                CGen4CSALUInstruction* invert = nullptr;
                f.Take(CGen4CSALUInstruction::Create(Platform(), GEN4_CSIL_OPCODE_NOT, 8, 1, false,
                                                     invert));
                if (!f.Ok())
                {
                    break;
                }
                invert->SetRegDestination(0, 0, t.S(1, 0, p, h));
                invert->SetRegSource(0, 0, t.S(1, 0, p, h));
                invert->SetSecondHalf(h != 0);
                f.Append(invert);
            }
        }
        for (unsigned int p = 0; p < f.Passes(); ++p)
        {
            for (unsigned int h = 0; h < halves && f.Ok(); ++h)
            {
                CGen4CSComparisonInstruction* kill = nullptr;
                f.Take(CGen4CSComparisonInstruction::Create(
                    Platform(), GEN4_CSIL_OPCODE_DISCARD_KILLPIX, execution, 1, kill));
                if (!f.Ok())
                {
                    break;
                }
                // The kill reads R0 of the pass together with the mask of one half, so a pass with
                // two halves gets two kills. They are emitted before the write-back.
                kill->SetRegSource(0, 0, t.PayloadR0(p));
                kill->SetRegSource(1, 0, t.S(1, 0, p, h));
                kill->SetSecondHalf(h != 0);
                f.Append(kill);
            }
        }
    }
    if (f.Ok())
    {
        f.Take(WriteBackSampleResult(instruction, list));
    }
    return f.Result();
}

// The base full-width body. Unlike the family-7 body it sends exactly as many addresses as the
// resource needs, so every address slot is filled by a load or by the constant 0.5 and no
// DefinePayload is required. The message opcode follows from a group base and the number of
// coordinates sent.
RETVAL CGen4ChannelSerialShaderDecomposer::DecomposeSampleInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    if (!csarith::Succeeded(CheckSamplingIndices(instruction, true)))
    {
        return csarith::kUnsupported;
    }
    const unsigned int sampler = instruction.GetSourceRegister(2).GetNumber();
    const unsigned int resource = instruction.GetSourceRegister(1).GetNumber();
    if (GetSamplerChromaKeyEnable(sampler))
    {
        return DecomposeSampleInstructionSIMD8(instruction, list);
    }
    // Two counts are kept apart from here on: n channels are loaded from source 0, with an array
    // index among them, and sent is the number the message takes.
    const unsigned int type = GetShaderResourceType(resource);
    CFrame f(*this, instruction, list);
    SSampledResource sampled;
    unsigned int n = 0;
    unsigned int sent = 0;
    if (!SampledResource(type, sampled) ||
        !BaseCounts(type, GhalWaBit(GlobalData(), kOneDimensionalWaByte, kOneDimensionalWaMask), n,
                    sent))
    {
        return csarith::kUnsupported;
    }
    // The form: the message of `sent` coordinates, the extra operand and whether projective.
    const unsigned int opcode = f.Opcode();
    const SOperand sourceW = {true, 0, 3};
    const SOperand source3 = {true, 3, 0};
    unsigned int first = 0;
    SOperand extra = {false, 0, 0};
    bool projective = false;
    bool reference = false;
    // Each case names the first message of a group of three, for one, two and three coordinates.
    // The projective forms share the group of their plain form, since the divide is done by
    // separate instructions.
    switch (opcode)
    {
    case 107:
        first = 107;
        break;
    case 108:
        first = 110, extra = sourceW;
        break;
    case 110:
        first = 115, extra = sourceW;
        break;
    case 111:
        first = 107, projective = true;
        break;
    case 112:
        first = 118, extra = source3, reference = true;
        break;
    case 116:
        first = 118, extra = source3, reference = true, projective = true;
        break;
    case 117:
        first = 110, extra = source3, projective = true;
        break;
    case 118:
        first = 115, extra = source3, projective = true;
        break;
    default:
        return csarith::kUnsupported;
    }
    // Keeps first + sent - 1 inside its group. Opcode 110 with two coordinates gives 115 + 2 - 1 =
    // 116; a fourth coordinate would reach 118, which belongs to the reference messages.
    if (sent < 1 || sent > 3)
    {
        return csarith::kUnsupported;
    }
    const bool cube = type == SHADER_RESOURCE_TYPE_TEXTURE_CUBE;

    for (unsigned int c = 0; c < n; ++c)
    {
        f.LoadSource(0, c);
    }
    // The constant is not part of the n loaded channels, so the projective divide further down
    // does not scale it and the message still receives 0.5.
    ConstantSecondCoordinate(f, n, sent);
    if (f.Predicated())
    {
        for (unsigned int c = 0; c < csarith::kChannels; ++c)
        {
            f.LoadDestination(0, c);
        }
    }
    if (!projective)
    {
        Load(f, extra);
        if (cube && f.Ok())
        {
            f.Take(CubeMapTextureCoordinates(instruction, false, list));
        }
    }
    else
    {
        // The projective forms take their extra operand from source 3, so nothing else claims S(0,
        // 3) before the divide has used it.
        f.LoadSource(0, 3);
        // A reference has to be loaded before the divide, which scales it. A bias or LOD is not
        // scaled and is loaded after the divide.
        if (reference)
        {
            Load(f, extra);
        }
        if (cube && f.Ok())
        {
            f.Take(CubeMapTextureCoordinates(instruction, true, list));
        }
        if (!cube || reference)
        {
            const SValue w = SV(0, 3);
            for (unsigned int p = 0; p < f.Passes(); ++p)
            {
                CGen4CSALUInstruction* in = f.Alu(GEN4_CSIL_OPCODE_FRCP, false);
                if (in == nullptr)
                {
                    break;
                }
                f.Dst(*in, 0, w, p);
                f.Src(*in, 0, w, p);
                // As in ProjectiveDivide, the marks of source 0 go on the reciprocal and not on
                // the products, so that a negated address keeps the right sign once the message
                // applies its own negate.
                in->SetSourceNegate(0, f.Negate(0));
                in->SetSourceAbsolute(0, f.Absolute(0));
                f.Append(in);
            }
            auto multiply = [&](const SValue& v, unsigned int p)
            {
                CGen4CSALUInstruction* in = f.Alu(GEN4_CSIL_OPCODE_FMUL, false);
                if (in == nullptr)
                {
                    return;
                }
                f.Dst(*in, 0, v, p);
                f.Src(*in, 0, v, p);
                f.Src(*in, 1, w, p);
                f.Append(in);
            };
            // The loaded channels, the array index among them: pass by pass for IR 111,
            // channel by channel for the others.
            const unsigned int steps = cube ? 0 : n * f.Passes();
            // One counter serves both orders. With n = 2 and two passes, step 1 is channel 1 of
            // pass 0 for opcode 111 (1 / 2 and 1 % 2), but channel 0 of pass 1 for the others (1 %
            // 2 and 1 / 2). For a cube map the count is 0 and nothing is scaled.
            for (unsigned int step = 0; step < steps; ++step)
            {
                const bool passOuter = opcode == 111;
                const unsigned int p = passOuter ? step / n : step % f.Passes();
                const unsigned int c = passOuter ? step % n : step / f.Passes();
                multiply(SV(0, c), p);
            }
            for (unsigned int p = 0; reference && p < f.Passes(); ++p)
            {
                multiply(SV(3, 0), p);
            }
        }
        if (!reference)
        {
            Load(f, extra);
        }
    }
    SSampleMessage message = {static_cast<GEN4_CSIL_OPCODE>(first + sent - 1),
                              sent,
                              extra.present ? 1u : 0u,
                              {{extra.source, extra.channel}},
                              reference ? 3u : kNoSource,
                              {sampled.offsets[0], sampled.offsets[1], sampled.offsets[2]}};
    // Two registers a channel for the bias, LOD and reference forms, whatever the width.
    const unsigned int m = extra.present ? 2 : f.Regs();
    for (unsigned int p = 0; p < f.Passes() && f.Ok(); ++p)
    {
        f.Take(AppendSampleMessage(instruction, message, p, list, false));
    }
    for (unsigned int p = 0; p < f.Passes() && f.Ok(); ++p)
    {
        f.Take(AppendSampleResultSplit(m, p, list));
    }
    // Each two-register channel cut into one-register values, of which the first is used.
    for (unsigned int p = 0; m != f.Regs() && p < f.Passes(); ++p)
    {
        for (unsigned int c = 0; c < csarith::kChannels && f.Ok(); ++c)
        {
            CGen4CommonSplitInstruction* split = nullptr;
            f.Take(CGen4CommonSplitInstruction::Create(Platform(), GEN4_COMMONIL_OPCODE_SPLITREG,
                                                       GetExecutionSize(), m, f.Regs(), split));
            if (!f.Ok())
            {
                break;
            }
            for (unsigned int r = 0; r < m; ++r)
            {
                // With one-register values, r also reaches register 1, which exists only because
                // the message returned two registers a channel. Both pieces are defined by the
                // split, and the write-back uses register 0.
                const unsigned int reg = f.Table().S(0, c, p, r);
                split->SetRegSource(0, r, reg);
                split->SetRegDestination(r, 0, reg);
            }
            f.Append(split);
        }
    }
    if (f.Ok())
    {
        f.Take(WriteBackSampleResult(instruction, list));
    }
    return f.Result();
}

// The base halves body. It follows the same path as the family-7 one, but sends exactly the
// coordinates the resource needs, puts the bias or LOD before the reference, and emits the
// messages of a half for all passes before their splits. The kill runs half by half after the
// join.
RETVAL CGen4ChannelSerialShaderDecomposer::DecomposeSampleInstructionSIMD8(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    if (!csarith::Succeeded(CheckSamplingIndices(instruction, true)))
    {
        return csarith::kUnsupported;
    }
    const unsigned int sampler = instruction.GetSourceRegister(2).GetNumber();
    const unsigned int resource = instruction.GetSourceRegister(1).GetNumber();
    CFrame f(*this, instruction, list);
    const bool chromaKey = GetSamplerChromaKeyEnable(sampler);
    const unsigned int chromaMode = GetSamplerChromaKeyMode(sampler);
    const unsigned int type = GetShaderResourceType(resource);
    SSampledResource sampled;
    unsigned int n = 0;
    unsigned int sent = 0;
    if (!SampledResource(type, sampled) ||
        !BaseCounts(type, GhalWaBit(GlobalData(), kOneDimensionalWaByte, kOneDimensionalWaMask), n,
                    sent))
    {
        return csarith::kUnsupported;
    }
    // The form: the first message (for one coordinate), whether a three-coordinate message
    // exists, the bias or LOD and the reference operands.
    const unsigned int opcode = f.Opcode();
    const SOperand none = {false, 0, 0};
    const SOperand sourceW = {true, 0, 3};
    const SOperand source3 = {true, 3, 0};
    const SOperand source4 = {true, 4, 0};
    unsigned int first = 0;
    // Cleared for opcodes whose group has no three-coordinate message. For 114 the group starts at
    // 121, so three coordinates would give 123, which is already the first message of 113 and 115.
    bool three = true;
    SOperand level = none;
    SOperand reference = none;
    bool projective = false;
    bool zeroLevel = false;
    switch (opcode)
    {
    case 107:
        first = 126;
        break;
    case 111:
        first = 126, projective = true;
        break;
    case 113:
        // The zero level is written into S(0, 3) further down. The form is not projective, so the
        // slot is not needed for w.
        first = 123, reference = source3, zeroLevel = true;
        break;
    case 114:
        first = 121, three = false, level = sourceW, reference = source3;
        break;
    case 115:
        first = 123, level = sourceW, reference = source3;
        break;
    case 119:
        first = 121, three = false, level = source3, reference = source4, projective = true;
        break;
    case 120:
        first = 123, three = false, level = source3, reference = source4, projective = true;
        break;
    default:
        return csarith::kUnsupported;
    }
    // These two opcodes return the mask as a fifth result and end in a kill. The flag also selects
    // the result count and the kind of split.
    const bool killForm = opcode == 107 || opcode == 111;
    const bool cube = type == SHADER_RESOURCE_TYPE_TEXTURE_CUBE;
    const CGen4ChannelSerialShaderSymbolTable& t = f.Table();
    const unsigned int execution = GetExecutionSize();
    const unsigned int halves = t.GetRegSize();

    if (f.Predicated())
    {
        for (unsigned int c = 0; c < csarith::kChannels; ++c)
        {
            f.LoadDestination(0, c);
        }
    }
    for (unsigned int c = 0; c < n; ++c)
    {
        f.LoadSource(0, c);
    }
    ConstantSecondCoordinate(f, n, sent);
    // The register size bounds the loops over the halves, and only one or two is handled. The
    // loads above stay in the list when this refuses.
    if (halves != 1 && halves != 2)
    {
        f.Unsupported();
        return f.Result();
    }
    if (projective)
    {
        f.LoadSource(0, 3);
    }
    // The bias or LOD, then the reference.
    Load(f, level);
    Load(f, reference);
    if (cube && f.Ok())
    {
        f.Take(CubeMapTextureCoordinates(instruction, projective, list));
    }
    // Emitted after the cube step but before the splits, so that the constant is cut into halves
    // like any other operand.
    for (unsigned int p = 0; zeroLevel && p < f.Passes(); ++p)
    {
        f.MoveImmediate(SV(0, 3), p, csarith::kZero, false);
    }
    if (projective && (!cube || reference.present))
    {
        ProjectiveDivide(f, n, cube, reference.present ? reference.source : kNoSource);
    }
    // The extra operands of the message: the bias or LOD, then the reference.
    std::vector<SValue> extras;
    // The order in this vector is the order of the message sources after the coordinates. The
    // splits below walk the same vector, so an operand added here is cut and sent without further
    // changes.
    if (level.present || zeroLevel)
    {
        extras.push_back(zeroLevel ? SV(0, 3) : SV(level.source, level.channel));
    }
    if (reference.present)
    {
        extras.push_back(SV(reference.source, reference.channel));
    }
    if (halves == 2)
    {
        // The coordinates of every pass, then each extra operand for every pass.
        const unsigned int steps = f.Passes() * (sent + static_cast<unsigned int>(extras.size()));
        // With two passes, two coordinates and one extra operand there are six steps. Steps 0 to 3
        // are coordinates 0 and 1 of pass 0, then of pass 1; steps 4 and 5 are the extra operand
        // for pass 0 and pass 1.
        for (unsigned int step = 0; step < steps && f.Ok(); ++step)
        {
            const unsigned int coordinates = f.Passes() * sent;
            const unsigned int p =
                step < coordinates ? step / sent : (step - coordinates) % f.Passes();
            const SValue v =
                step < coordinates ? SV(0, step % sent) : extras[(step - coordinates) / f.Passes()];
            CGen4CommonSplitInstruction* split = nullptr;
            f.Take(CGen4CommonSplitInstruction::Create(Platform(), GEN4_COMMONIL_OPCODE_SPLITREG,
                                                       execution, 2, 1, split));
            if (!f.Ok())
            {
                break;
            }
            for (unsigned int h = 0; h < 2; ++h)
            {
                split->SetRegSource(0, h, f.Reg(v, p, h));
                split->SetRegDestination(h, 0, f.Reg(v, p, h));
            }
            f.Append(split);
        }
    }
    // Refuses plain sampling without a colour key, and three coordinates where the group has no
    // such message. It has to come before the opcode is computed, because the sum would otherwise
    // run into the next group. The loads and splits already emitted remain in the list.
    if ((killForm && !chromaKey) || (!three && sent == 3) || sent < 1 || sent > 3)
    {
        f.Unsupported();
        return f.Result();
    }
    // Opcode 115 with two coordinates gives 123 + 2 - 1 = 124.
    const GEN4_CSIL_OPCODE csil = static_cast<GEN4_CSIL_OPCODE>(first + sent - 1);
    const unsigned int results = killForm ? 5 : 4;
    const SShaderSourceRegisterToken& address = instruction.GetSourceRegister(0);
    const SShaderSourceRegisterToken& referenceToken =
        instruction.GetSourceRegister(reference.present ? reference.source : 0);
    for (unsigned int h = 0; h < halves; ++h)
    {
        for (unsigned int p = 0; p < f.Passes() && f.Ok(); ++p)
        {
            CGen4CSSampleInstruction* in = nullptr;
            f.Take(CGen4CSSampleInstruction::Create(Platform(), csil, execution, 1, in));
            if (!f.Ok())
            {
                break;
            }
            // The expected sources are the coordinates, the extra operands and R0. On a mismatch
            // the instruction is deleted here, since it was never appended, and the failed result
            // also ends the later halves.
            if (in->GetNumRegSources() != sent + extras.size() + 1 ||
                in->GetNumRegDestinations() != 1 || in->GetDestinationRegSize(0) != results)
            {
                CGen4CSSampleInstruction::Delete(in);
                f.Unsupported();
                break;
            }
            for (unsigned int k = 0; k < 4; ++k)
            {
                // The colours land in the registers of half h that held the coordinates, so the
                // messages of the other half still read their own inputs unharmed.
                in->SetRegDestination(0, k, t.S(0, k, p, h));
            }
            if (killForm)
            {
                in->SetRegDestination(0, 4, t.S(1, 0, p, h));
            }
            for (unsigned int c = 0; c < sent; ++c)
            {
                in->SetRegSource(c, 0, t.S(0, c, p, h));
            }
            for (unsigned int i = 0; i < extras.size(); ++i)
            {
                // The extra operands start right after the coordinates: with two coordinates the
                // first one is source 2, and R0 follows the last.
                in->SetRegSource(sent + i, 0, f.Reg(extras[i], p, h));
            }
            in->SetRegSource(sent + static_cast<unsigned int>(extras.size()), 0, t.PayloadR0(p));
            in->SetSecondHalf(h != 0);
            in->SetAddressNegate(address.GetNegateEnable());
            in->SetAddressAbsolute(address.GetAbsoluteEnable());
            in->SetAddressOffsetImmediate(
                sampled.offsets[0] ? static_cast<long>(instruction.GetSourceAddressOffsetU()) : 0,
                sampled.offsets[1] ? static_cast<long>(instruction.GetSourceAddressOffsetV()) : 0,
                sampled.offsets[2] ? static_cast<long>(instruction.GetSourceAddressOffsetW()) : 0);
            if (reference.present)
            {
                in->SetReferenceNegate(referenceToken.GetNegateEnable());
                in->SetReferenceAbsolute(referenceToken.GetAbsoluteEnable());
            }
            in->SetResourceIndex(resource);
            in->SetSamplerIndex(sampler);
            f.Append(in);
        }
        // The result splits of the half: none for the projective compare forms.
        const bool splits = opcode != 119 && opcode != 120;
        // The splits wait until the messages of all passes of this half are out, unlike the
        // family-7 body, which splits after each message.
        for (unsigned int p = 0; splits && p < f.Passes() && f.Ok(); ++p)
        {
            CGen4CommonSplitInstruction* split = nullptr;
            f.Take(CGen4CommonSplitInstruction::Create(
                Platform(),
                killForm ? GEN4_COMMONIL_OPCODE_SPLITREG : GEN4_COMMONIL_OPCODE_SPLITREG_PRUNEABLE,
                execution, results, 1, split));
            if (!f.Ok())
            {
                break;
            }
            for (unsigned int k = 0; k < results; ++k)
            {
                // The same register choice as for the message destinations; the two must change
                // together.
                const unsigned int reg = k < 4 ? t.S(0, k, p, h) : t.S(1, 0, p, h);
                split->SetRegSource(0, k, reg);
                split->SetRegDestination(k, 0, reg);
            }
            split->SetSecondHalf(h != 0);
            f.Append(split);
        }
    }
    for (unsigned int p = 0; halves == 2 && p < f.Passes(); ++p)
    {
        for (unsigned int c = 0; c < csarith::kChannels && f.Ok(); ++c)
        {
            CGen4CommonJoinInstruction* join = nullptr;
            f.Take(CGen4CommonJoinInstruction::Create(Platform(), GEN4_COMMONIL_OPCODE_JOINREG,
                                                      execution, 1, 2, join));
            if (!f.Ok())
            {
                break;
            }
            for (unsigned int h = 0; h < 2; ++h)
            {
                // Both halves of a colour channel become one value of two registers again, under
                // the same register numbers, so the write-back can treat it as full width. The
                // mask is not joined, because the kill below reads it by halves.
                join->SetRegDestination(0, h, t.S(0, c, p, h));
                join->SetRegSource(h, 0, t.S(0, c, p, h));
            }
            f.Append(join);
        }
    }
    // The kill, half by half: the mask inverted in mode 1, then the kill, each every pass.
    for (unsigned int h = 0; killForm && h < halves; ++h)
    {
        // The inversion works in place on the mask of this half and must precede its kill. In the
        // other modes the loop is skipped and the kill reads the mask as returned.
        for (unsigned int p = 0; chromaMode == 1 && p < f.Passes() && f.Ok(); ++p)
        {
            CGen4CSALUInstruction* invert = nullptr;
            f.Take(CGen4CSALUInstruction::Create(Platform(), GEN4_CSIL_OPCODE_NOT, 8, 1, false,
                                                 invert));
            if (!f.Ok())
            {
                break;
            }
            invert->SetRegDestination(0, 0, t.S(1, 0, p, h));
            invert->SetRegSource(0, 0, t.S(1, 0, p, h));
            invert->SetSecondHalf(h != 0);
            f.Append(invert);
        }
        for (unsigned int p = 0; p < f.Passes() && f.Ok(); ++p)
        {
            CGen4CSComparisonInstruction* kill = nullptr;
            f.Take(CGen4CSComparisonInstruction::Create(
                Platform(), GEN4_CSIL_OPCODE_DISCARD_KILLPIX, execution, 1, kill));
            if (!f.Ok())
            {
                break;
            }
            // R0 of the pass and the mask of this half are the two inputs, the same pairing as in
            // the family-7 body.
            kill->SetRegSource(0, 0, t.PayloadR0(p));
            kill->SetRegSource(1, 0, t.S(1, 0, p, h));
            kill->SetSecondHalf(h != 0);
            f.Append(kill);
        }
    }
    // The write-back appends to the list itself, so it is reached only if every earlier step
    // succeeded; otherwise the first failure is returned below.
    if (f.Ok())
    {
        f.Take(WriteBackSampleResult(instruction, list, true));
    }
    return f.Result();
}
} // namespace GHAL3D
