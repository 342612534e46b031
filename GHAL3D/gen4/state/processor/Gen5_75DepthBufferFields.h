// Gen5_75DepthBufferFields.h: the fields of the family-7 depth-buffer state that the
// depth-buffer derivation and the depth clears share: the depth-clear register load and its
// two values, the windower's depth-clear bit, and which depth surfaces can keep their stencil
// in a buffer of its own.
#pragma once

#include <cstdint>

#include "GHAL3D/CResource.h"

namespace GHAL3D
{
// The register load that follows the depth and stencil commands, and its values: a masked
// write of register bit 2 (0x40004 sets it: not fast-cleared; 0x40000 clears it).
constexpr unsigned int kDepthClearRegisterLoad = 1;
constexpr uint32_t kRegisterBit2Set = 0x40004;
constexpr uint32_t kRegisterBit2Clear = 0x40000;
// The windower's depth-buffer clear bit (DW5).
constexpr unsigned int kWindowerDepthClearBit = 7;
// The resource bindings that keep a surface from having its stencil apart.
constexpr RESOURCE_BINDING kShaderBindings = 0x3F;

// The depth-stencil formats that can keep their stencil in a buffer of its own.
inline bool HasSeparableStencil(uint32_t format)
{
    return format == 35 || format == 36 || format == 38 || format == 39;
}
} // namespace GHAL3D
