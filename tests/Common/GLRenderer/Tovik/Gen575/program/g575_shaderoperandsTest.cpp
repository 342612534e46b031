// g575_shaderoperandsTest.cpp: the operand builders (every mapping rule from host operands to
// IR operands, the bounds on values from the stream), the instruction builders, and the
// scratch temporaries; the IR they build is run on the shader IR evaluator.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/program/g575_shaderoperands.h"
#include "support/AllocFailure.h"
#include "support/ShaderTranslationScene.h"
#include "support/shader/ShaderEvaluator.h"

namespace
{
using namespace PlatformHost;
using namespace GHAL3D;
using gfxtest::CShaderEvaluator;
using gfxtest::SEvalResult;
using gfxtest::SEvalVec4;
using gfxtest::ShaderTranslationScene;

// The program every test starts from: temporaries 0-5 (2-4 an indexed array), three
// attributes, two address registers, five results and parameters: 0 an environment vector,
// 1 the literal (1, -2, 3, -4), 2-5 an array of program locals, 6 the integer literal
// (7, -2, 0, 5).
struct Program
{
    // The order of these calls fixes the numbers the tests use: PPSource::Of(2, 6) is the integer
    // literal because six parameters come before it. A declaration put in the middle shifts every
    // later index, so new ones belong at the end of their kind.
    Program()
    {
        for (int t = 0; t < 6; ++t)
        {
            b.AddTemporary();
        }
        // Both bounds are inclusive: temporaries 2, 3 and 4 form one array of three elements, so
        // temporary 3 is expected below as register 2 with offset 1. Temporaries 0, 1 and 5 stay
        // plain.
        b.AddTemporaryArray(2, 4);
        for (int a = 0; a < 3; ++a)
        {
            PPAttribute attribute;
            attribute.kind = a == 0 ? kG575PPAttribPosition : kG575PPAttribTexCoord;
            b.AddAttribute(attribute);
        }
        b.SetAddressRegisters(2);
        for (int o = 0; o < 5; ++o)
        {
            PPOutput output;
            output.kind = kG575PPOutputTexCoord;
            b.AddOutput(output);
        }
        b.AddParameter(PPParameter::Environment(0));
        b.AddLiteralParameter(1, -2, 3, -4);
        for (uint16_t l = 0; l < 4; ++l)
        {
            b.AddParameter(PPParameter::Local(l));
        }
        b.AddParameterArray(2, 5);
        PPParameter integer = PPParameter::OfKind(kG575PPParamLiteral);
        // The literal is stored as raw 32-bit words, so -2 goes in as 0xFFFFFFFE. The integer type
        // declared on the next line is what makes it read back as -2 and not as the bits of a
        // float.
        integer.literal = static_cast<uint16_t>(b.AddLiteral(7, uint32_t(-2), 0, 5));
        integer.declaration.type = kG575PPTypeInt;
        b.AddParameter(integer);
    }
    // Tests append their instructions here after the declarations. They do so before they build a
    // scene from it, so that scene.Instruction(n) can find them.
    PPStreamBuilder b;
};

// The parameter-value table of the four program locals.
std::vector<GLDHostParameterValue> Locals()
{
    return std::vector<GLDHostParameterValue>(4);
}

// Lays the scene out as the translation driver would: attributes to inputs 0, 4, 5, results to
// outputs 0, 1, 2, 3, 7, one extra temporary (6) before the address registers (7, 8) and the
// scratch pool (from 9).
void Lay(ShaderTranslationScene& scene)
{
    // A failed ASSERT in a void helper returns from the helper alone, and the test that called it
    // goes on. When several checks fail together, look at this one first.
    ASSERT_EQ(scene.openResult, kG575PPOK);
    scene.LayTemporaries(1);
    // The gaps in both maps show up a lookup that was skipped: attribute 2 must come out as input
    // 5 and result 4 as output 7, so a host index passed straight through cannot match by chance.
    scene.MapAttributes({0, 4, 5});
    scene.MapOutputs({0, 1, 2, 3, 7});
    ASSERT_EQ(scene.BuildConstants(), kG575ConstantsOK);
}

// Works on its own copy and returns it, so a case table can wrap an operand in place. The register
// is the host's index: after Lay, a1 is temporary 8 (7 + 1), and component 1 is expected as the
// replicated swizzle 0x55.
PPDestination Relative(PPDestination d, uint8_t reg, uint8_t component)
{
    d.relative = true;
    d.addressRegister = reg;
    d.addressComponent = component;
    return d;
}

// The source form also takes a signed offset, which is added to the position of the named element.
// Parameter 3 is position 1 of its array, so an offset of 2 gives a constant offset of 3 before
// the address register is added.
PPSource Relative(PPSource s, uint8_t reg, uint8_t component, int8_t offset = 0)
{
    s.relative = true;
    s.addressRegister = reg;
    s.addressComponent = component;
    s.offset = offset;
    return s;
}

// Immediate values are held as 32-bit words, so expected floats are compared by their bits. This
// is stricter than comparing floats: 0.0f is 0 but -0.0f is 0x80000000, and the literal test below
// relies on telling them apart.
uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof(u));
    return u;
}

// The diagnostic line: the file name, a line number, then "\n  ", the message and " ---> ".
void ExpectDiagnostic(const std::string& printed, const char* file, const std::string& message,
                      const char* what)
{
    // rfind with start position 0 can match at the beginning alone, so this is a prefix test. The
    // line number after the colon is not compared, which lets the operand source be edited without
    // breaking these tests.
    EXPECT_EQ(printed.rfind(std::string(file) + ":", 0), 0u) << what << ": " << printed;
    // The message has to fill the whole space between the two blanks and the arrow. An empty
    // message is therefore a real expectation too: it demands that nothing was printed there.
    EXPECT_NE(printed.find(":\n  " + message + " ---> "), std::string::npos)
        << what << ": " << printed;
    // The size test keeps size() - 6 from wrapping round on a short string, which would make
    // substr throw. Comparing the tail also proves that nothing was printed after the arrow.
    EXPECT_EQ(printed.size() >= 6 ? printed.substr(printed.size() - 6) : "", " ---> ") << what;
}

SShaderOpcodeToken Op(SHADER_OPCODE opcode)
{
    // Starting from the library's initial token leaves every field but the opcode at its default.
    SShaderOpcodeToken token = g_cInitShaderOpcodeToken;
    token.SetOpcode(opcode);
    return token;
}

// Builds and adds one instruction.
void Add(ShaderTranslationScene& scene, SHADER_OPCODE opcode, const shdrDestinationRegister& d,
         const shdrSourceRegister& s0)
{
    CShaderInstruction instruction;
    ASSERT_TRUE(initInstruction1(instruction, Op(opcode), &d, s0));
    // Only bit 0 of the result is taken as success; the other bits are not compared.
    ASSERT_EQ(scene.shader->AddInstruction(instruction) & 1u, 1u);
}

// ----- destinations -----

struct DestinationCase
{
    const char* name;
    PPDestination destination;
    // Added to the register index of temporaries and address registers, so temporary 1 with offset
    // 4 is temporary 5. Results do not apply it when they are written.
    uint32_t indexOffset;
    // Read together with flag 32, where it is the channel from which the search for a single write
    // channel starts. The other cases pass 0.
    int32_t channel;
    uint32_t flags;
    // The form of the record: 0 is a plain register, 1 adds an address register, 2 an address
    // register and a constant offset, 3 a constant offset alone.
    uint16_t kind;
    uint16_t offset;
    SHADER_REGISTER_FILE file;
    // For an array element this is the first register of the array, and the position inside it
    // goes into offset: temporary 3 is number 2, offset 1.
    uint32_t number;
    uint32_t mask;
    bool saturate;
    uint32_t indirectNumber; // kinds 1 and 2
    uint32_t indirectSwizzle;
};

