// Tests of the Gen4 cache manager: the 25 caches of its table (order, capacities, evict flags,
// classes, accessors), its members after construction, the order in which it releases the
// caches and then the indirect-state memory manager, the current kernel programs and the
// constant-buffer regions, the life of the object, and creation under allocation failure and
// with a manager that cannot be made. The caches' entries are scripted stand-in entries
// (support/StateCacheEntryDoubles.h); the indirect-state memory manager is the family's,
// made through its built-in factory row.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/CContext.h"
#include "GHAL3D/CSamplerState.h"
#include "GHAL3D/gen4/state/cache/CGen4IndirectStateMemoryManager.h"
#include "GHAL3D/gen4/state/cache/CGen4StateProcessorCache.h"
#include "GHAL3D/shader/CVertexShader.h"
#include "support/AllocFailure.h"
#include "support/FakeGhalInterface.h"
#include "support/Gen4StateProcessorFixture.h"
#include "support/HalDoubles.h"
#include "support/StateCacheEntryDoubles.h"
#include "support/StateProcessorFixture.h"

using namespace GHAL3D;

namespace
{
typedef CGen4StateProcessorCache Manager;
template <unsigned int Row> using RowKey = typename SGen4StateCacheRow<Row>::Key;
template <unsigned int Row> using RowData = typename SGen4StateCacheRow<Row>::Data;
template <unsigned int Row> using RowCache = typename SGen4StateCacheRow<Row>::Cache;
// The sequence runs 0 to 24 while the rows of the table are numbered 1 to 25, so the pack
// expansions below use Index + 1. Passing a bare Index would ask for row 0 and miss row 25.
typedef std::make_integer_sequence<unsigned int, kGen4StateCacheCount> AllRows;

// The protected members, for the tests that read or set them.
class Probe : public Manager
{
public:
    explicit Probe(CPrivateStateProcessor* sp) : Manager(sp) {}
    // Hands a new probe to CompleteCreate, for tests that need a finished object. A test that
    // wants the state straight after construction calls the constructor itself and takes a
    // reference by hand, because a merely constructed probe has no caches and no memory manager
    // yet.
    static RETVAL Make(CPrivateStateProcessor* sp, Probe*& out)
    {
        return CompleteCreate(new Probe(sp), out);
    }
    using Manager::CacheArray;
    using Manager::m_CurrentKernelProgramHandles;
    using Manager::m_CurrentPipelineHandle;
    using Manager::m_CurrentSystemInstructionPointerHandle;
    using Manager::m_CurrentSystemThreadResourceHandle;
    using Manager::m_LeastRecentlyUsedQueue;
    using Manager::m_SetupReadOffset;
    using Manager::m_ThreadCounts;
    using Manager::m_UseCounter;
    using Manager::StateArray;
    // Gives the tests a reference to the row's own working key, so that its bytes can be examined
    // in place.
    template <unsigned int Row> Key<Row>& Working() { return WorkingKey<Row>(); }
};

// What the table says of a row, and what the made cache shows.
struct RowFacts
{
    unsigned int row;
    bool made;
    unsigned int capacity;
    bool evict;
    bool kernelProgramClass;
    unsigned int keySize;
    unsigned int buckets;
    // Compares every field, so one mismatch in a row fails the whole comparison. The streamed form
    // below then shows which value differs.
    bool operator==(const RowFacts& o) const
    {
        return row == o.row && made == o.made && capacity == o.capacity && evict == o.evict &&
               kernelProgramClass == o.kernelProgramClass && keySize == o.keySize &&
               buckets == o.buckets;
    }
};

// GoogleTest uses this to print a RowFacts in a failed expectation. It has to stay in the same
// namespace as RowFacts, or argument-dependent lookup will not find it and the failure shows raw
// bytes.
std::ostream& operator<<(std::ostream& out, const RowFacts& f)
{
    return out << "row " << f.row << (f.made ? " made" : " missing") << " capacity " << f.capacity
               << (f.evict ? " evicting" : "") << (f.kernelProgramClass ? " kernel class" : "")
               << " key " << f.keySize << " buckets " << f.buckets;
}

// Reads one row of a manager. Call it before anything is inserted, because it also expects an
// empty cache that belongs to this manager and is held by one reference.
template <unsigned int Row> RowFacts FactsOf(const Manager& manager)
{
    const RowCache<Row>* cache = manager.GetCache<Row>();
    // A missing cache is a valid answer, not a failure: the tests of bare construction and of
    // allocation failure depend on it. The zeroed facts with made false can never equal a row of
    // the expected table.
    if (cache == nullptr)
    {
        return RowFacts{Row, false, 0, false, false, 0, 0};
    }
    // The class of a cache does not show in its static type here, so the dynamic_cast below asks
    // the object itself whether it is a kernel-program cache for this key and data.
    typedef CKernelProgramStateCache<RowKey<Row>, RowData<Row>> KernelClass;
    EXPECT_EQ(cache->GetOwner(), &manager) << Row;
    EXPECT_EQ(cache->GetRefCount(), 1u) << Row;
    EXPECT_EQ(cache->GetEntryCount(), 0u) << Row;
    return RowFacts{Row,
                    true,
                    cache->GetCapacity(),
                    cache->GetEvictWhenFull(),
                    dynamic_cast<const KernelClass*>(cache) != nullptr,
                    static_cast<unsigned int>(sizeof(RowKey<Row>)),
                    cache->GetKeyIndex().GetBucketCount()};
}

template <unsigned int... Index>
std::vector<RowFacts> AllFacts(const Manager& manager,
                               std::integer_sequence<unsigned int, Index...>)
{
    // A braced list is evaluated from left to right, so element i of the vector describes row i +
    // 1. The index loops in the tests rely on this.
    return {FactsOf<Index + 1>(manager)...};
}

// The cache table: capacity, evict-when-full, kernel-program class, key size; the buckets
// follow from the capacity (4096: 3079, 2048: 1543, 1024: 769, 128: 97).
std::vector<RowFacts> ExpectedTable()
{
    // Entry i describes row i + 1, so the order of the entries matters. Key sizes are exact: odd
    // ones such as 17, 33 and 161 are only possible for key types with an alignment of 1, and any
    // padding added to such a key would show here.
    const struct
    {
        unsigned int capacity;
        bool evict;
        bool kernelClass;
        unsigned int keySize;
    } rows[kGen4StateCacheCount] = {
        {4096, false, false, 24}, {1024, false, false, 36}, {1024, false, false, 38},
        {1024, false, false, 60}, {1024, false, false, 54}, {1024, false, false, 48},
        {2048, false, false, 33}, {4096, false, false, 17}, {1024, false, false, 68},
        {128, false, false, 16},  {128, false, false, 16},  {128, false, false, 68},
        {128, false, false, 32},  {128, false, false, 68},  {128, false, false, 8},
        {128, false, false, 68},  {4096, true, true, 12},   {4096, true, true, 161},
        {1024, true, false, 144}, {1024, true, false, 592}, {4096, true, true, 36},
        {128, false, false, 12},  {128, false, false, 4},   {128, false, false, 4},
        {128, false, false, 4}};
    std::vector<RowFacts> out;
    for (unsigned int i = 0; i < kGen4StateCacheCount; ++i)
    {
        const unsigned int c = rows[i].capacity;
        // Any capacity other than 4096, 2048 and 1024 ends up at 97 buckets. That is right for
        // 128, but a row given a new capacity, say 512, needs a case of its own here.
        const unsigned int buckets = c == 4096 ? 3079 : c == 2048 ? 1543 : c == 1024 ? 769 : 97;
        out.push_back(
            RowFacts{i + 1, true, c, rows[i].evict, rows[i].kernelClass, rows[i].keySize, buckets});
    }
    return out;
}

// While it lives, every row's stand-in entries are scripted entries tagged with the row.
template <class Rows> struct ScriptedRows;
// Inherits one scope object per row, so a single variable installs the scripted entries for the
// whole table and its end removes them. The row number as last template argument keeps the base
// classes distinct even where two rows share key and data types, since a class may not have the
// same direct base twice.
template <unsigned int... Index>
struct ScriptedRows<std::integer_sequence<unsigned int, Index...>>
    : gfxtest::ScopedScriptedEntries<RowKey<Index + 1>, typename RowData<Index + 1>::DataType,
                                     Index + 1>...
{
};
typedef ScriptedRows<AllRows> AllRowsScripted;

template <unsigned int Row>
using ScriptedEntryOf =
    gfxtest::ScriptedStateCacheEntry<RowKey<Row>, typename RowData<Row>::DataType>;

// Whether the row still holds stand-in entries (scripted while AllRowsScripted lives); the
// rows whose entry classes are built make and place real entries.
template <unsigned int Row>
constexpr bool kIsStandInRow =
    std::is_base_of_v<CStandInStateCacheData<RowKey<Row>, typename RowData<Row>::DataType>,
                      RowData<Row>>;

// The comma fold visits the rows in ascending order, so the result is sorted. The void() arm is
// there because push_back returns void and both arms of the conditional need the same type.
template <unsigned int... Index>
std::vector<unsigned int> StandInRows(std::integer_sequence<unsigned int, Index...>)
{
    std::vector<unsigned int> rows;
    ((kIsStandInRow<Index + 1> ? rows.push_back(Index + 1) : void()), ...);
    return rows;
}

// Inserts the key whose first word is seed (all other bytes zero) into the row's cache.
template <unsigned int Row> unsigned int InsertInto(const Manager& manager, uint32_t seed)
{
    RowKey<Row> key{};
    // The copy is limited to the size of the key, so a key shorter than four bytes is not overrun.
    // For a longer key the rest stays zero: seed 5 in a 12-byte key gives the word 5 followed by
    // eight zero bytes.
    std::memcpy(&key, &seed, sizeof(key) < 4 ? sizeof(key) : 4);
    unsigned int handle = 0;
    RowCache<Row>* cache = manager.GetCache<Row>();
    // The hash comes from the row's own cache class, so it fits the key being added. A result
    // other than 1 is reported with the row number, and the handle is returned as AddData left it.
    EXPECT_EQ(cache->AddData(key, RowCache<Row>::ComputeHashCode(key), handle), 1u) << Row;
    return handle;
}

// Into every stand-in row.
template <unsigned int... Index>
void InsertIntoEveryRow(const Manager& manager, std::integer_sequence<unsigned int, Index...>)
{
    (void)std::initializer_list<unsigned int>{
        (kIsStandInRow<Index + 1> ? InsertInto<Index + 1>(manager, Index + 1) : 0u)...};
}

// The row whose working key has a non-zero byte, or 0.
template <unsigned int... Index>
unsigned int FirstDirtyWorkingKey(Probe& probe, std::integer_sequence<unsigned int, Index...>)
{
    unsigned int dirty = 0;
    // Scans the bytes of one key and stops as soon as a dirty row is known. Later rows are then
    // skipped, so the lowest row wins: with rows 5 and 9 dirty the answer is 5.
    auto check = [&](unsigned int row, const void* key, size_t size)
    {
        const unsigned char* bytes = static_cast<const unsigned char*>(key);
        for (size_t i = 0; i < size && dirty == 0; ++i)
        {
            if (bytes[i] != 0)
            {
                dirty = row;
            }
        }
    };
    (check(Index + 1, &probe.Working<Index + 1>(), sizeof(RowKey<Index + 1>)), ...);
    return dirty;
}

// An indirect-state memory manager that logs its destruction as tag 100.
class LoggingManager : public CGen4IndirectStateMemoryManager
{
public:
    explicit LoggingManager(CStateProcessorCache* cache) : CGen4IndirectStateMemoryManager(cache) {}
    ~LoggingManager() override
    {
        // Without a current script the destruction goes unrecorded, so the class can also be
        // destroyed outside a scripted test.
        if (gfxtest::StateCacheEntryScript* script = gfxtest::StateCacheEntryScript::Current())
        {
            // Tag 100 lies outside the row numbers 1 to 25, so in the log it cannot be mistaken
            // for a cache entry.
            script->log.push_back(gfxtest::StateCacheEntryEvent{false, 100, 0});
        }
    }
};

struct Gen4StateProcessorCacheTest : ::testing::Test
{
    Gen4StateProcessorCacheTest()
    {
        // The context is made for family 7. Tests that alter a factory row for this fixture must
        // therefore change the element for family 7 to have any effect.
        EXPECT_EQ(gfxtest::CreateFrontEndContext(ghal.GlobalData(), 7, context.p), 1u);
    }
    void TearDown() override
    {
        // Both objects go here, before the members are destroyed, because they refer to the state
        // processor of the context. A test that has already deleted its manager leaves null
        // behind, which Delete accepts.
        Manager::Delete(manager);
        if (probe != nullptr)
        {
            probe->Release();
            probe = nullptr;
        }
        // Checked after the releases above, so that a bad release made while the manager or the
        // probe is torn down counts too.
        EXPECT_EQ(ghal.BadReleases(), 0u);
    }
    CPrivateStateProcessor* StateProcessor() const { return context->StateProcessor(); }
    // The fixture keeps the reference and TearDown drops it. The returned pointer is borrowed, so
    // a test must not release it.
    Probe* MakeProbe()
    {
        EXPECT_EQ(Probe::Make(StateProcessor(), probe), 1u);
        return probe;
    }

