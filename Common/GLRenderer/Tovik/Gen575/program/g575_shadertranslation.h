// g575_shadertranslation.h: one translation of a host program in progress: the state that
// the translation driver (PPStreamToGHAL, g575_shader.h) and its opcode cases share, the
// translation of one host instruction with its staging and closing steps, the opcode table,
// and the helpers every opcode case builds its IR instructions with.
//
// A case turns the current host instruction into IR instructions added to the shader. It
// writes its result into the result register R: the staging temporary when the driver
// reserved one (a destination swizzle other than the identity), else the host destination.
// The driver's closing move then copies the staging temporary into the host destination
// through the destination swizzle, but only the channels the case actually wrote: a case
// that writes nothing gets no closing move. Cases that write several host registers take no
// staging temporary and fold the destination swizzle into their sources instead.
//
// Every scratch temporary a case takes comes from allocTemporaryRegister; a pool with no
// free block fails the translation. A case that fails (an instruction that cannot be built
// or added, a malformed operand) fails the whole translation.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "Common/GLRenderer/Tovik/Gen575/program/g575_ppstream.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shader.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shaderconstants.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shaderoperands.h"
#include "GHAL3D/shader/CShader.h"
#include "GHAL3D/shader/CShaderInstruction.h"

struct ShaderInfoRec;

// The state of one translation.
struct G575Translation
{
    GHAL3D::CShader* shader = nullptr;
    ShaderInfoRec* info = nullptr;
    G575PPInstruction instruction; // the host instruction being translated
    GHAL3D::CShaderInstruction ir; // rebuilt for every IR instruction
    // The staging temporary of the instruction (kG575NoTemporary when it has none) and the
    // channels of it that the instruction's case wrote.
    uint32_t staging = kG575NoTemporary;
    uint32_t stagingWritten = 0;
    // Whether fragment colour writes go to the broadcast temporary (g575BroadcastsColor, the
    // same for the whole translation: set before the walk), and the channels of it that the
    // instruction wrote.
    bool broadcasting = false;
    uint32_t broadcastWritten = 0;
    // Host instructions the case consumed beyond its own (0 for all but merging cases).
    uint32_t consumed = 0;
    uint32_t declaredTextureUnits = 0; // for setupTextureResource
    // The counter temporaries of the open REP loops, innermost last: each is held until its
    // ENDREP, so the loop body's scratch temporaries never take it.
    uint32_t repeatCounters[kG575ScratchTemporaries] = {};
    uint32_t repeatDepth = 0;
    LabelData* labels = nullptr;
    G575ClipPlane clipPlanes[kG575ClipPlanes] = {};
};

// Translates t.instruction: reserves the staging temporary when the instruction takes one,
// runs the opcode's case, then the closing move from the staging temporary (releasing it)
// and the copies of the broadcast temporary into every enabled draw buffer. Sets t.consumed.
// False when the translation fails.
bool g575TranslateInstruction(G575Translation& t);

// The driver's pre-scan: FTR; the unit and target of every texture instruction, found as
// setupTextureResource finds them but neither counted nor declared: rectangle units, and the
// unit of every shadow-sampling instruction in the variant's shadow-unit list (gfxAllocMem);
// and every BRA and CAL target into t.labels. False for a malformed texture instruction
// (diagnostic printed) or without memory.
bool g575PrescanInstructions(G575Translation& t, G575ConstantPrescan& prescan);
// The driver's walk: every host instruction in turn (t.instruction), a label instruction
// before each branch target, the shader id updated and the instruction translated unless its
// write is dropped. False when the translation fails.
bool g575TranslateInstructions(G575Translation& t);

// One opcode case.
typedef bool (*G575OpcodeCase)(G575Translation& t);

// How the translator handles a host opcode.
enum G575OpcodeHandling : uint32_t
{
    kG575OpcodeTranslated = 0, // a case emits its IR
    kG575OpcodeNoIR,           // ignored: no IR, only the closing steps
    kG575OpcodeUnsupported,    // the translation fails
};
G575OpcodeHandling g575OpcodeHandling(uint32_t opcode);
// The case of a host opcode; opcodes above the last fail as unsupported.
G575OpcodeCase g575OpcodeCase(uint32_t opcode);

// ----- helpers of the opcode cases -----

// An opcode token: the opcode and, for compare-select, the comparison; all else zero.
GHAL3D::SShaderOpcodeToken
g575Opcode(GHAL3D::SHADER_OPCODE opcode,
           GHAL3D::SHADER_COMPARISON comparison = GHAL3D::SHADER_COMPARISON_NONE);
// Builds the IR instruction from the token, the destination (null: none) and one to five
// sources and adds it to the shader; records the channels it writes of the staging and the
// broadcast temporary. False when it cannot be built or added.
bool g575Emit(G575Translation& t, GHAL3D::SShaderOpcodeToken opcode,
              const shdrDestinationRegister* destination,
              std::initializer_list<const shdrSourceRegister*> sources);

