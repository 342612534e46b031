// TestStateProcessor.h: gfxtest::TestStateProcessor, a state processor for tests: the public
// (or private) state processor with every pure slot filled in, standing in for the family's
// state processor until it exists and wherever a test needs the generation-independent layers
// alone.
//
// TestStateProcessor<Base> derives from Base (CPublicStateProcessor or CPrivateStateProcessor,
// with Base's constructor arguments) and makes the protected state public: the fourteen
// handle tables, the capability records and the current block (UseBlock sets it without
// touching its dirty flags). Every pure slot logs its name in `calls` and answers 0, or
// nothing (the two statistics setters answer 2, as a processor without statistics state); the
// four slots the public class calls itself also record their argument and answer what the
// test set:
//   - SetReadAfterWriteHazard counts in readAfterWriteHazards;
//   - CreateStreamVertexBufferIndexResource and DeleteStreamVertexBufferIndexResource list the
//     surface states (createResult is the answer of the first);
//   - GetStreamVertexBufferIndexResourceHandle lists the resources asked about and answers the
//     handle given with SetIndexResourceHandle, 0 for any other.
// TestPrivateStateProcessor adds the private state processor's pure slots for tests that need
// a processor of the private class: ResetIndirectState and ResetDirtyFlags log their names and
// answer 1, GetCurrentSWStateHandle answers 1 and GetMaxNumOfThreadsWritingToSO 32 (family 7's
// stream-output thread count). It makes no service: the family layer of TestGenStateProcessor.h
// does.
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "GHAL3D/CPublicStateProcessor.h"
#include "GHAL3D/api/CPrivateStateProcessor.h"

