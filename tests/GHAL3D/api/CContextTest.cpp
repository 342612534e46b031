// Tests of the context: the stored creation values and getters, the creation order of the
// eight interfaces, the unwinding after a failing one, Delete, the memory-pressure hooks and
// creation under allocation failure. The interfaces are the doubles of HalDoubles.h.
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/CContext.h"
#include "support/AllocFailure.h"
#include "support/FakeGhalInterface.h"
#include "support/HalDoubles.h"

using namespace GHAL3D;
using gfxtest::HalEvent;
using gfxtest::HalEventKind;
using gfxtest::HalPart;

namespace
{
// Aggregate initialization gives a value that compares equal to the double's own log entry, so
// whole event sequences can be written out and compared as vectors.
HalEvent Made(HalPart part)
{
    return HalEvent{HalEventKind::Made, part};
}
HalEvent Initialized(HalPart part)
{
    return HalEvent{HalEventKind::Initialized, part};
}
HalEvent Destroyed(HalPart part)
{
    return HalEvent{HalEventKind::Destroyed, part};
}

// The context's destructor order, with the command processor deleted by its transport.
const HalPart kDestructorOrder[] = {
    HalPart::ClearProcessor,   HalPart::VertexFetchStream,  HalPart::ConstantBufferStream,
    HalPart::StateProcessor,   HalPart::PrimitiveProcessor, HalPart::ResourceManager,
    HalPart::CommandTransport, HalPart::CommandProcessor,   HalPart::QueryProcessor};
} // namespace

TEST(CContext, KeepsTheFrontEndValuesAndMakesEveryInterfaceInOrder)
{
    gfxtest::FakeGhalInterface ghal;
    gfxtest::HalDoubles doubles;
    gfxtest::OwnedContext context;
    // The getters below dereference the context, so a failed creation has to end the test here.
    // The expected reference count of 1 is the creation reference, which Delete later gives up.
    ASSERT_EQ(gfxtest::CreateFrontEndContext(ghal.GlobalData(), 7, context.p), 1u);
    ASSERT_NE(context.p, nullptr);
    EXPECT_EQ(context->GetRefCount(), 1u);

    EXPECT_NE(context->StateProcessor(), nullptr);
    EXPECT_NE(context->PrimitiveProcessor(), nullptr);
    EXPECT_NE(context->ResourceManager(), nullptr);
    EXPECT_NE(context->CommandTransport(), nullptr);
    EXPECT_NE(context->VertexFetchStream(), nullptr);
    EXPECT_NE(context->ClearProcessor(), nullptr);
    EXPECT_NE(context->QueryProcessor(), nullptr);
    EXPECT_NE(context->ConstantBufferStream(), nullptr);

    EXPECT_EQ(context->GlobalData(), ghal.GlobalData());
    EXPECT_EQ(context->Platform().FirstWord, 10u);
    EXPECT_EQ(context->Platform().SecondWord, 7u);
    EXPECT_EQ(context->Platform().CoreFamily, 7u);
    EXPECT_EQ(static_cast<unsigned int>(context->ClientType()), 2u);
    EXPECT_EQ(static_cast<unsigned int>(context->DriverModel()), 1u);
    EXPECT_EQ(static_cast<unsigned int>(context->MemoryAllocationHint()), 0u);

    // The transport's Initialized event stands before the command processor's Made event, although
    // the processor is made inside that very Initialize. Initialized therefore marks the start of
    // the call, not its completion, and moving the double's logging to the end of Initialize would
    // break this sequence.
    const std::vector<HalEvent> expected = {
        Made(HalPart::PrimitiveProcessor),   Initialized(HalPart::PrimitiveProcessor),
        Made(HalPart::ResourceManager),      Initialized(HalPart::ResourceManager),
        Made(HalPart::CommandTransport),     Initialized(HalPart::CommandTransport),
        Made(HalPart::CommandProcessor),     Initialized(HalPart::CommandProcessor),
        Made(HalPart::QueryProcessor),       Initialized(HalPart::QueryProcessor),
        Made(HalPart::StateProcessor),       Initialized(HalPart::StateProcessor),
        Made(HalPart::VertexFetchStream),    Initialized(HalPart::VertexFetchStream),
        Made(HalPart::ClearProcessor),       Initialized(HalPart::ClearProcessor),
        Made(HalPart::ConstantBufferStream), Initialized(HalPart::ConstantBufferStream)};
    EXPECT_EQ(doubles.log, expected);

    // Each interface was created straight into its field: while it initialized, it and every
    // interface before it were reachable through the context.
    for (unsigned int p = 0; p < gfxtest::kHalPartCount; ++p)
    {
        EXPECT_TRUE(doubles.visibleWhileInitializing[p])
            << gfxtest::HalPartName(static_cast<HalPart>(p));
    }

    // Clearing the log leaves the destruction events alone in it for the comparison below. Delete
    // also nulls context.p, so the owner has nothing left to destroy at the end of the scope, and
    // the front end's counters can be read while it still exists.
    doubles.log.clear();
    CContext::Delete(context.p);
    std::vector<HalEvent> destroyed;
    for (HalPart part : kDestructorOrder)
    {
        destroyed.push_back(Destroyed(part));
    }
    EXPECT_EQ(doubles.log, destroyed);
    EXPECT_EQ(ghal.LiveAllocations(), 0u) << "the tag page went with the resource manager";
    EXPECT_EQ(ghal.BadReleases(), 0u);
}

