// CGen4PrivateStateProcessor.h: GHAL3D::CGen4PrivateStateProcessor, the behaviour all Gen4-family
// state processors share: the public capability record filled from the hardware tables, the
// services it creates (the shader compiler, the state cache and the state stream), the
// primitive-ID buffer, the initial values of a software state context and the state-base-address
// image's heap fields. One class per render-core family derives from it (CGen4_0StateProcessor,
// CPellwinGAStateProcessor, CGen5_5StateProcessor, CGen5_75StateProcessor).
//
// Initialize runs, stopping at the first failure and returning its result:
//   1. the handle tables, the last-sent image, the default context (handle 0, copied into the
//      last-sent image) and the first context (handle 1, made current);
//   2. the shader compiler (CGen4ShaderCompiler);
//   3. the state cache and 4. the state stream, each made by its row of the interface factory
//      table for the context's family (stateProcessorCache, stateProcessorStream);
//   5. the primitive-ID buffer: 16 zeroed bytes of private memory, a buffer state of format 7
//      over them and its surface-state handle, which every software state context carries;
//      its resource is activated for binding 2.
// A service that fails is left null (its pointer is stored as its Create leaves it). The
// factory then finalises and releases the half-built processor. Finalize releases, in order,
// the primitive-ID buffer, the compiler, the stream and the cache, then the software state
// contexts and the handle tables. The destructor does the same for a processor never
// finalised.
//
// Locking private memory to clear it is tried kLockAttempts times; a lasting failure ends the
// Initialize with 8.
//
// Pipeline binding, the vertex size and the stream vertex-buffer index resources are not built
// yet: BindPipeline answers 2, GetVertexSize 0, CreateStreamVertexBufferIndexResource 1 with
// nothing made and GetStreamVertexBufferIndexResourceHandle 0.
#pragma once

#include <cstdint>

#include "GHAL3D/CSurfaceState.h"
#include "GHAL3D/api/CPrivateResource.h"
#include "GHAL3D/gen4/state/CGen4PublicStateProcessor.h"
#include "tSTD/CHashTable.h"

namespace GHAL3D
{
class CGen4PrivateStateProcessor : public CGen4PublicStateProcessor
{
public:
    // Attempts to lock private memory before Initialize gives up with 8.
    static constexpr unsigned int kLockAttempts = 4;
    // Bytes and format of the primitive-ID buffer.
    static constexpr unsigned int kPrimitiveIdBufferSize = 16;
    static constexpr SURFACE_FORMAT kPrivateBufferFormat = static_cast<SURFACE_FORMAT>(7);
    // Kind and usage of the private memory of the state processor's buffers.
    static constexpr RESOURCE_BINDING kPrivateBufferUsage = 0x1003F;
    // The binding the resources of the state processor's buffers are activated for.
    static constexpr RESOURCE_BINDING kPrivateBufferBinding = 2;

    // Fills the public capability record from the hardware tables (zero capability tables,
    // for a family without them, give zero limits); the resource map (97 buckets) is empty.
    explicit CGen4PrivateStateProcessor(CContext* context);
    ~CGen4PrivateStateProcessor() override;

    RETVAL Initialize() override;
    void Finalize() override;

    // ----- software state contexts -----

    // The generic construction: the public part's initial values, the dirty-block pointer at
    // the context's direct-state flags, the Gen4 API block's initial values, the bind-pipeline
    // flags and the vertex-buffer dirty mask reset, the tail's initial values, and the handles
    // of the processor's own buffers. The hardware images are left as they are. 1, also for
    // null.
    RETVAL ConstructSWState(SGen4StateProcessorContext* context) override;
    // Drops the context's references on its 33 vertex-buffer resources and its index-buffer
    // resource and nulls the pointers.
    void DestructSWState(SGen4StateProcessorContext* context) override;

    // ----- indirect state -----

    // Resets the indirect-state heaps (through the cache's memory manager, when there is one)
    // and marks all state dirty: the first failing result, else ResetDirtyFlags'.
    RETVAL ResetIndirectState() override;
    // Families 3, 4 and 6: clears the general-state base address (bits 31:12 of dword 1 of the
    // state-base-address image of the current context, which submission relocates), keeping
    // bits 11:0, and marks the image dirty. 1.
    virtual RETVAL SetGeneralStateHeap(CPrivateResource* heap);
    // Clears the surface-state base address (bits 31:12 of dword 2) the same way. 1; the heap
    // is not read.
    RETVAL SetSurfaceStateHeap(CPrivateResource* heap);

    // ----- queries -----

