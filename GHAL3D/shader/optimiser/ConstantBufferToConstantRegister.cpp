// ConstantBufferToConstantRegister.cpp: the most used constant-buffer vectors move into free
// constant registers (not in the pass order).
//
// For now the pass leaves the shader as it is and reports success.
#include "GHAL3D/shader/CShaderCompiler.h"

namespace GHAL3D
{
RETVAL CShaderCompiler::ConstantBufferToConstantRegister(CShader*, unsigned int)
{
    return 1;
}
} // namespace GHAL3D
