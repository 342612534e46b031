// CGen4PrivateStateProcessorBindingTable.cpp: the surface-state image the state stream copies
// into every surface-state record, the binding-table entry image, and the per-unit pointers of
// the binding-table-pointers command.
#include <cstring>

#include "GHAL3D/CContext.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/processor/Gen4ConversionTables.h"
#include "GHAL3D/gen4/state/processor/Gen4UnitStateEncoding.h"

namespace GHAL3D
{
namespace
{
// Surface-state and binding-table offsets are counted in units of 32 bytes from bit 5.
constexpr unsigned int kSurfaceStateAlignment = 32;
// Dividing a byte offset by 32 and placing the quotient at bit 5 restores the offset with its low
// five bits cleared: 0x1230 / 32 is 0x91, which at bit 5 reads 0x1220. The two constants must
// change together, since 32 is 1 << 5.
constexpr unsigned int kSurfaceStatePointerLow = 5;
// The surface type of a buffer.
constexpr uint32_t kBufferSurfaceType = 4;

// Driver models under which the driver places the surfaces itself.
bool ManagesAddresses(const CContext* context)
{
    const unsigned int model =
        context != nullptr ? static_cast<unsigned int>(context->DriverModel()) : 0;
    return model == 1 || model == 3;
}

// The hardware format a render target is written with: the formats without alpha become
// their forms with alpha.
uint32_t PromotedRenderTargetFormat(uint32_t format)
{
    // The input is a hardware code, because the caller converts the API format first. Code 233
    // becomes 192, and a code outside the four cases comes back unchanged.
    switch (format)
    {
    case 233:
        return 192;
    case 234:
        return 193;
    case 235:
        return 199;
    case 236:
        return 200;
    default:
        return format;
    }
}
// The format of every surface while the 128-bpp clear is on.
constexpr uint32_t kClear128BppFormat = 2;
// The buffer kind no class of the surface tree makes; handled as a buffer.
constexpr uint32_t kSurfaceKindBuffer6 = 6;

// A 16-bit extent minus one; 0 stays 0.
uint32_t MinusOne16(unsigned int value)
{
    // The value is cut to 16 bits before the zero test, so 65536 counts as 0 and yields 0, while
    // 1024 yields 1023. Testing the uncut value would let 65536 through and wrap the result.
    const uint32_t v = static_cast<uint16_t>(value);
    return v != 0 ? v - 1 : 0;
}

// The face-enable mask in the record's reversed order: face 0 in bit 5, face 5 in bit 0.
uint32_t ReversedFaceEnables(uint32_t mask)
{
    // Face n moves from bit n to bit 5 - n: a mask of 0x03 (faces 0 and 1) becomes 0x30. Bits
    // above face 5 are dropped.
    uint32_t reversed = 0;
    for (unsigned int face = 0; face < 6; ++face)
    {
        reversed |= ((mask >> face) & 1u) << (5 - face);
    }
    return reversed;
}
} // namespace

// Rebuilds the context's surface record from the default image, then lays the surface's format,
// type, extent and levels over it. The record stays in the context, where the finer setters below
// adjust single fields until GetSurfaceStateCommand copies it out. Those setters must run after
// this call, since the default image overwrites the whole record.
void CGen4PrivateStateProcessor::SetSurfaceStateCommand(const CSurfaceState* state,
                                                        bool renderTarget)
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context == nullptr)
    {
        return;
    }
    uint32_t* dw = context->Hardware.SurfaceState.DW;
    // Starting from the defaults keeps fields that one surface kind leaves alone from carrying
    // over from the previous surface. With no default context the old record stays as the base.
    if (const SGen4StateProcessorContext* defaults = DefaultSWStateContext())
    {
        std::memcpy(dw, defaults->Hardware.SurfaceState.DW, sizeof(context->Hardware.SurfaceState));
    }
    // A null surface ends here with the base record alone; SetStreamOutputSurfaceStateCommand uses
    // that as its starting point.
    if (state == nullptr)
    {
        return;
    }
    // The order decides which format wins: conversion to a hardware code, then render-target
    // promotion of that code, then the clear, which overrides both.
    const bool clear128 = context->Tail.Clear128BitPerPixelEnable != 0;
    uint32_t format = ConvertSurfaceFormat(state->GetFormat());
    if (renderTarget)
    {
        format = PromotedRenderTargetFormat(format);
    }
    if (clear128)
    {
        format = kClear128BppFormat;
    }
    dw[0] = WithBitField(dw[0], 26, 18, format);
    // The capability lookup needs the final code, so it follows the promotion and clear steps;
    // earlier, it would describe a format the record does not hold.
    SetSurfaceStateDataReturnFormat(m_HwSurfaceCaps.GetByte(format, 1) & 1u);

    const uint32_t kind = state->GetSurfaceType();
    // Guards the table lookup below. A kind past the table leaves the type field as the base image
    // had it, with the format already written.
    if (kind >= kConvertSurfaceTypeRows)
    {
        return;
    }
    dw[0] = WithBitField(dw[0], 31, 29, g_cConvertSurfaceType[kind]);
    // The static_casts below are unchecked, so GetSurfaceType() has to agree with the object's
    // real class.
    switch (kind)
    {
    case SURFACE_TYPE_1D:
    {
        const auto& surface = static_cast<const CSurface1DState&>(*state);
        // The field holds the height minus one, so 0 stands for the single row of a
        // one-dimensional surface.
        dw[2] = WithBitField(dw[2], 31, 19, 0);
        dw[2] = WithBitField(dw[2], 18, 6, MinusOne16(surface.GetWidth()));
        WriteArrayAndLevels(dw, surface, renderTarget);
        return;
    }
    case SURFACE_TYPE_2D:
    {
        const auto& surface = static_cast<const CSurface2DState&>(*state);
        dw[2] = WithBitField(dw[2], 31, 19, MinusOne16(surface.GetHeight()));
        // A 128-bpp clear writes four 32-bit pixels per 128-bit one.
        const uint32_t width = clear128 ? surface.GetWidth() / 4 - (surface.GetWidth() >= 4 ? 1 : 0)
                                        : MinusOne16(surface.GetWidth());
        // With the clear on, a width of 1024 is stored as 1024 / 4 - 1 = 255, and a width below 4
        // gives 0 - 0 instead of wrapping. With it off, 1024 is stored as 1023.
        dw[2] = WithBitField(dw[2], 18, 6, width);
        dw[0] = WithBitField(dw[0], 12, 12, surface.GetVerticalLineStride() & 1u);
        dw[0] = WithBitField(dw[0], 11, 11, surface.GetVerticalLineStrideOffset() & 1u);
        WriteArrayAndLevels(dw, surface, renderTarget);
        return;
    }
    case SURFACE_TYPE_3D:
    {
        const auto& surface = static_cast<const CSurface3DState&>(*state);
        dw[2] = WithBitField(dw[2], 31, 19, MinusOne16(surface.GetHeight()));
        dw[2] = WithBitField(dw[2], 18, 6, MinusOne16(surface.GetWidth()));
        dw[4] = WithBitField(dw[4], 27, 17, surface.GetMinSlice());
        dw[3] = WithBitField(dw[3], 31, 21, surface.GetMaxSlice());
        // The maximum slice doubles as the view extent, which WriteLevels stores for a render
        // target and ignores otherwise.
        WriteLevels(dw, surface, renderTarget, surface.GetMaxSlice());
        return;
    }
    case SURFACE_TYPE_CUBE:
    {
        const auto& surface = static_cast<const CSurfaceCubeState&>(*state);
        // A cube used as a render target gets its format, type and a zero depth here; its width,
        // height, levels and face enables keep the base image's values.
        // SetSurfaceStateRenderTargetDimensions can write the extents afterwards.
        if (!renderTarget)
        {
            dw[2] = WithBitField(dw[2], 31, 19, MinusOne16(surface.GetHeight()));
            dw[2] = WithBitField(dw[2], 18, 6, MinusOne16(surface.GetWidth()));
            WriteLevels(dw, surface, false, 0);
            dw[0] = WithBitField(dw[0], 5, 0, ReversedFaceEnables(surface.GetFaceEnables()));
            SetSurfaceStateCubemapCornerMode(surface.GetFaceEnables());
        }
        dw[3] = WithBitField(dw[3], 31, 21, 0);
        return;
    }
    case SURFACE_TYPE_CONSTANT_BUFFER:
    case kSurfaceKindBuffer6:
    case SURFACE_TYPE_VERTEX_BUFFER:
    case SURFACE_TYPE_BUFFER:
        // The kind is passed along because the buffer kinds share one extent encoding but differ
        // in how the pitch is formed.
        WriteBufferExtent(dw, static_cast<const CBufferState&>(*state), kind);
        return;
    default:
        return; // kinds 0 and 8: the type alone
    }
}

