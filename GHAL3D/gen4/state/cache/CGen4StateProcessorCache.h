// CGen4StateProcessorCache.h: GHAL3D::CGen4StateProcessorCache, the cache manager of the Gen4
// state processors (device families 3, 4, 6 and 7).
//
// It owns the 25 keyed caches of the cache table (Gen4StateCacheRows.h), created in table
// order with the table's capacities and evict-when-full flags; the indirect-state memory
// manager through which every cached record and kernel gets its place in GPU memory; the
// bookkeeping that ties pipelines (entries of the pipeline-state-pointers cache) to the API
// objects they were built from, with the least-recently-used order of pipelines; and the
// handles of the records and kernels chosen for the current draw, a use counter and the
// constant-buffer regions of the current kernels.
//
// The getters that build keys from the software state context and find or create entries
// are members of this class too; each reads its row's working key, the key it builds before
// its lookup.
//
// Destruction releases the caches before the indirect-state memory manager, so entries give
// their GPU memory back to a manager that still exists, and releases each array cache before
// its single-record cache and the clipper and setup kernels before the geometry-shader
// kernels, so an entry that refers to another one lets go of it while its cache exists.
#pragma once

#include <cstdint>
#include <utility>

#include "GHAL3D/RETVAL.h"
#include "GHAL3D/gen4/state/cache/CStateProcessorCache.h"
#include "GHAL3D/gen4/state/processor/Gen4FixedFunctionUnit.h"
#include "GHAL3D/gen4/state/cache/Gen4StateCacheRows.h"

namespace GHAL3D
{
class CGen4KernelProgram;
class CGen4PrivateStateProcessor;
class CPixelShader;
class CPrivateStateProcessor;
class CShader;
struct SGen4StateProcessorContext;
enum SHADER_TYPE : uint32_t;

// The API object kinds whose pipelines the manager records, in the order of its arrays.
enum GEN4_STATE_OBJECT_KIND : unsigned int
{
    GEN4_STATE_OBJECT_VERTEX_SHADER,
    GEN4_STATE_OBJECT_GEOMETRY_SHADER,
    GEN4_STATE_OBJECT_PIXEL_SHADER,
    GEN4_STATE_OBJECT_SAMPLER_STATE,
    GEN4_STATE_OBJECT_STREAM_OUTPUT,
    GEN4_STATE_OBJECT_KIND_COUNT
};

// The current kernel programs, in the order of the manager's handles.
enum GEN4_KERNEL_PROGRAM_KIND : unsigned int
{
    GEN4_KERNEL_PROGRAM_VERTEX_SHADER,
    GEN4_KERNEL_PROGRAM_GEOMETRY_SHADER,
    GEN4_KERNEL_PROGRAM_CLIPPER,
    GEN4_KERNEL_PROGRAM_SETUP,
    GEN4_KERNEL_PROGRAM_PIXEL_SHADER,
    GEN4_KERNEL_PROGRAM_SYSTEM_INSTRUCTION,
    GEN4_KERNEL_PROGRAM_KIND_COUNT
};

// The stages whose kernels read constant URB data, in the order of their regions.
enum GEN4_CONSTANT_BUFFER_STAGE : unsigned int
{
    GEN4_CONSTANT_BUFFER_VERTEX_SHADER,
    GEN4_CONSTANT_BUFFER_GEOMETRY_SHADER,
    GEN4_CONSTANT_BUFFER_CLIPPER,
    GEN4_CONSTANT_BUFFER_SETUP,
    GEN4_CONSTANT_BUFFER_PIXEL_SHADER,
    GEN4_CONSTANT_BUFFER_STAGE_COUNT
};

// A stage's rows of constant data: start and length in 32-byte rows.
struct SGen4ConstantBufferRegion
{
    unsigned int Start;
    unsigned int Length;
};

// The units whose thread counts the scratch-space sizing writes.
constexpr unsigned int kGen4ThreadCountUnits = 5;

class CGen4StateProcessorCache : public CStateProcessorCache
{
public:
    template <unsigned int Row> using Cache = typename SGen4StateCacheRow<Row>::Cache;
    template <unsigned int Row> using Key = typename SGen4StateCacheRow<Row>::Key;
    // What an entry of the row holds: for a kernel-program row the kernel program.
    template <unsigned int Row> using EntryData = typename SGen4StateCacheRow<Row>::Data::DataType;

    // Rows of the table that have no accessor of their own.
    static constexpr unsigned int kPipelineStatePointersRow = 1;
    static constexpr unsigned int kResourceRow = 25;
    // Elements each state and cache array is made with.
    static constexpr unsigned int kInitialArraySize = 256;
    // The rows in the order the destructor releases their caches.
    static const unsigned int kReleaseOrder[kGen4StateCacheCount];

