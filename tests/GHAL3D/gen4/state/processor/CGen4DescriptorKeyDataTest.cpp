// Tests of the descriptor dwords the unit-state keys are built from, per unit and family, with
// the expected keys worked out by hand from the fields each key leaves out: an image of all ones
// gives the kept bits themselves; two images that differ only in left-out bits share one key;
// a kept bit tells two images apart.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "support/Gen4StateProcessorFixture.h"

using namespace GHAL3D;

namespace
{
using Processor = CGen4PrivateStateProcessor;
using Images = G4HDL::S3DStateContext;
constexpr uint32_t kOnes = 0xFFFFFFFFu;

struct KeyCase
{
    const char* unit;
    unsigned int family;
    unsigned int (Processor::*data)(unsigned int) const;
    uint32_t* (*image)(Images&);
    unsigned int imageDwords;
    // The key of an all-ones image, dword by dword; every later index reads 0.
    std::vector<uint32_t> key;
};

#define IMAGE(record)                                                                              \
    [](Images& i) -> uint32_t* { return i.record.DW; }

// Kept bits of DW4 (and DW5) by unit:
//   VS: 10:0, 18, 24 (URB entries 17:11, size 23:19 and threads 31:25 out)      0x010407FF
//   GS, families 3/4/6: also 31:26 (only thread bit 25 out)                     0xFD0407FF
//   GS, family 7: 7:0, 10:9, 18, 24, 31:30 (threads 29:25, rendering 8 out)      0xC10406FF
//   CLIP, families 3/4/6: as GS without statistics 10:9                         0xFD0401FF
//   CLIP, family 7: 8:0, 18, 24, 31:30                                           0xC10401FF
//   CLIP DW5: clip mode 15:13 out                                                0xFFFF1FFF
//   SF, family 3: DW4 10:0 and 31 (entries 18:11, size 24:19, threads 30:25 out) 0x800007FF;
//       DW5 4:0 (viewport pointer out)                                           0x0000001F
//   WM, family 3: DW4 1:0; families 4/6 bit 1; DW5 without 2:0, 22:19, 31:25     0x0187FFF8
//   CC: DW5 without statistics 15                                                0xFFFF7FFF
const KeyCase kKeys[] = {
    {"VS",
     3,
     &Processor::GetVertexShaderStateDescriptorData,
     IMAGE(VertexShaderUnit),
     7,
     {kOnes, kOnes, kOnes, kOnes, 0x010407FFu, kOnes, kOnes}},
    {"VS",
     7,
     &Processor::GetVertexShaderStateDescriptorData,
     IMAGE(VertexShaderUnit),
     7,
     {kOnes, kOnes, kOnes, kOnes, 0x010407FFu, kOnes, kOnes}},
    {"GS",
     3,
     &Processor::GetGeometryShaderStateDescriptorData,
     IMAGE(GeometryShaderUnit),
     7,
     {kOnes, kOnes, kOnes, kOnes, 0xFD0407FFu, kOnes, kOnes}},
    {"GS",
     6,
     &Processor::GetGeometryShaderStateDescriptorData,
     IMAGE(GeometryShaderUnit),
     7,
     {kOnes, kOnes, kOnes, kOnes, 0xFD0407FFu, kOnes, kOnes}},
    {"GS",
     7,
     &Processor::GetGeometryShaderStateDescriptorData,
     IMAGE(GeometryShaderUnit),
     7,
     {kOnes, kOnes, kOnes, kOnes, 0xC10406FFu, kOnes, kOnes}},
    {"CLIP",
     4,
     &Processor::GetClipperStateDescriptorData,
     IMAGE(ClipperUnit),
     11,
     {kOnes, kOnes, kOnes, kOnes, 0xFD0401FFu, 0xFFFF1FFFu, kOnes, kOnes, kOnes, kOnes, kOnes}},
    {"CLIP",
     7,
     &Processor::GetClipperStateDescriptorData,
     IMAGE(ClipperUnit),
     11,
     {kOnes, kOnes, kOnes, kOnes, 0xC10401FFu, 0xFFFF1FFFu, kOnes, kOnes, kOnes, kOnes, kOnes}},
    {"SF",
     3,
     &Processor::GetStripsFansStateDescriptorData,
     IMAGE(StripsFansUnit),
     8,
     {kOnes, kOnes, kOnes, kOnes, 0x800007FFu, 0x1Fu, kOnes, kOnes}},
    {"WM",
     3,
     &Processor::GetWindowerStateDescriptorData,
     IMAGE(WindowerUnit),
     11,
     {kOnes, kOnes, kOnes, kOnes, 0x3u, 0x0187FFF8u, kOnes, kOnes}},
    {"WM",
     4,
     &Processor::GetWindowerStateDescriptorData,
     IMAGE(WindowerUnit),
     11,
     {kOnes, kOnes, kOnes, kOnes, 0x2u, 0x0187FFF8u, kOnes, kOnes}},
    {"WM",
     6,
     &Processor::GetWindowerStateDescriptorData,
     IMAGE(WindowerUnit),
     11,
     {kOnes, kOnes, kOnes, kOnes, 0x2u, 0x0187FFF8u, kOnes, kOnes}},
    {"CC",
     3,
     &Processor::GetColorCalculatorStateDescriptorData,
     IMAGE(ColorCalculatorUnit),
     8,
     {kOnes, kOnes, kOnes, kOnes, kOnes, 0xFFFF7FFFu, kOnes, kOnes}},
    {"CC",
     7,
     &Processor::GetColorCalculatorStateDescriptorData,
     IMAGE(ColorCalculatorUnit),
     8,
     {kOnes, kOnes, kOnes, kOnes, kOnes, 0xFFFF7FFFu, kOnes, kOnes}},
};
#undef IMAGE

struct Unit
{
    explicit Unit(unsigned int family) : h(family)
    {
        EXPECT_EQ(h.Create(), 1u);
        sp = h.StateProcessor();
    }
    Images& hw() const { return sp->CurrentSWStateContext()->Hardware; }
    gfxtest::Gen4StateProcessorHarness h;
    Processor* sp = nullptr;
};

std::vector<uint32_t> Key(const Processor& sp, const KeyCase& k)
{
    std::vector<uint32_t> key;
    for (unsigned int d = 0; d < k.key.size() + 2; ++d)
    {
        key.push_back((sp.*k.data)(d));
    }
    return key;
}
} // namespace

