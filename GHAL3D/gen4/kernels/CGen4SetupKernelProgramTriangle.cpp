// CGen4SetupKernelProgramTriangle.cpp: the coefficient code the three setup kernels share and
// the triangle routine.
//
// Shared: the inverse-determinant send, the barycentric value registers, the Z and 1/W
// substitution into the position attribute, the perspective rule and multiply, the pair loop
// with its URB writes, and the triangle plane equation, which the point kernel runs as well.
//
// For each attribute channel a with the values a0, a1, a2 at the vertices the triangle plane
// equation gives
//   Cx = ((a1 - a0) * dY2 - (a2 - a0) * dY0) / det,
//   Cy = ((a2 - a0) * dX0 - (a1 - a0) * dX2) / det,
//   C0 = a0,
// from the edge deltas and the determinant of the payload; the line gives Cx = (a1 - a0) *
// dX0 / det and Cy = (a1 - a0) * dY0 / det. Pair k of the active records is written as three
// rows (m2 the X slopes, m3 the Y slopes, m4 the constant terms, eight channels: the first
// record in 0-3, the second in 4-7) at URB offset k times the URB write stride. The arithmetic
// of a pair of one record runs under flag mask 15 so that it touches channels 0-3 only.
#include "GHAL3D/gen4/kernels/CGen4SetupKernelProgram.h"

#include "G4HDL/EUMessageTypes.h"
#include "GHAL3D/RETVAL.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align1.h"
#include "GHAL3D/gen4/isa/CGen4EURegisterAllocator.h"
#include "GHAL3D/gen4/isa/CGen4MessageDescriptorKernelLibrary.h"
#include "GHAL3D/gen4/kernels/CGen4SetupKernelLibrary.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
typedef SGen4SetupKernelProgramCacheKey CacheKey;

// Byte count AppendRaw hands over for each instruction; it has to match the size of what the
// encoder builds in place.
constexpr unsigned int kInstructionSize = sizeof(SEUInstruction);
constexpr unsigned int kFloatChannels = 8;
// Flag bits for all eight channels. It also marks a pair that holds two records: the routines
// below compare a pair's mask with it to choose between one half and two, and between running
// unpredicated and under the flag.
constexpr unsigned int kPairMask = 0xFF;
// The first and second attribute's channels of a working register.
constexpr unsigned int kFirstHalf = 0x0F;
// Z and 1/W go to channels z and w of the position's half.
constexpr unsigned int kPositionZChannel = 2;
// Half h of a working register starts at channel 4 * h, so a position in the second half has its Z
// in channel 2 + 4 = 6 and its 1/W in channel 7.
constexpr unsigned int kHalfChannels = 4;
// The math box: message register m1, shared function 1.
constexpr unsigned int kMathMessageRegister = 1;
constexpr unsigned int kSharedFunctionMathbox = 1;
// The three coefficient rows.
constexpr unsigned int kCoefficientRows = 3;
// (0, 0, 0, 0), (1, 0, 1, 0) and (0, 1, 0, 1) as restricted floats (0x30 is 1.0).
constexpr unsigned int kBarycentric0 = 0x00000000;
// The lowest byte is channel 0: the bytes 0x30, 0x00, 0x30, 0x00 give 1, 0, 1, 0, and the four
// values repeat over the eight channels.
constexpr unsigned int kBarycentric1 = 0x00300030;
constexpr unsigned int kBarycentric2 = 0x30003000;
constexpr unsigned int kZeroVector = 0x00000000;

SKernelProgramRegister Mrf(unsigned int number)
{
    return SKernelProgramRegister{EU_REGISTER_FILE_MRF, number, 0};
}

// Destination of a product that is wanted only in the accumulator, where the multiply-accumulate
// after it picks it up.
const SKernelProgramRegister kNullRegister = {EU_REGISTER_FILE_ARF, KERNEL_PROGRAM_NULL_REGISTER,
                                              0};
// The rows sit in consecutive message registers because one URB write sends all three; m1 stays
// out of the set, being the math box's payload register.
const SKernelProgramRegister kXCoefficients = Mrf(2);
const SKernelProgramRegister kYCoefficients = Mrf(3);
const SKernelProgramRegister kConstantTerms = Mrf(4);

// One eight-channel float instruction of the coefficient arithmetic.
enum FLOAT_OPERATION
{
    FLOAT_SUBTRACT,            // dst := a - b
    FLOAT_MULTIPLY,            // dst := a * b.0
    FLOAT_MULTIPLY_ACCUMULATE, // dst := accumulator - a * b.0
};

