// Command transport benchmark: 1 MiB of commands written through GetSpace/PutSpace in commands
// of 16, 64 and 256 bytes, flushes included (each full 64 KiB buffer ends with the tag command
// and is exchanged for the next, the front end's buffers being the test double's), beside two
// plain copies of the same bytes in the same run:
//
//   Memcpy/1MiB             one memcpy of the whole MiB (the floor)
//   MemcpyPieces/<n>        the same bytes copied n at a time into one plain buffer
//   Transport/<n>           the same pieces through the transport's reserve-then-commit
//                           protocol, called on the class the context hands out, as the front
//                           end and the state processors hold it
//   TransportInterface/<n>  the same through the public interface (virtual calls)
//
// The transport runs in a context of the real interfaces (HalContext.h). The double front end
// keeps no history here and reuses its one buffer, zeroing only what the kernel driver zeroes.
//
// Run with --benchmark_repetitions=7 (or more); compare the medians.
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "GHAL3D/CPublicCommandTransport.h"
#include "GHAL3D/api/CPrivateCommandTransport.h"
#include "support/HalContext.h"

namespace
{
constexpr size_t kBytes = 1u << 20;
constexpr unsigned int kCommandBufferSize = 64 * 1024;

std::vector<unsigned char> Commands()
{
    std::vector<unsigned char> bytes(kBytes);
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        bytes[i] = static_cast<unsigned char>(i * 31 + 7);
    }
    return bytes;
}

void BM_Memcpy(benchmark::State& state)
{
    const std::vector<unsigned char> source = Commands();
    std::vector<unsigned char> destination(kBytes);
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), kBytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_Memcpy)->Name("Memcpy/1MiB");

template <size_t N> void BM_MemcpyPieces(benchmark::State& state)
{
    const std::vector<unsigned char> source = Commands();
    std::vector<unsigned char> destination(kBytes);
    for (auto _ : state)
    {
        unsigned char* p = destination.data();
        for (size_t written = 0; written < kBytes; written += N)
        {
            std::memcpy(p + written, source.data() + written, N);
        }
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK_TEMPLATE(BM_MemcpyPieces, 16)->Name("MemcpyPieces/16");
BENCHMARK_TEMPLATE(BM_MemcpyPieces, 64)->Name("MemcpyPieces/64");
BENCHMARK_TEMPLATE(BM_MemcpyPieces, 256)->Name("MemcpyPieces/256");

// Transport is the class the context hands out (CPrivateCommandTransport, whose GetSpace and
// PutSpace are final) or its interface (CPublicCommandTransport, calls stay virtual).
template <class Transport, size_t N> void BM_Transport(benchmark::State& state)
{
    const std::vector<unsigned char> source = Commands();
    gfxtest::HalContext hal;
    hal.ghal.SetKeepHistory(false);
    hal.ghal.SetCommandBufferSize(kCommandBufferSize);
    if (hal.Create() != GHAL3D::RETVAL_SUCCESS)
    {
        state.SkipWithError("no context");
        return;
    }
    Transport* transport = hal.Transport();
    unsigned int flushes = 0;
    for (auto _ : state)
    {
        for (size_t written = 0; written < kBytes; written += N)
        {
            unsigned char* p = nullptr;
            if (transport->GetSpace(N, p) != GHAL3D::RETVAL_SUCCESS)
            {
                transport->FlushCommandBuffer(GHAL3D::g_cInitFlushType, 1);
                ++flushes;
                if (transport->GetSpace(N, p) != GHAL3D::RETVAL_SUCCESS)
                {
                    state.SkipWithError("no space after a flush");
                    return;
                }
            }
            std::memcpy(p, source.data() + written, N);
            transport->PutSpace(0);
        }
        hal.doubles.commands.clear(); // the recording command processor's log of tag commands
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
    state.counters["flushes/MiB"] = double(flushes) / double(state.iterations());
}
using GHAL3D::CPrivateCommandTransport;
using GHAL3D::CPublicCommandTransport;
BENCHMARK_TEMPLATE(BM_Transport, CPrivateCommandTransport, 16)->Name("Transport/16");
BENCHMARK_TEMPLATE(BM_Transport, CPrivateCommandTransport, 64)->Name("Transport/64");
BENCHMARK_TEMPLATE(BM_Transport, CPrivateCommandTransport, 256)->Name("Transport/256");
BENCHMARK_TEMPLATE(BM_Transport, CPublicCommandTransport, 16)->Name("TransportInterface/16");
BENCHMARK_TEMPLATE(BM_Transport, CPublicCommandTransport, 64)->Name("TransportInterface/64");
BENCHMARK_TEMPLATE(BM_Transport, CPublicCommandTransport, 256)->Name("TransportInterface/256");
} // namespace
