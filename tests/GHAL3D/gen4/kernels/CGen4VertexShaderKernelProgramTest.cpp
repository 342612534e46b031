// Tests of the vertex shader kernel program: the family class Create picks, the constant and
// URB windows, the payload and symbol-table numbering a compile loads, the instruction-pointer
// stack, the pass-through kernel's layout, the call and mode log of a compile with a scripted
// chain, the binding table and scratch, the stack-overflow flags, clean-up on failing steps and
// under allocation failure, and the real chain up to register allocation.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/decomposer/CGen4ShaderDecomposer.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align1.h"
#include "GHAL3D/gen4/isa/KernelLibraryTestSupport.h"
#include "GHAL3D/gen4/kernels/CGen4VertexShaderCompileSteps.h"
#include "GHAL3D/gen4/kernels/CGen4VertexShaderKernelProgram.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4VertexShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/core/SKernelCompilerControls.h"
#include "GHAL3D/gen4/state/keys/SGen4VertexShaderKernelProgramCacheKey.h"
#include "GHAL3D/shader/CShaderFunction.h"
#include "support/AllocFailure.h"
#include "GHAL3D/gen4/kernels/ClipperRunSupport.h"
#include "support/FakeGhalInterface.h"
#include "support/lir/ScriptedDecomposer.h"
#include "support/shader/ShaderIRBuilder.h"

using namespace GHAL3D;
using namespace gfxtest::ir;

namespace
{
// What a symbol table held when the decomposer was made from it.
struct STableFacts
{
    // These values are copied out while CreateDecomposer runs, so a test can check the numbering
    // after Create has returned. In pointWidth, primitiveId, ipStackLocation and the header
    // fields, 0 means the layout has no such register, because register 0 belongs to R0.
    unsigned int payload = 0;
    unsigned int virtuals = 0;
    unsigned int r0 = 0;
    unsigned int pointWidth = 0;
    // Registers of c0 to c7, indexed by constant number. Two neighbouring constants share a
    // register, so entries 0 and 1 are equal and so are 2 and 3.
    std::vector<unsigned int> constants;
    unsigned int primitiveId = 0;
    std::vector<unsigned int> inputs;
    std::vector<unsigned int> outputs;
    unsigned int temporary0 = 0;
    unsigned int ipStackSize = 0;
    unsigned int ipStackLocation = 0;
    unsigned int headerL = 0;
    unsigned int headerH = 0;
    unsigned int header4D = 0;
    // Start of the block that ends the virtual registers. The tests take its length as virtuals -
    // firstS.
    unsigned int firstS = 0;
    unsigned int predicate = 0;
    unsigned int cpSources = 0;
    unsigned int regSize = 0;
};

// The scripted decomposer with the deepest if and loop nesting a decomposition reports.
class CNestingDecomposer : public lirtest::CScriptedDecomposer
{
public:
    // A test sets the depths before the compile, because the overflow flags that Convert reads
    // from the context depend on them.
    unsigned int maxIfDepth = 0;
    unsigned int maxLoopDepth = 0;
    unsigned int GetMaxIfDepth() const override { return maxIfDepth; }
    unsigned int GetMaxLoopDepth() const override { return maxLoopDepth; }
};

// The compile chain as a script: every call is logged (with the context's scheduler mode where
// it has one), each step can be made to fail, register allocation answers the given register
// count after taking the given scratch registers, and emission adds one move.
class CScriptedVertexSteps : public CGen4VertexShaderCompileSteps
{
public:
    // Step names in call order. The log grows across compiles that share this object, so a test
    // that compares a whole log needs a fresh fixture.
    std::vector<std::string> log;
    // Results by plain step name, without the mode suffix. A name with no entry succeeds with 1.
    // An entry for "RA" does not change that step's result, which comes from allocation.
    std::map<std::string, RETVAL> failures;
    // One entry per CreateDecomposer call, so the size also tells how many times a compile asked
    // for a decomposer.
    std::vector<STableFacts> tables;
    CNestingDecomposer decomposer;
    // From here to spillAllowed the fields record arguments the chain passed in; they keep these
    // starting values if the step that fills them was not reached.
    unsigned int executionSize = 0;
    unsigned int budget = 0;
    unsigned int granule = 0;
    unsigned int flagColors = 0;
    bool spillAllowed = false;
    // What register allocation reports back: grf as the registers used, scratch as the number of
    // scratch registers to take (nonzero also reports a spill), and allocation as the result.
    unsigned int grf = 24;
    unsigned int scratch = 0;
    RETVAL allocation = 1;
    bool ifOverflow = false;
    bool loopOverflow = false;
    // Starts true, the opposite of what a compile is expected to leave in the context, so a check
    // for false also proves that Convert copied the value.
    bool singleProgramFlow = true;
    unsigned int compiledSize = 0;
    // Label resolution leaves the context without a stream.
    bool detachAtResolve = false;

