// IndirectTemporaryRemoval.cpp: indexed temporary arrays addressed only with constant offsets
// become plain temporaries.
//
// For now the pass leaves the shader as it is and reports success.
#include "GHAL3D/shader/CShaderCompiler.h"

namespace GHAL3D
{
RETVAL CShaderCompiler::IndirectTemporaryRemoval(CShader*)
{
    return 1;
}
} // namespace GHAL3D
