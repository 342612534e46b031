// Tests of the data-movement conversions of copies, flag moves, replications, the integer ramp,
// the six constant-buffer loads, the input lookup table and the indirect input load: the EU
// code each emits, read back through the decoder and disassembler, for every form a routine
// handles and the forms it refuses; the separate header move of families 8 and 9; and, for
// every opcode, the stop at the first failing append, under allocation failure and without a
// stream.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"
#include "GHAL3D/gen4/lir/instructions/DataMovementTestSupport.h"
#include "support/AllocFailure.h"

using namespace GHAL3D;
using gfxtest::At;
using gfxtest::CheckConversions;
using gfxtest::ConversionFixture;
using gfxtest::DM;
using gfxtest::kBlock;
using gfxtest::kDual;
using gfxtest::kHeaderToM3;
using gfxtest::kScattered;
using lirtest::F;
using lirtest::Ins;
using lirtest::R;
using lirtest::Reg;

namespace
{
// Expected disassembly, one string per instruction in the order emitted. The comparisons are
// exact, so spacing, register regions and the option list in braces all count.
typedef std::vector<std::string> Lines;
// Members in the order the tables fill them: a label, the instruction, the value Convert must
// return, the expected lines, then optionally whether the pixel-shader form is wanted and the raw
// message register number. Return 1 is a conversion and 2 a refusal.
typedef gfxtest::ConversionCase Case;

// The Align16 header move of the dual loads with register offsets. The other loads that move a
// header in code of its own expect an Align1 move instead, so the two strings cannot be swapped.
const char kHeader16[] = "mov (8) m3.0.xyzw:d r0.0<4>.xyzw:d { Align16, NoMask }";
} // namespace

// Opcodes 19 to 22. Flag to register takes two moves whose order matters: the first writes 0 to
// all enabled channels, the second writes 1 under the flag's predicate. A channel with a clear
// flag is skipped by the second and would keep its old contents without the first. Register to
// flag goes the other way with a compare against 0, where nz sets the flag for any non-zero value
// and the compared result itself goes to null.
TEST(CGen4CommonDataMovementConvert, RegisterCopiesAndFlagMoves)
{
    ConversionFixture f;
    // An empty list means different things by its return value: with 1 the routine succeeded and
    // had nothing to emit, as for a register copied onto itself; with 2 it refused before emitting
    // anything, as for a copy of two channels.
    const std::vector<Case> kCases = {
        {"sixteen channels, compressed",
         DM(19, 16).Dst(R(10, 2)).Src(R(4, 2)),
         1,
         {"mov (16) r10.0<1>:ud r4.0<8;8,1>:ud { Align1, Compr }"}},
        {"a replicated component",
         DM(19, 8).Dst(R(10)).Src(R(4).Scalar(2)),
         1,
         {"mov (8) r10.0<1>:ud r4.2<0;1,0>:ud { Align1 }"}},
        {"a replicated vector, masks from the flags",
         DM(19, 4).Dst(R(10)).Src(R(4).Vector(1)).NoCMask(),
         1,
         {"mov (4) r10.0<1>:ud r4.1<0;4,1>:ud { Align1, NoCMask }"}},
        {"NoMask wins over NoCMask",
         DM(19, 8).Dst(R(10)).Src(R(4)).NoCMask().NoMask(),
         1,
         {"mov (8) r10.0<1>:ud r4.0<8;8,1>:ud { Align1, NoMask }"}},
        {"onto itself: nothing to move", DM(19, 16).Dst(R(10, 2)).Src(R(10, 2)), 1, {}},
        // A copy whose first registers agree still moves something when it reads from a
        // component on (and when it reads one register replicated into two, below).
        {"from a component on",
         DM(19, 8).Dst(R(4)).Src(At(R(4), 1)),
         1,
         {"mov (8) r4.0<1>:ud r4.1<8;8,1>:ud { Align1 }"}},
        {"two channels", DM(19, 2).Dst(R(10)).Src(R(4)), 2, {}},
        {"flag copy",
         DM(20, 1).FlagDst(F(1)).FlagSrc(F(0)),
         1,
         {"mov (1) f0.1<1>:uw f0.0<0;1,0>:uw { Align1, NoMask }"}},
        {"flag copy of a flag the hardware lacks", DM(20, 1).FlagDst(F(2)).FlagSrc(F(0)), 2, {}},
        {"flag to register",
         DM(21, 16).Dst(R(10, 2)).FlagSrc(F(1)).NoCMask(),
         1,
         {"mov (16) r10.0<1>:ud 0x00000000:ud { Align1, Compr, NoCMask }",
          "(+f0.1.xyzw ) mov (16) r10.0<1>:ud 0x00000001:ud { Align1, Compr, NoCMask }"}},
        {"flag to register of eight channels from f0.0",
         DM(21, 8).Dst(R(10)).FlagSrc(F(0)),
         1,
         {"mov (8) r10.0<1>:ud 0x00000000:ud { Align1 }",
          "(+f0.0.xyzw ) mov (8) r10.0<1>:ud 0x00000001:ud { Align1 }"}},
        {"flag to register of one channel", DM(21, 1).Dst(R(10)).FlagSrc(F(0)), 2, {}},
        {"register to flag",
         DM(22, 8).FlagDst(F(1)).Src(R(10)).NoMask(),
         1,
         {"cmp.nz.f0.1 (8) null.0<1>:ud r10.0<8;8,1>:ud 0x00000000:ud { Align1, NoMask }"}},
        {"register to flag of sixteen channels",
         DM(22, 16).FlagDst(F(0)).Src(R(10, 2)),
         1,
         {"cmp.nz.f0.0 (16) null.0<1>:ud r10.0<8;8,1>:ud 0x00000000:ud { Align1, Compr }"}},
        {"register to a flag the hardware lacks", DM(22, 8).FlagDst(F(3)).Src(R(10)), 2, {}},
    };
    CheckConversions(f, kCases);

    // A value the SIMD reduction left in one register, copied back to sixteen channels onto
    // that same register: the second register must still be written.
    lirtest::Ref<CGen4CommonDataMovementInstruction> spread;
    // The instruction is used right below, so a failed creation has to end the test here rather
    // than be recorded and passed over.
    ASSERT_EQ(CGen4CommonDataMovementInstruction::Create(
                  gfxtest::KernelFamily(7), GEN4_COMMONIL_OPCODE_COPYREG, 16, 2, spread.out()),
              1u);
    spread->SetRegDestination(0, 0, 4);
    spread->SetRegDestination(0, 1, 5);
    // Source and destination now both start at r4.0, so register number and component alone look
    // like a copy onto itself, which emits nothing. Only the replicating region <0;1,0> and the
    // second destination r5 tell them apart; a self-copy check that overlooked both would drop the
    // move.
    spread->ConvertSourceToReplicateScalar(0, 4, 0);
    // Drops what the table's cases left in the stream, so the lines compared below belong to this
    // copy alone.
    f.Restart();
    EXPECT_EQ(spread->Convert(*f.context), 1u);
    EXPECT_EQ(f.Lines(), Lines{"mov (16) r4.0<1>:ud r4.0<0;1,0>:ud { Align1, Compr }"});
}

