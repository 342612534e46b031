// Tests of the render-target write: the form table's answers, the EU code of the write forms
// read back through the decoder (message lengths, controls, the moves of each part, the
// payload registers already in place), the forms answering 2, the folding of a known alpha
// (with allocation failures), the messages the code sends on the EU interpreter against
// the values of the LIR sources and the messages the LIR evaluator records, and the colours
// the stand-in GPU's pixel stage stores from them, pixel by pixel.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/isa/CGen4MessageDescriptorKernelLibrary.h"
#include "GHAL3D/gen4/lir/passes/CGen4RegImmedMap.h"
#include "GHAL3D/gen4/lir/instructions/CGen4PSWriteRTInstruction.h"
#include "GHAL3D/gen4/lir/instructions/DataMovementTestSupport.h"
#include "Platform/GPU/GpuPixels.h"
#include "support/AllocFailure.h"
#include "support/lir/LIRBuilder.h"
#include "support/lir/LIREvaluator.h"
#include "support/lir/LIRGraphBuilder.h"

using namespace G4HDL;
using namespace GHAL3D;
using gfxtest::ConversionFixture;
using gfxtest::ConversionStage;
using lirtest::Ins;
using lirtest::R;

namespace
{
typedef gfxtest::ConversionCase Case;

// A write of the opcode at n channels, its part sources of the sizes given from r10 on in
// order, then the header registers r1 and r2; registers per value `s` (0: 2 at sixteen
// channels, else 1); the message from m2.
Ins RT(unsigned int op, unsigned int n, const std::vector<unsigned int>& sizes, unsigned int s = 0)
{
    // Sources are numbered in the order they are added, so the two headers are always the last two
    // register sources. For op 27 at sixteen channels with sizes {2, 2, 2, 2}, the colours take
    // r10-r11, r12-r13, r14-r15 and r16-r17 as sources 0 to 3, and r1 and r2 become sources 4 and
    // 5. The listings, the folding test and the evaluator comparison all rely on this numbering.
    Ins d(GEN4_LIR_INSTRUCTION_TYPE_PS_WRITE_RT, op, n);
    unsigned int r = 10;
    for (unsigned int size : sizes)
    {
        d.Src(R(r, size));
        r += size;
    }
    d.Src(R(1)).Src(R(2));
    d.Size(s != 0 ? s : n == 16 ? 2 : 1);
    return d.MrfSrc(0, 2);
}

// The cast is unchecked, so the reference must hold an instruction built with the write type, as
// RT builds it. The result borrows from the reference and is valid only while that lives.
CGen4PSWriteRTInstruction& Write(const lirtest::Ref<CGen4LIRInstruction>& in)
{
    return static_cast<CGen4PSWriteRTInstruction&>(*in);
}

// Runs each case on one fixture and compares the result code and the whole listing, so an extra,
// missing or reordered instruction fails as surely as a wrong one. A case that expects 2 gives an
// empty list, which also proves that nothing was emitted before the refusal.
void Check(ConversionFixture& f, const std::vector<Case>& cases)
{
    for (const Case& c : cases)
    {
        // Drops the code of the previous case. Without it the listing would hold the instructions
        // of both.
        f.Restart();
        lirtest::Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(c.d);
        ASSERT_NE(in.get(), nullptr) << c.what;
        EXPECT_EQ(in->Convert(f.Target()), c.result) << c.what;
        EXPECT_EQ(f.Lines(), c.lines) << c.what;
    }
}

// Only the second header register needs a move: r2 goes to m3, while r1 is the source operand of
// the send and arrives in m2. NoMask copies all eight dwords whatever channels are enabled, as
// header dwords do not belong to channels.
const char kHeader1[] = "mov (8) m3.0<1>:ud r2.0<8;8,1>:ud { Align1, NoMask }";
} // namespace

TEST(CGen4PSWriteRT, TheFormAnswersAreTheStateTable)
{
    // The opcodes 23 to 64 index the table from row 0, so op - 23 runs from 0 to 41. A new form
    // outside this range needs both the loop bounds and the offset checked.
    for (unsigned int op = 23; op <= 64; ++op)
    {
        CGen4PSWriteRTInstruction* in = nullptr;
        ASSERT_EQ(CGen4PSWriteRTInstruction::Create(lirtest::DefaultPlatform(),
                                                    GEN4_PSIL_OPCODE(op), 8, 1, in),
                  1u);
        // Columns 0 to 5 stand for destination depth, source depth, colour, stencil or antialias
        // alpha, clear, and dual source. Expected below reads the same answers to lay out a
        // message, so a wrong column would shift whole parts of the payload.
        const unsigned char* row = g_cWriteRTStateTable[op - 23];
        EXPECT_EQ(in->HasDestinationDepth(), row[0] != 0) << op;
        EXPECT_EQ(in->HasSourceDepth(), row[1] != 0) << op;
        EXPECT_EQ(in->HasColor(), row[2] != 0) << op;
        EXPECT_EQ(in->HasDestinationStencilAntialiasAlpha(), row[3] != 0) << op;
        EXPECT_EQ(in->IsClearPrimitive(), row[4] != 0) << op;
        EXPECT_EQ(in->DualSourceBlending(), row[5] != 0) << op;
        EXPECT_FALSE(in->UsesGTMessageFormat());
        // The setter is called with true on purpose: the answer must stay false for each of these
        // forms.
        in->SetSIMD32SecondHalf(true);
        EXPECT_FALSE(in->IsSIMD32SecondHalf());
        CGen4PSWriteRTInstruction::Delete(in);
    }
    // A few rows as the table reads them.
    const unsigned char kRow38[6] = {0, 1, 1, 1, 0, 0};
    const unsigned char kRow53[6] = {1, 0, 1, 1, 0, 1};
    // The loop above only shows that the methods agree with the table, and would pass if both were
    // wrong together. These two rows are written out by hand so that the table itself is pinned as
    // well.
    EXPECT_EQ(std::memcmp(g_cWriteRTStateTable[38 - 23], kRow38, 6), 0);
    EXPECT_EQ(std::memcmp(g_cWriteRTStateTable[53 - 23], kRow53, 6), 0);
}

