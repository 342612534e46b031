// Tests of the channel-serial sample instruction's shape operations and of the sampler header
// dword: the header per offsets and write mask, the indexes that are kept, pruning of dead
// channels with one and two registers per channel (the kill-pixel part moving down), folding
// of a known level of detail and coordinate, the keys and the global-numbering rule, and under
// allocation failure Create, the key and the folded instruction answering 8 and leaking nothing.
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/passes/CGen4RegImmedMap.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSSampleInstruction.h"
#include "GHAL3D/gen4/lir/instructions/Gen4SamplerMessageHeader.h"
#include "support/AllocFailure.h"
#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRDump.h"
#include "tSTD/CBitSet.h"

using namespace GHAL3D;
using lirtest::Ref;

namespace
{
// Instructions of the first form, such as 107, and of the later form, such as 142, are both
// created for this one platform. Whether the family's library has the message form matters only
// when an instruction is converted, which no test here does.
constexpr PLATFORM kFamily7{10, 7, 7};

// The register map and the immediate sources hold raw dwords, so a float goes in as its bit
// pattern: 2.0f becomes 0x40000000. Copying the bytes avoids the undefined behaviour of reading a
// float through an integer pointer.
uint32_t Bits(float f)
{
    uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    return u;
}

// Size is the number of registers per payload operand, 1 or 2 here; the header operand takes one
// register regardless. ASSERT macros need a function returning void, so a failed Create is only
// recorded here and the caller has to test the returned reference for null.
Ref<CGen4CSSampleInstruction> Make(unsigned int opcode, unsigned int executionSize,
                                   unsigned int size)
{
    Ref<CGen4CSSampleInstruction> in;
    EXPECT_EQ(CGen4CSSampleInstruction::Create(kFamily7, GEN4_CSIL_OPCODE(opcode), executionSize,
                                               size, in.out()),
              1u);
    return in;
}

// Sources numbered from first, each source's registers consecutive; destination from dst.
void Number(CGen4CSSampleInstruction& in, unsigned int first, unsigned int dst)
{
    for (unsigned int k = 0; k < in.GetNumRawSources(); ++k)
    {
        // Raw sources count registers, not operands, so a two-register operand takes two
        // consecutive numbers and the header gets the last one.
        in.SetRawSource(k, first + k);
    }
    for (unsigned int k = 0; k < in.GetDestinationRegSize(0); ++k)
    {
        in.SetRegDestination(0, k, dst + k);
    }
}

// Reads the registers in their present order, so one comparison checks both how many are left
// after pruning or folding and which ones moved down.
std::vector<unsigned int> Destination(const CGen4CSSampleInstruction& in)
{
    std::vector<unsigned int> out;
    for (unsigned int k = 0; k < in.GetDestinationRegSize(0); ++k)
    {
        out.push_back(in.GetRegDestination(0, k));
    }
    return out;
}

// The live set holding the destination registers of every channel but those in dead.
void LiveBut(tSTD::CBitSet<CAllocator>& live, const std::vector<unsigned int>& all,
             const std::vector<unsigned int>& dead)
{
    // A failed ASSERT leaves only this helper, not the test that called it. The 256 bits cover the
    // register numbers used here, the highest being 49.
    ASSERT_TRUE(live.Create(256));
    for (unsigned int r : all)
    {
        live.Set(r);
    }
    // Clearing comes after setting, so a register named in both lists ends up dead. Callers with
    // an empty dead list leave the dead registers out of the first list instead.
    for (unsigned int r : dead)
    {
        live.UnSet(r);
    }
}

// Owns a map from register numbers to known immediate values, the only source from which these
// tests let ConstantFolding learn that an operand is constant. A register that was not set counts
// as unknown.
struct SMap
{
    CGen4RegImmedMap* map = nullptr;
    SMap() { EXPECT_EQ(CGen4RegImmedMap::Create(map), 1u); }
    ~SMap() { CGen4RegImmedMap::Delete(map); }
    void Set(unsigned int reg, uint32_t value)
    {
        EXPECT_EQ(map->SetRegisterImmedMapping(reg, value), 1u);
    }
};

// Copies the key out as plain bytes so that it can be freed here and compared later. The cast to
// the full key size holds only for keys of the SGen4CSSample type. Since whole objects are
// compared, a byte left unset in an unused slot would make equal instructions look different.
std::vector<uint8_t> KeyBytes(const CGen4LIRInstruction& in)
{
    SGen4LIRValueNumberingHashKey* key = nullptr;
    EXPECT_EQ(in.CreateHashKey(key), 1u);
    std::vector<uint8_t> bytes;
    if (key != nullptr)
    {
        EXPECT_EQ(uint32_t{key->m_Type}, 15u);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(key);
        bytes.assign(p, p + sizeof(SGen4CSSampleValueNumberingHashKey));
        SGen4LIRValueNumberingHashKey::Delete(key);
    }
    return bytes;
}
} // namespace