TEST(CGen4CommonDataMovementConvert, Replication)
{
    ConversionFixture f;
    // Opcode 25 repeats four components (<0;4,1>), opcode 24 a single one (<0;1,0>). MrfDst
    // redirects the write, so r10 then appears in no line. A compressed move writes two
    // consecutive registers, so m6 and m7 need one move, while m6 and m9 need two, the second with
    // SecHalf to run under the masks of channels 8 to 15. With eight channels there is no second
    // half, and the second message register is ignored.
    const std::vector<Case> kCases = {
        {"vector into a general register",
         DM(25, 8).Dst(R(10)).Src(At(R(4), 1)),
         1,
         {"mov (8) r10.0<1>:ud r4.1<0;4,1>:ud { Align1 }"}},
        {"vector into a message register",
         DM(25, 8).Dst(R(10)).Src(R(4)).MrfDst(6).NoMask(),
         1,
         {"mov (8) m6.0<1>:ud r4.0<0;4,1>:ud { Align1, NoMask }"}},
        {"vector of sixteen channels", DM(25, 16).Dst(R(10)).Src(R(4)), 2, {}},
        {"component into two adjacent message registers: one move",
         DM(24, 16).Dst(R(10, 2)).Src(At(R(4), 2)).MrfDst(6, 7),
         1,
         {"mov (16) m6.0<1>:ud r4.2<0;1,0>:ud { Align1, Compr }"}},
        {"component into two apart: one move per half",
         DM(24, 16).Dst(R(10, 2)).Src(At(R(4), 2)).MrfDst(6, 9),
         1,
         {"mov (8) m6.0<1>:ud r4.2<0;1,0>:ud { Align1 }",
          "mov (8) m9.0<1>:ud r4.2<0;1,0>:ud { Align1, SecHalf }"}},
        {"component of eight channels into a message register",
         DM(24, 8).Dst(R(10)).Src(R(4)).MrfDst(6, 7),
         1,
         {"mov (8) m6.0<1>:ud r4.0<0;1,0>:ud { Align1 }"}},
        {"component into general registers",
         DM(24, 16).Dst(R(10, 2)).Src(At(R(4), 3)).NoCMask(),
         1,
         {"mov (16) r10.0<1>:ud r4.3<0;1,0>:ud { Align1, Compr, NoCMask }"}},
        {"component of four channels", DM(24, 4).Dst(R(10)).Src(R(4)), 2, {}},
    };
    CheckConversions(f, kCases);
}

