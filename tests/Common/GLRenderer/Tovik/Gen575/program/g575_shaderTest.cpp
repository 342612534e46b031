// g575_shaderTest.cpp: the translator's diagnostic line, its label list, the test that merges
// three scalar exponent or logarithm instructions, and the release of a failed translation's
// tables.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/program/g575_shader.h"
#include "support/AllocFailure.h"
#include "support/ShaderTranslationScene.h"

namespace
{
using namespace PlatformHost;
using gfxtest::ShaderTranslationScene;

// The captured text shows the format: file, colon, line, colon, a newline, two spaces, the
// message, then an arrow with no newline after it. Three calls therefore run together in one
// string, and a changed space or newline in any of them fails the comparison.
TEST(ShaderDiagnostic, PrintsTheFileNameTheLineAndTheMessage)
{
    ::testing::internal::CaptureStdout();
    // The directories are dropped from the path, and the empty message leaves three spaces before
    // the arrow: two of indent and one from the arrow itself.
    g575ShaderDiagnostic("/build/Common/GLRenderer/Tovik/Gen575/g575_shader.cpp", 812, "");
    g575ShaderDiagnostic("g575_shader.cpp", 7, "Unknown temp register type");
    // A null file name and a null message both print as empty text.
    g575ShaderDiagnostic(nullptr, 1, nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "g575_shader.cpp:812:\n   ---> "
              "g575_shader.cpp:7:\n  Unknown temp register type ---> "
              ":1:\n   ---> ");
}

// Copies the targets from head to tail so that order and length can be compared at once; a null
// list gives an empty vector.
std::vector<uint32_t> Targets(const LabelData* list)
{
    std::vector<uint32_t> out;
    for (; list != nullptr; list = list->next)
    {
        out.push_back(list->target);
    }
    return out;
}

TEST(LabelList, NewTargetsGoToTheFrontOnce)
{
    // Allocations are compared with this baseline, not with zero, so whatever is already live does
    // not matter.
    const int64_t before = tSTD::AllocTest::Outstanding();
    LabelData* list = nullptr;
    // The list grows as {3}, {5, 3}, then {9, 5, 3}; the second 3 and the second 5 change nothing,
    // not even the order.
    for (uint32_t target : {3u, 5u, 3u, 9u, 5u})
    {
        // A repeated target also returns true, so false is left to mean that the label could not
        // be added.
        ASSERT_TRUE(addLabel(list, target));
    }
    EXPECT_EQ(Targets(list), (std::vector<uint32_t>{9, 5, 3}));
    // One allocation for each distinct target: five calls, three nodes.
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before + 3);
    deleteLabelList(list);
    deleteLabelList(nullptr);
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before);
}

TEST(LabelList, OutOfMemoryLeavesTheListAsItWas)
{
    // The body runs repeatedly with a different allocation refused, so it must build its list anew
    // and free it each time.
    const uint64_t failed = gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            LabelData* list = nullptr;
            // Added before the failure point is armed, so only the additions in the loop below can
            // be refused.
            ASSERT_TRUE(addLabel(list, 1));
            p.Arm();
            std::vector<uint32_t> expected = {1};
            for (uint32_t target : {2u, 1u, 4u})
            {
                const bool added = addLabel(list, target);
                if (target == 1)
                {
                    EXPECT_TRUE(added) << "already listed";
                }
                else if (added)
                {
                    // Mirrors the insertion at the front, and only for additions that reported
                    // success.
                    expected.insert(expected.begin(), target);
                }
            }
            const bool fired = p.Disarm();
            // Refusing 2 leaves {4, 1} and refusing 4 leaves {2, 1}; with no refusal the list is
            // {4, 2, 1}.
            EXPECT_EQ(Targets(list).size(), fired ? 2u : 3u);
            EXPECT_EQ(Targets(list), expected);
            deleteLabelList(list);
        });
    EXPECT_EQ(failed, 2u) << "a target already listed allocates nothing";
}

// One scalar instruction of a merge candidate.
struct Scalar
{
    uint8_t opcode;
    uint8_t destinationFile;
    uint16_t destination;
    uint8_t mask;
    uint8_t sourceFile;
    uint16_t source;
    uint8_t swizzle;
    // Two bits for each channel with x lowest, so 0xE4 is the identity order xyzw.
    uint8_t destinationSwizzle = 0xE4;
};

struct VectorCase
{
    const char* name;
    std::vector<Scalar> instructions;
    // The instruction the question is asked about; the run must fit between it and the end of the
    // program.
    uint32_t index;
    bool vectorizable;
};

