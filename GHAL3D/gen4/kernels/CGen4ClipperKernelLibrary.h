// CGen4ClipperKernelLibrary.h: GHAL3D::CGen4ClipperKernelLibrary, the instruction library of
// the clipper kernel program: a kernel library that adds one function (an idiom) per
// instruction form the clipper emits.
//
// Every idiom builds one instruction in the library's Align1 encoder (the three swizzled
// idioms in its Align16 encoder) and appends it through CGen4KernelLibrary::AddInstruction,
// whose result word it returns. The common skeleton: Init; opcode; mask control 1 (the
// instruction writes every channel of its execution size whatever the dispatch mask; the
// flow-control idioms and the URB sends keep 0); destination (file, type, number, element
// in bytes, horizontal stride 1, direct); sources; execution size; conditional modifier where
// the idiom takes one; the option bits (CKLHandleFlags), unless the idiom says otherwise.
//
// Operands: SKernelProgramRegister values. In the idioms whose name contains Indirect the
// destination and source 0 come with a signed byte offset: the address register
// {architecture, 16, k} there means the GRF location held in a0.k plus that offset
// (register-indirect addressing, a 10-bit offset in Align1, 16-byte units in Align16); any
// other operand is direct and its offset is not used. Source 1 is always direct.
// Source regions: <0;1,0> for one channel, <n;n,1> for n channels, unless an idiom says
// otherwise. An execution size other than 1, 2, 4, 8, 16 or 32 gives one channel.
// Immediates fill the instruction's last dword; they are source 1 unless said otherwise.
//
// The message idioms take their descriptors from the library's message-descriptor library:
// InvertValue sends to the math box (function 1, the reciprocal); SendFFSync, GetURBHandle and
// WriteURBData send to the URB from the send template, 8 channels, the null register as
// source 0 and message register 2 as the first message register.
//
// The clipper program owns one library, made on the program's own instruction stream, and
// emits its whole kernel through it. Arguments are not validated; an idiom fails only when
// the sink refuses or cannot store the instruction.
#pragma once

#include "GHAL3D/SVector4.h"
#include "GHAL3D/gen4/isa/CGen4KernelLibrary.h"
#include "GHAL3D/gen4/kernels/CKLHandleFlags.h"
#include "GHAL3D/gen4/kernels/SKernelProgramRegister.h"
#include "GHAL3D/shader/SShaderToken.h"

namespace GHAL3D
{
class CGen4EUInstructionEncoder_Align1;
class CGen4EUInstructionEncoder_Align16;

class CGen4ClipperKernelLibrary : public CGen4KernelLibrary
{
public:
    // Makes the library on the stream (labels on), holding the caller's reference in out, and
    // runs Initialize; 8 when memory runs out, otherwise Initialize's result (10 for a family
    // without encoders). On failure out is null.
    static RETVAL Create(const void* globalData, PLATFORM platform, CKernelStream* stream,
                         const G4HDL::S3DKernelHardwareCapabilities& caps,
                         CGen4ClipperKernelLibrary*& out);
    // Drops the caller's reference and nulls p.
    static void Delete(CGen4ClipperKernelLibrary*& p);

    CGen4ClipperKernelLibrary(const void* globalData, PLATFORM platform, CKernelStream* stream,
                              const G4HDL::S3DKernelHardwareCapabilities& caps);
    ~CGen4ClipperKernelLibrary() override = default;

    // The kernel library's Initialize.
    RETVAL Initialize() override;

    // The program's labels (RecordLabel) are resolved once its kernel is complete, without a
    // code-generator context.
    using CGen4KernelLibrary::ResolveLabels;
    RETVAL ResolveLabels() { return CGen4KernelLibrary::ResolveLabels(nullptr); }

