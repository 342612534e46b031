// StateCacheDouble.h: gfxtest::StateCacheDouble, the stand-in for the state processor's cache
// manager in the suites that watch what the state processor tells its cache; and
// gfxtest::StateProcessorStreamDouble, the stand-in for the state processor's stream.
//
// The cache double records every call in order: which hook, the object kind and the handle,
// and whether the state processor still had an object registered under the handle when the
// hook ran (so a test sees whether the cache heard of a deletion before or after the handle was
// freed). Each Create hook answers what the test set for its kind (1 by default), or refuses
// only the n-th Create of its kind from now; the memory-pressure hooks answer what the test set
// and count their calls. It also holds the kernel-program entries of the current pipeline that
// a test puts there, and answers the current kernel programs from them (through the entries'
// GetData, as the family's cache does). The stream double only answers and counts its
// memory-pressure hooks.
#pragma once

#include <ostream>
#include <vector>

#include "GHAL3D/CPublicStateProcessor.h"
#include "GHAL3D/api/CPrivateStateProcessor.h"
#include "GHAL3D/api/CStateProcessorStream.h"
#include "support/CStandInStateCacheData.h"
#include "GHAL3D/gen4/state/cache/CStateProcessorCache.h"

namespace gfxtest
{
// The kinds of object the cache hears of, in the order of its hooks.
enum class CacheKind : unsigned int
{
    VertexShader,
    GeometryShader,
    PixelShader,
    SamplerState,
    StreamOutput,
    SurfaceState,
    Count
};
constexpr unsigned int kCacheKindCount = static_cast<unsigned int>(CacheKind::Count);

inline const char* CacheKindName(CacheKind kind)
{
    static const char* const kNames[] = {"vertex shader", "geometry shader", "pixel shader",
                                         "sampler state", "stream output",   "surface state"};
    return kind < CacheKind::Count ? kNames[static_cast<unsigned int>(kind)] : "?";
}

struct CacheCall
{
    bool create; // a Create hook; else a Delete hook
    CacheKind kind;
    unsigned int handle;
    bool registered = false; // the state processor held an object under the handle then

    bool operator==(const CacheCall& other) const
    {
        return create == other.create && kind == other.kind && handle == other.handle;
    }
};

inline CacheCall CacheCreate(CacheKind kind, unsigned int handle)
{
    return CacheCall{true, kind, handle};
}
inline CacheCall CacheDelete(CacheKind kind, unsigned int handle)
{
    return CacheCall{false, kind, handle};
}

inline std::ostream& operator<<(std::ostream& out, const CacheCall& call)
{
    return out << (call.create ? "create " : "delete ") << CacheKindName(call.kind) << ' '
               << call.handle << (call.registered ? " (registered)" : " (not registered)");
}

// A kernel-program cache entry of no cache: the key a test chooses and the kernel program.
class KernelProgramEntryDouble
    : public GHAL3D::CStandInStateCacheData<unsigned int, const GHAL3D::CGen4KernelProgram*>
{
public:
    KernelProgramEntryDouble(unsigned int key, const GHAL3D::CGen4KernelProgram* program)
        : CStandInStateCacheData(nullptr, key)
    {
        m_Data = program;
    }
};

// The units with a kernel program, in the order of the cache's current kernel programs.
enum class KernelUnit : unsigned int
{
    VertexShader,
    GeometryShader,
    Clipper,
    Setup,
    PixelShader,
    Count
};
constexpr unsigned int kKernelUnitCount = static_cast<unsigned int>(KernelUnit::Count);

class StateCacheDouble : public GHAL3D::CStateProcessorCache
{
public:
    explicit StateCacheDouble(GHAL3D::CPrivateStateProcessor* stateProcessor)
        : GHAL3D::CStateProcessorCache(stateProcessor)
    {
        for (GHAL3D::RETVAL& answer : createResult)
        {
            answer = GHAL3D::RETVAL_SUCCESS;
        }
    }

