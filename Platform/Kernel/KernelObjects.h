// KernelObjects.h: the records the driver and the kernel graphics driver exchange about kernel
// objects (runs of GPU memory the kernel manages for a share group).
//
// The driver describes an object in a 76-byte description (the input of share-group method
// 5); the kernel answers with a 20-byte reply that locates the object's shared header,
// sIOClientShared, memory both sides read and write for the life of the object. A page-off
// request (share-group method 7) asks the kernel to bring one level back to the CPU-side copy.
// All records are little-endian with the exact layouts asserted below.
#pragma once

#include <cstddef>
#include <cstdint>

// Kinds of kernel object (description byte 0, shared-header byte 22).
enum : uint32_t
{
    kGfxObjectDrawableSurface = 1,
    kGfxObjectSharedSurface = 2,
    kGfxObjectClientMemory = 6,
    kGfxObjectStandard = 8,
    kGfxObjectOutOfLine = 9,
};

// Kinds 8 and 9 map a header of this many bytes in front of the area the description asks for
// (description bytes 40-43).
constexpr uint32_t kGfxMappedHeaderFixedBytes = 2020;

// One hold on an object: each holder adds this to the shared use word and subtracts it when
// done. The kernel keeps its own references in the rest of the word.
constexpr uint32_t kGfxObjectHold = 0x10000;

// Kernel-object description, the input of share-group method 5. Which fields a kind uses is
// the creator's business; the words at 40-55 change meaning with the kind.
struct __attribute__((packed)) GfxKernelObjectDescription
{
    uint32_t kind;
    uint8_t faces;
    uint8_t levels;
    uint8_t firstLevel;
    uint8_t bytesPerPixel; // per block for block-compressed types
    uint32_t width;        // first level, without border
    uint16_t height;
    uint16_t depth;
    uint32_t pitch;       // bytes per row of the GPU surface
    uint32_t clientPitch; // kind 8: the pitch again; kinds 6 and 9: row pitch of the client pixels
    uint32_t word24;      // 0
    uint8_t unwritten28[12];
    uint32_t word40; // kinds 1, 2: surface id; 6: byte span; 8, 9: bytes after the mapped header
    uint32_t word44; // kind 1: source buffer; 2: first plane parameter; 8, 9: tiled surface bytes
    uint32_t word48; // kind 2: second plane parameter; 9: byte span; with word52, kind 6's address
    uint32_t word52; // kind 2: 9
    uint64_t clientAddress; // kinds 6 and 9: address of the client pixels
    uint32_t pitchInTiles;
    uint32_t tiling; // 2 X-tiled, 3 Y-tiled
    uint32_t hardwareFormat;
};
static_assert(sizeof(GfxKernelObjectDescription) == 76, "kernel-object description is 76 bytes");
static_assert(offsetof(GfxKernelObjectDescription, width) == 8, "");
static_assert(offsetof(GfxKernelObjectDescription, height) == 12, "");
static_assert(offsetof(GfxKernelObjectDescription, pitch) == 16, "");
static_assert(offsetof(GfxKernelObjectDescription, word24) == 24, "");
static_assert(offsetof(GfxKernelObjectDescription, word40) == 40, "");
static_assert(offsetof(GfxKernelObjectDescription, word48) == 48, "");
static_assert(offsetof(GfxKernelObjectDescription, clientAddress) == 56, "");
static_assert(offsetof(GfxKernelObjectDescription, pitchInTiles) == 64, "");
static_assert(offsetof(GfxKernelObjectDescription, hardwareFormat) == 72, "");

// Reply of share-group method 5.
struct __attribute__((packed)) GfxKernelObjectReply
{
    uint32_t unused;
    uint64_t mappedHeader; // process address of the mapped header (kinds 8 and 9)
    uint64_t shared;       // process address of the object's sIOClientShared
};
static_assert(sizeof(GfxKernelObjectReply) == 20, "create reply is 20 bytes");
static_assert(offsetof(GfxKernelObjectReply, mappedHeader) == 4, "");
static_assert(offsetof(GfxKernelObjectReply, shared) == 12, "");

