// CGen4PrivateStateProcessor.cpp: the public capability record, Initialize and Finalize with
// the services and the primitive-ID buffer, the generic construction of a software state
// context, and the heap fields of the state-base-address image.
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"

#include <cstring>

#include "GHAL3D/CContext.h"
#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/api/CPrivateResourceManager.h"
#include "GHAL3D/api/CStateProcessorStream.h"
#include "GHAL3D/api/InterfaceFactoryTable.h"
#include "GHAL3D/gen4/state/cache/CStateProcessorCache.h"
#include "GHAL3D/gen4/state/processor/Gen4ConversionTables.h"
#include "GHAL3D/shader/CGen4ShaderCompiler.h"

namespace GHAL3D
{
namespace
{
// Buckets of the stream-vertex-buffer index resource map.
constexpr unsigned int kResourceMapBuckets = 97;

// The hardware words the 23 unit limits of the public capability record are copied from, in
// record order.
constexpr unsigned int kUnitLimitWords[23] = {0,  10, 11, 1,  2,  12, 3,  4,  13, 5,  14, 15,
                                              16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 27};
// The signed ranges (minimum, maximum) of the record: words 31 to 38.
constexpr unsigned int kRangeWords[4] = {31, 33, 35, 37};
constexpr unsigned int kGuardBandExtentWord = 39;
// Rows feed range169, pointWidthRange and range185, in that order. FillCaps reads them with
// GetFloat, so these words hold float bits, not integers.
constexpr unsigned int kFloatPairWords[3][2] = {{40, 41}, {42, 43}, {46, 47}};
// Stream-output thread buffer bytes per thread.
constexpr unsigned int kStreamOutputThreadBytes = 32;
// Bytes of one element of the private buffers' format (four 32-bit floats).
constexpr unsigned int kPrivateBufferElementBytes = 16;

// The three surface-capability bits a format's record reports, in record order: bits 1, 4
// and 5 of the first byte of its hardware format's entry.
constexpr unsigned int kSurfaceCapsBits[3] = {1, 4, 5};
} // namespace

// The capability record is filled here, not in Initialize, so it can be read as soon as the object
// exists. FillCaps reads the hardware tables held by the base, which is constructed first.
CGen4PrivateStateProcessor::CGen4PrivateStateProcessor(CContext* context)
    : CGen4PublicStateProcessor(context), m_StreamVertexBufferIndexResources(kResourceMapBuckets)
{
    FillCaps();
}

CGen4PrivateStateProcessor::~CGen4PrivateStateProcessor()
{
    // Whatever a Finalize left (none after one ran).
    ReleaseServices();
    // Virtual calls made from a destructor reach this class's overrides, not those of a family
    // class, whose part is already gone.
    FreeSWStateContexts();
    CPrivateStateProcessor::Finalize();
}

void CGen4PrivateStateProcessor::FillCaps()
{
    const G4HDL::S3DHardwareCapabilities& hw = m_HwCaps;
    SStateProcessorCaps& caps = m_Caps;
    // Fields not assigned below stay 0.
    std::memset(&caps, 0, sizeof(caps));
    // Shader kinds accepted (vertex, hull, domain, geometry, pixel, compute), flow control,
    // predication and the ninth flag.
    caps.vertexShaders = 1;
    caps.hullShaders = 0;
    caps.domainShaders = 0;
    caps.geometryShaders = 1;
    caps.pixelShaders = 1;
    caps.computeShaders = 0;
    caps.flowControl = 1;
    caps.predication = 1;
    caps.flag8 = 1;
    caps.constantBufferSlots = 16;
    caps.word13 = 1024;
    caps.shaderConstantRegisters = kGen4ShaderConstantRegisterCount;
    // The table maps record position to hardware word: unitLimits[1] takes word 10, unitLimits[3]
    // word 1 and unitLimits[22] word 27. Its order must follow the record, not the words.
    for (unsigned int i = 0; i < sizeof(kUnitLimitWords) / sizeof(kUnitLimitWords[0]); ++i)
    {
        caps.unitLimits[i] = hw.GetWord(kUnitLimitWords[i]);
    }
    caps.kernelCapsWord0 = hw.GetWord(G4HDL::HWCAPS_KERNEL);
    caps.maxVertexBuffers = hw.GetWord(G4HDL::HWCAPS_MAX_VERTEX_BUFFERS);
    caps.maxVertexElements = hw.GetWord(G4HDL::HWCAPS_MAX_VERTEX_ELEMENTS);
    caps.word125 = hw.GetWord(9);
    caps.streamOutputBuffers = hw.GetWord(G4HDL::HWCAPS_MAX_STREAM_OUTPUT_BUFFERS);
    // Each 64-bit value spans two consecutive words, so starting at 31, 33, 35 and 37 covers words
    // 31 to 38 without overlap.
    for (unsigned int i = 0; i < 4; ++i)
    {
        caps.ranges[i] = hw.GetInt64(kRangeWords[i]);
    }
    caps.guardBandExtent = hw.GetFloat(kGuardBandExtentWord);
    caps.range169[0] = hw.GetFloat(kFloatPairWords[0][0]);
    caps.range169[1] = hw.GetFloat(kFloatPairWords[0][1]);
    caps.pointWidthRange[0] = hw.GetFloat(kFloatPairWords[1][0]);
    caps.pointWidthRange[1] = hw.GetFloat(kFloatPairWords[1][1]);
    caps.range185[0] = hw.GetFloat(kFloatPairWords[2][0]);
    caps.range185[1] = hw.GetFloat(kFloatPairWords[2][1]);
    caps.highestShaderVersion = 1;

    for (unsigned int format = 0; format < SURFACE_FORMAT_COUNT; ++format)
    {
        // The loop runs over API formats, while the hardware table is indexed by hardware format,
        // hence the conversion.
        const uint8_t first = m_HwSurfaceCaps.GetByte(ConvertSurfaceFormat(format), 0);
        SSurfaceFormatCaps& entry = m_SurfaceCaps[format];
        std::memset(&entry, 0, sizeof(entry));
        for (unsigned int k = 0; k < 3; ++k)
        {
            // For a first byte of 0x12 (bits 1 and 4 set) the flags become 1, 1, 0; for 0x32 they
            // become 1, 1, 1.
            entry.flags[k] = static_cast<uint8_t>((first >> kSurfaceCapsBits[k]) & 1);
        }
    }
}

RETVAL CGen4PrivateStateProcessor::Initialize()
{
    RETVAL result = CGen4PublicStateProcessor::Initialize();
    if (!Succeeded(result))
    {
        return result;
    }
    CGen4ShaderCompiler* compiler = nullptr;
    result = CGen4ShaderCompiler::Create(compiler);
    // Stored before the result is tested, so whatever Create returned is owned by the member and
    // ReleaseServices can release it after a failure.
    m_pShaderCompiler = compiler;
    if (!Succeeded(result))
    {
        return result;
    }
    // Without a context the family passed to the factory table is 0.
    const unsigned int family = Context() != nullptr ? Context()->Platform().CoreFamily : 0;
    const SInterfaceFactoryTable& table = ActiveInterfaceFactoryTable();
    result = CreateForFamily(table.stateProcessorCache, family,
                             static_cast<CPrivateStateProcessor*>(this), m_pStateProcessorCache);
    if (!Succeeded(result))
    {
        return result;
    }
    result = CreateForFamily(table.stateProcessorStream, family,
                             static_cast<CPrivateStateProcessor*>(this), m_pStateProcessorStream);
    if (!Succeeded(result))
    {
        return result;
    }
    unsigned int handle = 0;
    result = CreatePrivateBuffer(kPrimitiveIdBufferSize, m_pPrimitiveIdBuffer, handle);
    if (Succeeded(result))
    {
        m_PrimitiveIdBufferHandle = handle;
        // The default and first contexts were constructed by the base's Initialize, before this
        // buffer existed, so they took handle 0 and must be updated now. Contexts constructed
        // later read the member instead.
        StoreInEveryContext(&SStateProcessorContext::primitiveIdBuffer, handle);
    }
    return result;
}

// Runs from Finalize and again from the destructor, so every step must tolerate having been done
// already: pointers are left null and handles 0.
void CGen4PrivateStateProcessor::ReleaseServices()
{
    ReleaseStreamVertexBufferIndexResources();
    CBufferState::Delete(m_pPrimitiveIdBuffer);
    m_PrimitiveIdBufferHandle = 0;
    // Only the handle is dropped here. The thread buffer itself belongs to
    // CGen4ThreadBufferFamily, which deletes it before the base's Finalize or destructor runs.
    m_StreamOutputThreadBufferHandle = 0;
    DeleteObject(m_pShaderCompiler);
    // The stream was created after the cache and is deleted before it.
    DeleteObject(m_pStateProcessorStream);
    DeleteObject(m_pStateProcessorCache);
}

void CGen4PrivateStateProcessor::Finalize()
{
    // The private buffers are registered as surface states, so they are released while the handle
    // tables, which the base's Finalize tears down, still exist.
    ReleaseServices();
    CGen4PublicStateProcessor::Finalize();
}

// An attempt counts only when the lock, the clear and the unlock all went through; otherwise the
// whole sequence is repeated. The resource must not be null and must hold at least size bytes.
bool CGen4PrivateStateProcessor::ClearPrivateMemory(CPrivateResource* resource, unsigned int size)
{
    for (unsigned int attempt = 0; attempt < kLockAttempts; ++attempt)
    {
        void* memory = resource->Lock(kLockWrite);
        if (memory == nullptr)
        {
            // A refused lock uses up one attempt, and the next follows at once without waiting.
            continue;
        }
        std::memset(memory, 0, size);
        if (resource->Unlock())
        {
            return true;
        }
    }
    return false;
}

RETVAL CGen4PrivateStateProcessor::CreatePrivateBuffer(unsigned int size, CBufferState*& buffer,
                                                       unsigned int& handle)
{
    return CreatePrivateBuffer(size, kPrivateBufferFormat, size, buffer, handle);
}

// Creates and zeroes the memory, wraps it in a buffer state, registers that as a surface state,
// then activates the resource. The local reference on the resource is dropped on every path after
// its creation. If only the handle is refused, the buffer state stays in the caller's pointer, and
// the caller's owner must release it.
RETVAL CGen4PrivateStateProcessor::CreatePrivateBuffer(unsigned int size, SURFACE_FORMAT format,
                                                       unsigned int length, CBufferState*& buffer,
                                                       unsigned int& handle)
{
    // 0 means no handle, so every failing path leaves the caller with that value.
    handle = 0;
    CPrivateResource* resource = nullptr;
    RETVAL result = CPrivateResource::Create(ResourceManager(), PRIVATE_RESOURCE_TYPE_GPU_WRITTEN,
                                             size, kPrivateBufferUsage, resource, false);
    if (!Succeeded(result))
    {
        return result;
    }
    if (!ClearPrivateMemory(resource, size))
    {
        CPrivateResource::Delete(resource);
        return RETVAL_OUT_OF_SYSTEM_MEMORY;
    }
    // The buffer state takes its own reference on the resource.
    result = CBufferState::Create(format, 0, length, resource, buffer);
    if (Succeeded(result))
    {
        handle = CreateSurfaceState(buffer);
        if (handle == 0)
        {
            // The buffer state was created, so result still reads as success; the success bit has
            // to go or Initialize would carry on without a handle. A result of 1 becomes 8.
            result = (result & ~RETVAL(RETVAL_SUCCESS)) | RETVAL_OUT_OF_SYSTEM_MEMORY;
        }
        else
        {
            resource->Activate(kPrivateBufferBinding);
        }
    }
    // On success the buffer state's own reference keeps the resource alive. If creating the buffer
    // state failed, this gives up the reference taken at creation.
    CPrivateResource::Delete(resource);
    return result;
}

RETVAL CGen4PrivateStateProcessor::CreateStreamOutputThreadBuffer(CBufferState*& buffer)
{
    unsigned int handle = 0;
    // The resource is sized in bytes, the buffer state in elements of its format.
    const unsigned int size = GetMaxNumOfThreadsWritingToSO() * kStreamOutputThreadBytes;
    // For 48 threads the resource is 48 x 32 = 1536 bytes and the buffer state has 1536 / 16 = 96
    // elements, two per thread.
    const RETVAL result = CreatePrivateBuffer(size, kPrivateBufferFormat,
                                              size / kPrivateBufferElementBytes, buffer, handle);
    if (Succeeded(result))
    {
        // Kept for contexts that ConstructSWState builds later; the call below covers those that
        // already exist.
        m_StreamOutputThreadBufferHandle = handle;
        StoreInEveryContext(&SStateProcessorContext::streamOutputStatisticsBuffer, handle);
    }
    return result;
}

// The pointer to member selects which handle field is written, so one loop serves both private
// buffers. No dirty flag is raised here.
void CGen4PrivateStateProcessor::StoreInEveryContext(uint32_t SStateProcessorContext::*field,
                                                     unsigned int handle)
{
    const unsigned int count = SWStateContexts().GetSize();
    for (unsigned int h = 0; h < count; ++h)
    {
        // A slot of the table may hold no context; such slots are skipped.
        if (SGen4StateProcessorContext* context = GetSWStateContext(h))
        {
            context->Public.*field = handle;
        }
    }
    // The last-sent image stays a copy of the default context.
    if (SGen4StateProcessorContext* lastSent = LastSentSWStateContext())
    {
        lastSent->Public.*field = handle;
    }
}

RETVAL CGen4PrivateStateProcessor::ConstructSWState(SGen4StateProcessorContext* context)
{
    if (context == nullptr)
    {
        return RETVAL_SUCCESS;
    }
    SStateProcessorContext& common = context->Public;
    // Comes first so that the values assigned below are not overwritten by the public part's
    // defaults.
    InitializeStateContext(&common);
    // This points into the same context. A context whose common part is copied bytewise from
    // another would point at the other's flags, so the pointer must be set for each context.
    common.hardwareDirtyFlags = context->DirectStateDirtyBlock();
    // Contexts made after Initialize carry the processor's own buffers as the first ones do.
    common.primitiveIdBuffer = m_PrimitiveIdBufferHandle;
    common.streamOutputStatisticsBuffer = m_StreamOutputThreadBufferHandle;
    // With every bit set, the first pipeline binding writes the state of all vertex buffers,
    // including those without a resource.
    common.vertexBufferDirtyMask = AllVertexBuffersMask();

    // Every field of the block not named here is 0. The Gen4 API dirty flags are left as they
    // are: they are set when the context is installed.
    SGen4ApiState& api = context->Gen4;
    api.DefaultFogInterpolationMode = 3;
    for (unsigned int c = 0; c < 4; ++c)
    {
        api.DefaultPrimaryColor[c] = 1.0f;
        api.DefaultSecondaryColor[c] = 1.0f;
    }
    api.ColorBlendDestinationFactor = 1;
    api.IndependentAlphaBlendSourceFactor = 1;
    api.ColorWriteEnable = 1;
    // Identity mapping: coordinate i starts bound to i.
    for (unsigned int i = 0; i < kGen4TextureCoordinateCount; ++i)
    {
        api.TextureCoordinateBinding[i] = i;
    }
    // memset writes the value 1 into every byte, which gives 1 per element only while the elements
    // are one byte wide.
    std::memset(api.RenderTargetComponentWriteEnables, 1,
                sizeof(api.RenderTargetComponentWriteEnables));
    api.MonochromeFilterWidth = m_HwCaps.GetWord(G4HDL::HWCAPS_MIN_MONOCHROME_WIDTH);
    api.MonochromeFilterHeight = m_HwCaps.GetWord(G4HDL::HWCAPS_MIN_MONOCHROME_HEIGHT);
    api.BindPipelineDirtyFlags = g_cInitGen4BindPipelineDirtyFlags;
    api.ConstantBufferSizeUpperBound = g_cInitGen4ConstantBufferSizeUpperBound;
    for (unsigned int v = 0; v < kGen4ViewportCount; ++v)
    {
        // Minimum and maximum alternate. Both rectangles start as -1 to 1 on each axis, so the
        // guard band gives no margin until SetGuardbandExtentsState derives the clipper viewports.
        const float unit[4] = {-1.0f, 1.0f, -1.0f, 1.0f};
        for (unsigned int c = 0; c < 4; ++c)
        {
            api.GuardBand[v][c] = unit[c];
            api.ClipperViewportExtents[v][c] = unit[c];
        }
    }
    api.VertexPositionSpace = 1;
    api.StatisticsMode = g_cInitStatisticsMode;
    api.PointWidthFromState = 1;

    context->Tail.DepthBufferResolveType = 1;
    context->Tail.DepthBufferResolveEnable = 0;
    context->Tail.Clear128BitPerPixelEnable = 0;
    return RETVAL_SUCCESS;
}

RETVAL CGen4PrivateStateProcessor::ConstructFamilySWState(SGen4StateProcessorContext* context)
{
    if (context == nullptr)
    {
        return RETVAL_SUCCESS;
    }
    const CContext* owner = Context();
    // Without an owning context the hardware images are left as they are, and the generic part is
    // still constructed.
    if (owner != nullptr)
    {
        G4HDL::InitializeContext(owner->GlobalData(), owner->Platform(), owner->DriverModel(),
                                 &context->Hardware);
    }
    // The qualified name is essential: a virtual call would reach
    // CGen4ThreadBufferFamily::ConstructSWState, which calls this method again, and recurse
    // without end.
    return CGen4PrivateStateProcessor::ConstructSWState(context);
}

void CGen4PrivateStateProcessor::DestructSWState(SGen4StateProcessorContext* context)
{
    if (context == nullptr)
    {
        return;
    }
    // Iterating by reference lets DeleteObject clear the slot itself and not a copy. The handles
    // of the primitive-ID and thread buffers are not touched, because the processor owns those
    // buffers.
    for (CBufferResource*& resource : context->Public.vertexBuffers)
    {
        DeleteObject(resource);
    }
    DeleteObject(context->Public.indexBuffer);
}

RETVAL CGen4PrivateStateProcessor::ResetIndirectState()
{
    CStateProcessorCache* cache = StateProcessorCache();
    CIndirectStateMemoryManager* manager =
        cache != nullptr ? cache->IndirectStateMemoryManager() : nullptr;
    if (manager != nullptr)
    {
        // The heaps are reset before the flags are raised, so that state is placed afresh in the
        // emptied heaps. If the reset fails, the dirty flags stay unchanged.
        const RETVAL reset = manager->ResetAllHeaps();
        if (!Succeeded(reset))
        {
            return reset;
        }
    }
    return ResetDirtyFlags();
}

// The result points into the current context, so it must be fetched again after another context
// becomes current.
G4HDL::SGfxIndirectStateBaseAddress* CGen4PrivateStateProcessor::CurrentStateBaseAddress() const
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    return context != nullptr ? &context->Hardware.IndirectStateBaseAddress : nullptr;
}

RETVAL CGen4PrivateStateProcessor::SetGeneralStateHeap(CPrivateResource*)
{
    if (G4HDL::SGfxIndirectStateBaseAddress* image = CurrentStateBaseAddress())
    {
        // Only the address field is cleared: 0x12345001 becomes 0x00000001.
        image->DW[1] = WithAddressField(image->DW[1], 0);
        // A non-null image implies a current context, so no second test is needed. The flag is
        // raised even if the dword did not change.
        CurrentSWStateContext()->SetDirectStateDirty(DIRECT_STATE_DIRTY_STATE_BASE_ADDRESS);
    }
    return RETVAL_SUCCESS;
}

RETVAL CGen4PrivateStateProcessor::SetSurfaceStateHeap(CPrivateResource*)
{
    // Without a current context nothing is written, yet the method still reports success.
    if (G4HDL::SGfxIndirectStateBaseAddress* image = CurrentStateBaseAddress())
    {
        image->DW[2] = WithAddressField(image->DW[2], 0);
        CurrentSWStateContext()->SetDirectStateDirty(DIRECT_STATE_DIRTY_STATE_BASE_ADDRESS);
    }
    return RETVAL_SUCCESS;
}
} // namespace GHAL3D
