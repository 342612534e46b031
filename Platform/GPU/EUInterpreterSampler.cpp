// EUInterpreterSampler.cpp: messages to the sampler (shared function 2) in both descriptor
// forms, answered from the texture that the interpreter's sampler function names.
//
// Descriptor fields: binding-table index 7:0 and sampler index 11:8 in both forms. The first
// form (core families 3, 4 and 6) has no SIMD mode and always carries the header register;
// core family 3 keeps the return format in 13:12 and the message type in 15:14, families 4 and
// 6 the message type in 15:12. The later form (core family 7) keeps the message type in 15:12,
// the SIMD mode in 17:16 (0 SIMD4x2, 1 SIMD8, 2 SIMD16) and the header-present bit in 19.
//
// Slots below are message registers counted from the header register (slot 0); a message
// without a header starts at slot 1. Operand k of a SIMD8 or SIMD16 message takes one or two
// registers (one per eight channels) from its slot; a SIMD4x2 operand is one register whose
// dwords 0-3 belong to the first vertex (channels 0-3) and 4-7 to the second.
//
// The first form's layout follows from the message type and length (SIMD4x2 for an Align16
// send of response length 1):
//   type 0, length 4: SIMD8 sample, coordinates at 1, 2, 3
//   type 0, length 3, 5, 7: SIMD16 sample, coordinates at 1, 3, 5 (as many as the length holds)
//   type 0, length 9: SIMD16 sample with bias: coordinates at 1, 3, 5, the bias at 7
//   type 0, length 6: SIMD8 comparison with bias: coordinates 1, 2, 3, bias 4, reference 5
//   type 1, length 9: SIMD16 sample with LOD: coordinates at 1, 3, 5, the LOD at 7
//   type 1, length 4: SIMD8 kill-pixel sample: coordinates at 1, 2, 3
//   type 1, length 6: SIMD8 comparison with LOD: coordinates 1, 2, 3, LOD 4, reference 5
//   type 2, length 9: SIMD16 comparison: coordinates at 1, 3, 5, the reference at 7
//   type 2, length 3: SIMD16 resource information, the level at 1
//   type 2, length 3n + 1 (n 2 or 3): SIMD8 sample with gradients, the coordinates at 1 to n,
//     their derivatives along x at n + 1 to 2n, along y at 2n + 1 to 3n
//   type 3, length 9 or 7: SIMD16 texel load: coordinates at 1, 3, 5, the level at 7 (none
//     at length 7)
//   type 3, length 4: SIMD8 texel load: coordinates at 1, 2, the level at 3
//   SIMD4x2, length 2 (the operand at 1, its w the fourth component): type 3 texel load (w
//     the level), type 1 sample with LOD (w), type 0 sample, a comparison with the reference
//     in w when header dword 2 has bit 16 set, type 2 resource information (w the level);
//     type 2, length 4: sample with gradients (du/dx, du/dy, dv/dx, dv/dy in the four
//     components of operand 2, dr/dx and dr/dy in the first two of operand 3).
// The later form reads the operands in the order of the message type: 0 sample (up to three
// coordinates), 1 with bias, 2 with LOD, 3 comparison, 4 with gradients, 5 comparison with
// bias, 6 comparison with LOD (four coordinate operands, of which the first three are read,
// then the reference and then the bias or LOD; type 4 then du/dx, du/dy, dv/dx, dv/dy, dr/dx,
// dr/dy, as many as the message holds, in SIMD4x2 packed as in the first form), 7 texel load
// (coordinates u, v, r, then the
// level, as many as the message holds), 10 resource information (the level), 12 kill-pixel
// sample (SIMD8). In SIMD4x2 the coordinates are the x, y and z of operand 0, the level of a
// load or resource information its w, and the operand after the four coordinates operand 1's x.
//
// Answers, per running channel (a SIMD4x2 vertex runs when any of its four channels does):
// the texture's own filtering when it has one (SEUTexture::Sample, handed the channel's
// operands, and for the forms without a LOD, bias or gradients of their own the coordinates
// of two pairs of channels one pixel apart along screen x and y, so that it can take the
// derivatives across the subspan as the hardware does), else point sampling at texel
// centres, texel x = floor(u x extent) of the level, plus the header's
// U offset (4-bit signed), clamped to the extent (v, r and their offsets alike); the level is
// 0, or the LOD or bias rounded to the nearest level and clamped to the texture's levels. A
// comparison answers 1.0 in all four channels where the reference is at most the texel's x
// (as a float), else 0.0 (a filtering texture compares as its sampler state says). A texel
// load reads the texel at the integer coordinates plus the
// offsets, and zeros outside the level or past the last level. Resource information answers
// max(1, extent >> level) per axis the texture has (0 for the others) and the level count in
// w, as floats when the first form of core family 3 asks for return format 0, else as
// unsigned integers.
//
// The response holds the channels the header's disable bits (dword 2, bits 12-15) leave on,
// each one (SIMD8) or two (SIMD16) registers, in channel order: packed one after the other
// when the response length is that of the enabled channels, at their own place (the disabled
// channels' registers untouched) when it is that of all four; the kill-pixel form adds one
// register whose every dword is the mask of the chroma-keyed channels (bit c for channel c).
// A SIMD4x2 response is one register, dwords 4v to 4v + 3 for vertex v. Only the running
// channels' dwords are written. Any other form, or a response length that fits neither
// reading, ends the run with an error.
#include <cmath>

