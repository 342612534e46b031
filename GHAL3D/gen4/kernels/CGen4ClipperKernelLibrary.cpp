// CGen4ClipperKernelLibrary.cpp: life of the clipper kernel library, the instruction skeleton
// the idioms share, and the moves, arithmetic, logic, compares and selects (Align1) and the
// swizzled forms (Align16).
#include "GHAL3D/gen4/kernels/CGen4ClipperKernelLibrary.h"

#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align1.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align16.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
constexpr unsigned int kInstructionSize = sizeof(SEUInstruction);

// The count when the encoder has a code for it, else one channel.
unsigned int EffectiveExecutionSize(unsigned int count)
{
    // SetRegionForSize and SetExecution both pass their count through here, so the source region
    // and the execution size of an instruction agree. A count of 3 or 0 becomes 1 in both places
    // and yields a scalar instruction rather than a failure.
    switch (count)
    {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 32:
        return count;
    default:
        return 1;
    }
}

EU_REGISTER_FILE FileOf(const SKernelProgramRegister& reg)
{
    // Only the low two bits of the field are kept, so the cast cannot produce a value above 3.
    return static_cast<EU_REGISTER_FILE>(reg.RegisterFile & 3u);
}

// <0;1,0> for one channel, <n;n,1> for n.
void SetRegionForSize(CGen4EUInstructionEncoder_Align1& encoder, unsigned int i,
                      unsigned int executionSize)
{
    // The three numbers are vertical stride, width and horizontal stride. Eight channels get
    // <8;8,1>, which reads eight consecutive elements; one channel gets <0;1,0>, which reads a
    // single element.
    const unsigned int n = EffectiveExecutionSize(executionSize);
    if (n == 1)
    {
        encoder.SetSrcRegion(i, 0, 1, 0);
    }
    else
    {
        encoder.SetSrcRegion(i, n, n, 1);
    }
}
} // namespace

RETVAL CGen4ClipperKernelLibrary::Create(const void* globalData, PLATFORM platform,
                                         CKernelStream* stream,
                                         const S3DKernelHardwareCapabilities& caps,
                                         CGen4ClipperKernelLibrary*& out)
{
    return CompleteCreate(new CGen4ClipperKernelLibrary(globalData, platform, stream, caps), out);
}

void CGen4ClipperKernelLibrary::Delete(CGen4ClipperKernelLibrary*& p)
{
    DeleteObject(p);
}

CGen4ClipperKernelLibrary::CGen4ClipperKernelLibrary(const void* globalData, PLATFORM platform,
                                                     CKernelStream* stream,
                                                     const S3DKernelHardwareCapabilities& caps)
    : CGen4KernelLibrary(globalData, platform, true, stream, caps)
{
}

RETVAL CGen4ClipperKernelLibrary::Initialize()
{
    return CGen4KernelLibrary::Initialize();
}

// The skeleton.

CGen4EUInstructionEncoder_Align1& CGen4ClipperKernelLibrary::Begin(EU_OPCODE opcode)
{
    // Starts an instruction in the Align1 encoder. The other helpers fetch the encoder again
    // through Align1Encoder() and add to what is there, so Begin has to come first and Finish
    // last; another Begin before Finish would start over and lose the instruction. NOMASK lets the
    // instruction write its channels regardless of the execution mask.
    CGen4EUInstructionEncoder_Align1& encoder = *Align1Encoder();
    encoder.Init();
    encoder.SetOpCode(opcode);
    encoder.SetMaskControl(EU_MASK_CONTROL_NOMASK);
    return encoder;
}

void CGen4ClipperKernelLibrary::SetDestination(const SKernelProgramRegister& dst,
                                               EU_REGISTER_TYPE type)
{
    Align1Encoder()->SetDst(FileOf(dst), dst.RegisterNumber, dst.SubRegisterNumber, type);
}

void CGen4ClipperKernelLibrary::SetDestination(const SKernelProgramRegister& dst, int offset,
                                               EU_REGISTER_TYPE type)
{
    // With an address register, dst names the address subregister that holds the location, and the
    // offset is added to it; the result lands in the general register file. With another register
    // the offset is ignored and dst is written directly, so a caller can use one call for both
    // forms.
    if (IsAddressRegister(dst))
    {
        Align1Encoder()->SetIndirectDst(EU_REGISTER_FILE_GRF, dst.SubRegisterNumber, offset, type);
    }
    else
    {
        SetDestination(dst, type);
    }
}

