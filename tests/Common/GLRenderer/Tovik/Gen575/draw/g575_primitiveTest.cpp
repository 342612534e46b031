// g575_primitiveTest.cpp: primitive submission and pipeline sync on a family-7 context of the
// layer's own classes: the binding loop's remedies and where it stops, state then primitive in
// one buffer, a second draw with nothing changed, state that does not fit, a send that does not
// fit even a fresh buffer, and what a send gives back; through the recording state processor
// and the command listing of what the kernel received.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/draw/g575_databuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_primitive.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_render.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_submit.h"
#include "GHAL3D/api/CPrivateCommandTransport.h"
#include "support/DrawContextFixture.h"
#include "support/NamedCommands.h"

namespace
{
using gfxtest::HalDoubles;

// The vertex-fetch and constant-buffer streams are the doubles, whose memory-pressure hooks
// answer what the test sets; everything else is the layer's own.
class PrimitiveTest : public gfxtest::DrawContextTest
{
protected:
    void ChooseRows(GHAL3D::SInterfaceFactoryTable& table,
                    const GHAL3D::SInterfaceFactoryTable& doubles) override
    {
        table.vertexFetchStream = doubles.vertexFetchStream;
        table.constantBufferStream = doubles.constantBufferStream;
    }

    void SetUp() override
    {
        gfxtest::DrawContextTest::SetUp();
        UseLayout(0x100);
        m_vertices = Numbered(6);
    }

    void Draw() { glrTovikRenderTriangles(m_drawing, m_vertices.data(), 3, 2); }

    // The calls of the binding and of the state transfer, in order.
    std::vector<std::string> SyncCalls(const gfxtest::RecordingStateProcessor& rec) const
    {
        return rec.log.StartingAny({"BindPipeline", "ValidateState", "GetSyncStateSize",
                                    "SyncState", "GetSendStateSize", "SendState"});
    }

    // The named commands of each buffer the kernel received.
    std::vector<std::vector<std::string>> Names()
    {
        std::vector<std::vector<std::string>> names;
        for (const std::vector<std::string>& listing : FlushAndList())
        {
            names.push_back(gfxtest::NamedCommands(listing).names);
        }
        return names;
    }

    // The named commands after the whole state (from the one after the last of its commands).
    static std::vector<std::string> AfterTheState(const std::vector<std::string>& names)
    {
        size_t last = 0;
        for (size_t i = 0; i < names.size(); ++i)
        {
            if (names[i] == "load register immediate")
            {
                last = i + 1;
            }
        }
        return std::vector<std::string>(names.begin() + static_cast<std::ptrdiff_t>(last),
                                        names.end());
    }

    static size_t Count(const std::vector<std::string>& names, const std::string& name)
    {
        size_t n = 0;
        for (const std::string& each : names)
        {
            n += each == name ? 1 : 0;
        }
        return n;
    }

    std::vector<GLDVertex> m_vertices;
};

// Submission and sync are the linked front end's own (the plug-in exports neither).
INSTANTIATE_TEST_SUITE_P(Linked, PrimitiveTest, ::testing::Values(gfxtest::Road::Direct),
                         gfxtest::RoadName);

// The whole state, then the primitive, in one buffer; a second draw with nothing changed syncs
// nothing and adds only its primitive, which starts after the first's vertices.
TEST_P(PrimitiveTest, AStateThenThePrimitiveAndASecondDrawAddsOnlyItsPrimitive)
{
    gfxtest::RecordingStateProcessor& rec = Record();
    Draw();
    Draw();
    EXPECT_EQ(SyncCalls(rec),
              (std::vector<std::string>{"BindPipeline()", "GetSendStateSize()", "SendState(ptr)",
                                        "BindPipeline()", "ValidateState()"}));
    EXPECT_EQ(m_drawing->hw.forcedDirty, 0u);
    const std::vector<std::string> listing = FlushAndList().at(0);
    const std::vector<std::string> names = gfxtest::NamedCommands(listing).names;
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "flush");
    EXPECT_EQ(AfterTheState(names),
              (std::vector<std::string>{"3D primitive", "3D primitive", "pipe control"}));
    EXPECT_EQ(gfxtest::NamedCommands(listing).primitive,
              " 7b001004 00000003 00000003 00000001 00000000 00000000")
        << "three vertices from vertex 3";
}