TEST(CGen4CommonDataMovementConvert, IntegerRamp)
{
    ConversionFixture f;
    // Within a register the order is fixed: the four-channel move rewrites the first four dwords
    // that the eight-channel move has just written. The add for the second register works in place
    // on r11, so it has to follow both moves into r11. NoMask is passed on to each move; without
    // it the second register's instructions carry SecHalf.
    const std::vector<Case> kCases = {
        {"one register",
         DM(23, 8).Dst(R(10)).NoMask(),
         1,
         {"mov (8) r10.0<1>:ud 0x77665544:v { Align1, NoMask }",
          "mov (4) r10.0<1>:ud 0x33221100:v { Align1, NoMask }"}},
        {"two registers: the second half is the ramp plus 8",
         DM(23, 16).Dst(R(10, 2)),
         1,
         {"mov (8) r10.0<1>:ud 0x77665544:v { Align1 }",
          "mov (4) r10.0<1>:ud 0x33221100:v { Align1 }",
          "mov (8) r11.0<1>:ud 0x77665544:v { Align1, SecHalf }",
          "mov (4) r11.0<1>:ud 0x33221100:v { Align1, SecHalf }",
          "add (8) r11.0<1>:ud r11.0<8;8,1>:ud 0x00000008:ud { Align1, SecHalf }"}},
        {"three registers", DM(23, 16).Dst(R(10, 3)), 2, {}},
    };
    CheckConversions(f, kCases);
}

TEST(CGen4CommonDataMovementConvert, BlockConstantLoads)
{
    // Without work-arounds block loads go through cache 3. Immediate offset 5 is byte 80.
    ConversionFixture f;
    // Dword 2 of the header holds the offset. The header move writes that dword too, so the offset
    // has to be written after it or it would be lost.
    const std::string offset = "mov (1) m3.2<1>:d 0x00000050:d { Align1, NoMask }";
    // The first argument of Read is the message length, here 1 because the header carries the
    // offset and no payload follows. Control is the block size code: 2 reads one register (two
    // OWords), 3 reads two, 4 reads four, and 0 reads a single OWord.
    auto send = [&](const char* dst, unsigned int rlen, unsigned int control, unsigned int cache)
    {
        return std::string("send (16) ") + dst + " m3 null 0x04 " +
               f.Read(1, rlen, kBlock, control, cache, 12) + " { Align1, NoMask }";
    };
    // Four-channel code hands over its source as two half registers, hence the count of 2 for that
    // size.
    auto load = [](unsigned int executionSize, Reg dst)
    { return DM(4, executionSize).Dst(dst).Src(R(0, executionSize == 4 ? 2 : 1)).Imm(5u); };
    // One, two and four registers each have a block size and take one read. Three are split: the
    // first read returns 64 bytes, so the second starts at 80 + 64 = 144 (0x90), and only the
    // offset dword is rewritten since the rest of m3 still holds. The refusal of five registers
    // returns 2 with two instructions already in the stream, so a return of 2 does not prove that
    // nothing was emitted. In four-channel code a count of 4 means two whole registers.
    CheckConversions(f, {
                            {"one register",
                             load(8, R(10)),
                             1,
                             {kHeaderToM3, offset, send("r10.0<1>:uw", 1, 2, 3)}},
                            {"two registers",
                             load(8, R(10, 2)),
                             1,
                             {kHeaderToM3, offset, send("r10.0<1>:uw", 2, 3, 3)}},
                            {"three registers: two, then one 64 bytes on into the third",
                             load(8, R(10, 3)),
                             1,
                             {kHeaderToM3, offset, send("r10.0<1>:uw", 2, 3, 3),
                              "mov (1) m3.2<1>:d 0x00000090:d { Align1, NoMask }",
                              send("r12.0<1>:uw", 1, 2, 3)}},
                            {"four registers",
                             load(16, R(10, 4)),
                             1,
                             {kHeaderToM3, offset, send("r10.0<1>:uw", 4, 4, 3)}},
                            {"five registers: the message is built, then refused",
                             load(8, R(10, 5)),
                             2,
                             {kHeaderToM3, offset}},
                            {"four-channel code counts half registers",
                             load(4, R(10, 4)),
                             1,
                             {kHeaderToM3, offset, send("r10.0<1>:uw", 2, 3, 3)}},
                        });
    // A register offset: the offset register's bytes plus the constant offset, one OWord.
    CheckConversions(
        f, {{"register offset",
             DM(5, 8).Dst(R(10)).Src(R(0)).Src(R(7)).Imm(5u).NoMask(),
             1,
             {kHeaderToM3, "add (1) m3.2<1>:d r7.0<0;1,0>:d 0x00000050:d { Align1, NoMask }",
              "send (8) r10.0<1>:uw m3 null 0x04 " + f.Read(1, 1, kBlock, 0, 3, 12) +
                  " { Align1, NoMask }"}}});
    // Under work-around byte 15 bit 0x4 they go through cache 1.
    f.wa.Set(15, 0x4);
    // The work-around stays set on this fixture, so the cases that expect cache 3 have to run
    // before it. Only the cache field of the descriptor differs from the earlier one-register
    // load.
    CheckConversions(
        f, {{"cache 1", load(8, R(10)), 1, {kHeaderToM3, offset, send("r10.0<1>:uw", 1, 2, 1)}}});
}

