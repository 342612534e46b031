// Tests of the family tables of the interface factories: every factory over core families 0
// to 9 with the built-in table, the implementation each family row names, the convention a
// made object goes through, and the scoped switch to a test's table.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "GHAL3D/CContext.h"
#include "GHAL3D/api/InterfaceFactoryTable.h"
#include "support/AllocFailure.h"
#include "support/FakeGhalInterface.h"
#include "support/HalDoubles.h"

using namespace GHAL3D;

namespace
{
// Calls a factory with out holding a stale pointer and checks that nothing is made: the
// answer comes back with out null and the allocation count where it was.
template <class T, class Owner>
RETVAL CreateNothing(RETVAL (*create)(Owner*, T*&), Owner* owner, T* stale)
{
    // The count is read before the call and compared after it, so an object that was made and then
    // abandoned on a failure path shows up as a difference, whatever answer the factory gave.
    const int64_t before = tSTD::AllocTest::Outstanding();
    // The factory works on a local copy of the pointer. An early return that forgets to write out
    // leaves the stale value in place and fails the null check, provided stale is not null. The
    // owner still holds its own part, because only the copy is cleared.
    T* out = stale;
    const RETVAL result = create(owner, out);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before);
    return result;
}

// The families whose rows name Gen4 style classes across the board. Family 5 is left out although
// the query processor row serves it, so callers that test the query processor have to add it
// themselves.
bool IsGen4Family(unsigned int family)
{
    return family == 3 || family == 4 || family == 6 || family == 7;
}

// Makes a possibly null name comparable and printable. A std::string must not be built from a null
// pointer, and comparing strings checks the text, where comparing two const char pointers would
// only check addresses.
std::string NameOf(const char* implementation)
{
    return implementation == nullptr ? std::string("(none)") : std::string(implementation);
}

// Makes the object with the factory, then deletes it: its answer. With countBack, the
// allocation count must be back where it was (an object that registers handles with the
// context's state processor leaves its tables grown).
template <class T, class Owner>
RETVAL CreateAndDelete(RETVAL (*create)(Owner*, T*&), void (*destroy)(T*&), Owner* owner,
                       bool countBack = true)
{
    const int64_t before = tSTD::AllocTest::Outstanding();
    T* out = nullptr;
    const RETVAL result = create(owner, out);
    // The pointer and the answer have to agree in both directions: a success with a null pointer
    // fails here, and so does a failure that leaves an object behind.
    EXPECT_EQ(out != nullptr, Succeeded(result));
    // This runs after a failed create as well, with out null, so every destroy function passed in
    // has to accept a null pointer.
    destroy(out);
    if (countBack)
    {
        EXPECT_EQ(tSTD::AllocTest::Outstanding(), before);
    }
    return result;
}

// A row's names per family; linkedFamilies: bit f set when family f's named class is linked
// in.
template <class T, class Owner>
void ExpectRowLinked(const SFamilyFactory<T, Owner>& row, RETVAL unsupported,
                     const char* const (&names)[kFactoryFamilyCount], const char* otherFamilies,
                     unsigned int linkedFamilies)
{
    // The refusal value belongs to the row, not to a family, so one comparison covers every family
    // the row does not serve.
    EXPECT_EQ(row.unsupported, unsupported);
    for (unsigned int family = 0; family < kFactoryFamilyCount; ++family)
    {
        // The shift binds tighter than the mask, so this reads bit number family. With the mask
        // 0x58 (bits 3, 4 and 6), family 6 gives 0x58 >> 6 = 1 and is linked, while family 5 gives
        // 0x58 >> 5 = 2, whose lowest bit is 0.
        const bool linked = (linkedFamilies >> family & 1) != 0;
        EXPECT_EQ(NameOf(row.families[family].implementation), NameOf(names[family]))
            << "family " << family;
        // A construct function is expected only where the family has a name and its bit is set.
        // Bits of unnamed families therefore do no harm, and a named class without its bit must
        // have a null construct.
        EXPECT_EQ(row.families[family].construct != nullptr, linked && names[family] != nullptr)
            << "family " << family;
    }
    EXPECT_EQ(NameOf(row.otherFamilies.implementation), NameOf(otherFamilies));
    // The largest unsigned value lies far outside the families array, so For has to fall back to
    // otherFamilies instead of indexing. Both sides are plain pointers here, so the very same name
    // pointer is expected, not just equal text.
    EXPECT_EQ(row.For(0xFFFFFFFFu).implementation, row.otherFamilies.implementation);
}

