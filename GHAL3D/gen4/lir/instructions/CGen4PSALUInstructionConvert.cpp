// CGen4PSALUInstructionConvert.cpp: the Align1 EU code of the pixel ALU opcodes that read the
// payload: the SIMD32 header copies, the pixel positions as words and floats, the offsets
// from the origin, the barycentric coordinates and their W multiply, plane and line
// interpolation, the front-facing flag and the float to unsigned conversion.
//
// Operands: s0-s2 are the first registers of register sources 0-2, d0-d3 registers 0-3 of
// register destination 0; M0 and M1 the two message-register destinations of an instruction
// that has them (consecutive when M1 = M0 + 1). Every converter checks the forms it handles
// before it emits anything and answers 2 for the others; the opcodes 0-7, 13, 14 and 19
// refuse replicated-scalar sources. Sixteen channels run as one compressed instruction
// (Compr) or as two eight-channel ones, the second on the high half (SecHalf).
#include "GHAL3D/gen4/lir/instructions/CGen4PSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4PixelAlign1Emission.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
constexpr EU_COMPRESSION_CONTROL kNone = EU_COMPRESSION_CONTROL_NONE;
constexpr EU_COMPRESSION_CONTROL kSecHalf = EU_COMPRESSION_CONTROL_SECHALF;
constexpr EU_COMPRESSION_CONTROL kCompr = EU_COMPRESSION_CONTROL_COMPRESSED;
constexpr EU_REGISTER_TYPE F = EU_REGISTER_TYPE_F;
constexpr EU_REGISTER_TYPE UD = EU_REGISTER_TYPE_UD;
constexpr EU_REGISTER_TYPE UW = EU_REGISTER_TYPE_UW;
// As a destination it discards the result, while side effects such as the flag or the accumulator
// still happen.
constexpr unsigned int kNull = EU_ARCHITECTURE_REGISTER_TYPE_NULL;

// The converters that call this read eight consecutive elements per register. A replicated scalar
// would need one element repeated for every channel, which those regions do not express.
bool AnyReplicated(const CGen4LIRInstruction& in)
{
    for (unsigned int i = 0; i < in.GetNumRegSources(); ++i)
    {
        if (in.GetReplicateSourceScalar(i))
        {
            return true;
        }
    }
    return false;
}

bool EightOrSixteen(const CGen4LIRInstruction& in)
{
    return in.GetExecutionSize() == 8 || in.GetExecutionSize() == 16;
}

// True when the result goes straight into message registers; the converters then take the
// destination from the raw message-register list instead of register destination 0.
bool HasMrf(const CGen4LIRInstruction& in)
{
    return in.GetNumRawMrfRegDestinations() != 0;
}

// Reads the second message register, so the instruction must have two; the callers ask only for
// forms that do. A compressed write fills a register and its successor, so registers 2 and 3 can
// take one instruction while 2 and 6 need two.
bool ConsecutiveMrf(const CGen4LIRInstruction& in)
{
    return in.GetRawMrfRegDestination(1) == in.GetRawMrfRegDestination(0) + 1;
}

// Meant for sizes 8 and 16 only; anything that is not 16 is treated as uncompressed.
EU_COMPRESSION_CONTROL Wide(const CGen4LIRInstruction& in)
{
    return in.GetExecutionSize() == 16 ? kCompr : kNone;
}
} // namespace

RETVAL CGen4PSALUInstruction::Convert_SIMD32PAYLOADR0(CGen4CodeGeneratorContext& context) const
{
    CGen4PixelAlign1Emission e(context);
    if (!e.Ready() || AnyReplicated(*this))
    {
        return 2;
    }
    const unsigned int d0 = GetRegDestination(0, 0);
    // The whole header is copied first and dword 0 replaced afterwards; in the other order this
    // copy would overwrite the replacement. Both moves ignore the channel enables, because a
    // header is data for the whole thread and not per pixel.
    e.Begin(EU_OPCODE_MOV, 8, kNone, true);
    e.DstGrf(d0, UD);
    e.SrcGrf(0, GetRegSource(1, 0), 0, UD, 8, 8, 1);
    e.Emit();
    e.Begin(EU_OPCODE_MOV, 1, kNone, true);
    e.DstGrf(d0, UD);
    e.SrcScalar(0, GetRegSource(0, 0), 0, UD);
    // The emitter remembers the first failure, so this result also covers the move above.
    return e.Emit();
}