// One row of an operation table. For the two multiplying operations b is a scalar: its channel 0
// applies to all channels of a.
struct FloatOperation
{
    FLOAT_OPERATION operation;
    SKernelProgramRegister dst, a, b;
};

// The operations in order under the predicate; the first failing result, else 1.
template <size_t N>
RETVAL RunFloatOperations(CGen4SetupKernelLibrary& l, const FloatOperation (&operations)[N],
                          EU_PREDICATE_CONTROL_ALIGN1 predicate)
{
    // Table order is program order, and it matters: a multiply-accumulate consumes the accumulator
    // left by the multiply directly before it, so no other instruction may be slipped between the
    // two.
    RETVAL result = 1;
    for (size_t i = 0; i < N && Succeeded(result); ++i)
    {
        const FloatOperation& o = operations[i];
        switch (o.operation)
        {
        case FLOAT_SUBTRACT:
            result = l.Subtract(o.dst, o.a, o.b, predicate);
            break;
        case FLOAT_MULTIPLY:
            result = l.ScalarMultiply(o.dst, o.a, o.b, predicate);
            break;
        default:
            result = l.ScalarMultiplyAccumulate(o.dst, o.a, o.b, predicate);
            break;
        }
    }
    return result;
}

// The constant terms (W0) into m4 and the URB write of the three rows at offset, which ends
// the thread for the last pair.
RETVAL WriteCoefficients(CGen4SetupKernelLibrary& l, const SKernelProgramRegister& w0,
                         EU_PREDICATE_CONTROL_ALIGN1 predicate, bool last, unsigned int offset)
{
    // Under the predicate of a one-record pair only channels 0-3 of m4 are written, matching the
    // slope rows. The write follows the copy because it sends m2 to m4 as they stand at that
    // point.
    RETVAL result =
        l.Copy(kConstantTerms, w0, kFloatChannels, 8, 8, 1, EU_REGISTER_TYPE_F, predicate, false);
    return Succeeded(result) ? l.WriteUrb(kCoefficientRows, last, last, offset) : result;
}

// The two perspective-corrected modes.
bool IsPerspective(unsigned int mode)
{
    return mode == SHADER_INTERPOLATION_MODE_SMOOTH ||
           mode == SHADER_INTERPOLATION_MODE_SMOOTH_CENTROID;
}
} // namespace

// Adds the instruction at the encoder's current pointer to the program. Routines that drive the
// encoder directly must set every field first and call this last.
RETVAL CGen4SetupKernelProgram::AppendRaw()
{
    return CKernelProgram::AddInstruction(m_pLibrary->Align1Encoder()->GetInstructionPointer(),
                                          kInstructionSize);
}

// The opening of every kernel.

RETVAL CGen4SetupKernelProgram::InvertDeterminant(const SKernelProgramRegister& destination,
                                                  const SKernelProgramRegister& determinant)
{
    // The math box computes 1 / det once per kernel, so the plane equations can multiply by the
    // reciprocal instead of dividing for each attribute.
    const unsigned int descriptor = m_pLibrary->MessageDescriptors()->Mathbox(
        1, 1, EU_MATHBOX_FUNCTION_INV, EU_MATHBOX_INTEGER_TYPE_UNSIGNED, EU_MATHBOX_PRECISION_FULL,
        EU_MATHBOX_SATURATE_CONTROL_NONE, EU_MATHBOX_DATA_TYPE_DEFAULT);
    CGen4EUInstructionEncoder_Align1& encoder = *m_pLibrary->Align1Encoder();
    encoder.InitSend();
    encoder.SetExecutionSize(kFloatChannels);
    encoder.SetDst(KernelRegisterFile(destination), destination.RegisterNumber, 0,
                   EU_REGISTER_TYPE_F);
    encoder.SetSrc(0, KernelRegisterFile(determinant), determinant.RegisterNumber, 0,
                   EU_REGISTER_TYPE_F);
    // The send moves its source operand into this message register itself, so no separate MOV of
    // the determinant is needed.
    encoder.SetMessageDstRegisterNumber(kMathMessageRegister);
    encoder.SetSharedFunctionID(kSharedFunctionMathbox);
    // The second source of the send carries the message descriptor as an immediate, which is what
    // selects the function and its precision.
    encoder.SetSrcImmediate(1u, descriptor, EU_REGISTER_TYPE_UD);
    return AppendRaw();
}

