// Tests of the geometry shader kernel program with a scripted compile chain: the family class
// Create picks, the cases without a kernel, the state-descriptor facts per family and
// work-around, the symbol table and windows a compile loads, output buffering and the
// family-7 second pass, the binding table, and clean-up on failing steps and under allocation
// failure. The real chain is tested in CGen4GeometryShaderRealChainTest.cpp.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/decomposer/CGen4ShaderDecomposer.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align1.h"
#include "GHAL3D/gen4/isa/CGen4EURegisterAllocator.h"
#include "GHAL3D/gen4/kernels/CGen4GeometryShaderCompileSteps.h"
#include "GHAL3D/gen4/kernels/GeometryProgramTestSupport.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"
#include "GHAL3D/gen4/lir/core/CGen4GeometryShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/SKernelCompilerControls.h"
#include "GHAL3D/shader/CStreamOutput.h"
#include "support/AllocFailure.h"
#include "support/lir/ScriptedDecomposer.h"

using namespace GHAL3D;
using namespace geometrytest;
using namespace gfxtest::ir;

namespace
{
// One scripted register allocation: the half registers used, the spill answer, scratch
// registers the spill code took, and the result.
struct SAllocation
{
    unsigned int halfRegisters = 32;
    bool spilled = false;
    unsigned int scratch = 0;
    RETVAL result = 1;
};

// What a symbol table held when the decomposer was made from it.
struct STableFacts
{
    unsigned int payloadUnits = 0;
    unsigned int virtualRegisters = 0;
    bool limitExceeded = false;
    unsigned int bufferedScratch = 0;
    unsigned int bufferedVertices = 0;
    unsigned int bufferedHeaders = 0;
    std::vector<unsigned int> vertices;
    std::vector<unsigned int> headers;
    unsigned int verticesOffset = 0;
    unsigned int headersOffset = 0;
    unsigned int outputCounter = 0;
    unsigned int numInputs = 0;
    unsigned int numCPScratchSources = 0;
    std::vector<unsigned int> inputs;
    unsigned int maxSVBI = 0;
    unsigned int payloadR1 = 0;
    unsigned int constant4 = 0;
};

// The compile chain as a script: every call is logged with the context's scheduler mode, each
// step can be made to fail, register allocation answers from a queue (the last answer
// repeats), and each emission appends the images of its pass with a boundary after each.
class CScriptedGeometrySteps : public CGen4GeometryShaderCompileSteps
{
public:
    std::vector<std::string> log;
    std::map<std::string, RETVAL> failures;
    std::vector<SAllocation> allocations{SAllocation()};
    std::vector<STableFacts> tables;
    lirtest::CScriptedDecomposer decomposer;
    uint32_t postIncrement = 3;
    unsigned int budget = 0;
    unsigned int granule = 0;
    unsigned int mrfCount = 0;
    unsigned int minMRF = 0;
    unsigned int conversions = 0;
    // The boundary list the scheduler saw, and the images each pass emitted.
    std::vector<unsigned int> scheduledBoundaries;
    std::vector<std::vector<G4HDL::SEUInstruction>> emitted;
    std::vector<bool> singleProgramFlow;
    bool withJump = false;
    static constexpr unsigned int kJumpLabel = 7;
    static constexpr unsigned int kInstructionPointer = 0xA0;

