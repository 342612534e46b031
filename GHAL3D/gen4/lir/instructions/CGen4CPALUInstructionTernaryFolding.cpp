// CGen4CPALUInstructionTernaryFolding.cpp: constant folding and propagation of the
// channel-parallel float multiply-adds (FMAD, FMAD_RI, FMAD_IR, FMAD_II: a x b + c).
//
// The fold finds which of the three logical operands are known on every written channel (an
// immediate always is). All three known: the channels are evaluated (product, then sum, each
// rounded) and the instruction becomes a move of an immediate when it can. Otherwise the
// pattern of known operands picks one propagation routine, whose first matching rule builds a
// cheaper instruction: a register move, an add or multiply (register or immediate form), a
// move of an immediate, or an immediate form of the multiply-add. The rules compare bit
// patterns (+0.0 and -0.0 differ; "zero" is either) and use x * 0 + y = y for every x,
// infinities and NaNs included, deliberately.
#include "G4HDL/EUValueHelpers.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPALUFoldingSources.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/LIRFoldingArithmetic.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
constexpr uint32_t kOne = 0x3F800000u;
constexpr uint32_t kMinusOne = 0xBF800000u;

// Accepts either sign, so a caller that needs the sign compares again with kMinusOne. The test is
// on the exact bits: 0x3F800001, the next float above 1.0, fails it.
bool IsOne(uint32_t v)
{
    return v == kOne || v == kMinusOne;
}

// One constant operand: whether it is uniform (value u) and its vector-float form.
struct SConstant
{
    // u and packed mean something only while uniform and packs are set, so the rules test the flag
    // before they read the value.
    bool uniform = false;
    uint32_t u = 0;
    bool packs = false;
    uint32_t packed = 0;

    SConstant(uint32_t mask, const unsigned int* values)
    {
        // Both forms are worked out because equal channels may pack as well. The rules ask for
        // uniform first and so prefer the scalar immediate.
        uniform = LIRFolding::Uniform(mask, values, u);
        packs = LIRFolding::PackVectorFloat(mask, values, packed);
    }
};

// Gives 0 without a register destination, which the entry point takes as nothing to fold. The
// propagation routines compute the mask again, since they are handed only values and source
// indices.
uint32_t MaskOf(const CGen4CPALUInstruction& in)
{
    return in.GetNumRegDestinations() != 0 ? in.GetRegDestinationWriteMask(0).m_value & 0xF : 0;
}
} // namespace

