// Tests of the channel-serial operand layer by values on the LIR evaluator, through the
// channel-serial binder: what the stores write (StoreDestinationRegister, the pixel
// StoreRegister) the loads read back (LoadSourceRegister, LoadDestinationRegister) lane by
// lane, at the scratch places the binder's own layout names, with no two elements,
// components or passes sharing a dword; and the lookup-table form of indexed inputs.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/decomposer/channel-serial/CGen4ChannelSerialShaderDecomposer.h"
#include "GHAL3D/gen4/decomposer/stages/CGen4PixelShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CSILOpcode.h"
#include "GHAL3D/gen4/state/keys/SGen4PixelShaderKernelProgramCacheKey.h"
#include "support/lir/ChannelSerialScene.h"
#include "support/lir/ChannelSerialProbe.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/LIRPassPrograms.h"
#include "support/shader/ShaderIRBuilder.h"

using namespace GHAL3D;
using gfxtest::SEvalVec4;
using lirtest::CChannelSerialBinder;
using lirtest::EPixelShape;
namespace ir = gfxtest::ir;

namespace
{
typedef CGen4ChannelSerialShaderDecomposer CS;
const PLATFORM kFamily7 = {10, 7, 7};
const SGen4LIRInstructionFlags& kFlags = g_cInitGen4LIRInstructionFlags;

// The word a store leaves for component a of pixel x: every one distinct.
uint32_t Word(unsigned int a, unsigned int x)
{
    return 0xA0000000u + 0x100u * a + x;
}

std::vector<uint32_t> Words(const CChannelSerialBinder& b, unsigned int a)
{
    std::vector<uint32_t> words;
    for (unsigned int x = 0; x < b.Pixels(); ++x)
    {
        words.push_back(Word(a, x));
    }
    return words;
}

// Zeroes component a of D(0), pass by pass, between a store and the loads.
void ClearD(const CChannelSerialBinder& b, unsigned int a, lirtest::LIRList& list)
{
    const unsigned int r = b.ExecutionSize() / 8;
    for (unsigned int h = 0; h < b.Passes(); ++h)
    {
        list.Add(lirtest::CS(GEN4_CSIL_OPCODE_MOV_I, b.ExecutionSize())
                     .Dst(lirtest::R(b.Table()->D(0, a, h, 0), r))
                     .Imm(0u));
    }
}

// Pixel x's index register r6: x mod 3 in x, x mod 2 in y.
std::vector<gfxtest::CShaderEvaluator> IndexedPixels(const CChannelSerialBinder& b)
{
    std::vector<gfxtest::CShaderEvaluator> pixels(b.Pixels());
    for (unsigned int x = 0; x < b.Pixels(); ++x)
    {
        pixels[x].SetTemporary(6, SEvalVec4::Words(x % 3, x % 2));
    }
    return pixels;
}
} // namespace

