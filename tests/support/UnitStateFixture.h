// UnitStateFixture.h: gfxtest::UnitStateFixture, a real Gen4 state processor of a chosen family
// beside a Gen4 cache manager of its own (gfxtest::UnitStateProbe) whose lookups of the entries
// a unit record points at (scratch blocks, sampler and viewport arrays) answer scripted
// handles and words, with compiling entries in the kernel rows (the vertex and pixel programs
// compile for real, the geometry program through its double in KernelCompilerDoubles.h) and
// the real unit-state and pipeline entries. The rows of the scripted handles are filled with
// real entries, so that the unit records find what their keys name.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/state/cache/CGen4StateProcessorCache.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "support/Gen4StateProcessorFixture.h"
#include "support/IndirectStateDoubles.h"
#include "support/KernelCompilerDoubles.h"
#include "support/StateCacheEntryDoubles.h"
#include "support/UnitRecords.h"
#include "support/shader/ShaderProgramText.h"

namespace gfxtest
{
// One scripted answer of a referenced-entry lookup.
struct ReferenceAnswer
{
    unsigned int handle = 0;
    GHAL3D::RETVAL result = GHAL3D::RETVAL_SUCCESS;
};

// The referenced entries of the lookups.
enum REFERENCE_KIND : unsigned int
{
    REFERENCE_SCRATCH,
    REFERENCE_SAMPLER_ARRAY,
    REFERENCE_CLIPPER_VIEWPORTS,
    REFERENCE_STRIPS_FANS_VIEWPORTS,
    REFERENCE_COLOR_CALCULATOR_VIEWPORTS,
    REFERENCE_KIND_COUNT
};

// One call of a referenced-entry lookup: its kind, the unit (scratch) or stage (samplers),
// the thread count (scratch) and the handle it was given.
struct ReferenceCall
{
    REFERENCE_KIND kind;
    unsigned int unitOrStage;
    unsigned int threads;
    unsigned int handleIn;
};

class UnitStateProbe : public GHAL3D::CGen4StateProcessorCache
{
public:
    explicit UnitStateProbe(GHAL3D::CPrivateStateProcessor* sp) : CGen4StateProcessorCache(sp) {}
    static GHAL3D::RETVAL Make(GHAL3D::CPrivateStateProcessor* sp, UnitStateProbe*& out)
    {
        return GHAL3D::CompleteCreate(new UnitStateProbe(sp), out);
    }

    // The answer of each kind: the scratch answer per unit, the sampler answer per stage (0,
    // 3, 4), one per viewport array.
    ReferenceAnswer scratch[5];
    ReferenceAnswer samplers[5];
    ReferenceAnswer viewports[3];
    std::vector<ReferenceCall> calls;
    unsigned int threadSizings = 0;
    unsigned int leastRecentlyUsedFrees = 0;

    GHAL3D::RETVAL GetScratchSpaceSize() override
    {
        ++threadSizings;
        return GHAL3D::RETVAL_SUCCESS;
    }
    GHAL3D::RETVAL GetScratchSpace(unsigned int threads, unsigned int,
                                   GHAL3D::GEN4_FIXED_FUNCTION_UNIT unit,
                                   unsigned int& handle) override
    {
        calls.push_back(ReferenceCall{REFERENCE_SCRATCH, unit, threads, handle});
        Back<22>(scratch[unit].handle,
                 [](uint32_t seed) {
                     return GHAL3D::SGen4ScratchSpaceStateCacheKey{seed, 1024, {}};
                 });
        return Answer(scratch[unit], handle);
    }
    GHAL3D::RETVAL GetSamplerArrayState(GHAL3D::SHADER_TYPE stage, unsigned int& handle) override
    {
        calls.push_back(ReferenceCall{REFERENCE_SAMPLER_ARRAY, stage, 0, handle});
        Back<9>(samplers[stage].handle, &EmptyArrayKey<GHAL3D::SGen4SamplerArrayStateCacheKey>);
        return Answer(samplers[stage], handle);
    }
    GHAL3D::RETVAL GetClipperViewportArrayState(unsigned int& handle) override
    {
        calls.push_back(ReferenceCall{REFERENCE_CLIPPER_VIEWPORTS, 0, 0, handle});
        Back<12>(viewports[0].handle,
                 &EmptyArrayKey<GHAL3D::SGen4ClipperViewportArrayStateCacheKey>);
        return Answer(viewports[0], handle);
    }
    GHAL3D::RETVAL GetStripsFansViewportArrayState(unsigned int& handle) override
    {
        calls.push_back(ReferenceCall{REFERENCE_STRIPS_FANS_VIEWPORTS, 0, 0, handle});
        Back<14>(viewports[1].handle,
                 &EmptyArrayKey<GHAL3D::SGen4StripsFansViewportArrayStateCacheKey>);
        return Answer(viewports[1], handle);
    }
    GHAL3D::RETVAL GetColorCalculatorViewportArrayState(unsigned int& handle) override
    {
        calls.push_back(ReferenceCall{REFERENCE_COLOR_CALCULATOR_VIEWPORTS, 0, 0, handle});
        Back<16>(viewports[2].handle,
                 &EmptyArrayKey<GHAL3D::SGen4ColorCalculatorViewportArrayStateCacheKey>);
        return Answer(viewports[2], handle);
    }
    unsigned int FreeLeastRecentlyUsedPipeline() override
    {
        ++leastRecentlyUsedFrees;
        return CGen4StateProcessorCache::FreeLeastRecentlyUsedPipeline();
    }

