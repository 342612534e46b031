// g575_context.h: the driver's per-context record, GLDContextRec, and the context entries.
//
// The host receives the record from gldCreateContext and passes it back on every per-context
// entry. The record has two parts: the first (identity, host links, drawable and window,
// command buffers and kernel memory) is set field by field at creation; the second, the
// hardware-state part, is zero-filled and then set up by glrInitializeHardwareState, which
// brings up the hardware abstraction layer for the context. The code that owns a group of
// fields names them (the programs bound per stage: g575_program.h); fields whose owner is not
// built yet are set to their creation values and otherwise left alone.
//
// Creation order: the pixel format is validated and checked against the share group's device;
// the context connection is opened, the first command buffer taken (a refusal ends the client)
// and the context shared page and the fence page mapped; under the share-group mutex the
// connection is linked to the group and the group counts one more context (locking from its
// second context on); then the window-mode bits, the hardware state and the host configuration
// record. Every failure after the record is made undoes everything made so far.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_shared.h"
#include "Platform/Host/HostInterface.h"
#include "Platform/Host/HostVertex.h"
#include "Platform/Kernel/KernelConnection.h"
#include "Platform/Kernel/VirtualMemory.h"
#include "tSTD/Export.h"

namespace GHAL3D
{
class CContext;
class CPublicStateProcessor;
class CPublicCommandTransport;
class CSurface1DResource;
class CSurface2DResource;
class CBufferResource;
class CBufferState;
struct SStateProcessorCaps;
} // namespace GHAL3D

class G575GhalInterface;
struct GLDPipelineProgramRec;
struct ShaderInfoCacheRec;
struct ShaderInfoRec;
struct DataBufferManager;
struct GLDContextRec;
struct GLDTextureRec;
struct __GFXSamplerStateKey;
struct GHALSamplerStateInfo;
struct GHALSurfaceStateInfo;
namespace tSTD
{
template <class Key, class Element, class Allocator> class CHashTable;
template <class K, class V, class Allocator> class CBinaryTree;
} // namespace tSTD
class __GFXallocator;

// The vertex-emit routine: writes one host vertex at dst in the layout the state processor was
// told and returns the address just behind it.
typedef void* (*G575VertexLoader)(GLDContextRec* ctx, void* dst, const GLDVertex* v);
// The state callback the hardware-state update and the polygon settings run once.
typedef void (*G575StateCallback)(GLDContextRec* ctx);

// The drawable's size and the words the attach path keeps with it.
struct GLDWindowDescription
{
    uint32_t width;
    uint32_t height;
    uint32_t words[2]; // 0
    uint32_t word25;   // 25
    uint32_t word50;   // 50
    uint32_t results[2];
};

// What the state translation draws into: mode bits, buffer mask and the window description's
// first six words.
struct GLDRenderTargetDescription
{
    uint32_t modeBits;
    uint32_t bufferMask;
    uint32_t window[6];
};

// Number of texture slots, pixel-shader handles and framebuffer colour slots of the state
// translation's bookkeeping.
constexpr uint32_t kG575TextureSlots = 18;
constexpr uint32_t kG575PixelShaderHandles = 256;
constexpr uint32_t kG575FramebufferSlots = 8;
constexpr uint32_t kG575ShaderIds = 24;
constexpr uint32_t kG575WorkaroundBytes = 58;
constexpr uint32_t kG575VertexScratchBytes = 84;
// Texture units of the state translation's per-unit records.
constexpr uint32_t kG575TextureUnits = 16;
// Attributes of a vertex descriptor at most: one per bit of the enabled-element mask (a vertex
// program's layout takes at most the state processor's element slots).
constexpr uint32_t kG575MaxVertexAttributes = 32;

// A vertex descriptor: the layout of a vertex program's inputs, as program management builds
// it, and the array layout made from it. Each attribute word has the attribute's offset in
// 32-bit words in its low byte.
struct G575VertexDescriptor
{
    uint8_t count; // attributes
    uint8_t byte1; // copied, not read
    uint8_t size;  // vertex size in 32-bit words
    uint8_t byte3;
    uint32_t attributes[kG575MaxVertexAttributes];
};
static_assert(offsetof(G575VertexDescriptor, attributes) == 4, "");

