// g575_commandbuffer.h: the command buffer as the front end sees it: its layout, the chain of
// patch tokens and the patch headers that carry kernel handles.
//
// The kernel hands the context one buffer at a time (context method 16, through the
// GhalInterface's getCommandBuffer): a 64-byte header (word count at byte 48, flags at byte 52,
// the buffer's identifier at byte 56, the chain head at byte 60), then the commands; the last
// 512 bytes are reserved for what closes the buffer. Every patch token is linked into the
// chain: the word the context last linked (at first the chain head) gets the distance in words
// to the new token in its low 24 bits, and the new token becomes the last. A patch header
// starts with two zero words at the write position, pads with zero words to the next 64-byte
// boundary and puts its token there. Every kernel handle a header names gives its object one
// more use (0x10000 added to its shared use word), which the kernel drops when it has executed
// the buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "GHAL3D/PatchRecords.h"
#include "Platform/Kernel/ContextRecords.h"
#include "Platform/Kernel/KernelObjects.h"
#include "Platform/Kernel/PatchTokens.h"

struct GLDContextRec;

// Bytes commands may occupy in a buffer of `wordCount` words after its header: 4 x words less
// the reserved tail; 0 for a buffer too small to have any.
uint32_t g575UsableCommandBytes(uint32_t wordCount);

// Links a token of the type at the position into the context's chain and returns the position
// after it. The position must follow the last linked token.
unsigned char* g575LinkToken(GLDContextRec* ctx, unsigned char* position, uint8_t type);

// Writes the start of a patch header at the position (two zero words, then zero words up to
// the next 64-byte boundary) and returns where its token goes.
unsigned char* g575BeginPatchHeader(unsigned char* position);

// Writes a word at the position; the position after it.
unsigned char* g575PutWord(unsigned char* position, uint32_t word);

// The patch record of a render target (zero-filled, C allocator): the first word is the slot of
// a window buffer (0 for a framebuffer attachment); a framebuffer attachment fills the face,
// the level relative to the texture's first level, the slice and its kernel object (null for a
// window buffer).
struct RenderTargetPatchHeaderData
{
    uint32_t firstWord;
    uint32_t face;
    uint32_t level;
    uint32_t slice;
    const sIOClientShared* kernelObject;
};
static_assert(sizeof(RenderTargetPatchHeaderData) == 24, "render-target patch record is 24 bytes");
static_assert(offsetof(RenderTargetPatchHeaderData, face) == 4, "");
static_assert(offsetof(RenderTargetPatchHeaderData, slice) == 12, "");
static_assert(offsetof(RenderTargetPatchHeaderData, kernelObject) == 16, "");
// The state processor hands a depth-stencil resource's patch record to the depth-buffer patch
// writer as its description: the two layouts are one.
static_assert(sizeof(RenderTargetPatchHeaderData) == sizeof(SDepthBufferPatchDescription), "");
static_assert(offsetof(RenderTargetPatchHeaderData, face) ==
                  offsetof(SDepthBufferPatchDescription, words) + 4,
              "");
static_assert(offsetof(RenderTargetPatchHeaderData, kernelObject) ==
                  offsetof(SDepthBufferPatchDescription, object),
              "");

// Writes a kernel object's handle at the position and gives the object one more use; a null
// object writes handle 0 and adds nothing. Returns the position after the handle.
unsigned char* g575WriteKernelHandle(unsigned char* position, const sIOClientShared* object);

// Hands the context's current command buffer back to the kernel and takes the next (context
// method 16); a refusal ends the client, which can never reach the GPU again. The new buffer's
// header.
unsigned char* g575NextCommandBuffer(GLDContextRec* ctx);

// The shader-id trace of a buffer (the state update gathers the ids, g575MarloAddShaderId): emits
// the ids gathered for the command buffer `bufferId` as trace events (code kGfxTraceShaderIds:
// the context's trace id, the buffer id and two ids, all ones where there is none, each a 32-bit
// value zero-extended) and empties the list.
void g575MarloSendShaderIds(GLDContextRec* ctx, uint32_t bufferId);

// Restarts the token chain in the context's current buffer: the transport's chain-head word
// becomes the last token, cleared. Runs after every new buffer, before the first token.
void g575InitPackets(GLDContextRec* ctx);