TEST(CGen4PSWriteRT, Listings)
{
    // The length in each send is two headers plus the parts, and it sits from bit 25 of the
    // descriptor up. Op 24 at 16 has 2 + 8 + 2 = 12 registers, and 12 << 25 gives the leading
    // 0x18. The control starts at bit 8: 0x4400 carries 4 for eight channels, 0x4100 carries 1 for
    // a plain clear, and 0x4300 carries 3 for a second dual-source half. Colour registers that a
    // form leaves unwritten still count, because the depth behind them keeps its fixed place.
    ConversionFixture f(7, ConversionStage::Pixel);
    Check(f,
          {
              {"23 at 8: only the header and the send, length 6",
               RT(23, 8, {}),
               1,
               {kHeader1, "send (8) null.0<1>:ud m2 r1.0<8;8,1>:ud 0x05 0x0C084400 { Align1 }"}},
              {"23 at 16: length 10, a word send",
               RT(23, 16, {}),
               1,
               {kHeader1, "send (16) null.0<1>:uw m2 r1.0<8;8,1>:uw 0x05 0x14084000 { Align1 }"}},
              {"24 at 8: four unwritten colour registers, length 7",
               RT(24, 8, {1}),
               1,
               {"mov (8) m8.0<1>:ud r10.0<8;8,1>:ud { Align1 }", kHeader1,
                "send (8) null.0<1>:ud m2 r1.0<8;8,1>:ud 0x05 0x0E084400 { Align1 }"}},
              {"24 at 16: length 12",
               RT(24, 16, {2}),
               1,
               {"mov (16) m12.0<1>:ud r10.0<8;8,1>:ud { Align1, Compr }", kHeader1,
                "send (16) null.0<1>:uw m2 r1.0<8;8,1>:uw 0x05 0x18084000 { Align1 }"}},
              {"40: a clear without colour counts one colour register, length 3",
               RT(40, 8, {}),
               1,
               {kHeader1, "send (8) null.0<1>:ud m2 r1.0<8;8,1>:ud 0x05 0x06084100 { Align1 }"}},
              {"42 at 16: one gathering move, length 3, control 1",
               RT(42, 16, {2}),
               1,
               {"mov (4) m4.0<1>:f r10.3<8;2,4>:f { Align1, NoMask }", kHeader1,
                "send (16) null.0<1>:uw m2 r1.0<8;8,1>:uw 0x05 0x06084100 { Align1 }"}},
              {"27 at 16: low halves to m4-m7, high halves to m8-m11",
               RT(27, 16, {2, 2, 2, 2}),
               1,
               {"mov (8) m4.0<1>:f r10.0<8;8,1>:f { Align1 }",
                "mov (8) m8.0<1>:f r11.0<8;8,1>:f { Align1, SecHalf }",
                "mov (8) m5.0<1>:f r12.0<8;8,1>:f { Align1 }",
                "mov (8) m9.0<1>:f r13.0<8;8,1>:f { Align1, SecHalf }",
                "mov (8) m6.0<1>:f r14.0<8;8,1>:f { Align1 }",
                "mov (8) m10.0<1>:f r15.0<8;8,1>:f { Align1, SecHalf }",
                "mov (8) m7.0<1>:f r16.0<8;8,1>:f { Align1 }",
                "mov (8) m11.0<1>:f r17.0<8;8,1>:f { Align1, SecHalf }", kHeader1,
                "send (16) null.0<1>:uw m2 r1.0<8;8,1>:uw 0x05 0x14084000 { Align1 }"}},
              {"56 at 16: four compressed moves, their high halves four registers on",
               RT(56, 16, {2, 2, 2, 2}),
               1,
               {"mov (16) m4.0<1>:f r10.0<8;8,1>:f { Align1, Compr4 }",
                "mov (16) m5.0<1>:f r12.0<8;8,1>:f { Align1, Compr4 }",
                "mov (16) m6.0<1>:f r14.0<8;8,1>:f { Align1, Compr4 }",
                "mov (16) m7.0<1>:f r16.0<8;8,1>:f { Align1, Compr4 }", kHeader1,
                "send (16) null.0<1>:uw m2 r1.0<8;8,1>:uw 0x05 0x14084000 { Align1 }"}},
              {"57 at 16: the alpha as an immediate",
               RT(57, 16, {2, 2, 2}).Imm(1.0f),
               1,
               {"mov (16) m4.0<1>:f r10.0<8;8,1>:f { Align1, Compr4 }",
                "mov (16) m5.0<1>:f r12.0<8;8,1>:f { Align1, Compr4 }",
                "mov (16) m6.0<1>:f r14.0<8;8,1>:f { Align1, Compr4 }",
                "mov (16) m7.0<1>:f 0x3F800000:f { Align1, Compr4 }", kHeader1,
                "send (16) null.0<1>:uw m2 r1.0<8;8,1>:uw 0x05 0x14084000 { Align1 }"}},
              {"48, the second half: control 3, every move in the high half",
               RT(48, 8, {1, 1, 1, 1, 1, 1, 1, 1}).SecondHalf(),
               1,
               {"mov (8) m4.0<1>:f r10.0<8;8,1>:f { Align1, SecHalf }",
                "mov (8) m5.0<1>:f r11.0<8;8,1>:f { Align1, SecHalf }",
                "mov (8) m6.0<1>:f r12.0<8;8,1>:f { Align1, SecHalf }",
                "mov (8) m7.0<1>:f r13.0<8;8,1>:f { Align1, SecHalf }",
                "mov (8) m8.0<1>:f r14.0<8;8,1>:f { Align1, SecHalf }",
                "mov (8) m9.0<1>:f r15.0<8;8,1>:f { Align1, SecHalf }",
                "mov (8) m10.0<1>:f r16.0<8;8,1>:f { Align1, SecHalf }",
                "mov (8) m11.0<1>:f r17.0<8;8,1>:f { Align1, SecHalf }", kHeader1,
                "send (8) null.0<1>:ud m2 r1.0<8;8,1>:ud 0x05 0x14084300 { Align1 }"}},
              {"47 at 8: stencil, the clear colour's scalars, source depth",
               RT(47, 8, {1, 2, 1}),
               1,
               {"mov (8) m4.0<1>:ud r10.0<8;8,1>:ud { Align1, NoMask }",
                "mov (8) m5.0<1>:f r11.3<0;1,0>:f { Align1 }",
                "mov (8) m6.0<1>:f r11.7<0;1,0>:f { Align1 }",
                "mov (8) m7.0<1>:f r12.3<0;1,0>:f { Align1 }",
                "mov (8) m8.0<1>:f r12.7<0;1,0>:f { Align1 }",
                "mov (8) m9.0<1>:f r13.0<8;8,1>:f { Align1 }", kHeader1,
                "send (8) null.0<1>:ud m2 r1.0<8;8,1>:ud 0x05 0x10084400 { Align1 }"}},
              {"27 at 4 channels", RT(27, 4, {1, 1, 1, 1}), 2, {}},
          });
}

