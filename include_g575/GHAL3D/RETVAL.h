// RETVAL.h: the named values of GHAL3D::RETVAL, the result word of nearly every operation of
// the hardware abstraction layer, and the one test for success.
//
// The word is a set of bit fields: bit 0 success; bits 1 to 4 single flags; bits 5 to 15 an
// 11-bit field; bits 16 to 18 single flags; bits 19 to 31 a 13-bit field. Callers test bit 0
// only and pass a callee's word on whole. Bits 2 to 4 form a retry protocol: flush the command
// buffer, free system memory (CContext::FreeSystemMemory) or free video memory
// (CContext::FreeVideoMemory), then try again; bit 1 marks a failure a retry cannot mend.
#pragma once

#include "G4HDL/Platform.h"

namespace GHAL3D
{
enum : RETVAL
{
    RETVAL_FAILED = 0x0,               // failure with no reason given
    RETVAL_SUCCESS = 0x1,              // bit 0; a fresh result word starts here
    RETVAL_UNSUPPORTED = 0x2,          // bit 1: unsupported family, invalid or missing object
    RETVAL_FLUSH = 0x4,                // bit 2: flush the command buffer and retry
    RETVAL_OUT_OF_SYSTEM_MEMORY = 0x8, // bit 3: object storage exhausted
    RETVAL_OUT_OF_VIDEO_MEMORY = 0x10, // bit 4: graphics memory exhausted
    RETVAL_HEAP_FULL = 0x10000,        // bit 16: no free block in a graphics heap
    RETVAL_LINEAR_HEAP_FULL = 0x40000, // bit 18: a linear heap or resource stream is full
    // A private resource whose graphics memory was refused: flush, then free video memory.
    RETVAL_PRIVATE_MEMORY_REFUSED = RETVAL_FLUSH | RETVAL_OUT_OF_VIDEO_MEMORY,
    // The state-processor factory's answer for an unsupported core family.
    RETVAL_STATE_PROCESSOR_UNSUPPORTED = RETVAL_UNSUPPORTED | RETVAL_OUT_OF_SYSTEM_MEMORY,
};

inline bool Succeeded(RETVAL result)
{
    return (result & RETVAL_SUCCESS) != 0;
}

// The name of flag bit `bit` of the word, for messages that print a word: bits 0 to 4 and 16 to
// 18 (bit 17 is the state cache's "full", always given with the flush bit); null for the bits
// of the two fields.
inline const char* RetvalFlagName(unsigned int bit)
{
    switch (bit)
    {
    case 0:
        return "success";
    case 1:
        return "unsupported";
    case 2:
        return "flush";
    case 3:
        return "out of system memory";
    case 4:
        return "out of video memory";
    case 16:
        return "heap full";
    case 17:
        return "state cache full";
    case 18:
        return "linear heap full";
    default:
        return nullptr;
    }
}
} // namespace GHAL3D
