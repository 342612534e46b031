// ISSchedulerTypes.h: the types the whole ISA scheduler shares: the pool allocator
// all its objects come from and their pooled base class, the operand slots, register kinds,
// dependence-edge and bundle kinds, barrier kinds, and the fixed capacities of the register
// bookkeeping.
//
// The scheduler reorders the finished native instructions of one basic block at a time. All
// objects of one scheduling call (lists and their entries, instruction information, send
// descriptors, graph nodes and edges) come from one pool allocator that the call keeps on its
// stack, and are reference counted: a static Create takes the first reference, a static
// Delete releases one, and the release that reaches zero runs the destructor and returns the
// memory to the pool.
#pragma once

#include <cstdint>

#include "GHAL3D/allocator"
#include "tSTD/CMultiPoolAllocator.h"

namespace GHAL3D
{
namespace ISAScheduler
{
typedef tSTD::CMultiPoolAllocator<CAllocator> CISPoolAllocator;
// Base of every pooled scheduler object.
typedef tSTD::CObjectLocalAlloc<CISPoolAllocator, CAllocator> CISPooledObject;

// The operand slots of an instruction.
enum OpndRegType : uint32_t
{
    OPND_SRC0 = 0,
    OPND_SRC1 = 1,
    OPND_SRC2 = 2, // three-source instructions only
    OPND_DST = 3,
    OPND_MSG = 4,       // the message payload of a send, in message registers
    OPND_ACC_WRITE = 5, // the implicit accumulator write
    OPND_ACC_READ = 6,  // the implicit accumulator read of the accumulating opcodes
};
constexpr unsigned int kOperandSlotCount = 7;

// The scheduler's register kinds.
enum RegisterType : uint32_t
{
    GRF = 0,
    MRF = 1,
    ARF_ACC = 2,
    ARF_FLAG = 3,
    ARF_OTHER = 4,
    IMM = 5, // no register: immediates, and ordering edges (pseudo-register 0)
};
constexpr unsigned int kRegisterTypeCount = 6;

// Kinds of dependence edges.
enum EdgeType : uint32_t
{
    EDGE_BARRIER = 0, // pure ordering
    EDGE_RAW = 1,     // the successor reads what the predecessor writes
    EDGE_WAR = 2,     // the successor overwrites what the predecessor reads
    EDGE_WAW = 3,     // both write the same register
};
constexpr unsigned int kEdgeTypeCount = 4;

// Kinds of graph nodes that hold more than one instruction.
enum BundleType : uint32_t
{
    BUNDLE_NONE = 0,
    BUNDLE_ACC = 1,     // an accumulator chain
    BUNDLE_WAW = 2,     // a run of dependency-control bits
    BUNDLE_SEND_A0 = 3, // a send with its descriptor loaded into a0.0
};

// Barrier kinds of a node, decided by its last instruction (0: no barrier).
enum BarrierKind : uint32_t
{
    BARRIER_NONE = 0,
    BARRIER_SEND_INVALID = 20, // a send whose descriptor is not known
    BARRIER_FLOW_CONTROL = 21,
    BARRIER_END_OF_THREAD = 22,
    BARRIER_FF_SYNC = 23,
    BARRIER_IP_WRITE = 24,      // writes the instruction pointer
    BARRIER_IP_IMMEDIATE = 25,  // instruction pointer and an immediate as sources
    BARRIER_CONTROL_WRITE = 26, // writes the control register
};

// Capacities of the register bookkeeping of a graph: register numbers that instructions name
// must lie below them (the instruction information marks any instruction that does not as
// one the scheduler cannot model).
constexpr unsigned int kGRFCapacity = 128;
constexpr unsigned int kMRFCapacity = 32;
constexpr unsigned int kARFCapacity = 16;
constexpr unsigned int kFlagCapacity = 4;

// The capacity of a register kind; 0 for IMM and for a value that is no register kind.
constexpr unsigned int RegisterCapacity(uint32_t type)
{
    return type == GRF                            ? kGRFCapacity
           : type == MRF                          ? kMRFCapacity
           : type == ARF_ACC || type == ARF_OTHER ? kARFCapacity
           : type == ARF_FLAG                     ? kFlagCapacity
                                                  : 0;
}
} // namespace ISAScheduler
} // namespace GHAL3D
