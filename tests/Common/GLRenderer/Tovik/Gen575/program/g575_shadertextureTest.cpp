// g575_shadertextureTest.cpp: texture units and their declarations, the coordinate clamp and
// rectangle scaling: the IR they add run on the evaluator, their failure with the scratch pool
// taken and without memory.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/program/g575_shadertexture.h"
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

// Key bit of unit u's coordinate clamp.
uint64_t ClampUnit(uint32_t u)
{
    // Bits are counted from 11, so the key for unit 2, used by the clamp cases, is bit 13, or
    // 0x2000.
    return 1ull << (11 + u);
}

// A fragment program with one temporary, one attribute (input 4) and one output; instruction
// n samples unit `units[n]` with target `targets[n]`.
void TexturePrograms(PPStreamBuilder& b, const std::vector<uint8_t>& targets,
                     const std::vector<uint8_t>& units)
{
    // Appends to the caller's builder, so a test may add parameters and further instructions
    // afterwards; those are numbered on from targets.size(). `units` needs at least as many
    // entries as `targets`.
    b.AddTemporary();
    PPAttribute coordinate;
    coordinate.kind = kG575PPAttribTexCoord;
    b.AddAttribute(coordinate);
    for (size_t n = 0; n < targets.size(); ++n)
    {
        b.AddInstruction(kG575PPOpTEX)
            .Source(PPSource::Of(kG575PPFileAttribute, 0))
            .Texture(targets[n], units[n]);
    }
}

// Must run before a scene is used: it lays out the temporaries and maps attribute 0 to IR input 4,
// the register that RunWithInput() fills.
void Lay(ShaderTranslationScene& scene)
{
    ASSERT_EQ(scene.openResult, kG575PPOK);
    scene.LayTemporaries();
    scene.MapAttributes({4});
}

// The coordinate of instruction n: its first source, as the texture cases read it.
shdrSourceRegister Coordinate(ShaderTranslationScene& scene, uint32_t n)
{
    // The 2 is the operand's word in the instruction. With a single source the texture word is
    // word 3, so the source sits just before it.
    shdrSourceRegister s;
    EXPECT_TRUE(initSourceRegister(s, scene.Instruction(n), &scene.info, 2, 0, 0, 0));
    return s;
}

// Moves the coordinate into output 0, so the evaluator shows it.
void ShowCoordinate(ShaderTranslationScene& scene, const shdrSourceRegister& coordinate)
{
    // Adds one instruction of its own, so a test that counts instructions after this call has to
    // expect one more than the tested function produced.
    shdrDestinationRegister o0{kG575OperandDirect, 0, g_cInitShaderDestinationRegisterToken,
                               g_cInitShaderSourceRegisterToken};
    o0.token.SetFile(SHADER_REGISTER_FILE_OUTPUT);
    SShaderOpcodeToken mov = g_cInitShaderOpcodeToken;
    mov.SetOpcode(SHADER_OPCODE_MOV);
    CShaderInstruction instruction;
    ASSERT_TRUE(initInstruction1(instruction, mov, &o0, coordinate));
    // Bit 0 of the result tells whether the instruction was added; the other bits are masked off.
    ASSERT_EQ(scene.shader->AddInstruction(instruction) & 1u, 1u);
}

SEvalResult RunWithInput(ShaderTranslationScene& scene, const SEvalVec4& input)
{
    CShaderEvaluator e;
    e.SetInput(4, input);
    return scene.Evaluate(e);
}

// ----- setupTextureResource -----

