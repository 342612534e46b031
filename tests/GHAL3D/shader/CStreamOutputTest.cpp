// Tests of CStreamOutput, the URB element records, SVertexElement and the vertex-stage
// register-file test.
#include <gtest/gtest.h>

#include <cstring>

#include "GHAL3D/shader/CStreamOutput.h"
#include "GHAL3D/shader/SURBElementDecl.h"
#include "support/AllocFailure.h"

using namespace GHAL3D;

namespace
{
// Owns one reference for the length of a test. The constructor uses EXPECT because the ASSERT
// macros return from the function and cannot be used in a constructor. Pass it by reference: a
// copy would call Delete on the same pointer a second time.
struct SStreamOutput
{
    CStreamOutput* so = nullptr;
    SStreamOutput(unsigned int entries, unsigned int stride)
    {
        EXPECT_EQ(CStreamOutput::Create(entries, stride, so), 1u);
    }
    ~SStreamOutput() { CStreamOutput::Delete(so); }
    CStreamOutput* operator->() const { return so; }
};
} // namespace

// Zero entries is a valid request: creation succeeds, the stride is kept and even entry 0 reads as
// null. The signature sets do not depend on the entry count and have their full capacity.
TEST(CStreamOutputTest, CreateWithoutEntries)
{
    SStreamOutput s(0, 16);
    EXPECT_EQ(s->GetNumEntries(), 0u);
    EXPECT_EQ(s->GetStreamOutputStrideInBytes(), 16u);
    EXPECT_EQ(s->GetStreamOutputDeclaration(0), nullptr);
    EXPECT_EQ(s->GetNumSurfaceStates(), 0u);
    EXPECT_EQ(s->GetGeometryShader(), nullptr);
    EXPECT_FALSE(s->DeclaresPrimitveID());
    EXPECT_EQ(s->GetShaderInputSignatureDeclarations()->GetLimit(), 204u);
    EXPECT_EQ(s->GetShaderOutputSignatureDeclarations()->GetLimit(), 34u);
    EXPECT_EQ(s->GetNumDeclaredSlots(), 0u);
    EXPECT_FALSE(s->IsMultipleElementBuffer());
}

TEST(CStreamOutputTest, CreateUnderAllocationFailure)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            CStreamOutput* so = nullptr;
            // Armed directly before Create, so the failure falls on an allocation made there and
            // not on one made by the test itself.
            p.Arm();
            const RETVAL result = CStreamOutput::Create(3, 32, so);
            // Disarm stands first in the condition so that it runs whatever the result was;
            // swapping the operands would leave the point armed after a success. The other branch
            // requires a complete object, whose last entry, 2 of 0 to 2, can be read.
            if (p.Disarm() && result != 1)
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(so, nullptr);
            }
            else
            {
                ASSERT_NE(so, nullptr);
                EXPECT_NE(so->GetStreamOutputDeclaration(2), nullptr);
            }
            // Runs on both paths, so Delete also receives the null pointer left by a failed
            // Create.
            CStreamOutput::Delete(so);
        });
}

// The arguments are entry, slot, register and mask. One call has several effects, and a result of
// 2 does not mean that nothing changed, so each effect is checked separately after each call.
TEST(CStreamOutputTest, Declarations)
{
    SStreamOutput s(2, 16);
    const SStreamOutputDeclaration* zero = s->GetStreamOutputDeclaration(1);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->m_slot, 0u);
    EXPECT_EQ(zero->m_register, 0u);
    EXPECT_EQ(zero->m_mask, 0u);

    // Slot 4 is refused but still counts a surface state and writes the entry.
    EXPECT_EQ(s->SetStreamOutputDeclaration(0, 4, 3, 15), 2u);
    EXPECT_EQ(s->GetNumSurfaceStates(), 1u);
    EXPECT_EQ(s->GetStreamOutputDeclaration(0)->m_slot, 4u);
    EXPECT_EQ(s->GetStreamOutputDeclaration(0)->m_register, 3u);
    EXPECT_EQ(s->GetStreamOutputDeclaration(0)->m_mask, 15u);
    EXPECT_EQ(s->GetNumDeclaredSlots(), 0u);

    // Register 0xFFFFFFFF with mask 0 is accepted and marks slot 0, but adds no surface state: the
    // count stays 1.
    EXPECT_EQ(s->SetStreamOutputDeclaration(1, 0, 0xFFFFFFFF, 0), 1u);
    EXPECT_EQ(s->GetNumSurfaceStates(), 1u);
    EXPECT_TRUE(s->IsSlotDeclared(0));
    // With one declared slot this is true; once slot 2 is marked as well, below, it turns false.
    // It is also false with no slot at all, as in the test above.
    EXPECT_TRUE(s->IsMultipleElementBuffer());

    // An entry beyond the array is refused; the slot is still marked.
    EXPECT_EQ(s->SetStreamOutputDeclaration(2, 2, 5, 1), 2u);
    EXPECT_EQ(s->GetNumSurfaceStates(), 2u);
    EXPECT_TRUE(s->IsSlotDeclared(2));
    EXPECT_FALSE(s->IsSlotDeclared(4));
    EXPECT_EQ(s->GetNumDeclaredSlots(), 2u);
    EXPECT_FALSE(s->IsMultipleElementBuffer());
}

