// Tests of the clipper kernel library: every idiom's instruction as the disassembler lists it
// (opcode, execution size, operand files, types, elements and regions, indirect addressing,
// immediates, predicates, conditional modifiers, mask control), the fields the listing does
// not show, the message descriptors of each family, and the failure paths.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/kernels/CGen4ClipperKernelLibrary.h"
#include "GHAL3D/gen4/kernels/ClipperTestSupport.h"
#include "support/AllocFailure.h"

using namespace G4HDL;
using namespace GHAL3D;
using gfxtest::Arf;
using gfxtest::ClipperLibraryFixture;
using gfxtest::Grf;
using gfxtest::Mrf;

namespace
{
// One call on a library, stored so that a table can pair it with the result it must give. The
// library comes in as a parameter because the tests build a new one for every run of a case.
typedef std::function<RETVAL(CGen4ClipperKernelLibrary&)> Emit;

// The register number picks the kind of architecture register: 16 lists as a0, 48 as f0 and 0 as
// null. An address register given to an indirect idiom makes that operand indirect, so kA0 with
// offset 32 lists as r[a0.0,32]. Given to InsAdd or InsMultiplyImmediate, it is an ordinary uw
// operand and lists as a0.0.
const SKernelProgramRegister kA0 = Arf(16, 0);
const SKernelProgramRegister kA1 = Arf(16, 1);
const SKernelProgramRegister kNull = Arf(0);
const SKernelProgramRegister kFlags = Arf(48);
// Source swizzles for the Align16 idioms. kXYZW leaves the channels in place, while kWWWW feeds
// the fourth channel of the source to all four.
const SVector4<EU_CHANNEL> kXYZW = {EU_CHANNEL_X, EU_CHANNEL_Y, EU_CHANNEL_Z, EU_CHANNEL_W};
const SVector4<EU_CHANNEL> kWWWW = {EU_CHANNEL_W, EU_CHANNEL_W, EU_CHANNEL_W, EU_CHANNEL_W};

// A row of the table that two tests share: one compares the listed line, the other refuses the
// allocations the call makes. A row must emit exactly one instruction, since both tests count what
// the stream holds.
struct IdiomCase
{
    // Printed when a check fails, as the tests loop over the table and a bare failure would not
    // tell which row it came from.
    const char* name;
    Emit emit;
    const char* line; // family 7
};

// Every idiom, with the line its instruction lists as on family 7. Each line is written from
// the idiom's operand forms: NoMask everywhere but the flow-control idioms and the URB sends.
const std::vector<IdiomCase>& IdiomCases()
{
    // Built on the first call and kept, so the references handed out stay valid. The allocation
    // test calls this function in its loop header, before a failure point is armed, so building
    // the table is never what gets refused.
    static const std::vector<IdiomCase> cases = {
        {"InsMove<unsigned int>",
         [](CGen4ClipperKernelLibrary& l)
         { return l.InsMove<unsigned int>(Grf(3), Grf(2, 1), 8, 0); },
         "mov (8) r3.0<1>:ud r2.1<8;8,1>:ud { Align1, NoMask }"},
        {"InsMove<float> with options",
         [](CGen4ClipperKernelLibrary& l)
         { return l.InsMove<float>(Grf(3, 4), Grf(2, 1), 4, CKL_SRC0_NEGATE | CKL_PREDICATE); },
         "(+f0.0.xyzw ) mov (4) r3.4<1>:f -r2.1<4;4,1>:f { Align1, NoMask }"},
        {"InsMove to a message register",
         [](CGen4ClipperKernelLibrary& l)
         { return l.InsMove<unsigned int>(Mrf(2), Grf(40), 8, 0); },
         "mov (8) m2.0<1>:ud r40.0<8;8,1>:ud { Align1, NoMask }"},
        {"InsMove of 16 channels",
         [](CGen4ClipperKernelLibrary& l) { return l.InsMove<float>(Grf(4), Grf(6), 16, 0); },
         "mov (16) r4.0<1>:f r6.0<16;16,1>:f { Align1, NoMask }"},
        {"an execution size of 3 gives one channel",
         [](CGen4ClipperKernelLibrary& l) { return l.InsMove<float>(Grf(4), Grf(6, 2), 3, 0); },
         "mov (1) r4.0<1>:f r6.2<0;1,0>:f { Align1, NoMask }"},
        {"InsMoveImmediate",
         [](CGen4ClipperKernelLibrary& l) { return l.InsMoveImmediate(Grf(5, 2), 0xABCD, 1, 0); },
         "mov (1) r5.2<1>:ud 0x0000ABCD:ud { Align1, NoMask }"},
        {"InsMoveVectorImmediate ignores options",
         [](CGen4ClipperKernelLibrary& l)
         {
             // Both options would show if they were honoured, as a (+f0.0.xyzw ) prefix and a
             // minus sign before the immediate. The expected line has neither.
             return l.InsMoveVectorImmediate(Grf(5, 4), 0x01000001, 4, EU_REGISTER_TYPE_F,
                                             CKL_PREDICATE | CKL_SRC0_NEGATE);
         },
         "mov (4) r5.4<1>:f 0x01000001:v { Align1, NoMask }"},
        {"InsMoveVectorImmediate into ud",
         [](CGen4ClipperKernelLibrary& l)
         { return l.InsMoveVectorImmediate(Grf(12), 0x30000, 4, EU_REGISTER_TYPE_UD, 0); },
         "mov (4) r12.0<1>:ud 0x00030000:v { Align1, NoMask }"},
        {"InsMoveIndirect<float> through a0.1 and a0.0",
         [](CGen4ClipperKernelLibrary& l)
         { return l.InsMoveIndirect<float>(kA1, 12, kA0, 32, 8, 0); },
         "mov (8) r[a0.1,12]<1>:f r[a0.0,32]<8;8,1>:f { Align1, NoMask }"},
        {"InsMoveIndirect<float> with direct operands ignores the offsets",
         [](CGen4ClipperKernelLibrary& l)
         { return l.InsMoveIndirect<float>(Grf(7), 12, Grf(8), 32, 8, 0); },
         "mov (8) r7.0<1>:f r8.0<8;8,1>:f { Align1, NoMask }"},
        {"InsMoveIndirect<unsigned int>, negative offset",
         [](CGen4ClipperKernelLibrary& l)
         { return l.InsMoveIndirect<unsigned int>(Grf(9, 1), 0, kA0, 4, 1, CKL_PREDICATE); },
         "(+f0.0.xyzw ) mov (1) r9.1<1>:ud r[a0.0,4]<0;1,0>:ud { Align1, NoMask }"},
        {"InsMoveImmediateIndirect",
         [](CGen4ClipperKernelLibrary& l)
         { return l.InsMoveImmediateIndirect(kA0, 28, 0, 1, CKL_PREDICATE_INVERSE); },
         "(-f0.0.xyzw ) mov (1) r[a0.0,28]<1>:ud 0x00000000:ud { Align1, NoMask }"},
        {"InsAdd", [](CGen4ClipperKernelLibrary& l) { return l.InsAdd(kA0, kA0, Grf(9, 3), 1, 0); },
         "add (1) a0.0<1>:uw a0.0<0;1,0>:uw r9.3<0;1,0>:uw { Align1, NoMask }"},
        {"InsAddImmediate<int> with the conditional-modifier bit",
         [](CGen4ClipperKernelLibrary& l)
         {
             // The modifier argument takes effect through the option bit. With
             // CKL_CONDITIONAL_MODIFIER the add lists as add.nz.f0.0; the next case passes the
             // same nz without the bit and expects a plain add. The int -1 is listed as its 32-bit
             // pattern, 0xFFFFFFFF.
             return l.InsAddImmediate<int>(Grf(4), Grf(4), -1, 1, CKL_CONDITIONAL_MODIFIER,
                                           EU_CONDITIONAL_MODIFIER_NZ);
         },
         "add.nz.f0.0 (1) r4.0<1>:d r4.0<0;1,0>:d 0xFFFFFFFF:d { Align1, NoMask }"},
        {"InsAddImmediate<int> without it",
         [](CGen4ClipperKernelLibrary& l)
         { return l.InsAddImmediate<int>(Grf(4), Grf(4), -1, 1, 0, EU_CONDITIONAL_MODIFIER_NZ); },
         "add (1) r4.0<1>:d r4.0<0;1,0>:d 0xFFFFFFFF:d { Align1, NoMask }"},
        {"InsAddImmediate<unsigned short>",
         [](CGen4ClipperKernelLibrary& l)
         {
             // The template type sets both the operand type and the width of the immediate, so 64
             // lists as the four digits 0x0040 with :uw. The nz has no option bit and is dropped,
             // while the predicate is kept.
             return l.InsAddImmediate<unsigned short>(kA0, kA0, 64, 1, CKL_PREDICATE,
                                                      EU_CONDITIONAL_MODIFIER_NZ);
         },
         "(+f0.0.xyzw ) add (1) a0.0<1>:uw a0.0<0;1,0>:uw 0x0040:uw { Align1, NoMask }"},
        {"InsAddIndirect",
         [](CGen4ClipperKernelLibrary& l)
         { return l.InsAddIndirect(kA0, 32, kA0, 32, Grf(10), 8, CKL_SRC1_NEGATE); },
         "add (8) r[a0.0,32]<1>:f r[a0.0,32]<8;8,1>:f -r10.0<8;8,1>:f { Align1, NoMask }"},
        {"InsAddIndirect2Step reads source 1 in pairs",
         [](CGen4ClipperKernelLibrary& l)
         { return l.InsAddIndirect2Step(kA0, 32, kA0, 32, Grf(10), 8, CKL_SRC1_NEGATE); },
         "add (8) r[a0.0,32]<1>:f r[a0.0,32]<8;8,1>:f -r10.0<1;2,0>:f { Align1, NoMask }"},
        {"InsMultiplyIndirect ignores options",
         [](CGen4ClipperKernelLibrary& l)
         {
             // Direct registers with zero offsets go through the indirect idiom unchanged.
             // InsAddIndirect does honour CKL_SRC1_NEGATE, so a caller cannot swap the two idioms
             // and expect the same sign.
             return l.InsMultiplyIndirect(Grf(20), 0, Grf(20), 0, Grf(9), 8,
                                          CKL_PREDICATE | CKL_SRC1_NEGATE);
         },
         "mul (8) r20.0<1>:f r20.0<8;8,1>:f r9.0<8;8,1>:f { Align1, NoMask }"},
        {"InsMultiplyIndirectScalar",
         [](CGen4ClipperKernelLibrary& l)
         { return l.InsMultiplyIndirectScalar(kA0, 32, Grf(11), 0, Grf(12, 3), 8, CKL_PREDICATE); },
         "mul (8) r[a0.0,32]<1>:f r11.0<8;8,1>:f r12.3<0;1,0>:f { Align1, NoMask }"},
        {"InsMultiplyImmediate",
         [](CGen4ClipperKernelLibrary& l) { return l.InsMultiplyImmediate(kA1, Grf(4, 2), 16, 1); },
         "mul (1) a0.1<1>:uw r4.2<0;1,0>:uw 0x0010:uw { Align1, NoMask }"},
        {"InsAnd without the conditional-modifier bit",
         [](CGen4ClipperKernelLibrary& l)
         { return l.InsAnd(Grf(4, 3), Grf(4, 3), kFlags, 1, 0, EU_CONDITIONAL_MODIFIER_Z); },
         "and (1) r4.3<1>:ud r4.3<0;1,0>:ud f0.0<0;1,0>:ud { Align1, NoMask }"},
        {"InsAndImmediate with it",
         [](CGen4ClipperKernelLibrary& l)
         {
             // A bit test that keeps nothing but the flag: the result goes to the null register,
             // and .z sets f0.0 when bit 21 (0x200000) of r0.2 is clear. Without the option bit no
             // flag would be written and the instruction would have no effect.
             return l.InsAndImmediate(kNull, Grf(0, 2), 0x200000, 1, CKL_CONDITIONAL_MODIFIER,
                                      EU_CONDITIONAL_MODIFIER_Z);
         },
         "and.z.f0.0 (1) null.0<1>:ud r0.2<0;1,0>:ud 0x00200000:ud { Align1, NoMask }"},
        {"InsAndImmediate given nz without it",
         [](CGen4ClipperKernelLibrary& l)
         { return l.InsAndImmediate(Grf(13), Grf(0, 2), 0x100, 1, 0, EU_CONDITIONAL_MODIFIER_NZ); },
         "and (1) r13.0<1>:ud r0.2<0;1,0>:ud 0x00000100:ud { Align1, NoMask }"},
        {"InsOr reads one element of each source and ignores options",
         [](CGen4ClipperKernelLibrary& l)
         { return l.InsOr(Grf(4, 2), Grf(4, 2), kFlags, 8, CKL_PREDICATE); },
         "or (8) r4.2<1>:ud r4.2<0;1,0>:ud f0.0<0;1,0>:ud { Align1, NoMask }"},
        {"InsOrImmediate",
         [](CGen4ClipperKernelLibrary& l)
         { return l.InsOrImmediate(Grf(13, 1), Grf(13, 1), 0x55, 1, CKL_PREDICATE); },
         "(+f0.0.xyzw ) or (1) r13.1<1>:ud r13.1<0;1,0>:ud 0x00000055:ud { Align1, NoMask }"},
        {"InsXorImmediate",
         [](CGen4ClipperKernelLibrary& l)
         {
             // Xor with 1 flips bit 0, and .z then reports whether the whole register became zero,
             // so a register used as a 0 or 1 toggle is updated and tested in one instruction.
             return l.InsXorImmediate(Grf(13), Grf(13), 1, 1, CKL_CONDITIONAL_MODIFIER,
                                      EU_CONDITIONAL_MODIFIER_Z);
         },
         "xor.z.f0.0 (1) r13.0<1>:ud r13.0<0;1,0>:ud 0x00000001:ud { Align1, NoMask }"},
        {"InsShiftLeftImmediate",
         [](CGen4ClipperKernelLibrary& l) {
             // The nz is passed without CKL_CONDITIONAL_MODIFIER, so the shift must leave the
             // flags alone and list as a plain shl.
             return l.InsShiftLeftImmediate(Grf(11, 2), Grf(11, 2), 6, 1, 0,
                                            EU_CONDITIONAL_MODIFIER_NZ);
         },
         "shl (1) r11.2<1>:ud r11.2<0;1,0>:ud 0x00000006:ud { Align1, NoMask }"},
        {"InsShiftRightImmediate",
         [](CGen4ClipperKernelLibrary& l)
         {
             // Two bits work together here: one lets the g through, the other moves the flag it
             // writes from f0.0 to f0.1.
             return l.InsShiftRightImmediate(Grf(13, 1), Grf(13), 1, 1,
                                             CKL_CONDITIONAL_MODIFIER | CKL_FLAG_SUBREGISTER_1,
                                             EU_CONDITIONAL_MODIFIER_G);
         },
         "shr.g.f0.1 (1) r13.1<1>:ud r13.0<0;1,0>:ud 0x00000001:ud { Align1, NoMask }"},
        {"InsCompareImmediate<float> always writes its modifier",
         [](CGen4ClipperKernelLibrary& l) {
             // The option word is 0, yet cmp.g is expected: unlike the arithmetic and logic
             // idioms, a compare needs no CKL_CONDITIONAL_MODIFIER bit. The float 0.0f is stored
             // as its bit pattern, which is all zeros.
             return l.InsCompareImmediate<float>(kNull, Grf(20), 0.0f, 8, EU_CONDITIONAL_MODIFIER_G,
                                                 0);
         },
         "cmp.g.f0.0 (8) null.0<1>:f r20.0<8;8,1>:f 0x00000000:f { Align1, NoMask }"},
        {"InsCompareImmediate<unsigned int>",
         [](CGen4ClipperKernelLibrary& l)
         {
             // One channel turns the source region into the scalar <0;1,0>, where the
             // eight-channel compare above has <8;8,1>.
             return l.InsCompareImmediate<unsigned int>(kNull, Grf(12, 4), 0, 1,
                                                        EU_CONDITIONAL_MODIFIER_Z, 0);
         },
         "cmp.z.f0.0 (1) null.0<1>:ud r12.4<0;1,0>:ud 0x00000000:ud { Align1, NoMask }"},
        {"InsCompareImmediateIndirect<float>",
         [](CGen4ClipperKernelLibrary& l)
         {
             // The destination is direct, so its offset 0 is unused, while the source takes byte
             // offset 16 from a0.0. The immediate is the bit pattern of 1.0f, 0x3F800000.
             return l.InsCompareImmediateIndirect<float>(
                 kNull, 0, kA0, 16, 1.0f, 4, EU_CONDITIONAL_MODIFIER_NZ, CKL_FLAG_SUBREGISTER_1);
         },
         "cmp.nz.f0.1 (4) null.0<1>:f r[a0.0,16]<4;4,1>:f 0x3F800000:f { Align1, NoMask }"},
        {"InsSelect<unsigned short> is predicated and ignores the inverse",
         [](CGen4ClipperKernelLibrary& l)
         {
             // No plain predicate bit is passed and the inverse is, yet the line expects +f0.0.
             // The select takes source 0 where the flag is set, so a caller who wants the opposite
             // choice has to swap the sources.
             return l.InsSelect<unsigned short>(kA0, Grf(11, 2), Grf(11, 3), 1,
                                                CKL_PREDICATE_INVERSE | CKL_FLAG_SUBREGISTER_1);
         },
         "(+f0.0.xyzw ) sel (1) a0.0<1>:uw r11.2<0;1,0>:uw r11.3<0;1,0>:uw { Align1, NoMask }"},
        {"InsJump with a predicate",
         [](CGen4ClipperKernelLibrary& l) { return l.InsJump(3591, CKL_PREDICATE_ANY4H); },
         "(+f0.0.any4h ) jmpi (1) ip:d ip:d 0x00000E07:d { Align1 }"},
        {"InsJump keeps the low 16 bits of the label id",
         [](CGen4ClipperKernelLibrary& l) { return l.InsJump(0x120F0, 0); },
         "jmpi (1) ip:d ip:d 0x000020F0:d { Align1 }"},
        {"InsAddIndirectSwizzled",
         [](CGen4ClipperKernelLibrary& l)
         {
             // Write mask bits 0 to 3 stand for x to w, so 7 lists as .xyz and leaves w of the
             // destination untouched. The negation of source 1 is honoured, but the predicate bit
             // is not: the line has no (+f0.0.xyzw ) prefix.
             return l.InsAddIndirectSwizzled(kA0, SShaderWriteMask(7), 0, kA0, kXYZW, 0, Grf(14, 4),
                                             kXYZW, CKL_SRC1_NEGATE | CKL_PREDICATE);
         },
         "add (4) r[a0.0,0].xyz:f r[a0.0,0]<8>.xyzw:f -r14.4<4>.xyzw:f { Align16, NoMask }"},
        {"InsMultiplyIndirectSwizzled",
         [](CGen4ClipperKernelLibrary& l)
         {
             // Both offsets are passed in bytes but are stored in different units. The destination
             // keeps 16, while an Align16 source counts in 16-byte steps, so its 16 becomes 1. A
             // source offset therefore has to be a multiple of 16 to be expressed exactly.
             return l.InsMultiplyIndirectSwizzled(kA0, SShaderWriteMask(7), 16, kA0, kXYZW, 16,
                                                  Grf(13, 4), kWWWW, CKL_SRC0_NEGATE);
         },
         "mul (4) r[a0.0,16].xyz:f -r[a0.0,1]<8>.xyzw:f r13.4<4>.wwww:f { Align16, NoMask }"},
        {"InsMultiplyAddIndirectSwizzled",
         [](CGen4ClipperKernelLibrary& l)
         {
             // Source offset 48 becomes 48 / 16 = 3. The addend of a mac is the accumulator, which
             // is not among the operands, so the instruction before it has to leave the right
             // value there.
             return l.InsMultiplyAddIndirectSwizzled(Grf(3), SShaderWriteMask(15), 0, kA0, kWWWW,
                                                     48, Grf(14), kXYZW, 0);
         },
         "mac (4) r3.0.xyzw:f r[a0.0,3]<8>.wwww:f r14.0<4>.xyzw:f { Align16, NoMask }"},
        // Family 7: message length bits 28:25, response length 24:20, header present 19; the
        // shared function and the end of thread are listed as the byte before the descriptor.
        {"InvertValue",
         [](CGen4ClipperKernelLibrary& l) { return l.InvertValue(Grf(13, 4), Grf(13, 4), 1); },
         "send (1) r13.4<1>:f m1 r13.4<0;1,0>:f 0x01 0x02100001 { Align1, NoMask }"},
        {"SendFFSync with a reply",
         [](CGen4ClipperKernelLibrary& l) { return l.SendFFSync(Grf(40), false); },
         "send (8) r40.0<1>:ud m2 null 0x06 0x02182001 { Align1 }"},
        {"SendFFSync ending the thread",
         [](CGen4ClipperKernelLibrary& l) { return l.SendFFSync(Grf(40), true); },
         "send (8) null.0<1>:ud m2 null 0x26 0x02080001 { Align1 }"},
        {"GetURBHandle", [](CGen4ClipperKernelLibrary& l) { return l.GetURBHandle(Grf(40)); },
         "send (8) r40.0<1>:ud m2 null 0x06 0x02182000 { Align1 }"},
        {"WriteURBData ending the thread",
         [](CGen4ClipperKernelLibrary& l) { return l.WriteURBData(Grf(40), 1, 0, false, true); },
         "send (8) null.0<1>:ud m2 null 0x26 0x04088000 { Align1 }"},
        {"WriteURBData write-only",
         [](CGen4ClipperKernelLibrary& l) { return l.WriteURBData(Grf(40), 3, 6, true, false); },
         "send (8) r40.0<1>:ud m2 null 0x06 0x08080060 { Align1 }"},
        {"WriteURBData write-only and end of thread",
         [](CGen4ClipperKernelLibrary& l) { return l.WriteURBData(Grf(40), 3, 6, true, true); },
         "send (8) null.0<1>:ud m2 null 0x06 0x08080060 { Align1 }"},
        {"WriteURBData completing and allocating",
         [](CGen4ClipperKernelLibrary& l) { return l.WriteURBData(Grf(40), 2, 13, false, false); },
         "send (8) r40.0<1>:ud m2 null 0x06 0x0618E0D0 { Align1 }"},
    };
    return cases;
}
} // namespace