    RETVAL Step(const std::string& name, CGen4CodeGeneratorContext* context = nullptr)
    {
        log.push_back(context != nullptr ? name + "@" + std::to_string(context->GetSchedulerMode())
                                         : name);
        auto it = failures.find(name);
        return it != failures.end() ? it->second : 1;
    }
    RETVAL CreateDecomposer(const void*, PLATFORM, unsigned int size, const CGeometryShader*,
                            const CStreamOutput*, const SGen4GeometryShaderKernelProgramCacheKey*,
                            const CGen4GeometryShaderSymbolTable* t, bool getupFeeding,
                            bool getupMode, CGen4ShaderDecomposer*& out) override
    {
        EXPECT_EQ(size, 4u);
        EXPECT_FALSE(getupFeeding);
        EXPECT_FALSE(getupMode);
        STableFacts f;
        f.payloadUnits = t->GetNumPayloadGRFRegisters();
        f.virtualRegisters = t->GetNumVirtualRegisters();
        f.limitExceeded = t->IsBufferedOutputGRFsLimitExceeded();
        f.bufferedScratch = t->GetNumBufferedVerticesScratchRegisters();
        f.bufferedVertices = t->GetNumOutputBufferedVertices();
        f.bufferedHeaders = t->GetNumOutputBufferedVertexHeaders();
        for (unsigned int i = 0; i < f.bufferedVertices; ++i)
        {
            f.vertices.push_back(t->OutputBufferedVertices(i));
        }
        for (unsigned int i = 0; i < f.bufferedHeaders; ++i)
        {
            f.headers.push_back(t->OutputBufferedVertexHeaders(i));
        }
        f.verticesOffset = t->OutputBufferedVerticesOffset();
        f.headersOffset = t->OutputBufferedVertexHeadersOffset();
        f.outputCounter = t->OutputCounter();
        f.numInputs = t->GetNumInputs();
        f.numCPScratchSources = t->GetNumCPScratchSources();
        for (unsigned int i = 0; i < f.numInputs; ++i)
        {
            f.inputs.push_back(t->Input(i));
        }
        f.maxSVBI = t->MaxSVBI();
        f.payloadR1 = t->PayloadR1();
        f.constant4 = t->ConstantRegister(4);
        tables.push_back(f);
        const RETVAL result = Step("Decomposer");
        out = (result & 1) != 0 ? &decomposer : nullptr;
        return result;
    }
    void DeleteDecomposer(CGen4ShaderDecomposer*& d) override { d = nullptr; }
    uint32_t SVBIPostIncrementStepValue(const CGen4ShaderDecomposer& d) override
    {
        EXPECT_EQ(&d, &decomposer);
        return postIncrement;
    }
    RETVAL CreateKernelFunctionList(PLATFORM platform, const CShader* shader,
                                    const SKernelCompilerControls& controls,
                                    CGen4ShaderDecomposer* d,
                                    CGen4KernelFunctionList*& out) override
    {
        EXPECT_EQ(std::memcmp(&controls, &g_cGen4InitKernelCompilerControls, sizeof(controls)), 0);
        const RETVAL result = Step("List");
        return (result & 1) != 0 ? CGen4GeometryShaderCompileSteps::CreateKernelFunctionList(
                                       platform, shader, controls, d, out)
                                 : result;
    }
    RETVAL VirtualRegistersToRegisters(CGen4KernelFunctionList&,
                                       CGen4EURegisterAllocator* allocator, bool spillAllowed,
                                       CGen4ShaderDecomposer*, CGen4ShaderSymbolTable* symbols,
                                       const G4HDL::S3DKernelHardwareCapabilities&,
                                       unsigned int grfBudget, unsigned int grfGranule,
                                       unsigned int, bool& spilled, unsigned int& registersUsed,
                                       unsigned int&) override
    {
        budget = grfBudget;
        granule = grfGranule;
        mrfCount = allocator->GetNumMRFRegisters();
        minMRF = allocator->GetMinMRFRegister();
        EXPECT_TRUE(spillAllowed);
        const SAllocation a = allocations.front();
        if (allocations.size() > 1)
        {
            allocations.erase(allocations.begin());
        }
        Step("RA");
        spilled = a.spilled;
        registersUsed = a.halfRegisters;
        for (unsigned int i = 0; i < a.scratch; ++i)
        {
            symbols->AllocateVirtualScratchRegister();
        }
        return a.result;
    }
    // Pass n emits n + 2 moves of the immediate 0x100 * (n + 1) + i, each closing a block;
    // with withJump a jmpi to label 7 comes first, and the label is bound to the last move.
    RETVAL Convert(CGen4KernelFunctionList&, CGen4CodeGeneratorContext& context) override
    {
        const RETVAL result = Step("Convert", &context);
        if ((result & 1) == 0)
        {
            return result;
        }
        singleProgramFlow.push_back(context.GetSingleProgramFlow());
        const unsigned int pass = conversions++;
        std::vector<G4HDL::SEUInstruction> images;
        if (withJump)
        {
            CGen4EUInstructionEncoder_Align1* e = context.Align1Encoder();
            e->Init();
            e->SetOpCode(G4HDL::EU_OPCODE_JMPI);
            e->SetExecutionSize(1);
            e->SetMaskControl(G4HDL::EU_MASK_CONTROL_NOMASK);
            e->SetDst(G4HDL::EU_REGISTER_FILE_ARF, kInstructionPointer, 0,
                      G4HDL::EU_REGISTER_TYPE_D);
            e->SetSrc(0, G4HDL::EU_REGISTER_FILE_ARF, kInstructionPointer, 0,
                      G4HDL::EU_REGISTER_TYPE_D);
            e->SetSrcImmediate(1u, kJumpLabel, G4HDL::EU_REGISTER_TYPE_D);
            const RETVAL added = context.AddInstruction(e->GetInstructionPointer());
            if ((added & 1) == 0)
            {
                return added;
            }
            images.push_back(*e->GetInstructionPointer());
            context.AddBBBoundary();
        }
        for (unsigned int i = 0; i < pass + 2; ++i)
        {
            if (withJump && i == pass + 1)
            {
                const RETVAL recorded = context.RecordLabel(kJumpLabel);
                if ((recorded & 1) == 0)
                {
                    return recorded;
                }
            }
            CGen4EUInstructionEncoder_Align1* e = context.Align1Encoder();
            e->Init();
            e->SetOpCode(G4HDL::EU_OPCODE_MOV);
            e->SetExecutionSize(8);
            e->SetDst(G4HDL::EU_REGISTER_FILE_GRF, 10 + i, 0, G4HDL::EU_REGISTER_TYPE_UD);
            e->SetSrcImmediate(0u, 0x100 * (pass + 1) + i, G4HDL::EU_REGISTER_TYPE_UD);
            const RETVAL added = context.AddInstruction(e->GetInstructionPointer());
            if ((added & 1) == 0)
            {
                return added;
            }
            images.push_back(*e->GetInstructionPointer());
            context.AddBBBoundary();
        }
        emitted.push_back(images);
        return result;
    }
    RETVAL ResolveLabels(CGen4CodeGeneratorContext& context) override
    {
        const RETVAL result = Step("Resolve", &context);
        return (result & 1) != 0 ? CGen4GeometryShaderCompileSteps::ResolveLabels(context) : result;
    }
    RETVAL OptimizeDependencies(CGen4CodeGeneratorContext& context) override
    {
        return Step("Deps", &context);
    }
    RETVAL LocalScheduling(CGen4CodeGeneratorContext& context, const CShader*,
                           const SKernelCompilerControls& controls) override
    {
        EXPECT_EQ(std::memcmp(&controls, &g_cGen4InitKernelCompilerControls, sizeof(controls)), 0);
        if (context.GetBBBoundaries() != nullptr)
        {
            for (unsigned int i = 0; i < context.GetBBBoundaries()->GetSize(); ++i)
            {
                scheduledBoundaries.push_back(context.GetBBBoundaries()->GetElement(i));
            }
        }
        const RETVAL result = Step("Sched", &context);
        context.ResetBBBoundaries();
        return result;
    }
    RETVAL InstructionCompaction(CGen4CodeGeneratorContext& context) override
    {
        return Step("Compact", &context);
    }
};

const std::vector<std::string> kOneCompile = {"Decomposer", "List",   "RA",      "Convert@2",
                                              "Resolve@2",  "Deps@2", "Sched@2", "Compact@2"};

struct GeometryFixture
{
    gfxtest::FakeGhalInterface wa;
    CScriptedGeometrySteps steps;
    SGen4GeometryShaderKernelProgramCacheKey key = KeyOf(12, 12);

