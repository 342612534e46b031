// LoopDiscovery.cpp: one scan of a function's list that describes every loop in it with a loop
// record (CShaderLoopInformation), numbered by the position of its loop start among the list's
// loop starts.
//
// The scan keeps, per loop level, the open conditional blocks and the open other constructs
// (switch, while, do, for), which own the breaks met inside them, and recognises the canonical
// counted-loop head, four instructions in a row:
//     mov T.mask, l(start)        (just before the loop)
//     loop
//     cmp_ge C.c, T.ch, end       then   breakc_nz C.c
//  or cmp_lt C.c, T.ch, end       then   breakc_z  C.c
// Both forms leave the loop once the variable reaches the end, which is what the iteration
// count counts; the other pairings of comparison and conditional leave while the variable is
// still below the end, so they are not canonical and their loops stay loops. The head makes
// T.ch the loop's primary induction variable. Inside a body every write ends the variables of
// the channels it writes, except the step or copy that CheckForIV recognises at the top level
// of the body; exits, calls and the opcodes 25 to 29 end every variable.
//
// A continue inside a switch is a way out of the loop around the switch (a switch has no
// continue of its own), so it counts as an exit of that loop, as a continue at its own level
// does; breaks inside any other construct, and continues inside a while, do or for, belong to
// that construct.
//
// Cost: one decode of every instruction of a list with loops, and per written channel a walk
// over the enclosing loops.
#include "GHAL3D/shader/CShaderCompiler.h"
#include "GHAL3D/shader/optimiser/CShaderLoopInformation.h"
#include "GHAL3D/shader/optimiser/ShaderPassSupport.h"
#include "tSTD/CQueue.h"

namespace GHAL3D
{
using namespace ShaderPass;

namespace
{
using CIndexStack = tSTD::CStack<uint32_t, CAllocator>;

// An immediate with one value (or four, where allowed).
bool IsImmediate(const SShaderSourceRegisterToken& token, bool fourAllowed)
{
    return token.GetFile() == SHADER_REGISTER_FILE_IMMEDIATE &&
           (token.GetNumber() == 1 || (fourAllowed && token.GetNumber() == 4));
}

unsigned int ChannelCount(SShaderWriteMask mask)
{
    return __builtin_popcount(mask.m_value & 0xFu);
}

// The canonical-head recogniser: 0 nothing, 1 after the move, 2 at the loop start, 3 after
// the compare, 4 after the break.
struct SHeadState
{
    unsigned int state = 0;
    uint32_t moveRegister = 0;
    uint32_t moveChannels = 0;
    uint32_t starts[4] = {0, 0, 0, 0};
    uint32_t compareRegister = 0;
    SHADER_CHANNEL compareChannel = SHADER_CHANNEL_X;
    SHADER_CHANNEL inductionChannel = SHADER_CHANNEL_X;
    SHADER_COMPARISON comparison = SHADER_COMPARISON_NONE;

    // mov T.mask, l(start) with a plain temporary destination, not predicated.
    void TestMove(const CShaderInstruction& in)
    {
        const SShaderDestinationRegisterToken& d = in.GetDestinationRegister(0);
        const SShaderSourceRegisterToken& s = in.GetSourceRegister(0);
        if (in.GetHeader().GetPredicateEnable() ||
            !CShaderLoopInformation::IsPlainTemporaryDestination(d) || !IsImmediate(s, true))
        {
            state = 0;
            return;
        }
        moveRegister = d.GetNumber();
        moveChannels = d.GetWriteMask().m_value & 0xFu;
        for (unsigned int c = 0; c < 4; ++c)
        {
            starts[c] = in.GetSourceImmediateValue(
                0, static_cast<SHADER_CHANNEL>(s.GetNumber() == 1 ? 0 : c));
        }
        state = 1;
    }

