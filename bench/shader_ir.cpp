// Shader IR throughput: a typical 200-instruction shader (arithmetic with swizzles and
// modifiers, immediates, constant-buffer reads with indirect offsets, samples, a little flow
// control and a final END) written into an instruction list and read back by index.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "GHAL3D/shader/CShaderInstruction.h"
#include "GHAL3D/shader/CShaderInstructionList.h"

using namespace GHAL3D;

namespace
{
// Build puts END at index kInstructions - 1, and the write and read loops and the item counts use
// this number too, so one edit changes them all. A count whose last index ends in 5 would put END
// where an ENDIF belongs and leave the IF before it open; with 200 the last index is 199, outside
// any IF.
constexpr unsigned int kInstructions = 200;

// The swizzle packs four 2-bit channel selectors. From the low bits up, 0xE4 gives 0,1,2,3 (each
// channel reads itself), 0x1B gives 3,2,1,0, and 0x00, 0x55 and 0xFF repeat channel 0, 1 or 3.
SShaderSourceRegisterToken Source(SHADER_REGISTER_FILE file, uint32_t number, uint32_t swizzle)
{
    SShaderSourceRegisterToken t;
    t.SetFile(file);
    t.SetNumber(number);
    t.SetSwizzle(SShaderSwizzle(swizzle));
    return t;
}

// The mask has one bit per channel with x lowest: 0xF writes all four, 0x7 the first three, 0x1
// only x and 0x8 only the fourth.
SShaderDestinationRegisterToken Destination(SHADER_REGISTER_FILE file, uint32_t number,
                                            uint32_t mask)
{
    SShaderDestinationRegisterToken t;
    t.SetFile(file);
    t.SetNumber(number);
    t.SetWriteMask(SShaderWriteMask(mask));
    return t;
}

// Instruction k of the typical shader.
void Build(unsigned int k, CShaderInstruction& in)
{
    in.Init();
    SShaderOpcodeToken op;
    // Temporaries cycle through 16 registers, and sources taken at r + n wrap with the same
    // modulus. At k = 31, r is 15 and the FMAD's third source is (15 + 1) % 16 = 0.
    const unsigned int r = k % 16;
    // This test has to come before the switch: 199 % 10 is 9, so the last index would otherwise
    // become an FADD.
    if (k == kInstructions - 1)
    {
        op.SetOpcode(SHADER_OPCODE_END);
        in.SetHeader(op);
        return;
    }
    switch (k % 10)
    {
    case 0: // MOV r, immediate vector
    {
        op.SetOpcode(SHADER_OPCODE_MOV);
        in.SetHeader(op);
        in.SetDestinationRegister(0, Destination(SHADER_REGISTER_FILE_TEMP, r, 0xF));
        // For an immediate the register number is the count of values that follow: 4 here, matched
        // by four channel writes below, and 1 in the scalar case, matched by a single write to X.
        in.SetSourceRegister(0, Source(SHADER_REGISTER_FILE_IMMEDIATE, 4, 0xE4));
        for (unsigned int c = 0; c < 4; ++c)
        {
            // At k = 10 the four channels get 2.5, 2.75, 3.0 and 3.25, so each vector MOV carries
            // different data.
            const float value = 0.25f * float(c + k);
            in.SetSourceImmediateValue(0, SHADER_CHANNEL(c), &value);
        }
        return;
    }
    case 1: // FMAD r, input, constant buffer [indirect], r
    {
        op.SetOpcode(SHADER_OPCODE_FMAD);
        in.SetHeader(op);
        in.SetDestinationRegister(0, Destination(SHADER_REGISTER_FILE_TEMP, r, 0x7));
        in.SetSourceRegister(0, Source(SHADER_REGISTER_FILE_INPUT, k % 8, 0xE4));
        SShaderSourceRegisterToken cb = Source(SHADER_REGISTER_FILE_CONSTANT_BUFFER, 0, 0x00);
        // The flag is set on the token before the token goes into the instruction; the offset
        // value is then given separately for the same source slot, 1. It runs 1, 11, 21 and so on
        // up to 191.
        cb.SetIndirectOffsetEnable(true);
        in.SetSourceRegister(1, cb);
        in.SetSourceIndirectOffset(1, k);
        in.SetSourceRegister(2, Source(SHADER_REGISTER_FILE_TEMP, (r + 1) % 16, 0x1B));
        return;
    }
    case 2: // SAMPLE r, coordinates, resource, sampler
        op.SetOpcode(SHADER_OPCODE_SAMPLE);
        in.SetHeader(op);
        in.SetDestinationRegister(0, Destination(SHADER_REGISTER_FILE_TEMP, r, 0xF));
        in.SetSourceRegister(0, Source(SHADER_REGISTER_FILE_TEMP, (r + 2) % 16, 0x54));
        // Resource and sampler share one number. Since k is 2, 12, 22, ... here, k % 4 alternates
        // between 2 and 0.
        in.SetSourceRegister(1, Source(SHADER_REGISTER_FILE_RESOURCE, k % 4, 0xE4));
        in.SetSourceRegister(2, Source(SHADER_REGISTER_FILE_SAMPLER, k % 4, 0xE4));
        return;
    case 3: // FDP4 r.x, r, -|r|
    {
        op.SetOpcode(SHADER_OPCODE_FDP4);
        in.SetHeader(op);
        in.SetDestinationRegister(0, Destination(SHADER_REGISTER_FILE_TEMP, r, 0x1));
        in.SetSourceRegister(0, Source(SHADER_REGISTER_FILE_TEMP, (r + 3) % 16, 0xE4));
        SShaderSourceRegisterToken s = Source(SHADER_REGISTER_FILE_TEMP, (r + 4) % 16, 0xE4);
        s.SetNegateEnable(true);
        s.SetAbsoluteEnable(true);
        in.SetSourceRegister(1, s);
        return;
    }
    case 4: // IF_FCMP r.x < constant
        op.SetOpcode(SHADER_OPCODE_IF_FCMP);
        // The comparison is part of the opcode token, so it must be set before SetHeader takes the
        // token.
        op.SetComparison(SHADER_COMPARISON_LT);
        in.SetHeader(op);
        in.SetSourceRegister(0, Source(SHADER_REGISTER_FILE_TEMP, r, 0x00));
        in.SetSourceRegister(1, Source(SHADER_REGISTER_FILE_CONSTANT, k % 32, 0x55));
        return;
    // An ENDIF directly follows each IF_FCMP, because k % 10 goes from 4 to 5, so the blocks are
    // empty and never nest.
    case 5: // ENDIF
        op.SetOpcode(SHADER_OPCODE_ENDIF);
        in.SetHeader(op);
        return;
    case 6: // FMUL output, r, r saturated
    {
        op.SetOpcode(SHADER_OPCODE_FMUL);
        in.SetHeader(op);
        SShaderDestinationRegisterToken d = Destination(SHADER_REGISTER_FILE_OUTPUT, k % 8, 0xF);
        // Saturation is a property of the destination token, unlike negate and absolute, which
        // belong to a source.
        d.SetSaturateEnable(true);
        in.SetDestinationRegister(0, d);
        in.SetSourceRegister(0, Source(SHADER_REGISTER_FILE_TEMP, r, 0xE4));
        in.SetSourceRegister(1, Source(SHADER_REGISTER_FILE_TEMP, (r + 5) % 16, 0xFF));
        return;
    }
    case 7: // MOV r, immediate scalar
    {
        op.SetOpcode(SHADER_OPCODE_MOV);
        in.SetHeader(op);
        in.SetDestinationRegister(0, Destination(SHADER_REGISTER_FILE_TEMP, r, 0x8));
        in.SetSourceRegister(0, Source(SHADER_REGISTER_FILE_IMMEDIATE, 1, 0xE4));
        // The immediate setter is given the address of an integer here and of a float in the
        // vector case, so both kinds of value pass through the same call.
        const uint32_t value = k;
        in.SetSourceImmediateValue(0, SHADER_CHANNEL_X, &value);
        return;
    }
    // Serves remainders 8 and 9. Over 200 instructions that makes 39 FADDs, beside 20 each of the
    // eight cases above and the one END.
    default: // FADD r, r, input
        op.SetOpcode(SHADER_OPCODE_FADD);
        in.SetHeader(op);
        in.SetDestinationRegister(0, Destination(SHADER_REGISTER_FILE_TEMP, r, 0xF));
        in.SetSourceRegister(0, Source(SHADER_REGISTER_FILE_TEMP, (r + 6) % 16, 0xE4));
        in.SetSourceRegister(1, Source(SHADER_REGISTER_FILE_INPUT, k % 8, 0xE4));
        return;
    }
}

// Called before the timed loops, so the cost of Build never enters a measurement.
std::vector<CShaderInstruction> TypicalShader()
{
    std::vector<CShaderInstruction> shader(kInstructions);
    for (unsigned int k = 0; k < kInstructions; ++k)
    {
        Build(k, shader[k]);
    }
    return shader;
}

// Writing: a fresh list per shader, every instruction validated and appended.
void BM_WriteShader(benchmark::State& state)
{
    std::vector<CShaderInstruction> shader = TypicalShader();
    for (auto _ : state)
    {
        // Create and Delete sit inside the timed loop, so each iteration also pays for setting up
        // and tearing down the list.
        CShaderInstructionList* list = nullptr;
        CShaderInstructionList::Create(list);
        for (CShaderInstruction& in : shader)
        {
            benchmark::DoNotOptimize(list->AddInstruction(in));
        }
        CShaderInstructionList::Delete(list);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kInstructions);
}
BENCHMARK(BM_WriteShader);

// Writing and then indexing (join and walk): what a shader goes through before anything
// reads it by index.
void BM_WriteAndIndexShader(benchmark::State& state)
{
    std::vector<CShaderInstruction> shader = TypicalShader();
    for (auto _ : state)
    {
        CShaderInstructionList* list = nullptr;
        CShaderInstructionList::Create(list);
        for (CShaderInstruction& in : shader)
        {
            list->AddInstruction(in);
        }
        // Runs once per list, after the last append and before Delete. The gap between this
        // benchmark and BM_WriteShader is roughly the cost of indexing.
        benchmark::DoNotOptimize(list->FindInstructionPointers());
        CShaderInstructionList::Delete(list);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kInstructions);
}
BENCHMARK(BM_WriteAndIndexShader);

// Reading: every instruction of an indexed list decoded by index into one instruction.
void BM_ReadShader(benchmark::State& state)
{
    std::vector<CShaderInstruction> shader = TypicalShader();
    CShaderInstructionList* list = nullptr;
    CShaderInstructionList::Create(list);
    for (CShaderInstruction& in : shader)
    {
        list->AddInstruction(in);
    }
    // Indexing must come before the GetInstruction calls, and is done once outside the loop so
    // that only decoding is timed.
    list->FindInstructionPointers();
    // One instruction object receives every read, which keeps its construction out of the timing.
    CShaderInstruction out;
    for (auto _ : state)
    {
        for (unsigned int i = 0; i < kInstructions; ++i)
        {
            benchmark::DoNotOptimize(list->GetInstruction(i, out));
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kInstructions);
    // Read through the list, so it has to stay ahead of Delete.
    state.counters["bytes_per_shader"] = list->GetTokenStream().GetUsedSpace();
    CShaderInstructionList::Delete(list);
}
BENCHMARK(BM_ReadShader);
} // namespace
