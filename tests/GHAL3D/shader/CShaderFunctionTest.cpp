// Tests of CShaderFunction: creation, the caller and callee arrays, and the call-graph
// analysis, checked against a direct transcription of the path-by-path walk on thousands of
// small random graphs, on the listed shapes, and on a 64-function chain of diamonds that the
// path-by-path walk could never finish.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "GHAL3D/shader/CShaderFunction.h"
#include "support/AllocFailure.h"

using namespace GHAL3D;

namespace
{
using Graph = std::vector<std::vector<int>>;

// The walk as defined: a depth-first walk that revisits a function along every path, with
// the call-path mark as the cycle detector. Fields are indexed by node.
struct SReferenceWalk
{
    // Only a reference is kept, so the graph passed in has to outlive the walk.
    const std::vector<std::vector<int>>& callees;
    std::vector<bool> live, recursive, hasRecursion;
    // A mark holds the depth at which a function on the current path was entered, and 0 means not
    // on the path. A start at depth 0 therefore leaves its own mark at 0, and the function is
    // entered a second time before a cycle through it is noticed.
    std::vector<unsigned int> depth, mark;

    explicit SReferenceWalk(const std::vector<std::vector<int>>& graph)
        : callees(graph), live(graph.size()), recursive(graph.size()), hasRecursion(graph.size()),
          depth(graph.size()), mark(graph.size())
    {
    }

