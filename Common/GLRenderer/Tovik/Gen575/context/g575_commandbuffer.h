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

#include <cstdint>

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

// Records the front end writes beside the state processor's commands (copies, reads, blits):
// g575BeginPatchRecord reserves `bytes` of command-buffer space (which may submit the buffer)
// and writes the patch header and linked token of the type; null when no space could be had.
// The record's words follow (g575PutWord), and g575EndPatchRecord gives back the unused space.
unsigned char* g575BeginPatchRecord(GLDContextRec* ctx, uint32_t bytes, uint8_t type,
                                    uint64_t* end);
unsigned char* g575PutWord(unsigned char* position, uint32_t word);
void g575EndPatchRecord(GLDContextRec* ctx, unsigned char* position, uint64_t end);

// Writes a kernel object's handle at the position and gives the object one more use; a null
// object writes handle 0 and adds nothing. Returns the position after the handle.
unsigned char* g575WriteKernelHandle(unsigned char* position, const sIOClientShared* object);

// Hands the context's current command buffer back to the kernel and takes the next (context
// method 16); a refusal ends the client, which can never reach the GPU again. The new buffer's
// header.
unsigned char* g575NextCommandBuffer(GLDContextRec* ctx);

// Restarts the token chain in the context's current buffer: the transport's chain-head word
// becomes the last token, cleared. Runs after every new buffer, before the first token.
void g575InitPackets(GLDContextRec* ctx);
