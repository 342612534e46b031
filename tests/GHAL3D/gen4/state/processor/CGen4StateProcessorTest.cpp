// Tests of the Gen4 state processors' creation: the class the factory makes for each render-core
// family, what Initialize leaves (contexts, services, the primitive-ID and stream-output thread
// buffers), the capability records, and every way Initialize can fail.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/api/CPrivateResource.h"
#include "GHAL3D/gen4/state/processor/CGen4StateProcessorStream.h"
#include "GHAL3D/gen4/state/processor/CGen4_0StateProcessor.h"
#include "GHAL3D/gen4/state/processor/CGen4_5StateProcessor.h"
#include "GHAL3D/gen4/state/processor/CGen5StateProcessor.h"
#include "GHAL3D/gen4/state/processor/CGen5_75StateProcessor.h"
#include "GHAL3D/gen4/state/processor/Gen4ConversionTables.h"
#include "GHAL3D/shader/CGen4ShaderCompiler.h"
#include "support/AllocFailure.h"
#include "support/Gen4StateProcessorFixture.h"
#include "support/HalContext.h"
#include "support/StateCaps.h"

using namespace GHAL3D;
using gfxtest::Gen4StateProcessorHarness;

namespace
{
// These are the families for which the factory has a class. The list feeds both the plain loops
// and the parameterised suite, and its gaps matter: family 5 lies between 4 and 6 and yet gets no
// processor.
const unsigned int kFamilies[] = {3, 4, 6, 7};

// The surface-state handle of a context field, as a buffer state of the processor's table.
CBufferState* BufferStateOf(const CGen4PrivateStateProcessor& sp, unsigned int handle)
{
    // The cast is unchecked, so the handle must name a buffer state and not some other kind of
    // surface state. Callers assert that the result is not null before they use it.
    return static_cast<CBufferState*>(sp.GetSurfaceState(handle));
}

// The bytes of a private resource.
std::vector<unsigned char> BytesOf(CSurfaceResource* resource)
{
    CPrivateResource* privateResource = static_cast<CPrivateResource*>(resource);
    const unsigned char* cpu = static_cast<const unsigned char*>(privateResource->Lock(kLockWrite));
    // The bytes are copied into a vector whose length is the size the resource reports. Comparing
    // it with a vector of 16 zeros therefore checks size and content in one step.
    return std::vector<unsigned char>(cpu, cpu + privateResource->GetSize());
}

// A cache double that refuses the refused-th surface state it is told of (none for 0).
struct RefusingCache : gfxtest::StateCacheDouble
{
    explicit RefusingCache(CPrivateStateProcessor* sp) : StateCacheDouble(sp)
    {
        // The refusal is armed in the constructor because the cache is made inside the processor's
        // Create, which goes on to register its buffers before the test could reach this object.
        RefuseNth(gfxtest::CacheKind::SurfaceState, refused);
    }
    // The count is static because the factory builds the cache from the processor pointer alone.
    // It outlives each cache, so a test has to set it before every Create, to 0 when nothing is to
    // be refused.
    static inline unsigned int refused = 0;
};

// Creates a second state processor of the active table on the harness's context: its result,
// with the processor deleted again; the allocation count and the front end's live memory must
// be where they were when it fails.
RETVAL CreateAndDelete(Gen4StateProcessorHarness& h)
{
    CPrivateStateProcessor* sp = nullptr;
    const RETVAL result = CPrivateStateProcessor::Create(h.Context(), sp);
    // The out pointer and the result have to agree: a failed Create leaves null, a successful one
    // leaves a processor.
    EXPECT_EQ(sp != nullptr, Succeeded(result));
    // This runs after a failed Create as well, when sp is null.
    CPrivateStateProcessor::Delete(sp);
    return result;
}
} // namespace

