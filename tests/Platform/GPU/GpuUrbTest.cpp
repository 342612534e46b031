// GpuUrbTest.cpp: the stand-in GPU's URB: the regions the fence command cuts (regions as the
// fences' rows give them, fences out of order refused), entries of a unit's region by handle,
// and a fixed-function thread on the EU interpreter (a hand-made kernel) whose FF_SYNC and
// allocating writes get real handles and whose writes land in its entries, with the errors of
// a write past its entry, a handle that starts no entry and a unit with no free entry; the
// setup entry's coefficient rows handed to the pixel thread as each channel's plane.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/GPU/EUInterpreter.h"
#include "Platform/GPU/GpuSetup.h"
#include "Platform/GPU/GpuUrb.h"
#include "support/eu/EUImageBuilder.h"

namespace
{
using namespace G4HDL;
using namespace gfxtest;
using namespace gfxtest::eutest;
using PlatformGPU::Urb;
using PlatformGPU::UrbThread;

const EU_URB_SWIZZLE_CONTROL kNoSwizzle = EU_URB_SWIZZLE_CONTROL(0);

// VS rows 0-15, no GS, CLIP rows 16-23, SF rows 24-55, vertex fetch at the SF fence, CS
// rows 56-59.
constexpr uint32_t kFence1 = 16 | 16 << 10 | 24 << 20;
constexpr uint32_t kFence2 = 56 | 56 << 10 | 60 << 20;

TEST(GpuUrb, TheFencesCutTheRegionsAndTheEntriesMustFit)
{
    Urb urb(7);
    EXPECT_EQ(urb.Rows(), 1024u);
    EXPECT_EQ(Urb(4).Rows(), 256u);
    std::string error;
    ASSERT_TRUE(urb.SetFences(kFence1, kFence2, true, error)) << error;
    const uint32_t starts[] = {0, 16, 16, 24, 56};
    const uint32_t ends[] = {16, 16, 24, 56, 60};
    for (uint32_t u = 0; u < PlatformGPU::kUrbUnits; ++u)
    {
        EXPECT_EQ(urb.RegionStart(u), starts[u]) << PlatformGPU::UrbUnitName(u);
        EXPECT_EQ(urb.RegionEnd(u), ends[u]) << PlatformGPU::UrbUnitName(u);
    }
    EXPECT_TRUE(urb.SetEntries(PlatformGPU::kUrbCLIP, 4, 2, error));
    EXPECT_FALSE(urb.SetEntries(PlatformGPU::kUrbCLIP, 5, 2, error));
    EXPECT_EQ(error, "5 CLIP URB entries of 2 rows do not fit the unit's 8-row region");
    EXPECT_FALSE(urb.SetFences(24 | 16 << 10, kFence2, true, error));
    EXPECT_EQ(error, "URB fences VS 24, GS 16, CLIP 0, SF 56, vertex fetch 56, CS 60 are out of "
                     "order or past the 1024-row URB");
    EXPECT_FALSE(urb.SetFences(kFence1, 56 | 56 << 10 | 1025u << 20, true, error));
}

// New fences keep the entries (and the entries in use) of a region they leave in place; a
// region they move or resize has none until its unit sets them up again.
TEST(GpuUrb, FencesKeepOnlyTheEntriesOfRegionsLeftInPlace)
{
    Urb urb(7);
    std::string error;
    ASSERT_TRUE(urb.SetFences(kFence1, kFence2, true, error)) << error;
    ASSERT_TRUE(urb.SetEntries(PlatformGPU::kUrbCS, 2, 2, error)) << error;
    ASSERT_TRUE(urb.SetEntries(PlatformGPU::kUrbCLIP, 4, 2, error)) << error;
    uint32_t constants = 0;
    ASSERT_TRUE(urb.Allocate(PlatformGPU::kUrbCS, constants, error)) << error;
    EXPECT_EQ(constants, 56u);
    // The SF region grows by 8 rows: CS moves to rows 64-67, CLIP stays.
    ASSERT_TRUE(urb.SetFences(kFence1, 64 | 64 << 10 | 68 << 20, true, error)) << error;
    EXPECT_TRUE(urb.HasEntries(PlatformGPU::kUrbCLIP));
    EXPECT_FALSE(urb.HasEntries(PlatformGPU::kUrbCS));
    EXPECT_FALSE(urb.Release(PlatformGPU::kUrbCS, constants, error));
    EXPECT_EQ(error, "URB handle 56 starts no CS entry");
    // The same fences again: CS, set up anew, keeps its entry in use.
    ASSERT_TRUE(urb.SetEntries(PlatformGPU::kUrbCS, 2, 2, error)) << error;
    ASSERT_TRUE(urb.Allocate(PlatformGPU::kUrbCS, constants, error)) << error;
    EXPECT_EQ(constants, 64u);
    ASSERT_TRUE(urb.SetFences(kFence1, 64 | 64 << 10 | 68 << 20, true, error)) << error;
    uint32_t next = 0;
    ASSERT_TRUE(urb.Allocate(PlatformGPU::kUrbCS, next, error)) << error;
    EXPECT_EQ(next, 66u);
    EXPECT_TRUE(urb.Release(PlatformGPU::kUrbCS, constants, error)) << error;
}

// FF_SYNC into r10, an allocating write into r11, then a write of two data registers at
// offset `offset` into the entry r`headerRegister` names; the write ends the thread.
void ClipperThread(CEUImageBuilder& k, uint32_t offset, unsigned int headerRegister = 10)
{
    k.Send(8, R(10, UD), 2, 6,
           k.Descriptors().UrbWrite(1, 1, 0, false, false, false, true, kNoSwizzle,
                                    EU_URB_OPCODE_FF_SYNC));
    k.Send(8, R(11, UD), 2, 6,
           k.Descriptors().UrbWrite(1, 1, 0, false, false, false, true, kNoSwizzle,
                                    EU_URB_OPCODE_WRITE));
    NoMask(k.Op(EU_OPCODE_MOV, 8, M(2, UD), R(headerRegister, UD)));
    k.Send(8, Null(UD), 2, 6,
           k.Descriptors().UrbWrite(3, 0, offset, true, true, false, false, kNoSwizzle,
                                    EU_URB_OPCODE_WRITE));
}

struct UrbRun
{
    Urb urb{7};
    UrbThread thread{urb, PlatformGPU::kUrbCLIP};
    CEUInterpreter eu{7};

