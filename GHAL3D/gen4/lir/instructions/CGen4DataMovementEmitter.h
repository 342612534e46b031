// CGen4DataMovementEmitter.h: GHAL3D::CGen4DataMovementEmitter, what the conversion routines of
// the data-movement instruction share: the instruction's operands as physical registers, the
// controls its flag byte gives, the building of one EU instruction at a time on the context's
// encoders, the messages' descriptors and header, and the running result of a routine.
//
// A routine builds each instruction on an encoder (Begin, BeginSend, Begin16, then the operand
// setters) and appends it with Emit. The first append that fails ends the routine: every later
// Emit appends nothing, and Result() keeps that failure, so a routine runs on through its
// steps (its loops keep counting) and returns Result() at its end. Without a failure Result()
// is the last append's result (1 when nothing was appended).
//
// Registers: P(r) and Sub(r) are the context's physical register and dword sub-register of a
// raw (allocated) register. The operand setters take the sub-register in dwords and place it
// as an element index of the operand's type, so an operand names the same bytes whatever its
// type (a word operand at dword 4 starts at word 8).
#pragma once

#include <cstdint>

#include "G4HDL/SEUInstruction.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align1.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align16.h"

namespace GHAL3D
{
class CGen4CodeGeneratorContext;
class CGen4CommonDataMovementInstruction;

// The cache values the LIR names (the encoders and descriptor library map them per
// generation).
constexpr DATA_PORT_TARGET_CACHE kDataPortTargetCacheNone = static_cast<DATA_PORT_TARGET_CACHE>(0);
constexpr DATA_PORT_TARGET_CACHE kDataPortTargetCache1 = static_cast<DATA_PORT_TARGET_CACHE>(1);
constexpr DATA_PORT_TARGET_CACHE kDataPortTargetCache2 = static_cast<DATA_PORT_TARGET_CACHE>(2);
constexpr DATA_PORT_TARGET_CACHE kDataPortTargetCache3 = static_cast<DATA_PORT_TARGET_CACHE>(3);

class CGen4DataMovementEmitter
{
public:
    typedef CGen4EUInstructionEncoder_Align1 CAlign1;
    typedef CGen4EUInstructionEncoder_Align16 CAlign16;

    // The stateless binding-table index of scratch space.
    static constexpr unsigned int kScratchBindingTableIndex = 0xFF;

    CGen4DataMovementEmitter(const CGen4CommonDataMovementInstruction& instruction,
                             CGen4CodeGeneratorContext& context);

    // Whether the context has the encoders and the descriptor library the routines use (an
    // initialised kernel library of a family the encoders serve).
    bool IsReady() const;
    RETVAL Result() const { return m_Result; }
    bool Succeeded() const { return (m_Result & 1) != 0; }
    // The routine's answer for a form it does not handle, found after it emitted something:
    // the failure that ended it, else 2.
    RETVAL Unsupported() const { return Succeeded() ? 2 : m_Result; }

    // ----- the instruction -----

    const CGen4CommonDataMovementInstruction& Instruction() const { return m_Instruction; }
    CGen4CodeGeneratorContext& Context() const { return m_Context; }
    unsigned int ExecutionSize() const;
    // 1 under NoMask, else 2 under NoCMask, else 0.
    G4HDL::EU_MASK_CONTROL FlagMask() const;
    // The SecondHalf flag as a compression control (1, else 0).
    G4HDL::EU_COMPRESSION_CONTROL SecondHalf() const;
    // Families 8 and 9 place a send's header in its message register with a move of its own.
    bool HeaderMoveNeeded() const;
    // Work-around byte 15 bit 0x1: scratch writes commit, scratch reads end with a move of the
    // last register they wrote.
    bool ScratchWriteCommit() const;
    // Work-around byte 16 bit 0x4: dual-block reads end with a move of their result to null.
    bool DualReadNullMove() const;

    // ----- registers -----

    unsigned int P(unsigned int raw) const;
    unsigned int Sub(unsigned int raw) const;
    // The first raw register of register source i, of register destination 0, and raw
    // register k of register destination 0.
    unsigned int S(unsigned int i) const;
    unsigned int D() const;
    unsigned int RawDestination(unsigned int k) const;
    // The message register of the sends (the first send payload register).
    unsigned int M() const;

    // ----- building an Align1 instruction -----

    // Init, then the opcode, execution size, compression and mask controls.
    CAlign1& Begin(G4HDL::EU_OPCODE opcode, unsigned int executionSize,
                   G4HDL::EU_COMPRESSION_CONTROL compression, G4HDL::EU_MASK_CONTROL mask);
    // InitSend, then the execution size, the controls and the message register m.
    CAlign1& BeginSend(unsigned int executionSize, G4HDL::EU_COMPRESSION_CONTROL compression,
                       G4HDL::EU_MASK_CONTROL mask);

