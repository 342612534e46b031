// Tests of the pixel payload layout and the register numbering of one width's symbol table:
// the worked layouts, the constant window, the setup data of position, barycentric
// parameters, clip distances and inputs, the flow-control stack, the virtual registers in
// their order, the scratch counts, and the payload start of one and two halves. Every
// expected number is counted by hand from the layout rules.
#include <gtest/gtest.h>

#include "GHAL3D/gen4/isa/KernelLibraryTestSupport.h"
#include "GHAL3D/gen4/kernels/CGen4PixelShaderKernelProgram.h"
#include "GHAL3D/gen4/lir/core/CGen4PixelShaderSymbolTable.h"
#include "GHAL3D/gen4/state/keys/SGen4PixelShaderKernelProgramCacheKey.h"
#include "support/FakeGhalInterface.h"
#include "support/lir/LIRShaderFunctions.h"
#include "support/shader/ShaderIRBuilder.h"

using namespace GHAL3D;
using namespace gfxtest::ir;

namespace
{
enum EKeyItem : unsigned int
{
    kSourceDepth = 1,
    kAntialiasAlpha = 2,
    kDestinationStencil = 4,
    kDestinationDepth = 8,
    kFog = 16,
};

// A key with the payload items asked for and no position input.
SGen4PixelShaderKernelProgramCacheKey KeyWith(unsigned int items)
{
    SGen4PixelShaderKernelProgramCacheKey key = {};
    SGen4PixelShaderKernelProgramCacheKey::SNonOrthogonalState& s = key.NonOrthogonalState;
    s.SetSourceDepthPresent((items & kSourceDepth) != 0);
    s.SetAntialiasAlphaPresent((items & kAntialiasAlpha) != 0);
    s.SetDestinationStencilPresent((items & kDestinationStencil) != 0);
    s.SetDestinationDepthPresent((items & kDestinationDepth) != 0);
    s.SetFogEnable((items & kFog) != 0);
    key.PreUnitOutput.SetPositionIndex(SGen4PixelShaderKernelProgramCacheKey::NO_POSITION_INPUT);
    return key;
}

// One width's symbol table of a family-7 program, loaded; both go at the end of the scope.
struct SLoadedTable
{
    gfxtest::FakeGhalInterface wa;
    CGen5_75PixelShaderKernelProgram* program = nullptr;
    CGen4PixelShaderSymbolTable* t = nullptr;

    SLoadedTable(const CPixelShader* shader, const SGen4PixelShaderKernelProgramCacheKey& key,
                 unsigned int passes, unsigned int regSize, unsigned int temporaries = 0,
                 unsigned int inputs = 0, unsigned int outputs = 0, unsigned int arrays = 0)
    {
        program = new CGen5_75PixelShaderKernelProgram(wa.GlobalData(), gfxtest::KernelFamily(7),
                                                       gfxtest::KernelCapsOf(7), shader, &key);
        program->Acquire();
        EXPECT_EQ(CGen4PixelShaderSymbolTable::Create(passes, regSize, temporaries, inputs, outputs,
                                                      arrays, t),
                  1u);
        if (t != nullptr)
        {
            EXPECT_EQ(program->LoadShaderSymbolTable(*t), 1u);
        }
    }
    ~SLoadedTable()
    {
        CGen4PixelShaderSymbolTable::Delete(t);
        program->Release();
    }
    SLoadedTable(const SLoadedTable&) = delete;
    SLoadedTable& operator=(const SLoadedTable&) = delete;
    CGen4PixelShaderSymbolTable* operator->() const { return t; }
};

Program Empty()
{
    return {Ret()};
}
} // namespace

