// CGen4PrivateStateProcessorUnitDescriptors.cpp: the geometry-shader and clipper descriptor
// setters, the vertex-shader, strips-and-fans, windower and colour-calculator fields the record
// setters of CGen4PrivateStateProcessorUnitState.cpp leave, and the copies of whole images in
// and out.
//
// The cache entries of the unit records call the setters on the current context and copy the
// image out; after a record was found or created, the Set...StateDescriptor copies bring the
// fields the record keys leave out (URB entries and their size, the GS and CLIP thread bit)
// back from the record actually used, and mark the unit's descriptor dirty.
#include <cstring>

#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/processor/Gen4ConversionTables.h"
#include "GHAL3D/gen4/state/processor/Gen4UnitStateEncoding.h"
#include "tSTD/Numeric.h"

namespace GHAL3D
{
namespace
{
// Lowest bit of the pointer in its dword. The bits below it hold other fields: the register count
// shares DW0 with the kernel pointer, the scratch size code shares DW2, and the sampler count
// shares DW5. The pointers therefore move in steps of 64 bytes, 1 KB and 32 bytes.
constexpr unsigned int kKernelPointerLow = 6;
constexpr unsigned int kScratchPointerLow = 10;
constexpr unsigned int kStatePointerLow = 5;
constexpr unsigned int kKilobyte = 1024;

void StoreFlag(uint32_t& dword, unsigned int bit, bool value)
{
    // A flag is a field whose high and low bit are the same; the other bits of the dword are kept.
    dword = WithBitField(dword, bit, bit, value ? 1u : 0u);
}

// DW4 fields a record's key leaves out: URB entries (17:11) and allocation size (23:19); the
// GS and CLIP thread bit (25); the strips-and-fans unit's wider entry fields (18:11, 24:19).
constexpr uint32_t kUnitURBFields = kUnitDescriptorURBFields;
// Bit 25 is the one SetGeometryShaderMaximumThreads and SetClipperMaximumThreads write. The vertex
// shader's thread field, 31:25 of the same dword, is deliberately not in the mask used for that
// unit.
constexpr uint32_t kUnitURBAndThreadFields = kUnitURBFields | BitFieldMask(25, 25);
// Both fields are one bit wider at the top than those of the other units, so the common mask would
// lose the high bit of a large entry count or size.
constexpr uint32_t kStripsFansURBFields = BitFieldMask(18, 11) | BitFieldMask(24, 19);

// Dword 4 of the image takes the masked bits of the record's dword 4.
void CopyRecordFields(uint32_t* image, const void* record, uint32_t mask)
{
    uint32_t dw4 = 0;
    // The record is an untyped pointer, so dword 4 is taken at byte offset 16 with memcpy, which
    // needs no particular alignment. The record must be at least 20 bytes long.
    std::memcpy(&dw4, static_cast<const uint8_t*>(record) + 4 * sizeof(uint32_t), sizeof(dw4));
    // Bits outside the mask stay as the setters left them, since those are the ones the record was
    // looked up by.
    image[4] = (image[4] & ~mask) | (dw4 & mask);
}

// The common read-location, payload and URB fields of the VS, GS and CLIP images.
void StoreVertexReadLocation(uint32_t* dw, unsigned int offset, unsigned int length)
{
    // Offset and length share DW3 with the payload start register in 3:0 and the constant read
    // fields above, so each store replaces only its own bits.
    dw[3] = WithBitField(dw[3], 9, 4, offset);
    dw[3] = WithBitField(dw[3], 16, 11, length);
}
void StoreConstantReadLocation(uint32_t* dw, unsigned int offset, unsigned int length)
{
    dw[3] = WithBitField(dw[3], 23, 18, offset);
    // The field is six bits wide, and the mask keeps the length within it, so that no higher bit
    // can reach bit 31.
    dw[3] = WithBitField(dw[3], 30, 25, length & 0x3Fu);
}
void StoreURBEntryInfo(uint32_t* dw, unsigned int entries, unsigned int size)
{
    dw[4] = WithBitField(dw[4], 17, 11, entries);
    // The size is stored less one: 1 is written as 0 and 4 as 3. It must be at least 1, as 0 would
    // wrap around. The entry count is stored as it is.
    dw[4] = WithBitField(dw[4], 23, 19, size - 1);
}
} // namespace

// ----- common field rules -----

namespace
{
// The per-thread scratch code of the geometry shader and clipper: false, with nothing to
// write, for a size the field cannot take. A size between two powers of two in KB takes the
// larger, so the slice is never smaller than the kernel uses.
bool GeometryScratchCode(const G4HDL::S3DHardwareCapabilities& caps, unsigned int bytes,
                         uint32_t& code)
{
    // No scratch space is a valid request and passes the minimum check by; its code 0 is the same
    // as that for 1 KB.
    if (bytes == 0)
    {
        code = 0;
        return true;
    }
    const unsigned int minimum = caps.Kernel.GetWord(G4HDL::KERNELCAPS_MIN_SCRATCH_SIZE);
    const unsigned int maximum = caps.Kernel.GetWord(G4HDL::KERNELCAPS_MAX_SCRATCH_SIZE);
    const unsigned int granularity = caps.GetWord(G4HDL::HWCAPS_SCRATCH_SPACE_ALIGNMENT);
    // A granularity of 0 means no alignment rule here, and testing it first also keeps the modulo
    // from dividing by zero.
    if (bytes < minimum || bytes > maximum || (granularity != 0 && bytes % granularity != 0))
    {
        return false;
    }
    code = 0;
    // Finds the smallest power of two in KB that covers the size: 1024 bytes give 0, 2048 give 1,
    // and 3072 give 2, a slice of 4 KB. The shift is done in 64 bits so that the loop also ends
    // for sizes above 2 GB.
    while ((uint64_t(kKilobyte) << code) < bytes)
    {
        ++code;
    }
    // The field has four bits, so the largest code is 15, a slice of 32 MB. The code has been
    // written by now even when the answer is false, so callers must test the result before they
    // use it.
    return code <= 0xF;
}
} // namespace

// ----- vertex shader -----

void CGen4PrivateStateProcessor::SetVertexShaderGRFRegisterCount(unsigned int count)
{
    // The setters all follow this pattern: without a current context there is no image and the
    // call does nothing. They change the image only and set no dirty flag; that is left to the
    // Set...StateDescriptor calls at the end.
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        uint32_t& dw = hw->VertexShaderUnit.DW[0];
        // The hardware field counts blocks of registers, not registers, so the count goes through
        // RegisterBlocks first. Only bits 3:1 change.
        dw = WithBitField(dw, 3, 1, RegisterBlocks(count));
    }
}