// DW2 bits 5 to 2 change meaning with the use. For a render target they hold the level drawn to;
// otherwise they hold the last level relative to the first, and the first goes into DW4 bits 31 to
// 28. Levels 2 to 5 are stored as 3 and 2 for reading, and as 2 plus the view extent for a render
// target.
void CGen4PrivateStateProcessor::WriteLevels(uint32_t* dw, const CSurface1DState& surface,
                                             bool renderTarget, uint32_t viewExtent)
{
    if (renderTarget)
    {
        dw[2] = WithBitField(dw[2], 5, 2, surface.GetMinLOD() & 15u);
        dw[4] = WithBitField(dw[4], 16, 8, viewExtent & 0x1FFu);
    }
    else
    {
        dw[2] = WithBitField(dw[2], 5, 2, (surface.GetMaxLOD() - surface.GetMinLOD()) & 15u);
        dw[4] = WithBitField(dw[4], 31, 28, surface.GetMinLOD());
    }
}

void CGen4PrivateStateProcessor::WriteArrayAndLevels(uint32_t* dw, const CSurface1DState& surface,
                                                     bool renderTarget)
{
    // Last minus first is already a count minus one, so nothing more is taken off: array levels 4
    // to 9 store minimum 4 and extent 5 for six layers. The variable concerns array levels, not
    // mip levels.
    const uint32_t levels =
        static_cast<uint16_t>(surface.GetMaxArrayLevel() - surface.GetMinArrayLevel());
    dw[4] = WithBitField(dw[4], 27, 17, surface.GetMinArrayLevel() & 0x1FFu);
    dw[3] = WithBitField(dw[3], 31, 21, levels);
    WriteLevels(dw, surface, renderTarget, levels);
}

