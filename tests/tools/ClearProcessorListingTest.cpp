// ClearProcessorListingTest.cpp: the family-7 clear processor end to end, through the layer's
// own family-7 state processor and the front end's patch writers. A context made by the front
// end with the layer's own classes for every interface draws, runs a colour clear, a depth
// resolve or a separate-stencil copy of its clear processor, draws again and is flushed.
//
// The clear processor writes its state and rectangles straight into the command buffer, so every
// patch token the state processor's send links lands where the kernel reads it: the buffer the
// stand-in kernel received walks without fault, its chain names every token of the two draws and
// of the operation in order up to the end token, and the chain's last link (where the next token
// is linked from) never leaves the current command buffer. The listing holds each draw's
// primitive and the operation's rectangles between them.
//
// The vertex and pixel kernels are compiled by the layer's own compiler, the clear processor's
// built-in shaders among them.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/api/CPrivateClearProcessor.h"
#include "GHAL3D/api/CPrivateCommandTransport.h"
#include "GHAL3D/api/CPrivateResource.h"
#include "GHAL3D/gen4/state/clear/CGen5_75ClearProcessor.h"
#include "GHAL3D/gen4/state/processor/CGen5_75StateProcessor.h"
#include "Platform/Kernel/KernelControl.h"
#include "Platform/Kernel/PatchTokens.h"
#include "support/DrawContextFixture.h"
#include "support/SurfaceViews.h"
#include "tools/listing/CommandListing.h"

namespace
{
using namespace GHAL3D;

// The words of a sequential primitive of three vertices: a triangle list (the draws) and a
// rectangle list (the clear processor's).
const char kDrawPrimitive[] = "3D primitive: 7b001004 00000003 00000000 00000001";
const char kRectangle[] = "3D primitive: 7b003c04 00000003 00000000 00000001";

class ClearProcessorListingTest : public gfxtest::DrawContextTest
{
protected:
    void SetUp() override
    {
        gfxtest::DrawContextTest::SetUp();
        m_clear = dynamic_cast<CGen5_75ClearProcessor*>(m_drawing->hw.ghal->ClearProcessor());
        ASSERT_NE(m_clear, nullptr) << "the family's own clear processor";
        ASSERT_NE(dynamic_cast<CGen5_75StateProcessor*>(m_drawing->hw.ghal->StateProcessor()),
                  nullptr);
    }

    // The chain's last link lies in the current command buffer: at its chain head, or at a
    // token within the bytes committed so far.
    void ExpectChainInBuffer(const char* when) const
    {
        const CPrivateCommandTransport* transport = m_drawing->hw.ghal->CommandTransport();
        const unsigned char* last =
            reinterpret_cast<const unsigned char*>(m_drawing->lastPatchToken);
        const unsigned char* commands = transport->GetCmdBufPtr();
        const bool atHead = last == transport->GetCmdBufJumpHeader();
        const bool inCommands = commands != nullptr && last >= commands &&
                                last + 4 <= commands + transport->GetWriteOffset();
        EXPECT_TRUE(atHead || inCommands) << when;
    }

    // The chain's token types of the one buffer a flush gave, checked: without fault, ended,
    // the end token last and every token named by the kernel; its listing in `listing`.
    std::vector<uint8_t> FlushAndCheck(std::vector<std::string>& listing)
    {
        EXPECT_EQ(m_gld.gldFlush(m_drawing), 0);
        const std::vector<PlatformKernel::SubmittedBuffer> buffers =
            PlatformKernel::SubmittedBuffers();
        PlatformKernel::ClearSubmittedBuffers();
        EXPECT_EQ(buffers.size(), 1u);
        if (buffers.size() != 1)
        {
            return {};
        }
        const PlatformKernel::SubmittedBuffer& buffer = buffers[0];
        listing = gfxlisting::ListBuffer(buffer, 0);
        EXPECT_EQ(buffer.fault, "") << ::testing::PrintToString(listing);
        EXPECT_TRUE(buffer.ended);
        std::vector<uint8_t> types;
        for (const PlatformKernel::SubmittedToken& token : buffer.tokens)
        {
            EXPECT_NE(PlatformKernel::PatchTokenName(token.type), nullptr) << int(token.type);
            types.push_back(token.type);
        }
        EXPECT_FALSE(types.empty());
        if (!types.empty())
        {
            EXPECT_TRUE(GfxIsEndToken(types.back()));
        }
        return types;
    }

    // The tokens the flush ends a buffer with, taken off the chain: the end token, after the
    // pipe-control information of the last pipeline tag when there is one.
    static std::vector<uint8_t> Tail(std::vector<uint8_t>& chain)
    {
        size_t from = chain.size() > 0 ? chain.size() - 1 : 0;
        if (from > 0 && chain[from - 1] == kGfxTokenPipeControlInfo)
        {
            --from;
        }
        std::vector<uint8_t> tail(chain.begin() + static_cast<std::ptrdiff_t>(from), chain.end());
        chain.resize(from);
        return tail;
    }