TEST(CGen4ChannelSerialValues, StoresThenLoadsGiveBackEveryLane)
{
    // Where each case's element lives: an array (region >= 0) or the outputs (-1), and the
    // element pixel x reaches.
    struct Case
    {
        const char* name;
        ir::SDestination destination;
        bool source; // the same register can be read as a source
        ir::SOperand operand;
        int array;
        unsigned int (*element)(unsigned int x);
    } const cases[] = {
        {"array element", ir::DIndexed(1, 2), true, ir::Indexed(1, 2), 1,
         [](unsigned int) { return 2u; }},
        {"array by register", ir::DIndexed(1, 1).IndexedBy(SHADER_REGISTER_FILE_TEMP, 6, 0), true,
         ir::Indexed(1, 1).IndexedBy(SHADER_REGISTER_FILE_TEMP, 6, 0), 1,
         [](unsigned int x) { return 1 + x % 3; }},
        {"first array by register", ir::DIndexed(0, 0).IndexedBy(SHADER_REGISTER_FILE_TEMP, 6, 1),
         true, ir::Indexed(0, 0).IndexedBy(SHADER_REGISTER_FILE_TEMP, 6, 1), 0,
         [](unsigned int x) { return x % 2; }},
        {"indexed output", ir::DOut(4), false, ir::R(0), -1, [](unsigned int) { return 4u; }},
        {"output by register", ir::DOut(1).IndexedBy(SHADER_REGISTER_FILE_TEMP, 6, 1), false,
         ir::R(0), -1, [](unsigned int x) { return 1 + x % 2; }},
    };
    for (EPixelShape shape : {EPixelShape::SIMD8, EPixelShape::SIMD16, EPixelShape::SIMD32})
    {
        lirtest::SChannelSerialScene scene(7, {shape, 8, 8, 8, {3, 5}});
        scene.owner.IndexedOutput(1).IndexedOutput(2).IndexedOutput(4);
        const CChannelSerialBinder& b = scene.b;
        CS* cs = scene.cs;
        ASSERT_NE(cs, nullptr);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::to_string(b.Pixels()) + " pixels, " + c.name);
            const CShaderInstruction store = ir::Mov(c.destination, ir::R(0)).Get();
            const CShaderInstruction load = ir::Mov(ir::DR(0), c.operand).Get();
            lirtest::BuiltGraph g;
            for (unsigned int a = 0; a < 4; ++a)
            {
                ASSERT_EQ(cs->StoreDestinationRegister(kFlags, store, 0, a, a, g.list.get()), 1u);
                ClearD(b, a, g.list);
                ASSERT_EQ(cs->LoadDestinationRegister(kFlags, store, 0, a, g.list.get()), 1u);
                if (c.source)
                {
                    ASSERT_EQ(cs->LoadSourceRegister(kFlags, load, 0, a, g.list.get()), 1u);
                }
            }
            g.Build();
            ASSERT_EQ(g.result, 1u);
            lirtest::CLIREvaluator e(b.ExecutionSize());
            const std::vector<gfxtest::CShaderEvaluator> pixels = IndexedPixels(b);
            b.Bind(CChannelSerialBinder::Pointers(pixels), e);
            for (unsigned int a = 0; a < 4; ++a)
            {
                b.SetD(e, 0, a, Words(b, a));
            }
            ASSERT_TRUE(e.Run(*g.graph)) << e.Error();
            for (unsigned int x = 0; x < b.Pixels(); ++x)
            {
                const SEvalVec4 stored = c.array >= 0 ? b.Indexed(e, c.array, c.element(x), x)
                                                      : b.Output(e, c.element(x), x);
                for (unsigned int a = 0; a < 4; ++a)
                {
                    EXPECT_EQ(stored.bits[a], Word(a, x)) << "pixel " << x << " component " << a;
                    EXPECT_EQ(b.D(e, 0, a, x), Word(a, x)) << "pixel " << x << " component " << a;
                    if (c.source)
                    {
                        EXPECT_EQ(b.S(e, 0, a, x), Word(a, x))
                            << "pixel " << x << " component " << a;
                    }
                }
            }
            // One dword of its own for every pixel and component.
            EXPECT_EQ(e.Scratch().size(), 4u * b.Pixels());
        }
    }
}