    // The compare right after the loop start; on success the primary gets its type, start and
    // end.
    void TestCompare(const CShaderInstruction& in, CShaderLoopInductionVar* primary)
    {
        const SShaderDestinationRegisterToken& d = in.GetDestinationRegister(0);
        const SShaderWriteMask written = d.GetWriteMask();
        for (unsigned int c = 0; c < 4; ++c)
        {
            if (written[static_cast<int>(c)])
            {
                compareChannel = static_cast<SHADER_CHANNEL>(c);
                if (d.GetNumber() == moveRegister)
                {
                    moveChannels &= ~(1u << c);
                }
            }
        }
        state = 0;
        const SShaderOpcodeToken& header = in.GetHeader();
        const SHADER_COMPARISON kind = header.GetComparison();
        const SShaderSourceRegisterToken& s0 = in.GetSourceRegister(0);
        const SShaderSourceRegisterToken& s1 = in.GetSourceRegister(1);
        if (header.GetPredicateEnable() ||
            (kind != SHADER_COMPARISON_GE && kind != SHADER_COMPARISON_LT) ||
            d.GetFile() != SHADER_REGISTER_FILE_TEMP || d.GetIndirectRegisterEnable() ||
            d.GetIndirectOffsetEnable() || ChannelCount(written) != 1 ||
            !CShaderLoopInformation::IsPlainTemporarySource(s0) || s0.GetNumber() != moveRegister ||
            (moveChannels & (1u << s0.GetSwizzle()[0])) == 0)
        {
            return;
        }
        const SHADER_CHANNEL ch = s0.GetSwizzle()[0];
        const bool replicate = s1.GetSwizzle().IsReplicate();
        if (IsImmediate(s1, false))
        {
            primary->SetEndAsImmed(in.GetSourceImmediateValue(1, SHADER_CHANNEL_X));
        }
        else if (s1.GetFile() == SHADER_REGISTER_FILE_CONSTANT_BUFFER && replicate &&
                 s1.GetIndirectOffsetEnable() && !s1.GetIndirectRegisterEnable())
        {
            primary->SetEndAsConstantBuffer(s1, in.GetSourceIndirectOffset(1));
        }
        else if (s1.GetFile() == SHADER_REGISTER_FILE_CONSTANT && replicate)
        {
            primary->SetEndAsConstantRegister(s1);
        }
        else
        {
            return;
        }
        primary->SetType(header.GetOpcodeType(0));
        primary->SetStartAsImmed(starts[ch]);
        compareRegister = d.GetNumber();
        inductionChannel = ch;
        comparison = kind;
        state = 3;
    }

    // The conditional break right after the compare: it must leave the loop exactly when the
    // compare says the variable has reached the end.
    bool TestBreak(const CShaderInstruction& in) const
    {
        const SHADER_CONDITIONAL conditional = in.GetHeader().GetConditional();
        const SHADER_CONDITIONAL leavesAtEnd = comparison == SHADER_COMPARISON_GE
                                                   ? SHADER_CONDITIONAL_NONZERO
                                                   : SHADER_CONDITIONAL_ZERO;
        const SShaderSourceRegisterToken& s = in.GetSourceRegister(0);
        return !in.GetHeader().GetPredicateEnable() && conditional == leavesAtEnd &&
               CShaderLoopInformation::IsPlainTemporarySource(s) &&
               s.GetNumber() == compareRegister && s.GetSwizzle()[0] == compareChannel;
    }
};

// The open constructs of the current loop level.
struct SLevel
{
    uint32_t ifDepth = 0;
    uint32_t otherDepth = 0;
    uint32_t otherLoopDepth = 0; // the whiles, dos and fors among the other constructs
};

class CLoopScan
{
public:
    CLoopScan(CShaderInstructionList* list, CShaderCompiler::CLoopArray* loops)
        : m_list(list), m_loops(loops)
    {
    }

    RETVAL Run()
    {
        RETVAL result = g_cInitRetVal;
        const unsigned int count = m_list->GetInstructionCount();
        CShaderInstruction in;
        for (unsigned int i = 0; i < count && Succeeded(result); ++i)
        {
            result = m_list->GetInstruction(i, in);
            if (Succeeded(result))
            {
                result = Structure(in, i);
            }
            if (Succeeded(result) && m_current != nullptr)
            {
                result = InLoop(in, i);
            }
        }
        // A loop start without its end: the loop has no extent to describe.
        return Succeeded(result) && m_current != nullptr ? RETVAL(2) : result;
    }

private:
    CShaderLoopInformation* Record(uint32_t ordinal) const { return m_loops->GetElement(ordinal); }

    template <class F> void ForEachEnclosing(F&& f)
    {
        for (auto it = m_enclosing.Begin(); it != m_enclosing.End(); ++it)
        {
            f(Record(*it));
        }
    }