// Covers the families the library accepts and one it refuses, checking both what a made library
// owns and what a failed creation gives back.
TEST(CGen4ClipperKernelLibrary, CreateMakesAnInitialisedLibraryOnTheStream)
{
    for (unsigned int family : {3u, 4u, 6u, 7u})
    {
        ClipperLibraryFixture f(family);
        ASSERT_EQ(f.created, 1u) << family;
        ASSERT_NE(f.library, nullptr);
        EXPECT_TRUE(f.library->UseLabels());
        EXPECT_EQ(f.library->GetOutputStream(), f.stream);
        // One reference belongs to the fixture and one to the library. A count of 1 here would
        // mean that the library uses a stream it does not keep alive.
        EXPECT_EQ(f.stream->GetRefCount(), 2u);
        EXPECT_NE(f.library->Align1Encoder(), nullptr);
        EXPECT_NE(f.library->Align16Encoder(), nullptr);
        EXPECT_NE(f.library->MessageDescriptors(), nullptr);
        EXPECT_NE(f.library->RegisterAllocator(), nullptr);
    }
    ClipperLibraryFixture unsupported(9);
    // Bit 0 of a RETVAL is the success bit: 1 has it, while the failure codes 2 and 8 do not. The
    // test asks for failure without fixing which code an unsupported family gives.
    EXPECT_FALSE(unsupported.created & 1u);
    EXPECT_EQ(unsupported.library, nullptr);
    EXPECT_EQ(unsupported.stream->GetRefCount(), 1u) << "the failed library let the stream go";
}