    // Moves. T is unsigned int (ud) or float (f).
    template <class T>
    RETVAL InsMove(const SKernelProgramRegister& dst, const SKernelProgramRegister& src,
                   unsigned int executionSize, unsigned int options);
    RETVAL InsMoveImmediate(const SKernelProgramRegister& dst, unsigned int value,
                            unsigned int executionSize, unsigned int options);
    // Source 0 a packed-vector (V) immediate; the destination has the given type. The option
    // bits are not applied.
    RETVAL InsMoveVectorImmediate(const SKernelProgramRegister& dst, unsigned int value,
                                  unsigned int executionSize, G4HDL::EU_REGISTER_TYPE dstType,
                                  unsigned int options);
    template <class T>
    RETVAL InsMoveIndirect(const SKernelProgramRegister& dst, int dstOffset,
                           const SKernelProgramRegister& src, int srcOffset,
                           unsigned int executionSize, unsigned int options);
    RETVAL InsMoveImmediateIndirect(const SKernelProgramRegister& dst, int dstOffset,
                                    unsigned int value, unsigned int executionSize,
                                    unsigned int options);

    // Additions. InsAdd works on uw; InsAddImmediate on uw (unsigned short) or d (int), with
    // the conditional modifier written only under CKL_CONDITIONAL_MODIFIER; the indirect forms
    // on f, InsAddIndirect2Step with source 1 read in pairs (region <1;2,0>).
    RETVAL InsAdd(const SKernelProgramRegister& dst, const SKernelProgramRegister& src0,
                  const SKernelProgramRegister& src1, unsigned int executionSize,
                  unsigned int options);
    template <class T>
    RETVAL InsAddImmediate(const SKernelProgramRegister& dst, const SKernelProgramRegister& src,
                           T value, unsigned int executionSize, unsigned int options,
                           G4HDL::EU_CONDITIONAL_MODIFIER cond);
    RETVAL InsAddIndirect(const SKernelProgramRegister& dst, int dstOffset,
                          const SKernelProgramRegister& src0, int src0Offset,
                          const SKernelProgramRegister& src1, unsigned int executionSize,
                          unsigned int options);
    RETVAL InsAddIndirect2Step(const SKernelProgramRegister& dst, int dstOffset,
                               const SKernelProgramRegister& src0, int src0Offset,
                               const SKernelProgramRegister& src1, unsigned int executionSize,
                               unsigned int options);

    // Multiplications on f (the indirect forms; options are not applied, the scalar form reads
    // one element of source 1 for every channel) and on uw with a 16-bit immediate.
    RETVAL InsMultiplyIndirect(const SKernelProgramRegister& dst, int dstOffset,
                               const SKernelProgramRegister& src0, int src0Offset,
                               const SKernelProgramRegister& src1, unsigned int executionSize,
                               unsigned int options);
    RETVAL InsMultiplyIndirectScalar(const SKernelProgramRegister& dst, int dstOffset,
                                     const SKernelProgramRegister& src0, int src0Offset,
                                     const SKernelProgramRegister& src1, unsigned int executionSize,
                                     unsigned int options);
    RETVAL InsMultiplyImmediate(const SKernelProgramRegister& dst,
                                const SKernelProgramRegister& src, unsigned short value,
                                unsigned int executionSize);

