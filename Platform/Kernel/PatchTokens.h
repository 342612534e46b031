// PatchTokens.h: the patch-token chain of a command buffer, as the driver writes it and the
// kernel graphics driver walks it when it takes the buffer back.
//
// Commands that carry an address only the kernel can fix up are announced by a patch token:
// one 32-bit word with the token type in bits 31-24 and, in bits 23-0, the distance in 32-bit
// words to the next token. The chain starts at the header word at byte 60 of the buffer (its
// distance is counted from that word) and ends with the end token, whose distance is 0. Tokens
// that carry several kernel handles sit in a patch header: two zero words at the write
// position, zero words up to the next 64-byte boundary, then the token and its words.
#pragma once

#include <cstdint>

// Token types (bits 31-24 of a token).
enum : uint8_t
{
    kGfxTokenEndFlush = 0x01,             // end of buffer: flush
    kGfxTokenEndSwap = 0x02,              // end of buffer: swap
    kGfxTokenEndSwapFlush = 0x03,         // end of buffer: swap-flush and finish
    kGfxTokenPurgeTexture = 0x04,         // {object id, mode}
    kGfxTokenUnpurgeTexture = 0x05,       // {object id}
    kGfxTokenBindingTablePointers = 0x21, // the command follows
    kGfxTokenGeneralStateSize = 0x23,     // the command follows
    kGfxTokenTextureUpload = 0x24,        // 16 words
    kGfxTokenCopyFromWindow = 0x25,
    kGfxTokenCopyFromTexture = 0x26,
    kGfxTokenBlit = 0x27,                    // 19 words
    kGfxTokenReadIntoBuffer = 0x28,          // 11 words
    kGfxTokenFence = 0x29,                   // {fence slot}
    kGfxTokenPipeControlInfo = 0x2a,         // {info, address low, address high}
    kGfxTokenStoreRegisterToMemory = 0x2b,   // the command follows
    kGfxTokenStoreDataImmediate = 0x2c,      // the command follows
    kGfxTokenDrawingRectangle = 0x2d,        // the command follows
    kGfxTokenIndirectStateBase = 0x2e,       // patch header {heap A handle, heap B handle}
    kGfxTokenIndexBuffer = 0x2f,             // the command follows
    kGfxTokenVertexBuffer = 0x30,            // the command follows
    kGfxTokenBindingTableEven = 0x33,        // patch header: slot-group kinds 0, 2, 4
    kGfxTokenReleaseTexture = 0x34,          // {object id or 0xFFFFFFFF, 0 or unit}
    kGfxTokenBindingTableOdd = 0x35,         // patch header: slot-group kinds 1, 3, 5
    kGfxTokenBindingTableFramebuffer = 0x36, // patch header: kind 6, framebuffer object bound
    kGfxTokenDepthFramebuffer = 0x37,        // patch header: depth buffer, framebuffer object
    kGfxTokenReleaseDrawFramebuffer = 0x38,
    kGfxTokenBindReadFramebuffer = 0x39, // {n << 16 | mask, 1, n object ids}
    kGfxTokenReleaseReadFramebuffer = 0x3A,
    kGfxTokenBindingTableWindow = 0x3b, // patch header: kind 6, window
    kGfxTokenDepthWindow = 0x3c,        // patch header: depth buffer, window
};

// The first payload word of the release token's unit form, which names no object.
constexpr uint32_t kGfxReleaseUnitForm = 0xFFFFFFFFu;

constexpr uint32_t kGfxTokenTypeShift = 24;
constexpr uint32_t kGfxTokenDistanceMask = 0x00FFFFFFu;
// Patch headers place their token on this boundary.
constexpr uint32_t kGfxPatchHeaderAlignment = 64;
// The two zero words every patch header starts with.
constexpr uint32_t kGfxPatchHeaderLeadBytes = 8;

constexpr uint8_t GfxTokenType(uint32_t token)
{
    return static_cast<uint8_t>(token >> kGfxTokenTypeShift);
}

constexpr uint32_t GfxTokenDistance(uint32_t token)
{
    return token & kGfxTokenDistanceMask;
}

constexpr bool GfxIsEndToken(uint8_t type)
{
    return type == kGfxTokenEndFlush || type == kGfxTokenEndSwap || type == kGfxTokenEndSwapFlush;
}
