// Tests of the primitive- and command-processor interfaces: what their family-independent
// layers implement themselves, and the flag sets of the four flush templates.
#include <cstring>
#include <set>

#include <gtest/gtest.h>

#include "GHAL3D/FlushType.h"
#include "support/FakeGhalInterface.h"
#include "support/HalDoubles.h"

using namespace GHAL3D;

namespace
{
// The set is built purely by probing Test over 64 flag numbers, which is wider than the 0 to 32
// that can be set. A flag wrongly stored at 33 to 63 would therefore turn up in the result instead
// of going unnoticed.
std::set<unsigned int> FlagsOf(FLUSH_TYPE flush)
{
    std::set<unsigned int> flags;
    for (unsigned int flag = 0; flag < 64; ++flag)
    {
        if (flush.Test(flag))
        {
            flags.insert(flag);
        }
    }
    return flags;
}
} // namespace

TEST(FlushType, TheTemplatesHoldExactlyTheirFlags)
{
    EXPECT_EQ(FlagsOf(g_cInitFlushType), (std::set<unsigned int>{}));
    EXPECT_EQ(FlagsOf(g_cInitCacheFlush), (std::set<unsigned int>{0, 1, 2, 3, 4, 5, 17}));
    EXPECT_EQ(FlagsOf(g_cInitPipelineFlush), (std::set<unsigned int>{2, 3, 4, 5, 17}));
    EXPECT_EQ(FlagsOf(g_cInitWriteDepthFlush), (std::set<unsigned int>{22}));
}

TEST(FlushType, FlagsZeroToThirtyTwoCanBeSetAndCleared)
{
    FLUSH_TYPE flush = g_cInitFlushType;
    flush.Set(0).Set(32).Set(17);
    EXPECT_EQ(FlagsOf(flush), (std::set<unsigned int>{0, 17, 32}));
    flush.Set(17, false);
    EXPECT_EQ(FlagsOf(flush), (std::set<unsigned int>{0, 32}));
    // Beyond flag 32 there is no flag.
    flush.Set(33).Set(63);
    EXPECT_EQ(FlagsOf(flush), (std::set<unsigned int>{0, 32}));
    EXPECT_EQ(g_cInitWriteDepthFlush.With(22, false), g_cInitFlushType);
    EXPECT_NE(g_cInitCacheFlush, g_cInitPipelineFlush);
    // The cache flush is the pipeline flush plus flags 0 and 1: {2, 3, 4, 5, 17} with 0 and 1
    // added gives {0, 1, 2, 3, 4, 5, 17}.
    EXPECT_EQ(g_cInitPipelineFlush.With(0).With(1), g_cInitCacheFlush);
}

TEST(PrimitiveProcessor, IndirectDrawsAreRefusedWithoutWriting)
{
    gfxtest::FakeGhalInterface ghal;
    gfxtest::HalDoubles doubles;
    gfxtest::OwnedContext context;
    ASSERT_EQ(gfxtest::CreateFrontEndContext(ghal.GlobalData(), 7, context.p), 1u);
    CPrivatePrimitiveProcessor* primitive = context->PrimitiveProcessor();

    EXPECT_EQ(primitive->GetPrimitiveIndirectSize(), 0u);
    unsigned char buffer[64];
    std::memset(buffer, 0x5A, sizeof(buffer));
    // Starting 8 bytes into the buffer leaves filled bytes on both sides, so a write before the
    // position shows up as well as one after it.
    unsigned char* position = buffer + 8;
    EXPECT_EQ(primitive->SendPrimitiveIndirect(position, nullptr, true, 1, 2, 3, 4, 5), 0u);
    EXPECT_EQ(position, buffer + 8);
    for (unsigned char byte : buffer)
    {
        ASSERT_EQ(byte, 0x5A);
    }
    // The qualified name suppresses virtual dispatch, so this runs the layer's own Initialize and
    // not that of the family's derived class.
    EXPECT_EQ(primitive->CPrivatePrimitiveProcessor::Initialize(), 1u);
}

TEST(CommandProcessor, LoadRegisterFromMemoryIsNotACommandOfTheseFamilies)
{
    gfxtest::FakeGhalInterface ghal;
    gfxtest::HalDoubles doubles;
    for (unsigned int family : {3u, 4u, 6u, 7u})
    {
        // Declared inside the loop, so one family's context is destroyed before the next family's
        // is created.
        gfxtest::OwnedContext context;
        ASSERT_EQ(gfxtest::CreateFrontEndContext(ghal.GlobalData(), family, context.p), 1u);
        CCommandProcessor* command = context->CommandTransport()->CommandProcessor();
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->CommandTransport(), context->CommandTransport());
        EXPECT_EQ(command->GetLoadRegisterFromMemorySize(), 0u);
        unsigned char buffer[16] = {};
        unsigned char* position = buffer;
        command->SendLoadRegisterFromMemory(position, buffer, 0x2000);
        EXPECT_EQ(position, buffer);
        for (unsigned char byte : buffer)
        {
            ASSERT_EQ(byte, 0);
        }
        // The doubles outlive the loop body, so this list spans the families tried so far;
        // creating a context must not add a command either.
        EXPECT_TRUE(doubles.commands.empty());
        EXPECT_EQ(command->CCommandProcessor::Initialize(), 1u);
    }
}
