// g575_device.h: the device record and the process-wide library record `glr_io_data`.
//
// gldInitializeLibrary builds one device record per accelerator from the host's per-display
// services and flags; every entry given a display mask later finds its device here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/Host/HostInterface.h"
#include "tSTD/Export.h"

// One accelerator and the displays it drives.
struct GLDDeviceRec
{
    uint32_t service;          // accelerator service handle, from the host's services array
    uint32_t displayMask;      // the display bits this device drives
    uint32_t configuration[5]; // device-configuration words 0-4 (share-group method 1)
    char rendererName[64];     // "Tovik <model> OpenGL Engine"
    char computeName[64];      // "Tovik <model> Compute Engine"
};
static_assert(sizeof(GLDDeviceRec) == 156, "device record layout");
static_assert(offsetof(GLDDeviceRec, configuration) == 8, "device record layout");
static_assert(offsetof(GLDDeviceRec, rendererName) == 28, "device record layout");
static_assert(offsetof(GLDDeviceRec, computeName) == 92, "device record layout");

// Configuration word 0: chip configuration bits; bits 20, 19 and 18 select the GPU model.
// Words 2 and 3 are memory sizes in bytes.
enum : uint32_t
{
    kG575ConfigChip = 0,
    kG575ConfigMemory2 = 2,
    kG575ConfigMemory3 = 3,
};

struct GLRLibraryRec
{
    uint32_t displayMask;        // the mask passed to gldInitializeLibrary
    uint32_t displayCount;       // index of the highest display bit set, plus 1; 0 for no display
    const uint32_t* services;    // host's array: accelerator service per display index
    const uint8_t* displayFlags; // host's array: non-zero = same accelerator as the display before
    GLDPresentCallback presentCallback;
    GLDSurfaceAttachCallback surfaceAttachCallback;
    uint32_t displayConnections[kGLDMaxDisplays]; // display-surface connection per display; 0 none
    uint8_t displayConnectionUsers[kGLDMaxDisplays]; // drawables using that connection
    uint32_t deviceCount;
    GLDDeviceRec* devices; // process allocator; null when no device table exists
};
static_assert(offsetof(GLRLibraryRec, services) == 8, "library record layout");
static_assert(offsetof(GLRLibraryRec, displayConnections) == 40, "library record layout");
static_assert(offsetof(GLRLibraryRec, displayConnectionUsers) == 168, "library record layout");
static_assert(offsetof(GLRLibraryRec, deviceCount) == 200, "library record layout");
static_assert(offsetof(GLRLibraryRec, devices) == 208, "library record layout");

extern "C" GFX_EXPORT GLRLibraryRec glr_io_data;
