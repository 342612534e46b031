// CGen4ChannelSerialShaderDecomposerFlowControl.cpp: the flow control of the channel-serial
// decomposer: IF, conditional break and continue and the tested loop end on one source or a
// comparison of two, and the For and While loops of the family classes.
//
// Every conditional form tests the condition flag of pass 0, F(0, 0), which a channel-serial
// comparison computes first. A loop is laid out as
//     LOOP; [guard]; label L ... label C; ENDLOOP(_F) to L; label B
// with L, C and B the loop, continue and break labels its opening pushed. The 4.0 family
// tests at the top of every iteration (a BREAK_F after the counter step) and closes with an
// unconditional ENDLOOP; the 4.5 family (and 5.75 through it) tests once before the first
// iteration (the guard, a BREAK_F between LOOP and L) and then at the end of every iteration
// (ENDLOOP_F back to L), its loop-end instructions carrying the no-channel-mask bit.
//
// The For counter is a signed integer: the 4.0 family starts it one step below the start
// (an integer add of the negated step), the 4.5 family at the start, copied, or moved with an
// integer move when the start carries a negate or absolute mark (a float move would only flip
// or clear the sign bit of the integer). Counter starts and steps are made for every pass,
// so that a two-pass dispatch keeps the counter of its second pass too; the comparisons
// compute the flag of pass 0 only, which every flow-control instruction names.
#include "GHAL3D/gen4/decomposer/channel-serial/CGen4ChannelSerialShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSComparisonInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonFlowControlInstruction.h"
#include "GHAL3D/shader/CShaderInstruction.h"

