// Tests of the instruction intake and the analysis walk of CShader: flow-control, emit,
// sampler and indexed-temporary facts, failures of the walk, and the compaction after
// compilation.
#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

#include "GHAL3D/shader/CVertexShader.h"
#include "ShaderTestInstructions.h"
#include "support/AllocFailure.h"

using namespace GHAL3D;
using namespace shadertest;

namespace
{
// The fixture gives each of its tests a fresh vertex shader, and Run drives it: the instructions
// and an END go in through AddInstruction, then PreCompile walks them, and only after that does
// the test read the facts. A fact found once stays set for the shader, so tests that loop over
// cases create a separate shader for each round. The allocation-failure tests do the same and arm
// the failure only after the setup they do not want to disturb.
class CShaderAnalysisTest : public ::testing::Test
{
protected:
    // A fatal failure here makes gtest skip the test body, so the bodies can use m_shader without
    // checking it.
    void SetUp() override { ASSERT_EQ(CVertexShader::Create(SHADER_VERSION_2, m_shader), 1u); }
    void TearDown() override { CVertexShader::Delete(m_shader); }

    // Adds the instructions and END, then runs the walk.
    RETVAL Run(std::vector<CShaderInstruction> program)
    {
        // The vector is a copy, so the caller's program stays as it was. END counts as an
        // instruction: a program of one FMUL gives a count of 2.
        program.push_back(Op(SHADER_OPCODE_END));
        for (CShaderInstruction& in : program)
        {
            // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot
            // be used in a function that returns one.
            EXPECT_EQ(m_shader->AddInstruction(in), 1u);
        }
        return m_shader->PreCompile();
    }

    // Runs a program of bare opcodes without operands and returns the walk's answer. The order of
    // the opcodes is all that differs between the tests that use it.
    bool EmitInsideFlowControl(std::vector<SHADER_OPCODE> ops)
    {
        std::vector<CShaderInstruction> program;
        for (SHADER_OPCODE op : ops)
        {
            program.push_back(Op(op));
        }
        EXPECT_EQ(Run(program), 1u);
        return m_shader->HasEmitOrCutInsideFlowControl();
    }

    CVertexShader* m_shader = nullptr;
};

// Builds a MOV whose source 0 is element 0 of the file, reached through an index register. The
// enable bit goes on the source token and the index register is stored separately; the instruction
// needs both.
CShaderInstruction WithSourceIndirect(SHADER_REGISTER_FILE file,
                                      const SShaderSourceRegisterToken& index)
{
    CShaderInstruction in = Op(SHADER_OPCODE_MOV);
    SShaderSourceRegisterToken s = Src(file, 0);
    s.SetIndirectRegisterEnable(true);
    in.SetSourceRegister(0, s);
    in.SetSourceIndirectRegister(0, index);
    return in;
}

// Builds a MOV whose source 0 has the constant offset 3 and no index register, so the element is
// known before the shader runs.
CShaderInstruction WithSourceOffset(SHADER_REGISTER_FILE file)
{
    CShaderInstruction in = Op(SHADER_OPCODE_MOV);
    SShaderSourceRegisterToken s = Src(file, 0);
    s.SetIndirectOffsetEnable(true);
    in.SetSourceRegister(0, s);
    in.SetSourceIndirectOffset(0, 3);
    return in;
}
} // namespace

TEST_F(CShaderAnalysisTest, EmptyShaderGoesStraightToTheShaderCheck)
{
    // Run is bypassed, so not even END is in the list; an empty list is accepted and not reported
    // as an error.
    EXPECT_EQ(m_shader->PreCompile(), 1u);
    EXPECT_FALSE(m_shader->HasFlowControl());
    EXPECT_EQ(m_shader->GetInstructionCount(), 0u);
}

TEST_F(CShaderAnalysisTest, ReturnAloneIsNoFlowControl)
{
    EXPECT_EQ(Run({Op(SHADER_OPCODE_RET)}), 1u);
    EXPECT_FALSE(m_shader->HasFlowControl());
    // RET and the END that Run adds make 2.
    EXPECT_EQ(m_shader->GetInstructionCount(), 2u);
}