void CGen4ClipperKernelLibrary::SetSource(unsigned int i, const SKernelProgramRegister& src,
                                          EU_REGISTER_TYPE type, unsigned int executionSize)
{
    CGen4EUInstructionEncoder_Align1& encoder = *Align1Encoder();
    // The operand and its region are set in separate steps. An idiom that needs another region,
    // such as a scalar or a repeated element, calls SetSrcRegion after this helper; calling it
    // earlier would be overwritten here.
    encoder.SetSrc(i, FileOf(src), src.RegisterNumber, src.SubRegisterNumber, type);
    SetRegionForSize(encoder, i, executionSize);
}

void CGen4ClipperKernelLibrary::SetSource(unsigned int i, const SKernelProgramRegister& src,
                                          int offset, EU_REGISTER_TYPE type,
                                          unsigned int executionSize)
{
    // The same choice as for the destination: the offset counts only when src is an address
    // register. The region is derived from the execution size in both branches, so direct and
    // indirect sources step through their elements alike.
    if (!IsAddressRegister(src))
    {
        SetSource(i, src, type, executionSize);
        return;
    }
    CGen4EUInstructionEncoder_Align1& encoder = *Align1Encoder();
    encoder.SetIndirectSrc(i, EU_REGISTER_FILE_GRF, src.SubRegisterNumber, offset, type);
    SetRegionForSize(encoder, i, executionSize);
}

void CGen4ClipperKernelLibrary::SetExecution(unsigned int executionSize)
{
    Align1Encoder()->SetExecutionSize(EffectiveExecutionSize(executionSize));
}

void CGen4ClipperKernelLibrary::SetCondition(EU_CONDITIONAL_MODIFIER cond, bool write)
{
    // With write false the modifier stays as Begin left it, and cond has no effect. The mask keeps
    // cond within four bits.
    if (write)
    {
        Align1Encoder()->SetConditionalModifier(static_cast<EU_CONDITIONAL_MODIFIER>(cond & 0xFu));
    }
}

RETVAL CGen4ClipperKernelLibrary::FinishWithOptions(unsigned int options)
{
    // The options have to reach the encoder before Finish, because Finish hands the instruction to
    // the stream as it stands at that moment.
    CKLHandleFlags(*Align1Encoder(), options);
    return Finish();
}

RETVAL CGen4ClipperKernelLibrary::FinishConditional(EU_CONDITIONAL_MODIFIER cond,
                                                    unsigned int options)
{
    // The condition takes effect only when the options contain CKL_CONDITIONAL_MODIFIER; passing
    // cond alone changes nothing. The compares do not use this path and set their condition
    // unconditionally.
    SetCondition(cond, (options & CKL_CONDITIONAL_MODIFIER) != 0);
    return FinishWithOptions(options);
}

RETVAL CGen4ClipperKernelLibrary::Finish()
{
    // Takes the instruction from the encoder and appends it; until this call an idiom has only
    // filled in the encoder. The result of AddInstruction is what the idioms return to their
    // caller.
    return AddInstruction(Align1Encoder()->GetInstructionPointer(), kInstructionSize);
}

void CGen4ClipperKernelLibrary::Binary(EU_OPCODE opcode, const SKernelProgramRegister& dst,
                                       const SKernelProgramRegister& src0,
                                       const SKernelProgramRegister& src1, EU_REGISTER_TYPE type,
                                       unsigned int executionSize)
{
    // Prepares a two-source instruction with one type for its three operands but does not append
    // it. The caller may still change regions, predicate or condition, and must end with one of
    // the Finish methods or the instruction is lost.
    Begin(opcode);
    SetDestination(dst, type);
    SetSource(0, src0, type, executionSize);
    SetSource(1, src1, type, executionSize);
    SetExecution(executionSize);
}

