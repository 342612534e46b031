// S3DStateContextTemplates.cpp: the values of the initial-image templates.
#include "G4HDL/S3DStateContextTemplates.h"

namespace G4HDL
{
const SMIFlush g_cInitMIFlush = {{0x02000004}};
const SGfxPipelineSelect g_cInitGfxPipelineSelectGen4_0 = {{0x61040000}};
const SGfxPipelineSelect g_cInitGfxPipelineSelectGen4_5 = {{0x69040000}};
const SGfxCommandStreamerUnit g_cInitGfxCommandStreamerUnit = {{0x60010000, 0}};

const uint32_t g_cInitGfxIndirectStateBaseAddressDW0 = 0x61010004;
const uint32_t g_cInitGfxIndirectStateBaseAddressDW1 = 0x00000001;
const uint32_t g_cInitGfxIndirectStateBaseAddressDW0Gen5_75 = 0x61010006;
const uint32_t g_cInitGfxIndirectStateBaseAddressDW1Gen5_75 = 0x00000001;

const SGfxSystemInstructionPointer g_cInitGfxSystemInstructionPointer = {{0x61020000, 0}};

const SMILoadRegisterImmediate g_cInitMILoadRegisterImmediate = {{0x11000001, 0, 0}};
const uint32_t g_cInitLoadRegisterNumber[kLoadRegisterImageCount] = {0x2718, 0x2120, 0x2084};
const uint32_t g_cInitLoadRegisterValue[kLoadRegisterImageCount] = {0, 0x00040004, 0xF0000000};

const S3DStateAALineParameters g_cInit3DStateAALineParametersGen4_5 = {
    {0x790A0001, 0x0057008D, 0x0000008D}};
const S3DStateAALineParameters g_cInit3DStateAALineParametersGen5_5 = {{0x790A0001, 0, 0}};
const S3DStateChromaKey g_cInit3DStateChromaKey = {{0x79040002, 0, 0, 0}};
const S3DStateConstantColor g_cInit3DStateConstantColor = {
    {0x79010003, 0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000}};

const uint32_t g_cInit3DStateDepthBufferDW0Gen4_0 = 0x79050003;
const uint32_t g_cInit3DStateDepthBufferDW1Gen4_0 = 0xE6000000;
const uint32_t g_cInit3DStateDepthBufferDW0Gen4_5 = 0x79050004;
const uint32_t g_cInit3DStateDepthBufferDW1Gen4_5 = 0xE4000000;

const S3DStateDrawingRectangle g_cInit3DStateDrawingRectangle = {{0x79000002, 0, 0x1FFF1FFF, 0}};
const S3DStateGlobalDepthOffsetClamp g_cInit3DStateGlobalDepthOffsetClamp = {{0x79090000, 0}};

const S3DStateGsSvbIndex g_cInit3DStateGsSvbIndex = {{0, 0, 0, 0}};
const uint32_t g_cInit3DStateGsSvbIndexDW0Gen4_5 = 0x790B0001;
const uint32_t g_cInit3DStateGsSvbIndexDW0Gen5_75 = 0x790B0002;
const uint32_t g_cInit3DStateGsSvbIndexDW3Gen5_75 = 0xFFFFFFFF;

const S3DStateStencilBuffer g_cInit3DStateStencilBuffer = {{0x790E0001, 0, 0}};
const S3DStateHierDepthBuffer g_cInit3DStateHierDepthBuffer = {{0x790F0001, 0, 0}};
const S3DStateClearParams g_cInit3DStateClearParams = {{0x79100000, 0}};
const S3DStateMonofilterSize g_cInit3DStateMonofilterSize = {{0x79110000, 9}};

const S3DStateLineStipple g_cInit3DStateLineStipple = {{0x79080001, 0, 0}};
const S3DStatePolyStippleOffset g_cInit3DStatePolyStippleOffset = {{0x79060000, 0}};
const uint32_t g_cInit3DStatePolyStipplePatternHeader = 0x7907001F;
const uint32_t g_cInit3DStateSamplerPaletteLoadHeader = 0x7902000F;
const S3DStateIndexBuffer g_cInit3DStateIndexBuffer = {{0x780A0001, 0, 0}};

const uint32_t g_cInit3DStateVertexBuffersHeader = 0x78080043;
const S3DStateVertexBufferState::_HW g_cInit3DStateVertexBufferState = {{0, 0, 0, 0}};
const uint32_t g_cInit3DStateVertexBufferStateDW2 = 1;
const uint32_t g_cInit3DStateVertexBufferStateDW2Gen5_75 = 0;

const uint32_t g_cInit3DStateVertexElementsHeader = 0x78090023;

const S3DStateVertexFetchStatistics g_cInit3DStateVertexFetchStatisticsGen4_0 = {{0x780B0000}};
const S3DStateVertexFetchStatistics g_cInit3DStateVertexFetchStatisticsGen4_5 = {{0x680B0000}};
const S3DStateBindingTablePointers g_cInit3DStateBindingTablePointers = {
    {0x78010004, 0, 0, 0, 0, 0}};
const S3DStatePipelinedPointers g_cInit3DStatePipelinedPointers = {{0x78000005, 0, 0, 0, 0, 0, 0}};

const SGfxURBFence g_cInitGfxURBFence = {{0x60003F01, 0x0C020040, 0}};
const uint32_t g_cInitGfxURBFenceDW2 = 0x100000FC;
const uint32_t g_cInitGfxURBFenceDW2Gen5_75 = 0x20000200;
const SGfxConstantBuffer g_cInitGfxConstantBuffer = {{0x60020000, 0}};

const S3DPrimitive g_cInit3DPrimitive = {{0, 1, 0, 1, 0, 0}};
const uint32_t g_cInit3DPrimitiveDW0Gen4_0 = 0x7B000404;
const uint32_t g_cInit3DPrimitiveDW0Gen4_5 = 0x7B000404;
const uint32_t g_cInit3DPrimitiveDW0Gen5_5 = 0x7B000404;
const uint32_t g_cInit3DPrimitiveDW0Gen5_75 = 0x7B000404;

const S3DStateVertexShaderUnit g_cInit3DStateVertexShaderUnit = {{0, 0x00010000, 0, 0, 0, 0, 0}};
const S3DStateGeometryShaderUnit g_cInit3DStateGeometryShaderUnit = {
    {0, 0x80010000, 0, 0, 0, 0, 0}};
const uint32_t g_cInit3DStateGeometryShaderUnitDW4 = 0;
const uint32_t g_cInit3DStateGeometryShaderUnitDW4Gen5_75 = 0;
const uint32_t g_cInit3DStateGeometryShaderUnitDW6Gen4_0 = 0x40000000;
const uint32_t g_cInit3DStateGeometryShaderUnitDW6Gen4_5 = 0x40000000;
const uint32_t g_cInit3DStateGeometryShaderUnitDW6Gen5_75 = 0;

const S3DStateClipperUnit g_cInit3DStateClipperUnit = {{0, 0x80010000, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
const uint32_t g_cInit3DStateClipperUnitDW4 = 0;
const uint32_t g_cInit3DStateClipperUnitDW4Gen5_75 = 0;
const uint32_t g_cInit3DStateClipperUnitDW5Gen4_0 = 0x20FF0000;
const uint32_t g_cInit3DStateClipperUnitDW5Gen4_5 = 0x20FF0000;
const uint32_t g_cInit3DStateClipperUnitDW5Gen5_75 = 0x20FFA000;
const S3DStateClipperViewport g_cInit3DStateClipperViewport = {{0, 0, 0, 0}};

const S3DStateStripsFansUnit g_cInit3DStateStripsFansUnit = {{0, 0, 0, 0, 0, 1, 0, 0}};
const uint32_t g_cInit3DStateStripsFansUnitDW1Gen4_0 = 0x00010000;
const uint32_t g_cInit3DStateStripsFansUnitDW1Gen5_75 = 0;
const uint32_t g_cInit3DStateStripsFansUnitDW6 = 0x20111000;
const uint32_t g_cInit3DStateStripsFansUnitDW7 = 0x4C001808;
const S3DStateStripsFansViewport g_cInit3DStateStripsFansViewport = {{0, 0, 0, 0, 0, 0, 0, 0}};

const S3DStateWindowerUnit g_cInit3DStateWindowerUnit = {
    {0, 0x00010000, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
const uint32_t g_cInit3DStateWindowerUnitDW0 = 0;
const uint32_t g_cInit3DStateWindowerUnitDW5Gen4_0 = 0x00880000;
const uint32_t g_cInit3DStateWindowerUnitDW5Gen4_5 = 0x01880000;
const uint32_t g_cInit3DStateWindowerUnitDW8 = 0;

const S3DStateColorCalculatorUnit g_cInit3DStateColorCalculatorUnit = {
    {0, 0, 0x00001000, 0, 0, 0x000000C4, 0x11080000, 0}};
const S3DStateColorCalculatorViewport g_cInit3DStateColorCalculatorViewport = {{0, 0}};

const S3DStateSamplerState g_cInit3DStateSamplerState = {{0x90024000, 0, 0, 0}};
const uint32_t g_cInit3DStateSamplerStateDW3 = 0x24000000;
const uint32_t g_cInit3DStateSamplerStateDW3Gen5_75 = 0;

const S3DStateSurfaceState g_cInit3DStateSurfaceState = {{0, 0, 0, 0, 0, 0}};
const uint32_t g_cInit3DStateSurfaceStateDW0Gen4_0 = 0xE0000000;
const uint32_t g_cInit3DStateSurfaceStateDW0Gen4_5 = 0xE0000000;
const uint32_t g_cInit3DStateSurfaceStateDW0Gen5_75 = 0xE31C0000;
const uint32_t g_cInitBindingTableStateDW0 = 0;

const uint32_t g_cInit3DDirectStateDirtyFlagsGen4_0[4] = {0x3FFFFFFF, 0x000007FF, 0, 0};
const uint32_t g_cInit3DDirectStateDirtyFlagsGen4_5[4] = {0x7FFFFFFF, 0x0000FFFF, 0, 0};
const uint32_t g_cInit3DDirectStateDirtyFlagsGen5_75[4] = {0x7FFFFFFF, 0x0007FFFF, 0, 0};
const uint32_t g_cInit3DIndirectStateDirtyFlags[2] = {0xFFFF003F, 0xFFFFFFFF};
} // namespace G4HDL
