// Tests of the setup kernel library: the class, payload register count, URB write stride and
// jump scale of each family; every idiom's instruction as the disassembler lists it and the
// fields the listing does not show (mask control, immediates, descriptors); the idioms run on
// the EU interpreter; and the failure paths.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/kernels/CGen4SetupKernelLibrary.h"
#include "GHAL3D/gen4/kernels/SetupTestSupport.h"
#include "support/AllocFailure.h"
#include "support/eu/EUInterpreter.h"

using namespace G4HDL;
using namespace GHAL3D;
using gfxtest::Arf;
using gfxtest::DecodedInstruction;
using gfxtest::Grf;
using gfxtest::Mrf;
using gfxtest::SetupLibraryFixture;

namespace
{
// Runs one idiom on the library it is handed and returns the idiom's RETVAL, 1 meaning success.
// The lambdas in the table capture nothing, so the same case can be replayed on a fresh library
// for each family.
typedef std::function<RETVAL(CGen4SetupKernelLibrary&)> Emit;

// The families Create accepts. CreateRefusesOtherFamilies holds the counterpart, including 5,
// which lies inside this range but is refused.
const unsigned int kFamilies[] = {3, 4, 6, 7};
// Lists as "null". As a destination it drops the result, so an and or a compare leaves only its
// flag bits behind.
const SKernelProgramRegister kNull = Arf(0);

// One call of an idiom with its expected listing. The table drives three tests: the listing on
// family 7, the listing on every family, and the behaviour under allocation failure, so a new row
// is covered by all of them.
struct IdiomCase
{
    const char* name;
    Emit emit;
    // Only the immediate jump lists differently on another family; IdiomsEncodeAlikeOnEveryFamily
    // patches that one text.
    const char* line; // as listed on family 7
};

// Every idiom with the line its instruction lists as, written from the idiom's operand forms:
// no idiom sets the mask control, so no line shows NoMask.
const std::vector<IdiomCase>& IdiomCases()
{
    // Built once, on the first call, and returned by reference, so the loops and the lambda that
    // captures a case by reference stay valid. The loops fetch it before any failure point is
    // armed, which keeps the table's own allocations out of the failure runs.
    static const std::vector<IdiomCase> cases = {
        {"Copy, four channels <4;4,1>",
         [](CGen4SetupKernelLibrary& l)
         {
             // After destination and source the arguments are execution size, vertical stride,
             // width and horizontal stride: 4, 4, 4, 1 lists as (4) and <4;4,1>. The last two are
             // the predicate and its inversion.
             return l.Copy(Grf(10, 4), Grf(3, 4), 4, 4, 4, 1, EU_REGISTER_TYPE_F,
                           EU_PREDICATE_CONTROL_ALIGN1_NONE, false);
         },
         "mov (4) r10.4<1>:f r3.4<4;4,1>:f { Align1 }"},
        {"Copy, a scalar move <0;1,0>",
         [](CGen4SetupKernelLibrary& l)
         {
             return l.Copy(Grf(10), Grf(3, 2), 1, 0, 1, 0, EU_REGISTER_TYPE_F,
                           EU_PREDICATE_CONTROL_ALIGN1_NONE, false);
         },
         "mov (1) r10.0<1>:f r3.2<0;1,0>:f { Align1 }"},
        {"Copy, predicated and inverted",
         [](CGen4SetupKernelLibrary& l)
         {
             // The inversion shows as the minus sign before the flag: the copy writes the channels
             // whose flag bit is 0.
             return l.Copy(Grf(7, 4), Grf(4, 4), 4, 4, 4, 1, EU_REGISTER_TYPE_F,
                           EU_PREDICATE_CONTROL_ALIGN1_NORMAL, true);
         },
         "(-f0.0.xyzw ) mov (4) r7.4<1>:f r4.4<4;4,1>:f { Align1 }"},
        {"Copy, predicated",
         [](CGen4SetupKernelLibrary& l)
         {
             return l.Copy(Grf(7), Grf(3), 4, 4, 4, 1, EU_REGISTER_TYPE_F,
                           EU_PREDICATE_CONTROL_ALIGN1_NORMAL, false);
         },
         "(+f0.0.xyzw ) mov (4) r7.0<1>:f r3.0<4;4,1>:f { Align1 }"},
        {"Copy, region values outside the lists keep the execution size's",
         [](CGen4SetupKernelLibrary& l)
         {
             // Vertical stride 64, width 32 and horizontal stride 3 are all refused, so the region
             // falls back to <8;8,1>, the contiguous form for eight channels.
             return l.Copy(Grf(5), Grf(6), 8, 64, 32, 3, EU_REGISTER_TYPE_UD,
                           EU_PREDICATE_CONTROL_ALIGN1_NONE, false);
         },
         "mov (8) r5.0<1>:ud r6.0<8;8,1>:ud { Align1 }"},
        {"Copy, each region field replaced on its own",
         [](CGen4SetupKernelLibrary& l)
         {
             // Only the width of 32 is replaced, by the execution size's 8. The strides 2 and 0
             // are accepted and stay, which shows that one bad value does not reset the whole
             // region.
             return l.Copy(Grf(5), Grf(6), 8, 2, 32, 0, EU_REGISTER_TYPE_UD,
                           EU_PREDICATE_CONTROL_ALIGN1_NONE, false);
         },
         "mov (8) r5.0<1>:ud r6.0<2;8,0>:ud { Align1 }"},
        {"Copy, 16 channels with vertical stride 16",
         [](CGen4SetupKernelLibrary& l)
         {
             return l.Copy(Grf(5), Grf(6), 16, 16, 16, 1, EU_REGISTER_TYPE_F,
                           EU_PREDICATE_CONTROL_ALIGN1_NONE, false);
         },
         "mov (16) r5.0<1>:f r6.0<16;16,1>:f { Align1 }"},
        {"Copy, an execution size of 3 gives one channel",
         [](CGen4SetupKernelLibrary& l)
         {
             // 3 is not an execution size, so the move is reduced to a single channel, and the
             // region values of 9 then fall back to the scalar <0;1,0> rather than to a form for
             // three channels.
             return l.Copy(Grf(5, 1), Grf(6, 3), 3, 9, 9, 9, EU_REGISTER_TYPE_D,
                           EU_PREDICATE_CONTROL_ALIGN1_NONE, false);
         },
         "mov (1) r5.1<1>:d r6.3<0;1,0>:d { Align1 }"},
        {"Copy of words",
         [](CGen4SetupKernelLibrary& l)
         {
             // The listing counts in elements of the type, so r5.3 of words is byte 6 in the
             // encoding. SubRegistersBecomeBytesByTheDataType checks the bytes themselves.
             return l.Copy(Grf(5, 3), Grf(6, 5), 2, 2, 2, 1, EU_REGISTER_TYPE_UW,
                           EU_PREDICATE_CONTROL_ALIGN1_NONE, false);
         },
         "mov (2) r5.3<1>:uw r6.5<2;2,1>:uw { Align1 }"},
        {"Copy of bytes",
         [](CGen4SetupKernelLibrary& l)
         {
             return l.Copy(Grf(5, 7), Grf(6, 9), 1, 0, 1, 0, EU_REGISTER_TYPE_UB,
                           EU_PREDICATE_CONTROL_ALIGN1_NONE, false);
         },
         "mov (1) r5.7<1>:ub r6.9<0;1,0>:ub { Align1 }"},
        {"Copy into a message register",
         [](CGen4SetupKernelLibrary& l)
         {
             return l.Copy(Mrf(2), Grf(30), 8, 8, 8, 1, EU_REGISTER_TYPE_F,
                           EU_PREDICATE_CONTROL_ALIGN1_NONE, false);
         },
         "mov (8) m2.0<1>:f r30.0<8;8,1>:f { Align1 }"},
        {"CopyImmediate writes the element given last",
         [](CGen4SetupKernelLibrary& l) { return l.CopyImmediate(Grf(9, 3), 1.0f, 6); },
         "mov (1) r9.6<1>:f 0x3F800000:f { Align1 }"},
        {"CopyImmediatePackedRestrictedFloatVector",
         [](CGen4SetupKernelLibrary& l)
         { return l.CopyImmediatePackedRestrictedFloatVector(Grf(12), 8, 0x30003000); },
         "mov (8) r12.0<1>:f 0x30003000:vf { Align1 }"},
        {"CopyImmediatePackedRestrictedFloatVector, four channels at element 4",
         [](CGen4SetupKernelLibrary& l)
         { return l.CopyImmediatePackedRestrictedFloatVector(Grf(12, 4), 4, 0x30000000); },
         "mov (4) r12.4<1>:f 0x30000000:vf { Align1 }"},
        {"SetFlagRegister(0, 0, 5)",
         [](CGen4SetupKernelLibrary& l) { return l.SetFlagRegister(0, 0, 0x5); },
         "mov (1) f0.0<1>:uw 0x0005:uw { Align1 }"},
        {"SetFlagRegister into f1.1",
         [](CGen4SetupKernelLibrary& l) { return l.SetFlagRegister(1, 1, 0xF0); },
         "mov (1) f1.1<1>:uw 0x00F0:uw { Align1 }"},
        {"Subtract",
         [](CGen4SetupKernelLibrary& l)
         { return l.Subtract(Grf(20), Grf(21), Grf(22), EU_PREDICATE_CONTROL_ALIGN1_NORMAL); },
         "(+f0.0.xyzw ) add (8) r20.0<1>:f r21.0<8;8,1>:f -r22.0<8;8,1>:f { Align1 }"},
        {"ScalarMultiply",
         [](CGen4SetupKernelLibrary& l) {
             // The third operand is read as <0;1,0>, so the one float in r1.2 multiplies all eight
             // channels.
             return l.ScalarMultiply(Grf(20), Grf(21), Grf(1, 2), EU_PREDICATE_CONTROL_ALIGN1_NONE);
         },
         "mul (8) r20.0<1>:f r21.0<8;8,1>:f r1.2<0;1,0>:f { Align1 }"},
        {"ScalarMultiplyAccumulate",
         [](CGen4SetupKernelLibrary& l)
         {
             // The idiom negates the scalar itself: the caller passes plain r1.3 and the result is
             // the accumulator minus the product, not plus.
             return l.ScalarMultiplyAccumulate(Grf(20), Grf(21), Grf(1, 3),
                                               EU_PREDICATE_CONTROL_ALIGN1_NONE);
         },
         "mac (8) r20.0<1>:f r21.0<8;8,1>:f -r1.3<0;1,0>:f { Align1 }"},
        {"AndRegisterImmediate",
         [](CGen4SetupKernelLibrary& l)
         {
             // With a null destination and the nz modifier this is a pure bit test: the flag bit
             // is set when bit 31 of r1.0 is set.
             return l.AndRegisterImmediate(kNull, Grf(1), 0x80000000, 1, 0, 1, 0,
                                           EU_CONDITIONAL_MODIFIER_NZ,
                                           EU_PREDICATE_CONTROL_ALIGN1_NONE);
         },
         "and.nz.f0.0 (1) null.0<1>:d r1.0<0;1,0>:d 0x80000000:d { Align1 }"},
        {"AndRegisterImmediate, eight channels, predicated",
         [](CGen4SetupKernelLibrary& l)
         {
             // Without a conditional modifier no flag is written, so the listing has no suffix
             // after "and"; the flag is only read, as the predicate.
             return l.AndRegisterImmediate(Grf(4), Grf(5), 0xFF, 8, 8, 8, 1,
                                           EU_CONDITIONAL_MODIFIER_NONE,
                                           EU_PREDICATE_CONTROL_ALIGN1_NORMAL);
         },
         "(+f0.0.xyzw ) and (8) r4.0<1>:d r5.0<8;8,1>:d 0x000000FF:d { Align1 }"},
        {"Compare",
         [](CGen4SetupKernelLibrary& l)
         {
             // The flag serves twice here: its inverted old value selects the channels that run,
             // and the compare's "less than" result goes to the same f0.0.
             return l.Compare(kNull, Grf(4), Grf(5), 8, 8, 8, 1, EU_REGISTER_TYPE_F,
                              EU_CONDITIONAL_MODIFIER_L, EU_PREDICATE_CONTROL_ALIGN1_NORMAL, true);
         },
         "(-f0.0.xyzw ) cmp.l.f0.0 (8) null.0<1>:f r4.0<8;8,1>:f r5.0<8;8,1>:f { Align1 }"},
        {"IndexedJump by a register",
         [](CGen4SetupKernelLibrary& l) { return l.IndexedJump(Grf(8, 1)); },
         "jmpi (1) ip:d ip:d r8.1<0;1,0>:d { Align1 }"},
        {"IndexedJump by 3 instructions (two jump units each on family 7)",
         [](CGen4SetupKernelLibrary& l) { return l.IndexedJump(3u); },
         "jmpi (1) ip:d ip:d 0x00000006:d { Align1 }"},
    };
    return cases;
}
} // namespace

