// HalDoubles.h: gfxtest::HalDoubles, doubles of the context's interfaces for the tests of the
// hardware abstraction layer, installed through the context's factory table.
//
// While a HalDoubles object lives, every interface factory makes a double for every core
// family: primitive processor, command transport, query processor, state processor, the two
// streams and the clear processor are doubles; the resource manager is the real
// CPrivateResourceManager (so a context needs a FakeGhalInterface as global data for its tag
// page); the command transport's Initialize makes its command processor through the factory,
// as the real one does, and gets a RecordingCommandProcessor (the double takes no command
// buffer); the state processor is the family layer of the tests (TestGenStateProcessor.h:
// handle tables, one current block, the real shader compiler and the cache and stream
// doubles). UseRealInterfaces puts the real classes in place of the doubles wherever they
// exist: the command transport, the vertex-fetch stream, the constant-buffer stream and the
// query processor's own layer (query array and graphics heap manager). Each double
// logs its construction, its Initialize (noting whether it and the interfaces made before it are
// already visible through the context) and its destruction; each Initialize answers what the test
// set (1 by default); the memory-pressure hooks answer and log what the test set.
//
// A test that needs an interface's real class, or a different family row, edits Table() before
// it creates the context; the table is read at each factory call. A real Gen4 state processor
// put in the state-processor row makes its cache and stream from the stateProcessorCache and
// stateProcessorStream rows, which give it the doubles of StateCacheDouble.h.
#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>
#include <vector>

#include "GHAL3D/CContext.h"
#include "GHAL3D/api/CCommandProcessor.h"
#include "GHAL3D/api/CPrivateClearProcessor.h"
#include "GHAL3D/api/CPrivateCommandTransport.h"
#include "GHAL3D/api/CPrivateConstantBufferStream.h"
#include "GHAL3D/api/CPrivatePrimitiveProcessor.h"
#include "GHAL3D/api/CPrivateQueryProcessor.h"
#include "GHAL3D/api/CPrivateResourceManager.h"
#include "GHAL3D/api/CPrivateStateProcessor.h"
#include "GHAL3D/api/CPrivateVertexFetchStream.h"
#include "GHAL3D/api/InterfaceFactoryTable.h"
#include "support/TestGenStateProcessor.h"
#include "tSTD/Alloc.h"

namespace gfxtest
{
// The interfaces in the context's creation order, then the command processor.
enum class HalPart : unsigned int
{
    PrimitiveProcessor,
    ResourceManager,
    CommandTransport,
    QueryProcessor,
    StateProcessor,
    VertexFetchStream,
    ClearProcessor,
    ConstantBufferStream,
    CommandProcessor,
    Count
};
constexpr unsigned int kHalPartCount = static_cast<unsigned int>(HalPart::Count);
// The eight interfaces of a context.
constexpr unsigned int kContextInterfaceCount = 8;

inline const char* HalPartName(HalPart part)
{
    static const char* const kNames[] = {
        "primitive processor", "resource manager",       "command transport",
        "query processor",     "state processor",        "vertex-fetch stream",
        "clear processor",     "constant-buffer stream", "command processor"};
    return part < HalPart::Count ? kNames[static_cast<unsigned int>(part)] : "?";
}

enum class HalEventKind
{
    Made,
    Initialized,
    Destroyed,
    FreeVideoMemory,
    FreeSystemMemory
};

struct HalEvent
{
    HalEventKind kind;
    HalPart part;
    bool operator==(const HalEvent& other) const
    {
        return kind == other.kind && part == other.part;
    }
};

inline std::ostream& operator<<(std::ostream& out, const HalEvent& event)
{
    static const char* const kKinds[] = {"made", "initialized", "destroyed", "free video",
                                         "free system"};
    return out << kKinds[static_cast<int>(event.kind)] << ' ' << HalPartName(event.part);
}

// One command a RecordingCommandProcessor was asked to write.
struct CommandRecord
{
    const char* command;
    GHAL3D::FLUSH_TYPE flush = GHAL3D::g_cInitFlushType;
    GHAL3D::PIPELINE_OPERATION operation = GHAL3D::PIPELINE_OPERATION_NONE;
    uint64_t value = 0;
    const void* address = nullptr;
    unsigned int offset = 0;
    unsigned int handle = 0;
    unsigned char* position = nullptr;
};

class HalDoubles
{
public:
    HalDoubles() : m_Table(AllDoublesTable()), m_Scope(m_Table)
    {
        m_pPrevious = s_pCurrent;
        s_pCurrent = this;
        for (GHAL3D::RETVAL& result : initResult)
        {
            result = GHAL3D::RETVAL_SUCCESS;
        }
    }
    ~HalDoubles() { s_pCurrent = m_pPrevious; }
    HalDoubles(const HalDoubles&) = delete;
    HalDoubles& operator=(const HalDoubles&) = delete;

