// g575_listinginstructionsTest.cpp: the program listing's instruction lines: the example
// lines, the shader-mode lines and comments, the operand groups of every opcode, labels and
// their placement, block indentation, destination and source operands with their register
// maps, relative addressing and suffixes, the texture operands, unknown opcodes and operands an
// instruction does not carry, and lines far longer than the buffer's line room.
#include <string>

#include <gtest/gtest.h>

#include "Platform/Host/PPStreamBuilder.h"
#include "support/ProgramListing.h"
#include "tools/programs/SamplePrograms.h"

namespace
{
using namespace PlatformHost;
using gfxtest::kFP;
using gfxtest::kVP;
using gfxtest::kVS;
using gfxtest::List;

// Builds small instruction streams with a stream builder, lists them as text and compares that
// text with literal expectations. Src and Dst make the operand words, the builder chains them onto
// an instruction, List renders the stream for a target, and Lines cuts the result down to the
// instruction part. Most cases are listed twice, as a vertex program and in shader mode, because
// the two modes print masks, swizzles and sizes differently. Each test builds its own streams, so
// none depends on the order in which tests run. Instructions are numbered from 1, and branch
// targets, labels and the index comments use that numbering.
enum : uint8_t
{
    kMOV = 0,
    kDP3 = 40,
    kMAD = 63,
    kSWZ = 65,
    kTEX = 66,
    kTXD = 98,
    kARL = 72,
    kBRA = 75,
    kCAL = 76,
    kKIL = 79,
    kIF = 85,
    kLOOP = 86,
    kELSE = 88,
    kENDIF = 89,
    kENDLOOP = 90,
};

// A swizzle holds four two-bit selectors, lowest bits first. The default 0xE4 reads 0, 1, 2, 3,
// which is xyzw, while 0x1B reads 3, 2, 1, 0, which is wzyx. In the expectations file 0 prints as
// att, 1 as tmp, 2 as prm, 3 as res and 4 as adr.
PPSource Src(uint8_t file, uint16_t index, uint8_t swizzle = 0xE4)
{
    return PPSource::Of(file, index, swizzle);
}

// The mask has one bit per component with x in bit 0, so 0x5 writes x and z, 0x8 writes w alone,
// and the default 0xF writes all four.
PPDestination Dst(uint8_t file, uint16_t index, uint8_t mask = 0xF)
{
    return PPDestination::Of(file, index, mask);
}

// The instruction lines of a listing: after the last empty line (the one that follows the
// outputs outside shader mode; instruction lines are never empty) and before "END".
std::string Lines(const PPStreamBuilder& b, uint32_t target = kVP)
{
    const std::string text = List(b, target);
    // The search runs from the end because the header has blank lines of its own, so the first
    // match would leave declarations in the result.
    const size_t empty = text.rfind("\n\n");
    // The six bytes are the two newlines and "END\n", the least a valid frame can hold after the
    // match position. The npos test has to come first, since npos + 6 wraps to a small number. The
    // size test in turn keeps text.size() - 4 from wrapping.
    if (empty == std::string::npos || text.size() < empty + 6 ||
        text.compare(text.size() - 4, 4, "END\n") != 0)
    {
        // A broken frame comes back as marked text instead of an empty string, so the caller's
        // comparison fails and shows the whole listing.
        return "<unexpected frame> " + text;
    }
    return text.substr(empty + 2, text.size() - empty - 6);
}

TEST(ProgramListingInstructions, ExampleLines)
{
    // Compares the complete listing, so a change to the header or the declarations fails here too,
    // not only one to the instruction lines.
    EXPECT_EQ(List(gfxprograms::FragmentExample(), kFP),
              "!!ARBfp1.0\n"
              "ADDRESS adr0;\n"
              "TEMP tmp0, tmp1, tmp2;\n"
              "ATTRIB att0 = fragment.color.primary;\n"
              "ATTRIB att1 = fragment.texcoord[0];\n"
              "PARAM prm0 = program.local[0];\n"
              "PARAM prm1 = program.local[1];\n"
              "PARAM prm2 = program.local[2];\n"
              "PARAM prm3 = program.local[3];\n"
              "\n"
              "OUTPUT res0 = result.color;\n"
              "\n"
              "  MAD_SAT tmp0.xyz, att1, prm3.x, -tmp1;\n"
              "  MOV res0 (GT.xyzw), tmp2;\n"
              "  TEX tmp0, att1, texture[0], 2D;\n"
              "  SWZ tmp1, att0, x,-y,0,1;\n"
              "  BRA label_0 (TR.xyzw);\n"
              "  ARL adr0.x, prm2;\n"
              "label_0:\n"
              "  MOV res0, tmp0;\n"
              "END\n");
}

TEST(ProgramListingInstructions, ShaderModeLinesAndComments)
{
    // The sample has six instructions, so the call's target 7 lies one past the end and its label
    // follows ENDLOOP. The plain MOV, instruction 4, gets no trailing comment, and ENDIF gives its
    // index without a target.
    EXPECT_EQ(List(gfxprograms::ShaderExample(6), kVS),
              "!!ARBvertexshader\n\n"
              "ADDRESS adr0;\n\n"
              "TEMP tmp0:4F, tmp1[2]:4F, tmp3:4F;\n\n"
              "ATTRIB att0:4F = vertex.position;\n\n"
              "PARAM prm0:4F = {1.0, 0.5, 0.0, -2.0};\n"
              "PARAM prm1[2]:4F = {\n"
              "    state.matrix.mvp.row[0],\n"
              "    state.matrix.mvp.row[1]\n"
              "};\n"
              "\n"
              "OUTPUT res0:4F = result.position;\n\n"
              "main:\n"
              "  CAL label_0 (TR.xyzw);    # Target: 7 Index: 1\n"
              "  LOOP prm0.xyzw;    # Target: 0 Index: 2\n"
              "    IF:1B tmp3.x:1;    # Target: 0 Index: 3\n"
              "      MOV:4F tmp1[1].xyzw, prm1[adr0.x+1].xyzw;\n"
              "    ENDIF;    # Index: 5\n"
              "  ENDLOOP;    # Target: 0 Index: 6\n"
              "  label_0:\n"
              "END\n");

    // A three-component dot product into a one-component float temporary; an IF on a
    // one-component temporary of type 3, fifth instruction, target 12.
    PPStreamBuilder b;
    // Declares tmp0 to tmp3, the registers the operands below name; a temporary beyond the
    // declared ones would take the path for refused registers.
    for (int i = 0; i < 4; ++i)
    {
        b.AddTemporary();
    }
    PPDestination x = Dst(1, 0, 0x1);
    x.components = 1;
    PPSource xyz1 = Src(1, 1);
    xyz1.components = 3;
    PPSource xyz2 = Src(1, 2);
    xyz2.components = 3;
    b.AddInstruction(kDP3).Destination(x).Source(xyz1).Source(xyz2).Shape(1, 1, 0);
    // Three fillers after the dot product make the IF the fifth instruction, which is the index
    // its comment must show.
    for (int i = 0; i < 3; ++i)
    {
        b.AddInstruction(111); // NOOP
    }
    PPSource flag = Src(1, 3, 0x00);
    flag.components = 1;
    // The type argument 3 gives the letter B, as 0 gave F for the dot product. Target 12 is
    // printed as it stands although the stream ends at instruction 5.
    b.AddInstruction(kIF).Source(flag).Shape(1, 1, 3).Target(12);
    const std::string text = List(b, kVS);
    EXPECT_NE(text.find("\n  DP3:1F tmp0.x:1, tmp1.xyz:3, tmp2.xyz:3;\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\n  IF:1B tmp3.x:1;    # Target: 12 Index: 5\n"), std::string::npos)
        << text;
}

// What each operand group prints for an instruction writing tmp0 with the three words att1,
// att2 and att3 after its destination, by the host opcodes of the group.
TEST(ProgramListingInstructions, OperandGroupsOfEveryOpcode)
{
    struct Range
    {
        // Both ends are inclusive, and the ranges must not overlap, because the total checked
        // after the loop counts every opcode visited.
        uint32_t first, last;
        const char* tail;
        // True for opcodes that lower the block depth before their own line is printed. Alone in a
        // stream they go from depth 1 to 0 and so lose the two blanks.
        bool blockEnd;
    };
    // The same operand words go to every opcode, so a tail shows which of them the group uses.
    // Opcodes 72 to 74 leave an empty place before the comma because the destination is a
    // temporary and not an address register. The branches print label_0 for their default target
    // 0, but no label line appears, since no instruction has number 0.
    const Range ranges[] = {
        {0, 30, " tmp0, att1", false},
        {31, 58, " tmp0, att1, att2", false},
        {59, 64, " tmp0, att1, att2, att3", false},
        {72, 74, " , att1", false},
        {75, 76, " label_0 (TR.xyzw)", false},
        {77, 77, " (TR.xyzw)", false},
        {78, 78, " tmp0, att1, att2", false},
        {79, 79, " att1", false},
        {80, 81, " tmp0, att1", false},
        {82, 82, " tmp0, att1, att2", false},
        {83, 83, " tmp0, att1, att2, att3", false},
        {84, 84, " (TR.xyzw)", false},
        {85, 85, " TR.xyzw", false},
        {86, 87, " att1", false},
        {88, 88, "", true},
        {89, 91, "", true},
        {92, 95, " tmp0, att1", false},
        {96, 97, " att1", false},
        {100, 103, " tmp0, att1", false},
        {104, 105, " tmp0, att1, att2, att3", false},
        {106, 106, "", false},
        {107, 107, "", false},
        {108, 108, "", true},
        {109, 109, " tmp0, att1", false},
        {110, 110, " tmp0, att1, att2", false},
        {111, 111, "", false},
        {112, 113, " tmp0, att1", false},
        {114, 116, "", false},
        {117, 117, " tmp0, att1", false},
        {118, 118, " tmp0, att1, att2", false},
        {119, 120, "", false},
        {121, 121, " att1", false},
        {122, 122, " tmp0, att1, att2", false},
        {123, 124, " tmp0, att1", false},
        {125, 129, " tmp0, att1, att2", false},
        {132, 132, " tmp0, att1", false},
        {133, 133, " tmp0, att1, att2", false},
        {134, 134, " tmp0, att1", false},
        {135, 135, "", false},
    };
    uint32_t covered = 0;
    for (const Range& range : ranges)
    {
        for (uint32_t opcode = range.first; opcode <= range.last; ++opcode)
        {
            PPStreamBuilder b;
            b.AddInstruction(static_cast<uint8_t>(opcode))
                .Destination(Dst(1, 0))
                .Source(Src(0, 1))
                .Source(Src(0, 2))
                .Source(Src(0, 3));
            const std::string indent = range.blockEnd ? "" : "  ";
            // The expected mnemonic comes from the same table the listing is checked against, so
            // this loop tests the operands and the indentation. The names themselves are pinned by
            // the literal comparisons further down.
            EXPECT_EQ(Lines(b), indent + ppstreamOpString[opcode] + range.tail + ";\n")
                << "opcode " << opcode;
            ++covered;
        }
    }
    // SWZ and the texture group have tests of their own.
    EXPECT_EQ(covered, 136u - 1u - 10u);

    // The mnemonics by the host opcode list.
    EXPECT_STREQ(ppstreamOpString[0], "MOV");
    EXPECT_STREQ(ppstreamOpString[41], "DP4");
    EXPECT_STREQ(ppstreamOpString[63], "MAD");
    EXPECT_STREQ(ppstreamOpString[85], "IF");
    EXPECT_STREQ(ppstreamOpString[130], "TEXEL_FETCH");
    EXPECT_STREQ(ppstreamOpString[135], "TARGCAL");

    // One source with two words after the destination prints both.
    PPStreamBuilder two;
    // The number of words matters: with three source words the table above has MOV print just
    // att1, but with exactly two it prints both.
    two.AddInstruction(kMOV).Destination(Dst(1, 0)).Source(Src(0, 1)).Source(Src(0, 2));
    EXPECT_EQ(Lines(two), "  MOV tmp0, att1, att2;\n");
    // Without words after the destination, KIL prints its bare condition.
    PPStreamBuilder kill;
    PPDestination condition = Dst(1, 0);
    // Test 6 prints as NE, and selecting the second condition register adds the 1. KIL and IF
    // print the condition without the parentheses that a destination or a branch puts round it.
    condition.conditionTest = 6;
    condition.conditionRegister1 = true;
    condition.conditionSwizzle = 0x50; // x, x, y, y
    kill.AddInstruction(kKIL).Destination(condition);
    kill.AddInstruction(kIF).Destination(condition);
    kill.AddInstruction(kENDIF);
    EXPECT_EQ(Lines(kill), "  KIL NE1.xxyy;\n  IF NE1.xxyy;\n  ENDIF;\n");
}

TEST(ProgramListingInstructions, LabelsArePlacedInAscendingOrder)
{
    // A branch to instruction 1: its label precedes the first line, not indented at depth 1.
    PPStreamBuilder first;
    first.AddInstruction(kMOV).Destination(Dst(1, 0)).Source(Src(1, 1));
    // The label stands at the current depth less one, so at the outermost depth 1 it has no
    // blanks.
    first.AddInstruction(kBRA).Target(1);
    EXPECT_EQ(Lines(first), "label_0:\n  MOV tmp0, tmp1;\n  BRA label_0 (TR.xyzw);\n");

    // A target one past the last instruction: the label follows the last line, indented.
    PPStreamBuilder after;
    after.AddInstruction(kBRA).Target(2);
    EXPECT_EQ(Lines(after), "  BRA label_0 (TR.xyzw);\n  label_0:\n");

    // Two branches to one target share its label; labels number in target order, not in the
    // order of the branches.
    PPStreamBuilder shared;
    // The targets are 4, 3 and 4. Sorted and without the duplicate they are 3 and 4, so the call
    // gets label_0 although a branch to label_1 is listed before it.
    shared.AddInstruction(kBRA).Target(4);
    shared.AddInstruction(kCAL).Target(3);
    shared.AddInstruction(kBRA).Target(4);
    shared.AddInstruction(kMOV).Destination(Dst(1, 0)).Source(Src(1, 1));
    EXPECT_EQ(Lines(shared), "  BRA label_1 (TR.xyzw);\n"
                             "  CAL label_0 (TR.xyzw);\n"
                             "label_0:\n"
                             "  BRA label_1 (TR.xyzw);\n"
                             "label_1:\n"
                             "  MOV tmp0, tmp1;\n");

    // A target no instruction has (0) holds back every later label.
    PPStreamBuilder held;
    // The labels are label_0 for target 0 and label_1 for target 2. Only the lowest label not yet
    // placed is compared with the current instruction, so label_1 never gets its line even though
    // instruction 2 exists.
    held.AddInstruction(kBRA).Target(0);
    held.AddInstruction(kBRA).Target(2);
    EXPECT_EQ(Lines(held), "  BRA label_0 (TR.xyzw);\n  BRA label_1 (TR.xyzw);\n");

    // Labels inside a block take the block's depth less one.
    PPStreamBuilder nested;
    // The label for instruction 3 is written before ENDLOOP lowers the depth. The depth is still 2
    // then, so the label gets two blanks and lines up with ENDLOOP.
    nested.AddInstruction(kLOOP).Source(Src(2, 0));
    nested.AddInstruction(kBRA).Target(3);
    nested.AddInstruction(kENDLOOP);
    EXPECT_EQ(Lines(nested), "  LOOP prm0;\n    BRA label_0 (TR.xyzw);\n  label_0:\n  ENDLOOP;\n");
}

TEST(ProgramListingInstructions, BlocksIndentTheirBodies)
{
    // The depth starts at 1 and a level is worth two blanks. LOOP and IF raise it after their own
    // line, ENDIF and ENDLOOP lower it before theirs, and ELSE does both, so it lines up with its
    // IF while its body stays one level deeper.
    PPStreamBuilder b;
    b.AddInstruction(kLOOP).Source(Src(2, 0));
    b.AddInstruction(kIF);
    b.AddInstruction(kMOV).Destination(Dst(1, 0)).Source(Src(1, 1));
    b.AddInstruction(kELSE);
    b.AddInstruction(kMOV).Destination(Dst(1, 1)).Source(Src(1, 0));
    b.AddInstruction(kENDIF);
    b.AddInstruction(kENDLOOP);
    EXPECT_EQ(Lines(b), "  LOOP prm0;\n"
                        "    IF TR.xyzw;\n"
                        "      MOV tmp0, tmp1;\n"
                        "    ELSE;\n"
                        "      MOV tmp1, tmp0;\n"
                        "    ENDIF;\n"
                        "  ENDLOOP;\n");

    // Unbalanced block ends take the depth below 1: no indentation then.
    PPStreamBuilder unbalanced;
    // The depth isn't held at zero. Two ENDIFs take it from 1 to -1, so the first IF brings it
    // only to 0 and the second to 1. That is why the second IF still has no blanks and the last
    // MOV has two.
    unbalanced.AddInstruction(kENDIF);
    unbalanced.AddInstruction(kENDIF);
    unbalanced.AddInstruction(kMOV).Destination(Dst(1, 0)).Source(Src(1, 1));
    unbalanced.AddInstruction(kIF);
    unbalanced.AddInstruction(kIF);
    unbalanced.AddInstruction(kMOV).Destination(Dst(1, 0)).Source(Src(1, 1));
    EXPECT_EQ(Lines(unbalanced), "ENDIF;\nENDIF;\nMOV tmp0, tmp1;\nIF TR.xyzw;\nIF TR.xyzw;\n"
                                 "  MOV tmp0, tmp1;\n");
}

// Lines far longer than the 256 bytes the buffer keeps free after a line: 60 nested blocks
// (indentation stops at 50 levels, 100 blanks) with operands of every decoration, in shader
// mode, line after line.
TEST(ProgramListingInstructions, DeepNestsOfLongLinesNeverOverrun)
{
    PPStreamBuilder b;
    b.SetAddressRegisters(2);
    // Every decoration is set at once to get the widest operand: a five-digit index, sign, bars,
    // an address with a three-digit offset, a full swizzle and the size pair.
    PPSource relative = Src(1, 65535, 0x1B);
    relative.negate = true;
    relative.absolute = true;
    relative.relative = true;
    relative.addressRegister = 1;
    relative.addressComponent = 3;
    relative.offset = -128;
    relative.columns = 4;
    PPDestination target = Dst(3, 65535, 0xF);
    target.relative = true;
    target.addressRegister = 1;
    target.addressComponent = 2;
    target.offset = 127;
    target.columns = 4;
    target.swizzle = 0x1B;
    target.conditionTest = 5;
    target.conditionRegister1 = true;
    // Sixty open blocks would ask for more than a hundred blanks, so the MAD lines after them are
    // printed at the limit.
    for (int i = 0; i < 60; ++i)
    {
        b.AddInstruction(kIF).Source(Src(1, 65535));
    }
    const int lines = 40;
    for (int i = 0; i < lines; ++i)
    {
        b.AddInstruction(kMAD)
            .Destination(target)
            .Source(relative)
            .Source(relative)
            .Source(relative)
            .Precision(3)
            .UpdateCondition(true)
            .Saturate()
            .Shape(4, 4, 4)
            .OffsetForm();
    }
    const std::string operand = "-|tmp65535[adr1.w-128].wzyx:4:4|";
    // OFFSET comes before the suffixes, which follow in a fixed order: X for precision 3, C1 for
    // the second condition register, _SAT, and then the shape with U for type 4.
    const std::string line = std::string(100, ' ') + "MAD OFFSETXC1_SAT:4:4U " +
                             "res65535[adr1.z+127].wzyx:4:4 (LT1.xyzw), " + operand + ", " +
                             operand + ", " + operand + ";\n";
    // Guards the premise of the test. The line has 100 blanks, 23 characters up to the
    // destination, 42 for the destination with its condition and separator, 100 for the sources
    // and 2 at the end, 267 in all. Shortening an operand could drop it below the limit unnoticed.
    ASSERT_GT(line.size(), 256u);
    const std::string text = List(b, kVS);
    std::string expected;
    for (int i = 0; i < lines; ++i)
    {
        expected += line;
    }
    // Has to stop the test on failure, because the subtraction in the next check is unsigned and
    // would wrap for a shorter text, making substr throw.
    ASSERT_GT(text.size(), expected.size() + 4);
    EXPECT_EQ(text.substr(text.size() - expected.size() - 4), expected + "END\n");
    EXPECT_NE(text.find(std::string(100, ' ') + "IF:4F tmp65535.xyzw;    # Target: 0 Index: 60\n"),
              std::string::npos);
}

TEST(ProgramListingInstructions, DestinationOperands)
{
    const struct
    {
        PPDestination destination;
        const char* program;
        const char* shader;
    } cases[] = {
        {Dst(1, 2), "tmp2", "tmp2.xyzw"},
        {Dst(1, 2, 0x5), "tmp2.xz", "tmp2.x_z_"},
        {Dst(3, 1, 0x8), "res1.w", "res1.___w"},
        {Dst(4, 0, 0x1), ".x", ".x___"},
        {Dst(0, 7), "", ".xyzw"},
    };
    for (const auto& c : cases)
    {
        PPStreamBuilder b;
        b.AddInstruction(kMOV).Destination(c.destination).Source(Src(0, 0));
        EXPECT_EQ(Lines(b), std::string("  MOV ") + c.program + ", att0;\n") << c.program;
        EXPECT_NE(List(b, kVS).find(std::string("  MOV:4F ") + c.shader + ", att0.xyzw;\n"),
                  std::string::npos)
            << c.shader;
    }

    // Shader mode: one slot per component, the destination swizzle naming the channels, and
    // the operand size.
    PPDestination three = Dst(1, 0);
    three.components = 3;
    // Mask 0xB writes slots x, y and w, and swizzle 0x1B names the channels w, z, y, x. Slot z is
    // not written, which gives wz_x. Outside shader mode the swizzle is ignored and the mask
    // prints as xyw.
    PPDestination swizzled = Dst(1, 0, 0xB);
    swizzled.swizzle = 0x1B;
    swizzled.columns = 2;
    // Register 2 is element 1 of the array covering temporaries 1 to 3. Its own offset of -1
    // cancels that, so shader mode prints tmp1[adr1.z] with no number.
    PPDestination relative = Dst(1, 2);
    relative.relative = true;
    relative.addressRegister = 1;
    relative.addressComponent = 2;
    relative.offset = -1;
    PPDestination conditional = Dst(3, 0, 0x3);
    conditional.conditionTest = 7;
    conditional.conditionSwizzle = 0xFF;
    PPStreamBuilder b;
    b.SetAddressRegisters(2);
    for (int i = 0; i < 4; ++i)
    {
        b.AddTemporary();
    }
    b.AddTemporaryArray(1, 3);
    for (const PPDestination& d : {three, swizzled, relative, conditional})
    {
        b.AddInstruction(kMOV).Destination(d).Source(Src(0, 0));
    }
    const std::string text = List(b, kVS);
    EXPECT_NE(text.find("  MOV:4F tmp0.xyz:3, att0.xyzw;\n"
                        "  MOV:4F tmp0.wz_x:4:2, att0.xyzw;\n"
                        "  MOV:4F tmp1[adr1.z].xyzw, att0.xyzw;\n"
                        "  MOV:4F res0.xy__ (FL.wwww), att0.xyzw;\n"),
              std::string::npos)
        << text;
    // Outside shader mode a relative destination prints no address.
    EXPECT_EQ(Lines(b), "  MOV tmp0, att0;\n"
                        "  MOV tmp0.xyw, att0;\n"
                        "  MOV tmp2, att0;\n"
                        "  MOV res0.xy (FL.wwww), att0;\n");
}

TEST(ProgramListingInstructions, SourceOperands)
{
    PPSource negatedAbsolute = Src(0, 1);
    negatedAbsolute.negate = true;
    negatedAbsolute.absolute = true;
    // The component count shortens the swizzle in shader mode only: wzyx becomes wz with :2 after
    // it, while the other mode prints all four selectors.
    PPSource two = Src(1, 3, 0x1B);
    two.components = 2;
    // More than one column prints the size as components and then columns, hence :4:2.
    PPSource matrix = Src(0, 2);
    matrix.columns = 2;
    PPSource address = Src(4, 1);
    address.components = 1;
    const struct
    {
        PPSource source;
        const char* program;
        const char* shader;
    } cases[] = {
        {Src(1, 1, 0x00), "tmp1.x", "tmp1.xxxx"},
        {Src(1, 1, 0xFF), "tmp1.w", "tmp1.wwww"},
        {Src(1, 1, 0xE4), "tmp1", "tmp1.xyzw"},
        {Src(1, 1, 0x1B), "tmp1.wzyx", "tmp1.wzyx"},
        {Src(1, 1, 0x54), "tmp1.xyyy", "tmp1.xyyy"},
        {negatedAbsolute, "-|att1|", "-|att1.xyzw|"},
        {two, "tmp3.wzyx", "tmp3.wz:2"},
        {matrix, "att2", "att2.xyzw:4:2"},
        {Src(3, 4), "res4", "res4.xyzw"},
        {address, "adr1", "adr1:1"},
        {Src(5, 9, 0x00), ".x", ".xxxx"},
    };
    for (const auto& c : cases)
    {
        PPStreamBuilder b;
        b.SetAddressRegisters(2);
        for (int i = 0; i < 4; ++i)
        {
            b.AddTemporary();
        }
        b.AddInstruction(kMOV).Destination(Dst(3, 0)).Source(c.source);
        EXPECT_EQ(Lines(b), std::string("  MOV res0, ") + c.program + ";\n") << c.program;
        EXPECT_NE(List(b, kVS).find(std::string("  MOV:4F res0.xyzw, ") + c.shader + ";\n"),
                  std::string::npos)
            << c.shader;
    }
}

TEST(ProgramListingInstructions, RelativeSourcesAndArrays)
{
    // Parameter 5 lies at offset 1 of the array that starts at parameter 4.
    PPStreamBuilder b;
    for (uint16_t i = 0; i < 6; ++i)
    {
        b.AddParameter(PPParameter::Local(i));
    }
    // The two arguments are the first and last parameter, so the array holds 4 and 5 while prm3
    // stays a plain register.
    b.AddParameterArray(4, 5);
    // The printed offset is the register's place in the array plus the operand's own offset. For
    // parameter 5 that is 1 + 1 = 2, 1 - 1 = 0, which prints nothing, and 1 - 4 = -3.
    PPSource plus = Src(2, 5);
    plus.relative = true;
    plus.offset = 1;
    PPSource minus = plus;
    minus.offset = -1;
    PPSource below = plus;
    below.offset = -4;
    below.addressRegister = 1;
    below.addressComponent = 1;
    for (const PPSource& s : {plus, minus, Src(2, 5), below, Src(2, 4), Src(2, 3)})
    {
        b.AddInstruction(kMOV).Destination(Dst(1, 0)).Source(s);
    }
    const std::string text = List(b, kVP);
    EXPECT_NE(text.find("\n\n  MOV tmp0, prm4[adr0.x+2];\n"
                        "  MOV tmp0, prm4[adr0.x];\n"
                        "  MOV tmp0, prm4[1];\n"
                        "  MOV tmp0, prm4[adr1.y-3];\n"
                        "  MOV tmp0, prm4[0];\n"
                        "  MOV tmp0, prm3;\n"
                        "END\n"),
              std::string::npos)
        << text;

    // A register the reader refuses prints as its plain index: temporaries and parameters
    // beyond their declarations, and a relative one with only its own offset.
    PPStreamBuilder beyond;
    beyond.AddTemporary();
    beyond.AddTemporary();
    // Registers 0 and 1 form an array, so in the same lines tmp1 prints as tmp0[1] while 9 and
    // 40000 keep their numbers.
    beyond.AddTemporaryArray(0, 1);
    beyond.AddParameter(PPParameter::Local(0));
    beyond.AddParameter(PPParameter::Local(1));
    beyond.AddParameterArray(0, 1);
    // Parameter 7 isn't declared, so there is no array position to add, and the address shows the
    // operand's own 2.
    PPSource far = Src(2, 7);
    far.relative = true;
    far.offset = 2;
    beyond.AddInstruction(kMOV).Destination(Dst(1, 9)).Source(Src(1, 1)).Source(Src(1, 40000));
    beyond.AddInstruction(kMOV).Destination(Dst(1, 1)).Source(far).Source(Src(2, 1));
    const std::string shader = List(beyond, kVS);
    EXPECT_NE(shader.find("  MOV:4F tmp9.xyzw, tmp0[1].xyzw, tmp40000.xyzw;\n"
                          "  MOV:4F tmp0[1].xyzw, prm7[adr0.x+2].xyzw, prm0[1].xyzw;\n"),
              std::string::npos)
        << shader;
}

TEST(ProgramListingInstructions, SuffixesAndMarks)
{
    PPStreamBuilder b;
    // Precision 1, 2 and 3 print as R, H and X, and 4 prints nothing.
    b.AddInstruction(kMOV).Destination(Dst(1, 0)).Source(Src(1, 1)).Precision(1);
    b.AddInstruction(kMOV).Destination(Dst(1, 0)).Source(Src(1, 1)).Precision(2).UpdateCondition();
    b.AddInstruction(kMOV)
        .Destination(Dst(1, 0))
        .Source(Src(1, 1))
        .Precision(3)
        .UpdateCondition(true)
        .Saturate();
    b.AddInstruction(kMOV).Destination(Dst(1, 0)).Source(Src(1, 1)).Precision(4);
    // The main label goes on a line of its own before the instruction, placed like a branch label,
    // and appears in both modes.
    b.AddInstruction(kMOV).Destination(Dst(1, 0)).Source(Src(1, 1)).OffsetForm().MainEntry();
    // The first argument is the column count and the second the component count, printed in the
    // opposite order: :3:2I. A column count of 1 is left out, and type 7 has no letter, so the
    // next instruction shows just :2. Outside shader mode no shape is printed.
    b.AddInstruction(kMOV).Destination(Dst(1, 0)).Source(Src(1, 1)).Shape(2, 3, 2);
    b.AddInstruction(kMOV).Destination(Dst(1, 0)).Source(Src(1, 1)).Shape(1, 2, 7);
    EXPECT_EQ(Lines(b), "  MOVR tmp0, tmp1;\n"
                        "  MOVHC tmp0, tmp1;\n"
                        "  MOVXC1_SAT tmp0, tmp1;\n"
                        "  MOV tmp0, tmp1;\n"
                        "main:\n"
                        "  MOV OFFSET tmp0, tmp1;\n"
                        "  MOV tmp0, tmp1;\n"
                        "  MOV tmp0, tmp1;\n");
    const std::string shader = List(b, kVS);
    EXPECT_NE(shader.find("  MOVR:4F tmp0.xyzw, tmp1.xyzw;\n"
                          "  MOVHC:4F tmp0.xyzw, tmp1.xyzw;\n"
                          "  MOVXC1_SAT:4F tmp0.xyzw, tmp1.xyzw;\n"
                          "  MOV:4F tmp0.xyzw, tmp1.xyzw;\n"
                          "main:\n"
                          "  MOV OFFSET:4F tmp0.xyzw, tmp1.xyzw;\n"
                          "  MOV:3:2I tmp0.xyzw, tmp1.xyzw;\n"
                          "  MOV:2 tmp0.xyzw, tmp1.xyzw;\n"),
              std::string::npos)
        << shader;
}

TEST(ProgramListingInstructions, SwizzleAndAddressLoads)
{
    PPStreamBuilder b;
    // Selectors 0 to 3 pick a component and 4 to 7 its negation, so 3 is w and 7 is -w. Then 8 is
    // 1, 9 is 0, 10 is -1, and 11 prints as nothing but keeps its comma.
    b.AddInstruction(kSWZ).Destination(Dst(1, 1)).Source(Src(0, 0)).ExtendedSwizzle(3, 7, 10, 11);
    // Without the selector word the source is left out too, although its own word is present.
    b.AddInstruction(kSWZ).Destination(Dst(1, 1)).Source(Src(0, 0)).Saturate();
    b.AddInstruction(kARL).Destination(Dst(4, 1, 0x3)).Source(Src(2, 0, 0x00));
    b.AddInstruction(kARL).Destination(Dst(4, 0)).Source(Src(2, 0));
    EXPECT_EQ(Lines(b), "  SWZ tmp1, att0, w,-w,-1,;\n"
                        "  SWZ_SAT tmp1;\n"
                        "  ARL adr1.xy, prm0.x;\n"
                        "  ARL adr0, prm0;\n");
    // In shader mode the load's mask follows the component count; SWZ's selectors take the
    // operand size.
    PPStreamBuilder s;
    // The mask asks for x and y, but a single component cuts it to x. An address load also leaves
    // out the :1 that other destinations would show.
    PPDestination one = Dst(4, 0, 0x3);
    one.components = 1;
    PPDestination three = Dst(4, 0, 0x7);
    three.components = 3;
    PPSource two = Src(1, 0);
    two.components = 2;
    s.AddInstruction(kARL).Destination(one).Source(Src(1, 0)).Shape(1, 1, 2);
    s.AddInstruction(kARL).Destination(three).Source(Src(1, 0)).Shape(1, 1, 2);
    // The source register prints without its own swizzle, and its size moves behind the selectors,
    // giving 0:2 at the end.
    s.AddInstruction(kSWZ).Destination(Dst(1, 1)).Source(two).ExtendedSwizzle(0, 4, 8, 9);
    const std::string text = List(s, kVS);
    EXPECT_NE(text.find("  ARL:1I adr0.x, tmp0.xyzw;\n"
                        "  ARL:1I adr0.xyz, tmp0.xyzw;\n"
                        "  SWZ:4F tmp1.xyzw, tmp0, x,-x,1,0:2;\n"),
              std::string::npos)
        << text;
}

TEST(ProgramListingInstructions, TextureOperands)
{
    PPStreamBuilder b;
    // The first argument is the texture target and the second the unit: 3 prints as 2D, 2 as RECT
    // and 13 as BUFFER. Target 14 has no name, so the text after the last comma stays empty.
    b.AddInstruction(kTEX).Destination(Dst(1, 0)).Source(Src(0, 1)).Texture(3, 2).Saturate();
    b.AddInstruction(kTEX).Destination(Dst(1, 0)).Texture(2, 5);
    b.AddInstruction(kTXD)
        .Destination(Dst(1, 0))
        .Source(Src(0, 1))
        .Source(Src(0, 2))
        .Source(Src(0, 3))
        .Texture(13, 31);
    b.AddInstruction(kTEX).Destination(Dst(1, 0)).Source(Src(0, 1)).Texture(14, 1);
    // With no texture word neither the unit nor the target is printed, and the line ends after the
    // destination.
    b.AddInstruction(kTEX).Destination(Dst(1, 0));
    EXPECT_EQ(Lines(b), "  TEX_SAT tmp0, att1, texture[2], 2D;\n"
                        "  TEX tmp0, texture[5], RECT;\n"
                        "  TXD tmp0, att1, att2, att3, texture[31], BUFFER;\n"
                        "  TEX tmp0, att1, texture[1], ;\n"
                        "  TEX tmp0;\n");

    // In shader mode the unit is the sampler source and the target the word after it; a
    // texture instruction without the sampler word lacks the target word and lists no unit.
    PPStreamBuilder s;
    s.AddParameter(PPParameter::Indexed(21, 0));
    // The sampler parameter is the second source, and it prints inside texture[...] in place of a
    // unit number.
    s.AddInstruction(kTEX)
        .Destination(Dst(1, 0))
        .Source(Src(0, 1))
        .Source(Src(2, 0))
        .Texture(8)
        .SamplerParameter();
    s.AddInstruction(kTEX).Destination(Dst(1, 0)).Source(Src(0, 1)).Texture(3, 2);
    const std::string text = List(s, kVS);
    EXPECT_NE(text.find("  TEX:4F tmp0.xyzw, att1.xyzw, texture[prm0.xyzw], SHADOWCUBE;\n"
                        "  TEX:4F tmp0.xyzw, att1.xyzw;\n"),
              std::string::npos)
        << text;
}

TEST(ProgramListingInstructions, EveryInstructionAdvancesByItsWords)
{
    // An opcode above 135 prints its placeholder and no operands; the walk still steps over
    // its seven words, so the next line is the next instruction.
    PPStreamBuilder b;
    PPInstruction& unknown = b.AddInstruction(200).Destination(Dst(1, 0));
    for (int i = 0; i < 7; ++i)
    {
        unknown.Source(Src(1, 1));
    }
    // The OFFSET mark is printed for an unknown opcode too, since it doesn't depend on the operand
    // group.
    b.AddInstruction(255).Word(0).OffsetForm();
    b.AddInstruction(kMOV).Destination(Dst(1, 0)).Source(Src(1, 1));
    EXPECT_EQ(Lines(b), "  UNKNOWN_200;\n  UNKNOWN_255 OFFSET;\n  MOV tmp0, tmp1;\n");

    // Operands an instruction does not carry are left out with those after them; an ADD with
    // seven words prints only its two sources and steps over the rest.
    PPStreamBuilder short_;
    short_.AddInstruction(63).Destination(Dst(1, 0)).Source(Src(1, 1));
    short_.AddInstruction(31).Destination(Dst(1, 0));
    PPInstruction& wide = short_.AddInstruction(31).Destination(Dst(1, 0));
    for (int i = 0; i < 7; ++i)
    {
        // Different indices show which sources are printed: tmp0 and tmp1 are the first two, and
        // the other five are passed over.
        wide.Source(Src(1, static_cast<uint16_t>(i)));
    }
    short_.AddInstruction(kSWZ).Destination(Dst(1, 0)).Source(Src(1, 1));
    // A LOOP without its operand still opens a block, so ENDLOOP is needed to bring the last MOV
    // back to two blanks.
    short_.AddInstruction(kLOOP);
    short_.AddInstruction(kENDLOOP);
    short_.AddInstruction(kMOV).Destination(Dst(1, 0)).Source(Src(1, 1));
    EXPECT_EQ(Lines(short_), "  MAD tmp0, tmp1;\n"
                             "  ADD tmp0;\n"
                             "  ADD tmp0, tmp0, tmp1;\n"
                             "  SWZ tmp0;\n"
                             "  LOOP;\n"
                             "  ENDLOOP;\n"
                             "  MOV tmp0, tmp1;\n");
}
} // namespace
