// Tests of the pixel shader kernel program with a scripted compile chain: the family class
// Create picks, the width choice over small IR shaders, the call and mode log of a compile,
// the arguments the chain is given, the shader flags, single-width linking, and clean-up on
// every failing step and under allocation failure.
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/isa/CGen4EUInstructionDecoder.h"
#include "GHAL3D/gen4/isa/KernelLibraryTestSupport.h"
#include "GHAL3D/gen4/kernels/CGen4PixelShaderCompileSteps.h"
#include "GHAL3D/gen4/kernels/CGen4PixelShaderKernelProgram.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4PixelShaderSymbolTable.h"
#include "GHAL3D/gen4/state/keys/SGen4PixelShaderKernelProgramCacheKey.h"
#include "support/AllocFailure.h"
#include "support/FakeGhalInterface.h"
#include "support/eu/EUImageBuilder.h"
#include "support/eu/EUInterpreter.h"
#include "support/lir/LIRShaderFunctions.h"
#include "support/lir/ScriptedDecomposer.h"
#include "support/shader/ShaderIRBuilder.h"

using namespace GHAL3D;
using namespace gfxtest::ir;

namespace
{
// One scripted register allocation: the registers used, the spill answer, scratch registers
// the spill code took, and the result.
struct SAllocation
{
    unsigned int grf = 16;
    bool spilled = false;
    unsigned int scratch = 0;
    RETVAL result = 1;
};

// The scripted decomposer with the deepest if and loop nesting a decomposition reports.
class CNestingDecomposer : public lirtest::CScriptedDecomposer
{
public:
    unsigned int maxIfDepth = 0;
    unsigned int maxLoopDepth = 0;
    unsigned int GetMaxIfDepth() const override { return maxIfDepth; }
    unsigned int GetMaxLoopDepth() const override { return maxLoopDepth; }
};

// The compile chain as a script: every call is logged with the context's scheduler mode, each
// step can be made to fail, register allocation answers from a queue (the last answer repeats),
// and emission appends a given number of zero bytes per width.
class CScriptedPixelSteps : public CGen4PixelShaderCompileSteps
{
public:
    std::vector<std::string> log;
    std::map<std::string, RETVAL> failures;
    std::vector<SAllocation> allocations{SAllocation()};
    std::map<unsigned int, unsigned int> emittedBytes{{8, 64}, {16, 128}, {32, 256}};
    // Instructions a width emits instead of its filler bytes.
    std::map<unsigned int, std::vector<G4HDL::SEUInstruction>> code;
    // Widths whose emission requests the system routine.
    std::set<unsigned int> systemRoutineWidths;
    // What each emission found in the context: its stack-overflow flags and whether the
    // system thread was needed already.
    struct SEmission
    {
        unsigned int width;
        bool ifStackOverflow;
        bool loopStackOverflow;
        bool needsSystemThread;
    };
    std::vector<SEmission> emissions;
    CNestingDecomposer decomposer;
    // Arguments seen by the last calls.
    unsigned int executionSize = 0;
    unsigned int passes = 0;
    unsigned int regSize = 0;
    unsigned int budget = 0;
    unsigned int granule = 0;
    unsigned int flagColors = 0;
    // Per symbol table: passes, registers per value, temporaries, inputs, outputs and indexed
    // temporary arrays it was made for.
    std::vector<std::vector<unsigned int>> tables;
    // The bytes in the stream each scheduling call was given.
    std::vector<unsigned int> scheduledBytes;
    // Boundaries the label resolution records before it answers (a failing resolution may
    // have moved them already).
    unsigned int resolveBoundaries = 0;

    RETVAL Step(const std::string& name, CGen4CodeGeneratorContext* context = nullptr)
    {
        log.push_back(context != nullptr ? name + "@" + std::to_string(context->GetSchedulerMode())
                                         : name);
        auto it = failures.find(name);
        return it != failures.end() ? it->second : 1;
    }
    RETVAL LoadShaderSymbolTable(CGen4PixelShaderKernelProgram&,
                                 CGen4PixelShaderSymbolTable& symbols) override
    {
        passes = symbols.GetNumPasses();
        regSize = symbols.GetRegSize();
        tables.push_back({passes, regSize, symbols.GetNumTemporaries(), symbols.GetNumInputs(),
                          symbols.GetNumOutputs(), symbols.GetNumIndexedTemporaryArrays()});
        return Step("Load");
    }
    RETVAL CreateDecomposer(const void*, PLATFORM, unsigned int size, const CPixelShader*,
                            const SGen4PixelShaderKernelProgramCacheKey*,
                            const CGen4PixelShaderSymbolTable*,
                            CGen4ShaderDecomposer*& out) override
    {
        executionSize = size;
        const RETVAL result = Step("Decomposer" + std::to_string(size));
        out = (result & 1) != 0 ? &decomposer : nullptr;
        return result;
    }
    void DeleteDecomposer(CGen4ShaderDecomposer*& d) override { d = nullptr; }
    RETVAL CreateKernelFunctionList(PLATFORM platform, const CShader* shader,
                                    const SKernelCompilerControls& controls,
                                    CGen4ShaderDecomposer* d,
                                    CGen4KernelFunctionList*& out) override
    {
        const RETVAL result = Step("List");
        return (result & 1) != 0 ? CGen4PixelShaderCompileSteps::CreateKernelFunctionList(
                                       platform, shader, controls, d, out)
                                 : result;
    }
    RETVAL VirtualRegistersToRegisters(CGen4KernelFunctionList&, CGen4EURegisterAllocator*,
                                       bool spillAllowed, CGen4ShaderDecomposer*,
                                       CGen4ShaderSymbolTable* symbols,
                                       const G4HDL::S3DKernelHardwareCapabilities&,
                                       unsigned int grfBudget, unsigned int grfGranule,
                                       unsigned int flags, bool& spilled,
                                       unsigned int& registersUsed, unsigned int&) override
    {
        budget = grfBudget;
        granule = grfGranule;
        flagColors = flags;
        const SAllocation a = allocations.front();
        if (allocations.size() > 1)
        {
            allocations.erase(allocations.begin());
        }
        Step(std::string("RA") + (spillAllowed ? "+spill" : ""));
        spilled = a.spilled;
        registersUsed = a.grf;
        // Scratch the width's code takes (spill code, or indexed registers kept in scratch).
        for (unsigned int i = 0; i < a.scratch; ++i)
        {
            symbols->AllocateVirtualScratchRegister();
        }
        return a.result;
    }
    RETVAL Convert(CGen4KernelFunctionList&, CGen4CodeGeneratorContext& context) override
    {
        const RETVAL result = Step("Convert", &context);
        if ((result & 1) != 0)
        {
            const unsigned int width =
                executionSize == 16 && context.GetSchedulerMode() == 7 ? 32 : executionSize;
            emissions.push_back({width, context.FuncIStackCanOverflow(),
                                 context.FuncLStackCanOverflow(), context.NeedsSystemThread()});
            if (systemRoutineWidths.count(width) != 0)
            {
                const RETVAL request = context.AddSystemThreadInvocation(1, 16);
                if ((request & 1) == 0)
                {
                    return request;
                }
            }
            const auto emitted = code.find(width);
            const unsigned int n =
                emitted != code.end()
                    ? unsigned(emitted->second.size() * sizeof(G4HDL::SEUInstruction))
                    : emittedBytes[width];
            void* space = context.GetStream()->GetSpace(n);
            if (space == nullptr)
            {
                return 8;
            }
            if (emitted != code.end())
            {
                std::memcpy(space, emitted->second.data(), n);
            }
            else
            {
                std::memset(space, 0x5A, n);
            }
        }
        return result;
    }
    RETVAL ResolveLabels(CGen4CodeGeneratorContext& context) override
    {
        for (unsigned int i = 0; i < resolveBoundaries; ++i)
        {
            EXPECT_EQ(context.AddBBBoundary(), 1u);
        }
        return Step("Resolve", &context);
    }
    RETVAL OptimizeDependencies(CGen4CodeGeneratorContext& context) override
    {
        return Step("Deps", &context);
    }
    RETVAL LocalScheduling(CGen4CodeGeneratorContext& context, const CShader*,
                           const SKernelCompilerControls& controls) override
    {
        EXPECT_EQ(std::memcmp(&controls, &g_cGen4InitPSKernelCompilerControls, sizeof(controls)),
                  0);
        scheduledBytes.push_back(
            context.GetStream() != nullptr ? context.GetStream()->GetUsedSpace() : 0u);
        return Step("Sched", &context);
    }
    RETVAL InstructionCompaction(CGen4CodeGeneratorContext& context) override
    {
        return Step("Compact", &context);
    }
};

// A family-7 or family-3 program under the scripted chain, initialised in place so that the
// context and the width streams can be inspected afterwards.
template <class Program> class CTestPixelProgram : public Program
{
public:
    using Program::Program;
    bool HasWidthStreams() const
    {
        return this->m_pSIMD8Kernel != nullptr || this->m_pSIMD16Kernel != nullptr ||
               this->m_pSIMD32Kernel != nullptr;
    }
};

struct PixelFixture
{
    gfxtest::FakeGhalInterface wa;
    CScriptedPixelSteps steps;
    SGen4PixelShaderKernelProgramCacheKey key = {};

