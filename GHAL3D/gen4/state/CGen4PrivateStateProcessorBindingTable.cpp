// CGen4PrivateStateProcessorBindingTable.cpp: the surface-state image the state stream copies
// into every surface-state record, the binding-table entry image, and the per-unit pointers of
// the binding-table-pointers command.
#include <cstring>

#include "GHAL3D/CContext.h"
#include "GHAL3D/gen4/state/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/Gen4ConversionTables.h"
#include "GHAL3D/gen4/state/Gen4UnitStateEncoding.h"

namespace GHAL3D
{
namespace
{
// Surface-state and binding-table offsets are counted in units of 32 bytes from bit 5.
constexpr unsigned int kSurfaceStateAlignment = 32;
// 32 is 2 to the power 5, so dividing an offset by kSurfaceStateAlignment and storing it from this
// bit puts the aligned offset back at its own bit positions.
constexpr unsigned int kSurfaceStatePointerLow = 5;
// The surface type of a buffer.
constexpr uint32_t kBufferSurfaceType = 4;

// Driver models under which the driver places the surfaces itself.
bool ManagesAddresses(const CContext* context)
{
    // A null context counts as model 0, which is not one of the managing models, so no address is
    // written for it.
    const unsigned int model =
        context != nullptr ? static_cast<unsigned int>(context->DriverModel()) : 0;
    return model == 1 || model == 3;
}
} // namespace

// The image is rebuilt from the default context first, so no field of the previous surface
// survives. A null state therefore leaves the plain defaults, which the stream-output variant uses
// as its starting point.
void CGen4PrivateStateProcessor::SetSurfaceStateCommand(const CSurfaceState* state, bool)
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context == nullptr)
    {
        return;
    }
    uint32_t* dw = context->Hardware.SurfaceState.DW;
    if (const SGen4StateProcessorContext* defaults = DefaultSWStateContext())
    {
        std::memcpy(dw, defaults->Hardware.SurfaceState.DW, sizeof(context->Hardware.SurfaceState));
    }
    if (state == nullptr)
    {
        return;
    }
    dw[0] = WithBitField(dw[0], 26, 18, ConvertSurfaceFormat(state->GetFormat()));
    const uint32_t type = state->GetSurfaceType();
    // A type past the conversion table is not looked up; the surface type copied from the defaults
    // then stays in place.
    if (type < kConvertSurfaceTypeRows)
    {
        dw[0] = WithBitField(dw[0], 31, 29, g_cConvertSurfaceType[type]);
    }
}

// Describes a buffer as an array of elements of stride bytes. Nothing beyond the defaults is
// written unless the resource is a buffer that holds at least one whole element.
void CGen4PrivateStateProcessor::SetStreamOutputSurfaceStateCommand(const CBufferState* buffer,
                                                                    SURFACE_FORMAT format,
                                                                    unsigned int offset,
                                                                    unsigned int stride)
{
    SetSurfaceStateCommand(nullptr, false);
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    const CSurfaceResource* resource = buffer != nullptr ? buffer->GetResource() : nullptr;
    const CBufferResource* bytes = dynamic_cast<const CBufferResource*>(resource);
    // Integer division drops a partial element at the end: 1000 bytes with a stride of 16 give 62
    // elements. Offset does not reduce this count.
    const uint32_t elements = bytes != nullptr && stride != 0 ? bytes->GetSize() / stride : 0;
    // Leaving on zero elements keeps the subtraction of 1 below from wrapping. It also guarantees
    // that buffer and resource are not null and that stride is not 0 from here on.
    if (context == nullptr || elements == 0)
    {
        return;
    }
    uint32_t* dw = context->Hardware.SurfaceState.DW;
    dw[0] = WithBitField(dw[0], 26, 18, ConvertSurfaceFormat(format));
    dw[0] = WithBitField(dw[0], 31, 29, kBufferSurfaceType);
    // Under the other driver models dw[1] keeps the value from the defaults.
    if (ManagesAddresses(Context()))
    {
        const uint64_t address = reinterpret_cast<uintptr_t>(resource->GetGraphicsAddress()) +
                                 buffer->GetOffset() + offset;
        dw[1] = static_cast<uint32_t>(address);
        dw[3] = WithBitField(dw[3], 1, 1, 0);
    }
    // The pitch is stored as one less than its value, so a stride of 16 is written as 15.
    dw[3] = WithBitField(dw[3], 19, 3, stride - 1);
    const uint32_t last = elements - 1;
    // The index of the last element is spread over three fields: 7 bits, then 13, then 7. For
    // 3000000 elements last is 2999999, which gives 63 here, 7053 in the next field and 2 in
    // dw[3].
    dw[2] = WithBitField(dw[2], 18, 6, last & 0x7Fu);
    dw[2] = WithBitField(dw[2], 31, 19, (last >> 7) & 0x1FFFu);
    dw[3] = WithBitField(dw[3], 31, 21, (last >> 20) & 0x7Fu);
    dw[2] = WithBitField(dw[2], 5, 2, 0);
}