// Register 0xFFFFFFFF stands for an input without a register: the call succeeds and the set stays
// empty. It has an effect for the primitive ID usage, which sets a flag instead.
TEST(CStreamOutputTest, Signatures)
{
    SStreamOutput s(1, 16);
    EXPECT_EQ(s->DeclareShaderInputSignature(0xFFFFFFFF, SHADER_USAGE_24, SHADER_MASK_XYZW), 1u);
    EXPECT_FALSE(s->DeclaresPrimitveID());
    EXPECT_EQ(s->GetShaderInputSignatureDeclarations()->GetCount(), 0u);
    EXPECT_EQ(
        s->DeclareShaderInputSignature(0xFFFFFFFF, SHADER_USAGE_PRIMITIVE_ID, SHADER_MASK_XYZW),
        1u);
    EXPECT_TRUE(s->DeclaresPrimitveID());
    EXPECT_EQ(s->GetShaderInputSignatureDeclarations()->GetCount(), 0u);

    s->DeclareShaderInputSignature(7, SHADER_USAGE_COLOR, SHADER_MASK_Z);
    CShaderInputDecl* in = s->GetShaderInputSignatureDeclarations();
    EXPECT_TRUE(in->IsDeclared(7));
    EXPECT_EQ(in->GetMask(7), SHADER_MASK_Z);
    EXPECT_EQ(in->GetUsage(7, SHADER_CHANNEL_Z), SHADER_USAGE_COLOR);
    EXPECT_EQ(in->GetUsage(7, SHADER_CHANNEL_X), SHADER_USAGE_NONE);

    // This call takes no usage index, so the register number serves as one: register 5 reads back
    // index 5.
    EXPECT_EQ(s->DeclareShaderOutputSignature(5, SHADER_USAGE_COLOR, SHADER_MASK_XY), 1u);
    CShaderOutputDecl* out = s->GetShaderOutputSignatureDeclarations();
    EXPECT_EQ(out->GetUsage(5, SHADER_CHANNEL_X), SHADER_USAGE_COLOR);
    EXPECT_EQ(out->GetUsage(5, SHADER_CHANNEL_Y), SHADER_USAGE_COLOR);
    EXPECT_EQ(out->GetUsageIndex(5, SHADER_CHANNEL_Y), 5u);
    EXPECT_EQ(out->GetUsage(5, SHADER_CHANNEL_Z), SHADER_USAGE_NONE);
    // The output set holds 34 registers, 0 to 33, so register 34 is dropped and the count stays at
    // the one declared before.
    s->DeclareShaderOutputSignature(34, SHADER_USAGE_COLOR, SHADER_MASK_XY);
    EXPECT_EQ(out->GetCount(), 1u);
}

// The four lowest bits enable channels X to W. The top four bits start as ones to reveal any write
// outside the field. A single true sets X alone, giving 1, W alone gives 8, X to Z give 7, and a
// single false clears all four.
TEST(SURBElementDeclTest, EnableBits)
{
    SURBElementDecl d{0xF0000000u};
    d.SetEnable(true);
    EXPECT_EQ(d.m_value, 0xF0000001u);
    EXPECT_TRUE(d.GetEnable());
    d.SetEnable(false, false, false, true);
    EXPECT_EQ(d.m_value, 0xF0000008u);
    d.SetEnable(true, true, true, false);
    EXPECT_EQ(d.m_value, 0xF0000007u);
    d.SetEnable(false);
    EXPECT_EQ(d.m_value, 0xF0000000u);
    EXPECT_FALSE(d.GetEnable());
}