TEST(CGen4CommonDataMovementConvert, DualConstantLoadsWithImmediateOffsets)
{
    ConversionFixture f;
    // Constants 5 and 6 lie at bytes 0x50 and 0x60. Outside a pixel shader only the first is used,
    // and one eight-channel move puts it in both halves of m4.
    const Ins load = DM(2, 8).Dst(R(10)).Src(R(0)).Imm(5u).Imm(6u);
    // The option list is left open on purpose: each case closes it with " }" or with ", NoMask }".
    const std::string send = "send (8) r10.0<1>:ud m3 r0.0<8;8,1>:ud 0x04 " +
                             f.Read(2, 1, kDual, 0, 3, 12) + " { Align1";
    const std::vector<Case> kCases = {
        {"one offset for both halves",
         load,
         1,
         {"mov (8) m4.0<1>:d 0x00000050:d { Align1, NoMask }", send + " }"}},
        {"the pixel-shader form: one offset per half, and NoMask",
         load,
         1,
         {"mov (4) m4.0<1>:d 0x00000050:d { Align1, NoMask }",
          "mov (4) m4.4<1>:d 0x00000060:d { Align1, NoMask }", send + ", NoMask }"},
         true},
        {"sixteen channels", DM(2, 16).Dst(R(10)).Src(R(0)).Imm(5u).Imm(6u), 2, {}},
    };
    CheckConversions(f, kCases);
    // Work-around byte 16 bit 0x4: the result is moved to null.
    f.wa.Set(16, 0x4);
    // Copies of the two accepted cases. The added move comes after the send and reads r10, the
    // register the send fills, so it depends on the read's result. It carries no NoMask, even in
    // the pixel-shader form whose other instructions do.
    std::vector<Case> withMove = {kCases[0], kCases[1]};
    for (Case& c : withMove)
    {
        c.lines.push_back("mov (8) null.0<1>:ud r10.0<8;8,1>:ud { Align1 }");
    }
    CheckConversions(f, withMove);
    // Byte 36 bit 0x4 selects cache 2, byte 15 bit 0x4 cache 1 before it.
    f.wa.Clear();
    // The work-arounds were cleared first: with byte 16's bit still set, the expected lines would
    // need the trailing move to null as well.
    f.wa.Set(36, 0x4);
    CheckConversions(f, {{"cache 2",
                          load,
                          1,
                          {"mov (8) m4.0<1>:d 0x00000050:d { Align1, NoMask }",
                           "send (8) r10.0<1>:ud m3 r0.0<8;8,1>:ud 0x04 " +
                               f.Read(2, 1, kDual, 0, 2, 12) + " { Align1 }"}}});
}

TEST(CGen4CommonDataMovementConvert, DualConstantLoadsWithRegisterOffsets)
{
    ConversionFixture f;
    // The index is component y of r7, and the immediates are constants 5 and 6 as in the test
    // above.
    auto load = [](unsigned int executionSize, Reg dst)
    { return DM(3, executionSize).Dst(dst).Src(R(0)).Src(R(7).Swizzle("y")).Imm(5u).Imm(6u); };
    // The region <4> with swizzle yyyy gives each half of m4 the y component of its own half of
    // r7, so the two halves may read different constants.
    auto add = [](const char* offset)
    { return std::string("add (8) m4.0.xyzw:d r7.0<4>.yyyy:d ") + offset + ":d { Align16 }"; };
    // The length 2 is the header plus the offsets in m4. Control 0 returns one register and
    // control 2 returns four; the mask text goes inside the braces after Align16.
    auto send = [&](const char* dst, unsigned int rlen, unsigned int control, const char* mask)
    {
        return std::string("send (8) ") + dst + " m3 null 0x04 " +
               f.Read(2, rlen, kDual, control, 3, 12) + " { Align16" + mask + " }";
    };
    // For three registers the offsets are 0x50, 0x60 and 0x70, with a fresh add before each send
    // because m4 holds one pair of offsets. The header is moved only once, as m3 does not change
    // between the reads. The same sixteen-channel instruction is refused in one case and converted
    // in another, and the pixel-shader flag at the end of the case is the only difference.
    const std::vector<Case> kCases = {
        {"one register",
         load(8, R(10)),
         1,
         {add("0x00000050"), kHeader16, send("r10.0.xyzw:ud", 1, 0, "")}},
        {"three registers: one read per register, 16 bytes apart",
         load(8, R(10, 3)),
         1,
         {add("0x00000050"), kHeader16, send("r10.0.xyzw:ud", 1, 0, ""), add("0x00000060"),
          send("r11.0.xyzw:ud", 1, 0, ""), add("0x00000070"), send("r12.0.xyzw:ud", 1, 0, "")}},
        {"four registers: one read of four",
         load(8, R(10, 4)),
         1,
         {add("0x00000050"), kHeader16, send("r10.0.xyzw:ud", 4, 2, "")}},
        {"five registers", load(8, R(10, 5)), 2, {}},
        {"sixteen channels outside a pixel shader", load(16, R(10)), 2, {}},
        {"the pixel-shader form of sixteen channels: one offset per half",
         load(16, R(10)),
         1,
         {"add (4) m4.0<1>:d r7.0<0;1,0>:d 0x00000050:d { Align1, NoMask }",
          "add (4) m4.4<1>:d r7.0<0;1,0>:d 0x00000060:d { Align1, NoMask }", kHeader16,
          send("r10.0.xyzw:ud", 1, 0, ", NoMask")},
         true},
    };
    CheckConversions(f, kCases);
    // Four-channel code of half registers (message registers too: raw 6 is m3): the index's
    // half is chosen by its sub-register.
    f.context->halfRegisters = true;
    // Raw numbers count half registers here: 20 with a count of 2 is the whole of r10, and 15 is 2
    // * 7 + 1, the upper half of r7, which is why the add reads r7.4. The false is spelled out
    // only to reach the last member, the raw message register 6.
    CheckConversions(f,
                     {{"half registers",
                       DM(3, 4).Dst(R(20, 2)).Src(R(0, 2)).Src(R(15).Swizzle("x")).Imm(5u).Imm(6u),
                       1,
                       {"add (4) m4.0.xyzw:d r7.4<4>.xxxx:d 0x00000050:d { Align16 }", kHeader16,
                        send("r10.0.xyzw:ud", 1, 0, "")},
                       false,
                       6}});
    // The fixture is shared, so the flag has to go back before the next case, whose register
    // numbers count whole registers again.
    f.context->halfRegisters = false;
    // Work-around byte 16 bit 0x4: the last register read is moved to null.
    f.wa.Set(16, 0x4);
    // One move follows the last of the three sends, not one after each, and it reads r12, the last
    // register of r10 to r12.
    Case three = kCases[1];
    three.lines.push_back("mov (8) null.0:ud r12.0<4>.xyzw:ud { Align16 }");
    CheckConversions(f, {three});
}