namespace GHAL3D
{
namespace
{
// Emits the low-level instructions for conditional branches and for counted and conditional loops.
// Each condition is first turned into a flag, by a comparison or a flag copy, and a flow-control
// instruction then tests that flag, so the flag must be written before the branch is appended. The
// loop helpers share the label stack: OpenLoopBody pushes the labels and EndLoopBody pops them
// after placing the break label. The two family classes differ mainly in how they combine these
// helpers, testing at the top or at the bottom. Every step returns a RETVAL, and the first failure
// stops the sequence, leaving what was already appended in the list.
constexpr RETVAL kUnsupported = 2;
// Upper limit for FlowRegs, and so for the register index k in the operand loops below.
constexpr unsigned int kMaxRegs = 2;
constexpr unsigned int kMaxPasses = CGen4ChannelSerialShaderSymbolTable::kPasses;
// The loop ends of the 4.5 family: the no-channel-mask bit alone.
const SGen4LIRInstructionFlags kLoopEndFlags(SGen4LIRInstructionFlags::NO_CMASK);

bool Succeeded(RETVAL result)
{
    // Only the low bit decides: 1 is success, while 2 (kUnsupported) is a failure.
    return (result & 1) != 0;
}

// The destination channels of the For counter, x first.
template <class F> RETVAL EachCounterChannel(const CShaderInstruction& loop, F f)
{
    // Bit c of the write mask stands for channel c. A mask of 5 (binary 0101) calls f(0) and then
    // f(2).
    const uint32_t mask = loop.GetDestinationRegister(0).GetWriteMask().m_value;
    // With an empty mask f is not called and the result stays 1, which is success.
    RETVAL result = 1;
    for (unsigned int c = 0; c < 4 && Succeeded(result); ++c)
    {
        if (((mask >> c) & 1) != 0)
        {
            result = f(c);
        }
    }
    return result;
}

// The flag made with this comparison is set when the loop's condition holds, so a While loop goes
// on while the flag is set and leaves when it is clear.
SHADER_COMPARISON ZeroTest(SHADER_CONDITIONAL conditional)
{
    return conditional == SHADER_CONDITIONAL_ZERO ? SHADER_COMPARISON_EQ : SHADER_COMPARISON_NE;
}
} // namespace

// Gives the registers per operand, used both as a Create argument and as the bound of the operand
// loops, so the two agree. A size of 1 stays 1, and anything above 2 is cut to 2. The value 1
// without a symbol table only keeps this call valid; the append helpers still need the table.
unsigned int CGen4ChannelSerialShaderDecomposer::FlowRegs() const
{
    const unsigned int r = m_pCSSymbolTable != nullptr ? m_pCSSymbolTable->GetRegSize() : 1;
    return r < kMaxRegs ? r : kMaxRegs;
}

// Gives the number of times per-pass work is repeated, capped at kMaxPasses so that the pass index
// stays within what the symbol table provides.
unsigned int CGen4ChannelSerialShaderDecomposer::FlowPasses() const
{
    const unsigned int p = m_pCSSymbolTable != nullptr ? m_pCSSymbolTable->GetNumPasses() : 1;
    return p < kMaxPasses ? p : kMaxPasses;
}

// Appends a flow-control instruction that acts on F(0, 0): when the flag is set if `inverse` is
// false, and when it is clear if `inverse` is true. The caller must already have appended the code
// that writes this flag and must have checked that the symbol table is not null.
RETVAL CGen4ChannelSerialShaderDecomposer::AppendConditionalFlowControl(
    GEN4_COMMONIL_OPCODE opcode, unsigned int label, bool inverse, CGen4LIRInstructionList* list)
{
    CGen4CommonFlowControlInstruction* in = nullptr;
    const RETVAL result = CGen4CommonFlowControlInstruction::Create(
        Platform(), opcode, GetExecutionSize(), FlowRegs(), in);
    if (!Succeeded(result))
    {
        return result;
    }
    in->SetFlagSource(0, m_pCSSymbolTable->F(0, 0));
    // The label is written only where the instruction has an immediate source to hold it. For the
    // IF_F form callers pass 0, as they have no label to give.
    if (in->GetNumImmSources() != 0)
    {
        in->SetImmSourceValue(0, label);
    }
    in->SetPredicateInverse(inverse);
    return list->AddInstruction(in);
}

// Appends one comparison that writes F(0, c.pass). It loads nothing: the registers it names must
// already hold their values, placed there by an earlier load or counter step.
RETVAL CGen4ChannelSerialShaderDecomposer::AppendComparison(const SFlowComparison& c,
                                                            CGen4LIRInstructionList* list)
{
    CGen4CSComparisonInstruction* in = nullptr;
    const RETVAL result = CGen4CSComparisonInstruction::Create(Platform(), c.opcode,
                                                               GetExecutionSize(), FlowRegs(), in);
    if (!Succeeded(result))
    {
        return result;
    }
    const CGen4ChannelSerialShaderSymbolTable& t = *m_pCSSymbolTable;
    in->SetFlags(c.flags);
    in->SetFlagDestination(0, t.F(0, c.pass));
    for (unsigned int i = 0; i < 2; ++i)
    {
        // With an immediate, the second operand is the constant 0. The break also skips the
        // register and mark settings below, which are meant for a register operand.
        if (i == 1 && c.immediate)
        {
            in->SetImmSourceValue(0, 0);
            break;
        }
        // Two limits apply, because an operand may span fewer registers than the instruction's
        // general register count.
        for (unsigned int k = 0; k < FlowRegs() && k < in->GetSourceRegSize(i); ++k)
        {
            // The For counter is read from its destination register D, where the step has just
            // left its new value, rather than from a source register S.
            in->SetRegSource(i, k,
                             c.counter && i == 0 ? t.D(0, c.channel[i], c.pass, k)
                                                 : t.S(c.source[i], c.channel[i], c.pass, k));
        }
        in->SetSourceNegate(i, c.negate[i]);
        in->SetSourceAbsolute(i, c.absolute[i]);
    }
    in->SetComparison(c.comparison);
    return list->AddInstruction(in);
}

// Builds the start value or the stepped value of one counter channel, one instruction per pass.
// With `fromCounter` the same D register is both input and output, so the counter is updated in
// place. Otherwise the start in S(0) is the input. Storing the result back to the shader's
// register is left to the caller.
RETVAL CGen4ChannelSerialShaderDecomposer::AppendCounterMove(const SGen4LIRInstructionFlags& flags,
                                                             GEN4_CSIL_OPCODE opcode,
                                                             const SFlowCounterMove& m,
                                                             CGen4LIRInstructionList* list)
{
    const CGen4ChannelSerialShaderSymbolTable& t = *m_pCSSymbolTable;
    RETVAL result = 1;
    for (unsigned int p = 0; p < FlowPasses() && Succeeded(result); ++p)
    {
        CGen4CSALUInstruction* in = nullptr;
        result = CGen4CSALUInstruction::Create(Platform(), opcode, GetExecutionSize(), FlowRegs(),
                                               false, in);
        if (!Succeeded(result))
        {
            break;
        }
        in->SetFlags(flags);
        for (unsigned int k = 0; k < FlowRegs(); ++k)
        {
            in->SetRegDestination(0, k, t.D(0, m.channel, p, k));
            // The counter itself, or the start value, then the step.
            in->SetRegSource(0, k, m.fromCounter ? t.D(0, m.channel, p, k) : t.S(0, 0, p, k));
            // This separates the two opcodes in use: ADD has a second register source, which takes
            // the step from S(2), while MOV has one source and needs no step.
            if (in->GetNumRegSources() > 1)
            {
                in->SetRegSource(1, k, t.S(2, 0, p, k));
            }
        }
        // The limit of 2 matches the two operands a counter move can have; a MOV stops after the
        // first.
        for (unsigned int i = 0; i < in->GetNumRegSources() && i < 2; ++i)
        {
            in->SetSourceNegate(i, m.negate[i]);
            in->SetSourceAbsolute(i, m.absolute[i]);
        }
        result = list->AddInstruction(in);
    }
    return result;
}

// Adds the step to the counter in every channel of the write mask: load counter, limit and step,
// add, store back. The loads are repeated for each emitted step because the loop body runs in
// between and the temporary registers cannot be assumed to keep their values. After the store, D
// still holds the new counter for the comparison that follows.
RETVAL CGen4ChannelSerialShaderDecomposer::StepForCounter(const SGen4LIRInstructionFlags& flags,
                                                          const CShaderInstruction& loop,
                                                          CGen4LIRInstructionList* list)
{
    const SShaderSourceRegisterToken step = loop.GetSourceRegister(2);
    RETVAL result = EachCounterChannel(
        loop, [&](unsigned int c) { return LoadDestinationRegister(flags, loop, 0, c, list); });
    if (Succeeded(result))
    {
        // The add does not use the limit. It is loaded here for CompareForCounter, which follows
        // this method and loads nothing itself.
        result = LoadSourceRegister(flags, loop, 1, 0, list);
    }
    if (Succeeded(result))
    {
        result = LoadSourceRegister(flags, loop, 2, 0, list);
    }
    if (Succeeded(result))
    {
        result = EachCounterChannel(
            loop,
            [&](unsigned int c)
            {
                // The first operand is the counter's own value, so it carries no marks. Only the
                // step's negate and absolute marks are applied.
                const SFlowCounterMove add{
                    c, true, {false, step.GetNegateEnable()}, {false, step.GetAbsoluteEnable()}};
                return AppendCounterMove(flags, GEN4_CSIL_OPCODE_ADD, add, list);
            });
    }
    if (Succeeded(result))
    {
        result =
            EachCounterChannel(loop, [&](unsigned int c)
                               { return StoreDestinationRegister(flags, loop, 0, c, c, list); });
    }
    return result;
}

// Sets the flag when counter < limit, as signed integers. With `counterFirst` the stepped counter
// in D is compared, for each channel of the mask. Without it the start value in S(0) is compared
// once, before the first iteration. The caller must already have loaded the limit into S(1), and
// the start into S(0) for the second form.
RETVAL CGen4ChannelSerialShaderDecomposer::CompareForCounter(const SGen4LIRInstructionFlags& flags,
                                                             const CShaderInstruction& loop,
                                                             bool counterFirst,
                                                             CGen4LIRInstructionList* list)
{
    const SShaderSourceRegisterToken start = loop.GetSourceRegister(0);
    const SShaderSourceRegisterToken limit = loop.GetSourceRegister(1);
    auto compare = [&](unsigned int c)
    {
        SFlowComparison cmp;
        cmp.opcode = GEN4_CSIL_OPCODE_ICMP;
        cmp.comparison = SHADER_COMPARISON_LT;
        cmp.flags = flags;
        cmp.counter = counterFirst;
        cmp.source[0] = 0;
        cmp.channel[0] = counterFirst ? c : 0;
        cmp.source[1] = 1;
        // The marks of source 0 belong to the start value. They apply when S(0) is compared
        // directly, but not to the counter, which already had them applied when it was
        // initialised.
        cmp.negate[0] = !counterFirst && start.GetNegateEnable();
        cmp.absolute[0] = !counterFirst && start.GetAbsoluteEnable();
        cmp.negate[1] = limit.GetNegateEnable();
        cmp.absolute[1] = limit.GetAbsoluteEnable();
        return AppendComparison(cmp, list);
    };
    // Each channel's comparison overwrites the flag: the last channel of the mask decides.
    return counterFirst ? EachCounterChannel(loop, compare) : compare(0);
}

// Loads the condition and compares it with 0, writing one flag for each of the `passes` requested.
// The source is loaded here, so each emitted test sees the value as it is at that point of the
// loop. The top-tested form asks for every pass and the bottom-tested form for one.
RETVAL CGen4ChannelSerialShaderDecomposer::CompareWhileCondition(
    const SGen4LIRInstructionFlags& flags, const CShaderInstruction& loop, unsigned int passes,
    CGen4LIRInstructionList* list)
{
    const SShaderSourceRegisterToken source = loop.GetSourceRegister(0);
    // The first swizzle entry picks the component to test. The load and the comparison must use
    // the same k, as it also names the S register that holds the value.
    const unsigned int k = static_cast<unsigned int>(source.GetSwizzle()[0]);
    RETVAL result = LoadSourceRegister(flags, loop, 0, k, list);
    for (unsigned int p = 0; p < passes && Succeeded(result); ++p)
    {
        SFlowComparison cmp;
        cmp.opcode = GEN4_CSIL_OPCODE_ICMP_I;
        cmp.comparison = ZeroTest(loop.GetHeader().GetConditional());
        cmp.flags = flags;
        cmp.pass = p;
        cmp.channel[0] = k;
        cmp.immediate = true;
        result = AppendComparison(cmp, list);
    }
    return result;
}

// Starts a loop in the order labels, LOOP, optional guard, loop label. The labels are pushed first
// because the guard needs the break label. The loop label comes after the guard, so jumping back
// to it does not repeat the entry test. When `guarded` is true, the caller must have computed the
// flag beforehand.
RETVAL CGen4ChannelSerialShaderDecomposer::OpenLoopBody(bool guarded, CGen4LIRInstructionList* list)
{
    RETVAL result = PushLoopLabels();
    if (Succeeded(result))
    {
        result = AppendFlowControl(GEN4_COMMONIL_OPCODE_LOOP, false, 0, list);
    }
    if (Succeeded(result) && guarded)
    {
        // The entry test: leave before the first iteration where the condition fails.
        result =
            AppendConditionalFlowControl(GEN4_COMMONIL_OPCODE_BREAK_F, GetBreakLabel(), true, list);
    }
    if (Succeeded(result))
    {
        result = AppendLabel(GetLoopLabel(), list);
    }
    return result;
}

// Places the continue label directly before the loop end, for loops that emit no step or test
// between the two.
RETVAL CGen4ChannelSerialShaderDecomposer::CloseLoopBody(bool conditional, bool inverse,
                                                         CGen4LIRInstructionList* list)
{
    const RETVAL result = AppendLabel(GetContinueLabel(), list);
    return Succeeded(result) ? EndLoopBody(conditional, inverse, list) : result;
}

// Appends the loop end, then the break label after it, so that a break lands on the first
// instruction past the loop. The continue label must already be placed. The labels are popped last
// because both instructions here still need them, and they stay pushed if an append fails.
RETVAL CGen4ChannelSerialShaderDecomposer::EndLoopBody(bool conditional, bool inverse,
                                                       CGen4LIRInstructionList* list)
{
    RETVAL result =
        conditional ? AppendConditionalFlowControl(GEN4_COMMONIL_OPCODE_ENDLOOP_F, GetLoopLabel(),
                                                   inverse, list)
                    : AppendFlowControl(GEN4_COMMONIL_OPCODE_ENDLOOP, true, GetLoopLabel(), list);
    if (Succeeded(result))
    {
        result = AppendLabel(GetBreakLabel(), list);
    }
    return Succeeded(result) ? PopLoopLabels() : result;
}

// The step and the test are emitted after the loop label, so each jump back from ENDLOOP runs both
// again. The inverse BREAK_F leaves as soon as the flag is clear. With start 0, limit 3 and step 1
// the counter enters the test as 0, 1, 2 and 3, and the body runs three times.
RETVAL CGen4ChannelSerialShaderDecomposer::OpenTopTestedLoop(const CShaderInstruction& loop,
                                                             bool isFor,
                                                             CGen4LIRInstructionList* list)
{
    const SGen4LIRInstructionFlags flags = g_cInitGen4LIRInstructionFlags;
    RETVAL result = OpenLoopBody(false, list);
    if (Succeeded(result) && isFor)
    {
        result = StepForCounter(flags, loop, list);
    }
    if (Succeeded(result))
    {
        result = isFor ? CompareForCounter(flags, loop, true, list)
                       : CompareWhileCondition(flags, loop, FlowPasses(), list);
    }
    return Succeeded(result) ? AppendConditionalFlowControl(GEN4_COMMONIL_OPCODE_BREAK_F,
                                                            GetBreakLabel(), true, list)
                             : result;
}

// The continue label goes before the step, so a continue still advances the counter and runs the
// test; placed after it, a continue would repeat with the old counter. The method then calls
// EndLoopBody rather than CloseLoopBody, which would place the continue label a second time.
RETVAL CGen4ChannelSerialShaderDecomposer::CloseBottomTestedLoop(const CShaderInstruction& loop,
                                                                 bool isFor,
                                                                 CGen4LIRInstructionList* list)
{
    RETVAL result = AppendLabel(GetContinueLabel(), list);
    if (Succeeded(result) && isFor)
    {
        result = StepForCounter(kLoopEndFlags, loop, list);
    }
    if (Succeeded(result))
    {
        result = isFor ? CompareForCounter(kLoopEndFlags, loop, true, list)
                       : CompareWhileCondition(kLoopEndFlags, loop, 1, list);
    }
    // The loop goes back while the flag is set. With start 0, limit 3 and step 1 the tests here
    // see 1, 2 and 3: two jumps back and one exit, which with the guarded first iteration makes
    // three runs.
    return Succeeded(result) ? EndLoopBody(true, false, list) : result;
}

// Loads component 0 of both sources and reports which marks the comparison must still apply. With
// `always` these are the instruction's own marks. Otherwise the marks of a source that needed the
// integer workaround are reported as false. The two arrays are filled only when both loads
// succeed.
RETVAL CGen4ChannelSerialShaderDecomposer::LoadComparedSources(
    const CShaderInstruction& instruction, bool always, bool negate[2], bool absolute[2],
    CGen4LIRInstructionList* list)
{
    const SGen4LIRInstructionFlags flags = g_cInitGen4LIRInstructionFlags;
    RETVAL result = LoadSourceRegister(flags, instruction, 0, 0, list);
    if (Succeeded(result))
    {
        result = LoadSourceRegister(flags, instruction, 1, 0, list);
    }
    // The integer opcodes take no single modifier: LoadSourceRegister applied it then.
    for (unsigned int i = 0; i < 2 && Succeeded(result); ++i)
    {
        // A mark must take effect once. If the load has already turned 5 into -5, a second negate
        // in the comparison would bring back 5.
        const bool own = always || !IsIntegerSourceWorkaroundRequired(instruction, i);
        negate[i] = own && instruction.GetSourceRegister(i).GetNegateEnable();
        absolute[i] = own && instruction.GetSourceRegister(i).GetAbsoluteEnable();
    }
    return result;
}

// ----- one source or two -----

RETVAL CGen4ChannelSerialShaderDecomposer::DecomposeUnaryFlowControlInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    if (m_pCSSymbolTable == nullptr || list == nullptr)
    {
        return kUnsupported;
    }
    const SHADER_CONDITIONAL conditional = instruction.GetHeader().GetConditional();
    // Other conditionals are refused before anything is appended to the list.
    if (conditional != SHADER_CONDITIONAL_ZERO && conditional != SHADER_CONDITIONAL_NONZERO)
    {
        return kUnsupported;
    }
    // The flag built below means "source is not zero" for both conditionals, so the zero form is
    // expressed by inverting the branch. A break on zero with source 0 leaves the flag clear, and
    // the inverted break is taken.
    const bool inverse = conditional == SHADER_CONDITIONAL_ZERO;
    const CGen4ChannelSerialShaderSymbolTable& t = *m_pCSSymbolTable;
    const SGen4LIRInstructionFlags flags = g_cInitGen4LIRInstructionFlags;
    const SShaderSourceRegisterToken source = instruction.GetSourceRegister(0);
    RETVAL result = 1;
    // A predicate register already holds a flag, so it is copied into F(0, p) instead of being
    // compared with 0. The branches below can then test the same flag in either case.
    if (source.GetFile() == SHADER_REGISTER_FILE_PREDICATE)
    {
        const unsigned int k = static_cast<unsigned int>(source.GetSwizzle()[0]);
        for (unsigned int p = 0; p < FlowPasses() && Succeeded(result); ++p)
        {
            CGen4CommonDataMovementInstruction* copy = nullptr;
            result = CGen4CommonDataMovementInstruction::Create(
                Platform(), GEN4_COMMONIL_OPCODE_COPYFLAG, GetExecutionSize(), FlowRegs(), copy);
            if (Succeeded(result))
            {
                copy->SetFlagSource(0, t.Predicate(source.GetNumber(), k, p));
                copy->SetFlagDestination(0, t.F(0, p));
                result = list->AddInstruction(copy);
            }
        }
    }
    else
    {
        result = LoadSourceRegister(flags, instruction, 0, 0, list);
        if (Succeeded(result))
        {
            SFlowComparison cmp;
            cmp.opcode = GEN4_CSIL_OPCODE_ICMP_I;
            // The comparison is NE whatever the conditional is; choosing EQ for the zero form as
            // well would invert the condition twice.
            cmp.comparison = SHADER_COMPARISON_NE;
            cmp.immediate = true;
            cmp.negate[0] = source.GetNegateEnable();
            cmp.absolute[0] = source.GetAbsoluteEnable();
            result = AppendComparison(cmp, list);
        }
    }
    if (!Succeeded(result))
    {
        return result;
    }
    switch (instruction.GetHeader().GetOpcode())
    {
    case SHADER_OPCODE_IF:
        return AppendConditionalFlowControl(GEN4_COMMONIL_OPCODE_IF_F, 0, inverse, list);
    case SHADER_OPCODE_CONTINUEC:
        return AppendConditionalFlowControl(GEN4_COMMONIL_OPCODE_CONTINUE_F, GetContinueLabel(),
                                            inverse, list);
    case SHADER_OPCODE_BREAKC:
        return AppendConditionalFlowControl(GEN4_COMMONIL_OPCODE_BREAK_F, GetBreakLabel(), inverse,
                                            list);
    // With the nonzero conditional `inverse` is false, so ENDLOOP_F gets true and repeats on a
    // clear flag: source 0 runs the body again and source 7 ends the loop.
    case SHADER_OPCODE_ENDDOC:
        // Back to the top while the test fails: the loop ends when it holds.
        return CloseLoopBody(true, !inverse, list);
    default:
        return kUnsupported;
    }
}

