// CGen4ChannelParallelShaderDecomposerCubeMap.cpp: the cube-map operations of the
// channel-parallel decomposer. A cube direction is scaled so that its major component has
// magnitude 1 (the sampler then picks the face), or, when the shader gives its own derivatives,
// the face is selected here and the face coordinates and their derivatives are computed for
// one face at a time.
#include "GHAL3D/gen4/decomposer/channel-parallel/CGen4ChannelParallelArithmeticFrame.h"

namespace GHAL3D
{
using namespace cparith;

namespace
{
// A swizzle holds one two-bit component code per channel, so a replicated one repeats a single
// code four times: 0x55 is 01 01 01 01, y for every channel, and 0xAA is 10 10 10 10, z for every
// channel.
constexpr unsigned int kSwizzleX = 0x00;
constexpr unsigned int kSwizzleY = 0x55;
constexpr unsigned int kSwizzleZ = 0xAA;
constexpr unsigned int kCoordinateRow = 0;
constexpr unsigned int kFaceCoordinateRow = 2;
constexpr unsigned int kDdxRow = 3;
constexpr unsigned int kDdyRow = 4;
// In the gradient path this row carries three values at once: x is the face number, y is that
// number plus 1, and z is the signed major component, later replaced by the reciprocal of its
// magnitude. The write masks keep them apart, so a step that writes this row must leave the other
// channels alone.
constexpr unsigned int kFaceRow = 5;
// The gradient path also borrows this row as a temporary for the reciprocal's operand, before
// ComputeSecondDerivatives writes the final x derivatives into it.
constexpr unsigned int kDstDxRow = 6;
// HasCubeMapGradientRows tests the table size against this row because it is the highest one used.
// A row added above it needs that test raised too.
constexpr unsigned int kDstDyRow = 7;

SShaderSwizzle Replicated(unsigned int component)
{
    // Masking with 3 keeps the component inside x to w, so 5 would be read as 1, which is y.
    SShaderSwizzle s;
    s.Replicate(static_cast<SHADER_CHANNEL>(component & 3u));
    return s;
}

// The emitting steps the three operations share: instructions of the decomposer's execution
// size whose operands are whole rows of the symbol table (parts 0 .. size - 1).
class CCubeEmitter
{
public:
    // The symbol table is dereferenced here, so it must exist before an emitter is built; the
    // three operations test for that first. The emitter keeps references and owns nothing, so it
    // must not outlive the decomposer or the list.
    CCubeEmitter(CGen4ChannelParallelShaderDecomposer& cp, CGen4LIRInstructionList& list)
        : m_cp(cp), m_table(*cp.ChannelParallelSymbolTable()), m_list(list)
    {
    }

    const CGen4ChannelParallelShaderSymbolTable& Table() const { return m_table; }
    unsigned int Parts() const { return m_table.GetRegSize(); }
    // Part k of scratch source row `row`, register 0 beyond the table.
    unsigned int S(unsigned int row, unsigned int k) const
    {
        // A row the table does not have yields register 0 instead of an error, so a caller that
        // needs a high row has to check the row count itself beforehand.
        return row < m_table.GetNumCPScratchSources() ? m_table.S(row, k) : 0;
    }
    // Part k of scratch destination 1; register 0 from the ninth part on.
    unsigned int D1(unsigned int k) const { return k > 7 ? 0 : m_table.D(1, k); }

