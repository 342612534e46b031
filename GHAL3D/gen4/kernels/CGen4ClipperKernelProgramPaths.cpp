// CGen4ClipperKernelProgramPaths.cpp: the paths of the clipper kernel's geometry classes as far
// as this driver generates them: none of them is generated yet, so each reports 2
// (unsupported) and emits nothing, and the compile driver fails with that result for every
// supported topology once the prologue is emitted.
#include "GHAL3D/gen4/kernels/CGen4ClipperKernelProgram.h"

namespace GHAL3D
{
namespace
{
constexpr RETVAL kNotGenerated = 2;
} // namespace

RETVAL CGen4ClipperKernelProgram::ClipLine()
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