    // Logic on ud. The conditional modifier is written only under CKL_CONDITIONAL_MODIFIER.
    // InsOr reads one element of each source (regions <0;1,0>) and applies no options.
    RETVAL InsAnd(const SKernelProgramRegister& dst, const SKernelProgramRegister& src0,
                  const SKernelProgramRegister& src1, unsigned int executionSize,
                  unsigned int options, G4HDL::EU_CONDITIONAL_MODIFIER cond);
    RETVAL InsAndImmediate(const SKernelProgramRegister& dst, const SKernelProgramRegister& src,
                           unsigned int value, unsigned int executionSize, unsigned int options,
                           G4HDL::EU_CONDITIONAL_MODIFIER cond);
    RETVAL InsOr(const SKernelProgramRegister& dst, const SKernelProgramRegister& src0,
                 const SKernelProgramRegister& src1, unsigned int executionSize,
                 unsigned int options);
    RETVAL InsOrImmediate(const SKernelProgramRegister& dst, const SKernelProgramRegister& src,
                          unsigned int value, unsigned int executionSize, unsigned int options);
    RETVAL InsXorImmediate(const SKernelProgramRegister& dst, const SKernelProgramRegister& src,
                           unsigned int value, unsigned int executionSize, unsigned int options,
                           G4HDL::EU_CONDITIONAL_MODIFIER cond);
    RETVAL InsShiftLeftImmediate(const SKernelProgramRegister& dst,
                                 const SKernelProgramRegister& src, unsigned int count,
                                 unsigned int executionSize, unsigned int options,
                                 G4HDL::EU_CONDITIONAL_MODIFIER cond);
    RETVAL InsShiftRightImmediate(const SKernelProgramRegister& dst,
                                  const SKernelProgramRegister& src, unsigned int count,
                                  unsigned int executionSize, unsigned int options,
                                  G4HDL::EU_CONDITIONAL_MODIFIER cond);

    // Compares with an immediate; the conditional modifier is always written. T is unsigned
    // int (ud) or float (f); the indirect form is float only.
    template <class T>
    RETVAL InsCompareImmediate(const SKernelProgramRegister& dst, const SKernelProgramRegister& src,
                               T value, unsigned int executionSize,
                               G4HDL::EU_CONDITIONAL_MODIFIER cond, unsigned int options);
    template <class T>
    RETVAL InsCompareImmediateIndirect(const SKernelProgramRegister& dst, int dstOffset,
                                       const SKernelProgramRegister& src, int srcOffset, T value,
                                       unsigned int executionSize,
                                       G4HDL::EU_CONDITIONAL_MODIFIER cond, unsigned int options);

    // sel on uw, always predicated on f0.0 (normal), one element of each source; the option
    // bits are not applied.
    template <class T>
    RETVAL InsSelect(const SKernelProgramRegister& dst, const SKernelProgramRegister& src0,
                     const SKernelProgramRegister& src1, unsigned int executionSize,
                     unsigned int options);

    // Flow control, one channel, mask control 0, the instruction pointer as destination and
    // source 0. InsJump: jmpi to the label (its id in the immediate until labels are
    // resolved), with the option bits (the predicate decides whether it is taken). InsIf and
    // InsIff: always predicated ("normal"; inverted under CKL_PREDICATE_INVERSE), no other
    // option. InsElse: no predicate, the flag sub-register bit set, options unused. InsEndIf:
    // no operands, destination horizontal-stride field at its highest code.
    RETVAL InsJump(unsigned int labelId, unsigned int options);
    RETVAL InsIf(unsigned int options);
    RETVAL InsIff(unsigned int options);
    RETVAL InsElse(unsigned int options);
    RETVAL InsEndIf();

    // Align16, four channels, f: the destination has a write mask, the sources swizzles; a
    // direct operand with element 4 or more addresses the upper half of its register. Only
    // CKL_SRC0_NEGATE and CKL_SRC1_NEGATE are applied. mac adds the accumulator.
    RETVAL InsAddIndirectSwizzled(const SKernelProgramRegister& dst, SShaderWriteMask writeMask,
                                  int dstOffset, const SKernelProgramRegister& src0,
                                  const SVector4<G4HDL::EU_CHANNEL>& src0Swizzle, int src0Offset,
                                  const SKernelProgramRegister& src1,
                                  const SVector4<G4HDL::EU_CHANNEL>& src1Swizzle,
                                  unsigned int options);
    RETVAL InsMultiplyIndirectSwizzled(const SKernelProgramRegister& dst,
                                       SShaderWriteMask writeMask, int dstOffset,
                                       const SKernelProgramRegister& src0,
                                       const SVector4<G4HDL::EU_CHANNEL>& src0Swizzle,
                                       int src0Offset, const SKernelProgramRegister& src1,
                                       const SVector4<G4HDL::EU_CHANNEL>& src1Swizzle,
                                       unsigned int options);
    RETVAL InsMultiplyAddIndirectSwizzled(const SKernelProgramRegister& dst,
                                          SShaderWriteMask writeMask, int dstOffset,
                                          const SKernelProgramRegister& src0,
                                          const SVector4<G4HDL::EU_CHANNEL>& src0Swizzle,
                                          int src0Offset, const SKernelProgramRegister& src1,
                                          const SVector4<G4HDL::EU_CHANNEL>& src1Swizzle,
                                          unsigned int options);

