// g575_readpixelsTest.cpp: glrReadPixels from the window drawable (the kernel's read-back of its
// known pattern, converted by the pixel library or written straight into the destination),
// the clip, the cases that read nothing, failures of the kernel and of allocations, and reads
// into buffer objects as 0x28 records.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_readpixels.h"
#include "Platform/Host/PixelLibrary.h"
#include "Platform/Kernel/ContextRecords.h"
#include "Platform/Kernel/PatchTokens.h"
#include "support/AllocFailure.h"
#include "support/DrawContextFixture.h"
#include "support/PackedValue.h"

namespace
{
constexpr uint32_t kBgra = 0x80E1;
constexpr uint32_t kRev = 0x8367;
constexpr uint32_t kRgba = 0x1908;
constexpr uint32_t kUnsignedByte = 0x1401;
constexpr uint32_t kBack = 0x405;
constexpr uint32_t kFront = 0x404;
constexpr uint8_t kUntouched = 0xEE;
// Colour code 4 (8-8-8-8), depth, stencil, double-buffered.
constexpr uint32_t kMode = 0x4 | 0x40 | 0x80 | 0x400;

// A page-aligned stretch of bytes, filled with kUntouched.
class PageBytes
{
public:
    explicit PageBytes(size_t size) : m_bytes(size + 8192, kUntouched)
    {
        const uintptr_t p = reinterpret_cast<uintptr_t>(m_bytes.data());
        m_start = m_bytes.data() + ((4096 - p % 4096) % 4096);
    }
    uint8_t* data() { return m_start; }
    uint64_t address() const { return reinterpret_cast<uintptr_t>(m_start); }

private:
    std::vector<uint8_t> m_bytes;
    uint8_t* m_start;
};

class ReadPixelsTest : public gfxtest::DrawContextTest
{
protected:
    void SetUp() override
    {
        gfxtest::DrawContextTest::SetUp();
        m_drawing->modeBits = kMode;
        m_drawing->window.width = 40;
        m_drawing->window.height = 30;
        m_hostState.readBuffer = kBack;
        m_hostState.pack.alignment = 4;
        SetYFlip(false);
        PlatformHost::ResetPixelProcessCalls();
    }
    void TearDown() override
    {
        for (GLDBufferRec* b : m_buffers)
        {
            gldDestroyBuffer(m_drawing->shared, b);
        }
        gfxtest::DrawContextTest::TearDown();
    }

    int32_t Read(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t format, uint32_t type,
                 uint64_t pixels, uint32_t mode = kG575ReadPixelsNormal,
                 GLDBufferRec* buffer = nullptr)
    {
        return glrReadPixels(m_drawing, x, y, w, h, format, type, pixels, mode, buffer);
    }

    void SetYFlip(bool on)
    {
        m_config.bytes[0] = static_cast<uint8_t>(on ? (m_config.bytes[0] | kGLDConfigYFlip)
                                                    : (m_config.bytes[0] & ~kGLDConfigYFlip));
    }

