// Tests of the channel-parallel sample instruction's key: loads that differ only in their
// destination are equal; the sampler, a texel offset and a merged load's element offsets tell
// keys apart; the comparison orders by the first differing byte; a key under allocation
// failure answers 8 and leaks nothing.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/instructions/CGen4CPSampleInstruction.h"
#include "support/AllocFailure.h"
#include "support/lir/LIRBuilder.h"

using namespace GHAL3D;
using lirtest::Ref;

namespace
{
Ref<CGen4CPSampleInstruction> Merged(unsigned int destination, uint32_t second)
{
    Ref<CGen4CPSampleInstruction> in;
    EXPECT_EQ(
        CGen4CPSampleInstruction::Create(PLATFORM{10, 7, 7}, GEN4_CPIL_OPCODE(102), 4, 1, in.out()),
        1u);
    if (in.get() != nullptr)
    {
        in->SetRegSource(0, 0, 10);
        in->SetRegSource(1, 0, 2);
        for (unsigned int k = 0; k < 4; ++k)
        {
            in->SetRegDestination(0, k, destination + k);
        }
        in->SetImmSourceValue(0, 0u);
        in->SetImmSourceValue(1, second);
    }
    return in;
}

std::vector<uint8_t> Bytes(const CGen4LIRInstruction& in)
{
    SGen4LIRValueNumberingHashKey* key = nullptr;
    EXPECT_EQ(in.CreateHashKey(key), 1u);
    std::vector<uint8_t> bytes;
    if (key != nullptr)
    {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(key);
        bytes.assign(p, p + sizeof(SGen4CPSampleValueNumberingHashKey));
        SGen4LIRValueNumberingHashKey::Delete(key);
    }
    return bytes;
}
} // namespace

TEST(CGen4CPSampleKey, WhatTellsKeysApart)
{
    Ref<CGen4CPSampleInstruction> a = Merged(40, 1);
    Ref<CGen4CPSampleInstruction> b = Merged(60, 1);
    ASSERT_NE(a.get(), nullptr);
    ASSERT_NE(b.get(), nullptr);
    const std::vector<uint8_t> key = Bytes(*a);
    ASSERT_EQ(key.size(), 242u);
    EXPECT_EQ(key[0], 10u);
    EXPECT_EQ(Bytes(*b), key);
    b->SetSamplerIndex(1);
    EXPECT_NE(Bytes(*b), key);
    b->SetSamplerIndex(0);
    b->SetAddressOffsetImmediate(0, 0, 1);
    EXPECT_NE(Bytes(*b), key);
    b->SetAddressOffsetImmediate(0, 0, 0);
    // Merged loads of other elements of the same buffer compute other values.
    Ref<CGen4CPSampleInstruction> c = Merged(40, 2);
    ASSERT_NE(c.get(), nullptr);
    EXPECT_NE(Bytes(*c), key);

    SGen4LIRValueNumberingHashKey* ka = nullptr;
    SGen4LIRValueNumberingHashKey* kc = nullptr;
    ASSERT_EQ(a->CreateHashKey(ka), 1u);
    ASSERT_EQ(c->CreateHashKey(kc), 1u);
    const auto* sa = static_cast<SGen4CPSampleValueNumberingHashKey*>(ka);
    EXPECT_FALSE(*sa == *kc);
    EXPECT_LT(sa->Compare(*kc), 0);
    EXPECT_EQ(sa->Compare(*ka), 0);
    SGen4LIRValueNumberingHashKey::Delete(ka);
    SGen4LIRValueNumberingHashKey::Delete(kc);

    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            SGen4LIRValueNumberingHashKey* k = nullptr;
            p.Arm();
            const RETVAL result = a->CreateHashKey(k);
            if (p.Disarm())
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(k, nullptr);
            }
            else
            {
                EXPECT_EQ(result, 1u);
            }
            SGen4LIRValueNumberingHashKey::Delete(k);
        });
}
