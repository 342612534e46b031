// Tests of what the Gen4 primitive and query processors and the command processors of the three
// families set up when they are made: the class of each family, the prepared primitive image
// and its setters, the command images per family, and creation under allocation failure; and
// of the primitive processor's draw commands: the topology codes, consecutive ranges, the draw
// of what stream output wrote, and the tags.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/api/CPrivateCommandTransport.h"
#include "GHAL3D/api/InterfaceFactoryTable.h"
#include "GHAL3D/gen4/state/processor/CGen4CommandProcessor.h"
#include "GHAL3D/gen4/state/processor/CGen4PrimitiveProcessor.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateResourceManager.h"
#include "GHAL3D/gen4/state/processor/CGen4QueryProcessor.h"
#include "GHAL3D/CSurfaceState.h"
#include "GHAL3D/api/CPrivateResource.h"
#include "support/AllocFailure.h"
#include "support/FakeGhalInterface.h"
#include "support/HalContext.h"
#include "support/HalDoubles.h"

using namespace GHAL3D;

namespace
{
std::vector<uint32_t> Dwords(const void* image, size_t bytes)
{
    std::vector<uint32_t> dwords(bytes / 4);
    std::memcpy(dwords.data(), image, bytes);
    return dwords;
}

// A context of doubles whose primitive, query and command processors are the built-in ones
// (the doubles stay for family 5, which has neither).
struct Gen4ProcessorsTest : ::testing::Test
{
    void Make(unsigned int family)
    {
        CContext::Delete(context.p);
        const SInterfaceFactoryTable& builtIn = DefaultInterfaceFactoryTable();
        doubles.Table() = allDoubles;
        if (family != 5)
        {
            doubles.Table().primitiveProcessor = builtIn.primitiveProcessor;
            doubles.Table().commandProcessor = builtIn.commandProcessor;
        }
        doubles.Table().queryProcessor = builtIn.queryProcessor;
        ASSERT_EQ(gfxtest::CreateFrontEndContext(ghal.GlobalData(), family, context.p), 1u);
    }
    CGen4PrimitiveProcessor* Primitive() const
    {
        return dynamic_cast<CGen4PrimitiveProcessor*>(context->PrimitiveProcessor());
    }

    gfxtest::FakeGhalInterface ghal;
    gfxtest::HalDoubles doubles;
    const SInterfaceFactoryTable allDoubles = doubles.Table();
    gfxtest::OwnedContext context;
};

const std::vector<uint32_t> kInitialPrimitive = {0x7B000404u, 0, 0, 1, 0, 0};
} // namespace

TEST_F(Gen4ProcessorsTest, EachGen4FamilyGetsTheGen4PrimitiveProcessorWithItsImage)
{
    for (unsigned int family : {3u, 4u, 6u, 7u})
    {
        SCOPED_TRACE(family);
        ASSERT_NO_FATAL_FAILURE(Make(family));
        CGen4PrimitiveProcessor* primitive = Primitive();
        ASSERT_NE(primitive, nullptr);
        EXPECT_EQ(primitive->GetRefCount(), 1u);
        EXPECT_EQ(primitive->Context(), context.p);
        EXPECT_EQ(primitive->Initialize(), 1u);
        // Sequential access, topology field 1, no vertices, one instance.
        EXPECT_EQ(Dwords(&primitive->PrimitiveImage(), sizeof(G4HDL::S3DPrimitive)),
                  kInitialPrimitive);
    }
    // Family 5 has a query processor only.
    const auto& row = DefaultInterfaceFactoryTable().primitiveProcessor;
    EXPECT_EQ(row.For(5).implementation, nullptr);
    EXPECT_EQ(row.For(8).implementation, nullptr);
}