// One pass with every payload item, the position read and constants 0 to 3.
TEST(CGen4PixelShaderPayload, WorkedLayoutOfOnePass)
{
    SBuiltPixelShader s(Empty(), SPixelDecls().Input(0, SHADER_USAGE_POSITION));
    s.shader->DeclareConstantRegister(0);
    s.shader->DeclareConstantRegister(3);
    const SGen4PixelShaderKernelProgramCacheKey key =
        KeyWith(kSourceDepth | kAntialiasAlpha | kDestinationDepth);
    SLoadedTable t(s.shader, key, 1, 2, 0, 1);
    EXPECT_EQ(t->PayloadR0(0), 0u);
    EXPECT_EQ(t->PayloadR1(0), 1u);
    EXPECT_EQ(t->InterpolatedDepth(0, 0), 2u);
    EXPECT_EQ(t->InterpolatedDepth(0, 1), 3u);
    EXPECT_EQ(t->AntialiasAlphaDestinationStencil(0), 4u);
    EXPECT_EQ(t->DestinationDepth(0, 0), 5u);
    EXPECT_EQ(t->DestinationDepth(0, 1), 6u);
    // 7 registers rounded up to 8.
    EXPECT_EQ(t.program->GetURBPayloadStartRegister(), 8u);
    EXPECT_EQ(t.program->GetDispatchGRFStartRegister(1), 8u);
    EXPECT_EQ(t->RenderTargetConstants(), 8u);
    EXPECT_EQ(t->FogConstants(), 9u);
    EXPECT_EQ(t->ConstantRegister(0), 10u);
    EXPECT_EQ(t->ConstantRegister(1), 10u);
    EXPECT_EQ(t->ConstantRegister(2), 11u);
    EXPECT_EQ(t->ConstantRegister(3), 11u);
    EXPECT_EQ(t.program->GetConstantURBEntryReadOffset(), 0u);
    EXPECT_EQ(t.program->GetConstantURBEntryReadLength(), 4u);
    // The position setup register follows the last constant pair; the position input shares it.
    for (unsigned int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(t->PositionInterpolant(i), 12u);
        EXPECT_EQ(t->InputInterpolant(0, i), 12u);
    }
    EXPECT_EQ(t.program->GetURBEntryReadOffset(), 1u);
    EXPECT_EQ(t.program->GetURBEntryReadLength(), 1u);
    EXPECT_EQ(t.program->GetDepthCoefficientURBReadOffset(), 1u);
    EXPECT_EQ(t->GetNumPayloadGRFRegisters(), 13u);
}

// Two passes: the second half's pixel data continues at 7 to 12, the start rounds to 16.
TEST(CGen4PixelShaderPayload, WorkedLayoutOfTwoPasses)
{
    SBuiltPixelShader s(Empty());
    const SGen4PixelShaderKernelProgramCacheKey key =
        KeyWith(kSourceDepth | kDestinationStencil | kDestinationDepth);
    SLoadedTable t(s.shader, key, 2, 2);
    EXPECT_EQ(t->PayloadR1(0), 1u);
    EXPECT_EQ(t->PayloadR1(1), 7u);
    EXPECT_EQ(t->InterpolatedDepth(1, 0), 8u);
    EXPECT_EQ(t->InterpolatedDepth(1, 1), 9u);
    EXPECT_EQ(t->AntialiasAlphaDestinationStencil(1), 10u);
    EXPECT_EQ(t->DestinationDepth(1, 0), 11u);
    EXPECT_EQ(t->DestinationDepth(1, 1), 12u);
    EXPECT_EQ(t.program->GetURBPayloadStartRegister(), 16u);
    EXPECT_EQ(t.program->GetDispatchGRFStartRegister(2), 8u);
    EXPECT_EQ(t.program->GetDispatchGRFStartRegister(1), 8u);
    // Nothing read: no constant window; the position is the first register after the start.
    EXPECT_EQ(t.program->GetConstantURBEntryReadOffset(), 0u);
    EXPECT_EQ(t.program->GetConstantURBEntryReadLength(), 0u);
    EXPECT_EQ(t->PositionInterpolant(0), 16u);
    EXPECT_EQ(t.program->GetDepthCoefficientURBReadOffset(), 1u);
}