// The same with every named class linked in, or none.
template <class T, class Owner>
void ExpectRow(const SFamilyFactory<T, Owner>& row, RETVAL unsupported,
               const char* const (&names)[kFactoryFamilyCount], const char* otherFamilies,
               bool linked = false)
{
    // 0x3FF has bits 0 to 9 set, one for each of the ten families. If kFactoryFamilyCount grows,
    // this mask has to grow too, or the new families count as not linked in.
    ExpectRowLinked(row, unsupported, names, otherFamilies, linked ? 0x3FFu : 0u);
}
} // namespace

// Each pass builds a fresh context of one family from doubles, switches to the built-in table and
// calls the factories directly, so the real classes are made against an owner whose other parts
// are doubles.
TEST(InterfaceFactoryTable, EveryFactoryAnswersEveryFamilyFromZeroToNine)
{
    // Both helpers are declared before the loop so that they outlive each context made inside it;
    // locals are destroyed in reverse order.
    gfxtest::FakeGhalInterface ghal;
    gfxtest::HalDoubles doubles;
    for (unsigned int family = 0; family < 10; ++family)
    {
        SCOPED_TRACE(family);
        // A context of the family, made of doubles; then the built-in table.
        gfxtest::OwnedContext context;
        // An assertion, not an expectation, since everything below dereferences the context.
        ASSERT_EQ(gfxtest::CreateFrontEndContext(ghal.GlobalData(), family, context.p), 1u);
        // The switch has to come after the context is created; made earlier, it would have the
        // context's own parts looked up in the built-in table instead of being doubles. It also
        // ends before the context does, being declared later.
        CScopedInterfaceFactoryTable builtIn(DefaultInterfaceFactoryTable());

        // Families 3, 4, 6 and 7 name classes that are not all linked in (2); the others are
        // refused with the row's value. The primitive processor, resource manager, command
        // processor and query processor of those families are linked in (the query processor
        // of family 5 too); their state processors are too, with the state cache, its
        // indirect-state memory manager and the state stream they make. The transport and
        // the streams serve every family with their real classes: the transport finds no
        // command processor outside those families (2).
        const bool gen4 = IsGen4Family(family);
        // The Gen4 clear processor of families 3, 4 and 6 is linked in; on this context its
        // Initialize finds no software state context (the state-processor double answers 0)
        // and fails with 0. The family-7 one is not linked in (2).
        const RETVAL clearProcessor = family == 7 ? 2u : gen4 ? 0u : 8u;
        if (gen4)
        {
            EXPECT_EQ(CreateAndDelete(&CPrivatePrimitiveProcessor::Create,
                                      &CPrivatePrimitiveProcessor::Delete, context.p),
                      1u);
            EXPECT_EQ(CreateAndDelete(&CPrivateResourceManager::Create,
                                      &CPrivateResourceManager::Delete, context.p),
                      1u);
            EXPECT_EQ(CreateAndDelete(&CPrivateCommandTransport::Create,
                                      &CPrivateCommandTransport::Delete, context.p),
                      1u);
            // The owner of a command processor is a transport, not a context, so the context's
            // double transport is passed and the family is reached through it.
            EXPECT_EQ(CreateAndDelete(&CCommandProcessor::Create, &CCommandProcessor::Delete,
                                      context->CommandTransport()),
                      1u);
        }
        else
        {
            // The context's own part serves as the stale pointer: it is certainly not null, so the
            // factory has to clear out itself.
            EXPECT_EQ(CreateNothing(&CPrivatePrimitiveProcessor::Create, context.p,
                                    context->PrimitiveProcessor()),
                      2u);
            EXPECT_EQ(CreateNothing(&CPrivateResourceManager::Create, context.p,
                                    context->ResourceManager()),
                      2u);
            // The transport row names a class for this family too, so this 2 comes from the
            // missing command processor and not from a refusal by the row. The transport has
            // already been made by then, and the allocation count shows that it was given back.
            EXPECT_EQ(CreateNothing(&CPrivateCommandTransport::Create, context.p,
                                    context->CommandTransport()),
                      2u);
            EXPECT_EQ(CreateNothing(&CCommandProcessor::Create, context->CommandTransport(),
                                    context->CommandTransport()->CommandProcessor()),
                      2u);
        }
        // Family 5 has a query processor too.
        if (gen4 || family == 5)
        {
            EXPECT_EQ(CreateAndDelete(&CPrivateQueryProcessor::Create,
                                      &CPrivateQueryProcessor::Delete, context.p),
                      1u);
        }
        else
        {
            EXPECT_EQ(CreateNothing(&CPrivateQueryProcessor::Create, context.p,
                                    context->QueryProcessor()),
                      2u);
        }
        if (gen4)
        {
            EXPECT_EQ(CreateAndDelete(&CPrivateStateProcessor::Create,
                                      &CPrivateStateProcessor::Delete, context.p),
                      1u);
        }
        else
        {
            // The answer is 10 because the state processor row carries its own refusal value,
            // unlike the 2 of the rows above.
            EXPECT_EQ(CreateNothing(&CPrivateStateProcessor::Create, context.p,
                                    context->StateProcessor()),
                      10u);
        }
        EXPECT_EQ(CreateAndDelete(&CPrivateVertexFetchStream::Create,
                                  &CPrivateVertexFetchStream::Delete, context.p),
                  1u);
        // Nothing is made for any family, but for three different reasons. Family 7 is tested
        // first and gives 2, although gen4 is true for it as well. Families 3, 4 and 6 give 0
        // after an object was constructed and its Initialize failed, so the count also checks its
        // release. The remaining families give 8, the refusal value of the row.
        EXPECT_EQ(
            CreateNothing(&CPrivateClearProcessor::Create, context.p, context->ClearProcessor()),
            clearProcessor);
        // Passing false drops only the comparison of the allocation count; the answer and its
        // agreement with the pointer are still checked.
        EXPECT_EQ(CreateAndDelete(&CPrivateConstantBufferStream::Create,
                                  &CPrivateConstantBufferStream::Delete, context.p, false),
                  1u);
    }
}

