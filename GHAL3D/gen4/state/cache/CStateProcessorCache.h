// CStateProcessorCache.h: GHAL3D::CStateProcessorCache, the base of a state processor's
// cache manager: the two objects every cache manager and cache entry reaches through it (the
// private state processor it serves and the indirect-state memory manager that holds the
// hardware records in GPU memory), and the interface through which the private state processor
// reports memory pressure and the creation and deletion of every shader, sampler state, stream
// output and surface state it registers, so that the cache can prepare and drop the hardware
// records built from them.
//
// The family's state processor creates its cache and deletes it again; the private state
// processor only calls it. A Create hook answers bit 0 set when the cache accepted the object
// registered under the handle; a refusal makes the state processor unregister the object. A
// Delete hook drops the cache's records of the handle.
//
// The derived manager creates the indirect-state memory manager in its Initialize, with
// CIndirectStateMemoryManager::Create on itself into IndirectStateMemoryManagerField(); this
// base releases it when the cache goes.
//
// The static operations record which cache entries were built from which API objects, in
// both directions, so that neither freeing the entries of one API object nor detaching one
// entry scans all objects or all entries:
// - a state array, per API object kind: indexed by API handle, each element the set of cache
//   handles built from that object;
// - a cache array, per kind: indexed by cache handle, each element the set of API handles of
//   that kind the entry was built from;
// - a least-recently-used queue of cache handles, newest at the front; each queued entry
//   keeps its own node, so moving it to the front needs no search.
// A set is a reference-counted, unbalanced binary search tree whose nodes hold the member
// handle as key and value; a null element of an array means no set. The derived manager owns
// the arrays and the queue.
#pragma once

#include "GHAL3D/RETVAL.h"
#include "GHAL3D/allocator"
#include "GHAL3D/api/CIndirectStateMemoryManager.h"
#include "tSTD/CArray.h"
#include "tSTD/CBinaryTree.h"
#include "tSTD/CObject.h"
#include "tSTD/CQueue.h"

namespace GHAL3D
{
class CPrivateStateProcessor;
class CPublicStateCacheData;
class CGen4KernelProgram;

class CStateProcessorCache : public tSTD::CObject<CAllocator>
{
public:
    // A set of handles (key and value equal).
    typedef tSTD::CBinaryTree<unsigned int, unsigned int, CAllocator> CHandleSet;
    // Sets indexed by handle.
    typedef tSTD::CArray<CHandleSet*, CAllocator> CHandleSetArray;
    // Cache handles in order of use: Push adds the newest, Pop takes the oldest.
    typedef tSTD::CQueue<unsigned int, CAllocator> CLeastRecentlyUsedQueue;

    explicit CStateProcessorCache(CPrivateStateProcessor* stateProcessor)
        : m_pStateProcessor(stateProcessor)
    {
    }
    ~CStateProcessorCache() override { CIndirectStateMemoryManager::Delete(m_pIndirectState); }
    CStateProcessorCache(const CStateProcessorCache&) = delete;
    CStateProcessorCache& operator=(const CStateProcessorCache&) = delete;

    // ----- virtual operations, in slot order -----

    // Give back what the cache can free; true when something was freed.
    virtual bool FreeSystemMemory() = 0;
    virtual bool FreeVideoMemory() = 0;
    // Does nothing.
    virtual void DebugPrint() const {}
    virtual RETVAL CreateVertexShader(unsigned int handle) = 0;
    virtual void DeleteVertexShader(unsigned int handle) = 0;
    virtual RETVAL CreateGeometryShader(unsigned int handle) = 0;
    virtual void DeleteGeometryShader(unsigned int handle) = 0;
    virtual RETVAL CreatePixelShader(unsigned int handle) = 0;
    virtual void DeletePixelShader(unsigned int handle) = 0;
    virtual RETVAL CreateSamplerState(unsigned int handle) = 0;
    virtual void DeleteSamplerState(unsigned int handle) = 0;
    virtual RETVAL CreateStreamOutput(unsigned int handle) = 0;
    virtual void DeleteStreamOutput(unsigned int handle) = 0;
    virtual RETVAL CreateSurfaceState(unsigned int handle) = 0;
    virtual void DeleteSurfaceState(unsigned int handle) = 0;
    // Returns 1; an override calls it first and stops when it fails.
    virtual RETVAL Initialize() { return RETVAL_SUCCESS; }