    // The name is logged before the scripted result is looked up, so a failing step is the last
    // entry of the log. Results are judged by their lowest bit: odd is success, even is failure.
    RETVAL Step(const std::string& name, CGen4CodeGeneratorContext* context = nullptr)
    {
        log.push_back(context != nullptr ? name + "@" + std::to_string(context->GetSchedulerMode())
                                         : name);
        auto it = failures.find(name);
        return it != failures.end() ? it->second : 1;
    }
    // Takes the snapshot of the symbol table, which is complete by this point: payload, inputs,
    // outputs and the temporaries are already numbered when the decomposer is asked for.
    RETVAL CreateDecomposer(const void*, PLATFORM, unsigned int size, const CVertexShader*,
                            const SGen4VertexShaderKernelProgramCacheKey*,
                            const CGen4VertexShaderSymbolTable* t,
                            CGen4ShaderDecomposer*& out) override
    {
        executionSize = size;
        STableFacts f;
        f.payload = t->GetNumPayloadGRFRegisters();
        f.virtuals = t->GetNumVirtualRegisters();
        f.r0 = t->PayloadR0();
        f.pointWidth = t->PointWidthConstants();
        // Asks for c0 to c7 whether or not the shader declares them, so the snapshot also shows
        // which registers the gaps in a constant window take.
        for (unsigned int i = 0; i < 8; ++i)
        {
            f.constants.push_back(t->ConstantRegister(i));
        }
        f.primitiveId = t->PrimitiveId();
        for (unsigned int i = 0; i < t->GetNumInputs(); ++i)
        {
            f.inputs.push_back(t->Input(i));
        }
        for (unsigned int i = 0; i < t->GetNumOutputs(); ++i)
        {
            f.outputs.push_back(t->Output(i));
        }
        // Temporary 0 is asked for only when the shader has temporaries; otherwise the field stays
        // 0.
        f.temporary0 = t->GetNumTemporaries() != 0 ? t->Temporary(0) : 0;
        f.ipStackSize = t->GetIPStackSize();
        f.ipStackLocation = t->GetIPStackLocation();
        f.headerL = t->VUEHeaderL();
        f.headerH = t->VUEHeaderH();
        f.header4D = t->VUEHeader4DNDCSpacePosition();
        f.firstS = t->S(0, 0);
        f.predicate = t->Predicate(0);
        f.cpSources = t->GetNumCPScratchSources();
        f.regSize = t->GetRegSize();
        // Stored before the step's result is looked at, so the facts are there even when this step
        // is scripted to fail.
        tables.push_back(f);
        const RETVAL result = Step("Decomposer");
        // Hands out the address of a member, not a heap object. This object must therefore outlive
        // the compile, and the matching delete must not free the pointer.
        out = (result & 1) != 0 ? &decomposer : nullptr;
        return result;
    }
    // Clears the caller's pointer and frees nothing, since the decomposer is a member of this
    // object.
    void DeleteDecomposer(CGen4ShaderDecomposer*& d) override { d = nullptr; }
    // Logs first, then lets the base class build a real list, because the compile goes on to use
    // that list. A scripted failure returns before the base class is called and leaves out
    // untouched.
    RETVAL CreateKernelFunctionList(PLATFORM platform, const CShader* shader,
                                    const SKernelCompilerControls& controls,
                                    CGen4ShaderDecomposer* d,
                                    CGen4KernelFunctionList*& out) override
    {
        // The controls are compared byte for byte with the initial set, so a compile that changed
        // even one of them would be noticed here and in LocalScheduling.
        EXPECT_EQ(std::memcmp(&controls, &g_cGen4InitKernelCompilerControls, sizeof(controls)), 0);
        const RETVAL result = Step("List");
        return (result & 1) != 0 ? CGen4VertexShaderCompileSteps::CreateKernelFunctionList(
                                       platform, shader, controls, d, out)
                                 : result;
    }
    // Places no registers. It records the limits it was given and answers from the scripted
    // fields, so the tests can choose a register count or a spill without a shader that causes
    // one.
    RETVAL VirtualRegistersToRegisters(CGen4KernelFunctionList&, CGen4EURegisterAllocator*,
                                       bool spill, CGen4ShaderDecomposer*,
                                       CGen4ShaderSymbolTable* symbols,
                                       const G4HDL::S3DKernelHardwareCapabilities&,
                                       unsigned int grfBudget, unsigned int grfGranule,
                                       unsigned int colors, bool& spilled,
                                       unsigned int& registersUsed, unsigned int&) override
    {
        budget = grfBudget;
        granule = grfGranule;
        flagColors = colors;
        spillAllowed = spill;
        // The result of Step is dropped here. To make this step fail, a test has to set allocation
        // as well, as AFailingStepIsTheResult does.
        Step("RA");
        spilled = scratch != 0;
        registersUsed = grf;
        // Taking the registers through the symbol table is what makes the spill visible to the
        // program: with scratch = 3 it later reports 3 scratch registers and sizes its per-thread
        // space from 3 * 32 bytes.
        for (unsigned int i = 0; i < scratch; ++i)
        {
            symbols->AllocateVirtualScratchRegister();
        }
        return allocation;
    }
    // Reads the settings the program gave the context before conversion, then emits a single move
    // so that the later steps and the finished program have something to hold.
    RETVAL Convert(CGen4KernelFunctionList&, CGen4CodeGeneratorContext& context) override
    {
        const RETVAL result = Step("Convert", &context);
        if ((result & 1) == 0)
        {
            return result;
        }
        // The overflow flags have to be in the context by now, since conversion is the step that
        // receives them; this is why they are sampled here and not after Create.
        ifOverflow = context.FuncIStackCanOverflow();
        loopOverflow = context.FuncLStackCanOverflow();
        singleProgramFlow = context.GetSingleProgramFlow();
        compiledSize = context.GetCompiledExecutionSize();
        CGen4EUInstructionEncoder_Align1* e = context.Align1Encoder();
        // One uncompacted instruction is 16 bytes, which is where the used space of 16 in the
        // tests comes from. Emitting a second instruction here would change those checks.
        e->Init();
        e->SetOpCode(G4HDL::EU_OPCODE_MOV);
        e->SetExecutionSize(8);
        e->SetDst(G4HDL::EU_REGISTER_FILE_GRF, 10, 0, G4HDL::EU_REGISTER_TYPE_UD);
        e->SetSrcImmediate(0u, 0x1234, G4HDL::EU_REGISTER_TYPE_UD);
        return context.AddInstruction(e->GetInstructionPointer());
    }
    // Runs the real label resolution after logging, unless the step is scripted to fail.
    RETVAL ResolveLabels(CGen4CodeGeneratorContext& context) override
    {
        RETVAL result = Step("Resolve", &context);
        result = (result & 1) != 0 ? CGen4VertexShaderCompileSteps::ResolveLabels(context) : result;
        // The stream is taken away while the result stays 1, so the compile can notice the loss
        // only by looking at the context, not from this step's result.
        if (detachAtResolve)
        {
            context.SetStream(nullptr);
        }
        return result;
    }
    RETVAL OptimizeDependencies(CGen4CodeGeneratorContext& context) override
    {
        return Step("Deps", &context);
    }
    RETVAL LocalScheduling(CGen4CodeGeneratorContext& context, const CShader*,
                           const SKernelCompilerControls& controls) override
    {
        EXPECT_EQ(std::memcmp(&controls, &g_cGen4InitKernelCompilerControls, sizeof(controls)), 0);
        return Step("Sched", &context);
    }
    RETVAL InstructionCompaction(CGen4CodeGeneratorContext& context) override
    {
        return Step("Compact", &context);
    }
};

// The tests fill this by position, so the order of the fields matters: {false, true} asks for
// point size, and {false, false, false, true} for the vertex header. Inserting a field would
// silently shift the cases.
struct SKeyFlags
{
    bool depth = false;
    bool pointSize = false;
    bool primitiveId = false;
    bool header = false;
};

// Builds a key from the flags plus the vertex elements the pass-through kernel works with. The
// element arguments matter to the cases without a shader, for example KeyOf({false, true}, 4, 34,
// 3) for point size at element 3 of 4.
SGen4VertexShaderKernelProgramCacheKey KeyOf(const SKeyFlags& flags, unsigned int elements = 0,
                                             unsigned int position = 34,
                                             unsigned int pointSize = 34)
{
    // Zeroed first, so the fields not set below have the same value in each case.
    SGen4VertexShaderKernelProgramCacheKey key = {};
    key.NonOrthogonalState.SetDefaultDepthOverrideEnable(flags.depth);
    key.NonOrthogonalState.SetClampPointWidthEnable(flags.pointSize);
    key.NonOrthogonalState.SetPassThroughPrimitiveId(flags.primitiveId);
    key.NonOrthogonalState.SetWriteVertexHeaderEnable(flags.header);
    key.PreUnitOutput.SetNumVertexElementsDelivered(elements);
    key.PreUnitOutput.SetPositionVertexElementOffset(position);
    key.PreUnitOutput.SetPointSizeVertexElementOffset(pointSize);
    return key;
}

// Keeps the interface, the scripted steps and the key together for one compile. The program built
// from it should be released before the fixture goes, as the tests do.
struct VertexFixture
{
    gfxtest::FakeGhalInterface wa;
    CScriptedVertexSteps steps;
    SGen4VertexShaderKernelProgramCacheKey key = {};