// Builds one register per vertex for the barycentric record. Vertex 0 holds zeros; vertex 1 ends
// as (1/W1, 0, 1, 0) and vertex 2 as (0, 1/W2, 0, 1) in each half's first use, so channels x and y
// carry the coordinates already divided by W while z and w carry the plain ones.
RETVAL CGen4SetupKernelProgram::GenerateBaryCoordinates()
{
    // The three registers must be consecutive: the record below stores only the first number, and
    // vertex v's values are at b0 + v.
    const unsigned int b0 = m_pLibrary->RegisterAllocator()->AllocateGRFRegisters(3);
    CGen4SetupKernelLibrary& l = *m_pLibrary;
    RETVAL result =
        l.CopyImmediatePackedRestrictedFloatVector(GrfOperand(b0), kFloatChannels, kBarycentric0);
    if (Succeeded(result))
    {
        result = l.CopyImmediatePackedRestrictedFloatVector(GrfOperand(b0 + 1), kFloatChannels,
                                                            kBarycentric1);
    }
    if (Succeeded(result))
    {
        // Replaces the 1 in channel x by 1/W1. It has to follow the immediate copy, which writes
        // all eight channels and would overwrite it.
        result =
            BarycentricSetupCopy(GrfOperand(b0 + 1), m_InverseW1, 0, m_InverseW1.SubRegisterNumber);
    }
    if (Succeeded(result))
    {
        result = l.CopyImmediatePackedRestrictedFloatVector(GrfOperand(b0 + 2), kFloatChannels,
                                                            kBarycentric2);
    }
    if (Succeeded(result))
    {
        // The same for vertex 2, whose coordinate is in channel y, hence destination channel 1.
        result =
            BarycentricSetupCopy(GrfOperand(b0 + 2), m_InverseW2, 1, m_InverseW2.SubRegisterNumber);
    }
    // Only the first record flagged as barycentric is pointed at the new registers; if none is
    // flagged, no record changes.
    for (unsigned int r = 0; r < MAX_ACTIVE_ELEMENTS; ++r)
    {
        if (m_ActiveElements[r].IsBarycentric)
        {
            m_ActiveElements[r].SourceRegister = b0;
            m_ActiveElements[r].SourceSubRegister = 0;
            break;
        }
    }
    return result;
}

// Copies a single float between two channels, unpredicated. The sub-register numbers come from
// dstSub and srcSub; those inside dst and src are ignored, so a caller has to pass the source's
// own number explicitly.
RETVAL CGen4SetupKernelProgram::BarycentricSetupCopy(const SKernelProgramRegister& dst,
                                                     const SKernelProgramRegister& src,
                                                     unsigned int dstSub, unsigned int srcSub)
{
    return m_pLibrary->Copy(SKernelProgramRegister{dst.RegisterFile, dst.RegisterNumber, dstSub},
                            SKernelProgramRegister{src.RegisterFile, src.RegisterNumber, srcSub}, 1,
                            0, 1, 0, EU_REGISTER_TYPE_F, EU_PREDICATE_CONTROL_ALIGN1_NONE, false);
}

// Position and perspective.

RETVAL CGen4SetupKernelProgram::CopyZInvW(const SKernelProgramRegister& w,
                                          const SKernelProgramRegister& z, unsigned int sub)
{
    // A two-channel MOV that writes channels sub and sub + 1 of w. It relies on 1/W following Z
    // directly in the payload: the <2;2,1> region reads z's channel and the next one. It sets no
    // predicate, so it works the same whatever the flag register holds.
    CGen4EUInstructionEncoder_Align1& encoder = *m_pLibrary->Align1Encoder();
    encoder.Init();
    encoder.SetOpCode(EU_OPCODE_MOV);
    encoder.SetExecutionSize(2);
    encoder.SetDst(KernelRegisterFile(w), w.RegisterNumber, sub, EU_REGISTER_TYPE_F);
    encoder.SetSrc(0, KernelRegisterFile(z), z.RegisterNumber, z.SubRegisterNumber,
                   EU_REGISTER_TYPE_F);
    encoder.SetSrcRegion(0, 2, 2, 1);
    return AppendRaw();
}

// Resolves the mode the perspective rule works with: an input that is not enabled counts as NONE
// and so is never perspective-corrected through its mode, and DEFAULT is replaced by the mode
// derived for that element.
unsigned int CGen4SetupKernelProgram::EffectiveInterpolationMode(unsigned int postUnitElement) const
{
    const SURBElementDeclExt& input = m_pKey->PostUnitInput.GetElement(postUnitElement);
    if (!input.GetEnable())
    {
        return SHADER_INTERPOLATION_MODE_NONE;
    }
    const unsigned int mode = input.GetInterpolationMode();
    return mode == SHADER_INTERPOLATION_MODE_DEFAULT
               ? DetermineDefaultInterpolationMode(postUnitElement)
               : mode;
}