    // Messages. InvertValue: the reciprocal of src into dst through the math box (message
    // register 1, one register each way). SendFFSync: the fixed-function synchronisation
    // message, whose reply (a URB handle) comes back in header, or which ends the thread
    // (null destination, no reply, no allocation). GetURBHandle: a URB write that only
    // allocates; the new handle comes back in header. WriteURBData: the header and rows data
    // rows at URB offset offset: writeOnly sends them without completing the entry; otherwise
    // endOfThread completes the entry and ends the thread, and without it the entry is
    // completed, marked used and the next handle allocated into header. The destination is
    // the null register whenever endOfThread is set.
    RETVAL InvertValue(const SKernelProgramRegister& dst, const SKernelProgramRegister& src,
                       unsigned int executionSize);
    RETVAL SendFFSync(const SKernelProgramRegister& header, bool endOfThread);
    RETVAL GetURBHandle(const SKernelProgramRegister& header);
    RETVAL WriteURBData(const SKernelProgramRegister& header, unsigned int rows,
                        unsigned int offset, bool writeOnly, bool endOfThread);

private:
    // Which Align16 idiom.
    enum SWIZZLED_OPERATION
    {
        SWIZZLED_ADD,
        SWIZZLED_MULTIPLY,
        SWIZZLED_MULTIPLY_ADD,
    };