TEST(Gen4StateProcessorFactory, MakesTheClassOfEachFamily)
{
    for (unsigned int family : kFamilies)
    {
        SCOPED_TRACE(family);
        Gen4StateProcessorHarness h(family);
        ASSERT_EQ(h.Create(), 1u);
        CPrivateStateProcessor* sp = h.Context()->StateProcessor();
        // Each cast is checked in both directions. For family 6 the CGen5_5StateProcessor cast
        // must succeed and the other three must give null, so a class that derived from another
        // family's class would fail here too.
        EXPECT_EQ(dynamic_cast<CGen4_0StateProcessor*>(sp) != nullptr, family == 3);
        EXPECT_EQ(dynamic_cast<CPellwinGAStateProcessor*>(sp) != nullptr, family == 4);
        EXPECT_EQ(dynamic_cast<CGen5_5StateProcessor*>(sp) != nullptr, family == 6);
        EXPECT_EQ(dynamic_cast<CGen5_75StateProcessor*>(sp) != nullptr, family == 7);
        EXPECT_EQ(sp->GetRefCount(), 1u);
        EXPECT_EQ(sp->Context(), h.Context());
        EXPECT_FALSE(static_cast<CGen4PrivateStateProcessor*>(sp)->IsIndirectStateForcedDirty());
        if (family == 7)
        {
            // The HiZ and separate-stencil tables: 256 empty entries each, with their queues.
            const CGen5_75StateProcessor& f7 = *static_cast<CGen5_75StateProcessor*>(sp);
            // Both tables go through the same checks by way of a list of their addresses, so
            // neither is copied.
            for (const CGen5_75StateProcessor::CDepthResourceArray* table :
                 {&f7.HiZBufferResources(), &f7.SeparateStencilBufferResources()})
            {
                EXPECT_EQ(table->GetSize(), 256u);
                EXPECT_NE(table->GetFreeIndexQueue(), nullptr);
                for (unsigned int i = 0; i < 256; ++i)
                {
                    ASSERT_EQ(table->GetElement(i), nullptr);
                }
            }
        }
    }
}

TEST(Gen4StateProcessorFactory, OtherFamiliesGetNoProcessorAndTen)
{
    // The list takes the numbers on either side of the supported ones, such as 2, 5 and 8, and the
    // largest unsigned value, which would show a family used as a table index without a range
    // check.
    for (unsigned int family : {0u, 1u, 2u, 5u, 8u, 9u, 10u, 0xFFFFFFFFu})
    {
        SCOPED_TRACE(family);
        gfxtest::FakeGhalInterface ghal;
        gfxtest::HalDoubles doubles;
        gfxtest::OwnedContext context;
        ASSERT_EQ(gfxtest::CreateFrontEndContext(ghal.GlobalData(), family, context.p), 1u);
        // Only the state processor's row is set back to the built-in one, so Create goes through
        // the real choice by family.
        doubles.Table().stateProcessor = DefaultInterfaceFactoryTable().stateProcessor;
        // The count is taken once the context and the table stand, so that a difference afterwards
        // can come only from Create.
        const int64_t before = tSTD::AllocTest::Outstanding();
        CPrivateStateProcessor* sp = context->StateProcessor(); // a stale pointer
        // The result 10 is particular to a family without a class. The other failures tested here
        // give different values, such as 8 for a failed allocation and 2 for a cache whose memory
        // manager has no class.
        EXPECT_EQ(CPrivateStateProcessor::Create(context.p, sp), 10u);
        EXPECT_EQ(sp, nullptr);
        EXPECT_EQ(tSTD::AllocTest::Outstanding(), before);
    }
}

TEST(Gen4StateProcessorFactory, WithoutItsCacheClassTheProcessorIsNotKept)
{
    // The built-in cache row makes the family's cache, which fails with 2 when its
    // indirect-state memory manager has no class for the family.
    Gen4StateProcessorHarness h;
    // The harness's own processor is made first, while its table still holds the cache double. The
    // rows changed below affect only the second processor, which CreateAndDelete makes on the same
    // context.
    ASSERT_EQ(h.Create(), 1u);
    h.Table().stateProcessorCache = DefaultInterfaceFactoryTable().stateProcessorCache;
    h.Table().indirectStateMemoryManager.families[h.Family()] = {};
    const int64_t before = tSTD::AllocTest::Outstanding();
    const size_t live = h.ghal.LiveAllocations();
    // The cache's own result comes out of Create unchanged, and it is not turned into the 8 of a
    // failed allocation.
    EXPECT_EQ(CreateAndDelete(h), 2u);
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before);
    EXPECT_EQ(h.ghal.LiveAllocations(), live);
}