void CGen4ClipperKernelLibrary::IndirectBinary(EU_OPCODE opcode, const SKernelProgramRegister& dst,
                                               int dstOffset, const SKernelProgramRegister& src0,
                                               int src0Offset, const SKernelProgramRegister& src1,
                                               unsigned int executionSize)
{
    // Works on floats only. The destination and src0 may each go through an address register with
    // an offset of their own, while src1 is read directly whatever register it names. Like Binary,
    // it leaves the instruction open for the caller to adjust and finish.
    Begin(opcode);
    SetDestination(dst, dstOffset, EU_REGISTER_TYPE_F);
    SetSource(0, src0, src0Offset, EU_REGISTER_TYPE_F, executionSize);
    SetSource(1, src1, EU_REGISTER_TYPE_F, executionSize);
    SetExecution(executionSize);
}

template <class T>
void CGen4ClipperKernelLibrary::BinaryImmediate(EU_OPCODE opcode, const SKernelProgramRegister& dst,
                                                const SKernelProgramRegister& src, T value,
                                                unsigned int executionSize)
{
    // The type of the C++ value decides how the destination and the register source are read,
    // through Policy<T>; choosing T therefore chooses the width and signedness of the whole
    // operation. The immediate takes source 1, which leaves source 0 for the register.
    const EU_REGISTER_TYPE type = Policy<T>::RegisterType();
    Begin(opcode);
    SetDestination(dst, type);
    SetSource(0, src, type, executionSize);
    CKLSetSrcImmediate<T>(*Align1Encoder(), 1, value);
    SetExecution(executionSize);
}

// Moves.

template <class T>
RETVAL CGen4ClipperKernelLibrary::InsMove(const SKernelProgramRegister& dst,
                                          const SKernelProgramRegister& src,
                                          unsigned int executionSize, unsigned int options)
{
    // Source and destination share one type, so the move copies values without converting between
    // types.
    const EU_REGISTER_TYPE type = Policy<T>::RegisterType();
    Begin(EU_OPCODE_MOV);
    SetDestination(dst, type);
    SetSource(0, src, type, executionSize);
    SetExecution(executionSize);
    return FinishWithOptions(options);
}

RETVAL CGen4ClipperKernelLibrary::InsMoveImmediate(const SKernelProgramRegister& dst,
                                                   unsigned int value, unsigned int executionSize,
                                                   unsigned int options)
{
    Begin(EU_OPCODE_MOV);
    // The value travels as an unsigned doubleword, so its bits arrive unchanged. A float constant
    // is therefore passed as its bit pattern: 0x3F800000 puts 1.0 in the register.
    SetDestination(dst, EU_REGISTER_TYPE_UD);
    CKLSetSrcImmediate<unsigned int>(*Align1Encoder(), 0, value);
    SetExecution(executionSize);
    return FinishWithOptions(options);
}

RETVAL CGen4ClipperKernelLibrary::InsMoveVectorImmediate(const SKernelProgramRegister& dst,
                                                         unsigned int value,
                                                         unsigned int executionSize,
                                                         EU_REGISTER_TYPE dstType, unsigned int)
{
    Begin(EU_OPCODE_MOV);
    SetDestination(dst, dstType);
    // Type V packs eight signed 4-bit integers into the 32-bit value, the lowest four bits for
    // channel 0. With eight channels, 0x76543210 writes 0, 1, 2 and so on up to 7, converted to
    // dstType; a nibble of 0xF means -1. The unnamed options parameter is ignored.
    Align1Encoder()->SetSrcImmediate(0u, value, EU_REGISTER_TYPE_V);
    SetExecution(executionSize);
    return Finish();
}

template <class T>
RETVAL CGen4ClipperKernelLibrary::InsMoveIndirect(const SKernelProgramRegister& dst, int dstOffset,
                                                  const SKernelProgramRegister& src, int srcOffset,
                                                  unsigned int executionSize, unsigned int options)
{
    const EU_REGISTER_TYPE type = Policy<T>::RegisterType();
    Begin(EU_OPCODE_MOV);
    // Each side decides for itself whether it is indirect, so this also serves moves from a direct
    // register to an indirect location and the reverse; the offset of a direct side is ignored.
    SetDestination(dst, dstOffset, type);
    SetSource(0, src, srcOffset, type, executionSize);
    SetExecution(executionSize);
    return FinishWithOptions(options);
}

