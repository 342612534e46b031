// pixel_format.cpp: gldChoosePixelFormat over any attribute list a host can pass.
//
// The input's whole 32-bit words are the list, in a block of exactly the 50 words the driver may
// read (the bound: 49 words of attributes and values, and the value of an attribute in the
// 49th place): shorter inputs are padded with 0 words, as a host terminates its list, and
// longer ones cut at the bound, so the block may end unterminated and any read past the bound
// is caught. The bytes after the last whole word choose the machine: which displays the
// devices drive, and whether a device exists at all. Every outcome must be 0 with a list of
// formats that all validate, or a host error number with no list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Common/GLRenderer/Tovik/Gen575/device/g575_library.h"
#include "Common/GLRenderer/Tovik/Gen575/device/g575_pixelformat.h"
#include "Platform/Kernel/KernelControl.h"

namespace
{
constexpr uint32_t kServices[3] = {0x10, 0x11, 0x12};

struct Machine
{
    uint32_t mask;
    uint32_t services[32];
    uint8_t flags[32];
};

// One device; two devices; one device on two displays and one on a third; a display whose
// service the kernel does not know (no device at all).
const Machine kMachines[] = {
    {0b1, {0x10}, {0}},
    {0b101, {0x10, 0, 0x11}, {0, 0, 0}},
    {0b111, {0x10, 0x10, 0x12}, {0, 1, 0}},
    {0b1, {0xDEAD}, {0}},
};
constexpr size_t kMachineCount = sizeof(kMachines) / sizeof(kMachines[0]);

[[noreturn]] void Fault()
{
    __builtin_trap();
}

void UseMachine(size_t index)
{
    static bool configured = false;
    static size_t current = kMachineCount;
    if (!configured)
    {
        unsetenv("GL_REJECT_HW");
        PlatformKernel::Reset();
        for (uint32_t handle : kServices)
        {
            PlatformKernel::ServiceConfig service;
            service.handle = handle;
            service.configuration[0] = 0x100000;
            PlatformKernel::AddService(service);
        }
        configured = true;
    }
    if (index != current)
    {
        const Machine& machine = kMachines[index];
        gldInitializeLibrary(machine.services, machine.flags, machine.mask, nullptr, nullptr);
        PlatformKernel::ClearLog();
        current = index;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t words = size / 4;
    UseMachine(size % 4 == 0 ? 0 : data[size - 1] % kMachineCount);

    int32_t* list = static_cast<int32_t*>(std::calloc(kG575MaxAttributeWords, sizeof(int32_t)));
    if (list == nullptr)
    {
        return 0;
    }
    const size_t copied = words < kG575MaxAttributeWords ? words : kG575MaxAttributeWords;
    if (copied > 0)
    {
        std::memcpy(list, data, copied * sizeof(int32_t));
    }

    GLDPixelFormatRec* formats = reinterpret_cast<GLDPixelFormatRec*>(0x1);
    const int32_t result = gldChoosePixelFormat(&formats, list);
    std::free(list);
    if (result != 0)
    {
        if (formats != nullptr || (result != kGLDErrorBadAttribute && result != kGLDErrorBadValue &&
                                   result != kGLDErrorNoMemory))
        {
            Fault();
        }
        return 0;
    }
    size_t count = 0;
    for (const GLDPixelFormatRec* f = formats; f != nullptr; f = f->next, ++count)
    {
        if (f != formats + count || count >= 7 * 32 || glrValidatePixelFormat(f) != 0 ||
            (f->displayMask & ~glr_io_data.displayMask) != 0)
        {
            Fault();
        }
    }
    gldDestroyPixelFormat(formats);
    return 0;
}
