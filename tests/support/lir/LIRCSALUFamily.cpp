// LIRCSALUFamily.cpp: making, naming and marking channel-serial ALU instructions for the LIR
// builder and dump.
#include "support/lir/LIRCSALUFamily.h"

#include <string>

#include "GHAL3D/gen4/lir/instructions/CGen4CSALUInstruction.h"
#include "support/lir/LIRBuilder.h"

using namespace GHAL3D;

namespace lirtest
{
namespace
{
RETVAL MakeCSALU(PLATFORM platform, const Ins& d, CGen4LIRInstruction*& out)
{
    // A description without a register destination, such as a compare writing only flags, still
    // asks for one register, so the count passed to Create is not 0 on that path. Dst(R(30, 2))
    // gives 2.
    const unsigned int size =
        d.regDestinations.empty() ? 1 : unsigned(d.regDestinations[0].registers.size());
    CGen4CSALUInstruction* instruction = nullptr;
    const RETVAL result =
        CGen4CSALUInstruction::Create(platform, static_cast<GEN4_CSIL_OPCODE>(d.opcode),
                                      d.executionSize, size, !d.flagSources.empty(), instruction);
    // The local starts null, so when Create fails without setting it, the caller gets null along
    // with the failing result.
    out = instruction;
    return result;
}

unsigned int CSALUOpcode(const CGen4LIRInstruction& in)
{
    // The cast is unchecked, so this may only be called on an instruction of this class, which the
    // kind of the table row has to ensure.
    return static_cast<const CGen4CSALUInstruction&>(in).GetOpcode();
}

const char* CSALUName(const CGen4LIRInstruction& in)
{
    return CSALUOpcode(in) == GEN4_CSIL_OPCODE_MOV_I ? "MOV_I" : nullptr;
}

void CSALUModifiers(const CGen4LIRInstruction& in, SModifierText& text)
{
    const CGen4CSALUInstruction& alu = static_cast<const CGen4CSALUInstruction&>(in);
    // One prefix and one suffix are pushed for each register source, empty ones included, so entry
    // i of both lists belongs to source i. A source both negated and absolute gets "-|" and "|",
    // framing r4 as -|r4|.
    for (unsigned int i = 0; i < in.GetNumRegSources(); ++i)
    {
        std::string prefix = alu.GetSourceNegate(i) ? "-" : "";
        std::string suffix;
        if (alu.GetSourceAbsolute(i))
        {
            prefix += "|";
            suffix = "|";
        }
        text.sourcePrefix.push_back(prefix);
        text.sourceSuffix.push_back(suffix);
    }
    for (unsigned int d = 0; d < CGen4CSALUInstruction::kNumDestinationModifiers; ++d)
    {
        if (alu.GetDestinationSaturate(d))
        {
            text.marks.push_back("Sat" + std::to_string(d));
        }
    }
    if (alu.GetPredicateInverse())
    {
        text.marks.push_back("Inverse");
    }
}
} // namespace

const SFamily kCSALUFamily = {GEN4_LIR_INSTRUCTION_TYPE_CS_ALU,
                              "channel-serial ALU",
                              MakeCSALU,
                              CSALUName,
                              CSALUOpcode,
                              CSALUModifiers};
// Shares every function with the row above; only the kind and the descriptive text differ.
const SFamily kCSALU2Family = {GEN4_LIR_INSTRUCTION_TYPE_CS_ALU2,
                               "channel-serial ALU (arc)",
                               MakeCSALU,
                               CSALUName,
                               CSALUOpcode,
                               CSALUModifiers};
} // namespace lirtest