// Case n is checked against instruction n, so the instructions must be added in the order of the
// cases and any extra ones after them.
void CheckDestinations(ShaderTranslationScene& scene, const std::vector<DestinationCase>& cases)
{
    for (uint32_t n = 0; n < cases.size(); ++n)
    {
        const DestinationCase& c = cases[n];
        shdrDestinationRegister d;
        ASSERT_TRUE(initDestinationRegister(d, scene.Instruction(n), &scene.info, c.indexOffset,
                                            c.channel, c.flags))
            << c.name;
        EXPECT_EQ(d.kind, c.kind) << c.name;
        EXPECT_EQ(d.offset, c.offset) << c.name;
        EXPECT_EQ(d.token.GetFile(), c.file) << c.name;
        EXPECT_EQ(d.token.GetNumber(), c.number) << c.name;
        EXPECT_EQ(d.token.GetWriteMask().m_value, c.mask) << c.name;
        EXPECT_EQ(d.token.GetSaturateEnable(), c.saturate) << c.name;
        // The token's two enable bits have to agree with the record kind: the offset bit goes with
        // kinds 2 and 3, the register bit with kinds 1 and 2. A mismatch would make the token
        // announce data that the record does not carry.
        EXPECT_EQ(d.token.GetIndirectOffsetEnable(), c.kind == 2 || c.kind == 3) << c.name;
        EXPECT_EQ(d.token.GetIndirectRegisterEnable(), c.kind == 1 || c.kind == 2) << c.name;
        // The zeros in the last two columns of the other kinds are fillers and are not compared.
        if (c.kind == 1 || c.kind == 2)
        {
            EXPECT_EQ(d.indirect.GetFile(), SHADER_REGISTER_FILE_TEMP) << c.name;
            EXPECT_EQ(d.indirect.GetNumber(), c.indirectNumber) << c.name;
            EXPECT_EQ(d.indirect.GetSwizzle().m_value, c.indirectSwizzle) << c.name;
        }
    }
}

TEST(DestinationRegister, TemporariesArraysAndAddressRegisters)
{
    Program p;
    // In Of(file, index, mask), file 1 is the temporaries, 3 the results and 4 the address
    // registers; the mask defaults to all four channels. An index offset is applied before the
    // array lookup: temporary 2 with offset 2 is temporary 4, which is element 2 of the array that
    // starts at 2.
    const std::vector<DestinationCase> cases = {
        {"temporary with index offset", PPDestination::Of(1, 1), 4, 0, 0, 0, 0,
         SHADER_REGISTER_FILE_TEMP, 5, 0xF, false, 0, 0},
        {"array element", PPDestination::Of(1, 3), 0, 0, 0, 3, 1, SHADER_REGISTER_FILE_TEMP, 2, 0xF,
         false, 0, 0},
        {"array element through offset", PPDestination::Of(1, 2), 2, 0, 0, 3, 2,
         SHADER_REGISTER_FILE_TEMP, 2, 0xF, false, 0, 0},
        {"relative array element", Relative(PPDestination::Of(1, 3), 1, 1), 0, 0, 0, 2, 1,
         SHADER_REGISTER_FILE_TEMP, 2, 0xF, false, 8, 0x55},
        {"relative plain temporary", Relative(PPDestination::Of(1, 0), 0, 3), 0, 0, 0, 1, 0,
         SHADER_REGISTER_FILE_TEMP, 0, 0xF, false, 7, 0xFF},
        {"address register", PPDestination::Of(4, 1, 0x1), 0, 0, 0, 0, 0, SHADER_REGISTER_FILE_TEMP,
         8, 0x1, false, 0, 0},
        {"address register with index offset", PPDestination::Of(4, 0), 1, 0, 0, 0, 0,
         SHADER_REGISTER_FILE_TEMP, 8, 0xF, false, 0, 0},
    };
    for (const DestinationCase& c : cases)
    {
        // The source is a filler, since only the destination word of each instruction is turned
        // into a record here.
        p.b.AddInstruction(kG575PPOpMOV).Destination(c.destination).Source(PPSource::Of(1, 0));
    }
    ShaderTranslationScene scene(p.b, kGLDStageVertex, 0, Locals());
    Lay(scene);
    // The address registers start at temporary 7, so a1 is 8. A component is replicated over four
    // two-bit fields: component 1 gives 01 01 01 01, that is 0x55, and component 3 gives 0xFF.
    CheckDestinations(scene, cases);
}

TEST(DestinationRegister, ResultsFollowRedirectsAndClampColours)
{
    // Vertex: results map to outputs 0, 1, 2, 3, 7; clamp flags on for both colours.
    Program p;
    // Every result in Program is declared as a texture coordinate, so the redirects and the colour
    // clamps expected here cannot come from the declared kind. For the index offset, result 4 plus
    // 3 would lie past the five mapped results, yet the record is built and still names output 7.
    const std::vector<DestinationCase> cases = {
        {"plain result", PPDestination::Of(3, 4), 0, 0, 0, 0, 0, SHADER_REGISTER_FILE_OUTPUT, 7,
         0xF, false, 0, 0},
        {"index offset not applied", PPDestination::Of(3, 4), 3, 0, 0, 0, 0,
         SHADER_REGISTER_FILE_OUTPUT, 7, 0xF, false, 0, 0},
        {"clip-vertex redirect", PPDestination::Of(3, 0), 0, 0, 0, 0, 0, SHADER_REGISTER_FILE_TEMP,
         6, 0xF, false, 0, 0},
        {"point-size redirect", PPDestination::Of(3, 1), 0, 0, 0, 0, 0, SHADER_REGISTER_FILE_TEMP,
         10, 0xF, false, 0, 0},
        {"front colour saturates", PPDestination::Of(3, 2), 0, 0, 0, 0, 0,
         SHADER_REGISTER_FILE_OUTPUT, 2, 0xF, true, 0, 0},
        {"secondary colour saturates", PPDestination::Of(3, 3, 0x3), 0, 0, 0, 0, 0,
         SHADER_REGISTER_FILE_OUTPUT, 3, 0x3, true, 0, 0},
    };
    for (const DestinationCase& c : cases)
    {
        p.b.AddInstruction(kG575PPOpMOV).Destination(c.destination).Source(PPSource::Of(1, 0));
    }
    // Key bits 7 and 8 switch on the clamps of the front and the secondary colour. The other
    // vertex tests pass a key of 0 and expect no saturation unless the instruction or a flag asks
    // for it.
    ShaderTranslationScene scene(p.b, kGLDStageVertex, (1u << 7) | (1u << 8), Locals());
    Lay(scene);
    // Result 0 now goes to temporary 6, the extra one that Lay reserved, and result 1 to temporary
    // 10, in place of outputs 0 and 1.
    scene.program.redirectIndex = 0;
    scene.program.redirectTemporary = 6;
    scene.program.pointSizeRedirect = 10;
    CheckDestinations(scene, cases);

    // Without the flags the colours are written as they stand.
    scene.program.clampColor[0] = scene.program.clampColor[1] = 0;
    shdrDestinationRegister d;
    // Instruction 4 is the front colour again, built from the same scene. The clamp is thus read
    // from the program state at each call and is not fixed when the stream is opened.
    ASSERT_TRUE(initDestinationRegister(d, scene.Instruction(4), &scene.info, 0, 0, 0));
    EXPECT_FALSE(d.token.GetSaturateEnable());
}