    // The order of these members matters: they are destroyed in reverse, so the context goes
    // first, while the doubles and the fake interface still exist.
    gfxtest::FakeGhalInterface ghal;
    gfxtest::HalDoubles doubles;
    gfxtest::OwnedContext context;
    Manager* manager = nullptr;
    Probe* probe = nullptr;
};
} // namespace

TEST_F(Gen4StateProcessorCacheTest, CreateMakesTheTwentyFiveCachesOfTheTableAndTheMemoryManager)
{
    ASSERT_EQ(Manager::Create(StateProcessor(), manager), 1u);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetRefCount(), 1u);
    EXPECT_EQ(manager->StateProcessor(), StateProcessor());
    ASSERT_NE(manager->IndirectStateMemoryManager(), nullptr);
    EXPECT_EQ(manager->IndirectStateMemoryManager()->StateProcessorCache(), manager);
    const std::vector<RowFacts> facts = AllFacts(*manager, AllRows());
    const std::vector<RowFacts> expected = ExpectedTable();
    for (unsigned int i = 0; i < kGen4StateCacheCount; ++i)
    {
        EXPECT_EQ(facts[i], expected[i]);
    }
    // The addresses are stored as void pointers because the caches have different types. Each pair
    // ties a named accessor to its row number, so two swapped accessors would show. Rows 1 and 25
    // are not in the list.
    const void* const accessors[][2] = {
        {manager->VertexShaderUnitStateCache(), manager->GetCache<2>()},
        {manager->GeometryShaderUnitStateCache(), manager->GetCache<3>()},
        {manager->ClipperUnitStateCache(), manager->GetCache<4>()},
        {manager->StripsFansUnitStateCache(), manager->GetCache<5>()},
        {manager->WindowerUnitStateCache(), manager->GetCache<6>()},
        {manager->ColorCalculatorUnitStateCache(), manager->GetCache<7>()},
        {manager->SamplerStateCache(), manager->GetCache<8>()},
        {manager->SamplerArrayStateCache(), manager->GetCache<9>()},
        {manager->DefaultColorStateCache(), manager->GetCache<10>()},
        {manager->ClipperViewportStateCache(), manager->GetCache<11>()},
        {manager->ClipperViewportArrayStateCache(), manager->GetCache<12>()},
        {manager->StripsFansViewportStateCache(), manager->GetCache<13>()},
        {manager->StripsFansViewportArrayStateCache(), manager->GetCache<14>()},
        {manager->ColorCalculatorViewportStateCache(), manager->GetCache<15>()},
        {manager->ColorCalculatorViewportArrayStateCache(), manager->GetCache<16>()},
        {manager->VertexShaderKernelProgramCache(), manager->GetCache<17>()},
        {manager->GeometryShaderKernelProgramCache(), manager->GetCache<18>()},
        {manager->ClipperKernelProgramCache(), manager->GetCache<19>()},
        {manager->SetupKernelProgramCache(), manager->GetCache<20>()},
        {manager->PixelShaderKernelProgramCache(), manager->GetCache<21>()},
        {manager->ScratchSpaceCache(), manager->GetCache<22>()},
        {manager->SystemInstructionKernelProgramCache(), manager->GetCache<23>()},
        {manager->SystemInstructionPointerCache(), manager->GetCache<24>()},
    };
    for (const auto& pair : accessors)
    {
        EXPECT_EQ(pair[0], pair[1]);
    }
    // Ties the two row keys to the named key structures, whose sizes must agree with the 144 and
    // 592 bytes of the expected table.
    EXPECT_EQ(sizeof(RowKey<19>), sizeof(SGen4ClipperKernelProgramCacheKey));
    EXPECT_EQ(sizeof(RowKey<20>), sizeof(SGen4SetupKernelProgramCacheKey));
}