// The vertex element of one attribute of the array layout.
struct G575ArrayElement
{
    uint32_t usage;
    uint32_t format;
    uint32_t offset; // bytes
    uint8_t enabled;
    uint8_t pad[3];
    uint32_t index; // the state processor's element slot
};
static_assert(sizeof(G575ArrayElement) == 20, "array element record is 20 bytes");

// Software state contexts of GLDContextHardwareState::stateContexts.
enum : uint32_t
{
    kG575DrawPixelsContext = 0,
    kG575BitmapContext = 1,
    kG575ClearContext = 2,
    kG575SpareContext = 3,
    kG575ExtraStateContexts = 4,
};

// Constant vectors of four floats that translated programs read through their constant
// binding tables (records of source 1 name them by their offsets in GLDContextRec).
struct GLDProgramConstantVectors
{
    float rectangleScale[16][4];      // per texture unit: the rectangle texture's size
    float depthModeMultiplier[16][4]; // per texture unit: depth texture mode
    float depthModeAddend[16][4];
    float windowPositionFlip[4]; // added to the flipped fragment position
    float viewportScale[4];      // points, vertex programs
    float viewportOffset[4];
    float pointCoverage[4]; // round points, fragment programs
    float pointThreshold[4];
};

// Renderer sets of G575DispatchState::rendererSet: which functions occupy the primitive and
// pixel slots of the render dispatch table.
enum : uint16_t
{
    kG575RendererHardwareVertices = 0, // the host writes GPU vertices (primitive buffers)
    kG575RendererHostVertices = 1,     // the host transforms, the driver draws its vertices
    kG575RendererHost = 2,             // the host renders everything itself
};

// Primitive-group treatments (kinds) of G575DispatchState::groupKinds.
enum : uint8_t
{
    kG575GroupNone = 0,
    kG575GroupPlain = 1,
    kG575GroupAntialiasedPoints = 2,
    kG575GroupUnfilledPolygons = 3,
    kG575GroupPolygonsAsPoints = 4,
};
// The primitive-group configuration from context creation until the first choice.
constexpr uint32_t kG575NoGroupConfiguration = 0x200;

// What the dispatch update, the hardware-state update, the primitive groups and the primitive
// buffers keep between calls.
struct G575DispatchState
{
    uint16_t rendererSet;   // kG575Renderer*; 0 at creation
    uint8_t hardwareVertex; // 1 while the fallback word's low 24 bits are zero
    // Colour output 0 stands in for a framebuffer that has only depth or stencil.
    uint8_t depthOnly;
    // Bit u: the texture of unit u could not be loaded.
    uint32_t textureLoadFailures;
    GLDTextureRec* unitTextures[kG575TextureUnits]; // null: unused or failed to load
    uint32_t unitTextureFlags;                      // bit u: the unit's texture clamps linearly
    float unitPairs[kG575TextureUnits][2];          // the rectangle textures' inverse sizes
    uint32_t depthTextureModes[2];                  // as set, and as last seen by the update
    GLDHostQueryRec* activeQueries[kGLDQueryTargets];
    float yFlipHeight; // of the loaded draw framebuffer: its height - 1
    // Bits 0-7: the colour outputs drawn; 0x100: nothing to draw into.
    uint32_t colorOutputs;
    // The draw-buffer list last fetched (getCurrentDrawBuffers): 8 entries, non-zero = drawn.
    const uint16_t* drawBufferList;
    // Only render target 0 takes per-render-target state.
    uint8_t singleDrawBuffer;
    // The window y-flip byte: the configuration record's y-flip bit while the window is drawn,
    // 0 with a framebuffer object. It is the context's y-inversion flag.
    uint8_t windowYFlip;
    // 1: the guard-band clip configuration of the primitive buffers (the viewport does not
    // clip the scissor); 0: the viewport-clip configuration. 1 at creation.
    uint8_t clipConfiguration;
    uint8_t vertexArrayValid;  // the array layout was built from the current descriptor
    uint32_t mirroredValue;    // the copy of the host value change word 2 bits 24-29 name
    uint32_t programResult;    // left by the program loader, or-ed into the update's result
    GLDHostChangeRec* changes; // the change record of the last update
    // Primitive groups: the configuration number (kG575NoGroupConfiguration at creation), the
    // treatment of each of the four groups, and whether points are antialiased.
    uint32_t groupConfiguration;
    uint8_t groupKinds[4];
    uint8_t antialiasedPoints;
    // The fill modes the immediate-mode path last programmed; the hardware-state update makes
    // it unknown (0xFFFF) so that the next primitive programs them again.
    uint16_t fillModeCache;
    // The open primitive buffer: the vertices Begin granted the host and the vertices the
    // reservation has room for at the write address (the granted ones and what Begin kept
    // back).
    uint32_t primitiveGranted;
    uint32_t primitiveRoom;
};