// Returns one bit per channel that must be multiplied by 1/W. For example, a smooth texture
// coordinate beside a linear one gives 0x0F. A first-half secondary colour in default mode that
// resolves to smooth, with a non-perspective fog mode, gives 0x0F with bit 3 cleared, 0x07. The
// mode rule runs first and the fog rule then only adds bits.
unsigned int CGen4SetupKernelProgram::PerspectiveCorrectionMask(unsigned int preA,
                                                                unsigned int postA,
                                                                unsigned int preB,
                                                                unsigned int postB,
                                                                unsigned int pairMask) const
{
    const CacheKey::SNonOrthogonalState& state = m_pKey->NonOrthogonalState;
    const bool fogPerspective = IsPerspective(state.GetDefaultFogInterpolationMode());
    const unsigned int pre[] = {preA, preB};
    const unsigned int post[] = {postA, postB};
    // With a one-record mask the second pair of indices is not looked at, so a caller may pass
    // fillers for it.
    const unsigned int halves = pairMask == kPairMask ? 2 : 1;
    unsigned int mask = 0;
    for (unsigned int h = 0; h < halves; ++h)
    {
        const unsigned int shift = kHalfChannels * h;
        const SURBElementDeclExt& input = m_pKey->PostUnitInput.GetElement(post[h]);
        // A perspective-corrected input, the position excepted.
        if (post[h] != SETUP_NO_POST_UNIT_ELEMENT &&
            !HasChannelXUsage(input, SHADER_USAGE_POSITION) &&
            IsPerspective(EffectiveInterpolationMode(post[h])))
        {
            mask |= kFirstHalf << shift;
        }
        // A secondary colour that takes the default mode carries fog in channel w, which
        // follows the fog mode.
        if (input.GetEnable() && UsageOf(input, SHADER_CHANNEL_Z) == SHADER_USAGE_SECONDARY_COLOR &&
            input.GetInterpolationMode() == SHADER_INTERPOLATION_MODE_DEFAULT)
        {
            // Channel w of the half: bit 3 for the first record, bit 7 (0x80) for the second. The
            // bit is set or cleared explicitly because the rule above has already decided the
            // whole half by the colour's mode.
            const unsigned int bit = 1u << (shift + 3);
            mask = fogPerspective ? (mask | bit) : (mask & ~bit);
        }
    }
    // Fog generated from another output needs its own pass: its channels are found through the
    // element before the unit (pre), while the match with the fog source is made on the element
    // after it (post).
    if (state.GetFogEnabled())
    {
        const unsigned int fogIndex = state.GetFogSourceIndex();
        for (unsigned int h = 0; h < halves; ++h)
        {
            const unsigned int shift = kHalfChannels * h;
            // The first attribute's rule asks for an input the pixel shader does not declare;
            // the second's applies either way.
            if (post[h] != fogIndex ||
                (h == 0 && m_pKey->PostUnitInput.GetElement(post[h]).GetEnable()))
            {
                continue;
            }
            const SURBElementDeclExt& source = m_pKey->PreUnitOutput.GetElement(pre[h]);
            // A fog value may be declared under either usage, so both channel masks are joined.
            // Channel x alone gives 1, which becomes 0x10 once shifted to the second half.
            const unsigned int fog = unsigned(ChannelMask(source, SHADER_USAGE_FOG_COORDINATE)) |
                                     unsigned(ChannelMask(source, SHADER_USAGE_FOG));
            // A fog mode without perspective adds nothing here, and bits set by the first loop
            // stay as they are.
            if (!fogPerspective)
            {
                continue;
            }
            if (fog != 0)
            {
                // Only the channels that carry fog are added; the rest of the half keeps what the
                // first loop decided.
                mask |= fog << shift;
            }
            else if (ChannelMask(source, SHADER_USAGE_SECONDARY_COLOR) == 0xF)
            {
                // Without a fog channel, a secondary colour that fills all four channels supplies
                // fog from its w, so only that bit is added.
                mask |= 1u << (shift + 3);
            }
        }
    }
    return mask;
}