// The payload start per number of halves: 1 + n x (1 + items), rounded up to 2n, over n.
TEST(CGen4PixelShaderPayload, DispatchStartRegister)
{
    struct SCase
    {
        unsigned int items;
        unsigned int one;
        unsigned int two;
    };
    const SCase cases[] = {
        {0, 2, 2},                                                  // 2 -> 2; 3 -> 4
        {kSourceDepth, 4, 4},                                       // 4; 7 -> 8
        {kAntialiasAlpha, 4, 4},                                    // 3 -> 4; 5 -> 8
        {kDestinationStencil | kDestinationDepth, 6, 6},            // 5 -> 6; 9 -> 12
        {kSourceDepth | kAntialiasAlpha, 6, 6},                     // 5 -> 6; 9 -> 12
        {kSourceDepth | kDestinationDepth, 6, 6},                   // 6; 11 -> 12
        {kSourceDepth | kAntialiasAlpha | kDestinationDepth, 8, 8}, // 7 -> 8; 13 -> 16
    };
    SBuiltPixelShader s(Empty());
    gfxtest::FakeGhalInterface wa;
    for (const SCase& c : cases)
    {
        const SGen4PixelShaderKernelProgramCacheKey key = KeyWith(c.items);
        CGen5_75PixelShaderKernelProgram* program = new CGen5_75PixelShaderKernelProgram(
            wa.GlobalData(), gfxtest::KernelFamily(7), gfxtest::KernelCapsOf(7), s.shader, &key);
        program->Acquire();
        EXPECT_EQ(program->GetDispatchGRFStartRegister(1), c.one) << c.items;
        EXPECT_EQ(program->GetDispatchGRFStartRegister(2), c.two) << c.items;
        program->Release();
    }
}

// The constant window: registers not read move its start, leading pairs without a declared
// constant are skipped only while nothing else is read.
TEST(CGen4PixelShaderPayload, ConstantWindow)
{
    struct SCase
    {
        const char* name;
        bool position;
        bool fog;
        bool alphaTest;
        bool mrt;
        std::vector<unsigned int> constants;
        unsigned int offset;
        unsigned int length;
    };
    const SCase cases[] = {
        {"nothing read", false, false, false, false, {}, 0, 0},
        {"fog without position", false, true, false, false, {}, 1, 1},
        {"only constant 5", false, false, false, false, {5}, 4, 1},
        {"fog and constant 5", false, true, false, false, {5}, 1, 4},
        {"position alone", true, false, false, false, {}, 0, 2},
        {"alpha test with MRT", false, false, true, true, {}, 1, 1},
        {"alpha test alone", false, false, true, false, {}, 0, 0},
        {"constants 2 and 7", false, false, false, false, {2, 7}, 3, 3},
    };
    for (const SCase& c : cases)
    {
        SPixelDecls decls;
        if (c.position)
        {
            decls.Input(0, SHADER_USAGE_POSITION);
        }
        SBuiltPixelShader s(Empty(), decls);
        for (unsigned int n : c.constants)
        {
            s.shader->DeclareConstantRegister(n);
        }
        SGen4PixelShaderKernelProgramCacheKey key = KeyWith(c.fog ? unsigned(kFog) : 0u);
        key.NonOrthogonalState.SetAlphaTestEnable(c.alphaTest);
        key.NonOrthogonalState.SetMrtEnable(c.mrt);
        SLoadedTable t(s.shader, key, 1, 1, 0, c.position ? 1 : 0);
        EXPECT_EQ(t.program->GetConstantURBEntryReadOffset(), c.offset) << c.name;
        EXPECT_EQ(t.program->GetConstantURBEntryReadLength(), c.length) << c.name;
        // The payload starts at 2; the window's registers follow it.
        EXPECT_EQ(t->PositionInterpolant(0), 2 + c.length) << c.name;
    }
    {
        // Only constant 5: pair 4-5 is the window's one register; pairs 0-1 and 2-3 are not read.
        SBuiltPixelShader s(Empty());
        s.shader->DeclareConstantRegister(5);
        SLoadedTable t(s.shader, KeyWith(0), 1, 1);
        EXPECT_EQ(t->ConstantRegister(4), 2u);
        EXPECT_EQ(t->ConstantRegister(5), 2u);
        EXPECT_EQ(t->ConstantRegister(0), CGen4ShaderSymbolTable::kNoConstantRegister);
    }
    {
        // Fog read first: every pair from 0 follows the fog constants.
        SBuiltPixelShader s(Empty());
        s.shader->DeclareConstantRegister(5);
        SLoadedTable t(s.shader, KeyWith(kFog), 1, 1);
        EXPECT_EQ(t->FogConstants(), 2u);
        EXPECT_EQ(t->ConstantRegister(0), 3u);
        EXPECT_EQ(t->ConstantRegister(2), 4u);
        EXPECT_EQ(t->ConstantRegister(5), 5u);
    }
}