void CGen4PrivateStateProcessor::SetVertexShaderSoftwareExceptionEnable(bool enable)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        StoreFlag(hw->VertexShaderUnit.DW[1], 7, enable);
    }
}

void CGen4PrivateStateProcessor::SetVertexShaderMaskStackExceptionEnable(bool enable)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        StoreFlag(hw->VertexShaderUnit.DW[1], 11, enable);
    }
}

void CGen4PrivateStateProcessor::SetVertexShaderVertexURBEntryReadLocation(unsigned int offset,
                                                                           unsigned int length)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        // VS, GS and CLIP keep these fields at the same place in DW3, which is why one helper
        // serves all three images.
        StoreVertexReadLocation(hw->VertexShaderUnit.DW, offset, length);
    }
}

void CGen4PrivateStateProcessor::SetVertexShaderConstantURBEntryReadLocation(unsigned int offset,
                                                                             unsigned int length)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        StoreConstantReadLocation(hw->VertexShaderUnit.DW, offset, length);
    }
}

void CGen4PrivateStateProcessor::SetVertexShaderURBPayloadStartRegister(unsigned int reg)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        uint32_t& dw = hw->VertexShaderUnit.DW[3];
        // Four bits, so the payload can start at registers 0 to 15.
        dw = WithBitField(dw, 3, 0, reg);
    }
}

