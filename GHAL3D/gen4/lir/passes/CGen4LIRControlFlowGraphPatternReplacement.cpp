// CGen4LIRControlFlowGraphPatternReplacement.cpp: pattern replacement on the SSA form. Five
// short patterns are found by following sources to their definitions through the SSA mapping
// table and rewritten:
//   1, 2  exponent(product(logarithm(x), y)) becomes power(x, y), channel-parallel and
//         channel-serial;
//   3     AND of a mask (all ones where flag f is set, zero elsewhere) with a constant becomes
//         a select on f, channel-serial;
//   4, 5  a not-equal-to-zero test of such a mask is bypassed: its first user reads f itself.
// A mask is a predicated move of 0xFFFFFFFF on f whose previous value is a move of 0.
//
// Each rewrite holds only when the values are the same in every channel that is read, so the
// patterns match only where that is certain: the exponent's and the product's first sources
// carry no negate or absolute modifier and read their definitions channel for channel (the
// identity swizzle, no replicated source), the logarithm and the product are neither saturated
// nor predicated, and every operand names exactly its definition's destination registers. A
// mask move counts only with its predicate not inverted and, in channel-parallel code, read
// channel for channel. The user of a bypassed comparison has each operand that holds the
// comparison's result redirected, with the comparison's swizzle composed into its own, and
// only when the channels it reads are ones the comparison wrote and the composed swizzle can
// be read. Copies are followed only when they move their source unchanged. A pattern that does
// not match changes nothing. O(instructions) look-ups, each walk bounded.
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/graph/CGen4SSAMappingTable.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPComparisonInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSComparisonInstruction.h"

