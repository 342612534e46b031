// KernelSelectionFixture.h: gfxtest::KernelSelectionFixture, a real Gen4 state processor of a
// chosen family (Gen4StateProcessorFixture.h) beside a Gen4 cache manager of its own that
// reaches it, with compiling entries in the five kernel-program caches (the vertex, pixel and
// geometry programs compile the bound shaders for real) and the test indirect-state memory
// manager; and the shorthands the
// kernel-selection and kernel-key tests use to bind shaders, samplers and unit flags in the
// state processor's current context.
#pragma once

#include <initializer_list>

#include <gtest/gtest.h>

#include "GHAL3D/CSamplerState.h"
#include "GHAL3D/gen4/state/cache/CGen4StateProcessorCache.h"
#include "GHAL3D/shader/CGeometryShader.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CVertexShader.h"
#include "support/Gen4StateProcessorFixture.h"
#include "support/IndirectStateDoubles.h"
#include "support/KernelCompilerDoubles.h"
#include "support/shader/ShaderProgramText.h"

namespace gfxtest
{
// The cache manager with its protected members and key builders open, counting the
// least-recently-used frees it is asked for.
class KernelSelectionProbe : public GHAL3D::CGen4StateProcessorCache
{
public:
    explicit KernelSelectionProbe(GHAL3D::CPrivateStateProcessor* sp) : CGen4StateProcessorCache(sp)
    {
    }
    static GHAL3D::RETVAL Make(GHAL3D::CPrivateStateProcessor* sp, KernelSelectionProbe*& out)
    {
        return GHAL3D::CompleteCreate(new KernelSelectionProbe(sp), out);
    }
    unsigned int FreeLeastRecentlyUsedPipeline() override
    {
        ++leastRecentlyUsedFrees;
        return 0;
    }

    using CGen4StateProcessorCache::BuildClipperKernelProgramKey;
    using CGen4StateProcessorCache::BuildGeometryShaderKernelProgramKey;
    using CGen4StateProcessorCache::BuildPixelShaderKernelProgramKey;
    using CGen4StateProcessorCache::BuildSetupKernelProgramKey;
    using CGen4StateProcessorCache::BuildVertexShaderKernelProgramKey;
    using CGen4StateProcessorCache::m_CurrentKernelProgramHandles;
    template <unsigned int Row> Key<Row>& Working() { return WorkingKey<Row>(); }

    unsigned int leastRecentlyUsedFrees = 0;
};

// A new entry of the row's cache for the key: AddData's result, the handle set on success.
template <unsigned int Row>
GHAL3D::RETVAL AddToCache(const GHAL3D::CGen4StateProcessorCache& manager,
                          const GHAL3D::CGen4StateProcessorCache::Key<Row>& key,
                          unsigned int& handle)
{
    auto* rowCache = manager.GetCache<Row>();
    return rowCache->AddData(key, rowCache->ComputeHashCode(key), handle);
}

// A register a test shader declares: register, usage, channel mask, interpolation mode (pixel
// inputs) and usage index.
struct DeclaredRegister
{
    unsigned int reg;
    unsigned int usage;
    unsigned int mask = GHAL3D::SHADER_MASK_XYZW;
    unsigned int mode = GHAL3D::SHADER_INTERPOLATION_MODE_DEFAULT;
    unsigned int usageIndex = 0;
};

class KernelSelectionFixture : public ::testing::Test
{
protected:
    explicit KernelSelectionFixture(unsigned int family = 7, unsigned int driverModel = 1)
        : h(family, driverModel)
    {
    }

    void SetUp() override
    {
        UseTestIndirectStateManager(h.doubles);
        ASSERT_EQ(h.Create(), 1u);
        ASSERT_EQ(KernelSelectionProbe::Make(h.StateProcessor(), cache), 1u);
        // The front end's default interpolation: colours and texture coordinates smooth.
        Ctx().Gen4.DefaultColorInterpolationMode = GHAL3D::SHADER_INTERPOLATION_MODE_SMOOTH;
        Ctx().Gen4.DefaultTextureCoordinateInterpolationMode =
            GHAL3D::SHADER_INTERPOLATION_MODE_SMOOTH;
    }
    void TearDown() override
    {
        GHAL3D::DeleteObject(cache);
        EXPECT_EQ(h.ghal.BadReleases(), 0u);
    }

