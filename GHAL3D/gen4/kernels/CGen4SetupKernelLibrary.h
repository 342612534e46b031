// CGen4SetupKernelLibrary.h: GHAL3D::CGen4SetupKernelLibrary, the instruction library of the
// setup (strips-and-fans) kernel program, and its per-generation classes
// CGen4_0SetupKernelLibrary (core family 3), CGen4_5SetupKernelLibrary (families 4 and 6) and
// CGen5_75SetupKernelLibrary (family 7).
//
// A kernel library that adds one small function (an idiom) per instruction form the setup
// kernel needs, and the two operations that differ by generation: the URB write that ends
// every coefficient block (WriteUrb, whose swizzle control is 2 on family 3 and 0 elsewhere)
// and the number of payload registers the strips-and-fans unit delivers (3, or 4 on family
// 7). Every idiom builds one Align1 instruction in the library's encoder and appends it
// through CGen4KernelLibrary::AddInstruction, whose result word it returns.
//
// The instruction skeleton: Init (InitSend for the URB write), the opcode, the predicate
// control and inverse, the execution size (1, 2, 4, 8, 16 or 32; any other count gives one
// channel), the destination (file, number, sub-register in elements of the data type,
// horizontal stride 1, direct), the sources. A source's region is first the one of the
// execution size (<0;1,0> for one channel, <2;2,1>, <4;4,1>, then <8;8,1>) and then, where an
// idiom takes region arguments, replaced field by field: vertical stride 0, 1, 2, 4, 8, 16 or
// 32, width 1, 2, 4, 8 or 16, horizontal stride 0, 1, 2 or 4; a value outside these lists
// leaves its field as the execution size set it. The mask control stays 0 in every idiom, so
// every setup instruction runs under the thread's dispatch mask.
//
// Predicate controls are G4HDL::EU_PREDICATE_CONTROL_ALIGN1 codes (0 none, 1 per channel on
// f0.0). Operands are SKernelProgramRegister values; register numbers and sub-registers that
// do not fit their fields are truncated to the field width. The idioms cannot fail by
// themselves: they fail only when the sink refuses or cannot store the instruction.
#pragma once

#include "GHAL3D/gen4/isa/CGen4KernelLibrary.h"
#include "GHAL3D/gen4/kernels/SKernelProgramRegister.h"

namespace GHAL3D
{
class CGen4EUInstructionEncoder_Align1;

class CGen4SetupKernelLibrary : public CGen4KernelLibrary
{
public:
    // The third platform word picks the class: 3 CGen4_0SetupKernelLibrary, 4 or 6
    // CGen4_5SetupKernelLibrary, 7 CGen5_75SetupKernelLibrary; any other family gives 2. The
    // library is made on the stream (labels off), holds the caller's reference in out and
    // runs Initialize; 8 when memory runs out, otherwise Initialize's result. On failure out
    // is null.
    static RETVAL Create(const void* globalData, PLATFORM platform, CKernelStream* stream,
                         const G4HDL::S3DKernelHardwareCapabilities& caps,
                         CGen4SetupKernelLibrary*& out);
    // Drops the caller's reference and nulls p; a null pointer is only nulled.
    static void Delete(CGen4SetupKernelLibrary*& p);

    // Constructs the kernel library with labels off.
    CGen4SetupKernelLibrary(const void* globalData, PLATFORM platform, CKernelStream* stream,
                            const G4HDL::S3DKernelHardwareCapabilities& caps);
    ~CGen4SetupKernelLibrary() override = default;

    // The kernel library's Initialize.
    RETVAL Initialize() override;

    // A URB write of the header (r0, moved into m1 by the send) and dataRegisters data
    // registers from m2 on, at the given URB offset: 8 channels, null destination, message
    // length dataRegisters + 1, no response, used set, allocate clear, shared function 6.
    virtual RETVAL WriteUrb(unsigned int dataRegisters, bool endOfThread, bool complete,
                            unsigned int offset) = 0;
    // The registers of the thread payload: 3.
    virtual unsigned int GetPayloadRegisterCount() const;
    // The URB offset between two successive coefficient writes (the capabilities' URB write
    // stride).
    unsigned int UrbWriteStride() const;

