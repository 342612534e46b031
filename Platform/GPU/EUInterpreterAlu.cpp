// EUInterpreterAlu.cpp: the data-processing opcodes (moves, selects, logic, shifts,
// compares of both kinds, arithmetic, rounding and the Align16 dot products).
//
// An instruction reads every source of every running channel before it writes anything, so a
// destination that overlaps a source (a register shifted into itself) sees the old values.
// A channel runs when the execution mask enables it (or the instruction has NoMask) and its
// predicate holds; a predicated sel instead runs on every enabled channel and lets the
// predicate choose the source. Integer operations work on the sources' values widened to 64
// bits and the result is converted to the destination type; the operation is done in floats
// when any source is a float. mac reads the accumulator; add, mul and mac also write their
// result into it, channel by channel, whatever their destination (a multiply to the null
// register only loads the accumulator); every other instruction changes it only where it
// names it as its destination. The accumulator holds an operation on float sources as a
// float (a mac of floats into an integer destination adds the float it holds and keeps the
// unconverted sum), any other in the destination's type.
//
// mach: the destination receives the high 32 bits of the 64-bit product of its sources (signed
// when either source type is, as the sources' widened values give it) and the accumulator
// keeps the low 32 bits; when its destination is the accumulator itself, that write comes
// last. The roundings under the round-increment condition (modifier 7) follow the one rule
// of EURoundIncrement.h: the value written, and the flag where 1.0 is still to be added.
#include "Platform/GPU/EUInterpreter.h"

#include <cmath>

#include "Platform/GPU/EURoundIncrement.h"

#include "G4HDL/EUValueHelpers.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionDecoder.h"

using namespace G4HDL;
using namespace GHAL3D;