RETVAL CGen4ChannelSerialShaderDecomposer::DecomposeBinaryFlowControlInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    if (m_pCSSymbolTable == nullptr || list == nullptr)
    {
        return kUnsupported;
    }
    const unsigned int opcode = instruction.GetHeader().GetOpcode();
    SFlowComparison cmp;
    // Only the signed integer IF lets the load's workaround cancel marks. The other opcodes
    // handled here pass the instruction's marks straight to the comparison.
    RETVAL result = LoadComparedSources(instruction, opcode != SHADER_OPCODE_IF_ICMP, cmp.negate,
                                        cmp.absolute, list);
    if (!Succeeded(result))
    {
        return result;
    }
    cmp.comparison = instruction.GetHeader().GetComparison();
    cmp.source[1] = 1;
    switch (opcode)
    {
    case SHADER_OPCODE_IF_FCMP:
    case SHADER_OPCODE_IF_ICMP:
    case SHADER_OPCODE_IF_UCMP:
        cmp.opcode = opcode == SHADER_OPCODE_IF_FCMP   ? GEN4_CSIL_OPCODE_FCMP
                     : opcode == SHADER_OPCODE_IF_ICMP ? GEN4_CSIL_OPCODE_ICMP
                                                       : GEN4_CSIL_OPCODE_UCMP;
        result = AppendComparison(cmp, list);
        // The comparison already expresses the condition in its true sense, so the branch is not
        // inverted, unlike the zero form of the one-source instructions.
        return Succeeded(result)
                   ? AppendConditionalFlowControl(GEN4_COMMONIL_OPCODE_IF_F, 0, false, list)
                   : result;
    case SHADER_OPCODE_BREAK_FCMP:
        cmp.opcode = GEN4_CSIL_OPCODE_FCMP;
        result = AppendComparison(cmp, list);
        return Succeeded(result) ? AppendConditionalFlowControl(GEN4_COMMONIL_OPCODE_BREAK_F,
                                                                GetBreakLabel(), false, list)
                                 : result;
    default:
        return kUnsupported;
    }
}

