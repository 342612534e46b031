// OptDCBContext.h: the two records of the indirect constant-buffer load optimisation:
// GHAL3D::OptDCBInstRef, one scattered constant load found in a block, and
// GHAL3D::CGen4LIRControlFlowGraph::OptDCBContext, one group of such loads that read
// components of the same constant vector (one offset) or of two (two offsets) and are to be
// served by one block or dual load.
//
// Both are made with the plain non-throwing new and freed with plain delete, not through the
// driver's allocator; the list a group keeps its loads in is a container of the driver's and
// so does come from the allocator. A group owns its load list and every record on it. Neither
// record's layout is read by anything outside the optimisation.
#pragma once

#include <cstdint>

#include "GHAL3D/allocator"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "tSTD/CLinkedList.h"

namespace GHAL3D
{
#pragma pack(push, 1)
struct OptDCBInstRef
{
    // The load's place: its node in its block's instruction list.
    struct SPosition
    {
        SPosition() : m_Node() {}
        CGen4LIRBasicBlock::CIterator m_Node;
    };

    CGen4LIRBasicBlock::CInstructionList* m_pBlockList;
    SPosition m_Position;
    uint8_t m_ExecutionSize;   // low byte of the load's execution size
    uint8_t m_Component;       // low byte of source component 0: the vector component read
    uint32_t m_ConstantBuffer; // the load's constant-buffer index
    uint32_t m_Offset;         // immediate 0, in 16-byte constants
    // Register-indexed loads: the register the index multiply scales by 16, looked through
    // copies; 0xFFFFFFFF for immediate offsets.
    uint32_t m_BaseRegister;
    uint32_t m_Opcode; // 0 (immediate offset) or 1 (register index)
};

struct CGen4LIRControlFlowGraph::OptDCBContext
{
    typedef tSTD::CLinkedList<OptDCBInstRef*, CAllocator> CLoadList;

    uint32_t m_ConstantBuffer; // shared by every load of the group
    uint32_t m_BaseRegister;   // shared (0xFFFFFFFF for immediate offsets)
    uint8_t m_ExecutionSize;   // shared
    uint8_t m_Kind;            // 0 one offset, 1 two offsets
    uint32_t m_Opcode;         // 0 or 1, shared
    uint32_t m_FirstOffset;    // the offset of the load that made the group
    // Kind 1: the second offset. Kind 0: the low byte holds the channel mask (bit c: component
    // c is read at the first offset).
    uint32_t m_SecondOffset;
    // Kind 1: bits 0-3 the components read at the first offset, 4-7 at the second.
    uint8_t m_ChannelMask;
    // The loads in the order they joined, the maker first.
    CLoadList* m_pLoads;
};
#pragma pack(pop)
} // namespace GHAL3D
