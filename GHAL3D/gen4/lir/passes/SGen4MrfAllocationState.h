// SGen4MrfAllocationState.h: GHAL3D::SGen4MrfAllocationState, the working state of message
// register allocation shared by the blocks of one graph
// (CGen4LIRControlFlowGraphMrfAllocation.cpp).
//
// Message registers are counted in units: one unit is one message register, or half of one in
// the geometry shader (execution size 4), whose registers are half registers. The state holds
// the units still free for write-through, the units in use (reserved, or held by a pending
// binding), the layout of the send being placed, and for every register number its pending
// binding to a message-register unit: the unit, the payload slot of the send, the send and the
// slot's saturate flag. A register has at most one pending binding, so one entry per register
// stands for the binding stack's top.
#pragma once

#include "G4HDL/Platform.h"
#include "GHAL3D/allocator"
#include "tSTD/CArray.h"
#include "tSTD/CBitSet.h"

namespace GHAL3D
{
class CGen4LIRInstruction;

struct SGen4MrfAllocationState
{
    typedef tSTD::CBitSet<CAllocator> CSet;

    // Units per message register (1, or 2 at execution size 4), total units T, reserved
    // units R (3u while spilling may still insert spill messages, else u) and the capacity
    // K = T - R.
    unsigned int unitsPerRegister = 1;
    unsigned int totalUnits = 0;
    unsigned int reserved = 1;
    unsigned int capacity = 0;
    unsigned int freeBudget = 0;
    CSet inUse;     // T bits
    CSet bound;     // one bit per register number
    CSet readLater; // one bit per register number; read by a later instruction of the block
    // The send being placed: payload slot k -> unit offset from its first data unit, and
    // whether slot k's value must be saturated (render-target writes); T entries, reused.
    tSTD::CArray<unsigned int, CAllocator> slotOffsets;
    tSTD::CArray<bool, CAllocator> slotSaturate;
    // The pending binding of each register number (meaningful while its bound bit is set).
    tSTD::CArray<unsigned int, CAllocator> units;
    tSTD::CArray<unsigned int, CAllocator> slots;
    tSTD::CArray<bool, CAllocator> saturates;
    tSTD::CArray<CGen4LIRInstruction*, CAllocator> sends;

    // Sizes every member for T units and n register numbers: false when one cannot be had.
    bool Create(unsigned int units, unsigned int n)
    {
        slotOffsets.CreateArray(units);
        slotSaturate.CreateArray(units);
        this->units.CreateArray(n);
        slots.CreateArray(n);
        saturates.CreateArray(n);
        sends.CreateArray(n);
        return inUse.Create(units) && bound.Create(n) && readLater.Create(n) &&
               slotOffsets.GetSize() == units && slotSaturate.GetSize() == units &&
               this->units.GetSize() == n && slots.GetSize() == n && saturates.GetSize() == n &&
               sends.GetSize() == n;
    }
};

// The layout of the send being placed (CGen4LIRControlFlowGraphMrfLayouts.cpp): the slots
// written run below length; header units come before the unit of slot offset 0; data units
// are charged against the write-through budget.
struct SGen4MrfLayout
{
    unsigned int length = 0;
    unsigned int header = 0;
    unsigned int data = 0;
};

// Whether raw source slot k starts a flag source, or raw destination slot k a flag
// destination (flag operands are never bound).
bool MrfIsFlagSourceSlot(const CGen4LIRInstruction& in, unsigned int k);
bool MrfIsFlagDestinationSlot(const CGen4LIRInstruction& in, unsigned int k);
// Whether the instruction, as a send, may take values written through: not with a
// replicated or swizzled source, source modifiers on extended math, address modifiers on a
// sample, nor for channel-parallel ALU instructions, other channel-serial ALU instructions
// and the channel-parallel samples that read back information. result becomes 2 for a
// channel-parallel sample of no known opcode.
bool MrfWriteThroughPermitted(const CGen4LIRInstruction& in, bool enabled, RETVAL& result);
// The payload layout of a send of n units by its kind, written into the state's slot
// arrays; permitted is cleared for the kinds that cannot take values written through. 1, or
// 2 for a URB write without a data source, a channel-serial sample of an opcode in no row of
// the offset table, or extended math whose interleaved operands run past its table.
RETVAL MrfLayoutSend(const CGen4LIRInstruction& in, unsigned int n, SGen4MrfAllocationState& s,
                     SGen4MrfLayout& layout, bool& permitted);
} // namespace GHAL3D
