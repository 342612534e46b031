// g575_clear.cpp: glrClear, its state, the shadow copy of the vertex-layout words and the
// pass-through pixel shaders.
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_clear.h"

#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_databuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_framebuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_accum.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_primitive.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_stategroups.h"
#include "GHAL3D/CPublicStateProcessor.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CShaderInstruction.h"
#include "GHAL3D/shader/SShaderToken.h"

namespace
{
// Clears colour, depth and stencil by drawing one rectangle with the 3D pipeline, and passes
// accumulation clears on. The entry point trims the mask to the buffers present, saves the
// vertex-layout words, switches to the clear state context, programs it, writes three vertices
// into the shared vertex buffer and sends them. It then makes the main context current and
// restores the words, in that order even when no vertex space was found. Pixel shaders come from a
// per-context cache indexed by output mask, which must be released while the state processor still
// exists.
constexpr unsigned int kClearColor = 0x4000;
constexpr unsigned int kClearDepth = 0x100;
constexpr unsigned int kClearStencil = 0x400;
constexpr unsigned int kClearAccum = 0x200;
constexpr uint32_t kModeDoubleSize = 0x4000000;
constexpr unsigned int kDefaultContext = 1;
constexpr uint32_t kOutputs = 8;
constexpr uint32_t kColorInput = 2;

// x, y, z, w = 1, then the colour.
struct ClearVertex
{
    // This layout is what the clear declares as its vertex size of 32 bytes, so a field added here
    // changes the stride of the vertex buffer's surface state too.
    float position[4];
    float color[4];
};
static_assert(sizeof(ClearVertex) == 32, "a clear vertex is 8 floats");

GHAL3D::SShaderDestinationRegisterToken Destination(GHAL3D::SHADER_REGISTER_FILE file,
                                                    uint32_t number, GHAL3D::SShaderWriteMask mask)
{
    GHAL3D::SShaderDestinationRegisterToken token(0);
    token.SetNumber(number);
    token.SetFile(file);
    token.SetWriteMask(mask);
    return token;
}

GHAL3D::SShaderSourceRegisterToken Source(GHAL3D::SHADER_REGISTER_FILE file, uint32_t number)
{
    GHAL3D::SShaderSourceRegisterToken token(0);
    token.SetNumber(number);
    token.SetFile(file);
    token.SetSwizzle(GHAL3D::g_cInitShaderSwizzle);
    return token;
}

// The header is built from zero on each call, while the operands already set in the instruction
// are left alone. That lets Write add the same move repeatedly with only its destination changed.
GHAL3D::RETVAL AddOpcode(GHAL3D::CPixelShader* shader, GHAL3D::CShaderInstruction& instruction,
                         GHAL3D::SHADER_OPCODE opcode)
{
    GHAL3D::SShaderOpcodeToken header(0);
    header.SetOpcode(opcode);
    instruction.SetHeader(header);
    return shader->AddInstruction(instruction);
}

// Declares and writes the pass-through shader of mask k; the first failing step's result.
GHAL3D::RETVAL Write(GHAL3D::CPixelShader* shader, uint32_t k)
{
    using namespace GHAL3D;
    CShaderInstruction move;
    move.Init();
    RETVAL result = RETVAL_SUCCESS;
    if (k != 0)
    {
        shader->DeclareInput(kColorInput, SHADER_USAGE_COLOR, SHADER_MASK_XYZW);
        move.SetSourceRegister(0, Source(SHADER_REGISTER_FILE_INPUT, kColorInput));
        // For k = 5 (bits 0 and 2) this declares outputs 0 and 2 and adds two moves, both reading
        // the one source set above. The loop ends at the first move that cannot be added, and the
        // end instruction is then left out.
        for (uint32_t i = 0; i < kOutputs && Succeeded(result); ++i)
        {
            if ((k & (1u << i)) == 0)
            {
                continue;
            }
            shader->DeclareOutput(i, SHADER_USAGE_COLOR, i, SHADER_MASK_XYZW);
            move.SetDestinationRegister(
                0, Destination(SHADER_REGISTER_FILE_OUTPUT, i, g_cInitShaderWriteMask));
            result = AddOpcode(shader, move, SHADER_OPCODE_MOV);
        }
    }
    else
    {
        // Nothing to colour: the shader still needs an instruction before its end.
        shader->DeclareTemporaryRegister(0);
        const float one = 1.0f;
        move.SetSourceRegister(0, Source(SHADER_REGISTER_FILE_IMMEDIATE, 1));
        move.SetSourceImmediateValue(0, SHADER_CHANNEL_X, &one);
        move.SetDestinationRegister(
            0, Destination(SHADER_REGISTER_FILE_TEMP, 0, SShaderWriteMask(SHADER_MASK_X)));
        result = AddOpcode(shader, move, SHADER_OPCODE_MOV);
    }
    if (Succeeded(result))
    {
        CShaderInstruction end;
        end.Init();
        result = AddOpcode(shader, end, SHADER_OPCODE_END);
    }
    return result;
}

// With a framebuffer object bound its own surface states are used; otherwise the draw buffer names
// a texture slot. A slot outside the table means there is no buffer, and the check also keeps the
// index within surfaceStates. The result 0 stands for no surface.
uint32_t ColorSurface(const GLDContextRec* ctx, uint32_t i)
{
    if (ctx->drawFramebuffer != nullptr)
    {
        return ctx->hw.framebufferSurfaceStates[i];
    }
    const uint32_t slot = ctx->hw.drawBuffers[i];
    return slot < kG575TextureSlots ? ctx->hw.surfaceStates[slot] : 0;
}

// Chooses the source as ColorSurface does, but there is a single depth surface, which
// SetClearState binds for stencil clears as well.
uint32_t DepthSurface(const GLDContextRec* ctx)
{
    if (ctx->drawFramebuffer != nullptr)
    {
        return ctx->hw.framebufferExtraSurfaceState;
    }
    const uint32_t slot = g575DepthSlot(ctx);
    return slot < kG575TextureSlots ? ctx->hw.surfaceStates[slot] : 0;
}
} // namespace