// The shared header of a kernel object. The use word is changed only by 32-bit atomic adds:
// the kernel and every context of the share group change it concurrently.
struct sIOClientShared
{
    uint32_t id; // the object's handle in every method call, token and patch header
    uint32_t word4;
    uint32_t useTimestamp;     // last GPU use; waited for on kind 6
    uint32_t stagingTimestamp; // waited for on kinds 2, 8 and 9
    uint32_t useWord;
    uint8_t driverStatus; // bit 0 created or reused by the driver, bit 1 out-of-line storage
    uint8_t purgeStatus;  // written by the kernel: bit 1 contents undefined, bit 5 contents lost
    uint8_t kind;
    uint8_t byte23;
    uint32_t tiledBytes;      // bytes of the tiled GPU surface (out-of-line storage)
    uint16_t stagedLevels[6]; // per face: levels whose CPU-side copy is current
    uint16_t gpuLevels[6];    // per face: levels the GPU surface holds newer contents of
};
static_assert(sizeof(sIOClientShared) == 52, "shared header layout");
static_assert(offsetof(sIOClientShared, useTimestamp) == 8, "");
static_assert(offsetof(sIOClientShared, stagingTimestamp) == 12, "");
static_assert(offsetof(sIOClientShared, useWord) == 16, "");
static_assert(offsetof(sIOClientShared, driverStatus) == 20, "");
static_assert(offsetof(sIOClientShared, kind) == 22, "");
static_assert(offsetof(sIOClientShared, tiledBytes) == 24, "");
static_assert(offsetof(sIOClientShared, stagedLevels) == 28, "");
static_assert(offsetof(sIOClientShared, gpuLevels) == 40, "");

// Bits of sIOClientShared::purgeStatus, which the kernel writes.
enum : uint8_t
{
    kGfxPurgeStatusUndefined = 0x02, // the contents are undefined
    kGfxPurgeStatusDiscarded = 0x20, // the contents were discarded
};

// Input of share-group method 7: bring level `faceLevel & 0xFFFF` of face `faceLevel >> 16`
// back into the object's CPU-side copy.
struct GfxPageOffRequest
{
    uint32_t object;
    uint32_t faceLevel;
    uint8_t zero[16];
};
static_assert(sizeof(GfxPageOffRequest) == 24, "page-off request is 24 bytes");

// The mapped header of kinds 8 and 9: 6 faces x 14 levels of level entries, the data offset
// word (staging data of kind 8 begins that many bytes from the header), then from byte 2020
// the blit lists: one {x, y} per slice of a level, the level's place in the tiled surface.
constexpr uint32_t kGfxMappedHeaderFaces = 6;
constexpr uint32_t kGfxMappedHeaderLevels = 14;
constexpr uint32_t kGfxMappedHeaderDataOffset = 2016;

struct __attribute__((packed)) GfxMappedLevelEntry
{
    uint64_t firstTexel; // process address of the level's first texel in the staging data
    uint16_t width;      // texels, or 4 x 4 blocks of a block-compressed type
    uint16_t height;
    uint16_t depth;
    uint16_t unused14;
    uint32_t blitOffset; // of the level's blit list, from byte 2020 of the header
    uint32_t unused20;
};
static_assert(sizeof(GfxMappedLevelEntry) == 24, "mapped-header level entries are 24 bytes");
static_assert(offsetof(GfxMappedLevelEntry, blitOffset) == 16, "");
static_assert(kGfxMappedHeaderFaces * kGfxMappedHeaderLevels * sizeof(GfxMappedLevelEntry) ==
                  kGfxMappedHeaderDataOffset,
              "the level entries end at the data offset word");

struct GfxBlitEntry
{
    uint16_t x;
    uint16_t y;
};
static_assert(sizeof(GfxBlitEntry) == 4, "blit entries are 4 bytes");