// A fragment program with one colour output and a depth output when asked.
std::unique_ptr<ShaderTranslationScene> FragmentScene(PPStreamBuilder& b, uint64_t key, bool depth,
                                                      bool drawBuffersOption)
{
    b.AddTemporary();
    PPOutput colour;
    colour.kind = kG575PPOutputPrimaryColor;
    b.AddOutput(colour);
    if (depth)
    {
        PPOutput z;
        z.kind = kG575PPOutputDepth;
        b.AddOutput(z);
    }
    b.AddInstruction(kG575PPOpMOV).Destination(PPDestination::Of(3, 0)).Source(PPSource::Of(1, 0));
    // The second instruction writes y, z and w but not x. With a depth output, which keeps x
    // alone, nothing of that mask may be left; without one it is just a second write to the
    // colour.
    b.AddInstruction(kG575PPOpMOV)
        .Destination(PPDestination::Of(3, depth ? 1 : 0, 0xE))
        .Source(PPSource::Of(1, 0));
    auto scene = std::make_unique<ShaderTranslationScene>(b, kGLDStageFragment, key);
    // One temporary is declared and two more are laid, so number 1 is free for the colour redirect
    // and number 2 for the broadcast. The different numbers let the test tell which path was
    // taken.
    scene->LayTemporaries(2);
    // Entry 1 sends the depth result to output 8; when no depth is declared, no result uses it.
    scene->MapOutputs({0, 8});
    scene->program.colorRedirect = 1;
    scene->program.broadcastTemporary = 2;
    scene->program.optionFlags = drawBuffersOption ? uint32_t(kG575OptionDrawBuffers) : 0u;
    return scene;
}

TEST(DestinationRegister, FragmentColoursGoToTheBroadcastOrTheColourRedirect)
{
    // The key holds one bit for each draw buffer from bit 32 up, so 0x7 there means three buffers
    // and 0x1 means one.
    const uint64_t threeBuffers = 0x7ull << 32;
    struct Case
    {
        const char* name;
        uint64_t key;
        bool depth;
        bool option;
        uint32_t colourFile;
        uint32_t colourNumber;
    } cases[] = {
        {"one buffer: the colour redirect", 0x1ull << 32, false, false, SHADER_REGISTER_FILE_TEMP,
         1},
        // Broadcast before the colour redirect: the copies carry what the program wrote.
        {"three buffers: the broadcast temporary", threeBuffers, false, false,
         SHADER_REGISTER_FILE_TEMP, 2},
        {"draw-buffers option: the colour redirect", threeBuffers, false, true,
         SHADER_REGISTER_FILE_TEMP, 1},
        {"two outputs: the colour redirect", threeBuffers, true, false, SHADER_REGISTER_FILE_TEMP,
         1},
    };
    for (const Case& c : cases)
    {
        // Each case needs a builder of its own, because FragmentScene adds declarations to the one
        // it is given.
        PPStreamBuilder b;
        const auto scene = FragmentScene(b, c.key, c.depth, c.option);
        shdrDestinationRegister d;
        ASSERT_TRUE(initDestinationRegister(d, scene->Instruction(0), &scene->info, 0, 0, 0));
        // The broadcast needs three things at once: more than one draw buffer, no draw-buffers
        // option and a single output. Each of the other three cases breaks exactly one of them and
        // must fall back to the colour redirect.
        EXPECT_EQ(d.token.GetFile(), c.colourFile) << c.name;
        EXPECT_EQ(d.token.GetNumber(), c.colourNumber) << c.name;
        if (c.depth)
        {
            // Depth keeps only x, and is never broadcast.
            ASSERT_TRUE(initDestinationRegister(d, scene->Instruction(1), &scene->info, 0, 0, 0));
            EXPECT_EQ(d.token.GetFile(), SHADER_REGISTER_FILE_OUTPUT) << c.name;
            EXPECT_EQ(d.token.GetNumber(), 8u) << c.name;
            EXPECT_EQ(d.token.GetWriteMask().m_value, 0x0u) << c.name; // y, z, w asked
        }
    }
    // A depth-only program with several draw buffers writes its depth, x only.
    PPStreamBuilder b;
    // This program meets the broadcast conditions, with one output, three buffers and no option,
    // so only the kind of the output can keep it out. A wrong broadcast would show as temporary 1
    // instead of output 8.
    b.AddTemporary();
    PPOutput z;
    z.kind = kG575PPOutputDepth;
    b.AddOutput(z);
    b.AddInstruction(kG575PPOpMOV).Destination(PPDestination::Of(3, 0)).Source(PPSource::Of(1, 0));
    ShaderTranslationScene scene(b, kGLDStageFragment, threeBuffers);
    scene.LayTemporaries(1);
    scene.MapOutputs({8});
    scene.program.broadcastTemporary = 1;
    shdrDestinationRegister d;
    ASSERT_TRUE(initDestinationRegister(d, scene.Instruction(0), &scene.info, 0, 0, 0));
    EXPECT_EQ(d.token.GetFile(), SHADER_REGISTER_FILE_OUTPUT);
    EXPECT_EQ(d.token.GetNumber(), 8u);
    // The full mask 0xF cut down to x leaves 0x1, where the 0xE of the case above left 0.
    EXPECT_EQ(d.token.GetWriteMask().m_value, 0x1u);
}

TEST(DestinationRegister, MasksSingleChannelsAndSaturate)
{
    Program p;
    // Flag 32 keeps one channel: the first one in the host mask at or after the given channel.
    // With mask 0x6 (y and z), starting at x finds y (0x2), at z finds z (0x4), and at w finds
    // none, which gives an empty mask. A negative channel gives an empty mask as well. Flag 4
    // saturates whatever the instruction says.
    const std::vector<DestinationCase> cases = {
        {"x and w", PPDestination::Of(1, 0, 0x9), 0, 0, 0, 0, 0, SHADER_REGISTER_FILE_TEMP, 0, 0x9,
         false, 0, 0},
        {"y|z, one channel from x", PPDestination::Of(1, 0, 0x6), 0, 0, 32, 0, 0,
         SHADER_REGISTER_FILE_TEMP, 0, 0x2, false, 0, 0},
        {"y|z, one channel from z", PPDestination::Of(1, 0, 0x6), 0, 2, 32, 0, 0,
         SHADER_REGISTER_FILE_TEMP, 0, 0x4, false, 0, 0},
        {"y|z, one channel from w", PPDestination::Of(1, 0, 0x6), 0, 3, 32, 0, 0,
         SHADER_REGISTER_FILE_TEMP, 0, 0x0, false, 0, 0},
        {"negative channel", PPDestination::Of(1, 0, 0xF), 0, -1, 32, 0, 0,
         SHADER_REGISTER_FILE_TEMP, 0, 0x0, false, 0, 0},
        {"forced saturate", PPDestination::Of(1, 0), 0, 0, 4, 0, 0, SHADER_REGISTER_FILE_TEMP, 0,
         0xF, true, 0, 0},
    };
    for (const DestinationCase& c : cases)
    {
        p.b.AddInstruction(kG575PPOpMOV).Destination(c.destination).Source(PPSource::Of(1, 0));
    }
    // This instruction comes after the six cases and is therefore number 6; CheckDestinations does
    // not reach it.
    p.b.AddInstruction(kG575PPOpMOV)
        .Destination(PPDestination::Of(1, 0))
        .Source(PPSource::Of(1, 0))
        .Saturate();
    ShaderTranslationScene scene(p.b, kGLDStageVertex, 0, Locals());
    Lay(scene);
    CheckDestinations(scene, cases);
    shdrDestinationRegister d;
    ASSERT_TRUE(initDestinationRegister(d, scene.Instruction(6), &scene.info, 0, 0, 0));
    EXPECT_TRUE(d.token.GetSaturateEnable()) << "the instruction's saturate bit";
}

