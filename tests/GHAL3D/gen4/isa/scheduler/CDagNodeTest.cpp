// Tests of the dependence graph's nodes and edges: node creation and bundles, barrier kinds,
// merging and removing edges with their counters, the edge-latency rule, register maps,
// display names, and every allocating operation under allocation failure.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/isa/scheduler/CEdge.h"
#include "GHAL3D/gen4/isa/scheduler/SendMsgDescriptor.h"
#include "SchedulerTestSupport.h"
#include "support/AllocFailure.h"

using namespace G4HDL;
using namespace GHAL3D;
using namespace GHAL3D::ISAScheduler;
using namespace gfxtest;
using namespace gfxtest::eutest;

namespace
{
// Nodes of builder images in one graph.
struct Graph : SchedulerFixture
{
    // The builder serves its newest image through b.Last(), so an instruction has to be picked up
    // with Last, Info or Member before the next Op, Send or Flow is built.
    CEUImageBuilder b{7};

    // Builds an eight-channel MOV and makes a node of it in one step. Tests that link nodes with
    // edges pass rising instNum values; the rest can leave it at 0.
    CDagNode* Mov(unsigned int dst, unsigned int src, uint32_t instNum = 0)
    {
        b.Op(EU_OPCODE_MOV, 8, R(dst, F), R(src, F));
        return Node(b.Last(), instNum);
    }
    CDagNode* Last(uint32_t instNum = 0) { return Node(b.Last(), instNum); }
    CInstInfo* Info(const SEUInstruction& image) { return Decode(image); }
    // Information the fixture does not release: for a node to own.
    CInstInfo* Member(const SEUInstruction& image)
    {
        // The result belongs to the caller until AddToBundle returns 1 and the node takes it over.
        // After a failed AddToBundle the caller still has to delete it.
        CInstInfo* info = nullptr;
        // EXPECT rather than ASSERT, because the fatal assertions return without a value and do
        // not compile in a function that returns a pointer.
        EXPECT_EQ(CInstInfo::Create(pool, Keep(image), *graph, info), 1u);
        EXPECT_EQ(info->Initialize(), 1u);
        return info;
    }
};

// The node's shape: predecessor and successor counts against their lists.
void ExpectCountsMatchLists(const CDagNode& n)
{
    // Predecessors have one counter for the whole list, while successors are counted per edge
    // type, so the successor counters have to be summed before they can be compared with the list.
    // Call this after any change to edges: it shows a counter that was moved without its list, or
    // the reverse.
    EXPECT_EQ(n.GetPredecessorsCount(), n.GetPreds().GetCount());
    uint32_t sum = 0;
    for (unsigned int t = 0; t < kEdgeTypeCount; ++t)
    {
        sum += n.GetSuccessorsTypeCount(EdgeType(t));
    }
    EXPECT_EQ(sum, n.GetSuccs().GetCount());
}

// Lists the set bits in ascending order, whatever order they were set in, so expected vectors must
// be written sorted. It stops at kRegMapBits; a register past the map has to be checked with
// CheckRegMap directly.
std::vector<uint32_t> RegMap(const CEdge& e)
{
    std::vector<uint32_t> out;
    for (uint32_t r = 0; r < CEdge::kRegMapBits; ++r)
    {
        if (e.CheckRegMap(r))
        {
            out.push_back(r);
        }
    }
    return out;
}
} // namespace