    // Walks function f at depth d and returns three values: how many levels further up the cycle
    // still reaches, the deepest level seen, and whether a cycle was found below.
    void Analyze(int f, unsigned int d, unsigned int& cycleRest, unsigned int& deepest, bool& found)
    {
        live[f] = true;
        if (mark[f] != 0)
        {
            // For main -> A -> B -> A, A is marked 1 and met again at depth 3. The distance is 3 -
            // 1 = 2, so the two callers above, B and A, belong to the cycle.
            cycleRest = d - mark[f];
            // The call that closes the cycle is not counted as a level of its own.
            deepest = d - 1;
            found = true;
            return;
        }
        mark[f] = d;
        if (callees[f].empty())
        {
            depth[f] = 0;
            hasRecursion[f] = false;
            mark[f] = 0;
            cycleRest = 0;
            deepest = d;
            found = false;
            return;
        }
        unsigned int r = 0, m = d;
        bool h = false;
        for (int c : callees[f])
        {
            unsigned int cr = 0, cm = 0;
            bool ch = false;
            Analyze(c, d + 1, cr, cm, ch);
            // The largest value among the callees wins, because the cycle that reaches furthest up
            // decides which callers are in one.
            r = cr > r ? cr : r;
            m = cm > m ? cm : m;
            h = h || ch;
        }
        // Each function takes one level off on the way up. In the example B receives 2 and passes
        // 1, A receives 1 and passes 0, so main is not marked recursive.
        if (r > 0)
        {
            recursive[f] = true;
            cycleRest = r - 1;
        }
        else
        {
            cycleRest = 0;
        }
        // The depth is written again on each visit, so the last path to reach f decides it. In
        // graphs with cycles the result can therefore depend on the order of the callees.
        depth[f] = m - d;
        hasRecursion[f] = h;
        // Clearing the mark lets another path enter f later. Without it, the shared bottom of a
        // diamond would look like a cycle.
        mark[f] = 0;
        deepest = m;
        found = h;
    }
};

// A set of functions wired as the graph says (callees in the given order).
class CGraph
{
public:
    explicit CGraph(const std::vector<std::vector<int>>& callees)
    {
        // All functions are created before any is wired, because a call may lead to a function
        // with a higher index. Function 0 becomes the main function.
        for (size_t i = 0; i < callees.size(); ++i)
        {
            CShaderFunction* f = nullptr;
            EXPECT_EQ(CShaderFunction::Create(i == 0, unsigned(i), unsigned(i), f), 1u);
            m_functions.push_back(f);
        }
        for (size_t i = 0; i < callees.size(); ++i)
        {
            for (int c : callees[i])
            {
                EXPECT_EQ(m_functions[i]->AddCallee(m_functions[size_t(c)]), 1u);
                // Each call is entered on both sides, as AddCallee does not stand in for
                // AddCaller.
                EXPECT_EQ(m_functions[size_t(c)]->AddCaller(m_functions[i]), 1u);
            }
        }
    }
    ~CGraph()
    {
        // The loop variable is a reference because Delete clears the pointer it is given.
        for (CShaderFunction*& f : m_functions)
        {
            CShaderFunction::Delete(f);
        }
    }
    CShaderFunction* operator[](size_t i) const { return m_functions[i]; }
    size_t Size() const { return m_functions.size(); }

private:
    std::vector<CShaderFunction*> m_functions;
};

struct SResult
{
    // The 99s are larger than any value expected from these graphs, so an output that was not
    // written shows up.
    unsigned int cycleRest = 99, deepest = 99;
    bool found = false;
};

SResult Analyze(CShaderFunction* f, unsigned int depth)
{
    SResult r;
    f->AnalyzeCallGraph(depth, r.cycleRest, r.deepest, r.found);
    return r;
}

// Compares every function of the graph and the results with the reference walk.
void ExpectSameAsReference(const std::vector<std::vector<int>>& callees, int start,
                           unsigned int depth)
{
    // The reference walk uses the plain graph and the other one real functions built from it, so
    // the two share no state.
    SReferenceWalk reference(callees);
    SResult expected;
    reference.Analyze(start, depth, expected.cycleRest, expected.deepest, expected.found);

    CGraph graph(callees);
    const SResult actual = Analyze(graph[size_t(start)], depth);
    EXPECT_EQ(actual.cycleRest, expected.cycleRest);
    EXPECT_EQ(actual.deepest, expected.deepest);
    EXPECT_EQ(actual.found, expected.found);
    for (size_t i = 0; i < callees.size(); ++i)
    {
        SCOPED_TRACE(::testing::Message() << "function " << i);
        // Elements of vector<bool> are proxy objects, and the cast turns them into plain values
        // for the comparison.
        EXPECT_EQ(graph[i]->IsLive(), bool(reference.live[i]));
        EXPECT_EQ(graph[i]->IsRecursive(), bool(reference.recursive[i]));
        EXPECT_EQ(graph[i]->HasRecursion(), bool(reference.hasRecursion[i]));
        EXPECT_EQ(graph[i]->MaxStaticCallDepth(), reference.depth[i]);
    }
}

// f_i calls f_{i+1} and f_{i+2}.
std::vector<std::vector<int>> ChainOfDiamonds(int n)
{
    std::vector<std::vector<int>> callees(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        // With n = 4, function 0 calls 1 and 2, 1 calls 2 and 3, 2 calls only 3, and 3 calls
        // nothing.
        for (int c = i + 1; c <= i + 2 && c < n; ++c)
        {
            callees[size_t(i)].push_back(c);
        }
    }
    return callees;
}
} // namespace

TEST(CShaderFunctionTest, CreateKeepsItsNumbersAndAnEmptyList)
{
    CShaderFunction* f = nullptr;
    ASSERT_EQ(CShaderFunction::Create(false, 3, 17, f), 1u);
    EXPECT_FALSE(f->IsMainFunction());
    // Index and number are given different values, so swapping them would be noticed.
    EXPECT_EQ(f->GetFunctionIndex(), 3u);
    EXPECT_EQ(f->GetFunctionNumber(), 17u);
    ASSERT_NE(f->GetInstructionList(), nullptr);
    EXPECT_EQ(f->GetInstructionList()->GetInstructionCount(), 0u);
    EXPECT_EQ(f->GetCalleeCount(), 0u);
    EXPECT_EQ(f->GetCallee(0), nullptr);
    // A new function that is neither main nor recursive can be inlined; later tests show the
    // refusal for both of those.
    EXPECT_TRUE(f->IsInlinable());
    CShaderFunction::Delete(f);
    EXPECT_EQ(f, nullptr);
}

TEST(CShaderFunctionTest, CreateUnderAllocationFailure)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            CShaderFunction* f = nullptr;
            p.Arm();
            const RETVAL result = CShaderFunction::Create(true, 0, 0, f);
            if (p.Disarm() && result != 1)
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(f, nullptr);
            }
            else
            {
                ASSERT_NE(f, nullptr);
            }
            CShaderFunction::Delete(f);
        });
}