    // Makes the real entries every scripted handle names (the lookups do it as well, but a
    // test that walks allocation failures makes them first).
    void BackReferences()
    {
        for (unsigned int unit = 0; unit < 5; ++unit)
        {
            Back<22>(scratch[unit].handle,
                     [](uint32_t seed) {
                         return GHAL3D::SGen4ScratchSpaceStateCacheKey{seed, 1024, {}};
                     });
            Back<9>(samplers[unit].handle, &EmptyArrayKey<GHAL3D::SGen4SamplerArrayStateCacheKey>);
        }
        Back<12>(viewports[0].handle,
                 &EmptyArrayKey<GHAL3D::SGen4ClipperViewportArrayStateCacheKey>);
        Back<14>(viewports[1].handle,
                 &EmptyArrayKey<GHAL3D::SGen4StripsFansViewportArrayStateCacheKey>);
        Back<16>(viewports[2].handle,
                 &EmptyArrayKey<GHAL3D::SGen4ColorCalculatorViewportArrayStateCacheKey>);
    }

    // The calls of a kind, in order.
    std::vector<ReferenceCall> CallsOf(REFERENCE_KIND kind) const
    {
        std::vector<ReferenceCall> of;
        for (const ReferenceCall& call : calls)
        {
            if (call.kind == kind)
            {
                of.push_back(call);
            }
        }
        return of;
    }

    using CGen4StateProcessorCache::CacheArray;
    using CGen4StateProcessorCache::m_ConstantBufferRegions;
    using CGen4StateProcessorCache::m_CurrentKernelProgramHandles;
    using CGen4StateProcessorCache::m_CurrentPipelineHandle;
    using CGen4StateProcessorCache::m_LeastRecentlyUsedQueue;
    using CGen4StateProcessorCache::m_PixelShaderConstantBufferRegion;
    using CGen4StateProcessorCache::m_ThreadCounts;
    using CGen4StateProcessorCache::m_UseCounter;
    using CGen4StateProcessorCache::StateArray;
    template <unsigned int Row> Key<Row>& Working() { return WorkingKey<Row>(); }

private:
    // An array of no elements, told apart by the seed in its last slot.
    template <class Key> static Key EmptyArrayKey(uint32_t seed)
    {
        Key key{};
        key.Handle[sizeof(key.Handle) / sizeof(key.Handle[0]) - 1] = seed;
        return key;
    }
    // The real unit entries need the entries the scripted handles name: the row's cache is
    // filled with real entries of seeded keys until the handle names one (a failing insertion,
    // as under the allocation-failure walk, leaves it short).
    template <unsigned int Row, class MakeKey> void Back(unsigned int handle, MakeKey make)
    {
        auto* rowCache = this->template GetCache<Row>();
        if (rowCache == nullptr || handle == 0)
        {
            return;
        }
        for (uint32_t seed = 1; rowCache->GetData(handle) == nullptr && seed <= handle + 16; ++seed)
        {
            const auto key = make(seed);
            const unsigned int code = rowCache->ComputeHashCode(key);
            unsigned int found = 0;
            if (GHAL3D::Succeeded(rowCache->FindData(key, code, found)) && found == 0)
            {
                rowCache->AddData(key, code, found);
            }
        }
    }
    // A lookup that succeeds only with its revalidation leaves the handle it was given.
    static GHAL3D::RETVAL Answer(const ReferenceAnswer& answer, unsigned int& handle)
    {
        if (answer.handle != 0 || !GHAL3D::Succeeded(answer.result))
        {
            handle = GHAL3D::Succeeded(answer.result) ? answer.handle : 0;
        }
        return answer.result;
    }
};

// A Gen4 state processor of the family with a probe cache manager of its own, the compiling
// kernel entries and the record entries; made and released whole, so that the allocation
// failure walk can run with one inside each step.
struct UnitStateWorld
{
    explicit UnitStateWorld(unsigned int family = 7, unsigned int driverModel = 1)
        : h(family, driverModel)
    {
        UseTestIndirectStateManager(h.doubles);
        EXPECT_EQ(h.Create(), 1u);
        EXPECT_EQ(UnitStateProbe::Make(h.StateProcessor(), cache), 1u);
    }
    ~UnitStateWorld()
    {
        GHAL3D::DeleteObject(cache);
        EXPECT_EQ(h.ghal.BadReleases(), 0u);
    }
    UnitStateWorld(const UnitStateWorld&) = delete;
    UnitStateWorld& operator=(const UnitStateWorld&) = delete;

