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
// Pipeline binding and the stream vertex-buffer index resources are not built yet:
// BindPipeline answers 2, CreateStreamVertexBufferIndexResource 1 with nothing made and
// GetStreamVertexBufferIndexResourceHandle 0.
//
// The vertex elements and the nonorthogonal validation, the first derivations of pipeline
// binding, are in CGen4PrivateStateProcessorVertexElements.cpp and
// CGen4PrivateStateProcessorNonorthogonal.cpp.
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

    // ----- vertex elements (CGen4PrivateStateProcessorVertexElements.cpp) -----

    // Builds the element states of the current context's vertex-elements image from its 34
    // vertex element records: with a vertex or geometry shader bound, one row per declared
    // input register of that shader (the vertex shader first); without, the fixed rows the
    // fixed-function kernels read (the vertex header, the position, then every enabled
    // record). A primitive-ID row follows the fixed rows when the geometry shader (else the
    // pixel shader) reads primitive IDs and no record supplies them. Stores the element count,
    // the vertex size, the last record fed and the point-size and record flags (Gen4VertexInput.h)
    // and clears the valid bit of every slot past the last row. Every field is compared before
    // it is written; direct-state flag 32 (vertex elements) is raised only by a change.
    // 1; 2 when a record-fed row lies beyond the 18 element states, a record's format is not a
    // vertex-fetch format, its buffer index is not below 17 or its offset not below 2048: the
    // failing field keeps its value, every other field and the results are still written.
    // 2 without a current context.
    RETVAL SetVertexElementState();
    // The vertex size the last SetVertexElementState stored in the current context; 0 without
    // one.
    unsigned int GetVertexSize() const override;

    // Element operations on slot k of the current context's vertex-elements image. Each is
    // false, writing nothing, for a slot not below the element capacity (the hardware record's
    // MaxVertexElements, at most the image's 18) or without a current context.
    // The valid bit.
    bool SetVertexElementEnable(unsigned int k, bool enable);
    // The hardware format: false, leaving the field, when the code is not a vertex-fetch
    // format of this family (bit 0x40 of its surface-capability record).
    bool SetVertexElementHardwareFormat(unsigned int k, unsigned int hardwareFormat);
    // The hardware format the SURFACE_FORMAT converts to (255, never a vertex-fetch format,
    // for a value past the table).
    bool SetVertexElementFormat(unsigned int k, SURFACE_FORMAT format);
    // Buffer index and byte offset: false, leaving both, when the buffer is not below the
    // vertex-buffer count (17) or the offset not below the maximum pitch (2048).
    bool SetVertexElementSource(unsigned int k, unsigned int buffer, unsigned int offset);
    // Buffer index and byte offset 0, with no range test.
    bool ClearVertexElementSource(unsigned int k);
    // The component controls of slot k, and on families 3, 4 and 6 the destination offset in
    // bytes (stored in dwords): false, writing nothing, for a slot not below the capacity or an
    // offset above 1020. Family 7 overrides it.
    virtual bool SetVertexElementDestination(unsigned int k,
                                             G4HDL::GFX3DSTATE_VFCOMPONENT_CONTROL c0,
                                             G4HDL::GFX3DSTATE_VFCOMPONENT_CONTROL c1,
                                             G4HDL::GFX3DSTATE_VFCOMPONENT_CONTROL c2,
                                             G4HDL::GFX3DSTATE_VFCOMPONENT_CONTROL c3,
                                             unsigned int destinationOffset);

    // Hooks pipeline binding calls per vertex buffer that has a resource. The length of
    // vertex buffer i: families 3, 4 and 6 (the last valid vertex index) are not built yet and
    // write nothing; family 7 overrides it.
    virtual void SetVertexBufferLength(unsigned int i, CVertexBufferState* state);
    // The vertex-cache invalidate bit of vertex buffer i: nothing in families 3, 4 and 7.
    virtual void SetVertexBufferCacheInvalidate(unsigned int i, bool enable);

    // Element states the vertex-elements image can hold: MaxVertexElements, at most 18.
    unsigned int GetVertexElementCapacity() const;

    // ----- nonorthogonal state (CGen4PrivateStateProcessorNonorthogonal.cpp) -----

    // The topology that reaches the clipper: the bound geometry shader's output topology;
    // else, with a stream output bound, the API topology without adjacency (3 -> 2, 8 -> 4,
    // 11 -> 10, 13 -> 12); else the API topology with the line loop as a line strip (9 -> 4)
    // and quads as a polygon (17, 18 -> 19). A handle that names no object binds nothing. The
    // API topology without a current context.
    PRIMITIVE_TOPOLOGY_TYPE GetClipperPrimitiveTopology() const;
    // The first derivation of pipeline binding. With any generic dirty flag set, stores the
    // effective primitive class of the current context (the clipper topology's geometry class,
    // a triangle class becoming points with a point fill mode and lines with a wireframe one);
    // then, when the topology flag (generic 21) is set, clears it and raises it again only when
    // the change from the last-sent topology reaches the topology-dependent state: the
    // geometry class, the strip-adjacency kernels, the clipper's fans and polygons or the
    // geometry conversion of line loops and quads. A change into or out of a triangle strip
    // marks the clip tests (Gen4 API flag 50).
    virtual void ValidateNonorthogonalState();
    // The effective primitive class the last validation stored in the current context (0
    // point, 1 line, 2 triangle, 3 other); 0 without one.
    unsigned int GetEffectivePrimitiveClass() const;

    // ----- not built yet -----

    RETVAL BindPipeline() override { return RETVAL_UNSUPPORTED; }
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

    // The two dwords of element state k of the current context; null without a context or
    // for a slot not below the capacity.
    uint32_t* VertexElementDwords(unsigned int k) const;
    // Raises direct-state flag 32 (vertex elements) of the current context when `changed`.
    void MarkVertexElementsIf(bool changed);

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