// Checks the class by dynamic_cast. For family 7 the last two casts both succeed, so its class is
// also a CGen4_5SetupKernelLibrary and inherits what it does not override.
TEST(CGen4SetupKernelLibrary, CreateChoosesTheClassOfTheFamily)
{
    struct Row
    {
        unsigned int family;
        unsigned int payloadRegisters;
        unsigned int urbWriteStride;
    };
    // Family 3 alone has a write stride of 4 and family 7 alone a payload of four registers, so
    // neither value can be derived from the other.
    const Row rows[] = {{3, 3, 4}, {4, 3, 3}, {6, 3, 3}, {7, 4, 3}};
    for (const Row& row : rows)
    {
        SetupLibraryFixture f(row.family);
        ASSERT_EQ(f.created, 1u) << row.family;
        ASSERT_NE(f.library, nullptr);
        CGen4SetupKernelLibrary* library = f.library;
        EXPECT_EQ(dynamic_cast<CGen4_0SetupKernelLibrary*>(library) != nullptr, row.family == 3);
        EXPECT_EQ(dynamic_cast<CGen4_5SetupKernelLibrary*>(library) != nullptr, row.family != 3);
        EXPECT_EQ(dynamic_cast<CGen5_75SetupKernelLibrary*>(library) != nullptr, row.family == 7);
        EXPECT_EQ(library->GetPayloadRegisterCount(), row.payloadRegisters) << row.family;
        EXPECT_EQ(library->UrbWriteStride(), row.urbWriteStride) << row.family;
        EXPECT_FALSE(library->UseLabels());
        // The base parts exist.
        EXPECT_NE(library->Align1Encoder(), nullptr);
        EXPECT_NE(library->MessageDescriptors(), nullptr);
        EXPECT_NE(library->RegisterAllocator(), nullptr);
        // Creation emits nothing, so the first idiom of a kernel lands at index 0.
        EXPECT_EQ(f.Count(), 0u);
    }
}