// The binding loop: 5 (bound, flush first) flushes, binds again and sends the whole state; 16
// stops after the third video-memory attempt whether memory was freed or not; 8 with nothing to
// free stops at once; a flush asked for again and again, and system memory freed again and
// again, stop after three rounds too. A binding that does not succeed drops the primitive and
// keeps the forced-dirty word (which only a flush it asked for sets).
TEST_P(PrimitiveTest, TheBindingLoopEndsOnEveryScript)
{
    struct Case
    {
        const char* name;
        std::vector<GHAL3D::RETVAL> script;
        bool freed;
        size_t binds;
        bool drawn;
        bool flushed;
    };
    const Case cases[] = {
        {"5", {5}, false, 2, true, true},
        {"16 three times, nothing freed", {16, 16, 16, 1}, false, 3, false, false},
        {"16 three times, memory freed", {16, 16, 16, 1}, true, 3, false, false},
        {"8, nothing freed", {8, 1}, false, 1, false, false},
        {"8 again and again, memory freed", {8, 8, 8, 1}, true, 3, false, false},
        {"4 again and again", {4, 4, 4, 1}, false, 3, false, true},
    };
    gfxtest::RecordingStateProcessor& rec = Record();
    Draw(); // the state is in the buffer
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_hal->freeSystem[1] = c.freed;
        m_hal->freeVideo[1] = c.freed;
        rec.bindResults.assign(c.script.begin(), c.script.end());
        rec.log.events.clear();
        const uint32_t first = m_drawing->hw.dataBufferManager->current->firstVertex;
        const uint32_t forced = m_drawing->hw.forcedDirty;
        const size_t submitted = PlatformKernel::SubmittedBufferCount();
        Draw();
        EXPECT_EQ(rec.log.Count("BindPipeline"), c.binds);
        const uint32_t now = m_drawing->hw.dataBufferManager->current->firstVertex;
        if (c.drawn)
        {
            // The flush, the binding again and the whole state into the new buffer.
            EXPECT_EQ(PlatformKernel::SubmittedBufferCount(), submitted + 1);
            EXPECT_EQ(SyncCalls(rec),
                      (std::vector<std::string>{"BindPipeline()", "BindPipeline()",
                                                "GetSendStateSize()", "SendState(ptr)"}));
            EXPECT_EQ(now, first + 3);
            EXPECT_EQ(m_drawing->hw.forcedDirty, 0u);
        }
        else
        {
            EXPECT_EQ(rec.log.Count("SendState") + rec.log.Count("SyncState"), 0u);
            EXPECT_EQ(now, first) << "the primitive was dropped";
            EXPECT_EQ(m_drawing->hw.forcedDirty, c.flushed ? kG575ForceAllState : forced);
            EXPECT_EQ(rec.bindResults.size(), 1u) << "the loop stopped before the last answer";
        }
        rec.bindResults.clear();
    }
    // Only the first draw and the case that was drawn reached the kernel: two primitives.
    size_t primitives = 0;
    for (const std::vector<std::string>& names : Names())
    {
        primitives +=
            AfterTheState(names).empty() ? 0 : Count(AfterTheState(names), "3D primitive");
    }
    EXPECT_EQ(primitives, 2u);
}

// A sync whose state does not fit the rest of the buffer goes whole into a fresh one, and the
// primitive follows it there.
TEST_P(PrimitiveTest, StateThatDoesNotFitGoesWholeIntoTheNextBufferWithItsPrimitive)
{
    Draw();
    GHAL3D::CPublicCommandTransport* transport = m_drawing->commandTransport;
    unsigned char* p = nullptr;
    while (transport->GetAvailableSpace() >= 64)
    {
        ASSERT_EQ(transport->GetSpace(64, p), 1u);
        transport->PutSpace(0);
    }
    // A changed state: the sync has something to write.
    m_drawing->stateProcessor->SetLineWidth(3.0f);
    gfxtest::RecordingStateProcessor& rec = Record();
    Draw();
    EXPECT_EQ(SyncCalls(rec),
              (std::vector<std::string>{"BindPipeline()", "ValidateState()", "GetSyncStateSize()",
                                        "BindPipeline()", "GetSendStateSize()", "SendState(ptr)"}));
    const std::vector<std::vector<std::string>> names = Names();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(Count(AfterTheState(names[0]), "3D primitive"), 1u) << "only the first draw";
    EXPECT_EQ(names[1].front(), "flush") << "the whole state";
    EXPECT_EQ(AfterTheState(names[1]), (std::vector<std::string>{"3D primitive", "pipe control"}));
}