// Runs one creation for each part, with that part's Initialize failing, and derives the expected
// destruction sequence from the Made events instead of keeping a table per part. For the resource
// manager that gives: resource manager, then primitive processor. For the command processor:
// command processor, transport, primitive processor, resource manager.
TEST(CContext, AFailingInterfaceUnwindsWhatWasMadeInDestructorOrder)
{
    for (unsigned int failing = 0; failing < gfxtest::kHalPartCount; ++failing)
    {
        SCOPED_TRACE(gfxtest::HalPartName(static_cast<HalPart>(failing)));
        gfxtest::FakeGhalInterface ghal;
        gfxtest::HalDoubles doubles;
        // A distinctive failure word (bit 0 clear) that must come back unchanged.
        const RETVAL failure = 0x00A00000u | (failing << 8) | 0x14u;
        // The part's index is placed in the middle of the word, so index 3 gives 0x00A00314. A
        // result swapped for a generic code, or taken from another part, would not match.
        doubles.initResult[failing] = failure;
        // Taken after the fixtures are set up, so that the difference at the end covers what the
        // failed creation itself left behind.
        const int64_t before = tSTD::AllocTest::Outstanding();

        CContext* context = nullptr;
        EXPECT_EQ(gfxtest::CreateFrontEndContext(ghal.GlobalData(), 7, context), failure);
        EXPECT_EQ(context, nullptr);
        EXPECT_EQ(tSTD::AllocTest::Outstanding(), before);
        EXPECT_EQ(ghal.LiveAllocations(), 0u);
        EXPECT_EQ(ghal.BadReleases(), 0u);

        // What was made before the failing interface (the command processor is made inside
        // the transport's Initialize).
        const HalPart failingPart = static_cast<HalPart>(failing);
        // Built from the log, because whether a part was made also depends on how far the
        // transport's Initialize got, not just on the part's own position.
        std::vector<bool> made(gfxtest::kHalPartCount, false);
        for (const HalEvent& event : doubles.EventsOf(HalEventKind::Made))
        {
            made[static_cast<unsigned int>(event.part)] = true;
        }
        // The failing interface goes first (its Create releases it); a failing command
        // processor takes its transport down with it. Then the context's destructor order.
        std::vector<HalEvent> expected = {Destroyed(failingPart)};
        if (failingPart == HalPart::CommandProcessor)
        {
            expected.push_back(Destroyed(HalPart::CommandTransport));
        }
        // Walking kDestructorOrder and skipping what was never made gives the tail of the
        // sequence. The failing part is excluded because it already heads the list, and the
        // transport is excluded when the command processor failed because it was pushed just
        // above. Without these two exclusions a part would be expected to be destroyed twice.
        for (HalPart part : kDestructorOrder)
        {
            if (made[static_cast<unsigned int>(part)] && part != failingPart &&
                !(failingPart == HalPart::CommandProcessor && part == HalPart::CommandTransport))
            {
                expected.push_back(Destroyed(part));
            }
        }
        EXPECT_EQ(doubles.EventsOf(HalEventKind::Destroyed), expected);

        // Nothing after the failing interface was made.
        const unsigned int creationIndex =
            failingPart == HalPart::CommandProcessor ? 2 : failing; // inside the transport
        // This relies on the HalPart values of the eight interfaces following the creation order.
        // A failing command processor counts as index 2, its transport's, so the check starts at
        // 3. Reordering the enumeration without the creation sequence would make this loop test
        // the wrong parts.
        for (unsigned int later = creationIndex + 1; later < gfxtest::kContextInterfaceCount;
             ++later)
        {
            EXPECT_FALSE(made[later]) << gfxtest::HalPartName(static_cast<HalPart>(later));
        }
    }
}

