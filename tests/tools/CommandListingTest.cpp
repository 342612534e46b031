// CommandListingTest.cpp: the listing of the command buffers the stand-in kernel received,
// compared line by line on buffers laid out by hand.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/state/processor/CGen4CommandProcessor.h"
#include "GHAL3D/gen4/state/processor/CGen4PrimitiveProcessor.h"
#include "Platform/Kernel/ContextRecords.h"
#include "Platform/Kernel/KernelControl.h"
#include "Platform/Kernel/PatchTokens.h"
#include "support/CommandBufferWriter.h"
#include "support/KernelFixture.h"
#include "support/KnownCommandBuffer.h"
#include "tools/listing/CommandListing.h"

namespace
{
constexpr uint32_t kService = 0x72;

class CommandListingTest : public gfxtest::KernelTest
{
protected:
    void SetUp() override
    {
        gfxtest::KernelTest::SetUp();
        PlatformKernel::ServiceConfig service = gfxtest::KernelService(kService);
        service.commandBufferBytes = 4096;
        AddServices({service});
        ASSERT_EQ(gfxKernelOpen(kService, kGfxConnectionContext, &m_context), 0);
    }
    void TearDown() override
    {
        gfxKernelClose(m_context);
        gfxtest::KernelTest::TearDown();
    }
    uint8_t* NextBuffer() { return gfxtest::NextCommandBuffer(m_context); }