// The hardware-state part of the record: zero-filled, then set by glrInitializeHardwareState.
struct GLDContextHardwareState
{
    // Vertex layout: the immediate-mode attribute masks (bits 0-7 texture coordinate sets, 8
    // and 9 the colours, 10-13 four further attributes) the state processor was last told and
    // the one wanted next; the immediate-mode vertex size and the array layout's (one of them
    // is 0); whether the array layout is in use (layoutDirty).
    uint16_t appliedAttributeMask;
    uint16_t wantedAttributeMask;
    uint32_t vertexSize;
    uint32_t secondaryVertexSize;
    uint32_t deviceIdentity;
    uint8_t layoutDirty;
    uint8_t* vertexScratch[2]; // kG575VertexScratchBytes each

    // The hardware abstraction layer of the context (null when it could not be brought up).
    GHAL3D::CContext* ghal;
    DataBufferManager* dataBufferManager;
    uint64_t ghalWord64;
    uint32_t ghalWord32;
    uint32_t enabledElementMask; // one bit per vertex element in use

    // Texture, sampler and shader bookkeeping of the state translation.
    void* textureBuffer; // freed at destruction
    tSTD::CHashTable<__GFXSamplerStateKey, GHALSamplerStateInfo*, __GFXallocator>* samplerCache;
    tSTD::CBinaryTree<uint64_t, GHALSurfaceStateInfo*, __GFXallocator>* surfaceRecords;
    G575VertexLoader vertexLoader;
    // The window buffer slots selected for the draw buffers, and in drawBufferMore[0] for the
    // depth buffer (g575_framebuffer.h); 17 at creation.
    uint32_t drawBuffers[8];
    uint32_t drawBufferMore[2];
    uint32_t surfaceStates[kG575TextureSlots];
    GHAL3D::CSurface2DResource* surfaceResources[kG575TextureSlots];
    uint32_t surfacePairs[kG575TextureSlots][2];
    uint32_t surfaceWords[kG575TextureSlots];
    uint32_t pixelShaderWord;
    uint32_t pixelShaders[kG575PixelShaderHandles];
    uint32_t framebufferSurfaceStates[kG575FramebufferSlots];
    GHAL3D::CSurface2DResource* framebufferResources[kG575FramebufferSlots];
    uint32_t framebufferExtraSurfaceState;
    GHAL3D::CSurface2DResource* framebufferExtraResource;
    // The layout made from the vertex program's inputs is the one programmed; when clear,
    // the immediate-mode path programs it before it reserves vertices.
    uint8_t vertexLayoutCurrent;
    uint8_t translationByte;
    // The auxiliary surface: a surface state and its 2D resource, released when set.
    uint32_t extraSurfaceState;
    GHAL3D::CSurface2DResource* extraResource;

    // 255.999... (bits 0x437FFFBE): one float, a word, four floats.
    float colorScale;
    uint32_t colorScaleGap;
    float colorScales[4];

    GLDTextureRec* zeroTextures[3];
    // The draw-pixels, bitmap, clear and spare software state contexts (kG575*Context); 0
    // means the path has none of its own.
    uint32_t stateContexts[kG575ExtraStateContexts];