    static HalDoubles& Current() { return *s_pCurrent; }

    GHAL3D::SInterfaceFactoryTable& Table() { return m_Table; }
    // Resource managers without tag page from now on (defined below).
    void UsePagelessResourceManager();
    // The real command transport, vertex-fetch stream and constant-buffer stream, and the
    // query processor's own layer under the double's query operations, from now on (defined
    // below); their lives are not logged.
    void UseRealInterfaces();

    // What each double's Initialize answers.
    GHAL3D::RETVAL initResult[kHalPartCount];
    // Answers of the memory-pressure hooks of the state processor and the two streams.
    bool freeVideo[3] = {false, false, false};
    bool freeSystem[3] = {false, false, false};
    // Command sizes of the recording command processor.
    unsigned int pipeControlSize = 16;
    unsigned int flushSize = 8;
    unsigned int storeDataImmediateSize = 16;

    std::vector<HalEvent> log;
    std::vector<CommandRecord> commands;
    // The last state-processor double met an allocation failure while its handle tables were
    // built, which its Initialize made up for.
    bool stateProcessorMadeUpForAFailure = false;
    // The same for the clear-processor double.
    bool clearProcessorMadeUpForAFailure = false;
    // An interface made up for an allocation failure while it was made.
    bool MadeUpForAFailure() const
    {
        return stateProcessorMadeUpForAFailure || clearProcessorMadeUpForAFailure;
    }
    // Per interface: at its Initialize it was already reachable through its owner, and so
    // were all interfaces made before it.
    bool visibleWhileInitializing[kHalPartCount] = {};

    void Log(HalEventKind kind, HalPart part) { log.push_back(HalEvent{kind, part}); }
    std::vector<HalEvent> EventsOf(HalEventKind kind) const
    {
        std::vector<HalEvent> events;
        for (const HalEvent& event : log)
        {
            if (event.kind == kind)
            {
                events.push_back(event);
            }
        }
        return events;
    }

    // Logs the Initialize of a context interface and notes whether it and the interfaces
    // before it are in place.
    GHAL3D::RETVAL Initializing(HalPart part, GHAL3D::CContext* context, const void* self)
    {
        Log(HalEventKind::Initialized, part);
        bool visible = context != nullptr && Interface(context, part) == self;
        for (unsigned int p = 0; visible && p < static_cast<unsigned int>(part); ++p)
        {
            visible = Interface(context, static_cast<HalPart>(p)) != nullptr;
        }
        visibleWhileInitializing[static_cast<unsigned int>(part)] = visible;
        return initResult[static_cast<unsigned int>(part)];
    }

    // The context's interface of that part, as an address.
    static const void* Interface(const GHAL3D::CContext* context, HalPart part);

private:
    static GHAL3D::SInterfaceFactoryTable AllDoublesTable();

