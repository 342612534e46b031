// g575_shaderarithmetic.cpp: the cases of the arithmetic and matrix host opcodes: ADD, SUB,
// MOD, MUL, MLC, ANL, ORL, XRL, DOT, DP3, DP4, DPH, MIN, MAX, XPD, POW, DIV, LRP, CLM, MAD,
// EXPE and LOGE.
//
// Matrix operands are consecutive host registers: a register offset i names column i. The
// forms that write several host registers (ADD, SUB and DIV of matrices, MLC, the matrix
// products and the products of a scalar with a matrix) write the host destination directly
// and fold the destination swizzle into their sources; the others write the result register.
#include "Common/GLRenderer/Tovik/Gen575/program/g575_ppstream.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shadertranslation.h"

using namespace GHAL3D;

namespace
{
// e and ln 2 in single precision.
constexpr uint32_t kE = 0x402DF854u;
constexpr uint32_t kLn2 = 0x3F317218u;

// The forms that pass this flag put the swizzle into the computed value itself, so a column staged
// in a temporary already has its final channel order and is copied out by a plain move.
constexpr uint32_t kFold = kG575OperandDestinationSwizzle;

// R = op(S0, ..., S(n-1)).
bool Simple(G575Translation& t, SShaderOpcodeToken opcode, uint32_t sources, bool saturate = false)
{
    shdrDestinationRegister result;
    // Three records bound the operand count: the callers pass 2, or 3 for LRP and MAD, and the
    // host operands go to the IR instruction in host order.
    shdrSourceRegister s[3];
    if (!g575ResultRegister(t, result, saturate))
    {
        return false;
    }
    for (uint32_t n = 0; n < sources; ++n)
    {
        if (!g575HostSource(t, s[n], n))
        {
            return false;
        }
    }
    // Any count other than 2 takes the three-operand path, so a caller passing 1 would emit
    // records the loop above did not fill.
    switch (sources)
    {
    case 2:
        return g575Emit(t, opcode, &result, {&s[0], &s[1]});
    default:
        return g575Emit(t, opcode, &result, {&s[0], &s[1], &s[2]});
    }
}

// The fields of the operands the matrix forms read: component count minus one and whether the
// operand is a matrix (its column-count field is not zero).
struct Shape
{
    // Component count minus one: 0 for a scalar, 3 for four components. The matrix loops use it as
    // an inclusive bound, and by the same number as the column count, so they treat a matrix as
    // square.
    uint32_t size = 0;
    // Counts of 0 and 1 both mean no matrix, since Matrix() asks for more than one column.
    uint32_t columns = 1;
    // Compared between destination and sources to choose the staged path. The register file is not
    // part of the comparison, so equal numbers in two different files also count as aliased; that
    // costs temporaries and moves but leaves the values the same.
    uint32_t index = 0;
    bool Matrix() const { return columns > 1; }
};

Shape DestinationShape(const G575PPInstruction& instruction)
{
    const G575PPDestinationWord d = instruction.Destination();
    Shape shape;
    shape.size = d.Components() - 1;
    shape.columns = d.Columns();
    shape.index = d.Index();
    return shape;
}

// Works from the instruction alone, which lets g575MultiplyWritesResult classify a MUL without a
// translation at hand. On false the shape keeps its defaults.
bool SourceShape(const G575PPInstruction& instruction, uint32_t n, Shape& shape)
{
    G575PPSourceWord s;
    if (instruction.Source(n, s) != kG575PPOK)
    {
        return false;
    }
    shape.size = s.Components() - 1;
    shape.columns = s.Columns();
    shape.index = s.Index();
    return true;
}

// The variant for the opcode cases. The word fetched here is not used further; what counts is the
// call's result, which fails the case before the plain overload reads the same operand.
bool SourceShape(G575Translation& t, uint32_t n, Shape& shape)
{
    G575PPSourceWord word;
    if (!g575HostSourceWord(t, n, word))
    {
        return false;
    }
    return SourceShape(t.instruction, n, shape);
}

// The MUL forms.
enum class MulForm
{
    Product,      // neither operand is a matrix
    VectorMatrix, // a vector times a matrix
    MatrixVector, // a matrix times a vector
    MatrixMatrix, // two matrices
    ScalarMatrix, // a scalar with a matrix
};

// The order of the tests matters. Once the first has failed, at least one operand is a matrix, so
// a size of 0 on either side can only mean a scalar with a matrix. A four-component vector (size
// 3, columns 1) times a four-column matrix (size 3, columns 4) gives VectorMatrix; a scalar (size
// 0) with the same matrix gives ScalarMatrix.
MulForm FormOf(const Shape& s0, const Shape& s1)
{
    if (!s0.Matrix() && !s1.Matrix())
    {
        // Covers scalar times scalar, scalar times vector and the componentwise product of two
        // vectors, which all become one multiplication.
        return MulForm::Product;
    }
    if (s0.size != 0 && s1.size != 0)
    {
        if (!s0.Matrix())
        {
            return MulForm::VectorMatrix;
        }
        return s1.Matrix() ? MulForm::MatrixMatrix : MulForm::MatrixVector;
    }
    return MulForm::ScalarMatrix;
}

// Column i of the vector-times-matrix product: the dot of S0 with column i of S1, into
// channel i of the staging temporary, of t (aliased), or into D.ch(i).
bool VectorMatrix(G575Translation& t, const Shape& d, const Shape& s0, const Shape& s1)
{
    // The dot runs over the height of a column of S1. FormOf sends only nonscalar operands here,
    // so the size is at least 1 and a real dot opcode results for up to four components.
    const SHADER_OPCODE dot = g575DotOpcode(s1.size);
    // Each dot writes one channel, while the later dots still read all of S0 and further columns
    // of S1. Writing straight into a register shared with an operand would feed the first result
    // into the second dot.
    const bool aliased = d.index == s0.index || d.index == s1.index;
    uint32_t temporary = 0;
    if (aliased && !g575Scratch(t, temporary))
    {
        return false;
    }
    // One dot per column, counted by the column height: a matrix with three components per column
    // takes i = 0, 1, 2 and reads the registers at offsets 0, 1 and 2.
    for (uint32_t i = 0; i <= s1.size; ++i)
    {
        shdrDestinationRegister destination;
        shdrSourceRegister a;
        shdrSourceRegister b;
        // Aliasing takes precedence over staging. An aliased product goes to its own temporary and
        // reaches the result register through the move at the end; otherwise the dots fill the
        // staging temporary directly and no move follows here.
        if (aliased || t.staging != kG575NoTemporary)
        {
            g575TemporaryDestination(destination, aliased ? temporary : t.staging, false);
            // Dot i owns channel i alone: i = 2 gives mask 4, the z channel, so the channels
            // written by earlier dots survive.
            destination.token.SetWriteMask(SShaderWriteMask(1u << i));
        }
        else if (!g575HostDestination(t, destination, 0, static_cast<int32_t>(i),
                                      kG575OperandChannel))
        {
            return false;
        }
        if (!g575HostSource(t, a, 0) || !g575HostSource(t, b, 1, i) ||
            !g575Emit(t, g575Opcode(dot), &destination, {&a, &b}))
        {
            return false;
        }
    }
    if (!aliased)
    {
        return true;
    }
    // R = t, in the channels the dots wrote.
    shdrDestinationRegister result;
    shdrSourceRegister source;
    if (!g575ResultRegister(t, result))
    {
        return false;
    }
    // Limits the move to channels that hold a dot. For size 2 the expression (2 << 2) - 1 is 7, so
    // x, y and z may be copied and the unwritten w of the temporary is not; for size 3 it is 15.
    // The mask the result already had still applies.
    result.token.SetWriteMask(
        SShaderWriteMask(result.token.GetWriteMask().m_value & ((2u << s1.size) - 1)));
    initSourceRegisterUsingTemporary(source, temporary, 0, 0);
    if (!g575Emit(t, g575Opcode(SHADER_OPCODE_MOV), &result, {&source}))
    {
        return false;
    }
    // The temporary is given back on success only; the failing returns above leave it reserved, as
    // the whole translation ends with them.
    g575Release(t, temporary);
    return true;
}

// Sum over k of column k of S0 times component k of S1, accumulated in t; the last step
// writes R.
bool MatrixVector(G575Translation& t, const Shape& d, const Shape& s0)
{
    // With the running sum in a temporary, the result register is written by the last instruction
    // alone. It may therefore be a register of S0 or S1, and no aliasing test is needed.
    uint32_t temporary = 0;
    if (!g575Scratch(t, temporary))
    {
        return false;
    }
    // For two components the steps are t = column 0 x S1.x, then R = column 1 x S1.y + t.
    for (uint32_t k = 0; k <= d.size; ++k)
    {
        shdrDestinationRegister destination;
        shdrSourceRegister column;
        shdrSourceRegister component;
        shdrSourceRegister sum;
        // The loop counts by the size of D but picks the final step by the size of S0, so the
        // destination and a column of S0 need the same component count for the sum to reach the
        // result.
        if (k == s0.size)
        {
            if (!g575ResultRegister(t, destination))
            {
                return false;
            }
        }
        else
        {
            g575TemporaryDestination(destination, temporary, false);
        }
        if (!g575HostSource(t, column, 0, k) ||
            !g575HostSource(t, component, 1, 0, k, kG575OperandReplicate))
        {
            return false;
        }
        initSourceRegisterUsingTemporary(sum, temporary, 0, 0);
        // The first step multiplies without adding because the temporary holds no sum yet; an FMAD
        // here would read an unwritten register.
        const bool added = k == 0 ? g575Emit(t, g575Opcode(SHADER_OPCODE_FMUL), &destination,
                                             {&column, &component})
                                  : g575Emit(t, g575Opcode(SHADER_OPCODE_FMAD), &destination,
                                             {&column, &component, &sum});
        if (!added)
        {
            return false;
        }
    }
    g575Release(t, temporary);
    return true;
}

// Column j of the product: the sum over k of column k of S0 (the destination swizzle folded
// in: S1's factor is one replicated component) times component k of column j of S1.
bool MatrixMatrix(G575Translation& t, const Shape& d, const Shape& s0, const Shape& s1)
{
    // Every column of the product reads all columns of S0, so storing column 0 into a shared
    // register would spoil columns 1 and up. In that case the whole product is first collected in
    // a block of temporaries.
    const bool aliased = d.index == s0.index || d.index == s1.index;
    uint32_t temporary = 0;
    uint32_t columns = 0;
    // The block is addressed from columns + 0 to columns + d.size, so the argument d.size stands
    // for d.size + 1 consecutive registers.
    if (!g575Scratch(t, temporary) ||
        (aliased && !g575Scratch(t, columns, static_cast<uint8_t>(d.size))))
    {
        return false;
    }
    for (uint32_t j = 0; j <= d.size; ++j)
    {
        // A four by four product takes one FMUL and three FMADs per column, 16 instructions in
        // all, and four moves more when aliased.
        for (uint32_t k = 0; k <= d.size; ++k)
        {
            shdrDestinationRegister destination;
            shdrSourceRegister column;
            shdrSourceRegister component;
            shdrSourceRegister sum;
            // The partial sums of every column share one temporary, which is free again when the
            // last step has stored the column. Only that step, k == d.size, writes to the block or
            // to D.
            if (k < d.size)
            {
                g575TemporaryDestination(destination, temporary, false);
            }
            else if (aliased)
            {
                g575TemporaryDestination(destination, columns + j, false);
            }
            else if (!g575HostDestination(t, destination, j))
            {
                return false;
            }
            // Offset j selects the column of S1 and k the component in it, while k alone selects
            // the column of S0. Exchanging the two would multiply by the transpose of S1.
            if (!g575HostSource(t, column, 0, k, 0, kFold) ||
                !g575HostSource(t, component, 1, j, k, kG575OperandReplicate))
            {
                return false;
            }
            initSourceRegisterUsingTemporary(sum, temporary, 0, 0);
            const bool added = k == 0 ? g575Emit(t, g575Opcode(SHADER_OPCODE_FMUL), &destination,
                                                 {&column, &component})
                                      : g575Emit(t, g575Opcode(SHADER_OPCODE_FMAD), &destination,
                                                 {&column, &component, &sum});
            if (!added)
            {
                return false;
            }
        }
    }
    // The copy starts only after the last column has been computed, because up to then the
    // operands must be intact.
    if (aliased)
    {
        for (uint32_t j = 0; j <= d.size; ++j)
        {
            shdrDestinationRegister destination;
            shdrSourceRegister source;
            // Read without the fold flag: the swizzle went in when the column was computed, and
            // folding again would apply it twice.
            initSourceRegisterUsingTemporary(source, columns + j, 0, 0);
            if (!g575HostDestination(t, destination, j) ||
                !g575Emit(t, g575Opcode(SHADER_OPCODE_MOV), &destination, {&source}))
            {
                return false;
            }
        }
        g575Release(t, columns);
    }
    g575Release(t, temporary);
    return true;
}

// D[j] = S0[j if matrix] x S1[j if matrix], the destination swizzle folded into both.
bool ScalarMatrix(G575Translation& t, const Shape& d, const Shape& s0, const Shape& s1)
{
    // A matrix scaled in place needs no staging, as column j is read and written by the same
    // instruction. The scalar operand stays at offset 0 for every column.
    for (uint32_t j = 0; j <= d.size; ++j)
    {
        shdrDestinationRegister destination;
        shdrSourceRegister a;
        shdrSourceRegister b;
        if (!g575HostDestination(t, destination, j) ||
            !g575HostSource(t, a, 0, g575MatrixOffset(s0.columns, j), 0, kFold) ||
            !g575HostSource(t, b, 1, g575MatrixOffset(s1.columns, j), 0, kFold) ||
            !g575Emit(t, g575Opcode(SHADER_OPCODE_FMUL), &destination, {&a, &b}))
        {
            return false;
        }
    }
    return true;
}
} // namespace