    // Skeleton steps 1 to 3 on the Align1 encoder: Init, the opcode, mask control 1.
    CGen4EUInstructionEncoder_Align1& Begin(G4HDL::EU_OPCODE opcode);
    // A direct destination; the offset form makes an address-register operand indirect.
    void SetDestination(const SKernelProgramRegister& dst, G4HDL::EU_REGISTER_TYPE type);
    void SetDestination(const SKernelProgramRegister& dst, int offset,
                        G4HDL::EU_REGISTER_TYPE type);
    // A direct source with the region of the execution size; the offset form makes an
    // address-register operand indirect.
    void SetSource(unsigned int i, const SKernelProgramRegister& src, G4HDL::EU_REGISTER_TYPE type,
                   unsigned int executionSize);
    void SetSource(unsigned int i, const SKernelProgramRegister& src, int offset,
                   G4HDL::EU_REGISTER_TYPE type, unsigned int executionSize);
    // Execution size (one channel for an unlisted count) and, when write is true, the
    // conditional modifier.
    void SetExecution(unsigned int executionSize);
    void SetCondition(G4HDL::EU_CONDITIONAL_MODIFIER cond, bool write);
    // CKLHandleFlags, then the sink.
    RETVAL FinishWithOptions(unsigned int options);
    // The conditional modifier under CKL_CONDITIONAL_MODIFIER, then FinishWithOptions.
    RETVAL FinishConditional(G4HDL::EU_CONDITIONAL_MODIFIER cond, unsigned int options);
    // The sink alone.
    RETVAL Finish();
    // A one-channel flow-control instruction with instruction-pointer operands, the
    // immediate in source 1 and mask control 0.
    CGen4EUInstructionEncoder_Align1& BeginFlowControl(G4HDL::EU_OPCODE opcode, int immediate);
    // if or iff: predicated "normal", inverted under CKL_PREDICATE_INVERSE.
    RETVAL PredicatedBlock(G4HDL::EU_OPCODE opcode, unsigned int options);
    RETVAL Swizzled(SWIZZLED_OPERATION operation, const SKernelProgramRegister& dst,
                    SShaderWriteMask writeMask, int dstOffset, const SKernelProgramRegister& src0,
                    const SVector4<G4HDL::EU_CHANNEL>& src0Swizzle, int src0Offset,
                    const SKernelProgramRegister& src1,
                    const SVector4<G4HDL::EU_CHANNEL>& src1Swizzle, unsigned int options);
    // The URB send template: 8 channels, null source 0, message register 2, function 6.
    RETVAL SendURB(const SKernelProgramRegister& destination, unsigned int descriptor);
    // Two-source forms with a direct destination and sources: src1 direct or an immediate.
    void Binary(G4HDL::EU_OPCODE opcode, const SKernelProgramRegister& dst,
                const SKernelProgramRegister& src0, const SKernelProgramRegister& src1,
                G4HDL::EU_REGISTER_TYPE type, unsigned int executionSize);
    // The f forms whose destination and source 0 may be indirect.
    void IndirectBinary(G4HDL::EU_OPCODE opcode, const SKernelProgramRegister& dst, int dstOffset,
                        const SKernelProgramRegister& src0, int src0Offset,
                        const SKernelProgramRegister& src1, unsigned int executionSize);
    template <class T>
    void BinaryImmediate(G4HDL::EU_OPCODE opcode, const SKernelProgramRegister& dst,
                         const SKernelProgramRegister& src, T value, unsigned int executionSize);
};

extern template RETVAL CGen4ClipperKernelLibrary::InsMove<unsigned int>(
    const SKernelProgramRegister&, const SKernelProgramRegister&, unsigned int, unsigned int);
extern template RETVAL CGen4ClipperKernelLibrary::InsMove<float>(const SKernelProgramRegister&,
                                                                 const SKernelProgramRegister&,
                                                                 unsigned int, unsigned int);
extern template RETVAL
CGen4ClipperKernelLibrary::InsMoveIndirect<unsigned int>(const SKernelProgramRegister&, int,
                                                         const SKernelProgramRegister&, int,
                                                         unsigned int, unsigned int);
extern template RETVAL
CGen4ClipperKernelLibrary::InsMoveIndirect<float>(const SKernelProgramRegister&, int,
                                                  const SKernelProgramRegister&, int, unsigned int,
                                                  unsigned int);
extern template RETVAL CGen4ClipperKernelLibrary::InsAddImmediate<unsigned short>(
    const SKernelProgramRegister&, const SKernelProgramRegister&, unsigned short, unsigned int,
    unsigned int, G4HDL::EU_CONDITIONAL_MODIFIER);
extern template RETVAL
CGen4ClipperKernelLibrary::InsAddImmediate<int>(const SKernelProgramRegister&,
                                                const SKernelProgramRegister&, int, unsigned int,
                                                unsigned int, G4HDL::EU_CONDITIONAL_MODIFIER);
extern template RETVAL CGen4ClipperKernelLibrary::InsCompareImmediate<unsigned int>(
    const SKernelProgramRegister&, const SKernelProgramRegister&, unsigned int, unsigned int,
    G4HDL::EU_CONDITIONAL_MODIFIER, unsigned int);
extern template RETVAL CGen4ClipperKernelLibrary::InsCompareImmediate<float>(
    const SKernelProgramRegister&, const SKernelProgramRegister&, float, unsigned int,
    G4HDL::EU_CONDITIONAL_MODIFIER, unsigned int);
extern template RETVAL CGen4ClipperKernelLibrary::InsCompareImmediateIndirect<float>(
    const SKernelProgramRegister&, int, const SKernelProgramRegister&, int, float, unsigned int,
    G4HDL::EU_CONDITIONAL_MODIFIER, unsigned int);
extern template RETVAL CGen4ClipperKernelLibrary::InsSelect<unsigned short>(
    const SKernelProgramRegister&, const SKernelProgramRegister&, const SKernelProgramRegister&,
    unsigned int, unsigned int);
} // namespace GHAL3D