    RETVAL Create(unsigned int family, const CVertexShader* shader,
                  CGen4VertexShaderKernelProgram*& out)
    {
        // The scripted steps are installed only for this call. A test that calls Initialize itself
        // needs its own Scope, or it would run the real chain.
        CGen4VertexShaderCompileSteps::Scope scope(steps);
        return CGen4VertexShaderKernelProgram::Create(
            wa.GlobalData(), gfxtest::KernelFamily(family), gfxtest::KernelCapsOf(family), shader,
            &key, out);
    }
    // Create that must succeed, as the family's class.
    CGen4VertexShaderKernelProgramNew* Made(unsigned int family, const CVertexShader* shader)
    {
        CGen4VertexShaderKernelProgram* program = nullptr;
        // An EXPECT and not an ASSERT, because an ASSERT cannot be used in a function that returns
        // a value. After a failed Create the pointer is null, the cast gives null too, and callers
        // stop at their own ASSERT_NE.
        EXPECT_EQ(Create(family, shader, program), 1u);
        return dynamic_cast<CGen4VertexShaderKernelProgramNew*>(program);
    }
    // Takes the derived pointer by value and deletes through a base-class pointer. The caller's
    // own variable is not cleared, so it must not be used again before it is reassigned.
    static void Release(CGen4VertexShaderKernelProgramNew* program)
    {
        CGen4VertexShaderKernelProgram* p = program;
        CGen4VertexShaderKernelProgram::Delete(p);
    }
};

// The log of exactly one successful compile, so a repeated compile would show as extra entries.
// The first three steps get no context and have no suffix; the others ran in scheduler mode 1.
const std::vector<std::string> kOneCompile = {"Decomposer", "List",   "RA",      "Convert@1",
                                              "Resolve@1",  "Deps@1", "Sched@1", "Compact@1"};
} // namespace

TEST(CGen4VertexShaderKernelProgram, CreatePicksTheFamilyClass)
{
    SBuiltVertexShader vs({Mov(DOut(0), In(0))});
    for (unsigned int family : {3u, 4u, 6u, 7u})
    {
        SCOPED_TRACE(family);
        VertexFixture f;
        CGen4VertexShaderKernelProgramNew* program = f.Made(family, vs.shader);
        ASSERT_NE(program, nullptr);
        // The three casts are checked for absence as well as presence: a family 7 program must not
        // also be a CGen4_5VertexShaderKernelProgramNew, so none of these classes may derive from
        // another without breaking this test.
        EXPECT_EQ(dynamic_cast<CGen4_0VertexShaderKernelProgramNew*>(program) != nullptr,
                  family == 3);
        EXPECT_EQ(dynamic_cast<CGen4_5VertexShaderKernelProgramNew*>(program) != nullptr,
                  family == 4 || family == 6);
        EXPECT_EQ(dynamic_cast<CGen5_75VertexShaderKernelProgramNew*>(program) != nullptr,
                  family == 7);
        // The whole log is compared, so the order of the steps is fixed here too, not just that
        // they ran.
        EXPECT_EQ(f.steps.log, kOneCompile);
        EXPECT_EQ(f.steps.executionSize, 8u);
        EXPECT_EQ(f.steps.compiledSize, 8u);
        EXPECT_FALSE(f.steps.singleProgramFlow);
        EXPECT_EQ(f.steps.budget, 128u);
        EXPECT_EQ(f.steps.granule, 16u);
        EXPECT_EQ(f.steps.flagColors, 2u);
        EXPECT_TRUE(f.steps.spillAllowed);
        EXPECT_EQ(program->GetGRFRegisterCount(), 24u);
        EXPECT_EQ(program->GetURBPayloadStartRegister(), 1u);
        EXPECT_EQ(program->GetURBEntryReadOffset(), 0u);
        // The size of the one move that the scripted Convert emitted.
        EXPECT_EQ(program->GetProgram()->GetUsedSpace(), 16u);
        EXPECT_EQ(program->GetShader(), vs.shader);
        // The context stays with the finished program, but its stream has been detached, so later
        // code cannot add instructions through it.
        ASSERT_NE(program->GetContext(), nullptr);
        EXPECT_EQ(program->GetContext()->GetStream(), nullptr);
        // One table means one decomposer was made; the index below depends on it.
        ASSERT_EQ(f.steps.tables.size(), 1u);
        EXPECT_EQ(f.steps.tables[0].regSize, 1u);
        EXPECT_EQ(f.steps.tables[0].cpSources, 34u);
        VertexFixture::Release(program);
    }
    // Family 5 lies between supported ones and is refused like 0 and 8. The refusal comes before
    // the first step, so the log stays empty, and its result is 8, the same word as for a failed
    // allocation.
    for (unsigned int family : {0u, 5u, 8u})
    {
        SCOPED_TRACE(family);
        VertexFixture f;
        CGen4VertexShaderKernelProgram* program = nullptr;
        EXPECT_EQ(f.Create(family, vs.shader, program), 8u);
        EXPECT_EQ(program, nullptr);
        EXPECT_TRUE(f.steps.log.empty());
    }
}

