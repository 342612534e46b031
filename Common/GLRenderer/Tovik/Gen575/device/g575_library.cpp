// g575_library.cpp: library initialisation, the device table and renderer information.
//
// gldInitializeLibrary groups the host's displays into devices (a display whose flag byte is
// non-zero joins the device started last), then asks each device's kernel service for its
// five configuration words through a short-lived share-group connection. Any kernel failure
// leaves no device at all, and no connection open.
#include "Common/GLRenderer/Tovik/Gen575/device/g575_library.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

GLRLibraryRec glr_io_data;

namespace
{
// Model name from configuration word 0; the highest model bit wins.
const char* ModelName(uint32_t chipWord)
{
    if ((chipWord & 0x100000u) != 0)
    {
        return "Orvan XG";
    }
    if ((chipWord & 0x80000u) != 0)
    {
        return "Orvan T30";
    }
    if ((chipWord & 0x40000u) != 0)
    {
        return "Orvan T20";
    }
    return "Orvan T10";
}

void FreeDeviceTable()
{
    std::free(glr_io_data.devices);
    glr_io_data.devices = nullptr;
    glr_io_data.deviceCount = 0;
}

// Reads a device's configuration words through a share-group connection and names it.
// Returns 1 for success, 0 for failure; the connection is closed either way.
int ReadDeviceConfiguration(GLDDeviceRec& device)
{
    GfxKernelConnection connection = 0;
    if (gfxKernelOpen(device.service, kGfxConnectionShareGroup, &connection) != kGfxKernelSuccess)
    {
        return 0;
    }
    uint64_t words[5] = {};
    uint32_t count = 5;
    int ok =
        gfxKernelCallMethod(connection, kGfxShareMethodDeviceConfiguration, nullptr, 0, nullptr, 0,
                            words, &count, nullptr, nullptr) == kGfxKernelSuccess &&
        count == 5;
    if (ok)
    {
        for (uint32_t i = 0; i < 5; ++i)
        {
            device.configuration[i] = static_cast<uint32_t>(words[i]);
        }
        ok = glrPopulateDevice(connection, &device) == 0;
    }
    gfxKernelClose(connection);
    return ok;
}
} // namespace

extern "C" void gldInitializeLibrary(const uint32_t* services, const uint8_t* displayFlags,
                                     uint32_t displayMask, GLDPresentCallback presentCallback,
                                     GLDSurfaceAttachCallback surfaceAttachCallback)
{
    // A second initialisation replaces the first; its device table is not kept.
    FreeDeviceTable();
    glr_io_data.displayMask = displayMask;
    glr_io_data.displayCount = 0;
    glr_io_data.services = services;
    glr_io_data.displayFlags = displayFlags;
    glr_io_data.presentCallback = presentCallback;
    glr_io_data.surfaceAttachCallback = surfaceAttachCallback;

    // Group the displays. Without the host's arrays no display can be read, and none joins a
    // device. A display with a non-zero flag before any device has been started joins none.
    const bool arrays = services != nullptr && displayFlags != nullptr;
    GLDDeviceRec found[kGLDMaxDisplays];
    uint32_t started = 0;
    for (uint32_t index = 0; index < kGLDMaxDisplays; ++index)
    {
        glr_io_data.displayConnections[index] = 0;
        glr_io_data.displayConnectionUsers[index] = 0;
        const uint32_t bit = 1u << index;
        if ((displayMask & bit) == 0)
        {
            continue;
        }
        glr_io_data.displayCount = index + 1;
        if (!arrays)
        {
            continue;
        }
        if (displayFlags[index] == 0)
        {
            std::memset(&found[started], 0, sizeof(found[started]));
            found[started].service = services[index];
            found[started].displayMask = bit;
            ++started;
        }
        else if (started > 0)
        {
            found[started - 1].displayMask |= bit;
        }
    }

    // The process allocator; with no device this is an allocation of zero bytes, which still
    // counts as a device table.
    GLDDeviceRec* table = static_cast<GLDDeviceRec*>(std::malloc(started * sizeof(GLDDeviceRec)));
    if (table == nullptr && started > 0)
    {
        return;
    }
    if (started > 0)
    {
        std::memcpy(table, found, started * sizeof(GLDDeviceRec));
    }
    glr_io_data.devices = table;
    glr_io_data.deviceCount = started;
    for (uint32_t i = 0; i < started; ++i)
    {
        if (!ReadDeviceConfiguration(table[i]))
        {
            FreeDeviceTable();
            return;
        }
    }
}