    explicit UrbRun(uint32_t clipEntries)
    {
        std::string error;
        EXPECT_TRUE(urb.SetFences(kFence1, kFence2, true, error)) << error;
        EXPECT_TRUE(urb.SetEntries(PlatformGPU::kUrbCLIP, clipEntries, 2, error)) << error;
        eu.SetSharedFunctions(&thread);
        eu.SetMRF<uint32_t>(3, 0, {10, 11, 12, 13, 14, 15, 16, 17});
        eu.SetMRF<uint32_t>(4, 0, {20, 21, 22, 23, 24, 25, 26, 27});
    }
    EURunResult Run(CEUImageBuilder& k) { return eu.Load(k.Code()) ? eu.Run() : EU_RUN_ERROR; }
};

TEST(GpuUrb, AThreadsHandlesAreItsUnitsEntriesAndItsWritesLandInThem)
{
    UrbRun run(4);
    CEUImageBuilder k(7);
    ClipperThread(k, 1);
    ASSERT_EQ(run.Run(k), EU_RUN_END_OF_THREAD) << run.eu.Error();
    // The CLIP region starts at row 16 and its entries are two rows each.
    EXPECT_EQ(run.eu.GRF<uint32_t>(10, 0), 16u);
    EXPECT_EQ(run.eu.GRF<uint32_t>(11, 0), 18u);
    // Offset 1 is the second half of row 16; the second register fills the first of row 17.
    uint32_t half[8];
    std::memcpy(half, run.urb.Row(16) + 32, 32);
    EXPECT_EQ(half[0], 10u);
    EXPECT_EQ(half[7], 17u);
    std::memcpy(half, run.urb.Row(17), 32);
    EXPECT_EQ(half[0], 20u);
    EXPECT_EQ(half[7], 27u);
    std::memcpy(half, run.urb.Row(16), 32);
    EXPECT_EQ(half[0], 0u) << "the header is not data";
    // The message log stays for the tests.
    ASSERT_EQ(run.eu.Messages().size(), 3u);
    EXPECT_EQ(run.eu.Messages()[0].ReturnedHandle, 16u);
}

TEST(GpuUrb, WritesOutsideAnEntryAndExhaustedUnitsEndTheThread)
{
    struct Case
    {
        const char* what;
        uint32_t entries;
        uint32_t offset;
        unsigned int header;
        const char* error;
    };
    const Case cases[] = {
        {"a write past its entry", 4, 3, 10,
         "URB message refused: a URB write of 2 registers at +3 leaves its 2-row CLIP entry "
         "(handle 16)"},
        {"a handle that starts no entry", 4, 0, 12,
         "URB message refused: URB handle 0 starts no "
         "CLIP entry"},
        {"no free entry", 1, 0, 10,
         "URB message refused: every one of the 1 CLIP URB entries is in use"},
    };
    for (const Case& c : cases)
    {
        UrbRun run(c.entries);
        CEUImageBuilder k(7);
        ClipperThread(k, c.offset, c.header);
        EXPECT_EQ(run.Run(k), EU_RUN_ERROR) << c.what;
        EXPECT_NE(run.eu.Error().find(c.error), std::string::npos)
            << c.what << ": " << run.eu.Error();
    }
}
} // namespace

