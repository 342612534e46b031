// Tests of kernel-program selection at pipeline binding: which units get a kernel and in which
// order, the shared lookup flow of the five getters (clean dirty bits, lost entries, failures),
// the constant-buffer regions of the chosen kernels, the memory reaction of a failed binding,
// allocation failure, and a binding whose setup and clipper kernels the landed programs
// compile from the keys built here.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "support/AllocFailure.h"
#include "GHAL3D/gen4/kernels/SetupTestSupport.h"
#include "support/KernelSelectionFixture.h"

using namespace GHAL3D;

namespace
{
using gfxtest::DeclaredRegister;

constexpr unsigned int VS = GEN4_KERNEL_PROGRAM_VERTEX_SHADER;
constexpr unsigned int GS = GEN4_KERNEL_PROGRAM_GEOMETRY_SHADER;
constexpr unsigned int CLIP = GEN4_KERNEL_PROGRAM_CLIPPER;
constexpr unsigned int SETUP = GEN4_KERNEL_PROGRAM_SETUP;
constexpr unsigned int PS = GEN4_KERNEL_PROGRAM_PIXEL_SHADER;

// The read lengths and compile log these tests follow are scripted on vertex, pixel and
// geometry program doubles.
class KernelSelection : public gfxtest::KernelSelectionFixture
{
protected:
    gfxtest::ScriptedShaderKernelCompilers scripted;
    gfxtest::ScopedGeometryKernelCompilerDouble geometryDouble;