    std::vector<GLDBufferRec*> m_buffers;
    uint32_t m_flags = 0;
};

GFXTEST_INSTANTIATE_ROADS(ReadPixelsTest);

// BGRA 8-8-8-8-REV rows of 5 pixels (20 bytes tight) against the drawable's 32-byte rows: the
// kernel reads the back buffer into a temporary and the library copies each row's 20 bytes.
TEST_P(ReadPixelsTest, DrawableRowsAreTheKernelPatternThroughTheLibrary)
{
    std::vector<uint8_t> out(5 * 4 * 3 + 16, kUntouched);
    ASSERT_EQ(Read(2, 1, 5, 3, kBgra, kRev, reinterpret_cast<uintptr_t>(out.data())), 1);
    for (uint32_t r = 0; r < 3; ++r)
    {
        for (uint32_t b = 0; b < 20; ++b)
        {
            ASSERT_EQ(out[r * 20 + b], GfxReadBackPatternByte(0, 2, 1 + r, b)) << r << " " << b;
        }
    }
    EXPECT_EQ(out[60], kUntouched);
    const std::vector<PlatformHost::PixelProcessCall> calls = PlatformHost::PixelProcessCalls();
    ASSERT_EQ(calls.size(), 1u);
    const PixelProcessRequest& q = calls[0].request;
    EXPECT_EQ(q.sourceRowBytes, 32u);
    EXPECT_EQ(q.sourceFormat, kPixelFormatBGRA);
    EXPECT_EQ(q.sourceType, kPixelType8888Rev);
    EXPECT_EQ(q.destinationRowBytes, 20u);
    EXPECT_EQ(q.word40, 2u);
    EXPECT_EQ(q.word48, 0x701FEFFFu);
    EXPECT_EQ(q.flags, 0u);
    EXPECT_EQ(q.width, 5u);
    EXPECT_EQ(q.height, 3u);
}

// On a window whose rows are turned top-down the rectangle's rows from the bottom lie at the
// drawable height less y upwards in memory: the kernel reads rows 26-28 for rows 1-3 of the
// 30-row drawable, and the rows come back in GL's order, through a temporary and straight
// into a page-aligned destination alike.
TEST_P(ReadPixelsTest, ATurnedWindowIsReadFromItsTopRowAndPutBackInGLOrder)
{
    SetYFlip(true);
    std::vector<uint8_t> out(5 * 4 * 3, kUntouched);
    ASSERT_EQ(Read(2, 1, 5, 3, kBgra, kRev, reinterpret_cast<uintptr_t>(out.data())), 1);
    PageBytes page(4096);
    ASSERT_EQ(Read(1, 2, 8, 2, kBgra, kRev, page.address()), 1);
    for (uint32_t r = 0; r < 3; ++r)
    {
        for (uint32_t b = 0; b < 20; ++b)
        {
            ASSERT_EQ(out[r * 20 + b], GfxReadBackPatternByte(0, 2, 28 - r, b)) << r << " " << b;
        }
    }
    for (uint32_t b = 0; b < 64; ++b)
    {
        ASSERT_EQ(page.data()[b], GfxReadBackPatternByte(0, 1, 27 - b / 32, b % 32)) << b;
    }
}

// Request flags and word 48 by mode and the host's pack and clamp settings.
TEST_P(ReadPixelsTest, RequestFlagsFollowTheModeAndPackSettings)
{
    std::vector<uint8_t> out(4096, kUntouched);
    const uint64_t to = reinterpret_cast<uintptr_t>(out.data());
    m_hostState.pack.swapBytes = 1;
    m_hostState.pack.lsbFirst = 1;
    m_hostState.readColorClamp = 1;
    ASSERT_EQ(Read(0, 0, 3, 2, kBgra, kRev, to, kG575ReadPixelsFlagged), 1);
    ASSERT_EQ(Read(0, 0, 3, 2, kBgra, kRev, to, kG575ReadPixelsRaw), 1);
    const std::vector<PlatformHost::PixelProcessCall> calls = PlatformHost::PixelProcessCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(PackedValue(calls[0].request.flags), 0x20000u | 2u | 8u | 0x80000u);
    EXPECT_EQ(PackedValue(calls[0].request.word48), 0x701FEFFFu);
    EXPECT_EQ(PackedValue(calls[1].request.flags), 0u);
    EXPECT_EQ(PackedValue(calls[1].request.word48), 0u);
}

// Eight BGRA pixels a row are 32 bytes on both sides: a page-aligned destination is written by
// the kernel itself, without the library; one byte off the page it goes through a temporary.
TEST_P(ReadPixelsTest, MatchingLayoutIsWrittenStraightIntoAPageAlignedDestination)
{
    PageBytes page(4096);
    ASSERT_EQ(Read(1, 2, 8, 2, kBgra, kRev, page.address()), 1);
    EXPECT_TRUE(PlatformHost::PixelProcessCalls().empty());
    for (uint32_t b = 0; b < 64; ++b)
    {
        ASSERT_EQ(page.data()[b], GfxReadBackPatternByte(0, 1, 2 + b / 32, b % 32)) << b;
    }
    ASSERT_EQ(Read(1, 2, 8, 2, kBgra, kRev, page.address() + 4), 1);
    EXPECT_EQ(PlatformHost::PixelProcessCalls().size(), 1u);
    // An active pixel-transfer operation keeps the library in the path.
    m_hostState.pixelTransfer.operations16 = 1;
    ASSERT_EQ(Read(1, 2, 8, 2, kBgra, kRev, page.address()), 1);
    EXPECT_EQ(PlatformHost::PixelProcessCalls().size(), 2u);
}

// A rectangle narrower than the drawable's rows it would be copied from goes through the
// library even into a page-aligned destination, so the kernel's whole rows never land in the
// caller's memory: the bytes past the read pixels stay as they were, past the last row too, and
// the result is the same wherever the destination lies.
TEST_P(ReadPixelsTest, ARectangleNarrowerThanTheRowsWritesOnlyItsPixels)
{
    struct Case
    {
        int32_t x, width;
        uint32_t rowLength; // pixels
        uint32_t pixels;    // read per row
    };
    // 8 pixels from x = 35 clip to 5 of the 40; 5 pixels in rows of 8.
    const Case cases[] = {{35, 8, 0, 5}, {0, 5, 8, 5}};
    for (const Case& c : cases)
    {
        m_hostState.pack.rowLength = c.rowLength;
        PageBytes page(4096);
        std::vector<uint8_t> off(4096 + 4, kUntouched);
        ASSERT_EQ(Read(c.x, 2, c.width, 2, kBgra, kRev, page.address()), 1);
        ASSERT_EQ(
            Read(c.x, 2, c.width, 2, kBgra, kRev, reinterpret_cast<uintptr_t>(off.data()) + 4), 1);
        for (uint32_t b = 0; b < 96; ++b)
        {
            const uint32_t row = b / 32;
            const uint32_t at = b % 32;
            const uint8_t want = row < 2 && at < 4 * c.pixels
                                     ? GfxReadBackPatternByte(0, uint32_t(c.x), 2 + row, at)
                                     : kUntouched;
            ASSERT_EQ(page.data()[b], want) << c.x << " " << b;
            ASSERT_EQ(off[4 + b], want) << c.x << " " << b;
        }
    }
}

// x = -2 and y = -1 clip two pixels and one row; the destination moves past them.
TEST_P(ReadPixelsTest, NegativeOriginClipsAndShiftsTheDestination)
{
    std::vector<uint8_t> out(4 * 4 * 3, kUntouched); // 16-byte rows
    ASSERT_EQ(Read(-2, -1, 4, 3, kBgra, kRev, reinterpret_cast<uintptr_t>(out.data())), 1);
    for (uint32_t r = 0; r < 3; ++r)
    {
        for (uint32_t b = 0; b < 16; ++b)
        {
            const uint8_t want =
                r >= 1 && b >= 8 ? GfxReadBackPatternByte(0, 0, r - 1, b - 8) : kUntouched;
            ASSERT_EQ(out[r * 16 + b], want) << r << " " << b;
        }
    }
    // The far edge clips to the drawable: 40 - 38 = 2 pixels, 30 - 29 = 1 row.
    PlatformHost::ResetPixelProcessCalls();
    ASSERT_EQ(Read(38, 29, 10, 10, kBgra, kRev, reinterpret_cast<uintptr_t>(out.data())), 1);
    ASSERT_EQ(PlatformHost::PixelProcessCalls().size(), 1u);
    EXPECT_EQ(PlatformHost::PixelProcessCalls()[0].request.width, 2u);
    EXPECT_EQ(PlatformHost::PixelProcessCalls()[0].request.height, 1u);
}

// Reads with nothing to read give 1 and leave the destination and the kernel alone.
TEST_P(ReadPixelsTest, NothingToReadReturnsOneAndWritesNothing)
{
    struct Case
    {
        const char* name;
        uint32_t modeBits;
        uint32_t readBuffer;
        uint32_t format;
        int32_t x;
    } cases[] = {
        {"back of a single-buffered drawable", kMode & ~0x400u, kBack, kBgra, 0},
        {"depth without a depth buffer", kMode & ~0x40u, kBack, 0x1902, 0},
        {"stencil without a stencil buffer", kMode & ~0x80u, kBack, 0x1901, 0},
        {"aux 0 without auxiliary buffers", kMode, 0x409, kBgra, 0},
        {"an unsupported read buffer", kMode, 0x401, kBgra, 0},
        {"wholly outside", kMode, kBack, kBgra, 40},
    };
    for (const Case& c : cases)
    {
        m_drawing->modeBits = c.modeBits;
        m_hostState.readBuffer = static_cast<uint16_t>(c.readBuffer);
        std::vector<uint8_t> out(256, kUntouched);
        PlatformKernel::ClearLog();
        EXPECT_EQ(Read(c.x, 0, 4, 4, c.format, c.format == kBgra ? kRev : kUnsignedByte,
                       reinterpret_cast<uintptr_t>(out.data())),
                  1)
            << c.name;
        EXPECT_EQ(out, std::vector<uint8_t>(256, kUntouched)) << c.name;
        EXPECT_TRUE(PlatformHost::PixelProcessCalls().empty()) << c.name;
    }
}

// The layout and buffer the kernel is asked for: depth by bit 25, the front buffer, aux 1.
TEST_P(ReadPixelsTest, KernelRequestNamesTheLayoutAndBuffer)
{
    struct Case
    {
        uint32_t modeBits;
        uint32_t readBuffer;
        uint32_t format;
        uint32_t rowBytes;
        uint32_t sourceFormat;
        uint32_t sourceType;
        uint32_t select;
    } cases[] = {
        {kMode | 0x2000000, kBack, 0x1902, 12 * 4, 15, 23, 4},
        {kMode, kBack, 0x1902, 16 * 2, 13, 2, 4},
        {kMode, kBack, 0x84F9, 12 * 4, 15, 23, 4},
        {(kMode & ~0xFu) | 13, kFront, kRgba, 9 * 16, 4, 7, 1},
        {(kMode & ~0xFu) | 12, kBack, kRgba, 10 * 8, 4, 6, 0},
        {(kMode & ~0xFu) | 2 | 0x200, 0x40A, kRgba, 16 * 2, 6, 17, 8},
        {kMode | 0x100 | 0x2000, 0x409, 0x1902, 16 * 2, 13, 2, 10},
    };
    for (const Case& c : cases)
    {
        m_drawing->modeBits = c.modeBits;
        m_hostState.readBuffer = static_cast<uint16_t>(c.readBuffer);
        PlatformHost::ResetPixelProcessCalls();
        PlatformKernel::ClearLog();
        std::vector<uint8_t> out(9 * 4 * 16, kUntouched);
        ASSERT_EQ(
            Read(3, 4, 9, 2, c.format, kUnsignedByte, reinterpret_cast<uintptr_t>(out.data())), 1);
        const std::vector<PlatformHost::PixelProcessCall> calls = PlatformHost::PixelProcessCalls();
        ASSERT_EQ(calls.size(), 1u) << c.select;
        const PixelProcessRequest& q = calls[0].request;
        EXPECT_EQ(q.sourceRowBytes, c.rowBytes) << c.select;
        EXPECT_EQ(q.sourceFormat, c.sourceFormat) << c.select;
        EXPECT_EQ(q.sourceType, c.sourceType) << c.select;
        GfxReadBackRequest asked = {};
        for (const PlatformKernel::CallRecord& call : PlatformKernel::Log())
        {
            if (call.kind == kGfxConnectionContext && call.number == kGfxContextMethodReadBack)
            {
                ASSERT_EQ(call.inStruct.size(), sizeof(asked));
                std::memcpy(&asked, call.inStruct.data(), sizeof(asked));
            }
        }
        EXPECT_EQ(asked.x, 3u);
        EXPECT_EQ(asked.y, 4u);
        EXPECT_EQ(asked.width, 9u);
        EXPECT_EQ(asked.height, 2u);
        EXPECT_EQ(asked.select, c.select);
        EXPECT_EQ(asked.rowBytes, c.rowBytes);
        EXPECT_EQ(asked.destination, q.source);
    }
}

// A failing read-back gives 0 and writes nothing; so does each failed allocation, and nothing
// is left allocated.
TEST_P(ReadPixelsTest, KernelAndAllocationFailuresWriteNothing)
{
    std::vector<uint8_t> out(64, kUntouched);
    const uint64_t to = reinterpret_cast<uintptr_t>(out.data());
    PlatformKernel::FailMethod(kGfxConnectionContext, kGfxContextMethodReadBack, 1, 0x2C7);
    EXPECT_EQ(Read(0, 0, 2, 2, kBgra, kRev, to), 0);
    EXPECT_EQ(out, std::vector<uint8_t>(64, kUntouched));
    EXPECT_TRUE(PlatformHost::PixelProcessCalls().empty());
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            std::fill(out.begin(), out.end(), kUntouched);
            p.Arm();
            const int32_t result = Read(0, 0, 2, 2, kBgra, kRev, to);
            if (p.Disarm())
            {
                EXPECT_EQ(result, 0);
                EXPECT_EQ(out, std::vector<uint8_t>(64, kUntouched));
            }
            else
            {
                EXPECT_EQ(result, 1);
            }
        });
}