TEST(CGen4PSWriteRT, FlagsInPlacePayloadsAndTheDescriptor)
{
    ConversionFixture f(7, ConversionStage::Pixel);
    const CGen4MessageDescriptorKernelLibrary& library = *f.Target().MessageDescriptors();
    // Builds the expected descriptor through the same library the conversion uses, so these checks
    // are about the arguments chosen (length, end of thread, control, buffer), not about the bit
    // layout. The listings cover the layout with literal values.
    const auto descriptor = [&](unsigned int m, bool eot, unsigned int control, unsigned int buffer)
    {
        return library.DataPortWrite(m, 0, true, false, eot,
                                     static_cast<EU_DATA_PORT_WRITE_MESSAGE_TYPE>(4), control,
                                     f.Target().GetColorBufferBindingTableIndex(buffer));
    };
    // Reads the last dword of the last instruction, which is where a send keeps its descriptor. It
    // relies on the send being emitted last, and gives 0 when nothing was emitted, so an empty
    // stream fails the comparison instead of reading past the end.
    const auto sent = [&]()
    {
        const std::vector<SEUInstruction> code = gfxtest::Instructions(*f.stream);
        return code.empty() ? 0u : code.back().DW[3];
    };
    // Scoreboard clear adds 8 to the control; the last write ends the thread; the colour
    // buffer index picks the binding-table entry; saturates go on their moves.
    {
        lirtest::Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(RT(27, 8, {1, 1, 1, 1}));
        Write(in).SetPixelScoreboardClear(true);
        Write(in).SetLastWrite(true);
        Write(in).SetColorBufferIndex(3);
        Write(in).SetColorSaturate(true);
        ASSERT_EQ(in->Convert(f.Target()), 1u);
        // Eight channels give control 4 and the scoreboard clear adds 8, hence 12. The length is 2
        // headers + 4 colours = 6.
        EXPECT_EQ(sent(), descriptor(6, true, 12, 3));
        EXPECT_EQ(f.Lines()[0], "mov.sat (8) m4.0<1>:f r10.0<8;8,1>:f { Align1 }");
        EXPECT_TRUE(in->IsEndOfThreadInstruction());
    }
    {
        f.Restart();
        lirtest::Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(RT(59, 16, {2, 2, 2, 2, 2}));
        Write(in).SetPixelScoreboardClear(true);
        Write(in).SetDepthSaturate(true);
        ASSERT_EQ(in->Convert(f.Target()), 1u);
        EXPECT_EQ(sent(), descriptor(12, false, 8, 0));
        // Four compressed colour moves come first, so index 4 is the depth move. Colours use r10
        // to r17 and m4 to m11, which puts the depth at r18 and m12. At sixteen channels the base
        // control is 0, so the scoreboard clear alone gives the 8 above.
        EXPECT_EQ(f.Lines()[4], "mov.sat (16) m12.0<1>:f r18.0<8;8,1>:f { Align1, Compr }");
    }
    // Payload registers marked in place get no move; the length stays.
    const struct
    {
        Ins d;
        // These are indices of single registers counted through all sources, not source numbers.
        // For op 27 at 16, {0, 1, 6, 7} means r10, r11, r16 and r17, both halves of red and alpha;
        // for op 36 at 8, {0, 2} means the stencil and the second colour channel.
        std::vector<unsigned int> inPlace;
        std::vector<std::string> lines;
        unsigned int length;
        unsigned int control;
    } kInPlace[] = {
        {RT(27, 16, {2, 2, 2, 2}),
         {0, 1, 6, 7},
         {"mov (8) m5.0<1>:f r12.0<8;8,1>:f { Align1 }",
          "mov (8) m9.0<1>:f r13.0<8;8,1>:f { Align1, SecHalf }",
          "mov (8) m6.0<1>:f r14.0<8;8,1>:f { Align1 }",
          "mov (8) m10.0<1>:f r15.0<8;8,1>:f { Align1, SecHalf }", kHeader1},
         10,
         0},
        {RT(36, 8, {1, 1, 1, 1, 1}),
         {0, 2},
         {"mov (8) m5.0<1>:f r11.0<8;8,1>:f { Align1 }",
          "mov (8) m7.0<1>:f r13.0<8;8,1>:f { Align1 }",
          "mov (8) m8.0<1>:f r14.0<8;8,1>:f { Align1 }", kHeader1},
         7,
         4},
        {RT(31, 16, {2, 2, 2, 2, 2, 2}),
         {8, 9, 10, 11},
         {"mov (8) m4.0<1>:f r10.0<8;8,1>:f { Align1 }",
          "mov (8) m8.0<1>:f r11.0<8;8,1>:f { Align1, SecHalf }",
          "mov (8) m5.0<1>:f r12.0<8;8,1>:f { Align1 }",
          "mov (8) m9.0<1>:f r13.0<8;8,1>:f { Align1, SecHalf }",
          "mov (8) m6.0<1>:f r14.0<8;8,1>:f { Align1 }",
          "mov (8) m10.0<1>:f r15.0<8;8,1>:f { Align1, SecHalf }",
          "mov (8) m7.0<1>:f r16.0<8;8,1>:f { Align1 }",
          "mov (8) m11.0<1>:f r17.0<8;8,1>:f { Align1, SecHalf }", kHeader1},
         14,
         0},
    };
    for (const auto& c : kInPlace)
    {
        f.Restart();
        lirtest::Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(c.d);
        for (unsigned int r : c.inPlace)
        {
            in->SetUseMrfAsRawSource(r, true);
        }
        ASSERT_EQ(in->Convert(f.Target()), 1u);
        std::vector<std::string> lines = f.Lines();
        ASSERT_FALSE(lines.empty());
        // The send is taken off the listing because its descriptor is compared on its own below.
        // What remains must be exactly the moves of the registers not in place, then the header
        // move.
        lines.pop_back();
        EXPECT_EQ(lines, c.lines) << c.d.opcode;
        EXPECT_EQ(sent(), descriptor(c.length, false, c.control, 0)) << c.d.opcode;
    }
}