    GHAL3D::CGen4PrivateStateProcessor& SP() const { return *h.StateProcessor(); }
    GHAL3D::SGen4StateProcessorContext& Ctx() const { return *SP().Gen4StateProcessorContext(); }

    // Exactly these derived unit flags of the current context are set.
    void Units(std::initializer_list<GHAL3D::GEN4_UNIT_ENABLE> units)
    {
        for (uint8_t& flag : Ctx().Gen4.UnitEnables)
        {
            flag = 0;
        }
        for (GHAL3D::GEN4_UNIT_ENABLE unit : units)
        {
            Ctx().Gen4.UnitEnables[unit] = 1;
        }
    }
    // The bind-pipeline bits of the unit records (32 to 48) set or clear.
    void UnitBits(bool set)
    {
        const uint64_t flags = Ctx().Gen4.BindPipelineDirtyFlags;
        Ctx().Gen4.BindPipelineDirtyFlags =
            set ? flags | 0x0001FFFF00000000ull : flags & ~0x0001FFFF00000000ull;
    }
    // The handle of the row's entry of the key, added (and placed) when missing.
    template <unsigned int Row>
    unsigned int EntryOf(const typename GHAL3D::SGen4StateCacheRow<Row>::Key& key)
    {
        auto* rowCache = cache->template GetCache<Row>();
        unsigned int handle = 0;
        const unsigned int code = rowCache->ComputeHashCode(key);
        EXPECT_EQ(rowCache->FindData(key, code, handle), 1u);
        if (handle == 0)
        {
            EXPECT_EQ(rowCache->AddData(key, code, handle), 1u);
        }
        return handle;
    }
    // The heap address a record holds for the row's entry of the handle (0 without one).
    template <unsigned int Row> uint32_t AddressOf(unsigned int handle)
    {
        const auto* entry =
            handle != 0 ? cache->template GetCache<Row>()->GetData(handle) : nullptr;
        return entry != nullptr ? static_cast<uint32_t>(
                                      reinterpret_cast<uintptr_t>(entry->GetIndirectStatePointer()))
                                : 0u;
    }
    // A kernel entry of the row made current for the kind: its handle. The seed is the key's
    // first byte; a pixel kernel's key names the world's kernel pixel shader instead, with
    // colour writes on, since the pixel program compiles the shader its key names.
    template <unsigned int Row>
    unsigned int CurrentKernel(GHAL3D::GEN4_KERNEL_PROGRAM_KIND kind, uint8_t seed)
    {
        typename GHAL3D::SGen4StateCacheRow<Row>::Key key{};
        std::memset(static_cast<void*>(&key), seed, 1);
        if constexpr (Row == 21)
        {
            key.PixelShaderHandle = KernelPixelShader();
            key.NonOrthogonalState.SetColorWriteEnable(true);
        }
        const unsigned int handle = EntryOf<Row>(key);
        cache->m_CurrentKernelProgramHandles[kind] = handle;
        return handle;
    }
    // A registered pixel shader writing render target 0 (not bound), made once: its handle.
    unsigned int KernelPixelShader()
    {
        if (m_KernelPixelShader == 0)
        {
            m_KernelPixelShader = CreatePixelShader(1, false);
        }
        return m_KernelPixelShader;
    }
    // The compiled program of the row's kernel entry of the handle, as its double.
    template <unsigned int Row, class Program> Program& ProgramOf(unsigned int handle)
    {
        return *static_cast<Program*>(cache->template GetCache<Row>()->GetData(handle)->GetData());
    }
    // The five kernels current (seeds 1 to 5).
    void AllKernels()
    {
        CurrentKernel<17>(GHAL3D::GEN4_KERNEL_PROGRAM_VERTEX_SHADER, 1);
        CurrentKernel<18>(GHAL3D::GEN4_KERNEL_PROGRAM_GEOMETRY_SHADER, 2);
        CurrentKernel<19>(GHAL3D::GEN4_KERNEL_PROGRAM_CLIPPER, 3);
        CurrentKernel<20>(GHAL3D::GEN4_KERNEL_PROGRAM_SETUP, 4);
        CurrentKernel<21>(GHAL3D::GEN4_KERNEL_PROGRAM_PIXEL_SHADER, 5);
    }
    // A registered pixel shader writing a constant colour into the render targets 0 to
    // renderTargets - 1, and a constant depth: its handle.
    unsigned int CreatePixelShader(unsigned int renderTargets, bool depth)
    {
        namespace ir = gfxtest::ir;
        GHAL3D::CPixelShader* shader = nullptr;
        EXPECT_EQ(GHAL3D::CPixelShader::Create(GHAL3D::SHADER_VERSION_1, shader), 1u);
        shader->DeclareTemporaryRegisters(1);
        ir::Program program = {ir::Mov(ir::DR(0), ir::ImmF4(0.25f, 0.5f, 0.75f, 1.0f))};
        for (unsigned int target = 0; target < renderTargets; ++target)
        {
            shader->DeclareOutput(target, GHAL3D::SHADER_USAGE_COLOR, target,
                                  GHAL3D::SHADER_MASK_XYZW);
            program.push_back(ir::Mov(ir::DOut(target), ir::R(0)));
        }
        if (depth)
        {
            shader->DeclareOutput(8, GHAL3D::SHADER_USAGE_DEPTH, 0, GHAL3D::SHADER_MASK_X);
            program.push_back(ir::Mov(ir::DOut(8, 0x1), ir::ImmF(0.5f)));
        }
        EXPECT_EQ(AppendProgram(*shader, program), 1u);
        const unsigned int handle = SP().CreatePixelShader(shader);
        GHAL3D::CPixelShader::Delete(shader);
        EXPECT_NE(handle, 0u);
        return handle;
    }
    // The same shader, bound.
    unsigned int BindPixelShader(unsigned int renderTargets = 1, bool depth = false)
    {
        const unsigned int handle = CreatePixelShader(renderTargets, depth);
        EXPECT_TRUE(SP().SetPixelShader(handle));
        return handle;
    }

