// Platform.h: the GPU descriptor PLATFORM and the few words every layer above the hardware
// definitions passes around: the result word GHAL3D::RETVAL, the driver-model enumeration
// and the core-family enumeration.
//
// PLATFORM is a plain structure of three 32-bit words, always passed and stored by value; its
// third word, the render-core family, chooses the per-generation classes of every factory
// (3 Gen4_0, 4 Gen4_5, 6 Gen5_5, 7 Gen5_75). The enumerations whose values nothing here
// interprets are declared opaque, with their fixed 32-bit underlying type, so the code that
// names their values can complete them without a second, conflicting definition.
#pragma once

#include <cstdint>

struct PLATFORM
{
    unsigned int FirstWord;  // stored and handed on, read by no factory
    unsigned int SecondWord; // stored and handed on, read by no factory
    unsigned int CoreFamily; // selects the implementation classes
};
static_assert(sizeof(PLATFORM) == 12, "PLATFORM is three 32-bit words");

// Render-core family as a value of its own (the third PLATFORM word).
enum GFXCORE_FAMILY : unsigned int;

namespace GHAL3D
{
// Result of nearly every operation: bit 0 success; 2 a failure a retry cannot mend, 4 flush
// and retry, 8 system memory exhausted, 16 graphics memory exhausted; factories of the EU
// layer answer 10 for an unsupported core family.
typedef unsigned int RETVAL;

enum GHAL3D_DRIVER_MODEL_TYPE : unsigned int;
} // namespace GHAL3D
