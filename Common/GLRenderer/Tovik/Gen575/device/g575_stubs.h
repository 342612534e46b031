// g575_stubs.h: entries the driver exports but does not offer: the compute interface, whose
// every entry fails or does nothing at once, the framebuffer reclaim and discard entries, and
// the empty hooks glrNoop and glrDebugPoint.
//
// The host calls these with arguments of its own; none is read, so each is declared without
// parameters (with C linkage a caller may pass arguments to such a function).
#pragma once

#include <cstdint>

#include "tSTD/Export.h"

// The failure result of the compute entries.
constexpr uint32_t kG575ComputeFailure = 0xFFFFFFFFu;

// X(entry): compute entries that return kG575ComputeFailure.
#define G575_COMPUTE_FAILING_ENTRIES(X)                                                            \
    X(gldCreateComputeContext)                                                                     \
    X(gldDestroyComputeContext)                                                                    \
    X(glrCompOpenDevice)                                                                           \
    X(glrCompCloseDevice)                                                                          \
    X(glrCompGetDeviceConfig)                                                                      \
    X(glrCompCreateFence)                                                                          \
    X(glrCompCreateStream)                                                                         \
    X(glrCompDeleteStream)                                                                         \
    X(glrCompFinishStream)                                                                         \
    X(glrCompReadStream)                                                                           \
    X(glrCompWriteStream)                                                                          \
    X(glrCompCopyStream)                                                                           \
    X(glrCompGetImageFormats)                                                                      \
    X(glrCompLoadBinary)                                                                           \
    X(glrCompGetKernelArgInfo)                                                                     \
    X(glrCompCreateKernel)                                                                         \
    X(glrCompGetKernelInfo)                                                                        \
    X(glrCompDeleteKernel)                                                                         \
    X(glrCompExecuteKernel)                                                                        \
    X(glrCompExecuteNativeKernel)                                                                  \
    X(glrCompEnqueueMarker)                                                                        \
    X(glrCompGetEventStatus)                                                                       \
    X(glrCompWaitForEvent)                                                                         \
    X(glrCompDeleteEvent)                                                                          \
    X(glrCompCreateContext)                                                                        \
    X(glrCompFlush)                                                                                \
    X(glrCompFinish)                                                                               \
    X(glrCompSetContextProperties)                                                                 \
    X(glrCompCreateProgram)                                                                        \
    X(glrCompDeleteProgram)                                                                        \
    X(glrCompBuildProgram)

// X(entry): compute entries that return 0.
#define G575_COMPUTE_ZERO_ENTRIES(X)                                                               \
    X(glrCompCheckTimeStamp)                                                                       \
    X(glrCompTestFence)                                                                            \
    X(glrCompFinishFence)                                                                          \
    X(glrCompGetFenceStatus)                                                                       \
    X(glrCompGetFenceProfilingInfo)                                                                \
    X(glrCompGetKernelNames)

// X(entry): compute entries without a result.
#define G575_COMPUTE_VOID_ENTRIES(X)                                                               \
    X(glrCompDestroyFence)                                                                         \
    X(glrCompDeleteContext)                                                                        \
    X(glrInitializeComputeHardwareState)                                                           \
    X(glrDestroyComputeHardwareState)

extern "C"
{
#define G575_DECLARE_UINT_ENTRY(name) GFX_EXPORT uint32_t name(void);
#define G575_DECLARE_VOID_ENTRY(name) GFX_EXPORT void name(void);
    G575_COMPUTE_FAILING_ENTRIES(G575_DECLARE_UINT_ENTRY)
    G575_COMPUTE_ZERO_ENTRIES(G575_DECLARE_UINT_ENTRY)
    G575_COMPUTE_VOID_ENTRIES(G575_DECLARE_VOID_ENTRY)
#undef G575_DECLARE_UINT_ENTRY
#undef G575_DECLARE_VOID_ENTRY

    // The framebuffer entries that have nothing to do in this driver; both return 0.
    GFX_EXPORT int32_t gldReclaimFramebuffer(void);
    GFX_EXPORT int32_t gldDiscardFramebuffer(void);

    GFX_EXPORT void glrNoop(void);
    GFX_EXPORT void glrDebugPoint(void);
}