// ----- the 4.0 family: top-tested loops -----

RETVAL CGen4_0ChannelSerialShaderDecomposer::DecomposeForFlowControlInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    if (ChannelSerialSymbolTable() == nullptr || list == nullptr)
    {
        return kUnsupported;
    }
    const SGen4LIRInstructionFlags flags = g_cInitGen4LIRInstructionFlags;
    const SShaderSourceRegisterToken start = instruction.GetSourceRegister(0);
    const SShaderSourceRegisterToken step = instruction.GetSourceRegister(2);
    RETVAL result = LoadSourceRegister(flags, instruction, 0, 0, list);
    if (Succeeded(result))
    {
        // Only start and step are needed before the loop. The limit is loaded inside it by
        // StepForCounter, ahead of each test.
        result = LoadSourceRegister(flags, instruction, 2, 0, list);
    }
    // counter = start - step, so that the first step at the top lands on the start.
    if (Succeeded(result))
    {
        result = EachCounterChannel(
            instruction,
            [&](unsigned int c)
            {
                // Subtraction is an add with the step's negate mark flipped. Start 5 and step 2
                // give 3, which the first step raises to 5. If the step is already marked negated,
                // the flip clears the mark: 5 + 2 = 7, and adding -2 gives 5 again.
                const SFlowCounterMove m{c,
                                         false,
                                         {start.GetNegateEnable(), !step.GetNegateEnable()},
                                         {start.GetAbsoluteEnable(), step.GetAbsoluteEnable()}};
                return AppendCounterMove(flags, GEN4_CSIL_OPCODE_ADD, m, list);
            });
    }
    if (Succeeded(result))
    {
        // The counter must be stored before the loop opens, because StepForCounter loads it back
        // from the shader's register at the top of each iteration.
        result = EachCounterChannel(
            instruction, [&](unsigned int c)
            { return StoreDestinationRegister(flags, instruction, 0, c, c, list); });
    }
    return Succeeded(result) ? OpenTopTestedLoop(instruction, true, list) : result;
}