    RETVAL Create(unsigned int family, const CPixelShader* shader,
                  CGen4PixelShaderKernelProgram*& out)
    {
        CGen4PixelShaderCompileSteps::Scope scope(steps);
        return CGen4PixelShaderKernelProgram::Create(wa.GlobalData(), gfxtest::KernelFamily(family),
                                                     gfxtest::KernelCapsOf(family), shader, &key,
                                                     out);
    }
    // Initialize on a program that stays alive, with the context's state afterwards checked.
    template <class Program>
    RETVAL InitializeInPlace(unsigned int family, const CPixelShader* shader)
    {
        CGen4PixelShaderCompileSteps::Scope scope(steps);
        CTestPixelProgram<Program>* program =
            new CTestPixelProgram<Program>(wa.GlobalData(), gfxtest::KernelFamily(family),
                                           gfxtest::KernelCapsOf(family), shader, &key);
        if (program == nullptr)
        {
            return 8; // as Create answers when the object cannot be had
        }
        program->Acquire();
        const RETVAL result = program->Initialize();
        const CGen4PixelShaderCodeGeneratorContext* context = program->GetContext();
        if (context != nullptr)
        {
            EXPECT_EQ(context->GetStream(), nullptr);
            EXPECT_EQ(context->GetSchedulerMode(), GEN4_ISA_SCHEDULER_MODE_NONE);
            EXPECT_EQ(context->GetBBBoundaries(), nullptr);
        }
        EXPECT_FALSE(program->HasWidthStreams());
        program->Release();
        return result;
    }
};

Program Plain()
{
    return {Mov(DOut(0), In(0)), Ret()};
}

CIns Sample(uint32_t sampler)
{
    return Op(SHADER_OPCODE_SAMPLE, {DR(1)}, {R(0), R(0), R(sampler)});
}
} // namespace

TEST(CGen4PixelShaderKernelProgram, CreatePicksTheFamilyClass)
{
    // Flow control keeps families 3, 4 and 6 to SIMD16 alone.
    SBuiltPixelShader s(
        {If(SHADER_CONDITIONAL_NONZERO, R(0).X()), Mov(DOut(0), In(0)), EndIf(), Ret()});
    for (unsigned int family : {3u, 4u, 6u, 7u})
    {
        PixelFixture f;
        CGen4PixelShaderKernelProgram* program = nullptr;
        ASSERT_EQ(f.Create(family, s.shader, program), 1u) << family;
        if (family == 7)
        {
            EXPECT_NE(dynamic_cast<CGen5_75PixelShaderKernelProgram*>(program), nullptr);
        }
        else
        {
            EXPECT_NE(dynamic_cast<CGen4_0PixelShaderKernelProgram*>(program), nullptr);
        }
        CGen4PixelShaderKernelProgram::Delete(program);
    }
    for (unsigned int family : {5u, 8u})
    {
        PixelFixture f;
        CGen4PixelShaderKernelProgram* program =
            reinterpret_cast<CGen4PixelShaderKernelProgram*>(1);
        EXPECT_EQ(f.Create(family, s.shader, program), 0xAu) << family;
        EXPECT_EQ(program, nullptr);
        EXPECT_TRUE(f.steps.log.empty());
    }
}

// The real chain, each step's answer recorded ("Load=1") and the first failing step and its
// word kept.
struct CRealSteps : CGen4PixelShaderCompileSteps
{
    std::vector<std::string> log;
    std::string step;
    RETVAL word = 1;
    RETVAL Note(const char* name, RETVAL result)
    {
        log.push_back(std::string(name) + "=" + std::to_string(result));
        if ((result & 1) == 0 && (word & 1) != 0)
        {
            step = name;
            word = result;
        }
        return result;
    }
    RETVAL LoadShaderSymbolTable(CGen4PixelShaderKernelProgram& program,
                                 CGen4PixelShaderSymbolTable& symbols) override
    {
        return Note("Load", CGen4PixelShaderCompileSteps::LoadShaderSymbolTable(program, symbols));
    }
    RETVAL CreateDecomposer(const void* g, PLATFORM p, unsigned int size, const CPixelShader* s,
                            const SGen4PixelShaderKernelProgramCacheKey* k,
                            const CGen4PixelShaderSymbolTable* t,
                            CGen4ShaderDecomposer*& out) override
    {
        return Note("Decomposer",
                    CGen4PixelShaderCompileSteps::CreateDecomposer(g, p, size, s, k, t, out));
    }
    RETVAL CreateKernelFunctionList(PLATFORM platform, const CShader* shader,
                                    const SKernelCompilerControls& controls,
                                    CGen4ShaderDecomposer* d,
                                    CGen4KernelFunctionList*& out) override
    {
        return Note("List", CGen4PixelShaderCompileSteps::CreateKernelFunctionList(
                                platform, shader, controls, d, out));
    }
    RETVAL VirtualRegistersToRegisters(CGen4KernelFunctionList& list,
                                       CGen4EURegisterAllocator* allocator, bool spillAllowed,
                                       CGen4ShaderDecomposer* decomposer,
                                       CGen4ShaderSymbolTable* symbols,
                                       const G4HDL::S3DKernelHardwareCapabilities& caps,
                                       unsigned int budget, unsigned int granule,
                                       unsigned int flagColors, bool& spilled, unsigned int& used,
                                       unsigned int& flagsUsed) override
    {
        return Note("RA", CGen4PixelShaderCompileSteps::VirtualRegistersToRegisters(
                              list, allocator, spillAllowed, decomposer, symbols, caps, budget,
                              granule, flagColors, spilled, used, flagsUsed));
    }
    RETVAL Convert(CGen4KernelFunctionList& list, CGen4CodeGeneratorContext& context) override
    {
        return Note("Convert", CGen4PixelShaderCompileSteps::Convert(list, context));
    }
    RETVAL ResolveLabels(CGen4CodeGeneratorContext& context) override
    {
        return Note("Resolve", CGen4PixelShaderCompileSteps::ResolveLabels(context));
    }
    RETVAL OptimizeDependencies(CGen4CodeGeneratorContext& context) override
    {
        return Note("Deps", CGen4PixelShaderCompileSteps::OptimizeDependencies(context));
    }
    RETVAL LocalScheduling(CGen4CodeGeneratorContext& context, const CShader* shader,
                           const SKernelCompilerControls& controls) override
    {
        return Note("Sched",
                    CGen4PixelShaderCompileSteps::LocalScheduling(context, shader, controls));
    }
    RETVAL InstructionCompaction(CGen4CodeGeneratorContext& context) override
    {
        return Note("Compact", CGen4PixelShaderCompileSteps::InstructionCompaction(context));
    }
};

// The real chain: the payload, the decomposer and the kernel function list are built, and the
// rest of the chain finishes the program.
TEST(CGen4PixelShaderKernelProgram, TheRealChainPassesTheKernelFunctionList)
{
    SBuiltPixelShader s({Ret()}, SPixelDecls().Output(0));
    CRealSteps steps;
    CGen4PixelShaderCompileSteps::Scope scope(steps);
    gfxtest::FakeGhalInterface wa;
    SGen4PixelShaderKernelProgramCacheKey key = {};
    CGen4PixelShaderKernelProgram* program = nullptr;
    ASSERT_EQ(CGen4PixelShaderKernelProgram::Create(wa.GlobalData(), gfxtest::KernelFamily(7),
                                                    gfxtest::KernelCapsOf(7), s.shader, &key,
                                                    program),
              1u);
    // The steps up to the kernel function list, in order, each answering 1.
    ASSERT_GE(steps.log.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(steps.log.begin(), steps.log.begin() + 3),
              (std::vector<std::string>{"Load=1", "Decomposer=1", "List=1"}));
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->CompiledFor16PixelDispatch());
    EXPECT_GT(program->GetProgram()->GetUsedSpace(), 0u);
    EXPECT_EQ(program->GetProgram()->GetUsedSpace() % 64, 0u);
    CGen4PixelShaderKernelProgram::Delete(program);
}

