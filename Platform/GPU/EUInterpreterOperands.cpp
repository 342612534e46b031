// EUInterpreterOperands.cpp: what every instruction shares: its execution size, halves and
// mask controls; the register spaces; decoding of destinations and sources (direct,
// register-indirect, Align1 regions, Align16 swizzles and write masks, immediates of every
// type); element reads and writes with their type conversions; channel enables, predicates,
// flags and conditional modifiers.
#include "Platform/GPU/EUInterpreter.h"

#include <cmath>

#include "G4HDL/EUValueHelpers.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionDecoder.h"

using namespace G4HDL;
using namespace GHAL3D;

namespace gfxtest
{
namespace
{
constexpr unsigned int kArfNull = EU_ARCHITECTURE_REGISTER_TYPE_NULL >> 4;
constexpr unsigned int kArfAddress = EU_ARCHITECTURE_REGISTER_TYPE_ADDRESS >> 4;
constexpr unsigned int kArfFlag = EU_ARCHITECTURE_REGISTER_TYPE_FLAG >> 4;
constexpr unsigned int kArfMask = EU_ARCHITECTURE_REGISTER_TYPE_MASK >> 4;
constexpr unsigned int kArfControl = EU_ARCHITECTURE_REGISTER_TYPE_CONTROL >> 4;
constexpr unsigned int kArfIp = EU_ARCHITECTURE_REGISTER_TYPE_IP >> 4;

int64_t SignExtend(uint32_t value, unsigned int bits)
{
    const uint32_t sign = 1u << (bits - 1);
    value &= (sign << 1) - 1;
    return int64_t(value ^ sign) - int64_t(sign);
}

// Region codes: code 0 is 0, code c is 2^(c-1).
unsigned int StrideOfCode(unsigned int code)
{
    return code == 0 ? 0 : 1u << (code - 1);
}

bool IsSignedType(EU_REGISTER_TYPE type)
{
    return type == EU_REGISTER_TYPE_D || type == EU_REGISTER_TYPE_W || type == EU_REGISTER_TYPE_B;
}

void TypeRange(EU_REGISTER_TYPE type, int64_t& low, int64_t& high)
{
    const unsigned int bits = 8 * ElementSize(type);
    if (IsSignedType(type))
    {
        low = -(int64_t(1) << (bits - 1));
        high = (int64_t(1) << (bits - 1)) - 1;
    }
    else
    {
        low = 0;
        high = (int64_t(1) << bits) - 1;
    }
}
} // namespace

bool CEUInterpreter::DecodeExecution()
{
    SStep& s = m_Step;
    s.Align16 = m_Decoder->GetAccessMode() == EU_ACCESS_MODE_ALIGN16;
    const unsigned int code = m_Decoder->GetExecutionSize();
    if (code > 4)
    {
        return Fail("execution size code %u (more than 16 channels)", code);
    }
    s.Channels = 1u << code;
    const unsigned int maskControl = m_Decoder->GetMaskControl();
    s.NoMask = (maskControl & EU_MASK_CONTROL_NOMASK) != 0;
    s.NoCMask = (maskControl & EU_MASK_CONTROL_NOCMASK) != 0;
    s.Halves = 1;
    s.HalfChannels = s.Channels;
    s.ChannelBase = 0;
    switch (m_Decoder->GetCompressionControl())
    {
    case EU_COMPRESSION_CONTROL_NONE:
        break;
    case EU_COMPRESSION_CONTROL_SECHALF:
        // The second half of a 16-channel operation: channel c uses mask and flag bit c + 8.
        if (s.Channels > 8)
        {
            return Fail("second-half instruction of %u channels", s.Channels);
        }
        s.ChannelBase = 8;
        break;
    case EU_COMPRESSION_CONTROL_COMPRESSED:
        // Two halves of eight channels; each runs the instruction's regions on its eight
        // channels, the second one register higher (see SourceAddress).
        if (s.Channels != 16 || s.Align16)
        {
            return Fail("compressed instruction of %u channels", s.Channels);
        }
        s.Halves = 2;
        s.HalfChannels = 8;
        break;
    default:
        return Fail("compression control 3");
    }
    return true;
}

bool CEUInterpreter::ArfSpace(unsigned int number, SSpace& space, size_t& base)
{
    const unsigned int kind = number >> 4;
    if (kind >= kArfKinds)
    {
        return Fail("architecture register 0x%02X", number);
    }
    static const char* const names[kArfKinds] = {"null", "a",  "acc", "f", "mask", "ms",
                                                 "msd",  "sr", "cr",  "n", "ip"};
    space.Bytes = kind == kArfNull ? m_NullBytes : m_Arf[kind];
    space.Size = sizeof(m_Arf[kind]);
    space.ArfKind = kind;
    space.Name = names[kind];
    base = size_t(number & 0xF) * kRegisterBytes;
    return true;
}

bool CEUInterpreter::FileSpace(EU_REGISTER_FILE file, SSpace& space)
{
    if (file == EU_REGISTER_FILE_GRF)
    {
        space.Bytes = m_Grf.data();
        space.Size = m_Grf.size();
        space.Name = "the GRF";
        return true;
    }
    if (file == EU_REGISTER_FILE_MRF)
    {
        space.Bytes = m_Mrf.data();
        space.Size = m_Mrf.size();
        space.Name = "the MRF";
        return true;
    }
    return false;
}

bool CEUInterpreter::DecodeSource(unsigned int i, SSource& src)
{
    src = SSource();
    const EU_REGISTER_FILE file = m_Decoder->GetSrcRegisterFile(i);
    src.Type = m_Decoder->GetSrcRegisterType(i);
    src.Negate = m_Decoder->GetSrcModifierNegate(i);
    src.Abs = m_Decoder->GetSrcModifierAbsolute(i);
    if (file == EU_REGISTER_FILE_IMM)
    {
        // An immediate is one value for every channel, or a packed vector (V, VF).
        src.Immediate = true;
        src.Imm = m_Decoder->GetSrcImmediate();
        src.Scalar = true;
        // Source 1's modifier bits lie inside the immediate dword; source 0 keeps its own.
        if (i == 1)
        {
            src.Negate = false;
            src.Abs = false;
        }
        if (src.Type == EU_REGISTER_TYPE_UB)
        {
            return Fail("immediate of type ub in source %u", i);
        }
        return true;
    }
    if (src.Type == EU_REGISTER_TYPE_HF)
    {
        return Fail("half-float register in source %u", i);
    }
    src.Size = ElementSize(src.Type);
    const unsigned int vstride = m_Decoder->GetSrcVerticalStride(i);
    if (m_Step.Align16)
    {
        src.Swizzle[0] = m_Decoder->GetSrcChannelSelectX(i);
        src.Swizzle[1] = m_Decoder->GetSrcChannelSelectY(i);
        src.Swizzle[2] = m_Decoder->GetSrcChannelSelectZ(i);
        src.Swizzle[3] = m_Decoder->GetSrcChannelSelectW(i);
        if (vstride > 9)
        {
            return Fail("vertical stride code %u in source %u", vstride, i);
        }
        src.VStride = StrideOfCode(vstride);
    }
    else
    {
        const unsigned int width = m_Decoder->GetSrcWidth(i);
        if (width > 4)
        {
            return Fail("width code %u in source %u", width, i);
        }
        src.Width = 1u << width;
        src.HStride = StrideOfCode(m_Decoder->GetSrcHorizontalStride(i));
        if (vstride == 15)
        {
            src.VxH = true;
        }
        else if (vstride > 9)
        {
            return Fail("vertical stride code %u in source %u", vstride, i);
        }
        else
        {
            src.VStride = StrideOfCode(vstride);
        }
        src.Scalar = !src.VxH && src.VStride == 0 && src.Width == 1 && src.HStride == 0;
    }
    if (m_Decoder->GetSrcAddressMode(i))
    {
        if (file != EU_REGISTER_FILE_GRF)
        {
            return Fail("register-indirect source %u outside the GRF", i);
        }
        src.Indirect = true;
        FileSpace(file, src.Space);
        src.AddrSub = m_Decoder->GetSrcAddressSubRegisterNumber(i);
        // Align1 keeps a signed 10-bit byte offset, Align16 a signed 6-bit count of 16 bytes.
        src.AddrImm = int(m_Step.Align16 ? SignExtend(m_Decoder->GetSrcAddressImmediate(i), 6) * 16
                                         : SignExtend(m_Decoder->GetSrcAddressImmediate(i), 10));
        return true;
    }
    if (file == EU_REGISTER_FILE_ARF)
    {
        const unsigned int number = m_Decoder->GetSrcArchitectureRegisterType(i) |
                                    m_Decoder->GetSrcArchitectureRegisterNumber(i);
        size_t base = 0;
        if (!ArfSpace(number, src.Space, base))
        {
            return false;
        }
        src.Base = base + m_Decoder->GetSrcSubRegisterNumber(i);
        return true;
    }
    FileSpace(file, src.Space);
    src.Base = size_t(m_Decoder->GetSrcRegisterNumber(i)) * kRegisterBytes +
               m_Decoder->GetSrcSubRegisterNumber(i);
    return true;
}

bool CEUInterpreter::DecodeDestination(SDestination& dst)
{
    dst = SDestination();
    const EU_REGISTER_FILE file = m_Decoder->GetDstRegisterFile();
    dst.Type = m_Decoder->GetDstRegisterType();
    if (file == EU_REGISTER_FILE_IMM)
    {
        return Fail("immediate destination");
    }
    if (dst.Type == EU_REGISTER_TYPE_HF)
    {
        return Fail("half-float destination");
    }
    dst.Size = ElementSize(dst.Type);
    dst.HStride = StrideOfCode(m_Decoder->GetDstHorizontalStride());
    if (m_Step.Align16)
    {
        dst.WriteMask = (m_Decoder->GetDstChannelWriteMaskX() ? 1u : 0u) |
                        (m_Decoder->GetDstChannelWriteMaskY() ? 2u : 0u) |
                        (m_Decoder->GetDstChannelWriteMaskZ() ? 4u : 0u) |
                        (m_Decoder->GetDstChannelWriteMaskW() ? 8u : 0u);
    }
    if (m_Decoder->GetDstAddressMode())
    {
        if (file != EU_REGISTER_FILE_GRF)
        {
            return Fail("register-indirect destination outside the GRF");
        }
        dst.Indirect = true;
        FileSpace(file, dst.Space);
        dst.AddrSub = m_Decoder->GetDstAddressSubRegisterNumber();
        // Both modes give a 10-bit byte offset here (Align16 already multiplied by 16).
        dst.AddrImm = int(SignExtend(m_Decoder->GetDstAddressImmediate(), 10));
        return true;
    }
    if (file == EU_REGISTER_FILE_ARF)
    {
        const unsigned int number = m_Decoder->GetDstArchitectureRegisterType() |
                                    m_Decoder->GetDstArchitectureRegisterNumber();
        size_t base = 0;
        if (!ArfSpace(number, dst.Space, base))
        {
            return false;
        }
        dst.Null = dst.Space.ArfKind == kArfNull;
        dst.Base = base + m_Decoder->GetDstSubRegisterNumber();
        return true;
    }
    FileSpace(file, dst.Space);
    dst.Base = size_t(m_Decoder->GetDstRegisterNumber()) * kRegisterBytes +
               m_Decoder->GetDstSubRegisterNumber();
    // "Compr4": the second half of a compressed write to the MRF goes four registers on.
    if (file == EU_REGISTER_FILE_MRF && m_Decoder->IsCompr4CompressionControl())
    {
        dst.HalfStep = 4 * kRegisterBytes;
    }
    return true;
}

bool CEUInterpreter::SourceAddress(const SSource& src, unsigned int half, unsigned int index,
                                   size_t& byte)
{
    int64_t start = int64_t(src.Base);
    int64_t offset = 0;
    if (m_Step.Align16)
    {
        // Channel index = 4 g + k: vec4 group g, component k through the swizzle.
        const unsigned int element = (index / 4) * src.VStride + src.Swizzle[index % 4];
        offset = int64_t(element) * src.Size;
        if (src.Indirect)
        {
            start = int64_t(ArfWord(kArfAddress, src.AddrSub)) + src.AddrImm;
        }
    }
    else
    {
        const unsigned int row = index / src.Width;
        const unsigned int column = index % src.Width;
        offset = int64_t(column) * src.HStride * src.Size;
        if (src.Indirect)
        {
            // VxH: row r takes its own address register, a0.(sub + r).
            const unsigned int word = src.AddrSub + (src.VxH ? row : 0);
            if (word >= kRegisterBytes / 2)
            {
                return Fail("address register a0.%u", word);
            }
            start = int64_t(ArfWord(kArfAddress, word)) + src.AddrImm;
        }
        if (!src.VxH)
        {
            offset += int64_t(row) * src.VStride * src.Size;
        }
    }
    // The second half of a compressed instruction reads one register higher, except from a
    // scalar region, which both halves share. A packed operand of words or bytes (horizontal
    // stride 1, rows back to back) instead goes on with its region, its 16 channels lying in
    // one register: channel 8 + i of a <8;8,1>:uw source is word 8 + i of the same register.
    if (!src.Scalar && src.Size < 4 && half != 0 && !src.Indirect && src.HStride == 1 &&
        src.VStride == src.Width)
    {
        const unsigned int channel = half * m_Step.HalfChannels + index;
        offset = int64_t(channel % src.Width) * src.HStride * src.Size +
                 int64_t(channel / src.Width) * src.VStride * src.Size;
    }
    else if (!src.Scalar)
    {
        offset += int64_t(half) * kRegisterBytes;
    }
    const int64_t at = start + offset;
    if (at < 0 || size_t(at) + src.Size > src.Space.Size)
    {
        return Fail("source element outside %s (byte %lld)", src.Space.Name,
                    static_cast<long long>(at));
    }
    byte = size_t(at);
    return true;
}

unsigned int CEUInterpreter::VectorByte(const SDestination& dst, unsigned int index) const
{
    // Where the channel's element lies in the destination, counted from the first element
    // (Align1) or from its vec4 (Align16); packed-vector immediates are indexed by it.
    return m_Step.Align16 ? (index % 4) * dst.Size : index * dst.HStride * dst.Size;
}

bool CEUInterpreter::ReadSource(const SSource& src, unsigned int half, unsigned int index,
                                unsigned int vectorByte, SValue& value)
{
    value = SValue();
    if (src.Immediate)
    {
        switch (src.Type)
        {
        case EU_REGISTER_TYPE_UD:
            value.I = src.Imm;
            break;
        case EU_REGISTER_TYPE_D:
            value.I = int32_t(src.Imm);
            break;
        case EU_REGISTER_TYPE_UW:
            value.I = uint16_t(src.Imm);
            value.Bits = 16;
            break;
        case EU_REGISTER_TYPE_W:
            value.I = int16_t(src.Imm);
            value.Bits = 16;
            break;
        case EU_REGISTER_TYPE_F:
            value.Float = true;
            std::memcpy(&value.F, &src.Imm, sizeof(value.F));
            break;
        case EU_REGISTER_TYPE_VF:
        {
            // Four restricted floats that repeat every 16 bytes of the destination: the
            // channel whose element lies at byte b takes float (b / 4) % 4, so the channels of
            // an eight-channel move take floats 0 to 3 twice.
            value.Float = true;
            UnpackRestrictedf(value.F, uint8_t(src.Imm >> (8 * ((vectorByte / 4) % 4))));
            break;
        }
        case EU_REGISTER_TYPE_V:
        {
            // Eight signed 4-bit integers laid out in words, repeating every 16 bytes of the
            // destination as VF does: the channel whose destination element lies at byte b
            // takes nibble (b % 16) / 2, so 32-bit channels take the even nibbles (channel i
            // nibble 2i % 8) and 16-bit channels nibble i % 8.
            value.I = SignExtend(src.Imm >> (4 * ((vectorByte % 16) / 2)), 4);
            value.Bits = 16;
            break;
        }
        default:
            return Fail("immediate of type %u", unsigned(src.Type));
        }
    }
    else
    {
        size_t byte = 0;
        if (!SourceAddress(src, half, index, byte) ||
            !ReadElement(src.Space, byte, src.Type, value))
        {
            return false;
        }
    }
    // Absolute value first, then negation (-|x| when both are set).
    if (value.Float)
    {
        if (src.Abs)
        {
            value.F = std::fabs(value.F);
        }
        if (src.Negate)
        {
            value.F = -value.F;
        }
    }
    else
    {
        if (src.Abs && value.I < 0)
        {
            value.I = -value.I;
        }
        if (src.Negate)
        {
            value.I = -value.I;
        }
    }
    return true;
}

bool CEUInterpreter::DestinationAddress(const SDestination& dst, unsigned int half,
                                        unsigned int index, size_t& byte, bool& masked)
{
    masked = false;
    int64_t offset = 0;
    if (m_Step.Align16)
    {
        // Channel 4 g + k is component k of vec4 g, which lies at element 4 g + k.
        masked = ((dst.WriteMask >> (index % 4)) & 1) == 0;
        offset = int64_t(index) * dst.Size;
    }
    else
    {
        offset = int64_t(index) * dst.HStride * dst.Size;
    }
    int64_t start = int64_t(dst.Base);
    if (dst.Indirect)
    {
        start = int64_t(ArfWord(kArfAddress, dst.AddrSub)) + dst.AddrImm;
    }
    const int64_t at = start + offset + int64_t(half) * dst.HalfStep;
    if (at < 0 || size_t(at) + dst.Size > dst.Space.Size)
    {
        return Fail("destination element outside %s (byte %lld)", dst.Space.Name,
                    static_cast<long long>(at));
    }
    byte = size_t(at);
    return true;
}

bool CEUInterpreter::ReadElement(const SSpace& space, size_t byte, EU_REGISTER_TYPE type,
                                 SValue& value)
{
    value = SValue();
    const unsigned int size = ElementSize(type);
    if (size == 0 || byte + size > space.Size)
    {
        return Fail("element read outside %s (byte %zu)", space.Name, byte);
    }
    const uint8_t* p = space.Bytes + byte;
    value.Bits = 8 * size;
    switch (type)
    {
    case EU_REGISTER_TYPE_UD:
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        value.I = v;
        break;
    }
    case EU_REGISTER_TYPE_D:
    {
        int32_t v;
        std::memcpy(&v, p, 4);
        value.I = v;
        break;
    }
    case EU_REGISTER_TYPE_UW:
    {
        uint16_t v;
        std::memcpy(&v, p, 2);
        value.I = v;
        break;
    }
    case EU_REGISTER_TYPE_W:
    {
        int16_t v;
        std::memcpy(&v, p, 2);
        value.I = v;
        break;
    }
    case EU_REGISTER_TYPE_UB:
        value.I = *p;
        break;
    case EU_REGISTER_TYPE_B:
        value.I = int8_t(*p);
        break;
    case EU_REGISTER_TYPE_F:
        value.Float = true;
        std::memcpy(&value.F, p, 4);
        break;
    default:
        return Fail("register of type %u", unsigned(type));
    }
    return true;
}

