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
// Bit 1 of its first word: the drawable is a window, whose rows the host keeps bottom-up (the
// y-flip bit). After the written bytes come the host's four primitive-group masks, which the
// driver sets (one bit per primitive class of the host).
constexpr uint32_t kGLDConfigYFlip = 0x2;
struct GLDHostConfigRec
{
    uint8_t bytes[kGLDHostConfigBytes];
    uint32_t primitiveGroupMasks[4];
};
static_assert(offsetof(GLDHostConfigRec, primitiveGroupMasks) == kGLDHostConfigBytes, "");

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
struct GLDPipelineProgramRec;
struct GLDHostLinkedProgramRec;
struct GLDHostCurrentObjectRec
{
    // The bound vertex-array object; null when none is bound. The driver reads only whether
    // it is null (the array layout of the vertex formats is in use only with one).
    const void* vertexArray;
    // The driver records of the programs each stage can run: the bound (program-object style)
    // vertex and fragment programs, the host's fixed-function vertex program, the second one it
    // runs while the fragment stage falls back, and its fixed-function fragment program; null
    // where there is none.
    GLDPipelineProgramRec* vertexProgram;
    GLDPipelineProgramRec* fragmentProgram;
    GLDPipelineProgramRec* fixedVertexProgram;
    GLDPipelineProgramRec* secondFixedVertexProgram;
    GLDPipelineProgramRec* fixedFragmentProgram;
    // The current linked program; null when none is in use.
    GLDHostLinkedProgramRec* linkedProgram;
};

// A linked program of the host: its information record and the pair record of its two stages.
struct GLDHostLinkedInfoRec
{
    uint32_t flags;                // kGLDLinked*
    uint32_t vertexFallback;       // non-zero: the vertex stage may not run
    uint32_t uniformBlockFallback; // non-zero: the uniform blocks cannot be loaded
    uint32_t uniformBlockCount;
};
struct GLDHostLinkedPairRec
{
    GLDPipelineProgramRec* vertex;
    GLDPipelineProgramRec* fragment;
    // Added to the programs' modification flags when they are brought up to date; bit 3
    // (kGLDLinkedUniformBuffersChanged): the uniform-buffer bindings changed. Cleared by the
    // driver once both stages were loaded.
    uint32_t modification;
};
struct GLDHostLinkedProgramRec
{
    GLDHostLinkedInfoRec info;
    GLDHostLinkedPairRec pair;
};
enum : uint32_t
{
    kGLDLinkedVertexStage = 0x1,
    kGLDLinkedVertexFallback = 0x2,
    kGLDLinkedFragmentStage = 0x4,
    kGLDLinkedUniformBuffersChanged = 0x8,
};

// Records of the driver that the host keeps pointers to and hands back; their insides are the
// driver's.
struct GLDSharedRec;
struct GLDContextRec;
struct GLDTextureRec;
struct GLDFramebufferRec;

// A texture object of the host's GL state, as bound to a unit and target: the driver reads
// whether its image is complete and its driver record.
struct GLDHostTextureObjectRec
{
    uint8_t complete; // non-zero: the object has a complete image
    uint8_t bytes1[143];
    GLDTextureRec* driverRecord; // null until the driver made one (gldCreateTexture)
};
static_assert(offsetof(GLDHostTextureObjectRec, driverRecord) == 144, "");

// Texture targets of a unit, in the order of the host's per-unit texture pointers and of the
// enabled-target nibbles.
enum : uint32_t
{
    kGLDTargetCubeMap = 0,
    kGLDTarget3D = 1,
    kGLDTargetRectangle = 2,
    kGLDTarget2D = 3,
    kGLDTarget1D = 4,
    kGLDTarget2DArray = 5,
    kGLDTarget1DArray = 6,
    kGLDTextureTargets = 7,
    kGLDTextureUnits = 16,
};

// The host's texture record (Part of the host's texture object; byte offsets fixed): the fields
// the driver reads, and writes in the records it builds itself.
struct GLDHostTextureLevelRec
{
    uint8_t bytes0[8];
    uint16_t width; // all three include the border
    uint16_t height;
    uint16_t depth;
    uint8_t border;
    uint8_t byte15;
    uint16_t rowLength; // pixels; 0 = width
    uint16_t imageHeight;
    uint16_t format;
    uint16_t type;
    const void* pixels;
};
static_assert(sizeof(GLDHostTextureLevelRec) == 32, "level image records are 32 bytes");
static_assert(offsetof(GLDHostTextureLevelRec, pixels) == 24, "");