// Success is bit 0 of the result. A result of 1 with out null means that no cheaper form was
// found, so a caller has to look at out as well as at the result.
RETVAL CGen4CPALUInstruction::ConstantFoldingTernarySIMD(CGen4LIRInstruction*& out,
                                                         CGen4RegImmedMap* map) const
{
    out = nullptr;
    const uint32_t mask = MaskOf(*this);
    if (mask == 0)
    {
        return 1;
    }
    CPALUFolding::SSources sources;
    const RETVAL read = CPALUFolding::Read(*this, mask, EU_REGISTER_TYPE_F, map, sources);
    if ((read & 1) == 0)
    {
        return read;
    }
    // The logical operands A, B, C and the register-source index each one uses.
    uint32_t k[3][4] = {};
    bool known[3] = {false, false, false};
    // These defaults fit FMAD. For an immediate operand the entry names no register; it is still
    // passed along, but the routines use it as a register only after testing for FMAD.
    unsigned int index[3] = {0, 1, 2};
    const auto place = [&](unsigned int operand, unsigned int source)
    {
        // A source index past the count leaves the operand unknown, so no rule treats its values
        // as constants.
        known[operand] = source < sources.count && sources.known[source];
        for (unsigned int c = 0; c < 4; ++c)
        {
            k[operand][c] = sources.values[source][c];
        }
    };
    const auto immediate = [&](unsigned int operand, unsigned int i)
    {
        known[operand] = true;
        for (unsigned int c = 0; c < 4; ++c)
        {
            k[operand][c] = ((mask >> c) & 1) != 0 ? GetImmSourceValue(i) : 0;
        }
    };
    switch (m_Opcode)
    {
    case GEN4_CPIL_OPCODE_FMAD:
        place(0, 0);
        place(1, 1);
        place(2, 2);
        break;
    case GEN4_CPIL_OPCODE_FMAD_RI:
        place(0, 0);
        place(1, 1);
        immediate(2, 0);
        break;
    case GEN4_CPIL_OPCODE_FMAD_IR:
        place(0, 0);
        immediate(1, 0);
        // This form has only two register sources, so C is source 1. Without the change to
        // index[2] the rules would build their move or add from source 2, which the instruction
        // does not have.
        place(2, 1);
        index[2] = 1;
        break;
    case GEN4_CPIL_OPCODE_FMAD_II:
        place(0, 0);
        immediate(1, 0);
        immediate(2, 1);
        break;
    default:
        return 1;
    }
    const bool a = known[0];
    const bool b = known[1];
    const bool c = known[2];
    // Every form lands here once its register operands are known. FMAD_II needs only A for that,
    // since its B and C are immediates.
    if (a && b && c)
    {
        uint32_t r[4] = {0, 0, 0, 0};
        for (unsigned int ch = 0; ch < 4; ++ch)
        {
            if (((mask >> ch) & 1) != 0)
            {
                // With A = 2.0, B = 3.0 and C = 1.0 the channel becomes 7.0, bits 0x40E00000.
                // Unwritten channels keep the 0 they started with.
                r[ch] = LIRFolding::FloatMultiplyAdd(k[0][ch], k[1][ch], k[2][ch]);
            }
        }
        // When no immediate move can hold the results, a cheaper instruction may still exist. With
        // A = (0.1, 0.2, 0.3, 0.4), B = 1.0 and C = 0.5 the sums differ by channel, but rule 2
        // below gives A's register + 0.5. A can play the register here because it is register
        // source 0 in all four opcodes.
        bool built = false;
        const RETVAL replaced = CPALUFolding::Replace(*this, out, mask, r, 0, true, built);
        if (built)
        {
            return replaced;
        }
        // A taken as a register.
        const RETVAL rii =
            ConstantPropagationTernarySIMDRII(out, index[0], index[1], k[1], index[2], k[2]);
        // Stop on a built instruction or on a failure; only success with out null lets the next
        // attempt run.
        if (out != nullptr || (rii & 1) == 0)
        {
            return rii;
        }
        // The second attempt keeps C as the register, which only these two opcodes have; in
        // FMAD_RI and FMAD_II C is an immediate without a source index.
        if (m_Opcode == GEN4_CPIL_OPCODE_FMAD || m_Opcode == GEN4_CPIL_OPCODE_FMAD_IR)
        {
            return ConstantPropagationTernarySIMDIIR(out, index[2], index[0], k[0], index[1], k[1]);
        }
        return 1;
    }
    if (b && c)
    {
        return ConstantPropagationTernarySIMDRII(out, index[0], index[1], k[1], index[2], k[2]);
    }
    // The product commutes, so a known A takes the place of K and B becomes the register r.
    if (a && c)
    {
        return ConstantPropagationTernarySIMDRII(out, index[1], index[0], k[0], index[2], k[2]);
    }
    if (a && b)
    {
        return ConstantPropagationTernarySIMDIIR(out, index[2], index[0], k[0], index[1], k[1]);
    }
    if (c)
    {
        return ConstantPropagationTernarySIMDRRI(out, index[0], index[1], index[2], k[2]);
    }
    if (b)
    {
        return ConstantPropagationTernarySIMDRIR(out, index[0], index[2], index[1], k[1]);
    }
    // Only FMAD gets this far: the other three opcodes have B or C as an immediate, so an earlier
    // test has already taken them.
    if (a)
    {
        return ConstantPropagationTernarySIMDIRR(out, index[1], index[2], index[0], k[0]);
    }
    return 1;
}