RETVAL CGen4PSALUInstruction::Convert_SIMD32PAYLOADR1(CGen4CodeGeneratorContext& context) const
{
    CGen4PixelAlign1Emission e(context);
    if (!e.Ready() || AnyReplicated(*this))
    {
        return 2;
    }
    const unsigned int d0 = GetRegDestination(0, 0);
    // Takes all eight dwords from source 0, after which the second move replaces dwords 6 and 7
    // with those of source 1. The order matters here too.
    e.Begin(EU_OPCODE_MOV, 8, kNone, true);
    e.DstGrf(d0, UD);
    e.SrcGrf(0, GetRegSource(0, 0), 0, UD, 8, 8, 1);
    e.Emit();
    e.Begin(EU_OPCODE_MOV, 2, kNone, true);
    e.DstGrf(d0, UD, 6);
    e.SrcGrf(0, GetRegSource(1, 0), 6, UD, 2, 2, 1);
    return e.Emit();
}

namespace
{
// add (16) d0:uw, s0.e<2;4,0>:uw, v: the 16 pixels' coordinates on one axis as words.
RETVAL PositionWords(const CGen4LIRInstruction& in, CGen4CodeGeneratorContext& context,
                     unsigned int element, unsigned int vector)
{
    CGen4PixelAlign1Emission e(context);
    if (!e.Ready() || AnyReplicated(in))
    {
        return 2;
    }
    e.Begin(EU_OPCODE_ADD, 16, kNone);
    e.DstGrf(in.GetRegDestination(0, 0), UW);
    // The region repeats one word for four channels and then steps two words. From element 4 the
    // sixteen channels read words 4, 6, 8 and 10, four channels each; from element 5 they read 5,
    // 7, 9 and 11. Each word is the coordinate of one 2x2 pixel block.
    e.SrcGrf(0, in.GetRegSource(0, 0), element, UW, 2, 4, 0);
    // A V immediate packs eight signed 4-bit integers, lowest nibble first, which supply the
    // pixel's offset inside its block.
    e.SrcImmediate(1, vector, EU_REGISTER_TYPE_V);
    return e.Emit();
}

// add (8) D0:f, s0.e<2;4,0>:uw, v {NoMask}, and for 16 channels the same for D1 from e + 4.
RETVAL PositionFloats(const CGen4LIRInstruction& in, CGen4CodeGeneratorContext& context,
                      unsigned int element, unsigned int vector)
{
    CGen4PixelAlign1Emission e(context);
    if (!e.Ready() || AnyReplicated(in))
    {
        return 2;
    }
    const bool mrf = HasMrf(in);
    const unsigned int halves = in.GetExecutionSize() == 16 ? 2 : 1;
    for (unsigned int h = 0; h < halves && e.Succeeded(); ++h)
    {
        // Since the channel enables are ignored, the second half needs no SecHalf control, unlike
        // the halves in Delta.
        e.Begin(EU_OPCODE_ADD, 8, kNone, true);
        if (mrf)
        {
            e.DstMrf(in.GetRawMrfRegDestination(h), F);
        }
        else
        {
            e.DstGrf(in.GetRegDestination(0, h), F);
        }
        // Each half covers two pixel blocks, so the second starts four words later: for element 4
        // the first half reads words 4 and 6, the second 8 and 10.
        e.SrcGrf(0, in.GetRegSource(0, 0), element + 4 * h, UW, 2, 4, 0);
        e.SrcImmediate(1, vector, EU_REGISTER_TYPE_V);
        e.Emit();
    }
    return e.Result();
}

// One offset from the origin: (s0 words from `word`) - s.k scalar into the destination.
void DeltaTerm(CGen4PixelAlign1Emission& e, unsigned int s0, unsigned int word, unsigned int origin,
               unsigned int k)
{
    e.SrcGrf(0, s0, word, UW, 8, 8, 1);
    e.SrcScalar(1, origin, k, F);
    // The negation turns the add into a subtraction: pixel word 37 with origin 12.5 gives 24.5.
    e.Encoder().SetSrcNegate(1, true);
}

// The later families convert the words first: mov d:f, s0 words; add d:f, d, -origin.
void LaterDelta(CGen4PixelAlign1Emission& e, unsigned int n, EU_COMPRESSION_CONTROL c,
                unsigned int d, unsigned int s0, unsigned int word, unsigned int origin,
                unsigned int k)
{
    // The destination doubles as the temporary, so it must not share a register with the origin:
    // this move would overwrite the origin before the add reads it.
    e.Begin(EU_OPCODE_MOV, n, c);
    e.DstGrf(d, F);
    e.SrcGrf(0, s0, word, UW, 8, 8, 1);
    e.Emit();
    e.Begin(EU_OPCODE_ADD, n, c);
    e.DstGrf(d, F);
    e.SrcGrf(0, d, 0, F, 8, 8, 1);
    e.SrcScalar(1, origin, k, F);
    e.Encoder().SetSrcNegate(1, true);
    e.Emit();
}

// k selects the origin's element in source 1: 0 for X, 1 for Y. Source 0 holds the sixteen pixel
// coordinates as words in a single register.
RETVAL Delta(const CGen4LIRInstruction& in, CGen4CodeGeneratorContext& context, unsigned int k)
{
    CGen4PixelAlign1Emission e(context);
    if (!e.Ready() || AnyReplicated(in) || !EightOrSixteen(in))
    {
        return 2;
    }
    const unsigned int n = in.GetExecutionSize();
    const unsigned int s0 = in.GetRegSource(0, 0);
    const unsigned int s1 = in.GetRegSource(1, 0);
    if (!HasMrf(in))
    {
        if (e.LaterFamily())
        {
            LaterDelta(e, n, Wide(in), in.GetRegDestination(0, 0), s0, 0, s1, k);
            return e.Result();
        }
        e.Begin(EU_OPCODE_ADD, n, Wide(in));
        e.DstGrf(in.GetRegDestination(0, 0), F);
        DeltaTerm(e, s0, 0, s1, k);
        return e.Emit();
    }
    // One compressed add can serve both halves only when the two message registers are neighbours;
    // otherwise the code below writes each half separately.
    if (n == 16 && ConsecutiveMrf(in))
    {
        e.Begin(EU_OPCODE_ADD, 16, kCompr);
        e.DstMrf(in.GetRawMrfRegDestination(0), F);
        DeltaTerm(e, s0, 0, s1, k);
        return e.Emit();
    }
    e.Begin(EU_OPCODE_ADD, 8, kNone);
    e.DstMrf(in.GetRawMrfRegDestination(0), F);
    DeltaTerm(e, s0, 0, s1, k);
    e.Emit();
    if (n == 16)
    {
        e.Begin(EU_OPCODE_ADD, 8, kSecHalf);
        e.DstMrf(in.GetRawMrfRegDestination(1), F);
        // Pixels 8-15 start at word 8 of the same source register, not in the next register.
        DeltaTerm(e, s0, 8, s1, k);
        e.Emit();
    }
    return e.Result();
}
} // namespace

