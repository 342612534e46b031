// CGen4EUDisassembler.cpp: the disassembly line: opcode table, formatters and the
// instruction-level fragments (predicate, mnemonic, conditional modifier, saturation, execution
// size, send extras, options). The operands are in CGen4EUDisassemblerOperands.cpp.
#include "GHAL3D/gen4/isa/CGen4EUDisassembler.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
enum : int32_t
{
    UNARY = 0,
    BINARY_ACC = 1,
    BINARY = 2,
    SEND = 3,
    BRANCH = 4,
    MISC = 5,
    SYNC = 6,
    STACK = 7,
};
} // namespace

// The rows are checked at compile time below, so the line never indexes past a table.
constexpr DisassemblerOpcodeInfo opcodeInfoTable[DISASSEMBLER_OPCODE_ROWS + 1] = {
    {"illegal", EU_OPCODE_ILLEGAL, MISC},
    {"mov", EU_OPCODE_MOV, UNARY},
    {"sel", EU_OPCODE_SEL, BINARY_ACC},
    {"not", EU_OPCODE_NOT, UNARY},
    {"and", EU_OPCODE_AND, BINARY_ACC},
    {"or", EU_OPCODE_OR, BINARY_ACC},
    {"xor", EU_OPCODE_XOR, BINARY_ACC},
    {"shr", EU_OPCODE_SHR, BINARY_ACC},
    {"shl", EU_OPCODE_SHL, BINARY_ACC},
    {"rsr", EU_OPCODE_RSR, BINARY_ACC},
    {"rsl", EU_OPCODE_RSL, BINARY_ACC},
    {"asr", EU_OPCODE_ASR, BINARY_ACC},
    {"cmp", EU_OPCODE_CMP, BINARY_ACC},
    {"cmpn", EU_OPCODE_CMPN, BINARY_ACC},
    {"jmpi", EU_OPCODE_JMPI, BRANCH},
    {"if", EU_OPCODE_IF, BRANCH},
    {"iff", EU_OPCODE_IFF, BRANCH},
    {"else", EU_OPCODE_ELSE, BRANCH},
    {"endif", EU_OPCODE_ENDIF, BRANCH},
    {"do", EU_OPCODE_DO, MISC},
    {"while", EU_OPCODE_WHILE, BRANCH},
    {"break", EU_OPCODE_BREAK, BRANCH},
    {"cont", EU_OPCODE_CONT, BRANCH},
    {"halt", EU_OPCODE_HALT, BRANCH},
    {"msave", EU_OPCODE_MSAVE, STACK},
    {"mrestore", EU_OPCODE_MRESTORE, STACK},
    {"push", EU_OPCODE_PUSH, STACK},
    {"pop", EU_OPCODE_POP, STACK},
    {"wait", EU_OPCODE_WAIT, SYNC},
    {"send", EU_OPCODE_SEND, SEND},
    {"add", EU_OPCODE_ADD, BINARY_ACC},
    {"mul", EU_OPCODE_MUL, BINARY},
    {"avg", EU_OPCODE_AVG, BINARY_ACC},
    {"frc", EU_OPCODE_FRC, UNARY},
    {"rndu", EU_OPCODE_RNDU, UNARY},
    {"rndd", EU_OPCODE_RNDD, UNARY},
    {"rnde", EU_OPCODE_RNDE, UNARY},
    {"rndz", EU_OPCODE_RNDZ, UNARY},
    {"mac", EU_OPCODE_MAC, BINARY},
    {"mach", EU_OPCODE_MACH, BINARY},
    {"lzd", EU_OPCODE_LZD, UNARY},
    {"sad2", EU_OPCODE_SAD2, BINARY},
    {"sada2", EU_OPCODE_SADA2, BINARY},
    {"dp4", EU_OPCODE_DP4, BINARY},
    {"dph", EU_OPCODE_DPH, BINARY},
    {"dp3", EU_OPCODE_DP3, BINARY},
    {"dp2", EU_OPCODE_DP2, BINARY},
    {"dpa2", EU_OPCODE_DPA2, BINARY},
    {"line", EU_OPCODE_LINE, BINARY},
    {"plane", EU_OPCODE_PLANE, BINARY},
    {"nenop", EU_OPCODE_NENOP, MISC},
    {"nop", EU_OPCODE_NOP, MISC},
    // End of the table; its opcode and formatter are never read.
    {nullptr, EU_OPCODE_NOP, MISC},
};