TEST(DestinationRegister, MalformedDestinationsPrintTheDiagnosticAndFail)
{
    // Two layers refuse these operands. Temporary 6 does not exist, so decoding fails with the
    // decoder's own text. Temporary 5 does exist and decodes, and only the added offset of 1 takes
    // it past the table, which gives the operand builder's message. Files that cannot be written
    // print an empty message.
    struct Case
    {
        const char* name;
        PPDestination destination;
        uint32_t indexOffset;
        std::string message;
    } cases[] = {
        {"attribute file", PPDestination::Of(0, 0), 0, ""},
        {"parameter file", PPDestination::Of(2, 0), 0, ""},
        {"file 5", PPDestination::Of(5, 0), 0, ""},
        {"undeclared temporary", PPDestination::Of(1, 6), 0,
         g575PPResultText(kG575PPRegisterOutside)},
        {"temporary plus offset beyond the table", PPDestination::Of(1, 5), 1,
         "register outside its table"},
        {"address register plus offset beyond the count", PPDestination::Of(4, 0), 1,
         "register outside its table"},
        {"relative through an undeclared address register", Relative(PPDestination::Of(1, 0), 1, 0),
         0, "register outside its table"},
        {"unknown temporary type", PPDestination::Of(1, 1), 0, "Unknown temp register type"},
    };
    PPStreamBuilder b;
    for (int t = 0; t < 6; ++t)
    {
        b.AddTemporary();
    }
    // With a single address register, both a0 plus offset 1 and a relative access through a1 lie
    // outside the range.
    b.SetAddressRegisters(1);
    for (const Case& c : cases)
    {
        b.AddInstruction(kG575PPOpMOV).Destination(c.destination).Source(PPSource::Of(1, 0));
    }
    ShaderTranslationScene scene(b, kGLDStageVertex);
    scene.LayTemporaries();
    // Types the builder does not know are set by hand once the table has been laid. Only the last
    // case names temporary 1, so the other cases are not disturbed.
    scene.program.temporaryTable[1].type = 7;
    for (uint32_t n = 0; n < sizeof(cases) / sizeof(cases[0]); ++n)
    {
        const Case& c = cases[n];
        ::testing::internal::CaptureStdout();
        shdrDestinationRegister d;
        // EXPECT and not ASSERT: leaving the test here would leave stdout captured, and googletest
        // allows one capture at a time. Each CaptureStdout has to be matched by a
        // GetCapturedStdout before the next one starts.
        EXPECT_FALSE(
            initDestinationRegister(d, scene.Instruction(n), &scene.info, c.indexOffset, 0, 0))
            << c.name;
        ExpectDiagnostic(::testing::internal::GetCapturedStdout(), "g575_shaderoperands.cpp",
                         c.message, c.name);
    }
}

// ----- sources -----

struct SourceCase
{
    const char* name;
    PPSource source;
    uint32_t indexOffset;
    uint16_t kind;
    // Signed, unlike the destination's offset. Parameter 2 is slot 0 of its array, so a host
    // offset of -1 is kept as -1, and the address register brings the sum back into range when the
    // shader runs.
    int16_t offset;
    SHADER_REGISTER_FILE file;
    uint32_t number;
    uint32_t indirectNumber; // kinds 1 and 2
    uint32_t indirectSwizzle;
};

TEST(SourceRegister, EveryFileMapsToItsIRRegister)
{
    Program p;
    // Parameters: 0 constant register 0, 2-5 constant-buffer slots 0-3 of buffer 0.
    const std::vector<SourceCase> cases = {
        {"attribute", PPSource::Of(0, 2), 0, 0, 0, SHADER_REGISTER_FILE_INPUT, 5, 0, 0},
        {"attribute ignores the offset", PPSource::Of(0, 1), 1, 0, 0, SHADER_REGISTER_FILE_INPUT, 4,
         0, 0},
        {"temporary with offset", PPSource::Of(1, 1), 4, 0, 0, SHADER_REGISTER_FILE_TEMP, 5, 0, 0},
        {"array element", PPSource::Of(1, 4), 0, 3, 2, SHADER_REGISTER_FILE_TEMP, 2, 0, 0},
        // The index counts from the element named: the array with its position, plus a1.z.
        {"relative array element", Relative(PPSource::Of(1, 3), 1, 2), 0, 2, 1,
         SHADER_REGISTER_FILE_TEMP, 2, 8, 0xAA},
        {"relative plain temporary", Relative(PPSource::Of(1, 0), 0, 0), 0, 1, 0,
         SHADER_REGISTER_FILE_TEMP, 0, 7, 0x00},
        {"register constant", PPSource::Of(2, 0), 0, 0, 0, SHADER_REGISTER_FILE_CONSTANT, 0, 0, 0},
        {"buffer constant", PPSource::Of(2, 4), 0, 3, 2, SHADER_REGISTER_FILE_CONSTANT_BUFFER, 0, 0,
         0},
        {"buffer constant through offset", PPSource::Of(2, 2), 3, 3, 3,
         SHADER_REGISTER_FILE_CONSTANT_BUFFER, 0, 0, 0},
        {"relative buffer constant", Relative(PPSource::Of(2, 3), 0, 1, 2), 0, 2, 3,
         SHADER_REGISTER_FILE_CONSTANT_BUFFER, 0, 7, 0x55},
        {"relative buffer constant below its slot", Relative(PPSource::Of(2, 2), 1, 3, -1), 0, 2,
         -1, SHADER_REGISTER_FILE_CONSTANT_BUFFER, 0, 8, 0xFF},
        {"result with offset", PPSource::Of(3, 1), 3, 0, 0, SHADER_REGISTER_FILE_OUTPUT, 7, 0, 0},
        {"address register: supplied by the caller", PPSource::Of(4, 1), 0, 0, 0,
         SHADER_REGISTER_FILE_NONE, 0, 0, 0},
    };
    for (const SourceCase& c : cases)
    {
        p.b.AddInstruction(kG575PPOpMOV).Destination(PPDestination::Of(1, 0)).Source(c.source);
    }
    ShaderTranslationScene scene(p.b, kGLDStageVertex, 0, Locals());
    Lay(scene);
    for (uint32_t n = 0; n < cases.size(); ++n)
    {
        // The index offset is treated differently from file to file: attribute 1 with offset 1
        // stays at input 4, while result 1 with offset 3 becomes result 4, which is output 7. A
        // result written as a destination ignores the offset.
        const SourceCase& c = cases[n];
        shdrSourceRegister s;
        // Word 2 is the first source operand of an instruction. The test of malformed sources uses
        // words 1 and 3 of one-source instructions as the neighbours that must be refused.
        ASSERT_TRUE(
            initSourceRegister(s, scene.Instruction(n), &scene.info, 2, c.indexOffset, 0, 0))
            << c.name;
        EXPECT_EQ(s.kind, c.kind) << c.name;
        EXPECT_EQ(s.offset, c.offset) << c.name;
        // An address register read as a source succeeds but names no register file. A caller that
        // accepts such an operand has to put in the real register itself.
        EXPECT_EQ(s.token.GetFile(), c.file) << c.name;
        EXPECT_EQ(s.token.GetNumber(), c.number) << c.name;
        EXPECT_EQ(s.token.GetIndirectOffsetEnable(), c.kind == 2 || c.kind == 3) << c.name;
        EXPECT_EQ(s.token.GetIndirectRegisterEnable(), c.kind == 1 || c.kind == 2) << c.name;
        // Two bits for each component with x lowest: 0xE4 is 11 10 01 00, which reads x, y, z, w
        // in their own places. No case here asks for another swizzle, so a change would come from
        // the mapping itself.
        EXPECT_EQ(s.token.GetSwizzle().m_value, 0xE4u) << c.name;
        if (c.kind == 1 || c.kind == 2)
        {
            EXPECT_EQ(s.indirect.GetFile(), SHADER_REGISTER_FILE_TEMP) << c.name;
            EXPECT_EQ(s.indirect.GetNumber(), c.indirectNumber) << c.name;
            EXPECT_EQ(s.indirect.GetSwizzle().m_value, c.indirectSwizzle) << c.name;
        }
    }

    // A fragment program's constant buffer is buffer 4; the position substitute replaces the
    // attribute it stands for.
    Program f;
    // Parameter 3 is the second local of the array, so it must land in slot 1, the same as in a
    // vertex program; only the buffer number depends on the stage.
    f.b.AddInstruction(kG575PPOpMOV)
        .Destination(PPDestination::Of(1, 0))
        .Source(PPSource::Of(2, 3));
    f.b.AddInstruction(kG575PPOpMOV)
        .Destination(PPDestination::Of(1, 0))
        .Source(PPSource::Of(0, 0));
    ShaderTranslationScene fragment(f.b, kGLDStageFragment, 0, Locals());
    Lay(fragment);
    // With the substitute on, attribute 0 is read from temporary 6, where the map alone would have
    // given input 0.
    fragment.program.positionInputSubstitute = 1;
    fragment.program.positionInputIndex = 0;
    fragment.program.positionInputTemporary = 6;
    shdrSourceRegister s;
    ASSERT_TRUE(initSourceRegister(s, fragment.Instruction(0), &fragment.info, 2, 0, 0, 0));
    EXPECT_EQ(s.token.GetNumber(), kG575FragmentConstantBuffer);
    EXPECT_EQ(s.offset, 1);
    ASSERT_TRUE(initSourceRegister(s, fragment.Instruction(1), &fragment.info, 2, 0, 0, 0));
    EXPECT_EQ(s.token.GetFile(), SHADER_REGISTER_FILE_TEMP);
    EXPECT_EQ(s.token.GetNumber(), 6u);
}