void CGen4PrivateStateProcessor::WriteBufferExtent(uint32_t* dw, const CBufferState& buffer,
                                                   uint32_t kind)
{
    // The pitch is written under driver models 1 and 3; under others the base image's pitch stays.
    // The extent further down is written in both cases.
    if (ManagesAddresses(Context()))
    {
        uint32_t pitch = 0;
        const uint32_t elementBytes = buffer.GetFormatSize() / 8;
        // A vertex buffer stores GetWidth() unchanged, kind 6 stores the full element size, and
        // the remaining kinds store one less. A format size of 128 gives 16 for kind 6 and 15 for
        // a constant buffer.
        if (kind == SURFACE_TYPE_VERTEX_BUFFER)
        {
            pitch = static_cast<const CVertexBufferState&>(buffer).GetWidth();
        }
        else if (kind == kSurfaceKindBuffer6)
        {
            pitch = elementBytes;
        }
        else
        {
            pitch = elementBytes != 0 ? elementBytes - 1 : 0;
        }
        dw[3] = WithBitField(dw[3], 19, 3, pitch);
    }
    // The last byte's index, split over the width, height and depth fields; an empty buffer
    // keeps index 0 instead of wrapping to the largest extent.
    const uint32_t length = buffer.GetLength();
    const uint32_t last = length != 0 ? length - 1 : 0;
    // The index is spread over 7, 13 and 7 bits. A length of 3,000,000 has last index 2,999,999,
    // stored as width 63, height 7053 and depth 2, since 2 * 1048576 + 7053 * 128 + 63 gives the
    // index back. Bits from 27 upward are masked off.
    dw[2] = WithBitField(dw[2], 18, 6, last & 0x7Fu);
    dw[2] = WithBitField(dw[2], 31, 19, (last >> 7) & 0x1FFFu);
    dw[3] = WithBitField(dw[3], 31, 21, (last >> 20) & 0x7Fu);
    dw[2] = WithBitField(dw[2], 5, 2, 0);
}