// Handles r * K + C with K and C known. The order of the rules matters, because later ones rely on
// what earlier ones have ruled out: at rule 9, for instance, K is neither a zero nor plus or minus
// one, and C is not zero.
RETVAL CGen4CPALUInstruction::ConstantPropagationTernarySIMDRII(CGen4LIRInstruction*& out,
                                                                unsigned int r, unsigned int k,
                                                                const unsigned int* kValues,
                                                                unsigned int c,
                                                                const unsigned int* cValues) const
{
    out = nullptr;
    const uint32_t mask = MaskOf(*this);
    const SConstant K(mask, kValues);
    const SConstant C(mask, cValues);
    const bool fmad = m_Opcode == GEN4_CPIL_OPCODE_FMAD;
    if (K.uniform && IsOne(K.u))
    {
        // The sign of K moves onto the register: K = -1.0 and C = 2.0 give -r + 2.0 as one add. If
        // C is neither uniform nor packable, control falls through and K is handled as an ordinary
        // factor by rule 10.
        const bool neg = K.u == kMinusOne;
        if (C.uniform && LIRFolding::IsZero(C.u))
        {
            return insertRegMov(out, r, neg); // rule 1
        }
        if (C.uniform)
        {
            return insertAluImm(out, r, 0, C.u, true, neg, GEN4_CPIL_OPCODE_FADD_I, 0); // 2
        }
        if (C.packs)
        {
            return insertAluImm(out, r, 0, C.packed, true, neg, GEN4_CPIL_OPCODE_VFADD_I, 0); // 3
        }
    }
    // The product counts as zero, so r drops out and the result is C alone.
    if (K.uniform && LIRFolding::IsZero(K.u))
    {
        if (C.uniform)
        {
            return insertMovI(out, C.u, 0); // rule 4
        }
        if (C.packs)
        {
            return insertVFMovI(out, C.packed, 0); // rule 5
        }
    }
    // A uniform K is an ordinary factor here, as rules 1 and 4 have taken the ones and zeros. If K
    // fits neither immediate form it stays in its register, and FMAD can still trade the C
    // register for an immediate.
    if (C.uniform && LIRFolding::IsZero(C.u))
    {
        if (K.uniform)
        {
            return insertAluImm(out, r, 0, K.u, true, false, GEN4_CPIL_OPCODE_FMUL_I, 0); // 6
        }
        if (K.packs)
        {
            return insertAluImm(out, r, 0, K.packed, true, false, GEN4_CPIL_OPCODE_VFMUL_I, 0); // 7
        }
        // rule 8
        return fmad ? insertTernaryImm(out, r, k, C.u, 0, false, GEN4_CPIL_OPCODE_FMAD_RI) : 1;
    }
    // Both constants fit one instruction, which leaves r as its only register source. An FMAD_II
    // already has this form, and building it again would change nothing.
    if (K.uniform && C.uniform)
    {
        // rule 9
        return m_Opcode == GEN4_CPIL_OPCODE_FMAD_II
                   ? 1
                   : insertTernaryImm(out, r, 0, K.u, C.u, true, GEN4_CPIL_OPCODE_FMAD_II);
    }
    // C differs by channel here, so it has to stay in register c; only the factor turns into an
    // immediate.
    if (K.uniform)
    {
        // rule 10
        return fmad ? insertTernaryImm(out, r, c, K.u, 0, false, GEN4_CPIL_OPCODE_FMAD_IR) : 1;
    }
    if (C.uniform)
    {
        // rule 11
        return fmad ? insertTernaryImm(out, r, k, C.u, 0, false, GEN4_CPIL_OPCODE_FMAD_RI) : 1;
    }
    return 1; // rule 12
}