TEST(CShaderFunctionTest, CalleesAndCallersAreEnteredOnce)
{
    CGraph g(Graph{{}, {}, {}});
    EXPECT_EQ(g[0]->AddCallee(g[1]), 1u);
    EXPECT_EQ(g[0]->AddCallee(g[2]), 1u);
    // Adding a known callee again succeeds without a second entry, and the order of first entry
    // stays.
    EXPECT_EQ(g[0]->AddCallee(g[1]), 1u);
    EXPECT_EQ(g[0]->GetCalleeCount(), 2u);
    EXPECT_EQ(g[0]->GetCallee(0), g[1]);
    EXPECT_EQ(g[0]->GetCallee(1), g[2]);
    EXPECT_EQ(g[1]->AddCaller(g[0]), 1u);
    EXPECT_EQ(g[1]->AddCaller(g[0]), 1u);
    EXPECT_EQ(g[1]->GetCallerCount(), 1u);
    EXPECT_EQ(g[1]->GetCaller(0), g[0]);
    // Asking past the end gives null, which is why a null function must not be entered as one.
    EXPECT_EQ(g[1]->GetCaller(1), nullptr);
    // A null function would read as "no function" everywhere.
    EXPECT_EQ(g[0]->AddCallee(nullptr), 2u);
    EXPECT_EQ(g[0]->GetCalleeCount(), 2u);
}

TEST(CShaderFunctionTest, AddCalleeUnderAllocationFailure)
{
    CGraph g(Graph{{}, {}});
    // Every round has to begin without callees. With the callee left in from an earlier round,
    // AddCallee would find it and succeed without adding anything.
    g[0]->InitCallGraph();
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            p.Arm();
            const RETVAL result = g[0]->AddCallee(g[1]);
            if (p.Disarm() && result != 1)
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(g[0]->GetCalleeCount(), 0u);
            }
            else
            {
                EXPECT_EQ(g[0]->GetCalleeCount(), 1u);
            }
            g[0]->InitCallGraph();
        });
}

TEST(CShaderFunctionTest, InitCallGraphClearsEverything)
{
    CGraph g(Graph{{0}});
    // One call site is counted first, so that its reset to 0 is a real check.
    g[0]->AddCallSite();
    Analyze(g[0], 0);
    ASSERT_TRUE(g[0]->IsRecursive());
    g[0]->InitCallGraph();
    EXPECT_FALSE(g[0]->IsLive());
    EXPECT_FALSE(g[0]->IsRecursive());
    EXPECT_FALSE(g[0]->HasRecursion());
    EXPECT_EQ(g[0]->MaxStaticCallDepth(), 0u);
    EXPECT_EQ(g[0]->GetNumCallSites(), 0u);
    EXPECT_EQ(g[0]->GetCalleeCount(), 0u);
}

TEST(CShaderFunctionTest, MainWithoutCallees)
{
    CGraph g(Graph{{}});
    const SResult r = Analyze(g[0], 0);
    EXPECT_TRUE(g[0]->IsLive());
    EXPECT_FALSE(g[0]->HasRecursion());
    EXPECT_EQ(g[0]->MaxStaticCallDepth(), 0u);
    EXPECT_EQ(r.deepest, 0u);
    EXPECT_FALSE(r.found);
    // The main function is not inlinable, even with no callees and no recursion.
    EXPECT_FALSE(g[0]->IsInlinable());
}

TEST(CShaderFunctionTest, ChainDepths)
{
    CGraph g(Graph{{1}, {2}, {}});
    const SResult r = Analyze(g[0], 0);
    EXPECT_EQ(g[2]->MaxStaticCallDepth(), 0u);
    EXPECT_EQ(g[1]->MaxStaticCallDepth(), 1u);
    // The depth is the number of calls on the longest way down: 2 for main, 1 for the middle
    // function and 0 for the leaf.
    EXPECT_EQ(g[0]->MaxStaticCallDepth(), 2u);
    EXPECT_EQ(r.deepest, 2u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_FALSE(g[i]->IsRecursive());
        EXPECT_FALSE(g[i]->HasRecursion());
        EXPECT_TRUE(g[i]->IsLive());
    }
}

