// g575_strings.cpp: vendor, renderer, version, driver and compute-engine strings.
//
// The version and driver names follow the GPU model bits of configuration word 0, the
// highest model first, as the renderer name does.
#include "Common/GLRenderer/Tovik/Gen575/device/g575_strings.h"

#include "Common/GLRenderer/Tovik/Gen575/device/g575_library.h"

namespace
{
constexpr uint32_t kModelXG = 0x100000;
constexpr uint32_t kModelT30 = 0x80000;
} // namespace

extern "C" const char* glrGetString(const GLDDeviceRec* device, uint32_t name)
{
    if (device == nullptr)
    {
        return nullptr;
    }
    const uint32_t chip = device->configuration[kG575ConfigChip];
    switch (name)
    {
    case kGLDStringVendor:
        return "Tovik Inc.";
    case kGLDStringRenderer:
        return device->rendererName;
    case kGLDStringVersion:
        return (chip & kModelXG) != 0    ? "2.1 QUORL-1.6.24"
               : (chip & kModelT30) != 0 ? "2.0 QUORL-1.6.24"
                                         : "1.4 QUORL-1.6.24";
    case kGLDStringDriverName:
        return (chip & kModelXG) != 0    ? "TovikOrvanXGGLDriver"
               : (chip & kModelT30) != 0 ? "TovikT30GLDriver"
                                         : "TovikT10GLDriver";
    case kGLDStringComputeName:
        return device->computeName;
    default:
        return nullptr;
    }
}

extern "C" const char* gldGetString(uint32_t displayMask, uint32_t name)
{
    return glrGetString(g575FindDevice(displayMask), name);
}

extern "C" const char* glrGetConformString(void)
{
    return "Gen575";
}