namespace
{
constexpr bool RowsAreWellFormed()
{
    for (unsigned int r = 0; r < DISASSEMBLER_OPCODE_ROWS; ++r)
    {
        const DisassemblerOpcodeInfo& row = opcodeInfoTable[r];
        if (row.Mnemonic == nullptr || row.OpCode > 127 || row.FormatterIndex < 0 ||
            row.FormatterIndex >= int32_t(DISASSEMBLER_FORMATTERS))
        {
            return false;
        }
        if (r > 0 && opcodeInfoTable[r - 1].OpCode >= row.OpCode)
        {
            return false;
        }
    }
    return opcodeInfoTable[DISASSEMBLER_OPCODE_ROWS].Mnemonic == nullptr;
}
static_assert(RowsAreWellFormed(), "opcode rows: named, ascending, formatter in range, ended");

// The text of a code from a table, or "ERROR" for a code past its end or without a text.
template <unsigned int N> const char* TextOf(const char* const (&texts)[N], unsigned int code)
{
    return code < N && texts[code] != nullptr ? texts[code] : "ERROR";
}

const char* const kPredicateAlign1[] = {
    nullptr,     "xyzw   ) ", "anyv   ) ", "allv   ) ", "any2h  ) ", "all2h  ) ",
    "any4h  ) ", "all4h  ) ", "any8h  ) ", "all8h  ) ", "any16h ) ", "all16h ) ",
};
const char* const kPredicateAlign16[] = {
    nullptr,     "xyzw   ) ", "x      ) ", "y      ) ",
    "z      ) ", "w      ) ", "any4h  ) ", "all4h  ) ",
};
const char* const kConditionalModifier[] = {
    nullptr,      ".z.f0.%u  ", ".nz.f0.%u ", ".g.f0.%u  ", ".ge.f0.%u ",
    ".l.f0.%u  ", ".le.f0.%u ", ".r.f0.%u  ", ".o.f0.%u  ",
};
const char* const kFlowControlConditionalModifier[] = {
    nullptr, ".z  ", ".nz ", ".g  ", ".ge ", ".l  ", ".le ", ".r  ", ".o  ",
};
const char* const kExecutionSize[] = {
    "  (1) ", "  (2) ", "  (4) ", "  (8) ", " (16) ", " (32) ",
};
const char* const kThreadControl[] = {nullptr, ", Atomic", ", Switch"};
const char* const kDependencyControl[] = {nullptr, ", NoDDClr", ", NoDDChk", ", NoDDClr, NoDDChk"};
const char* const kMaskControl[] = {nullptr, ", NoMask", ", NoCMask"};
} // namespace

const DisassemblerFunction disassemblerFuncs[DISASSEMBLER_FORMATTERS] = {
    disassembleUnaryInstruction, disassembleBinaryAccInstruction, disassembleBinaryInstruction,
    disassembleSendInstruction,  disassembleBranchInstruction,    disassembleMiscInstruction,
    disassembleSyncInstruction,  disassembleStackInstruction,
};

void disassembleInstruction(const CGen4EUInstructionDecoder& decoder, CDisassemblyText& text)
{
    const unsigned int opcode = decoder.GetOpCode();
    for (const DisassemblerOpcodeInfo* row = opcodeInfoTable; row->Mnemonic != nullptr; ++row)
    {
        if (row->OpCode == opcode)
        {
            disassemblerFuncs[row->FormatterIndex](decoder, row, text);
            text.Append("\n");
            return;
        }
    }
    text.AppendFormatted("*** UNKNOWN INSTRUCTION, opcode = %u\n", opcode);
}

// Formatters.

void disassembleUnaryInstruction(const CGen4EUInstructionDecoder& decoder,
                                 const DisassemblerOpcodeInfo* row, CDisassemblyText& text)
{
    disassemblePredicate(decoder, row, text);
    disassembleName(decoder, row, text);
    disassembleConditionalModifier(decoder, row, text);
    disassembleInstructionModifier(decoder, row, text);
    disassembleExecutionSize(decoder, row, text);
    disassembleDestination(decoder, row, text);
    disassembleSource(decoder, row, 0, text);
    disassembleInstructionOptions(decoder, row, text);
}