    // Step 1: nesting, loop starts and ends, and the head.
    RETVAL Structure(const CShaderInstruction& in, unsigned int i)
    {
        m_completedHead = false;
        const SHADER_OPCODE opcode = in.GetHeader().GetOpcode();
        const bool inLoop = m_current != nullptr;
        switch (opcode)
        {
        case SHADER_OPCODE_MOV:
            m_head.TestMove(in);
            break;
        case SHADER_OPCODE_FCMP:
        case SHADER_OPCODE_ICMP:
        case SHADER_OPCODE_UCMP:
            if (inLoop && m_head.state == 2)
            {
                m_head.TestCompare(in, m_current->GetPrimaryIV());
            }
            else
            {
                m_head.state = 0;
            }
            break;
        case SHADER_OPCODE_IF_FCMP:
        case SHADER_OPCODE_IF_ICMP:
        case SHADER_OPCODE_IF_UCMP:
        case SHADER_OPCODE_IF:
            MarkFlowControl();
            ++m_level.ifDepth;
            m_head.state = 0;
            break;
        case SHADER_OPCODE_ENDIF:
            --m_level.ifDepth;
            m_head.state = 0;
            break;
        case SHADER_OPCODE_SWITCH:
        case SHADER_OPCODE_WHILE:
        case SHADER_OPCODE_DO:
        case SHADER_OPCODE_FOR:
            MarkFlowControl();
            ++m_level.otherDepth;
            m_level.otherLoopDepth += opcode != SHADER_OPCODE_SWITCH ? 1 : 0;
            m_head.state = 0;
            break;
        case SHADER_OPCODE_ENDSWITCH:
        case SHADER_OPCODE_ENDWHILE:
        case SHADER_OPCODE_ENDDOC:
        case SHADER_OPCODE_ENDFOR:
            --m_level.otherDepth;
            m_level.otherLoopDepth -= opcode != SHADER_OPCODE_ENDSWITCH ? 1 : 0;
            m_head.state = 0;
            break;
        case SHADER_OPCODE_LOOP:
            return StartLoop(i);
        case SHADER_OPCODE_ENDLOOP:
            return EndLoop(i);
        case SHADER_OPCODE_BREAKC:
            if (inLoop && m_head.state == 3 && m_head.TestBreak(in))
            {
                m_current->SetPrimaryIV(m_head.moveRegister, m_head.inductionChannel);
                m_current->AddCanonicalBreakInstructionIndex(i);
                m_head.state = 4;
                m_completedHead = true;
            }
            else
            {
                m_head.state = 0;
            }
            break;
        default:
            m_head.state = 0;
            break;
        }
        return g_cInitRetVal;
    }

    void MarkFlowControl()
    {
        if (m_current != nullptr)
        {
            m_current->SetHasFlowControl(true);
        }
    }

    RETVAL StartLoop(unsigned int i)
    {
        if (m_nextOrdinal >= m_loops->GetSize())
        {
            return 2; // the list changed since its loop starts were counted
        }
        if (m_current != nullptr)
        {
            m_current->SetHasSubLoops(true);
            if (!m_enclosing.Push(m_currentOrdinal))
            {
                return 8;
            }
        }
        if (!m_saved.Push(m_level.ifDepth) || !m_saved.Push(m_level.otherDepth) ||
            !m_saved.Push(m_level.otherLoopDepth))
        {
            return 8;
        }
        m_currentOrdinal = m_nextOrdinal++;
        m_current = Record(m_currentOrdinal);
        m_current->SetStartInstructionIndex(i);
        m_level = SLevel();
        m_head.state = m_head.state == 1 ? 2 : 0;
        return g_cInitRetVal;
    }

    RETVAL EndLoop(unsigned int i)
    {
        if (m_current == nullptr || m_level.ifDepth != 0 || m_level.otherDepth != 0)
        {
            return 2; // outside any loop, or a block of the body left open
        }
        m_current->SetEndInstructionIndex(i);
        m_current->DeriveIterationCount();
        m_current->ProcessIVAtLoopEnd(m_list);
        if (m_enclosing.IsEmpty())
        {
            m_current = nullptr;
        }
        else
        {
            m_currentOrdinal = m_enclosing.Pop();
            m_current = Record(m_currentOrdinal);
        }
        m_level.otherLoopDepth = m_saved.Pop();
        m_level.otherDepth = m_saved.Pop();
        m_level.ifDepth = m_saved.Pop();
        m_head.state = 0;
        return g_cInitRetVal;
    }