TEST(Gen4StateProcessorFactory, TheBuiltInStreamRowMakesTheGen4Stream)
{
    for (unsigned int family : kFamilies)
    {
        SCOPED_TRACE(family);
        Gen4StateProcessorHarness h(family);
        // The row has to be changed before Create, since the processor makes its stream while it
        // is being created.
        h.Table().stateProcessorStream = DefaultInterfaceFactoryTable().stateProcessorStream;
        ASSERT_EQ(h.Create(), 1u);
        const CStateProcessorStream* stream = h.StateProcessor()->StateProcessorStream();
        const CGen4StateProcessorStream* gen4 =
            dynamic_cast<const CGen4StateProcessorStream*>(stream);
        // The checks below go through this pointer, and a null here means that the stream is of
        // another class.
        ASSERT_NE(gen4, nullptr);
        EXPECT_EQ(gen4->Gen4StateProcessor(), h.StateProcessor());
        EXPECT_EQ(gen4->GetRefCount(), 1u);
    }
}

// The parameter is the family. Each test gets a fresh harness with one processor already created,
// so changes to the factory table or the fake front end do not carry over into the next test.
class Gen4StateProcessorInitialize : public ::testing::TestWithParam<unsigned int>
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so the bodies can use the
    // processor without checking it again.
    void SetUp() override { ASSERT_EQ(h.Create(), 1u); }

    CGen4PrivateStateProcessor& SP() const { return *h.StateProcessor(); }

    // The parameter can already be read while the fixture is constructed, so the harness takes its
    // family here and SetUp only has to create the processor.
    Gen4StateProcessorHarness h{GetParam()};
};

// The generated test names end in the position within the list and not in the family: a name
// ending in /2 is the run for family 6.
INSTANTIATE_TEST_SUITE_P(Families, Gen4StateProcessorInitialize, ::testing::ValuesIn(kFamilies));

TEST_P(Gen4StateProcessorInitialize, LeavesTheDefaultAndTheFirstContextWithHandleOneCurrent)
{
    CGen4PrivateStateProcessor& sp = SP();
    // Handle 0 belongs to the default context and handle 1 to the first ordinary one.
    // CreateSWStateContext can therefore use 0 to report failure, as the tests below rely on.
    EXPECT_EQ(sp.GetCurrentSWStateHandle(), 1u);
    EXPECT_EQ(sp.SWStateContexts().GetSize(), 2u);
    EXPECT_EQ(sp.SWStateContexts().GetMaxSize(), 32u);
    ASSERT_NE(sp.GetSWStateContext(0), nullptr);
    ASSERT_NE(sp.GetSWStateContext(1), nullptr);
    EXPECT_NE(sp.GetSWStateContext(0), sp.GetSWStateContext(1));
    EXPECT_EQ(sp.DefaultSWStateContext(), sp.GetSWStateContext(0));
    EXPECT_EQ(sp.CurrentSWStateContext(), sp.GetSWStateContext(1));
    EXPECT_EQ(sp.Gen4StateProcessorContext(), sp.GetSWStateContext(1));
    // This accessor returns a different pointer type, so the addresses are compared as void
    // pointers. The check holds only if the part it returns starts at the very beginning of the
    // context.
    EXPECT_EQ(static_cast<void*>(sp.StateProcessorContext()), sp.GetSWStateContext(1));

    // The GPU is taken to hold the default state: the last-sent image is context 0, byte for
    // byte, and a block of its own.
    ASSERT_NE(sp.LastSentSWStateContext(), nullptr);
    EXPECT_NE(sp.LastSentSWStateContext(), sp.DefaultSWStateContext());
    // The comparison covers the whole structure including any padding, so the last-sent image has
    // to be a copy of the full block; assigning member by member need not carry the padding over.
    EXPECT_EQ(std::memcmp(sp.LastSentSWStateContext(), sp.DefaultSWStateContext(),
                          sizeof(SGen4StateProcessorContext)),
              0);
}

