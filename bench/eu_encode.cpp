// eu_encode: instructions per second for encoding a typical ALU instruction and a send with
// the Align1 encoder, and for decoding them, on every core family (the argument).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <benchmark/benchmark.h>

#include "GHAL3D/gen4/isa/CGen4EUInstructionDecoder.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align1.h"
#include "GHAL3D/gen4/isa/CGen4MessageDescriptorKernelLibrary.h"

using namespace G4HDL;
using namespace GHAL3D;

namespace
{
// The benchmark argument becomes the third platform field; the first two are the same for every
// family.
PLATFORM Family(const benchmark::State& state)
{
    return PLATFORM{10, 7, static_cast<unsigned int>(state.range(0))};
}

// The default case serves argument 7, the only registered value without a case of its own. A newly
// registered family needs a case here, or it will be labelled as that one.
const char* Label(int64_t family)
{
    switch (family)
    {
    case 3:
        return "Gen4_0";
    case 4:
        return "Gen4_5";
    case 6:
        return "Gen5_5";
    default:
        return "Gen5_75";
    }
}

// add(8) r2<1>:f r10<8;8,1>:f -r11<8;8,1>:f with a conditional modifier.
void EncodeAlu(CGen4EUInstructionEncoder_Align1& e, SEUInstruction& out)
{
    // The same encoder is used for every iteration, so each encoding starts by resetting it.
    // Otherwise fields from the previous instruction could remain.
    e.Init();
    e.SetOpCode(EU_OPCODE_ADD);
    e.SetExecutionSize(8);
    e.SetDst(EU_REGISTER_FILE_GRF, 2, 0, EU_REGISTER_TYPE_F);
    e.SetSrc(0, EU_REGISTER_FILE_GRF, 10, 0, EU_REGISTER_TYPE_F);
    e.SetSrc(1, EU_REGISTER_FILE_GRF, 11, 0, EU_REGISTER_TYPE_F);
    e.SetSrcNegate(1, true);
    e.SetConditionalModifier(EU_CONDITIONAL_MODIFIER_GE);
    // Copying the result out is part of the measured cost, and it leaves the caller with an image
    // that does not depend on the encoder's later use.
    std::memcpy(&out, e.GetInstructionPointer(), sizeof(out));
}

// A data-port read send: payload in MRF 1, response to r12, descriptor from the library.
void EncodeSend(CGen4EUInstructionEncoder_Align1& e, const CGen4MessageDescriptorKernelLibrary& l,
                SEUInstruction& out)
{
    // One variable feeds both the descriptor and the shared function ID below, so the two name the
    // same target cache.
    const auto target = static_cast<DATA_PORT_TARGET_CACHE>(1);
    e.InitSend();
    e.SetExecutionSize(8);
    e.SetDst(EU_REGISTER_FILE_GRF, 12, 0, EU_REGISTER_TYPE_UW);
    e.SetMessageDstRegisterNumber(1);
    e.SetSendSrc0NoMove(0, EU_REGISTER_TYPE_UD);
    // The descriptor is computed by the library on each call and stored as the immediate of source
    // 1, so its construction is included in the send's encoding time.
    e.SetSrcImmediate(
        1u,
        l.DataPortRead(1, 2, true, EU_DATA_PORT_READ_MESSAGE_TYPE_OWORD_BLOCK, 0, false, target, 3),
        EU_REGISTER_TYPE_UD);
    e.SetSharedFunctionID_DataPortRead(target);
    std::memcpy(&out, e.GetInstructionPointer(), sizeof(out));
}

// Adds up the decoded fields so that every getter's result is used and the compiler cannot drop a
// call. The sum itself has no meaning, and unsigned wraparound does no harm.
uint32_t DecodeAlu(const CGen4EUInstructionDecoder& d)
{
    uint32_t sum = d.GetOpCode() + d.GetExecutionSize() + d.GetConditionalModifier();
    sum += d.GetDstRegisterFile() + d.GetDstRegisterType() + d.GetDstRegisterNumber() +
           d.GetDstSubRegisterNumber() + d.GetDstHorizontalStride();
    for (unsigned int i = 0; i < 2; ++i)
    {
        sum += d.GetSrcRegisterFile(i) + d.GetSrcRegisterType(i) + d.GetSrcRegisterNumber(i) +
               d.GetSrcSubRegisterNumber(i) + d.GetSrcVerticalStride(i) + d.GetSrcWidth(i) +
               d.GetSrcHorizontalStride(i) + d.GetSrcModifierNegate(i);
    }
    return sum;
}

// Works like DecodeAlu but reads the message fields. The whole descriptor enters the sum through
// GetSrcImmediate.
uint32_t DecodeSend(const CGen4EUInstructionDecoder& d)
{
    return d.GetOpCode() + d.GetMessageDstRegisterNumber() + d.GetSharedFunctionId() +
           d.GetEndOfThread() + d.GetSrcImmediate() + d.GetDstRegisterNumber() +
           d.GetDstRegisterFile() + d.GetSrcRegisterFile(0);
}

// Holds the encoder, descriptor library and decoder for one platform. Each benchmark builds it
// before its loop, so creation is not timed.
struct Objects
{
    CGen4EUInstructionEncoder_Align1* encoder = nullptr;
    CGen4MessageDescriptorKernelLibrary* library = nullptr;
    CGen4EUInstructionDecoder* decoder = nullptr;
    explicit Objects(PLATFORM p)
    {
        if (CGen4EUInstructionEncoder_Align1::Create(p, encoder) != 1 ||
            CGen4MessageDescriptorKernelLibrary::Create(p, library) != 1 ||
            CGen4EUInstructionDecoder::Create(p, decoder) != 1)
        {
            // Aborting on a failed Create lets the benchmarks dereference all three pointers
            // without checks.
            std::abort();
        }
    }
    ~Objects()
    {
        CGen4EUInstructionEncoder::Delete(encoder);
        CGen4MessageDescriptorKernelLibrary::Delete(library);
        CGen4EUInstructionDecoder::Delete(decoder);
    }
};

void BM_EncodeAlu(benchmark::State& state)
{
    Objects o(Family(state));
    SEUInstruction out;
    for (auto _ : state)
    {
        EncodeAlu(*o.encoder, out);
        benchmark::DoNotOptimize(out);
    }
    // One instruction per iteration, so items per second reads directly as instructions per
    // second.
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(Label(state.range(0)));
}

void BM_EncodeSend(benchmark::State& state)
{
    Objects o(Family(state));
    SEUInstruction out;
    for (auto _ : state)
    {
        EncodeSend(*o.encoder, *o.library, out);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(Label(state.range(0)));
}

void BM_DecodeAlu(benchmark::State& state)
{
    Objects o(Family(state));
    SEUInstruction image;
    // The image is encoded once before timing, so the loop measures decoding alone.
    EncodeAlu(*o.encoder, image);
    for (auto _ : state)
    {
        // Makes the compiler assume the image may have changed. Without it the decoding of a
        // constant image could be moved out of the loop.
        benchmark::DoNotOptimize(image);
        o.decoder->SetInstruction(&image);
        benchmark::DoNotOptimize(DecodeAlu(*o.decoder));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(Label(state.range(0)));
}

void BM_DecodeSend(benchmark::State& state)
{
    Objects o(Family(state));
    SEUInstruction image;
    EncodeSend(*o.encoder, *o.library, image);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(image);
        // Pointing the decoder at the image is repeated in each iteration and counts as part of
        // the decoding cost.
        o.decoder->SetInstruction(&image);
        benchmark::DoNotOptimize(DecodeSend(*o.decoder));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(Label(state.range(0)));
}
} // namespace

// The four arguments are the family numbers that Family and Label expect.
BENCHMARK(BM_EncodeAlu)->Arg(3)->Arg(4)->Arg(6)->Arg(7);
BENCHMARK(BM_EncodeSend)->Arg(3)->Arg(4)->Arg(6)->Arg(7);
BENCHMARK(BM_DecodeAlu)->Arg(3)->Arg(4)->Arg(6)->Arg(7);
BENCHMARK(BM_DecodeSend)->Arg(3)->Arg(4)->Arg(6)->Arg(7);