// Multiplies the channels in mask by each vertex's 1/W, in place, so the plane equation afterwards
// interpolates a/W. The flag register is borrowed when mask differs from the pair's own mask, and
// is put back if the caller still depends on it.
RETVAL CGen4SetupKernelProgram::PerspectiveCorrection(const SKernelProgramRegister* w,
                                                      const SKernelProgramRegister* inverseW,
                                                      unsigned int count, unsigned int mask,
                                                      unsigned int pairMask,
                                                      EU_PREDICATE_CONTROL_ALIGN1 predicate)
{
    if (mask == 0)
    {
        // Nothing to correct: no instruction is emitted and the flag register keeps the pair's
        // mask.
        return 1;
    }
    RETVAL result = 1;
    EU_PREDICATE_CONTROL_ALIGN1 multiply = predicate;
    // If mask equals pairMask, the caller's predicate already selects exactly these channels and
    // the flag can stay untouched.
    const bool changesFlag = mask != pairMask && mask != kPairMask;
    if (mask != pairMask)
    {
        multiply = mask == kPairMask ? EU_PREDICATE_CONTROL_ALIGN1_NONE
                                     : EU_PREDICATE_CONTROL_ALIGN1_NORMAL;
    }
    if (changesFlag)
    {
        // With mask 0x07 in a one-record pair (pairMask 0x0F) the flag becomes 0x07 here, so
        // channel w passes through the multiplies unchanged.
        result = m_pLibrary->SetFlagRegister(0, 0, static_cast<unsigned short>(mask));
    }
    for (unsigned int v = 0; v < count && Succeeded(result); ++v)
    {
        // The scalar form applies channel 0 of the 1/W operand, that is the float at its
        // sub-register, to every selected channel of the vertex.
        result = m_pLibrary->ScalarMultiply(w[v], w[v], inverseW[v], multiply);
    }
    // The plane equation of a one-record pair runs under the flag, so it must hold pairMask again;
    // left at 0x07, the slopes of channel 3 would not be written. A two-record pair runs
    // unpredicated and needs no restore.
    if (Succeeded(result) && predicate != EU_PREDICATE_CONTROL_ALIGN1_NONE && mask != pairMask)
    {
        result = m_pLibrary->SetFlagRegister(0, 0, static_cast<unsigned short>(pairMask));
    }
    return result;
}

// Packs three separate operands into the arrays the shared loop takes; entry v of both arrays must
// belong to the same vertex.
RETVAL CGen4SetupKernelProgram::PerspectiveCorrectionTriangle(
    const SKernelProgramRegister& w0, const SKernelProgramRegister& w1,
    const SKernelProgramRegister& w2, const SKernelProgramRegister& inverseW0,
    const SKernelProgramRegister& inverseW1, const SKernelProgramRegister& inverseW2,
    unsigned int mask, unsigned int pairMask, EU_PREDICATE_CONTROL_ALIGN1 predicate)
{
    const SKernelProgramRegister w[] = {w0, w1, w2};
    const SKernelProgramRegister inverseW[] = {inverseW0, inverseW1, inverseW2};
    return PerspectiveCorrection(w, inverseW, 3, mask, pairMask, predicate);
}

// Two-vertex form: both line ends are multiplied by their own 1/W before the edge difference is
// taken.
RETVAL CGen4SetupKernelProgram::PerspectiveCorrectionLine(const SKernelProgramRegister& w0,
                                                          const SKernelProgramRegister& w1,
                                                          const SKernelProgramRegister& inverseW0,
                                                          const SKernelProgramRegister& inverseW1,
                                                          unsigned int mask, unsigned int pairMask,
                                                          EU_PREDICATE_CONTROL_ALIGN1 predicate)
{
    const SKernelProgramRegister w[] = {w0, w1};
    const SKernelProgramRegister inverseW[] = {inverseW0, inverseW1};
    return PerspectiveCorrection(w, inverseW, 2, mask, pairMask, predicate);
}

// One-register form: the addresses of the two operands serve as arrays of length one.
RETVAL CGen4SetupKernelProgram::PerspectiveCorrectionPoint(const SKernelProgramRegister& w,
                                                           const SKernelProgramRegister& inverseW,
                                                           unsigned int mask, unsigned int pairMask,
                                                           EU_PREDICATE_CONTROL_ALIGN1 predicate)
{
    return PerspectiveCorrection(&w, &inverseW, 1, mask, pairMask, predicate);
}

// The pairs.

const SGen4SetupActiveElement* CGen4SetupKernelProgram::PairRecord(unsigned int pair,
                                                                   unsigned int half) const
{
    // Records are paired in list order. With five records, pair 2 has record 4 in its first half,
    // and index 5 for the second half yields null.
    const unsigned int r = 2 * pair + half;
    return r < m_ActiveElementCount ? &m_ActiveElements[r] : nullptr;
}

// Translates a pair of records into the element indices the perspective rule works on. A pair
// without a first record needs no correction.
unsigned int CGen4SetupKernelProgram::PairPerspectiveMask(unsigned int pair,
                                                          unsigned int pairMask) const
{
    const SGen4SetupActiveElement* a = PairRecord(pair, 0);
    const SGen4SetupActiveElement* b = pairMask == kPairMask ? PairRecord(pair, 1) : nullptr;
    if (a == nullptr)
    {
        return 0;
    }
    // When there is no second record, the mask passed on is 0x0F, which keeps the rule from
    // reading the filler index 0 for preB.
    return PerspectiveCorrectionMask(
        a->PreUnitElementIndex, a->PostUnitElementIndex, b != nullptr ? b->PreUnitElementIndex : 0,
        b != nullptr ? b->PostUnitElementIndex : SETUP_NO_POST_UNIT_ELEMENT,
        b != nullptr ? kPairMask : kFirstHalf);
}