// The constant window in rows of two constant registers, after the point-width row when the
// key asks for point size or default depth.
TEST(CGen4VertexShaderKernelProgram, ConstantWindow)
{
    struct SCase
    {
        const char* name;
        std::vector<unsigned int> constants;
        SKeyFlags flags;
        unsigned int offset;
        unsigned int length;
    };
    // Row 0 is the point-width row and constants start at row 1, two to a row. So c6 is in pair 3,
    // row 1 + 3 = 4, and needs one row. With point size or default depth the window has to start
    // at row 0 and run through row 4, which makes five rows, with the unused pairs 0 to 2 loaded
    // as well.
    const SCase cases[] = {
        {"c0..c3", {0, 1, 2, 3}, {}, 1, 2},
        {"only c6", {6}, {}, 4, 1},
        {"only c6 with point size", {6}, {false, true}, 0, 5},
        {"only c6 with default depth", {6}, {true}, 0, 5},
        {"no constants", {}, {}, 0, 0},
        {"no constants with point size", {}, {false, true}, 0, 1},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Built anew for each case, because declaring constants changes the shader and would carry
        // over into the next one.
        SBuiltVertexShader vs({Mov(DOut(0), In(0))});
        for (unsigned int n : c.constants)
        {
            vs.shader->DeclareConstantRegister(n);
        }
        VertexFixture f;
        f.key = KeyOf(c.flags);
        CGen4VertexShaderKernelProgramNew* program = f.Made(7, vs.shader);
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(program->GetConstantURBEntryReadOffset(), c.offset);
        EXPECT_EQ(program->GetConstantURBEntryReadLength(), c.length);
        const STableFacts& t = f.steps.tables.at(0);
        EXPECT_EQ(t.r0, 0u);
        // Either flag alone is enough to bring in the point-width row, which then takes register
        // 1, directly after R0.
        const bool row0 = c.flags.depth || c.flags.pointSize;
        EXPECT_EQ(t.pointWidth, row0 ? 1u : 0u);
        // The checks are tied to the case by its name, so renaming the case without changing this
        // string would skip them without a failure.
        if (std::string(c.name) == "c0..c3")
        {
            EXPECT_EQ(t.constants[0], 1u);
            EXPECT_EQ(t.constants[1], 1u);
            EXPECT_EQ(t.constants[2], 2u);
            EXPECT_EQ(t.constants[3], 2u);
        }
        // Here the point-width row has register 1, so pair 0 starts at 2 and pair 3, with c6 and
        // c7, is at 2 + 3 = 5.
        if (std::string(c.name) == "only c6 with point size")
        {
            // Pairs 0 to 3 take registers 2 to 5, the empty ones included.
            EXPECT_EQ(t.constants[0], 2u);
            EXPECT_EQ(t.constants[7], 5u);
        }
        VertexFixture::Release(program);
    }
}

// Inputs one GRF each after the primitive ID, a filler for an odd count, and the URB entry
// in rows of two registers with the vertex header (family 7: and the 4D position).
TEST(CGen4VertexShaderKernelProgram, InputsAndURBSizes)
{
    struct SCase
    {
        const char* name;
        unsigned int inputs;
        unsigned int outputs;
        SKeyFlags flags;
        unsigned int family;
        unsigned int readLength;
        unsigned int allocation;
        unsigned int payload;
    };
    // Worked through for family 7 with the header: 8 outputs and 3 header registers are 11,
    // rounded up to 6 rows of two. Families 3 and 6 have 2 header registers, so 10 make 5 rows. In
    // the first two cases the single output would fit one row, but the allocation is 2, as many
    // rows as are read.
    const SCase cases[] = {
        {"three inputs with the primitive ID", 3, 1, {false, false, true}, 7, 2, 2, 5},
        {"three inputs", 3, 1, {}, 7, 2, 2, 5},
        {"eight outputs with the header, family 3", 1, 8, {false, false, false, true}, 3, 1, 5, 3},
        {"eight outputs with the header, family 6", 1, 8, {false, false, false, true}, 6, 1, 5, 3},
        {"eight outputs with the header, family 7", 1, 8, {false, false, false, true}, 7, 1, 6, 3},
        {"eight outputs", 1, 8, {}, 7, 1, 4, 3},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Program p;
        // With fewer inputs than outputs the input number wraps around, so the shader does not
        // read inputs the case does not count.
        for (unsigned int i = 0; i < c.outputs; ++i)
        {
            p.push_back(Mov(DOut(i), In(i % c.inputs)));
        }
        // Reads each input at least once. Without this loop a case with three inputs and one
        // output would use input 0 alone and the payload would be smaller.
        for (unsigned int i = 0; i < c.inputs; ++i)
        {
            p.push_back(Mov(DOut(0), In(i)));
        }
        SBuiltVertexShader vs(p);
        VertexFixture f;
        f.key = KeyOf(c.flags);
        CGen4VertexShaderKernelProgramNew* program = f.Made(c.family, vs.shader);
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(program->GetURBEntryReadLength(), c.readLength);
        EXPECT_EQ(program->GetURBAllocationSize(), c.allocation);
        const STableFacts& t = f.steps.tables.at(0);
        // Both three-input cases give 5 for different reasons: R0, the primitive ID and three
        // inputs, or R0, three inputs and a filler that makes the count even. With one input it is
        // R0, the input and a filler, so 3.
        EXPECT_EQ(t.payload, c.payload);
        // The primitive ID, when present, takes register 1 and moves the inputs up by one.
        const unsigned int first = c.flags.primitiveId ? 2 : 1;
        EXPECT_EQ(t.primitiveId, c.flags.primitiveId ? 1u : 0u);
        ASSERT_EQ(t.inputs.size(), c.inputs);
        for (unsigned int i = 0; i < c.inputs; ++i)
        {
            EXPECT_EQ(t.inputs[i], first + i);
        }
        // Outputs are virtual registers, numbered after the payload; the header's after them.
        ASSERT_EQ(t.outputs.size(), c.outputs);
        EXPECT_EQ(t.outputs[0], c.payload);
        // With payload 3 and 8 outputs, the outputs are registers 3 to 10, the two header
        // registers are 11 and 12, and family 7 adds its position register at 13.
        if (c.flags.header)
        {
            EXPECT_EQ(t.headerL, c.payload + c.outputs);
            EXPECT_EQ(t.headerH, c.payload + c.outputs + 1);
            EXPECT_EQ(t.header4D, c.family == 7 ? c.payload + c.outputs + 2 : 0u);
        }
        else
        {
            EXPECT_EQ(t.headerL, 0u);
            EXPECT_EQ(t.header4D, 0u);
        }
        // The 315 channel-parallel temporaries come last.
        EXPECT_EQ(t.virtuals - t.firstS, 315u);
        // The predicate is the very last virtual register and so lies inside the block of 315, not
        // after it.
        EXPECT_EQ(t.predicate, t.virtuals - 1);
        VertexFixture::Release(program);
    }
}