    RETVAL Alu(GEN4_CPIL_OPCODE opcode, unsigned int size, CGen4CPALUInstruction*& out) const
    {
        return CGen4CPALUInstruction::Create(m_cp.Platform(), opcode, m_cp.GetExecutionSize(),
                                             size, false, out);
    }
    // Order of calls is order of execution in the emitted code. Instructions appended before a
    // later step fails stay in the list.
    RETVAL Append(CGen4LIRInstruction* instruction) const
    {
        return m_list.AddInstruction(instruction);
    }
    // Destination 0 of `alu` is row `row` (kDestinationRow + 1 for D(1)) under the mask.
    void Destination(CGen4CPALUInstruction& alu, unsigned int row, unsigned int size,
                     unsigned int mask) const
    {
        // The loop stops at the smaller of the requested size and the register count the
        // instruction has for this operand, so a shorter operand is not overrun.
        for (unsigned int k = 0; k < size && k < alu.GetDestinationRegSize(0); ++k)
        {
            alu.SetRegDestination(0, k, Reg(row, k));
        }
        // Mask bits run from x upwards: 0x1 is x, 0x2 is y, 0x4 is z and 0x7 is xyz. Channels
        // outside the mask keep their old contents, which the shared rows depend on.
        alu.SetRegDestinationWriteMask(0, SShaderWriteMask(mask));
    }
    void Source(CGen4CPALUInstruction& alu, unsigned int i, unsigned int row, unsigned int size,
                SShaderSwizzle swizzle, bool negate = false, bool absolute = false) const
    {
        for (unsigned int k = 0; k < size && k < alu.GetSourceRegSize(i); ++k)
        {
            alu.SetRegSource(i, k, Reg(row, k));
        }
        alu.SetRegSourceSwizzle(i, swizzle);
        alu.SetSourceNegate(i, negate);
        alu.SetSourceAbsolute(i, absolute);
    }
    // A comparison into F(0); its sources are the caller's.
    RETVAL Compare(GEN4_CPIL_OPCODE opcode, SHADER_COMPARISON comparison,
                   CGen4CPComparisonInstruction*& out) const
    {
        const RETVAL result = CGen4CPComparisonInstruction::Create(m_cp.Platform(), opcode,
                                                                   m_cp.GetExecutionSize(), out);
        if (Succeeded(result))
        {
            out->SetComparison(comparison);
            // The comparisons share the flag F(0), and each one replaces the previous result. A
            // select must therefore follow its own comparison with no other comparison in between.
            out->SetFlagDestination(0, m_table.F(0));
        }
        return result;
    }
    static void CompareSource(CGen4CPComparisonInstruction& compare, unsigned int i,
                              unsigned int reg, SShaderSwizzle swizzle, bool negate,
                              bool absolute)
    {
        compare.SetRegSource(i, 0, reg);
        compare.SetRegSourceSwizzle(i, swizzle);
        compare.SetSourceNegate(i, negate);
        compare.SetSourceAbsolute(i, absolute);
    }
    // F(0) compares row a (swizzle sa) with row b (swizzle sb), both magnitudes.
    RETVAL CompareMagnitudes(SHADER_COMPARISON comparison, unsigned int a, SShaderSwizzle sa,
                             unsigned int b, SShaderSwizzle sb) const
    {
        CGen4CPComparisonInstruction* compare = nullptr;
        const RETVAL result = Compare(GEN4_CPIL_OPCODE_FCMP, comparison, compare);
        if (!Succeeded(result))
        {
            return result;
        }
        CompareSource(*compare, 0, Reg(a, 0), sa, false, true);
        CompareSource(*compare, 1, Reg(b, 0), sb, false, true);
        return Append(compare);
    }
    // A select on F(0) (set: source 0) into row `row` under the mask; sources the caller's.
    RETVAL Select(GEN4_CPIL_OPCODE opcode, unsigned int row, unsigned int mask,
                  CGen4CPALUInstruction*& out) const
    {
        // The caller still has to set the sources and append the instruction; this step fixes the
        // destination, the mask and the flag. Two selects may use one comparison, as the face
        // selection does.
        const RETVAL result = Alu(opcode, Parts(), out);
        if (Succeeded(result))
        {
            Destination(*out, row, Parts(), mask);
            out->SetFlagSource(0, m_table.F(0));
        }
        return result;
    }
    // The join of the parts of row `row` into one value, and the split back; nothing for one
    // part.
    RETVAL Join(unsigned int row) const
    {
        if (Parts() < 2)
        {
            // A single part needs no joining, and 1 is the success code, so callers can join and
            // split without looking at the part count.
            return 1;
        }
        CGen4CommonJoinInstruction* join = nullptr;
        const RETVAL result = CGen4CommonJoinInstruction::Create(
            m_cp.Platform(), GEN4_COMMONIL_OPCODE_JOINREG, m_cp.GetExecutionSize(), 1, Parts(),
            join);
        if (!Succeeded(result))
        {
            return result;
        }
        for (unsigned int j = 0; j < Parts(); ++j)
        {
            // Source j and part j of the destination name the same register, so the value stays
            // where it is and the row can be used by the same number before and after.
            join->SetRegSource(j, 0, Reg(row, j));
            join->SetRegDestination(0, j, Reg(row, j));
        }
        return Append(join);
    }
    RETVAL Split(unsigned int row) const
    {
        if (Parts() < 2)
        {
            return 1;
        }
        CGen4CommonSplitInstruction* split = nullptr;
        const RETVAL result = CGen4CommonSplitInstruction::Create(
            m_cp.Platform(), GEN4_COMMONIL_OPCODE_SPLITREG, m_cp.GetExecutionSize(), Parts(), 1,
            split);
        if (!Succeeded(result))
        {
            return result;
        }
        for (unsigned int j = 0; j < Parts(); ++j)
        {
            // This mirrors Join: one source of several registers becomes several destinations of
            // one register, again in place. The row is then back in the form that the ordinary
            // part-by-part instructions use.
            split->SetRegSource(0, j, Reg(row, j));
            split->SetRegDestination(j, 0, Reg(row, j));
        }
        return Append(split);
    }
    // Row `row` read through `swizzle` into itself when the swizzle is not the identity, then
    // row `row`.xyz multiplied by component `component` of row `factor`.
    RETVAL SwizzleAndScale(unsigned int row, SShaderSwizzle swizzle, unsigned int factor,
                           unsigned int component) const
    {
        RETVAL result = 1;
        // An identity swizzle needs no move. Otherwise the row is rewritten in the order the
        // shader asked for, w included, so from here on it must be read with plain component
        // numbers and not through the source swizzle again.
        if (swizzle.m_value != kIdentitySwizzle)
        {
            CGen4CPALUInstruction* move = nullptr;
            result = Alu(GEN4_CPIL_OPCODE_FMOV, Parts(), move);
            if (!Succeeded(result))
            {
                return result;
            }
            Destination(*move, row, Parts(), kAllChannels);
            Source(*move, 0, row, Parts(), swizzle);
            result = Append(move);
            if (!Succeeded(result))
            {
                return result;
            }
        }
        CGen4CPALUInstruction* multiply = nullptr;
        result = Alu(GEN4_CPIL_OPCODE_FMUL, Parts(), multiply);
        if (!Succeeded(result))
        {
            return result;
        }
        // The mask leaves w unscaled. The multiply works in place, so the factor has to live in
        // another row or register, as it does for each caller here.
        Destination(*multiply, row, Parts(), 0x7);
        Source(*multiply, 0, row, Parts(), SShaderSwizzle());
        Source(*multiply, 1, factor, Parts(), Replicated(component));
        return Append(multiply);
    }