    void Dst(G4HDL::EU_REGISTER_FILE file, unsigned int reg, unsigned int dwordSub,
             G4HDL::EU_REGISTER_TYPE type);
    void DstGrf(unsigned int raw, G4HDL::EU_REGISTER_TYPE type);
    void DstNull(G4HDL::EU_REGISTER_TYPE type);
    // A write's destination: the header register (register source 0) when writes commit,
    // else null.
    void DstWriteCommit(G4HDL::EU_REGISTER_TYPE type);
    void Src(unsigned int i, G4HDL::EU_REGISTER_FILE file, unsigned int reg, unsigned int dwordSub,
             G4HDL::EU_REGISTER_TYPE type);
    void SrcGrf(unsigned int i, unsigned int raw, G4HDL::EU_REGISTER_TYPE type);
    // Register source `source` of the instruction, raw register k of it: GRF P.(s + component)
    // with region <0;1,0> when the source is replicate-scalar and <0;4,1> when it is
    // replicate-vector (the vector region wins); without `component` the component is left
    // out, without `regions` the default region stays.
    void SrcOperand(unsigned int i, unsigned int source, G4HDL::EU_REGISTER_TYPE type,
                    bool component = true, bool regions = true, unsigned int k = 0);
    void SrcRegion(unsigned int i, unsigned int verticalStride, unsigned int width,
                   unsigned int horizontalStride);
    void SrcImmediate(unsigned int i, uint32_t value, G4HDL::EU_REGISTER_TYPE type);
    // A send's descriptor, the immediate source 1.
    void Descriptor(uint32_t descriptor, G4HDL::EU_REGISTER_TYPE type = G4HDL::EU_REGISTER_TYPE_UD);

    // The message header of a send that reads it from the header register (register source
    // 0): on families 3-7 the send's source 0 is that register; on families 8 and 9 a move of
    // it into m precedes the send (HeaderMove, called before BeginSend), and the send's source
    // 0 is m. With operandForm the header is taken as SrcOperand takes register source 0
    // (its component, in dwords, and its replicate regions).
    void HeaderMove(unsigned int executionSize, G4HDL::EU_REGISTER_TYPE type,
                    bool operandForm = false);
    void HeaderSource(G4HDL::EU_REGISTER_TYPE type, bool operandForm = false);

    // Appends the Align1 instruction being built; nothing once the routine has failed.
    RETVAL Emit();

    // The integer ramp 0 .. 7 in the dwords of GRF reg from dword sub on; with two registers
    // also 8 .. 15 in the next one, written with the second half's channel enables. Mask
    // control from the flags.
    void Ramp(unsigned int reg, unsigned int sub, unsigned int registers);

    // ----- building an Align16 instruction -----

    CAlign16& Begin16(G4HDL::EU_OPCODE opcode, unsigned int executionSize,
                      G4HDL::EU_COMPRESSION_CONTROL compression, G4HDL::EU_MASK_CONTROL mask);
    CAlign16& BeginSend16(unsigned int executionSize, G4HDL::EU_MASK_CONTROL mask);
    // The source's swizzle (a GHAL3D::SShaderSwizzle value) on source i.
    void SrcSwizzle16(unsigned int i, uint32_t swizzle);
    RETVAL Emit16();

    // ----- messages -----

    // The block message control of a count of whole registers: 2 for one, 3 for two, 4 for
    // four; false for any other count.
    static bool BlockControl(unsigned int registers, unsigned int& control);
    // The two widths of a DWord scattered message: eight channels of one register per value,
    // in dwords; or sixteen channels of two registers, compressed moves and a send in words.
    struct SScattered
    {
        unsigned int executionSize;
        G4HDL::EU_COMPRESSION_CONTROL compression; // of the moves that build the message
        unsigned int control;
        G4HDL::EU_REGISTER_TYPE type; // of the send
        unsigned int registers;       // per value
    };
    static SScattered Scattered(bool sixteen);

    // The two offsets of a dual-block message into m+1, one per half of the channels: four
    // dwords each, NoMask.
    void DualOffsets(int64_t first, int64_t second);
    // The encoder's offset adjustment: alignment 0 for block offsets, 1 for DWord offsets.
    uint32_t BlockOffset(int64_t offset) const;
    uint32_t DwordOffset(int64_t offset) const;
    unsigned int ReadDescriptor(unsigned int mlen, unsigned int rlen,
                                G4HDL::EU_DATA_PORT_READ_MESSAGE_TYPE type, unsigned int control,
                                DATA_PORT_TARGET_CACHE cache, unsigned int bindingTableIndex) const;
    // A scratch write: header present, no end of thread, the commit as response length and
    // commit flag.
    unsigned int ScratchWriteDescriptor(unsigned int mlen, bool commit,
                                        G4HDL::EU_DATA_PORT_WRITE_MESSAGE_TYPE type,
                                        unsigned int control) const;

private:
    CGen4DataMovementEmitter(const CGen4DataMovementEmitter&) = delete;
    CGen4DataMovementEmitter& operator=(const CGen4DataMovementEmitter&) = delete;

    RETVAL Append(const G4HDL::SEUInstruction* image);

    const CGen4CommonDataMovementInstruction& m_Instruction;
    CGen4CodeGeneratorContext& m_Context;
    RETVAL m_Result = 1;
};
} // namespace GHAL3D
