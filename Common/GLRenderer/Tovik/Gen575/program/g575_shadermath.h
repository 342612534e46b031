// g575_shadermath.h: small operand helpers shared by the expansions that compute with scratch
// temporaries: the exponential, logarithm, trigonometric, reduction and lighting cases, the
// gamma power rewrite and the code added for GL state the program does not see.
//
// The expansions name their values by temporary and channel far more often than by host
// operand; these helpers build those records in one expression each.
#pragma once

#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/program/g575_shadertranslation.h"

// Every channel of temporary t, read with the identity swizzle and the builder flags
// (kG575OperandNegate, kG575OperandAbsolute).
inline shdrSourceRegister g575TemporarySource(uint32_t t, uint32_t flags = 0)
{
    shdrSourceRegister record;
    initSourceRegisterUsingTemporary(record, t, 0, flags & ~uint32_t(kG575OperandSwizzle));
    return record;
}

// Channel c (0 x to 3 w) of temporary t in every channel.
inline shdrSourceRegister g575TemporaryChannel(uint32_t t, uint32_t c, uint32_t flags = 0)
{
    shdrSourceRegister record;
    initSourceRegisterUsingTemporary(record, t, (c & 3u) * 0x55u, flags | kG575OperandSwizzle);
    return record;
}

// Temporary t written in the channels of `mask` (x 1, y 2, z 4, w 8), saturate off.
inline shdrDestinationRegister g575TemporaryMask(uint32_t t, uint32_t mask = 0xF)
{
    shdrDestinationRegister record;
    g575TemporaryDestination(record, t, false);
    record.token.SetWriteMask(GHAL3D::SShaderWriteMask(mask & 0xFu));
    return record;
}

// A one-component immediate: the value's bits in every channel.
inline shdrSourceRegister g575Constant(uint32_t bits)
{
    shdrSourceRegister record;
    g575Immediate(record, bits);
    return record;
}

// n scratch temporaries, one allocation each, in order (the first is temporaries[0]). False
// when the pool has no free temporary left: the translation then fails.
inline bool g575ScratchEach(G575Translation& t, uint32_t* temporaries, uint32_t n)
{
    for (uint32_t k = 0; k < n; ++k)
    {
        if (!g575Scratch(t, temporaries[k]))
        {
            return false;
        }
    }
    return true;
}

// Releases what g575ScratchEach took, the last-allocated first.
inline void g575ReleaseEach(G575Translation& t, const uint32_t* temporaries, uint32_t n)
{
    while (n > 0)
    {
        g575Release(t, temporaries[--n]);
    }
}

// The gamma power rewrite, tried by LG2 before its own translation: when the instruction
// starts the nine-instruction run that raises x, y and z of a register to the power 2.2
// through logarithms, and the run computes exactly that (see g575_shadergamma.cpp), its first
// seven instructions become a polynomial evaluation and `rewritten` is set, with the driver's
// counters stepping over the six it consumed. Otherwise nothing is emitted. False when an
// instruction cannot be built or added, or no scratch temporary is left.
bool g575GammaPowerRewrite(G575Translation& t, bool& rewritten);
