// g575_error.h: the context's GL error word, and the ending of the client when the kernel
// reports an error the driver cannot recover from.
#pragma once

#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "tSTD/Export.h"

// Kinds of unrecoverable error passed to glrKillClient.
enum : uint32_t
{
    kG575KillContext = 1,
    kG575KillObject = 2,
    kG575KillTexture = 3,
    kG575KillCommandBuffer = 4,
};

extern "C"
{
    // Records a GL error unless one is already pending; returns the word's previous value.
    GFX_EXPORT uint32_t glrSetError(GLDContextRec* ctx, uint32_t error);
    // Returns the pending GL error (0 for none) and clears it.
    GFX_EXPORT uint32_t gldGetError(GLDContextRec* ctx);

    // Ends the client process through the termination routine of `kind` (any other kind is
    // unexpected, with the kind as its code). Callers pass the kernel's result of the failed
    // method. Never returns.
    [[noreturn]] GFX_EXPORT void glrKillClient(uint32_t kind);
    // The termination routines: each ends the process at once, abnormally and without
    // clean-up, so that the routine (and the code) shows in the crash report. Each writes one
    // line naming itself to standard error first.
    [[noreturn]] GFX_EXPORT void glrReturnContextErrorKillClient(void);
    [[noreturn]] GFX_EXPORT void glrReturnObjectErrorKillClient(void);
    [[noreturn]] GFX_EXPORT void glrReturnTextureErrorKillClient(void);
    [[noreturn]] GFX_EXPORT void glrReturnCmdBufferEror(void);
    [[noreturn]] GFX_EXPORT void glrReturnUnexpectedKillClient(uint32_t code);
}