// There is one shadow copy, not a stack: a second push before the pop overwrites the saved words.
// Every path that pushes must therefore pop exactly once before another push.
void pushShadowContextState(GLDContextRec* ctx)
{
    GLDContextHardwareState& hw = ctx->hw;
    hw.shadowLayout.wantedAttributeMask = hw.wantedAttributeMask;
    hw.shadowLayout.appliedAttributeMask = hw.appliedAttributeMask;
    hw.shadowLayout.vertexSize = hw.vertexSize;
    hw.shadowLayout.secondaryVertexSize = hw.secondaryVertexSize;
    hw.shadowLayout.vertexLayoutCurrent = hw.vertexLayoutCurrent;
    hw.shadowLayout.vertexArrayValid = hw.dispatch.vertexArrayValid;
}

void popShadowContextState(GLDContextRec* ctx)
{
    GLDContextHardwareState& hw = ctx->hw;
    hw.wantedAttributeMask = hw.shadowLayout.wantedAttributeMask;
    hw.appliedAttributeMask = hw.shadowLayout.appliedAttributeMask;
    hw.vertexSize = hw.shadowLayout.vertexSize;
    hw.secondaryVertexSize = hw.shadowLayout.secondaryVertexSize;
    hw.vertexLayoutCurrent = hw.shadowLayout.vertexLayoutCurrent;
    hw.dispatch.vertexArrayValid = hw.shadowLayout.vertexArrayValid;
}

uint32_t g575PassThroughPixelShader(GLDContextRec* ctx, uint32_t outputMask)
{
    const uint32_t k = outputMask & 0xFFu;
    // A reference into the cache, so the assignment below fills the entry itself. Masks that
    // differ only above the low byte share an entry: 0x105 and 0x005 both use entry 5.
    uint32_t& cached = ctx->hw.pixelShaders[k];
    if (cached != 0)
    {
        return cached;
    }
    GHAL3D::CPixelShader* shader = nullptr;
    if (GHAL3D::CPixelShader::Create(GHAL3D::SHADER_VERSION_1, shader) != GHAL3D::RETVAL_SUCCESS ||
        shader == nullptr)
    {
        GHAL3D::CPixelShader::Delete(shader);
        return 0;
    }
    if (GHAL3D::Succeeded(Write(shader, k)) && GHAL3D::Succeeded(shader->Compile()))
    {
        // If writing or compiling fails, the entry stays 0 and that is returned. Only the handle
        // is kept; the shader object is deleted on both paths.
        cached = ctx->stateProcessor->CreatePixelShader(shader);
    }
    GHAL3D::CPixelShader::Delete(shader);
    return cached;
}