TEST_F(Gen4StateProcessorCacheTest, ConstructionZeroesEverythingButTheArraysAndTheSetupOffset)
{
    // Uses the constructor alone, since Make would go on to create the caches. The reference taken
    // by hand is the one TearDown releases, and storing the pointer in the fixture first means a
    // failing expectation cannot leak the object.
    Probe* p = new Probe(StateProcessor());
    p->Acquire();
    probe = p;
    for (const RowFacts& facts : AllFacts(*p, AllRows()))
    {
        EXPECT_FALSE(facts.made) << facts;
    }
    EXPECT_EQ(p->IndirectStateMemoryManager(), nullptr);
    EXPECT_TRUE(p->m_LeastRecentlyUsedQueue.IsEmpty());
    for (unsigned int kind = 0; kind < GEN4_STATE_OBJECT_KIND_COUNT; ++kind)
    {
        const auto k = static_cast<GEN4_STATE_OBJECT_KIND>(kind);
        EXPECT_EQ(p->StateArray(k).GetSize(), 256u);
        EXPECT_EQ(p->CacheArray(k).GetSize(), 256u);
        // Element 255 is the last of the 256, so this reaches the end of the array as well as
        // checking that it starts out null.
        EXPECT_EQ(p->StateArray(k).GetElement(255), nullptr);
    }
    EXPECT_EQ(p->m_UseCounter, 0u);
    EXPECT_EQ(p->m_CurrentPipelineHandle, 0u);
    EXPECT_EQ(p->m_CurrentSystemInstructionPointerHandle, 0u);
    EXPECT_EQ(p->m_CurrentSystemThreadResourceHandle, 0u);
    for (unsigned int handle : p->m_CurrentKernelProgramHandles)
    {
        EXPECT_EQ(handle, 0u);
    }
    for (unsigned int count : p->m_ThreadCounts)
    {
        EXPECT_EQ(count, 0u);
    }
    // The one counter here that does not start at zero.
    EXPECT_EQ(p->m_SetupReadOffset, 1u);
    EXPECT_EQ(p->GetConstantBufferSize(), 0u);
    EXPECT_EQ(FirstDirtyWorkingKey(*p, AllRows()), 0u);
    // There are no caches and no memory manager at this point, so the call has to cope with an
    // object that holds neither.
    p->DebugPrint();
}

