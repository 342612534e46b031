// Tests of the vertex-shader kernel library's core: creation, the record forms and the ALU
// emitters (read back through the family's decoder), the work-around reads and pending flags
// of the central emitter, the last-instruction tracking, GRF numbers past the flag tables, and
// every allocating path under allocation failure.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/isa/CGen4VertexShaderKernelLibrary.h"
#include "VertexShaderKernelLibraryTestSupport.h"
#include "support/AllocFailure.h"
#include "tSTD/CString.h"

using namespace G4HDL;
using namespace GHAL3D;
using gfxtest::Grf;
using gfxtest::Record;
using gfxtest::VSLibraryFixture;

namespace
{
// Gives every row of the emitter table one callable type. The call takes the library by reference
// and the record by const reference, so one record can be built once and handed to any emitter.
typedef std::function<RETVAL(CGen4VertexShaderKernelLibrary&, const SSIMD4InstructionData&)>
    RecordEmitter;

// One row per record-form emitter, shared by two tests. The flags describe what the encoded
// instruction must show, not what the record contains: each emitter gets the same fully set
// record, and a false flag means the bit must read back clear.
struct RecordEmitterCase
{
    const char* name;
    RecordEmitter emit;
    // A plain number rather than an enumerator, compared with the decoded opcode field. Register
    // and immediate forms of one operation share it: Add, AddImmUD, AddImmD and AddImmF are all
    // 64.
    unsigned int opcode;
    bool saturates;       // honours the record's saturate
    bool src0Modifiers;   // honours source 0's negate and absolute
    bool src1Register;    // source 1 is a register (with its modifiers)
    // The offset of 4 keeps a type whose value is 0 apart from the value 3 for no immediate. The
    // test subtracts 4 again to get the expected source type.
    unsigned int src1Imm; // otherwise: 3 for no immediate source 1, else the immediate's type + 4
    bool src0Imm;         // source 0 is an immediate
};

// Wraps a member function in a lambda without captures, so that a row can name an emitter by its
// bare method name and still call it as an ordinary member with the record as its argument.
#define EMITTER(fn)                                                                                \
    [](CGen4VertexShaderKernelLibrary& l, const SSIMD4InstructionData& d) { return l.fn(d); }

// Lies below 4, the smallest value that 4 plus a register type can give, so it cannot collide with
// an immediate's code. Rows with a register source 1 or an immediate source 0 carry it too.
constexpr unsigned int kNoImm = 3;
constexpr unsigned int kImmUD = 4 + EU_REGISTER_TYPE_UD;
constexpr unsigned int kImmD = 4 + EU_REGISTER_TYPE_D;
constexpr unsigned int kImmF = 4 + EU_REGISTER_TYPE_F;

// clang-format off
const RecordEmitterCase kRecordEmitters[] = {
    {"Mov", EMITTER(Mov), 1, true, true, false, kNoImm, false},
    {"Not", EMITTER(Not), 4, false, true, false, kNoImm, false},
    {"Frc", EMITTER(Frc), 67, false, true, false, kNoImm, false},
    {"Rndu", EMITTER(Rndu), 68, true, true, false, kNoImm, false},
    {"Rndd", EMITTER(Rndd), 69, true, true, false, kNoImm, false},
    {"Rnde", EMITTER(Rnde), 70, true, true, false, kNoImm, false},
    {"Rndz", EMITTER(Rndz), 71, true, true, false, kNoImm, false},
    {"Sel", EMITTER(Sel), 2, true, true, true, kNoImm, false},
    {"And", EMITTER(And), 5, false, true, true, kNoImm, false},
    {"Or", EMITTER(Or), 6, false, true, true, kNoImm, false},
    {"Xor", EMITTER(Xor), 7, false, true, true, kNoImm, false},
    {"Cmp", EMITTER(Cmp), 16, false, true, true, kNoImm, false},
    {"Add", EMITTER(Add), 64, true, true, true, kNoImm, false},
    {"Mul", EMITTER(Mul), 65, true, true, true, kNoImm, false},
    {"Mac", EMITTER(Mac), 72, true, true, true, kNoImm, false},
    {"MacH", EMITTER(MacH), 73, false, true, true, kNoImm, false},
    {"Dp4", EMITTER(Dp4), 84, true, true, true, kNoImm, false},
    {"Dph", EMITTER(Dph), 85, true, true, true, kNoImm, false},
    {"Dp3", EMITTER(Dp3), 86, true, true, true, kNoImm, false},
    {"Dp2", EMITTER(Dp2), 87, true, true, true, kNoImm, false},
    {"AndImmUD", EMITTER(AndImmUD), 5, false, true, false, kImmUD, false},
    {"OrImmUD", EMITTER(OrImmUD), 6, false, true, false, kImmUD, false},
    {"ShlImmUD", EMITTER(ShlImmUD), 9, true, true, false, kImmUD, false},
    {"CmpImmUD", EMITTER(CmpImmUD), 16, false, true, false, kImmUD, false},
    {"AddImmUD", EMITTER(AddImmUD), 64, true, true, false, kImmUD, false},
    {"CmpImmD", EMITTER(CmpImmD), 16, false, true, false, kImmD, false},
    {"AddImmD", EMITTER(AddImmD), 64, true, true, false, kImmD, false},
    {"SelImmF", EMITTER(SelImmF), 2, true, true, false, kImmF, false},
    {"CmpImmF", EMITTER(CmpImmF), 16, false, true, false, kImmF, false},
    {"AddImmF", EMITTER(AddImmF), 64, true, true, false, kImmF, false},
    {"MulImmF", EMITTER(MulImmF), 65, true, true, false, kImmF, false},
    {"MacImmF", EMITTER(MacImmF), 72, true, true, false, kImmF, false},
    {"MovImmUD", EMITTER(MovImmUD), 1, true, false, false, kNoImm, true},
    {"MovImmD", EMITTER(MovImmD), 1, true, false, false, kNoImm, true},
    {"MovImmF", EMITTER(MovImmF), 1, true, false, false, kNoImm, true},
    {"MovImmUDExecutionSize4", EMITTER(MovImmUDExecutionSize4), 1, true, false, false, kNoImm, true},
};
// clang-format on

// Every modifier of the record set, so each emitter shows which ones it honours.
SSIMD4InstructionData EverythingSet()
{
    // Destination g3, source 0 g4 and source 1 g5. Three different numbers make a swapped operand
    // visible when the register numbers are read back.
    SSIMD4InstructionData d = Record(3, 4, 5);
    d.Saturate = true;
    d.Src0Negate = d.Src0Absolute = true;
    d.Src1Negate = d.Src1Absolute = true;
    return d;
}

// An emitter of the record forms that adds exactly its instruction.
bool AddsOne(VSLibraryFixture& f, const RecordEmitterCase& c, const SSIMD4InstructionData& d)
{
    // The count is taken first, so the check is about growth by one and not about an absolute
    // count. Failures are reported here with the emitter's name, and the returned bool lets the
    // caller stop with ASSERT_TRUE before it decodes an instruction that was never added.
    const unsigned int before = f.Count();
    const RETVAL result = c.emit(*f.library, d);
    EXPECT_EQ(result, 1u) << c.name;
    EXPECT_EQ(f.Count(), before + 1) << c.name;
    return result == 1 && f.Count() == before + 1;
}
// A direct Align16 GRF source as the decoder reads it back.
struct SExpectedSource
{
    EU_REGISTER_TYPE type;
    // These are encoded values, not the record's. The sub-register is the byte offset the decoder
    // returns, 0 or 16, and the stride is its code: a record stride of 4 is expected here as 3,
    // and a stride of 8 as 4.
    unsigned int number, sub, verticalStrideCode;
    const char* swizzle; // four of x, y, z, w
    bool negate, absolute;
};

// Maps a swizzle letter to its channel. x, y and z follow each other in the character set and give
// 0, 1 and 2, but w comes just before x and would give -1, so it is mapped to 3 by hand. Other
// letters are not checked for.
EU_CHANNEL Channel(char c)
{
    return static_cast<EU_CHANNEL>(c == 'w' ? 3 : c - 'x');
}

// Checks each field of source s, where s is 0 or 1, against e. The source index is streamed into
// every message, since the same lines run for both sources. The address mode must be false,
// meaning the register is named directly.
void ExpectRegisterSource(const CGen4EUInstructionDecoder& i, unsigned int s,
                          const SExpectedSource& e)
{
    EXPECT_EQ(i.GetSrcRegisterFile(s), EU_REGISTER_FILE_GRF) << s;
    EXPECT_EQ(i.GetSrcRegisterType(s), e.type) << s;
    EXPECT_EQ(i.GetSrcRegisterNumber(s), e.number) << s;
    EXPECT_EQ(i.GetSrcSubRegisterNumber(s), e.sub) << s;
    EXPECT_FALSE(i.GetSrcAddressMode(s)) << s;
    EXPECT_EQ(i.GetSrcVerticalStride(s), e.verticalStrideCode) << s;
    EXPECT_EQ(i.GetSrcChannelSelectX(s), Channel(e.swizzle[0])) << s;
    EXPECT_EQ(i.GetSrcChannelSelectY(s), Channel(e.swizzle[1])) << s;
    EXPECT_EQ(i.GetSrcChannelSelectZ(s), Channel(e.swizzle[2])) << s;
    EXPECT_EQ(i.GetSrcChannelSelectW(s), Channel(e.swizzle[3])) << s;
    EXPECT_EQ(i.GetSrcModifierNegate(s), e.negate) << s;
    EXPECT_EQ(i.GetSrcModifierAbsolute(s), e.absolute) << s;
}
} // namespace

