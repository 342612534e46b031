// GpuMachine.h: PlatformGPU::Machine, the stand-in GPU while it executes one buffer: the walk
// of the buffer's commands (GpuWalk.cpp), the pipeline state the commands and the records
// they point into set, and the command handlers (GpuCommands.cpp). Private to Platform/GPU.
//
// Addresses. The driver leaves every relocatable address of a command zero (or an offset) and
// announces the command by a patch token or header; the machine resolves it as the kernel
// would patch it:
//   - state base address, after the indirect-state header (heap A, heap B): the general-state
//     and instruction bases are heap A's memory, the surface-state base heap B's;
//   - unit records, kernels, binding tables and surface states: offsets from those bases;
//     so is the constant buffer, which the command streamer copies into its URB entry;
//   - a surface-state record's base address: the binding-table header entry that names the
//     record's offset in the surface-state heap (its kernel object's memory, or for the window
//     the attached drawable's back colour buffer); a texture's storage is the GPU copy of its
//     tiled surface, which the kernel keeps untiled, patching in the object's pitch and
//     tiling as it does the window's pitch (so the record's tiled bit does not apply to it);
//     any other memory is read and written in the tiling the record gives;
//   - depth buffer, after the window depth header: the attached drawable's depth plane; after
//     the framebuffer depth header: the header's kernel object from the command's offset;
//   - store data immediate, after its token, and a pipe control's post-sync write: the
//     connection's GPU-visible memory;
//   - vertex buffers, after the vertex-buffer token: the token's record {token, count, count
//     entries of {kernel handle, byte offset, 0}} names, in order, the buffers of the command
//     after it; a buffer's start address is, from that offset, the memory of the vertex
//     buffer of that kernel id the connection holds, or else of the kernel object;
//   - the index buffer, after the index-buffer token: its record {token, kernel handle, byte
//     offset} names the memory the same way.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/GPU/CommandTable.h"
#include "Platform/GPU/EUInterpreter.h"
#include "Platform/GPU/GpuColourCalculator.h"
#include "Platform/GPU/GpuDepthStencil.h"
#include "Platform/GPU/GpuUrb.h"
#include "Platform/Kernel/KernelControl.h"