TEST(CShaderFunctionTest, SelfCallIsRecursiveAndItsCallerOnlySeesIt)
{
    CGraph g(Graph{{1}, {1}});
    // Function 1 is entered at depth 1 and met again at 2. The distance of 1 is used up by
    // function 1 itself, so main only learns that recursion exists below it.
    const SResult r = Analyze(g[0], 0);
    EXPECT_TRUE(g[1]->IsRecursive());
    EXPECT_TRUE(g[1]->HasRecursion());
    EXPECT_FALSE(g[0]->IsRecursive());
    EXPECT_TRUE(g[0]->HasRecursion());
    EXPECT_TRUE(r.found);
    EXPECT_FALSE(g[1]->IsInlinable());
}

TEST(CShaderFunctionTest, CycleBelowMain)
{
    // main -> A -> B -> A
    CGraph g(Graph{{1}, {2}, {1}});
    const SResult r = Analyze(g[0], 0);
    EXPECT_TRUE(g[1]->IsRecursive());
    EXPECT_TRUE(g[2]->IsRecursive());
    EXPECT_FALSE(g[0]->IsRecursive());
    EXPECT_TRUE(g[0]->HasRecursion());
    EXPECT_EQ(g[0]->MaxStaticCallDepth(), 2u);
    EXPECT_EQ(g[1]->MaxStaticCallDepth(), 1u);
    // B does call A, but that call closes the cycle and adds no level, so the depth of B is 0.
    EXPECT_EQ(g[2]->MaxStaticCallDepth(), 0u);
    EXPECT_EQ(r.cycleRest, 0u);
    EXPECT_EQ(r.deepest, 2u);
}

TEST(CShaderFunctionTest, UnreachableFunctionStaysDead)
{
    // Function 2 calls 1 but nothing calls 2. Liveness follows the calls down from the start,
    // never back up to other callers.
    CGraph g(Graph{{1}, {}, {1}});
    Analyze(g[0], 0);
    EXPECT_TRUE(g[1]->IsLive());
    EXPECT_FALSE(g[2]->IsLive());
    EXPECT_EQ(g[2]->MaxStaticCallDepth(), 0u);
}

TEST(CShaderFunctionTest, ShapesMatchTheReferenceWalk)
{
    const std::vector<std::vector<std::vector<int>>> shapes = {
        {{0}},                           // main calls itself: entered again below itself
        {{1}, {0}},                      // a cycle through main
        {{1, 2}, {3}, {3}, {}},          // a diamond
        {{1, 2}, {2}, {1}},              // two entries into one cycle
        {{2, 1}, {2, 3}, {1, 3}, {}},    // a cycle with an exit
        {{1}, {2, 3}, {1}, {4}, {3}},    // two cycles in a row
        {{1, 4}, {2}, {3, 1}, {1}, {2}}, // a cycle entered from two sides
    };
    for (size_t i = 0; i < shapes.size(); ++i)
    {
        SCOPED_TRACE(::testing::Message() << "shape " << i);
        // Depth 0 is the special case in which the start's own mark reads as unmarked; 1 and 4
        // check that depths count from the value given.
        for (unsigned int depth : {0u, 1u, 4u})
        {
            ExpectSameAsReference(shapes[i], 0, depth);
        }
    }
}

TEST(CShaderFunctionTest, RandomGraphsMatchTheReferenceWalk)
{
    // The fixed seed makes a failing round repeatable.
    std::mt19937 random(20240611);
    for (int round = 0; round < 3000; ++round)
    {
        // At most 8 functions, because the reference walk follows every path and their number
        // grows very fast.
        const int n = 1 + int(random() % 8);
        const unsigned int density = 1 + random() % 4; // of 8
        std::vector<std::vector<int>> callees(static_cast<size_t>(n));
        for (int f = 0; f < n; ++f)
        {
            std::vector<int> order;
            for (int c = 0; c < n; ++c)
            {
                // Each possible call, including one to the function itself, is made with a chance
                // of 1/8 to 4/8, so sparse and dense graphs both occur.
                if (random() % 8 < density)
                {
                    order.push_back(c);
                }
            }
            // The order of the callees can change the depths when there are cycles, so shuffled
            // orders are compared too.
            std::shuffle(order.begin(), order.end(), random);
            callees[size_t(f)] = order;
        }
        // Starting at any function leaves others unreachable in some rounds, which must stay
        // untouched.
        const int start = int(random() % unsigned(n));
        const unsigned int depth = random() % 3;
        SCOPED_TRACE(::testing::Message() << "round " << round);
        ExpectSameAsReference(callees, start, depth);
        // Stopping after the first bad round keeps the report to one graph.
        if (::testing::Test::HasFailure())
        {
            return;
        }
    }
}