TEST(CGen4SetupKernelLibrary, CreateRefusesOtherFamilies)
{
    for (unsigned int family : {0u, 1u, 2u, 5u, 8u, 9u})
    {
        SetupLibraryFixture f(family);
        // An unknown family gives 2, distinct from the 8 that Create returns when an allocation
        // fails.
        EXPECT_EQ(f.created, 2u) << family;
        EXPECT_EQ(f.library, nullptr) << family;
    }
    // Delete of a null library only nulls it.
    CGen4SetupKernelLibrary* none = nullptr;
    CGen4SetupKernelLibrary::Delete(none);
    EXPECT_EQ(none, nullptr);
}

TEST(CGen4SetupKernelLibrary, EveryIdiomListsAsItsForm)
{
    for (const IdiomCase& c : IdiomCases())
    {
        // A new library for each case keeps the instruction under test at index 0 and free of
        // anything an earlier idiom left.
        SetupLibraryFixture f(7);
        ASSERT_EQ(c.emit(*f.library), 1u) << c.name;
        // Each idiom in the table must emit exactly one instruction. Jump distances are counted in
        // instructions, so an idiom that grew to two would shift the targets of jumps across it.
        ASSERT_EQ(f.Count(), 1u) << c.name;
        EXPECT_EQ(f.Line(0), c.line) << c.name;
        DecodedInstruction d(7, f.At(0));
        EXPECT_EQ(d->GetMaskControl(), 0u) << c.name << ": runs under the dispatch mask";
    }
}