TEST(CGen4PSWriteRT, AKnownAlphaFoldsIntoTheImmediateForm)
{
    CGen4RegImmedMap* map = nullptr;
    ASSERT_EQ(CGen4RegImmedMap::Create(map), 1u);
    // Alpha is the fourth colour source. At sixteen channels it starts at 10 + 3 * 2 = r16, at
    // eight it is 10 + 3 = r13. Only r16 of the pair r16-r17 is entered, and the sixteen-channel
    // writes below are still expected to fold.
    ASSERT_EQ(map->SetRegisterImmedMapping(16, 0x3F800000u), 1u); // alpha of 27/56 at 16
    ASSERT_EQ(map->SetRegisterImmedMapping(13, 0x3F000000u), 1u); // alpha of 27 at 8
    for (const unsigned int op : {27u, 56u})
    {
        SCOPED_TRACE(op);
        lirtest::Ref<CGen4LIRInstruction> in =
            lirtest::MakeOwned(RT(op, 16, {2, 2, 2, 2}).SecondHalf());
        // State is set away from the defaults so that a fold which builds a new write and forgets
        // to carry something over is caught. Depth saturate is left off, which shows that the
        // colour saturate is not copied into the wrong flag.
        in->SetReplicateSourceScalar(1, true);
        in->SetSourceComponent(1, 2);
        Write(in).SetColorBufferIndex(2);
        Write(in).SetLastWrite(true);
        Write(in).SetColorSaturate(true);
        Write(in).SetPixelScoreboardClear(true);
        CGen4LIRInstruction* folded = nullptr;
        ASSERT_EQ(in->ConstantFolding(folded, nullptr, map), 1u);
        ASSERT_NE(folded, nullptr);
        // The folded write is a separate object that the caller owns. The reference takes it at
        // once, so it is freed even if a later assertion leaves the test.
        lirtest::Ref<CGen4LIRInstruction> out(folded);
        const CGen4PSWriteRTInstruction& w = static_cast<const CGen4PSWriteRTInstruction&>(*out);
        // The immediate form is the next opcode: 27 becomes 28 and 56 becomes 57.
        EXPECT_EQ(unsigned(w.GetOpcode()), op + 1);
        EXPECT_EQ(w.GetExecutionSize(), 16u);
        ASSERT_EQ(w.GetNumRegSources(), 5u);
        ASSERT_EQ(w.GetNumImmSources(), 1u);
        EXPECT_EQ(w.GetImmSourceValue(0), 0x3F800000u);
        // Source 3, the alpha, is gone, so the headers move down from sources 4 and 5 to 3 and 4.
        // Every register of a kept source must match, not only its first one.
        const unsigned int kept[] = {0, 1, 2, 4, 5};
        for (unsigned int i = 0; i < 5; ++i)
        {
            for (unsigned int k = 0; k < w.GetSourceRegSize(i); ++k)
            {
                EXPECT_EQ(w.GetRegSource(i, k), in->GetRegSource(kept[i], k)) << i;
            }
        }
        EXPECT_TRUE(w.GetReplicateSourceScalar(1));
        EXPECT_EQ(w.GetSourceComponent(1), 2u);
        EXPECT_EQ(w.GetColorBufferIndex(), 2u);
        EXPECT_TRUE(w.GetLastWrite());
        EXPECT_TRUE(w.GetColorSaturate());
        EXPECT_FALSE(w.GetDepthSaturate());
        EXPECT_TRUE(w.GetPixelScoreboardClear());
        EXPECT_TRUE(w.GetSecondHalf());
    }
    // No known alpha, and forms that never fold: no replacement.
    const Ins kept[] = {RT(27, 8, {1, 1, 1, 1}), RT(36, 16, {1, 2, 2, 2, 2}),
                        RT(48, 8, {1, 1, 1, 1, 1, 1, 1, 1})};
    // No replacement is not an error: the result is still 1 and the output stays null, so callers
    // must test the pointer and not the code. Op 48 at 8 shows that the form decides, since its
    // first alpha is r13, which the map does know, and it is still left alone.
    for (const Ins& d : kept)
    {
        lirtest::Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(d);
        if (d.opcode == 27)
        {
            in->SetRegSource(3, 0, 14); // an alpha nothing is known of
        }
        CGen4LIRInstruction* folded = nullptr;
        EXPECT_EQ(in->ConstantFolding(folded, nullptr, map), 1u) << d.opcode;
        EXPECT_EQ(folded, nullptr) << d.opcode;
    }
    // The folded write converts with its immediate alpha.
    {
        lirtest::Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(RT(27, 8, {1, 1, 1, 1}));
        CGen4LIRInstruction* folded = nullptr;
        ASSERT_EQ(in->ConstantFolding(folded, nullptr, map), 1u);
        lirtest::Ref<CGen4LIRInstruction> out(folded);
        ConversionFixture f(7, ConversionStage::Pixel);
        // The test gives the new write its message register itself before converting. From m2, the
        // alpha is the fourth payload register after the two headers, m7, and its move is the
        // fourth line.
        folded->SetMrfRegDestination(0, 2);
        ASSERT_EQ(folded->Convert(f.Target()), 1u);
        EXPECT_EQ(f.Lines()[3], "mov (8) m7.0<1>:f 0x3F000000:f { Align1 }");
    }
    // Out of memory for the new write: 8, nothing replaced, nothing leaked.
    lirtest::Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(RT(56, 16, {2, 2, 2, 2}));
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            CGen4LIRInstruction* folded = nullptr;
            // Arm and Disarm enclose only the call under test, so allocations made by the test
            // itself are not refused. Disarm tells whether a failure was really injected. If not,
            // the fold succeeded and its result has to be deleted here.
            p.Arm();
            const RETVAL result = in->ConstantFolding(folded, nullptr, map);
            if (p.Disarm())
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(folded, nullptr);
            }
            else
            {
                EXPECT_EQ(result, 1u);
                CGen4LIRInstruction::Delete(folded);
            }
        });
    CGen4RegImmedMap::Delete(map);
}

