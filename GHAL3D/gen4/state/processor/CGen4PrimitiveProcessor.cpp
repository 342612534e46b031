// CGen4PrimitiveProcessor.cpp: the Gen4 primitive processor's prepared image, its access type,
// the topology conversion and the draw-command writers.
#include "GHAL3D/gen4/state/processor/CGen4PrimitiveProcessor.h"

#include <algorithm>
#include <cstring>

#include "G4HDL/S3DStateContextTemplates.h"
#include "GHAL3D/CContext.h"
#include "GHAL3D/SStateProcessorContext.h"
#include "GHAL3D/api/CPrivateResource.h"
#include "GHAL3D/api/CPrivateResourceManager.h"
#include "GHAL3D/api/CPrivateStateProcessor.h"

namespace GHAL3D
{
const uint8_t g_cConvertPrimitiveTopology[kPrimitiveTopologyCount][4] = {
    {1, 0, 0, 0},  {17, 0, 0, 0}, {2, 0, 0, 0},  {9, 0, 0, 0},  {3, 0, 0, 0},  {18, 0, 0, 0},
    {19, 0, 0, 0}, {20, 0, 0, 0}, {10, 0, 0, 0}, {16, 0, 0, 0}, {4, 0, 0, 0},  {11, 0, 0, 0},
    {5, 0, 0, 0},  {12, 0, 0, 0}, {13, 0, 0, 0}, {6, 0, 0, 0},  {21, 0, 0, 0}, {7, 0, 0, 0},
    {8, 0, 0, 0},  {14, 0, 0, 0}, {15, 0, 0, 0}, {15, 0, 0, 0},
};

namespace
{
// The general primitive template with the Gen4 header and no vertices yet: a draw sets its
// vertex count before it is sent.
G4HDL::S3DPrimitive InitialPrimitive()
{
    G4HDL::S3DPrimitive image = G4HDL::g_cInit3DPrimitive;
    image.DW[0] = G4HDL::g_cInit3DPrimitiveDW0Gen4_0;
    image.DW[1] = 0;
    return image;
}

// A tag of work still in the command buffer being recorded: not yet handed to the kernel
// driver.
bool IsPendingInCurrentBuffer(const CPrivateResourceManager& tags, PIPETAG tag)
{
    return !tags.IsTagDispatched(tag);
}
} // namespace

CGen4PrimitiveProcessor::CGen4PrimitiveProcessor(CContext* context)
    : CPrimitiveProcessorTemplate<G4HDL::S3DPrimitive>(context, InitialPrimitive())
{
}

void CGen4PrimitiveProcessor::SetAccessType(PRIMITIVE_ACCESS_TYPE type)
{
    switch (type)
    {
    case PRIMITIVE_ACCESS_SEQUENTIAL:
        m_Primitive.DW[0] &= ~kRandomAccessBit;
        break;
    case PRIMITIVE_ACCESS_RANDOM:
        m_Primitive.DW[0] |= kRandomAccessBit;
        break;
    default:
        break;
    }
}

uint32_t CGen4PrimitiveProcessor::HardwareTopology(unsigned int topology)
{
    const unsigned int index = topology < kPrimitiveTopologyCount ? topology : 0;
    return g_cConvertPrimitiveTopology[index][0] & 0x1Fu;
}

CPrivateStateProcessor* CGen4PrimitiveProcessor::StateProcessor() const
{
    return Context() != nullptr ? Context()->StateProcessor() : nullptr;
}

CPrivateResourceManager* CGen4PrimitiveProcessor::ResourceManager() const
{
    return Context() != nullptr ? Context()->ResourceManager() : nullptr;
}

void CGen4PrimitiveProcessor::SetTopology()
{
    const CPrivateStateProcessor* sp = StateProcessor();
    const SStateProcessorContext* block = sp != nullptr ? sp->StateProcessorContext() : nullptr;
    if (block == nullptr)
    {
        return;
    }
    const uint32_t code = HardwareTopology(static_cast<unsigned int>(block->primitiveTopology));
    m_Primitive.DW[0] = (m_Primitive.DW[0] & ~G4HDL::kPrimitiveTopologyMask) |
                        (code << G4HDL::kPrimitiveTopologyShift);
}

void CGen4PrimitiveProcessor::WriteImage(unsigned char*& position) const
{
    std::memcpy(position, &m_Primitive, kPrimitiveSize);
    position += kPrimitiveSize;
}

void CGen4PrimitiveProcessor::UpdateTags() const
{
    if (CPrivateResourceManager* tags = ResourceManager())
    {
        tags->UpdatePipelineTag();
        tags->UpdateDependencyList();
    }
}

RETVAL CGen4PrimitiveProcessor::SendPrimitive(unsigned char*& position)
{
    if (position == nullptr)
    {
        return RETVAL_FAILED;
    }
    SetTopology();
    WriteImage(position);
    UpdateTags();
    return RETVAL_SUCCESS;
}

RETVAL CGen4PrimitiveProcessor::SendPrimitives(unsigned char*& position, unsigned int count)
{
    if (position == nullptr)
    {
        return RETVAL_FAILED;
    }
    SetTopology();
    for (unsigned int i = 0; i < count; ++i)
    {
        WriteImage(position);
        m_Primitive.DW[2] += m_Primitive.DW[1];
    }
    UpdateTags();
    return RETVAL_SUCCESS;
}

RETVAL CGen4PrimitiveProcessor::StreamOutputVertexCount(uint32_t& count) const
{
    count = 0;
    CPrivateStateProcessor* sp = StateProcessor();
    const SStateProcessorContext* block = sp != nullptr ? sp->StateProcessorContext() : nullptr;
    CPrivateResourceManager* tags = ResourceManager();
    if (block == nullptr || tags == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    // The per-thread counts stream output wrote: CPU-readable private memory.
    CPrivateResource* counts = dynamic_cast<CPrivateResource*>(
        sp->GetSurfaceStateResource(block->vertexBufferIndexBuffer));
    if (counts == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    const PIPETAG written = counts->GetPipeTag(RESOURCE_ACCESS_WRITE);
    const PIPETAG read = counts->GetPipeTag(RESOURCE_ACCESS_READ);
    if (IsPendingInCurrentBuffer(*tags, written) || IsPendingInCurrentBuffer(*tags, read))
    {
        return RETVAL_FLUSH;
    }
    // A tag page that cannot be trusted leaves the counts unknown: nothing to draw from.
    if (!Succeeded(tags->WaitOnTagComplete(written)) || !Succeeded(tags->WaitOnTagComplete(read)))
    {
        return RETVAL_UNSUPPORTED;
    }
    const unsigned char* memory = static_cast<const unsigned char*>(counts->Lock(kLockRead));
    if (memory == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    // Never past the resource, whatever the thread count says.
    const unsigned int threads =
        std::min<unsigned int>(sp->GetMaxNumOfThreadsWritingToSO(),
                               counts->GetSize() / static_cast<unsigned int>(sizeof(uint32_t)));
    uint32_t largest = 0;
    for (unsigned int i = 0; i < threads; ++i)
    {
        uint32_t value = 0;
        std::memcpy(&value, memory + i * sizeof(uint32_t), sizeof(value));
        largest = std::max(largest, value);
    }
    counts->Unlock();

    const CBufferResource* bound = block->vertexBuffers[0];
    if (bound == nullptr || bound->GetResourceType() != RESOURCE_TYPE_STREAM_BUFFER)
    {
        return RETVAL_UNSUPPORTED;
    }
    const CStreamBufferResource* stream = static_cast<const CStreamBufferResource*>(bound);
    // Where the last stream write ended: the per-vertex size of that write times the count,
    // past the offset it started at (32-bit, as the GPU counts).
    const uint32_t end = stream->GetLastWritePitch() * largest + stream->GetLastWriteOffset();
    const uint32_t offset = block->vertexBufferAddressOffsets[0];
    const uint32_t pitch = block->vertexBufferPitches[0];
    // A zero pitch has no whole vertex to draw.
    count = end > offset && pitch != 0 ? (end - offset) / pitch : 0;
    return RETVAL_SUCCESS;
}

RETVAL CGen4PrimitiveProcessor::SendPrimitiveAuto(unsigned char*& position)
{
    if (position == nullptr)
    {
        return RETVAL_SUCCESS;
    }
    SetTopology();
    m_Primitive.DW[2] = 0;
    uint32_t count = 0;
    const RETVAL result = StreamOutputVertexCount(count);
    if (result != RETVAL_SUCCESS)
    {
        return result;
    }
    m_Primitive.DW[1] = count;
    WriteImage(position);
    UpdateTags();
    return RETVAL_SUCCESS;
}
} // namespace GHAL3D
