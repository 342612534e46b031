// CShaderFunctionCallGraph.cpp: the call-graph analysis of shader functions.
//
// The results are defined by a depth-first walk over the callee arrays that keeps the
// functions of the current call path marked and visits a function again along every path that
// reaches it: a call to a marked function closes a cycle (every function on the path from the
// called one down to the caller becomes recursive, every function above sees recursion) and
// adds no level; a function's HasRecursion and MaxStaticCallDepth are those of its last visit.
// The walk's first function carries the mark of its depth, so when it is entered at depth 0 it
// is not marked and can be entered a second time below itself.
//
// Walking every path takes exponential time (a chain of diamonds of 64 functions has about
// 10^13 paths), so the analysis computes the same results from the strongly connected
// components of the graph instead:
//  - a function outside every cycle is visited the same way along every path, because nothing
//    on the path above it can be reached from it: its depth is 0 without callees and otherwise
//    1 + the largest depth of a callee entered from it, and it has recursion exactly when a
//    cycle can be reached from it;
//  - a function on a cycle is recursive, has recursion, and is live; its depth depends on the
//    path above it only through the functions of its own component on that path. When a
//    component is entered from outside, no function of it is on the path yet, so the walk
//    inside it depends only on the function it enters by. The analysis replays that walk once
//    per entry function (to learn the depth it hands to its caller) and, when it has several,
//    once more from the entry that the full walk takes last (whose visits are the last ones of
//    the component's functions).
// Finding the components, the heights outside cycles and the entries takes O(functions +
// calls). Replaying the walk inside a component with cycles can take time exponential in the
// size of that component: the depth there is the length of a longest path without repeated
// functions, which no method computes in polynomial time. Recursive shaders are refused by the
// optimiser anyway; so that a large recursive cluster cannot stall a compilation, the replays
// of one analysis make at most kReplayBudget visits. Past that, a call into an unvisited
// function of the component counts one level and the depths inside such a component are lower
// bounds; liveness, recursion flags and HasRecursion stay exact, and so do all results for
// graphs within the budget (every acyclic graph needs no replay at all).
//
// The working fields live in the functions (SCallGraphScratch) and are cleared at the end, so
// the analysis allocates nothing and cannot fail.
#include "GHAL3D/shader/CShaderFunction.h"
#include "tSTD/Numeric.h"

namespace GHAL3D
{
namespace
{
constexpr uint64_t kReplayBudget = uint64_t(1) << 20;

using tSTD::Max;
} // namespace

class CShaderFunction::CCallGraphAnalysis
{
public:
    CCallGraphAnalysis(CShaderFunction* start, unsigned int depth) : m_start(start), m_depth(depth)
    {
    }

    // The height of the start function below its entry depth.
    unsigned int Run()
    {
        FindComponents();
        MarkEntries();
        ComputeEntryHeights();
        const unsigned int height = ReplayComponents();
        Clear();
        return height;
    }

private:
    using F = CShaderFunction;

    static SCallGraphScratch& S(F* f) { return f->m_scratch; }

    bool TakeBudget()
    {
        if (m_budget == 0)
        {
            return false;
        }
        --m_budget;
        return true;
    }

    // The end of the group of consecutive functions in the order list that share first's
    // component.
    static F* GroupEnd(F* first)
    {
        F* const component = S(first).m_component;
        F* end = first;
        while (end != nullptr && S(end).m_component == component)
        {
            end = S(end).m_orderNext;
        }
        return end;
    }

    void AppendToOrder(F* f)
    {
        if (m_orderLast == nullptr)
        {
            m_orderFirst = f;
        }
        else
        {
            S(m_orderLast).m_orderNext = f;
        }
        m_orderLast = f;
    }

    // Strongly connected components of the functions reachable from the start, with an
    // explicit stack threaded through the functions. Components are appended to the order
    // list as they complete, so every component comes after every component it calls into.
    void FindComponents()
    {
        unsigned int nextIndex = 0;
        F* stackTop = nullptr;
        auto discover = [&](F* f, F* parent)
        {
            SCallGraphScratch& s = S(f);
            s.m_index = s.m_lowLink = ++nextIndex;
            s.m_nextCallee = 0;
            s.m_parent = parent;
            s.m_onComponentStack = true;
            s.m_stackNext = stackTop;
            stackTop = f;
        };
        discover(m_start, nullptr);
        F* cur = m_start;
        while (cur != nullptr)
        {
            SCallGraphScratch& s = S(cur);
            if (s.m_nextCallee < cur->GetCalleeCount())
            {
                F* callee = cur->GetCallee(s.m_nextCallee++);
                if (callee == nullptr)
                {
                    continue;
                }
                if (S(callee).m_index == 0)
                {
                    discover(callee, cur);
                    cur = callee;
                }
                else if (S(callee).m_onComponentStack)
                {
                    s.m_lowLink = s.m_lowLink < S(callee).m_index ? s.m_lowLink : S(callee).m_index;
                }
                continue;
            }
            if (s.m_lowLink == s.m_index)
            {
                PopComponent(cur, stackTop);
            }
            F* parent = s.m_parent;
            s.m_parent = nullptr;
            if (parent != nullptr)
            {
                S(parent).m_lowLink =
                    S(parent).m_lowLink < s.m_lowLink ? S(parent).m_lowLink : s.m_lowLink;
            }
            cur = parent;
        }
    }

