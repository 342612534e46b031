// HostProgram.h: the host's program records that the driver reads: the program stream
// (PPStream, a sequence of 8-byte words), the host program record that points at it, and the
// program's parameter-value table.
//
// The host owns all of them. The driver reads them in place and never writes them. A stream
// carries no size of its own: the host program record gives the number of bytes the host
// made, and the driver reads nothing beyond it.
#pragma once

#include <cstddef>
#include <cstdint>

// One word of a program stream: a little-endian 64-bit value.
struct _PPStreamToken
{
    uint64_t value;
};
static_assert(sizeof(_PPStreamToken) == 8, "a stream word is 8 bytes");

// A program stream starts with its header; the stream is its first word.
typedef _PPStreamToken PPStream;

// One entry of a program's parameter-value table: four 32-bit values (for a sampler the
// first is the texture unit).
struct GLDHostParameterValue
{
    uint32_t values[4];
};
static_assert(sizeof(GLDHostParameterValue) == 16, "parameter values are 16 bytes");

// GL targets of host programs.
enum : uint16_t
{
    kGLDTargetVertexProgram = 0x8620,
    kGLDTargetFragmentProgram = 0x8804,
    kGLDTargetFragmentShader = 0x8B30,
    kGLDTargetVertexShader = 0x8B31,
    kGLDTargetGeometryShader = 0x8DD9,
};

// Program stages.
enum : uint8_t
{
    kGLDStageVertex = 0,
    kGLDStageGeometry = 1,
    kGLDStageFragment = 2,
};

// The host program record. The target, the stage byte and the table pointer sit where the
// driver expects them; the stream's size and the table's length are the host's own fields.
struct GLDHostProgramRec
{
    uint16_t target; // GL target of the program
    uint8_t stage;   // 0 vertex, 1 geometry, 2 fragment
    uint8_t byte3;
    uint32_t parameterValueCount; // entries of the parameter-value table
    const PPStream* stream;       // null when the program has no stream
    uint64_t streamBytes;         // bytes of the stream
    const GLDHostParameterValue* parameterValues;
};
static_assert(sizeof(GLDHostProgramRec) == 32, "host program record layout");
static_assert(offsetof(GLDHostProgramRec, stage) == 2, "host program record layout");
static_assert(offsetof(GLDHostProgramRec, parameterValues) == 24, "host program record layout");
