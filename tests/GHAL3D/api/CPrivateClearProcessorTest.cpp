// Tests of the family-independent clear processor: the factory, the software state contexts and
// the primitive processor it makes, the rectangle vertices and their layout, pipeline binding
// with its bounded retries, and the writing of one operation's commands into the command buffer.
#include <cstring>
#include <deque>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/api/CPrivateClearProcessor.h"
#include "GHAL3D/api/CPrivatePrimitiveProcessor.h"
#include "GHAL3D/api/InterfaceFactoryTable.h"
#include "GHAL3D/gen4/state/clear/CGen4ClearProcessor.h"
#include "GHAL3D/gen4/state/clear/CGen5_75ClearProcessor.h"
#include "support/AllocFailure.h"
#include "support/ClearProcessorDoubles.h"

using namespace GHAL3D;
using gfxtest::ClearContext;

namespace
{
using Events = std::vector<std::string>;

// A context whose clear processor is the family-independent layer with operations that draw
// nothing, so only its own machinery runs.
class BaseClearTest : public ::testing::Test
{
protected:
    // The double has to be in the factory table before Create, because Create makes the clear
    // processor from it. The events recorded during creation are dropped at the end, so a test's
    // expected list starts with its own first call.
    void SetUp() override
    {
        m_ctx.UseClearProcessor<gfxtest::ClearOperationsDouble>("ClearOperationsDouble");
        ASSERT_EQ(m_ctx.Create(), RETVAL_SUCCESS);
        m_ctx.Events().clear();
    }
    CPrivateClearProcessor* Clear() const { return m_ctx.Clear(); }
    // The words the command buffer received so far.
    std::vector<uint32_t> CommittedWords() const
    {
        // The write offset is in bytes, hence the division by 4. Reading starts at the current
        // buffer, so after a flush the words written before it no longer appear here.
        const CPrivateCommandTransport* transport = m_ctx.Context()->CommandTransport();
        const uint32_t* w = reinterpret_cast<const uint32_t*>(transport->GetCmdBufPtr());
        return std::vector<uint32_t>(w, w + transport->GetWriteOffset() / 4);
    }
    // The stride of 40 bytes is 16 for the position, 16 for the colour and 4 for each of the two
    // layer words. It has to agree with the offsets that SetClearVertexElements gives.
    RETVAL Rectangle()
    {
        SClearVertex vertices[3] = {};
        return Clear()->SendRectangle(vertices, 40, 3);
    }

    ClearContext m_ctx;
};
} // namespace

// ----- the factory and the life cycle -----

TEST(CPrivateClearProcessor, TheFactoryMakesEachFamilysClearProcessor)
{
    struct Case
    {
        unsigned int family;
        // The expected results are written as plain numbers: 1 is the value that compares equal to
        // RETVAL_SUCCESS below, and 8 is a failure.
        RETVAL result;
    };
    // Families 5 and 8 have no clear processor (8); 3, 4 and 6 get the Gen4 one, 7 its own.
    for (const Case& c : {Case{3, 1}, Case{4, 1}, Case{5, 8}, Case{6, 1}, Case{7, 1}, Case{8, 8}})
    {
        SCOPED_TRACE(c.family);
        ClearContext ctx;
        // Puts the real factory back for the clear processor, so that the family number passed to
        // Create decides which class is made.
        ctx.Table().clearProcessor = DefaultInterfaceFactoryTable().clearProcessor;
        EXPECT_EQ(ctx.Create(c.family), c.result);
        if (c.result == RETVAL_SUCCESS)
        {
            const CPrivateClearProcessor* clear = ctx.Clear();
            ASSERT_NE(clear, nullptr);
            if (c.family == 7)
            {
                // typeid on the dereferenced pointer gives the exact dynamic type. A class derived
                // from the expected one would fail here, which a dynamic_cast would let through.
                EXPECT_TRUE(typeid(*clear) == typeid(CGen5_75ClearProcessor));
            }
            else
            {
                EXPECT_TRUE(typeid(*clear) == typeid(CGen4ClearProcessor));
            }
            EXPECT_EQ(clear->GetRefCount(), 1u);
            EXPECT_EQ(clear->Context(), ctx.Context());
        }
        else
        {
            // After a failed Create there is no context, so there is no clear processor to look at
            // either.
            EXPECT_EQ(ctx.Context(), nullptr);
        }
    }
}