constexpr uint32_t kGLDTextureFaces = 6;
constexpr uint32_t kGLDTextureLevels = 15;

struct GLDHostTextureRec
{
    uint16_t flags; // bits 0-3 target index, 8 proxy, 9 keep the data type, 10 drawable
                    // surface, 11 shared surface, 12 built by the driver, 13 as a rectangle
    uint16_t word2;
    uint16_t baseFormat;
    uint16_t sourceBuffer; // of a drawable-surface texture
    uint32_t word8;
    uint32_t surfaceId;       // drawable-surface and shared-surface textures
    float maxAnisotropy;      // (our place)
    uint16_t compareMode;     // GL_NONE or GL_COMPARE_R_TO_TEXTURE (our place)
    uint16_t compareFunction; // (our place)
    uint16_t wrap[3];         // S, T, R
    uint16_t minFilter;
    uint16_t magFilter;
    uint16_t storageHint;
    uint16_t depthTextureMode; // GL_LUMINANCE, GL_INTENSITY or GL_ALPHA (our place)
    uint16_t word38;
    float lodBias;        // (our place)
    float borderColor[4]; // red, green, blue, alpha (our place)
    float minLod;         // (our place)
    float maxLod;         // (our place)
    uint16_t baseLevel;
    uint16_t maxLevel;
    uint8_t bytes72[10];
    uint8_t generateMipmap; // bit 0
    uint8_t clientFlags;    // bit 1: do not flush client memory
    uint8_t bytes84[12];
    uint16_t internalFormat;
    uint16_t word98;
    uint16_t format;
    uint16_t type;
    uint16_t sizeMinFilter;
    uint8_t effectiveBaseLevel;
    uint8_t bytes107[18];
    uint8_t firstLevel;
    uint8_t levelCount;
    uint8_t lastLevel;
    uint8_t faceCount;
    uint8_t dimensions;
    uint16_t imageLevels[kGLDTextureFaces]; // per face: levels that have an image
    uint16_t loadLevels[kGLDTextureFaces];  // per face: levels to load
    uint16_t planes[2];                     // of a shared surface
    uint8_t bytes158[2];
    uint64_t sharedSurface; // reference of a shared surface
    uint8_t bytes168[32];
    GLDHostTextureLevelRec levels[kGLDTextureFaces * kGLDTextureLevels];
};
static_assert(offsetof(GLDHostTextureRec, baseFormat) == 4, "");
static_assert(offsetof(GLDHostTextureRec, surfaceId) == 12, "");
static_assert(offsetof(GLDHostTextureRec, wrap) == 24, "");
static_assert(offsetof(GLDHostTextureRec, storageHint) == 34, "");
static_assert(offsetof(GLDHostTextureRec, lodBias) == 40, "");
static_assert(offsetof(GLDHostTextureRec, maxLod) == 64, "");
static_assert(offsetof(GLDHostTextureRec, baseLevel) == 68, "");
static_assert(offsetof(GLDHostTextureRec, generateMipmap) == 82, "");
static_assert(offsetof(GLDHostTextureRec, internalFormat) == 96, "");
static_assert(offsetof(GLDHostTextureRec, format) == 100, "");
static_assert(offsetof(GLDHostTextureRec, sizeMinFilter) == 104, "");
static_assert(offsetof(GLDHostTextureRec, effectiveBaseLevel) == 106, "");
static_assert(offsetof(GLDHostTextureRec, firstLevel) == 125, "");
static_assert(offsetof(GLDHostTextureRec, faceCount) == 128, "");
static_assert(offsetof(GLDHostTextureRec, imageLevels) == 130, "");
static_assert(offsetof(GLDHostTextureRec, loadLevels) == 142, "");
static_assert(offsetof(GLDHostTextureRec, planes) == 154, "");
static_assert(offsetof(GLDHostTextureRec, sharedSurface) == 160, "");
static_assert(offsetof(GLDHostTextureRec, levels) == 200, "");
constexpr uint16_t kGLDTextureSharedSurface = 0x800;

// The host's framebuffer-object record (byte offsets fixed): the face, level and slice of each
// of its ten attachments (0-7 colour, 8 depth, 9 stencil) at 4, 8 and 12 + 16 i, its draw and
// read buffers (0 none, else GL_COLOR_ATTACHMENT0 + n), its size and whether the driver can
// render into it.
struct GLDHostFramebufferRec
{
    uint32_t word0;
    uint32_t attachmentWords[39];
    uint16_t drawBuffers[8];
    uint16_t readBuffer;
    uint16_t width;
    uint16_t height;
    uint8_t bytes182[10];
    uint32_t cannotRender;

