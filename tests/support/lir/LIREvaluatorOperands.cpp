// LIREvaluatorOperands.cpp: the evaluator's lane model: which channels run an instruction,
// where a channel of an operand lives, source modifiers and saturation, flag bits, and the
// writes of destinations and flags.
#include <cmath>
#include <cstring>

#include "GHAL3D/gen4/lir/instructions/CGen4CPALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPComparisonInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSComparisonInstruction.h"
#include "support/lir/LIREvaluator.h"

using namespace GHAL3D;

namespace lirtest
{
namespace
{
// Serves both as the sign of a float and as the sign of a two's complement integer, so Modify can
// test or flip it for either type.
constexpr uint32_t kSign = 0x80000000u;

// The negate and absolute marks of register sources 0 .. sources - 1, as bits.
template <class T>
void ReadSourceModifiers(const T& in, unsigned int sources, uint32_t& negate, uint32_t& absolute)
{
    // Bits are ORed into what the caller passes in, with source i in bit i, so both words must
    // start out as zero. Marks on sources 1 and 2 give 0b110.
    for (unsigned int i = 0; i < sources; ++i)
    {
        negate |= in.GetSourceNegate(i) ? 1u << i : 0;
        absolute |= in.GetSourceAbsolute(i) ? 1u << i : 0;
    }
}

// The saturate marks of destinations 0 and 1, as bits.
template <class T> uint32_t ReadSaturate(const T& in)
{
    return (in.GetDestinationSaturate(0) ? 1u : 0) | (in.GetDestinationSaturate(1) ? 2u : 0);
}
} // namespace

// The mode decides how SourcePlace and WriteDestination treat channels. PARALLEL works in groups
// of four, where c & 3 selects the swizzle entry and the write mask bit. SERIAL takes channels in
// plain order and ignores write masks. A type missing from the list falls to SERIAL.
CLIREvaluator::EMode CLIREvaluator::ModeOf(const CGen4LIRInstruction& in)
{
    switch (in.GetLIRInstructionType())
    {
    case GEN4_LIR_INSTRUCTION_TYPE_CP_ALU:
    case GEN4_LIR_INSTRUCTION_TYPE_CP_COMPARISON:
    case GEN4_LIR_INSTRUCTION_TYPE_CP_SAMPLE:
    case GEN4_LIR_INSTRUCTION_TYPE_VS_ALU:
    case GEN4_LIR_INSTRUCTION_TYPE_GS_ALU:
    case GEN4_LIR_INSTRUCTION_TYPE_GS_DATA_CONTAINER:
        return PARALLEL;
    default:
        return SERIAL;
    }
}

// Gathers the marks of the four ALU and comparison classes into one form; other types keep the
// defaults of SModifiers. The casts are static, so they rest on the type tag agreeing with the
// class of the object.
CLIREvaluator::SModifiers CLIREvaluator::ModifiersOf(const CGen4LIRInstruction& in)
{
    SModifiers m;
    switch (in.GetLIRInstructionType())
    {
    case GEN4_LIR_INSTRUCTION_TYPE_CP_ALU:
    {
        const CGen4CPALUInstruction& alu = static_cast<const CGen4CPALUInstruction&>(in);
        ReadSourceModifiers(alu, CGen4CPALUInstruction::kNumSourceModifiers, m.negate, m.absolute);
        m.saturate = ReadSaturate(alu);
        m.inverse = alu.GetPredicateInverse();
        break;
    }
    case GEN4_LIR_INSTRUCTION_TYPE_CS_ALU:
    case GEN4_LIR_INSTRUCTION_TYPE_CS_ALU2:
    {
        const CGen4CSALUInstruction& alu = static_cast<const CGen4CSALUInstruction&>(in);
        ReadSourceModifiers(alu, CGen4CSALUInstruction::kNumSourceModifiers, m.negate, m.absolute);
        m.saturate = ReadSaturate(alu);
        m.inverse = alu.GetPredicateInverse();
        break;
    }
    // A comparison has no saturate mark read here, and this kind has no predicate inverse read
    // either, so both keep their defaults.
    case GEN4_LIR_INSTRUCTION_TYPE_CP_COMPARISON:
        ReadSourceModifiers(static_cast<const CGen4CPComparisonInstruction&>(in),
                            CGen4CPComparisonInstruction::kNumSourceModifiers, m.negate,
                            m.absolute);
        break;
    case GEN4_LIR_INSTRUCTION_TYPE_CS_COMPARISON:
    {
        const CGen4CSComparisonInstruction& c =
            static_cast<const CGen4CSComparisonInstruction&>(in);
        ReadSourceModifiers(c, CGen4CSComparisonInstruction::kNumSourceModifiers, m.negate,
                            m.absolute);
        m.inverse = c.GetPredicateInverse();
        break;
    }
    default:
        break;
    }
    return m;
}

// Absolute is applied before negate, so both together give -|x|. For TYPE_D, 0xFFFFFFFB (-5)
// becomes 5 and then -5 again.
uint32_t CLIREvaluator::Modify(uint32_t value, EType type, bool absolute, bool negate)
{
    switch (type)
    {
    case TYPE_F:
        // Float modifiers touch the sign bit alone, so they work on zeros, infinities and NaN
        // without any arithmetic or rounding.
        value = absolute ? value & ~kSign : value;
        return negate ? value ^ kSign : value;
    case TYPE_D:
        // Subtracting from 0u stays in unsigned arithmetic, which wraps instead of overflowing.
        // The smallest integer, 0x80000000, therefore maps to itself.
        value = absolute && (value & kSign) != 0 ? 0u - value : value;
        return negate ? 0u - value : value;
    case TYPE_U:
    default:
        // Absolute has no effect on an unsigned value, while negate wraps: 1 becomes 0xFFFFFFFF.
        return negate ? 0u - value : value;
    }
}

uint32_t CLIREvaluator::Saturate(uint32_t value)
{
    float f = 0;
    // The bits are copied, not converted. NaN fails both comparisons below and so reaches the last
    // arm.
    std::memcpy(&f, &value, sizeof(f));
    // NaN, -0.0 and everything below zero become +0.0, as the EU writes them.
    f = f > 1.0f ? 1.0f : f > 0.0f ? f : 0.0f;
    std::memcpy(&value, &f, sizeof(f));
    return value;
}

unsigned int CLIREvaluator::RegistersPerValue(const CGen4LIRInstruction& in) const
{
    const unsigned int e = in.GetExecutionSize();
    // Rounds up to whole registers and never gives 0, which the divisions in SourcePlace and Parts
    // depend on. With eight lanes per register, 16 channels take 2 registers and 4 channels take
    // 1.
    return e <= kLanes ? 1 : (e + kLanes - 1) / kLanes;
}

uint32_t CLIREvaluator::ChannelsUnpredicated(const CGen4LIRInstruction& in) const
{
    const unsigned int e = in.GetExecutionSize();
    // Shifting a 32-bit value by 32 is undefined, so full width is a case of its own. An execution
    // size of 8 gives 0xFF.
    const uint32_t width = e >= 32 ? 0xFFFFFFFFu : (1u << e) - 1;
    // A channel whose thread ended (a geometry URB write with end of thread) runs nothing more.
    return (in.GetNoMask() ? 0xFFFFFFFFu : m_Mask) & width & ~m_EndedChannels;
}

// Narrows the unpredicated channels by flag source 0. Predication can switch a channel off but
// never on, so a channel outside the mask stays out whatever its flag says.
uint32_t CLIREvaluator::Channels(const CGen4LIRInstruction& in) const
{
    uint32_t channels = ChannelsUnpredicated(in);
    if (in.IsPredicateInstruction() && in.GetNumFlagSources() != 0)
    {
        const bool inverse = ModifiersOf(in).inverse;
        for (unsigned int c = 0; c < kMaxChannels; ++c)
        {
            if (((channels >> c) & 1) != 0 && !FlagBit(in, 0, c, inverse))
            {
                channels &= ~(1u << c);
            }
        }
    }
    return channels;
}

bool CLIREvaluator::FlagBit(const CGen4LIRInstruction& in, unsigned int entry, unsigned int c,
                            bool inverse) const
{
    const SShaderSwizzle swizzle = in.GetFlagSourceSwizzle(entry);
    // A replicated swizzle makes each group of four channels share one flag bit. With swizzle[0] =
    // 1, channel 6 reads bit 4 + 1 = 5.
    const unsigned int bit = swizzle.IsReplicate() ? (c & ~3u) + swizzle[0] : c;
    const auto found = m_Flags.find(in.GetFlagSource(entry));
    // A flag that was never written, or a bit past 31, counts as clear. With the inverse mark such
    // a channel therefore runs.
    const bool set = found != m_Flags.end() && bit < 32 && ((found->second >> bit) & 1) != 0;
    return set != inverse;
}

// Finds the register and lane that channel c of part p reads from source i. The operand is a
// single replicated scalar, a replicated vector of four, or a full value per channel. Nothing is
// read here, and reg and lane are set on success alone.
bool CLIREvaluator::SourcePlace(const CGen4LIRInstruction& in, EMode mode, unsigned int i,
                                unsigned int p, unsigned int c, unsigned int& reg,
                                unsigned int& lane)
{
    const unsigned int size = in.GetSourceRegSize(i);
    if (size == 0)
    {
        return Fail(in, "an empty source operand");
    }
    const SShaderSwizzle swizzle = in.GetRegSourceSwizzle(i);
    const unsigned int component = in.GetSourceComponent(i);
    unsigned int flat = 0;
    unsigned int k = 0;
    if (in.GetReplicateSourceScalar(i))
    {
        flat = component;
    }
    else if (in.GetReplicateSourceVector(i))
    {
        // The channel's position in its group of four picks the element, and part p plays no role.
        // With component 4 and swizzle entry 2 for channel 6, the element is 4 + 2 = 6.
        flat = component + swizzle[c & 3];
    }
    else
    {
        const unsigned int r = RegistersPerValue(in);
        const unsigned int parts = size >= r ? size / r : 1;
        // The component shifts the whole run of channels, so it can carry into the next register:
        // with eight lanes, serial channel 7 and component 1 give element 8, which is lane 0 of
        // the following register.
        flat = (mode == PARALLEL ? (c & ~3u) + swizzle[c & 3] : c) + component;
        // A source with fewer parts than asked for repeats its last part, so a one-part operand
        // can feed every part of a wider result.
        k = (p < parts ? p : parts - 1) * r;
    }
    k += flat / kLanes;
    if (k >= size)
    {
        return Fail(in, "a source operand without the register of channel " + std::to_string(c));
    }
    reg = in.GetRegSource(i, k);
    lane = flat % kLanes;
    return true;
}

bool CLIREvaluator::DestinationPlace(const CGen4LIRInstruction& in, unsigned int d, unsigned int p,
                                     unsigned int c, unsigned int& reg, unsigned int& lane)
{
    // Unlike a source, a destination has no swizzle or component offset, and its part isn't
    // clamped. For 16 channels in eight-lane registers, part 1 and channel 9 give register 2 + 1 =
    // 3, lane 1.
    const unsigned int k = p * RegistersPerValue(in) + c / kLanes;
    if (k >= in.GetDestinationRegSize(d))
    {
        return Fail(in, "a destination without the register of channel " + std::to_string(c));
    }
    reg = in.GetRegDestination(d, k);
    lane = c % kLanes;
    return true;
}

bool CLIREvaluator::ReadSource(const CGen4LIRInstruction& in, EMode mode, unsigned int i,
                               unsigned int p, unsigned int c, uint32_t& value)
{
    unsigned int reg = 0;
    unsigned int lane = 0;
    if (!SourcePlace(in, mode, i, p, c, reg, lane))
    {
        return false;
    }
    // Looked up with find so that a read adds no entry; a register that was never written reads as
    // 0. The value is raw, with no source modifiers applied yet.
    const auto found = m_Registers.find(reg);
    value = found != m_Registers.end() ? found->second[lane] : 0;
    return true;
}

unsigned int CLIREvaluator::Parts(const CGen4LIRInstruction& in, unsigned int d) const
{
    const unsigned int size = in.GetDestinationRegSize(d);
    const unsigned int r = RegistersPerValue(in);
    // A destination smaller than one full value still counts as one part. Four registers at two
    // per value make 2 parts.
    return size >= r ? size / r : 1;
}

// Puts the old values of predicated operands into the destinations, whole registers at a time. It
// has to run before the results are written, since it would overwrite them; channels that are then
// not written keep the old value.
void CLIREvaluator::CopyPredicateSources(const CGen4LIRInstruction& in)
{
    for (unsigned int j = 0; j < in.GetNumPredicateRegSources() && j < in.GetNumRegDestinations();
         ++j)
    {
        const unsigned int i = in.GetPredicateSource(j);
        const unsigned int size = in.GetSourceRegSize(i);
        // Without a source of exactly the destination's size there is no register-by-register
        // match, so the destination keeps its own contents.
        if (size == 0 || size != in.GetDestinationRegSize(j))
        {
            continue;
        }
        for (unsigned int k = 0; k < size; ++k)
        {
            const CRegister old = m_Registers[in.GetRegSource(i, k)];
            m_Registers[in.GetRegDestination(j, k)] = old;
        }
    }
    // Predicate flag sources are the last entries of the flag source list. With 2 flag sources of
    // which 1 is a predicate source, the copy starts at entry 1.
    const unsigned int firstFlag = in.GetNumFlagSources() - in.GetNumPredicateFlagSources();
    for (unsigned int j = 0; j < in.GetNumPredicateFlagSources() && j < in.GetNumFlagDestinations();
         ++j)
    {
        if (in.GetSourceFlagSize(firstFlag + j) != 0)
        {
            const uint32_t old = m_Flags[in.GetFlagSource(firstFlag + j)];
            m_Flags[in.GetFlagDestination(j)] = old;
        }
    }
}

bool CLIREvaluator::WriteDestination(const CGen4LIRInstruction& in, EMode mode, unsigned int d,
                                     unsigned int p, unsigned int c, uint32_t value)
{
    // A component that is masked off is a success, not an error, and leaves the register alone.
    // Mask 0b0011 lets channels 0, 1, 4, 5 and so on through. The execution mask isn't checked
    // here, so the caller chooses which channels to pass.
    if (mode == PARALLEL && in.SupportsWriteMasks() &&
        ((in.GetRegDestinationWriteMask(d).m_value >> (c & 3)) & 1) == 0)
    {
        return true;
    }
    unsigned int reg = 0;
    unsigned int lane = 0;
    // The place is checked before the map is indexed, so a failing write creates no register. A
    // write takes effect at once, and later reads of the same register see it.
    if (!DestinationPlace(in, d, p, c, reg, lane))
    {
        return false;
    }
    m_Registers[reg][lane] = value;
    return true;
}

// Changes one bit and keeps the rest, so channels that don't run retain their earlier flag. c must
// be below 32.
void CLIREvaluator::WriteFlag(unsigned int flag, unsigned int c, bool bit)
{
    uint32_t& bits = m_Flags[flag];
    bits = bit ? bits | (1u << c) : bits & ~(1u << c);
}
} // namespace lirtest