void g575ReleasePassThroughShaders(GLDContextRec* ctx)
{
    for (uint32_t& handle : ctx->hw.pixelShaders)
    {
        // Without a state processor the handles are only forgotten. Zeroing them in either case
        // means a later request builds the shader anew instead of returning a dead handle.
        if (handle != 0 && ctx->stateProcessor != nullptr)
        {
            ctx->stateProcessor->DeletePixelShader(handle);
        }
        handle = 0;
    }
}

// Must run with the clear state context current, since the setters write whichever context is
// selected. That context keeps its values from one clear to the next, so everything that depends
// on the mask is set both ways, on and off.
void SetClearState(GLDContextRec* ctx, unsigned int mask, unsigned int& width, unsigned int& height)
{
    const GLDHostStateRec* host = g575HostState(ctx);
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    const bool c = (mask & kClearColor) != 0;
    const bool d = (mask & kClearDepth) != 0;
    const bool s = (mask & kClearStencil) != 0;
    width = ctx->renderTarget.window[0];
    height = ctx->renderTarget.window[1];
    // In this mode the surface is twice the window in each direction: a 640 by 480 window gives a
    // rectangle of 1280 by 960.
    if ((ctx->renderTarget.modeBits & kModeDoubleSize) != 0)
    {
        width *= 2;
        height *= 2;
    }
    const uint16_t* list = getCurrentDrawBuffers(ctx);
    const uint8_t* colorMask = host->colorWriteMask;
    uint32_t last = 0;
    // All eight outputs are visited, because one drawn by an earlier clear would otherwise stay
    // bound and enabled.
    for (uint32_t i = 0; i < kOutputs; ++i)
    {
        if (c && list != nullptr && list[i] != 0)
        {
            // The setter takes element 3 of the mask first and then elements 0 to 2; only bit 0 of
            // each element counts.
            sp->SetRenderTargetComponentWriteEnables(
                i, (colorMask[3] & 1) != 0, (colorMask[0] & 1) != 0, (colorMask[1] & 1) != 0,
                (colorMask[2] & 1) != 0);
            const uint32_t surface = ColorSurface(ctx, i);
            sp->SetColorBufferState(surface, i);
            last = surface != 0 ? surface : last;
        }
        else
        {
            sp->SetRenderTargetComponentWriteEnables(i, false, false, false, false);
            sp->SetColorBufferState(0, i);
        }
    }
    // Depth and stencil share one surface, so clearing either binds it; the separate enables below
    // decide which part is written.
    if (d || s)
    {
        last = DepthSurface(ctx);
        sp->SetDepthBufferState(last);
    }
    else
    {
        sp->SetDepthBufferState(0);
    }
    if (last != 0)
    {
        sp->SetDrawingRectangle(WholeSurfaceDrawingRectangle(width, height));
    }
    sp->SetColorWriteEnable(c);
    sp->SetDepthWriteEnable(d);
    sp->SetDepthTestEnable(d);
    sp->SetStencilWriteEnable(s);
    sp->SetStencilTestEnable(s);
    if (s)
    {
        // A GL clear obeys the front stencil write mask, hence element 0. The reference value is
        // the clear value, which the replace operation writes.
        sp->SetStencilWriteMask(host->stencilWriteMasks[0]);
        sp->SetStencilReferenceValue(host->clearStencil);
    }
    sp->SetScissorRectangleEnable(host->scissorEnable != 0);
    if (host->scissorEnable != 0)
    {
        const int32_t* cache = ctx->hw.scissorCache;
        g575SetDrawnScissorRectangles(ctx, G575WindowRect{cache[0], cache[1], cache[2], cache[3]});
    }
    sp->SetColorDitherEnable(host->ditherEnable != 0);
    // The mask here is the context's current set of colour outputs, not the clear mask. A
    // depth-only clear can thus use a shader that writes colour, and the disabled colour writes
    // above discard it.
    sp->SetPixelShader(g575PassThroughPixelShader(ctx, ctx->hw.dispatch.colorOutputs));
}