TEST(CDagNodeTest, ANewNodeHoldsItsInstruction)
{
    Graph g;
    CDagNode* n = g.Mov(2, 3, 5);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(g.LastResult(), 1u);
    EXPECT_EQ(n->GetInstNum(), 5u);
    EXPECT_EQ(n->GetBundle().GetCount(), 1u);
    // With a single member, first and last are the same object, so comparing the pointers is
    // enough.
    EXPECT_EQ(n->GetFirstInstruction(), n->GetLastInstruction());
    EXPECT_EQ(n->GetFirstInstruction()->GetOpcode(), EU_OPCODE_MOV);
    EXPECT_EQ(n->GetBundleType(), BUNDLE_NONE);
    EXPECT_EQ(n->GetLatency(), 2u) << "issue cycles of one instruction";
    EXPECT_EQ(n->GetDelay(), 0xFFFFFFFFu);
    EXPECT_EQ(n->IsBarrier(), 0u);
    EXPECT_TRUE(n->OwnsInstInfo());
    EXPECT_FALSE(n->IsIndirect());
    EXPECT_FALSE(n->HasUnmodelledInstruction());
    EXPECT_EQ(n->GetPredecessorsCount(), 0u);
    EXPECT_EQ(n->GetRefCount(), 1u);

    // A second member taken over from a scratch node: the scratch node no longer owns it.
    CDagNode* scratch = g.Mov(4, 2);
    CInstInfo* moved = scratch->GetFirstInstruction();
    // Must come before the node n takes the member: while scratch still owns it, two nodes would
    // each release the same information.
    scratch->DontDeleteInstInfo();
    ASSERT_EQ(n->AddToBundle(moved, BUNDLE_ACC), 1u);
    EXPECT_EQ(n->GetBundleType(), BUNDLE_ACC);
    // The latency is summed over the bundle: 2 issue cycles for the first MOV and 2 for the one
    // added.
    EXPECT_EQ(n->GetLatency(), 4u);
    EXPECT_EQ(n->GetLastInstruction(), moved);
    EXPECT_EQ(n->GetBundle().GetCount(), 2u);

    // An indirect first member makes an indirect node.
    g.b.Op(EU_OPCODE_MOV, 8, R(2, F), Ind(0, 0, F));
    EXPECT_TRUE(g.Last()->IsIndirect());
}

TEST(CDagNodeTest, AnUndecodableInstructionStillMakesANode)
{
    Graph g;
    g.b.Op(EU_OPCODE_ADD, 8, R(2, F), R(3, F), R(4, F));
    // The image is spoiled after a normal ADD was built and before g.Last() decodes it. Creation
    // still returns 1; the undecodable size shows up as the node's flag and as an execution size
    // of 0, not as an error code.
    g.b.Last().Set(EU_FIELD_EXECUTION_SIZE, 7);
    CDagNode* n = g.Last();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(g.LastResult(), 1u);
    EXPECT_TRUE(n->HasUnmodelledInstruction()) << "its block keeps its order";
    EXPECT_EQ(n->GetFirstInstruction()->GetExecSize(), 0u);
}

