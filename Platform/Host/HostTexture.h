// HostTexture.h: a builder of host texture records, as the host framework keeps them, for the
// programs that host the plug-in.
//
// A record holds one face (684 bytes) or six (3,084 bytes) and lives in an allocation of
// exactly that size, so reading a level record of a face the record does not hold is caught
// by the address checker. Level image records sit at 200 + 32 x (15 x face + level).
#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/Host/HostInterface.h"

namespace PlatformHost
{
constexpr size_t kHostTextureOneFaceBytes = 684;
constexpr size_t kHostTextureSixFaceBytes = 3084;
static_assert(offsetof(GLDHostTextureRec, levels) + kGLDTextureLevels * 32 + 4 ==
                  kHostTextureOneFaceBytes,
              "");
static_assert(offsetof(GLDHostTextureRec, levels) + kGLDTextureFaces * kGLDTextureLevels * 32 + 4 ==
                  kHostTextureSixFaceBytes,
              "");

class HostTexture
{
public:
    // A zero-filled record of one or six faces (faces other than 6 make one) with its face
    // count, target index and dimension byte (border factors 2 for rows of every target but the
    // one-dimensional ones and for slices of 3D) set; six faces make a cube map.
    explicit HostTexture(uint32_t faces = 1, uint16_t target = kGLDTarget2D);
    ~HostTexture();
    HostTexture(const HostTexture&) = delete;
    HostTexture& operator=(const HostTexture&) = delete;

    GLDHostTextureRec* Record() { return m_record; }
    const GLDHostTextureRec* Record() const { return m_record; }
    uint32_t Faces() const { return m_faces; }
    size_t Bytes() const
    {
        return m_faces == 6 ? kHostTextureSixFaceBytes : kHostTextureOneFaceBytes;
    }
    // The level image record of a face the record holds (face and level are checked).
    GLDHostTextureLevelRec& Level(uint32_t face, uint32_t level);

    // The internal format and the host's format and type of the pixels.
    HostTexture& Format(uint16_t internalFormat, uint16_t format, uint16_t type);
    // A mipmap chain of `levels` levels from `first` on every face the record holds: level
    // first + i is width >> i by height >> i by depth >> i (at least 1 each, no border), with
    // the record's format and type; each face's image and load masks get those levels, and the
    // first, count and last level bytes are set.
    HostTexture& Chain(uint16_t width, uint16_t height, uint16_t depth = 1, uint8_t levels = 1,
                       uint8_t first = 0);

private:
    GLDHostTextureRec* m_record;
    uint32_t m_faces;
};
} // namespace PlatformHost
