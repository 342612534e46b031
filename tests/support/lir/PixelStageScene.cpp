// PixelStageScene.cpp: the real pixel stage decomposer over a filled table, for the pixel tests.
#include "support/lir/PixelStageScene.h"

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "support/lir/LIRDump.h"

using namespace GHAL3D;

namespace lirtest
{
// Holds the table, key and shader from which Create builds a decomposer, and reads back the
// instructions in g.list. The key is marked as having no position input here, before Create passes
// it on. Names and From take a start index, so a test can look at the tail of the list alone.
SPixelStageScene::SPixelStageScene(unsigned int f, EPixelShape shape, const CPixelShader* s,
                                   unsigned int inputs, unsigned int outputs)
    : table(shape, 8, inputs, outputs), shader(s), family(f)
{
    key.PreUnitOutput.SetPositionIndex(SGen4PixelShaderKernelProgramCacheKey::NO_POSITION_INPUT);
}

SPixelStageScene::~SPixelStageScene()
{
    CGen4PixelShaderDecomposer::Delete(d);
}

PLATFORM SPixelStageScene::Platform() const
{
    return PLATFORM{10, family, family};
}

bool SPixelStageScene::Create()
{
    // A repeated Create would otherwise leak the earlier decomposer, since the destructor deletes
    // only the current one.
    CGen4PixelShaderDecomposer::Delete(d);
    const RETVAL result = CGen4PixelShaderDecomposer::Create(
        ghal.GlobalData(), Platform(), table.shape.executionSize, shader, &key, table.table, d);
    // EXPECT_EQ records a failure without leaving the function, so callers must still check the
    // returned bool.
    EXPECT_EQ(result, 1u);
    return d != nullptr;
}

std::vector<std::string> SPixelStageScene::Names(unsigned int from) const
{
    std::vector<std::string> names;
    for (unsigned int i = from; i < g.list.size(); ++i)
    {
        const std::string line = DumpInstruction(*g.list[i]);
        // Keeps the text before the first space: "WRITERT_C (8) <- r10" gives "WRITERT_C"; a line
        // without a space is kept whole.
        names.push_back(line.substr(0, line.find(' ')));
    }
    return names;
}

std::vector<const CGen4LIRInstruction*> SPixelStageScene::From(unsigned int from) const
{
    std::vector<const CGen4LIRInstruction*> out;
    for (unsigned int i = from; i < g.list.size(); ++i)
    {
        out.push_back(g.list[i]);
    }
    return out;
}
} // namespace lirtest
