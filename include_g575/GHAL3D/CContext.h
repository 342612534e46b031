// CContext.h: GHAL3D::CContext, the root object of the hardware abstraction layer.
//
// The front end creates one context per GL context with the five values it keeps for the
// context's whole life: the global data (the front end's GhalInterface as an untyped
// pointer, not owned), the PLATFORM descriptor, a client type, a driver model and a memory
// allocation hint. Creation makes the eight interfaces in a fixed order, each by the factory
// of its private class, which chooses the implementation from the core family (the third
// PLATFORM word). Each is created straight into its field, so the Initialize of a later
// interface finds the earlier ones through the context:
//
//   primitive processor, resource manager, command transport (the global data and the
//   PLATFORM), query processor (memory from the resource manager), state processor (private
//   resources), vertex-fetch stream, clear processor (software state contexts on the state
//   processor), constant-buffer stream (buffer states registered with the state processor).
//
// Creation stops at the first failure, deletes what it made in destructor order and hands
// the failing result back; no partial context survives. After creation the front end reaches
// the GPU only through the interfaces.
#pragma once

#include "G4HDL/Platform.h"
#include "GHAL3D/RETVAL.h"
#include "GHAL3D/allocator"
#include "tSTD/CObject.h"

namespace GHAL3D
{
// Stored and returned unchanged; nothing in the layer interprets them (the driver model is
// read by the initial hardware context and the indirect-state memory manager).
enum GHAL3D_CLIENT_TYPE : unsigned int;
enum MEMORY_ALLOCATION_HINT : unsigned int;

class CPrivateStateProcessor;
class CPrivatePrimitiveProcessor;
class CPrivateResourceManager;
class CPrivateCommandTransport;
class CPrivateVertexFetchStream;
class CPrivateClearProcessor;
class CPrivateQueryProcessor;
class CPrivateConstantBufferStream;

class CContext : public tSTD::CObject<CAllocator>
{
public:
    // Makes the context with the caller's reference and creates its eight interfaces. 1 with
    // out set; otherwise out null and the failing result: 8 when storage runs out, the
    // factory's value for an unsupported core family (2, the primitive processor's, since it
    // is created first), or the failing interface's result unchanged.
    static RETVAL Create(void* globalData, PLATFORM platform, GHAL3D_CLIENT_TYPE clientType,
                         GHAL3D_DRIVER_MODEL_TYPE driverModel, MEMORY_ALLOCATION_HINT hint,
                         CContext*& out);
    // Drops the caller's reference (destroying the context and its interfaces at the last) and
    // nulls p; nothing for null.
    static void Delete(CContext*& p);

    // Creates the eight interfaces in order, stopping at the first failure and returning its
    // result; 1 after the last. 2 on a context that already has an interface.
    RETVAL Initialize();

    CPrivateStateProcessor* StateProcessor() const { return m_pStateProcessor; }
    CPrivatePrimitiveProcessor* PrimitiveProcessor() const { return m_pPrimitiveProcessor; }
    CPrivateResourceManager* ResourceManager() const { return m_pResourceManager; }
    CPrivateCommandTransport* CommandTransport() const { return m_pCommandTransport; }
    CPrivateVertexFetchStream* VertexFetchStream() const { return m_pVertexFetchStream; }
    CPrivateClearProcessor* ClearProcessor() const { return m_pClearProcessor; }
    CPrivateQueryProcessor* QueryProcessor() const { return m_pQueryProcessor; }
    CPrivateConstantBufferStream* ConstantBufferStream() const { return m_pConstantBufferStream; }

    void* GlobalData() const { return m_pGlobalData; }
    PLATFORM Platform() const { return m_Platform; }
    GHAL3D_CLIENT_TYPE ClientType() const { return m_ClientType; }
    GHAL3D_DRIVER_MODEL_TYPE DriverModel() const { return m_DriverModel; }
    MEMORY_ALLOCATION_HINT MemoryAllocationHint() const { return m_MemoryAllocationHint; }

    // Memory-pressure hooks, called on a complete context when an operation asked for video
    // (or system) memory to be freed: the state processor's, the vertex-fetch stream's and
    // the constant-buffer stream's hooks, all three always. True when either stream freed
    // something, otherwise the state processor's answer.
    bool FreeVideoMemory();
    bool FreeSystemMemory();

    // Configuration entry points without effect: ReadRegistry answers its default.
    unsigned int ReadRegistry(const char* name, unsigned int defaultValue) const;
    void ReadDebugVariablesFromRegistry() {}
    void ReadCounterControlsFromRegistry() {}

private:
    CContext(void* globalData, PLATFORM platform, GHAL3D_CLIENT_TYPE clientType,
             GHAL3D_DRIVER_MODEL_TYPE driverModel, MEMORY_ALLOCATION_HINT hint);
    // Deletes the interfaces in the order clear processor, vertex-fetch stream, constant-buffer
    // stream (its handles live on the state processor), state processor, primitive processor,
    // resource manager, command transport, query processor.
    ~CContext() override;

    CPrivateStateProcessor* m_pStateProcessor = nullptr;
    CPrivatePrimitiveProcessor* m_pPrimitiveProcessor = nullptr;
    CPrivateResourceManager* m_pResourceManager = nullptr;
    CPrivateCommandTransport* m_pCommandTransport = nullptr;
    CPrivateVertexFetchStream* m_pVertexFetchStream = nullptr;
    CPrivateClearProcessor* m_pClearProcessor = nullptr;
    CPrivateQueryProcessor* m_pQueryProcessor = nullptr;
    CPrivateConstantBufferStream* m_pConstantBufferStream = nullptr;
    void* m_pGlobalData; // the front end's GhalInterface; not owned
    PLATFORM m_Platform;
    GHAL3D_CLIENT_TYPE m_ClientType;
    GHAL3D_DRIVER_MODEL_TYPE m_DriverModel;
    MEMORY_ALLOCATION_HINT m_MemoryAllocationHint;
};
} // namespace GHAL3D
