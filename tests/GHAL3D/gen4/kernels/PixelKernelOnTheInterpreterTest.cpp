// End-to-end runs of compiled pixel kernels: small family-7 shaders through the real compile
// chain of CGen4PixelShaderKernelProgram, the linked kernel run on the EU interpreter from the
// thread's header registers (and, for a shader that samples, a texture behind the sampler),
// and the colour of the render-target write that ends the thread checked pixel by pixel; and
// a compiled kernel dispatched by the stand-in GPU's pixel stage, the surface it stores into
// checked pixel by pixel.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/isa/KernelLibraryTestSupport.h"
#include "GHAL3D/gen4/kernels/CGen4PixelShaderKernelProgram.h"
#include "GHAL3D/gen4/state/keys/SGen4PixelShaderKernelProgramCacheKey.h"
#include "Platform/GPU/GpuPixels.h"
#include "support/FakeGhalInterface.h"
#include "support/eu/EUInterpreter.h"
#include "support/shader/ShaderIRBuilder.h"

using namespace GHAL3D;
using namespace gfxtest::ir;

namespace
{
uint32_t Bits(float f)
{
    uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    return u;
}

// The shader compiled for family 7 with colour writes on, run on the interpreter over 16
// pixels: the render-target write's colour, channel by channel (r, g, b, a of pixel p at
// colour[4 p + c]); empty when the compile or the run fails (with a test failure).
struct SPixelRun
{
    std::vector<uint32_t> colour;
    std::vector<gfxtest::SEUMessage> messages;
};

SPixelRun RunPixels(const Program& program, const SPixelDecls& decls,
                    const gfxtest::CEUSamplerFunction& sampler = nullptr)
{
    SPixelRun out;
    SBuiltPixelShader s(program, decls);
    gfxtest::FakeGhalInterface wa;
    SGen4PixelShaderKernelProgramCacheKey key = {};
    key.NonOrthogonalState.SetColorWriteEnable(true);
    CGen4PixelShaderKernelProgram* kernel = nullptr;
    const RETVAL result =
        CGen4PixelShaderKernelProgram::Create(wa.GlobalData(), gfxtest::KernelFamily(7),
                                              gfxtest::KernelCapsOf(7), s.shader, &key, kernel);
    EXPECT_EQ(result, 1u);
    if (result != 1u)
    {
        return out;
    }
    EXPECT_TRUE(kernel->CompiledFor16PixelDispatch());
    tSTD::CStream<CAllocator>* linked = kernel->GetProgram();
    gfxtest::CEUInterpreter eu(7);
    EXPECT_TRUE(eu.Load(static_cast<const uint8_t*>(linked->GetLinearAddress()) +
                            kernel->GetSIMD16ProgramOffset(),
                        linked->GetUsedSpace() - kernel->GetSIMD16ProgramOffset()))
        << eu.Error();
    if (sampler)
    {
        eu.SetSampler(sampler);
    }
    // The thread's header: r0, and r1 with the four subspans' upper-left pixels.
    eu.SetGRF<uint32_t>(0, 0, {0x11, 0x22, 0, 0x33, 0, 0x44, 0, 0x55});
    eu.SetGRF<uint32_t>(1, 0, {0, 0, 0x00000000, 0x00000002, 0x00020000, 0x00020002, 0, 0xFFFF});
    const gfxtest::EURunResult r = eu.Run();
    EXPECT_EQ(r, gfxtest::EU_RUN_END_OF_THREAD) << eu.Error();
    CGen4PixelShaderKernelProgram::Delete(kernel);
    out.messages = eu.Messages();
    if (r != gfxtest::EU_RUN_END_OF_THREAD || eu.Messages().empty())
    {
        return out;
    }
    const gfxtest::SEUMessage& m = eu.Messages().back();
    EXPECT_EQ(m.Kind, gfxtest::EU_MESSAGE_RENDER_TARGET_WRITE);
    EXPECT_EQ(m.MessageControl & 7, 0u); // SIMD16
    EXPECT_TRUE(m.Header);
    EXPECT_TRUE(m.EndOfThread);
    // The header's copies of r0 and r1.
    EXPECT_EQ(m.Dword(0, 1), 0x22u);
    EXPECT_EQ(m.Dword(1, 4), 0x00020000u);
    // The colour as the render-target write conversion lays a SIMD16 one out: channels r, g,
    // b, a of pixels 0-7 in four registers, then those of pixels 8-15.
    out.colour.resize(64);
    for (unsigned int p = 0; p < 16; ++p)
    {
        for (unsigned int c = 0; c < 4; ++c)
        {
            out.colour[4 * p + c] = m.Dword(2 + c + 4 * (p / 8), p % 8);
        }
    }
    return out;
}
} // namespace

