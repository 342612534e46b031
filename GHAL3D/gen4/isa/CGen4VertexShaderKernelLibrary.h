// CGen4VertexShaderKernelLibrary.h: GHAL3D::CGen4VertexShaderKernelLibrary, a library of
// instruction emitters for vertex-shader kernels built by hand, one EU instruction per call,
// in the SIMD4x2 form: an Align16 instruction of execution size 8 that works on two vertices at
// once, the first in channels 0 to 3 (the low 16 bytes of every register), the second in
// channels 4 to 7 (the high 16 bytes).
//
// It is a kernel library (without labels) with one emitter per opcode and operand form on
// top. Each emitter fills a native instruction in one of the library's encoders from the
// caller's operand record (SSIMD4InstructionData) or arguments and hands it to one central
// emitter, AddVSKernelInstruction, which
//   - under work-around byte 16 bit 2 keeps a pending-response flag per GRF register written
//     by a send and not read since, and reads such a register (a mov to the null register)
//     before an instruction overwrites it;
//   - under work-around byte 14 bit 7 keeps a pending-write flag per GRF register written and
//     not read since, and reads such a register before a send overwrites it;
//   - appends the instruction through the kernel library's sink;
//   - remembers the destination, write mask, predication and saturation of the last Align16
//     add, mul or mac, whose result is also left in the accumulator.
// The flag tables have one entry per general register the capabilities count (128); a GRF
// operand numbered 128 or above is left out of the bookkeeping.
//
// The role files: CGen4VertexShaderKernelLibrary.cpp (life, the central emitter, the generic
// record forms and the per-opcode ALU emitters), CGen4VertexShaderKernelLibrarySends.cpp
// (message sends), CGen4VertexShaderKernelLibraryMoves.cpp (MRF, flag, address-register and
// indirect moves) and CGen4VertexShaderKernelLibraryFlowControl.cpp (if, else, endif, loops,
// jmpi).
//
// Results: every emitter returns the first failing RETVAL of what it did (an encoder
// creation, a work-around read, the sink), else the sink's result; an emitter of several
// instructions stops at the first failure, and the instructions already added stay. No
// emitter checks its operands: values outside a field are masked to it. A request the library
// has no encoding for (ShrImmUD of a type other than UD and D, a block control without a
// message length) returns 2 and adds nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "G4HDL/EUMessageTypes.h"
#include "G4HDL/S3DHardwareCapabilities.h"
#include "G4HDL/SEUInstruction.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder.h"
#include "GHAL3D/gen4/isa/CGen4KernelLibrary.h"
#include "GHAL3D/gen4/kernels/SKernelProgramRegister.h"

namespace G4HDL
{
// Block sizes of the data-port OWord dual-block messages: 0 one register of response (three
// of payload for a write), 2 four registers of response (six of payload).
enum EU_DATA_PORT_OWORD_DUAL_BLOCK_CONTROL : unsigned int
{
    EU_DATA_PORT_OWORD_DUAL_BLOCK_CONTROL_1OWORD = 0,
    EU_DATA_PORT_OWORD_DUAL_BLOCK_CONTROL_4OWORDS = 2,
};

// Block sizes of the data-port OWord block messages: 0 to 2 read one register, 3 two, 4 four.
enum EU_DATA_PORT_OWORD_BLOCK_CONTROL : unsigned int
{
    EU_DATA_PORT_OWORD_BLOCK_CONTROL_1OWORD_LOW = 0,
    EU_DATA_PORT_OWORD_BLOCK_CONTROL_1OWORD_HIGH = 1,
    EU_DATA_PORT_OWORD_BLOCK_CONTROL_2OWORDS = 2,
    EU_DATA_PORT_OWORD_BLOCK_CONTROL_4OWORDS = 3,
    EU_DATA_PORT_OWORD_BLOCK_CONTROL_8OWORDS = 4,
};
} // namespace G4HDL

