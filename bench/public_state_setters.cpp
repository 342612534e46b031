// Public state processor setter benchmarks: what a bind costs when it changes nothing and when
// it changes the binding, beside a non-inlined empty virtual call in the same run (the setters
// are virtual, so that call is the floor of any of them).
//
//   EmptyVirtualCall                 the floor
//   SetVertexShader, unchanged       object binding of the handle already bound
//   SetSamplerState, unchanged       the same with the slot check
//   SetVertexBufferState, unchanged  surface rebinding of a clean surface (re-activates it)
//   SetVertexShader, changing        two handles in turn: store, version check, dirty flag
//   SetVertexBufferState, changing   two surfaces in turn
//
// Run with --benchmark_repetitions=7 (or more); compare the medians.
#include <memory>

#include <benchmark/benchmark.h>

#include "GHAL3D/CPublicStateProcessor.h"
#include "support/TestStateProcessor.h"

namespace
{
struct EmptyBase
{
    virtual ~EmptyBase() = default;
    virtual void Empty() = 0;
};
struct EmptyImpl : EmptyBase
{
    __attribute__((noinline)) void Empty() override { benchmark::ClobberMemory(); }
};

void BM_EmptyVirtualCall(benchmark::State& state)
{
    EmptyImpl impl;
    EmptyBase* target = &impl;
    benchmark::DoNotOptimize(target);
    for (auto _ : state)
    {
        target->Empty();
    }
}
BENCHMARK(BM_EmptyVirtualCall);

// A processor with two vertex shaders, two sampler states and two buffer views registered
// (handle 1 and 2 of each) and a block current.
struct Processor
{
    gfxtest::TestPublicStateProcessor sp;
    std::unique_ptr<GHAL3D::SStateProcessorContext> block{new GHAL3D::SStateProcessorContext()};
    GHAL3D::CPublicStateProcessor* p = &sp; // called through the interface, as the front end does

    Processor()
    {
        sp.m_Caps.vertexShaders = 1;
        sp.m_Caps.highestShaderVersion = 1;
        sp.m_Caps.unitLimits[GHAL3D::kCapsSamplerSlots] = 16;
        sp.m_Caps.maxVertexBuffers = 17;
        sp.Initialize();
        sp.InitializeStateContext(block.get());
        sp.UseBlock(block.get());
        GHAL3D::CBufferResource::Create(nullptr, 1, 4096, 0x4000, resource);
        for (int i = 0; i < 2; ++i)
        {
            GHAL3D::CVertexShader* shader = nullptr;
            GHAL3D::CVertexShader::Create(GHAL3D::SHADER_VERSION_1, shader);
            sp.CreateVertexShader(shader);
            GHAL3D::CVertexShader::Delete(shader);
            GHAL3D::CSamplerState* sampler = nullptr;
            GHAL3D::CSamplerState::Create(GHAL3D::SAMPLER_STATE_TYPE_STATIC, sampler);
            sp.CreateSamplerState(sampler);
            GHAL3D::CSamplerState::Delete(sampler);
            GHAL3D::CBufferState* view = nullptr;
            GHAL3D::CBufferState::Create(GHAL3D::SURFACE_FORMAT_UNKNOWN, 0, 256, resource, view);
            sp.CreateSurfaceState(view);
            GHAL3D::CBufferState::Delete(view);
        }
        benchmark::DoNotOptimize(p);
    }
    ~Processor()
    {
        sp.Finalize();
        GHAL3D::CBufferResource::Delete(resource);
    }
    GHAL3D::CBufferResource* resource = nullptr;
};

void BM_SetVertexShaderUnchanged(benchmark::State& state)
{
    Processor processor;
    processor.p->SetVertexShader(1);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(processor.p->SetVertexShader(1));
    }
}
BENCHMARK(BM_SetVertexShaderUnchanged);

void BM_SetSamplerStateUnchanged(benchmark::State& state)
{
    Processor processor;
    processor.p->SetSamplerState(1, GHAL3D::SHADER_TYPE_PIXEL, 3);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(processor.p->SetSamplerState(1, GHAL3D::SHADER_TYPE_PIXEL, 3));
    }
}
BENCHMARK(BM_SetSamplerStateUnchanged);

void BM_SetVertexBufferStateUnchanged(benchmark::State& state)
{
    Processor processor;
    processor.p->SetVertexBufferState(1, 0);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(processor.p->SetVertexBufferState(1, 0));
    }
}
BENCHMARK(BM_SetVertexBufferStateUnchanged);

void BM_SetVertexShaderChanging(benchmark::State& state)
{
    Processor processor;
    unsigned int handle = 1;
    for (auto _ : state)
    {
        handle ^= 3; // 1, 2, 1, ...
        benchmark::DoNotOptimize(processor.p->SetVertexShader(handle));
    }
}
BENCHMARK(BM_SetVertexShaderChanging);

void BM_SetVertexBufferStateChanging(benchmark::State& state)
{
    Processor processor;
    unsigned int handle = 1;
    for (auto _ : state)
    {
        handle ^= 3;
        benchmark::DoNotOptimize(processor.p->SetVertexBufferState(handle, 0));
    }
}
BENCHMARK(BM_SetVertexBufferStateChanging);
} // namespace