TEST(PixelKernelOnTheInterpreter, AConstantColourReachesEveryPixel)
{
    const SPixelRun run =
        RunPixels({Mov(DR(0), ImmF4(0.25f, 0.5f, 0.75f, 1.0f)), Mov(DOut(0), R(0)), Ret()},
                  SPixelDecls().Output(0).Compiled());
    ASSERT_EQ(run.colour.size(), 64u);
    const uint32_t expected[4] = {Bits(0.25f), Bits(0.5f), Bits(0.75f), Bits(1.0f)};
    for (unsigned int p = 0; p < 16; ++p)
    {
        for (unsigned int c = 0; c < 4; ++c)
        {
            EXPECT_EQ(run.colour[4 * p + c], expected[c]) << "pixel " << p << " channel " << c;
        }
    }
}

TEST(PixelKernelOnTheInterpreter, ArithmeticOnTheColour)
{
    const SPixelRun run =
        RunPixels({Mov(DR(0), ImmF4(0.25f, 0.5f, 0.75f, 1.0f)), Mul(DR(1), R(0), ImmF(2.0f)),
                   Add(DOut(0), R(1), ImmF4(0.5f, -1.0f, 0.0f, -1.5f)), Ret()},
                  SPixelDecls().Output(0).Compiled());
    ASSERT_EQ(run.colour.size(), 64u);
    const uint32_t expected[4] = {Bits(1.0f), Bits(0.0f), Bits(1.5f), Bits(0.5f)};
    for (unsigned int p = 0; p < 16; ++p)
    {
        for (unsigned int c = 0; c < 4; ++c)
        {
            EXPECT_EQ(run.colour[4 * p + c], expected[c]) << "pixel " << p << " channel " << c;
        }
    }
}

TEST(PixelKernelOnTheInterpreter, ASampledTexelBecomesTheColour)
{
    // A 4 x 4 texture sampled at (0.6, 0.3): texel (2, 1) for every pixel.
    gfxtest::SEUTexture texture;
    texture.Width = 4;
    texture.Height = 4;
    texture.Texel = [](uint32_t x, uint32_t y, uint32_t, uint32_t) -> std::array<uint32_t, 5>
    {
        const float f = float(x + 4 * y) / 16.0f;
        return {Bits(f), Bits(f + 1.0f), Bits(f + 2.0f), Bits(1.0f), 0};
    };
    std::vector<unsigned int> bindingTableIndexes;
    const SPixelRun run = RunPixels(
        {Mov(DR(0), ImmF4(0.6f, 0.3f, 0.0f, 0.0f)),
         Op(SHADER_OPCODE_SAMPLE, {DR(1)},
            {R(0), Resource(0), Register(SHADER_REGISTER_FILE_SAMPLER, 0)}),
         Mov(DOut(0), R(1)), Ret()},
        SPixelDecls().Output(0).Resource(0, SHADER_RESOURCE_TYPE_TEXTURE_2D).Sampler(0).Compiled(),
        [&](const gfxtest::SEUMessage& m, gfxtest::SEUTexture& out, std::string&)
        {
            bindingTableIndexes.push_back(m.BindingTableIndex);
            out = texture;
            return true;
        });
    ASSERT_EQ(run.colour.size(), 64u);
    ASSERT_FALSE(bindingTableIndexes.empty());
    const float f = float(2 + 4 * 1) / 16.0f;
    const uint32_t expected[4] = {Bits(f), Bits(f + 1.0f), Bits(f + 2.0f), Bits(1.0f)};
    for (unsigned int p = 0; p < 16; ++p)
    {
        for (unsigned int c = 0; c < 4; ++c)
        {
            EXPECT_EQ(run.colour[4 * p + c], expected[c]) << "pixel " << p << " channel " << c;
        }
    }
    // Every sampler message before the write.
    for (size_t i = 0; i + 1 < run.messages.size(); ++i)
    {
        EXPECT_EQ(run.messages[i].Kind, gfxtest::EU_MESSAGE_SAMPLER);
    }
}

