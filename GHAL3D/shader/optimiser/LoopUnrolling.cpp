// LoopUnrolling.cpp: short counted loops become straight copies of their bodies, and loops
// whose body runs at most once are flattened.
//
// Loop discovery describes the loops of each function. A loop is unrolled when its canonical
// head gives it a valid primary induction variable with a constant iteration count N, it has
// no loop (opcode 84) inside it, and N copies of its body stay within the limit:
//     (instructions between loop start and loop end) x N <= limit.
// A loop of a float variable must also pass N times when the variable is stepped in single
// precision. The copy then emits N copies of the body without the loop start, the head's
// conditional break and the loop end, followed by the head's compare once more (what the last
// test computes), so the unrolled code leaves every register as the loop did. In each copy a
// source addressed relatively through an integer primary variable gets the variable's value in
// that copy as a fixed offset. A trivial loop (its first way out a top-level break) keeps its body
// in front of that break, nothing else.
//
// With body length L and N >= 1 a marked loop becomes N x (L - 1) + 1 instructions, never more
// than the limit. Discovery reads every instruction once; the copy reads every instruction
// once and a marked loop's body once more per iteration.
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

// The value of the primary variable in copy `k` (0 for the first pass through the body).
int64_t InductionValue(const CShaderLoopInductionVar& iv, uint64_t k)
{
    if (iv.IsIntType())
    {
        return int64_t(k) * int64_t(iv.GetStepAsInt()) + int64_t(iv.GetStartAsInt());
    }
    return static_cast<int64_t>(k * uint64_t(iv.GetStepAsDword()) + uint64_t(iv.GetStartAsDword()));
}

// Replaces every source of the instruction addressed through iv (register file temporary,
// input or constant buffer, indexed by the variable's register channel alone) by the fixed
// element `value` plus the source's own offset. Whether any source was rewritten.
bool FixRelativeAddressing(CShaderInstruction& in, const CShaderLoopInductionVar& iv, int64_t value)
{
    bool rewritten = false;
    const unsigned int sources = in.GetHeader().GetSourceRegisterCount();
    for (unsigned int s = 0; s < sources; ++s)
    {
        SShaderSourceRegisterToken token = in.GetSourceRegister(s);
        const SHADER_REGISTER_FILE file = token.GetFile();
        if ((file != SHADER_REGISTER_FILE_TEMP && file != SHADER_REGISTER_FILE_INPUT &&
             file != SHADER_REGISTER_FILE_CONSTANT_BUFFER) ||
            !token.GetIndirectRegisterEnable())
        {
            continue;
        }
        const SShaderSourceRegisterToken& index = in.GetSourceIndirectRegister(s);
        if (index.GetFile() != SHADER_REGISTER_FILE_TEMP || index.GetIndirectOffsetEnable() ||
            index.GetNumber() != iv.GetIndex() || !index.GetSwizzle().IsReplicate() ||
            index.GetSwizzle()[0] != iv.GetChannel() || index.GetNegateEnable() ||
            index.GetAbsoluteEnable())
        {
            continue;
        }
        const int64_t offset =
            value + (token.GetIndirectOffsetEnable() ? in.GetSourceIndirectOffset(s) : 0);
        token.SetIndirectRegisterEnable(false);
        token.SetIndirectOffsetEnable(true);
        in.SetSourceRegister(s, token);
        in.SetSourceIndirectOffset(s, offset);
        rewritten = true;
    }
    return rewritten;
}

// Whether the body of a loop stepped by a float variable runs exactly `count` times when the
// variable is stepped in single precision, as the shader steps it. The recorded count is the
// distance over the step rounded up, which rounding of the running sum can miss by a pass
// (0 to 0.3 by 0.1 passes three times, where the quotient says four); such a loop stays a loop.
// At most `count` steps, and the caller asks only for a count whose copies fit the limit.
bool FloatPassesAsCounted(const CShaderLoopInductionVar& iv, uint32_t count)
{
    if (!iv.IsFloatType())
    {
        return true;
    }
    const float end = iv.GetEndAsFloat();
    const float step = iv.GetStepAsFloat();
    float value = iv.GetStartAsFloat();
    for (uint32_t k = 0; k < count; ++k)
    {
        if (!(value < end))
        {
            return false;
        }
        value += step;
    }
    return !(value < end);
}

// Whether the pass changes the loop: unrolled or flattened.
bool IsRewritten(const CShaderLoopInformation* loop)
{
    return loop->GetUnrollFlag() || loop->GetIsTrivial();
}
} // namespace

