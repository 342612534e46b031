// Tests of the Gen4 software state contexts: the initial values of a fresh context, field by
// field, the five dirty-flag groups when a context is installed, switched to and reset, the
// handle table (handles, reuse, growth, a failed creation), copying and deleting contexts, and
// the heap fields of the state-base-address image.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/api/CPrivateResource.h"
#include "GHAL3D/api/CPrivateResourceManager.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "support/AllocFailure.h"
#include "support/Gen4StateProcessorFixture.h"
#include "support/IndirectStateDoubles.h"
#include "support/PackedValue.h"

using namespace GHAL3D;
using gfxtest::Gen4StateProcessorHarness;

namespace
{
const unsigned int kFamilies[] = {3, 4, 6, 7};

constexpr uint64_t kAll = ~uint64_t(0);
constexpr uint64_t kBindPipelineReset = 0x0FFFFFFF00003F1Full;
constexpr uint64_t kVertexBufferMask = 0x1FFFF; // 17 hardware vertex buffers

// One field of the Gen4 API block with the bytes a fresh context holds in it.
struct InitialField
{
    const char* name;
    size_t offset;
    std::vector<uint8_t> bytes;
};

template <class T> std::vector<uint8_t> Bytes(const T& value, unsigned int count = 1)
{
    std::vector<uint8_t> bytes;
    for (unsigned int i = 0; i < count; ++i)
    {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), p, p + sizeof(T));
    }
    return bytes;
}

std::vector<uint8_t> Sequence(unsigned int count)
{
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < count; ++i)
    {
        const std::vector<uint8_t> word = Bytes(i);
        bytes.insert(bytes.end(), word.begin(), word.end());
    }
    return bytes;
}