// The real chain under the allocation-failure walker: a failing allocation inside a step of
// the chain gives that step's word unchanged (out of memory, 8), one in the program's own
// storage (the object, context, streams, symbol table, placement) out of memory; either way no
// program and nothing left behind. A failure that is absorbed gives the program built without
// one, byte for byte.
TEST(CGen4PixelShaderKernelProgram, TheRealChainUnderAllocationFailure)
{
    SBuiltPixelShader s(
        {Mov(DR(0), ImmF4(0.25f, 0.5f, 0.75f, 1.0f)), Mul(DOut(0), R(0), ImmF(2.0f)), Ret()},
        SPixelDecls().Output(0).Compiled());
    gfxtest::FakeGhalInterface wa;
    SGen4PixelShaderKernelProgramCacheKey key = {};
    key.NonOrthogonalState.SetColorWriteEnable(true);
    auto create = [&](CGen4PixelShaderKernelProgram*& program)
    {
        return CGen4PixelShaderKernelProgram::Create(wa.GlobalData(), gfxtest::KernelFamily(7),
                                                     gfxtest::KernelCapsOf(7), s.shader, &key,
                                                     program);
    };
    std::vector<uint8_t> reference;
    {
        CGen4PixelShaderKernelProgram* program = nullptr;
        ASSERT_EQ(create(program), 1u);
        const uint8_t* bytes =
            static_cast<const uint8_t*>(program->GetProgram()->GetLinearAddress());
        reference.assign(bytes, bytes + program->GetProgram()->GetUsedSpace());
        CGen4PixelShaderKernelProgram::Delete(program);
    }
    const uint64_t walked = gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            CRealSteps steps;
            CGen4PixelShaderCompileSteps::Scope scope(steps);
            CGen4PixelShaderKernelProgram* program =
                reinterpret_cast<CGen4PixelShaderKernelProgram*>(1);
            p.Arm();
            const RETVAL result = create(program);
            const bool fired = p.Disarm();
            if (!fired || result == 1u)
            {
                ASSERT_EQ(result, 1u) << p.Step();
                ASSERT_NE(program, nullptr) << p.Step();
                tSTD::CStream<CAllocator>* linked = program->GetProgram();
                const uint8_t* bytes = static_cast<const uint8_t*>(linked->GetLinearAddress());
                EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + linked->GetUsedSpace()), reference)
                    << p.Step();
            }
            else
            {
                EXPECT_EQ(result, (steps.word & 1) == 0 ? steps.word : 8u)
                    << p.Step() << " " << steps.step;
                // Whichever step it hit, a failed allocation is out of memory alone: 2 would
                // tell the caller the shader can never compile.
                EXPECT_EQ(result, 8u) << p.Step() << " " << steps.step;
                EXPECT_EQ(program, nullptr) << p.Step();
            }
            CGen4PixelShaderKernelProgram::Delete(program);
        });
    EXPECT_GT(walked, 10u);
}

// Family 7: which width each shader gets.
TEST(CGen4PixelShaderKernelProgram, WidthChoiceOnFamily7)
{
    struct SCase
    {
        const char* name;
        Program program;
        SPixelDecls decls;
        bool chromaKey0;
        bool simd16;
    };
    const SCase cases[] = {
        {"plain", Plain(), SPixelDecls(), false, true},
        {"call in main", {Call(1), Ret(), Label(1), Ret()}, SPixelDecls(), false, false},
        {"chroma-keyed sample outside flow control", {Sample(0), Ret()}, SPixelDecls(), true, true},
        {"chroma-keyed sample in an if",
         {If(SHADER_CONDITIONAL_NONZERO, R(0).X()), Sample(0), EndIf(), Ret()},
         SPixelDecls(),
         true,
         false},
        {"chroma-keyed sample in a loop",
         {Loop(), Sample(0), Break(), EndLoop(), Ret()},
         SPixelDecls(),
         true,
         false},
        {"sample in an if without chroma key",
         {If(SHADER_CONDITIONAL_NONZERO, R(0).X()), Sample(0), EndIf(), Ret()},
         SPixelDecls(),
         false,
         true},
        {"sampler 16 in an if",
         {If(SHADER_CONDITIONAL_NONZERO, R(0).X()), Sample(16), EndIf(), Ret()},
         SPixelDecls(),
         true,
         true},
        {"gradient sample in a loop",
         {Loop(), AnyOpcode(SHADER_OPCODE_SAMPLE_G), Break(), EndLoop(), Ret()},
         SPixelDecls(),
         false,
         false},
        {"gradient sample outside flow control",
         {AnyOpcode(SHADER_OPCODE_SAMPLE_G), Ret()},
         SPixelDecls(),
         false,
         true},
        {"split sample 113 in an if",
         {If(SHADER_CONDITIONAL_NONZERO, R(0).X()), AnyOpcode(113), EndIf(), Ret()},
         SPixelDecls(),
         false,
         false},
        {"split sample 114 in an if",
         {If(SHADER_CONDITIONAL_NONZERO, R(0).X()), AnyOpcode(114), EndIf(), Ret()},
         SPixelDecls(),
         false,
         false},
        {"split sample 115 in a loop",
         {Loop(), AnyOpcode(115), Break(), EndLoop(), Ret()},
         SPixelDecls(),
         false,
         false},
        {"split sample 119 in an if",
         {If(SHADER_CONDITIONAL_NONZERO, R(0).X()), AnyOpcode(119), EndIf(), Ret()},
         SPixelDecls(),
         false,
         false},
        {"split sample 120 in a loop",
         {Loop(), AnyOpcode(120), Break(), EndLoop(), Ret()},
         SPixelDecls(),
         false,
         false},
        {"split sample 120 after the loop closed",
         {Loop(), Break(), EndLoop(), AnyOpcode(120), Ret()},
         SPixelDecls(),
         false,
         true},
        {"indexed inputs up to 15", Plain(), SPixelDecls().IndexedInputs(0, 15), false, false},
        {"indexed inputs up to 16", Plain(), SPixelDecls().IndexedInputs(0, 16), false, true},
    };
    for (const SCase& c : cases)
    {
        SBuiltPixelShader s(c.program, c.decls);
        PixelFixture f;
        f.key.NonOrthogonalState.SetChromaKeyEnable(0, c.chromaKey0);
        CGen4PixelShaderKernelProgram* program = nullptr;
        ASSERT_EQ(f.Create(7, s.shader, program), 1u) << c.name;
        EXPECT_EQ(program->CompiledFor16PixelDispatch(), c.simd16) << c.name;
        EXPECT_EQ(program->CompiledFor8PixelDispatch(), !c.simd16) << c.name;
        EXPECT_FALSE(program->CompiledFor32PixelDispatch()) << c.name;
        CGen4PixelShaderKernelProgram::Delete(program);
    }
}

TEST(CGen4PixelShaderKernelProgram, CallAndModeLogOfASIMD16Compile)
{
    SBuiltPixelShader s(Plain());
    PixelFixture f;
    EXPECT_EQ(f.InitializeInPlace<CGen5_75PixelShaderKernelProgram>(7, s.shader), 1u);
    EXPECT_EQ(f.steps.log,
              (std::vector<std::string>{"Load", "Decomposer16", "List", "RA", "Convert@6",
                                        "Resolve@6", "Deps@0", "Sched@6", "Compact@0"}));
    // Payload halves and registers per value of SIMD16, the budget and granule of word 2 and 3.
    EXPECT_EQ(f.steps.passes, 1u);
    EXPECT_EQ(f.steps.regSize, 2u);
    EXPECT_EQ(f.steps.budget, 128u);
    EXPECT_EQ(f.steps.granule, 16u);
    EXPECT_EQ(f.steps.flagColors, 2u);
}

// SIMD16 needs spill code without permission: it is discarded, SIMD8 is built with spilling.
TEST(CGen4PixelShaderKernelProgram, ASpilledSIMD16FallsBackToSIMD8WithScratch)
{
    SBuiltPixelShader s(Plain());
    PixelFixture f;
    f.steps.allocations = {{128, true, 0, 1}, {128, true, 33, 1}};
    CGen4PixelShaderKernelProgram* program = nullptr;
    ASSERT_EQ(f.Create(7, s.shader, program), 1u);
    EXPECT_EQ(f.steps.log,
              (std::vector<std::string>{"Load", "Decomposer16", "List", "RA", "Load", "Decomposer8",
                                        "List", "RA+spill", "Convert@5", "Resolve@5", "Deps@0",
                                        "Sched@5", "Compact@0"}));
    EXPECT_EQ(f.steps.passes, 1u);
    EXPECT_EQ(f.steps.regSize, 1u);
    EXPECT_FALSE(program->CompiledFor16PixelDispatch());
    EXPECT_TRUE(program->CompiledFor8PixelDispatch());
    EXPECT_EQ(program->GetSIMD8GRFRegisterCount(), 128u);
    // 33 registers of 32 bytes: the 1 KiB minimum doubled to 2048.
    EXPECT_EQ(program->GetPerThreadScratchSpaceSize(), 2048u);
    CGen4PixelShaderKernelProgram::Delete(program);
}

TEST(CGen4PixelShaderKernelProgram, TheBudgetIsCappedByTheProcessSetting)
{
    SBuiltPixelShader s(Plain());
    PixelFixture f;
    const unsigned int saved = g_MaxGRFRegisterCount;
    g_MaxGRFRegisterCount = 64;
    EXPECT_EQ(f.InitializeInPlace<CGen5_75PixelShaderKernelProgram>(7, s.shader), 1u);
    g_MaxGRFRegisterCount = saved;
    EXPECT_EQ(f.steps.budget, 64u);
}

// Family 7 places the one width at offset 0, padded to 64 bytes with zeros.
TEST(CGen4PixelShaderKernelProgram, Family7PlacesTheWidthPadded)
{
    SBuiltPixelShader s(Plain());
    for (unsigned int bytes : {1000u, 1024u})
    {
        PixelFixture f;
        f.steps.emittedBytes[16] = bytes;
        CGen4PixelShaderKernelProgram* program = nullptr;
        ASSERT_EQ(f.Create(7, s.shader, program), 1u);
        tSTD::CStream<CAllocator>* linked = program->GetProgram();
        ASSERT_EQ(linked->GetUsedSpace(), 1024u);
        const uint8_t* data = static_cast<const uint8_t*>(linked->GetLinearAddress());
        for (unsigned int i = 0; i < 1024; ++i)
        {
            ASSERT_EQ(data[i], i < bytes ? 0x5A : 0) << bytes << " at " << i;
        }
        EXPECT_EQ(program->GetSIMD8ProgramOffset(), 0u);
        EXPECT_EQ(program->GetSIMD16ProgramOffset(), 0u);
        EXPECT_EQ(program->GetGRFRegisterCount(), 0u);
        EXPECT_EQ(program->GetSIMD16GRFRegisterCount(), 16u);
        CGen4PixelShaderKernelProgram::Delete(program);
    }
}