void CGen4PrivateStateProcessor::SetVertexShaderMaximumThreads(unsigned int threads)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        uint32_t& dw = hw->VertexShaderUnit.DW[4];
        // Stored less one in seven bits: 32 threads are written as 31, and 128 is the most the
        // field can express. The count must be at least 1.
        dw = WithBitField(dw, 31, 25, threads - 1);
    }
}

// ----- geometry shader -----

void CGen4PrivateStateProcessor::SetGeometryShaderKernelPointer(const void* offset)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        // The alignment comes from the kernel capabilities, while the scratch and state pointers
        // take theirs from the general ones.
        StorePointer(hw->GeometryShaderUnit.DW[0], kKernelPointerLow, offset,
                     m_HwCaps.Kernel.GetWord(G4HDL::KERNELCAPS_KERNEL_ALIGNMENT));
    }
}

void CGen4PrivateStateProcessor::SetGeometryShaderGRFRegisterCount(unsigned int count)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        uint32_t& dw = hw->GeometryShaderUnit.DW[0];
        // Shares DW0 with the kernel pointer, which starts at bit 6, so the two setters can be
        // called in either order.
        dw = WithBitField(dw, 3, 1, RegisterBlocks(count));
    }
}

void CGen4PrivateStateProcessor::SetGeometryShaderSoftwareExceptionEnable(bool enable)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        StoreFlag(hw->GeometryShaderUnit.DW[1], 7, enable);
    }
}

void CGen4PrivateStateProcessor::SetGeometryShaderMaskStackExceptionEnable(bool enable)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        StoreFlag(hw->GeometryShaderUnit.DW[1], 11, enable);
    }
}

void CGen4PrivateStateProcessor::SetGeometryShaderBindingTableEntryCount(unsigned int count)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        uint32_t& dw = hw->GeometryShaderUnit.DW[1];
        // The field holds an encoded count, not the plain number; the clipper uses the same
        // encoding and the same bits.
        dw = WithBitField(dw, 25, 18, EncodeBindingTableEntryCount(count));
    }
}

void CGen4PrivateStateProcessor::SetGeometryShaderScratchSpacePointer(const void* offset)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        StorePointer(hw->GeometryShaderUnit.DW[2], kScratchPointerLow, offset,
                     m_HwCaps.GetWord(G4HDL::HWCAPS_SCRATCH_SPACE_ALIGNMENT));
    }
}

void CGen4PrivateStateProcessor::SetGeometryShaderScratchSpacePerThread(unsigned int bytes)
{
    G4HDL::S3DStateContext* hw = CurrentHardwareImages();
    uint32_t code = 0;
    // A size that cannot be encoded leaves the previous code in the image, and the caller is not
    // told. The scratch pointer in the upper bits of DW2 is untouched either way.
    if (hw != nullptr && GeometryScratchCode(m_HwCaps, bytes, code))
    {
        uint32_t& dw = hw->GeometryShaderUnit.DW[2];
        dw = WithBitField(dw, 3, 0, code);
    }
}

void CGen4PrivateStateProcessor::SetGeometryShaderVertexURBEntryReadLocation(unsigned int offset,
                                                                             unsigned int length)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        StoreVertexReadLocation(hw->GeometryShaderUnit.DW, offset, length);
    }
}

void CGen4PrivateStateProcessor::SetGeometryShaderConstantURBEntryReadLocation(unsigned int offset,
                                                                               unsigned int length)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        StoreConstantReadLocation(hw->GeometryShaderUnit.DW, offset, length);
    }
}

void CGen4PrivateStateProcessor::SetGeometryShaderURBPayloadStartRegister(unsigned int reg)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        uint32_t& dw = hw->GeometryShaderUnit.DW[3];
        dw = WithBitField(dw, 3, 0, reg);
    }
}

