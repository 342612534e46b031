// S3DStateContextTemplates.h: the constant templates from which InitializeContext builds the
// images of a G4HDL::S3DStateContext, and which the state processors and state-cache records
// copy when they rebuild an image.
//
// A template without a generation suffix serves every generation. A suffixed one holds a
// generation's own value of a whole image or of one dword (DWn); Gen4_0 is core family 3,
// Gen4_5 family 4 (and family 6 where no Gen5_5 variant exists), Gen5_5 family 6 and Gen5_75
// family 7. In a whole-image template, a dword that has generation variants reads 0: the
// variant, not the template, holds its value.
#pragma once

#include <cstdint>

#include "G4HDL/S3DStateContext.h"

namespace G4HDL
{
extern const SMIFlush g_cInitMIFlush;
extern const SGfxPipelineSelect g_cInitGfxPipelineSelectGen4_0;
extern const SGfxPipelineSelect g_cInitGfxPipelineSelectGen4_5;
extern const SGfxCommandStreamerUnit g_cInitGfxCommandStreamerUnit;

// Header, then address dwords with only their modify-enable bit set.
extern const uint32_t g_cInitGfxIndirectStateBaseAddressDW0;
extern const uint32_t g_cInitGfxIndirectStateBaseAddressDW1; // DW1 to DW5 alike
extern const uint32_t g_cInitGfxIndirectStateBaseAddressDW0Gen5_75;
extern const uint32_t g_cInitGfxIndirectStateBaseAddressDW1Gen5_75; // DW1 to DW7 alike
constexpr unsigned int kIndirectStateBaseAddressDwordsGen4 = 6;
constexpr unsigned int kIndirectStateBaseAddressDwordsGen5_75 = 8;

extern const SGfxSystemInstructionPointer g_cInitGfxSystemInstructionPointer;

// The header of each register load; the registers and values are below.
extern const SMILoadRegisterImmediate g_cInitMILoadRegisterImmediate;
extern const uint32_t g_cInitLoadRegisterNumber[kLoadRegisterImageCount];
extern const uint32_t g_cInitLoadRegisterValue[kLoadRegisterImageCount];

extern const S3DStateAALineParameters g_cInit3DStateAALineParametersGen4_5;
extern const S3DStateAALineParameters g_cInit3DStateAALineParametersGen5_5;
// Element index in bits 31:30 of DW1.
extern const S3DStateChromaKey g_cInit3DStateChromaKey;
extern const S3DStateConstantColor g_cInit3DStateConstantColor;

// Gen4_0 sends a five-dword command; the others six.
extern const uint32_t g_cInit3DStateDepthBufferDW0Gen4_0;
extern const uint32_t g_cInit3DStateDepthBufferDW1Gen4_0;
extern const uint32_t g_cInit3DStateDepthBufferDW0Gen4_5;
extern const uint32_t g_cInit3DStateDepthBufferDW1Gen4_5;
constexpr unsigned int kDepthBufferDwordsGen4_0 = 5;
constexpr unsigned int kDepthBufferDwordsGen4_5 = 6;

extern const S3DStateDrawingRectangle g_cInit3DStateDrawingRectangle;
extern const S3DStateGlobalDepthOffsetClamp g_cInit3DStateGlobalDepthOffsetClamp;

// Stream-output index records: all zero on Gen4_0; the index in bits 31:29 of DW1.
extern const S3DStateGsSvbIndex g_cInit3DStateGsSvbIndex;
extern const uint32_t g_cInit3DStateGsSvbIndexDW0Gen4_5;
extern const uint32_t g_cInit3DStateGsSvbIndexDW0Gen5_75;
extern const uint32_t g_cInit3DStateGsSvbIndexDW3Gen5_75;

// Live on Gen5_75 only; the other generations get zero images.
extern const S3DStateStencilBuffer g_cInit3DStateStencilBuffer;
extern const S3DStateHierDepthBuffer g_cInit3DStateHierDepthBuffer;
extern const S3DStateClearParams g_cInit3DStateClearParams;
extern const S3DStateMonofilterSize g_cInit3DStateMonofilterSize;

extern const S3DStateLineStipple g_cInit3DStateLineStipple;
extern const S3DStatePolyStippleOffset g_cInit3DStatePolyStippleOffset;
extern const uint32_t g_cInit3DStatePolyStipplePatternHeader;
extern const uint32_t g_cInit3DStateSamplerPaletteLoadHeader;
extern const S3DStateIndexBuffer g_cInit3DStateIndexBuffer;

extern const uint32_t g_cInit3DStateVertexBuffersHeader;
// Buffer index in bits 31:27 of DW0; DW2 from the generation (below).
extern const S3DStateVertexBufferState::_HW g_cInit3DStateVertexBufferState;
extern const uint32_t g_cInit3DStateVertexBufferStateDW2;
// Gen5_75 under driver models 1 and 3.
extern const uint32_t g_cInit3DStateVertexBufferStateDW2Gen5_75;

extern const uint32_t g_cInit3DStateVertexElementsHeader;
// The valid bit of an element's DW0, cleared in every element.
constexpr uint32_t kVertexElementValid = 1u << 26;

extern const S3DStateVertexFetchStatistics g_cInit3DStateVertexFetchStatisticsGen4_0;
extern const S3DStateVertexFetchStatistics g_cInit3DStateVertexFetchStatisticsGen4_5;
extern const S3DStateBindingTablePointers g_cInit3DStateBindingTablePointers;
extern const S3DStatePipelinedPointers g_cInit3DStatePipelinedPointers;

// DW2 from the generation.
extern const SGfxURBFence g_cInitGfxURBFence;
extern const uint32_t g_cInitGfxURBFenceDW2;
extern const uint32_t g_cInitGfxURBFenceDW2Gen5_75;
extern const SGfxConstantBuffer g_cInitGfxConstantBuffer;

// DW0 from the generation, then its topology field set to kInitPrimitiveTopology.
extern const S3DPrimitive g_cInit3DPrimitive;
extern const uint32_t g_cInit3DPrimitiveDW0Gen4_0;
extern const uint32_t g_cInit3DPrimitiveDW0Gen4_5;
extern const uint32_t g_cInit3DPrimitiveDW0Gen5_5;
extern const uint32_t g_cInit3DPrimitiveDW0Gen5_75;
constexpr uint32_t kPrimitiveTopologyShift = 10;
constexpr uint32_t kPrimitiveTopologyMask = 0x1Fu << kPrimitiveTopologyShift; // bits 14:10
constexpr uint32_t kInitPrimitiveTopology = 4;

extern const S3DStateVertexShaderUnit g_cInit3DStateVertexShaderUnit;
// DW4 and DW6 from the generation.
extern const S3DStateGeometryShaderUnit g_cInit3DStateGeometryShaderUnit;
extern const uint32_t g_cInit3DStateGeometryShaderUnitDW4;
extern const uint32_t g_cInit3DStateGeometryShaderUnitDW4Gen5_75;
extern const uint32_t g_cInit3DStateGeometryShaderUnitDW6Gen4_0;
extern const uint32_t g_cInit3DStateGeometryShaderUnitDW6Gen4_5;
extern const uint32_t g_cInit3DStateGeometryShaderUnitDW6Gen5_75;
// DW4 and DW5 from the generation.
extern const S3DStateClipperUnit g_cInit3DStateClipperUnit;
extern const uint32_t g_cInit3DStateClipperUnitDW4;
extern const uint32_t g_cInit3DStateClipperUnitDW4Gen5_75;
extern const uint32_t g_cInit3DStateClipperUnitDW5Gen4_0;
extern const uint32_t g_cInit3DStateClipperUnitDW5Gen4_5;
extern const uint32_t g_cInit3DStateClipperUnitDW5Gen5_75;
extern const S3DStateClipperViewport g_cInit3DStateClipperViewport;
// DW1, DW6 and DW7 from the generation.
extern const S3DStateStripsFansUnit g_cInit3DStateStripsFansUnit;
extern const uint32_t g_cInit3DStateStripsFansUnitDW1Gen4_0;
extern const uint32_t g_cInit3DStateStripsFansUnitDW1Gen5_75;
extern const uint32_t g_cInit3DStateStripsFansUnitDW6;
extern const uint32_t g_cInit3DStateStripsFansUnitDW7;
extern const S3DStateStripsFansViewport g_cInit3DStateStripsFansViewport;
// DW0, DW5, DW8, DW9 and DW10 from the generation.
extern const S3DStateWindowerUnit g_cInit3DStateWindowerUnit;
extern const uint32_t g_cInit3DStateWindowerUnitDW0;
extern const uint32_t g_cInit3DStateWindowerUnitDW5Gen4_0;
extern const uint32_t g_cInit3DStateWindowerUnitDW5Gen4_5;
extern const uint32_t g_cInit3DStateWindowerUnitDW8; // DW8 to DW10 alike
extern const S3DStateColorCalculatorUnit g_cInit3DStateColorCalculatorUnit;
extern const S3DStateColorCalculatorViewport g_cInit3DStateColorCalculatorViewport;
// DW3 from the generation.
extern const S3DStateSamplerState g_cInit3DStateSamplerState;
extern const uint32_t g_cInit3DStateSamplerStateDW3;
extern const uint32_t g_cInit3DStateSamplerStateDW3Gen5_75;
// DW0 from the generation.
extern const S3DStateSurfaceState g_cInit3DStateSurfaceState;
extern const uint32_t g_cInit3DStateSurfaceStateDW0Gen4_0;
extern const uint32_t g_cInit3DStateSurfaceStateDW0Gen4_5;
extern const uint32_t g_cInit3DStateSurfaceStateDW0Gen5_75;
extern const uint32_t g_cInitBindingTableStateDW0;

extern const uint32_t g_cInit3DDirectStateDirtyFlagsGen4_0[4];
extern const uint32_t g_cInit3DDirectStateDirtyFlagsGen4_5[4];
extern const uint32_t g_cInit3DDirectStateDirtyFlagsGen5_75[4];
extern const uint32_t g_cInit3DIndirectStateDirtyFlags[2];
} // namespace G4HDL