// Setup data: the position, the barycentric pair, two of three clip-distance registers, the
// inputs that share them and the ones of their own, and the fog coordinate not declared.
TEST(CGen4PixelShaderPayload, SetupDataOfPositionClipDistancesAndInputs)
{
    SBuiltPixelShader s(Empty(), SPixelDecls()
                                     .Input(0, SHADER_USAGE_POSITION)
                                     .Input(1, SHADER_USAGE_CLIP_DISTANCE,
                                            SHADER_INTERPOLATION_MODE_DEFAULT, SHADER_MASK_XYZW, 1)
                                     .Input(2, SHADER_USAGE_CLIP_DISTANCE,
                                            SHADER_INTERPOLATION_MODE_DEFAULT, SHADER_MASK_XYZW, 3)
                                     .Input(3, SHADER_USAGE_COLOR)
                                     .Input(5, SHADER_USAGE_NONE));
    SGen4PixelShaderKernelProgramCacheKey key = KeyWith(kFog);
    key.PreUnitOutput.SetBarycentricInterpolationMode(
        static_cast<BARYCENTRIC_INTERPOLATION_MODE>(1));
    key.PreUnitOutput.SetNumClipDistanceRegs(3);
    key.PreUnitOutput.SetFogSourceIndex(4);
    key.PreUnitOutput.SetPositionIndex(5);
    SLoadedTable t(s.shader, key, 1, 2, 0, 6);
    // Header 0, pixel data 1; render-target and fog constants 2 and 3.
    EXPECT_EQ(t.program->GetConstantURBEntryReadLength(), 2u);
    EXPECT_EQ(t->PositionInterpolant(3), 4u);
    EXPECT_EQ(t->BarycentricInterpolant(0), 5u);
    EXPECT_EQ(t->BarycentricInterpolant(1), 5u);
    EXPECT_EQ(t->BarycentricInterpolant(2), 6u);
    EXPECT_EQ(t->BarycentricInterpolant(3), 6u);
    const unsigned int clip[2][4] = {{7, 7, 8, 8}, {9, 9, 10, 10}};
    const unsigned int expected[6][4] = {
        {4, 4, 4, 4},     // position
        {9, 9, 10, 10},   // clip distance 1
        {7, 7, 8, 8},     // clip distance 3, taken as 0
        {11, 11, 12, 12}, // colour
        {13, 13, 14, 14}, // the fog coordinate, not declared
        {4, 4, 4, 4},     // usage 0 at the key's position index
    };
    for (unsigned int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(t->ClipDistanceInterpolant(0, i), clip[0][i]);
        EXPECT_EQ(t->ClipDistanceInterpolant(1, i), clip[1][i]);
        for (unsigned int r = 0; r < 6; ++r)
        {
            EXPECT_EQ(t->InputInterpolant(r, i), expected[r][i]) << r << "." << i;
        }
    }
    EXPECT_EQ(t.program->GetURBEntryReadLength(), 15u - 4u);
    EXPECT_EQ(t.program->GetDepthCoefficientURBReadOffset(), 1u);
    EXPECT_EQ(t->GetNumPayloadGRFRegisters(), 15u);
}

// The flow-control stack: call depth + 1 entries, eight to a register, after the setup data.
TEST(CGen4PixelShaderPayload, FlowControlStack)
{
    struct SCase
    {
        const char* name;
        std::vector<unsigned int> numbers;
        lirtest::SCallSites calls;
        unsigned int size;
    };
    const SCase cases[] = {
        {"no call", {0}, lirtest::SCallSites(), 0},
        {"static depth 7",
         {0, 1, 2, 3, 4, 5, 6, 7},
         lirtest::SCallSites({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}}),
         1},
        {"static depth 8",
         {0, 1, 2, 3, 4, 5, 6, 7, 8},
         lirtest::SCallSites({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}}),
         2},
        {"recursion", {0, 1}, lirtest::SCallSites({{0, 1}, {1, 1}}), 5},
    };
    for (const SCase& c : cases)
    {
        lirtest::SShaderWithFunctions s(c.numbers, c.calls, true);
        SLoadedTable t(s.pixelShader, KeyWith(0), 1, 1);
        EXPECT_EQ(t->GetIPStackSize(), c.size) << c.name;
        // Header, pixel data, position; the stack right after.
        EXPECT_EQ(t->GetIPStackLocation(), c.size != 0 ? 3u : 0u) << c.name;
        EXPECT_EQ(t->GetNumPayloadGRFRegisters(), 3u + c.size) << c.name;
        EXPECT_EQ(t.program->GetURBEntryReadLength(), 1u) << c.name;
    }
}