// Reads the built-in table as data, without making an object, so it needs neither a context nor
// doubles. A change to a row has to be repeated here.
TEST(InterfaceFactoryTable, TheBuiltInRowsNameEachFamilysClass)
{
    const SInterfaceFactoryTable& table = DefaultInterfaceFactoryTable();
    const char* const gen4Primitive = "CGen4PrimitiveProcessor";
    // The index in each of these arrays is the family number. ExpectRow takes a reference to an
    // array of exactly kFactoryFamilyCount names, so a list with an entry too many or too few does
    // not compile.
    const char* const primitive[] = {nullptr,       nullptr, nullptr,       gen4Primitive,
                                     gen4Primitive, nullptr, gen4Primitive, gen4Primitive,
                                     nullptr,       nullptr};
    ExpectRow(table.primitiveProcessor, 2, primitive, nullptr, true);

    const char* const gen4Manager = "CGen4PrivateResourceManager";
    const char* const manager[] = {nullptr, nullptr,     nullptr,     gen4Manager, gen4Manager,
                                   nullptr, gen4Manager, gen4Manager, nullptr,     nullptr};
    ExpectRow(table.resourceManager, 2, manager, nullptr, true);

    const char* const gen4Indirect = "CGen4IndirectStateMemoryManager";
    const char* const indirect[] = {nullptr, nullptr,      nullptr,      gen4Indirect, gen4Indirect,
                                    nullptr, gen4Indirect, gen4Indirect, nullptr,      nullptr};
    ExpectRow(table.indirectStateMemoryManager, 2, indirect, nullptr, true);

    // Families 4 and 6 share the Gen4_5 command processor; 5 has none.
    const char* const command[] = {nullptr,
                                   nullptr,
                                   nullptr,
                                   "CGen4_0CommandProcessor",
                                   "CGen4_5CommandProcessor",
                                   nullptr,
                                   "CGen4_5CommandProcessor",
                                   "CGen5_75CommandProcessor",
                                   nullptr,
                                   nullptr};
    ExpectRow(table.commandProcessor, 2, command, nullptr, true);

    // Family 5 is accepted by the query processor only.
    const char* const query[] = {nullptr,
                                 nullptr,
                                 nullptr,
                                 "CGen4QueryProcessor",
                                 "CGen4QueryProcessor",
                                 "CGen5QueryProcessor",
                                 "CGen5QueryProcessor",
                                 "CGen5_75QueryProcessor",
                                 nullptr,
                                 nullptr};
    ExpectRow(table.queryProcessor, 2, query, nullptr, true);

    const char* const state[] = {nullptr,
                                 nullptr,
                                 nullptr,
                                 "CGen4_0StateProcessor",
                                 "CPellwinGAStateProcessor",
                                 nullptr,
                                 "CGen5_5StateProcessor",
                                 "CGen5_75StateProcessor",
                                 nullptr,
                                 nullptr};
    // The refusal value is 10 here, the same number the factory test expects for families without
    // a state processor.
    ExpectRow(table.stateProcessor, 10, state, nullptr, true);
    // Made by the state processor's Initialize.
    const char* const gen4Cache = "CGen4StateProcessorCache";
    const char* const cache[] = {nullptr, nullptr,   nullptr,   gen4Cache, gen4Cache,
                                 nullptr, gen4Cache, gen4Cache, nullptr,   nullptr};
    ExpectRow(table.stateProcessorCache, 2, cache, nullptr, true);
    const char* const gen4Stream = "CGen4StateProcessorStream";
    const char* const stream[] = {nullptr, nullptr,    nullptr,    gen4Stream, gen4Stream,
                                  nullptr, gen4Stream, gen4Stream, nullptr,    nullptr};
    ExpectRow(table.stateProcessorStream, 2, stream, nullptr, true);

    const char* const gen4Clear = "CGen4ClearProcessor";
    // Family 7 has a name but no bit in the mask below, so its entry must carry the name with a
    // null construct. That is why creating it answers 2, while a family without a name answers the
    // row's 8.
    const char* const clear[] = {nullptr,   nullptr, nullptr,   gen4Clear,
                                 gen4Clear, nullptr, gen4Clear, "CGen5_75ClearProcessor",
                                 nullptr,   nullptr};
    // Linked in for families 3, 4 and 6; the family-7 class is not built yet.
    ExpectRowLinked(table.clearProcessor, 8, clear, nullptr, 1u << 3 | 1u << 4 | 1u << 6);

    // One class for every family, linked in.
    const char* const transport[kFactoryFamilyCount] = {
        "CPrivateCommandTransport", "CPrivateCommandTransport", "CPrivateCommandTransport",
        "CPrivateCommandTransport", "CPrivateCommandTransport", "CPrivateCommandTransport",
        "CPrivateCommandTransport", "CPrivateCommandTransport", "CPrivateCommandTransport",
        "CPrivateCommandTransport"};
    // The last name applies to families beyond the array: this class is expected for them too,
    // where the rows above expect none.
    ExpectRow(table.commandTransport, 2, transport, "CPrivateCommandTransport", true);
    const char* const vertex[kFactoryFamilyCount] = {
        "CPrivateVertexFetchStream", "CPrivateVertexFetchStream", "CPrivateVertexFetchStream",
        "CPrivateVertexFetchStream", "CPrivateVertexFetchStream", "CPrivateVertexFetchStream",
        "CPrivateVertexFetchStream", "CPrivateVertexFetchStream", "CPrivateVertexFetchStream",
        "CPrivateVertexFetchStream"};
    ExpectRow(table.vertexFetchStream, 2, vertex, "CPrivateVertexFetchStream", true);
    const char* const constant[kFactoryFamilyCount] = {
        "CPrivateConstantBufferStream", "CPrivateConstantBufferStream",
        "CPrivateConstantBufferStream", "CPrivateConstantBufferStream",
        "CPrivateConstantBufferStream", "CPrivateConstantBufferStream",
        "CPrivateConstantBufferStream", "CPrivateConstantBufferStream",
        "CPrivateConstantBufferStream", "CPrivateConstantBufferStream"};
    ExpectRow(table.constantBufferStream, 2, constant, "CPrivateConstantBufferStream", true);
}