    RETVAL Create(unsigned int family, const CGeometryShader* gs,
                  CGen4GeometryShaderKernelProgram*& out, const CStreamOutput* so = nullptr,
                  const CVertexShader* vs = nullptr, const CPixelShader* ps = nullptr)
    {
        CGen4GeometryShaderCompileSteps::Scope scope(steps);
        return CGen4GeometryShaderKernelProgram::Create(
            wa.GlobalData(), gfxtest::KernelFamily(family), false, gfxtest::KernelCapsOf(family),
            vs, gs, so, ps, &key, out);
    }
    // Create that must succeed; the program is released by the caller.
    CGen4GeometryShaderKernelProgram* Made(unsigned int family, const CGeometryShader* gs,
                                           const CStreamOutput* so = nullptr)
    {
        CGen4GeometryShaderKernelProgram* program = nullptr;
        EXPECT_EQ(Create(family, gs, program, so), 1u);
        return program;
    }
};

// A stream output with one declared slot.
struct SStreamOutput
{
    CStreamOutput* so = nullptr;
    SStreamOutput() { EXPECT_EQ(CStreamOutput::Create(1, 16, so), 1u); }
    ~SStreamOutput() { CStreamOutput::Delete(so); }
};

Program EmitOnce()
{
    return {Mov(DOut(0), In(0)), Bare(SHADER_OPCODE_EMIT), End()};
}
} // namespace

TEST(CGen4GeometryShaderKernelProgram, CreatePicksTheFamilyClass)
{
    SGeometryShader gs(EmitOnce(), SApplicationGeometryDecls());
    for (unsigned int family : {3u, 4u, 6u, 7u})
    {
        GeometryFixture f;
        CGen4GeometryShaderKernelProgram* program = f.Made(family, gs.shader);
        ASSERT_NE(program, nullptr) << family;
        if (family == 3)
        {
            EXPECT_NE(dynamic_cast<CGen4_0GeometryShaderKernelProgram*>(program), nullptr);
        }
        else if (family == 7)
        {
            EXPECT_NE(dynamic_cast<CGen5_75GeometryShaderKernelProgram*>(program), nullptr);
        }
        else
        {
            EXPECT_NE(dynamic_cast<CGen4_5GeometryShaderKernelProgram*>(program), nullptr);
        }
        EXPECT_EQ(f.steps.log, kOneCompile);
        EXPECT_EQ(program->GeometryShader(), gs.shader);
        EXPECT_EQ(program->GetSynthesisedShader(), nullptr);
        EXPECT_EQ(program->GetContext()->GetStream(), nullptr);
        EXPECT_FALSE(program->IsGetupFeeding());
        EXPECT_FALSE(program->IsGetupMode());
        CGen4GeometryShaderKernelProgram::Delete(program);
    }
    for (unsigned int family : {5u, 8u})
    {
        GeometryFixture f;
        CGen4GeometryShaderKernelProgram* program =
            reinterpret_cast<CGen4GeometryShaderKernelProgram*>(1);
        EXPECT_EQ(f.Create(family, gs.shader, program), 8u) << family;
        EXPECT_EQ(program, nullptr);
        EXPECT_TRUE(f.steps.log.empty());
    }
}

