// Tests of the scratch conversions of the data-movement instruction: block, dual-block and
// DWord scattered reads and writes, the block and scattered fills and the spill, in eight-,
// sixteen- and four-channel (half-register) code, read back through the decoder and
// disassembler; the work-arounds of the scratch messages (write commit, read completion,
// dual-read null move); and a spill, a block write and their reads run on the EU interpreter.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"
#include "GHAL3D/gen4/lir/instructions/DataMovementTestSupport.h"
#include "support/eu/EUInterpreter.h"

using namespace GHAL3D;
using gfxtest::At;
using gfxtest::CheckConversions;
using gfxtest::ConversionFixture;
using gfxtest::DM;
using gfxtest::kBlock;
using gfxtest::kBlockWrite;
using gfxtest::kDual;
using gfxtest::kDualWrite;
using gfxtest::kHeaderToM3;
using gfxtest::kScattered;
using gfxtest::kScatteredWrite;
using lirtest::Empty;
using lirtest::Ins;
using lirtest::R;
using lirtest::Reg;

namespace
{
typedef std::vector<std::string> Lines;
typedef gfxtest::ConversionCase Case;

std::string Offset(const char* bytes)
{
    return std::string("mov (1) m3.2<1>:d ") + bytes + ":d { Align1, NoMask }";
}

// A send of the read shared function through cache 1 at the scratch entry 0xFF.
std::string ReadSend(const ConversionFixture& f, const char* head, unsigned int mlen,
                     unsigned int rlen, G4HDL::EU_DATA_PORT_READ_MESSAGE_TYPE type,
                     unsigned int control, const char* options)
{
    return std::string(head) + " 0x04 " + f.Read(mlen, rlen, type, control, 1, 0xFF) + " { Align1" +
           options + " }";
}

std::string WriteSend(const ConversionFixture& f, const char* head, unsigned int mlen, bool commit,
                      G4HDL::EU_DATA_PORT_WRITE_MESSAGE_TYPE type, unsigned int control,
                      const char* options)
{
    return std::string(head) + " 0x05 " + f.Write(mlen, commit, type, control) + " { Align1" +
           options + " }";
}
} // namespace

TEST(CGen4CommonDataMovementScratch, BlockReads)
{
    // Immediate offset 2 counts registers: byte 64.
    ConversionFixture f;
    auto read = [&](const char* dst, unsigned int rlen, unsigned int control, const char* o)
    {
        return ReadSend(f, (std::string("send (16) ") + dst + " m3 null").c_str(), 1, rlen, kBlock,
                        control, o);
    };
    const std::vector<Case> kCases = {
        {"one register",
         DM(11, 8).Dst(R(10)).Src(R(0)).Imm(2u),
         1,
         {kHeaderToM3, Offset("0x00000040"), read("r10.0<1>:uw", 1, 2, "")}},
        {"two registers",
         DM(11, 16).Dst(R(10, 2)).Src(R(0)).Imm(2u).NoCMask(),
         1,
         {kHeaderToM3, Offset("0x00000040"), read("r10.0<1>:uw", 2, 3, ", NoCMask")}},
        {"three registers: the message is built, then refused",
         DM(11, 8).Dst(R(10, 3)).Src(R(0)).Imm(2u),
         2,
         {kHeaderToM3, Offset("0x00000040")}},
        {"register offset: one dword of it, replicated",
         DM(12, 8).Dst(R(10)).Src(R(0).Vector(0)).Src(R(7).Scalar(1)),
         1,
         {"mov (8) m3.0<1>:ud r0.0<0;4,1>:ud { Align1, NoMask }",
          "mov (1) m3.2<1>:d r7.1<0;1,0>:d { Align1, NoMask }", read("r10.0<1>:uw", 1, 2, "")}},
    };
    CheckConversions(f, kCases);
    // Work-around byte 15 bit 0x1: the last register read is moved onto itself.
    f.wa.Set(15, 0x1);
    Case two = kCases[1];
    two.lines.push_back("mov (8) r11.0<1>:ud r11.0<8;8,1>:ud { Align1 }");
    CheckConversions(f, {two, kCases[2]});
}

