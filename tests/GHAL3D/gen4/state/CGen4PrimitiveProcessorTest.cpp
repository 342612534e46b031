// Tests of what the Gen4 primitive and query processors and the command processors of the three
// families set up when they are made: the class of each family, the prepared primitive image
// and its setters, the command images per family, and creation under allocation failure.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/api/CPrivateCommandTransport.h"
#include "GHAL3D/api/InterfaceFactoryTable.h"
#include "GHAL3D/gen4/state/CGen4CommandProcessor.h"
#include "GHAL3D/gen4/state/CGen4PrimitiveProcessor.h"
#include "GHAL3D/gen4/state/CGen4QueryProcessor.h"
#include "support/AllocFailure.h"
#include "support/FakeGhalInterface.h"
#include "support/HalDoubles.h"

using namespace GHAL3D;

namespace
{
// Copying through memcpy lets an image struct of a different type be compared with a vector by
// value, and gtest prints the dwords on a mismatch. The size in bytes must be a multiple of four:
// the vector gets bytes / 4 elements while the full byte count is copied, so 26 would write two
// bytes past six elements.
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
    // May be called repeatedly in one test, once per family; each call replaces the context, so
    // pointers taken from the previous one are dead. The ASSERT inside ends only this function,
    // which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void Make(unsigned int family)
    {
        // The old context has to go first, because the creation below stores the new one in the
        // same pointer.
        CContext::Delete(context.p);
        const SInterfaceFactoryTable& builtIn = DefaultInterfaceFactoryTable();
        // Start again from the doubles on each call. Without this, going from family 4 to 5 would
        // leave the built-in primitive and command processors in the table.
        doubles.Table() = allDoubles;
        if (family != 5)
        {
            doubles.Table().primitiveProcessor = builtIn.primitiveProcessor;
            doubles.Table().commandProcessor = builtIn.commandProcessor;
        }
        doubles.Table().queryProcessor = builtIn.queryProcessor;
        ASSERT_EQ(gfxtest::CreateFrontEndContext(ghal.GlobalData(), family, context.p), 1u);
    }
    // Null when the context holds another class, such as the double kept for family 5.
    CGen4PrimitiveProcessor* Primitive() const
    {
        return dynamic_cast<CGen4PrimitiveProcessor*>(context->PrimitiveProcessor());
    }

    gfxtest::FakeGhalInterface ghal;
    gfxtest::HalDoubles doubles;
    // A copy taken before a test changes the table. It must stay declared after the doubles, since
    // members are initialised in declaration order.
    const SInterfaceFactoryTable allDoubles = doubles.Table();
    // Declared last so that it is destroyed first, while the doubles and the fake interface still
    // exist.
    gfxtest::OwnedContext context;
};

// Dword order as the setter test shows it: header, vertex count, start vertex, instance count,
// start instance, base vertex offset. In the header, topology 1 sits at bit 10, giving 0x400.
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
        // The image is compared after this call, so initialising must leave the starting values in
        // place.
        EXPECT_EQ(primitive->Initialize(), 1u);
        // Sequential access, topology field 1, no vertices, one instance.
        EXPECT_EQ(Dwords(&primitive->PrimitiveImage(), sizeof(G4HDL::S3DPrimitive)),
                  kInitialPrimitive);
    }
    // Family 5 has a query processor only.
    const auto& row = DefaultInterfaceFactoryTable().primitiveProcessor;
    // Asked of the built-in table, not of a context: a family 5 context made here would hold the
    // double.
    EXPECT_EQ(row.For(5).implementation, nullptr);
    EXPECT_EQ(row.For(8).implementation, nullptr);
}

TEST_F(Gen4ProcessorsTest, ThePrimitiveSettersWriteTheirDwords)
{
    ASSERT_NO_FATAL_FAILURE(Make(7));
    CGen4PrimitiveProcessor& p = *Primitive();
    // Random access sets bit 15 of the header: 0x7B000404 | 0x8000 = 0x7B008404, with the other
    // bits kept.
    p.SetAccessType(PRIMITIVE_ACCESS_RANDOM);
    EXPECT_EQ(p.PrimitiveImage().DW[0], 0x7B008404u);
    p.SetAccessType(static_cast<PRIMITIVE_ACCESS_TYPE>(2));
    EXPECT_EQ(p.PrimitiveImage().DW[0], 0x7B008404u) << "no other access type";
    p.SetAccessType(PRIMITIVE_ACCESS_SEQUENTIAL);
    EXPECT_EQ(Dwords(&p.PrimitiveImage(), 24), kInitialPrimitive);
    // An unknown value is tried in both states, here sequential and above random, to tell
    // "ignored" from "treated as one of the two".
    p.SetAccessType(static_cast<PRIMITIVE_ACCESS_TYPE>(0xFFFFFFFFu));
    EXPECT_EQ(Dwords(&p.PrimitiveImage(), 24), kInitialPrimitive);

    p.SetVertexCount(36);
    p.SetStartVertex(0xFFFFFFF0u);
    p.SetInstanceCount(2);
    p.SetStartInstance(5);
    // The offset is signed and stored in two's complement: -3 becomes 0xFFFFFFFD.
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
        // The casts also succeed for derived classes, so family 7 passes all three checks, 5 and 6
        // the first two, and 3 and 4 only the first.
        EXPECT_EQ(dynamic_cast<CGen5QueryProcessor*>(query) != nullptr, family >= 5);
        EXPECT_EQ(dynamic_cast<CGen5_75QueryProcessor*>(query) != nullptr, family == 7);
        // The layer's state after its Initialize, and nothing of the family's own.
        EXPECT_NE(query->GraphicsHeapManager(), nullptr);
        EXPECT_EQ(query->GetQueryCount(), 0u);
        EXPECT_FALSE(query->GetQueryEnable());
        EXPECT_EQ(query->CreateQuery(QUERY_TYPE_OCCLUSION), 0u) << "no query operations yet";
    }
    EXPECT_EQ(DefaultInterfaceFactoryTable().queryProcessor.For(8).implementation, nullptr);
}

// The templates every family starts from, with the family's pipe-control header and address
// dword (the same values in every family of this hardware).
TEST_F(Gen4ProcessorsTest, EveryFamilysCommandProcessorStartsWithTheCommandTemplates)
{
    // 35 dwords in the order of the context struct's members. Vector equality compares sizes too,
    // so a member added to the struct fails the test even if it is zero.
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
    // The count must be above zero, or the test would pass without a single failure having been
    // tried.
    EXPECT_GT(gfxtest::ForEachAllocationFailure(
                  [&](gfxtest::AllocFailurePoint& p)
                  {
                      CPrivatePrimitiveProcessor* primitive = nullptr;
                      // Armed right before the creation and disarmed right after it, so that
                      // allocations made by the checks themselves are not the ones that fail.
                      p.Arm();
                      const RETVAL result =
                          CPrivatePrimitiveProcessor::Create(context.p, primitive);
                      // True when the failure was hit during creation. The primitive processor has
                      // no fallback: each such failure must return 8 and leave the pointer null.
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
                      // Unlike above, a hit failure does not fix the result here; pointer and
                      // result only have to agree. Exactly 1 is required just for the run in which
                      // no allocation failed.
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