TEST_F(CShaderAnalysisTest, ConditionalReturnAndElseAreFlowControl)
{
    // Each opcode gets its own shader, since a flag set by the first would hide a miss on the
    // next. There is no END either: the walk also succeeds on a list that simply stops.
    for (SHADER_OPCODE op : {SHADER_OPCODE_RETC, SHADER_OPCODE_ELSE, SHADER_OPCODE_BREAK})
    {
        CVertexShader* s = nullptr;
        ASSERT_EQ(CVertexShader::Create(SHADER_VERSION_1, s), 1u);
        CShaderInstruction in = Op(op);
        ASSERT_EQ(s->AddInstruction(in), 1u);
        EXPECT_EQ(s->PreCompile(), 1u);
        EXPECT_TRUE(s->HasFlowControl()) << op;
        CVertexShader::Delete(s);
    }
}

TEST_F(CShaderAnalysisTest, EmitInsideALoop)
{
    EXPECT_TRUE(
        EmitInsideFlowControl({SHADER_OPCODE_LOOP, SHADER_OPCODE_EMIT, SHADER_OPCODE_ENDLOOP}));
}

TEST_F(CShaderAnalysisTest, EmitAfterABalancedIf)
{
    // ENDIF closes the IF before CUT and EMITCUT are reached, so neither is inside. HasFlowControl
    // still answers true, because it speaks of the whole program and not of the place of the emit.
    EXPECT_FALSE(EmitInsideFlowControl(
        {SHADER_OPCODE_IF, SHADER_OPCODE_ENDIF, SHADER_OPCODE_CUT, SHADER_OPCODE_EMITCUT}));
    EXPECT_TRUE(m_shader->HasFlowControl());
}

TEST_F(CShaderAnalysisTest, EmitAfterACall)
{
    // Nothing is open at the EMIT, yet it counts: an earlier CALL is enough, and the RET between
    // them does not undo it.
    EXPECT_TRUE(EmitInsideFlowControl({SHADER_OPCODE_CALL, SHADER_OPCODE_RET, SHADER_OPCODE_EMIT}));
}

TEST_F(CShaderAnalysisTest, EmitInsideAFunctionBody)
{
    // LABEL opens a function body and RET closes it, so an EMIT between the two is inside.
    EXPECT_TRUE(
        EmitInsideFlowControl({SHADER_OPCODE_LABEL, SHADER_OPCODE_EMIT, SHADER_OPCODE_RET}));
}

TEST_F(CShaderAnalysisTest, EmitAfterAFunctionBody)
{
    // The same three opcodes as in the test above, with RET before EMIT: the body is closed by
    // then, so the answer turns to false.
    EXPECT_FALSE(
        EmitInsideFlowControl({SHADER_OPCODE_LABEL, SHADER_OPCODE_RET, SHADER_OPCODE_EMIT}));
}

TEST_F(CShaderAnalysisTest, UnbalancedEndIfMakesEveryLaterEmitCount)
{
    // Counting IF as +1 and ENDIF as -1, the balance runs -1, 0, -1. It is not 0 at the EMIT, so
    // the emit counts as inside although no block is open.
    EXPECT_TRUE(EmitInsideFlowControl(
        {SHADER_OPCODE_ENDIF, SHADER_OPCODE_IF, SHADER_OPCODE_ENDIF, SHADER_OPCODE_EMIT}));
}