TEST(CGen4CommonDataMovementScratch, BlockFill)
{
    ConversionFixture f;
    auto read = [&](const char* dst, unsigned int control, const char* o)
    {
        return ReadSend(f, (std::string("send (8) ") + dst + " m3 null").c_str(), 1, 1, kBlock,
                        control, o);
    };
    CheckConversions(f, {{"one register after the other",
                          DM(10, 8).Dst(R(10, 2)).Src(R(0)).Imm(2u).NoCMask(),
                          1,
                          {kHeaderToM3, Offset("0x00000040"), read("r10.0<1>:ud", 2, ""),
                           Offset("0x00000060"), read("r11.0<1>:ud", 2, "")}}});
    // Half registers: two at a time as one register, a single one as the OWord of its half;
    // offsets count 16 bytes. Raw 20 and 21 share GRF 10, raw 22 is the lower half of GRF 11,
    // raw 23 its upper half.
    f.context->halfRegisters = true;
    CheckConversions(f,
                     {
                         {"three half registers",
                          DM(10, 4).Dst(R(20, 3)).Src(R(0, 2)).Imm(2u),
                          1,
                          {kHeaderToM3, Offset("0x00000020"), read("r10.0<1>:ud", 2, ", NoMask"),
                           Offset("0x00000040"), read("r11.0<1>:ud", 0, ", NoMask")},
                          false,
                          6},
                         {"an upper half register",
                          DM(10, 4).Dst(R(23)).Src(R(0, 2)).Imm(2u),
                          1,
                          {kHeaderToM3, Offset("0x00000020"), read("r11.0<1>:ud", 1, ", NoMask")},
                          false,
                          6},
                     });
}

TEST(CGen4CommonDataMovementScratch, DualBlockReads)
{
    // Offset 2: byte 64, the second half's 16 bytes on; in four-channel code half registers
    // of 16 bytes: byte 32.
    ConversionFixture f;
    const std::string header = "mov (8) m3.0<1>:d r0.0<8;8,1>:d { Align1, NoMask }";
    auto read = [&](const char* dst, const char* o) {
        return ReadSend(f, (std::string("send (8) ") + dst + " m3 null").c_str(), 2, 1, kDual, 0,
                        o);
    };
    const std::vector<Case> kCases = {
        {"immediate offset",
         DM(8, 8).Dst(R(10)).Src(R(0)).Imm(2u),
         1,
         {"mov (4) m4.0<1>:d 0x00000040:d { Align1, NoMask }",
          "mov (4) m4.4<1>:d 0x00000050:d { Align1, NoMask }", header, read("r10.0<1>:ud", "")}},
        {"register offsets: the second half from dword 4",
         DM(9, 8).Dst(R(10)).Src(R(0)).Src(R(7)).Imm(2u).NoMask(),
         1,
         {"add (4) m4.0<1>:d r7.0<4;4,1>:d 0x00000040:d { Align1, NoMask }",
          "add (4) m4.4<1>:d r7.4<4;4,1>:d 0x00000050:d { Align1, NoMask }", header,
          read("r10.0<1>:ud", "")}},
    };
    CheckConversions(f, kCases);
    f.context->halfRegisters = true;
    const std::vector<Case> kHalves = {
        {"immediate offset of half registers",
         DM(8, 4).Dst(R(20)).Src(R(0, 2)).Imm(2u),
         1,
         {"mov (8) m4.0<1>:d 0x00000020:d { Align1, NoMask }", header,
          read("r10.0<1>:ud", ", NoMask")},
         false,
         6},
        {"register offsets of half registers: both halves from the index's own",
         DM(9, 4).Dst(R(21)).Src(R(0, 2)).Src(R(15)).Imm(2u),
         1,
         {"add (4) m4.0<1>:d r7.4<4;4,1>:d 0x00000020:d { Align1, NoMask }",
          "add (4) m4.4<1>:d r7.4<4;4,1>:d 0x00000030:d { Align1, NoMask }", header,
          read("r10.4<1>:ud", "")},
         false,
         6},
    };
    CheckConversions(f, kHalves);
    // Work-around byte 16 bit 0x4: the result is moved to null.
    f.context->halfRegisters = false;
    f.wa.Set(16, 0x4);
    std::vector<Case> moved = kCases;
    for (Case& c : moved)
    {
        c.lines.push_back("mov (8) null.0<1>:ud r10.0<8;8,1>:ud { Align1 }");
    }
    CheckConversions(f, moved);
}