namespace GHAL3D
{
// Write mask of every channel: x bit 0, y bit 1, z bit 2, w bit 3.
constexpr unsigned int DST_WRITE_MASK_ALL = 15;

// The null architecture register.
inline constexpr SKernelProgramRegister NULL_REGISTER = {0, 0, 0};
// Stands for an absent register among the register arguments of AddVSKernelInstruction;
// never a GRF register, so the bookkeeping ignores it.
inline constexpr SKernelProgramRegister GRF_REG_NOT_PRESENT = {0, 0xFFFF0000u, 0};

// The operand record of the SIMD4x2 emitters. Immediates travel in place of a register: an
// immediate source 0 in Src0.RegisterFile, an immediate source 1 in Src1.RegisterFile. The
// math saturate, message register and math precision are read by the sends only.
struct SSIMD4InstructionData
{
    SKernelProgramRegister Dst;
    G4HDL::EU_REGISTER_TYPE DstType;
    unsigned int DstWriteMask; // x bit 0, y bit 1, z bit 2, w bit 3
    bool Saturate;

    SKernelProgramRegister Src0;
    G4HDL::EU_REGISTER_TYPE Src0Type;
    unsigned int Src0VerticalStride;  // in elements
    G4HDL::EU_CHANNEL Src0Channel[4]; // the channels read for x, y, z, w
    bool Src0Negate;
    bool Src0Absolute;

    SKernelProgramRegister Src1;
    G4HDL::EU_REGISTER_TYPE Src1Type;
    unsigned int Src1VerticalStride;
    G4HDL::EU_CHANNEL Src1Channel[4];
    bool Src1Negate;
    bool Src1Absolute;

    uint8_t MathSaturate;         // a G4HDL::EU_MATHBOX_SATURATE_CONTROL
    unsigned int MessageRegister; // the first MRF register of a send's payload
    G4HDL::EU_PREDICATE_CONTROL_ALIGN16 PredicateControl;
    bool PredicateInverse;
    unsigned int FlagRegister; // 0 f0.0, 1 f0.1; any other value leaves the bit as it is
    G4HDL::EU_CONDITIONAL_MODIFIER ConditionalModifier;
    G4HDL::EU_MASK_CONTROL MaskControl;
    G4HDL::EU_MATHBOX_PRECISION MathPrecision;
};

static_assert(sizeof(SSIMD4InstructionData) == 132, "the record's fields at their widths");
static_assert(offsetof(SSIMD4InstructionData, Saturate) == 20, "saturate is a byte");
static_assert(offsetof(SSIMD4InstructionData, Src0) == 24, "source 0 follows the destination");
static_assert(offsetof(SSIMD4InstructionData, Src1) == 64, "source 1 follows source 0");
static_assert(offsetof(SSIMD4InstructionData, MathSaturate) == 102, "math saturate is a byte");
static_assert(offsetof(SSIMD4InstructionData, MathPrecision) == 128, "math precision is last");

// GRF r0 as destination and both sources, float types, vertical stride 4, identity swizzles,
// write mask xyzw, and every other field 0.
inline constexpr SSIMD4InstructionData g_cInitSIMD4InstructionData = {
    g_cInitGRFKernelProgramRegister,
    G4HDL::EU_REGISTER_TYPE_F,
    DST_WRITE_MASK_ALL,
    false,
    g_cInitGRFKernelProgramRegister,
    G4HDL::EU_REGISTER_TYPE_F,
    4,
    {G4HDL::EU_CHANNEL_X, G4HDL::EU_CHANNEL_Y, G4HDL::EU_CHANNEL_Z, G4HDL::EU_CHANNEL_W},
    false,
    false,
    g_cInitGRFKernelProgramRegister,
    G4HDL::EU_REGISTER_TYPE_F,
    4,
    {G4HDL::EU_CHANNEL_X, G4HDL::EU_CHANNEL_Y, G4HDL::EU_CHANNEL_Z, G4HDL::EU_CHANNEL_W},
    false,
    false,
    0,
    0,
    G4HDL::EU_PREDICATE_CONTROL_ALIGN16_NONE,
    false,
    0,
    G4HDL::EU_CONDITIONAL_MODIFIER_NONE,
    G4HDL::EU_MASK_CONTROL_NORMAL,
    G4HDL::EU_MATHBOX_PRECISION_FULL,
};

class CGen4VertexShaderKernelLibrary : public CGen4KernelLibrary
{
public:
    // Entries of each flag table: one per general register.
    static constexpr unsigned int kFlagTableSize = 128;

