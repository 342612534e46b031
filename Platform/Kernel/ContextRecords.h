// ContextRecords.h: the records the driver and the kernel graphics driver exchange through a
// context connection: the command-buffer header and the reply that hands a buffer over
// (method 16), the reply that hands over a vertex buffer and the words of the context shared
// page that name it (method 13), the request and reply that make process memory GPU-visible
// (methods 17 and 18), the size of the work-around table (method 21) and the request and reply that
// attach a drawable (method 11).
//
// A context connection owns one command buffer at a time. Each call of method 16 hands the
// buffer the driver filled back to the kernel (none on the first call) and returns the next
// one: a 64-byte header followed by the command area. All records are little-endian with the
// exact layouts asserted below.
#pragma once

#include <cstddef>
#include <cstdint>

// Byte offsets in the 64-byte command-buffer header. Bytes 0-47 are the kernel's own.
enum : uint32_t
{
    kGfxCommandBufferHeaderBytes = 64,
    kGfxCommandBufferWordCount = 48, // u32: 32-bit words after the header
    kGfxCommandBufferFlags = 52,     // u8: bit 1 = the client presents its drawable itself
    kGfxCommandBufferId = 56,        // u32: the buffer's identifier, 0 for none
    kGfxCommandBufferChainHead = 60, // u32: head of the patch-token chain
};

// The last bytes of every command buffer are reserved: commands never go there.
constexpr uint32_t kGfxCommandBufferReservedTail = 512;

// Reply of context method 16 (the scalar going in is 0).
struct __attribute__((packed)) GfxCommandBufferReply
{
    uint32_t replyWord;
    uint32_t unused4;
    uint64_t header; // process address of the buffer's 64-byte header
    uint64_t unused16;
};
static_assert(sizeof(GfxCommandBufferReply) == 24, "command-buffer reply is 24 bytes");
static_assert(offsetof(GfxCommandBufferReply, header) == 8, "");

// Reply of context method 13 (no input): a new vertex buffer of `size` bytes at `address`, which
// need not be aligned. The kernel writes the buffer's identifier into word 9 of the context
// shared page (memory type 1); the driver keeps its write offset, in 4-byte units, in word 10.
struct __attribute__((packed)) GfxVertexBufferReply
{
    uint32_t size;
    uint64_t address;
};
static_assert(sizeof(GfxVertexBufferReply) == 12, "vertex-buffer reply is 12 bytes");
static_assert(offsetof(GfxVertexBufferReply, address) == 4, "");

enum : uint32_t
{
    kGfxSharedPageVertexBufferId = 36,    // u32, word 9: the kernel's id of the vertex buffer
    kGfxSharedPageVertexWriteOffset = 40, // u32, word 10: the driver's write offset / 4
    kGfxSharedPageMinimumBytes = 44,
};

// Input of context method 17: page-aligned process memory of whole pages to make visible.
struct __attribute__((packed)) GfxGPUVisibleRequest
{
    uint64_t address;
    uint32_t size;
    uint32_t zero;
};
static_assert(sizeof(GfxGPUVisibleRequest) == 16, "GPU-visible request is 16 bytes");

// Reply of context method 17; the handle is the input of method 18, which ends the visibility.
struct __attribute__((packed)) GfxGPUVisibleReply
{
    uint64_t handle;
    uint64_t gpuAddress;
};
static_assert(sizeof(GfxGPUVisibleReply) == 16, "GPU-visible reply is 16 bytes");
static_assert(offsetof(GfxGPUVisibleReply, gpuAddress) == 8, "");

// Bytes of the work-around table of context method 21 (request and reply).
constexpr uint32_t kGfxWorkaroundTableBytes = 58;

// The colour format a drawable attach asks for when any format will do.
constexpr uint32_t kGfxAnySurfaceFormat = 0xFFFFFFFFu;

// Input of context method 11: bind a drawable's surface to the context.
struct GfxAttachRequest
{
    uint32_t surfaceId; // full-screen without a surface: the display's flag byte, inverted
    uint32_t modeBits;  // the context's window mode bits and 0xFF803FC0
    uint32_t format;    // colour format code wanted, or kGfxAnySurfaceFormat
    uint32_t drawableWords[2];
    uint32_t parameter306;
    uint32_t parameter298Set;
    uint32_t parameter298[3];
};
static_assert(sizeof(GfxAttachRequest) == 40, "attach request is ten words");
static_assert(offsetof(GfxAttachRequest, format) == 8, "");
static_assert(offsetof(GfxAttachRequest, parameter306) == 20, "");
static_assert(offsetof(GfxAttachRequest, parameter298) == 28, "");

// Reply of context method 11.
enum : uint32_t
{
    kGfxAttachStatusUsable = 0x1,   // status: the surface can be drawn into
    kGfxAttachModeMask = 0x7F0010,  // mode update: the mode bits the kernel chooses
    kGfxAttachModeConfigBit = 0x10, // mode update: mirrored in host configuration byte 46
};
struct GfxAttachReply
{
    uint32_t chipConfiguration;
    uint32_t memoryWord;
    uint32_t unused8;
    uint32_t width;
    uint32_t height;
    uint32_t results[2];
    uint32_t status;
    uint32_t modeUpdate;
    uint32_t unused36;
};
static_assert(sizeof(GfxAttachReply) == 40, "attach reply is ten words");
static_assert(offsetof(GfxAttachReply, width) == 12, "");
static_assert(offsetof(GfxAttachReply, results) == 20, "");
static_assert(offsetof(GfxAttachReply, status) == 28, "");
static_assert(offsetof(GfxAttachReply, modeUpdate) == 32, "");

// Method 5's request: read `height` rows of `rowBytes` bytes of the drawable buffer `select`
// (0 back, 1 front, 2 and 3 right, 4 depth, 7 to 9 auxiliary, 10 and 11 auxiliary depth) at
// (x, y) into process memory at `destination`.
struct __attribute__((packed)) GfxReadBackRequest
{
    uint32_t x;
    uint32_t y;
    uint32_t width;
    uint32_t height;
    uint32_t select;
    uint32_t rowBytes;
    uint64_t destination;
};
static_assert(sizeof(GfxReadBackRequest) == 32, "read-back request is 32 bytes");
static_assert(offsetof(GfxReadBackRequest, select) == 16, "");
static_assert(offsetof(GfxReadBackRequest, destination) == 24, "");

// The byte the stand-in's simulated drawable holds at byte `b` of row `y` (counted from the
// buffer's first row) of buffer `select`, starting at column `x`: what method 5 writes.
constexpr uint8_t GfxReadBackPatternByte(uint32_t select, uint32_t x, uint32_t y, uint32_t b)
{
    return static_cast<uint8_t>(select * 40u + y * 7u + x * 3u + b * 5u + 1u);
}
