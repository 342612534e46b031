// g575_ghal.cpp: bring-up and take-down of a context's hardware abstraction layer.
#include "Common/GLRenderer/Tovik/Gen575/context/g575_ghal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_submit.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_databuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_ghalinterface.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_query.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texstate.h"
#include "GHAL3D/CContext.h"
#include "GHAL3D/CResource.h"
#include "GHAL3D/api/CPrivateCommandTransport.h"
#include "GHAL3D/api/CPrivateStateProcessor.h"
#include "GHAL3D/api/InterfaceFactoryTable.h"
#include "Platform/Kernel/ContextRecords.h"
#include "tSTD/Alloc.h"

GLDContextRec* gCounterHack = nullptr;

namespace
{
static_assert(kGfxWorkaroundTableBytes == kG575WorkaroundBytes, "work-around table size");
static_assert(GHAL3D::WA_TABLE_SIZE == kG575WorkaroundBytes, "work-around table size");

// Whether the row's class for the family is built; names the class when one is named.
template <class T, class Owner>
bool Built(const GHAL3D::SFamilyFactory<T, Owner>& row, unsigned int family, const char** className)
{
    const GHAL3D::SFactoryEntry<T, Owner>& entry = row.For(family);
    *className = entry.implementation;
    return entry.implementation != nullptr && entry.construct != nullptr;
}

// Fills the work-around table from the kernel; a refusal leaves it zeroed.
void FetchWorkaroundTable(GLDContextRec* ctx)
{
    uint8_t request[kGfxWorkaroundTableBytes];
    std::memset(request, 0xFF, sizeof(request));
    size_t replySize = sizeof(ctx->hw.waTable);
    gfxKernelCallMethod(ctx->connection, kGfxContextMethodWorkaroundTable, nullptr, 0, request,
                        sizeof(request), nullptr, nullptr, ctx->hw.waTable, &replySize);
}

// The host error number for a refusal of the layer.
int32_t RefusalError(const G575GhalInterface* ghalInterface, GHAL3D::RETVAL result)
{
    if (ghalInterface->KernelRefused())
    {
        return kGLDErrorKernelConnection;
    }
    if ((result & GHAL3D::RETVAL_UNSUPPORTED) != 0)
    {
        return kGLDErrorUnsupported;
    }
    if ((result & (GHAL3D::RETVAL_OUT_OF_SYSTEM_MEMORY | GHAL3D::RETVAL_OUT_OF_VIDEO_MEMORY)) != 0)
    {
        return kGLDErrorNoMemory;
    }
    return kGLDErrorUnsupported;
}

// The word's flag names beside it: "0x14 (flush, out of video memory)"; the two fields, which
// have no names, show only in the number.
void ResultText(GHAL3D::RETVAL result, char* text, size_t size)
{
    int used = std::snprintf(text, size, "0x%x (", result);
    const char* separator = "";
    for (unsigned int bit = 0; bit < 32 && used > 0 && static_cast<size_t>(used) < size; ++bit)
    {
        const char* name = GHAL3D::RetvalFlagName(bit);
        if ((result & (1u << bit)) != 0 && name != nullptr)
        {
            used += std::snprintf(text + used, size - used, "%s%s", separator, name);
            separator = ", ";
        }
    }
    if (used > 0 && static_cast<size_t>(used) < size)
    {
        std::snprintf(text + used, size - used, "%s)", *separator == '\0' ? "failed" : "");
    }
}

void ReportRefusal(GHAL3D::RETVAL result)
{
    const char* interfaceName = nullptr;
    const char* className = nullptr;
    char resultText[160];
    ResultText(result, resultText, sizeof(resultText));
    if (g575MissingGHALInterface(kG575CoreFamily, &interfaceName, &className))
    {
        std::printf("glrInitializeGHAL: the hardware abstraction layer refused the context "
                    "with result %s: its %s (%s) is not built for core family %u\n",
                    resultText, interfaceName, className != nullptr ? className : "no class",
                    kG575CoreFamily);
    }
    else
    {
        std::printf("glrInitializeGHAL: the hardware abstraction layer refused the context "
                    "with result %s\n",
                    resultText);
    }
    std::fflush(stdout);
}
} // namespace

