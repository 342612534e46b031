// Family7GeometryStand.h: lirtest::CFamily7GeometryStand, the family-7 geometry stage
// decomposer with its stream-output slots (the stream-output step, the index write-back and the
// count of written primitives) as markers, and setters for the compile-time state the emit and
// cut keep (emitted-vertex count, static primitive count, static cut set, has-flow-control
// flag), so that the buffering, synchronisation and epilog tests drive those steps on a
// decomposer set up for a shader without decomposing its emits. Everything else is the real
// code.
//
//   GHAL3D::CGen4GeometryShaderDecomposer* d = nullptr;
//   lirtest::CFamily7GeometryStand* s = lirtest::CFamily7GeometryStand::Create(
//       ghal, shader, streamOutput, &key, table, d);
//   s->SetEmitted(2);
//   s->AddEpilog(list);   // s->log: FFSync's instructions are real, "StreamOutput", ...
#pragma once

#include <string>

#include "GHAL3D/gen4/decomposer/stages/CGen4GeometryShaderDecomposer.h"
#include "support/lir/ChannelSerialProbe.h"

namespace lirtest
{
constexpr unsigned int kFamily7StreamOutputMarker = 1200;
constexpr unsigned int kFamily7WriteSVBIMarker = 1201;
constexpr unsigned int kFamily7PrimsWrittenMarker = 1202;

class CFamily7GeometryStand : public GHAL3D::CGen5_75GeometryShaderDecomposer
{
public:
    using GHAL3D::CGen5_75GeometryShaderDecomposer::CGen5_75GeometryShaderDecomposer;

    // The stand on family 7 holding out's reference (Delete it through out), initialised as
    // Create does; null when that fails.
    static CFamily7GeometryStand*
    Create(const void* globalData, const GHAL3D::CGeometryShader* shader,
           const GHAL3D::CStreamOutput* streamOutput,
           const GHAL3D::SGen4GeometryShaderKernelProgramCacheKey* key,
           const GHAL3D::CGen4GeometryShaderSymbolTable* table,
           GHAL3D::CGen4GeometryShaderDecomposer*& out)
    {
        CFamily7GeometryStand* stand = new CFamily7GeometryStand(
            globalData, PLATFORM{10, 7, 7}, 4, shader, streamOutput, key, table, false, false);
        CompleteGeometryCreate(stand, 4, out);
        return out != nullptr ? stand : nullptr;
    }

    GHAL3D::RETVAL StreamOutput(GHAL3D::CGen4LIRInstructionList* list) override
    {
        return Mark("StreamOutput", kFamily7StreamOutputMarker, list);
    }
    GHAL3D::RETVAL WriteSVBI(bool last, GHAL3D::CGen4LIRInstructionList* list) override
    {
        return Mark(last ? "WriteSVBI(1)" : "WriteSVBI(0)", kFamily7WriteSVBIMarker, list);
    }
    GHAL3D::RETVAL SetNumSOPrimsWritten(GHAL3D::CGen4LIRInstructionList* list) override
    {
        return Mark("SetNumSOPrimsWritten", kFamily7PrimsWrittenMarker, list);
    }

    void SetEmitted(unsigned int count) { this->m_EmittedVertexCount = count; }
    void SetStaticPrimitives(unsigned int count) { this->m_StaticPrimitiveCount = count; }
    void SetCut(unsigned int vertex) { this->m_StaticCutSet.Set(vertex); }
    void SetFlowControl(bool on) { this->m_HasFlowControl = on; }

    CProbeLog log;

protected:
    ~CFamily7GeometryStand() override = default;

private:
    GHAL3D::RETVAL Mark(const char* name, unsigned int opcode,
                        GHAL3D::CGen4LIRInstructionList* list)
    {
        return AppendMarker(log, name, opcode, this->GetExecutionSize(), list, name);
    }
};
} // namespace lirtest
