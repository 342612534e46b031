// Shader compiler throughput: the whole pass order with the default controls over a typical
// 200-instruction shader with four functions (a main function with a four-label switch, a
// call, a conditional call and a plain call; a subroutine returning from inside a loop; one
// with a conditional return; a straight one) ending in END.
//
//   BM_BuildShader              creating the shader and adding its instructions (reference)
//   BM_CompileShader            Compile alone, timed by the clock around it
//   BM_BuildAndCompileShader    both together, nothing paused (no timer overhead)
//   BM_CompileCallChain/d       Compile of a chain of d functions below the main function, each
//                               level calling the next twice and each callee holding a
//                               conditional, for every depth from 4 to 12; "inlined" counts the
//                               main function's instructions afterwards, and the time should
//                               grow no faster than it: "ns_per_inlined", the compile time per
//                               instruction of the inlined main function, should stay level.
//                               From depth 11 on the whole chain exceeds the inliner's size
//                               limit, so less is inlined and the count falls
// Compile time is BM_CompileShader, or the difference of the other two.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "GHAL3D/shader/CGen4ShaderCompiler.h"
#include "GHAL3D/shader/CShaderFunction.h"
#include "GHAL3D/shader/CShaderInstructionList.h"
#include "GHAL3D/shader/CVertexShader.h"

using namespace GHAL3D;

namespace
{
// An operand: register file, number, and swizzle (sources) or write mask (destinations);
// an immediate carries its one value.
struct SOperand
{
    SHADER_REGISTER_FILE file;
    uint32_t number;
    uint32_t selector;
    uint32_t value;
};

SOperand T(uint32_t n, uint32_t selector = 0xE4)
{
    return {SHADER_REGISTER_FILE_TEMP, n, selector, 0};
}
SOperand V(uint32_t n)
{
    return {SHADER_REGISTER_FILE_INPUT, n, 0xE4, 0};
}
SOperand O(uint32_t n, uint32_t mask = 0xF)
{
    return {SHADER_REGISTER_FILE_OUTPUT, n, mask, 0};
}
SOperand Imm(uint32_t value)
{
    return {SHADER_REGISTER_FILE_IMMEDIATE, 1, 0xE4, value};
}

class CProgram
{
public:
    CProgram& Emit(SHADER_OPCODE opcode, std::initializer_list<SOperand> destinations,
                   std::initializer_list<SOperand> sources, uint32_t field = 0, uint32_t label = 0)
    {
        CShaderInstruction in;
        SShaderOpcodeToken header = g_cInitShaderOpcodeToken;
        header.SetOpcode(opcode);
        if (header.HasComparison())
        {
            header.SetComparison(SHADER_COMPARISON(field));
        }
        if (header.HasConditional())
        {
            header.SetConditional(SHADER_CONDITIONAL(field));
        }
        in.SetHeader(header);
        unsigned int d = 0;
        for (const SOperand& o : destinations)
        {
            SShaderDestinationRegisterToken token = g_cInitShaderDestinationRegisterToken;
            token.SetFile(o.file);
            token.SetNumber(o.number);
            token.SetWriteMask(SShaderWriteMask(o.selector));
            in.SetDestinationRegister(d++, token);
        }
        unsigned int s = 0;
        for (const SOperand& o : sources)
        {
            SShaderSourceRegisterToken token = g_cInitShaderSourceRegisterToken;
            token.SetFile(o.file);
            token.SetNumber(o.number);
            token.SetSwizzle(SShaderSwizzle(o.selector));
            in.SetSourceImmediateValue(s, SHADER_CHANNEL_X, &o.value);
            in.SetSourceRegister(s++, token);
        }
        in.SetLabel(label);
        m_code.push_back(in);
        return *this;
    }

    // n arithmetic instructions over temporaries 0 to 15.
    CProgram& Arithmetic(unsigned int n)
    {
        for (unsigned int k = 0; k < n; ++k, ++m_seed)
        {
            const uint32_t r = m_seed % 16;
            const SHADER_OPCODE op = m_seed % 3 == 0   ? SHADER_OPCODE_FMAD
                                     : m_seed % 3 == 1 ? SHADER_OPCODE_FADD
                                                       : SHADER_OPCODE_FMUL;
            if (op == SHADER_OPCODE_FMAD)
            {
                Emit(op, {T(r)}, {T((r + 1) % 16), V(m_seed % 4), T((r + 2) % 16, 0x1B)});
            }
            else
            {
                Emit(op, {T(r)}, {T((r + 3) % 16, 0x00), V(m_seed % 4)});
            }
        }
        return *this;
    }