TEST(CGen4CommonDataMovementConvert, ScatteredConstantLoads)
{
    // Component 2 of constant 5 is dword 22: byte 88; component 1 is byte 84.
    ConversionFixture f;
    // Each channel has its own dword offset in the payload, so an immediate is repeated over all
    // channels. Eight channels fill m4, which makes length 2 and control 2; sixteen fill m4 and
    // m5, which makes length 3 and control 3. NoCMask reaches both instructions of the immediate
    // form, whereas the register form drops a requested NoMask. A 32-channel kernel emits the same
    // sixteen-channel read, and a replicated offset only changes the region of the add's source.
    const std::vector<Case> kCases = {
        {"immediate offset, eight channels",
         DM(0, 8).Dst(R(10)).Src(At(R(0), 2)).Imm(5u),
         1,
         {"mov (8) m4.0<1>:ud 0x00000058:d { Align1 }",
          "send (8) r10.0<1>:ud m3 r0.0<8;8,1>:ud 0x04 " + f.Read(2, 1, kScattered, 2, 3, 12) +
              " { Align1 }"}},
        {"immediate offset, sixteen channels",
         DM(0, 16).Dst(R(10, 2)).Src(At(R(0), 2)).Imm(5u).NoCMask(),
         1,
         {"mov (16) m4.0<1>:ud 0x00000058:d { Align1, Compr, NoCMask }",
          "send (16) r10.0<1>:uw m3 r0.0<8;8,1>:uw 0x04 " + f.Read(3, 2, kScattered, 3, 3, 12) +
              " { Align1, NoCMask }"}},
        {"immediate offset, four channels", DM(0, 4).Dst(R(10)).Src(R(0, 2)).Imm(5u), 2, {}},
        {"register offsets, eight channels; no mask control",
         DM(1, 8).Dst(R(10)).Src(At(R(0), 1)).Src(R(7)).Imm(5u).NoMask(),
         1,
         {"add (8) m4.0<1>:d r7.0<8;8,1>:d 0x00000054:d { Align1 }",
          "send (8) r10.0<1>:ud m3 r0.0<8;8,1>:ud 0x04 " + f.Read(2, 1, kScattered, 2, 3, 12) +
              " { Align1 }"}},
        {"register offsets of a 32-channel kernel, one offset replicated",
         DM(1, 32).Dst(R(10, 2)).Src(At(R(0), 1)).Src(R(7, 2).Scalar(0)).Imm(5u),
         1,
         {"add (16) m4.0<1>:d r7.0<0;1,0>:d 0x00000054:d { Align1, Compr }",
          "send (16) r10.0<1>:uw m3 r0.0<8;8,1>:uw 0x04 " + f.Read(3, 2, kScattered, 3, 3, 12) +
              " { Align1 }"}},
        {"register offsets, four channels",
         DM(1, 4).Dst(R(10)).Src(R(0, 2)).Src(R(7)).Imm(5u),
         2,
         {}},
    };
    CheckConversions(f, kCases);
}