    // Step 2: what an instruction of a body does to the current loop and the loops around it.
    RETVAL InLoop(CShaderInstruction& in, unsigned int i)
    {
        const SShaderOpcodeToken& header = in.GetHeader();
        const SHADER_OPCODE opcode = header.GetOpcode();

        uint32_t ivRegister = g_cShaderLoopNoIndex;
        SShaderWriteMask ivMask(0);
        if (m_current->IsPrimaryIVPresent() && m_level.ifDepth == 0 && m_level.otherDepth == 0)
        {
            const RETVAL result = m_current->CheckForIV(&in, i, ivRegister, ivMask);
            if (!Succeeded(result))
            {
                return result;
            }
        }

        const unsigned int destinations = header.GetDestinationRegisterCount();
        for (unsigned int d = 0; d < destinations; ++d)
        {
            const SShaderDestinationRegisterToken& token = in.GetDestinationRegister(d);
            if (token.GetFile() != SHADER_REGISTER_FILE_TEMP || token.GetIndirectRegisterEnable() ||
                token.GetIndirectOffsetEnable())
            {
                continue;
            }
            const uint32_t number = token.GetNumber();
            const SShaderWriteMask written = token.GetWriteMask();
            const uint32_t kept = number == ivRegister ? ivMask.m_value : 0u;
            m_current->InvalidateIV(number, SShaderWriteMask(written.m_value & ~kept));
            ForEachEnclosing([&](CShaderLoopInformation* loop)
                             { loop->InvalidateIV(number, written); });
        }

        const bool isContinue =
            opcode == SHADER_OPCODE_CONTINUE || opcode == SHADER_OPCODE_CONTINUEC;
        const bool isBreak = opcode == SHADER_OPCODE_BREAK || opcode == SHADER_OPCODE_BREAK_FCMP ||
                             (opcode == SHADER_OPCODE_BREAKC && !m_completedHead);
        const bool exit =
            (isContinue && m_level.otherLoopDepth == 0) || (isBreak && m_level.otherDepth == 0);
        if (exit)
        {
            if (opcode == SHADER_OPCODE_BREAK && m_level.ifDepth == 0 && m_level.otherDepth == 0)
            {
                if (!m_current->GetHasBreak() && !m_current->GetHasContinue() &&
                    !m_current->GetIsBreakCanonical() && !m_current->IsPrimaryIVPresent())
                {
                    m_current->SetIsTrivial(true);
                }
                m_current->AddUnconditionalBreakInstructionIndex(i);
            }
            m_current->SetHasFlowControl(true);
            if (isContinue)
            {
                m_current->SetHasContinue(true);
            }
            else
            {
                m_current->SetHasBreak(true);
            }
        }

        const bool isCall = opcode == SHADER_OPCODE_CALL || opcode == SHADER_OPCODE_CALLC;
        const bool endsAll =
            isCall || (opcode >= SHADER_OPCODE_FOP25 && opcode <= SHADER_OPCODE_FOP29);
        if (isCall)
        {
            m_current->SetHasCalls(true);
        }
        if (exit || endsAll)
        {
            m_current->InvalidateAllIVs();
        }
        if (endsAll)
        {
            ForEachEnclosing(
                [&](CShaderLoopInformation* loop)
                {
                    loop->InvalidateAllIVs();
                    loop->SetHasCalls(loop->GetHasCalls() || isCall);
                });
        }

        bool stored = m_current->UpdateLoopDefSet(in);
        ForEachEnclosing([&](CShaderLoopInformation* loop)
                         { stored = loop->UpdateLoopDefSet(in) && stored; });
        return stored ? g_cInitRetVal : RETVAL(8);
    }

    CShaderInstructionList* m_list;
    CShaderCompiler::CLoopArray* m_loops;
    CShaderLoopInformation* m_current = nullptr;
    uint32_t m_currentOrdinal = 0;
    uint32_t m_nextOrdinal = 0;
    CIndexStack m_enclosing; // ordinals of the loops around the current one
    CIndexStack m_saved;     // the levels of the loops around the current one, three words each
    SLevel m_level;
    SHeadState m_head;
    bool m_completedHead = false;
};
} // namespace

RETVAL CShaderCompiler::ListGatherLoopInformation(unsigned int registerCount,
                                                  CShaderInstructionList* list, CLoopArray* loops)
{
    const unsigned int count = list->GetInstructionCount();
    unsigned int starts = 0;
    for (unsigned int i = 0; i < count; ++i)
    {
        starts += PeekOpcode(list, i) == SHADER_OPCODE_LOOP ? 1 : 0;
    }
    if (starts == 0)
    {
        // Nothing to describe; a loop end without its start is still malformed.
        return ListHasOpcode(list, SHADER_OPCODE_ENDLOOP) ? RETVAL(2) : g_cInitRetVal;
    }
    loops->CreateArray(starts);
    if (loops->GetSize() != starts)
    {
        return 8;
    }
    for (unsigned int k = 0; k < starts; ++k)
    {
        CShaderLoopInformation* record = nullptr;
        const RETVAL result = CShaderLoopInformation::Create(registerCount, record);
        if (!Succeeded(result))
        {
            return result;
        }
        if (!loops->SetElement(k, record))
        {
            CShaderLoopInformation::Delete(record);
            return 8;
        }
    }
    CLoopScan scan(list, loops);
    return scan.Run();
}
} // namespace GHAL3D
