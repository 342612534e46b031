// LIRAllocationChecker.h: lirtest::CAllocationChecker, the check of the register allocation
// tests that an allocated program still reads what it read before allocation:
//
//   lirtest::CPassDriver d(...);
//   ASSERT_EQ(d.ToSSA(), 1u);
//   ASSERT_EQ(d.Dataflow(), 1u);
//   const lirtest::CAllocationChecker checker(d);  // just before live-range construction
//   ... Renumber, BuildCoalesce, RenameWithLiveRanges, colouring, RenameWithRegisters ...
//   EXPECT_EQ(checker.Check(d, registerCount, flagCount), "");
//
// Before allocation every operand is recorded as a value: each definition (one per register
// unit) is a value, a whole copy's (split's, join's) destination is its source's value, a
// payload register is its own value; a phi's destination takes, on each incoming edge, the
// value of that edge's source. After allocation the program is run symbolically over each
// graph until nothing changes: every hardware register and flag holds the set of values it
// is known to hold (a phi edge adds the phi's value to the registers holding its source's
// value; paths that disagree meet to their intersection, nothing known being "unknown"). A
// spill stores what its register holds into its scratch slot, a fill loads the slot, and a
// copy the allocator's cleanup added carries its source's values. Every recorded source must
// find its value in the register it names, and no register operand may lie at or above the
// register count (nor a flag at or above the flag count). So the check catches two values
// live at once given one register, a value overwritten before its last use, and a spill or
// fill that does not round-trip.
//
// Spill and fill instructions are recognised by the hook spillFill (the spill code names its
// scratch slots); without a hook none is. The run starts at the main function's entry, holding
// the payload registers' values, and follows calls as the live-range reference does: every
// call site reached gives its callee a run of its own, entered with what the registers hold
// just before the call (its entry phis taking that site's sources) and left with what they
// hold at its exit, so every function reached is checked in every call.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "support/lir/LIRPassDriver.h"

namespace lirtest
{
class CAllocationChecker
{
public:
    // What an instruction of the allocated program does with scratch memory.
    struct SSpillFill
    {
        enum EKind
        {
            None,
            Spill, // the scratch slots take what the raw sources' registers hold
            Fill,  // the raw destinations' registers take what the slots hold
            Move   // the raw destinations take what raw source `first` holds
        } kind = None;
        unsigned int slot = 0;
        // The raw operands (sources of a spill, destinations of a fill) the slots go with:
        // operand first + k with slot + k, for k below count; the others are not followed (a
        // fill's other destinations hold nothing known).
        unsigned int first = 0;
        unsigned int count = 0xFFFFFFFF;
        // A spill whose registers hold nothing after it (the spill of the running channels).
        bool clobbers = false;
    };
    std::function<SSpillFill(const GHAL3D::CGen4LIRInstruction&)> spillFill;
    // The hook for the spill code of the back end: a scratch block write of the spill code
    // (opcode 16) stores register source 1 at the slot of immediate 0, a fill (10) loads
    // register destination 0 from it; a flag-to-register move (21) gives its registers the
    // flag's value and a register-to-flag move (22) the flag the first register's.
    static SSpillFill SpillCodeOperands(const GHAL3D::CGen4LIRInstruction& instruction);

    explicit CAllocationChecker(const CPassDriver& driver);
    // The same over any kernel function list whose payload takes the first `payload`
    // registers (a list the back-end driver compiles, made before its live-range
    // construction, say); Check then takes that list.
    CAllocationChecker(const GHAL3D::CGen4KernelFunctionList& list, unsigned int payload);

    // "" when the allocated program (operands in hardware registers) reads every recorded
    // source's value and stays below the counts; else one line per fault.
    std::string Check(const CPassDriver& driver, unsigned int registerCount,
                      unsigned int flagCount = 2) const;
    std::string Check(const GHAL3D::CGen4KernelFunctionList& list, unsigned int registerCount,
                      unsigned int flagCount = 2) const;

private:
    struct SOperands
    {
        std::vector<unsigned int> sources;      // value of each raw source
        std::vector<unsigned int> destinations; // value of each raw destination
        std::vector<bool> flagSource, flagDestination;
    };
    struct SPhi
    {
        unsigned int value;
        std::vector<unsigned int> sources; // by predecessor (by call site at an entry)
    };
    std::map<const GHAL3D::CGen4LIRInstruction*, SOperands> m_Operands;
    // Phis by block; a called function's entry phi has one source per call site.
    std::map<const GHAL3D::CGen4LIRBasicBlock*, std::vector<SPhi>> m_Phis;
    std::map<const GHAL3D::CGen4LIRInstruction*, unsigned int> m_Sites; // call site numbers
    unsigned int m_Payload = 0;
};
} // namespace lirtest