TEST(CGen4CommonDataMovementScratch, ScatteredReads)
{
    ConversionFixture f;
    const std::vector<Case> kCases = {
        {"one register, second half of the channels",
         DM(7, 8).Dst(R(10)).Src(R(0)).Src(R(7)).Imm(2u).SecondHalf(),
         1,
         {"add (8) m4.0<1>:d r7.0<8;8,1>:d 0x00000040:d { Align1, SecHalf }",
          ReadSend(f, "send (8) r10.0<1>:ud m3 r0.0<8;8,1>:ud", 2, 1, kScattered, 2, ", SecHalf")}},
        {"two registers: sixteen channels of words, the header from a component on",
         DM(7, 16).Dst(R(10, 2)).Src(At(R(0), 1)).Src(R(7, 2)).Imm(2u),
         1,
         {"add (16) m4.0<1>:d r7.0<8;8,1>:d 0x00000040:d { Align1, Compr }",
          // The descriptor is typed as the message: the listing shows a word immediate's low
          // half, the instruction holds all of it (below).
          "send (16) r10.0<1>:uw m3 r0.2<8;8,1>:uw 0x04 0x" +
              f.Read(3, 2, kScattered, 3, 1, 0xFF).substr(6) + " { Align1 }"}},
        {"three registers", DM(7, 16).Dst(R(10, 3)).Src(R(0)).Src(R(7, 3)).Imm(2u), 2, {}},
    };
    CheckConversions(f, kCases);
    f.Restart();
    ASSERT_EQ(f.Convert(kCases[1].d, 3), 1u);
    const gfxtest::DecodedInstruction send(7, gfxtest::Instructions(*f.stream).back());
    EXPECT_EQ(send->GetSrcRegisterType(1), G4HDL::EU_REGISTER_TYPE_UW);
    EXPECT_EQ(
        "0x" +
            [&]
            {
                char hex[16];
                std::snprintf(hex, sizeof(hex), "%08X", send->GetSrcImmediate());
                return std::string(hex);
            }(),
        f.Read(3, 2, kScattered, 3, 1, 0xFF));

    f.wa.Set(15, 0x1);
    Case two = kCases[1];
    two.lines.push_back("mov (8) r11.0<1>:ud r11.0<8;8,1>:ud { Align1 }");
    CheckConversions(f, {two});
}

