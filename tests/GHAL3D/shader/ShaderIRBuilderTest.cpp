// Tests of the shader IR test builder's operands that the decomposers read: the predicate
// operand, the vertex-access register with its offset and the immediate texel offsets each
// make a valid instruction that survives the token stream with the values the builder gave.
// Also the pixel shader builder's declarations, which the program's operands never overwrite.
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CShaderDecl.h"
#include "GHAL3D/shader/CShaderInstruction.h"
#include "support/shader/ShaderIRBuilder.h"

using namespace GHAL3D;
namespace ir = gfxtest::ir;

namespace
{
// The instruction written to the token stream and read back.
CShaderInstruction ThroughTheStream(const ir::CIns& built)
{
    CShaderInstruction in = built.Get();
    EXPECT_EQ(in.Compile(), 1u);
    std::vector<uint8_t> bytes(in.GetLength());
    EXPECT_EQ(in.WriteToStream(bytes.data()), 1u);
    CShaderInstruction out;
    EXPECT_EQ(out.ReadFromStream(bytes.data(), unsigned(bytes.size())), 1u);
    return out;
}
} // namespace

TEST(ShaderIRBuilder, PredicateOperand)
{
    const CShaderInstruction in =
        ThroughTheStream(ir::Mov(ir::DR(1), ir::R(2)).Predicate(ir::Pred(0).Y().Neg()));
    EXPECT_TRUE(in.GetHeader().GetPredicateEnable());
    const SShaderSourceRegisterToken& predicate = in.GetPredicateRegister();
    EXPECT_EQ(predicate.GetFile(), SHADER_REGISTER_FILE_PREDICATE);
    EXPECT_EQ(predicate.GetNumber(), 0u);
    EXPECT_EQ(predicate.GetSwizzle().m_value, 0x55u) << "the predicate swizzle";
    EXPECT_TRUE(predicate.GetNegateEnable()) << "the inversion";
    EXPECT_EQ(in.GetSourceRegister(0).GetNumber(), 2u);

    const CShaderInstruction plain = ThroughTheStream(ir::Mov(ir::DR(1), ir::R(2)));
    EXPECT_FALSE(plain.GetHeader().GetPredicateEnable());
}

TEST(ShaderIRBuilder, VertexAccessRegisterWithItsOffset)
{
    const CShaderInstruction in = ThroughTheStream(
        ir::Mov(ir::DR(0), ir::In(3).OfVertexIn(SHADER_REGISTER_FILE_TEMP, 5, 2, 4)));
    const SShaderSourceRegisterToken& source = in.GetSourceRegister(0);
    EXPECT_TRUE(source.GetVertexAccessRegisterEnable());
    const SShaderSourceRegisterToken& vertex = in.GetSourceVertexAccessRegister(0);
    EXPECT_EQ(vertex.GetFile(), SHADER_REGISTER_FILE_TEMP);
    EXPECT_EQ(vertex.GetNumber(), 5u);
    EXPECT_EQ(vertex.GetSwizzle().m_value, 0xAAu) << "channel z";
    EXPECT_TRUE(vertex.GetIndirectOffsetEnable());
    EXPECT_EQ(in.GetSourceVertexAccessRegisterOffset(0), 4);

    // Without an offset no offset word follows.
    const CShaderInstruction bare =
        ThroughTheStream(ir::Mov(ir::DR(0), ir::In(3).OfVertexIn(SHADER_REGISTER_FILE_TEMP, 5, 0)));
    EXPECT_FALSE(bare.GetSourceVertexAccessRegister(0).GetIndirectOffsetEnable());
    EXPECT_EQ(bare.GetSourceVertexAccessRegisterOffset(0), 0);
}

TEST(ShaderIRBuilder, ImmediateTexelOffsets)
{
    const CShaderInstruction in = ThroughTheStream(
        ir::Op(SHADER_OPCODE_SAMPLE, {ir::DR(0)},
               {ir::R(1), ir::Resource(0), ir::Register(SHADER_REGISTER_FILE_SAMPLER, 0)})
            .TexelOffsets(-2, 3, 1));
    EXPECT_TRUE(in.GetSourceRegister(0).GetAddressOffsetEnable());
    EXPECT_EQ(in.GetSourceAddressOffsetU(), -2);
    EXPECT_EQ(in.GetSourceAddressOffsetV(), 3);
    EXPECT_EQ(in.GetSourceAddressOffsetW(), 1);
}

// Inputs and outputs the program names keep the usage, usage index and interpolation mode they
// were declared with; those only the program names get usage 0 and the default mode. Compiled()
// gives the render targets their count.
TEST(ShaderIRBuilder, APixelShadersDeclarationsComeFirst)
{
    const ir::Program body = {ir::Mul(ir::DR(0), ir::In(1), ir::In(2)),
                              ir::Add(ir::DOut(0), ir::R(0), ir::In(3)),
                              ir::Mov(ir::DOut(1), ir::In(1))};
    const ir::SPixelDecls decls =
        ir::SPixelDecls()
            .Input(1, SHADER_USAGE_TEXTURE_COORDINATE, SHADER_INTERPOLATION_MODE_CONSTANT)
            .Input(2, SHADER_USAGE_COLOR, SHADER_INTERPOLATION_MODE(5), SHADER_MASK_XYZW, 1)
            .Output(0)
            .Output(1, SHADER_USAGE_COLOR, SHADER_MASK_XYZW, 2);
    ir::SBuiltPixelShader s(body, ir::SPixelDecls(decls).Compiled());
    ASSERT_NE(s.shader, nullptr);
    const CShaderInputDecl* in = s.shader->GetInputRegisterDeclarations();
    EXPECT_EQ(in->GetUsage(1, SHADER_CHANNEL_X), SHADER_USAGE_TEXTURE_COORDINATE);
    EXPECT_EQ(in->GetInterpolationMode(1), SHADER_INTERPOLATION_MODE_CONSTANT);
    EXPECT_EQ(in->GetUsage(2, SHADER_CHANNEL_W), SHADER_USAGE_COLOR);
    EXPECT_EQ(in->GetUsageIndex(2, SHADER_CHANNEL_W), 1u);
    EXPECT_EQ(in->GetInterpolationMode(2), SHADER_INTERPOLATION_MODE(5));
    ASSERT_TRUE(in->IsDeclared(3)) << "named by the program alone";
    EXPECT_EQ(in->GetUsage(3, SHADER_CHANNEL_X), SHADER_USAGE_NONE);
    EXPECT_EQ(in->GetInterpolationMode(3), SHADER_INTERPOLATION_MODE_DEFAULT);
    const CShaderOutputDecl* out = s.shader->GetOutputRegisterDeclarations();
    EXPECT_EQ(out->GetUsage(1, SHADER_CHANNEL_X), SHADER_USAGE_COLOR);
    EXPECT_EQ(out->GetUsageIndex(1, SHADER_CHANNEL_X), 2u);
    EXPECT_EQ(s.shader->GetRenderTargetCount(), 2u);
    EXPECT_TRUE(s.shader->GetRenderTargetActive(1));
    EXPECT_EQ(s.shader->GetRenderTargetUsageIndex(1), 2u);

    // Without Compiled() the render targets are not counted yet.
    ir::SBuiltPixelShader plain(body, decls);
    EXPECT_EQ(plain.shader->GetRenderTargetCount(), 0u);
    EXPECT_EQ(plain.shader->GetInputRegisterDeclarations()->GetInterpolationMode(1),
              SHADER_INTERPOLATION_MODE_CONSTANT);
}
