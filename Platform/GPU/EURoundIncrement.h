// EURoundIncrement.h: gfxtest::RoundWithIncrement, the one rule for a rounding under the
// round-increment condition (conditional modifier 7), shared by the EU interpreter and the
// LIR evaluator so that the two read the same instruction alike.
//
// A rounding under the condition writes a value and, per channel, sets the flag where an
// increment of 1.0 is still due; the predicated add of 1.0 that follows completes it. The
// rule: where the exact rounding lies above the value rounded down (and is not zero, whose
// sign an add could not give back), the value written is the exact rounding less 1.0 and the
// flag is set; everywhere else (integers, infinities, NaN, rounding down, a zero result) the
// value written is the exact rounding and the flag is clear. Written value plus the increment
// is then the exact rounding in every case, bit for bit.
#pragma once

#include <cmath>

namespace gfxtest
{
enum EURounding
{
    EU_ROUND_UP,      // rndu, toward +infinity
    EU_ROUND_DOWN,    // rndd, toward -infinity
    EU_ROUND_EVEN,    // rnde, to nearest, ties to even
    EU_ROUND_TO_ZERO, // rndz
};

struct SRoundIncrement
{
    float Value = 0.0f;     // what the rounding writes
    bool Increment = false; // the flag: 1.0 still to be added
};

inline float ExactRounding(EURounding rounding, float x)
{
    switch (rounding)
    {
    case EU_ROUND_UP:
        return std::ceil(x);
    case EU_ROUND_DOWN:
        return std::floor(x);
    case EU_ROUND_EVEN:
        return std::nearbyint(x); // the default rounding mode: ties to even
    default:
        return std::trunc(x);
    }
}

inline SRoundIncrement RoundWithIncrement(EURounding rounding, float x)
{
    SRoundIncrement r;
    const float exact = ExactRounding(rounding, x);
    r.Increment = exact > std::floor(x) && exact != 0.0f;
    r.Value = r.Increment ? exact - 1.0f : exact;
    return r;
}
} // namespace gfxtest