// The result register R: every channel of the staging temporary (saturated on request), or
// the host destination (its mask and saturate bit, saturated on request).
bool g575ResultRegister(G575Translation& t, shdrDestinationRegister& record, bool saturate = false);
// The host destination D[offset], or with kG575OperandChannel D.ch(channel).
inline bool g575HostDestination(G575Translation& t, shdrDestinationRegister& record,
                                uint32_t offset, int32_t channel = 0, uint32_t flags = 0)
{
    return initDestinationRegister(record, t.instruction, t.info, offset, channel, flags);
}
// Host source n (0 = S0) with a register offset, the channel or swizzle argument and the
// builder flags of initSourceRegister.
inline bool g575HostSource(G575Translation& t, shdrSourceRegister& record, uint32_t n,
                           uint32_t offset = 0, uint32_t c = 0, uint32_t flags = 0)
{
    return initSourceRegister(record, t.instruction, t.info, 2 + n, offset, c, flags);
}
// The word of host source n; false (diagnostic printed) when the instruction has none.
bool g575HostSourceWord(G575Translation& t, uint32_t n, G575PPSourceWord& word);
// Immediates: one value used by every channel, or four values x first (bit patterns).
void g575Immediate(shdrSourceRegister& record, uint32_t bits);
void g575Immediate(shdrSourceRegister& record, uint32_t x, uint32_t y, uint32_t z, uint32_t w);
uint32_t g575FloatBits(float value);

// n + 1 consecutive scratch temporaries; false when no block is free (the translation then
// fails).
bool g575Scratch(G575Translation& t, uint32_t& temporary, uint8_t n = 0);
void g575Release(G575Translation& t, uint32_t temporary);

// The dot product over the first size + 1 components (size 1 to 3: IR 15, 16, 17); opcode 0,
// which has no operands, for any other size.
GHAL3D::SHADER_OPCODE g575DotOpcode(uint32_t size);

// Register offset i of a host operand that is a matrix (its column-count field not 0), else 0.
inline uint32_t g575MatrixOffset(uint32_t columns, uint32_t i)
{
    return columns > 1 ? i : 0;
}

// ----- cases -----

// Move and simple unary opcodes.
bool g575CaseMove(G575Translation& t);
bool g575CaseUnary(G575Translation& t); // ABS FRC FLR NOT SQT RSQ RCP RAD DEG INVERSESQRT
bool g575CaseCeiling(G575Translation& t);
bool g575CaseDerivativeWidth(G575Translation& t);
bool g575CaseSign(G575Translation& t);

// Exponential, logarithm, reduction and lighting opcodes (g575_shadermath.cpp) and the
// trigonometric opcodes (g575_shadertrigonometry.cpp).
bool g575CaseExponent2(G575Translation& t);  // EX2
bool g575CaseLogarithm2(G575Translation& t); // LG2, with the gamma power rewrite
bool g575CaseExponent(G575Translation& t);   // EXP
bool g575CaseLogarithm(G575Translation& t);  // LOG
bool g575CaseLighting(G575Translation& t);   // LIT
bool g575CaseAny(G575Translation& t);
bool g575CaseAll(G575Translation& t);
bool g575CaseLength(G575Translation& t);
bool g575CaseNormalize(G575Translation& t);
bool g575CaseTrigonometric(G575Translation& t); // SCS SIN COS
bool g575CaseTangent(G575Translation& t);
bool g575CaseArcSine(G575Translation& t);
bool g575CaseArcCosine(G575Translation& t);
bool g575CaseArcTangent(G575Translation& t); // one or two sources

// Arithmetic and matrix opcodes.
bool g575CaseBinary(G575Translation& t); // ANL ORL DP3 DP4 DPH MIN MAX XPD POW LRP MAD EXPE
bool g575CaseDot(G575Translation& t);
bool g575CaseModulo(G575Translation& t);
bool g575CaseAbsoluteDifference(G575Translation& t);
bool g575CaseClamp(G575Translation& t);
bool g575CaseNaturalLogarithm(G575Translation& t);
bool g575CaseAddSubtract(G575Translation& t);
bool g575CaseDivide(G575Translation& t);
bool g575CaseComponentProduct(G575Translation& t);
bool g575CaseMultiply(G575Translation& t);
// Whether MUL writes its result through R (forms 1, 2a and 2b) rather than writing host
// registers directly (matrix products and scalar-with-matrix products).
bool g575MultiplyWritesResult(const G575PPInstruction& instruction);

// Texture opcodes (g575_shadersampling.cpp).
bool g575CaseSample(G575Translation& t);               // TEX TXL
bool g575CaseSampleProjective(G575Translation& t);     // TXP TXPL
bool g575CaseSampleBias(G575Translation& t);           // TXB
bool g575CaseSampleProjectiveBias(G575Translation& t); // TXPB

// Flow control, discard, derivatives, address loads and the fixed transform
// (g575_shaderflow.cpp).
bool g575CaseFlowControl(G575Translation& t); // RET BRK CONT ELSE ENDIF WHILE ENDWHILE IF
bool g575CaseCall(G575Translation& t);
bool g575CaseRepeat(G575Translation& t);
bool g575CaseEndRepeat(G575Translation& t);
bool g575CaseDiscard(G575Translation& t);
bool g575CaseDerivative(G575Translation& t); // DDX DDY
bool g575CaseAddressLoad(G575Translation& t);
bool g575CaseFixedTransform(G575Translation& t);

// Comparison, selection and built-in functions (g575_shadercompare.cpp).
bool g575CaseSetOnCompare(G575Translation& t); // SGE SGT SLE SLT CMP
bool g575CaseEquality(G575Translation& t);     // SEQ SNE
bool g575CaseSelect(G575Translation& t);
bool g575CaseDepositSelect(G575Translation& t);
bool g575CaseConvert(G575Translation& t);
bool g575CaseExtendedSwizzle(G575Translation& t);
bool g575CaseDistanceVector(G575Translation& t);
bool g575CaseReflect(G575Translation& t);
bool g575CaseFaceForward(G575Translation& t);
bool g575CaseDistance(G575Translation& t);
bool g575CaseSmoothStep(G575Translation& t);
bool g575CaseRefract(G575Translation& t);