TEST(CGen4VertexShaderKernelLibrary, CreateOnEveryFamilyStartsClean)
{
    for (unsigned int family : {3u, 4u, 6u, 7u})
    {
        VSLibraryFixture f(family);
        // Stops the test here on a failed creation, because the lines below go through the library
        // pointer.
        ASSERT_EQ(f.created, 1u) << family;
        ASSERT_NE(f.library, nullptr);
        EXPECT_FALSE(f.library->UseLabels());
        EXPECT_EQ(f.library->GetRefCount(), 1u);
        // One reference is held on the fixture's side and one by the library, which keeps the
        // stream alive for itself.
        EXPECT_EQ(f.stream->GetRefCount(), 2u);
        EXPECT_EQ(f.library->GetOutputStream(), f.stream);
        EXPECT_EQ(f.library->Platform().CoreFamily, family);
        EXPECT_NE(f.library->Align16Encoder(), nullptr);
        EXPECT_NE(f.library->MessageDescriptors(), nullptr);
        EXPECT_EQ(f.library->GetIfDepth(), 0u);
        EXPECT_EQ(f.library->GetLoopDepth(), 0u);
        // The tracking starts out as if the last tracked instruction had written all four channels
        // of g0: file 1 is the GRF, number 0, mask 15. Predication, saturate and the accumulator
        // flag start false.
        EXPECT_EQ(f.library->GetLastInstrDstRegisterFile(), 1u);
        EXPECT_EQ(f.library->GetLastInstrDstRegisterNum(), 0u);
        EXPECT_EQ(f.library->GetLastInstrDstWriteMask(), 15u);
        EXPECT_FALSE(f.library->LastInstrAlign16ImplicitWriteToAccum());
        EXPECT_FALSE(f.library->GetLastInstructionPredicationEnable());
        EXPECT_FALSE(f.library->GetLastInstructionDstSaturateEnable());
        EXPECT_TRUE(f.FlagsClear());
    }
}

// The message-descriptor library is made first; its factory refuses the family with 2.
TEST(CGen4VertexShaderKernelLibrary, CreateForAnUnsupportedFamilyFailsWithANullLibrary)
{
    // These two families lie between and just after the supported ones, so a simple range check
    // from 3 to 7 in the factory would let 5 through and fail here.
    for (unsigned int family : {5u, 8u})
    {
        VSLibraryFixture f(family);
        EXPECT_EQ(f.created, 2u) << family;
        EXPECT_EQ(f.library, nullptr);
        // A count of 1 leaves just the reference the fixture holds. A higher count would mean that
        // the failed creation still held on to the stream.
        EXPECT_EQ(f.stream->GetRefCount(), 1u) << "the partly built library let go of the stream";
    }
}

TEST(CGen4VertexShaderKernelLibrary, CreateUnderAllocationFailure)
{
    // The body runs once for each allocation to be failed, and the return value counts the
    // failures. All objects are therefore built anew inside the lambda, so that no run sees what
    // an earlier one left behind.
    const uint64_t failed = gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            gfxtest::FakeGhalInterface wa;
            gfxtest::CKernelStream* stream = new gfxtest::CKernelStream();
            stream->Acquire();
            // A non-null start value that is never dereferenced. Without it, the null check after
            // a failed Create would also pass if Create had not touched its output argument.
            CGen4VertexShaderKernelLibrary* library =
                reinterpret_cast<CGen4VertexShaderKernelLibrary*>(1);
            // Armed after the interface and the stream have been built, so the allocations counted
            // and failed are those made by Create.
            p.Arm();
            const RETVAL result =
                CGen4VertexShaderKernelLibrary::Create(wa.GlobalData(), gfxtest::KernelFamily(7),
                                                       stream, gfxtest::KernelCapsOf(7), library);
            // Disarmed straight after the call, before the checks and the Add below, whose own
            // allocations must not be the ones that fail. The result tells whether the failure
            // point was reached at all.
            const bool fired = p.Disarm();
            if (result != 1)
            {
                // A creation may fail solely because of the injected failure, and then with status
                // 8, a null library and the stream back at the one reference taken above.
                EXPECT_TRUE(fired);
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(library, nullptr);
                EXPECT_EQ(stream->GetRefCount(), 1u);
            }
            else
            {
                // Only an optional allocation (an array's free-index queue) may be refused
                // without failing the creation.
                ASSERT_NE(library, nullptr);
                // Adding an instruction shows that a library created despite a refused optional
                // allocation can still be used.
                EXPECT_EQ(library->Add(Record(3)), 1u);
            }
            // Runs on both paths, as Delete accepts the null left by a failed Create. The library
            // goes before the test's own reference to the stream is released, so the stream
            // outlives the library that writes to it.
            CGen4VertexShaderKernelLibrary::Delete(library);
            stream->Release();
        });
    // A lower bound, because the optional allocations raise the number without being part of the
    // six named in the message.
    EXPECT_GE(failed, 6u) << "the object, the descriptor library, the register allocator, the "
                             "decoder and both encoders";
}