namespace PlatformGPU
{
class PixelStage;
class RasterShape;
struct PixelDispatch;
struct PixelRect;
struct SetupVertex;
struct RasterVertex;

// The pixels of one side of a blit or a copy: `width` x `height` pixels of `bytesPerPixel`
// bytes, row y at bytes + y x pitch.
struct BlitSurface
{
    uint8_t* bytes = nullptr;
    uint32_t pitch = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bytesPerPixel = 0;
};

// Memory an address resolved to.
struct Range
{
    uint8_t* bytes = nullptr;
    uint64_t size = 0;
    uint32_t object = 0; // the kernel object, 0 for a drawable plane or visible memory
    bool Holds(uint64_t offset, uint64_t count) const
    {
        return bytes != nullptr && offset <= size && count <= size - offset;
    }
};

// Where a surface-state record's surface lies: the binding-table header entry of its offset.
struct SurfaceBinding
{
    uint8_t token = 0;
    uint32_t object = 0;     // kernel handle; 0 for the window's colour buffer
    uint32_t windowWord = 0; // window entries: the render target's first patch word
};

// The units of the 3D pipeline, in the order of the pipelined pointers.
enum : uint32_t
{
    kUnitVS,
    kUnitGS,
    kUnitCLIP,
    kUnitSF,
    kUnitWM,
    kUnitCC,
    kUnitCount,
};

// A surface a binding-table entry names, as its surface-state record describes it and
// resolved to memory (bytes null for the null surface).
struct Surface
{
    uint32_t type = 7;
    uint32_t format = 0;
    uint32_t writeDisables = 0; // bits: 0 blue, 1 green, 2 red, 3 alpha
    bool blend = false;         // the colour blend enable of the surface state
    uint32_t levels = 1;        // mip levels
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pitch = 0;
    uint32_t bytesPerPixel = 0;
    uint8_t* bytes = nullptr;
    uint64_t size = 0;
    // The record's dword 3 depth field plus one (the slices of a 3D surface, the array size of
    // the others), dword 4's minimum array element and minimum LOD, dword 0's cube face
    // enables (bit f for face f), and the tiling its memory is read and written in
    // (GpuSurfaceLayout.h: the record's for memory the GPU addresses itself, linear for a
    // layout the kernel makes).
    uint32_t depth = 1;
    uint32_t minArray = 0;
    uint32_t minLod = 0;
    uint32_t cubeFaces = 0;
    uint32_t tiling = 0;
    // Why the surface cannot be a render target (empty when it can).
    std::string targetFault;
    // Why the entry cannot be used (empty when it can): a unit reads a surface state only
    // when a message goes through its entry, so a fault ends the primitive only then. The
    // driver leaves entries no kernel uses (the system thread's) naming zeros.
    std::string fault;
};

// One unit's record as the primitive found it.
struct Unit
{
    bool enabled = false;
    uint32_t offset = 0;             // of the record in the general-state heap
    uint32_t record[11] = {};        // its dwords
    const uint8_t* kernel = nullptr; // null: the unit runs no kernel
    uint64_t kernelBytes = 0;        // from the kernel's start to the end of its heap
    uint32_t bindingEntries = 0;
    std::vector<Surface> surfaces; // by binding-table index
};

// One vertex buffer as the vertex-buffers command set it, resolved to memory.
struct VertexBuffer
{
    bool set = false;
    uint32_t dw[4] = {}; // pitch and flags, start, end or maximum index, step rate
    Range memory;        // from the buffer's start (the patch entry's offset) to its object's end
    // Why its address resolves to nothing (empty when it resolved): an unused buffer that no
    // element reads may name nothing, as the driver's unused defaults do; a fetch from it
    // fails with this reason.
    std::string unresolved;
};
constexpr uint32_t kVertexBufferCount = 17;

// The bytes of the whole instructions from a kernel's start to the end of its heap (`bytes`):
// the heap's other records after the kernel may end inside what reads as an instruction.
uint64_t WholeInstructions(const uint8_t* kernel, uint64_t bytes);

// The index buffer as the index-buffer command set it, resolved through its token's record
// {token, kernel handle, byte offset of the first index}.
struct IndexBuffer
{
    bool set = false;
    uint32_t dw[3] = {}; // header: format (bits 9:8), cut enable (bit 10); start, end address
    Range memory;        // from the first index to the buffer's end
};

// Bytes per pixel of a hardware surface format the GPU models; 0 for the others.
uint32_t SurfaceFormatBytes(uint32_t format);

struct PipelineState
{
    bool baseSet = false;
    Range generalHeap; // general state and instructions
    Range surfaceHeap;
    uint32_t pipeline = 0; // pipeline select: 0 3D
    bool pipelinedPointersSet = false;
    uint32_t pipelinedPointers[7] = {};
    bool bindingTablesSet = false;
    uint32_t bindingTablePointers[6] = {};
    bool drawingRectangleSet = false;
    uint32_t drawingRectangle[4] = {};
    bool depthSet = false;
    uint32_t depthBuffer[6] = {};
    Range depthPlane;                // resolved through the depth header
    DepthBufferSurface depthSurface; // the depth buffer laid out in it (GpuDepthStencil.h)
    uint32_t clearParams[2] = {};
    uint32_t urbFence[3] = {};
    uint32_t commandStreamerUrb[2] = {};
    // Whether the CS URB entries of commandStreamerUrb are set up in the CS region: they are
    // taken at the first constant buffer after the command or after a fence that re-cut the
    // region (GpuCommands.cpp).
    bool commandStreamerEntriesTaken = false;
    uint32_t constantBuffer[2] = {};
    uint32_t constantEntry = kNoUrbHandle; // the CS URB entry holding the constant buffer
    VertexBuffer vertexBuffers[kVertexBufferCount];
    IndexBuffer indexBuffer;
    std::vector<uint32_t> vertexElements; // the same
    // Commands whose state a unit reads only where its record turns a feature on (chroma
    // keys, the blend constant colour, depth offset clamp, stipples, sampler palette,
    // anti-aliased lines, stream-output indices, the monochrome filter, the system routine):
    // their dwords by command name, the last one of each name, read when a primitive uses the
    // feature (the constant colour, the depth offset clamp and the stipples).
    std::map<std::string, std::vector<uint32_t>> kept;
    // The masked registers a register load sets, by register offset (GpuCommands.cpp).
    std::map<uint32_t, uint32_t> registers;
    std::map<uint32_t, SurfaceBinding> surfaces; // by surface-state offset in heap B
};

class Machine
{
public:
    Machine(const PlatformKernel::SubmittedBuffer& buffer, PlatformKernel::GpuMemoryView& memory);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;
    // Walks and executes the buffer; the error, empty when it ran to its end token.
    std::string Run();
    const PipelineState& State() const { return m_State; }
    // The depth and stencil state of the primitive being drawn: the pixel dispatch hands it
    // to DepthStencilPixel / DepthStencilTest with each covered pixel.
    const DepthStencilState& DepthStencil() const { return m_DepthStencil; }
    // Adds samples that passed the depth and stencil tests to the GPU's depth count, which a
    // pipe control's depth-count write stores (GpuPipeControl.cpp).
    void CountSamples(uint64_t samples);

private:
    // One command as the walk found it.
    struct Command
    {
        uint32_t offset = 0;
        const CommandName* row = nullptr;
        uint32_t dwords = 0;
        const uint32_t* dw = nullptr; // dwords of the command, the header first
        // The token or patch header right before the command (null when none).
        const PlatformKernel::SubmittedToken* announced = nullptr;
    };

