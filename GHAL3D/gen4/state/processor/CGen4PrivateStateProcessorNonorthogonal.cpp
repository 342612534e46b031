// CGen4PrivateStateProcessorNonorthogonal.cpp: the topology that reaches the clipper and the
// validation of nonorthogonal state, the first derivation of pipeline binding.
//
// Several derived states (the kernels, the URB partition, the clipper, the conversion of line
// loops and quads by a geometry kernel) depend on the API topology together with other state.
// A topology change raises generic dirty flag 21, which makes pipeline binding rebuild all of
// them; the validation keeps the flag only for a change that reaches one of them, so that, for
// example, switching between triangle lists and triangle fans with no clipper program in use
// costs nothing.
#include "GHAL3D/gen4/kernels/ConvertGeometryType.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/processor/Gen4VertexInput.h"

namespace GHAL3D
{
namespace
{
// Topology values the validation names.
enum : unsigned int
{
    kLineList = 2,
    kLineListAdjacency = 3,
    kLineStrip = 4,
    kLineStripAdjacency = 8,
    kLineLoop = 9,
    kTriangleList = 10,
    kTriangleListAdjacency = 11,
    kTriangleStrip = 12,
    kTriangleStripAdjacency = 13,
    kTriangleStripReversed = 14,
    kTriangleFan = 15,
    kTriangleFanNoStipple = 16,
    kQuadList = 17,
    kQuadStrip = 18,
    kPolygon = 19,
};

// Fill modes as the public part stores them.
enum : unsigned int
{
    kFillSolid = 0,
    kFillWireframe = 1,
    kFillPoint = 2,
};

// The clipper record's guard-band and viewport Z test enables (dword 5 bits 26 and 27).
constexpr unsigned int kClipperTestDword = 5;
constexpr uint32_t kClipperGuardBandAndZTests = (1u << 26) | (1u << 27);

// The topology without adjacency, as a stream output passes it on.
unsigned int WithoutAdjacency(unsigned int topology)
{
    switch (topology)
    {
    case kLineListAdjacency:
        return kLineList;
    case kLineStripAdjacency:
        return kLineStrip;
    case kTriangleListAdjacency:
        return kTriangleList;
    case kTriangleStripAdjacency:
        return kTriangleStrip;
    default:
        return topology;
    }
}

// The topology a geometry kernel converts it to: line loops into line strips, quads into
// polygons.
unsigned int Folded(unsigned int topology)
{
    switch (topology)
    {
    case kLineLoop:
        return kLineStrip;
    case kQuadList:
    case kQuadStrip:
        return kPolygon;
    default:
        return topology;
    }
}

bool IsTriangleStrip(unsigned int topology)
{
    return topology == kTriangleStrip || topology == kTriangleStripAdjacency ||
           topology == kTriangleStripReversed;
}

bool IsTriangleFan(unsigned int topology)
{
    return topology == kTriangleFan || topology == kTriangleFanNoStipple;
}

// Topologies only a geometry kernel can draw.
bool NeedsGeometryConversion(unsigned int topology)
{
    return topology == kLineLoop || topology == kQuadList || topology == kQuadStrip;
}
} // namespace

PRIMITIVE_TOPOLOGY_TYPE CGen4PrivateStateProcessor::GetClipperPrimitiveTopology() const
{
    const SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context == nullptr)
    {
        return PRIMITIVE_TOPOLOGY_TYPE(0);
    }
    const SStateProcessorContext& api = context->Public;
    if (const CGeometryShader* shader = GetGeometryShader(api.shaders[SHADER_TYPE_GEOMETRY]))
    {
        return shader->GetOutputTopology();
    }
    // A stream output counts by its handle alone (neither 0 nor all ones), whether or not its
    // object is registered yet; a geometry shader only through a registered shader, whose output
    // topology it gives.
    const unsigned int topology = api.primitiveTopology;
    if (IsHandleEnabled(api.streamOutput))
    {
        return PRIMITIVE_TOPOLOGY_TYPE(WithoutAdjacency(topology));
    }
    return PRIMITIVE_TOPOLOGY_TYPE(Folded(topology));
}

unsigned int CGen4PrivateStateProcessor::GetEffectivePrimitiveClass() const
{
    const SGen4StateProcessorContext* context = CurrentSWStateContext();
    return context != nullptr ? context->Gen4.PointSizeSource : 0;
}