TEST_P(Gen4StateProcessorInitialize, CreatesTheCompilerCacheAndStream)
{
    CGen4PrivateStateProcessor& sp = SP();
    // The compiler is the real class, whereas the cache and the stream are the doubles from the
    // harness's table.
    EXPECT_NE(dynamic_cast<CGen4ShaderCompiler*>(sp.GetShaderCompiler()), nullptr);
    EXPECT_NE(dynamic_cast<gfxtest::StateCacheDouble*>(sp.StateProcessorCache()), nullptr);
    EXPECT_NE(dynamic_cast<gfxtest::StateProcessorStreamDouble*>(sp.StateProcessorStream()),
              nullptr);
    // Each double must have been handed this very processor, which shows that the factory passes
    // the owner on when it makes them.
    EXPECT_EQ(h.Cache().StateProcessor(), &sp);
    EXPECT_EQ(h.Stream().StateProcessor(), &sp);
}

TEST_P(Gen4StateProcessorInitialize, MakesAZeroedPrimitiveIdBufferThatEveryContextCarries)
{
    CGen4PrivateStateProcessor& sp = SP();
    const unsigned int handle = sp.GetPrimitiveIdBufferHandle();
    // A handle of 0 means that there is no surface state, so it is ruled out before the lookup.
    ASSERT_NE(handle, 0u);
    CBufferState* state = BufferStateOf(sp, handle);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state, sp.GetPrimitiveIdBufferState());
    EXPECT_EQ(static_cast<unsigned int>(state->GetFormat()), 7u);
    EXPECT_EQ(state->GetOffset(), 0u);
    EXPECT_EQ(state->GetLength(), 16u);

    CPrivateResource* resource = static_cast<CPrivateResource*>(state->GetResource());
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->GetSize(), 16u);
    EXPECT_EQ(resource->GetPrivateResourceType(), PRIVATE_RESOURCE_TYPE_GPU_WRITTEN);
    EXPECT_EQ(resource->GetBinding(), 0x1003Fu);
    EXPECT_EQ(BytesOf(resource), std::vector<unsigned char>(16, 0));
    EXPECT_TRUE(resource->IsActive(2));
    EXPECT_FALSE(resource->IsDirty(2));
    // The complement asks about all the other binding bits at once: the buffer is active at
    // binding 2 and nowhere else.
    EXPECT_FALSE(resource->IsActive(~RESOURCE_BINDING(2)));

    // The cache was told of it; the current context holds it, and so do the default context
    // and every context made later.
    EXPECT_EQ(h.Cache().CallsOf(gfxtest::CacheKind::SurfaceState).front(),
              gfxtest::CacheCreate(gfxtest::CacheKind::SurfaceState, handle));
    EXPECT_EQ(sp.GetSWStateContext(1)->Public.primitiveIdBuffer, handle);
    EXPECT_EQ(sp.GetSWStateContext(0)->Public.primitiveIdBuffer, handle);
    const unsigned int later = sp.CreateSWStateContext();
    // A result of 0 would mean that no context was made, and the lookup below would then read the
    // default context and pass for the wrong reason.
    ASSERT_NE(later, 0u);
    EXPECT_EQ(sp.GetSWStateContext(later)->Public.primitiveIdBuffer, handle);
}