    // Makes a library without labels on the stream (which it acquires) and initialises it: 1
    // and out set; 8 with out null when the object cannot be allocated; the kernel library's
    // Initialize failure (10 for a core family its encoders do not serve, 2 from the
    // descriptor library's factory, 8) with out null and the partly built library released.
    static RETVAL Create(const void* globalData, PLATFORM platform, CKernelStream* stream,
                         const G4HDL::S3DKernelHardwareCapabilities& caps,
                         CGen4VertexShaderKernelLibrary*& out);
    // Drops the caller's reference (destroying the library at the last one) and nulls p.
    static void Delete(CGen4VertexShaderKernelLibrary*& p);

    ~CGen4VertexShaderKernelLibrary() override = default;

    // The kernel library's Initialize. Reset is the kernel library's too: it leaves the flag
    // tables and the last-instruction fields as they are.
    RETVAL Initialize() override;

    // The central emitter. w0 to w3 are the registers the instruction writes (the destination
    // and, for multi-register results, the ones after it), r0 and r1 the registers it reads;
    // GRF_REG_NOT_PRESENT for none. The instruction is the encoder's image, size bytes long.
    // After a failed work-around read the instruction is not added; the flags and the
    // last-instruction fields change only when it was.
    RETVAL AddVSKernelInstruction(G4HDL::EU_OPCODE opcode, const SKernelProgramRegister& w0,
                                  const SKernelProgramRegister& w1,
                                  const SKernelProgramRegister& w2,
                                  const SKernelProgramRegister& w3,
                                  const SKernelProgramRegister& r0,
                                  const SKernelProgramRegister& r1,
                                  const CGen4EUInstructionEncoder* encoder, unsigned int size);

    // The generic record forms. With the saturate flag false the instruction does not
    // saturate whatever the record says; with modifiers false source 0 gets no negate or
    // absolute. RegSIMD4x2 builds in an Align16 encoder of its own, made for the call, so the
    // central emitter can use it for its work-around reads while the library's encoder still
    // holds the instruction being added.
    RETVAL RegSIMD4x2(G4HDL::EU_OPCODE opcode, const SSIMD4InstructionData& data, bool saturate);
    RETVAL RegRegSIMD4x2(G4HDL::EU_OPCODE opcode, const SSIMD4InstructionData& data, bool saturate);
    RETVAL RegImmUDSIMD4x2(G4HDL::EU_OPCODE opcode, const SSIMD4InstructionData& data,
                           bool saturate, bool modifiers);
    RETVAL RegImmFSIMD4x2(G4HDL::EU_OPCODE opcode, const SSIMD4InstructionData& data,
                          bool saturate);
    RETVAL RegImmDSIMD4x2(G4HDL::EU_OPCODE opcode, const SSIMD4InstructionData& data,
                          bool saturate);
    RETVAL ImmUDSIMD4x2(G4HDL::EU_OPCODE opcode, const SSIMD4InstructionData& data);
    RETVAL ImmFSIMD4x2(G4HDL::EU_OPCODE opcode, const SSIMD4InstructionData& data);
    RETVAL ImmDSIMD4x2(G4HDL::EU_OPCODE opcode, const SSIMD4InstructionData& data);