TEST_F(Gen4StateProcessorCacheTest, TheCachesGoInReleaseOrderAndThenTheMemoryManager)
{
    // Works on a copy of the built-in row and replaces just the construct function of four
    // families, so the remaining fields keep their built-in values.
    auto row = DefaultInterfaceFactoryTable().indirectStateMemoryManager;
    for (unsigned int family : {3u, 4u, 6u, 7u})
    {
        row.families[family].construct =
            &ConstructInterface<LoggingManager, CIndirectStateMemoryManager, CStateProcessorCache>;
    }
    // Must be in the table before Create runs, because that is when the memory manager is
    // constructed.
    doubles.Table().indirectStateMemoryManager = row;
    // The script and the scripted rows have to exist before the first insertion and outlive the
    // Delete below, or the entries and the manager would have nowhere to log their end.
    gfxtest::StateCacheEntryScript script;
    AllRowsScripted scripted;
    ASSERT_EQ(Manager::Create(StateProcessor(), manager), 1u);
    InsertIntoEveryRow(*manager, AllRows());
    const std::vector<unsigned int> standIn = StandInRows(AllRows());
    EXPECT_EQ(script.log.size(), standIn.size());
    Manager::Delete(manager);
    EXPECT_EQ(manager, nullptr);
    // The release order, of the rows whose entries log their end.
    std::vector<unsigned int> expected;
    // This is not the table order: 9 goes before 8, 12 before 11, 14 before 13 and 16 before 15,
    // so each array cache is released ahead of the cache of its elements. Row 18 comes after 19
    // and 20.
    for (unsigned int row : {1u,  2u,  3u,  4u,  5u,  6u,  7u,  9u,  8u,  10u, 12u, 11u, 14u,
                             13u, 16u, 15u, 17u, 19u, 20u, 18u, 21u, 22u, 23u, 24u, 25u})
    {
        // Rows with real entries write nothing to the script, so they are left out. The relative
        // order of the others is kept.
        if (std::find(standIn.begin(), standIn.end(), row) != standIn.end())
        {
            expected.push_back(row);
        }
    }
    expected.push_back(100);
    EXPECT_EQ(script.DestroyedTags(), expected);
}