// Opcodes with a direct IR counterpart. An opcode without a case here returns false, which fails
// the translation.
bool g575CaseBinary(G575Translation& t)
{
    switch (t.instruction.Opcode().Opcode())
    {
    // With truth values held as 0 and 1, the product is the logical and.
    case kG575PPOpANL:
        return Simple(t, g575Opcode(SHADER_OPCODE_FMUL), 2);
    // The saturation keeps a truth value in range: 1 + 1 = 2 is clamped to 1, so the sum acts as
    // logical or.
    case kG575PPOpORL:
        return Simple(t, g575Opcode(SHADER_OPCODE_FADD), 2, true);
    // DP3, DP4 and DPH have a fixed length whatever the operands' component counts; DOT takes its
    // length from S0 in g575CaseDot.
    case kG575PPOpDP3:
        return Simple(t, g575Opcode(SHADER_OPCODE_FDP3), 2);
    case kG575PPOpDP4:
        return Simple(t, g575Opcode(SHADER_OPCODE_FDP4), 2);
    case kG575PPOpDPH:
        return Simple(t, g575Opcode(SHADER_OPCODE_FDPH), 2);
    case kG575PPOpMIN:
        return Simple(t, g575Opcode(SHADER_OPCODE_FMIN), 2);
    case kG575PPOpMAX:
        return Simple(t, g575Opcode(SHADER_OPCODE_FMAX), 2);
    case kG575PPOpXPD:
        return Simple(t, g575Opcode(SHADER_OPCODE_FCRS), 2);
    case kG575PPOpPOW:
        return Simple(t, g575Opcode(SHADER_OPCODE_FPOW), 2);
    case kG575PPOpLRP:
        return Simple(t, g575Opcode(SHADER_OPCODE_FLERP), 3);
    case kG575PPOpMAD:
        return Simple(t, g575Opcode(SHADER_OPCODE_FMAD), 3);
    // The one case here that does not go through Simple: the first IR operand is an immediate and
    // the host's single source becomes the second.
    case kG575PPOpEXPE:
    {
        // e raised to S0.
        shdrDestinationRegister result;
        shdrSourceRegister base;
        shdrSourceRegister exponent;
        g575Immediate(base, kE);
        return g575ResultRegister(t, result) && g575HostSource(t, exponent, 0) &&
               g575Emit(t, g575Opcode(SHADER_OPCODE_FPOW), &result, {&base, &exponent});
    }
    default:
        return false;
    }
}

