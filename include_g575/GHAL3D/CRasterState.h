// CRasterState.h: GHAL3D::CRasterState, the raster block of a state-object API, and
// SRasterStateData, the plain record it wraps. A new object's record is all zero.
//
// Setters store their argument unchanged and mark nothing dirty.
//
// Layout: natural (not byte-packed).
#pragma once

#include "GHAL3D/PrivateDataBlocks.h"
#include "GHAL3D/RETVAL.h"
#include "GHAL3D/RenderStateTypes.h"
#include "GHAL3D/allocator"
#include "tSTD/CObject.h"

namespace GHAL3D
{
struct SRasterStateData
{
    RENDERSTATE_FILL_MODE frontfaceFillMode;
    RENDERSTATE_FILL_MODE backfaceFillMode;
    RENDERSTATE_CULL_MODE cullMode;
    RENDERSTATE_FRONT_WINDING frontWindingMode;
    float globalDepthOffsetConstant;
    float globalDepthOffsetClamp;
    float globalDepthOffsetScale;
    bool clipViewportZTestEnable;
    bool scissorRectangleEnable;
    bool multiSamplePointTriangleEnable;
    bool multiSampleLineEnable;
    bool lineAntiAliasingEnable;
};

class CRasterState : public tSTD::CObject<CAllocator>
{
public:
    // A new object with an all-zero record and the creator's reference; 8 with out null when
    // no memory was left.
    static RETVAL Create(CRasterState*& out);
    // Drops the caller's reference (destroying the object at the last) and nulls p.
    static void Delete(CRasterState*& p);

    CRasterState() : m_Data() {}
    // Frees the private block.
    ~CRasterState() override = default;

    void SetFrontfaceFillMode(RENDERSTATE_FILL_MODE value) { m_Data.frontfaceFillMode = value; }
    RENDERSTATE_FILL_MODE GetFrontfaceFillMode() const { return m_Data.frontfaceFillMode; }
    void SetBackfaceFillMode(RENDERSTATE_FILL_MODE value) { m_Data.backfaceFillMode = value; }
    RENDERSTATE_FILL_MODE GetBackfaceFillMode() const { return m_Data.backfaceFillMode; }
    void SetCullMode(RENDERSTATE_CULL_MODE value) { m_Data.cullMode = value; }
    RENDERSTATE_CULL_MODE GetCullMode() const { return m_Data.cullMode; }
    void SetFrontWindingMode(RENDERSTATE_FRONT_WINDING value) { m_Data.frontWindingMode = value; }
    RENDERSTATE_FRONT_WINDING GetFrontWindingMode() const { return m_Data.frontWindingMode; }
    void SetGlobalDepthOffsetConstant(float value) { m_Data.globalDepthOffsetConstant = value; }
    float GetGlobalDepthOffsetConstant() const { return m_Data.globalDepthOffsetConstant; }
    void SetGlobalDepthOffsetClamp(float value) { m_Data.globalDepthOffsetClamp = value; }
    float GetGlobalDepthOffsetClamp() const { return m_Data.globalDepthOffsetClamp; }
    void SetGlobalDepthOffsetScale(float value) { m_Data.globalDepthOffsetScale = value; }
    float GetGlobalDepthOffsetScale() const { return m_Data.globalDepthOffsetScale; }
    void SetClipViewportZTestEnable(bool value) { m_Data.clipViewportZTestEnable = value; }
    bool GetClipViewportZTestEnable() const { return m_Data.clipViewportZTestEnable; }
    void SetScissorRectangleEnable(bool value) { m_Data.scissorRectangleEnable = value; }
    bool GetScissorRectangleEnable() const { return m_Data.scissorRectangleEnable; }
    void SetMultiSamplePointTriangleEnable(bool value)
    {
        m_Data.multiSamplePointTriangleEnable = value;
    }
    bool GetMultiSamplePointTriangleEnable() const { return m_Data.multiSamplePointTriangleEnable; }
    void SetMultiSampleLineEnable(bool value) { m_Data.multiSampleLineEnable = value; }
    bool GetMultiSampleLineEnable() const { return m_Data.multiSampleLineEnable; }
    void SetLineAntiAliasingEnable(bool value) { m_Data.lineAntiAliasingEnable = value; }
    bool GetLineAntiAliasingEnable() const { return m_Data.lineAntiAliasingEnable; }

    SRasterStateData* GetData() { return &m_Data; }
    const SRasterStateData* GetData() const { return &m_Data; }

    void* GetPrivateData() const { return m_PrivateData.Get(0); }
    // The stored block, or a new one of `size` bytes when there is none (the object's
    // private-data-allocated flag is that block's presence). Null when no memory was left.
    void* AllocatePrivateData(unsigned int size) { return m_PrivateData.Allocate(0, size); }

private:
    CPrivateDataBlocks<1> m_PrivateData;
    SRasterStateData m_Data;
};
} // namespace GHAL3D