    GHAL3D::CGen4PrivateStateProcessor& SP() const { return *h.StateProcessor(); }
    GHAL3D::SGen4StateProcessorContext& Ctx() const { return *SP().Gen4StateProcessorContext(); }
    unsigned int* Handles() const { return cache->m_CurrentKernelProgramHandles; }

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
    // Bound vertex element i, and the highest index the element derivation fed.
    void Element(unsigned int i, unsigned int usage, bool bound = true, unsigned int index = 0)
    {
        Ctx().Public.vertexElements[i] =
            GHAL3D::SVertexElement{static_cast<GHAL3D::SHADER_USAGE>(usage),
                                   index,
                                   static_cast<GHAL3D::SURFACE_FORMAT>(0),
                                   0,
                                   0,
                                   bound};
    }
    void HighestElement(unsigned int i) { Ctx().Public.vertexElementResultWords[1] = i; }

    template <class Shader>
    static void DeclareOutputs(Shader& s, std::initializer_list<DeclaredRegister> regs)
    {
        for (const DeclaredRegister& r : regs)
        {
            s.DeclareOutput(r.reg, static_cast<GHAL3D::SHADER_USAGE>(r.usage), r.usageIndex,
                            static_cast<GHAL3D::SHADER_MASK>(r.mask));
        }
    }
    // A vertex shader writing a constant into each of the outputs, so that the vertex program
    // compiles it.
    unsigned int BindVertexShader(std::initializer_list<DeclaredRegister> outputs)
    {
        namespace ir = gfxtest::ir;
        GHAL3D::CVertexShader* shader = nullptr;
        EXPECT_EQ(GHAL3D::CVertexShader::Create(GHAL3D::SHADER_VERSION_1, shader), 1u);
        DeclareOutputs(*shader, outputs);
        shader->DeclareTemporaryRegisters(1);
        ir::Program program = {ir::Mov(ir::DR(0), ir::ImmF4(0.25f, 0.5f, 0.75f, 1.0f))};
        for (const DeclaredRegister& r : outputs)
        {
            program.push_back(ir::Mov(ir::DOut(r.reg, r.mask), ir::R(0)));
        }
        EXPECT_EQ(AppendProgram(*shader, program), 1u);
        const unsigned int handle = SP().CreateVertexShader(shader);
        GHAL3D::CVertexShader::Delete(shader);
        EXPECT_TRUE(SP().SetVertexShader(handle));
        return handle;
    }
    unsigned int BindGeometryShader(unsigned int outputTopology,
                                    std::initializer_list<DeclaredRegister> outputs = {})
    {
        GHAL3D::CGeometryShader* shader = nullptr;
        EXPECT_EQ(GHAL3D::CGeometryShader::Create(GHAL3D::SHADER_VERSION_1, shader), 1u);
        DeclareOutputs(*shader, outputs);
        shader->DeclareOutputTopology(static_cast<GHAL3D::PRIMITIVE_TOPOLOGY_TYPE>(outputTopology));
        const unsigned int handle = SP().CreateGeometryShader(shader);
        GHAL3D::CGeometryShader::Delete(shader);
        EXPECT_TRUE(SP().SetGeometryShader(handle));
        return handle;
    }
    // A pixel shader with the inputs and sampler slots writing colour output 0 (the first
    // input, or a constant without inputs), so that the pixel program compiles it; `edit` may
    // declare more first.
    template <class Edit>
    unsigned int BindPixelShader(std::initializer_list<DeclaredRegister> inputs,
                                 std::initializer_list<unsigned int> samplers, Edit edit)
    {
        namespace ir = gfxtest::ir;
        GHAL3D::CPixelShader* shader = nullptr;
        EXPECT_EQ(GHAL3D::CPixelShader::Create(GHAL3D::SHADER_VERSION_1, shader), 1u);
        for (const DeclaredRegister& r : inputs)
        {
            shader->DeclareInput(r.reg, static_cast<GHAL3D::SHADER_USAGE>(r.usage), r.usageIndex,
                                 static_cast<GHAL3D::SHADER_MASK>(r.mask),
                                 static_cast<GHAL3D::SHADER_INTERPOLATION_MODE>(r.mode));
        }
        for (unsigned int slot : samplers)
        {
            shader->DeclareSampler(slot);
        }
        shader->DeclareOutput(0, GHAL3D::SHADER_USAGE_COLOR, 0, GHAL3D::SHADER_MASK_XYZW);
        edit(*shader);
        shader->DeclareTemporaryRegisters(1);
        const ir::SOperand colour =
            inputs.size() != 0 ? ir::In(inputs.begin()->reg) : ir::ImmF4(0.25f, 0.5f, 0.75f, 1.0f);
        EXPECT_EQ(
            AppendProgram(*shader, {ir::Mov(ir::DR(0), colour), ir::Mov(ir::DOut(0), ir::R(0))}),
            1u);
        const unsigned int handle = SP().CreatePixelShader(shader);
        GHAL3D::CPixelShader::Delete(shader);
        EXPECT_TRUE(SP().SetPixelShader(handle));
        return handle;
    }
    unsigned int BindPixelShader(std::initializer_list<DeclaredRegister> inputs = {},
                                 std::initializer_list<unsigned int> samplers = {})
    {
        return BindPixelShader(inputs, samplers, [](GHAL3D::CPixelShader&) {});
    }
    // A pixel-stage sampler with chroma keying and colour-space conversion as given.
    void BindSampler(unsigned int slot, bool chromaKey, unsigned int chromaMode, bool conversion,
                     unsigned int conversionMode)
    {
        GHAL3D::CSamplerState* sampler = nullptr;
        ASSERT_EQ(
            GHAL3D::CSamplerState::Create(static_cast<GHAL3D::SAMPLER_STATE_TYPE>(0), sampler), 1u);
        sampler->SetChromaKeyEnable(chromaKey);
        sampler->SetChromaKeyMode(static_cast<GHAL3D::SAMPLER_CHROMAKEY_MODE>(chromaMode));
        sampler->SetColorSpaceConversionEnable(conversion);
        sampler->SetColorSpaceConversionMode(
            static_cast<GHAL3D::SAMPLER_COLOR_SPACE_CONVERSION_MODE>(conversionMode));
        const unsigned int handle = SP().CreateSamplerState(sampler);
        GHAL3D::DeleteObject(sampler);
        ASSERT_TRUE(SP().SetSamplerState(handle, static_cast<GHAL3D::SHADER_TYPE>(4), slot));
    }