    uint32_t Face(uint32_t i) const { return attachmentWords[4 * i]; }
    uint32_t Level(uint32_t i) const { return attachmentWords[4 * i + 1]; }
    uint32_t Slice(uint32_t i) const { return attachmentWords[4 * i + 2]; }
};
static_assert(offsetof(GLDHostFramebufferRec, drawBuffers) == 160, "");
static_assert(offsetof(GLDHostFramebufferRec, readBuffer) == 176, "");
static_assert(offsetof(GLDHostFramebufferRec, width) == 178, "");
static_assert(offsetof(GLDHostFramebufferRec, height) == 180, "");
static_assert(offsetof(GLDHostFramebufferRec, cannotRender) == 192, "");

// The attachment table of a framebuffer object, shared by the host and the driver.
constexpr uint32_t kGLDAttachmentPoints = 10;
constexpr uint32_t kGLDDepthAttachment = 8;
constexpr uint32_t kGLDStencilAttachment = 9;
struct GLDAttachmentTableRec
{
    GLDTextureRec* attachments[kGLDAttachmentPoints]; // null = none
    uint8_t reload;      // set by the host: the driver must load the object again
    uint8_t unsupported; // set by the driver: it cannot render into the object
    uint8_t srgb;        // set by the driver: the first colour attachment is sRGB
};
static_assert(offsetof(GLDAttachmentTableRec, reload) == 80, "");
static_assert(offsetof(GLDAttachmentTableRec, srgb) == 82, "");

// A framebuffer object of the host's GL state, as bound for drawing or reading: its status
// (0: complete), whether the driver must load it (gldCreateFramebuffer made `driverRecord`) or
// the host renders into it itself, and the records of both sides.
struct GLDHostFramebufferObjectRec
{
    uint32_t status;
    uint8_t driverLoad;
    uint8_t software;
    uint8_t bytes6[2];
    GLDFramebufferRec* driverRecord;
    const GLDHostFramebufferRec* hostRecord;
    GLDAttachmentTableRec* attachments;
};

// A query object, made by the driver (gldCreateQuery) and made current for a target by the
// host: the target word (0xFFFFFFFF: no result to report; 0x8914 after a samples-passed
// begin), the target it is active under (0-4) or kGLDQueryInactive, and its slot of the
// context's query buffer.
struct GLDHostQueryRec
{
    uint32_t target;
    uint32_t state;
    uint32_t slot;
};
constexpr uint32_t kGLDQueryInactive = 5;
constexpr uint32_t kGLDQueryTargets = 5;

// The host's pixel-store settings of one direction (pack or unpack).
struct GLDHostPixelStoreRec
{
    uint32_t rowLength;
    uint32_t rowBytes;
    uint32_t imageHeight;
    uint32_t imageBytes;
    uint32_t skipRows;
    uint32_t skipPixels;
    uint32_t skipImages;
    uint32_t alignment;
    uint8_t swapBytes;
    uint8_t lsbFirst;
    uint8_t bytes34[2];
};

// The host's pixel-transfer state: the block that begins with the zoom factors, as the host
// pixel library reads it.
struct GLDHostPixelTableRec
{
    uint32_t width;
    uint32_t height;
    uint32_t kind;
    const void* data;
};
struct GLDHostPixelTransferRec
{
    float zoom[2]; // x, y
    uint16_t operations16;
    uint16_t word10;
    uint32_t operations32; // bits 16-23
    GLDHostPixelTableRec tables[3];
};

// One stencil face entry of the host's GL state.
struct GLDHostStencilFaceRec
{
    uint8_t valueMask;
    uint8_t bytes1[3];
    int32_t reference;
    uint16_t function;
    uint16_t failOperation;
    uint16_t depthFailOperation;
    uint16_t depthPassOperation;
};
static_assert(sizeof(GLDHostStencilFaceRec) == 16, "stencil face entries are 16 bytes");

// The host's dispatch record of a context: the bit 1 of its first byte says the render
// targets are stored bottom-up; gldInitDispatch stores the addresses of the context's two
// 84-byte vertex tables in it.
struct GLDHostDispatchRec
{
    uint8_t flags; // bit 1: render targets stored bottom-up
    uint8_t bytes1[7];
    uint8_t* vertexTables[2];
};
constexpr uint8_t kGLDDispatchYFlip = 0x2;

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

