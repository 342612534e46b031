// CGen4SetupKernelLibrary.cpp: life of the setup kernel library and its generation classes,
// the instruction skeleton the idioms share, the idioms, and the URB write of each
// generation.
#include "GHAL3D/gen4/kernels/CGen4SetupKernelLibrary.h"

#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/RETVAL.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align1.h"
#include "GHAL3D/gen4/isa/CGen4MessageDescriptorKernelLibrary.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
// The length in bytes that Finish appends for each instruction.
constexpr unsigned int kInstructionSize = sizeof(SEUInstruction);

// The URB write: 8 channels, the header moved into m1, the URB shared function.
constexpr unsigned int kURBExecutionSize = 8;
// The header occupies this register and the data follows it, which is why WriteUrbWithSwizzle adds
// 1 to the number of data registers.
constexpr unsigned int kURBMessageRegister = 1;
constexpr unsigned int kSharedFunctionURB = 6;
// The eight-channel float idioms.
constexpr unsigned int kFloatExecutionSize = 8;
// The largest vertical stride the region arguments may give; the encoder would take larger
// powers of two, which the idioms do not.
constexpr unsigned int kMaxVerticalStride = 32;
// A stride the encoder has no code for: the field keeps the value of the execution size.
constexpr unsigned int kKeepStride = 3;

// Both values are cast to EU_URB_SWIZZLE_CONTROL in WriteUrbWithSwizzle, so they have to stay in
// step with that enumeration.
constexpr unsigned int kSwizzleGen4_0 = 2;
constexpr unsigned int kSwizzleNone = 0;

// The base class answers with the first count; the family 7 class overrides it with the second.
constexpr unsigned int kPayloadRegisters = 3;
constexpr unsigned int kPayloadRegistersGen5_75 = 4;
} // namespace

// Nulls out before choosing a class, so an unknown family returns RETVAL_UNSUPPORTED with a null
// pointer. The class chosen decides the payload register count and the URB swizzle, while the
// idioms themselves are shared.
RETVAL CGen4SetupKernelLibrary::Create(const void* globalData, PLATFORM platform,
                                       CKernelStream* stream,
                                       const S3DKernelHardwareCapabilities& caps,
                                       CGen4SetupKernelLibrary*& out)
{
    out = nullptr;
    switch (platform.CoreFamily)
    {
    case 3:
        return CompleteCreate(new CGen4_0SetupKernelLibrary(globalData, platform, stream, caps),
                              out);
    case 4:
    case 6:
        return CompleteCreate(new CGen4_5SetupKernelLibrary(globalData, platform, stream, caps),
                              out);
    case 7:
        return CompleteCreate(new CGen5_75SetupKernelLibrary(globalData, platform, stream, caps),
                              out);
    default:
        return RETVAL_UNSUPPORTED;
    }
}

void CGen4SetupKernelLibrary::Delete(CGen4SetupKernelLibrary*& p)
{
    DeleteObject(p);
}

CGen4SetupKernelLibrary::CGen4SetupKernelLibrary(const void* globalData, PLATFORM platform,
                                                 CKernelStream* stream,
                                                 const S3DKernelHardwareCapabilities& caps)
    : CGen4KernelLibrary(globalData, platform, false, stream, caps)
{
}

RETVAL CGen4SetupKernelLibrary::Initialize()
{
    return CGen4KernelLibrary::Initialize();
}

unsigned int CGen4SetupKernelLibrary::GetPayloadRegisterCount() const
{
    return kPayloadRegisters;
}

// Looked up in the hardware capabilities, unlike the payload register count, which is fixed per
// class.
unsigned int CGen4SetupKernelLibrary::UrbWriteStride() const
{
    return KernelCap(KERNELCAPS_URB_WRITE_STRIDE);
}

// The skeleton.

CGen4EUInstructionEncoder_Align1&
CGen4SetupKernelLibrary::Begin(EU_OPCODE opcode, EU_PREDICATE_CONTROL_ALIGN1 predicate,
                               bool predicateInverse, unsigned int executionSize)
{
    // All idioms share this one encoder, and Init discards what it held. An instruction therefore
    // has to be completed with Finish before the next Begin, and the returned reference is good
    // only for the instruction in progress.
    CGen4EUInstructionEncoder_Align1& encoder = *Align1Encoder();
    encoder.Init();
    encoder.SetOpCode(opcode);
    encoder.SetPredicateControl(predicate);
    encoder.SetPredicateInverse(predicateInverse);
    // Before the sources: their default region follows the execution size. Init left one
    // channel, which a count without an encoding keeps.
    encoder.SetExecutionSize(executionSize);
    return encoder;
}

