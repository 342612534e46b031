// CGen5_75StateProcessor.cpp: the family-7 state processor's construction, contexts and
// general-state heap bounds.
#include "GHAL3D/gen4/state/processor/CGen5_75StateProcessor.h"

#include "GHAL3D/CContext.h"

namespace GHAL3D
{
namespace
{
// The hardware word holding the unit of the state-base-address fields (4096 bytes).
constexpr unsigned int kStateBaseAddressGranularityWord = 140;

// Driver models under which the driver manages the heap bounds itself.
bool ManagesHeapBounds(const CContext* context)
{
    // A null context counts as model 0, for which the heap bounds are not managed.
    const unsigned int model =
        context != nullptr ? static_cast<unsigned int>(context->DriverModel()) : 0;
    return model == 1 || model == 3;
}

// Deletes each record a table holds and leaves the table at its size with null entries, so running
// it again finds nothing to delete.
void ReleaseEntries(tSTD::CArray<CPrivate2DResource*, CAllocator>& table)
{
    const unsigned int count = table.GetSize();
    for (unsigned int handle = 0; handle < count; ++handle)
    {
        if (CPrivate2DResource* resource = table.GetElement(handle))
        {
            // The slot is emptied before the delete, so the table does not hold a pointer to a
            // deleted record at any moment.
            table.SetElement(handle, nullptr);
            CPrivate2DResource::Delete(resource);
        }
    }
}
} // namespace

CGen5_75StateProcessor::CGen5_75StateProcessor(CContext* context)
    : CGen5StateProcessor(context), m_HiZBufferResources(kDepthResourceTableSize),
      m_SeparateStencilBufferResources(kDepthResourceTableSize)
{
}

CGen5_75StateProcessor::~CGen5_75StateProcessor()
{
    // Catches records still filed when the object dies, whether or not Finalize ran before.
    ReleaseDepthResources();
}

void CGen5_75StateProcessor::ReleaseDepthResources()
{
    ReleaseEntries(m_HiZBufferResources);
    ReleaseEntries(m_SeparateStencilBufferResources);
}

void CGen5_75StateProcessor::Finalize()
{
    // The depth records go before the general Finalize, since the HiZ form still works on the
    // surfaces' ownership tables.
    DeleteHiZBufferResourceArray();
    DeleteSeparateStencilBufferResourceArray();
    CGen5StateProcessor::Finalize();
}

RETVAL CGen5_75StateProcessor::ConstructSWState(SGen4StateProcessorContext* context)
{
    const RETVAL result = ConstructFamilySWState(context);
    if (context != nullptr)
    {
        // Written after the family construction, so that this value is the one that stands, and
        // written whatever result the construction gave.
        context->Gen4.ConstantBufferSizeLowerBound = 1;
    }
    return result;
}

unsigned int CGen5_75StateProcessor::GetMaxNumOfThreadsWritingToSO() const
{
    return m_HwCaps.GetWord(G4HDL::HWCAPS_MAX_GS_STREAM_OUTPUT_THREADS);
}

RETVAL CGen5_75StateProcessor::SetGeneralStateHeap(CPrivateResource* heap)
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context == nullptr)
    {
        return RETVAL_SUCCESS;
    }
    // Read as the divisor for the fields below; the test for 0 in the next condition prevents a
    // division by zero.
    const uint64_t granularity = m_HwCaps.GetWord(kStateBaseAddressGranularityWord);
    if (ManagesHeapBounds(Context()) && heap != nullptr && granularity != 0)
    {
        const uint64_t base = reinterpret_cast<uintptr_t>(heap->GetGraphicsAddress());
        // The end is one past the heap's last byte. With a unit of 4096, a heap at 0x100000 of
        // 0x4000 bytes ends at 0x104000, giving 0x100 for both base fields and 0x104 for both
        // upper bounds.
        const uint64_t end = base + heap->GetSize();
        uint32_t* dw = context->Hardware.IndirectStateBaseAddress.DW;
        dw[1] = WithAddressField(dw[1], base / granularity); // general-state base
        dw[4] = WithAddressField(dw[4], base / granularity); // instruction base
        dw[5] = WithAddressField(dw[5], end / granularity);  // general-state upper bound
        dw[7] = WithAddressField(dw[7], end / granularity);  // instruction upper bound
    }
    context->SetDirectStateDirty(DIRECT_STATE_DIRTY_STATE_BASE_ADDRESS);
    return RETVAL_SUCCESS;
}

void CGen5_75StateProcessor::SetDrawingRectangle(SRectangle<unsigned int> rectangle)
{
    // The context is touched only when the update reports a change, so setting the same rectangle
    // again raises no flag.
    if (UpdateDrawingRectangle(rectangle))
    {
        m_pGen4Context->SetDirectStateDirty(DIRECT_STATE_DIRTY_DRAWING_RECTANGLE);
    }
}
} // namespace GHAL3D

namespace GHAL3D
{
void CGen5_75StateProcessor::SetSurfaceStateCubemapCornerMode(unsigned int faceEnables)
{
    constexpr unsigned int kAllFaces = 0x3F;
    // Bits above the six faces are masked off first: 0x3F and 0x7F both turn the mode on, while
    // 0x1F, with one face missing, turns it off.
    WriteSurfaceStateCubemapCornerMode((faceEnables & kAllFaces) == kAllFaces);
}
} // namespace GHAL3D
