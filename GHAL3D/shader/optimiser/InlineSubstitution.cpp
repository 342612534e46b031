// InlineSubstitution.cpp: calls are replaced by copies of the called function's body.
//
// The process-wide policy decides how far: 0 inlines nothing, 1 every call met in a processed
// function (a shader whose main function has recursion below it is refused with 2), any other
// value works within an instruction budget. Two sweeps run over the functions reachable from
// the main function, callees before their callers, so a body copied into a caller already holds
// its own inlined calls. The first sweep inlines every function with a single call site; after
// the call graph is rebuilt, the budget rule picks the smallest live functions first and says
// how many of their call sites the second sweep inlines: each site costs the body's size less
// the call cost, and the last remaining site only saves the call cost, since the body goes
// away with it.
//
// A body is copied without its label and returns, which is right for a function whose only
// return is its last instruction (as early-return removal leaves every function); a function
// with an early or conditional return is not inlined. A rebuilt function keeps its conditional
// calls, and a subroutine keeps its returns, since under the budget rules or past the size
// limit it may still be called; only the main function loses its final return.
//
// Whatever the policy, a body is copied in only while the function being rebuilt stays within
// kInlineSizeLimit instructions (what it holds so far, the body, and the rest of its own list);
// past it the call stays a call. Each function is rebuilt once per sweep, so a sweep copies at
// most the limit per function, also for a chain of functions each calling the next twice,
// whose full inlining would double at every level.
#include "GHAL3D/shader/CShaderCompiler.h"
#include "GHAL3D/shader/optimiser/ShaderPassSupport.h"
#include "tSTD/CQueue.h"