bool CEUInterpreter::Convert(const SValue& value, EU_REGISTER_TYPE type, bool saturate, SValue& out)
{
    out = SValue();
    if (value.RawBits)
    {
        out = value;
        return true;
    }
    if (type == EU_REGISTER_TYPE_F)
    {
        out.Float = true;
        out.F = value.Float ? value.F : static_cast<float>(value.I);
        if (saturate)
        {
            // A saturated float lies in [0, 1]; NaN and -0.0 become +0.0. (fmax may give
            // either zero for -0.0 and +0.0, and compilers differ in which.)
            out.F = !(out.F > 0.0f) ? 0.0f : out.F < 1.0f ? out.F : 1.0f;
        }
        return true;
    }
    int64_t low = 0;
    int64_t high = 0;
    TypeRange(type, low, high);
    if (value.Float)
    {
        // Float to integer rounds toward zero and clamps to the type's range, saturate or
        // not; NaN becomes 0.
        const double f = value.F;
        out.I = std::isnan(f)       ? 0
                : f <= double(low)  ? low
                : f >= double(high) ? high
                                    : int64_t(std::trunc(f));
        return true;
    }
    if (saturate)
    {
        out.I = value.I < low ? low : value.I > high ? high : value.I;
        return true;
    }
    // Integer to integer keeps the low bits (two's complement).
    const unsigned int bits = 8 * ElementSize(type);
    const uint64_t mask = bits >= 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
    const uint64_t kept = uint64_t(value.I) & mask;
    out.I = IsSignedType(type) ? SignExtend(uint32_t(kept), bits) : int64_t(kept);
    return true;
}

