// Program translation cost: PPStreamToGHAL of a 100-instruction vertex program (mixed
// arithmetic with swizzles, modifiers and staged results, 16 parameters of which 4 are
// literals, a vector-times-matrix transform), against adding the IR instructions that
// translation produces, prebuilt, to a fresh vertex shader with AddInstruction.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Common/GLRenderer/Tovik/Gen575/program/g575_program.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shader.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shadercache.h"
#include "GHAL3D/shader/CVertexShader.h"
#include "Platform/Host/PPStreamBuilder.h"
#include "tSTD/Alloc.h"

using namespace GHAL3D;
using namespace PlatformHost;

namespace
{
// Made up of the matrix multiply, 97 instructions from the loop in Program (k = 1 to 97) and the
// two final moves.
constexpr unsigned int kHostInstructions = 100;

enum : uint8_t
{
    kAttr = 0,
    kTemp = 1,
    kParam = 2,
    kOut = 3,
};

PPStreamBuilder Program()
{
    PPStreamBuilder b;
    for (int t = 0; t < 12; ++t)
    {
        b.AddTemporary();
    }
    PPAttribute position;
    position.kind = kG575PPAttribPosition;
    b.AddAttribute(position);
    for (uint8_t u = 0; u < 3; ++u)
    {
        PPAttribute texcoord;
        texcoord.kind = kG575PPAttribTexCoord;
        texcoord.index = u;
        b.AddAttribute(texcoord);
    }
    PPOutput out;
    out.kind = kG575PPOutputPosition;
    b.AddOutput(out);
    for (uint8_t u = 0; u < 2; ++u)
    {
        out.kind = kG575PPOutputTexCoord;
        out.index = u;
        b.AddOutput(out);
    }
    // The locals take parameters 0 to 11 and the literals added next take 12 to 15, so k % 16 in
    // the instruction loop reaches both kinds.
    for (uint16_t l = 0; l < 12; ++l)
    {
        b.AddParameter(PPParameter::Local(l));
    }
    for (int l = 0; l < 4; ++l)
    {
        b.AddLiteralParameter(0.5f * float(l), -1.0f, 2.0f, float(l));
    }
    PPSource matrix = PPSource::Of(kParam, 0);
    matrix.columns = 4;
    matrix.components = 4;
    b.AddInstruction(kG575PPOpMUL)
        .Destination(PPDestination::Of(kTemp, 0))
        .Source(PPSource::Of(kAttr, 0))
        .Source(matrix);
    const uint8_t binary[] = {kG575PPOpADD, kG575PPOpMUL, kG575PPOpDP3, kG575PPOpDP4,
                              kG575PPOpMIN, kG575PPOpMAX, kG575PPOpSUB};
    const uint8_t unary[] = {kG575PPOpFRC, kG575PPOpABS, kG575PPOpRCP,
                             kG575PPOpRSQ, kG575PPOpFLR, kG575PPOpMOV};
    for (unsigned int k = 1; k < kHostInstructions - 2; ++k)
    {
        // d stays within 1 to 11 (k = 10 gives 11, k = 11 gives 1), so the loop never overwrites
        // temporary 0, which keeps the transform result for the move to output 0.
        const uint16_t d = uint16_t(1 + k % 11);
        PPDestination destination = PPDestination::Of(kTemp, d, k % 5 == 0 ? 0x7 : 0xF);
        destination.swizzle = k % 9 == 0 ? 0x1B : 0xE4;
        // From k = 2 to 11 each instruction reads the temporary that the one before it wrote: k =
        // 2 writes temporary 3 and k = 3 reads it.
        const PPSource a = PPSource::Of(kTemp, uint16_t(k % 12), k % 3 == 0 ? 0x4E : 0xE4);
        PPSource c = PPSource::Of(kParam, uint16_t(k % 16));
        c.negate = k % 4 == 0;
        // Over the whole loop this makes 49 two-operand instructions, 24 MADs and 24 one-operand
        // ones. A negated c occurs only in case 0.
        switch (k % 4)
        {
        case 0:
        case 1:
            b.AddInstruction(binary[k % 7]).Destination(destination).Source(a).Source(c);
            break;
        case 2:
            // The attribute index 1 + k % 3 stays within 1 to 3, the texture coordinates: k = 6
            // reads attribute 1 and k = 10 reads attribute 2.
            b.AddInstruction(kG575PPOpMAD)
                .Destination(destination)
                .Source(a)
                .Source(c)
                .Source(PPSource::Of(kAttr, uint16_t(1 + k % 3)));
            break;
        default:
            b.AddInstruction(unary[k % 6]).Destination(destination).Source(a);
            break;
        }
    }
    b.AddInstruction(kG575PPOpMOV)
        .Destination(PPDestination::Of(kOut, 0))
        .Source(PPSource::Of(kTemp, 0));
    b.AddInstruction(kG575PPOpMOV)
        .Destination(PPDestination::Of(kOut, 1))
        .Source(PPSource::Of(kTemp, 5));
    return b;
}

// program points into host, and info points to program, so a Translation must stay where it was
// constructed. host is declared first: it is complete before the constructor body takes its
// addresses, and it is destroyed last. The 12 parameter values match the 12 local parameters of
// Program.
struct Translation
{
    Translation()
        : host(kGLDTargetVertexProgram, kGLDStageVertex, Program().Build(),
               std::vector<GLDHostParameterValue>(12))
    {
        program.hostProgram = &host.record;
        program.currentStream = host.stream.Data();
        program.currentBytes = host.stream.Bytes();
        info.program = &program;
        info.status = kG575VariantFailed;
    }
    // One translation and the release of what it made.
    bool Run()
    {
        CVertexShader* shader = static_cast<CVertexShader*>(PPStreamToGHAL(&info));
        const bool ok = shader != nullptr;
        // The same info goes into the next translation, so what this one made is released before
        // returning. ok is taken beforehand because the shader pointer is of no use after Delete.
        CVertexShader::Delete(shader);
        cleanupShader(&info);
        return ok;
    }