TEST_F(Gen4StateProcessorCacheTest, ACacheWithoutEvictionRefusesAnEntryOnceItHoldsItsCapacity)
{
    ASSERT_EQ(Manager::Create(StateProcessor(), manager), 1u);
    // The system-instruction pointer and resource caches: 128 entries each.
    for (uint32_t i = 1; i <= 128; ++i)
    {
        // Handles count insertions from 1 and do not depend on the key: in row 25 the third key is
        // 16 * 3 = 48 and still gets handle 3.
        ASSERT_EQ(InsertInto<24>(*manager, i), i);
        ASSERT_EQ(InsertInto<25>(*manager, 16 * i), i);
    }
    // The refusal of the new key in row 25 below must hold even after this call, as the row does
    // not evict when full.
    manager->GetCache<25>()->SetReleasedEntry();
    // 200 was not among the keys 1 to 128, so the cache cannot answer with an existing entry and
    // has to find room for a new one. The same goes for 16 * 200 = 3200 in row 25, whose largest
    // key is 2048.
    RowKey<24> pointer{200};
    unsigned int handle = 0;
    EXPECT_EQ(manager->SystemInstructionPointerCache()->AddData(
                  pointer, RowCache<24>::ComputeHashCode(pointer), handle),
              0x20004u);
    RowKey<25> resource{16 * 200};
    EXPECT_EQ(manager->GetCache<25>()->AddData(resource, RowCache<25>::ComputeHashCode(resource),
                                               handle),
              0x20004u);
    // A refused addition leaves the caller's handle as it was, and the entry count below shows
    // that nothing was displaced either.
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(manager->GetCache<25>()->GetEntryCount(), 128u);
}


TEST_F(Gen4StateProcessorCacheTest, DeleteOfNullDoesNothingAndASecondReferenceKeepsTheObject)
{
    Manager* none = nullptr;
    Manager::Delete(none);
    EXPECT_EQ(none, nullptr);
    ASSERT_EQ(Manager::Create(StateProcessor(), manager), 1u);
    // Now there are two references. Delete drops one and nulls only the pointer it was given, so
    // the alias stays valid with a count of 1 and the caches are still there.
    manager->Acquire();
    Manager* alias = manager;
    Manager::Delete(manager);
    EXPECT_EQ(manager, nullptr);
    EXPECT_EQ(alias->GetRefCount(), 1u);
    EXPECT_NE(alias->SetupKernelProgramCache(), nullptr);
    Manager::Delete(alias);
}