std::vector<uint8_t> Extents()
{
    const float unit[4] = {-1.0f, 1.0f, -1.0f, 1.0f};
    std::vector<uint8_t> bytes;
    for (unsigned int v = 0; v < 16; ++v)
    {
        const std::vector<uint8_t> one = Bytes(unit);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
}

#define GEN4_FIELD(field) #field, offsetof(SGen4ApiState, field)

// The fields of the Gen4 API block a fresh context does not hold at 0, with their initial
// values; every other byte of the block is 0 (the Gen4 API dirty flags included: they are set
// when a context is installed).
std::vector<InitialField> InitialFields(unsigned int family)
{
    return {
        {GEN4_FIELD(DefaultFogInterpolationMode), Bytes(uint32_t(3))},
        {GEN4_FIELD(DefaultPrimaryColor), Bytes(1.0f, 4)},
        {GEN4_FIELD(DefaultSecondaryColor), Bytes(1.0f, 4)},
        {GEN4_FIELD(ColorBlendDestinationFactor), Bytes(uint32_t(1))},
        {GEN4_FIELD(IndependentAlphaBlendSourceFactor), Bytes(uint32_t(1))},
        {GEN4_FIELD(ColorWriteEnable), Bytes(uint8_t(1))},
        {GEN4_FIELD(TextureCoordinateBinding), Sequence(16)},
        {GEN4_FIELD(RenderTargetComponentWriteEnables), Bytes(uint8_t(1), 32)},
        {GEN4_FIELD(MonochromeFilterWidth), Bytes(uint32_t(1))},
        {GEN4_FIELD(MonochromeFilterHeight), Bytes(uint32_t(1))},
        {GEN4_FIELD(BindPipelineDirtyFlags), Bytes(kBindPipelineReset)},
        {GEN4_FIELD(ConstantBufferSizeLowerBound), Bytes(uint32_t(family == 7 ? 1 : 0))},
        {GEN4_FIELD(ConstantBufferSizeUpperBound), Bytes(uint32_t(1312))},
        {GEN4_FIELD(GuardBand), Extents()},
        {GEN4_FIELD(ClipperViewportExtents), Extents()},
        {GEN4_FIELD(VertexPositionSpace), Bytes(uint32_t(1))},
        {GEN4_FIELD(StatisticsMode), Bytes(uint32_t(511))},
        {GEN4_FIELD(PointWidthFromState), Bytes(uint8_t(1))},
    };
}
#undef GEN4_FIELD

// The direct-state dirty flags InitializeContext gives a context of the family: bits 0 to 50
// but 31 on family 7, 0 to 47 but 31 on families 4 and 6, 0 to 42 but 30 and 31 on family 3.
uint64_t InitialDirectStateFlags(unsigned int family)
{
    auto bits = [](unsigned int last) { return (uint64_t(1) << (last + 1)) - 1; };
    switch (family)
    {
    case 7:
        return bits(50) & ~(uint64_t(1) << 31);
    case 3:
        return bits(42) & ~(uint64_t(3) << 30);
    default:
        return bits(47) & ~(uint64_t(1) << 31);
    }
}

// Clears all five dirty groups of a context.
void ClearDirtyGroups(SGen4StateProcessorContext& c)
{
    c.Public.SetApiDirtyFlags(0);
    c.Public.vertexBufferDirtyMask = 0;
    c.Gen4.Gen4DirtyFlags = 0;
    c.Gen4.BindPipelineDirtyFlags = 0;
    c.SetDirectStateDirtyFlags(0, 0);
    c.SetDirectStateDirtyFlags(1, 0);
    c.SetIndirectStateDirtyFlags(0);
}

// All five groups as ResetDirtyFlags leaves them.
void ExpectAllDirty(const SGen4StateProcessorContext& c)
{
    EXPECT_EQ(c.Public.GetApiDirtyFlags(), kAll);
    EXPECT_EQ(c.Public.vertexBufferDirtyMask, kVertexBufferMask);
    EXPECT_EQ(PackedValue(c.Gen4.Gen4DirtyFlags), kAll);
    EXPECT_EQ(PackedValue(c.Gen4.BindPipelineDirtyFlags), kBindPipelineReset);
    EXPECT_EQ(c.GetDirectStateDirtyFlags(0), kAll);
    EXPECT_EQ(c.GetDirectStateDirtyFlags(1), 0u);
    EXPECT_EQ(c.GetIndirectStateDirtyFlags(), kAll);
}

void ExpectNoneDirty(const SGen4StateProcessorContext& c)
{
    EXPECT_EQ(c.Public.GetApiDirtyFlags(), 0u);
    EXPECT_EQ(c.Public.vertexBufferDirtyMask, 0u);
    EXPECT_EQ(PackedValue(c.Gen4.Gen4DirtyFlags), 0u);
    EXPECT_EQ(PackedValue(c.Gen4.BindPipelineDirtyFlags), 0u);
    EXPECT_EQ(c.GetDirectStateDirtyFlags(0), 0u);
    EXPECT_EQ(c.GetIndirectStateDirtyFlags(), 0u);
}

class Gen4Context : public ::testing::TestWithParam<unsigned int>
{
protected:
    void SetUp() override { ASSERT_EQ(h.Create(), 1u); }

    CGen4PrivateStateProcessor& SP() const { return *h.StateProcessor(); }
    SGen4StateProcessorContext& Of(unsigned int handle) const
    {
        return *SP().GetSWStateContext(handle);
    }

    Gen4StateProcessorHarness h{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Families, Gen4Context, ::testing::ValuesIn(kFamilies));
} // namespace

TEST_P(Gen4Context, AFreshContextHoldsTheInitialValuesFieldByField)
{
    const unsigned int handle = SP().CreateSWStateContext();
    ASSERT_EQ(handle, 2u);
    const SGen4StateProcessorContext& c = Of(handle);

    // The Gen4 API block.
    const uint8_t* block = reinterpret_cast<const uint8_t*>(&c.Gen4);
    std::vector<bool> covered(sizeof(SGen4ApiState), false);
    for (const InitialField& field : InitialFields(GetParam()))
    {
        for (size_t b = 0; b < field.bytes.size(); ++b)
        {
            EXPECT_EQ(block[field.offset + b], field.bytes[b]) << field.name << " byte " << b;
            covered[field.offset + b] = true;
        }
    }
    for (size_t b = 0; b < sizeof(SGen4ApiState); ++b)
    {
        if (!covered[b])
        {
            EXPECT_EQ(block[b], 0u) << "Gen4 API block byte " << b << " is not 0";
        }
    }

    // The tail and what follows it.
    EXPECT_EQ(c.Tail.DepthBufferResolveType, 1u);
    EXPECT_EQ(c.Tail.DepthBufferResolveEnable, 0u);
    EXPECT_EQ(c.Tail.Clear128BitPerPixelEnable, 0u);
    for (uint8_t byte : c.Reserved)
    {
        ASSERT_EQ(byte, 0u);
    }

    // The public part: its own initial values, the dirty-block pointer at the context's own
    // direct-state flags, the vertex-buffer dirty mask and the processor's buffers.
    EXPECT_EQ(c.Public.hardwareDirtyFlags,
              reinterpret_cast<const uint8_t*>(c.Hardware.DirectStateDirtyFlags));
    EXPECT_EQ(c.Public.vertexBufferDirtyMask, kVertexBufferMask);
    EXPECT_EQ(c.Public.GetApiDirtyFlags(), 0u);
    EXPECT_EQ(c.Public.frontWinding, 1u);
    EXPECT_EQ(c.Public.cullMode, 1u);
    EXPECT_EQ(c.Public.pointWidthMin, 0.125f);
    EXPECT_EQ(c.Public.pointWidthMax, 255.875f);
    EXPECT_EQ(c.Public.vertexElementBindings[31], 31u);
    EXPECT_EQ(c.Public.primitiveIdBuffer, SP().GetPrimitiveIdBufferHandle());

    // The hardware images are the family's defaults, with its initial dirty flags.
    G4HDL::S3DStateContext defaults;
    std::memset(&defaults, 0, sizeof(defaults));
    G4HDL::InitializeContext(h.ghal.GlobalData(), PLATFORM{10, 7, GetParam()},
                             static_cast<GHAL3D_DRIVER_MODEL_TYPE>(1), &defaults);
    EXPECT_EQ(std::memcmp(&c.Hardware, &defaults, sizeof(defaults)), 0);
    EXPECT_EQ(c.GetDirectStateDirtyFlags(0), InitialDirectStateFlags(GetParam()));
    EXPECT_EQ(c.GetDirectStateDirtyFlags(1), 0u);
    EXPECT_EQ(c.GetIndirectStateDirtyFlags(), 0xFFFFFFFFFFFF003Full);
}

TEST_P(Gen4Context, InstallingAContextMarksItsGenericGen4AndBindPipelineFlags)
{
    // Context 1 was installed by Initialize.
    EXPECT_EQ(Of(1).Public.GetApiDirtyFlags(), 0x00000000FFFFFFFFull);
    EXPECT_EQ(PackedValue(Of(1).Gen4.Gen4DirtyFlags), kAll);
    EXPECT_EQ(PackedValue(Of(1).Gen4.BindPipelineDirtyFlags), kBindPipelineReset);

    // Whatever the flags held: the generic ones become 0x00000000FFFFFFFF.
    SGen4StateProcessorContext& c = Of(1);
    ClearDirtyGroups(c);
    c.Public.SetApiDirtyFlags(0xFFFFFFFF00000000ull);
    EXPECT_EQ(SP().SetStateProcessorContext(&c), 1u);
    EXPECT_EQ(c.Public.GetApiDirtyFlags(), 0x00000000FFFFFFFFull);
    EXPECT_EQ(PackedValue(c.Gen4.Gen4DirtyFlags), kAll);
    EXPECT_EQ(PackedValue(c.Gen4.BindPipelineDirtyFlags), kBindPipelineReset);
    EXPECT_EQ(c.GetDirectStateDirtyFlags(0), 0u) << "installing leaves the hardware flags";
    EXPECT_EQ(c.GetIndirectStateDirtyFlags(), 0u);
    EXPECT_EQ(SP().Gen4StateProcessorContext(), &c);

    // The vertex position space is read from the current context.
    EXPECT_EQ(static_cast<unsigned int>(SP().GetVertexPositionSpace()), 1u);
    c.Gen4.VertexPositionSpace = 0;
    EXPECT_EQ(static_cast<unsigned int>(SP().GetVertexPositionSpace()), 0u);
}

TEST_P(Gen4Context, SwitchingToAnotherContextResetsAllFiveDirtyGroups)
{
    CGen4PrivateStateProcessor& sp = SP();
    SGen4StateProcessorContext& first = Of(1);
    ClearDirtyGroups(first);

    // The default context and handles without a context are refused; the current one is
    // already installed and nothing is marked.
    EXPECT_EQ(sp.SetSWStateContext(0), 0u);
    EXPECT_EQ(sp.SetSWStateContext(2), 0u);
    EXPECT_EQ(sp.SetSWStateContext(0xFFFFFFFFu), 0u);
    EXPECT_EQ(sp.SetSWStateContext(1), 1u);
    EXPECT_EQ(sp.GetCurrentSWStateHandle(), 1u);
    ExpectNoneDirty(first);

    const unsigned int second = sp.CreateSWStateContext();
    ASSERT_EQ(second, 2u);
    ClearDirtyGroups(Of(second));
    EXPECT_EQ(sp.SetSWStateContext(second), 1u);
    EXPECT_EQ(sp.GetCurrentSWStateHandle(), second);
    EXPECT_EQ(sp.CurrentSWStateContext(), &Of(second));
    EXPECT_EQ(static_cast<void*>(sp.StateProcessorContext()), &Of(second));
    EXPECT_EQ(sp.Gen4StateProcessorContext(), &Of(second));
    ExpectAllDirty(Of(second));
    ExpectNoneDirty(first);

    // ResetDirtyFlags on its own does the same to the current context.
    ClearDirtyGroups(Of(second));
    EXPECT_EQ(sp.ResetDirtyFlags(), 1u);
    ExpectAllDirty(Of(second));
}

TEST_P(Gen4Context, HandlesStartAtTwoAndADeletedHandleIsNotHandedOutAgain)
{
    CGen4PrivateStateProcessor& sp = SP();
    EXPECT_EQ(sp.CreateSWStateContext(), 2u);
    EXPECT_EQ(sp.CreateSWStateContext(), 3u);
    EXPECT_EQ(sp.CreateSWStateContext(), 4u);

    sp.DeleteSWStateContext(3);
    EXPECT_EQ(sp.GetSWStateContext(3), nullptr);
    sp.DeleteSWStateContext(3); // an empty slot: ignored
    sp.DeleteSWStateContext(2);
    sp.DeleteSWStateContext(0);  // the default context is never deleted
    sp.DeleteSWStateContext(99); // beyond the table: ignored, the table does not grow
    EXPECT_NE(sp.GetSWStateContext(0), nullptr);
    EXPECT_EQ(sp.SWStateContexts().GetSize(), 5u);
    EXPECT_EQ(sp.SWStateContexts().GetMaxSize(), 32u);

    // A stale handle never names a context made later.
    EXPECT_EQ(sp.CreateSWStateContext(), 5u);
    EXPECT_EQ(sp.CreateSWStateContext(), 6u);
    EXPECT_EQ(sp.GetSWStateContext(2), nullptr);
    EXPECT_EQ(sp.GetSWStateContext(3), nullptr);
}

TEST_P(Gen4Context, TheTableGrowsByDoublingOrToTheNextMultipleOfThirtyTwo)
{
    // Index 40 in a table of capacity 32: twice the capacity suffices.
    CGen4PrivateStateProcessor& sp = SP();
    ASSERT_EQ(sp.SWStateContexts().GetMaxSize(), 32u);
    ASSERT_TRUE(sp.CreateSWState(40));
    EXPECT_EQ(sp.SWStateContexts().GetMaxSize(), 64u);
    EXPECT_EQ(sp.SWStateContexts().GetSize(), 41u);
    EXPECT_EQ(sp.GetSWStateContext(39), nullptr);
    EXPECT_NE(sp.GetSWStateContext(40), nullptr);
    // The high-water mark rose past it.
    EXPECT_EQ(sp.CreateSWStateContext(), 41u);

    // Index 70 in a table of capacity 32: twice is too small, so (70 + 32) rounded down to a
    // multiple of 32.
    CPrivateStateProcessor* other = nullptr;
    ASSERT_EQ(CPrivateStateProcessor::Create(h.Context(), other), 1u);
    CGen4PrivateStateProcessor& second = *static_cast<CGen4PrivateStateProcessor*>(other);
    ASSERT_TRUE(second.CreateSWState(70));
    EXPECT_EQ(second.SWStateContexts().GetMaxSize(), 96u);
    EXPECT_EQ(second.SWStateContexts().GetSize(), 71u);
    CPrivateStateProcessor::Delete(other);
}

TEST_P(Gen4Context, AFailedCreationGivesItsHandleBack)
{
    // From the high-water mark, also after a deletion (which does not free its handle): after a
    // refusal the next creation hands out the same handle.
    for (bool deleted : {false, true})
    {
        SCOPED_TRACE(deleted ? "after a deletion" : "nothing deleted");
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                Gen4StateProcessorHarness fresh(GetParam());
                ASSERT_EQ(fresh.Create(), 1u);
                CGen4PrivateStateProcessor& sp = *fresh.StateProcessor();
                if (deleted)
                {
                    ASSERT_EQ(sp.CreateSWStateContext(), 2u);
                    ASSERT_EQ(sp.CreateSWStateContext(), 3u);
                    sp.DeleteSWStateContext(2);
                }
                const unsigned int expected = deleted ? 4 : 2;
                p.Arm();
                const unsigned int handle = sp.CreateSWStateContext();
                if (p.Disarm())
                {
                    EXPECT_EQ(handle, 0u);
                    EXPECT_EQ(sp.CreateSWStateContext(), expected);
                }
                else
                {
                    EXPECT_EQ(handle, expected);
                }
            });
    }
}

