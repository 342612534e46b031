// GpuVerticesTest.cpp: the stand-in GPU's vertex fetch of one vertex: each float format read
// from its buffer at index x pitch + offset with a format's missing components 0, 0, 0, 1.0,
// the component controls (no store, zero, one as float and as integer, vertex and instance
// index), elements from two buffers each into its four dwords, trailing invalid elements
// skipped, and the errors of a format or control not modelled, a buffer not set, a read past
// the buffer, a store past the entry and a valid element after an invalid one; instance data by
// step rate; and the vertex unit's thread of two vertices on the EU interpreter (a hand-made
// pass-through kernel): its r0 handles and the interleaved URB read as the record's dword 3 places
// them, its interleaved URB write landing in the two entries (one vertex alone too), and the
// payloads and threads that end it with a reason.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/GPU/GpuVertices.h"
#include "support/eu/EUImageBuilder.h"

namespace
{
using PlatformGPU::FetchVertex;
using PlatformGPU::VertexBuffer;
using namespace G4HDL;
using namespace gfxtest;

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
        // The 32-bit integer formats fill the fourth component with the integer 1.
        {214, {105, 0, 0, 1}},
        {215, {105, 0, 0, 1}},
    };
    for (const Case& c : cases)
    {
        Buffers b;
        const uint32_t elements[] = {Element(0, c.format, 4),
                                     Controls(kSource, kSource, kSource, kSource, 0)};
        uint32_t out[8];
        std::string error;
        ASSERT_TRUE(FetchVertex(b.buffers, elements, 1, 1, 0, 0, out, 8, error)) << error;
        const uint32_t expected[8] = {
            c.expected[0], c.expected[1], c.expected[2], c.expected[3], 0, 0, 0, 0};
        EXPECT_EQ(0, std::memcmp(out, expected, sizeof(out))) << "format " << c.format;
    }
}

TEST(GpuVertices, ComponentControlsAndElementsOfTwoBuffers)
{
    Buffers b;
    // Element e fills dwords 4e to 4e + 3 (the destination field is not read).
    const uint32_t elements[] = {
        // buffer 1, vertex 3 at offset 0 (words 206, 207): x, y, then 0 and 1.0
        Element(1, 133, 0),
        Controls(kSource, kSource, kZero, kOneFloat, 8),
        // no store, integer one, vertex and instance index
        Element(0, 0, 0),
        Controls(0, kOneInt, kVertexId, kInstanceId, 0),
        // buffer 0, vertex 3 at offset 8: words 114, 115, then nothing stored
        Element(0, 133, 8),
        Controls(kSource, kSource, 0, 0, 0),
        // an invalid element after the last valid one stores nothing
        Element(0, 0, 0, false),
        Controls(kOneInt, kOneInt, kOneInt, kOneInt, 0),
    };
    uint32_t out[16];
    std::memset(out, 0xAB, sizeof(out));
    std::string error;
    ASSERT_TRUE(FetchVertex(b.buffers, elements, 4, 3, 7, 0, out, 16, error)) << error;
    const uint32_t expected[16] = {206, 207, 0, kOne, 0, 1, 3, 7, 114, 115, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(out, expected, sizeof(out)));
}