TEST_F(Gen4ProcessorsTest, ThePrimitiveSettersWriteTheirDwords)
{
    ASSERT_NO_FATAL_FAILURE(Make(7));
    CGen4PrimitiveProcessor& p = *Primitive();
    p.SetAccessType(PRIMITIVE_ACCESS_RANDOM);
    EXPECT_EQ(p.PrimitiveImage().DW[0], 0x7B008404u);
    p.SetAccessType(static_cast<PRIMITIVE_ACCESS_TYPE>(2));
    EXPECT_EQ(p.PrimitiveImage().DW[0], 0x7B008404u) << "no other access type";
    p.SetAccessType(PRIMITIVE_ACCESS_SEQUENTIAL);
    EXPECT_EQ(Dwords(&p.PrimitiveImage(), 24), kInitialPrimitive);
    p.SetAccessType(static_cast<PRIMITIVE_ACCESS_TYPE>(0xFFFFFFFFu));
    EXPECT_EQ(Dwords(&p.PrimitiveImage(), 24), kInitialPrimitive);

    p.SetVertexCount(36);
    p.SetStartVertex(0xFFFFFFF0u);
    p.SetInstanceCount(2);
    p.SetStartInstance(5);
    p.SetBaseVertexOffset(-3);
    EXPECT_EQ(Dwords(&p.PrimitiveImage(), 24),
              (std::vector<uint32_t>{0x7B000404u, 36, 0xFFFFFFF0u, 2, 5, 0xFFFFFFFDu}));
    EXPECT_EQ(p.GetPrimitiveIndirectSize(), 0u) << "indirect draws stay refused";
}

TEST_F(Gen4ProcessorsTest, EachFamilyGetsItsQueryProcessor)
{
    for (unsigned int family : {3u, 4u, 5u, 6u, 7u})
    {
        SCOPED_TRACE(family);
        ASSERT_NO_FATAL_FAILURE(Make(family));
        CPrivateQueryProcessor* query = context->QueryProcessor();
        ASSERT_NE(query, nullptr);
        EXPECT_EQ(query->GetRefCount(), 1u);
        EXPECT_EQ(query->Context(), context.p);
        EXPECT_NE(dynamic_cast<CGen4QueryProcessor*>(query), nullptr);
        EXPECT_EQ(dynamic_cast<CGen5QueryProcessor*>(query) != nullptr, family >= 5);
        EXPECT_EQ(dynamic_cast<CGen5_75QueryProcessor*>(query) != nullptr, family == 7);
        // The layer's state after its Initialize, and nothing of the family's own.
        EXPECT_NE(query->GraphicsHeapManager(), nullptr);
        EXPECT_EQ(query->GetQueryCount(), 0u);
        EXPECT_FALSE(query->GetQueryEnable());
        const unsigned int handle = query->CreateQuery(QUERY_TYPE_OCCLUSION);
        EXPECT_NE(handle, 0u);
        query->DeleteQuery(handle);
    }
    EXPECT_EQ(DefaultInterfaceFactoryTable().queryProcessor.For(8).implementation, nullptr);
}

// The templates every family starts from, with the family's pipe-control header and address
// dword (the same values in every family of this hardware).
TEST_F(Gen4ProcessorsTest, EveryFamilysCommandProcessorStartsWithTheCommandTemplates)
{
    const std::vector<uint32_t> templates = {
        0,           0,           0,           0, 0, 0, 0, 0, 0, // three scratch records
        0x04000000u,                                             // arbitration
        0x05000000u,                                             // batch-buffer end
        0x18800680u, 0,                                          // batch-buffer start
        0x02000004u,                                             // flush
        0x11000001u, 0,           0,                             // register load
        0x10400003u, 0,           0,           0, 0,             // store data
        0x12400001u, 0,           0,                             // store register
        0x50F00004u, 0x03CC0000u, 0x00010000u, 0, 0, 0,          // source copy
        0x7A000002u, 4,           0,           0,                // pipe control
    };
    for (unsigned int family : {3u, 4u, 6u, 7u})
    {
        SCOPED_TRACE(family);
        ASSERT_NO_FATAL_FAILURE(Make(family));
        const auto* cp =
            dynamic_cast<CGen4CommandProcessor*>(context->CommandTransport()->CommandProcessor());
        ASSERT_NE(cp, nullptr);
        EXPECT_EQ(Dwords(&cp->CommandProcessorContext(), sizeof(SGen4CommandProcessorContext)),
                  templates);
    }
}

