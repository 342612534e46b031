// CShaderConditionalExpressionSimplifier.cpp: creation and destruction of the simplifier.
#include "GHAL3D/shader/CShaderConditionalExpressionSimplifier.h"

#include "GHAL3D/ObjectLifetime.h"

namespace GHAL3D
{
RETVAL CShaderConditionalExpressionSimplifier::Create(CShaderConditionalExpressionSimplifier*& out)
{
    return CompleteCreate(new CShaderConditionalExpressionSimplifier, out);
}

void CShaderConditionalExpressionSimplifier::Delete(
    CShaderConditionalExpressionSimplifier*& simplifier)
{
    DeleteObject(simplifier);
}

RETVAL CShaderConditionalExpressionSimplifier::Initialize()
{
    return 1;
}
} // namespace GHAL3D
