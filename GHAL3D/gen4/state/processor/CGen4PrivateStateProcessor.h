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
// The vertex elements and the nonorthogonal validation, the first derivations of pipeline
// binding, are in CGen4PrivateStateProcessorVertexElements.cpp and
// CGen4PrivateStateProcessorNonorthogonal.cpp.
#pragma once

#include <cstdint>

#include "GHAL3D/CSurfaceState.h"
#include "GHAL3D/api/CPrivateResource.h"
#include "GHAL3D/gen4/state/processor/CGen4PublicStateProcessor.h"
#include "tSTD/CHashTable.h"

namespace GHAL3D
{
// The limits an allocation record field is held within.
struct SGen4URBAllocationRange
{
    unsigned int Low;
    unsigned int High;
};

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

    // ----- sampler default colours (CGen4PrivateStateProcessorDefaultColor.cpp) -----

    // The bytes of one default-colour record: 16, the colour's four floats.
    virtual unsigned int GetDefaultColorSize() const;
    // Fills the record of size bytes from the colour when size is GetDefaultColorSize(): 1;
    // 2, with nothing written, for any other size.
    virtual RETVAL CalculateDefaultColorConversion(const SColor& colour, void* record,
                                                   unsigned int size) const;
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
    // The bytes of one API vertex: the sizes of the formats of the enabled vertex element
    // records (as many as the hardware has element states), summed; 0 without a current
    // context. Not the size of a vertex the fetcher delivers (16 bytes per element state,
    // GetVertexElementVertexSize), which the URB partition takes.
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
    // vertex buffer i: families 3, 4 and 6 write the last valid vertex index (the state's
    // length - 1, else the whole pitches of the bound resource behind its offset - 1; 0 for
    // pitch 0 or less than one vertex); family 7 overrides it.
    virtual void SetVertexBufferLength(unsigned int i, CVertexBufferState* state);
    // Whether the colour-calculator image of the current context blends with a factor of the
    // second colour source (dual-source blending: only render targets of usage index 0 get a
    // colour buffer then).
    bool IsDualSourceBlendEnabled() const;
    // The vertex-cache invalidate bit of vertex buffer i: nothing in families 3, 4 and 7.
    virtual void SetVertexBufferCacheInvalidate(unsigned int i, bool enable);

    // Element states the vertex-elements image can hold: MaxVertexElements, at most 18.
    unsigned int GetVertexElementCapacity() const;
    // One bit per vertex buffer of the hardware (MaxVertexBuffers), as the vertex-buffer
    // dirty mask names them.
    uint64_t AllVertexBuffersMask() const;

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

    // ----- URB partition (CGen4PrivateStateProcessorURB.cpp) -----

    // Divides the URB among VS, GS, CLIP, SF and CS for the kernels the state cache's last
    // kernel-program lookup chose (FitURBPartition), then writes the fence image
    // (SetURBFenceRegions with the region rows) and the five allocation records: 1; 2 when no
    // partition fits, with the previous partition kept; 0 when the fence image refuses it.
    RETVAL SetUnifiedReturnBufferState();
    // Stores the five region sizes (rows) and writes the cumulative fences, VS, GS, CLIP, SF,
    // vertex fetch (the SF fence) and CS, into the URB-fence image. A fence whose value, image
    // field or the GPU's copy of either (for the units: also the region size) changed is
    // written with its unit's reallocation request and direct-state flag 37; the requests of
    // the previous call are cleared first. 0 with nothing written when the regions exceed the
    // URB or a fence its field (10 bits; the CS fence of family 7 11 bits); else 1.
    virtual RETVAL SetURBFenceRegions(unsigned int cs, unsigned int vs, unsigned int gs,
                                      unsigned int clip, unsigned int sf);
    // Clamp entries, entry size (and threads) to the unit's capability ranges and store the
    // unit's allocation record; a changed record sets its bind-pipeline flags (VS 32, GS 35,
    // CLIP 38, SF 41, CS 49 to 53: every unit that reads constants).
    virtual void SetCommandStreamerURBAllocationInfo(unsigned int entries, unsigned int size);
    virtual void SetVertexShaderURBAllocationInfo(unsigned int entries, unsigned int size);
    // The threads are held to the stream-output range while a stream output is bound.
    virtual void SetGeometryShaderURBAllocationInfo(unsigned int entries, unsigned int size,
                                                    unsigned int threads);
    virtual void SetClipperURBAllocationInfo(unsigned int entries, unsigned int size,
                                             unsigned int threads);
    virtual void SetStripsFansURBAllocationInfo(unsigned int entries, unsigned int size);

    // ----- unit-state records (CGen4PrivateStateProcessorUnitState.cpp) -----
    //
    // The cache entries that build the unit records call these on the current context's
    // images, then copy the image out; they mark nothing dirty (the family-7 windower kernel,
    // register-count and resolve setters excepted). Pointers are heap offsets: a pointer field
    // takes an offset that is a multiple of its record kind's alignment unchanged in place and
    // ignores any other offset (and one past 32 bits). Register counts are stored as blocks of
    // GRFRegisterBlockSize minus one (3 bits), per-thread scratch sizes as log2(bytes / 1 KB)
    // for the powers of two from 1 KB to 2 MB (anything else: 0), sampler counts as groups of
    // four (3 bits), binding-table entry counts as at most 16 and thread counts minus one;
    // read offsets and lengths, payload start registers, entry counts and sizes minus one keep
    // the low bits their fields hold.