// Without a shader, stream output or pass-through request and with the clipper taking the
// drawn topology no kernel is needed: 2 and no program, and no step runs. With a shader the
// real chain makes a kernel on every family with a geometry class.
TEST(CGen4GeometryShaderKernelProgram, NoKernelIsMadeWhenNoneIsNeeded)
{
    GeometryFixture f;
    CGen4GeometryShaderKernelProgram* program = nullptr;
    EXPECT_EQ(f.Create(7, nullptr, program), 2u);
    EXPECT_EQ(program, nullptr);
    EXPECT_TRUE(f.steps.log.empty());

    SGeometryShader gs(EmitOnce(), SApplicationGeometryDecls());
    gfxtest::FakeGhalInterface wa;
    SGen4GeometryShaderKernelProgramCacheKey key = KeyOf(12, 12);
    for (unsigned int family : {3u, 6u, 7u})
    {
        SCOPED_TRACE(family);
        EXPECT_EQ(
            CGen4GeometryShaderKernelProgram::Create(wa.GlobalData(), gfxtest::KernelFamily(family),
                                                     false, gfxtest::KernelCapsOf(family), nullptr,
                                                     gs.shader, nullptr, nullptr, &key, program),
            1u);
        ASSERT_NE(program, nullptr);
        EXPECT_GT(program->GetProgram()->GetUsedSpace(), 0u);
        CGen4GeometryShaderKernelProgram::Delete(program);
    }
}

// The compile's facts: execution size 4, register counts in half registers (budget and
// granule doubled, the count halved), the MRF settings, scratch from the symbol table, the
// post-increment from the decomposer, and the system-routine flag cleared.
TEST(CGen4GeometryShaderKernelProgram, CompileCountsInHalfRegisters)
{
    SGeometryShader gs(EmitOnce(), SApplicationGeometryDecls());
    GeometryFixture f;
    f.steps.allocations = {{46, false, 5, 1}};
    CGen4GeometryShaderKernelProgram* program = f.Made(6, gs.shader);
    ASSERT_NE(program, nullptr);
    const G4HDL::S3DKernelHardwareCapabilities& caps = gfxtest::KernelCapsOf(6);
    EXPECT_EQ(f.steps.budget,
              2 * std::min(g_MaxGRFRegisterCount, caps.GetWord(G4HDL::KERNELCAPS_GRF_COUNT)));
    EXPECT_EQ(f.steps.granule, 2 * caps.GetWord(G4HDL::KERNELCAPS_GRF_BLOCK_SIZE));
    EXPECT_EQ(f.steps.mrfCount, 2 * caps.GetWord(G4HDL::KERNELCAPS_MRF_COUNT));
    EXPECT_EQ(f.steps.minMRF, 2u);
    EXPECT_EQ(program->GetGRFRegisterCount(), 23u);
    EXPECT_EQ(program->GetScratchRegisterCount(), 5u);
    EXPECT_EQ(program->GetPerThreadScratchSpaceSize(),
              program->AlignPerThreadScratchSpaceSize(5 * 32));
    EXPECT_EQ(program->GetSVBIPostIncrementValue(), 3u);
    EXPECT_FALSE(program->GetNeedsSystemThread());
    EXPECT_TRUE(program->GetReorderEnable());
    EXPECT_EQ(f.steps.tables.at(0).numCPScratchSources, 34u);
    // The linked kernel is the one emission's two moves.
    ASSERT_EQ(program->GetProgram()->GetUsedSpace(), 2 * sizeof(G4HDL::SEUInstruction));
    CGen4GeometryShaderKernelProgram::Delete(program);
}

// Input vertices by input primitive, with the adjacent vertices of line and triangle
// adjacency topologies under work-around byte 38 bit 5, and discard adjacency.
TEST(CGen4GeometryShaderKernelProgram, InputVertexCountAndDiscardAdjacency)
{
    struct SCase
    {
        uint32_t primitive;
        uint32_t api;
        bool wa;
        unsigned int vertices;
        bool discard;
    };
    const SCase cases[] = {
        {0, 1, false, 1, false}, {1, 2, false, 2, true},   {2, 10, false, 3, true},
        {3, 3, false, 4, false}, {4, 11, false, 6, false}, {5, 17, false, 4, true},
        {6, 20, false, 3, true}, {0, 1, true, 1, false},   {1, 3, true, 4, false},
        {1, 8, true, 4, false},  {1, 2, true, 2, false},   {2, 11, true, 6, false},
        {2, 13, true, 6, false}, {2, 10, true, 3, false},  {5, 17, true, 4, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.primitive << " " << c.api << " " << c.wa);
        SApplicationGeometryDecls d;
        d.inputPrimitive = c.primitive;
        SGeometryShader gs(EmitOnce(), d);
        GeometryFixture f;
        f.key = KeyOf(c.api, 12);
        f.wa.Set(38, 0x20, c.wa);
        CGen4GeometryShaderKernelProgram* program = f.Made(7, gs.shader);
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(program->GetInputVertexCount(), c.vertices);
        EXPECT_EQ(program->GetDiscardAdjacency(), c.discard);
        EXPECT_EQ(f.steps.tables.at(0).numInputs, c.vertices);
        CGen4GeometryShaderKernelProgram::Delete(program);
    }
    // An input primitive without a vertex count is refused before any table is loaded.
    SApplicationGeometryDecls d;
    d.inputPrimitive = 7;
    SGeometryShader gs(EmitOnce(), d);
    GeometryFixture f;
    CGen4GeometryShaderKernelProgram* program = nullptr;
    EXPECT_EQ(f.Create(7, gs.shader, program), 2u);
    EXPECT_EQ(program, nullptr);
    EXPECT_TRUE(f.steps.log.empty());
}

