// Tests of the shader IR test builder's operands that the decomposers read: the predicate
// operand, the vertex-access register with its offset and the immediate texel offsets each
// make a valid instruction that survives the token stream with the values the builder gave.
#include <vector>

#include <gtest/gtest.h>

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
