// PixelLibrary.h: the stand-in for the host's pixel-conversion library: the request record
// and processor slot it shares with the driver, its type conversion (a GL format and type to
// the library's two codes) and its process-pixels operation.
//
// Process-pixels really converts the layouts the driver's pixel paths use: copies between
// equal codes (any row bytes), the 8-bit layouts to one another and to float, and through one
// value per pixel every other colour layout of 8-, 16- and 32-bit, half and float components
// or of the packed forms (3-3-2, 5-6-5 and their reversed forms with three components;
// 4-4-4-4, 5-5-5-1, 8-8-8-8, 10-10-10-2 and their reversed forms with four), and the depth, stencil
// and depth-stencil layouts to one another (depth as a unit float, stencil as an integer). Draw
// requests (word 40 = 2 with the zoom bit of word 48) are resampled by the transfer state's
// zoom and take the unpack swap-bytes flag; read requests take the pack swap-bytes and the
// colour-clamp flags; bitmap stencil rows take the LSB-first flag of their direction. Colour on
// the general path goes through the pixel-transfer tables (see
// kPixelTableScaleBias). Every other request is recorded and its destination rectangle filled
// with kPixelLibraryFill, so a test sees that the library was asked and that the bytes are not
// a copy. Every request is recorded.
//
// The entries have C linkage and default visibility: the process that hosts the plug-in
// provides them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/Host/HostLinearizer.h"

// The request handed to process-pixels. It is zero-filled and then each user writes its own
// values.
struct __attribute__((packed)) PixelProcessRequest
{
    uint64_t source;
    uint64_t destination;
    uint32_t sourceRowBytes;
    uint32_t sourceFormat; // library codes
    uint32_t sourceType;
    uint32_t destinationRowBytes;
    uint32_t destinationFormat;
    uint32_t destinationType;
    uint32_t word40; // 1 texture uploads and sub-image updates, 2 draws and reads
    uint32_t flags;
    uint32_t word48; // 0x701FFFFF, or the read path's value
    uint32_t width;
    uint32_t height;
    float subPixelX;
    float subPixelY;
    uint32_t word68;
    // The pixel-transfer table entries, written only by the read path.
    struct __attribute__((packed)) Table
    {
        uint32_t width;
        uint32_t height;
        uint32_t kind;
        uint32_t unused;
        uint64_t data;
    } tables[3];
};
static_assert(sizeof(PixelProcessRequest) == 144, "the pixel-library request is 144 bytes");
static_assert(offsetof(PixelProcessRequest, sourceRowBytes) == 16, "");
static_assert(offsetof(PixelProcessRequest, destinationRowBytes) == 28, "");
static_assert(offsetof(PixelProcessRequest, word40) == 40, "");
static_assert(offsetof(PixelProcessRequest, word48) == 48, "");
static_assert(offsetof(PixelProcessRequest, width) == 52, "");
static_assert(offsetof(PixelProcessRequest, subPixelX) == 60, "");
static_assert(offsetof(PixelProcessRequest, subPixelY) == 64, "");
static_assert(offsetof(PixelProcessRequest, tables) == 72, "");
static_assert(sizeof(PixelProcessRequest::Table) == 24, "");

// A record's processor slot: three words the library keeps its state in between calls (0 until
// it first runs for the slot) and its default processor data.
struct GLDHostPixelProcessor
{
    uint64_t words[3];
    const void* defaultData;
};

// Library format codes.
enum : uint32_t
{
    kPixelFormatRed = 0,
    kPixelFormatGreen = 1,
    kPixelFormatBlue = 2,
    kPixelFormatAlpha = 3,
    kPixelFormatABGR = 5,
    kPixelFormatRGBA = 4,
    kPixelFormatBGRA = 6,
    kPixelFormatRGB = 8,
    kPixelFormatBGR = 9,
    kPixelFormatLuminance = 10,
    kPixelFormatLuminanceAlpha = 11,
    kPixelFormatDepth = 13,
    kPixelFormatStencil = 14,
    kPixelFormatDepthStencil = 15,
    kPixelFormatYCbCr = 16,
    kPixelFormatDXT1 = 18,
    kPixelFormatDXT3 = 19,
    kPixelFormatDXT5 = 20,
    kPixelFormatYCbCrB = 22,
    kPixelFormatUnknown = 0xFFFFFFFFu,
};
// Library type codes.
enum : uint32_t
{
    kPixelTypeU8 = 0,
    kPixelTypeS8 = 1,
    kPixelTypeU16 = 2,
    kPixelTypeS16 = 3,
    kPixelTypeU32 = 4,
    kPixelTypeS32 = 5,
    kPixelTypeHalf = 6,
    kPixelTypeFloat = 7,
    kPixelType332 = 8,
    kPixelType233Rev = 9,
    kPixelType565 = 12,
    kPixelType565Rev = 13,
    kPixelType4444 = 14,
    kPixelType4444Rev = 15,
    kPixelType5551 = 16,
    kPixelType1555Rev = 17,
    kPixelType8888 = 18,
    kPixelType8888Rev = 19,
    kPixelType1010102 = 20,
    kPixelType2101010Rev = 21,
    kPixelTypeYCbCr = 22,
    // With the depth-stencil format: one word, depth in bits 31-8, stencil in bits 7-0 (the
    // draw layout; the codes are read as a pair).
    kPixelTypeDepthStencilWord = 22,
    kPixelType24_8 = 23,
    kPixelTypeBlock = 29, // block-compressed (the library compresses into it)
    // GL_BITMAP: one bit a pixel, most significant first unless the request's LSB-first flag
    // of its direction is set; the stand-in converts it with the stencil format only.
    kPixelTypeBitmap = 30,
    kPixelTypeUnknown = 0xFFFFFFFFu,
};

