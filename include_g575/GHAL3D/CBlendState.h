// CBlendState.h: GHAL3D::CBlendState, the blend block for up to eight render targets in the
// manner of a state-object API, and SBlendStateStateData, the plain record it wraps.
//
// The same record is embedded in every state-processor context block, where
// InitBlendStateData gives it its defaults: blending, dithering, logic op, clamping and alpha
// test off, source and destination factors one for colour and alpha, operations add, compare
// function always, logic op clear, every channel writable.
//
// Setters store their argument unchanged and mark nothing dirty: the public state processor
// marks its own dirty flags when a blend handle is selected. Render-target and channel indices
// come from outside; a setter ignores an index past the record's arrays and a getter answers 0
// (false) for one.
//
// Layout: natural (not byte-packed); the record's padding is zeroed whenever it is initialised.
#pragma once

#include <cstdint>

#include "GHAL3D/PrivateDataBlocks.h"
#include "GHAL3D/RETVAL.h"
#include "GHAL3D/RenderStateTypes.h"
#include "GHAL3D/allocator"
#include "tSTD/CObject.h"

namespace GHAL3D
{
constexpr unsigned int kRenderTargetCount = 8;

struct SBlendStateStateData
{
    bool alphaTestEnable[kRenderTargetCount];
    RENDERSTATE_COMPARE_FUNCTION alphaTestFunction[kRenderTargetCount];
    bool alphaToCoverageEnable;
    bool blendEnable[kRenderTargetCount];
    RENDERSTATE_BLEND_FUNCTION blendOp[kRenderTargetCount];
    RENDERSTATE_BLEND_FUNCTION blendOpAlpha[kRenderTargetCount];
    RENDERSTATE_COLOR_CLAMP_RANGE colorClampRange[kRenderTargetCount];
    bool colorDitherEnable[kRenderTargetCount];
    RENDERSTATE_BLEND_FACTOR destBlend[kRenderTargetCount];
    RENDERSTATE_BLEND_FACTOR destBlendAlpha[kRenderTargetCount];
    uint32_t ditherOffsetX[kRenderTargetCount];
    uint32_t ditherOffsetY[kRenderTargetCount];
    bool independentAlphaBlendEnable[kRenderTargetCount];
    bool logicOpEnable[kRenderTargetCount];
    RENDERSTATE_LOGICOPFUNCTION logicOpFunction[kRenderTargetCount];
    RENDERSTATE_BLEND_FACTOR srcBlend[kRenderTargetCount];
    RENDERSTATE_BLEND_FACTOR srcBlendAlpha[kRenderTargetCount];
    // Indexed by render target, then by RENDERSTATE_BLEND_WRITE_CHANNEL.
    bool renderTargetWriteEnable[kRenderTargetCount][kBlendWriteChannelCount];
    bool postBlendColorClampEnable[kRenderTargetCount];
    bool preBlendColorClampEnable[kRenderTargetCount];
};

class CBlendState : public tSTD::CObject<CAllocator>
{
public:
    // A new object with the default record and the creator's reference; 8 with out null when
    // no memory was left. Initialize is not run.
    static RETVAL Create(CBlendState*& out);
    // Drops the caller's reference (destroying the object at the last) and nulls p.
    static void Delete(CBlendState*& p);

    // Writes the default values over the whole record, padding included.
    static void InitBlendStateData(SBlendStateStateData& data);

    CBlendState();
    // Frees the private block.
    ~CBlendState() override = default;

    // Returns 1; not run by Create.
    RETVAL Initialize() { return RETVAL_SUCCESS; }