void CGen4PrivateStateProcessor::SetGeometryShaderURBEntryInfo(unsigned int entries,
                                                               unsigned int size)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        // Writes entries and size only; the thread bit in the same dword has its own setter. These
        // are among the fields that SetGeometryShaderStateDescriptor later takes back from the
        // record.
        StoreURBEntryInfo(hw->GeometryShaderUnit.DW, entries, size);
    }
}

void CGen4PrivateStateProcessor::SetGeometryShaderMaximumThreads(unsigned int threads)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        uint32_t& dw = hw->GeometryShaderUnit.DW[4];
        // One bit is all this unit has for its thread count: 1 thread is stored as 0 and 2 threads
        // as 1. The mask keeps a larger number from spilling into the bits above.
        dw = WithBitField(dw, 25, 25, (threads - 1) & 1u);
    }
}

void CGen4PrivateStateProcessor::SetGeometryShaderSamplerStatePointer(const void* offset)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        // The low five bits of DW5 are left alone, as the sampler count in 2:0 has its own setter.
        StorePointer(hw->GeometryShaderUnit.DW[5], kStatePointerLow, offset,
                     m_HwCaps.GetWord(G4HDL::HWCAPS_SAMPLER_STATE_ALIGNMENT));
    }
}

void CGen4PrivateStateProcessor::SetGeometryShaderSamplerCount(unsigned int count)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        uint32_t& dw = hw->GeometryShaderUnit.DW[5];
        // Encoded, because three bits cannot hold the plain number of samplers beyond 7.
        dw = WithBitField(dw, 2, 0, EncodeSamplerCount(count));
    }
}

void CGen4PrivateStateProcessor::SetGeometryShaderMaximumVPIndex(unsigned int index)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        uint32_t& dw = hw->GeometryShaderUnit.DW[6];
        // Takes the highest index and not a count, in four bits, so 0 to 15 can be stored.
        dw = WithBitField(dw, 3, 0, index);
    }
}

void CGen4PrivateStateProcessor::SetGeometryShaderDiscardAdjacency(bool enable)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        // Discard, reorder and the maximum viewport index share DW6; each setter leaves the other
        // two as they are.
        StoreFlag(hw->GeometryShaderUnit.DW[6], 29, enable);
    }
}

void CGen4PrivateStateProcessor::SetGeometryShaderReorderEnable(bool enable)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        StoreFlag(hw->GeometryShaderUnit.DW[6], 30, enable);
    }
}

// ----- clipper -----

void CGen4PrivateStateProcessor::SetClipperKernelPointer(const void* offset)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        // Same layout as the geometry shader's DW0, so the pointer uses the same low bit and the
        // same kernel alignment.
        StorePointer(hw->ClipperUnit.DW[0], kKernelPointerLow, offset,
                     m_HwCaps.Kernel.GetWord(G4HDL::KERNELCAPS_KERNEL_ALIGNMENT));
    }
}

void CGen4PrivateStateProcessor::SetClipperGRFRegisterCount(unsigned int count)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        uint32_t& dw = hw->ClipperUnit.DW[0];
        dw = WithBitField(dw, 3, 1, RegisterBlocks(count));
    }
}

void CGen4PrivateStateProcessor::SetClipperBindingTableEntryCount(unsigned int count)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        uint32_t& dw = hw->ClipperUnit.DW[1];
        dw = WithBitField(dw, 25, 18, EncodeBindingTableEntryCount(count));
    }
}

void CGen4PrivateStateProcessor::SetClipperScratchSpacePointer(const void* offset)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        StorePointer(hw->ClipperUnit.DW[2], kScratchPointerLow, offset,
                     m_HwCaps.GetWord(G4HDL::HWCAPS_SCRATCH_SPACE_ALIGNMENT));
    }
}