TEST(TextureResource, EveryTargetDeclaresItsResourceTypeOrFails)
{
    // Eight targets have a resource type and six are refused. Rectangle and shadow targets share
    // the type of the 2D or 1D texture beneath them; whether a lookup compares is not part of the
    // declaration.
    const struct
    {
        uint8_t target;
        bool supported;
        SHADER_RESOURCE_TYPE type;
    } cases[] = {
        {kG575PPTexCube, true, SHADER_RESOURCE_TYPE_TEXTURE_CUBE},
        {kG575PPTex3D, true, SHADER_RESOURCE_TYPE_TEXTURE_3D},
        {kG575PPTexRect, true, SHADER_RESOURCE_TYPE_TEXTURE_2D},
        {kG575PPTex2D, true, SHADER_RESOURCE_TYPE_TEXTURE_2D},
        {kG575PPTex1D, true, SHADER_RESOURCE_TYPE_TEXTURE_1D},
        {kG575PPTexShadowRect, true, SHADER_RESOURCE_TYPE_TEXTURE_2D},
        {kG575PPTexShadow2D, true, SHADER_RESOURCE_TYPE_TEXTURE_2D},
        {kG575PPTexShadow1D, true, SHADER_RESOURCE_TYPE_TEXTURE_1D},
        {kG575PPTexShadowCube, false, SHADER_RESOURCE_TYPE_NONE},
        {kG575PPTexArray1D, false, SHADER_RESOURCE_TYPE_NONE},
        {kG575PPTexArray2D, false, SHADER_RESOURCE_TYPE_NONE},
        {kG575PPTexShadowArray1D, false, SHADER_RESOURCE_TYPE_NONE},
        {kG575PPTexShadowArray2D, false, SHADER_RESOURCE_TYPE_NONE},
        {kG575PPTexBuffer, false, SHADER_RESOURCE_TYPE_NONE},
    };
    std::vector<uint8_t> targets, units;
    // Each target gets a unit of its own, because a unit that is already declared would keep its
    // first type and hide the target under test. The 14 cases fit below the limit of 16 units.
    for (uint8_t n = 0; n < sizeof(cases) / sizeof(cases[0]); ++n)
    {
        targets.push_back(cases[n].target);
        units.push_back(n); // unit n
    }
    PPStreamBuilder b;
    TexturePrograms(b, targets, units);
    ShaderTranslationScene scene(b, kGLDStageFragment);
    Lay(scene);
    // One mask is carried through all the calls, as a translation does it; bit n records that unit
    // n has been declared.
    uint32_t declared = 0;
    for (uint32_t n = 0; n < targets.size(); ++n)
    {
        // A value that no case uses, so the check below proves that the call wrote the unit. It
        // does so for a refused target as well: the unit is resolved even when the target then
        // fails.
        uint32_t unit = 99;
        uint32_t word = 0;
        EXPECT_EQ(setupTextureResource(scene.shader, scene.Instruction(n), &scene.info, unit, word,
                                       declared),
                  cases[n].supported)
            << int(cases[n].target);
        EXPECT_EQ(unit, n);
        EXPECT_EQ(word, 3u) << "the last of the four words";
        // Refused instructions are counted too, so the count follows n and not the number of
        // declarations.
        EXPECT_EQ(scene.info.textureInstructions, n + 1);
        const bool isDeclared = scene.shader->GetResourceDeclarations()->IsDeclared(n);
        EXPECT_EQ(isDeclared, cases[n].supported) << int(cases[n].target);
        EXPECT_EQ(scene.shader->GetSamplerDeclarations()->IsDeclared(n), cases[n].supported);
        EXPECT_EQ((declared >> n) & 1u, cases[n].supported ? 1u : 0u);
        if (isDeclared)
        {
            EXPECT_EQ(scene.shader->GetResourceDeclarations()->GetResourceType(n), cases[n].type);
            EXPECT_EQ(scene.shader->GetResourceDeclarations()->GetReturnType(n),
                      SHADER_RESOURCE_RETURN_TYPE_0);
        }
    }
}