// No built-in table is switched in here, so the factories make doubles. What is tested is the
// shared convention of making an object, not a particular class.
TEST(InterfaceFactoryTable, AMadeObjectHasOneReferenceAndItsBackPointer)
{
    gfxtest::FakeGhalInterface ghal;
    gfxtest::HalDoubles doubles;
    gfxtest::OwnedContext context;
    ASSERT_EQ(gfxtest::CreateFrontEndContext(ghal.GlobalData(), 6, context.p), 1u);

    CPrivatePrimitiveProcessor* primitive = nullptr;
    ASSERT_EQ(CPrivatePrimitiveProcessor::Create(context.p, primitive), 1u);
    // The single reference belongs to the caller, and Delete is what gives it up.
    EXPECT_EQ(primitive->GetRefCount(), 1u);
    EXPECT_EQ(primitive->Context(), context.p);
    EXPECT_NE(primitive, context->PrimitiveProcessor()) << "a second one, as the clear "
                                                           "processor makes for itself";
    // Delete takes the pointer by reference and clears it, so the caller is not left with a
    // dangling one.
    CPrivatePrimitiveProcessor::Delete(primitive);
    EXPECT_EQ(primitive, nullptr);

    CCommandProcessor* command = nullptr;
    ASSERT_EQ(CCommandProcessor::Create(context->CommandTransport(), command), 1u);
    EXPECT_EQ(command->GetRefCount(), 1u);
    EXPECT_EQ(command->CommandTransport(), context->CommandTransport());
    CCommandProcessor::Delete(command);
    EXPECT_EQ(command, nullptr);
    // The pointer is already null at this point: a second Delete has to be harmless.
    CCommandProcessor::Delete(command);

    // These parts were made along with the context, so their back pointers are checked through it
    // instead of making a second object of each.
    EXPECT_EQ(context->QueryProcessor()->Context(), context.p);
    EXPECT_EQ(context->StateProcessor()->Context(), context.p);
    EXPECT_EQ(context->VertexFetchStream()->Context(), context.p);
    EXPECT_EQ(context->ClearProcessor()->Context(), context.p);
    EXPECT_EQ(context->ConstantBufferStream()->Context(), context.p);
    EXPECT_EQ(context->CommandTransport()->Context(), context.p);
    EXPECT_EQ(context->ResourceManager()->Context(), context.p);
}