    void PopComponent(F* root, F*& stackTop)
    {
        F* first = nullptr;
        unsigned int size = 0;
        F* f;
        do
        {
            f = stackTop;
            stackTop = S(f).m_stackNext;
            S(f).m_stackNext = nullptr;
            S(f).m_onComponentStack = false;
            S(f).m_component = root;
            AppendToOrder(f);
            first = first == nullptr ? f : first;
            ++size;
        } while (f != root);

        bool cyclic = size > 1;
        for (unsigned int i = 0; !cyclic && i < root->GetCalleeCount(); ++i)
        {
            cyclic = root->GetCallee(i) == root;
        }
        if (cyclic)
        {
            for (F* m = first; m != nullptr; m = S(m).m_orderNext)
            {
                S(m).m_cyclic = true;
            }
        }
    }

    // Entry functions: those called from another component.
    void MarkEntries()
    {
        for (F* f = m_orderFirst; f != nullptr; f = S(f).m_orderNext)
        {
            for (unsigned int i = 0; i < f->GetCalleeCount(); ++i)
            {
                F* callee = f->GetCallee(i);
                if (callee == nullptr || S(callee).m_component == S(f).m_component ||
                    S(callee).m_isEntry)
                {
                    continue;
                }
                S(callee).m_isEntry = true;
                SCallGraphScratch& component = S(S(callee).m_component);
                ++component.m_entryCount;
                if (component.m_firstEntry == nullptr)
                {
                    component.m_firstEntry = callee;
                }
            }
        }
    }

    // Callees first: the final results of functions outside cycles, and the height that each
    // entry function of a component with cycles hands to its callers.
    void ComputeEntryHeights()
    {
        for (F* first = m_orderFirst; first != nullptr;)
        {
            F* const end = GroupEnd(first);
            if (!S(first).m_cyclic)
            {
                // A single function on no cycle.
                unsigned int height = 0;
                bool recursion = false;
                for (unsigned int i = 0; i < first->GetCalleeCount(); ++i)
                {
                    F* callee = first->GetCallee(i);
                    if (callee != nullptr)
                    {
                        height = Max(height, 1 + S(callee).m_freshHeight);
                        recursion = recursion || S(callee).m_cyclic || callee->m_hasRecursion;
                    }
                }
                S(first).m_freshHeight = height;
                first->m_maxStaticCallDepth = height;
                first->m_hasRecursion = recursion;
                first->m_isLive = true;
            }
            else
            {
                for (F* m = first; m != end; m = S(m).m_orderNext)
                {
                    m->m_isLive = true;
                    m->m_isRecursive = true;
                    m->m_hasRecursion = true;
                }
                // With a single entry this replay is also the final one.
                const bool isFinal = S(S(first).m_component).m_entryCount == 1;
                for (F* m = first; m != end; m = S(m).m_orderNext)
                {
                    if (S(m).m_isEntry)
                    {
                        S(m).m_freshHeight = Replay(m, true, isFinal, false);
                    }
                }
            }
            first = end;
        }
    }

    // The final depths inside every component with cycles entered by more than one function
    // or holding the start; returns the start's height.
    unsigned int ReplayComponents()
    {
        unsigned int startHeight = S(m_start).m_freshHeight;
        for (F* first = m_orderFirst; first != nullptr;)
        {
            F* const end = GroupEnd(first);
            if (S(first).m_cyclic)
            {
                F* const component = S(first).m_component;
                if (component == S(m_start).m_component)
                {
                    startHeight = Replay(m_start, m_depth != 0, true, false);
                }
                else if (S(component).m_entryCount > 1)
                {
                    Replay(LastEntry(component), true, true, false);
                }
            }
            first = end;
        }
        return startHeight;
    }

    // Replays the walk from the entry function of its component; calls out of the component
    // add the callee's entry height (and, when tracking, stamp the callee with the order of
    // the call). With `write`, every visit stores its depth. Returns the entry's height.
    unsigned int Replay(F* entry, bool entryOnPath, bool write, bool trackExits)
    {
        if (entryOnPath)
        {
            return TakeBudget() ? Visit(entry, write, trackExits) : 0;
        }
        // Entered at depth 0: unmarked, so a cycle back to it enters it again.
        F* const component = S(entry).m_component;
        unsigned int height = 0;
        for (unsigned int i = 0; i < entry->GetCalleeCount(); ++i)
        {
            F* callee = entry->GetCallee(i);
            if (callee == nullptr)
            {
                continue;
            }
            if (S(callee).m_component != component)
            {
                height = Max(height, 1 + S(callee).m_freshHeight);
                if (trackExits)
                {
                    S(callee).m_lastExit = ++m_exitClock;
                }
            }
            else
            {
                height = Max(height, 1 + (TakeBudget() ? Visit(callee, write, trackExits) : 0));
            }
        }
        if (write)
        {
            entry->m_maxStaticCallDepth = height;
        }
        return height;
    }