    uint8_t waTable[kG575WorkaroundBytes]; // filled by the kernel (context method 21)
    uint32_t forcedDirty;                  // 0x80000000: the whole GPU state must be sent again
    // Commands the front end wrote outside the state processor (kG575CommandSpaceTag set in
    // forcedDirty): how many copies [0] and sub-image updates [1] were queued. Nothing reads
    // them.
    uint32_t commandSpaceCounts[2];
    // The shader kernel the last dropped draw could not have: its stage (the layer's
    // SHADER_TYPE: 0 vertex, 3 geometry, 4 pixel) and the word its creation answered; word 0
    // once a draw binds.
    uint32_t kernelFailure[2];
    uint64_t translationWord64;
    float ones[64]; // 1.0

    // Further words of the state translation.
    struct
    {
        uint8_t flag;
        void* pointer;
    } translationPairs[2];
    GHAL3D::CBufferResource* bufferResource;
    GHAL3D::CBufferState* bufferState;
    uint32_t translationWords2[2];
    uint64_t translationWord64b;
    uint32_t translationWords3[3];
    uint8_t translationOne; // 1
    uint16_t translationU16;
    uint8_t translationByte0;
    float translationOnes[4]; // 1.0
    uint32_t translationWords13[13];
    uint32_t translationWords4[4];
    uint32_t translation0x200; // 0x200
    uint8_t translationBytes4[4];
    uint32_t translationLast;

    G575GhalInterface* ghalInterface;

    void* buffer; // freed at destruction
    uint32_t bufferSize;
    uint32_t bufferWord;

    // Shader-id trace of the current command buffer: the context's id in the trace events (all
    // ones), the ids gathered (entries holding none are all ones) and how many.
    uint32_t traceContextId;
    uint32_t shaderIdCount;
    uint32_t lastTraceResult; // result of the last kernel trace event
    uint32_t shaderIds[kG575ShaderIds];

    // The array layout: the vertex descriptor program management builds from the vertex
    // program's inputs, the array descriptor made from it, and the array layout's element per
    // attribute.
    G575VertexDescriptor vertexDescriptor;
    G575VertexDescriptor arrayDescriptor;
    G575ArrayElement arrayElements[kG575MaxVertexAttributes];

    // The immediate-mode path's list of vertex pointers that closes line loops (grown when too
    // short; freed at destruction).
    const GLDVertex** vertexPointers;
    uint32_t vertexPointerCapacity;

    // Set by the initial render state.
    uint32_t fallback; // the renderer fallback word; bit 0x20: software vertex processing
    uint32_t clearVertexBufferHandle; // vertex-buffer state last bound in the clear context
    // The buffers the write-mask group let through (colour 0x4000, depth 0x100, stencil 0x400).
    uint32_t bufferWrites;
    uint8_t frontBufferWritten; // the window's front buffer was drawn into
    // The vertex-layout words a pixel operation that draws saves around its own vertices
    // (pushShadowContextState, popShadowContextState).
    struct
    {
        uint16_t wantedAttributeMask;
        uint16_t appliedAttributeMask;
        uint32_t vertexSize;
        uint32_t secondaryVertexSize;
        uint8_t vertexLayoutCurrent;
        uint8_t vertexArrayValid;
    } shadowLayout;
    int32_t scissorCache[4]; // minimum x, maximum x, minimum y, maximum y
    GHALSamplerStateInfo* unitSamplers[kG575TextureUnits];
    GHALSurfaceStateInfo* unitSurfaces[kG575TextureUnits];
    // Bit u: unit u has a texture bound in the state processor.
    uint32_t unitBoundMask;
    // The serial of the last surface record made (the key of the surface-record map).
    int64_t surfaceSerial;
    __GFXSamplerStateKey* samplerKey; // where each sampler key is built; freed at destruction
    uint8_t programBound[2];          // a vertex, a fragment program is bound

    G575DispatchState dispatch;
};