// Tells which half of the pair holds the position, judged by the element before the unit: 0 or 1,
// or 2 when neither does. Callers must test for 2 before turning the result into a channel number.
unsigned int CGen4SetupKernelProgram::PairPositionHalf(unsigned int pair,
                                                       unsigned int pairMask) const
{
    for (unsigned int h = 0; h < (pairMask == kPairMask ? 2u : 1u); ++h)
    {
        const SGen4SetupActiveElement* record = PairRecord(pair, h);
        if (record != nullptr &&
            HasChannelXUsage(m_pKey->PreUnitOutput.GetElement(record->PreUnitElementIndex),
                             SHADER_USAGE_POSITION))
        {
            return h;
        }
    }
    return 2;
}

// Chooses how the pair's arithmetic is predicated. A full pair runs without predicate and leaves
// the flag alone; a one-record pair loads its mask into the flag, and everything up to its URB
// write counts on finding it there.
RETVAL CGen4SetupKernelProgram::BeginPair(unsigned int pairMask,
                                          EU_PREDICATE_CONTROL_ALIGN1& predicate)
{
    if (pairMask == kPairMask)
    {
        predicate = EU_PREDICATE_CONTROL_ALIGN1_NONE;
        return 1;
    }
    predicate = EU_PREDICATE_CONTROL_ALIGN1_NORMAL;
    return m_pLibrary->SetFlagRegister(0, 0, static_cast<unsigned short>(pairMask));
}

RETVAL CGen4SetupKernelProgram::TrianglePlaneEquation(const SKernelProgramRegister* w,
                                                      const SKernelProgramRegister* temporaries,
                                                      const SKernelProgramRegister& inverseDet,
                                                      EU_PREDICATE_CONTROL_ALIGN1 predicate,
                                                      bool last, unsigned int offset)
{
    // d1 and d2 keep the two edge differences through both rows; t is scratch, so the X row must
    // be finished before the Y row reuses it. With a = 1, 3, 6 the differences are 2 and 5; for
    // dY2 = 4, dY0 = 1 and 1/det = 0.5, the accumulator takes 8, t becomes 8 - 5 = 3 and Cx is
    // 1.5. When all three registers are equal, as for a plain point, both differences and both
    // slopes are zero.
    const SKernelProgramRegister& d1 = temporaries[0];
    const SKernelProgramRegister& d2 = temporaries[1];
    const SKernelProgramRegister& t = temporaries[2];
    // The accumulator takes each plain product; mac subtracts the next one from it.
    const FloatOperation operations[] = {
        {FLOAT_SUBTRACT, d1, w[1], w[0]},
        {FLOAT_SUBTRACT, d2, w[2], w[0]},
        {FLOAT_MULTIPLY, kNullRegister, d1, m_DeltaY2},
        {FLOAT_MULTIPLY_ACCUMULATE, t, d2, m_DeltaY0},
        {FLOAT_MULTIPLY, kXCoefficients, t, inverseDet},
        {FLOAT_MULTIPLY, kNullRegister, d2, m_DeltaX0},
        {FLOAT_MULTIPLY_ACCUMULATE, t, d1, m_DeltaX2},
        {FLOAT_MULTIPLY, kYCoefficients, t, inverseDet},
    };
    RETVAL result = RunFloatOperations(*m_pLibrary, operations, predicate);
    return Succeeded(result) ? WriteCoefficients(*m_pLibrary, w[0], predicate, last, offset)
                             : result;
}

// With one edge there is nothing to subtract, so each slope is a product of the difference, a
// delta and 1/det. For values 1 and 3, dX0 = 4 and 1/det = 0.25, e is 8 and Cx is 2. e is
// overwritten for the Y row, after m2 has been written from it.
RETVAL CGen4SetupKernelProgram::LinePlaneEquation(const SKernelProgramRegister* w,
                                                  const SKernelProgramRegister* temporaries,
                                                  const SKernelProgramRegister& inverseDet,
                                                  EU_PREDICATE_CONTROL_ALIGN1 predicate, bool last,
                                                  unsigned int offset)
{
    const SKernelProgramRegister& d = temporaries[0];
    const SKernelProgramRegister& e = temporaries[1];
    const FloatOperation operations[] = {
        {FLOAT_SUBTRACT, d, w[1], w[0]},
        {FLOAT_MULTIPLY, e, d, m_DeltaX0},
        {FLOAT_MULTIPLY, kXCoefficients, e, inverseDet},
        {FLOAT_MULTIPLY, e, d, m_DeltaY0},
        {FLOAT_MULTIPLY, kYCoefficients, e, inverseDet},
    };
    RETVAL result = RunFloatOperations(*m_pLibrary, operations, predicate);
    return Succeeded(result) ? WriteCoefficients(*m_pLibrary, w[0], predicate, last, offset)
                             : result;
}