void CGen4PrivateStateProcessor::SetSurfaceStateType(G4HDL::GFX3DSTATE_SURFACETYPE type)
{
    if (SGen4StateProcessorContext* context = CurrentSWStateContext())
    {
        uint32_t& dw0 = context->Hardware.SurfaceState.DW[0];
        dw0 = WithBitField(dw0, 31, 29, static_cast<uint32_t>(type));
    }
}

void CGen4PrivateStateProcessor::SetSurfaceStateRenderTargetComponentWriteEnables(
    SVector4<bool> enables)
{
    if (SGen4StateProcessorContext* context = CurrentSWStateContext())
    {
        uint32_t& dw0 = context->Hardware.SurfaceState.DW[0];
        // The bits are write disables, hence the inverted values. The channels are not in plain
        // order: x, y and z run down from bit 16 to 14, while w sits above them at 17. With w
        // alone masked off, bit 17 is set and the other three are clear.
        dw0 = WithBitField(dw0, 16, 16, enables.x ? 0 : 1);
        dw0 = WithBitField(dw0, 15, 15, enables.y ? 0 : 1);
        dw0 = WithBitField(dw0, 14, 14, enables.z ? 0 : 1);
        dw0 = WithBitField(dw0, 17, 17, enables.w ? 0 : 1);
    }
}

void CGen4PrivateStateProcessor::SetSurfaceStateColorBlendEnable(bool enable)
{
    if (SGen4StateProcessorContext* context = CurrentSWStateContext())
    {
        uint32_t& dw0 = context->Hardware.SurfaceState.DW[0];
        dw0 = WithBitField(dw0, 13, 13, enable ? 1 : 0);
    }
}

// Overwrites extents that SetSurfaceStateCommand derived from the surface, so it has to come after
// that call. Sizes arrive as counts and are stored minus one, so 1920 by 1080 becomes 1919 and
// 1079; the minimum array element is an index and goes in unchanged.
void CGen4PrivateStateProcessor::SetSurfaceStateRenderTargetDimensions(
    unsigned int width, unsigned int height, unsigned int depth, unsigned int lodCount,
    unsigned int flag, unsigned int minimumArrayElement)
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context == nullptr)
    {
        return;
    }
    // Each "minus one" of a zero stays 0 rather than filling its field.
    const auto minusOne = [](unsigned int value) { return value != 0 ? value - 1 : 0u; };
    uint32_t* dw = context->Hardware.SurfaceState.DW;
    dw[0] = WithBitField(dw[0], 10, 10, flag & 1u);
    dw[2] = WithBitField(dw[2], 18, 6, minusOne(width));
    dw[2] = WithBitField(dw[2], 31, 19, minusOne(height));
    dw[2] = WithBitField(dw[2], 5, 2, minusOne(lodCount) & 15u);
    dw[3] = WithBitField(dw[3], 31, 21, minusOne(depth));
    dw[4] = WithBitField(dw[4], 27, 17, minimumArrayElement);
}