// The host's GL state record of a context (given to gldCreateContext). The GL state that the
// constant binding tables of translated programs address by byte offset keeps the offsets the
// host gives it: the program environment (from byte 16), depth range, matrices, lighting, fog,
// points, texture units and clip planes; the host context's three words the sub-image entries
// test lie among them. Every other field is placed here; the rest of the record (past the
// named fields) is the host's storage of further program state.
constexpr size_t kGLDHostProgramStorageBytes = 256 * 1024;
struct GLDHostStateRec
{
    GLDHostFramebufferObjectRec* drawFramebuffer; // the bound draw framebuffer object; null for
                                                  // the window
    // The shade model: kGLDShadeSmooth or kGLDShadeFlat.
    uint32_t shadeModel;
    uint32_t word12;

    // ----- GL state at the offsets program constants address -----
    float programEnvironment[390][4]; // vertex parameters from byte 16, fragment from 4112
    float depthRange[4];              // near, far, far - near, 1
    uint8_t matrices[3152];
    float normalScale[4];
    uint8_t bytes9440[16];
    float lightModelAmbient[4];
    uint8_t lighting[2540]; // lights, materials and light products
    float fogColor[4];
    float fogDensity;
    float fogStart;
    float fogEnd;
    float fogScale; // 1 / (end - start)
    uint8_t bytes12044[152];
    uint8_t subImageBlocked; // non-zero: texture sub-images are left to the host
    uint8_t bytes12197[587];
    uint16_t pixelTransferOperations; // low nine bits: operations that change pixels
    uint8_t bytes12786[6];
    uint32_t pixelTransferWord; // non-zero: pixels go through the host's pixel path
    uint32_t word12796;
    float pointSize;
    float pointSizeMin;
    float pointSizeMax;
    float pointFadeThreshold;
    float pointAttenuation[4];
    uint8_t bytes12832[248];
    uint8_t textureUnitState[1728]; // texture environments (13080) and coordinate generation
    uint32_t clipPlaneEnable;
    float clipPlanes[6][4];

    // ----- every other field the driver reads -----
    GLDHostCurrentObjectRec* currentObjects; // null when the host keeps none
    GLDHostDispatchRec dispatchRecord;
    GLDHostFramebufferObjectRec* readFramebuffer; // null for the window
    // Per texture unit and target (unit x 7 + target) the bound texture object; null = none.
    GLDHostTextureObjectRec* textures[kGLDTextureUnits * kGLDTextureTargets];
    uint64_t textureTargets;         // one nibble per unit: the target it samples (7 or more: none)
    uint64_t textureEnableMask;      // the nibbles of the units in use
    uint64_t stageTextureTargets[2]; // the same per stage: vertex, fragment
    float textureLodBias[kGLDTextureUnits];
    GLDHostQueryRec* currentQueries[kGLDQueryTargets];
    uint32_t currentPrimitiveClass; // the host's class bits of the primitive being drawn
    uint32_t mirroredValue;         // the state value the driver keeps a copy of
    uint8_t twoSidedColor;

    // The programmable stages: the mode word (0: programs may run; non-zero: the vertex stage
    // runs the fixed-function program, 2: the fragment stage too) and the two colour-clamp
    // flags of the vertex results (primary and secondary colour).
    uint16_t programMode;
    uint8_t vertexColorClamp[2];

    // Framebuffer of the window system.
    uint16_t drawBuffers[8]; // 0 = none
    uint16_t readBuffer;
    uint8_t framebufferSRGB;
    uint8_t srgbWrite;
    uint8_t readColorClamp;

    // Colour output.
    uint8_t alphaTestEnable;
    uint16_t alphaFunction;
    float alphaReference;
    uint8_t blendEnable; // bit 0
    uint16_t blendSourceRGB;
    uint16_t blendDestinationRGB;
    uint16_t blendSourceAlpha;
    uint16_t blendDestinationAlpha;
    uint16_t blendEquationRGB;
    uint16_t blendEquationAlpha;
    float blendColor[4];
    uint8_t ditherEnable;
    uint8_t logicOpEnable;
    uint16_t logicOp;
    uint8_t colorClamp;
    uint8_t colorWriteMask[4]; // red, green, blue, alpha; bit 0 counts
    uint8_t depthWriteMask;
    uint8_t stencilWriteMasks[3]; // front, back entry 1, back entry 2