    // The operation alone in a buffer, a draw alone in a buffer, then the operation between two
    // draws: the chain of the last is the draw's tokens, the operation's, the draw's again and
    // the flush's, in order, and the listing has the operation's `rectangles` rectangle-list
    // primitives between the draws'.
    void ExpectBetweenTwoDraws(const std::function<RETVAL()>& operation, unsigned int rectangles)
    {
        std::vector<std::string> listing;
        ASSERT_EQ(operation(), RETVAL_SUCCESS);
        ExpectChainInBuffer("after the operation alone");
        std::vector<uint8_t> alone = FlushAndCheck(listing);
        Tail(alone);
        ASSERT_FALSE(alone.empty()) << "the operation's state links tokens";
        ASSERT_NO_FATAL_FAILURE(Draw());
        std::vector<uint8_t> draw = FlushAndCheck(listing);
        Tail(draw);
        ASSERT_FALSE(draw.empty());

        ASSERT_NO_FATAL_FAILURE(Draw());
        ExpectChainInBuffer("after the first draw");
        ASSERT_EQ(operation(), RETVAL_SUCCESS);
        ExpectChainInBuffer("after the operation");
        ASSERT_NO_FATAL_FAILURE(Draw());
        ExpectChainInBuffer("after the second draw");
        std::vector<uint8_t> chain = FlushAndCheck(listing);
        const std::vector<uint8_t> tail = Tail(chain);
        ASSERT_EQ(tail.size(), 2u) << "the last draw's pipeline tag, the end token";
        std::vector<uint8_t> expected = draw;
        expected.insert(expected.end(), alone.begin(), alone.end());
        expected.insert(expected.end(), draw.begin(), draw.end());
        EXPECT_EQ(chain, expected) << ::testing::PrintToString(listing);
        chain.insert(chain.end(), tail.begin(), tail.end());

        // The listing: one line per token of the chain; the first draw, the rectangles, the
        // second draw, the end token.
        std::vector<std::string> order;
        size_t tokens = 0;
        for (const std::string& line : listing)
        {
            tokens += line.find(" token 0x") != std::string::npos ? 1 : 0;
            if (line.find(kDrawPrimitive) != std::string::npos)
            {
                order.push_back("draw");
            }
            else if (line.find(kRectangle) != std::string::npos)
            {
                order.push_back("rectangle");
            }
            else if (line.find("  end: ") != std::string::npos)
            {
                ++tokens;
                order.push_back("end");
            }
        }
        EXPECT_EQ(tokens, chain.size()) << ::testing::PrintToString(listing);
        std::vector<std::string> drawn = {"draw"};
        drawn.insert(drawn.end(), rectangles, "rectangle");
        drawn.push_back("draw");
        drawn.push_back("end");
        EXPECT_EQ(order, drawn) << ::testing::PrintToString(listing);
    }

    CGen5_75ClearProcessor* m_clear = nullptr;
};

GFXTEST_INSTANTIATE_ROADS(ClearProcessorListingTest);

TEST_P(ClearProcessorListingTest, AColourClearBetweenTwoDrawsKeepsTheTokenChain)
{
    CContext* hal = m_drawing->hw.ghal;
    const unsigned int target = gfxtest::RegisterView(hal, 80);
    ASSERT_NE(target, 0u);
    const float colour[4] = {0.0f, 0.5f, 1.0f, 1.0f};
    ExpectBetweenTwoDraws([&] { return m_clear->ClearRenderTarget(target, colour); }, 1);
    hal->StateProcessor()->DeleteSurfaceState(target);
}

// A depth buffer with a HiZ record whose pending fast clear asks for a depth-buffer resolve.
TEST_P(ClearProcessorListingTest, ADepthResolveBetweenTwoDrawsKeepsTheTokenChain)
{
    CContext* hal = m_drawing->hw.ghal;
    auto* sp = dynamic_cast<CGen5_75StateProcessor*>(hal->StateProcessor());
    const unsigned int depth = gfxtest::RegisterView(hal, 37);
    ASSERT_NE(depth, 0u);
    CPrivate2DResource* hiz = new CPrivate2DResource(
        hal->ResourceManager(), PRIVATE_2D_RESOURCE_TYPE_HIZ, 64, 32, 64, 32, 1, 1, 0);
    hiz->Acquire();
    sp->AdoptHiZBufferResource(depth, hiz);
    ASSERT_EQ(m_clear->GetHiZBufferResource(depth), hiz);
    ExpectBetweenTwoDraws(
        [&]
        {
            hiz->SetDepthBufferResolveRequired(true);
            return m_clear->DepthBufferResolve(depth, kDepthBufferResolveDepth);
        },
        1);
    EXPECT_FALSE(hiz->IsDepthBufferResolveRequired());
    sp->DeleteSurfaceState(depth);
}

// A 2D depth-stencil resource of two layers and a separate stencil buffer beside it (the front
// end makes no such buffers, so these have no memory: only their commands matter): the copy's
// flush, then a rectangle for each layer.
TEST_P(ClearProcessorListingTest, ASeparateStencilCopyBetweenTwoDrawsKeepsTheTokenChain)
{
    CContext* hal = m_drawing->hw.ghal;
    CSurface2DResource* destination = nullptr;
    ASSERT_EQ(CSurface2DResource::Create(reinterpret_cast<void*>(0x100000), 0, 256,
                                         RESOURCE_ALLOCATION_TYPE_SURFACE,
                                         RESOURCE_MIPMAP_LAYOUT_MODE_DEFAULT, 64, 32, 1, 2, 1,
                                         RESOURCE_SAMPLE_PATTERN_DEFAULT, 0, destination),
              RETVAL_SUCCESS);
    CPrivate2DResource* stencil = new CPrivate2DResource(
        hal->ResourceManager(), PRIVATE_2D_RESOURCE_TYPE_SEPARATE_STENCIL, 64, 32, 64, 32, 1, 1, 0);
    stencil->Acquire();
    ExpectBetweenTwoDraws(
        [&]
        { return m_clear->SeparateStencilCopy(destination, 0, 0, 1, 32, stencil, destination); },
        2);
    CPrivate2DResource::Delete(stencil);
    CSurface2DResource::Delete(destination);
}
} // namespace