    GfxKernelConnection m_context = 0;
};

TEST_F(CommandListingTest, ListsHeaderTokensPatchHeadersCommandsAndTheRestInHex)
{
    // The known buffer (objects 7 and 8 are no kernel objects: nothing to time or drop), a
    // buffer of ten plain dwords ended by a swap, and the unused buffer handed back last.
    gfxtest::FillKnownCommandBuffer(NextBuffer(), 7, 8);
    uint8_t* plain = NextBuffer();
    gfxtest::PutKnownWord(plain, 0x3C, 11);
    for (uint32_t i = 0; i < 10; ++i)
    {
        gfxtest::PutKnownWord(plain, 0x40 + 4 * i, i + 1);
    }
    gfxtest::PutKnownWord(plain, 0x68, 0x02000000u);
    NextBuffer();
    NextBuffer();

    const std::vector<std::string> expected = {
        "buffer 0: id 1, flags 0x00, 1008 words, chain head 00000003, timestamp 1, ended by end: "
        "flush at 0x0098",
        "  0x0040  flush: 02000002",
        "  0x0044  no-op: 00000000",
        "  0x0048  token 0x2f index buffer (2f00000e, next +14)",
        "  0x004c  7a000001 11111111 22222222",
        "  0x0058  patch header: 10 zero words, token at 0x0080",
        "  0x0080  token 0x2e indirect-state base address (2e000004, next +4): 00000007 00000008; "
        "held objects 7 8",
        "  0x008c  drawing rectangle: 79000002",
        "  0x0090  token 0x29 fence (29000002, next +2): 00000001",
        "  0x0098  end: flush (01000000)",
        "buffer 1: id 2, flags 0x00, 1008 words, chain head 0000000b, timestamp 2, ended by end: "
        "swap at 0x0068",
        "  0x0040  00000001 00000002 00000003 00000004 00000005 00000006 00000007 00000008",
        "  0x0060  00000009 0000000a",
        "  0x0068  end: swap (02000000)",
        "buffer 2: id 3, flags 0x00, 1008 words, chain head 00000000, handed back unused",
        "3 command buffers received (2 with work), 136 bytes of commands, 5 patch tokens",
    };
    const std::vector<std::string> listing =
        gfxlisting::ListBuffers(PlatformKernel::SubmittedBuffers());
    ASSERT_EQ(listing.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(listing[i], expected[i]) << "line " << i;
    }
}

TEST_F(CommandListingTest, CommandsAreNamedFromTheTableAndNeverSwallowAToken)
{
    gfxtest::FillKnownCommandBuffer(NextBuffer(), 7, 8);
    NextBuffer();
    const std::vector<PlatformKernel::SubmittedBuffer> buffers = PlatformKernel::SubmittedBuffers();
    ASSERT_EQ(buffers.size(), 1u);
    // The length comes from the header's low byte (1 + 2 words); a length that would run into
    // the patch header stops before it.
    const std::vector<gfxlisting::CommandName> names = {
        {0xFF000000u, 0x7a000000u, "index command", 0},
        {0xFF000000u, 0x79000000u, "long command", 0},
    };
    const std::vector<std::string> listing = gfxlisting::ListBuffer(buffers[0], 0, names);
    ASSERT_EQ(listing.size(), 9u);
    EXPECT_EQ(listing[1], "  0x0040  02000002 00000000") << "the flush is not in this table";
    EXPECT_EQ(listing[3], "  0x004c  index command: 7a000001 11111111 22222222");
    EXPECT_EQ(listing[6], "  0x008c  long command: 79000002");
    EXPECT_EQ(gfxlisting::FindCommand(0x02000002u, gfxlisting::CommandNames())->name,
              std::string("flush"));
    EXPECT_EQ(gfxlisting::FindCommand(0x12345678u, gfxlisting::CommandNames()), nullptr);
}

TEST_F(CommandListingTest, ACommandEndingInAZeroDwordKeepsItBeforeAPatchHeader)
{
    // The chain walk counts the command's last dword among the header's zero words; the
    // command keeps its two dwords and the header the words after them.
    gfxtest::CommandBufferWriter w(NextBuffer());
    w.Command({0x60010000, 0});
    w.PatchHeader(kGfxTokenIndirectStateBase, {7, 8});
    w.End();
    NextBuffer();
    const std::vector<std::string> listing = gfxlisting::ListBuffer(
        PlatformKernel::SubmittedBuffers()[0], 0, gfxlisting::CommandNames());
    ASSERT_EQ(listing.size(), 5u);
    EXPECT_EQ(listing[1], "  0x0040  command-streamer URB state: 60010000 00000000");
    EXPECT_EQ(listing[2], "  0x0048  patch header: 14 zero words, token at 0x0080");
}

// For a reader the full listing folds a run of no-ops into one line (a single one keeps its
// line) and shows the primitive's fields beside its words; the short listing names every token,
// with a payload or without, and the primitive by the same fields.
TEST_F(CommandListingTest, TheReadableListingFoldsNoOpsAndDecodesThePrimitive)
{
    gfxtest::CommandBufferWriter w(NextBuffer());
    w.Command({0, 0, 0, 0, 0});
    w.Token(kGfxTokenDrawingRectangle);
    w.Command({0x79000002, 0, 0, 0});
    w.Command({0});
    // A rectangle list (code 15) of 3 vertices from vertex 6.
    w.Command({0x7b003c04, 3, 6, 1, 0, 0});
    w.End();
    NextBuffer();
    const PlatformKernel::SubmittedBuffer buffer = PlatformKernel::SubmittedBuffers()[0];
    const std::vector<std::string> readable =
        gfxlisting::ListBuffer(buffer, 0, gfxlisting::CommandNames(), gfxlisting::kReadableListing);
    const std::vector<std::string> expected = {
        "buffer 0: id 1, flags 0x00, 1008 words, chain head 00000006, timestamp 1, ended by end: "
        "flush at 0x0084",
        "  0x0040  no-op \u00d7 5",
        "  0x0054  token 0x2d drawing rectangle (2d00000c, next +12)",
        "  0x0058  drawing rectangle: 79000002 00000000 00000000 00000000",
        "  0x0068  no-op: 00000000",
        "  0x006c  3D primitive (rectangle list, start 6, count 3): 7b003c04 00000003 00000006 "
        "00000001 00000000 00000000",
        "  0x0084  end: flush (01000000)",
    };
    EXPECT_EQ(readable, expected);
    // The plain listing keeps every no-op on its line and the primitive's words alone.
    const std::vector<std::string> plain = gfxlisting::ListBuffer(buffer, 0);
    ASSERT_EQ(plain.size(), expected.size() + 4);
    EXPECT_EQ(plain[1], "  0x0040  no-op: 00000000");
    EXPECT_EQ(plain[9], "  0x006c  3D primitive: 7b003c04 00000003 00000006 00000001 00000000 "
                        "00000000");
    const std::vector<std::string> named = gfxlisting::NameBuffer(buffer, 0);
    const std::vector<std::string> names = {
        expected[0], "  token 0x2d drawing rectangle", "  drawing rectangle",
        "  3D primitive: rectangle list, start 6, count 3", "  end: flush"};
    EXPECT_EQ(named, names);
}

// The primitive processor's command in either access type and every topology, and the pipe
// control of every family with every flush flag and post-sync operation, are named with their
// lengths.
TEST(CommandNames, NameThePrimitiveAndThePipeControlTheGen4ProcessorsWrite)
{
    GHAL3D::CGen4PrimitiveProcessor primitive(nullptr);
    for (uint32_t access = 0; access < 2; ++access)
    {
        primitive.SetAccessType(static_cast<GHAL3D::PRIMITIVE_ACCESS_TYPE>(access));
        for (uint32_t topology = 0; topology < 32; ++topology)
        {
            const uint32_t header =
                (primitive.PrimitiveImage().DW[0] & ~0x7C00u) | (topology << 10);
            const gfxlisting::CommandName* row =
                gfxlisting::FindCommand(header, gfxlisting::CommandNames());
            ASSERT_NE(row, nullptr) << std::hex << header;
            EXPECT_EQ(row->name, std::string("3D primitive"));
            EXPECT_EQ(row->dwords, sizeof(G4HDL::S3DPrimitive) / 4);
        }
    }

    GHAL3D::CGen4_0CommandProcessor family3(nullptr);
    GHAL3D::CGen4_5CommandProcessor family4(nullptr);
    GHAL3D::CGen5_75CommandProcessor family7(nullptr);
    for (GHAL3D::CCommandProcessor* cp :
         std::vector<GHAL3D::CCommandProcessor*>{&family3, &family4, &family7})
    {
        for (unsigned int flag = 0; flag <= 4; ++flag)
        {
            for (unsigned int operation = 0; operation < 6; ++operation)
            {
                GHAL3D::FLUSH_TYPE flush = GHAL3D::g_cInitFlushType;
                if (flag < 4)
                {
                    flush.Set(flag);
                }
                unsigned char buffer[16] = {};
                unsigned char* position = buffer;
                cp->SendPipelineControl(position, flush,
                                        static_cast<GHAL3D::PIPELINE_OPERATION>(operation),
                                        reinterpret_cast<const void*>(uintptr_t(0x1000)), 7);
                uint32_t header = 0;
                std::memcpy(&header, buffer, sizeof(header));
                const gfxlisting::CommandName* row =
                    gfxlisting::FindCommand(header, gfxlisting::CommandNames());
                ASSERT_NE(row, nullptr) << std::hex << header;
                EXPECT_EQ(row->name, std::string("pipe control"));
                EXPECT_EQ(row->dwords * 4, static_cast<uint32_t>(position - buffer));
            }
        }
    }
}
} // namespace