TEST(CGen4ChannelSerialValues, ElementsComponentsAndPassesNeverShareScratch)
{
    // Every element of both arrays, every component, every pixel stored, each its own value
    // at the binder's place for it.
    for (EPixelShape shape : {EPixelShape::SIMD16, EPixelShape::SIMD32})
    {
        lirtest::SChannelSerialScene scene(7, {shape, 8, 8, 8, {2, 3}});
        const CChannelSerialBinder& b = scene.b;
        CS* cs = scene.cs;
        ASSERT_NE(cs, nullptr);
        const unsigned int sizes[] = {2, 3};
        lirtest::BuiltGraph g;
        lirtest::CLIREvaluator e(b.ExecutionSize());
        const std::vector<gfxtest::CShaderEvaluator> pixels = IndexedPixels(b);
        b.Bind(CChannelSerialBinder::Pointers(pixels), e);
        for (unsigned int a = 0; a < 4; ++a)
        {
            b.SetD(e, 0, a, Words(b, a));
        }
        // The i-th element stored (array by array) gets D plus (i + 1) << 16: an integer add
        // into D before each store.
        unsigned int stores = 0;
        unsigned int element = 0;
        for (unsigned int k = 0; k < 2; ++k)
        {
            for (unsigned int n = 0; n < sizes[k]; ++n)
            {
                const CShaderInstruction store = ir::Mov(ir::DIndexed(k, n), ir::R(0)).Get();
                for (unsigned int a = 0; a < 4; ++a)
                {
                    const unsigned int r = b.ExecutionSize() / 8;
                    for (unsigned int h = 0; h < b.Passes(); ++h)
                    {
                        const unsigned int d = b.Table()->D(0, a, h, 0);
                        g.list.Add(lirtest::CS(GEN4_CSIL_OPCODE_ADD_I, b.ExecutionSize())
                                       .Dst(lirtest::R(d, r))
                                       .Src(lirtest::R(d, r))
                                       .Imm(1u << 16));
                    }
                    ASSERT_EQ(cs->StoreDestinationRegister(kFlags, store, 0, a, a, g.list.get()),
                              1u);
                    ++stores;
                }
                ++element;
            }
        }
        g.Build();
        ASSERT_EQ(g.result, 1u);
        ASSERT_TRUE(e.Run(*g.graph)) << e.Error();
        EXPECT_EQ(element, 5u);
        EXPECT_EQ(e.Scratch().size(), stores * b.Pixels());
        unsigned int i = 0;
        for (unsigned int k = 0; k < 2; ++k)
        {
            for (unsigned int n = 0; n < sizes[k]; ++n, ++i)
            {
                for (unsigned int x = 0; x < b.Pixels(); ++x)
                {
                    const SEvalVec4 v = b.Indexed(e, k, n, x);
                    for (unsigned int a = 0; a < 4; ++a)
                    {
                        EXPECT_EQ(v.bits[a], Word(a, x) + ((i + 1) << 16))
                            << "array " << k << " element " << n << " pixel " << x;
                    }
                }
            }
        }
    }
}

TEST(CGen4ChannelSerialValues, IndexedInputsReadThroughTheLookupTable)
{
    // SIMD8 without scratch inputs: inputs 1-3 are indexed; pixel x reads input 1 + x mod 3
    // (its index r6.x), component by component.
    lirtest::SChannelSerialScene scene(7, {EPixelShape::SIMD8, 8, 8, 8, {}});
    scene.owner.IndexedInput(1).IndexedInput(2).IndexedInput(3).ScratchIndirectInputs(false);
    const CChannelSerialBinder& b = scene.b;
    CS* cs = scene.cs;
    ASSERT_NE(cs, nullptr);
    std::vector<gfxtest::CShaderEvaluator> pixels = IndexedPixels(b);
    for (unsigned int x = 0; x < 8; ++x)
    {
        for (unsigned int n = 0; n < 8; ++n)
        {
            pixels[x].SetInput(n, SEvalVec4::Words(100 * n + x, 100 * n + x + 10, 100 * n + x + 20,
                                                   100 * n + x + 30));
        }
    }
    lirtest::BuiltGraph g;
    // Input 1 plus the index.
    const CShaderInstruction load =
        ir::Mov(ir::DR(0), ir::In(1).IndexedBy(SHADER_REGISTER_FILE_TEMP, 6, 0).Swizzle(0x1B))
            .Get();
    for (unsigned int a = 0; a < 4; ++a)
    {
        ASSERT_EQ(cs->LoadSourceRegister(kFlags, load, 0, a, g.list.get()), 1u);
    }
    g.Build();
    ASSERT_EQ(g.result, 1u);
    lirtest::CLIREvaluator e(8);
    b.Bind(CChannelSerialBinder::Pointers(pixels), e);
    ASSERT_TRUE(e.Run(*g.graph)) << e.Error();
    for (unsigned int x = 0; x < 8; ++x)
    {
        const unsigned int n = 1 + x % 3;
        for (unsigned int a = 0; a < 4; ++a)
        {
            // The swizzle wzyx: channel a reads component 3 - a.
            EXPECT_EQ(b.S(e, 0, a, x), 100 * n + x + 10 * (3 - a)) << x << " " << a;
        }
    }
}

