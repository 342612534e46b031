// CStateProcessorTemplate.h: GHAL3D::CStateProcessorTemplate, the layer of a state processor
// that owns its software state contexts: fixed-size blocks of the generation's context type,
// addressed by 32-bit handles, with the default context (handle 0), the current context and a
// private last-sent image.
//
// Handles index a tSTD::CArray of context pointers used with its free-index queue and its
// high-water mark. The array starts with capacity 32 and two empty slots; Initialize builds
// the default context at 0 (copied whole into the last-sent image, so the GPU is taken to hold
// the default state) and the first context at 1, which becomes current. Every later context is
// made by CreateSWStateContext, at the oldest freed index or else at the high-water mark, so
// the first one is handle 2. A deleted context's handle is not handed out again. The array grows to
// hold an index i by doubling when that suffices, else to 32 when i is below 32, else to
// (i + 32) rounded down to a multiple of 32.
//
// Switching the current context marks all of its state dirty, so the next validation sends
// every difference between it and what the GPU last received.
//
// Deleting an API object (shader, sampler, surface, stream output, query buffer, texture-blend
// state) removes its handle from every context of handle 1 and above: each reference equal to
// it becomes 0xFFFFFFFF and the API dirty flag of that reference is raised; the default
// context is left as it was. Handles 0 and 0xFFFFFFFF are swept from nothing.
//
// The generation's state processor gives a context its initial values (ConstructSWState) and
// drops the references it holds (DestructSWState). The context type must be trivially
// copyable, with the generation-independent part as its member Public and a
// DirectStateDirtyBlock() for the public part's dirty-block pointer.
#pragma once

#include "GHAL3D/api/CPrivateStateProcessor.h"
#include "GHAL3D/allocator"
#include "GHAL3D/gen4/state/processor/Gen4StateCommandImages.h"
#include "tSTD/CArray.h"

namespace GHAL3D
{
template <class TContext> class CStateProcessorTemplate : public CPrivateStateProcessor
{
public:
    using CContextArray = tSTD::CArray<TContext*, CAllocator>;

    // Capacity 32 and two empty slots (a table whose storage cannot be had is left empty; the
    // contexts are then refused); no default, current or last-sent context.
    explicit CStateProcessorTemplate(CContext* context);
    // Frees the table; the contexts are freed by Finalize.
    ~CStateProcessorTemplate() override = default;

    // ----- the public interface's software-state operations -----

    // A new context at the oldest freed index, else at the high-water mark: its handle, or 0
    // when the block cannot be had or the table cannot grow (the index is then given back).
    unsigned int CreateSWStateContext() override;
    // Makes the handle's context current and marks all of its state dirty: 1; 1 with nothing
    // done for the current context itself; 0 for handle 0, a handle beyond the table and an
    // empty slot, with the current context unchanged.
    unsigned int SetSWStateContext(unsigned int handle) override;
    // Makes the current context a copy of the handle's context: the references the current
    // context held are dropped and the copied ones taken, its dirty-block pointer points at its
    // own flags again, it is installed again and all of its state marked dirty. 1; 0 with
    // nothing changed for handle 0, a handle without context and the current context itself.
    RETVAL CopySWStateContext(unsigned int handle) override;
    // Destroys the handle's context; its handle is not handed out again. Handle 0, a handle
    // beyond the table and an empty slot are ignored. When it was current, the context of
    // handle 1 becomes current (none when that was the one deleted: every setter, binding and
    // send then does nothing) and the current handle is 1.
    void DeleteSWStateContext(unsigned int handle) override;
    unsigned int GetCurrentSWStateHandle() const override { return m_CurrentHandle; }

    // ----- API-object deletion -----

    // The base layer's deletion, then the reference sweep (API dirty flag in brackets): the
    // vertex (1), geometry (4) and pixel (5) shader handles; the 16 sampler slots of each of
    // the six stages (stage 0: 7, stage 3: 8, stage 4: 9, the others none); the six query
    // buffers (20); the stream output (35); the texture-blend state (none).
    void DeleteVertexShader(unsigned int handle) override;
    void DeleteGeometryShader(unsigned int handle) override;
    void DeletePixelShader(unsigned int handle) override;
    void DeleteSamplerState(unsigned int handle) override;
    void DeleteQueryBuffer(unsigned int handle) override;
    void DeleteStreamOutput(unsigned int handle) override;
    void DeleteTextureBlendState(unsigned int handle) override;
    // The base layer's deletion; then every context gets the shader-resource and
    // constant-buffer flags (10 to 12, 15 to 17) whether or not it names the surface, and the
    // sweep of the colour buffers (13), the depth buffer (14), the 33 vertex buffers (18 and
    // the buffer's bit of the changed-vertex-buffer mask), the index buffer (19) and the
    // stream-output buffers (36).
    void DeleteSurfaceState(unsigned int handle) override;

    // ----- the generation's part -----

    // Gives a zero-filled context its initial values; bit 0 of the result clear refuses it.
    virtual RETVAL ConstructSWState(TContext* context) = 0;
    // Drops the references the context holds.
    virtual void DestructSWState(TContext* context) = 0;

    // ----- life cycle -----

    // The private state processor's Initialize, then the last-sent image, the default context
    // (copied into the last-sent image) and the first context, made current with handle 1.
    // Returns the first result; a block that cannot be had or built gives that result with
    // bit 0 cleared and 8 set. 2 when the contexts exist already.
    RETVAL Initialize() override;
    // Frees the last-sent image and every context (handle 0 included), leaves no context
    // current, then the private state processor's Finalize.
    void Finalize() override;

    // Builds a context and stores it at the index, growing the table to hold it: false, with
    // nothing kept, when the block cannot be had, the generation refuses it or the table
    // cannot grow.
    bool CreateSWState(unsigned int index);

    // ----- ordinary members -----

    // The context of the handle; null for a handle beyond the table and an empty slot.
    TContext* GetSWStateContext(unsigned int handle) const
    {
        return m_SWStateContexts.GetElement(handle);
    }
    TContext* DefaultSWStateContext() const { return m_pDefaultContext; }
    TContext* CurrentSWStateContext() const { return m_pCurrentContext; }
    TContext* LastSentSWStateContext() const { return m_pLastSentContext; }
    const CContextArray& SWStateContexts() const { return m_SWStateContexts; }

    // Writes one piece of a command written in parts, or a whole image: copies the current
    // image into the command buffer, advances the buffer pointer by its size and copies the
    // same bytes into the last-sent image. Nothing is compared; the caller reserved the bytes.
    template <class T>
    static void SendStateSubCommand(unsigned char*& buffer, const T& current, T& lastSent)
    {
        WriteStateImage(buffer, current, lastSent);
    }

protected:
    // Frees the last-sent image and every context and leaves none current; nothing when there
    // are none. Finalize's own part, also run by the generation's destructor so that a state
    // processor destroyed without Finalize leaves nothing behind.
    void FreeSWStateContexts();

private:
    // Runs visit on the public part of every context of handle 1 and above.
    template <class Visit> void ForEachSWStateContext(Visit visit);
    static TContext* AllocateContext();
    static void FreeContext(TContext* context);

    CContextArray m_SWStateContexts;
    TContext* m_pDefaultContext = nullptr;
    TContext* m_pCurrentContext = nullptr;
    TContext* m_pLastSentContext = nullptr;
    unsigned int m_CurrentHandle = 0;
};
} // namespace GHAL3D