TEST(CGen4ClipperKernelLibrary, EveryIdiomEmitsItsInstruction)
{
    for (const IdiomCase& c : IdiomCases())
    {
        // A new library and stream for each row, so the instruction is always at index 0 and no
        // label or register state carries over from the row before.
        ClipperLibraryFixture f(7);
        ASSERT_EQ(f.created, 1u);
        EXPECT_EQ(c.emit(*f.library), 1u) << c.name;
        // Fatal, because the next check reads instruction 0, which exists only if something was
        // emitted.
        ASSERT_EQ(f.Count(), 1u) << c.name;
        EXPECT_EQ(f.Line(0), c.line) << c.name;
    }
}

TEST(CGen4ClipperKernelLibrary, FlowControlIdiomsOpenAndCloseABlock)
{
    // The sink gives if, else and iff the library's own label ids (from 0x8000); if and else
    // pop one mask-stack entry, iff none.
    ClipperLibraryFixture f(7);
    // The if is predicated although CKL_PREDICATE is not passed, and the iff below is too, with an
    // option word of 0. The negate and sub-register bits are passed to show that they are dropped.
    EXPECT_EQ(f.library->InsIf(CKL_PREDICATE_INVERSE | CKL_SRC0_NEGATE | CKL_FLAG_SUBREGISTER_1),
              1u);
    EXPECT_EQ(f.library->InsElse(CKL_PREDICATE | CKL_PREDICATE_INVERSE), 1u);
    EXPECT_EQ(f.library->InsEndIf(), 1u);
    EXPECT_EQ(f.library->InsIff(0), 1u);
    EXPECT_EQ(f.library->InsEndIf(), 1u);
    // The immediate holds the label id in bits 15:0 and the pop count above it: 0x00018000 is pop
    // 1 with label 0x8000, and 0x00008002 is pop 0 with label 0x8002. The ids run on from if to
    // else to iff, so the endif between them uses none.
    const std::vector<std::string> expected = {
        "(-f0.0.xyzw ) if (1) ip:d ip:d 0x00018000:d { Align1 }",
        "else (1) ip:d ip:d 0x00018001:d { Align1 }",
        "endif (1) null.0<4>:ud null null { Align1, Switch }",
        "(+f0.0.xyzw ) iff (1) ip:d ip:d 0x00008002:d { Align1 }",
        "endif (1) null.0<4>:ud null null { Align1, Switch }",
    };
    EXPECT_EQ(f.Lines(), expected);

    // What the listing does not show: the if takes no option but the inverse, the else has
    // no predicate and the flag sub-register bit, the endif's stride field is at its top code.
    gfxtest::DecodedInstruction ifs(7, f.At(0));
    EXPECT_EQ(ifs->GetFlagRegisterNumber(), 0u);
    EXPECT_FALSE(ifs->GetSrcModifierNegate(0));
    gfxtest::DecodedInstruction elses(7, f.At(1));
    EXPECT_EQ(elses->GetPredicateControlAlign1(), 0u);
    EXPECT_FALSE(elses->GetPredicateInverse());
    EXPECT_EQ(elses->GetFlagRegisterNumber(), 1u);
    gfxtest::DecodedInstruction endif(7, f.At(2));
    // Stride codes 0 to 3 mean 0, 1, 2 and 4 elements, which is why the endif lists its
    // destination as null.0<4>.
    EXPECT_EQ(endif->GetDstHorizontalStride(), 3u);
    for (unsigned int i = 0; i < f.Count(); ++i)
    {
        // Code 0 means that the channel enables apply. That is why none of the expected lines
        // carries NoMask, unlike the data idioms.
        EXPECT_EQ(gfxtest::DecodedInstruction(7, f.At(i))->GetMaskControl(), 0u) << i;
    }
}

