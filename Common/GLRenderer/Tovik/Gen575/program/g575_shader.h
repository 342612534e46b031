// g575_shader.h: the program translator: its driver (PPStreamToGHAL) and its shared pieces:
// the diagnostic line, the list of branch targets (LabelData), the test that merges three
// scalar exponent or logarithm instructions into one vector operation, and the release of a
// failed translation's tables.
//
// The translator turns a host program stream (g575_ppstream.h) into a shader of the shader IR
// (PPStreamToGHAL). Its driver walks the stream here; the rest is split by role: the register
// declarations (g575_shaderdeclarations.h), the translation of one instruction with the opcode
// table (g575_shadertranslation.h), the opcode cases (g575_shaderunary.cpp,
// g575_shaderarithmetic.cpp, g575_shadermath.cpp with the gamma power rewrite of
// g575_shadergamma.cpp, g575_shadertrigonometry.cpp, g575_shadersampling.cpp,
// g575_shaderflow.cpp, g575_shadercompare.cpp), the added code for state the program does not
// see (g575_shaderadditions.h), and the builders: the constant binding table (g575_shaderconstants.h),
// the operand and instruction builders with the scratch temporaries (g575_shaderoperands.h) and the
// texture operands (g575_shadertexture.h). None of them keeps state of its own: what they touch
// lives in the ShaderInfoRec being translated and its GLDPipelineProgramRec.
//
// A host stream comes from outside the driver. Whatever the stream reader refuses, and every
// index the builders bound themselves, makes the program malformed: the builder prints the
// diagnostic line and reports failure, and the translation is abandoned.
#pragma once

#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/program/g575_ppstream.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_program.h"

namespace GHAL3D
{
class CShader;
}
struct ShaderInfoRec;

// Translates the program of the variant into a new shader of the shader IR: a vertex shader
// for a vertex program (host stage 0), a pixel shader for a fragment program (stage 2). Reads
// the program record's current stream (currentStream, currentBytes) through the stream reader
// and the variant key; fills the variant's constant binding table, vertex output mask, texture
// instruction count and shader id. Returns the shader with one reference, or null: for any
// other stage, when the shader cannot be created, and when the translation fails (a
// malformed stream, an opcode without translation, a limit reached, memory exhausted), which
// frees the variant's table, the record's maps and the shader and leaves the variant's status
// as the caller set it.
GHAL3D::CShader* PPStreamToGHAL(ShaderInfoRec* info);

// Prints the translator's diagnostic line "%s:%d:\n  %s ---> " with the name of the
// translator's source file, the line and the message.
void g575ShaderDiagnostic(const char* file, int line, const char* message);
#define G575_SHADER_DIAGNOSTIC(message) g575ShaderDiagnostic(__FILE__, __LINE__, (message))
// Prints the diagnostic line and yields false: the program is malformed.
#define G575_MALFORMED(message) (G575_SHADER_DIAGNOSTIC(message), false)

// Whether the program is a vertex program (host stage 0); every other program the translator
// sees is a fragment program. Inline: the builders ask it for every operand.
inline bool g575IsVertexProgram(const GLDPipelineProgramRec* program)
{
    return program->hostProgram != nullptr && program->hostProgram->stage == kGLDStageVertex;
}

// One branch target of the program: the 1-based host instruction number that a label
// precedes. Nodes come from the C allocator (gfxSystemAlloc).
struct LabelData
{
    uint32_t target;
    LabelData* next;
};
static_assert(sizeof(LabelData) == 16, "label nodes are 16 bytes");

// Puts the target at the front of the list unless the list holds it already; false when the
// node cannot be allocated (the list is then unchanged).
bool addLabel(LabelData*& list, uint32_t target);
// Frees every node in list order; nothing for an empty list.
void deleteLabelList(LabelData* list);
// Whether the list holds the target: a label instruction precedes that host instruction.
bool isLabelTarget(const LabelData* list, uint32_t target);

// Whether the instruction (number `index` of `count`) and the two after it are LG2 or EX2 of
// one x, y and z channel each that one vector operation can replace: the same opcode, masks
// x, y and z in that order, source channels x, y and z read in place, one destination
// register and one source register (file and index) for all three, named with the same
// modifiers, addressing and saturation, and no destination swizzle (a swizzled result would
// need its own staging).
bool isVectorizableOperation(const G575PPStreamReader& reader, const G575PPInstruction& instruction,
                             uint32_t count, uint32_t index);

// Frees and clears the variant's constant binding table and the attribute map, output map and
// temporary table of its program.
void cleanupShader(ShaderInfoRec* info);