TEST(CGen4SamplerHeader, DwordNeedAndResponse)
{
    // One combination of the U, V and R offsets and the write mask, with whether a header must be
    // sent and the dword 2 it then carries.
    struct Case
    {
        int64_t u, v, r;
        uint32_t mask;
        bool needed;
        uint32_t dword;
    };
    // The dword holds U in bits 8 to 11, V in bits 4 to 7 and R in bits 0 to 3, each cut to four
    // bits, and the disabled channels in bits 12 to 15. U 1 with mask 7 gives 0x0100 plus 0x8000
    // for w, and -1 becomes 0xF. U 16 is cut to 0 yet still needs the header, because need is
    // judged on the offset before it is cut.
    const Case cases[] = {
        {0, 0, 0, 15, false, 0x0000}, {1, 0, 0, 7, true, 0x8100}, {-1, 0, 0, 15, true, 0x0F00},
        {16, 0, 0, 15, true, 0x0000}, {0, 0, 0, 3, true, 0xC000}, {1, -1, 0, 15, true, 0x01F0},
        {0, 0, -8, 0, true, 0xF008},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.dword);
        EXPECT_EQ(Gen4SamplerHeaderNeeded(c.u, c.v, c.r, c.mask), c.needed);
        EXPECT_EQ(Gen4SamplerHeaderDword(c.u, c.v, c.r, c.mask), c.dword);
    }
    // Two registers per channel: each disabled channel drops two; one per channel: unchanged.
    EXPECT_EQ(Gen4SamplerHeaderResponseLength(8, 2, 7), 6u);
    // Mask 1 turns three channels off, so 8 - 3 * 2 leaves 2.
    EXPECT_EQ(Gen4SamplerHeaderResponseLength(8, 2, 1), 2u);
    EXPECT_EQ(Gen4SamplerHeaderResponseLength(4, 1, 3), 4u);
    EXPECT_EQ(Gen4SamplerHeaderResponseLength(8, 2, 15), 8u);
}

TEST(CGen4CSSampleInstruction, IndexesAndGlobalNumbering)
{
    Ref<CGen4CSSampleInstruction> in = Make(107, 8, 1);
    ASSERT_NE(in.get(), nullptr);
    in->SetSamplerIndex(3);
    // An index out of range is ignored and the earlier value stays: samplers end at 15 and
    // resources at 255, so the reads below still give 3 and 255.
    in->SetSamplerIndex(16);
    in->SetResourceIndex(255);
    in->SetResourceIndex(256);
    EXPECT_EQ(in->GetSamplerIndex(), 3u);
    EXPECT_EQ(in->GetResourceIndex(), 255u);
    EXPECT_TRUE(in->SupportsGlobalValueNumbering());
    in->SetWriteMask(7);
    EXPECT_FALSE(in->SupportsGlobalValueNumbering()); // one register per channel, mask not 15
    Ref<CGen4CSSampleInstruction> two = Make(115, 8, 1);
    ASSERT_NE(two.get(), nullptr);
    two->SetWriteMask(7);
    // Opcode 115 writes two registers per channel even at eight channels. There a narrowed mask
    // shortens the destination instead of leaving registers unwritten inside it, so numbering
    // stays allowed.
    EXPECT_TRUE(two->SupportsGlobalValueNumbering());
}