TEST(CGen4ClipperKernelLibrary, FieldsTheListingDoesNotShow)
{
    // An Align1 instruction with no predicate still carries the flag sub-register of its
    // option word; a direct destination always has horizontal stride 1.
    ClipperLibraryFixture f(7);
    // The three instructions are decoded by position below, so a new one belongs after them.
    f.library->InsMove<float>(Grf(3), Grf(4), 8, CKL_FLAG_SUBREGISTER_1);
    f.library->InsMoveIndirect<float>(kA1, -32, Grf(4), 0, 8, 0);
    f.library->InsAddIndirectSwizzled(Grf(5, 4), SShaderWriteMask(8), 0, Grf(6, 4), kWWWW, 0,
                                      Grf(7), kXYZW, 0);
    gfxtest::DecodedInstruction mov(7, f.At(0));
    EXPECT_EQ(mov->GetFlagRegisterNumber(), 1u);
    EXPECT_EQ(mov->GetPredicateControlAlign1(), 0u);
    EXPECT_EQ(mov->GetDstHorizontalStride(), 1u);
    gfxtest::DecodedInstruction indirect(7, f.At(1));
    EXPECT_TRUE(indirect->GetDstAddressMode());
    // The operand passed in was a1, an architecture register, but the encoded file must be the
    // general one: the address register only says where in that file the data goes.
    EXPECT_EQ(indirect->GetDstRegisterFile(), EU_REGISTER_FILE_GRF);
    EXPECT_EQ(indirect->GetDstAddressSubRegisterNumber(), 1u);
    // Two's complement in ten bits: 0x400 - 0x20 = 0x3E0.
    EXPECT_EQ(indirect->GetDstAddressImmediate(), 0x3E0u) << "-32 in the 10-bit field";
    EXPECT_EQ(indirect->GetDstHorizontalStride(), 1u);
    // Element 4 of a float register is its upper half.
    gfxtest::DecodedInstruction swizzled(7, f.At(2));
    EXPECT_EQ(swizzled->GetAccessMode(), EU_ACCESS_MODE_ALIGN16);
    // The field holds the base-2 logarithm of the channel count.
    EXPECT_EQ(swizzled->GetExecutionSize(), 2u) << "four channels";
    // Sub-registers are encoded in bytes: element 4 times 4 bytes is 16. Source 1 starts at
    // element 0 and so encodes 0.
    EXPECT_EQ(swizzled->GetDstSubRegisterNumber(), 16u);
    EXPECT_EQ(swizzled->GetSrcSubRegisterNumber(0), 16u);
    EXPECT_EQ(swizzled->GetSrcSubRegisterNumber(1), 0u);
    EXPECT_FALSE(swizzled->GetDstChannelWriteMaskX());
    EXPECT_TRUE(swizzled->GetDstChannelWriteMaskW());
}

