// CGen4ShaderDecomposer.cpp: the defaults of the decomposer interface.
#include "GHAL3D/gen4/decomposer/CGen4ShaderDecomposer.h"

namespace GHAL3D
{
unsigned int CGen4ShaderDecomposer::GetShaderResourceType(unsigned int) const
{
    return 0;
}

bool CGen4ShaderDecomposer::UsesIPBasedFlowControl() const
{
    return false;
}

RETVAL CGen4ShaderDecomposer::DecomposeFunction(CShaderFunction*, CGen4LIRInstructionList*)
{
    return 1;
}

RETVAL CGen4ShaderDecomposer::DecomposeNull(CGen4LIRInstructionList*)
{
    return 1;
}

RETVAL CGen4ShaderDecomposer::Initialize()
{
    return 1;
}
} // namespace GHAL3D