    // A manager for the state processor with its 25 caches and its indirect-state memory
    // manager, by the object convention: Initialize's result with cache set on success; 8
    // with cache null when it cannot be allocated.
    static RETVAL Create(CPrivateStateProcessor* stateProcessor, CGen4StateProcessorCache*& cache);
    static void Delete(CGen4StateProcessorCache*& cache);

    // No cache and no manager yet; the queue empty, the ten arrays with 256 null elements,
    // the setup read offset 1 and every other member zero.
    explicit CGen4StateProcessorCache(CPrivateStateProcessor* stateProcessor);
    // Releases the caches in release order, empties the queue, drops every handle set of the
    // state arrays and then of the cache arrays; the base then releases the memory manager.
    ~CGen4StateProcessorCache() override;

    // ----- virtual operations -----

    // Frees the least recently used pipelines (FreeLeastRecentlyUsedPipeline): true when at
    // least one was freed.
    bool FreeSystemMemory() override;
    // Nothing to free: 0.
    bool FreeVideoMemory() override;
    // Does nothing.
    void DebugPrint() const override {}
    // The create hooks make the (empty) pipeline set of the new object in its kind's state
    // array: 1, or 8 when memory runs out (the state processor then deletes the object).
    // A delete hook frees every pipeline built from the object (DetachStateFromPipeline) and
    // drops its set; deleting a shader also frees the kernel programs compiled from it, even
    // those other entries still hold (they live on until those let go), and deleting a
    // geometry shader or a stream output sweeps the kernel caches that depend on it of the
    // kernels nothing but their cache holds any more. Deleting a sampler state frees no
    // kernel program.
    RETVAL CreateVertexShader(unsigned int handle) override;
    void DeleteVertexShader(unsigned int handle) override;
    RETVAL CreateGeometryShader(unsigned int handle) override;
    void DeleteGeometryShader(unsigned int handle) override;
    RETVAL CreatePixelShader(unsigned int handle) override;
    void DeletePixelShader(unsigned int handle) override;
    RETVAL CreateSamplerState(unsigned int handle) override;
    void DeleteSamplerState(unsigned int handle) override;
    RETVAL CreateStreamOutput(unsigned int handle) override;
    void DeleteStreamOutput(unsigned int handle) override;
    // Surface states need nothing of the cache: 1.
    RETVAL CreateSurfaceState(unsigned int handle) override;
    void DeleteSurfaceState(unsigned int handle) override;
    // Creates the caches in table order, then the indirect-state memory manager. A cache
    // that cannot be made ends it with its result (8 out of memory); the caches made so far
    // stay for the destructor. The manager's creation result is the result otherwise.
    RETVAL Initialize() override;

    // The cache of a row, null before Initialize made it.
    template <unsigned int Row> Cache<Row>* GetCache() const
    {
        static_assert(Row >= 1 && Row <= kGen4StateCacheCount, "the table has rows 1 to 25");
        return static_cast<Cache<Row>*>(m_pCaches[Row - 1]);
    }

    Cache<2>* VertexShaderUnitStateCache() const { return GetCache<2>(); }
    Cache<3>* GeometryShaderUnitStateCache() const { return GetCache<3>(); }
    Cache<4>* ClipperUnitStateCache() const { return GetCache<4>(); }
    Cache<5>* StripsFansUnitStateCache() const { return GetCache<5>(); }
    Cache<6>* WindowerUnitStateCache() const { return GetCache<6>(); }
    Cache<7>* ColorCalculatorUnitStateCache() const { return GetCache<7>(); }
    Cache<8>* SamplerStateCache() const { return GetCache<8>(); }
    Cache<9>* SamplerArrayStateCache() const { return GetCache<9>(); }
    Cache<10>* DefaultColorStateCache() const { return GetCache<10>(); }
    Cache<11>* ClipperViewportStateCache() const { return GetCache<11>(); }
    Cache<12>* ClipperViewportArrayStateCache() const { return GetCache<12>(); }
    Cache<13>* StripsFansViewportStateCache() const { return GetCache<13>(); }
    Cache<14>* StripsFansViewportArrayStateCache() const { return GetCache<14>(); }
    Cache<15>* ColorCalculatorViewportStateCache() const { return GetCache<15>(); }
    Cache<16>* ColorCalculatorViewportArrayStateCache() const { return GetCache<16>(); }
    Cache<17>* VertexShaderKernelProgramCache() const { return GetCache<17>(); }
    Cache<18>* GeometryShaderKernelProgramCache() const { return GetCache<18>(); }
    Cache<19>* ClipperKernelProgramCache() const { return GetCache<19>(); }
    Cache<20>* SetupKernelProgramCache() const { return GetCache<20>(); }
    Cache<21>* PixelShaderKernelProgramCache() const { return GetCache<21>(); }
    Cache<22>* ScratchSpaceCache() const { return GetCache<22>(); }
    Cache<23>* SystemInstructionKernelProgramCache() const { return GetCache<23>(); }
    Cache<24>* SystemInstructionPointerCache() const { return GetCache<24>(); }