RETVAL CGen4PSALUInstruction::Convert_UWX(CGen4CodeGeneratorContext& context) const
{
    // Read from the lowest nibble, the vector is 0, 1, 0, 1 and so on: the X offsets of the pixels
    // in each 2x2 block.
    return PositionWords(*this, context, 4, 0x10101010u);
}

RETVAL CGen4PSALUInstruction::Convert_UWY(CGen4CodeGeneratorContext& context) const
{
    // Y words sit one after the X words, hence element 5. The nibbles are 0, 0, 1, 1, repeated:
    // the upper two pixels of a block, then the lower two.
    return PositionWords(*this, context, 5, 0x11001100u);
}

RETVAL CGen4PSALUInstruction::Convert_FX(CGen4CodeGeneratorContext& context) const
{
    // Not interchangeable with the vector of Convert_UWX: here the steps 0, 1, 0, 1 occupy nibbles
    // 0, 2, 4 and 6, and the nibbles between them are zero.
    return PositionFloats(*this, context, 4, 0x01000100u);
}

RETVAL CGen4PSALUInstruction::Convert_FY(CGen4CodeGeneratorContext& context) const
{
    // The Y steps 0, 0, 1, 1 are likewise in nibbles 0, 2, 4 and 6.
    return PositionFloats(*this, context, 5, 0x01010000u);
}