void CGen4PrivateStateProcessor::SetClipperScratchSpacePerThread(unsigned int bytes)
{
    G4HDL::S3DStateContext* hw = CurrentHardwareImages();
    uint32_t code = 0;
    // Same rule as for the geometry shader: the code changes only if the size can be encoded,
    // otherwise the old one stays.
    if (hw != nullptr && GeometryScratchCode(m_HwCaps, bytes, code))
    {
        uint32_t& dw = hw->ClipperUnit.DW[2];
        dw = WithBitField(dw, 3, 0, code);
    }
}

void CGen4PrivateStateProcessor::SetClipperVertexURBEntryReadLocation(unsigned int offset,
                                                                      unsigned int length)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        StoreVertexReadLocation(hw->ClipperUnit.DW, offset, length);
    }
}

void CGen4PrivateStateProcessor::SetClipperConstantURBEntryReadLocation(unsigned int offset,
                                                                        unsigned int length)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        StoreConstantReadLocation(hw->ClipperUnit.DW, offset, length);
    }
}

void CGen4PrivateStateProcessor::SetClipperURBPayloadStartRegister(unsigned int reg)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        uint32_t& dw = hw->ClipperUnit.DW[3];
        dw = WithBitField(dw, 3, 0, reg);
    }
}

void CGen4PrivateStateProcessor::SetClipperURBEntryInfo(unsigned int entries, unsigned int size)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        // Both values are checked nowhere here, so they should be the clamped ones from the
        // clipper's allocation record, with a size of at least 1.
        StoreURBEntryInfo(hw->ClipperUnit.DW, entries, size);
    }
}

void CGen4PrivateStateProcessor::SetClipperMaximumThreads(unsigned int threads)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        uint32_t& dw = hw->ClipperUnit.DW[4];
        // A single bit as in the geometry shader's unit: one thread is stored as 0, two as 1.
        dw = WithBitField(dw, 25, 25, (threads - 1) & 1u);
    }
}

void CGen4PrivateStateProcessor::SetClipperViewportStatePointer(const void* offset)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        // The clipper has its viewport pointer in DW6, and its alignment is that of viewport
        // state, not of sampler state.
        StorePointer(hw->ClipperUnit.DW[6], kStatePointerLow, offset,
                     m_HwCaps.GetWord(G4HDL::HWCAPS_VIEWPORT_STATE_ALIGNMENT));
    }
}

void CGen4PrivateStateProcessor::SetClipperClipMode(unsigned int mode)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        uint32_t& dw = hw->ClipperUnit.DW[5];
        // Stored without a conversion table, so the caller must pass the hardware's own three-bit
        // code.
        dw = WithBitField(dw, 15, 13, mode);
    }
}

void CGen4PrivateStateProcessor::SetClipperStatisticsEnable(bool clipper, bool geometryOutput)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        // Two independent counters in neighbouring bits of DW4, the dword that also holds the URB
        // fields. Neither bit is in the mask of SetClipperStateDescriptor, so a record copied back
        // does not alter them.
        StoreFlag(hw->ClipperUnit.DW[4], 10, clipper);
        StoreFlag(hw->ClipperUnit.DW[4], 9, geometryOutput);
    }
}

// ----- strips and fans, windower -----

void CGen4PrivateStateProcessor::SetStripsFansTriangleFanProvokingVertexSelect(unsigned int vertex)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        uint32_t& dw = hw->StripsFansUnit.DW[7];
        // DW7 has three separate two-bit selections: fans in 26:25, line strips and lists in
        // 28:27, triangle strips and lists in 30:29. The number is stored as given, so it must
        // already be the hardware's vertex index, 0 to 3.
        dw = WithBitField(dw, 26, 25, vertex);
    }
}

void CGen4PrivateStateProcessor::SetStripsFansLineStripListProvokingVertexSelect(
    unsigned int vertex)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        uint32_t& dw = hw->StripsFansUnit.DW[7];
        dw = WithBitField(dw, 28, 27, vertex);
    }
}