    // The kernel program of the current handle of its kind; null for handle 0 and for a
    // handle whose entry the cache no longer holds.
    // The first five answer the base's queries, typed with each program's own class.
    EntryData<17> VertexShaderKernelProgram() const override;
    EntryData<18> GeometryShaderKernelProgram() const override;
    EntryData<19> ClipperKernelProgram() const override;
    EntryData<20> SetupKernelProgram() const override;
    EntryData<21> PixelShaderKernelProgram() const override;
    EntryData<23> SystemInstructionKernelProgram() const;

    // Lays the constant URB data of the five current kernels out one after another, in the
    // order vertex shader, geometry shader, clipper, setup, pixel shader; a stage without a
    // current kernel gets length 0. Always 1.
    RETVAL GetConstantBufferRegions();
    // The sum of the five region lengths, in rows.
    unsigned int GetConstantBufferSize() const;
    // The region of a stage (all zero for a stage out of range).
    SGen4ConstantBufferRegion GetConstantBufferRegion(GEN4_CONSTANT_BUFFER_STAGE stage) const;

    // ----- pipelines and the API objects they were built from -----
    //
    // A pipeline is an entry of the pipeline-state-pointers cache (row 1), named by its handle
    // there. Each pipeline is recorded against the vertex, geometry and pixel shaders, the
    // sampler states and the stream output it was built from, in both directions (the state
    // and cache arrays of the kind), so that deleting one of those objects finds its
    // pipelines, and freeing a pipeline its objects, through their own sets. Every binding
    // that ends with a pipeline current stamps it with the use counter; under memory pressure
    // the pipelines are freed from the least recently used end of the queue.

    // Bits 32 to 48 (the pipelined state pointers and what they reach) and 55 to 59 (the
    // binding tables) of the bind-pipeline dirty flags: what a binding must build again when
    // the current pipeline is gone.
    static constexpr uint64_t kPipelineRebuildDirtyFlags = 0x0F81FFFF00000000ull;

    // Records the pipeline against the objects bound in the current software state context:
    // the vertex, geometry and pixel shader and the stream output, then for each bound shader
    // that is registered with the state processor the sampler state bound at every sampler
    // slot the shader declares in its stage. Handles 0 and 0xFFFFFFFF record nothing. 1; 8 when
    // memory for a set runs out (the first such failure: no further object is recorded, and
    // the caller detaches the pipeline from every kind).
    RETVAL AttachPipelineToState(unsigned int pipeline);
    // Takes the pipeline out of the sets of every object it was recorded against, kind by kind
    // (vertex shader, geometry shader, pixel shader, sampler state, stream output).
    void DetachPipelineFromState(unsigned int pipeline);
    // Frees every pipeline built from the API object of the kind whose arrays are given, in
    // increasing handle order: each is taken out of the sets of that kind's other objects,
    // out of the least-recently-used queue and out of its cache. The sets of the other kinds
    // keep its handle until their objects go or the pipeline is evicted. A freed current
    // pipeline (or a current handle whose entry was already gone) leaves no pipeline current
    // and sets kPipelineRebuildDirtyFlags. Then the object's set is dropped.
    void DetachStateFromPipeline(unsigned int apiHandle, CHandleSetArray& cacheArray,
                                 CHandleSetArray& stateArray);
    // Frees pipelines from the least recently used end of the queue until one is stamped at or
    // past T = s0 + (C - s0) / 4, s0 being the stamp of the first pipeline looked at and C the
    // use counter (so nothing is freed when the counter has advanced by less than 4 since
    // then); stops at an empty queue, a handle 0 or a handle without entry. Each freed pipeline
    // is detached from all five kinds first. 1 when at least one was freed, else 0.
    unsigned int FreeLeastRecentlyUsedPipeline() override;
    // Marks the records of the binding in use: the current pipeline's (which is then stamped
    // with the incremented use counter), the current system-instruction pointer's, and gives
    // the resource manager the resource of the current system-thread buffer (none without
    // one). 1.
    RETVAL SetIndirectStateActive() override;
    // The indirect-state memory manager's SetIndirectStateInactive; 1 without a manager.
    RETVAL SetIndirectStateInactive() override;

