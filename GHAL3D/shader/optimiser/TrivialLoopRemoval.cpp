// TrivialLoopRemoval.cpp: flattening of loops whose body runs at most once (not in the pass order).
//
// For now the pass leaves the shader as it is and reports success.
#include "GHAL3D/shader/CShaderCompiler.h"

namespace GHAL3D
{
RETVAL CShaderCompiler::TrivialLoopRemoval(CShader*)
{
    return 1;
}
} // namespace GHAL3D
