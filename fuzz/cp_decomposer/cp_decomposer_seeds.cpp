// cp_decomposer_seeds.cpp: writes the seed inputs of the cp_decomposer fuzz target: the vertex
// stage tests' shaders as token streams (position, point size, distances, arithmetic) under
// keys with the header, the point-width clamp, the primitive ID, screen space and the default
// depth and under the work-arounds; a body of opcode records naming every opcode byte; the
// kernel without a shader; and geometry shaders of emits, cuts and an emit under an if in
// each storage mode, with and without stream output.
//
// Usage: cp_decomposer_seeds <folder>  (writes <folder>/seed_<n>)
#include <cstdio>
#include <string>
#include <vector>

#include "GHAL3D/shader/CShaderDecl.h"
#include "GHAL3D/shader/CShaderInstruction.h"
#include "fuzz/SeedFile.h"
#include "fuzz/ShaderSeedTokens.h"

using namespace GHAL3D;
using gfxfuzz::Append;
using gfxfuzz::Bare;
using gfxfuzz::Op;
using gfxfuzz::Source;

namespace
{
// The form byte's bits.
constexpr unsigned char kNoShader = 0x01;
constexpr unsigned char kRecords = 0x02;
constexpr unsigned char kFormC = 0x04;
constexpr unsigned char kFormB = 0x08;
constexpr unsigned char kAddZero = 0x10;
constexpr unsigned char kShortWrites = 0x20;
// The key's bits.
constexpr unsigned char kDefaultDepth = 0x01;
constexpr unsigned char kClamp = 0x02;
constexpr unsigned char kPrimitiveId = 0x10;
constexpr unsigned char kHeader = 0x20;
constexpr unsigned char kScreenSpace = 0x40;

struct SSeed
{
    unsigned char form;
    unsigned char key;
    unsigned char pointSizeOffset;
    std::vector<unsigned char> outputs; // three bytes each
    std::vector<unsigned char> inputs;  // two bytes each
};

std::vector<unsigned char> Bytes(const SSeed& s, const std::vector<unsigned char>& body)
{
    std::vector<unsigned char> bytes = {s.form, s.key, s.pointSizeOffset};
    bytes.push_back(static_cast<unsigned char>(s.outputs.size() / 3));
    bytes.insert(bytes.end(), s.outputs.begin(), s.outputs.end());
    bytes.push_back(static_cast<unsigned char>(s.inputs.size() / 2));
    bytes.insert(bytes.end(), s.inputs.begin(), s.inputs.end());
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: cp_decomposer_seeds <folder>\n");
        return 2;
    }
    // mov o0, v3; mul r0, v0, v1; add r1, r0, v2; mov o1, r1; mov o2, v1; mov o3, r0; end
    std::vector<unsigned char> tokens;
    const SShaderSourceRegisterToken v0 = Source(SHADER_REGISTER_FILE_INPUT, 0);
    const SShaderSourceRegisterToken v1 = Source(SHADER_REGISTER_FILE_INPUT, 1);
    const SShaderSourceRegisterToken v2 = Source(SHADER_REGISTER_FILE_INPUT, 2);
    const SShaderSourceRegisterToken v3 = Source(SHADER_REGISTER_FILE_INPUT, 3);
    const SShaderSourceRegisterToken r0 = Source(SHADER_REGISTER_FILE_TEMP, 0);
    const SShaderSourceRegisterToken r1 = Source(SHADER_REGISTER_FILE_TEMP, 1);
    bool ok = Append(tokens, Op(SHADER_OPCODE_MOV, SHADER_REGISTER_FILE_OUTPUT, 0, v3)) &&
              Append(tokens, Op(SHADER_OPCODE_FMUL, SHADER_REGISTER_FILE_TEMP, 0, v0, &v1)) &&
              Append(tokens, Op(SHADER_OPCODE_FADD, SHADER_REGISTER_FILE_TEMP, 1, r0, &v2)) &&
              Append(tokens, Op(SHADER_OPCODE_MOV, SHADER_REGISTER_FILE_OUTPUT, 1, r1)) &&
              Append(tokens, Op(SHADER_OPCODE_MOV, SHADER_REGISTER_FILE_OUTPUT, 2, v1)) &&
              Append(tokens, Op(SHADER_OPCODE_MOV, SHADER_REGISTER_FILE_OUTPUT, 3, r0)) &&
              Append(tokens, Bare(SHADER_OPCODE_END));
    if (!ok)
    {
        std::fprintf(stderr, "the body does not encode\n");
        return 1;
    }
    // Every opcode byte once, its operands varied with it.
    std::vector<unsigned char> records;
    for (unsigned int op = 0; op < 256; ++op)
    {
        records.push_back(static_cast<unsigned char>(op));
        records.push_back(static_cast<unsigned char>((op * 5) & 0x3D));
        records.push_back(static_cast<unsigned char>(op * 37));
        records.push_back(static_cast<unsigned char>(op ^ 0x5F));
    }
    const std::vector<unsigned char> declared = {
        0, SHADER_USAGE_POSITION,      15,   // o0 the position
        1, SHADER_USAGE_POINT_SIZE,    2,    // o1.y the point size
        2, SHADER_USAGE_CLIP_DISTANCE, 3,    // o2.xy clip distances
        3, SHADER_USAGE_NONE,          0x1F, // o3 indexed
    };
    const std::vector<unsigned char> inputs = {0, 15, 1, 15, 2, 0x1F, 3, 15};
    const std::vector<std::pair<SSeed, const std::vector<unsigned char>*>> seeds = {
        {{0, kHeader | kClamp | kPrimitiveId, 0, declared, inputs}, &tokens},
        {{kFormC | kAddZero | kShortWrites, kHeader | kDefaultDepth, 0, declared, inputs}, &tokens},
        {{kFormB, kHeader | kScreenSpace, 0, declared, inputs}, &tokens},
        {{kRecords, kHeader | kClamp, 0, declared, inputs}, &records},
        {{kRecords | kShortWrites | kFormC, kHeader | kPrimitiveId, 0, declared, inputs}, &records},
        {{kNoShader, kClamp | kDefaultDepth, 3, {}, {}}, &tokens},
    };
    for (size_t n = 0; n < seeds.size(); ++n)
    {
        const std::vector<unsigned char> bytes = Bytes(seeds[n].first, *seeds[n].second);
        if (!gfxfuzz::WriteSeed(argv[1], std::to_string(n), bytes.data(), bytes.size()))
        {
            return 1;
        }
    }
    // Geometry shaders: moves to outputs 0 and 2, emits, a cut, an emit under an if.
    std::vector<unsigned char> emits;
    const SHADER_OPCODE emitOps[] = {SHADER_OPCODE_MOV,  SHADER_OPCODE_EMIT, SHADER_OPCODE_MOV,
                                     SHADER_OPCODE_EMIT, SHADER_OPCODE_CUT,  SHADER_OPCODE_MOV,
                                     SHADER_OPCODE_EMITCUT};
    for (const SHADER_OPCODE op : emitOps)
    {
        emits.push_back(static_cast<unsigned char>(op));
        emits.push_back(op == SHADER_OPCODE_MOV ? 0x01 : 0); // output 0
        emits.push_back(0x01);                               // from an input
        emits.push_back(0x0F);
    }
    std::vector<unsigned char> underIf = {
        static_cast<unsigned char>(SHADER_OPCODE_IF_FCMP), 0, 0x31, 0x0F,
        static_cast<unsigned char>(SHADER_OPCODE_EMIT),    0, 0,    0,
        static_cast<unsigned char>(SHADER_OPCODE_ENDIF),   0, 0,    0};
    // Byte 0 the geometry form; key (rasterization); shape (topology, stream output,
    // scratch, run-time bookkeeping, pass-through, a second function); maximum vertices;
    // work-arounds; emitted count; cut set; outputs 0 and 2.
    struct SGeometrySeed
    {
        unsigned char key;
        unsigned char shape;
        unsigned char maxVertices;
        unsigned char workarounds;
        unsigned char emitted;
        unsigned char cuts;
        const std::vector<unsigned char>* body;
    };
    const SGeometrySeed geometry[] = {
        {1, 4, 6, 0, 3, 0x02, &emits},          // triangle strip, registers, a cut after v1
        {1, 4 | 0x08, 6, 1, 4, 0x08, &emits},   // stream output, allocating FF_SYNC
        {0, 2 | 0x08 | 0x10, 4, 2, 2, 0, &emits}, // lines, no raster, scratch, late allocation
        {1, 4 | 0x20, 6, 4, 3, 0x01, &underIf}, // run-time registers, short URB writes
        {1, 3 | 0x30 | 0x08, 5, 0, 5, 0x04, &underIf}, // triangles, run-time scratch
        {0, 0 | 0x08 | 0x40, 1, 0, 1, 0, &emits}, // points, pass-through: post-increment mode
        {1, 4 | 0x80, 4, 0, 2, 0, &emits},      // a second function
    };
    for (size_t n = 0; n < sizeof(geometry) / sizeof(geometry[0]); ++n)
    {
        const SGeometrySeed& g = geometry[n];
        std::vector<unsigned char> bytes = {0x40, g.key, g.shape, g.maxVertices, g.workarounds,
                                            g.emitted, g.cuts, 0, 0, 0, 2, 0, 2};
        bytes.insert(bytes.end(), g.body->begin(), g.body->end());
        if (!gfxfuzz::WriteSeed(argv[1], std::to_string(seeds.size() + n), bytes.data(),
                                bytes.size()))
        {
            return 1;
        }
    }
    return 0;
}