// A main function with one callee, calling itself for recursion, and the call graph analysed
// as the compiler's front end does.
struct SCallingShader
{
    // Declared before the callee and built by its initializer, so the main function exists when
    // the constructor body links the callee to it.
    SBuiltVertexShader vs{{Mov(DOut(0), In(0))}};
    // Owned by this object: the constructor creates it and the destructor deletes it. The main
    // function merely refers to it.
    CShaderFunction* callee = nullptr;
    explicit SCallingShader(bool recursion)
    {
        EXPECT_EQ(CShaderFunction::Create(false, 1, 1, callee), 1u);
        EXPECT_EQ(vs.main->AddCallee(callee), 1u);
        // The callee calls itself, which is the smallest call graph that contains a cycle
        // reachable from main.
        if (recursion)
        {
            EXPECT_EQ(callee->AddCallee(callee), 1u);
        }
        unsigned int cycleRest = 0;
        unsigned int deepest = 0;
        bool found = false;
        // Has to come after the last AddCallee, since the call depth and the recursion flag the
        // kernel program relies on are worked out from the links that exist now. The three output
        // values are not needed here.
        vs.main->AnalyzeCallGraph(0, cycleRest, deepest, found);
    }
    // Runs before the members are destroyed, so the callee goes while the shader still exists.
    ~SCallingShader() { CShaderFunction::Delete(callee); }
    // A copy would hold the same callee pointer and delete it a second time, so copying is ruled
    // out.
    SCallingShader(const SCallingShader&) = delete;
    SCallingShader& operator=(const SCallingShader&) = delete;
};

TEST(CGen4VertexShaderKernelProgram, InstructionPointerStack)
{
    SBuiltVertexShader flat({Mov(DOut(0), In(0))});
    SCallingShader one(false);
    SCallingShader recursive(true);
    // Confirms that the two shaders really have the call graphs the cases are named after, before
    // any sizes are compared.
    ASSERT_EQ(one.vs.main->MaxStaticCallDepth(), 1u);
    ASSERT_TRUE(recursive.vs.main->HasRecursion());
    struct SCase
    {
        const char* name;
        const CVertexShader* shader;
        unsigned int size;
    };
    // The stack takes one register for a call depth of one and five when the depth cannot be told
    // because of recursion; without calls there is none.
    const SCase cases[] = {
        {"no calls", flat.shader, 0},
        {"call depth 1", one.vs.shader, 1},
        {"recursion", recursive.vs.shader, 5},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        VertexFixture f;
        CGen4VertexShaderKernelProgramNew* program = f.Made(7, c.shader);
        ASSERT_NE(program, nullptr);
        const STableFacts& t = f.steps.tables.at(0);
        EXPECT_EQ(t.ipStackSize, c.size);
        // R0, the input and its filler, then the stack.
        EXPECT_EQ(t.ipStackLocation, c.size != 0 ? 3u : 0u);
        // Registers 0 to 2 are R0, the input and its filler. The stack adds to that, so recursion
        // gives 3 + 5 = 8 payload registers.
        EXPECT_EQ(t.payload, 3 + c.size);
        VertexFixture::Release(program);
    }
}

// Without a shader: the header from the payload, the elements the key's point size or default
// depth reads, and the URB entry of the delivered elements.
TEST(CGen4VertexShaderKernelProgram, PassThroughLayout)
{
    struct SCase
    {
        const char* name;
        SGen4VertexShaderKernelProgramCacheKey key;
        unsigned int inputs;
        unsigned int readLength;
        unsigned int allocation;
        unsigned int constantOffset;
        unsigned int constantLength;
    };
    // The inputs run up to the largest element needed: elements 5 and 2 give 6 inputs. The 2
    // header registers and those 6 make 8, so 4 rows are read. The allocation counts the delivered
    // elements instead: 2 + 8 = 10 registers, or 5 rows. With no flag just the header is read,
    // which is one row.
    const SCase cases[] = {
        {"point size at element 3 of 4", KeyOf({false, true}, 4, 34, 3), 4, 3, 3, 0, 1},
        {"default depth at element 0 of 6", KeyOf({true}, 6, 0), 1, 2, 4, 0, 1},
        {"both, the larger element", KeyOf({true, true}, 8, 5, 2), 6, 4, 5, 0, 1},
        {"no flag, 6 elements", KeyOf({}, 6), 0, 1, 4, 1, 0},
        {"no flag, no elements", KeyOf({}), 0, 1, 1, 1, 0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        VertexFixture f;
        f.key = c.key;
        CGen4VertexShaderKernelProgramNew* program = f.Made(7, nullptr);
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(f.steps.log, kOneCompile);
        EXPECT_EQ(program->GetURBEntryReadLength(), c.readLength);
        EXPECT_EQ(program->GetURBAllocationSize(), c.allocation);
        EXPECT_EQ(program->GetConstantURBEntryReadOffset(), c.constantOffset);
        EXPECT_EQ(program->GetConstantURBEntryReadLength(), c.constantLength);
        // Without a shader there are no resources or constant buffers, so what remains is the
        // system thread's own entries.
        EXPECT_EQ(program->GetBindingTableEntryCount(),
                  program->GetSystemThreadBindingTableEntryCount());
        const STableFacts& t = f.steps.tables.at(0);
        // The header follows R0 directly, or follows the point-width row when a flag brings that
        // row in.
        const unsigned int header = c.constantLength != 0 ? 2 : 1;
        EXPECT_EQ(t.headerL, header);
        EXPECT_EQ(t.headerH, header + 1);
        ASSERT_EQ(t.inputs.size(), c.inputs);
        for (unsigned int i = 0; i < c.inputs; ++i)
        {
            EXPECT_EQ(t.inputs[i], header + 2 + i);
        }
        // For point size at element 3 of 4 this is R0, the point-width row, two header registers
        // and four inputs: 2 + 2 + 4 = 8.
        EXPECT_EQ(t.payload, header + 2 + c.inputs);
        EXPECT_EQ(t.ipStackSize, 0u);
        // No output registers or other temporaries come between the payload and the block of 315,
        // unlike in a kernel with a shader, where the outputs are numbered first.
        EXPECT_EQ(t.firstS, t.payload);
        EXPECT_EQ(t.virtuals - t.firstS, 315u);
        VertexFixture::Release(program);
    }
}

TEST(CGen4VertexShaderKernelProgram, BindingTableAndScratch)
{
    // Resource 2 and constant buffer 1 are used while the lower numbers are left out on purpose,
    // to show that the gaps take table entries too.
    SBuiltVertexShader vs({Mov(DOut(0), CB(1, 0)), Mov(DOut(1), In(0))},
                          SVertexDecls().Resource(2, SHADER_RESOURCE_TYPE(1)));
    vs.shader->DeclareConstantBuffer(1);
    VertexFixture f;
    // Must be set before the compile, because the scripted register allocation is what takes the
    // scratch registers.
    f.steps.scratch = 3;
    CGen4VertexShaderKernelProgramNew* program = f.Made(7, vs.shader);
    ASSERT_NE(program, nullptr);
    const unsigned int system = program->GetSystemThreadBindingTableEntryCount();
    EXPECT_EQ(system, 1u);
    // Two constant buffers (0 and 1), three resources (0 to 2) and the system thread's entry make
    // 6.
    EXPECT_EQ(program->GetBindingTableEntryCount(), 2 + 3 + system);
    // The order in the table is the system thread's entry at 0, resources 0 to 2 at 1 to 3, then
    // constant buffers 0 and 1 at 4 and 5. A new kind of entry in front would shift the indices
    // that follow.
    EXPECT_EQ(program->GetResourceBindingTableIndex(0), 1u);
    EXPECT_EQ(program->GetResourceBindingTableIndex(2), 3u);
    EXPECT_EQ(program->GetConstantBufferBindingTableIndex(0), 4u);
    EXPECT_EQ(program->GetConstantBufferBindingTableIndex(1), 5u);
    EXPECT_EQ(program->GetScratchRegisterCount(), 3u);
    // Three registers of 32 bytes are 96 bytes, which the program then rounds with its own
    // alignment rule; the test goes through the same method so as not to repeat that rule.
    EXPECT_EQ(program->GetPerThreadScratchSpaceSize(),
              program->AlignPerThreadScratchSpaceSize(3 * 32));
    VertexFixture::Release(program);

    // A fresh fixture with no scratch registers: the same shader then needs no scratch space, so
    // the size above came from the spill and not from the shader.
    VertexFixture none;
    program = none.Made(7, vs.shader);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->GetPerThreadScratchSpaceSize(), 0u);
    VertexFixture::Release(program);
}

