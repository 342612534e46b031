// Gen4StreamFixture.h: gfxtest::Gen4StreamHarness, a real Gen4 state processor with its real
// state stream (CGen4StateProcessorStream), the real Gen4 indirect-state memory manager and
// resource manager (Gen4IndirectStateHarness), and a cache double that also answers the
// system routine's scratch buffer and counts the pipelines it was asked to free; and
// gfxtest::BindingTableKernel, a kernel-program double whose binding-table indices a test
// chooses.
//
// The manager of the harness (ScriptedIndirectStateManager) is the real one, except that a
// test can make chosen Allocate calls answer a result of its own (no block placed), and it
// counts the blocks it placed and was given back.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "GHAL3D/gen4/state/processor/CGen4StateProcessorStream.h"
#include "support/Gen4IndirectStateFixture.h"
#include "support/KernelProgramDouble.h"

namespace gfxtest
{
// The cache double of the stream's tests.
class StreamTestCache : public ManagingStateCache
{
public:
    explicit StreamTestCache(GHAL3D::CPrivateStateProcessor* stateProcessor)
        : ManagingStateCache(stateProcessor)
    {
    }
    GHAL3D::RETVAL GetSystemInstructionResource(unsigned int& handle) override
    {
        ++systemResourceCalls;
        handle = systemResource;
        return systemResourceResult;
    }
    unsigned int FreeLeastRecentlyUsedPipeline() override
    {
        ++freedPipelines;
        return 0;
    }

    unsigned int systemResource = 0;
    GHAL3D::RETVAL systemResourceResult = GHAL3D::RETVAL_SUCCESS;
    unsigned int systemResourceCalls = 0;
    unsigned int freedPipelines = 0;
};

// The real manager; Allocate call n (1 = the next one from the last Script) can be made to
// answer a result without placing anything.
class ScriptedIndirectStateManager : public CGen4IndirectStateMemoryManagerProbe
{
public:
    explicit ScriptedIndirectStateManager(GHAL3D::CStateProcessorCache* cache)
        : CGen4IndirectStateMemoryManagerProbe(cache)
    {
    }
    void Script(unsigned int n, GHAL3D::RETVAL result)
    {
        m_Countdown = n;
        m_Result = result;
    }
    GHAL3D::RETVAL Allocate(GHAL3D::INDIRECT_STATE_TYPE type, unsigned int size,
                            unsigned int alignment, GHAL3D::CIndirectState*& state) override
    {
        ++allocations[type];
        if (m_Countdown != 0 && --m_Countdown == 0)
        {
            state = nullptr;
            return m_Result;
        }
        return CGen4IndirectStateMemoryManagerProbe::Allocate(type, size, alignment, state);
    }
    GHAL3D::RETVAL Deallocate(GHAL3D::CIndirectState*& state) override
    {
        if (state != nullptr)
        {
            ++deallocations[state->GetType()];
            givenBack.push_back(state);
        }
        return CGen4IndirectStateMemoryManagerProbe::Deallocate(state);
    }

    unsigned int allocations[GHAL3D::kIndirectStateTypeCount] = {};
    unsigned int deallocations[GHAL3D::kIndirectStateTypeCount] = {};
    // Every state given back, in order (the objects may be reused afterwards: compare only).
    std::vector<const GHAL3D::CIndirectState*> givenBack;

private:
    unsigned int m_Countdown = 0;
    GHAL3D::RETVAL m_Result = GHAL3D::RETVAL_SUCCESS;
};

class Gen4StreamHarness : public Gen4IndirectStateHarness
{
public:
    explicit Gen4StreamHarness(unsigned int family = 7, unsigned int driverModel = 1)
        : Gen4IndirectStateHarness(family, driverModel)
    {
        using namespace GHAL3D;
        Table().stateProcessorCache =
            EveryFamilyRow<StreamTestCache, CStateProcessorCache, CPrivateStateProcessor>(
                "StreamTestCache");
        Table().indirectStateMemoryManager =
            EveryFamilyRow<ScriptedIndirectStateManager, CIndirectStateMemoryManager,
                           CStateProcessorCache>("ScriptedIndirectStateManager");
        Table().stateProcessorStream = DefaultInterfaceFactoryTable().stateProcessorStream;
    }