// Spells out one unwinding by hand, so that the order is also pinned without the derivation used
// in the test above. The command processor appears as a fifth destroyed object behind the
// transport that owns it, and the two streams and the clear processor are absent because their
// turn had not come.
TEST(CContext, TheStateProcessorsFailureDeletesTheFourInterfacesBeforeIt)
{
    gfxtest::FakeGhalInterface ghal;
    gfxtest::HalDoubles doubles;
    doubles.initResult[static_cast<unsigned int>(HalPart::StateProcessor)] = 8;
    CContext* context = nullptr;
    EXPECT_EQ(gfxtest::CreateFrontEndContext(ghal.GlobalData(), 7, context), 8u);
    EXPECT_EQ(context, nullptr);
    const std::vector<HalEvent> expected = {
        Destroyed(HalPart::StateProcessor),   Destroyed(HalPart::PrimitiveProcessor),
        Destroyed(HalPart::ResourceManager),  Destroyed(HalPart::CommandTransport),
        Destroyed(HalPart::CommandProcessor), Destroyed(HalPart::QueryProcessor)};
    EXPECT_EQ(doubles.EventsOf(HalEventKind::Destroyed), expected);
}

TEST(CContext, AnUnsupportedFamilyIsRefusedByThePrimitiveProcessorBeforeAnythingIsMade)
{
    gfxtest::FakeGhalInterface ghal;
    gfxtest::HalDoubles doubles;
    // The primitive processor's own family row, with the doubles in place of the classes.
    doubles.Table().primitiveProcessor = DefaultInterfaceFactoryTable().primitiveProcessor;
    // Entries with an implementation get the double's constructor, while empty entries stay empty.
    // Which families are supported is thus still decided by the default table, and just the class
    // that is built changes.
    for (auto& entry : doubles.Table().primitiveProcessor.families)
    {
        if (entry.implementation != nullptr)
        {
            entry.construct = &ConstructInterface<gfxtest::DoublePrimitiveProcessor,
                                                  CPrivatePrimitiveProcessor, CContext>;
        }
    }
    // The list holds the gaps between supported families as well as values beyond them. 0xFFFFFFFF
    // makes sure that a family is compared before it could serve as an index.
    for (unsigned int family : {0u, 1u, 2u, 5u, 8u, 9u, 10u, 0xFFFFFFFFu})
    {
        const int64_t before = tSTD::AllocTest::Outstanding();
        CContext* context = nullptr;
        EXPECT_EQ(gfxtest::CreateFrontEndContext(ghal.GlobalData(), family, context), 2u) << family;
        EXPECT_EQ(context, nullptr);
        EXPECT_EQ(tSTD::AllocTest::Outstanding(), before);
        EXPECT_TRUE(doubles.EventsOf(HalEventKind::Made).empty()) << family;
    }
    // Covers the whole loop of refused families at once, and has to stand before the successful
    // creations below, which may call the front end.
    EXPECT_TRUE(ghal.Calls().empty());
    for (unsigned int family : {3u, 4u, 6u, 7u})
    {
        gfxtest::OwnedContext context;
        EXPECT_EQ(gfxtest::CreateFrontEndContext(ghal.GlobalData(), family, context.p), 1u)
            << family;
    }
}