// The family is read from the owner, so without one no row entry can be chosen. The state and
// clear processors therefore answer 2 here, not the 10 and 8 their rows give for an unsupported
// family.
TEST(InterfaceFactoryTable, FactoriesWithoutOwnerMakeNothing)
{
    gfxtest::HalDoubles doubles;
    // The null needs a type: CreateNothing deduces Owner and T from its arguments, and a bare
    // nullptr would make that deduction fail. The casts below are there for the same reason.
    CContext* const noContext = nullptr;
    EXPECT_EQ(CreateNothing(&CPrivatePrimitiveProcessor::Create, noContext,
                            static_cast<CPrivatePrimitiveProcessor*>(nullptr)),
              2u);
    EXPECT_EQ(CreateNothing(&CPrivateResourceManager::Create, noContext,
                            static_cast<CPrivateResourceManager*>(nullptr)),
              2u);
    EXPECT_EQ(CreateNothing(&CPrivateStateProcessor::Create, noContext,
                            static_cast<CPrivateStateProcessor*>(nullptr)),
              2u);
    EXPECT_EQ(CreateNothing(&CPrivateClearProcessor::Create, noContext,
                            static_cast<CPrivateClearProcessor*>(nullptr)),
              2u);
    CPrivateCommandTransport* const noTransport = nullptr;
    EXPECT_EQ(CreateNothing(&CCommandProcessor::Create, noTransport,
                            static_cast<CCommandProcessor*>(nullptr)),
              2u);
    // A transport without context: the family cannot be read.
    CPrivateCommandTransport* transport = new gfxtest::DoubleCommandTransport(nullptr);
    // The transport comes straight from new and not from Create, so the test takes the reference
    // itself that Delete gives up at the end.
    transport->Acquire();
    EXPECT_EQ(CreateNothing(&CCommandProcessor::Create, transport,
                            static_cast<CCommandProcessor*>(nullptr)),
              2u);
    CPrivateCommandTransport::Delete(transport);
}

