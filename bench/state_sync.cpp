// State sync benchmark: what bringing the GPU up to date costs per draw on the family-7 state
// processor, beside a plain copy of the bytes a full send writes, in the same run:
//
//   MemcpyFullSend          one memcpy of GetSendStateSize() bytes (the yardstick)
//   SyncNothingChanged      the front end's partial road with nothing changed: ValidateState,
//                           the cleanliness test, GetSyncStateSize, SyncState (which writes
//                           nothing)
//   SyncOneChange           the same after one changed image (the constant colour, two values
//                           in turn): flush, the image, and the tag when its rule asks
//   SendNothingChanged      GetSendStateSize and SendState of the whole state
//   SendOneChange           the same after the constant colour changed
//
// The goal: SyncNothingChanged costs no more than MemcpyFullSend. The state processor runs in
// a context of the real interfaces (HalContext.h) with the real command processor, on the
// tests' front-end double. Run with --benchmark_repetitions=7 (or more); compare the medians.
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "GHAL3D/api/InterfaceFactoryTable.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "support/HalContext.h"

namespace
{
using namespace GHAL3D;

// A family-7 context whose state the GPU has received once.
struct SyncedProcessor
{
    gfxtest::HalContext hal;
    CGen4PrivateStateProcessor* sp = nullptr;
    std::vector<unsigned char> buffer = std::vector<unsigned char>(16384);

    SyncedProcessor()
    {
        hal.doubles.Table().stateProcessor = DefaultInterfaceFactoryTable().stateProcessor;
        hal.doubles.Table().commandProcessor = DefaultInterfaceFactoryTable().commandProcessor;
        // No call log: the patch tokens of every send would grow it without end.
        hal.ghal.SetKeepHistory(false);
        if (hal.Create() != RETVAL_SUCCESS)
        {
            return;
        }
        sp = static_cast<CGen4PrivateStateProcessor*>(hal.context->StateProcessor());
        unsigned char* p = buffer.data();
        sp->ValidateState();
        sp->SendState(p);
    }
    bool Ready(benchmark::State& state) const
    {
        if (sp == nullptr)
        {
            state.SkipWithError("no state processor");
        }
        return sp != nullptr;
    }
    // The front end's partial sync: returns the bytes written.
    size_t Sync()
    {
        sp->ValidateState();
        if (sp->IsStateClean())
        {
            return 0;
        }
        const unsigned int size = sp->GetSyncStateSize();
        unsigned char* p = buffer.data();
        sp->SyncState(p);
        benchmark::DoNotOptimize(p);
        return size;
    }
    size_t Send()
    {
        const unsigned int size = sp->GetSendStateSize();
        unsigned char* p = buffer.data();
        sp->SendState(p);
        benchmark::DoNotOptimize(p);
        return size;
    }
    // Two constant colours in turn.
    void Change(uint64_t i)
    {
        const float v = (i & 1) != 0 ? 0.25f : 0.75f;
        sp->SetColorBlendConstant(SColor{v, v, v, 1.0f});
    }
};

void BM_MemcpyFullSend(benchmark::State& state)
{
    SyncedProcessor p;
    if (!p.Ready(state))
    {
        return;
    }
    const size_t bytes = p.sp->GetSendStateSize();
    std::vector<unsigned char> source(bytes, 0x5A);
    for (auto _ : state)
    {
        std::memcpy(p.buffer.data(), source.data(), bytes);
        benchmark::DoNotOptimize(p.buffer.data());
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_MemcpyFullSend)->Name("MemcpyFullSend");

void BM_SyncNothingChanged(benchmark::State& state)
{
    SyncedProcessor p;
    if (!p.Ready(state))
    {
        return;
    }
    size_t written = 0;
    for (auto _ : state)
    {
        written += p.Sync();
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = static_cast<double>(written) / double(state.iterations());
}
BENCHMARK(BM_SyncNothingChanged)->Name("SyncNothingChanged");

void BM_SyncOneChange(benchmark::State& state)
{
    SyncedProcessor p;
    if (!p.Ready(state))
    {
        return;
    }
    size_t written = 0;
    uint64_t i = 0;
    for (auto _ : state)
    {
        p.Change(++i);
        written += p.Sync();
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = static_cast<double>(written) / double(state.iterations());
}
BENCHMARK(BM_SyncOneChange)->Name("SyncOneChange");

void BM_SendNothingChanged(benchmark::State& state)
{
    SyncedProcessor p;
    if (!p.Ready(state))
    {
        return;
    }
    for (auto _ : state)
    {
        p.Send();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SendNothingChanged)->Name("SendNothingChanged");

void BM_SendOneChange(benchmark::State& state)
{
    SyncedProcessor p;
    if (!p.Ready(state))
    {
        return;
    }
    uint64_t i = 0;
    for (auto _ : state)
    {
        p.Change(++i);
        p.Send();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SendOneChange)->Name("SendOneChange");
} // namespace