bool g575MissingGHALInterface(unsigned int family, const char** interfaceName,
                              const char** className)
{
    const GHAL3D::SInterfaceFactoryTable& table = GHAL3D::ActiveInterfaceFactoryTable();
    const char* name = nullptr;
    const char* missing = nullptr;
    // The context's creation order; the command processor is made by the command transport.
    if (!Built(table.primitiveProcessor, family, &name))
    {
        missing = "primitive processor";
    }
    else if (!Built(table.resourceManager, family, &name))
    {
        missing = "resource manager";
    }
    else if (!Built(table.commandTransport, family, &name))
    {
        missing = "command transport";
    }
    else if (!Built(table.commandProcessor, family, &name))
    {
        missing = "command processor";
    }
    else if (!Built(table.queryProcessor, family, &name))
    {
        missing = "query processor";
    }
    else if (!Built(table.stateProcessor, family, &name))
    {
        missing = "state processor";
    }
    // Made by the state processor's Initialize.
    else if (!Built(table.stateProcessorCache, family, &name))
    {
        missing = "state-processor cache";
    }
    else if (!Built(table.stateProcessorStream, family, &name))
    {
        missing = "state-processor stream";
    }
    else if (!Built(table.vertexFetchStream, family, &name))
    {
        missing = "vertex-fetch stream";
    }
    else if (!Built(table.clearProcessor, family, &name))
    {
        missing = "clear processor";
    }
    else if (!Built(table.constantBufferStream, family, &name))
    {
        missing = "constant-buffer stream";
    }
    if (missing == nullptr)
    {
        return false;
    }
    *interfaceName = missing;
    *className = name;
    return true;
}

int32_t g575InitializeGHAL(GLDContextRec* ctx)
{
    if (ctx == nullptr)
    {
        return kGLDErrorMissingRecord;
    }
    gCounterHack = ctx;
    GLDContextHardwareState& hw = ctx->hw;
    hw.ghalInterface = G575GhalInterface::Create(ctx);
    if (hw.ghalInterface == nullptr)
    {
        return kGLDErrorNoMemory;
    }
    FetchWorkaroundTable(ctx);

    const PLATFORM platform = {kG575PlatformWord0, kG575PlatformWord1, kG575CoreFamily};
    GhalInterface* globalData = hw.ghalInterface;
    const GHAL3D::RETVAL result = GHAL3D::CContext::Create(
        globalData, platform, static_cast<GHAL3D::GHAL3D_CLIENT_TYPE>(kG575ClientType),
        static_cast<GHAL3D::GHAL3D_DRIVER_MODEL_TYPE>(kG575DriverModel),
        static_cast<GHAL3D::MEMORY_ALLOCATION_HINT>(kG575AllocationHint), hw.ghal);
    if (!GHAL3D::Succeeded(result))
    {
        hw.ghal = nullptr;
        ReportRefusal(result);
        return RefusalError(hw.ghalInterface, result);
    }
    // The program caches give shader handles back to the state processor; the configuration
    // record and the vertex layout read its capability record.
    ctx->stateProcessor = hw.ghal->StateProcessor();
    ctx->commandTransport = hw.ghal->CommandTransport();
    ctx->stateCaps = ctx->stateProcessor != nullptr ? &ctx->stateProcessor->GetCaps() : nullptr;

    hw.dataBufferManager =
        static_cast<DataBufferManager*>(gfxAllocMem(sizeof(DataBufferManager), __FILE__, __LINE__));
    if (hw.dataBufferManager == nullptr)
    {
        return kGLDErrorNoMemory;
    }
    std::memset(hw.dataBufferManager, 0, sizeof(*hw.dataBufferManager));
    if (g575InitDataBufferManager(ctx, hw.dataBufferManager, hw.ghalInterface) == 0)
    {
        gfxFreeMem(hw.dataBufferManager, __FILE__, __LINE__);
        hw.dataBufferManager = nullptr;
        return hw.ghalInterface->KernelRefused() ? kGLDErrorKernelConnection : kGLDErrorNoMemory;
    }

    hw.ghalWord64 = 0;
    hw.ghalWord32 = 0;
    hw.forcedDirty = kG575ForceAllState;

    // A cache without buckets could never keep a sampler state: it counts as out of memory.
    hw.samplerCache = new G575SamplerCache(kG575SamplerCacheBuckets);
    if (hw.samplerCache == nullptr || hw.samplerCache->GetBucketCount() == 0)
    {
        return kGLDErrorNoMemory;
    }
    hw.surfaceRecords = new G575SurfaceRecordMap;
    if (hw.surfaceRecords == nullptr)
    {
        return kGLDErrorNoMemory;
    }
    return 0;
}