TEST(CGen4CSSampleInstruction, PruneDropsDeadChannels)
{
    // One register per channel: the mask narrows, the destination keeps its four registers.
    {
        Ref<CGen4CSSampleInstruction> in = Make(107, 8, 1);
        ASSERT_NE(in.get(), nullptr);
        Number(*in, 10, 40);
        tSTD::CBitSet<CAllocator> live, flags;
        LiveBut(live, {40, 41, 42, 43}, {42});
        in->Prune(live, flags);
        // Register 42 is z, bit 2, so 15 becomes 11.
        EXPECT_EQ(in->GetWriteMask(), 11u);
        EXPECT_EQ(Destination(*in), (std::vector<unsigned int>{40, 41, 42, 43}));
    }
    // Two registers per channel: y goes with its registers, the last-SSA marks move with the
    // others; a later dead w removes registers 4-5 of what is left.
    {
        Ref<CGen4CSSampleInstruction> in = Make(115, 8, 1);
        ASSERT_NE(in.get(), nullptr);
        Number(*in, 10, 40);
        for (unsigned int k = 0; k < 8; ++k)
        {
            // Marks the second register of each pair. Dropping y's pair shifts the later marks
            // down by two places, so the odd positions must still be the marked ones afterwards.
            in->SetLastSsaAssign(in->GetDestinationRegOffset(0) + k, k % 2 == 1);
        }
        tSTD::CBitSet<CAllocator> live, flags;
        LiveBut(live, {40, 41, 42, 43, 44, 45, 46, 47}, {42, 43});
        in->Prune(live, flags);
        EXPECT_EQ(in->GetWriteMask(), 13u);
        EXPECT_EQ(Destination(*in), (std::vector<unsigned int>{40, 41, 44, 45, 46, 47}));
        EXPECT_EQ(in->GetNumRawDestinations(), 6u);
        for (unsigned int k = 0; k < 6; ++k)
        {
            EXPECT_EQ(in->IsLastSsaAssign(in->GetDestinationRegOffset(0) + k), k % 2 == 1) << k;
        }
        // The second prune starts from mask 13, where w's registers are the third pair although w
        // is channel 3. Positions must therefore be counted over the enabled channels only.
        // Clearing bit 3 of 13 leaves 5.
        tSTD::CBitSet<CAllocator> later;
        LiveBut(later, {40, 41, 44, 45}, {});
        in->Prune(later, flags);
        EXPECT_EQ(in->GetWriteMask(), 5u);
        EXPECT_EQ(Destination(*in), (std::vector<unsigned int>{40, 41, 44, 45}));
    }
    // Every channel dead, or none: unchanged.
    for (const std::vector<unsigned int>& dead :
         {std::vector<unsigned int>{40, 41, 42, 43, 44, 45, 46, 47}, std::vector<unsigned int>{}})
    {
        Ref<CGen4CSSampleInstruction> in = Make(115, 8, 1);
        ASSERT_NE(in.get(), nullptr);
        Number(*in, 10, 40);
        tSTD::CBitSet<CAllocator> live, flags;
        LiveBut(live, {40, 41, 42, 43, 44, 45, 46, 47}, dead);
        in->Prune(live, flags);
        // A sample with no live channel keeps its full mask rather than dropping to 0, so Prune
        // never turns it into a message that returns nothing.
        EXPECT_EQ(in->GetWriteMask(), 15u);
        EXPECT_EQ(in->GetDestinationRegSize(0), 8u);
    }
    // A sixteen-channel kill-pixel sample: the fifth part stays, moving down with the others,
    // even when no one reads it.
    {
        Ref<CGen4CSSampleInstruction> in = Make(126, 16, 2);
        ASSERT_NE(in.get(), nullptr);
        ASSERT_EQ(in->GetDestinationRegSize(0), 10u);
        Number(*in, 10, 40);
        tSTD::CBitSet<CAllocator> live, flags;
        // Registers 42 and 43 (y) are dead, and so are 48 and 49, the fifth part. The write mask
        // has no bit for that part, so only y goes: mask 13, and eight registers remain of ten.
        LiveBut(live, {40, 41, 44, 45, 46, 47}, {});
        in->Prune(live, flags);
        EXPECT_EQ(in->GetWriteMask(), 13u);
        EXPECT_EQ(Destination(*in), (std::vector<unsigned int>{40, 41, 44, 45, 46, 47, 48, 49}));
    }
}