    // One visit of v (not on the path) and everything below it inside v's component, with an
    // explicit stack threaded through the functions.
    unsigned int Visit(F* v, bool write, bool trackExits)
    {
        F* const component = S(v).m_component;
        auto enter = [](F* f, F* parent)
        {
            SCallGraphScratch& s = S(f);
            s.m_onPath = true;
            s.m_nextCallee = 0;
            s.m_height = 0;
            s.m_parent = parent;
        };
        enter(v, nullptr);
        F* cur = v;
        while (true)
        {
            SCallGraphScratch& s = S(cur);
            if (s.m_nextCallee < cur->GetCalleeCount())
            {
                F* callee = cur->GetCallee(s.m_nextCallee++);
                if (callee == nullptr)
                {
                    continue;
                }
                SCallGraphScratch& c = S(callee);
                if (c.m_component != component)
                {
                    s.m_height = Max(s.m_height, 1 + c.m_freshHeight);
                    if (trackExits)
                    {
                        c.m_lastExit = ++m_exitClock;
                    }
                }
                else if (c.m_onPath)
                {
                    // Closes a cycle: no further level.
                }
                else if (!TakeBudget())
                {
                    s.m_height = Max(s.m_height, 1u);
                }
                else
                {
                    enter(callee, cur);
                    cur = callee;
                }
                continue;
            }
            s.m_onPath = false;
            if (write)
            {
                cur->m_maxStaticCallDepth = s.m_height;
            }
            const unsigned int height = s.m_height;
            F* const parent = s.m_parent;
            s.m_parent = nullptr;
            if (cur == v)
            {
                return height;
            }
            S(parent).m_height = Max(S(parent).m_height, 1 + height);
            cur = parent;
        }
    }

    // Marks the functions from which the target component can be reached.
    void MarkReaching(F* target)
    {
        for (F* first = m_orderFirst; first != nullptr;)
        {
            F* const end = GroupEnd(first);
            bool reaches = S(first).m_component == target;
            for (F* m = first; !reaches && m != end; m = S(m).m_orderNext)
            {
                for (unsigned int i = 0; !reaches && i < m->GetCalleeCount(); ++i)
                {
                    F* callee = m->GetCallee(i);
                    reaches = callee != nullptr && S(callee).m_component != S(m).m_component &&
                              S(callee).m_reachesTarget;
                }
            }
            for (F* m = first; m != end; m = S(m).m_orderNext)
            {
                S(m).m_reachesTarget = reaches;
            }
            first = end;
        }
    }

    // The entry function by which the full walk enters the target component for the last
    // time. Every visit of a function outside cycles walks the same subtree, and so does every
    // entry into a component by the same function, so the last entry lies below the last call
    // (in walk order) that leads to the target, starting from the start function.
    F* LastEntry(F* target)
    {
        MarkReaching(target);
        F* cur = m_start;
        while (true)
        {
            F* next = nullptr;
            if (!S(cur).m_cyclic)
            {
                for (unsigned int i = cur->GetCalleeCount(); next == nullptr && i-- > 0;)
                {
                    F* callee = cur->GetCallee(i);
                    next = callee != nullptr && S(callee).m_reachesTarget ? callee : nullptr;
                }
            }
            else
            {
                const uint64_t since = m_exitClock;
                Replay(cur, cur != m_start || m_depth != 0, false, true);
                uint64_t latest = since;
                for (F* f = m_orderFirst; f != nullptr; f = S(f).m_orderNext)
                {
                    if (S(f).m_lastExit > latest && S(f).m_reachesTarget)
                    {
                        latest = S(f).m_lastExit;
                        next = f;
                    }
                }
            }
            if (next == nullptr)
            {
                // Only after a replay cut short by the budget.
                return S(target).m_firstEntry;
            }
            if (S(next).m_component == target)
            {
                return next;
            }
            cur = next;
        }
    }

    void Clear()
    {
        for (F* f = m_orderFirst; f != nullptr;)
        {
            F* const next = S(f).m_orderNext;
            S(f) = SCallGraphScratch();
            f = next;
        }
    }

    F* const m_start;
    const unsigned int m_depth;
    F* m_orderFirst = nullptr;
    F* m_orderLast = nullptr;
    uint64_t m_budget = kReplayBudget;
    uint64_t m_exitClock = 0;
};

void CShaderFunction::AnalyzeCallGraph(unsigned int depth, unsigned int& cycleRest,
                                       unsigned int& deepest, bool& recursionFound)
{
    m_isLive = true;
    if (m_callPathMark != 0)
    {
        // Already on the walked path: a cycle back to it.
        cycleRest = depth - m_callPathMark;
        deepest = depth - 1;
        recursionFound = true;
        return;
    }
    CCallGraphAnalysis analysis(this, depth);
    const unsigned int height = analysis.Run();
    cycleRest = 0;
    deepest = depth + height;
    recursionFound = m_hasRecursion;
}
} // namespace GHAL3D
