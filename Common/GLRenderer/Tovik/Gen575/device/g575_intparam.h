// g575_intparam.h: the integer parameters the host sets and reads on a context.
//
// Most are passed to the kernel through context methods (1 the rectangle, 2 the pair of
// parameters 222 and 203, 4 a surface's format, 8, 9, 10, 14 and 15); the rectangle and its
// enable, parameters 203, 222, 298, 306 and 701 and the host's fallback requests (666, 667)
// are kept in the context for the parts that read them; 300 writes a flush command.
// Parameter 668 names a bound texture to the kernel by a plain value, its slot unit x 7 + the
// target's slot, never by an address of the process.
#pragma once

#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "tSTD/Export.h"

// Read only: the shader kernel the last dropped draw could not have, values[0] its stage (0
// vertex, 3 geometry, 4 pixel) and values[1] the word its creation answered (0 when the last
// draw bound its pipeline).
constexpr uint32_t kG575ParameterKernelFailure = 1300;

// Bits of GLDContextRec::fallbackRequest.
constexpr uint32_t kG575RequestSoftwareVertices = 0x20;
constexpr uint32_t kG575RequestHostRendering = 0x100000;

extern "C"
{
    // 0 or a host error number: 10014 without a context or values, 10008 for a negative
    // rectangle size or a unit of 16 or more, 10010 for a parameter that cannot be set, and
    // the errors of the kernel methods that are checked (500: 10009, 984: 10016, 8086:
    // 10002).
    GFX_EXPORT int32_t gldSetInteger(GLDContextRec* ctx, uint32_t parameter,
                                     const uint32_t* values);
    // 0 with the parameter's values, or 10014, 10010, or 10018 (a surface whose format cannot
    // be read, 502).
    GFX_EXPORT int32_t gldGetInteger(GLDContextRec* ctx, uint32_t parameter, uint32_t* values);
}

// The parameters gldSetInteger does not know: 300 writes a flush command, 306 is accepted;
// 10010 for every other.
int32_t glrSetPrivateInteger(GLDContextRec* ctx, uint32_t parameter, const uint32_t* values);
int32_t glrGetPrivateInteger();
