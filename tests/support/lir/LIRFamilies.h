// LIRFamilies.h: the table through which instruction families plug into the LIR builder and
// the LIR dump.
//
// One row per instruction kind that has a class of its own. Adding a family is one row in
// LIRFamilies.cpp:
//   - Make creates the family's instruction for a description's opcode, execution size and
//     flag byte through the family's own Create (the class decides the operand shape; the
//     builder fills in the registers afterwards). Null: the family cannot be made from a
//     description, and its kind is built as a test instruction;
//   - OpcodeName names an instruction of the family in dumps ("COPYREG"); null prints
//     "op<N>" with N from Opcode;
//   - Opcode gives its opcode number (for the fallback name and for tests);
//   - Modifiers, when not null, adds what the base class does not know: text before and after
//     a register source (negate, absolute value) and marks of the instruction (saturate).
// A kind without a row is built as a lirtest::CTestInstruction and dumped by its opcode.
#pragma once

#include <string>
#include <vector>

#include "G4HDL/Platform.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"

namespace lirtest
{
struct Ins;

// What a family adds to the dump line of one instruction.
struct SModifierText
{
    // Indexed by register-source number; empty strings add nothing.
    std::vector<std::string> sourcePrefix;
    std::vector<std::string> sourceSuffix;
    // Marks appended to the line's brace list.
    std::vector<std::string> marks;
};

struct SFamily
{
    GHAL3D::GEN4_LIR_INSTRUCTION_TYPE kind;
    const char* description;
    GHAL3D::RETVAL (*Make)(PLATFORM platform, const Ins& description,
                           GHAL3D::CGen4LIRInstruction*& out);
    const char* (*OpcodeName)(const GHAL3D::CGen4LIRInstruction& instruction);
    unsigned int (*Opcode)(const GHAL3D::CGen4LIRInstruction& instruction);
    void (*Modifiers)(const GHAL3D::CGen4LIRInstruction& instruction, SModifierText& text);
};

// The family of the kind, or null when the kind has none.
const SFamily* FindFamily(GHAL3D::GEN4_LIR_INSTRUCTION_TYPE kind);
} // namespace lirtest
