// HostFramework.h: the stand-in host GL framework: the per-display arrays it hands the plug-in
// at initialisation and the present and surface-attach callbacks, which record every call.
//
// The callbacks carry no context pointer, so their recording is process-wide; tests reset it
// with ResetCallbacks.
#pragma once

#include <cstdint>
#include <vector>

#include "Platform/Host/HostInterface.h"

namespace PlatformHost
{
// The host's view of its displays: per display index the accelerator service handle and a
// flag byte (non-zero: driven by the same accelerator as the display before it), and the mask
// of displays present. Arrays are kept for every index so the plug-in may read any of them.
struct HostDisplays
{
    uint32_t services[kGLDMaxDisplays] = {};
    uint8_t flags[kGLDMaxDisplays] = {};
    uint32_t mask = 0;

    // Sets one display; returns false for an index of 32 or more.
    bool SetDisplay(uint32_t index, uint32_t service, uint8_t flag);
};

struct PresentCall
{
    uint32_t firstWord;
    uint32_t secondWord;
    uint32_t surfaceId;
    bool hasRectangle;
    int32_t rectangle[4];
    uint32_t drawableHeight;
    uint32_t flag;
};

struct AttachCall
{
    uint32_t firstWord;
    uint32_t secondWord;
    uint32_t modeBits;
    uint32_t service;
};

// The host's callbacks, to hand to gldInitializeLibrary.
extern "C" int32_t HostPresentCallback(uint32_t firstWord, uint32_t secondWord, uint32_t surfaceId,
                                       const int32_t* rectangle, uint32_t drawableHeight,
                                       uint32_t flag);
extern "C" int32_t HostSurfaceAttachCallback(uint32_t firstWord, uint32_t secondWord,
                                             uint32_t* surfaceIdField, uint32_t modeBits,
                                             uint32_t service);

// A GL state record as the host starts a context with it: everything zero (no framebuffer
// object, texture or query bound, no draw buffer) but the smooth shade model.
GLDHostStateRec DefaultHostState();

// Forgets recorded calls; results go back to 0 and surface identifiers start at 1 again.
void ResetCallbacks();
// The result the present callback returns from now on.
void SetPresentResult(int32_t result);
// The result the attach callback returns from now on; on success it names the window's surface
// at the field it is given: a field already holding one keeps it (a window keeps its surface),
// an empty one gets the next identifier (counting up from 1).
void SetAttachResult(int32_t result);
std::vector<PresentCall> PresentCalls();
std::vector<AttachCall> AttachCalls();
} // namespace PlatformHost
