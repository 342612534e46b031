// LIRMrfChecker.h: the check run after message-register allocation (and, later, after the
// driver's runs, where spill and fill messages join the payloads). Made from the mini driver
// before the pass, it records every instruction's raw operands, since the pass removes the
// operands that are written through; after the pass it checks, block by block:
//   - every send (an instruction with message-register sources) is placed, and its payload,
//     units first .. first + n - 1, stays below the total unit count T;
//   - every producer that writes through (GetUseMrfAsDestination) writes units of the payload
//     of the send that reads the value (the next send in the block reading one of its
//     recorded destinations), and such a send follows it in the block;
//   - no unit belongs to two payloads whose spans overlap, the span of a payload running from
//     its first write-through producer (or the send itself) to the send.
//
//   lirtest::CMrfChecker checker(driver);   // before AllocateMrfRegisters
//   ... AllocateMrfRegisters(...) ...
//   EXPECT_EQ(checker.Check(driver, totalUnits), "");
#pragma once

#include <map>
#include <string>
#include <vector>

#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "support/lir/LIRPassDriver.h"

namespace lirtest
{
class CMrfChecker
{
public:
    explicit CMrfChecker(const CPassDriver& driver);
    // The same over any kernel function list (one the back-end driver compiles, say).
    explicit CMrfChecker(const GHAL3D::CGen4KernelFunctionList& list);

    // "" when the allocation holds, else one line per fault.
    std::string Check(const CPassDriver& driver, unsigned int totalUnits) const;
    std::string Check(const GHAL3D::CGen4KernelFunctionList& list, unsigned int totalUnits) const;

private:
    // Both forms over the list (nothing recorded or checked without one).
    explicit CMrfChecker(const GHAL3D::CGen4KernelFunctionList* list);
    std::string Check(const GHAL3D::CGen4KernelFunctionList* list, unsigned int totalUnits) const;

    struct SOperands
    {
        std::vector<unsigned int> sources;
        std::vector<unsigned int> destinations;
    };
    std::map<const GHAL3D::CGen4LIRInstruction*, SOperands> m_Operands;
};
} // namespace lirtest