    // Vertex shader. The kernel pointer also sets the function enable (DW6 bit 0) to whether
    // the offset is not 0.
    void SetVertexShaderKernelPointer(const void* offset);
    void SetVertexShaderBindingTableEntryCount(unsigned int count);
    void SetVertexShaderScratchSpacePointer(const void* offset);
    void SetVertexShaderScratchSpacePerThread(unsigned int bytes);
    // DW4: entries in 17:11, size - 1 in 23:19; family 7 first snaps the entries down to a VS
    // entry-count choice and stores a quarter of it.
    virtual void SetVertexShaderURBEntryInfo(unsigned int entries, unsigned int size);
    void SetVertexShaderSamplerStatePointer(const void* offset);
    void SetVertexShaderSamplerCount(unsigned int count);
    // The record holds a disable bit: the inverse is stored.
    void SetVertexShaderVertexCacheEnable(bool enable);
    void SetVertexShaderStackOverflow(bool overflow);
    void SetGeometryShaderStackOverflow(bool overflow);

    // Strips and fans.
    void SetStripsFansKernelPointer(const void* offset);
    void SetStripsFansGRFRegisterCount(unsigned int count);
    void SetStripsFansSingleProgramFlow(bool enable);
    void SetStripsFansBindingTableEntryCount(unsigned int count);
    void SetStripsFansScratchSpacePointer(const void* offset);
    void SetStripsFansScratchSpacePerThread(unsigned int bytes);
    void SetStripsFansConstantURBEntryReadLocation(unsigned int offset, unsigned int length);
    void SetStripsFansVertexURBEntryReadLocation(unsigned int offset, unsigned int length);
    void SetStripsFansURBPayloadStartRegister(unsigned int reg);
    void SetStripsFansMaximumThreads(unsigned int threads);
    void SetStripsFansURBEntryInfo(unsigned int entries, unsigned int size);
    void SetStripsFansStatisticsEnable(bool enable);
    void SetStripsFansViewportStatePointer(const void* offset);

    // Windower. The general kernel-pointer and register-count setters write kernel 0 (DW0)
    // whatever the index; the pointer is divided by the kernel alignment without a remainder
    // test. Family 7 has four kernel slots.
    virtual void SetWindowerKernelPointer(unsigned int kernel, const void* offset);
    virtual void SetWindowerGRFRegisterCount(unsigned int kernel, unsigned int count);
    void SetWindowerBindingTableEntryCount(unsigned int count);
    void SetWindowerDepthCoefficientURBReadOffset(unsigned int offset);
    void SetWindowerSoftwareExceptionEnable(bool enable);
    void SetWindowerScratchSpacePointer(const void* offset);
    void SetWindowerScratchSpacePerThread(unsigned int bytes);
    void SetWindowerConstantURBEntryReadLocation(unsigned int offset, unsigned int length);
    void SetWindowerSetupURBEntryReadLocation(unsigned int offset, unsigned int length);
    void SetWindowerURBPayloadStartRegister(unsigned int reg);
    void SetWindowerSamplerStatePointer(const void* offset);
    void SetWindowerSamplerCount(unsigned int count);
    void SetWindowerStatisticsEnable(bool enable);
    void SetWindowerMaximumThreads(unsigned int threads);
    void SetWindowerKernelKillsPixel(bool kills);
    void SetWindowerKernelComputesDepth(bool computes);
    void SetWindowerKernelUsesSourceDepth(bool uses);
    void SetWindowerThreadDispatchEnable(bool enable);
    void SetWindowerPixelDispatchEnables(bool enable8, bool enable16, bool enable32);
    // Family 7 only (DW5 bits 8 and 9); the other families have no such fields.
    virtual void SetWindowerDepthBufferResolveEnable(bool) {}
    virtual void SetWindowerHierDepthBufferResolveEnable(bool) {}
    // Not a record field: the windower's system-routine request of the context.
    void SetWindowerStackOverflow(bool overflow);
    // The system routine is needed: any of the three system-routine requests is set.
    bool HasSystemInstructionKernelProgram() const;

    // Colour calculator.
    void SetColorCalculatorViewportStatePointer(const void* offset);
    void SetColorCalculatorStatisticsEnable(bool enable);

    // Dword `index` of the record image as the state cache keys the record on it (the bits the
    // cache entry fills itself masked out); 0 past the key's dwords. The strips-and-fans and
    // windower forms here are family 3's; the other families override them.
    virtual unsigned int GetStripsFansStateDescriptorData(unsigned int index) const;
    virtual unsigned int GetWindowerStateDescriptorData(unsigned int index) const;
    // The vertex-shader image's dword: DW4 without 17:11, 23:19 and 31:25 (URB entries, entry
    // size, threads); DW0 to DW6 otherwise whole, 0 past DW6.
    unsigned int GetVertexShaderStateDescriptorData(unsigned int index) const;
    // The geometry-shader image's dword: DW4 without 17:11, 23:19 and 25; 0 past DW6.
    virtual unsigned int GetGeometryShaderStateDescriptorData(unsigned int index) const;
    // The clipper image's dword: DW4 without 17:11, 23:19, 25 and 10:9, DW5 without 15:13; 0
    // past DW10.
    virtual unsigned int GetClipperStateDescriptorData(unsigned int index) const;
    // The colour-calculator image's dword: DW5 without bit 15 (statistics); 0 past DW7.
    unsigned int GetColorCalculatorStateDescriptorData(unsigned int index) const;

    // ----- pipelined pointers, constant buffer, command-streamer URB -----