TEST(GpuVertices, InstanceDataAdvancesEveryStepRateInstancesFromTheStartInstance)
{
    // Buffer 1 (words 200, 201, ... at an 8-byte pitch) holds instance data; vertex 3 of
    // buffer 0 (word 112 at offset 0) is per vertex. Start instance 1.
    struct Case
    {
        uint32_t stepRate;
        uint32_t instance;
        uint32_t word; // of buffer 1
    };
    const Case cases[] = {
        {2, 0, 202}, // element 1 + 0 / 2
        {2, 1, 202}, //
        {2, 2, 204}, // element 1 + 2 / 2
        {2, 5, 206}, // element 1 + 5 / 2
        {1, 3, 208}, // element 1 + 3
        {0, 6, 202}, // a step rate of 0 never advances
    };
    for (const Case& c : cases)
    {
        Buffers b;
        b.buffers[1].dw[0] |= 1u << 26;
        b.buffers[1].dw[3] = c.stepRate;
        const uint32_t elements[] = {
            Element(0, 216, 0),
            Controls(kSource, kInstanceId, 0, 0, 0),
            Element(1, 216, 0),
            Controls(kSource, 0, 0, 0, 0),
        };
        uint32_t out[8];
        std::string error;
        ASSERT_TRUE(FetchVertex(b.buffers, elements, 2, 3, c.instance, 1, out, 8, error)) << error;
        EXPECT_EQ(out[0], 112u) << "per-vertex data ignores the instance";
        EXPECT_EQ(out[1], c.instance) << "the instance index counts from the start instance";
        EXPECT_EQ(out[4], c.word) << "step rate " << c.stepRate << ", instance " << c.instance;
    }
    // Past the buffer: 64 bytes hold elements 0-7.
    Buffers b;
    b.buffers[1].dw[0] |= 1u << 26;
    b.buffers[1].dw[3] = 1;
    const uint32_t elements[] = {Element(1, 216, 0), Controls(kSource, 0, 0, 0, 0)};
    uint32_t out[4];
    std::string error;
    EXPECT_FALSE(FetchVertex(b.buffers, elements, 1, 0, 7, 1, out, 4, error));
    EXPECT_EQ(error, "vertex element 0 reads instance element 8 past the end of its 64-byte "
                     "vertex buffer");
}