void CGen4PrivateStateProcessor::ValidateNonorthogonalState()
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    SGen4StateProcessorContext* lastSent = LastSentSWStateContext();
    // 1. Nothing the public layer changed: nothing to weigh.
    if (context == nullptr || context->Public.GetApiDirtyFlags() == 0)
    {
        return;
    }
    SStateProcessorContext& api = context->Public;
    const unsigned int front = api.frontfaceFillMode;
    const unsigned int back = api.backfaceFillMode;

    // 2. The effective primitive class: a triangle class drawn as points or as lines.
    const GEOMETRY_CLASS clipperClass = ConvertGeometryType(GetClipperPrimitiveTopology());
    unsigned int effective = clipperClass;
    if (clipperClass == GEOMETRY_CLASS_TRIANGLE && (front == kFillPoint || back == kFillPoint))
    {
        effective = GEOMETRY_CLASS_POINT;
    }
    else if (clipperClass == GEOMETRY_CLASS_TRIANGLE &&
             (front == kFillWireframe || back == kFillWireframe))
    {
        effective = GEOMETRY_CLASS_LINE;
    }
    context->Gen4.PointSizeSource = effective;

    // 3. Only a topology change is weighed; without a last-sent image it always matters.
    if (!api.IsApiDirty(API_DIRTY_PRIMITIVE_TOPOLOGY) || lastSent == nullptr)
    {
        return;
    }
    api.ClearApiDirty(API_DIRTY_PRIMITIVE_TOPOLOGY);
    const unsigned int a = api.primitiveTopology;
    const unsigned int b = lastSent->Public.primitiveTopology;
    if (a == b)
    {
        return;
    }
    bool matters = false;

    // 4. The clipper's viewport XY test depends on strips.
    if (IsTriangleStrip(a) != IsTriangleStrip(b))
    {
        context->SetGen4Dirty(GEN4_DIRTY_CLIP_TESTS);
    }

    const bool vertexShaderBound = GetVertexShader(api.shaders[SHADER_TYPE_VERTEX]) != nullptr;
    const bool drawnAsPoints =
        clipperClass == GEOMETRY_CLASS_POINT ||
        (clipperClass == GEOMETRY_CLASS_TRIANGLE && (front == kFillPoint || back == kFillPoint));

    // 5. The geometry class, else the strip-adjacency kernels.
    if (ConvertGeometryType(a) != ConvertGeometryType(b))
    {
        matters = true;
    }
    else
    {
        const bool pointKernel = vertexShaderBound ||
                                 context->Gen4.DefaultDepthOverrideEnable != 0 ||
                                 (drawnAsPoints && VertexElementsSupplyPointSize(api) &&
                                  context->Gen4.DefaultPointWidthOverrideEnable == 0);
        const bool aAdjacent = a == kTriangleStripAdjacency;
        const bool bAdjacent = b == kTriangleStripAdjacency;
        matters = pointKernel ? aAdjacent != bAdjacent : bAdjacent && !aAdjacent;
    }

    // 6. The clipper program draws fans and polygons.
    const bool pixelWork = GetPixelShader(api.shaders[SHADER_TYPE_PIXEL]) != nullptr ||
                           context->Gen4.DepthTestEnable != 0 ||
                           context->Gen4.StencilTestEnable != 0 ||
                           context->Tail.DepthBufferResolveEnable != 0;
    const bool clipperTests =
        (context->Hardware.ClipperUnit.DW[kClipperTestDword] & kClipperGuardBandAndZTests) != 0;
    const bool solidOrUntriangulated =
        clipperClass == GEOMETRY_CLASS_POINT || clipperClass == GEOMETRY_CLASS_LINE ||
        (clipperClass == GEOMETRY_CLASS_TRIANGLE && front == kFillSolid);
    const bool unfilledTriangles =
        clipperClass == GEOMETRY_CLASS_TRIANGLE && (front == kFillWireframe || front == kFillPoint);
    const bool clipperNeeded =
        pixelWork &&
        ((solidOrUntriangulated && clipperTests && vertexShaderBound) || unfilledTriangles);
    if (clipperNeeded && ConvertGeometryType(b) == GEOMETRY_CLASS_TRIANGLE &&
        (IsTriangleFan(a) || IsTriangleFan(b) || (a == kPolygon) != (b == kPolygon)))
    {
        matters = true;
    }

    // 7. The geometry conversion of line loops and quads.
    const bool geometryNeeded = GetGeometryShader(api.shaders[SHADER_TYPE_GEOMETRY]) != nullptr ||
                                GetStreamOutput(api.streamOutput) != nullptr ||
                                NeedsGeometryConversion(a);
    const bool geometryNeededBefore = lastSent->Gen4.UnitEnables[GEN4_UNIT_ENABLE_GS_NEEDED] != 0;
    if (geometryNeeded != geometryNeededBefore ||
        (geometryNeeded && (NeedsGeometryConversion(a) || NeedsGeometryConversion(b))))
    {
        matters = true;
    }

    if (matters)
    {
        api.SetApiDirty(API_DIRTY_PRIMITIVE_TOPOLOGY);
    }
}
} // namespace GHAL3D