RETVAL CGen4ClipperKernelLibrary::InsMoveImmediateIndirect(const SKernelProgramRegister& dst,
                                                           int dstOffset, unsigned int value,
                                                           unsigned int executionSize,
                                                           unsigned int options)
{
    Begin(EU_OPCODE_MOV);
    // The immediate is stored through the address register at dstOffset, as raw 32-bit values like
    // those of InsMoveImmediate. One value is repeated over the channels executed.
    SetDestination(dst, dstOffset, EU_REGISTER_TYPE_UD);
    CKLSetSrcImmediate<unsigned int>(*Align1Encoder(), 0, value);
    SetExecution(executionSize);
    return FinishWithOptions(options);
}

// Arithmetic.

RETVAL CGen4ClipperKernelLibrary::InsAdd(const SKernelProgramRegister& dst,
                                         const SKernelProgramRegister& src0,
                                         const SKernelProgramRegister& src1,
                                         unsigned int executionSize, unsigned int options)
{
    // The operands are read as unsigned 16-bit words, unlike the logic idioms below, which work on
    // doublewords. The elements of a wider execution are therefore packed two bytes apart.
    Binary(EU_OPCODE_ADD, dst, src0, src1, EU_REGISTER_TYPE_UW, executionSize);
    return FinishWithOptions(options);
}

template <class T>
RETVAL CGen4ClipperKernelLibrary::InsAddImmediate(const SKernelProgramRegister& dst,
                                                  const SKernelProgramRegister& src, T value,
                                                  unsigned int executionSize, unsigned int options,
                                                  EU_CONDITIONAL_MODIFIER cond)
{
    // The type follows the immediate: an unsigned short adds words, an int adds signed
    // doublewords, so a negative int such as -16 subtracts. The condition is written only if the
    // options ask for it.
    BinaryImmediate<T>(EU_OPCODE_ADD, dst, src, value, executionSize);
    return FinishConditional(cond, options);
}

RETVAL CGen4ClipperKernelLibrary::InsAddIndirect(const SKernelProgramRegister& dst, int dstOffset,
                                                 const SKernelProgramRegister& src0, int src0Offset,
                                                 const SKernelProgramRegister& src1,
                                                 unsigned int executionSize, unsigned int options)
{
    IndirectBinary(EU_OPCODE_ADD, dst, dstOffset, src0, src0Offset, src1, executionSize);
    return FinishWithOptions(options);
}

RETVAL
CGen4ClipperKernelLibrary::InsAddIndirect2Step(const SKernelProgramRegister& dst, int dstOffset,
                                               const SKernelProgramRegister& src0, int src0Offset,
                                               const SKernelProgramRegister& src1,
                                               unsigned int executionSize, unsigned int options)
{
    // IndirectBinary gives src1 the consecutive region for the execution size, so the replacement
    // has to come after it. With <1;2,0>, channels 0 and 1 read element 0, channels 2 and 3 read
    // element 1, and channels 6 and 7 read element 3.
    IndirectBinary(EU_OPCODE_ADD, dst, dstOffset, src0, src0Offset, src1, executionSize);
    // Channel c reads element c / 2: a four-element vector applied to eight channels in pairs.
    Align1Encoder()->SetSrcRegion(1, 1, 2, 0);
    return FinishWithOptions(options);
}

RETVAL CGen4ClipperKernelLibrary::InsMultiplyIndirect(
    const SKernelProgramRegister& dst, int dstOffset, const SKernelProgramRegister& src0,
    int src0Offset, const SKernelProgramRegister& src1, unsigned int executionSize, unsigned int)
{
    // Multiplies element by element: channel c of src0 by element c of src1. The options parameter
    // is unnamed and ignored, so flags such as a source negate have no effect here.
    IndirectBinary(EU_OPCODE_MUL, dst, dstOffset, src0, src0Offset, src1, executionSize);
    return Finish();
}