    // No family has a setup kernel program of its own.
    virtual bool HasGetupKernelProgram() const { return false; }
    CBufferState* GetPrimitiveIdBufferState() const { return m_pPrimitiveIdBuffer; }
    // The surface-state handle of the primitive-ID buffer; 0 before Initialize made it.
    unsigned int GetPrimitiveIdBufferHandle() const { return m_PrimitiveIdBufferHandle; }

    // ----- not built yet -----

    RETVAL BindPipeline() override { return RETVAL_UNSUPPORTED; }
    unsigned int GetVertexSize() const override { return 0; }
    RETVAL CreateStreamVertexBufferIndexResource(CSurfaceState*) override { return RETVAL_SUCCESS; }
    unsigned int GetStreamVertexBufferIndexResourceHandle(CResource*) override { return 0; }
    void DeleteStreamVertexBufferIndexResource(CSurfaceState*) override {}

protected:
    // The family classes' ConstructSWState: the family's hardware images
    // (G4HDL::InitializeContext for the context's PLATFORM and driver model), then the generic
    // construction. 1, also for null.
    RETVAL ConstructFamilySWState(SGen4StateProcessorContext* context);
    // Families 3, 4 and 6: the stream-output thread buffer, (threads writing stream output) x
    // 32 zeroed bytes with a buffer state and a surface-state handle, which every software
    // state context carries as its stream-output statistics buffer; its resource is activated
    // for binding 2. Made into the field, so
    // Finalize releases a half-built one.
    RETVAL CreateStreamOutputThreadBuffer(CBufferState*& buffer);
    // The state base address image of the current context, or null.
    G4HDL::SGfxIndirectStateBaseAddress* CurrentStateBaseAddress() const;
    // A state-base-address dword with its 20-bit address field (bits 31:12) replaced by the
    // low 20 bits of `field`; bits 11:0 are kept.
    static uint32_t WithAddressField(uint32_t dword, uint64_t field)
    {
        return (dword & 0xFFFu) | static_cast<uint32_t>((field & 0xFFFFFu) << 12);
    }

    // The stream-vertex-buffer index resource of each stream buffer resource, by surface-state
    // handle, and the counter of the operations that keep it.
    tSTD::CHashTable<CResource*, unsigned int, CAllocator> m_StreamVertexBufferIndexResources;
    unsigned int m_StreamVertexBufferIndexCount = 0;

private:
    // Zeroed private memory of `size` bytes under a buffer state of format 7 (its length the
    // same bytes) and its surface-state handle, with the resource activated for binding 2; the
    // state is made into `buffer`. The result of the failing step; a refused handle gives the
    // buffer state's result with bit 0 cleared and 8 set.
    RETVAL CreatePrivateBuffer(unsigned int size, CBufferState*& buffer, unsigned int& handle);
    // Locks the resource, clears its first `size` bytes and unlocks it, trying kLockAttempts
    // times.
    static bool ClearPrivateMemory(CPrivateResource* resource, unsigned int size);
    // The handle into the field of every software state context there is and of the
    // last-sent image.
    void StoreInEveryContext(uint32_t SStateProcessorContext::*field, unsigned int handle);
    // Finalize's own part: the primitive-ID buffer and the services.
    void ReleaseServices();
    void FillCaps();

    CBufferState* m_pPrimitiveIdBuffer = nullptr;
    unsigned int m_PrimitiveIdBufferHandle = 0;
    unsigned int m_StreamOutputThreadBufferHandle = 0;
};
} // namespace GHAL3D

namespace GHAL3D
{
// What the state processors of families 3, 4 and 6 add to their base class: the family's
// hardware images in every software state context and the stream-output thread buffer,
// (threads writing stream output) x 32 zeroed bytes, made after the base's Initialize and
// released before its Finalize. Its surface-state handle is every context's stream-output
// statistics buffer.
template <class Base> class CGen4ThreadBufferFamily : public Base
{
public:
    explicit CGen4ThreadBufferFamily(CContext* context) : Base(context) {}
    ~CGen4ThreadBufferFamily() override { CBufferState::Delete(m_pStreamOutputThreadBuffer); }

    RETVAL Initialize() override
    {
        const RETVAL result = Base::Initialize();
        return Succeeded(result) ? this->CreateStreamOutputThreadBuffer(m_pStreamOutputThreadBuffer)
                                 : result;
    }
    void Finalize() override
    {
        CBufferState::Delete(m_pStreamOutputThreadBuffer);
        Base::Finalize();
    }
    RETVAL ConstructSWState(SGen4StateProcessorContext* context) override
    {
        return this->ConstructFamilySWState(context);
    }

    CBufferState* GetStreamOutputThreadBufferState() const { return m_pStreamOutputThreadBuffer; }

private:
    CBufferState* m_pStreamOutputThreadBuffer = nullptr;
};
} // namespace GHAL3D
