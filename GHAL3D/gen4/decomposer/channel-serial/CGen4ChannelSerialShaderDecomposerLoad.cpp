// CGen4ChannelSerialShaderDecomposerLoad.cpp: the two sampler messages of the channel-serial
// decomposer that read a resource without a sampler.
//
// The texel load (IR 106 and 127): integer coordinates, the mip level and the constant texel
// offsets sent in one load message per pass, the response split into one value per channel
// and the swizzled channels moved into the destination under its mask, saturate and predicate.
//
// Families 3, 4 and 6 send the messages 129 to 132, which answer two registers a channel at
// every width (the halves split apart at eight pixels); family 7 sends 140 and 141, which
// answer the width's own registers, and gives the coordinate slots no load fills a definition.
//
// The resource-information query (IR 121 floats, 122 unsigned integers, 123 the reciprocals of
// the extents): the mip level sent in one message per pass, the answer split per channel and
// each written channel copied, converted or inverted as the opcode and the family ask.
#include "GHAL3D/GhalInterface.h"
#include "GHAL3D/gen4/decomposer/channel-serial/CGen4ChannelSerialArithmeticFrame.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSSampleInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonSplitJoinInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4InitInstruction.h"
#include "GHAL3D/shader/CShaderDecl.h"

namespace GHAL3D
{
using csarith::CFrame;
using csarith::DV;
using csarith::SV;
using csarith::SValue;

namespace
{
// One resource type's load: the opcodes of the base and of family 7, the coordinates loaded,
// the family-7 coordinate positions, whether the mip level goes along, the texel offsets.
struct SLoadForm
{
    // Sent for every family but 7. On that path the message carries exactly `coordinates` slots,
    // plus the mip level when there is one.
    unsigned int baseOpcode;
    unsigned int opcode7;
    // Channels of source 0 that are really loaded, counted from channel 0.
    unsigned int coordinates;
    // This can exceed `coordinates`: a one-dimensional load fills slot 0 only but still sends
    // slots 0, 1 and 2, so the other two must be given a definition first.
    unsigned int slots7;
    // The level is taken from channel 3 of source 0 and follows the last coordinate slot.
    bool mipLevel;
    // One entry each for U, V and W. An offset whose entry is false goes out as 0, whatever the
    // instruction holds.
    bool offsets[3];
};

// The type's numeric value is the row index, so the rows must stay in the order of the
// enumeration. On failure `out` is left untouched.
bool LoadForm(unsigned int type, SLoadForm& out)
{
    static const SLoadForm kForms[7] = {
        {0, 0, 0, 0, false, {false, false, false}},     // none
        {132, 141, 1, 1, false, {false, false, false}}, // one coordinate, no mip levels
        {129, 140, 1, 3, true, {true, false, false}},   // one-dimensional
        {130, 140, 2, 3, true, {true, false, false}},   // one-dimensional array
        {130, 140, 2, 3, true, {true, true, false}},    // two-dimensional
        {131, 140, 3, 3, true, {true, true, false}},    // two-dimensional array
        {131, 140, 3, 3, true, {true, true, true}},     // three-dimensional
    };
    // This must come before the lookup, since the table has seven rows and a type of 7 or more
    // would read past its end.
    if (type == SHADER_RESOURCE_TYPE_NONE || type >= 7)
    {
        return false;
    }
    out = kForms[type];
    return true;
}

// The message's response of pass p in S(0, 0..3, p) at m registers a channel: the response
// split (COMMONIL 29) and, when m is not the width's register count, each channel's halves
// split apart so that register 0 holds the channel (COMMONIL 30).
void SplitResponse(CFrame& f, unsigned int p, unsigned int m)
{
    // After a failed message m is 0, so nothing may be built from it; the frame's state is tested
    // before m is used.
    if (!f.Ok())
    {
        return;
    }
    CGen4ChannelSerialShaderDecomposer& cs = f.Decomposer();
    CGen4CommonSplitInstruction* split = nullptr;
    f.Take(CGen4CommonSplitInstruction::Create(cs.Platform(),
                                               GEN4_COMMONIL_OPCODE_SPLITREG_PRUNEABLE,
                                               cs.GetExecutionSize(), 4 * m, m, split));
    if (!f.Ok())
    {
        return;
    }
    // Register r of the block belongs to channel r / m, register r % m. With m = 2, r = 5 is the
    // second register of channel 2.
    for (unsigned int r = 0; r < 4 * m && r < split->GetSourceRegSize(0); ++r)
    {
        split->SetRegSource(0, r, f.Table().S(0, r / m, p, r % m));
    }
    // The destinations name the very registers the source names, so the split only turns one block
    // of 4 * m registers into four values of m registers.
    for (unsigned int c = 0; c < 4 && c < split->GetNumRegDestinations(); ++c)
    {
        for (unsigned int j = 0; j < m && j < split->GetDestinationRegSize(c); ++j)
        {
            split->SetRegDestination(c, j, f.Table().S(0, c, p, j));
        }
    }
    f.Append(split);
}

// Splits each channel's m registers again into pieces of the width's own register count. It is
// called only when the two counts differ, as with m = 2 and one register at eight pixels.
void SplitHalves(CFrame& f, unsigned int p, unsigned int m)
{
    CGen4ChannelSerialShaderDecomposer& cs = f.Decomposer();
    for (unsigned int c = 0; c < 4; ++c)
    {
        if (!f.Ok())
        {
            return;
        }
        CGen4CommonSplitInstruction* half = nullptr;
        f.Take(CGen4CommonSplitInstruction::Create(cs.Platform(), GEN4_COMMONIL_OPCODE_SPLITREG,
                                                   cs.GetExecutionSize(), m, f.Regs(), half));
        if (!f.Ok())
        {
            return;
        }
        // Source register k and destination k are the same S(0, c, p, k), so after the split
        // register 0 stands on its own and can be read as the whole channel.
        for (unsigned int k = 0; k < m; ++k)
        {
            if (k < half->GetSourceRegSize(0))
            {
                half->SetRegSource(0, k, f.Table().S(0, c, p, k));
            }
            if (k < half->GetNumRegDestinations())
            {
                half->SetRegDestination(k, 0, f.Table().S(0, c, p, k));
            }
        }
        f.Append(half);
    }
}

// The message of `opcode` for pass p: destination S(0, 0..3, p) at the message's registers
// a channel, sources S(0, i) for each position, then the header. Answers m (0 when nothing
// was appended).
unsigned int AppendMessage(CFrame& f, unsigned int opcode, const unsigned int* positions,
                           unsigned int count, const bool offsets[3], bool addressMarks,
                           unsigned int p)
{
    if (!f.Ok())
    {
        return 0;
    }
    CGen4ChannelSerialShaderDecomposer& cs = f.Decomposer();
    const CShaderInstruction& instruction = f.Instruction();
    CGen4CSSampleInstruction* in = nullptr;
    f.Take(CGen4CSSampleInstruction::Create(cs.Platform(), static_cast<GEN4_CSIL_OPCODE>(opcode),
                                            cs.GetExecutionSize(), f.Regs(), in));
    if (!f.Ok())
    {
        return 0;
    }
    const unsigned int m = in->GetRegistersPerChannel();
    // The code below indexes by m and by count, so the instruction's shape is verified first: one
    // or two registers a channel, one source more than the positions for the header, and a single
    // destination of four channels.
    if (m == 0 || m > 2 || in->GetNumRegSources() != count + 1 ||
        in->GetNumRegDestinations() != 1 || in->GetDestinationRegSize(0) != 4 * m)
    {
        // The instruction has not been appended, so it still belongs to this function and has to
        // be deleted here.
        CGen4CSSampleInstruction::Delete(in);
        f.Unsupported();
        return 0;
    }
    for (unsigned int r = 0; r < 4 * m; ++r)
    {
        in->SetRegDestination(0, r, f.Table().S(0, r / m, p, r % m));
    }
    // Message slot i reads the channel positions[i], so slots and channels may differ: with
    // positions {0, 3}, slot 1 carries channel 3. These are symbols the response of the same pass
    // overwrites, so a pass must read only its own p.
    for (unsigned int i = 0; i < count; ++i)
    {
        f.Src(*in, i, SV(0, positions[i]), p);
    }
    // The header takes the index after the last position, which is the extra source counted in the
    // check above.
    in->SetRegSource(count, 0, f.Table().PayloadR0(p));
    // The texel load asks for this; the information query passes false, and then neither the
    // source marks nor any texel offset is set on the message.
    if (addressMarks)
    {
        const SShaderSourceRegisterToken& address = instruction.GetSourceRegister(0);
        in->SetAddressNegate(address.GetNegateEnable());
        in->SetAddressAbsolute(address.GetAbsoluteEnable());
        in->SetAddressOffsetImmediate(
            offsets[0] ? static_cast<long>(instruction.GetSourceAddressOffsetU()) : 0,
            offsets[1] ? static_cast<long>(instruction.GetSourceAddressOffsetV()) : 0,
            offsets[2] ? static_cast<long>(instruction.GetSourceAddressOffsetW()) : 0);
    }
    // IR source 1 names the resource; its number is used directly as the index.
    in->SetResourceIndex(instruction.GetSourceRegister(1).GetNumber());
    f.Append(in);
    return f.Ok() ? m : 0;
}

// The texel load of either body (family7: the family-7 messages and payload).
RETVAL DecomposeLoad(CGen4ChannelSerialShaderDecomposer& cs, const CShaderInstruction& instruction,
                     CGen4LIRInstructionList* list, bool family7)
{
    CFrame f(cs, instruction, list);
    f.Take(CGen4ChannelSerialShaderDecomposer::CheckSamplingIndices(instruction, false));
    SLoadForm form{};
    // The type is looked up only once the index check has passed, because the lookup uses that
    // same register number.
    if (f.Ok() &&
        !LoadForm(cs.GetShaderResourceType(instruction.GetSourceRegister(1).GetNumber()), form))
    {
        f.Unsupported();
    }
    if (!f.Ok())
    {
        return f.Result();
    }
    // The final moves write only the lanes the predicate selects, so the other lanes must already
    // hold the old destination. Without a predicate the loop ends at once and nothing is loaded.
    const auto loadOldDestination = [&f]
    {
        for (unsigned int c = 0; f.Predicated() && c < 4; ++c)
        {
            f.LoadDestination(0, c);
        }
    };
    // The order matters here: every channel of S(0) is first given a definition in each pass, and
    // the source loads below then replace the ones they fill. Placed after those loads, the
    // definitions would come between the loaded coordinates and the message.
    if (family7)
    {
        loadOldDestination();
        for (unsigned int c = 0; c < 4; ++c)
        {
            for (unsigned int p = 0; p < f.Passes(); ++p)
            {
                if (!f.Ok())
                {
                    break;
                }
                CGen4InitInstruction* init = nullptr;
                f.Take(CGen4InitInstruction::Create(cs.Platform(), GEN4_INITIL_OPCODE_REGISTER,
                                                    f.Regs(), init));
                if (f.Ok())
                {
                    f.Dst(*init, 0, SV(0, c), p);
                    f.Append(init);
                }
            }
        }
    }
    // Only the channels the resource type uses are loaded; the remaining family-7 slots keep the
    // definition made above.
    for (unsigned int c = 0; c < form.coordinates; ++c)
    {
        f.LoadSource(0, c);
    }
    if (form.mipLevel)
    {
        f.LoadSource(0, 3);
    }
    if (!family7)
    {
        loadOldDestination();
    }
    unsigned int positions[4] = {};
    unsigned int count = 0;
    // For a one-dimensional texture the base path sends channels {0, 3} and family 7 sends {0, 1,
    // 2, 3}. For a two-dimensional array both send {0, 1, 2, 3}.
    const unsigned int slots = family7 ? form.slots7 : form.coordinates;
    for (unsigned int i = 0; i < slots; ++i)
    {
        positions[count++] = i;
    }
    if (form.mipLevel)
    {
        positions[count++] = 3;
    }
    const unsigned int opcode = family7 ? form.opcode7 : form.baseOpcode;
    unsigned int m = 0;
    // All passes use the same opcode and width, so they agree on m and the value kept from the
    // last one serves the splits of all of them.
    for (unsigned int p = 0; p < f.Passes(); ++p)
    {
        m = AppendMessage(f, opcode, positions, count, form.offsets, true, p);
    }
    for (unsigned int p = 0; p < f.Passes(); ++p)
    {
        SplitResponse(f, p, m);
    }
    // Skipped when the message already answers the width's own register count, since each channel
    // then is one complete value.
    for (unsigned int p = 0; m != f.Regs() && p < f.Passes(); ++p)
    {
        SplitHalves(f, p, m);
    }
    // Two bits for each destination channel, the lowest pair for channel 0. With 0xE4, channel 2
    // reads (0xE4 >> 4) & 3 = 2, the identity; with 0x00 every channel reads channel 0.
    const uint32_t swizzle = instruction.GetSourceRegister(1).GetSwizzle().m_value;
    for (unsigned int p = 0; p < f.Passes(); ++p)
    {
        for (unsigned int c = 0; c < csarith::kChannels; ++c)
        {
            if (!f.Enabled(c))
            {
                continue;
            }
            const SValue from = SV(0, (swizzle >> (2 * c)) & 3);
            // A plain copy is enough only when there is neither a clamp nor a predicate to carry;
            // otherwise an explicit FMOV is built below.
            if (!f.Saturate() && !f.Predicated())
            {
                f.Copy(DV(0, c), from, p);
                continue;
            }
            if (f.Predicated())
            {
                // Loaded anew for each channel because this loop runs the channels inside the
                // pass.
                f.LoadPredicate(c);
            }
            CGen4CSALUInstruction* in = f.Alu(GEN4_CSIL_OPCODE_FMOV, f.Predicated());
            if (in == nullptr || (f.Predicated() && !f.Predicate(in, p)))
            {
                continue;
            }
            f.Dst(*in, 0, DV(0, c), p);
            f.Src(*in, 0, from, p);
            in->SetDestinationSaturate(0, f.Saturate());
            f.Append(in);
        }
    }
    f.StoreChannels();
    return f.Result();
}

// ----- resource information -----

enum class EResinfoFamily
{
    // Messages 137 and 139. Answers to 121 and 123 are used without UTOF, so the reciprocal is
    // taken straight from the answer.
    FAMILY_3,
    // The same messages, but answers to 121 and 123 are converted from unsigned integers before
    // any reciprocal.
    FAMILY_4_6,
    // Message 157 for all three queries. The answer is taken as unsigned integers, and the
    // reciprocals are appended only after every channel of every pass has been converted.
    FAMILY_7,
};

// How many of the answer's leading channels are extents; 0 for a type without them.
unsigned int ExtentChannels(unsigned int type)
{
    // For the array types the channel after the extents is left out of the count, so query 123
    // does not invert it.
    switch (type)
    {
    case SHADER_RESOURCE_TYPE_TEXTURE_1D:
    case SHADER_RESOURCE_TYPE_TEXTURE_1D_ARRAY:
        return 1;
    case SHADER_RESOURCE_TYPE_TEXTURE_2D:
    case SHADER_RESOURCE_TYPE_TEXTURE_2D_ARRAY:
    case SHADER_RESOURCE_TYPE_TEXTURE_CUBE:
        return 2;
    case SHADER_RESOURCE_TYPE_TEXTURE_3D:
        return 3;
    default:
        return 0;
    }
}

// The byte handed to GhalWaBit with each of the two masks below.
constexpr unsigned int kResinfoWaByte = 19;
constexpr unsigned char kOneDimensionalHeightWaMask = 0x04;
constexpr unsigned char kFloatAnswerWaMask = 0x80;

// dst := op(src) for pass p (CSIL 3, 4 or 11, unpredicated).
void Convert(CFrame& f, GEN4_CSIL_OPCODE opcode, const SValue& dst, const SValue& src,
             unsigned int p)
{
    CGen4CSALUInstruction* in = f.Alu(opcode, false);
    if (in == nullptr)
    {
        return;
    }
    f.Dst(*in, 0, dst, p);
    f.Src(*in, 0, src, p);
    f.Append(in);
}

RETVAL DecomposeResinfo(CGen4ChannelSerialShaderDecomposer& cs,
                        const CShaderInstruction& instruction, CGen4LIRInstructionList* list,
                        EResinfoFamily family)
{
    CFrame f(cs, instruction, list);
    const unsigned int op = f.Opcode();
    // Other opcodes are refused before anything is added to the list.
    if (op < 121 || op > 123)
    {
        return csarith::kUnsupported;
    }
    f.Take(CGen4ChannelSerialShaderDecomposer::CheckSamplingIndices(instruction, false));
    if (!f.Ok())
    {
        return f.Result();
    }
    // Where this bit is set, family 3 also asks for query 122 with message 137, and FTOU turns its
    // float answer into integers.
    const bool floatAnswerWa = family == EResinfoFamily::FAMILY_3 &&
                               GhalWaBit(cs.GlobalData(), kResinfoWaByte, kFloatAnswerWaMask);
    const bool heightWa = family != EResinfoFamily::FAMILY_7 &&
                          GhalWaBit(cs.GlobalData(), kResinfoWaByte, kOneDimensionalHeightWaMask);
    // Family 7 keeps this opcode for all three queries, so they differ only in what is done with
    // the answer.
    unsigned int opcode = 157;
    if (family != EResinfoFamily::FAMILY_7)
    {
        // The condition groups as (op == 122 and no float answer): only then is 139 sent, in all
        // other cases 137.
        opcode = op == 122 && !floatAnswerWa ? 139 : 137;
    }
    // The mip level is channel 0 of source 0 and the message's only position; the header follows
    // it.
    f.LoadSource(0, 0);
    const unsigned int position = 0;
    const bool noOffsets[3] = {false, false, false};
    unsigned int m = 0;
    for (unsigned int p = 0; p < f.Passes(); ++p)
    {
        m = AppendMessage(f, opcode, &position, 1, noOffsets, false, p);
    }
    for (unsigned int p = 0; p < f.Passes(); ++p)
    {
        SplitResponse(f, p, m);
    }
    for (unsigned int p = 0; m != f.Regs() && p < f.Passes(); ++p)
    {
        SplitHalves(f, p, m);
    }
    const unsigned int type =
        cs.GetShaderResourceType(instruction.GetSourceRegister(1).GetNumber());
    const unsigned int extents = ExtentChannels(type);
    // The base families refuse a type without extents for all three queries. Family 7 refuses it
    // further down, and only for 123.
    if (family != EResinfoFamily::FAMILY_7 && extents == 0)
    {
        f.Unsupported();
    }
    const uint32_t swizzle = instruction.GetSourceRegister(1).GetSwizzle().m_value;
    const auto source = [swizzle](unsigned int c) { return (swizzle >> (2 * c)) & 3; };
    for (unsigned int p = 0; p < f.Passes(); ++p)
    {
        for (unsigned int c = 0; c < csarith::kChannels; ++c)
        {
            if (!f.Enabled(c))
            {
                continue;
            }
            const unsigned int s = source(c);
            // The test is on the channel read, not the one written. On a two-dimensional texture a
            // destination w swizzled to channel 1 is therefore inverted, and a destination x
            // swizzled to channel 2 is not.
            const bool extent = s < extents;
            if (family == EResinfoFamily::FAMILY_7)
            {
                if (op == 122)
                {
                    f.Copy(DV(0, c), SV(0, s), p);
                }
                else
                {
                    Convert(f, GEN4_CSIL_OPCODE_UTOF, DV(0, c), SV(0, s), p);
                }
                continue;
            }
            // The answer's channel 1 is replaced by zero before it is read below. A
            // one-dimensional texture has a single extent, so this zero is never inverted. Arrays
            // are not touched.
            if (heightWa && type == SHADER_RESOURCE_TYPE_TEXTURE_1D && s == 1)
            {
                f.MoveImmediate(SV(0, 1), p, 0, false);
            }
            if (family == EResinfoFamily::FAMILY_3)
            {
                if (op == 122 && floatAnswerWa)
                {
                    Convert(f, GEN4_CSIL_OPCODE_FTOU, DV(0, c), SV(0, s), p);
                }
                else if (op == 123 && extent)
                {
                    Convert(f, GEN4_CSIL_OPCODE_FRCP, DV(0, c), SV(0, s), p);
                }
                else
                {
                    f.Copy(DV(0, c), SV(0, s), p);
                }
                continue;
            }
            if (op == 122)
            {
                f.Copy(DV(0, c), SV(0, s), p);
                continue;
            }
            // FRCP works on floats, so the conversion has to come first: an extent of 256 becomes
            // 256.0 and then 0.00390625, in place in the destination.
            Convert(f, GEN4_CSIL_OPCODE_UTOF, DV(0, c), SV(0, s), p);
            if (op == 123 && extent)
            {
                Convert(f, GEN4_CSIL_OPCODE_FRCP, DV(0, c), DV(0, c), p);
            }
        }
    }
    // The destination now holds converted floats, so the reciprocal is taken in place. The same
    // swizzle test picks the channels as in the base families.
    if (family == EResinfoFamily::FAMILY_7 && op == 123)
    {
        if (extents == 0)
        {
            f.Unsupported();
        }
        for (unsigned int p = 0; p < f.Passes(); ++p)
        {
            for (unsigned int c = 0; c < csarith::kChannels; ++c)
            {
                if (f.Enabled(c) && source(c) < extents)
                {
                    Convert(f, GEN4_CSIL_OPCODE_FRCP, DV(0, c), DV(0, c), p);
                }
            }
        }
    }
    f.StoreChannels();
    return f.Result();
}
} // namespace

RETVAL
CGen4ChannelSerialShaderDecomposer::DecomposeLoadInstruction(const CShaderInstruction& instruction,
                                                             CGen4LIRInstructionList* list)
{
    return DecomposeLoad(*this, instruction, list, false);
}

// Family 7 shares the whole body with the other families; the flag selects the opcodes, the slot
// count and the early definitions.
RETVAL CGen5_75ChannelSerialShaderDecomposer::DecomposeLoadInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    return DecomposeLoad(*this, instruction, list, true);
}

RETVAL CGen4_0ChannelSerialShaderDecomposer::DecomposeResinfoInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    return DecomposeResinfo(*this, instruction, list, EResinfoFamily::FAMILY_3);
}

RETVAL CGen4_5ChannelSerialShaderDecomposer::DecomposeResinfoInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    return DecomposeResinfo(*this, instruction, list, EResinfoFamily::FAMILY_4_6);
}

RETVAL CGen5_75ChannelSerialShaderDecomposer::DecomposeResinfoInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    return DecomposeResinfo(*this, instruction, list, EResinfoFamily::FAMILY_7);
}
} // namespace GHAL3D
