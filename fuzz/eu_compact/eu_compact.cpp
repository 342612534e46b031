// eu_compact: instruction compaction on arbitrary bytes, three ways.
//   - Each 8 bytes as a compacted image, expanded on every core family that has compaction
//     (the others refuse to make an item): the native form never has the compaction bit or a
//     bit the compacted form cannot carry, and compacting it again gives it back unchanged.
//   - Each 16 bytes as a native image: when it compacts, it expands to exactly itself and the
//     8 bytes behind the compacted form are zero.
//   - The whole input (its 16-byte images with the compaction bit cleared, at most 256) as a
//     kernel compacted by the kernel library's driver on families 6 and 7: either the kernel
//     is unchanged, or it expands, padding left out, to the same instructions in the same order
//     with every jump re-targeted to the compacted offset of its old target, jumps and their
//     targets 16-byte aligned on family 6, and a zero-filled tail.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/gen4/isa/CBasicInstCompaction.h"
#include "GHAL3D/gen4/isa/CGen4InstCompactUncompactor.h"
#include "GHAL3D/gen4/isa/CGen4KernelLibrary.h"
#include "fuzz/FuzzCheck.h"

using namespace G4HDL;
using namespace GHAL3D;

namespace
{
using gfxfuzz::Check;

constexpr uint32_t kUncarried[4] = {0x00000080u, 0x00008000u, 0xFC000000u, 0xFE000000u};
constexpr size_t kMaxInstructions = 256;

PLATFORM Family(unsigned int family)
{
    return PLATFORM{10, 7, family};
}

bool Same(const SEUInstruction& a, const SEUInstruction& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

void CheckCompacted(const uint8_t* bytes)
{
    SEUInstruction image = {};
    std::memcpy(&image, bytes, 8);
    for (unsigned int family = 0; family <= 10; ++family)
    {
        CBasicInstCompaction* item = nullptr;
        const RETVAL result = CBasicInstCompaction::Create(
            Family(family), reinterpret_cast<unsigned char*>(&image), item);
        if (family != 6 && family != 7)
        {
            Check(result == 10 && item == nullptr);
            continue;
        }
        Check(result == 1 && item != nullptr);
        const SEUInstruction native = item->UnCompact();
        CBasicInstCompaction::Delete(item);
        if (!image.GetBit(29))
        {
            Check(Same(native, SEUInstruction{}));
            continue;
        }
        Check(!native.GetBit(29));
        for (unsigned int k = 0; k < 4; ++k)
        {
            Check((native.DW[k] & kUncarried[k]) == 0);
        }
        if ((image.DW[0] & 0x7F) == EU_OPCODE_NENOP)
        {
            Check(Same(native, SEUInstruction{{EU_OPCODE_NENOP, 0, 0, 0}}));
        }
        uint32_t again[2];
        if (CGen4InstCompactItem::Compress(native, again))
        {
            Check(Same(CGen4InstCompactItem::Expand(again[0], again[1]), native));
        }
        // The listing's adapter gives the same expansion.
        SEUInstruction listed;
        Check(CGen4InstCompactUncompactor().UnCompact(image, listed) && Same(listed, native));
    }
}

void CheckNative(const uint8_t* bytes)
{
    SEUInstruction original;
    std::memcpy(&original, bytes, 16);
    for (unsigned int family : {6u, 7u})
    {
        SEUInstruction image = original;
        CBasicInstCompaction* item = nullptr;
        Check(CBasicInstCompaction::Create(Family(family), reinterpret_cast<unsigned char*>(&image),
                                           item) == 1);
        const bool wasCompact = item->IsCompactInst();
        if (item->DoCompact())
        {
            Check(!wasCompact && item->IsCompactInst() && item->Size() == 8);
            Check(image.DW[2] == 0 && image.DW[3] == 0);
            Check(Same(item->UnCompact(), original));
        }
        else
        {
            Check(Same(image, original));
        }
        CBasicInstCompaction::Delete(item);
    }
}

// The jump of a native instruction as the compaction block reads it, in instructions.
bool JumpOf(const SEUInstruction& i, int64_t unitBytes, int64_t& distance)
{
    const unsigned int opcode = i.Get(EU_FIELD_OPCODE);
    switch (opcode)
    {
    case EU_OPCODE_JMPI:
    case EU_OPCODE_IF:
    case EU_OPCODE_IFF:
    case EU_OPCODE_ELSE:
    case EU_OPCODE_WHILE:
    case EU_OPCODE_BREAK:
    case EU_OPCODE_CONT:
    case EU_OPCODE_HALT:
        distance = int64_t(static_cast<int16_t>(i.DW[3] & 0xFFFF)) * unitBytes / 16 +
                   (opcode == EU_OPCODE_JMPI ? 1 : 0);
        return true;
    case EU_OPCODE_ADD:
        if (i.Get(EU_FIELD_DST_REGISTER_FILE) != 0 ||
            i.Get(EU_FIELD_DST_ARCHITECTURE_KIND) != 0xA ||
            i.Get(EU_FIELD_SRC0_REGISTER_FILE) != 0 || i.Get(EU_FIELD_SRC_ARCHITECTURE_KIND) != 0xA)
        {
            return false;
        }
        distance = int64_t(i.DW[3] >> 4);
        return true;
    default:
        return false;
    }
}

void CheckKernel(const std::vector<SEUInstruction>& kernel, unsigned int family)
{
    const S3DKernelHardwareCapabilities& caps =
        family == 6 ? g_cGen5_5HwCaps.Kernel : g_cGen5_75HwCaps.Kernel;
    const int64_t unitBytes = family == 6 ? 16 : 8;
    tSTD::CStream<CAllocator>* stream = new tSTD::CStream<CAllocator>();
    Check(stream != nullptr);
    stream->Acquire();
    for (const SEUInstruction& i : kernel)
    {
        void* space = stream->GetSpace(16);
        Check(space != nullptr);
        std::memcpy(space, &i, 16);
    }
    CGen4KernelLibrary* library =
        new CGen4KernelLibrary(nullptr, Family(family), false, stream, caps);
    Check(library != nullptr);
    library->Acquire();
    Check(library->InstructionCompaction() == 1);
    library->Release();

    const size_t size = kernel.size() * 16;
    Check(stream->GetUsedSpace() == size);
    const uint8_t* out = static_cast<const uint8_t*>(stream->GetSegmentAddress(0, size));
    Check(out != nullptr);
    if (std::memcmp(out, kernel.data(), size) == 0)
    {
        stream->Release();
        return; // left native
    }

    // Expand in order, padding left out, recording each instruction's new offset.
    std::vector<size_t> offsets;
    size_t at = 0;
    while (offsets.size() < kernel.size())
    {
        Check(at + 8 <= size);
        SEUInstruction i = {};
        std::memcpy(&i, out + at, at + 16 <= size ? 16 : 8);
        if (i.GetBit(29))
        {
            const SEUInstruction native = CGen4InstCompactItem::Expand(i.DW[0], i.DW[1]);
            if ((i.DW[0] & 0x7F) == EU_OPCODE_NENOP)
            {
                Check(family == 6 && at % 16 == 8); // padding only where it aligns
                at += 8;
                continue;
            }
            Check(Same(native, kernel[offsets.size()]));
            offsets.push_back(at);
            at += 8;
        }
        else
        {
            // Native: unchanged, but for a jump's D3 (checked below).
            Check(at + 16 <= size);
            SEUInstruction native;
            std::memcpy(&native, out + at, 16);
            const SEUInstruction& before = kernel[offsets.size()];
            int64_t distance = 0;
            if (JumpOf(before, unitBytes, distance))
            {
                native.DW[3] = before.DW[3];
            }
            Check(Same(native, before));
            offsets.push_back(at);
            at += 16;
        }
    }
    for (size_t tail = at; tail < size; ++tail)
    {
        Check(out[tail] == 0);
    }
    // Every jump is native and points at its old target's new place.
    for (size_t n = 0; n < kernel.size(); ++n)
    {
        int64_t distance = 0;
        const SEUInstruction& before = kernel[n];
        if (!JumpOf(before, unitBytes, distance))
        {
            continue;
        }
        const int64_t target = int64_t(n) + distance;
        Check(target >= 0 && target < int64_t(kernel.size()));
        SEUInstruction after;
        std::memcpy(&after, out + offsets[n], 16);
        Check(!after.GetBit(29));
        const int64_t d = int64_t(offsets[size_t(target)]) - int64_t(offsets[n]);
        if (family == 6)
        {
            Check(offsets[n] % 16 == 0 && offsets[size_t(target)] % 16 == 0);
        }
        const unsigned int opcode = before.Get(EU_FIELD_OPCODE);
        uint32_t expected = 0;
        switch (opcode)
        {
        case EU_OPCODE_JMPI:
            expected = static_cast<uint32_t>((d - 16) / unitBytes);
            break;
        case EU_OPCODE_ELSE:
            expected = 1u << 16 | (static_cast<uint32_t>(d / unitBytes) & 0xFFFF);
            break;
        case EU_OPCODE_BREAK:
        case EU_OPCODE_CONT:
            expected = (before.DW[3] & 0xF0000) | (static_cast<uint32_t>(d / unitBytes) & 0xFFFF);
            break;
        case EU_OPCODE_ADD:
            expected = static_cast<uint32_t>(d);
            break;
        default:
            expected = static_cast<uint32_t>(d / unitBytes) & 0xFFFF;
            break;
        }
        Check(after.DW[3] == expected);
    }
    stream->Release();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (size_t at = 0; at + 8 <= size; at += 8)
    {
        CheckCompacted(data + at);
    }
    std::vector<SEUInstruction> kernel;
    for (size_t at = 0; at + 16 <= size && kernel.size() < kMaxInstructions; at += 16)
    {
        CheckNative(data + at);
        SEUInstruction i;
        std::memcpy(&i, data + at, 16);
        i.SetBit(29, false); // a kernel of native instructions, as the library builds them
        kernel.push_back(i);
    }
    if (!kernel.empty())
    {
        CheckKernel(kernel, 6);
        CheckKernel(kernel, 7);
    }
    return 0;
}
