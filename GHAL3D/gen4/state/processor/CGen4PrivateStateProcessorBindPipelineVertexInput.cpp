// CGen4PrivateStateProcessorBindPipelineVertexInput.cpp: the vertex-buffer and index-buffer
// images of pipeline binding.
//
// A buffer is found through the surface-state handle bound for it when that names a view of
// the right kind (its resource, offset, pitch and format then count), else through the
// resource bound directly. The vertex buffers' addresses are not written here: each buffer's
// patch element names the resource and the offset, and the kernel driver relocates the
// start address when the command is submitted; the index buffer's patch record does the same
// for the index buffer.
#include <cstdint>

#include "GHAL3D/CContext.h"
#include "GHAL3D/CResource.h"
#include "GHAL3D/CSurfaceState.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/processor/Gen4VertexInput.h"

namespace GHAL3D
{
namespace
{
// Vertex-buffer state dword 0: the pitch in bytes.
constexpr SGen4DwordField kVertexBufferPitch{0, 0, 12};
// Index-buffer image: dword 0 bits 9:8 the index format, bit 10 the cut-index enable; dwords
// 1 and 2 the start and end addresses.
constexpr SGen4DwordField kIndexBufferFormat{0, 8, 2};
constexpr SGen4DwordField kIndexBufferCutEnable{0, 10, 1};
constexpr SGen4DwordField kIndexBufferStart{1, 0, 32};
constexpr SGen4DwordField kIndexBufferEnd{2, 0, 32};

// The index formats the hardware reads: bytes, 16-bit and 32-bit indices.
constexpr unsigned int kIndexFormatByte = 103;
constexpr unsigned int kIndexFormatWord = 63;
constexpr unsigned int kIndexFormatDword = 29;

bool IsBufferView(const CSurfaceState* state)
{
    const SURFACE_TYPE type = state->GetSurfaceType();
    return type == SURFACE_TYPE_CONSTANT_BUFFER || type == SURFACE_TYPE_VERTEX_BUFFER ||
           type == SURFACE_TYPE_STREAM_BUFFER || type == SURFACE_TYPE_BUFFER;
}

// The hardware code of an index format; false for a format the hardware cannot read.
bool IndexFormatCode(unsigned int format, uint32_t& code)
{
    switch (format)
    {
    case kIndexFormatByte:
        code = 0;
        return true;
    case kIndexFormatWord:
        code = 1;
        return true;
    case kIndexFormatDword:
        code = 2;
        return true;
    default:
        return false;
    }
}

// The low 32 bits of a graphics address moved by a byte count.
uint32_t GraphicsAddress(const CResource* resource, uint64_t bytes)
{
    const uint64_t base = reinterpret_cast<uintptr_t>(resource->GetGraphicsAddress());
    return static_cast<uint32_t>(base + bytes);
}

bool SameDwords(const uint32_t* a, const uint32_t* b, unsigned int count)
{
    for (unsigned int k = 0; k < count; ++k)
    {
        if (a[k] != b[k])
        {
            return false;
        }
    }
    return true;
}
} // namespace

RETVAL CGen4PrivateStateProcessor::BindVertexBuffers(SGen4StateProcessorContext& c,
                                                     const SGen4StateProcessorContext& defaults,
                                                     const SGen4StateProcessorContext& lastSent)
{
    SStateProcessorContext& api = c.Public;
    G4HDL::S3DStateContext& hw = c.Hardware;
    const unsigned int limit = m_HwCaps.GetWord(G4HDL::HWCAPS_MAX_VERTEX_BUFFER_PITCH);
    bool failed = false;
    // Buffers past the images have no state to write.
    for (unsigned int i = 0; i < G4HDL::kVertexBufferImageCount; ++i)
    {
        if ((api.vertexBufferDirtyMask & (uint64_t(1) << i)) == 0)
        {
            continue;
        }
        CSurfaceState* surface = GetSurfaceState(api.vertexBufferStates[i]);
        CVertexBufferState* state =
            surface != nullptr && surface->GetSurfaceType() == SURFACE_TYPE_VERTEX_BUFFER
                ? static_cast<CVertexBufferState*>(surface)
                : nullptr;
        const CResource* resource = state != nullptr
                                        ? static_cast<const CResource*>(state->GetResource())
                                        : static_cast<const CResource*>(api.vertexBuffers[i]);
        uint32_t* patch = hw.VertexBuffersPatchHeader.Element[i].DW;
        uint32_t* dw = hw.VertexBuffers.Buffer[i].DW;
        if (resource == nullptr)
        {
            hw.VertexBuffers.Buffer[i] = defaults.Hardware.VertexBuffers.Buffer[i];
            patch[0] = patch[1] = patch[2] = 0;
        }
        else
        {
            patch[0] = resource->GetHandle();
            patch[1] =
                api.vertexBufferAddressOffsets[i] + (state != nullptr ? state->GetOffset() : 0);
            patch[2] = 0;
            kVertexBufferStartAddress.Put(dw, 0);
            const unsigned int pitch =
                state != nullptr ? state->GetWidth() : api.vertexBufferPitches[i];
            if (pitch > limit)
            {
                // The other buffers are still written; the mask keeps this one for the retry.
                failed = true;
            }
            else
            {
                kVertexBufferPitch.Put(dw, pitch);
            }
            SetVertexBufferLength(i, state);
            SetVertexBufferCacheInvalidate(i, api.vertexCacheInvalidate);
        }
        if (!SameDwords(patch, lastSent.Hardware.VertexBuffersPatchHeader.Element[i].DW, 3) ||
            !SameDwords(dw, lastSent.Hardware.VertexBuffers.Buffer[i].DW, 4))
        {
            c.SetDirectStateDirty(DIRECT_STATE_DIRTY_VERTEX_BUFFER + i);
        }
    }
    if (failed)
    {
        return RETVAL_UNSUPPORTED;
    }
    api.vertexBufferDirtyMask = 0;
    return RETVAL_SUCCESS;
}

RETVAL CGen4PrivateStateProcessor::BindIndexBuffer(SGen4StateProcessorContext& c,
                                                   const SGen4StateProcessorContext& defaults)
{
    const SStateProcessorContext& api = c.Public;
    uint32_t* dw = c.Hardware.IndexBuffer.DW;
    c.SetDirectStateDirty(DIRECT_STATE_DIRTY_INDEX_BUFFER);
    CSurfaceState* surface = GetSurfaceState(api.indexBufferState);
    const CBufferState* state =
        surface != nullptr && IsBufferView(surface) ? static_cast<CBufferState*>(surface) : nullptr;
    const CBufferResource* resource =
        state != nullptr ? AsBufferResource(state->GetResource()) : api.indexBuffer;
    // The patch record after the token names the buffer for the kernel driver as a vertex
    // buffer's patch element does: {token, resource handle, byte offset of the first index}.
    uint32_t* patch = c.Hardware.IndexBufferPatchHeader.DW;
    if (resource == nullptr)
    {
        c.Hardware.IndexBuffer = defaults.Hardware.IndexBuffer;
        patch[1] = patch[2] = 0;
        return RETVAL_SUCCESS;
    }
    const uint64_t offset =
        uint64_t(api.indexBufferAddressOffset) + (state != nullptr ? state->GetOffset() : 0);
    patch[1] = resource->GetHandle();
    patch[2] = static_cast<uint32_t>(offset);
    const CContext* owner = Context();
    const unsigned int model =
        owner != nullptr ? static_cast<unsigned int>(owner->DriverModel()) : 0;
    if (model == 1 || model == 3)
    {
        kIndexBufferStart.Put(dw, GraphicsAddress(resource, offset));
        kIndexBufferEnd.Put(dw, GraphicsAddress(resource, resource->GetSize()));
    }
    kIndexBufferCutEnable.Put(dw, api.indexCutEnable ? 1 : 0);
    uint32_t code = 0;
    if (!IndexFormatCode(state != nullptr ? state->GetFormat() : api.indexFormat, code))
    {
        return RETVAL_UNSUPPORTED;
    }
    kIndexBufferFormat.Put(dw, code);
    return RETVAL_SUCCESS;
}
} // namespace GHAL3D