void disassembleBinaryAccInstruction(const CGen4EUInstructionDecoder& decoder,
                                     const DisassemblerOpcodeInfo* row, CDisassemblyText& text)
{
    disassemblePredicate(decoder, row, text);
    disassembleName(decoder, row, text);
    disassembleConditionalModifier(decoder, row, text);
    disassembleInstructionModifier(decoder, row, text);
    disassembleExecutionSize(decoder, row, text);
    disassembleDestination(decoder, row, text);
    disassembleSource(decoder, row, 0, text);
    disassembleSource(decoder, row, 1, text);
    disassembleInstructionOptions(decoder, row, text);
}

// The same text as with an accumulator: the two shapes differ only in the hardware.
void disassembleBinaryInstruction(const CGen4EUInstructionDecoder& decoder,
                                  const DisassemblerOpcodeInfo* row, CDisassemblyText& text)
{
    disassembleBinaryAccInstruction(decoder, row, text);
}

void disassembleSendInstruction(const CGen4EUInstructionDecoder& decoder,
                                const DisassemblerOpcodeInfo* row, CDisassemblyText& text)
{
    disassemblePredicate(decoder, row, text);
    disassembleName(decoder, row, text);
    disassembleInstructionModifier(decoder, row, text);
    disassembleExecutionSize(decoder, row, text);
    disassembleDestination(decoder, row, text);
    if (decoder.HasMessageDestination())
    {
        disassembleMessageSource(decoder, row, text);
    }
    disassembleSource(decoder, row, 0, text);
    disassembleExtendedMessageDescriptor(decoder, row, text);
    disassembleSource(decoder, row, 1, text);
    disassembleInstructionOptions(decoder, row, text);
}

void disassembleBranchInstruction(const CGen4EUInstructionDecoder& decoder,
                                  const DisassemblerOpcodeInfo* row, CDisassemblyText& text)
{
    disassemblePredicate(decoder, row, text);
    disassembleName(decoder, row, text);
    disassembleInstructionModifier(decoder, row, text);
    disassembleExecutionSize(decoder, row, text);
    disassembleDestination(decoder, row, text);
    disassembleSource(decoder, row, 0, text);
    disassembleSource(decoder, row, 1, text);
    disassembleInstructionOptions(decoder, row, text);
}

void disassembleMiscInstruction(const CGen4EUInstructionDecoder& decoder,
                                const DisassemblerOpcodeInfo* row, CDisassemblyText& text)
{
    disassembleName(decoder, row, text);
    disassembleInstructionOptions(decoder, row, text);
}

// A wait has no options list: its line ends with the source.
void disassembleSyncInstruction(const CGen4EUInstructionDecoder& decoder,
                                const DisassemblerOpcodeInfo* row, CDisassemblyText& text)
{
    disassemblePredicate(decoder, row, text);
    disassembleName(decoder, row, text);
    disassembleSource(decoder, row, 0, text);
}

void disassembleStackInstruction(const CGen4EUInstructionDecoder& decoder,
                                 const DisassemblerOpcodeInfo* row, CDisassemblyText& text)
{
    disassembleName(decoder, row, text);
    disassembleInstructionModifier(decoder, row, text);
    disassembleExecutionSize(decoder, row, text);
    disassembleDestination(decoder, row, text);
    disassembleSource(decoder, row, 0, text);
    disassembleInstructionOptions(decoder, row, text);
}

// Instruction-level fragments.

void disassemblePredicate(const CGen4EUInstructionDecoder& decoder, const DisassemblerOpcodeInfo*,
                          CDisassemblyText& text)
{
    const bool align16 = decoder.GetAccessMode() == EU_ACCESS_MODE_ALIGN16;
    const unsigned int control = align16 ? unsigned(decoder.GetPredicateControlAlign16())
                                         : unsigned(decoder.GetPredicateControlAlign1());
    if (control == 0)
    {
        return;
    }
    text.AppendFormatted(decoder.GetPredicateInverse() ? "(-f0.%u." : "(+f0.%u.",
                         decoder.GetFlagRegisterNumber());
    text.Append(align16 ? TextOf(kPredicateAlign16, control) : TextOf(kPredicateAlign1, control));
}