// Three components give size 2 and so FDP3. The length must be known before Simple runs, since the
// opcode itself carries it.
bool g575CaseDot(G575Translation& t)
{
    // The dot product over S0's components; a scalar S0 has none and leaves the opcode 0,
    // which carries no operands.
    Shape s0;
    if (!SourceShape(t, 0, s0))
    {
        return false;
    }
    return Simple(t, g575Opcode(g575DotOpcode(s0.size)), 2);
}

// The result takes the sign of S1 because the quotient is rounded down, not toward zero. For S0 =
// -1 and S1 = 4: the reciprocal is 0.25, the quotient -0.25, its floor -1, and -1 x -4 + -1 = 3.
bool g575CaseModulo(G575Translation& t)
{
    // R = S0 - floor(S0 / S1) x S1, as t x (-S1) + S0.
    uint32_t temporary = 0;
    if (!g575Scratch(t, temporary))
    {
        return false;
    }
    shdrDestinationRegister destination;
    shdrSourceRegister a;
    shdrSourceRegister b;
    shdrSourceRegister tt;
    g575TemporaryDestination(destination, temporary, false);
    initSourceRegisterUsingTemporary(tt, temporary, 0, 0);
    // The destination record is the temporary for the first three instructions and is rebuilt as
    // the result just before the FMAD, so a result that shares a register with S0 or S1 is not
    // written while they are still needed. S1 is built a second time to get the negated form.
    if (!g575HostSource(t, b, 1) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FRCP), &destination, {&b}) ||
        !g575HostSource(t, a, 0) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FMUL), &destination, {&a, &tt}) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FRNDD), &destination, {&tt}) ||
        !g575HostSource(t, b, 1, 0, 0, kG575OperandNegate) || !g575ResultRegister(t, destination) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FMAD), &destination, {&tt, &b, &a}))
    {
        return false;
    }
    g575Release(t, temporary);
    return true;
}

