// HostTexture.cpp: the builder of host texture records.
#include "Platform/Host/HostTexture.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

namespace PlatformHost
{
// Allocates a zero-filled host texture record for one face or six and fills it through chained
// setters. The constructor settles the face count first, because the allocation size, the reach of
// Level and the face loops of Chain all depend on it. Chain copies the pixel format and type out
// of the record into each level, so Format has to run before Chain. The object owns the record
// until it is destroyed.
HostTexture::HostTexture(uint32_t faces, uint16_t target) : m_faces(faces == 6 ? 6 : 1)
{
    const size_t bytes = Bytes();
    void* memory = std::calloc(1, bytes);
    assert(memory != nullptr && "host texture record");
    m_record = static_cast<GLDHostTextureRec*>(memory);
    m_record->faceCount = static_cast<uint8_t>(m_faces);
    m_record->flags = m_faces == 6 && target == kGLDTarget2D ? uint16_t{kGLDTargetCubeMap} : target;
    // Border factors: rows for every target but the one-dimensional ones, slices for 3D.
    const uint32_t index = m_record->flags & 0xF;
    // Worked values: a 2D target gives 4, 3D gives 4 | 16 = 20, rectangle 4 | 1 = 5, a 2D array 4
    // | 0x20 = 0x24, and a 1D array 0x20 alone.
    uint8_t dimensions = 0;
    if (index != kGLDTarget1D && index != kGLDTarget1DArray)
    {
        dimensions = 2 << 1;
    }
    if (index == kGLDTarget3D)
    {
        dimensions = static_cast<uint8_t>(dimensions | 2 << 3);
    }
    if (index == kGLDTargetRectangle)
    {
        dimensions |= 1;
    }
    if (index == kGLDTarget2DArray || index == kGLDTarget1DArray)
    {
        dimensions |= 0x20;
    }
    m_record->dimensions = dimensions;
    // GL's initial anisotropy, comparison and level-of-detail limits.
    m_record->maxAnisotropy = 1.0f;
    m_record->compareFunction = 0x0203; // GL_LEQUAL
    m_record->minLod = -1000.0f;
    m_record->maxLod = 1000.0f;
}

HostTexture::~HostTexture()
{
    std::free(m_record);
}

GLDHostTextureLevelRec& HostTexture::Level(uint32_t face, uint32_t level)
{
    // The allocation ends right after the last held face, so face 1 of a one-face record would lie
    // past it. In a six-face record, face 1 level 2 sits at 200 + 32 x 17 = 744.
    assert(face < m_faces && level < kGLDTextureLevels && "level record outside the record");
    uint8_t* bytes = reinterpret_cast<uint8_t*>(m_record);
    return *reinterpret_cast<GLDHostTextureLevelRec*>(bytes + 200 +
                                                      32 * (kGLDTextureLevels * face + level));
}

HostTexture& HostTexture::Format(uint16_t internalFormat, uint16_t format, uint16_t type)
{
    m_record->internalFormat = internalFormat;
    m_record->format = format;
    m_record->type = type;
    return *this;
}

HostTexture& HostTexture::Chain(uint16_t width, uint16_t height, uint16_t depth, uint8_t levels,
                                uint8_t first)
{
    uint16_t mask = 0;
    // Levels past the record's table are dropped from the mask, while the count and last level
    // bytes below still follow the arguments.
    for (uint32_t i = 0; i < levels && first + i < kGLDTextureLevels; ++i)
    {
        mask = static_cast<uint16_t>(mask | (1u << (first + i)));
        for (uint32_t face = 0; face < m_faces; ++face)
        {
            GLDHostTextureLevelRec& level = Level(face, first + i);
            // A width of 5 gives 5, 2, 1, and then stays at 1.
            level.width = static_cast<uint16_t>(width >> i > 0 ? width >> i : 1);
            level.height = static_cast<uint16_t>(height >> i > 0 ? height >> i : 1);
            level.depth = static_cast<uint16_t>(depth >> i > 0 ? depth >> i : 1);
            level.format = m_record->format;
            level.type = m_record->type;
        }
    }
    for (uint32_t face = 0; face < m_faces; ++face)
    {
        // With first 2 and three levels the mask is 0x1C and the last level is 4.
        m_record->imageLevels[face] = mask;
        m_record->loadLevels[face] = mask;
    }
    m_record->firstLevel = first;
    m_record->levelCount = levels;
    // No levels gives an empty mask and a last level equal to the first, which avoids wrapping
    // below zero.
    m_record->lastLevel = static_cast<uint8_t>(first + (levels > 0 ? levels - 1 : 0));
    return *this;
}
} // namespace PlatformHost