TEST(CGen4SetupKernelLibrary, IdiomsEncodeAlikeOnEveryFamily)
{
    // The same operands give the same listing in every family, but for the jump scale.
    for (unsigned int family : kFamilies)
    {
        for (const IdiomCase& c : IdiomCases())
        {
            SetupLibraryFixture f(family);
            ASSERT_EQ(c.emit(*f.library), 1u) << c.name << " family " << family;
            std::string expected = c.line;
            // Matches only the case of IndexedJump(3u). Family 7 counts two units for each
            // instruction, 3 * 2 = 6, and the others one, which leaves 3.
            if (family != 7 && expected.find("0x00000006:d") != std::string::npos)
            {
                // 12 is the length of "0x00000006:d": two characters of prefix, eight digits and
                // the type suffix of two.
                expected.replace(expected.find("0x00000006:d"), 12, "0x00000003:d");
            }
            EXPECT_EQ(f.Line(0), expected) << c.name << " family " << family;
        }
    }
}

// Callers number subregisters in elements, while the encoding holds bytes. The test reads the raw
// fields, since the listing shows elements again and would not reveal a wrong scale.
TEST(CGen4SetupKernelLibrary, SubRegistersBecomeBytesByTheDataType)
{
    struct Row
    {
        EU_REGISTER_TYPE type;
        unsigned int sub;
        unsigned int bytes;
    };
    // The byte offset is the element times the size of the type: float 7 gives 7 * 4 = 28, the
    // last float of a 32-byte register, and byte 31 stays 31.
    const Row rows[] = {{EU_REGISTER_TYPE_UD, 3, 12}, {EU_REGISTER_TYPE_D, 1, 4},
                        {EU_REGISTER_TYPE_F, 7, 28},  {EU_REGISTER_TYPE_UW, 5, 10},
                        {EU_REGISTER_TYPE_W, 2, 4},   {EU_REGISTER_TYPE_UB, 9, 9},
                        {EU_REGISTER_TYPE_B, 31, 31}};
    for (const Row& row : rows)
    {
        SetupLibraryFixture f(7);
        ASSERT_EQ(f.library->Copy(Grf(4, row.sub), Grf(5, row.sub), 1, 0, 1, 0, row.type,
                                  EU_PREDICATE_CONTROL_ALIGN1_NONE, false),
                  1u);
        const SEUInstruction instruction = f.At(0);
        EXPECT_EQ(instruction.Get(EU_FIELD_DST_SUBREGISTER), row.bytes) << row.type;
        EXPECT_EQ(instruction.Get(EU_FIELD_SRC_SUBREGISTER), row.bytes) << row.type;
    }
}

