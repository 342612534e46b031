// CVertexShader.h: GHAL3D::CVertexShader, the vertex stage of the shader IR: input and output
// register sets of 34 registers (18 from version 3 on), and a register limit checked before
// the analysis walk (18 below version 2, 34 from version 2 on).
#pragma once

#include "GHAL3D/shader/CShader.h"

namespace GHAL3D
{
class CVertexShader : public CShader
{
public:
    // Makes and initialises a vertex shader holding one reference; on failure out is null.
    static RETVAL Create(SHADER_VERSION_TYPE version, CVertexShader*& out)
    {
        return CreateStage(version, out);
    }
    static void Delete(CVertexShader*& shader) { DeleteStage(shader); }

    RETVAL Initialize() override;
    // 2 without walking when a declared input or output register is at or above the limit.
    RETVAL PreCompile() override;

protected:
    friend class CShader;
    explicit CVertexShader(SHADER_VERSION_TYPE version) : CShader(version, SHADER_TYPE_VERTEX) {}
    ~CVertexShader() override = default;
};
} // namespace GHAL3D
