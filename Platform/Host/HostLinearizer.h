// HostLinearizer.h: the stand-in host's program linearizer, which rewrites a program stream
// into a new stream of the same form, and its free operation for the streams it made.
//
// The entries have C linkage and default visibility: the process that hosts the plug-in
// provides them, and the plug-in binds to them when it is loaded. This stand-in rewrites
// nothing: a stream it returns is a copy of its input. It records every call, and every free
// of a stream it did not make (or made and already freed) is recorded as a foreign free and
// otherwise ignored, so tests can show that the driver frees exactly what it got. A test can
// script a call to fail and rewrite the copies it returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "Platform/Host/HostProgram.h"

#define GFX_HOST_API __attribute__((visibility("default")))

extern "C"
{
    // A new stream for `stream` (of `bytes` bytes) under the option words, with its size at
    // `outBytes`; null (and 0) when there is none.
    GFX_HOST_API PPStream* gfxHostLinearizeProgram(const PPStream* stream, uint64_t bytes,
                                                   uint32_t options, uint64_t* outBytes);
    // Frees a stream gfxHostLinearizeProgram returned; nothing for null.
    GFX_HOST_API void gfxHostFreeLinearizedProgram(PPStream* stream);
}

namespace PlatformHost
{
struct LinearizeCall
{
    const PPStream* input;
    uint32_t options;
    const PPStream* result;
};

// Forgets every call; streams still outstanding are freed.
void ResetLinearizer();
std::vector<LinearizeCall> LinearizeCalls();
// Streams freed through gfxHostFreeLinearizedProgram, in order.
std::vector<const PPStream*> LinearizerFrees();
// Streams made and not yet freed.
size_t OutstandingLinearized();
// Frees of null are not counted; frees of anything the linearizer does not hold are.
size_t ForeignLinearizerFrees();
// Called on every free of a stream the linearizer holds, before it is freed (none after a
// reset).
void SetLinearizerFreeObserver(std::function<void(const PPStream*)> observer);
// Scripted failures (none after a reset): the call of index `call` (0 = the first since the
// reset), and every call with the option word `options`, return no stream. A failed call is
// logged with a null result.
void FailLinearizeCall(size_t call);
void FailLinearizeOptions(uint32_t options);
// Rewrites every copy before it is returned: the transform gets the copy's words (which it may
// change, shorten or lengthen) and the option word. None after a reset.
void SetLinearizerTransform(
    std::function<void(std::vector<_PPStreamToken>& words, uint32_t options)> transform);
} // namespace PlatformHost