TEST(InterfaceFactoryTable, AFailingInitializeReleasesTheObject)
{
    gfxtest::FakeGhalInterface ghal;
    gfxtest::HalDoubles doubles;
    gfxtest::OwnedContext context;
    ASSERT_EQ(gfxtest::CreateFrontEndContext(ghal.GlobalData(), 7, context.p), 1u);
    // Set only after the context exists; set earlier, it would also apply to the query processor
    // made for the context itself.
    doubles.initResult[static_cast<unsigned int>(gfxtest::HalPart::QueryProcessor)] = 0x40000;
    // Drops the events logged while the context was built, so the comparison below sees only those
    // of the one Create call.
    doubles.log.clear();
    CPrivateQueryProcessor* query = context->QueryProcessor();
    // The exact value is expected back: the factory passes on the answer of Initialize and does
    // not replace it with a general failure.
    EXPECT_EQ(CreateNothing(&CPrivateQueryProcessor::Create, context.p, query), 0x40000u);
    const std::vector<gfxtest::HalEvent> expected = {
        {gfxtest::HalEventKind::Made, gfxtest::HalPart::QueryProcessor},
        {gfxtest::HalEventKind::Initialized, gfxtest::HalPart::QueryProcessor},
        {gfxtest::HalEventKind::Destroyed, gfxtest::HalPart::QueryProcessor}};
    // Comparing whole vectors checks the order and the number of events, so a missing or a second
    // destruction fails as well as a wrong sequence.
    EXPECT_EQ(doubles.log, expected);
}

// The three factories run in a row under one armed failure. The later ones are still called when
// an earlier one fails, which shows that a failed create does not spoil the next.
TEST(InterfaceFactoryTable, FactoriesUnderAllocationFailure)
{
    gfxtest::FakeGhalInterface ghal;
    gfxtest::HalDoubles doubles;
    gfxtest::OwnedContext context;
    ASSERT_EQ(gfxtest::CreateFrontEndContext(ghal.GlobalData(), 7, context.p), 1u);
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& point)
        {
            CPrivatePrimitiveProcessor* primitive = nullptr;
            CCommandProcessor* command = nullptr;
            CPrivateStateProcessor* state = nullptr;
            // Armed only now, so the failure falls into the three creates and not into building
            // the context, which happened once outside.
            point.Arm();
            const RETVAL a = CPrivatePrimitiveProcessor::Create(context.p, primitive);
            const RETVAL b = CCommandProcessor::Create(context->CommandTransport(), command);
            const RETVAL c = CPrivateStateProcessor::Create(context.p, state);
            // Disarmed before the checks and deletions, so these run with normal allocation. If
            // the command processor meets the failure, the answers are a = 1, b = 8 and c = 1: the
            // sum below is 1, and command alone stays null.
            if (point.Disarm())
            {
                // Exactly one of them met the failure, unless the state processor made up for
                // it.
                EXPECT_EQ((a == 8) + (b == 8) + (c == 8),
                          doubles.stateProcessorMadeUpForAFailure ? 0 : 1);
            }
            // Checked in every round, whether or not the failure was met: success and 8 are the
            // only answers allowed.
            for (RETVAL r : {a, b, c})
            {
                EXPECT_TRUE(r == 1 || r == 8) << r;
            }
            EXPECT_EQ(primitive != nullptr, a == 1);
            EXPECT_EQ(command != nullptr, b == 1);
            EXPECT_EQ(state != nullptr, c == 1);
            // All three are deleted whatever their answers were, relying on Delete to accept the
            // null pointer of a failed create.
            CPrivatePrimitiveProcessor::Delete(primitive);
            CCommandProcessor::Delete(command);
            CPrivateStateProcessor::Delete(state);
        });
}

TEST(InterfaceFactoryTable, AScopedTableIsActiveForItsLifeOnly)
{
    const SInterfaceFactoryTable* builtIn = &DefaultInterfaceFactoryTable();
    // Addresses are compared, not contents: the copies made next hold the same rows as the
    // built-in table, and only their addresses tell them apart.
    EXPECT_EQ(&ActiveInterfaceFactoryTable(), builtIn);
    SInterfaceFactoryTable first = DefaultInterfaceFactoryTable();
    SInterfaceFactoryTable second = DefaultInterfaceFactoryTable();
    {
        CScopedInterfaceFactoryTable outer(first);
        EXPECT_EQ(&ActiveInterfaceFactoryTable(), &first);
        {
            CScopedInterfaceFactoryTable inner(second);
            EXPECT_EQ(&ActiveInterfaceFactoryTable(), &second);
        }
        // The inner scope has to put back the table that was active when it began, which is the
        // outer one and not the built-in table.
        EXPECT_EQ(&ActiveInterfaceFactoryTable(), &first);
    }
    EXPECT_EQ(&ActiveInterfaceFactoryTable(), builtIn);
}
