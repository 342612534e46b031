// CGen4PublicStateProcessor.cpp: construction with the family's capability records, installing
// a context and marking all of its state dirty.
#include "GHAL3D/gen4/state/processor/CGen4PublicStateProcessor.h"

#include <cstring>

#include "GHAL3D/CContext.h"
#include "GHAL3D/gen4/state/cache/CStateProcessorCache.h"

namespace GHAL3D
{
// Zeroes the three capability records before filling them, so a null context leaves every limit at
// 0 instead of indeterminate; the queries and masks below read these records without further
// checks.
CGen4PublicStateProcessor::CGen4PublicStateProcessor(CContext* context)
    : CStateProcessorTemplate<SGen4StateProcessorContext>(context)
{
    std::memset(&m_HwCaps, 0, sizeof(m_HwCaps));
    std::memset(&m_HwSurfaceCaps, 0, sizeof(m_HwSurfaceCaps));
    std::memset(&m_IzTable, 0, sizeof(m_IzTable));
    if (context != nullptr)
    {
        // A family without tables leaves the records zero.
        G4HDL::InitializeCaps(context->GlobalData(), context->Platform().CoreFamily, &m_HwCaps,
                              &m_HwSurfaceCaps, &m_IzTable);
    }
}

RETVAL CGen4PublicStateProcessor::SetStateProcessorContext(const void* block)
{
    CPrivateStateProcessor::SetStateProcessorContext(block);
    // The cast from void is unchecked, so the block must really be an SGen4StateProcessorContext;
    // constness is dropped because the flags below are written into it. Null is accepted and
    // leaves no Gen4 context current.
    m_pGen4Context = static_cast<SGen4StateProcessorContext*>(const_cast<void*>(block));
    if (m_pGen4Context != nullptr)
    {
        m_pGen4Context->Gen4.Gen4DirtyFlags = ~uint64_t(0);
        m_pGen4Context->Gen4.BindPipelineDirtyFlags = g_cInitGen4BindPipelineDirtyFlags;
    }
    return RETVAL_SUCCESS;
}

RETVAL CGen4PublicStateProcessor::ResetDirtyFlags()
{
    if (SGen4StateProcessorContext* context = CurrentSWStateContext())
    {
        context->Gen4.BindPipelineDirtyFlags = g_cInitGen4BindPipelineDirtyFlags;
        context->Public.SetApiDirtyFlags(~uint64_t(0));
        context->Gen4.Gen4DirtyFlags = ~uint64_t(0);
        context->SetDirectStateDirtyFlags(0, ~uint64_t(0));
        context->SetDirectStateDirtyFlags(1, 0);
        context->SetIndirectStateDirtyFlags(~uint64_t(0));
        // One bit per hardware buffer: 17 buffers give (1 << 17) - 1 = 0x1FFFF, and 0 gives an
        // empty mask. The test for 64 is needed because shifting a 64-bit value by 64 is
        // undefined.
        const unsigned int buffers = m_HwCaps.GetWord(G4HDL::HWCAPS_MAX_VERTEX_BUFFERS);
        context->Public.vertexBufferDirtyMask =
            buffers >= 64 ? ~uint64_t(0) : (uint64_t(1) << buffers) - 1;
    }
    // Runs even when no context is current. The flags above are already set by then, so a failure
    // returned from here does not undo them.
    CStateProcessorCache* cache = StateProcessorCache();
    CIndirectStateMemoryManager* manager =
        cache != nullptr ? cache->IndirectStateMemoryManager() : nullptr;
    return manager != nullptr ? manager->SetHeapState() : RETVAL(RETVAL_SUCCESS);
}

unsigned int CGen4PublicStateProcessor::GetMaxNumOfThreadsWritingToSO() const
{
    return m_HwCaps.GetWord(G4HDL::HWCAPS_MAX_GS_STREAM_OUTPUT_THREADS);
}

VERTEXSTATE_POSITION_SPACE CGen4PublicStateProcessor::GetVertexPositionSpace() const
{
    // Without a current context the result is 0, which a caller cannot tell from a stored 0.
    const SGen4StateProcessorContext* context = CurrentSWStateContext();
    return static_cast<VERTEXSTATE_POSITION_SPACE>(
        context != nullptr ? context->Gen4.VertexPositionSpace : 0);
}
} // namespace GHAL3D