RETVAL CShaderCompiler::ListLoopUnrolling(CShaderInstructionList* in, CShaderInstructionList* out,
                                          CLoopArray* loops)
{
    const unsigned int count = in->GetInstructionCount();
    const unsigned int records = loops->GetSize();
    RETVAL result = g_cInitRetVal;
    CShaderLoopInformation* current = nullptr;
    uint32_t currentOrdinal = 0;
    uint32_t nextOrdinal = 0;
    uint32_t counter = 0; // loop ends reached since the current loop started
    bool done = false;    // the marked loop has taken its exit
    CIndexStack ordinals;
    CIndexStack counters;
    CShaderInstruction instruction;

    for (unsigned int i = 0; i < count && Succeeded(result);)
    {
        unsigned int next = i + 1;
        bool emit = true;
        switch (PeekOpcode(in, i))
        {
        case SHADER_OPCODE_LOOP:
            if (nextOrdinal >= records)
            {
                result = 2;
                break;
            }
            if (current != nullptr && (!ordinals.Push(currentOrdinal) || !counters.Push(counter)))
            {
                result = 8;
                break;
            }
            currentOrdinal = nextOrdinal++;
            current = loops->GetElement(currentOrdinal);
            counter = 0;
            done = false;
            emit = !IsRewritten(current);
            break;
        case SHADER_OPCODE_ENDLOOP:
        {
            if (current == nullptr)
            {
                result = 2;
                break;
            }
            ++counter;
            if (current->GetUnrollFlag() && !done)
            {
                // Once more through the body; loops met in it get their records again.
                next = current->GetStartInstructionIndex() + 1;
                nextOrdinal = currentOrdinal + 1;
                emit = false;
                break;
            }
            const CShaderLoopInformation* ended = current;
            if (ordinals.IsEmpty())
            {
                current = nullptr;
                counter = 0;
            }
            else
            {
                currentOrdinal = ordinals.Pop();
                current = loops->GetElement(currentOrdinal);
                counter = counters.Pop();
            }
            emit = !IsRewritten(ended);
            break;
        }
        case SHADER_OPCODE_BREAK:
            if (current != nullptr && current->GetIsTrivial() &&
                current->GetIsBreakUnconditional() && current->GetBreakInstructionIndex() == i)
            {
                emit = false;
                next = current->GetEndInstructionIndex();
                // The loops between the break and the loop end are skipped with their records.
                while (nextOrdinal < records &&
                       loops->GetElement(nextOrdinal)->GetStartInstructionIndex() < next)
                {
                    ++nextOrdinal;
                }
            }
            break;
        case SHADER_OPCODE_BREAKC:
            if (current != nullptr && current->GetUnrollFlag() && current->GetIsBreakCanonical() &&
                current->GetBreakInstructionIndex() == i)
            {
                emit = false;
                if (counter >= current->GetConstantIterationCount())
                {
                    next = current->GetEndInstructionIndex();
                    done = true;
                }
            }
            break;
        default:
            break;
        }

        if (Succeeded(result) && emit)
        {
            const CShaderLoopInductionVar* iv =
                current != nullptr && current->GetUnrollFlag() ? current->GetPrimaryIV() : nullptr;
            if (iv != nullptr && iv->GetStepInstructionCount() == 1 &&
                (iv->IsIntType() || iv->IsDwordType()))
            {
                // After the step instruction this copy sees the stepped value.
                const uint64_t k = uint64_t(counter) + (iv->GetStepInstructionIndex() < i ? 1 : 0);
                result = in->GetInstruction(i, instruction);
                if (Succeeded(result))
                {
                    result = FixRelativeAddressing(instruction, *iv, InductionValue(*iv, k))
                                 ? out->AddInstruction(instruction)
                                 : CopyInstruction(in, i, out);
                }
            }
            else
            {
                result = CopyInstruction(in, i, out);
            }
        }
        i = next;
    }
    return result;
}

RETVAL CShaderCompiler::FuncLoopUnrolling(CShaderFunction* function, CShader* shader,
                                          unsigned int limit)
{
    CShaderInstructionList* list = function->GetInstructionList();
    if (list == nullptr || !ListHasOpcodeIn(list, SHADER_OPCODE_LOOP, SHADER_OPCODE_ENDLOOP))
    {
        return g_cInitRetVal; // nothing to describe
    }
    const CShaderDecl* temporaries = shader->GetTemporaryRegisterDeclarations();
    const unsigned int registerCount = temporaries != nullptr ? temporaries->GetMaxNumber() + 1 : 0;

    CLoopArray loops;
    RETVAL result = ListGatherLoopInformation(registerCount, list, &loops);
    bool rewrite = false;
    if (Succeeded(result))
    {
        for (unsigned int k = 0; k < loops.GetSize(); ++k)
        {
            CShaderLoopInformation* loop = loops.GetElement(k);
            const uint64_t length =
                uint32_t(loop->GetEndInstructionIndex() - loop->GetStartInstructionIndex() - 1);
            if (loop->GetHasConstantIterationCount() && loop->IsPrimaryIVPresent() &&
                !loop->GetHasSubLoops() && loop->GetIsBreakCanonical() &&
                length * loop->GetConstantIterationCount() <= limit &&
                FloatPassesAsCounted(*loop->GetPrimaryIV(), loop->GetConstantIterationCount()))
            {
                loop->SetUnrollFlag(true);
            }
            rewrite = rewrite || IsRewritten(loop);
        }
    }
    if (Succeeded(result) && rewrite)
    {
        CShaderInstructionList* unrolled = nullptr;
        result = CShaderInstructionList::Create(unrolled);
        if (Succeeded(result))
        {
            result = ListLoopUnrolling(list, unrolled, &loops);
        }
        if (Succeeded(result))
        {
            result = ReplaceFunctionList(function, unrolled);
        }
        CShaderInstructionList::Delete(unrolled);
    }
    for (unsigned int k = 0; k < loops.GetSize(); ++k)
    {
        CShaderLoopInformation* loop = loops.GetElement(k);
        CShaderLoopInformation::Delete(loop);
    }
    return result;
}

RETVAL CShaderCompiler::LoopUnrolling(CShader* shader, unsigned int limit)
{
    return ForEachFunctionFromLast(shader, [this, shader, limit](CShaderFunction* f)
                                   { return FuncLoopUnrolling(f, shader, limit); });
}
} // namespace GHAL3D