    // The unit records' offsets in the pipelined-pointers image (direct-state flag 35 on
    // every write); the GS and CLIP setters also set their unit's enable to whether the offset
    // is not 0, and a CLIP enable that now differs from the GPU's copy raises the clip toggle.
    void SetPipelinedStateVertexShaderPointer(const void* offset);
    void SetPipelinedStateGeometryShaderPointer(const void* offset);
    void SetPipelinedStateClipperPointer(const void* offset);
    void SetPipelinedStateStripsFansPointer(const void* offset);
    void SetPipelinedStateWindowerPointer(const void* offset);
    void SetPipelinedStateColorCalculatorPointer(const void* offset);
    // Copies a cached 28-byte pipelined-pointers record over the image; flag 35. Null: nothing.
    void SetPipelinedStatePointersCommand(const void* record);
    // The sampler-state image of the current context: the first context's (initial) image, then
    // with a sampler the fields of the record from its values through the conversion tables;
    // a value outside its capability range leaves its field as in the initial image. Width and
    // height are the monochrome filter's, used only when both map filters are monochrome. The
    // flag is not used. Marks nothing dirty.
    virtual void SetSamplerStateCommand(const CSamplerState* sampler, bool flag, unsigned int width,
                                        unsigned int height);
    // DW2 bits 31:5 of that image: the default-colour address, when it is a multiple of the
    // default-colour alignment; otherwise nothing.
    void SetSamplerStateDefaultColorPointer(const void* address);
    // Copies the 16-byte sampler-state image of the current context to the address (zeros
    // without a current context).
    void GetSamplerStateCommand(void* destination) const;
    unsigned int GetSamplerStateCommandSize() const { return sizeof(G4HDL::S3DStateSamplerState); }
    // DW1 bits 31:4 of the system-instruction-pointer command: the kernel address, when it is a
    // multiple of the system-instruction-pointer alignment; flag 41. Otherwise nothing.
    void SetSystemInstructionPointer(const void* address);
    // DW0 bit 8; direct-state flag 39.
    void SetConstantBufferEnable(bool enable);
    // DW1: the 64-aligned offset and the length in 64-byte units minus one (6 bits); flag 39.
    void SetConstantBufferPointer(const void* offset, unsigned int bytes);
    // DW1: entries modulo 8 in 2:0, size - 1 in 8:4; direct-state flag 38.
    void SetCommandStreamerURBEntryInfo(unsigned int entries, unsigned int size);

    // ----- depth buffer, stream output, statistics -----
    //
    // (CGen4PrivateStateProcessorDepthBuffer.cpp) Derivations of pipeline binding whose images
    // depend on several API objects at once. They compare before they write and mark only what
    // changed, except the depth-buffer image, which is always marked (direct-state flag 5). Without
    // a current context they do nothing and answer 1 (the queries false).

    // The public setters of the same names stay visible beside the derivations.
    using CGen4PublicStateProcessor::SetDepthBufferState;
    using CGen4PublicStateProcessor::SetStreamOutputBufferState;

    // The depth-buffer image from the bound depth surface: its depth format (API formats 27,
    // 34 to 39 and 64), surface type, size, level and array range. Without a depth surface
    // the default image, sized after the first bound colour surface when there is one, with
    // DW5 cleared. 1; 2 when the depth surface's format or type has no depth-buffer form (the
    // image is written and marked all the same). A depth handle that names no surface state
    // changes nothing.
    virtual RETVAL SetDepthBufferState();
    // Whether the depth and the stencil buffer are written: the API write enables here.
    virtual bool GetDepthBufferWriteEnable() const;
    virtual bool GetStencilBufferWriteEnable() const;
    // The statistics enables of the vertex fetch and of the VS, GS, CLIP, SF, WM and CC
    // records from the statistics enable and mode (each target the enable AND its mode bit);
    // here clipper DW4 bit 9 also takes mode bit 4. 1.
    virtual RETVAL SetStatisticsState();
    // (CGen4PrivateStateProcessorStreamOutput.cpp) The append offsets of the stream-output
    // buffers through their SVBI buffers, for every declared slot with an SVBI buffer: a
    // buffer whose offset the API set has its counters zeroed; one appended to with a new
    // element size takes the largest counter x the old element size + the old start as its
    // offset (held to the buffer's size) and has its counters zeroed. Either way its SVBI
    // index is set to 0 and the element size recorded. 1; 4 (flush first) when the counters
    // are in the batch being recorded or cannot be locked in kLockAttempts tries. Families
    // 3, 4 and 6 use it as it is; family 7 overrides it and ends with it.
    virtual RETVAL SetStreamOutputBufferState();
    // Dword 2 of the SVBI image of the slot, always marked (families 4, 6 and 7); family 3
    // has no SVBI image: nothing.
    virtual void SetStreamVertexBufferIndex(unsigned int, unsigned int) {}

    // ----- surface-state and binding-table commands -----
    //
    // (CGen4PrivateStateProcessorBindingTable.cpp) The state stream builds every surface-state
    // record and binding-table entry in the one image of the current context and copies it out.
    // Without a current context the setters do nothing and the getters copy zeros.