TEST(CShaderFunctionTest, ChainOfDiamondsIsAnalysedWithoutWalkingEveryPath)
{
    // About 10^13 call paths; each function's depth is the length of the chain below it.
    const int n = 64;
    CGraph g(ChainOfDiamonds(n));
    const SResult r = Analyze(g[0], 0);
    EXPECT_EQ(r.deepest, unsigned(n - 1));
    for (int i = 0; i < n; ++i)
    {
        // Function 0 has depth 63 and function 63 has 0: the longest way always steps to the next
        // function.
        EXPECT_EQ(g[size_t(i)]->MaxStaticCallDepth(), unsigned(n - 1 - i)) << i;
        EXPECT_TRUE(g[size_t(i)]->IsLive());
        EXPECT_FALSE(g[size_t(i)]->HasRecursion());
    }
    // The same small enough for the reference walk.
    ExpectSameAsReference(ChainOfDiamonds(12), 0, 0);
}

TEST(CShaderFunctionTest, LargeRecursiveClusterEndsWithExactFlags)
{
    // Every function calls every other one: the walk inside the cluster has billions of paths
    // and stops at its budget; liveness and recursion stay exact.
    const int n = 14;
    // The extra entry is main at index 0. It calls into the cluster of functions 1 to 14, but
    // nothing there calls it back.
    std::vector<std::vector<int>> callees(static_cast<size_t>(n) + 1);
    callees[0] = {1};
    for (int f = 1; f <= n; ++f)
    {
        for (int c = 1; c <= n; ++c)
        {
            // No function calls itself directly, so all recursion here runs through other
            // functions.
            if (c != f)
            {
                callees[size_t(f)].push_back(c);
            }
        }
    }
    CGraph g(callees);
    const SResult r = Analyze(g[0], 0);
    EXPECT_TRUE(r.found);
    EXPECT_FALSE(g[0]->IsRecursive());
    EXPECT_TRUE(g[0]->HasRecursion());
    // With the walk cut short the exact depth is not fixed, only its bounds: at least main to 1 to
    // another function, at most one level for each of the 14 members.
    EXPECT_GE(g[0]->MaxStaticCallDepth(), 2u);
    EXPECT_LE(g[0]->MaxStaticCallDepth(), unsigned(n));
    for (int f = 1; f <= n; ++f)
    {
        EXPECT_TRUE(g[size_t(f)]->IsLive());
        EXPECT_TRUE(g[size_t(f)]->IsRecursive());
        EXPECT_TRUE(g[size_t(f)]->HasRecursion());
        // Within the cluster a path can pass through at most the 13 other members.
        EXPECT_LE(g[size_t(f)]->MaxStaticCallDepth(), unsigned(n - 1));
    }
}

TEST(CShaderFunctionTest, AnalysisLeavesNoWorkingStateBehind)
{
    // A second analysis after new calls were added sees only the new graph.
    CGraph g(Graph{{1}, {2}, {}});
    Analyze(g[0], 0);
    // The new call from 2 to 1 closes a cycle in a graph already analysed as free of recursion.
    ASSERT_EQ(g[2]->AddCallee(g[1]), 1u);
    ExpectSameAsReference(Graph{{1}, {2}, {1}}, 0, 0);
    // No InitCallGraph comes in between, so marks or results left over from the first analysis
    // would show up in these flags and depths.
    Analyze(g[0], 0);
    EXPECT_TRUE(g[1]->IsRecursive());
    EXPECT_TRUE(g[2]->IsRecursive());
    EXPECT_EQ(g[0]->MaxStaticCallDepth(), 2u);
}