    void SetUp() override
    {
        KernelSelectionFixture::SetUp();
        BindVertexShader({{0, SHADER_USAGE_POSITION}, {1, SHADER_USAGE_COLOR}});
        BindPixelShader({{0, SHADER_USAGE_COLOR}});
    }
    // Every unit runs a kernel.
    void AllUnits()
    {
        Units({GEN4_UNIT_ENABLE_VS_KERNEL_NEEDED, GEN4_UNIT_ENABLE_VS_BOUND,
               GEN4_UNIT_ENABLE_GS_NEEDED, GEN4_UNIT_ENABLE_CLIP_NEEDED, GEN4_UNIT_ENABLE_SF_NEEDED,
               GEN4_UNIT_ENABLE_WM_BOUND});
    }
    std::vector<unsigned int> CompiledRows() const
    {
        std::vector<unsigned int> rows;
        for (const gfxtest::KernelCompilation& c : compile.compiled)
        {
            rows.push_back(c.row);
        }
        return rows;
    }
    std::vector<unsigned int> CurrentHandles() const
    {
        return std::vector<unsigned int>(Handles(), Handles() + 5);
    }
    std::vector<unsigned int> Regions() const
    {
        std::vector<unsigned int> r;
        for (unsigned int stage = 0; stage < GEN4_CONSTANT_BUFFER_STAGE_COUNT; ++stage)
        {
            const SGen4ConstantBufferRegion region =
                cache->GetConstantBufferRegion(static_cast<GEN4_CONSTANT_BUFFER_STAGE>(stage));
            r.push_back(region.Start);
            r.push_back(region.Length);
        }
        return r;
    }
    gfxtest::StateProcessorStreamDouble& Stream() const { return h.Stream(); }
    gfxtest::TestIndirectStateMemoryManager& Manager() const
    {
        return *static_cast<gfxtest::TestIndirectStateMemoryManager*>(
            cache->IndirectStateMemoryManager());
    }
};

TEST_F(KernelSelection, OnlyThePixelShaderAndPixelPathGiveThePixelShaderAndSetupKernels)
{
    for (unsigned int kind = 0; kind < 5; ++kind)
    {
        Handles()[kind] = 77;
    }
    Units({GEN4_UNIT_ENABLE_WM_BOUND, GEN4_UNIT_ENABLE_SF_NEEDED});
    EXPECT_EQ(cache->GetKernelPrograms(), 1u);
    EXPECT_NE(Handles()[PS], 0u);
    EXPECT_NE(Handles()[PS], 77u);
    EXPECT_NE(Handles()[SETUP], 0u);
    EXPECT_NE(Handles()[SETUP], 77u);
    EXPECT_EQ(Handles()[GS], 0u);
    EXPECT_EQ(Handles()[CLIP], 0u);
    EXPECT_EQ(Handles()[VS], 0u);
    EXPECT_EQ(CompiledRows(), (std::vector<unsigned int>{21}));
    EXPECT_EQ(cache->SetupKernelProgramCache()->GetEntryCount(), 1u);
}

TEST_F(KernelSelection, ThePixelShaderComesFirstAndTheSetupKernelFlagMovesTheGeometryShader)
{
    AllUnits();
    EXPECT_EQ(cache->GetKernelPrograms(), 1u);
    // The shader kernels in this order; the setup and clipper kernels between them.
    EXPECT_EQ(CompiledRows(), (std::vector<unsigned int>{21, 18, 17}));
    for (unsigned int kind = 0; kind < 5; ++kind)
    {
        EXPECT_NE(Handles()[kind], 0u) << kind;
    }

    // A state processor with a setup kernel of its own: the geometry shader before the setup
    // kernel, and the setup kernel also without the pixel path.
    compile.compiled.clear();
    Ctx().Gen4.SetupKernelPresent = 1;
    Units({GEN4_UNIT_ENABLE_GS_NEEDED, GEN4_UNIT_ENABLE_WM_BOUND, GEN4_UNIT_ENABLE_CLIP_NEEDED});
    // The geometry-shader key carries the flag and is new; the setup key is all zero, which
    // names no attribute the setup program could set up, so the binding stops there.
    EXPECT_EQ(cache->GetKernelPrograms(), 2u);
    EXPECT_EQ(CompiledRows(), (std::vector<unsigned int>{18}));
    EXPECT_EQ(cache->SetupKernelProgramCache()->GetEntryCount(), 1u);
    EXPECT_EQ(Handles()[SETUP], 0u);
}

TEST_F(KernelSelection, TheRegionsFollowTheReadLengthsOfTheChosenKernels)
{
    compile.readLength[17 - 17] = 1;
    compile.readLength[18 - 17] = 5; // not chosen
    compile.readLength[21 - 17] = 3;
    Units(
        {GEN4_UNIT_ENABLE_VS_KERNEL_NEEDED, GEN4_UNIT_ENABLE_SF_NEEDED, GEN4_UNIT_ENABLE_WM_BOUND});
    EXPECT_EQ(cache->GetKernelPrograms(), 1u);
    // The setup kernel reports the read length it was compiled with.
    ASSERT_NE(cache->SetupKernelProgram(), nullptr);
    const unsigned int setup = cache->SetupKernelProgram()->GetConstantURBEntryReadLength();
    EXPECT_EQ(Regions(), (std::vector<unsigned int>{0, 1, 1, 0, 1, 0, 1, setup, 1 + setup, 3}));
}

TEST_F(KernelSelection, AFailingPixelShaderGetterLeavesTheOtherUnitsAndTheRegions)
{
    compile.readLength[17 - 17] = 2;
    compile.readLength[21 - 17] = 1;
    AllUnits();
    ASSERT_EQ(cache->GetKernelPrograms(), 1u);
    std::vector<unsigned int> before = CurrentHandles();
    const std::vector<unsigned int> regions = Regions();

    // A new pixel-shader state whose kernel cannot be made, and no more units at all.
    Ctx().Gen4.FogEnable = 1;
    script.initializeResult = RETVAL_OUT_OF_SYSTEM_MEMORY;
    Units({GEN4_UNIT_ENABLE_WM_BOUND});
    EXPECT_EQ(cache->GetKernelPrograms(), 8u);
    before[PS] = 0;
    EXPECT_EQ(CurrentHandles(), before);
    EXPECT_EQ(Regions(), regions);
    EXPECT_EQ(cache->leastRecentlyUsedFrees, 0u);
    EXPECT_EQ(Stream().freeGeneralStateCalls, 0u);

    // A failing setup getter skips the clipper, which keeps its handle.
    script.initializeResult = RETVAL_SUCCESS;
    ASSERT_EQ(cache->GetKernelPrograms(), 1u);
    AllUnits();
    Ctx().Gen4.TwoSidedColorEnable = 1; // a new setup key, whose entry cannot be made
    const unsigned int clipper = Handles()[CLIP];
    const unsigned int vertex = Handles()[VS];
    gfxtest::AllocFailurePoint setupEntry(1);
    setupEntry.Arm();
    EXPECT_EQ(cache->GetKernelPrograms(), 8u);
    EXPECT_TRUE(setupEntry.Disarm());
    EXPECT_EQ(Handles()[SETUP], 0u);
    EXPECT_EQ(Handles()[CLIP], clipper);
    EXPECT_EQ(Handles()[VS], vertex);
}

TEST_F(KernelSelection, ACleanDirtyBitKeepsTheHandleAndOnlyRevalidatesItsEntry)
{
    AllUnits();
    ASSERT_EQ(cache->GetKernelPrograms(), 1u);
    const std::vector<unsigned int> handles = CurrentHandles();
    compile.compiled.clear();

    // A changed state is not looked at while the bits are clear: no key is built.
    Ctx().Gen4.BindPipelineDirtyFlags = 0;
    Ctx().Gen4.FogEnable = 1;
    cache->Working<21>().PixelShaderHandle = 0x5A5A5A5A;
    EXPECT_EQ(cache->GetKernelPrograms(), 1u);
    EXPECT_EQ(CurrentHandles(), handles);
    EXPECT_TRUE(compile.compiled.empty());
    EXPECT_EQ(cache->Working<21>().PixelShaderHandle, 0x5A5A5A5Au);
    EXPECT_EQ(script.reallocations, 0u);

    // A lost entry is placed again, and its result is the getter's.
    const CGen4VertexShaderKernelProgramCacheData* vertexEntry =
        cache->VertexShaderKernelProgramCache()->GetData(handles[VS]);
    ASSERT_NE(vertexEntry, nullptr);
    gfxtest::TestIndirectStateMemoryManager& manager = Manager();
    manager.reallocateAnew = true;
    ASSERT_EQ(manager.SetIndirectStateLost(INDIRECT_STATE_TYPE_GENERAL), 1u);
    ASSERT_TRUE(vertexEntry->IsLost());
    manager.reallocateResult = RETVAL_HEAP_FULL;
    unsigned int handle = handles[VS];
    EXPECT_EQ(cache->GetVertexShaderKernelProgram(handle), RETVAL_HEAP_FULL);
    EXPECT_EQ(handle, handles[VS]);
    EXPECT_EQ(manager.reallocations, 1u);
    manager.reallocateResult = RETVAL_SUCCESS;
    EXPECT_EQ(cache->GetVertexShaderKernelProgram(handle), 1u);
    EXPECT_EQ(manager.reallocations, 2u);
    EXPECT_FALSE(vertexEntry->IsLost());
    EXPECT_EQ(cache->GetVertexShaderKernelProgram(handle), 1u);
    EXPECT_EQ(manager.reallocations, 2u);
}

TEST_F(KernelSelection, EqualStatesShareTheirKernelsAndADirtyBitAloneCompilesNothingNew)
{
    AllUnits();
    ASSERT_EQ(cache->GetKernelPrograms(), 1u);
    const std::vector<unsigned int> handles = CurrentHandles();
    compile.compiled.clear();
    Ctx().Gen4.BindPipelineDirtyFlags = g_cInitGen4BindPipelineDirtyFlags;
    EXPECT_EQ(cache->GetKernelPrograms(), 1u);
    EXPECT_EQ(CurrentHandles(), handles);
    EXPECT_TRUE(compile.compiled.empty());
    EXPECT_EQ(cache->PixelShaderKernelProgramCache()->GetEntryCount(), 1u);
}

struct MemoryReactionCase
{
    RETVAL placement;
    unsigned int leastRecentlyUsedFrees;
    unsigned int generalStateFrees;
};

TEST_F(KernelSelection, AMemoryFailureFreesPipelinesAndForAFullHeapGeneralStateMemory)
{
    const MemoryReactionCase cases[] = {
        {RETVAL_STATE_CACHE_FULL, 1, 0},
        {RETVAL_HEAP_FULL, 1, 1},
        {RETVAL_HEAP_FULL | 0x20000u, 1, 1},
        {RETVAL_OUT_OF_SYSTEM_MEMORY, 0, 0},
        {RETVAL_FAILED, 0, 0},
    };
    unsigned int fog = 0;
    for (const MemoryReactionCase& c : cases)
    {
        SCOPED_TRACE(c.placement);
        cache->leastRecentlyUsedFrees = 0;
        Stream().freeGeneralStateCalls = 0;
        Ctx().Gen4.BindPipelineDirtyFlags = g_cInitGen4BindPipelineDirtyFlags;
        // A new pixel-shader key each time.
        Ctx().Gen4.FogFunction = 1 + fog % 3;
        Ctx().Gen4.FogSource = fog / 3;
        Ctx().Gen4.FogEnable = 1;
        ++fog;
        Units({GEN4_UNIT_ENABLE_WM_BOUND, GEN4_UNIT_ENABLE_SF_NEEDED});
        Manager().failAllocations = true;
        Manager().allocateResult = c.placement;
        EXPECT_EQ(cache->GetKernelPrograms(), c.placement);
        Manager().failAllocations = false;
        EXPECT_EQ(Handles()[PS], 0u);
        EXPECT_EQ(cache->leastRecentlyUsedFrees, c.leastRecentlyUsedFrees);
        EXPECT_EQ(Stream().freeGeneralStateCalls, c.generalStateFrees);
    }
}

// Inserts the key into the row's cache: the new entry's handle.
template <unsigned int Row>
unsigned int InsertInto(gfxtest::KernelSelectionProbe& p,
                        const typename CGen4StateProcessorCache::Key<Row>& key)
{
    unsigned int handle = 0;
    EXPECT_EQ(gfxtest::AddToCache<Row>(p, key, handle), 1u) << Row;
    return handle;
}

TEST_F(KernelSelection, TheCurrentKernelProgramsAreTheDataOfTheCurrentEntries)
{
    compile.readLength[17 - 17] = 2;
    compile.readLength[21 - 17] = 4;
    gfxtest::KernelSelectionProbe* p = cache;
    for (unsigned int kind = 0; kind < GEN4_KERNEL_PROGRAM_KIND_COUNT; ++kind)
    {
        p->m_CurrentKernelProgramHandles[kind] = 0;
    }
    EXPECT_EQ(p->VertexShaderKernelProgram(), nullptr);
    EXPECT_EQ(p->SetupKernelProgram(), nullptr);
    EXPECT_EQ(p->SystemInstructionKernelProgram(), nullptr);
    // No current kernels: every region starts at 0 with length 0.
    EXPECT_EQ(p->GetConstantBufferRegions(), 1u);
    EXPECT_EQ(Regions(), std::vector<unsigned int>(10, 0));
    EXPECT_EQ(p->GetConstantBufferSize(), 0u);

    auto current = [&](GEN4_KERNEL_PROGRAM_KIND kind, unsigned int handle)
    { p->m_CurrentKernelProgramHandles[kind] = handle; };
    unsigned int h = InsertInto<17>(*p, VertexKey());
    // A failed compile leaves no entry: each row stops the test rather than read through it.
    ASSERT_NE(p->GetCache<17>()->GetData(h), nullptr);
    const CGen4KernelProgram* vs = p->GetCache<17>()->GetData(h)->GetData();
    current(GEN4_KERNEL_PROGRAM_VERTEX_SHADER, h);
    h = InsertInto<18>(*p, GeometryKey());
    ASSERT_NE(p->GetCache<18>()->GetData(h), nullptr);
    const CGen4KernelProgram* gs = p->GetCache<18>()->GetData(h)->GetData();
    current(GEN4_KERNEL_PROGRAM_GEOMETRY_SHADER, h);
    h = InsertInto<19>(*p, ClipperKey());
    ASSERT_NE(p->GetCache<19>()->GetData(h), nullptr);
    const CGen4ClipperKernelProgram* clip = p->GetCache<19>()->GetData(h)->GetData();
    current(GEN4_KERNEL_PROGRAM_CLIPPER, h);
    h = InsertInto<20>(*p, gfxtest::CompilableSetupKey());
    ASSERT_NE(p->GetCache<20>()->GetData(h), nullptr);
    const CGen4SetupKernelProgram* setup = p->GetCache<20>()->GetData(h)->GetData();
    current(GEN4_KERNEL_PROGRAM_SETUP, h);
    SGen4PixelShaderKernelProgramCacheKey pixelKey{};
    pixelKey.PixelShaderHandle = 1;
    InsertInto<21>(*p, pixelKey);
    pixelKey.PixelShaderHandle = 2;
    h = InsertInto<21>(*p, pixelKey);
    const CGen4KernelProgram* ps = p->GetCache<21>()->GetData(h)->GetData();
    current(GEN4_KERNEL_PROGRAM_PIXEL_SHADER, h);
    h = InsertInto<23>(*p, SGen4SystemInstructionKernelProgramCacheKey{GEN4_SIP_HANDLE_MASK_STACK});
    const CGen4KernelProgram* sip = p->GetCache<23>()->GetData(h)->GetData();
    current(GEN4_KERNEL_PROGRAM_SYSTEM_INSTRUCTION, h);
    for (const CGen4KernelProgram* program : {vs, gs, ps, sip})
    {
        ASSERT_NE(program, nullptr);
    }
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(setup, nullptr);

    EXPECT_EQ(p->VertexShaderKernelProgram(), vs);
    EXPECT_EQ(p->GeometryShaderKernelProgram(), gs);
    EXPECT_EQ(p->ClipperKernelProgram(), clip);
    EXPECT_EQ(p->SetupKernelProgram(), setup);
    EXPECT_EQ(p->PixelShaderKernelProgram(), ps);
    EXPECT_EQ(p->SystemInstructionKernelProgram(), sip);
    // The same programs through the base, as the state processor asks for them.
    const CStateProcessorCache& base = *p;
    EXPECT_EQ(base.VertexShaderKernelProgram(), vs);
    EXPECT_EQ(base.GeometryShaderKernelProgram(), gs);
    EXPECT_EQ(base.ClipperKernelProgram(), clip);
    EXPECT_EQ(base.SetupKernelProgram(), setup);
    EXPECT_EQ(base.PixelShaderKernelProgram(), ps);

    // The clipper and setup kernels report the read lengths they were compiled with.
    const unsigned int c = clip->GetConstantURBEntryReadLength();
    const unsigned int s = setup->GetConstantURBEntryReadLength();
    EXPECT_EQ(p->GetConstantBufferRegions(), 1u);
    EXPECT_EQ(Regions(), (std::vector<unsigned int>{0, 2, 2, 0, 2, c, 2 + c, s, 2 + c + s, 4}));
    EXPECT_EQ(p->GetConstantBufferSize(), 6u + c + s);

    // A handle whose entry is gone gives no program.
    p->GetCache<21>()->FreeData(p->m_CurrentKernelProgramHandles[GEN4_KERNEL_PROGRAM_PIXEL_SHADER]);
    EXPECT_EQ(p->PixelShaderKernelProgram(), nullptr);
    current(GEN4_KERNEL_PROGRAM_VERTEX_SHADER, 4000);
    EXPECT_EQ(p->VertexShaderKernelProgram(), nullptr);
    EXPECT_EQ(p->GetConstantBufferRegions(), 1u);
    EXPECT_EQ(p->GetConstantBufferRegion(GEN4_CONSTANT_BUFFER_VERTEX_SHADER).Length, 0u);
    EXPECT_EQ(p->GetConstantBufferRegion(GEN4_CONSTANT_BUFFER_CLIPPER).Start, 0u);
    EXPECT_EQ(p->GetConstantBufferRegion(GEN4_CONSTANT_BUFFER_PIXEL_SHADER).Start, c + s);
    EXPECT_EQ(p->GetConstantBufferRegion(GEN4_CONSTANT_BUFFER_PIXEL_SHADER).Length, 0u);
    EXPECT_EQ(p->GetConstantBufferSize(), c + s);
}

TEST_F(KernelSelection, AnUnsupportedPixelShaderStateIsRefusedWithoutALookup)
{
    // Thirty-three attributes: thirty-two inputs and a clip-distance register.
    BindVertexShader({{0, SHADER_USAGE_POSITION}, {1, SHADER_USAGE_CLIP_DISTANCE}});
    GHAL3D::CPixelShader* shader = nullptr;
    ASSERT_EQ(CPixelShader::Create(SHADER_VERSION_1, shader), 1u);
    for (unsigned int r = 0; r < 32; ++r)
    {
        shader->DeclareInput(r, SHADER_USAGE_TEXTURE_COORDINATE, r % 8, SHADER_MASK_XY,
                             SHADER_INTERPOLATION_MODE_SMOOTH);
    }
    const unsigned int handle = SP().CreatePixelShader(shader);
    CPixelShader::Delete(shader);
    ASSERT_TRUE(SP().SetPixelShader(handle));
    Units({GEN4_UNIT_ENABLE_WM_BOUND, GEN4_UNIT_ENABLE_SF_NEEDED});
    Handles()[PS] = 5;
    EXPECT_EQ(cache->GetKernelPrograms(), 2u);
    EXPECT_EQ(Handles()[PS], 0u);
    EXPECT_TRUE(compile.compiled.empty());
    EXPECT_EQ(cache->PixelShaderKernelProgramCache()->GetEntryCount(), 0u);
    EXPECT_EQ(cache->leastRecentlyUsedFrees, 0u);
}

TEST_F(KernelSelection, EveryAllocationFailureOfABindingGivesEightAndLeavesNothing)
{
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            gfxtest::KernelSelectionProbe* fresh = nullptr;
            ASSERT_EQ(gfxtest::KernelSelectionProbe::Make(h.StateProcessor(), fresh), 1u);
            AllUnits();
            Ctx().Gen4.BindPipelineDirtyFlags = g_cInitGen4BindPipelineDirtyFlags;
            p.Arm();
            const RETVAL result = fresh->GetKernelPrograms();
            // Some allocations of the landed kernel programs are optional (a stream works
            // without its free-index queue): such a failure leaves a whole binding.
            if (p.Disarm() && result != 1u)
            {
                EXPECT_EQ(result, 8u) << p.Step();
            }
            else
            {
                EXPECT_EQ(result, 1u);
                for (unsigned int kind = 0; kind < 5; ++kind)
                {
                    EXPECT_NE(fresh->m_CurrentKernelProgramHandles[kind], 0u) << kind;
                }
            }
            DeleteObject(fresh);
        });
}

