// LIREvaluatorCPSampling.cpp: the channel-parallel sampler messages of the LIR evaluator: the
// record of every message with its operand values, and the resource-information answers from
// the test's resource sizes.
#include <algorithm>
#include <cstring>

#include "GHAL3D/gen4/lir/instructions/CGen4CPSampleInstruction.h"
#include "support/lir/LIREvaluator.h"

using namespace GHAL3D;

namespace lirtest
{
namespace
{
uint32_t FloatWord(float value)
{
    uint32_t word = 0;
    std::memcpy(&word, &value, sizeof(word));
    return word;
}
} // namespace

// Each message is recorded once its sources are read, whether or not it is answered here. A false
// return means a source could not be read, and nothing is recorded then. True with done still
// false means the message was recorded but no destination was written.
bool CLIREvaluator::RunCPSampling(const CGen4LIRInstruction& in, bool& done)
{
    done = false;
    const CGen4CPSampleInstruction& s = static_cast<const CGen4CPSampleInstruction&>(in);
    SCPSampleMessage message;
    message.opcode = s.GetOpcode();
    message.resource = s.GetResourceIndex();
    message.sampler = s.GetSamplerIndex();
    message.modifiers = (s.GetAddressNegate() ? 1 : 0) | (s.GetAddressAbsolute() ? 2 : 0) |
                        (s.GetReferenceNegate() ? 4 : 0) | (s.GetReferenceAbsolute() ? 8 : 0);
    message.channels = Channels(in);
    const unsigned int sources = in.GetNumRegSources() - in.GetNumPredicateRegSources();
    const unsigned int channels = std::min(in.GetExecutionSize(), kMaxChannels);
    // The last non-predicate source is left out of the record: with three sources, 0 and 1 are
    // kept. Writing the test as i + 1 < sources keeps a count of zero from wrapping round.
    for (unsigned int i = 0; i + 1 < sources; ++i)
    {
        std::vector<uint32_t> values(channels, 0);
        for (unsigned int c = 0; c < channels; ++c)
        {
            if (((message.channels >> c) & 1) != 0 && !ReadSource(in, PARALLEL, i, 0, c, values[c]))
            {
                return false;
            }
        }
        message.sources.push_back(std::move(values));
    }
    m_CPSampleMessages.push_back(message);

    const bool newerForm = message.opcode == GEN4_CPIL_OPCODE_GEN6_RESINFO;
    const bool resourceInformation =
        newerForm || (message.opcode >= GEN4_CPIL_OPCODE_RESINFO &&
                      message.opcode <= GEN4_CPIL_OPCODE_RESINFO_FLOAT);
    const auto size = m_ResourceSizes.find(message.resource);
    // An empty source list must stop here because the level is read from source 0, and more
    // channels than lanes would run past the single answer register.
    if (!resourceInformation || size == m_ResourceSizes.end() || in.GetNumRegDestinations() != 1 ||
        in.GetDestinationRegSize(0) != 1 || message.sources.empty() || channels > kLanes)
    {
        return true;
    }
    CopyPredicateSources(in);
    CRegister& answer = m_Registers[in.GetRegDestination(0, 0)];
    for (unsigned int c = 0; c < channels; ++c)
    {
        if (((message.channels >> c) & 1) == 0)
        {
            continue;
        }
        // The level: the address's w of the channel's group (x for the newer form).
        const unsigned int at = (c & ~3u) + (newerForm ? 0 : 3);
        // The level comes from the recorded values, where a channel that is off holds 0. Channel 5
        // reads entry 7, or its own entry when the message has fewer than eight channels.
        const uint32_t level = message.sources[0][at < channels ? at : c];
        const unsigned int j = c & 3;
        uint32_t value = size->second[j];
        // A size of 256 at level 3 gives 32, and 5 at level 3 gives 1, not 0. A size of 0 stays 0,
        // and the fourth component is not scaled. Levels of 32 and up are caught first, since such
        // a shift of a 32-bit value is undefined.
        if (j < 3 && value != 0)
        {
            value = level >= 32 ? 1 : std::max(1u, value >> level);
        }
        answer[c] = message.opcode == GEN4_CPIL_OPCODE_RESINFO_UINT || newerForm
                        ? value
                        : FloatWord(static_cast<float>(value));
    }
    done = true;
    return true;
}
} // namespace lirtest
