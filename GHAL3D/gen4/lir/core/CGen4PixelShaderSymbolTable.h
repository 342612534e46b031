// CGen4PixelShaderSymbolTable.h: GHAL3D::CGen4PixelShaderSymbolTable, the symbol table of a
// pixel shader compile: the channel-serial table with the registers of the pixel payload and
// of the render-target write that the pixel kernel program assigns and the pixel stage
// decomposer looks up (depth, interpolants, pixel deltas and w, fog, the barycentric
// parameters of every interpolation mode, the position offset).
//
// Entries named "by pass" hold one value per pass of a two-pass (SIMD16 as two halves)
// compile; their getters map the pass through GetPassForPayload, so in the Gen6 SIMD32 form
// with control flow, where the table serves one pass at a time, every pass reads the entry of
// the current decomposer pass, while their setters store under the pass given. Every entry is
// a register number and starts at 0; reads outside an array give 0, writes outside it are
// ignored.
#pragma once

#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/core/TGen4RegisterArray.h"

namespace GHAL3D
{
class CGen4PixelShaderSymbolTable : public CGen4ChannelSerialShaderSymbolTable
{
public:
    // The first bound of ClipDistanceInterpolant.
    static constexpr unsigned int kMaxClipDistanceInputs = 2;

    // A table holding the caller's reference, initialised as the channel-serial table: 1, or
    // 8 with out null when memory runs out.
    static RETVAL Create(unsigned int numPasses, unsigned int regSize, unsigned int numTemporaries,
                         unsigned int numInputs, unsigned int numOutputs,
                         unsigned int numIndexedTemporaryArrays, CGen4PixelShaderSymbolTable*& out);

    CGen4PixelShaderSymbolTable(unsigned int numPasses, unsigned int regSize,
                                unsigned int numTemporaries, unsigned int numInputs,
                                unsigned int numOutputs, unsigned int numIndexedTemporaryArrays);

    unsigned int GetMaxClipDistanceInputs() const { return kMaxClipDistanceInputs; }

