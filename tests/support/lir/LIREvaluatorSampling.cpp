// LIREvaluatorSampling.cpp: the channel-serial sampler messages answered from the test's
// texture function, each recorded with the values it sends per channel.
#include <cstring>

#include "GHAL3D/gen4/lir/instructions/CGen4CSSampleInstruction.h"
#include "support/lir/LIREvaluator.h"

using namespace GHAL3D;

namespace lirtest
{
namespace
{
// How a message's register sources (the header excluded) take the modifiers: the first
// `address` take the address modifiers, source `reference` (when it is below the count) the
// reference modifiers; `integer` marks the texel loads, whose coordinates are integers.
struct SMessageLayout
{
    unsigned int address;
    unsigned int reference;
    bool integer;
};

constexpr unsigned int kNone = 0xFFFFFFFFu;

SMessageLayout LayoutOf(unsigned int opcode, unsigned int sources)
{
    if (opcode >= 107 && opcode <= 109)
    {
        return {opcode - 106, kNone, false};
    }
    if (opcode >= 110 && opcode <= 112)
    {
        return {opcode - 109, kNone, false};
    }
    if (opcode == 113 || opcode == 114)
    {
        return {opcode - 111, kNone, false};
    }
    if (opcode >= 115 && opcode <= 117)
    {
        return {opcode - 114, kNone, false};
    }
    if (opcode >= 118 && opcode <= 120)
    {
        return {opcode - 117, opcode - 117, false};
    }
    // The comparisons with a bias or LOD: the modifiers reach that slot too.
    if (opcode == 121 || opcode == 122)
    {
        return {opcode - 119, opcode - 119, false};
    }
    if (opcode >= 123 && opcode <= 125)
    {
        return {opcode - 121, opcode - 121, false};
    }
    if (opcode >= 126 && opcode <= 128)
    {
        return {opcode - 125, kNone, false};
    }
    if ((opcode >= 129 && opcode <= 136) || opcode == 140 || opcode == 141)
    {
        return {sources, kNone, true};
    }
    if (opcode >= 142 && opcode <= 145)
    {
        return {opcode - 141, kNone, false};
    }
    if (opcode >= 149 && opcode <= 151)
    {
        return {opcode - 148, kNone, false};
    }
    if (opcode == 153 || opcode == 155 || opcode == 156)
    {
        return {4, 4, false};
    }
    if ((opcode >= 146 && opcode <= 148) || opcode == 152 || opcode == 154)
    {
        return {4, kNone, false};
    }
    return {sources, kNone, false};
}

bool IsKillMaskForm(unsigned int opcode)
{
    return (opcode >= 126 && opcode <= 128) || (opcode >= 149 && opcode <= 151);
}
} // namespace

float CLIREvaluator::SSampleCall::Value(unsigned int i, unsigned int c) const
{
    const uint32_t bits = i < payload.size() && c < payload[i].size() ? payload[i][c] : 0;
    float value = 0;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

bool CLIREvaluator::RunTextureSample(const CGen4LIRInstruction& in)
{
    const CGen4CSSampleInstruction& s = static_cast<const CGen4CSSampleInstruction&>(in);
    // A message of one-register operands carries eight channels whatever its execution size.
    const unsigned int operand = in.GetNumRegSources() != 0 ? in.GetSourceRegSize(0) : 0;
    const unsigned int e =
        in.GetExecutionSize() < kLanes * operand ? in.GetExecutionSize() : kLanes * operand;
    const unsigned int results = IsKillMaskForm(s.GetOpcode()) ? 5 : 4;
    const unsigned int size = in.GetNumRegDestinations() == 1 ? in.GetDestinationRegSize(0) : 0;
    // The channels of the write mask; with two registers per channel a pruned destination
    // holds only theirs, one after the other, else every channel keeps its place.
    const uint32_t writeMask = s.GetWriteMask() & 15;
    unsigned int written = 0;
    for (unsigned int k = 0; k < 4; ++k)
    {
        written += (writeMask >> k) & 1;
    }
    const unsigned int m =
        s.GetRegistersPerChannel() == 2 && size == (written + results - 4) * 2 ? 2 : size / results;
    const bool packed = size != m * results;
    const unsigned int registers = in.GetNumRegSources() - in.GetNumPredicateRegSources();
    if (e == 0 || e > 16 || m == 0 || (packed && size != (written + results - 4) * m) ||
        registers == 0 || (e + kLanes - 1) / kLanes > m || (in.GetSecondHalf() && e > kLanes))
    {
        return Fail(in, "a channel-serial sampler message of a form it does not know");
    }
    SSampleCall call;
    call.opcode = s.GetOpcode();
    call.resource = s.GetResourceIndex();
    call.sampler = s.GetSamplerIndex();
    call.executionSize = e;
    call.secondHalf = in.GetSecondHalf();
    for (unsigned int i = 0; i < 3; ++i)
    {
        call.offsets[i] = s.GetAddressOffset(i);
    }
    // The channels of the message: those of its half of the execution mask.
    const uint32_t width = (1u << e) - 1;
    const uint32_t mask = in.GetNoMask() ? 0xFFFFFFFFu : m_Mask;
    call.channels = (call.secondHalf ? mask >> kLanes : mask) & width;
    if (!call.secondHalf)
    {
        call.channels &= Channels(in);
    }
    const unsigned int sources = registers - 1; // the last source is the header
    const SMessageLayout layout = LayoutOf(call.opcode, sources);
    const EType type = layout.integer ? TYPE_D : TYPE_F;
    for (unsigned int i = 0; i < sources; ++i)
    {
        std::vector<uint32_t> values(e, 0);
        const unsigned int regs = in.GetSourceRegSize(i);
        for (unsigned int c = 0; c < e; ++c)
        {
            if (((call.channels >> c) & 1) == 0 || c / kLanes >= regs)
            {
                continue;
            }
            uint32_t value = m_Registers[in.GetRegSource(i, c / kLanes)][c % kLanes];
            if (i < layout.address)
            {
                value = Modify(value, type, s.GetAddressAbsolute(), s.GetAddressNegate());
            }
            else if (i == layout.reference)
            {
                value = Modify(value, TYPE_F, s.GetReferenceAbsolute(), s.GetReferenceNegate());
            }
            values[c] = value;
        }
        call.payload.push_back(values);
    }
    // The answers, written after every source is read (the response may overlay them).
    std::vector<std::array<uint32_t, 5>> answers(e);
    uint32_t keyed = 0;
    for (unsigned int c = 0; c < e; ++c)
    {
        if (((call.channels >> c) & 1) != 0)
        {
            answers[c] = m_Texture(call, c);
            keyed |= answers[c][4] != 0 ? 1u << c : 0;
        }
    }
    // Only the channels of the write mask are written.
    for (unsigned int c = 0; c < e; ++c)
    {
        if (((call.channels >> c) & 1) == 0)
        {
            continue;
        }
        unsigned int place = 0;
        for (unsigned int k = 0; k < 4; ++k)
        {
            if (((writeMask >> k) & 1) != 0)
            {
                m_Registers[in.GetRegDestination(0, place * m + c / kLanes)][c % kLanes] =
                    answers[c][k];
            }
            place += packed && ((writeMask >> k) & 1) == 0 ? 0 : 1;
        }
    }
    if (results == 5)
    {
        const unsigned int fifth = packed ? written : 4;
        for (unsigned int r = 0; r < m; ++r)
        {
            m_Registers[in.GetRegDestination(0, fifth * m + r)].fill(keyed);
        }
    }
    m_SampleCalls.push_back(std::move(call));
    return true;
}
} // namespace lirtest