TEST_P(Gen4Context, CopyingTakesTheSourcesStateAndReferences)
{
    CGen4PrivateStateProcessor& sp = SP();
    CBufferResource* resource = nullptr;
    ASSERT_EQ(CBufferResource::Create(nullptr, 7, 4096, 0, resource), 1u);
    const unsigned int source = sp.CreateSWStateContext();
    ASSERT_EQ(sp.SetSWStateContext(source), 1u);
    sp.SetVertexBuffer(0, resource);
    Of(source).Gen4.FogDensity = 2.5f;
    EXPECT_EQ(resource->GetRefCount(), 2u);
    ASSERT_EQ(sp.SetSWStateContext(1), 1u);

    // Refused: the default context, a handle without context, the current context itself.
    EXPECT_EQ(sp.CopySWStateContext(0), 0u);
    EXPECT_EQ(sp.CopySWStateContext(99), 0u);
    EXPECT_EQ(sp.CopySWStateContext(1), 0u);

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        EXPECT_EQ(sp.CopySWStateContext(source), 1u);
        SGen4StateProcessorContext& current = Of(1);
        EXPECT_EQ(sp.GetCurrentSWStateHandle(), 1u);
        EXPECT_EQ(sp.Gen4StateProcessorContext(), &current);
        EXPECT_EQ(PackedValue(current.Gen4.FogDensity), 2.5f);
        EXPECT_EQ(current.Public.vertexBuffers[0], resource);
        EXPECT_EQ(resource->GetRefCount(), 3u) << "one reference per context";
        EXPECT_EQ(current.Public.hardwareDirtyFlags,
                  reinterpret_cast<uint8_t*>(current.Hardware.DirectStateDirtyFlags));
        ExpectAllDirty(current);
    }

    sp.DeleteSWStateContext(source);
    EXPECT_EQ(resource->GetRefCount(), 2u);
    CBufferResource::Delete(resource); // the current context keeps the last reference
}

