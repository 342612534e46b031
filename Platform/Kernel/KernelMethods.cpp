// KernelMethods.cpp: the method and memory-type tables of the stand-in kernel.
//
// Counts are those the driver calls with: sc = 64-bit scalars, B = structure bytes. Methods
// that exchange a record of KernelObjects.h take its size from the record, so the table and
// the handler that copies it cannot disagree. Entries with a null handler are methods whose
// work is not carried out yet; calls with the right counts are refused with
// kGfxKernelErrorNotBuilt (wrong counts are still refused with kGfxKernelErrorBadArguments
// first), so a caller can tell "not there yet" from a misuse.
#include "Platform/Kernel/KernelMethods.h"

#include "Platform/Kernel/KernelObjects.h"

namespace PlatformKernel
{
namespace
{
constexpr uint32_t S = kGfxConnectionShareGroup;
constexpr uint32_t C = kGfxConnectionContext;
constexpr uint32_t D = kGfxConnectionDisplaySurface;

//  kind  method                                  in sc  out sc  in B  out B  handler
const MethodEntry kMethods[] = {
    {S, kGfxShareMethodStart, 0, 0, 0, 0, ShareGroupStart, "start share group"},
    {S, kGfxShareMethodDeviceConfiguration, 0, 5, 0, 0, ShareGroupDeviceConfiguration,
     "device configuration"},
    {S, kGfxShareMethodSurfaceFormat, 1, 3, 0, 0, ShareGroupSurfaceFormat, "surface format"},
    {S, kGfxShareMethodWaitObject, 1, 0, 0, 0, ShareGroupWaitTimestamp, "wait for object"},
    {S, kGfxShareMethodCreateObject, 0, 0, sizeof(GfxKernelObjectDescription),
     sizeof(GfxKernelObjectReply), ShareGroupCreateObject, "create kernel object"},
    {S, kGfxShareMethodReleaseObject, 1, 0, 0, 0, ShareGroupReleaseObject, "release kernel object"},
    {S, kGfxShareMethodPageOff, 0, 0, sizeof(GfxPageOffRequest), 0, ShareGroupPageOff, "page off"},
    {S, kGfxShareMethodStatusPage, 0, 0, 0, 8, ShareGroupStatusPage, "device status page"},

    {C, kGfxContextMethodSetDrawable, 4, 0, 0, 0, ContextSetDrawable, "set drawable"},
    {C, kGfxContextMethodRectangle, 4, 0, 0, 0, ContextKeepParameter, "rectangle"},
    {C, kGfxContextMethodIntegerPair, 2, 0, 0, 0, ContextKeepParameter, "integer pair"},
    {C, kGfxContextMethodSurfaceInfo, 1, 3, 0, 0, ShareGroupSurfaceFormat,
     "surface format and size"},
    {C, kGfxContextMethodReadBack, 0, 0, sizeof(GfxReadBackRequest), 0, ContextReadBack,
     "read back"},
    {C, kGfxContextMethodWaitIdle, 0, 0, 0, 0, ContextWaitIdle, "wait idle"},
    {C, kGfxContextMethodWaitTimestamp, 1, 0, 0, 0, ContextWaitTimestamp, "wait for timestamp"},
    {C, kGfxContextMethodParameter8, 1, 0, 0, 0, ContextKeepParameter, "parameter 8"},
    {C, kGfxContextMethodTextureParameter, 1, 0, 0, 0, ContextKeepParameter, "texture parameter"},
    {C, kGfxContextMethodParameter10, 1, 0, 0, 0, ContextKeepParameter, "parameter 10"},
    {C, kGfxContextMethodAttachDrawable, 0, 0, sizeof(GfxAttachRequest), sizeof(GfxAttachReply),
     ContextAttachDrawable, "attach drawable"},
    {C, kGfxContextMethodReclaim, 0, 0, 0, 0, ContextReclaim, "reclaim"},
    {C, kGfxContextMethodNewVertexBuffer, 0, 0, 0, sizeof(GfxVertexBufferReply),
     ContextNewVertexBuffer, "new vertex buffer"},
    {C, kGfxContextMethodParameter14, 2, 0, 0, 0, ContextKeepParameter, "parameter 14"},
    {C, kGfxContextMethodParameter15, 1, 0, 0, 0, ContextKeepParameter, "parameter 15"},
    {C, kGfxContextMethodNextCommandBuffer, 1, 0, 0, sizeof(GfxCommandBufferReply),
     ContextNextCommandBuffer, "next command buffer"},
    {C, kGfxContextMethodMakeGPUVisible, 0, 0, sizeof(GfxGPUVisibleRequest),
     sizeof(GfxGPUVisibleReply), ContextMakeGPUVisible, "make memory GPU-visible"},
    {C, kGfxContextMethodReleaseGPUVisible, 0, 0, 8, 0, ContextReleaseGPUVisible,
     "release GPU-visible memory"},
    {C, kGfxContextMethodWorkaroundTable, 0, 0, kGfxWorkaroundTableBytes, kGfxWorkaroundTableBytes,
     ContextWorkaroundTable, "workaround table"},
    {C, kGfxContextMethodHardwareStateValue, 0, 1, 0, 0, ContextHardwareStateValue,
     "hardware-state value"},

    {D, kGfxDisplayMethodFullScreenMode, 2, 0, 0, 0, DisplayFullScreenMode,
     "full-screen display mode"},
};

// Mapped memory: zeroed pages; the contents each type carries are filled by its initializer.
const MemoryTypeEntry kMemoryTypes[] = {
    {C, kGfxContextMemorySharedPage, kPageSize, nullptr, "context shared page"},
    {C, kGfxContextMemoryFencePage, kPageSize, nullptr, "fence page"},
};
} // namespace

const MethodEntry* FindMethod(uint32_t kind, uint32_t method)
{
    for (const MethodEntry& entry : kMethods)
    {
        if (entry.kind == kind && entry.method == method)
        {
            return &entry;
        }
    }
    return nullptr;
}

const MemoryTypeEntry* FindMemoryType(uint32_t kind, uint32_t type)
{
    for (const MemoryTypeEntry& entry : kMemoryTypes)
    {
        if (entry.kind == kind && entry.type == type)
        {
            return &entry;
        }
    }
    return nullptr;
}

const MethodEntry* MethodTable(size_t& count)
{
    count = sizeof(kMethods) / sizeof(kMethods[0]);
    return kMethods;
}
} // namespace PlatformKernel