namespace GHAL3D
{
using namespace ShaderPass;

namespace
{
// Whether the function's body can stand in for a call: no conditional return, and no return
// other than a last instruction at the top level.
bool HasSingleExit(const CShaderCompiler& compiler, const CShaderFunction* function)
{
    const CShaderInstructionList* list = function->GetInstructionList();
    const unsigned int count = list->GetInstructionCount();
    unsigned int loopDepth = 0;
    unsigned int conditionDepth = 0;
    for (unsigned int i = 0; i < count; ++i)
    {
        const SHADER_OPCODE opcode = PeekOpcode(list, i);
        compiler.TrackConditionNesting(opcode, loopDepth, conditionDepth);
        if (opcode == SHADER_OPCODE_RETC)
        {
            return false;
        }
        if (opcode == SHADER_OPCODE_RET &&
            (loopDepth != 0 || conditionDepth != 0 || i + 1 != count))
        {
            return false;
        }
    }
    return true;
}

// The number of instructions a copy of the function's body appends: all but its labels and
// returns.
unsigned int InlinedLength(const CShaderFunction* function)
{
    const CShaderInstructionList* body = function->GetInstructionList();
    const unsigned int count = body->GetInstructionCount();
    unsigned int length = 0;
    for (unsigned int i = 0; i < count; ++i)
    {
        const SHADER_OPCODE opcode = PeekOpcode(body, i);
        length += opcode != SHADER_OPCODE_LABEL && opcode != SHADER_OPCODE_RET ? 1 : 0;
    }
    return length;
}

// A frame of the depth-first walk: a function index and the next callee to look at.
uint64_t Frame(unsigned int index, unsigned int next)
{
    return (uint64_t(index) << 32) | next;
}
} // namespace

RETVAL CShaderCompiler::InlineFunctionCall(const CShaderInstruction& call, CShader* shader,
                                           CShaderInstructionList* out, bool& inlined)
{
    const CShaderFunction* callee = shader->GetFunctionByNumber(call.GetLabel());
    if (callee == nullptr)
    {
        return 1;
    }
    const CShaderInstructionList* body = callee->GetInstructionList();
    const unsigned int count = body->GetInstructionCount();
    RETVAL result = 1;
    for (unsigned int i = 0; i < count && Succeeded(result); ++i)
    {
        const SHADER_OPCODE opcode = PeekOpcode(body, i);
        if (opcode != SHADER_OPCODE_LABEL && opcode != SHADER_OPCODE_RET)
        {
            result = CopyInstruction(body, i, out);
        }
    }
    inlined = true;
    return result;
}

RETVAL CShaderCompiler::InlineFunctionCallees(CShaderFunction* function, CShader* shader,
                                              bool secondSweep, CCountArray& inlineCounts)
{
    const uint32_t policy = g_CompilerInlineFunctionPolicy;
    CShaderInstructionList* in = function->GetInstructionList();
    CShaderInstructionList* out = nullptr;
    RETVAL result = CShaderInstructionList::Create(out);
    if (!Succeeded(result))
    {
        return result;
    }
    // What each callee's body offers, found at its first call site: a function's calls often
    // name the same callee many times, and its body is the same at every one of them (only
    // this function's list is rebuilt here), so each body is scanned once per rebuild rather
    // than once per call. 0: not yet scanned; 1: not a candidate; 2 + n: n instructions.
    CCountArray offers;
    const unsigned int functions = shader->GetFunctionCount();
    offers.CreateArray(functions);
    if (offers.GetSize() != functions)
    {
        CShaderInstructionList::Delete(out);
        return 8;
    }
    for (unsigned int k = 0; k < functions; ++k)
    {
        offers.SetElement(k, 0);
    }
    bool inlined = false;
    uint64_t written = 0; // instructions appended to the new list
    unsigned int loopDepth = 0;
    unsigned int conditionDepth = 0;
    CShaderInstruction call;
    const unsigned int count = in->GetInstructionCount();
    for (unsigned int i = 0; i < count && Succeeded(result); ++i)
    {
        const SHADER_OPCODE opcode = PeekOpcode(in, i);
        TrackConditionNesting(opcode, loopDepth, conditionDepth);
        if (opcode == SHADER_OPCODE_RET && function->IsMainFunction() && loopDepth == 0 &&
            conditionDepth == 0)
        {
            // The end of the main function ends the program anyway.
            continue;
        }
        if (opcode != SHADER_OPCODE_CALL)
        {
            result = CopyInstruction(in, i, out);
            ++written;
            continue;
        }
        result = in->GetInstruction(i, call);
        if (!Succeeded(result))
        {
            break;
        }
        CShaderFunction* callee = shader->GetFunctionByNumber(call.GetLabel());
        bool inlineIt = false;
        bool candidate = policy != 0 && callee != nullptr && callee != function;
        unsigned int length = 0;
        if (candidate)
        {
            const unsigned int at = callee->GetFunctionIndex();
            unsigned int offer = at < functions ? offers.GetElement(at) : 0;
            if (offer == 0)
            {
                offer = HasSingleExit(*this, callee) ? 2 + InlinedLength(callee) : 1;
                if (at < functions)
                {
                    offers.SetElement(at, offer);
                }
            }
            candidate = offer >= 2;
            length = candidate ? offer - 2 : 0;
        }
        // A body goes in only while what the new list holds so far, the body and the rest of
        // the old list stay within the limit.
        if (candidate && written + length + (count - i - 1) <= kInlineSizeLimit)
        {
            const unsigned int index = callee->GetFunctionIndex();
            if (policy == 1)
            {
                inlineIt = true;
            }
            else if (callee->IsInlinable())
            {
                if (!secondSweep)
                {
                    inlineIt = callee->GetNumCallSites() == 1;
                }
                else if (inlineCounts.GetElement(index) > 0)
                {
                    inlineIt = true;
                    inlineCounts.SetElement(index, inlineCounts.GetElement(index) - 1);
                }
            }
        }
        result =
            inlineIt ? InlineFunctionCall(call, shader, out, inlined) : CopyInstruction(in, i, out);
        written += inlineIt ? length : 1;
    }
    if (Succeeded(result) && inlined)
    {
        return ReplaceFunctionList(function, out);
    }
    CShaderInstructionList::Delete(out);
    return result;
}

RETVAL CShaderCompiler::InlineSubstitutionPass(CShader* shader, bool secondSweep,
                                               CCountArray& inlineCounts)
{
    const unsigned int count = shader->GetFunctionCount();
    CFlagSet visited;
    if (!visited.Create(count))
    {
        return 8;
    }
    visited.Clear();
    // Callees before callers: each function is rebuilt when the walk leaves it, after every
    // function below it. This is the order in which the functions first come off a walk that
    // revisits a function along every call path, without the revisits (whose number can grow
    // exponentially with the depth of the graph). Recursive callees are not entered.
    tSTD::CStack<uint64_t, CAllocator> walk;
    if (!walk.Push(Frame(0, 0)))
    {
        return 8;
    }
    visited.Set(0);
    RETVAL result = 1;
    while (!walk.IsEmpty() && Succeeded(result))
    {
        const uint64_t top = walk.Pop();
        const unsigned int index = static_cast<unsigned int>(top >> 32);
        const unsigned int next = static_cast<unsigned int>(top);
        CShaderFunction* function = shader->GetFunctionByIndex(index);
        if (function != nullptr && next < function->GetCalleeCount())
        {
            CShaderFunction* callee = function->GetCallee(next);
            if (!walk.Push(Frame(index, next + 1)))
            {
                return 8;
            }
            if (callee != nullptr && !callee->IsRecursive() &&
                !visited.IsSet(callee->GetFunctionIndex()))
            {
                visited.Set(callee->GetFunctionIndex());
                if (!walk.Push(Frame(callee->GetFunctionIndex(), 0)))
                {
                    return 8;
                }
            }
            continue;
        }
        if (function != nullptr && function->GetCalleeCount() > 0)
        {
            result = InlineFunctionCallees(function, shader, secondSweep, inlineCounts);
        }
    }
    return result;
}

void CShaderCompiler::ChooseInlineCounts(CShader* shader, unsigned int budget,
                                         unsigned int callCost, const CCountArray& sizes,
                                         CCountArray& inlineCounts, CFlagSet& chosen,
                                         int64_t& total) const
{
    const unsigned int count = shader->GetFunctionCount();
    const int64_t limit = budget;
    const int64_t cost = callCost;
    while (total < limit)
    {
        // The smallest candidate below the budget; on equal sizes the highest index.
        unsigned int best = budget;
        CShaderFunction* pick = nullptr;
        for (unsigned int i = count; i-- > 0;)
        {
            CShaderFunction* f = shader->GetFunctionByIndex(i);
            if (f == nullptr || !f->IsLive() || f->IsMainFunction() || chosen.IsSet(i) ||
                f->IsRecursive() || f->GetNumCallSites() == 0)
            {
                continue;
            }
            if (sizes.GetElement(i) < best)
            {
                best = sizes.GetElement(i);
                pick = f;
            }
        }
        if (pick == nullptr || total + int64_t(best) > limit)
        {
            return;
        }
        const int64_t size = best;
        const unsigned int sites = pick->GetNumCallSites();
        unsigned int taken = 0;
        if (sites == 1)
        {
            taken = 1;
            total -= cost;
        }
        else
        {
            do
            {
                total += size - cost;
                ++taken;
                if (sites - taken == 1)
                {
                    // The last site takes the body away with it.
                    taken = sites;
                    total -= cost;
                    break;
                }
            } while (total + size <= limit);
        }
        const unsigned int index = pick->GetFunctionIndex();
        inlineCounts.SetElement(index, taken);
        chosen.Set(index);
    }
}

RETVAL CShaderCompiler::InlineSubstitution(CShader* shader, unsigned int budget,
                                           unsigned int callCost)
{
    const unsigned int count = shader->GetFunctionCount();
    CShaderFunction* main = shader->GetMainFunction();
    if (count == 0 || main == nullptr)
    {
        return 1;
    }
    CCountArray sizes;
    CCountArray inlineCounts;
    CFlagSet chosen;
    sizes.CreateArray(count);
    inlineCounts.CreateArray(count);
    const bool sized = chosen.Create(count);
    if (main->HasRecursion() && g_CompilerInlineFunctionPolicy == 1)
    {
        return 2;
    }
    if (!sized || sizes.GetSize() != count || inlineCounts.GetSize() != count)
    {
        return 8;
    }
    chosen.Clear();

    RETVAL result = InlineSubstitutionPass(shader, false, inlineCounts);
    if (Succeeded(result))
    {
        result = BuildCallGraph(shader);
    }
    if (!Succeeded(result))
    {
        return result;
    }
    int64_t total = CompiledFunctionSizeEstimator(main);
    for (unsigned int i = count; i-- > 0;)
    {
        CShaderFunction* f = shader->GetFunctionByIndex(i);
        if (f != nullptr && f->IsLive() && !f->IsMainFunction())
        {
            const unsigned int size = CompiledFunctionSizeEstimator(f);
            sizes.SetElement(i, size);
            inlineCounts.SetElement(i, 0);
            total += size;
        }
    }
    if (int64_t(budget) > total)
    {
        ChooseInlineCounts(shader, budget, callCost, sizes, inlineCounts, chosen, total);
    }
    return InlineSubstitutionPass(shader, true, inlineCounts);
}
} // namespace GHAL3D