// The virtual registers of one SIMD16 pass, every one in its place.
TEST(CGen4PixelShaderPayload, VirtualRegistersOfOnePass)
{
    SBuiltPixelShader s({Mov(DR(0), In(0)), Mov(DOut(0), R(0)), Ret()}, SPixelDecls().Output(0));
    SLoadedTable t(s.shader, KeyWith(0), 1, 2, 1, 1, 1);
    // Payload: header 0, pixel data 1, position 2, input 0 at 3 and 4.
    ASSERT_EQ(t->GetNumPayloadGRFRegisters(), 5u);
    EXPECT_EQ(t->InputInterpolant(0, 0), 3u);
    EXPECT_EQ(t->InputInterpolant(0, 3), 4u);
    EXPECT_EQ(t->PixelDeltaX(0, 0), 5u);
    EXPECT_EQ(t->PixelDeltaX(0, 1), 6u);
    EXPECT_EQ(t->PixelDeltaY(0, 0), 7u);
    EXPECT_EQ(t->PixelInvW(0, 0), 9u);
    EXPECT_EQ(t->PixelW(0, 0), 11u);
    EXPECT_EQ(t->Fog(0, 1), 14u);
    // S from 15, two per slot and channel; D from 87; F, T; then the shader's registers.
    for (unsigned int i = 0; i < 9; ++i)
    {
        for (unsigned int c = 0; c < 4; ++c)
        {
            for (unsigned int k = 0; k < 2; ++k)
            {
                ASSERT_EQ(t->S(i, c, 0, k), 15 + 2 * (4 * i + c) + k) << i << c << k;
                if (i < 2)
                {
                    ASSERT_EQ(t->D(i, c, 0, k), 87 + 2 * (4 * i + c) + k) << i << c << k;
                }
            }
        }
    }
    EXPECT_EQ(t->F(0, 0), 103u);
    EXPECT_EQ(t->F(1, 0), 104u);
    EXPECT_EQ(t->T(0, 0, 0), 105u);
    EXPECT_EQ(t->T(0, 0, 1), 106u);
    for (unsigned int c = 0; c < 4; ++c)
    {
        for (unsigned int k = 0; k < 2; ++k)
        {
            EXPECT_EQ(t->Input(0, c, 0, k), 107 + 2 * c + k);
            EXPECT_EQ(t->Temporary(0, c, 0, k), 115 + 2 * c + k);
            EXPECT_EQ(t->Output(0, c, 0, k), 123 + 2 * c + k);
        }
        EXPECT_EQ(t->Predicate(0, c, 0), 131 + c);
    }
    for (unsigned int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(t->PixelDeltaXY(0, i), 135 + i);
        EXPECT_EQ(t->InterleavedNonPerspectiveB0B1(0, i), 139 + i);
        EXPECT_EQ(t->InterleavedPerspectiveB0B1(0, i), 143 + i);
    }
    EXPECT_EQ(t->GetNumVirtualRegisters(), 147u);
    EXPECT_EQ(t->GetNumVirtualScratchRegisters(), 0u);
}

