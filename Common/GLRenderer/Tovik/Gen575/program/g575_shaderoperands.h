// g575_shaderoperands.h: the operand and instruction builders of the program translator and
// its scratch temporaries.
//
// The translator never writes shader IR tokens by hand. It describes every IR operand in an
// operand record, fills the records from host operand words with the operand builders, and
// turns an opcode token and records into a GHAL3D::CShaderInstruction with an instruction
// builder; the caller then adds the instruction to the shader.
//
// The operand builders read the host stream only through the program record's reader. Beyond
// what the reader refuses, they bound every register index plus its index offset against the
// table it indexes (attribute and output maps, temporary table, address registers, constant
// binding table); a refusal is a malformed program: the diagnostic line, then false.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/program/g575_ppstream.h"
#include "GHAL3D/shader/CShader.h"
#include "GHAL3D/shader/CShaderInstruction.h"
#include "GHAL3D/shader/SShaderToken.h"

struct ShaderInfoRec;

// Operand record kinds.
enum : uint16_t
{
    kG575OperandDirect = 0,
    kG575OperandIndirect = 1,        // an index register
    kG575OperandIndirectOffset = 2,  // an index register plus an offset
    kG575OperandOffset = 3,          // an offset only
    kG575OperandImmediate = 4,       // immediate values of the first block
    kG575OperandSecondImmediate = 5, // immediate values of the second block
};

// Builder flags.
enum : uint32_t
{
    kG575OperandAbsolute = 1,            // sources: absolute value
    kG575OperandNegate = 2,              // sources: negate (inverts the host's negate bit)
    kG575OperandSaturate = 4,            // destinations: saturate
    kG575OperandSwizzle = 8,             // sources: compose the swizzle with the channel argument
    kG575OperandDestinationSwizzle = 16, // sources: compose with the destination swizzle
    kG575OperandChannel = 32,            // destinations: one channel only
    kG575OperandReplicate = 64,          // sources: replicate one component of the host swizzle
};

struct shdrDestinationRegister
{
    uint16_t kind;   // kG575OperandDirect to kG575OperandOffset
    uint16_t offset; // the indirect offset of kinds 2 and 3
    GHAL3D::SShaderDestinationRegisterToken token;
    GHAL3D::SShaderSourceRegisterToken indirect; // the index register of kinds 1 and 2
};
static_assert(sizeof(shdrDestinationRegister) == 16, "destination record layout");
static_assert(offsetof(shdrDestinationRegister, token) == 4, "destination record layout");
static_assert(offsetof(shdrDestinationRegister, indirect) == 8, "destination record layout");

struct shdrSourceRegister
{
    uint16_t kind;
    // The indirect offset of kinds 2 and 3. Signed: a relatively addressed parameter's own
    // offset may reach below its array's first slot, its index register bringing it back.
    int16_t offset;
    GHAL3D::SShaderSourceRegisterToken token;
    GHAL3D::SShaderSourceRegisterToken indirect;
    uint32_t values[4];       // kind 4, channel x first
    uint32_t secondValues[4]; // kind 5 (label numbers)
};
static_assert(sizeof(shdrSourceRegister) == 56, "source record layout");
static_assert(offsetof(shdrSourceRegister, token) == 8, "source record layout");
static_assert(offsetof(shdrSourceRegister, indirect) == 16, "source record layout");
static_assert(offsetof(shdrSourceRegister, values) == 24, "source record layout");
static_assert(offsetof(shdrSourceRegister, secondValues) == 40, "source record layout");

// Fills the record from the instruction's destination word. `channel` (0-3) is the first
// channel kG575OperandChannel may keep. False (diagnostic printed) for a malformed operand.
bool initDestinationRegister(shdrDestinationRegister& record, const G575PPInstruction& instruction,
                             ShaderInfoRec* info, uint32_t indexOffset, int32_t channel,
                             uint32_t flags);
// Fills the record from word `word` of the instruction (2 is the first source). `c` is the
// channel of kG575OperandReplicate or the swizzle of kG575OperandSwizzle. False (diagnostic
// printed) for a malformed operand.
bool initSourceRegister(shdrSourceRegister& record, const G575PPInstruction& instruction,
                        ShaderInfoRec* info, uint32_t word, uint32_t indexOffset, uint32_t c,
                        uint32_t flags);
// A source record naming IR temporary t; its swizzle is the given one with kG575OperandSwizzle,
// else the identity.
void initSourceRegisterUsingTemporary(shdrSourceRegister& record, uint32_t t, uint32_t swizzle,
                                      uint32_t flags);
// A destination record naming every channel of IR temporary t.
void g575TemporaryDestination(shdrDestinationRegister& record, uint32_t t, bool saturate);
// A source record naming record `index` of the variant's constant binding table where the
// shader reads it: its constant register, or its slot of the stage's constant buffer (0 in a
// vertex program, 4 in a fragment program). False, with the diagnostic line carrying
// `missing`, when the table has no such record or the record is folded into the instructions.
bool initSourceRegisterFromConstant(shdrSourceRegister& record, const ShaderInfoRec* info,
                                    int64_t index, const char* missing = "no constant record");

// Whether a fragment program's colour writes go to the broadcast temporary, to be copied
// into every enabled draw buffer: no draw-buffers option, exactly one declared output and a
// draw-buffer mask (its low eight bits) above 1.
bool g575BroadcastsColor(const ShaderInfoRec* info);

// Initialise the instruction, then set the header, the destination (when given) and sources
// 0 to N - 1. False (diagnostic printed) for a record kind outside its range.
bool initInstruction1(GHAL3D::CShaderInstruction& instruction, GHAL3D::SShaderOpcodeToken opcode,
                      const shdrDestinationRegister* destination, const shdrSourceRegister& s0);
bool initInstruction2(GHAL3D::CShaderInstruction& instruction, GHAL3D::SShaderOpcodeToken opcode,
                      const shdrDestinationRegister* destination, const shdrSourceRegister& s0,
                      const shdrSourceRegister& s1);
bool initInstruction3(GHAL3D::CShaderInstruction& instruction, GHAL3D::SShaderOpcodeToken opcode,
                      const shdrDestinationRegister* destination, const shdrSourceRegister& s0,
                      const shdrSourceRegister& s1, const shdrSourceRegister& s2);
bool initInstruction4(GHAL3D::CShaderInstruction& instruction, GHAL3D::SShaderOpcodeToken opcode,
                      const shdrDestinationRegister* destination, const shdrSourceRegister& s0,
                      const shdrSourceRegister& s1, const shdrSourceRegister& s2,
                      const shdrSourceRegister& s3);
bool initInstruction5(GHAL3D::CShaderInstruction& instruction, GHAL3D::SShaderOpcodeToken opcode,
                      const shdrDestinationRegister* destination, const shdrSourceRegister& s0,
                      const shdrSourceRegister& s1, const shdrSourceRegister& s2,
                      const shdrSourceRegister& s3, const shdrSourceRegister& s4);

// No scratch block is free.
constexpr uint16_t kG575NoTemporary = 0xFFFF;
// The first of n + 1 consecutive scratch temporaries, declared to the shader the first time
// they are used; kG575NoTemporary when no block of that size is free. Every caller fails the
// translation on kG575NoTemporary.
uint16_t allocTemporaryRegister(GHAL3D::CShader* shader, ShaderInfoRec* info, uint8_t n);
// Frees the block that allocTemporaryRegister returned at t; nothing for any other number.
void releaseTemporaryRegister(ShaderInfoRec* info, uint32_t t);