TEST(SourceRegister, SwizzleNegateAndAbsoluteFlags)
{
    Program p;
    // 0x1B is 00 01 10 11 in two-bit fields with x lowest: x reads component 3 (w), y reads 2 (z),
    // z reads 1 (y) and w reads 0 (x).
    PPSource negated = PPSource::Of(1, 0, 0x1B); // wzyx
    negated.negate = true;
    PPSource absolute = PPSource::Of(1, 0, 0xE4);
    absolute.absolute = true;
    p.b.AddInstruction(kG575PPOpMOV).Destination(PPDestination::Of(1, 0)).Source(negated);
    p.b.AddInstruction(kG575PPOpMOV).Destination(PPDestination::Of(1, 0)).Source(absolute);
    PPDestination swizzled = PPDestination::Of(1, 0);
    swizzled.swizzle = 0x4E; // zwxy
    p.b.AddInstruction(kG575PPOpMUL)
        .Destination(swizzled)
        .Source(negated)
        .Source(PPSource::Of(1, 1));
    PPDestination reversed = PPDestination::Of(1, 0);
    reversed.swizzle = 0x1B;                                                                 // wzyx
    p.b.AddInstruction(kG575PPOpMOV).Destination(reversed).Source(PPSource::Of(1, 0, 0x39)); // yzwx
    ShaderTranslationScene scene(p.b, kGLDStageVertex, 0, Locals());
    Lay(scene);
    struct Case
    {
        const char* name;
        uint32_t n;
        // What this means depends on the flags: with 64 it is the number of one component to
        // replicate, with 8 it is a whole swizzle. The remaining cases pass 0.
        uint32_t c;
        // The bits are independent: 1 forces the absolute value, 2 flips the host's negate, 8
        // composes the swizzle with c, 16 composes it with the destination's swizzle and 64
        // replicates a component. When swizzles are composed, component k of the result is
        // base[c[k]].
        uint32_t flags;
        uint32_t swizzle;
        bool negate;
        bool absolute;
    } cases[] = {
        {"host swizzle and negate", 0, 0, 0, 0x1B, true, false},
        {"flag 2 inverts the host negate", 0, 0, 2, 0x1B, false, false},
        {"flag 1 forces the absolute value", 0, 0, 1, 0x1B, true, true},
        {"host absolute value", 1, 0, 0, 0xE4, false, true},
        {"flag 2 negates", 1, 0, 2, 0xE4, true, true},
        // wzyx's y component is z: replicated.
        {"flag 64 replicates one component", 0, 1, 64, 0xAA, true, false},
        // wzyx composed with yxwz: x takes base y (z), y base x (w), z base w (x), w base z (y).
        {"flag 8 composes with c", 0, 0xB1, 8, 0x4E, true, false},
        {"flag 16 with an identity destination swizzle", 0, 0, 16, 0x1B, true, false},
        // wzyx composed with the destination's zwxy: x reads base z (y), y base w (x), ...
        {"flag 16 composes with the destination swizzle", 2, 0, 16, 0xB1, true, false},
        // A rotation does not commute with a pair swap or a reversal: yzwx composed with yxwz
        // is zyxw (x takes base y, which is z), with wzyx xwzy; the other order would give
        // xwzy and zyxw.
        {"flag 8 composes a rotation with c", 3, 0xB1, 8, 0xC6, false, false},
        {"flag 16 composes a rotation with the destination swizzle", 3, 0, 16, 0x6C, false, false},
    };
    for (const Case& c : cases)
    {
        shdrSourceRegister s;
        ASSERT_TRUE(initSourceRegister(s, scene.Instruction(c.n), &scene.info, 2, 0, c.c, c.flags))
            << c.name;
        EXPECT_EQ(s.token.GetSwizzle().m_value, c.swizzle) << c.name;
        EXPECT_EQ(s.token.GetNegateEnable(), c.negate) << c.name;
        EXPECT_EQ(s.token.GetAbsoluteEnable(), c.absolute) << c.name;
    }

    shdrSourceRegister t;
    // This builder takes no scene, so there is no table to hold number 12 against; it goes into
    // the token as given.
    initSourceRegisterUsingTemporary(t, 12, 0x1B, 0);
    EXPECT_EQ(t.kind, kG575OperandDirect);
    EXPECT_EQ(t.token.GetFile(), SHADER_REGISTER_FILE_TEMP);
    EXPECT_EQ(t.token.GetNumber(), 12u);
    EXPECT_EQ(t.token.GetSwizzle().m_value, 0xE4u) << "the swizzle needs flag 8";
    // The same record is filled again, now with flag 8, so the swizzle passed in replaces the
    // identity. Flags 1 and 2 mean the same as for host operands.
    initSourceRegisterUsingTemporary(t, 12, 0x1B, 8 | 2 | 1);
    EXPECT_EQ(t.token.GetSwizzle().m_value, 0x1Bu);
    EXPECT_TRUE(t.token.GetNegateEnable());
    EXPECT_TRUE(t.token.GetAbsoluteEnable());
}

