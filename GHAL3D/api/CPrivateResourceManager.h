// CPrivateResourceManager.h: GHAL3D::CPrivateResourceManager, which keeps track of what the
// GPU has finished: pipeline tags and the tag page, deferred deletion of private resources,
// and the counted references on the stream resources bound to the GPU.
//
// All GPU work something must wait for is stamped with the current pipeline tag P; the tag
// command written after that work makes the GPU store the tag into the tag page, a 16-byte
// record of GPU-visible memory. With W the tag last stored there and D the dispatch
// tag (the tag that ended the last flushed command buffer), a tag T counts as
//   complete   unless it lies in the window (W, P], counted forward from W modulo 2^64,
//   dispatched unless it lies in (D, P];
// tag 0 and tags above P were never handed out and count as both. The page is trusted only
// while its marker word reads back intact. Users stamp work with GetPipelineTag, write the
// work and the tag command (SendPipelineTag), then advance the tag (UpdatePipelineTag).
//
// Deferred deletion holds resources the GPU may still read until the next command-buffer
// exchange (UpdateTagValues), when they are stamped with the new buffer's tag and released,
// most recently deferred first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "GHAL3D/CPublicResourceManager.h"
#include "GHAL3D/FlushType.h"
#include "GHAL3D/PipelineTag.h"
#include "tSTD/CLinkedList.h"

namespace GHAL3D
{
class CContext;
class CPrivateResource;

// The tag page as the GPU and the CPU see it.
struct STagPage
{
    uint64_t lastCompletedTag; // written by the GPU's pipe-control post-sync writes
    uint64_t marker;           // kTagPageMarker from initialisation on
};
static_assert(sizeof(STagPage) == 16, "tag page");
static_assert(offsetof(STagPage, lastCompletedTag) == 0, "tag page: completed tag");
static_assert(offsetof(STagPage, marker) == 8, "tag page: marker");

// The marker word the CPU writes at initialisation and checks before it trusts the page.
constexpr uint64_t kTagPageMarker = 0x5441475041474531ull;

class CPrivateResourceManager : public CPublicResourceManager
{
public:
    static constexpr unsigned int kVertexBufferCount = 33;
    static constexpr unsigned int kConstantBufferCount = 16;

    // The family's resource manager for the context, by the object convention; 2 with out
    // null for a family without one (and for a null context).
    static RETVAL Create(CContext* context, CPrivateResourceManager*& out);
    static void Delete(CPrivateResourceManager*& p);

    explicit CPrivateResourceManager(CContext* context);
    // Unlocks and releases the tag page, drops the bound stream resources, releases every
    // resource still deferred (without stamping it).
    ~CPrivateResourceManager() override;

    // Makes the tag page (a pipe-control page of type 2), writes completed tag 0 and the
    // marker, keeps it locked for reading, and makes the deferred-delete list. The page's
    // failure is returned unchanged (2 without global data, 0x14 when refused, 8); 8 without
    // storage for the list; 2 for a manager that has its page already.
    RETVAL Initialize() override;
    // Called by the primitive processor after each primitive; nothing here.
    virtual void UpdateDependencyList() {}
    // Called after the command transport obtained the next command buffer, with its tag:
    // stamps the tag page, makes the dispatch tag the pipeline tag and releases the deferred
    // resources stamped with the tag.
    virtual void UpdateTagValues(GMMTAG tag);
    // Called around every flush; true here.
    virtual bool LockPersistentResources() { return true; }
    virtual bool UnlockPersistentResources() { return true; }

    CContext* Context() const { return m_pContext; }
    CPrivateResource* GetResourceTracker() const { return m_pResourceTracker; }
    bool IsTagPageValid() const { return m_TagPageValid; }
    PIPETAG GetPipelineTag() const { return m_PipelineTag; }
    PIPETAG GetDispatchTag() const { return m_DispatchTag; }
    // Bytes of one tag command: the pipe-control size of the context's command processor (0
    // without one).
    unsigned int GetPipelineTagSize() const;
    void UpdatePipelineTag() { ++m_PipelineTag; }
    void UpdateDispatchTagValue() { m_DispatchTag = m_PipelineTag; }