TEST_P(Gen4StateProcessorInitialize, FamiliesThreeFourAndSixMakeAStreamOutputThreadBuffer)
{
    CGen4PrivateStateProcessor& sp = SP();
    // The handle is read from the current context's public state, which also serves family 7,
    // where no such buffer exists and the field stays 0.
    const unsigned int handle = sp.GetSWStateContext(1)->Public.streamOutputStatisticsBuffer;
    if (GetParam() == 7)
    {
        EXPECT_EQ(handle, 0u);
        return;
    }
    // One 32-byte record per thread writing stream output: 1 thread on family 3, 24 on 4 and 6;
    // the buffer state counts elements of its format (four floats, 16 bytes): 2 and 48.
    const unsigned int bytes = GetParam() == 3 ? 32u : 768u;
    // For families 4 and 6, 24 threads of 32 bytes make 768 bytes, and 768 divided by 16 gives 48
    // elements. For family 3 a single record of 32 bytes gives 2.
    const unsigned int elements = GetParam() == 3 ? 2u : 48u;
    ASSERT_NE(handle, 0u);
    // Both buffers use the same format and both start zeroed, so only the handle shows that the
    // processor made two and did not reuse the first.
    EXPECT_NE(handle, sp.GetPrimitiveIdBufferHandle());
    CBufferState* state = BufferStateOf(sp, handle);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(static_cast<unsigned int>(state->GetFormat()), 7u);
    EXPECT_EQ(state->GetLength(), elements);
    EXPECT_EQ(static_cast<CPrivateResource*>(state->GetResource())->GetSize(), bytes);
    EXPECT_EQ(BytesOf(state->GetResource()), std::vector<unsigned char>(bytes, 0));
    EXPECT_TRUE(state->GetResource()->IsActive(2));
    EXPECT_EQ(sp.GetSWStateContext(0)->Public.streamOutputStatisticsBuffer, handle);
    const unsigned int later = sp.CreateSWStateContext();
    ASSERT_NE(later, 0u);
    EXPECT_EQ(sp.GetSWStateContext(later)->Public.streamOutputStatisticsBuffer, handle);
}

TEST_P(Gen4StateProcessorInitialize, FinalizeAndDestructionLeaveNothing)
{
    // The two passes cover the two ways a processor can end: through Delete, which finalises it
    // first, and through DeleteObject, which leaves all the releasing to the destructor.
    for (bool finalize : {true, false})
    {
        SCOPED_TRACE(finalize ? "finalised" : "destroyed only");
        // The fixture's own processor stays alive during both passes, so the counts are compared
        // with a baseline and not with zero.
        const int64_t before = tSTD::AllocTest::Outstanding();
        const size_t live = h.ghal.LiveAllocations();
        CPrivateStateProcessor* sp = nullptr;
        ASSERT_EQ(CPrivateStateProcessor::Create(h.Context(), sp), 1u);
        // With this extra context the teardown has to release more than the two that Initialize
        // makes.
        ASSERT_NE(sp->CreateSWStateContext(), 0u);
        if (finalize)
        {
            CPrivateStateProcessor::Delete(sp);
        }
        else
        {
            DeleteObject(sp);
        }
        EXPECT_EQ(tSTD::AllocTest::Outstanding(), before);
        EXPECT_EQ(h.ghal.LiveAllocations(), live);
        EXPECT_EQ(h.ghal.BadReleases(), 0u);
    }
}

// ----- capabilities -----

TEST(Gen4StateProcessorCaps, StreamOutputThreadsAndKernelCapabilitiesPerFamily)
{
    // One row holds the expected values of one family. The kernel capabilities are read by word
    // index, so the numbers in the checks below are positions in the hardware record.
    struct Row
    {
        unsigned int family;
        unsigned int streamOutputThreads;
        unsigned int registerFileSize;
        unsigned int threadsPerEU;
        unsigned int maxEUCount;
        unsigned int jumpDistanceScale;
        bool compaction;
    };
    const Row rows[] = {
        {3, 1, 256, 4, 8, 1, false},
        {4, 24, 256, 4, 12, 1, false},
        {6, 24, 320, 5, 12, 1, true},
        {7, 32, 480, 6, 12, 2, true},
    };
    // Family 7 reports 32 threads although it makes no thread buffer, so this count must not be
    // taken as a sign that the buffer exists.
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.family);
        Gen4StateProcessorHarness h(row.family);
        ASSERT_EQ(h.Create(), 1u);
        const CGen4PrivateStateProcessor& sp = *h.StateProcessor();
        EXPECT_EQ(sp.GetMaxNumOfThreadsWritingToSO(), row.streamOutputThreads);
        EXPECT_FALSE(sp.HasGetupKernelProgram());
        const G4HDL::S3DKernelHardwareCapabilities& kernel = sp.HwCaps().Kernel;
        EXPECT_EQ(kernel.GetWord(1), row.registerFileSize); // EURegisterFileSize
        EXPECT_EQ(kernel.GetWord(8), row.threadsPerEU);     // ThreadsPerEU
        EXPECT_EQ(kernel.GetWord(7), row.maxEUCount);       // MaxEUCount
        EXPECT_EQ(kernel.GetWord(G4HDL::KERNELCAPS_JUMP_UNIT), row.jumpDistanceScale);
        // Only the compaction bit is tested, so other feature bits in the same word do not
        // influence the result.
        EXPECT_EQ((kernel.GetWord(G4HDL::KERNELCAPS_FEATURES) &
                   G4HDL::KERNELCAPS_FEATURE_COMPACTION) != 0,
                  row.compaction);
    }
}

