// Tests of bundling: accumulator chains (implicit and explicit operands, independent
// instructions inside the run, the overwrite that ends the scan, the skipped tail that starts
// the next node, the common-dependence latency), dependency-control runs, a0.0 descriptor
// sends, indirect and undecodable instructions, and the pairwise register test against sends.
// Latencies come from the platform table: T[3] = 2 per instruction, T[4] = 22 for a member
// with a common dependence, T[18] = 2 more for an independent instruction pulled in.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/isa/scheduler/SendMsgDescriptor.h"
#include "SchedulerTestSupport.h"

using namespace G4HDL;
using namespace GHAL3D;
using namespace GHAL3D::ISAScheduler;
using namespace gfxtest;
using namespace gfxtest::eutest;

namespace
{
typedef std::vector<std::vector<unsigned int>> Members;

const Opnd kAcc = A(0x20, F);

// The graph of one block of the builder's code.
struct Bundles : SchedulerFixture
{
    CEUImageBuilder b{7};

    CBasicBlock* Build()
    {
        CBasicBlock* block = Block(b.Code());
        EXPECT_EQ(LastResult(), 1u);
        return block;
    }
    // The first node of the graph.
    static const CDagNode& First(const CBasicBlock& block)
    {
        return **block.GetDAG()->GetNodes().Begin();
    }
};

uint32_t DataPortRead(CEUImageBuilder& b)
{
    return b.Descriptors().DataPortRead(1, 1, true, {}, 0, false, {}, 3);
}
} // namespace

TEST(BundleTest, AnAccumulatorChainIsOneNode)
{
    // add writes the accumulator implicitly, mac reads and writes it, the mov copies it out.
    Bundles t;
    t.b.Op(EU_OPCODE_ADD, 8, R(2, F), R(3, F), R(4, F));
    t.b.Op(EU_OPCODE_MAC, 8, R(5, F), R(6, F), R(7, F));
    t.b.Op(EU_OPCODE_MOV, 8, R(8, F), kAcc);
    CBasicBlock* block = t.Build();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Bundles::NodeMembers(*block), (Members{{0, 1, 2}}));
    EXPECT_EQ(Bundles::First(*block).GetBundleType(), BUNDLE_ACC);
    EXPECT_EQ(Bundles::First(*block).GetLatency(), 3 * 2u);
    EXPECT_TRUE(block->IsScheduleable());
}

