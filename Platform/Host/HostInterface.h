// HostInterface.h: what the host GL framework and the driver plug-in exchange: the callbacks
// the host hands over at library initialisation, the host records the driver fills or reads,
// and the types of the plug-in entries the host resolves by name.
//
// The plug-in's own declarations must match these types; the front-end tests check every entry
// the host resolves (GFX_HOST_PLUGIN_ENTRIES) at compile time.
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

// Displays are named by the bits of a 32-bit mask; the per-display arrays the host hands to
// gldInitializeLibrary have one entry for each.
constexpr uint32_t kGLDMaxDisplays = 32;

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

// Pixel-format record: 56 bytes, one of a list the driver hands the host. A list is one
// allocation of records chained by `next` (null in the last); the host gives it back to
// gldDestroyPixelFormat.
struct GLDPixelFormatRec
{
    GLDPixelFormatRec* next;
    uint32_t rendererID;  // (device index + 1) << 24 | renderer family
    uint32_t kindFlags;   // 0x500 always; 1 window, 2 full-screen, 4 off-screen, 8 backing store,
                          // 0x200 several displays, 0x800 auxiliary depth-stencil, 0x2000 pbuffer
    uint32_t bufferModes; // 8 double-buffered, 2 stereo
    uint32_t colorModes;  // one bit per colour format
    uint32_t accumModes;  // colour-format bits
    uint32_t depthModes;  // bit-depth set
    uint32_t stencilModes;
    uint16_t field36;
    uint16_t auxBuffers;
    uint16_t sampleBuffers;
    uint16_t samples;
    uint32_t multisampleKind; // 1 supersample, 2 multisample
    uint8_t sampleAlpha;
    uint8_t bytes49[3];
    uint32_t displayMask;
};
static_assert(sizeof(GLDPixelFormatRec) == 56, "pixel-format record is 56 bytes");
static_assert(offsetof(GLDPixelFormatRec, rendererID) == 8, "");
static_assert(offsetof(GLDPixelFormatRec, kindFlags) == 12, "");
static_assert(offsetof(GLDPixelFormatRec, bufferModes) == 16, "");
static_assert(offsetof(GLDPixelFormatRec, colorModes) == 20, "");
static_assert(offsetof(GLDPixelFormatRec, accumModes) == 24, "");
static_assert(offsetof(GLDPixelFormatRec, depthModes) == 28, "");
static_assert(offsetof(GLDPixelFormatRec, stencilModes) == 32, "");
static_assert(offsetof(GLDPixelFormatRec, auxBuffers) == 38, "");
static_assert(offsetof(GLDPixelFormatRec, sampleBuffers) == 40, "");
static_assert(offsetof(GLDPixelFormatRec, samples) == 42, "");
static_assert(offsetof(GLDPixelFormatRec, multisampleKind) == 44, "");
static_assert(offsetof(GLDPixelFormatRec, sampleAlpha) == 48, "");
static_assert(offsetof(GLDPixelFormatRec, displayMask) == 52, "");

// The host's configuration record, filled by the driver at context creation: the limits and
// abilities of the renderer and of the chosen pixel format. Its fields are the host's; the
// driver writes bytes up to offset 420.
constexpr size_t kGLDHostConfigBytes = 420;
struct GLDHostConfigRec
{
    uint8_t bytes[kGLDHostConfigBytes];
};

// A drawable the host attaches (gldAttachDrawable, kinds 54, 80 and 90): the host's two words
// that name it, the surface identifier (written by the surface-attach callback for windows)
// and, for a full-screen drawable, the display index.
struct GLDDrawableRec
{
    uint32_t firstWord;
    uint32_t secondWord;
    uint32_t surfaceId;
    uint32_t displayIndex;
};
static_assert(sizeof(GLDDrawableRec) == 16, "drawable record is four words");
static_assert(offsetof(GLDDrawableRec, surfaceId) == 8, "");
static_assert(offsetof(GLDDrawableRec, displayIndex) == 12, "");

// The record of an attach of kind 91 (render-target description override): the host object
// whose size the driver reads (u16 width at byte 178, u16 height at byte 180), and the buffer
// mask and mode word of the description.
struct GLDRenderTargetOverrideRec
{
    const void* hostObject;
    uint64_t word8;
    uint32_t bufferMask;
    uint32_t modeWord;
};
static_assert(offsetof(GLDRenderTargetOverrideRec, bufferMask) == 16, "");
static_assert(offsetof(GLDRenderTargetOverrideRec, modeWord) == 20, "");
constexpr size_t kGLDOverrideObjectWidth = 178;
constexpr size_t kGLDOverrideObjectHeight = 180;

