// CPrivateConstantBufferStream.h: GHAL3D::CPrivateConstantBufferStream, the constant-buffer
// stream: one resource stream per shader stage and constant-buffer slot (6 x 16, stage-major),
// each with a constant-buffer state registered with the state processor, through which shader
// constants are copied into GPU-visible memory draw by draw and bound as the slot's constant
// buffer.
//
// The 96 states are registered when the stream initialises and their handles deleted when it
// goes, which is before the state processor goes. Byte counts are computed in 64 bits: no
// constants, or more than 512 KiB of them (32768 constants), unbind the slot and answer 1.
// Under memory pressure the streams of unbound slots retire their resources.
#pragma once

#include "GHAL3D/CPublicConstantBufferStream.h"

namespace GHAL3D
{
class CContext;
class CConstantBufferState;
class CPrivateResourceManager;
class CPrivateStateProcessor;
class CResourceStreamManager;

class CPrivateConstantBufferStream : public CPublicConstantBufferStream
{
public:
    static constexpr unsigned int kStageCount = 6;
    static constexpr unsigned int kSlotCount = 16;
    // Bytes of each stream's resources, and the largest constant buffer.
    static constexpr unsigned int kStreamSize = 0x80000;

    // The context's constant-buffer stream by the object convention (no core-family test); 2
    // with out null for a null context.
    static RETVAL Create(CContext* context, CPrivateConstantBufferStream*& out);
    static void Delete(CPrivateConstantBufferStream*& p);

    explicit CPrivateConstantBufferStream(CContext* context) : m_pContext(context) {}
    // Per stage and slot: deletes the stream, drops the state's reference and deletes its
    // handle on the context's state processor.
    ~CPrivateConstantBufferStream() override;

    // 1 after the copy was bound as the slot's constant buffer (the state's resource, offset
    // and length in constants set), or after the slot was unbound. 2 with nothing changed for
    // a stage past 5 or a slot past 15, or without the context's resource manager, state
    // processor or current block; a failing allocation answers its result (0x14, 8, 2) and the
    // slot keeps its binding.
    RETVAL SetConstantBuffer(SHADER_TYPE stage, unsigned int slot, const void* data,
                             unsigned int count, unsigned char** cpu) override;
    // Per stage and slot, while nothing failed: a stream of 512 KiB resources, a
    // constant-buffer state without resource and its handle from the state processor's
    // CreateSurfaceState. The last result; 8 when storage runs out or a handle is refused.
    RETVAL Initialize() override;

    // The streams of unbound slots retire their resources: true when any did. The two hooks do
    // the same.
    bool FreeConstantBuffers();
    virtual bool FreeSystemMemory() { return FreeConstantBuffers(); }
    virtual bool FreeVideoMemory() { return FreeConstantBuffers(); }
    // Does nothing.
    virtual void DebugPrint() const {}

    CContext* Context() const { return m_pContext; }
    CPrivateStateProcessor* StateProcessor() const;
    CPrivateResourceManager* ResourceManager() const;
    // The stream, state, state handle and binding of a stage's slot; null, 0 and false past
    // them.
    CResourceStreamManager* GetStream(unsigned int stage, unsigned int slot) const
    {
        return InRange(stage, slot) ? m_pStreams[stage][slot] : nullptr;
    }
    CConstantBufferState* GetState(unsigned int stage, unsigned int slot) const
    {
        return InRange(stage, slot) ? m_pStates[stage][slot] : nullptr;
    }
    unsigned int GetStateHandle(unsigned int stage, unsigned int slot) const
    {
        return InRange(stage, slot) ? m_StateHandles[stage][slot] : 0;
    }
    bool IsBound(unsigned int stage, unsigned int slot) const
    {
        return InRange(stage, slot) && m_Bound[stage][slot];
    }

private:
    static bool InRange(unsigned int stage, unsigned int slot)
    {
        return stage < kStageCount && slot < kSlotCount;
    }

    CContext* m_pContext;
    CResourceStreamManager* m_pStreams[kStageCount][kSlotCount] = {}; // owned
    CConstantBufferState* m_pStates[kStageCount][kSlotCount] = {};    // one reference each
    unsigned int m_StateHandles[kStageCount][kSlotCount] = {};        // the state processor's
    bool m_Bound[kStageCount][kSlotCount] = {};
};
} // namespace GHAL3D