    // By pass h: InterpolatedDepth, AntialiasAlphaDestinationStencil, DestinationDepth, the
    // pixel deltas, w, 1/w, fog, PixelDeltaXY, the barycentric parameters (B0B1) and
    // PositionOffsetXY. Not by pass: the constants and the position, barycentric, clip-distance
    // and input interpolants (input i, channel c).
    unsigned int InterpolatedDepth(unsigned int h, unsigned int i) const
    {
        return m_InterpolatedDepth.Get(GetPassForPayload(h), i);
    }
    void SetInterpolatedDepth(unsigned int h, unsigned int i, unsigned int r)
    {
        m_InterpolatedDepth.Set(h, i, r);
    }
    unsigned int AntialiasAlphaDestinationStencil(unsigned int h) const
    {
        return m_AntialiasAlphaDestinationStencil.Get(GetPassForPayload(h));
    }
    void SetAntialiasAlphaDestinationStencil(unsigned int h, unsigned int r)
    {
        m_AntialiasAlphaDestinationStencil.Set(h, r);
    }
    unsigned int DestinationDepth(unsigned int h, unsigned int i) const
    {
        return m_DestinationDepth.Get(GetPassForPayload(h), i);
    }
    void SetDestinationDepth(unsigned int h, unsigned int i, unsigned int r)
    {
        m_DestinationDepth.Set(h, i, r);
    }
    unsigned int RenderTargetConstants() const { return m_RenderTargetConstants; }
    void SetRenderTargetConstants(unsigned int r) { m_RenderTargetConstants = r; }
    unsigned int FogConstants() const { return m_FogConstants; }
    void SetFogConstants(unsigned int r) { m_FogConstants = r; }
    unsigned int SampleIndexConstants() const { return m_SampleIndexConstants; }
    void SetSampleIndexConstants(unsigned int r) { m_SampleIndexConstants = r; }
    unsigned int PositionInterpolant(unsigned int i) const { return m_PositionInterpolant.Get(i); }
    void SetPositionInterpolant(unsigned int i, unsigned int r) { m_PositionInterpolant.Set(i, r); }
    unsigned int BarycentricInterpolant(unsigned int i) const
    {
        return m_BarycentricInterpolant.Get(i);
    }
    void SetBarycentricInterpolant(unsigned int i, unsigned int r)
    {
        m_BarycentricInterpolant.Set(i, r);
    }
    unsigned int ClipDistanceInterpolant(unsigned int i, unsigned int c) const
    {
        return m_ClipDistanceInterpolant.Get(i, c);
    }
    void SetClipDistanceInterpolant(unsigned int i, unsigned int c, unsigned int r)
    {
        m_ClipDistanceInterpolant.Set(i, c, r);
    }
    unsigned int InputInterpolant(unsigned int i, unsigned int c) const
    {
        return m_InputInterpolant.Get(i, c);
    }
    void SetInputInterpolant(unsigned int i, unsigned int c, unsigned int r)
    {
        m_InputInterpolant.Set(i, c, r);
    }
    unsigned int PixelDeltaX(unsigned int h, unsigned int i) const
    {
        return m_PixelDeltaX.Get(GetPassForPayload(h), i);
    }
    void SetPixelDeltaX(unsigned int h, unsigned int i, unsigned int r)
    {
        m_PixelDeltaX.Set(h, i, r);
    }
    unsigned int PixelDeltaY(unsigned int h, unsigned int i) const
    {
        return m_PixelDeltaY.Get(GetPassForPayload(h), i);
    }
    void SetPixelDeltaY(unsigned int h, unsigned int i, unsigned int r)
    {
        m_PixelDeltaY.Set(h, i, r);
    }
    unsigned int PixelInvW(unsigned int h, unsigned int i) const
    {
        return m_PixelInvW.Get(GetPassForPayload(h), i);
    }
    void SetPixelInvW(unsigned int h, unsigned int i, unsigned int r) { m_PixelInvW.Set(h, i, r); }
    unsigned int PixelW(unsigned int h, unsigned int i) const
    {
        return m_PixelW.Get(GetPassForPayload(h), i);
    }
    void SetPixelW(unsigned int h, unsigned int i, unsigned int r) { m_PixelW.Set(h, i, r); }
    unsigned int Fog(unsigned int h, unsigned int i) const
    {
        return m_Fog.Get(GetPassForPayload(h), i);
    }
    void SetFog(unsigned int h, unsigned int i, unsigned int r) { m_Fog.Set(h, i, r); }
    unsigned int PixelDeltaXY(unsigned int h, unsigned int i) const
    {
        return m_PixelDeltaXY.Get(GetPassForPayload(h), i);
    }
    void SetPixelDeltaXY(unsigned int h, unsigned int i, unsigned int r)
    {
        m_PixelDeltaXY.Set(h, i, r);
    }
    unsigned int InterleavedNonPerspectiveB0B1(unsigned int h, unsigned int i) const
    {
        return m_InterleavedNonPerspectiveB0B1.Get(GetPassForPayload(h), i);
    }
    void SetInterleavedNonPerspectiveB0B1(unsigned int h, unsigned int i, unsigned int r)
    {
        m_InterleavedNonPerspectiveB0B1.Set(h, i, r);
    }
    unsigned int InterleavedPerspectiveB0B1(unsigned int h, unsigned int i) const
    {
        return m_InterleavedPerspectiveB0B1.Get(GetPassForPayload(h), i);
    }
    void SetInterleavedPerspectiveB0B1(unsigned int h, unsigned int i, unsigned int r)
    {
        m_InterleavedPerspectiveB0B1.Set(h, i, r);
    }
    unsigned int PerspectivePixelLocationB0B1(unsigned int h, unsigned int i) const
    {
        return m_PerspectivePixelLocationB0B1.Get(GetPassForPayload(h), i);
    }
    void SetPerspectivePixelLocationB0B1(unsigned int h, unsigned int i, unsigned int r)
    {
        m_PerspectivePixelLocationB0B1.Set(h, i, r);
    }
    unsigned int PerspectiveCentroidB0B1(unsigned int h, unsigned int i) const
    {
        return m_PerspectiveCentroidB0B1.Get(GetPassForPayload(h), i);
    }
    void SetPerspectiveCentroidB0B1(unsigned int h, unsigned int i, unsigned int r)
    {
        m_PerspectiveCentroidB0B1.Set(h, i, r);
    }
    unsigned int PerspectiveSampleB0B1(unsigned int h, unsigned int i) const
    {
        return m_PerspectiveSampleB0B1.Get(GetPassForPayload(h), i);
    }
    void SetPerspectiveSampleB0B1(unsigned int h, unsigned int i, unsigned int r)
    {
        m_PerspectiveSampleB0B1.Set(h, i, r);
    }
    unsigned int LinearPixelLocationB0B1(unsigned int h, unsigned int i) const
    {
        return m_LinearPixelLocationB0B1.Get(GetPassForPayload(h), i);
    }
    void SetLinearPixelLocationB0B1(unsigned int h, unsigned int i, unsigned int r)
    {
        m_LinearPixelLocationB0B1.Set(h, i, r);
    }
    unsigned int LinearCentroidB0B1(unsigned int h, unsigned int i) const
    {
        return m_LinearCentroidB0B1.Get(GetPassForPayload(h), i);
    }
    void SetLinearCentroidB0B1(unsigned int h, unsigned int i, unsigned int r)
    {
        m_LinearCentroidB0B1.Set(h, i, r);
    }
    unsigned int LinearSampleB0B1(unsigned int h, unsigned int i) const
    {
        return m_LinearSampleB0B1.Get(GetPassForPayload(h), i);
    }
    void SetLinearSampleB0B1(unsigned int h, unsigned int i, unsigned int r)
    {
        m_LinearSampleB0B1.Set(h, i, r);
    }
    unsigned int PositionOffsetXY(unsigned int h) const
    {
        return m_PositionOffsetXY.Get(GetPassForPayload(h));
    }
    void SetPositionOffsetXY(unsigned int h, unsigned int r) { m_PositionOffsetXY.Set(h, r); }

private:
    TGen4RegisterGrid<kPasses, 2> m_InterpolatedDepth;
    TGen4RegisterArray<kPasses> m_AntialiasAlphaDestinationStencil;
    TGen4RegisterGrid<kPasses, 2> m_DestinationDepth;
    unsigned int m_RenderTargetConstants = 0;
    unsigned int m_FogConstants = 0;
    unsigned int m_SampleIndexConstants = 0;
    TGen4RegisterArray<4> m_PositionInterpolant;
    TGen4RegisterArray<4> m_BarycentricInterpolant;
    TGen4RegisterGrid<2, 4> m_ClipDistanceInterpolant;
    TGen4RegisterGrid<32, 4> m_InputInterpolant;
    TGen4RegisterGrid<kPasses, 2> m_PixelDeltaX;
    TGen4RegisterGrid<kPasses, 2> m_PixelDeltaY;
    TGen4RegisterGrid<kPasses, 2> m_PixelInvW;
    TGen4RegisterGrid<kPasses, 2> m_PixelW;
    TGen4RegisterGrid<kPasses, 2> m_Fog;
    TGen4RegisterGrid<kPasses, 4> m_PixelDeltaXY;
    TGen4RegisterGrid<kPasses, 4> m_InterleavedNonPerspectiveB0B1;
    TGen4RegisterGrid<kPasses, 4> m_InterleavedPerspectiveB0B1;
    TGen4RegisterGrid<kPasses, 4> m_PerspectivePixelLocationB0B1;
    TGen4RegisterGrid<kPasses, 4> m_PerspectiveCentroidB0B1;
    TGen4RegisterGrid<kPasses, 4> m_PerspectiveSampleB0B1;
    TGen4RegisterGrid<kPasses, 4> m_LinearPixelLocationB0B1;
    TGen4RegisterGrid<kPasses, 4> m_LinearCentroidB0B1;
    TGen4RegisterGrid<kPasses, 4> m_LinearSampleB0B1;
    TGen4RegisterArray<kPasses> m_PositionOffsetXY;
};
} // namespace GHAL3D
