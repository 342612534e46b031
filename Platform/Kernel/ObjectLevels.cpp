// ObjectLevels.cpp: the levels of standard kernel objects: the kernel's copy of a level
// between the staging data the driver fills and the GPU's copy of the surface.
//
// The GPU copy is kept untiled, in the staging data's layout: a level's slice at blit (x, y)
// starts y x pitch + x x bytes-per-pixel into either memory. Everything the driver wrote (level
// entries, blit lists, the data offset) is checked against both memories before any byte moves.
#include <cstring>

#include "Platform/Kernel/KernelControl.h"
#include "Platform/Kernel/KernelState.h"
#include "Platform/Kernel/PatchTokens.h"

namespace PlatformKernel
{
namespace
{
bool Inside(uint64_t offset, uint64_t bytes, uint64_t size)
{
    return offset <= size && bytes <= size - offset;
}
} // namespace

bool CopyObjectLevel(KernelObject& object, uint32_t face, uint32_t level, bool intoStaging)
{
    const GfxKernelObjectDescription& d = object.description;
    if (d.kind != kGfxObjectStandard || !object.mapped || face >= kGfxMappedHeaderFaces ||
        level >= kGfxMappedHeaderLevels)
    {
        return false;
    }
    uint8_t* header = object.mapped->Data();
    const uint64_t mappedSize = object.mapped->Size();
    GfxMappedLevelEntry entry;
    std::memcpy(&entry, header + (face * kGfxMappedHeaderLevels + level) * sizeof(entry),
                sizeof(entry));
    uint32_t dataOffset = 0;
    std::memcpy(&dataOffset, header + kGfxMappedHeaderDataOffset, sizeof(dataOffset));
    const uint64_t rowBytes = static_cast<uint64_t>(entry.width) * d.bytesPerPixel;
    if (entry.width == 0 || entry.height == 0 || dataOffset < kGfxMappedHeaderFixedBytes ||
        dataOffset > mappedSize)
    {
        return false;
    }
    if (object.gpuCopy.size() != d.word44)
    {
        object.gpuCopy.assign(d.word44, 0);
    }
    const uint64_t stagingSize = mappedSize - dataOffset;
    const uint32_t slices = entry.depth != 0 ? entry.depth : 1;
    for (uint32_t pass = 0; pass < 2; ++pass)
    {
        for (uint32_t s = 0; s < slices; ++s)
        {
            const uint64_t blitAt =
                kGfxMappedHeaderFixedBytes + uint64_t{entry.blitOffset} + 4ull * s;
            if (!Inside(blitAt, sizeof(GfxBlitEntry), dataOffset))
            {
                return false;
            }
            GfxBlitEntry blit;
            std::memcpy(&blit, header + blitAt, sizeof(blit));
            const uint64_t start = uint64_t{blit.y} * d.pitch + uint64_t{blit.x} * d.bytesPerPixel;
            const uint64_t span = (uint64_t{entry.height} - 1) * d.pitch + rowBytes;
            if (!Inside(start, span, stagingSize) || !Inside(start, span, object.gpuCopy.size()))
            {
                return false;
            }
            if (pass == 0)
            {
                continue; // the first pass only checks every slice
            }
            uint8_t* staging = header + dataOffset + start;
            uint8_t* gpu = object.gpuCopy.data() + start;
            for (uint32_t row = 0; row < entry.height; ++row)
            {
                const uint64_t at = uint64_t{row} * d.pitch;
                if (intoStaging)
                {
                    std::memcpy(staging + at, gpu + at, rowBytes);
                }
                else
                {
                    std::memcpy(gpu + at, staging + at, rowBytes);
                }
            }
        }
    }
    return true;
}

size_t MoveObjectStagedLevels(KernelObject& object, bool olderOnly)
{
    const sIOClientShared* shared = reinterpret_cast<const sIOClientShared*>(object.shared->Data());
    size_t moved = 0;
    for (uint32_t face = 0; face < kGfxMappedHeaderFaces; ++face)
    {
        const uint32_t levels =
            shared->stagedLevels[face] & (olderOnly ? ~uint32_t{shared->gpuLevels[face]} : ~0u);
        for (uint32_t level = 0; level < kGfxMappedHeaderLevels; ++level)
        {
            if (((levels >> level) & 1) != 0 && CopyObjectLevel(object, face, level, false))
            {
                ++moved;
            }
        }
    }
    return moved;
}

bool HasGpuSurface(const KernelObject& object)
{
    return object.description.kind == kGfxObjectStandard && object.mapped &&
           object.description.word44 != 0;
}

void MarkLevelsTheGpuWrote(KernelState& kernel, const SubmittedBuffer& buffer)
{
    const std::vector<uint8_t>& bytes = buffer.bytes;
    const auto word = [&](const SubmittedToken& token, uint64_t index)
    {
        uint32_t value = 0;
        const uint64_t at = uint64_t{token.offset} + 4 + 4 * index;
        if (index < token.payloadWords && at + 4 <= bytes.size())
        {
            std::memcpy(&value, bytes.data() + at, sizeof(value));
        }
        return value;
    };
    const auto mark = [&](uint32_t id, uint32_t face, uint32_t level)
    {
        auto found = kernel.objects.find(id);
        if (id == 0 || found == kernel.objects.end() || !HasGpuSurface(found->second) ||
            face >= kGfxMappedHeaderFaces || level >= kGfxMappedHeaderLevels)
        {
            return;
        }
        sIOClientShared* shared = reinterpret_cast<sIOClientShared*>(found->second.shared->Data());
        const uint16_t bit = static_cast<uint16_t>(1u << level);
        __atomic_fetch_or(&shared->gpuLevels[face], bit, __ATOMIC_SEQ_CST);
        __atomic_fetch_and(&shared->stagedLevels[face], static_cast<uint16_t>(~bit),
                           __ATOMIC_SEQ_CST);
    };
    for (const SubmittedToken& token : buffer.tokens)
    {
        switch (token.type)
        {
        case kGfxTokenBindingTableFramebuffer:
        {
            // {count << 16 | slots, words per entry}, then entries {object, slot, face, level,
            // slice}.
            const uint32_t count = word(token, 0) >> 16;
            const uint32_t words = word(token, 1);
            for (uint64_t e = 0; words >= 4 && e < count; ++e)
            {
                const uint64_t at = 2 + e * words;
                mark(word(token, at), word(token, at + 2), word(token, at + 3));
            }
            break;
        }
        case kGfxTokenDepthFramebuffer:
            // {two words, object, 0, face, level, slice}.
            mark(word(token, 2), word(token, 4), word(token, 5));
            break;
        case kGfxTokenBlit:
            // The destination's {object, buffer select, face, level, slice} after the source's.
            mark(word(token, 5), word(token, 7), word(token, 8));
            break;
        case kGfxTokenTextureUpload:
        case kGfxTokenCopyFromWindow:
        case kGfxTokenCopyFromTexture:
        {
            // {texture, ..., face at word 8, level at word 9, ...}; these records number the
            // level as the host does, from the object's first level on, where the attachments
            // and the blit count the object's own levels.
            const uint32_t id = word(token, 0);
            auto found = kernel.objects.find(id);
            const uint32_t first =
                found != kernel.objects.end() ? found->second.description.firstLevel : 0;
            const uint32_t level = word(token, 9);
            if (level >= first)
            {
                mark(id, word(token, 8), level - first);
            }
            break;
        }
        default:
            break;
        }
    }
}

size_t MoveStagedLevels(uint32_t id)
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    auto found = kernel.objects.find(id);
    if (found == kernel.objects.end())
    {
        return 0;
    }
    return MoveObjectStagedLevels(found->second, false);
}

uint8_t* ObjectGpuCopy(uint32_t id, uint64_t* size)
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    auto found = kernel.objects.find(id);
    if (found == kernel.objects.end() || found->second.gpuCopy.empty())
    {
        if (size != nullptr)
        {
            *size = 0;
        }
        return nullptr;
    }
    if (size != nullptr)
    {
        *size = found->second.gpuCopy.size();
    }
    return found->second.gpuCopy.data();
}
} // namespace PlatformKernel
