// KernelMethods.h: the stand-in kernel's method and memory-type tables. Private to
// Platform/Kernel.
//
// Every method of every connection kind has one table entry with its exact scalar counts and
// structure sizes; the service refuses a call whose counts differ before any handler runs.
// A method whose handler is null is known but not carried out yet: it is refused with
// kGfxKernelErrorNotBuilt. Adding a method is adding (or completing) its entry and writing its
// handler; nothing else changes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/Kernel/ContextRecords.h"
#include "Platform/Kernel/KernelState.h"

namespace PlatformKernel
{
// The arguments of one call, already checked against the method's entry: every pointer
// whose count is non-zero is valid for that count.
struct MethodCall
{
    const uint64_t* in;
    uint32_t inCount;
    const uint8_t* inStruct;
    size_t inSize;
    uint64_t* out;
    uint32_t outCount;
    uint8_t* outStruct;
    size_t outSize;
    uint32_t method;
};

// Carries out a method under the kernel lock. Returns 0 or a kernel result; a handler that
// fails writes no output.
using MethodHandler = int32_t (*)(KernelState& kernel, Connection& connection,
                                  const MethodCall& call);

struct MethodEntry
{
    uint32_t kind;
    uint32_t method;
    uint32_t inScalars;
    uint32_t outScalars;
    uint32_t inStructSize;
    uint32_t outStructSize;
    MethodHandler handler; // null: not carried out yet
    const char* name;
};

// Fills freshly mapped (zeroed) memory of a type; null when zeroed memory is all it needs.
using MemoryInitializer = void (*)(KernelState& kernel, Connection& connection, uint8_t* data,
                                   uint64_t size);

struct MemoryTypeEntry
{
    uint32_t kind;
    uint32_t type;
    uint64_t size;
    MemoryInitializer initialize;
    const char* name;
};

const MethodEntry* FindMethod(uint32_t kind, uint32_t method);
const MemoryTypeEntry* FindMemoryType(uint32_t kind, uint32_t type);

// The whole tables, for tests that walk them.
const MethodEntry* MethodTable(size_t& count);

constexpr uint64_t kPageSize = 4096;

// Share-group handlers (ShareGroupMethods.cpp).
int32_t ShareGroupStart(KernelState& kernel, Connection& connection, const MethodCall& call);
int32_t ShareGroupDeviceConfiguration(KernelState& kernel, Connection& connection,
                                      const MethodCall& call);
int32_t ShareGroupSurfaceFormat(KernelState& kernel, Connection& connection,
                                const MethodCall& call);
int32_t ShareGroupWaitTimestamp(KernelState& kernel, Connection& connection,
                                const MethodCall& call);
int32_t ShareGroupCreateObject(KernelState& kernel, Connection& connection, const MethodCall& call);
int32_t ShareGroupReleaseObject(KernelState& kernel, Connection& connection,
                                const MethodCall& call);
int32_t ShareGroupPageOff(KernelState& kernel, Connection& connection, const MethodCall& call);
int32_t ShareGroupStatusPage(KernelState& kernel, Connection& connection, const MethodCall& call);

// Context handlers (ContextMethods.cpp).
int32_t ContextSetDrawable(KernelState& kernel, Connection& connection, const MethodCall& call);
int32_t ContextAttachDrawable(KernelState& kernel, Connection& connection, const MethodCall& call);
int32_t DisplayFullScreenMode(KernelState& kernel, Connection& connection, const MethodCall& call);
int32_t ContextWaitIdle(KernelState& kernel, Connection& connection, const MethodCall& call);
int32_t ContextWaitTimestamp(KernelState& kernel, Connection& connection, const MethodCall& call);
int32_t ContextReadBack(KernelState& kernel, Connection& connection, const MethodCall& call);
int32_t ContextReclaim(KernelState& kernel, Connection& connection, const MethodCall& call);
int32_t ContextNewVertexBuffer(KernelState& kernel, Connection& connection, const MethodCall& call);
int32_t ContextNextCommandBuffer(KernelState& kernel, Connection& connection,
                                 const MethodCall& call);
int32_t ContextMakeGPUVisible(KernelState& kernel, Connection& connection, const MethodCall& call);
int32_t ContextReleaseGPUVisible(KernelState& kernel, Connection& connection,
                                 const MethodCall& call);
int32_t ContextWorkaroundTable(KernelState& kernel, Connection& connection, const MethodCall& call);
int32_t ContextHardwareStateValue(KernelState& kernel, Connection& connection,
                                  const MethodCall& call);
// Methods 1, 2, 8, 9, 10, 14 and 15: parameters of the context the kernel keeps.
int32_t ContextKeepParameter(KernelState& kernel, Connection& connection, const MethodCall& call);
} // namespace PlatformKernel