TEST_F(Gen4StateProcessorCacheTest, AMemoryManagerThatCannotBeMadeEndsCreate)
{
    // An emptied row gives family 7 nothing to construct. Create then answers 2, not the 8 used
    // for lack of memory, and hands out no object.
    doubles.Table().indirectStateMemoryManager.families[7] = {};
    EXPECT_EQ(Manager::Create(StateProcessor(), manager), 2u);
    EXPECT_EQ(manager, nullptr);
}

// Under allocation failure Create answers 8 with no object; the caches made before the
// failure are always the first rows of the table, and the half-made object's destruction
// leaves nothing behind.
TEST_F(Gen4StateProcessorCacheTest, CreateUnderAllocationFailureMakesTheCachesInTableOrder)
{
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            // Allocated and referenced before the failure is armed, so only the allocations inside
            // Initialize can be made to fail.
            Probe* made = new Probe(StateProcessor());
            ASSERT_NE(made, nullptr);
            made->Acquire();
            p.Arm();
            const RETVAL result = made->Initialize();
            // Disarmed before the facts are gathered, because AllFacts builds a vector and its
            // allocation must not be the one that fails. The flag tells whether the armed failure
            // was actually hit.
            const bool failed = p.Disarm();
            const std::vector<RowFacts> facts = AllFacts(*made, AllRows());
            unsigned int prefix = 0;
            // Counts the made caches from row 1 up to the first gap. If rows 1 to 3 exist and row
            // 4 does not, prefix is 3, and the loop below then insists that rows 5 to 25 are
            // missing as well.
            while (prefix < facts.size() && facts[prefix].made)
            {
                ++prefix;
            }
            for (unsigned int i = prefix; i < facts.size(); ++i)
            {
                EXPECT_FALSE(facts[i].made) << "row " << i + 1 << " made after a missing row";
            }
            if (result == 1u)
            {
                EXPECT_EQ(prefix, kGen4StateCacheCount);
                EXPECT_NE(made->IndirectStateMemoryManager(), nullptr);
            }
            else
            {
                EXPECT_TRUE(failed);
                EXPECT_EQ(result, 8u);
                // The memory manager is made after the caches, so whichever allocation failed, it
                // must be missing.
                EXPECT_EQ(made->IndirectStateMemoryManager(), nullptr);
            }
            made->Release();
        });
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            // A non-null start value shows that Create itself writes null on failure. It is never
            // dereferenced, as Create overwrites it before out is used.
            Manager* out = reinterpret_cast<Manager*>(1);
            p.Arm();
            const RETVAL result = Manager::Create(StateProcessor(), out);
            p.Disarm();
            if (result == 1u)
            {
                // An ASSERT inside the lambda returns from the lambda only. It ends this step, not
                // the whole test.
                ASSERT_NE(out, nullptr);
                EXPECT_NE(out->SystemInstructionPointerCache(), nullptr);
            }
            else
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(out, nullptr);
            }
            Manager::Delete(out);
        });
}

namespace
{
// The hooks of each kind whose objects get a pipeline set, in the order of the arrays.
struct ObjectHooks
{
    // The hooks are held as member pointers of the base class, so one table can drive the tests
    // for every kind through the same two signatures.
    GEN4_STATE_OBJECT_KIND kind;
    RETVAL (CStateProcessorCache::*create)(unsigned int);
    void (CStateProcessorCache::*destroy)(unsigned int);
};
// Both hook tests loop over this table, so a kind added here gets the growth, repeat, delete and
// out-of-memory checks without further code.
const ObjectHooks kObjectHooks[] = {
    {GEN4_STATE_OBJECT_VERTEX_SHADER, &CStateProcessorCache::CreateVertexShader,
     &CStateProcessorCache::DeleteVertexShader},
    {GEN4_STATE_OBJECT_GEOMETRY_SHADER, &CStateProcessorCache::CreateGeometryShader,
     &CStateProcessorCache::DeleteGeometryShader},
    {GEN4_STATE_OBJECT_PIXEL_SHADER, &CStateProcessorCache::CreatePixelShader,
     &CStateProcessorCache::DeletePixelShader},
    {GEN4_STATE_OBJECT_SAMPLER_STATE, &CStateProcessorCache::CreateSamplerState,
     &CStateProcessorCache::DeleteSamplerState},
    {GEN4_STATE_OBJECT_STREAM_OUTPUT, &CStateProcessorCache::CreateStreamOutput,
     &CStateProcessorCache::DeleteStreamOutput},
};

// The number of elements of the kind's state array that hold a set.
unsigned int SetsOf(Probe& p, GEN4_STATE_OBJECT_KIND kind)
{
    unsigned int sets = 0;
    const CStateProcessorCache::CHandleSetArray& array = p.StateArray(kind);
    // Walks the current size, not a fixed 256, because creating an object with a high handle makes
    // the array grow.
    for (unsigned int i = 0; i < array.GetSize(); ++i)
    {
        sets += array.GetElement(i) != nullptr ? 1 : 0;
    }
    return sets;
}
} // namespace