TEST(CGen4CSSampleInstruction, FoldingKnownLevelOfDetail)
{
    // A load whose coordinate and level of detail are known: 136 with only the header.
    {
        Ref<CGen4CSSampleInstruction> in = Make(129, 8, 1);
        ASSERT_NE(in.get(), nullptr);
        Number(*in, 10, 40); // coordinate 10, LOD 11, header 12
        in->SetSamplerIndex(2);
        in->SetResourceIndex(5);
        in->SetWriteMask(3);
        in->SetAddressOffsetImmediate(1, 0, -1);
        SMap map;
        map.Set(10, 7);
        map.Set(11, 2);
        CGen4LIRInstruction* out = nullptr;
        ASSERT_EQ(in->ConstantFolding(out, nullptr, map.map), 1u);
        Ref<CGen4CSSampleInstruction> folded(static_cast<CGen4CSSampleInstruction*>(out));
        ASSERT_NE(folded.get(), nullptr);
        EXPECT_EQ(folded->GetOpcode(), GEN4_CSIL_OPCODE(136));
        // One register source, the header, and two immediates remain, still writing eight
        // registers. The level of detail comes first among the immediates and the coordinate
        // second, the reverse of their order as registers.
        EXPECT_EQ(lirtest::OperandShape(*folded), "0/1/2 -> 0/8");
        EXPECT_EQ(folded->GetRegSource(0, 0), 12u);
        EXPECT_EQ(folded->GetImmSourceValue(0), 2u);
        EXPECT_EQ(folded->GetImmSourceValue(1), 7u);
        EXPECT_EQ(Destination(*folded), Destination(*in));
        EXPECT_EQ(folded->GetSamplerIndex(), 2u);
        EXPECT_EQ(folded->GetResourceIndex(), 5u);
        EXPECT_EQ(folded->GetWriteMask(), 3u);
        // The offsets, indexes and mask must be carried over, since the folded instruction
        // replaces the original and would otherwise sample a different place.
        EXPECT_EQ(folded->GetAddressOffset(2), -1);
    }
    // Only the coordinate known: nothing folds.
    {
        Ref<CGen4CSSampleInstruction> in = Make(115, 8, 1);
        ASSERT_NE(in.get(), nullptr);
        Number(*in, 10, 40);
        SMap map;
        map.Set(10, Bits(0.5f));
        // Starts out as a non-null pointer that is never dereferenced, to show that
        // ConstantFolding itself clears it. The result is 1 whether or not something folded, so a
        // caller has to look at the pointer.
        CGen4LIRInstruction* out = reinterpret_cast<CGen4LIRInstruction*>(&map);
        EXPECT_EQ(in->ConstantFolding(out, nullptr, map.map), 1u);
        EXPECT_EQ(out, nullptr);
    }
    // A negated LOD of 2.0 on a two-coordinate sample: 101 with -2.0, the coordinates and the
    // header kept in order, the pruned destination kept as it is.
    {
        Ref<CGen4CSSampleInstruction> in = Make(116, 16, 2);
        ASSERT_NE(in.get(), nullptr);
        Number(*in, 10, 40); // coordinates 10-11, 12-13, LOD 14-15, header 16
        in->SetAddressNegate(true);
        tSTD::CBitSet<CAllocator> live, flags;
        LiveBut(live, {40, 41, 42, 43, 44, 45, 46, 47}, {44, 45});
        in->Prune(live, flags);
        ASSERT_EQ(in->GetDestinationRegSize(0), 6u);
        SMap map;
        // Only 14, the first of the two level registers, is mapped, and that is enough for the
        // operand to count as known.
        map.Set(14, Bits(2.0f));
        CGen4LIRInstruction* out = nullptr;
        ASSERT_EQ(in->ConstantFolding(out, nullptr, map.map), 1u);
        Ref<CGen4CSSampleInstruction> folded(static_cast<CGen4CSSampleInstruction*>(out));
        ASSERT_NE(folded.get(), nullptr);
        EXPECT_EQ(folded->GetOpcode(), GEN4_CSIL_OPCODE(101));
        EXPECT_EQ(lirtest::OperandShape(*folded), "0/2,2,1/1 -> 0/6");
        // The negation is applied to the constant while folding: 2.0 is 0x40000000, and setting
        // the sign bit gives 0xC0000000. The flag checked below stays on because the coordinates,
        // still in registers, need it too.
        EXPECT_EQ(folded->GetImmSourceValue(0), 0xC0000000u);
        EXPECT_EQ(folded->GetRegSource(1, 1), 13u);
        // With the level operand gone, the header moves from source 3 to source 2.
        EXPECT_EQ(folded->GetRegSource(2, 0), 16u);
        EXPECT_TRUE(folded->GetAddressNegate());
        EXPECT_EQ(folded->GetWriteMask(), 11u);
        EXPECT_EQ(Destination(*folded), (std::vector<unsigned int>{40, 41, 42, 43, 46, 47}));
    }
    // Opcodes that never fold.
    for (unsigned int opcode : {107u, 133u, 142u})
    {
        Ref<CGen4CSSampleInstruction> in = Make(opcode, 8, 1);
        ASSERT_NE(in.get(), nullptr);
        Number(*in, 10, 40);
        SMap map;
        // Mapping registers 10 to 19 makes the sources known, so the refusal comes from the opcode
        // and not from a missing value.
        for (unsigned int r = 10; r < 20; ++r)
        {
            map.Set(r, 1);
        }
        CGen4LIRInstruction* out = nullptr;
        EXPECT_EQ(in->ConstantFolding(out, nullptr, map.map), 1u);
        EXPECT_EQ(out, nullptr) << opcode;
    }
}