// The if stack overflows when the if depth times the call depth exceeds 14; the loop stack
// when twice the loop depth times the call depth does. The kernel without a shader sets none.
TEST(CGen4VertexShaderKernelProgram, StackOverflowFlags)
{
    // A depth of one if or one loop is enough to overflow with this shader, so recursion must
    // count as a call depth of more than 14.
    SCallingShader calling(true);
    const CVertexShader* recursiveShader = calling.vs.shader;
    SBuiltVertexShader flat({Mov(DOut(0), In(0))});
    struct SCase
    {
        const char* name;
        const CVertexShader* shader;
        unsigned int ifDepth;
        unsigned int loopDepth;
        bool ifOverflow;
        bool loopOverflow;
    };
    // The deep-nesting values are chosen to pass the limit with a single level of calls: 15 * 1
    // and 2 * 8 * 1 = 16 are both above 14. With no calls the products are zero, so neither flag
    // is set.
    const SCase cases[] = {
        {"recursion, one if", recursiveShader, 1, 0, true, false},
        {"recursion, one loop", recursiveShader, 0, 1, false, true},
        {"no calls, deep nesting", flat.shader, 15, 8, false, false},
        {"no shader", nullptr, 15, 8, false, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        VertexFixture f;
        // The decomposer reports these depths during the compile, so they have to be in place
        // before Made.
        f.steps.decomposer.maxIfDepth = c.ifDepth;
        f.steps.decomposer.maxLoopDepth = c.loopDepth;
        CGen4VertexShaderKernelProgramNew* program = f.Made(7, c.shader);
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(f.steps.ifOverflow, c.ifOverflow);
        EXPECT_EQ(f.steps.loopOverflow, c.loopOverflow);
        VertexFixture::Release(program);
    }
}

TEST(CGen4VertexShaderKernelProgram, AFailingStepIsTheResult)
{
    SBuiltVertexShader vs({Mov(DOut(0), In(0))});
    for (const char* step :
         {"Decomposer", "List", "RA", "Convert", "Resolve", "Deps", "Sched", "Compact"})
    {
        SCOPED_TRACE(step);
        VertexFixture f;
        // An even word, so it counts as a failure, and different from the 2 and 8 that the program
        // gives by itself. Getting exactly 0x12 back shows that the step's result is passed on
        // unchanged.
        f.steps.failures[step] = 0x12;
        // The scripted allocation step returns this field and ignores the failures map; the map
        // entry alone would let the compile succeed.
        if (std::string(step) == "RA")
        {
            f.steps.allocation = 0x12;
        }
        CGen4VertexShaderKernelProgram* program = nullptr;
        EXPECT_EQ(f.Create(7, vs.shader, program), 0x12u);
        EXPECT_EQ(program, nullptr);
        // Nothing after the failing step runs.
        EXPECT_EQ(f.steps.log.back().substr(0, std::strlen(step)), step);

        // Create hands out no object on failure, so the second half builds one directly to look at
        // the state a failed Initialize leaves. The fixture's own Scope ended with its Create
        // call, hence this one.
        CGen4VertexShaderCompileSteps::Scope scope(f.steps);
        CGen5_75VertexShaderKernelProgramNew* inPlace =
            new CGen5_75VertexShaderKernelProgramNew(f.wa.GlobalData(), gfxtest::KernelFamily(7),
                                                     gfxtest::KernelCapsOf(7), vs.shader, &f.key);
        // The program is reference counted, and an object made with new needs the reference that
        // Release gives up below.
        inPlace->Acquire();
        EXPECT_EQ(inPlace->Initialize(), 0x12u);
        // The context exists even when the very first step failed, so it is made before the steps
        // run. Its stream must be detached on each failing path as well as on success.
        ASSERT_NE(inPlace->GetContext(), nullptr);
        EXPECT_EQ(inPlace->GetContext()->GetStream(), nullptr);
        VertexFixture::Release(inPlace);
    }
}

// A compile that leaves the context without a stream is unsupported: no dependency bits,
// scheduling or compaction run, and Create hands out nothing.
TEST(CGen4VertexShaderKernelProgram, NoStreamAfterTheCompileIsUnsupported)
{
    SBuiltVertexShader vs({Mov(DOut(0), In(0))});
    // The casts give both entries one type, which the braced list needs: a non-const pointer and a
    // bare nullptr would not agree.
    for (const CVertexShader* shader :
         {static_cast<const CVertexShader*>(vs.shader), static_cast<const CVertexShader*>(nullptr)})
    {
        SCOPED_TRACE(shader != nullptr ? "a shader" : "the pass-through kernel");
        VertexFixture f;
        // Resolve still succeeds in this test, so the result 2 comes from the program's own look
        // at the context.
        f.steps.detachAtResolve = true;
        CGen4VertexShaderKernelProgram* program = nullptr;
        EXPECT_EQ(f.Create(7, shader, program), 2u);
        EXPECT_EQ(program, nullptr);
        // Leaving out the last three entries makes the expected log end with "Resolve@1".
        EXPECT_EQ(f.steps.log,
                  std::vector<std::string>(kOneCompile.begin(), kOneCompile.end() - 3));
    }
}

// Under allocation failure at every allocation of a compile: either the program compiled as
// without failures, or Create answers the failure with no program, and nothing leaks.
TEST(CGen4VertexShaderKernelProgram, AllocationFailuresLeaveNothingBehind)
{
    SBuiltVertexShader vs({Mov(DOut(0), C(2)), Mov(DOut(1), In(1))});
    vs.shader->DeclareConstantRegister(2);
    for (const CVertexShader* shader :
         {static_cast<const CVertexShader*>(vs.shader), static_cast<const CVertexShader*>(nullptr)})
    {
        // Runs the body repeatedly with a different allocation refused, and Step names the one at
        // hand in the messages.
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                // Made before the failure is armed, so the fixture's own setup is not what gets
                // refused.
                VertexFixture f;
                f.key = KeyOf({false, true, false, true}, 4, 0, 3);
                CGen4VertexShaderKernelProgram* program = nullptr;
                // Armed just before Create and disarmed just after, which keeps the allocations of
                // the checks below out of the walk.
                p.Arm();
                const RETVAL result = f.Create(7, shader, program);
                const bool fired = p.Disarm();
                // Program and result have to agree in both directions: no program with a failure
                // word, and no success without a program.
                EXPECT_EQ(program != nullptr, (result & 1) != 0) << p.Step();
                // If no allocation was refused, nothing may have gone wrong. If one was refused,
                // success is still allowed, because some allocations can be done without.
                if (!fired)
                {
                    ASSERT_EQ(result, 1u);
                }
                if (program != nullptr)
                {
                    EXPECT_EQ(program->GetProgram()->GetUsedSpace(), 16u) << p.Step();
                }
                // Also reached with a null pointer after a refused creation.
                CGen4VertexShaderKernelProgram::Delete(program);
            });
    }
}