    bool KillsPixel(const CPixelShader* shader) const;
    bool ComputesDepth(const CPixelShader* shader) const;

    // ----- kernel-program selection (CGen4StateProcessorCacheKernelPrograms.cpp) -----
    //
    // GetKernelPrograms finds or compiles the kernel of every unit that the current context's
    // derived unit flags say runs one, in the order pixel shader, setup, clipper, geometry
    // shader, vertex shader (the setup key reads the pixel-shader kernel just chosen; with the
    // setup-kernel flag set the geometry shader comes before the setup kernel), gives handle 0
    // to every unit that runs none, and then lays out the constant-buffer regions of the
    // chosen kernels. The first failing getter ends it: the units after it keep the handles of
    // the previous binding and the regions stay. A result with bit 16 (a heap had no free
    // block) or bit 17 (a cache is full) first frees the least recently used pipeline, and for
    // bit 16 the stream's unused general-state memory, so that the retry finds room. 2 with
    // nothing changed without a current context.
    RETVAL GetKernelPrograms() override;
    // Each getter: with its unit's bit of the bind-pipeline dirty flags clear, the handle is
    // kept and only its entry revalidated (a lost entry's Reallocate result, else 1). With the
    // bit set the working key is zeroed and built from the current state, looked up, and on a
    // miss the entry is created (which compiles the kernel) and placed; the handle is the
    // entry's on success and 0 on failure. The dirty bit is left for the binding to clear.
    // The pixel-shader getter answers 2 (unsupported), with handle 0 and no lookup, for a
    // state its kernel cannot be compiled for.
    RETVAL GetPixelShaderKernelProgram(unsigned int& handle);
    RETVAL GetGeometryShaderKernelProgram(unsigned int& handle);
    RETVAL GetSetupKernelProgram(unsigned int& handle);
    RETVAL GetClipperKernelProgram(unsigned int& handle);
    RETVAL GetVertexShaderKernelProgram(unsigned int& handle);

    // The bits of the bind-pipeline dirty flags that select each unit's kernel lookup.
    static constexpr unsigned int kVertexShaderKernelProgramBit = 33;
    static constexpr unsigned int kGeometryShaderKernelProgramBit = 36;
    static constexpr unsigned int kClipperKernelProgramBit = 39;
    static constexpr unsigned int kSetupKernelProgramBit = 42;
    static constexpr unsigned int kPixelShaderKernelProgramBit = 45;

    // ----- unit-state records and the pipelined state pointers
    // (CGen4StateProcessorCacheUnitStates.cpp, CGen4StateProcessorCachePipelineStatePointers.cpp)
    //
    // A binding whose unit records may have changed sizes the units' threads, finds or creates
    // the six unit records in the order colour calculator, windower, strips and fans, clipper,
    // geometry shader, vertex shader (each into its field of the working pipeline key), then
    // the pipeline of those six handles, attaches a new pipeline to the API objects it was
    // built from, makes it the newest in the least-recently-used queue and copies its
    // pipelined-pointers record into the current context. The current pipeline handle is 0
    // from the start of the call until that succeeds. Whatever the result, a word with bit 16
    // (a heap had no free block) or bit 17 (a cache is full) frees least-recently-used
    // pipelines, and bit 16 the stream's unused general-state memory, before it is returned.
    // A failed attachment detaches the pipeline again; it stays cached, unattached, and the
    // next binding with its state attaches it. 2 without a current context.
    RETVAL GetPipelineStatePointers() override;
    // Marks the current pipeline's records in use and stamps it with the incremented use
    // counter; nothing without a current pipeline. 1.
    RETVAL SetPipelineStatePointersActive();

    // The unit getters. Each takes its field of the working pipeline key: in, the handle it
    // gave last time; out, the record for the current state, 0 when the unit uses none.
    // With the unit's bind-pipeline bit clear the key is not rebuilt: a handle 0 answers 1;
    // otherwise the scratch block and the sampler or viewport array the key names are
    // revalidated into its fields (the scratch block only for a key naming a kernel, 2 when
    // the unit has no current kernel program, or one without a program), then a lost record is
    // placed again. With the bit set the handle becomes 0, the unit's key is zeroed and built
    // from the current context (a unit that is off gets the off values of its key), looked up
    // and on a miss its entry created; on success the record's URB allocation is copied into
    // the unit's image in the current context and the unit's unit-state dirty flag raised.
    // The first failing lookup ends the getter with its word; a failed insertion leaves
    // handle 0, a found record that cannot be placed again keeps its handle.
    // The geometry-shader getter with the geometry unit off uses no record (1, handle 0); the
    // clipper getter uses none with the clipper program off while the pixel path is on, nor
    // with the setup-kernel flag set.
    RETVAL GetVertexShaderUnitState(unsigned int& handle);
    RETVAL GetGeometryShaderUnitState(unsigned int& handle);
    RETVAL GetClipperUnitState(unsigned int& handle);
    RETVAL GetStripsFansUnitState(unsigned int& handle);
    RETVAL GetWindowerUnitState(unsigned int& handle);
    RETVAL GetColorCalculatorUnitState(unsigned int& handle);