TEST_F(BaseClearTest, InitializeMakesTwoStateContextsAndAPrimitiveProcessorOfItsOwn)
{
    // The two numbers matter again below: the same handles must turn up in the delete events,
    // lower index first.
    EXPECT_EQ(Clear()->GetSWStateHandle(0), 2u);
    EXPECT_EQ(Clear()->GetSWStateHandle(1), 3u);
    ASSERT_NE(Clear()->PrimitiveProcessor(), nullptr);
    // Drawing state set for a clear must not land in the context's own primitive processor, so the
    // two must differ. The state processor, in contrast, is shared with the context.
    EXPECT_NE(Clear()->PrimitiveProcessor(), m_ctx.Context()->PrimitiveProcessor());
    EXPECT_EQ(Clear()->StateProcessor(), m_ctx.Context()->StateProcessor());

    // Destroyed by hand, so that the deletions can be read from the record while the fixture still
    // exists.
    m_ctx.Destroy();
    EXPECT_EQ(m_ctx.record.Starting("DeleteSWStateContext"),
              (Events{"DeleteSWStateContext(2)", "DeleteSWStateContext(3)"}));
}

TEST(CPrivateClearProcessor, AStateContextThatCannotBeMadeFailsInitializeAndIsUndone)
{
    struct Case
    {
        // Answers to the requests for a state context, taken from the front. With {5, 0} the first
        // request gets 5 and the second gets 0, which counts as refused, so 5 alone has to be
        // deleted.
        std::deque<unsigned int> handles;
        Events deleted;
    };
    // The second refused: the first is deleted; the first refused (0 or 0xFFFFFFFF): none.
    for (const Case& c :
         {Case{{5, 0}, {"DeleteSWStateContext(5)"}}, Case{{0}, {}}, Case{{0xFFFFFFFFu}, {}},
          Case{{7, 0xFFFFFFFFu}, {"DeleteSWStateContext(7)"}}})
    {
        ClearContext ctx;
        ctx.UseClearProcessor<gfxtest::ClearOperationsDouble>("ClearOperationsDouble");
        ctx.record.swStateHandles = c.handles;
        EXPECT_EQ(ctx.Create(), RETVAL_FAILED) << "no cause bits";
        EXPECT_EQ(ctx.Context(), nullptr);
        EXPECT_EQ(ctx.record.Starting("DeleteSWStateContext"), c.deleted);
        EXPECT_EQ(ctx.record.Count("SetAccessType"), 0u) << "no primitive processor was used";
    }
}

TEST(CPrivateClearProcessor, CreationUnderAllocationFailureLeavesNothingBehind)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& point)
        {
            ClearContext ctx;
            ctx.UseClearProcessor<gfxtest::ClearOperationsDouble>("ClearOperationsDouble");
            // Armed after the setup, so the failing allocation is one made inside Create and not
            // one of the test's own preparations.
            point.Arm();
            const RETVAL result = ctx.Create();
            const bool fired = point.Disarm();
            // The embedded command stream makes up for a failure while it is constructed.
            EXPECT_TRUE(result == RETVAL_SUCCESS || (fired && result == 8u)) << result;
            // Both directions are checked: success must give a context, and a failure must not
            // leave a half-made one.
            EXPECT_EQ(ctx.Context() != nullptr, result == RETVAL_SUCCESS);
            // Destroy runs after a failed Create too, and before the count, so whatever is still
            // allocated then is a leak.
            ctx.Destroy();
            EXPECT_EQ(ctx.hal.ghal.LiveAllocations(), 0u);
        });
}

// ----- vertices and their layout -----