namespace
{
// The real chain with every step's word recorded.
struct CRecordingRealSteps : CGen4VertexShaderCompileSteps
{
    std::vector<std::string> log;
    unsigned int grf = 0;
    // The wrapped call is evaluated before this one, so a step is logged when it has finished,
    // together with its result word, unlike in the scripted steps, which log on entry.
    RETVAL Record(const char* name, RETVAL result)
    {
        log.push_back(std::string(name) + "=" + std::to_string(result));
        return result;
    }
    RETVAL CreateDecomposer(const void* g, PLATFORM p, unsigned int size, const CVertexShader* s,
                            const SGen4VertexShaderKernelProgramCacheKey* k,
                            const CGen4VertexShaderSymbolTable* t,
                            CGen4ShaderDecomposer*& out) override
    {
        return Record("Decomposer",
                      CGen4VertexShaderCompileSteps::CreateDecomposer(g, p, size, s, k, t, out));
    }
    RETVAL CreateKernelFunctionList(PLATFORM platform, const CShader* shader,
                                    const SKernelCompilerControls& controls,
                                    CGen4ShaderDecomposer* d,
                                    CGen4KernelFunctionList*& out) override
    {
        return Record("List", CGen4VertexShaderCompileSteps::CreateKernelFunctionList(
                                  platform, shader, controls, d, out));
    }
    RETVAL VirtualRegistersToRegisters(
        CGen4KernelFunctionList& list, CGen4EURegisterAllocator* allocator, bool spillAllowed,
        CGen4ShaderDecomposer* decomposer, CGen4ShaderSymbolTable* symbols,
        const G4HDL::S3DKernelHardwareCapabilities& caps, unsigned int budget, unsigned int granule,
        unsigned int colors, bool& spilled, unsigned int& used, unsigned int& flags) override
    {
        const RETVAL result = CGen4VertexShaderCompileSteps::VirtualRegistersToRegisters(
            list, allocator, spillAllowed, decomposer, symbols, caps, budget, granule, colors,
            spilled, used, flags);
        // Copied even when allocation fails, so a message can still show how many registers it had
        // counted.
        grf = used;
        return Record("RA", result);
    }
    RETVAL Convert(CGen4KernelFunctionList& list, CGen4CodeGeneratorContext& context) override
    {
        return Record("Convert", CGen4VertexShaderCompileSteps::Convert(list, context));
    }
};
} // namespace