bool CEUInterpreter::WriteElement(const SSpace& space, size_t byte, EU_REGISTER_TYPE type,
                                  const SValue& value, bool saturate, SValue* written)
{
    SValue out;
    Convert(value, type, saturate, out);
    if (written != nullptr)
    {
        *written = out;
    }
    if (space.Bytes == m_NullBytes)
    {
        return true; // writes to the null register vanish
    }
    const unsigned int size = ElementSize(type);
    if (size == 0 || byte + size > space.Size)
    {
        return Fail("element write outside %s (byte %zu)", space.Name, byte);
    }
    uint8_t* p = space.Bytes + byte;
    if (type == EU_REGISTER_TYPE_F && !out.RawBits)
    {
        std::memcpy(p, &out.F, 4);
    }
    else
    {
        const uint64_t bits = uint64_t(out.I);
        std::memcpy(p, &bits, size); // little-endian: the low bytes
    }
    if (space.ArfKind != 0xFF)
    {
        AfterArfWrite(space, byte, size);
    }
    return true;
}

void CEUInterpreter::AfterArfWrite(const SSpace& space, size_t byte, size_t size)
{
    if (space.ArfKind == kArfIp && byte < 4)
    {
        m_IpWritten = true;
    }
    if (space.ArfKind == kArfControl && byte < 8 && byte + size > 4)
    {
        m_ControlWritten = true;
    }
    if (space.ArfKind == kArfControl && byte < 4)
    {
        m_ControlBitsWritten = true;
    }
}

