// Tests of the constant-buffer-to-constant-register pass: direct buffer reads become constant
// register reads with the map that says what each register channel holds; registers the
// shader uses, indexed reads, reader classes and shader versions are honoured; the same
// behaviour before and after (with the constant registers loaded from the map) on a table of
// programs; clean failures without memory.
#include <gtest/gtest.h>

#include <map>

#include "support/shader/ShaderListing.h"
#include "support/shader/ShaderPassChecks.h"
#include "support/shader/ShaderPassFixture.h"

using namespace gfxtest;
using namespace gfxtest::ir;

namespace
{
constexpr unsigned int kBudget = 8;
const SHADER_REGISTER_FILE kTemp = SHADER_REGISTER_FILE_TEMP;

RETVAL Remap(SSplitShader& s, unsigned int budget = kBudget)
{
    return s.compiler->ConstantBufferToConstantRegister(s.shader(), budget);
}

// The value of element `element` of constant buffer `buffer` in run `run`.
SEvalVec4 BufferValue(uint32_t run, uint32_t buffer, uint32_t element)
{
    const float base = float(run * 100 + buffer * 10 + element);
    return SEvalVec4::Floats(base + 0.25f, base + 0.5f, base - 0.75f, -base - 1.0f);
}

// Four runs with two buffers of eight elements and constant registers 0 and 3 of the program's
// own. With `mapped`, the constant registers are loaded from its constant-buffer map as the
// driver loads them: each mapped register channel holds its buffer channel.
std::vector<CShaderEvaluator> BufferInputs(const CShader* mapped = nullptr)
{
    std::vector<CShaderEvaluator> table;
    for (uint32_t run = 0; run < 4; ++run)
    {
        CShaderEvaluator e;
        e.SetInput(0, SEvalVec4::Words(run, run + 1, 0, run & 1));
        e.SetInput(1, SEvalVec4::Floats(float(run) - 1.5f, 2.0f * float(run), 0.5f, 1.0f));
        std::map<uint32_t, SEvalVec4> constants = {{0, SEvalVec4::Floats(7, 8, 9, 10)},
                                                   {3, SEvalVec4::Floats(-1, -2, -3, -4)}};
        for (uint32_t buffer = 0; buffer < 2; ++buffer)
        {
            for (uint32_t element = 0; element < 8; ++element)
            {
                e.SetConstantBuffer(buffer, element, BufferValue(run, buffer, element));
            }
        }
        const CShaderConstantBufferMap* map =
            mapped != nullptr ? mapped->GetConstantBufferMap() : nullptr;
        for (uint32_t reg = 0; map != nullptr && reg < 32; ++reg)
        {
            for (uint32_t c = 0; c < 4; ++c)
            {
                unsigned int buffer = 0;
                unsigned int offset = 0;
                SHADER_CHANNEL channel = SHADER_CHANNEL_X;
                unsigned int run_length = 0;
                SHADER_OPCODE opcode = SHADER_OPCODE_NONE;
                if (map->GetMapping(reg, SHADER_CHANNEL(c), buffer, offset, channel, run_length,
                                    opcode))
                {
                    constants[reg].bits[c] = BufferValue(run, buffer, offset).bits[channel];
                }
            }
        }
        for (const auto& [reg, value] : constants)
        {
            e.SetConstant(reg, value);
        }
        table.push_back(e);
    }
    return table;
}

struct SMapping
{
    unsigned int buffer;
    unsigned int offset;
    SHADER_CHANNEL channel;
    unsigned int runLength;
    SHADER_OPCODE opcode;
};

SMapping Mapping(const SSplitShader& s, unsigned int reg, unsigned int channel)
{
    SMapping m = {};
    EXPECT_TRUE(s.shader()->GetConstantBufferMap()->GetMapping(
        reg, SHADER_CHANNEL(channel), m.buffer, m.offset, m.channel, m.runLength, m.opcode))
        << "c" << reg << "."
        << "xyzw"[channel];
    return m;
}

bool ConstantDeclared(const SSplitShader& s, unsigned int reg)
{
    return s.shader()->GetConstantRegisterDeclarations()->IsDeclared(reg);
}

TEST(ConstantBufferToConstantRegister, DirectReadsBecomeConstantRegisterReads)
{
    SSplitShader s({Mov(DOut(0), CB(0, 2)), Add(DOut(1), CB(0, 2).X(), CB(1, 0)), Ret()});
    ASSERT_EQ(Remap(s), 1u);
    EXPECT_EQ(s.Function(0), (Lines{"mov o0, c0", "fadd o1, c0.xxxx, c1", "ret"}));
    for (unsigned int c = 0; c < 4; ++c)
    {
        const SMapping m = Mapping(s, 0, c);
        EXPECT_EQ(m.buffer, 0u);
        EXPECT_EQ(m.offset, 2u);
        EXPECT_EQ(m.channel, SHADER_CHANNEL(c));
        EXPECT_EQ(m.runLength, 4 - c);
        EXPECT_EQ(m.opcode, SHADER_OPCODE_NONE);
        EXPECT_EQ(Mapping(s, 1, c).offset, 0u);
        EXPECT_EQ(Mapping(s, 1, c).buffer, 1u);
    }
    // The pair of registers opened is declared.
    EXPECT_TRUE(ConstantDeclared(s, 0) && ConstantDeclared(s, 1));
    EXPECT_FALSE(ConstantDeclared(s, 2));
}

TEST(ConstantBufferToConstantRegister, PartVectorsAndSingleChannelsShareRegisters)
{
    SSplitShader s({Mov(DOut(0, 0x3), CB(0, 1).Swizzle(0x04)),
                    Mul(DOut(1), CB(0, 3).Z(), CB(0, 1).Y()), Ret()});
    ASSERT_EQ(Remap(s), 1u);
    // cb0[1].xy takes c0.xy, cb0[3].z the next free channel, c0.z.
    EXPECT_EQ(s.Function(0), (Lines{"mov o0.xy, c0.xyxx", "fmul o1, c0.zzzz, c0.yyyy", "ret"}));
    EXPECT_EQ(Mapping(s, 0, 0).runLength, 2u);
    EXPECT_EQ(Mapping(s, 0, 2).offset, 3u);
    EXPECT_EQ(Mapping(s, 0, 2).channel, SHADER_CHANNEL_Z);
}

TEST(ConstantBufferToConstantRegister, RegistersTheShaderUsesAreLeftAlone)
{
    // c0 and c3 are the program's: pairs (0, 1) and (2, 3) give c1 and c2, and with a budget
    // of one pair no wholly free pair is taken. The two latest reads fit; the third stays.
    SSplitShader s({Add(DOut(0), C(0), CB(0, 0)), Add(DOut(1), C(3), CB(0, 1)),
                    Mov(DOut(2), CB(0, 2)), Ret()});
    const auto before = RunAll(s.shader(), BufferInputs());
    ASSERT_EQ(Remap(s, 2), 1u);
    EXPECT_EQ(s.Function(0),
              (Lines{"fadd o0, c0, c2", "fadd o1, c3, c1", "mov o2, cb0[2]", "ret"}));
    EXPECT_TRUE(SameBehaviour(before, RunAll(s.shader(), BufferInputs(s.shader()))));
}

TEST(ConstantBufferToConstantRegister, ReadersOfReciprocalsAreMappedApart)
{
    // The reciprocal and the move read the same vector as different kinds of reader: the
    // vector's record has no common opcode, so only readers of any kind find its registers.
    SSplitShader mixed(
        {Op(SHADER_OPCODE_FRCP, {DOut(0)}, {CB(0, 0).X()}), Mov(DOut(1), CB(0, 0)), Ret()});
    ASSERT_EQ(Remap(mixed), 1u);
    EXPECT_EQ(mixed.Function(0), (Lines{"frcp o0, cb0[0].xxxx", "mov o1, c0", "ret"}));

    SSplitShader divisors({Op(SHADER_OPCODE_FRCP, {DOut(0)}, {CB(0, 0).X()}),
                           Op(SHADER_OPCODE_FDIV, {DOut(1)}, {In(1), CB(0, 0).X()}), Ret()});
    const auto before = RunAll(divisors.shader(), BufferInputs());
    ASSERT_EQ(Remap(divisors), 1u);
    EXPECT_EQ(divisors.Function(0), (Lines{"frcp o0, c0.xxxx", "fdiv o1, v1, c0.xxxx", "ret"}));
    EXPECT_EQ(Mapping(divisors, 0, 0).opcode, SHADER_OPCODE_FRCP);
    EXPECT_TRUE(SameBehaviour(before, RunAll(divisors.shader(), BufferInputs(divisors.shader()))));

    SSplitShader conversions({Op(SHADER_OPCODE_ITOF, {DOut(0)}, {CB(0, 1)}),
                              Op(SHADER_OPCODE_ITOF, {DOut(1)}, {CB(0, 2).Neg()}), Ret()});
    ASSERT_EQ(Remap(conversions), 1u);
    // The later read goes first: cb0[2] (read negated, by any reader) into c0, cb0[1] into c1.
    EXPECT_EQ(Mapping(conversions, 0, 0).opcode, SHADER_OPCODE_NONE);
    EXPECT_EQ(Mapping(conversions, 1, 0).opcode, SHADER_OPCODE_ITOF);
    EXPECT_EQ(conversions.Function(0), (Lines{"itof o0, c1", "itof o1, -c0", "ret"}));
}

TEST(ConstantBufferToConstantRegister, IndexedReadsStayInTheBuffer)
{
    SSplitShader s({Mov(DR(0), In(0)), Mov(DOut(0), CB(0, 1).IndexedBy(kTemp, 0, 0)),
                    Mov(DOut(1), CB(0, 1)), Ret()});
    ASSERT_EQ(Remap(s), 1u);
    EXPECT_EQ(s.Function(0), (Lines{"mov r0, v0", "mov o0, cb0[1 + r0.x]", "mov o1, c0", "ret"}));
}

TEST(ConstantBufferToConstantRegister, ReadsOutsideTheMainFunctionWeighNothing)
{
    // A subroutine's reads alone are not placed; a vector the main function reads is read
    // from its register everywhere.
    SSplitShader alone({Call(1), Ret(), Label(1), Mov(DOut(0), CB(0, 4)), Ret()});
    const CShaderInstructionList* sub = alone.function(1)->GetInstructionList();
    ASSERT_EQ(Remap(alone), 1u);
    EXPECT_EQ(alone.function(1)->GetInstructionList(), sub);
    EXPECT_FALSE(alone.shader()->GetConstantBufferMap()->IsRegisterUsed(0));

    SSplitShader shared(
        {Mov(DOut(1), CB(0, 4)), Call(1), Ret(), Label(1), Mov(DOut(0), CB(0, 4)), Ret()});
    ASSERT_EQ(Remap(shared), 1u);
    EXPECT_EQ(shared.Function(1), (Lines{"label @1", "mov o0, c0", "ret"}));
}

TEST(ConstantBufferToConstantRegister, ShadersAboveVersion3TakeNoRegisters)
{
    CVertexShader* shader = nullptr;
    ASSERT_EQ(CVertexShader::Create(SHADER_VERSION_4, shader), 1u);
    for (CShaderInstruction in : Instructions({Mov(DOut(0), CB(0, 2)), Ret(), End()}))
    {
        ASSERT_EQ(shader->AddInstruction(in), 1u);
    }
    CGen4ShaderCompiler* compiler = nullptr;
    ASSERT_EQ(CGen4ShaderCompiler::Create(compiler), 1u);
    ASSERT_EQ(SplitShader(compiler, shader), 1u);
    const CShaderInstructionList* main = shader->GetMainFunction()->GetInstructionList();
    EXPECT_EQ(compiler->ConstantBufferToConstantRegister(shader, kBudget), 1u);
    EXPECT_EQ(shader->GetMainFunction()->GetInstructionList(), main);
    EXPECT_FALSE(shader->GetConstantBufferMap()->IsRegisterUsed(0));
    CGen4ShaderCompiler::Delete(compiler);
    CVertexShader::Delete(shader);
}

// Programs the pass changes, each run before and after with the same buffers.
const std::vector<Program>& Programs()
{
    static const std::vector<Program> programs = {
        {Mov(DOut(0), CB(0, 2)), Add(DOut(1), CB(0, 2).X(), CB(1, 0)), Ret()},
        // reads in loops and ifs, partial vectors, a subroutine and an indexed read
        {Mov(DR(0), ImmI(0)), Mov(DOut(0), CB(1, 3).Swizzle(0x1B)), Loop(),
         Add(DOut(0, 0x1), Out(0).X(), CB(0, 5).Y()), IAdd(DR(0, 0x1), R(0).X(), ImmI(1)),
         IfCmp(SHADER_OPCODE_IF_ICMP, SHADER_COMPARISON_GE, R(0).X(), In(0).Y()), Break(), EndIf(),
         EndLoop(), If(SHADER_CONDITIONAL_NONZERO, In(0).W()),
         Mul(DOut(1), CB(0, 5).Swizzle(0x5F), C(0)), Else(),
         Mov(DOut(1), CB(0, 1).IndexedBy(kTemp, 0, 0)), EndIf(), Call(1), Ret(), Label(1),
         Add(DOut(2), CB(0, 5).W(), CB(1, 3).Neg()), Ret()},
        // many vectors for few registers
        {Add(DOut(0), CB(0, 0), CB(0, 1)), Add(DOut(0), Out(0), CB(0, 2).Abs()),
         Add(DOut(0), Out(0), CB(0, 3)), Mul(DOut(1), CB(1, 0).X(), CB(1, 1).Y()),
         Mul(DOut(1), Out(1), CB(1, 2).Z()), Op(SHADER_OPCODE_FRCP, {DOut(2)}, {CB(1, 7).W()}),
         Mov(DOut(3), C(3)), Ret()},
    };
    return programs;
}

TEST(ConstantBufferToConstantRegister, ProgramsBehaveAsBefore)
{
    for (unsigned int budget : {2u, 8u, 32u})
    {
        SCOPED_TRACE("budget " + std::to_string(budget));
        ExpectProgramsBehaveAsBefore(
            Programs(), [budget](SSplitShader& s) { return Remap(s, budget); }, BufferInputs(),
            [](const CShader* shader) { return BufferInputs(shader); });
    }
}

TEST(ConstantBufferToConstantRegister, FailsCleanlyWithoutMemory)
{
    ExpectPassFailsCleanly(Programs()[1], [](SSplitShader& s) { return Remap(s); });
}
} // namespace
