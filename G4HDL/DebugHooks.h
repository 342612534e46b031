// DebugHooks.h: the debug hooks of the hardware definitions. Every one has an empty body and
// prints nothing; those with a result return 0. The kernel programs call the unit-state,
// viewport, sampler and kernel-program hooks after building a record, so a debugging build
// has one place to dump them.
#pragma once

#include "G4HDL/Platform.h"

namespace G4HDL
{
// Declares observation points that callers can pass a finished command, state record or memory
// range to. Pointers are const void, so a hook can look at the data but is not meant to change it,
// and the compiler does not check that the record's type fits the hook's name. General forms take
// the platform as an argument, while forms with a generation suffix have it fixed in their name.
// The alias below shortens the driver model type that some of them also take.
typedef GHAL3D::GHAL3D_DRIVER_MODEL_TYPE DebugDriverModel;

// The commands come first, and their hooks return an unsigned int, which is 0 for each of them at
// present. A caller that starts to use the result must allow for that value.
unsigned int DebugCommand(const void* command, PLATFORM platform, DebugDriverModel model);
unsigned int DebugGfxCommand(const void* command, PLATFORM platform, DebugDriverModel model);
unsigned int DebugGfxCommandGen4_0(const void* command, PLATFORM platform, DebugDriverModel model);
unsigned int DebugGfxCommandGen4_5(const void* command, PLATFORM platform, DebugDriverModel model);
unsigned int DebugGfxCommandGen5_75(const void* command, PLATFORM platform, DebugDriverModel model);
unsigned int DebugMICommand(const void* command);
unsigned int DebugDepthBufferState(const void* command, PLATFORM platform, DebugDriverModel model);
unsigned int DebugPipeControlState(const void* command, PLATFORM platform, DebugDriverModel model);
// The suffixes differ from family to family: depth buffer state has no Gen5_5 form, pipe control
// has one, and primitive state has no Gen4_5 form. Check that the name exists before deriving it
// from another family.
unsigned int DebugDepthBufferStateGen4_0(const void* command, DebugDriverModel model);
unsigned int DebugDepthBufferStateGen4_5(const void* command, DebugDriverModel model);
unsigned int DebugDepthBufferStateGen5_75(const void* command, DebugDriverModel model);
unsigned int DebugPipeControlStateGen4_0(const void* command, DebugDriverModel model);
unsigned int DebugPipeControlStateGen4_5(const void* command, DebugDriverModel model);
unsigned int DebugPipeControlStateGen5_5(const void* command, DebugDriverModel model);
unsigned int DebugPipeControlStateGen5_75(const void* command, DebugDriverModel model);
// The primitive hooks take no driver model, in contrast to the depth buffer and pipe control
// hooks.
unsigned int DebugPrimitiveState(const void* command, PLATFORM platform);
unsigned int DebugPrimitiveStateGen4_0(const void* command);
unsigned int DebugPrimitiveStateGen5_5(const void* command);
unsigned int DebugPrimitiveStateGen5_75(const void* command);

// Parameter types here must match the definitions. A change made on one side only declares a
// separate overload, and callers then fail at link time instead of at compile time.
void DebugClipperUnitStateCommand(const void* record, PLATFORM platform);
void DebugGeometryShaderUnitStateCommand(const void* record, PLATFORM platform);
void DebugSamplerStateCommand(const void* record, PLATFORM platform);
void DebugStripsFansUnitStateCommand(const void* record, PLATFORM platform);
void DebugWindowerUnitStateCommand(const void* record, PLATFORM platform);
void DebugClipperUnitStateCommandGen4_0(const void* record);
void DebugClipperUnitStateCommandGen4_5(const void* record);
void DebugClipperUnitStateCommandGen5_75(const void* record);
void DebugGeometryShaderUnitStateCommandGen4_0(const void* record);
void DebugGeometryShaderUnitStateCommandGen4_5(const void* record);
void DebugGeometryShaderUnitStateCommandGen5_75(const void* record);
void DebugStripsFansUnitStateCommandGen4_0(const void* record);
void DebugStripsFansUnitStateCommandGen4_5(const void* record);
void DebugStripsFansUnitStateCommandGen5_75(const void* record);
void DebugWindowerUnitStateCommandGen4_0(const void* record);
void DebugWindowerUnitStateCommandGen4_5(const void* record);
void DebugWindowerUnitStateCommandGen5_75(const void* record);
// These five take neither platform nor generation, so a body that needs to tell layouts apart
// would need a new parameter at each call.
void DebugClipperViewportCommand(const void* record);
void DebugColorCalculatorUnitStateCommand(const void* record);
void DebugColorCalculatorViewportCommand(const void* record);
void DebugStripsFansViewportCommand(const void* record);
void DebugVertexShaderUnitStateCommand(const void* record);
void DebugSurfaceStateCommand(const void* record, PLATFORM platform, DebugDriverModel model);
void DebugSurfaceStateCommandGen4_0(const void* record, DebugDriverModel model);
void DebugSurfaceStateCommandGen4_5(const void* record, DebugDriverModel model);
// The last three describe a range by address and count instead of a single record. The unit of the
// count is not expressed in the type, so settle it with the callers before a body reads through
// the address.
void DebugBindingTableStateCommand(const void* address, unsigned int count);
void DebugKernelProgram(const void* address, unsigned int count);
void DebugConstantBufferData(const void* address, unsigned int count);
} // namespace G4HDL