// Works on the instruction opened by Begin; the register file comes from the register description
// itself, so the caller passes only the type.
void CGen4SetupKernelLibrary::SetDestination(const SKernelProgramRegister& dst,
                                             EU_REGISTER_TYPE type)
{
    Align1Encoder()->SetDst(KernelRegisterFile(dst), dst.RegisterNumber, dst.SubRegisterNumber,
                            type);
}

// Leaves the source with the default region for the current execution size, so Begin has to have
// set that size first.
void CGen4SetupKernelLibrary::SetSource(unsigned int i, const SKernelProgramRegister& src,
                                        EU_REGISTER_TYPE type)
{
    Align1Encoder()->SetSrc(i, KernelRegisterFile(src), src.RegisterNumber, src.SubRegisterNumber,
                            type);
}

void CGen4SetupKernelLibrary::SetSource(unsigned int i, const SKernelProgramRegister& src,
                                        EU_REGISTER_TYPE type, unsigned int verticalStride,
                                        unsigned int width, unsigned int horizontalStride)
{
    // Has to come before the region call: it establishes the default stride that an unencodable
    // one leaves in place. A vertical stride of 8 is passed on as it is, whereas 64 is replaced by
    // kKeepStride and the default stays.
    SetSource(i, src, type);
    Align1Encoder()->SetSrcRegion(
        i, verticalStride <= kMaxVerticalStride ? verticalStride : kKeepStride, width,
        horizontalStride);
}

// The only place where the idioms append to the stream. The result of AddInstruction is returned
// unchanged, so a caller building a kernel has to check it after each idiom.
RETVAL CGen4SetupKernelLibrary::Finish()
{
    return AddInstruction(Align1Encoder()->GetInstructionPointer(), kInstructionSize);
}

// Moves.

RETVAL CGen4SetupKernelLibrary::Copy(const SKernelProgramRegister& dst,
                                     const SKernelProgramRegister& src, unsigned int executionSize,
                                     unsigned int verticalStride, unsigned int width,
                                     unsigned int horizontalStride, EU_REGISTER_TYPE type,
                                     EU_PREDICATE_CONTROL_ALIGN1 predicate, bool predicateInverse)
{
    // Source and destination get the same type, so the move converts nothing; the region decides
    // which source elements the channels read.
    Begin(EU_OPCODE_MOV, predicate, predicateInverse, executionSize);
    SetDestination(dst, type);
    SetSource(0, src, type, verticalStride, width, horizontalStride);
    return Finish();
}

RETVAL CGen4SetupKernelLibrary::CopyImmediate(const SKernelProgramRegister& reg, float value,
                                              unsigned int element)
{
    CGen4EUInstructionEncoder_Align1& encoder =
        Begin(EU_OPCODE_MOV, EU_PREDICATE_CONTROL_ALIGN1_NONE, false, 1);
    SKernelProgramRegister dst = reg;
    // The element replaces the sub-register number of reg instead of being added to it: register
    // 5, sub-register 2 with element 3 writes sub-register 3 of register 5. The change is made on
    // a copy because reg belongs to the caller.
    dst.SubRegisterNumber = element;
    SetDestination(dst, EU_REGISTER_TYPE_F);
    encoder.SetSrcImmediate(0u, value, EU_REGISTER_TYPE_F);
    return Finish();
}

RETVAL CGen4SetupKernelLibrary::CopyImmediatePackedRestrictedFloatVector(
    const SKernelProgramRegister& reg, unsigned int executionSize, unsigned int packedValue)
{
    CGen4EUInstructionEncoder_Align1& encoder =
        Begin(EU_OPCODE_MOV, EU_PREDICATE_CONTROL_ALIGN1_NONE, false, executionSize);
    SetDestination(reg, EU_REGISTER_TYPE_F);
    // The VF type holds four 8-bit floats in one 32-bit immediate, lowest byte first. For example,
    // 0x00000030 gives 1.0 in the first channel and 0.0 in the next three. The caller does the
    // packing.
    encoder.SetSrcImmediate(0u, packedValue, EU_REGISTER_TYPE_VF);
    return Finish();
}

// Loads one 16-bit half of a flag register, hence the UW type and the single channel. Each bit
// governs one channel of later predicated instructions: a mask of 0x000F enables channels 0 to 3
// and disables the rest.
RETVAL CGen4SetupKernelLibrary::SetFlagRegister(unsigned int flagRegister, unsigned int subRegister,
                                                unsigned short mask)
{
    CGen4EUInstructionEncoder_Align1& encoder =
        Begin(EU_OPCODE_MOV, EU_PREDICATE_CONTROL_ALIGN1_NONE, false, 1);
    encoder.SetDst(EU_REGISTER_FILE_ARF, EU_ARCHITECTURE_REGISTER_TYPE_FLAG + flagRegister,
                   subRegister, EU_REGISTER_TYPE_UW);
    encoder.SetSrcImmediate(0u, static_cast<unsigned int>(mask), EU_REGISTER_TYPE_UW);
    return Finish();
}