    // One-source ALU emitters.
    RETVAL Mov(const SSIMD4InstructionData& data);
    RETVAL Not(const SSIMD4InstructionData& data);
    RETVAL Frc(const SSIMD4InstructionData& data);
    RETVAL Rndu(const SSIMD4InstructionData& data);
    RETVAL Rndd(const SSIMD4InstructionData& data);
    RETVAL Rnde(const SSIMD4InstructionData& data);
    RETVAL Rndz(const SSIMD4InstructionData& data);
    // Two-source ALU emitters.
    RETVAL Sel(const SSIMD4InstructionData& data);
    RETVAL And(const SSIMD4InstructionData& data);
    RETVAL Or(const SSIMD4InstructionData& data);
    RETVAL Xor(const SSIMD4InstructionData& data);
    RETVAL Cmp(const SSIMD4InstructionData& data);
    RETVAL Add(const SSIMD4InstructionData& data);
    RETVAL Mul(const SSIMD4InstructionData& data);
    RETVAL Mac(const SSIMD4InstructionData& data);
    RETVAL MacH(const SSIMD4InstructionData& data);
    RETVAL Dp4(const SSIMD4InstructionData& data);
    RETVAL Dph(const SSIMD4InstructionData& data);
    RETVAL Dp3(const SSIMD4InstructionData& data);
    RETVAL Dp2(const SSIMD4InstructionData& data);
    // A register and an immediate source 1.
    RETVAL AndImmUD(const SSIMD4InstructionData& data);
    RETVAL OrImmUD(const SSIMD4InstructionData& data);
    RETVAL ShlImmUD(const SSIMD4InstructionData& data);
    RETVAL CmpImmUD(const SSIMD4InstructionData& data);
    RETVAL AddImmUD(const SSIMD4InstructionData& data);
    // By source 0's type: UD without source modifiers, D with the record's; 2 for any other.
    RETVAL ShrImmUD(const SSIMD4InstructionData& data);
    RETVAL CmpImmD(const SSIMD4InstructionData& data);
    RETVAL AddImmD(const SSIMD4InstructionData& data);
    RETVAL SelImmF(const SSIMD4InstructionData& data);
    RETVAL CmpImmF(const SSIMD4InstructionData& data);
    RETVAL AddImmF(const SSIMD4InstructionData& data);
    RETVAL MulImmF(const SSIMD4InstructionData& data);
    RETVAL MacImmF(const SSIMD4InstructionData& data);
    // An immediate source 0.
    RETVAL MovImmUD(const SSIMD4InstructionData& data);
    RETVAL MovImmD(const SSIMD4InstructionData& data);
    RETVAL MovImmF(const SSIMD4InstructionData& data);
    RETVAL MovImmUDExecutionSize4(const SSIMD4InstructionData& data);

    // Sends built from the record (Align16, execution size 8). The record's conditional
    // modifier is replaced by its message register. The written registers (whose
    // pending-response flags the send sets) are the destination and, for two-result and
    // multi-register responses, the registers after it.
    RETVAL SendMathUnitFSIMD4x2(G4HDL::EU_MATHBOX_FUNCTION function, unsigned int mlen,
                                unsigned int rlen, const SSIMD4InstructionData& data);
    RETVAL SendMathUnitIntDivSIMD4x2(G4HDL::EU_MATHBOX_FUNCTION function, unsigned int mlen,
                                     unsigned int rlen, const SSIMD4InstructionData& data);
    RETVAL SendInv(const SSIMD4InstructionData& data);
    RETVAL SendLog(const SSIMD4InstructionData& data);
    RETVAL SendExp(const SSIMD4InstructionData& data);
    RETVAL SendSqrt(const SSIMD4InstructionData& data);
    RETVAL SendRsq(const SSIMD4InstructionData& data);
    RETVAL SendSin(const SSIMD4InstructionData& data);
    RETVAL SendCos(const SSIMD4InstructionData& data);
    RETVAL SendSinCos(const SSIMD4InstructionData& data);
    RETVAL SendPow(const SSIMD4InstructionData& data);
    RETVAL SendIntDivQuotientRemainder(const SSIMD4InstructionData& data);
    RETVAL SendIntDivQuotient(const SSIMD4InstructionData& data);
    RETVAL SendIntDivRemainder(const SSIMD4InstructionData& data);
    // Block controls 0 and 2 only; any other returns 2 and adds nothing.
    RETVAL SendDataPortReadOWordDualBlock(unsigned int bindingTableIndex,
                                          DATA_PORT_TARGET_CACHE target,
                                          G4HDL::EU_DATA_PORT_OWORD_DUAL_BLOCK_CONTROL control,
                                          const SSIMD4InstructionData& data);
    RETVAL
    SendConstantBufferReadOWordDualBlock(unsigned int bindingTableIndex,
                                         DATA_PORT_TARGET_CACHE target,
                                         G4HDL::EU_DATA_PORT_OWORD_DUAL_BLOCK_CONTROL control,
                                         const SSIMD4InstructionData& data);
    RETVAL SendScratchSpaceReadOWordDualBlock(DATA_PORT_TARGET_CACHE target,
                                              G4HDL::EU_DATA_PORT_OWORD_DUAL_BLOCK_CONTROL control,
                                              const SSIMD4InstructionData& data);
    // Response length 1 into a GRF register, 0 into any other file.
    RETVAL
    SendScratchSpaceWriteOWordDualBlock(G4HDL::EU_DATA_PORT_OWORD_DUAL_BLOCK_CONTROL control,
                                        const SSIMD4InstructionData& data, bool b15);
    RETVAL SendSampleSIMD4x2_l_c(unsigned int bindingTableIndex, unsigned int sampler,
                                 G4HDL::EU_SAMPLER_RETURN_FORMAT format,
                                 const SSIMD4InstructionData& data);
    RETVAL SendSample_l(unsigned int bindingTableIndex, unsigned int sampler,
                        G4HDL::EU_SAMPLER_RETURN_FORMAT format, const SSIMD4InstructionData& data);