// The caller passes a number of instructions and the library scales it, so kernel code can use one
// count on every family.
TEST(CGen4SetupKernelLibrary, IndexedJumpScalesItsCountByTheFamily)
{
    for (unsigned int family : kFamilies)
    {
        SetupLibraryFixture f(family);
        ASSERT_EQ(f.library->IndexedJump(3u), 1u);
        DecodedInstruction d(family, f.At(0));
        EXPECT_EQ(d->GetOpCode(), EU_OPCODE_JMPI);
        EXPECT_EQ(d->GetSrcImmediate(), family == 7 ? 6u : 3u) << family;
    }
}

TEST(CGen4SetupKernelLibrary, WriteUrbDescriptorOfFamily7)
{
    SetupLibraryFixture f(7);
    // The arguments are the number of data registers, end of thread, complete and the URB offset.
    ASSERT_EQ(f.library->WriteUrb(3, true, true, 0), 1u);
    DecodedInstruction d(7, f.At(0));
    EXPECT_EQ(d->GetOpCode(), EU_OPCODE_SEND);
    // The field holds the base-2 logarithm of the channel count: 3 stands for 8.
    EXPECT_EQ(d->GetExecutionSize(), 3u) << "the code of eight channels";
    EXPECT_EQ(d->GetMessageDstRegisterNumber(), 1u);
    // Bits 95:92 of the instruction are the top four bits of its third dword, hence the shift by
    // 28.
    EXPECT_EQ(d->GetMaskControl(), 0u);
    // The shared function in bits 95:92.
    EXPECT_EQ(f.At(0).DW[2] >> 28, 6u);
    // Opcode bits 0-3, offset 4-9, swizzle 10-11, allocate 13, used 14, complete 15, response
    // length 20-24, message length 25-28, end of thread 31.
    const uint32_t descriptor = f.At(0).DW[3];
    EXPECT_EQ(descriptor & 0xF, 0u);
    EXPECT_EQ((descriptor >> 4) & 0x3F, 0u);
    EXPECT_EQ((descriptor >> 10) & 3, 0u);
    EXPECT_EQ((descriptor >> 13) & 1, 0u);
    EXPECT_EQ((descriptor >> 14) & 1, 1u);
    EXPECT_EQ((descriptor >> 15) & 1, 1u);
    EXPECT_EQ((descriptor >> 20) & 0x1F, 0u);
    // Three data registers and the header make a message length of 4; the header is counted here,
    // not in the argument.
    EXPECT_EQ((descriptor >> 25) & 0xF, 4u);
    EXPECT_EQ(descriptor >> 31, 1u);
}