void CGen4PrivateStateProcessor::WriteSurfaceStateDataReturnFormat(unsigned int format)
{
    if (SGen4StateProcessorContext* context = CurrentSWStateContext())
    {
        uint32_t& dw0 = context->Hardware.SurfaceState.DW[0];
        dw0 = WithBitField(dw0, 27, 27, format & 1u);
    }
}

void CGen4PrivateStateProcessor::WriteSurfaceStateTileOffsets(unsigned int x, unsigned int y)
{
    if (SGen4StateProcessorContext* context = CurrentSWStateContext())
    {
        uint32_t& dw5 = context->Hardware.SurfaceState.DW[5];
        // The offsets are stored unscaled, so the caller passes them in the units of the fields:
        // seven bits for x and four for y.
        dw5 = WithBitField(dw5, 31, 25, x);
        dw5 = WithBitField(dw5, 23, 20, y);
    }
}

void CGen4PrivateStateProcessor::WriteSurfaceStateCubemapCornerMode(bool set)
{
    if (SGen4StateProcessorContext* context = CurrentSWStateContext())
    {
        uint32_t& dw0 = context->Hardware.SurfaceState.DW[0];
        dw0 = WithBitField(dw0, 9, 9, set ? 1 : 0);
    }
}

// Builds a buffer record for a stream-output target without WriteBufferExtent, because the size is
// counted in strides and the format comes from the caller. Without a buffer resource, with a zero
// stride, or with a buffer shorter than one stride, the record stays at its base image.
void CGen4PrivateStateProcessor::SetStreamOutputSurfaceStateCommand(const CBufferState* buffer,
                                                                    SURFACE_FORMAT format,
                                                                    unsigned int offset,
                                                                    unsigned int stride)
{
    SetSurfaceStateCommand(nullptr, false);
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    const CSurfaceResource* resource = buffer != nullptr ? buffer->GetResource() : nullptr;
    const CBufferResource* bytes = dynamic_cast<const CBufferResource*>(resource);
    // Integer division drops a partial element at the end: 1000 bytes at stride 12 hold 83
    // elements. A null resource or one of another class makes the cast null and the count 0.
    const uint32_t elements = bytes != nullptr && stride != 0 ? bytes->GetSize() / stride : 0;
    // Passing this test also proves that buffer and resource are set and that stride is at least
    // 1, so the dereferences and subtractions below cannot hit null or wrap.
    if (context == nullptr || elements == 0)
    {
        return;
    }
    uint32_t* dw = context->Hardware.SurfaceState.DW;
    dw[0] = WithBitField(dw[0], 26, 18, ConvertSurfaceFormat(format));
    dw[0] = WithBitField(dw[0], 31, 29, kBufferSurfaceType);
    if (ManagesAddresses(Context()))
    {
        const uint64_t address = reinterpret_cast<uintptr_t>(resource->GetGraphicsAddress()) +
                                 buffer->GetOffset() + offset;
        dw[1] = static_cast<uint32_t>(address);
        dw[3] = WithBitField(dw[3], 1, 1, 0);
    }
    // The pitch is written here whatever the driver model, unlike in WriteBufferExtent.
    dw[3] = WithBitField(dw[3], 19, 3, stride - 1);
    const uint32_t last = elements - 1;
    // The split of WriteBufferExtent applied to an element index: 201 elements give index 200,
    // stored as 72 in the width field and 1 in the height field.
    dw[2] = WithBitField(dw[2], 18, 6, last & 0x7Fu);
    dw[2] = WithBitField(dw[2], 31, 19, (last >> 7) & 0x1FFFu);
    dw[3] = WithBitField(dw[3], 31, 21, (last >> 20) & 0x7Fu);
    dw[2] = WithBitField(dw[2], 5, 2, 0);
}