// No doubles are installed here, so creation runs through the default factory table. Family 7
// shows the late refusal: its primitive processor exists, so creation gets under way, and it ends
// with 2 at the missing clear processor, after which the earlier interfaces must be unwound.
TEST(CContext, WithTheBuiltInTableFamiliesThreeFourAndSixAreMadeOfTheirRealClasses)
{
    for (unsigned int family = 0; family < 10; ++family)
    {
        SCOPED_TRACE(family);
        gfxtest::FakeGhalInterface ghal;
        const int64_t before = tSTD::AllocTest::Outstanding();
        // Every class of families 3, 4 and 6 is linked in; family 7 still lacks its clear
        // processor, and the other families have no classes at all.
        const bool made = family == 3 || family == 4 || family == 6;
        {
            // The inner scope destroys the context before the outstanding allocations and the
            // front end's calls are compared. For a successful family the counts would otherwise
            // still include the live context.
            gfxtest::OwnedContext context;
            EXPECT_EQ(gfxtest::CreateFrontEndContext(ghal.GlobalData(), family, context.p),
                      made ? 1u : 2u);
            EXPECT_EQ(context.p != nullptr, made);
        }
        EXPECT_EQ(tSTD::AllocTest::Outstanding(), before);
        // The Gen4 families get as far as their state processor, whose memory the front end
        // gives and takes back; the others refuse before anything is asked of it.
        const bool gen4 = made || family == 7;
        EXPECT_EQ(ghal.Calls().empty(), !gen4);
        using gfxtest::GhalCall;
        // Comparing the counts with each other holds for both outcomes: for a refused family the
        // releases come from the unwinding, for a made one from the context's destruction.
        EXPECT_EQ(ghal.CountOf(GhalCall::AllocateHeap), ghal.CountOf(GhalCall::DeallocateHeap));
        EXPECT_EQ(ghal.CountOf(GhalCall::AllocatePipeControlPage),
                  ghal.CountOf(GhalCall::DeallocatePipeControlPage));
    }
}

// Delete takes the pointer by reference and nulls it, which is what makes the second call
// harmless: it sees null and no destruction event is added.
TEST(CContext, DeleteDestroysAndNullsAndASecondDeleteDoesNothing)
{
    gfxtest::FakeGhalInterface ghal;
    gfxtest::HalDoubles doubles;
    const int64_t before = tSTD::AllocTest::Outstanding();
    CContext* context = nullptr;
    ASSERT_EQ(gfxtest::CreateFrontEndContext(ghal.GlobalData(), 7, context), 1u);
    CContext::Delete(context);
    EXPECT_EQ(context, nullptr);
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before);
    const size_t events = doubles.log.size();
    CContext::Delete(context);
    EXPECT_EQ(context, nullptr);
    EXPECT_EQ(doubles.log.size(), events);
}

// A complete context answers 2 and keeps its interfaces. Running the creation sequence again would
// overwrite the fields and lose the objects they hold, which the unchanged log and allocation
// count rule out.
TEST(CContext, InitializeOnACompleteContextIsRefused)
{
    gfxtest::FakeGhalInterface ghal;
    gfxtest::HalDoubles doubles;
    gfxtest::OwnedContext context;
    ASSERT_EQ(gfxtest::CreateFrontEndContext(ghal.GlobalData(), 7, context.p), 1u);
    const size_t events = doubles.log.size();
    const int64_t before = tSTD::AllocTest::Outstanding();
    EXPECT_EQ(context->Initialize(), 2u);
    EXPECT_EQ(doubles.log.size(), events);
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before);
}