TEST(CPrivateClearProcessor, TheRectangleIsRightBottomLeftBottomLeftTop)
{
    SClearVertex v[3];
    // Every byte is set so that a field left unwritten shows up: 0xFFFFFFFF read as a float is a
    // NaN, which equals nothing, and read as a layer word it is not 0.
    std::memset(v, 0xFF, sizeof(v));
    // The rectangle is given as left 8, right 40, top 4, bottom 20. The first vertex is therefore
    // (40, 20), and the fourth corner, (40, 4), is not among the vertices.
    CPrivateClearProcessor::SetupClearVertices(SRectangle<float>{8, 40, 4, 20},
                                               SColor{0.25f, 0.5f, 0.75f, 1.0f}, 0.5f, v);
    const float positions[3][4] = {{40, 20, 0.5f, 1}, {8, 20, 0.5f, 1}, {8, 4, 0.5f, 1}};
    for (unsigned int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        for (unsigned int c = 0; c < 4; ++c)
        {
            EXPECT_EQ(v[i].position[c], positions[i][c]);
        }
        EXPECT_EQ(v[i].color[0], 0.25f);
        EXPECT_EQ(v[i].color[3], 1.0f);
        EXPECT_EQ(v[i].firstLayer, 0u);
        EXPECT_EQ(v[i].lastLayer, 0u);
    }

    // Indexed by oneD first. In the 2D case the source coordinates equal the positions, not scaled
    // to 0..1. In the 1D case the second coordinate is 0 for all three vertices, while the
    // positions keep their y.
    const float coordinates[2][3][2] = {{{40, 20}, {8, 20}, {8, 4}}, {{40, 0}, {8, 0}, {8, 0}}};
    for (const bool oneD : {false, true})
    {
        SCOPED_TRACE(oneD);
        // The vertices still hold the clear values on the first pass, so the depth 0.5 must be
        // overwritten with 1 and the last two colour components with 0.
        CPrivateClearProcessor::SetupCopyVertices(SRectangle<float>{8, 40, 4, 20}, v, oneD);
        for (unsigned int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(v[i].position[0], positions[i][0]);
            EXPECT_EQ(v[i].position[1], positions[i][1]);
            EXPECT_EQ(v[i].position[2], 1.0f);
            EXPECT_EQ(v[i].position[3], 1.0f);
            EXPECT_EQ(v[i].color[0], coordinates[oneD][i][0]);
            EXPECT_EQ(v[i].color[1], coordinates[oneD][i][1]);
            EXPECT_EQ(v[i].color[2], 0.0f);
            EXPECT_EQ(v[i].color[3], 0.0f);
        }
    }
}

TEST_F(BaseClearTest, TheClearLayoutHasPositionColourAndTwoLayerWords)
{
    // The fifth number of each element, 0, 16, 32 and 36, is the byte offset of the field in
    // SClearVertex. Moving a field there means changing the layout with it.
    CPrivateClearProcessor::SetClearVertexElements(m_ctx.StateProcessor());
    EXPECT_EQ(
        m_ctx.Events(),
        (Events{"SetVertexElement(0, {1 0 5 0 0 1})", "SetVertexElement(1, {12 0 5 0 16 1})",
                "SetVertexElement(2, {0 0 29 0 32 1})", "SetVertexElement(3, {0 0 29 0 36 1})"}));
}

// ----- binding with retries -----