    // The bits of the bind-pipeline dirty flags that select each unit record's rebuild.
    static constexpr unsigned int kVertexShaderUnitStateBit = 32;
    static constexpr unsigned int kGeometryShaderUnitStateBit = 35;
    static constexpr unsigned int kClipperUnitStateBit = 38;
    static constexpr unsigned int kStripsFansUnitStateBit = 41;
    static constexpr unsigned int kWindowerUnitStateBit = 44;
    static constexpr unsigned int kColorCalculatorUnitStateBit = 47;

    // ----- scratch space (CGen4StateProcessorCacheScratchSpace.cpp) -----
    //
    // GetScratchSpaceSize fixes the thread counts of the five programmable units before the
    // unit records are looked up: the capability maximum (the geometry shader and clipper: the
    // maxima of their URB allocations in the current context), fewer for a vertex, geometry
    // or pixel kernel whose per-thread scratch would make the unit's block exceed its budget
    // (budget / size, not above the maximum, the geometry count rounded down to its
    // granularity, not below the minimum). Always 1.
    // The lookups of the entries the unit records point at are virtual, so that tests can
    // answer them in place of the caches.
    virtual RETVAL GetScratchSpaceSize();
    // The thread count GetScratchSpaceSize gave the unit (0 for a unit above the windower).
    unsigned int GetThreadCount(GEN4_FIXED_FUNCTION_UNIT unit) const;
    // Finds or creates the scratch block of a unit for threads x perThreadSize bytes. With the
    // unit's kernel-program bit clear, a handle whose block was made for exactly these
    // threads, size and unit is kept and only placed again when lost; any other handle (the
    // thread count followed a changed URB maximum, or the handle is 0 or gone) is looked up
    // anew, so that a record never points at a block smaller than its threads use. A size of
    // 0 needs no block: handle 0, 1. Failures: 0x20004 full, 8, the entry's word; handle 0
    // except when only the placement failed.
    virtual RETVAL GetScratchSpace(unsigned int threads, unsigned int perThreadSize,
                                   GEN4_FIXED_FUNCTION_UNIT unit, unsigned int& handle);

    // ----- viewport records (CGen4StateProcessorCacheViewports.cpp) -----
    //
    // An element getter caches the record of viewport slot i (0 to 15) of the current context,
    // keyed by the record's own words; an array getter caches the array of a draw, keyed by
    // the viewport count (16 with a geometry shader bound, or for the colour calculator and
    // strips and fans with a vertex-header element; else 1) and the element handles of the
    // slots below the count. With the kind's bind-pipeline bit clear nothing is rebuilt: the
    // entries under the handles (and, for an array, its elements) are only placed again when
    // lost. The first failing element ends an array lookup with its word. A lookup that fails
    // (a placement that failed included) leaves the handle and the working key as they were,
    // so that they still name the entries the caller's record refers to.
    RETVAL GetColorCalculatorViewportState(unsigned int slot, unsigned int& handle);
    RETVAL GetStripsFansViewportState(unsigned int slot, unsigned int& handle);
    RETVAL GetClipperViewportState(unsigned int slot, unsigned int& handle);
    virtual RETVAL GetColorCalculatorViewportArrayState(unsigned int& handle);
    virtual RETVAL GetStripsFansViewportArrayState(unsigned int& handle);
    virtual RETVAL GetClipperViewportArrayState(unsigned int& handle);

