// Small family-7 pixel shaders bound through a real state processor and compiled for real by
// the pixel kernel entry (no compiler double is in place), then the windower record the landed
// windower entry builds over that kernel: its dispatch enables, kernel offsets, register
// counts, binding-table count and system-routine bit are those of the compiled program.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/kernels/CGen4PixelShaderKernelProgram.h"
#include "GHAL3D/gen4/state/cache/CGen4StateProcessorCache.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/shader/CGen4ShaderCompiler.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CShaderFunction.h"
#include "support/Gen4StateProcessorFixture.h"
#include "support/IndirectStateDoubles.h"
#include "support/shader/ShaderIRBuilder.h"

using namespace GHAL3D;
using namespace gfxtest::ir;

namespace
{
// The cache manager with its current kernel handles open.
class CPixelPathCache : public CGen4StateProcessorCache
{
public:
    explicit CPixelPathCache(CPrivateStateProcessor* sp) : CGen4StateProcessorCache(sp) {}
    static RETVAL Make(CPrivateStateProcessor* sp, CPixelPathCache*& out)
    {
        return CompleteCreate(new CPixelPathCache(sp), out);
    }
    using CGen4StateProcessorCache::m_CurrentKernelProgramHandles;
};

// A family-7 state processor on the stand-in context with a cache manager of its own and the
// test indirect-state manager placing the entries.
struct SPixelPathWorld
{
    SPixelPathWorld()
    {
        gfxtest::UseTestIndirectStateManager(h.doubles);
        EXPECT_EQ(h.Create(), 1u);
        EXPECT_EQ(CPixelPathCache::Make(h.StateProcessor(), cache), 1u);
    }
    ~SPixelPathWorld()
    {
        DeleteObject(cache);
        EXPECT_EQ(h.ghal.BadReleases(), 0u);
    }
    SPixelPathWorld(const SPixelPathWorld&) = delete;
    SPixelPathWorld& operator=(const SPixelPathWorld&) = delete;

    CGen4PrivateStateProcessor& SP() const { return *h.StateProcessor(); }
    SGen4StateProcessorContext& Ctx() const { return *SP().Gen4StateProcessorContext(); }