TEST(TextureResource, AUnitIsDeclaredOnceAndComesFromTheSamplerParameterWithBit17)
{
    PPStreamBuilder b;
    // Instructions 0 and 1 name the same unit with different targets; the four added below become
    // instructions 2 to 5.
    TexturePrograms(b, {kG575PPTex2D, kG575PPTexCube}, {3, 3});
    b.AddParameter(PPParameter::Indexed(kG575PPParamBindable, 1)); // sampler: table entry 1
    b.AddParameter(PPParameter::Indexed(kG575PPParamBindable, 2)); // table entry 2: unit 16
    PPDestination temporary;
    temporary.index = 0;
    // The texture word says unit 9 while the parameter leads to 12, so the result shows which of
    // the two is used.
    b.AddInstruction(kG575PPOpTEX)
        .Destination(temporary)
        .Source(PPSource::Of(kG575PPFileAttribute, 0))
        .Source(PPSource::Of(kG575PPFileParameter, 0))
        .Texture(kG575PPTex3D, 9)
        .SamplerParameter();
    // The texture word holds unit 0, which would be accepted. The failure expected below can thus
    // come only from the 16 in the table.
    b.AddInstruction(kG575PPOpTEX)
        .Source(PPSource::Of(kG575PPFileAttribute, 0))
        .Source(PPSource::Of(kG575PPFileParameter, 1))
        .Texture(kG575PPTex2D, 0)
        .SamplerParameter();
    b.AddInstruction(kG575PPOpTEX)
        .Source(PPSource::Of(kG575PPFileAttribute, 0))
        .Source(PPSource::Of(kG575PPFileAttribute, 0)) // not a sampler parameter
        .Texture(kG575PPTex2D, 0)
        .SamplerParameter();
    // No sampler parameter here: the unit 17 comes straight from the texture word and has to pass
    // the same range check.
    b.AddInstruction(kG575PPOpTEX)
        .Source(PPSource::Of(kG575PPFileAttribute, 0))
        .Texture(kG575PPTex2D, 17);
    // The initializer is the table that the bindable parameters index: entry 1 holds unit 12 and
    // entry 2 holds unit 16, the first value past the valid range.
    ShaderTranslationScene scene(b, kGLDStageFragment, 0, {{{0}}, {{12}}, {{16}}});
    Lay(scene);
    uint32_t declared = 0;
    uint32_t unit = 0;
    uint32_t word = 0;
    ASSERT_TRUE(setupTextureResource(scene.shader, scene.Instruction(0), &scene.info, unit, word,
                                     declared));
    EXPECT_EQ(unit, 3u);
    // The same unit again declares nothing, whatever its target.
    ASSERT_TRUE(setupTextureResource(scene.shader, scene.Instruction(1), &scene.info, unit, word,
                                     declared));
    // The second instruction asked for a cube map, but the type from the first declaration stands.
    EXPECT_EQ(scene.shader->GetResourceDeclarations()->GetResourceType(3),
              SHADER_RESOURCE_TYPE_TEXTURE_2D);
    EXPECT_EQ(declared, 1u << 3);

    ASSERT_TRUE(setupTextureResource(scene.shader, scene.Instruction(2), &scene.info, unit, word,
                                     declared));
    EXPECT_EQ(unit, 12u) << "the first value of entry 1";
    // The sampler parameter takes up a source word, which moves the texture word from 3 to 4.
    EXPECT_EQ(word, 4u);
    EXPECT_EQ(scene.shader->GetResourceDeclarations()->GetResourceType(12),
              SHADER_RESOURCE_TYPE_TEXTURE_3D);
    EXPECT_EQ(declared, (1u << 3) | (1u << 12));

    // Units that are not below 16, from the table or from the texture word, and a sampler
    // word that is not a parameter: malformed.
    const struct
    {
        uint32_t n;
        std::string message;
    } malformed[] = {
        {3, "texture unit outside the units"},
        {4, g575PPResultText(kG575PPBadRegisterFile)},
        {5, "texture unit outside the units"},
    };
    for (const auto& m : malformed)
    {
        ::testing::internal::CaptureStdout();
        // Set again in each round: a malformed instruction must leave the caller's unit alone, in
        // contrast to an unsupported target, where the unit is still written.
        unit = 99;
        EXPECT_FALSE(setupTextureResource(scene.shader, scene.Instruction(m.n), &scene.info, unit,
                                          word, declared))
            << m.n;
        const std::string printed = ::testing::internal::GetCapturedStdout();
        // rfind with position 0 matches only at the start, so the message has to begin with the
        // source file's name.
        EXPECT_EQ(printed.rfind("g575_shadertexture.cpp:", 0), 0u) << printed;
        EXPECT_NE(printed.find(":\n  " + m.message + " ---> "), std::string::npos) << printed;
        EXPECT_EQ(unit, 99u);
    }
    EXPECT_EQ(declared, (1u << 3) | (1u << 12));
    // All six instructions were counted, among them the repeated unit and the three malformed
    // ones.
    EXPECT_EQ(scene.info.textureInstructions, 6u);
}

