// ChannelSerialScene.h: lirtest::SChannelSerialScene, a channel-serial decomposer of one
// render-core family over a channel-serial binder's table (ChannelSerialBinder.h), with the
// stage stand-in that owns it (its labels from 10) and the graph its handlers append to, for
// the tests of the pixel path's handlers:
//
//   lirtest::SChannelSerialScene s(7, {lirtest::EPixelShape::SIMD16});
//   s.cs->DecomposeUnaryDiscardInstruction(instruction, s.g.list.get());
//   EXPECT_EQ(s.NamesFrom(), (std::vector<std::string>{"COPYREG", "DISCARD_UCMP_I"}));
//   s.g.Build();  ... run *s.g.graph on an evaluator bound with s.b ...
#pragma once

#include <string>
#include <vector>

#include "GHAL3D/gen4/decomposer/channel-serial/CGen4ChannelSerialShaderDecomposer.h"
#include "support/FakeGhalInterface.h"
#include "support/lir/ChannelSerialBinder.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/StageOwnerDecomposer.h"

namespace lirtest
{
struct SChannelSerialScene
{
    gfxtest::FakeGhalInterface ghal;
    CStageOwnerDecomposer owner;
    CChannelSerialBinder b;
    GHAL3D::CGen4ChannelSerialShaderDecomposer* cs = nullptr;
    BuiltGraph g;

    SChannelSerialScene(unsigned int family, const SChannelSerialLayout& layout);
    ~SChannelSerialScene();
    SChannelSerialScene(const SChannelSerialScene&) = delete;
    SChannelSerialScene& operator=(const SChannelSerialScene&) = delete;

    // The registers of one value.
    unsigned int R() const { return b.ExecutionSize() / 8; }
    // The first word of the dump of every instruction of the graph's list from `from` on.
    std::vector<std::string> NamesFrom(unsigned int from = 0) const;
};
} // namespace lirtest