// With the adjacent vertices delivered only the line's own vertices (1 and 2 of four) and the
// triangle's (0, 2, 4 of six) are recorded, as vertices 0, 1 (and 2).
TEST(CGen4GeometryShaderKernelProgram, AdjacentVerticesAreLaidOutButNotRecorded)
{
    struct SCase
    {
        uint32_t primitive;
        uint32_t api;
        std::vector<unsigned int> recordedUnits; // payload unit of input 0 of each vertex
    };
    // Payload: R0 (2 units), no constants; each vertex one input unit and one filler.
    const SCase cases[] = {{1, 3, {4, 6, 0, 0}}, {2, 11, {2, 6, 10, 0, 0, 0}}};
    for (const SCase& c : cases)
    {
        SApplicationGeometryDecls d;
        d.inputPrimitive = c.primitive;
        SGeometryShader gs(EmitOnce(), d);
        GeometryFixture f;
        f.key = KeyOf(c.api, 12);
        f.wa.Set(38, 0x20);
        CGen4GeometryShaderKernelProgram* program = f.Made(7, gs.shader);
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(f.steps.tables.at(0).inputs, c.recordedUnits) << c.primitive;
        CGen4GeometryShaderKernelProgram::Delete(program);
    }
}

// The SVBI payload: never on family 3; on families 4 and 6 with a stream output, except for
// line-adjacency draws of line and triangle kernels under work-around byte 20 bit 2; on family
// 7 exactly with a stream output. The payload then takes R1.
TEST(CGen4GeometryShaderKernelProgram, SVBIPayloadPerFamily)
{
    SStreamOutput so;
    struct SCase
    {
        unsigned int family;
        bool streamOutput;
        bool wa;
        uint32_t api;
        uint32_t primitive;
        bool enabled;
    };
    const SCase cases[] = {
        {3, true, false, 12, 2, false},  {4, true, false, 12, 2, true},
        {6, false, false, 12, 2, false}, {6, true, true, 12, 2, true},
        {6, true, true, 3, 1, false},    {6, true, true, 8, 2, false},
        {6, true, true, 8, 0, true},     {6, true, true, 8, 3, true},
        {4, true, false, 3, 1, true},    {7, true, true, 3, 1, true},
        {7, false, false, 12, 2, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.family << " so " << c.streamOutput << " wa " << c.wa
                                        << " api " << c.api << " primitive " << c.primitive);
        SApplicationGeometryDecls d;
        d.inputPrimitive = c.primitive;
        SGeometryShader gs(EmitOnce(), d);
        GeometryFixture f;
        f.key = KeyOf(c.api, 12);
        f.wa.Set(20, 0x04, c.wa);
        CGen4GeometryShaderKernelProgram* program =
            f.Made(c.family, gs.shader, c.streamOutput ? so.so : nullptr);
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(program->GetSVBIPayloadEnable(), c.enabled);
        EXPECT_EQ(f.steps.tables.at(0).payloadR1, c.enabled ? 2u : 0u);
        EXPECT_EQ(program->GetURBPayloadStartRegister(), c.enabled ? 2u : 1u);
        CGen4GeometryShaderKernelProgram::Delete(program);
    }
}

// The constant window for constants c4 and c5 only: families 3, 4 and 6 with a stream output
// read from row 0 (the SVBI maxima, then pairs 0 to 2); without one, and always on family 7,
// the empty pairs and the SVBI row are skipped.
TEST(CGen4GeometryShaderKernelProgram, ConstantWindowAroundTheSVBIRow)
{
    SStreamOutput so;
    struct SCase
    {
        unsigned int family;
        bool streamOutput;
        unsigned int offset;
        unsigned int length;
    };
    for (const SCase& c :
         {SCase{6, true, 0, 4}, SCase{7, true, 3, 1}, SCase{6, false, 3, 1}, SCase{3, true, 0, 4}})
    {
        SCOPED_TRACE(testing::Message() << c.family << " " << c.streamOutput);
        SApplicationGeometryDecls d;
        d.constants = {4, 5};
        SGeometryShader gs(EmitOnce(), d);
        GeometryFixture f;
        CGen4GeometryShaderKernelProgram* program =
            f.Made(c.family, gs.shader, c.streamOutput ? so.so : nullptr);
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(program->GetConstantURBEntryReadOffset(), c.offset);
        EXPECT_EQ(program->GetConstantURBEntryReadLength(), c.length);
        const STableFacts& t = f.steps.tables.at(0);
        const bool svbiRow = c.family != 7 && c.streamOutput;
        EXPECT_EQ(t.maxSVBI != 0, svbiRow || c.family == 7);
        CGen4GeometryShaderKernelProgram::Delete(program);
    }
    // No constants and no stream output: an empty window at 0.
    SGeometryShader gs(EmitOnce(), SApplicationGeometryDecls());
    GeometryFixture f;
    CGen4GeometryShaderKernelProgram* program = f.Made(6, gs.shader);
    EXPECT_EQ(program->GetConstantURBEntryReadOffset(), 0u);
    EXPECT_EQ(program->GetConstantURBEntryReadLength(), 0u);
    CGen4GeometryShaderKernelProgram::Delete(program);
}