// For operands of 0 and 1 this is the exclusive or: |1 - 1| = 0 and |0 - 1| = 1.
bool g575CaseAbsoluteDifference(G575Translation& t)
{
    // R = |S0 - S1|.
    uint32_t temporary = 0;
    if (!g575Scratch(t, temporary))
    {
        return false;
    }
    shdrDestinationRegister destination;
    shdrSourceRegister a;
    shdrSourceRegister b;
    g575TemporaryDestination(destination, temporary, false);
    if (!g575HostSource(t, a, 0) || !g575HostSource(t, b, 1, 0, 0, kG575OperandNegate) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FADD), &destination, {&a, &b}))
    {
        return false;
    }
    // The absolute value is a source modifier, so it cannot apply to the sum in the instruction
    // that forms it; a second instruction reads the sum back with the modifier set.
    initSourceRegisterUsingTemporary(a, temporary, 0, kG575OperandAbsolute);
    if (!g575ResultRegister(t, destination) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_MOV), &destination, {&a}))
    {
        return false;
    }
    g575Release(t, temporary);
    return true;
}

// The upper bound is applied last and wins when the bounds are crossed: with S1 = 2 and S2 = 1
// every S0 gives 1.
bool g575CaseClamp(G575Translation& t)
{
    // R = min(max(S0, S1), S2).
    uint32_t temporary = 0;
    if (!g575Scratch(t, temporary))
    {
        return false;
    }
    shdrDestinationRegister destination;
    shdrSourceRegister a;
    shdrSourceRegister b;
    // The maximum goes to a temporary because S2 is still to be read, and the result register may
    // be the one S2 names.
    g575TemporaryDestination(destination, temporary, false);
    if (!g575HostSource(t, a, 0) || !g575HostSource(t, b, 1) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FMAX), &destination, {&a, &b}))
    {
        return false;
    }
    initSourceRegisterUsingTemporary(a, temporary, 0, 0);
    if (!g575HostSource(t, b, 2) || !g575ResultRegister(t, destination) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FMIN), &destination, {&a, &b}))
    {
        return false;
    }
    g575Release(t, temporary);
    return true;
}