// Arithmetic and logic.

RETVAL CGen4SetupKernelLibrary::FloatBinary(EU_OPCODE opcode, const SKernelProgramRegister& dst,
                                            const SKernelProgramRegister& a,
                                            const SKernelProgramRegister& b,
                                            EU_PREDICATE_CONTROL_ALIGN1 predicate, bool negateB,
                                            bool scalarB)
{
    // Common body of the eight-channel float operations. The flags turn one opcode into several
    // idioms: negateB flips the sign of the second operand, and scalarB makes all channels share
    // one element of it.
    CGen4EUInstructionEncoder_Align1& encoder =
        Begin(opcode, predicate, false, kFloatExecutionSize);
    SetDestination(dst, EU_REGISTER_TYPE_F);
    SetSource(0, a, EU_REGISTER_TYPE_F);
    SetSource(1, b, EU_REGISTER_TYPE_F);
    if (scalarB)
    {
        // Strides of 0 with width 1 make all eight channels read the same element of b. This has
        // to follow SetSource, which would otherwise put the default region back.
        encoder.SetSrcRegion(1, 0, 1, 0);
    }
    encoder.SetSrcNegate(1, negateB);
    return Finish();
}

// Built as an addition with b negated: 5 and 2 become 5 + (-2) = 3.
RETVAL CGen4SetupKernelLibrary::Subtract(const SKernelProgramRegister& dst,
                                         const SKernelProgramRegister& a,
                                         const SKernelProgramRegister& b,
                                         EU_PREDICATE_CONTROL_ALIGN1 predicate)
{
    return FloatBinary(EU_OPCODE_ADD, dst, a, b, predicate, true, false);
}

// Multiplies the eight channels of a by the single element that b names, so b's sub-register
// selects the factor.
RETVAL CGen4SetupKernelLibrary::ScalarMultiply(const SKernelProgramRegister& dst,
                                               const SKernelProgramRegister& a,
                                               const SKernelProgramRegister& b,
                                               EU_PREDICATE_CONTROL_ALIGN1 predicate)
{
    return FloatBinary(EU_OPCODE_MUL, dst, a, b, predicate, false, true);
}

// Because b is negated, the product is subtracted from the accumulator: with 10 in it, a = 3 and b
// = 2 give 10 - 6 = 4. The accumulator is an implicit input left by an earlier instruction, so
// nothing that changes it may be placed between the two.
RETVAL CGen4SetupKernelLibrary::ScalarMultiplyAccumulate(const SKernelProgramRegister& dst,
                                                         const SKernelProgramRegister& a,
                                                         const SKernelProgramRegister& b,
                                                         EU_PREDICATE_CONTROL_ALIGN1 predicate)
{
    return FloatBinary(EU_OPCODE_MAC, dst, a, b, predicate, true, true);
}

// The immediate takes the second operand, the only one of a two-source instruction that can hold
// one. With a condition given, the AND also sets the flags from its result: testing bit 2 of 6
// gives 6 & 4 = 4, which is non-zero. This lets later instructions be predicated on a bit.
RETVAL CGen4SetupKernelLibrary::AndRegisterImmediate(
    const SKernelProgramRegister& dst, const SKernelProgramRegister& src, unsigned int immediate,
    unsigned int executionSize, unsigned int verticalStride, unsigned int width,
    unsigned int horizontalStride, EU_CONDITIONAL_MODIFIER condition,
    EU_PREDICATE_CONTROL_ALIGN1 predicate)
{
    CGen4EUInstructionEncoder_Align1& encoder =
        Begin(EU_OPCODE_AND, predicate, false, executionSize);
    SetDestination(dst, EU_REGISTER_TYPE_D);
    SetSource(0, src, EU_REGISTER_TYPE_D, verticalStride, width, horizontalStride);
    encoder.SetSrcImmediate(1u, immediate, EU_REGISTER_TYPE_D);
    encoder.SetConditionalModifier(condition);
    return Finish();
}

// One region and one type apply to both operands, so operands laid out differently have to be
// brought into the same form first. The outcome per channel goes to the flags, where predicated
// instructions pick it up; the destination is written as well, so it must be a register the caller
// can spare.
RETVAL CGen4SetupKernelLibrary::Compare(
    const SKernelProgramRegister& dst, const SKernelProgramRegister& a,
    const SKernelProgramRegister& b, unsigned int executionSize, unsigned int verticalStride,
    unsigned int width, unsigned int horizontalStride, EU_REGISTER_TYPE type,
    EU_CONDITIONAL_MODIFIER condition, EU_PREDICATE_CONTROL_ALIGN1 predicate, bool predicateInverse)
{
    CGen4EUInstructionEncoder_Align1& encoder =
        Begin(EU_OPCODE_CMP, predicate, predicateInverse, executionSize);
    SetDestination(dst, type);
    SetSource(0, a, type, verticalStride, width, horizontalStride);
    SetSource(1, b, type, verticalStride, width, horizontalStride);
    encoder.SetConditionalModifier(condition);
    return Finish();
}

