// CGen4CPALUFoldingSources.h: what the channel-parallel folds share: the values of the
// known value sources, read channel by channel through the register-immediate map, and the
// turning of folded channel values into a move of an immediate.
#pragma once

#include <cstdint>

#include "GHAL3D/gen4/lir/instructions/CGen4CPALUInstruction.h"

namespace GHAL3D
{
namespace CPALUFolding
{
// Up to four value sources of four channels; channels outside the mask hold 0.
struct SSources
{
    static constexpr unsigned int kMax = 4;
    uint32_t values[kMax][4] = {};
    bool known[kMax] = {};
    unsigned int count = 0; // value sources looked at
    unsigned int knownCount = 0;
};

// Reads every value source in the channels of the mask, each channel through its swizzle
// selector, in the type with the source's modifiers. A source is known when it is found in
// every channel of the mask; an unknown one stops at its first missing channel. A
// replicated source reads another channel than its swizzle names and is never taken as
// known. The first failing look-up is returned.
RETVAL Read(const CGen4CPALUInstruction& in, uint32_t mask, unsigned int type,
            const CGen4RegImmedMap* map, SSources& sources);

// The folded values r (channels of the mask) as a replacement for destination d: a MOV_I when
// uniform, else for a float result a VFMOV_I when all four pack. built tells whether a rewrite
// was asked for; the result is its result, or 1.
RETVAL Replace(const CGen4CPALUInstruction& in, CGen4LIRInstruction*& out, uint32_t mask,
               const uint32_t* r, unsigned int d, bool floatResult, bool& built);
} // namespace CPALUFolding
} // namespace GHAL3D
