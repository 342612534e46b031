// g575_listingTest.cpp: the program listing's frame and declarations: the ten-line example,
// header lines and section separators per target, options, address registers, temporary
// statements and arrays, attribute, parameter and output bindings, literals, the text buffer's
// growth, refused streams, allocation failures and the plug-in's exported entry.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/program/g575_listing.h"
#include "Platform/Host/PPStreamBuilder.h"
#include "support/AllocFailure.h"
#include "support/ProgramListing.h"
#include "support/PluginFixture.h"
#include "tools/programs/SamplePrograms.h"
#include "tSTD/Alloc.h"

namespace
{
using namespace PlatformHost;
using gfxtest::kFP;
using gfxtest::kFS;
using gfxtest::kGS;
using gfxtest::kVP;
using gfxtest::kVS;
using gfxtest::List;

// Builds small program streams with PPStreamBuilder, lists them for one of five targets through
// List and compares the text with the exact listing expected, so a change of a single space or
// empty line in the format shows up here. The tests follow the order of a listing: header,
// options, address registers, temporaries, attributes, parameters, outputs, instructions, END. The
// later ones leave List aside and call glrHideousPPHack with a built image and its byte count; the
// text it returns belongs to the caller, who has to free it. G575ListingText, the growing buffer,
// is also driven alone, with Start first, then appends, then Finish, which hands the buffer over.
TEST(ProgramListing, TheTenLineExample)
{
    // A program target prints operands in their short form: the plain prm0 and att0 have no
    // swizzle, and a destination that writes x alone becomes res0.x. The same instruction reads
    // res0.x___, prm0.xyzw, att0.xyzw in shader mode, as the next test shows.
    EXPECT_EQ(List(gfxprograms::TenLineExample(), kVP), "!!ARBvp1.0\n"
                                                        "OPTION ARB_position_invariant;\n"
                                                        "TEMP tmp0, tmp1;\n"
                                                        "ATTRIB att0 = vertex.position;\n"
                                                        "PARAM prm0 = state.matrix.mvp.row[0];\n"
                                                        "\n"
                                                        "OUTPUT res0 = result.position;\n"
                                                        "\n"
                                                        "  DP4 res0.x, prm0, att0;\n"
                                                        "END\n");
}

TEST(ProgramListing, HeaderLinesAndEmptySectionsPerTarget)
{
    const PPStreamBuilder empty;
    // With nothing declared, the one empty line comes from a different place in each mode: for
    // program targets it is the outputs' separator, for shader targets it follows the header.
    EXPECT_EQ(List(empty, kVP), "!!ARBvp1.0\n\nEND\n");
    EXPECT_EQ(List(empty, kFP), "!!ARBfp1.0\n\nEND\n");
    EXPECT_EQ(List(empty, kVS), "!!ARBvertexshader\n\nEND\n");
    EXPECT_EQ(List(empty, kFS), "!!ARBfragmentshader\n\nEND\n");
    EXPECT_EQ(List(empty, kGS), "!!EXTgeometryshader\n\nEND\n");
    // A target value without a header of its own does not make the listing fail; the error text
    // takes the header's place and the rest is written as usual.
    EXPECT_EQ(List(empty, 0x1234), "Unknown Target (error)\n\nEND\n");

    // Shader mode separates every non-empty section by an empty line; the outputs' separator
    // is also written with no outputs outside shader mode, the parameters' in every mode.
    PPStreamBuilder all = gfxprograms::TenLineExample();
    // The ten-line example has no address registers. Adding two makes every declaration section
    // non-empty, so each separator can be seen.
    all.SetAddressRegisters(2);
    // The suffix :4F stands for four components of type 0 at precision 0. It appears on
    // declarations and on the opcode in shader mode and nowhere in program mode.
    EXPECT_EQ(List(all, kVS), "!!ARBvertexshader\n"
                              "\n"
                              "OPTION ARB_position_invariant;\n"
                              "\n"
                              "ADDRESS adr0, adr1;\n"
                              "\n"
                              "TEMP tmp0:4F, tmp1:4F;\n"
                              "\n"
                              "ATTRIB att0:4F = vertex.position;\n"
                              "\n"
                              "PARAM prm0:4F = state.matrix.mvp.row[0];\n"
                              "\n"
                              "OUTPUT res0:4F = result.position;\n"
                              "\n"
                              "  DP4:4F res0.x___, prm0.xyzw, att0.xyzw;\n"
                              "END\n");
    // Both program-mode listings below share this text except for the attribute binding, marked by
    // %s. The mark is found and replaced as plain text; nothing formats this string.
    const std::string program = "OPTION ARB_position_invariant;\n"
                                "ADDRESS adr0, adr1;\n"
                                "TEMP tmp0, tmp1;\n"
                                "ATTRIB att0%s;\n"
                                "PARAM prm0 = state.matrix.mvp.row[0];\n"
                                "\n"
                                "OUTPUT res0 = result.position;\n"
                                "\n"
                                "  DP4 res0.x, prm0, att0;\n"
                                "END\n";
    auto with = [&](const char* attribute)
    {
        // Works on a copy, so program keeps its mark for the next call. The 2 is the length of
        // "%s".
        std::string text = program;
        return text.replace(text.find("%s"), 2, attribute);
    };
    // The argument brings its own " = " because the unknown target leaves that out along with the
    // prefix: there the line reads "ATTRIB att0position;".
    EXPECT_EQ(List(all, kVP), "!!ARBvp1.0\n" + with(" = vertex.position"));
    // An unknown target lists as a program target, attributes without their prefix.
    EXPECT_EQ(List(all, 7), "Unknown Target (error)\n" + with("position"));
}

TEST(ProgramListing, OptionNames)
{
    // The position in this array is the option code. An empty name means the code has none, and
    // the statement is still written, as "OPTION ;".
    const char* const names[] = {"ARB_position_invariant",
                                 "ARB_fog_exp",
                                 "ARB_fog_exp2",
                                 "ARB_fog_linear",
                                 "ARB_precision_hint_fastest",
                                 "ARB_precision_hint_nicest",
                                 "QUORL_fog_signed",
                                 "",
                                 "NV_fragment_program",
                                 "NV_fragment_program2",
                                 "NV_vertex_program2",
                                 "NV_vertex_program3",
                                 "ARB_draw_buffers",
                                 "ARB_fragment_program_shadow",
                                 "",
                                 ""};
    PPStreamBuilder b;
    std::string expected = "!!ARBfp1.0\n";
    for (uint8_t code = 0; code < 16; ++code)
    {
        // The last pass sends 255 in place of 15, so a code far beyond the table is covered too.
        // It has to list like the nameless codes 7 and 14, which is why names[15] is empty.
        b.AddOption(code == 15 ? 255 : code);
        expected += std::string("OPTION ") + names[code] + ";\n";
    }
    // Options keep the order in which they were added, and outside shader mode no empty line
    // follows them; the one before END is the outputs' separator.
    EXPECT_EQ(List(b, kFP), expected + "\nEND\n");
}

TEST(ProgramListing, TemporaryStatementsFollowPrecision)
{
    // A change of precision closes the statement. Temporary 0 has the default precision 0 and no
    // keyword before TEMP, temporary 1 has precision 1 and opens a LONG TEMP statement.
    PPStreamBuilder b;
    b.AddTemporary();
    PPDeclaration longTemporary;
    longTemporary.precision = 1;
    b.AddTemporary(longTemporary);
    EXPECT_EQ(List(b, kVP), "!!ARBvp1.0\nTEMP tmp0;\nLONG TEMP tmp1;\n\nEND\n");

    // Runs of one precision share a statement; precisions 4 to 7 have no keyword. In shader
    // mode the suffix carries the count, type and precision digits.
    PPStreamBuilder mixed;
    // The two arrays are read side by side. Temporaries 0 and 1 differ in type but share precision
    // 2, so they stay in one SHORT TEMP statement: precision alone splits statements, type does
    // not.
    const uint8_t precisions[] = {2, 2, 3, 5, 0};
    const uint8_t types[] = {0, 2, 3, 4, 1};
    for (int i = 0; i < 5; ++i)
    {
        PPDeclaration d;
        d.precision = precisions[i];
        d.type = types[i];
        // Gives 1, 2, 3, 4 and again 1 components, so each count shows up in a suffix.
        d.components = static_cast<uint8_t>(i % 4 + 1);
        mixed.AddTemporary(d);
    }
    EXPECT_EQ(List(mixed, kVP),
              "!!ARBvp1.0\nSHORT TEMP tmp0, tmp1;\n12BIT TEMP tmp2;\ntmp3;\nTEMP tmp4;\n\nEND\n");
    // Temporary 1 has two components, type 2 and precision 2, which makes :2I16. The types 0 to 4
    // print as F, X, I, B and U; precision 2 adds 16, precision 3 adds 12, and precisions 0 and 5
    // add no digits, as in :1X and :4U.
    EXPECT_EQ(List(mixed, kFS), "!!ARBfragmentshader\n\n"
                                "SHORT TEMP tmp0:1F16, tmp1:2I16;\n"
                                "12BIT TEMP tmp2:3B12;\n"
                                "tmp3:4U;\n"
                                "TEMP tmp4:1X;\n"
                                "\nEND\n");
}

TEST(ProgramListing, TemporaryArraysInShaderMode)
{
    // Five plain temporaries, 1 to 3 an array; an operand naming temporary 2 is element 1 of
    // the array at 1.
    PPStreamBuilder b;
    for (int i = 0; i < 5; ++i)
    {
        b.AddTemporary();
    }
    // Both bounds are inclusive, so 1 to 3 is an array of three, declared as tmp1[3] under the
    // number of its first temporary.
    b.AddTemporaryArray(1, 3);
    // Opcode 0 lists as MOV. The operands name registers by their number in the stream, and the
    // listing turns temporary 2 into tmp1[1] by subtracting the array's first number, 2 - 1 = 1.
    // Temporary 4 lies behind the array and keeps its own number instead of being renumbered to
    // follow tmp1.
    b.AddInstruction(0).Destination(PPDestination::Of(1, 4)).Source(PPSource::Of(1, 2));
    EXPECT_EQ(List(b, kVS), "!!ARBvertexshader\n\n"
                            "TEMP tmp0:4F, tmp1[3]:4F, tmp4:4F;\n"
                            "\n"
                            "  MOV:4F tmp4.xyzw, tmp1[1].xyzw;\n"
                            "END\n");
    // Outside shader mode temporaries have no map: plain numbers, no arrays.
    EXPECT_EQ(List(b, kVP), "!!ARBvp1.0\n"
                            "TEMP tmp0, tmp1, tmp2, tmp3, tmp4;\n"
                            "\n"
                            "  MOV tmp4, tmp2;\n"
                            "END\n");

    // A single-register array, an array at the end, and ranges the reader refuses (reversed,
    // past the temporaries) or that start inside an open array.
    PPStreamBuilder edges;
    for (int i = 0; i < 6; ++i)
    {
        edges.AddTemporary();
    }
    // Of these five ranges two take effect. 0 to 0 gives tmp0[1], 3 to 2 is reversed, 2 to 9 runs
    // past the six temporaries, 3 to 5 gives tmp3[3], and 4 to 5 starts inside that array. A range
    // that is dropped leaves its temporaries plain, here tmp1 and tmp2, and does not stop the
    // listing.
    edges.AddTemporaryArray(0, 0);
    edges.AddTemporaryArray(3, 2);
    edges.AddTemporaryArray(2, 9);
    edges.AddTemporaryArray(3, 5);
    edges.AddTemporaryArray(4, 5);
    EXPECT_EQ(List(edges, kVS), "!!ARBvertexshader\n\n"
                                "TEMP tmp0[1]:4F, tmp1:4F, tmp2:4F, tmp3[3]:4F;\n"
                                "\n"
                                "END\n");
}

TEST(ProgramListing, AttributeBindings)
{
    struct Case
    {
        PPAttribute attribute;
        uint32_t target;
        const char* line;
    };
    // Sets index 3 and generic index 300 for every kind, so a binding that takes no index proves
    // that it ignores them. Kind 16 printing generic[300] while kind 9 prints attrib[3] shows that
    // the two read different fields; 300 also would not fit in one byte.
    auto of = [](uint8_t kind)
    {
        PPAttribute a;
        a.kind = kind;
        a.index = 3;
        a.genericIndex = 300;
        return a;
    };
    // Face and property together make the binding: backFace selects back or front, and property 2
    // is specular, 4 is shininess.
    PPAttribute material = of(10);
    material.index = 0;
    material.backFace = true;
    material.materialProperty = 2;
    PPAttribute front = of(10);
    front.index = 0;
    front.materialProperty = 4;
    // Property 5 is the first without a name here, so the binding ends after the dot.
    PPAttribute noProperty = front;
    noProperty.materialProperty = 5;
    // Sets all three interpolation flags at once to fix their order in the line: CENTROID,
    // NONPERSPECTIVE, FLAT, all before ATTRIB.
    PPAttribute flags = of(1);
    flags.centroid = true;
    flags.noPerspective = true;
    flags.flat = true;
    // Declares two components of type 4 at precision 1, listed as :2U32 in shader mode.
    PPAttribute sized = of(7);
    sized.declaration.components = 2;
    sized.declaration.type = 4;
    sized.declaration.precision = 1;
    // The target decides the word before the dot: vertex for kVP, fragment for kFP and kFS,
    // geometry for kGS. Kind 18 lies behind the last named kind and leaves nothing after the dot.
    const Case cases[] = {
        {of(1), kVP, "ATTRIB att0 = vertex.position;"},
        {of(2), kVP, "ATTRIB att0 = vertex.color.primary;"},
        {of(3), kVP, "ATTRIB att0 = vertex.color.secondary;"},
        {of(4), kVP, "ATTRIB att0 = vertex.normal;"},
        {of(5), kVP, "ATTRIB att0 = vertex.fogcoord;"},
        {of(6), kVP, "ATTRIB att0 = vertex.weight[3];"},
        {of(7), kFP, "ATTRIB att0 = fragment.texcoord[3];"},
        {of(8), kVP, "ATTRIB att0 = vertex.matrixindex[3];"},
        {of(9), kVP, "ATTRIB att0 = vertex.attrib[3];"},
        {material, kVP, "ATTRIB att0 = vertex.material.back.specular;"},
        {front, kVP, "ATTRIB att0 = vertex.material.front.shininess;"},
        {noProperty, kVP, "ATTRIB att0 = vertex.material.front.;"},
        {of(11), kFP, "ATTRIB att0 = fragment.facing;"},
        {of(12), kFP, "ATTRIB att0 = fragment.pointCoord;"},
        {of(13), kVP, "ATTRIB att0 = vertex.clipVertex;"},
        {of(14), kVP, "ATTRIB att0 = vertex.pointsize;"},
        {of(15), kGS, "ATTRIB att0:4F = geometry.primitiveid;"},
        {of(16), kVP, "ATTRIB att0 = vertex.generic[300];"},
        {of(17), kVP, "ATTRIB att0 = vertex.vertexid;"},
        {of(18), kVP, "ATTRIB att0 = vertex.;"},
        {flags, kFP, "CENTROID NONPERSPECTIVE FLAT ATTRIB att0 = fragment.position;"},
        {sized, kFS, "ATTRIB att0:2U32 = fragment.texcoord[3];"},
    };
    for (const Case& c : cases)
    {
        PPStreamBuilder b;
        b.AddAttribute(c.attribute);
        const std::string text = List(b, c.target);
        // Looks for the whole line, with a line break on both sides, so the cases need not spell
        // out the header and separators that differ between targets. A keyword or suffix too many
        // still fails the match.
        EXPECT_NE(text.find(std::string("\n") + c.line + "\n"), std::string::npos)
            << c.line << " in\n"
            << text;
    }

    // An unused attribute word prints nothing but takes its number.
    PPStreamBuilder b;
    b.AddAttribute(of(0));
    b.AddAttribute(of(1));
    EXPECT_EQ(List(b, kVP), "!!ARBvp1.0\nATTRIB att1 = vertex.position;\n\nEND\n");
}

TEST(ProgramListing, ParameterBindings)
{
    // Writes bytes 4 and 5 directly; for kind 2 they are the two indices of program.bindable,
    // first byte 4, then byte 5.
    auto raw = [](uint8_t kind, uint8_t byte4, uint8_t byte5)
    {
        PPParameter p = PPParameter::OfKind(kind);
        p.byte4 = byte4;
        p.byte5 = byte5;
        return p;
    };
    // Many groups have a case one past their last named property, which leaves the binding open
    // after the dot: light property 9 is spotcutoff, 10 prints "state.light[2].". The arguments of
    // MatrixRow are index, modifier, row and matrix, so (1, 2, 0, 2) is matrix 2 (color) with
    // index 1, modifier 2 (inverse) and row 0. Matrix 0 (mvp) and matrix 1 (projection) print no
    // index, and modifier 0 prints no word.
    const struct
    {
        PPParameter parameter;
        const char* binding;
    } cases[] = {
        {PPParameter::Local(5), "program.local[5]"},
        {PPParameter::Local(0x3FFF), "program.local[16383]"},
        {raw(2, 2, 7), "program.bindable[2][7]"},
        {PPParameter::Environment(9), "program.env[9]"},
        {PPParameter::Light(1, 4), "state.light[1].spot.direction"},
        {PPParameter::Light(2, 9), "state.light[2].spotcutoff"},
        {PPParameter::Light(2, 10), "state.light[2]."},
        {PPParameter::LightProduct(0, true, 1), "state.lightprod[0].back.diffuse"},
        {PPParameter::LightProduct(6, false, 3), "state.lightprod[6].front."},
        {PPParameter::Material(true, 4), "state.material.back.shininess"},
        {PPParameter::Material(false, 5), "state.lightmodel.front.scenecolor"},
        {PPParameter::Material(false, 6), "state.material.front."},
        {PPParameter::OfKind(7), "state.lightmodel.ambient"},
        {PPParameter::TexGen(true, 2, 3), "state.texgen[2].eye.q"},
        {PPParameter::TexGen(false, 31, 0), "state.texgen[31].object.s"},
        {PPParameter::TexGen(false, 1, 4), "state.texgen[1].object."},
        {PPParameter::TexEnvColor(4), "state.texenv[4].color"},
        {PPParameter::ClipPlane(3), "state.clip[3].plane"},
        {PPParameter::OfKind(12), "state.fog.color"},
        {PPParameter::OfKind(13), "state.fog.params"},
        {PPParameter::OfKind(14), "state.point.size"},
        {PPParameter::OfKind(15), "state.point.attenuation"},
        {PPParameter::OfKind(16), "state.depth.range"},
        {PPParameter::MatrixRow(0, 0, 2, 0), "state.matrix.mvp.row[2]"},
        {PPParameter::MatrixRow(0, 1, 3, 1), "state.matrix.projection.transpose.row[3]"},
        {PPParameter::MatrixRow(1, 2, 0, 2), "state.matrix.color[1].inverse.row[0]"},
        {PPParameter::MatrixRow(2, 3, 1, 3), "state.matrix.modelview[2].invtrans.row[1]"},
        {PPParameter::MatrixRow(7, 0, 0, 4), "state.matrix.texture[7].row[0]"},
        {PPParameter::MatrixRow(3, 0, 0, 5), "state.matrix.program[3].row[0]"},
        {PPParameter::MatrixRow(9, 0, 0, 6), "state.matrix.palette[9].row[0]"},
        {PPParameter::MatrixRow(9, 2, 1, 7), "state.matrix.inverse.row[1]"},
        {PPParameter::OfKind(19), "state.normalscale"},
        {PPParameter::OfKind(20), "state.verticesIn"},
        {PPParameter::Generic(12, 1), "state.generic[12]"},
        {PPParameter::OfKind(25), "state."},
    };
    for (const auto& c : cases)
    {
        PPStreamBuilder b;
        b.AddParameter(c.parameter);
        // Two empty lines precede END here: the parameters' separator, then the outputs'
        // separator, which program targets write even when there are no outputs.
        EXPECT_EQ(List(b, kVP),
                  std::string("!!ARBvp1.0\nPARAM prm0 = ") + c.binding + ";\n\n\nEND\n")
            << c.binding;
    }
}

TEST(ProgramListing, LiteralsByType)
{
    PPStreamBuilder b;
    // Takes floats and adds the parameter itself, with the default type 0. The lambda below adds
    // raw 32-bit words, which its parameter then refers to by literal number.
    b.AddLiteralParameter(1.0f, 0.5f, 0.0f, -2.0f);
    // The four words have no type of their own in the pool; the parameter's declared type decides
    // how they print. The word 0xFFFFFFFF is -1 under type 2 and 4294967295 under type 4.
    auto literal = [&](uint8_t type, uint32_t x, uint32_t y, uint32_t z, uint32_t w)
    {
        PPParameter p = PPParameter::OfKind(18);
        p.literal = static_cast<uint16_t>(b.AddLiteral(x, y, z, w));
        p.declaration.type = type;
        b.AddParameter(p);
    };
    literal(1, 1, 2, 3, 4);
    // 0x80000000 is the smallest signed 32-bit value, so this also checks that the sign and all
    // ten digits of -2147483648 are written.
    literal(2, 0xFFFFFFFF, 2, 3, 0x80000000);
    literal(3, 7, 0x7FFFFFFF, 0, 5);
    literal(4, 0xFFFFFFFF, 0, 1, 2);
    // Type 5 has no literal format. The statement keeps its frame and number, with nothing between
    // the equals sign and the semicolon.
    literal(5, 1, 2, 3, 4);
    // A literal number beyond the pool, at the end of the stream, prints nothing.
    PPParameter outside = PPParameter::OfKind(18);
    outside.literal = 0xFFFF;
    b.AddParameter(outside);
    EXPECT_EQ(List(b, kVP), "!!ARBvp1.0\n"
                            "PARAM prm0 = {1.0, 0.5, 0.0, -2.0};\n"
                            "PARAM prm1 = {-- Fixed constant data not currently supported --};\n"
                            "PARAM prm2 = {-1, 2, 3, -2147483648};\n"
                            "PARAM prm3 = {7, 2147483647, 0, 5};\n"
                            "PARAM prm4 = {4294967295, 0, 1, 2};\n"
                            "PARAM prm5 = ;\n"
                            "PARAM prm6 = ;\n"
                            "\n\nEND\n");
}

TEST(ProgramListing, ParameterArrays)
{
    // Two plain parameters, then an array of two matrix rows; a parameter of kind 0 between
    // takes no line and no map entry.
    PPStreamBuilder b;
    // The parameters get the numbers 0 to 5 in the order they are added. The unused one is number
    // 4, which is why the one after it is still listed as prm5.
    b.AddParameter(PPParameter::OfKind(12));
    b.AddParameter(PPParameter::OfKind(13));
    b.AddParameter(PPParameter::MatrixRow(0, 0, 0, 0));
    b.AddParameter(PPParameter::MatrixRow(0, 0, 1, 0));
    b.AddParameter(PPParameter::OfKind(0));
    b.AddParameter(PPParameter::OfKind(16));
    // First and last number, both inclusive: 2 to 3 makes prm2[2], and 5 to 5 makes an array of
    // one, which still gets brackets and braces.
    b.AddParameterArray(2, 3);
    b.AddParameterArray(5, 5);
    EXPECT_EQ(List(b, kVP), "!!ARBvp1.0\n"
                            "PARAM prm0 = state.fog.color;\n"
                            "PARAM prm1 = state.fog.params;\n"
                            "PARAM prm2[2] = {\n"
                            "    state.matrix.mvp.row[0],\n"
                            "    state.matrix.mvp.row[1]\n"
                            "};\n"
                            "PARAM prm5[1] = {\n"
                            "    state.depth.range\n"
                            "};\n"
                            "\n\nEND\n");
    // In shader mode the suffix follows the array size and stands once for the whole array. One
    // empty line less precedes END, because the outputs' separator is left out when there are no
    // outputs.
    EXPECT_EQ(List(b, kVS), "!!ARBvertexshader\n\n"
                            "PARAM prm0:4F = state.fog.color;\n"
                            "PARAM prm1:4F = state.fog.params;\n"
                            "PARAM prm2[2]:4F = {\n"
                            "    state.matrix.mvp.row[0],\n"
                            "    state.matrix.mvp.row[1]\n"
                            "};\n"
                            "PARAM prm5[1]:4F = {\n"
                            "    state.depth.range\n"
                            "};\n"
                            "\nEND\n");

    // An array whose last parameter is unused closes after the last parameter it has.
    PPStreamBuilder open;
    open.AddParameter(PPParameter::OfKind(12));
    open.AddParameter(PPParameter::OfKind(13));
    open.AddParameter(PPParameter::OfKind(0));
    // The range covers three parameters, but the size in brackets counts the two that are listed,
    // and no comma follows the second one.
    open.AddParameterArray(0, 2);
    EXPECT_EQ(List(open, kVP), "!!ARBvp1.0\n"
                               "PARAM prm0[2] = {\n"
                               "    state.fog.color,\n"
                               "    state.fog.params\n"
                               "};\n"
                               "\n\nEND\n");
}

TEST(ProgramListing, OutputBindings)
{
    // Byte 4 holds the index (bits 0-4), or the face (bit 0) and the draw buffer (bits 1-3).
    auto of = [](uint8_t kind)
    {
        PPOutput o;
        o.kind = kind;
        o.genericIndex = 7;
        return o;
    };
    PPOutput indexed = of(6);
    indexed.index = 5;
    PPOutput attrib = of(9);
    attrib.index = 5;
    // Used with three targets below, since the face matters in some of them only: kVP and kVS
    // print back.primary, kFP prints a plain result.color.
    PPOutput back = of(4);
    back.backFace = true;
    // For the fragment targets a draw buffer other than 0 becomes an index, here result.color[3];
    // draw buffer 0 lists without one.
    PPOutput buffer = of(4);
    buffer.drawBuffer = 3;
    PPOutput invariant = of(1);
    invariant.invariant = true;
    // The precision shows up as a keyword before OUTPUT in both modes. Shader mode repeats it as
    // digits in the suffix, so precision 2 gives SHORT OUTPUT and :4F16 in one line.
    PPOutput longOutput = of(7);
    longOutput.declaration.precision = 1;
    PPOutput shortOutput = of(7);
    shortOutput.declaration.precision = 2;
    PPOutput noKeyword = of(7);
    noKeyword.declaration.precision = 3;
    PPOutput backSecondary = of(5);
    backSecondary.backFace = true;
    // The color kinds 4 and 5 depend on the target. Kind 4 names a face and primary for kVP, kVS
    // and kGS. Kind 5 names a face and secondary for kVP and kVS, but prints just result.color for
    // kGS and kFP. Kind 13 has no binding and leaves the right side empty.
    const struct
    {
        PPOutput output;
        uint32_t target;
        const char* line;
    } cases[] = {
        {of(1), kVP, "OUTPUT res0 = result.position;"},
        {invariant, kVP, "INVARIANT OUTPUT res0 = result.position;"},
        {of(2), kVP, "OUTPUT res0 = result.fogcoord;"},
        {of(3), kVP, "OUTPUT res0 = result.pointsize;"},
        {back, kVP, "OUTPUT res0 = result.color.back.primary;"},
        {back, kVS, "OUTPUT res0:4F = result.color.back.primary;"},
        {of(4), kGS, "OUTPUT res0:4F = result.color.front.primary;"},
        {buffer, kFP, "OUTPUT res0 = result.color[3];"},
        {buffer, kFS, "OUTPUT res0:4F = result.color[3];"},
        {back, kFP, "OUTPUT res0 = result.color;"},
        {backSecondary, kVP, "OUTPUT res0 = result.color.back.secondary;"},
        {of(5), kVS, "OUTPUT res0:4F = result.color.front.secondary;"},
        {of(5), kGS, "OUTPUT res0:4F = result.color;"},
        {of(5), kFP, "OUTPUT res0 = result.color;"},
        {indexed, kVP, "OUTPUT res0 = result.texcoord[5];"},
        {longOutput, kFP, "LONG OUTPUT res0 = result.depth;"},
        {shortOutput, kFS, "SHORT OUTPUT res0:4F16 = result.depth;"},
        {noKeyword, kFP, "0 = result.depth;"},
        {of(8), kVP, "OUTPUT res0 = result.clipVertex;"},
        {attrib, kVP, "OUTPUT res0 = result.attrib[5];"},
        {of(10), kGS, "OUTPUT res0:4F = result.primitiveid;"},
        {of(11), kGS, "OUTPUT res0:4F = result.layer;"},
        {of(12), kVS, "OUTPUT res0:4F = result.generic[7];"},
        {of(13), kVP, "OUTPUT res0 = ;"},
    };
    for (const auto& c : cases)
    {
        PPStreamBuilder b;
        b.AddOutput(c.output);
        // The shader headers include the empty line that sets off the first section. The last
        // branch stands for kGS, the one target left among the cases, so a case with a further
        // target needs a branch of its own here.
        const std::string header = c.target == kVP   ? "!!ARBvp1.0\n"
                                   : c.target == kFP ? "!!ARBfp1.0\n"
                                   : c.target == kVS ? "!!ARBvertexshader\n\n"
                                   : c.target == kFS ? "!!ARBfragmentshader\n\n"
                                                     : "!!EXTgeometryshader\n\n";
        EXPECT_EQ(List(b, c.target), header + c.line + "\n\nEND\n") << c.line;
    }
    // Unused outputs take their number.
    PPStreamBuilder b;
    b.AddOutput(of(0));
    b.AddOutput(of(1));
    EXPECT_EQ(List(b, kVP), "!!ARBvp1.0\nOUTPUT res1 = result.position;\n\nEND\n");
}

TEST(ProgramListing, StreamsTheReaderRefusesListAsNull)
{
    // No stream at all gives a null text, not an empty listing.
    EXPECT_EQ(glrHideousPPHack(nullptr, kVP, 0), nullptr);
    // The image is built once and then passed with two shortened byte counts; its data stays the
    // same, so the count alone leads to the refusal.
    const PPStreamImage image = gfxprograms::TenLineExample().Build();
    // One byte short of the last word: the instruction walk leaves the stream.
    EXPECT_EQ(glrHideousPPHack(image.Data(), kVP, image.Bytes() - 1), nullptr);
    EXPECT_EQ(glrHideousPPHack(image.Data(), kVP, 16 * 8), nullptr); // a part of the header

    // More address registers than an index names.
    PPStreamBuilder b;
    // The limit itself is accepted and one more is refused as a whole, which List shows as
    // "<null>". The highest register is adr65535, so the limit is 65536 registers.
    b.SetAddressRegisters(kG575ListingMaxAddressRegisters + 1);
    EXPECT_EQ(List(b, kVP), "<null>");
    b.SetAddressRegisters(kG575ListingMaxAddressRegisters);
    const std::string text = List(b, kVP);
    // The full list would be far too long to spell out, so only its two ends are compared: 25
    // characters cover the header line and adr0, the last 17 cover adr65535 up to END.
    EXPECT_EQ(text.substr(0, 25), "!!ARBvp1.0\nADDRESS adr0, ");
    EXPECT_EQ(text.substr(text.size() - 17), ", adr65535;\n\nEND\n");
}

TEST(ProgramListingText, GrowsIn2048ByteStepsAndEndsAtItsExactSize)
{
    G575ListingText text;
    ASSERT_TRUE(text.Start());
    EXPECT_EQ(text.Capacity(), 2048u);
    // Leaves 2048 - 1792 = 256 bytes, the smallest rest that AdjustAllocation accepts without
    // growing. The single 'b' after it brings the rest to 255 and makes the next call grow.
    const std::string line(1792, 'a');
    text.Append(line.c_str());
    EXPECT_TRUE(text.AdjustAllocation()); // 256 left: enough
    EXPECT_EQ(text.Capacity(), 2048u);
    text.Append('b');
    EXPECT_TRUE(text.AdjustAllocation()); // 255 left: one more step
    EXPECT_EQ(text.Capacity(), 4096u);
    // An append longer than what is left grows by as many steps as it needs.
    const std::string longer(5000, 'c');
    // 1793 + 5000 = 6793 characters fit neither in 4096 nor in 6144 bytes, so this one append has
    // to take two steps, to 8192.
    text.Append(longer.c_str());
    EXPECT_EQ(text.Length(), 1793u + 5000u);
    EXPECT_EQ(text.Capacity(), 8192u);
    // Finish gives the buffer away with its terminating zero, and from then on the caller has to
    // release it with gfxSystemFree.
    char* finished = text.Finish();
    ASSERT_NE(finished, nullptr);
    EXPECT_EQ(std::strlen(finished), 6793u);
    EXPECT_EQ(std::string(finished), line + "b" + longer);
    gfxSystemFree(finished);

    // The line check on its own: the three values follow the grown buffer.
    uint64_t capacity = 2048;
    char* start = static_cast<char*>(gfxSystemAlloc(capacity));
    // 1793 bytes used out of 2048 leave 255, one below the rest that is enough, so the call must
    // grow.
    char* position = start + 1793;
    ASSERT_EQ(adjustAllocation(capacity, start, position), 1);
    EXPECT_EQ(capacity, 4096u);
    // Growing may move the block. The position therefore has to be set anew from the new start,
    // with its distance of 1793 unchanged; a position still pointing into the old block would
    // write to freed memory.
    EXPECT_EQ(position, start + 1793);
    gfxSystemFree(start);
}

TEST(ProgramListingText, NumbersAndIndentation)
{
    // The longest int takes 11 characters, "-2147483648". ncpy returns the number of characters
    // written, and the checks build their strings from that length, so none of them relies on a
    // terminating zero.
    char digits[12];
    EXPECT_EQ(ncpy(digits, 0), 1u);
    EXPECT_EQ(std::string(digits, 1), "0");
    // Written as a subtraction because 2147483648 does not fit in an int, so negating it directly
    // would give a value of a wider type.
    EXPECT_EQ(ncpy(digits, -2147483647 - 1), 11u);
    EXPECT_EQ(std::string(digits, 11), "-2147483648");
    EXPECT_EQ(ncpy(digits, 905), 3u);
    EXPECT_EQ(std::string(digits, 3), "905");
    char* position = digits;
    // handleDigit moves the position behind the last digit, ready for the next write; the check
    // takes its string from the start of digits up to there.
    handleDigit(position, 4711);
    EXPECT_EQ(std::string(digits, position), "4711");

    G575ListingText text;
    ASSERT_TRUE(text.Start());
    // Levels of zero and below add nothing, and level 2 adds four spaces, two for each level.
    text.Indent(-1);
    text.Indent(0);
    text.Indent(2);
    text.Append('|');
    // The indentation stops at 50 levels: 51 would be 102 spaces, but 100 are written.
    text.Indent(51);
    // The largest 64-bit value has 20 digits, more than the 12 bytes that suffice for an int
    // above.
    text.AppendUnsigned(18446744073709551615ull);
    char* finished = text.Finish();
    ASSERT_NE(finished, nullptr);
    EXPECT_EQ(std::string(finished), "    |" + std::string(100, ' ') + "18446744073709551615");
    gfxSystemFree(finished);
}

TEST(ProgramListing, RunningOutOfMemoryListsNullAndLeavesNothing)
{
    // Maps for temporaries and parameters, labels, literals and enough lines to grow the
    // buffer twice.
    PPStreamBuilder b = gfxprograms::ShaderExample(120);
    // Built before the loop, so that the builder's own allocations are not among those made to
    // fail.
    const PPStreamImage image = b.Build();
    const uint64_t failures = gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& point)
        {
            // Arm and Disarm enclose nothing but the call under test. An allocation by the checks
            // or by a string in between would be counted as one of the listing's.
            point.Arm();
            char* text = glrHideousPPHack(image.Data(), kVS, image.Bytes());
            // Disarm tells whether the failure was reached in this run. If so, the text has to be
            // null, with no partial listing returned; if not, the listing got by without that
            // allocation and must be complete.
            if (point.Disarm())
            {
                EXPECT_EQ(text, nullptr);
            }
            else
            {
                ASSERT_NE(text, nullptr);
                // More than 4096 characters cannot fit after a single step from 2048, so this
                // proves that the example really reaches the second growth step counted below.
                EXPECT_GT(std::strlen(text), 4096u);
            }
            gfxSystemFree(text);
        });
    // The buffer, two maps, the labels, at least two growth steps and the final shrink.
    EXPECT_GE(failures, 7u);
}

TEST(ProgramListing, ThePluginListsThroughItsExportedEntry)
{
    const PlatformHost::PluginLoader& plugin = gfxtest::Plugin();
    ASSERT_TRUE(plugin.Loaded());
    // Taking the pointer type from the declaration in the header keeps the cast in step with the
    // function's signature. The symbol lookup itself knows only the name and would not notice a
    // difference.
    const auto entry =
        reinterpret_cast<decltype(&glrHideousPPHack)>(plugin.Symbol("glrHideousPPHack"));
    ASSERT_NE(entry, nullptr);
    const PPStreamImage image = gfxprograms::TenLineExample().Build();
    char* text = entry(image.Data(), kVP, image.Bytes());
    ASSERT_NE(text, nullptr);
    // The text from the plug-in has to equal the one the test helper gets for the same program, so
    // both ways of listing must agree to the byte.
    EXPECT_EQ(std::string(text), List(gfxprograms::TenLineExample(), kVP));
    std::free(text); // the plug-in's system heap is the C library's
}
} // namespace