TEST_F(Gen4ProcessorsTest, CreationUnderAllocationFailureLeavesNothing)
{
    ASSERT_NO_FATAL_FAILURE(Make(7));
    EXPECT_GT(gfxtest::ForEachAllocationFailure(
                  [&](gfxtest::AllocFailurePoint& p)
                  {
                      CPrivatePrimitiveProcessor* primitive = nullptr;
                      p.Arm();
                      const RETVAL result =
                          CPrivatePrimitiveProcessor::Create(context.p, primitive);
                      if (p.Disarm())
                      {
                          EXPECT_EQ(result, 8u);
                          EXPECT_EQ(primitive, nullptr);
                      }
                      else
                      {
                          EXPECT_EQ(result, 1u);
                          EXPECT_NE(dynamic_cast<CGen4PrimitiveProcessor*>(primitive), nullptr);
                      }
                      CPrivatePrimitiveProcessor::Delete(primitive);
                  }),
              0u);
    EXPECT_GT(gfxtest::ForEachAllocationFailure(
                  [&](gfxtest::AllocFailurePoint& p)
                  {
                      CPrivateQueryProcessor* query = nullptr;
                      p.Arm();
                      const RETVAL result = CPrivateQueryProcessor::Create(context.p, query);
                      // A failure the layer makes up for still gives a processor.
                      EXPECT_EQ(query != nullptr, Succeeded(result));
                      if (!p.Disarm())
                      {
                          EXPECT_EQ(result, 1u);
                      }
                      if (query != nullptr)
                      {
                          EXPECT_NE(dynamic_cast<CGen5_75QueryProcessor*>(query), nullptr);
                      }
                      CPrivateQueryProcessor::Delete(query);
                  }),
              0u);
}

namespace
{
// A context of HalContext.h (real command transport, the doubled state processor with its one
// current block) with the Gen4 primitive processor and the Gen4 resource manager.
class PrimitiveHalContext : public gfxtest::HalContext
{
public:
    PrimitiveHalContext()
    {
        doubles.Table().primitiveProcessor = DefaultInterfaceFactoryTable().primitiveProcessor;
        doubles.Table().resourceManager = DefaultInterfaceFactoryTable().resourceManager;
    }
    CGen4PrimitiveProcessor* Primitive() const
    {
        return dynamic_cast<CGen4PrimitiveProcessor*>(context->PrimitiveProcessor());
    }
    CGen4PrivateResourceManager* Gen4ResourceManager() const
    {
        return dynamic_cast<CGen4PrivateResourceManager*>(context->ResourceManager());
    }
};

// Hardware codes of the API topology values 0 to 21, worked out from the conversion table.
const uint32_t kTopologyCodes[22] = {1,  17, 2,  9,  3, 18, 19, 20, 10, 16, 4,
                                     11, 5,  12, 13, 6, 21, 7,  8,  14, 15, 15};
} // namespace