    void SetAlphaTestEnable(unsigned int rt, bool value)
    {
        Store(m_Data.alphaTestEnable, rt, value);
    }
    bool GetAlphaTestEnable(unsigned int rt) const { return Load(m_Data.alphaTestEnable, rt); }
    void SetAlphaTestFunction(unsigned int rt, RENDERSTATE_COMPARE_FUNCTION value)
    {
        Store(m_Data.alphaTestFunction, rt, value);
    }
    RENDERSTATE_COMPARE_FUNCTION GetAlphaTestFunction(unsigned int rt) const
    {
        return Load(m_Data.alphaTestFunction, rt);
    }
    void SetBlendEnable(unsigned int rt, bool value) { Store(m_Data.blendEnable, rt, value); }
    bool GetBlendEnable(unsigned int rt) const { return Load(m_Data.blendEnable, rt); }
    void SetBlendOp(unsigned int rt, RENDERSTATE_BLEND_FUNCTION value)
    {
        Store(m_Data.blendOp, rt, value);
    }
    RENDERSTATE_BLEND_FUNCTION GetBlendOp(unsigned int rt) const
    {
        return Load(m_Data.blendOp, rt);
    }
    void SetBlendOpAlpha(unsigned int rt, RENDERSTATE_BLEND_FUNCTION value)
    {
        Store(m_Data.blendOpAlpha, rt, value);
    }
    RENDERSTATE_BLEND_FUNCTION GetBlendOpAlpha(unsigned int rt) const
    {
        return Load(m_Data.blendOpAlpha, rt);
    }
    void SetColorClampRange(unsigned int rt, RENDERSTATE_COLOR_CLAMP_RANGE value)
    {
        Store(m_Data.colorClampRange, rt, value);
    }
    RENDERSTATE_COLOR_CLAMP_RANGE GetColorClampRange(unsigned int rt) const
    {
        return Load(m_Data.colorClampRange, rt);
    }
    void SetColorDitherEnable(unsigned int rt, bool value)
    {
        Store(m_Data.colorDitherEnable, rt, value);
    }
    bool GetColorDitherEnable(unsigned int rt) const { return Load(m_Data.colorDitherEnable, rt); }
    void SetDestBlend(unsigned int rt, RENDERSTATE_BLEND_FACTOR value)
    {
        Store(m_Data.destBlend, rt, value);
    }
    RENDERSTATE_BLEND_FACTOR GetDestBlend(unsigned int rt) const
    {
        return Load(m_Data.destBlend, rt);
    }
    void SetDestBlendAlpha(unsigned int rt, RENDERSTATE_BLEND_FACTOR value)
    {
        Store(m_Data.destBlendAlpha, rt, value);
    }
    RENDERSTATE_BLEND_FACTOR GetDestBlendAlpha(unsigned int rt) const
    {
        return Load(m_Data.destBlendAlpha, rt);
    }
    void SetDitherOffsetX(unsigned int rt, unsigned int value)
    {
        Store(m_Data.ditherOffsetX, rt, value);
    }
    unsigned int GetDitherOffsetX(unsigned int rt) const { return Load(m_Data.ditherOffsetX, rt); }
    void SetDitherOffsetY(unsigned int rt, unsigned int value)
    {
        Store(m_Data.ditherOffsetY, rt, value);
    }
    unsigned int GetDitherOffsetY(unsigned int rt) const { return Load(m_Data.ditherOffsetY, rt); }
    void SetIndependentAlphaBlendEnable(unsigned int rt, bool value)
    {
        Store(m_Data.independentAlphaBlendEnable, rt, value);
    }
    bool GetIndependentAlphaBlendEnable(unsigned int rt) const
    {
        return Load(m_Data.independentAlphaBlendEnable, rt);
    }
    void SetLogicOpEnable(unsigned int rt, bool value) { Store(m_Data.logicOpEnable, rt, value); }
    bool GetLogicOpEnable(unsigned int rt) const { return Load(m_Data.logicOpEnable, rt); }
    void SetLogicOpFunction(unsigned int rt, RENDERSTATE_LOGICOPFUNCTION value)
    {
        Store(m_Data.logicOpFunction, rt, value);
    }
    RENDERSTATE_LOGICOPFUNCTION GetLogicOpFunction(unsigned int rt) const
    {
        return Load(m_Data.logicOpFunction, rt);
    }
    void SetPostBlendColorClampEnable(unsigned int rt, bool value)
    {
        Store(m_Data.postBlendColorClampEnable, rt, value);
    }
    bool GetPostBlendColorClampEnable(unsigned int rt) const
    {
        return Load(m_Data.postBlendColorClampEnable, rt);
    }
    void SetPreBlendColorClampEnable(unsigned int rt, bool value)
    {
        Store(m_Data.preBlendColorClampEnable, rt, value);
    }
    bool GetPreBlendColorClampEnable(unsigned int rt) const
    {
        return Load(m_Data.preBlendColorClampEnable, rt);
    }
    void SetSrcBlend(unsigned int rt, RENDERSTATE_BLEND_FACTOR value)
    {
        Store(m_Data.srcBlend, rt, value);
    }
    RENDERSTATE_BLEND_FACTOR GetSrcBlend(unsigned int rt) const
    {
        return Load(m_Data.srcBlend, rt);
    }
    void SetSrcBlendAlpha(unsigned int rt, RENDERSTATE_BLEND_FACTOR value)
    {
        Store(m_Data.srcBlendAlpha, rt, value);
    }
    RENDERSTATE_BLEND_FACTOR GetSrcBlendAlpha(unsigned int rt) const
    {
        return Load(m_Data.srcBlendAlpha, rt);
    }
    void SetRenderTargetWriteEnable(unsigned int rt, RENDERSTATE_BLEND_WRITE_CHANNEL channel,
                                    bool value)
    {
        if (rt < kRenderTargetCount && channel < kBlendWriteChannelCount)
        {
            m_Data.renderTargetWriteEnable[rt][channel] = value;
        }
    }
    bool GetRenderTargetWriteEnable(unsigned int rt, RENDERSTATE_BLEND_WRITE_CHANNEL channel) const
    {
        return rt < kRenderTargetCount && channel < kBlendWriteChannelCount &&
               m_Data.renderTargetWriteEnable[rt][channel];
    }

    // For the whole block.
    void SetAlphaToCoverageEnable(bool value) { m_Data.alphaToCoverageEnable = value; }
    bool GetAlphaToCoverageEnable() const { return m_Data.alphaToCoverageEnable; }

    SBlendStateStateData* GetData() { return &m_Data; }
    const SBlendStateStateData* GetData() const { return &m_Data; }

    void* GetPrivateData() const { return m_PrivateData.Get(0); }
    // The private block, obtained with `size` bytes on the first request; later requests
    // answer it whatever size they name. Null when no memory was left.
    // (The block's presence is the object's may-allocate flag: none yet, one may be made.)
    void* AllocatePrivateData(unsigned int size) { return m_PrivateData.Allocate(0, size); }

private:
    template <class T> static void Store(T (&field)[kRenderTargetCount], unsigned int rt, T value)
    {
        if (rt < kRenderTargetCount)
        {
            field[rt] = value;
        }
    }
    template <class T> static T Load(const T (&field)[kRenderTargetCount], unsigned int rt)
    {
        return rt < kRenderTargetCount ? field[rt] : T();
    }

    CPrivateDataBlocks<1> m_PrivateData;
    SBlendStateStateData m_Data;
};
} // namespace GHAL3D