TEST(CGen4VertexShaderKernelLibrary, DeleteNullsThePointerAndIgnoresNull)
{
    VSLibraryFixture f;
    CGen4VertexShaderKernelLibrary* p = f.library;
    // The extra reference raises the count to 2. Delete then takes it back to 1 and the fixture's
    // library lives on, which is what makes the use of f.library after the Delete valid.
    p->Acquire();
    CGen4VertexShaderKernelLibrary::Delete(p);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(f.library->GetRefCount(), 1u);
    // p is null by now, so this second call must neither crash nor take another reference away.
    CGen4VertexShaderKernelLibrary::Delete(p);
    EXPECT_EQ(p, nullptr);
}

TEST(CGen4VertexShaderKernelLibrary, DefaultRecordAndConstants)
{
    const SSIMD4InstructionData& d = g_cInitSIMD4InstructionData;
    EXPECT_EQ(d.Dst, g_cInitGRFKernelProgramRegister);
    // The braces give register file, register number and sub-register number. File 1 is the GRF, 0
    // the architecture registers and 2 the message registers.
    EXPECT_EQ(d.Src0, (SKernelProgramRegister{1, 0, 0}));
    EXPECT_EQ(d.Src1, (SKernelProgramRegister{1, 0, 0}));
    EXPECT_EQ(d.DstType, EU_REGISTER_TYPE_F);
    EXPECT_EQ(d.DstWriteMask, 15u);
    // The stride is kept as an element count here, not as a code. Together with the swizzle that
    // ends in w for channel 3, the defaults read a whole four-component register in order.
    EXPECT_EQ(d.Src0VerticalStride, 4u);
    EXPECT_EQ(d.Src1Channel[3], EU_CHANNEL_W);
    EXPECT_EQ(d.MessageRegister, 0u);
    EXPECT_EQ(NULL_REGISTER, (SKernelProgramRegister{0, 0, 0}));
    // The number 0xFFFF0000 is far past any real register, which sets an absent operand apart from
    // the null register although both have file 0.
    EXPECT_EQ(GRF_REG_NOT_PRESENT, (SKernelProgramRegister{0, 0xFFFF0000u, 0}));
    EXPECT_EQ(g_cInitMRFKernelProgramRegister, (SKernelProgramRegister{2, 0, 0}));
}

// Every record field reaches its bits, read back through the decoder.
TEST(CGen4VertexShaderKernelLibrary, RecordFieldsOfARegisterRegisterForm)
{
    // Nearly every field gets a value other than its default, and the two sources differ in type,
    // stride, swizzle and modifier. A field that is dropped, or written to the wrong source, then
    // shows up in the read-back.
    VSLibraryFixture f(3);
    SSIMD4InstructionData d = Record(3, 4, 5);
    d.Dst.SubRegisterNumber = 4; // float element 4: the second half
    d.DstWriteMask = 0x5;        // x and z
    d.Saturate = true;
    // Strides 2 and 8 are expected back as codes 2 and 4. The first happens to equal its code; the
    // second shows that a translation takes place.
    d.Src0VerticalStride = 2;
    d.Src0Channel[0] = EU_CHANNEL_W;
    d.Src0Channel[1] = EU_CHANNEL_Z;
    d.Src0Channel[2] = EU_CHANNEL_Y;
    d.Src0Channel[3] = EU_CHANNEL_X;
    // Source 0 has just negate and source 1 just absolute, so mixing up either the sources or the
    // two modifier bits would be noticed.
    d.Src0Negate = true;
    // Element 4 of a four-byte type is byte offset 16, which is the sub-register value expected
    // for source 1 below. Source 0 stays at 0.
    d.Src1.SubRegisterNumber = 4;
    d.Src1Type = EU_REGISTER_TYPE_D;
    d.Src1VerticalStride = 8;
    d.Src1Channel[0] = d.Src1Channel[1] = EU_CHANNEL_Y;
    d.Src1Channel[2] = d.Src1Channel[3] = EU_CHANNEL_X;
    d.Src1Absolute = true;
    d.PredicateControl = EU_PREDICATE_CONTROL_ALIGN16_REPLICATE_X;
    d.PredicateInverse = true;
    d.FlagRegister = 1;
    d.ConditionalModifier = EU_CONDITIONAL_MODIFIER_L;
    d.MaskControl = EU_MASK_CONTROL_NOMASK;
    ASSERT_EQ(f.library->Add(d), 1u);
    ASSERT_EQ(f.Count(), 1u);

    const CGen4EUInstructionDecoder& i = f.Decode(0);
    EXPECT_EQ(i.GetOpCode(), EU_OPCODE_ADD);
    EXPECT_EQ(i.GetAccessMode(), EU_ACCESS_MODE_ALIGN16);
    // The field holds the base-two logarithm of the channel count, so 3 stands for eight channels.
    EXPECT_EQ(i.GetExecutionSize(), 3u);
    EXPECT_EQ(i.GetConditionalModifier(), EU_CONDITIONAL_MODIFIER_L);
    EXPECT_EQ(i.GetPredicateControlAlign16(), EU_PREDICATE_CONTROL_ALIGN16_REPLICATE_X);
    EXPECT_TRUE(i.GetPredicateInverse());
    EXPECT_EQ(i.GetFlagRegisterNumber(), 1u);
    EXPECT_EQ(i.GetMaskControl(), EU_MASK_CONTROL_NOMASK);
    // For these ALU opcodes the instruction modifier is the saturate bit, set from the record's
    // Saturate.
    EXPECT_TRUE(i.GetInstructionModifier());

    EXPECT_EQ(i.GetDstRegisterFile(), EU_REGISTER_FILE_GRF);
    EXPECT_EQ(i.GetDstRegisterType(), EU_REGISTER_TYPE_F);
    EXPECT_EQ(i.GetDstRegisterNumber(), 3u);
    // Float element 4 times four bytes gives 16. The decoder reports the offset in bytes, not in
    // elements.
    EXPECT_EQ(i.GetDstSubRegisterNumber(), 16u);
    EXPECT_FALSE(i.GetDstAddressMode());
    EXPECT_TRUE(i.GetDstChannelWriteMaskX());
    EXPECT_FALSE(i.GetDstChannelWriteMaskY());
    EXPECT_TRUE(i.GetDstChannelWriteMaskZ());
    EXPECT_FALSE(i.GetDstChannelWriteMaskW());

    ExpectRegisterSource(i, 0, {EU_REGISTER_TYPE_F, 4, 0, 2, "wzyx", true, false});
    ExpectRegisterSource(i, 1, {EU_REGISTER_TYPE_D, 5, 16, 4, "yyxx", false, true});
}