// The payload and the vertex decomposer are built, the kernel function list lays down the whole
// vertex kernel, register allocation places it within the budget and the rest of the chain
// links it.
TEST(CGen4VertexShaderKernelProgram, TheRealChainLinksAKernel)
{
    SBuiltVertexShader vs({Add(DOut(0), In(0), C(0)), Mov(DOut(1), In(1))},
                          SVertexDecls().Output(0, SHADER_USAGE_POSITION));
    vs.shader->DeclareConstantRegister(0);
    struct SCase
    {
        const char* name;
        const CVertexShader* shader;
        SGen4VertexShaderKernelProgramCacheKey key;
    };
    // The second case combines the point-width row, the primitive ID and the header, so all three
    // optional parts of the layout take registers in one kernel.
    const SCase cases[] = {
        {"a shader", vs.shader, KeyOf({false, false, false, true})},
        {"a shader with point size and the primitive ID", vs.shader,
         KeyOf({false, true, true, true})},
        {"the pass-through kernel", nullptr, KeyOf({false, true}, 4, 0, 3)},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CRecordingRealSteps steps;
        CGen4VertexShaderCompileSteps::Scope scope(steps);
        gfxtest::FakeGhalInterface wa;
        CGen4VertexShaderKernelProgram* program = nullptr;
        const RETVAL result = CGen4VertexShaderKernelProgram::Create(
            wa.GlobalData(), gfxtest::KernelFamily(7), gfxtest::KernelCapsOf(7), c.shader, &c.key,
            program);
        // Guards the begin() + 3 below when the chain stopped early.
        ASSERT_GE(steps.log.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(steps.log.begin(), steps.log.begin() + 3),
                  (std::vector<std::string>{"Decomposer=1", "List=1", "RA=1"}));
        // Zero would mean that allocation did not report a count; 128 is the budget the program
        // passes.
        EXPECT_GT(steps.grf, 0u);
        EXPECT_LE(steps.grf, 128u);
        // The rest of the chain links the kernel: conversion, labels, dependency bits,
        // scheduling and compaction; the interpreter takes the whole stream.
        EXPECT_EQ(steps.log.size(), 4u);
        // Conversion is the last step this recorder overrides, so the later ones do not appear in
        // the log. That they worked shows in the result of 1 and in the interpreter accepting the
        // kernel.
        EXPECT_EQ(steps.log.back(), "Convert=1");
        ASSERT_EQ(result, 1u);
        ASSERT_NE(program, nullptr);
        const std::vector<uint8_t> kernel = gfxtest::KernelBytes(*program->GetProgram());
        EXPECT_FALSE(kernel.empty());
        // A compacted instruction has 8 bytes and a full one 16, so the length need not be a
        // multiple of 16.
        EXPECT_EQ(kernel.size() % 8, 0u);
        gfxtest::CEUInterpreter eu(7);
        EXPECT_TRUE(eu.Load(kernel.data(), kernel.size())) << eu.Error();
        CGen4VertexShaderKernelProgram::Delete(program);
    }
}

// The real chain under the allocation-failure walker, with a shader and as the pass-through
// kernel: every failed allocation that is not absorbed answers out of memory alone (8), so the
// caller frees memory and retries, with no program; an absorbed one gives the kernel built
// without a failure, byte for byte.
TEST(CGen4VertexShaderKernelProgram, TheRealChainUnderAllocationFailure)
{
    SBuiltVertexShader vs({Add(DOut(0), In(0), C(0)), Mov(DOut(1), In(1))},
                          SVertexDecls().Output(0, SHADER_USAGE_POSITION));
    vs.shader->DeclareConstantRegister(0);
    for (const CVertexShader* shader :
         {static_cast<const CVertexShader*>(vs.shader), static_cast<const CVertexShader*>(nullptr)})
    {
        SCOPED_TRACE(shader != nullptr ? "a shader" : "the pass-through kernel");
        const SGen4VertexShaderKernelProgramCacheKey key =
            shader != nullptr ? KeyOf({false, false, false, true}) : KeyOf({false, true}, 4, 0, 3);
        gfxtest::FakeGhalInterface wa;
        // Used for the reference and for the attempts under failure, so both are built from
        // identical arguments. It installs no steps itself; the caller decides that.
        auto create = [&](CGen4VertexShaderKernelProgram*& program)
        {
            return CGen4VertexShaderKernelProgram::Create(wa.GlobalData(), gfxtest::KernelFamily(7),
                                                          gfxtest::KernelCapsOf(7), shader, &key,
                                                          program);
        };
        // The kernel as built with no failure armed. It is made without the recorder, which makes
        // no difference to the code because the recorder merely forwards.
        std::vector<uint8_t> reference;
        {
            CGen4VertexShaderKernelProgram* program = nullptr;
            ASSERT_EQ(create(program), 1u);
            reference = gfxtest::KernelBytes(*program->GetProgram());
            CGen4VertexShaderKernelProgram::Delete(program);
        }
        uint64_t failed = 0;
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                // New for each attempt, so a message shows the steps of the attempt that went
                // wrong and not those before it.
                CRecordingRealSteps steps;
                CGen4VertexShaderCompileSteps::Scope scope(steps);
                CGen4VertexShaderKernelProgram* program = nullptr;
                p.Arm();
                const RETVAL result = create(program);
                const bool fired = p.Disarm();
                // Covers two situations: no allocation was refused, or one was and the compiler
                // managed without it. In both the kernel must equal the reference, so a lost
                // allocation may not quietly lead to different code.
                if (!fired || result == 1u)
                {
                    ASSERT_EQ(result, 1u) << p.Step();
                    ASSERT_NE(program, nullptr) << p.Step();
                    EXPECT_EQ(gfxtest::KernelBytes(*program->GetProgram()), reference) << p.Step();
                }
                else
                {
                    ++failed;
                    // Just 8 is accepted, not merely any even word, since another failure word
                    // would tell the caller that trying again is pointless.
                    EXPECT_EQ(result, 8u) << p.Step() << " " << testing::PrintToString(steps.log);
                    EXPECT_EQ(program, nullptr) << p.Step();
                }
                CGen4VertexShaderKernelProgram::Delete(program);
            });
        // Keeps the test from passing emptily if the failures stopped reaching the compile. The
        // count starts again for each shader.
        EXPECT_GT(failed, 10u);
    }
}

// A constant register the shader reads without declaring it has no payload register: the
// compile is unsupported (not out of memory, which would have the caller free memory and try
// again), and nothing is handed out.
TEST(CGen4VertexShaderKernelProgram, AnUndeclaredConstantIsUnsupported)
{
    // c4 and c5 share a payload register; c7 has none.
    SBuiltVertexShader vs({Add(DOut(0), In(0), C(7))},
                          SVertexDecls().Output(0, SHADER_USAGE_POSITION));
    // c4 is in pair 2 and c7 in pair 3. Reading c5 would not do for this test, as it would find
    // the register it shares with c4.
    vs.shader->DeclareConstantRegister(4);
    const SGen4VertexShaderKernelProgramCacheKey key = KeyOf({false, false, false, true});
    gfxtest::FakeGhalInterface wa;
    CGen4VertexShaderKernelProgram* program = nullptr;
    // No Scope is set here, so the default steps run the real chain, which is what has to detect
    // the constant without a register.
    EXPECT_EQ(CGen4VertexShaderKernelProgram::Create(wa.GlobalData(), gfxtest::KernelFamily(7),
                                                     gfxtest::KernelCapsOf(7), vs.shader, &key,
                                                     program),
              2u);
    EXPECT_EQ(program, nullptr);
    CGen4VertexShaderKernelProgram::Delete(program);
}