// For S0 = 8 the logarithm to base 2 is 3, and 3 x 0.6931 gives 2.079, the natural logarithm of 8.
bool g575CaseNaturalLogarithm(G575Translation& t)
{
    // R = log2(S0) x ln 2.
    uint32_t temporary = 0;
    if (!g575Scratch(t, temporary))
    {
        return false;
    }
    shdrDestinationRegister destination;
    shdrSourceRegister a;
    shdrSourceRegister b;
    g575TemporaryDestination(destination, temporary, false);
    if (!g575HostSource(t, a, 0) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FLOG2), &destination, {&a}))
    {
        return false;
    }
    initSourceRegisterUsingTemporary(a, temporary, 0, 0);
    g575Immediate(b, kLn2);
    if (!g575ResultRegister(t, destination) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FMUL), &destination, {&a, &b}))
    {
        return false;
    }
    g575Release(t, temporary);
    return true;
}

// Vectors and scalars take this path too, as a single pass with offset 0, so they also write the
// host destination directly with the swizzle in the sources.
bool g575CaseAddSubtract(G575Translation& t)
{
    const bool subtract = t.instruction.Opcode().Opcode() == kG575PPOpSUB;
    const Shape d = DestinationShape(t.instruction);
    Shape s0;
    Shape s1;
    if (!SourceShape(t, 0, s0) || !SourceShape(t, 1, s1))
    {
        return false;
    }
    // The number of columns is taken from the component count, not from the column field, which
    // holds for square matrices.
    const uint32_t n = d.Matrix() ? d.size + 1 : 1;
    for (uint32_t i = 0; i < n; ++i)
    {
        shdrDestinationRegister destination;
        shdrSourceRegister a;
        shdrSourceRegister b;
        // An operand that is no matrix keeps offset 0 and is added to every column. Subtraction
        // differs only in the negate flag on S1. Column i reads nothing but column i of a matrix
        // operand, so a matrix can be updated in place.
        if (!g575HostDestination(t, destination, i) ||
            !g575HostSource(t, a, 0, g575MatrixOffset(s0.columns, i), 0, kFold) ||
            !g575HostSource(t, b, 1, g575MatrixOffset(s1.columns, i), 0,
                            kFold | (subtract ? uint32_t(kG575OperandNegate) : 0u)) ||
            !g575Emit(t, g575Opcode(SHADER_OPCODE_FADD), &destination, {&a, &b}))
        {
            return false;
        }
    }
    return true;
}