    HostProgram host;
    GLDPipelineProgramRec program{};
    ShaderInfoRec info{};
};

// The IR instructions the translation makes of the program.
std::vector<CShaderInstruction> TranslatedInstructions()
{
    Translation t;
    CShader* shader = PPStreamToGHAL(&t.info);
    std::vector<CShaderInstruction> code;
    if (shader == nullptr)
    {
        // The empty vector is how the caller learns that the translation failed.
        return code;
    }
    CShaderInstructionList* list = shader->GetInstructionList();
    list->FindInstructionPointers();
    code.resize(list->GetInstructionCount());
    for (unsigned int i = 0; i < code.size(); ++i)
    {
        // Fetches the instructions into code while the shader still exists; the vector is used
        // long after the shader is deleted.
        list->GetInstruction(i, code[i]);
    }
    CVertexShader* vertex = static_cast<CVertexShader*>(shader);
    CVertexShader::Delete(vertex);
    cleanupShader(&t.info);
    return code;
}

void BM_TranslateVertexProgram(benchmark::State& state)
{
    Translation t;
    for (auto _ : state)
    {
        if (!t.Run())
        {
            // SkipWithError does not leave the loop by itself, hence the break.
            state.SkipWithError("the program does not translate");
            break;
        }
    }
}
BENCHMARK(BM_TranslateVertexProgram)->Unit(benchmark::kMicrosecond);

void BM_AddTheSameInstructionsToAFreshShader(benchmark::State& state)
{
    std::vector<CShaderInstruction> code = TranslatedInstructions();
    if (code.empty())
    {
        state.SkipWithError("the program does not translate");
        return;
    }
    state.counters["IR instructions"] = double(code.size());
    for (auto _ : state)
    {
        // Creating and deleting the shader is timed here too, since Run also does both. The
        // translation that produced code ran once, before the loop, and is not timed.
        CVertexShader* shader = nullptr;
        CVertexShader::Create(SHADER_VERSION_1, shader);
        for (CShaderInstruction& in : code)
        {
            shader->AddInstruction(in);
        }
        CVertexShader::Delete(shader);
    }
}
BENCHMARK(BM_AddTheSameInstructionsToAFreshShader)->Unit(benchmark::kMicrosecond);
} // namespace
