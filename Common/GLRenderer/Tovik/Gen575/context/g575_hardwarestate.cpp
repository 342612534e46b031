// g575_hardwarestate.cpp: set-up and take-down of a context's hardware-state part.
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_clear.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_framebuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_framebufferobject.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_hardwarestate.h"

#include <cstdlib>
#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_commandbuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_ghal.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_ghalinterface.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_initstate.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_submit.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_vertexformat.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_zerotexture.h"
#include "GHAL3D/CPublicStateProcessor.h"
#include "GHAL3D/SStateProcessorCaps.h"
#include "Platform/Kernel/KernelTrace.h"
#include "tSTD/Alloc.h"

namespace
{
float FloatOfBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// One bit for each vertex element the state processor supports.
uint32_t SupportedElements(const GLDContextRec* ctx)
{
    const uint32_t count = ctx->stateCaps == nullptr ? 0 : ctx->stateCaps->maxVertexElements;
    return count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1;
}
} // namespace

int32_t g575InitializeHardwareState(GLDContextRec* ctx, const GLDPixelFormatRec*)
{
    GLDContextHardwareState& hw = ctx->hw;
    std::memset(&hw, 0, sizeof(hw));
    hw.traceContextId = 0xFFFFFFFFu;
    for (uint32_t& id : hw.shaderIds)
    {
        id = 0xFFFFFFFFu;
    }
    hw.lastTraceResult =
        static_cast<uint32_t>(gfxKernelTraceEvent(kGfxTraceHardwareStateInit, 0, 0, 0, 0));
    // The kernel's hardware-state value is asked for; nothing reads it.
    uint64_t value = 0;
    uint32_t valueCount = 1;
    gfxKernelCallMethod(ctx->connection, kGfxContextMethodHardwareStateValue, nullptr, 0, nullptr,
                        0, &value, &valueCount, nullptr, nullptr);

    const int32_t brought = g575InitializeGHAL(ctx);
    if (brought != 0)
    {
        return brought;
    }
    hw.deviceIdentity = kG575DeviceIdentity;
    hw.colorScale = FloatOfBits(kG575ColorScaleBits);
    for (float& scale : hw.colorScales)
    {
        scale = FloatOfBits(kG575ColorScaleBits);
    }
    for (uint32_t& word : hw.drawBuffers)
    {
        word = kG575NoDrawBuffer;
    }
    for (uint32_t& word : hw.drawBufferMore)
    {
        word = kG575NoDrawBuffer;
    }

    if (glrTovikInitState(ctx) == 0)
    {
        return kGLDErrorNoMemory;
    }

    hw.vertexSize = 32;
    hw.secondaryVertexSize = 0;
    hw.appliedAttributeMask = 0;
    hw.wantedAttributeMask = 0;
    hw.layoutDirty = 0;
    hw.vertexLayoutCurrent = 1;
    hw.enabledElementMask = SupportedElements(ctx);
    for (uint8_t*& scratch : hw.vertexScratch)
    {
        scratch = static_cast<uint8_t*>(gfxAllocMem(kG575VertexScratchBytes, __FILE__, __LINE__));
        if (scratch == nullptr)
        {
            return kGLDErrorNoMemory;
        }
        std::memset(scratch, 0, kG575VertexScratchBytes);
    }

    // The initial vertex layout: every supported element off, then the position and the
    // elements of the wanted attributes (none at creation).
    g575ProgramInitialVertexState(ctx);

    hw.vertexLoader = glrTovikLoadVertexElements;
    for (float& one : hw.ones)
    {
        one = 1.0f;
    }
    g575InitPackets(ctx);
    hw.translationOne = 1;
    for (float& one : hw.translationOnes)
    {
        one = 1.0f;
    }
    hw.translation0x200 = 0x200;
    hw.dispatch.groupConfiguration = kG575NoGroupConfiguration;
    hw.dispatch.clipConfiguration = 1;
    hw.dispatch.hardwareVertex = (hw.fallback & 0xFFFFFFu) == 0 ? 1 : 0;
    return 0;
}

extern "C" void glrInitializeHardwareState(GLDContextRec* ctx, const GLDPixelFormatRec* pixelFormat)
{
    if (ctx != nullptr)
    {
        g575InitializeHardwareState(ctx, pixelFormat);
    }
}

extern "C" void glrDestroyHardwareState(GLDContextRec* ctx)
{
    if (ctx == nullptr)
    {
        return;
    }
    // Commands still in the command buffer go to the GPU.
    glrReclaimHardwareContextResources(ctx);
    GLDContextHardwareState& hw = ctx->hw;
    // The window buffer slots' surface states, resources and patch records go while the state
    // processor is there, and so do the pass-through pixel shaders. The query buffer is made by
    // a part that is not built, and is empty.
    g575ReleaseWindowSlots(ctx);
    g575ReleaseFramebufferSlots(ctx);
    g575ReleasePassThroughShaders(ctx);
    gfxFreeMem(hw.buffer, __FILE__, __LINE__);
    hw.buffer = nullptr;
    hw.bufferSize = 0;
    gfxFreeMem(hw.textureBuffer, __FILE__, __LINE__);
    hw.textureBuffer = nullptr;
    g575DestroyContextZeroTextures(ctx);
    for (uint8_t*& scratch : hw.vertexScratch)
    {
        gfxFreeMem(scratch, __FILE__, __LINE__);
        scratch = nullptr;
    }
    std::free(hw.vertexPointers);
    hw.vertexPointers = nullptr;
    hw.vertexPointerCapacity = 0;
    glrDestroyGHAL(ctx);
    if (hw.ghalInterface != nullptr && hw.ghalInterface->ReleaseLeftovers(true) == 0)
    {
        G575GhalInterface::Delete(hw.ghalInterface);
    }
}