// The setup and clipper keys built from state here are the ones the landed programs compile.
typedef gfxtest::KernelSelectionFixture LandedFixedFunctionKernels;

TEST_F(LandedFixedFunctionKernels, ABindingCompilesItsSetupAndClipperKernelsFromItsKeys)
{
    BindVertexShader({{0, SHADER_USAGE_POSITION},
                      {1, SHADER_USAGE_COLOR},
                      {2, SHADER_USAGE_TEXTURE_COORDINATE, SHADER_MASK_XY}});
    BindPixelShader(
        {{0, SHADER_USAGE_COLOR, SHADER_MASK_XYZW, SHADER_INTERPOLATION_MODE_SMOOTH},
         {1, SHADER_USAGE_TEXTURE_COORDINATE, SHADER_MASK_XY, SHADER_INTERPOLATION_MODE_SMOOTH}});
    Ctx().Public.primitiveTopology = static_cast<PRIMITIVE_TOPOLOGY_TYPE>(10);
    Units({GEN4_UNIT_ENABLE_VS_KERNEL_NEEDED, GEN4_UNIT_ENABLE_VS_BOUND,
           GEN4_UNIT_ENABLE_CLIP_NEEDED, GEN4_UNIT_ENABLE_SF_NEEDED, GEN4_UNIT_ENABLE_WM_BOUND,
           GEN4_UNIT_ENABLE_PIXEL_PIPE_NEEDED});
    ASSERT_EQ(cache->GetKernelPrograms(), 1u);

    const CGen4SetupKernelProgram* setup = cache->SetupKernelProgram();
    const CGen4ClipperKernelProgram* clipper = cache->ClipperKernelProgram();
    ASSERT_NE(setup, nullptr);
    ASSERT_NE(clipper, nullptr);
    ASSERT_NE(setup->GetProgram(), nullptr);
    ASSERT_NE(clipper->GetProgram(), nullptr);
    EXPECT_GT(setup->GetProgram()->GetUsedSpace(), 0u);
    EXPECT_GT(clipper->GetProgram()->GetUsedSpace(), 0u);
    // They were compiled from the keys the getters built and the caches hold.
    const SGen4SetupKernelProgramCacheKey& setupKey = cache->Working<20>();
    const SGen4ClipperKernelProgramCacheKey& clipperKey = cache->Working<19>();
    EXPECT_EQ(cache->SetupKernelProgramCache()->GetData(Handles()[SETUP])->GetKey(), setupKey);
    EXPECT_EQ(cache->ClipperKernelProgramCache()->GetData(Handles()[CLIP])->GetKey(), clipperKey);
    EXPECT_EQ(setupKey.PreUnitOutput.GetMaxIndex(), 2u);
    EXPECT_EQ(setupKey.PostUnitInput.GetMaxIndex(), 1u);
    EXPECT_EQ(clipperKey.VertexElements.GetCount(), 3u);
    EXPECT_TRUE(clipperKey.NonOrthogonalState.GetHas4DNDC());

    // The same program compiled straight from the key gives the same instructions.
    CGen4SetupKernelProgram* again = nullptr;
    ASSERT_EQ(CGen4SetupKernelProgram::Create(h.ghal.GlobalData(), PLATFORM{10, 7, 7},
                                              SP().HwCaps().Kernel, nullptr, nullptr, nullptr,
                                              &setupKey, nullptr, again),
              1u);
    // The entry's copy carries the 128-byte zero tail behind the instructions.
    EXPECT_EQ(again->GetProgram()->GetUsedSpace() + 128, setup->GetProgram()->GetUsedSpace());
    CGen4SetupKernelProgram::Delete(again);
}
} // namespace