TEST_P(Gen4Context, DeletingTheCurrentContextMakesHandleOneCurrent)
{
    CGen4PrivateStateProcessor& sp = SP();
    const unsigned int handle = sp.CreateSWStateContext();
    ASSERT_EQ(sp.SetSWStateContext(handle), 1u);
    sp.DeleteSWStateContext(handle);
    EXPECT_EQ(sp.GetCurrentSWStateHandle(), 1u);
    EXPECT_EQ(sp.CurrentSWStateContext(), &Of(1));
    EXPECT_EQ(sp.Gen4StateProcessorContext(), &Of(1));

    // Deleting handle 1 while it is current leaves no context current.
    sp.DeleteSWStateContext(1);
    EXPECT_EQ(sp.CurrentSWStateContext(), nullptr);
    EXPECT_EQ(sp.Gen4StateProcessorContext(), nullptr);
    EXPECT_EQ(sp.StateProcessorContext(), nullptr);
    EXPECT_EQ(sp.SetSWStateContext(1), 0u);
    EXPECT_EQ(sp.CopySWStateContext(0), 0u);
    EXPECT_EQ(sp.ResetDirtyFlags(), 1u);
}

// ----- heap fields of the state-base-address image -----

namespace
{
// A 64 KiB private heap resource at graphics address 0x10000.
CPrivateResource* MakeHeap(Gen4StateProcessorHarness& h)
{
    CPrivateResource* heap = nullptr;
    EXPECT_EQ(CPrivateResource::Create(h.Context()->ResourceManager(), PRIVATE_RESOURCE_TYPE_STATE,
                                       0x10000, 0, heap, false),
              1u);
    if (heap != nullptr)
    {
        heap->SetGraphicsAddress(reinterpret_cast<void*>(uintptr_t(0x10000)));
    }
    return heap;
}

// Eight dwords with every address field and low part set, to see what is kept.
void FillBaseAddress(SGen4StateProcessorContext& c)
{
    for (uint32_t& dw : c.Hardware.IndirectStateBaseAddress.DW)
    {
        dw = 0xFFFFFABCu;
    }
    c.SetDirectStateDirtyFlags(0, 0);
}
} // namespace