// Family 3 with flow control: SIMD16 alone, no SIMD32, no jump table, the program's count.
TEST(CGen4PixelShaderKernelProgram, Family3WithFlowControlIsSIMD16Alone)
{
    SBuiltPixelShader s(
        {If(SHADER_CONDITIONAL_NONZERO, R(0).X()), Mov(DOut(0), In(0)), EndIf(), Ret()});
    PixelFixture f;
    f.steps.allocations = {{32, false, 0, 1}};
    CGen4PixelShaderKernelProgram* program = nullptr;
    ASSERT_EQ(f.Create(3, s.shader, program), 1u);
    EXPECT_TRUE(program->CompiledFor16PixelDispatch());
    EXPECT_FALSE(program->CompiledFor32PixelDispatch());
    EXPECT_EQ(program->GetProgram()->GetUsedSpace(), 128u);
    EXPECT_EQ(program->GetGRFRegisterCount(), 32u);
    CGen4PixelShaderKernelProgram::Delete(program);
}

TEST(CGen4PixelShaderKernelProgram, ShaderFlagsAndTheComputedDepthWorkaround)
{
    // Writes a depth output and discards.
    SBuiltPixelShader s({Mov(DOut(0), In(0)), AnyOpcode(SHADER_OPCODE_DISCARD), Ret()},
                        SPixelDecls().Output(0, SHADER_USAGE_DEPTH));
    ASSERT_TRUE(s.shader->ComputesDepth());
    ASSERT_TRUE(s.shader->KillsPixel());
    for (bool workaround : {false, true})
    {
        PixelFixture f;
        f.wa.Table()[21] = workaround ? 0x04 : 0;
        CGen4PixelShaderKernelProgram* program = nullptr;
        ASSERT_EQ(f.Create(7, s.shader, program), 1u);
        EXPECT_EQ(program->ComputesDepth(), !workaround);
        EXPECT_EQ(program->KillsPixel(), !workaround);
        EXPECT_EQ(CGen4PixelShaderKernelProgram::ComputesDepth(f.wa.GlobalData(), *s.shader),
                  !workaround);
        CGen4PixelShaderKernelProgram::Delete(program);
    }
}

TEST(CGen4PixelShaderKernelProgram, FogMakesTheProgramUseSourceDepth)
{
    SBuiltPixelShader s(Plain());
    struct SCase
    {
        bool enable;
        unsigned int function;
        unsigned int source;
        bool uses;
    };
    const SCase cases[] = {
        {true, 1, 0, true}, {true, 0, 0, false}, {false, 1, 0, false}, {true, 1, 1, false}};
    for (const SCase& c : cases)
    {
        PixelFixture f;
        f.key.NonOrthogonalState.SetFogEnable(c.enable);
        f.key.NonOrthogonalState.SetFogFunction(static_cast<RENDERSTATE_FOG_FUNCTION>(c.function));
        f.key.NonOrthogonalState.SetFogSource(static_cast<RENDERSTATE_FOG_SOURCE>(c.source));
        CGen4PixelShaderKernelProgram* program = nullptr;
        ASSERT_EQ(f.Create(7, s.shader, program), 1u);
        EXPECT_EQ(program->UsesSourceDepth(), c.uses)
            << c.enable << " " << c.function << " " << c.source;
        EXPECT_EQ(program->GetFogEnabled(), c.enable);
        CGen4PixelShaderKernelProgram::Delete(program);
    }
}

// Every failing step fails Create with its word unchanged, and leaves the context detached
// with the width streams gone.
TEST(CGen4PixelShaderKernelProgram, EveryFailingStepCleansUp)
{
    SBuiltPixelShader s(Plain());
    for (const char* step :
         {"Load", "Decomposer16", "List", "Convert", "Resolve", "Deps", "Sched", "Compact"})
    {
        for (RETVAL word : {2u, 8u, 0x40u})
        {
            PixelFixture f;
            f.steps.failures[step] = word;
            EXPECT_EQ(f.InitializeInPlace<CGen5_75PixelShaderKernelProgram>(7, s.shader), word)
                << step;
            CGen4PixelShaderKernelProgram* program =
                reinterpret_cast<CGen4PixelShaderKernelProgram*>(1);
            EXPECT_EQ(f.Create(7, s.shader, program), word) << step;
            EXPECT_EQ(program, nullptr);
        }
    }
    PixelFixture f;
    f.steps.allocations = {{16, false, 0, 0x20}};
    EXPECT_EQ(f.InitializeInPlace<CGen5_75PixelShaderKernelProgram>(7, s.shader), 0x20u);
    // A label resolution that fails abandons the width: it is never scheduled.
    PixelFixture g;
    g.steps.failures["Resolve"] = 2;
    EXPECT_EQ(g.InitializeInPlace<CGen5_75PixelShaderKernelProgram>(7, s.shader), 2u);
    EXPECT_EQ(std::count(g.steps.log.begin(), g.steps.log.end(), std::string("Sched@6")), 0);
}

// Under the allocation-failure walker nothing leaks and a failed Create never leaves a program.
// Some failures are absorbed: they hit storage that a container reserves when it is made (the
// free-index queue and first block of an array, the buckets of a hash table) and makes again
// or reports when it is first used; the program built then is the one built without a failure.
TEST(CGen4PixelShaderKernelProgram, AllocationFailureLeavesNothing)
{
    SBuiltPixelShader s(Plain());
    std::vector<uint8_t> reference;
    {
        PixelFixture f;
        CGen4PixelShaderKernelProgram* program = nullptr;
        ASSERT_EQ(f.Create(7, s.shader, program), 1u);
        const uint8_t* bytes =
            static_cast<const uint8_t*>(program->GetProgram()->GetLinearAddress());
        reference.assign(bytes, bytes + program->GetProgram()->GetUsedSpace());
        CGen4PixelShaderKernelProgram::Delete(program);
    }
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            PixelFixture f;
            CGen4PixelShaderKernelProgram* program = nullptr;
            p.Arm();
            const RETVAL result = f.Create(7, s.shader, program);
            const bool fired = p.Disarm();
            EXPECT_EQ(program != nullptr, (result & 1) != 0) << p.Step();
            if (!fired)
            {
                ASSERT_EQ(result, 1u);
            }
            if (program != nullptr)
            {
                tSTD::CStream<CAllocator>* linked = program->GetProgram();
                const uint8_t* bytes = static_cast<const uint8_t*>(linked->GetLinearAddress());
                EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + linked->GetUsedSpace()), reference)
                    << p.Step();
                EXPECT_TRUE(program->CompiledFor16PixelDispatch()) << p.Step();
                EXPECT_EQ(program->GetSIMD16GRFRegisterCount(), 16u) << p.Step();
                EXPECT_EQ(program->GetBindingTableEntryCount(), 2u) << p.Step();
            }
            CGen4PixelShaderKernelProgram::Delete(program);
        });
}

// Family 3 without flow control: SIMD16 and SIMD32 behind a nop and a jmpi to SIMD32.
TEST(CGen4PixelShaderKernelProgram, Family3AddsSIMD32BehindAJumpTable)
{
    SBuiltPixelShader s(Plain());
    PixelFixture f;
    f.steps.allocations = {{32, false, 0, 1}, {48, false, 0, 1}};
    f.steps.emittedBytes[16] = 2048;
    f.steps.emittedBytes[32] = 4096;
    CGen4PixelShaderKernelProgram* program = nullptr;
    ASSERT_EQ(f.Create(3, s.shader, program), 1u);
    EXPECT_TRUE(program->CompiledFor16PixelDispatch());
    EXPECT_TRUE(program->CompiledFor32PixelDispatch());
    EXPECT_FALSE(program->CompiledFor8PixelDispatch());
    EXPECT_EQ(program->GetGRFRegisterCount(), 48u);
    EXPECT_EQ(f.steps.log,
              (std::vector<std::string>{"Load", "Decomposer16", "List", "RA", "Convert@6",
                                        "Resolve@6", "Load", "Decomposer16", "List", "RA",
                                        "Convert@7", "Resolve@7", "Deps@0", "Deps@0", "Sched@6",
                                        "Sched@7", "Compact@0", "Compact@0"}));
    tSTD::CStream<CAllocator>* linked = program->GetProgram();
    ASSERT_EQ(linked->GetUsedSpace(), 32u + 2048u + 4096u);
    const G4HDL::SEUInstruction* table =
        static_cast<const G4HDL::SEUInstruction*>(linked->GetLinearAddress());
    CGen4EUInstructionDecoder* decoder = nullptr;
    ASSERT_EQ(CGen4EUInstructionDecoder::Create(gfxtest::KernelFamily(3), decoder), 1u);
    decoder->SetInstruction(&table[0]);
    EXPECT_EQ(decoder->GetOpCode(), G4HDL::EU_OPCODE_NOP);
    decoder->SetInstruction(&table[1]);
    EXPECT_EQ(decoder->GetOpCode(), G4HDL::EU_OPCODE_JMPI);
    EXPECT_EQ(decoder->GetExecutionSize(), 0u); // 2^0: one channel
    EXPECT_EQ(decoder->GetMaskControl(), G4HDL::EU_MASK_CONTROL_NOMASK);
    EXPECT_EQ(decoder->GetDstRegisterFile(), G4HDL::EU_REGISTER_FILE_ARF);
    // The destination getter gives seven bits of the instruction pointer's 0xA0.
    EXPECT_EQ(decoder->GetDstRegisterNumber(), 0xA0u & 0x7Fu);
    EXPECT_EQ(decoder->GetSrcRegisterNumber(0), 0xA0u);
    EXPECT_EQ(decoder->GetDstRegisterType(), G4HDL::EU_REGISTER_TYPE_D);
    EXPECT_EQ(decoder->GetSrcRegisterType(0), G4HDL::EU_REGISTER_TYPE_D);
    EXPECT_EQ(decoder->GetSrcImmediate(), 128u);
    CGen4EUInstructionDecoder::Delete(decoder);
    CGen4PixelShaderKernelProgram::Delete(program);
}