TEST(CGen4PSWriteRT, CreationAndTheContextsThatCannotConvert)
{
    // Creation under allocation failures: 8 and nothing left.
    for (const unsigned int op : {23u, 27u, 55u, 64u})
    {
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                CGen4PSWriteRTInstruction* in = nullptr;
                p.Arm();
                const RETVAL result = CGen4PSWriteRTInstruction::Create(
                    lirtest::DefaultPlatform(), GEN4_PSIL_OPCODE(op), 16, 2, in);
                if (p.Disarm())
                {
                    EXPECT_EQ(result, 8u);
                    EXPECT_EQ(in, nullptr);
                }
                else
                {
                    EXPECT_EQ(result, 1u);
                }
                CGen4PSWriteRTInstruction::Delete(in);
            });
    }
    // Contexts without an Align1 encoder or descriptor library (never initialised, and
    // families 8 and 9), or without a stream: 2, nothing emitted.
    ConversionFixture f(7, ConversionStage::Pixel);
    gfxtest::FakeGhalInterface wa;
    for (const unsigned int family : {7u, 8u, 9u})
    {
        // The fixture's context is ready to convert, so a bare one is built for each family. It
        // borrows the fixture's valid stream, which leaves the missing encoder or library as the
        // reason for the 2, and the stream is taken away again before the context goes out of
        // scope.
        gfxtest::CTestConversionContext bare(wa.GlobalData(), gfxtest::KernelFamily(family),
                                             gfxtest::KernelCapsOf(7));
        bare.Acquire();
        bare.SetStream(f.stream);
        lirtest::Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(RT(27, 8, {1, 1, 1, 1}));
        EXPECT_EQ(in->Convert(bare), 2u) << family;
        bare.SetStream(nullptr);
    }
    // The opposite case: this context has its encoder and library, and only the stream is absent.
    f.Target().SetStream(nullptr);
    lirtest::Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(RT(27, 8, {1, 1, 1, 1}));
    EXPECT_EQ(in->Convert(f.Target()), 2u);
    f.Restart();
    EXPECT_EQ(f.Count(), 0u);
}

namespace
{
uint32_t B(float f)
{
    // Copying the bytes gives the bit pattern without breaking the aliasing rules, as a pointer
    // cast would. Comparing bits also makes the later checks exact.
    uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    return u;
}

// A write form and what its message holds, register by register from the header on.
struct SWriteForm
{
    const char* what;
    Ins d;
    std::vector<unsigned int> inPlace;
    // The control doubles as a marker: the interpreter test takes the value 1, together with
    // colour, to mean a plain clear whose move fills only half a register.
    unsigned int control;
};

// The value of lane l of register q of the part source whose first register is reg.
uint32_t ValueOf(unsigned int reg, unsigned int l)
{
    // Each lane of each register gets its own value, because l stays below 8 and the registers are
    // 10 apart: r10 lane 3 holds 103.5 and r11 lane 3 holds 113.5. A swapped register or lane
    // therefore always shows, and the values are small enough for a float to hold exactly.
    return B(float(10 * reg + l) + 0.5f);
}

// The message of the form, worked out from its parts: the headers, then each part in its
// slots (a clear colour's dwords 3, 7, 11 and 15; a message register in place holds what the
// test put there, 0xC0000000 + its number).
std::vector<std::array<uint32_t, 8>> Expected(const SWriteForm& form,
                                              const CGen4PSWriteRTInstruction& w)
{
    // Dual-source writes carry one register per value whatever their execution size, so only the
    // other forms double at sixteen channels.
    const bool wide = !w.DualSourceBlending() && w.GetExecutionSize() == 16;
    const unsigned int s = wide ? 2 : 1;
    // Index 0 is the register the message starts at, m2, so index i stands for m(2 + i). The two
    // headers fill the first two entries.
    std::vector<std::array<uint32_t, 8>> m(2);
    for (unsigned int l = 0; l < 8; ++l)
    {
        m[0][l] = 0xA000u + l;
        m[1][l] = 0xB000u + l;
    }
    // Grows the message on demand with zeroed registers. Growing may move the storage, so a
    // reference from an earlier call must not be kept; the code below asks for the slot again at
    // each use.
    const auto slot = [&](unsigned int at) -> std::array<uint32_t, 8>&
    {
        if (m.size() <= at)
        {
            m.resize(at + 1, std::array<uint32_t, 8>{});
        }
        return m[at];
    };
    const auto copy = [&](unsigned int at, unsigned int reg)
    {
        for (unsigned int l = 0; l < 8; ++l)
        {
            slot(at)[l] = ValueOf(reg, l);
        }
    };
    // k is the next source to consume and at the next free message index. They advance separately,
    // since a part can occupy registers without having a source (absent colour) or take one source
    // for several registers (a clear colour).
    unsigned int k = 0;
    unsigned int at = 2;
    if (w.HasDestinationStencilAntialiasAlpha())
    {
        copy(2, w.GetRegSource(0, 0));
        k = 1;
        at = 3;
    }
    // A clear with nothing but colour sends one packed register; any depth or stencil part makes
    // it use the full colour layout instead. Op 42 is of the first kind, op 43 and op 47 of the
    // second.
    const bool plainClear = w.IsClearPrimitive() && !w.HasDestinationDepth() &&
                            !w.HasDestinationStencilAntialiasAlpha() && !w.HasSourceDepth();
    if (plainClear)
    {
        if (w.HasColor())
        {
            for (unsigned int i = 0; i < 4; ++i)
            {
                // i / 2 picks the register and i % 2 picks dword 3 or 7 in it. From r10 the four
                // channels are r10.3, r10.7, r11.3 and r11.7, that is 103.5, 107.5, 113.5 and
                // 117.5.
                slot(at)[i] = ValueOf(w.GetRegSource(k, 0) + i / 2, i % 2 == 0 ? 3 : 7);
            }
            ++k;
        }
        // Makes the register exist even for a clear without colour, whose message still has length
        // 3.
        slot(at);
        at += 1;
    }
    else if (!w.HasColor())
    {
        at += 4 * s;
    }
    else if (w.IsClearPrimitive())
    {
        for (unsigned int i = 0; i < 4; ++i)
        {
            for (unsigned int h = 0; h < s; ++h)
            {
                for (unsigned int l = 0; l < 8; ++l)
                {
                    // Here each scalar is spread over all eight lanes, and over both halves at
                    // sixteen channels, because this layout has one register per channel and half.
                    slot(at + i + 4 * h)[l] =
                        ValueOf(w.GetRegSource(k, 0) + i / 2, i % 2 == 0 ? 3 : 7);
                }
            }
        }
        ++k;
        at += 4 * s;
    }
    else
    {
        // With an immediate alpha there are only three colour sources. The fourth channel is
        // filled from the immediate below and must not advance k, or the depths would be read from
        // the headers.
        const unsigned int components = w.GetNumImmSources() != 0 ? 3 : 4;
        for (unsigned int i = 0; i < 4; ++i)
        {
            for (unsigned int h = 0; h < s; ++h)
            {
                if (i < components)
                {
                    // The low halves of the four channels come first and the high halves follow,
                    // hence 4 * h. At sixteen channels without stencil, at is 2, so red goes to
                    // indices 2 and 6, which are m4 and m8.
                    copy(at + i + 4 * h, w.GetRegSource(k + i, h));
                }
                else
                {
                    slot(at + i + 4 * h).fill(w.GetImmSourceValue(0));
                }
            }
        }
        at += 4 * s;
        k += components;
        if (w.DualSourceBlending())
        {
            for (unsigned int i = 0; i < 4; ++i)
            {
                copy(at + i, w.GetRegSource(k + i, 0));
            }
            at += 4;
            k += 4;
        }
    }
    // The order of this list is the order in the message: source depth comes before destination
    // depth.
    for (const bool part : {w.HasSourceDepth(), w.HasDestinationDepth()})
    {
        if (part)
        {
            for (unsigned int h = 0; h < s; ++h)
            {
                copy(at + h, w.GetRegSource(k, h));
            }
            at += s;
            ++k;
        }
    }
    // Extends the message to its full length when the last part was reserved but never written, as
    // the size is later compared with the length sent.
    slot(at - 1);
    (void)form;
    return m;
}
} // namespace

