// LIRSplitJoinFamilies.cpp: makers and names of the split and join families for the LIR
// builder and dump, and the description shorthands.
#include "support/lir/LIRSplitJoinFamilies.h"

#include "GHAL3D/gen4/lir/instructions/CGen4CommonSplitJoinInstruction.h"

using namespace GHAL3D;

namespace lirtest
{
namespace
{
// Register count of the first operand, or 0 for an empty list, so a description lacking that
// operand still reaches Create, with a size of 0.
unsigned int FirstSize(const std::vector<Reg>& operands)
{
    return operands.empty() ? 0 : unsigned(operands[0].registers.size());
}

// Creates the class's instruction with the description's opcode, execution size and the two
// sizes the description gives: a split's (total, part), a join's (part, total).
template <class T>
RETVAL MakeOf(PLATFORM platform, const Ins& d, unsigned int first, unsigned int second,
              CGen4LIRInstruction*& out)
{
    // Create needs a pointer of the exact class, so the result goes through this local and is then
    // converted to the base pointer.
    T* instruction = nullptr;
    const RETVAL result = T::Create(platform, static_cast<GEN4_COMMONIL_OPCODE>(d.opcode),
                                    d.executionSize, first, second, instruction);
    // Assigned whatever the result is, so a caller must look at the returned value before using
    // out.
    out = instruction;
    return result;
}

// The source gives the total and the first destination the part: r20, r21 <- r[10,11] passes 2,
// then 1. Later destinations are not compared with the first.
RETVAL MakeSplit(PLATFORM platform, const Ins& d, CGen4LIRInstruction*& out)
{
    return MakeOf<CGen4CommonSplitInstruction>(platform, d, FirstSize(d.regSources),
                                               FirstSize(d.regDestinations), out);
}

// The cast is unchecked, so this may only be given a split instruction, the type its family row is
// registered for.
unsigned int SplitOpcode(const CGen4LIRInstruction& in)
{
    return static_cast<const CGen4CommonSplitInstruction&>(in).GetOpcode();
}

// Every opcode other than the pruneable one is named SPLITREG.
const char* SplitName(const CGen4LIRInstruction& in)
{
    return SplitOpcode(in) == GEN4_COMMONIL_OPCODE_SPLITREG_PRUNEABLE ? "SPLITREG_PRUNEABLE"
                                                                      : "SPLITREG";
}

// The sizes swap meaning compared with a split: r[10,11] <- r20, r21 passes the part 1 first and
// the total 2 second.
RETVAL MakeJoin(PLATFORM platform, const Ins& d, CGen4LIRInstruction*& out)
{
    return MakeOf<CGen4CommonJoinInstruction>(platform, d, FirstSize(d.regSources),
                                              FirstSize(d.regDestinations), out);
}

unsigned int JoinOpcode(const CGen4LIRInstruction& in)
{
    return static_cast<const CGen4CommonJoinInstruction&>(in).GetOpcode();
}

const char* JoinName(const CGen4LIRInstruction&)
{
    return "JOINREG";
}
} // namespace

// The fields are positional: type, label, maker, name function, opcode function, and a last entry
// left null.
const SFamily kSplitFamily = {
    GEN4_LIR_INSTRUCTION_TYPE_COMMON_SPLIT, "split", MakeSplit, SplitName, SplitOpcode, nullptr};
const SFamily kJoinFamily = {
    GEN4_LIR_INSTRUCTION_TYPE_COMMON_JOIN, "join", MakeJoin, JoinName, JoinOpcode, nullptr};

// Split(29, 16, 10, 2, 1, {20, 21}) describes r20, r21 <- r[10,11]. With empty parts there is no
// destination, and MakeSplit then passes a part size of 0.
Ins Split(unsigned int opcode, unsigned int executionSize, unsigned int source, unsigned int total,
          unsigned int part, const std::vector<unsigned int>& parts)
{
    Ins d(GEN4_LIR_INSTRUCTION_TYPE_COMMON_SPLIT, opcode, executionSize);
    for (unsigned int first : parts)
    {
        d.Dst(R(first, part));
    }
    return d.Src(R(source, total));
}

// Join(16, 10, 2, 1, {20, 21}) describes r[10,11] <- r20, r21. The order of parts is the order of
// the sources.
Ins Join(unsigned int executionSize, unsigned int destination, unsigned int total,
         unsigned int part, const std::vector<unsigned int>& parts)
{
    Ins d(GEN4_LIR_INSTRUCTION_TYPE_COMMON_JOIN, GEN4_COMMONIL_OPCODE_JOINREG, executionSize);
    d.Dst(R(destination, total));
    for (unsigned int first : parts)
    {
        d.Src(R(first, part));
    }
    return d;
}
} // namespace lirtest