// SIMD32 is left out for a cube-map gradient sample, or when it needs more than 64 registers.
TEST(CGen4PixelShaderKernelProgram, Family3LeavesSIMD32Out)
{
    {
        SBuiltPixelShader s({AnyOpcode(SHADER_OPCODE_SAMPLE_G), Ret()},
                            SPixelDecls().Resource(0, static_cast<SHADER_RESOURCE_TYPE>(7)));
        PixelFixture f;
        CGen4PixelShaderKernelProgram* program = nullptr;
        ASSERT_EQ(f.Create(3, s.shader, program), 1u);
        EXPECT_TRUE(program->CompiledFor16PixelDispatch());
        EXPECT_FALSE(program->CompiledFor32PixelDispatch());
        EXPECT_EQ(std::count(f.steps.log.begin(), f.steps.log.end(), std::string("Convert@7")), 0);
        CGen4PixelShaderKernelProgram::Delete(program);
    }
    {
        SBuiltPixelShader s(Plain());
        PixelFixture f;
        f.steps.allocations = {{32, false, 0, 1}, {80, false, 0, 1}};
        CGen4PixelShaderKernelProgram* program = nullptr;
        ASSERT_EQ(f.Create(3, s.shader, program), 1u);
        EXPECT_TRUE(program->CompiledFor16PixelDispatch());
        EXPECT_FALSE(program->CompiledFor32PixelDispatch());
        EXPECT_EQ(program->GetProgram()->GetUsedSpace(), 128u);
        CGen4PixelShaderKernelProgram::Delete(program);
    }
    {
        // SIMD16 above 32 registers is not tried at 32 pixels.
        SBuiltPixelShader s(Plain());
        PixelFixture f;
        f.steps.allocations = {{48, false, 0, 1}};
        CGen4PixelShaderKernelProgram* program = nullptr;
        ASSERT_EQ(f.Create(3, s.shader, program), 1u);
        EXPECT_FALSE(program->CompiledFor32PixelDispatch());
        EXPECT_EQ(std::count(f.steps.log.begin(), f.steps.log.end(), std::string("Convert@7")), 0);
        CGen4PixelShaderKernelProgram::Delete(program);
    }
    {
        // A SIMD16 kernel with scratch is not tried at 32 pixels either.
        SBuiltPixelShader s(Plain());
        PixelFixture f;
        f.steps.allocations = {{32, false, 4, 1}};
        CGen4PixelShaderKernelProgram* program = nullptr;
        ASSERT_EQ(f.Create(3, s.shader, program), 1u);
        EXPECT_TRUE(program->CompiledFor16PixelDispatch());
        EXPECT_FALSE(program->CompiledFor32PixelDispatch());
        EXPECT_EQ(std::count(f.steps.log.begin(), f.steps.log.end(), std::string("Convert@7")), 0);
        EXPECT_EQ(program->GetPerThreadScratchSpaceSize(), 1024u);
        CGen4PixelShaderKernelProgram::Delete(program);
    }
    // A SIMD32 kernel that needs scratch or spilled is compiled and dropped.
    for (const SAllocation simd32 : {SAllocation{48, false, 2, 1}, SAllocation{48, true, 0, 1}})
    {
        SBuiltPixelShader s(Plain());
        PixelFixture f;
        f.steps.allocations = {{32, false, 0, 1}, simd32};
        CGen4PixelShaderKernelProgram* program = nullptr;
        ASSERT_EQ(f.Create(3, s.shader, program), 1u);
        EXPECT_EQ(std::count(f.steps.log.begin(), f.steps.log.end(), std::string("RA")), 2);
        EXPECT_TRUE(program->CompiledFor16PixelDispatch());
        EXPECT_FALSE(program->CompiledFor32PixelDispatch()) << simd32.scratch;
        EXPECT_EQ(program->GetSIMD32GRFRegisterCount(), 0u);
        EXPECT_EQ(program->GetGRFRegisterCount(), 32u);
        EXPECT_EQ(program->GetPerThreadScratchSpaceSize(), 0u);
        CGen4PixelShaderKernelProgram::Delete(program);
    }
}

// Entries: constant buffers, the system routine, resources, colour outputs (at least one).
TEST(CGen4PixelShaderKernelProgram, BindingTableEntryCount)
{
    struct SCase
    {
        const char* name;
        SPixelDecls decls;
        unsigned int entries;
    };
    const SCase cases[] = {
        {"two colour outputs and resource 2",
         SPixelDecls().Output(0).Output(1).Resource(2, static_cast<SHADER_RESOURCE_TYPE>(3)),
         1 + 3 + 2},
        {"depth alone", SPixelDecls().Output(0, SHADER_USAGE_DEPTH), 1 + 1},
    };
    for (const SCase& c : cases)
    {
        SBuiltPixelShader s({Mov(DR(0), In(0)), Ret()}, c.decls);
        PixelFixture f;
        CGen4PixelShaderKernelProgram* program = nullptr;
        ASSERT_EQ(f.Create(7, s.shader, program), 1u) << c.name;
        EXPECT_EQ(program->GetBindingTableEntryCount(), c.entries) << c.name;
        CGen4PixelShaderKernelProgram::Delete(program);
    }
}

// 33 scratch registers (1056 bytes) take 2048 bytes under both rules, 1 register 1024.
TEST(CGen4PixelShaderKernelProgram, ScratchSizeUnderBothRules)
{
    SBuiltPixelShader s({Call(1), Ret(), Label(1), Ret()});
    for (bool workaround : {false, true})
    {
        for (unsigned int registers : {33u, 1u})
        {
            PixelFixture f;
            f.wa.Table()[13] = workaround ? 0x20 : 0;
            f.steps.allocations = {{64, true, registers, 1}};
            CGen4PixelShaderKernelProgram* program = nullptr;
            ASSERT_EQ(f.Create(7, s.shader, program), 1u);
            EXPECT_EQ(program->GetPerThreadScratchSpaceSize(), registers == 33 ? 2048u : 1024u)
                << workaround << " " << registers;
            CGen4PixelShaderKernelProgram::Delete(program);
        }
    }
}

// Under work-around byte 15 bit 0x20, SIMD32 needs its payload to start at r7 or below: with
// source depth, antialias alpha and destination depth the two halves start at 8.
TEST(CGen4PixelShaderKernelProgram, SIMD32PayloadStartWorkaround)
{
    struct SCase
    {
        bool workaround;
        bool antialiasAlpha;
        unsigned int start;
        bool simd32;
    };
    const SCase cases[] = {
        {true, true, 8, false}, // 1 + 2 x 6 = 13, rounded to 16, over 2
        {false, true, 8, true}, // the same start without the work-around
        {true, false, 6, true}, // 1 + 2 x 5 = 11, rounded to 12, over 2
    };
    SBuiltPixelShader s(Plain());
    for (const SCase& c : cases)
    {
        PixelFixture f;
        f.wa.Table()[15] = c.workaround ? 0x20 : 0;
        f.key.NonOrthogonalState.SetSourceDepthPresent(true);
        f.key.NonOrthogonalState.SetAntialiasAlphaPresent(c.antialiasAlpha);
        f.key.NonOrthogonalState.SetDestinationDepthPresent(true);
        f.steps.allocations = {{32, false, 0, 1}, {48, false, 0, 1}};
        CGen4PixelShaderKernelProgram* program = nullptr;
        ASSERT_EQ(f.Create(3, s.shader, program), 1u);
        EXPECT_EQ(program->GetDispatchGRFStartRegister(2), c.start);
        EXPECT_TRUE(program->CompiledFor16PixelDispatch());
        EXPECT_EQ(program->CompiledFor32PixelDispatch(), c.simd32)
            << c.workaround << " " << c.antialiasAlpha;
        // The program's payload start is that of the halves it dispatches.
        EXPECT_EQ(program->GetURBPayloadStartRegister(),
                  program->GetDispatchGRFStartRegister(c.simd32 ? 2 : 1));
        CGen4PixelShaderKernelProgram::Delete(program);
    }
}