// A line with two inputs and no primitive ID: two units a vertex, read length 1; the URB
// allocation covers the outputs and two header rows in pairs (family 7 two more).
TEST(CGen4GeometryShaderKernelProgram, URBWindowsOfALine)
{
    for (unsigned int family : {6u, 7u})
    {
        SApplicationGeometryDecls d;
        d.inputPrimitive = 1;
        d.inputs = {0, 1};
        d.outputs = {0, 1, 2};
        SGeometryShader gs(EmitOnce(), d);
        GeometryFixture f;
        CGen4GeometryShaderKernelProgram* program = f.Made(family, gs.shader);
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(program->GetURBEntryReadOffset(), 0u);
        EXPECT_EQ(program->GetURBEntryReadLength(), 1u);
        EXPECT_EQ(program->GetURBAllocationSize(), family == 7 ? 4u : 3u);
        EXPECT_EQ(f.steps.tables.at(0).inputs, (std::vector<unsigned int>{2, 3, 4, 5}));
        CGen4GeometryShaderKernelProgram::Delete(program);
    }
}

// Family 7: M = 4 vertices of O = 8 outputs fit (32 + 12 <= 64) and are buffered in virtual
// registers; M = 8 of O = 6 do not (48 + 24) and take 72 buffered-vertices scratch registers.
TEST(CGen4GeometryShaderKernelProgram, Family7BuffersOutputVerticesInRegistersOrScratch)
{
    struct SCase
    {
        unsigned int m;
        unsigned int o;
        bool fits;
    };
    for (const SCase& c : {SCase{4, 8, true}, SCase{8, 6, false}})
    {
        SCOPED_TRACE(c.m);
        SApplicationGeometryDecls d;
        d.maxOutputVertices = c.m;
        d.outputs.clear();
        for (unsigned int r = 0; r < c.o; ++r)
        {
            d.outputs.push_back(r);
        }
        SGeometryShader gs(EmitOnce(), d);
        GeometryFixture f;
        CGen4GeometryShaderKernelProgram* program = f.Made(7, gs.shader);
        ASSERT_NE(program, nullptr);
        const STableFacts& t = f.steps.tables.at(0);
        EXPECT_EQ(t.bufferedVertices, c.fits ? 32u : 0u);
        EXPECT_EQ(t.bufferedHeaders, c.fits ? 12u : 0u);
        EXPECT_EQ(t.limitExceeded, !c.fits);
        EXPECT_EQ(t.bufferedScratch, c.fits ? 0u : 72u);
        EXPECT_EQ(t.numCPScratchSources, 36u);
        for (unsigned int v : t.vertices)
        {
            EXPECT_GE(v, t.payloadUnits); // virtual registers
        }
        EXPECT_EQ(program->GetScratchRegisterCount(), c.fits ? 0u : 72u);
        CGen4GeometryShaderKernelProgram::Delete(program);
    }
}

// A shader of two functions has run-time emit bookkeeping even without flow control: its
// buffered vertices take consecutive payload units the decomposer can index, never separate
// virtual registers; when the payload is not allowed (a render-target array index) they go to
// scratch.
TEST(CGen4GeometryShaderKernelProgram, TwoFunctionShaderGetsConsecutiveOrScratchBuffers)
{
    // The emit comes before the call, so no emit or cut lies under flow control.
    const Program twoFunctions = {Mov(DOut(0), In(0)),
                                  Bare(SHADER_OPCODE_EMIT),
                                  Call(1),
                                  Ret(),
                                  Label(1),
                                  Mov(DOut(1), In(0)),
                                  Ret()};
    SApplicationGeometryDecls d;
    d.outputs = {0, 1};
    SGeometryShader gs(twoFunctions, d);
    ASSERT_GT(gs.shader->GetFunctionCount(), 1u);
    ASSERT_FALSE(gs.shader->HasEmitOrCutInsideFlowControl());
    {
        GeometryFixture f;
        CGen4GeometryShaderKernelProgram* program = f.Made(7, gs.shader);
        ASSERT_NE(program, nullptr);
        const STableFacts& t = f.steps.tables.at(0);
        ASSERT_EQ(t.headers.size(), 9u);
        ASSERT_EQ(t.vertices.size(), 6u);
        for (unsigned int i = 0; i < 9; ++i)
        {
            EXPECT_EQ(t.headers[i], t.headers[0] + i);
        }
        for (unsigned int i = 0; i < 6; ++i)
        {
            EXPECT_EQ(t.vertices[i], t.headers[0] + 9 + i);
            EXPECT_LT(t.vertices[i], t.payloadUnits); // payload, not virtual
        }
        EXPECT_NE(t.headersOffset, 0u);
        EXPECT_NE(t.verticesOffset, 0u);
        EXPECT_NE(t.outputCounter, 0u);
        EXPECT_FALSE(t.limitExceeded);
        CGen4GeometryShaderKernelProgram::Delete(program);
    }
    gs.shader->DeclareOutput(2, SHADER_USAGE(22), 2, SHADER_MASK_X);
    ASSERT_TRUE(gs.shader->DeclaresRTAIndex());
    GeometryFixture f;
    CGen4GeometryShaderKernelProgram* program = f.Made(7, gs.shader);
    ASSERT_NE(program, nullptr);
    const STableFacts& t = f.steps.tables.at(0);
    EXPECT_TRUE(t.limitExceeded);
    EXPECT_EQ(t.bufferedScratch, (3u + 3u) * 3u);
    for (unsigned int v : t.vertices)
    {
        EXPECT_EQ(v, 0u);
    }
    CGen4GeometryShaderKernelProgram::Delete(program);
}