    // ----- samplers and default colours (CGen4StateProcessorCacheSamplers.cpp) -----
    //
    // GetDefaultColor finds or creates the default-colour entry of the border colour of the
    // sampler state with the API handle (keyed by the colour's words, so 0.0 and -0.0 differ):
    // handle 0 and 1 for a handle that names no sampler state. GetSamplerState caches the
    // record of sampler slot i of a stage (0 vertex, 3 geometry, 4 pixel), keyed by the bound
    // sampler state's handle, its default-colour entry and, for a monochrome sampler, the
    // monochrome filter size; GetSamplerArrayState caches a stage's array, keyed by one more
    // than the highest slot its shader declares and the sampler handles of the declared slots
    // (0 for the others and for an empty binding). A stage without a shader or without
    // declared samplers gets handle 0 and 1. With the stage's bind-pipeline bit clear (or any
    // other stage value) nothing is rebuilt: the entries the working keys name are only placed
    // again when lost. The first failing slot ends an array lookup.
    RETVAL GetDefaultColor(unsigned int samplerState, unsigned int& handle);
    RETVAL GetSamplerState(SHADER_TYPE stage, unsigned int slot, unsigned int& handle);
    virtual RETVAL GetSamplerArrayState(SHADER_TYPE stage, unsigned int& handle);

    // ----- system routine (CGen4StateProcessorCacheSystemInstruction.cpp) -----
    //
    // With a stack-overflow request of the vertex-shader, geometry-shader or windower unit in
    // the current context, finds or compiles the mask-stack system routine and its
    // system-instruction-pointer record, and copies the record into the context; without one
    // the current handles are 0 and nothing is looked up. A heap without a free block frees
    // least-recently-used pipelines and the stream's unused general-state memory first.
    RETVAL GetSystemInstructionState() override;
    // The routine's step alone; handle is the routine's entry (0 when none is needed).
    RETVAL GetSystemInstructionKernelProgram(unsigned int& handle);
    // The surface-state handle of the system-thread buffer, sized for every hardware thread
    // (per-thread scratch of the routine x EU count x threads per EU); 0 without a routine.
    RETVAL GetSystemInstructionResource(unsigned int& handle) override;
    // Marks the current system-instruction-pointer record in use and hands the system-thread
    // buffer (none without one) to the resource manager. 1.
    RETVAL SetSystemInstructionStateActive();

    // Bits of the bind-pipeline dirty flags the getters above read.
    static constexpr unsigned int kVertexShaderSamplerBit = 34;
    static constexpr unsigned int kGeometryShaderSamplerBit = 37;
    static constexpr unsigned int kPixelShaderSamplerBit = 46;
    static constexpr unsigned int kClipperViewportBit = 40;
    static constexpr unsigned int kStripsFansViewportBit = 43;
    static constexpr unsigned int kColorCalculatorViewportBit = 48;

protected:
    // The record an entry built: the address its data holds (a pointer to its record copy),
    // else the address of the data itself.
    static const void* RecordOf(void* const& data) { return data; }
    template <class Data> static const void* RecordOf(const Data& data) { return &data; }

    // The key builders of the getters: each fills a zeroed key from the current context of
    // the state processor (which must have one). The pixel-shader builder answers 2 for a
    // state its kernel cannot be compiled for, else 1 (CGen4StateProcessorCachePixelShaderKey.cpp;
    // the setup and clipper keys in CGen4StateProcessorCacheFixedFunctionKeys.cpp).
    RETVAL BuildPixelShaderKernelProgramKey(const SGen4StateProcessorContext& context,
                                            SGen4PixelShaderKernelProgramCacheKey& key) const;
    void BuildVertexShaderKernelProgramKey(const SGen4StateProcessorContext& context,
                                           SGen4VertexShaderKernelProgramCacheKey& key) const;
    void BuildGeometryShaderKernelProgramKey(const SGen4StateProcessorContext& context,
                                             SGen4GeometryShaderKernelProgramCacheKey& key) const;
    void BuildSetupKernelProgramKey(const SGen4StateProcessorContext& context,
                                    SGen4SetupKernelProgramCacheKey& key) const;
    void BuildClipperKernelProgramKey(const SGen4StateProcessorContext& context,
                                      SGen4ClipperKernelProgramCacheKey& key) const;
    // The owner as the Gen4 state processor it is.
    CGen4PrivateStateProcessor* Gen4StateProcessor() const;

    // The working key of a row: what its getter builds before the lookup.
    template <unsigned int Row> Key<Row>& WorkingKey()
    {
        return static_cast<SWorkingKey<Row>&>(m_WorkingKeys).Value;
    }

    // Handle sets of the kind's API objects (indexed by API handle) and of the pipelines
    // (indexed by pipeline handle).
    CHandleSetArray& StateArray(GEN4_STATE_OBJECT_KIND kind) { return m_StateArrays[kind]; }
    CHandleSetArray& CacheArray(GEN4_STATE_OBJECT_KIND kind) { return m_CacheArrays[kind]; }

