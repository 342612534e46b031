// CGen4ClipperKernelProgramPaths.cpp: the register plan, the prologue and the geometry paths of
// the clipper kernel program as far as this driver generates them: none of them is generated
// yet, so each reports 2 (unsupported) and emits nothing, and the compile driver fails with
// that result for every supported topology.
#include "GHAL3D/gen4/kernels/CGen4ClipperKernelProgram.h"

namespace GHAL3D
{
namespace
{
constexpr RETVAL kNotGenerated = 2;
} // namespace

RETVAL CGen4ClipperKernelProgram::MapRegisters()
{
    return kNotGenerated;
}

RETVAL CGen4ClipperKernelProgram::InitRegisters()
{
    return kNotGenerated;
}

RETVAL CGen4ClipperKernelProgram::ClipLine()
{
    return kNotGenerated;
}

RETVAL CGen4ClipperKernelProgram::ProjectClipToScreenSpace()
{
    return kNotGenerated;
}

RETVAL CGen4ClipperKernelProgram::OutputLine()
{
    return kNotGenerated;
}

RETVAL CGen4ClipperKernelProgram::HandleTriangle()
{
    return kNotGenerated;
}

RETVAL CGen4ClipperKernelProgram::WAHandlePoint()
{
    return kNotGenerated;
}
} // namespace GHAL3D