// Reads into a buffer object: only BGRA 8-8-8-8-REV, only to a page-aligned place in the
// buffer, queued as one 0x28 record whose buffer alone carries a use.
TEST_P(ReadPixelsTest, BufferObjectReadIsQueuedForTheKernel)
{
    PageBytes memory(3 * 4096);
    GLDBufferRec* buffer = nullptr;
    ASSERT_EQ(gldCreateBuffer(m_drawing->shared, &buffer, 1, &m_flags), 0);
    m_buffers.push_back(buffer);
    ASSERT_EQ(glrGetKernelVertexObjectAGPRef(m_drawing->shared, buffer, memory.data(),
                                             memory.data(), 3 * 4096),
              1);
    const uint64_t base = memory.address();
    EXPECT_EQ(Read(0, 0, 4, 4, kRgba, kUnsignedByte, base + 4096, 1, buffer), 0);
    EXPECT_EQ(Read(0, 0, 4, 4, kBgra, kRev, base + 4100, 1, buffer), 0);
    PlatformKernel::ClearSubmittedBuffers();
    ASSERT_EQ(Read(-1, 2, 6, 3, kBgra, kRev, base + 4096 - 4, 1, buffer), 1);
    std::vector<std::vector<uint32_t>> records;
    std::vector<std::vector<uint32_t>> counted;
    for (const PlatformKernel::SubmittedBuffer& b : PlatformKernel::SubmittedBuffers())
    {
        EXPECT_EQ(b.fault, "");
        for (const PlatformKernel::SubmittedToken& token : b.tokens)
        {
            if (token.type == kGfxTokenReadIntoBuffer)
            {
                EXPECT_TRUE(token.patchHeader);
                std::vector<uint32_t> words(token.payloadWords);
                std::memcpy(words.data(), b.bytes.data() + token.offset + 4, 4 * words.size());
                records.push_back(words);
                counted.push_back(token.counted);
            }
        }
    }
    ASSERT_EQ(records.size(), 1u);
    const uint32_t id = buffer->plugin->object->id;
    // x = -1 clips one pixel: 5 pixels from (0, 2), the destination one pixel on (page-aligned).
    const std::vector<uint32_t> want = {id, 0, 2, 5, 3, 0, 24, 4096, 0, 40, 30};
    EXPECT_EQ(records[0], want);
    EXPECT_EQ(counted[0], std::vector<uint32_t>{id});
}
} // namespace