TEST(CGen4ClipperKernelLibrary, MessageDescriptorsOfTheFirstGenerationFamilies)
{
    // Families 3, 4 and 6 name the shared function in descriptor bits 27:24: response length
    // 19:16, message length 23:20, end of thread 31; the URB fields offset 9:4, allocate 13,
    // used 14, complete 15, and no URB opcode field.
    struct Case
    {
        const char* name;
        Emit emit;
        uint32_t descriptor;
    };
    // Traced for the last row: 0x0631E0D0 has function 6, message length 3 (the header and 2 data
    // registers), response length 1, the bits 13, 14 and 15 as 0xE000, and offset 13 as 13 << 4 =
    // 0xD0. SendFFSync with a reply and GetURBHandle share one value here, whereas family 7 tells
    // them apart in the low opcode bits.
    const Case cases[] = {
        {"InvertValue",
         [](CGen4ClipperKernelLibrary& l) { return l.InvertValue(Grf(13), Grf(13), 1); },
         0x01110001},
        {"SendFFSync", [](CGen4ClipperKernelLibrary& l) { return l.SendFFSync(Grf(40), false); },
         0x06112000},
        {"SendFFSync ending the thread",
         [](CGen4ClipperKernelLibrary& l) { return l.SendFFSync(Grf(40), true); }, 0x86100000},
        {"GetURBHandle", [](CGen4ClipperKernelLibrary& l) { return l.GetURBHandle(Grf(40)); },
         0x06112000},
        {"WriteURBData ending the thread",
         [](CGen4ClipperKernelLibrary& l) { return l.WriteURBData(Grf(40), 1, 0, false, true); },
         0x86208000},
        {"WriteURBData write-only",
         [](CGen4ClipperKernelLibrary& l) { return l.WriteURBData(Grf(40), 3, 6, true, false); },
         0x06400060},
        {"WriteURBData completing and allocating",
         [](CGen4ClipperKernelLibrary& l) { return l.WriteURBData(Grf(40), 2, 13, false, false); },
         0x0631E0D0},
    };
    for (unsigned int family : {3u, 4u, 6u})
    {
        for (const Case& c : cases)
        {
            ClipperLibraryFixture f(family);
            ASSERT_EQ(c.emit(*f.library), 1u) << c.name;
            gfxtest::DecodedInstruction send(family, f.At(0));
            EXPECT_EQ(send->GetOpCode(), EU_OPCODE_SEND) << c.name;
            EXPECT_EQ(send->GetSrcImmediate(), c.descriptor) << family << " " << c.name;
            // The shift binds tighter than the mask, so 0x86208000 gives 0x86 & 0xF = 6 and the
            // end-of-thread bit falls away.
            EXPECT_EQ(send->GetSharedFunctionId(), c.descriptor >> 24 & 0xF) << c.name;
            // Reads the raw field at its family-7 place, to show that the shared function is not
            // written twice.
            EXPECT_EQ(f.At(0).Get(EU_FIELD_SHARED_FUNCTION_ID), 0u) << "family-7 field unused";
        }
    }
    // Family 7 carries the shared function in instruction bits 95:92.
    ClipperLibraryFixture f7(7);
    f7.library->InvertValue(Grf(13), Grf(13), 1);
    // The write is not write-only on purpose: the table of idioms expects a write-only one to list
    // 0x06, without the end-of-thread bit, even when asked to end the thread. An ending write
    // lists 0x26, which is 0x20 for the end plus function 6.
    f7.library->WriteURBData(Grf(40), 1, 0, false, true);
    EXPECT_EQ(gfxtest::DecodedInstruction(7, f7.At(0))->GetSharedFunctionId(), 1u);
    EXPECT_EQ(gfxtest::DecodedInstruction(7, f7.At(1))->GetSharedFunctionId(), 6u);
    EXPECT_TRUE(gfxtest::DecodedInstruction(7, f7.At(1))->GetEndOfThread());
}