// Family 7, first pass spilling: exactly one more pass, with the buffered vertices in scratch,
// from an empty stream and boundary list: the linked kernel is the second pass's instructions
// alone. A second spill starts no third pass; other families never compile twice.
TEST(CGen4GeometryShaderKernelProgram, Family7SpillCompilesOnceMoreFromAnEmptyStream)
{
    SApplicationGeometryDecls d;
    d.outputs = {0, 1};
    SGeometryShader gs(EmitOnce(), d);
    for (unsigned int family : {7u, 6u})
    {
        SCOPED_TRACE(family);
        GeometryFixture f;
        f.steps.withJump = true;
        f.steps.allocations = {{40, true, 0, 1}, {36, true, 2, 1}};
        CGen4GeometryShaderKernelProgram* program = f.Made(family, gs.shader);
        ASSERT_NE(program, nullptr);
        if (family != 7)
        {
            EXPECT_EQ(program->GetCompilePasses(), 1u);
            EXPECT_EQ(f.steps.tables.size(), 1u);
            CGen4GeometryShaderKernelProgram::Delete(program);
            continue;
        }
        EXPECT_EQ(program->GetCompilePasses(), 2u);
        ASSERT_EQ(f.steps.tables.size(), 2u);
        EXPECT_FALSE(f.steps.tables[0].limitExceeded);
        EXPECT_EQ(f.steps.tables[0].bufferedVertices, 6u);
        EXPECT_TRUE(f.steps.tables[1].limitExceeded);
        EXPECT_EQ(f.steps.tables[1].bufferedScratch, (2u + 3u) * 3u);
        EXPECT_EQ(f.steps.log,
                  (std::vector<std::string>{"Decomposer", "List", "RA", "Convert@2", "Resolve@2",
                                            "Decomposer", "List", "RA", "Convert@2", "Resolve@2",
                                            "Deps@2", "Sched@2", "Compact@2"}));
        EXPECT_EQ(program->GetGRFRegisterCount(), 18u);
        EXPECT_EQ(program->GetScratchRegisterCount(), 15u + 2u);
        // The kernel holds the second pass's jmpi and three moves only, its jump resolved to
        // the second pass's label (two instructions on, at the last move), and the scheduler
        // saw its four blocks alone. Both passes emit in single program flow.
        ASSERT_EQ(f.steps.emitted.size(), 2u);
        const std::vector<G4HDL::SEUInstruction>& second = f.steps.emitted[1];
        tSTD::CStream<CAllocator>* linked = program->GetProgram();
        const unsigned int bytes = sizeof(G4HDL::SEUInstruction);
        ASSERT_EQ(linked->GetUsedSpace(), second.size() * bytes);
        const uint8_t* kernel = static_cast<const uint8_t*>(linked->GetLinearAddress());
        EXPECT_EQ(std::memcmp(kernel + bytes, &second[1], (second.size() - 1) * bytes), 0);
        uint32_t jump = 0;
        std::memcpy(&jump, kernel + 12, sizeof(jump));
        EXPECT_EQ(jump & 0xFFFF, 2 * gfxtest::KernelCapsOf(7).GetWord(G4HDL::KERNELCAPS_JUMP_UNIT));
        EXPECT_EQ(f.steps.scheduledBoundaries, (std::vector<unsigned int>{0, 1, 2, 3}));
        EXPECT_EQ(f.steps.singleProgramFlow, (std::vector<bool>{true, true}));
        CGen4GeometryShaderKernelProgram::Delete(program);
    }
}

