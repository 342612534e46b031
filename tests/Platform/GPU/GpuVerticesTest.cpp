// GpuVerticesTest.cpp: the stand-in GPU's vertex fetch of one vertex: each float format read
// from its buffer at index x pitch + offset with a format's missing components 0, 0, 0, 1.0,
// the component controls (no store, zero, one as float and as integer, vertex and instance
// index), elements from two buffers into their destinations, invalid elements skipped, and
// the errors of a format or control not modelled, a buffer not set, a read past the buffer and
// a store past the entry.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/GPU/GpuVertices.h"

namespace
{
using PlatformGPU::FetchVertex;
using PlatformGPU::VertexBuffer;

constexpr uint32_t kOne = 0x3f800000; // 1.0f
constexpr uint32_t kSource = 1, kZero = 2, kOneFloat = 3, kOneInt = 4, kVertexId = 5,
                   kInstanceId = 6;

uint32_t Element(uint32_t buffer, uint32_t format, uint32_t offset, bool valid = true)
{
    return buffer << 27 | (valid ? 1u : 0u) << 26 | format << 16 | offset;
}
uint32_t Controls(uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t destination)
{
    return c0 << 28 | c1 << 24 | c2 << 20 | c3 << 16 | destination;
}

// Two buffers: 0 holds words 100, 101, ... with a 16-byte pitch, 1 holds 200, 201, ... with
// an 8-byte pitch; each 64 bytes.
struct Buffers
{
    std::vector<uint32_t> words0, words1;
    VertexBuffer buffers[PlatformGPU::kVertexBufferCount];
    Buffers() : words0(16), words1(16)
    {
        for (uint32_t i = 0; i < 16; ++i)
        {
            words0[i] = 100 + i;
            words1[i] = 200 + i;
        }
        Set(0, words0, 16);
        Set(1, words1, 8);
    }
    void Set(uint32_t b, std::vector<uint32_t>& words, uint32_t pitch)
    {
        buffers[b].set = true;
        buffers[b].dw[0] = b << 27 | pitch;
        buffers[b].memory.bytes = reinterpret_cast<uint8_t*>(words.data());
        buffers[b].memory.size = 4 * words.size();
    }
};

TEST(GpuVertices, EachFormatReadsItsComponentsAndFillsTheRest)
{
    struct Case
    {
        uint32_t format;
        uint32_t expected[4]; // vertex 1 of buffer 0 at offset 4: words 105, 106, ...
    };
    const Case cases[] = {
        {0, {105, 106, 107, 108}},
        {64, {105, 106, 107, kOne}},
        {133, {105, 106, 0, kOne}},
        {216, {105, 0, 0, kOne}},
    };
    for (const Case& c : cases)
    {
        Buffers b;
        const uint32_t elements[] = {Element(0, c.format, 4),
                                     Controls(kSource, kSource, kSource, kSource, 2)};
        uint32_t out[8];
        std::string error;
        ASSERT_TRUE(FetchVertex(b.buffers, elements, 1, 1, 0, out, 8, error)) << error;
        const uint32_t expected[8] = {
            0, 0, c.expected[0], c.expected[1], c.expected[2], c.expected[3], 0, 0};
        EXPECT_EQ(0, std::memcmp(out, expected, sizeof(out))) << "format " << c.format;
    }
}

TEST(GpuVertices, ComponentControlsAndElementsOfTwoBuffers)
{
    Buffers b;
    const uint32_t elements[] = {
        // buffer 1, vertex 3 at offset 0 (words 206, 207): x, y, then 0 and 1.0
        Element(1, 133, 0),
        Controls(kSource, kSource, kZero, kOneFloat, 4),
        // an invalid element stores nothing
        Element(0, 0, 0, false),
        Controls(kOneInt, kOneInt, kOneInt, kOneInt, 0),
        // no store, integer one, vertex and instance index
        Element(0, 0, 0),
        Controls(0, kOneInt, kVertexId, kInstanceId, 8),
        // buffer 0, vertex 3 at offset 8: words 114, 115 into dwords 0 and 1
        Element(0, 133, 8),
        Controls(kSource, kSource, 0, 0, 0),
    };
    uint32_t out[12];
    std::memset(out, 0xAB, sizeof(out));
    std::string error;
    ASSERT_TRUE(FetchVertex(b.buffers, elements, 4, 3, 7, out, 12, error)) << error;
    const uint32_t expected[12] = {114, 115, 0, 0, 206, 207, 0, kOne, 0, 1, 3, 7};
    EXPECT_EQ(0, std::memcmp(out, expected, sizeof(out)));
}

TEST(GpuVertices, WhatCannotBeFetchedEndsTheVertexWithTheReason)
{
    struct Case
    {
        const char* what;
        uint32_t dw0, dw1;
        uint32_t index;
        const char* error;
    };
    const Case cases[] = {
        {"a format not modelled", Element(0, 192, 0), Controls(kSource, 0, 0, 0, 0), 0,
         "vertex element 0: format 192 is not modelled"},
        {"a control not modelled", Element(0, 0, 0), Controls(7, 0, 0, 0, 0), 0,
         "vertex element 0: component control 7 is not modelled"},
        {"a buffer not set", Element(2, 0, 0), Controls(kSource, 0, 0, 0, 0), 0,
         "vertex element 0 reads vertex buffer 2, which is not set"},
        // vertex 3 of buffer 0 is bytes 48-63; four floats from 52 run one word past its end
        {"a read past the buffer", Element(0, 0, 4), Controls(kSource, 0, 0, 0, 0), 3,
         "vertex element 0 reads vertex 3 past the end of its 64-byte vertex buffer"},
        {"a store past the entry", Element(0, 0, 0), Controls(kZero, kZero, kZero, kZero, 6), 0,
         "vertex element 0 stores past its 8-dword URB entry"},
    };
    for (const Case& c : cases)
    {
        Buffers b;
        const uint32_t elements[] = {c.dw0, c.dw1};
        uint32_t out[8];
        std::string error;
        EXPECT_FALSE(FetchVertex(b.buffers, elements, 1, c.index, 0, out, 8, error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
    // A buffer read as long as it holds the whole vertex: the last one fits exactly.
    Buffers b;
    const uint32_t elements[] = {Element(0, 0, 0), Controls(kSource, 0, 0, 0, 0)};
    uint32_t out[8];
    std::string error;
    EXPECT_TRUE(FetchVertex(b.buffers, elements, 1, 3, 0, out, 8, error)) << error;
    EXPECT_EQ(out[0], 112u);
}
} // namespace
