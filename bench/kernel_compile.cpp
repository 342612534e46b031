// Kernel compile time: a fragment shader and a vertex shader written in shader IR, compiled to
// the linked kernel through CGen4PixelShaderKernelProgram::Create (and
// CGen4VertexShaderKernelProgram::Create) and released with Delete, for generated programs of
// 100 and of 1,000 IR instructions: arithmetic over a few temporaries, inputs and constants, a
// sample every 50 instructions and an if/else every 100.
//
//   BM_CompilePixelShader/<n>    the whole compile of the n-instruction fragment shader
//   BM_CompileVertexShader/<n>   the same for the vertex shader
//
// Counters: "instructions", the linked kernel's EU instructions (a compacted one counts as
// one; the family-7 padding after the last width does not count; a pixel kernel holds every
// width it was compiled for, "simd8" and "simd16"), and "regalloc_share", the
// part of the compile spent in register allocation: the compile chain's register-allocation
// entry wrapped in a timer. The 1,000-instruction compile should take at most 12 times the
// 100-instruction one.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>

#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/gen4/kernels/CGen4PixelShaderCompileSteps.h"
#include "GHAL3D/gen4/kernels/CGen4PixelShaderKernelProgram.h"
#include "GHAL3D/gen4/kernels/CGen4VertexShaderCompileSteps.h"
#include "GHAL3D/gen4/kernels/CGen4VertexShaderKernelProgram.h"
#include "GHAL3D/gen4/state/cache/SGen4PixelShaderKernelProgramCacheKey.h"
#include "GHAL3D/gen4/state/cache/SGen4VertexShaderKernelProgramCacheKey.h"
#include "support/FakeGhalInterface.h"
#include "support/shader/ShaderIRBuilder.h"
#include "tSTD/CStream.h"

using namespace GHAL3D;
using namespace gfxtest::ir;