// Writes raw edge differences in place of slopes, using neither the payload deltas nor 1/det.
// Values 1, 3, 6 give 2 in the X row, 5 in the Y row and 1 as the constant term.
RETVAL CGen4SetupKernelProgram::BarycentricRows(const SKernelProgramRegister* w,
                                                unsigned int vertices,
                                                EU_PREDICATE_CONTROL_ALIGN1 predicate, bool last,
                                                unsigned int offset)
{
    CGen4SetupKernelLibrary& l = *m_pLibrary;
    RETVAL result = l.Subtract(kXCoefficients, w[1], w[0], predicate);
    if (Succeeded(result))
    {
        // A line has no second edge: its Y row is zero.
        result = vertices == 3 ? l.Subtract(kYCoefficients, w[2], w[0], predicate)
                               : l.CopyImmediatePackedRestrictedFloatVector(
                                     kYCoefficients, kFloatChannels, kZeroVector);
    }
    // The rows use the same registers and layout as those of the plane equations, so one write
    // routine serves both.
    return Succeeded(result) ? WriteCoefficients(l, w[0], predicate, last, offset) : result;
}

// The loop shared by the three kernels. For each pair it gathers the vertices' values into w,
// patches Z and 1/W, corrects for perspective, computes the rows and writes them. w must have as
// many registers as the kernel has vertices, and temporaries two for a line and three otherwise.
// The first failure stops the emission.
RETVAL CGen4SetupKernelProgram::EmitCoefficientPairs(SETUP_KERNEL kernel,
                                                     unsigned int vertexRegisterStride,
                                                     const SKernelProgramRegister* w,
                                                     const SKernelProgramRegister* temporaries,
                                                     bool spritesActive,
                                                     const SKernelProgramRegister& inverseDet)
{
    // A point counts as three vertices, since it runs the triangle equation.
    const unsigned int vertices = kernel == SETUP_KERNEL_LINE ? 2 : 3;
    const SKernelProgramRegister z[] = {m_Z0, m_Z1, m_Z2};
    const SKernelProgramRegister inverseW[] = {m_InverseW0, m_InverseW1, m_InverseW2};
    // Rounded up, so an odd record count leaves a last pair with one record: five records make
    // three pairs.
    const unsigned int pairs = (m_ActiveElementCount + 1) / 2;
    const unsigned int stride = m_pLibrary->UrbWriteStride();
    RETVAL result = 1;
    // The gather of the kernel's form; *last is set for the last pair.
    auto gather = [&](unsigned int pair, bool& last)
    {
        switch (kernel)
        {
        case SETUP_KERNEL_POINT:
            return SetupWorkingRegisters(vertexRegisterStride, w[0], w[1], w[2], spritesActive,
                                         pair, pairs, &last, result);
        case SETUP_KERNEL_LINE:
            return SetupWorkingRegisters(vertexRegisterStride, w[0], w[1], pair, pairs, &last,
                                         result);
        default:
            return SetupWorkingRegisters(vertexRegisterStride, w[0], w[1], w[2], pair, pairs, &last,
                                         result);
        }
    };
    // Both equations also issue the pair's URB write, so whatever changes w has to be emitted
    // before this is called.
    auto planeEquation = [&](EU_PREDICATE_CONTROL_ALIGN1 predicate, bool last, unsigned int offset)
    {
        return kernel == SETUP_KERNEL_LINE
                   ? LinePlaneEquation(w, temporaries, inverseDet, predicate, last, offset)
                   : TrianglePlaneEquation(w, temporaries, inverseDet, predicate, last, offset);
    };

    // Advances by one stride per pair, in the same order as the records, so a pair's place in the
    // URB follows from its index alone.
    unsigned int offset = 0;
    unsigned int pair = 0;
    if (m_pKey->NonOrthogonalState.GetBarycentricInterpolationMode() != 0)
    {
        // Pair 0 (the position and the barycentric record) gets its full plane equations, each
        // vertex its own Z and 1/W; the other pairs get their raw differences and W0, which the
        // pixel shader combines with the barycentric coordinates.
        bool last = false;
        // The returned mask is not used: this pair runs unpredicated over all eight channels. A
        // failure of the gather arrives through result, which the loop below tests.
        gather(0, last);
        for (unsigned int v = 0; v < vertices && Succeeded(result); ++v)
        {
            // The channel is fixed at 2, so in this mode the position has to be the first record
            // of the list. No perspective multiply follows, as the barycentric values had 1/W put
            // in when they were generated.
            result = CopyZInvW(w[v], z[v], kPositionZChannel);
        }
        if (Succeeded(result))
        {
            result = planeEquation(EU_PREDICATE_CONTROL_ALIGN1_NONE, last, offset);
        }
        offset += stride;
        for (pair = 1; pair < pairs && Succeeded(result); ++pair)
        {
            // The mask decides only the predicate here; no perspective mask is computed for these
            // pairs.
            const unsigned int pairMask = gather(pair, last);
            EU_PREDICATE_CONTROL_ALIGN1 predicate = EU_PREDICATE_CONTROL_ALIGN1_NONE;
            if (Succeeded(result))
            {
                result = BeginPair(pairMask, predicate);
            }
            if (Succeeded(result))
            {
                result = BarycentricRows(w, vertices, predicate, last, offset);
            }
            offset += stride;
        }
    }
    else
    {
        for (pair = 0; pair < pairs && Succeeded(result); ++pair)
        {
            bool last = false;
            const unsigned int pairMask = gather(pair, last);
            EU_PREDICATE_CONTROL_ALIGN1 predicate = EU_PREDICATE_CONTROL_ALIGN1_NONE;
            if (Succeeded(result))
            {
                // Must come ahead of the perspective step, which treats the flag as already
                // holding pairMask.
                result = BeginPair(pairMask, predicate);
            }
            // The fixed function's Z and 1/W replace the position's z and w; a point takes
            // vertex 0's at all three positions.
            const unsigned int half = PairPositionHalf(pair, pairMask);
            // Skipped when the pair has no position (half is 2). It follows the gather, which
            // fills w, and precedes the plane equation, so that the slopes of z and w come from
            // the replaced values.
            for (unsigned int v = 0; half < 2 && v < vertices && Succeeded(result); ++v)
            {
                result = CopyZInvW(w[v], kernel == SETUP_KERNEL_POINT ? m_Z0 : z[v],
                                   kPositionZChannel + kHalfChannels * half);
            }
            if (Succeeded(result))
            {
                // Comes before the differences are taken: a slope of a/W cannot be had by scaling
                // the slope of a afterwards, as W differs between the vertices.
                result =
                    PerspectiveCorrection(w, inverseW, vertices,
                                          PairPerspectiveMask(pair, pairMask), pairMask, predicate);
            }
            if (Succeeded(result))
            {
                result = planeEquation(predicate, last, offset);
            }
            offset += stride;
        }
    }
    if (Succeeded(result))
    {
        // After the last pair offset equals pairs * stride, the room all rows take: three pairs at
        // stride 2 write at 0, 2 and 4 and give 6. On failure the member keeps its earlier value.
        m_URBAllocationSize = offset;
    }
    return result;
}