TEST(Gen4StateProcessorCaps, TheCapabilityRecordHasTheFamilysValues)
{
    for (unsigned int family : kFamilies)
    {
        SCOPED_TRACE(family);
        Gen4StateProcessorHarness h(family);
        ASSERT_EQ(h.Create(), 1u);
        // The record of family 7 is the starting point. Families 3, 4 and 6 differ from it in the
        // guard band extent alone, so a new difference between families needs its own adjustment
        // here.
        SStateProcessorCaps expected = gfxtest::FamilySevenStateCaps();
        if (family != 7)
        {
            expected.guardBandExtent = 8192.0f;
        }
        const SStateProcessorCaps& caps = h.StateProcessor()->GetCaps();
        EXPECT_EQ(std::memcmp(&caps, &expected, sizeof(caps)), 0);
        // The loop repeats the comparison byte by byte so that a failure names the offset of the
        // field that differs.
        for (size_t b = 0; b < sizeof(caps); ++b)
        {
            EXPECT_EQ(reinterpret_cast<const uint8_t*>(&caps)[b],
                      reinterpret_cast<const uint8_t*>(&expected)[b])
                << "byte " << b;
        }
    }
}

TEST(Gen4StateProcessorCaps, SurfaceFormatRecordsCarryBitsOneFourAndFiveOfTheHardwareRecord)
{
    for (unsigned int family : kFamilies)
    {
        SCOPED_TRACE(family);
        Gen4StateProcessorHarness h(family);
        ASSERT_EQ(h.Create(), 1u);
        const CGen4PrivateStateProcessor& sp = *h.StateProcessor();
        // Format 43 converts to hardware code 0x080, which gains bit 5 from family 4 on;
        // format 5 converts to code 0x000, which gains bit 1 on family 7.
        const uint8_t code080 = sp.HwSurfaceCaps().GetByte(0x080, 0);
        const uint8_t code000 = sp.HwSurfaceCaps().GetByte(0x000, 0);
        // The raw hardware bytes are checked first. Without this the converted flags could agree
        // with them while the family-dependent bits were missing from both.
        EXPECT_EQ((code080 & 0x20) != 0, family != 3);
        EXPECT_EQ((code000 & 0x02) != 0, family == 7);
        const SSurfaceFormatCaps format43 = sp.GetSurfaceCaps(static_cast<SURFACE_FORMAT>(43));
        const SSurfaceFormatCaps format5 = sp.GetSurfaceCaps(static_cast<SURFACE_FORMAT>(5));
        // The flags are packed in the order of bits 1, 4 and 5, so bit 5 ends up in flags[2] and
        // bit 1 in flags[0].
        EXPECT_EQ(format43.flags[2], family != 3 ? 1 : 0);
        EXPECT_EQ(format5.flags[0], family == 7 ? 1 : 0);

        // Every record: bits 1, 4 and 5 of its hardware code's first byte, then three zeros.
        // Formats 0 and 87 have code 255; 34 and 35 share 136; 164 to 166 give 320.
        const unsigned int spotCodes[][2] = {{0, 255},   {87, 255},  {34, 136},
                                             {35, 136},  {164, 320}, {166, 320},
                                             {167, 262}, {5, 0},     {43, 128}};
        // These spot checks pin the conversion itself, because the loop below uses the same
        // function on its expected side and would not notice a wrong code. Code 320 also shows
        // that a code does not fit in one byte.
        for (const auto& spot : spotCodes)
        {
            EXPECT_EQ(ConvertSurfaceFormat(spot[0]), spot[1]) << "format " << spot[0];
        }
        for (unsigned int format = 0; format < SURFACE_FORMAT_COUNT; ++format)
        {
            // The hardware record is indexed by the converted code and not by the format number.
            // Formats 34 and 35 both read entry 136 and so must have equal capabilities.
            const uint8_t first = sp.HwSurfaceCaps().GetByte(ConvertSurfaceFormat(format), 0);
            const SSurfaceFormatCaps entry = sp.GetSurfaceCaps(static_cast<SURFACE_FORMAT>(format));
            // A first byte of 0x22, for example, has bits 5 and 1 set and bit 4 clear, which gives
            // the flags 1, 0, 1, 0, 0, 0.
            const uint8_t expected[6] = {static_cast<uint8_t>((first >> 1) & 1),
                                         static_cast<uint8_t>((first >> 4) & 1),
                                         static_cast<uint8_t>((first >> 5) & 1),
                                         0,
                                         0,
                                         0};
            EXPECT_EQ(std::memcmp(entry.flags, expected, 6), 0) << "format " << format;
        }
    }
}

