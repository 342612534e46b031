// g575_stateraster.cpp: the rasterisation groups of the hardware-state update: lines, points
// and point sprites (with the antialiased-point constants of the context), front face,
// culling and polygon stipple, the shade model and fog.
//
// The hardware takes line widths from 0 to 7.5 (0 is its thin line) and point sizes from 1 to
// 255.875; antialiasing widens both by the region the coverage is computed over.
#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shadercache.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_stategroups.h"
#include "GHAL3D/CPublicStateProcessor.h"

namespace
{
constexpr float kMaxLineWidth = 7.5f;
constexpr float kMinPointSize = 1.0f;
constexpr float kMaxPointSize = 255.875f;
constexpr uint32_t kFallbackRenderModes = 0xFF0000; // bits 16-23
constexpr uint32_t kFallbackAny = 0xFFFFFF;         // bits 0-23
constexpr uint16_t kGLCW = 0x0900;
constexpr uint16_t kGLFront = 0x0404;
constexpr uint16_t kGLBack = 0x0405;
constexpr uint16_t kGLLowerLeft = 0x8CA1;
constexpr uint16_t kGLUpperLeft = 0x8CA2;
constexpr uint32_t kPointSprites = 8;
constexpr uint32_t kStippleRows = 32;

template <class E> E As(uint32_t value)
{
    return static_cast<E>(value);
}
} // namespace

void g575UpdateLines(GLDContextRec* ctx, const uint32_t* dirty)
{
    const GLDHostStateRec* host = g575HostState(ctx);
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    using Width = GHAL3D::RENDERSTATE_ANTIALIASING_REGION_WIDTH;
    float width = host->lineWidth;
    if (host->lineSmooth != 0)
    {
        sp->SetLineEndCapAntialiasingRegionWidth(As<Width>(1));
        sp->SetLineAntialiasingRegionWidth(As<Width>(2));
        sp->SetLineAntialiasingEnable(true);
        width += 1.0f;
    }
    else
    {
        sp->SetLineAntialiasingEnable(false);
        if (width <= 1.0f)
        {
            width = 0.0f;
        }
    }
    if (width > kMaxLineWidth)
    {
        width = kMaxLineWidth;
    }
    if ((dirty[0] & 0x10000u) != 0)
    {
        sp->SetLineStippleEnable(host->lineStipple != 0);
    }
    if ((dirty[0] & 0x8000u) != 0)
    {
        sp->SetLineStipplePattern(host->lineStipplePattern);
        sp->SetLineStippleRepeatCount(static_cast<unsigned int>(host->lineStippleRepeat));
    }
    sp->SetLineWidth(width);
}

void g575UpdatePoints(GLDContextRec* ctx)
{
    const GLDHostStateRec* host = g575HostState(ctx);
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    float size = kMinPointSize;
    if ((ctx->hw.fallback & kFallbackRenderModes) != 0)
    {
        sp->SetPointSpriteEnable(0, false);
        sp->SetDefaultPointWidth(size);
        return;
    }
    size = host->pointSize < kMinPointSize   ? kMinPointSize
           : host->pointSize > kMaxPointSize ? kMaxPointSize
                                             : host->pointSize;
    if (ctx->hw.dispatch.antialiasedPoints != 0)
    {
        // The coverage constants the point emulation of the fragment programs reads: the
        // first four in the coverage vector, the squared half size in the threshold's x.
        const float h = size / 2.0f;
        GLDProgramConstantVectors& c = ctx->programConstants;
        c.pointCoverage[0] = h - 0.25f;
        c.pointCoverage[1] = -0.25f - h;
        c.pointCoverage[2] = -h / 2.0f - 0.0625f;
        c.pointCoverage[3] = h / 2.0f - 0.0625f;
        c.pointThreshold[0] = h * h;
        size += 1.5f;
        if (size > kMaxPointSize)
        {
            size = kMaxPointSize;
        }
    }
    using Origin = GHAL3D::RENDERSTATE_POINTSPRITE_ORIGIN_MODE;
    if (host->pointSprite != 0)
    {
        sp->SetPointSpriteEnable(0, true);
        if (host->pointSpriteOrigin == kGLLowerLeft)
        {
            sp->SetPointSpriteOriginMode(0, As<Origin>(1));
        }
        else if (host->pointSpriteOrigin == kGLUpperLeft)
        {
            sp->SetPointSpriteOriginMode(0, As<Origin>(0));
        }
    }
    else
    {
        for (uint32_t i = 0; i < kPointSprites; ++i)
        {
            sp->SetPointSpriteEnable(i, false);
        }
    }
    sp->SetDefaultPointWidth(size);
}

