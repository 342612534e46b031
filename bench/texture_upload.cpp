// Texture upload benchmark: a full load of a 256 x 256 RGBA8 mip-mapped 2D texture (nine
// levels) on the plain-copy path (host pixels already in the stored layout), and a partial load
// of one changed level (level 0), each beside a memcpy of the bytes the load stages, in one
// run, into the stand-in kernel's objects.
//
// The texture's object is idle between loads (no GPU work is pending), so both loads reuse it:
// a full load rewrites the mapped header and copies every level row by row into its place; a
// partial load copies only the changed level. The references copy the same bytes in one
// memcpy per level into a buffer of the staging data's size. What must hold: each load within
// 1.5 times its reference (the per-row copies and the header are the only extra work).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "Common/GLRenderer/Tovik/Gen575/device/g575_library.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_shared.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texture.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_textureupload.h"
#include "Platform/Host/HostTexture.h"
#include "Platform/Kernel/KernelControl.h"

namespace
{
constexpr uint32_t kService = 0x10;
constexpr uint32_t kSize = 256;
constexpr uint32_t kLevels = 9;

struct Scene
{
    GLDSharedRec* shared = nullptr;
    PlatformHost::HostTexture host{1, 3};
    std::vector<std::vector<uint8_t>> pixels;
    GLDTextureRec* texture = nullptr;
    uint64_t stagedBytes = 0;

    Scene()
    {
        PlatformKernel::Reset();
        PlatformKernel::ServiceConfig service;
        service.handle = kService;
        service.configuration[0] = 0x100000;
        PlatformKernel::AddService(service);
        static uint32_t services[1] = {kService};
        static uint8_t flags[1] = {0};
        gldInitializeLibrary(services, flags, 0b1, nullptr, nullptr);
        gldCreateShared(&shared, 0b1, nullptr);
        host.Format(0x8058, 0x80E1, 0x8367).Chain(kSize, kSize, 1, kLevels);
        for (uint32_t l = 0; l < kLevels; ++l)
        {
            const uint32_t s = kSize >> l;
            pixels.emplace_back(static_cast<size_t>(s) * s * 4, static_cast<uint8_t>(l + 1));
            host.Level(0, l).pixels = pixels.back().data();
            stagedBytes += pixels.back().size();
        }
        gldCreateTexture(shared, &texture, host.Record());
        gldLoadTexture(shared, texture);
    }
    ~Scene()
    {
        gldDestroyTexture(shared, texture);
        gldDestroyShared(shared);
        gldTerminateLibrary();
    }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BM_FullLoad(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state)
    {
        gldModifyTexture(scene.shared, scene.texture, 2, 0, 0);
        scene.texture->dirty |= 3;
        benchmark::DoNotOptimize(gldLoadTexture(scene.shared, scene.texture));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * scene.stagedBytes));
}
BENCHMARK(BM_FullLoad)->Unit(benchmark::kMicrosecond);

void BM_FullLoadMemcpy(benchmark::State& state)
{
    Scene& scene = TheScene();
    std::vector<uint8_t> staging(scene.texture->description.word44);
    for (auto _ : state)
    {
        uint8_t* at = staging.data();
        for (const std::vector<uint8_t>& level : scene.pixels)
        {
            std::memcpy(at, level.data(), level.size());
            at += level.size();
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * scene.stagedBytes));
}
BENCHMARK(BM_FullLoadMemcpy)->Unit(benchmark::kMicrosecond);

void BM_PartialLoadOneLevel(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state)
    {
        gldModifyTexture(scene.shared, scene.texture, 4, 0, 0);
        benchmark::DoNotOptimize(gldLoadTexture(scene.shared, scene.texture));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * scene.pixels[0].size()));
}
BENCHMARK(BM_PartialLoadOneLevel)->Unit(benchmark::kMicrosecond);

void BM_PartialLoadMemcpy(benchmark::State& state)
{
    Scene& scene = TheScene();
    std::vector<uint8_t> staging(scene.texture->description.word44);
    for (auto _ : state)
    {
        std::memcpy(staging.data(), scene.pixels[0].data(), scene.pixels[0].size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * scene.pixels[0].size()));
}
BENCHMARK(BM_PartialLoadMemcpy)->Unit(benchmark::kMicrosecond);
} // namespace