TEST(Gen4StateProcessorCaps, WorkAroundsOfTheContextReachTheHardwareRecord)
{
    // Family 7 with work-around byte 20 bit 5: the geometry, stream-output and clipper units
    // run one thread each.
    Gen4StateProcessorHarness h(7);
    // The work-around has to be set before Create, which builds the hardware record. Value 0x20 is
    // bit 5 alone, and the result of 1 stands out against the 32 threads family 7 has otherwise.
    h.ghal.Set(20, 0x20);
    ASSERT_EQ(h.Create(), 1u);
    EXPECT_EQ(h.StateProcessor()->GetMaxNumOfThreadsWritingToSO(), 1u);
}

// ----- failures -----

TEST_P(Gen4StateProcessorInitialize, EachRefusalOfABufferEndsInitializeAndLeavesNothing)
{
    // The primitive-ID buffer is the first the state processor makes, the thread buffer of
    // families 3, 4 and 6 the second. Each can meet memory that cannot be locked (a heap block
    // without CPU address: the bounded retry gives up with 8), a refused surface-state handle
    // (the cache double refuses it: 8) or refused private memory (the resource's result).
    enum class Refusal
    {
        Lock,
        SurfaceHandle,
        PrivateMemory
    };
    struct Row
    {
        Refusal refusal;
        RETVAL result;
    };
    const Row rows[] = {{Refusal::Lock, 8},
                        {Refusal::SurfaceHandle, 8},
                        {Refusal::PrivateMemory, RETVAL_PRIVATE_MEMORY_REFUSED}};
    // Family 7 makes no thread buffer, so a second refusal would have nothing to hit and Create
    // would succeed.
    const unsigned int buffers = GetParam() == 7 ? 1u : 2u;
    for (const Row& row : rows)
    {
        // With n at 2 the first buffer is already complete when the second one fails, so that pass
        // also checks that the finished buffer is released again.
        for (unsigned int n = 1; n <= buffers; ++n)
        {
            SCOPED_TRACE(testing::Message()
                         << "refusal " << static_cast<int>(row.refusal) << ", buffer " << n);
            const int64_t before = tSTD::AllocTest::Outstanding();
            const size_t live = h.ghal.LiveAllocations();
            h.Table().stateProcessorCache =
                gfxtest::EveryFamilyRow<RefusingCache, CStateProcessorCache,
                                        CPrivateStateProcessor>("RefusingCache");
            // The static count is written in every pass, because a value left over from the
            // surface-handle row would otherwise refuse a buffer in the private-memory row.
            RefusingCache::refused = row.refusal == Refusal::SurfaceHandle ? n : 0;
            if (row.refusal == Refusal::Lock)
            {
                // The count starts from this call, so the blocks that the fixture's own processor
                // took earlier do not use it up.
                h.ghal.WithoutCpuAddressNth(n);
            }
            if (row.refusal == Refusal::PrivateMemory)
            {
                h.ghal.RefuseNth(gfxtest::GhalCall::AllocateHeap, n);
            }
            EXPECT_EQ(CreateAndDelete(h), row.result);
            EXPECT_EQ(tSTD::AllocTest::Outstanding(), before);
            EXPECT_EQ(h.ghal.LiveAllocations(), live);
            EXPECT_EQ(h.ghal.BadReleases(), 0u);
        }
    }
}