namespace
{
// A width's kernel as the EU interpreter tells it apart: `count` moves of the width into
// r10.0, so the first one a thread runs names the kernel it entered.
std::vector<G4HDL::SEUInstruction> WidthMarker(unsigned int width, unsigned int count)
{
    gfxtest::CEUImageBuilder b(3);
    for (unsigned int i = 0; i < count; ++i)
    {
        gfxtest::eutest::NoMask(b.Op(G4HDL::EU_OPCODE_MOV, 1,
                                     gfxtest::R(10, G4HDL::EU_REGISTER_TYPE_UD),
                                     gfxtest::ImmUD(width)));
    }
    return b.Code();
}

// The width a thread of the linked program reaches when the windower starts it at `entry`:
// the kernel from that byte on, run until the first width marker has executed (at most one
// jump first).
unsigned int WidthEnteredAt(const tSTD::CStream<CAllocator>& linked, unsigned int entry,
                            unsigned int& landing)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(
        const_cast<tSTD::CStream<CAllocator>&>(linked).GetLinearAddress());
    gfxtest::CEUInterpreter eu(3);
    EXPECT_TRUE(eu.Load(bytes + entry, linked.GetUsedSpace() - entry)) << eu.Error();
    landing = 0;
    for (unsigned int step = 0; step < 3 && eu.GRF<uint32_t>(10, 0) == 0; ++step)
    {
        landing = entry + eu.Ip();
        EXPECT_EQ(eu.Run(1), gfxtest::EU_RUN_STEP_LIMIT) << eu.Error();
    }
    return eu.GRF<uint32_t>(10, 0);
}
} // namespace

// The jump table Initialize links on family 3 (SIMD16 and SIMD32), run on the EU interpreter:
// the SIMD32 entry (byte 16) jumps to the SIMD32 kernel, the SIMD16 entry (byte 32) is the
// SIMD16 kernel's first instruction.
TEST(CGen4PixelShaderKernelProgram, TheJumpTableReachesEachWidthOnTheInterpreter)
{
    SBuiltPixelShader s(Plain());
    PixelFixture f;
    f.steps.allocations = {{32, false, 0, 1}, {48, false, 0, 1}};
    f.steps.code[16] = WidthMarker(16, 5);
    f.steps.code[32] = WidthMarker(32, 3);
    CGen4PixelShaderKernelProgram* program = nullptr;
    ASSERT_EQ(f.Create(3, s.shader, program), 1u);
    ASSERT_TRUE(program->CompiledFor32PixelDispatch());
    const tSTD::CStream<CAllocator>& linked = *program->GetProgram();
    ASSERT_EQ(linked.GetUsedSpace(), 32u + 5 * 16u + 3 * 16u);
    unsigned int landing = 0;
    EXPECT_EQ(WidthEnteredAt(linked, 16, landing), 32u);
    EXPECT_EQ(landing, 32u + 5 * 16u);
    EXPECT_EQ(WidthEnteredAt(linked, 32, landing), 16u);
    EXPECT_EQ(landing, 32u);
    CGen4PixelShaderKernelProgram::Delete(program);
}

namespace
{
// A program of the family class whose width kernels are given, linked without a compile.
template <class Family> class CLinkOnly : public Family
{
public:
    using Family::Family;
    typedef typename Family::CKernelStream CKernelStream;
    // The output stream, the context and the width streams with their kernels.
    RETVAL Prepare(const std::map<unsigned int, std::vector<G4HDL::SEUInstruction>>& widths)
    {
        // The kernel-program base makes the output stream.
        RETVAL result = CGen4KernelProgram::Initialize();
        if ((result & 1) != 0)
        {
            result = CGen4PixelShaderCodeGeneratorContext::Create(
                this->GlobalData(), this->Platform(), this->m_KernelCaps, this->m_pShader,
                this->GetSystemThreadBindingTableEntryCount(), this->m_pContext);
        }
        for (const auto& w : widths)
        {
            CKernelStream*& stream = this->StreamOf(w.first);
            stream = new CKernelStream();
            stream->Acquire();
            const unsigned int n = unsigned(w.second.size() * sizeof(G4HDL::SEUInstruction));
            std::memcpy(stream->GetSpace(n), w.second.data(), n);
            (w.first == 8    ? this->m_CompiledFor8
             : w.first == 16 ? this->m_CompiledFor16
                             : this->m_CompiledFor32) = true;
        }
        return result;
    }
    RETVAL LinkWidths(const std::map<unsigned int, std::vector<G4HDL::SEUInstruction>>& widths)
    {
        const RETVAL result = Prepare(widths);
        return (result & 1) != 0 ? this->Link() : result;
    }
    bool HasWidthStreams() const
    {
        return this->m_pSIMD8Kernel != nullptr || this->m_pSIMD16Kernel != nullptr ||
               this->m_pSIMD32Kernel != nullptr;
    }
};
typedef CLinkOnly<CGen4_0PixelShaderKernelProgram> CLinkOnlyProgram;
} // namespace

// All three widths behind the table: [jmpi to SIMD8][jmpi to SIMD32][SIMD16][SIMD32][SIMD8],
// and SIMD8 with SIMD16 alone: [jmpi to SIMD8][nop][SIMD16][SIMD8].
TEST(CGen4PixelShaderKernelProgram, TheJumpTableOfEveryWidthPairOnTheInterpreter)
{
    SBuiltPixelShader s(Plain());
    gfxtest::FakeGhalInterface wa;
    SGen4PixelShaderKernelProgramCacheKey key = {};
    struct SCase
    {
        bool simd32;
        unsigned int simd8Start;
    };
    for (const SCase& c : {SCase{true, 32 + 4 * 16 + 2 * 16}, SCase{false, 32 + 4 * 16}})
    {
        CLinkOnlyProgram* program = new CLinkOnlyProgram(wa.GlobalData(), gfxtest::KernelFamily(3),
                                                         gfxtest::KernelCapsOf(3), s.shader, &key);
        program->Acquire();
        std::map<unsigned int, std::vector<G4HDL::SEUInstruction>> widths = {
            {8, WidthMarker(8, 3)}, {16, WidthMarker(16, 4)}};
        if (c.simd32)
        {
            widths[32] = WidthMarker(32, 2);
        }
        EXPECT_EQ(program->LinkWidths(widths), 1u);
        const tSTD::CStream<CAllocator>& linked = *program->GetProgram();
        EXPECT_EQ(linked.GetUsedSpace(), c.simd8Start + 3 * 16u);
        unsigned int landing = 0;
        EXPECT_EQ(WidthEnteredAt(linked, 0, landing), 8u);
        EXPECT_EQ(landing, c.simd8Start);
        if (c.simd32)
        {
            EXPECT_EQ(WidthEnteredAt(linked, 16, landing), 32u);
            EXPECT_EQ(landing, 32u + 4 * 16u);
        }
        EXPECT_EQ(WidthEnteredAt(linked, 32, landing), 16u);
        EXPECT_EQ(landing, 32u);
        program->Release();
    }
}

// The windower's depth facts on their own, before any compile: a depth write hides the fog's
// need for source depth unless the computed-depth work-around takes the depth write away.
TEST(CGen4PixelShaderKernelProgram, WindowerStateDescriptorQueries)
{
    struct SCase
    {
        bool position;
        bool workaround;
        bool computes;
        bool usesSourceDepth;
    };
    const SCase cases[] = {
        {false, false, true, false},
        {false, true, false, true},
        {true, false, true, true},
    };
    for (const SCase& c : cases)
    {
        SPixelDecls decls = SPixelDecls().Output(0, SHADER_USAGE_DEPTH);
        if (c.position)
        {
            decls.Input(1, SHADER_USAGE_POSITION);
        }
        SBuiltPixelShader s({Mov(DOut(0), In(0)), AnyOpcode(SHADER_OPCODE_DISCARD), Ret()}, decls);
        gfxtest::FakeGhalInterface wa;
        wa.Table()[21] = c.workaround ? 0x04 : 0;
        SGen4PixelShaderKernelProgramCacheKey key = {};
        key.NonOrthogonalState.SetFogEnable(true);
        key.NonOrthogonalState.SetFogFunction(static_cast<RENDERSTATE_FOG_FUNCTION>(1));
        CGen5_75PixelShaderKernelProgram* program = new CGen5_75PixelShaderKernelProgram(
            wa.GlobalData(), gfxtest::KernelFamily(7), gfxtest::KernelCapsOf(7), s.shader, &key);
        program->Acquire();
        program->SetWindowerStateDescriptorQueries();
        EXPECT_EQ(program->ComputesDepth(), c.computes) << c.position << c.workaround;
        EXPECT_EQ(program->KillsPixel(), c.computes) << c.position << c.workaround;
        EXPECT_EQ(program->UsesSourceDepth(), c.usesSourceDepth) << c.position << c.workaround;
        program->Release();
    }
}