// The lines the disassembler prints for an emitted add and for a work-around read.
TEST(CGen4VertexShaderKernelLibrary, EmittedInstructionsDisassemble)
{
    VSLibraryFixture f;
    f.SetWa(gfxtest::kWaPendingResponseByte, gfxtest::kWaPendingResponseMask);
    SSIMD4InstructionData add = Record(3, 4, 5);
    // Mask 0x3 is x and y, printed as the .xy suffix of the destination. The work-around read
    // writes with a full mask, which prints no suffix.
    add.DstWriteMask = 0x3;
    ASSERT_EQ(f.library->Add(add), 1u);
    ASSERT_EQ(f.library->SendInv(Record(10)), 1u);
    ASSERT_EQ(f.library->Mov(Record(10, 6)), 1u); // preceded by a read of g10
    // The add, the send, the read of g10 and the mov. The add touches nothing pending and gets no
    // read of its own.
    ASSERT_EQ(f.Count(), 4u);
    const char* expected[2] = {
        "      add       (8) r3.0.xy:f   r4.0<4>.xyzw:f   r5.0<4>.xyzw:f   { Align16 }\n",
        "      mov       (8) null.0:f   r10.0<4>.xyzw:f   { Align16 }\n",
    };
    // Index 0 is the add and index 2 the read that was put in front of the mov. The send at 1 and
    // the mov at 3 are not printed.
    const unsigned int lines[2] = {0, 2};
    for (unsigned int k = 0; k < 2; ++k)
    {
        tSTD::CString<CAllocator> text;
        f.Decode(lines[k]).Print(text);
        // Building a std::string from a null pointer is undefined, so a string without a buffer
        // has to end the test here.
        ASSERT_NE(static_cast<const char*>(text), nullptr);
        EXPECT_EQ(std::string(static_cast<const char*>(text)), expected[k]);
    }
}

// Without a work-around bit each emitter adds its one instruction, of its opcode, in Align16
// with eight channels (four for MovImmUDExecutionSize4), and no flag is set.
TEST(CGen4VertexShaderKernelLibrary, WithoutWorkAroundsEachEmitterAddsOneInstruction)
{
    for (const RecordEmitterCase& c : kRecordEmitters)
    {
        // A new library for each row keeps the instruction under test at index 0 and stops flags
        // or tracking from carrying over from one emitter to the next.
        VSLibraryFixture f;
        SSIMD4InstructionData d = EverythingSet();
        ASSERT_TRUE(AddsOne(f, c, d));
        const CGen4EUInstructionDecoder& i = f.Decode(0);
        EXPECT_EQ(i.GetOpCode(), c.opcode) << c.name;
        EXPECT_EQ(i.GetAccessMode(), EU_ACCESS_MODE_ALIGN16) << c.name;
        // Size code 2 is four channels and 3 is eight. The one emitter with the smaller size is
        // picked out by its name, as the table has no column for it.
        EXPECT_EQ(i.GetExecutionSize(), std::string(c.name) == "MovImmUDExecutionSize4" ? 2u : 3u)
            << c.name;
        EXPECT_TRUE(f.FlagsClear()) << c.name;
    }
}

// Saturate and source modifiers only where the emitter takes them; immediates where the form
// has them.
TEST(CGen4VertexShaderKernelLibrary, SaturateModifiersAndImmediatesByEmitter)
{
    for (const RecordEmitterCase& c : kRecordEmitters)
    {
        VSLibraryFixture f;
        SSIMD4InstructionData d = EverythingSet();
        if (c.src1Imm != kNoImm)
        {
            // An immediate travels in the record's RegisterFile field as raw bits. The same
            // pattern goes to the UD, D and F forms and must come back unchanged, so a form that
            // converted the value instead of copying its bits would fail.
            d.Src1.RegisterFile = 0x40000000; // 2.0f
        }
        if (c.src0Imm)
        {
            d.Src0.RegisterFile = 0x3FC00000; // 1.5f
        }
        ASSERT_TRUE(AddsOne(f, c, d));
        const CGen4EUInstructionDecoder& i = f.Decode(0);
        EXPECT_EQ(i.GetInstructionModifier(), c.saturates) << c.name;
        EXPECT_EQ(i.GetDstRegisterNumber(), 3u) << c.name;
        if (c.src0Imm)
        {
            EXPECT_EQ(i.GetSrcRegisterFile(0), EU_REGISTER_FILE_IMM) << c.name;
            EXPECT_EQ(i.GetSrcImmediate(), 0x3FC00000u) << c.name;
            // The table does not record the type of a source 0 immediate, so it is taken from the
            // name. MovImmUD and MovImmUDExecutionSize4 both fall through to UD.
            const EU_REGISTER_TYPE type = std::string(c.name) == "MovImmD"   ? EU_REGISTER_TYPE_D
                                          : std::string(c.name) == "MovImmF" ? EU_REGISTER_TYPE_F
                                                                             : EU_REGISTER_TYPE_UD;
            EXPECT_EQ(i.GetSrcRegisterType(0), type) << c.name;
            // The record asks for both modifiers, yet an immediate source must show neither.
            EXPECT_FALSE(i.GetSrcModifierNegate(0)) << c.name;
            EXPECT_FALSE(i.GetSrcModifierAbsolute(0)) << c.name;
            // The remaining checks expect source 0 to be g4, which does not hold for an immediate.
            continue;
        }
        EXPECT_EQ(i.GetSrcRegisterFile(0), EU_REGISTER_FILE_GRF) << c.name;
        EXPECT_EQ(i.GetSrcRegisterNumber(0), 4u) << c.name;
        // One flag covers both modifiers, because the emitters either honour negate and absolute
        // together or ignore them together.
        EXPECT_EQ(i.GetSrcModifierNegate(0), c.src0Modifiers) << c.name;
        EXPECT_EQ(i.GetSrcModifierAbsolute(0), c.src0Modifiers) << c.name;
        if (c.src1Register)
        {
            EXPECT_EQ(i.GetSrcRegisterFile(1), EU_REGISTER_FILE_GRF) << c.name;
            EXPECT_EQ(i.GetSrcRegisterNumber(1), 5u) << c.name;
            EXPECT_TRUE(i.GetSrcModifierNegate(1)) << c.name;
            EXPECT_TRUE(i.GetSrcModifierAbsolute(1)) << c.name;
        }
        else if (c.src1Imm != kNoImm)
        {
            EXPECT_EQ(i.GetSrcRegisterFile(1), EU_REGISTER_FILE_IMM) << c.name;
            // Undoes the offset of the table's code: kImmF minus 4 is EU_REGISTER_TYPE_F again.
            EXPECT_EQ(i.GetSrcRegisterType(1), c.src1Imm - 4) << c.name;
            EXPECT_EQ(i.GetSrcImmediate(), 0x40000000u) << c.name;
        }
        else
        {
            // A one-source opcode: the sink makes source 1 null, of source 0's type.
            EXPECT_EQ(i.GetSrcRegisterFile(1), EU_REGISTER_FILE_ARF) << c.name;
        }
    }
}