    // Depth, stencil and depth offset.
    uint8_t depthTestEnable;
    uint16_t depthFunction;
    uint8_t polygonOffsetFill;
    float polygonOffsetFactor;
    float polygonOffsetUnits;
    uint32_t stencilFlags;                 // bit 0 test enabled, bit 2 back entry 1 in force
    GLDHostStencilFaceRec stencilFaces[3]; // front, back 1, back 2
    uint16_t frontFace;

    // Points, lines, polygons and fog.
    float lineWidth;
    uint8_t lineSmooth;
    uint8_t lineStipple;
    uint16_t lineStipplePattern;
    int32_t lineStippleRepeat;
    uint8_t pointSmooth;
    uint8_t pointSprite;
    uint8_t coordinateReplace; // bit u: point sprites replace unit u's coordinates
    uint8_t programPointSize;  // programs write the point size
    uint16_t pointSpriteOrigin;
    uint8_t cullFace;
    uint16_t cullFaceMode;
    uint16_t polygonModes[2]; // front, back: next to each other
    uint8_t polygonStipple;
    uint8_t polygonStipplePattern[128]; // 32 rows of 4 bytes, row 0 first
    uint8_t fogEnable;
    uint16_t fogMode;

    // Viewport and scissor.
    int32_t viewport[4];        // x, y, width, height
    float viewportTransform[6]; // x, y, z scale, then x, y, z centre
    uint8_t scissorEnable;
    int32_t scissorBox[4]; // x, y, width, height

    // Clears and accumulation.
    float clearColor[4];
    double clearDepth;
    uint8_t clearStencil;
    float accumClearColor[4];

    // Pixel paths.
    GLDHostPixelStoreRec pack;
    GLDHostPixelStoreRec unpack;
    GLDHostPixelTransferRec pixelTransfer;

    uint8_t programStorage[kGLDHostProgramStorageBytes];
};
static_assert(offsetof(GLDHostStateRec, shadeModel) == 8, "");
static_assert(offsetof(GLDHostStateRec, programEnvironment) == 16, "");
static_assert(offsetof(GLDHostStateRec, depthRange) == 6256, "");
static_assert(offsetof(GLDHostStateRec, matrices) == 6272, "");
static_assert(offsetof(GLDHostStateRec, normalScale) == 9424, "");
static_assert(offsetof(GLDHostStateRec, lightModelAmbient) == 9456, "");
static_assert(offsetof(GLDHostStateRec, lighting) == 9472, "");
static_assert(offsetof(GLDHostStateRec, fogColor) == 12012, "");
static_assert(offsetof(GLDHostStateRec, fogDensity) == 12028, "");
static_assert(offsetof(GLDHostStateRec, subImageBlocked) == 12196, "");
static_assert(offsetof(GLDHostStateRec, pixelTransferOperations) == 12784, "");
static_assert(offsetof(GLDHostStateRec, pixelTransferWord) == 12792, "");
static_assert(offsetof(GLDHostStateRec, pointSize) == 12800, "");
static_assert(offsetof(GLDHostStateRec, pointAttenuation) == 12816, "");
static_assert(offsetof(GLDHostStateRec, textureUnitState) == 13080, "");
static_assert(offsetof(GLDHostStateRec, clipPlaneEnable) == 14808, "");
static_assert(offsetof(GLDHostStateRec, clipPlanes) == 14812, "");
static_assert(offsetof(GLDHostStateRec, polygonModes[1]) ==
                  offsetof(GLDHostStateRec, polygonModes) + 2,
              "the two polygon modes read as one word");
static_assert(sizeof(GLDHostStateRec) >= 256 * 1024 + 64,
              "program constants address up to 256 KiB + 64 bytes of the record");

// Shade models of GLDHostStateRec::shadeModel.
enum : uint32_t
{
    kGLDShadeFlat = 0x1D00,
    kGLDShadeSmooth = 0x1D01,
};

// The four change words the host passes to gldUpdateDispatch (and on to the hardware-state
// update), one bit per piece of state that changed.
struct GLDHostChangeRec
{
    uint32_t words[4];
};