void CGen4PrivateStateProcessor::SetStripsFansTriangleStripListProvokingVertexSelect(
    unsigned int vertex)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        uint32_t& dw = hw->StripsFansUnit.DW[7];
        dw = WithBitField(dw, 30, 29, vertex);
    }
}

void CGen4PrivateStateProcessor::SetStripsFansPointWidthStateEnable(bool enable)
{
    // Needs the whole context and not just the hardware images, because the choice is also noted
    // in the API state. Both are written together so that they cannot disagree.
    if (SGen4StateProcessorContext* context = CurrentSWStateContext())
    {
        StoreFlag(context->Hardware.StripsFansUnit.DW[7], 11, enable);
        context->Gen4.PointWidthFromState = enable ? 1 : 0;
    }
}

void CGen4PrivateStateProcessor::SetWindowerMaskStackExceptionEnable(bool enable)
{
    if (G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        StoreFlag(hw->WindowerUnit.DW[1], 2, enable);
    }
}

// ----- colour calculator -----

namespace
{
// A converted API value into bits hi:lo of the colour-calculator image; a value past its table
// changes nothing.
template <unsigned int N>
void StoreConverted(G4HDL::S3DStateContext* hw, const uint32_t (&table)[N], unsigned int value,
                    unsigned int dword, unsigned int hi, unsigned int lo)
{
    // The table length N is deduced from the array, so a table that grows needs no change here.
    // Null images are accepted, which lets the setters below pass CurrentHardwareImages() straight
    // in.
    uint32_t code = 0;
    if (hw != nullptr && ConvertRenderState(table, value, code))
    {
        uint32_t& dw = hw->ColorCalculatorUnit.DW[dword];
        dw = WithBitField(dw, hi, lo, code);
    }
}

// Holds the null check for all the flag setters below, which therefore need none of their own.
void StoreColorCalculatorFlag(G4HDL::S3DStateContext* hw, unsigned int dword, unsigned int bit,
                              bool value)
{
    if (hw != nullptr)
    {
        StoreFlag(hw->ColorCalculatorUnit.DW[dword], bit, value);
    }
}
} // namespace

void CGen4PrivateStateProcessor::SetColorCalculatorSourceBlendFactor(
    RENDERSTATE_BLEND_FACTOR factor)
{
    // Colour factors live in DW6 and alpha factors in DW5, but all four go through the same
    // conversion table. A factor outside it leaves the field at its previous value.
    StoreConverted(CurrentHardwareImages(), g_cConvertBlendFactor, factor, 6, 28, 24);
}

void CGen4PrivateStateProcessor::SetColorCalculatorSourceAlphaBlendFactor(
    RENDERSTATE_BLEND_FACTOR factor)
{
    // Alpha counterpart of the field in DW6. It is stored whether or not independent alpha
    // blending is on; that switch is a separate flag in DW3.
    StoreConverted(CurrentHardwareImages(), g_cConvertBlendFactor, factor, 5, 11, 7);
}

void CGen4PrivateStateProcessor::SetColorCalculatorDestinationBlendFactor(
    RENDERSTATE_BLEND_FACTOR factor)
{
    StoreConverted(CurrentHardwareImages(), g_cConvertBlendFactor, factor, 6, 23, 19);
}

void CGen4PrivateStateProcessor::SetColorCalculatorDestinationAlphaBlendFactor(
    RENDERSTATE_BLEND_FACTOR factor)
{
    StoreConverted(CurrentHardwareImages(), g_cConvertBlendFactor, factor, 5, 6, 2);
}

void CGen4PrivateStateProcessor::SetColorCalculatorAlphaBlendFunction(
    RENDERSTATE_BLEND_FUNCTION function)
{
    // Fills 14:12 of DW5, just above the source alpha factor in 11:7, so the function and the
    // alpha factors can be set in any order.
    StoreConverted(CurrentHardwareImages(), g_cConvertBlendFunction, function, 5, 14, 12);
}