TEST(Gen4PrimitiveSending, EachTopologyGetsItsHardwareCodeAndTheRestOfTheHeaderStays)
{
    PrimitiveHalContext hal;
    ASSERT_EQ(hal.Create(7), 1u);
    CGen4PrimitiveProcessor* p = hal.Primitive();
    ASSERT_NE(p, nullptr);
    p->SetAccessType(PRIMITIVE_ACCESS_RANDOM);
    p->SetVertexCount(3);
    EXPECT_EQ(p->GetPrimitiveSize(), 24u);
    EXPECT_EQ(p->GetPrimitiveAutoSize(), 24u);
    for (unsigned int topology = 0; topology < 22; ++topology)
    {
        SCOPED_TRACE(topology);
        hal.Block()->primitiveTopology = PRIMITIVE_TOPOLOGY_TYPE(topology);
        unsigned char buffer[32] = {};
        unsigned char* position = buffer;
        ASSERT_EQ(p->SendPrimitive(position), 1u);
        EXPECT_EQ(position, buffer + 24);
        const std::vector<uint32_t> dwords = Dwords(buffer, 32);
        EXPECT_EQ(dwords, (std::vector<uint32_t>{0x7B008004u | kTopologyCodes[topology] << 10, 3, 0,
                                                 1, 0, 0, 0, 0}));
    }
    // Value 21 draws as 20 does.
    EXPECT_EQ(CGen4PrimitiveProcessor::HardwareTopology(21), 15u);
    EXPECT_EQ(CGen4PrimitiveProcessor::HardwareTopology(22), 1u) << "beyond the table";
}

TEST(Gen4PrimitiveSending, EverySendAdvancesTheTagOnceAndStampsTheStreamBuffersOnly)
{
    PrimitiveHalContext hal;
    ASSERT_EQ(hal.Create(7), 1u);
    CGen4PrimitiveProcessor* p = hal.Primitive();
    CGen4PrivateResourceManager* rm = hal.Gen4ResourceManager();
    ASSERT_NE(rm, nullptr);
    CPrivateResource* stream = nullptr;
    CPrivateResource* heap = nullptr;
    ASSERT_EQ(CPrivateResource::Create(rm, PRIVATE_RESOURCE_TYPE_GPU_WRITTEN, 64, 0, stream, false),
              1u);
    ASSERT_EQ(CPrivateResource::Create(rm, PRIVATE_RESOURCE_TYPE_STATE, 64, 0, heap, false), 1u);
    rm->SetActiveStreamBufferIndex(2, stream);
    rm->SetActiveGeneralStateHeap(heap);

    unsigned char buffer[24 * 4] = {};
    unsigned char* position = nullptr;
    const PIPETAG tag = rm->GetPipelineTag();
    EXPECT_EQ(p->SendPrimitive(position), 0u) << "a null pointer";
    EXPECT_EQ(p->SendPrimitives(position, 2), 0u);
    EXPECT_EQ(rm->GetPipelineTag(), tag);

    position = buffer;
    ASSERT_EQ(p->SendPrimitive(position), 1u);
    EXPECT_EQ(rm->GetPipelineTag(), tag + 1);
    EXPECT_EQ(stream->GetPipeTag(RESOURCE_ACCESS_READ), tag + 1);
    EXPECT_EQ(stream->GetPipeTag(RESOURCE_ACCESS_WRITE), tag + 1);
    EXPECT_EQ(heap->GetPipeTag(RESOURCE_ACCESS_READ), 0u) << "a heap is not stamped";
    ASSERT_EQ(p->SendPrimitives(position, 3), 1u);
    EXPECT_EQ(rm->GetPipelineTag(), tag + 2) << "once for the three";
    EXPECT_EQ(position, buffer + 96);
    ASSERT_EQ(p->SendPrimitives(position, 0), 1u);
    EXPECT_EQ(position, buffer + 96) << "nothing written";
    EXPECT_EQ(rm->GetPipelineTag(), tag + 3) << "the tag still advances";
    EXPECT_EQ(stream->GetPipeTag(RESOURCE_ACCESS_WRITE), tag + 3);
    CPrivateResource::Delete(stream);
    CPrivateResource::Delete(heap);
}