TEST(CGen4CSSampleInstruction, KeysIgnoreDestinations)
{
    Ref<CGen4CSSampleInstruction> a = Make(143, 16, 2);
    Ref<CGen4CSSampleInstruction> b = Make(143, 16, 2);
    ASSERT_NE(a.get(), nullptr);
    ASSERT_NE(b.get(), nullptr);
    Number(*a, 10, 40);
    // Same sources, different destination: two such samples compute the same value, so their keys
    // must match for one to stand in for the other.
    Number(*b, 10, 60);
    const std::vector<uint8_t> key = KeyBytes(*a);
    EXPECT_EQ(KeyBytes(*b), key);
    b->SetSamplerIndex(1);
    EXPECT_NE(KeyBytes(*b), key);
    // Each setting is put back before the next one changes, so every inequality is caused by a
    // single field.
    b->SetSamplerIndex(0);
    b->SetAddressOffsetImmediate(0, 1, 0);
    EXPECT_NE(KeyBytes(*b), key);
    b->SetAddressOffsetImmediate(0, 0, 0);
    b->SetWriteMask(7);
    EXPECT_NE(KeyBytes(*b), key);
    b->SetWriteMask(15);
    EXPECT_EQ(KeyBytes(*b), key);

    // The comparison answers by the first differing byte; the Gen6 key has kind 15 too.
    SGen4LIRValueNumberingHashKey* ka = nullptr;
    SGen4LIRValueNumberingHashKey* kb = nullptr;
    // The resource index is now the sole difference, 0 in a and 1 in b, which makes a's key the
    // smaller one.
    b->SetResourceIndex(1);
    ASSERT_EQ(a->CreateHashKey(ka), 1u);
    ASSERT_EQ(b->CreateHashKey(kb), 1u);
    const auto* sa = static_cast<SGen4CSSampleValueNumberingHashKey*>(ka);
    const auto* sb = static_cast<SGen4CSSampleValueNumberingHashKey*>(kb);
    EXPECT_FALSE(*sa == *kb);
    EXPECT_LT(sa->Compare(*kb), 0);
    EXPECT_GT(sb->Compare(*ka), 0);
    EXPECT_EQ(sa->Compare(*ka), 0);
    // The sources are 10-11, 12-13 and the header 14, so raw source 4 is the header and operand 2
    // has size 1.
    EXPECT_EQ(uint32_t{sa->m_RawSources[4]}, 14u);
    EXPECT_EQ(uint32_t{sa->m_RegSourceSizes[2]}, 1u);
    SGen4LIRValueNumberingHashKey::Delete(ka);
    SGen4LIRValueNumberingHashKey::Delete(kb);
    SGen6CSSampleValueNumberingHashKey* six = nullptr;
    ASSERT_EQ(SGen6CSSampleValueNumberingHashKey::Create(six), 1u);
    // Both key types carry kind 15, so the kind alone does not tell which of the two layouts a key
    // has.
    EXPECT_EQ(uint32_t{six->m_Type}, 15u);
    EXPECT_EQ(six->Compare(*six), 0);
    SGen4LIRValueNumberingHashKey::Delete(six);
}

