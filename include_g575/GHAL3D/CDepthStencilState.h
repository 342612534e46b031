// CDepthStencilState.h: GHAL3D::CDepthStencilState, the depth-stencil block of a state-object
// API, SDepthStencilStateData, the plain record it wraps, and g_cInitDepthStencilStateData,
// the all-zero record every new object and every state-processor context block start from
// (operations keep, functions always, masks 0, every enable false).
//
// Setters store their argument unchanged and mark nothing dirty. The back-face stencil
// pass/depth-fail operation has no accessor here; the state processors set it in the record.
//
// Layout: natural (not byte-packed).
#pragma once

#include <cstdint>

#include "GHAL3D/PrivateDataBlocks.h"
#include "GHAL3D/RETVAL.h"
#include "GHAL3D/RenderStateTypes.h"
#include "GHAL3D/allocator"
#include "tSTD/CObject.h"

namespace GHAL3D
{
struct SDepthStencilStateData
{
    RENDERSTATE_STENCIL_OPERATION backfaceStencilPassDepthPassOperation;
    RENDERSTATE_STENCIL_OPERATION backfaceStencilPassDepthFailOperation;
    RENDERSTATE_STENCIL_OPERATION backfaceStencilFailOperation;
    RENDERSTATE_COMPARE_FUNCTION backfaceStencilTestFunction;
    RENDERSTATE_STENCIL_OPERATION stencilPassDepthPassOperation;
    RENDERSTATE_STENCIL_OPERATION stencilPassDepthFailOperation;
    RENDERSTATE_STENCIL_OPERATION stencilFailOperation;
    RENDERSTATE_COMPARE_FUNCTION stencilTestFunction;
    bool doubleSidedStencilEnable;
    bool stencilWriteEnable;
    bool stencilTestEnable;
    uint32_t backfaceStencilWriteMask;
    uint32_t backfaceStencilTestMask;
    uint32_t stencilWriteMask;
    uint32_t stencilTestMask;
    bool depthWriteEnable;
    bool depthTestEnable;
    RENDERSTATE_COMPARE_FUNCTION depthTestFunction;
};

extern const SDepthStencilStateData g_cInitDepthStencilStateData;

class CDepthStencilState : public tSTD::CObject<CAllocator>
{
public:
    // A new object holding the template record, with the creator's reference; 8 with out null
    // when no memory was left.
    static RETVAL Create(CDepthStencilState*& out);
    // Drops the caller's reference (destroying the object at the last) and nulls p.
    static void Delete(CDepthStencilState*& p);

    CDepthStencilState() : m_Data(g_cInitDepthStencilStateData) {}
    // Frees the private block.
    ~CDepthStencilState() override = default;

    void SetBackfaceStencilPassDepthPassOperation(RENDERSTATE_STENCIL_OPERATION value)
    {
        m_Data.backfaceStencilPassDepthPassOperation = value;
    }
    RENDERSTATE_STENCIL_OPERATION GetBackfaceStencilPassDepthPassOperation() const
    {
        return m_Data.backfaceStencilPassDepthPassOperation;
    }
    void SetBackfaceStencilFailOperation(RENDERSTATE_STENCIL_OPERATION value)
    {
        m_Data.backfaceStencilFailOperation = value;
    }
    RENDERSTATE_STENCIL_OPERATION GetBackfaceStencilFailOperation() const
    {
        return m_Data.backfaceStencilFailOperation;
    }
    void SetBackfaceStencilTestFunction(RENDERSTATE_COMPARE_FUNCTION value)
    {
        m_Data.backfaceStencilTestFunction = value;
    }
    RENDERSTATE_COMPARE_FUNCTION GetBackfaceStencilTestFunction() const
    {
        return m_Data.backfaceStencilTestFunction;
    }
    void SetStencilPassDepthPassOperation(RENDERSTATE_STENCIL_OPERATION value)
    {
        m_Data.stencilPassDepthPassOperation = value;
    }
    RENDERSTATE_STENCIL_OPERATION GetStencilPassDepthPassOperation() const
    {
        return m_Data.stencilPassDepthPassOperation;
    }
    void SetStencilPassDepthFailOperation(RENDERSTATE_STENCIL_OPERATION value)
    {
        m_Data.stencilPassDepthFailOperation = value;
    }
    RENDERSTATE_STENCIL_OPERATION GetStencilPassDepthFailOperation() const
    {
        return m_Data.stencilPassDepthFailOperation;
    }
    void SetStencilFailOperation(RENDERSTATE_STENCIL_OPERATION value)
    {
        m_Data.stencilFailOperation = value;
    }
    RENDERSTATE_STENCIL_OPERATION GetStencilFailOperation() const
    {
        return m_Data.stencilFailOperation;
    }
    void SetStencilTestFunction(RENDERSTATE_COMPARE_FUNCTION value)
    {
        m_Data.stencilTestFunction = value;
    }
    RENDERSTATE_COMPARE_FUNCTION GetStencilTestFunction() const
    {
        return m_Data.stencilTestFunction;
    }
    void SetDoubleSidedStencilEnable(bool value) { m_Data.doubleSidedStencilEnable = value; }
    bool GetDoubleSidedStencilEnable() const { return m_Data.doubleSidedStencilEnable; }
    void SetStencilWriteEnable(bool value) { m_Data.stencilWriteEnable = value; }
    bool GetStencilWriteEnable() const { return m_Data.stencilWriteEnable; }
    void SetStencilTestEnable(bool value) { m_Data.stencilTestEnable = value; }
    bool GetStencilTestEnable() const { return m_Data.stencilTestEnable; }
    void SetBackfaceStencilWriteMask(unsigned int value)
    {
        m_Data.backfaceStencilWriteMask = value;
    }
    unsigned int GetBackfaceStencilWriteMask() const { return m_Data.backfaceStencilWriteMask; }
    void SetBackfaceStencilTestMask(unsigned int value) { m_Data.backfaceStencilTestMask = value; }
    unsigned int GetBackfaceStencilTestMask() const { return m_Data.backfaceStencilTestMask; }
    void SetStencilWriteMask(unsigned int value) { m_Data.stencilWriteMask = value; }
    unsigned int GetStencilWriteMask() const { return m_Data.stencilWriteMask; }
    void SetStencilTestMask(unsigned int value) { m_Data.stencilTestMask = value; }
    unsigned int GetStencilTestMask() const { return m_Data.stencilTestMask; }
    void SetDepthWriteEnable(bool value) { m_Data.depthWriteEnable = value; }
    bool GetDepthWriteEnable() const { return m_Data.depthWriteEnable; }
    void SetDepthTestEnable(bool value) { m_Data.depthTestEnable = value; }
    bool GetDepthTestEnable() const { return m_Data.depthTestEnable; }
    void SetDepthTestFunction(RENDERSTATE_COMPARE_FUNCTION value)
    {
        m_Data.depthTestFunction = value;
    }
    RENDERSTATE_COMPARE_FUNCTION GetDepthTestFunction() const { return m_Data.depthTestFunction; }

    SDepthStencilStateData* GetData() { return &m_Data; }
    const SDepthStencilStateData* GetData() const { return &m_Data; }

    void* GetPrivateData() const { return m_PrivateData.Get(0); }
    // The stored block, or a new one of `size` bytes when there is none (the object's
    // private-data-allocated flag is that block's presence). Null when no memory was left.
    void* AllocatePrivateData(unsigned int size) { return m_PrivateData.Allocate(0, size); }

private:
    CPrivateDataBlocks<1> m_PrivateData;
    SDepthStencilStateData m_Data;
};
} // namespace GHAL3D