extern "C" void glrClear(GLDContextRec* ctx, unsigned int mask)
{
    GLDHostStateRec* host = ctx == nullptr ? nullptr : g575HostState(ctx);
    if (host == nullptr || ctx->stateProcessor == nullptr)
    {
        return;
    }
    // Bits for buffers the target lacks are dropped: 0x4100 on a target with colour but no depth
    // becomes 0x4000, and a mask left empty ends the clear.
    const unsigned int m = mask & ctx->renderTarget.bufferMask;
    if (m == 0)
    {
        return;
    }
    // Accumulation is handled before the context switch, so a clear of nothing else returns
    // without touching the state contexts or the vertex layout.
    if ((m & kClearAccum) != 0)
    {
        glrAccumClear(ctx, host);
    }
    if ((m & (kClearColor | kClearDepth | kClearStencil)) == 0)
    {
        return;
    }
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    GLDContextHardwareState& hw = ctx->hw;
    pushShadowContextState(ctx);
    // Without a clear context of its own the clear would write the main state: no clear.
    if (sp->SetSWStateContext(hw.stateContexts[kG575ClearContext]) == 0)
    {
        popShadowContextState(ctx);
        return;
    }
    unsigned int width = 0;
    unsigned int height = 0;
    SetClearState(ctx, m, width, height);
    // Has to be set before the vertex buffer is requested, because g575GetVertexBuffer takes the
    // stride from these two words. The pop at the end puts the drawing layout back.
    hw.vertexSize = sizeof(ClearVertex);
    hw.secondaryVertexSize = 0;
    unsigned int offset = 0;
    DataBufferManager* manager = hw.dataBufferManager;
    void* dst = manager == nullptr ? nullptr : g575GetVertexBuffer(manager, ctx, 3, &offset);
    // The handle changes when the manager makes new objects for its buffer, for instance after a
    // change of vertex size, so the one last bound from here is remembered and compared.
    if (dst != nullptr && manager->current->stateHandle != hw.clearVertexBufferHandle)
    {
        hw.clearVertexBufferHandle = manager->current->stateHandle;
        sp->SetVertexBufferState(hw.clearVertexBufferHandle, 0);
    }
    sp->SetColorBlendClampRange(static_cast<GHAL3D::RENDERSTATE_COLOR_CLAMP_RANGE>(2));
    sp->SetColorBlendPreClampEnable(true);
    sp->SetColorBlendPostClampEnable(false);
    if (dst != nullptr)
    {
        const float depth = static_cast<float>(host->clearDepth);
        const float w = static_cast<float>(width);
        const float h = static_cast<float>(height);
        // Three corners are enough for a rectangle list, where the hardware derives the fourth.
        // For 640 by 480 they are (640, 480), (0, 480) and (0, 0), all at the clear depth, and
        // equal colours make the interpolated colour constant.
        const ClearVertex vertices[3] = {
            {{w, h, depth, 1.0f}, {0, 0, 0, 0}},
            {{0.0f, h, depth, 1.0f}, {0, 0, 0, 0}},
            {{0.0f, 0.0f, depth, 1.0f}, {0, 0, 0, 0}},
        };
        ClearVertex* out = static_cast<ClearVertex*>(dst);
        for (uint32_t v = 0; v < 3; ++v)
        {
            out[v] = vertices[v];
            std::memcpy(out[v].color, host->clearColor, sizeof(out[v].color));
        }
        GHALSendPrimitive(ctx, 0, kG575RectangleList, 3);
    }
    // Reached without vertex space too: the clear is then dropped, but the main context must still
    // become current before the caller draws again.
    sp->SetSWStateContext(kDefaultContext);
    popShadowContextState(ctx);
}
