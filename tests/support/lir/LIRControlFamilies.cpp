// LIRControlFamilies.cpp: makers, names and marks of the flow-control, function, init, label
// and phi families for the LIR builder and dump, and the description shorthands.
#include "support/lir/LIRControlFamilies.h"

#include "GHAL3D/gen4/lir/instructions/CGen4CommonFlowControlInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonFunctionInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4InitInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4LabelInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4PhiInstruction.h"

using namespace GHAL3D;

namespace lirtest
{
namespace
{
// Shared by the flow-control and function families, whose opcodes come from the same enumeration.
// Null means the opcode has no name here.
const char* CommonName(unsigned int opcode)
{
    switch (opcode)
    {
    case GEN4_COMMONIL_OPCODE_IF_F:
        return "IF_F";
    case GEN4_COMMONIL_OPCODE_ELSE:
        return "ELSE";
    case GEN4_COMMONIL_OPCODE_ENDIF:
        return "ENDIF";
    case GEN4_COMMONIL_OPCODE_LOOP:
        return "LOOP";
    case GEN4_COMMONIL_OPCODE_ENDLOOP:
        return "ENDLOOP";
    case GEN4_COMMONIL_OPCODE_CONTINUE:
        return "CONTINUE";
    case GEN4_COMMONIL_OPCODE_CONTINUE_F:
        return "CONTINUE_F";
    case GEN4_COMMONIL_OPCODE_BREAK:
        return "BREAK";
    case GEN4_COMMONIL_OPCODE_BREAK_F:
        return "BREAK_F";
    case GEN4_COMMONIL_OPCODE_ENDLOOP_F:
        return "ENDLOOP_F";
    case GEN4_COMMONIL_OPCODE_SETIPSTACK:
        return "SETIPSTACK";
    case GEN4_COMMONIL_OPCODE_CALL:
        return "CALL";
    case GEN4_COMMONIL_OPCODE_FUNC:
        return "FUNC";
    case GEN4_COMMONIL_OPCODE_RET:
        return "RET";
    default:
        return nullptr;
    }
}

// ----- flow control -----

RETVAL MakeFlowControl(PLATFORM platform, const Ins& d, CGen4LIRInstruction*& out)
{
    CGen4CommonFlowControlInstruction* instruction = nullptr;
    const RETVAL result = CGen4CommonFlowControlInstruction::Create(
        platform, static_cast<GEN4_COMMONIL_OPCODE>(d.opcode), d.executionSize, 1, instruction);
    // Create can fail and leave the pointer null, so the inverse mark is set only on an
    // instruction that exists. It is set for false as well, so the description decides the value
    // either way.
    if (instruction != nullptr)
    {
        instruction->SetPredicateInverse(d.inverse);
    }
    out = instruction;
    return result;
}

unsigned int FlowControlOpcode(const CGen4LIRInstruction& in)
{
    return static_cast<const CGen4CommonFlowControlInstruction&>(in).GetOpcode();
}

const char* FlowControlName(const CGen4LIRInstruction& in)
{
    return CommonName(FlowControlOpcode(in));
}

void FlowControlMarks(const CGen4LIRInstruction& in, SModifierText& text)
{
    if (static_cast<const CGen4CommonFlowControlInstruction&>(in).GetPredicateInverse())
    {
        text.marks.push_back("Inverse");
    }
}

// ----- function -----

RETVAL MakeFunction(PLATFORM platform, const Ins& d, CGen4LIRInstruction*& out)
{
    // Create takes a reference to a pointer of this base type, and a pointer to the derived class
    // would not bind to it. The functions below cast down to CGen4CommonFunctionInstruction, the
    // class whose Create made the object.
    CGen4LIRFunctionInstruction* instruction = nullptr;
    const RETVAL result = CGen4CommonFunctionInstruction::Create(
        platform, static_cast<GEN4_COMMONIL_OPCODE>(d.opcode), d.executionSize, 1, d.label,
        instruction);
    out = instruction;
    return result;
}

unsigned int FunctionOpcode(const CGen4LIRInstruction& in)
{
    return static_cast<const CGen4CommonFunctionInstruction&>(in).GetOpcode();
}

const char* FunctionName(const CGen4LIRInstruction& in)
{
    return CommonName(FunctionOpcode(in));
}

void FunctionMarks(const CGen4LIRInstruction& in, SModifierText& text)
{
    const unsigned int label = static_cast<const CGen4CommonFunctionInstruction&>(in).GetLabel();
    // Label 0 is also the description's default, so it prints no mark: an instruction naming
    // function 0 and one given no label dump alike.
    if (label != 0)
    {
        text.marks.push_back("Label(" + std::to_string(label) + ")");
    }
}

// ----- init -----

RETVAL MakeInit(PLATFORM platform, const Ins& d, CGen4LIRInstruction*& out)
{
    // The size has to be known at creation. Dst(R(10, 2)) gives 2, and a description with no
    // register destination falls back to 1. The description's execution size is not passed on, as
    // this Create has no argument for it.
    const unsigned int size =
        d.regDestinations.empty() ? 1 : unsigned(d.regDestinations[0].registers.size());
    CGen4InitInstruction* instruction = nullptr;
    const RETVAL result = CGen4InitInstruction::Create(
        platform, static_cast<GEN4_INITIL_OPCODE>(d.opcode), size, instruction);
    out = instruction;
    return result;
}

unsigned int InitOpcode(const CGen4LIRInstruction& in)
{
    return static_cast<const CGen4InitInstruction&>(in).GetOpcode();
}

const char* InitName(const CGen4LIRInstruction& in)
{
    // Every opcode other than the flag form prints as INIT.
    return InitOpcode(in) == GEN4_INITIL_OPCODE_FLAG ? "INITFLAG" : "INIT";
}

// ----- label -----

RETVAL MakeLabel(PLATFORM platform, const Ins&, CGen4LIRInstruction*& out)
{
    // Nothing is read from the description here: the label's number is an immediate, which the
    // builder's filling step writes after creation.
    CGen4LabelInstruction* instruction = nullptr;
    const RETVAL result = CGen4LabelInstruction::Create(platform, instruction);
    out = instruction;
    return result;
}

unsigned int LabelOpcode(const CGen4LIRInstruction&)
{
    // Labels have no opcode to read, so a constant stands in, equal to the opcode 0 that the Label
    // shorthand describes them with.
    return 0;
}

const char* LabelName(const CGen4LIRInstruction&)
{
    return "LABEL";
}

// ----- phi -----

RETVAL MakePhi(PLATFORM platform, const Ins& d, CGen4LIRInstruction*& out)
{
    // The source count is fixed at creation, and only sources of the phi's own sort count: flag
    // sources for a flag phi, register sources for the other. Src(R(31)).Src(R(32)) on a register
    // phi gives 2.
    const size_t sources =
        d.opcode == GEN4_SSAIL_OPCODE_FLAG_PHI ? d.flagSources.size() : d.regSources.size();
    CGen4PhiInstruction* instruction = nullptr;
    const RETVAL result =
        CGen4PhiInstruction::Create(platform, static_cast<GEN4_SSAIL_OPCODE>(d.opcode),
                                    unsigned(sources), d.phiRegister, instruction);
    out = instruction;
    return result;
}

unsigned int PhiOpcode(const CGen4LIRInstruction& in)
{
    return static_cast<const CGen4PhiInstruction&>(in).GetOpcode();
}

const char* PhiName(const CGen4LIRInstruction& in)
{
    return PhiOpcode(in) == GEN4_SSAIL_OPCODE_FLAG_PHI ? "PHIFLAG" : "PHI";
}

void PhiMarks(const CGen4LIRInstruction& in, SModifierText& text)
{
    // Printed for every phi, even for register 0, unlike a function's label.
    text.marks.push_back(
        "PhiOf(" +
        std::to_string(static_cast<const CGen4PhiInstruction&>(in).GetPhiVirtualRegister()) + ")");
}

// Tells whether the shorthands give an opcode a label immediate. Only loop ends, breaks and
// continues, in plain and _F form, get one; IF_F, ELSE, ENDIF and LOOP do not.
bool TakesLabel(unsigned int opcode)
{
    return opcode == GEN4_COMMONIL_OPCODE_ENDLOOP || opcode == GEN4_COMMONIL_OPCODE_ENDLOOP_F ||
           opcode == GEN4_COMMONIL_OPCODE_BREAK || opcode == GEN4_COMMONIL_OPCODE_BREAK_F ||
           opcode == GEN4_COMMONIL_OPCODE_CONTINUE || opcode == GEN4_COMMONIL_OPCODE_CONTINUE_F;
}

// The IP-stack sources of a CALL or RET.
Ins& StackSources(Ins& d, unsigned int location, unsigned int size)
{
    // The number of sources depends on the execution size alone, not on the stack size, so a
    // shallow stack still fills every source slot.
    const unsigned int count = d.executionSize == 4
                                   ? CGen4CommonFunctionInstruction::kIPStackSourcesSimd4x2
                                   : CGen4CommonFunctionInstruction::kIPStackSources;
    for (unsigned int k = 0; k < count; ++k)
    {
        // Sources past the end of the stack repeat its last register. Location 20 with size 3 and
        // five sources gives r20, r21, r22, r22, r22. Size 0 is handled apart because size - 1
        // would wrap round in unsigned arithmetic; every source is then the location itself.
        d.Src(R(location + (k < size ? k : (size == 0 ? 0 : size - 1))));
    }
    return d;
}
} // namespace

const SFamily kFlowControlFamily = {GEN4_LIR_INSTRUCTION_TYPE_COMMON_FLOW_CONTROL,
                                    "flow control",
                                    MakeFlowControl,
                                    FlowControlName,
                                    FlowControlOpcode,
                                    FlowControlMarks};
const SFamily kFunctionFamily = {GEN4_LIR_INSTRUCTION_TYPE_COMMON_FUNCTION,
                                 "function",
                                 MakeFunction,
                                 FunctionName,
                                 FunctionOpcode,
                                 FunctionMarks};
// The null last entry is the marks function: these rows supply no marks of their own. The entries
// are positional, so their order must follow the fields of SFamily.
const SFamily kInitFamily = {
    GEN4_LIR_INSTRUCTION_TYPE_INIT, "init", MakeInit, InitName, InitOpcode, nullptr};
const SFamily kLabelFamily = {
    GEN4_LIR_INSTRUCTION_TYPE_LABEL, "label", MakeLabel, LabelName, LabelOpcode, nullptr};
const SFamily kPhiFamily = {
    GEN4_LIR_INSTRUCTION_TYPE_PHI, "phi", MakePhi, PhiName, PhiOpcode, PhiMarks};

Ins Label(unsigned int number)
{
    // The number travels as the immediate, not through the description's label field, which
    // belongs to function instructions.
    return Ins(GEN4_LIR_INSTRUCTION_TYPE_LABEL, 0, 0).Imm(number);
}

Ins Flow(unsigned int opcode, unsigned int executionSize)
{
    return Ins(GEN4_LIR_INSTRUCTION_TYPE_COMMON_FLOW_CONTROL, opcode, executionSize);
}

Ins Flow(unsigned int opcode, unsigned int executionSize, unsigned int label)
{
    Ins d = Flow(opcode, executionSize);
    // A label passed for an opcode that takes none is dropped, so the description keeps the
    // operand shape of that opcode. With BREAK and label 5 the immediate is 5; with ELSE there is
    // none.
    if (TakesLabel(opcode))
    {
        d.Imm(label);
    }
    return d;
}

Ins FlowF(unsigned int opcode, unsigned int flag, const char* swizzle, unsigned int executionSize,
          unsigned int label)
{
    Ins d = Flow(opcode, executionSize);
    // A one-letter swizzle is repeated over the four channels, so "y" becomes 0x55 and the flag is
    // tested in y alone.
    d.FlagSrc(F(flag).Swizzle(swizzle));
    // The opcode decides, not the value: with the default label 0, BREAK_F still gets an immediate
    // of 0, while IF_F gets none.
    if (TakesLabel(opcode))
    {
        d.Imm(label);
    }
    return d;
}

// Two different numbers are involved: function goes into the label field, handed to Create and
// shown as the Label mark, while label becomes the immediate. Call(3, 12, 20, 1) describes five
// sources of r20, immediate 0xC and Label(3).
Ins Call(unsigned int function, unsigned int label, unsigned int stackLocation,
         unsigned int stackSize, unsigned int executionSize)
{
    Ins d(GEN4_LIR_INSTRUCTION_TYPE_COMMON_FUNCTION, GEN4_COMMONIL_OPCODE_CALL, executionSize);
    d.Label(function);
    StackSources(d, stackLocation, stackSize);
    return d.Imm(label);
}

Ins Ret(unsigned int function, unsigned int stackLocation, unsigned int stackSize,
        unsigned int executionSize)
{
    Ins d(GEN4_LIR_INSTRUCTION_TYPE_COMMON_FUNCTION, GEN4_COMMONIL_OPCODE_RET, executionSize);
    d.Label(function);
    StackSources(d, stackLocation, stackSize);
    // RET gets an immediate of 0, which gives it the same operand shape as CALL: the stack sources
    // followed by one immediate.
    return d.Imm(0u);
}

Ins Func(unsigned int function, unsigned int executionSize)
{
    // FUNC is described by its function number alone, with no sources and no immediate.
    return Ins(GEN4_LIR_INSTRUCTION_TYPE_COMMON_FUNCTION, GEN4_COMMONIL_OPCODE_FUNC, executionSize)
        .Label(function);
}

Ins SetIPStack(unsigned int stackLocation, unsigned int executionSize)
{
    // Described with the function kind, though its name comes from the common opcode list. The
    // stack location appears twice, as the source register and as the immediate: SetIPStack(20)
    // gives r20 and #0x14. The label field stays 0, so no Label mark is printed.
    return Ins(GEN4_LIR_INSTRUCTION_TYPE_COMMON_FUNCTION, GEN4_COMMONIL_OPCODE_SETIPSTACK,
               executionSize)
        .Src(R(stackLocation))
        .Imm(stackLocation);
}
} // namespace lirtest
