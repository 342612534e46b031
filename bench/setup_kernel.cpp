// setup_kernel: time to build one triangle setup kernel (Create through Initialize: layout,
// code, dependency and compaction passes, then Delete) for a key with 16 attribute slots on
// every core family (the argument), with and without constant attributes (the jump table
// keeps the kernel uncompacted), and the line and point kernels of the same key on family 7.
#include <cstdint>

#include <benchmark/benchmark.h>

#include "GHAL3D/gen4/kernels/CGen4SetupKernelProgram.h"
#include "GHAL3D/gen4/state/keys/SGen4SetupKernelProgramCacheKey.h"

using namespace G4HDL;
using namespace GHAL3D;

namespace
{
const S3DKernelHardwareCapabilities& Caps(unsigned int family)
{
    switch (family)
    {
    case 3:
        return g_cGen4_0HwCaps.Kernel;
    case 4:
        return g_cGen4_5HwCaps.Kernel;
    case 6:
        return g_cGen5_5HwCaps.Kernel;
    default:
        return g_cGen5_75HwCaps.Kernel;
    }
}

void SetElement(SURBElementDeclExt& e, SHADER_USAGE usage, unsigned int index,
                SHADER_INTERPOLATION_MODE mode)
{
    e = SURBElementDeclExt{};
    e.SetEnable(true, true, true, true);
    for (unsigned int c = 0; c < 4; ++c)
    {
        e.SetUsage(static_cast<SHADER_CHANNEL>(c), usage);
    }
    e.SetUsageIndex(SHADER_CHANNEL_X, index);
    e.SetInterpolationMode(mode);
}

// The position and 15 texture coordinates and colours, all read by the pixel shader: 16
// slots, 16 records (8 pairs). Perspective coordinates; with flat, every fourth one constant.
SGen4SetupKernelProgramCacheKey Key(unsigned int geometry, bool flat)
{
    SGen4SetupKernelProgramCacheKey key = {};
    SetElement(key.PreUnitOutput.Elements[0], SHADER_USAGE_POSITION, 0,
               SHADER_INTERPOLATION_MODE_NONE);
    for (unsigned int e = 1; e < 16; ++e)
    {
        const SHADER_USAGE usage =
            e % 5 == 0 ? SHADER_USAGE_COLOR : SHADER_USAGE_TEXTURE_COORDINATE;
        const SHADER_INTERPOLATION_MODE mode = flat && e % 4 == 0
                                                   ? SHADER_INTERPOLATION_MODE_CONSTANT
                                                   : SHADER_INTERPOLATION_MODE_SMOOTH;
        SetElement(key.PreUnitOutput.Elements[e], usage, e, SHADER_INTERPOLATION_MODE_NONE);
        SetElement(key.PostUnitInput.Elements[e], usage, e, mode);
    }
    key.NonOrthogonalState.SetPrimitiveGeometry(static_cast<GEOMETRY_TYPE>(geometry));
    return key;
}

void Build(benchmark::State& state, unsigned int geometry, bool flat)
{
    const unsigned int family = static_cast<unsigned int>(state.range(0));
    const SGen4SetupKernelProgramCacheKey key = Key(geometry, flat);
    for (auto _ : state)
    {
        CGen4SetupKernelProgram* program = nullptr;
        const RETVAL result =
            CGen4SetupKernelProgram::Create(nullptr, PLATFORM{10, 7, family}, Caps(family), nullptr,
                                            nullptr, nullptr, &key, nullptr, program);
        if (result != 1)
        {
            state.SkipWithError("the kernel did not build");
            break;
        }
        benchmark::DoNotOptimize(program);
        CGen4SetupKernelProgram::Delete(program);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_TriangleSetupKernel(benchmark::State& state)
{
    Build(state, 2, false);
}

void BM_TriangleSetupKernelFlat(benchmark::State& state)
{
    Build(state, 2, true);
}

void BM_LineSetupKernel(benchmark::State& state)
{
    Build(state, 1, false);
}

void BM_PointSetupKernel(benchmark::State& state)
{
    Build(state, 0, false);
}
} // namespace

BENCHMARK(BM_TriangleSetupKernel)->Arg(3)->Arg(4)->Arg(6)->Arg(7)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TriangleSetupKernelFlat)->Arg(3)->Arg(7)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LineSetupKernel)->Arg(7)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PointSetupKernel)->Arg(7)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