TEST_F(CShaderAnalysisTest, SamplerSetsByResourceType)
{
    // Three kinds of resource, because a sampler's 1D/2D/3D and cube facts come from the type
    // declared for the resource it is used with. In the Sample calls below the resource number
    // comes before the sampler number.
    m_shader->DeclareResource(0, SHADER_RESOURCE_TYPE_TEXTURE_2D, SHADER_RESOURCE_RETURN_TYPE_0);
    m_shader->DeclareResource(1, SHADER_RESOURCE_TYPE_TEXTURE_CUBE, SHADER_RESOURCE_RETURN_TYPE_0);
    m_shader->DeclareResource(2, SHADER_RESOURCE_TYPE_BUFFER, SHADER_RESOURCE_RETURN_TYPE_0);
    EXPECT_EQ(Run({
                  Sample(SHADER_OPCODE_SAMPLE, 0, 1),
                  Sample(SHADER_OPCODE_SAMPLE_C, 1, 3),
                  Sample(SHADER_OPCODE_SAMPLE, 2, 4),
                  Sample(SHADER_OPCODE_SAMPLE_B, 0, 16),
                  Sample(SHADER_OPCODE_SAMPLE_S8E, 1, 15),
              }),
              1u);
    // Sampler 1 is used with resource 0, a 2D texture, by a plain SAMPLE: only the 1D/2D/3D fact
    // is set, and neither cube nor comparison.
    EXPECT_TRUE(m_shader->GetSamplerSamples1D2D3DTexture(1));
    EXPECT_FALSE(m_shader->GetSamplerSamplesCubeTexture(1));
    EXPECT_FALSE(m_shader->GetSamplerComparisonEnable(1));
    EXPECT_TRUE(m_shader->GetSamplerSamplesCubeTexture(3));
    EXPECT_TRUE(m_shader->GetSamplerComparisonEnable(3));
    // Sampler 4 reads resource 2, a buffer, which sets neither texture fact.
    EXPECT_FALSE(m_shader->GetSamplerSamples1D2D3DTexture(4));
    EXPECT_FALSE(m_shader->GetSamplerSamplesCubeTexture(4));
    // The comparison fact comes from the opcode, here SAMPLE_S8E. 15 is the highest sampler number
    // that is recorded.
    EXPECT_TRUE(m_shader->GetSamplerComparisonEnable(15));
    // Sampler 16 is skipped entirely, SAMPLE_B flag included.
    EXPECT_FALSE(m_shader->HasSamplelOrSamplebInstruction());
    EXPECT_FALSE(m_shader->GetSamplerSamples1D2D3DTexture(16));
}

TEST_F(CShaderAnalysisTest, SampleOnAResourceWithoutRecord)
{
    // Resources 5 and 200 were not declared. The facts that come from the opcode are still
    // recorded, while those that need the resource type stay false, and the walk does not fail.
    EXPECT_EQ(Run({Sample(SHADER_OPCODE_SAMPLE_L, 5, 2), Sample(SHADER_OPCODE_SAMPLE_C2, 200, 6)}),
              1u);
    EXPECT_TRUE(m_shader->HasSamplelOrSamplebInstruction());
    EXPECT_TRUE(m_shader->GetSamplerComparisonEnable(6));
    EXPECT_FALSE(m_shader->GetSamplerSamples1D2D3DTexture(2));
    EXPECT_FALSE(m_shader->GetSamplerSamplesCubeTexture(6));
}