    // The surface-state image becomes the default context's (the null surface); with a state:
    // the hardware format (a render target's formats without alpha promoted: 233 -> 192,
    // 234 -> 193, 235 -> 199, 236 -> 200; format 2 while the 128-bpp clear is on), the data
    // return format of the format's capability record, the surface type, and by kind the
    // extents (minus one), the line stride, array range, level fields and cube faces. A
    // buffer's length - 1 is split over width (6:0), height (19:7) and depth (26:20); under
    // driver models 1 and 3 its pitch field is the element bytes - 1 (the vertex buffer's
    // pitch for a vertex buffer). No extent ever wraps below 0.
    virtual void SetSurfaceStateCommand(const CSurfaceState* state, bool renderTarget);
    // DW0 bits 31:29.
    void SetSurfaceStateType(G4HDL::GFX3DSTATE_SURFACETYPE type);
    // Red, green, blue and alpha enables written inverted into DW0 bits 16, 15, 14 and 17.
    void SetSurfaceStateRenderTargetComponentWriteEnables(SVector4<bool> enables);
    // DW0 bit 13.
    void SetSurfaceStateColorBlendEnable(bool enable);
    // DW0 bit 10 = flag & 1; width - 1 and height - 1 into DW2, (lodCount - 1) & 15 into DW2
    // 5:2, depth - 1 into DW3 31:21, the minimum array element into DW4 27:17 (a zero count
    // gives 0, never a wrapped field).
    void SetSurfaceStateRenderTargetDimensions(unsigned int width, unsigned int height,
                                               unsigned int depth, unsigned int lodCount,
                                               unsigned int flag, unsigned int minimumArrayElement);
    // Per family: the data return format (DW0 bit 27, family 3 only), the tile offsets (DW5
    // 31:25 x and 23:20 y, families 4, 6 and 7) and the cube-map corner mode (DW0 bit 9) from
    // the face-enable mask (set by family 7 when all six faces are on; cleared otherwise).
    virtual void SetSurfaceStateDataReturnFormat(unsigned int format) = 0;
    virtual void SetSurfaceStateTileOffsets(unsigned int x, unsigned int y) = 0;
    virtual void SetSurfaceStateCubemapCornerMode(unsigned int faceEnables) = 0;
    // A buffer surface over a stream-output target: the default image; with a buffer and a
    // stride, the format, type 4 (buffer), under driver models 1 and 3 the address (resource
    // address + the state's offset + offset) with the tiled bit clear, pitch stride - 1 and
    // the last element's index (resource size / stride - 1), whose bits 6:0, 19:7 and 26:20
    // go to the width, height and depth fields. A stride of 0, or a buffer without one whole
    // element, leaves the null surface.
    void SetStreamOutputSurfaceStateCommand(const CBufferState* buffer, SURFACE_FORMAT format,
                                            unsigned int offset, unsigned int stride);
    // Copies the 24-byte surface-state image to the address.
    virtual void GetSurfaceStateCommand(void* destination) const;
    virtual unsigned int GetSurfaceStateCommandSize() const
    {
        return sizeof(G4HDL::S3DStateSurfaceState);
    }
    // The binding-table entry image: bits 31:5 = the surface-state offset / 32 (no remainder
    // test), bits 4:0 kept. Get copies its dword to the address.
    void SetBindingTableStateCommand(const void* offset);
    void GetBindingTableStateCommand(void* destination) const;
    // The unit's binding-table offset into its dword (1 to 5) of the binding-table-pointers
    // image, with direct-state flag 34; an offset that is not a multiple of the binding-table
    // alignment (or past 32 bits) changes nothing.
    void SetBindingTableVertexShaderPointer(const void* offset);
    void SetBindingTableGeometryShaderPointer(const void* offset);
    void SetBindingTableClipperPointer(const void* offset);
    void SetBindingTableStripsFansPointer(const void* offset);
    void SetBindingTableWindowerPointer(const void* offset);
    // The whole 24-byte binding-table-pointers image in (direct-state flag 34) or out.
    void SetBindingTablePointersCommand(const void* image);
    void GetBindingTablePointersCommand(void* destination) const;
    // Whole 8-byte images in (flags 38, 39 and 41) or out.
    void SetCommandStreamerUnitCommand(const void* image);
    void GetCommandStreamerUnitCommand(void* destination) const;
    void SetConstantBufferCommand(const void* image);
    void GetConstantBufferCommand(void* destination) const;
    // Null: nothing.
    void SetSystemInstructionPointerCommand(const void* image);
    void GetSystemInstructionPointerCommand(void* destination) const;
    unsigned int GetBindingTableStateCommandSize() const { return sizeof(uint32_t); }
    unsigned int GetBindingTablePointersCommandSize() const
    {
        return sizeof(G4HDL::S3DStateBindingTablePointers);
    }
    unsigned int GetCommandStreamerUnitCommandSize() const
    {
        return sizeof(G4HDL::SGfxCommandStreamerUnit);
    }
    unsigned int GetConstantBufferCommandSize() const { return sizeof(G4HDL::SGfxConstantBuffer); }
    unsigned int GetSystemInstructionPointerCommandSize() const
    {
        return sizeof(G4HDL::SGfxSystemInstructionPointer);
    }

    // ----- pipeline binding (CGen4PrivateStateProcessorBindPipeline.cpp) -----

    // Derives what depends on several API values, decides which units run, fetches every
    // kernel, record, constant block and binding table whose inputs changed and records in
    // the last-sent image what the next draw compares against. Bit 0: bound; 2: a vertex
    // buffer's pitch or the index format is unsupported; any other word is the failing cache
    // or stream operation's, passed on unchanged. A failure keeps every flag for the retry and
    // copies nothing into the last-sent image.
    RETVAL BindPipeline() override;
    // Copies the API topology, the effective primitive class and (when they changed) the
    // render-target write enables into the last-sent image, then clears the generic and Gen4
    // API dirty flags of the current context.
    virtual void SyncNonorthogonalState();

    // ----- constant URB buffers and indirect dirty flags
    // (CGen4PrivateStateProcessorIndirectDirtyFlags.cpp) -----