TEST(CDagNodeTest, BarrierKinds)
{
    Graph g;
    CEUImageBuilder& b = g.b;
    struct Case
    {
        const char* name;
        std::function<void()> build;
        uint32_t kind;
    };
    const uint32_t read = b.Descriptors().DataPortRead(1, 1, true, {}, 0, false, {}, 3);
    // The build functions capture by reference and run later, one per turn of the loop, so
    // g.Last() sees the image of the row being tested. Neighbouring rows mark the limits of the
    // rules: a MOV to the instruction pointer gives 24 but a valid send to it gives 0, and reading
    // the instruction pointer gives 25 with an immediate as the other operand but 0 with a
    // register.
    const Case cases[] = {
        {"send without a descriptor", [&]() { b.Send(8, R(20, UD), 1, 4, 0); }, 20},
        {"end of thread",
         [&]() {
             b.Send(8, Null(UD), 1, 5,
                    b.Descriptors().DataPortWrite(2, 0, true, false, true, {}, 0, 0));
         },
         22},
        {"FF sync",
         [&]() {
             b.Send(8, R(20, UD), 1, 6, b.Descriptors().FFSync(1, 1, false, EU_URB_OPCODE_FF_SYNC));
         },
         23},
        {"a valid send", [&]() { b.Send(8, R(20, UD), 1, 4, read); }, 0},
        {"a valid send to the instruction pointer", [&]() { b.Send(8, Ip(), 1, 4, read); }, 0},
        {"flow control", [&]() { b.Flow(EU_OPCODE_ENDIF, 8, 2); }, 21},
        {"jmpi", [&]() { b.Flow(EU_OPCODE_JMPI, 1, 2); }, 21},
        {"writes the instruction pointer", [&]() { b.Op(EU_OPCODE_MOV, 1, Ip(), R(3, D)); }, 24},
        {"instruction pointer and an immediate",
         [&]() { b.Op(EU_OPCODE_ADD, 1, R(2, D), Ip(), ImmD(32)); }, 25},
        {"instruction pointer and a register",
         [&]() { b.Op(EU_OPCODE_ADD, 1, R(2, D), Ip(), R(3, D)); }, 0},
        {"writes the control register", [&]() { b.Op(EU_OPCODE_MOV, 1, A(0x80, UD), ImmUD(0)); },
         26},
        {"an ordinary instruction", [&]() { b.Op(EU_OPCODE_MOV, 8, R(2, F), R(3, F)); }, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.build();
        CDagNode* n = g.Last();
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->IsBarrier(), c.kind);
        // The node's stored kind and the static function must agree for a single member, since the
        // node's value comes from the member it was created with.
        EXPECT_EQ(CDagNode::BarrierKindOf(*n->GetFirstInstruction()), c.kind);
    }

    // The member added last decides.
    b.Flow(EU_OPCODE_ENDIF, 8, 2);
    CDagNode* barrierFirst = g.Last();
    b.Op(EU_OPCODE_MOV, 8, R(2, F), R(3, F));
    // The ENDIF made this node a barrier of kind 21, and the MOV sets it back to 0. The kind is
    // replaced on each successful add, not combined or kept at the larger value; the opposite
    // order below ends at 21.
    ASSERT_EQ(barrierFirst->AddToBundle(g.Member(b.Last()), BUNDLE_WAW), 1u);
    EXPECT_EQ(barrierFirst->IsBarrier(), 0u);
    b.Op(EU_OPCODE_MOV, 8, R(2, F), R(3, F));
    CDagNode* barrierLast = g.Last();
    b.Flow(EU_OPCODE_ENDIF, 8, 2);
    ASSERT_EQ(barrierLast->AddToBundle(g.Member(b.Last()), BUNDLE_WAW), 1u);
    EXPECT_EQ(barrierLast->IsBarrier(), 21u);
}