RETVAL CGen4PSALUInstruction::Convert_FDELTAX(CGen4CodeGeneratorContext& context) const
{
    return Delta(*this, context, 0);
}

RETVAL CGen4PSALUInstruction::Convert_FDELTAY(CGen4CodeGeneratorContext& context) const
{
    return Delta(*this, context, 1);
}

// Produces both offsets at once from X words in source 0, Y words in source 1 and the origin in
// source 2. Only general registers are supported as the destination.
RETVAL CGen4PSALUInstruction::Convert_FDELTAXY(CGen4CodeGeneratorContext& context) const
{
    CGen4PixelAlign1Emission e(context);
    if (!e.Ready() || AnyReplicated(*this) || !EightOrSixteen(*this) || HasMrf(*this))
    {
        return 2;
    }
    const unsigned int s2 = GetRegSource(2, 0);
    struct SStepOf
    {
        unsigned int d;    // destination register k
        unsigned int from; // source 0 or 1
        unsigned int word; // first word
        unsigned int k;    // origin element
        EU_COMPRESSION_CONTROL c;
    };
    const SStepOf eight[] = {{0, 0, 0, 0, kNone}, {1, 1, 0, 1, kNone}};
    // The result is interleaved by half: d0 and d1 hold X and Y of pixels 0-7, d2 and d3 those of
    // pixels 8-15. A compressed add would put both X halves in d0 and d1, so every step is eight
    // channels wide. This is the pair order that the PLANE instruction reads.
    const SStepOf sixteen[] = {
        {0, 0, 0, 0, kNone}, {2, 0, 8, 0, kSecHalf}, {1, 1, 0, 1, kNone}, {3, 1, 8, 1, kSecHalf}};
    const bool wide = GetExecutionSize() == 16;
    const SStepOf* steps = wide ? sixteen : eight;
    const unsigned int count = wide ? 4 : 2;
    for (unsigned int i = 0; i < count && e.Succeeded(); ++i)
    {
        const SStepOf& s = steps[i];
        const unsigned int d = GetRegDestination(0, s.d);
        const unsigned int from = GetRegSource(s.from, 0);
        if (e.LaterFamily())
        {
            LaterDelta(e, 8, s.c, d, from, s.word, s2, s.k);
            continue;
        }
        e.Begin(EU_OPCODE_ADD, 8, s.c);
        e.DstGrf(d, F);
        DeltaTerm(e, from, s.word, s2, s.k);
        e.Emit();
    }
    return e.Result();
}

