// The unit-state and pipeline entries: the fields of each record for a table of keys on
// family 7 and family 4 (thread and URB fields, neutral records without a kernel, the
// colour calculator's viewport and statistics, the setup kernel's overrides), the geometry
// record over its compiled kernel on every family, the failures of missing references and
// resolve types, and the pipeline's command, staleness and release.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/state/cache/CGen4StateProcessorCache.h"
#include "support/UnitStateFixture.h"

using namespace GHAL3D;
using gfxtest::Field;
using gfxtest::Made;
using gfxtest::Make;
using gfxtest::UnitStateWorld;

namespace
{
struct ThreadCase
{
    unsigned int family;
    uint32_t threads;
    uint32_t vsField;   // dword 4 bits 31:25
    uint32_t gsField;   // dword 4 bits 29:25 (family 7) or bit 25
    uint32_t clipField; // the same
};

TEST(UnitStateEntries, ThreadFieldsPerFamily)
{
    const ThreadCase cases[] = {
        {7, 0, 0, 0x1F, 0x1F}, // VS clamps 0 to 1; GS and clipper take 0 - 1 unclamped
        {7, 100, 71, 99 & 31, 99 & 31},
        {7, 33, 32, 0, 0},
        {7, 17, 16, 16, 16},
        {4, 100, 15, 1, 1},
        {4, 2, 1, 1, 1},
        {4, 17, 15, 0, 0},
    };
    for (const ThreadCase& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "family " << c.family << " threads " << c.threads);
        UnitStateWorld w(c.family);
        SGen4VertexShaderUnitStateCacheKey vs{};
        vs.KernelHandle = w.CurrentKernel<17>(GEN4_KERNEL_PROGRAM_VERTEX_SHADER, 1);
        vs.ThreadCount = c.threads;
        const Made<2> v = Make<2>(w, vs);
        ASSERT_EQ(v.result, 1u);
        EXPECT_EQ(Field(v.dw[4], 31, 25), c.vsField);

        SGen4GeometryShaderUnitStateCacheKey gs{};
        gs.KernelHandle = w.CurrentKernel<18>(GEN4_KERNEL_PROGRAM_GEOMETRY_SHADER, 2);
        gs.ThreadCount = c.threads;
        const Made<3> g = Make<3>(w, gs);
        ASSERT_EQ(g.result, 1u);
        const unsigned int high = c.family == 7 ? 29 : 25;
        EXPECT_EQ(Field(g.dw[4], high, 25), c.gsField);
        // A geometry record never asks for the system routine; its viewport limit is 15.
        EXPECT_EQ(Field(g.dw[1], 7, 7), 0u);
        EXPECT_EQ(Field(g.dw[6], 3, 0), 15u);

        SGen4ClipperUnitStateCacheKey clip{};
        clip.KernelHandle = w.CurrentKernel<19>(GEN4_KERNEL_PROGRAM_CLIPPER, 3);
        clip.ThreadCount = c.threads;
        const Made<4> k = Make<4>(w, clip);
        ASSERT_EQ(k.result, 1u);
        EXPECT_EQ(Field(k.dw[4], high, 25), c.clipField);
    }
}

TEST(UnitStateEntries, VertexShaderURBEntryCountsSnapOnFamilySevenOnly)
{
    const struct
    {
        unsigned int family;
        uint32_t count;
        uint32_t field;
    } cases[] = {{7, 5, 2}, {7, 8, 2}, {7, 100, 24}, {7, 300, 64}, {4, 5, 5}, {4, 100, 100}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "family " << c.family << " count " << c.count);
        UnitStateWorld w(c.family);
        SGen4VertexShaderUnitStateCacheKey vs{};
        vs.URBEntryCount = c.count;
        vs.URBEntryAllocationSize = 4;
        const Made<2> v = Make<2>(w, vs);
        ASSERT_EQ(v.result, 1u);
        EXPECT_EQ(Field(v.dw[4], 17, 11), c.field);
        EXPECT_EQ(Field(v.dw[4], 23, 19), 3u);
        // No kernel: kernel start, function enable and binding-table count 0; the vertex
        // cache is never disabled in a cached record.
        EXPECT_EQ(Field(v.dw[0], 31, 6), 0u);
        EXPECT_EQ(Field(v.dw[6], 1, 0), 0u);
        EXPECT_EQ(Field(v.dw[1], 25, 18), 0u);
    }
}

TEST(UnitStateEntries, GeometryURBCountIsStoredAsIsOnFamilySeven)
{
    UnitStateWorld w(7);
    SGen4GeometryShaderUnitStateCacheKey gs{};
    gs.KernelHandle = w.CurrentKernel<18>(GEN4_KERNEL_PROGRAM_GEOMETRY_SHADER, 2);
    gs.URBEntryCount = 100;
    gs.URBEntryAllocationSize = 2;
    const Made<3> g = Make<3>(w, gs);
    ASSERT_EQ(g.result, 1u);
    EXPECT_EQ(Field(g.dw[4], 17, 11), 100u);
    EXPECT_EQ(Field(g.dw[4], 23, 19), 1u);
}