TEST(TextureResource, DeclaringUnitsAndTemporariesUnderAllocationFailureLeavesNothing)
{
    PPStreamBuilder b;
    TexturePrograms(b, {kG575PPTexCube, kG575PPTex1D}, {2, 7});
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            // The scene is built anew for each failure point and before Arm(), so the allocations
            // of its construction are not the ones made to fail; the calls between Arm() and
            // Disarm() are.
            ShaderTranslationScene scene(b, kGLDStageFragment);
            Lay(scene);
            uint32_t declared = 0;
            uint32_t unit = 0;
            uint32_t word = 0;
            p.Arm();
            const bool first = setupTextureResource(scene.shader, scene.Instruction(0), &scene.info,
                                                    unit, word, declared);
            const bool second = setupTextureResource(scene.shader, scene.Instruction(1),
                                                     &scene.info, unit, word, declared);
            // Asks for a block of two registers and gets back the number of the first, which in a
            // fresh scene is the start of the scratch pool.
            const uint16_t t = allocTemporaryRegister(scene.shader, &scene.info, 2);
            p.Disarm();
            // Declarations cannot fail: the units and the block are there either way.
            EXPECT_TRUE(first && second);
            EXPECT_EQ(declared, (1u << 2) | (1u << 7));
            EXPECT_EQ(t, scene.program.scratchBase);
        });
}

// ----- checkTexClampWorkAround -----

TEST(TextureClamp, ClampsIntoZeroToOneOrZeroToWOnlyForTheUnitsOfTheKey)
{
    // Whether a coordinate is projective is passed by the case and not read from the opcode:
    // instruction 1 is a TEX, yet its case clamps it against w.
    PPStreamBuilder b;
    TexturePrograms(b, {kG575PPTex2D, kG575PPTex2D}, {0, 0});
    b.AddInstruction(kG575PPOpTXP)
        .Source(PPSource::Of(kG575PPFileAttribute, 0, 0x1B))
        .Texture(kG575PPTex2D, 0);
    // The literal (0.5, -1, 3, 2) clamps to (0.5, 0, 2, 2). Its case needs no input, since the
    // coordinate comes from a constant.
    b.AddLiteralParameter(0.5f, -1, 3, 2);
    b.AddInstruction(kG575PPOpTXP)
        .Source(PPSource::Of(kG575PPFileParameter, 0))
        .Texture(kG575PPTex2D, 0);
    const struct
    {
        const char* name;
        uint32_t n;
        uint32_t unit;
        bool projective;
        SEvalVec4 input;
        SEvalVec4 expected;
        uint32_t instructions;
    } cases[] = {
        {"another unit: unchanged", 0, 1, false, SEvalVec4::Floats(-0.5f, 0.25f, 1.5f, 2),
         SEvalVec4::Floats(-0.5f, 0.25f, 1.5f, 2), 0},
        {"plain: into [0, 1]", 0, 2, false, SEvalVec4::Floats(-0.5f, 0.25f, 1.5f, 2),
         SEvalVec4::Floats(0, 0.25f, 1, 1), 1},
        {"projective: into [0, w]", 1, 2, true, SEvalVec4::Floats(-0.5f, 0.25f, 3, 2),
         SEvalVec4::Floats(0, 0.25f, 2, 2), 2},
        // The coordinate (v.w, v.z, v.y, v.x): its w is v.x.
        {"projective, swizzled: w as the coordinate reads it", 2, 2, true,
         SEvalVec4::Floats(1.5f, 3, 0.5f, -1), SEvalVec4::Floats(0, 0.5f, 1.5f, 1.5f), 2},
        {"projective literal", 3, 2, true, SEvalVec4(), SEvalVec4::Floats(0.5f, 0, 2, 2), 2},
    };
    for (const auto& c : cases)
    {
        // The key clamps unit 2 alone; the first case passes unit 1 and must get its coordinate
        // back with no instruction added.
        ShaderTranslationScene scene(b, kGLDStageFragment, ClampUnit(2));
        Lay(scene);
        // The literal has to be placed among the constants before Coordinate() can turn that
        // source into a register.
        ASSERT_EQ(scene.BuildConstants(), kG575ConstantsOK);
        shdrSourceRegister coordinate = Coordinate(scene, c.n);
        ASSERT_TRUE(
            checkTexClampWorkAround(scene.shader, &scene.info, c.unit, coordinate, c.projective))
            << c.name;
        // The temporary is already released although the coordinate still names it. Its value
        // lasts until something else allocates and writes that register, so the coordinate has to
        // be used before then.
        EXPECT_EQ(scene.program.scratchInUseMask, 0u) << c.name << ": every temporary released";
        if (c.instructions != 0)
        {
            EXPECT_EQ(coordinate.token.GetFile(), SHADER_REGISTER_FILE_TEMP) << c.name;
            EXPECT_EQ(coordinate.token.GetNumber(), scene.program.scratchBase) << c.name;
        }
        ShowCoordinate(scene, coordinate);
        const SEvalResult r = RunWithInput(scene, c.input);
        ASSERT_TRUE(r.ok) << c.name << ": " << r.error;
        EXPECT_EQ(scene.AddedInstructions(), c.instructions + 1) << c.name;
        // The IR: a saturating move, or a maximum with 0 and a minimum with w.
        const SHADER_OPCODE plain[] = {SHADER_OPCODE_MOV};
        // The maximum comes first and the minimum second, and the index of the added instruction
        // selects the opcode expected. With zero instructions the loop below does not run.
        const SHADER_OPCODE projective[] = {SHADER_OPCODE_FMAX, SHADER_OPCODE_FMIN};
        for (uint32_t i = 0; i < c.instructions; ++i)
        {
            CShaderInstruction added;
            ASSERT_EQ(scene.shader->GetInstruction(i, added) & 1u, 1u);
            EXPECT_EQ(added.GetHeader().GetOpcode(), c.projective ? projective[i] : plain[i])
                << c.name;
            // The plain clamp is done by the saturate flag on a move, which bounds to [0, 1]. The
            // projective one must not saturate, since its upper bound w may exceed 1.
            EXPECT_EQ(added.GetDestinationRegister(0).GetSaturateEnable(), !c.projective) << c.name;
            // All four components are written, so w is clamped as well: in the plain case an input
            // w of 2 comes out as 1.
            EXPECT_EQ(added.GetDestinationRegister(0).GetWriteMask().m_value, 0xFu) << c.name;
        }
        EXPECT_EQ(r.Output(0), c.expected) << c.name;
    }
}