TEST(Gen4StateBaseAddress, FamilySevenWritesTheHeapBoundsUnderDriverModelsOneAndThree)
{
    for (unsigned int model : {0u, 1u, 2u, 3u})
    {
        SCOPED_TRACE(model);
        Gen4StateProcessorHarness h(7, model);
        ASSERT_EQ(h.Create(), 1u);
        CGen4PrivateStateProcessor& sp = *h.StateProcessor();
        SGen4StateProcessorContext& c = *sp.CurrentSWStateContext();
        CPrivateResource* heap = MakeHeap(h);
        ASSERT_NE(heap, nullptr);
        FillBaseAddress(c);
        EXPECT_EQ(sp.SetGeneralStateHeap(heap), 1u);
        const bool writes = model == 1 || model == 3;
        // Base 0x10000 / 4096 = 0x10 in the general-state and instruction bases (dwords 1 and
        // 4); end 0x20000 / 4096 = 0x20 in their upper bounds (dwords 5 and 7).
        const uint32_t expected[8] = {
            0xFFFFFABCu, writes ? 0x00010ABCu : 0xFFFFFABCu, 0xFFFFFABCu,
            0xFFFFFABCu, writes ? 0x00010ABCu : 0xFFFFFABCu, writes ? 0x00020ABCu : 0xFFFFFABCu,
            0xFFFFFABCu, writes ? 0x00020ABCu : 0xFFFFFABCu};
        for (unsigned int d = 0; d < 8; ++d)
        {
            EXPECT_EQ(c.Hardware.IndirectStateBaseAddress.DW[d], expected[d]) << "dword " << d;
        }
        EXPECT_EQ(c.GetDirectStateDirtyFlags(0), uint64_t(1) << 40);
        CPrivateResource::Delete(heap);
    }
}