// The destination must have room for a whole surface record in both branches; without a context it
// is zeroed, so the caller still gets defined bytes.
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
        // The pointer type carries an offset that is used as a number and not dereferenced. 0x1240
        // / 32 is 0x92, which at bit 5 reads 0x1240 again.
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

// Shared by the five unit setters below, which pass dwords 1 to 5 and ignore the result. The dirty
// flag is raised after StorePointer returns true, so a false return leaves the command unmarked.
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

namespace GHAL3D
{
namespace
{
// Copies an image of the current context in, marking its flag, or out (zeros without one).
template <class Image>
void CopyImageIn(SGen4StateProcessorContext* context, Image G4HDL::S3DStateContext::*member,
                 const void* image, DIRECT_STATE_DIRTY_FLAG flag)
{
    // The member pointer fixes both the record and its size, so image must point to at least
    // sizeof(Image) bytes. Old and new bytes are not compared: an identical image still raises the
    // flag. A null context or image changes nothing.
    if (context != nullptr && image != nullptr)
    {
        std::memcpy(&(context->Hardware.*member), image, sizeof(Image));
        context->SetDirectStateDirty(flag);
    }
}
template <class Image>
void CopyImageOut(const SGen4StateProcessorContext* context, Image G4HDL::S3DStateContext::*member,
                  void* destination)
{
    if (context != nullptr)
    {
        std::memcpy(destination, &(context->Hardware.*member), sizeof(Image));
    }
    else
    {
        std::memset(destination, 0, sizeof(Image));
    }
}
} // namespace

// Replaces the whole command, including pointers stored by the per-unit setters, so whichever call
// comes last decides.
void CGen4PrivateStateProcessor::SetBindingTablePointersCommand(const void* image)
{
    CopyImageIn(CurrentSWStateContext(), &G4HDL::S3DStateContext::BindingTablePointers, image,
                DIRECT_STATE_DIRTY_BINDING_TABLE_POINTERS);
}

void CGen4PrivateStateProcessor::GetBindingTablePointersCommand(void* destination) const
{
    CopyImageOut(CurrentSWStateContext(), &G4HDL::S3DStateContext::BindingTablePointers,
                 destination);
}

void CGen4PrivateStateProcessor::SetCommandStreamerUnitCommand(const void* image)
{
    CopyImageIn(CurrentSWStateContext(), &G4HDL::S3DStateContext::CommandStreamerUnit, image,
                DIRECT_STATE_DIRTY_COMMAND_STREAMER_URB);
}

void CGen4PrivateStateProcessor::GetCommandStreamerUnitCommand(void* destination) const
{
    CopyImageOut(CurrentSWStateContext(), &G4HDL::S3DStateContext::CommandStreamerUnit,
                 destination);
}

void CGen4PrivateStateProcessor::SetConstantBufferCommand(const void* image)
{
    CopyImageIn(CurrentSWStateContext(), &G4HDL::S3DStateContext::ConstantBuffer, image,
                DIRECT_STATE_DIRTY_CONSTANT_BUFFER);
}

void CGen4PrivateStateProcessor::GetConstantBufferCommand(void* destination) const
{
    CopyImageOut(CurrentSWStateContext(), &G4HDL::S3DStateContext::ConstantBuffer, destination);
}

void CGen4PrivateStateProcessor::SetSystemInstructionPointerCommand(const void* image)
{
    CopyImageIn(CurrentSWStateContext(), &G4HDL::S3DStateContext::SystemInstructionPointer, image,
                DIRECT_STATE_DIRTY_SYSTEM_INSTRUCTION_POINTER);
}

void CGen4PrivateStateProcessor::GetSystemInstructionPointerCommand(void* destination) const
{
    CopyImageOut(CurrentSWStateContext(), &G4HDL::S3DStateContext::SystemInstructionPointer,
                 destination);
}

} // namespace GHAL3D
