// InterfaceFactoryTable.cpp: the built-in family tables and the switch to a test's table.
//
// An entry whose class is named but has no constructor yet answers 2: its class is linked in
// by putting ConstructInterface<Class, ...> in place of the null constructor.
#include "GHAL3D/api/InterfaceFactoryTable.h"

#include "GHAL3D/api/CPrivateCommandTransport.h"
#include "GHAL3D/api/CPrivateConstantBufferStream.h"
#include "GHAL3D/api/CPrivateVertexFetchStream.h"
#include "GHAL3D/gen4/state/clear/CGen4ClearProcessor.h"
#include "GHAL3D/gen4/state/processor/CGen4CommandProcessor.h"
#include "GHAL3D/gen4/state/cache/CGen4IndirectStateMemoryManager.h"
#include "GHAL3D/gen4/state/processor/CGen4PrimitiveProcessor.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateResourceManager.h"
#include "GHAL3D/gen4/state/processor/CGen4QueryProcessor.h"
#include "GHAL3D/gen4/state/cache/CGen4StateProcessorCache.h"
#include "GHAL3D/gen4/state/processor/CGen4StateProcessorStream.h"
#include "GHAL3D/gen4/state/processor/CGen4_0StateProcessor.h"
#include "GHAL3D/gen4/state/processor/CGen4_5StateProcessor.h"
#include "GHAL3D/gen4/state/processor/CGen5StateProcessor.h"
#include "GHAL3D/gen4/state/clear/CGen5_75ClearProcessor.h"
#include "GHAL3D/gen4/state/processor/CGen5_75StateProcessor.h"

