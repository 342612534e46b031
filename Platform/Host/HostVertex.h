// HostVertex.h: GLDVertex, the host's immediate-mode vertex record, and a builder of such
// records for tests.
//
// The host hands the driver finished vertices in arrays of these records or through arrays of
// pointers to them. The driver reads the position, the 32-bit word copied with it, the two
// colours, the attributes of the immediate-mode attribute-mask bits 10 to 13 (bit 13 is the
// edge flag), the exclusion flag and the eight texture coordinates; every other byte is the
// host's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct GLDVertex
{
    float position[4];       // x, y, z, w
    uint8_t bytes16[24];     // the host's
    uint32_t word40;         // copied with the position
    uint32_t word44;         // the host's
    float color[4];          // primary colour: red, green, blue, alpha
    float secondaryColor[4]; // attribute-mask bit 9
    float attribute10[4];    // attribute-mask bit 10: four components
    float attribute11;       // attribute-mask bit 11: one component
    float attribute12;       // attribute-mask bit 12: one component
    uint8_t bytes104[12];    // the host's
    uint8_t edgeFlag;      // non-zero: the edge from this vertex to the next is drawn (mask bit 13)
    uint8_t excluded;      // non-zero: the vertex is not drawn as a point
    uint8_t bytes118[58];  // the host's
    float texCoords[8][4]; // texture coordinate sets 0-7 (attribute-mask bits 0-7)
    uint8_t bytes304[128]; // the host's
};
static_assert(sizeof(GLDVertex) == 432, "host vertex record is 432 bytes");
static_assert(offsetof(GLDVertex, word40) == 40, "");
static_assert(offsetof(GLDVertex, color) == 48, "");
static_assert(offsetof(GLDVertex, secondaryColor) == 64, "");
static_assert(offsetof(GLDVertex, attribute10) == 80, "");
static_assert(offsetof(GLDVertex, attribute11) == 96, "");
static_assert(offsetof(GLDVertex, attribute12) == 100, "");
static_assert(offsetof(GLDVertex, edgeFlag) == 116, "");
static_assert(offsetof(GLDVertex, excluded) == 117, "");
static_assert(offsetof(GLDVertex, texCoords) == 176, "");

// Host records a render function receives and the driver never reads (the texture coordinates
// and current values of a vertex array).
struct GLTCoord4;
struct GLDCurrent16A;

namespace PlatformHost
{
// Builds a host vertex: zero everywhere but what is set.
class VertexBuilder
{
public:
    VertexBuilder() { std::memset(&m_vertex, 0, sizeof(m_vertex)); }

    VertexBuilder& Position(float x, float y, float z = 0.0f, float w = 1.0f)
    {
        Set(m_vertex.position, x, y, z, w);
        return *this;
    }
    VertexBuilder& Word40(uint32_t word)
    {
        m_vertex.word40 = word;
        return *this;
    }
    VertexBuilder& Color(float r, float g, float b, float a = 1.0f)
    {
        Set(m_vertex.color, r, g, b, a);
        return *this;
    }
    VertexBuilder& SecondaryColor(float r, float g, float b, float a = 1.0f)
    {
        Set(m_vertex.secondaryColor, r, g, b, a);
        return *this;
    }
    VertexBuilder& Attribute10(float x, float y, float z, float w)
    {
        Set(m_vertex.attribute10, x, y, z, w);
        return *this;
    }
    VertexBuilder& Attribute11(float value)
    {
        m_vertex.attribute11 = value;
        return *this;
    }
    VertexBuilder& Attribute12(float value)
    {
        m_vertex.attribute12 = value;
        return *this;
    }
    VertexBuilder& EdgeFlag(bool drawn)
    {
        m_vertex.edgeFlag = drawn ? 1 : 0;
        return *this;
    }
    VertexBuilder& Excluded(bool excluded)
    {
        m_vertex.excluded = excluded ? 1 : 0;
        return *this;
    }
    // Texture coordinate set 0-7; a set past 7 is ignored.
    VertexBuilder& TexCoord(unsigned int set, float s, float t, float r = 0.0f, float q = 1.0f)
    {
        if (set < 8)
        {
            Set(m_vertex.texCoords[set], s, t, r, q);
        }
        return *this;
    }
    // Every byte the driver does not read set to the value, so that a reader of a wrong byte
    // shows.
    VertexBuilder& HostBytes(uint8_t value)
    {
        std::memset(m_vertex.bytes16, value, sizeof(m_vertex.bytes16));
        std::memset(&m_vertex.word44, value, sizeof(m_vertex.word44));
        std::memset(m_vertex.bytes104, value, sizeof(m_vertex.bytes104));
        std::memset(m_vertex.bytes118, value, sizeof(m_vertex.bytes118));
        std::memset(m_vertex.bytes304, value, sizeof(m_vertex.bytes304));
        return *this;
    }

    const GLDVertex& Build() const { return m_vertex; }

private:
    static void Set(float* four, float a, float b, float c, float d)
    {
        four[0] = a;
        four[1] = b;
        four[2] = c;
        four[3] = d;
    }

    GLDVertex m_vertex;
};
} // namespace PlatformHost