    // mov of count channels of the given type, src's region from the arguments.
    RETVAL Copy(const SKernelProgramRegister& dst, const SKernelProgramRegister& src,
                unsigned int executionSize, unsigned int verticalStride, unsigned int width,
                unsigned int horizontalStride, G4HDL::EU_REGISTER_TYPE type,
                G4HDL::EU_PREDICATE_CONTROL_ALIGN1 predicate, bool predicateInverse);
    // mov (1) of a float immediate into element `element` of reg (reg's own sub-register is
    // not used).
    RETVAL CopyImmediate(const SKernelProgramRegister& reg, float value, unsigned int element);
    // mov of a packed restricted-float vector (VF) into float channels: channel c receives
    // byte c % 4 of the value.
    RETVAL CopyImmediatePackedRestrictedFloatVector(const SKernelProgramRegister& reg,
                                                    unsigned int executionSize,
                                                    unsigned int packedValue);
    // mov (1) of the unsigned-word mask into flag register f<flagRegister>, word subRegister.
    RETVAL SetFlagRegister(unsigned int flagRegister, unsigned int subRegister,
                           unsigned short mask);
    // Eight float channels: dst := a - b (add with source 1 negated).
    RETVAL Subtract(const SKernelProgramRegister& dst, const SKernelProgramRegister& a,
                    const SKernelProgramRegister& b, G4HDL::EU_PREDICATE_CONTROL_ALIGN1 predicate);
    // Eight float channels: dst := a * b, b one element for every channel.
    RETVAL ScalarMultiply(const SKernelProgramRegister& dst, const SKernelProgramRegister& a,
                          const SKernelProgramRegister& b,
                          G4HDL::EU_PREDICATE_CONTROL_ALIGN1 predicate);
    // Eight float channels: dst := accumulator - a * b (mac with source 1 negated), b one
    // element for every channel.
    RETVAL ScalarMultiplyAccumulate(const SKernelProgramRegister& dst,
                                    const SKernelProgramRegister& a,
                                    const SKernelProgramRegister& b,
                                    G4HDL::EU_PREDICATE_CONTROL_ALIGN1 predicate);
    // and of signed dwords with a dword immediate, source 0's region from the arguments, the
    // conditional modifier always written.
    RETVAL AndRegisterImmediate(const SKernelProgramRegister& dst,
                                const SKernelProgramRegister& src, unsigned int immediate,
                                unsigned int executionSize, unsigned int verticalStride,
                                unsigned int width, unsigned int horizontalStride,
                                G4HDL::EU_CONDITIONAL_MODIFIER condition,
                                G4HDL::EU_PREDICATE_CONTROL_ALIGN1 predicate);
    // cmp of the given type, both sources with the region from the arguments.
    RETVAL Compare(const SKernelProgramRegister& dst, const SKernelProgramRegister& a,
                   const SKernelProgramRegister& b, unsigned int executionSize,
                   unsigned int verticalStride, unsigned int width, unsigned int horizontalStride,
                   G4HDL::EU_REGISTER_TYPE type, G4HDL::EU_CONDITIONAL_MODIFIER condition,
                   G4HDL::EU_PREDICATE_CONTROL_ALIGN1 predicate, bool predicateInverse);
    // jmpi (1) by the signed-dword value of reg (in jump units).
    RETVAL IndexedJump(const SKernelProgramRegister& reg);
    // jmpi (1) by count instructions: the immediate count times the capabilities' jump
    // distance scale.
    RETVAL IndexedJump(unsigned int count);

protected:
    // WriteUrb with the generation's swizzle control.
    RETVAL WriteUrbWithSwizzle(unsigned int dataRegisters, bool endOfThread, bool complete,
                               unsigned int offset, unsigned int swizzle);

private:
    // Skeleton steps 1 to 4 on the Align1 encoder: Init, the opcode, the predicate, the
    // execution size.
    CGen4EUInstructionEncoder_Align1& Begin(G4HDL::EU_OPCODE opcode,
                                            G4HDL::EU_PREDICATE_CONTROL_ALIGN1 predicate,
                                            bool predicateInverse, unsigned int executionSize);
    void SetDestination(const SKernelProgramRegister& dst, G4HDL::EU_REGISTER_TYPE type);
    // A direct source with the region of the execution size.
    void SetSource(unsigned int i, const SKernelProgramRegister& src, G4HDL::EU_REGISTER_TYPE type);
    // ... then replaced by the region arguments.
    void SetSource(unsigned int i, const SKernelProgramRegister& src, G4HDL::EU_REGISTER_TYPE type,
                   unsigned int verticalStride, unsigned int width, unsigned int horizontalStride);
    // The eight-channel float forms: a in source 0, b in source 1 (negated when asked, one
    // element for every channel when scalar).
    RETVAL FloatBinary(G4HDL::EU_OPCODE opcode, const SKernelProgramRegister& dst,
                       const SKernelProgramRegister& a, const SKernelProgramRegister& b,
                       G4HDL::EU_PREDICATE_CONTROL_ALIGN1 predicate, bool negateB, bool scalarB);
    // jmpi (1) with the instruction pointer as destination and source 0.
    CGen4EUInstructionEncoder_Align1& BeginIndexedJump();
    // The sink.
    RETVAL Finish();
};

// The generation classes take their parent's constructor and Initialize.
class CGen4_0SetupKernelLibrary : public CGen4SetupKernelLibrary
{
public:
    using CGen4SetupKernelLibrary::CGen4SetupKernelLibrary;
    // Swizzle control 2.
    RETVAL WriteUrb(unsigned int dataRegisters, bool endOfThread, bool complete,
                    unsigned int offset) override;
};

class CGen4_5SetupKernelLibrary : public CGen4SetupKernelLibrary
{
public:
    using CGen4SetupKernelLibrary::CGen4SetupKernelLibrary;
    // Swizzle control 0.
    RETVAL WriteUrb(unsigned int dataRegisters, bool endOfThread, bool complete,
                    unsigned int offset) override;
};

class CGen5_75SetupKernelLibrary : public CGen4_5SetupKernelLibrary
{
public:
    using CGen4_5SetupKernelLibrary::CGen4_5SetupKernelLibrary;
    // 4: the payload carries one more register on this family.
    unsigned int GetPayloadRegisterCount() const override;
};
} // namespace GHAL3D