uint16_t CEUInterpreter::ArfWord(unsigned int kind, unsigned int word) const
{
    uint16_t value = 0;
    std::memcpy(&value, m_Arf[kind] + 2 * word, sizeof(value));
    return value;
}

void CEUInterpreter::SetArfWord(unsigned int kind, unsigned int word, uint16_t value)
{
    std::memcpy(m_Arf[kind] + 2 * word, &value, sizeof(value));
}

uint16_t CEUInterpreter::MaskWord(unsigned int word) const
{
    return ArfWord(kArfMask, word);
}

void CEUInterpreter::SetMaskWord(unsigned int word, uint16_t value)
{
    SetArfWord(kArfMask, word, value);
}

// A channel runs when the dispatch mask (amask), the if mask, the loop mask and, unless the
// instruction has NoCMask, the continue mask all enable it.
bool CEUInterpreter::FlowEnabled(unsigned int channel) const
{
    unsigned int mask = MaskWord(0) & MaskWord(1) & MaskWord(2);
    if (!m_Step.NoCMask)
    {
        mask &= MaskWord(3);
    }
    return ((mask >> channel) & 1) != 0;
}

bool CEUInterpreter::ChannelEnabled(unsigned int channel) const
{
    return m_Step.NoMask || FlowEnabled(channel);
}