    // The setup kernel receives default colours as constants: a bound pixel shader reads a
    // colour that a default-colour override replaces, or that no earlier stage (or, without
    // vertex or geometry shader, no enabled vertex element) supplies.
    virtual bool HasSetupConstantURBBuffer() const;
    // The vertex kernel receives constants: its shader declares constant registers, the
    // default depth override is on, or points take their size from the vertices.
    virtual bool HasVertexShaderConstantURBBuffer() const;
    // Sets bytes 4 to 7 of the bind-pipeline flags (and 0:0x10, 1:0x08) by the rows of
    // Gen4IndirectDirtyRules.h from the dirty flags and the unit enables against the
    // last-sent image.
    virtual void SetBindPipelineIndirectStateDirtyFlags();

    // ----- unit descriptors (CGen4PrivateStateProcessorUnitDescriptors.cpp) -----
    //
    // The geometry-shader, clipper and the remaining vertex-shader, strips-and-fans and
    // windower fields of the unit descriptors. Like the record setters above they write the
    // current context's images and mark nothing dirty; without a current context they do
    // nothing. Aligned pointers take an offset that is a multiple of their record kind's
    // alignment (kernel, scratch, sampler-state, viewport) and ignore any other. Per-thread
    // scratch sizes of the geometry shader and clipper: 0 clears the code; a size outside the
    // capability range or not a multiple of the scratch granularity changes nothing; otherwise
    // the code is log2 of the size in KB, rounded up, so a thread never gets less than it asked.

    // Bytes of the six descriptor images (and of the records copied from them).
    unsigned int GetVertexShaderStateDescriptorSize() const { return 28; }
    unsigned int GetGeometryShaderStateDescriptorSize() const { return 28; }
    unsigned int GetClipperStateDescriptorSize() const { return 44; }
    unsigned int GetStripsFansStateDescriptorSize() const { return 32; }
    unsigned int GetWindowerStateDescriptorSize() const { return 44; }
    unsigned int GetColorCalculatorStateDescriptorSize() const { return 32; }

    // Vertex shader: DW0 3:1 register blocks; DW1 7 and 11 exception enables; DW3 3:0 payload
    // start, 9:4 / 16:11 vertex read offset and length, 23:18 / 30:25 constant read offset and
    // length; DW4 31:25 threads - 1.
    void SetVertexShaderGRFRegisterCount(unsigned int count);
    void SetVertexShaderSoftwareExceptionEnable(bool enable);
    void SetVertexShaderMaskStackExceptionEnable(bool enable);
    void SetVertexShaderVertexURBEntryReadLocation(unsigned int offset, unsigned int length);
    void SetVertexShaderConstantURBEntryReadLocation(unsigned int offset, unsigned int length);
    void SetVertexShaderURBPayloadStartRegister(unsigned int reg);
    void SetVertexShaderMaximumThreads(unsigned int threads);

    // Geometry shader: the common fields as for the vertex shader, and DW5 2:0 samplers in
    // groups of four, 31:5 the sampler-state pointer, DW6 3:0 maximum viewport index, 28 the
    // stream-vertex-buffer-index payload (families 4, 6 and 7), 29 discard adjacency, 30
    // reorder.
    void SetGeometryShaderKernelPointer(const void* offset);
    void SetGeometryShaderGRFRegisterCount(unsigned int count);
    void SetGeometryShaderSoftwareExceptionEnable(bool enable);
    void SetGeometryShaderMaskStackExceptionEnable(bool enable);
    void SetGeometryShaderBindingTableEntryCount(unsigned int count);
    void SetGeometryShaderScratchSpacePointer(const void* offset);
    void SetGeometryShaderScratchSpacePerThread(unsigned int bytes);
    void SetGeometryShaderVertexURBEntryReadLocation(unsigned int offset, unsigned int length);
    void SetGeometryShaderConstantURBEntryReadLocation(unsigned int offset, unsigned int length);
    void SetGeometryShaderURBPayloadStartRegister(unsigned int reg);
    void SetGeometryShaderURBEntryInfo(unsigned int entries, unsigned int size);
    // Families 3, 4 and 6: only the low bit of threads - 1, in DW4 bit 25.
    virtual void SetGeometryShaderMaximumThreads(unsigned int threads);
    void SetGeometryShaderSamplerStatePointer(const void* offset);
    void SetGeometryShaderSamplerCount(unsigned int count);
    void SetGeometryShaderMaximumVPIndex(unsigned int index);
    void SetGeometryShaderDiscardAdjacency(bool enable);
    void SetGeometryShaderReorderEnable(bool enable);
    // Family 3 has no payload bit: nothing (families 4, 6 and 7 override it).
    virtual void SetGeometryShaderSVBIPayloadEnable(bool) {}
    // Family 7 only; nothing in families 3, 4 and 6.
    virtual void SetGeometryShaderPostIncrementSVBIState(unsigned int) {}
    virtual void SetGeometryShaderRenderingEnabled(bool) {}

    // Clipper: the common fields, and DW4 9 and 10 the statistics enables, DW5 15:13 the clip
    // mode, DW6 31:5 the clipper viewport pointer.
    void SetClipperKernelPointer(const void* offset);
    void SetClipperGRFRegisterCount(unsigned int count);
    void SetClipperBindingTableEntryCount(unsigned int count);
    void SetClipperScratchSpacePointer(const void* offset);
    void SetClipperScratchSpacePerThread(unsigned int bytes);
    void SetClipperVertexURBEntryReadLocation(unsigned int offset, unsigned int length);
    void SetClipperConstantURBEntryReadLocation(unsigned int offset, unsigned int length);
    void SetClipperURBPayloadStartRegister(unsigned int reg);
    void SetClipperURBEntryInfo(unsigned int entries, unsigned int size);
    // Families 3, 4 and 6: only the low bit of threads - 1, in DW4 bit 25.
    virtual void SetClipperMaximumThreads(unsigned int threads);
    void SetClipperViewportStatePointer(const void* offset);
    virtual void SetClipperClipMode(unsigned int mode);
    // First into DW4 bit 10, geometry-shader output counting into bit 9.
    virtual void SetClipperStatisticsEnable(bool clipper, bool geometryOutput);