RETVAL CGen4PSALUInstruction::Convert_FWMULTIPLE(CGen4CodeGeneratorContext& context) const
{
    CGen4PixelAlign1Emission e(context);
    const unsigned int n = GetExecutionSize();
    // The parity test below is made on the physical register the context assigns to this operand,
    // not on this number; sixteen channels are refused when it is odd.
    const unsigned int s0 = GetRegSource(0, 0);
    // Any size but 8 and 16 would leave the result unwritten: refused as the other forms.
    if (!e.Ready() || (n != 8 && n != 16) ||
        (n == 16 && (HasMrf(*this) || (context.GetPhysicalRegister(s0) & 1) != 0)))
    {
        return 2;
    }
    // d is the destination register, a chooses the coordinate (source 0 or 1) and k the half,
    // which also picks the matching W register in source 2.
    auto mul = [&](unsigned int d, unsigned int a, unsigned int k, EU_COMPRESSION_CONTROL c)
    {
        e.Begin(EU_OPCODE_MUL, 8, c);
        e.DstGrf(GetRegDestination(0, d), F);
        e.SrcGrf(0, a == 0 ? GetRegSource(0, k) : GetRegSource(1, k), 0, F, 8, 8, 1);
        e.SrcGrf(1, GetRegSource(2, k), 0, F, 8, 8, 1);
        e.Emit();
    };
    if (n == 8)
    {
        mul(0, 0, 0, kNone);
        mul(1, 1, 0, kNone);
        return e.Result();
    }
    // Keeps the interleaved order of Convert_FDELTAXY: first coordinate in d0 and d2, second in d1
    // and d3.
    mul(0, 0, 0, kNone);
    mul(2, 0, 1, kSecHalf);
    mul(1, 1, 0, kNone);
    mul(3, 1, 1, kSecHalf);
    return e.Result();
}

RETVAL CGen4PSALUInstruction::Convert_FBARYCENTRICINTERPOLATE(CGen4CodeGeneratorContext& context,
                                                              unsigned int plane) const
{
    CGen4PixelAlign1Emission e(context);
    const unsigned int n = GetExecutionSize();
    // Every form, the message-register ones included, handles 8 and 16 channels only; any
    // other size would leave the result unwritten.
    if (!e.Ready() || (n != 8 && n != 16))
    {
        return 2;
    }
    const unsigned int s0 = GetRegSource(0, 0);
    const unsigned int s1 = GetRegSource(1, 0);
    // PLANE computes p*u + q*v + c per channel, with p, q and c at floats 0, 1 and 3 of the group
    // that starts at plane. With p = 2, q = 3, c = 1, u = 0.5 and v = 1 the result is 5. The pair
    // argument is the register of u; v is taken from the one after it.
    auto planeTo = [&](bool mrf, unsigned int dst, unsigned int channels, EU_COMPRESSION_CONTROL c,
                       unsigned int pair)
    {
        e.Begin(EU_OPCODE_PLANE, channels, c);
        if (mrf)
        {
            e.DstMrf(dst, F);
        }
        else
        {
            e.DstGrf(dst, F);
        }
        e.SrcScalar(0, s0, plane, F);
        e.SrcGrf(1, pair, 0, F, 8, 8, 1);
        e.Emit();
    };
    if (!HasMrf(*this))
    {
        // At sixteen channels the compressed form reads four registers from s1: u and v of pixels
        // 0-7, then u and v of pixels 8-15.
        planeTo(false, GetRegDestination(0, 0), n, Wide(*this), s1);
        return e.Result();
    }
    if (n == 16 && ConsecutiveMrf(*this))
    {
        planeTo(true, GetRawMrfRegDestination(0), 16, kCompr, s1);
        return e.Result();
    }
    // Handles eight channels, and also the first half when the two message registers are not
    // neighbours.
    planeTo(true, GetRawMrfRegDestination(0), 8, kNone, s1);
    if (n == 16)
    {
        // Pixels 8-15 run under their own channel enables: without SecHalf a thread whose
        // first eight pixels are all off would leave the second half unwritten.
        planeTo(true, GetRawMrfRegDestination(1), 8, kSecHalf, GetRegSource(1, 2));
    }
    return e.Result();
}