uint16_t CEUInterpreter::FlagWord(unsigned int sub) const
{
    return ArfWord(kArfFlag, sub);
}

void CEUInterpreter::SetFlagBit(unsigned int sub, unsigned int channel, bool value)
{
    uint16_t word = FlagWord(sub);
    SetArfWord(kArfFlag, sub, uint16_t(value ? word | (1u << channel) : word & ~(1u << channel)));
}

bool CEUInterpreter::Predicated() const
{
    return (m_Step.Align16 ? unsigned(m_Decoder->GetPredicateControlAlign16())
                           : unsigned(m_Decoder->GetPredicateControlAlign1())) != 0;
}

bool CEUInterpreter::Predicate(unsigned int channel, bool& value)
{
    value = true;
    const unsigned int control = m_Step.Align16 ? unsigned(m_Decoder->GetPredicateControlAlign16())
                                                : unsigned(m_Decoder->GetPredicateControlAlign1());
    if (control == 0)
    {
        return true;
    }
    const uint16_t flag = FlagWord(m_Decoder->GetFlagRegisterNumber());
    auto bit = [flag](unsigned int c) { return ((flag >> c) & 1) != 0; };
    // Group forms combine the flag bits of the aligned group the channel belongs to.
    auto group = [&](unsigned int size, bool any)
    {
        const unsigned int first = channel & ~(size - 1);
        bool result = !any;
        for (unsigned int c = first; c < first + size; ++c)
        {
            result = any ? (result || bit(c)) : (result && bit(c));
        }
        return result;
    };
    if (m_Step.Align16)
    {
        switch (control)
        {
        case EU_PREDICATE_CONTROL_ALIGN16_NORMAL:
            value = bit(channel);
            break;
        case EU_PREDICATE_CONTROL_ALIGN16_REPLICATE_X:
        case EU_PREDICATE_CONTROL_ALIGN16_REPLICATE_Y:
        case EU_PREDICATE_CONTROL_ALIGN16_REPLICATE_Z:
        case EU_PREDICATE_CONTROL_ALIGN16_REPLICATE_W:
            value = bit((channel & ~3u) + control - EU_PREDICATE_CONTROL_ALIGN16_REPLICATE_X);
            break;
        case EU_PREDICATE_CONTROL_ALIGN16_ANY4H:
        case EU_PREDICATE_CONTROL_ALIGN16_ALL4H:
            value = group(4, control == EU_PREDICATE_CONTROL_ALIGN16_ANY4H);
            break;
        default:
            return Fail("Align16 predicate control %u", control);
        }
    }
    else
    {
        switch (control)
        {
        case EU_PREDICATE_CONTROL_ALIGN1_NORMAL:
            value = bit(channel);
            break;
        case EU_PREDICATE_CONTROL_ALIGN1_ANYV:
        case EU_PREDICATE_CONTROL_ALIGN1_ALLV:
        {
            // Across the two flag registers: f0.0 and f0.1 bit of the channel.
            const bool f0 = ((FlagWord(0) >> channel) & 1) != 0;
            const bool f1 = ((FlagWord(1) >> channel) & 1) != 0;
            value = control == EU_PREDICATE_CONTROL_ALIGN1_ANYV ? (f0 || f1) : (f0 && f1);
            break;
        }
        case EU_PREDICATE_CONTROL_ALIGN1_ANY2H:
        case EU_PREDICATE_CONTROL_ALIGN1_ALL2H:
        case EU_PREDICATE_CONTROL_ALIGN1_ANY4H:
        case EU_PREDICATE_CONTROL_ALIGN1_ALL4H:
        case EU_PREDICATE_CONTROL_ALIGN1_ANY8H:
        case EU_PREDICATE_CONTROL_ALIGN1_ALL8H:
        case EU_PREDICATE_CONTROL_ALIGN1_ANY16H:
        case EU_PREDICATE_CONTROL_ALIGN1_ALL16H:
        {
            const unsigned int size = 2u << ((control - EU_PREDICATE_CONTROL_ALIGN1_ANY2H) / 2);
            value = group(size, (control - EU_PREDICATE_CONTROL_ALIGN1_ANY2H) % 2 == 0);
            break;
        }
        default:
            return Fail("Align1 predicate control %u", control);
        }
    }
    // The inverse applies to the combined result: an inverted any4h holds when no bit is set.
    if (m_Decoder->GetPredicateInverse())
    {
        value = !value;
    }
    return true;
}