TEST(SourceRegister, LiteralsFoldIntoImmediateValues)
{
    Program p;
    // Traced: the swizzle turns (1, -2, 3, -4) into (-4, 3, -2, 1), and the host negate into (4,
    // -3, 2, -1). Flag 1 then clears the signs, giving (4, 3, 2, 1), while flag 2 cancels the
    // negate and leaves (-4, 3, -2, 1).
    PPSource literal = PPSource::Of(2, 1, 0x1B); // (1, -2, 3, -4).wzyx
    literal.negate = true;
    literal.absolute = true; // not read: only flag 1 clears the signs
    p.b.AddInstruction(kG575PPOpMOV).Destination(PPDestination::Of(1, 0)).Source(literal);
    // An address register is named here although parameter 6 belongs to no array. The literal must
    // still fold to its four values, with no indirect part left in the token.
    p.b.AddInstruction(kG575PPOpMOV)
        .Destination(PPDestination::Of(1, 0))
        .Source(Relative(PPSource::Of(2, 6), 0, 0));
    ShaderTranslationScene scene(p.b, kGLDStageVertex, 0, Locals());
    Lay(scene);
    struct Case
    {
        const char* name;
        uint32_t n;
        uint32_t flags;
        // The -0.0f in the last case is deliberate: integer 0 is turned into a float before its
        // sign is flipped, which gives the bits 0x80000000. Negating first would give plain 0.
        float values[4];
    } cases[] = {
        {"negated, swizzled", 0, 0, {4, -3, 2, -1}},
        {"absolute", 0, 1, {4, 3, 2, 1}},
        {"flag 2 cancels the host negate", 0, 2, {-4, 3, -2, 1}},
        {"integers become floats; relative addressing is dropped", 1, 0, {7, -2, 0, 5}},
        {"integers negated", 1, 2, {-7, 2, -0.0f, -5}},
    };
    for (const Case& c : cases)
    {
        shdrSourceRegister s;
        ASSERT_TRUE(initSourceRegister(s, scene.Instruction(c.n), &scene.info, 2, 0, 0, c.flags))
            << c.name;
        EXPECT_EQ(s.kind, kG575OperandImmediate) << c.name;
        EXPECT_EQ(s.token.GetFile(), SHADER_REGISTER_FILE_IMMEDIATE) << c.name;
        // For an immediate operand the token's number is the count of its values, not a register.
        EXPECT_EQ(s.token.GetNumber(), 4u) << c.name;
        // Signs and swizzle are already worked into the values, so a modifier left in the token
        // would be applied a second time.
        EXPECT_TRUE(s.token.HasNoEnables()) << c.name << ": no negate, absolute or index";
        for (uint32_t k = 0; k < 4; ++k)
        {
            EXPECT_EQ(s.values[k], Bits(c.values[k])) << c.name << " channel " << k;
        }
    }
}

TEST(SourceRegister, MalformedSourcesPrintTheDiagnosticAndFail)
{
    // As with destinations, the text shows which check refused the operand: parameter 7 is not
    // declared and fails to decode, while parameter 6 decodes and leaves the table only with
    // offset 1.
    struct Case
    {
        const char* name;
        PPSource source;
        // The instruction word to read as a source. These MOVs have one source, in word 2, so 1
        // and 3 lie on either side of it.
        uint32_t word;
        uint32_t indexOffset;
        std::string message;
    } cases[] = {
        {"no such word", PPSource::Of(1, 0), 3, 0, g575PPResultText(kG575PPNoSuchOperand)},
        {"word before the sources", PPSource::Of(1, 0), 1, 0,
         g575PPResultText(kG575PPNoSuchOperand)},
        {"undeclared parameter", PPSource::Of(2, 7), 2, 0,
         g575PPResultText(kG575PPRegisterOutside)},
        {"parameter plus offset beyond the parameters", PPSource::Of(2, 6), 2, 1,
         "register outside its table"},
        {"attribute beyond the map", PPSource::Of(0, 2), 2, 0, "register outside its table"},
        {"temporary plus offset beyond the table", PPSource::Of(1, 5), 2, 1,
         "register outside its table"},
        {"result plus offset beyond the map", PPSource::Of(3, 4), 2, 1,
         "register outside its table"},
        {"file 6", PPSource::Of(6, 0), 2, 0, g575PPResultText(kG575PPBadRegisterFile)},
        {"relative through an undeclared address register", Relative(PPSource::Of(1, 0), 1, 0), 2,
         0, "register outside its table"},
    };
    Program p;
    for (const Case& c : cases)
    {
        p.b.AddInstruction(kG575PPOpMOV).Destination(PPDestination::Of(1, 0)).Source(c.source);
    }
    // Replaces the two address registers of Program with one, so that a1 in the last case is
    // undeclared. It has to be done before the scene is built from the stream.
    p.b.SetAddressRegisters(1);
    ShaderTranslationScene scene(p.b, kGLDStageVertex, 0, Locals());
    Lay(scene);
    // The map is made shorter than the three declared attributes. Attribute 2 therefore passes the
    // decoder and must be caught by the lookup in the map.
    scene.MapAttributes({0, 4}); // attribute 2 has no input
    for (uint32_t n = 0; n < sizeof(cases) / sizeof(cases[0]); ++n)
    {
        const Case& c = cases[n];
        ::testing::internal::CaptureStdout();
        shdrSourceRegister s;
        EXPECT_FALSE(
            initSourceRegister(s, scene.Instruction(n), &scene.info, c.word, c.indexOffset, 0, 0))
            << c.name;
        ExpectDiagnostic(::testing::internal::GetCapturedStdout(), "g575_shaderoperands.cpp",
                         c.message, c.name);
    }
}

// ----- meaning, on the evaluator -----