struct GLDContextRec
{
    // Identity and host links.
    uint32_t displayIndex;          // lowest display of the pixel format's display mask
    GfxKernelConnection connection; // context connection (kind 1)
    uint8_t cacheLineSize;          // 64, 128 or 32, from the processor-capability word
    uint8_t doubleBuffered;
    uint8_t swapRevert;
    uint8_t parameter701;
    GLDSharedRec* shared;
    GLDContextRec* groupNext; // the share group's list of live contexts
    GLDContextRec* groupPrevious;
    void* hostContext;
    GLDHostConfigRec* hostConfig; // null until context creation fills it
    void* hostState;
    uint8_t flags[3]; // 0, 1, 1
    uint8_t backingStore;
    uint32_t chipConfiguration; // the share group's copy of configuration word 0
    uint32_t memoryWord;        // the device's configuration word 2
    uint64_t words[2];

    // Drawable and window (the drawable entries own them after creation).
    uint32_t bufferMask; // GL colour 0x4000, depth 0x100, stencil 0x400, accumulation 0x200
    uint32_t modeBits;   // window mode bits
    void* drawable;
    uint32_t drawableKind;
    uint32_t drawableWords[2];
    // Whether the drawable holds a use of a display's display-surface connection, and of
    // which display (a full-screen drawable without a surface of its own).
    uint8_t drawableHoldsDisplay;
    uint32_t drawableDisplay;
    GLDWindowDescription window;
    int32_t rectangle[4];
    uint32_t parameter298[3];
    uint8_t windowFlag0;
    uint8_t accumKind; // 1 for accumulation modes 0x8000, 2 for 0x800000, else 0
    uint8_t parameter222;
    uint8_t windowKindFlag; // 1
    uint8_t rectangleEnable;
    uint8_t parameter298Set;
    uint8_t parameter203; // 1
    uint8_t parameter306;
    void* accumBuffer; // freed at destruction
    uint32_t accumBufferSize;
    uint8_t accumNegative; // the buffer may hold negative channels
    // The framebuffer objects the dispatch update loaded for drawing and for reading (the
    // host's GLDHostFramebufferObjectRec); null while the window is drawn or read.
    void* drawFramebuffer;
    void* readFramebuffer;
    GLDRenderTargetDescription renderTarget;
    // The polygon settings last applied (3 at creation, 2 once glrUpdatePolygonSettings ran).
    uint32_t polygonSettingsKind;

    // The first GL error recorded since the host last read it; 0 = none.
    uint32_t glError;

    uint64_t word64;
    uint64_t words16[16];
    // Words of the dispatch update and the state translation.
    uint64_t dispatchWords3[3];
    uint64_t dispatchWords2[2];
    uint32_t dispatchWords8[8];
    // The state stamps the dispatch update and the primitive groups draw from the share group's
    // state stamp counter: [0] the fragment variant stamp (the first), [1] the vertex variant
    // stamp (the second).
    uint32_t stateStamps[3];
    uint32_t fallbackRequest;
    uint64_t dispatchWords5[5];
    // Run once and cleared by the hardware-state update or the polygon settings; null for none.
    G575StateCallback pendingStateCallback;

    // Command buffers and kernel memory.
    uint32_t* lastPatchToken;
    uint8_t* commandBufferHeader; // the current command buffer (context method 16)
    uint8_t* sharedPage;          // memory type 1
    uint64_t sharedPageSize;
    uint8_t* fencePage; // memory type 2
    uint64_t fencePageSize;
    uint8_t* fenceSlots; // one byte per 32 bytes of the fence page; freed at destruction
    // The query buffer (g575_query.h): its address and size, its slot bitmap (freed at
    // destruction) and slot count, its handle in the state processor and the sequence counter.
    void* queryBuffer;
    uint32_t querySize;
    void* queryPointer;
    uint32_t querySlots;
    uint32_t queryHandle;
    uint32_t querySequence;
    GLDHostPixelProcessor pixelProcessor;

    // The capability record of the context's state processor; null until the hardware
    // abstraction is brought up (the configuration record then reads it as zeroes).
    const GHAL3D::SStateProcessorCaps* stateCaps;