void disassembleName(const CGen4EUInstructionDecoder&, const DisassemblerOpcodeInfo* row,
                     CDisassemblyText& text)
{
    text.AppendFormatted("%9s",
                         row != nullptr && row->Mnemonic != nullptr ? row->Mnemonic : "ERROR");
}

void disassembleConditionalModifier(const CGen4EUInstructionDecoder& decoder,
                                    const DisassemblerOpcodeInfo*, CDisassemblyText& text)
{
    const unsigned int modifier = decoder.GetConditionalModifier();
    if (modifier == 0)
    {
        return;
    }
    if (modifier < sizeof(kConditionalModifier) / sizeof(kConditionalModifier[0]))
    {
        text.AppendFormatted(kConditionalModifier[modifier], decoder.GetFlagRegisterNumber());
    }
    else
    {
        text.Append("ERROR");
    }
}

void disassembleFlowControlConditionalModifier(const CGen4EUInstructionDecoder& decoder,
                                               const DisassemblerOpcodeInfo*,
                                               CDisassemblyText& text)
{
    const unsigned int modifier = decoder.GetConditionalModifier();
    if (modifier != 0)
    {
        text.Append(TextOf(kFlowControlConditionalModifier, modifier));
    }
}

void disassembleInstructionModifier(const CGen4EUInstructionDecoder& decoder,
                                    const DisassemblerOpcodeInfo*, CDisassemblyText& text)
{
    text.Append(decoder.GetInstructionModifier() ? ".sat " : "     ");
}

void disassembleExecutionSize(const CGen4EUInstructionDecoder& decoder,
                              const DisassemblerOpcodeInfo*, CDisassemblyText& text)
{
    text.Append(TextOf(kExecutionSize, decoder.GetExecutionSize()));
}

void disassembleMessageSource(const CGen4EUInstructionDecoder& decoder,
                              const DisassemblerOpcodeInfo*, CDisassemblyText& text)
{
    text.AppendFormatted("m%u", decoder.GetMessageDstRegisterNumber());
}

void disassembleExtendedMessageDescriptor(const CGen4EUInstructionDecoder& decoder,
                                          const DisassemblerOpcodeInfo*, CDisassemblyText& text)
{
    if (!decoder.HasExtendedMessageDescriptor())
    {
        return;
    }
    const unsigned int descriptor =
        decoder.GetSharedFunctionId() | (decoder.GetEndOfThread() ? 0x20u : 0u);
    text.AppendFormatted("0x%02X ", descriptor);
}

void disassembleInstructionOptions(const CGen4EUInstructionDecoder& decoder,
                                   const DisassemblerOpcodeInfo*, CDisassemblyText& text)
{
    text.Append(" {");
    text.Append(decoder.GetAccessMode() == EU_ACCESS_MODE_ALIGN16 ? " Align16" : " Align1");

    // Decoders of this system have no later-generation compression form (SupportsGT is false).
    switch (decoder.GetCompressionControl())
    {
    case EU_COMPRESSION_CONTROL_NONE:
        break;
    case EU_COMPRESSION_CONTROL_SECHALF:
        text.Append(", SecHalf");
        break;
    case EU_COMPRESSION_CONTROL_COMPRESSED:
        text.Append(decoder.IsCompr4CompressionControl() ? ", Compr4" : ", Compr");
        break;
    default:
        text.Append("ERROR");
        break;
    }
    if (decoder.GetCompactionControl())
    {
        text.Append(", Compacted");
    }
    const unsigned int thread = decoder.GetThreadControl();
    if (thread != 0)
    {
        text.Append(TextOf(kThreadControl, thread));
    }
    const unsigned int dependency = decoder.GetDependencyControl();
    if (dependency != 0)
    {
        text.Append(TextOf(kDependencyControl, dependency));
    }
    if (decoder.HasMaskControl())
    {
        const unsigned int mask = decoder.GetMaskControl();
        if (mask != 0)
        {
            text.Append(TextOf(kMaskControl, mask));
        }
    }
    else
    {
        const unsigned int writeEnable = decoder.GetWrEnControl();
        if (writeEnable != 0)
        {
            text.Append(writeEnable == 1 ? ", NoMask" : "ERROR");
        }
    }
    if (decoder.GetDebugControl())
    {
        text.Append(", Breakpoint");
    }
    text.Append(" }");
}
} // namespace GHAL3D
