// ChannelSerialScene.cpp: the channel-serial handler scene: its decomposer and the names of
// what it appended.
#include "support/lir/ChannelSerialScene.h"

#include <gtest/gtest.h>

#include "support/lir/LIRDump.h"

namespace lirtest
{
SChannelSerialScene::SChannelSerialScene(unsigned int family, const SChannelSerialLayout& layout)
    : b(layout, &owner)
{
    owner.Labels(10);
    EXPECT_EQ(GHAL3D::CGen4ChannelSerialShaderDecomposer::Create(
                  ghal.GlobalData(), PLATFORM{10, family, family}, b.ExecutionSize(), &owner,
                  b.Table(), cs),
              1u);
}

SChannelSerialScene::~SChannelSerialScene()
{
    GHAL3D::CGen4ChannelSerialShaderDecomposer::Delete(cs);
}

std::vector<std::string> SChannelSerialScene::NamesFrom(unsigned int from) const
{
    std::vector<std::string> names;
    for (unsigned int i = from; i < g.list.size(); ++i)
    {
        const std::string line = DumpInstruction(*g.list[i]);
        // Without a space find returns npos, and substr keeps the whole line.
        names.push_back(line.substr(0, line.find(' ')));
    }
    return names;
}
} // namespace lirtest