TEST(BundleTest, IndependentInstructionsInsideAChainJoinIt)
{
    struct Case
    {
        const char* name;
        EU_OPCODE inside;
        Members nodes;
        uint32_t firstLatency;
    };
    // An and writes no accumulator: it joins, adding T[3] + T[18]. An add between the write
    // and the read writes the accumulator itself (every add does on these families): it ends
    // the scan, and the copy belongs to the add's own chain.
    const Case cases[] = {
        {"and", EU_OPCODE_AND, {{0, 1, 2}}, 2 + (2 + 2) + 2},
        {"add", EU_OPCODE_ADD, {{0}, {1, 2}}, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bundles t;
        t.b.Op(EU_OPCODE_ADD, 8, R(2, F), R(3, F), R(4, F));
        if (c.inside == EU_OPCODE_AND)
        {
            t.b.Op(EU_OPCODE_AND, 8, R(9, UD), R(10, UD), R(11, UD));
        }
        else
        {
            t.b.Op(EU_OPCODE_ADD, 8, R(9, F), R(10, F), R(11, F));
        }
        t.b.Op(EU_OPCODE_MOV, 8, R(8, F), kAcc);
        CBasicBlock* block = t.Build();
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(Bundles::NodeMembers(*block), c.nodes);
        EXPECT_EQ(Bundles::First(*block).GetLatency(), c.firstLatency);
    }
}

TEST(BundleTest, AnOverwriteOfTheAccumulatorEndsTheScan)
{
    struct Case
    {
        const char* name;
        bool explicitWrites;
    };
    for (const Case& c : {Case{"implicit writes", false}, Case{"explicit writes", true}})
    {
        SCOPED_TRACE(c.name);
        Bundles t;
        if (c.explicitWrites)
        {
            t.b.Op(EU_OPCODE_MOV, 8, kAcc, R(3, F));
            t.b.Op(EU_OPCODE_MOV, 8, kAcc, R(4, F));
        }
        else
        {
            t.b.Op(EU_OPCODE_MUL, 8, R(2, F), R(3, F), R(4, F));
            t.b.Op(EU_OPCODE_ADD, 8, R(5, F), R(6, F), R(7, F));
        }
        CBasicBlock* block = t.Build();
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(Bundles::NodeMembers(*block), (Members{{0}, {1}}));
        EXPECT_EQ(Bundles::First(*block).GetLatency(), 2u);
    }
}

TEST(BundleTest, OnlyIndependentInstructionsAfterTheWrite)
{
    // The scan looks at every instruction to the end of the block; none reads the value, so
    // the node keeps its one instruction and the index returns to the instruction after it.
    Bundles t;
    t.b.Op(EU_OPCODE_ADD, 8, R(2, F), R(3, F), R(4, F));
    t.b.Op(EU_OPCODE_AND, 8, R(9, UD), R(10, UD), R(11, UD));
    t.b.Op(EU_OPCODE_OR, 8, R(12, UD), R(13, UD), R(14, UD));
    CBasicBlock* block = t.Build();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Bundles::NodeMembers(*block), (Members{{0}, {1}, {2}}));

    uint32_t index = 0;
    CDagNode* node = nullptr;
    ASSERT_EQ(block->GetDAG()->Bundle(index, node), 1u);
    EXPECT_EQ(index, 1u);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(Bundles::Members(*block, *node), (std::vector<unsigned int>{0}));
    CDagNode::Delete(node);

    // After a member, the skipped tail goes back too: the and joins the chain, the or after
    // the copy starts the next node.
    Bundles u;
    u.b.Op(EU_OPCODE_ADD, 8, R(2, F), R(3, F), R(4, F));
    u.b.Op(EU_OPCODE_AND, 8, R(9, UD), R(10, UD), R(11, UD));
    u.b.Op(EU_OPCODE_MOV, 8, R(8, F), kAcc);
    u.b.Op(EU_OPCODE_OR, 8, R(12, UD), R(13, UD), R(14, UD));
    CBasicBlock* chain = u.Build();
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(Bundles::NodeMembers(*chain), (Members{{0, 1, 2}, {3}}));
}

TEST(BundleTest, ACommonDependenceCostsT4)
{
    // The mac reads r2, which the add wrote: CheckCommonDeps answers 1, so the mac adds T[4]
    // instead of T[3]; with a common dependence the add stays the chain's reference.
    Bundles t;
    t.b.Op(EU_OPCODE_ADD, 8, R(2, F), R(3, F), R(4, F));
    t.b.Op(EU_OPCODE_MAC, 8, R(5, F), R(2, F), R(6, F));
    CBasicBlock* block = t.Build();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Bundles::NodeMembers(*block), (Members{{0, 1}}));
    EXPECT_EQ(Bundles::First(*block).GetLatency(), 2u + 22u);

    // A write-after-read (7) is no common dependence for the latency.
    Bundles u;
    u.b.Op(EU_OPCODE_ADD, 8, R(2, F), R(3, F), R(4, F));
    u.b.Op(EU_OPCODE_MAC, 8, R(3, F), R(6, F), R(7, F));
    CBasicBlock* war = u.Build();
    ASSERT_NE(war, nullptr);
    EXPECT_EQ(Bundles::NodeMembers(*war), (Members{{0, 1}}));
    EXPECT_EQ(Bundles::First(*war).GetLatency(), 4u);
}