TEST(CGen4CommonDataMovementScratch, ScatteredFillReadsTheLastRegisterFirst)
{
    // The per-channel byte offsets 0, 4, ..., 28 are built in the accumulator under NoMask
    // (no GRF register but the destination is written, and that only in the running
    // channels), each register's offsets in its own message register; the registers are read
    // from the last back.
    ConversionFixture f;
    const Lines lanes = {"mov (4) acc0.0<1>:ud 0x03020100:v { Align1, NoMask }",
                         "mov (4) acc0.4<1>:ud 0x07060504:v { Align1, NoMask }",
                         "mul (8) acc0.0<1>:ud acc0.0<8;8,1>:ud 0x00000004:ud { Align1, NoMask }"};
    // The lane offsets are built again before each register's (an add may update the
    // accumulator).
    auto offsets = [&](unsigned int m, const char* value)
    {
        Lines lines = lanes;
        lines.push_back("add (8) m" + std::to_string(m) + ".0<1>:d acc0.0<8;8,1>:d " + value +
                        ":d { Align1, NoMask }");
        return lines;
    };
    auto join = [](std::vector<Lines> parts)
    {
        Lines all;
        for (const Lines& part : parts)
        {
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    };
    const Lines one = join(
        {offsets(4, "0x00000040"),
         {ReadSend(f, "send (8) r10.0<1>:ud m3 r0.0<8;8,1>:ud", 2, 1, kScattered, 2, "")}});
    const Lines three = join(
        {// Register 2 alone, at byte 32 * (2 + 2).
         offsets(4, "0x00000080"),
         {ReadSend(f, "send (8) r12.0<1>:ud m3 r0.0<8;8,1>:ud", 2, 1, kScattered, 2, "")},
         // Registers 0 and 1 together.
         offsets(4, "0x00000040"), offsets(5, "0x00000060"),
         {"send (16) r10.0<1>:uw m3 r0.0<8;8,1>:uw 0x04 " + f.Read(3, 2, kScattered, 3, 1, 0xFF) +
          " { Align1 }"}});
    const std::vector<Case> kCases = {
        {"one register", DM(6, 8).Dst(R(10)).Src(R(0)).Imm(2u), 1, one},
        {"three registers", DM(6, 16).Dst(R(10, 3)).Src(R(0)).Imm(2u), 1, three},
    };
    CheckConversions(f, kCases);
    f.wa.Set(15, 0x1);
    Case completed = kCases[1];
    completed.lines.push_back("mov (8) r11.0<1>:ud r11.0<8;8,1>:ud { Align1 }");
    CheckConversions(f, {completed});
}

TEST(CGen4CommonDataMovementScratch, BlockWritesInChunks)
{
    ConversionFixture f;
    auto send = [&](unsigned int mlen, unsigned int control, bool commit)
    {
        return WriteSend(f,
                         commit ? "send (16) r0.0<1>:uw m3 null" : "send (16) null.0<1>:uw m3 null",
                         mlen, commit, kBlockWrite, control, "");
    };
    // Seven registers at offset 2: four at byte 64, two at byte 192, one at byte 256.
    auto seven = [&](bool commit)
    {
        return Lines{kHeaderToM3,
                     Offset("0x00000040"),
                     "mov (16) m4.0<1>:ud r20.0<8;8,1>:ud { Align1, Compr }",
                     "mov (16) m6.0<1>:ud r22.0<8;8,1>:ud { Align1, Compr }",
                     send(5, 4, commit),
                     kHeaderToM3,
                     Offset("0x000000C0"),
                     "mov (16) m4.0<1>:ud r24.0<8;8,1>:ud { Align1, Compr }",
                     send(3, 3, commit),
                     kHeaderToM3,
                     Offset("0x00000100"),
                     "mov (8) m4.0<1>:ud r26.0<8;8,1>:ud { Align1 }",
                     send(2, 2, commit)};
    };
    const Ins sevenRegisters = DM(17, 8).Src(R(0)).Src(R(20, 7)).Imm(2u);
    CheckConversions(
        f, {
               {"seven registers", sevenRegisters, 1, seven(false)},
               {"no register", DM(17, 8).Src(R(0)).Src(Empty()).Imm(2u), 1, {}},
               {"four-channel code: 16-byte units",
                DM(17, 4).Src(R(0, 2)).Src(R(20, 3)).Imm(2u),
                1,
                {kHeaderToM3, Offset("0x00000020"),
                 "mov (16) m4.0<1>:ud r20.0<8;8,1>:ud { Align1, Compr }", send(3, 3, false),
                 kHeaderToM3, Offset("0x00000040"), "mov (4) m4.0<1>:ud r22.0<4;4,1>:ud { Align1 }",
                 send(2, 2, false)}},
               {"register offset, one dword of it replicated",
                DM(18, 8).Src(R(0)).Src(R(20, 2)).Src(R(30, 2).Scalar(1)).NoCMask(),
                1,
                {kHeaderToM3, "add (1) m3.2<1>:d r30.1<0;1,0>:ud 0x00000000:d { Align1, NoMask }",
                 "mov (16) m4.0<1>:ud r20.0<8;8,1>:ud { Align1, Compr, NoCMask }",
                 WriteSend(f, "send (16) null.0<1>:uw m3 null", 3, false, kBlockWrite, 3,
                           ", NoCMask")}},
           });
    // Work-around byte 15 bit 0x1: every write commits into the header register.
    f.wa.Set(15, 0x1);
    CheckConversions(f, {{"seven registers, committed", sevenRegisters, 1, seven(true)}});
}

TEST(CGen4CommonDataMovementScratch, Spill)
{
    ConversionFixture f;
    auto send = [&](bool commit, unsigned int control, const char* o)
    {
        return WriteSend(f,
                         commit ? "send (8) r0.0<1>:ud m3 null" : "send (8) null.0<1>:ud m3 null",
                         2, commit, kBlockWrite, control, o);
    };
    // Sixteen channels: the second register with the second half's channel enables.
    CheckConversions(f, {{"sixteen channels",
                          DM(16, 16).Src(R(0)).Src(R(20, 2)).Imm(2u).NoCMask(),
                          1,
                          {kHeaderToM3, Offset("0x00000040"),
                           "mov (8) m4.0<1>:ud r20.0<8;8,1>:ud { Align1, NoCMask }",
                           send(false, 2, ", NoCMask"), Offset("0x00000060"),
                           "mov (8) m4.0<1>:ud r21.0<8;8,1>:ud { Align1, SecHalf, NoCMask }",
                           send(false, 2, ", SecHalf, NoCMask")}}});
    // Half registers: two at a time, then the single one as the OWord of its half, NoMask.
    f.context->halfRegisters = true;
    CheckConversions(
        f, {{"three half registers",
             DM(16, 4).Src(R(0, 2)).Src(R(20, 3)).Imm(2u),
             1,
             {kHeaderToM3, Offset("0x00000020"),
              "mov (8) m4.0<1>:ud r10.0<8;8,1>:ud { Align1, NoMask }", send(false, 2, ", NoMask"),
              Offset("0x00000040"), "mov (8) m4.0<1>:ud r11.0<8;8,1>:ud { Align1, NoMask }",
              send(false, 0, ", NoMask")},
             false,
             6}});
    f.context->halfRegisters = false;
    f.wa.Set(15, 0x1);
    CheckConversions(f, {{"committed",
                          DM(16, 8).Src(R(0)).Src(R(20)).Imm(2u),
                          1,
                          {kHeaderToM3, Offset("0x00000040"),
                           "mov (8) m4.0<1>:ud r20.0<8;8,1>:ud { Align1 }", send(true, 2, "")}}});
}

TEST(CGen4CommonDataMovementScratch, DualBlockWrites)
{
    ConversionFixture f;
    auto send = [&](bool commit, const char* o)
    {
        return WriteSend(f,
                         commit ? "send (8) r0.0<1>:ud m3 r0.0<8;8,1>:ud"
                                : "send (8) null.0<1>:ud m3 r0.0<8;8,1>:ud",
                         3, commit, kDualWrite, 0, o);
    };
    auto cases = [&](bool commit)
    {
        return std::vector<Case>{
            {"immediate offset",
             DM(14, 8).Src(R(0)).Src(R(20)).Imm(2u),
             1,
             {"mov (4) m4.0<1>:d 0x00000040:d { Align1, NoMask }",
              "mov (4) m4.4<1>:d 0x00000050:d { Align1, NoMask }",
              "mov (8) m5.0<1>:ud r20.0<8;8,1>:ud { Align1 }", send(commit, "")}},
            {"one half register of four-channel code: both halves of the message take it",
             DM(14, 4).Src(R(0, 2)).Src(R(20)).Imm(2u),
             1,
             {"mov (8) m4.0<1>:d 0x00000020:d { Align1, NoMask }",
              "mov (8) m5.0<1>:ud r20.0<0;4,1>:ud { Align1, NoMask }", send(commit, ", NoMask")}},
            {"register offsets",
             DM(15, 8).Src(R(0)).Src(R(7)).Src(R(20)).Imm(2u).NoCMask(),
             1,
             {"add (4) m4.0<1>:d r7.0<4;4,1>:d 0x00000040:d { Align1, NoMask }",
              "add (4) m4.4<1>:d r7.4<4;4,1>:d 0x00000050:d { Align1, NoMask }",
              "mov (8) m5.0<1>:ud r20.0<8;8,1>:ud { Align1, NoCMask }", send(commit, ", NoCMask")}},
            {"register offsets of four-channel code: one offset",
             DM(15, 4).Src(R(0, 2)).Src(R(7)).Src(R(20)).Imm(2u),
             1,
             {"add (4) m4.0<1>:d r7.0<4;4,1>:d 0x00000020:d { Align1, NoMask }",
              "mov (8) m5.0<1>:ud r20.0<8;8,1>:ud { Align1 }", send(commit, "")}},
        };
    };
    CheckConversions(f, cases(false));
    f.wa.Set(15, 0x1);
    CheckConversions(f, cases(true));
}

TEST(CGen4CommonDataMovementScratch, ScatteredWriteFollowsTheCompiledWidth)
{
    ConversionFixture f;
    const Ins eight = DM(13, 8).Src(R(0)).Src(R(7)).Src(R(20)).Imm(2u).NoMask();
    const Ins sixteen = DM(13, 16).Src(R(0)).Src(R(7, 2)).Src(R(20, 2)).Imm(2u);
    auto eightLines = [&](bool commit)
    {
        return Lines{"add (8) m4.0<1>:d r7.0<8;8,1>:d 0x00000040:d { Align1 }",
                     "mov (8) m5.0<1>:d r20.0<8;8,1>:d { Align1 }",
                     WriteSend(f,
                               commit ? "send (8) r0.0<1>:ud m3 r0.0<8;8,1>:ud"
                                      : "send (8) null.0<1>:ud m3 r0.0<8;8,1>:ud",
                               3, commit, kScatteredWrite, 2, "")};
    };
    auto sixteenLines = [&](bool commit)
    {
        return Lines{"add (16) m4.0<1>:d r7.0<8;8,1>:d 0x00000040:d { Align1, Compr }",
                     "mov (16) m6.0<1>:d r20.0<8;8,1>:d { Align1, Compr }",
                     WriteSend(f,
                               commit ? "send (16) r0.0<1>:uw m3 r0.0<8;8,1>:uw"
                                      : "send (16) null.0<1>:uw m3 r0.0<8;8,1>:uw",
                               5, commit, kScatteredWrite, 3, "")};
    };
    struct Width
    {
        unsigned int compiled;
        Ins d;
        RETVAL result;
        bool sixteen;
    };
    const Width kWidths[] = {
        {8, eight, 1, false},
        {16, sixteen, 1, true},
        {32, sixteen, 1, true},
        {4, eight, 2, false},
    };
    for (bool commit : {false, true})
    {
        f.wa.Set(15, 0x1, commit);
        for (const Width& w : kWidths)
        {
            f.context->SetCompiledExecutionSize(w.compiled);
            const Lines lines = w.result != 1 ? Lines{}
                                : w.sixteen   ? sixteenLines(commit)
                                              : eightLines(commit);
            CheckConversions(f, {{"compiled width", w.d, w.result, lines}});
        }
    }
}

namespace
{
// Runs the converted instructions on the interpreter of family 7 with the header in r0 and
// a scratch array of 4096 bytes.
void RunKernel(gfxtest::CEUInterpreter& eu, ConversionFixture& f)
{
    ASSERT_TRUE(eu.Load(gfxtest::Instructions(*f.stream))) << eu.Error();
    ASSERT_EQ(eu.Run(), gfxtest::EU_RUN_END_OF_KERNEL) << eu.Error();
}

std::vector<uint32_t> Pattern(uint32_t base)
{
    std::vector<uint32_t> values;
    for (uint32_t i = 0; i < 8; ++i)
    {
        values.push_back(base + i);
    }
    return values;
}
} // namespace

TEST(CGen4CommonDataMovementScratch, WritesAndReadsRoundTripOnTheInterpreter)
{
    struct Pair
    {
        const char* what;
        Ins write;
        Ins read;
        unsigned int registers;
    };
    // Data in r20 onward goes to scratch register offset 3 and comes back into r40 onward.
    const Pair kPairs[] = {
        {"spill and fill", DM(16, 16).Src(R(0)).Src(R(20, 2)).Imm(3u),
         DM(10, 16).Dst(R(40, 2)).Src(R(0)).Imm(3u), 2},
        {"block write and block read", DM(17, 16).Src(R(0)).Src(R(20, 2)).Imm(3u),
         DM(11, 16).Dst(R(40, 2)).Src(R(0)).Imm(3u), 2},
        {"four registers written, read two by two", DM(17, 8).Src(R(0)).Src(R(20, 4)).Imm(3u),
         DM(11, 8).Dst(R(40, 2)).Src(R(0)).Imm(5u), 2},
    };
    for (const Pair& p : kPairs)
    {
        ConversionFixture f;
        ASSERT_EQ(f.Convert(p.write, 3), 1u) << p.what;
        ASSERT_EQ(f.Convert(p.read, 3), 1u) << p.what;
        gfxtest::CEUInterpreter eu(7);
        eu.SetScratchSize(4096);
        for (unsigned int r = 0; r < 4; ++r)
        {
            eu.SetGRF<uint32_t>(20 + r, 0, Pattern(0x1000 * (r + 1)));
        }
        RunKernel(eu, f);
        // The last read starts at offset 5 = 3 + 2 in the third case.
        const unsigned int first = p.read.immediates[0] - p.write.immediates[0];
        for (unsigned int r = 0; r < p.registers; ++r)
        {
            EXPECT_EQ(eu.GRF<uint32_t>(40 + r, 0, 8), Pattern(0x1000 * (first + r + 1)))
                << p.what << " register " << r;
        }
        // The data sits at byte 96 on: 32 bytes a register.
        uint32_t word = 0;
        std::memcpy(&word, &eu.Scratch()[96], sizeof(word));
        EXPECT_EQ(word, 0x1000u) << p.what;
    }
}

TEST(CGen4CommonDataMovementScratch, RunningChannelSpillAndFillTouchOnlyTheRunningChannels)
{
    // The register allocator's spill of a divergent block (opcode 13, offsets operand the
    // data itself) and the scattered fill, at sixteen and eight channels, with channels 1 and
    // 9 off: scratch keeps those channels' dwords (0xEE bytes), the spilled registers keep
    // every value, and the fill's registers keep the dwords of the channels that do not run.
    struct SCase
    {
        unsigned int channels;
        unsigned int registers;
    };
    for (const SCase c : {SCase{16, 2}, SCase{8, 1}})
    {
        SCOPED_TRACE(c.channels);
        ConversionFixture f;
        const Ins spill = DM(13, c.channels)
                              .Src(R(0))
                              .Src(R(20, c.registers))
                              .Src(R(20, c.registers))
                              .Imm(3u);
        const Ins fill = DM(6, c.channels).Dst(R(40, c.registers)).Src(R(0)).Imm(3u);
        ASSERT_EQ(f.Convert(spill, 3), 1u);
        ASSERT_EQ(f.Convert(fill, 3), 1u);
        gfxtest::CEUInterpreter eu(7);
        eu.SetScratchSize(4096);
        std::memset(eu.Scratch().data(), 0xEE, 4096);
        for (unsigned int r = 0; r < c.registers; ++r)
        {
            eu.SetGRF<uint32_t>(20 + r, 0, Pattern(0x1000 * (r + 1)));
            eu.SetGRF<uint32_t>(40 + r, 0, Pattern(0x7000));
        }
        eu.SetDispatchMask(0xFDFD);
        RunKernel(eu, f);
        for (unsigned int r = 0; r < c.registers; ++r)
        {
            EXPECT_EQ(eu.GRF<uint32_t>(20 + r, 0, 8), Pattern(0x1000 * (r + 1)));
            for (unsigned int l = 0; l < 8; ++l)
            {
                const bool off = l == 1;
                uint32_t word = 0;
                std::memcpy(&word, &eu.Scratch()[96 + 32 * r + 4 * l], sizeof(word));
                EXPECT_EQ(word, off ? 0xEEEEEEEEu : 0x1000 * (r + 1) + l) << r << "." << l;
                EXPECT_EQ(eu.GRF<uint32_t>(40 + r, l), off ? 0x7000 + l : word)
                    << r << "." << l;
            }
        }
    }
}

// The scattered fill writes nothing but its registers, in the dwords of the pixels that run,
// with pixels 0-3 and 12-15 off: in a fill of the second half of the pixels the dwords of
// pixels 8-11 take the data and those of 12-15 keep theirs, although pixels 4-7 run (the
// offsets are built under no mask in the accumulator, not in the destination under the first
// half's mask, which would leave pixels 8-11 without offsets and 12-15 with them); and the
// same in a fill of both halves.
TEST(CGen4CommonDataMovementScratch, ScatteredFillWritesOnlyItsRegistersInTheRunningChannels)
{
    struct SCase
    {
        const char* what;
        Ins fill;
        std::vector<unsigned int> registers; // the fill's registers, in order
        uint16_t dispatch;
    };
    const SCase cases[] = {
        {"the second half of the pixels", DM(6, 16).Dst(R(40)).Src(R(0)).Imm(3u).SecondHalf(),
         {40},
         0x0FF0},
        {"both halves", DM(6, 16).Dst(R(40, 2)).Src(R(0)).Imm(3u), {40, 41}, 0x0FF0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        ConversionFixture f;
        ASSERT_EQ(f.Convert(c.fill, 3), 1u);
        gfxtest::CEUInterpreter eu(7);
        eu.SetScratchSize(4096);
        for (unsigned int k = 0; k < 8; ++k)
        {
            // Register k of scratch, from byte 96 on, holds 0x1000 (k + 1) + lane.
            const std::vector<uint32_t> data = Pattern(0x1000 * (k + 1));
            std::memcpy(&eu.Scratch()[96 + 32 * k], data.data(), 32);
        }
        for (unsigned int r = 38; r < 48; ++r)
        {
            eu.SetGRF<uint32_t>(r, 0, Pattern(0x100 * r));
        }
        eu.SetDispatchMask(c.dispatch);
        RunKernel(eu, f);
        for (unsigned int r = 38; r < 48; ++r)
        {
            unsigned int k = 0;
            while (k < c.registers.size() && c.registers[k] != r)
            {
                ++k;
            }
            for (unsigned int l = 0; l < 8; ++l)
            {
                // Register k of the fill serves pixels 8 k + l, or 8 + l in the second half.
                const unsigned int pixel = (c.fill.flags & 0x02) != 0 ? 8 + l : 8 * k + l;
                const bool filled = k < c.registers.size() && ((c.dispatch >> pixel) & 1) != 0;
                EXPECT_EQ(eu.GRF<uint32_t>(r, l), filled ? 0x1000 * (k + 1) + l : 0x100 * r + l)
                    << "r" << r << "." << l;
            }
        }
    }
}

TEST(CGen4CommonDataMovementScratch, FourChannelRunningChannelSpillAndFillKeepTheOtherHalf)
{
    // Four-channel code, half registers (register r in GRF r >> 1, dword (r & 1) * 4), with
    // channel 1 off: the spills of three half registers from a lower half on store only the
    // running channels, in 16-byte units; the fill into three half registers from an upper
    // half on writes only their running channels and leaves the lower half of the first GRF,
    // another value, as it was.
    ConversionFixture f;
    f.context->halfRegisters = true;
    for (unsigned int k = 0; k < 3; ++k)
    {
        // One write per half register: its operands are one register each.
        ASSERT_EQ(f.Convert(DM(13, 4).Src(R(0, 2)).Src(R(40 + k)).Src(R(40 + k)).Imm(3u + k), 3),
                  1u);
    }
    ASSERT_EQ(f.Convert(DM(6, 4).Dst(R(61, 3)).Src(R(0, 2)).Imm(3u), 3), 1u);
    gfxtest::CEUInterpreter eu(7);
    eu.SetScratchSize(4096);
    std::memset(eu.Scratch().data(), 0xEE, 4096);
    eu.SetGRF<uint32_t>(20, 0, Pattern(0x1000));
    eu.SetGRF<uint32_t>(21, 0, Pattern(0x2000));
    eu.SetGRF<uint32_t>(30, 0, Pattern(0x7000));
    eu.SetGRF<uint32_t>(31, 0, Pattern(0x8000));
    eu.SetDispatchMask(0xFFFD);
    RunKernel(eu, f);
    EXPECT_EQ(eu.GRF<uint32_t>(20, 0, 8), Pattern(0x1000));
    EXPECT_EQ(eu.GRF<uint32_t>(21, 0, 8), Pattern(0x2000));
    const uint32_t spilled[3] = {0x1000, 0x1004, 0x2000};
    for (unsigned int k = 0; k < 3; ++k)
    {
        for (unsigned int l = 0; l < 4; ++l)
        {
            const bool off = l == 1;
            uint32_t word = 0;
            std::memcpy(&word, &eu.Scratch()[48 + 16 * k + 4 * l], sizeof(word));
            EXPECT_EQ(word, off ? 0xEEEEEEEEu : spilled[k] + l) << k << "." << l;
            // Fill register 61 + k: GRF 30 + (k + 1) / 2, dword 4 ((k + 1) mod 2) + l.
            const unsigned int grf = 30 + (k + 1) / 2;
            const unsigned int dword = 4 * ((k + 1) % 2) + l;
            const uint32_t before = (grf == 30 ? 0x7000 : 0x8000) + dword;
            EXPECT_EQ(eu.GRF<uint32_t>(grf, dword), off ? before : word) << k << "." << l;
        }
    }
    for (unsigned int l = 0; l < 4; ++l)
    {
        EXPECT_EQ(eu.GRF<uint32_t>(30, l), 0x7000 + l) << l;
    }
}