// Two passes: the second header first, each kind for both passes before the next kind.
TEST(CGen4PixelShaderPayload, VirtualRegistersOfTwoPasses)
{
    SBuiltPixelShader s({Mov(DR(0), In(0)), Mov(DOut(0), R(0)), Ret()}, SPixelDecls().Output(0));
    SLoadedTable t(s.shader, KeyWith(0), 2, 2, 1, 1, 1);
    // Payload: header 0, pixel data 1 and 2, start 4, position 4, input 0 at 5 and 6.
    ASSERT_EQ(t->GetNumPayloadGRFRegisters(), 7u);
    EXPECT_EQ(t->PayloadR0(1), 7u);
    EXPECT_EQ(t->PixelDeltaX(1, 0), 10u);
    EXPECT_EQ(t->PixelDeltaY(0, 0), 12u);
    EXPECT_EQ(t->Fog(1, 1), 27u);
    EXPECT_EQ(t->S(0, 0, 1, 0), 30u);
    EXPECT_EQ(t->S(8, 3, 1, 1), 171u);
    EXPECT_EQ(t->D(0, 0, 0, 0), 172u);
    EXPECT_EQ(t->D(1, 3, 1, 1), 203u);
    EXPECT_EQ(t->F(0, 1), 205u);
    EXPECT_EQ(t->F(1, 0), 206u);
    EXPECT_EQ(t->T(0, 1, 0), 210u);
    EXPECT_EQ(t->Input(0, 0, 1, 0), 214u);
    EXPECT_EQ(t->Temporary(0, 0, 0, 0), 228u);
    EXPECT_EQ(t->Output(0, 3, 1, 1), 259u);
    EXPECT_EQ(t->Predicate(0, 1, 1), 263u);
    EXPECT_EQ(t->PixelDeltaXY(1, 0), 272u);
    EXPECT_EQ(t->InterleavedNonPerspectiveB0B1(0, 0), 276u);
    EXPECT_EQ(t->InterleavedPerspectiveB0B1(1, 3), 291u);
    EXPECT_EQ(t->GetNumVirtualRegisters(), 292u);
}

// Indexed inputs through the lookup table (SIMD8, at most 16 registers) or in scratch; indexed
// outputs and indexed temporary arrays in scratch.
TEST(CGen4PixelShaderPayload, IndexedRegistersAndScratch)
{
    {
        SBuiltPixelShader s({Mov(DR(0), In(0)), Ret()}, SPixelDecls().IndexedInputs(0, 15));
        SLoadedTable t(s.shader, KeyWith(0), 1, 1, 1, 16);
        // After the pixel registers (10), S (72), D (16), F (2) and T (1).
        const unsigned int p = t->GetNumPayloadGRFRegisters();
        EXPECT_EQ(t->InputLookupTable(0, 0, 0), p + 101u);
        EXPECT_EQ(t->InputLookupTable(1, 0, 0), p + 102u);
        EXPECT_EQ(t->GetNumIndexedInputScratchRegisters(), 0u);
    }
    {
        // SIMD16: 16 registers x 4 channels x 1 pass x 2 registers in scratch, no table.
        SBuiltPixelShader s({Mov(DR(0), In(0)), Ret()}, SPixelDecls().IndexedInputs(0, 15));
        SLoadedTable t(s.shader, KeyWith(0), 1, 2, 1, 16);
        EXPECT_EQ(t->GetNumIndexedInputScratchRegisters(), 128u);
        EXPECT_EQ(t->InputLookupTable(0, 0, 0), 0u);
    }
    {
        // SIMD8 with 17 indexed registers: scratch.
        SBuiltPixelShader s({Mov(DR(0), In(0)), Ret()}, SPixelDecls().IndexedInputs(0, 16));
        SLoadedTable t(s.shader, KeyWith(0), 1, 1, 1, 17);
        EXPECT_EQ(t->GetNumIndexedInputScratchRegisters(), 17u * 4u);
    }
    {
        // Two indexed outputs and arrays of 3 and 5 registers, two passes of two registers.
        SBuiltPixelShader s({Mov(DOut(1), ImmF(1)), Ret()},
                            SPixelDecls().Output(0).Output(1).IndexedOutputs(0, 1));
        s.shader->DeclareIndexedTemporaryArray(0, 3);
        s.shader->DeclareIndexedTemporaryArray(1, 5);
        SLoadedTable t(s.shader, KeyWith(0), 2, 2, 0, 0, 2, 2);
        EXPECT_EQ(t->GetNumIndexedOutputScratchRegisters(), 2u * 4u * 2u * 2u);
        EXPECT_EQ(t->GetNumIndexedTemporaryScratchRegisters(), (3u + 5u) * 2u * 2u * 4u);
        EXPECT_EQ(t->GetIndexedTemporaryArraySize(0), 3u);
        EXPECT_EQ(t->GetIndexedTemporaryArraySize(1), 5u);
    }
}