// Runs the send on the interpreter and checks the decoded message, so one set of expectations
// serves all families even where their descriptor bits are laid out differently.
TEST(CGen4SetupKernelLibrary, WriteUrbRunsAsAUrbWriteOnEveryFamily)
{
    struct Row
    {
        unsigned int rows;
        bool endOfThread;
        bool complete;
        unsigned int offset;
    };
    // The rows vary end of thread and complete independently, so swapping the two arguments would
    // show in the last row, where they differ. That row also covers the shortest message, one data
    // register.
    const Row rows[] = {{3, true, true, 0}, {3, false, false, 4}, {1, false, true, 9}};
    for (unsigned int family : kFamilies)
    {
        for (const Row& row : rows)
        {
            SetupLibraryFixture f(family);
            ASSERT_EQ(f.library->WriteUrb(row.rows, row.endOfThread, row.complete, row.offset), 1u);
            gfxtest::CEUInterpreter eu(family);
            ASSERT_TRUE(eu.Load(gfxtest::Instructions(*f.stream))) << eu.Error();
            // Only r0 is filled, never m1. The header arrives in the message because the write
            // itself takes r0 into its first message register.
            eu.SetGRF<uint32_t>(0, 0, {0x1234, 1, 2, 3, 4, 5, 6, 7});
            eu.SetMRF<float>(2, 0, {1.5f});
            // Marks the last float of the last data register: m4 for three rows, m2 for one. A
            // message one register short would lose it when there are three.
            eu.SetMRF<float>(2 + row.rows - 1, 7, {2.5f});
            const gfxtest::EURunResult run = eu.Run();
            // Without end of thread the interpreter runs past the send and reaches the end of the
            // kernel, as nothing follows it.
            ASSERT_EQ(run, row.endOfThread ? gfxtest::EU_RUN_END_OF_THREAD
                                           : gfxtest::EU_RUN_END_OF_KERNEL)
                << eu.Error();
            ASSERT_EQ(eu.Messages().size(), 1u);
            const gfxtest::SEUMessage& m = eu.Messages()[0];
            const std::string where = "family " + std::to_string(family);
            EXPECT_EQ(m.Kind, gfxtest::EU_MESSAGE_URB_WRITE) << where;
            EXPECT_EQ(m.SharedFunction, 6u) << where;
            EXPECT_EQ(m.MessageRegister, 1u) << where;
            EXPECT_EQ(m.MessageLength, row.rows + 1) << where;
            EXPECT_EQ(m.ResponseLength, 0u) << where;
            EXPECT_EQ(m.EndOfThread, row.endOfThread) << where;
            EXPECT_EQ(m.Complete, row.complete) << where;
            EXPECT_TRUE(m.Used) << where;
            EXPECT_FALSE(m.Allocate) << where;
            EXPECT_EQ(m.UrbOffset, row.offset) << where;
            // Family 3 alone sets the swizzle field; the data registers are filled in the same way
            // for every family.
            EXPECT_EQ(m.Swizzle, family == 3 ? 2u : 0u) << where;
            // The header is r0, the data the message registers after it.
            EXPECT_EQ(m.Handle(), 0x1234u) << where;
            EXPECT_EQ(m.Dword(1, 0), 0x3FC00000u) << where;
            // Register 0 of the message is the header, so data starts at 1 and the last row is at
            // row.rows. 0x3FC00000 is 1.5f and 0x40200000 is 2.5f.
            EXPECT_EQ(m.Dword(row.rows, 7), 0x40200000u) << where;
        }
    }
}

TEST(CGen4SetupKernelLibrary, PackedVectorAndFlaggedCopyRunOnTheInterpreter)
{
    for (unsigned int family : kFamilies)
    {
        SetupLibraryFixture f(family);
        CGen4SetupKernelLibrary& l = *f.library;
        // Each byte of the immediate is one small float, lowest byte first: 0x00 is 0.0 and 0x30
        // is 1.0. The four values 0, 1, 0, 1 repeat for channels 4 to 7.
        ASSERT_EQ(l.CopyImmediatePackedRestrictedFloatVector(Grf(5), 8, 0x30003000), 1u);
        // Must come before the two predicated copies, which read f0.0. 0x5 is binary 0101, so
        // channels 0 and 2 are on.
        ASSERT_EQ(l.SetFlagRegister(0, 0, 0x5), 1u);
        ASSERT_EQ(l.Copy(Grf(7), Grf(6), 4, 4, 4, 1, EU_REGISTER_TYPE_F,
                         EU_PREDICATE_CONTROL_ALIGN1_NORMAL, false),
                  1u);
        // Flag bits go by channel, not by destination element: channel 0 writes r8.4, so the
        // inverted copy's channels 1 and 3 land in r8.5 and r8.7.
        ASSERT_EQ(l.Copy(Grf(8, 4), Grf(6), 4, 4, 4, 1, EU_REGISTER_TYPE_F,
                         EU_PREDICATE_CONTROL_ALIGN1_NORMAL, true),
                  1u);
        gfxtest::CEUInterpreter eu(family);
        ASSERT_TRUE(eu.Load(gfxtest::Instructions(*f.stream))) << eu.Error();
        eu.SetGRF<float>(6, 0, {1.0f, 2.0f, 3.0f, 4.0f});
        eu.SetGRF<float>(7, 0, {9.0f, 9.0f, 9.0f, 9.0f});
        // The 9s show which channels were skipped, and the 7s below element 4 show that the copy
        // does not write ahead of its subregister.
        eu.SetGRF<float>(8, 0, {7.0f, 7.0f, 7.0f, 7.0f, 9.0f, 9.0f, 9.0f, 9.0f});
        ASSERT_EQ(eu.Run(), gfxtest::EU_RUN_END_OF_KERNEL) << eu.Error();
        EXPECT_EQ(eu.GRF<float>(5, 0, 8),
                  (std::vector<float>{0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f}))
            << family;
        // Neither copy has a conditional modifier, so the flag still holds the value set for the
        // predicate.
        EXPECT_EQ(eu.Flag(0), 5u);
        // Channels 0 and 2 copied; the inverted copy takes channels 1 and 3.
        EXPECT_EQ(eu.GRF<float>(7, 0, 4), (std::vector<float>{1.0f, 9.0f, 3.0f, 9.0f}));
        EXPECT_EQ(eu.GRF<float>(8, 0, 8),
                  (std::vector<float>{7.0f, 7.0f, 7.0f, 7.0f, 9.0f, 2.0f, 9.0f, 4.0f}));
    }
}