    // Strips and fans: DW7 26:25, 28:27, 30:29 the provoking vertices (low two bits); DW7 11
    // (and the context's copy) whether the point width comes from the state.
    void SetStripsFansTriangleFanProvokingVertexSelect(unsigned int vertex);
    void SetStripsFansLineStripListProvokingVertexSelect(unsigned int vertex);
    void SetStripsFansTriangleStripListProvokingVertexSelect(unsigned int vertex);
    void SetStripsFansPointWidthStateEnable(bool enable);
    // Windower: DW1 bit 2.
    void SetWindowerMaskStackExceptionEnable(bool enable);

    // Colour calculator. The API values pass through the conversion tables; a value past its
    // table changes nothing. Blend factors: DW6 28:24 source, 23:19 destination, DW5 11:7
    // source alpha, 6:2 destination alpha; DW5 14:12 the alpha blend function; DW3 10:8 the
    // alpha test function, 12 and 13 the colour and independent alpha blend enables; DW2 15
    // depth test, 14:12 its function, 11 depth write; DW0 18 stencil write.
    void SetColorCalculatorSourceBlendFactor(RENDERSTATE_BLEND_FACTOR factor);
    void SetColorCalculatorSourceAlphaBlendFactor(RENDERSTATE_BLEND_FACTOR factor);
    void SetColorCalculatorDestinationBlendFactor(RENDERSTATE_BLEND_FACTOR factor);
    void SetColorCalculatorDestinationAlphaBlendFactor(RENDERSTATE_BLEND_FACTOR factor);
    void SetColorCalculatorAlphaBlendFunction(RENDERSTATE_BLEND_FUNCTION function);
    void SetColorCalculatorAlphaTestFunction(RENDERSTATE_COMPARE_FUNCTION function);
    void SetColorCalculatorDepthTestFunction(RENDERSTATE_COMPARE_FUNCTION function);
    // The format is recorded in the context and its code goes into DW3 bit 15; DW7 receives
    // trunc(value x 255) for format 0, the float's bits for format 1, and is left for any
    // other format.
    void SetColorCalculatorAlphaReferenceValue(float value, RENDERSTATE_ALPHATEST_FORMAT format);
    void SetColorCalculatorColorBufferBlendEnable(bool enable);
    void SetColorCalculatorIndependentAlphaBlendEnable(bool enable);
    void SetColorCalculatorDepthBufferWriteEnable(bool enable);
    void SetColorCalculatorDepthTestEnable(bool enable);
    void SetColorCalculatorStencilBufferWriteEnable(bool enable);

    // Whole images out (the descriptor sizes above).
    void GetVertexShaderStateDescriptor(void* destination) const;
    void GetGeometryShaderStateDescriptor(void* destination) const;
    void GetClipperStateDescriptor(void* destination) const;
    void GetStripsFansStateDescriptor(void* destination) const;
    void GetWindowerStateDescriptor(void* destination) const;
    void GetColorCalculatorStateDescriptor(void* destination) const;
    // From a finished record back into the current image: the fields its key leaves out (the
    // URB entry count and allocation size of DW4; GS and CLIP also the thread bit 25), then
    // the unit's descriptor dirty flag. The windower and colour-calculator forms copy nothing
    // and only raise the flag. A null record copies nothing.
    void SetVertexShaderStateDescriptor(const void* record);
    void SetGeometryShaderStateDescriptor(const void* record);
    void SetClipperStateDescriptor(const void* record);
    void SetStripsFansStateDescriptor(const void* record);
    void SetWindowerStateDescriptor(const void* record);
    void SetColorCalculatorStateDescriptor(const void* record);

    // ----- viewports and pipeline queries (CGen4PrivateStateProcessorPipelineQueries.cpp) -----
    //
    // None of these changes state; without a current context they answer 0 or false. A shader
    // or stream output is bound when its handle names an object.

    // Viewports of slot 0 to 15 (the caller keeps the slot in range): whole images out, and
    // their dwords (0 past the image).
    void GetClipperViewport(unsigned int slot, void* destination) const;
    unsigned int GetClipperViewportData(unsigned int slot, unsigned int dword) const;
    void GetStripsFansViewport(unsigned int slot, void* destination) const;
    unsigned int GetStripsFansViewportData(unsigned int slot, unsigned int dword) const;
    void GetColorCalculatorViewport(unsigned int slot, void* destination) const;
    unsigned int GetColorCalculatorViewportData(unsigned int slot, unsigned int dword) const;
    unsigned int GetClipperViewportSize() const { return 16; }
    unsigned int GetStripsFansViewportSize() const { return 32; }
    unsigned int GetColorCalculatorViewportSize() const { return 8; }
    unsigned int GetPipelineStatePointersCommandSize() const { return 28; }
    unsigned int GetDepthBufferCommandSize() const { return 24; }
    void GetPipelineStatePointersCommand(void* destination) const;

