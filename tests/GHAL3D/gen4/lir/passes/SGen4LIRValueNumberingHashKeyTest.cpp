// Tests of the value-numbering key header: its layout, the bytes the base CreateHashKey
// writes, the kind word that keeps families apart, and key creation under allocation
// failure.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/passes/SGen4LIRValueNumberingHashKey.h"
#include "support/AllocFailure.h"
#include "support/lir/LIRBuilder.h"

using namespace GHAL3D;
using lirtest::F;
using lirtest::Ins;
using lirtest::R;

namespace
{
#pragma pack(push, 1)
// A family key as the families build theirs: the header, then the family's own fields.
struct STestKey : SGen4LIRValueNumberingHashKey
{
    uint32_t m_Opcode;
    uint8_t m_Tail[3];
};
#pragma pack(pop)
static_assert(sizeof(STestKey) == 36, "29 + 4 + 3 bytes");

std::vector<uint8_t> Bytes(const void* key, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(key);
    return std::vector<uint8_t>(p, p + size);
}
} // namespace

TEST(SGen4LIRValueNumberingHashKey, HeaderBytes)
{
    // Two immediates; a flag source and two register sources, then one predicate flag source
    // and one predicate register source of size 2: 5 sources, 1 + 2 + 1 + 1 + 2 = 7 raw
    // sources; a flag and a register pair: 3 raw destinations; NoMask and SecondHalf.
    lirtest::Ref<CGen4LIRInstruction> in =
        lirtest::MakeOwned(Ins(GEN4_LIR_INSTRUCTION_TYPE_COMMON_SPLIT, 4, 16)
                               .FlagDst(F(30))
                               .Dst(R(10, 2))
                               .FlagSrc(F(5))
                               .Src(R(4, 2))
                               .Src(R(6))
                               .Imm(1)
                               .Imm(2)
                               .PredFlagSrc(F(30).Mask("x"))
                               .PredSrc(R(10, 2).Mask("zw"))
                               .NoMask()
                               .SecondHalf()
                               .Generic());
    ASSERT_NE(in.get(), nullptr);
    STestKey* key = nullptr;
    ASSERT_EQ(SGen4LIRValueNumberingHashKey::Create(GEN4_LIR_INSTRUCTION_TYPE_COMMON_SPLIT, key),
              1u);
    ASSERT_NE(key, nullptr);
    key->m_Opcode = 0x11223344;
    SGen4LIRValueNumberingHashKey* header = key;
    ASSERT_EQ(in->CreateHashKey(header), 1u);
    EXPECT_EQ(header->GetType(), GEN4_LIR_INSTRUCTION_TYPE_COMMON_SPLIT);
    const std::vector<uint8_t> expected = {
        0x02, 0,    0,    0,    // kind, written at creation
        0x02, 0,    0,    0,    // immediates
        0x05, 0,    0,    0,    // flag and register sources
        0x07, 0,    0,    0,    // raw sources
        0x03, 0,    0,    0,    // raw destinations
        0x01, 0,    0,    0,    // predicate register sources
        0x01, 0,    0,    0,    // predicate flag sources
        0x0A,                   // the flag byte
        0x44, 0x33, 0x22, 0x11, // the family's field at byte 29, untouched
        0,    0,    0,          // zero-filled
    };
    EXPECT_EQ(Bytes(key, sizeof(STestKey)), expected);
    SGen4LIRValueNumberingHashKey::Delete(key);
    EXPECT_EQ(key, nullptr);
    SGen4LIRValueNumberingHashKey::Delete(key); // null: nothing
}

TEST(SGen4LIRValueNumberingHashKey, HeadersOfLikeAndUnlikeInstructions)
{
    auto header = [](const Ins& d, GEN4_LIR_INSTRUCTION_TYPE kind)
    {
        lirtest::Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(d);
        STestKey* key = nullptr;
        EXPECT_EQ(SGen4LIRValueNumberingHashKey::Create(kind, key), 1u);
        SGen4LIRValueNumberingHashKey* h = key;
        EXPECT_EQ(in->CreateHashKey(h), 1u);
        const std::vector<uint8_t> bytes = Bytes(key, sizeof(STestKey));
        SGen4LIRValueNumberingHashKey::Delete(key);
        return bytes;
    };
    const Ins eight = Ins(1, 8).Dst(R(10)).Src(R(4)).Src(R(5));
    const Ins sixteen = Ins(1, 16).Dst(R(20)).Src(R(6)).Src(R(7));
    // The execution size and the registers are not in the header.
    EXPECT_EQ(header(eight, GEN4_LIR_INSTRUCTION_TYPE_COMMON_SPLIT),
              header(sixteen, GEN4_LIR_INSTRUCTION_TYPE_COMMON_SPLIT));
    // The kind word keeps a split key and a data-movement key apart.
    EXPECT_NE(header(eight, GEN4_LIR_INSTRUCTION_TYPE_COMMON_SPLIT),
              header(eight, GEN4_LIR_INSTRUCTION_TYPE_COMMON_DATA_MOVEMENT));
    // The flag byte is.
    EXPECT_NE(header(eight, GEN4_LIR_INSTRUCTION_TYPE_COMMON_SPLIT),
              header(Ins(eight).NoMask(), GEN4_LIR_INSTRUCTION_TYPE_COMMON_SPLIT));
}

TEST(SGen4LIRValueNumberingHashKey, CreationUnderAllocationFailure)
{
    const uint64_t failures = gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            STestKey* key = reinterpret_cast<STestKey*>(uintptr_t(1));
            p.Arm();
            const RETVAL result =
                SGen4LIRValueNumberingHashKey::Create(GEN4_LIR_INSTRUCTION_TYPE_CS_ALU, key);
            if (p.Disarm())
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(key, nullptr);
            }
            else
            {
                ASSERT_EQ(result, 1u);
                EXPECT_EQ(key->GetType(), GEN4_LIR_INSTRUCTION_TYPE_CS_ALU);
                EXPECT_EQ(
                    Bytes(key, sizeof(STestKey)),
                    (std::vector<uint8_t>{12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                          0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
            }
            SGen4LIRValueNumberingHashKey::Delete(key);
        });
    EXPECT_EQ(failures, 1u);
}