TEST(CGen4CommonDataMovementConvert, HeaderMoveOfFamiliesEightAndNine)
{
    // The send reads its header from m3, where a move of its own puts it first (the
    // instruction exists up to family 8); family 3 reads the header register, with the shared
    // function in the descriptor.
    {
        ConversionFixture f(8);
        // The header move stands between the payload and the send and carries NoMask, so the
        // header is complete whichever channels are enabled. It is as wide as the send: sixteen
        // words or eight dwords, one register of 32 bytes in either case.
        CheckConversions(f, {{"scattered load",
                              DM(0, 16).Dst(R(10, 2)).Src(At(R(0), 2)).Imm(5u),
                              1,
                              {"mov (16) m4.0<1>:ud 0x00000058:d { Align1, Compr }",
                               "mov (16) m3.0<1>:uw r0.0<8;8,1>:uw { Align1, NoMask }",
                               "send (16) r10.0<1>:uw m3 m3.0<8;8,1>:uw 0x04 " +
                                   f.Read(3, 2, kScattered, 3, 3, 12) + " { Align1 }"}},
                             {"dual load",
                              DM(2, 8).Dst(R(10)).Src(R(0)).Imm(5u).Imm(6u),
                              1,
                              {"mov (8) m4.0<1>:d 0x00000050:d { Align1, NoMask }", kHeaderToM3,
                               "send (8) r10.0<1>:ud m3 m3.0<8;8,1>:ud 0x04 " +
                                   f.Read(2, 1, kDual, 0, 3, 12) + " { Align1 }"}}});
    }
    // The descriptor strings must come from this fixture's own Read, since the layout depends on
    // the family. The disassembly also lacks the separate 0x04 that the later families print.
    ConversionFixture f3(3);
    CheckConversions(f3, {{"scattered load on family 3",
                           DM(0, 8).Dst(R(10)).Src(R(0)).Imm(5u),
                           1,
                           {"mov (8) m4.0<1>:ud 0x00000050:d { Align1 }",
                            "send (8) r10.0<1>:ud m3 r0.0<8;8,1>:ud " +
                                f3.Read(2, 1, kScattered, 2, 3, 12) + " { Align1 }"}}});
}

TEST(CGen4CommonDataMovementConvert, LookupTable)
{
    // Entries hold byte addresses: r4 is 0x80, r5 0xA0, r6 0xC0. Every entry starts as
    // register source 0's address; an indexed input takes the next register source's.
    ConversionFixture f;
    // A register is 32 bytes, so r4 starts at byte 4 * 32 = 0x80. An entry is 16 bits wide and
    // each dword holds two, so one move fills the sixteen entries of a register: inputs 0 to 15 in
    // r10, 16 to 31 in r11.
    const std::string fill10 = "mov (8) r10.0<1>:ud 0x00800080:ud { Align1, NoMask }";
    const std::string fill11 = "mov (8) r11.0<1>:ud 0x00800080:ud { Align1, NoMask }";
    const Ins table = DM(27, 8).Dst(R(10, 2)).Src(R(4)).Src(R(5)).Src(R(6));
    CheckConversions(f, {{"no indexed input", table, 1, {fill10, fill11}}});
    // Inputs 0, 3 and 17 indexed: 0 takes r4 (no change), 3 r5 (the high word of dword 1),
    // 17 r6 (the high word of dword 0 of the second register).
    f.context->indexedInputs = {0, 3, 17};
    f.context->maxInput = 17;
    // A changed entry is written as a whole dword, so its neighbour has to be repeated in the
    // value. For input 3 the dword is 3 / 2 = 1 and the entry is its high word: 0x00A0 goes there,
    // while the low word keeps input 2's 0x0080. Input 0 emits nothing but still uses up source
    // r4, which is why input 3 gets r5.
    CheckConversions(f, {{"three indexed inputs",
                          table,
                          1,
                          {fill10, fill11, "mov (1) r10.1<1>:ud 0x00A00080:ud { Align1, NoMask }",
                           "mov (1) r11.0<1>:ud 0x00C00080:ud { Align1, NoMask }"}}});
    // Inputs above the highest declared one are not indexed.
    f.context->maxInput = 16;
    // Input 17 is still in the indexed list, but the bound of 16 leaves it out, so the second
    // register keeps its fill and r6 is not used.
    CheckConversions(f,
                     {{"input 17 not declared",
                       table,
                       1,
                       {fill10, fill11, "mov (1) r10.1<1>:ud 0x00A00080:ud { Align1, NoMask }"}}});
    // More indexed inputs than sources, more than 8 registers, another width: refused with
    // nothing emitted.
    f.context->maxInput = 17;
    // With input 17 declared again, the three indexed inputs need three sources, and the first
    // case has only r4 and r5.
    CheckConversions(
        f, {
               {"too few sources", DM(27, 8).Dst(R(10, 2)).Src(R(4)).Src(R(5)), 2, {}},
               {"nine registers", DM(27, 8).Dst(R(10, 9)).Src(R(4)).Src(R(5)).Src(R(6)), 2, {}},
               {"sixteen channels", DM(27, 16).Dst(R(10, 2)).Src(R(4)).Src(R(5)).Src(R(6)), 2, {}},
           });
    // Eight registers, the most: 128 entries.
    f.context->indexedInputs = {127};
    // Eight registers of sixteen entries make 128, so 127 is the last input the table can hold.
    f.context->maxInput = 127;
    f.Restart();
    EXPECT_EQ(f.Convert(DM(27, 8).Dst(R(10, 8)).Src(R(4)).Src(R(5))), 1u);
    const Lines eight = f.Lines();
    // This has to stop the test on a mismatch, because back() on an empty vector is undefined.
    ASSERT_EQ(eight.size(), 8u);
    EXPECT_EQ(eight.back(), "mov (8) r17.0<1>:ud 0x00800080:ud { Align1, NoMask }")
        << "input 127 took r4, source 0";
}

