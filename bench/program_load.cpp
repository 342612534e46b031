// Program loading and constant upload costs. The upload of a variant of 96 buffer constants
// (updateVertexShaderConstants) against a plain loop gathering the same words with the same
// strides into the same buffer; and glrLoadCurrentPipelinePrograms when only the vertex state
// stamp changed and the key is found in a cache of 16 variants, against std::map::find in a map
// of 16 keys.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "Common/GLRenderer/Tovik/Gen575/program/g575_program.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_programload.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shaderconstants.h"
#include "Platform/Host/PPStreamBuilder.h"
#include "support/TestStateProcessor.h"

namespace
{
constexpr uint32_t kBufferConstants = 96;
constexpr uint32_t kVariants = 16;

// The upload reaches this buffer through the address Buffer hands out, the plain loop directly.
alignas(16) uint8_t g_buffer[8192];

// The test state processor with the calls these paths make answered without a record.
class QuietStateProcessor : public gfxtest::TestPublicStateProcessor
{
public:
    // Handles count up from 1, so variants get distinct nonzero handles. The shader passed in is
    // not kept.
    unsigned int CreateVertexShader(GHAL3D::CVertexShader*) override { return ++m_handles; }
    void DeleteVertexShader(unsigned int) override {}
    void SetVertexPositionSpace(GHAL3D::VERTEXSTATE_POSITION_SPACE) override {}
    void SetClipGuardBandTestEnable(bool) override {}
    void SetClipViewportXYTestEnable(bool) override {}
    void SetClipViewportZTestEnable(bool) override {}
    void SetVertexShaderConstantRegister(unsigned int, const GHAL3D::SVector4<float>&) override {}
    bool SetConstantBufferState(unsigned int, GHAL3D::SHADER_TYPE, unsigned int) override
    {
        return true;
    }

private:
    unsigned int m_handles = 0;
};

// Answers constant buffer requests in place of the default service. Successful requests get the
// start of g_buffer, so a later upload overwrites the earlier one and no allocator cost enters the
// timing. A size above 8192 returns 0 and leaves address and handle unwritten.
int Buffer(DataBufferManager*, GLDContextRec*, uint64_t, unsigned int size, uint64_t* address,
           unsigned int* handle)
{
    if (size > sizeof(g_buffer))
    {
        return 0;
    }
    *address = reinterpret_cast<uintptr_t>(g_buffer);
    *handle = 1;
    return 1;
}

// ctx holds raw pointers to shared, sp and host, and host holds one to objects, so a Scene must
// stay where it was built. Members are destroyed in reverse order: ctx goes first, while what it
// points to still exists.
struct Scene
{
    GLDSharedRec shared = {};
    std::unique_ptr<GLDHostStateRec> host{new GLDHostStateRec()};
    GLDHostCurrentObjectRec objects = {};
    QuietStateProcessor sp;
    std::unique_ptr<GLDContextRec> ctx{new GLDContextRec()};
    Scene()
    {
        // Only getConstantBuffer differs from the defaults. The services are global and Scene does
        // not put them back, so Buffer stays installed after the Scene is gone.
        G575ProgramServices services = g575DefaultProgramServices();
        services.getConstantBuffer = &Buffer;
        g575ProgramServices() = services;
        host->currentObjects = &objects;
        ctx->shared = &shared;
        ctx->stateProcessor = &sp;
        ctx->hostState = host.get();
        ctx->hw.dispatch.groupConfiguration = 16;
        for (uint32_t i = 0; i < 390 * 4; ++i)
        {
            (&host->programEnvironment[0][0])[i] = float(i);
        }
    }
};

// 96 buffer constants of the host state, strides 1 and 4 alternating.
std::vector<G575ConstantBinding> BufferRecords()
{
    std::vector<G575ConstantBinding> records(kBufferConstants);
    for (uint32_t r = 0; r < kBufferConstants; ++r)
    {
        G575ConstantBinding& b = records[r];
        b = {};
        b.placement = kG575PlacementBuffer;
        b.number = static_cast<uint16_t>(r);
        // The stride counts 4-byte words between components. Record 0 (offset 16, stride 1) reads
        // bytes 16, 20, 24 and 28; record 1 (offset 32, stride 4) reads bytes 32, 48, 64 and 80.
        b.stride = (r & 1) != 0 ? 4 : 1;
        b.source = kG575SourceHostState;
        b.offset = 16 + 16 * r;
    }
    return records;
}

void BM_UploadVertexConstants(benchmark::State& state)
{
    Scene scene;
    std::vector<G575ConstantBinding> records = BufferRecords();
    ShaderInfoRec variant = {};
    variant.constantTable = records.data();
    variant.constantRecordCount = kBufferConstants;
    variant.constantBufferEntries = kBufferConstants;
    scene.ctx->boundVertexVariant = &variant;
    for (auto _ : state)
    {
        updateVertexShaderConstants(scene.ctx.get());
        benchmark::DoNotOptimize(g_buffer);
        benchmark::ClobberMemory();
    }
    // variant and records are declared after scene and so die before it. Clearing the pointer
    // keeps the context from holding a dangling one while it is destroyed.
    scene.ctx->boundVertexVariant = nullptr;
}
BENCHMARK(BM_UploadVertexConstants);

void BM_GatherLoop(benchmark::State& state)
{
    Scene scene;
    const std::vector<G575ConstantBinding> records = BufferRecords();
    const uint8_t* source = reinterpret_cast<const uint8_t*>(scene.host.get());
    for (auto _ : state)
    {
        for (const G575ConstantBinding& r : records)
        {
            // A constant takes four words: record 5 starts at word 20, which is byte 80.
            uint32_t* to = reinterpret_cast<uint32_t*>(g_buffer) + (r.baseIndex + r.number) * 4;
            for (uint32_t c = 0; c < 4; ++c)
            {
                std::memcpy(&to[c], source + r.offset + 4 * c * r.stride, 4);
            }
        }
        // Makes the compiler treat the buffer as read, so the stores are not dropped. The upload
        // loop ends the same way, which keeps the two times comparable.
        benchmark::DoNotOptimize(g_buffer);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GatherLoop);

void BM_LoadStateStampHit(benchmark::State& state)
{
    Scene scene;
    PlatformHost::PPStreamBuilder b;
    b.AddTemporary();
    PlatformHost::PPAttribute position;
    position.kind = kG575PPAttribPosition;
    b.AddAttribute(position);
    PlatformHost::PPOutput out;
    out.kind = kG575PPOutputPosition;
    b.AddOutput(out);
    b.AddInstruction(kG575PPOpMOV)
        .Destination(PlatformHost::PPDestination::Of(kG575PPFileOutput, 0))
        .Source(PlatformHost::PPSource::Of(kG575PPFileAttribute, 0));
    // host owns the record that program is created from, and it lives until after
    // gldDestroyPipelineProgram has run.
    PlatformHost::HostProgram host(kGLDTargetVertexProgram, kGLDStageVertex, b.Build());
    GLDPipelineProgramRec* program = nullptr;
    gldCreatePipelineProgram(&scene.shared, &program, &host.record);
    scene.objects.vertexProgram = program;
    GLDHostChangeRec changes = {};
    changes.words[3] = 0x400000;
    // 16 variants, by their clip planes; the last one's key is then looked up again.
    for (uint32_t planes = 0; planes < kVariants; ++planes)
    {
        // Values 0 to 15 give 16 different keys, and the stamp is renewed before each load to mark
        // the vertex state as changed. clipPlaneEnable is left at 15, so the timed loop asks for
        // the last variant made.
        scene.host->clipPlaneEnable = planes;
        scene.ctx->stateStamps[1] = g575DrawStamp(scene.shared.stateStamp);
        glrLoadCurrentPipelinePrograms(scene.ctx.get(), &changes);
    }
    // With any other number of variants the timed loop would measure a different lookup. After
    // SkipWithError the loop body does not run, but the unbind and destroy below still do.
    if (scene.ctx->boundVertexCache == nullptr ||
        scene.ctx->boundVertexCache->variants->GetCount() != kVariants)
    {
        state.SkipWithError("the variants were not made");
    }
    for (auto _ : state)
    {
        scene.ctx->stateStamps[1] = g575DrawStamp(scene.shared.stateStamp);
        glrLoadCurrentPipelinePrograms(scene.ctx.get(), &changes);
        benchmark::DoNotOptimize(scene.ctx->boundVertexVariant);
    }
    gldUnbindPipelineProgram(scene.ctx.get(), program);
    gldDestroyPipelineProgram(&scene.shared, program);
}
BENCHMARK(BM_LoadStateStampHit);

void BM_MapFind(benchmark::State& state)
{
    std::map<uint64_t, void*> map;
    for (uint64_t key = 0; key < kVariants; ++key)
    {
        map[key] = &map;
    }
    uint64_t key = kVariants - 1;
    for (auto _ : state)
    {
        // Hides the value of key from the compiler, so the lookup cannot be specialised for the
        // constant 15.
        benchmark::DoNotOptimize(key);
        benchmark::DoNotOptimize(map.find(key));
    }
}
BENCHMARK(BM_MapFind);
} // namespace

BENCHMARK_MAIN();
