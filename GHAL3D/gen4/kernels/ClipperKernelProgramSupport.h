// ClipperKernelProgramSupport.h: what the source files of the clipper kernel program share:
// the work-around bits it tests, the label numbers of its code, the operand builders its
// routines name registers with, and the emit step that chains a routine's instructions.
//
// A generating routine keeps one running result: each instruction is emitted only while the
// result so far has bit 0 set, and the first failing result is what the routine returns.
// CLIPPER_EMIT(result, call) is that step; the call is not evaluated once the chain failed,
// so nothing is appended after a refused instruction.
#pragma once

#include "G4HDL/Platform.h"
#include "G4HDL/SEUInstruction.h"
#include "GHAL3D/SVector4.h"
#include "GHAL3D/gen4/kernels/SKernelProgramRegister.h"
#include "GHAL3D/shader/SShaderToken.h"

#define CLIPPER_EMIT(result, call)                                                                 \
    do                                                                                             \
    {                                                                                              \
        if (((result)&1) != 0)                                                                     \
        {                                                                                          \
            (result) = (call);                                                                     \
        }                                                                                          \
    } while (0)

namespace GHAL3D
{
namespace ClipperKernel
{
// Work-around bits (byte of the table, mask).
constexpr unsigned int WA_HEADER_READ_BYTE = 14; // a read of a send's result or header first
constexpr unsigned char WA_HEADER_READ_MASK = 0x80;
constexpr unsigned int WA_CLIP_FLAGS_BYTE = 17;      // the kernel computes the clip flags
constexpr unsigned char WA_CLIP_FLAGS_MASK = 0x38;   // (any of bits 3 to 5)
constexpr unsigned int WA_SCREEN_SPACE_BYTE = 17;    // screen-space positions clipped in
constexpr unsigned char WA_SCREEN_SPACE_MASK = 0x80; // clip space
constexpr unsigned int WA_CLIP_MODE_BYTE = 21;       // clip every primitive but point lists
constexpr unsigned char WA_CLIP_MODE_MASK = 0x40;
constexpr unsigned int WA_SHORT_URB_WRITE_BYTE = 36; // URB writes of at most 8 data rows
constexpr unsigned char WA_SHORT_URB_WRITE_MASK = 0x02;
constexpr unsigned int kShortURBWriteRows = 8;

// Labels of the kernel library; every one is recorded once per kernel.
constexpr unsigned int LABEL_HARDWARE_CLIP_FLAGS = 240;
constexpr unsigned int LABEL_CLIP_FLAGS_DONE = 254;
constexpr unsigned int LABEL_CLIP_TO_SCREEN_LOOP = 3109;
constexpr unsigned int LABEL_SCREEN_TO_CLIP_LOOP = 1324;
constexpr unsigned int LABEL_PLANE_LOOP = 199;
constexpr unsigned int LABEL_EDGE_LOOP = 3192;
constexpr unsigned int LABEL_CURRENT_OUTSIDE = 117;
constexpr unsigned int LABEL_NEXT_EDGE = 3198;
constexpr unsigned int LABEL_POLYGON_KEPT = 112;
constexpr unsigned int LABEL_PASS_DONE = 3184;
// The triangle path.
constexpr unsigned int LABEL_SAVE_POSITIONS = 1146;
constexpr unsigned int LABEL_RESTORE_POSITIONS = 1147;
constexpr unsigned int LABEL_OFFSET_POSITIONS_KEPT = 1136;
constexpr unsigned int LABEL_DEPTH_BIAS_LOOP = 2779;
constexpr unsigned int LABEL_STRIP_REVERSE_LOOP = 1141;
constexpr unsigned int LABEL_STRIP_NOT_REVERSED = 18270;
// The fill-mode output.
constexpr unsigned int LABEL_FAN_LOOP = 1887;
constexpr unsigned int LABEL_EDGE_OUTPUT_LOOP = 1823;
constexpr unsigned int LABEL_EDGE_SKIPPED = 496;
constexpr unsigned int LABEL_POINT_OUTPUT_LOOP = 2015;
constexpr unsigned int LABEL_POINT_SKIPPED = 3568;
// The line and point paths.
constexpr unsigned int LABEL_LINE_PLANE_LOOP = 193;
constexpr unsigned int LABEL_LINE_PASS_DONE = 3088;
constexpr unsigned int LABEL_LINE_START_OUTSIDE = 21;
constexpr unsigned int LABEL_LINE_END_OUTSIDE = 30;
constexpr unsigned int LABEL_LINE_START_ENTERS = 16;
constexpr unsigned int LABEL_LINE_KEPT = 3102;
constexpr unsigned int LABEL_POINT_CLIPPED = 73;

// Dword 2 of a URB write header: bit 0 the end of a primitive, bit 1 its start, bits 2 to 6
// the hardware topology code; a point list's one vertex is code 1, start and end.
constexpr uint32_t kEndOfPrimitive = 0x01;
constexpr uint32_t kStartOfPrimitive = 0x02;
constexpr uint32_t kPointListVertex = 0x07;

// The distance offset of the next plane in a clip-data record.
constexpr unsigned int kPlaneDistanceStep = 4;

// Front-face fill modes: solid, the polygon's edges, its vertices.
constexpr unsigned int kFillSolid = 0;
constexpr unsigned int kFillLine = 1;
constexpr unsigned int kFillPoint = 2;

// The clip-data record: 64 bytes, two registers.
constexpr unsigned int kRecordBytes = 64;
constexpr unsigned int kRegisterBytes = 32;
constexpr int kRecordWeightsByte = 16;  // dwords 4 to 6
constexpr int kRecordEdgeFlagByte = 28; // dword 7
constexpr int kRecordDistanceByte = 32; // dwords 8 to 15: the plane values
constexpr int kRecordWByte = 12;        // dword 3 of the position
constexpr int kRecordZByte = 8;         // dword 2 of the position
constexpr int kRecordSavedByte = 32;    // where a clip-space position is kept meanwhile
constexpr unsigned int kFirstMessageRegister = 2;
constexpr unsigned int kFirstDataMessageRegister = 3;

constexpr G4HDL::EU_CONDITIONAL_MODIFIER kNoCondition = G4HDL::EU_CONDITIONAL_MODIFIER_NONE;

// Swizzles and write masks of the Align16 idioms.
constexpr SVector4<G4HDL::EU_CHANNEL> kIdentity = {G4HDL::EU_CHANNEL_X, G4HDL::EU_CHANNEL_Y,
                                                   G4HDL::EU_CHANNEL_Z, G4HDL::EU_CHANNEL_W};
constexpr SVector4<G4HDL::EU_CHANNEL> Broadcast(G4HDL::EU_CHANNEL c)
{
    return SVector4<G4HDL::EU_CHANNEL>{c, c, c, c};
}
constexpr SShaderWriteMask kMaskXYZ(0x7);
constexpr SShaderWriteMask kMaskXYZW(0xF);

constexpr bool Succeeded(RETVAL result)
{
    return (result & 1) != 0;
}

constexpr SKernelProgramRegister ArchitectureRegister(unsigned int number, unsigned int sub = 0)
{
    return SKernelProgramRegister{G4HDL::EU_REGISTER_FILE_ARF, number, sub};
}

// a0.k, the address sub-register k (as an indirect operand: the GRF byte it holds).
constexpr SKernelProgramRegister AddressRegister(unsigned int k)
{
    return ArchitectureRegister(KERNEL_PROGRAM_ADDRESS_REGISTER, k);
}

// f0 read as one dword (f0.0 in the low word).
constexpr SKernelProgramRegister FlagRegister()
{
    return ArchitectureRegister(KERNEL_PROGRAM_FLAG_REGISTER, 0);
}

inline SKernelProgramRegister MessageRegister(unsigned int number, unsigned int sub = 0)
{
    SKernelProgramRegister reg = g_cInitMRFKernelProgramRegister;
    reg.RegisterNumber = number;
    reg.SubRegisterNumber = sub;
    return reg;
}

// The same register at another element.
constexpr SKernelProgramRegister Element(SKernelProgramRegister reg, unsigned int sub)
{
    reg.SubRegisterNumber = sub;
    return reg;
}

// The register rows further on, at element 0.
constexpr SKernelProgramRegister Row(SKernelProgramRegister reg, unsigned int rows)
{
    reg.RegisterNumber += rows;
    reg.SubRegisterNumber = 0;
    return reg;
}

// The GRF byte address of a register (register number × 32), as a0 holds them.
constexpr unsigned int ByteAddress(const SKernelProgramRegister& reg)
{
    return reg.RegisterNumber * kRegisterBytes;
}
} // namespace ClipperKernel
} // namespace GHAL3D
