// LoopUnrolling.cpp: unrolling of short counted loops.
//
// For now the pass leaves the shader as it is and reports success.
#include "GHAL3D/shader/CShaderCompiler.h"

namespace GHAL3D
{
RETVAL CShaderCompiler::LoopUnrolling(CShader*, unsigned int)
{
    return 1;
}
} // namespace GHAL3D