void CGen4PrivateStateProcessor::SetColorCalculatorAlphaTestFunction(
    RENDERSTATE_COMPARE_FUNCTION function)
{
    // The alpha and depth tests share one comparison table, but this result goes to DW3 and the
    // depth function to DW2.
    StoreConverted(CurrentHardwareImages(), g_cConvertCompareFunction, function, 3, 10, 8);
}

void CGen4PrivateStateProcessor::SetColorCalculatorDepthTestFunction(
    RENDERSTATE_COMPARE_FUNCTION function)
{
    StoreConverted(CurrentHardwareImages(), g_cConvertCompareFunction, function, 2, 14, 12);
}

// The reference is stored in the form the format asks for, so both have to arrive in one call.
// With format 0, 0.5 becomes 127.5 and is cut to 127, and 1.0 becomes 255. With format 1 the bits
// of the float are stored unchanged, 0x3F000000 for 0.5.
void CGen4PrivateStateProcessor::SetColorCalculatorAlphaReferenceValue(
    float value, RENDERSTATE_ALPHATEST_FORMAT format)
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context == nullptr)
    {
        return;
    }
    // The format is also kept in the API state, because the image holds just one converted bit of
    // it.
    context->Gen4.AlphaTestFormat = format;
    uint32_t* dw = context->Hardware.ColorCalculatorUnit.DW;
    StoreConverted(&context->Hardware, g_cConvertAlphaTestFormat, format, 3, 15, 15);
    // DW7 is rewritten as a whole, with no other field to preserve. A format other than 0 or 1
    // leaves it as it was.
    if (format == 0)
    {
        dw[7] = static_cast<uint32_t>(tSTD::TruncateToInt64(value * 255.0f));
    }
    else if (format == 1)
    {
        dw[7] = tSTD::FloatBits(value);
    }
}

void CGen4PrivateStateProcessor::SetColorCalculatorColorBufferBlendEnable(bool enable)
{
    // Sets the flag alone; the factors and the function keep their values while blending is off,
    // so they need not be set again when it is turned on.
    StoreColorCalculatorFlag(CurrentHardwareImages(), 3, 12, enable);
}

void CGen4PrivateStateProcessor::SetColorCalculatorIndependentAlphaBlendEnable(bool enable)
{
    StoreColorCalculatorFlag(CurrentHardwareImages(), 3, 13, enable);
}

void CGen4PrivateStateProcessor::SetColorCalculatorDepthBufferWriteEnable(bool enable)
{
    // Writing and testing are separate bits of DW2, so depth writes can be turned off while the
    // test goes on.
    StoreColorCalculatorFlag(CurrentHardwareImages(), 2, 11, enable);
}

void CGen4PrivateStateProcessor::SetColorCalculatorDepthTestEnable(bool enable)
{
    StoreColorCalculatorFlag(CurrentHardwareImages(), 2, 15, enable);
}

void CGen4PrivateStateProcessor::SetColorCalculatorStencilBufferWriteEnable(bool enable)
{
    StoreColorCalculatorFlag(CurrentHardwareImages(), 0, 18, enable);
}

// ----- whole images -----

namespace
{
// The member pointer selects the image and also gives its type, so the copied size always matches
// the unit. The destination must have room for sizeof(Image) bytes. With a null destination or no
// current context nothing is written, so the caller's buffer keeps its old content.
template <class Image>
void CopyOut(const G4HDL::S3DStateContext* hw, Image G4HDL::S3DStateContext::*image,
             void* destination)
{
    if (hw != nullptr && destination != nullptr)
    {
        std::memcpy(destination, &(hw->*image), sizeof(Image));
    }
}
} // namespace

// Gives the complete image, including the URB fields that the record's key leaves out. All the
// setters for the unit must therefore have run before the copy is taken.
void CGen4PrivateStateProcessor::GetVertexShaderStateDescriptor(void* destination) const
{
    CopyOut(CurrentHardwareImages(), &G4HDL::S3DStateContext::VertexShaderUnit, destination);
}