// Division is a reciprocal and a multiplication for each column. One temporary serves all columns,
// as each reciprocal is used up by the FMUL that follows it.
bool g575CaseDivide(G575Translation& t)
{
    const Shape d = DestinationShape(t.instruction);
    Shape s0;
    Shape s1;
    uint32_t temporary = 0;
    if (!SourceShape(t, 0, s0) || !SourceShape(t, 1, s1) || !g575Scratch(t, temporary))
    {
        return false;
    }
    const uint32_t n = d.Matrix() ? d.size + 1 : 1;
    for (uint32_t i = 0; i < n; ++i)
    {
        shdrDestinationRegister destination;
        shdrSourceRegister a;
        shdrSourceRegister b;
        g575TemporaryDestination(destination, temporary, false);
        // S1 is read before this column of D is written. If S1 is not a matrix the same reciprocal
        // is computed again for every column.
        if (!g575HostSource(t, b, 1, g575MatrixOffset(s1.columns, i), 0, kFold) ||
            !g575Emit(t, g575Opcode(SHADER_OPCODE_FRCP), &destination, {&b}))
        {
            return false;
        }
        // The record b now names the temporary instead of S1. The swizzle was folded in when the
        // reciprocal was taken, so this read is plain.
        initSourceRegisterUsingTemporary(b, temporary, 0, 0);
        if (!g575HostDestination(t, destination, i) ||
            !g575HostSource(t, a, 0, g575MatrixOffset(s0.columns, i), 0, kFold) ||
            !g575Emit(t, g575Opcode(SHADER_OPCODE_FMUL), &destination, {&a, &b}))
        {
            return false;
        }
    }
    g575Release(t, temporary);
    return true;
}

