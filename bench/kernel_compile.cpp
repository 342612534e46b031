// Kernel compile time: a fragment shader and a vertex shader written in shader IR, compiled to
// the linked kernel through CGen4PixelShaderKernelProgram::Create (and
// CGen4VertexShaderKernelProgram::Create) and released with Delete, for generated programs of
// 100 and of 1,000 IR instructions (the generated programs the kernel-bytes test also
// compiles): arithmetic over a few temporaries, inputs and constants, with a sample (a buffer
// load in the vertex shader) every 50 instructions and an if/else every 50, so that both sizes
// have the same shape and the larger is ten copies of the smaller's pattern.
//
//   BM_CompilePixelShader/<n>    the whole compile of the n-instruction fragment shader
//   BM_CompileVertexShader/<n>   the same for the vertex shader
//
// Counters: "instructions", the linked kernel's EU instructions (a compacted one counts as
// one; the family-7 padding after the last width does not count; a pixel kernel holds every
// width it was compiled for, "simd8" and "simd16"), and "regalloc_share", the
// part of the compile spent in register allocation: the compile chain's register-allocation
// entry wrapped in a timer, and "live_ranges", the live ranges the allocation coloured (the
// largest count of any width's allocation; the interference matrix has n(n-1)/2 bits for n
// of them). The 1,000-instruction compile should take at most 12 times the 100-instruction
// one.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>

#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/gen4/kernels/CGen4PixelShaderCompileSteps.h"
#include "GHAL3D/gen4/kernels/CGen4PixelShaderKernelProgram.h"
#include "GHAL3D/gen4/kernels/CGen4VertexShaderCompileSteps.h"
#include "GHAL3D/gen4/kernels/CGen4VertexShaderKernelProgram.h"
#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
#include "GHAL3D/gen4/state/keys/SGen4PixelShaderKernelProgramCacheKey.h"
#include "GHAL3D/gen4/state/keys/SGen4VertexShaderKernelProgramCacheKey.h"
#include "support/FakeGhalInterface.h"
#include "support/shader/GeneratedShaderProgram.h"
#include "support/shader/ShaderIRBuilder.h"
#include "tSTD/CStream.h"

using namespace GHAL3D;
using namespace gfxtest::ir;

namespace
{
typedef std::chrono::steady_clock Clock;

// An if/else every 50 instructions, as often as the samples.
constexpr unsigned int kIfEvery = 50;

// Nanoseconds spent inside register allocation since the last reset, and the most live ranges
// one allocation ended with.
double g_AllocationNs = 0;
unsigned int g_LiveRanges = 0;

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
        if (symbols != nullptr && symbols->GetNumLiveRanges() > g_LiveRanges)
        {
            g_LiveRanges = symbols->GetNumLiveRanges();
        }
        return result;
    }
};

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
    state.counters["live_ranges"] = g_LiveRanges;
}

void BM_CompilePixelShader(benchmark::State& state)
{
    const unsigned int count = static_cast<unsigned int>(state.range(0));
    CPixelShader* shader = nullptr;
    const SPixelDecls decls = GeneratedPixelDecls();
    const Program program = GenerateShaderProgram(count, true, kIfEvery);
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
    g_LiveRanges = 0;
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
    const SVertexDecls decls = GeneratedVertexDecls();
    const Program program = GenerateShaderProgram(count, false, kIfEvery);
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
    g_LiveRanges = 0;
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