// Handles A * B + C with both factors known: the product is folded into one constant, which leaves
// at most an add to C.
RETVAL CGen4CPALUInstruction::ConstantPropagationTernarySIMDIIR(CGen4LIRInstruction*& out,
                                                                unsigned int c, unsigned int a,
                                                                const unsigned int* aValues,
                                                                unsigned int,
                                                                const unsigned int* bValues) const
{
    out = nullptr;
    const uint32_t mask = MaskOf(*this);
    uint32_t av = 0;
    uint32_t bv = 0;
    const bool aUniform = LIRFolding::Uniform(mask, aValues, av);
    const bool bUniform = LIRFolding::Uniform(mask, bValues, bv);
    // Only the factors are tested. A product that rounds to zero from nonzero factors goes on and
    // becomes an add of that zero.
    if ((aUniform && LIRFolding::IsZero(av)) || (bUniform && LIRFolding::IsZero(bv)))
    {
        return insertRegMov(out, c, false);
    }
    // The product is rounded by itself, as in the full fold. A = (1, 2, 4, 8) and B = 2.0 give (2,
    // 4, 8, 16), which is not uniform and so can only use the vector add.
    uint32_t p[4] = {0, 0, 0, 0};
    for (unsigned int ch = 0; ch < 4; ++ch)
    {
        if (((mask >> ch) & 1) != 0)
        {
            p[ch] = LIRFolding::FloatMultiply(aValues[ch], bValues[ch]);
        }
    }
    const SConstant P(mask, p);
    if (P.uniform)
    {
        return insertAluImm(out, c, 0, P.u, true, false, GEN4_CPIL_OPCODE_FADD_I, 0);
    }
    if (P.packs)
    {
        return insertAluImm(out, c, 0, P.packed, true, false, GEN4_CPIL_OPCODE_VFADD_I, 0);
    }
    // The product fits no immediate, so the multiply-add stays. A goes back to being a register,
    // and the uniform B supplies the immediate.
    if (m_Opcode == GEN4_CPIL_OPCODE_FMAD && bUniform)
    {
        return insertTernaryImm(out, a, c, bv, 0, false, GEN4_CPIL_OPCODE_FMAD_IR);
    }
    return 1;
}

// Handles a * b + C with only C known. A C that differs by channel is left alone, because the
// routine builds no vector form for it.
RETVAL CGen4CPALUInstruction::ConstantPropagationTernarySIMDRRI(CGen4LIRInstruction*& out,
                                                                unsigned int a, unsigned int b,
                                                                unsigned int,
                                                                const unsigned int* cValues) const
{
    out = nullptr;
    uint32_t cv = 0;
    if (!LIRFolding::Uniform(MaskOf(*this), cValues, cv))
    {
        return 1;
    }
    if (LIRFolding::IsZero(cv))
    {
        return insertAluImm(out, a, b, 0, false, false, GEN4_CPIL_OPCODE_FMUL, 0);
    }
    // An FMAD_RI already carries C as its immediate, so it ends with out null.
    if (m_Opcode == GEN4_CPIL_OPCODE_FMAD)
    {
        return insertTernaryImm(out, a, b, cv, 0, false, GEN4_CPIL_OPCODE_FMAD_RI);
    }
    return 1;
}

// Handles r * K + c with only K known, and needs one K for all written channels.
RETVAL CGen4CPALUInstruction::ConstantPropagationTernarySIMDRIR(CGen4LIRInstruction*& out,
                                                                unsigned int r, unsigned int c,
                                                                unsigned int,
                                                                const unsigned int* kValues) const
{
    out = nullptr;
    uint32_t kv = 0;
    if (!LIRFolding::Uniform(MaskOf(*this), kValues, kv))
    {
        return 1;
    }
    // The add takes both registers, and K = -1.0 turns it into -r + c.
    if (IsOne(kv))
    {
        return insertAluImm(out, r, c, 0, false, kv == kMinusOne, GEN4_CPIL_OPCODE_FADD, 0);
    }
    if (LIRFolding::IsZero(kv))
    {
        return insertRegMov(out, c, false);
    }
    if (m_Opcode == GEN4_CPIL_OPCODE_FMAD)
    {
        return insertTernaryImm(out, r, c, kv, 0, false, GEN4_CPIL_OPCODE_FMAD_IR);
    }
    return 1;
}

// K * r + c equals r * K + c, so the rules for a known second factor serve here too, with B passed
// as r.
RETVAL CGen4CPALUInstruction::ConstantPropagationTernarySIMDIRR(CGen4LIRInstruction*& out,
                                                                unsigned int r, unsigned int c,
                                                                unsigned int k,
                                                                const unsigned int* kValues) const
{
    return ConstantPropagationTernarySIMDRIR(out, r, c, k, kValues);
}
} // namespace GHAL3D
