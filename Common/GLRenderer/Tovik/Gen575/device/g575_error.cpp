// g575_error.cpp: the GL error word and client termination.
//
// The termination routines are kept out of line and distinct, so that the frame of the
// routine that ended the process names the error in the crash report.
#include "Common/GLRenderer/Tovik/Gen575/device/g575_error.h"

#include <cstdio>
#include <cstdlib>

#include "Platform/Kernel/KernelConnection.h"

extern "C" uint32_t glrSetError(GLDContextRec* ctx, uint32_t error)
{
    if (ctx == nullptr)
    {
        return 0;
    }
    const uint32_t previous = ctx->glError;
    if (previous == 0)
    {
        ctx->glError = error;
    }
    return previous;
}

extern "C" uint32_t gldGetError(GLDContextRec* ctx)
{
    if (ctx == nullptr)
    {
        return 0;
    }
    const uint32_t error = ctx->glError;
    ctx->glError = 0;
    return error;
}

namespace
{
[[noreturn]] __attribute__((noinline)) void EndClient(const char* routine)
{
    // One unbuffered write; nothing of the process is flushed or cleaned up.
    std::fprintf(stderr, "%s: ending the client\n", routine);
    std::abort();
}
} // namespace

extern "C" __attribute__((noinline)) void glrReturnContextErrorKillClient(void)
{
    EndClient("glrReturnContextErrorKillClient");
}

extern "C" __attribute__((noinline)) void glrReturnObjectErrorKillClient(void)
{
    EndClient("glrReturnObjectErrorKillClient");
}

extern "C" __attribute__((noinline)) void glrReturnTextureErrorKillClient(void)
{
    EndClient("glrReturnTextureErrorKillClient");
}

extern "C" __attribute__((noinline)) void glrReturnCmdBufferEror(void)
{
    EndClient("glrReturnCmdBufferEror");
}

extern "C" __attribute__((noinline)) void glrReturnUnexpectedKillClient(uint32_t code)
{
    // Callers pass the kernel's result of the failed method: its name goes beside the number.
    const char* name = GfxKernelResultName(static_cast<int32_t>(code));
    if (name != nullptr)
    {
        std::fprintf(stderr,
                     "glrReturnUnexpectedKillClient: code 0x%x (kernel result: %s): ending the "
                     "client\n",
                     code, name);
    }
    else
    {
        std::fprintf(stderr, "glrReturnUnexpectedKillClient: code 0x%x: ending the client\n", code);
    }
    std::abort();
}

extern "C" void glrKillClient(uint32_t kind)
{
    switch (kind)
    {
    case kG575KillContext:
        glrReturnContextErrorKillClient();
    case kG575KillObject:
        glrReturnObjectErrorKillClient();
    case kG575KillTexture:
        glrReturnTextureErrorKillClient();
    case kG575KillCommandBuffer:
        glrReturnCmdBufferEror();
    default:
        glrReturnUnexpectedKillClient(kind);
    }
}