TEST(CDagNodeTest, EdgesMergeByTheirSuccessorTypeAndRegisterKind)
{
    Graph g;
    CDagNode* a = g.Mov(5, 3, 0);
    CDagNode* b = g.Mov(7, 5, 1);
    CDagNode* c = g.Mov(8, 5, 2);
    CDependenceDAG& dag = *g.graph;

    ASSERT_EQ(dag.AddEdge(a, b, EDGE_RAW, 22, GRF, 5), 1u);
    // Same successor, type and register kind as the first request, so no edge is made: register 6
    // joins the map of the existing edge and the latency of 4 is dropped.
    ASSERT_EQ(dag.AddEdge(a, b, EDGE_RAW, 4, GRF, 6), 1u);
    ASSERT_EQ(a->GetSuccs().GetCount(), 1u);
    const CEdge* merged = *a->GetSuccs().Begin();
    EXPECT_EQ(merged->GetLatency(), 22u) << "the first request fixes the latency";
    EXPECT_EQ(RegMap(*merged), (std::vector<uint32_t>{5, 6}));
    EXPECT_EQ(dag.GetEdgeCount(), 1u);
    EXPECT_EQ(b->GetPredecessorsCount(), 1u);

    // Another register kind, another type, another successor: separate edges.
    ASSERT_EQ(dag.AddEdge(a, b, EDGE_RAW, 4, ARF_ACC, 2), 1u);
    ASSERT_EQ(dag.AddEdge(a, b, EDGE_WAW, 22, GRF, 5), 1u);
    ASSERT_EQ(dag.AddEdge(a, c, EDGE_RAW, 22, GRF, 5), 1u);
    ASSERT_EQ(dag.AddEdge(b, c, EDGE_WAR, 2, GRF, 5), 1u);
    // One merged edge plus the four requests above. From a there are four: RAW on GRF, RAW on
    // ARF_ACC and WAW to b, and RAW to c, which makes three RAW and one WAW. Three edges end at b,
    // and two at c, one from a and one from b.
    EXPECT_EQ(dag.GetEdgeCount(), 5u);
    EXPECT_EQ(dag.GetEdges().GetCount(), 5u);
    EXPECT_EQ(a->GetSuccs().GetCount(), 4u);
    EXPECT_EQ(a->GetSuccessorsTypeCount(EDGE_RAW), 3u);
    EXPECT_EQ(a->GetSuccessorsTypeCount(EDGE_WAW), 1u);
    EXPECT_EQ(b->GetPredecessorsCount(), 3u);
    // Nothing has been scheduled, so this second counter still equals the predecessor count.
    // Adding or removing an edge has to move both together.
    EXPECT_EQ(b->GetPredsNotScheduled(), 3u);
    EXPECT_EQ(c->GetPredecessorsCount(), 2u);
    for (const CDagNode* n : {a, b, c})
    {
        ExpectCountsMatchLists(*n);
    }
    // Successors oldest first, predecessors and graph edges newest first.
    EXPECT_EQ((*a->GetSuccs().Begin())->GetSucc(), b);
    // The edge from a was added to c before the one from b, so b's edge stands at the front.
    EXPECT_EQ((*c->GetPreds().Begin())->GetPred(), b);
    EXPECT_EQ((*dag.GetEdges().Begin())->GetPred(), b);

    // The four valid types are 0 to 3. The value 4 is refused with 2, a different code from the 8
    // of a failed allocation, and nothing may have been linked by then: the edge count stays at 5.
    EXPECT_EQ(dag.AddEdge(a, b, EdgeType(4), 2, GRF, 0), 2u) << "no such edge type";
    EXPECT_EQ(dag.GetEdgeCount(), 5u);

    // The largest latency towards a node, or the node's own without an edge.
    ASSERT_EQ(dag.AddEdge(a, c, EDGE_WAW, 30, GRF, 5), 1u);
    EXPECT_EQ(a->GetDAGLatency(c), 30u);
    EXPECT_EQ(a->GetDAGLatency(b), 22u);
    EXPECT_EQ(c->GetDAGLatency(a), 2u);
}

TEST(CDagNodeTest, RemovingAnEdgeFixesBothEndsOnce)
{
    Graph g;
    CDagNode* a = g.Mov(5, 3, 0);
    CDagNode* b = g.Mov(7, 5, 1);
    CDependenceDAG& dag = *g.graph;
    ASSERT_EQ(dag.AddEdge(a, b, EDGE_RAW, 22, GRF, 5), 1u);
    ASSERT_EQ(dag.AddEdge(a, b, EDGE_WAR, 2, GRF, 7), 1u);
    // The RAW edge was added first and successors are kept oldest first, so it is at the front.
    // The assertion below guards this, because removing the WAR edge instead would turn every
    // later count around.
    CEdge* raw = *a->GetSuccs().Begin();
    ASSERT_EQ(raw->GetType(), EDGE_RAW);

    // Removal has to undo the whole of AddEdge: the entry in a's list, the one in b's and the one
    // in the graph's, along with the per-type, predecessor, not-yet-scheduled and edge counters.
    // The WAR edge between the same nodes must stay untouched.
    dag.RemoveEdge(raw);
    EXPECT_EQ(a->GetSuccessorsTypeCount(EDGE_RAW), 0u);
    EXPECT_EQ(a->GetSuccessorsTypeCount(EDGE_WAR), 1u);
    EXPECT_EQ(b->GetPredecessorsCount(), 1u);
    EXPECT_EQ(b->GetPredsNotScheduled(), 1u);
    EXPECT_EQ(dag.GetEdgeCount(), 1u);
    EXPECT_EQ(dag.GetEdges().GetCount(), 1u);
    EXPECT_EQ((*b->GetPreds().Begin())->GetType(), EDGE_WAR);
    ExpectCountsMatchLists(*a);
    ExpectCountsMatchLists(*b);

    // An edge the graph never listed (made directly) still leaves both ends alone but its own.
    CEdge* loose = nullptr;
    // Create on its own neither links the edge nor counts it. RemoveEdge therefore may lower a
    // counter only when it found the edge in the matching list; lowering them blindly would take
    // b's predecessor count from 1 to 0 while the WAR edge is still listed.
    ASSERT_EQ(CEdge::Create(g.pool, a, b, EDGE_WAW, 22, GRF, loose), 1u);
    dag.RemoveEdge(loose);
    EXPECT_EQ(a->GetSuccessorsTypeCount(EDGE_WAW), 0u) << "not counted, so not uncounted";
    EXPECT_EQ(b->GetPredecessorsCount(), 1u);
    EXPECT_EQ(dag.GetEdgeCount(), 1u);
}