TEST(BundleTest, ADependencyControlRunIsOneNode)
{
    Bundles t;
    t.b.Op(EU_OPCODE_MOV, 8, R(2, F), R(3, F)).SetDependencyControl(EU_DEPENDENCY_CONTROL_NODDCLR);
    t.b.Op(EU_OPCODE_MOV, 8, R(2, F), R(4, F))
        .SetDependencyControl(EU_DEPENDENCY_CONTROL_NODDCLR_NODDCHK);
    t.b.Op(EU_OPCODE_MOV, 8, R(2, F), R(5, F)).SetDependencyControl(EU_DEPENDENCY_CONTROL_NODDCHK);
    t.b.Op(EU_OPCODE_MOV, 8, R(6, F), R(7, F));
    CBasicBlock* block = t.Build();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Bundles::NodeMembers(*block), (Members{{0, 1, 2}, {3}}));
    EXPECT_EQ(Bundles::First(*block).GetBundleType(), BUNDLE_WAW);
    EXPECT_EQ(Bundles::First(*block).GetLatency(), 6u);
}

TEST(BundleTest, ARunFromTheEndOfAChainStaysWhole)
{
    // The copy out of the accumulator writes r9 with "NoDDClr", the next move writes r9 with
    // "NoDDChk": the run goes on from the chain's last member, not from its first.
    Bundles t;
    t.b.Op(EU_OPCODE_ADD, 8, R(2, F), R(3, F), R(4, F));
    t.b.Op(EU_OPCODE_MOV, 8, R(9, F), kAcc).SetDependencyControl(EU_DEPENDENCY_CONTROL_NODDCLR);
    t.b.Op(EU_OPCODE_MOV, 8, R(9, F), R(5, F)).SetDependencyControl(EU_DEPENDENCY_CONTROL_NODDCHK);
    t.b.Op(EU_OPCODE_MOV, 8, R(6, F), R(7, F));
    CBasicBlock* block = t.Build();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Bundles::NodeMembers(*block), (Members{{0, 1, 2}, {3}}));
    EXPECT_EQ(Bundles::First(*block).GetBundleType(), BUNDLE_WAW);
    EXPECT_EQ(Bundles::First(*block).GetLatency(), 6u);
}

TEST(BundleTest, AnA0DescriptorBundleHoldsItsSends)
{
    // add (1) a0.0 r10:ub D; send a0.0; add (1) a0.0 a0.0:ud 0x20; send a0.0.
    for (EU_REGISTER_TYPE type : {UB, D})
    {
        SCOPED_TRACE(type == UB ? "byte source" : "dword source");
        Bundles t;
        const uint32_t descriptor = DataPortRead(t.b);
        t.b.Op(EU_OPCODE_ADD, 1, A(0x10, UD), R(10, type), ImmUD(descriptor));
        t.b.SendA0(8, R(20, UD), 1, 4);
        t.b.Op(EU_OPCODE_ADD, 1, A(0x10, UD), A(0x10, UD), ImmUD(0x20));
        t.b.SendA0(8, R(22, UD), 2, 4);
        CBasicBlock* block = t.Build();
        ASSERT_NE(block, nullptr);
        if (type == D)
        {
            // No descriptor is known: every instruction stands alone, and the sends, whose
            // descriptors are not valid, keep the block in order.
            EXPECT_EQ(Bundles::NodeMembers(*block), (Members{{0}, {1}, {2}, {3}}));
            EXPECT_FALSE(block->IsScheduleable());
            continue;
        }
        EXPECT_EQ(Bundles::NodeMembers(*block), (Members{{0, 1, 2, 3}}));
        const CDagNode& node = Bundles::First(*block);
        EXPECT_EQ(node.GetBundleType(), BUNDLE_SEND_A0);
        EXPECT_EQ(node.GetLatency(), 8u);
        unsigned int sends = 0;
        for (auto it = node.GetBundle().Begin(); it != node.GetBundle().End(); ++it)
        {
            if ((*it)->IsSend())
            {
                ++sends;
                EXPECT_EQ((*it)->GetDescriptorWord(), descriptor) << "also after the increment";
                ASSERT_NE((*it)->GetMsgDesc(), nullptr);
                EXPECT_TRUE((*it)->GetMsgDesc()->IsValid());
                EXPECT_FALSE((*it)->IsIndirect());
            }
        }
        EXPECT_EQ(sends, 2u);
        EXPECT_TRUE(block->IsScheduleable());
    }
}

