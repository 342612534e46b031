// KnownCommandBuffer.h: a small command buffer laid out by hand, for the tests of the stand-in
// kernel's take-back and of the command-buffer listing.
//
// Byte offsets from the start of the buffer (its 64-byte header first):
//   0x3C  chain head: 3 (to 0x48)
//   0x40  flush 02000002 00000000
//   0x48  token 0x2f index buffer, next +14 (to 0x80); then the command 7a000001 11111111
//         22222222
//   0x58  patch header: 10 zero words up to the 64-byte boundary
//   0x80  token 0x2e indirect-state base address, next +4 (to 0x90): handles A and B
//   0x8C  79000002
//   0x90  token 0x29 fence, next +2 (to 0x98): slot 1
//   0x98  end token: flush
#pragma once

#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "Platform/Kernel/ContextRecords.h"
#include "Platform/Kernel/KernelConnection.h"

namespace gfxtest
{
constexpr uint32_t kKnownEndOffset = 0x98;
constexpr uint32_t kKnownFenceSlot = 1;

inline void PutKnownWord(uint8_t* buffer, uint32_t offset, uint32_t word)
{
    std::memcpy(buffer + offset, &word, sizeof(word));
}

// Context method 16 on the connection: the header of the buffer handed out.
inline uint8_t* NextCommandBuffer(GfxKernelConnection connection)
{
    const uint64_t zero = 0;
    GfxCommandBufferReply reply = {};
    size_t size = sizeof(reply);
    EXPECT_EQ(gfxKernelCallMethod(connection, kGfxContextMethodNextCommandBuffer, &zero, 1, nullptr,
                                  0, nullptr, nullptr, &reply, &size),
              0);
    return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(reply.header));
}

// Fills the commands of the known buffer into a buffer the kernel handed out.
inline void FillKnownCommandBuffer(uint8_t* buffer, uint32_t objectA, uint32_t objectB)
{
    PutKnownWord(buffer, 0x3C, 3);
    PutKnownWord(buffer, 0x40, 0x02000002);
    PutKnownWord(buffer, 0x44, 0);
    PutKnownWord(buffer, 0x48, 0x2f000000u | 14);
    PutKnownWord(buffer, 0x4C, 0x7a000001);
    PutKnownWord(buffer, 0x50, 0x11111111);
    PutKnownWord(buffer, 0x54, 0x22222222);
    for (uint32_t offset = 0x58; offset < 0x80; offset += 4)
    {
        PutKnownWord(buffer, offset, 0);
    }
    PutKnownWord(buffer, 0x80, 0x2e000000u | 4);
    PutKnownWord(buffer, 0x84, objectA);
    PutKnownWord(buffer, 0x88, objectB);
    PutKnownWord(buffer, 0x8C, 0x79000002);
    PutKnownWord(buffer, 0x90, 0x29000000u | 2);
    PutKnownWord(buffer, 0x94, kKnownFenceSlot);
    PutKnownWord(buffer, kKnownEndOffset, 0x01000000u);
}
} // namespace gfxtest