namespace GHAL3D
{
namespace
{
constexpr uint32_t kAllOnes = 0xFFFFFFFFu;
constexpr uint32_t kIdentity = 0xE4;
// The most definitions a walk follows (SSA chains end; this only bounds a broken table).
constexpr unsigned int kMaxSteps = 64;

bool Succeeded(RETVAL result)
{
    return (result & 1) != 0;
}

// Whether register source i of in names exactly the size registers register(k) gives.
template <class Register>
bool SourceNames(const CGen4LIRInstruction& in, unsigned int i, unsigned int size, Register reg)
{
    if (in.GetSourceRegSize(i) != size)
    {
        return false;
    }
    for (unsigned int k = 0; k < size; ++k)
    {
        if (in.GetRegSource(i, k) != reg(k))
        {
            return false;
        }
    }
    return true;
}

CGen4LIRInstruction* DefinitionOf(const CGen4SSAMappingTable* table, unsigned int reg)
{
    return table != nullptr ? table->GetRegDefInstMapping(reg) : nullptr;
}

// Whether register source i reads its registers channel for channel: identity swizzle, no
// replicated source, no component offset.
bool ReadsInPlace(const CGen4LIRInstruction& in, unsigned int i)
{
    return in.GetSourceRegSize(i) != 0 && (in.GetRegSourceSwizzle(i).m_value & 0xFF) == kIdentity &&
           !in.GetReplicateSourceScalar(i) && !in.GetReplicateSourceVector(i) &&
           in.GetSourceComponent(i) == 0;
}

// Whether an ALU source carries no modifier.
template <class T> bool Unmodified(const T& in, unsigned int i)
{
    return !in.GetSourceNegate(i) && !in.GetSourceAbsolute(i);
}

// The ALU instruction of the kind with the opcode, or null.
template <class T>
const T* AsALU(const CGen4LIRInstruction* in, GEN4_LIR_INSTRUCTION_TYPE kind, unsigned int opcode)
{
    if (in == nullptr || in->GetLIRInstructionType() != kind)
    {
        return nullptr;
    }
    const T* alu = static_cast<const T*>(in);
    return alu->GetOpcode() == opcode ? alu : nullptr;
}

// A logarithm or product the power pattern may take: unpredicated and not saturated.
template <class T> bool PlainResult(const T* alu)
{
    return alu != nullptr && !alu->IsPredicateInstruction() && !alu->GetDestinationSaturate(0) &&
           alu->GetNumPredicateRegSources() == 0;
}

// The definition of register source i of `reader` through copies: the instruction whose first
// register destination is exactly the operand, following copies that move their source
// unchanged; null when there is none.
const CGen4LIRInstruction* DefinitionThroughCopies(const CGen4SSAMappingTable* table,
                                                   const CGen4LIRInstruction* reader,
                                                   unsigned int i)
{
    for (unsigned int step = 0; step < kMaxSteps; ++step)
    {
        if (reader->GetSourceRegSize(i) == 0)
        {
            return nullptr;
        }
        const CGen4LIRInstruction* x = DefinitionOf(table, reader->GetRegSource(i, 0));
        if (x == nullptr || x->GetNumRegDestinations() == 0 ||
            !CGen4LIRBasicBlock::_is_eq_reg_src_dst(reader, i, x, 0))
        {
            return nullptr;
        }
        if (!x->IsCopyInstruction())
        {
            return x;
        }
        if (!CGen4LIRBasicBlock::IsPlainCopy(*x) || x->GetNumRegSources() == 0)
        {
            return nullptr;
        }
        reader = x;
        i = 0;
    }
    return nullptr;
}

// The channel-covering definition of register source i of `reader` for the channels of
// `mask`: through copies that move their source unchanged and through instructions that write
// none of the channels read (to their previous value), the instruction that writes every
// channel read; null when there is none.
const CGen4LIRInstruction* CoveringDefinition(const CGen4SSAMappingTable* table,
                                              const CGen4LIRInstruction* reader, unsigned int i,
                                              uint32_t mask)
{
    const SShaderSwizzle swizzle = reader->GetRegSourceSwizzle(i);
    uint32_t read = 0;
    for (unsigned int c = 0; c < 4; ++c)
    {
        read |= ((mask >> c) & 1) != 0 ? 1u << g_cConvertSwizzle[swizzle[c]] : 0;
    }
    for (unsigned int step = 0; step < kMaxSteps; ++step)
    {
        if (reader->GetSourceRegSize(i) == 0)
        {
            return nullptr;
        }
        const CGen4LIRInstruction* x = DefinitionOf(table, reader->GetRegSource(i, 0));
        if (x == nullptr || x->GetNumRegDestinations() == 0 ||
            !CGen4LIRBasicBlock::_is_eq_reg_src_dst(reader, i, x, 0))
        {
            return nullptr;
        }
        if (x->IsCopyInstruction())
        {
            if (!CGen4LIRBasicBlock::IsPlainCopy(*x) || x->GetNumRegSources() == 0)
            {
                return nullptr;
            }
            reader = x;
            i = 0;
            continue;
        }
        const uint32_t written = x->GetRegDestinationWriteMask(0).m_value & 0x0F;
        if ((read & ~written) == 0)
        {
            return x;
        }
        const unsigned int predicate = x->GetNumRegSources() - x->GetNumPredicateRegSources();
        if (x->GetNumPredicateRegSources() == 0 || (read & written) != 0 ||
            (read & ~x->GetPredicateRegUseMask(0).m_value) != 0)
        {
            return nullptr;
        }
        reader = x;
        i = predicate;
    }
    return nullptr;
}

// Whether x is a mask move: a predicated move of 0xFFFFFFFF, not inverted, whose first
// predicate register source (its previous value, kept in the channels `read`) is all of an
// unpredicated move of 0; f is its predicate flag. In channel-parallel code the predicate must
// be read channel for channel and the move of 0 must write the channels `read`.
template <class T>
bool IsMaskMove(const CGen4SSAMappingTable* table, const CGen4LIRInstruction* x,
                GEN4_LIR_INSTRUCTION_TYPE kind, uint32_t read, unsigned int& f)
{
    if (x == nullptr || x->GetLIRInstructionType() != kind || !x->IsMoveImmediateInstruction() ||
        !x->IsPredicateInstruction() || x->GetNumImmSources() == 0 ||
        x->GetImmSourceValue(0) != kAllOnes || x->GetNumFlagSources() == 0 ||
        x->GetSourceFlagSize(0) == 0 || x->GetNumPredicateRegSources() == 0)
    {
        return false;
    }
    const T& move = static_cast<const T&>(*x);
    const bool parallel = kind == GEN4_LIR_INSTRUCTION_TYPE_CP_ALU;
    if (move.GetPredicateInverse() ||
        (parallel && (x->GetFlagSourceSwizzle(0).m_value & 0xFF) != kIdentity))
    {
        return false;
    }
    const unsigned int predicate = x->GetNumRegSources() - x->GetNumPredicateRegSources();
    if ((read & ~x->GetPredicateRegUseMask(0).m_value) != 0 || x->GetSourceRegSize(predicate) == 0)
    {
        return false;
    }
    const CGen4LIRInstruction* zero = DefinitionOf(table, x->GetRegSource(predicate, 0));
    if (zero == nullptr || !zero->IsMoveImmediateInstruction() || zero->IsPredicateInstruction() ||
        zero->GetNumImmSources() == 0 || zero->GetImmSourceValue(0) != 0 ||
        zero->GetNumRegDestinations() == 0 ||
        !CGen4LIRBasicBlock::_is_eq_reg_src_dst(x, predicate, zero, 0) ||
        (parallel && (read & ~zero->GetRegDestinationWriteMask(0).m_value) != 0))
    {
        return false;
    }
    f = x->GetFlagSource(0);
    return true;
}

// Whether e, the exponent of a power pattern, reads the product m of a logarithm l in place,
// each found by definition(instruction) from its source 0: e and m read source 0 in place and
// unmodified, m and l write plain results.
template <class T, class Definition>
bool MatchPower(const T* e, GEN4_LIR_INSTRUCTION_TYPE kind, unsigned int multiply,
                unsigned int logarithm, Definition definition, const T*& m, const T*& l)
{
    if (!ReadsInPlace(*e, 0) || !Unmodified(*e, 0))
    {
        return false;
    }
    m = AsALU<T>(definition(e), kind, multiply);
    if (!PlainResult(m) || !ReadsInPlace(*m, 0) || !Unmodified(*m, 0))
    {
        return false;
    }
    l = AsALU<T>(definition(m), kind, logarithm);
    return PlainResult(l);
}

// Register source i of the new instruction takes the registers, replicate marks and swizzle of
// register source j of `from` (sizes already checked equal).
void CopySource(CGen4LIRInstruction& to, unsigned int i, const CGen4LIRInstruction& from,
                unsigned int j)
{
    for (unsigned int k = 0; k < from.GetSourceRegSize(j); ++k)
    {
        to.SetRegSource(i, k, from.GetRegSource(j, k));
    }
    to.SetReplicateSourceScalar(i, from.GetReplicateSourceScalar(j));
    to.SetReplicateSourceVector(i, from.GetReplicateSourceVector(j));
    if (from.GetReplicateSourceScalar(j) || from.GetReplicateSourceVector(j))
    {
        to.SetSourceComponent(i, from.GetSourceComponent(j));
    }
    to.SetRegSourceSwizzle(i, from.GetRegSourceSwizzle(j));
}

// The channels in which an instruction reads its ordinary flag sources: those its
// destinations write when it works channel by channel under write masks, else all four.
uint32_t ChannelsRead(const CGen4LIRInstruction& in)
{
    if (!in.SupportsWriteMasks() || !in.IsSIMD() || in.GetNumRawMrfRegDestinations() != 0)
    {
        return 0x0F;
    }
    uint32_t mask = 0;
    for (unsigned int d = 0; d < in.GetNumRegDestinations(); ++d)
    {
        mask |= in.GetRegDestinationWriteMask(d).m_value;
    }
    for (unsigned int d = 0; d < in.GetNumFlagDestinations(); ++d)
    {
        mask |= in.GetFlagDestinationWriteMask(d).m_value;
    }
    return mask & 0x0F;
}

// The swizzle a user that read the comparison's flag through `user`, in the channels `read`
// of its own, reads f with, given the comparison's source swizzle; false when the flag
// hardware cannot read it (only the identity and one channel repeated are read as swizzles)
// or when a channel the user reads is one the comparison does not write: the comparison's
// flag keeps its older value there, which f need not hold.
bool ComposeFlagSwizzle(SShaderSwizzle user, SShaderSwizzle comparison, uint32_t written,
                        uint32_t read, SShaderSwizzle& out)
{
    if (user.IsReplicate())
    {
        if (((written >> user[0]) & 1) == 0)
        {
            return false;
        }
        out.Replicate(static_cast<SHADER_CHANNEL>(comparison[user[0]]));
        return true;
    }
    // The channels read are read in place.
    if ((read & ~written & 0x0F) != 0 ||
        (!comparison.IsReplicate() && (comparison.m_value & 0xFF) != kIdentity))
    {
        return false;
    }
    out = comparison;
    return true;
}
} // namespace

// ----- the walks -----

RETVAL CGen4KernelFunctionList::PatternMatchReplace(CGen4SSAMappingTable* table)
{
    return ForEachFunctionFromTheLast(
        [table](CGen4KernelFunction& function)
        {
            CGen4LIRControlFlowGraph* graph = function.GetControlFlowGraph();
            return graph != nullptr
                       ? graph->PatternMatchReplace(function.GetInstructionList(), table)
                       : RETVAL(1);
        });
}

RETVAL CGen4LIRControlFlowGraph::PatternMatchReplace(CGen4LIRInstructionList* list,
                                                     CGen4SSAMappingTable* table)
{
    RETVAL result = 1;
    for (unsigned int i = 0; Succeeded(result) && i < GetNumForwardTraversalIds(); ++i)
    {
        CGen4LIRBasicBlock* block = GetBasicBlock(GetForwardTraversalId(i));
        result = block != nullptr ? block->PatternMatchReplace(list, table) : RETVAL(2);
    }
    return result;
}

RETVAL CGen4LIRBasicBlock::PatternMatchReplace(CGen4LIRInstructionList* list,
                                               CGen4SSAMappingTable* table)
{
    for (CIterator it = m_Instructions.Begin(); it != m_Instructions.End(); ++it)
    {
        CGen4LIRInstruction* in = *it;
        CGen4LIRInstruction* built = nullptr;
        RETVAL result = 1;
        switch (in->GetLIRInstructionType())
        {
        case GEN4_LIR_INSTRUCTION_TYPE_CP_ALU:
            if (static_cast<CGen4CPALUInstruction*>(in)->GetOpcode() == GEN4_CPIL_OPCODE_FEXP2)
            {
                result = CPPowerMatchReplace(static_cast<CGen4CPALUInstruction*>(in), table, built);
            }
            break;
        case GEN4_LIR_INSTRUCTION_TYPE_CP_COMPARISON:
            result =
                Gen4CPComparisonMatchReplace(static_cast<CGen4CPComparisonInstruction*>(in), table);
            break;
        case GEN4_LIR_INSTRUCTION_TYPE_CS_ALU:
        {
            const CGen4CSALUInstruction* alu = static_cast<CGen4CSALUInstruction*>(in);
            if (alu->GetOpcode() == GEN4_CSIL_OPCODE_FEXP2)
            {
                result = CSPowerMatchReplace(alu, table, built);
            }
            else if (alu->GetOpcode() == GEN4_CSIL_OPCODE_AND_I ||
                     alu->GetOpcode() == GEN4_CSIL_OPCODE_AND)
            {
                result = CSSelectMatchReplace(alu, table, built);
            }
            break;
        }
        case GEN4_LIR_INSTRUCTION_TYPE_CS_COMPARISON:
            result =
                Gen4CSComparisonMatchReplace(static_cast<CGen4CSComparisonInstruction*>(in), table);
            break;
        default:
            break;
        }
        if (!Succeeded(result) || built == nullptr)
        {
            CGen4LIRInstruction::Delete(built);
            if (!Succeeded(result))
            {
                return result;
            }
            continue;
        }
        result = list->AddInstruction(built); // releases it on failure
        if (!Succeeded(result))
        {
            return result;
        }
        *it = built;
        result = in->RemoveSSAMappings(table);
        if (Succeeded(result))
        {
            result = built->RestoreSSAMappings(table);
        }
        if (!Succeeded(result))
        {
            return result;
        }
    }
    return 1;
}

// ----- operand comparisons -----

bool CGen4LIRBasicBlock::_is_eq_reg_src_dst(const CGen4LIRInstruction* first, unsigned int i,
                                            const CGen4LIRInstruction* second, unsigned int j)
{
    return SourceNames(*first, i, second->GetDestinationRegSize(j),
                       [&](unsigned int k) { return second->GetRegDestination(j, k); });
}

bool CGen4LIRBasicBlock::_is_eq_reg_src_src(const CGen4LIRInstruction* first, unsigned int i,
                                            const CGen4LIRInstruction* second, unsigned int j)
{
    return SourceNames(*first, i, second->GetSourceRegSize(j),
                       [&](unsigned int k) { return second->GetRegSource(j, k); });
}

// ----- patterns 1 and 2: power -----

template <class T, class Opcode>
RETVAL CGen4LIRBasicBlock::CreatePowerInstruction(const T& e, const T& l, const T& m, Opcode power,
                                                  CGen4LIRInstruction*& out) const
{
    out = nullptr;
    T* created = nullptr;
    const RETVAL result =
        T::Create(m_Platform, power, e.GetExecutionSize(), e.GetDestinationRegSize(0),
                  e.IsPredicateInstruction(), created);
    if (!Succeeded(result))
    {
        return result;
    }
    if (created->GetSourceRegSize(0) != l.GetSourceRegSize(0) ||
        created->GetSourceRegSize(1) != m.GetSourceRegSize(1) ||
        created->GetNumFlagSources() != e.GetNumFlagSources() - e.GetNumPredicateFlagSources())
    {
        T::Delete(created);
        return 1;
    }
    T& p = *created;
    CopySource(p, 0, l, 0);
    p.SetSourceAbsolute(0, l.GetSourceAbsolute(0));
    p.SetSourceNegate(0, l.GetSourceNegate(0));
    CopySource(p, 1, m, 1);
    p.SetSourceAbsolute(1, m.GetSourceAbsolute(1));
    p.SetSourceNegate(1, m.GetSourceNegate(1));
    for (unsigned int k = 0; k < e.GetDestinationRegSize(0); ++k)
    {
        p.SetRegDestination(0, k, e.GetRegDestination(0, k));
    }
    if (p.SupportsWriteMasks())
    {
        p.SetRegDestinationWriteMask(0, e.GetRegDestinationWriteMask(0));
    }
    p.SetDestinationSaturate(0, e.GetDestinationSaturate(0));
    // The predicate with the channel it tests.
    for (unsigned int f = 0; f < e.GetNumFlagSources() && f < p.GetNumFlagSources(); ++f)
    {
        p.SetFlagSource(f, e.GetFlagSource(f));
        p.SetFlagSourceSwizzle(f, e.GetFlagSourceSwizzle(f));
    }
    p.SetPredicateInverse(e.GetPredicateInverse());
    p.SetFlags(e.GetFlags());
    for (unsigned int j = 0; j < e.GetNumPredicateRegSources(); ++j)
    {
        const unsigned int size = e.GetPredicateSourceRegSize(j);
        if (!p.AddPredicateRegSource(size))
        {
            break; // the room the allocation keeps for them holds one per destination
        }
        for (unsigned int k = 0; k < size; ++k)
        {
            p.SetPredicateRegSource(j, k, e.GetPredicateRegSource(j, k));
        }
        p.SetPredicateRegUseMask(j, e.GetPredicateRegUseMask(j));
    }
    out = created;
    return 1;
}

RETVAL CGen4LIRBasicBlock::CPPowerMatchReplace(const CGen4CPALUInstruction* e,
                                               CGen4SSAMappingTable* table,
                                               CGen4LIRInstruction*& out) const
{
    out = nullptr;
    const CGen4CPALUInstruction* m = nullptr;
    const CGen4CPALUInstruction* l = nullptr;
    // A channel-parallel source may be written in parts: the definition must cover the
    // channels the reader writes.
    const auto covering = [table](const CGen4CPALUInstruction* reader)
    { return CoveringDefinition(table, reader, 0, reader->GetRegDestinationWriteMask(0).m_value); };
    if (!MatchPower(e, GEN4_LIR_INSTRUCTION_TYPE_CP_ALU, GEN4_CPIL_OPCODE_FMUL,
                    GEN4_CPIL_OPCODE_FLOG2, covering, m, l))
    {
        return 1;
    }
    return CreatePowerInstruction(*e, *l, *m, GEN4_CPIL_OPCODE_FPOW, out);
}

RETVAL CGen4LIRBasicBlock::CSPowerMatchReplace(const CGen4CSALUInstruction* e,
                                               CGen4SSAMappingTable* table,
                                               CGen4LIRInstruction*& out) const
{
    out = nullptr;
    const CGen4CSALUInstruction* m = nullptr;
    const CGen4CSALUInstruction* l = nullptr;
    const auto throughCopies = [table](const CGen4CSALUInstruction* reader)
    { return DefinitionThroughCopies(table, reader, 0); };
    if (!MatchPower(e, GEN4_LIR_INSTRUCTION_TYPE_CS_ALU, GEN4_CSIL_OPCODE_FMUL,
                    GEN4_CSIL_OPCODE_FLOG2, throughCopies, m, l))
    {
        return 1;
    }
    return CreatePowerInstruction(*e, *l, *m, GEN4_CSIL_OPCODE_FPOW, out);
}

// ----- pattern 3: select -----

RETVAL CGen4LIRBasicBlock::CSSelectMatchReplace(const CGen4CSALUInstruction* conjunction,
                                                CGen4SSAMappingTable* table,
                                                CGen4LIRInstruction*& out) const
{
    out = nullptr;
    const CGen4CSALUInstruction& i = *conjunction;
    if (i.IsPredicateInstruction() || i.GetNumPredicateRegSources() != 0 || !ReadsInPlace(i, 0) ||
        !Unmodified(i, 0) || !Unmodified(i, 1))
    {
        return 1;
    }
    if (i.GetOpcode() == GEN4_CSIL_OPCODE_AND)
    {
        const CGen4LIRInstruction* constant =
            i.GetSourceRegSize(1) != 0 ? DefinitionOf(table, i.GetRegSource(1, 0)) : nullptr;
        if (constant == nullptr || !constant->IsMoveImmediateInstruction() ||
            constant->IsPredicateInstruction() || constant->GetNumImmSources() == 0 ||
            constant->GetNumRegDestinations() == 0 || !_is_eq_reg_src_dst(&i, 1, constant, 0) ||
            !ReadsInPlace(i, 1))
        {
            return 1;
        }
    }
    const CGen4LIRInstruction* d = DefinitionThroughCopies(table, &i, 0);
    unsigned int f = 0;
    if (!IsMaskMove<CGen4CSALUInstruction>(table, d, GEN4_LIR_INSTRUCTION_TYPE_CS_ALU, 0x0F, f))
    {
        return 1;
    }
    return CSCreateSelectInstruction(i, static_cast<const CGen4CSALUInstruction&>(*d), table, out);
}

RETVAL CGen4LIRBasicBlock::CSCreateSelectInstruction(const CGen4CSALUInstruction& i,
                                                     const CGen4CSALUInstruction& d,
                                                     CGen4SSAMappingTable* table,
                                                     CGen4LIRInstruction*& out) const
{
    out = nullptr;
    bool known = false;
    uint32_t constant = 0;
    if (i.GetOpcode() == GEN4_CSIL_OPCODE_AND_I)
    {
        known = true;
        constant = i.GetImmSourceValue(0);
    }
    else if (i.GetOpcode() == GEN4_CSIL_OPCODE_AND)
    {
        const CGen4LIRInstruction* definition =
            i.GetSourceRegSize(1) != 0 ? DefinitionOf(table, i.GetRegSource(1, 0)) : nullptr;
        if (definition != nullptr && definition->IsMoveImmediateInstruction() &&
            !definition->IsPredicateInstruction() && definition->GetNumImmSources() != 0)
        {
            known = true;
            constant = definition->GetImmSourceValue(0);
        }
    }
    else
    {
        return 1;
    }
    CGen4CSALUInstruction* n = nullptr;
    const RETVAL result = CGen4CSALUInstruction::Create(
        m_Platform, known ? GEN4_CSIL_OPCODE_USEL_I : GEN4_CSIL_OPCODE_USEL, i.GetExecutionSize(),
        i.GetDestinationRegSize(0), i.IsPredicateInstruction(), n);
    if (!Succeeded(result))
    {
        return result;
    }
    // Source 0 is the register that holds zero: the mask move's previous value.
    const unsigned int zero = d.GetNumRegSources() - d.GetNumPredicateRegSources();
    if (n->GetSourceRegSize(0) != d.GetSourceRegSize(zero) ||
        (!known && n->GetSourceRegSize(1) != i.GetSourceRegSize(1)))
    {
        CGen4CSALUInstruction::Delete(n);
        return 1;
    }
    CopySource(*n, 0, d, zero);
    if (known)
    {
        n->SetImmSourceValue(0, constant);
    }
    else
    {
        CopySource(*n, 1, i, 1);
    }
    for (unsigned int k = 0; k < i.GetDestinationRegSize(0); ++k)
    {
        n->SetRegDestination(0, k, i.GetRegDestination(0, k));
    }
    n->SetDestinationSaturate(0, i.GetDestinationSaturate(0));
    // Zero where f is clear, the constant where it is set.
    n->SetFlagSource(0, d.GetFlagSource(0));
    n->SetFlagSourceSwizzle(0, d.GetFlagSourceSwizzle(0));
    n->SetPredicateInverse(true);
    n->SetFlags(i.GetFlags());
    out = n;
    return 1;
}

// ----- patterns 4 and 5: a comparison of a mask with 0 -----

RETVAL CGen4LIRBasicBlock::Gen4CPComparisonMatchReplace(const CGen4CPComparisonInstruction* c,
                                                        CGen4SSAMappingTable* table) const
{
    if (c->GetOpcode() != GEN4_CPIL_OPCODE_ICMP_I || c->GetComparison() != SHADER_COMPARISON_NE ||
        c->GetNumImmSources() == 0 || c->GetImmSourceValue(0) != 0 || c->GetSourceRegSize(0) == 0 ||
        c->GetReplicateSourceScalar(0) || c->GetReplicateSourceVector(0) ||
        c->GetSourceComponent(0) != 0 || c->GetNumFlagDestinations() == 0)
    {
        return 1;
    }
    const uint32_t mask = c->GetFlagDestinationWriteMask(0).m_value & 0x0F;
    const SShaderSwizzle swizzle = c->GetRegSourceSwizzle(0);
    uint32_t read = 0;
    for (unsigned int ch = 0; ch < 4; ++ch)
    {
        read |= ((mask >> ch) & 1) != 0 ? 1u << g_cConvertSwizzle[swizzle[ch]] : 0;
    }
    const CGen4LIRInstruction* d = CoveringDefinition(table, c, 0, mask);
    unsigned int f = 0;
    if (!IsMaskMove<CGen4CPALUInstruction>(table, d, GEN4_LIR_INSTRUCTION_TYPE_CP_ALU, read, f))
    {
        return 1;
    }
    return Gen4ComparisonReplace(*c, f, table);
}

RETVAL CGen4LIRBasicBlock::Gen4CSComparisonMatchReplace(const CGen4CSComparisonInstruction* c,
                                                        CGen4SSAMappingTable* table) const
{
    if ((c->GetOpcode() != GEN4_CSIL_OPCODE_ICMP_I && c->GetOpcode() != GEN4_CSIL_OPCODE_UCMP_I) ||
        c->GetComparison() != SHADER_COMPARISON_NE || c->GetNumImmSources() == 0 ||
        c->GetImmSourceValue(0) != 0 || !ReadsInPlace(*c, 0) || c->GetNumFlagDestinations() == 0)
    {
        return 1;
    }
    const CGen4LIRInstruction* d = DefinitionThroughCopies(table, c, 0);
    unsigned int f = 0;
    if (!IsMaskMove<CGen4CSALUInstruction>(table, d, GEN4_LIR_INSTRUCTION_TYPE_CS_ALU, 0x0F, f))
    {
        return 1;
    }
    return Gen4ComparisonReplace(*c, f, table);
}

RETVAL CGen4LIRBasicBlock::Gen4ComparisonReplace(const CGen4LIRInstruction& c, unsigned int f,
                                                 CGen4SSAMappingTable* table) const
{
    if (f == 0 || table == nullptr || c.GetNumFlagDestinations() == 0)
    {
        return 1;
    }
    const unsigned int d = c.GetFlagDestination(0);
    CGen4LIRInstruction* user = table->GetRegUseInstMapping(d, 0);
    if (user == nullptr)
    {
        return 1; // nothing reads the result
    }
    // The operands that hold d: the user's flag sources, not the previous values of its own
    // flags. All of them must take f, or none does.
    const uint32_t written = c.GetFlagDestinationWriteMask(0).m_value & 0x0F;
    const uint32_t read = ChannelsRead(*user);
    const unsigned int ordinary = user->GetNumFlagSources() - user->GetNumPredicateFlagSources();
    bool any = false;
    for (unsigned int e = 0; e < user->GetNumFlagSources(); ++e)
    {
        if (user->GetSourceFlagSize(e) == 0 || user->GetFlagSource(e) != d)
        {
            continue;
        }
        SShaderSwizzle swizzle;
        if (e >= ordinary || !ComposeFlagSwizzle(user->GetFlagSourceSwizzle(e),
                                                 c.GetRegSourceSwizzle(0), written, read,
                                                 swizzle))
        {
            return 1;
        }
        any = true;
    }
    if (!any)
    {
        return 1;
    }
    for (unsigned int e = 0; e < ordinary; ++e)
    {
        if (user->GetSourceFlagSize(e) != 0 && user->GetFlagSource(e) == d)
        {
            SShaderSwizzle swizzle;
            ComposeFlagSwizzle(user->GetFlagSourceSwizzle(e), c.GetRegSourceSwizzle(0), written,
                               read, swizzle);
            user->SetFlagSource(e, f);
            user->SetFlagSourceSwizzle(e, swizzle);
        }
    }
    const RETVAL result = table->AddRegUseInstMapping(f, user);
    if (Succeeded(result) && !user->ReadsRegister(d))
    {
        table->RemoveRegUseInstMapping(d, user);
    }
    return result;
}
} // namespace GHAL3D