// A geometry record built over the world's compiled geometry kernel (the re-emitting shader,
// no stream output) on each family: it starts its threads at the placed kernel and takes the
// kernel's register blocks (16 registers each, less one), vertex read location, payload start
// and binding-table count; without a stream output there is no stream-index payload, and
// family 7 writes no post-increment enable.
TEST(UnitStateEntries, GeometryRecordTakesItsCompiledKernelsFacts)
{
    for (unsigned int family : {3u, 4u, 6u, 7u})
    {
        SCOPED_TRACE(family);
        UnitStateWorld w(family);
        SGen4GeometryShaderUnitStateCacheKey gs{};
        gs.KernelHandle = w.CurrentKernel<18>(GEN4_KERNEL_PROGRAM_GEOMETRY_SHADER, 2);
        gs.ThreadCount = 4;
        const CGen4GeometryShaderKernelProgram* kernel =
            w.cache->GeometryShaderKernelProgramCache()->GetData(gs.KernelHandle)->GetData();
        ASSERT_NE(kernel, nullptr);
        ASSERT_NE(kernel->GetProgram(), nullptr);
        EXPECT_GT(kernel->GetProgram()->GetUsedSpace(), 0u);
        EXPECT_FALSE(kernel->GetSVBIPayloadEnable());
        const unsigned int registers = kernel->GetGRFRegisterCount();
        ASSERT_GT(registers, 0u);
        ASSERT_GT(kernel->GetURBEntryReadLength(), 0u);
        const Made<3> g = Make<3>(w, gs);
        ASSERT_EQ(g.result, 1u);
        const uint32_t start = w.AddressOf<18>(gs.KernelHandle);
        EXPECT_NE(start, 0u);
        EXPECT_EQ(Field(g.dw[0], 31, 6), start >> 6);
        EXPECT_EQ(Field(g.dw[0], 3, 1), (registers + 15) / 16 - 1);
        EXPECT_EQ(Field(g.dw[3], 9, 4), kernel->GetURBEntryReadOffset());
        EXPECT_EQ(Field(g.dw[3], 16, 11), kernel->GetURBEntryReadLength());
        EXPECT_EQ(Field(g.dw[3], 3, 0), kernel->GetURBPayloadStartRegister());
        EXPECT_EQ(Field(g.dw[1], 25, 18), kernel->GetBindingTableEntryCount());
        if (family == 7)
        {
            EXPECT_EQ(Field(g.dw[6], 27, 27), 0u);
        }
    }
}

// Records without a kernel, written by hand from the neutral values.
TEST(UnitStateEntries, NeutralRecordsWithoutAKernel)
{
    for (unsigned int family : {7u, 4u})
    {
        SCOPED_TRACE(family);
        UnitStateWorld w(family);
        SGen4ClipperUnitStateCacheKey clip{};
        clip.URBEntryCount = 6;
        clip.URBEntryAllocationSize = 3;
        clip.ClipperStatisticsFlag = 1;
        const Made<4> k = Make<4>(w, clip);
        ASSERT_EQ(k.result, 1u);
        ASSERT_EQ(k.dw.size(), 11u);
        EXPECT_EQ(Field(k.dw[0], 31, 6), 0u);
        EXPECT_EQ(Field(k.dw[0], 3, 1), 0u);       // one register block
        EXPECT_EQ(Field(k.dw[1], 25, 18), 0u);     // no binding-table entries
        EXPECT_EQ(Field(k.dw[3], 30, 4), 1u << 7); // only a vertex read length of 1
        EXPECT_EQ(Field(k.dw[4], 10, 9), 0u);      // statistics off whatever the key says
        EXPECT_EQ(Field(k.dw[4], 17, 11), 6u);
        EXPECT_EQ(Field(k.dw[4], 23, 19), 2u);
        EXPECT_EQ(Field(k.dw[4], family == 7 ? 29 : 25, 25), 0u); // one thread
        EXPECT_EQ(Field(k.dw[5], 15, 13), 3u);
        EXPECT_EQ(Field(k.dw[6], 31, 5), 0u); // no viewports

        SGen4StripsFansUnitStateCacheKey sf{};
        sf.StatisticsFlag = 1;
        sf.ThreadCount = 100;
        const Made<5> s = Make<5>(w, sf);
        ASSERT_EQ(s.result, 1u);
        ASSERT_EQ(s.dw.size(), 8u);
        EXPECT_EQ(Field(s.dw[3], 30, 0), 1u << 11); // vertex read length 1
        EXPECT_EQ(Field(s.dw[4], 10, 10), 0u);
        EXPECT_EQ(Field(s.dw[4], 18, 11), 1u);
        EXPECT_EQ(Field(s.dw[4], 24, 19), 0u);
        EXPECT_EQ(Field(s.dw[4], 30, 25), 0u);

        SGen4WindowerUnitStateCacheKey wm{};
        wm.StatisticsFlag = 1;
        const Made<6> m = Make<6>(w, wm);
        ASSERT_EQ(m.result, 1u);
        ASSERT_EQ(m.dw.size(), 11u);
        EXPECT_EQ(Field(m.dw[5], 2, 0), 2u);   // 16-pixel dispatch only
        EXPECT_EQ(Field(m.dw[5], 19, 19), 0u); // no thread dispatch
        EXPECT_EQ(Field(m.dw[5], 31, 25), 0u);
        EXPECT_EQ(Field(m.dw[1], 13, 8), 1u);
        EXPECT_EQ(Field(m.dw[3], 17, 4), (1u << 7)); // setup read 0, length 1
        EXPECT_EQ(Field(m.dw[4], 0, 0), 1u);
        EXPECT_EQ(Field(m.dw[0], 3, 1), 0u);
        if (family == 7)
        {
            // Four kernel slots take one register block each.
            EXPECT_EQ(Field(m.dw[8], 3, 1), 0u);
            EXPECT_EQ(Field(m.dw[9], 3, 1), 0u);
            EXPECT_EQ(Field(m.dw[10], 3, 1), 0u);
        }
    }
}