// A send that does not fit even an empty buffer is tried once more in a fresh one and then fails:
// the primitive is dropped and the next sync sends the whole state, which then works.
TEST_P(PrimitiveTest, ASendThatFitsNoBufferIsTriedOnceMoreAndFails)
{
    gfxtest::RecordingStateProcessor& rec = Record();
    rec.sendStateSize = 1u << 20;
    Draw();
    EXPECT_EQ(SyncCalls(rec), (std::vector<std::string>{"BindPipeline()", "GetSendStateSize()",
                                                        "BindPipeline()", "GetSendStateSize()"}));
    EXPECT_EQ(m_drawing->hw.forcedDirty, kG575ForceAllState);
    EXPECT_EQ(m_drawing->hw.dataBufferManager->current->firstVertex, 0u);
    EXPECT_TRUE(m_drawing->commandTransport->IsCmdBufEmpty());

    rec.sendStateSize.reset();
    rec.log.events.clear();
    Draw();
    EXPECT_EQ(SyncCalls(rec),
              (std::vector<std::string>{"BindPipeline()", "GetSendStateSize()", "SendState(ptr)"}));
    const std::vector<std::vector<std::string>> names = Names();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(AfterTheState(names[0]), (std::vector<std::string>{"3D primitive", "pipe control"}));
}

// The send reserves the most its patch headers can take; what it did not write goes back, so in
// buffers the kernel hands out full of old bytes no old word lies between two commands.
TEST_P(PrimitiveTest, WhatASendDoesNotWriteGoesBack)
{
    ASSERT_TRUE(PlatformKernel::SetCommandBufferFill(kServiceBase, 0xAB));
    g575SubmitPacketsToken(m_drawing, 1); // the next buffer holds old bytes
    ASSERT_EQ(m_drawing->commandBufferHeader[200], 0xAB);
    PlatformKernel::ClearSubmittedBuffers();
    gfxtest::RecordingStateProcessor& rec = Record();
    Draw();
    Draw();
    EXPECT_EQ(rec.log.Count("SendState"), 1u);
    const std::vector<std::string> listing = FlushAndList().at(0);
    for (const std::string& line : listing)
    {
        EXPECT_EQ(line.find("abababab"), std::string::npos) << line;
    }
    EXPECT_EQ(AfterTheState(gfxtest::NamedCommands(listing).names),
              (std::vector<std::string>{"3D primitive", "3D primitive", "pipe control"}));
}

// Converted quads: one polygon per whole four vertices, a rest of fewer never drawn, the state
// synced once.
TEST_P(PrimitiveTest, ConvertedQuadsDrawOnlyWholeQuads)
{
    gfxtest::RecordingStateProcessor& rec = Record();
    unsigned int offset = 0;
    uint8_t* dst = static_cast<uint8_t*>(
        g575GetVertexBuffer(m_drawing->hw.dataBufferManager, m_drawing, 10, &offset));
    ASSERT_NE(dst, nullptr);
    std::vector<GLDVertex> vertices = Numbered(10);
    for (const GLDVertex& v : vertices)
    {
        dst = static_cast<uint8_t*>(m_drawing->hw.vertexLoader(m_drawing, dst, &v));
    }
    EXPECT_NE(GHALSendPrimitiveConverted(m_drawing, 10), nullptr);
    EXPECT_EQ(rec.log.Count("BindPipeline"), 1u);
    EXPECT_EQ(rec.log.Starting("SetPrimitiveTopology"),
              std::vector<std::string>{"SetPrimitiveTopology(19)"});
    EXPECT_EQ(m_drawing->hw.dataBufferManager->current->firstVertex, 8u);
    const std::vector<std::string> names = Names().at(0);
    EXPECT_EQ(AfterTheState(names),
              (std::vector<std::string>{"3D primitive", "3D primitive", "pipe control"}));
}
} // namespace