// The three bits of the counter run through the eight combinations of answers. The expected value
// is false just for 0; for 1 it is the state processor's true, and for 5 a stream's true.
TEST(CContext, MemoryPressureHooksCallAllThreeAndAStreamThatFreedWins)
{
    gfxtest::FakeGhalInterface ghal;
    gfxtest::HalDoubles doubles;
    gfxtest::OwnedContext context;
    ASSERT_EQ(gfxtest::CreateFrontEndContext(ghal.GlobalData(), 7, context.p), 1u);

    const std::vector<HalPart> order = {HalPart::StateProcessor, HalPart::VertexFetchStream,
                                        HalPart::ConstantBufferStream};
    for (unsigned int answers = 0; answers < 8; ++answers)
    {
        const bool stateProcessor = (answers & 1) != 0;
        const bool vertexFetch = (answers & 2) != 0;
        const bool constantBuffer = (answers & 4) != 0;
        // True when either stream freed something, otherwise the state processor's answer.
        const bool expected = vertexFetch || constantBuffer ? true : stateProcessor;
        for (HalEventKind kind : {HalEventKind::FreeVideoMemory, HalEventKind::FreeSystemMemory})
        {
            bool* answer =
                kind == HalEventKind::FreeVideoMemory ? doubles.freeVideo : doubles.freeSystem;
            // The indices 0, 1 and 2 of the answer array follow the same sequence as the call
            // order listed above.
            answer[0] = stateProcessor;
            answer[1] = vertexFetch;
            answer[2] = constantBuffer;
            doubles.log.clear();
            const bool freed = kind == HalEventKind::FreeVideoMemory ? context->FreeVideoMemory()
                                                                     : context->FreeSystemMemory();
            EXPECT_EQ(freed, expected) << answers;
            std::vector<HalEvent> calls;
            for (HalPart part : order)
            {
                calls.push_back(HalEvent{kind, part});
            }
            // The log must hold three calls whatever the answers were. A short-circuiting || in
            // the hook would drop the later calls once one had returned true, and the memory those
            // interfaces could free would stay in use.
            EXPECT_EQ(doubles.log, calls) << answers;
        }
    }
}

TEST(CContext, RegistryHooksHaveNoEffect)
{
    gfxtest::FakeGhalInterface ghal;
    gfxtest::HalDoubles doubles;
    gfxtest::OwnedContext context;
    ASSERT_EQ(gfxtest::CreateFrontEndContext(ghal.GlobalData(), 7, context.p), 1u);
    EXPECT_EQ(context->ReadRegistry("AnyName", 5), 5u);
    EXPECT_EQ(context->ReadRegistry(nullptr, 0xFFFFFFFFu), 0xFFFFFFFFu);
    // Counted after creation, which has calls of its own, so the comparison concerns the two hooks
    // below.
    const size_t calls = ghal.Calls().size();
    context->ReadDebugVariablesFromRegistry();
    context->ReadCounterControlsFromRegistry();
    EXPECT_EQ(ghal.Calls().size(), calls);
}

// The body is run repeatedly with a later allocation failing each time, until a run completes
// without a failure. Such a failure is reported as 8 and leaves the context null.
TEST(CContext, CreateUnderAllocationFailure)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& point)
        {
            gfxtest::FakeGhalInterface ghal;
            gfxtest::HalDoubles doubles;
            CContext* context = nullptr;
            // Armed after the fixtures exist, so their own allocations are not among those made to
            // fail.
            point.Arm();
            const RETVAL result = gfxtest::CreateFrontEndContext(ghal.GlobalData(), 7, context);
            // Disarm tells whether the failure was hit. When the doubles report having made up for
            // it, creation is expected to succeed just as if nothing had failed.
            if (point.Disarm() && !doubles.MadeUpForAFailure())
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(context, nullptr);
            }
            else
            {
                EXPECT_EQ(result, 1u);
                EXPECT_NE(context, nullptr);
            }
            // Runs for both outcomes, since Delete accepts the null pointer of a failed creation.
            // The front end's memory must be back in either case.
            CContext::Delete(context);
            EXPECT_EQ(ghal.LiveAllocations(), 0u);
            EXPECT_EQ(ghal.BadReleases(), 0u);
        });
}
