// TextureLoadInput.h: the input of the texture_load target: an 8-byte head, then the bytes of a
// host texture record (684 bytes for one face, 3,084 for more; shorter inputs are padded with
// zeros). The head chooses what the record cannot say: the offset of level 0's pixels from a
// 64-byte boundary (head byte 0, low 6 bits), the modification between the first and the second
// load (byte 1: the flags' low byte; bytes 2 and 3: face and level).
#pragma once

#include <cstddef>
#include <cstdint>

namespace gfxfuzz
{
constexpr size_t kTextureLoadHead = 8;

struct TextureLoadHead
{
    uint8_t pixelOffset;
    uint8_t modifyFlags;
    uint8_t modifyFace;
    uint8_t modifyLevel;
    uint8_t unused[4];
};
static_assert(sizeof(TextureLoadHead) == kTextureLoadHead, "");
} // namespace gfxfuzz