// Jumps.

CGen4EUInstructionEncoder_Align1& CGen4SetupKernelLibrary::BeginIndexedJump()
{
    // The instruction pointer is both destination and first source, which makes the jump relative.
    // The second source, the distance, is still open when this returns, and each IndexedJump has
    // to fill it before Finish.
    CGen4EUInstructionEncoder_Align1& encoder =
        Begin(EU_OPCODE_JMPI, EU_PREDICATE_CONTROL_ALIGN1_NONE, false, 1);
    encoder.SetDst(EU_REGISTER_FILE_ARF, EU_ARCHITECTURE_REGISTER_TYPE_IP, 0, EU_REGISTER_TYPE_D);
    encoder.SetSrc(0, EU_REGISTER_FILE_ARF, EU_ARCHITECTURE_REGISTER_TYPE_IP, 0,
                   EU_REGISTER_TYPE_D);
    return encoder;
}

// The distance is read at run time as a signed dword and used as it stands. Whoever computes it
// has to scale it to jump units already, unlike the overload that takes a count.
RETVAL CGen4SetupKernelLibrary::IndexedJump(const SKernelProgramRegister& reg)
{
    BeginIndexedJump();
    SetSource(1, reg, EU_REGISTER_TYPE_D);
    return Finish();
}

RETVAL CGen4SetupKernelLibrary::IndexedJump(unsigned int count)
{
    CGen4EUInstructionEncoder_Align1& encoder = BeginIndexedJump();
    // Converts a number of instructions to the unit the hardware counts in: with a jump unit of 2,
    // a count of 3 is encoded as 6. The count is unsigned, so it expresses forward jumps.
    encoder.SetSrcImmediate(1u, count * KernelCap(KERNELCAPS_JUMP_UNIT), EU_REGISTER_TYPE_D);
    return Finish();
}

// The URB write.

RETVAL CGen4SetupKernelLibrary::WriteUrbWithSwizzle(unsigned int dataRegisters, bool endOfThread,
                                                    bool complete, unsigned int offset,
                                                    unsigned int swizzle)
{
    // Bypasses Begin because a send has its own initialisation; execution size, destination and
    // sources are therefore all set here.
    CGen4EUInstructionEncoder_Align1& encoder = *Align1Encoder();
    encoder.InitSend();
    encoder.SetExecutionSize(kURBExecutionSize);
    // The write returns no data to the thread, so the destination is the null register.
    encoder.SetDst(EU_REGISTER_FILE_ARF, EU_ARCHITECTURE_REGISTER_TYPE_NULL, 0, EU_REGISTER_TYPE_F);
    // r0, the thread header: the send moves it into the first message register.
    encoder.SetSrc(0, EU_REGISTER_FILE_GRF, 0, 0, EU_REGISTER_TYPE_F);
    encoder.SetMessageDstRegisterNumber(kURBMessageRegister);
    encoder.SetSharedFunctionID(kSharedFunctionURB);
    // The length passed includes the header: three data registers make a message of 4. The data
    // has to be in the message registers behind the header before this instruction runs, since the
    // send itself moves only r0. With endOfThread set, this must be the last instruction the
    // thread executes.
    const unsigned int descriptor = MessageDescriptors()->UrbWrite(
        dataRegisters + 1, 0, offset, endOfThread, complete, true, false,
        static_cast<EU_URB_SWIZZLE_CONTROL>(swizzle), EU_URB_OPCODE_WRITE);
    encoder.SetSrcImmediate(1u, descriptor, EU_REGISTER_TYPE_UD);
    return Finish();
}

// The generations.

RETVAL CGen4_0SetupKernelLibrary::WriteUrb(unsigned int dataRegisters, bool endOfThread,
                                           bool complete, unsigned int offset)
{
    // Differs from the CGen4_5 override only in the swizzle value; everything else about the
    // message is shared.
    return WriteUrbWithSwizzle(dataRegisters, endOfThread, complete, offset, kSwizzleGen4_0);
}

RETVAL CGen4_5SetupKernelLibrary::WriteUrb(unsigned int dataRegisters, bool endOfThread,
                                           bool complete, unsigned int offset)
{
    return WriteUrbWithSwizzle(dataRegisters, endOfThread, complete, offset, kSwizzleNone);
}

// One register more than the base class reports, so code that places data behind the payload has
// to ask this method and not assume 3.
unsigned int CGen5_75SetupKernelLibrary::GetPayloadRegisterCount() const
{
    return kPayloadRegistersGen5_75;
}
} // namespace GHAL3D