TEST_F(Gen4StateProcessorCacheTest, ACreateHookMakesTheObjectsEmptyPipelineSetInItsKindsArray)
{
    Probe* p = MakeProbe();
    ASSERT_NE(p, nullptr);
    for (const ObjectHooks& hooks : kObjectHooks)
    {
        const GEN4_STATE_OBJECT_KIND kind = hooks.kind;
        SCOPED_TRACE(kind);
        // Handle 300 lies beyond the 256 elements the array was made with: it grows.
        for (unsigned int handle : {3u, 300u})
        {
            EXPECT_EQ((p->*hooks.create)(handle), 1u);
            const CStateProcessorCache::CHandleSet* set = p->StateArray(kind).GetElement(handle);
            ASSERT_NE(set, nullptr) << handle;
            EXPECT_TRUE(set->IsEmpty());
            // The array holds the only reference, which is why dropping the element is enough to
            // free the set.
            EXPECT_EQ(set->GetRefCount(), 1u);
            // Told again of the same handle: the same set.
            EXPECT_EQ((p->*hooks.create)(handle), 1u);
            EXPECT_EQ(p->StateArray(kind).GetElement(handle), set);
        }
        // Handles 3 and 300 both have a set, so growing the array kept the earlier element and the
        // repeated calls added none.
        EXPECT_EQ(SetsOf(*p, kind), 2u);
        // The delete hook drops the object's set (its pipelines are freed with it).
        (p->*hooks.destroy)(3);
        EXPECT_EQ(p->StateArray(kind).GetElement(3), nullptr);
        // The set of handle 300 must survive the deletion of handle 3.
        EXPECT_EQ(SetsOf(*p, kind), 1u);
        EXPECT_EQ(p->CacheArray(kind).GetElement(3), nullptr);
    }
    // Each kind has an array of its own.
    EXPECT_EQ(p->StateArray(GEN4_STATE_OBJECT_PIXEL_SHADER).GetElement(4), nullptr);
    // Surface states need nothing of the cache.
    EXPECT_EQ(p->CreateSurfaceState(5), 1u);
    p->DeleteSurfaceState(5);
    EXPECT_FALSE(p->FreeSystemMemory());
    EXPECT_FALSE(p->FreeVideoMemory());
}

TEST_F(Gen4StateProcessorCacheTest, ACreateHookOutOfMemoryGivesEightAndRecordsNothing)
{
    Probe* p = MakeProbe();
    ASSERT_NE(p, nullptr);
    for (const ObjectHooks& hooks : kObjectHooks)
    {
        const GEN4_STATE_OBJECT_KIND kind = hooks.kind;
        SCOPED_TRACE(kind);
        unsigned int refused = 0;
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& point)
            {
                point.Arm();
                // Handle 400 lies beyond the 256 elements the array starts with, so the first call
                // finds an array too small for it.
                const RETVAL result = (p->*hooks.create)(400);
                if (point.Disarm())
                {
                    EXPECT_EQ(result, 8u);
                    EXPECT_EQ(SetsOf(*p, kind), 0u);
                    ++refused;
                }
                else
                {
                    EXPECT_EQ(result, 1u);
                    EXPECT_EQ(SetsOf(*p, kind), 1u);
                }
                // Each step starts from an array without the set.
                CStateProcessorCache::DeleteStateArray(p->StateArray(kind));
            });
        // Guards against an empty pass: if no allocation had been refused, the checks for 8 would
        // never have run.
        EXPECT_GT(refused, 0u);
    }
}