// Fills a whole surface-state record in either case, so destination must have room for one;
// without a current context the record is all zero.
void CGen4PrivateStateProcessor::GetSurfaceStateCommand(void* destination) const
{
    const SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context != nullptr)
    {
        std::memcpy(destination, context->Hardware.SurfaceState.DW,
                    sizeof(context->Hardware.SurfaceState));
    }
    else
    {
        std::memset(destination, 0, sizeof(G4HDL::S3DStateSurfaceState));
    }
}

void CGen4PrivateStateProcessor::SetBindingTableStateCommand(const void* offset)
{
    if (SGen4StateProcessorContext* context = CurrentSWStateContext())
    {
        uint32_t& entry = context->Hardware.BindingTableState.DW[0];
        // An offset of 0x1240 becomes 0x92, which reads as 0x1240 again once it stands from bit 5.
        // A remainder below 32 bytes would be lost, so surface states must start on 32-byte
        // boundaries.
        const uint64_t value = reinterpret_cast<uintptr_t>(offset) / kSurfaceStateAlignment;
        entry = WithBitField(entry, 31, kSurfaceStatePointerLow, static_cast<uint32_t>(value));
    }
}

void CGen4PrivateStateProcessor::GetBindingTableStateCommand(void* destination) const
{
    const SGen4StateProcessorContext* context = CurrentSWStateContext();
    const uint32_t entry = context != nullptr ? context->Hardware.BindingTableState.DW[0] : 0;
    std::memcpy(destination, &entry, sizeof(entry));
}

// The dword index is used unchecked; the setters below pass 1 to 5, one per unit. The dirty flag
// is raised only after StorePointer succeeds, and it covers the whole command, not one unit.
bool CGen4PrivateStateProcessor::SetBindingTablePointer(unsigned int dword, const void* offset)
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context == nullptr ||
        !StorePointer(context->Hardware.BindingTablePointers.DW[dword], kSurfaceStatePointerLow,
                      offset, m_HwCaps.GetWord(G4HDL::HWCAPS_BINDING_TABLE_ALIGNMENT)))
    {
        return false;
    }
    context->SetDirectStateDirty(DIRECT_STATE_DIRTY_BINDING_TABLE_POINTERS);
    return true;
}

void CGen4PrivateStateProcessor::SetBindingTableVertexShaderPointer(const void* offset)
{
    // Like its four siblings, this setter drops the result, so a refused pointer shows only in the
    // dirty flag not being raised.
    SetBindingTablePointer(1, offset);
}

void CGen4PrivateStateProcessor::SetBindingTableGeometryShaderPointer(const void* offset)
{
    SetBindingTablePointer(2, offset);
}

void CGen4PrivateStateProcessor::SetBindingTableClipperPointer(const void* offset)
{
    SetBindingTablePointer(3, offset);
}

void CGen4PrivateStateProcessor::SetBindingTableStripsFansPointer(const void* offset)
{
    SetBindingTablePointer(4, offset);
}

void CGen4PrivateStateProcessor::SetBindingTableWindowerPointer(const void* offset)
{
    SetBindingTablePointer(5, offset);
}
} // namespace GHAL3D