RETVAL CGen4SetupKernelProgram::CalculateTriangleInterpolationCoefficients(
    unsigned int attributeCount, unsigned int vertexRegisterStride, SGen4SetupTextureCoordinate*,
    unsigned int, const SKernelProgramRegister& inverseDet)
{
    // D1, D2, T, then W0, W1, W2.
    SKernelProgramRegister temporaries[3];
    // Three registers because the triangle equation reads w[0] to w[2]; the temporaries likewise
    // match the three it names.
    SKernelProgramRegister w[3];
    AllocateWorkingRegisters(temporaries, 3, w, 3);
    // The vertex blocks lie one after another, vertexRegisterStride registers each: with the data
    // at register 4 and a stride of 3 they start at 4, 7 and 10. The copy is emitted before the
    // pair loop, so that its effect on the vertex data is in place when the loop's instructions
    // run.
    RETVAL result = CopyProvokingVertexTriangle(
        attributeCount, vertexRegisterStride, m_ProvokingVertex, GrfOperand(m_VertexDataRegister),
        GrfOperand(m_VertexDataRegister + vertexRegisterStride),
        GrfOperand(m_VertexDataRegister + 2 * vertexRegisterStride));
    if (Succeeded(result))
    {
        result = EmitCoefficientPairs(SETUP_KERNEL_TRIANGLE, vertexRegisterStride, w, temporaries,
                                      false, inverseDet);
    }
    return result;
}
} // namespace GHAL3D