TEST_P(Gen4StateProcessorInitialize, EveryAllocationFailureGivesEightAndLeavesNothing)
{
    // The fixture's processor keeps its memory throughout, so each step must return to this count,
    // not to zero.
    const size_t live = h.ghal.LiveAllocations();
    unsigned int refused = 0;
    const uint64_t failures = gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            CPrivateStateProcessor* sp = nullptr;
            // The failure is armed directly before Create and disarmed right after it, so that it
            // cannot strike an allocation made by the checks themselves.
            p.Arm();
            const RETVAL result = CPrivateStateProcessor::Create(h.Context(), sp);
            // A table the constructors left empty is made up for by Initialize; any other
            // failure is the processor's end.
            if (p.Disarm() && result != 1u)
            {
                EXPECT_EQ(result, 8u) << "allocation " << p.Step();
                EXPECT_EQ(sp, nullptr);
                // Only the failures that ended the processor are counted, which is why this number
                // can be smaller than the number of allocations that failed.
                ++refused;
            }
            else
            {
                EXPECT_EQ(result, 1u);
                // A fatal failure here leaves only this call of the lambda, not the whole test.
                ASSERT_NE(sp, nullptr);
                // A processor that survived a failed allocation must still be complete, with a
                // current context and a primitive-ID buffer.
                EXPECT_NE(sp->GetCurrentSWStateHandle(), 0u);
                EXPECT_NE(
                    static_cast<CGen4PrivateStateProcessor*>(sp)->GetPrimitiveIdBufferHandle(), 0u);
            }
            CPrivateStateProcessor::Delete(sp);
            EXPECT_EQ(h.ghal.LiveAllocations(), live) << "allocation " << p.Step();
        });
    // The lower bounds keep the test from passing with nothing tested, as it would if no
    // allocation were reached or if every failure were tolerated.
    EXPECT_GT(failures, 10u);
    EXPECT_GT(refused, 5u);
}

TEST(Gen4StateProcessorInContext, AContextOfTheRealInterfacesRunsOnTheFamilySevenProcessor)
{
    // The count is taken outside the inner block, so the final comparison comes after the
    // destructors of the context and its doubles have run.
    const int64_t before = tSTD::AllocTest::Outstanding();
    {
        gfxtest::HalContext hal;
        hal.doubles.Table().stateProcessor = DefaultInterfaceFactoryTable().stateProcessor;
        ASSERT_EQ(hal.Create(), RETVAL_SUCCESS);
        CPrivateStateProcessor* sp = hal.context->StateProcessor();
        ASSERT_NE(dynamic_cast<CGen5_75StateProcessor*>(sp), nullptr);
        // The constant-buffer stream, created after the state processor, registered its buffer
        // states with it.
        EXPECT_GT(static_cast<gfxtest::StateCacheDouble*>(sp->StateProcessorCache())
                      ->CallsOf(gfxtest::CacheKind::SurfaceState)
                      .size(),
                  1u);
        // A further software state context, as the front end makes one per GL context.
        EXPECT_EQ(sp->CreateSWStateContext(), 2u);
        // Handles 0 and 1 are taken by Initialize, hence the 2. The new context stays current
        // during the teardown, so Destroy is also tested with a current context other than the
        // first.
        EXPECT_EQ(sp->SetSWStateContext(2), 1u);
        // The context is destroyed explicitly because the fake front end must still be alive for
        // its counts to be read. Nothing of the context remains by then, so the live count is
        // compared with zero.
        hal.Destroy();
        EXPECT_EQ(hal.ghal.LiveAllocations(), 0u);
        EXPECT_EQ(hal.ghal.BadReleases(), 0u);
    }
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before);
}