    // What every Create of the kind answers.
    GHAL3D::RETVAL createResult[kCacheKindCount];
    // Makes only the n-th Create of the kind from now (1 = the next one) answer 2.
    void RefuseNth(CacheKind kind, unsigned int n) { m_RefuseCountdown[Index(kind)] = n; }
    bool freeSystem = false;
    bool freeVideo = false;
    unsigned int freeSystemCalls = 0;
    unsigned int freeVideoCalls = 0;
    std::vector<CacheCall> calls;
    // The current kernel-program entry of each unit (null: the unit runs no kernel).
    const KernelProgramEntryDouble* kernelEntries[kKernelUnitCount] = {};
    void SetKernelEntry(KernelUnit unit, const KernelProgramEntryDouble* entry)
    {
        kernelEntries[static_cast<unsigned int>(unit)] = entry;
    }

    // Pipeline binding's fetches: each answers its result (1 unless the test sets it) and
    // appends its name to pipelineCalls.
    GHAL3D::RETVAL kernelProgramsResult = GHAL3D::RETVAL_SUCCESS;
    GHAL3D::RETVAL pipelineStatePointersResult = GHAL3D::RETVAL_SUCCESS;
    GHAL3D::RETVAL systemInstructionStateResult = GHAL3D::RETVAL_SUCCESS;
    GHAL3D::RETVAL indirectStateActiveResult = GHAL3D::RETVAL_SUCCESS;
    std::vector<const char*> pipelineCalls;
    GHAL3D::RETVAL GetKernelPrograms() override
    {
        pipelineCalls.push_back("GetKernelPrograms");
        return kernelProgramsResult;
    }
    GHAL3D::RETVAL GetPipelineStatePointers() override
    {
        pipelineCalls.push_back("GetPipelineStatePointers");
        return pipelineStatePointersResult;
    }
    GHAL3D::RETVAL GetSystemInstructionState() override
    {
        pipelineCalls.push_back("GetSystemInstructionState");
        return systemInstructionStateResult;
    }
    GHAL3D::RETVAL SetIndirectStateInactive() override
    {
        pipelineCalls.push_back("SetIndirectStateInactive");
        return GHAL3D::RETVAL_SUCCESS;
    }
    GHAL3D::RETVAL SetIndirectStateActive() override
    {
        pipelineCalls.push_back("SetIndirectStateActive");
        return indirectStateActiveResult;
    }

    // The calls of one kind, in order.
    std::vector<CacheCall> CallsOf(CacheKind kind) const
    {
        std::vector<CacheCall> of;
        for (const CacheCall& call : calls)
        {
            if (call.kind == kind)
            {
                of.push_back(call);
            }
        }
        return of;
    }

    bool FreeSystemMemory() override
    {
        ++freeSystemCalls;
        return freeSystem;
    }
    bool FreeVideoMemory() override
    {
        ++freeVideoCalls;
        return freeVideo;
    }
    GHAL3D::RETVAL CreateVertexShader(unsigned int h) override
    {
        return Created(CacheKind::VertexShader, h);
    }
    void DeleteVertexShader(unsigned int h) override { Deleted(CacheKind::VertexShader, h); }
    GHAL3D::RETVAL CreateGeometryShader(unsigned int h) override
    {
        return Created(CacheKind::GeometryShader, h);
    }
    void DeleteGeometryShader(unsigned int h) override { Deleted(CacheKind::GeometryShader, h); }
    GHAL3D::RETVAL CreatePixelShader(unsigned int h) override
    {
        return Created(CacheKind::PixelShader, h);
    }
    void DeletePixelShader(unsigned int h) override { Deleted(CacheKind::PixelShader, h); }
    GHAL3D::RETVAL CreateSamplerState(unsigned int h) override
    {
        return Created(CacheKind::SamplerState, h);
    }
    void DeleteSamplerState(unsigned int h) override { Deleted(CacheKind::SamplerState, h); }
    GHAL3D::RETVAL CreateStreamOutput(unsigned int h) override
    {
        return Created(CacheKind::StreamOutput, h);
    }
    void DeleteStreamOutput(unsigned int h) override { Deleted(CacheKind::StreamOutput, h); }
    GHAL3D::RETVAL CreateSurfaceState(unsigned int h) override
    {
        return Created(CacheKind::SurfaceState, h);
    }
    void DeleteSurfaceState(unsigned int h) override { Deleted(CacheKind::SurfaceState, h); }

