// CGen4CPALUInstructionRewrites.cpp: the rewrites with which constant folding replaces a
// channel-parallel ALU instruction: moves of immediates, register moves, immediate forms of
// two-operand operations and of the float multiply-add.
//
// Every rewrite builds one new instruction that writes what the folded instruction would have
// written: its destination registers under its effective write masks, its predicate (flag
// sources, inverse, the previous values kept as predicate register sources), its saturate
// marks and its flag byte. The folded instruction is only read. A rewrite that fails after
// creating its instruction releases it, so out is null whenever the result is a failure.
#include <algorithm>

#include "GHAL3D/gen4/lir/instructions/CGen4CPALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"

namespace GHAL3D
{
namespace
{
unsigned int ValueSources(const CGen4CPALUInstruction& in)
{
    return in.GetNumRegSources() - in.GetNumPredicateRegSources();
}

// A register source of the folded instruction into source k of the new one: registers,
// swizzle, modifiers (negate flipped on request) and the replicate marks with the component.
// The replicate-scalar mark goes along too: without it the new instruction would read four
// channels where the folded one read one.
void CarrySource(const CGen4CPALUInstruction& in, unsigned int s, CGen4CPALUInstruction& made,
                 unsigned int k, bool flipNegate)
{
    const unsigned int n = std::min(in.GetSourceRegSize(s), made.GetSourceRegSize(k));
    for (unsigned int j = 0; j < n; ++j)
    {
        made.SetRegSource(k, j, in.GetRegSource(s, j));
    }
    made.SetRegSourceSwizzle(k, in.GetRegSourceSwizzle(s));
    made.SetSourceNegate(k, in.GetSourceNegate(s) != flipNegate);
    made.SetSourceAbsolute(k, in.GetSourceAbsolute(s));
    if (in.GetReplicateSourceVector(s) || in.GetReplicateSourceScalar(s))
    {
        made.SetReplicateSourceVector(k, in.GetReplicateSourceVector(s));
        made.SetReplicateSourceScalar(k, in.GetReplicateSourceScalar(s));
        made.SetSourceComponent(k, in.GetSourceComponent(s));
    }
}

// Destination d of the folded instruction into destination k of the new one: its first
// registers, its effective write mask and its saturate mark.
void CarryDestination(const CGen4CPALUInstruction& in, unsigned int d, CGen4LIRInstruction& made,
                      unsigned int k)
{
    const unsigned int n = std::min(in.GetDestinationRegSize(d), made.GetDestinationRegSize(k));
    for (unsigned int j = 0; j < n; ++j)
    {
        made.SetRegDestination(k, j, in.GetRegDestination(d, j));
    }
    made.SetRegDestinationWriteMask(k, in.GetRegDestinationWriteMask(d));
}

// Flag sources of the same index (only those both instructions have).
void CarryFlagSources(const CGen4CPALUInstruction& in, CGen4LIRInstruction& made)
{
    const unsigned int n = std::min(in.GetNumFlagSources(), made.GetNumFlagSources());
    for (unsigned int i = 0; i < n; ++i)
    {
        made.SetFlagSource(i, in.GetFlagSource(i));
        made.SetFlagSourceSwizzle(i, in.GetFlagSourceSwizzle(i));
    }
}

// The predicate register source that keeps the old value of destination d, appended to the
// new instruction (cut to the registers its destination has): false when the new one has no
// room for it.
bool CarryPredicateRegSource(const CGen4CPALUInstruction& in, unsigned int d,
                             CGen4LIRInstruction& made, unsigned int registers)
{
    if (d >= in.GetNumPredicateRegSources())
    {
        return true;
    }
    const unsigned int n = std::min(in.GetPredicateSourceRegSize(d), registers);
    if (!made.AddPredicateRegSource(n))
    {
        return false;
    }
    const unsigned int j = made.GetNumPredicateRegSources() - 1;
    for (unsigned int k = 0; k < n; ++k)
    {
        made.SetPredicateRegSource(j, k, in.GetPredicateRegSource(d, k));
    }
    made.SetPredicateRegUseMask(j, in.GetPredicateRegUseMask(d));
    return true;
}

// The result modifiers, flags byte and predicate of the folded instruction.
void CarryMarks(const CGen4CPALUInstruction& in, CGen4CPALUInstruction& made)
{
    made.SetPredicateInverse(in.GetPredicateInverse());
    made.SetFlags(in.GetFlags());
}

RETVAL CreateLike(const CGen4CPALUInstruction& in, GEN4_CPIL_OPCODE opcode, unsigned int size,
                  CGen4CPALUInstruction*& made)
{
    return CGen4CPALUInstruction::Create(in.GetPlatform(), opcode, in.GetExecutionSize(), size,
                                         in.IsPredicateInstruction(), made);
}

// Gives the new instruction to out, or releases it with 2 when carrying its predicate
// register sources failed.
RETVAL Hand(CGen4CPALUInstruction* made, bool carried, CGen4LIRInstruction*& out)
{
    if (!carried)
    {
        CGen4CPALUInstruction::Delete(made);
        return 2;
    }
    out = made;
    return 1;
}

RETVAL MoveOfImmediate(const CGen4CPALUInstruction& in, GEN4_CPIL_OPCODE opcode, unsigned int value,
                       unsigned int d, CGen4LIRInstruction*& out)
{
    out = nullptr;
    if (d >= in.GetNumRegDestinations())
    {
        return 2;
    }
    // The arc functions' destination is a ten-register scratch area; their result has the
    // size of their source.
    const bool arc =
        in.GetOpcode() == GEN4_CPIL_OPCODE_FACOS || in.GetOpcode() == GEN4_CPIL_OPCODE_FATAN;
    const unsigned int r = arc ? in.GetSourceRegSize(0) : in.GetDestinationRegSize(d);
    CGen4CPALUInstruction* made = nullptr;
    const RETVAL created = CreateLike(in, opcode, r, made);
    if ((created & 1) == 0)
    {
        return created;
    }
    CarryDestination(in, d, *made, 0);
    made->SetDestinationSaturate(0, in.GetDestinationSaturate(d));
    made->SetImmSourceValue(0, value);
    if (in.IsPredicateInstruction() && in.GetNumFlagSources() != 0 &&
        made->GetNumFlagSources() != 0)
    {
        made->SetFlagSource(0, in.GetFlagSource(0));
        made->SetFlagSourceSwizzle(0, in.GetFlagSourceSwizzle(0));
    }
    CarryMarks(in, *made);
    return Hand(made, CarryPredicateRegSource(in, d, *made, made->GetDestinationRegSize(0)), out);
}
} // namespace

RETVAL CGen4CPALUInstruction::insertMovI(CGen4LIRInstruction*& out, unsigned int value,
                                         unsigned int d) const
{
    return MoveOfImmediate(*this, GEN4_CPIL_OPCODE_MOV_I, value, d, out);
}

RETVAL CGen4CPALUInstruction::insertVFMovI(CGen4LIRInstruction*& out, unsigned int packed,
                                           unsigned int d) const
{
    return MoveOfImmediate(*this, GEN4_CPIL_OPCODE_VFMOV_I, packed, d, out);
}

RETVAL CGen4CPALUInstruction::insertRegMov(CGen4LIRInstruction*& out, unsigned int s,
                                           bool negate) const
{
    out = nullptr;
    if (s >= ValueSources(*this) || GetNumRegDestinations() == 0)
    {
        return 1;
    }
    const bool negated = GetSourceNegate(s) != negate;
    const unsigned int mask = GetRegDestinationWriteMask(0).m_value & 0xF;
    const unsigned int r = GetDestinationRegSize(0);
    // The register copy has no flag source and no previous value: a predicated instruction,
    // or one that keeps old values, must stay a (predicated) move.
    const bool plain = !negated && !GetSourceAbsolute(s) && !GetDestinationSaturate(0) &&
                       !GetPredicateInverse() && !GetReplicateSourceVector(s) &&
                       !GetReplicateSourceScalar(s) &&
                       (GetRegSourceSwizzle(s).m_value & 0xFF) == 0xE4 && mask == 0xF &&
                       !IsPredicateInstruction() && GetNumPredicateRegSources() == 0;
    if (plain)
    {
        CGen4CommonDataMovementInstruction* copy = nullptr;
        const RETVAL created = CGen4CommonDataMovementInstruction::Create(
            m_Platform, GEN4_COMMONIL_OPCODE_COPYREG, GetExecutionSize(), r, copy);
        if ((created & 1) == 0)
        {
            return created;
        }
        const unsigned int n = std::min(r, copy->GetDestinationRegSize(0));
        for (unsigned int j = 0; j < n; ++j)
        {
            copy->SetRegDestination(0, j, GetRegDestination(0, j));
        }
        const unsigned int m = std::min(GetSourceRegSize(s), copy->GetSourceRegSize(0));
        for (unsigned int j = 0; j < m; ++j)
        {
            copy->SetRegSource(0, j, GetRegSource(s, j));
        }
        copy->SetFlags(GetFlags());
        out = copy;
        return created;
    }
    CGen4CPALUInstruction* move = nullptr;
    const RETVAL created = CreateLike(*this, GEN4_CPIL_OPCODE_FMOV, r, move);
    if ((created & 1) == 0)
    {
        return created;
    }
    CarrySource(*this, s, *move, 0, negate);
    CarryDestination(*this, 0, *move, 0);
    move->SetDestinationSaturate(0, GetDestinationSaturate(0));
    CarryFlagSources(*this, *move);
    CarryMarks(*this, *move);
    return Hand(move, CarryPredicateRegSource(*this, 0, *move, move->GetDestinationRegSize(0)),
                out);
}

RETVAL CGen4CPALUInstruction::insertAluImm(CGen4LIRInstruction*& out, unsigned int a,
                                           unsigned int b, unsigned int immediate,
                                           bool immediateForm, bool negateA,
                                           GEN4_CPIL_OPCODE opcode,
                                           unsigned int lastDestination) const
{
    out = nullptr;
    const unsigned int values = ValueSources(*this);
    if (a >= values || (!immediateForm && b >= values) ||
        lastDestination >= GetNumRegDestinations())
    {
        return 2;
    }
    CGen4CPALUInstruction* made = nullptr;
    const RETVAL created = CreateLike(*this, opcode, GetDestinationRegSize(lastDestination), made);
    if ((created & 1) == 0)
    {
        return created;
    }
    // The opcode must have the operands the request fills.
    const unsigned int sources = ValueSources(*made);
    if (made->GetNumRegDestinations() <= lastDestination || sources < (immediateForm ? 1u : 2u) ||
        (immediateForm && made->GetNumImmSources() == 0))
    {
        Delete(made);
        return 2;
    }
    CarrySource(*this, a, *made, 0, negateA);
    if (!immediateForm)
    {
        CarrySource(*this, b, *made, 1, false);
    }
    bool carried = true;
    for (unsigned int d = 0; d <= lastDestination; ++d)
    {
        CarryDestination(*this, d, *made, d);
        made->SetDestinationSaturate(d, GetDestinationSaturate(d));
    }
    CarryFlagSources(*this, *made);
    CarryMarks(*this, *made);
    if (immediateForm)
    {
        made->SetImmSourceValue(0, immediate);
    }
    for (unsigned int d = 0; d <= lastDestination; ++d)
    {
        carried =
            carried && CarryPredicateRegSource(*this, d, *made, made->GetDestinationRegSize(d));
    }
    return Hand(made, carried, out);
}

RETVAL CGen4CPALUInstruction::insertTernaryImm(CGen4LIRInstruction*& out, unsigned int a,
                                               unsigned int b, unsigned int immediate0,
                                               unsigned int immediate1, bool twoImmediates,
                                               GEN4_CPIL_OPCODE opcode) const
{
    out = nullptr;
    const unsigned int values = ValueSources(*this);
    if ((opcode != GEN4_CPIL_OPCODE_FMAD_II && opcode != GEN4_CPIL_OPCODE_FMAD_IR &&
         opcode != GEN4_CPIL_OPCODE_FMAD_RI) ||
        a >= values || (!twoImmediates && b >= values) || GetNumRegDestinations() == 0)
    {
        return 2;
    }
    CGen4CPALUInstruction* made = nullptr;
    const RETVAL created = CreateLike(*this, opcode, GetDestinationRegSize(0), made);
    if ((created & 1) == 0)
    {
        return created;
    }
    const bool shaped = twoImmediates ? made->GetNumImmSources() == 2
                                      : ValueSources(*made) == 2 && made->GetNumImmSources() == 1;
    if (!shaped)
    {
        Delete(made);
        return 2;
    }
    CarrySource(*this, a, *made, 0, false);
    if (twoImmediates)
    {
        made->SetImmSourceValue(0, immediate0);
        made->SetImmSourceValue(1, immediate1);
    }
    else
    {
        CarrySource(*this, b, *made, 1, false);
        made->SetImmSourceValue(0, immediate0);
    }
    CarryFlagSources(*this, *made);
    CarryDestination(*this, 0, *made, 0);
    made->SetDestinationSaturate(0, GetDestinationSaturate(0));
    CarryMarks(*this, *made);
    return Hand(made, CarryPredicateRegSource(*this, 0, *made, made->GetDestinationRegSize(0)),
                out);
}
} // namespace GHAL3D
