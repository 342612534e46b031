// g575_shadertexture.h: the texture operands of the program translator: the declaration of a
// texture unit's resource and sampler, the coordinate clamp that stands in for clamped
// texture addressing, and the scaling of rectangle-texture coordinates.
#pragma once

#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/program/g575_ppstream.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shaderoperands.h"
#include "GHAL3D/shader/CShader.h"

struct ShaderInfoRec;

// Counts the texture instruction, finds its unit (texture-word bits 7-11, or with opcode bit 17
// the first value of the parameter-value entry its sampler parameter names) and its texture
// word's number, and declares the unit's resource and sampler unless `declaredUnits` holds it.
// False for a target without a resource type (shadow cube, arrays, buffers) and for a malformed
// instruction (diagnostic printed), whose unit is not below 16.
bool setupTextureResource(GHAL3D::CShader* shader, const G575PPInstruction& instruction,
                          ShaderInfoRec* info, uint32_t& unit, uint32_t& textureWord,
                          uint32_t& declaredUnits);

// When the variant clamps the unit's coordinates in the shader (key bits 11-26), replaces the
// coordinate by a scratch temporary holding it clamped into [0, 1], or, projective, each
// channel into [0, w]. The temporary stays readable until the next allocation. False when no
// scratch temporary is free or an instruction cannot be added.
bool checkTexClampWorkAround(GHAL3D::CShader* shader, ShaderInfoRec* info, uint32_t unit,
                             shdrSourceRegister& coordinate, bool projective);

// Replaces the coordinate by a scratch temporary holding it multiplied by the unit's
// rectangle-scale constant. False when no scratch temporary is free, the unit has no scale
// record or the instruction cannot be added.
bool scaleRectTexCoord(GHAL3D::CShader* shader, ShaderInfoRec* info, uint32_t unit,
                       shdrSourceRegister& coordinate);