// The host's object-binding record of a context (the current-object record). Its layout is
// the host program's own; the driver reads only the fields named here.
struct GLDHostCurrentObjectRec
{
    // The bound vertex-array object; null when none is bound. The driver reads only whether
    // it is null (the array layout of the vertex formats is in use only with one).
    const void* vertexArray;
};

// The host's GL state record of a context (given to gldCreateContext). Its layout is the host
// program's own; the driver reads only the fields named here.
struct GLDHostStateRec
{
    void* drawFramebuffer; // the bound draw framebuffer object; null for the window

    // The shade model: kGLDShadeSmooth or kGLDShadeFlat.
    uint32_t shadeModel;
    // The context's current-object record; null when the host keeps none.
    GLDHostCurrentObjectRec* currentObjects;
};

// Shade models of GLDHostStateRec::shadeModel.
enum : uint32_t
{
    kGLDShadeFlat = 0x1D00,
    kGLDShadeSmooth = 0x1D01,
};

// Records of the driver that the host keeps pointers to and hands back; their insides are the
// driver's.
struct GLDSharedRec;
struct GLDContextRec;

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
    // The pixel formats offered for a 0-terminated attribute list: 0 with the list (null when
    // none fits) or a host error number with a null list.
    typedef int32_t (*GLDChoosePixelFormatFunc)(GLDPixelFormatRec** list,
                                                const int32_t* attributes);
    typedef int32_t (*GLDDestroyPixelFormatFunc)(GLDPixelFormatRec* list);
    // Creates a share group for the displays of the mask: 0 with the record, or an error.
    typedef int32_t (*GLDCreateSharedFunc)(GLDSharedRec** shared, uint32_t displayMask,
                                           void* hostShared);
    typedef int32_t (*GLDDestroySharedFunc)(GLDSharedRec* shared);
    // A string of the device driving the displays of the mask; null when there is none.
    typedef const char* (*GLDGetStringFunc)(uint32_t displayMask, uint32_t name);
    // The context's GL error word, cleared by reading it.
    typedef uint32_t (*GLDGetErrorFunc)(GLDContextRec* context);
    // Creates a context for a pixel format of the list in a share group, with the host's
    // configuration record (filled, may be null), context record and GL state record: 0 with
    // the record, or an error with a null record.
    typedef int32_t (*GLDCreateContextFunc)(GLDContextRec** context,
                                            const GLDPixelFormatRec* pixelFormat,
                                            GLDSharedRec* shared, GLDHostConfigRec* hostConfig,
                                            void* hostContext, void* hostState);
    typedef int32_t (*GLDDestroyContextFunc)(GLDContextRec* context);
    // Attaches a drawable of a kind (0 detach, 54 full-screen, 80 window, 90 pixel buffer, 91
    // render-target description override) with its record and an extra word.
    typedef int32_t (*GLDAttachDrawableFunc)(GLDContextRec* context, uint32_t kind, void* drawable,
                                             uint32_t extra);
    // Submits the context's commands; returns 0.
    typedef int32_t (*GLDFlushFunc)(GLDContextRec* context);
    // Submits the context's commands and waits until the GPU is idle; the kernel's result.
    typedef int32_t (*GLDFinishFunc)(GLDContextRec* context);
    // A swap function of the render dispatch table: the present callback's result or 0.
    typedef int32_t (*GLRSwapFunc)(GLDContextRec* context);
}

// Host error numbers the driver returns.
enum : int32_t
{
    kGLDErrorBadAttribute = 10000,     // unrecognised pixel-format attribute or list too long
    kGLDErrorBadPixelFormat = 10002,   // pixel format not acceptable
    kGLDErrorAttachFailed = 10005,     // drawable could not be attached
    kGLDErrorNoDevice = 10006,         // no device drives the requested displays
    kGLDErrorBadValue = 10008,         // negative attribute or parameter value
    kGLDErrorParameter500 = 10009,     // kernel refused parameter 500
    kGLDErrorUnsupported = 10010,      // unsupported drawable kind, parameter or object kind
    kGLDErrorMissingRecord = 10014,    // missing record or value pointer
    kGLDErrorKernelConnection = 10015, // kernel connection, method or mapping failed
    kGLDErrorNoMemory = 10016,         // memory could not be obtained, mapped or made visible
    kGLDErrorSurfaceFormat = 10018,    // surface format could not be read
};

// GL string names of gldGetString.
enum : uint32_t
{
    kGLDStringVendor = 7936,
    kGLDStringRenderer = 7937,
    kGLDStringVersion = 7938,
    kGLDStringDriverName = 7940,
    kGLDStringComputeName = 7941,
};
