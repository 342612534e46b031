// CGen4PrimitiveProcessor.h: GHAL3D::CGen4PrimitiveProcessor, the primitive processor of the
// Gen4 families (core families 3, 4, 6 and 7): the prepared 3D primitive command and the
// setters of its draw parameters.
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
// The sending operations are not built yet: they write nothing and answer 2, and the size
// queries answer 0.
#pragma once

#include "G4HDL/S3DStateContext.h"
#include "GHAL3D/gen4/state/CPrimitiveProcessorTemplate.h"

namespace GHAL3D
{
class CGen4PrimitiveProcessor : public CPrimitiveProcessorTemplate<G4HDL::S3DPrimitive>
{
public:
    static constexpr uint32_t kRandomAccessBit = 1u << 15; // DW0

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

    // ----- sending (not built yet) -----

    RETVAL SendPrimitive(unsigned char*&) override { return RETVAL_UNSUPPORTED; }
    RETVAL SendPrimitiveAuto(unsigned char*&) override { return RETVAL_UNSUPPORTED; }
    RETVAL SendPrimitives(unsigned char*&, unsigned int) override { return RETVAL_UNSUPPORTED; }
    unsigned int GetPrimitiveSize() const override { return 0; }
    unsigned int GetPrimitiveAutoSize() const override { return 0; }
    unsigned int GetPrimitivesSize(unsigned int) const override { return 0; }
};
} // namespace GHAL3D
