// CGen4StateProcessorCacheKernelPrograms.cpp: kernel-program selection of the Gen4 cache
// manager at pipeline binding: which units get a kernel, the lookup flow every kernel getter
// shares, the memory reaction of a failed binding, and the vertex- and geometry-shader keys.
#include <cstring>

#include "GHAL3D/CContext.h"
#include "GHAL3D/GhalInterface.h"
#include "GHAL3D/api/CStateProcessorStream.h"
#include "GHAL3D/gen4/kernels/ConvertGeometryType.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/cache/CGen4StateProcessorCache.h"
#include "GHAL3D/gen4/state/processor/Gen4VertexInput.h"
#include "GHAL3D/shader/CGeometryShader.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CShader.h"

namespace GHAL3D
{
namespace
{
// The API topology whose strips with adjacency need the primitive-ID work-around.
constexpr unsigned int kLineStripWithAdjacency = 8;
// The work-around byte and bit of that work-around.
constexpr unsigned int kLineStripAdjPrimIDWaByte = 20;
constexpr unsigned char kLineStripAdjPrimIDWaMask = 0x01;
// The API stage of a shader kernel kind; -1 for the fixed-function kernels.
int ShaderStageOf(GEN4_KERNEL_PROGRAM_KIND kind)
{
    // The fixed-function kernels, such as setup and clipper, fall to the default;
    // GetKernelPrograms tests the result for >= 0 before using it as a stage.
    switch (kind)
    {
    case GEN4_KERNEL_PROGRAM_VERTEX_SHADER:
        return SHADER_TYPE_VERTEX;
    case GEN4_KERNEL_PROGRAM_GEOMETRY_SHADER:
        return SHADER_TYPE_GEOMETRY;
    case GEN4_KERNEL_PROGRAM_PIXEL_SHADER:
        return SHADER_TYPE_PIXEL;
    default:
        return -1;
    }
}
} // namespace

// The cast is unchecked at run time and keeps a null pointer null, so callers test the result
// rather than StateProcessor() first.
CGen4PrivateStateProcessor* CGen4StateProcessorCache::Gen4StateProcessor() const
{
    return static_cast<CGen4PrivateStateProcessor*>(StateProcessor());
}

// Row picks the cache, its key type and the working key together, so it must match the key type
// the build callable takes. The handle is both input and output: while the dirty bit is clear, the
// value left by the previous binding is the answer, so the caller must keep its storage between
// bindings.
template <unsigned int Row, class Build>
RETVAL CGen4StateProcessorCache::FindOrCreateKernelProgram(unsigned int dirtyBit,
                                                           unsigned int& handle, Build build)
{
    Cache<Row>* cache = GetCache<Row>();
    const CGen4PrivateStateProcessor* stateProcessor = Gen4StateProcessor();
    const SGen4StateProcessorContext* context =
        stateProcessor != nullptr ? stateProcessor->Gen4StateProcessorContext() : nullptr;
    // Returns before the handle is touched, so it still holds the previous binding's value here,
    // unlike on the failure paths further down.
    if (cache == nullptr || context == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    // The one is widened to 64 bits before the shift because the flags go past bit 31; a plain int
    // would not reach the upper half. The bit is only read here, not cleared.
    if ((context->Gen4.BindPipelineDirtyFlags & (uint64_t(1) << dirtyBit)) == 0)
    {
        typename SGen4StateCacheRow<Row>::Data* entry =
            handle != 0 ? cache->GetData(handle) : nullptr;
        // An entry that lost its memory is reallocated in place, so the handle stays valid. Handle
        // 0, or a handle without an entry, counts as success and stays as it is.
        return entry != nullptr && entry->IsLost() ? entry->Reallocate() : RETVAL_SUCCESS;
    }
    // Cleared before anything below can fail, so a failed build or lookup cannot leave the kernel
    // of the earlier state selected.
    handle = 0;
    Key<Row>& key = WorkingKey<Row>();
    // The working key is reused by later lookups of the row, and the builders set some fields only
    // in certain cases. Without the clearing, leftovers of an earlier draw would make equal states
    // compare as different keys.
    std::memset(static_cast<void*>(&key), 0, sizeof(key));
    const RETVAL built = build(*context, key);
    if (!Succeeded(built))
    {
        return built;
    }
    // Computed once from the finished key and used for both the search and the insertion; the key
    // must not change in between.
    const unsigned int hashCode = Cache<Row>::ComputeHashCode(key);
    RETVAL result = cache->FindData(key, hashCode, handle);
    // A miss is a successful search that leaves handle 0, so both conditions are needed: a failed
    // search must not go on to add an entry.
    if (Succeeded(result) && handle == 0)
    {
        result = cache->AddData(key, hashCode, handle);
    }
    // Drops whatever the failing call may have written to the handle, so a caller sees either a
    // success or handle 0.
    if (!Succeeded(result))
    {
        handle = 0;
    }
    return result;
}

RETVAL CGen4StateProcessorCache::GetPixelShaderKernelProgram(unsigned int& handle)
{
    return FindOrCreateKernelProgram<21>(kPixelShaderKernelProgramBit, handle,
                                         [this](const SGen4StateProcessorContext& context,
                                                SGen4PixelShaderKernelProgramCacheKey& key) {
                                             // This builder can fail itself; its code passes
                                             // through the shared flow unchanged, and no search is
                                             // made.
                                             return BuildPixelShaderKernelProgramKey(context, key);
                                         });
}

RETVAL CGen4StateProcessorCache::GetGeometryShaderKernelProgram(unsigned int& handle)
{
    // Row 18 is also the row DeleteGeometryShader scans, so the two numbers have to change
    // together.
    return FindOrCreateKernelProgram<18>(kGeometryShaderKernelProgramBit, handle,
                                         [this](const SGen4StateProcessorContext& context,
                                                SGen4GeometryShaderKernelProgramCacheKey& key)
                                         {
                                             BuildGeometryShaderKernelProgramKey(context, key);
                                             // The key builder returns nothing, so the lambda
                                             // supplies the success the shared flow tests for.
                                             return RETVAL_SUCCESS;
                                         });
}

RETVAL CGen4StateProcessorCache::GetSetupKernelProgram(unsigned int& handle)
{
    return FindOrCreateKernelProgram<20>(
        kSetupKernelProgramBit, handle,
        [this](const SGen4StateProcessorContext& context, SGen4SetupKernelProgramCacheKey& key)
        {
            BuildSetupKernelProgramKey(context, key);
            return RETVAL_SUCCESS;
        });
}

RETVAL CGen4StateProcessorCache::GetClipperKernelProgram(unsigned int& handle)
{
    return FindOrCreateKernelProgram<19>(
        kClipperKernelProgramBit, handle,
        [this](const SGen4StateProcessorContext& context, SGen4ClipperKernelProgramCacheKey& key)
        {
            BuildClipperKernelProgramKey(context, key);
            return RETVAL_SUCCESS;
        });
}

RETVAL CGen4StateProcessorCache::GetVertexShaderKernelProgram(unsigned int& handle)
{
    return FindOrCreateKernelProgram<17>(kVertexShaderKernelProgramBit, handle,
                                         [this](const SGen4StateProcessorContext& context,
                                                SGen4VertexShaderKernelProgramCacheKey& key)
                                         {
                                             BuildVertexShaderKernelProgramKey(context, key);
                                             return RETVAL_SUCCESS;
                                         });
}

// Fills m_CurrentKernelProgramHandles unit by unit, then the constant buffer regions. The first
// failure ends the selection: the handles of units not yet reached keep their earlier values, and
// the failure code is returned after FreeMemoryFor has reacted to it.
RETVAL CGen4StateProcessorCache::GetKernelPrograms()
{
    CGen4PrivateStateProcessor* stateProcessor = Gen4StateProcessor();
    const SGen4StateProcessorContext* context =
        stateProcessor != nullptr ? stateProcessor->Gen4StateProcessorContext() : nullptr;
    if (context == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    const uint8_t* unit = context->Gen4.UnitEnables;
    const bool pixelShader = unit[GEN4_UNIT_ENABLE_WM_BOUND] != 0;
    const bool pixelPath = unit[GEN4_UNIT_ENABLE_SF_NEEDED] != 0;
    const bool clipperProgram = unit[GEN4_UNIT_ENABLE_CLIP_NEEDED] != 0;
    const bool geometryUnit = unit[GEN4_UNIT_ENABLE_GS_NEEDED] != 0;
    const bool vertexProgram = unit[GEN4_UNIT_ENABLE_VS_KERNEL_NEEDED] != 0;
    const bool setupKernel = context->Gen4.SetupKernelPresent != 0;
    // The member array itself, not a copy: the getters' clean path relies on finding the last
    // binding's handles in it.
    unsigned int* handles = m_CurrentKernelProgramHandles;

    RETVAL result = RETVAL_SUCCESS;
    // One unit's step: its getter when it runs a kernel, else handle 0; false on a failure.
    auto step = [&](bool runs, GEN4_KERNEL_PROGRAM_KIND kind,
                    RETVAL (CGen4StateProcessorCache::*getter)(unsigned int&))
    {
        if (!runs)
        {
            // A unit without a kernel counts as a success, so the chain goes on. Once zeroed, the
            // handle stays 0 until the unit runs with its dirty bit set, as the clean path does
            // not search.
            handles[kind] = 0;
            return true;
        }
        // The getter writes straight into the unit's slot, and result is captured by reference, so
        // the code of the last getter run is what the function goes on with.
        result = (this->*getter)(handles[kind]);
        if (!Succeeded(result))
        {
            // A shader kernel that cannot be made is named to the state processor, whose
            // caller reports the draw it drops.
            const int stage = ShaderStageOf(kind);
            if (stage >= 0)
            {
                stateProcessor->SetKernelFailure(static_cast<unsigned int>(stage), result);
            }
            return false;
        }
        return true;
    };
    // The order matters, and && stops at the first failure. The geometry step appears twice but
    // runs once: with SetupKernelPresent set it comes second, so its handle is current before the
    // setup step, and the later term short-circuits; with it clear the first term is skipped and
    // the step follows the clipper. A present setup kernel also forces the setup step when the SF
    // flag is off.
    const bool chosen =
        step(pixelShader, GEN4_KERNEL_PROGRAM_PIXEL_SHADER,
             &CGen4StateProcessorCache::GetPixelShaderKernelProgram) &&
        (!setupKernel || step(geometryUnit, GEN4_KERNEL_PROGRAM_GEOMETRY_SHADER,
                              &CGen4StateProcessorCache::GetGeometryShaderKernelProgram)) &&
        step(pixelPath || setupKernel, GEN4_KERNEL_PROGRAM_SETUP,
             &CGen4StateProcessorCache::GetSetupKernelProgram) &&
        step(clipperProgram, GEN4_KERNEL_PROGRAM_CLIPPER,
             &CGen4StateProcessorCache::GetClipperKernelProgram) &&
        (setupKernel || step(geometryUnit, GEN4_KERNEL_PROGRAM_GEOMETRY_SHADER,
                             &CGen4StateProcessorCache::GetGeometryShaderKernelProgram)) &&
        step(vertexProgram, GEN4_KERNEL_PROGRAM_VERTEX_SHADER,
             &CGen4StateProcessorCache::GetVertexShaderKernelProgram);
    if (chosen)
    {
        // Reached only with every unit settled; its code replaces the getters' success and can
        // itself trigger the freeing below.
        result = GetConstantBufferRegions();
    }

    // Make room for the retry: pipelines hold the records and kernels of the heaps and
    // caches, and the stream holds general-state blocks.
    FreeMemoryFor(result);
    // Freeing memory does not turn the failure into a success; the caller still gets the original
    // code.
    return result;
}

// Relies on the shared flow for a zeroed key and a non-null state processor. A field left unset
// here is therefore 0, and that value is part of the key.
void CGen4StateProcessorCache::BuildVertexShaderKernelProgramKey(
    const SGen4StateProcessorContext& context, SGen4VertexShaderKernelProgramCacheKey& key) const
{
    const CGen4PrivateStateProcessor* stateProcessor = Gen4StateProcessor();
    const SStateProcessorContext& api = context.Public;
    const unsigned int vertexShader = api.shaders[SHADER_TYPE_VERTEX];
    const unsigned int geometryShader = api.shaders[SHADER_TYPE_GEOMETRY];
    const unsigned int pixelShader = api.shaders[SHADER_TYPE_PIXEL];
    // A reference, so each setter changes the key directly and nothing has to be copied back.
    SGen4VertexShaderKernelProgramCacheKey::SNonOrthogonalState& state = key.NonOrthogonalState;

    key.VertexShaderHandle = vertexShader;
    // Set only when no geometry shader follows the vertex stage.
    state.SetWriteVertexHeaderEnable(!IsHandleEnabled(geometryShader));

    // Point widths come from the vertices unless the state gives them.
    const GEOMETRY_CLASS geometry =
        ConvertGeometryType(stateProcessor->GetClipperPrimitiveTopology());
    const bool pointFill = api.frontfaceFillMode == 2 || api.backfaceFillMode == 2;
    // Triangles count as points when either face is filled with mode 2. For other geometry the
    // flag stays 0, so line draws that differ only in PointWidthFromState share one kernel.
    if (geometry == GEOMETRY_CLASS_POINT || (geometry == GEOMETRY_CLASS_TRIANGLE && pointFill))
    {
        state.SetClampPointWidthEnable(context.Gen4.PointWidthFromState == 0);
    }
    state.SetVertexPositionScreenSpaceEnable(stateProcessor->GetVertexPositionSpace() == 1);
    state.SetDefaultDepthOverrideEnable(context.Gen4.DefaultDepthOverrideEnable != 0);

    // The primitive ID is passed through for the next shader in line: the pixel shader without a
    // geometry shader, otherwise the geometry shader alone, whatever the pixel shader declares. A
    // shader that is not found asks for none.
    if (!IsHandleEnabled(geometryShader))
    {
        const CPixelShader* shader =
            IsHandleEnabled(pixelShader) ? stateProcessor->GetPixelShader(pixelShader) : nullptr;
        state.SetPassThroughPrimitiveId(shader != nullptr && shader->DeclaresInputPrimitiveId());
    }
    else
    {
        const CGeometryShader* shader = stateProcessor->GetGeometryShader(geometryShader);
        state.SetPassThroughPrimitiveId(shader != nullptr && shader->DeclaresInputPrimitiveId());
    }

    SGen4VertexShaderKernelProgramCacheKey::SPreUnitOutput& layout = key.PreUnitOutput;
    // Index 0 is a real element, so the zeroed key would claim that element 0 holds the position;
    // the marker has to be written explicitly, and before the early return.
    layout.SetPositionVertexElementOffset(
        SGen4VertexShaderKernelProgramCacheKey::NO_VERTEX_ELEMENT);
    layout.SetPointSizeVertexElementOffset(
        SGen4VertexShaderKernelProgramCacheKey::NO_VERTEX_ELEMENT);
    if (vertexShader != 0)
    {
        // With a vertex shader bound the element layout stays out of the key, so changing vertex
        // elements does not by itself lead to another kernel.
        return;
    }
    const unsigned int highest = GetLastFedVertexElementIndex(api);
    unsigned int delivered = 0;
    // The highest index is inclusive, and the second bound keeps the walk inside the array.
    // Offsets are element indices that count gaps, while delivered does not: position at 0,
    // element 1 disabled and point size at 2 give offsets 0 and 2 but delivered 2.
    for (unsigned int i = 0; i <= highest && i < kVertexElementCount; ++i)
    {
        const SVertexElement& element = api.vertexElements[i];
        if (!element.Enable)
        {
            continue;
        }
        ++delivered;
        if (element.Usage == SHADER_USAGE_POSITION)
        {
            // If several enabled elements share this usage, the last one wins.
            layout.SetPositionVertexElementOffset(i);
        }
        else if (element.Usage == SHADER_USAGE_POINT_SIZE)
        {
            layout.SetPointSizeVertexElementOffset(i);
        }
    }
    layout.SetNumVertexElementsDelivered(delivered);
}

// Needs the same zeroed key as the vertex builder. The vertex, pixel and stream-output handles
// join the geometry shader's own, so one geometry shader can own several kernels.
void CGen4StateProcessorCache::BuildGeometryShaderKernelProgramKey(
    const SGen4StateProcessorContext& context, SGen4GeometryShaderKernelProgramCacheKey& key) const
{
    const CGen4PrivateStateProcessor* stateProcessor = Gen4StateProcessor();
    const SStateProcessorContext& api = context.Public;
    key.GeometryShaderHandle = api.shaders[SHADER_TYPE_GEOMETRY];
    key.StreamOutputHandle = api.streamOutput;
    key.VertexShaderHandle = api.shaders[SHADER_TYPE_VERTEX];
    key.PixelShaderHandle = api.shaders[SHADER_TYPE_PIXEL];

    // A working copy: nothing set on it reaches the key until it is assigned back below.
    SGen4GeometryShaderKernelProgramCacheKey::SNonOrthogonalState state = key.NonOrthogonalState;
    // Depth or stencil testing keeps rasterization on without a pixel shader, and so does a
    // depth-buffer resolve; the flag is off only when all four are absent.
    const bool rasterizes = IsHandleEnabled(key.PixelShaderHandle) ||
                            context.Gen4.DepthTestEnable != 0 ||
                            context.Gen4.StencilTestEnable != 0;
    state.SetRasterizationEnable(rasterizes || context.Tail.DepthBufferResolveEnable != 0);
    const CContext* owner = stateProcessor->Context();
    // The owner is tested before its global data is read. Including the topology keeps the flag 0
    // for other primitives even on hardware with the work-around bit.
    state.SetLineStripAdjPrimIDWorkaroundEnable(
        owner != nullptr &&
        GhalWaBit(owner->GlobalData(), kLineStripAdjPrimIDWaByte, kLineStripAdjPrimIDWaMask) &&
        api.primitiveTopology == kLineStripWithAdjacency);
    state.SetPrimitiveTopology(api.primitiveTopology);
    state.SetClipperPrimitiveTopology(stateProcessor->GetClipperPrimitiveTopology());
    state.SetDefaultColorInterpolationMode(
        static_cast<SHADER_INTERPOLATION_MODE>(context.Gen4.DefaultColorInterpolationMode));
    state.SetDefaultTextureCoordinateInterpolationMode(static_cast<SHADER_INTERPOLATION_MODE>(
        context.Gen4.DefaultTextureCoordinateInterpolationMode));
    key.NonOrthogonalState = state;

    SGen4GeometryShaderKernelProgramCacheKey::SGSVertexElements elements = key.VertexElements;
    const unsigned int highest = GetLastFedVertexElementIndex(api);
    // An index at or past the limit leaves the whole element block zeroed instead of writing
    // beyond the descriptors.
    if (highest < SGen4GeometryShaderKernelProgramCacheKey::MAX_VERTEX_ELEMENTS)
    {
        elements.SetMaxIndex(highest);
        for (unsigned int i = 0; i <= highest; ++i)
        {
            const SVertexElement& element = api.vertexElements[i];
            if (!element.Enable)
            {
                // A disabled element below the highest index keeps its zeroed descriptor; later
                // elements are not moved down, so descriptor i describes API element i.
                continue;
            }
            SGen4GeometryShaderKernelProgramCacheKey::SVertexElementDescriptor& descriptor =
                elements.Elements[i];
            descriptor.SetBound(true);
            // The element has one usage, which is repeated for each channel from X through W.
            for (unsigned int c = SHADER_CHANNEL_X; c <= SHADER_CHANNEL_W; ++c)
            {
                descriptor.SetUsage(static_cast<SHADER_CHANNEL>(c), element.Usage);
            }
        }
    }
    key.VertexElements = elements;
    // Part of the key so that the same shaders with and without a setup kernel get separate
    // geometry kernels.
    key.SetupKernelFlag = context.Gen4.SetupKernelPresent;
}
} // namespace GHAL3D
