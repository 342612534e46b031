// CGen4FixedFunctionKernelProgramCacheData.cpp: the program each fixed-function kernel entry
// builds from its key.
#include "GHAL3D/gen4/state/entries/CGen4FixedFunctionKernelProgramCacheData.h"

#include "GHAL3D/gen4/state/keys/SGen4GeometryShaderKernelProgramCacheKey.h"

namespace GHAL3D
{
// Supplies the step that differs between the fixed-function kernel entries: the call to the
// program's own Create. The shared Initialize calls it with the entry's m_Data as out, so the new
// program belongs to the entry and its destructor deletes it. Caps must not be null here, which is
// why Initialize gathers the inputs first.
RETVAL CGen4SetupKernelProgramCacheData::CreateProgram(const SGen4KernelProgramInputs& inputs,
                                                       CGen4SetupKernelProgram*& out)
{
    const SGen4GeometryShaderKernelProgramCacheKey noGeometryShader = {};
    return CGen4SetupKernelProgram::Create(inputs.GlobalData, inputs.Platform, *inputs.Caps,
                                           nullptr, nullptr, nullptr, &m_Key, &noGeometryShader,
                                           out);
}

RETVAL CGen4ClipperKernelProgramCacheData::CreateProgram(const SGen4KernelProgramInputs& inputs,
                                                         CGen4ClipperKernelProgram*& out)
{
    return CGen4ClipperKernelProgram::Create(inputs.GlobalData, inputs.Platform, *inputs.Caps,
                                             &m_Key, out);
}

RETVAL CGen4SystemInstructionKernelProgramCacheData::CreateProgram(
    const SGen4KernelProgramInputs& inputs, CGen4SystemInstructionKernelProgram*& out)
{
    // The cast does no range check; a handle that Create refuses comes back as its failure word,
    // and Initialize returns it before a kernel tail is appended.
    return CGen4SystemInstructionKernelProgram::Create(
        inputs.GlobalData, inputs.Platform, *inputs.Caps,
        static_cast<GEN4_SIP_HANDLE>(m_Key.SystemRoutine), out);
}
} // namespace GHAL3D