    static inline HalDoubles* s_pCurrent = nullptr;
    GHAL3D::SInterfaceFactoryTable m_Table;
    GHAL3D::CScopedInterfaceFactoryTable m_Scope;
    HalDoubles* m_pPrevious = nullptr;
};

// Logs construction and destruction of a double of a part.
template <HalPart Part> struct HalLifeLog
{
    HalLifeLog() { HalDoubles::Current().Log(HalEventKind::Made, Part); }
    ~HalLifeLog() { HalDoubles::Current().Log(HalEventKind::Destroyed, Part); }
};

class DoublePrimitiveProcessor : public GHAL3D::CPrivatePrimitiveProcessor
{
public:
    explicit DoublePrimitiveProcessor(GHAL3D::CContext* context)
        : GHAL3D::CPrivatePrimitiveProcessor(context)
    {
    }
    GHAL3D::RETVAL Initialize() override
    {
        const GHAL3D::RETVAL base = GHAL3D::CPrivatePrimitiveProcessor::Initialize();
        const GHAL3D::RETVAL result =
            HalDoubles::Current().Initializing(HalPart::PrimitiveProcessor, Context(), this);
        return GHAL3D::Succeeded(base) ? result : base;
    }
    GHAL3D::RETVAL SendPrimitive(unsigned char*&) override { return 1; }
    GHAL3D::RETVAL SendPrimitiveAuto(unsigned char*&) override { return 1; }
    GHAL3D::RETVAL SendPrimitives(unsigned char*&, unsigned int) override { return 1; }
    unsigned int GetPrimitiveSize() const override { return 0; }
    unsigned int GetPrimitiveAutoSize() const override { return 0; }
    unsigned int GetPrimitivesSize(unsigned int) const override { return 0; }
    void SetAccessType(GHAL3D::PRIMITIVE_ACCESS_TYPE) override {}
    void SetBaseVertexOffset(int64_t) override {}
    void SetStartVertex(unsigned int) override {}
    void SetVertexCount(unsigned int) override {}
    void SetStartInstance(unsigned int) override {}
    void SetInstanceCount(unsigned int) override {}

private:
    HalLifeLog<HalPart::PrimitiveProcessor> m_Life;
};

// The real resource manager, with its life logged.
class LoggedResourceManager : public GHAL3D::CPrivateResourceManager
{
public:
    explicit LoggedResourceManager(GHAL3D::CContext* context)
        : GHAL3D::CPrivateResourceManager(context)
    {
    }
    GHAL3D::RETVAL Initialize() override
    {
        const GHAL3D::RETVAL injected =
            HalDoubles::Current().Initializing(HalPart::ResourceManager, Context(), this);
        if (!GHAL3D::Succeeded(injected))
        {
            return injected;
        }
        return GHAL3D::CPrivateResourceManager::Initialize();
    }

private:
    HalLifeLog<HalPart::ResourceManager> m_Life;
};

// A resource manager that skips its tag page (and its deferred-delete list): for a context
// without global data, or tests of a manager without a valid page.
class PagelessResourceManager : public GHAL3D::CPrivateResourceManager
{
public:
    explicit PagelessResourceManager(GHAL3D::CContext* context)
        : GHAL3D::CPrivateResourceManager(context)
    {
    }
    GHAL3D::RETVAL Initialize() override { return GHAL3D::RETVAL_SUCCESS; }
};

// Writes nothing real: each Send fills its size with 0xCC, advances and records its
// arguments.
class RecordingCommandProcessor : public GHAL3D::CCommandProcessor
{
public:
    explicit RecordingCommandProcessor(GHAL3D::CPrivateCommandTransport* transport)
        : GHAL3D::CCommandProcessor(transport)
    {
    }
    GHAL3D::RETVAL Initialize() override
    {
        HalDoubles& doubles = HalDoubles::Current();
        doubles.Log(HalEventKind::Initialized, HalPart::CommandProcessor);
        doubles.visibleWhileInitializing[static_cast<unsigned int>(HalPart::CommandProcessor)] =
            CommandTransport() != nullptr && CommandTransport()->CommandProcessor() == this;
        return doubles.initResult[static_cast<unsigned int>(HalPart::CommandProcessor)];
    }

