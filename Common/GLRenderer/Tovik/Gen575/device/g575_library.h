// g575_library.h: the plug-in's library entries: initialisation and termination, version and
// renderer information, and the device lookup the later entries share.
#pragma once

#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/device/g575_device.h"
#include "Platform/Kernel/KernelConnection.h"

// Plug-in interface version and renderer family.
enum : uint32_t
{
    kG575VersionMajor = 3,
    kG575VersionMinor = 1,
    kG575VersionSub = 0,
    kG575RendererFamily = 0x4300,
};

extern "C"
{
    GFX_EXPORT void gldInitializeLibrary(const uint32_t* services, const uint8_t* displayFlags,
                                         uint32_t displayMask, GLDPresentCallback presentCallback,
                                         GLDSurfaceAttachCallback surfaceAttachCallback);
    GFX_EXPORT void gldTerminateLibrary(void);
    GFX_EXPORT int32_t gldGetVersion(uint32_t* major, uint32_t* minor, uint32_t* sub,
                                     uint32_t* rendererFamily);
    GFX_EXPORT int32_t gldGetRendererInfo(GLDRendererInfoRec* record, uint32_t displayMask);

    // Fills the two name fields of a device record from configuration word 0; returns 0.
    GFX_EXPORT int32_t glrPopulateDevice(GfxKernelConnection connection, GLDDeviceRec* device);
    // The renderer family code of every device (callers add the device index).
    GFX_EXPORT uint32_t glrRendererID(const GLDDeviceRec* device);
    // Applies the fixed corrections of the renderer description.
    GFX_EXPORT void glrSanitizeRendererInfo(GLDRendererInfoRec* record, const GLDDeviceRec* device);
}

// The device for a display mask: the first device in table order that shares a display with
// the mask, provided the mask has no display outside that device; null otherwise. `index`
// receives the device's position in the table when given.
GLDDeviceRec* g575FindDevice(uint32_t displayMask, uint32_t* index = nullptr);

// The accelerator service handle of a display index, from the host's services array; 0 for an
// index outside it or before initialisation.
uint32_t g575DisplayService(uint32_t display);
