// SViewport.h: GHAL3D::SViewport, a viewport as the front end passes it to the state
// processor: the top-left corner, the size (a negative height flips the y axis), the depth
// range, and two single bytes that the state processors copy along without reading.
//
// Layout: byte-packed, fields back to back in the order below (34 bytes).
#pragma once

#include <cstddef>
#include <cstdint>

namespace GHAL3D
{
struct __attribute__((packed)) SViewport
{
    int64_t x;
    int64_t y;
    int32_t width;
    int32_t height;
    uint8_t byte24; // not written by the front end
    float minimumDepth;
    float maximumDepth;
    uint8_t byte33;
};
static_assert(sizeof(SViewport) == 34, "packed viewport record");
static_assert(offsetof(SViewport, width) == 16, "");
static_assert(offsetof(SViewport, byte24) == 24, "");
static_assert(offsetof(SViewport, minimumDepth) == 25, "");
static_assert(offsetof(SViewport, byte33) == 33, "");
} // namespace GHAL3D