void g575UpdatePolygons(GLDContextRec* ctx, const uint32_t* dirty)
{
    const GLDHostStateRec* host = g575HostState(ctx);
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    // Winding 1: clockwise front faces; the y-inversion turns the host's winding round.
    const bool inverted = ctx->hw.dispatch.windowYFlip != 0;
    sp->SetFrontWindingMode(
        As<GHAL3D::RENDERSTATE_FRONT_WINDING>(inverted != (host->frontFace == kGLCW) ? 1 : 0));
    g575UpdateDepthOffset(ctx);
    GHAL3D::RENDERSTATE_CULL_MODE cull = GHAL3D::RENDERSTATE_CULL_MODE_NONE;
    if (host->cullFace != 0 && (ctx->hw.fallback & kFallbackAny) == 0)
    {
        cull = host->cullFaceMode == kGLFront  ? GHAL3D::RENDERSTATE_CULL_MODE_FRONT
               : host->cullFaceMode == kGLBack ? GHAL3D::RENDERSTATE_CULL_MODE_BACK
               : host->cullFaceMode == 0       ? GHAL3D::RENDERSTATE_CULL_MODE_NONE
                                               : GHAL3D::RENDERSTATE_CULL_MODE_BOTH;
    }
    sp->SetCullMode(cull);
    if ((dirty[0] & 0x2000000u) != 0)
    {
        sp->SetPolygonStippleEnable(host->polygonStipple != 0);
    }
    if ((dirty[0] & 0x1000000u) != 0)
    {
        // The pattern stays anchored to the bottom of the window; GL's row 0 is the bottom
        // row, the hardware's word 0 the top one.
        const uint32_t height = ctx->window.height;
        sp->SetPolygonStippleOffsets(0, (0u - height) & (kStippleRows - 1));
        uint32_t pattern[kStippleRows];
        for (uint32_t k = 0; k < kStippleRows; ++k)
        {
            const uint8_t* row = &host->polygonStipplePattern[4 * k];
            pattern[kStippleRows - 1 - k] = (uint32_t(row[0]) << 24) | (uint32_t(row[1]) << 16) |
                                            (uint32_t(row[2]) << 8) | uint32_t(row[3]);
        }
        sp->SetPolygonStipplePattern(pattern);
    }
}

void g575UpdateShadeModel(GLDContextRec* ctx)
{
    using Mode = GHAL3D::SHADER_INTERPOLATION_MODE;
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    const bool flat = g575HostState(ctx)->shadeModel == kGLDShadeFlat;
    sp->SetDefaultColorInterpolationMode(static_cast<Mode>(flat ? 2 : 3));
    sp->SetDefaultFogInterpolationMode(static_cast<Mode>(3));
}

void g575UpdateFogFunction(GLDContextRec* ctx)
{
    // Fog follows the variant program translation chose for the GL fog mode, not the host's
    // fog enable.
    const ShaderInfoRec* variant = ctx->boundFragmentVariant;
    const uint32_t function = variant == nullptr ? 0 : variant->fogOption;
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    sp->SetFogEnable(function != 0);
    sp->SetFogFunction(As<GHAL3D::RENDERSTATE_FOG_FUNCTION>(function));
}

void g575UpdateFogConstants(GLDContextRec* ctx)
{
    const GLDHostStateRec* host = g575HostState(ctx);
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    sp->SetFogLinearConstants(host->fogEnd * host->fogScale, host->fogScale);
    sp->SetFogDensity(host->fogDensity);
    GHAL3D::SColor color;
    color.red = host->fogColor[0];
    color.green = host->fogColor[1];
    color.blue = host->fogColor[2];
    color.alpha = host->fogColor[3];
    sp->SetFogColor(color);
}