// The stack-overflow flags of a width: the deepest if nesting times the call depth, and twice
// the call depth times the deepest loop nesting, against the mask-stack depth (word 18).
TEST(CGen4PixelShaderKernelProgram, StackOverflowFlagsOfTheCallDepth)
{
    const unsigned int depth = gfxtest::KernelCapsOf(7).GetWord(G4HDL::KERNELCAPS_MASK_STACK_DEPTH);
    ASSERT_GE(depth, 14u);
    struct SCase
    {
        const char* name;
        bool chain; // main at call depth 7, else no call
        unsigned int ifDepth;
        unsigned int loopDepth;
        bool ifOverflow;
        bool loopOverflow;
    };
    const SCase cases[] = {
        {"fits", true, depth / 7, depth / 14, false, false},
        {"if nesting one too deep", true, depth / 7 + 1, 0, true, false},
        {"loop nesting one too deep", true, 0, depth / 14 + 1, false, true},
        {"no call", false, depth, depth, false, false},
    };
    // A recursive main counts as call depth 32: one if level then overflows, a function called
    // once does not.
    for (bool recursive : {true, false})
    {
        lirtest::SShaderWithFunctions s({0, 1},
                                        recursive ? lirtest::SCallSites({{0, 1}, {1, 1}})
                                                  : lirtest::SCallSites({{0, 1}}),
                                        true);
        ASSERT_EQ(s.functions[0]->HasRecursion(), recursive);
        PixelFixture f;
        f.steps.decomposer.maxIfDepth = 1;
        EXPECT_EQ(f.InitializeInPlace<CGen5_75PixelShaderKernelProgram>(7, s.pixelShader), 1u);
        ASSERT_EQ(f.steps.emissions.size(), 1u);
        EXPECT_EQ(f.steps.emissions[0].ifStackOverflow, recursive);
        EXPECT_FALSE(f.steps.emissions[0].loopStackOverflow);
    }
    for (const SCase& c : cases)
    {
        lirtest::SShaderWithFunctions s(
            c.chain ? std::vector<unsigned int>{0, 1, 2, 3, 4, 5, 6, 7}
                    : std::vector<unsigned int>{0},
            c.chain ? lirtest::SCallSites({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}})
                    : lirtest::SCallSites(),
            true);
        PixelFixture f;
        f.steps.decomposer.maxIfDepth = c.ifDepth;
        f.steps.decomposer.maxLoopDepth = c.loopDepth;
        EXPECT_EQ(f.InitializeInPlace<CGen5_75PixelShaderKernelProgram>(7, s.pixelShader), 1u)
            << c.name;
        ASSERT_EQ(f.steps.emissions.size(), 1u) << c.name;
        EXPECT_EQ(f.steps.emissions[0].ifStackOverflow, c.ifOverflow) << c.name;
        EXPECT_EQ(f.steps.emissions[0].loopStackOverflow, c.loopOverflow) << c.name;
    }
}

// The needs-system-thread flag is set by any width whose code requests the system routine and
// never cleared; the context is Reset after each width, so the next width starts without the
// request, and Initialize ends with the request and both stack flags clear.
TEST(CGen4PixelShaderKernelProgram, NeedsSystemThreadAndTheResetAfterEachWidth)
{
    struct SCase
    {
        std::set<unsigned int> requesting;
        bool needs;
    };
    const SCase cases[] = {{{}, false}, {{16}, true}, {{32}, true}};
    // Main at call depth 7 with loops nested deep enough for both stack flags.
    lirtest::SShaderWithFunctions s(
        {0, 1, 2, 3, 4, 5, 6, 7},
        lirtest::SCallSites({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}}), true);
    const unsigned int depth = gfxtest::KernelCapsOf(3).GetWord(G4HDL::KERNELCAPS_MASK_STACK_DEPTH);
    for (const SCase& c : cases)
    {
        PixelFixture f;
        f.steps.allocations = {{32, false, 0, 1}, {48, false, 0, 1}};
        f.steps.systemRoutineWidths = c.requesting;
        f.steps.decomposer.maxIfDepth = depth;
        f.steps.decomposer.maxLoopDepth = depth;
        CGen4PixelShaderCompileSteps::Scope scope(f.steps);
        CTestPixelProgram<CGen4_0PixelShaderKernelProgram>* program =
            new CTestPixelProgram<CGen4_0PixelShaderKernelProgram>(
                f.wa.GlobalData(), gfxtest::KernelFamily(3), gfxtest::KernelCapsOf(3),
                s.pixelShader, &f.key);
        program->Acquire();
        EXPECT_EQ(program->Initialize(), 1u);
        EXPECT_TRUE(program->CompiledFor32PixelDispatch());
        EXPECT_EQ(program->GetNeedsSystemThread(), c.needs);
        ASSERT_EQ(f.steps.emissions.size(), 2u);
        EXPECT_EQ(f.steps.emissions[1].width, 32u);
        for (const CScriptedPixelSteps::SEmission& e : f.steps.emissions)
        {
            EXPECT_FALSE(e.needsSystemThread) << e.width;
            EXPECT_TRUE(e.ifStackOverflow) << e.width;
            EXPECT_TRUE(e.loopStackOverflow) << e.width;
        }
        const CGen4PixelShaderCodeGeneratorContext* context = program->GetContext();
        EXPECT_FALSE(context->NeedsSystemThread());
        EXPECT_FALSE(context->FuncIStackCanOverflow());
        EXPECT_FALSE(context->FuncLStackCanOverflow());
        program->Release();
    }
}

// The symbol table of each width: the counts of the declared temporaries, inputs, outputs and
// indexed temporary arrays (highest declared + 1), the payload halves and registers per value
// (SIMD8 1/1, SIMD16 1/2, SIMD32 2/2); and each width scheduled in its own stream.
TEST(CGen4PixelShaderKernelProgram, SymbolTablesAndStreamsOfEachWidth)
{
    SBuiltPixelShader s({Mov(DR(5), In(3)), Mov(DOut(2), R(5)), Ret()}, SPixelDecls().Output(2));
    s.shader->DeclareIndexedTemporaryArray(1, 4);
    const std::vector<unsigned int> counts = {6, 4, 3, 2};
    {
        // Family 3: SIMD16, then SIMD32.
        PixelFixture f;
        f.steps.allocations = {{32, false, 0, 1}, {48, false, 0, 1}};
        f.steps.emittedBytes[16] = 2048;
        f.steps.emittedBytes[32] = 4096;
        CGen4PixelShaderKernelProgram* program = nullptr;
        ASSERT_EQ(f.Create(3, s.shader, program), 1u);
        ASSERT_TRUE(program->CompiledFor32PixelDispatch());
        ASSERT_EQ(f.steps.tables.size(), 2u);
        std::vector<unsigned int> simd16 = {1, 2};
        std::vector<unsigned int> simd32 = {2, 2};
        simd16.insert(simd16.end(), counts.begin(), counts.end());
        simd32.insert(simd32.end(), counts.begin(), counts.end());
        EXPECT_EQ(f.steps.tables[0], simd16);
        EXPECT_EQ(f.steps.tables[1], simd32);
        EXPECT_EQ(f.steps.scheduledBytes, (std::vector<unsigned int>{2048, 4096}));
        CGen4PixelShaderKernelProgram::Delete(program);
    }
    {
        // Family 7, SIMD16 spilled without permission: SIMD8 alone.
        PixelFixture f;
        f.steps.allocations = {{128, true, 0, 1}, {128, true, 2, 1}};
        CGen4PixelShaderKernelProgram* program = nullptr;
        ASSERT_EQ(f.Create(7, s.shader, program), 1u);
        ASSERT_TRUE(program->CompiledFor8PixelDispatch());
        ASSERT_EQ(f.steps.tables.size(), 2u);
        std::vector<unsigned int> simd8 = {1, 1};
        simd8.insert(simd8.end(), counts.begin(), counts.end());
        EXPECT_EQ(f.steps.tables[1], simd8);
        EXPECT_EQ(f.steps.scheduledBytes, (std::vector<unsigned int>{64}));
        CGen4PixelShaderKernelProgram::Delete(program);
    }
}

namespace
{
// A program whose output stream and context are made ahead, and whose width streams may be:
// Initialize then makes only the missing ones.
class CPreparedProgram : public CTestPixelProgram<CGen5_75PixelShaderKernelProgram>
{
public:
    using CTestPixelProgram<CGen5_75PixelShaderKernelProgram>::CTestPixelProgram;
    RETVAL Prepare(std::initializer_list<unsigned int> widths)
    {
        RETVAL result = CGen4KernelProgram::Initialize();
        if ((result & 1) != 0)
        {
            result = CGen4PixelShaderCodeGeneratorContext::Create(
                GlobalData(), Platform(), m_KernelCaps, m_pShader,
                GetSystemThreadBindingTableEntryCount(), m_pContext);
        }
        for (unsigned int width : widths)
        {
            StreamOf(width) = new CKernelStream();
            StreamOf(width)->Acquire();
        }
        return result;
    }
};
} // namespace

// Each of the three width streams is needed: when any cannot be made, Initialize answers 8
// before compiling anything (so the cache entry frees memory and retries), with the other
// streams deleted and the context left without a stream.
TEST(CGen4PixelShaderKernelProgram, AMissingWidthStreamAnswersOutOfMemory)
{
    SBuiltPixelShader s(Plain());
    struct SCase
    {
        unsigned int missing;
        std::initializer_list<unsigned int> made;
    };
    const SCase cases[] = {{32, {16, 8}}, {16, {32, 8}}, {8, {32, 16}}};
    for (const SCase& c : cases)
    {
        PixelFixture f;
        CGen4PixelShaderCompileSteps::Scope scope(f.steps);
        CPreparedProgram* program =
            new CPreparedProgram(f.wa.GlobalData(), gfxtest::KernelFamily(7),
                                 gfxtest::KernelCapsOf(7), s.shader, &f.key);
        program->Acquire();
        ASSERT_EQ(program->Prepare(c.made), 1u);
        // The missing stream is the first allocation Initialize makes.
        tSTD::AllocTest::FailNth(1);
        const RETVAL result = program->Initialize();
        EXPECT_TRUE(tSTD::AllocTest::Disarm()) << c.missing;
        EXPECT_EQ(result, 8u) << c.missing;
        EXPECT_TRUE(f.steps.log.empty()) << c.missing;
        EXPECT_FALSE(program->HasWidthStreams()) << c.missing;
        EXPECT_EQ(program->GetContext()->GetStream(), nullptr);
        EXPECT_FALSE(program->CompiledFor8PixelDispatch() || program->CompiledFor16PixelDispatch());
        program->Release();
    }
}

