// StateSyncListingTest.cpp: two syncs of a family-7 state processor read back with the command
// listing. After a change of three command images the first sync lists the flush, the changed
// images in their fixed order and the pipeline tag (a pipe control of the real command
// processor); the second, with nothing changed (the same values set again, a flag raised on an
// image the GPU has), lists nothing at all.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/api/CPrivateResourceManager.h"
#include "GHAL3D/api/InterfaceFactoryTable.h"
#include "Platform/Kernel/ContextRecords.h"
#include "support/Gen4StateProcessorFixture.h"
#include "tools/listing/CommandListing.h"

using namespace GHAL3D;

namespace
{
// The command names of a listing, in order (the buffer's own line left out).
std::vector<std::string> Names(const std::vector<std::string>& listing)
{
    std::vector<std::string> names;
    for (const std::string& line : listing)
    {
        const size_t colon = line.find(':');
        if (line.compare(0, 4, "  0x") == 0 && colon != std::string::npos)
        {
            names.push_back(line.substr(10, colon - 10));
        }
    }
    return names;
}

class StateSyncListingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        h.Table().commandProcessor = DefaultInterfaceFactoryTable().commandProcessor;
        ASSERT_EQ(h.Create(), 1u);
        sp = h.StateProcessor();
        std::vector<unsigned char> all(8192);
        unsigned char* p = all.data();
        ASSERT_EQ(sp->ValidateState(), 1u);
        ASSERT_EQ(sp->SendState(p), 1u);
    }

    // The front end's order for one draw: validate, the cleanliness test, size, sync. The
    // bytes written go after the buffer's header; the size query must have announced them.
    void Sync()
    {
        ASSERT_EQ(sp->ValidateState(), 1u);
        if (sp->IsStateClean())
        {
            EXPECT_EQ(sp->GetSyncStateSize(), 0u);
            return;
        }
        const unsigned int size = sp->GetSyncStateSize();
        const size_t at = buffer.bytes.size();
        buffer.bytes.resize(at + size);
        unsigned char* p = buffer.bytes.data() + at;
        ASSERT_EQ(sp->SyncState(p), 1u);
        EXPECT_EQ(static_cast<size_t>(p - (buffer.bytes.data() + at)), size);
    }
    std::vector<std::string> Listing() { return gfxlisting::ListBuffer(buffer, 0); }

    gfxtest::Gen4StateProcessorHarness h{7};
    CGen4PrivateStateProcessor* sp = nullptr;
    PlatformKernel::SubmittedBuffer buffer;
};

TEST_F(StateSyncListingTest, AChangeThenNothingChanged)
{
    buffer.bytes.assign(kGfxCommandBufferHeaderBytes, 0);
    // The tag's low four bits zero: the new pipelined pointers are followed by a tag.
    CPrivateResourceManager* resources = sp->ResourceManager();
    while ((resources->GetPipelineTag() & 0xF) != 0)
    {
        resources->UpdatePipelineTag();
    }
    const SColor colour = {0.25f, 0.5f, 0.75f, 1.0f};
    sp->SetColorBlendConstant(colour);
    sp->SetLineStipplePattern(0xF0F0);
    SGen4StateProcessorContext* c = sp->CurrentSWStateContext();
    c->Hardware.PipelinedPointers.DW[1] += 0x40;
    c->SetDirectStateDirty(DIRECT_STATE_DIRTY_PIPELINED_POINTERS);
    Sync();
    const std::vector<std::string> first = Listing();
    EXPECT_EQ(Names(first), (std::vector<std::string>{"flush", "constant colour", "line stipple",
                                                      "pipelined pointers", "pipe control"}))
        << ::testing::PrintToString(first);

    // Nothing changed: the same values again, and the constant colour flagged as the GPU has it.
    sp->SetColorBlendConstant(colour);
    sp->SetLineStipplePattern(0xF0F0);
    c->SetDirectStateDirty(DIRECT_STATE_DIRTY_CONSTANT_COLOR);
    Sync();
    EXPECT_EQ(Listing(), first) << "the second sync wrote nothing";
}

// A read-after-write hazard alone: the second sync writes what every sync writes, the flush,
// with the render-cache flush let through, and nothing else.
TEST_F(StateSyncListingTest, AHazardAloneIsOneFlush)
{
    buffer.bytes.assign(kGfxCommandBufferHeaderBytes, 0);
    sp->SetReadAfterWriteHazard();
    Sync();
    const std::vector<std::string> listing = Listing();
    EXPECT_EQ(Names(listing), (std::vector<std::string>{"flush"}))
        << ::testing::PrintToString(listing);
    Sync();
    EXPECT_EQ(Listing(), listing);
}
} // namespace
