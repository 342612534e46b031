// EUDependenceOracle.h: gfxtest::CheckScheduledBlock, an independent check that a reordered
// basic block of native EU instructions keeps every pair of instructions that must stay in
// order, and gfxtest::DescribeEffects, what the check takes one instruction to read and write.
//
// Usage:
//   const std::string fault = gfxtest::CheckScheduledBlock(7, before, after);
//   EXPECT_EQ(fault, "");   // "" when `after` is a valid reordering of `before`
//
// The model is read from the instruction fields alone (the driver's scheduler is not asked),
// at the granularity of whole registers:
//   - general and message registers: every register an operand's region touches, element by
//     element (Align1 regions with their strides and sub-registers, compressed halves one
//     register on, Align16 vec4 groups, "Compr4" message destinations); an indirect operand
//     reads a0 and may touch every general register;
//   - a send reads its source 0 (which it moves into its first message register, so writes
//     that register too) and its message registers, and writes its response registers;
//   - flags: a conditional modifier writes f0.f (and the next word at 32 channels; not on sel,
//     whose modifier picks the minimum or maximum), a predicate reads it, and explicit flag
//     operands count by 16-bit word;
//   - other architecture registers by kind and number (the null register is nothing);
//   - memory: a data-port write conflicts with every other data-port message, a data-port
//     read with every data-port write, a URB message with every other URB message;
//   - barriers: flow control, end of thread, a send whose descriptor is not an immediate, FF
//     sync, writes of the instruction pointer or the control register, and an instruction
//     the model cannot decode conflict with every instruction that has any effect.
// Two instructions conflict when one writes what the other reads or writes (RAW, WAR, WAW).
// An instruction with "NoDDClr" and the "NoDDChk" one right after it must stay next to each
// other, in that order.
// An instruction that reads the instruction pointer reads its own address, so it must keep
// its place in the block.
// The accumulator is checked apart, as the hardware passes values through it: every read of
// the accumulator (mac and mach implicitly, or a source acc) must keep the nearest earlier
// write of it (add, mul, mac and mach implicitly, or a destination acc) as its nearest earlier
// write in the new order; the accumulator's last value is not compared.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "G4HDL/SEUInstruction.h"

namespace gfxtest
{
struct SEUEffects
{
    // (file, register): file 0 GRF, 1 MRF, 2 flag word, 3 + kind >> 4 architecture registers.
    typedef std::pair<unsigned int, unsigned int> Register;
    std::set<Register> reads;
    std::set<Register> writes;
    bool readsAnyGRF = false;  // an indirect source
    bool writesAnyGRF = false; // an indirect destination
    bool accRead = false;
    bool accWrite = false;
    bool dataPortRead = false;
    bool dataPortWrite = false;
    bool urb = false;
    bool barrier = false;
    bool readsIp = false; // reads its own address

    bool HasEffect() const
    {
        return !reads.empty() || !writes.empty() || readsAnyGRF || writesAnyGRF || accRead ||
               accWrite || dataPortRead || dataPortWrite || urb || barrier;
    }
};

// What the instruction of the core family (6 or 7; the earlier descriptor layout on the
// others) reads and writes in the model above.
SEUEffects DescribeEffects(unsigned int family, const G4HDL::SEUInstruction& instruction);
// Whether the earlier instruction and the later one must keep their order (the accumulator
// aside).
bool MustKeepOrder(const SEUEffects& earlier, const SEUEffects& later);

// The first fault of `after` as a new order of the block `before`: a different multiset of
// instructions (compared byte for byte), a conflicting pair that changed its order, a
// dependency-control pair pulled apart, an instruction-pointer read that moved, or an
// accumulator read that lost its write; "" when there
// is none. Identical instructions are matched in their order.
std::string CheckScheduledBlock(unsigned int family,
                                const std::vector<G4HDL::SEUInstruction>& before,
                                const std::vector<G4HDL::SEUInstruction>& after);
} // namespace gfxtest