TEST(CGen4PSWriteRT, TheMessagesOnTheInterpreter)
{
    const SWriteForm forms[] = {
        {"colour at 8", RT(27, 8, {1, 1, 1, 1}), {}, 4},
        {"colour at 16, per half", RT(27, 16, {2, 2, 2, 2}), {}, 0},
        {"colour at 16, compressed", RT(56, 16, {2, 2, 2, 2}), {}, 0},
        {"colour with an immediate alpha", RT(57, 16, {2, 2, 2}).Imm(0.25f), {}, 0},
        {"colour and both depths at 16", RT(31, 16, {2, 2, 2, 2, 2, 2}), {}, 0},
        {"colour and source depth, compressed", RT(59, 16, {2, 2, 2, 2, 2}), {}, 0},
        {"stencil, colour and both depths at 8", RT(39, 8, {1, 1, 1, 1, 1, 1, 1}), {}, 4},
        {"antialias alpha, colour and destination depth at 16",
         RT(62, 16, {1, 2, 2, 2, 2, 2}),
         {},
         0},
        {"only destination depth", RT(24, 16, {2}), {}, 0},
        {"dual source, first half", RT(48, 8, {1, 1, 1, 1, 1, 1, 1, 1}), {}, 2},
        {"dual source with stencil and depths, second half",
         RT(55, 8, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}).SecondHalf(),
         {},
         3},
        {"a plain clear", RT(42, 16, {2}), {}, 1},
        {"a clear with source depth", RT(43, 16, {2, 2}), {}, 0},
        {"a clear with stencil and source depth", RT(47, 8, {1, 2, 1}), {}, 4},
        {"colour in place, in part", RT(27, 16, {2, 2, 2, 2}), {0, 1, 6, 7}, 0},
        {"stencil and green in place", RT(36, 8, {1, 1, 1, 1, 1}), {0, 2}, 4},
        {"depths in place", RT(31, 16, {2, 2, 2, 2, 2, 2}), {8, 9, 10, 11}, 0},
    };
    for (const SWriteForm& form : forms)
    {
        SCOPED_TRACE(form.what);
        lirtest::BuiltGraph g;
        CGen4LIRInstruction* in = g.list.Add(form.d);
        ASSERT_NE(in, nullptr);
        CGen4PSWriteRTInstruction& w = static_cast<CGen4PSWriteRTInstruction&>(*in);
        // The send then carries the end of thread. The interpreter run below is expected to stop
        // on it.
        w.SetLastWrite(true);
        w.SetColorBufferIndex(1);
        for (unsigned int r : form.inPlace)
        {
            in->SetUseMrfAsRawSource(r, true);
        }
        ConversionFixture f(7, ConversionStage::Pixel);
        ASSERT_EQ(in->Convert(f.Target()), 1u);
        gfxtest::CEUInterpreter eu(7);
        // A dual-source write covers eight channels per instruction, so the evaluator is run at
        // that width for it.
        lirtest::CLIREvaluator e(w.DualSourceBlending() ? 8 : in->GetExecutionSize());
        // Both machines start from the same register contents, which is what makes their results
        // comparable. The range goes beyond the widest form here, op 31 at 16, whose sources end
        // at r21.
        for (unsigned int r = 10; r < 40; ++r)
        {
            std::vector<uint32_t> lanes(8);
            lirtest::CLIREvaluator::CRegister reg{};
            for (unsigned int l = 0; l < 8; ++l)
            {
                lanes[l] = reg[l] = ValueOf(r, l);
            }
            eu.SetGRF<uint32_t>(r, 0, lanes);
            e.SetRegister(r, reg);
        }
        lirtest::CLIREvaluator::CRegister h0{};
        lirtest::CLIREvaluator::CRegister h1{};
        for (unsigned int l = 0; l < 8; ++l)
        {
            h0[l] = 0xA000u + l;
            h1[l] = 0xB000u + l;
        }
        eu.SetGRF<uint32_t>(1, 0, std::vector<uint32_t>(h0.begin(), h0.end()));
        eu.SetGRF<uint32_t>(2, 0, std::vector<uint32_t>(h1.begin(), h1.end()));
        e.SetRegister(1, h0);
        e.SetRegister(2, h1);
        // What the producers of the payload registers in place wrote.
        std::vector<std::array<uint32_t, 8>> expected = Expected(form, w);
        for (unsigned int r = 2; r < 16; ++r)
        {
            // Each message register starts with a mark naming it. Whatever the code does not write
            // goes out with that mark, so an unwanted move and a missing one both become visible.
            eu.SetMRF<uint32_t>(r, 0, std::vector<uint32_t>(8, 0xC0000000u + r));
        }
        // Registers the form reserves but leaves unwritten keep what was there; in-place ones
        // what the producer left.
        const std::vector<SEUInstruction> code = gfxtest::Instructions(*f.stream);
        std::vector<bool> written(16, false);
        for (const SEUInstruction& i : code)
        {
            if (i.Get(EU_FIELD_OPCODE) == EU_OPCODE_MOV &&
                i.Get(EU_FIELD_DST_REGISTER_FILE) == EU_REGISTER_FILE_MRF)
            {
                const unsigned int reg = i.Get(EU_FIELD_DST_REGISTER_NUMBER_LOW7);
                const bool compressed =
                    i.Get(EU_FIELD_COMPRESSION_CONTROL) == EU_COMPRESSION_CONTROL_COMPRESSED;
                // Finds the payload registers the code really writes. A compressed move writes
                // two: the next one normally, or the one four further on in the Compr4 form, so m4
                // marks m4 and m8 there but m12 marks m12 and m13 for a plain compressed depth.
                written[reg] = true;
                if (compressed)
                {
                    written[i.Get(EU_FIELD_DST_COMPR4) != 0 ? reg + 4 : reg + 1] = true;
                }
            }
        }
        written[2] = true; // the header the send carries
        for (unsigned int r = 0; r < expected.size(); ++r)
        {
            if (!written[2 + r])
            {
                // For op 27 with {0, 1, 6, 7} in place, m4, m8, m7 and m11 have no move, so the
                // message must show 0xC0000004, 0xC0000008 and so on there. The list of moves
                // itself is not checked here; the listings do that.
                expected[r].fill(0xC0000000u + 2 + r);
            }
        }
        // A plain clear's gathering move writes dwords 0-3 only.
        if (form.control == 1 && w.HasColor())
        {
            for (unsigned int l = 4; l < 8; ++l)
            {
                // Index 2 is m4. The move has four channels, so dwords 4 to 7 keep the mark put
                // there before the run.
                expected[2][l] = 0xC0000004u;
            }
        }
        ASSERT_TRUE(eu.Load(code)) << eu.Error();
        ASSERT_EQ(eu.Run(), gfxtest::EU_RUN_END_OF_THREAD) << eu.Error();
        ASSERT_EQ(eu.Messages().size(), 1u);
        const gfxtest::SEUMessage& msg = eu.Messages()[0];
        EXPECT_EQ(msg.Kind, gfxtest::EU_MESSAGE_RENDER_TARGET_WRITE);
        EXPECT_TRUE(msg.EndOfThread);
        EXPECT_EQ(msg.MessageRegister, 2u);
        EXPECT_EQ(msg.MessageControl, form.control);
        EXPECT_EQ(msg.BindingTableIndex, f.Target().GetColorBufferBindingTableIndex(1));
        // This must be an assertion that stops the test, as the loop below reads the message up to
        // the expected size.
        ASSERT_EQ(msg.MessageLength, expected.size());
        for (unsigned int r = 0; r < expected.size(); ++r)
        {
            for (unsigned int l = 0; l < 8; ++l)
            {
                EXPECT_EQ(msg.Dword(r, l), expected[r][l]) << "register " << r << " lane " << l;
            }
        }
        // The evaluator records the same write, its sources holding the values the message
        // carries.
        g.Build();
        // The instruction was added to the graph's list at the start, and the code was generated
        // from that same object, so the evaluator runs exactly the write that was converted.
        ASSERT_EQ(g.result, 1u);
        ASSERT_TRUE(e.Run(*g.graph)) << e.Error();
        ASSERT_EQ(e.RenderTargetWrites().size(), 1u);
        const auto& rec = e.RenderTargetWrites()[0];
        EXPECT_EQ(rec.opcode, form.d.opcode);
        EXPECT_TRUE(rec.lastWrite);
        EXPECT_EQ(rec.colorBufferIndex, 1u);
        EXPECT_EQ(rec.secondHalf, w.GetSecondHalf());
        ASSERT_EQ(rec.message.sources.size(), in->GetNumRegSources());
        const unsigned int perValue =
            !w.DualSourceBlending() && in->GetExecutionSize() == 16 ? 2 : 1;
        unsigned int compared = 0;
        for (unsigned int i = 0; i < in->GetNumRegSources(); ++i)
        {
            // At sixteen channels only sources with two registers are compared. At eight, where a
            // value takes one register, the stencil and the headers are compared too.
            if (in->GetSourceRegSize(i) < perValue)
            {
                continue; // a stencil or header register of a sixteen-pixel write
            }
            for (unsigned int k = 0; k < in->GetSourceRegSize(i); ++k)
            {
                for (unsigned int l = 0; l < 8; ++l)
                {
                    const size_t at = size_t(k) * 8 + l;
                    ASSERT_LT(at, rec.message.sources[i].size());
                    // The last two sources are the headers, r1 with 0xA000 and r2 with 0xB000. The
                    // others hold ValueOf even when marked in place: the mark changes which moves
                    // the conversion emits, while the evaluator still reads the registers of the
                    // LIR source.
                    const uint32_t want =
                        i + 2 >= in->GetNumRegSources()
                            ? (i + 2 == in->GetNumRegSources() ? 0xA000u : 0xB000u) + l
                            : ValueOf(in->GetRegSource(i, k), l);
                    EXPECT_EQ(rec.message.sources[i][at], want) << "source " << i;
                    ++compared;
                }
            }
        }
        // Guards against a form for which each source was skipped, which would otherwise pass
        // without a single comparison.
        EXPECT_GT(compared, 0u);
    }
}

