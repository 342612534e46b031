// Tests of the scheduler's platform table: the exact table on every family, the register
// counts from the capabilities, and the two latency sets the constructor does not use.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "SchedulerTestSupport.h"

using namespace GHAL3D::ISAScheduler;
using namespace gfxtest;

namespace
{
std::vector<uint32_t> Table(const CISPlatform& p)
{
    return std::vector<uint32_t>(p.m_Table, p.m_Table + CISPlatform::kEntryCount);
}

// The table the scheduler runs with on family f with the family-7 capability words: issue 2,
// send latencies 2/75/200/200/200/2/50/50/200..., edge latencies, then 128 GRF, granule 16,
// 16 + 8 message registers, 11 architecture entries and 2 flags.
std::vector<uint32_t> Gen4Table(uint32_t family)
{
    return {10, 7,  family, 2,  22, 2, 75, 200, 200, 200, 2, 50, 50,  200, 200, 200, 200, 200,
            2,  22, 6,      22, 22, 4, 22, 22,  2,   56,  2, 2,  128, 16,  24,  11,  2};
}
} // namespace

TEST(CISPlatformTest, EveryFamilyRunsWithTheGen4Table)
{
    for (unsigned int family : {6u, 7u})
    {
        SCOPED_TRACE(family);
        FakeGhalInterface wa;
        GHAL3D::CGen4CodeGeneratorContext* context =
            MakeSchedulerContext(wa, family, KernelCapsOf(family));
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(Table(CISPlatform(*context)), Gen4Table(family));
        GHAL3D::CGen4CodeGeneratorContext::Delete(context);
    }
    // Family 8 has no kernel library (its Create refuses the family), but a context object of
    // it gives the same table.
    FakeGhalInterface wa;
    GHAL3D::CGen4CodeGeneratorContext family8(wa.GlobalData(), KernelFamily(8),
                                              G4HDL::g_cGen5_75HwCaps.Kernel);
    EXPECT_EQ(Table(CISPlatform(family8)), Gen4Table(8));
}

TEST(CISPlatformTest, RegisterCountsComeFromTheCapabilities)
{
    struct Case
    {
        uint32_t grf, granule, mrf;
        uint32_t index30, index31, index32;
    };
    const Case cases[] = {
        {128, 16, 0, 128, 16, 0},   // no message registers: none tracked
        {64, 8, 4, 64, 8, 12},      // v + 8
        {200, 16, 30, 128, 16, 32}, // kept within the graph's 128 and 32 entries
    };
    for (const Case& c : cases)
    {
        G4HDL::S3DKernelHardwareCapabilities caps = G4HDL::g_cGen5_75HwCaps.Kernel;
        caps.Word[G4HDL::KERNELCAPS_GRF_COUNT] = c.grf;
        caps.Word[G4HDL::KERNELCAPS_GRF_BLOCK_SIZE] = c.granule;
        caps.Word[G4HDL::KERNELCAPS_MRF_COUNT] = c.mrf;
        FakeGhalInterface wa;
        GHAL3D::CGen4CodeGeneratorContext* context = MakeSchedulerContext(wa, 7, caps);
        ASSERT_NE(context, nullptr);
        const CISPlatform p(*context);
        EXPECT_EQ(p[CISPlatform::GRF_COUNT], c.index30) << c.grf;
        EXPECT_EQ(p[CISPlatform::GRF_GRANULE], c.index31);
        EXPECT_EQ(p[CISPlatform::MRF_COUNT], c.index32) << c.mrf;
        EXPECT_EQ(p[CISPlatform::kEntryCount], 0u) << "past the table";
        GHAL3D::CGen4CodeGeneratorContext::Delete(context);
    }
}

TEST(CISPlatformTest, LaterLatencySetsExistButAreNotUsed)
{
    SchedulerFixture f(7);
    CISPlatform p = f.platform;
    p.InitGen6();
    std::vector<uint32_t> gen6 = {2,   14, 2,  75, 300, 200, 400, 2,  50, 50, 200, 60, 400, 200,
                                  200, 2,  14, 4,  16,  14,  4,   14, 14, 2,  36,  2,  2};
    EXPECT_EQ(std::vector<uint32_t>(p.m_Table + 3, p.m_Table + 30), gen6);
    EXPECT_EQ(p[CISPlatform::ARF_COUNT], 12u);
    EXPECT_EQ(p[CISPlatform::FLAG_COUNT], 2u) << "unchanged";
    p.InitGen7();
    std::vector<uint32_t> gen7 = {2,   16, 2,  75, 300, 200, 400, 2,  50, 50, 200, 60, 400, 200,
                                  200, 2,  16, 4,  18,  16,  4,   16, 16, 2,  40,  2,  2};
    EXPECT_EQ(std::vector<uint32_t>(p.m_Table + 3, p.m_Table + 30), gen7);
    EXPECT_EQ(p[CISPlatform::ARF_COUNT], 13u);
    EXPECT_EQ(p[CISPlatform::FLAG_COUNT], 4u);
    p.InitGen4();
    const std::vector<uint32_t> gen4 = Gen4Table(7);
    EXPECT_EQ(std::vector<uint32_t>(p.m_Table + 3, p.m_Table + 30),
              std::vector<uint32_t>(gen4.begin() + 3, gen4.begin() + 30));

    uint32_t latency = 0;
    EXPECT_TRUE(f.platform.GetSendLatency(1, latency));
    EXPECT_EQ(latency, 75u) << "math box";
    EXPECT_TRUE(f.platform.GetSendLatency(5, latency));
    EXPECT_EQ(latency, 2u) << "data-port write";
    EXPECT_TRUE(f.platform.GetSendLatency(12, latency));
    EXPECT_FALSE(f.platform.GetSendLatency(13, latency)) << "no entry past function 12";
}