namespace gfxtest
{
namespace
{
constexpr unsigned int kArfAccumulator = EU_ARCHITECTURE_REGISTER_TYPE_ACCUMULATOR >> 4;

bool IsUnary(unsigned int opcode)
{
    switch (opcode)
    {
    case EU_OPCODE_MOV:
    case EU_OPCODE_NOT:
    case EU_OPCODE_FRC:
    case EU_OPCODE_RNDU:
    case EU_OPCODE_RNDD:
    case EU_OPCODE_RNDE:
    case EU_OPCODE_RNDZ:
    case EU_OPCODE_LZD:
        return true;
    default:
        return false;
    }
}

bool IsLogic(unsigned int opcode)
{
    switch (opcode)
    {
    case EU_OPCODE_NOT:
    case EU_OPCODE_AND:
    case EU_OPCODE_OR:
    case EU_OPCODE_XOR:
    case EU_OPCODE_SHR:
    case EU_OPCODE_SHL:
    case EU_OPCODE_ASR:
    case EU_OPCODE_AVG:
    case EU_OPCODE_LZD:
        return true;
    default:
        return false;
    }
}

// The instructions that write their result into the accumulator as well.
bool WritesAccumulator(unsigned int opcode)
{
    return opcode == EU_OPCODE_ADD || opcode == EU_OPCODE_MUL || opcode == EU_OPCODE_MAC;
}

bool IsRounding(unsigned int opcode, EURounding& rounding)
{
    switch (opcode)
    {
    case EU_OPCODE_RNDU:
        rounding = EU_ROUND_UP;
        return true;
    case EU_OPCODE_RNDD:
        rounding = EU_ROUND_DOWN;
        return true;
    case EU_OPCODE_RNDE:
        rounding = EU_ROUND_EVEN;
        return true;
    case EU_OPCODE_RNDZ:
        rounding = EU_ROUND_TO_ZERO;
        return true;
    default:
        return false;
    }
}

// The 64-bit product of two widened 32-bit values: its high and low 32 bits.
void FullProduct(int64_t a, int64_t b, int64_t& high, int64_t& low)
{
    const __int128 product = static_cast<__int128>(a) * static_cast<__int128>(b);
    high = static_cast<int64_t>(product >> 32);
    low = static_cast<int64_t>(static_cast<uint64_t>(product) & 0xFFFFFFFFu);
}

bool IsMinMax(unsigned int modifier)
{
    return modifier == EU_CONDITIONAL_MODIFIER_G || modifier == EU_CONDITIONAL_MODIFIER_GE ||
           modifier == EU_CONDITIONAL_MODIFIER_L || modifier == EU_CONDITIONAL_MODIFIER_LE;
}

float ToFloat(bool isFloat, float f, int64_t i)
{
    return isFloat ? f : static_cast<float>(i);
}
} // namespace

bool CEUInterpreter::ExecuteAlu()
{
    const unsigned int opcode = m_Step.Opcode;
    const bool unary = IsUnary(opcode);
    SDestination dst;
    SSource s0;
    SSource s1;
    if (!DecodeDestination(dst) || !DecodeSource(0, s0) || (!unary && !DecodeSource(1, s1)))
    {
        return false;
    }
    if (IsLogic(opcode) && (s0.Negate || s0.Abs || s1.Negate || s1.Abs))
    {
        return Fail("source modifier on a logic instruction");
    }
    const bool saturate = m_Decoder->GetInstructionModifier();
    const unsigned int modifier = m_Decoder->GetConditionalModifier();
    const unsigned int flag = m_Decoder->GetFlagRegisterNumber();
    const bool predicated = Predicated();
    const bool select = opcode == EU_OPCODE_SEL;
    if (select && !predicated && !IsMinMax(modifier))
    {
        return Fail("sel without a predicate or a minimum/maximum modifier");
    }
    // A sel's modifier chooses the minimum or maximum; it writes no flag.
    const bool writesFlag = modifier != EU_CONDITIONAL_MODIFIER_NONE && !select;
    SSpace accumulator;
    accumulator.Bytes = m_Arf[kArfAccumulator];
    accumulator.Size = sizeof(m_Arf[kArfAccumulator]);
    accumulator.ArfKind = kArfAccumulator;
    accumulator.Name = "the accumulator";
    const bool floatSources =
        s0.Type == EU_REGISTER_TYPE_F || (!unary && s1.Type == EU_REGISTER_TYPE_F);
    const EU_REGISTER_TYPE accumulatorType = floatSources ? EU_REGISTER_TYPE_F : dst.Type;
    const size_t accumulatorSize = ElementSize(accumulatorType);

    // The instruction's pending writes, in buffers the interpreter keeps from one instruction to
    // the next.
    std::vector<SWrite>& writes = m_Writes;
    std::vector<SWrite>& accumulatorWrites = m_AccumulatorWrites;
    std::vector<std::pair<unsigned int, bool>>& flags = m_FlagWrites;
    writes.clear();
    accumulatorWrites.clear();
    flags.clear();
    for (unsigned int h = 0; h < m_Step.Halves; ++h)
    {
        for (unsigned int i = 0; i < m_Step.HalfChannels; ++i)
        {
            const unsigned int channel = m_Step.ChannelBase + h * m_Step.HalfChannels + i;
            if (!ChannelEnabled(channel))
            {
                continue;
            }
            bool predicate = true;
            if (!Predicate(channel, predicate))
            {
                return false;
            }
            if (!select && !predicate)
            {
                continue;
            }
            const unsigned int vectorByte = VectorByte(dst, i);
            SValue a;
            SValue b;
            SValue acc;
            if (!ReadSource(s0, h, i, vectorByte, a) ||
                (!unary && !ReadSource(s1, h, i, vectorByte, b)))
            {
                return false;
            }
            // mac adds the accumulator element of the channel.
            if (opcode == EU_OPCODE_MAC &&
                !ReadElement(accumulator, size_t(channel) * accumulatorSize, accumulatorType, acc))
            {
                return false;
            }
            SValue result;
            bool flagValue = false;
            EURounding rounding = EU_ROUND_DOWN;
            const bool roundIncrement =
                modifier == EU_CONDITIONAL_MODIFIER_R && IsRounding(opcode, rounding);
            if (roundIncrement)
            {
                const SRoundIncrement r = RoundWithIncrement(rounding, ToFloat(a.Float, a.F, a.I));
                result.Float = true;
                result.F = r.Value;
                flagValue = r.Increment;
            }
            else if (opcode == EU_OPCODE_CMP || opcode == EU_OPCODE_CMPN)
            {
                // A compare sets every bit of a true channel's destination and clears a false
                // one's, whatever the destination type.
                const bool compared = opcode == EU_OPCODE_CMPN
                                          ? CompareNaN(modifier, a, b, flagValue)
                                          : Compare(modifier, a, b, flagValue);
                if (!compared)
                {
                    return false;
                }
                result.RawBits = true;
                result.I = flagValue ? -1 : 0;
            }
            else if (!Compute(a, b, acc, predicate, result))
            {
                return false;
            }
            size_t byte = 0;
            bool masked = false;
            if (!DestinationAddress(dst, h, i, byte, masked))
            {
                return false;
            }
            if (writesFlag && opcode != EU_OPCODE_CMP && opcode != EU_OPCODE_CMPN &&
                !roundIncrement)
            {
                SValue written;
                Convert(result, dst.Type, saturate, written);
                bool fits = true;
                if (result.Float)
                {
                    fits = std::isfinite(result.F) &&
                           (written.Float || double(written.I) == std::trunc(result.F));
                }
                else if (!written.Float)
                {
                    fits = written.I == result.I;
                }
                if (!Condition(modifier, written, fits, flagValue))
                {
                    return false;
                }
            }
            // An Align16 write mask keeps the register but not the flag.
            if (!masked)
            {
                writes.push_back(SWrite{byte, result});
            }
            if (writesFlag)
            {
                flags.push_back({channel, flagValue});
            }
            if (WritesAccumulator(opcode))
            {
                accumulatorWrites.push_back(SWrite{size_t(channel) * accumulatorSize, result});
            }
            else if (opcode == EU_OPCODE_MACH)
            {
                SValue low;
                int64_t high = 0;
                FullProduct(a.I, b.I, high, low.I);
                accumulatorWrites.push_back(SWrite{size_t(channel) * dst.Size, low});
            }
        }
    }
    if (!WriteResults(dst, writes))
    {
        return false;
    }
    for (const SWrite& w : accumulatorWrites)
    {
        if (!WriteElement(accumulator, w.Byte, accumulatorType, w.Value, saturate, nullptr))
        {
            return false;
        }
    }
    for (const std::pair<unsigned int, bool>& f : flags)
    {
        SetFlagBit(flag, f.first, f.second);
    }
    return true;
}

bool CEUInterpreter::Compute(const SValue& a, const SValue& b, const SValue& acc, bool predicate,
                             SValue& result)
{
    const unsigned int opcode = m_Step.Opcode;
    result = SValue();
    const bool isFloat = a.Float || (!IsUnary(opcode) && b.Float);
    const float fa = ToFloat(a.Float, a.F, a.I);
    const float fb = ToFloat(b.Float, b.F, b.I);
    if (IsLogic(opcode) && isFloat)
    {
        return Fail("logic operation on float operands");
    }
    result.Float = isFloat;
    const unsigned int count = unsigned(b.I) & 31; // shift counts use the low five bits
    switch (opcode)
    {
    case EU_OPCODE_MOV:
        result = a;
        return true;
    case EU_OPCODE_SEL:
    {
        const unsigned int modifier = m_Decoder->GetConditionalModifier();
        bool first = predicate;
        if (!Predicated())
        {
            // sel.l and sel.le give the minimum, sel.g and sel.ge the maximum.
            switch (modifier)
            {
            case EU_CONDITIONAL_MODIFIER_L:
                first = isFloat ? fa < fb : a.I < b.I;
                break;
            case EU_CONDITIONAL_MODIFIER_LE:
                first = isFloat ? fa <= fb : a.I <= b.I;
                break;
            case EU_CONDITIONAL_MODIFIER_G:
                first = isFloat ? fa > fb : a.I > b.I;
                break;
            default:
                first = isFloat ? fa >= fb : a.I >= b.I;
                break;
            }
        }
        result = first ? a : b;
        return true;
    }
    case EU_OPCODE_NOT:
        result.I = ~a.I;
        return true;
    case EU_OPCODE_AND:
        result.I = a.I & b.I;
        return true;
    case EU_OPCODE_OR:
        result.I = a.I | b.I;
        return true;
    case EU_OPCODE_XOR:
        result.I = a.I ^ b.I;
        return true;
    case EU_OPCODE_SHR:
    {
        // Logical: the source as an unsigned number of its own width.
        const uint64_t mask = a.Bits >= 64 ? ~uint64_t(0) : (uint64_t(1) << a.Bits) - 1;
        result.I = int64_t((uint64_t(a.I) & mask) >> count);
        return true;
    }
    case EU_OPCODE_ASR:
    {
        // Arithmetic: the source as a signed number of its own width.
        const unsigned int unused = 64 - a.Bits;
        const int64_t value = int64_t(uint64_t(a.I) << unused) >> unused;
        result.I = value >> count;
        return true;
    }
    case EU_OPCODE_SHL:
        // Exact: the conversion to the destination drops what was shifted out (".o" sees it).
        result.I = int64_t(uint64_t(a.I) << count);
        return true;
    case EU_OPCODE_ADD:
        if (isFloat)
        {
            result.F = fa + fb;
        }
        else
        {
            result.I = a.I + b.I;
        }
        return true;
    case EU_OPCODE_MUL:
        if (isFloat)
        {
            result.F = fa * fb;
        }
        else
        {
            result.I = int64_t(uint64_t(a.I) * uint64_t(b.I));
        }
        return true;
    case EU_OPCODE_MAC:
        if (isFloat || acc.Float)
        {
            result.Float = true;
            const float product = fa * fb;
            result.F = ToFloat(acc.Float, acc.F, acc.I) + product;
        }
        else
        {
            result.I = acc.I + int64_t(uint64_t(a.I) * uint64_t(b.I));
        }
        return true;
    case EU_OPCODE_MACH:
    {
        if (isFloat)
        {
            return Fail("mach on float operands");
        }
        int64_t low = 0;
        FullProduct(a.I, b.I, result.I, low);
        return true;
    }
    case EU_OPCODE_AVG:
        result.I = (a.I + b.I + 1) >> 1;
        return true;
    case EU_OPCODE_FRC:
        result.Float = true;
        result.F = fa - std::floor(fa);
        return true;
    case EU_OPCODE_RNDU:
        result.Float = true;
        result.F = std::ceil(fa);
        return true;
    case EU_OPCODE_RNDD:
        result.Float = true;
        result.F = std::floor(fa);
        return true;
    case EU_OPCODE_RNDE:
        result.Float = true;
        result.F = std::nearbyint(fa); // the default rounding: to nearest, ties to even
        return true;
    case EU_OPCODE_RNDZ:
        result.Float = true;
        result.F = std::trunc(fa);
        return true;
    case EU_OPCODE_LZD:
    {
        const uint32_t value = uint32_t(a.I);
        result.I = value == 0 ? 32 : __builtin_clz(value);
        return true;
    }
    default:
        return Unsupported("opcode");
    }
}

bool CEUInterpreter::WriteResults(const SDestination& dst, const std::vector<SWrite>& writes)
{
    const bool saturate = m_Decoder->GetInstructionModifier();
    for (const SWrite& w : writes)
    {
        if (!WriteElement(dst.Space, w.Byte, dst.Type, w.Value, saturate, nullptr))
        {
            return false;
        }
    }
    return true;
}

// line and plane (Align1, floats): source 0 is read from its first element on as a plane of
// four floats p0, p1, _, p3; line gives p0 x + p3 with x the channel's element of source 1,
// plane p0 x + p1 y + p3 with x the channel's element of source 1 and y the element one
// register after it (the interleaved layout: the second half of a compressed plane reads
// its x and y two registers on). Both also load the accumulator, as add, mul and mac do, so
// that a mac after a line adds its own product to it.
bool CEUInterpreter::ExecutePlaneOrLine()
{
    if (m_Step.Align16)
    {
        return Fail("line or plane in Align16");
    }
    const bool plane = m_Step.Opcode == EU_OPCODE_PLANE;
    SDestination dst;
    SSource s0;
    SSource s1;
    if (!DecodeDestination(dst) || !DecodeSource(0, s0) || !DecodeSource(1, s1))
    {
        return false;
    }
    if (s0.Immediate || s1.Immediate || s0.Type != EU_REGISTER_TYPE_F ||
        s1.Type != EU_REGISTER_TYPE_F || dst.Type != EU_REGISTER_TYPE_F)
    {
        return Fail("line or plane of other than float registers");
    }
    // The plane's coefficients, with source 0's modifiers.
    float p[4] = {};
    for (unsigned int k = 0; k < 4; ++k)
    {
        size_t byte = 0;
        SValue v;
        if (!SourceAddress(s0, 0, 0, byte) || !ReadElement(s0.Space, byte + 4 * k, s0.Type, v))
        {
            return false;
        }
        p[k] = s0.Abs ? std::fabs(v.F) : v.F;
        p[k] = s0.Negate ? -p[k] : p[k];
    }
    SSpace accumulator;
    accumulator.Bytes = m_Arf[kArfAccumulator];
    accumulator.Size = sizeof(m_Arf[kArfAccumulator]);
    accumulator.ArfKind = kArfAccumulator;
    accumulator.Name = "the accumulator";
    std::vector<SWrite>& writes = m_Writes;
    std::vector<SWrite>& accumulatorWrites = m_AccumulatorWrites;
    writes.clear();
    accumulatorWrites.clear();
    for (unsigned int h = 0; h < m_Step.Halves; ++h)
    {
        for (unsigned int i = 0; i < m_Step.HalfChannels; ++i)
        {
            const unsigned int channel = m_Step.ChannelBase + h * m_Step.HalfChannels + i;
            if (!ChannelEnabled(channel))
            {
                continue;
            }
            bool predicate = true;
            if (!Predicate(channel, predicate))
            {
                return false;
            }
            if (!predicate)
            {
                continue;
            }
            SValue x;
            SValue y;
            if (plane)
            {
                size_t byte = 0;
                if (!SourceAddress(s1, 0, i, byte))
                {
                    return false;
                }
                byte += size_t(h) * 2 * kRegisterBytes;
                if (!ReadElement(s1.Space, byte, s1.Type, x) ||
                    !ReadElement(s1.Space, byte + kRegisterBytes, s1.Type, y))
                {
                    return false;
                }
            }
            else if (!ReadSource(s1, h, i, VectorByte(dst, i), x))
            {
                return false;
            }
            SValue result;
            result.Float = true;
            result.F = plane ? p[0] * x.F + p[1] * y.F + p[3] : p[0] * x.F + p[3];
            size_t byte = 0;
            bool masked = false;
            if (!DestinationAddress(dst, h, i, byte, masked))
            {
                return false;
            }
            writes.push_back(SWrite{byte, result});
            accumulatorWrites.push_back(SWrite{size_t(channel) * dst.Size, result});
        }
    }
    if (!WriteResults(dst, writes))
    {
        return false;
    }
    const bool saturate = m_Decoder->GetInstructionModifier();
    for (const SWrite& w : accumulatorWrites)
    {
        if (!WriteElement(accumulator, w.Byte, dst.Type, w.Value, saturate, nullptr))
        {
            return false;
        }
    }
    return true;
}

// dp4, dph, dp3 and dp2 (Align16): every channel of a vec4 receives the dot product of its
// group's two sources, as the swizzles present them; the write mask picks the components
// written.
bool CEUInterpreter::ExecuteDotProduct()
{
    if (!m_Step.Align16)
    {
        return Fail("dot product in Align1");
    }
    if (m_Step.Channels % 4 != 0)
    {
        return Fail("dot product of %u channels", m_Step.Channels);
    }
    SDestination dst;
    SSource s0;
    SSource s1;
    if (!DecodeDestination(dst) || !DecodeSource(0, s0) || !DecodeSource(1, s1))
    {
        return false;
    }
    const unsigned int opcode = m_Step.Opcode;
    const unsigned int terms = opcode == EU_OPCODE_DP4 ? 4 : opcode == EU_OPCODE_DP2 ? 2 : 3;
    const bool saturate = m_Decoder->GetInstructionModifier();
    const unsigned int modifier = m_Decoder->GetConditionalModifier();
    std::vector<SWrite>& writes = m_Writes;
    std::vector<std::pair<unsigned int, bool>>& flags = m_FlagWrites;
    writes.clear();
    flags.clear();
    for (unsigned int g = 0; g < m_Step.Channels / 4; ++g)
    {
        float sum = 0.0f;
        for (unsigned int k = 0; k < 4; ++k)
        {
            SValue a;
            SValue b;
            const unsigned int vectorByte = VectorByte(dst, k);
            if (!ReadSource(s0, 0, 4 * g + k, vectorByte, a) ||
                !ReadSource(s1, 0, 4 * g + k, vectorByte, b))
            {
                return false;
            }
            const float fa = ToFloat(a.Float, a.F, a.I);
            const float fb = ToFloat(b.Float, b.F, b.I);
            if (k < terms)
            {
                sum += fa * fb;
            }
            else if (opcode == EU_OPCODE_DPH && k == 3)
            {
                sum += fb; // the homogeneous term: source 1's w
            }
        }
        for (unsigned int k = 0; k < 4; ++k)
        {
            const unsigned int channel = m_Step.ChannelBase + 4 * g + k;
            if (!ChannelEnabled(channel))
            {
                continue;
            }
            bool predicate = true;
            if (!Predicate(channel, predicate))
            {
                return false;
            }
            if (!predicate)
            {
                continue;
            }
            SValue result;
            result.Float = true;
            result.F = sum;
            size_t byte = 0;
            bool masked = false;
            if (!DestinationAddress(dst, 0, 4 * g + k, byte, masked))
            {
                return false;
            }
            if (!masked)
            {
                writes.push_back(SWrite{byte, result});
            }
            if (modifier != EU_CONDITIONAL_MODIFIER_NONE)
            {
                SValue written;
                Convert(result, dst.Type, saturate, written);
                bool flagValue = false;
                if (!Condition(modifier, written, std::isfinite(sum), flagValue))
                {
                    return false;
                }
                flags.push_back({channel, flagValue});
            }
        }
    }
    if (!WriteResults(dst, writes))
    {
        return false;
    }
    for (const std::pair<unsigned int, bool>& f : flags)
    {
        SetFlagBit(m_Decoder->GetFlagRegisterNumber(), f.first, f.second);
    }
    return true;
}
} // namespace gfxtest
