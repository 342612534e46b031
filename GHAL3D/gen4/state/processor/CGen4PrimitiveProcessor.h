// CGen4PrimitiveProcessor.h: GHAL3D::CGen4PrimitiveProcessor, the primitive processor of the
// Gen4 families (core families 3, 4, 6 and 7): the prepared 3D primitive command, the setters
// of its draw parameters and the writers of the draw commands.
//
// The image (G4HDL::S3DPrimitive, six dwords) starts as
//   DW0 0x7B000404  header: bit 15 access type (0 sequential, 1 random / indexed), bits 14:10
//                   topology (filled from the state processor's topology when it is sent),
//                   bits 7:0 length 4
//   DW1 0           vertex count per instance
//   DW2 0           start vertex
//   DW3 1           instance count
//   DW4 0           start instance
//   DW5 0           base vertex
//
// Every Send first puts the hardware code of the current software state context's topology
// (g_cConvertPrimitiveTopology) into DW0 bits 14:10, writes at the caller's pointer without a
// space test (the caller reserved the size query's bytes) and advances it, then advances the
// resource manager's pipeline tag and lets it stamp the stream buffers (UpdateDependencyList).
//
// SendPrimitiveAuto draws what stream output wrote into the buffer bound as vertex buffer 0:
// the largest of the per-thread counts in the buffer's stream index resource gives the end of
// the written data, and the vertex count is the bytes from vertex buffer 0's offset to that
// end divided by its pitch (0 for a zero pitch).
#pragma once

#include <cstdint>

#include "G4HDL/S3DStateContext.h"
#include "GHAL3D/gen4/state/processor/CPrimitiveProcessorTemplate.h"

namespace GHAL3D
{
class CPrivateResourceManager;
class CPrivateStateProcessor;

// API topology value (0 to 21) to the hardware's topology code: the low five bits of byte 0
// of an entry; the other bytes are 0.
constexpr unsigned int kPrimitiveTopologyCount = 22;
extern const uint8_t g_cConvertPrimitiveTopology[kPrimitiveTopologyCount][4];

class CGen4PrimitiveProcessor : public CPrimitiveProcessorTemplate<G4HDL::S3DPrimitive>
{
public:
    static constexpr uint32_t kRandomAccessBit = 1u << 15; // DW0
    static constexpr unsigned int kPrimitiveSize = sizeof(G4HDL::S3DPrimitive);

    explicit CGen4PrimitiveProcessor(CContext* context);
    ~CGen4PrimitiveProcessor() override = default;

    // 0 clears DW0 bit 15 (sequential), 1 sets it (random, indexed); any other value changes
    // nothing.
    void SetAccessType(PRIMITIVE_ACCESS_TYPE type) override;
    void SetVertexCount(unsigned int count) override { m_Primitive.DW[1] = count; }
    void SetStartVertex(unsigned int vertex) override { m_Primitive.DW[2] = vertex; }
    void SetInstanceCount(unsigned int count) override { m_Primitive.DW[3] = count; }
    void SetStartInstance(unsigned int instance) override { m_Primitive.DW[4] = instance; }
    // The low 32 bits.
    void SetBaseVertexOffset(int64_t offset) override
    {
        m_Primitive.DW[5] = static_cast<uint32_t>(offset);
    }

    // ----- sending -----

    // One command: 1; 0 with nothing written for a null pointer.
    RETVAL SendPrimitive(unsigned char*& position) override;
    // count commands over consecutive vertex ranges (the start vertex advances by the vertex
    // count after each and keeps the advanced value); the tag advances once, also for 0
    // commands. 1; 0 with nothing written or changed for a null pointer.
    RETVAL SendPrimitives(unsigned char*& position, unsigned int count) override;
    // One command drawing the vertices stream output wrote (start vertex 0): 1 written (and 1
    // with nothing written for a null pointer); 2 with nothing written when there is nothing to
    // draw from (no stream index resource, no stream buffer bound as vertex buffer 0); 4 with
    // nothing written when the counts are still being written by the batch being recorded
    // (flush first).
    RETVAL SendPrimitiveAuto(unsigned char*& position) override;
    unsigned int GetPrimitiveSize() const override { return kPrimitiveSize; }
    unsigned int GetPrimitiveAutoSize() const override { return GetPrimitiveSize(); }
    unsigned int GetPrimitivesSize(unsigned int count) const override
    {
        return kPrimitiveSize * count;
    }

    // The hardware code of an API topology value; that of value 0 for one beyond the table.
    static uint32_t HardwareTopology(unsigned int topology);

private:
    CPrivateStateProcessor* StateProcessor() const;
    CPrivateResourceManager* ResourceManager() const;
    // The current context's topology into DW0 (bits 15 and 7:0 stay); nothing without a
    // current context.
    void SetTopology();
    // The image at position, which advances.
    void WriteImage(unsigned char*& position) const;
    // The tag advance and the dependency stamp after the commands.
    void UpdateTags() const;
    // The vertex count of the stream-output data: 1 with count set, or 2 / 4 as
    // SendPrimitiveAuto answers them.
    RETVAL StreamOutputVertexCount(uint32_t& count) const;
};
} // namespace GHAL3D
