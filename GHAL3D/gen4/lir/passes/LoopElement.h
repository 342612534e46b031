// LoopElement.h: GHAL3D::LoopElement, one structured loop (a LOOP ... ENDLOOP pair) as
// loop-invariant code motion finds it: its depth, the block that holds its LOOP instruction,
// whether it or a loop nested in it writes scratch memory, and its body blocks of exactly its
// depth.
//
// An element and its block list come from the driver's allocator; the element owns the list.
// The layout is read by nothing outside the pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "GHAL3D/allocator"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "tSTD/CLinkedList.h"

namespace GHAL3D
{
#pragma pack(push, 1)
struct LoopElement
{
    typedef tSTD::CLinkedList<CGen4LIRBasicBlock*, CAllocator> CBlockList;

    // GetLoopDepth() of the block with the ENDLOOP; the body blocks have this depth.
    uint32_t m_Depth;
    // The block that holds the LOOP instruction; hoisted instructions go into it.
    CGen4LIRBasicBlock* m_pHeader;
    // The loop, or a loop nested in it, writes scratch memory.
    uint8_t m_WritesScratch;
    // The body blocks of the loop's depth, in the order found.
    CBlockList* m_pBlocks;

    // A new element of depth 0 without a header, not writing scratch, with an empty block
    // list: 1, or 10 (out null, nothing kept) without memory.
    static RETVAL Create(LoopElement*& out)
    {
        out = nullptr;
        void* element = CAllocator::Malloc(sizeof(LoopElement));
        void* blocks = element != nullptr ? CAllocator::Malloc(sizeof(CBlockList)) : nullptr;
        if (blocks == nullptr)
        {
            CAllocator::Free(element);
            return 10;
        }
        out = static_cast<LoopElement*>(element);
        out->m_Depth = 0;
        out->m_pHeader = nullptr;
        out->m_WritesScratch = 0;
        out->m_pBlocks = new (blocks) CBlockList();
        return 1;
    }
    // Frees the block list and the element; the pointer becomes null.
    static void Delete(LoopElement*& element)
    {
        if (element == nullptr)
        {
            return;
        }
        element->m_pBlocks->~CBlockList();
        CAllocator::Free(element->m_pBlocks);
        CAllocator::Free(element);
        element = nullptr;
    }
};
#pragma pack(pop)
static_assert(sizeof(LoopElement) == 21, "a loop element is 21 packed bytes");
static_assert(offsetof(LoopElement, m_pHeader) == 4, "the header follows the depth");
static_assert(offsetof(LoopElement, m_WritesScratch) == 12, "the scratch mark follows it");
static_assert(offsetof(LoopElement, m_pBlocks) == 13, "the block list ends the element");
} // namespace GHAL3D