TEST(CDagNodeTest, EdgeLatencies)
{
    Graph g;
    CEUImageBuilder& b = g.b;
    // Each image is decoded right after it is built, since the next one replaces b.Last(). The
    // fixture releases the decoded information, so the table can hold plain pointers.
    b.Op(EU_OPCODE_MOV, 8, R(2, F), R(3, F));
    const CInstInfo* alu = g.Info(b.Last());
    b.Send(8, Null(UD), 1, 5, b.Descriptors().DataPortWrite(2, 0, true, false, false, {}, 0, 0));
    const CInstInfo* dataPortWrite = g.Info(b.Last());
    b.Send(8, R(20, UD), 1, 2,
           b.Descriptors().Sampler(3, 4, true, G6HDL::EU_SAMPLER_SIMD_MODE{},
                                   G6HDL::EU_SAMPLER_MESSAGE_TYPE{}, 0, 1));
    const CInstInfo* sampler = g.Info(b.Last());
    struct Case
    {
        const CInstInfo* from;
        EdgeType edge;
        RegisterType kind;
        uint32_t latency;
    };
    // The edge type is looked at first. BARRIER costs 0 whatever the source, even the sampler; WAR
    // costs 56 on MRF and 2 on the other kinds listed, and ignores the send's latency. For RAW and
    // WAW, a send costs the larger of 28 and its own latency, while an ordinary instruction goes
    // by register kind: 22 for GRF, ARF_FLAG and ARF_OTHER, 4 for ARF_ACC, 2 for MRF and IMM. An
    // unknown type or kind falls back to 2.
    const Case cases[] = {
        {alu, EDGE_BARRIER, GRF, 0},
        {sampler, EDGE_BARRIER, IMM, 0},
        {alu, EDGE_WAR, MRF, 56},
        {alu, EDGE_WAR, GRF, 2},
        {sampler, EDGE_WAR, ARF_FLAG, 2},
        {dataPortWrite, EDGE_RAW, GRF, 28}, // at least 22 + 6 from a send
        {dataPortWrite, EDGE_WAW, MRF, 28},
        {sampler, EDGE_RAW, GRF, 200}, // the send's own latency when larger
        {alu, EDGE_RAW, GRF, 22},
        {alu, EDGE_WAW, GRF, 22},
        {alu, EDGE_RAW, MRF, 2},
        {alu, EDGE_WAW, MRF, 2},
        {alu, EDGE_RAW, ARF_ACC, 4},
        {alu, EDGE_WAW, ARF_FLAG, 22},
        {alu, EDGE_RAW, ARF_OTHER, 22},
        {alu, EDGE_RAW, IMM, 2},
        {alu, EdgeType(4), GRF, 2},
        {alu, EDGE_RAW, RegisterType(9), 2}, // no register kind
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(CEdge::DisplayType(c.edge)) + " " + CEdge::DisplayRegType(c.kind));
        EXPECT_EQ(c.from->GetEdgeLatency(c.edge, c.kind), c.latency);
    }
    // These two values explain the send rows: the write's 2 lies below the floor of 28, so its
    // edges cost 28, while the sampler's 200 lies above it and is used as it is.
    EXPECT_EQ(dataPortWrite->GetSendLatency(), 2u);
    EXPECT_EQ(sampler->GetSendLatency(), 200u);
}