RETVAL CGen4ClipperKernelLibrary::InsMultiplyIndirectScalar(
    const SKernelProgramRegister& dst, int dstOffset, const SKernelProgramRegister& src0,
    int src0Offset, const SKernelProgramRegister& src1, unsigned int executionSize, unsigned int)
{
    // Differs from InsMultiplyIndirect only in the region of src1, which is replaced after the
    // shared setup; src0 still steps through consecutive elements. Options are ignored here as
    // well.
    IndirectBinary(EU_OPCODE_MUL, dst, dstOffset, src0, src0Offset, src1, executionSize);
    Align1Encoder()->SetSrcRegion(1, 0, 1, 0); // one scalar for every channel
    return Finish();
}

RETVAL CGen4ClipperKernelLibrary::InsMultiplyImmediate(const SKernelProgramRegister& dst,
                                                       const SKernelProgramRegister& src,
                                                       unsigned short value,
                                                       unsigned int executionSize)
{
    // The unsigned short makes this a word multiplication for the destination and source too.
    // There are no options and no condition to pass on, so it finishes directly.
    BinaryImmediate<unsigned short>(EU_OPCODE_MUL, dst, src, value, executionSize);
    return Finish();
}

// Logic.

RETVAL CGen4ClipperKernelLibrary::InsAnd(const SKernelProgramRegister& dst,
                                         const SKernelProgramRegister& src0,
                                         const SKernelProgramRegister& src1,
                                         unsigned int executionSize, unsigned int options,
                                         EU_CONDITIONAL_MODIFIER cond)
{
    // With CKL_CONDITIONAL_MODIFIER in the options, the AND also updates the flags from its
    // result, which lets a bit test and its condition share one instruction.
    Binary(EU_OPCODE_AND, dst, src0, src1, EU_REGISTER_TYPE_UD, executionSize);
    return FinishConditional(cond, options);
}

RETVAL CGen4ClipperKernelLibrary::InsAndImmediate(const SKernelProgramRegister& dst,
                                                  const SKernelProgramRegister& src,
                                                  unsigned int value, unsigned int executionSize,
                                                  unsigned int options,
                                                  EU_CONDITIONAL_MODIFIER cond)
{
    BinaryImmediate<unsigned int>(EU_OPCODE_AND, dst, src, value, executionSize);
    return FinishConditional(cond, options);
}

RETVAL CGen4ClipperKernelLibrary::InsOr(const SKernelProgramRegister& dst,
                                        const SKernelProgramRegister& src0,
                                        const SKernelProgramRegister& src1,
                                        unsigned int executionSize, unsigned int)
{
    // Binary sets consecutive regions for more than one channel; the two calls after it turn both
    // sources into scalars. With an execution size of 8 the eight channels therefore receive the
    // same value, the OR of the first elements. The options are ignored.
    Binary(EU_OPCODE_OR, dst, src0, src1, EU_REGISTER_TYPE_UD, executionSize);
    Align1Encoder()->SetSrcRegion(0, 0, 1, 0);
    Align1Encoder()->SetSrcRegion(1, 0, 1, 0);
    return Finish();
}

RETVAL CGen4ClipperKernelLibrary::InsOrImmediate(const SKernelProgramRegister& dst,
                                                 const SKernelProgramRegister& src,
                                                 unsigned int value, unsigned int executionSize,
                                                 unsigned int options)
{
    BinaryImmediate<unsigned int>(EU_OPCODE_OR, dst, src, value, executionSize);
    // There is no condition parameter here, so unlike the AND and XOR forms this one does not go
    // through FinishConditional.
    return FinishWithOptions(options);
}

RETVAL CGen4ClipperKernelLibrary::InsXorImmediate(const SKernelProgramRegister& dst,
                                                  const SKernelProgramRegister& src,
                                                  unsigned int value, unsigned int executionSize,
                                                  unsigned int options,
                                                  EU_CONDITIONAL_MODIFIER cond)
{
    // An immediate of 0xFFFFFFFF inverts the source, since the operation works on unsigned
    // doublewords; a smaller value flips just the bits it has set.
    BinaryImmediate<unsigned int>(EU_OPCODE_XOR, dst, src, value, executionSize);
    return FinishConditional(cond, options);
}