    bool GetDepthTestEnable() const;
    bool HasNoneNullVertexShaderKernelProgram() const;
    bool HasPixelShaderKernelProgram() const;
    // Something reaches the pixel pipe: a pixel shader, depth test, stencil test or a
    // depth-buffer resolve.
    bool HasSetupKernelProgram() const;
    bool IsRasterizationEnabled() const;
    bool HasGeometryShaderConstantURBBuffer() const { return false; }
    // A geometry shader or stream output is bound, or the topology is one a geometry kernel
    // converts (line loop, quads).
    bool HasGeometryShaderKernelProgram() const;
    bool GetIZTableIzModeIsPromoted(unsigned int index) const;
    bool GetIZTableIzModeIsNonPromoted(unsigned int index) const;
    bool GetIZTableSourceDepthPresent(unsigned int index) const;
    bool GetIZTableSourceDepthToRenderTarget(unsigned int index) const;
    bool GetIZTableDestinationDepthPresent(unsigned int index) const;
    bool GetIZTableDestinationStencilPresent(unsigned int index) const;

    // The class the rasterizer sees: the clipper topology's geometry class, a triangle class
    // drawn as points (either fill mode) or lines (either wireframe, points winning).
    unsigned int GetRasterizerGeometryType() const;
    bool HasClipperKernelProgram() const;
    bool HasClipperConstantURBBuffer() const;
    bool HasVertexShaderKernelProgram() const;
    // Blending reads the second colour source (hardware factors 9, 10, 25, 26), as the
    // colour-calculator image holds it.
    bool GetDualSourceBlendingEnabled() const;
    bool HasPixelShaderConstantURBBuffer() const;
    bool HasConstantURBBuffer() const;
    // Every bound colour buffer has one of the formats without alpha (hardware 233 to 236);
    // false with none bound.
    bool HasNoAlphaColorBuffer() const;

    // ----- indirect-state derivation at bind time (CGen4PrivateStateProcessorIndirectState.cpp)

    // Bits 0 to 13 of the bind-pipeline flags from the API, Gen4, command and unit-state dirty
    // words.
    void SetBindPipelineNonorthogonalStateDirtyFlags();
    // The unit enables and the colour-buffers-without-alpha flag of the current context.
    void ValidateIndirectState();
    // Records the unit enables, URB regions and changed unit images in the last-sent image,
    // requesting URB reallocation for a unit whose URB fields changed; clears the unit-state
    // dirty flags.
    void SyncIndirectState();

    // ----- colour calculator, point width, scissor and guard band
    // (CGen4PrivateStateProcessorRasterState.cpp)
    //
    // Derivations of pipeline binding; each writes only the current context and answers 1.

    // Blend, alpha test, depth and stencil fields of the colour-calculator image, and the
    // chroma-key kill flag: BindColorCalculator on the current context.
    RETVAL SetColorCalculatorState();
    // Whether the point width comes from the state or from the vertices.
    RETVAL SetPointWidthState();
    // The scissor rectangles of the sixteen strips-and-fans viewports.
    RETVAL SetScissorRectangleState();
    // The clipper's viewport XY test and its sixteen viewports from the guard bands.
    RETVAL SetGuardbandExtentsState();

    // ----- stream-vertex-buffer-index (SVBI) buffers -----
    // (CGen4PrivateStateProcessorStreamVertexBufferIndex.cpp)
    //
    // Every stream-output buffer resource gets one SVBI buffer: (threads writing stream
    // output) zeroed 32-bit counters under a buffer state of format 27, one element per
    // thread, registered as a surface state; the table keeps {buffer resource -> its handle}
    // and the processor one reference on each SVBI buffer state.