TEST(OperandMeaning, FoldedLiteralsAndRelativeArraySourcesReadWhatTheyName)
{
    Program p;
    PPSource negated = PPSource::Of(2, 1, 0x1B);
    negated.negate = true;
    // Results 0-4 (outputs 0, 1, 2, 3, 7): -literal.wzyx; |literal|; the integer literal;
    // p[3 + a0.x + 1]; p[2 + a0.y - 1].
    p.b.AddInstruction(kG575PPOpMOV).Destination(PPDestination::Of(3, 0)).Source(negated);
    p.b.AddInstruction(kG575PPOpMOV)
        .Destination(PPDestination::Of(3, 1))
        .Source(PPSource::Of(2, 1));
    p.b.AddInstruction(kG575PPOpMOV)
        .Destination(PPDestination::Of(3, 2))
        .Source(PPSource::Of(2, 6));
    p.b.AddInstruction(kG575PPOpMOV)
        .Destination(PPDestination::Of(3, 3))
        .Source(Relative(PPSource::Of(2, 3), 0, 0, 1));
    p.b.AddInstruction(kG575PPOpMOV)
        .Destination(PPDestination::Of(3, 4))
        .Source(Relative(PPSource::Of(2, 2), 0, 1, -1));
    ShaderTranslationScene scene(p.b, kGLDStageVertex, 0, Locals());
    Lay(scene);
    // Flag 1 is given to the second MOV alone, which turns the literal (1, -2, 3, -4) into (1, 2,
    // 3, 4).
    const uint32_t flags[] = {0, 1, 0, 0, 0};
    for (uint32_t n = 0; n < 5; ++n)
    {
        // Each host instruction goes through both operand builders and is added to the shader as
        // an IR MOV, so the outputs depend on the records being usable as well as on their fields.
        shdrDestinationRegister d;
        shdrSourceRegister s;
        ASSERT_TRUE(initDestinationRegister(d, scene.Instruction(n), &scene.info, 0, 0, 0));
        ASSERT_TRUE(initSourceRegister(s, scene.Instruction(n), &scene.info, 2, 0, 0, flags[n]));
        Add(scene, SHADER_OPCODE_MOV, d, s);
    }
    CShaderEvaluator e;
    // Address registers are integers held in temporaries, so the value is set with Ints; float
    // bits would make an enormous index.
    e.SetTemporary(scene.program.addressBase, SEvalVec4::Ints(1, 2, 0, 0)); // a0 = (1, 2)
    // The x of each slot is ten times its number, so a result names the slot it was read from: 30
    // means slot 3 and 10 means slot 1.
    for (uint32_t slot = 0; slot < 4; ++slot)
    {
        e.SetConstantBuffer(kG575VertexConstantBuffer, slot,
                            SEvalVec4::Floats(10.0f * slot, 1, 2, 3));
    }
    const SEvalResult r = scene.Evaluate(e);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.Output(0), SEvalVec4::Floats(4, -3, 2, -1));
    EXPECT_EQ(r.Output(1), SEvalVec4::Floats(1, 2, 3, 4));
    EXPECT_EQ(r.Output(2), SEvalVec4::Floats(7, -2, 0, 5));
    EXPECT_EQ(r.Output(3).F(0), 30.0f) << "slot 0 + position 1 + a0.x 1 + offset 1";
    EXPECT_EQ(r.Output(7).F(0), 10.0f) << "slot 0 + position 0 + a0.y 2 + offset -1";
}

TEST(OperandMeaning, RelativeTemporaryArrayReadsCountFromTheNamedElement)
{
    // The host instructions are numbered 0 to 2: two relative reads, then one relative write. The
    // array is filled by hand-made instructions that are added to the shader before them.
    Program p;
    // r2..r4 = c0 x (0, 1, 2) by three writes; o0 = r2[a0.x]; o1 = r3[a0.x] with a0.x = 1.
    p.b.AddInstruction(kG575PPOpMOV)
        .Destination(PPDestination::Of(3, 0))
        .Source(Relative(PPSource::Of(1, 2), 0, 0));
    p.b.AddInstruction(kG575PPOpMOV)
        .Destination(PPDestination::Of(3, 1))
        .Source(Relative(PPSource::Of(1, 3), 0, 0));
    p.b.AddInstruction(kG575PPOpMOV)
        .Destination(Relative(PPDestination::Of(1, 2), 0, 0))
        .Source(PPSource::Of(0, 1));
    ShaderTranslationScene scene(p.b, kGLDStageVertex, 0, Locals());
    Lay(scene);
    // Element e receives 100 + e, so each value read back tells which element it came from.
    for (uint32_t element = 0; element < 3; ++element)
    {
        shdrDestinationRegister d;
        g575TemporaryDestination(d, 2, false);
        // The token's offset bit and the record's kind must be set together: the kind tells the
        // instruction builder which fields to use, and the token tells the IR that an offset
        // follows.
        d.token.SetIndirectOffsetEnable(true);
        d.kind = kG575OperandOffset;
        d.offset = static_cast<uint16_t>(element);
        shdrSourceRegister s{};
        s.kind = kG575OperandImmediate;
        s.token.SetFile(SHADER_REGISTER_FILE_IMMEDIATE);
        // A count of one makes this an immediate with a single value. Only x is compared at the
        // end of the test.
        s.token.SetNumber(1);
        s.values[0] = Bits(100.0f + element);
        Add(scene, SHADER_OPCODE_MOV, d, s);
    }
    // The two reads run before the relative write, so they see the filled values: with a0.x = 1,
    // r2[a0.x] is 101 and r3[a0.x] is 102.
    for (uint32_t n = 0; n < 3; ++n)
    {
        shdrDestinationRegister d;
        shdrSourceRegister s;
        ASSERT_TRUE(initDestinationRegister(d, scene.Instruction(n), &scene.info, 0, 0, 0));
        ASSERT_TRUE(initSourceRegister(s, scene.Instruction(n), &scene.info, 2, 0, 0, 0));
        Add(scene, SHADER_OPCODE_MOV, d, s);
    }
    // After the writes above: the relative write r2[a0.x] = v1 replaces element 1.
    shdrSourceRegister back;
    // Builds the source of instruction 0, r2[a0.x], a second time. It is read after the write, so
    // it must now give -5 where the first read gave 101.
    ASSERT_TRUE(initSourceRegister(back, scene.Instruction(0), &scene.info, 2, 0, 0, 0));
    shdrDestinationRegister o2{kG575OperandDirect, 0, g_cInitShaderDestinationRegisterToken,
                               g_cInitShaderSourceRegisterToken};
    o2.token.SetFile(SHADER_REGISTER_FILE_OUTPUT);
    o2.token.SetNumber(2);
    Add(scene, SHADER_OPCODE_MOV, o2, back);

    CShaderEvaluator e;
    e.SetTemporary(scene.program.addressBase, SEvalVec4::Ints(1, 0, 0, 0));
    // Attribute 1 is mapped to input 4, so this is the value that the relative write stores. It
    // differs from everything the array was filled with.
    e.SetInput(4, SEvalVec4::Floats(-5, -5, -5, -5));
    const SEvalResult r = scene.Evaluate(e);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.Output(0).F(0), 101.0f) << "element 0 + 1";
    EXPECT_EQ(r.Output(1).F(0), 102.0f) << "element 1 + 1";
    EXPECT_EQ(r.Output(2).F(0), -5.0f) << "element 1, written through r2[a0.x]";
}

// ----- instruction builders -----