TEST(CGen4VertexShaderKernelLibrary, VerticalStrideCodes)
{
    // A power of two from 1 to 256 has the code log2 plus 1, so 8 gives 4 and 256 gives 9, and 0
    // stays 0. Values that are not listed strides, here 3, 5 and 512, fall back to 3, the code for
    // a stride of 4.
    struct
    {
        unsigned int stride, code;
    } const kCases[] = {{0, 0},  {1, 1},  {2, 2},  {3, 3},   {4, 3},   {5, 3},  {8, 4},
                        {16, 5}, {32, 6}, {64, 7}, {128, 8}, {256, 9}, {512, 3}};
    for (const auto& c : kCases)
    {
        VSLibraryFixture f;
        SSIMD4InstructionData d = Record(3, 4, 5);
        d.Src0VerticalStride = c.stride;
        d.Src1VerticalStride = c.stride;
        // Mov and Add cover a one-source and a two-source form, so the translation is checked for
        // source 0 in both and for source 1 in the second.
        ASSERT_EQ(f.library->Mov(d), 1u);
        ASSERT_EQ(f.library->Add(d), 1u);
        EXPECT_EQ(f.Decode(0).GetSrcVerticalStride(0), c.code) << c.stride;
        EXPECT_EQ(f.Decode(1).GetSrcVerticalStride(0), c.code) << c.stride;
        EXPECT_EQ(f.Decode(1).GetSrcVerticalStride(1), c.code) << c.stride;
    }
}

// The half bit is bit 4 of the byte offset sub-register x element size.
TEST(CGen4VertexShaderKernelLibrary, DestinationAndSourceHalfFromTheByteOffset)
{
    // Worked rows: UD element 5 is byte 20, which has bit 4 set, and gives 16 with the lower four
    // bits dropped. Float element 3 is byte 12 and gives 0. UW needs element 8 and UB element 16
    // to reach the upper half. The cast row passes type value 8 and expects the lower half.
    struct
    {
        EU_REGISTER_TYPE type;
        unsigned int sub, half;
    } const kCases[] = {
        {EU_REGISTER_TYPE_F, 4, 16},   {EU_REGISTER_TYPE_F, 3, 0},
        {EU_REGISTER_TYPE_UD, 5, 16},  {EU_REGISTER_TYPE_UW, 4, 0},
        {EU_REGISTER_TYPE_UW, 8, 16},  {EU_REGISTER_TYPE_UB, 15, 0},
        {EU_REGISTER_TYPE_UB, 16, 16}, {static_cast<EU_REGISTER_TYPE>(8), 4, 0},
    };
    for (const auto& c : kCases)
    {
        VSLibraryFixture f;
        SSIMD4InstructionData d = Record(3, 4);
        // Destination and source get the same type and sub-register, so one mov checks that both
        // operands compute the half bit alike.
        d.DstType = c.type;
        d.Dst.SubRegisterNumber = c.sub;
        d.Src0Type = c.type;
        d.Src0.SubRegisterNumber = c.sub;
        ASSERT_EQ(f.library->Mov(d), 1u);
        EXPECT_EQ(f.Decode(0).GetDstSubRegisterNumber(), c.half) << c.type << " " << c.sub;
        EXPECT_EQ(f.Decode(0).GetSrcSubRegisterNumber(0), c.half) << c.type << " " << c.sub;
    }
}

// Field 27 names f0.0 or f0.1; any other value leaves the bit as Init left it (clear).
TEST(CGen4VertexShaderKernelLibrary, FlagRegisterField)
{
    // The last value guards against simply masking the field: 0xFFFFFFFF has its lowest bit set
    // and would select f0.1, while the expected bit is 0.
    for (unsigned int flag : {0u, 1u, 2u, 0xFFFFFFFFu})
    {
        VSLibraryFixture f;
        SSIMD4InstructionData d = Record(3);
        d.FlagRegister = flag;
        ASSERT_EQ(f.library->Add(d), 1u);
        EXPECT_EQ(f.Decode(0).GetFlagRegisterNumber(), flag == 1 ? 1u : 0u) << flag;
    }
}

TEST(CGen4VertexShaderKernelLibrary, ShrImmUDBySourceType)
{
    // Negate, absolute and saturate are all set, so the difference between the signed and the
    // unsigned source shows in the decoded bits.
    SSIMD4InstructionData d = EverythingSet();
    d.Src1.RegisterFile = 7; // the shift count
    {
        VSLibraryFixture f;
        d.Src0Type = EU_REGISTER_TYPE_F;
        // A float or word source is refused with status 2 before anything reaches the stream, as
        // the count of 0 confirms. Just the two doubleword types are accepted below.
        EXPECT_EQ(f.library->ShrImmUD(d), 2u);
        EXPECT_EQ(f.Count(), 0u);
        d.Src0Type = EU_REGISTER_TYPE_UW;
        EXPECT_EQ(f.library->ShrImmUD(d), 2u);
        EXPECT_EQ(f.Count(), 0u);
    }
    for (EU_REGISTER_TYPE type : {EU_REGISTER_TYPE_UD, EU_REGISTER_TYPE_D})
    {
        VSLibraryFixture f;
        d.Src0Type = type;
        ASSERT_EQ(f.library->ShrImmUD(d), 1u);
        ASSERT_EQ(f.Count(), 1u);
        const CGen4EUInstructionDecoder& i = f.Decode(0);
        EXPECT_EQ(i.GetOpCode(), EU_OPCODE_SHR);
        EXPECT_TRUE(i.GetInstructionModifier());
        EXPECT_EQ(i.GetSrcRegisterType(0), type);
        // The modifiers pass through for a signed source. For UD they are dropped although the
        // record sets them, while saturate is kept for both types.
        EXPECT_EQ(i.GetSrcModifierNegate(0), type == EU_REGISTER_TYPE_D);
        EXPECT_EQ(i.GetSrcModifierAbsolute(0), type == EU_REGISTER_TYPE_D);
        EXPECT_EQ(i.GetSrcRegisterFile(1), EU_REGISTER_FILE_IMM);
        EXPECT_EQ(i.GetSrcRegisterType(1), EU_REGISTER_TYPE_UD);
        EXPECT_EQ(i.GetSrcImmediate(), 7u);
    }
}