    // A null buffer, or one whose resource already has its SVBI buffer: 1, nothing made.
    // Otherwise the SVBI buffer is made and filed; a failing step's result, with nothing
    // filed or left behind (a refused handle or a full table: 8).
    RETVAL CreateStreamVertexBufferIndexResource(CSurfaceState* buffer) override;
    // The SVBI handle of the resource; 0 for none or a null resource.
    unsigned int GetStreamVertexBufferIndexResourceHandle(CResource* resource) override;
    // For a stream-output buffer state: its SVBI entry is removed, the handle deleted and the
    // processor's reference released; the counters' memory, when nothing else holds it, goes
    // to the resource manager's deferred deletion (the GPU may still count into it). Nothing
    // for a null buffer, another kind, or a resource without an entry.
    void DeleteStreamVertexBufferIndexResource(CSurfaceState* buffer) override;
    // Tells the Gen4 resource manager the SVBI resource of each of the four stream-output
    // slots of the current context (null for a slot without one).
    virtual void SetStreamVertexBufferIndicesActive();
    // The general sync and send, after which the SVBI buffers the draw counts into become the
    // resource manager's active ones, so that the primitive stamps them with its tag: those of
    // the current context with a stream output bound, none without one. Nothing changes when
    // nothing was written.
    RETVAL SyncState(unsigned char*& buffer) override;
    RETVAL SendState(unsigned char*& buffer) override;

protected:
    // Clamps each field of a unit's allocation record (entries, entry size, threads) to its
    // range and stores the record; a change raises `bindFlags`.
    void
    StoreURBAllocation(GEN4_URB_UNIT unit,
                       const unsigned int (&values)[GEN4_URB_ALLOCATION_FIELD_COUNT],
                       const SGen4URBAllocationRange (&ranges)[GEN4_URB_ALLOCATION_FIELD_COUNT],
                       uint64_t bindFlags);
    // The range between two capability words.
    SGen4URBAllocationRange Range(unsigned int lowWord, unsigned int highWord) const;
    // SetURBFenceRegions with a CS fence field of `csFenceBits` bits.
    RETVAL WriteURBFenceRegions(unsigned int cs, unsigned int vs, unsigned int gs,
                                unsigned int clip, unsigned int sf, unsigned int csFenceBits);
    // The current context's hardware images, or null.
    G4HDL::S3DStateContext* CurrentHardwareImages() const;
    // The windower's kernel slot `kernel` (0 DW0; 1 to 3 DW8 to DW10): the pointer divided by
    // the kernel alignment, and the register blocks; false, with nothing written, for a slot
    // past the four or no current context.
    bool WriteWindowerKernelPointer(unsigned int kernel, const void* offset);
    bool WriteWindowerGRFRegisterCount(unsigned int kernel, unsigned int count);
    // A register count and a per-thread scratch size in the codes of the records, by the
    // capabilities.
    uint32_t RegisterBlocks(unsigned int count) const;
    uint32_t ScratchSpaceCode(unsigned int bytes) const;
    // An aligned unit-record offset into bits 31:low of the pipelined-pointers dword, with
    // direct-state flag 35; false, with nothing written, for an offset the field cannot take.
    bool SetPipelinedStatePointer(unsigned int dword, unsigned int low, const void* offset,
                                  unsigned int alignmentWord);
    // The statistics enables of SetStatisticsState; with clipperFollowsGeometry clipper DW4
    // bit 9 takes mode bit 4 as well (families 3, 4 and 6).
    RETVAL WriteStatisticsEnables(bool clipperFollowsGeometry);
    // Dword `dword` of the binding-table-pointers image takes the offset; false when it is
    // not aligned.
    bool SetBindingTablePointer(unsigned int dword, const void* offset);
    // The family forms' writes into the current surface-state image (nothing without one).
    void WriteSurfaceStateDataReturnFormat(unsigned int format);
    void WriteSurfaceStateTileOffsets(unsigned int x, unsigned int y);
    void WriteSurfaceStateCubemapCornerMode(bool set);
    // Steps of SetSurfaceStateCommand: the level fields (a render target's view extent), the
    // array range with them (1D and 2D), and a buffer's pitch and extent.
    void WriteLevels(uint32_t* dw, const CSurface1DState& surface, bool renderTarget,
                     uint32_t viewExtent);
    void WriteArrayAndLevels(uint32_t* dw, const CSurface1DState& surface, bool renderTarget);
    void WriteBufferExtent(uint32_t* dw, const CBufferState& buffer, uint32_t kind);
    // Whether the handle of the context names an object of its kind.
    bool IsGeometryShaderBound(const SGen4StateProcessorContext& context) const;
    bool IsStreamOutputBound(const SGen4StateProcessorContext& context) const;
    // HasSetupConstantURBBuffer's test on a context.
    bool SetupReadsDefaultColors(const SGen4StateProcessorContext& context) const;
    // The pixel kernel reads constants: a bound pixel shader that declares the input position
    // or constant registers, fog, or an alpha test that blending with a second source or more
    // than one render target moves into the kernel.
    bool PixelShaderReadsConstants(const SGen4StateProcessorContext& context) const;
    // Points take their size from the vertices: the default point-width override is off and
    // the vertex elements supply a point size or the bound vertex shader writes one.
    bool PointSizeFromVertices(const SGen4StateProcessorContext& context) const;

    // Steps of pipeline binding. (CGen4PrivateStateProcessorBindPipelineVertexInput.cpp) The
    // state and patch element of every vertex buffer the vertex-buffer dirty mask names (the
    // default image for a buffer without resource), with the buffer's direct-state flag where
    // it differs from the last-sent image; the mask is cleared. 1; 2 when a pitch is above
    // the hardware limit: the other buffers are still written and the mask is kept.
    RETVAL BindVertexBuffers(SGen4StateProcessorContext& context,
                             const SGen4StateProcessorContext& defaults,
                             const SGen4StateProcessorContext& lastSent);
    // The index-buffer image (the default one without resource), with its direct-state flag.
    // 1; 2 for an index format other than bytes (103), 16-bit (63) and 32-bit (29) indices,
    // the format field then left as it was.
    RETVAL BindIndexBuffer(SGen4StateProcessorContext& context,
                           const SGen4StateProcessorContext& defaults);
    // (CGen4PrivateStateProcessorBindPipelineColorCalculator.cpp) At least one colour buffer
    // is bound and none has an alpha channel (hardware formats 0xE9 to 0xEC).
    bool ColorBuffersLackAlpha(const SGen4StateProcessorContext& context) const;
    // The chroma-key kill flag and the colour-calculator fields that depend on several API
    // values (blend factors and enables, alpha test, depth and stencil writes); the record's
    // indirect-state flag when one changed.
    void BindColorCalculator(SGen4StateProcessorContext& context);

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
    // handle, and how many are filed.
    tSTD::CHashTable<CResource*, unsigned int, CAllocator> m_StreamVertexBufferIndexResources;
    unsigned int m_StreamVertexBufferIndexCount = 0;

private:
    // Zeroed private memory of `size` bytes under a buffer state of format 7 (its length the
    // same bytes) and its surface-state handle, with the resource activated for binding 2; the
    // state is made into `buffer`. The result of the failing step; a refused handle gives the
    // buffer state's result with bit 0 cleared and 8 set.
    RETVAL CreatePrivateBuffer(unsigned int size, CBufferState*& buffer, unsigned int& handle);
    // The same with the buffer state's format and length given.
    RETVAL CreatePrivateBuffer(unsigned int size, SURFACE_FORMAT format, unsigned int length,
                               CBufferState*& buffer, unsigned int& handle);
    // Releases every SVBI buffer still filed (Finalize and the destructor).
    void ReleaseStreamVertexBufferIndexResources();
    // After a draw's state was written: the current context's SVBI buffers become active when
    // a stream output is bound, else no SVBI buffer stays active.
    void ActivateDrawStreamVertexBufferIndices();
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
