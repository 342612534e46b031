// LIRUniformPrograms.h: the shorthands the programs of UniformPassPrograms (LIRPassPrograms.h)
// are written with, for the tests of the passes on thread-uniform values and constant-buffer
// loads. e is the execution size; a value takes Width(e) registers (one at 8 channels or
// fewer).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRPassDriver.h"

namespace lirtest
{
// A data-movement instruction of the opcode.
Ins DM(unsigned int opcode, unsigned int executionSize);
// Registers of one value at the execution size.
unsigned int Width(unsigned int executionSize);
// A value that differs from channel to channel: payload register 1 on, never register 0
// alone, which holds the thread's header and so counts as the same in every channel.
Reg Varying(unsigned int executionSize);
// A scattered load of component `component` of constant `offset` of the buffer into every
// channel.
Ins ScatteredLoad(unsigned int destination, unsigned int buffer, unsigned int offset,
                  unsigned int component, unsigned int e);
// The same at constant offset + the byte index the register holds.
Ins IndexedLoad(unsigned int destination, unsigned int buffer, unsigned int offset,
                unsigned int component, unsigned int index, unsigned int e);
// The byte index of a constant index: base * scale (a channel-serial integer multiply).
Ins IndexMultiply(unsigned int destination, unsigned int base, unsigned int scale, unsigned int e);
// A channel-serial move of the immediate, and a channel-serial two-source operation.
Ins MoveImmediate(unsigned int destination, uint32_t value, unsigned int e);
Ins CSOp(unsigned int opcode, unsigned int destination, unsigned int a, unsigned int b,
         unsigned int e);
// Constants offset and offset + 1 into one register, as the grouping of scattered loads makes
// them.
Ins BlockLoad(unsigned int destination, unsigned int buffer, unsigned int offset);
// A channel-parallel dual load of `size` constants from offset + the byte index the register
// holds in each half.
Ins DualLoad(unsigned int destination, unsigned int size, unsigned int buffer, int offset,
             unsigned int index);
// A saturating channel-serial float move.
Ins Fmov(unsigned int destination, unsigned int source, unsigned int e);

// Every instruction of the driver's main function, one dump line each (DumpInstruction), in
// block order; and of those the lines that start with the text.
std::vector<std::string> Lines(const CPassDriver& driver);
std::vector<std::string> Lines(const CPassDriver& driver, const std::string& start);
} // namespace lirtest