// The conditional modifier of a data-processing instruction tests the value written to the
// destination (after conversion and saturation); ".o" holds when the exact result did not
// fit it (an integer that wrapped or clamped, a shift that lost bits, a float that is not
// finite).
bool CEUInterpreter::Condition(unsigned int modifier, const SValue& result, bool exactFits,
                               bool& value)
{
    const bool isFloat = result.Float && !result.RawBits;
    const bool zero = isFloat ? result.F == 0.0f : result.I == 0;
    const bool positive = isFloat ? result.F > 0.0f : result.I > 0;
    const bool negative = isFloat ? result.F < 0.0f : result.I < 0;
    switch (modifier)
    {
    case EU_CONDITIONAL_MODIFIER_Z:
        value = zero;
        return true;
    case EU_CONDITIONAL_MODIFIER_NZ:
        value = !zero;
        return true;
    case EU_CONDITIONAL_MODIFIER_G:
        value = positive;
        return true;
    case EU_CONDITIONAL_MODIFIER_GE:
        value = positive || zero;
        return true;
    case EU_CONDITIONAL_MODIFIER_L:
        value = negative;
        return true;
    case EU_CONDITIONAL_MODIFIER_LE:
        value = negative || zero;
        return true;
    case EU_CONDITIONAL_MODIFIER_O:
        value = !exactFits;
        return true;
    default:
        return Fail("conditional modifier %u", modifier);
    }
}