namespace
{
typedef std::chrono::steady_clock Clock;

// Nanoseconds spent inside register allocation since the last reset.
double g_AllocationNs = 0;

template <class Steps> class CTimedAllocation : public Steps
{
public:
    RETVAL VirtualRegistersToRegisters(
        CGen4KernelFunctionList& list, CGen4EURegisterAllocator* allocator, bool spillAllowed,
        CGen4ShaderDecomposer* decomposer, CGen4ShaderSymbolTable* symbols,
        const G4HDL::S3DKernelHardwareCapabilities& caps, unsigned int grfBudget,
        unsigned int granule, unsigned int flagColors, bool& spilled, unsigned int& registersUsed,
        unsigned int& flagRegistersUsed) override
    {
        const Clock::time_point start = Clock::now();
        const RETVAL result = Steps::VirtualRegistersToRegisters(
            list, allocator, spillAllowed, decomposer, symbols, caps, grfBudget, granule,
            flagColors, spilled, registersUsed, flagRegistersUsed);
        g_AllocationNs += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        return result;
    }
};

// The generated body: `count` instructions, a sample every 50 (pixel shaders; the vertex
// shader fetches from its buffer resource) and an if/else of two instructions every 100.
Program Generate(unsigned int count, bool pixel)
{
    Program p;
    p.push_back(Mov(DR(0), In(0)));
    p.push_back(Mov(DR(1), In(1)));
    p.push_back(Mov(DR(2), C(0)));
    p.push_back(Mul(DR(3), In(0), C(1)));
    // The closing output writes: one for a pixel shader, two for a vertex shader.
    const unsigned int body = pixel ? count - 1 : count - 2;
    unsigned int i = 0;
    while (p.size() < body)
    {
        ++i;
        const uint32_t a = i % 6;
        const uint32_t b = (i * 5 + 1) % 6;
        const uint32_t d = (i * 7 + 3) % 6;
        if (i % 100 == 0 && p.size() + 5 <= body)
        {
            p.push_back(IfCmp(SHADER_OPCODE_IF_FCMP, SHADER_COMPARISON_GT, R(a).X(), R(b).Y()));
            p.push_back(Add(DR(d), R(a), C(i % 4)));
            p.push_back(Else());
            p.push_back(Mul(DR(d), R(b), C((i + 1) % 4)));
            p.push_back(EndIf());
            continue;
        }
        if (i % 50 == 0)
        {
            if (pixel)
            {
                p.push_back(Op(SHADER_OPCODE_SAMPLE, {DR(d)},
                               {R(a), Resource(0), Register(SHADER_REGISTER_FILE_SAMPLER, 0)}));
            }
            else
            {
                p.push_back(Op(SHADER_OPCODE_LD, {DR(d)}, {R(a), Resource(0)}));
            }
            continue;
        }
        switch (i % 8)
        {
        case 0:
            p.push_back(Op(SHADER_OPCODE_FMAD, {DR(d)}, {R(a), C(i % 4), R(b)}));
            break;
        case 1:
            p.push_back(Mul(DR(d), R(a), R(b).Swizzle(0x1B)));
            break;
        case 2:
            p.push_back(Add(DR(d), R(a), In(i % 2)));
            break;
        case 3:
            p.push_back(Op(SHADER_OPCODE_FDP4, {DR(d, 0x1)}, {R(a), C(i % 4)}));
            break;
        case 4:
            p.push_back(Op(SHADER_OPCODE_FMAX, {DR(d)}, {R(a), R(b).Neg()}));
            break;
        case 5:
            p.push_back(Op(SHADER_OPCODE_FRSQ, {DR(d, 0x2)}, {R(a).Abs().X()}));
            break;
        case 6:
            p.push_back(Op(SHADER_OPCODE_FDP3, {DR(d, 0x4)}, {R(a), R(b)}));
            break;
        default:
            p.push_back(Op(SHADER_OPCODE_FMIN, {DR(d)}, {R(a), ImmF(4.0f)}));
            break;
        }
    }
    p.push_back(Add(DOut(0), R(0), R(3)));
    if (!pixel)
    {
        p.push_back(Mov(DOut(1), R(4)));
    }
    return p;
}

// EU instructions of the kernel bytes: 8 bytes for a compacted one (bit 29 of its first
// dword), else 16; the zero padding after the last instruction is not counted.
unsigned int CountInstructions(const uint8_t* bytes, size_t size)
{
    unsigned int count = 0;
    unsigned int counted = 0;
    size_t at = 0;
    while (at + 8 <= size)
    {
        uint32_t dword0 = 0;
        std::memcpy(&dword0, bytes + at, 4);
        const size_t length = (dword0 >> 29 & 1) != 0 ? 8 : 16;
        bool zero = true;
        for (size_t k = 0; k < length && at + k < size; ++k)
        {
            zero = zero && bytes[at + k] == 0;
        }
        ++count;
        if (!zero)
        {
            counted = count;
        }
        at += length;
    }
    return counted;
}

void ReportPhases(benchmark::State& state, double compileNs, unsigned int instructions)
{
    state.counters["instructions"] = instructions;
    state.counters["regalloc_share"] = compileNs > 0 ? g_AllocationNs / compileNs : 0;
}

void BM_CompilePixelShader(benchmark::State& state)
{
    const unsigned int count = static_cast<unsigned int>(state.range(0));
    CPixelShader* shader = nullptr;
    SPixelDecls decls;
    decls.Input(0, SHADER_USAGE_COLOR, SHADER_INTERPOLATION_MODE_SMOOTH)
        .Input(1, SHADER_USAGE_TEXTURE_COORDINATE, SHADER_INTERPOLATION_MODE_SMOOTH)
        .Output(0)
        .Resource(0, SHADER_RESOURCE_TYPE_TEXTURE_2D)
        .Sampler(0);
    const Program program = Generate(count, true);
    if (BuildPixelShader(program, decls, shader) != 1)
    {
        state.SkipWithError("the shader does not build");
        return;
    }
    // The constants, then the declarations sealed as the compiler's front end leaves them.
    for (unsigned int c = 0; c < 4; ++c)
    {
        shader->DeclareConstantRegister(c);
    }
    if (shader->PostCompile() != 1)
    {
        state.SkipWithError("the shader does not build");
        CPixelShader::Delete(shader);
        return;
    }
    gfxtest::FakeGhalInterface wa;
    SGen4PixelShaderKernelProgramCacheKey key = {};
    key.NonOrthogonalState.SetColorWriteEnable(true);
    CTimedAllocation<CGen4PixelShaderCompileSteps> steps;
    CGen4PixelShaderCompileSteps::Scope scope(steps);
    const PLATFORM platform{10, 7, 7};
    unsigned int instructions = 0;
    unsigned int simd8 = 0;
    unsigned int simd16 = 0;
    double compileNs = 0;
    g_AllocationNs = 0;
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        CGen4PixelShaderKernelProgram* kernel = nullptr;
        const RETVAL result = CGen4PixelShaderKernelProgram::Create(
            wa.GlobalData(), platform, G4HDL::g_cGen5_75HwCaps.Kernel, shader, &key, kernel);
        if (result != 1)
        {
            state.SkipWithError("the shader does not compile");
            break;
        }
        if (instructions == 0)
        {
            tSTD::CStream<CAllocator>* linked = kernel->GetProgram();
            instructions = CountInstructions(
                static_cast<const uint8_t*>(linked->GetLinearAddress()), linked->GetUsedSpace());
            simd8 = kernel->CompiledFor8PixelDispatch() ? 1 : 0;
            simd16 = kernel->CompiledFor16PixelDispatch() ? 1 : 0;
        }
        CGen4PixelShaderKernelProgram::Delete(kernel);
        compileNs += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    }
    ReportPhases(state, compileNs, instructions);
    state.counters["ir_instructions"] = static_cast<double>(program.size());
    state.counters["simd8"] = simd8;
    state.counters["simd16"] = simd16;
    CPixelShader::Delete(shader);
}

