// Gen4RecordLookupFixture.h: gfxtest::RecordLookupHarness, a real Gen4 state processor of a
// chosen family whose own state cache is gfxtest::RecordLookupProbe (the real Gen4 cache
// manager with its real caches, entries and indirect-state memory manager) and whose
// resource manager is the family's own; for the tests of the record getters (scratch space,
// viewports, samplers, default colours, the system routine).
//
// The probe opens the manager's current handles and working keys, counts the
// least-recently-used frees it is asked for, and lets a test give the vertex-, geometry- and
// pixel-shader units current kernel programs of a chosen per-thread scratch size without
// compiling anything (ScratchKernel).
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>

#include <gtest/gtest.h>

#include "GHAL3D/api/InterfaceFactoryTable.h"
#include "GHAL3D/gen4/state/cache/CGen4IndirectStateMemoryManager.h"
#include "GHAL3D/gen4/state/cache/CGen4StateProcessorCache.h"
#include "support/Gen4StateProcessorFixture.h"
#include "support/KernelCompilerDoubles.h"

namespace gfxtest
{
// A kernel program of the class Program that only reports a per-thread scratch size.
template <class Program> class ScratchKernel : public Program
{
public:
    explicit ScratchKernel(unsigned int perThreadScratch)
        : Program(nullptr, PLATFORM{10, 7, 7}, NoKernelCaps())
    {
        this->m_PerThreadScratchSpaceSize = perThreadScratch;
    }
};

class RecordLookupProbe : public GHAL3D::CGen4StateProcessorCache
{
public:
    template <unsigned int Row>
    using Program = std::remove_const_t<std::remove_pointer_t<EntryData<Row>>>;

    explicit RecordLookupProbe(GHAL3D::CPrivateStateProcessor* sp) : CGen4StateProcessorCache(sp) {}

    // The programs a test installed, else the manager's own answers.
    EntryData<17> VertexShaderKernelProgram() const override
    {
        return vertex ? vertex.get() : CGen4StateProcessorCache::VertexShaderKernelProgram();
    }
    EntryData<18> GeometryShaderKernelProgram() const override
    {
        return geometry ? geometry.get() : CGen4StateProcessorCache::GeometryShaderKernelProgram();
    }
    EntryData<21> PixelShaderKernelProgram() const override
    {
        return pixel ? pixel.get() : CGen4StateProcessorCache::PixelShaderKernelProgram();
    }
    unsigned int FreeLeastRecentlyUsedPipeline() override
    {
        ++leastRecentlyUsedFrees;
        return CGen4StateProcessorCache::FreeLeastRecentlyUsedPipeline();
    }

    using CGen4StateProcessorCache::m_CurrentKernelProgramHandles;
    using CGen4StateProcessorCache::m_CurrentSystemInstructionPointerHandle;
    using CGen4StateProcessorCache::m_CurrentSystemThreadResourceHandle;
    template <unsigned int Row> Key<Row>& Working() { return WorkingKey<Row>(); }

    std::unique_ptr<ScratchKernel<Program<17>>> vertex;
    std::unique_ptr<ScratchKernel<Program<18>>> geometry;
    std::unique_ptr<ScratchKernel<Program<21>>> pixel;
    unsigned int leastRecentlyUsedFrees = 0;
};

class RecordLookupHarness : public Gen4StateProcessorHarness
{
public:
    template <unsigned int Row> using Key = typename GHAL3D::SGen4StateCacheRow<Row>::Key;
    template <unsigned int Row> using Entry = typename GHAL3D::SGen4StateCacheRow<Row>::Data;

    explicit RecordLookupHarness(unsigned int family = 7) : Gen4StateProcessorHarness(family, 1)
    {
        using namespace GHAL3D;
        Table().stateProcessorCache = DefaultInterfaceFactoryTable().stateProcessorCache;
        Table().resourceManager = DefaultInterfaceFactoryTable().resourceManager;
        for (unsigned int f : {3u, 4u, 6u, 7u})
        {
            Table().stateProcessorCache.families[f].construct =
                &ConstructInterface<RecordLookupProbe, CStateProcessorCache,
                                    CPrivateStateProcessor>;
        }
        EXPECT_EQ(Create(), 1u);
    }

    RecordLookupProbe& Probe() const
    {
        return *dynamic_cast<RecordLookupProbe*>(StateProcessor()->StateProcessorCache());
    }
    GHAL3D::SGen4StateProcessorContext& Ctx() const
    {
        return *StateProcessor()->Gen4StateProcessorContext();
    }
    // Exactly the bind-pipeline dirty bits given are set.
    void Dirty(std::initializer_list<unsigned int> bits) const
    {
        uint64_t word = 0;
        for (unsigned int bit : bits)
        {
            word |= uint64_t(1) << bit;
        }
        Ctx().Gen4.BindPipelineDirtyFlags = word;
    }
    template <unsigned int Row> Entry<Row>* EntryOf(unsigned int handle) const
    {
        return Probe().GetCache<Row>()->GetData(handle);
    }
    template <unsigned int Row> unsigned int Count() const
    {
        return Probe().GetCache<Row>()->GetEntryCount();
    }
    // The getter's word once it is settled: a 0 says the general-state heap was replaced
    // while the record was placed (the binding then runs again), so the getter is run again,
    // at most four times.
    template <class Getter> static GHAL3D::RETVAL Settled(Getter getter)
    {
        GHAL3D::RETVAL result = getter();
        for (unsigned int i = 0; i < 4 && result == 0; ++i)
        {
            result = getter();
        }
        return result;
    }
    // The general-state heap loses its contents, as after a reset.
    void LoseGeneralStateHeap() const
    {
        static_cast<GHAL3D::CGen4IndirectStateMemoryManager*>(Probe().IndirectStateMemoryManager())
            ->SetIndirectStateLost(GHAL3D::INDIRECT_STATE_TYPE_GENERAL);
    }
};
} // namespace gfxtest