    GHAL3D::CGen4StateProcessorStream* Stream() const
    {
        return static_cast<GHAL3D::CGen4StateProcessorStream*>(
            StateProcessor()->StateProcessorStream());
    }
    StreamTestCache& TestCache() const
    {
        return *static_cast<StreamTestCache*>(StateProcessor()->StateProcessorCache());
    }
    ScriptedIndirectStateManager* Scripted() const
    {
        return static_cast<ScriptedIndirectStateManager*>(Manager());
    }
    // The CPU address of a surface-state heap offset.
    unsigned char* SurfaceHeap(uint64_t offset) const
    {
        return static_cast<unsigned char*>(
                   Manager()->GetLinearBaseAddress(GHAL3D::INDIRECT_STATE_TYPE_SURFACE)) +
               offset;
    }
    unsigned char* GeneralHeap(uint64_t offset) const
    {
        return static_cast<unsigned char*>(
                   Manager()->GetLinearBaseAddress(GHAL3D::INDIRECT_STATE_TYPE_GENERAL)) +
               offset;
    }
};

// A kernel program with the binding-table entry count, system-thread index and per-purpose
// indices a test sets; an index without entry is 0.
class BindingTableKernel : public KernelProgramDouble
{
public:
    explicit BindingTableKernel(const G4HDL::S3DKernelHardwareCapabilities& caps,
                                unsigned int entries = 0)
        : KernelProgramDouble(caps)
    {
        m_BindingTableEntryCount = entries;
    }
    void SetEntries(unsigned int entries) { m_BindingTableEntryCount = entries; }
    void SetSystemThreadIndex(unsigned int index) { m_SystemThreadBindingTableIndex = index; }
    void SetConstantRead(unsigned int offset, unsigned int length)
    {
        m_ConstantURBEntryReadOffset = offset;
        m_ConstantURBEntryReadLength = length;
    }

    unsigned int GetResourceBindingTableIndex(unsigned int slot) override
    {
        return Find(resources, slot);
    }
    unsigned int GetConstantBufferBindingTableIndex(unsigned int slot) override
    {
        return Find(constantBuffers, slot);
    }
    unsigned int GetColorBufferBindingTableIndex(unsigned int k) const override
    {
        return Find(colorBuffers, k);
    }
    unsigned int GetStreamOutputDeclarationBindingTableIndex(unsigned int k) const override
    {
        return Find(declarations, k);
    }
    unsigned int GetStreamBufferIndexBindingTableIndex(unsigned int k) const override
    {
        return Find(streamIndexBuffers, k);
    }
    unsigned int GetStreamOutputStatisticsBindingTableIndex() const override { return statistics; }

    std::map<unsigned int, unsigned int> resources;
    std::map<unsigned int, unsigned int> constantBuffers;
    std::map<unsigned int, unsigned int> colorBuffers;
    std::map<unsigned int, unsigned int> declarations;
    std::map<unsigned int, unsigned int> streamIndexBuffers;
    unsigned int statistics = 0;

private:
    static unsigned int Find(const std::map<unsigned int, unsigned int>& indices, unsigned int key)
    {
        const auto found = indices.find(key);
        return found != indices.end() ? found->second : 0;
    }
};

// A BindingTableKernel with the cache entry that makes it a unit's current kernel.
struct BindingTableKernelSlot
{
    BindingTableKernelSlot(const G4HDL::S3DKernelHardwareCapabilities& caps, unsigned int key,
                           unsigned int entries)
        : program(caps, entries), entry(key, &program)
    {
    }
    BindingTableKernel program;
    KernelProgramEntryDouble entry;
};
} // namespace gfxtest