TEST(CGen4ClipperKernelLibrary, LabelsResolveToJumpDistances)
{
    ClipperLibraryFixture f(7);
    // Jump distances are counted in a unit that comes from the kernel capabilities, so the
    // expected value is scaled by it rather than written as a constant.
    const unsigned int unit = gfxtest::KernelCapsOf(7).GetWord(KERNELCAPS_JUMP_UNIT);
    // A forward jump: its label is not recorded yet, so the instruction holds the id 3591 until
    // ResolveLabels replaces it.
    ASSERT_EQ(f.library->InsJump(3591, CKL_PREDICATE), 1u);
    ASSERT_EQ(f.library->InsMove<float>(Grf(2), Grf(3), 8, 0), 1u);
    // Recording a label stores a position and emits nothing. The stream is therefore jmpi, mov,
    // mov, jmpi, and the second jump is instruction 3.
    ASSERT_EQ(f.library->RecordLabel(3591), 1u);
    ASSERT_EQ(f.library->InsMove<float>(Grf(2), Grf(3), 8, 0), 1u);
    ASSERT_EQ(f.library->InsJump(17, 0), 1u);
    ASSERT_EQ(f.library->RecordLabel(17), 1u);
    ASSERT_EQ(f.library->ResolveLabels(), 1u);
    // jmpi counts from the instruction after it: one over the mov, then none.
    EXPECT_EQ(f.At(0).DW[3], 1 * unit);
    EXPECT_EQ(f.At(3).DW[3], 0u);
}