TEST(TextureClamp, FailsWithTheScratchPoolTaken)
{
    PPStreamBuilder b;
    TexturePrograms(b, {kG575PPTex2D}, {0});
    for (bool projective : {false, true})
    {
        ShaderTranslationScene scene(b, kGLDStageFragment, ClampUnit(0));
        // The projective clamp needs two temporaries. Taking 8 registers leaves one free, so its
        // first allocation succeeds and the second fails; the plain clamp needs one, so all 9 are
        // taken.
        Lay(scene);
        // Every block taken, or (projective) all but one: the second temporary fails.
        ASSERT_EQ(allocTemporaryRegister(scene.shader, &scene.info, projective ? 8 : 9),
                  scene.program.scratchBase);
        // Compared afterwards with the mask left by the call, which shows that a temporary
        // obtained before the failure was given back and that the block taken here was not.
        const uint32_t taken = scene.program.scratchInUseMask;
        shdrSourceRegister coordinate = Coordinate(scene, 0);
        const shdrSourceRegister before = coordinate;
        EXPECT_FALSE(checkTexClampWorkAround(scene.shader, &scene.info, 0, coordinate, projective));
        EXPECT_EQ(scene.program.scratchInUseMask, taken) << "the first temporary released";
        EXPECT_EQ(scene.AddedInstructions(), 0u);
        EXPECT_EQ(coordinate.token.m_value, before.token.m_value);
    }
}

TEST(TextureClamp, OutOfMemoryReleasesTheTemporariesAndLeavesNothing)
{
    PPStreamBuilder b;
    TexturePrograms(b, {kG575PPTex2D}, {0});
    for (bool projective : {false, true})
    {
        // Repeats the body with a different allocation failing, and returns how many failures took
        // effect.
        const uint64_t failed = gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                ShaderTranslationScene scene(b, kGLDStageFragment, ClampUnit(0));
                Lay(scene);
                shdrSourceRegister coordinate = Coordinate(scene, 0);
                p.Arm();
                const bool ok =
                    checkTexClampWorkAround(scene.shader, &scene.info, 0, coordinate, projective);
                // Disarm() reports whether the failure struck, so the clamp must succeed exactly
                // in the runs where it did not.
                EXPECT_EQ(ok, !p.Disarm());
                EXPECT_EQ(scene.program.scratchInUseMask, 0u);
                // The caller's coordinate moves to the temporary on success alone; after a failure
                // it still names the input register.
                EXPECT_EQ(coordinate.token.GetFile(),
                          ok ? SHADER_REGISTER_FILE_TEMP : SHADER_REGISTER_FILE_INPUT);
            });
        // Guards against an empty test: with no failing allocation, the checks above would have
        // seen nothing but successes.
        EXPECT_GT(failed, 0u) << "adding the instructions allocates";
    }
}

// ----- scaleRectTexCoord -----

