// Tests of the geometry shader kernel program through the real compile chain: each step runs
// as built, and the steps record what they answered, so the first step that refuses a small
// shader is known.
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/decomposer/CGen4GeometryShaderDecomposer.h"
#include "GHAL3D/gen4/kernels/CGen4GeometryShaderCompileSteps.h"
#include "GHAL3D/gen4/lir/instructions/CGen4GSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4GSURBInstruction.h"
#include "GHAL3D/gen4/kernels/GeometryProgramTestSupport.h"
#include "GHAL3D/gen4/lir/CGen4CodeGeneratorContext.h"
#include "GHAL3D/gen4/lir/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/CGen4LIRInstructionList.h"
#include "GHAL3D/shader/CStreamOutput.h"
#include "support/AllocFailure.h"

using namespace GHAL3D;
using namespace geometrytest;
using namespace gfxtest::ir;

namespace
{
// The real steps, each answer recorded by name.
class CRecordingGeometrySteps : public CGen4GeometryShaderCompileSteps
{
public:
    std::vector<std::pair<std::string, RETVAL>> log;
    bool geometryDecomposer = false;
    uint32_t postIncrement = 0;
    std::string refusing;
    const CGen4ShaderDecomposer* decomposer = nullptr;

    RETVAL CreateDecomposer(const void* globalData, PLATFORM platform, unsigned int executionSize,
                            const CGeometryShader* shader, const CStreamOutput* streamOutput,
                            const SGen4GeometryShaderKernelProgramCacheKey* key,
                            const CGen4GeometryShaderSymbolTable* symbols, bool getupFeeding,
                            bool getupMode, CGen4ShaderDecomposer*& out) override
    {
        const RETVAL r = CGen4GeometryShaderCompileSteps::CreateDecomposer(
            globalData, platform, executionSize, shader, streamOutput, key, symbols, getupFeeding,
            getupMode, out);
        geometryDecomposer = dynamic_cast<CGen4GeometryShaderDecomposer*>(out) != nullptr;
        decomposer = out;
        log.emplace_back("decomposer", r);
        return r;
    }
    uint32_t SVBIPostIncrementStepValue(const CGen4ShaderDecomposer& d) override
    {
        postIncrement = CGen4GeometryShaderCompileSteps::SVBIPostIncrementStepValue(d);
        return postIncrement;
    }
    RETVAL CreateKernelFunctionList(PLATFORM platform, const CShader* shader,
                                    const SKernelCompilerControls& controls,
                                    CGen4ShaderDecomposer* decomposer,
                                    CGen4KernelFunctionList*& out) override
    {
        const RETVAL r = CGen4GeometryShaderCompileSteps::CreateKernelFunctionList(
            platform, shader, controls, decomposer, out);
        log.emplace_back("list", r);
        return r;
    }
    RETVAL VirtualRegistersToRegisters(CGen4KernelFunctionList& list,
                                       CGen4EURegisterAllocator* allocator, bool spillAllowed,
                                       CGen4ShaderDecomposer* decomposer,
                                       CGen4ShaderSymbolTable* symbols,
                                       const G4HDL::S3DKernelHardwareCapabilities& caps,
                                       unsigned int grfBudget, unsigned int granule,
                                       unsigned int flagColors, bool& spilled,
                                       unsigned int& registersUsed,
                                       unsigned int& flagRegistersUsed) override
    {
        const RETVAL r = CGen4GeometryShaderCompileSteps::VirtualRegistersToRegisters(
            list, allocator, spillAllowed, decomposer, symbols, caps, grfBudget, granule,
            flagColors, spilled, registersUsed, flagRegistersUsed);
        log.emplace_back("allocation", r);
        return r;
    }
    RETVAL Convert(CGen4KernelFunctionList& list, CGen4CodeGeneratorContext& context) override
    {
        const RETVAL r = CGen4GeometryShaderCompileSteps::Convert(list, context);
        log.emplace_back("convert", r);
        if (decomposer != nullptr)
        {
            postIncrement = CGen4GeometryShaderCompileSteps::SVBIPostIncrementStepValue(*decomposer);
        }
        // The first instruction, in list order, whose conversion refuses (the chain has
        // failed already, so what these conversions emit is discarded with the program).
        for (unsigned int f = 0; refusing.empty() && f < list.GetFunctionCount(); ++f)
        {
            CGen4LIRInstructionList* l = list.GetFunctionByIndex(f)->GetInstructionList();
            for (unsigned int i = 0; l != nullptr && i < l->GetNumInstructions(); ++i)
            {
                const CGen4LIRInstruction* instruction = l->GetInstruction(i);
                if (instruction != nullptr && (instruction->Convert(context) & 1) == 0)
                {
                    refusing = typeid(*instruction).name();
                    break;
                }
            }
        }
        return r;
    }
    RETVAL ResolveLabels(CGen4CodeGeneratorContext& context) override
    {
        const RETVAL r = CGen4GeometryShaderCompileSteps::ResolveLabels(context);
        log.emplace_back("labels", r);
        return r;
    }
    RETVAL OptimizeDependencies(CGen4CodeGeneratorContext& context) override
    {
        const RETVAL r = CGen4GeometryShaderCompileSteps::OptimizeDependencies(context);
        log.emplace_back("dependencies", r);
        return r;
    }
    RETVAL LocalScheduling(CGen4CodeGeneratorContext& context, const CShader* shader,
                           const SKernelCompilerControls& controls) override
    {
        const RETVAL r = CGen4GeometryShaderCompileSteps::LocalScheduling(context, shader, controls);
        log.emplace_back("scheduling", r);
        return r;
    }
    RETVAL InstructionCompaction(CGen4CodeGeneratorContext& context) override
    {
        const RETVAL r = CGen4GeometryShaderCompileSteps::InstructionCompaction(context);
        log.emplace_back("compaction", r);
        return r;
    }
};

struct SStreamOutput
{
    CStreamOutput* so = nullptr;
    SStreamOutput() { EXPECT_EQ(CStreamOutput::Create(1, 16, so), 1u); }
    ~SStreamOutput() { CStreamOutput::Delete(so); }
};

std::string Describe(const std::vector<std::pair<std::string, RETVAL>>& log)
{
    std::string s;
    for (const auto& [name, r] : log)
    {
        s += name + "=" + std::to_string(r) + " ";
    }
    return s;
}
} // namespace