TEST(InstructionBuilders, EveryRecordKindSetsItsFields)
{
    // The destination uses the form with both an address register and an offset, so one record
    // covers both fields: register 9 and offset 3.
    shdrDestinationRegister d{kG575OperandIndirectOffset, 3, g_cInitShaderDestinationRegisterToken,
                              g_cInitShaderSourceRegisterToken};
    d.indirect.SetNumber(9);
    shdrSourceRegister s[5];
    // Every number is different, so a value copied from the wrong record or field can be
    // recognised: 130 is values[0] of record 3 and 240 is secondValues[0] of record 4. The kinds
    // run from 1 to 5.
    for (uint32_t n = 0; n < 5; ++n)
    {
        s[n] = shdrSourceRegister();
        s[n].kind = static_cast<uint16_t>(n + 1);
        s[n].offset = static_cast<int16_t>(-1 - int(n));
        s[n].indirect.SetNumber(20 + n);
        for (uint32_t k = 0; k < 4; ++k)
        {
            s[n].values[k] = 100 + 10 * n + k;
            s[n].secondValues[k] = 200 + 10 * n + k;
        }
    }
    s[3].token.SetNumber(4); // kind 4: four values
    s[4].token.SetNumber(1); // kind 5: one value
    CShaderInstruction ins;
    ASSERT_TRUE(initInstruction5(ins, Op(SHADER_OPCODE_FOP27), &d, s[0], s[1], s[2], s[3], s[4]));
    EXPECT_EQ(ins.GetHeader().GetOpcode(), SHADER_OPCODE_FOP27);
    EXPECT_EQ(ins.GetDestinationIndirectRegister(0).GetNumber(), 9u);
    EXPECT_EQ(ins.GetDestinationIndirectOffset(0), 3);
    EXPECT_EQ(ins.GetSourceIndirectRegister(0).GetNumber(), 20u); // kind 1
    // Record 0 holds an offset of -1, but kind 1 has no offset, so the instruction must keep 0. In
    // the same way the register number 22 in the kind 3 record must not be copied.
    EXPECT_EQ(ins.GetSourceIndirectOffset(0), 0);
    EXPECT_EQ(ins.GetSourceIndirectRegister(1).GetNumber(), 21u); // kind 2
    EXPECT_EQ(ins.GetSourceIndirectOffset(1), -2);
    EXPECT_EQ(ins.GetSourceIndirectRegister(2).GetNumber(), 0u); // kind 3
    EXPECT_EQ(ins.GetSourceIndirectOffset(2), -3);
    for (uint32_t k = 0; k < 4; ++k) // kind 4
    {
        EXPECT_EQ(ins.GetSourceImmediateValue(3, SHADER_CHANNEL(k)), 130 + k);
    }
    // Kind 5 takes its value from secondValues: 200 + 10 * 4 + 0 = 240, where values[0] would have
    // given 140. The count of one leaves y at 0.
    EXPECT_EQ(ins.GetSourceImmediateValue(4, SHADER_CHANNEL_X), 240u); // kind 5, one value
    EXPECT_EQ(ins.GetSourceImmediateValue(4, SHADER_CHANNEL_Y), 0u);

    // Without a destination record the destination keeps its default.
    ASSERT_TRUE(initInstruction1(ins, Op(SHADER_OPCODE_RETC), nullptr, s[0]));
    EXPECT_EQ(ins.GetDestinationRegister(0).m_value, g_cInitShaderDestinationRegisterToken.m_value);
    // The same instruction object held 130 in this place after the call with five sources, so a 0
    // shows that the old contents were cleared.
    EXPECT_EQ(ins.GetSourceImmediateValue(3, SHADER_CHANNEL_X), 0u) << "Init ran first";

    // Record kinds outside their ranges.
    ::testing::internal::CaptureStdout();
    // Source kinds end at 5, so 6 is the first one past the range. The expected message has its
    // own line break, which puts the arrow on the next line.
    s[1].kind = 6;
    EXPECT_FALSE(initInstruction2(ins, Op(SHADER_OPCODE_FADD), &d, s[0], s[1]));
    ExpectDiagnostic(::testing::internal::GetCapturedStdout(), "g575_shaderoperands.cpp",
                     "Unknown source register type\n", "source kind 6");
    ::testing::internal::CaptureStdout();
    // Destination kinds end at 3, so 4 is the first one past the range. The sources are all s[0],
    // whose kind is good, so the refusal can come from the destination alone.
    d.kind = 4;
    EXPECT_FALSE(initInstruction3(ins, Op(SHADER_OPCODE_FMAD), &d, s[0], s[0], s[0]));
    ExpectDiagnostic(::testing::internal::GetCapturedStdout(), "g575_shaderoperands.cpp", "",
                     "destination kind 4");
    // With the destination back in range the builder accepts the records again. s[1] is left out
    // because its kind is still 6.
    d.kind = 0;
    EXPECT_TRUE(initInstruction4(ins, Op(SHADER_OPCODE_FOP26), &d, s[0], s[0], s[2], s[3]));
}

// ----- scratch temporaries -----

TEST(ScratchTemporaries, BlocksComeLowestFirstAndAreDeclaredOnce)
{
    PPStreamBuilder b;
    b.AddTemporary();
    ShaderTranslationScene scene(b, kGLDStageVertex);
    // One declared temporary and two extra ones take numbers 0 to 2, and there are no address
    // registers, so the pool starts at 3.
    scene.LayTemporaries(2); // scratch base 3
    const uint32_t base = scene.program.scratchBase;
    ASSERT_EQ(base, 3u);
    ShaderInfoRec* info = &scene.info;
    // The last argument is the number of registers wanted beyond the first: 0 asks for one, 1 for
    // two and 9 for all ten in the pool.
    EXPECT_EQ(allocTemporaryRegister(scene.shader, info, 0), base);
    EXPECT_EQ(allocTemporaryRegister(scene.shader, info, 0), base + 1);
    // A block is released by the number of its first register. Releasing base + 2 further down
    // frees both registers of that block.
    releaseTemporaryRegister(info, base);
    EXPECT_EQ(allocTemporaryRegister(scene.shader, info, 1), base + 2) << "base + 1 is in use";
    // Eleven registers can never fit in a pool of ten. The refused request must leave the in-use
    // mask as it was, which the next check confirms.
    EXPECT_EQ(allocTemporaryRegister(scene.shader, info, 10), kG575NoTemporary);
    // Bit n stands for register base + n. After the release only bit 1 was set, so the block of
    // two could not start at 0 or 1 and took bits 2 and 3: 0x2 | 0xC = 0xE.
    EXPECT_EQ(scene.program.scratchInUseMask, 0xEu);
    // Release does not clear declared bits: register 0 is free again but stays declared, so a
    // later allocation can use it without a second declaration.
    EXPECT_EQ(scene.program.scratchDeclaredMask, 0xFu);
    EXPECT_EQ(scene.shader->GetTemporaryRegisterDeclarations()->GetMaxNumber(), base + 3);

    // A block of the whole pool only when the pool is empty; then nothing more.
    releaseTemporaryRegister(info, base + 1);
    releaseTemporaryRegister(info, base + 2);
    EXPECT_EQ(scene.program.scratchInUseMask, 0u);
    // All ten registers in one block need every bit to be clear, so this works only after the
    // releases above.
    EXPECT_EQ(allocTemporaryRegister(scene.shader, info, 9), base);
    EXPECT_EQ(allocTemporaryRegister(scene.shader, info, 0), kG575NoTemporary);
    EXPECT_EQ(scene.shader->GetTemporaryRegisterDeclarations()->GetMaxNumber(), base + 9);
    releaseTemporaryRegister(info, base);
    EXPECT_EQ(scene.program.scratchInUseMask, 0u);

    // Releasing a number that heads no block in use changes nothing.
    EXPECT_EQ(allocTemporaryRegister(scene.shader, info, 0), base);
    // None of the three numbers heads a block: base + 5 is free, base + 10 lies just past the pool
    // and base - 1 just below it. The register at base must stay in use, so the mask remains 0x1.
    releaseTemporaryRegister(info, base + 5);
    releaseTemporaryRegister(info, base + 10);
    releaseTemporaryRegister(info, base - 1);
    EXPECT_EQ(scene.program.scratchInUseMask, 0x1u);

    // A scratch pool past the temporaries the IR can number has no block.
    scene.program.scratchInUseMask = 0;
    // Only two register numbers are left below the IR's limit. The first request takes exactly
    // those two. The second is refused although the in-use mask still has eight clear bits, since
    // the next number would reach the limit.
    scene.program.scratchBase = CShader::kTemporaryRegisters - 2;
    EXPECT_EQ(allocTemporaryRegister(scene.shader, info, 1), CShader::kTemporaryRegisters - 2);
    EXPECT_EQ(allocTemporaryRegister(scene.shader, info, 0), kG575NoTemporary);
}
} // namespace