TEST(Gen4StateBaseAddress, OtherFamiliesClearTheGeneralStateBaseAndEveryFamilyTheSurfaceBase)
{
    for (unsigned int family : kFamilies)
    {
        SCOPED_TRACE(family);
        Gen4StateProcessorHarness h(family);
        ASSERT_EQ(h.Create(), 1u);
        CGen4PrivateStateProcessor& sp = *h.StateProcessor();
        SGen4StateProcessorContext& c = *sp.CurrentSWStateContext();
        CPrivateResource* heap = MakeHeap(h);
        if (family != 7)
        {
            // Twice: the flag is raised each time and the low bits stay.
            for (int round = 0; round < 2; ++round)
            {
                FillBaseAddress(c);
                EXPECT_EQ(sp.SetGeneralStateHeap(heap), 1u);
                EXPECT_EQ(c.Hardware.IndirectStateBaseAddress.DW[1], 0x00000ABCu);
                EXPECT_EQ(c.Hardware.IndirectStateBaseAddress.DW[4], 0xFFFFFABCu);
                EXPECT_EQ(c.GetDirectStateDirtyFlags(0), uint64_t(1) << 40);
            }
        }
        FillBaseAddress(c);
        EXPECT_EQ(sp.SetSurfaceStateHeap(heap), 1u);
        for (unsigned int d = 0; d < 8; ++d)
        {
            EXPECT_EQ(c.Hardware.IndirectStateBaseAddress.DW[d], d == 2 ? 0x00000ABCu : 0xFFFFFABCu)
                << "dword " << d;
        }
        EXPECT_EQ(c.GetDirectStateDirtyFlags(0), uint64_t(1) << 40);
        CPrivateResource::Delete(heap);
    }
}

