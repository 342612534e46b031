// Gen4StageILOpcode.h: the operation numberings of the stage LIR instructions:
// GHAL3D::GEN4_VSIL_OPCODE (vertex: 0 the point-size conversion, 1 the URB write),
// GHAL3D::GEN4_PSIL_OPCODE (pixel: 0-22 the pixel ALU, 23-64 the render-target write forms) and
// GHAL3D::GEN4_GSIL_OPCODE (geometry: 0-1 URB, 2 and 19 stream-output writes, 3-16 the geometry
// ALU, 17, 18, 20 and 21 the data container). Only the values the driver names are listed.
#pragma once

#include <cstdint>

namespace GHAL3D
{
enum GEN4_VSIL_OPCODE : uint32_t
{
    GEN4_VSIL_OPCODE_POINTSIZEFLOATTOFIXED = 0,
    GEN4_VSIL_OPCODE_WRITEURB = 1,
};

enum GEN4_PSIL_OPCODE : uint32_t
{
    GEN4_PSIL_SIMD32PAYLOADR0 = 0,
    GEN4_PSIL_FX = 4,
    GEN4_PSIL_FRONTFACING = 19,
    GEN4_PSIL_FTOUD = 22,
    // Render-target writes: the first and last form, and the two colour forms whose alpha
    // constant folding turns into an immediate.
    GEN4_PSIL_WRITERT_FIRST = 23,
    GEN4_PSIL_WRITERT_COLOR = 27,
    GEN4_PSIL_WRITERT_COLOR_ALPHA_I = 28,
    GEN4_PSIL_WRITERT_COMPRESSED_COLOR = 56,
    GEN4_PSIL_WRITERT_COMPRESSED_COLOR_ALPHA_I = 57,
    GEN4_PSIL_WRITERT_LAST = 64,
};

enum GEN4_GSIL_OPCODE : uint32_t
{
    GEN4_GSIL_URB_WRITE = 0,
    GEN4_GSIL_FF_SYNC = 1,
    GEN4_GSIL_READ_STREAM_BUFFER_INDEX = 3,
    GEN4_GSIL_WRITE_STREAM_BUFFER_INDEX = 4,
    GEN4_GSIL_READ_STREAM_OUTPUT_STATISTICS = 5,
    GEN4_GSIL_WRITE_STREAM_OUTPUT_STATISTICS = 6,
    GEN4_GSIL_READ_PRIMITIVE_ID = 7,
    GEN4_GSIL_WRITE_PRIMITIVE_ID = 8,
    GEN4_GSIL_FLAGTOREG = 9,
    GEN4_GSIL_MOV_IMM = 10,
    GEN4_GSIL_OR_IMM = 11,
    GEN4_GSIL_AND_IMM = 12,
    GEN4_GSIL_MOV = 13,
    GEN4_GSIL_CMPN_GE_IMM = 14,
    GEN4_GSIL_PREDICATED_ADD_IMM = 15,
    GEN4_GSIL_ADD_IMM_OVERFLOW = 16,
    GEN4_GSIL_SETBITSET = 17,
    GEN4_GSIL_GETBITSET = 18,
    GEN4_GSIL_STOREOUTPUTDATA = 20,
    GEN4_GSIL_LOADOUTPUTDATA = 21,
};
} // namespace GHAL3D
