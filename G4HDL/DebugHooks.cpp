// DebugHooks.cpp: the empty debug hooks.
#include "G4HDL/DebugHooks.h"

namespace G4HDL
{
// Gives every hook of the header an out-of-line body that does no work. Parameters are unnamed
// because none is read: no pointer is followed, so null or an unfinished record makes no
// difference here. The hooks share no state and do not call one another, so they can be called in
// any order and from any thread.
unsigned int DebugCommand(const void*, PLATFORM, DebugDriverModel)
{
    return 0;
}
unsigned int DebugGfxCommand(const void*, PLATFORM, DebugDriverModel)
{
    return 0;
}
unsigned int DebugGfxCommandGen4_0(const void*, PLATFORM, DebugDriverModel)
{
    return 0;
}
unsigned int DebugGfxCommandGen4_5(const void*, PLATFORM, DebugDriverModel)
{
    return 0;
}
unsigned int DebugGfxCommandGen5_75(const void*, PLATFORM, DebugDriverModel)
{
    return 0;
}
// Takes no platform, unlike the two general command hooks above, so a body added here would have
// only the pointer to go by.
unsigned int DebugMICommand(const void*)
{
    return 0;
}
unsigned int DebugDepthBufferState(const void*, PLATFORM, DebugDriverModel)
{
    return 0;
}
unsigned int DebugPipeControlState(const void*, PLATFORM, DebugDriverModel)
{
    return 0;
}
unsigned int DebugDepthBufferStateGen4_0(const void*, DebugDriverModel)
{
    return 0;
}
unsigned int DebugDepthBufferStateGen4_5(const void*, DebugDriverModel)
{
    return 0;
}
unsigned int DebugDepthBufferStateGen5_75(const void*, DebugDriverModel)
{
    return 0;
}
unsigned int DebugPipeControlStateGen4_0(const void*, DebugDriverModel)
{
    return 0;
}
unsigned int DebugPipeControlStateGen4_5(const void*, DebugDriverModel)
{
    return 0;
}
unsigned int DebugPipeControlStateGen5_5(const void*, DebugDriverModel)
{
    return 0;
}
unsigned int DebugPipeControlStateGen5_75(const void*, DebugDriverModel)
{
    return 0;
}
// The platform form does not forward to the generation forms below. Code added to one of those
// runs only for callers that name it directly.
unsigned int DebugPrimitiveState(const void*, PLATFORM)
{
    return 0;
}
unsigned int DebugPrimitiveStateGen4_0(const void*)
{
    return 0;
}
unsigned int DebugPrimitiveStateGen5_5(const void*)
{
    return 0;
}
unsigned int DebugPrimitiveStateGen5_75(const void*)
{
    return 0;
}

// From here on the hooks return nothing, so a caller cannot tell whether a dump took place.
void DebugClipperUnitStateCommand(const void*, PLATFORM) {}
void DebugGeometryShaderUnitStateCommand(const void*, PLATFORM) {}
void DebugSamplerStateCommand(const void*, PLATFORM) {}
void DebugStripsFansUnitStateCommand(const void*, PLATFORM) {}
void DebugWindowerUnitStateCommand(const void*, PLATFORM) {}
void DebugClipperUnitStateCommandGen4_0(const void*) {}
void DebugClipperUnitStateCommandGen4_5(const void*) {}
void DebugClipperUnitStateCommandGen5_75(const void*) {}
void DebugGeometryShaderUnitStateCommandGen4_0(const void*) {}
void DebugGeometryShaderUnitStateCommandGen4_5(const void*) {}
void DebugGeometryShaderUnitStateCommandGen5_75(const void*) {}
void DebugStripsFansUnitStateCommandGen4_0(const void*) {}
void DebugStripsFansUnitStateCommandGen4_5(const void*) {}
void DebugStripsFansUnitStateCommandGen5_75(const void*) {}
void DebugWindowerUnitStateCommandGen4_0(const void*) {}
void DebugWindowerUnitStateCommandGen4_5(const void*) {}
void DebugWindowerUnitStateCommandGen5_75(const void*) {}
void DebugClipperViewportCommand(const void*) {}
void DebugColorCalculatorUnitStateCommand(const void*) {}
void DebugColorCalculatorViewportCommand(const void*) {}
void DebugStripsFansViewportCommand(const void*) {}
void DebugVertexShaderUnitStateCommand(const void*) {}
// Surface state has forms for Gen4_0 and Gen4_5 only; a caller for another generation has to use
// this one and pass its platform.
void DebugSurfaceStateCommand(const void*, PLATFORM, DebugDriverModel) {}
void DebugSurfaceStateCommandGen4_0(const void*, DebugDriverModel) {}
void DebugSurfaceStateCommandGen4_5(const void*, DebugDriverModel) {}
// The count is ignored along with the address, so zero is as good as any other value in this hook
// and the two after it.
void DebugBindingTableStateCommand(const void*, unsigned int) {}
void DebugKernelProgram(const void*, unsigned int) {}
void DebugConstantBufferData(const void*, unsigned int) {}
} // namespace G4HDL
