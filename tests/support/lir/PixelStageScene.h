// PixelStageScene.h: lirtest::SPixelStageScene, a real pixel stage decomposer of one
// render-core family over a filled pixel symbol table (StageSymbolTables.h: csreg and psreg
// numbers) and a key the test sets before creating it, with the list its operations append to,
// for the tests of the prolog, the inputs, fog and the epilog:
//
//   ir::SBuiltPixelShader s({...}, ir::SPixelDecls().Input(0, SHADER_USAGE_COLOR).Output(0));
//   lirtest::SPixelStageScene scene(7, lirtest::EPixelShape::SIMD16, s.shader);
//   scene.key.NonOrthogonalState.SetFogEnable(true);
//   ASSERT_TRUE(scene.Create());
//   EXPECT_EQ(scene.d->AddEpilog(scene.g.list.get()), 1u);
//   EXPECT_EQ(scene.Names(), (std::vector<std::string>{"WRITERT..."}));
#pragma once

#include <string>
#include <vector>

#include "GHAL3D/gen4/decomposer/stages/CGen4PixelShaderDecomposer.h"
#include "GHAL3D/gen4/state/keys/SGen4PixelShaderKernelProgramCacheKey.h"
#include "support/FakeGhalInterface.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/StageSymbolTables.h"

namespace lirtest
{
struct SPixelStageScene
{
    gfxtest::FakeGhalInterface ghal;
    SPixelSymbolTable table;
    GHAL3D::SGen4PixelShaderKernelProgramCacheKey key{};
    const GHAL3D::CPixelShader* shader;
    unsigned int family;
    GHAL3D::CGen4PixelShaderDecomposer* d = nullptr;
    BuiltGraph g;

    // No position input in the key; the decomposer is made by Create.
    SPixelStageScene(unsigned int family, EPixelShape shape, const GHAL3D::CPixelShader* shader,
                     unsigned int inputs = 8, unsigned int outputs = 8);
    ~SPixelStageScene();
    SPixelStageScene(const SPixelStageScene&) = delete;
    SPixelStageScene& operator=(const SPixelStageScene&) = delete;

    // Creates the decomposer over the key as it stands: true when that succeeded.
    bool Create();
    PLATFORM Platform() const;
    // The registers of one value, the passes.
    unsigned int R() const { return table.shape.regSize; }
    unsigned int P() const { return table.shape.passes; }
    // The first word of the dump of every instruction of the list from `from` on.
    std::vector<std::string> Names(unsigned int from = 0) const;
    // The instructions of the list from `from` on.
    std::vector<const GHAL3D::CGen4LIRInstruction*> From(unsigned int from = 0) const;
};
} // namespace lirtest
