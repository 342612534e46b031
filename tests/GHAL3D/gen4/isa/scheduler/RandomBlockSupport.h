// RandomBlockSupport.h: seeded random straight-line EU code for the scheduler's tests, made
// only of what the EU interpreter runs, and the register state such code starts from.
//
// The instructions: moves, float adds and multiplies (which write the accumulator
// implicitly), logic operations and shifts on dwords, compares into f0.0 or f0.1, predicated
// moves, adds and selects, accumulator chains (an add whose implicit accumulator write a mac
// and a move from acc0 read, sometimes with an independent logic operation inside), math-box
// sends from a message register, and OWord block writes and reads of the data port with their
// headers. Accumulator chains are kept as code generation keeps them: contiguous, their
// first instruction never writing the register the instruction before it wrote, and no
// accumulator read outside a chain. Registers come from a small pool, so dependences are
// frequent.
//
//   CEUImageBuilder b(7);
//   RandomBlocks gen(seed);
//   gen.Append(b, 24);               // 24 instructions or a little more (a chain stays whole)
//   CEUInterpreter eu(7);
//   eu.Load(b.Code());
//   gen.LoadState(eu);                // the registers and the scratch array the code reads
#pragma once

#include <cstdint>
#include <vector>

#include "support/eu/EUImageBuilder.h"
#include "support/eu/EUInterpreter.h"

namespace gfxtest
{
class RandomBlocks
{
public:
    explicit RandomBlocks(uint32_t seed) : m_State(seed * 2654435761u + 1), m_Seed(seed) {}

    // Appends at least count instructions to the builder.
    void Append(CEUImageBuilder& b, unsigned int count);
    // Every general register from the seed (floats between -8 and 8 where the code reads
    // floats), the message registers zero, a zeroed 4096-byte scratch array.
    void LoadState(CEUInterpreter& eu) const;

    // The next number below n.
    unsigned int Below(unsigned int n);

private:
    unsigned int DataRegister();
    unsigned int FreshDestination();
    void Emit(CEUImageBuilder& b, unsigned int kind);

    uint32_t m_State;
    uint32_t m_Seed;
    unsigned int m_LastDestination = 0;
};
} // namespace gfxtest
