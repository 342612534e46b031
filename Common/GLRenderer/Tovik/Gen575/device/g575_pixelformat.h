// g575_pixelformat.h: pixel formats: the host's attribute list parsed into one template, the
// template expanded into the formats this GPU renders, and the acceptance test shared with
// context creation.
#pragma once

#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/device/g575_device.h"
#include "Platform/Host/HostInterface.h"

// Colour formats this driver renders, and the depth and stencil sets of its formats.
enum : uint32_t
{
    kG575Color555 = 0x400,
    kG575Color8888 = 0x8000,
    kG575ColorHalfFloat = 0x2000000,
    kG575ColorFloat = 0x8000000,
    kG575Depth16 = 0x400,
    kG575Depth24 = 0x800,
    kG575Depth32 = 0x1000,
    kG575StencilNone = 1,
    kG575Stencil8 = 0x80,
};

// Attribute words read at most, a value word included: a list that runs on without its 0
// word is refused (10000) before anything past this bound is read.
constexpr uint32_t kG575MaxAttributeWords = 50;

// Room in the records handed to glrSanitizePixelFormat.
constexpr uint32_t kG575SanitizeRecords = 8;

extern "C"
{
    // Parses the 0-terminated attribute list and returns the formats every device of the
    // request offers: 0 with the list (null when nothing fits), 10000 (unrecognised attribute,
    // list too long), 10008 (negative value), 10014 (null pointer) or 10016 (out of memory),
    // always with a null list on error.
    GFX_EXPORT int32_t gldChoosePixelFormat(GLDPixelFormatRec** list, const int32_t* attributes);
    // Frees a list from gldChoosePixelFormat (nothing for null); returns 0.
    GFX_EXPORT int32_t gldDestroyPixelFormat(GLDPixelFormatRec* list);
    // Expands the template in records[0] into records[0..n) (room for 8); returns n when every
    // record passes glrValidatePixelFormat, else 0. The policy flags are ignored.
    GFX_EXPORT uint32_t glrSanitizePixelFormat(GLDPixelFormatRec* records,
                                               const GLDDeviceRec* device, uint32_t minimumPolicy,
                                               uint32_t maximumPolicy);
    // 0 when the format is acceptable, else 10014, 10006 or 10002.
    GFX_EXPORT int32_t glrValidatePixelFormat(const GLDPixelFormatRec* record);
    // The bit-depth set of depths of at least n bits.
    GFX_EXPORT uint32_t glrGLIBitsGE(int32_t n);
    // The colour-format set of formats with at least n colour bits.
    GFX_EXPORT uint32_t glrGLIColorsGE(int32_t n);
}
