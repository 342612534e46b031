// SGen4ConstantBufferLoadKey.h: GHAL3D::SGen4ConstantBufferLoadKey, where constant-buffer load
// merging places one load: the buffer, the window (block) of constant entries its offset falls
// into, and the window slots it reads.
//
// A buffer's constants are cut into windows of a fixed number of entries (the window size);
// block b holds the entries b * size .. b * size + size - 1. A load of the immediate kind reads
// one slot; a register-indexed load reads a run of slots from its own on, and is placed by its
// index register and swizzle as well, since only loads of one index can share a merged load.
// The data-movement instruction fills a key from a load; the merging pass owns the keys, their
// slot-count arrays and their materialisation.
#pragma once

#include <cstddef>
#include <cstdint>

namespace GHAL3D
{
#pragma pack(push, 1)
struct SGen4ConstantBufferLoadKey
{
    uint32_t m_ConstantBuffer; // constant-buffer index of the load
    int32_t m_Offset;          // the load's immediate offset, in constant entries
    int32_t m_BlockNumber;     // the window the offset falls into
    uint32_t m_SlotMask;       // bit s: window slot s is read
    uint32_t m_FirstRegister;  // first register of the merged value, once materialised
    uint32_t m_FirstSlot;      // lowest slot read when the block was materialised
    // One count per window slot (window-size entries, owned by whoever made the key): how many
    // loads read the slot.
    uint32_t* m_pSlotCounts;
    uint8_t m_Materialised;    // a merged (or reused) load provides the block
    uint8_t m_RegisterIndexed; // the key of a register-indexed load
    uint32_t m_IndexRegister;  // register-indexed: the index register's component
    uint32_t m_IndexSwizzle;   // register-indexed: the index register's swizzle; else identity

    // Whether the two keys place their loads in one window that one merged load can serve:
    // the same kind, buffer and window, and for register-indexed loads the same index
    // register and swizzle.
    bool IsSameBlock(const SGen4ConstantBufferLoadKey& other) const
    {
        if (other.m_RegisterIndexed == 0)
        {
            return m_RegisterIndexed == 0 && m_ConstantBuffer == other.m_ConstantBuffer &&
                   m_BlockNumber == other.m_BlockNumber;
        }
        return m_RegisterIndexed != 0 && m_ConstantBuffer == other.m_ConstantBuffer &&
               m_BlockNumber == other.m_BlockNumber && m_IndexRegister == other.m_IndexRegister &&
               m_IndexSwizzle == other.m_IndexSwizzle;
    }
};
#pragma pack(pop)

static_assert(offsetof(SGen4ConstantBufferLoadKey, m_pSlotCounts) == 24, "slot counts at 24");
static_assert(offsetof(SGen4ConstantBufferLoadKey, m_Materialised) == 24 + sizeof(uint32_t*),
              "the marks follow the slot-count pointer");
static_assert(sizeof(SGen4ConstantBufferLoadKey) == 34 + sizeof(uint32_t*), "the key is packed");
} // namespace GHAL3D