TEST_F(CShaderAnalysisTest, IndexedTemporaries)
{
    struct SCase
    {
        const char* name;
        CShaderInstruction instruction;
        // Expected when a register picks the temporary, so the element is known only at run time.
        bool dynamic;
        // Expected when a temporary is addressed with a constant offset; this includes a temporary
        // that serves as the index register itself.
        bool statics;
    };
    // This case sets both facts: source temporary 0 is reached through a register, which is
    // dynamic, and that register is itself a temporary with an offset, which is static.
    CShaderInstruction vertexAccess = Op(SHADER_OPCODE_MOV);
    {
        SShaderSourceRegisterToken s = Src(SHADER_REGISTER_FILE_TEMP, 0);
        s.SetVertexAccessRegisterEnable(true);
        vertexAccess.SetSourceRegister(0, s);
        vertexAccess.SetSourceVertexAccessRegister(0, Index(SHADER_REGISTER_FILE_TEMP, 1, true));
    }
    CShaderInstruction destinationIndirect = Op(SHADER_OPCODE_MOV);
    {
        SShaderDestinationRegisterToken d = Dst(SHADER_REGISTER_FILE_TEMP, 0);
        d.SetIndirectRegisterEnable(true);
        destinationIndirect.SetDestinationRegister(0, d);
        destinationIndirect.SetDestinationIndirectRegister(0, Index(SHADER_REGISTER_FILE_INPUT, 1));
    }
    // Only the enable bit is set and no offset value is stored: the bit alone is enough for the
    // static fact.
    CShaderInstruction destinationOffset = Op(SHADER_OPCODE_MOV);
    {
        SShaderDestinationRegisterToken d = Dst(SHADER_REGISTER_FILE_TEMP, 0);
        d.SetIndirectOffsetEnable(true);
        destinationOffset.SetDestinationRegister(0, d);
    }
    const std::vector<SCase> cases = {
        {"temp through a register",
         WithSourceIndirect(SHADER_REGISTER_FILE_TEMP, Index(SHADER_REGISTER_FILE_INPUT, 1)), true,
         false},
        {"temp with an offset", WithSourceOffset(SHADER_REGISTER_FILE_TEMP), false, true},
        {"input with an offset", WithSourceOffset(SHADER_REGISTER_FILE_INPUT), false, false},
        {"input through an input register",
         WithSourceIndirect(SHADER_REGISTER_FILE_INPUT, Index(SHADER_REGISTER_FILE_INPUT, 1, true)),
         false, false},
        {"input through a temp register with an offset",
         WithSourceIndirect(SHADER_REGISTER_FILE_INPUT, Index(SHADER_REGISTER_FILE_TEMP, 1, true)),
         false, true},
        {"temp through a vertex register", vertexAccess, true, true},
        {"destination through a register", destinationIndirect, true, false},
        {"destination with an offset", destinationOffset, false, true},
    };
    // Both facts belong to the shader and not to an instruction, so a shared shader would carry
    // the answer of one case into the next.
    for (const SCase& c : cases)
    {
        CVertexShader* s = nullptr;
        ASSERT_EQ(CVertexShader::Create(SHADER_VERSION_1, s), 1u);
        CShaderInstruction in = c.instruction;
        ASSERT_EQ(s->AddInstruction(in), 1u) << c.name;
        EXPECT_EQ(s->PreCompile(), 1u) << c.name;
        EXPECT_EQ(s->HasDynamicallyIndexedTempRegisters(), c.dynamic) << c.name;
        EXPECT_EQ(s->HasStaticallyIndexedTempRegisters(), c.statics) << c.name;
        CVertexShader::Delete(s);
    }
}

TEST_F(CShaderAnalysisTest, Predication)
{
    CShaderInstruction in = Op(SHADER_OPCODE_FADD);
    // header is a copy, so the predicate bit reaches the instruction only through SetHeader below.
    SShaderOpcodeToken header = in.GetHeader();
    header.SetPredicateEnable(true);
    in.SetHeader(header);
    in.SetPredicateRegister(Src(SHADER_REGISTER_FILE_PREDICATE, 0));
    EXPECT_EQ(Run({in}), 1u);
    EXPECT_TRUE(m_shader->HasPredication());
    // A predicated instruction runs conditionally but does not count as flow control.
    EXPECT_FALSE(m_shader->HasFlowControl());
}

TEST_F(CShaderAnalysisTest, IntakeAndReadBack)
{
    CShaderInstruction invalid = Op(SHADER_OPCODE_FADD);
    invalid.SetSourceRegister(0, Src(SHADER_REGISTER_FILE_NONE, 0));
    // A source in register file NONE is refused with 2 and nothing is stored: the count checked
    // below covers only FMUL and END.
    EXPECT_EQ(m_shader->AddInstruction(invalid), 2u);
    // Appending zero bytes succeeds and leaves the list as it was.
    EXPECT_EQ(m_shader->AddToken(nullptr, 0), 1u);
    EXPECT_EQ(Run({Op(SHADER_OPCODE_FMUL)}), 1u);
    ASSERT_EQ(m_shader->GetInstructionCount(), 2u);

    CShaderInstruction out;
    ASSERT_EQ(m_shader->GetInstruction(0, out), 1u);
    EXPECT_EQ(out.GetHeader().GetOpcode(), SHADER_OPCODE_FMUL);
    CShaderInstruction untouched = Op(SHADER_OPCODE_LOOP);
    // The valid indices are 0 and 1. Reading index 2 still returns 1 and leaves the output alone,
    // so the return value does not tell a caller that the index was too high; compare it with
    // GetInstructionCount first.
    EXPECT_EQ(m_shader->GetInstruction(2, untouched), 1u);
    EXPECT_EQ(untouched.GetHeader().GetOpcode(), SHADER_OPCODE_LOOP);
}