TEST(PixelKernelOnTheInterpreter, ThePixelStageStoresTheCompiledColourInEveryPixel)
{
    // The arithmetic shader's SIMD16 kernel dispatched over an 8 x 2 float surface: every one
    // of the 16 pixels of the thread, the second eight included, holds the colour's own
    // channels.
    SBuiltPixelShader s({Mov(DR(0), ImmF4(0.25f, 0.5f, 0.75f, 1.0f)), Mul(DR(1), R(0), ImmF(2.0f)),
                         Add(DOut(0), R(1), ImmF4(0.5f, -1.0f, 0.0f, -1.5f)), Ret()},
                        SPixelDecls().Output(0).Compiled());
    gfxtest::FakeGhalInterface wa;
    SGen4PixelShaderKernelProgramCacheKey key = {};
    key.NonOrthogonalState.SetColorWriteEnable(true);
    CGen4PixelShaderKernelProgram* kernel = nullptr;
    ASSERT_EQ(CGen4PixelShaderKernelProgram::Create(wa.GlobalData(), gfxtest::KernelFamily(7),
                                                    gfxtest::KernelCapsOf(7), s.shader, &key,
                                                    kernel),
              1u);
    ASSERT_TRUE(kernel->CompiledFor16PixelDispatch());
    std::vector<uint8_t> bytes(size_t(128) * 2, 0xEE);
    PlatformGPU::Surface target;
    target.type = 1;
    target.format = 0; // R32G32B32A32 float
    target.width = 8;
    target.height = 2;
    target.pitch = 128;
    target.bytesPerPixel = 16;
    target.bytes = bytes.data();
    target.size = bytes.size();
    // Every binding-table entry the kernel may name is the target.
    std::vector<PlatformGPU::Surface> surfaces(16, target);
    PlatformGPU::PixelStage stage(7, surfaces);
    tSTD::CStream<CAllocator>* linked = kernel->GetProgram();
    std::string error;
    const bool ran = stage.Dispatch(
        static_cast<const uint8_t*>(linked->GetLinearAddress()) + kernel->GetSIMD16ProgramOffset(),
        linked->GetUsedSpace() - kernel->GetSIMD16ProgramOffset(), 16, {0, 0, 8, 2}, error);
    CGen4PixelShaderKernelProgram::Delete(kernel);
    ASSERT_TRUE(ran) << error;
    EXPECT_EQ(stage.Threads(), 1u);
    const uint32_t expected[4] = {Bits(1.0f), Bits(0.0f), Bits(1.5f), Bits(0.5f)};
    for (unsigned int y = 0; y < 2; ++y)
    {
        for (unsigned int x = 0; x < 8; ++x)
        {
            for (unsigned int c = 0; c < 4; ++c)
            {
                uint32_t stored = 0;
                std::memcpy(&stored, bytes.data() + y * 128 + x * 16 + 4 * c, 4);
                EXPECT_EQ(stored, expected[c]) << "pixel (" << x << ", " << y << ") channel " << c;
            }
        }
    }
}
