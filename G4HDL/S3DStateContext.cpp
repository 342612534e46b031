// S3DStateContext.cpp: InitializeContext, the defaults of a new state context's images.
//
// The work is done in two steps. The first writes every dword whose default is the same in
// all generations; the second writes, from the generation's table, the dwords whose default
// differs between generations (named by a suffixed template), and on Gen4_0 the work-arounds
// of its unit records. A generation without a table gets the first step only, so its
// generation-dependent dwords keep what the block held.
#include "G4HDL/S3DStateContext.h"

#include "G4HDL/S3DStateContextTemplates.h"
#include "GHAL3D/GhalInterface.h"

namespace G4HDL
{
namespace
{
// Work-around bits (byte of the table, mask).
constexpr unsigned int WA_FIRST_LOAD_VALUE_16_BYTE = 27; // first register load writes 16
constexpr unsigned char WA_FIRST_LOAD_VALUE_16_MASK = 0x08;
constexpr unsigned int WA_VS_UNIT_BYTE = 16;
constexpr unsigned char WA_VS_UNIT_DW6_BIT1_MASK = 0x40;  // Gen4_0: vertex unit DW6 bit 1
constexpr unsigned char WA_VS_UNIT_DW1_BIT31_MASK = 0x80; // Gen4_0: vertex unit DW1 bit 31
constexpr unsigned int WA_CLIPPER_UNIT_BYTE = 17;
constexpr unsigned char WA_CLIPPER_UNIT_MASK = 0x78; // Gen4_0: any of bits 3 to 6

constexpr uint32_t kLoadValueWorkaround = 16;
constexpr uint32_t kClipperDW5FieldMask = 0x00FF0000; // bits 23:16
constexpr uint32_t kClipperDW5Bit24 = 0x01000000;

bool WritesBoundImages(GHAL3D::GHAL3D_DRIVER_MODEL_TYPE driverModel)
{
    const unsigned int model = static_cast<unsigned int>(driverModel);
    return model == 1 || model == 3;
}

// Copies n dwords of an image template, leaving out those whose bit is set in skip.
void CopyDwords(uint32_t* image, const uint32_t* source, unsigned int n, uint32_t skip = 0)
{
    for (unsigned int i = 0; i < n; ++i)
    {
        if ((skip & (1u << i)) == 0)
        {
            image[i] = source[i];
        }
    }
}

template <class T> constexpr unsigned int DwordsOf(const T&)
{
    return sizeof(T) / sizeof(uint32_t);
}

template <class T> void CopyImage(T& image, const T& source, uint32_t skip = 0)
{
    CopyDwords(image.DW, source.DW, DwordsOf(image), skip);
}

template <class T> void ZeroImage(T& image)
{
    for (uint32_t& dword : image.DW)
    {
        dword = 0;
    }
}

constexpr uint32_t Bit(unsigned int i)
{
    return 1u << i;
}

// The dwords the second step owns in the unit and other partly common images.
constexpr uint32_t kGeometryShaderUnitOwn = Bit(4) | Bit(6);
constexpr uint32_t kClipperUnitOwn = Bit(4) | Bit(5);
constexpr uint32_t kStripsFansUnitOwn = Bit(1) | Bit(6) | Bit(7);
constexpr uint32_t kWindowerUnitOwn = Bit(0) | Bit(5) | Bit(8) | Bit(9) | Bit(10);
constexpr uint32_t kPrimitiveOwn = Bit(0);
constexpr uint32_t kURBFenceOwn = Bit(2);
constexpr uint32_t kSamplerStateOwn = Bit(3);
constexpr uint32_t kSurfaceStateOwn = Bit(0);
constexpr uint32_t kVertexBufferStateOwn = Bit(2);

// Step 1: every dword with a generation-independent default.
void WriteCommonImages(const void* globalData, GHAL3D::GHAL3D_DRIVER_MODEL_TYPE driverModel,
                       S3DStateContext& c)
{
    const bool bound = WritesBoundImages(driverModel);

    c.Flush = g_cInitMIFlush;
    c.CommandStreamerUnit = g_cInitGfxCommandStreamerUnit;
    c.SystemInstructionPointer = g_cInitGfxSystemInstructionPointer;
    for (unsigned int i = 0; i < kLoadRegisterImageCount; ++i)
    {
        SMILoadRegisterImmediate& load = c.LoadRegisterImmediate[i];
        load.DW[0] = g_cInitMILoadRegisterImmediate.DW[0];
        if (bound)
        {
            load.DW[1] = g_cInitLoadRegisterNumber[i];
        }
        load.DW[2] = g_cInitLoadRegisterValue[i];
    }
    if (GHAL3D::GhalWaBit(globalData, WA_FIRST_LOAD_VALUE_16_BYTE, WA_FIRST_LOAD_VALUE_16_MASK))
    {
        c.LoadRegisterImmediate[0].DW[2] = kLoadValueWorkaround;
    }
    for (unsigned int i = 0; i < kChromaKeyImageCount; ++i)
    {
        c.ChromaKey[i] = g_cInit3DStateChromaKey;
        c.ChromaKey[i].DW[1] = i << 30;
    }
    c.ConstantColor = g_cInit3DStateConstantColor;
    c.DrawingRectangle = g_cInit3DStateDrawingRectangle;
    c.GlobalDepthOffsetClamp = g_cInit3DStateGlobalDepthOffsetClamp;
    c.LineStipple = g_cInit3DStateLineStipple;
    c.PolyStippleOffset = g_cInit3DStatePolyStippleOffset;
    c.PolyStipplePattern.Header = g_cInit3DStatePolyStipplePatternHeader;
    c.SamplerPaletteLoad.Header = g_cInit3DStateSamplerPaletteLoadHeader;
    if (bound)
    {
        c.IndexBuffer = g_cInit3DStateIndexBuffer;
    }
    c.VertexBuffers.Header.DW[0] = g_cInit3DStateVertexBuffersHeader;
    for (unsigned int i = 0; i < kVertexBufferImageCount; ++i)
    {
        S3DStateVertexBufferState::_HW& buffer = c.VertexBuffers.Buffer[i];
        CopyImage(buffer, g_cInit3DStateVertexBufferState, kVertexBufferStateOwn);
        buffer.DW[0] = i << 27;
    }
    c.VertexElements.Header.DW[0] = g_cInit3DStateVertexElementsHeader;
    for (S3DStateVertexElementState& element : c.VertexElements.Element)
    {
        element.DW[0] &= ~kVertexElementValid;
    }
    if (bound)
    {
        c.BindingTablePointers = g_cInit3DStateBindingTablePointers;
    }
    c.PipelinedPointers = g_cInit3DStatePipelinedPointers;
    CopyImage(c.URBFence, g_cInitGfxURBFence, kURBFenceOwn);
    if (bound)
    {
        c.ConstantBuffer = g_cInitGfxConstantBuffer;
    }
    CopyImage(c.Primitive, g_cInit3DPrimitive, kPrimitiveOwn);

    c.VertexShaderUnit = g_cInit3DStateVertexShaderUnit;
    CopyImage(c.GeometryShaderUnit, g_cInit3DStateGeometryShaderUnit, kGeometryShaderUnitOwn);
    CopyImage(c.ClipperUnit, g_cInit3DStateClipperUnit, kClipperUnitOwn);
    c.ClipperViewport[0] = g_cInit3DStateClipperViewport;
    CopyImage(c.StripsFansUnit, g_cInit3DStateStripsFansUnit, kStripsFansUnitOwn);
    c.StripsFansViewport[0] = g_cInit3DStateStripsFansViewport;
    CopyImage(c.WindowerUnit, g_cInit3DStateWindowerUnit, kWindowerUnitOwn);
    c.ColorCalculatorUnit = g_cInit3DStateColorCalculatorUnit;
    c.ColorCalculatorViewport[0] = g_cInit3DStateColorCalculatorViewport;
    CopyImage(c.SamplerState, g_cInit3DStateSamplerState, kSamplerStateOwn);
    if (bound)
    {
        CopyImage(c.SurfaceState, g_cInit3DStateSurfaceState, kSurfaceStateOwn);
        c.BindingTableState.DW[0] = g_cInitBindingTableStateDW0;
    }
    CopyDwords(c.IndirectStateDirtyFlags, g_cInit3DIndirectStateDirtyFlags, 2);
}

// What the images of stencil, hierarchical depth, clear parameters and monofilter get.
enum class LateImages
{
    ZeroMonofilterUntouched, // Gen4_0
    Zero,                    // Gen4_5, Gen5_5
    Live,                    // Gen5_75
};

// A generation's own defaults.
struct SGenerationDefaults
{
    const SGfxPipelineSelect* pipelineSelect;
    uint32_t baseAddressHeader;
    uint32_t baseAddressDword;
    unsigned int baseAddressDwords;
    const S3DStateAALineParameters* aaLine; // null: a zero image
    uint32_t depthBufferDW0;
    uint32_t depthBufferDW1;
    unsigned int depthBufferDwords;
    bool svbIndexLive; // else four zero images
    uint32_t svbIndexDW0;
    uint32_t svbIndexDW3;
    LateImages lateImages;
    uint32_t vertexBufferDW2;
    uint32_t vertexBufferDW2Bound; // under driver models 1 and 3
    const S3DStateVertexFetchStatistics* vertexFetchStatistics;
    uint32_t urbFenceDW2;
    uint32_t primitiveDW0;
    uint32_t geometryShaderDW4;
    uint32_t geometryShaderDW6;
    uint32_t clipperDW4;
    uint32_t clipperDW5;
    uint32_t stripsFansDW1;
    uint32_t windowerDW5;
    uint32_t samplerDW3;
    uint32_t surfaceDW0;
    const uint32_t* directStateDirtyFlags;
};

const SGenerationDefaults kGen4_0 = {
    &g_cInitGfxPipelineSelectGen4_0,
    g_cInitGfxIndirectStateBaseAddressDW0,
    g_cInitGfxIndirectStateBaseAddressDW1,
    kIndirectStateBaseAddressDwordsGen4,
    nullptr,
    g_cInit3DStateDepthBufferDW0Gen4_0,
    g_cInit3DStateDepthBufferDW1Gen4_0,
    kDepthBufferDwordsGen4_0,
    false,
    0,
    0,
    LateImages::ZeroMonofilterUntouched,
    g_cInit3DStateVertexBufferStateDW2,
    g_cInit3DStateVertexBufferStateDW2,
    &g_cInit3DStateVertexFetchStatisticsGen4_0,
    g_cInitGfxURBFenceDW2,
    g_cInit3DPrimitiveDW0Gen4_0,
    g_cInit3DStateGeometryShaderUnitDW4,
    g_cInit3DStateGeometryShaderUnitDW6Gen4_0,
    g_cInit3DStateClipperUnitDW4,
    g_cInit3DStateClipperUnitDW5Gen4_0,
    g_cInit3DStateStripsFansUnitDW1Gen4_0,
    g_cInit3DStateWindowerUnitDW5Gen4_0,
    g_cInit3DStateSamplerStateDW3,
    g_cInit3DStateSurfaceStateDW0Gen4_0,
    g_cInit3DDirectStateDirtyFlagsGen4_0,
};

const SGenerationDefaults kGen4_5 = {
    &g_cInitGfxPipelineSelectGen4_5,
    g_cInitGfxIndirectStateBaseAddressDW0,
    g_cInitGfxIndirectStateBaseAddressDW1,
    kIndirectStateBaseAddressDwordsGen4,
    &g_cInit3DStateAALineParametersGen4_5,
    g_cInit3DStateDepthBufferDW0Gen4_5,
    g_cInit3DStateDepthBufferDW1Gen4_5,
    kDepthBufferDwordsGen4_5,
    true,
    g_cInit3DStateGsSvbIndexDW0Gen4_5,
    0,
    LateImages::Zero,
    g_cInit3DStateVertexBufferStateDW2,
    g_cInit3DStateVertexBufferStateDW2,
    &g_cInit3DStateVertexFetchStatisticsGen4_5,
    g_cInitGfxURBFenceDW2,
    g_cInit3DPrimitiveDW0Gen4_5,
    g_cInit3DStateGeometryShaderUnitDW4,
    g_cInit3DStateGeometryShaderUnitDW6Gen4_5,
    g_cInit3DStateClipperUnitDW4,
    g_cInit3DStateClipperUnitDW5Gen4_5,
    g_cInit3DStateStripsFansUnitDW1Gen4_0,
    g_cInit3DStateWindowerUnitDW5Gen4_5,
    g_cInit3DStateSamplerStateDW3,
    g_cInit3DStateSurfaceStateDW0Gen4_5,
    g_cInit3DDirectStateDirtyFlagsGen4_5,
};

// Gen4_5's defaults but for the antialiased-line image and the primitive header template.
SGenerationDefaults MakeGen5_5()
{
    SGenerationDefaults d = kGen4_5;
    d.aaLine = &g_cInit3DStateAALineParametersGen5_5;
    d.primitiveDW0 = g_cInit3DPrimitiveDW0Gen5_5;
    return d;
}
const SGenerationDefaults kGen5_5 = MakeGen5_5();

const SGenerationDefaults kGen5_75 = {
    &g_cInitGfxPipelineSelectGen4_5,
    g_cInitGfxIndirectStateBaseAddressDW0Gen5_75,
    g_cInitGfxIndirectStateBaseAddressDW1Gen5_75,
    kIndirectStateBaseAddressDwordsGen5_75,
    &g_cInit3DStateAALineParametersGen5_5,
    g_cInit3DStateDepthBufferDW0Gen4_5,
    g_cInit3DStateDepthBufferDW1Gen4_5,
    kDepthBufferDwordsGen4_5,
    true,
    g_cInit3DStateGsSvbIndexDW0Gen5_75,
    g_cInit3DStateGsSvbIndexDW3Gen5_75,
    LateImages::Live,
    g_cInit3DStateVertexBufferStateDW2,
    g_cInit3DStateVertexBufferStateDW2Gen5_75,
    &g_cInit3DStateVertexFetchStatisticsGen4_5,
    g_cInitGfxURBFenceDW2Gen5_75,
    g_cInit3DPrimitiveDW0Gen5_75,
    g_cInit3DStateGeometryShaderUnitDW4Gen5_75,
    g_cInit3DStateGeometryShaderUnitDW6Gen5_75,
    g_cInit3DStateClipperUnitDW4Gen5_75,
    g_cInit3DStateClipperUnitDW5Gen5_75,
    g_cInit3DStateStripsFansUnitDW1Gen5_75,
    g_cInit3DStateWindowerUnitDW5Gen4_5,
    g_cInit3DStateSamplerStateDW3Gen5_75,
    g_cInit3DStateSurfaceStateDW0Gen5_75,
    g_cInit3DDirectStateDirtyFlagsGen5_75,
};

// Step 2: the generation's own dwords.
void WriteGenerationImages(const SGenerationDefaults& d,
                           GHAL3D::GHAL3D_DRIVER_MODEL_TYPE driverModel, S3DStateContext& c)
{
    const bool bound = WritesBoundImages(driverModel);

    c.PipelineSelect = *d.pipelineSelect;
    if (bound)
    {
        c.IndirectStateBaseAddress.DW[0] = d.baseAddressHeader;
        for (unsigned int i = 1; i < d.baseAddressDwords; ++i)
        {
            c.IndirectStateBaseAddress.DW[i] = d.baseAddressDword;
        }
    }
    if (d.aaLine != nullptr)
    {
        c.AALineParameters = *d.aaLine;
    }
    else
    {
        ZeroImage(c.AALineParameters);
    }
    if (bound)
    {
        c.DepthBuffer.DW[0] = d.depthBufferDW0;
        c.DepthBuffer.DW[1] = d.depthBufferDW1;
        for (unsigned int i = 2; i < d.depthBufferDwords; ++i)
        {
            c.DepthBuffer.DW[i] = 0;
        }
    }
    for (unsigned int i = 0; i < kGsSvbIndexImageCount; ++i)
    {
        S3DStateGsSvbIndex& index = c.GsSvbIndex[i];
        index = g_cInit3DStateGsSvbIndex;
        if (d.svbIndexLive)
        {
            index.DW[0] = d.svbIndexDW0;
            index.DW[1] = i << 29;
            index.DW[3] = d.svbIndexDW3;
        }
    }
    switch (d.lateImages)
    {
    case LateImages::Live:
        c.StencilBuffer = g_cInit3DStateStencilBuffer;
        c.HierDepthBuffer = g_cInit3DStateHierDepthBuffer;
        c.ClearParams = g_cInit3DStateClearParams;
        c.MonofilterSize = g_cInit3DStateMonofilterSize;
        break;
    case LateImages::Zero:
        ZeroImage(c.MonofilterSize);
        [[fallthrough]];
    case LateImages::ZeroMonofilterUntouched:
        ZeroImage(c.StencilBuffer);
        ZeroImage(c.HierDepthBuffer);
        ZeroImage(c.ClearParams);
        break;
    }
    const uint32_t vertexBufferDW2 = bound ? d.vertexBufferDW2Bound : d.vertexBufferDW2;
    for (S3DStateVertexBufferState::_HW& buffer : c.VertexBuffers.Buffer)
    {
        buffer.DW[2] = vertexBufferDW2;
    }
    c.VertexFetchStatistics = *d.vertexFetchStatistics;
    c.URBFence.DW[2] = d.urbFenceDW2;
    c.Primitive.DW[0] = (d.primitiveDW0 & ~kPrimitiveTopologyMask) |
                        (kInitPrimitiveTopology << kPrimitiveTopologyShift);
    c.GeometryShaderUnit.DW[4] = d.geometryShaderDW4;
    c.GeometryShaderUnit.DW[6] = d.geometryShaderDW6;
    c.ClipperUnit.DW[4] = d.clipperDW4;
    c.ClipperUnit.DW[5] = d.clipperDW5;
    c.StripsFansUnit.DW[1] = d.stripsFansDW1;
    c.StripsFansUnit.DW[6] = g_cInit3DStateStripsFansUnitDW6;
    c.StripsFansUnit.DW[7] = g_cInit3DStateStripsFansUnitDW7;
    c.WindowerUnit.DW[0] = g_cInit3DStateWindowerUnitDW0;
    c.WindowerUnit.DW[5] = d.windowerDW5;
    for (unsigned int i = 8; i <= 10; ++i)
    {
        c.WindowerUnit.DW[i] = g_cInit3DStateWindowerUnitDW8;
    }
    c.SamplerState.DW[3] = d.samplerDW3;
    if (bound)
    {
        c.SurfaceState.DW[0] = d.surfaceDW0;
    }
    CopyDwords(c.DirectStateDirtyFlags, d.directStateDirtyFlags, 4);
}

// The Gen4_0 work-arounds of the unit records, after their template values.
void ApplyGen4_0Workarounds(const void* globalData, S3DStateContext& c)
{
    if (GHAL3D::GhalWaBit(globalData, WA_VS_UNIT_BYTE, WA_VS_UNIT_DW6_BIT1_MASK))
    {
        c.VertexShaderUnit.DW[6] |= Bit(1);
    }
    if (GHAL3D::GhalWaBit(globalData, WA_VS_UNIT_BYTE, WA_VS_UNIT_DW1_BIT31_MASK))
    {
        c.VertexShaderUnit.DW[1] |= Bit(31);
    }
    if (GHAL3D::GhalWaBit(globalData, WA_CLIPPER_UNIT_BYTE, WA_CLIPPER_UNIT_MASK))
    {
        c.ClipperUnit.DW[5] |= kClipperDW5FieldMask | kClipperDW5Bit24;
    }
}

// Step 2 into a block that is there; whether it was.
bool WriteGeneration(const SGenerationDefaults& defaults,
                     GHAL3D::GHAL3D_DRIVER_MODEL_TYPE driverModel, S3DStateContext* context)
{
    if (context == nullptr)
    {
        return false;
    }
    WriteGenerationImages(defaults, driverModel, *context);
    return true;
}
} // namespace

unsigned int InitializeContextGen4_0(const void* globalData, PLATFORM,
                                     GHAL3D::GHAL3D_DRIVER_MODEL_TYPE driverModel,
                                     S3DStateContext* context)
{
    if (WriteGeneration(kGen4_0, driverModel, context))
    {
        ApplyGen4_0Workarounds(globalData, *context);
    }
    return 0;
}

unsigned int InitializeContextGen4_5(const void*, PLATFORM,
                                     GHAL3D::GHAL3D_DRIVER_MODEL_TYPE driverModel,
                                     S3DStateContext* context)
{
    WriteGeneration(kGen4_5, driverModel, context);
    return 0;
}

unsigned int InitializeContextGen5_5(const void*, PLATFORM,
                                     GHAL3D::GHAL3D_DRIVER_MODEL_TYPE driverModel,
                                     S3DStateContext* context)
{
    WriteGeneration(kGen5_5, driverModel, context);
    return 0;
}

unsigned int InitializeContextGen5_75(const void*, PLATFORM,
                                      GHAL3D::GHAL3D_DRIVER_MODEL_TYPE driverModel,
                                      S3DStateContext* context)
{
    WriteGeneration(kGen5_75, driverModel, context);
    return 0;
}

void InitializeContext(const void* globalData, PLATFORM platform,
                       GHAL3D::GHAL3D_DRIVER_MODEL_TYPE driverModel, S3DStateContext* context)
{
    if (context == nullptr)
    {
        return;
    }
    WriteCommonImages(globalData, driverModel, *context);
    switch (platform.CoreFamily)
    {
    case 3:
        InitializeContextGen4_0(globalData, platform, driverModel, context);
        break;
    case 4:
        InitializeContextGen4_5(globalData, platform, driverModel, context);
        break;
    case 6:
        InitializeContextGen5_5(globalData, platform, driverModel, context);
        break;
    case 7:
        InitializeContextGen5_75(globalData, platform, driverModel, context);
        break;
    default:
        break;
    }
}
} // namespace G4HDL