TEST_F(CShaderAnalysisTest, AddInstructionUnderAllocationFailure)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            CVertexShader* s = nullptr;
            ASSERT_EQ(CVertexShader::Create(SHADER_VERSION_1, s), 1u);
            CShaderInstruction in = Op(SHADER_OPCODE_FADD);
            // Armed after Create, so the failure can only strike the intake or the walk.
            p.Arm();
            const RETVAL added = s->AddInstruction(in);
            // Bit 0 of a RETVAL marks success: 1 has it, 2 and 8 do not. The walk runs only if the
            // instruction went in; otherwise the intake's code is the one judged.
            const RETVAL walked = (added & 1) != 0 ? s->PreCompile() : added;
            // Disarm stands first so that it runs whatever the result was. A failure that struck
            // but was absorbed, with walked still 1, goes to the else branch and must leave a
            // complete list.
            if (p.Disarm() && walked != 1)
            {
                EXPECT_EQ(walked, 8u);
            }
            else
            {
                EXPECT_EQ(s->GetInstructionCount(), 1u);
            }
            CVertexShader::Delete(s);
        });
}

TEST_F(CShaderAnalysisTest, AListThatCannotBeIndexedFailsBeforeTheWalk)
{
    // The valid LOOP comes first on purpose: had the walk started before the whole list was
    // checked, it would have set the flow-control flag that the last line expects to be false.
    CShaderInstruction loop = Op(SHADER_OPCODE_LOOP);
    ASSERT_EQ(m_shader->AddInstruction(loop), 1u);
    // A MOV cut short: its source token would run past the bytes written.
    const uint32_t bad[3] = {SHADER_OPCODE_MOV, 0x00F00000u | (1u << 15), 0};
    ASSERT_EQ(m_shader->AddToken(bad, sizeof(bad)), 1u);
    EXPECT_EQ(m_shader->PreCompile(), 2u);
    EXPECT_FALSE(m_shader->HasFlowControl());
}

TEST_F(CShaderAnalysisTest, InstructionListCanBeSwapped)
{
    EXPECT_EQ(Run({Op(SHADER_OPCODE_FMUL)}), 1u);
    // Without a list the shader still answers: the count is 0, adding fails with 2 because there
    // is nowhere to store the instruction, and PreCompile succeeds as it does for an empty shader.
    m_shader->RemoveInstructionList();
    EXPECT_EQ(m_shader->GetInstructionList(), nullptr);
    EXPECT_EQ(m_shader->GetInstructionCount(), 0u);
    CShaderInstruction in = Op(SHADER_OPCODE_FADD);
    EXPECT_EQ(m_shader->AddInstruction(in), 2u);
    EXPECT_EQ(m_shader->PreCompile(), 1u);

    CShaderInstructionList* list = nullptr;
    ASSERT_EQ(CShaderInstructionList::Create(list), 1u);
    ASSERT_EQ(list->AddInstruction(in), 1u);
    m_shader->SetInstructionList(list);
    EXPECT_EQ(m_shader->GetInstructionList(), list);
    // The new list was filled before it was attached, so the walk has to index it now. It holds no
    // END, hence the count of 1.
    EXPECT_EQ(m_shader->PreCompile(), 1u);
    EXPECT_EQ(m_shader->GetInstructionCount(), 1u);
}