RETVAL
CGen4PSALUInstruction::Convert_FBARYCENTRICCOORDINATE(CGen4CodeGeneratorContext& context) const
{
    CGen4PixelAlign1Emission e(context);
    const unsigned int n = GetExecutionSize();
    const bool mrf = HasMrf(*this);
    // With message registers only the eight-channel form is accepted, and its two results must go
    // to neighbouring registers.
    if (!e.Ready() || (n != 8 && n != 16) || (mrf && (n == 16 || !ConsecutiveMrf(*this))))
    {
        return 2;
    }
    const unsigned int s0 = GetRegSource(0, 0);
    // Source 0 carries the coefficients of two planes, one from float 0 and one from float 4. k is
    // the destination register, element the plane's first float and pair the register of source 1
    // where the coordinates start.
    auto planeTo = [&](unsigned int k, unsigned int element, unsigned int pair)
    {
        e.Begin(EU_OPCODE_PLANE, 8, kNone);
        if (mrf)
        {
            e.DstMrf(GetRawMrfRegDestination(k), F);
        }
        else
        {
            e.DstGrf(GetRegDestination(0, k), F);
        }
        e.SrcScalar(0, s0, element, F);
        e.SrcGrf(1, GetRegSource(1, pair), 0, F, 8, 8, 1);
        e.Emit();
    };
    // Both planes are evaluated at the same coordinates, giving the two results for pixels 0-7 in
    // neighbouring destinations.
    planeTo(0, 0, 0);
    planeTo(1, 4, 0);
    if (n == 16)
    {
        planeTo(2, 0, 2);
        planeTo(3, 4, 2);
    }
    return e.Result();
}

// Evaluates the same plane equation as PLANE, but in two steps, so the two coordinates may be in
// unrelated registers, sources 0 and 1. LINE forms p*x + c and MAC adds q*y: with p = 2, q = 3, c
// = 1, x = 0.5 and y = 1 the accumulator holds 2 and the result is 5.
RETVAL CGen4PSALUInstruction::Convert_FLINEARINTERPOLATE(CGen4CodeGeneratorContext& context,
                                                         unsigned int plane) const
{
    CGen4PixelAlign1Emission e(context);
    if (!e.Ready() || AnyReplicated(*this) || !EightOrSixteen(*this))
    {
        return 2;
    }
    const unsigned int n = GetExecutionSize();
    const unsigned int s2 = GetRegSource(2, 0);
    // These families update the accumulator only on request. Without it the LINE below, whose
    // destination is null, would leave nothing for the MAC to add to.
    if (e.LaterFamily())
    {
        e.Encoder().SetAccWrControl(static_cast<G6HDL::EU_ACCWR_CONTROL>(1));
    }
    e.Begin(EU_OPCODE_LINE, n, Wide(*this));
    e.DstArf(kNull, F);
    e.SrcScalar(0, s2, plane, F);
    e.SrcGrf(1, GetRegSource(0, 0), 0, F, 8, 8, 1);
    e.Emit();
    // Depends on the accumulator left by LINE, so no instruction that writes the accumulator may
    // be placed between the two.
    auto mac = [&](bool mrf, unsigned int dst, unsigned int channels, EU_COMPRESSION_CONTROL c,
                   unsigned int k)
    {
        e.Begin(EU_OPCODE_MAC, channels, c);
        if (mrf)
        {
            e.DstMrf(dst, F);
        }
        else
        {
            e.DstGrf(dst, F);
        }
        e.SrcScalar(0, s2, plane + 1, F);
        e.SrcGrf(1, GetRegSource(1, k), 0, F, 8, 8, 1);
        e.Emit();
    };
    if (!HasMrf(*this))
    {
        mac(false, GetRegDestination(0, 0), n, Wide(*this), 0);
    }
    else if (n == 16 && ConsecutiveMrf(*this))
    {
        mac(true, GetRawMrfRegDestination(0), 16, kCompr, 0);
    }
    else
    {
        mac(true, GetRawMrfRegDestination(0), 8, kNone, 0);
        if (n == 16)
        {
            // LINE has already run for all sixteen channels, so the second half only needs its own
            // MAC, with SecHalf selecting pixels 8-15 and register 1 of source 1.
            mac(true, GetRawMrfRegDestination(1), 8, kSecHalf, 1);
        }
    }
    return e.Result();
}