TEST(CGen4SetupKernelLibrary, ArithmeticRunsOnTheInterpreter)
{
    SetupLibraryFixture f(7);
    CGen4SetupKernelLibrary& l = *f.library;
    ASSERT_EQ(l.Subtract(Grf(20), Grf(21), Grf(22), EU_PREDICATE_CONTROL_ALIGN1_NONE), 1u);
    // Has to come directly before the accumulate, which starts from the accumulator this multiply
    // leaves. Another instruction that writes the accumulator in between would change r24.
    ASSERT_EQ(l.ScalarMultiply(Grf(23), Grf(21), Grf(1, 2), EU_PREDICATE_CONTROL_ALIGN1_NONE), 1u);
    ASSERT_EQ(
        l.ScalarMultiplyAccumulate(Grf(24), Grf(21), Grf(1, 3), EU_PREDICATE_CONTROL_ALIGN1_NONE),
        1u);
    ASSERT_EQ(l.AndRegisterImmediate(kNull, Grf(2), 0x80000000, 1, 0, 1, 0,
                                     EU_CONDITIONAL_MODIFIER_NZ, EU_PREDICATE_CONTROL_ALIGN1_NONE),
              1u);
    gfxtest::CEUInterpreter eu(7);
    ASSERT_TRUE(eu.Load(gfxtest::Instructions(*f.stream))) << eu.Error();
    eu.SetGRF<float>(21, 0, {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f});
    eu.SetGRF<float>(22, 0, {0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f});
    // r1.2 is 2.0 and r1.3 is 0.25. Channel 0 gives 1 * 2 - 1 * 0.25 = 1.75 and channel 7 gives 16
    // - 8 * 0.25 = 14. All the values are exact in binary, so the results can be compared for
    // equality.
    eu.SetGRF<float>(1, 2, {2.0f, 0.25f});
    eu.SetGRF<uint32_t>(2, 0, {0x80000001});
    ASSERT_EQ(eu.Run(), gfxtest::EU_RUN_END_OF_KERNEL) << eu.Error();
    // a - b; a * r1.2 for every channel, which the accumulator takes as well; acc - a * r1.3.
    EXPECT_EQ(eu.GRF<float>(20, 0, 8),
              (std::vector<float>{0.5f, 1.5f, 2.5f, 3.5f, 4.0f, 5.0f, 6.0f, 7.0f}));
    EXPECT_EQ(eu.GRF<float>(23, 0, 8),
              (std::vector<float>{2.0f, 4.0f, 6.0f, 8.0f, 10.0f, 12.0f, 14.0f, 16.0f}));
    EXPECT_EQ(eu.GRF<float>(24, 0, 8),
              (std::vector<float>{1.75f, 3.5f, 5.25f, 7.0f, 8.75f, 10.5f, 12.25f, 14.0f}));
    // The and ran on one channel, so only bit 0 of the flag carries its result; the rest is masked
    // off.
    EXPECT_EQ(eu.Flag(0) & 1u, 1u) << "bit 31 of r2.0 is set";
}