TEST(VectorizableOperation, ThreeScalarsOfOneRegisterMerge)
{
    const uint8_t EX2 = kG575PPOpEX2;
    const uint8_t LG2 = kG575PPOpLG2;
    const uint8_t T = kG575PPFileTemporary;
    const uint8_t O = kG575PPFileOutput;
    const uint8_t A = kG575PPFileAttribute;
    // Each scalar writes one channel (masks 1, 2, 4) and replicates the same channel of the
    // source: 0x00 is xxxx, 0x55 is yyyy, 0xAA is zzzz.
    const Scalar x = {EX2, T, 0, 1, T, 1, 0x00};
    const Scalar y = {EX2, T, 0, 2, T, 1, 0x55};
    const Scalar z = {EX2, T, 0, 4, T, 1, 0xAA};
    // Takes the scalar by value, so a changed copy leaves x, y and z intact for the other cases.
    auto with = [](Scalar s, auto change)
    {
        change(s);
        return s;
    };
    // Most refused cases change one property of the accepted run x, y, z, so a failure points at
    // the check concerned. The others are about length: four instructions from index 1 leave
    // three, enough to merge, while from index 2 they leave two.
    const VectorCase cases[] = {
        {"EX2 r0.x, r1.x / .y / .z", {x, y, z}, 0, true},
        {"LG2",
         {with(x, [&](Scalar& s) { s.opcode = LG2; }), with(y, [&](Scalar& s) { s.opcode = LG2; }),
          with(z, [&](Scalar& s) { s.opcode = LG2; })},
         0,
         true},
        {"sources read in place with xyzw",
         {with(x, [](Scalar& s) { s.swizzle = 0xE4; }),
          with(y, [](Scalar& s) { s.swizzle = 0xE4; }),
          with(z, [](Scalar& s) { s.swizzle = 0xE4; })},
         0,
         true},
        {"a run after another instruction", {z, x, y, z}, 1, true},
        {"two instructions left", {x, y}, 0, false},
        {"two of four left", {x, x, y, z}, 2, false},
        {"another opcode in the run",
         {x, with(y, [&](Scalar& s) { s.opcode = LG2; }), z},
         0,
         false},
        {"not an exponent or logarithm",
         {with(x, [](Scalar& s) { s.opcode = kG575PPOpRCP; }),
          with(y, [](Scalar& s) { s.opcode = kG575PPOpRCP; }),
          with(z, [](Scalar& s) { s.opcode = kG575PPOpRCP; })},
         0,
         false},
        {"masks out of order", {y, x, z}, 0, false},
        {"a mask of two channels", {with(x, [](Scalar& s) { s.mask = 3; }), y, z}, 0, false},
        {"another destination register",
         {x, with(y, [](Scalar& s) { s.destination = 2; }), z},
         0,
         false},
        {"another source register", {x, y, with(z, [](Scalar& s) { s.source = 2; })}, 0, false},
        {"a channel not read in place",
         {x, with(y, [](Scalar& s) { s.swizzle = 0x00; }), z},
         0,
         false},
        {"another destination file",
         {x, with(y, [&](Scalar& s) { s.destinationFile = O; }), z},
         0,
         false},
        {"another source file", {x, y, with(z, [&](Scalar& s) { s.sourceFile = A; })}, 0, false},
        {"a staged first result",
         {with(x, [](Scalar& s) { s.destinationSwizzle = 0x1B; }), y, z},
         0,
         false},
    };
    for (const VectorCase& c : cases)
    {
        PPStreamBuilder b;
        // Registers 0 to 2 must be declared, because the cases use 0 and 1 and the changed
        // registers use 2.
        for (int t = 0; t < 3; ++t)
        {
            b.AddTemporary();
        }
        PPAttribute attribute;
        attribute.kind = kG575PPAttribTexCoord;
        b.AddAttribute(attribute);
        // The second attribute is needed by the case that switches the source file but keeps
        // source index 1.
        b.AddAttribute(attribute);
        PPOutput output;
        output.kind = kG575PPOutputTexCoord;
        b.AddOutput(output);
        for (const Scalar& s : c.instructions)
        {
            PPDestination d;
            d.file = s.destinationFile;
            d.index = s.destination;
            d.writeMask = s.mask;
            d.swizzle = s.destinationSwizzle;
            PPSource source;
            source.file = s.sourceFile;
            source.index = s.source;
            source.swizzle = s.swizzle;
            b.AddInstruction(s.opcode).Destination(d).Source(source);
        }
        ShaderTranslationScene scene(b, kGLDStageVertex);
        ASSERT_EQ(scene.openResult, kG575PPOK) << c.name;
        // The instruction and the index passed must belong together: the index with the count
        // tells how many instructions are left.
        EXPECT_EQ(isVectorizableOperation(scene.reader, scene.Instruction(c.index),
                                          scene.reader.InstructionCount(), c.index),
                  c.vectorizable)
            << c.name;
    }
}

TEST(CleanupShader, FreesTheTableAndTheMaps)
{
    PPStreamBuilder b;
    b.AddTemporary();
    b.AddParameter(PPParameter::Environment(0));
    ShaderTranslationScene scene(b, kGLDStageVertex);
    // Taken after the scene is built, so that only the tables made below are counted.
    const int64_t before = tSTD::AllocTest::Outstanding();
    scene.LayTemporaries();
    scene.MapAttributes({1, 2});
    scene.MapOutputs({0});
    ASSERT_EQ(scene.BuildConstants(), kG575ConstantsOK);
    // One allocation each for the temporary table, the attribute map, the output map and the
    // constant table.
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before + 4);
    cleanupShader(&scene.info);
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before);
    // Freeing is not enough: pointers and counts must also be reset, or the second call below
    // would free the same tables again.
    EXPECT_EQ(scene.info.constantTable, nullptr);
    EXPECT_EQ(scene.info.constantRecordCount, 0u);
    EXPECT_EQ(scene.info.constantRegisterCount, 0u);
    EXPECT_EQ(scene.program.attributeMap, nullptr);
    EXPECT_EQ(scene.program.attributeCount, 0u);
    EXPECT_EQ(scene.program.outputMap, nullptr);
    EXPECT_EQ(scene.program.outputCount, 0u);
    EXPECT_EQ(scene.program.temporaryTable, nullptr);
    EXPECT_EQ(scene.program.temporaryCount, 0u);
    cleanupShader(&scene.info); // a second time: nothing left to free
    cleanupShader(nullptr);
}
} // namespace