TEST(UnitStateEntries, StripsFansClampsAndSetupKernelOverrides)
{
    for (unsigned int family : {7u, 4u})
    {
        SCOPED_TRACE(family);
        UnitStateWorld w(family);
        SGen4StripsFansUnitStateCacheKey sf{};
        sf.KernelHandle = w.CurrentKernel<20>(GEN4_KERNEL_PROGRAM_SETUP, 4);
        sf.ThreadCount = 100;
        sf.VertexURBEntryReadOffset = 70;
        sf.SetupKernelFlag = 1;
        w.Ctx().Hardware.StripsFansUnit.DW[5] |= 1u << 1;
        w.Ctx().Hardware.StripsFansUnit.DW[6] |= (1u << 28) | (1u << 17);
        const Made<5> s = Make<5>(w, sf);
        ASSERT_EQ(s.result, 1u);
        EXPECT_EQ(Field(s.dw[4], 30, 25), family == 7 ? 47u : 23u);
        EXPECT_EQ(Field(s.dw[3], 9, 4), 63u);
        EXPECT_EQ(Field(s.dw[3], 16, 11), 1u); // the kernel's read length 0 gives 1
        EXPECT_EQ(Field(s.dw[1], 31, 31), 1u);
        EXPECT_EQ(Field(s.dw[5], 1, 1), 0u);
        EXPECT_EQ(Field(s.dw[6], 28, 28), 0u);
        EXPECT_EQ(Field(s.dw[6], 17, 17), 0u);
        EXPECT_EQ(Field(s.dw[7], 11, 0), (1u << 11) | 16u);
        // The image keeps its own bits.
        EXPECT_EQ(Field(w.Ctx().Hardware.StripsFansUnit.DW[6], 17, 17), 1u);
    }
}

TEST(UnitStateEntries, WindowerThreadsAndResolveTypes)
{
    const struct
    {
        unsigned int family;
        uint32_t threads;
        uint32_t field;
    } threads[] = {{7, 500, 71}, {3, 500, 31}, {7, 0, 0}};
    for (const auto& c : threads)
    {
        SCOPED_TRACE(::testing::Message() << "family " << c.family << " threads " << c.threads);
        UnitStateWorld w(c.family);
        w.BindPixelShader();
        SGen4WindowerUnitStateCacheKey wm{};
        wm.KernelHandle = w.CurrentKernel<21>(GEN4_KERNEL_PROGRAM_PIXEL_SHADER, 5);
        wm.ThreadCount = c.threads;
        const Made<6> m = Make<6>(w, wm);
        ASSERT_EQ(m.result, 1u);
        EXPECT_EQ(Field(m.dw[5], 31, 25), c.field);
    }
    const struct
    {
        uint32_t type;
        RETVAL result;
        uint32_t bits; // dword 5 bits 9:8
    } resolves[] = {{1, 1, 1}, {2, 1, 2}, {3, 2, 0}};
    for (const auto& c : resolves)
    {
        SCOPED_TRACE(c.type);
        UnitStateWorld w(7);
        SGen4WindowerUnitStateCacheKey wm{};
        wm.DepthBufferResolveEnable = 1;
        wm.DepthBufferResolveType = c.type;
        const Made<6> m = Make<6>(w, wm);
        EXPECT_EQ(m.result, c.result);
        if (c.result == 1u)
        {
            EXPECT_EQ(Field(m.dw[5], 9, 8), c.bits);
        }
        else
        {
            EXPECT_EQ(m.handle, 0u);
        }
    }
}

