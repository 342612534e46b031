// g575_vertexformatTest.cpp: vertex formats and vertex loading on a family-7 context of the
// layer's own classes: the elements the immediate-mode and array layouts give the state
// processor, when a layout is programmed again, and the loaders, which write every vertex in
// the layout that was declared.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/draw/g575_vertexformat.h"
#include "support/DrawContextFixture.h"

namespace
{
std::string Element(unsigned int index, unsigned int usage, unsigned int format,
                    unsigned int offset)
{
    return "SetVertexElement(" + std::to_string(index) + ", {" + std::to_string(usage) + " 0 " +
           std::to_string(format) + " 0 " + std::to_string(offset) + " 1})";
}

std::string Off(unsigned int index)
{
    return "SetVertexElement(" + std::to_string(index) + ", {0 0 0 0 0 0})";
}

class VertexFormatTest : public gfxtest::DrawContextTest
{
protected:
    std::vector<std::string> Programmed(gfxtest::RecordingStateProcessor& rec)
    {
        std::vector<std::string> calls = rec.log.events;
        rec.log.events.clear();
        return calls;
    }
};

INSTANTIATE_TEST_SUITE_P(Linked, VertexFormatTest, ::testing::Values(gfxtest::Road::Direct),
                         gfxtest::RoadName);

// The immediate-mode layout: the previous layout's elements off, then the position and each
// mask bit's element at the running offset; programmed again only when the mask changed or
// another layout was programmed since.
TEST_P(VertexFormatTest, TheImmediateModeLayoutOfAMask)
{
    gfxtest::RecordingStateProcessor& rec = Record();
    GLDContextHardwareState& hw = m_drawing->hw;
    ASSERT_EQ(hw.enabledElementMask, 1u) << "the position alone, from creation";
    hw.wantedAttributeMask = 0x0101;
    SetGHALVertexFormat(m_drawing);
    EXPECT_EQ(Programmed(rec),
              (std::vector<std::string>{Off(0), Element(0, 1, 5, 0), Element(2, 12, 5, 16),
                                        Element(5, 8, 5, 32)}));
    EXPECT_EQ(hw.vertexSize, 48u);
    EXPECT_EQ(hw.secondaryVertexSize, 0u);
    EXPECT_EQ(hw.enabledElementMask, (1u << 0) | (1u << 2) | (1u << 5));
    EXPECT_EQ(hw.appliedAttributeMask, 0x0101);

    SetGHALVertexFormat(m_drawing);
    EXPECT_EQ(Programmed(rec), std::vector<std::string>{}) << "nothing changed";

    hw.wantedAttributeMask = 0x2000;
    SetGHALVertexFormat(m_drawing);
    EXPECT_EQ(Programmed(rec),
              (std::vector<std::string>{Off(0), Off(2), Off(5), Element(0, 1, 5, 0),
                                        Element(14, 16, 27, 16)}));
    EXPECT_EQ(hw.vertexSize, 20u);

    // The vertex program's layout was programmed: the same mask is programmed again.
    hw.vertexLayoutCurrent = 1;
    SetGHALVertexFormat(m_drawing);
    EXPECT_EQ(Programmed(rec).size(), 4u);
    EXPECT_EQ(hw.vertexLayoutCurrent, 0);
}

// The array layout: four words per attribute from attribute 0's offset, only with a vertex array
// bound; its elements as the records say; the immediate-mode layout afterwards programmed again
// even for an unchanged mask.
TEST_P(VertexFormatTest, TheArrayLayoutOfTheVertexDescriptor)
{
    GLDContextHardwareState& hw = m_drawing->hw;
    hw.vertexDescriptor.count = 3;
    hw.vertexDescriptor.byte1 = 0x5A;
    hw.vertexDescriptor.size = 7;
    hw.vertexDescriptor.attributes[0] = 0x1204;
    hw.vertexDescriptor.attributes[1] = 0x3400;
    hw.vertexDescriptor.attributes[2] = 0x5601;
    EXPECT_EQ(updateArrayDescriptorFromVertexDescriptor(m_drawing), 0u) << "no current objects";
    EXPECT_EQ(hw.arrayDescriptor.size, 0);
    GLDHostCurrentObjectRec objects = {};
    m_hostState.currentObjects = &objects;
    EXPECT_EQ(updateArrayDescriptorFromVertexDescriptor(m_drawing), 0u) << "no vertex array";
    int array = 0;
    objects.vertexArray = &array;
    EXPECT_EQ(updateArrayDescriptorFromVertexDescriptor(m_drawing), 16u);
    const G575VertexDescriptor& d = hw.arrayDescriptor;
    EXPECT_EQ(d.count, 3);
    EXPECT_EQ(d.byte1, 0x5A);
    EXPECT_EQ(d.size, 16);
    EXPECT_EQ(d.attributes[0], 0x1204u);
    EXPECT_EQ(d.attributes[1], 0x3408u);
    EXPECT_EQ(d.attributes[2], 0x560Cu);
    EXPECT_EQ(hw.arrayElements[0].offset, 16u);
    EXPECT_EQ(hw.arrayElements[1].offset, 32u);
    EXPECT_EQ(hw.arrayElements[2].offset, 48u);

    hw.arrayElements[0] = G575ArrayElement{1, 5, 16, 1, {}, 0};
    hw.arrayElements[1] = G575ArrayElement{12, 5, 32, 1, {}, 2};
    hw.arrayElements[2] = G575ArrayElement{8, 5, 48, 0, {}, 6};
    gfxtest::RecordingStateProcessor& rec = Record();
    SetGHALVertexFormatFromArrayDescriptor(m_drawing);
    EXPECT_EQ(Programmed(rec),
              (std::vector<std::string>{Off(0), Element(0, 1, 5, 16), Element(2, 12, 5, 32),
                                        "SetVertexElement(6, {8 0 5 0 48 0})"}));
    EXPECT_EQ(hw.enabledElementMask, (1u << 0) | (1u << 2));
    EXPECT_EQ(hw.vertexSize, 0u);
    EXPECT_EQ(hw.secondaryVertexSize, 64u);
    EXPECT_EQ(hw.layoutDirty, 1);

    SetGHALVertexFormat(m_drawing);
    EXPECT_EQ(Programmed(rec), (std::vector<std::string>{Off(0), Off(2), Element(0, 1, 5, 0)}));
    EXPECT_EQ(hw.layoutDirty, 0);
    EXPECT_EQ(hw.vertexSize, 16u);
    m_hostState.currentObjects = nullptr;
}

// For every mask the loaders write exactly the declared vertex size, and each attribute sits at
// its element's offset: the position, the colours, bit 10's four components, bits 11 and 12 as
// (v, 0, 0, 1), the edge flag as one float, the texture coordinate sets. The coloured loader
// takes both colours from the provoking vertex.
TEST_P(VertexFormatTest, EveryLoadedVertexHasTheDeclaredLayout)
{
    const uint16_t masks[] = {0x0000, 0x0100, 0x0101, 0x0200, 0x0400, 0x0800, 0x1000, 0x2000,
                              0x2100, 0x0C03, 0x3FFF, 0x00FF, 0xC100, 0x2483, 0x0107, 0x010F};
    const std::vector<GLDVertex> vertices = Numbered(8);
    const GLDVertex& v = vertices[3];
    const GLDVertex& provoking = vertices[6];
    GLDContextHardwareState& hw = m_drawing->hw;
    for (const uint16_t mask : masks)
    {
        SCOPED_TRACE(::testing::Message() << "mask 0x" << std::hex << mask);
        hw.wantedAttributeMask = mask;
        SetGHALVertexFormat(m_drawing);
        G575VertexElement elements[kG575MaxLayoutElements];
        uint32_t count = 0;
        ASSERT_EQ(g575VertexLayout(mask, elements, &count), hw.vertexSize);
        for (const bool coloured : {false, true})
        {
            SCOPED_TRACE(coloured ? "with the provoking colour" : "plain");
            uint8_t out[512];
            std::memset(out, 0xEE, sizeof(out));
            const uint8_t* end = static_cast<const uint8_t*>(
                coloured ? glrTovikLoadVertexElementsWithColor(m_drawing, out, &v, &provoking)
                         : hw.vertexLoader(m_drawing, out, &v));
            EXPECT_EQ(end - out, static_cast<ptrdiff_t>(hw.vertexSize));
            EXPECT_EQ(out[hw.vertexSize], 0xEE) << "nothing past the vertex";
            for (uint32_t e = 0; e < count; ++e)
            {
                const G575VertexElement& element = elements[e];
                const GLDVertex& colours = coloured ? provoking : v;
                float expected[4] = {};
                switch (element.usage)
                {
                case 1:
                    std::memcpy(expected, v.position, 16);
                    break;
                case 12:
                    std::memcpy(expected, colours.color, 16);
                    break;
                case 13:
                    std::memcpy(expected, colours.secondaryColor, 16);
                    break;
                case 6:
                    std::memcpy(expected, v.attribute10, 16);
                    break;
                case 7:
                    expected[0] = v.attribute11;
                    expected[3] = 1.0f;
                    break;
                case 14:
                    expected[0] = v.attribute12;
                    expected[3] = 1.0f;
                    break;
                case 16:
                    expected[0] = 1.0f; // the edge flag set
                    break;
                case 8:
                    std::memcpy(expected, v.texCoords[element.index - 5], 16);
                    break;
                default:
                    ADD_FAILURE() << "usage " << element.usage;
                }
                EXPECT_EQ(std::memcmp(out + element.offset, expected, element.step), 0)
                    << "element " << element.index << " at " << element.offset;
            }
        }
    }
}
} // namespace