RETVAL CGen4ClipperKernelLibrary::InsShiftLeftImmediate(
    const SKernelProgramRegister& dst, const SKernelProgramRegister& src, unsigned int count,
    unsigned int executionSize, unsigned int options, EU_CONDITIONAL_MODIFIER cond)
{
    // The count is the immediate source 1, the same for the channels executed. A count of 4 turns
    // 3 into 48; bits pushed past bit 31 are dropped.
    BinaryImmediate<unsigned int>(EU_OPCODE_SHL, dst, src, count, executionSize);
    return FinishConditional(cond, options);
}

RETVAL CGen4ClipperKernelLibrary::InsShiftRightImmediate(
    const SKernelProgramRegister& dst, const SKernelProgramRegister& src, unsigned int count,
    unsigned int executionSize, unsigned int options, EU_CONDITIONAL_MODIFIER cond)
{
    // The shift is logical, so zeros enter from the top: 0x80000000 shifted by 4 gives 0x08000000,
    // not a sign-extended value.
    BinaryImmediate<unsigned int>(EU_OPCODE_SHR, dst, src, count, executionSize);
    return FinishConditional(cond, options);
}

// Compares and selects.

template <class T>
RETVAL CGen4ClipperKernelLibrary::InsCompareImmediate(const SKernelProgramRegister& dst,
                                                      const SKernelProgramRegister& src, T value,
                                                      unsigned int executionSize,
                                                      EU_CONDITIONAL_MODIFIER cond,
                                                      unsigned int options)
{
    BinaryImmediate<T>(EU_OPCODE_CMP, dst, src, value, executionSize);
    // A compare exists for its condition, so it is written even without CKL_CONDITIONAL_MODIFIER
    // in the options. src is the left side and the immediate the right: with a "less" condition, a
    // channel's flag is set when src is below value.
    SetCondition(cond, true);
    return FinishWithOptions(options);
}

template <class T>
RETVAL CGen4ClipperKernelLibrary::InsCompareImmediateIndirect(
    const SKernelProgramRegister& dst, int dstOffset, const SKernelProgramRegister& src,
    int srcOffset, T value, unsigned int executionSize, EU_CONDITIONAL_MODIFIER cond,
    unsigned int options)
{
    // BinaryImmediate handles direct registers only, so the steps are spelled out here with the
    // offset forms of SetDestination and SetSource. The condition is again unconditional, as in
    // InsCompareImmediate.
    const EU_REGISTER_TYPE type = Policy<T>::RegisterType();
    Begin(EU_OPCODE_CMP);
    SetDestination(dst, dstOffset, type);
    SetSource(0, src, srcOffset, type, executionSize);
    CKLSetSrcImmediate<T>(*Align1Encoder(), 1, value);
    SetExecution(executionSize);
    SetCondition(cond, true);
    return FinishWithOptions(options);
}

template <class T>
RETVAL CGen4ClipperKernelLibrary::InsSelect(const SKernelProgramRegister& dst,
                                            const SKernelProgramRegister& src0,
                                            const SKernelProgramRegister& src1,
                                            unsigned int executionSize, unsigned int)
{
    // The flag bits pick the source channel by channel: a set bit takes src0, a clear bit takes
    // src1. An earlier instruction, such as a compare, must have written flag register 0, and
    // nothing between the two may change it.
    Binary(EU_OPCODE_SEL, dst, src0, src1, Policy<T>::RegisterType(), executionSize);
    CGen4EUInstructionEncoder_Align1& encoder = *Align1Encoder();
    // Both sources are read as scalars, replacing the regions Binary set, so the channels choose
    // between the same two values whatever the execution size. The options are ignored.
    encoder.SetSrcRegion(0, 0, 1, 0);
    encoder.SetSrcRegion(1, 0, 1, 0);
    encoder.SetPredicateControl(EU_PREDICATE_CONTROL_ALIGN1_NORMAL);
    encoder.SetFlagRegisterNumber(0);
    return Finish();
}

// Align16.

