// Tests of the kernel-program entry layer with a kernel entry of the tests' own whose program
// holds chosen instruction bytes in one or more stream segments: the zero tail behind the
// instructions, the placement of n + 128 bytes at the kernel alignment, the stream joined
// once, a lost kernel placed again with the very bytes of the program's stream, a heap that
// cannot take the kernel, an empty stream, a program that cannot be made, and allocation
// failure in creation and in the join.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/state/entries/CGen4KernelProgramCacheData.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/cache/CStateCache.h"
#include "support/AllocFailure.h"
#include "support/Gen4StateCacheFixture.h"
#include "support/KernelProgramDouble.h"

using namespace GHAL3D;
using gfxtest::Gen4StateCacheHarness;

namespace
{
struct KernelKey
{
    uint32_t seed;
    uint32_t chunks; // instruction chunks of 3000 bytes, each in a segment of its own
    GFX_STATE_CACHE_KEY_EQUALITY(KernelKey)
};

constexpr unsigned int kChunk = 3000;

std::vector<uint8_t> Instructions(const KernelKey& key)
{
    std::vector<uint8_t> bytes(key.chunks * kChunk);
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        bytes[i] = static_cast<uint8_t>(key.seed + i * 13 + (i >> 8));
    }
    return bytes;
}

// What the next entries' program Create answers, and whether they append the tail.
struct KernelScript
{
    RETVAL create = RETVAL_SUCCESS;
    bool tail = true;
};
KernelScript g_Script;

class TestKernelEntry final
    : public CGen4KernelProgramCacheData<KernelKey, gfxtest::KernelProgramDouble*>
{
public:
    GFX_STATE_CACHE_ENTRY_LIFETIME(TestKernelEntry, KernelKey)

    TestKernelEntry(CStateProcessorCache* cache, const KernelKey& key)
        : CGen4KernelProgramCacheData(cache, key)
    {
    }
    ~TestKernelEntry() override
    {
        if (m_Data != nullptr)
        {
            m_Data->Release();
        }
    }

    // The program with the key's instructions, as a kernel program's Create would make it.
    RETVAL Initialize() override
    {
        if (g_Script.create != RETVAL_SUCCESS)
        {
            return g_Script.create;
        }
        const CGen4PrivateStateProcessor* sp = Gen4StateProcessor();
        m_Data = new gfxtest::KernelProgramDouble(sp->HwCaps().Kernel);
        if (m_Data == nullptr)
        {
            return RETVAL_OUT_OF_SYSTEM_MEMORY;
        }
        m_Data->Acquire();
        RETVAL result = m_Data->Initialize();
        const std::vector<uint8_t> bytes = Instructions(m_Key);
        for (uint32_t c = 0; c < m_Key.chunks && Succeeded(result); ++c)
        {
            result = m_Data->AddInstruction(bytes.data() + c * kChunk, kChunk);
        }
        if (!Succeeded(result))
        {
            return result;
        }
        return g_Script.tail ? AppendKernelTail(result) : result;
    }
    RETVAL Reinitialize() override { return RETVAL_SUCCESS; }

    tSTD::CStream<CAllocator>* Program() const { return Stream(); }
};

typedef CStateCache<KernelKey, TestKernelEntry> KernelCache;

struct KernelHarness
{
    explicit KernelHarness(bool scripted = true) : h(7, 1, scripted)
    {
        g_Script = KernelScript();
        EXPECT_EQ(KernelCache::Create(16, true, h.Cache(), cache), 1u);
    }
    ~KernelHarness()
    {
        KernelCache::Delete(cache);
        g_Script = KernelScript();
    }
    RETVAL Lookup(const KernelKey& key, unsigned int& handle)
    {
        const unsigned int code = KernelCache::ComputeHashCode(key);
        const RETVAL found = cache->FindData(key, code, handle);
        return handle != 0 ? found : cache->AddData(key, code, handle);
    }

    Gen4StateCacheHarness h;
    KernelCache* cache = nullptr;
};

std::vector<uint8_t> WithTail(std::vector<uint8_t> bytes)
{
    bytes.resize(bytes.size() + 128, 0);
    return bytes;
}