void CGen4PrivateStateProcessor::GetGeometryShaderStateDescriptor(void* destination) const
{
    CopyOut(CurrentHardwareImages(), &G4HDL::S3DStateContext::GeometryShaderUnit, destination);
}

void CGen4PrivateStateProcessor::GetClipperStateDescriptor(void* destination) const
{
    CopyOut(CurrentHardwareImages(), &G4HDL::S3DStateContext::ClipperUnit, destination);
}

void CGen4PrivateStateProcessor::GetStripsFansStateDescriptor(void* destination) const
{
    CopyOut(CurrentHardwareImages(), &G4HDL::S3DStateContext::StripsFansUnit, destination);
}

void CGen4PrivateStateProcessor::GetWindowerStateDescriptor(void* destination) const
{
    CopyOut(CurrentHardwareImages(), &G4HDL::S3DStateContext::WindowerUnit, destination);
}

void CGen4PrivateStateProcessor::GetColorCalculatorStateDescriptor(void* destination) const
{
    CopyOut(CurrentHardwareImages(), &G4HDL::S3DStateContext::ColorCalculatorUnit, destination);
}

// Takes only the URB fields from the record, not the whole image, so it is no mirror of the
// getter: the rest must already be in the context. With a null record neither the image nor the
// dirty flag changes.
void CGen4PrivateStateProcessor::SetVertexShaderStateDescriptor(const void* record)
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context != nullptr && record != nullptr)
    {
        CopyRecordFields(context->Hardware.VertexShaderUnit.DW, record, kUnitURBFields);
        context->SetIndirectStateDirty(INDIRECT_STATE_DIRTY_VERTEX_SHADER);
    }
}

void CGen4PrivateStateProcessor::SetGeometryShaderStateDescriptor(const void* record)
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context != nullptr && record != nullptr)
    {
        // Besides the URB fields this takes the thread bit, since a record found in the cache may
        // have been made with another thread count than the one now in the image.
        CopyRecordFields(context->Hardware.GeometryShaderUnit.DW, record, kUnitURBAndThreadFields);
        context->SetIndirectStateDirty(INDIRECT_STATE_DIRTY_GEOMETRY_SHADER);
    }
}

void CGen4PrivateStateProcessor::SetClipperStateDescriptor(const void* record)
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context != nullptr && record != nullptr)
    {
        // Uses the same mask as the geometry shader, because the two units have the same layout in
        // DW4.
        CopyRecordFields(context->Hardware.ClipperUnit.DW, record, kUnitURBAndThreadFields);
        context->SetIndirectStateDirty(INDIRECT_STATE_DIRTY_CLIPPER);
    }
}

void CGen4PrivateStateProcessor::SetStripsFansStateDescriptor(const void* record)
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context != nullptr && record != nullptr)
    {
        // Needs the wider mask of this unit; its thread count is not among the copied bits.
        CopyRecordFields(context->Hardware.StripsFansUnit.DW, record, kStripsFansURBFields);
        context->SetIndirectStateDirty(INDIRECT_STATE_DIRTY_STRIPS_FANS);
    }
}

// No fields of this unit are copied back, so the record is ignored and may be null. The call still
// matters, since it is what marks the windower descriptor dirty.
void CGen4PrivateStateProcessor::SetWindowerStateDescriptor(const void*)
{
    if (SGen4StateProcessorContext* context = CurrentSWStateContext())
    {
        context->SetIndirectStateDirty(INDIRECT_STATE_DIRTY_WINDOWER);
    }
}

// As for the windower, the image in the context already holds everything, and only the dirty flag
// is set, whatever pointer is passed.
void CGen4PrivateStateProcessor::SetColorCalculatorStateDescriptor(const void*)
{
    if (SGen4StateProcessorContext* context = CurrentSWStateContext())
    {
        context->SetIndirectStateDirty(INDIRECT_STATE_DIRTY_COLOR_CALCULATOR);
    }
}
} // namespace GHAL3D
