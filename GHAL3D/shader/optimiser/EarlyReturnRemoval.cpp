// EarlyReturnRemoval.cpp: every function gets a single return at its end.
//
// A function that returns from inside an if, a loop or a switch, or by a conditional return,
// has its body wrapped in a loop that runs once:
//     [r.x = 0] loop ... loop end (0 is zero); return
// Each early return becomes a break out of that loop. A return from inside a loop (or a
// switch, whose break would only leave the switch) first sets the fresh flag r.x to 1, and
// after every loop end and every end of switch a conditional break on r passes the exit on to
// the enclosing construct, up to the wrapper. A conditional return sets r by a
// compare-and-select on its own test before its conditional break. A function whose only
// return is its last instruction is left as it is. Inline substitution relies on this form.
#include "GHAL3D/shader/CShaderCompiler.h"
#include "GHAL3D/shader/optimiser/ShaderPassSupport.h"

namespace GHAL3D
{
using namespace ShaderPass;

namespace
{
constexpr uint32_t kMaskX = 0x1;

bool IsLoopEnd(SHADER_OPCODE opcode)
{
    return opcode == SHADER_OPCODE_ENDLOOP || opcode == SHADER_OPCODE_ENDWHILE ||
           opcode == SHADER_OPCODE_ENDDOC || opcode == SHADER_OPCODE_ENDFOR;
}

// Depths of the walk: the shared loop and condition depths, and the open switches, out of
// which a break does not reach the wrapper loop either.
struct SDepths
{
    unsigned int loop = 0;
    unsigned int condition = 0;
    unsigned int switches = 0;
};

RETVAL AppendWrapperStart(CShaderInstructionList* out, CShaderInstruction& built, bool withFlag,
                          unsigned int r)
{
    RETVAL result = withFlag ? AppendMoveImmediate(out, built, r, kMaskX, 0) : RETVAL(1);
    return Succeeded(result) ? AppendBare(out, built, SHADER_OPCODE_DO) : result;
}
} // namespace

RETVAL CShaderCompiler::ListEarlyReturnRemoval(bool isMainFunction, CShaderInstructionList* in,
                                               CShader* shader, CShaderInstructionList* out,
                                               bool& changed)
{
    const unsigned int count = in->GetInstructionCount();
    auto track = [this](SHADER_OPCODE opcode, SDepths& d)
    {
        TrackConditionNesting(opcode, d.loop, d.condition);
        d.switches += opcode == SHADER_OPCODE_SWITCH ? 1 : 0;
        d.switches -= opcode == SHADER_OPCODE_ENDSWITCH ? 1 : 0;
    };

    bool returnInLoop = false;
    {
        SDepths d;
        for (unsigned int i = 0; i < count; ++i)
        {
            const SHADER_OPCODE opcode = PeekOpcode(in, i);
            track(opcode, d);
            if (opcode != SHADER_OPCODE_RET && opcode != SHADER_OPCODE_RETC)
            {
                continue;
            }
            if (d.loop != 0 || d.switches != 0)
            {
                changed = true;
                returnInLoop = true;
            }
            else if (d.condition != 0 || opcode == SHADER_OPCODE_RETC)
            {
                changed = true;
            }
        }
    }
    if (!changed)
    {
        return 1;
    }

    unsigned int r = 0;
    RETVAL result = returnInLoop ? DeclareNewTemporary(shader, 0, r) : RETVAL(1);
    CShaderInstruction built;
    CShaderInstruction ret;
    if (Succeeded(result) && isMainFunction)
    {
        result = AppendWrapperStart(out, built, returnInLoop, r);
    }
    SDepths d;
    for (unsigned int i = 0; i < count && Succeeded(result); ++i)
    {
        const SHADER_OPCODE opcode = PeekOpcode(in, i);
        track(opcode, d);
        if (opcode == SHADER_OPCODE_RET)
        {
            if (d.loop == 0 && d.condition == 0)
            {
                continue;
            }
            if (returnInLoop)
            {
                result = AppendMoveImmediate(out, built, r, kMaskX, 1);
            }
            if (Succeeded(result))
            {
                result = AppendBare(out, built, SHADER_OPCODE_BREAK);
            }
            continue;
        }
        if (opcode == SHADER_OPCODE_RETC)
        {
            result = in->GetInstruction(i, ret);
            const SHADER_CONDITIONAL conditional = ret.GetHeader().GetConditional();
            if (Succeeded(result) && returnInLoop)
            {
                // r.x = (source == 0) ? 1 : r.x for "return when zero", != for "when non-zero".
                Start(built, SHADER_OPCODE_ICMPSEL);
                SetComparison(built, conditional == SHADER_CONDITIONAL_ZERO ? SHADER_COMPARISON_EQ
                                                                            : SHADER_COMPARISON_NE);
                SetTemporaryDestination(built, 0, r, kMaskX);
                built.CopySource(ret, 0, 0);
                SetImmediateSource(built, 1, 0);
                SetImmediateSource(built, 2, 1);
                SetTemporarySource(built, 3, r, kSwizzleXXXX);
                result = out->AddInstruction(built);
            }
            if (Succeeded(result))
            {
                Start(built, SHADER_OPCODE_BREAKC);
                SetConditional(built, conditional);
                built.CopySource(ret, 0, 0);
                result = out->AddInstruction(built);
            }
            continue;
        }
        result = CopyInstruction(in, i, out);
        if (Succeeded(result) && opcode == SHADER_OPCODE_LABEL && !isMainFunction)
        {
            result = AppendWrapperStart(out, built, returnInLoop, r);
        }
        if (Succeeded(result) && returnInLoop &&
            (IsLoopEnd(opcode) || opcode == SHADER_OPCODE_ENDSWITCH))
        {
            result = AppendTestTemporary(out, built, SHADER_OPCODE_BREAKC,
                                         SHADER_CONDITIONAL_NONZERO, r);
        }
    }
    if (Succeeded(result))
    {
        result = AppendTestImmediate(out, built, SHADER_OPCODE_ENDDOC, SHADER_CONDITIONAL_ZERO, 0);
    }
    if (Succeeded(result))
    {
        result = AppendBare(out, built, SHADER_OPCODE_RET);
    }
    return result;
}

RETVAL CShaderCompiler::FuncEarlyReturnRemoval(CShader* shader, CShaderFunction* function)
{
    const bool isMain = function == shader->GetMainFunction();
    return RebuildFunctionList(
        function,
        [](const CShaderInstructionList* list)
        {
            // Only a conditional return, or a return before the last instruction, can be early.
            const unsigned int count = list->GetInstructionCount();
            for (unsigned int i = 0; i < count; ++i)
            {
                const SHADER_OPCODE opcode = PeekOpcode(list, i);
                if (opcode == SHADER_OPCODE_RETC || (opcode == SHADER_OPCODE_RET && i + 1 < count))
                {
                    return true;
                }
            }
            return false;
        },
        [this, shader, isMain](CShaderInstructionList* in, CShaderInstructionList* out,
                               bool& changed)
        { return ListEarlyReturnRemoval(isMain, in, shader, out, changed); });
}

RETVAL CShaderCompiler::EarlyReturnRemoval(CShader* shader)
{
    return ForEachFunctionFromLast(shader, [this, shader](CShaderFunction* f)
                                   { return FuncEarlyReturnRemoval(shader, f); });
}
} // namespace GHAL3D