RETVAL CGen4_0ChannelSerialShaderDecomposer::DecomposeEndForFlowControlInstruction(
    const CShaderInstruction&, const CShaderInstruction&, CGen4LIRInstructionList* list)
{
    if (ChannelSerialSymbolTable() == nullptr || list == nullptr)
    {
        return kUnsupported;
    }
    // The test sits at the top of the loop, so the end is a plain jump back and needs neither the
    // closing nor the opening instruction.
    return CloseLoopBody(false, false, list);
}

RETVAL CGen4_0ChannelSerialShaderDecomposer::DecomposeWhileFlowControlInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    if (ChannelSerialSymbolTable() == nullptr || list == nullptr)
    {
        return kUnsupported;
    }
    // A While loop has no counter to prepare, so the loop opens at once and the condition is
    // loaded and tested inside it.
    return OpenTopTestedLoop(instruction, false, list);
}

RETVAL CGen4_0ChannelSerialShaderDecomposer::DecomposeEndWhileFlowControlInstruction(
    const CShaderInstruction& closing, const CShaderInstruction& opening,
    CGen4LIRInstructionList* list)
{
    // Both loops close alike.
    return DecomposeEndForFlowControlInstruction(closing, opening, list);
}

// ----- the 4.5 family: guarded bottom-tested loops -----