    // Sends with explicit registers (Align1). Block controls 0 to 4 only; any other returns 2
    // and adds nothing.
    RETVAL SendDataPortReadOWordBlock(unsigned int bindingTableIndex, DATA_PORT_TARGET_CACHE target,
                                      G4HDL::EU_DATA_PORT_OWORD_BLOCK_CONTROL control,
                                      const SKernelProgramRegister& dst,
                                      const SKernelProgramRegister& header,
                                      unsigned int messageRegister);
    RETVAL SendConstantBufferReadOWordBlock(unsigned int bindingTableIndex,
                                            DATA_PORT_TARGET_CACHE target,
                                            G4HDL::EU_DATA_PORT_OWORD_BLOCK_CONTROL control,
                                            const SKernelProgramRegister& dst,
                                            const SKernelProgramRegister& header,
                                            unsigned int messageRegister);
    RETVAL SendSampleSIMD8_l_c(unsigned int bindingTableIndex, unsigned int sampler,
                               G4HDL::EU_SAMPLER_RETURN_FORMAT format,
                               const SKernelProgramRegister& dst, const SKernelProgramRegister& src,
                               unsigned int messageRegister, bool saturate);
    RETVAL SendDataToURB(const SKernelProgramRegister& dst, const SKernelProgramRegister& src,
                         unsigned int mlen, unsigned int rlen, unsigned int offset, bool eot,
                         bool b15, bool b13, unsigned int messageRegister);

    // Moves. MoveDataToMRFRegisters moves GRF firstGRF + i to MRF firstMRF + i for i below
    // count, and always the first one (a count of 0 moves one register).
    RETVAL MoveDataToMRFRegisters(unsigned int firstGRF, unsigned int firstMRF, unsigned int count);
    // mov (1) f0.n:uw value
    RETVAL MoveToFlagSubregister(unsigned int n, unsigned short value, G4HDL::EU_MASK_CONTROL mask);
    RETVAL MoveImmVF(const SKernelProgramRegister& dst, unsigned int imm, bool saturate,
                     G4HDL::EU_PREDICATE_CONTROL_ALIGN1 pred, bool inverse, unsigned int flag,
                     G4HDL::EU_MASK_CONTROL mask);
    RETVAL MoveImmUDFourChannels(const SKernelProgramRegister& dst, unsigned int imm, bool saturate,
                                 G4HDL::EU_PREDICATE_CONTROL_ALIGN1 pred, bool inverse,
                                 unsigned int flag, G4HDL::EU_MASK_CONTROL mask);
    RETVAL MoveImmUDOneChannel(const SKernelProgramRegister& dst, unsigned int imm, bool saturate,
                               G4HDL::EU_PREDICATE_CONTROL_ALIGN1 pred, bool inverse,
                               unsigned int flag, G4HDL::EU_MASK_CONTROL mask);
    // mov (8) dst:ud r[a0.3]<VxH; 4,1>:ud
    RETVAL MoveFromIndirectSrc(const SKernelProgramRegister& dst);
    // Writes src to the GRF locations held in a0.3 (first vertex) and a0.5 (second vertex):
    // f0.n := 0x000F, then two Align16 movs predicated on f0.n, normally and inverted.
    RETVAL MoveToIndirectDst(const SKernelProgramRegister& src, unsigned int n);
    // a0.0 := index * size (per word), a0.0 := the words at GRF byte base + a0.0, and
    // a0.4 += 16 so the second vertex addresses the high half of its register.
    RETVAL SetAddressRegisterToIndexableRegister(unsigned int base, unsigned int size,
                                                 const SKernelProgramRegister& index);