TEST(CGen4PSWriteRT, ThePixelStageStoresEveryPixelsOwnColour)
{
    // Each pixel p gets its own red, green, blue and alpha (1000 c + p + 0.25 for channel c)
    // in the registers the write reads; the write's message, served by the stand-in GPU's
    // pixel stage, must land each of them in its pixel of a float surface. The thread covers
    // four subspans side by side, (0, 0) to (6, 0), of an 8 x 2 surface.
    const struct
    {
        const char* what;
        Ins d;
        unsigned int pixels;
    } forms[] = {
        {"colour at 16, per half", RT(27, 16, {2, 2, 2, 2}), 16},
        {"colour at 16, compressed", RT(56, 16, {2, 2, 2, 2}), 16},
        {"colour at 8", RT(27, 8, {1, 1, 1, 1}), 8},
    };
    // Pixel and channel can both be read back from a wrong value: pixel 5, channel 2 is 2005.25.
    // Pixels stay below 16, so two channels never collide.
    const auto value = [](unsigned int p, unsigned int c) { return float(1000 * c + p) + 0.25f; };
    for (const auto& form : forms)
    {
        SCOPED_TRACE(form.what);
        lirtest::Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(form.d);
        Write(in).SetLastWrite(true);
        ConversionFixture f(7, ConversionStage::Pixel);
        ASSERT_EQ(in->Convert(f.Target()), 1u);

        // Two rows of 8 pixels at 16 bytes each. The 0xEE filling shows pixels that were never
        // stored. The surface points straight into this vector, so it must stay alive and
        // unresized until the run is over and the bytes are read.
        std::vector<uint8_t> bytes(size_t(128) * 2, 0xEE);
        PlatformGPU::Surface target;
        target.type = 1;
        target.format = 0; // R32G32B32A32 float
        target.width = 8;
        target.height = 2;
        target.pitch = 128;
        target.bytesPerPixel = 16;
        target.bytes = bytes.data();
        target.size = bytes.size();
        const unsigned int index = f.Target().GetColorBufferBindingTableIndex(0);
        // The table is made just large enough for the colour buffer's index to be valid, and the
        // entries before it stay default surfaces.
        std::vector<PlatformGPU::Surface> surfaces(index + 1);
        surfaces[index] = target;
        PlatformGPU::PixelStage stage(7, surfaces);

        gfxtest::CEUInterpreter eu(7);
        eu.SetSharedFunctions(&stage);
        const unsigned int perValue = form.pixels / 8;
        for (unsigned int c = 0; c < 4; ++c)
        {
            for (unsigned int h = 0; h < perValue; ++h)
            {
                std::vector<uint32_t> lanes(8);
                for (unsigned int l = 0; l < 8; ++l)
                {
                    // Register half h and lane l belong to pixel 8 * h + l, so lane 3 of the
                    // second half is pixel 11.
                    lanes[l] = B(value(8 * h + l, c));
                }
                eu.SetGRF<uint32_t>(in->GetRegSource(c, h), 0, lanes);
            }
        }
        eu.SetGRF<uint32_t>(1, 0, std::vector<uint32_t>(8, 0));
        const uint32_t mask = form.pixels == 16 ? 0xFFFF : 0xFF;
        // Dwords 2 to 5 give the origins of the four subspans, x = 0, 2, 4 and 6 with y = 0, and
        // dword 7 is the mask of live pixels. The eight-channel form sets only the low eight bits,
        // so the last two subspans must not be stored.
        eu.SetGRF<uint32_t>(2, 0, {0, 0, 0x00000000, 0x00000002, 0x00000004, 0x00000006, 0, mask});
        ASSERT_TRUE(eu.Load(gfxtest::Instructions(*f.stream))) << eu.Error();
        ASSERT_EQ(eu.Run(), gfxtest::EU_RUN_END_OF_THREAD) << eu.Error();

        for (unsigned int p = 0; p < 16; ++p)
        {
            // Pixels are numbered by subspan, four at a time, in the order left, right, then the
            // row below. Pixel 6 is in the second subspan at (2, 1), and pixel 13 in the fourth at
            // (7, 0).
            const unsigned int x = 2 * (p / 4) + (p & 1);
            const unsigned int y = (p >> 1) & 1;
            for (unsigned int c = 0; c < 4; ++c)
            {
                uint32_t stored = 0;
                std::memcpy(&stored, bytes.data() + y * 128 + x * 16 + 4 * c, 4);
                // For the eight-channel form, pixels 8 to 15 cover x = 4 to 7 and must still hold
                // the filling.
                EXPECT_EQ(stored, p < form.pixels ? B(value(p, c)) : 0xEEEEEEEEu)
                    << "pixel " << p << " at (" << x << ", " << y << ") channel " << c;
            }
        }
    }
}

TEST(CGen4PSWriteRT, AFailingAppendEndsTheConversion)
{
    // The k-th append needs a new stream segment, which an allocation failure refuses.
    const std::pair<Ins, unsigned int> forms[] = {
        {RT(27, 16, {2, 2, 2, 2}), 10},
        {RT(47, 8, {1, 2, 1}), 8},
    };
    for (const auto& form : forms)
    {
        gfxtest::CheckAppendFailures(ConversionStage::Pixel, form.first, form.second,
                                     "opcode " + std::to_string(form.first.opcode));
    }
}
