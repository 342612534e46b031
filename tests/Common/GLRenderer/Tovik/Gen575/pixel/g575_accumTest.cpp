// g575_accumTest.cpp: the accumulation buffer's operations on both element types against a
// plain model of their fixed-point rules over random buffers and factors (accumulate and load
// reading the stand-in kernel's drawable pattern back), and the hand-worked cases: return's
// conversions, multiply's shifts, the clear's rectangle and negative flag.
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_accum.h"
#include "Platform/Kernel/ContextRecords.h"
#include "support/AllocFailure.h"
#include "support/DrawContextFixture.h"
#include "tSTD/Alloc.h"

namespace
{
constexpr uint32_t kWidth = 13; // pitch 16
constexpr uint32_t kPitch = 16;
constexpr uint32_t kHeight = 5;

// The model's channel wrap: the low `bits` bits of trunc(x) as a signed number.
int32_t ModelWrap(double x, int bits)
{
    const int64_t t = static_cast<int64_t>(std::trunc(x));
    const uint64_t m = (uint64_t{1} << bits) - 1;
    const uint64_t u = static_cast<uint64_t>(t) & m;
    return u >= (uint64_t{1} << (bits - 1)) ? static_cast<int32_t>(u) - (1 << bits)
                                            : static_cast<int32_t>(u);
}

class AccumTest : public gfxtest::DrawContextTest
{
protected:
    void SetUp() override
    {
        gfxtest::DrawContextTest::SetUp();
        m_drawing->modeBits = 0x4 | 0x400; // 8-8-8-8, double-buffered
        m_drawing->window.width = kWidth;
        m_drawing->window.height = kHeight;
        m_hostState.readBuffer = 0x405;
        m_hostState.scissorEnable = 0;
        m_config.bytes[0] = static_cast<uint8_t>(m_config.bytes[0] & ~kGLDConfigYFlip);
        for (uint8_t& m : m_hostState.colorWriteMask)
        {
            m = 1;
        }
    }
    void Use(uint8_t kind)
    {
        gfxFreeMem(m_drawing->accumBuffer, __FILE__, __LINE__);
        const uint32_t bytes = kPitch * kHeight * (kind == 1 ? 4 : 8);
        m_drawing->accumBuffer = gfxAllocMem(bytes, __FILE__, __LINE__);
        std::memset(m_drawing->accumBuffer, 0, bytes);
        m_drawing->accumBufferSize = bytes;
        m_drawing->accumKind = kind;
        m_drawing->accumNegative = 0;
    }
    int32_t Get(size_t i, uint32_t c) const
    {
        if (m_drawing->accumKind == 1)
        {
            return static_cast<const int8_t*>(m_drawing->accumBuffer)[4 * i + c];
        }
        int16_t v;
        std::memcpy(&v, static_cast<const uint8_t*>(m_drawing->accumBuffer) + 8 * i + 2 * c, 2);
        return v;
    }
    void Put(size_t i, uint32_t c, int32_t value)
    {
        if (m_drawing->accumKind == 1)
        {
            static_cast<int8_t*>(m_drawing->accumBuffer)[4 * i + c] = static_cast<int8_t>(value);
            return;
        }
        const int16_t v = static_cast<int16_t>(value);
        std::memcpy(static_cast<uint8_t*>(m_drawing->accumBuffer) + 8 * i + 2 * c, &v, 2);
    }
    std::vector<int32_t> Snapshot() const
    {
        std::vector<int32_t> s;
        for (size_t i = 0; i < kPitch * kHeight; ++i)
        {
            for (uint32_t c = 0; c < 4; ++c)
            {
                s.push_back(Get(i, c));
            }
        }
        return s;
    }
    // The drawable's channel c (R, G, B, A) at (x, y) as read back: the kernel's pattern in the
    // 8-8-8-8-REV word (bytes B, G, R, A), 0 past the drawable's width.
    static uint32_t Drawable(uint32_t x, uint32_t y, uint32_t c)
    {
        static const uint32_t byteOf[4] = {2, 1, 0, 3};
        return x < kWidth ? GfxReadBackPatternByte(0, 0, y, 4 * x + byteOf[c]) : 0;
    }
};

GFXTEST_INSTANTIATE_ROADS(AccumTest);

// Every operation on both types, over random buffers and factors, against the model.
TEST_P(AccumTest, OperationsMatchTheFixedPointModel)
{
    std::mt19937 random(76);
    const float special[] = {1.0f, 0.5f, 0.25f, 0.03125f, 2.0f, 32.0f, 3.0f, 0.0f, -1.0f, -0.5f};
    for (uint8_t kind = 1; kind <= 2; ++kind)
    {
        const int bits = kind == 1 ? 8 : 16;
        for (uint32_t round = 0; round < 60; ++round)
        {
            Use(kind);
            for (size_t i = 0; i < kPitch * kHeight; ++i)
            {
                for (uint32_t c = 0; c < 4; ++c)
                {
                    Put(i, c, ModelWrap(static_cast<double>(random()), bits));
                }
            }
            const uint32_t op = 0x100 + round % 5;
            const float value = round % 3 == 0
                                    ? special[random() % 10]
                                    : std::uniform_real_distribution<float>(-1.0f, 1.0f)(random);
            std::vector<int32_t> want = Snapshot();
            const int32_t v = ModelWrap(static_cast<double>(value) * 32767.0, 16);
            for (size_t i = 0; i < kPitch * kHeight; ++i)
            {
                const uint32_t x = static_cast<uint32_t>(i % kPitch);
                const uint32_t y = static_cast<uint32_t>(i / kPitch);
                for (uint32_t c = 0; c < 4; ++c)
                {
                    int32_t& a = want[4 * i + c];
                    const int32_t d = static_cast<int32_t>(Drawable(x, y, c));
                    const int32_t d15 = (d << 7) | (d >> 1);
                    const int32_t product = (d15 * v) >> (kind == 1 ? 23 : 15);
                    int64_t r = a;
                    switch (op)
                    {
                    case 0x100:
                        r = a + product;
                        break;
                    case 0x101:
                        r = value == 1.0f ? (kind == 1 ? d >> 1 : d15) : product;
                        break;
                    case 0x102:
                        break; // the buffer is left as it is
                    case 0x103:
                        r = value == 0.5f       ? a >> 1
                            : value == 0.25f    ? a >> 2
                            : value == 0.03125f ? a >> 5
                            : value == 2.0f     ? a * 2
                            : value == 32.0f    ? a * 32
                                                : ModelWrap(static_cast<double>(a) * value, 16);
                        break;
                    default:
                        r = a +
                            ModelWrap(static_cast<double>(value) * (kind == 1 ? 127.0 : 32767.0),
                                      bits);
                        break;
                    }
                    a = ModelWrap(static_cast<double>(r), bits);
                }
            }
            glrAccum(m_drawing, op, value);
            ASSERT_EQ(Snapshot(), want)
                << "type " << int(kind) << " op " << op << " value " << value;
            if (op != 0x102)
            {
                EXPECT_EQ(m_drawing->accumNegative, value < 0 ? 1 : 0);
            }
        }
    }
}

// Return's conversions: 127 of type 1 and 32767 of type 2 with 1.0 draw 254 and 255; a
// negative channel draws 0 once the negative flag is set; other factors scale and clamp.
TEST_P(AccumTest, ReturnConvertsIntoTheDrawableLayout)
{
    const G575AccumRect all = {0, 0, kPitch, kHeight};
    std::vector<uint32_t> image(kPitch * kHeight);
    Use(1);
    Put(0, 0, 127);
    Put(0, 1, -2);
    Put(0, 2, 64);
    Put(0, 3, 0);
    g575AccumReturnImage(m_drawing, 1.0f, all, image.data());
    // R = 254, G = (-2 & 0x7F) << 1 = 252 without the flag, B = 128, A = 0.
    EXPECT_EQ(image[0], 0x00FEFC80u);
    m_drawing->accumNegative = 1;
    g575AccumReturnImage(m_drawing, 1.0f, all, image.data());
    EXPECT_EQ(image[0], 0x00FE0080u);
    // 0.5: R = trunc(min(127 * 0.5 / 127, 1) * 255) = 127, G negative: 0, B = trunc(64 / 254 *
    // 255) = 64.
    g575AccumReturnImage(m_drawing, 0.5f, all, image.data());
    EXPECT_EQ(image[0], 0x007F0040u);
    Use(2);
    Put(0, 0, 32767);
    Put(0, 3, 16384);
    g575AccumReturnImage(m_drawing, 1.0f, all, image.data());
    EXPECT_EQ(image[0], 0x80FF0000u);
    // A 1-5-5-5 drawable: type 2 channel 32767 gives 31, alpha bit 14.
    m_drawing->modeBits |= 1;
    std::vector<uint16_t> small(kPitch * kHeight);
    g575AccumReturnImage(m_drawing, 1.0f, all, small.data());
    EXPECT_EQ(small[0], 0x8000u | (31u << 10));
    // Every colour write mask clear: return leaves the buffer and draws nothing (no failure).
    for (uint8_t& m : m_hostState.colorWriteMask)
    {
        m = 0;
    }
    const std::vector<int32_t> before = Snapshot();
    glrAccum(m_drawing, kG575AccumReturn, 1.0f);
    EXPECT_EQ(Snapshot(), before);
}

// Return draws: every pixel of the rectangle (the padding columns too) reaches the GPU as a
// point whose colour is the returned pixel, 127 at 1.0 giving 254 / 255, from the window's first
// row at the bottom up.
TEST_P(AccumTest, ReturnDrawsThePixelsAsPoints)
{
    Use(1);
    for (size_t i = 0; i < kPitch * kHeight; ++i)
    {
        for (uint32_t c = 0; c < 4; ++c)
        {
            Put(i, c, c == 3 ? 64 : 127);
        }
    }
    m_drawing->hw.dispatch.colorOutputs = 0x1;
    gfxtest::RecordingStateProcessor& rec = Record();
    glrAccum(m_drawing, kG575AccumReturn, 1.0f);
    const gfxtest::KernelPrimitives read = ReadPrimitives(rec, 32);
    size_t points = 0;
    for (size_t k = 0; k < read.starts.size(); ++k)
    {
        for (size_t v = 0; v < read.vertices[k].size(); ++v, ++points)
        {
            float p[8];
            std::memcpy(p, read.starts[k] + v * 32, sizeof(p));
            EXPECT_FLOAT_EQ(p[4], 254 / 255.0f);
            EXPECT_FLOAT_EQ(p[6], 254 / 255.0f);
            EXPECT_FLOAT_EQ(p[7], 128 / 255.0f);
        }
    }
    EXPECT_EQ(points, size_t{kPitch} * kHeight);
    EXPECT_EQ(read.starts.size(), size_t{kHeight}) << "one primitive per row";
}

// Multiply by 0.5 is an arithmetic shift (-1 stays -1); by 3.0 it multiplies and truncates.
TEST_P(AccumTest, MultiplyShiftsOrTruncates)
{
    Use(1);
    Put(0, 0, -1);
    Put(0, 1, 5);
    Put(1, 0, -7);
    glrAccum(m_drawing, kG575AccumMult, 0.5f);
    EXPECT_EQ(Get(0, 0), -1);
    EXPECT_EQ(Get(0, 1), 2);
    EXPECT_EQ(Get(1, 0), -4);
    glrAccum(m_drawing, kG575AccumMult, 3.0f);
    EXPECT_EQ(Get(0, 0), -3);
    EXPECT_EQ(Get(0, 1), 6);
    EXPECT_EQ(Get(1, 0), -12);
}

// The clear: the element values, the padding columns of an unscissored clear, the scissored
// rectangle, and the negative flag.
TEST_P(AccumTest, ClearFillsItsRectangleAndSetsTheNegativeFlag)
{
    Use(1);
    m_hostState.accumClearColor[0] = 1.0f;
    m_hostState.accumClearColor[1] = 0.5f;
    m_hostState.accumClearColor[2] = 0.0f;
    m_hostState.accumClearColor[3] = -1.0f;
    glrAccumClear(m_drawing, &m_hostState);
    EXPECT_EQ(m_drawing->accumNegative, 1);
    for (size_t i : {size_t{0}, size_t{kPitch - 1}, size_t{kPitch * kHeight - 1}})
    {
        EXPECT_EQ(Get(i, 0), 127);
        EXPECT_EQ(Get(i, 1), 63);
        EXPECT_EQ(Get(i, 2), 0);
        EXPECT_EQ(Get(i, 3), -127);
    }
    Use(2);
    m_hostState.accumClearColor[3] = 1.0f;
    m_drawing->accumNegative = 1;
    m_hostState.scissorEnable = 1;
    m_hostState.scissorBox[0] = 14;
    m_hostState.scissorBox[1] = -2;
    m_hostState.scissorBox[2] = 10;
    m_hostState.scissorBox[3] = 4;
    glrAccumClear(m_drawing, &m_hostState);
    EXPECT_EQ(m_drawing->accumNegative, 1); // a scissored clear always sets it
    for (uint32_t y = 0; y < kHeight; ++y)
    {
        for (uint32_t x = 0; x < kPitch; ++x)
        {
            const bool inside = x >= 14 && y < 2;
            EXPECT_EQ(Get(y * kPitch + x, 0), inside ? 32767 : 0) << x << " " << y;
            EXPECT_EQ(Get(y * kPitch + x, 1), inside ? 16383 : 0) << x << " " << y;
        }
    }
    m_hostState.scissorEnable = 0;
    glrAccumClear(m_drawing, &m_hostState);
    EXPECT_EQ(m_drawing->accumNegative, 0);
}

// Accumulate whose read back fails leaves the buffer alone; allocation failures leak nothing.
TEST_P(AccumTest, FailedReadBackSkipsTheOperation)
{
    Use(2);
    Put(3, 0, 100);
    const std::vector<int32_t> before = Snapshot();
    PlatformKernel::FailMethod(kGfxConnectionContext, kGfxContextMethodReadBack, 1, 0x2C7);
    glrAccum(m_drawing, kG575AccumLoad, 0.5f);
    EXPECT_EQ(Snapshot(), before);
    // Once first: the return draws, and its first draw grows the tables and the vertex buffer.
    glrAccum(m_drawing, kG575Accum, 0.25f);
    glrAccum(m_drawing, kG575AccumReturn, 0.25f);
    m_gld.gldFinish(m_drawing);
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            p.Arm();
            glrAccum(m_drawing, kG575Accum, 0.25f);
            glrAccum(m_drawing, kG575AccumReturn, 0.25f);
            p.Disarm();
            m_gld.gldFinish(m_drawing);
        });
}
} // namespace