    // The kernel program each unit runs in the current pipeline, as the last kernel-program
    // lookup chose it (the program its kernel-program cache entry holds); null for a unit that
    // runs none. This base keeps no kernel programs and answers null; the family's cache
    // manager answers from its entries.
    virtual const CGen4KernelProgram* VertexShaderKernelProgram() const { return nullptr; }
    virtual const CGen4KernelProgram* GeometryShaderKernelProgram() const { return nullptr; }
    virtual const CGen4KernelProgram* ClipperKernelProgram() const { return nullptr; }
    virtual const CGen4KernelProgram* SetupKernelProgram() const { return nullptr; }
    virtual const CGen4KernelProgram* PixelShaderKernelProgram() const { return nullptr; }

    // The surface-state handle of the system routine's scratch buffer, which binding tables
    // point at when a kernel may raise the system routine; 0 when the routine needs none. This
    // base keeps none: 1 with handle 0.
    virtual RETVAL GetSystemInstructionResource(unsigned int& handle)
    {
        handle = 0;
        return RETVAL_SUCCESS;
    }
    // Frees the records of the least recently used pipelines, so that a heap without a free
    // block gets room for the retry: 1 when a pipeline was freed, else 0. This base keeps no
    // pipelines: 0.
    virtual unsigned int FreeLeastRecentlyUsedPipeline() { return 0; }
    // Pipeline binding's fetches: find or build the current kernel programs, the unit records
    // with the pipelined-pointers image, and the system routine with its pointer image; mark
    // the previous draw's entries inactive and the current pipeline's active. This base
    // builds no kernels or records, so a pipeline that needs them is unsupported (2); the
    // activity marks have nothing to mark (1).
    virtual RETVAL GetKernelPrograms() { return RETVAL_UNSUPPORTED; }
    virtual RETVAL GetPipelineStatePointers() { return RETVAL_UNSUPPORTED; }
    virtual RETVAL GetSystemInstructionState() { return RETVAL_UNSUPPORTED; }
    virtual RETVAL SetIndirectStateInactive() { return RETVAL_SUCCESS; }
    virtual RETVAL SetIndirectStateActive() { return RETVAL_SUCCESS; }

    // ----- ordinary members -----

    // The owner, given to the constructor; never null for a cache of a state processor.
    CPrivateStateProcessor* StateProcessor() const { return m_pStateProcessor; }
    // Null until the derived manager's Initialize has made it.
    CIndirectStateMemoryManager* IndirectStateMemoryManager() const { return m_pIndirectState; }

    // ----- handle sets and the least-recently-used queue -----

    // Neither 0 (none) nor 0xFFFFFFFF (set but invalid).
    static bool IsHandleEnabled(unsigned int handle)
    {
        return handle != 0 && handle != 0xFFFFFFFFu;
    }
    // Makes the (empty) set of API handle a in S unless it has one: 1, or 8 when the set or
    // the array's storage cannot be had.
    static RETVAL CreateStateArrayHandleList(unsigned int apiHandle, CHandleSetArray& stateArray);
    // Records that cache entry c was built from API object a: c in S[a] and a in C[c], each
    // set made when missing. 1 without a change for a disabled API handle or cache handle 0;
    // 8 when memory runs out, with what was recorded before the call kept and nothing of the
    // call's own pair (sets made on the way may stay, empty).
    static RETVAL AttachCacheHandleToStateHandle(unsigned int cacheHandle,
                                                 CHandleSetArray& cacheArray,
                                                 unsigned int apiHandle,
                                                 CHandleSetArray& stateArray);
    // Takes c out of the set of every API object in C[c], then drops C[c]. The API objects'
    // sets stay, possibly empty. Nothing when c has no set.
    static void DetachCacheHandleFromStateArray(unsigned int cacheHandle,
                                                CHandleSetArray& cacheArray,
                                                CHandleSetArray& stateArray);
    // The mirror image: takes a out of the set of every entry in S[a], then drops S[a].
    static void DetachStateHandleFromCacheArray(unsigned int apiHandle, CHandleSetArray& cacheArray,
                                                CHandleSetArray& stateArray);
    // Makes handle h the newest element of the queue, unlinking the node the entry had, and
    // keeps the new node in the entry: 1. When no node can be had the entry is left out of
    // the queue (its position cleared) and the result is 8.
    static RETVAL UpdateLeastRecentlyUsedQueue(unsigned int cacheHandle,
                                               CLeastRecentlyUsedQueue& queue,
                                               CPublicStateCacheData* entry);
    // Drops every set of the array but element 0's (handle 0 is never used) and nulls its
    // element; the array itself stays.
    static void DeleteStateArray(CHandleSetArray& setArray);

protected:
    // The field the derived manager's Initialize creates the manager into.
    CIndirectStateMemoryManager*& IndirectStateMemoryManagerField() { return m_pIndirectState; }

private:
    CPrivateStateProcessor* m_pStateProcessor;
    CIndirectStateMemoryManager* m_pIndirectState = nullptr;
};
} // namespace GHAL3D