    // GpuWalk.cpp
    uint32_t Word(uint32_t offset) const;
    bool Fail(const Command& command, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    bool FailAt(uint32_t offset, const char* name, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    // Takes in the entries of a binding-table header.
    bool BindingTableHeader(const PlatformKernel::SubmittedToken& token);
    bool Execute(const Command& command);

    // GpuState.cpp: the unit records, kernels, binding tables and surfaces of a primitive.
    bool ReadUnits(const Command& command);
    // The kernel of the unit's record in the kernel slot (GpuWindower.h: the WM's 16- and
    // 32-pixel kernels may be in slots 1 and 2).
    bool ReadKernel(const Command& command, const char* name, Unit& unit, unsigned int slot = 0);
    // The bytes of the whole instructions from a kernel at `kernel` in the general-state heap to
    // the heap's end (WholeInstructions), counted once a buffer for each kernel.
    uint64_t KernelExtent(const uint8_t* kernel);
    // The colour calculator's state; fails for one the GPU does not model.
    bool ReadColourCalculator(const Command& command);
    bool ReadBindingTable(const Command& command, const char* name, Unit& unit, int dword);
    // The surface of a binding-table entry; the fault that makes it unusable, empty for none.
    std::string ReadSurface(const char* name, uint32_t entry, uint32_t state, Surface& surface);

    // GpuCommands.cpp
    bool StateBaseAddress(const Command& command);
    bool StoreDataImmediate(const Command& command);
    bool CommandStreamerUrb(const Command& command);
    bool UrbFence(const Command& command);
    bool ConstantBuffer(const Command& command);
    bool LoadRegisterImmediate(const Command& command);

    // GpuPipeControl.cpp: the post-sync write.
    bool PipeControl(const Command& command);

    // GpuDepthStencil.cpp: the depth buffer and the depth and stencil state of a primitive.
    bool DepthBuffer(const Command& command);
    bool ReadDepthStencil(const Command& command);
    bool Primitive(const Command& command);

    // GpuVertices.cpp: vertex buffers and vertex fetch.
    bool VertexBuffers(const Command& command);
    bool IndexBufferCommand(const Command& command);
    // The memory a vertex- or index-buffer patch handle names, from `offset` to its end; false
    // when it names nothing (range.object 0) or the offset lies past its `objectBytes`.
    bool BufferRange(uint32_t object, uint32_t offset, Range& range, uint64_t& objectBytes);
    // Fetches the vertices of one instance (0-based) of the primitive into VS URB entries;
    // their handles in vertex order (kCutVertex for a cut index). Instance 0 sets up the VS
    // entries; the caller releases each instance's entries when it is done with them.
    bool FetchVertices(const Command& command, uint32_t instance, std::vector<uint32_t>& handles);
    // Releases the VS URB entries of `handles` (cuts skipped).
    bool ReleaseVertices(const Command& command, const std::vector<uint32_t>& handles);
    Range ObjectRange(uint32_t object);

    // GpuSetup.cpp: clip and setup, the rasteriser and the pixel dispatch of a primitive.
    bool Draw(const Command& command, const std::vector<uint32_t>& vertices);
    // A point, line or triangle on its way to the setup stage: its vertices' entries in a URB
    // unit; a back-facing point or line as the clipper thread marked it.
    struct DrawPrimitive
    {
        uint32_t unit;
        uint32_t count;
        uint32_t handles[3];
        bool backFacing;
    };
    // The primitives the clip unit makes of a primitive of `count` vertices (none when it
    // drops it): the primitive itself, or what the clipper thread emits (its clip entries in
    // `clipEntries`, to be released after the setup stage); false for a way the GPU does not
    // model.
    bool ClipStage(const Command& command, uint32_t topology, const uint32_t* handles,
                   uint32_t count, std::vector<DrawPrimitive>& primitives,
                   std::vector<uint32_t>& clipEntries);
    // Sets up and draws one primitive of the clip stage.
    bool SetupAndDraw(const Command& command, uint32_t topology, const DrawPrimitive& primitive,
                      const PixelRect& clip, const std::vector<uint32_t>& setupConstants,
                      const std::vector<uint32_t>& pixelConstants, unsigned long long first);
    // The constant registers (8 dwords each) a unit's record (dword 3) reads from the command
    // streamer's constant entry, as every unit reads them; false, with the reason, for a read
    // without a constant buffer or past its entry.
    bool ConstantUrbRead(uint32_t unit, uint32_t recordDw3, std::vector<uint32_t>& constants,
                         std::string& error);
    bool SetupVertexOf(const Command& command, uint32_t unit, uint32_t handle, SetupVertex& vertex);
    // The drawing rectangle narrowed by the scissor when the setup record enables it.
    bool ClipRectangle(const Command& command, PixelRect& clip);
    // Dispatches the pixel kernel over the shape with the setup entry's coefficients and the
    // pixel unit's constants, as the windower's records decide (GpuWindower.h) on top of what
    // `dispatch` holds (the facing and the stipple); `line` for a line. `origin` is setup vertex
    // 0's screen position, where the coefficients' constant terms hold.
    bool Windower(const RasterShape& shape, const PixelRect& clip, uint32_t setupEntry,
                  const std::vector<uint32_t>& constants, bool line, const RasterVertex& origin,
                  PixelDispatch& dispatch, std::string& error);
    // The depth and stencil state the pixel dispatch tests covered pixels with; null when no
    // depth buffer is bound (every pixel passes).
    const DepthStencilState* PixelDepth() const;
    // A plane of the drawable the connection attached (no bytes when there is none).
    Range WindowPlane(PlatformKernel::SurfacePlane which);
    // GpuBlit.cpp: the copy a blit token asks for, between the attached drawable's planes
    // (GpuBlit.cpp says what it does and refuses).
    bool Blit(const PlatformKernel::SubmittedToken& token);
    // One texture side of a blit (the token's five words at `side`), or false with the error.
    bool TextureSide(const PlatformKernel::SubmittedToken& token, const char* which,
                     const uint32_t* side, BlitSurface& out);
    // One window side of a blit or a copy: window buffer `select` (0 back, 1 front, 4 depth)
    // of the attached drawable, or false with the error.
    bool WindowSide(const PlatformKernel::SubmittedToken& token, const char* which, uint32_t select,
                    BlitSurface& out);
    // GpuCopy.cpp: the sub-image record and the two copy records, which write a texture level
    // (GpuCopy.cpp says what they do and refuse).
    bool SubImage(const PlatformKernel::SubmittedToken& token);
    bool Copy(const PlatformKernel::SubmittedToken& token);
    // The destination of those records: level `level` (as the host numbers it) of the face or
    // slice of texture w[0]; false with the error.
    bool DestinationLevel(const PlatformKernel::SubmittedToken& token, const uint32_t* w,
                          uint32_t slice, uint32_t face, uint32_t level, BlitSurface& out);
    bool InsideDestination(const PlatformKernel::SubmittedToken& token, const BlitSurface& to,
                           uint32_t x, uint32_t y, uint32_t width, uint32_t height);

    const PlatformKernel::SubmittedBuffer& m_Buffer;
    PlatformKernel::GpuMemoryView& m_Memory;
    PipelineState m_State;
    Unit m_Units[kUnitCount];
    DepthStencilState m_DepthStencil;
    ColourCalculatorState m_ColourCalculator;
    // The URB of core family 7, the family whose fence layout the GPU models.
    Urb m_Urb{7};
    // The threads' interpreters and the pixel stage live for the whole buffer: a unit that runs
    // the same kernel for the next primitive restarts the image it holds (Reload) instead of
    // copying and marking it again, which for a kernel read to the end of its heap costs more
    // than a small primitive's pixels.
    gfxtest::CEUInterpreter m_VertexThreads{7};
    gfxtest::CEUInterpreter m_ClipThreads{7};
    gfxtest::CEUInterpreter m_SetupThreads{7};
    std::unique_ptr<PixelStage> m_PixelStage;
    std::map<const uint8_t*, uint64_t> m_KernelExtents;
    // The line stipple's count at the end of the line strip's last line (GpuWindower.h).
    uint32_t m_LineStippleCount = 0;
    std::string m_Error;
    bool m_Ended = false; // a batch-buffer end was executed
};
} // namespace PlatformGPU
