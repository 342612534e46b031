// g575_shaderconstants.h: the constant binding table of a translated variant: one 12-byte
// record per constant the shader reads, saying where the constant lives in the shader
// (constant register, constant-buffer slot, or folded into the instructions as a literal) and
// where its four values come from; the building of the table, and the place of every host
// state parameter in the host's GL state record (glrPPParameterOffset).
//
// Table order: record p (p below the stream's parameter count) belongs to host parameter p;
// after them come the constants the translation adds, each group only under its condition:
// modelview-projection rows, modelview rows, rectangle scales, clip planes, depth-mode pairs,
// the window-position flip and the point constants. The first 32 register constants get
// constant registers 0-31 in table order; every array element, every constant past those 32
// and every literal inside an array gets a 16-byte slot of the stage's constant buffer, at
// most 512 in all. Literals outside arrays are folded into the instructions.
//
// Every record's four components must lie inside their source: the host state record, the
// driver context, the host program's parameter-value table or the program's stream. A record
// that does not makes the program malformed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/program/g575_ppstream.h"

struct ShaderInfoRec;
struct GLDPipelineProgramRec;

// Where a constant lives in the shader.
enum : uint8_t
{
    kG575PlacementRegister = 0, // constant register `number`
    kG575PlacementBuffer = 1,   // constant-buffer slot `baseIndex` + `number`
    kG575PlacementLiteral = 2,  // folded into the instructions, not uploaded
};

// Where its values come from.
enum : uint8_t
{
    kG575SourceHostState = 0,       // the host's GL state record of the context
    kG575SourceContext = 1,         // the driver's GLDContextRec
    kG575SourceParameterValues = 2, // the host program's parameter-value table
    kG575SourceStream = 3,          // the program's current stream
};

// One constant binding record.
struct G575ConstantBinding
{
    uint16_t baseIndex; // constant buffer: first slot of the record's array (or its own slot)
    uint16_t number;    // register: its number; constant buffer: position in its array
    uint8_t placement;  // kG575Placement*
    uint8_t stride;     // distance between the four components in the source, in 32-bit words
    uint8_t source;     // kG575Source*
    uint8_t convert;    // the parameter's element type; non-zero: the values are integers
    uint32_t offset;    // byte offset of the first component from the start of the source
};
static_assert(sizeof(G575ConstantBinding) == 12, "constant binding records are 12 bytes");
static_assert(offsetof(G575ConstantBinding, baseIndex) == 0, "constant binding layout");
static_assert(offsetof(G575ConstantBinding, number) == 2, "constant binding layout");
static_assert(offsetof(G575ConstantBinding, placement) == 4, "constant binding layout");
static_assert(offsetof(G575ConstantBinding, stride) == 5, "constant binding layout");
static_assert(offsetof(G575ConstantBinding, source) == 6, "constant binding layout");
static_assert(offsetof(G575ConstantBinding, convert) == 7, "constant binding layout");
static_assert(offsetof(G575ConstantBinding, offset) == 8, "constant binding layout");

constexpr uint32_t kG575MaxConstantRegisters = 32;
constexpr uint32_t kG575MaxConstantBufferEntries = 512;
// The constant buffer a stage's slots live in.
constexpr uint32_t kG575VertexConstantBuffer = 0;
constexpr uint32_t kG575FragmentConstantBuffer = 4;
// Bytes of the host's GL state record that source-0 records may address: generic uniforms
// reach (2^16 - 1) x 4 bytes and their strides.
constexpr uint64_t kG575HostStateBytes = 256 * 1024 + 64;

// Fills offset and stride (bytes; it starts as 4) of a host state parameter: its byte offset
// in the host's GL state record and the distance between its components. Kinds 0, 1, 2, 18
// and 20 and property codes outside the listed ranges leave the offset as it was.
void glrPPParameterOffset(G575PPParameterWord word, uint32_t& offset, uint32_t& stride,
                          bool vertex);

// What the translation's pre-scan of the instructions found.
struct G575ConstantPrescan
{
    uint32_t rectangleUnits;    // bit u: unit u is sampled with target RECT or SHADOWRECT
    const uint8_t* shadowUnits; // per SHADOWRECT, SHADOW2D or SHADOW1D instruction, in order
    uint32_t shadowUnitCount;
    bool usesFTR;
};

// The translation's clip-plane table: one entry per user clip plane.
constexpr uint32_t kG575ClipPlanes = 6;
struct G575ClipPlane
{
    uint8_t enabled;
    uint8_t channelMask; // the channel of its clip-distance register (x 1, y 2, z 4, w 8)
    uint16_t reg;        // its clip-distance register: 15 for the first four planes, then 16
    int32_t record;      // its constant record (vertex programs), else -1
};

enum G575ConstantTableResult : uint32_t
{
    kG575ConstantsOK = 0,
    kG575ConstantsNoMemory,
    kG575ConstantsTooManyBufferEntries, // more than 512 constant-buffer slots
    kG575ConstantsMalformed,            // the diagnostic line has been printed
};

// Builds the variant's table before any declaration of the shader, from the program's current
// stream (the program record's reader), the variant key, the program's option flags and
// position-input substitute flag, and the pre-scan. Records the indices later steps address
// in the program record and fills the clip-plane table. A variant that needs no constant has
// no table. On failure the variant has no table and its counts are 0.
G575ConstantTableResult buildConstantTable(ShaderInfoRec* info, const G575ConstantPrescan& prescan,
                                           G575ClipPlane clipPlanes[kG575ClipPlanes]);

// Record `index` of the variant's table; null beyond it.
const G575ConstantBinding* g575ConstantRecord(const ShaderInfoRec* info, int64_t index);
