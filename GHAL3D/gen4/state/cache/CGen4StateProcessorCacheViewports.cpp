// CGen4StateProcessorCacheViewports.cpp: the viewport records of the colour calculator, the
// strips-and-fans unit and the clipper.
//
// A unit record points at an array of viewport records, one per viewport a draw can address.
// Each distinct viewport record is an element entry, keyed by the record's own words (copied
// unread from the software state context); each distinct combination of element entries is
// an array entry, keyed by the count and the element handles, which places the records side
// by side in the general-state heap. Equal viewports thus share their element and, across
// draws, their array. The array getters write the element handles straight into their
// working key.
#include <cstring>

#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/cache/CGen4StateProcessorCache.h"
#include "GHAL3D/gen4/state/processor/Gen4VertexInput.h"

namespace GHAL3D
{
template <unsigned int ElementRow, class Image>
RETVAL CGen4StateProcessorCache::GetViewportState(unsigned int dirtyBit, const Image* images,
                                                  unsigned int slot, unsigned int& handle)
{
    if (!IsBindPipelineDirty(dirtyBit))
    {
        return RevalidateData<ElementRow>(handle);
    }
    if (slot >= kGen4ViewportArrayCapacity)
    {
        return RETVAL_UNSUPPORTED;
    }
    Key<ElementRow> key;
    static_assert(sizeof(key) == sizeof(Image), "the key is the viewport record");
    std::memcpy(static_cast<void*>(&key), &images[slot], sizeof(key));
    return CommitLookup<ElementRow>(key, handle);
}

template <unsigned int ArrayRow>
RETVAL CGen4StateProcessorCache::GetViewportArrayState(
    unsigned int dirtyBit, bool vertexHeaderCounts,
    RETVAL (CGen4StateProcessorCache::*element)(unsigned int, unsigned int&), unsigned int& handle)
{
    Key<ArrayRow>& key = WorkingKey<ArrayRow>();
    if (!IsBindPipelineDirty(dirtyBit))
    {
        if (handle == 0 || key.Count == 0)
        {
            return RETVAL_SUCCESS;
        }
        // The elements first: an element entry is never lost, but its getter is the one
        // place that knows.
        for (unsigned int slot = 0; slot < key.Count && slot < kGen4ViewportArrayCapacity; ++slot)
        {
            // Keys are packed: the handle is passed through an aligned copy.
            unsigned int elementHandle = key.Handle[slot];
            const RETVAL result = (this->*element)(slot, elementHandle);
            key.Handle[slot] = elementHandle;
            if (!Succeeded(result))
            {
                return result;
            }
        }
        return RevalidateData<ArrayRow>(handle);
    }
    const SGen4StateProcessorContext* context = CurrentContext();
    if (context == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    // Collected apart from the working key, which keeps naming the elements of the array
    // under handle until a new array is in hand.
    Key<ArrayRow> collected;
    std::memset(static_cast<void*>(&collected), 0, sizeof(collected));
    const bool geometryShader = IsHandleEnabled(context->Public.shaders[SHADER_TYPE_GEOMETRY]);
    const bool vertexHeader = vertexHeaderCounts && HasVertexHeaderVertexElement(context->Public);
    collected.Count = geometryShader || vertexHeader ? kGen4ViewportArrayCapacity : 1;
    for (unsigned int slot = 0; slot < collected.Count; ++slot)
    {
        unsigned int elementHandle = 0;
        const RETVAL result = (this->*element)(slot, elementHandle);
        collected.Handle[slot] = elementHandle;
        if (!Succeeded(result))
        {
            return result;
        }
    }
    return CommitLookup<ArrayRow>(collected, handle);
}

RETVAL CGen4StateProcessorCache::GetColorCalculatorViewportState(unsigned int slot,
                                                                 unsigned int& handle)
{
    const SGen4StateProcessorContext* context = CurrentContext();
    if (context == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    return GetViewportState<15>(kColorCalculatorViewportBit,
                                context->Hardware.ColorCalculatorViewport, slot, handle);
}

RETVAL CGen4StateProcessorCache::GetStripsFansViewportState(unsigned int slot, unsigned int& handle)
{
    const SGen4StateProcessorContext* context = CurrentContext();
    if (context == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    return GetViewportState<13>(kStripsFansViewportBit, context->Hardware.StripsFansViewport, slot,
                                handle);
}

RETVAL CGen4StateProcessorCache::GetClipperViewportState(unsigned int slot, unsigned int& handle)
{
    const SGen4StateProcessorContext* context = CurrentContext();
    if (context == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    return GetViewportState<11>(kClipperViewportBit, context->Hardware.ClipperViewport, slot,
                                handle);
}

RETVAL CGen4StateProcessorCache::GetColorCalculatorViewportArrayState(unsigned int& handle)
{
    return GetViewportArrayState<16>(kColorCalculatorViewportBit, true,
                                     &CGen4StateProcessorCache::GetColorCalculatorViewportState,
                                     handle);
}

RETVAL CGen4StateProcessorCache::GetStripsFansViewportArrayState(unsigned int& handle)
{
    return GetViewportArrayState<14>(kStripsFansViewportBit, true,
                                     &CGen4StateProcessorCache::GetStripsFansViewportState, handle);
}

RETVAL CGen4StateProcessorCache::GetClipperViewportArrayState(unsigned int& handle)
{
    return GetViewportArrayState<12>(kClipperViewportBit, false,
                                     &CGen4StateProcessorCache::GetClipperViewportState, handle);
}
} // namespace GHAL3D
