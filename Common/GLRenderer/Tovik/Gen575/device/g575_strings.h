// g575_strings.h: the identification strings of a device.
#pragma once

#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/device/g575_device.h"

extern "C"
{
    // The string `name` (a GL string enumerant) of the device driving the displays of the
    // mask; null when no device drives exactly those displays or the name has no string.
    GFX_EXPORT const char* gldGetString(uint32_t displayMask, uint32_t name);
    // The string `name` of a device; null for a name without a string.
    GFX_EXPORT const char* glrGetString(const GLDDeviceRec* device, uint32_t name);
    // "Gen575".
    GFX_EXPORT const char* glrGetConformString(void);
}