    // Whether the GPU has passed the tag. No GPU memory is read for tag 0 or a tag above the
    // pipeline tag; a missing, invalid or damaged page leaves every outstanding tag incomplete.
    bool IsTagComplete(PIPETAG tag) const;
    // Whether the tag command of the tag has been handed to the kernel driver.
    bool IsTagDispatched(PIPETAG tag) const;
    // Spins (with the processor's spin-wait hint, without sleeping) until the tag is complete:
    // 1, at once for tag 0 or a tag above the pipeline tag. A page that cannot be trusted ends
    // the wait at once with 2, without a valid page as with one whose CPU address is gone or
    // whose marker no longer reads back intact: only the CPU writes the marker, at
    // initialisation, so such a page never becomes trustworthy again while the wait spins.
    // There is no time limit: a GPU that stops writing tags keeps it spinning.
    RETVAL WaitOnTagComplete(PIPETAG tag) const;

    // Write the tag command at position (advancing it): a pipe-control command that stores
    // the pipeline tag into the tag page. The flags go to bits 2, 5 and 3 of the flush
    // flags, or the FLUSH_TYPE form passes its set unchanged. The command processor's result;
    // 0 and nothing written when the family has no pipe-control command; 2 without command
    // processor or tag page.
    RETVAL SendPipelineTag(unsigned char*& position, bool flag2);
    RETVAL SendPipelineTag(unsigned char*& position, bool flag2, bool flag5);
    RETVAL SendPipelineTag(unsigned char*& position, bool flag2, bool flag5, bool flag3);
    RETVAL SendPipelineTag(unsigned char*& position, FLUSH_TYPE flush);

    // Stamps every deferred resource with the tag and releases it.
    void DeleteDeferredResources(GMMTAG tag);
    // Takes over the caller's reference of the resource until the next UpdateTagValues. True
    // when taken; false for null or when no list node can be had, and the caller keeps its
    // reference then.
    bool DeferDelete(CPrivateResource* resource);

    // Move the counted reference of a vertex-buffer index (below 33), of the index buffer and
    // of a constant-buffer slot (below 16, shared by every stage): the old resource is
    // released, the new one (when not null) referenced; nothing when they are the same. An
    // index or slot out of range is ignored.
    void SetActiveVertexBuffer(unsigned int index, CPrivateResource* resource);
    void SetActiveIndexBuffer(CPrivateResource* resource);
    void SetActiveConstantBuffer(unsigned int slot, CPrivateResource* resource);
    CPrivateResource* GetActiveVertexBuffer(unsigned int index) const;
    CPrivateResource* GetActiveIndexBuffer() const { return m_pActiveIndexBuffer; }
    CPrivateResource* GetActiveConstantBuffer(unsigned int slot) const;

private:
    typedef tSTD::CLinkedList<CPrivateResource*, CAllocator> CResourceList;

    // Releases the deferred resources, most recently deferred first, stamping them with the tag
    // when asked; list nodes go back to the list's pool.
    void ReleaseDeferredResources(bool stamp, GMMTAG tag);
    // The trusted page: null without a valid page, a CPU address or an intact marker.
    const STagPage* TrustedTagPage() const;
    // Whether T lies outside the window (W, P].
    static bool IsOutsideWindow(PIPETAG tag, PIPETAG from, PIPETAG to)
    {
        return tag == from || tag - from > to - from;
    }

    CContext* m_pContext;
    CPrivateResource* m_pResourceTracker = nullptr; // the tag page
    bool m_TagPageValid = false;
    CPrivateResource* m_pActiveVertexBuffers[kVertexBufferCount] = {};
    CPrivateResource* m_pActiveIndexBuffer = nullptr;
    CPrivateResource* m_pActiveConstantBuffers[kConstantBufferCount] = {};
    PIPETAG m_PipelineTag = 0;
    PIPETAG m_DispatchTag = 0;
    CResourceList* m_pDeferredDeleteList = nullptr; // most recently deferred first
};
} // namespace GHAL3D