    tSTD::CObject<CAllocator>* m_pCaches[kGen4StateCacheCount] = {};
    CLeastRecentlyUsedQueue m_LeastRecentlyUsedQueue;
    CHandleSetArray m_StateArrays[GEN4_STATE_OBJECT_KIND_COUNT];
    CHandleSetArray m_CacheArrays[GEN4_STATE_OBJECT_KIND_COUNT];
    unsigned long long m_UseCounter = 0;
    unsigned int m_CurrentPipelineHandle = 0;
    unsigned int m_CurrentSystemInstructionPointerHandle = 0;
    unsigned int m_CurrentSystemThreadResourceHandle = 0;
    unsigned int m_CurrentKernelProgramHandles[GEN4_KERNEL_PROGRAM_KIND_COUNT] = {};
    // Vertex shader, geometry shader, clipper and setup.
    SGen4ConstantBufferRegion m_ConstantBufferRegions[GEN4_CONSTANT_BUFFER_PIXEL_SHADER] = {};
    // The vertex URB entry read offset the strips-and-fans unit key carries.
    unsigned int m_SetupReadOffset = 1;
    SGen4ConstantBufferRegion m_PixelShaderConstantBufferRegion = {};
    // Vertex shader, geometry shader, clipper, strips and fans, windower.
    unsigned int m_ThreadCounts[kGen4ThreadCountUnits] = {};

private:
    template <unsigned int Row> struct SWorkingKey
    {
        Key<Row> Value;
    };
    template <class Rows> struct SWorkingKeys;
    template <unsigned int... Index>
    struct SWorkingKeys<std::integer_sequence<unsigned int, Index...>> : SWorkingKey<Index + 1>...
    {
    };
    typedef SWorkingKeys<std::make_integer_sequence<unsigned int, kGen4StateCacheCount>>
        CWorkingKeys;

    // Creates the cache of a row into its member, by the cache class's Create.
    template <unsigned int Row> RETVAL CreateCache();
    template <unsigned int... Index>
    RETVAL CreateCaches(std::integer_sequence<unsigned int, Index...>);

    // The current software state context of the state processor (null without one).
    SGen4StateProcessorContext* CurrentContext() const;
    // When the pipeline is the current one: no pipeline is current any more, and the current
    // context must build the pipeline again (kPipelineRebuildDirtyFlags).
    void ForgetCurrentPipeline(unsigned int pipeline);
    // Records the pipeline against the sampler states bound in the stage at the slots the
    // shader declares; stops recording at the first failure, which it returns.
    RETVAL AttachPipelineToSamplers(unsigned int pipeline, const CShader* shader,
                                    unsigned int stage);
    // The delete hook of a shader kind: its pipelines, then every entry of its kernel-program
    // row compiled from the shader.
    template <unsigned int Row>
    void DeleteShader(GEN4_STATE_OBJECT_KIND kind, unsigned int shaderHandle);

    // The program held by the entry of the row under the current handle of the kind.
    template <unsigned int Row>
    EntryData<Row> CurrentKernelProgram(GEN4_KERNEL_PROGRAM_KIND kind) const;
    // The flow every kernel-program getter shares, for the row's cache, the unit's dirty bit
    // and the key builder (called on the zeroed working key; a failing build ends the getter).
    template <unsigned int Row, class Build>
    RETVAL FindOrCreateKernelProgram(unsigned int dirtyBit, unsigned int& handle, Build build);

