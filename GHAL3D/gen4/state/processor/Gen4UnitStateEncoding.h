// Gen4UnitStateEncoding.h: the codes in which the Gen4 unit-state records and commands hold a
// count or a size: register blocks, per-thread scratch sizes, sampler groups, binding-table
// entries, the vertex shader's URB entry counts and constant-buffer lengths, and the bit-field
// and pointer-field access the record setters share.
#pragma once

#include <cstdint>

#include "G4HDL/S3DHardwareCapabilities.h"

namespace GHAL3D
{
// Bits hi:lo of a dword.
constexpr uint32_t BitFieldMask(unsigned int hi, unsigned int lo)
{
    return (hi - lo >= 31 ? ~0u : ((1u << (hi - lo + 1)) - 1)) << lo;
}
// The dword with bits hi:lo replaced by the low bits of value.
constexpr uint32_t WithBitField(uint32_t dword, unsigned int hi, unsigned int lo, uint32_t value)
{
    return (dword & ~BitFieldMask(hi, lo)) | ((value << lo) & BitFieldMask(hi, lo));
}
constexpr uint32_t BitField(uint32_t dword, unsigned int hi, unsigned int lo)
{
    return (dword & BitFieldMask(hi, lo)) >> lo;
}

// The offset a pointer argument carries, when a record can hold it: a multiple of the
// alignment that fits 32 bits.
inline bool AlignedOffset(const void* pointer, uint32_t alignment, uint32_t& offset)
{
    const uintptr_t value = reinterpret_cast<uintptr_t>(pointer);
    if (alignment == 0 || value % alignment != 0 || value > 0xFFFFFFFFu)
    {
        return false;
    }
    offset = static_cast<uint32_t>(value);
    return true;
}

// Stores an aligned offset in bits 31:low of the dword, unchanged in place; false, with the
// dword as it was, for an offset the field cannot take.
inline bool StorePointer(uint32_t& dword, unsigned int low, const void* pointer, uint32_t alignment)
{
    uint32_t offset = 0;
    if (!AlignedOffset(pointer, alignment, offset))
    {
        return false;
    }
    dword = WithBitField(dword, 31, low, offset >> low);
    return true;
}

// Dword `index` of a unit-record image as the state cache keys the record on it: DW0 to DW3,
// DW6 and DW7 whole, DW4 and DW5 reduced to the bits the key keeps (the others the cache entry
// fills itself), 0 for any other index. The image holds at least 8 dwords.
constexpr uint32_t UnitStateKeyDword(const uint32_t* image, unsigned int index, uint32_t dw4Mask,
                                     uint32_t dw5Mask)
{
    switch (index)
    {
    case 0:
    case 1:
    case 2:
    case 3:
    case 6:
    case 7:
        return image[index];
    case 4:
        return image[4] & dw4Mask;
    case 5:
        return image[5] & dw5Mask;
    default:
        return 0;
    }
}

// A register count as whole blocks of blockSize registers minus one, in a 3-bit field: 1 to
// 16 registers give 0, 17 to 32 give 1, 128 gives 7 and 129 wraps to 0.
constexpr uint32_t EncodeGRFRegisterBlocks(unsigned int count, unsigned int blockSize)
{
    if (blockSize == 0)
    {
        return 0;
    }
    const unsigned int blocks = count / blockSize + (count % blockSize != 0 ? 1 : 0);
    return (blocks - 1) & 0x7u;
}

// A per-thread scratch size in bytes as log2(bytes / minimum): 1 KB gives 0, 2 KB 1, up to
// 2 MB 11. A size of 0, outside [minimum, maximum], not a multiple of the alignment, or not a
// power-of-two multiple of the minimum gives 0.
constexpr uint32_t EncodeScratchSpacePerThread(unsigned int bytes, unsigned int minimum,
                                               unsigned int maximum, unsigned int alignment)
{
    if (bytes == 0 || minimum == 0 || bytes < minimum || bytes > maximum ||
        (alignment != 0 && bytes % alignment != 0) || bytes % minimum != 0)
    {
        return 0;
    }
    unsigned int ratio = bytes / minimum;
    if ((ratio & (ratio - 1)) != 0)
    {
        return 0;
    }
    uint32_t code = 0;
    while (ratio > 1)
    {
        ratio >>= 1;
        ++code;
    }
    return code & 0xFu;
}

// Samplers in groups of four, in a 3-bit field: 0 gives 0, 1 to 4 give 1, 16 gives 4.
constexpr uint32_t EncodeSamplerCount(unsigned int count)
{
    return (count / 4 + (count % 4 != 0 ? 1 : 0)) & 0x7u;
}

// The binding-table entry count field holds at most 16.
constexpr uint32_t EncodeBindingTableEntryCount(unsigned int count)
{
    return count < 16 ? count : 16;
}

// A constant-buffer length in 64-byte units minus one, in a 6-bit field: 1 to 64 bytes give 0.
constexpr uint32_t EncodeConstantBufferLength(unsigned int bytes)
{
    const unsigned int units = bytes / 64 + (bytes % 64 != 0 ? 1 : 0);
    return (units - 1) & 0x3Fu;
}

// A VS URB entry count snapped down to the largest permitted choice that does not exceed it:
// the first choice below the first, the last at or above the last.
inline unsigned int SnapVertexShaderURBEntries(const G4HDL::S3DHardwareCapabilities& caps,
                                               unsigned int entries)
{
    const unsigned int count = G4HDL::VSURBEntryChoiceCount(caps);
    if (count == 0)
    {
        return entries;
    }
    unsigned int snapped = caps.GetWord(G4HDL::HWCAPS_VS_URB_ENTRY_CHOICES);
    for (unsigned int i = 0; i < count; ++i)
    {
        const unsigned int choice = caps.GetWord(G4HDL::HWCAPS_VS_URB_ENTRY_CHOICES + i);
        if (choice <= entries)
        {
            snapped = choice;
        }
    }
    return snapped;
}

// Dword `index` of a unit-descriptor image of `dwords` dwords as a key carries it: DW4 and DW5
// without the bits given, every other dword whole, 0 past the image.
constexpr uint32_t UnitDescriptorKeyDword(const uint32_t* image, unsigned int dwords,
                                          unsigned int index, uint32_t dw4Cleared,
                                          uint32_t dw5Cleared)
{
    return index >= dwords ? 0
           : index == 4    ? image[4] & ~dw4Cleared
           : index == 5    ? image[5] & ~dw5Cleared
                           : image[index];
}
// The URB entry count (17:11) and allocation size (23:19) of DW4 of the VS, GS and CLIP
// descriptors.
constexpr uint32_t kUnitDescriptorURBFields = BitFieldMask(17, 11) | BitFieldMask(23, 19);
// What the windower keys of families 3, 4 and 6 leave out of DW5: the pixel dispatch enables
// (2:0), the thread dispatch and kernel flags (22:19) and the thread count (31:25).
constexpr uint32_t kWindowerDescriptorDW5KeyCleared =
    BitFieldMask(2, 0) | BitFieldMask(22, 19) | BitFieldMask(31, 25);
} // namespace GHAL3D
