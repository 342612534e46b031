// Gen4ConversionTables.h: the constant tables through which the Gen4 state processors turn a
// value of the hardware abstraction layer's enumerations into the code of a hardware field.
//
// Every render-state table is its own array even where it is the identity, and the setters
// always index it, so that a family whose codes differ only needs another table. A value past
// the rows of its table has no code: ConvertRenderState refuses it.
#pragma once

#include <cstdint>

#include "GHAL3D/SurfaceFormat.h"

namespace GHAL3D
{
// The hardware surface type (the 3-bit type field of the depth-buffer and surface-state
// records) of every SURFACE_TYPE: none is the null surface 7, 1D 0, 2D 1, 3D 2, cube 3 and
// every buffer kind (5 to 9) 4.
constexpr unsigned int kConvertSurfaceTypeRows = 10;
extern const uint32_t g_cConvertSurfaceType[kConvertSurfaceTypeRows];
// The number of components a 4-bit write mask (x, y, z, w) names.
extern const uint32_t g_cNumMaskComponents[16];

// The hardware surface-format code (the 9-bit format field of the surface-state record and of
// the vertex-element state) of every SURFACE_FORMAT. Several formats share a code; formats 0
// and 87 give 255.
extern const uint32_t g_cConvertSurfaceFormat[SURFACE_FORMAT_COUNT];

// The code of a format; 255 (no format) for a value past the table.
inline uint32_t ConvertSurfaceFormat(unsigned int format)
{
    return format < SURFACE_FORMAT_COUNT ? g_cConvertSurfaceFormat[format] : 255;
}

// Render-state tables: 32-bit hardware codes indexed by the enumeration value.
constexpr unsigned int kConvertCompareFunctionRows = 8;
constexpr unsigned int kConvertStencilOpRows = 8;
constexpr unsigned int kConvertLogicOpFunctionRows = 16;
constexpr unsigned int kConvertBlendFactorRows = 24;
constexpr unsigned int kConvertBlendFunctionRows = 5;
constexpr unsigned int kConvertColorClampRangeRows = 3;
constexpr unsigned int kConvertCullModeRows = 4;
constexpr unsigned int kConvertFrontWindingRows = 2;
constexpr unsigned int kConvertAntialiasingCoverageRows = 4;
constexpr unsigned int kConvertVertexPositionSpaceRows = 2;
constexpr unsigned int kConvertAlphaTestFormatRows = 2;
constexpr unsigned int kConvertPrefilterOperationRows = 8;
constexpr unsigned int kConvertSamplerMapFilterRows = 6;
constexpr unsigned int kConvertSamplerMipFilterRows = 6;
constexpr unsigned int kConvertSamplerTextureAddressModeRows = 5;
constexpr unsigned int kConvertSamplerAnisotropyRows = 9;
constexpr unsigned int kConvertSamplerChromaKeyModeRows = 3;
constexpr unsigned int kConvertVertexBufferAccessModeRows = 2;

// Always, never, less, equal, less or equal, greater, not equal, greater or equal.
extern const uint32_t g_cConvertCompareFunction[kConvertCompareFunctionRows];
// Keep, zero, replace, increment and saturate, decrement and saturate, increment and wrap,
// decrement and wrap, invert.
extern const uint32_t g_cConvertStencilOp[kConvertStencilOpRows];
// The 4-bit truth-table code of each operation.
extern const uint32_t g_cConvertLogicOpFunction[kConvertLogicOpFunctionRows];
// The one table that is not the identity: the hardware numbers factors and their inverses
// apart (zero is 17, the inverses 18 to 26); rows 19 to 23 (past the named factors) give 0.
extern const uint32_t g_cConvertBlendFactor[kConvertBlendFactorRows];
// Whether a hardware blend-factor code reads the second colour source.
inline bool IsSecondSourceBlendFactorCode(uint32_t code)
{
    return code == 9 || code == 10 || code == 25 || code == 26;
}
// Add, subtract, reverse subtract, minimum, maximum.
extern const uint32_t g_cConvertBlendFunction[kConvertBlendFunctionRows];
extern const uint32_t g_cConvertColorClampRange[kConvertColorClampRangeRows];
// Cull both, none, front, back.
extern const uint32_t g_cConvertCullMode[kConvertCullModeRows];
extern const uint32_t g_cConvertFrontWinding[kConvertFrontWindingRows];
// Anti-aliasing region widths.
extern const uint32_t g_cConvertAntialiasingCoverage[kConvertAntialiasingCoverageRows];
extern const uint32_t g_cConvertVertexPositionSpace[kConvertVertexPositionSpaceRows];

// With a colour buffer that has no alpha channel, a blend factor that reads destination alpha
// is replaced by the factor it then equals (destination alpha is one): another
// RENDERSTATE_BLEND_FACTOR, which g_cConvertBlendFactor then converts.
extern const uint32_t g_cConvertBlendFactorNoAlphaColorBuffer[kConvertBlendFactorRows];
// Normalised, float.
extern const uint32_t g_cConvertAlphaTestFormat[kConvertAlphaTestFormatRows];
// The shadow-compare operation of a sampler's comparison function: the hardware names the
// test that fails, so the codes run in another order.
extern const uint32_t g_cConvertPrefilterOperation[kConvertPrefilterOperationRows];
// Map filters: 5, the monochrome filter, is code 6; 3 and 4 have no filter of their own.
extern const uint32_t g_cConvertSamplerMapFilter[kConvertSamplerMapFilterRows];
extern const uint32_t g_cConvertSamplerMipFilter[kConvertSamplerMipFilterRows];
extern const uint32_t g_cConvertSamplerTextureAddressMode[kConvertSamplerTextureAddressModeRows];
// Indexed by (maximum anisotropy + 1) / 2: ratios 2 to 16 in steps of 2 are codes 0 to 7.
extern const uint32_t g_cConvertSamplerAnisotropy[kConvertSamplerAnisotropyRows];
extern const uint32_t g_cConvertSamplerChromaKeyMode[kConvertSamplerChromaKeyModeRows];
extern const uint32_t g_cConvertVertexBufferAccessMode[kConvertVertexBufferAccessModeRows];

// The code of `value` in `table`: true with the code, or false (code untouched) for a value
// past the table.
inline bool ConvertRenderState(const uint32_t* table, unsigned int rows, unsigned int value,
                               uint32_t& code)
{
    if (value >= rows)
    {
        return false;
    }
    code = table[value];
    return true;
}
template <unsigned int N>
inline bool ConvertRenderState(const uint32_t (&table)[N], unsigned int value, uint32_t& code)
{
    return ConvertRenderState(&table[0], N, value, code);
}
} // namespace GHAL3D