namespace gfxtest
{
// Observes the shared state code from below: a test calls a method of Base, that code reaches a
// pure slot through virtual dispatch, and the override here logs the slot's name before it
// answers. What a test sets beforehand steers some answers, and the lists it reads afterwards show
// what arrived. Macros generate the plain slots, so a logged name cannot drift from its method's
// name. The same overrides serve both bases, and the derived class at the end fills what the
// private one adds. Pointers stored here are bare observers: no reference is taken, so the test
// must keep the objects alive.
template <class Base> class TestStateProcessor : public Base
{
public:
    // One forwarding constructor covers both bases: with no arguments it acts as the default
    // constructor, as for a fixture's plain member, and with a context pointer it feeds the
    // private processor.
    template <class... Args>
    explicit TestStateProcessor(Args&&... args) : Base(std::forward<Args>(args)...)
    {
    }

    using Base::m_BlendStates;
    using Base::m_Caps;
    using Base::m_ComputeShaders;
    using Base::m_DepthStencilStates;
    using Base::m_DomainShaders;
    using Base::m_GeometryShaders;
    using Base::m_HullShaders;
    using Base::m_PixelShaders;
    using Base::m_pStateProcessorContext;
    using Base::m_QueryBuffers;
    using Base::m_RasterStates;
    using Base::m_SamplerStates;
    using Base::m_StreamOutputs;
    using Base::m_SurfaceCaps;
    using Base::m_SurfaceStates;
    using Base::m_TextureBlendStates;
    using Base::m_VertexShaders;

    // The block stays the caller's and must outlive its use here. Fill it with initial values
    // first, as the fixture does with InitializeStateContext, because nothing is written to it on
    // this path. The bare member name resolves thanks to the using-declaration above; Base is a
    // dependent type, so plain lookup would not search it.
    void UseBlock(GHAL3D::SStateProcessorContext* block) { m_pStateProcessorContext = block; }
    void SetIndexResourceHandle(const GHAL3D::CResource* resource, unsigned int handle)
    {
        // Appends without looking for an earlier entry, and the lookup takes the first match.
        // Setting 5 and then 9 for the same resource therefore keeps answering 5; to change a
        // handle, edit indexResourceHandles directly.
        indexResourceHandles.emplace_back(resource, handle);
    }
    // How often the named pure slot was called.
    size_t CallsOf(const char* name) const
    {
        // Counts by scanning the whole log, so the result covers everything logged since
        // construction or since the test last cleared calls.
        size_t n = 0;
        for (const std::string& call : calls)
        {
            // The comparison binds tighter than the conditional, so this adds 1 for an equal name
            // and 0 otherwise. It compares text, not pointers, and needs the exact slot name: a
            // misspelt one yields 0 instead of an error, which would let a check for "not called"
            // pass by mistake. With calls holding SetFogColor, SetCullMode, SetFogColor, asking
            // for SetFogColor gives 2.
            n += call == name ? 1 : 0;
        }
        return n;
    }

    // Slot names in call order, duplicates kept. Mutable because some slots, such as
    // GetSendStateSize and GetVertexSize, are const and still have to log.
    mutable std::vector<std::string> calls;
    // Moves in step with the log entries of SetReadAfterWriteHazard, unless a test resets one of
    // the two.
    unsigned int readAfterWriteHazards = 0;
    // Set this to a failure before the call to drive the caller down its error path.
    GHAL3D::RETVAL createResult = GHAL3D::RETVAL_SUCCESS;
    // Holds the states of refused creations too, since the slot records before it answers. Entries
    // are not removed on deletion, so compare this list with indexResourcesDeleted to find states
    // that were created but not deleted.
    std::vector<const GHAL3D::CSurfaceState*> indexResourcesCreated;
    // An entry may point to an object that is gone by the time the test looks; compare addresses
    // and dereference only what the test itself holds a reference on.
    std::vector<const GHAL3D::CSurfaceState*> indexResourcesDeleted;
    // Contains each resource asked about, null and unknown ones included, so a test can tell a
    // query answered with 0 from no query at all.
    std::vector<const GHAL3D::CResource*> indexHandleQueries;
    // A plain list searched front to back; the order of entries decides which handle wins for a
    // repeated resource.
    std::vector<std::pair<const GHAL3D::CResource*, unsigned int>> indexResourceHandles;

    // ----- the slots the public class calls itself -----

    void SetReadAfterWriteHazard() override
    {
        // Logging comes first in the slots, so the order in calls is the order in which Base
        // reached them.
        calls.emplace_back("SetReadAfterWriteHazard");
        ++readAfterWriteHazards;
    }
    GHAL3D::RETVAL CreateStreamVertexBufferIndexResource(GHAL3D::CSurfaceState* state) override
    {
        calls.emplace_back("CreateStreamVertexBufferIndexResource");
        // Recorded whatever createResult says, so a test of the failure path can still check which
        // state was offered.
        indexResourcesCreated.push_back(state);
        return createResult;
    }
    unsigned int GetStreamVertexBufferIndexResourceHandle(GHAL3D::CResource* resource) override
    {
        calls.emplace_back("GetStreamVertexBufferIndexResourceHandle");
        // Recorded before the search, so a query that finds nothing is listed as well.
        indexHandleQueries.push_back(resource);
        for (const auto& entry : indexResourceHandles)
        {
            // The null check keeps a null resource from matching an entry made with a null
            // pointer: even after SetIndexResourceHandle(nullptr, 7) a null query answers 0.
            if (entry.first == resource && resource != nullptr)
            {
                return entry.second;
            }
        }
        // Also what an entry registered with handle 0 would give, so the answer alone does not
        // show whether the resource was known.
        return 0;
    }
    void DeleteStreamVertexBufferIndexResource(GHAL3D::CSurfaceState* state) override
    {
        calls.emplace_back("DeleteStreamVertexBufferIndexResource");
        // Leaves indexResourceHandles alone: a handle set for the underlying resource is still
        // answered after this call.
        indexResourcesDeleted.push_back(state);
    }

    // A processor that keeps no statistics state: 2.
    GHAL3D::RETVAL SetStatisticsEnable(bool) override
    {
        // The argument is dropped, so a test can see that the setter was reached but not with
        // which value.
        calls.emplace_back("SetStatisticsEnable");
        return GHAL3D::RETVAL_UNSUPPORTED;
    }
    GHAL3D::RETVAL SetStatisticsMode(GHAL3D::SStatisticsMode) override
    {
        calls.emplace_back("SetStatisticsMode");
        return GHAL3D::RETVAL_UNSUPPORTED;
    }

    // ----- every other pure slot: logged, answering 0 -----

#define GFX_TEST_SLOT(type, name, params, qualifiers)                                              \
    type name params qualifiers override                                                           \
    {                                                                                              \
        calls.emplace_back(#name);                                                                 \
        return static_cast<type>(0);                                                               \
    }
// Setters share the slot body: static_cast to void of 0 is a valid operand for return in a void
// function. The empty last argument means no const qualifier. Parameter lists are passed in their
// own parentheses, so that commas inside, as in (unsigned int, bool), do not split the macro's
// arguments.
#define GFX_TEST_SET(name, params) GFX_TEST_SLOT(void, name, params, )

    // Slots that return a RETVAL answer 0 here, which is not RETVAL_SUCCESS (1), so code that goes
    // on only after success stops at ValidateState or SendState unless a test overrides them.
    // SendState and SyncState leave the caller's write pointer where it was, which agrees with the
    // size of 0 their size queries give. The override in the macro makes a changed signature in
    // Base a compile error, and a pure slot added there leaves this class abstract until it gets a
    // line here.
    GFX_TEST_SLOT(unsigned int, CreateSWStateContext, (), )
    GFX_TEST_SLOT(unsigned int, SetSWStateContext, (unsigned int), )
    GFX_TEST_SLOT(GHAL3D::RETVAL, CopySWStateContext, (unsigned int), )
    GFX_TEST_SET(DeleteSWStateContext, (unsigned int))
    GFX_TEST_SLOT(unsigned int, GetSendStateSize, (), const)
    GFX_TEST_SLOT(GHAL3D::RETVAL, SendState, (unsigned char*&), )
    GFX_TEST_SLOT(unsigned int, GetSyncStateSize, (), const)
    GFX_TEST_SLOT(GHAL3D::RETVAL, SyncState, (unsigned char*&), )
    GFX_TEST_SLOT(GHAL3D::RETVAL, ValidateState, (), )
    GFX_TEST_SLOT(GHAL3D::RETVAL, BindPipeline, (), )
    GFX_TEST_SLOT(unsigned int, GetVertexSize, (), const)

    GFX_TEST_SET(SetAlphaReferenceValue, (float))
    GFX_TEST_SET(SetAlphaTestEnable, (bool))
    GFX_TEST_SET(SetAlphaTestFunction, (GHAL3D::RENDERSTATE_COMPARE_FUNCTION))
    GFX_TEST_SET(SetAlphaToCoverageEnable, (bool))
    GFX_TEST_SET(SetAlphaToOneEnable, (bool))
    GFX_TEST_SET(SetBackfaceStencilFailOperation, (GHAL3D::RENDERSTATE_STENCIL_OPERATION))
    GFX_TEST_SET(SetBackfaceStencilPassDepthFailOperation, (GHAL3D::RENDERSTATE_STENCIL_OPERATION))
    GFX_TEST_SET(SetBackfaceStencilPassDepthPassOperation, (GHAL3D::RENDERSTATE_STENCIL_OPERATION))
    GFX_TEST_SET(SetBackfaceStencilReferenceValue, (unsigned int))
    GFX_TEST_SET(SetBackfaceStencilTestFunction, (GHAL3D::RENDERSTATE_COMPARE_FUNCTION))
    GFX_TEST_SET(SetBackfaceStencilTestMask, (unsigned int))
    GFX_TEST_SET(SetBackfaceStencilWriteMask, (unsigned int))

    GFX_TEST_SET(SetChromaKeyValue, (unsigned int, GHAL3D::SColor, GHAL3D::SColor))
    GFX_TEST_SET(SetClipGuardBand, (GHAL3D::SRectangle<float>))
    GFX_TEST_SET(SetClipGuardBandTestEnable, (bool))
    GFX_TEST_SET(SetClipViewportXYTestEnable, (bool))
    GFX_TEST_SET(SetClipViewportZTestEnable, (bool))
    GFX_TEST_SET(SetColorBlendClampRange, (GHAL3D::RENDERSTATE_COLOR_CLAMP_RANGE))
    GFX_TEST_SET(SetColorBlendConstant, (GHAL3D::SColor))
    GFX_TEST_SET(SetColorBlendDestinationFactor, (GHAL3D::RENDERSTATE_BLEND_FACTOR))
    GFX_TEST_SET(SetColorBlendFunction, (GHAL3D::RENDERSTATE_BLEND_FUNCTION))
    GFX_TEST_SET(SetColorBlendEnable, (unsigned int, bool))
    GFX_TEST_SET(SetColorBlendPostClampEnable, (bool))
    GFX_TEST_SET(SetColorBlendPreClampEnable, (bool))
    GFX_TEST_SET(SetColorBlendSourceFactor, (GHAL3D::RENDERSTATE_BLEND_FACTOR))
    GFX_TEST_SET(SetColorDitherEnable, (bool))
    GFX_TEST_SET(SetColorWriteEnable, (bool))

    GFX_TEST_SET(SetCullMode, (GHAL3D::RENDERSTATE_CULL_MODE))
    GFX_TEST_SET(SetDefaultColorInterpolationMode, (GHAL3D::SHADER_INTERPOLATION_MODE))
    GFX_TEST_SET(SetDefaultDepth, (float))
    GFX_TEST_SET(SetDefaultDepthOverrideEnable, (bool))
    GFX_TEST_SET(SetDefaultFogInterpolationMode, (GHAL3D::SHADER_INTERPOLATION_MODE))
    GFX_TEST_SET(SetDefaultPointWidth, (float))
    GFX_TEST_SET(SetDefaultPointWidthOverrideEnable, (bool))
    GFX_TEST_SET(SetDefaultPrimaryColor, (GHAL3D::SColor))
    GFX_TEST_SET(SetDefaultPrimaryColorOverrideEnable, (bool))
    GFX_TEST_SET(SetDefaultSecondaryColor, (GHAL3D::SColor))
    GFX_TEST_SET(SetDefaultSecondaryColorOverrideEnable, (bool))
    GFX_TEST_SET(SetDefaultTextureCoordinateInterpolationMode, (GHAL3D::SHADER_INTERPOLATION_MODE))

    GFX_TEST_SET(SetDepthBufferCoordinateOffsetEnable, (bool))
    GFX_TEST_SET(SetDepthBufferCoordinateOffset, (long, long))
    GFX_TEST_SET(SetDepthRange, (unsigned int, GHAL3D::SRange<float>))
    GFX_TEST_SET(SetDepthTestEnable, (bool))
    GFX_TEST_SET(SetDepthTestFunction, (GHAL3D::RENDERSTATE_COMPARE_FUNCTION))
    GFX_TEST_SET(SetDepthWriteEnable, (bool))
    GFX_TEST_SET(SetDitherOffset, (unsigned int, unsigned int))
    GFX_TEST_SET(SetDoubleSidedStencilEnable, (bool))
    GFX_TEST_SET(SetDrawingRectangle, (GHAL3D::SRectangle<unsigned int>))
    GFX_TEST_SET(SetDrawingRectangleOrigin, (long, long))
    GFX_TEST_SET(ForceDirtyState, (unsigned int))
    GFX_TEST_SET(SetEarlyDepthTestEnable, (bool))
    GFX_TEST_SET(SetFogColor, (GHAL3D::SColor))
    GFX_TEST_SET(SetFogEnable, (bool))
    GFX_TEST_SET(SetFogFunction, (GHAL3D::RENDERSTATE_FOG_FUNCTION))
    GFX_TEST_SET(SetFogSource, (GHAL3D::RENDERSTATE_FOG_SOURCE))
    GFX_TEST_SET(SetFogLinearConstants, (float, float))
    GFX_TEST_SET(SetFogDensity, (float))

    GFX_TEST_SET(SetFrontWindingMode, (GHAL3D::RENDERSTATE_FRONT_WINDING))
    GFX_TEST_SET(SetGeometryShaderConstantRegister, (unsigned int, const GHAL3D::SVector4<float>&))
    GFX_TEST_SET(SetGlobalDepthOffsetClamp, (float))
    GFX_TEST_SET(SetGlobalDepthOffsetConstant, (float))
    GFX_TEST_SET(SetGlobalDepthOffsetEnable, (bool))
    GFX_TEST_SET(SetGlobalDepthOffsetScale, (float))
    GFX_TEST_SET(SetIndependentAlphaBlendDestinationFactor, (GHAL3D::RENDERSTATE_BLEND_FACTOR))
    GFX_TEST_SET(SetIndependentAlphaBlendEnable, (bool))
    GFX_TEST_SET(SetIndependentAlphaBlendFunction, (GHAL3D::RENDERSTATE_BLEND_FUNCTION))
    GFX_TEST_SET(SetIndependentAlphaBlendSourceFactor, (GHAL3D::RENDERSTATE_BLEND_FACTOR))

    GFX_TEST_SET(SetLastPixelEnable, (bool))
    GFX_TEST_SET(SetLineAntialiasingEnable, (bool))
    GFX_TEST_SET(SetLineAntialiasingRegionWidth, (GHAL3D::RENDERSTATE_ANTIALIASING_REGION_WIDTH))
    GFX_TEST_SET(SetLineEndCapAntialiasingRegionWidth,
                 (GHAL3D::RENDERSTATE_ANTIALIASING_REGION_WIDTH))
    GFX_TEST_SET(SetLineStippleEnable, (bool))
    GFX_TEST_SET(SetLineStipplePattern, (unsigned int))
    GFX_TEST_SET(SetLineStippleRepeatCount, (unsigned int))
    GFX_TEST_SET(SetLineWidth, (float))
    GFX_TEST_SET(SetLogicOpEnable, (bool))
    GFX_TEST_SET(SetLogicOpFunction, (GHAL3D::RENDERSTATE_LOGICOPFUNCTION))
    GFX_TEST_SET(SetMonochromeFilterDimensions, (unsigned int, unsigned int))
    GFX_TEST_SET(SetMultisampleEnable, (bool))
    GFX_TEST_SET(SetPaletteColors, (const void*))
    GFX_TEST_SET(SetPixelShaderConstantRegister, (unsigned int, const GHAL3D::SVector4<float>&))
    GFX_TEST_SET(SetPointSpriteEnable, (unsigned int, bool))
    GFX_TEST_SET(SetPointSpriteOriginMode,
                 (unsigned int, GHAL3D::RENDERSTATE_POINTSPRITE_ORIGIN_MODE))

    GFX_TEST_SET(SetPolygonStippleEnable, (bool))
    GFX_TEST_SET(SetPolygonStippleOffsets, (unsigned int, unsigned int))
    GFX_TEST_SET(SetPolygonStipplePattern, (const void*))

    GFX_TEST_SET(SetRenderTargetComponentWriteEnables, (unsigned int, bool, bool, bool, bool))
    GFX_TEST_SET(SetSampleMask, (unsigned int))
    GFX_TEST_SET(SetScissorRectangle, (unsigned int, GHAL3D::SRectangle<unsigned int>))
    GFX_TEST_SET(SetScissorRectangleEnable, (bool))
    GFX_TEST_SET(SetSpanStippleEnable, (bool))
    GFX_TEST_SET(SetSpanStippleMask, (unsigned int))
    GFX_TEST_SET(SetStencilFailOperation, (GHAL3D::RENDERSTATE_STENCIL_OPERATION))
    GFX_TEST_SET(SetStencilPassDepthFailOperation, (GHAL3D::RENDERSTATE_STENCIL_OPERATION))
    GFX_TEST_SET(SetStencilPassDepthPassOperation, (GHAL3D::RENDERSTATE_STENCIL_OPERATION))
    GFX_TEST_SET(SetStencilReferenceValue, (unsigned int))
    GFX_TEST_SET(SetStencilTestEnable, (bool))
    GFX_TEST_SET(SetStencilTestFunction, (GHAL3D::RENDERSTATE_COMPARE_FUNCTION))
    GFX_TEST_SET(SetStencilTestMask, (unsigned int))
    GFX_TEST_SET(SetStencilWriteEnable, (bool))
    GFX_TEST_SET(SetStencilWriteMask, (unsigned int))

    GFX_TEST_SET(SetTextureBlendGlobalConstant, (GHAL3D::SVector4<float>))
    GFX_TEST_SET(SetTextureBlendStageConstant, (unsigned int, GHAL3D::SVector4<float>))
    GFX_TEST_SET(SetTextureCoordinateBindingEnable, (bool))
    GFX_TEST_SET(SetTextureCoordinateBinding, (unsigned int, unsigned int))
    GFX_TEST_SET(SetTextureCoordinateWrapShortestEnable, (unsigned int, bool, bool, bool))
    GFX_TEST_SET(SetTwoSidedColorEnable, (bool))

    GFX_TEST_SET(SetVertexBufferAccessMode, (unsigned int, GHAL3D::VERTEXBUFFER_ACCESS_MODE))
    GFX_TEST_SET(SetVertexBufferInstanceDataStepRate, (unsigned int, unsigned int))

    GFX_TEST_SET(SetVertexElementBindingEnable, (bool))
    GFX_TEST_SET(SetVertexElementBinding, (unsigned int, unsigned int))
    GFX_TEST_SET(SetVertexPositionSpace, (GHAL3D::VERTEXSTATE_POSITION_SPACE))
    GFX_TEST_SET(SetVertexShaderConstantRegister, (unsigned int, const GHAL3D::SVector4<float>&))
    GFX_TEST_SET(SetViewport, (unsigned int, const GHAL3D::SViewport&))
    GFX_TEST_SET(Set128BppClearEnable, (bool))

#undef GFX_TEST_SET
#undef GFX_TEST_SLOT
};

// The private state processor (on no context unless given one) with its pure slots filled.
class TestPrivateStateProcessor : public TestStateProcessor<GHAL3D::CPrivateStateProcessor>
{
public:
    // The context goes through the forwarding constructor to the private processor. The default is
    // null, so a test on that default must stay off paths that need a context.
    explicit TestPrivateStateProcessor(GHAL3D::CContext* context = nullptr)
        : TestStateProcessor<GHAL3D::CPrivateStateProcessor>(context)
    {
    }

    using GHAL3D::CPrivateStateProcessor::m_pShaderCompiler;
    using GHAL3D::CPrivateStateProcessor::m_pStateProcessorCache;
    using GHAL3D::CPrivateStateProcessor::m_pStateProcessorStream;

    GHAL3D::RETVAL ResetIndirectState() override
    {
        // Logged like the generated slots, but written by hand because its answer has to be
        // success instead of 0.
        calls.emplace_back("ResetIndirectState");
        return GHAL3D::RETVAL_SUCCESS;
    }
    GHAL3D::RETVAL ResetDirtyFlags() override
    {
        // Only the name is recorded; the dirty flags of the current block stay as they were, so a
        // test that needs them clear must clear them itself.
        calls.emplace_back("ResetDirtyFlags");
        return GHAL3D::RETVAL_SUCCESS;
    }
    // Fixed and not logged, so CallsOf gives 0 for it however often it is asked. It does not
    // follow SetSWStateContext, which only logs.
    unsigned int GetCurrentSWStateHandle() const override { return 1; }
    // Not logged either; a test that needs another thread count overrides this in a class of its
    // own.
    unsigned int GetMaxNumOfThreadsWritingToSO() const override { return 32; }
};

// A typedef is enough for the public class, since the template fills its pure slots; the private
// one has further slots and needs the derived class above.
typedef TestStateProcessor<GHAL3D::CPublicStateProcessor> TestPublicStateProcessor;
} // namespace gfxtest