    gfxtest::Gen4StateProcessorHarness h{7};
    CPixelPathCache* cache = nullptr;
};

uint32_t Field(uint32_t dw, unsigned int high, unsigned int low)
{
    return (dw >> low) & ((high - low == 31) ? ~0u : ((1u << (high - low + 1)) - 1));
}

// A register count as the record holds it: whole blocks of 16 less one.
uint32_t Blocks(unsigned int registers)
{
    return ((registers + 15) / 16 - 1) & 7;
}

struct SShaderCase
{
    const char* name;
    Program program;
    SPixelDecls decls;
    // What the width rules and the binding-table layout give, counted by hand.
    bool simd16;
    unsigned int bindingTableEntries;
    bool systemRoutine;
};

CIns Discard(const SOperand& s)
{
    return CIns(SHADER_OPCODE_DISCARD).S(s).Cond(SHADER_CONDITIONAL_NONZERO);
}

// Fifteen ifs nested in main: the fifteenth is one deeper than the mask stack holds, so its
// code asks for the system routine.
Program NestedIfs(unsigned int depth)
{
    Program p{Mov(DR(0), ImmF4(1.0f, 0.0f, 0.0f, 1.0f))};
    for (unsigned int i = 0; i < depth; ++i)
    {
        p.push_back(If(SHADER_CONDITIONAL_NONZERO, R(0).X()));
    }
    p.push_back(Add(DR(0), R(0), ImmF(1.0f)));
    for (unsigned int i = 0; i < depth; ++i)
    {
        p.push_back(EndIf());
    }
    p.push_back(Mov(DOut(0), R(0)));
    p.push_back(Ret());
    return p;
}

// The shader as the front end hands it on: split into its functions at the labels, with the
// call graph from main, then post-compiled. Null (with a test failure) when a step fails.
CPixelShader* BuildSplitShader(const Program& program, const SPixelDecls& decls)
{
    CPixelShader* shader = nullptr;
    EXPECT_EQ(BuildPixelShader(program, decls, shader), 1u);
    CGen4ShaderCompiler* compiler = nullptr;
    EXPECT_EQ(CGen4ShaderCompiler::Create(compiler), 1u);
    if (shader == nullptr || compiler == nullptr)
    {
        CPixelShader::Delete(shader);
        CGen4ShaderCompiler::Delete(compiler);
        return nullptr;
    }
    shader->RemoveFunctions();
    RETVAL result = compiler->FindFunctions(shader);
    if (Succeeded(result))
    {
        result = compiler->BuildCallGraph(shader);
    }
    if (Succeeded(result))
    {
        result = shader->PostCompile();
    }
    CGen4ShaderCompiler::Delete(compiler);
    EXPECT_EQ(result, 1u);
    if (!Succeeded(result))
    {
        CPixelShader::Delete(shader);
    }
    return shader;
}

std::vector<SShaderCase> Cases()
{
    return {
        {"colour move",
         {Mov(DOut(0), ImmF4(0.25f, 0.5f, 0.75f, 1.0f)), Ret()},
         SPixelDecls().Output(0),
         true,
         1 + 1,
         false},
        {"arithmetic",
         {Mov(DR(0), ImmF4(0.25f, 0.5f, 0.75f, 1.0f)), Mul(DR(1), R(0), ImmF(2.0f)),
          Add(DOut(0), R(1), ImmF4(0.5f, -1.0f, 0.0f, -1.5f)), Ret()},
         SPixelDecls().Output(0),
         true,
         1 + 1,
         false},
        {"sample",
         {Mov(DR(0), ImmF4(0.5f, 0.5f, 0.0f, 0.0f)),
          Op(SHADER_OPCODE_SAMPLE, {DR(1)},
             {R(0), Resource(0), Register(SHADER_REGISTER_FILE_SAMPLER, 0)}),
          Mov(DOut(0), R(1)), Ret()},
         SPixelDecls().Output(0).Resource(0, SHADER_RESOURCE_TYPE_TEXTURE_2D).Sampler(0),
         true,
         1 + 1 + 1,
         false},
        {"discard",
         {Mov(DR(0), ImmF4(1.0f, 0.0f, 0.0f, 1.0f)), Discard(R(0).Y()), Mov(DOut(0), R(0)), Ret()},
         SPixelDecls().Output(0),
         true,
         1 + 1,
         false},
        {"call in main",
         {Call(1), Mov(DOut(0), R(0)), Ret(), Label(1), Mov(DR(0), ImmF4(0.0f, 1.0f, 0.0f, 1.0f)),
          Ret()},
         SPixelDecls().Output(0),
         false,
         1 + 1,
         false},
        {"ifs nested past the mask stack", NestedIfs(15), SPixelDecls().Output(0), true, 1 + 1,
         true},
    };
}
} // namespace