TEST(Gen4PrimitiveSending, SeveralPrimitivesDrawConsecutiveRanges)
{
    PrimitiveHalContext hal;
    ASSERT_EQ(hal.Create(3), 1u);
    CGen4PrimitiveProcessor* p = hal.Primitive();
    hal.Block()->primitiveTopology = PRIMITIVE_TOPOLOGY_TYPE(4);
    p->SetStartVertex(10);
    p->SetVertexCount(4);
    EXPECT_EQ(p->GetPrimitivesSize(3), 72u);
    unsigned char buffer[72] = {};
    unsigned char* position = buffer;
    ASSERT_EQ(p->SendPrimitives(position, 3), 1u);
    EXPECT_EQ(position, buffer + 72);
    const std::vector<uint32_t> dwords = Dwords(buffer, 72);
    for (unsigned int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(dwords[6 * i], 0x7B000000u | 3u << 10 | 4u);
        EXPECT_EQ(dwords[6 * i + 1], 4u);
        EXPECT_EQ(dwords[6 * i + 2], 10u + 4 * i);
    }
    EXPECT_EQ(p->PrimitiveImage().DW[2], 22u) << "the start vertex keeps the advanced value";
}

namespace
{
// What stream output left for an automatic draw: the per-thread counts in a stream index
// resource registered as a surface state, and a stream buffer bound as vertex buffer 0.
class AutoDrawTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(hal.Create(7), 1u);
        ASSERT_EQ(CPrivateResource::Create(hal.ResourceManager(), PRIVATE_RESOURCE_TYPE_GPU_WRITTEN,
                                           32 * 4, 0, counts, false),
                  1u);
        CBufferState* state = nullptr;
        ASSERT_EQ(CBufferState::Create(SURFACE_FORMAT(0), 0, 32 * 4, counts, state), 1u);
        countsHandle = hal.StateProcessor()->CreateSurfaceState(state);
        CBufferState::Delete(state);
        ASSERT_NE(countsHandle, 0u);
        ASSERT_EQ(
            CStreamBufferResource::Create(reinterpret_cast<void*>(0x200000), 5, 4096, 0, stream),
            1u);
    }
    void TearDown() override
    {
        CPrivateResource::Delete(counts);
        CStreamBufferResource::Delete(stream);
    }
    // Counts written by the threads, the last write's per-vertex size and start, and vertex
    // buffer 0's offset and pitch.
    void Scene(std::vector<uint32_t> threadCounts, unsigned int size, unsigned int base,
               unsigned int offset, unsigned int pitch)
    {
        std::memcpy(counts->Lock(kLockWrite), threadCounts.data(), threadCounts.size() * 4);
        stream->SetLastWritePitch(size);
        stream->SetLastWriteOffset(base);
        hal.StateProcessor()->SetVertexBuffer(0, stream);
        hal.StateProcessor()->SetVertexBufferAddressOffset(0, offset);
        hal.StateProcessor()->SetVertexBufferPitch(0, pitch);
        hal.Block()->vertexBufferIndexBuffer = countsHandle;
        hal.Block()->primitiveTopology = PRIMITIVE_TOPOLOGY_TYPE(2);
    }
    CGen4PrimitiveProcessor* Primitive() const { return hal.Primitive(); }

    PrimitiveHalContext hal;
    CPrivateResource* counts = nullptr;
    unsigned int countsHandle = 0;
    CStreamBufferResource* stream = nullptr;
};
} // namespace

TEST_F(AutoDrawTest, TheVertexCountIsWhatTheLargestThreadCountEndsPastTheOffsetOverThePitch)
{
    struct Case
    {
        unsigned int size, base, offset, pitch;
        uint32_t expected;
    };
    const Case cases[] = {
        {16, 0, 0, 16, 9},   // 16 * 9 = 144 bytes of 16
        {12, 24, 36, 8, 12}, // 12 * 9 + 24 = 132; (132 - 36) / 8
        {16, 0, 144, 16, 0}, // the end does not pass the offset
        {16, 0, 200, 16, 0}, // nor here
        {16, 0, 0, 0, 0},    // a zero pitch: no whole vertex
        {16, 100, 0, 48, 5}, // 244 / 48
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << c.size << " " << c.base << " " << c.offset << " " << c.pitch);
        Scene({3, 9, 5}, c.size, c.base, c.offset, c.pitch);
        Primitive()->SetStartVertex(77);
        unsigned char buffer[24] = {};
        unsigned char* position = buffer;
        const PIPETAG tag = hal.ResourceManager()->GetPipelineTag();
        ASSERT_EQ(Primitive()->SendPrimitiveAuto(position), 1u);
        EXPECT_EQ(position, buffer + 24) << "written also for a count of 0";
        EXPECT_EQ(Dwords(buffer, 24),
                  (std::vector<uint32_t>{0x7B000000u | 2u << 10 | 4u, c.expected, 0, 1, 0, 0}));
        EXPECT_EQ(hal.ResourceManager()->GetPipelineTag(), tag + 1);
    }
}