extern "C" void gldTerminateLibrary(void)
{
    glr_io_data.displayMask = 0;
    glr_io_data.displayCount = 0;
    glr_io_data.services = nullptr;
    glr_io_data.displayFlags = nullptr;
    glr_io_data.presentCallback = nullptr;
    glr_io_data.surfaceAttachCallback = nullptr;
    FreeDeviceTable();
}

extern "C" int32_t gldGetVersion(uint32_t* major, uint32_t* minor, uint32_t* sub,
                                 uint32_t* rendererFamily)
{
    if (glr_io_data.devices == nullptr)
    {
        return 0;
    }
    // Outputs the host does not want may be null.
    if (major != nullptr)
    {
        *major = kG575VersionMajor;
    }
    if (minor != nullptr)
    {
        *minor = kG575VersionMinor;
    }
    if (sub != nullptr)
    {
        *sub = kG575VersionSub;
    }
    if (rendererFamily != nullptr)
    {
        *rendererFamily = kG575RendererFamily;
    }
    return 1;
}

GLDDeviceRec* g575FindDevice(uint32_t displayMask, uint32_t* index)
{
    for (uint32_t i = 0; i < glr_io_data.deviceCount; ++i)
    {
        GLDDeviceRec& device = glr_io_data.devices[i];
        if ((device.displayMask & displayMask) == 0)
        {
            continue;
        }
        if ((displayMask & ~device.displayMask) != 0)
        {
            return nullptr;
        }
        if (index != nullptr)
        {
            *index = i;
        }
        return &device;
    }
    return nullptr;
}

extern "C" int32_t glrPopulateDevice(GfxKernelConnection, GLDDeviceRec* device)
{
    if (device == nullptr)
    {
        return kGLDErrorMissingRecord;
    }
    const char* model = ModelName(device->configuration[kG575ConfigChip]);
    std::snprintf(device->rendererName, sizeof(device->rendererName), "Tovik %s OpenGL Engine",
                  model);
    std::snprintf(device->computeName, sizeof(device->computeName), "Tovik %s Compute Engine",
                  model);
    return 0;
}

extern "C" uint32_t glrRendererID(const GLDDeviceRec*)
{
    return kG575RendererFamily;
}

extern "C" void glrSanitizeRendererInfo(GLDRendererInfoRec* record, const GLDDeviceRec*)
{
    if (record == nullptr)
    {
        return;
    }
    record->field40 = 2;
    record->field12 |= 0x1000u | 0x4000u;
    record->field32 = 0x81;
    record->field20 = 0x0A008000u;
    record->field28 = 0x0C01;
}

extern "C" int32_t gldGetRendererInfo(GLDRendererInfoRec* record, uint32_t displayMask)
{
    if (record == nullptr)
    {
        return kGLDErrorMissingRecord;
    }
    uint32_t index = 0;
    const GLDDeviceRec* device = g575FindDevice(displayMask, &index);
    if (device == nullptr)
    {
        return kGLDErrorNoDevice;
    }
    // Every listed field is written on its own: byte 47 and bytes 52-59 stay as they were.
    record->field0 = 0;
    record->rendererID = ((index + 1) << 24) | glrRendererID(device);
    record->field12 = 0xA58B;
    record->field16 = 13;
    record->field20 = 0x0A008000u;
    record->field24 = 0x00808000u;
    record->field28 = 0x0C01;
    record->field32 = 0x81;
    record->displayMask = device->displayMask;
    record->field40 = 2;
    record->field42 = 0;
    record->field44 = 0;
    record->field46 = 0;
    record->field48 = 0;
    record->field60 = 0;
    record->field62 = 0;
    record->field64 = 0;
    record->field68 = 0;
    record->field70 = 0;
    record->field72 = 0;
    record->memoryMB76 = device->configuration[kG575ConfigMemory3] >> 20;
    record->field80 = 0;
    record->memoryMB84 = device->configuration[kG575ConfigMemory2] >> 20;
    record->field88 = 0;
    record->field90 = 0;
    for (uint32_t& word : record->field92)
    {
        word = 0;
    }
    record->field120 = 0;
    record->field121 = 0;
    record->field122 = 0;
    for (uint32_t& word : record->field124)
    {
        word = 0;
    }
    glrSanitizeRendererInfo(record, device);
    return 0;
}

uint32_t g575DisplayService(uint32_t display)
{
    return glr_io_data.services == nullptr || display >= kGLDMaxDisplays
               ? 0
               : glr_io_data.services[display];
}