    // ----- the unit getters' shared steps (CGen4StateProcessorCacheUnitStates.cpp) -----
    struct SUnitStateInputs;
    // The state processor, its current context and the pixel-path value: false without a
    // current context.
    bool ReadUnitStateInputs(SUnitStateInputs& inputs) const;
    // GetScratchSpace with the unit's thread count and the program's per-thread size, from
    // and into the key field; 2 without a program.
    RETVAL GetUnitScratchSpace(GEN4_FIXED_FUNCTION_UNIT unit, const CGen4KernelProgram* program,
                               void* field);
    // A getter of an entry the record points at, from and into a 32-bit key field (the keys
    // are packed: the field is copied, never bound to a reference).
    template <class Lookup> static RETVAL LookUpInto(void* field, Lookup lookup);
    // The viewport array the unit entry under `handle` names (0 without an entry). A unit
    // record rebuilt while its viewports are unchanged keeps naming that array: the array
    // getter, its bit clear, only revalidates the handle it is given, and the rebuild's key
    // starts from zero.
    template <unsigned int Row> unsigned int ViewportArrayOf(unsigned int handle) const;
    // The handle `field` reads from the key of the unit entry under `handle` (0 without one).
    template <unsigned int Row, class Field>
    unsigned int NamedHandleOf(unsigned int handle, Field field) const;
    // The sampler array the unit entry under `handle` names (0 without an entry), kept by a
    // unit record rebuilt while its stage's samplers are unchanged, for the same reason.
    template <unsigned int Row> unsigned int SamplerArrayOf(unsigned int handle) const;
    // The flow of every unit getter: revalidate(key) with the bit clear; with it set
    // build(inputs, zeroed key, useRecord), which clears useRecord for a unit without record;
    // copyBack(images, record) after a lookup that succeeded; unitFlag (an
    // INDIRECT_STATE_DIRTY_FLAG) raised then.
    template <unsigned int Row, class Revalidate, class Build, class CopyBack>
    RETVAL FindOrCreateUnitState(unsigned int dirtyBit, unsigned int unitFlag,
                                 unsigned int& handle, Revalidate revalidate, Build build,
                                 CopyBack copyBack);
    // A stage's region into the key's constant-buffer fields: the start only with a non-zero
    // length.
    template <class UnitKey>
    void SetConstantBufferRegion(GEN4_CONSTANT_BUFFER_STAGE stage, UnitKey& key) const;
    // The row of the vertex URB entry the strips-and-fans unit starts reading at.
    unsigned int StripsFansReadOffset(const SUnitStateInputs& in) const;
    // The windower key's kills-pixel and thread-dispatch flags; a null shader is a windower
    // that is off.
    void FillWindowerFlags(const SUnitStateInputs& in, const CPixelShader* shader,
                           SGen4WindowerUnitStateCacheKey& key) const;

    CWorkingKeys m_WorkingKeys{};

    // ----- lookups the record getters share -----

    // Finds the key in the row's cache, else creates its entry: FindData's word on a hit (a
    // lost entry placed again), AddData's on a miss; handle as they leave it (the entry's on
    // a hit and when only the placement failed, else 0). 2 without the cache.
    template <unsigned int Row> RETVAL FindOrAddData(const Key<Row>& key, unsigned int& handle)
    {
        Cache<Row>* cache = GetCache<Row>();
        handle = 0;
        if (cache == nullptr)
        {
            return RETVAL_UNSUPPORTED;
        }
        const unsigned int hashCode = Cache<Row>::ComputeHashCode(key);
        const RETVAL found = cache->FindData(key, hashCode, handle);
        if (handle != 0)
        {
            return found;
        }
        return cache->AddData(key, hashCode, handle);
    }
    // FindOrAddData of a key built apart, which on success becomes the row's working key,
    // the found or created entry's handle going into handle. On failure (a placement that
    // failed included) the working key and handle stay as they were, still naming one
    // another.
    template <unsigned int Row> RETVAL CommitLookup(const Key<Row>& key, unsigned int& handle)
    {
        unsigned int found = 0;
        const RETVAL result = FindOrAddData<Row>(key, found);
        if (Succeeded(result))
        {
            WorkingKey<Row>() = key;
            handle = found;
        }
        return result;
    }
    // The entry under the handle placed again when it is lost (Reallocate's word); else 1.
    template <unsigned int Row> RETVAL RevalidateData(unsigned int handle) const
    {
        const Cache<Row>* cache = GetCache<Row>();
        auto* entry = cache != nullptr && handle != 0 ? cache->GetData(handle) : nullptr;
        return entry != nullptr && entry->IsLost() ? entry->Reallocate() : RETVAL_SUCCESS;
    }
    // Whether the bit of the current context's bind-pipeline dirty flags is set; false
    // without a current context.
    bool IsBindPipelineDirty(unsigned int bit) const;
    // What a failed lookup asks for before the retry: with bit 16 (a heap had no free block)
    // or bit 17 (a cache is full) the least recently used pipelines are freed, and with bit
    // 16 also the stream's unused general-state memory.
    void FreeMemoryFor(RETVAL result);
    // The shader of stage 0, 3 or 4 that the current context binds, when the state processor
    // knows its handle; null otherwise.
    const CShader* BoundShader(SHADER_TYPE stage) const;
    // The flow of the three element getters and of the three array getters.
    template <unsigned int ElementRow, class Image>
    RETVAL GetViewportState(unsigned int dirtyBit, const Image* images, unsigned int slot,
                            unsigned int& handle);
    template <unsigned int ArrayRow>
    RETVAL GetViewportArrayState(unsigned int dirtyBit, bool vertexHeaderCounts,
                                 RETVAL (CGen4StateProcessorCache::*element)(unsigned int,
                                                                             unsigned int&),
                                 unsigned int& handle);
};
} // namespace GHAL3D