    // Flow control (Align16, execution size 8, between instruction pointers, unless said).
    // The sink fills in the jumps of if, iff, else and break and the while's jump back to its
    // do; a jump given here enters those computations as an addend.
    RETVAL If(G4HDL::EU_PREDICATE_CONTROL_ALIGN16 pred, bool inverse, unsigned int flag);
    RETVAL Iff(G4HDL::EU_PREDICATE_CONTROL_ALIGN16 pred, bool inverse, unsigned int flag);
    RETVAL Break(G4HDL::EU_PREDICATE_CONTROL_ALIGN16 pred, bool inverse, unsigned int flag);
    RETVAL While(G4HDL::EU_PREDICATE_CONTROL_ALIGN16 pred, bool inverse, unsigned int flag,
                 int jump);
    RETVAL Continue(G4HDL::EU_PREDICATE_CONTROL_ALIGN16 pred, bool inverse, unsigned int flag,
                    int jump);
    // For opcode 36 (else) the flag bit is left as it was.
    RETVAL FlowControlSIMD4x2(G4HDL::EU_OPCODE opcode, int jump,
                              G4HDL::EU_PREDICATE_CONTROL_ALIGN16 pred, bool inverse,
                              unsigned int flag);
    // Never predicated; pops one mask-stack entry.
    RETVAL Else();
    // Between null registers; pops one mask-stack entry.
    RETVAL Endif();
    RETVAL Do();
    RETVAL Nop();
    // Align1, one channel: ip += jump, counted from the next instruction.
    RETVAL Jmpi(short jump, G4HDL::EU_PREDICATE_CONTROL_ALIGN1 pred, bool inverse,
                unsigned int flag);

    // Queries.
    unsigned int GetIfDepth() const { return m_IfDepth; }
    unsigned int GetLoopDepth() const { return m_LoopDepth; }
    bool IsPredicated(G4HDL::EU_PREDICATE_CONTROL_ALIGN16 control) const { return control != 0; }
    unsigned int GetLastInstrDstRegisterFile() const { return m_LastDstRegisterFile; }
    unsigned int GetLastInstrDstRegisterNum() const { return m_LastDstRegisterNumber; }
    unsigned int GetLastInstrDstWriteMask() const { return m_LastDstWriteMask; }
    bool LastInstrAlign16ImplicitWriteToAccum() const { return m_LastAlign16AccumulatorWrite; }
    bool GetLastInstructionPredicationEnable() const { return m_LastPredication; }
    bool GetLastInstructionDstSaturateEnable() const { return m_LastSaturate; }
    // The flags of GRF register number; false for a number of 128 or above.
    bool HasPendingWrite(unsigned int number) const;
    bool HasPendingResponse(unsigned int number) const;

private:
    CGen4VertexShaderKernelLibrary(const void* globalData, PLATFORM platform, CKernelStream* stream,
                                   const G4HDL::S3DKernelHardwareCapabilities& caps);

