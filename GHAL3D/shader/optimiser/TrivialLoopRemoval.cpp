// TrivialLoopRemoval.cpp: flattening of loops whose body runs at most once (not in the pass
// order; loop unrolling flattens the loops that loop discovery finds trivial).
//
// A loop started by opcode 84 is trivial when its first way out is an unconditional break at
// the top level of its body, reached before any continue, any conditional break and any break
// inside an if. Breaks inside another construct (switch, while, do, for) belong to it and
// change nothing; continues count wherever they are. A trivial loop keeps its body in front of
// that break; the loop start, the break, everything after it (loops nested there included)
// and the loop end are dropped. Every other loop is copied unchanged.
//
// The analysis walk marks the trivial loops by ordinal (the position of the loop start among
// the list's loop starts); the copy walk repeats the same bookkeeping and drops what the marks
// say. Both walks read only opcodes, and the copy moves instructions as their raw bytes.
#include "GHAL3D/shader/CShaderCompiler.h"
#include "GHAL3D/shader/optimiser/ShaderPassSupport.h"
#include "tSTD/CQueue.h"

namespace GHAL3D
{
using namespace ShaderPass;

namespace
{
using CIndexStack = tSTD::CStack<uint32_t, CAllocator>;
using CFlagStack = tSTD::CStack<bool, CAllocator>;

class CTrivialLoopWalk
{
public:
    // `out` null: the analysis walk, which marks the trivial loops in `trivial`.
    CTrivialLoopWalk(const CShaderInstructionList* in, CShaderInstructionList* out,
                     CShaderCompiler::CFlagSet& trivial)
        : m_in(in), m_out(out), m_trivial(trivial)
    {
    }

    RETVAL Run(bool& changed)
    {
        RETVAL result = g_cInitRetVal;
        const unsigned int count = m_in->GetInstructionCount();
        for (unsigned int i = 0; i < count && Succeeded(result); ++i)
        {
            bool emit = !m_dropping;
            result = Step(PeekOpcode(m_in, i), emit, changed);
            if (Succeeded(result) && m_out != nullptr && emit)
            {
                result = CopyInstruction(m_in, i, m_out);
            }
        }
        return result;
    }

private:
    RETVAL Step(SHADER_OPCODE opcode, bool& emit, bool& changed)
    {
        switch (opcode)
        {
        case SHADER_OPCODE_IF_FCMP:
        case SHADER_OPCODE_IF_ICMP:
        case SHADER_OPCODE_IF_UCMP:
        case SHADER_OPCODE_IF:
            ++m_ifDepth;
            break;
        case SHADER_OPCODE_ENDIF:
            --m_ifDepth;
            break;
        case SHADER_OPCODE_SWITCH:
        case SHADER_OPCODE_WHILE:
        case SHADER_OPCODE_DO:
        case SHADER_OPCODE_FOR:
            ++m_otherDepth;
            break;
        case SHADER_OPCODE_ENDSWITCH:
        case SHADER_OPCODE_ENDWHILE:
        case SHADER_OPCODE_ENDDOC:
        case SHADER_OPCODE_ENDFOR:
            --m_otherDepth;
            break;
        case SHADER_OPCODE_LOOP:
        {
            const uint32_t ordinal = m_loopOrdinal++;
            if (!m_ordinals.Push(ordinal) || !m_otherDepths.Push(m_otherDepth) ||
                !m_ifDepths.Push(m_ifDepth) || !m_breakSeens.Push(m_breakSeen) ||
                !m_otherExits.Push(m_otherExit))
            {
                return 8;
            }
            m_otherDepth = 0;
            m_ifDepth = 0;
            m_breakSeen = false;
            m_otherExit = false;
            emit = emit && !m_trivial.IsSet(ordinal);
            break;
        }
        case SHADER_OPCODE_ENDLOOP:
            return EndLoop(emit, changed);
        case SHADER_OPCODE_CONTINUE:
        case SHADER_OPCODE_CONTINUEC:
            m_otherExit = m_otherExit || !m_breakSeen;
            break;
        case SHADER_OPCODE_BREAK:
            if (m_otherDepth != 0 || m_breakSeen)
            {
                break;
            }
            if (m_ifDepth != 0)
            {
                m_otherExit = true;
                break;
            }
            m_breakSeen = true;
            if (m_out != nullptr && !m_dropping && !m_ordinals.IsEmpty() &&
                m_trivial.IsSet(m_ordinals.Top()))
            {
                // The rest of the trivial loop, down to its end, is dropped.
                m_dropping = true;
                m_dropLevel = m_ordinals.GetCount();
                emit = false;
            }
            break;
        case SHADER_OPCODE_BREAKC:
        case SHADER_OPCODE_BREAK_FCMP:
            m_otherExit = m_otherExit || (m_otherDepth == 0 && !m_breakSeen);
            break;
        default:
            break;
        }
        return g_cInitRetVal;
    }