TEST(CGen4ChannelSerialValues, InputsThePixelStoreWritesAreReadByTheIndexedLoad)
{
    // Inputs 2 and 3 are indexed; StoreRegister writes component z of both from D(0, x) and
    // D(1, x); the indexed load of input 2 + r6.x (x mod 3: inputs 2, 3, 4) reads them back,
    // input 4 what the binder left.
    ir::SBuiltPixelShader s({ir::Mov(ir::DOut(0), ir::In(0))},
                            ir::SPixelDecls().Input(0).Output(0).IndexedInputs(2, 4));
    for (EPixelShape shape : {EPixelShape::SIMD16, EPixelShape::SIMD32})
    {
        SGen4PixelShaderKernelProgramCacheKey key{};
        lirtest::SProbeScript probe;
        const unsigned int width = 16;
        // The binder's table, its owner the pixel decomposer made over it.
        CChannelSerialBinder b({shape, 8, 8, 8, {}});
        CGen4PixelShaderDecomposer* d = nullptr;
        ASSERT_EQ(lirtest::CPixelProbe::Create(nullptr, kFamily7, width, s.shader, &key, b.Table(),
                                               probe, d),
                  1u);
        b.SetOwner(d);
        CGen4ChannelSerialShaderDecomposer* cs = d->ChannelSerialDecomposer();
        ASSERT_NE(cs, nullptr);
        ASSERT_TRUE(cs->UsesScratchSpaceIndirectInputs());
        lirtest::BuiltGraph g;
        ASSERT_EQ(d->StoreRegister(g.list.get(), 0, SHADER_CHANNEL_X, SHADER_REGISTER_FILE_INPUT, 2,
                                   SHADER_CHANNEL_Z),
                  1u);
        ASSERT_EQ(d->StoreRegister(g.list.get(), 1, SHADER_CHANNEL_X, SHADER_REGISTER_FILE_INPUT, 3,
                                   SHADER_CHANNEL_Z),
                  1u);
        const CShaderInstruction load =
            ir::Mov(ir::DR(0), ir::In(2).IndexedBy(SHADER_REGISTER_FILE_TEMP, 6, 0).Z()).Get();
        ASSERT_EQ(cs->LoadSourceRegister(kFlags, load, 0, 1, g.list.get()), 1u);
        g.Build();
        ASSERT_EQ(g.result, 1u);
        std::vector<gfxtest::CShaderEvaluator> pixels = IndexedPixels(b);
        for (unsigned int x = 0; x < b.Pixels(); ++x)
        {
            pixels[x].SetInput(4, SEvalVec4::Words(0, 0, 400 + x));
        }
        lirtest::CLIREvaluator e(b.ExecutionSize());
        b.Bind(CChannelSerialBinder::Pointers(pixels), e);
        std::vector<uint32_t> second;
        for (unsigned int x = 0; x < b.Pixels(); ++x)
        {
            second.push_back(300 + x);
        }
        b.SetD(e, 0, 0, Words(b, 0));
        b.SetD(e, 1, 0, second);
        ASSERT_TRUE(e.Run(*g.graph)) << e.Error();
        for (unsigned int x = 0; x < b.Pixels(); ++x)
        {
            const uint32_t want[] = {Word(0, x), 300 + x, 400 + x};
            EXPECT_EQ(b.S(e, 0, 1, x), want[x % 3]) << "pixel " << x;
        }
        CGen4PixelShaderDecomposer::Delete(d);
    }
}