    using GHAL3D::CCommandProcessor::SendPipelineControl;
    using GHAL3D::CCommandProcessor::SendStoreDataImmediate;
    using GHAL3D::CCommandProcessor::SendStoreRegisterToMemory;

    GHAL3D::RETVAL SendFlush(unsigned char*& p, GHAL3D::FLUSH_TYPE flush) override
    {
        CommandRecord record{"flush"};
        record.flush = flush;
        return Write(p, GetFlushSize(), record);
    }
    GHAL3D::RETVAL SendArbitration(unsigned char*& p, bool) override
    {
        return Write(p, 4, CommandRecord{"arbitration"});
    }
    GHAL3D::RETVAL SendBatchBufferEnd(unsigned char*& p) override
    {
        return Write(p, 4, CommandRecord{"batch end"});
    }
    GHAL3D::RETVAL SendBatchBufferStart(unsigned char*& p, void* address) override
    {
        CommandRecord record{"batch start"};
        record.address = address;
        return Write(p, 8, record);
    }
    GHAL3D::RETVAL SendLoadRegisterImmediate(unsigned char*& p, unsigned int reg,
                                             unsigned int value) override
    {
        CommandRecord record{"load register immediate"};
        record.offset = reg;
        record.value = value;
        return Write(p, 12, record);
    }
    GHAL3D::RETVAL SendStoreDataImmediate(unsigned char*& p, const void* address,
                                          uint64_t value) override
    {
        CommandRecord record{"store data immediate"};
        record.address = address;
        record.value = value;
        return Write(p, GetStoreDataImmediateSize(), record);
    }
    GHAL3D::RETVAL SendStoreRegisterToMemory(unsigned char*& p, const void* address,
                                             unsigned int reg) override
    {
        CommandRecord record{"store register"};
        record.address = address;
        record.offset = reg;
        return Write(p, 12, record);
    }
    GHAL3D::RETVAL SendPipelineControl(unsigned char*& p, GHAL3D::FLUSH_TYPE flush,
                                       GHAL3D::PIPELINE_OPERATION operation, const void* address,
                                       uint64_t value) override
    {
        return SendPipelineControl(p, flush, operation, value, address, 0);
    }
    GHAL3D::RETVAL SendSrcCopyBlt(unsigned char*& p, unsigned int, const void*, unsigned int,
                                  const void*, unsigned int) override
    {
        return Write(p, 24, CommandRecord{"source copy"});
    }
    GHAL3D::RETVAL SendStoreDataImmediate(unsigned char*& p, unsigned int handle,
                                          unsigned int offset, uint64_t value) override
    {
        CommandRecord record{"store data immediate (handle)"};
        record.handle = handle;
        record.offset = offset;
        record.value = value;
        return Write(p, GetStoreDataImmediateSize(), record);
    }
    GHAL3D::RETVAL SendStoreRegisterToMemory(unsigned char*& p, unsigned int, unsigned int,
                                             unsigned int) override
    {
        return Write(p, 12, CommandRecord{"store register (handle)"});
    }
    GHAL3D::RETVAL SendPipelineControl(unsigned char*& p, GHAL3D::FLUSH_TYPE flush,
                                       GHAL3D::PIPELINE_OPERATION operation, uint64_t value,
                                       const void* address, unsigned int offset) override
    {
        CommandRecord record{"pipeline control"};
        record.flush = flush;
        record.operation = operation;
        record.value = value;
        record.address = address;
        record.offset = offset;
        return Write(p, GetPipelineControlSize(), record);
    }