TEST(CDagNodeTest, RegisterMaps)
{
    Graph g;
    CDagNode* a = g.Mov(5, 3);
    CEdge* e = nullptr;
    // The edge is made directly, without AddEdge, so no register is in its map yet, no list holds
    // it and the test has to delete it. One node serves as both ends, as the ends play no part
    // here.
    ASSERT_EQ(CEdge::Create(g.pool, a, a, EDGE_RAW, 22, GRF, e), 1u);
    EXPECT_FALSE(e->ADepIsNotRemoveable());
    EXPECT_TRUE(RegMap(*e).empty());
    e->SetRegMap(1);
    e->SetRegMap(127);
    e->SetRegMap(200); // past the map: no bit
    EXPECT_EQ(RegMap(*e), (std::vector<uint32_t>{1, 127}));
    EXPECT_FALSE(e->CheckRegMap(200));

    // The arguments after the kind are first register, step and count: (1, 126, 2) yields r1 and
    // r127, and (2, 1, 100) yields r2 to r101. A count of 0 yields nothing, so "all registers
    // match" holds with no register to fail it, while "any register matches" does not.
    const CRegIterator empty(GRF, 0, 1, 0);
    EXPECT_TRUE(e->DoesMatchAllRegisters(empty));
    EXPECT_FALSE(e->DoesMatchAnyRegister(empty));
    EXPECT_TRUE(e->DoesMatchAllRegisters(CRegIterator(GRF, 1, 126, 2)));
    // Yields r1 and r2, and r2 is not in the map. One missing register is enough to fail the
    // match.
    EXPECT_FALSE(e->DoesMatchAllRegisters(CRegIterator(GRF, 1, 1, 2)));
    EXPECT_TRUE(e->DoesMatchAnyRegister(CRegIterator(GRF, 0, 1, 2)));
    // The range r2 to r101 lies wholly between the two set bits, 1 and 127.
    EXPECT_FALSE(e->DoesMatchAnyRegister(CRegIterator(GRF, 2, 1, 100)));

    // Renaming moves r1 to r40 and r127 to r41, pair by pair while both ranges yield.
    e->UpdateRegMap(CRegIterator(GRF, 1, 126, 2), CRegIterator(GRF, 40, 1, 3));
    EXPECT_EQ(RegMap(*e), (std::vector<uint32_t>{40, 41}));
    // The old range yields r40 and r41 but the new one only r50. The first pair moves r40 to r50;
    // r41 has no partner and keeps its bit instead of being dropped.
    e->UpdateRegMap(CRegIterator(GRF, 40, 1, 2), CRegIterator(GRF, 50, 1, 1));
    EXPECT_EQ(RegMap(*e), (std::vector<uint32_t>{41, 50})) << "the new range ran out";

    e->ADepMarkNotRemovable();
    EXPECT_TRUE(e->ADepIsNotRemoveable());
    // Delete takes the pointer by reference and clears it, so the caller is not left with a
    // dangling edge.
    CEdge::Delete(e);
    EXPECT_EQ(e, nullptr);
}

TEST(CDagNodeTest, DisplayNames)
{
    // Each table is indexed by the numeric value and ends one past the last valid one, so its loop
    // also covers the fallback text. A new enumerator needs its name put in front of that last
    // entry and a higher loop bound.
    const char* const edges[] = {"BARRIER", "RAW", "WAR", "WAW", "[Invalid]"};
    for (uint32_t t = 0; t < 5; ++t)
    {
        EXPECT_STREQ(CEdge::DisplayType(t), edges[t]);
    }
    const char* const kinds[] = {"GRF",       "MRF", "ARF_ACC",  "ARF_FLAG",
                                 "ARF_OTHER", "IMM", "[Invalid]"};
    for (uint32_t k = 0; k < 7; ++k)
    {
        EXPECT_STREQ(CEdge::DisplayRegType(k), kinds[k]);
    }
    const char* const bundles[] = {"NONE", "ACC BUNDLE", "WAW BUNDLE", "SEND WITH A0 INDIRECT",
                                   "[Invalid]"};
    for (uint32_t b = 0; b < 5; ++b)
    {
        EXPECT_STREQ(CDagNode::DisplayBundleType(b), bundles[b]);
    }
    EXPECT_STREQ(CEdge::DisplayType(0xFFFFFFFF), "[Invalid]");

    Graph g;
    CDagNode* n = g.Mov(2, 3);
    EXPECT_STREQ(n->GetDisplayBundleType(), "NONE");
    // An edge from a node to itself is accepted, which gives the member functions a stored type
    // and register kind to name without a second node.
    ASSERT_EQ(g.graph->AddEdge(n, n, EDGE_WAW, 22, ARF_FLAG, 0), 1u);
    EXPECT_STREQ((*n->GetSuccs().Begin())->GetDisplayType(), "WAW");
    EXPECT_STREQ((*n->GetSuccs().Begin())->GetDisplayRegType(), "ARF_FLAG");
}