std::vector<uint8_t> StreamBytes(tSTD::CStream<CAllocator>* stream)
{
    const uint8_t* start = static_cast<const uint8_t*>(stream->GetLinearAddress());
    return std::vector<uint8_t>(start, start + stream->GetUsedSpace());
}
} // namespace

TEST(CGen4KernelProgramCacheData, TheKernelAndItsZeroTailArePlacedAtTheKernelAlignment)
{
    KernelHarness k;
    EXPECT_EQ(k.h.StateProcessor()->HwCaps().GetWord(G4HDL::HWCAPS_KERNEL_TAIL_COUNT), 64u);
    // A record ahead of it, so the heap's next free byte is not on a boundary.
    unsigned int pad = 0;
    ASSERT_EQ(k.Lookup(KernelKey{9, 0}, pad), 1u);
    for (uint32_t chunks : {1u, 2u, 3u})
    {
        SCOPED_TRACE(chunks);
        const KernelKey key{chunks * 5, chunks};
        unsigned int handle = 0;
        ASSERT_EQ(k.Lookup(key, handle), 1u);
        TestKernelEntry* entry = k.cache->GetData(handle);
        EXPECT_EQ(entry->GetIndirectStateAlignment(), 64u);
        EXPECT_EQ(entry->GetDataSize(), chunks * kChunk + 128);
        EXPECT_EQ(entry->GetIndirectStateSize(), chunks * kChunk + 128);
        EXPECT_EQ(Gen4StateCacheHarness::RegionOffset(*entry) % 64, 0u);
        EXPECT_EQ(Gen4StateCacheHarness::RegionCpuAddress(*entry) % 64, 0u);
        EXPECT_EQ(Gen4StateCacheHarness::PlacedBytes(*entry), WithTail(Instructions(key)));
        // The program's own stream holds the same bytes, now as one block.
        EXPECT_EQ(StreamBytes(entry->Program()), WithTail(Instructions(key)));
        EXPECT_NE(entry->Program()->GetSegmentAddress(0, chunks * kChunk + 128), nullptr);
        EXPECT_EQ(entry->DebugIndirectState(entry->GetIndirectState()->GetLinearAddress()), 1u);
    }
}

TEST(CGen4KernelProgramCacheData, ALostKernelIsPlacedAgainWithTheProgramsBytesWithoutAnotherJoin)
{
    KernelHarness k;
    const KernelKey key{77, 3};
    unsigned int handle = 0;
    ASSERT_EQ(k.Lookup(key, handle), 1u);
    TestKernelEntry* entry = k.cache->GetData(handle);
    const void* joined = entry->Program()->GetLinearAddress();
    const std::vector<uint8_t> first = Gen4StateCacheHarness::PlacedBytes(*entry);
    for (int loss = 0; loss < 2; ++loss)
    {
        k.h.LoseGeneralStateHeap();
        EXPECT_TRUE(entry->IsLost());
        unsigned int again = 0;
        ASSERT_EQ(k.Lookup(key, again), 1u);
        EXPECT_EQ(again, handle);
        EXPECT_FALSE(entry->IsLost());
        // The same block, not joined again, and placed byte for byte.
        EXPECT_EQ(entry->Program()->GetLinearAddress(), joined);
        EXPECT_EQ(Gen4StateCacheHarness::PlacedBytes(*entry), StreamBytes(entry->Program()));
        EXPECT_EQ(Gen4StateCacheHarness::PlacedBytes(*entry), first);
        EXPECT_EQ(Gen4StateCacheHarness::RegionOffset(*entry) % 64, 0u);
    }
    EXPECT_EQ(k.h.Script().reallocations, 2u);
}