TEST_F(CShaderAnalysisTest, PostCompileCompressesEverySet)
{
    m_shader->DeclareTemporaryRegisters(4);
    m_shader->DeclareInput(2, SHADER_USAGE_POSITION, SHADER_MASK_XYZW);
    EXPECT_EQ(m_shader->PostCompile(), 1u);
    EXPECT_TRUE(m_shader->IsCompiled());
    // Four temporaries take exactly 4 bits, for registers 0 to 3.
    EXPECT_EQ(m_shader->GetTemporaryRegisterDeclarations()->GetDeclaredBits()->GetSize(), 4u);
    // Records are found by register number, so input 2 alone still needs slots 0, 1 and 2: a size
    // of 3, although just one register is declared.
    EXPECT_EQ(m_shader->GetInputRegisterDeclarations()->GetRecords()->GetSize(), 3u);
    EXPECT_EQ(m_shader->GetInputRegisterDeclarations()->GetUsage(2, SHADER_CHANNEL_W),
              SHADER_USAGE_POSITION);
    // Nothing was declared in these two sets, and their bits are null rather than an array of size
    // 0; test for null before using them.
    EXPECT_EQ(m_shader->GetOutputRegisterDeclarations()->GetDeclaredBits(), nullptr);
    EXPECT_EQ(m_shader->GetSamplerDeclarations()->GetDeclaredBits(), nullptr);
}

TEST(CShaderPostCompile, UnderAllocationFailure)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            CVertexShader* s = nullptr;
            ASSERT_EQ(CVertexShader::Create(SHADER_VERSION_1, s), 1u);
            // Declares registers 0 to 39, which is why 39 is the last one found below and 40 is
            // not.
            s->DeclareTemporaryRegisters(40);
            s->DeclareInput(3, SHADER_USAGE_POSITION, SHADER_MASK_XYZW);
            s->DeclareResource(2, SHADER_RESOURCE_TYPE_TEXTURE_2D, SHADER_RESOURCE_RETURN_TYPE_0);
            // Armed only now, so the declarations are complete and the failure can strike nothing
            // but the compaction.
            p.Arm();
            const RETVAL result = s->PostCompile();
            p.Disarm();
            // Compacted or not, every set reads the same.
            EXPECT_EQ(result, 1u);
            EXPECT_TRUE(s->IsCompiled());
            EXPECT_TRUE(s->GetTemporaryRegisterDeclarations()->IsDeclared(39));
            EXPECT_FALSE(s->GetTemporaryRegisterDeclarations()->IsDeclared(40));
            EXPECT_EQ(s->GetInputRegisterDeclarations()->GetUsage(3, SHADER_CHANNEL_Y),
                      SHADER_USAGE_POSITION);
            EXPECT_EQ(s->GetResourceDeclarations()->GetResourceType(2),
                      SHADER_RESOURCE_TYPE_TEXTURE_2D);
            CVertexShader::Delete(s);
        });
}

TEST(CShaderPostCompile, DeclaringAfterCompactionUnderAllocationFailure)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            CVertexShader* s = nullptr;
            ASSERT_EQ(CVertexShader::Create(SHADER_VERSION_1, s), 1u);
            s->DeclareOutput(0, SHADER_USAGE_POSITION, 0, SHADER_MASK_XYZW);
            // Compaction leaves the set sized for output 0 alone, so declaring output 20
            // afterwards has to enlarge it while the failure is armed.
            ASSERT_EQ(s->PostCompile(), 1u);
            p.Arm();
            s->DeclareOutput(20, SHADER_USAGE_COLOR, 1, SHADER_MASK_X);
            const bool failed = p.Disarm();
            CShaderOutputDecl* out = s->GetOutputRegisterDeclarations();
            // The result of DeclareOutput is not looked at here, so the set itself must tell.
            // Either output 20 is in fully, with count 2 and maximum 20, or the set is unchanged,
            // with count 1 and maximum 0; a mix would mean a half-done enlargement.
            if (out->IsDeclared(20))
            {
                EXPECT_EQ(out->GetCount(), 2u);
                EXPECT_EQ(out->GetMaxNumber(), 20u);
            }
            else
            {
                // Leaving the register out is accepted only if an allocation really failed.
                EXPECT_TRUE(failed);
                EXPECT_EQ(out->GetCount(), 1u);
                EXPECT_EQ(out->GetMaxNumber(), 0u);
            }
            CVertexShader::Delete(s);
        });
}
