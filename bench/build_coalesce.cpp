// Graph building and coalescing: BuildCoalesce of the first colouring cycle, every coalescing
// switch on, over programs of 1,000 and 10,000 instructions in ten blocks, in SSA form with
// their live ranges made (Renumber), as the back end hands them over.
//
//   BM_BuildCoalesceStraight/<n>   ten blocks one after the other (labels between them)
//   BM_BuildCoalesceLooped/<n>     the ten blocks inside a loop left by a conditional break
//
// Each block computes over a window of sixteen registers, every one of them written again and
// again, with a register copy of the value just computed every fourth instruction, so that a
// bounded number of values is live at any point and every size has copies to coalesce (pairs
// of values, and in the loop the webs of the values carried around it). The time is BuildCoalesce's
// alone (the program and its graph are made afresh for every run, outside the clock); the counter
// ns/instruction compares the sizes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/regalloc/CGen4LIRInterferenceGraph.h"
#include "GHAL3D/gen4/lir/core/Gen4CommonILOpcode.h"
#include "GHAL3D/gen4/lir/core/SKernelCompilerControls.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CPILOpcode.h"
#include "support/lir/LIRControlFamilies.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/LIRPassDriver.h"
#include "support/lir/LIRPassPrograms.h"

using namespace GHAL3D;
using namespace lirtest;

namespace
{
constexpr unsigned int kPayload = 4;
constexpr unsigned int kWindow = 16; // registers 10 .. 25
constexpr unsigned int kBlocks = 10;
constexpr unsigned int kFlag = 28;

unsigned int Reg(unsigned int i)
{
    return 10 + i % kWindow;
}

// About `instructions` instructions: ten blocks of arithmetic over the window, a copy every
// fourth instruction, the window read out at the end; looped, inside a loop with a break.
std::vector<Ins> Program(unsigned int instructions, bool looped)
{
    std::vector<Ins> lir;
    for (unsigned int i = 0; i < kWindow; ++i)
    {
        lir.push_back(CP(GEN4_CPIL_OPCODE_FADD).Dst(R(Reg(i))).Src(R(i % kPayload)).Src(R(1)));
    }
    if (looped)
    {
        lir.push_back(Loop());
    }
    const unsigned int perBlock = instructions / kBlocks;
    unsigned int step = 0;
    for (unsigned int b = 0; b < kBlocks; ++b)
    {
        lir.push_back(Label(10 + b));
        for (unsigned int i = 0; i < perBlock; ++i, ++step)
        {
            if (step % 4 == 3)
            {
                lir.push_back(Copy(Reg(step + 4), Reg(step - 1)));
            }
            else
            {
                lir.push_back(CP(GEN4_CPIL_OPCODE_FADD)
                                  .Dst(R(Reg(step)))
                                  .Src(R(Reg(step + 1)))
                                  .Src(R(Reg(step + 3))));
            }
        }
    }
    if (looped)
    {
        lir.push_back(CPCmp(GEN4_CPIL_OPCODE_ICMP_I, SHADER_COMPARISON_NE)
                          .FlagDst(F(kFlag))
                          .Src(R(Reg(0)))
                          .Imm(0u));
        lir.push_back(FlowF(GEN4_COMMONIL_OPCODE_BREAK_F, kFlag, "xyzw", 8, 2));
        lir.push_back(EndLoop(10));
        lir.push_back(Label(2));
    }
    Ins out = Out();
    for (unsigned int i = 0; i < kWindow; ++i)
    {
        out.Src(R(Reg(i)));
    }
    lir.push_back(out);
    return lir;
}

void Run(benchmark::State& state, bool looped)
{
    const unsigned int instructions = static_cast<unsigned int>(state.range(0));
    const std::vector<Ins> program = Program(instructions, looped);
    for (auto _ : state)
    {
        CPassDriver d(program, kPayload, 30);
        d.AddUnwrittenDestinationsAsSources();
        SKernelCompilerControls& c = d.List()->GetControls();
        c.Byte0 |= SKernelCompilerControls::COALESCING_FIRST;
        c.Byte1 |=
            SKernelCompilerControls::COALESCING_SECOND | SKernelCompilerControls::COALESCING_THIRD;
        CGen4LIRInterferenceGraph* graph = nullptr;
        if (d.ToSSA() != 1 || d.Dataflow() != 1 || d.Renumber() != 1 ||
            CGen4LIRInterferenceGraph::Create(d.Symbols()->GetNumLiveRanges(), graph) != 1)
        {
            state.SkipWithError("the program could not be prepared");
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        const RETVAL result = d.List()->BuildCoalesce(d.Symbols(), d.Sets(), graph);
        const auto end = std::chrono::steady_clock::now();
        CGen4LIRInterferenceGraph::Delete(graph);
        if (result != 1)
        {
            state.SkipWithError("BuildCoalesce failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["ns/instruction"] = benchmark::Counter(
        double(instructions) * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_BuildCoalesceStraight(benchmark::State& state)
{
    Run(state, false);
}
void BM_BuildCoalesceLooped(benchmark::State& state)
{
    Run(state, true);
}
} // namespace

BENCHMARK(BM_BuildCoalesceStraight)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildCoalesceLooped)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