    const std::vector<CShaderInstruction>& Code() const { return m_code; }

private:
    std::vector<CShaderInstruction> m_code;
    unsigned int m_seed = 0;
};

std::vector<CShaderInstruction> TypicalShader()
{
    CProgram p;
    // main: 80 instructions
    p.Arithmetic(20).Emit(SHADER_OPCODE_CALL, {}, {}, 0, 1);
    p.Emit(SHADER_OPCODE_SWITCH, {}, {T(0, 0x00)});
    for (uint32_t c = 0; c < 3; ++c)
    {
        p.Emit(SHADER_OPCODE_CASE, {}, {Imm(c)}).Arithmetic(8).Emit(SHADER_OPCODE_BREAK, {}, {});
    }
    p.Emit(SHADER_OPCODE_DEFAULT, {}, {}).Arithmetic(8).Emit(SHADER_OPCODE_ENDSWITCH, {}, {});
    p.Emit(SHADER_OPCODE_CALL, {}, {}, 0, 2);
    p.Emit(SHADER_OPCODE_CALLC, {}, {T(1, 0x00)}, SHADER_CONDITIONAL_NONZERO, 3);
    p.Arithmetic(14).Emit(SHADER_OPCODE_MOV, {O(0)}, {T(0)}).Emit(SHADER_OPCODE_RET, {}, {});
    // 1: 34 instructions, a return from inside a loop
    p.Emit(SHADER_OPCODE_LABEL, {}, {}, 0, 1).Arithmetic(10).Emit(SHADER_OPCODE_LOOP, {}, {});
    p.Arithmetic(6).Emit(SHADER_OPCODE_IF_FCMP, {}, {T(2, 0x00), Imm(0)}, SHADER_COMPARISON_GT);
    p.Emit(SHADER_OPCODE_RET, {}, {}).Emit(SHADER_OPCODE_ENDIF, {}, {});
    p.Emit(SHADER_OPCODE_BREAKC, {}, {T(3, 0x00)}, SHADER_CONDITIONAL_ZERO);
    p.Emit(SHADER_OPCODE_ENDLOOP, {}, {}).Arithmetic(10).Emit(SHADER_OPCODE_RET, {}, {});
    // 2: 43 instructions, a conditional return
    p.Emit(SHADER_OPCODE_LABEL, {}, {}, 0, 2).Arithmetic(20);
    p.Emit(SHADER_OPCODE_RETC, {}, {T(4, 0x00)}, SHADER_CONDITIONAL_ZERO).Arithmetic(20);
    p.Emit(SHADER_OPCODE_RET, {}, {});
    // 3: 42 instructions
    p.Emit(SHADER_OPCODE_LABEL, {}, {}, 0, 3).Arithmetic(40).Emit(SHADER_OPCODE_RET, {}, {});
    p.Emit(SHADER_OPCODE_END, {}, {});
    return p.Code();
}

// The main function calls function 1 twice, function k calls function k + 1 twice, and each
// function holds an if/else around a few instructions of arithmetic.
std::vector<CShaderInstruction> CallChain(unsigned int depth)
{
    CProgram p;
    p.Arithmetic(4).Emit(SHADER_OPCODE_CALL, {}, {}, 0, 1).Emit(SHADER_OPCODE_CALL, {}, {}, 0, 1);
    p.Emit(SHADER_OPCODE_MOV, {O(0)}, {T(0)}).Emit(SHADER_OPCODE_RET, {}, {});
    for (uint32_t k = 1; k <= depth; ++k)
    {
        p.Emit(SHADER_OPCODE_LABEL, {}, {}, 0, k).Arithmetic(2);
        p.Emit(SHADER_OPCODE_IF_FCMP, {}, {T(k % 16, 0x00), Imm(0)}, SHADER_COMPARISON_GT);
        p.Arithmetic(2).Emit(SHADER_OPCODE_ELSE, {}, {}).Arithmetic(1);
        p.Emit(SHADER_OPCODE_ENDIF, {}, {});
        if (k < depth)
        {
            p.Emit(SHADER_OPCODE_CALL, {}, {}, 0, k + 1).Emit(SHADER_OPCODE_CALL, {}, {}, 0, k + 1);
        }
        p.Emit(SHADER_OPCODE_RET, {}, {});
    }
    p.Emit(SHADER_OPCODE_END, {}, {});
    return p.Code();
}

CVertexShader* Build(std::vector<CShaderInstruction>& code)
{
    CVertexShader* shader = nullptr;
    CVertexShader::Create(SHADER_VERSION_1, shader);
    shader->DeclareTemporaryRegisters(16);
    for (unsigned int i = 0; i < 4; ++i)
    {
        shader->DeclareInput(i, SHADER_USAGE_NONE, SHADER_MASK_XYZW);
    }
    shader->DeclareOutput(0, SHADER_USAGE_POSITION, 0, SHADER_MASK_XYZW);
    for (CShaderInstruction& in : code)
    {
        shader->AddInstruction(in);
    }
    return shader;
}

void BM_BuildShader(benchmark::State& state)
{
    std::vector<CShaderInstruction> code = TypicalShader();
    for (auto _ : state)
    {
        CVertexShader* shader = Build(code);
        benchmark::DoNotOptimize(shader);
        CVertexShader::Delete(shader);
    }
    state.counters["instructions"] = double(code.size());
}
BENCHMARK(BM_BuildShader)->Unit(benchmark::kMicrosecond);

// Each iteration times Compile alone with the clock; building and deleting are outside it.
void BM_CompileShader(benchmark::State& state)
{
    std::vector<CShaderInstruction> code = TypicalShader();
    CGen4ShaderCompiler* compiler = nullptr;
    CGen4ShaderCompiler::Create(compiler);
    RETVAL result = 1;
    for (auto _ : state)
    {
        CVertexShader* shader = Build(code);
        const auto start = std::chrono::steady_clock::now();
        result &= compiler->Compile(shader, g_cInitShaderCompilerControls);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        CVertexShader::Delete(shader);
    }
    CGen4ShaderCompiler::Delete(compiler);
    if (result != 1)
    {
        state.SkipWithError("the shader does not compile");
    }
}
BENCHMARK(BM_CompileShader)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_BuildAndCompileShader(benchmark::State& state)
{
    std::vector<CShaderInstruction> code = TypicalShader();
    CGen4ShaderCompiler* compiler = nullptr;
    CGen4ShaderCompiler::Create(compiler);
    for (auto _ : state)
    {
        CVertexShader* shader = Build(code);
        benchmark::DoNotOptimize(compiler->Compile(shader, g_cInitShaderCompilerControls));
        CVertexShader::Delete(shader);
    }
    CGen4ShaderCompiler::Delete(compiler);
}
BENCHMARK(BM_BuildAndCompileShader)->Unit(benchmark::kMicrosecond);

void BM_CompileCallChain(benchmark::State& state)
{
    std::vector<CShaderInstruction> code = CallChain(static_cast<unsigned int>(state.range(0)));
    CGen4ShaderCompiler* compiler = nullptr;
    CGen4ShaderCompiler::Create(compiler);
    RETVAL result = 1;
    unsigned int inlined = 0;
    double seconds = 0;
    for (auto _ : state)
    {
        CVertexShader* shader = Build(code);
        const auto start = std::chrono::steady_clock::now();
        result &= compiler->Compile(shader, g_cInitShaderCompilerControls);
        const auto end = std::chrono::steady_clock::now();
        const double elapsed = std::chrono::duration<double>(end - start).count();
        seconds += elapsed;
        state.SetIterationTime(elapsed);
        const CShaderFunction* main = shader->GetFunctionByIndex(0);
        inlined = main != nullptr && main->GetInstructionList() != nullptr
                      ? main->GetInstructionList()->GetInstructionCount()
                      : 0;
        CVertexShader::Delete(shader);
    }
    CGen4ShaderCompiler::Delete(compiler);
    if (result != 1)
    {
        state.SkipWithError("the shader does not compile");
    }
    state.counters["inlined"] = inlined;
    if (inlined != 0 && state.iterations() != 0)
    {
        state.counters["ns_per_inlined"] =
            seconds * 1e9 / double(state.iterations()) / double(inlined);
    }
}
BENCHMARK(BM_CompileCallChain)
    ->DenseRange(4, 12, 1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
} // namespace