TEST(CGen4ClipperKernelLibrary, AnIdiomFailsWhenItsInstructionCannotBeStored)
{
    for (const IdiomCase& c : IdiomCases())
    {
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                ClipperLibraryFixture f(7);
                // Armed after the fixture is built, so that the refused allocation belongs to the
                // idiom and not to the setup.
                p.Arm();
                const RETVAL result = c.emit(*f.library);
                // Disarm ends the injection and tells whether an allocation was refused, so it has
                // to run before the checks, which may allocate themselves.
                if (p.Disarm())
                {
                    EXPECT_EQ(result, 8u) << c.name;
                    // A failed idiom must leave the stream as it was, with no half-stored
                    // instruction for a later one to follow.
                    EXPECT_EQ(f.Count(), 0u) << c.name;
                }
                else
                {
                    EXPECT_EQ(result, 1u) << c.name;
                }
            });
    }
}

TEST(CGen4ClipperKernelLibrary, CreateUnderAllocationFailure)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            gfxtest::FakeGhalInterface wa;
            gfxtest::CKernelStream* stream = new gfxtest::CKernelStream();
            // The test's own reference. It keeps the stream alive when Create fails and lets go of
            // its share, so the count of 1 can still be read afterwards.
            stream->Acquire();
            CGen4ClipperKernelLibrary* library = nullptr;
            p.Arm();
            const RETVAL result =
                CGen4ClipperKernelLibrary::Create(wa.GlobalData(), gfxtest::KernelFamily(7), stream,
                                                  gfxtest::KernelCapsOf(7), library);
            // A refusal fails the creation with 8 and leaves nothing, unless it was an
            // optional allocation (an array's free-index queue): a library that is made, even
            // with a refused allocation, records and resolves its labels.
            if (p.Disarm() && result != 1)
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(library, nullptr);
                EXPECT_EQ(stream->GetRefCount(), 1u);
            }
            else
            {
                EXPECT_EQ(result, 1u);
                ASSERT_NE(library, nullptr);
                // Here the label comes before its jump, so a backward distance has to resolve as
                // well, using the label storage made during the creation.
                EXPECT_EQ(library->RecordLabel(1), 1u);
                EXPECT_EQ(library->InsJump(1, 0), 1u);
                EXPECT_EQ(library->ResolveLabels(), 1u);
            }
            // Reached with a null pointer after a failed creation, so Delete has to accept one. It
            // takes the pointer by reference and clears it.
            CGen4ClipperKernelLibrary::Delete(library);
            EXPECT_EQ(library, nullptr);
            stream->Release();
        });
}