    // The keys the builders make of the current state, from zero.
    GHAL3D::SGen4PixelShaderKernelProgramCacheKey PixelKey(GHAL3D::RETVAL* result = nullptr) const
    {
        GHAL3D::SGen4PixelShaderKernelProgramCacheKey key{};
        const GHAL3D::RETVAL r = cache->BuildPixelShaderKernelProgramKey(Ctx(), key);
        if (result != nullptr)
        {
            *result = r;
        }
        return key;
    }
    GHAL3D::SGen4VertexShaderKernelProgramCacheKey VertexKey() const
    {
        GHAL3D::SGen4VertexShaderKernelProgramCacheKey key{};
        cache->BuildVertexShaderKernelProgramKey(Ctx(), key);
        return key;
    }
    GHAL3D::SGen4GeometryShaderKernelProgramCacheKey GeometryKey() const
    {
        GHAL3D::SGen4GeometryShaderKernelProgramCacheKey key{};
        cache->BuildGeometryShaderKernelProgramKey(Ctx(), key);
        return key;
    }
    GHAL3D::SGen4SetupKernelProgramCacheKey SetupKey() const
    {
        GHAL3D::SGen4SetupKernelProgramCacheKey key{};
        cache->BuildSetupKernelProgramKey(Ctx(), key);
        return key;
    }
    GHAL3D::SGen4ClipperKernelProgramCacheKey ClipperKey() const
    {
        GHAL3D::SGen4ClipperKernelProgramCacheKey key{};
        cache->BuildClipperKernelProgramKey(Ctx(), key);
        return key;
    }

    Gen4StateProcessorHarness h;
    StateCacheEntryScript script;
    KernelCompileScript compile;
    KernelSelectionProbe* cache = nullptr;
};
} // namespace gfxtest