namespace GHAL3D
{
namespace
{
// A row with implementations for core families 3 to 7 only.
template <class T, class Owner>
constexpr SFamilyFactory<T, Owner>
PerFamily(RETVAL unsupported, SFactoryEntry<T, Owner> family3, SFactoryEntry<T, Owner> family4,
          SFactoryEntry<T, Owner> family5, SFactoryEntry<T, Owner> family6,
          SFactoryEntry<T, Owner> family7)
{
    // The initialisers are positional: five arguments land at indices 3 to 7, and the empty braces
    // at 0 to 2, 8 and 9 and in otherFamilies leave both pointers null. CreateForFamily takes a
    // null implementation name as no support, so family 2, 8 or 12 gets the row's unsupported
    // value and a null out. An empty argument has the same effect for its own family.
    return SFamilyFactory<T, Owner>{
        unsupported, {{}, {}, {}, family3, family4, family5, family6, family7, {}, {}}, {}};
}

// A row with one implementation for every family.
template <class T, class Owner>
constexpr SFamilyFactory<T, Owner> EveryFamily(SFactoryEntry<T, Owner> entry)
{
    // Families 0 to 9 read the ten copies, and a larger number such as 12 reads the last entry
    // through For. The list must be as long as kFactoryFamilyCount: if that constant grew, the
    // extra positions would be null without a compile error and those families would turn
    // unsupported. With a named class in the entry, the unsupported value is not reached.
    return SFamilyFactory<T, Owner>{
        RETVAL_UNSUPPORTED,
        {entry, entry, entry, entry, entry, entry, entry, entry, entry, entry},
        entry};
}

// Shared by families 3, 4, 6 and 7. ConstructInterface converts the new object to the interface
// pointer, so the class must be complete here and derive from the interface.
constexpr SFactoryEntry<CPrivatePrimitiveProcessor, CContext> kGen4PrimitiveProcessor = {
    "CGen4PrimitiveProcessor",
    &ConstructInterface<CGen4PrimitiveProcessor, CPrivatePrimitiveProcessor, CContext>};
// Serves families 3, 4, 6 and 7; family 5 has an empty entry in this row.
constexpr SFactoryEntry<CPrivateResourceManager, CContext> kGen4ResourceManager = {
    "CGen4PrivateResourceManager",
    &ConstructInterface<CGen4PrivateResourceManager, CPrivateResourceManager, CContext>};
// Serves families 4 and 6, while 3 and 7 name classes of their own in the table. The owner is the
// command transport, not the context, so this row cannot go through CreateContextInterface, which
// accepts only rows owned by a CContext.
constexpr SFactoryEntry<CCommandProcessor, CPrivateCommandTransport> kGen4_5CommandProcessor = {
    "CGen4_5CommandProcessor",
    &ConstructInterface<CGen4_5CommandProcessor, CCommandProcessor, CPrivateCommandTransport>};
// Serves families 3 and 4.
constexpr SFactoryEntry<CPrivateQueryProcessor, CContext> kGen4QueryProcessor = {
    "CGen4QueryProcessor",
    &ConstructInterface<CGen4QueryProcessor, CPrivateQueryProcessor, CContext>};
// Serves families 5 and 6. The query row is the only PerFamily row that fills family 5; the others
// leave it empty, so a family 5 context gets a query processor but, for example, no state
// processor.
constexpr SFactoryEntry<CPrivateQueryProcessor, CContext> kGen5QueryProcessor = {
    "CGen5QueryProcessor",
    &ConstructInterface<CGen5QueryProcessor, CPrivateQueryProcessor, CContext>};
// Serves families 3, 4 and 6; family 7 has its own class. This row answers an unsupported family
// with RETVAL_OUT_OF_SYSTEM_MEMORY, so that result does not by itself mean an allocation failed.
constexpr SFactoryEntry<CPrivateClearProcessor, CContext> kGen4ClearProcessor = {
    "CGen4ClearProcessor",
    &ConstructInterface<CGen4ClearProcessor, CPrivateClearProcessor, CContext>};
// Built for a state processor cache as owner, so its creator has to pass the family to
// CreateForFamily itself.
constexpr SFactoryEntry<CIndirectStateMemoryManager, CStateProcessorCache>
    kGen4IndirectStateMemoryManager = {
        "CGen4IndirectStateMemoryManager",
        &ConstructInterface<CGen4IndirectStateMemoryManager, CIndirectStateMemoryManager,
                            CStateProcessorCache>};
// The object made here is of the type that owns the indirect state memory manager, so it has to
// exist before that manager can be made.
constexpr SFactoryEntry<CStateProcessorCache, CPrivateStateProcessor> kGen4StateProcessorCache = {
    "CGen4StateProcessorCache",
    &ConstructInterface<CGen4StateProcessorCache, CStateProcessorCache, CPrivateStateProcessor>};
constexpr SFactoryEntry<CStateProcessorStream, CPrivateStateProcessor> kGen4StateProcessorStream = {
    "CGen4StateProcessorStream",
    &ConstructInterface<CGen4StateProcessorStream, CStateProcessorStream, CPrivateStateProcessor>};

// Constant-initialised, so no factory can see it before it is filled.
constexpr SInterfaceFactoryTable g_DefaultTable = {
    PerFamily<CPrivatePrimitiveProcessor, CContext>(
        RETVAL_UNSUPPORTED, kGen4PrimitiveProcessor, kGen4PrimitiveProcessor, {},
        kGen4PrimitiveProcessor, kGen4PrimitiveProcessor),
    PerFamily<CPrivateResourceManager, CContext>(RETVAL_UNSUPPORTED, kGen4ResourceManager,
                                                 kGen4ResourceManager, {}, kGen4ResourceManager,
                                                 kGen4ResourceManager),
    EveryFamily<CPrivateCommandTransport, CContext>(
        {"CPrivateCommandTransport",
         &ConstructInterface<CPrivateCommandTransport, CPrivateCommandTransport, CContext>}),
    PerFamily<CCommandProcessor, CPrivateCommandTransport>(
        RETVAL_UNSUPPORTED,
        {"CGen4_0CommandProcessor",
         &ConstructInterface<CGen4_0CommandProcessor, CCommandProcessor, CPrivateCommandTransport>},
        kGen4_5CommandProcessor, {}, kGen4_5CommandProcessor,
        {"CGen5_75CommandProcessor",
         &ConstructInterface<CGen5_75CommandProcessor, CCommandProcessor,
                             CPrivateCommandTransport>}),
    PerFamily<CPrivateQueryProcessor, CContext>(
        RETVAL_UNSUPPORTED, kGen4QueryProcessor, kGen4QueryProcessor, kGen5QueryProcessor,
        kGen5QueryProcessor,
        {"CGen5_75QueryProcessor",
         &ConstructInterface<CGen5_75QueryProcessor, CPrivateQueryProcessor, CContext>}),
    PerFamily<CPrivateStateProcessor, CContext>(
        RETVAL_STATE_PROCESSOR_UNSUPPORTED,
        {"CGen4_0StateProcessor",
         &ConstructInterface<CGen4_0StateProcessor, CPrivateStateProcessor, CContext>},
        {"CPellwinGAStateProcessor",
         &ConstructInterface<CPellwinGAStateProcessor, CPrivateStateProcessor, CContext>},
        {},
        {"CGen5_5StateProcessor",
         &ConstructInterface<CGen5_5StateProcessor, CPrivateStateProcessor, CContext>},
        {"CGen5_75StateProcessor",
         &ConstructInterface<CGen5_75StateProcessor, CPrivateStateProcessor, CContext>}),
    EveryFamily<CPrivateVertexFetchStream, CContext>(
        {"CPrivateVertexFetchStream",
         &ConstructInterface<CPrivateVertexFetchStream, CPrivateVertexFetchStream, CContext>}),
    PerFamily<CPrivateClearProcessor, CContext>(
        RETVAL_OUT_OF_SYSTEM_MEMORY, kGen4ClearProcessor, kGen4ClearProcessor, {},
        kGen4ClearProcessor,
        {"CGen5_75ClearProcessor",
         &ConstructInterface<CGen5_75ClearProcessor, CPrivateClearProcessor, CContext>}),
    EveryFamily<CPrivateConstantBufferStream, CContext>(
        {"CPrivateConstantBufferStream",
         &ConstructInterface<CPrivateConstantBufferStream, CPrivateConstantBufferStream,
                             CContext>}),
    PerFamily<CIndirectStateMemoryManager, CStateProcessorCache>(
        RETVAL_UNSUPPORTED, kGen4IndirectStateMemoryManager, kGen4IndirectStateMemoryManager, {},
        kGen4IndirectStateMemoryManager, kGen4IndirectStateMemoryManager),
    PerFamily<CStateProcessorCache, CPrivateStateProcessor>(
        RETVAL_UNSUPPORTED, kGen4StateProcessorCache, kGen4StateProcessorCache, {},
        kGen4StateProcessorCache, kGen4StateProcessorCache),
    PerFamily<CStateProcessorStream, CPrivateStateProcessor>(
        RETVAL_UNSUPPORTED, kGen4StateProcessorStream, kGen4StateProcessorStream, {},
        kGen4StateProcessorStream, kGen4StateProcessorStream),
};

// Written only by CScopedInterfaceFactoryTable; the factories only read it.
const SInterfaceFactoryTable* g_pActiveTable = &g_DefaultTable;
} // namespace

// Gives the built-in table even while a scope has another one active.
const SInterfaceFactoryTable& DefaultInterfaceFactoryTable()
{
    return g_DefaultTable;
}

// CreateContextInterface asks for the table anew on each call, so a switch affects later creations
// only; objects already made keep their class. A reference kept from here does not follow a later
// switch.
const SInterfaceFactoryTable& ActiveInterfaceFactoryTable()
{
    // No null check is needed: the pointer starts at the built-in table and is afterwards set only
    // from a reference or from an earlier value of itself.
    return *g_pActiveTable;
}

// The initialiser saves the current pointer before the body overwrites it; in the other order the
// destructor would put back its own table.
CScopedInterfaceFactoryTable::CScopedInterfaceFactoryTable(const SInterfaceFactoryTable& table)
    : m_pPrevious(g_pActiveTable)
{
    // Only the address is kept, so later changes to the caller's table are seen by the factories,
    // and a temporary passed as the argument would be gone after the declaration.
    g_pActiveTable = &table;
}

// Scopes must end in the reverse order of their creation. With A then B opened over the built-in
// table, ending B brings back A and ending A brings back the built-in one; ending A first would
// let B's end make A's table active again after A's scope is over.
CScopedInterfaceFactoryTable::~CScopedInterfaceFactoryTable()
{
    g_pActiveTable = m_pPrevious;
}
} // namespace GHAL3D