RETVAL CGen4PSALUInstruction::Convert_FRONTFACING(CGen4CodeGeneratorContext& context) const
{
    CGen4PixelAlign1Emission e(context);
    if (!e.Ready() || AnyReplicated(*this) || !EightOrSixteen(*this))
    {
        return 2;
    }
    const bool later = e.LaterFamily();
    // The facing bit is the sign bit of a payload element, so the type must be signed and exactly
    // as wide as that element: word 0 on the later families, dword 6 before them.
    const EU_REGISTER_TYPE type = later ? EU_REGISTER_TYPE_W : EU_REGISTER_TYPE_D;
    e.Begin(EU_OPCODE_CMP, GetExecutionSize(), Wide(*this));
    // Greater or equal to zero sets the flag when the sign bit is clear: word 0x0003 sets it,
    // 0x8003 is negative and clears it.
    e.Encoder().SetConditionalModifier(EU_CONDITIONAL_MODIFIER_GE);
    e.Encoder().SetFlagRegisterNumber(GetFlagDestination(0) != 0 ? 1 : 0);
    // Only the flag is wanted, so the compare's register result is dropped.
    e.DstArf(kNull, type);
    e.SrcScalar(0, GetRegSource(0, 0), later ? 0 : 6, type);
    e.SrcImmediate(1, 0, type);
    return e.Emit();
}

RETVAL CGen4PSALUInstruction::Convert_FTOUD(CGen4CodeGeneratorContext& context) const
{
    CGen4PixelAlign1Emission e(context);
    if (!e.Ready() || !EightOrSixteen(*this))
    {
        return 2;
    }
    const unsigned int n = GetExecutionSize();
    const bool scalar = GetReplicateSourceScalar(0);
    const unsigned int c = GetSourceComponent(0);
    // Unlike most converters here, this one accepts a replicated scalar: every channel then reads
    // component c of the first register and k has no effect. Otherwise k chooses the register
    // holding the half being converted.
    auto source = [&](unsigned int k)
    {
        if (scalar)
        {
            e.SrcScalar(0, GetRegSource(0, 0), c, F);
        }
        else
        {
            e.SrcGrf(0, GetRegSource(0, k), c, F, 8, 8, 1);
        }
    };
    if (!HasMrf(*this))
    {
        e.Begin(EU_OPCODE_MOV, n, Wide(*this));
        e.DstGrf(GetRegDestination(0, 0), UD);
        source(0);
        return e.Emit();
    }
    // The compressed move takes its second half from the register following the first, so
    // source(0) is enough here; the split form below has to name register 1 itself.
    if (n == 16 && ConsecutiveMrf(*this))
    {
        e.Begin(EU_OPCODE_MOV, 16, kCompr);
        e.DstMrf(GetRawMrfRegDestination(0), UD);
        source(0);
        return e.Emit();
    }
    e.Begin(EU_OPCODE_MOV, 8, kNone);
    e.DstMrf(GetRawMrfRegDestination(0), UD);
    source(0);
    e.Emit();
    if (n == 16)
    {
        e.Begin(EU_OPCODE_MOV, 8, kSecHalf);
        e.DstMrf(GetRawMrfRegDestination(1), UD);
        source(1);
        e.Emit();
    }
    return e.Result();
}
} // namespace GHAL3D
