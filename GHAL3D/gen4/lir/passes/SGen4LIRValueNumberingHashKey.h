// SGen4LIRValueNumberingHashKey.h: GHAL3D::SGen4LIRValueNumberingHashKey, the 29-byte head of
// every value-numbering key.
//
// Value numbering finds equal instructions by comparing keys that the instructions build
// (CGen4LIRInstruction::CreateHashKey). A key is a plain heap block of a size fixed per
// instruction family, zero-filled when created, compared byte by byte over its whole size and
// hashed over its whole 32-bit words, so every byte of it matters. Each family's key derives
// from this header and packs its own fields from byte 29 on; the execution size, the operand
// sizes and the raw registers are not part of the header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "G4HDL/Platform.h"
#include "GHAL3D/allocator"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"

namespace GHAL3D
{
#pragma pack(push, 1)
struct SGen4LIRValueNumberingHashKey
{
    uint32_t m_Type;                    // bytes 0-3: GEN4_LIR_INSTRUCTION_TYPE
    uint32_t m_NumImmSources;           // 4-7
    uint32_t m_NumSources;              // 8-11: register plus flag sources
    uint32_t m_NumRawSources;           // 12-15
    uint32_t m_NumRawDestinations;      // 16-19
    uint32_t m_NumPredicateRegSources;  // 20-23
    uint32_t m_NumPredicateFlagSources; // 24-27
    uint8_t m_Flags;                    // 28: SGen4LIRInstructionFlags

    GEN4_LIR_INSTRUCTION_TYPE GetType() const
    {
        return static_cast<GEN4_LIR_INSTRUCTION_TYPE>(m_Type);
    }

    // A zero-filled key of the family's type holding the kind: 1, or 8 with key null.
    template <class Key> static RETVAL Create(GEN4_LIR_INSTRUCTION_TYPE type, Key*& key)
    {
        void* block = CAllocator::Malloc(sizeof(Key));
        key = static_cast<Key*>(block);
        if (block == nullptr)
        {
            return 8;
        }
        std::memset(block, 0, sizeof(Key));
        key->m_Type = type;
        return 1;
    }

    // Frees the key block when not null and nulls the pointer.
    template <class Key> static void Delete(Key*& key)
    {
        CAllocator::Free(key);
        key = nullptr;
    }
};
#pragma pack(pop)

static_assert(sizeof(SGen4LIRValueNumberingHashKey) == 29, "the key header is 29 bytes");
static_assert(offsetof(SGen4LIRValueNumberingHashKey, m_NumImmSources) == 4, "byte 4");
static_assert(offsetof(SGen4LIRValueNumberingHashKey, m_NumSources) == 8, "byte 8");
static_assert(offsetof(SGen4LIRValueNumberingHashKey, m_NumRawSources) == 12, "byte 12");
static_assert(offsetof(SGen4LIRValueNumberingHashKey, m_NumRawDestinations) == 16, "byte 16");
static_assert(offsetof(SGen4LIRValueNumberingHashKey, m_NumPredicateRegSources) == 20, "20");
static_assert(offsetof(SGen4LIRValueNumberingHashKey, m_NumPredicateFlagSources) == 24, "24");
static_assert(offsetof(SGen4LIRValueNumberingHashKey, m_Flags) == 28, "byte 28");
} // namespace GHAL3D