TEST(CGen4SetupKernelLibrary, IndexedJumpsSkipTheirCount)
{
    // jmpi counts from the instruction after it: a jump of one skips one move.
    for (unsigned int family : kFamilies)
    {
        for (bool byRegister : {false, true})
        {
            SetupLibraryFixture f(family);
            CGen4SetupKernelLibrary& l = *f.library;
            // The two overloads differ in scale: the count is converted by the library, while the
            // register is used as it stands and must already hold jump units.
            ASSERT_EQ(byRegister ? l.IndexedJump(Grf(8, 1)) : l.IndexedJump(1u), 1u);
            ASSERT_EQ(l.CopyImmediate(Grf(5), 1.0f, 0), 1u);
            ASSERT_EQ(l.CopyImmediate(Grf(6), 2.0f, 0), 1u);
            gfxtest::CEUInterpreter eu(family);
            ASSERT_TRUE(eu.Load(gfxtest::Instructions(*f.stream))) << eu.Error();
            // The register holds the distance in jump units: one instruction.
            eu.SetGRF<int32_t>(8, 1, {family == 7 ? 2 : 1});
            ASSERT_EQ(eu.Run(), gfxtest::EU_RUN_END_OF_KERNEL) << eu.Error();
            // r5 was never set and reads as 0, so a zero here means that the first move was
            // skipped. r6 must hold 2.0, or the jump went too far.
            EXPECT_EQ(eu.GRF<float>(5, 0), 0.0f) << family << (byRegister ? " by register" : "");
            EXPECT_EQ(eu.GRF<float>(6, 0), 2.0f) << family;
        }
    }
}

TEST(CGen4SetupKernelLibrary, CreateUnderAllocationFailure)
{
    for (unsigned int family : kFamilies)
    {
        // Repeats the lambda with the failure at a different allocation each time and returns how
        // many runs failed. The check below for more than zero keeps the test from passing when no
        // allocation was hit.
        const uint64_t failed = gfxtest::ForEachAllocationFailure(
            [family](gfxtest::AllocFailurePoint& p)
            {
                gfxtest::FakeGhalInterface wa;
                gfxtest::CKernelStream* stream = new gfxtest::CKernelStream();
                // The test holds its own reference, so after a failed creation a count of 1 proves
                // that the library gave back whatever it had taken.
                stream->Acquire();
                CGen4SetupKernelLibrary* library = nullptr;
                // Armed only after the interface and the stream exist, so the failure falls inside
                // Create and not in the test's own setup.
                p.Arm();
                const RETVAL result =
                    CGen4SetupKernelLibrary::Create(wa.GlobalData(), gfxtest::KernelFamily(family),
                                                    stream, gfxtest::KernelCapsOf(family), library);
                // A refusal fails the creation with 8 and leaves nothing, unless it was an
                // optional allocation (an array's free-index queue).
                if (p.Disarm() && result != 1)
                {
                    EXPECT_EQ(result, 8u);
                    EXPECT_EQ(library, nullptr);
                    EXPECT_EQ(stream->GetRefCount(), 1u);
                }
                else
                {
                    EXPECT_EQ(result, 1u);
                    EXPECT_NE(library, nullptr);
                }
                // Runs on both paths, as Delete accepts the null pointer a failed creation leaves.
                // The library goes before the test's reference to the stream.
                CGen4SetupKernelLibrary::Delete(library);
                stream->Release();
            });
        EXPECT_GT(failed, 0u) << family;
    }
}

TEST(CGen4SetupKernelLibrary, IdiomsUnderAllocationFailure)
{
    // The first instruction of a stream takes its first segment.
    for (const IdiomCase& c : IdiomCases())
    {
        gfxtest::ForEachAllocationFailure(
            [&c](gfxtest::AllocFailurePoint& p)
            {
                // The fixture is built before arming, so the failures can only hit the emission
                // and not the creation.
                SetupLibraryFixture f(7);
                ASSERT_EQ(f.created, 1u);
                p.Arm();
                const RETVAL result = c.emit(*f.library);
                if (p.Disarm())
                {
                    // Only the success bit is checked here, not a particular error code; the
                    // WriteUrb run below expects exactly 8.
                    EXPECT_EQ(result & 1, 0u) << c.name;
                    // A failed emission must leave the stream empty, with no partly written
                    // instruction counted.
                    EXPECT_EQ(f.Count(), 0u) << c.name;
                }
                else
                {
                    EXPECT_EQ(result, 1u) << c.name;
                    EXPECT_EQ(f.Count(), 1u) << c.name;
                }
            });
    }
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            SetupLibraryFixture f(3);
            p.Arm();
            // The result is stored before Disarm is called in the check, so the failure point
            // stays armed for the whole of the write.
            const RETVAL result = f.library->WriteUrb(2, true, true, 3);
            EXPECT_EQ(result, p.Disarm() ? 8u : 1u);
        });
}