// A send into g10 flags it; a later write of g10 is preceded by a read of it, a read of g10
// clears the flag with nothing extra.
TEST(CGen4VertexShaderKernelLibrary, PendingResponseIsReadBeforeItIsOverwritten)
{
    VSLibraryFixture f;
    f.SetWa(gfxtest::kWaPendingResponseByte, gfxtest::kWaPendingResponseMask);
    ASSERT_EQ(f.library->SendInv(Record(10)), 1u);
    EXPECT_TRUE(f.library->HasPendingResponse(10));
    EXPECT_FALSE(f.library->HasPendingWrite(10)) << "byte 14 is clear";
    ASSERT_EQ(f.library->Mov(Record(10, 6)), 1u);
    // The send, the inserted read and the mov. The read comes before the mov because it has to use
    // g10 before the new value replaces the response.
    ASSERT_EQ(f.Count(), 3u);
    {
        // The read: mov (8) null:f g10<4>.xyzw:f, nothing else set.
        const CGen4EUInstructionDecoder& i = f.Decode(1);
        EXPECT_EQ(i.GetOpCode(), EU_OPCODE_MOV);
        EXPECT_EQ(i.GetAccessMode(), EU_ACCESS_MODE_ALIGN16);
        EXPECT_EQ(i.GetExecutionSize(), 3u);
        // The null register as destination means the read changes no register. Its purpose is the
        // use of g10 as a source.
        EXPECT_EQ(i.GetDstRegisterFile(), EU_REGISTER_FILE_ARF);
        EXPECT_EQ(i.GetDstArchitectureRegisterType(), EU_ARCHITECTURE_REGISTER_TYPE_NULL);
        EXPECT_EQ(i.GetDstRegisterType(), EU_REGISTER_TYPE_F);
        EXPECT_TRUE(i.GetDstChannelWriteMaskX() && i.GetDstChannelWriteMaskW());
        EXPECT_EQ(i.GetSrcRegisterFile(0), EU_REGISTER_FILE_GRF);
        EXPECT_EQ(i.GetSrcRegisterNumber(0), 10u);
        EXPECT_EQ(i.GetSrcRegisterType(0), EU_REGISTER_TYPE_F);
        // Code 3 is a stride of 4, which with the xyzw swizzle reads the whole register.
        EXPECT_EQ(i.GetSrcVerticalStride(0), 3u);
        EXPECT_EQ(i.GetSrcChannelSelectX(0), EU_CHANNEL_X);
        EXPECT_EQ(i.GetSrcChannelSelectW(0), EU_CHANNEL_W);
        EXPECT_EQ(i.GetPredicateControlAlign16(), EU_PREDICATE_CONTROL_ALIGN16_NONE);
        EXPECT_FALSE(i.GetInstructionModifier());
        EXPECT_EQ(i.GetConditionalModifier(), EU_CONDITIONAL_MODIFIER_NONE);
    }
    // The caller's mov follows unchanged behind the read, still from g6 into g10.
    EXPECT_EQ(f.Decode(2).GetDstRegisterNumber(), 10u);
    EXPECT_EQ(f.Decode(2).GetSrcRegisterNumber(0), 6u);
    EXPECT_FALSE(f.library->HasPendingResponse(10));

    // Read instead of overwritten: the flag goes, nothing is added.
    ASSERT_EQ(f.library->SendInv(Record(10)), 1u);
    ASSERT_EQ(f.library->Mov(Record(11, 10)), 1u);
    // Three instructions before, plus the send and the mov. A sixth would mean that a read was
    // inserted although the mov itself uses g10.
    EXPECT_EQ(f.Count(), 5u);
    EXPECT_FALSE(f.library->HasPendingResponse(10));
    EXPECT_TRUE(f.FlagsClear());
    // The second source counts as a read too.
    ASSERT_EQ(f.library->SendInv(Record(10)), 1u);
    // g10 is source 1 here. The count of 7 is the earlier 5 plus the send and the add, so again
    // there is no inserted read.
    ASSERT_EQ(f.library->Add(Record(12, 1, 10)), 1u);
    EXPECT_EQ(f.Count(), 7u);
    EXPECT_FALSE(f.library->HasPendingResponse(10));
}

// A send that reads and rewrites its own pending register: one read first, and the flag is
// set again by the send.
TEST(CGen4VertexShaderKernelLibrary, PendingResponseOfASendThatRewritesItsSource)
{
    VSLibraryFixture f;
    f.SetWa(gfxtest::kWaPendingResponseByte, gfxtest::kWaPendingResponseMask);
    ASSERT_EQ(f.library->SendInv(Record(10)), 1u);
    ASSERT_EQ(f.library->SendInv(Record(10, 10)), 1u);
    // Opcode 49 is the send and 1 the mov that reads g10. Having g10 as its own source does not
    // spare the second send that read, unlike the mov into another register in the test above,
    // because this instruction also overwrites it.
    EXPECT_EQ(f.Opcodes(), (std::vector<unsigned int>{49, 1, 49}));
    EXPECT_EQ(f.Decode(1).GetSrcRegisterNumber(0), 10u);
    // The flag is cleared by the inserted read and then set for the new response, in that order.
    // The other way round, the new response would go untracked.
    EXPECT_TRUE(f.library->HasPendingResponse(10));
}

// An Add into g12 flags it; a later send that writes g12 is preceded by a read, unless an
// instruction read g12 in between. Only sends ask for the read.
TEST(CGen4VertexShaderKernelLibrary, PendingWriteIsReadBeforeASendOverwritesIt)
{
    VSLibraryFixture f;
    f.SetWa(gfxtest::kWaPendingWriteByte, gfxtest::kWaPendingWriteMask);
    ASSERT_EQ(f.library->Add(Record(12)), 1u);
    EXPECT_TRUE(f.library->HasPendingWrite(12));
    // The mul also overwrites the flagged g12, but the pending-write work-around inserts nothing
    // for it and g12 stays flagged for the send that follows.
    ASSERT_EQ(f.library->Mul(Record(12)), 1u); // not a send: no read
    ASSERT_EQ(f.library->SendInv(Record(12)), 1u);
    // add, mul, inserted read, send. The next two checks confirm that the mov at index 2 has a
    // null destination and reads g12.
    EXPECT_EQ(f.Opcodes(), (std::vector<unsigned int>{64, 65, 1, 49}));
    EXPECT_EQ(f.Decode(2).GetDstRegisterFile(), EU_REGISTER_FILE_ARF);
    EXPECT_EQ(f.Decode(2).GetSrcRegisterNumber(0), 12u);
    EXPECT_TRUE(f.library->HasPendingWrite(12)) << "the send wrote g12";
    EXPECT_FALSE(f.library->HasPendingResponse(12)) << "byte 16 is clear";

    VSLibraryFixture g;
    g.SetWa(gfxtest::kWaPendingWriteByte, gfxtest::kWaPendingWriteMask);
    ASSERT_EQ(g.library->Add(Record(12)), 1u);
    ASSERT_EQ(g.library->Mov(Record(13, 12)), 1u);
    EXPECT_FALSE(g.library->HasPendingWrite(12));
    ASSERT_EQ(g.library->SendInv(Record(12)), 1u);
    // The 1 in this list is the caller's own mov into g13. It has already read g12, so the send
    // follows it directly.
    EXPECT_EQ(g.Opcodes(), (std::vector<unsigned int>{64, 1, 49}));
}

// With both bits: the read of a send's response clears both of its flags; the instruction that
// overwrote it then leaves its own pending write, which the next send into it reads.
TEST(CGen4VertexShaderKernelLibrary, BothWorkAroundsTogether)
{
    VSLibraryFixture f;
    f.SetWa(gfxtest::kWaPendingWriteByte, gfxtest::kWaPendingWriteMask)
        .SetWa(gfxtest::kWaPendingResponseByte, gfxtest::kWaPendingResponseMask);
    ASSERT_EQ(f.library->SendInv(Record(10)), 1u);
    EXPECT_TRUE(f.library->HasPendingWrite(10));
    EXPECT_TRUE(f.library->HasPendingResponse(10));
    // Adds two instructions: the read of g10, which clears both flags, and the mov, which sets the
    // pending write again but not the pending response.
    ASSERT_EQ(f.library->Mov(Record(10, 6)), 1u);
    EXPECT_FALSE(f.library->HasPendingResponse(10));
    EXPECT_TRUE(f.library->HasPendingWrite(10));
    ASSERT_EQ(f.library->SendInv(Record(10)), 1u);
    // send, read, mov, read, send. The first read is for the response of the first send, the
    // second for the value the mov wrote. Index 3 is therefore checked for a null destination.
    EXPECT_EQ(f.Opcodes(), (std::vector<unsigned int>{49, 1, 1, 1, 49}));
    EXPECT_EQ(f.Decode(3).GetDstRegisterFile(), EU_REGISTER_FILE_ARF);
}