TEST(PixelKernelThroughTheStateProcessor, TheWindowerRecordTakesTheCompiledProgramsFacts)
{
    // Create compiles: no compiler seam is in place.
    ASSERT_EQ(CGen4PixelShaderKernelProgram::Compiler, nullptr);
    for (const SShaderCase& c : Cases())
    {
        SCOPED_TRACE(c.name);
        SPixelPathWorld w;
        CPixelShader* shader = BuildSplitShader(c.program, c.decls);
        ASSERT_NE(shader, nullptr);
        const unsigned int shaderHandle = w.SP().CreatePixelShader(shader);
        CPixelShader::Delete(shader);
        ASSERT_NE(shaderHandle, 0u);
        ASSERT_TRUE(w.SP().SetPixelShader(shaderHandle));

        SGen4StateProcessorContext& ctx = w.Ctx();
        for (uint8_t& flag : ctx.Gen4.UnitEnables)
        {
            flag = 0;
        }
        ctx.Gen4.UnitEnables[GEN4_UNIT_ENABLE_WM_BOUND] = 1;
        ctx.Gen4.ColorWriteEnable = 1;
        ctx.Gen4.BindPipelineDirtyFlags |=
            (1ull << CGen4StateProcessorCache::kPixelShaderKernelProgramBit) |
            (1ull << CGen4StateProcessorCache::kWindowerUnitStateBit);
        ctx.Gen4.SystemRoutineRequests[GEN4_SYSTEM_ROUTINE_REQUEST_WINDOWER] = !c.systemRoutine;

        unsigned int kernelHandle = 0;
        ASSERT_EQ(w.cache->GetPixelShaderKernelProgram(kernelHandle), 1u);
        ASSERT_NE(kernelHandle, 0u);
        const auto* kernelEntry = w.cache->GetCache<21>()->GetData(kernelHandle);
        ASSERT_NE(kernelEntry, nullptr);
        const CGen4PixelShaderKernelProgram* program = kernelEntry->GetData();
        ASSERT_NE(program, nullptr);
        w.cache->m_CurrentKernelProgramHandles[GEN4_KERNEL_PROGRAM_PIXEL_SHADER] = kernelHandle;

        // The program the real chain built: the width the rules give, its facts.
        EXPECT_EQ(program->CompiledFor16PixelDispatch(), c.simd16);
        EXPECT_EQ(program->CompiledFor8PixelDispatch(), !c.simd16);
        EXPECT_FALSE(program->CompiledFor32PixelDispatch());
        EXPECT_EQ(program->GetGRFRegisterCount(), 0u);
        EXPECT_EQ(program->GetBindingTableEntryCount(), c.bindingTableEntries);
        EXPECT_EQ(program->GetNeedsSystemThread(), c.systemRoutine);
        const unsigned int registers =
            c.simd16 ? program->GetSIMD16GRFRegisterCount() : program->GetSIMD8GRFRegisterCount();
        EXPECT_GT(registers, 0u);
        EXPECT_LE(registers, 128u);
        EXPECT_GT(program->GetProgram()->GetUsedSpace(), 0u);

        // Fill the slots the record must not touch, so that a write there shows.
        uint32_t* image = ctx.Hardware.WindowerUnit.DW;
        for (unsigned int dword : {0u, 8u, 9u, 10u})
        {
            image[dword] = ~0u;
        }
        unsigned int windowerHandle = 0;
        ASSERT_EQ(w.cache->GetWindowerUnitState(windowerHandle), 1u);
        ASSERT_NE(windowerHandle, 0u);
        const auto* windower = w.cache->GetCache<6>()->GetData(windowerHandle);
        ASSERT_NE(windower, nullptr);
        ASSERT_EQ(windower->GetKey().KernelHandle, kernelHandle);
        ASSERT_EQ(windower->GetDataSize(), 44u);
        const uint32_t* dw = static_cast<const uint32_t*>(windower->GetData());

        // Dispatch enables (dword 5 bits 2:0): the one width compiled.
        EXPECT_EQ(Field(dw[5], 2, 0), c.simd16 ? 2u : 1u);
        // Slot 0 (dword 0) holds the one width: the kernel's place plus the width's offset,
        // and its register count; slots 1 and 2 (dwords 8, 9) are left alone.
        const uint32_t kernelAddress = static_cast<uint32_t>(
            reinterpret_cast<uintptr_t>(kernelEntry->GetIndirectStatePointer()));
        const unsigned int offset =
            c.simd16 ? program->GetSIMD16ProgramOffset() : program->GetSIMD8ProgramOffset();
        EXPECT_EQ(offset, 0u);
        EXPECT_EQ(Field(dw[0], 31, 6), (kernelAddress + offset) >> 6);
        EXPECT_EQ(Field(dw[0], 3, 1), Blocks(registers));
        EXPECT_EQ(dw[8], ~0u);
        EXPECT_EQ(dw[9], ~0u);
        // Binding-table entries (dword 1 bits 25:18) and the system routine: the software
        // exception (dword 1 bit 1) and the windower's request to the state processor.
        EXPECT_EQ(Field(dw[1], 25, 18), c.bindingTableEntries);
        EXPECT_EQ(Field(dw[1], 1, 1), c.systemRoutine ? 1u : 0u);
        EXPECT_EQ(ctx.Gen4.SystemRoutineRequests[GEN4_SYSTEM_ROUTINE_REQUEST_WINDOWER] != 0,
                  c.systemRoutine);
        // The setup read location and payload start of the program.
        EXPECT_EQ(Field(dw[3], 9, 4), program->GetURBEntryReadOffset());
        EXPECT_EQ(Field(dw[3], 17, 11), program->GetURBEntryReadLength());
        EXPECT_EQ(program->GetURBPayloadStartRegister(), program->GetDispatchGRFStartRegister(1));
    }
}