// Request flags of the unpack direction (draws): the host's swap-bytes and LSB-first flags
// (LSB-first: bitmap rows hold their first pixel in bit 0 of a byte).
constexpr uint32_t kPixelDrawSwapBytes = 0x1;
constexpr uint32_t kPixelDrawLSBFirst = 0x4;
// Request flags of the pack direction (reads).
constexpr uint32_t kPixelReadSwapBytes = 0x2;
constexpr uint32_t kPixelReadLSBFirst = 0x8;
constexpr uint32_t kPixelReadClampColour = 0x80000;
// A read from a framebuffer attachment's colour: the request carries its own transfer tables
// (bytes 72, 96 and 120), which then take the place of the transfer state's.
constexpr uint32_t kPixelReadAttachmentColour = 0x60000;
// Set on reads the host asked for with mode 0; the stand-in applies nothing for it.
constexpr uint32_t kPixelReadModeZero = 0x20000;

// Kinds of a pixel-transfer table (the request's entries or the transfer state's): a
// scale-and-bias table holds eight floats (scale R, G, B, A, then bias R, G, B, A; width and
// height are not read); a map holds `height` rows of `width` floats, one row for all four
// channels (height 1) or one per channel R, G, B, A (height 4). A table of any other kind, of
// another height, of width 0 or without data is not applied. Tables apply to colour only, in
// order 0, 1, 2, before the colour clamp.
constexpr uint32_t kPixelTableScaleBias = 1;
constexpr uint32_t kPixelTableMap = 2;
// Word 48 bit that asks for the pixel zoom of the transfer state (draws: 0x701FFFFF; reads
// clear it: 0x701FEFFF). Only requests of word 40 = 2 are zoomed.
constexpr uint32_t kPixelWord48Zoom = 0x1000;

// The byte a request the stand-in does not convert leaves in every destination byte.
constexpr uint8_t kPixelLibraryFill = 0xC5;

extern "C"
{
    // The library's codes of a GL format and type (kPixelFormatUnknown / kPixelTypeUnknown for
    // those it does not know).
    GFX_HOST_API void gfxHostPixelConvertType(uint32_t format, uint32_t type, uint32_t* formatCode,
                                              uint32_t* typeCode);
    // Copies and converts the rectangle the request describes, with the processor slot (its
    // state is made on first use) and the host's pixel-transfer state (null: none).
    GFX_HOST_API void gfxHostProcessPixels(GLDHostPixelProcessor* processor, const void* transfer,
                                           const PixelProcessRequest* request);
    // The number of pixel centres (x + 0.5 for integer x) in [start, end): the destination size
    // of a zoomed rectangle that starts at the sub-pixel offset `start` and covers `end - start`
    // zoomed pixels (zoom is the magnitude; 0 or less, or an empty range, counts none).
    GFX_HOST_API int32_t gfxHostPixelCentreCount(float start, float end, float zoom);
    // The library's default processor data, for new processor slots.
    GFX_HOST_API const void* gfxHostPixelDefaultProcessor(void);
    // Releases what the library keeps in a processor slot and empties it; nothing for null.
    GFX_HOST_API void gfxHostPixelReleaseProcessor(GLDHostPixelProcessor* processor);
}

namespace PlatformHost
{
// Every process-pixels request since the last reset, in order, and whether the stand-in
// converted it (false: it filled the destination with kPixelLibraryFill).
struct PixelProcessCall
{
    PixelProcessRequest request;
    bool converted;
};
std::vector<PixelProcessCall> PixelProcessCalls();
void ResetPixelProcessCalls();
// Processor slots whose state the library holds now.
size_t LivePixelProcessors();
} // namespace PlatformHost