TEST(CGen4KernelProgramCacheData, AHeapThatCannotTakeTheKernelLeavesItLostAndALaterLookupPlacesIt)
{
    KernelHarness k;
    const KernelKey key{3, 2};
    for (RETVAL word : {0x10000u, 0x0u, 0x4u})
    {
        SCOPED_TRACE(word);
        k.h.Script().allocateResult = word;
        unsigned int handle = 0;
        EXPECT_EQ(k.Lookup(key, handle), word);
        ASSERT_NE(handle, 0u);
        TestKernelEntry* entry = k.cache->GetData(handle);
        EXPECT_TRUE(entry->IsLost());
        EXPECT_EQ(entry->GetIndirectState(), nullptr);
        ASSERT_NE(entry->Program(), nullptr);
        EXPECT_EQ(StreamBytes(entry->Program()), WithTail(Instructions(key)));
        k.h.Script().allocateResult = 1;
        unsigned int again = 0;
        EXPECT_EQ(k.Lookup(key, again), 1u);
        EXPECT_EQ(again, handle);
        EXPECT_EQ(Gen4StateCacheHarness::PlacedBytes(*entry), WithTail(Instructions(key)));
        k.cache->FreeData(handle);
    }
}

TEST(CGen4KernelProgramCacheData, AnEmptyStreamIsNotPlacedAndAProgramThatCannotBeMadeEndsCreate)
{
    KernelHarness k;
    g_Script.tail = false;
    TestKernelEntry* entry = nullptr;
    ASSERT_EQ(TestKernelEntry::Create(k.h.Cache(), KernelKey{1, 0}, entry), 1u);
    EXPECT_EQ(entry->Allocate(), 8u);
    EXPECT_EQ(entry->GetIndirectState(), nullptr);
    EXPECT_EQ(entry->Reallocate(), 8u);
    EXPECT_EQ(entry->GetIndirectState(), nullptr);
    TestKernelEntry::Delete(entry);
    EXPECT_EQ(k.h.Script().allocations[INDIRECT_STATE_TYPE_GENERAL], 0u);

    g_Script.tail = true;
    for (RETVAL word : {0x0u, 0x2u, 0xAu, 0x10008u})
    {
        g_Script.create = word;
        entry = reinterpret_cast<TestKernelEntry*>(1);
        EXPECT_EQ(TestKernelEntry::Create(k.h.Cache(), KernelKey{2, 1}, entry), word);
        EXPECT_EQ(entry, nullptr);
    }
}

TEST(CGen4KernelProgramCacheData, UnderAllocationFailureCreateAndTheJoinGiveEightAndLeakNothing)
{
    KernelHarness k;
    // Creation: the program, its stream, its chunks and the tail; the tail's failure gives 8
    // as well, with the program released with the entry.
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            TestKernelEntry* entry = nullptr;
            p.Arm();
            const RETVAL result = TestKernelEntry::Create(k.h.Cache(), KernelKey{4, 2}, entry);
            p.Disarm();
            if (result == 1u)
            {
                EXPECT_EQ(entry->GetDataSize(), 2 * kChunk + 128);
                TestKernelEntry::Delete(entry);
            }
            else
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(entry, nullptr);
            }
        });
    // The join of two segments into one block: 8 and nothing placed when it cannot be made,
    // and the stream keeps its bytes for the next try. (One placement first, so the manager
    // has a retired region object to reuse and keeps no more of them.)
    TestKernelEntry* warm = nullptr;
    ASSERT_EQ(TestKernelEntry::Create(k.h.Cache(), KernelKey{5, 2}, warm), 1u);
    ASSERT_EQ(warm->Allocate(), 1u);
    TestKernelEntry::Delete(warm);
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            TestKernelEntry* entry = nullptr;
            ASSERT_EQ(TestKernelEntry::Create(k.h.Cache(), KernelKey{5, 2}, entry), 1u);
            p.Arm();
            const RETVAL result = entry->Allocate();
            const bool failed = p.Disarm();
            if (result != 1u)
            {
                EXPECT_TRUE(failed);
                EXPECT_EQ(result, 8u);
                EXPECT_TRUE(entry->IsLost());
                EXPECT_EQ(entry->Reallocate(), 1u);
            }
            EXPECT_EQ(Gen4StateCacheHarness::PlacedBytes(*entry),
                      WithTail(Instructions(KernelKey{5, 2})));
            TestKernelEntry::Delete(entry);
        });
}