TEST(BundleTest, IndirectAndUndecodableInstructionsKeepTheBlockInOrder)
{
    // An indirect first member stands alone, even with dependency-control bits that would
    // join the next instruction.
    {
        Bundles t;
        t.b.Op(EU_OPCODE_MOV, 8, R(2, F), Ind(0, 0, F))
            .SetDependencyControl(EU_DEPENDENCY_CONTROL_NODDCLR);
        t.b.Op(EU_OPCODE_MOV, 8, R(2, F), R(5, F))
            .SetDependencyControl(EU_DEPENDENCY_CONTROL_NODDCHK);
        t.b.Op(EU_OPCODE_MOV, 8, R(6, F), R(7, F));
        CBasicBlock* block = t.Build();
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(Bundles::NodeMembers(*block), (Members{{0}, {1}, {2}}));
        EXPECT_FALSE(block->IsScheduleable());
    }
    // An indirect member that is not first: its a0 read is not modelled either.
    {
        Bundles t;
        t.b.Op(EU_OPCODE_MOV, 8, R(2, F), R(3, F))
            .SetDependencyControl(EU_DEPENDENCY_CONTROL_NODDCLR);
        t.b.Op(EU_OPCODE_MOV, 8, R(2, F), Ind(0, 0, F))
            .SetDependencyControl(EU_DEPENDENCY_CONTROL_NODDCHK);
        t.b.Op(EU_OPCODE_MOV, 8, R(6, F), R(7, F));
        CBasicBlock* block = t.Build();
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(Bundles::NodeMembers(*block), (Members{{0, 1}, {2}}));
        EXPECT_FALSE(block->IsScheduleable());
    }
    // An instruction the information cannot decode, anywhere in the block.
    {
        Bundles t;
        t.b.Op(EU_OPCODE_MOV, 8, R(2, F), R(3, F));
        t.b.Op(EU_OPCODE_MOV, 8, R(4, F), R(5, F));
        t.b.Op(EU_OPCODE_MOV, 8, R(6, F), R(7, F));
        t.b.Last().Set(EU_FIELD_EXECUTION_SIZE, 7);
        CBasicBlock* block = t.Build();
        ASSERT_NE(block, nullptr);
        EXPECT_FALSE(block->IsScheduleable());
    }
    // A copy of the instruction pointer reads its own address, so the block keeps its order;
    // an add of an immediate to it is a barrier, which keeps its place in a scheduled block.
    {
        Bundles t;
        t.b.Op(EU_OPCODE_MOV, 8, R(2, F), R(3, F));
        t.b.Op(EU_OPCODE_MOV, 1, R(4, UD), A(EU_ARCHITECTURE_REGISTER_TYPE_IP, UD));
        t.b.Op(EU_OPCODE_MOV, 8, R(6, F), R(7, F));
        CBasicBlock* block = t.Build();
        ASSERT_NE(block, nullptr);
        EXPECT_FALSE(block->IsScheduleable());
    }
    {
        Bundles t;
        t.b.Op(EU_OPCODE_MOV, 8, R(2, F), R(3, F));
        t.b.Op(EU_OPCODE_ADD, 1, R(4, UD), A(EU_ARCHITECTURE_REGISTER_TYPE_IP, UD), ImmUD(0x40));
        t.b.Op(EU_OPCODE_MOV, 8, R(6, F), R(7, F));
        CBasicBlock* block = t.Build();
        ASSERT_NE(block, nullptr);
        auto add = ++block->GetDAG()->GetNodes().Begin();
        EXPECT_EQ((*add)->IsBarrier(), uint32_t(BARRIER_IP_IMMEDIATE));
        EXPECT_TRUE(block->IsScheduleable());
    }
    // The same blocks without them are scheduled.
    Bundles t;
    t.b.Op(EU_OPCODE_MOV, 8, R(2, F), R(3, F));
    t.b.Op(EU_OPCODE_MOV, 8, R(4, F), R(5, F));
    t.b.Op(EU_OPCODE_MOV, 8, R(6, F), R(7, F));
    CBasicBlock* block = t.Build();
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(block->IsScheduleable());
}