    Gen4StateProcessorHarness h;
    StateCacheEntryScript script;
    KernelCompileScript compile;
    // The kernel entries of these worlds are keyed by scripted bytes, not by bound shaders, and
    // their records read geometry kernel facts the script sets: geometry program doubles.
    ScopedGeometryKernelCompilerDouble geometryCompiler;
    UnitStateProbe* cache = nullptr;
    unsigned int m_KernelPixelShader = 0;
};

// The entry of a key added to a row: the insertion's word, the handle and the record's dwords.
template <unsigned int Row> struct Made
{
    GHAL3D::RETVAL result = 0;
    unsigned int handle = 0;
    std::vector<uint32_t> dw;
};

template <unsigned int Row>
Made<Row> Make(UnitStateWorld& w, const typename GHAL3D::SGen4StateCacheRow<Row>::Key& key)
{
    Made<Row> made;
    auto* cache = w.cache->GetCache<Row>();
    made.result = cache->AddData(key, cache->ComputeHashCode(key), made.handle);
    if (made.handle != 0)
    {
        const auto* entry = cache->GetData(made.handle);
        const uint32_t* record = static_cast<const uint32_t*>(entry->GetData());
        made.dw.assign(record, record + entry->GetDataSize() / 4);
    }
    return made;
}

// The pipeline of a vertex-shader and a colour-calculator record, with no other unit.
inline Made<1> MakePipeline(UnitStateWorld& w, unsigned int vertexShader,
                            unsigned int colorCalculator)
{
    GHAL3D::SGen4PipelineStatePointersStateCacheKey key{};
    key.VertexShaderUnitStateHandle = vertexShader;
    key.ColorCalculatorUnitStateHandle = colorCalculator;
    return Make<1>(w, key);
}

// The bytes of a key or record.
template <class Key> std::vector<uint8_t> BytesOf(const Key& key)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&key);
    return std::vector<uint8_t>(p, p + sizeof(Key));
}
} // namespace gfxtest
