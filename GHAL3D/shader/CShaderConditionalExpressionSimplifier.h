// CShaderConditionalExpressionSimplifier.h: GHAL3D::CShaderConditionalExpressionSimplifier, the
// record of what the enclosing conditions of a function establish about its temporaries, used
// by the conditional-expression simplification pass. The compiler owns one and the pass resets
// it for every function.
//
// For now the simplifier records nothing: the pass that uses it leaves every function as it is.
#pragma once

#include "GHAL3D/allocator"
#include "G4HDL/Platform.h"
#include "tSTD/CObject.h"

namespace GHAL3D
{
class CShaderConditionalExpressionSimplifier : public tSTD::CObject<CAllocator>
{
public:
    // Makes a simplifier holding one reference; on failure out is null and the result says why
    // (8: no memory).
    static RETVAL Create(CShaderConditionalExpressionSimplifier*& out);
    // Releases one reference (destroying the simplifier at zero) and nulls the pointer.
    static void Delete(CShaderConditionalExpressionSimplifier*& simplifier);

    virtual RETVAL Initialize();
    // Forgets everything recorded.
    void Reset() {}

protected:
    CShaderConditionalExpressionSimplifier() = default;
    ~CShaderConditionalExpressionSimplifier() override = default;
};
} // namespace GHAL3D