TEST(RectangleScale, MultipliesByTheUnitsScaleConstantInARegisterOrTheBuffer)
{
    for (uint32_t environment : {0u, 32u}) // 32 parameters first push the scale into the buffer
    {
        PPStreamBuilder b;
        TexturePrograms(b, {kG575PPTexRect}, {5});
        for (uint16_t p = 0; p < environment; ++p)
        {
            b.AddParameter(PPParameter::Environment(p));
        }
        ShaderTranslationScene scene(b, kGLDStageFragment);
        Lay(scene);
        // The first field is the mask of units that need a rectangle scale; bit 5 makes the record
        // for unit 5 that the next line looks up.
        ASSERT_EQ(scene.BuildConstants({1u << 5, nullptr, 0, false}), kG575ConstantsOK);
        const G575ConstantBinding& scale = scene.Record(scene.program.rectangleScaleRecord[5]);
        shdrSourceRegister coordinate = Coordinate(scene, 0);
        ASSERT_TRUE(scaleRectTexCoord(scene.shader, &scene.info, 5, coordinate));
        EXPECT_EQ(scene.program.scratchInUseMask, 0u);
        EXPECT_EQ(coordinate.token.GetNumber(), scene.program.scratchBase);
        ShowCoordinate(scene, coordinate);
        CShaderEvaluator e;
        e.SetInput(4, SEvalVec4::Floats(0.5f, 0.25f, 2, 1));
        // The coordinate (0.5, 0.25, 2, 1) times (64, 32, 1, 1) gives (32, 8, 2, 1); the ones
        // leave z and w unchanged.
        const SEvalVec4 size = SEvalVec4::Floats(64, 32, 1, 1);
        if (environment == 0)
        {
            // The same scale must reach the evaluator where the translation placed it, so the
            // placement is asserted first and the value then goes into that register or buffer
            // slot.
            ASSERT_EQ(scale.placement, kG575PlacementRegister);
            e.SetConstant(scale.number, size);
        }
        else
        {
            ASSERT_EQ(scale.placement, kG575PlacementBuffer);
            EXPECT_EQ(scale.baseIndex, 0u);
            e.SetConstantBuffer(kG575FragmentConstantBuffer, scale.baseIndex, size);
        }
        const SEvalResult r = scene.Evaluate(e);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.Output(0), SEvalVec4::Floats(32, 8, 2, 1)) << environment;
    }
}

TEST(RectangleScale, FailsWithoutAScaleRecordAFreeTemporaryOrMemory)
{
    PPStreamBuilder b;
    TexturePrograms(b, {kG575PPTexRect}, {5});
    {
        ShaderTranslationScene scene(b, kGLDStageFragment);
        Lay(scene);
        // Bit 4 gives a scale to unit 4 only, so unit 5 is refused for want of a record while the
        // scratch pool is still free.
        ASSERT_EQ(scene.BuildConstants({1u << 4, nullptr, 0, false}), kG575ConstantsOK);
        shdrSourceRegister coordinate = Coordinate(scene, 0);
        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(scaleRectTexCoord(scene.shader, &scene.info, 5, coordinate));
        EXPECT_NE(::testing::internal::GetCapturedStdout().find("no rectangle scale"),
                  std::string::npos);
        // Now the pool is full and unit 4 does have its record, so the missing temporary is what
        // makes the second call fail.
        ASSERT_EQ(allocTemporaryRegister(scene.shader, &scene.info, 9), scene.program.scratchBase);
        EXPECT_FALSE(scaleRectTexCoord(scene.shader, &scene.info, 4, coordinate));
        // Covers both failures at once: neither call may leave a multiplication behind.
        EXPECT_EQ(scene.AddedInstructions(), 0u);
    }
    const uint64_t failed = gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            ShaderTranslationScene scene(b, kGLDStageFragment);
            Lay(scene);
            ASSERT_EQ(scene.BuildConstants({1u << 5, nullptr, 0, false}), kG575ConstantsOK);
            shdrSourceRegister coordinate = Coordinate(scene, 0);
            p.Arm();
            const bool ok = scaleRectTexCoord(scene.shader, &scene.info, 5, coordinate);
            EXPECT_EQ(ok, !p.Disarm());
            // The temporary must be free again whether the multiplication was added or the
            // allocation for it failed.
            EXPECT_EQ(scene.program.scratchInUseMask, 0u);
        });
    EXPECT_GT(failed, 0u);
}
} // namespace
