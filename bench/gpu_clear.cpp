// gpu_clear.cpp: a full-window clear of 640 x 480 through the stand-in GPU's pixel stage (a
// hand-made SIMD16 constant-colour kernel on the EU interpreter, one thread per 16 pixels,
// render-target writes stored as B8G8R8A8) against a plain loop writing the same pixels.
// Both report pixels per second; the ratio measures the interpreter.
#include <cstdint>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "Platform/GPU/GpuPixels.h"
#include "support/eu/EUImageBuilder.h"

namespace
{
using namespace G4HDL;
using namespace gfxtest;
using namespace gfxtest::eutest;

constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 480;
// 640 pixels of 4 bytes give 2560 bytes per row, with no padding.
constexpr uint32_t kPitch = kWidth * 4;
// In little-endian memory the bytes are 40 80 FF 00: blue 0.25 * 255 rounds to 64, green 0.5 * 255
// to 128, red is 255 and alpha 0.
constexpr uint32_t kColourBGRA = 0x00FF8040; // (1, 0.5, 0.25, 0) stored as B8G8R8A8

// The surface only borrows the vector's storage, so the vector must outlive the stage and must not
// be resized.
PlatformGPU::Surface WindowSurface(std::vector<uint8_t>& bytes)
{
    PlatformGPU::Surface surface;
    surface.type = 1;
    surface.format = 192;
    surface.width = kWidth;
    surface.height = kHeight;
    surface.pitch = kPitch;
    surface.bytesPerPixel = 4;
    surface.bytes = bytes.data();
    surface.size = bytes.size();
    return surface;
}

void BM_StandInGpuClear(benchmark::State& state)
{
    CEUImageBuilder k(7);
    // The message payload is built in M1 to M3: copies of R0 and R1, then the four colour floats
    // side by side in M3.
    NoMask(k.Op(EU_OPCODE_MOV, 8, M(1, UD), R(0, UD)));
    NoMask(k.Op(EU_OPCODE_MOV, 8, M(2, UD), R(1, UD)));
    const float colour[4] = {1.0f, 0.5f, 0.25f, 0.0f};
    for (unsigned int c = 0; c < 4; ++c)
    {
        NoMask(k.Op(EU_OPCODE_MOV, 1, M(3, F, c), Imm(colour[c])));
    }
    k.Send(16, Null(UW), 1, 5,
           k.Descriptors().DataPortWrite(3, 0, true, false, true,
                                         EU_DATA_PORT_WRITE_MESSAGE_TYPE(4), 1, 0));
    const std::vector<SEUInstruction> code = k.Code();
    // The buffer starts at zero, which differs from the clear colour, so the check after the loop
    // notices if nothing was written.
    std::vector<uint8_t> bytes(size_t(kPitch) * kHeight, 0);
    std::vector<PlatformGPU::Surface> surfaces = {WindowSurface(bytes)};
    PlatformGPU::PixelStage stage(7, surfaces);
    for (auto _ : state)
    {
        std::string error;
        // One dispatch covers the window with 640 * 480 / 16 = 19,200 threads.
        if (!stage.Dispatch(code.data(), code.size() * sizeof(SEUInstruction), 16,
                            {0, 0, kWidth, kHeight}, error))
        {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(bytes.data());
    }
    // Checks the first pixel only, outside the timed loop.
    uint32_t first = 0;
    std::memcpy(&first, bytes.data(), 4);
    if (first != kColourBGRA)
    {
        state.SkipWithError("the clear did not store the colour");
    }
    // The cast comes first so the product is 64-bit; at 307,200 pixels per clear, 32 bits would
    // overflow after about 14,000 iterations.
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_StandInGpuClear)->Unit(benchmark::kMillisecond);

void BM_PlainLoopClear(benchmark::State& state)
{
    std::vector<uint8_t> bytes(size_t(kPitch) * kHeight, 0);
    for (auto _ : state)
    {
        for (uint32_t y = 0; y < kHeight; ++y)
        {
            uint8_t* row = bytes.data() + size_t(y) * kPitch;
            for (uint32_t x = 0; x < kWidth; ++x)
            {
                std::memcpy(row + 4 * x, &kColourBGRA, 4);
            }
        }
        // Every pass writes the same values, so these two calls are needed to keep the compiler
        // from dropping the repeated stores.
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_PlainLoopClear)->Unit(benchmark::kMillisecond);
} // namespace
