// g575_numbertext.h: numbers as short decimal text and back, without the C library's number
// formatting: glr_dtostr writes a double under a relative precision, glr_strtod reads such text
// back, and pow_10 gives ten to an integer power.
//
// The program listing prints the floating-point literals of a program with glr_dtostr at
// precision 1e-7; glr_strtod has no caller in the driver and serves the host.
#pragma once

#include <cstdint>

#include "tSTD/Export.h"

// The powers of ten that pow_10 multiplies: entry k (0-31) is 10^-(k+1), entry 31 + n (n from 1
// to 32) is 10^n.
extern const double down[64];

extern "C"
{
    // 10^n.
    GFX_EXPORT double pow_10(int32_t n);
    // Writes `value` as decimal text into the `size` bytes at `buffer`: digits until the
    // remaining fraction is within the relative precision (1e-6 for a precision that cannot
    // be used, see the source), an exponent "e" when the decimal exponent is beyond 3 either
    // way, "nan" and "inf" for those values. Returns the address of the NUL it wrote, or null
    // when `size` is below 2 or the text and its NUL do not fit (the buffer then holds part of
    // the text). Never writes past `size` bytes.
    GFX_EXPORT char* glr_dtostr(char* buffer, int32_t size, double value, double precision);
    // Reads a number written as glr_dtostr writes it (an optional sign, digits, an optional
    // fraction, an optional exponent; "n" for NaN, "i" for infinity) from the NUL-terminated
    // text; the first character not read goes to `end` when given. Text without a number
    // reads as 0.
    GFX_EXPORT double glr_strtod(const char* text, char** end);
}