TEST(BundleTest, CommonDependencesWithSends)
{
    Bundles t;
    CEUImageBuilder& b = t.b;
    auto bundle = [&](const SEUInstruction& image) -> const CDagNode::CBundle&
    { return t.Node(image)->GetBundle(); };

    // A send whose descriptor is not valid, against any reader of a general register.
    b.Send(8, R(20, UD), 1, 4, 0);
    const CDagNode::CBundle& invalid = bundle(b.Last());
    b.Op(EU_OPCODE_ADD, 8, R(2, F), R(3, F), R(4, F));
    const CDagNode::CBundle& reader = bundle(b.Last());
    EXPECT_EQ(CDependenceDAG::CheckCommonDeps(invalid, reader), uint32_t(DEP_SEND_INVALID));

    // Two sends with overlapping responses interfere whichever starts first (r20-r21 against
    // r19-r20, r21-r22 and r30-r31).
    auto send = [&](unsigned int dst, unsigned int m) -> const CDagNode::CBundle&
    {
        b.Send(8, R(dst, UD), m, 4, b.Descriptors().DataPortRead(1, 2, true, {}, 0, false, {}, 3));
        return bundle(b.Last());
    };
    const CDagNode::CBundle& at20 = send(20, 1);
    EXPECT_EQ(CDependenceDAG::CheckCommonDeps(at20, send(19, 2)), uint32_t(DEP_SEND_GRF));
    EXPECT_EQ(CDependenceDAG::CheckCommonDeps(at20, send(21, 2)), uint32_t(DEP_SEND_GRF));
    EXPECT_EQ(CDependenceDAG::CheckCommonDeps(at20, send(30, 2)), 0u);
    // The same message register.
    EXPECT_EQ(CDependenceDAG::CheckCommonDeps(at20, send(40, 1)), uint32_t(DEP_SEND_MRF));

    // A read of a send's response, and a write into it.
    b.Op(EU_OPCODE_MOV, 8, R(5, F), R(21, F));
    EXPECT_EQ(CDependenceDAG::CheckCommonDeps(at20, bundle(b.Last())), uint32_t(DEP_RAW_SEND));
    b.Op(EU_OPCODE_MOV, 8, R(21, F), R(5, F));
    EXPECT_EQ(CDependenceDAG::CheckCommonDeps(at20, bundle(b.Last())), uint32_t(DEP_SEND_GRF));
    // A register read, then written by a later instruction.
    b.Op(EU_OPCODE_MOV, 8, R(3, F), R(5, F));
    EXPECT_EQ(CDependenceDAG::CheckCommonDeps(reader, bundle(b.Last())), uint32_t(DEP_WAR));

    // The accumulator tests on their own.
    b.Op(EU_OPCODE_MOV, 8, kAcc, R(3, F));
    const CDagNode::CBundle& explicitWrite = bundle(b.Last());
    b.Op(EU_OPCODE_MOV, 8, R(9, F), kAcc);
    const CDagNode::CBundle& explicitRead = bundle(b.Last());
    EXPECT_EQ(CDependenceDAG::IsRAW(explicitWrite, explicitRead), uint32_t(DEP_RAW_ACC));
    EXPECT_EQ(CDependenceDAG::IsImplicitRAW(explicitWrite, explicitRead), 0u);
    EXPECT_EQ(CDependenceDAG::IsImplicitRAW(reader, explicitRead), 4u);
    EXPECT_EQ(CDependenceDAG::IsWAW(explicitWrite, explicitWrite), uint32_t(DEP_WAW_ACC));
    EXPECT_EQ(CDependenceDAG::IsImplicitWAW(explicitWrite, reader), 16u);
    EXPECT_EQ(CDependenceDAG::IsImplicitWAW(explicitWrite, explicitWrite), 0u);
}