TEST(CGen4CSSampleInstruction, AllocationFailuresAnswer8AndLeakNothing)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            CGen4CSSampleInstruction* in = nullptr;
            p.Arm();
            const RETVAL result =
                CGen4CSSampleInstruction::Create(kFamily7, GEN4_CSIL_OPCODE(115), 8, 1, in);
            // Disarm answers true when the armed failure was hit during the call. Arming just
            // before the call and disarming right after it keeps the test's own allocations out.
            if (p.Disarm())
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(in, nullptr);
            }
            else
            {
                EXPECT_EQ(result, 1u);
            }
            // Runs on both outcomes, with a null pointer after a failure, so a leak would come
            // from what Create itself left behind.
            CGen4LIRInstruction::Delete(in);
        });
    // Built once outside the loops, so only the allocations of CreateHashKey and, further down,
    // ConstantFolding are made to fail.
    Ref<CGen4CSSampleInstruction> in = Make(129, 8, 1);
    ASSERT_NE(in.get(), nullptr);
    Number(*in, 10, 40);
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            SGen4LIRValueNumberingHashKey* key = nullptr;
            p.Arm();
            const RETVAL result = in->CreateHashKey(key);
            if (p.Disarm())
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(key, nullptr);
            }
            else
            {
                EXPECT_EQ(result, 1u);
            }
            SGen4LIRValueNumberingHashKey::Delete(key);
        });
    SMap map;
    map.Set(10, 7);
    map.Set(11, 2);
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            CGen4LIRInstruction* out = nullptr;
            p.Arm();
            const RETVAL result = in->ConstantFolding(out, nullptr, map.map);
            if (p.Disarm())
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(out, nullptr);
            }
            else
            {
                EXPECT_EQ(result, 1u);
                // Needed beside the result, because ConstantFolding also answers 1 when it folds
                // nothing.
                EXPECT_NE(out, nullptr);
            }
            CGen4LIRInstruction::Delete(out);
        });
}

TEST(CGen4CSSampleInstruction, DumpsNameTheMessageForm)
{
    const std::pair<unsigned int, const char*> kNames[] = {
        {100, "SAMPLE_LI1"},  {108, "SAMPLE2"},        {114, "SAMPLE_G3"},
        {122, "SAMPLE_BC2"},  {125, "SAMPLE_LC3"},     {128, "SAMPLE_KILLPIX3"},
        {132, "LOAD1_NOLOD"}, {136, "LOAD_CI"},        {139, "RESINFO_UINT"},
        {141, "GEN6_LOAD1"},  {148, "GEN6_SAMPLE_D6"}, {157, "GEN6_RESINFO"},
    };
    for (const auto& n : kNames)
    {
        Ref<CGen4CSSampleInstruction> in = Make(n.first, 8, 1);
        ASSERT_NE(in.get(), nullptr) << n.first;
        const std::string line = lirtest::DumpInstruction(*in);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. Including the execution size makes the name match in full: SAMPLE2 would not pass
        // for a longer name that begins with it.
        EXPECT_EQ(line.rfind(std::string(n.second) + " (8)", 0), 0u) << line;
    }
}