// The table is read afresh at every test: with the bit cleared, nothing is read or cleared.
TEST(CGen4VertexShaderKernelLibrary, WorkAroundBitsAreReadAtEveryInstruction)
{
    VSLibraryFixture f;
    f.SetWa(gfxtest::kWaPendingResponseByte, gfxtest::kWaPendingResponseMask);
    ASSERT_EQ(f.library->SendInv(Record(10)), 1u);
    // Passing false clears the bit. The flag set while it was on stays in the library, since this
    // call changes the table alone.
    f.SetWa(gfxtest::kWaPendingResponseByte, gfxtest::kWaPendingResponseMask, false);
    ASSERT_EQ(f.library->Mov(Record(10, 6)), 1u);
    // The mov overwrites g10 with no read in front, and the flag is neither used nor cleared while
    // the bit is off.
    EXPECT_EQ(f.Count(), 2u);
    EXPECT_TRUE(f.library->HasPendingResponse(10));
    f.SetWa(gfxtest::kWaPendingResponseByte, gfxtest::kWaPendingResponseMask);
    // With the bit back on, the old flag takes effect again: one read and the mov bring the count
    // from 2 to 4.
    ASSERT_EQ(f.library->Mov(Record(10, 6)), 1u);
    EXPECT_EQ(f.Count(), 4u);
    EXPECT_FALSE(f.library->HasPendingResponse(10));
}

// GRF numbers of 128 and above are left out of the bookkeeping: they are never flagged, never
// read, and no flag of another register, nor the tracking, changes for them (an unchecked index
// of 130 or 200 would land on the other table's entries 2 and 72 or past it).
TEST(CGen4VertexShaderKernelLibrary, RegistersPastTheFlagTablesAreNotTracked)
{
    VSLibraryFixture f;
    f.SetWa(gfxtest::kWaPendingWriteByte, gfxtest::kWaPendingWriteMask)
        .SetWa(gfxtest::kWaPendingResponseByte, gfxtest::kWaPendingResponseMask);
    ASSERT_EQ(f.library->Add(Record(130)), 1u);
    ASSERT_EQ(f.library->SendInv(Record(200)), 1u);
    ASSERT_EQ(f.library->SendInv(Record(130)), 1u);
    // The last-instruction tracking is a plain record of the destination, not a table lookup. It
    // takes the 130 of the add as it is, and the two sends after it leave that in place.
    EXPECT_EQ(f.library->GetLastInstrDstRegisterFile(), 1u);
    EXPECT_EQ(f.library->GetLastInstrDstRegisterNum(), 130u);
    ASSERT_EQ(f.library->Mov(Record(200, 1)), 1u);
    EXPECT_EQ(f.Count(), 4u) << "no work-around read of g130 or g200";
    EXPECT_TRUE(f.FlagsClear());
    // 72 is 200 minus 128 and 2 is 130 minus 128, the entries an unchecked index would have hit.
    // Writing both must add just these two instructions, from 4 to 6, with no read.
    ASSERT_EQ(f.library->SendInv(Record(72)), 1u);
    ASSERT_EQ(f.library->Mov(Record(2, 1)), 1u);
    EXPECT_EQ(f.Count(), 6u) << "g2 and g72 were never written by a send";

    // A response running past the last register flags only the registers that exist.
    ASSERT_EQ(f.library->SendDataPortReadOWordDualBlock(
                  1, static_cast<DATA_PORT_TARGET_CACHE>(0),
                  EU_DATA_PORT_OWORD_DUAL_BLOCK_CONTROL_4OWORDS, Record(126)),
              1u);
    EXPECT_TRUE(f.library->HasPendingResponse(126));
    EXPECT_TRUE(f.library->HasPendingResponse(127));
    EXPECT_FALSE(f.library->HasPendingResponse(128));
    EXPECT_FALSE(f.library->HasPendingResponse(0)) << "128 wrapped to 0";
    EXPECT_FALSE(f.library->HasPendingResponse(1));
}

// After an Align16 add into g3 with write mask xy the tracking describes it; a following mov
// clears only the accumulator flag. An Align1 mul changes nothing but that flag.
TEST(CGen4VertexShaderKernelLibrary, LastInstructionTracking)
{
    VSLibraryFixture f;
    SSIMD4InstructionData d = Record(3);
    d.DstWriteMask = 0x3;
    d.PredicateControl = EU_PREDICATE_CONTROL_ALIGN16_NORMAL;
    d.Saturate = true;
    ASSERT_EQ(f.library->Add(d), 1u);
    // An Align16 add also writes the accumulator implicitly, so it sets this flag and has its
    // destination, mask, predication and saturate recorded.
    EXPECT_TRUE(f.library->LastInstrAlign16ImplicitWriteToAccum());
    EXPECT_EQ(f.library->GetLastInstrDstRegisterFile(), 1u);
    EXPECT_EQ(f.library->GetLastInstrDstRegisterNum(), 3u);
    EXPECT_EQ(f.library->GetLastInstrDstWriteMask(), 3u);
    EXPECT_TRUE(f.library->GetLastInstructionPredicationEnable());
    EXPECT_TRUE(f.library->GetLastInstructionDstSaturateEnable());

    ASSERT_EQ(f.library->Mov(Record(7)), 1u);
    EXPECT_FALSE(f.library->LastInstrAlign16ImplicitWriteToAccum());
    // The mov wrote g7, but the tracking still names g3: an instruction without an implicit
    // accumulator write leaves the recorded details alone. They describe the last instruction that
    // did write it, not the last one emitted.
    EXPECT_EQ(f.library->GetLastInstrDstRegisterNum(), 3u);
    EXPECT_EQ(f.library->GetLastInstrDstWriteMask(), 3u);
    EXPECT_TRUE(f.library->GetLastInstructionPredicationEnable());
    EXPECT_TRUE(f.library->GetLastInstructionDstSaturateEnable());

    // mul, mac and the immediate forms count too.
    SSIMD4InstructionData mac = Record(9);
    // A message register destination shows that the file is recorded along with the number; file 2
    // is the MRF.
    mac.Dst.RegisterFile = EU_REGISTER_FILE_MRF;
    ASSERT_EQ(f.library->MacImmF(mac), 1u);
    EXPECT_TRUE(f.library->LastInstrAlign16ImplicitWriteToAccum());
    EXPECT_EQ(f.library->GetLastInstrDstRegisterFile(), 2u);
    EXPECT_EQ(f.library->GetLastInstrDstRegisterNum(), 9u);
    // The whole record is replaced, not merged: the mask goes back to 15, and predication and
    // saturate become false, as this record sets neither.
    EXPECT_EQ(f.library->GetLastInstrDstWriteMask(), 15u);
    EXPECT_FALSE(f.library->GetLastInstructionPredicationEnable());
    EXPECT_FALSE(f.library->GetLastInstructionDstSaturateEnable());

    ASSERT_EQ(f.library->SetAddressRegisterToIndexableRegister(0, 2, Grf(4)), 1u);
    EXPECT_FALSE(f.library->LastInstrAlign16ImplicitWriteToAccum());
    // The Align1 mul clears the accumulator flag, but message register 9 from the mac is still the
    // recorded destination.
    EXPECT_EQ(f.library->GetLastInstrDstRegisterFile(), 2u);
    EXPECT_EQ(f.library->GetLastInstrDstRegisterNum(), 9u);
}