// ----- allocation failures -----

TEST(CDagNodeTest, NodeCreationUnderAllocationFailure)
{
    const uint64_t failures = ForEachAllocationFailure(
        [](AllocFailurePoint& point)
        {
            SchedulerFixture f(7);
            CEUImageBuilder b(7);
            // A send is used because its information also carries a message descriptor, which
            // gives creation one more object to allocate than a MOV would need.
            b.Send(8, R(20, UD), 1, 4,
                   b.Descriptors().DataPortRead(1, 1, true, {}, 0, false, {}, 3));
            SEUInstruction* image = f.Keep(b.Last());
            // Setup stays ahead of this call so that the allocations of the fixture, the builder
            // and the kept image cannot be the ones that fail. Disarm() then tells whether a
            // failure was hit, and so which outcome to expect.
            point.Arm();
            CDagNode* node = nullptr;
            const RETVAL result = CDagNode::Create(f.pool, 0, image, *f.graph, node);
            if (point.Disarm())
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(node, nullptr);
            }
            else
            {
                ASSERT_EQ(result, 1u);
                EXPECT_TRUE(node->GetFirstInstruction()->GetMsgDesc()->IsValid());
            }
            // Runs on both paths. After a failure node is null, so Delete has to accept null.
            CDagNode::Delete(node);
        });
    // Four objects but a lower bound of three: the pool asks for memory in chunks per size class,
    // so objects of the same class can share one allocation.
    EXPECT_GE(failures, 3u) << "the node, its information, its descriptor and its entry";
}

TEST(CDagNodeTest, AddToBundleUnderAllocationFailure)
{
    const uint64_t failures = ForEachAllocationFailure(
        [](AllocFailurePoint& point)
        {
            Graph g;
            CDagNode* n = g.Mov(2, 3);
            g.b.Flow(EU_OPCODE_ENDIF, 8, 2);
            CInstInfo* info = g.Member(g.b.Last());
            // Without this the bundle entry could come from a chunk the pool already holds, and no
            // allocation would be there to fail.
            UseUpChunk(g.pool, sizeof(CDagNode::CBundle::Node));
            point.Arm();
            const RETVAL result = n->AddToBundle(info, BUNDLE_WAW);
            if (point.Disarm())
            {
                EXPECT_EQ(result, 8u);
                // The entry has to be obtained before any other state changes. The ENDIF would
                // have made the node a barrier of kind 21 with a different bundle type, yet after
                // the failure it is still the plain MOV node.
                EXPECT_EQ(n->GetBundle().GetCount(), 1u);
                EXPECT_EQ(n->GetBundleType(), BUNDLE_NONE);
                EXPECT_EQ(n->GetLatency(), 2u);
                EXPECT_EQ(n->IsBarrier(), 0u);
                // The node did not take the member, so it is released here. On the success path
                // the node owns it and a second release would be wrong.
                CInstInfo::Delete(info);
            }
            else
            {
                EXPECT_EQ(result, 1u);
                EXPECT_EQ(n->IsBarrier(), 21u);
            }
        });
    EXPECT_GE(failures, 1u);
}