TEST_F(AutoDrawTest, NothingToDrawFromOrCountsStillBeingWrittenWriteNothing)
{
    unsigned char buffer[24] = {};
    unsigned char* position = nullptr;
    Scene({3, 9, 5}, 16, 0, 0, 16);
    EXPECT_EQ(Primitive()->SendPrimitiveAuto(position), 1u) << "a null pointer";

    const PIPETAG tag = hal.ResourceManager()->GetPipelineTag();
    position = buffer;
    const auto refused = [&](RETVAL expected, const char* what)
    {
        EXPECT_EQ(Primitive()->SendPrimitiveAuto(position), expected) << what;
        EXPECT_EQ(position, buffer) << what;
        EXPECT_EQ(hal.ResourceManager()->GetPipelineTag(), tag) << what;
    };
    hal.Block()->vertexBufferIndexBuffer = 0;
    refused(2, "no stream index resource");
    hal.Block()->vertexBufferIndexBuffer = 0xFFFFFFFFu;
    refused(2, "an invalid handle");
    hal.Block()->vertexBufferIndexBuffer = 4000;
    refused(2, "a handle beyond the table");

    // The counts were written by work of the batch being recorded.
    Scene({3, 9, 5}, 16, 0, 0, 16);
    hal.ResourceManager()->UpdatePipelineTag();
    counts->SetPipeTag(RESOURCE_ACCESS_WRITE, hal.ResourceManager()->GetPipelineTag());
    EXPECT_EQ(Primitive()->SendPrimitiveAuto(position), 4u);
    EXPECT_EQ(position, buffer);

    // Written by a submitted batch, but the tag page cannot be trusted: the wait ends at once
    // and the counts are not read.
    hal.ResourceManager()->UpdateTagValues(1);
    hal.ResourceManager()->UpdatePipelineTag();
    STagPage* page =
        static_cast<STagPage*>(hal.ResourceManager()->GetResourceTracker()->GetLinearAddress());
    page->marker ^= 1;
    EXPECT_EQ(Primitive()->SendPrimitiveAuto(position), 2u);
    EXPECT_EQ(position, buffer);
    page->marker = kTagPageMarker;
    counts->SetPipeTag(RESOURCE_ACCESS_WRITE, 0);

    // Vertex buffer 0 is no stream buffer, or there is none.
    CBufferResource* plain = nullptr;
    ASSERT_EQ(CBufferResource::Create(reinterpret_cast<void*>(0x300000), 6, 4096, 0, plain), 1u);
    hal.StateProcessor()->SetVertexBuffer(0, plain);
    hal.Block()->vertexBufferIndexBuffer = countsHandle;
    const PIPETAG now = hal.ResourceManager()->GetPipelineTag();
    EXPECT_EQ(Primitive()->SendPrimitiveAuto(position), 2u);
    hal.StateProcessor()->SetVertexBuffer(0, nullptr);
    hal.Block()->vertexBufferIndexBuffer = countsHandle;
    EXPECT_EQ(Primitive()->SendPrimitiveAuto(position), 2u);
    EXPECT_EQ(position, buffer);
    EXPECT_EQ(hal.ResourceManager()->GetPipelineTag(), now);
    CBufferResource::Delete(plain);
}