TEST(CGen4VertexShaderKernelLibrary, Queries)
{
    VSLibraryFixture f;
    EXPECT_FALSE(f.library->IsPredicated(EU_PREDICATE_CONTROL_ALIGN16_NONE));
    EXPECT_TRUE(f.library->IsPredicated(EU_PREDICATE_CONTROL_ALIGN16_NORMAL));
    // Any control other than NONE counts as predicated, including 9, so the test is for inequality
    // with NONE and not for a list of known values.
    EXPECT_TRUE(f.library->IsPredicated(static_cast<EU_PREDICATE_CONTROL_ALIGN16>(9)));
    // Queries past the 128 table entries answer false instead of indexing. 128 is the first such
    // number and 0xFFFFFFFF the largest.
    EXPECT_FALSE(f.library->HasPendingWrite(128));
    EXPECT_FALSE(f.library->HasPendingResponse(0xFFFFFFFFu));
}

// Reset prepares the kernel library for the next kernel and keeps the flags and tracking.
TEST(CGen4VertexShaderKernelLibrary, ResetKeepsTheFlagsAndTracking)
{
    VSLibraryFixture f;
    f.SetWa(gfxtest::kWaPendingResponseByte, gfxtest::kWaPendingResponseMask);
    ASSERT_EQ(f.library->SendInv(Record(10)), 1u);
    // Opens a block that is never closed, so there is a depth of 1 for Reset to take back to 0.
    ASSERT_EQ(f.library->If(EU_PREDICATE_CONTROL_ALIGN16_NORMAL, false, 0), 1u);
    ASSERT_EQ(f.library->Add(Record(3)), 1u);
    EXPECT_EQ(f.library->GetIfDepth(), 1u);
    f.library->Reset();
    EXPECT_EQ(f.library->GetIfDepth(), 0u);
    EXPECT_EQ(f.library->GetInstructionCount(), 0u);
    // g10 stays flagged although the instruction count is back at 0. Whoever reuses a library
    // after Reset must expect flags from the previous kernel.
    EXPECT_TRUE(f.library->HasPendingResponse(10));
    EXPECT_TRUE(f.library->LastInstrAlign16ImplicitWriteToAccum());
    EXPECT_EQ(f.library->GetLastInstrDstRegisterNum(), 3u);
}

// A failure of the sink comes back unchanged and leaves the bookkeeping as it was.
TEST(CGen4VertexShaderKernelLibrary, AFailedAddChangesNoBookkeeping)
{
    VSLibraryFixture f;
    f.SetWa(gfxtest::kWaPendingWriteByte, gfxtest::kWaPendingWriteMask)
        .SetWa(gfxtest::kWaPendingResponseByte, gfxtest::kWaPendingResponseMask);
    // An endif with nothing open is refused by the sink with status 2.
    EXPECT_EQ(f.library->Endif(), 2u);
    // Leaves known state behind, a pending write of g3 and the accumulator flag, against which the
    // failed call below is compared.
    ASSERT_EQ(f.library->Add(Record(3)), 1u);
    SSIMD4InstructionData bad = Record(20);
    // Calls the central emitter directly with a null pointer argument, which is refused with
    // status 2. Unused operands are given as GRF_REG_NOT_PRESENT.
    EXPECT_EQ(f.library->AddVSKernelInstruction(EU_OPCODE_SEND, bad.Dst, GRF_REG_NOT_PRESENT,
                                                GRF_REG_NOT_PRESENT, GRF_REG_NOT_PRESENT, bad.Src0,
                                                GRF_REG_NOT_PRESENT, nullptr, 16),
              2u);
    // g20 must not be flagged by a send that never reached the stream, or a later write of g20
    // would get a read for a response that does not exist.
    EXPECT_FALSE(f.library->HasPendingResponse(20));
    EXPECT_FALSE(f.library->HasPendingWrite(20));
    EXPECT_TRUE(f.library->HasPendingWrite(3));
    EXPECT_TRUE(f.library->LastInstrAlign16ImplicitWriteToAccum());
    // The add alone; neither the refused endif nor the refused send left an instruction.
    EXPECT_EQ(f.Count(), 1u);
}

// Every allocating emitter path under allocation failure: the failure comes back, the
// instruction whose read or encoder failed is not added, and nothing leaks.
TEST(CGen4VertexShaderKernelLibrary, EmittersUnderAllocationFailure)
{
    struct Case
    {
        const char* name;
        // Runs before the failure point is armed, so its allocations succeed and are not counted.
        std::function<void(VSLibraryFixture&)> setUp;
        std::function<RETVAL(CGen4VertexShaderKernelLibrary&)> op;
        // Includes an inserted read: the two cases behind a work-around read expect 2, the others
        // 1.
        unsigned int added; // instructions the op adds when nothing fails
    };
    const Case kCases[] = {
        {"first instruction of the stream", [](VSLibraryFixture&) {},
         [](CGen4VertexShaderKernelLibrary& l) { return l.Add(Record(3)); }, 1},
        {"mov with its own encoder", [](VSLibraryFixture& f) { f.library->Add(Record(3)); },
         [](CGen4VertexShaderKernelLibrary& l) { return l.Mov(Record(4)); }, 1},
        {"mov behind a work-around read",
         [](VSLibraryFixture& f)
         {
             f.SetWa(gfxtest::kWaPendingResponseByte, gfxtest::kWaPendingResponseMask);
             // Flags g10, so that the mov under test has to emit a read first and both
             // instructions fall under the injected failures.
             f.library->SendInv(Record(10));
         },
         [](CGen4VertexShaderKernelLibrary& l) { return l.Mov(Record(10, 6)); }, 2},
        {"send behind a work-around read",
         [](VSLibraryFixture& f)
         {
             f.SetWa(gfxtest::kWaPendingWriteByte, gfxtest::kWaPendingWriteMask);
             // Flags g12 as a pending write, which makes the SendSinCos into it emit a read first.
             f.library->Add(Record(12));
         },
         [](CGen4VertexShaderKernelLibrary& l) { return l.SendSinCos(Record(12)); }, 2},
    };
    for (const Case& c : kCases)
    {
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                // A new fixture for each failure point, since a failed run may leave the library
                // in a different state from the one the next run must start in.
                VSLibraryFixture f;
                // An ASSERT inside the lambda returns from the lambda and not from the test, so
                // the remaining runs still take place.
                ASSERT_EQ(f.created, 1u);
                c.setUp(f);
                const unsigned int before = f.Count();
                p.Arm();
                const RETVAL result = c.op(*f.library);
                // Disarming ends the injection before the checks and the fixture's teardown, and
                // tells which outcome to expect.
                if (p.Disarm())
                {
                    // Stricter than the creation test: each failure that fires must come back as
                    // status 8. The unchanged count also holds for the two-instruction cases, so
                    // no lone read may stay in the stream.
                    EXPECT_EQ(result, 8u) << c.name;
                    EXPECT_EQ(f.Count(), before) << c.name;
                }
                else
                {
                    EXPECT_EQ(result, 1u) << c.name;
                    EXPECT_EQ(f.Count(), before + c.added) << c.name;
                }
            });
    }
}