RETVAL CGen4_5ChannelSerialShaderDecomposer::DecomposeForFlowControlInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    const CGen4ChannelSerialShaderSymbolTable* t = ChannelSerialSymbolTable();
    if (t == nullptr || list == nullptr)
    {
        return kUnsupported;
    }
    const SGen4LIRInstructionFlags flags = g_cInitGen4LIRInstructionFlags;
    const SShaderSourceRegisterToken start = instruction.GetSourceRegister(0);
    const bool modified = start.GetNegateEnable() || start.GetAbsoluteEnable();
    RETVAL result = LoadSourceRegister(flags, instruction, 0, 0, list);
    if (Succeeded(result))
    {
        // The limit is needed now for the entry test below; the step is first loaded at the end of
        // the loop.
        result = LoadSourceRegister(flags, instruction, 1, 0, list);
    }
    // counter = start: a copy, or an integer move applying the start's marks.
    if (Succeeded(result))
    {
        result = EachCounterChannel(
            instruction,
            [&](unsigned int c) -> RETVAL
            {
                if (modified)
                {
                    // Only the first source has marks to give, since MOV reads one source.
                    const SFlowCounterMove m{
                        c, false, {start.GetNegateEnable()}, {start.GetAbsoluteEnable()}};
                    return AppendCounterMove(flags, GEN4_CSIL_OPCODE_MOV, m, list);
                }
                RETVAL copied = 1;
                // Each pass has its own S and D registers, so one copy per pass is needed to start
                // the counter for the whole dispatch.
                for (unsigned int p = 0; p < FlowPasses() && Succeeded(copied); ++p)
                {
                    CGen4CommonDataMovementInstruction* copy = nullptr;
                    copied = CGen4CommonDataMovementInstruction::Create(
                        Platform(), GEN4_COMMONIL_OPCODE_COPYREG, GetExecutionSize(), FlowRegs(),
                        copy);
                    if (Succeeded(copied))
                    {
                        for (unsigned int k = 0; k < FlowRegs(); ++k)
                        {
                            copy->SetRegSource(0, k, t->S(0, 0, p, k));
                            copy->SetRegDestination(0, k, t->D(0, c, p, k));
                        }
                        copied = list->AddInstruction(copy);
                    }
                }
                return copied;
            });
    }
    if (Succeeded(result))
    {
        result = EachCounterChannel(
            instruction, [&](unsigned int c)
            { return StoreDestinationRegister(flags, instruction, 0, c, c, list); });
    }
    if (Succeeded(result))
    {
        // The entry test compares the start in S(0), with its marks, against the limit. Start 5
        // with limit 3 leaves the flag clear, so the guard skips the loop and the body does not
        // run.
        result = CompareForCounter(flags, instruction, false, list);
    }
    return Succeeded(result) ? OpenLoopBody(true, list) : result;
}

