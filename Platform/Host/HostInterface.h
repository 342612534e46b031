// HostInterface.h: what the host GL framework and the driver plug-in exchange: the callbacks
// the host hands over at library initialisation, the host records the driver fills or reads,
// and the types of the plug-in entries the host resolves by name.
//
// The plug-in's own declarations must match these types; it checks that at compile time.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C"
{
    // Shows a finished frame of a drawable. `rectangle` is null or four 32-bit values
    // (x, y, width, height); the result goes back to the caller of the swap.
    typedef int32_t (*GLDPresentCallback)(uint32_t firstWord, uint32_t secondWord,
                                          uint32_t surfaceId, const int32_t* rectangle,
                                          uint32_t drawableHeight, uint32_t flag);

    // Binds a window's surface and stores its identifier at `surfaceIdField`; non-zero is
    // failure.
    typedef int32_t (*GLDSurfaceAttachCallback)(uint32_t firstWord, uint32_t secondWord,
                                                uint32_t* surfaceIdField, uint32_t modeBits,
                                                uint32_t service);
}

// Renderer description: 136 bytes, filled by gldGetRendererInfo. The meaning of most fields
// is the host's; they are named by offset. Byte 47 and bytes 52-59 are never written by the
// driver.
struct GLDRendererInfoRec
{
    uint64_t field0;
    uint32_t rendererID; // (device index + 1) << 24 | renderer family
    uint32_t field12;
    uint32_t field16;
    uint32_t field20;
    uint32_t field24;
    uint32_t field28;
    uint32_t field32;
    uint32_t displayMask; // displays the renderer drives
    uint16_t field40;
    uint16_t field42;
    uint16_t field44;
    uint8_t field46;
    uint8_t byte47;
    uint32_t field48;
    uint8_t bytes52[8];
    uint16_t field60;
    uint16_t field62;
    uint32_t field64;
    uint16_t field68;
    uint16_t field70;
    uint32_t field72;
    uint32_t memoryMB76; // configuration word 3, in mebibytes
    uint32_t field80;
    uint32_t memoryMB84; // configuration word 2, in mebibytes
    uint16_t field88;
    uint16_t field90;
    uint32_t field92[7];
    uint8_t field120;
    uint8_t field121;
    uint16_t field122;
    uint32_t field124[3];
};
static_assert(sizeof(GLDRendererInfoRec) == 136, "renderer description is 136 bytes");
static_assert(offsetof(GLDRendererInfoRec, rendererID) == 8, "");
static_assert(offsetof(GLDRendererInfoRec, displayMask) == 36, "");
static_assert(offsetof(GLDRendererInfoRec, field46) == 46, "");
static_assert(offsetof(GLDRendererInfoRec, field48) == 48, "");
static_assert(offsetof(GLDRendererInfoRec, bytes52) == 52, "");
static_assert(offsetof(GLDRendererInfoRec, field60) == 60, "");
static_assert(offsetof(GLDRendererInfoRec, memoryMB76) == 76, "");
static_assert(offsetof(GLDRendererInfoRec, memoryMB84) == 84, "");
static_assert(offsetof(GLDRendererInfoRec, field92) == 92, "");
static_assert(offsetof(GLDRendererInfoRec, field120) == 120, "");
static_assert(offsetof(GLDRendererInfoRec, field124) == 124, "");

// Plug-in entries, by the names the host resolves.
extern "C"
{
    typedef void (*GLDInitializeLibraryFunc)(const uint32_t* services, const uint8_t* displayFlags,
                                             uint32_t displayMask,
                                             GLDPresentCallback presentCallback,
                                             GLDSurfaceAttachCallback surfaceAttachCallback);
    typedef void (*GLDTerminateLibraryFunc)(void);
    // Returns 1 and stores the plug-in interface version and renderer family, or returns 0
    // (no device table) and stores nothing.
    typedef int32_t (*GLDGetVersionFunc)(uint32_t* major, uint32_t* minor, uint32_t* sub,
                                         uint32_t* rendererFamily);
    // Returns 0 or a host error number.
    typedef int32_t (*GLDGetRendererInfoFunc)(GLDRendererInfoRec* record, uint32_t displayMask);
}

// Host error numbers the library entries return.
enum : int32_t
{
    kGLDErrorNoDevice = 10006,
    kGLDErrorMissingRecord = 10014,
};