    // Programs: what each stage runs and the variant it is bound to (g575_program.h).
    GLDPipelineProgramRec* currentPrograms[3]; // 0 vertex, 1 never set by the driver, 2 fragment
    ShaderInfoCacheRec* boundVertexCache;      // each bound cache holds one reference
    ShaderInfoCacheRec* boundFragmentCache;
    uint32_t boundVertexStamps[3]; // code, parameter and state stamp of the bound variant
    uint32_t boundFragmentStamps[3];
    ShaderInfoRec* boundVertexVariant;
    ShaderInfoRec* boundFragmentVariant;
    uint8_t boundVertexStatus; // the bound variant's status when it was bound
    uint8_t boundFragmentStatus;
    // The host's user clip-plane enable word as the program variants last saw it.
    uint32_t clipPlaneEnables;
    // The public state processor of the context's hardware abstraction context, where the
    // program caches give back the shader handles of their variants; null until the hardware
    // abstraction is brought up (no shader handle exists before).
    GHAL3D::CPublicStateProcessor* stateProcessor;
    // What the constant binding tables of the bound variants read from the context.
    GLDProgramConstantVectors programConstants;
    // The public command transport of the same context, through which the front end reserves
    // command-buffer space and submits; null until the hardware abstraction is brought up.
    GHAL3D::CPublicCommandTransport* commandTransport;

    GLDContextHardwareState hw;
};

// The bit of GLDContextHardwareState::forcedDirty that commands written beside the state
// processor's (framebuffer-object reads, sub-image updates and copies) set.
constexpr uint32_t kG575CommandSpaceTag = 0x8;

// Accumulation kinds of GLDContextRec::accumKind.
enum : uint8_t
{
    kG575AccumNone = 0,
    kG575AccumRGBA8 = 1,  // accumulation modes 0x8000
    kG575AccumRGBA16 = 2, // accumulation modes 0x800000
};

extern "C"
{
    // Creates a context for the pixel format in the share group: 0 with the record; else the
    // error of glrValidatePixelFormat (10002, 10006, 10014), 10006 (the format's displays are
    // not the group's), 10014 (null output or share group), 10015 (a kernel connection,
    // method or mapping failed), 10016 (out of memory) or 10010 (the hardware abstraction
    // layer does not support the device), always with the output null on error.
    GFX_EXPORT int32_t gldCreateContext(GLDContextRec** out, const GLDPixelFormatRec* pixelFormat,
                                        GLDSharedRec* shared, GLDHostConfigRec* hostConfig,
                                        void* hostContext, void* hostState);
    // Gives back what the context can rebuild (context method 12); the context stays usable
    // whatever the kernel answers. Nothing for null.
    GFX_EXPORT void gldReclaimContext(GLDContextRec* ctx);
    // Destroys the context (nothing for null); returns 0. The share group keeps counting it.
    GFX_EXPORT int32_t gldDestroyContext(GLDContextRec* ctx);
    // Adds the depth-size and multisample bits of the pixel format to the mode bits.
    GFX_EXPORT void glrSetWindowModeBits(uint32_t* modeBits, const GLDPixelFormatRec* pixelFormat);
}

// The window-mode bits of a pixel format (glrSetWindowModeBits included).
uint32_t g575WindowModeBits(const GLDPixelFormatRec& pixelFormat);
// The accumulation kind of a pixel format's accumulation modes.
uint8_t g575AccumKind(uint32_t accumModes);
// The buffer mask of a context with these mode bits and accumulation kind.
uint32_t g575BufferMask(uint32_t modeBits, uint8_t accumKind);
// The cache-line size a processor-capability word gives.
uint8_t g575CacheLineSize(uint32_t capabilities);

// The host's records the context reaches: its GL state record (null when the host gave none)
// and the loaded draw and read framebuffer objects (null for the window).
GLDHostStateRec* g575HostState(const GLDContextRec* ctx);
GLDHostFramebufferObjectRec* g575DrawFramebuffer(const GLDContextRec* ctx);
GLDHostFramebufferObjectRec* g575ReadFramebuffer(const GLDContextRec* ctx);
// The context's command transport (GLDContextRec::commandTransport); null without a hardware
// abstraction layer.
GHAL3D::CPublicCommandTransport* g575CommandTransport(const GLDContextRec* ctx);
// The draw-buffer list: the loaded draw framebuffer object's, else the window's of the host
// state; null without either.
const uint16_t* getCurrentDrawBuffers(GLDContextRec* ctx);
