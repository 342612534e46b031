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
constexpr uint32_t kFormatFloat4 = 5;
constexpr uint32_t kFormatPacked = 27;
constexpr uint32_t kUsagePosition = 1;

// One attribute-mask bit of the layout, in the order the layout takes them.
struct LayoutBit
{
    uint32_t bit;
    uint32_t index;
    uint32_t usage;
    uint32_t format;
    uint32_t step;
};

const LayoutBit kLayoutBits[] = {
    {8, 2, 12, kFormatFloat4, 16}, {9, 3, 13, kFormatFloat4, 16},  {10, 13, 6, kFormatFloat4, 16},
    {11, 1, 7, kFormatFloat4, 16}, {12, 4, 14, kFormatFloat4, 16}, {13, 14, 16, kFormatPacked, 4},
    {0, 5, 8, kFormatFloat4, 16},  {1, 6, 8, kFormatFloat4, 16},   {2, 7, 8, kFormatFloat4, 16},
    {3, 8, 8, kFormatFloat4, 16},  {4, 9, 8, kFormatFloat4, 16},   {5, 10, 8, kFormatFloat4, 16},
    {6, 11, 8, kFormatFloat4, 16}, {7, 12, 8, kFormatFloat4, 16},
};
static_assert(sizeof(kLayoutBits) / sizeof(kLayoutBits[0]) + 1 == kG575MaxLayoutElements, "");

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

uint32_t g575VertexLayout(uint16_t attributeMask, G575VertexElement* elements, uint32_t* count)
{
    uint32_t n = 0;
    elements[n++] = G575VertexElement{0, kUsagePosition, kFormatFloat4, 0, 16};
    uint32_t offset = 16;
    for (const LayoutBit& bit : kLayoutBits)
    {
        if ((attributeMask & (1u << bit.bit)) == 0)
        {
            continue;
        }
        elements[n++] = G575VertexElement{bit.index, bit.usage, bit.format, offset, bit.step};
        offset += bit.step;
    }
    *count = n;
    return offset;
}

void g575ProgramInitialVertexState(GLDContextRec* ctx)
{
    GHAL3D::CPublicStateProcessor* sp = ctx == nullptr ? nullptr : ctx->stateProcessor;
    if (sp == nullptr)
    {
        return;
    }
    SetGHALVertexFormat(ctx);
    // Vertices reach the GPU in window coordinates (the host transformed them), so neither the
    // guard band nor the viewport clips them.
    sp->SetVertexPositionSpace(static_cast<GHAL3D::VERTEXSTATE_POSITION_SPACE>(1));
    sp->SetClipGuardBandTestEnable(false);
    sp->SetClipViewportXYTestEnable(false);
    sp->SetClipViewportZTestEnable(false);
}

uint32_t g575VertexElementCount(const GLDContextRec* ctx)
{
    const uint32_t count = ctx->stateCaps == nullptr ? 0 : ctx->stateCaps->maxVertexElements;
    return count > 32 ? 32 : count;
}

void g575DisableVertexLayout(GLDContextRec* ctx)
{
    GLDContextHardwareState& hw = ctx->hw;
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    const uint32_t count = g575VertexElementCount(ctx);
    const GHAL3D::SVertexElement off = {};
    for (uint32_t index = 0; index < count && sp != nullptr; ++index)
    {
        if ((hw.enabledElementMask & (1u << index)) != 0)
        {
            sp->SetVertexElement(index, off);
        }
    }
    hw.enabledElementMask = 0;
    hw.vertexSize = 0;
    hw.secondaryVertexSize = 0;
}

void g575ProgramVertexElement(GLDContextRec* ctx, uint32_t index, uint32_t usage, uint32_t format,
                              uint32_t offset)
{
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    if (sp == nullptr || index >= g575VertexElementCount(ctx))
    {
        return;
    }
    GHAL3D::SVertexElement element = {};
    element.Usage = static_cast<GHAL3D::SHADER_USAGE>(usage);
    element.Format = static_cast<GHAL3D::SURFACE_FORMAT>(format);
    element.ByteOffset = offset;
    element.Enable = true;
    sp->SetVertexElement(index, element);
    ctx->hw.enabledElementMask |= 1u << index;
}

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
