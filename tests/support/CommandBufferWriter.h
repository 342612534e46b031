// CommandBufferWriter.h: writes commands, patch tokens and patch headers into a command buffer
// the stand-in kernel handed out, linking the token chain from the header word at byte 60 as
// the driver does, for tests of what the kernel and the stand-in GPU do with a buffer.
//
//   gfxtest::CommandBufferWriter w(gfxtest::NextCommandBuffer(context));
//   w.PatchHeader(kGfxTokenIndirectStateBase, {heapA, heapB});
//   w.Command({0x61010006, 1, 1, 0, 0, 1, 0, 1});
//   w.End();                                   // end token: flush
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "Platform/Kernel/ContextRecords.h"
#include "Platform/Kernel/PatchTokens.h"

namespace gfxtest
{
class CommandBufferWriter
{
public:
    explicit CommandBufferWriter(uint8_t* buffer) : m_buffer(buffer)
    {
        PutWord(kGfxCommandBufferChainHead, 0);
    }

    uint8_t* Buffer() const { return m_buffer; }
    // The offset the next word goes to.
    uint32_t Position() const { return m_position; }

    void Command(std::initializer_list<uint32_t> words)
    {
        for (uint32_t word : words)
        {
            Put(word);
        }
    }
    void Command(const std::vector<uint32_t>& words)
    {
        for (uint32_t word : words)
        {
            Put(word);
        }
    }
    // A token and its payload at the current position.
    void Token(uint8_t type, const std::vector<uint32_t>& payload = {})
    {
        Link(type);
        Command(payload);
    }
    // Two zero words, zero words up to the next 64-byte boundary, then the token and payload.
    void PatchHeader(uint8_t type, const std::vector<uint32_t>& payload)
    {
        Put(0);
        Put(0);
        while (m_position % kGfxPatchHeaderAlignment != 0)
        {
            Put(0);
        }
        Token(type, payload);
    }
    void End(uint8_t type = kGfxTokenEndFlush) { Link(type); }

private:
    void PutWord(uint32_t offset, uint32_t word) { std::memcpy(m_buffer + offset, &word, 4); }
    void Put(uint32_t word)
    {
        PutWord(m_position, word);
        m_position += 4;
    }
    void Link(uint8_t type)
    {
        uint32_t last = 0;
        std::memcpy(&last, m_buffer + m_last, 4);
        PutWord(m_last, last | (m_position - m_last) / 4);
        m_last = m_position;
        Put(static_cast<uint32_t>(type) << kGfxTokenTypeShift);
    }

    uint8_t* m_buffer;
    uint32_t m_position = kGfxCommandBufferHeaderBytes;
    uint32_t m_last = kGfxCommandBufferChainHead;
};
} // namespace gfxtest