    RETVAL EndLoop(bool& emit, bool& changed)
    {
        if (m_ordinals.IsEmpty() || m_otherDepths.IsEmpty() || m_ifDepths.IsEmpty() ||
            m_breakSeens.IsEmpty() || m_otherExits.IsEmpty())
        {
            return 2; // a loop end without its loop start
        }
        const uint32_t ordinal = m_ordinals.Top();
        if (m_out == nullptr && !m_otherExit && m_breakSeen)
        {
            if (!m_trivial.Set(ordinal))
            {
                return 8;
            }
            changed = true;
        }
        if (m_out != nullptr)
        {
            if (m_dropping && m_ordinals.GetCount() == m_dropLevel)
            {
                m_dropping = false;
                emit = false;
            }
            else if (m_trivial.IsSet(ordinal))
            {
                emit = false;
            }
        }
        m_ordinals.Pop();
        m_otherDepth = m_otherDepths.Pop();
        m_ifDepth = m_ifDepths.Pop();
        m_breakSeen = m_breakSeens.Pop();
        m_otherExit = m_otherExits.Pop();
        return g_cInitRetVal;
    }

    const CShaderInstructionList* m_in;
    CShaderInstructionList* m_out;
    CShaderCompiler::CFlagSet& m_trivial;
    uint32_t m_loopOrdinal = 0;
    uint32_t m_ifDepth = 0;
    uint32_t m_otherDepth = 0;
    bool m_breakSeen = false; // the loop's top-level unconditional break has been reached
    bool m_otherExit = false; // another way out came first
    bool m_dropping = false;
    uint32_t m_dropLevel = 0; // open loops when the dropped part began
    CIndexStack m_ordinals;
    CIndexStack m_otherDepths;
    CIndexStack m_ifDepths;
    CFlagStack m_breakSeens;
    CFlagStack m_otherExits;
};
} // namespace

RETVAL CShaderCompiler::ListTrivialLoopRemoval(CShaderInstructionList* in,
                                               CShaderInstructionList* out, bool& changed)
{
    changed = false;
    const unsigned int count = in->GetInstructionCount();
    unsigned int starts = 0;
    for (unsigned int i = 0; i < count; ++i)
    {
        starts += PeekOpcode(in, i) == SHADER_OPCODE_LOOP ? 1 : 0;
    }
    if (starts == 0)
    {
        return g_cInitRetVal;
    }
    CFlagSet trivial;
    if (!trivial.Create(starts))
    {
        return 8;
    }
    trivial.Clear();
    RETVAL result = CTrivialLoopWalk(in, nullptr, trivial).Run(changed);
    if (Succeeded(result) && changed)
    {
        bool unused = false;
        result = CTrivialLoopWalk(in, out, trivial).Run(unused);
    }
    return result;
}

RETVAL CShaderCompiler::FuncTrivialLoopRemoval(CShaderFunction* function)
{
    return RebuildFunctionList(
        function,
        [](const CShaderInstructionList* list) { return ListHasOpcode(list, SHADER_OPCODE_LOOP); },
        [this](CShaderInstructionList* in, CShaderInstructionList* out, bool& changed)
        { return ListTrivialLoopRemoval(in, out, changed); });
}

RETVAL CShaderCompiler::TrivialLoopRemoval(CShader* shader)
{
    return ForEachFunctionFromLast(shader, [this](CShaderFunction* f)
                                   { return FuncTrivialLoopRemoval(f); });
}
} // namespace GHAL3D