TEST(DescriptorKeyData, AnAllOnesImageGivesTheKeptBits)
{
    for (const KeyCase& k : kKeys)
    {
        SCOPED_TRACE(testing::Message() << k.unit << " family " << k.family);
        Unit unit(k.family);
        uint32_t* image = k.image(unit.hw());
        for (unsigned int d = 0; d < k.imageDwords; ++d)
        {
            image[d] = kOnes;
        }
        std::vector<uint32_t> expected = k.key;
        expected.push_back(0);
        expected.push_back(0);
        EXPECT_EQ(Key(*unit.sp, k), expected);
    }
}

// The image and its copy with every left-out bit cleared share one key; each kept bit set
// alone in a zero image appears in the key.
TEST(DescriptorKeyData, LeftOutBitsAreSharedAndKeptBitsTellImagesApart)
{
    for (const KeyCase& k : kKeys)
    {
        SCOPED_TRACE(testing::Message() << k.unit << " family " << k.family);
        Unit unit(k.family);
        uint32_t* image = k.image(unit.hw());
        for (unsigned int d = 0; d < k.imageDwords; ++d)
        {
            image[d] = kOnes;
        }
        const std::vector<uint32_t> full = Key(*unit.sp, k);
        for (unsigned int d = 0; d < k.imageDwords; ++d)
        {
            image[d] = d < k.key.size() ? k.key[d] : 0;
        }
        EXPECT_EQ(Key(*unit.sp, k), full) << "only left-out bits differ";

        for (unsigned int d = 0; d < k.key.size(); ++d)
        {
            for (unsigned int bit = 0; bit < 32; ++bit)
            {
                for (unsigned int e = 0; e < k.imageDwords; ++e)
                {
                    image[e] = 0;
                }
                image[d] = 1u << bit;
                const uint32_t kept = k.key[d] & (1u << bit);
                EXPECT_EQ((unit.sp->*k.data)(d), kept) << "dword " << d << " bit " << bit;
            }
        }
    }
}