TEST(CGen4CommonDataMovementConvert, IndirectInputLoad)
{
    // The table at r20 (byte 0x280); the index in r4, the offset register r6.
    ConversionFixture f;
    // Each step overwrites a0 for the next, so the order cannot change. The first add forms the
    // address of the table entry, the second fetches the entry through it and adds the offset, and
    // the move reads the input at the sum. The region <8;4,2> takes the low word of each dword.
    // The index is added unscaled, so it counts bytes: index 6 gives 0x286, which is entry 3; if
    // that holds 0xA0 and the offset is 4, the move reads 0xA4, dword 1 of r5.
    auto indirect = [](const char* dst, const char* mask)
    {
        return Lines{std::string("add (8) a0.0<1>:uw r4.0<8;4,2>:uw 0x0280:uw { Align1") + mask +
                         " }",
                     std::string("add (8) a0.0<1>:uw r[a0.0,0]<1,0>:uw r6.0<8;4,2>:uw { Align1") +
                         mask + " }",
                     std::string("mov (8) ") + dst + " r[a0.0,0]<1,0>:ud { Align1" + mask + " }"};
    };
    // The sources are the index, the table, the offsets and two further registers, r30 and r31,
    // which appear in none of the expected lines.
    const Ins load = DM(26, 8).Dst(R(10)).Src(R(4)).Src(R(20)).Src(R(6)).Src(R(30)).Src(R(31));
    // The second case changes a copy of the instruction, so the first one is unaffected. NoMask
    // has to show on the two address computations as well as on the final move.
    CheckConversions(f, {
                            {"into a general register", load, 1, indirect("r10.0<1>:ud", "")},
                            {"into a message register", Ins(load).MrfDst(6).NoMask(), 1,
                             indirect("m6.0<1>:ud", ", NoMask")},
                        });
}

namespace
{
// One conversion of every opcode and the number of instructions it emits.
struct Representative
{
    Ins d;
    // Holds for family 7 with no work-around set and no indexed inputs, which is how a new fixture
    // starts. Work-arounds such as the trailing move to null would raise it.
    unsigned int count;
};

// Listed in opcode order, so the position equals the opcode; the last check of the test below
// relies on that when it takes entry 19. Longer forms give more places to stop: opcode 4 with
// three registers emits header, offset, send, offset and send, hence 5.
std::vector<Representative> EveryOpcode()
{
    return {
        {DM(0, 8).Dst(R(10)).Src(R(0)).Imm(5u), 2},
        {DM(1, 8).Dst(R(10)).Src(R(0)).Src(R(7)).Imm(5u), 2},
        {DM(2, 8).Dst(R(10)).Src(R(0)).Imm(5u).Imm(6u), 2},
        {DM(3, 8).Dst(R(10)).Src(R(0)).Src(R(7)).Imm(5u).Imm(6u), 3},
        {DM(4, 8).Dst(R(10, 3)).Src(R(0)).Imm(5u), 5},
        {DM(5, 8).Dst(R(10)).Src(R(0)).Src(R(7)).Imm(5u), 3},
        {DM(6, 8).Dst(R(10, 3)).Src(R(0)).Imm(2u), 14},
        {DM(7, 8).Dst(R(10)).Src(R(0)).Src(R(7)).Imm(2u), 2},
        {DM(8, 8).Dst(R(10)).Src(R(0)).Imm(2u), 4},
        {DM(9, 8).Dst(R(10)).Src(R(0)).Src(R(7)).Imm(2u), 4},
        {DM(10, 8).Dst(R(10, 2)).Src(R(0)).Imm(2u), 5},
        {DM(11, 8).Dst(R(10, 2)).Src(R(0)).Imm(2u), 3},
        {DM(12, 8).Dst(R(10, 2)).Src(R(0)).Src(R(7)), 3},
        {DM(13, 8).Src(R(0)).Src(R(20)).Src(R(21)).Imm(2u), 3},
        {DM(14, 8).Src(R(0)).Src(R(20)).Imm(2u), 4},
        {DM(15, 8).Src(R(0)).Src(R(20)).Src(R(21)).Imm(2u), 4},
        {DM(16, 8).Src(R(0)).Src(R(20, 2)).Imm(2u), 7},
        {DM(17, 8).Src(R(0)).Src(R(20, 7)).Imm(2u), 13},
        {DM(18, 8).Src(R(0)).Src(R(20, 2)).Src(R(30, 2)), 4},
        {DM(19, 16).Dst(R(10, 2)).Src(R(4, 2)), 1},
        {DM(20, 1).FlagDst(F(1)).FlagSrc(F(0)), 1},
        {DM(21, 8).Dst(R(10)).FlagSrc(F(1)), 2},
        {DM(22, 8).FlagDst(F(1)).Src(R(10)), 1},
        {DM(23, 16).Dst(R(10, 2)), 5},
        {DM(24, 16).Dst(R(10, 2)).Src(R(4)).MrfDst(6, 9), 2},
        {DM(25, 8).Dst(R(10)).Src(R(4)), 1},
        {DM(26, 8).Dst(R(10)).Src(R(4)).Src(R(20)).Src(R(6)).Src(R(30)), 3},
        {DM(27, 8).Dst(R(10, 2)).Src(R(4)).Src(R(5)).Src(R(6)), 2},
    };
}

} // namespace

