// The back-end driver: VirtualRegistersToRegisters with the shipped vertex controls over
// programs of 100 and 1,000 instructions made with the LIR builder, as a kernel program hands
// them over (decomposed, graphs built, nothing else run).
//
//   BM_BackEndRoomy/<n>     a budget of 128 registers in granules of 16: no spilling
//   BM_BackEndSpilling/<n>  a budget of 12 registers: spill code and later cycles
//
// The program is a loop, left by a conditional break, around channel-parallel arithmetic over a
// window of sixteen registers, with a constant load every fifth instruction and a register copy
// every seventh; the window is read out after the loop. The time is the driver's alone (the
// program is decomposed afresh for every run, outside the clock); the counter ns/instruction
// compares the sizes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/isa/CGen4EURegisterAllocator.h"
#include "GHAL3D/gen4/lir/core/Gen4CommonILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CPILOpcode.h"
#include "G4HDL/S3DHardwareCapabilities.h"
#include "support/lir/LIRControlFamilies.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/LIRPassDriver.h"
#include "support/lir/LIRPassPrograms.h"
#include "support/lir/StageOwnerDecomposer.h"

using namespace GHAL3D;
using namespace lirtest;

namespace
{
constexpr unsigned int kPayload = 4;
constexpr unsigned int kWindow = 16; // registers 8 .. 23
constexpr unsigned int kFlag = 30;

unsigned int Window(unsigned int i)
{
    return 8 + i % kWindow;
}

std::vector<Ins> Program(unsigned int instructions)
{
    std::vector<Ins> lir;
    for (unsigned int i = 0; i < kWindow; ++i)
    {
        lir.push_back(CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(Window(i))).Imm(0x3F800000u + i));
    }
    lir.push_back(Loop());
    lir.push_back(Label(10));
    const unsigned int body = instructions > kWindow + 8 ? instructions - kWindow - 8 : 1;
    for (unsigned int i = 0; i < body; ++i)
    {
        if (i % 5 == 4)
        {
            lir.push_back(CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(Window(i))).Imm(0x40000000u + i));
        }
        else if (i % 7 == 6)
        {
            lir.push_back(Copy(Window(i + 5), Window(i)));
        }
        else
        {
            lir.push_back(CP(GEN4_CPIL_OPCODE_ADD)
                              .Dst(R(Window(i)))
                              .Src(R(Window(i + 3)))
                              .Src(R(i % 3 == 0 ? i % kPayload : Window(i + 9))));
        }
    }
    lir.push_back(CPCmp(GEN4_CPIL_OPCODE_ICMP_I, SHADER_COMPARISON_NE)
                      .FlagDst(F(kFlag))
                      .Src(R(Window(0)))
                      .Imm(0u));
    lir.push_back(FlowF(GEN4_COMMONIL_OPCODE_BREAK_F, kFlag, "xyzw", 8, 2));
    lir.push_back(EndLoop(10));
    lir.push_back(Label(2));
    for (unsigned int i = 0; i < kWindow; i += 2)
    {
        lir.push_back(Out().Src(R(Window(i))).Src(R(Window(i + 1))));
    }
    return lir;
}

void Run(benchmark::State& state, unsigned int budget, unsigned int granule)
{
    const unsigned int instructions = static_cast<unsigned int>(state.range(0));
    const std::vector<Ins> program = Program(instructions);
    G4HDL::S3DKernelHardwareCapabilities caps{};
    caps.Word[4] = 16;
    unsigned int spilledRuns = 0;
    for (auto _ : state)
    {
        CPassDriver d(program, kPayload, 40);
        d.AddUnwrittenDestinationsAsSources();
        SSpillHooks hooks;
        CGen4EURegisterAllocator* allocator = nullptr;
        if (d.Created() != 1 || CGen4EURegisterAllocator::Create(128, 16, allocator) != 1)
        {
            state.SkipWithError("the program could not be prepared");
            break;
        }
        bool spilled = false;
        unsigned int used = 0, flags = 0;
        const auto start = std::chrono::steady_clock::now();
        const RETVAL result =
            d.List()->VirtualRegistersToRegisters(allocator, true, &hooks.owner, d.Symbols(), caps,
                                                  budget, granule, 2, spilled, used, flags);
        const auto end = std::chrono::steady_clock::now();
        CGen4EURegisterAllocator::Delete(allocator);
        if (result != 1)
        {
            state.SkipWithError("VirtualRegistersToRegisters failed");
            break;
        }
        spilledRuns += spilled ? 1 : 0;
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["spilled"] = spilledRuns != 0 ? 1 : 0;
    state.counters["ns/instruction"] = benchmark::Counter(
        double(instructions) * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_BackEndRoomy(benchmark::State& state)
{
    Run(state, 128, 16);
}
void BM_BackEndSpilling(benchmark::State& state)
{
    Run(state, 12, 1);
}
} // namespace

BENCHMARK(BM_BackEndRoomy)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BackEndSpilling)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);