RETVAL CGen4ClipperKernelLibrary::Swizzled(
    SWIZZLED_OPERATION operation, const SKernelProgramRegister& dst, SShaderWriteMask writeMask,
    int dstOffset, const SKernelProgramRegister& src0, const SVector4<EU_CHANNEL>& src0Swizzle,
    int src0Offset, const SKernelProgramRegister& src1, const SVector4<EU_CHANNEL>& src1Swizzle,
    unsigned int options)
{
    // Indexed by the operation, so the order must match the values of SWIZZLED_OPERATION: add,
    // multiply, multiply-add. The index is not checked; a new operation needs an entry here as
    // well.
    static const EU_OPCODE kOpcodes[] = {EU_OPCODE_ADD, EU_OPCODE_MUL, EU_OPCODE_MAC};
    // This idiom fills the Align16 encoder, so Begin, SetSource and Finish, which work on the
    // Align1 encoder, cannot be used and their steps are repeated here.
    CGen4EUInstructionEncoder_Align16& encoder = *Align16Encoder();
    encoder.Init();
    encoder.SetOpCode(kOpcodes[operation]);
    encoder.SetMaskControl(EU_MASK_CONTROL_NOMASK);
    if (IsAddressRegister(dst))
    {
        encoder.SetIndirectDst(EU_REGISTER_FILE_GRF, dst.SubRegisterNumber, dstOffset,
                               EU_REGISTER_TYPE_F);
    }
    else
    {
        encoder.SetDst(FileOf(dst), dst.RegisterNumber, dst.SubRegisterNumber, EU_REGISTER_TYPE_F);
    }
    // The mask says which of x, y, z and w are written; a component left out keeps its old value
    // in the destination register.
    encoder.SetDstWriteMask(writeMask[0], writeMask[1], writeMask[2], writeMask[3]);
    if (IsAddressRegister(src0))
    {
        encoder.SetIndirectSrc(0, EU_REGISTER_FILE_GRF, src0.SubRegisterNumber, src0Offset,
                               EU_REGISTER_TYPE_F);
    }
    else
    {
        encoder.SetSrc(0, FileOf(src0), src0.RegisterNumber, src0.SubRegisterNumber,
                       EU_REGISTER_TYPE_F);
    }
    // The swizzle names the component each channel reads: (x, x, x, x) spreads one component over
    // the four channels, while (x, y, z, w) leaves the order as it is.
    encoder.SetSrcSwizzle(0, src0Swizzle.x, src0Swizzle.y, src0Swizzle.z, src0Swizzle.w);
    // Source 1 has no offset parameter and is read directly, so an address register passed here
    // would not be followed.
    encoder.SetSrc(1, FileOf(src1), src1.RegisterNumber, src1.SubRegisterNumber,
                   EU_REGISTER_TYPE_F);
    encoder.SetSrcSwizzle(1, src1Swizzle.x, src1Swizzle.y, src1Swizzle.z, src1Swizzle.w);
    // Fixed at four channels, one for each component of a vector; the callers have no execution
    // size to give.
    encoder.SetExecutionSize(4);
    // The two negates are the only options looked at, and other bits are ignored. Negating source
    // 1 of an add turns it into a subtraction, src0 - src1.
    if ((options & CKL_SRC0_NEGATE) != 0)
    {
        encoder.SetSrcNegate(0, true);
    }
    if ((options & CKL_SRC1_NEGATE) != 0)
    {
        encoder.SetSrcNegate(1, true);
    }
    return AddInstruction(encoder.GetInstructionPointer(), kInstructionSize);
}

RETVAL CGen4ClipperKernelLibrary::InsAddIndirectSwizzled(
    const SKernelProgramRegister& dst, SShaderWriteMask writeMask, int dstOffset,
    const SKernelProgramRegister& src0, const SVector4<EU_CHANNEL>& src0Swizzle, int src0Offset,
    const SKernelProgramRegister& src1, const SVector4<EU_CHANNEL>& src1Swizzle,
    unsigned int options)
{
    return Swizzled(SWIZZLED_ADD, dst, writeMask, dstOffset, src0, src0Swizzle, src0Offset, src1,
                    src1Swizzle, options);
}