RETVAL CGen4_5ChannelSerialShaderDecomposer::DecomposeEndForFlowControlInstruction(
    const CShaderInstruction&, const CShaderInstruction& opening, CGen4LIRInstructionList* list)
{
    if (ChannelSerialSymbolTable() == nullptr || list == nullptr)
    {
        return kUnsupported;
    }
    // Counter, limit and step are operands of the opening instruction, so that one is passed on to
    // build the step and the test at the bottom.
    return CloseBottomTestedLoop(opening, true, list);
}

RETVAL CGen4_5ChannelSerialShaderDecomposer::DecomposeWhileFlowControlInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    if (ChannelSerialSymbolTable() == nullptr || list == nullptr)
    {
        return kUnsupported;
    }
    // The condition is evaluated before LOOP is appended, and OpenLoopBody then tests the
    // resulting flag as its guard. One pass is enough because the guard reads only F(0, 0).
    const RETVAL result =
        CompareWhileCondition(g_cInitGen4LIRInstructionFlags, instruction, 1, list);
    return Succeeded(result) ? OpenLoopBody(true, list) : result;
}

RETVAL CGen4_5ChannelSerialShaderDecomposer::DecomposeEndWhileFlowControlInstruction(
    const CShaderInstruction&, const CShaderInstruction& opening, CGen4LIRInstructionList* list)
{
    if (ChannelSerialSymbolTable() == nullptr || list == nullptr)
    {
        return kUnsupported;
    }
    // The condition is loaded and tested again from the opening instruction's source, so changes
    // made by the loop body are seen.
    return CloseBottomTestedLoop(opening, false, list);
}
} // namespace GHAL3D
