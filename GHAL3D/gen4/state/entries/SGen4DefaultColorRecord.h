// SGen4DefaultColorRecord.h: the default-colour (border colour) records a sampler record
// points at, as the sampling engine reads them from the general-state heap.
//
// Families 3, 4 and 6 read the colour's four floats (SColor, 16 bytes). Family 7 reads
// SGen5_75DefaultColorRecord (48 bytes): the colour in the six encodings its surface formats
// sample in, each with its components in the order red, green, blue, alpha. The signed
// normalised forms hold sign and magnitude, not two's complement.
#pragma once

#include <cstddef>
#include <cstdint>

namespace GHAL3D
{
#pragma pack(push, 1)
struct SGen5_75DefaultColorRecord
{
    uint8_t Unorm8[4];
    float Float32[4]; // the colour's words unchanged
    uint16_t Float16[4];
    uint16_t Unorm16[4];
    uint16_t Snorm16[4];
    uint8_t Snorm8[4];
};
#pragma pack(pop)

static_assert(sizeof(SGen5_75DefaultColorRecord) == 48, "six encodings");
static_assert(offsetof(SGen5_75DefaultColorRecord, Float32) == 4, "");
static_assert(offsetof(SGen5_75DefaultColorRecord, Float16) == 20, "");
static_assert(offsetof(SGen5_75DefaultColorRecord, Unorm16) == 28, "");
static_assert(offsetof(SGen5_75DefaultColorRecord, Snorm16) == 36, "");
static_assert(offsetof(SGen5_75DefaultColorRecord, Snorm8) == 44, "");
} // namespace GHAL3D