// A small shader on families 4 and 7, with and without a stream output: the real chain makes
// the family's geometry decomposer, decomposes the shader into a function list and allocates
// its registers; the geometry ALU instructions convert, the conversion of the geometry URB
// instructions is not built yet, so the compile stops there with 2, a null program and
// nothing leaked. The post-increment comes from
// the decomposer (none for this shader, whose primitive count is not static).
TEST(CGen4GeometryShaderRealChain, AShaderGetsPastTheDecomposerToTheConversion)
{
    SGeometryShader gs({Mov(DOut(0), In(0)), Bare(SHADER_OPCODE_EMIT), End()},
                       SApplicationGeometryDecls());
    SStreamOutput so;
    gfxtest::FakeGhalInterface wa;
    SGen4GeometryShaderKernelProgramCacheKey key = KeyOf(12, 12);
    const std::vector<std::pair<std::string, RETVAL>> expected = {
        {"decomposer", 1}, {"list", 1}, {"allocation", 1}, {"convert", 2}};
    for (unsigned int family : {4u, 7u})
    {
        for (const CStreamOutput* stream : {static_cast<const CStreamOutput*>(nullptr),
                                            static_cast<const CStreamOutput*>(so.so)})
        {
            SCOPED_TRACE(family);
            SCOPED_TRACE(stream != nullptr);
            CRecordingGeometrySteps steps;
            CGen4GeometryShaderCompileSteps::Scope scope(steps);
            CGen4GeometryShaderKernelProgram* program =
                reinterpret_cast<CGen4GeometryShaderKernelProgram*>(1);
            EXPECT_EQ(CGen4GeometryShaderKernelProgram::Create(
                          wa.GlobalData(), gfxtest::KernelFamily(family), false,
                          gfxtest::KernelCapsOf(family), nullptr, gs.shader, stream, nullptr,
                          &key, program),
                      2u);
            EXPECT_EQ(program, nullptr);
            EXPECT_EQ(steps.log, expected) << Describe(steps.log);
            EXPECT_TRUE(steps.geometryDecomposer);
            EXPECT_EQ(steps.postIncrement, CGen4GeometryShaderKernelProgram::NO_SVBI_POST_INCREMENT);
            EXPECT_EQ(steps.refusing, typeid(CGen4GSURBInstruction).name());
        }
    }
}

// Every allocation failure on the way to the conversion (the decomposer's included) gives a
// null program and leaks nothing.
TEST(CGen4GeometryShaderRealChain, AllocationFailuresBeforeTheConversionLeaveNothingBehind)
{
    SGeometryShader gs({Mov(DOut(0), In(0)), Bare(SHADER_OPCODE_EMIT), End()},
                       SApplicationGeometryDecls());
    SStreamOutput so;
    gfxtest::FakeGhalInterface wa;
    SGen4GeometryShaderKernelProgramCacheKey key = KeyOf(12, 12);
    for (unsigned int family : {4u, 7u})
    {
        SCOPED_TRACE(family);
        const uint64_t failed = gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                CGen4GeometryShaderKernelProgram* program = nullptr;
                CRecordingGeometrySteps steps;
                CGen4GeometryShaderCompileSteps::Scope scope(steps);
                p.Arm();
                const RETVAL r = CGen4GeometryShaderKernelProgram::Create(
                    wa.GlobalData(), gfxtest::KernelFamily(family), false,
                    gfxtest::KernelCapsOf(family), nullptr, gs.shader, so.so, nullptr, &key,
                    program);
                if (p.Disarm())
                {
                    // The failing step's word is the result: 8 mostly, but the register
                    // allocator answers 2 or 10 for some of its failed allocations, and some
                    // failed allocations of the back end are absorbed (the compile then stops
                    // at the conversion with 2).
                    EXPECT_TRUE(r == 8u || r == 2u || r == 10u) << r << " " << Describe(steps.log);
                }
                else
                {
                    EXPECT_EQ(r, 2u);
                }
                EXPECT_EQ(program, nullptr);
            });
        EXPECT_GT(failed, 0u);
    }
}