// A main-function instruction that cannot be read fails Create with the reader's word before
// any width is compiled.
TEST(CGen4PixelShaderKernelProgram, AnUnreadableInstructionFailsCreate)
{
    for (unsigned int family : {7u, 3u})
    {
        SBuiltPixelShader s(Plain());
        const CShaderInstructionList* list = s.main->GetInstructionList();
        const unsigned int last = list->GetInstructionCount() - 1;
        // The last instruction's header now claims every operand: they run past the bytes.
        uint32_t* header =
            static_cast<uint32_t*>(const_cast<void*>(list->GetInstructionPosition(last)));
        *header = ~0u;
        CShaderInstruction probe;
        const RETVAL word = list->GetInstruction(last, probe);
        ASSERT_EQ(word & 1, 0u);
        PixelFixture f;
        CGen4PixelShaderKernelProgram* program =
            reinterpret_cast<CGen4PixelShaderKernelProgram*>(1);
        EXPECT_EQ(f.Create(family, s.shader, program), word) << family;
        EXPECT_EQ(program, nullptr);
        EXPECT_TRUE(f.steps.log.empty()) << family;
        if (family == 7)
        {
            EXPECT_EQ(f.InitializeInPlace<CGen5_75PixelShaderKernelProgram>(7, s.shader), word);
        }
    }
}

// A label resolution that fails after it recorded boundaries abandons the width: nothing is
// scheduled and the context ends with no stream, mode 0 and no boundary list.
TEST(CGen4PixelShaderKernelProgram, AFailedResolutionAfterBoundariesIsNeverScheduled)
{
    SBuiltPixelShader s(Plain());
    for (unsigned int family : {7u, 3u})
    {
        PixelFixture f;
        f.steps.failures["Resolve"] = 0x40;
        f.steps.resolveBoundaries = 2;
        if (family == 7)
        {
            EXPECT_EQ(f.InitializeInPlace<CGen5_75PixelShaderKernelProgram>(7, s.shader), 0x40u);
        }
        else
        {
            EXPECT_EQ(f.InitializeInPlace<CGen4_0PixelShaderKernelProgram>(3, s.shader), 0x40u);
        }
        EXPECT_TRUE(f.steps.scheduledBytes.empty()) << family;
        EXPECT_EQ(std::count_if(f.steps.log.begin(), f.steps.log.end(),
                                [](const std::string& e)
                                { return e.rfind("Deps", 0) == 0 || e.rfind("Compact", 0) == 0; }),
                  0)
            << family;
    }
}

// Under the allocation-failure walker, with the program kept alive after Initialize: every
// failing allocation gives out of memory, the width streams are gone and the context has no
// stream, mode 0 and no boundary list (InitializeInPlace checks those), on family 7 and on
// family 3 with SIMD32 behind the jump table.
TEST(CGen4PixelShaderKernelProgram, AllocationFailureLeavesTheContextDetached)
{
    SBuiltPixelShader s(Plain());
    for (unsigned int family : {7u, 3u})
    {
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                PixelFixture f;
                f.steps.allocations = {{32, false, 0, 1}, {48, false, 0, 1}};
                p.Arm();
                const RETVAL result =
                    family == 7 ? f.InitializeInPlace<CGen5_75PixelShaderKernelProgram>(7, s.shader)
                                : f.InitializeInPlace<CGen4_0PixelShaderKernelProgram>(3, s.shader);
                const bool fired = p.Disarm();
                if (!fired)
                {
                    EXPECT_EQ(result, 1u) << family;
                }
                else if (result != 1u)
                {
                    EXPECT_EQ(result, 8u) << family << " step " << p.Step();
                }
            });
    }
}

// Binding-table indices from the context: resource i at 1 + i, constant buffer i after the
// R = 3 resources, colour buffer i after the C = 2 constant buffers.
TEST(CGen4PixelShaderKernelProgram, BindingTableIndices)
{
    SBuiltPixelShader s({Mov(DOut(0), In(0)), Ret()},
                        SPixelDecls().Output(0).Resource(2, SHADER_RESOURCE_TYPE_TEXTURE_2D));
    s.shader->DeclareConstantBuffer(1);
    PixelFixture f;
    CGen4PixelShaderKernelProgram* program = nullptr;
    ASSERT_EQ(f.Create(7, s.shader, program), 1u);
    EXPECT_EQ(program->GetResourceBindingTableIndex(0), 1u);
    EXPECT_EQ(program->GetResourceBindingTableIndex(2), 3u);
    EXPECT_EQ(program->GetConstantBufferBindingTableIndex(0), 4u);
    EXPECT_EQ(program->GetConstantBufferBindingTableIndex(1), 5u);
    EXPECT_EQ(program->GetColorBufferBindingTableIndex(0), 6u);
    EXPECT_EQ(program->GetColorBufferBindingTableIndex(1), 7u);
    // 2 constant buffers, the system routine, 3 resources, 1 colour output.
    EXPECT_EQ(program->GetBindingTableEntryCount(), 2u + 1 + 3 + 1);
    CGen4PixelShaderKernelProgram::Delete(program);
}

// Linking under the allocation-failure walker, with all three widths: a failing placement (or
// jump-table entry) gives out of memory, skips the later widths and the two setters, and the
// width streams are still deleted; the bytes placed before it are the start of the program
// linked without a failure.
TEST(CGen4PixelShaderKernelProgram, ALinkFailureSkipsTheLaterWidths)
{
    SBuiltPixelShader s(Plain());
    const std::map<unsigned int, std::vector<G4HDL::SEUInstruction>> widths = {
        {8, WidthMarker(8, 3)}, {16, WidthMarker(16, 4)}, {32, WidthMarker(32, 2)}};
    gfxtest::FakeGhalInterface wa;
    SGen4PixelShaderKernelProgramCacheKey key = {};
    auto run = [&](auto* program, gfxtest::AllocFailurePoint* p, std::vector<uint8_t>& bytes)
    {
        program->Acquire();
        EXPECT_EQ(program->Prepare(widths), 1u);
        if (p != nullptr)
        {
            p->Arm();
        }
        const RETVAL result = program->Link();
        const bool fired = p != nullptr && p->Disarm();
        EXPECT_FALSE(program->HasWidthStreams());
        const tSTD::CStream<CAllocator>& linked = *program->GetProgram();
        const uint8_t* data = static_cast<const uint8_t*>(
            const_cast<tSTD::CStream<CAllocator>&>(linked).GetLinearAddress());
        bytes.assign(data, data + (data != nullptr ? linked.GetUsedSpace() : 0));
        if (result != 1u)
        {
            EXPECT_TRUE(fired);
            EXPECT_EQ(result, 8u);
            EXPECT_EQ(program->GetBindingTableEntryCount(), 0u);
        }
        else
        {
            EXPECT_EQ(program->GetBindingTableEntryCount(), 2u);
        }
        program->Release();
        return result;
    };
    for (unsigned int family : {3u, 7u})
    {
        auto make = [&]()
        {
            return family == 3 ? static_cast<CGen4PixelShaderKernelProgram*>(
                                     new CLinkOnlyProgram(wa.GlobalData(), gfxtest::KernelFamily(3),
                                                          gfxtest::KernelCapsOf(3), s.shader, &key))
                               : static_cast<CGen4PixelShaderKernelProgram*>(
                                     new CLinkOnly<CGen5_75PixelShaderKernelProgram>(
                                         wa.GlobalData(), gfxtest::KernelFamily(7),
                                         gfxtest::KernelCapsOf(7), s.shader, &key));
        };
        auto runOn = [&](gfxtest::AllocFailurePoint* p, std::vector<uint8_t>& bytes)
        {
            CGen4PixelShaderKernelProgram* program = make();
            return family == 3
                       ? run(static_cast<CLinkOnlyProgram*>(program), p, bytes)
                       : run(static_cast<CLinkOnly<CGen5_75PixelShaderKernelProgram>*>(program), p,
                             bytes);
        };
        std::vector<uint8_t> reference;
        ASSERT_EQ(runOn(nullptr, reference), 1u) << family;
        // Family 3: the table, SIMD16, SIMD32, SIMD8; family 7: each width padded to 64 bytes.
        EXPECT_EQ(reference.size(), family == 3 ? 32u + 9 * 16u : 64u * 3) << family;
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                std::vector<uint8_t> bytes;
                runOn(&p, bytes);
                ASSERT_LE(bytes.size(), reference.size()) << family << " " << p.Step();
                EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), reference.begin()))
                    << family << " " << p.Step();
            });
    }
}
