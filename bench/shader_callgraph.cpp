// Call-graph analysis of shader functions on a chain of diamonds: function i calls functions
// i + 1 and i + 2, so the number of call paths grows like the Fibonacci numbers (about 10^13
// for 64 functions) while the graph has only 2n calls. Reported per function analysed.
//
//   BM_AnalyzeChainOfDiamonds/n   AnalyzeCallGraph from the first function
//   BM_RebuildChainOfDiamonds/n   InitCallGraph on every function, the callee and caller links
//                                 entered again, then the analysis (what the optimiser does
//                                 each time it rebuilds the call graph)
//   BM_AnalyzeRecursiveRing/n     the chain closed into one cycle by a call from the last
//                                 function back to the second one (recursion, replayed inside
//                                 its component within the analysis budget)
#include <benchmark/benchmark.h>

#include <vector>

#include "GHAL3D/shader/CShaderFunction.h"

using namespace GHAL3D;

namespace
{
class CChain
{
public:
    CChain(int n, bool closeRing)
    {
        for (int i = 0; i < n; ++i)
        {
            CShaderFunction* f = nullptr;
            CShaderFunction::Create(i == 0, unsigned(i), unsigned(i), f);
            m_functions.push_back(f);
        }
        m_closeRing = closeRing;
        Link();
    }
    ~CChain()
    {
        for (CShaderFunction*& f : m_functions)
        {
            CShaderFunction::Delete(f);
        }
    }

    void Link()
    {
        const int n = int(m_functions.size());
        for (int i = 0; i < n; ++i)
        {
            for (int c = i + 1; c <= i + 2 && c < n; ++c)
            {
                m_functions[size_t(i)]->AddCallee(m_functions[size_t(c)]);
                m_functions[size_t(c)]->AddCaller(m_functions[size_t(i)]);
            }
        }
        if (m_closeRing && n > 2)
        {
            m_functions[size_t(n - 1)]->AddCallee(m_functions[1]);
            m_functions[1]->AddCaller(m_functions[size_t(n - 1)]);
        }
    }

    void Rebuild()
    {
        for (size_t i = m_functions.size(); i-- > 0;)
        {
            m_functions[i]->InitCallGraph();
        }
        Link();
    }

    unsigned int Analyze()
    {
        unsigned int cycleRest = 0;
        unsigned int deepest = 0;
        bool recursion = false;
        m_functions[0]->AnalyzeCallGraph(0, cycleRest, deepest, recursion);
        return deepest;
    }

private:
    std::vector<CShaderFunction*> m_functions;
    bool m_closeRing = false;
};

// Seconds per function analysed (printed with its SI prefix, e.g. 30n).
void Report(benchmark::State& state, int n)
{
    state.counters["time_per_function"] = benchmark::Counter(
        double(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_AnalyzeChainOfDiamonds(benchmark::State& state)
{
    const int n = int(state.range(0));
    CChain chain(n, false);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(chain.Analyze());
    }
    Report(state, n);
}

void BM_RebuildChainOfDiamonds(benchmark::State& state)
{
    const int n = int(state.range(0));
    CChain chain(n, false);
    for (auto _ : state)
    {
        chain.Rebuild();
        benchmark::DoNotOptimize(chain.Analyze());
    }
    Report(state, n);
}

void BM_AnalyzeRecursiveRing(benchmark::State& state)
{
    const int n = int(state.range(0));
    CChain chain(n, true);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(chain.Analyze());
    }
    Report(state, n);
}
} // namespace

BENCHMARK(BM_AnalyzeChainOfDiamonds)->Arg(64)->Arg(1024);
BENCHMARK(BM_RebuildChainOfDiamonds)->Arg(64)->Arg(1024);
BENCHMARK(BM_AnalyzeRecursiveRing)->Arg(8)->Arg(16)->Arg(64);