TEST(GpuVertices, WhatCannotBeFetchedEndsTheVertexWithTheReason)
{
    struct Case
    {
        const char* what;
        uint32_t dw0, dw1;
        uint32_t index;
        const char* error;
        uint32_t dwords = 8; // of the entry
        bool second = false; // a valid element follows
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
        {"a store past the entry", Element(0, 0, 0), Controls(kZero, kZero, kZero, kZero, 0), 0,
         "vertex element 0 stores past its 2-dword URB entry", 2},
        {"a valid element after an invalid one", Element(0, 0, 0, false),
         Controls(kZero, kZero, kZero, kZero, 0), 0,
         "vertex element 1 is valid after an invalid one: its place in the entry is not "
         "modelled",
         8, true},
    };
    for (const Case& c : cases)
    {
        Buffers b;
        const uint32_t elements[] = {c.dw0, c.dw1, Element(0, 0, 0), Controls(kZero, 0, 0, 0, 0)};
        uint32_t out[8];
        std::string error;
        EXPECT_FALSE(
            FetchVertex(b.buffers, elements, c.second ? 2 : 1, c.index, 0, 0, out, c.dwords, error))
            << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
    // A buffer read as long as it holds the whole vertex: the last one fits exactly.
    Buffers b;
    const uint32_t elements[] = {Element(0, 0, 0), Controls(kSource, 0, 0, 0, 0)};
    uint32_t out[8];
    std::string error;
    EXPECT_TRUE(FetchVertex(b.buffers, elements, 1, 3, 0, 0, out, 8, error)) << error;
    EXPECT_EQ(out[0], 112u);
}

// VS record dword 3: vertex URB read length and offset in rows, the payload start register.
uint32_t ReadLocation(uint32_t length, uint32_t offset, uint32_t start)
{
    return length << 11 | offset << 4 | start;
}

// The pass-through kernel that swaps its two payload registers: r2 then r1 written at
// `offset`, interleaved (each register's halves into the entries of the two vertices).
std::vector<SEUInstruction> SwappingKernel(uint32_t offset = 0, bool ends = true)
{
    return UrbCopyKernel(2, 1, offset, ends, 1);
}

// A URB whose VS region (rows 0-15) has four entries of two rows; the first entry (handle 0)
// holds words 100 to 131, the second (handle 2) words 200 to 231; the CS region (rows 56-59)
// one entry of two rows, a constant buffer of words 300 to 331.
struct VertexRun
{
    PlatformGPU::Urb urb{7};
    CEUInterpreter eu{7};
    uint32_t first = 0;
    uint32_t second = 0;
    uint32_t constants = 0; // the CS entry (rows 56-57): words 300 to 331
    VertexRun()
    {
        std::string error;
        EXPECT_TRUE(urb.SetFences(16 | 16 << 10 | 24 << 20, 56 | 56 << 10 | 60 << 20, true, error))
            << error;
        EXPECT_TRUE(urb.SetEntries(PlatformGPU::kUrbVS, 4, 2, error)) << error;
        EXPECT_TRUE(urb.Allocate(PlatformGPU::kUrbVS, first, error));
        EXPECT_TRUE(urb.Allocate(PlatformGPU::kUrbVS, second, error));
        EXPECT_TRUE(urb.SetEntries(PlatformGPU::kUrbCS, 1, 2, error)) << error;
        EXPECT_TRUE(urb.Allocate(PlatformGPU::kUrbCS, constants, error));
        uint32_t words[32];
        for (uint32_t base : {100u, 200u, 300u})
        {
            for (uint32_t i = 0; i < 32; ++i)
            {
                words[i] = base + i;
            }
            const uint32_t unit = base == 300 ? PlatformGPU::kUrbCS : PlatformGPU::kUrbVS;
            const uint32_t handle = base == 100 ? first : base == 200 ? second : constants;
            EXPECT_TRUE(urb.Write(unit, handle, 0, words, 4, error)) << error;
        }
    }
    // Runs the kernel for both vertices, or for the first alone; with the constant buffer or
    // without one.
    bool Run(const std::vector<SEUInstruction>& kernel, uint32_t dw3, std::string& error,
             bool pair = true, bool withConstants = true, uint32_t dw2 = 0)
    {
        return PlatformGPU::RunVertexThread(
            eu, urb, dw2, dw3, kernel.data(), kernel.size() * sizeof(SEUInstruction), first,
            pair ? second : PlatformGPU::kNoUrbHandle,
            withConstants ? constants : PlatformGPU::kNoUrbHandle, error);
    }
    uint32_t Word(uint32_t row, uint32_t dword) const
    {
        uint32_t word = 0;
        std::memcpy(&word, urb.Row(row) + 4 * dword, 4);
        return word;
    }
};

TEST(GpuVertices, TheVertexThreadReadsItsTwoEntriesInterleavedAndWritesIntoThem)
{
    VertexRun run;
    ASSERT_EQ(run.first, 0u);
    ASSERT_EQ(run.second, 2u);
    std::string error;
    // One 32-byte unit from unit 1 of each entry (words 8-15) into r1 and r2, four dwords a
    // register: r1 = words 108-111 | 208-211, r2 = words 112-115 | 212-215.
    ASSERT_TRUE(run.Run(SwappingKernel(), ReadLocation(1, 1, 1), error)) << error;
    EXPECT_EQ(run.eu.GRF<uint32_t>(0, 0), 0u) << "r0.0 is the first entry's handle";
    EXPECT_EQ(run.eu.GRF<uint32_t>(0, 4), 2u) << "r0.4 the second's";
    for (uint32_t d = 0; d < 4; ++d)
    {
        EXPECT_EQ(run.eu.GRF<uint32_t>(1, d), 108 + d);
        EXPECT_EQ(run.eu.GRF<uint32_t>(1, 4 + d), 208 + d);
        EXPECT_EQ(run.eu.GRF<uint32_t>(2, d), 112 + d);
        EXPECT_EQ(run.eu.GRF<uint32_t>(2, 4 + d), 212 + d);
    }
    EXPECT_EQ(run.eu.GRF<uint32_t>(3, 0), 0u) << "past the read, registers are zero";
    // The write at offset 0: r2's halves then r1's into the first 32 bytes of each entry (rows
    // 0 and 2); the rest of each entry is kept.
    for (uint32_t d = 0; d < 4; ++d)
    {
        EXPECT_EQ(run.Word(0, d), 112 + d) << d;
        EXPECT_EQ(run.Word(0, 4 + d), 108 + d) << d;
        EXPECT_EQ(run.Word(2, d), 212 + d) << d;
        EXPECT_EQ(run.Word(2, 4 + d), 208 + d) << d;
    }
    EXPECT_EQ(run.Word(0, 8), 108u);
    EXPECT_EQ(run.Word(2, 8), 208u);
    ASSERT_EQ(run.eu.Messages().size(), 1u);
    EXPECT_EQ(run.eu.Messages()[0].Handle(), 0u);

    // A vertex alone: read offset 0, channels 4-7 and r0.4 zero, a write at offset 2 (the
    // second row) that leaves the other entry alone.
    VertexRun alone;
    ASSERT_TRUE(alone.Run(SwappingKernel(2), ReadLocation(1, 0, 1), error, false)) << error;
    EXPECT_EQ(alone.eu.GRF<uint32_t>(0, 4), 0u);
    EXPECT_EQ(alone.eu.GRF<uint32_t>(1, 0), 100u);
    EXPECT_EQ(alone.eu.GRF<uint32_t>(1, 4), 0u);
    for (uint32_t d = 0; d < 4; ++d)
    {
        EXPECT_EQ(alone.Word(1, d), 104 + d) << d;
        EXPECT_EQ(alone.Word(1, 4 + d), 100 + d) << d;
        EXPECT_EQ(alone.Word(3, d), 216 + d) << "the second entry is untouched";
    }

    // Two constant units from unit 1 of the constant buffer's entry (words 308-323) into r1
    // and r2, the same for both vertices; the vertex read follows in r3 and r4.
    VertexRun constants;
    ASSERT_TRUE(constants.Run(SwappingKernel(), 2u << 25 | 1u << 18 | ReadLocation(1, 1, 1), error))
        << error;
    for (uint32_t d = 0; d < 8; ++d)
    {
        EXPECT_EQ(constants.eu.GRF<uint32_t>(1, d), 308 + d) << d;
        EXPECT_EQ(constants.eu.GRF<uint32_t>(2, d), 316 + d) << d;
    }
    EXPECT_EQ(constants.eu.GRF<uint32_t>(3, 0), 108u);
    EXPECT_EQ(constants.eu.GRF<uint32_t>(3, 4), 208u);
    EXPECT_EQ(constants.eu.GRF<uint32_t>(4, 0), 112u);
    EXPECT_EQ(constants.eu.GRF<uint32_t>(5, 0), 0u);
}

TEST(GpuVertices, VertexThreadsTheGPUDoesNotRunEndWithTheReason)
{
    struct Case
    {
        const char* what;
        uint32_t dw3;
        uint32_t writeOffset;
        bool ends;
        const char* error; // the error holds it
    };
    const Case cases[] = {
        {"a constant URB read without a constant buffer", 1u << 25 | ReadLocation(1, 0, 1), 0, true,
         "a constant URB read of the vertex unit (read length 1) without a constant buffer"},
        {"a constant read past the constant entry", 2u << 25 | 3u << 18 | ReadLocation(1, 0, 1), 0,
         true, "a URB read of 2 registers at +3 leaves its 2-row CS entry (handle 56)"},
        {"a read onto r0", ReadLocation(1, 0, 0), 0, true,
         "the vertex URB read would land on r0, the thread header"},
        {"a read past the registers", ReadLocation(60, 0, 15), 0, true,
         "the vertex URB read of 120 registers from r15 runs past the last register"},
        {"a read past the entry", ReadLocation(4, 1, 1), 0, true,
         "a URB read of 4 registers at +1 leaves its 2-row VS entry (handle 0)"},
        {"a write past the entry", ReadLocation(1, 0, 1), 4, true,
         "a URB write of 1 registers at +4 leaves its 2-row VS entry (handle 0)"},
        {"a thread that does not end", ReadLocation(1, 0, 1), 0, false,
         "the vertex thread ran past its last instruction"},
    };
    for (const Case& c : cases)
    {
        VertexRun run;
        std::string error;
        const bool constants = std::string(c.what).find("without") == std::string::npos;
        EXPECT_FALSE(run.Run(SwappingKernel(c.writeOffset, c.ends), c.dw3, error, true, constants))
            << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
}

// A vertex kernel that keeps its r1 in scratch by an OWord dual-block write through index
// `bti` (the first vertex's half at byte `offset`, the second's at `offset` + 64), reads the
// first block back by an OWord block read of one register into r5, then copies its inputs
// back to its entries.
std::vector<SEUInstruction> ScratchKernel(uint32_t offset, unsigned int bti = 0xFF)
{
    using namespace gfxtest::eutest;
    CEUImageBuilder k(7);
    NoMask(k.Op(EU_OPCODE_MOV, 8, M(1, UD), R(0, UD)));
    NoMask(k.Op(EU_OPCODE_MOV, 1, M(2, UD, 0), Imm(offset, UD)));
    NoMask(k.Op(EU_OPCODE_MOV, 1, M(2, UD, 4), Imm(offset + 64, UD)));
    NoMask(k.Op(EU_OPCODE_MOV, 8, M(3, UD), R(1, UD)));
    k.Send(8, Null(UD), 1, 5,
           k.Descriptors().DataPortWrite(3, 0, true, false, false,
                                         EU_DATA_PORT_WRITE_MESSAGE_TYPE_OWORD_DUAL_BLOCK, 0, bti));
    NoMask(k.Op(EU_OPCODE_MOV, 8, M(4, UD), R(0, UD)));
    NoMask(k.Op(EU_OPCODE_MOV, 1, M(4, UD, 2), Imm(offset, UD)));
    k.Send(8, R(5, UD), 4, 4,
           k.Descriptors().DataPortRead(1, 1, true, EU_DATA_PORT_READ_MESSAGE_TYPE_OWORD_BLOCK, 2,
                                        false, GHAL3D::DATA_PORT_TARGET_CACHE(1), bti));
    std::vector<SEUInstruction> code = k.Code();
    const std::vector<SEUInstruction> copy = SwappingKernel();
    code.insert(code.end(), copy.begin(), copy.end());
    return code;
}

// The vertex unit's scratch space: dword 2 bits 3:0 give each thread 1 KB << code, reached
// through binding-table index 0xFF; what a thread stores there it reads back, and an access
// outside the space or through another index ends the thread.
TEST(GpuVertices, AVertexThreadKeepsDataInItsScratchSpace)
{
    {
        VertexRun run;
        std::string error;
        ASSERT_TRUE(run.Run(ScratchKernel(800), ReadLocation(1, 1, 1), error)) << error;
        // r1: words 108-111 of the first vertex, 208-211 of the second. The block read of 32
        // bytes at 800: the first vertex's OWord, then the 16 bytes up to 832 (the second's
        // starts at 864), which are zero.
        const uint32_t expected[8] = {108, 109, 110, 111, 0, 0, 0, 0};
        for (uint32_t d = 0; d < 8; ++d)
        {
            EXPECT_EQ(run.eu.GRF<uint32_t>(5, d), expected[d]) << d;
        }
    }
    struct Case
    {
        const char* what;
        uint32_t offset;
        uint32_t dw2;
        unsigned int bti;
        const char* error; // empty: the thread ends
    };
    const Case cases[] = {
        {"the second block past 1 KB", 1000, 0, 0xFF,
         "a scratch write of bytes 1064+4 leaves the thread's 1024-byte scratch space (VS record "
         "dword 2)"},
        {"a 2 KB space holds it", 1000, 1, 0xFF, ""},
        {"past 2 KB", 2000, 1, 0xFF,
         "a scratch write of bytes 2064+4 leaves the thread's 2048-byte scratch space"},
        {"a size code past 2 MB", 0, 12, 0xFF,
         "scratch size code 12 of the VS record is not "
         "modelled"},
        {"another binding-table index", 0, 0, 3,
         "data-port writes through binding-table index 3 are not modelled by the stand-in GPU"},
    };
    for (const Case& c : cases)
    {
        VertexRun run;
        std::string error;
        const bool ran = run.Run(ScratchKernel(c.offset, c.bti), ReadLocation(1, 1, 1), error, true,
                                 true, c.dw2);
        EXPECT_EQ(ran, c.error[0] == '\0') << c.what << ": " << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
}
} // namespace