    const GHAL3D::CGen4KernelProgram* VertexShaderKernelProgram() const override
    {
        return KernelOf(KernelUnit::VertexShader);
    }
    const GHAL3D::CGen4KernelProgram* GeometryShaderKernelProgram() const override
    {
        return KernelOf(KernelUnit::GeometryShader);
    }
    const GHAL3D::CGen4KernelProgram* ClipperKernelProgram() const override
    {
        return KernelOf(KernelUnit::Clipper);
    }
    const GHAL3D::CGen4KernelProgram* SetupKernelProgram() const override
    {
        return KernelOf(KernelUnit::Setup);
    }
    const GHAL3D::CGen4KernelProgram* PixelShaderKernelProgram() const override
    {
        return KernelOf(KernelUnit::PixelShader);
    }

private:
    const GHAL3D::CGen4KernelProgram* KernelOf(KernelUnit unit) const
    {
        const KernelProgramEntryDouble* entry = kernelEntries[static_cast<unsigned int>(unit)];
        return entry != nullptr ? entry->GetData() : nullptr;
    }

    static unsigned int Index(CacheKind kind) { return static_cast<unsigned int>(kind); }

    bool Registered(CacheKind kind, unsigned int handle) const
    {
        const GHAL3D::CPublicStateProcessor* sp = StateProcessor();
        if (sp == nullptr)
        {
            return false;
        }
        switch (kind)
        {
        case CacheKind::VertexShader:
            return sp->GetVertexShader(handle) != nullptr;
        case CacheKind::GeometryShader:
            return sp->GetGeometryShader(handle) != nullptr;
        case CacheKind::PixelShader:
            return sp->GetPixelShader(handle) != nullptr;
        case CacheKind::SamplerState:
            return sp->GetSamplerState(handle) != nullptr;
        case CacheKind::StreamOutput:
            return sp->GetStreamOutput(handle) != nullptr;
        case CacheKind::SurfaceState:
            return sp->GetSurfaceState(handle) != nullptr;
        default:
            return false;
        }
    }

    GHAL3D::RETVAL Created(CacheKind kind, unsigned int handle)
    {
        CacheCall call = CacheCreate(kind, handle);
        call.registered = Registered(kind, handle);
        calls.push_back(call);
        unsigned int& countdown = m_RefuseCountdown[Index(kind)];
        if (countdown != 0 && --countdown == 0)
        {
            return GHAL3D::RETVAL_UNSUPPORTED;
        }
        return createResult[Index(kind)];
    }
    void Deleted(CacheKind kind, unsigned int handle)
    {
        CacheCall call = CacheDelete(kind, handle);
        call.registered = Registered(kind, handle);
        calls.push_back(call);
    }

    unsigned int m_RefuseCountdown[kCacheKindCount] = {};
};

class StateProcessorStreamDouble : public GHAL3D::CStateProcessorStream
{
public:
    explicit StateProcessorStreamDouble(GHAL3D::CPrivateStateProcessor* stateProcessor)
        : GHAL3D::CStateProcessorStream(stateProcessor)
    {
    }

    bool freeSystem = false;
    bool freeVideo = false;
    unsigned int freeSystemCalls = 0;
    unsigned int freeVideoCalls = 0;
    unsigned int freeGeneralStateCalls = 0;

    bool FreeSystemMemory() override
    {
        ++freeSystemCalls;
        return freeSystem;
    }
    bool FreeVideoMemory() override
    {
        ++freeVideoCalls;
        return freeVideo;
    }
    GHAL3D::RETVAL FreeGeneralStateMemory() override
    {
        ++freeGeneralStateCalls;
        return 0;
    }

    // Pipeline binding's fetches, answered 1 and logged by name.
    std::vector<const char*> pipelineCalls;
    GHAL3D::RETVAL GetCommandStreamerUnitState() override
    {
        pipelineCalls.push_back("GetCommandStreamerUnitState");
        return GHAL3D::RETVAL_SUCCESS;
    }
    GHAL3D::RETVAL GetBindingTablePointers() override
    {
        pipelineCalls.push_back("GetBindingTablePointers");
        return GHAL3D::RETVAL_SUCCESS;
    }
    void SetIndirectStateInactive() override
    {
        pipelineCalls.push_back("SetIndirectStateInactive");
    }
    GHAL3D::RETVAL SetIndirectStateActive() override
    {
        pipelineCalls.push_back("SetIndirectStateActive");
        return GHAL3D::RETVAL_SUCCESS;
    }
};
} // namespace gfxtest