// ----- the heap reprogramming behind ResetDirtyFlags -----

namespace
{
// An indirect-state memory manager that answers and counts SetHeapState and ResetAllHeaps.
class CountingManager : public gfxtest::TestIndirectStateMemoryManager
{
public:
    explicit CountingManager(CStateProcessorCache* cache) : TestIndirectStateMemoryManager(cache) {}
    RETVAL SetHeapState() override
    {
        ++heapStateCalls;
        return heapStateResult;
    }
    RETVAL ResetAllHeaps() override
    {
        ++resetCalls;
        return resetResult;
    }
    static inline unsigned int heapStateCalls = 0;
    static inline unsigned int resetCalls = 0;
    static inline RETVAL heapStateResult = RETVAL_SUCCESS;
    static inline RETVAL resetResult = RETVAL_SUCCESS;
};

// The cache double with a memory manager, made as the family cache's Initialize makes it.
class ManagedCache : public gfxtest::TestStateProcessorCache
{
public:
    explicit ManagedCache(CPrivateStateProcessor* sp) : TestStateProcessorCache(sp) {}
    RETVAL Initialize() override { return MakeManager(); }
};
} // namespace

TEST(Gen4DirtyFlags, ResetDirtyFlagsAndResetIndirectStateAnswerTheHeapReprogramming)
{
    Gen4StateProcessorHarness h;
    h.Table().stateProcessorCache =
        gfxtest::EveryFamilyRow<ManagedCache, CStateProcessorCache, CPrivateStateProcessor>(
            "ManagedCache");
    h.Table().indirectStateMemoryManager =
        gfxtest::EveryFamilyRow<CountingManager, CIndirectStateMemoryManager, CStateProcessorCache>(
            "CountingManager");
    ASSERT_EQ(h.Create(), 1u);
    CGen4PrivateStateProcessor& sp = *h.StateProcessor();
    ASSERT_NE(sp.StateProcessorCache()->IndirectStateMemoryManager(), nullptr);
    const unsigned int handle = sp.CreateSWStateContext();
    SGen4StateProcessorContext& c = *sp.GetSWStateContext(handle);

    // Switching reprograms the heaps; a failing reprogramming is ResetDirtyFlags' answer, with
    // the flags marked all the same.
    CountingManager::heapStateCalls = 0;
    CountingManager::heapStateResult = RETVAL_FLUSH | RETVAL_HEAP_FULL;
    EXPECT_EQ(sp.SetSWStateContext(handle), 1u);
    EXPECT_EQ(CountingManager::heapStateCalls, 1u);
    ClearDirtyGroups(c);
    EXPECT_EQ(sp.ResetDirtyFlags(), RETVAL_FLUSH | RETVAL_HEAP_FULL);
    ExpectAllDirty(c);

    // ResetIndirectState: the heaps first, then the flags; a failing heap reset stops it.
    CountingManager::heapStateResult = RETVAL_SUCCESS;
    CountingManager::heapStateCalls = 0;
    CountingManager::resetCalls = 0;
    ClearDirtyGroups(c);
    EXPECT_EQ(sp.ResetIndirectState(), 1u);
    EXPECT_EQ(CountingManager::resetCalls, 1u);
    EXPECT_EQ(CountingManager::heapStateCalls, 1u);
    ExpectAllDirty(c);
    CountingManager::resetResult = RETVAL_OUT_OF_VIDEO_MEMORY;
    ClearDirtyGroups(c);
    EXPECT_EQ(sp.ResetIndirectState(), RETVAL_OUT_OF_VIDEO_MEMORY);
    ExpectNoneDirty(c);
    CountingManager::resetResult = RETVAL_SUCCESS;
}
