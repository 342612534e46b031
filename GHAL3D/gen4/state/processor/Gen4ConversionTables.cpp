// Gen4ConversionTables.cpp: the values of the Gen4 conversion tables.
#include "GHAL3D/gen4/state/processor/Gen4ConversionTables.h"

namespace GHAL3D
{
// Supplies the constant data behind the lookups declared in the header; there is no logic here. A
// row's position is the enumeration value and its content the result, so rows can't be reordered
// or inserted without changing the enumeration too. The array bounds come from the header: a
// surplus initialiser fails to compile, but a missing one silently becomes 0. Blend factors may
// pass through two of these tables in turn.
const uint32_t g_cConvertSurfaceType[kConvertSurfaceTypeRows] = {7, 0, 1, 2, 3, 4, 4, 4, 4, 4};
// The row is the mask itself and the entry its number of set bits: mask 11 (binary 1011) gives 3.
const uint32_t g_cNumMaskComponents[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

// clang-format off
const uint32_t g_cConvertSurfaceFormat[SURFACE_FORMAT_COUNT] = {
    255, 407, 408, 5,   141, 0,   1,   2,   3,   4,   8,   7,   6,   64,  65,  66,  // 0
    67,  68,  70,  69,  133, 134, 135, 139, 140, 150, 149, 216, 214, 215, 241, 242, // 16
    249, 248, 136, 136, 137, 217, 217, 218, 132, 130, 131, 128, 129, 148, 147, 142, // 32
    143, 411, 412, 413, 415, 414, 208, 206, 207, 204, 205, 247, 246, 270, 268, 269, // 48
    266, 267, 287, 286, 211, 194, 195, 196, 197, 243, 209, 210, 238, 237, 202, 203, // 64
    199, 200, 201, 245, 244, 235, 236, 255, 192, 193, 233, 234, 403, 404, 406, 405, // 80
    264, 265, 262, 263, 285, 284, 322, 323, 320, 321, 330, 329, 256, 257, 258, 259, // 96
    282, 283, 281, 260, 261, 385, 385, 146, 138, 145, 144, 224, 225, 226, 227, 228, // 112
    229, 240, 223, 277, 273, 278, 274, 279, 275, 276, 280, 325, 326, 332, 324, 327, // 128
    328, 331, 388, 390, 391, 392, 393, 394, 395, 396, 397, 409, 410, 401, 384, 402, // 144
    386, 387, 399, 400, 320, 320, 320, 262,                                         // 160
};
// clang-format on

const uint32_t g_cConvertCompareFunction[kConvertCompareFunctionRows] = {0, 1, 2, 3, 4, 5, 6, 7};
const uint32_t g_cConvertStencilOp[kConvertStencilOpRows] = {0, 1, 2, 3, 4, 5, 6, 7};
const uint32_t g_cConvertLogicOpFunction[kConvertLogicOpFunctionRows] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
// An inverse is its factor's code plus 16: row 4 gives 3 and row 5 gives 19. Row 10 (code 6) has
// no inverse row, so 22 never appears. Rows 15 to 18 give the codes IsSecondSourceBlendFactorCode
// tests for.
const uint32_t g_cConvertBlendFactor[kConvertBlendFactorRows] = {
    17, 1, 2, 18, 3, 19, 4, 20, 5, 21, 6, 7, 23, 8, 24, 9, 25, 10, 26, 0, 0, 0, 0, 0};
const uint32_t g_cConvertBlendFunction[kConvertBlendFunctionRows] = {0, 1, 2, 3, 4};
const uint32_t g_cConvertColorClampRange[kConvertColorClampRangeRows] = {0, 1, 2};
const uint32_t g_cConvertCullMode[kConvertCullModeRows] = {0, 1, 2, 3};
const uint32_t g_cConvertFrontWinding[kConvertFrontWindingRows] = {0, 1};
const uint32_t g_cConvertAntialiasingCoverage[kConvertAntialiasingCoverageRows] = {0, 1, 2, 3};
const uint32_t g_cConvertVertexPositionSpace[kConvertVertexPositionSpaceRows] = {0, 1};

// Only rows 6, 7 and 10 of the named factors change. The lookup must come before
// g_cConvertBlendFactor: factor 7 becomes factor 0, which then converts to 17 instead of 20.
const uint32_t g_cConvertBlendFactorNoAlphaColorBuffer[kConvertBlendFactorRows] = {
    0, 1, 2, 3, 4, 5, 1, 0, 8, 9, 0, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0, 0, 0};
const uint32_t g_cConvertAlphaTestFormat[kConvertAlphaTestFormatRows] = {0, 1};
// Each code is the complement of the comparison with its operands swapped, in the numbering of
// g_cConvertCompareFunction: less (2) fails when greater or equal, which swapped is less or equal,
// 4.
const uint32_t g_cConvertPrefilterOperation[kConvertPrefilterOperationRows] = {1, 0, 4, 6,
                                                                               2, 7, 3, 5};
const uint32_t g_cConvertSamplerMapFilter[kConvertSamplerMapFilterRows] = {0, 1, 2, 0, 0, 6};
const uint32_t g_cConvertSamplerMipFilter[kConvertSamplerMipFilterRows] = {0, 1, 3, 0, 0, 0};
// Code 3 is skipped, so this is not an identity table: modes 3 and 4 give 4 and 5.
const uint32_t g_cConvertSamplerTextureAddressMode[kConvertSamplerTextureAddressModeRows] = {
    0, 1, 2, 4, 5};
// An odd maximum rounds up: 3 uses row 2, code 1. Maxima 0 and 1 share code 0 with 2; 16 uses row
// 8, and 17 would index past the table.
const uint32_t g_cConvertSamplerAnisotropy[kConvertSamplerAnisotropyRows] = {0, 0, 1, 2, 3,
                                                                             4, 5, 6, 7};
const uint32_t g_cConvertSamplerChromaKeyMode[kConvertSamplerChromaKeyModeRows] = {0, 0, 1};
const uint32_t g_cConvertVertexBufferAccessMode[kConvertVertexBufferAccessModeRows] = {0, 1};
} // namespace GHAL3D