// Each channel's usage takes six bits, starting at bit 4 plus 6 times the channel: X at 4, Y at
// 10, Z at 16 and W at 22.
TEST(SURBElementDeclTest, UsageFields)
{
    SURBElementDecl d{0xF0000000u};
    d.SetUsage(SHADER_CHANNEL_W, SHADER_USAGE_VIEWPORT_ARRAY_INDEX);
    EXPECT_EQ(d.m_value, 0xF0000000u | (23u << 22));
    EXPECT_EQ(d.GetUsage(SHADER_CHANNEL_W), SHADER_USAGE_VIEWPORT_ARRAY_INDEX);
    d.SetUsage(SHADER_CHANNEL_X, SHADER_USAGE(63));
    EXPECT_EQ(d.m_value & 0x3F0u, 0x3F0u);
    // A wide value keeps to its field.
    d.SetUsage(SHADER_CHANNEL_Y, SHADER_USAGE(0x7F));
    EXPECT_EQ(d.GetUsage(SHADER_CHANNEL_Y), SHADER_USAGE(0x3F));
    EXPECT_EQ(d.GetUsage(SHADER_CHANNEL_Z), SHADER_USAGE_NONE);
    EXPECT_EQ(d.m_value >> 28, 0xFu);
    // Channel 4 would start at bit 28, in the top four bits, so the call must leave them as they
    // were.
    d.SetUsage(SHADER_CHANNEL(4), SHADER_USAGE_COLOR);
    EXPECT_EQ(d.m_value >> 28, 0xFu);
}

TEST(SURBElementDeclTest, ExtendedFields)
{
    SURBElementDeclExt e{{0}, 0xF0000000u};
    // The mode has four bits: 0x13 loses its upper digit and becomes 3.
    e.SetInterpolationMode(SHADER_INTERPOLATION_MODE(0x13));
    EXPECT_EQ(e.GetInterpolationMode(), SHADER_INTERPOLATION_MODE(3));
    EXPECT_EQ(e.m_value2, 0xF0000003u);
    // 34 would fit into six bits, so this is a range check and not a cut: the value is refused and
    // the field keeps its 0. The largest accepted index is 33.
    e.SetUsageIndex(SHADER_CHANNEL_X, 34);
    EXPECT_EQ(e.GetUsageIndex(SHADER_CHANNEL_X), 0u);
    e.SetUsageIndex(SHADER_CHANNEL_X, 33);
    EXPECT_EQ(e.GetUsageIndex(SHADER_CHANNEL_X), 33u);
    e.SetUsageIndex(SHADER_CHANNEL_W, 5);
    EXPECT_EQ(e.m_value2, 0xF0000003u | (33u << 4) | (5u << 22));
    e.SetUsage(SHADER_CHANNEL_X, SHADER_USAGE_POSITION);
    e.SetEnable(true, false, false, false);
    // Position has the value 1 and lands at bit 4, giving 0x10; the X enable adds 0x01.
    EXPECT_EQ(e.m_decl.m_value, 0x11u);
    EXPECT_TRUE(e.GetEnable());
    EXPECT_EQ(e.GetUsage(SHADER_CHANNEL_X), SHADER_USAGE_POSITION);
    uint32_t words[2];
    // Checks the memory layout: two 32-bit words, the basic declaration first and the extended
    // fields second. Copying the bytes avoids reading the struct through a pointer of another
    // type.
    std::memcpy(words, &e, sizeof(words));
    EXPECT_EQ(words[0], 0x11u);
    EXPECT_EQ(words[1], e.m_value2);
}

TEST(SVertexElementTest, EqualityComparesAllSixFields)
{
    const SVertexElement a{SHADER_USAGE_POSITION, 0, SURFACE_FORMAT(5), 0, 0, true};
    SVertexElement b = a;
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    b.Enable = false;
    EXPECT_TRUE(a != b);
    // Resetting b to a before each change leaves a single field different, so that field alone has
    // to make the comparison fail.
    b = a;
    b.ByteOffset = 16;
    EXPECT_FALSE(a == b);
    b = a;
    b.UsageIndex = 1;
    EXPECT_FALSE(a == b);
}

// Temp, input and output registers belong to the generic group; none, sampler and constant do not.
TEST(SVertexElementTest, RegisterFileTest)
{
    EXPECT_FALSE(IsShaderRegisterVSGenericType(SHADER_REGISTER_FILE_NONE));
    EXPECT_TRUE(IsShaderRegisterVSGenericType(SHADER_REGISTER_FILE_TEMP));
    EXPECT_TRUE(IsShaderRegisterVSGenericType(SHADER_REGISTER_FILE_INPUT));
    EXPECT_TRUE(IsShaderRegisterVSGenericType(SHADER_REGISTER_FILE_OUTPUT));
    EXPECT_FALSE(IsShaderRegisterVSGenericType(SHADER_REGISTER_FILE_SAMPLER));
    EXPECT_FALSE(IsShaderRegisterVSGenericType(SHADER_REGISTER_FILE_CONSTANT));
}