TEST_F(BaseClearTest, BindingActsOnTheRetryBitsAndEndsForEveryResult)
{
    struct Case
    {
        const char* name;
        // What successive binds answer, front first. Some rows queue more answers than may be
        // used, so a loop that retries too often shows up in the bind count.
        std::deque<RETVAL> results;
        bool freed; // what every memory hook answers
        RETVAL expected;
        size_t binds;
        size_t flushes;
        // Counts the requests to free memory, whether or not anything was freed. The row "system
        // memory not freed" still has one.
        size_t systemFrees;
        size_t videoFrees;
    };
    // Bits 4, 8 and 16 ask for a flush, system memory and video memory. Three binds are the limit,
    // and the remedy also follows the last one: five queued 16s give 3 binds, 3 requests and the
    // result 16. System memory is stricter, since without anything freed there is no second bind.
    // A flush bit earns a retry even beside the unsupported bit: 2 | 4 flushes, binds again and
    // returns 1.
    const Case cases[] = {
        {"success", {1}, false, 1, 1, 0, 0, 0},
        {"flush first, then success", {4, 1}, false, 1, 2, 1, 0, 0},
        {"system memory freed", {8, 1}, true, 1, 2, 0, 1, 0},
        {"system memory not freed", {8, 1}, false, 8, 1, 0, 1, 0},
        {"video memory, nothing freed", {16, 16, 16, 16, 16}, false, 16, 3, 0, 0, 3},
        {"video memory, freed each time", {16, 16, 16, 16, 16}, true, 16, 3, 0, 0, 3},
        {"video memory, then success", {16, 1}, false, 1, 2, 0, 0, 1},
        {"a flush request for ever", {4, 4, 4, 4, 4, 4}, false, 4, 3, 3, 0, 0},
        {"a failure without reason", {0, 1}, false, 0, 1, 0, 0, 0},
        {"unsupported", {2, 1}, false, 2, 1, 0, 0, 0},
        {"unsupported asking to flush", {2 | 4, 1}, false, 1, 2, 1, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // There are two separate logs, the context's events and the HAL doubles' log. Both must be
        // emptied, as the counts below are for one case.
        m_ctx.Events().clear();
        m_ctx.hal.doubles.log.clear();
        m_ctx.record.bindResults = c.results;
        for (bool& answer : m_ctx.hal.doubles.freeSystem)
        {
            answer = c.freed;
        }
        for (bool& answer : m_ctx.hal.doubles.freeVideo)
        {
            answer = c.freed;
        }
        EXPECT_EQ(Clear()->SyncState(), c.expected);
        EXPECT_EQ(m_ctx.record.Count("BindPipeline"), c.binds);
        EXPECT_EQ(m_ctx.record.Count("Activate"), c.binds) << "the transport before each";
        // Builds a list of c.flushes equal strings, so a case without flushes expects an empty
        // list.
        EXPECT_EQ(m_ctx.record.Starting("FlushCommandBuffer"),
                  Events(c.flushes, "FlushCommandBuffer(0x2003c, 1)"));
        using gfxtest::HalEventKind;
        EXPECT_EQ(m_ctx.hal.doubles.EventsOf(HalEventKind::FreeSystemMemory).size(), c.systemFrees);
        EXPECT_EQ(m_ctx.hal.doubles.EventsOf(HalEventKind::FreeVideoMemory).size(), c.videoFrees);
        EXPECT_EQ(m_ctx.record.Count("SendState"), Succeeded(c.expected) ? 1u : 0u);
        // Ends the operation. Otherwise a state already sent by one case could keep the next from
        // sending it, and its SendState count would be wrong.
        Clear()->ResetCommandStream();
    }
}

// ----- the commands of an operation -----

TEST_F(BaseClearTest, ARectangleWritesTheWholeStateThenOnlyWhatChanged)
{
    // The order matters: the vertices are set up first, then the pipeline is bound, and the state
    // and the primitive are written only once the binding has succeeded.
    ASSERT_EQ(Rectangle(), RETVAL_SUCCESS);
    EXPECT_EQ(
        m_ctx.Events(),
        (Events{"SetAccessType(0)", "SetVertexCount(3)", "SetBaseVertexOffset(0)",
                "SetInstanceCount(1)", "SetStartInstance(0)", "SetStartVertex(0)",
                "SetVertexBuffer(0, 40, 3)", "SetVertexBufferAddressOffset(0, 0)", "Activate()",
                "BindPipeline(1)", "ValidateState()", "SendState(8)", "SendPrimitive(3)"}));

    // Nothing changed: only the primitive; then one change: the changed state and the
    // primitive. Each command lands in the command buffer as it is written, with no reservation
    // left outstanding.
    ASSERT_EQ(Rectangle(), RETVAL_SUCCESS);
    // Marks a state as changed directly in the state processor, without going through a setter.
    m_ctx.StateProcessor()->dirty[1] = 0x100;
    ASSERT_EQ(Rectangle(), RETVAL_SUCCESS);
    // Read in three parts: two state words and a primitive, then a primitive alone, then the
    // single word 0x5A5A0002 for the changed state and a primitive. The low digits of 0x7B00AA01
    // to 0x7B00AA03 number the primitives.
    EXPECT_EQ(CommittedWords(), (std::vector<uint32_t>{0x5E5E0001, 0x5E5E0001, 0x7B00AA01, 3,
                                                       0x7B00AA02, 3, 0x5A5A0002, 0x7B00AA03, 3}));
    // This is the recorded event for sending changed state, not the clear processor's method of
    // the same name, which the binding test calls.
    EXPECT_EQ(m_ctx.record.Count("SyncState"), 1u);
    EXPECT_EQ(m_ctx.Context()->CommandTransport()->GetReservedSize(), 0u);

    // The next operation starts with the whole state again.
    Clear()->ResetCommandStream();
    m_ctx.Events().clear();
    ASSERT_EQ(Rectangle(), RETVAL_SUCCESS);
    EXPECT_EQ(m_ctx.record.Starting("Send"), (Events{"SendState(8)", "SendPrimitive(3)"}));
    EXPECT_EQ(m_ctx.record.Count("SyncState"), 0u);
}

// A flush the binding asks for in the middle of an operation leaves a command buffer without
// the operation's state: the next rectangle writes the whole state into the new one.
TEST_F(BaseClearTest, AFlushInTheMiddleOfAnOperationSendsTheWholeStateAgain)
{
    ASSERT_EQ(Rectangle(), RETVAL_SUCCESS);
    m_ctx.Events().clear();
    // The first bind asks for a flush and the second, after it, succeeds.
    m_ctx.record.bindResults = {4, 1};
    ASSERT_EQ(Rectangle(), RETVAL_SUCCESS);
    EXPECT_EQ(m_ctx.record.Starting("FlushCommandBuffer"),
              Events{"FlushCommandBuffer(0x2003c, 1)"});
    EXPECT_EQ(m_ctx.record.Starting("Send"), (Events{"SendState(8)", "SendPrimitive(3)"}));
    // Sending just the changes would not do here, because the new buffer holds nothing that they
    // could add to.
    EXPECT_EQ(m_ctx.record.Count("SyncState"), 0u);
    EXPECT_EQ(CommittedWords(), (std::vector<uint32_t>{0x5E5E0002, 0x5E5E0002, 0x7B00AA02, 3}))
        << "the new buffer";
}

// What the state processor or the streams refuse stops the rectangle; what was written before
// the refusal stays as it was written, and no reservation is left outstanding.
TEST_F(BaseClearTest, WhatTheStateProcessorOrTheStreamsRefuseStopsTheRectangle)
{
    // 0x14 is 16 | 4, two bits that would lead to a retry had they come from a bind. From the
    // vertex buffer they go straight back to the caller.
    m_ctx.record.vertexBufferResult = 0x14;
    EXPECT_EQ(Rectangle(), 0x14u) << "returned unchanged";
    EXPECT_EQ(m_ctx.record.Count("BindPipeline"), 0u);

    m_ctx.record.bindResults = {8};
    EXPECT_EQ(Rectangle(), 8u);
    m_ctx.record.sendStateResult = RETVAL_UNSUPPORTED;
    EXPECT_EQ(Rectangle(), RETVAL_UNSUPPORTED) << "a state that could not be written";
    EXPECT_EQ(m_ctx.record.Count("SendPrimitive"), 0u);
    // The two state words belong to the third attempt. The first two stopped before any state was
    // written, which is why the number is still 0001.
    EXPECT_EQ(CommittedWords(), (std::vector<uint32_t>{0x5E5E0001, 0x5E5E0001}));
    EXPECT_EQ(m_ctx.Context()->CommandTransport()->GetReservedSize(), 0u);
}

TEST(CPrivateClearProcessor, ACommandBufferWithoutRoomGivesTheTransportsAnswer)
{
    ClearContext ctx;
    ctx.UseClearProcessor<gfxtest::ClearOperationsDouble>("ClearOperationsDouble");
    // That makes 600 bytes, set before Create. The state of 1024 bytes asked for below cannot fit
    // even into an empty buffer.
    ctx.hal.ghal.SetCommandBufferSize(64 + 512 + 16 + 8);
    ASSERT_EQ(ctx.Create(), RETVAL_SUCCESS);
    ctx.record.sendStateSize = 1024;
    SClearVertex vertices[3] = {};
    // The caller gets the request to flush. Room is asked for before anything is written, so
    // neither the state nor the primitive is started.
    EXPECT_EQ(ctx.Clear()->SendRectangle(vertices, 40, 3), RETVAL_FLUSH);
    EXPECT_EQ(ctx.record.Count("SendState"), 0u);
    EXPECT_EQ(ctx.record.Count("SendPrimitive"), 0u);
    EXPECT_TRUE(ctx.Context()->CommandTransport()->IsCmdBufEmpty()) << "nothing committed";
    EXPECT_EQ(ctx.Context()->CommandTransport()->GetReservedSize(), 0u);
}

TEST_F(BaseClearTest, APipelineControlIsAWholeCommandAfterTheState)
{
    ASSERT_EQ(Rectangle(), RETVAL_SUCCESS);
    // Kept as the start of the expected words, since the pipeline control must add to the buffer
    // and leave the rectangle's commands as they are.
    const std::vector<uint32_t> before = CommittedWords();
    m_ctx.hal.doubles.commands.clear();
    const FLUSH_TYPE flush = g_cInitCacheFlush;
    ASSERT_EQ(Clear()->SendPipelineControl(flush), RETVAL_SUCCESS);
    ASSERT_EQ(m_ctx.hal.doubles.commands.size(), 1u);
    const gfxtest::CommandRecord& command = m_ctx.hal.doubles.commands[0];
    EXPECT_STREQ(command.command, "pipeline control");
    EXPECT_EQ(command.flush, flush);
    EXPECT_EQ(command.operation, PIPELINE_OPERATION_NONE);
    EXPECT_EQ(command.address, nullptr);
    // An operation of its own: the whole state, then the 16 bytes the command processor wrote.
    std::vector<uint32_t> expected = before;
    // Two words of state and four of the command, 16 bytes. The state is written again although
    // nothing changed since the rectangle.
    for (uint32_t word :
         {0x5E5E0002u, 0x5E5E0002u, 0xCCCCCCCCu, 0xCCCCCCCCu, 0xCCCCCCCCu, 0xCCCCCCCCu})
    {
        expected.push_back(word);
    }
    EXPECT_EQ(CommittedWords(), expected);
}

TEST(CPrivateClearProcessor, TwoRectanglesUnderAllocationFailure)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& point)
        {
            ClearContext ctx;
            ctx.UseClearProcessor<gfxtest::ClearOperationsDouble>("ClearOperationsDouble");
            ASSERT_EQ(ctx.Create(), RETVAL_SUCCESS);
            // A large state makes the rectangle write far more than the usual 8 bytes, so an
            // allocation on that path would be noticed.
            ctx.record.sendStateSize = 8192;
            SClearVertex vertices[3] = {};
            // Armed after Create, which has its own test above, so the failure falls into one of
            // the two rectangles.
            point.Arm();
            RETVAL result = ctx.Clear()->SendRectangle(vertices, 40, 3);
            // The second rectangle is drawn only after a first that succeeded, so result keeps the
            // first failure.
            if (Succeeded(result))
            {
                result = ctx.Clear()->SendRectangle(vertices, 40, 3);
            }
            const bool fired = point.Disarm();
            // Writing into the command buffer allocates nothing: a failure can only come from
            // the vertex buffer, and then no primitive was written.
            if (!Succeeded(result))
            {
                EXPECT_TRUE(fired) << result;
                EXPECT_EQ(ctx.Context()->CommandTransport()->GetReservedSize(), 0u);
            }
            ctx.Destroy();
            EXPECT_EQ(ctx.hal.ghal.LiveAllocations(), 0u);
        });
}