#include "GHAL3D/gen4/isa/CGen4EUInstructionDecoder.h"
#include "Platform/GPU/EUInterpreter.h"

using namespace G4HDL;

namespace gfxtest
{
namespace
{
constexpr unsigned int kNone = 0xFF;

// Where an operand lies: message register `reg` (from the header's slot), and in SIMD4x2 the
// dword `comp` of each vertex's four.
struct SSlot
{
    unsigned int reg = kNone;
    unsigned int comp = 0;
};

struct SLayout
{
    EUSamplerOperation operation = EU_SAMPLE;
    unsigned int simd = 1; // 0 SIMD4x2, 1 SIMD8, 2 SIMD16
    SSlot coordinates[3];
    SSlot level; // the LOD, the bias or the level of a load or a resource-information query
    SSlot reference;
    SSlot gradients[6]; // du/dx, du/dy, dv/dx, dv/dy, dr/dx, dr/dy
};

SSlot Slot(unsigned int reg, unsigned int comp = 0)
{
    SSlot s;
    s.reg = reg;
    s.comp = comp;
    return s;
}

void Coordinates(SLayout& layout, unsigned int count, unsigned int first, unsigned int step)
{
    for (unsigned int k = 0; k < count && k < 3; ++k)
    {
        layout.coordinates[k] = Slot(first + k * step);
    }
}

// The derivatives of a SIMD4x2 gradient message: du/dx, du/dy, dv/dx, dv/dy in the four
// components of the register after the coordinates, dr/dx and dr/dy in the first two of the
// one after it, as far as the message's `registers` (the coordinates' included) reach.
void SimdFourByTwoGradients(SLayout& l, unsigned int registers)
{
    for (unsigned int k = 0; k < 6; ++k)
    {
        const unsigned int reg = 2 + k / 4;
        if (reg <= registers)
        {
            l.gradients[k] = Slot(reg, k % 4);
        }
    }
}

// The first form's layouts (the table above); false for a form it does not know.
bool FirstFormLayout(unsigned int type, unsigned int length, bool simd4x2, uint32_t dword2,
                     SLayout& l)
{
    if (simd4x2)
    {
        l.simd = 0;
        for (unsigned int k = 0; k < 3; ++k)
        {
            l.coordinates[k] = Slot(1, k);
        }
        if (length == 2)
        {
            switch (type)
            {
            case 0:
                l.operation = (dword2 & 0x10000u) != 0 ? EU_SAMPLE_COMPARE : EU_SAMPLE;
                l.reference = Slot(1, 3);
                return true;
            case 1:
                l.operation = EU_SAMPLE_LOD;
                l.level = Slot(1, 3);
                return true;
            case 2:
                l.operation = EU_RESOURCE_INFO;
                l.level = Slot(1, 3);
                return true;
            case 3:
                l.operation = EU_LOAD;
                l.level = Slot(1, 3);
                return true;
            default:
                return false;
            }
        }
        l.operation = EU_SAMPLE_GRADIENTS;
        SimdFourByTwoGradients(l, 3);
        return type == 2 && length == 4;
    }
    switch (type)
    {
    case 0:
        if (length == 4)
        {
            Coordinates(l, 3, 1, 1);
            return true;
        }
        if (length == 3 || length == 5 || length == 7)
        {
            l.simd = 2;
            Coordinates(l, (length - 1) / 2, 1, 2);
            return true;
        }
        if (length == 9)
        {
            l.simd = 2;
            l.operation = EU_SAMPLE_BIAS;
            Coordinates(l, 3, 1, 2);
            l.level = Slot(7);
            return true;
        }
        if (length == 6)
        {
            l.operation = EU_SAMPLE_COMPARE_BIAS;
            Coordinates(l, 3, 1, 1);
            l.level = Slot(4);
            l.reference = Slot(5);
            return true;
        }
        return false;
    case 1:
        if (length == 9)
        {
            l.simd = 2;
            l.operation = EU_SAMPLE_LOD;
            Coordinates(l, 3, 1, 2);
            l.level = Slot(7);
            return true;
        }
        if (length == 4)
        {
            l.operation = EU_SAMPLE_KILL_PIXEL;
            Coordinates(l, 3, 1, 1);
            return true;
        }
        if (length == 6)
        {
            l.operation = EU_SAMPLE_COMPARE_LOD;
            Coordinates(l, 3, 1, 1);
            l.level = Slot(4);
            l.reference = Slot(5);
            return true;
        }
        return false;
    case 2:
        if (length == 9)
        {
            l.simd = 2;
            l.operation = EU_SAMPLE_COMPARE;
            Coordinates(l, 3, 1, 2);
            l.reference = Slot(7);
            return true;
        }
        if (length == 3)
        {
            l.simd = 2;
            l.operation = EU_RESOURCE_INFO;
            l.level = Slot(1);
            return true;
        }
        if (length == 7 || length == 10)
        {
            // The coordinates, then the derivatives along x of each, then those along y.
            const unsigned int n = (length - 1) / 3;
            l.operation = EU_SAMPLE_GRADIENTS;
            Coordinates(l, n, 1, 1);
            for (unsigned int k = 0; k < n; ++k)
            {
                l.gradients[2 * k] = Slot(1 + n + k);
                l.gradients[2 * k + 1] = Slot(1 + 2 * n + k);
            }
            return true;
        }
        return false;
    case 3:
        l.operation = EU_LOAD;
        if (length == 9 || length == 7)
        {
            l.simd = 2;
            Coordinates(l, 3, 1, 2);
            if (length == 9)
            {
                l.level = Slot(7);
            }
            return true;
        }
        if (length == 4)
        {
            Coordinates(l, 2, 1, 1);
            l.level = Slot(3);
            return true;
        }
        return false;
    default:
        return false;
    }
}

// The later form's layouts: the operand order of each message type.
bool LaterFormLayout(unsigned int type, unsigned int simd, unsigned int operands, SLayout& l)
{
    l.simd = simd;
    if (simd > 2 || operands == 0)
    {
        return false;
    }
    const unsigned int step = simd == 2 ? 2 : 1;
    // Operand k of a SIMD8 or SIMD16 message; in SIMD4x2 the four coordinates are operand 0's
    // components and each later operand is the x of the next register.
    const auto operand = [&](unsigned int k) -> SSlot
    {
        if (simd == 0)
        {
            return k < 4 ? Slot(1, k) : Slot(1 + (k - 3));
        }
        return Slot(1 + k * step);
    };
    const unsigned int count = simd == 0 ? (operands >= 1 ? 4 + (operands - 1) : 0) : operands;
    for (unsigned int k = 0; k < 3 && k < count; ++k)
    {
        l.coordinates[k] = operand(k);
    }
    const auto extra = [&](unsigned int k) { return k < count ? operand(k) : SSlot(); };
    switch (type)
    {
    case 0:
        l.operation = EU_SAMPLE;
        return true;
    case 1:
        l.operation = EU_SAMPLE_BIAS;
        l.level = extra(4);
        return count >= 5;
    case 2:
        l.operation = EU_SAMPLE_LOD;
        l.level = extra(4);
        return count >= 5;
    case 3:
        l.operation = EU_SAMPLE_COMPARE;
        l.reference = extra(4);
        return count >= 5;
    case 4:
        // The four coordinate operands, then each coordinate's derivatives along x and y; in
        // SIMD4x2 the derivatives packed in the next two registers.
        l.operation = EU_SAMPLE_GRADIENTS;
        if (simd == 0)
        {
            SimdFourByTwoGradients(l, operands);
            return true;
        }
        for (unsigned int k = 0; k < 6; ++k)
        {
            l.gradients[k] = extra(4 + k);
        }
        return true;
    case 5:
    case 6:
        l.operation = type == 5 ? EU_SAMPLE_COMPARE_BIAS : EU_SAMPLE_COMPARE_LOD;
        l.reference = extra(4);
        l.level = extra(5);
        return count >= 5;
    case 7:
        l.operation = EU_LOAD;
        l.level = extra(3);
        return true;
    case 10:
        l.operation = EU_RESOURCE_INFO;
        for (SSlot& c : l.coordinates)
        {
            c = SSlot();
        }
        l.level = simd == 0 ? Slot(1, 3) : operand(0);
        return true;
    case 12:
        l.operation = EU_SAMPLE_KILL_PIXEL;
        return simd == 1;
    default:
        return false;
    }
}

float AsFloat(uint32_t bits)
{
    float f = 0;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

uint32_t FloatBits(float f)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

// floor(v) as an integer, NaN as 0, kept far inside int64 for the clamps that follow.
int64_t FloorOf(double v)
{
    if (!(v == v))
    {
        return 0;
    }
    const double f = std::floor(v);
    return f < -1e12 ? -1000000000000LL : f > 1e12 ? 1000000000000LL : int64_t(f);
}

// The extent of an axis at a level: 1 for an axis the texture lacks.
uint32_t LevelExtent(uint32_t extent, uint32_t level)
{
    if (extent == 0)
    {
        return 1;
    }
    const uint32_t e = level >= 32 ? 0 : extent >> level;
    return e == 0 ? 1 : e;
}

int SignedNibble(uint32_t bits)
{
    const int v = int(bits & 15);
    return v >= 8 ? v - 16 : v;
}

// The forms whose level of detail comes from the pixels around the channel.
bool Implicit(EUSamplerOperation op)
{
    return op == EU_SAMPLE || op == EU_SAMPLE_BIAS || op == EU_SAMPLE_COMPARE ||
           op == EU_SAMPLE_COMPARE_BIAS || op == EU_SAMPLE_KILL_PIXEL;
}

// The request of channel c from the message's operands (`value` reads a slot's dword).
template <class Value>
SEUSampleRequest Request(const SLayout& layout, unsigned int c, const Value& value,
                         const int* offsets)
{
    SEUSampleRequest r;
    r.Operation = layout.operation;
    for (unsigned int k = 0; k < 3; ++k)
    {
        r.Coordinates[k] = AsFloat(value(layout.coordinates[k], c));
        r.Offsets[k] = offsets[k];
    }
    r.Lod = AsFloat(value(layout.level, c));
    r.Reference = AsFloat(value(layout.reference, c));
    for (unsigned int k = 0; k < 6; ++k)
    {
        r.Gradients[k] = AsFloat(value(layout.gradients[k], c));
    }
    return r;
}

// The pixels along screen x and y of channel c: channels 4s to 4s + 3 are subspan s's upper
// left, upper right, lower left and lower right pixels. A pair is taken from the channel's own
// subspan (its upper row or else its lower row along x, its left column or else its right
// column along y) when both of its channels ran, else the first such pair of another subspan
// of the message, whose derivatives the primitive's nearly match.
template <class Value, class Running>
void Neighbours(const SLayout& layout, unsigned int c, unsigned int channels,
                const Running& running, const Value& value, SEUSampleRequest& r)
{
    const auto coordinates = [&](unsigned int channel, float* out)
    {
        for (unsigned int k = 0; k < 3; ++k)
        {
            out[k] = AsFloat(value(layout.coordinates[k], channel));
        }
    };
    // Pairs (from, to) within a subspan, along x then along y.
    static const unsigned int kPairs[2][2][2] = {{{0, 1}, {2, 3}}, {{0, 2}, {1, 3}}};
    const unsigned int own = c / 4;
    for (unsigned int axis = 0; axis < 2; ++axis)
    {
        bool found = false;
        for (unsigned int i = 0; i < channels / 4 && !found; ++i)
        {
            const unsigned int subspan = i == 0 ? own : i <= own ? i - 1 : i;
            for (const auto& pair : kPairs[axis])
            {
                const unsigned int from = 4 * subspan + pair[0], to = 4 * subspan + pair[1];
                if (running(from) && running(to))
                {
                    coordinates(from, axis == 0 ? r.XFrom : r.YFrom);
                    coordinates(to, axis == 0 ? r.XTo : r.YTo);
                    found = true;
                    break;
                }
            }
        }
        (axis == 0 ? r.HasX : r.HasY) = found;
    }
}
} // namespace

bool CEUInterpreter::SendSampler(SEUMessage& message, const SDestination& dst,
                                 const std::vector<bool>& runs)
{
    message.Kind = EU_MESSAGE_SAMPLER;
    const uint32_t d = message.Descriptor;
    message.BindingTableIndex = d & 0xFF;
    message.SamplerIndex = (d >> 8) & 15;
    SLayout layout;
    bool known = false;
    if (m_Family == 7)
    {
        message.MessageType = (d >> 12) & 15;
        message.SimdMode = (d >> 16) & 3;
        message.Header = ((d >> 19) & 1) != 0;
        message.HeaderDword2 = message.Header ? message.Dword(0, 2) : 0;
        const unsigned int header = message.Header ? 1 : 0;
        const unsigned int step = message.SimdMode == 2 ? 2 : 1;
        const unsigned int data =
            message.MessageLength > header ? message.MessageLength - header : 0;
        known = data % step == 0 &&
                LaterFormLayout(message.MessageType, message.SimdMode, data / step, layout);
    }
    else
    {
        message.MessageType = m_Family == 3 ? (d >> 14) & 3 : (d >> 12) & 15;
        message.ReturnFormat = m_Family == 3 ? (d >> 12) & 3 : 0;
        message.Header = true;
        message.HeaderDword2 = message.Dword(0, 2);
        const bool simd4x2 = m_Step.Align16 && message.ResponseLength == 1;
        known = message.MessageLength != 0 &&
                FirstFormLayout(message.MessageType, message.MessageLength, simd4x2,
                                message.HeaderDword2, layout);
        message.SimdMode = layout.simd;
    }
    if (!known)
    {
        return Fail("sampler message of type %u, SIMD mode %u and length %u", message.MessageType,
                    message.SimdMode, message.MessageLength);
    }
    message.SamplerOperation = layout.operation;

    // The response's shape.
    const uint32_t dword2 = message.HeaderDword2;
    const unsigned int enabled = ~(dword2 >> 12) & 15;
    unsigned int enabledCount = 0;
    for (unsigned int k = 0; k < 4; ++k)
    {
        enabledCount += (enabled >> k) & 1;
    }
    const bool kill = layout.operation == EU_SAMPLE_KILL_PIXEL;
    const unsigned int per = layout.simd == 2 ? 2 : 1;
    const unsigned int extra = kill ? 1 : 0;
    bool packed = false;
    if (layout.simd == 0)
    {
        if (message.ResponseLength != 1)
        {
            return Fail("SIMD4x2 sampler message with a response of %u registers",
                        message.ResponseLength);
        }
    }
    else if (message.ResponseLength == enabledCount * per + extra)
    {
        packed = true;
    }
    else if (message.ResponseLength != 4 * per + extra)
    {
        return Fail("sampler message of %u enabled channels with a response of %u registers",
                    enabledCount, message.ResponseLength);
    }

    if (!m_Sampler)
    {
        return Fail("sampler message without a sampler");
    }
    SEUTexture texture;
    std::string error;
    if (!m_Sampler(message, texture, error))
    {
        return Fail("sampler message refused: %s", error.c_str());
    }
    if (layout.operation != EU_RESOURCE_INFO && !texture.Texel)
    {
        return Fail("sampler message to a texture without texels");
    }

    const unsigned int first = message.Header ? 0 : 1; // the slot of payload register 0
    // Dword of slot s for channel c (SIMD8, SIMD16) or vertex c (SIMD4x2); 0 outside.
    const auto value = [&](const SSlot& s, unsigned int c) -> uint32_t
    {
        if (s.reg == kNone || s.reg < first)
        {
            return 0;
        }
        const unsigned int r = s.reg - first;
        if (layout.simd == 0)
        {
            return message.Dword(r, 4 * c + s.comp);
        }
        return message.Dword(r + c / 8, c % 8);
    };
    const int offsets[3] = {SignedNibble(dword2 >> 8), SignedNibble(dword2 >> 4),
                            SignedNibble(dword2)};
    const uint32_t extents[3] = {texture.Width, texture.Height, texture.Depth};
    const uint32_t levels = texture.Levels == 0 ? 1 : texture.Levels;
    const bool floats = m_Family == 3 && message.ReturnFormat == 0;

    const unsigned int channels = layout.simd == 0 ? 2 : layout.simd == 2 ? 16 : 8;
    const auto running = [&](unsigned int c)
    {
        if (layout.simd != 0)
        {
            return c < runs.size() && runs[c];
        }
        bool any = false;
        for (unsigned int i = 4 * c; i < 4 * c + 4 && i < runs.size(); ++i)
        {
            any = any || runs[i];
        }
        return any;
    };
    std::vector<std::array<uint32_t, 5>> answers(channels);
    uint32_t keyed = 0;
    for (unsigned int c = 0; c < channels; ++c)
    {
        if (!running(c))
        {
            continue;
        }
        std::array<uint32_t, 5>& answer = answers[c];
        const EUSamplerOperation op = layout.operation;
        if (op == EU_RESOURCE_INFO)
        {
            const uint32_t level = value(layout.level, c);
            for (unsigned int k = 0; k < 3; ++k)
            {
                const uint32_t e = extents[k] == 0 ? 0 : LevelExtent(extents[k], level);
                answer[k] = floats ? FloatBits(float(e)) : e;
            }
            answer[3] = floats ? FloatBits(float(levels)) : levels;
            continue;
        }
        if (op == EU_LOAD)
        {
            const uint32_t level = value(layout.level, c);
            bool inside = level < levels;
            uint32_t at[3] = {};
            for (unsigned int k = 0; k < 3; ++k)
            {
                const int64_t i = int64_t(int32_t(value(layout.coordinates[k], c))) *
                                      (layout.coordinates[k].reg == kNone ? 0 : 1) +
                                  offsets[k];
                const uint32_t e = LevelExtent(extents[k], level);
                inside = inside && i >= 0 && i < int64_t(e);
                at[k] = inside ? uint32_t(i) : 0;
            }
            if (inside)
            {
                answer = texture.Texel(at[0], at[1], at[2], level);
            }
            answer[4] = 0;
            continue;
        }
        const bool compare =
            op == EU_SAMPLE_COMPARE || op == EU_SAMPLE_COMPARE_LOD || op == EU_SAMPLE_COMPARE_BIAS;
        std::array<uint32_t, 5> texel;
        if (texture.Sample)
        {
            SEUSampleRequest request = Request(layout, c, value, offsets);
            if (Implicit(op) && layout.simd != 0)
            {
                Neighbours(layout, c, channels, running, value, request);
            }
            texel = texture.Sample(request);
            if (compare)
            {
                answer = texel;
                answer[4] = 0;
                continue;
            }
        }
        else
        {
            uint32_t level = 0;
            if (op == EU_SAMPLE_LOD || op == EU_SAMPLE_BIAS || op == EU_SAMPLE_COMPARE_LOD ||
                op == EU_SAMPLE_COMPARE_BIAS)
            {
                const int64_t l = FloorOf(double(AsFloat(value(layout.level, c))) + 0.5);
                level = l < 0 ? 0 : l >= int64_t(levels) ? levels - 1 : uint32_t(l);
            }
            uint32_t at[3] = {};
            for (unsigned int k = 0; k < 3; ++k)
            {
                const uint32_t e = LevelExtent(extents[k], level);
                const float coordinate = AsFloat(value(layout.coordinates[k], c));
                const int64_t i = FloorOf(double(coordinate) * double(e)) + offsets[k];
                at[k] = i < 0 ? 0 : i >= int64_t(e) ? e - 1 : uint32_t(i);
            }
            texel = texture.Texel(at[0], at[1], at[2], level);
            if (compare)
            {
                const bool pass = AsFloat(value(layout.reference, c)) <= AsFloat(texel[0]);
                answer.fill(FloatBits(pass ? 1.0f : 0.0f));
                answer[4] = 0;
                continue;
            }
        }
        answer = texel;
        keyed |= kill && texel[4] != 0 ? 1u << c : 0u;
    }

    // The response: only the running channels' dwords of the channels asked for.
    unsigned int place = 0;
    for (unsigned int k = 0; k < 4; ++k)
    {
        if (((enabled >> k) & 1) == 0)
        {
            place += packed ? 0 : 1;
            continue;
        }
        for (unsigned int c = 0; c < channels; ++c)
        {
            if (!running(c))
            {
                continue;
            }
            const size_t at = layout.simd == 0 ? size_t(4 * c + k) * 4
                                               : (size_t(place) * per + c / 8) * kRegisterBytes +
                                                     size_t(c % 8) * 4;
            if (!WriteResponseBytes(dst, at, reinterpret_cast<const uint8_t*>(&answers[c][k]), 4))
            {
                return false;
            }
        }
        ++place;
    }
    if (kill)
    {
        const size_t at = size_t(message.ResponseLength - 1) * kRegisterBytes;
        for (unsigned int c = 0; c < 8; ++c)
        {
            if (running(c) &&
                !WriteResponseBytes(dst, at + c * 4, reinterpret_cast<const uint8_t*>(&keyed), 4))
            {
                return false;
            }
        }
    }
    return true;
}
} // namespace gfxtest