extern "C" uint32_t glrInitializeGHAL(GLDContextRec* ctx)
{
    return g575InitializeGHAL(ctx) == 0 ? 1 : 0;
}

extern "C" uint32_t glrDestroyGHAL(GLDContextRec* ctx)
{
    if (ctx == nullptr)
    {
        return 1;
    }
    GLDContextHardwareState& hw = ctx->hw;
    if (hw.dataBufferManager != nullptr)
    {
        g575FreeDataBufferManager(ctx, hw.dataBufferManager);
    }
    // The query buffer, its visibility and the layer's objects made for it.
    g575DestroyQueryBuffer(ctx);
    // The software state contexts of the initial render state.
    for (uint32_t& handle : hw.stateContexts)
    {
        if (handle != 0 && ctx->stateProcessor != nullptr)
        {
            ctx->stateProcessor->DeleteSWStateContext(handle);
        }
        handle = 0;
    }
    gfxFreeMem(hw.samplerKey, __FILE__, __LINE__);
    hw.samplerKey = nullptr;
    ctx->stateProcessor = nullptr;
    ctx->commandTransport = nullptr;
    ctx->stateCaps = nullptr;
    GHAL3D::CContext::Delete(hw.ghal);
    if (hw.dataBufferManager != nullptr)
    {
        gfxFreeMem(hw.dataBufferManager, __FILE__, __LINE__);
        hw.dataBufferManager = nullptr;
    }
    if (hw.samplerCache != nullptr)
    {
        // The table never owns its elements: the records of the cached sampler states were
        // allocated with the C library when they were added, and go with the context.
        for (unsigned int i = 0; i < hw.samplerCache->GetBucketCount(); ++i)
        {
            G575SamplerCache::CHashKeyList* bucket = hw.samplerCache->GetBucket(i);
            if (bucket == nullptr)
            {
                continue;
            }
            for (auto it = bucket->Begin(); it != bucket->End(); ++it)
            {
                std::free((*it)->GetElement());
            }
        }
        delete hw.samplerCache;
        hw.samplerCache = nullptr;
    }
    if (hw.surfaceRecords != nullptr)
    {
        // Each record was allocated by the texture-state update with the C library; its
        // resource and client record go with it (its surface state went with the layer).
        GHALSurfaceStateInfo* record = nullptr;
        while (hw.surfaceRecords->RemoveSmallest(record))
        {
            g575FreeSurfaceRecord(ctx, record);
        }
        for (uint32_t unit = 0; unit < kG575TextureUnits; ++unit)
        {
            hw.unitSurfaces[unit] = nullptr;
            hw.unitSamplers[unit] = nullptr;
        }
        delete hw.surfaceRecords;
        hw.surfaceRecords = nullptr;
    }
    return 1;
}