TEST(CDagNodeTest, AddEdgeUnderAllocationFailureLeavesTheGraphAsItWas)
{
    // With 0, 1 or 2 list entries left before the pool needs a new chunk, the successor entry,
    // the predecessor entry or the graph's entry is the one that fails; with the edge's own
    // class used up, the edge fails.
    for (int step = 0; step < 4; ++step)
    {
        SCOPED_TRACE(step);
        const uint64_t failures = ForEachAllocationFailure(
            [step](AllocFailurePoint& point)
            {
                Graph g;
                CDagNode* a = g.Mov(5, 3, 0);
                CDagNode* b = g.Mov(7, 5, 1);
                CDependenceDAG& dag = *g.graph;
                // This edge must survive the failure, so the rollback has to remove the new edge's
                // entries rather than empty the lists. The later request is RAW, not WAR, so it
                // cannot merge into this edge and has to allocate.
                ASSERT_EQ(dag.AddEdge(a, b, EDGE_WAR, 2, GRF, 3), 1u);
                if (step < 3)
                {
                    // The number of entries left equals step. With step 2, the successor and
                    // predecessor entries succeed and the graph's entry fails, so both earlier
                    // entries and their counts have to be taken back.
                    UseUpChunk(g.pool, sizeof(CDagNode::CEdgeList::Node), unsigned(step));
                }
                else
                {
                    // The edge itself fails here, before there is anything to put into a list.
                    UseUpChunk(g.pool, sizeof(CEdge));
                }
                point.Arm();
                const RETVAL result = dag.AddEdge(a, b, EDGE_RAW, 22, GRF, 5);
                if (point.Disarm())
                {
                    EXPECT_EQ(result, 8u);
                    EXPECT_EQ(dag.GetEdgeCount(), 1u);
                    EXPECT_EQ(dag.GetEdges().GetCount(), 1u);
                    EXPECT_EQ(a->GetSuccs().GetCount(), 1u);
                    EXPECT_EQ(a->GetSuccessorsTypeCount(EDGE_RAW), 0u);
                    EXPECT_EQ(b->GetPreds().GetCount(), 1u);
                    EXPECT_EQ(b->GetPredecessorsCount(), 1u);
                    EXPECT_EQ(b->GetPredsNotScheduled(), 1u);
                }
                else
                {
                    EXPECT_EQ(result, 1u);
                    EXPECT_EQ(dag.GetEdgeCount(), 2u);
                    EXPECT_EQ(b->GetPredecessorsCount(), 2u);
                }
                ExpectCountsMatchLists(*a);
                ExpectCountsMatchLists(*b);
            });
        // Exactly one, because each step leaves a single allocation that needs a new chunk. More
        // would mean that AddEdge allocates something this test does not account for.
        EXPECT_EQ(failures, 1u);
    }
}

TEST(CDagNodeTest, GraphCreationUnderAllocationFailure)
{
    const uint64_t failures = ForEachAllocationFailure(
        [](AllocFailurePoint& point)
        {
            FakeGhalInterface wa;
            GHAL3D::CGen4CodeGeneratorContext* context =
                MakeSchedulerContext(wa, 7, G4HDL::g_cGen5_75HwCaps.Kernel);
            ASSERT_NE(context, nullptr);
            {
                // The inner scope destroys the statistics, the pool and the platform before the
                // context is deleted, because the platform was made from that context.
                const CISPlatform platform(*context);
                CISPoolAllocator pool;
                CMemStatsEn<> stats(pool);
                point.Arm();
                CDependenceDAG* graph = nullptr;
                const RETVAL result = CDependenceDAG::Create(pool, platform, graph);
                if (point.Disarm())
                {
                    EXPECT_EQ(result, 8u);
                    EXPECT_EQ(graph, nullptr);
                }
                else
                {
                    ASSERT_EQ(result, 1u);
                    EXPECT_NE(graph->GetDecoder(), nullptr);
                }
                // Must run before the scope ends, as the graph was created from this pool. After a
                // failed Create the pointer is null, which Delete has to accept.
                CDependenceDAG::Delete(graph);
            }
            GHAL3D::CGen4CodeGeneratorContext::Delete(context);
        });
    EXPECT_GE(failures, 2u) << "the graph and its decoder";
}
