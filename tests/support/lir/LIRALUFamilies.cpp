// LIRALUFamilies.cpp: making, naming and marking channel-parallel and channel-serial ALU
// instructions for the LIR builder and dump.
#include "support/lir/LIRALUFamilies.h"

#include "GHAL3D/gen4/lir/instructions/CGen4CPALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSALUInstruction.h"
#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRFamilyHelpers.h"

using namespace GHAL3D;

namespace lirtest
{
namespace
{
// Mnemonics indexed by opcode; null where the opcode has no layout.
// clang-format off
const char* const kCPNames[] = {
    "MOV_I",   "VFMOV_I", "FTOI",    "ITOF",    "FTOU",    "UTOF",     "MOV",     "FMOV",
    "FCOS",    "FEXP2",   "FFRC",    "FLOG2",   "FRCP",    "FACOS",    "FATAN",   "FRNDD",
    "FRNDE",   "FRNDZ",   "FRNDU",   "FRSQ",    "FSIN",    "FSQRT",    "NOT",     nullptr,
    nullptr,   nullptr,   nullptr,   nullptr,   "FADD_I",  "VFADD_I",  "FMUL_I",  "VFMUL_I",
    nullptr,   nullptr,   "ADD_I",   "UADD_I",  "INTMUL_I", "UINTMUL_I", "MUL_I", "UMUL_I",
    "OR_I",    "AND_I",   "XOR_I",   nullptr,   nullptr,   nullptr,    nullptr,   "AND",
    "OR",      "ASR",     "SHL",     "SHR",     "XOR",     "FADD",     "FMUL",    "FPOW",
    "ADD",     "FDP2",    "FDP3",    "FDP4",    "INTMUL",  "UINTMUL",  "IDIV",    "IREM",
    "UDIV",    "UREM",    "UMUL",    "FSINCOS", "FMAD_II", "MAD_II",   "UMAD_II", "FMAD_IR",
    "FMAD_RI", "MAD_IR",  "MAD_RI",  "UMAD_IR", "UMAD_RI", "FSEL_I",   "SEL_I",   "USEL_I",
    "FMAD",    "MAD",     "UMAD",    "FSEL",    "SEL",     "USEL",
};
// clang-format on

// clang-format off
const char* const kCSNames[] = {
    "MOV_I",   "FTOI",    "ITOF",    "FTOU",    "UTOF",    "MOV",     "FMOV",    "FCOS",
    "FEXP2",   "FFRC",    "FLOG2",   "FRCP",    "FRNDE",   "FRNDD",   "FRNDU",   "FRNDZ",
    "FRSQ",    "FSIN",    "FACOS",   "FATAN",   "FSQRT",   "GRADIENT_X", "GRADIENT_Y", "NOT",
    nullptr,   nullptr,   nullptr,   nullptr,   "FADD_I",  "FMUL_I",  nullptr,   nullptr,
    "AND_I",   "OR_I",    "XOR_I",   "ADD_I",   "MUL_I",   "UMUL_I",  nullptr,   nullptr,
    nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,
    nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   "AND",     "OR",      "ASR",
    "SHL",     "SHR",     "XOR",     "FADD",    "FMUL",    "FPOW",    "ADD",     "INTMUL",
    "UINTMUL", "IDIV",    "IREM",    "UDIV",    "UREM",    nullptr,   "FMAD_II", "MAD_II",
    "UMAD_II", "FMAD_IR", "FMAD_RI", "MAD_IR",  "MAD_RI",  "UMAD_IR", "UMAD_RI", "FSEL_I",
    "SEL_I",   "USEL_I",  "FMAD",    "MAD",     "MAD_32",  "UMAD",    "FDP3",    "FDP4",
    "FSEL",    "SEL",     "USEL",
};

// Null both for an opcode past the table's end and for a gap inside it, so a caller has one case
// to handle for an opcode without a mnemonic.
const char* CSName(unsigned int op)
{
    return op < sizeof(kCSNames) / sizeof(kCSNames[0]) ? kCSNames[op] : nullptr;
}

// clang-format on
bool IsCPSelect(unsigned int op)
{
    // Two range tests, for the immediate and the plain forms; they hold only while FSEL, SEL and
    // USEL stay next to each other in the opcode enumeration, as they do in the name table above.
    return (op >= GEN4_CPIL_OPCODE_FSEL_I && op <= GEN4_CPIL_OPCODE_USEL_I) ||
           (op >= GEN4_CPIL_OPCODE_FSEL && op <= GEN4_CPIL_OPCODE_USEL);
}

bool IsCSSelect(unsigned int op)
{
    return (op >= GEN4_CSIL_OPCODE_FSEL_I && op <= GEN4_CSIL_OPCODE_USEL_I) ||
           (op >= GEN4_CSIL_OPCODE_FSEL && op <= GEN4_CSIL_OPCODE_USEL);
}

// A size set in the description wins, then that of register destination 0. An instruction that
// writes no register, such as one with only a flag destination, gets 1, because there is no
// operand to measure.
unsigned int SizeFor(const Ins& d)
{
    return d.size != 0 ? d.size : d.regDestinations.empty() ? 1 : OperandSize(d.regDestinations, 0);
}

RETVAL MakeCPALU(PLATFORM platform, const Ins& d, CGen4LIRInstruction*& out)
{
    CGen4CPALUInstruction* in = nullptr;
    // A select reads its flag to choose between its sources, so a flag source there must not make
    // the instruction predicated; for other opcodes a flag source can only be the predicate.
    const bool predicated = !d.flagSources.empty() && !IsCPSelect(d.opcode);
    // The arc functions' destination is their ten-register scratch area whatever the
    // register size, which sizes their payload alone.
    const bool arc = d.opcode == GEN4_CPIL_OPCODE_FACOS || d.opcode == GEN4_CPIL_OPCODE_FATAN;
    // Without this case a ten-register scratch destination would give a register size of 10
    // instead of 1. A size set in the description still goes through SizeFor and is kept.
    const unsigned int size = arc && d.size == 0 ? 1 : SizeFor(d);
    const RETVAL result =
        CGen4CPALUInstruction::Create(platform, static_cast<GEN4_CPIL_OPCODE>(d.opcode),
                                      d.executionSize, size, predicated, in);
    // Create can leave the pointer null, and then there is nothing to set modifiers on; its result
    // is still returned, so the caller sees both the null and the code.
    if (in != nullptr)
    {
        ApplySourceModifiers(*in, d, CGen4CPALUInstruction::kNumSourceModifiers);
        ApplyResultModifiers(*in, d, CGen4CPALUInstruction::kNumDestinationModifiers);
    }
    out = in;
    return result;
}

RETVAL MakeCSALU(PLATFORM platform, const Ins& d, CGen4LIRInstruction*& out)
{
    CGen4CSALUInstruction* in = nullptr;
    const bool predicated = !d.flagSources.empty() && !IsCSSelect(d.opcode);
    // The arc functions' destination holds their scratch registers after the result, so their
    // source gives the register size.
    const bool arc = d.opcode == GEN4_CSIL_OPCODE_FACOS || d.opcode == GEN4_CSIL_OPCODE_FATAN;
    // For an arc function whose source is one register and whose destination also spans scratch
    // registers, this gives 1, where SizeFor would count the whole destination. With no register
    // source to measure it falls back to SizeFor.
    const unsigned int size =
        arc && d.size == 0 && !d.regSources.empty() ? OperandSize(d.regSources, 0) : SizeFor(d);
    const RETVAL result =
        CGen4CSALUInstruction::Create(platform, static_cast<GEN4_CSIL_OPCODE>(d.opcode),
                                      d.executionSize, size, predicated, in);
    if (in != nullptr)
    {
        ApplySourceModifiers(*in, d, CGen4CSALUInstruction::kNumSourceModifiers);
        ApplyResultModifiers(*in, d, CGen4CSALUInstruction::kNumDestinationModifiers);
    }
    out = in;
    return result;
}

// The cast is unchecked: the instruction must already be known to be a channel-parallel ALU one,
// which holds when the function is reached through the row of that kind below.
unsigned int CPALUOpcode(const CGen4LIRInstruction& in)
{
    return static_cast<const CGen4CPALUInstruction&>(in).GetOpcode();
}

// Used for both channel-serial rows, so instructions of either kind must be of this one class.
unsigned int CSALUOpcode(const CGen4LIRInstruction& in)
{
    return static_cast<const CGen4CSALUInstruction&>(in).GetOpcode();
}

const char* CPALUName(const CGen4LIRInstruction& in)
{
    const unsigned int op = CPALUOpcode(in);
    // The bound is tested before the table is read, because the opcode comes from the instruction
    // and may lie past the last named entry.
    return op < sizeof(kCPNames) / sizeof(kCPNames[0]) ? kCPNames[op] : nullptr;
}

const char* CSALUName(const CGen4LIRInstruction& in)
{
    return CSName(CSALUOpcode(in));
}

void CPALUModifiers(const CGen4LIRInstruction& in, SModifierText& text)
{
    const CGen4CPALUInstruction& alu = static_cast<const CGen4CPALUInstruction&>(in);
    DescribeSourceModifiers(alu, text);
    DescribeResultModifiers(alu, CGen4CPALUInstruction::kNumDestinationModifiers, text);
}

void CSALUModifiers(const CGen4LIRInstruction& in, SModifierText& text)
{
    const CGen4CSALUInstruction& alu = static_cast<const CGen4CSALUInstruction&>(in);
    DescribeSourceModifiers(alu, text);
    DescribeResultModifiers(alu, CGen4CSALUInstruction::kNumDestinationModifiers, text);
}
} // namespace

// The initialiser is positional: kind, label, then the functions that make, name, number and
// describe an instruction. The order has to follow SFamily's fields.
const SFamily kCPALUFamily = {GEN4_LIR_INSTRUCTION_TYPE_CP_ALU,
                              "channel-parallel ALU",
                              MakeCPALU,
                              CPALUName,
                              CPALUOpcode,
                              CPALUModifiers};
const SFamily kCSALUFamily = {GEN4_LIR_INSTRUCTION_TYPE_CS_ALU,
                              "channel-serial ALU",
                              MakeCSALU,
                              CSALUName,
                              CSALUOpcode,
                              CSALUModifiers};
// Differs from the row above in kind and label alone. MakeCSALU hands Create the opcode but not
// the kind, so a description filed under this row has to carry an opcode that belongs to it.
const SFamily kCSALU2Family = {GEN4_LIR_INSTRUCTION_TYPE_CS_ALU2,
                               "channel-serial ALU (arc)",
                               MakeCSALU,
                               CSALUName,
                               CSALUOpcode,
                               CSALUModifiers};
} // namespace lirtest