TEST(UnitStateEntries, ColorCalculatorViewportOverwritesDwordFourAndStatisticsSplitEntries)
{
    UnitStateWorld w(7);
    w.Ctx().Hardware.ColorCalculatorUnit.DW[4] = 0x12345660;
    SGen4ColorCalculatorUnitStateCacheKey cc{};
    const Made<7> off = Make<7>(w, cc);
    ASSERT_EQ(off.result, 1u);
    EXPECT_EQ(off.dw[4], 0u);
    cc.StatisticsFlag = 1;
    const Made<7> on = Make<7>(w, cc);
    ASSERT_EQ(on.result, 1u);
    EXPECT_NE(on.handle, off.handle);
    std::vector<uint32_t> expected = off.dw;
    expected[5] |= 1u << 15;
    EXPECT_EQ(on.dw, expected);
    EXPECT_EQ(w.cache->ColorCalculatorUnitStateCache()->GetData(on.handle)->GetProgram(), nullptr);
}

TEST(UnitStateEntries, MissingReferenceGivesTwoAndTakesNothing)
{
    UnitStateWorld w(7);
    SGen4VertexShaderUnitStateCacheKey vs{};
    vs.SamplerArrayHandle = 77;
    EXPECT_EQ(Make<2>(w, vs).result, RETVAL_UNSUPPORTED);
    SGen4ColorCalculatorUnitStateCacheKey cc{};
    cc.ViewportArrayHandle = 9;
    EXPECT_EQ(Make<7>(w, cc).result, RETVAL_UNSUPPORTED);
    EXPECT_EQ(w.cache->VertexShaderUnitStateCache()->GetEntryCount(), 0u);
}

// The pipeline: a key without geometry shader and clipper gives words 2 and 3 zero; a key
// without vertex shader or colour calculator fails; a heap discard makes it lost until it is
// rebuilt; freeing it frees the unit records nothing else holds.
TEST(PipelineEntry, CommandStalenessAndRelease)
{
    UnitStateWorld w(7);
    const Made<2> vs = Make<2>(w, SGen4VertexShaderUnitStateCacheKey{});
    const Made<7> cc = Make<7>(w, SGen4ColorCalculatorUnitStateCacheKey{});
    ASSERT_EQ(vs.result, 1u);
    ASSERT_EQ(cc.result, 1u);
    const Made<1> p = gfxtest::MakePipeline(w, vs.handle, cc.handle);
    ASSERT_EQ(p.result, 1u);
    ASSERT_EQ(p.dw.size(), 7u);
    const auto* vsEntry = w.cache->VertexShaderUnitStateCache()->GetData(vs.handle);
    const auto* ccEntry = w.cache->ColorCalculatorUnitStateCache()->GetData(cc.handle);
    EXPECT_EQ(p.dw[0], 0x78000005u);
    EXPECT_EQ(p.dw[1], static_cast<uint32_t>(
                           reinterpret_cast<uintptr_t>(vsEntry->GetIndirectStatePointer())));
    EXPECT_NE(p.dw[1], 0u);
    EXPECT_EQ(p.dw[2], 0u);
    EXPECT_EQ(p.dw[3], 0u);
    EXPECT_EQ(p.dw[6], static_cast<uint32_t>(
                           reinterpret_cast<uintptr_t>(ccEntry->GetIndirectStatePointer())));
    EXPECT_EQ(p.dw[6] % 64, 0u);

    EXPECT_EQ(gfxtest::MakePipeline(w, 0, cc.handle).result, RETVAL_UNSUPPORTED);
    EXPECT_EQ(gfxtest::MakePipeline(w, vs.handle, 0).result, RETVAL_UNSUPPORTED);

    auto* pipeline = w.cache->GetCache<1>()->GetData(p.handle);
    EXPECT_FALSE(pipeline->IsLost());
    EXPECT_EQ(pipeline->GetIndirectState(), nullptr);
    EXPECT_EQ(
        w.cache->IndirectStateMemoryManager()->SetIndirectStateLost(INDIRECT_STATE_TYPE_GENERAL),
        1u);
    EXPECT_TRUE(pipeline->IsLost());
    EXPECT_EQ(pipeline->Reallocate(), 1u);
    EXPECT_FALSE(pipeline->IsLost());

    // The pipeline holds the only other reference of its units: freeing it frees them.
    w.cache->GetCache<1>()->FreeData(p.handle);
    EXPECT_EQ(w.cache->VertexShaderUnitStateCache()->GetData(vs.handle), nullptr);
    EXPECT_EQ(w.cache->ColorCalculatorUnitStateCache()->GetData(cc.handle), nullptr);
}
} // namespace
