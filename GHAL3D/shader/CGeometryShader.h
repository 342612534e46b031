// CGeometryShader.h: GHAL3D::CGeometryShader, the geometry stage of the shader IR: 204 inputs
// (108 from version 3 on) and 32 outputs, its declared primitive types and output vertex
// count, pass-through mode, the use of register-selected input vertices and its stream output.
//
// A geometry shader and its stream output hold a reference on each other; the owner breaks
// the link (SetStreamOutput(null) or CStreamOutput::SetGeometryShader(null)) before it releases
// them.
#pragma once

#include "GHAL3D/shader/CShader.h"

namespace GHAL3D
{
class CStreamOutput;

// The kind of primitive a geometry shader reads; its values are the state processor's.
enum GSHADER_INPUT_PRIMITIVE_TYPE : uint32_t;
// The topology a geometry shader writes; its values are the state processor's.
enum PRIMITIVE_TOPOLOGY_TYPE : uint32_t;

class CGeometryShader : public CShader
{
public:
    static constexpr unsigned int kOutputRegisters = 32;
    // The two strip topologies along which a viewport index that varies must be handled.
    static constexpr uint32_t kTopologyStripA = 12;
    static constexpr uint32_t kTopologyStripB = 14;

    static RETVAL Create(SHADER_VERSION_TYPE version, CGeometryShader*& out)
    {
        return CreateStage(version, out);
    }
    static void Delete(CGeometryShader*& shader) { DeleteStage(shader); }

    void PrintDecls(tSTD::CString<CAllocator>& out) const override;
    RETVAL Initialize() override;
    // Notes a source that selects its input vertex through a register.
    RETVAL ParseInstruction(const CShaderInstruction& instruction) override;
    // 2 without walking when a declared input register is at or above the limit (108 below
    // version 2, 204 from version 2 on).
    RETVAL PreCompile() override;
    // Whether the viewport index varies within a strip.
    RETVAL PostCompile() override;

    void DeclareInputPrimitive(GSHADER_INPUT_PRIMITIVE_TYPE primitive)
    {
        m_inputPrimitive = primitive;
    }
    void DeclareOutputTopology(PRIMITIVE_TOPOLOGY_TYPE topology) { m_outputTopology = topology; }
    void DeclareMaxOutputVertexCount(unsigned int count) { m_maxOutputVertexCount = count; }
    void DeclarePrimitiveID() { m_declaresInputPrimitiveId = true; }
    void SetIsPassThrough(bool passThrough) { m_isPassThrough = passThrough; }
    // Takes a reference on the new stream output (when not null) before releasing the one held,
    // so setting the one already held keeps it alive.
    void SetStreamOutput(CStreamOutput* streamOutput);

    GSHADER_INPUT_PRIMITIVE_TYPE GetInputPrimitive() const { return m_inputPrimitive; }
    PRIMITIVE_TOPOLOGY_TYPE GetOutputTopology() const { return m_outputTopology; }
    unsigned int GetMaxOutputVertexCount() const { return m_maxOutputVertexCount; }
    bool IsPassThrough() const { return m_isPassThrough; }
    CStreamOutput* GetStreamOutput() const { return m_streamOutput; }
    bool UsesIndirectVertexIndexing() const { return m_usesIndirectVertexIndexing; }
    bool ViewportArrayIndexVariesWithinTriStrip() const
    {
        return m_viewportArrayIndexVariesWithinTriStrip;
    }

protected:
    friend class CShader;
    explicit CGeometryShader(SHADER_VERSION_TYPE version) : CShader(version, SHADER_TYPE_GEOMETRY)
    {
    }
    // Releases the stream output first.
    ~CGeometryShader() override;

private:
    GSHADER_INPUT_PRIMITIVE_TYPE m_inputPrimitive = GSHADER_INPUT_PRIMITIVE_TYPE(0);
    PRIMITIVE_TOPOLOGY_TYPE m_outputTopology = PRIMITIVE_TOPOLOGY_TYPE(0);
    bool m_usesIndirectVertexIndexing = false;
    bool m_viewportArrayIndexVariesWithinTriStrip = false;
    bool m_isPassThrough = false;
    uint32_t m_maxOutputVertexCount = 0;
    CStreamOutput* m_streamOutput = nullptr;
};
} // namespace GHAL3D
