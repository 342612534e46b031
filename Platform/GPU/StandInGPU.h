// StandInGPU.h: the stand-in GPU, which executes the command buffers the stand-in kernel
// completes.
//
// Turned on (EnableExecution), the kernel hands it every buffer whose timestamp its GPU
// timeline completes. It walks the buffer's commands from byte 64 as the listing does, between
// the tokens and patch headers of the buffer's walked chain, with the same command table
// (CommandTable.h); a patch header or token announces the command that follows it, and the GPU
// resolves that command's addresses as the kernel would patch them, through the token's kernel
// handles to the kernel's objects, GPU-visible ranges and drawable surfaces (GpuMemoryView).
//
// What the GPU does not model (a command, a unit setting, a message) ends the buffer's
// execution with an error in the kernel's execution record: "0xOOOO <command name>: <reason>";
// it never guesses. Two settings are drawn as if they were off instead, each stated where it
// is read: dithering (GpuColourCalculator.h: colours are stored rounded to nearest) and the
// coverage of antialiased lines (GpuWindower.h: every pixel of a line is fully covered), whose
// rules the records do not give. A buffer whose chain walk found a fault is not run (the
// kernel's record says so).
#pragma once

#include <string>

#include "Platform/Kernel/KernelControl.h"

namespace PlatformGPU
{
// Sets (or clears) the kernel's executor: buffers taken back from now on are executed when
// they complete. Kernel Reset() turns execution off again.
void EnableExecution(bool on);

// Executes one buffer against a view of the kernel's memory; the outcome goes into `record`
// (an empty error: the buffer ran to its end token). The kernel's executor calls it; tests call
// it on a view of their own.
void ExecuteBuffer(const PlatformKernel::SubmittedBuffer& buffer,
                   PlatformKernel::GpuMemoryView& memory, PlatformKernel::ExecutionRecord& record);
// The depth-count register of a service's GPU: the samples that have passed the depth and
// stencil tests (without a depth buffer every test passes: every covered pixel of a primitive
// that is drawn counts), which a pipe control's depth-count write stores. It starts at 0 and lives
// across buffers; turning execution on or off sets it back to 0. SetDepthCount stands for the
// samples drawn before the next buffer runs (a test's control).
uint64_t DepthCount(uint32_t service);
void SetDepthCount(uint32_t service, uint64_t count);
void ResetDepthCounts();
} // namespace PlatformGPU