bool g575CaseComponentProduct(G575Translation& t)
{
    // D[i] = S0[i] x S1[i] for every column; through D.size + 1 temporaries when the
    // destination is one of the operands.
    const Shape d = DestinationShape(t.instruction);
    Shape s0;
    Shape s1;
    if (!SourceShape(t, 0, s0) || !SourceShape(t, 1, s1))
    {
        return false;
    }
    const bool aliased = d.index == s0.index || d.index == s1.index;
    uint32_t columns = 0;
    if (aliased && !g575Scratch(t, columns, static_cast<uint8_t>(d.size)))
    {
        return false;
    }
    // There is no test for a matrix destination as in g575CaseAddSubtract: the loop covers D.size
    // + 1 registers of all three operands, so each of them has to be a matrix.
    for (uint32_t i = 0; i <= d.size; ++i)
    {
        shdrDestinationRegister destination;
        shdrSourceRegister a;
        shdrSourceRegister b;
        if (aliased)
        {
            g575TemporaryDestination(destination, columns + i, false);
        }
        else if (!g575HostDestination(t, destination, i))
        {
            return false;
        }
        if (!g575HostSource(t, a, 0, i, 0, kFold) || !g575HostSource(t, b, 1, i, 0, kFold) ||
            !g575Emit(t, g575Opcode(SHADER_OPCODE_FMUL), &destination, {&a, &b}))
        {
            return false;
        }
    }
    if (!aliased)
    {
        return true;
    }
    for (uint32_t i = 0; i <= d.size; ++i)
    {
        shdrDestinationRegister destination;
        shdrSourceRegister source;
        // The staged columns carry the destination swizzle already, hence the move without flags.
        initSourceRegisterUsingTemporary(source, columns + i, 0, 0);
        if (!g575HostDestination(t, destination, i) ||
            !g575Emit(t, g575Opcode(SHADER_OPCODE_MOV), &destination, {&source}))
        {
            return false;
        }
    }
    g575Release(t, columns);
    return true;
}

// Tells whether a MUL counts as writing the result register; the two forms excluded write several
// host registers themselves. It shares FormOf with g575CaseMultiply, and the two must keep
// agreeing on the form, or the result would be staged for a form that does not use it.
bool g575MultiplyWritesResult(const G575PPInstruction& instruction)
{
    Shape s0;
    Shape s1;
    if (!SourceShape(instruction, 0, s0) || !SourceShape(instruction, 1, s1))
    {
        // An unreadable operand is not reported here; g575CaseMultiply reads the same operands and
        // returns the failure.
        return true;
    }
    const MulForm form = FormOf(s0, s1);
    return form != MulForm::MatrixMatrix && form != MulForm::ScalarMatrix;
}

bool g575CaseMultiply(G575Translation& t)
{
    const Shape d = DestinationShape(t.instruction);
    Shape s0;
    Shape s1;
    if (!SourceShape(t, 0, s0) || !SourceShape(t, 1, s1))
    {
        return false;
    }
    switch (FormOf(s0, s1))
    {
    case MulForm::Product:
        return Simple(t, g575Opcode(SHADER_OPCODE_FMUL), 2);
    case MulForm::VectorMatrix:
        return VectorMatrix(t, d, s0, s1);
    case MulForm::MatrixVector:
        return MatrixVector(t, d, s0);
    case MulForm::MatrixMatrix:
        return MatrixMatrix(t, d, s0, s1);
    case MulForm::ScalarMatrix:
        return ScalarMatrix(t, d, s0, s1);
    }
    // Every enumerator returns above, so this is reached only by a value outside the enumeration.
    return false;
}

// The argument is the component count minus one, as in Shape::size, not the count itself: 3
// selects the four-component dot.
SHADER_OPCODE g575DotOpcode(uint32_t size)
{
    switch (size)
    {
    case 1:
        return SHADER_OPCODE_FDP2;
    case 2:
        return SHADER_OPCODE_FDP3;
    case 3:
        return SHADER_OPCODE_FDP4;
    default:
        return SHADER_OPCODE_NONE;
    }
}