    // The row number kDestinationRow + 1 stands for scratch destination 1, and other numbers go to
    // the scratch source rows. Destination, Source, Join and Split can thus treat both kinds of
    // register alike.
    unsigned int Reg(unsigned int row, unsigned int k) const
    {
        return row == kDestinationRow + 1 ? D1(k) : S(row, k);
    }

private:
    // Borrowed references, valid for the duration of one operation.
    CGen4ChannelParallelShaderDecomposer& m_cp;
    const CGen4ChannelParallelShaderSymbolTable& m_table;
    CGen4LIRInstructionList& m_list;
};

constexpr unsigned int kMagnitudeRow = kDestinationRow + 1;

// Indexed by face number, even for the positive side of an axis and odd for the negative. The
// columns are major axis, s axis, t axis, positive side, negate s, negate t. Face 0 gives s = -z
// and t = -y; face 3, the negative y side, gives s = x and t = -z.
const CGen4ChannelParallelShaderDecomposer::SCubeMapDerivatives kCubeFaces[6] = {
    {0, 2, 1, true, true, true},   {0, 2, 1, false, false, true},
    {1, 0, 2, true, false, false}, {1, 0, 2, false, false, true},
    {2, 0, 1, true, false, true},  {2, 0, 1, false, true, true},
};
} // namespace

bool CGen4ChannelParallelShaderDecomposer::HasCubeMapGradientRows() const
{
    // Rows are counted from 0, so the highest row being 7 means at least eight are needed. With
    // fewer, the row lookup would hand out register 0 and the emitted code would use the wrong
    // register.
    return ChannelParallelSymbolTable() != nullptr &&
           ChannelParallelSymbolTable()->GetNumCPScratchSources() > kDstDyRow;
}

const CGen4ChannelParallelShaderDecomposer::SCubeMapDerivatives&
CGen4ChannelParallelShaderDecomposer::CubeMapFace(unsigned int face)
{
    // A face number of 6 or more falls back to the record of face 0, so the index stays inside the
    // table.
    return kCubeFaces[face < 6 ? face : 0];
}

// Emits the search for the largest magnitude, its reciprocal and the scaling of the coordinate
// row. For (2, -8, 4) the magnitude goes 2, 8, 8, the reciprocal is 0.125 and the row becomes
// (0.25, -1, 0.5). In the projective form a negative w flips the signs, giving (-0.25, 1, -0.5).
RETVAL CGen4ChannelParallelShaderDecomposer::CubeMapTextureCoordinates(
    const CShaderInstruction& instruction, bool projective, CGen4LIRInstructionList* list)
{
    if (list == nullptr || ChannelParallelSymbolTable() == nullptr)
    {
        return kUnsupported;
    }
    const CCubeEmitter e(*this, *list);
    const unsigned int parts = e.Parts();
    const SShaderSourceRegisterToken& source = instruction.GetSourceRegister(0);
    const SShaderSwizzle swizzle = source.GetSwizzle();
    // The coordinate row still has its original component order, so the comparisons reach x, y, z
    // and w through the source swizzle. Only the last step rewrites the row in swizzled order.
    const SShaderSwizzle sx = Replicated(swizzle[0]);
    const SShaderSwizzle sy = Replicated(swizzle[1]);
    const SShaderSwizzle sz = Replicated(swizzle[2]);
    const SShaderSwizzle sw = Replicated(swizzle[3]);

    // m.x = the largest magnitude: x over y, then the winner over z (ties to the earlier).
    RETVAL result = e.CompareMagnitudes(SHADER_COMPARISON_GE, kCoordinateRow, sx,
                                        kCoordinateRow, sy);
    CGen4CPALUInstruction* select = nullptr;
    if (Succeeded(result))
    {
        result = e.Select(GEN4_CPIL_OPCODE_FSEL, kMagnitudeRow, 0x1, select);
    }
    if (Succeeded(result))
    {
        // Both sources are taken as magnitudes, so the result is not negative. For x = 2 and y =
        // -8 the flag is clear and 8 is chosen.
        e.Source(*select, 0, kCoordinateRow, parts, sx, false, true);
        e.Source(*select, 1, kCoordinateRow, parts, sy, false, true);
        result = e.Append(select);
    }
    if (Succeeded(result))
    {
        result = e.CompareMagnitudes(SHADER_COMPARISON_GE, kMagnitudeRow,
                                     SShaderSwizzle(kSwizzleX), kCoordinateRow, sz);
    }
    if (Succeeded(result))
    {
        result = e.Select(GEN4_CPIL_OPCODE_FSEL, kMagnitudeRow, 0x1, select);
    }
    if (Succeeded(result))
    {
        // The running maximum is both a source and the destination here. The comparison before it
        // has already been recorded in F(0), so overwriting m.x is harmless.
        e.Source(*select, 0, kMagnitudeRow, parts, SShaderSwizzle(kSwizzleX), false, true);
        e.Source(*select, 1, kCoordinateRow, parts, sz, false, true);
        result = e.Append(select);
    }
    // The projective forms: the scale takes the sign of the modified w (not negative: kept).
    if (Succeeded(result) && projective)
    {
        CGen4CPComparisonInstruction* compare = nullptr;
        result = e.Compare(GEN4_CPIL_OPCODE_FCMP, SHADER_COMPARISON_GE, compare);
        if (Succeeded(result))
        {
            // Comparing w with its own negation gives its sign without a zero constant: w = 3
            // tests 3 >= -3, which holds, and w = -2 tests -2 >= 2, which does not. The second
            // operand inverts the source's negate modifier, so a negated w is judged by its
            // modified value.
            const unsigned int c = e.S(kCoordinateRow, 0);
            CCubeEmitter::CompareSource(*compare, 0, c, sw, source.GetNegateEnable(),
                                        source.GetAbsoluteEnable());
            CCubeEmitter::CompareSource(*compare, 1, c, sw, !source.GetNegateEnable(),
                                        source.GetAbsoluteEnable());
            result = e.Append(compare);
        }
        if (Succeeded(result))
        {
            result = e.Select(GEN4_CPIL_OPCODE_FSEL, kMagnitudeRow, 0x1, select);
        }
        if (Succeeded(result))
        {
            // Set flag: the magnitude is kept. Clear flag: it is negated. This must come before
            // the reciprocal is taken, because the same register then holds the reciprocal.
            e.Source(*select, 0, kMagnitudeRow, parts, SShaderSwizzle(kSwizzleX));
            e.Source(*select, 1, kMagnitudeRow, parts, SShaderSwizzle(kSwizzleX), true);
            result = e.Append(select);
        }
    }
    if (Succeeded(result))
    {
        // The reciprocal works on the joined value, and the split after it restores the parts for
        // the multiply.
        result = e.Join(kMagnitudeRow);
    }
    if (Succeeded(result))
    {
        CGen4CPALUInstruction* reciprocal = nullptr;
        result = CreateMathInstruction(GEN4_CPIL_OPCODE_FRCP, GetExecutionSize(), parts, false,
                                       reciprocal);
        if (Succeeded(result))
        {
            e.Destination(*reciprocal, kMagnitudeRow, parts, 0x1);
            e.Source(*reciprocal, 0, kMagnitudeRow, parts, SShaderSwizzle());
            result = e.Append(reciprocal);
        }
    }
    if (Succeeded(result))
    {
        result = e.Split(kMagnitudeRow);
    }
    // This is the last step because it changes the component order of the row that the comparisons
    // read through the source swizzle.
    return Succeeded(result) ? e.SwizzleAndScale(kCoordinateRow, swizzle, kMagnitudeRow, 0)
                             : result;
}

// Finds the face number and the major component, then scales the coordinates and both derivative
// rows by the same reciprocal. For (2, 1, -4) the face is 5, the factor is 0.25 and the
// coordinates become (0.5, 0.25, -1). ComputeSecondDerivatives relies on these scaled and
// reordered rows, so it has to come later.
RETVAL CGen4ChannelParallelShaderDecomposer::CubeMapGradientTextureCoordinates(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    if (list == nullptr || !HasCubeMapGradientRows())
    {
        return kUnsupported;
    }
    const CCubeEmitter e(*this, *list);
    const unsigned int parts = e.Parts();
    const SShaderSwizzle swizzle = instruction.GetSourceRegister(0).GetSwizzle();
    const SShaderSwizzle sx = Replicated(swizzle[0]);
    const SShaderSwizzle sy = Replicated(swizzle[1]);
    const SShaderSwizzle sz = Replicated(swizzle[2]);
    const SShaderSwizzle tz(kSwizzleZ);

    // t.x = 4 (z), replaced by 2 (y) and then 0 (x) where those have the larger magnitude.
    CGen4CPALUInstruction* alu = nullptr;
    RETVAL result = e.Alu(GEN4_CPIL_OPCODE_MOV_I, 1, alu);
    if (Succeeded(result))
    {
        e.Destination(*alu, kFaceRow, 1, 0x1);
        alu->SetImmSourceValue(0, 4u);
        result = e.Append(alu);
    }
    // One round: F(0) = |t.z or c.sz| > |other|; t.z = the winner (signed); t.x = face or imm.
    const auto round = [&](unsigned int winnerRow, SShaderSwizzle winner, SShaderSwizzle other,
                           unsigned int face) -> RETVAL {
        // The test is strict, so on a tie the challenger wins: y beats an equal z, and x beats an
        // equal winner. For (1, 1, 1) the number goes 4, 2, 0.
        RETVAL r = e.CompareMagnitudes(SHADER_COMPARISON_GT, winnerRow, winner, kCoordinateRow,
                                       other);
        CGen4CPALUInstruction* select = nullptr;
        if (Succeeded(r))
        {
            r = e.Select(GEN4_CPIL_OPCODE_FSEL, kFaceRow, 0x4, select);
        }
        if (Succeeded(r))
        {
            // Unlike the comparison, this select copies the values without taking magnitudes,
            // because the sign is needed later to tell the positive from the negative face.
            e.Source(*select, 0, winnerRow, parts, winner);
            e.Source(*select, 1, kCoordinateRow, parts, other);
            r = e.Append(select);
        }
        if (Succeeded(r))
        {
            r = e.Select(GEN4_CPIL_OPCODE_USEL_I, kFaceRow, 0x1, select);
        }
        if (Succeeded(r))
        {
            e.Source(*select, 0, kFaceRow, parts, SShaderSwizzle());
            // The immediate takes the place of the second source, so it is chosen when the flag is
            // clear, which means the challenger won. The flag still comes from this round's
            // comparison.
            select->SetImmSourceValue(0, face);
            r = e.Append(select);
        }
        return r;
    };
    if (Succeeded(result))
    {
        // The first round reads z from the coordinate row, since t.z has not been written yet; it
        // leaves the winner of z and y there.
        result = round(kCoordinateRow, sz, sy, 2);
    }
    if (Succeeded(result))
    {
        // The second round compares that winner with x, so it must run after the first.
        result = round(kFaceRow, tz, sx, 0);
    }
    // t.y = t.x + 1; t.x = t.y where the major component is negative.
    if (Succeeded(result))
    {
        result = e.Alu(GEN4_CPIL_OPCODE_ADD_I, parts, alu);
    }
    if (Succeeded(result))
    {
        // The incremented number goes to y so that both candidates exist side by side, for example
        // 4 and 5, and the sign test can select between them.
        e.Destination(*alu, kFaceRow, parts, 0x2);
        e.Source(*alu, 0, kFaceRow, parts, SShaderSwizzle(kSwizzleX));
        alu->SetImmSourceValue(0, 1u);
        result = e.Append(alu);
    }
    if (Succeeded(result))
    {
        CGen4CPComparisonInstruction* compare = nullptr;
        result = e.Compare(GEN4_CPIL_OPCODE_FCMP_I, SHADER_COMPARISON_LT, compare);
        if (Succeeded(result))
        {
            // The sign must be read before t.z is replaced by the reciprocal of its magnitude,
            // which is positive for either side.
            CCubeEmitter::CompareSource(*compare, 0, e.S(kFaceRow, 0), tz, false, false);
            compare->SetImmSourceValue(0, kZero);
            result = e.Append(compare);
        }
    }
    if (Succeeded(result))
    {
        result = e.Select(GEN4_CPIL_OPCODE_USEL, kFaceRow, 0x1, alu);
    }
    if (Succeeded(result))
    {
        // A set flag means a negative major component and takes t.y; otherwise t.x is copied onto
        // itself.
        e.Source(*alu, 0, kFaceRow, parts, SShaderSwizzle(kSwizzleY));
        e.Source(*alu, 1, kFaceRow, parts, SShaderSwizzle());
        result = e.Append(alu);
    }
    if (Succeeded(result))
    {
        // The whole row is joined, so the face number in x passes through the join and split
        // together with z.
        result = e.Join(kFaceRow);
    }
    // t.z = 1 / |t.z|, through the move hook's register when it gives a move.
    CGen4CPALUInstruction* move = nullptr;
    if (Succeeded(result))
    {
        // This hook may succeed and still leave the pointer null. In that case the reciprocal
        // below reads the face row directly and takes the magnitude itself.
        result = CreateMoveInstruction(GEN4_CPIL_OPCODE_FMOV, GetExecutionSize(), parts, move);
    }
    if (Succeeded(result) && move != nullptr)
    {
        e.Destination(*move, kDstDxRow, parts, kAllChannels);
        e.Source(*move, 0, kFaceRow, parts, tz, false, true);
        result = e.Append(move);
    }
    if (Succeeded(result))
    {
        CGen4CPALUInstruction* reciprocal = nullptr;
        result = CreateMathInstruction(GEN4_CPIL_OPCODE_FRCP, GetExecutionSize(), parts, false,
                                       reciprocal);
        if (Succeeded(result))
        {
            // Writing z alone keeps the face number in x.
            e.Destination(*reciprocal, kFaceRow, parts, 0x4);
            if (move != nullptr)
            {
                // The move has put the magnitude into all four channels, so an unswizzled read
                // finds it in z, the channel being written.
                e.Source(*reciprocal, 0, kDstDxRow, parts, SShaderSwizzle());
            }
            else
            {
                e.Source(*reciprocal, 0, kFaceRow, parts, tz, false, true);
            }
            result = e.Append(reciprocal);
        }
    }
    if (Succeeded(result))
    {
        result = e.Split(kFaceRow);
    }
    if (Succeeded(result))
    {
        result = e.SwizzleAndScale(kCoordinateRow, swizzle, kFaceRow, 2);
    }
    if (Succeeded(result))
    {
        // The derivatives are scaled by the coordinate's major magnitude, not by one of their own.
        // The formula in ComputeSecondDerivatives expects exactly that division.
        result = e.SwizzleAndScale(kDdxRow, instruction.GetSourceRegister(3).GetSwizzle(),
                                   kFaceRow, 2);
    }
    return Succeeded(result) ? e.SwizzleAndScale(
                                   kDdyRow, instruction.GetSourceRegister(4).GetSwizzle(), kFaceRow, 2)
                             : result;
}

// Despite the name, this emits the face coordinates s and t and their first derivatives in x and y
// for the face in the record. It reads the coordinate and derivative rows without changing them,
// so it can be repeated for another face after one run of CubeMapGradientTextureCoordinates.
RETVAL CGen4ChannelParallelShaderDecomposer::ComputeSecondDerivatives(SCubeMapDerivatives& record,
                                                                      CGen4LIRInstructionList* list)
{
    if (list == nullptr || !HasCubeMapGradientRows())
    {
        return kUnsupported;
    }
    const CCubeEmitter e(*this, *list);
    const unsigned int parts = e.Parts();
    // The record's axes are used as plain component numbers, because the rows were already put
    // into swizzled order during scaling.
    const SShaderSwizzle a = Replicated(record.m_MajorAxis);
    const SShaderSwizzle axes[2] = {Replicated(record.m_SAxis), Replicated(record.m_TAxis)};
    const bool negate[2] = {record.m_NegateS, record.m_NegateT};

    // The face coordinates: s = +-c.s, t = +-c.t (c already divided by the major magnitude).
    RETVAL result = 1;
    for (unsigned int j = 0; j < 2 && Succeeded(result); ++j)
    {
        CGen4CPALUInstruction* move = nullptr;
        result = e.Alu(GEN4_CPIL_OPCODE_FMOV, parts, move);
        if (Succeeded(result))
        {
            // The mask puts s into x for j = 0 and t into y for j = 1.
            e.Destination(*move, kFaceCoordinateRow, parts, 1u << j);
            e.Source(*move, 0, kCoordinateRow, parts, axes[j], negate[j]);
            result = e.Append(move);
        }
    }
    // Their derivatives: d(+-c.s / |c.a|) = +-(d.s - sigma c.s d.a) with everything already
    // divided by |c.a| and sigma the sign of c.a (the face's side). So the addend takes the
    // coordinate's negation and the product is negated where that negation differs from the
    // face being positive.
    const unsigned int derivatives[2][2] = {{kDdxRow, kDstDxRow}, {kDdyRow, kDstDyRow}};
    for (unsigned int d = 0; d < 2 && Succeeded(result); ++d)
    {
        for (unsigned int j = 0; j < 2 && Succeeded(result); ++j)
        {
            CGen4CPALUInstruction* mad = nullptr;
            result = CreateFMADInstruction(GetExecutionSize(), parts, false, mad);
            if (Succeeded(result))
            {
                // Results go to separate rows, because the s and t steps both read the original
                // derivative of the major axis.
                e.Destination(*mad, derivatives[d][1], parts, 1u << j);
                // Face 5 with scaled coordinates (0.5, 0.25, -1) and scaled derivative (1, 0, 2):
                // s is negated and the face is negative, so the product 2 * 0.5 is negated to -1.
                // The addend is -1 as well, which gives ds = -2.
                e.Source(*mad, 0, derivatives[d][0], parts, a,
                         negate[j] != record.m_PositiveFace);
                e.Source(*mad, 1, kCoordinateRow, parts, axes[j]);
                e.Source(*mad, 2, derivatives[d][0], parts, axes[j], negate[j]);
                result = e.Append(mad);
            }
        }
    }
    return result;
}
} // namespace GHAL3D