namespace
{
TEST(GpuUrb, ThePixelThreadGetsEachAttributeAsThePlanesOfItsChannels)
{
    // One SF entry of three rows (six registers): pair 0 (attributes 0 and 1) in registers
    // 0-2, pair 1 (attribute 2, and 3) in 3-5. Register r, dword d holds 100 r + d.
    Urb urb(7);
    std::string error;
    ASSERT_TRUE(urb.SetFences(kFence1, kFence2, true, error)) << error;
    ASSERT_TRUE(urb.SetEntries(PlatformGPU::kUrbSF, 1, 3, error)) << error;
    uint32_t entry = 0;
    ASSERT_TRUE(urb.Allocate(PlatformGPU::kUrbSF, entry, error)) << error;
    uint32_t rows[48];
    for (uint32_t i = 0; i < 48; ++i)
    {
        rows[i] = 100 * (i / 8) + i % 8;
    }
    ASSERT_TRUE(urb.Write(PlatformGPU::kUrbSF, entry, 0, rows, 6, error)) << error;

    // From register 1 (attribute 0's channels 2 and 3), five registers: attribute 1's
    // channels (dwords 4-7 of pair 0's rows), then attribute 2's (dwords 0-3 of pair 1's).
    // Each channel c of a pair's half is {Cx, Cy, 0, C0} = {c, 100 + c, 0, 200 + c} from the
    // pair's first row.
    uint32_t out[40];
    ASSERT_TRUE(PlatformGPU::SetupPayloadRegisters(urb, entry, 1, 5, out, error)) << error;
    auto plane = [](uint32_t firstRow, uint32_t channel)
    {
        const uint32_t c = 100 * firstRow + channel;
        return std::vector<uint32_t>{c, c + 100, 0, c + 200};
    };
    const uint32_t expected[5][2][2] = {
        {{0, 2}, {0, 3}},                   // attribute 0, channels 2 and 3: pair 0, dwords 2 and 3
        {{0, 4}, {0, 5}},                   // attribute 1, channels 0 and 1: pair 0, dwords 4 and 5
        {{0, 6}, {0, 7}}, {{3, 0}, {3, 1}}, // attribute 2: pair 1, dwords 0-3
        {{3, 2}, {3, 3}},
    };
    for (uint32_t r = 0; r < 5; ++r)
    {
        for (uint32_t half = 0; half < 2; ++half)
        {
            const std::vector<uint32_t> got(out + 8 * r + 4 * half, out + 8 * r + 4 * half + 4);
            EXPECT_EQ(got, plane(expected[r][half][0], expected[r][half][1]))
                << "register " << r << ", half " << half;
        }
    }
    // Attribute 4 would be pair 2's, past the entry.
    EXPECT_FALSE(PlatformGPU::SetupPayloadRegisters(urb, entry, 8, 1, out, error));
    EXPECT_EQ(error, "a URB read of 3 registers at +6 leaves its 3-row SF entry (handle 24)");
}
} // namespace