TEST(CGen4CommonDataMovementConvert, EveryOpcodeStopsAtTheFirstFailingAppend)
{
    const std::vector<Representative> opcodes = EveryOpcode();
    // A new opcode without an entry in the list fails here instead of going untested.
    ASSERT_EQ(opcodes.size(), size_t(CGen4CommonDataMovementInstruction::kOpcodeCount));
    for (const Representative& r : opcodes)
    {
        const std::string what = "opcode " + std::to_string(r.d.opcode);
        {
            ConversionFixture f;
            EXPECT_EQ(f.Convert(r.d, 3, 2), 1u) << what;
            EXPECT_EQ(f.Count(), r.count) << what;
            // Without a stream the first append fails and nothing more is tried.
            f.context->SetStream(nullptr);
            // The same instruction converted just above, so the 2 comes from the missing stream
            // alone. It differs from the 8 that a failed allocation gives below.
            EXPECT_EQ(f.Convert(r.d, 3, 2), 2u) << what;
        }
        // The stream's next segment cannot be had: when the first instruction of the routine
        // still fits, it stays and the routine ends at the second.
        for (unsigned int room : {1u, 0u})
        {
            // The callback runs once for each allocation that can be made to fail and has to start
            // from the same state each time, so it builds its own fixture and instruction.
            const uint64_t failures = gfxtest::ForEachAllocationFailure(
                [&](gfxtest::AllocFailurePoint& p)
                {
                    ConversionFixture f;
                    // A segment holds 256 instructions, so this leaves space for exactly one more
                    // or for none.
                    f.Prefill(256 - room);
                    lirtest::Ref<CGen4LIRInstruction> in = f.Make(r.d, 3, 2);
                    // Armed only after the fixture, the prefill and the instruction exist, so that
                    // the failure can strike nothing but the conversion.
                    p.Arm();
                    const RETVAL result = in->Convert(*f.context);
                    // Disarming comes before the checks, so their own allocations cannot fail. Its
                    // result tells whether the failure was actually triggered in this run.
                    if (p.Disarm())
                    {
                        EXPECT_EQ(result, 8u) << what;
                        // With room for one, 255 + 1 = 256: the first instruction stays and
                        // nothing follows it. With no room the 256 filled in beforehand are
                        // unchanged.
                        EXPECT_EQ(f.Count(), 256u) << what;
                    }
                    else
                    {
                        EXPECT_EQ(result, 1u) << what;
                        // Opcode 4 with room for one ends at 256 - 1 + 5 = 260, counted across
                        // both segments.
                        EXPECT_EQ(f.Count(), 256 - room + r.count) << what;
                    }
                });
            // Each allocation the segment takes fails once; a routine that fits nothing fails
            // none.
            EXPECT_EQ(failures != 0, r.count > room) << what << " room " << room;
        }
    }
    // A context whose kernel library was not initialised has no encoder to convert with.
    gfxtest::FakeGhalInterface wa;
    // The context is built directly, without the fixture's set-up. It is declared after the
    // interface whose global data it takes, and is therefore destroyed first.
    gfxtest::CTestConversionContext bare(wa.GlobalData(), gfxtest::KernelFamily(7),
                                         gfxtest::KernelCapsOf(7));
    bare.Acquire();
    lirtest::Ref<CGen4LIRInstruction> copy = lirtest::MakeOwned(opcodes[19].d);
    // This register copy converts with 1 in a prepared fixture, so the refusal is due to the
    // context and not to the instruction.
    EXPECT_EQ(copy->Convert(bare), 2u);
}
