// CGen4EUDisassembler.h: the EU disassembler, which turns the native instruction a
// CGen4EUInstructionDecoder holds into one line of text (the body of the decoder's Print).
//
// The disassembler is a constant opcode table, a constant table of eight formatters (one per
// instruction shape) and a family of free functions, each appending one fragment of the line to
// a tSTD::CString: the instruction-level fragments (predicate, mnemonic, conditional modifier,
// saturation, execution size, send extras, options) and the operand fragments (destination and
// sources). It keeps no state: every value is read through the decoder's getters, so lines
// for different decoders may be printed at the same time into different strings.
//
// The text is an external format (kernel dumps, test expectations) and is fixed to the byte:
// fragments add no separators of their own; the spacing is the blanks inside their texts (the
// nine-column mnemonic, the trailing blanks of saturation and execution size, the
// four-character type suffix ending every register operand, the leading blank of every
// register source and of the options list). A field value without a text appends "ERROR" in
// its place and the line goes on. Nothing is reported: an append the string cannot hold is
// dropped and the next fragment is appended as usual.
#pragma once

#include <cstdint>

#include "GHAL3D/allocator"
#include "GHAL3D/gen4/isa/CGen4EUInstructionDecoder.h"
#include "tSTD/CString.h"

namespace GHAL3D
{
typedef tSTD::CString<CAllocator> CDisassemblyText;

// One row of the opcode table.
struct DisassemblerOpcodeInfo
{
    const char* Mnemonic;   // null marks the end of the table
    uint32_t OpCode;        // a G4HDL::EU_OPCODE value
    int32_t FormatterIndex; // index into disassemblerFuncs
};

// A formatter, or an instruction-level fragment: appends its text for the decoder's
// instruction, matched to the given row of the opcode table.
typedef void (*DisassemblerFunction)(const CGen4EUInstructionDecoder& decoder,
                                     const DisassemblerOpcodeInfo* row, CDisassemblyText& text);

// 52 rows in ascending opcode order, then one row with a null mnemonic.
constexpr unsigned int DISASSEMBLER_OPCODE_ROWS = 52;
extern const DisassemblerOpcodeInfo opcodeInfoTable[DISASSEMBLER_OPCODE_ROWS + 1];

// Indexed by DisassemblerOpcodeInfo::FormatterIndex.
constexpr unsigned int DISASSEMBLER_FORMATTERS = 8;
extern const DisassemblerFunction disassemblerFuncs[DISASSEMBLER_FORMATTERS];

// The whole line, ended by a line feed: the matching row's formatter, or
// "*** UNKNOWN INSTRUCTION, opcode = N" for an opcode without a row.
void disassembleInstruction(const CGen4EUInstructionDecoder& decoder, CDisassemblyText& text);

// Formatters (index 0 to 7).
void disassembleUnaryInstruction(const CGen4EUInstructionDecoder& decoder,
                                 const DisassemblerOpcodeInfo* row, CDisassemblyText& text);
void disassembleBinaryAccInstruction(const CGen4EUInstructionDecoder& decoder,
                                     const DisassemblerOpcodeInfo* row, CDisassemblyText& text);
void disassembleBinaryInstruction(const CGen4EUInstructionDecoder& decoder,
                                  const DisassemblerOpcodeInfo* row, CDisassemblyText& text);
void disassembleSendInstruction(const CGen4EUInstructionDecoder& decoder,
                                const DisassemblerOpcodeInfo* row, CDisassemblyText& text);
void disassembleBranchInstruction(const CGen4EUInstructionDecoder& decoder,
                                  const DisassemblerOpcodeInfo* row, CDisassemblyText& text);
void disassembleMiscInstruction(const CGen4EUInstructionDecoder& decoder,
                                const DisassemblerOpcodeInfo* row, CDisassemblyText& text);
void disassembleSyncInstruction(const CGen4EUInstructionDecoder& decoder,
                                const DisassemblerOpcodeInfo* row, CDisassemblyText& text);
void disassembleStackInstruction(const CGen4EUInstructionDecoder& decoder,
                                 const DisassemblerOpcodeInfo* row, CDisassemblyText& text);

// Instruction-level fragments.
void disassemblePredicate(const CGen4EUInstructionDecoder& decoder,
                          const DisassemblerOpcodeInfo* row, CDisassemblyText& text);
void disassembleName(const CGen4EUInstructionDecoder& decoder, const DisassemblerOpcodeInfo* row,
                     CDisassemblyText& text);
void disassembleConditionalModifier(const CGen4EUInstructionDecoder& decoder,
                                    const DisassemblerOpcodeInfo* row, CDisassemblyText& text);
// The same codes without the flag register; no formatter uses it.
void disassembleFlowControlConditionalModifier(const CGen4EUInstructionDecoder& decoder,
                                               const DisassemblerOpcodeInfo* row,
                                               CDisassemblyText& text);
// Saturation.
void disassembleInstructionModifier(const CGen4EUInstructionDecoder& decoder,
                                    const DisassemblerOpcodeInfo* row, CDisassemblyText& text);
void disassembleExecutionSize(const CGen4EUInstructionDecoder& decoder,
                              const DisassemblerOpcodeInfo* row, CDisassemblyText& text);
// The first message register of a send.
void disassembleMessageSource(const CGen4EUInstructionDecoder& decoder,
                              const DisassemblerOpcodeInfo* row, CDisassemblyText& text);
// A send's shared function and end-of-thread bit as one byte, on decoders that have it.
void disassembleExtendedMessageDescriptor(const CGen4EUInstructionDecoder& decoder,
                                          const DisassemblerOpcodeInfo* row,
                                          CDisassemblyText& text);
void disassembleInstructionOptions(const CGen4EUInstructionDecoder& decoder,
                                   const DisassemblerOpcodeInfo* row, CDisassemblyText& text);

// Operands. A source index is 0 or 1.
void disassembleDestination(const CGen4EUInstructionDecoder& decoder,
                            const DisassemblerOpcodeInfo* row, CDisassemblyText& text);
void disassembleSource(const CGen4EUInstructionDecoder& decoder, const DisassemblerOpcodeInfo* row,
                       unsigned int i, CDisassemblyText& text);

// Operand fragments.
void disassembleDstRegisterFile(const CGen4EUInstructionDecoder& decoder, CDisassemblyText& text);
void disassembleSrcRegisterFile(const CGen4EUInstructionDecoder& decoder, unsigned int i,
                                CDisassemblyText& text);
void disassembleDstRegisterNumber(const CGen4EUInstructionDecoder& decoder, CDisassemblyText& text);
void disassembleSrcRegisterNumber(const CGen4EUInstructionDecoder& decoder, unsigned int i,
                                  CDisassemblyText& text);
void disassembleDstAddress(const CGen4EUInstructionDecoder& decoder, CDisassemblyText& text);
void disassembleSrcAddress(const CGen4EUInstructionDecoder& decoder, unsigned int i,
                           CDisassemblyText& text);
void disassembleDstRegion(const CGen4EUInstructionDecoder& decoder, CDisassemblyText& text);
void disassembleSrcRegion(const CGen4EUInstructionDecoder& decoder, unsigned int i,
                          CDisassemblyText& text);
void disassembleDstWriteMask(const CGen4EUInstructionDecoder& decoder, CDisassemblyText& text);
void disassembleSrcSwizzle(const CGen4EUInstructionDecoder& decoder, unsigned int i,
                           CDisassemblyText& text);
void disassembleDstRegisterType(const CGen4EUInstructionDecoder& decoder, CDisassemblyText& text);
void disassembleSrcRegisterType(const CGen4EUInstructionDecoder& decoder, unsigned int i,
                                CDisassemblyText& text);
void disassembleSrcModifier(const CGen4EUInstructionDecoder& decoder, unsigned int i,
                            CDisassemblyText& text);
void disassembleSrcImmediate(const CGen4EUInstructionDecoder& decoder, unsigned int i,
                             CDisassemblyText& text);
void disassembleSrcImmediateRegisterType(const CGen4EUInstructionDecoder& decoder, unsigned int i,
                                         CDisassemblyText& text);
void disassembleDstArchitectureRegisterFile(const CGen4EUInstructionDecoder& decoder,
                                            CDisassemblyText& text);
void disassembleSrcArchitectureRegisterFile(const CGen4EUInstructionDecoder& decoder,
                                            unsigned int i, CDisassemblyText& text);
void disassembleDstArchitectureRegisterNumber(const CGen4EUInstructionDecoder& decoder,
                                              CDisassemblyText& text);
void disassembleSrcArchitectureRegisterNumber(const CGen4EUInstructionDecoder& decoder,
                                              unsigned int i, CDisassemblyText& text);
void disassembleDstArchitectureRegisterSubNumber(const CGen4EUInstructionDecoder& decoder,
                                                 CDisassemblyText& text);
void disassembleSrcArchitectureRegisterSubNumber(const CGen4EUInstructionDecoder& decoder,
                                                 unsigned int i, CDisassemblyText& text);
void disassembleDstMaskArchitectureRegister(const CGen4EUInstructionDecoder& decoder,
                                            CDisassemblyText& text);
void disassembleSrcMaskArchitectureRegister(const CGen4EUInstructionDecoder& decoder,
                                            unsigned int i, CDisassemblyText& text);
} // namespace GHAL3D