    unsigned int GetFlushSize() const override { return HalDoubles::Current().flushSize; }
    unsigned int GetArbitrationSize() const override { return 4; }
    unsigned int GetBatchBufferEndSize() const override { return 4; }
    unsigned int GetBatchBufferStartSize() const override { return 8; }
    unsigned int GetLoadRegisterImmediateSize() const override { return 12; }
    unsigned int GetStoreDataImmediateSize() const override
    {
        return HalDoubles::Current().storeDataImmediateSize;
    }
    unsigned int GetStoreRegisterToMemorySize() const override { return 12; }
    unsigned int GetPipelineControlSize() const override
    {
        return HalDoubles::Current().pipeControlSize;
    }
    unsigned int GetSrcCopyBltSize() const override { return 24; }

private:
    GHAL3D::RETVAL Write(unsigned char*& p, unsigned int size, CommandRecord record)
    {
        record.position = p;
        HalDoubles::Current().commands.push_back(record);
        if (p != nullptr)
        {
            std::memset(p, 0xCC, size);
            p += size;
        }
        return GHAL3D::RETVAL_SUCCESS;
    }

    HalLifeLog<HalPart::CommandProcessor> m_Life;
};

// The real transport with its life logged and an injected Initialize: its own Initialize makes
// the command processor through the factory and takes the first command buffer through the
// context's GhalInterface.
class DoubleCommandTransport : public GHAL3D::CPrivateCommandTransport
{
public:
    explicit DoubleCommandTransport(GHAL3D::CContext* context)
        : GHAL3D::CPrivateCommandTransport(context)
    {
    }
    GHAL3D::RETVAL Initialize() override
    {
        const GHAL3D::RETVAL injected =
            HalDoubles::Current().Initializing(HalPart::CommandTransport, Context(), this);
        if (!GHAL3D::Succeeded(injected))
        {
            return injected;
        }
        return GHAL3D::CPrivateCommandTransport::Initialize();
    }

private:
    HalLifeLog<HalPart::CommandTransport> m_Life;
};

// A double whose only behaviour is its logged life and injected Initialize.
template <class Base, HalPart Part> class PlainDouble : public Base
{
public:
    explicit PlainDouble(GHAL3D::CContext* context) : Base(context) {}
    GHAL3D::RETVAL Initialize() override
    {
        return HalDoubles::Current().Initializing(Part, this->Context(), this);
    }

private:
    HalLifeLog<Part> m_Life;
};

// A double with memory-pressure hooks answering from slot Slot of the configuration.
template <class Base, HalPart Part, unsigned int Slot>
class MemoryPressureDouble : public PlainDouble<Base, Part>
{
public:
    explicit MemoryPressureDouble(GHAL3D::CContext* context) : PlainDouble<Base, Part>(context) {}
    bool FreeVideoMemory() override
    {
        HalDoubles::Current().Log(HalEventKind::FreeVideoMemory, Part);
        return HalDoubles::Current().freeVideo[Slot];
    }
    bool FreeSystemMemory() override
    {
        HalDoubles::Current().Log(HalEventKind::FreeSystemMemory, Part);
        return HalDoubles::Current().freeSystem[Slot];
    }
};

// The family's query operations of a query processor: nothing is filed, every query operation
// answers failure.
template <class Base> class FamilyQueryOperations : public Base
{
public:
    explicit FamilyQueryOperations(GHAL3D::CContext* context) : Base(context) {}
    unsigned int CreateQuery(GHAL3D::QUERY_TYPE) override { return 0; }
    void DeleteQuery(unsigned int) override {}
    GHAL3D::RETVAL BeginQuery(unsigned int) override { return GHAL3D::RETVAL_UNSUPPORTED; }
    GHAL3D::RETVAL EndQuery(unsigned int) override { return GHAL3D::RETVAL_UNSUPPORTED; }
    GHAL3D::RETVAL GetQueryData(unsigned int, GHAL3D::QUERY_GETDATA_TYPE, void*) override
    {
        return GHAL3D::RETVAL_FAILED;
    }
    GHAL3D::RETVAL SetStatisticsEnable(bool) override { return GHAL3D::RETVAL_UNSUPPORTED; }
    GHAL3D::RETVAL SetStatisticsMode(GHAL3D::SStatisticsMode) override
    {
        return GHAL3D::RETVAL_UNSUPPORTED;
    }
};

// Makes no heap manager and files nothing: the query operations of the family's processor
// answer failure.
class DoubleQueryProcessor
    : public FamilyQueryOperations<
          PlainDouble<GHAL3D::CPrivateQueryProcessor, HalPart::QueryProcessor>>
{
public:
    explicit DoubleQueryProcessor(GHAL3D::CContext* context) : FamilyQueryOperations(context) {}
    // Out of memory when the layer's constructor could not make the array's free-index queue.
    GHAL3D::RETVAL Initialize() override
    {
        const GHAL3D::RETVAL injected =
            PlainDouble<GHAL3D::CPrivateQueryProcessor, HalPart::QueryProcessor>::Initialize();
        return QueryArray().GetFreeIndexQueue() == nullptr ? GHAL3D::RETVAL_OUT_OF_SYSTEM_MEMORY
                                                           : injected;
    }
};
// The query processor's own layer (its Initialize makes the query array and the graphics heap
// manager) with the family's operations of the double.
typedef FamilyQueryOperations<GHAL3D::CPrivateQueryProcessor> LayerQueryProcessor;
// The operations of a clear processor that draws nothing: each answers 2.
class ClearOperationsDouble : public GHAL3D::CPrivateClearProcessor
{
public:
    explicit ClearOperationsDouble(GHAL3D::CContext* context)
        : GHAL3D::CPrivateClearProcessor(context)
    {
    }
    GHAL3D::RETVAL ClearRenderTarget(unsigned int, const float*) override { return 2; }
    GHAL3D::RETVAL ClearRenderTarget(unsigned int, const GHAL3D::SRectangle<float>&,
                                     const GHAL3D::SColor&, bool, bool, bool, bool) override
    {
        return 2;
    }
    GHAL3D::RETVAL ClearDepthBuffer(unsigned int, float, unsigned char, bool, bool) override
    {
        return 2;
    }
    GHAL3D::RETVAL ClearDepthBuffer(unsigned int, const GHAL3D::SRectangle<float>&, float,
                                    unsigned char, bool, bool) override
    {
        return 2;
    }
    GHAL3D::RETVAL DepthBufferResolve(unsigned int, GHAL3D::DEPTH_BUFFER_RESOLVE_TYPE) override
    {
        return 2;
    }
    void DepthBufferResolveRequired(unsigned int, GHAL3D::DEPTH_BUFFER_RESOLVE_TYPE) override {}
    GHAL3D::RETVAL MultisampleResolve(GHAL3D::CSurface2DResource*, unsigned int, unsigned int,
                                      GHAL3D::CSurface2DResource*, unsigned int, unsigned int,
                                      GHAL3D::SURFACE_FORMAT) override
    {
        return 2;
    }
    GHAL3D::RETVAL MultisampleDepthResolve(GHAL3D::CSurface2DResource*, GHAL3D::CSurface2DResource*,
                                           GHAL3D::SURFACE_FORMAT) override
    {
        return 2;
    }
    GHAL3D::RETVAL DepthStencilCopy(GHAL3D::CSurfaceResource*, unsigned int, unsigned int,
                                    GHAL3D::CSurfaceResource*) override
    {
        return 2;
    }
};
// Notes, before the state processor's handle tables are built, whether an injected allocation
// failure had fired already.
struct AllocationFailureSnapshot
{
    static bool FailureInjected()
    {
#if GFX_ALLOC_TEST_HOOKS
        return tSTD::AllocTest::FailureInjected();
#else
        return false; // a build without the allocation hooks (benchmarks) injects none
#endif
    }
    bool firedBefore = FailureInjected();
};

// The clear processor: the operations of ClearOperationsDouble with a logged life and an
// injected Initialize. The command stream it embeds makes up for an allocation failure while
// it is constructed (its segment array goes without its free-index queue, which it never
// uses); the double notes it in clearProcessorMadeUpForAFailure.
class DoubleClearProcessor : private AllocationFailureSnapshot,
                             public PlainDouble<ClearOperationsDouble, HalPart::ClearProcessor>
{
public:
    explicit DoubleClearProcessor(GHAL3D::CContext* context) : PlainDouble(context)
    {
        HalDoubles::Current().clearProcessorMadeUpForAFailure = !firedBefore && FailureInjected();
    }
};

// The state processor: the family layer of the tests, whose Initialize runs the public one
// (the handle tables) first and then makes its services, as the family's state processor does.
// An allocation failure while its tables are built is made up for by that Initialize; the
// double notes it in stateProcessorMadeUpForAFailure.
class DoubleStateProcessor
    : private AllocationFailureSnapshot,
      public MemoryPressureDouble<TestGenStateProcessor, HalPart::StateProcessor, 0>
{
public:
    explicit DoubleStateProcessor(GHAL3D::CContext* context) : MemoryPressureDouble(context)
    {
        HalDoubles::Current().stateProcessorMadeUpForAFailure = !firedBefore && FailureInjected();
    }
    GHAL3D::RETVAL Initialize() override
    {
        const GHAL3D::RETVAL tables = TestGenStateProcessor::Initialize();
        const GHAL3D::RETVAL result =
            HalDoubles::Current().Initializing(HalPart::StateProcessor, Context(), this);
        return GHAL3D::Succeeded(tables) ? result : tables;
    }
};
typedef MemoryPressureDouble<GHAL3D::CPrivateVertexFetchStream, HalPart::VertexFetchStream, 1>
    DoubleVertexFetchStream;
typedef MemoryPressureDouble<GHAL3D::CPrivateConstantBufferStream, HalPart::ConstantBufferStream, 2>
    DoubleConstantBufferStream;

// A row that makes Impl for every core family.
template <class Impl, class T, class Owner>
GHAL3D::SFamilyFactory<T, Owner> EveryFamilyRow(const char* name)
{
    GHAL3D::SFactoryEntry<T, Owner> entry{name, &GHAL3D::ConstructInterface<Impl, T, Owner>};
    GHAL3D::SFamilyFactory<T, Owner> row{};
    row.unsupported = GHAL3D::RETVAL_UNSUPPORTED;
    for (auto& family : row.families)
    {
        family = entry;
    }
    row.otherFamilies = entry;
    return row;
}

inline GHAL3D::SInterfaceFactoryTable HalDoubles::AllDoublesTable()
{
    using namespace GHAL3D;
    SInterfaceFactoryTable table{};
    table.primitiveProcessor =
        EveryFamilyRow<DoublePrimitiveProcessor, CPrivatePrimitiveProcessor, CContext>(
            "DoublePrimitiveProcessor");
    table.resourceManager =
        EveryFamilyRow<LoggedResourceManager, CPrivateResourceManager, CContext>(
            "LoggedResourceManager");
    table.commandTransport =
        EveryFamilyRow<DoubleCommandTransport, CPrivateCommandTransport, CContext>(
            "DoubleCommandTransport");
    table.commandProcessor =
        EveryFamilyRow<RecordingCommandProcessor, CCommandProcessor, CPrivateCommandTransport>(
            "RecordingCommandProcessor");
    table.queryProcessor = EveryFamilyRow<DoubleQueryProcessor, CPrivateQueryProcessor, CContext>(
        "DoubleQueryProcessor");
    table.stateProcessor = EveryFamilyRow<DoubleStateProcessor, CPrivateStateProcessor, CContext>(
        "DoubleStateProcessor");
    table.vertexFetchStream =
        EveryFamilyRow<DoubleVertexFetchStream, CPrivateVertexFetchStream, CContext>(
            "DoubleVertexFetchStream");
    table.clearProcessor = EveryFamilyRow<DoubleClearProcessor, CPrivateClearProcessor, CContext>(
        "DoubleClearProcessor");
    table.constantBufferStream =
        EveryFamilyRow<DoubleConstantBufferStream, CPrivateConstantBufferStream, CContext>(
            "DoubleConstantBufferStream");
    // Made by a state-processor cache, which these doubles do not have: the built-in row.
    table.indirectStateMemoryManager = DefaultInterfaceFactoryTable().indirectStateMemoryManager;
    // Made by a Gen4 state processor's Initialize: the shared doubles.
    table.stateProcessorCache =
        EveryFamilyRow<StateCacheDouble, CStateProcessorCache, CPrivateStateProcessor>(
            "StateCacheDouble");
    table.stateProcessorStream =
        EveryFamilyRow<StateProcessorStreamDouble, CStateProcessorStream, CPrivateStateProcessor>(
            "StateProcessorStreamDouble");
    return table;
}

inline void HalDoubles::UsePagelessResourceManager()
{
    m_Table.resourceManager =
        EveryFamilyRow<PagelessResourceManager, GHAL3D::CPrivateResourceManager, GHAL3D::CContext>(
            "PagelessResourceManager");
}

inline void HalDoubles::UseRealInterfaces()
{
    using namespace GHAL3D;
    m_Table.commandTransport =
        EveryFamilyRow<CPrivateCommandTransport, CPrivateCommandTransport, CContext>(
            "CPrivateCommandTransport");
    m_Table.vertexFetchStream =
        EveryFamilyRow<CPrivateVertexFetchStream, CPrivateVertexFetchStream, CContext>(
            "CPrivateVertexFetchStream");
    m_Table.constantBufferStream =
        EveryFamilyRow<CPrivateConstantBufferStream, CPrivateConstantBufferStream, CContext>(
            "CPrivateConstantBufferStream");
    m_Table.queryProcessor = EveryFamilyRow<LayerQueryProcessor, CPrivateQueryProcessor, CContext>(
        "LayerQueryProcessor");
}

inline const void* HalDoubles::Interface(const GHAL3D::CContext* context, HalPart part)
{
    switch (part)
    {
    case HalPart::PrimitiveProcessor:
        return context->PrimitiveProcessor();
    case HalPart::ResourceManager:
        return context->ResourceManager();
    case HalPart::CommandTransport:
        return context->CommandTransport();
    case HalPart::QueryProcessor:
        return context->QueryProcessor();
    case HalPart::StateProcessor:
        return context->StateProcessor();
    case HalPart::VertexFetchStream:
        return context->VertexFetchStream();
    case HalPart::ClearProcessor:
        return context->ClearProcessor();
    case HalPart::ConstantBufferStream:
        return context->ConstantBufferStream();
    default:
        return nullptr;
    }
}

// The values the front end creates its context with: PLATFORM {10, 7, family}, client type 2,
// driver model 1, memory-allocation hint 0.
inline PLATFORM FrontEndPlatform(unsigned int family = 7)
{
    return PLATFORM{10, 7, family};
}

inline GHAL3D::RETVAL CreateFrontEndContext(void* globalData, unsigned int family,
                                            GHAL3D::CContext*& out)
{
    return GHAL3D::CContext::Create(globalData, FrontEndPlatform(family),
                                    static_cast<GHAL3D::GHAL3D_CLIENT_TYPE>(2),
                                    static_cast<GHAL3D::GHAL3D_DRIVER_MODEL_TYPE>(1),
                                    static_cast<GHAL3D::MEMORY_ALLOCATION_HINT>(0), out);
}

// A context deleted with its owner.
struct OwnedContext
{
    GHAL3D::CContext* p = nullptr;
    OwnedContext() = default;
    OwnedContext(const OwnedContext&) = delete;
    OwnedContext& operator=(const OwnedContext&) = delete;
    ~OwnedContext() { GHAL3D::CContext::Delete(p); }
    GHAL3D::CContext* operator->() const { return p; }
};
} // namespace gfxtest