// A compare in floats when either source is a float (NaN compares unequal to everything and
// neither greater nor less), else in 64-bit integers.
bool CEUInterpreter::Compare(unsigned int modifier, const SValue& a, const SValue& b, bool& value)
{
    const bool isFloat = a.Float || b.Float;
    const float fa = a.Float ? a.F : float(a.I);
    const float fb = b.Float ? b.F : float(b.I);
    switch (modifier)
    {
    case EU_CONDITIONAL_MODIFIER_Z:
        value = isFloat ? fa == fb : a.I == b.I;
        return true;
    case EU_CONDITIONAL_MODIFIER_NZ:
        value = isFloat ? !(fa == fb) : a.I != b.I;
        return true;
    case EU_CONDITIONAL_MODIFIER_G:
        value = isFloat ? fa > fb : a.I > b.I;
        return true;
    case EU_CONDITIONAL_MODIFIER_GE:
        value = isFloat ? fa >= fb : a.I >= b.I;
        return true;
    case EU_CONDITIONAL_MODIFIER_L:
        value = isFloat ? fa < fb : a.I < b.I;
        return true;
    case EU_CONDITIONAL_MODIFIER_LE:
        value = isFloat ? fa <= fb : a.I <= b.I;
        return true;
    default:
        return Fail("compare with conditional modifier %u", modifier);
    }
}

// cmpn, the compare that a minimum or maximum of floats is made of: as cmp, except that where
// source 1 is a NaN the condition holds, whatever the modifier, so that a select on the flag
// takes source 0 (a NaN in source 0 alone compares as in cmp: only nz holds). Two NaNs: the
// condition holds. Integers compare as in cmp.
bool CEUInterpreter::CompareNaN(unsigned int modifier, const SValue& a, const SValue& b,
                                bool& value)
{
    if (!Compare(modifier, a, b, value))
    {
        return false;
    }
    if (b.Float && std::isnan(b.F))
    {
        value = true;
    }
    return true;
}
} // namespace gfxtest
