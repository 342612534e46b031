// ConditionalExpressionSimplification.cpp: removal of the branches whose condition the enclosing
// conditions already decide.
//
// For now the pass leaves the shader as it is and reports success.
#include "GHAL3D/shader/CShaderCompiler.h"

namespace GHAL3D
{
RETVAL CShaderCompiler::ConditionalExpressionSimplification(CShader*,
                                                            CShaderConditionalExpressionSimplifier*)
{
    return 1;
}
} // namespace GHAL3D