// Binding-table entries: constant buffers, resources, the system routine, the line-strip
// adjacency primitive ID, the statistics entry and the stream-output slots and surfaces; under
// work-around byte 38 bit 3 raised over the skipped entries, as the indices are placed.
TEST(CGen4GeometryShaderKernelProgram, BindingTableCountAndIndices)
{
    struct SCase
    {
        bool lineStripAdjacency;
        bool wa;
        unsigned int count;
    };
    for (const SCase& c : {SCase{false, false, 5}, SCase{true, false, 6}, SCase{false, true, 6}})
    {
        SApplicationGeometryDecls d;
        d.resources = 2;
        d.constantBuffers = 1;
        SGeometryShader gs(EmitOnce(), d);
        GeometryFixture f;
        f.key.NonOrthogonalState.SetLineStripAdjPrimIDWorkaroundEnable(c.lineStripAdjacency);
        f.wa.Set(38, 0x08, c.wa);
        CGen4GeometryShaderKernelProgram* program = f.Made(7, gs.shader);
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(program->GetBindingTableEntryCount(), c.count);
        // Resources at 1 and 2, the constant buffer at 3, each x at x + x / 15 + 1 with the
        // work-around.
        const auto placed = [&](unsigned int x) { return c.wa ? x + x / 15 + 1 : x; };
        EXPECT_EQ(program->GetResourceBindingTableIndex(1), placed(2));
        EXPECT_EQ(program->GetConstantBufferBindingTableIndex(0), placed(3));
        EXPECT_EQ(program->GetPrimitiveIDBindingTableIndex(), placed(4));
        CGen4GeometryShaderKernelProgram::Delete(program);
    }
}

// The kernel of an application shader is scheduled under its name; a synthesised shader's
// is not named, and the program owns the shader and deletes it.
TEST(CGen4GeometryShaderKernelProgram, AStreamOutputWithoutAShaderCompilesThePassThroughShader)
{
    SStreamOutput so;
    SVertexOutputs vs({{0, 1}, {1, 12}});
    GeometryFixture f;
    f.key = KeyOf(10, 10);
    CGen4GeometryShaderKernelProgram* program = nullptr;
    ASSERT_EQ(f.Create(7, nullptr, program, so.so, vs.shader), 1u);
    ASSERT_NE(program->GetSynthesisedShader(), nullptr);
    EXPECT_EQ(program->GeometryShader(), program->GetSynthesisedShader());
    EXPECT_TRUE(program->GetSynthesisedShader()->IsPassThrough());
    EXPECT_TRUE(program->GetSVBIPayloadEnable());
    EXPECT_EQ(f.steps.log, kOneCompile);
    // Each vertex carries its header and 4D position (family 7) before its inputs.
    EXPECT_EQ(f.steps.tables.at(0).inputs.size(), 6u);
    EXPECT_EQ(f.steps.tables.at(0).inputs[0], 2u + 2u + 4u);
    CGen4GeometryShaderKernelProgram::Delete(program);

    // A pass-through request without a vertex shader has nothing to pass through.
    GeometryFixture g;
    g.key.NonOrthogonalState.SetAdjacencyPassThroughEnable(true);
    EXPECT_EQ(g.Create(7, nullptr, program), 2u);
    EXPECT_EQ(program, nullptr);
}

// Every failing step ends Create with its word, no program, and the stream detached from the
// context (checked through a program initialised in place).
TEST(CGen4GeometryShaderKernelProgram, AFailingStepIsTheResult)
{
    SGeometryShader gs(EmitOnce(), SApplicationGeometryDecls());
    for (const char* step :
         {"Decomposer", "List", "RA", "Convert", "Resolve", "Deps", "Sched", "Compact"})
    {
        SCOPED_TRACE(step);
        GeometryFixture f;
        f.steps.failures[step] = 0x12;
        if (std::string(step) == "RA")
        {
            f.steps.allocations = {{32, false, 0, 0x12}};
        }
        CGen4GeometryShaderKernelProgram* program = nullptr;
        EXPECT_EQ(f.Create(7, gs.shader, program), 0x12u);
        EXPECT_EQ(program, nullptr);

        CGen4GeometryShaderCompileSteps::Scope scope(f.steps);
        CGen4GeometryShaderKernelProgram* inPlace =
            NewProgram(7, f.wa.GlobalData(), nullptr, gs.shader, nullptr, nullptr, &f.key);
        EXPECT_EQ(inPlace->Initialize(), 0x12u);
        ASSERT_NE(inPlace->GetContext(), nullptr);
        EXPECT_EQ(inPlace->GetContext()->GetStream(), nullptr);
        CGen4GeometryShaderKernelProgram::Delete(inPlace);
    }
}

// Under allocation failure at every allocation of a compile with a synthesised conversion
// shader: either the program compiled as without failures, or Create answers the failure with
// no program, and nothing leaks.
TEST(CGen4GeometryShaderKernelProgram, AllocationFailuresLeaveNothingBehind)
{
    SVertexOutputs vs({{0, 1}, {1, 12}});
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            GeometryFixture f;
            f.key = KeyOf(17, 12);
            CGen4GeometryShaderKernelProgram* program = nullptr;
            p.Arm();
            const RETVAL result = f.Create(7, nullptr, program, nullptr, vs.shader);
            const bool fired = p.Disarm();
            EXPECT_EQ(program != nullptr, (result & 1) != 0) << p.Step();
            if (!fired)
            {
                ASSERT_EQ(result, 1u);
            }
            if (program != nullptr)
            {
                EXPECT_EQ(program->GetSynthesisedShader()->GetMaxOutputVertexCount(), 4u);
                EXPECT_EQ(program->GetProgram()->GetUsedSpace(), 32u) << p.Step();
            }
            CGen4GeometryShaderKernelProgram::Delete(program);
        });
}
