// CStateProcessorTemplate.cpp: the software state contexts of a state processor: the handle
// table, creating, switching, copying and deleting contexts, and their life cycle.
#include "GHAL3D/gen4/state/processor/CStateProcessorTemplate.h"

#include <cstring>

#include "GHAL3D/CResource.h"
#include "GHAL3D/gen4/state/processor/SGen4StateProcessorContext.h"

namespace GHAL3D
{
namespace
{
// Slots 0 (the default context) and 1 (the first context) exist from construction on.
constexpr unsigned int kReservedSlots = 2;
// The deletion sweeps write this value over a reference to a deleted object. It is also the one
// high-water mark at which no further handle is given out.
constexpr unsigned int kNoHandle = 0xFFFFFFFFu;
} // namespace

// Only the handle table is set up here; the contexts themselves are allocated by Initialize.
template <class TContext>
CStateProcessorTemplate<TContext>::CStateProcessorTemplate(CContext* context)
    : CPrivateStateProcessor(context), m_SWStateContexts(kReservedSlots)
{
}

// Returns zero-filled memory on which no constructor has run, or null when memory is short.
// ConstructSWState does the real setup, so TContext has to be a type that tolerates starting as
// zero bytes.
template <class TContext> TContext* CStateProcessorTemplate<TContext>::AllocateContext()
{
    void* block = CAllocator::Allocate(sizeof(TContext));
    if (block == nullptr)
    {
        return nullptr;
    }
    std::memset(block, 0, sizeof(TContext));
    return static_cast<TContext*>(block);
}

// Gives back the memory alone. A context that holds resource references must go through
// DestructSWState first.
template <class TContext> void CStateProcessorTemplate<TContext>::FreeContext(TContext* context)
{
    CAllocator::Deallocate(context);
}

// Builds a context and hands its ownership to the table slot at index. On failure nothing is kept
// and the slot gets no context.
template <class TContext> bool CStateProcessorTemplate<TContext>::CreateSWState(unsigned int index)
{
    TContext* context = AllocateContext();
    if (context == nullptr)
    {
        return false;
    }
    // SetElement grows the table by its doubling rule and raises the high-water mark to at
    // least index + 1; when it cannot grow, the table is left as it was.
    if (!Succeeded(ConstructSWState(context)) || !m_SWStateContexts.SetElement(index, context))
    {
        // This is also reached when ConstructSWState itself failed, so DestructSWState has to cope
        // with a context that is only partly set up.
        DestructSWState(context);
        FreeContext(context);
        return false;
    }
    return true;
}

// Returns the new handle, or 0 on failure. Queued free indices are used up before the table is
// extended: with slots 0 and 1 filled, a mark of 2 and an empty queue, the new handle is 2 and the
// mark becomes 3.
template <class TContext> unsigned int CStateProcessorTemplate<TContext>::CreateSWStateContext()
{
    typename CContextArray::CFreeIndexQueue* queue = m_SWStateContexts.GetFreeIndexQueue();
    const bool fromQueue = queue != nullptr && !queue->IsEmpty();
    unsigned int index;
    if (fromQueue)
    {
        index = queue->Pop();
    }
    else
    {
        index = m_SWStateContexts.GetHighWaterMark();
        if (index == kNoHandle)
        {
            return 0; // the mark never wraps round to hand out 0
        }
        // The index is claimed before the context exists, which is why the failure path below has
        // to undo it.
        m_SWStateContexts.SetHighWaterMark(index + 1);
    }
    // Index 0 is the default context and 0 means failure: only reached before Initialize,
    // when the high-water mark is still at 0.
    if (index != 0 && CreateSWState(index))
    {
        return index;
    }
    // Give the index back, so that a failure does not use it up.
    if (fromQueue)
    {
        queue->Push(index);
    }
    else if (m_SWStateContexts.GetHighWaterMark() == index + 1)
    {
        // The mark is lowered only if it still stands just above this index, so a mark that has
        // moved on is left alone.
        m_SWStateContexts.SetHighWaterMark(index);
    }
    return 0;
}

// Returns 1 when the handle's context is current afterwards and 0 when the handle is 0 or has no
// context. A failed call leaves the current context as it was.
template <class TContext>
unsigned int CStateProcessorTemplate<TContext>::SetSWStateContext(unsigned int handle)
{
    if (handle == 0)
    {
        return 0; // the default context is never current
    }
    TContext* context = m_SWStateContexts.GetElement(handle);
    if (context == nullptr)
    {
        return 0;
    }
    // Selecting the context that is already current is a success that leaves its dirty flags
    // alone.
    if (handle == m_CurrentHandle && context == m_pCurrentContext)
    {
        return 1;
    }
    // The pointer, the handle and the base class's view of the context have to change together.
    // The dirty flags are reset last, when the new context is already in place.
    m_pCurrentContext = context;
    m_CurrentHandle = handle;
    SetStateProcessorContext(context);
    ResetDirtyFlags();
    return 1;
}

// Overwrites the current context with the one behind the handle; the current handle does not
// change.
template <class TContext>
RETVAL CStateProcessorTemplate<TContext>::CopySWStateContext(unsigned int handle)
{
    TContext* source = handle == 0 ? nullptr : m_SWStateContexts.GetElement(handle);
    TContext* current = m_pCurrentContext;
    // Copying a context onto itself is refused, because the release below would drop the
    // references of the very source that is about to be copied.
    if (source == nullptr || current == nullptr || source == current)
    {
        return RETVAL_FAILED;
    }
    // A context holds one reference on each resource it points at: the current context's are
    // dropped before it is overwritten, and the copy takes its own on the source's.
    DestructSWState(current);
    // The resource pointers arrive as plain bytes without references of their own, so the acquires
    // below must follow. The source keeps its references throughout, so a resource shared by both
    // contexts survives the release above.
    std::memcpy(static_cast<void*>(current), source, sizeof(TContext));
    SStateProcessorContext& copied = current->Public;
    for (CBufferResource*& resource : copied.vertexBuffers)
    {
        tSTD::CObject<CAllocator>::SafeAcquire(resource);
    }
    tSTD::CObject<CAllocator>::SafeAcquire(copied.indexBuffer);
    // The bytewise copy brought over the source's value of this field, so it is set again from the
    // current context's own dirty block.
    copied.hardwareDirtyFlags = current->DirectStateDirtyBlock();
    SetStateProcessorContext(current);
    ResetDirtyFlags();
    return RETVAL_SUCCESS;
}

// Handle 0 is ignored, which keeps the default context alive until FreeSWStateContexts.
template <class TContext>
void CStateProcessorTemplate<TContext>::DeleteSWStateContext(unsigned int handle)
{
    TContext* context = handle == 0 ? nullptr : m_SWStateContexts.GetElement(handle);
    if (context == nullptr)
    {
        return;
    }
    // The slot is emptied first, so no later lookup can return the context that is about to be
    // freed.
    m_SWStateContexts.SetElement(handle, nullptr);
    if (context == m_pCurrentContext)
    {
        // The first context takes over as current. If that is the one being deleted, its slot is
        // already empty and the current pointer becomes null.
        m_pCurrentContext = m_SWStateContexts.GetElement(1);
        m_CurrentHandle = 1;
        SetStateProcessorContext(m_pCurrentContext);
    }
    // By now neither the table nor the current pointer refers to the context, so its references
    // and memory can go.
    DestructSWState(context);
    FreeContext(context);
}

template <class TContext> RETVAL CStateProcessorTemplate<TContext>::Initialize()
{
    // A second call is turned away until FreeSWStateContexts has cleared both pointers.
    if (m_pLastSentContext != nullptr || m_pDefaultContext != nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    const RETVAL result = CPrivateStateProcessor::Initialize();
    if (!Succeeded(result))
    {
        return result;
    }
    // The success bits of the base result are exchanged for the out-of-memory code, while its
    // other bits are kept.
    const RETVAL outOfMemory = (result & ~RETVAL(RETVAL_SUCCESS)) | RETVAL_OUT_OF_SYSTEM_MEMORY;
    m_pLastSentContext = AllocateContext();
    // Contexts allocated before a failure stay where they are; FreeSWStateContexts accepts such a
    // partly built set.
    if (m_pLastSentContext == nullptr || !CreateSWState(0))
    {
        return outOfMemory;
    }
    m_pDefaultContext = m_SWStateContexts.GetElement(0);
    // The last-sent context starts out equal to the default one. It is a bytewise copy that
    // acquires no resource references.
    std::memcpy(static_cast<void*>(m_pLastSentContext), m_pDefaultContext, sizeof(TContext));
    if (!CreateSWState(1))
    {
        return outOfMemory;
    }
    // Context 1 becomes current, so setters have a context to write to as soon as initialization
    // succeeds.
    m_pCurrentContext = m_SWStateContexts.GetElement(1);
    SetStateProcessorContext(m_pCurrentContext);
    m_CurrentHandle = 1;
    return result;
}

// Works on a full set, a partial one or none at all, since each pointer and slot is tested before
// it is freed.
template <class TContext> void CStateProcessorTemplate<TContext>::FreeSWStateContexts()
{
    if (m_pLastSentContext != nullptr)
    {
        // No DestructSWState here: the last-sent context was filled by copying bytes in Initialize
        // and took no references there.
        FreeContext(m_pLastSentContext);
        m_pLastSentContext = nullptr;
    }
    const unsigned int count = m_SWStateContexts.GetSize();
    for (unsigned int handle = 0; handle < count; ++handle)
    {
        if (TContext* context = m_SWStateContexts.GetElement(handle))
        {
            m_SWStateContexts.SetElement(handle, nullptr);
            DestructSWState(context);
            FreeContext(context);
        }
    }
    // Both pointers referred to table entries freed in the loop, and clearing them also lets
    // Initialize run again.
    m_pDefaultContext = nullptr;
    m_pCurrentContext = nullptr;
    m_CurrentHandle = 0;
    SetStateProcessorContext(nullptr);
}

template <class TContext> void CStateProcessorTemplate<TContext>::Finalize()
{
    // The contexts go while the base class is still up, and the base class is finalized
    // afterwards.
    FreeSWStateContexts();
    CPrivateStateProcessor::Finalize();
}

// ----- API-object deletion -----

namespace
{
// Whether the handle can stand in a context as a deleted object's.
bool Sweepable(unsigned int handle)
{
    // Handle 0 is no object, and the invalid handle marks references that were swept earlier;
    // sweeping for it would match those again and raise their flags needlessly.
    return handle != 0 && handle != kNoHandle;
}

// The reference becomes the invalid handle when it is the deleted one: true then.
bool Invalidate(uint32_t& reference, unsigned int handle)
{
    if (reference != handle)
    {
        return false;
    }
    reference = kNoHandle;
    return true;
}

// The sweep of one reference with its API dirty flag.
void Sweep(SStateProcessorContext& context, uint32_t& reference, unsigned int handle,
           unsigned int flag)
{
    // The flag is raised only on a match, so contexts that did not use the deleted object are not
    // made dirty.
    if (Invalidate(reference, handle))
    {
        context.SetApiDirty(flag);
    }
}

// The API dirty flag of each stage's samplers; 0 for the stages without one.
constexpr unsigned int kSamplerDirtyFlags[kShaderStageCount] = {
    API_DIRTY_VERTEX_SAMPLERS, 0, 0, API_DIRTY_GEOMETRY_SAMPLERS, API_DIRTY_PIXEL_SAMPLERS, 0};
} // namespace

// Starts at 1, which leaves the default context out, and skips empty slots. The last-sent context
// is not in the table and is not visited either.
template <class TContext>
template <class Visit>
void CStateProcessorTemplate<TContext>::ForEachSWStateContext(Visit visit)
{
    const unsigned int count = m_SWStateContexts.GetSize();
    for (unsigned int h = 1; h < count; ++h)
    {
        if (TContext* context = m_SWStateContexts.GetElement(h))
        {
            visit(context->Public);
        }
    }
}

// The base class deletes first, and then each context that still names the shader is swept,
// whether it is current or not. The other deletion methods follow the same pattern.
template <class TContext>
void CStateProcessorTemplate<TContext>::DeleteVertexShader(unsigned int handle)
{
    CPrivateStateProcessor::DeleteVertexShader(handle);
    if (Sweepable(handle))
    {
        ForEachSWStateContext([handle](SStateProcessorContext& c)
                              { Sweep(c, c.shaders[0], handle, API_DIRTY_VERTEX_SHADER); });
    }
}

template <class TContext>
void CStateProcessorTemplate<TContext>::DeleteGeometryShader(unsigned int handle)
{
    CPrivateStateProcessor::DeleteGeometryShader(handle);
    if (Sweepable(handle))
    {
        // Index 3 is the geometry stage, the same position that carries the geometry flag in
        // kSamplerDirtyFlags.
        ForEachSWStateContext([handle](SStateProcessorContext& c)
                              { Sweep(c, c.shaders[3], handle, API_DIRTY_GEOMETRY_SHADER); });
    }
}

template <class TContext>
void CStateProcessorTemplate<TContext>::DeletePixelShader(unsigned int handle)
{
    CPrivateStateProcessor::DeletePixelShader(handle);
    if (Sweepable(handle))
    {
        ForEachSWStateContext([handle](SStateProcessorContext& c)
                              { Sweep(c, c.shaders[4], handle, API_DIRTY_PIXEL_SHADER); });
    }
}

template <class TContext>
void CStateProcessorTemplate<TContext>::DeleteSamplerState(unsigned int handle)
{
    CPrivateStateProcessor::DeleteSamplerState(handle);
    if (!Sweepable(handle))
    {
        return;
    }
    ForEachSWStateContext(
        [handle](SStateProcessorContext& c)
        {
            for (unsigned int stage = 0; stage < kShaderStageCount; ++stage)
            {
                for (uint32_t& sampler : c.samplerStates[stage])
                {
                    // Invalidate stands first in the condition, so the reference is replaced even
                    // for stages that have no flag to raise.
                    if (Invalidate(sampler, handle) && kSamplerDirtyFlags[stage] != 0)
                    {
                        c.SetApiDirty(kSamplerDirtyFlags[stage]);
                    }
                }
            }
        });
}

template <class TContext>
void CStateProcessorTemplate<TContext>::DeleteQueryBuffer(unsigned int handle)
{
    CPrivateStateProcessor::DeleteQueryBuffer(handle);
    if (!Sweepable(handle))
    {
        return;
    }
    ForEachSWStateContext(
        [handle](SStateProcessorContext& c)
        {
            for (uint32_t& query : c.queryBuffers)
            {
                // One query may sit in several slots, so the loop runs through them all instead of
                // stopping at the first match.
                Sweep(c, query, handle, API_DIRTY_QUERY_BUFFERS);
            }
        });
}

template <class TContext>
void CStateProcessorTemplate<TContext>::DeleteStreamOutput(unsigned int handle)
{
    CPrivateStateProcessor::DeleteStreamOutput(handle);
    if (Sweepable(handle))
    {
        ForEachSWStateContext([handle](SStateProcessorContext& c)
                              { Sweep(c, c.streamOutput, handle, API_DIRTY_STREAM_OUTPUT); });
    }
}

template <class TContext>
void CStateProcessorTemplate<TContext>::DeleteTextureBlendState(unsigned int handle)
{
    CPrivateStateProcessor::DeleteTextureBlendState(handle);
    if (Sweepable(handle))
    {
        // Uses Invalidate directly, because this reference changes without an API dirty flag.
        ForEachSWStateContext([handle](SStateProcessorContext& c)
                              { Invalidate(c.textureBlendState, handle); });
    }
}

template <class TContext>
void CStateProcessorTemplate<TContext>::DeleteSurfaceState(unsigned int handle)
{
    CPrivateStateProcessor::DeleteSurfaceState(handle);
    if (!Sweepable(handle))
    {
        return;
    }
    ForEachSWStateContext(
        [handle](SStateProcessorContext& c)
        {
            const unsigned int kAlways[] = {
                API_DIRTY_VERTEX_SHADER_RESOURCES,   API_DIRTY_GEOMETRY_SHADER_RESOURCES,
                API_DIRTY_PIXEL_SHADER_RESOURCES,    API_DIRTY_VERTEX_CONSTANT_BUFFERS,
                API_DIRTY_GEOMETRY_CONSTANT_BUFFERS, API_DIRTY_PIXEL_CONSTANT_BUFFERS};
            // These six flags are raised in each visited context without a comparison, so shader
            // resources and constant buffers count as changed even where the surface was not
            // bound.
            for (unsigned int flag : kAlways)
            {
                c.SetApiDirty(flag);
            }
            for (uint32_t& colour : c.colorBuffers)
            {
                Sweep(c, colour, handle, API_DIRTY_COLOR_BUFFERS);
            }
            Sweep(c, c.depthBuffer, handle, API_DIRTY_DEPTH_BUFFER);
            for (unsigned int i = 0; i < kVertexBufferCount; ++i)
            {
                // Sweep does not fit here, because a match must also mark its slot in the dirty
                // mask. A match in slot 5, for example, adds 0x20.
                if (Invalidate(c.vertexBufferStates[i], handle))
                {
                    c.SetApiDirty(API_DIRTY_VERTEX_BUFFER_STATES);
                    c.vertexBufferDirtyMask |= uint64_t(1) << i;
                }
            }
            Sweep(c, c.indexBufferState, handle, API_DIRTY_INDEX_BUFFER_STATE);
            for (uint32_t& output : c.streamOutputBuffers)
            {
                Sweep(c, output, handle, API_DIRTY_STREAM_OUTPUT_BUFFERS);
            }
        });
}

// The member definitions live in this source file, so each context type needs an explicit
// instantiation here to be usable elsewhere.
template class CStateProcessorTemplate<SGen4StateProcessorContext>;
} // namespace GHAL3D
