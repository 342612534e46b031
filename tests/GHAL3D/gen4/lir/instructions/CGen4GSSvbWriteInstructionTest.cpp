// Tests of the streamed-vertex-buffer write as far as it is built: creation per family and
// opcode, its layout of single-register pairs, the message control and its row of the LIR
// builder's family table.
#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/instructions/CGen4GSSvbWriteInstruction.h"
#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRDump.h"

using namespace GHAL3D;
using namespace lirtest;

TEST(CGen4GSSvbWriteInstruction, CreationLayoutAndControl)
{
    struct SCase
    {
        unsigned int family;
        unsigned int opcode;
        unsigned int sources;
        RETVAL result;
        const char* shape;
        unsigned int mrf;
    };
    const SCase cases[] = {
        {3, 2, 4, 1, "0/1,1,1,1/0 -> 0/", 4},
        {9, 19, 2, 1, "0/1,1/0 -> 0/", 2},
        {7, 2, 0, 1, "0//0 -> 0/", 1}, // the empty write still sends one message
        {7, 0, 2, 2, "", 0},
        {2, 2, 2, 8, "", 0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.family) + "/" + std::to_string(c.opcode));
        CGen4GSSvbWriteInstruction* in = nullptr;
        ASSERT_EQ(CGen4GSSvbWriteInstruction::Create(PLATFORM{10, 7, c.family},
                                                     GEN4_GSIL_OPCODE(c.opcode), 8, c.sources, true,
                                                     false, true, in),
                  c.result);
        if (c.result != 1)
        {
            EXPECT_EQ(in, nullptr);
            continue;
        }
        EXPECT_EQ(in->GetLIRInstructionType(), GEN4_LIR_INSTRUCTION_TYPE_GS_SVB_WRITE);
        EXPECT_EQ(OperandShape(*in), c.shape);
        EXPECT_EQ(in->GetNumMrfRegSources(), c.mrf);
        EXPECT_EQ(in->GetNumEntries(), c.sources / 2);
        EXPECT_TRUE(in->IsOutputInstruction());
        // First flag bit 1, second bit 0, third bit 2.
        EXPECT_EQ(in->GetMessageControl(), 0x6u);
        EXPECT_TRUE(in->GetMessageControlBit1());
        EXPECT_FALSE(in->GetMessageControlBit0());
        in->SetStreamVertexBufferIndex(3);
        EXPECT_EQ(in->GetStreamVertexBufferIndex(), 3u);
        CGen4GSSvbWriteInstruction::Delete(in);
        EXPECT_EQ(in, nullptr);
    }
}

TEST(CGen4GSSvbWriteInstruction, TheBuilderMakesItFromADescription)
{
    Ref<CGen4LIRInstruction> in = MakeOwned(
        Ins(GEN4_LIR_INSTRUCTION_TYPE_GS_SVB_WRITE, GEN4_GSIL_STREAMED_VERTEX_BUFFER_WRITE, 8)
            .Src(R(90))
            .Src(R(1800)));
    ASSERT_NE(in.get(), nullptr);
    EXPECT_EQ(in->GetLIRInstructionType(), GEN4_LIR_INSTRUCTION_TYPE_GS_SVB_WRITE);
    EXPECT_EQ(in->GetRegSource(0, 0), 90u);
    EXPECT_EQ(in->GetRegSource(1, 0), 1800u);
}