// The Gen4 state processor makes its cache through the built-in factory row, and the cache its
// indirect-state memory manager through the manager's built-in row.
TEST(Gen4StateProcessorCacheFactory, TheStateProcessorOfEachFamilyMakesTheGen4Cache)
{
    for (unsigned int family : {3u, 4u, 6u, 7u})
    {
        SCOPED_TRACE(family);
        gfxtest::Gen4StateProcessorHarness h(family);
        // The row has to be put in the table before Create, which is when the state processor
        // makes its cache.
        h.Table().stateProcessorCache = DefaultInterfaceFactoryTable().stateProcessorCache;
        ASSERT_EQ(h.Create(), 1u);
        CGen4PrivateStateProcessor* sp = h.StateProcessor();
        const Manager* manager = dynamic_cast<const Manager*>(sp->StateProcessorCache());
        ASSERT_NE(manager, nullptr);
        // Compares with the pointer converted to the base class, the type under which the cache
        // keeps its state processor.
        EXPECT_EQ(manager->StateProcessor(), static_cast<CPrivateStateProcessor*>(sp));
        EXPECT_EQ(manager->GetRefCount(), 1u);
        ASSERT_NE(manager->IndirectStateMemoryManager(), nullptr);
        EXPECT_NE(
            dynamic_cast<CGen4IndirectStateMemoryManager*>(manager->IndirectStateMemoryManager()),
            nullptr);
        const std::vector<RowFacts> facts = AllFacts(*manager, AllRows());
        const std::vector<RowFacts> expected = ExpectedTable();
        for (unsigned int i = 0; i < kGen4StateCacheCount; ++i)
        {
            EXPECT_EQ(facts[i], expected[i]);
        }
    }
}

TEST(Gen4StateProcessorCacheFactory, TheStateProcessorsObjectsReachTheCachesHooks)
{
    gfxtest::Gen4StateProcessorHarness h;
    // Makes the state processor build a Probe in place of the plain cache, for whichever family
    // the harness uses. The static_cast below is valid only because of this row.
    h.Table().stateProcessorCache =
        gfxtest::EveryFamilyRow<Probe, CStateProcessorCache, CPrivateStateProcessor>("Probe");
    ASSERT_EQ(h.Create(), 1u);
    CGen4PrivateStateProcessor* sp = h.StateProcessor();
    Probe& probe = *static_cast<Probe*>(sp->StateProcessorCache());

    CSamplerState* raw = nullptr;
    ASSERT_EQ(CSamplerState::Create(SAMPLER_STATE_TYPE_STATIC, raw), RETVAL_SUCCESS);
    gfxtest::Ref<CSamplerState> sampler(raw);
    const unsigned int handle = sp->CreateSamplerState(sampler.get());
    ASSERT_NE(handle, 0u);
    EXPECT_NE(probe.StateArray(GEN4_STATE_OBJECT_SAMPLER_STATE).GetElement(handle), nullptr);
    gfxtest::Ref<CVertexShader> shader = gfxtest::MakeShader<CVertexShader>();
    const unsigned int vs = sp->CreateVertexShader(shader.get());
    ASSERT_NE(vs, 0u);
    EXPECT_NE(probe.StateArray(GEN4_STATE_OBJECT_VERTEX_SHADER).GetElement(vs), nullptr);
    // The handle of a vertex shader must reach the vertex shader array alone. A hook wired to the
    // wrong kind would leave a set here.
    EXPECT_EQ(probe.StateArray(GEN4_STATE_OBJECT_PIXEL_SHADER).GetElement(vs), nullptr);

    sp->DeleteVertexShader(vs);
    sp->DeleteSamplerState(handle);
}

TEST(Gen4StateProcessorCacheFactory,
     EveryAllocationFailureOfTheStateProcessorWithItsCacheGivesEight)
{
    gfxtest::Gen4StateProcessorHarness h;
    h.Table().stateProcessorCache = DefaultInterfaceFactoryTable().stateProcessorCache;
    ASSERT_EQ(h.Create(), 1u);
    // The baseline is taken after the harness has made its own state processor. Each step creates
    // and deletes a second one, so the count must return to this value.
    const size_t live = h.ghal.LiveAllocations();
    unsigned int refused = 0;
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& point)
        {
            CPrivateStateProcessor* sp = nullptr;
            point.Arm();
            const RETVAL result = CPrivateStateProcessor::Create(h.Context(), sp);
            // Both conditions are needed, because an allocation can fail and creation still
            // succeed. Such a step goes to the else branch and must deliver a complete object.
            if (point.Disarm() && result != 1u)
            {
                EXPECT_EQ(result, 8u) << "allocation " << point.Step();
                EXPECT_EQ(sp, nullptr);
                ++refused;
            }
            else
            {
                ASSERT_EQ(result, 1u);
                const Manager* manager = dynamic_cast<const Manager*>(sp->StateProcessorCache());
                ASSERT_NE(manager, nullptr);
                EXPECT_NE(manager->IndirectStateMemoryManager(), nullptr);
                EXPECT_NE(manager->GetCache<25>(), nullptr);
            }
            // Runs on both paths: sp is null after a refusal and a full object otherwise, and the
            // allocation count is compared only after this.
            CPrivateStateProcessor::Delete(sp);
            EXPECT_EQ(h.ghal.LiveAllocations(), live) << "allocation " << point.Step();
        });
    // More refusals than there are caches: a count of 25 or fewer would mean that the failures did
    // not reach through the making of the whole table and beyond.
    EXPECT_GT(refused, static_cast<unsigned int>(kGen4StateCacheCount));
}