void BM_CompileVertexShader(benchmark::State& state)
{
    const unsigned int count = static_cast<unsigned int>(state.range(0));
    CVertexShader* shader = nullptr;
    SVertexDecls decls;
    decls.Input(0, SHADER_USAGE_POSITION)
        .Input(1, SHADER_USAGE_COLOR)
        .Output(0, SHADER_USAGE_POSITION)
        .Output(1, SHADER_USAGE_COLOR)
        .Resource(0, SHADER_RESOURCE_TYPE_BUFFER);
    const Program program = Generate(count, false);
    if (BuildVertexShader(program, decls, shader) != 1)
    {
        state.SkipWithError("the shader does not build");
        return;
    }
    for (unsigned int c = 0; c < 4; ++c)
    {
        shader->DeclareConstantRegister(c);
    }
    gfxtest::FakeGhalInterface wa;
    SGen4VertexShaderKernelProgramCacheKey key = {};
    key.NonOrthogonalState.SetWriteVertexHeaderEnable(true);
    CTimedAllocation<CGen4VertexShaderCompileSteps> steps;
    CGen4VertexShaderCompileSteps::Scope scope(steps);
    const PLATFORM platform{10, 7, 7};
    unsigned int instructions = 0;
    double compileNs = 0;
    g_AllocationNs = 0;
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        CGen4VertexShaderKernelProgram* kernel = nullptr;
        const RETVAL result = CGen4VertexShaderKernelProgram::Create(
            wa.GlobalData(), platform, G4HDL::g_cGen5_75HwCaps.Kernel, shader, &key, kernel);
        if (result != 1)
        {
            state.SkipWithError("the shader does not compile");
            break;
        }
        if (instructions == 0)
        {
            tSTD::CStream<CAllocator>* linked = kernel->GetProgram();
            instructions = CountInstructions(
                static_cast<const uint8_t*>(linked->GetLinearAddress()), linked->GetUsedSpace());
        }
        CGen4VertexShaderKernelProgram::Delete(kernel);
        compileNs += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    }
    ReportPhases(state, compileNs, instructions);
    state.counters["ir_instructions"] = static_cast<double>(program.size());
    CVertexShader::Delete(shader);
}
} // namespace

BENCHMARK(BM_CompilePixelShader)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompileVertexShader)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