// The render dispatch table: 33 render functions the driver fills. Slots are named by their
// number; their function types differ, so each is kept as a plain code address, except the
// three swap-like slots (finish, flush, swap) whose type is GLRSwapFunc.
constexpr uint32_t kGLDDispatchSlots = 33;
typedef void (*GLRRenderFunc)(void);
struct GLDRenderDispatchTable
{
    GLRRenderFunc render[27];  // slots 0-26
    GLRSwapFunc finish;        // slot 27
    GLRSwapFunc flush;         // slot 28
    GLRSwapFunc swap;          // slot 29
    GLRRenderFunc setFence;    // slot 30
    GLRRenderFunc vertexArray; // slot 31
    GLRRenderFunc blit;        // slot 32
};
static_assert(sizeof(GLDRenderDispatchTable) == kGLDDispatchSlots * sizeof(void*),
              "the render dispatch table has 33 slots");
static_assert(offsetof(GLDRenderDispatchTable, finish) == 27 * sizeof(void*), "");
static_assert(offsetof(GLDRenderDispatchTable, blit) == 32 * sizeof(void*), "");

// Slots of the render dispatch table, by number.
enum : uint32_t
{
    kGLDSlotAccum = 0,
    kGLDSlotClear = 1,
    kGLDSlotReadPixels = 2,
    kGLDSlotDrawPixels = 3,
    kGLDSlotCopyPixels = 4,
    kGLDSlotBitmap = 5,
    kGLDSlotPoints = 6,
    kGLDSlotQuadStrip = 15,
    kGLDSlotPointsPtr = 20,
    kGLDSlotPolygonPtr = 22,
    kGLDSlotBeginPrimitiveBuffer = 23,
    kGLDSlotEndPrimitiveBuffer = 24,
    kGLDSlotFinish = 27,
    kGLDSlotFlush = 28,
    kGLDSlotSwap = 29,
    kGLDSlotSetFence = 30,
    kGLDSlotVertexArray = 31,
    kGLDSlotBlit = 32,
};

// The plug-in entries of the dispatch table and the integer parameters.
extern "C"
{
    // Fills the table for a context and copies its 24-byte drawable description to the last
    // argument: the renderer set's result (5, 4 or 0).
    typedef uint32_t (*GLDInitDispatchFunc)(GLDContextRec* context, GLDRenderDispatchTable* table,
                                            void* description);
    // Brings the context up to date before the host renders: the update result word.
    typedef uint32_t (*GLDUpdateDispatchFunc)(GLDContextRec* context, GLDRenderDispatchTable* table,
                                              GLDHostChangeRec* changes);
    // Sets and reads an integer parameter of a context: 0 or a host error number.
    typedef int32_t (*GLDSetIntegerFunc)(GLDContextRec* context, uint32_t parameter,
                                         const uint32_t* values);
    typedef int32_t (*GLDGetIntegerFunc)(GLDContextRec* context, uint32_t parameter,
                                         uint32_t* values);
}

// The code address in slot `slot` of the table (any of the 33).
inline const void* GLDDispatchSlot(const GLDRenderDispatchTable& table, uint32_t slot)
{
    const void* slots[kGLDDispatchSlots];
    static_assert(sizeof(slots) == sizeof(table), "");
    __builtin_memcpy(slots, &table, sizeof(table));
    return slot < kGLDDispatchSlots ? slots[slot] : nullptr;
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

// The host error number in a few words ("kernel connection failed"); null for 0 and for a
// number the driver never returns.
inline const char* GLDErrorName(int32_t error)
{
    switch (error)
    {
    case kGLDErrorBadAttribute:
        return "bad pixel-format attribute";
    case kGLDErrorBadPixelFormat:
        return "pixel format not acceptable";
    case kGLDErrorAttachFailed:
        return "drawable not attached";
    case kGLDErrorNoDevice:
        return "no device drives the displays";
    case kGLDErrorBadValue:
        return "negative value";
    case kGLDErrorParameter500:
        return "kernel refused parameter 500";
    case kGLDErrorUnsupported:
        return "unsupported";
    case kGLDErrorMissingRecord:
        return "missing record or value";
    case kGLDErrorKernelConnection:
        return "kernel connection, method or mapping failed";
    case kGLDErrorNoMemory:
        return "memory not obtained, mapped or made visible";
    case kGLDErrorSurfaceFormat:
        return "surface format not read";
    default:
        return nullptr;
    }
}

// GL string names of gldGetString.
enum : uint32_t
{
    kGLDStringVendor = 7936,
    kGLDStringRenderer = 7937,
    kGLDStringVersion = 7938,
    kGLDStringDriverName = 7940,
    kGLDStringComputeName = 7941,
};
