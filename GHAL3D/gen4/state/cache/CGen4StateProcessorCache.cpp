// CGen4StateProcessorCache.cpp: the Gen4 cache manager's life cycle (its 25 caches in table
// order, the indirect-state memory manager, the release order), the current kernel programs
// and the constant-buffer regions of the current kernels.
#include "GHAL3D/gen4/state/cache/CGen4StateProcessorCache.h"

#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/api/CIndirectStateMemoryManager.h"
#include "GHAL3D/shader/CPixelShader.h"

namespace GHAL3D
{
// Each array cache before its single-record cache, the clipper and setup kernels before the
// geometry-shader kernels.
const unsigned int CGen4StateProcessorCache::kReleaseOrder[kGen4StateCacheCount] = {
    1, 2, 3, 4, 5, 6, 7, 9, 8, 10, 12, 11, 14, 13, 16, 15, 17, 19, 20, 18, 21, 22, 23, 24, 25};

RETVAL CGen4StateProcessorCache::Create(CPrivateStateProcessor* stateProcessor,
                                        CGen4StateProcessorCache*& cache)
{
    // The constructor makes no cache. The caches and the memory manager come from Initialize,
    // whose result is what the caller gets back.
    return CompleteCreate(new CGen4StateProcessorCache(stateProcessor), cache);
}

void CGen4StateProcessorCache::Delete(CGen4StateProcessorCache*& cache)
{
    DeleteObject(cache);
}

CGen4StateProcessorCache::CGen4StateProcessorCache(CPrivateStateProcessor* stateProcessor)
    : CStateProcessorCache(stateProcessor)
{
    // Each kind has two arrays, one per direction: the state array is indexed by API handle and
    // the cache array by pipeline handle.
    for (unsigned int kind = 0; kind < GEN4_STATE_OBJECT_KIND_COUNT; ++kind)
    {
        m_StateArrays[kind].CreateArray(kInitialArraySize);
        m_CacheArrays[kind].CreateArray(kInitialArraySize);
    }
}

CGen4StateProcessorCache::~CGen4StateProcessorCache()
{
    // This body runs before the base destructor, which releases the memory manager, so entries can
    // still give their memory back. If Initialize stopped early, the rows it never reached are
    // still null here.
    for (unsigned int row : kReleaseOrder)
    {
        // Rows count from 1 and the members from 0: row 9, the sampler arrays, is m_pCaches[8] and
        // goes before row 8, m_pCaches[7].
        tSTD::CObject<CAllocator>*& cache = m_pCaches[row - 1];
        DeleteObject(cache);
    }
    while (!m_LeastRecentlyUsedQueue.IsEmpty())
    {
        m_LeastRecentlyUsedQueue.Pop();
    }
    for (CHandleSetArray& array : m_StateArrays)
    {
        DeleteStateArray(array);
    }
    for (CHandleSetArray& array : m_CacheArrays)
    {
        DeleteStateArray(array);
    }
}

bool CGen4StateProcessorCache::FreeVideoMemory()
{
    return false;
}

RETVAL CGen4StateProcessorCache::CreateVertexShader(unsigned int handle)
{
    // Only the direction from API object to pipelines gets a set here; the kind's cache array is
    // not touched.
    return CreateStateArrayHandleList(handle, m_StateArrays[GEN4_STATE_OBJECT_VERTEX_SHADER]);
}

RETVAL CGen4StateProcessorCache::CreateGeometryShader(unsigned int handle)
{
    return CreateStateArrayHandleList(handle, m_StateArrays[GEN4_STATE_OBJECT_GEOMETRY_SHADER]);
}

RETVAL CGen4StateProcessorCache::CreatePixelShader(unsigned int handle)
{
    return CreateStateArrayHandleList(handle, m_StateArrays[GEN4_STATE_OBJECT_PIXEL_SHADER]);
}

RETVAL CGen4StateProcessorCache::CreateSamplerState(unsigned int handle)
{
    return CreateStateArrayHandleList(handle, m_StateArrays[GEN4_STATE_OBJECT_SAMPLER_STATE]);
}

RETVAL CGen4StateProcessorCache::CreateStreamOutput(unsigned int handle)
{
    return CreateStateArrayHandleList(handle, m_StateArrays[GEN4_STATE_OBJECT_STREAM_OUTPUT]);
}

RETVAL CGen4StateProcessorCache::CreateSurfaceState(unsigned int)
{
    // Surface states have no entry in GEN4_STATE_OBJECT_KIND, hence no array that could hold a set
    // for them.
    return RETVAL_SUCCESS;
}

void CGen4StateProcessorCache::DeleteSurfaceState(unsigned int) {}

template <unsigned int Row> RETVAL CGen4StateProcessorCache::CreateCache()
{
    typedef SGen4StateCacheRow<Row> SRow;
    typename SRow::Cache* cache = nullptr;
    const RETVAL result = SRow::Cache::Create(SRow::kCapacity, SRow::kEvictWhenFull, this, cache);
    // Stored even when Create failed, so whatever it left in the pointer belongs to the
    // destructor. GetCache casts this slot back to the row's cache class, so slot Row - 1 must
    // hold no other type.
    m_pCaches[Row - 1] = cache;
    return result;
}

// Index runs from 0 to 24 and is shifted by one to give rows 1 to 25.
template <unsigned int... Index>
RETVAL CGen4StateProcessorCache::CreateCaches(std::integer_sequence<unsigned int, Index...>)
{
    RETVAL result = RETVAL_SUCCESS;
    // Left to right, stopping at the first failure.
    (void)((Succeeded(result = CreateCache<Index + 1>())) && ...);
    // Holds the result of the last row tried: if row 3 fails, rows 4 to 25 are not attempted and
    // row 3's result is returned.
    return result;
}

RETVAL CGen4StateProcessorCache::Initialize()
{
    // The base's Initialize has nothing to do and succeeds.
    const RETVAL result =
        CreateCaches(std::make_integer_sequence<unsigned int, kGen4StateCacheCount>());
    // Nothing is rolled back here, and the memory manager is not created.
    if (!Succeeded(result))
    {
        return result;
    }
    return CIndirectStateMemoryManager::Create(this, IndirectStateMemoryManagerField());
}

// Row picks the cache and kind picks the handle. The two must belong together, because a handle
// has meaning only in its own row's cache and the compiler does not check the pairing.
template <unsigned int Row>
CGen4StateProcessorCache::EntryData<Row>
CGen4StateProcessorCache::CurrentKernelProgram(GEN4_KERNEL_PROGRAM_KIND kind) const
{
    const Cache<Row>* cache = GetCache<Row>();
    if (cache == nullptr)
    {
        return nullptr;
    }
    // The handle is looked up again on each call and no program pointer is kept, so an entry that
    // has since left the cache gives null, not a stale pointer.
    const typename SGen4StateCacheRow<Row>::Data* entry =
        cache->GetData(m_CurrentKernelProgramHandles[kind]);
    return entry != nullptr ? entry->GetData() : nullptr;
}

CGen4StateProcessorCache::EntryData<17> CGen4StateProcessorCache::VertexShaderKernelProgram() const
{
    return CurrentKernelProgram<17>(GEN4_KERNEL_PROGRAM_VERTEX_SHADER);
}

CGen4StateProcessorCache::EntryData<18>
CGen4StateProcessorCache::GeometryShaderKernelProgram() const
{
    return CurrentKernelProgram<18>(GEN4_KERNEL_PROGRAM_GEOMETRY_SHADER);
}

CGen4StateProcessorCache::EntryData<19> CGen4StateProcessorCache::ClipperKernelProgram() const
{
    return CurrentKernelProgram<19>(GEN4_KERNEL_PROGRAM_CLIPPER);
}

CGen4StateProcessorCache::EntryData<20> CGen4StateProcessorCache::SetupKernelProgram() const
{
    return CurrentKernelProgram<20>(GEN4_KERNEL_PROGRAM_SETUP);
}

CGen4StateProcessorCache::EntryData<21> CGen4StateProcessorCache::PixelShaderKernelProgram() const
{
    return CurrentKernelProgram<21>(GEN4_KERNEL_PROGRAM_PIXEL_SHADER);
}

CGen4StateProcessorCache::EntryData<23>
CGen4StateProcessorCache::SystemInstructionKernelProgram() const
{
    // Row 23 does not follow on from row 21, because row 22 is the scratch-space cache.
    return CurrentKernelProgram<23>(GEN4_KERNEL_PROGRAM_SYSTEM_INSTRUCTION);
}

namespace
{
// The read length of a kernel (0 without one); the setup kernel reports its own.
template <class Program> unsigned int ReadLength(const Program* program)
{
    return program != nullptr ? program->GetConstantURBEntryReadLength() : 0;
}
} // namespace

// Run this after the kernel handles are chosen, since the lengths come from the current programs.
// Lengths 2, 0, 1, 0, 4 give starts 0, 2, 2, 3, 3 and a total of 7 rows.
RETVAL CGen4StateProcessorCache::GetConstantBufferRegions()
{
    // The order must match GEN4_CONSTANT_BUFFER_STAGE, because the loop uses the same index for
    // the length and the region.
    const unsigned int lengths[GEN4_CONSTANT_BUFFER_STAGE_COUNT] = {
        ReadLength(VertexShaderKernelProgram()), ReadLength(GeometryShaderKernelProgram()),
        ReadLength(ClipperKernelProgram()), ReadLength(SetupKernelProgram()),
        ReadLength(PixelShaderKernelProgram())};
    unsigned int start = 0;
    for (unsigned int stage = 0; stage < GEN4_CONSTANT_BUFFER_STAGE_COUNT; ++stage)
    {
        // m_ConstantBufferRegions has four elements, for stages 0 to 3; the pixel shader is stage
        // 4 and has a member of its own.
        SGen4ConstantBufferRegion& region = stage == GEN4_CONSTANT_BUFFER_PIXEL_SHADER
                                                ? m_PixelShaderConstantBufferRegion
                                                : m_ConstantBufferRegions[stage];
        region.Start = start;
        region.Length = lengths[stage];
        // A stage of length 0 leaves start unchanged, so it shares its start with the next stage.
        start += lengths[stage];
    }
    return RETVAL_SUCCESS;
}

SGen4ConstantBufferRegion
CGen4StateProcessorCache::GetConstantBufferRegion(GEN4_CONSTANT_BUFFER_STAGE stage) const
{
    if (stage == GEN4_CONSTANT_BUFFER_PIXEL_SHADER)
    {
        return m_PixelShaderConstantBufferRegion;
    }
    // The comparison keeps the index within the four elements; a value such as
    // GEN4_CONSTANT_BUFFER_STAGE_COUNT gets the zero region.
    return stage < GEN4_CONSTANT_BUFFER_PIXEL_SHADER ? m_ConstantBufferRegions[stage]
                                                     : SGen4ConstantBufferRegion{};
}

// Adds up the stored regions, not the current kernels, so a newly chosen kernel counts only after
// the next GetConstantBufferRegions. Before the first layout the size is 0.
unsigned int CGen4StateProcessorCache::GetConstantBufferSize() const
{
    unsigned int size = m_PixelShaderConstantBufferRegion.Length;
    for (const SGen4ConstantBufferRegion& region : m_ConstantBufferRegions)
    {
        size += region.Length;
    }
    return size;
}

bool CGen4StateProcessorCache::KillsPixel(const CPixelShader* shader) const
{
    // The shader is dereferenced directly, so the caller must pass one that is not null; the same
    // holds for ComputesDepth.
    return shader->KillsPixel();
}

bool CGen4StateProcessorCache::ComputesDepth(const CPixelShader* shader) const
{
    return shader->ComputesDepth();
}
} // namespace GHAL3D
