// g575_programlayoutTest.cpp: the vertex layout made from the vertex program's inputs: elements,
// offsets, descriptor words and element copies over a table of attribute lists, agreement with
// the inputs the translation declares, the slot count, leftover elements and the immediate-mode
// variant of the layout.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/program/g575_ppstream.h"
#include "GHAL3D/shader/CShader.h"
#include "GHAL3D/shader/CShaderDecl.h"
#include "support/ProgramLoadFixture.h"
#include "support/ProgramTranslation.h"

namespace
{
using namespace PlatformHost;
using gfxtest::ProgramLoadTest;

struct Expected
{
    uint32_t slot, usage, offset, code;
};

PPAttribute Attribute(uint8_t kind, uint8_t index = 0, uint8_t property = 0, bool back = false)
{
    PPAttribute a;
    a.kind = kind;
    a.index = index;
    a.materialProperty = property;
    a.backFace = back;
    return a;
}

PPStreamBuilder WithAttributes(const std::vector<PPAttribute>& attributes)
{
    PPStreamBuilder b;
    b.AddTemporary();
    for (const PPAttribute& a : attributes)
    {
        b.AddAttribute(a);
    }
    PPOutput position;
    position.kind = kG575PPOutputPosition;
    b.AddOutput(position);
    return b;
}

class ProgramLayoutTest : public ProgramLoadTest
{
protected:
    // Makes the stream the current vertex program's and rebuilds the layout.
    void Describe(const PPStreamBuilder& b)
    {
        m_ctx->currentPrograms[0] = MakeProgram(kGLDTargetVertexProgram, b);
        m_sp->elementsSet.clear();
        glrUpdateVertexDescriptorFromVertexProgram(m_ctx.get());
    }
    void CheckLayout(const std::vector<Expected>& expected)
    {
        const GLDContextHardwareState& hw = m_ctx->hw;
        std::vector<Expected> set;
        for (const auto& [slot, e] : m_sp->elementsSet)
        {
            if (e.Enable)
            {
                EXPECT_EQ(e.Format, 5);
                EXPECT_EQ(e.UsageIndex, 0u);
                EXPECT_EQ(e.VertexBufferIndex, 0u);
                set.push_back({slot, uint32_t(e.Usage), e.ByteOffset, 0});
            }
        }
        ASSERT_EQ(set.size(), expected.size());
        uint32_t mask = 0;
        for (size_t k = 0; k < expected.size(); ++k)
        {
            SCOPED_TRACE(k);
            EXPECT_EQ(set[k].slot, expected[k].slot);
            EXPECT_EQ(set[k].usage, expected[k].usage);
            EXPECT_EQ(set[k].offset, expected[k].offset);
            EXPECT_EQ(set[k].offset, 16 * k);
            EXPECT_EQ(hw.vertexDescriptor.attributes[k], 4 * k | 0x1800u | expected[k].code << 14);
            const G575ArrayElement& copy = hw.arrayElements[k];
            EXPECT_EQ(copy.usage, expected[k].usage);
            EXPECT_EQ(copy.format, 5u);
            EXPECT_EQ(copy.offset, 16 * k);
            EXPECT_EQ(copy.enabled, 1);
            EXPECT_EQ(copy.index, expected[k].slot);
            mask |= 1u << expected[k].slot;
        }
        EXPECT_EQ(hw.enabledElementMask, mask);
        EXPECT_EQ(hw.vertexDescriptor.count, expected.size());
        EXPECT_EQ(hw.vertexDescriptor.size, 4 * expected.size());
        EXPECT_EQ(hw.secondaryVertexSize, 16 * expected.size());
        EXPECT_EQ(hw.vertexSize, 0u);
        EXPECT_EQ(hw.vertexLayoutCurrent, 1);
        EXPECT_EQ(hw.layoutDirty, 0);
    }
};

TEST_F(ProgramLayoutTest, ElementsFollowTheAttributesAndAgreeWithTheTranslation)
{
    const struct
    {
        const char* what;
        std::vector<PPAttribute> attributes;
        std::vector<Expected> expected;
    } cases[] = {
        {"position, normal, texture coordinate 1",
         {Attribute(kG575PPAttribPosition), Attribute(kG575PPAttribNormal),
          Attribute(kG575PPAttribTexCoord, 1)},
         {{0, 1, 0, 0}, {1, 6, 16, 1}, {2, 8, 32, 17}}},
        {"position declared late",
         {Attribute(kG575PPAttribPrimaryColor), Attribute(kG575PPAttribSecondaryColor),
          Attribute(kG575PPAttribPosition), Attribute(kG575PPAttribFogCoord)},
         {{1, 12, 0, 2}, {2, 13, 16, 3}, {0, 1, 32, 0}, {3, 14, 48, 5}}},
        {"every kind with an element",
         {Attribute(kG575PPAttribWeight), Attribute(kG575PPAttribMatrixIndex),
          Attribute(kG575PPAttribGenericIndexed, 5), Attribute(kG575PPAttribMaterial, 0, 3, true),
          Attribute(kG575PPAttribPointSize), Attribute(kG575PPAttribPosition)},
         {{1, 4, 0, 4},
          {2, 5, 16, 6},
          {3, 0, 32, 29},
          {4, 0, 48, 40 + 6 + 1},
          {5, 7, 64, 54},
          {0, 1, 80, 0}}},
        {"no position", {Attribute(kG575PPAttribNormal)}, {{1, 6, 0, 1}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const PPStreamBuilder b = WithAttributes(c.attributes);
        Describe(b);
        CheckLayout(c.expected);

        // The translation declares input k for the attribute element slot k carries.
        gfxtest::ProgramTranslation p(b, kGLDStageVertex);
        ASSERT_NE(p.Translate(), nullptr);
        const GHAL3D::CShaderInputDecl* inputs = p.shader->GetInputRegisterDeclarations();
        ASSERT_NE(inputs, nullptr);
        EXPECT_EQ(inputs->GetCount(), c.expected.size());
        for (const Expected& e : c.expected)
        {
            EXPECT_TRUE(inputs->IsDeclared(e.slot)) << e.slot;
            EXPECT_EQ(uint32_t(inputs->GetUsage(e.slot, GHAL3D::SHADER_CHANNEL_X)), e.usage)
                << e.slot;
        }
    }
}

TEST_F(ProgramLayoutTest, ASecondLayoutDisablesWhatTheFirstLeftAndKindsWithoutElementsAreSkipped)
{
    Describe(WithAttributes({Attribute(kG575PPAttribPosition), Attribute(kG575PPAttribNormal),
                             Attribute(kG575PPAttribTexCoord, 1)}));
    // Facing, point coordinate and clip vertex take no slot and no offset.
    Describe(
        WithAttributes({Attribute(kG575PPAttribFacing), Attribute(kG575PPAttribPosition),
                        Attribute(kG575PPAttribPointCoord), Attribute(kG575PPAttribClipVertex)}));
    std::vector<uint32_t> disabled;
    for (const auto& [slot, e] : m_sp->elementsSet)
    {
        if (!e.Enable)
        {
            EXPECT_EQ(e, GHAL3D::SVertexElement{}) << "a disabled element is all zero";
            disabled.push_back(slot);
        }
    }
    EXPECT_EQ(disabled, (std::vector<uint32_t>{0, 1, 2}));
    CheckLayout({{0, 1, 0, 0}});
}

TEST_F(ProgramLayoutTest, NoElementIsSetAtOrBeyondTheSlotCount)
{
    std::vector<PPAttribute> many = {Attribute(kG575PPAttribPosition)};
    for (uint8_t i = 0; i < 40; ++i)
    {
        many.push_back(Attribute(kG575PPAttribGenericIndexed, i % 32));
    }
    for (uint32_t slots : {3u, 18u, 32u, 40u})
    {
        SCOPED_TRACE(slots);
        m_sp->SetVertexElementSlots(slots);
        Describe(WithAttributes(many));
        const uint32_t usable = slots < 32 ? slots : 32;
        for (const auto& [slot, e] : m_sp->elementsSet)
        {
            EXPECT_LT(slot, usable);
        }
        EXPECT_EQ(m_ctx->hw.vertexDescriptor.count, usable);
        EXPECT_EQ(m_ctx->hw.enabledElementMask, usable == 32 ? 0xFFFFFFFFu : (1u << usable) - 1);
    }
}

TEST_F(ProgramLayoutTest, TheImmediateModeVariantSetsOnlyTheElements)
{
    m_ctx->hw.wantedAttributeMask = 0x101;
    m_ctx->currentPrograms[0] = MakeProgram(
        kGLDTargetVertexProgram,
        WithAttributes({Attribute(kG575PPAttribPosition), Attribute(kG575PPAttribPrimaryColor)}));
    m_ctx->hw.vertexDescriptor.count = 9;
    SetGHALVertexFormatFromVertexProgram(m_ctx.get());
    EXPECT_EQ(m_sp->elementsSet.size(), 2u);
    EXPECT_EQ(m_ctx->hw.vertexDescriptor.count, 9) << "the descriptor is not touched";
    EXPECT_EQ(m_ctx->hw.vertexSize, 32u);
    EXPECT_EQ(m_ctx->hw.secondaryVertexSize, 0u);
    EXPECT_EQ(m_ctx->hw.appliedAttributeMask, 0x101);
    EXPECT_EQ(m_ctx->hw.vertexLayoutCurrent, 1);
    EXPECT_EQ(m_ctx->hw.enabledElementMask, 0x3u);

    // Without a current vertex program nothing is described: the layout stays.
    m_ctx->currentPrograms[0] = nullptr;
    m_sp->elementsSet.clear();
    SetGHALVertexFormatFromVertexProgram(m_ctx.get());
    glrUpdateVertexDescriptorFromVertexProgram(m_ctx.get());
    EXPECT_TRUE(m_sp->elementsSet.empty());
    EXPECT_EQ(m_ctx->hw.enabledElementMask, 0x3u);
}
} // namespace