RETVAL CGen4ClipperKernelLibrary::InsMultiplyIndirectSwizzled(
    const SKernelProgramRegister& dst, SShaderWriteMask writeMask, int dstOffset,
    const SKernelProgramRegister& src0, const SVector4<EU_CHANNEL>& src0Swizzle, int src0Offset,
    const SKernelProgramRegister& src1, const SVector4<EU_CHANNEL>& src1Swizzle,
    unsigned int options)
{
    return Swizzled(SWIZZLED_MULTIPLY, dst, writeMask, dstOffset, src0, src0Swizzle, src0Offset,
                    src1, src1Swizzle, options);
}

RETVAL CGen4ClipperKernelLibrary::InsMultiplyAddIndirectSwizzled(
    const SKernelProgramRegister& dst, SShaderWriteMask writeMask, int dstOffset,
    const SKernelProgramRegister& src0, const SVector4<EU_CHANNEL>& src0Swizzle, int src0Offset,
    const SKernelProgramRegister& src1, const SVector4<EU_CHANNEL>& src1Swizzle,
    unsigned int options)
{
    // MAC adds the product to the accumulator's content, so the addend is not among the operands:
    // an earlier instruction must have left it in the accumulator, and nothing in between may
    // overwrite it.
    return Swizzled(SWIZZLED_MULTIPLY_ADD, dst, writeMask, dstOffset, src0, src0Swizzle, src0Offset,
                    src1, src1Swizzle, options);
}

// The template bodies are in this source file, so other source files can link only against the
// types instantiated from here on. Using an idiom with a further type needs another line in this
// list, or the link fails with an unresolved symbol.
template RETVAL CGen4ClipperKernelLibrary::InsMove<unsigned int>(const SKernelProgramRegister&,
                                                                 const SKernelProgramRegister&,
                                                                 unsigned int, unsigned int);
template RETVAL CGen4ClipperKernelLibrary::InsMove<float>(const SKernelProgramRegister&,
                                                          const SKernelProgramRegister&,
                                                          unsigned int, unsigned int);
template RETVAL
CGen4ClipperKernelLibrary::InsMoveIndirect<unsigned int>(const SKernelProgramRegister&, int,
                                                         const SKernelProgramRegister&, int,
                                                         unsigned int, unsigned int);
template RETVAL CGen4ClipperKernelLibrary::InsMoveIndirect<float>(const SKernelProgramRegister&,
                                                                  int,
                                                                  const SKernelProgramRegister&,
                                                                  int, unsigned int, unsigned int);
// An unsigned short and an int are the two widths offered for adding an immediate; a plain literal
// such as 16 deduces int, so word arithmetic needs the type to be stated.
template RETVAL CGen4ClipperKernelLibrary::InsAddImmediate<unsigned short>(
    const SKernelProgramRegister&, const SKernelProgramRegister&, unsigned short, unsigned int,
    unsigned int, EU_CONDITIONAL_MODIFIER);
template RETVAL CGen4ClipperKernelLibrary::InsAddImmediate<int>(const SKernelProgramRegister&,
                                                                const SKernelProgramRegister&, int,
                                                                unsigned int, unsigned int,
                                                                EU_CONDITIONAL_MODIFIER);
template RETVAL CGen4ClipperKernelLibrary::InsCompareImmediate<unsigned int>(
    const SKernelProgramRegister&, const SKernelProgramRegister&, unsigned int, unsigned int,
    EU_CONDITIONAL_MODIFIER, unsigned int);
template RETVAL CGen4ClipperKernelLibrary::InsCompareImmediate<float>(const SKernelProgramRegister&,
                                                                      const SKernelProgramRegister&,
                                                                      float, unsigned int,
                                                                      EU_CONDITIONAL_MODIFIER,
                                                                      unsigned int);
// The indirect compare is offered for floats only, while the direct one above also has an unsigned
// int form.
template RETVAL CGen4ClipperKernelLibrary::InsCompareImmediateIndirect<float>(
    const SKernelProgramRegister&, int, const SKernelProgramRegister&, int, float, unsigned int,
    EU_CONDITIONAL_MODIFIER, unsigned int);
template RETVAL CGen4ClipperKernelLibrary::InsSelect<unsigned short>(const SKernelProgramRegister&,
                                                                     const SKernelProgramRegister&,
                                                                     const SKernelProgramRegister&,
                                                                     unsigned int, unsigned int);
} // namespace GHAL3D