    // Whether the operand is a GRF register the flag tables hold.
    static bool IsTrackedGRF(const SKernelProgramRegister& r);
    static G4HDL::EU_REGISTER_FILE FileOf(const SKernelProgramRegister& r)
    {
        return static_cast<G4HDL::EU_REGISTER_FILE>(r.RegisterFile);
    }
    // A mov of the register to the null register, through the central emitter.
    RETVAL WorkAroundRead(const SKernelProgramRegister& r);
    // The record's execution controls: execution size, opcode, conditional modifier,
    // predicate control and inverse, flag sub-register and mask control.
    static void EncodeRecordControls(CGen4EUInstructionEncoder_Align16& encoder,
                                     G4HDL::EU_OPCODE opcode, unsigned int channels,
                                     const SSIMD4InstructionData& data);
    // The record's destination and write mask; the saturate bit from the record when saturate
    // is set.
    static void EncodeRecordDestination(CGen4EUInstructionEncoder_Align16& encoder,
                                        const SSIMD4InstructionData& data, bool saturate);
    // A register source i from the record; negate and absolute when modifiers is set.
    static void EncodeRecordSource(CGen4EUInstructionEncoder_Align16& encoder, unsigned int i,
                                   const SSIMD4InstructionData& data, bool modifiers);
    RETVAL RegImmSIMD4x2(G4HDL::EU_OPCODE opcode, const SSIMD4InstructionData& data,
                         G4HDL::EU_REGISTER_TYPE immediateType, bool saturate, bool modifiers);
    RETVAL ImmSIMD4x2(G4HDL::EU_OPCODE opcode, const SSIMD4InstructionData& data,
                      G4HDL::EU_REGISTER_TYPE immediateType, unsigned int channels);

    // A send from the record, in two halves around the caller's choice of shared function:
    // the first starts the image (execution controls and the message register), the second
    // adds the destination, source 0 and the descriptor and hands the send on, written
    // registers the destination and the written - 1 registers after it, r0 source 0.
    CGen4EUInstructionEncoder_Align16& StartRecordSend(const SSIMD4InstructionData& data);
    RETVAL FinishRecordSend(const SSIMD4InstructionData& data, unsigned int descriptor,
                            bool saturate, bool modifiers, unsigned int written);
    RETVAL SendOWordDualBlockRead(unsigned int bindingTableIndex, DATA_PORT_TARGET_CACHE target,
                                  G4HDL::EU_DATA_PORT_OWORD_DUAL_BLOCK_CONTROL control,
                                  const SSIMD4InstructionData& data);
    RETVAL MoveImmediate(const SKernelProgramRegister& dst, unsigned int imm, bool saturate,
                         G4HDL::EU_PREDICATE_CONTROL_ALIGN1 pred, bool inverse, unsigned int flag,
                         G4HDL::EU_MASK_CONTROL mask, unsigned int channels,
                         G4HDL::EU_REGISTER_TYPE type, G4HDL::EU_REGISTER_TYPE immediateType);
    // Align16 flow control between instruction pointers.
    RETVAL FlowControl(G4HDL::EU_OPCODE opcode, uint32_t d3,
                       G4HDL::EU_PREDICATE_CONTROL_ALIGN16 pred, bool inverse, unsigned int flag);
    // The Init image with only the opcode and execution size 8 changed.
    RETVAL AddBareAlign16(G4HDL::EU_OPCODE opcode);
    // An instruction that names no register to the central emitter.
    RETVAL AddWithoutRegisters(G4HDL::EU_OPCODE opcode, const CGen4EUInstructionEncoder* encoder);

    bool m_PendingWrite[kFlagTableSize] = {};
    bool m_PendingResponse[kFlagTableSize] = {};
    unsigned int m_LastDstRegisterFile = G4HDL::EU_REGISTER_FILE_GRF;
    unsigned int m_LastDstRegisterNumber = 0;
    unsigned int m_LastDstWriteMask = DST_WRITE_MASK_ALL;
    bool m_LastAlign16AccumulatorWrite = false;
    bool m_LastPredication = false;
    bool m_LastSaturate = false;
};
} // namespace GHAL3D
