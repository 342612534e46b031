// CPublicStateProcessor.h: GHAL3D::CPublicStateProcessor, the interface through which the front end
// gives render state to the hardware abstraction layer.
//
// It keeps the capability record, which the family's state processor fills when it is
// constructed (zero until then), and the current state-processor context block, which the
// state processors make current through CPrivateStateProcessor::SetStateProcessorContext.
#pragma once

#include "GHAL3D/RETVAL.h"
#include "GHAL3D/SStateProcessorCaps.h"
#include "GHAL3D/allocator"
#include "tSTD/CObject.h"

namespace GHAL3D
{
struct SStateProcessorContext;

class CPublicStateProcessor : public tSTD::CObject<CAllocator>
{
public:
    CPublicStateProcessor() : m_Caps() {}
    ~CPublicStateProcessor() override = default;

    // Whether the GPU counts pipeline statistics; the family's state processor stores and
    // applies it. This layer keeps no statistics state and answers 2.
    virtual RETVAL SetStatisticsEnable(bool) { return RETVAL_UNSUPPORTED; }

    // Returns 1.
    virtual RETVAL Initialize() { return RETVAL_SUCCESS; }

    const SStateProcessorCaps& GetCaps() const { return m_Caps; }

    // Gives a block its initial values: every handle 0, the blend record its defaults, the
    // depth-stencil record the all-zero template, front winding and cull mode 1, the point
    // width range of this processor's capability record, vertex-element binding i = i, every
    // other field 0 (resource pointers null). The stream-output buffers' index-buffer handles,
    // the API dirty flags, the vertex-buffer dirty mask and the last two vertex-element result
    // bytes keep what the block holds. The block must hold no resource references (the state
    // processors hand it one zero-filled, or drop its references first). Nothing for null.
    void InitializeStateContext(SStateProcessorContext* block) const;

    // Shader handles: each drops the handle table's reference on the shader the handle names
    // and frees the handle; no result. The handle tables join this class with the shader
    // creation operations; until then no handle is ever made, and there is none to free.
    virtual void DeleteVertexShader(unsigned int handle) { static_cast<void>(handle); }
    virtual void DeletePixelShader(unsigned int handle) { static_cast<void>(handle); }

protected:
    SStateProcessorCaps m_Caps;                                 // filled by the state processor
    SStateProcessorContext* m_pStateProcessorContext = nullptr; // the current block
};
} // namespace GHAL3D
