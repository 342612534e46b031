// Tests of the render-target write: the form table's answers, the EU code of the write forms
// read back through the decoder (message lengths, controls, the moves of each part, the
// payload registers already in place), the forms answering 2, the folding of a known alpha
// (with allocation failures), and the messages the code sends on the EU interpreter against
// the values of the LIR sources and the messages the LIR evaluator records.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/isa/CGen4MessageDescriptorKernelLibrary.h"
#include "GHAL3D/gen4/lir/CGen4RegImmedMap.h"
#include "GHAL3D/gen4/lir/instructions/CGen4PSWriteRTInstruction.h"
#include "GHAL3D/gen4/lir/instructions/DataMovementTestSupport.h"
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

CGen4PSWriteRTInstruction& Write(const lirtest::Ref<CGen4LIRInstruction>& in)
{
    return static_cast<CGen4PSWriteRTInstruction&>(*in);
}

void Check(ConversionFixture& f, const std::vector<Case>& cases)
{
    for (const Case& c : cases)
    {
        f.Restart();
        lirtest::Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(c.d);
        ASSERT_NE(in.get(), nullptr) << c.what;
        EXPECT_EQ(in->Convert(f.Target()), c.result) << c.what;
        EXPECT_EQ(f.Lines(), c.lines) << c.what;
    }
}

const char kHeader1[] = "mov (8) m3.0<1>:ud r2.0<8;8,1>:ud { Align1, NoMask }";
} // namespace

TEST(CGen4PSWriteRT, TheFormAnswersAreTheStateTable)
{
    for (unsigned int op = 23; op <= 64; ++op)
    {
        CGen4PSWriteRTInstruction* in = nullptr;
        ASSERT_EQ(CGen4PSWriteRTInstruction::Create(lirtest::DefaultPlatform(),
                                                    GEN4_PSIL_OPCODE(op), 8, 1, in),
                  1u);
        const unsigned char* row = g_cWriteRTStateTable[op - 23];
        EXPECT_EQ(in->HasDestinationDepth(), row[0] != 0) << op;
        EXPECT_EQ(in->HasSourceDepth(), row[1] != 0) << op;
        EXPECT_EQ(in->HasColor(), row[2] != 0) << op;
        EXPECT_EQ(in->HasDestinationStencilAntialiasAlpha(), row[3] != 0) << op;
        EXPECT_EQ(in->IsClearPrimitive(), row[4] != 0) << op;
        EXPECT_EQ(in->DualSourceBlending(), row[5] != 0) << op;
        EXPECT_FALSE(in->UsesGTMessageFormat());
        in->SetSIMD32SecondHalf(true);
        EXPECT_FALSE(in->IsSIMD32SecondHalf());
        CGen4PSWriteRTInstruction::Delete(in);
    }
    // A few rows as the table reads them.
    const unsigned char kRow38[6] = {0, 1, 1, 1, 0, 0};
    const unsigned char kRow53[6] = {1, 0, 1, 1, 0, 1};
    EXPECT_EQ(std::memcmp(g_cWriteRTStateTable[38 - 23], kRow38, 6), 0);
    EXPECT_EQ(std::memcmp(g_cWriteRTStateTable[53 - 23], kRow53, 6), 0);
}

TEST(CGen4PSWriteRT, Listings)
{
    ConversionFixture f(7, ConversionStage::Pixel);
    Check(f, {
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
    const auto descriptor = [&](unsigned int m, bool eot, unsigned int control, unsigned int buffer)
    {
        return library.DataPortWrite(m, 0, true, false, eot,
                                     static_cast<EU_DATA_PORT_WRITE_MESSAGE_TYPE>(4), control,
                                     f.Target().GetColorBufferBindingTableIndex(buffer));
    };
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
        EXPECT_EQ(f.Lines()[4], "mov.sat (16) m12.0<1>:f r18.0<8;8,1>:f { Align1, Compr }");
    }
    // Payload registers marked in place get no move; the length stays.
    const struct
    {
        Ins d;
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
        lines.pop_back();
        EXPECT_EQ(lines, c.lines) << c.d.opcode;
        EXPECT_EQ(sent(), descriptor(c.length, false, c.control, 0)) << c.d.opcode;
    }
}
