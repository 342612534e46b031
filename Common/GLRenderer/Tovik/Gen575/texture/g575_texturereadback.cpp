// g575_texturereadback.cpp: texture read back.
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texturereadback.h"

#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_cacheflush.h"
#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_pixels.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_shared.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_textureformat.h"

namespace
{
constexpr uint32_t kReadWord48 = 0x701FFFFF;
// Bit of the share group's chipConfiguration. When it is clear, glrFlushTextureData returns
// without touching any memory.
constexpr uint32_t kChipFlushesClientMemory = 0x80;

uint8_t* Pointer(uint64_t address)
{
    return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(address));
}

// The part of a level to read: the rectangle, or (whole) the level.
struct Area
{
    // Counted in texels, or in 4 x 4 blocks when a compressed level is copied as blocks. When
    // whole is set, Clip overwrites the other four fields, so their initial values do not matter.
    uint32_t x;
    uint32_t y;
    uint32_t width;
    uint32_t height;
    bool whole;
};

// Keeps the rectangle inside a level of width x height.
void Clip(Area& area, uint32_t width, uint32_t height)
{
    if (area.whole)
    {
        area = Area{0, 0, width, height, true};
        return;
    }
    // The origin is clamped before the size, so the subtractions below cannot wrap. In a level 64
    // wide, x 60 with width 10 becomes width 4, and x 70 becomes x 64 with width 0.
    area.x = area.x < width ? area.x : width;
    area.y = area.y < height ? area.y : height;
    area.width = area.width < width - area.x ? area.width : width - area.x;
    area.height = area.height < height - area.y ? area.height : height - area.y;
}

// Converts one image through the host pixel library. The source codes come from the data type's
// table row and the destination codes from the caller's GL format and type. Both pointers must
// already point at the first pixel of the area, because the request carries no offset.
void Process(GLDSharedRec* shared, const uint8_t* source, uint32_t sourceRow,
             const G575TextureInfo& info, uint8_t* destination, uint32_t destinationRow,
             uint32_t format, uint32_t type, uint32_t width, uint32_t height)
{
    PixelProcessRequest request;
    std::memset(&request, 0, sizeof(request));
    request.source = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(source));
    request.destination = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(destination));
    request.sourceRowBytes = sourceRow;
    request.sourceFormat = info.libraryFormat;
    request.sourceType = info.libraryType;
    request.destinationRowBytes = destinationRow;
    uint32_t destinationFormat = 0;
    uint32_t destinationType = 0;
    gfxHostPixelConvertType(format, type, &destinationFormat, &destinationType);
    request.destinationFormat = destinationFormat;
    request.destinationType = destinationType;
    request.word40 = 2;
    request.flags = 0;
    request.word48 = kReadWord48;
    request.width = width;
    request.height = height;
    gfxHostProcessPixels(&shared->pixelProcessor, nullptr, &request);
}

// Shared body of both read entry points. It returns 0 for a finished read and also for each case
// where there is nothing to copy, so 0 does not prove that pixels were written. Only an object
// kind it cannot read gives an error.
int32_t ReadLevel(GLDSharedRec* shared, GLDTextureRec* texture, uint32_t face, uint32_t level,
                  uint32_t format, uint32_t type, uint8_t* pixels, uint32_t rowBytes, Area area)
{
    if (texture == nullptr || texture->host == nullptr || pixels == nullptr)
    {
        return 0;
    }
    const GLDHostTextureRec& host = *texture->host;
    const uint32_t faces = host.faceCount < kGLDTextureFaces ? host.faceCount : kGLDTextureFaces;
    // Face 0 is accepted even when the record's face count is 0. Any other face must be below the
    // count, which is capped so that the level index stays inside the record.
    if ((face >= faces && face != 0) || level >= kGLDTextureLevels)
    {
        return 0; // the record holds no such level
    }
    if (texture->dataType == 0)
    {
        glrSetTextureDataType(shared, texture);
    }
    const G575TextureInfo* info = g575TextureInfo(texture->dataType);
    const GLDHostTextureLevelRec& record = host.levels[kGLDTextureLevels * face + level];
    uint32_t width = record.width;
    uint32_t height = record.height;
    // A block-compressed level is copied as blocks to a caller that asks for them (a type of
    // 0); any other caller gets it through the pixel library, in texels.
    const bool stored = g575IsCompressedDataType(texture->dataType);
    const bool compressed = stored && type == 0;
    if (stored && !compressed)
    {
        // Conversion from blocks cannot start in the middle of one, so a requested rectangle is
        // widened to the whole level.
        area.whole = true;
    }
    if (compressed)
    {
        // Rounds up to whole blocks, one at least: 10 texels give (10 + 3) >> 2 = 3 blocks. The
        // caller's rowBytes counts one row of texels and a row of blocks covers four, hence the
        // multiplication below.
        width = width == 0 ? 1 : (width + 3) >> 2;
        height = height == 0 ? 1 : (height + 3) >> 2;
        rowBytes *= 4;
        area.whole = true; // a block-compressed level is read whole
    }
    sIOClientShared* object = texture->kernelObject;
    if (object == nullptr)
    {
        return 0;
    }
    const uint8_t kind = object->kind;
    if (kind == kGfxObjectStandard || kind == kGfxObjectOutOfLine)
    {
        // Leaves the levels whose latest contents are on the GPU only. With GPU levels 0b0110 and
        // staged levels 0b0010 the result is 0b0100, so only level 2 has to be fetched. The cast
        // drops the high bits that ~ sets when it promotes to int.
        const uint16_t newer =
            static_cast<uint16_t>(__atomic_load_n(&object->gpuLevels[face], __ATOMIC_ACQUIRE) &
                                  ~__atomic_load_n(&object->stagedLevels[face], __ATOMIC_ACQUIRE));
        if (((newer >> level) & 1) != 0)
        {
            GfxPageOffRequest request = {};
            request.object = object->id;
            // The face goes in the upper 16 bits and the level in the lower: face 2, level 3 is
            // 0x20003. The request has to come before the staging data is read below, or the copy
            // would return the older contents.
            request.faceLevel = face << 16 | level;
            gfxKernelCallMethod(shared->connection, kGfxShareMethodPageOff, nullptr, 0, &request,
                                sizeof(request), nullptr, nullptr, nullptr, nullptr);
        }
        // Nothing is copied to the caller's pixels for this kind. Once any newer level has been
        // requested, the client's memory is flushed and the read is finished.
        if (object->kind == kGfxObjectOutOfLine)
        {
            glrFlushTextureData(shared, texture);
            return 0;
        }
        // Beyond a missing type or mapping, this keeps the entry index inside the mapped header,
        // whose levels per face are counted by a constant of its own.
        if (info == nullptr || texture->mappedHeader == 0 || level >= kGfxMappedHeaderLevels)
        {
            return 0;
        }
        uint8_t* header = Pointer(texture->mappedHeader);
        GfxMappedLevelEntry entry;
        std::memcpy(&entry,
                    header + (face * kGfxMappedHeaderLevels + level) * sizeof(GfxMappedLevelEntry),
                    sizeof(entry));
        uint32_t dataOffset = 0;
        std::memcpy(&dataOffset, header + kGfxMappedHeaderDataOffset, sizeof(dataOffset));
        // A depth of 0 means the header describes no slices for this level, so there is nothing to
        // copy.
        if (entry.depth == 0)
        {
            return 0;
        }
        // The staging data holds the level without its border.
        const uint32_t scale = stored && !compressed ? 4 : 1;
        Clip(area, width < entry.width * scale ? width : entry.width * scale,
             height < entry.height * scale ? height : entry.height * scale);
        const uint8_t* base = header + dataOffset;
        const uint32_t pitch = texture->description.pitch;
        const uint32_t pixelBytes = info->bytes;
        uint32_t destinationFormat = 0;
        uint32_t destinationType = 0;
        gfxHostPixelConvertType(format, type, &destinationFormat, &destinationType);
        const bool sameCodes =
            destinationFormat == info->libraryFormat && destinationType == info->libraryType;
        // The caller's pointer is the start of the whole level image, not of the rectangle, so the
        // rectangle lands at its own x and y within that image.
        uint8_t* first = pixels + static_cast<uint64_t>(area.y) * rowBytes +
                         static_cast<uint64_t>(area.x) * glrPixelBytes(format, type);
        // The host's memory of the level holds the slices of its record (one at least).
        const uint32_t held = record.depth != 0 ? record.depth : 1;
        const uint32_t slices = held < entry.depth ? held : entry.depth;
        for (uint32_t s = 0; s < slices; ++s)
        {
            GfxBlitEntry blit;
            // A table after the fixed part of the header holds one 4-byte entry per slice, giving
            // the slice's position in the staging data.
            std::memcpy(&blit, header + kGfxMappedHeaderFixedBytes + entry.blitOffset + 4u * s,
                        sizeof(blit));
            const uint8_t* source = base + (static_cast<uint64_t>(blit.y) + area.y) * pitch +
                                    (static_cast<uint64_t>(blit.x) + area.x) * pixelBytes;
            // Slices are spaced by the height of the full level, not of the area read. For blocks,
            // height is a quarter and rowBytes four times as large, so the spacing is unchanged:
            // 16 rows of 64 bytes and 4 rows of 256 both give 1024.
            uint8_t* destination = first + static_cast<uint64_t>(height) * rowBytes * s;
            // The caller's memory can be the staging memory itself. With equal row size and pixel
            // codes the data is already in place; if either differs, the conversion must still
            // run.
            if (source == destination && rowBytes == pitch && sameCodes)
            {
                continue;
            }
            if (compressed)
            {
                // Rows of blocks, never wider than the caller's rows (whose blocks may be of
                // another compressed format).
                const uint64_t bytes = static_cast<uint64_t>(area.width) * pixelBytes;
                const uint64_t copied = bytes < rowBytes ? bytes : rowBytes;
                for (uint32_t row = 0; row < area.height; ++row)
                {
                    std::memcpy(destination + static_cast<uint64_t>(row) * rowBytes,
                                source + static_cast<uint64_t>(row) * pitch, copied);
                }
                continue;
            }
            // The staging pitch covers a row of blocks, but the library is given bytes per row of
            // texels, so a compressed level's pitch of 256 is passed as 64.
            Process(shared, source, pitch / scale, *info, destination, rowBytes, format, type,
                    area.width, area.height);
        }
        return 0;
    }
    if (kind == kGfxObjectClientMemory)
    {
        const uint32_t used = __atomic_load_n(&object->useTimestamp, __ATOMIC_ACQUIRE);
        // A result of 0 means the object's last use has not been reached yet, so the kernel is
        // asked to wait for it. Reading earlier could return memory the GPU is still working on.
        if (glrCheckTimeStampShared(shared, used) == 0)
        {
            // The timestamp is sign-extended into the 64-bit argument, so 0x80000000 is passed as
            // 0xFFFFFFFF80000000.
            const uint64_t scalar =
                static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(used)));
            gfxKernelCallMethod(shared->connection, kGfxShareMethodWaitObject, &scalar, 1, nullptr,
                                0, nullptr, nullptr, nullptr, nullptr);
        }
        // The flush belongs between the wait and the read: done before the wait, it would not
        // cover what the GPU writes afterwards.
        glrFlushTextureData(shared, texture);
        if (info == nullptr || record.pixels == nullptr)
        {
            return 0;
        }
        Clip(area, width, height);
        const uint32_t pitch = texture->clientPitch;
        const uint8_t* source = static_cast<const uint8_t*>(record.pixels) +
                                static_cast<uint64_t>(area.y) * pitch +
                                static_cast<uint64_t>(area.x) * info->bytes;
        uint8_t* destination = pixels + static_cast<uint64_t>(area.y) * rowBytes +
                               static_cast<uint64_t>(area.x) * glrPixelBytes(format, type);
        uint32_t destinationFormat = 0;
        uint32_t destinationType = 0;
        gfxHostPixelConvertType(format, type, &destinationFormat, &destinationType);
        // Reading a level back into the client memory that already backs it needs no work when row
        // size and pixel codes agree. This arises through gldGetTextureLevelImage, which passes
        // the record's own pixels as the destination.
        if (source == destination && rowBytes == pitch &&
            destinationFormat == info->libraryFormat && destinationType == info->libraryType)
        {
            return 0;
        }
        Process(shared, source, pitch, *info, destination, rowBytes, format, type, area.width,
                area.height);
        return 0;
    }
    // Drawable-surface and shared-surface objects end here, since they have neither staging data
    // nor client memory to read.
    return kGLDErrorUnsupported;
}
} // namespace

int32_t glrGetTextureLevel(GLDSharedRec* shared, GLDTextureRec* texture, uint32_t face,
                           uint32_t level, uint32_t format, uint32_t type, void* pixels,
                           uint32_t rowBytes)
{
    return ReadLevel(shared, texture, face, level, format, type, static_cast<uint8_t*>(pixels),
                     rowBytes, Area{0, 0, 0, 0, true});
}

int32_t glrGetSubTextureLevel(GLDSharedRec* shared, GLDTextureRec* texture, uint32_t face,
                              uint32_t level, uint32_t format, uint32_t type, void* pixels,
                              uint32_t rowBytes, uint32_t x, uint32_t y, uint32_t width,
                              uint32_t height)
{
    // A block-compressed level is still read whole, whatever rectangle is passed.
    return ReadLevel(shared, texture, face, level, format, type, static_cast<uint8_t*>(pixels),
                     rowBytes, Area{x, y, width, height, false});
}

void glrFlushTextureData(GLDSharedRec* shared, GLDTextureRec* texture)
{
    if (shared == nullptr || (shared->chipConfiguration & kChipFlushesClientMemory) == 0 ||
        texture == nullptr || texture->host == nullptr)
    {
        return;
    }
    // Only level 0 of the first face is flushed, with its size taken without the border.
    const GLDHostTextureLevelRec& level0 = texture->host->levels[0];
    const uint32_t borders = 2u * level0.border;
    // The size tests also protect the unsigned subtractions below: a width of 2 with a border of 1
    // returns here and never becomes a loop over zero or wrapped sizes.
    if (level0.pixels == nullptr || level0.width <= borders || level0.height <= borders)
    {
        return;
    }
    const uint64_t pixelBytes = glrPixelBytes(level0.format, level0.type);
    const uint64_t width = level0.width - borders;
    // Rows are stepped by the client's row length when one is set, but only the pixels of the
    // level are flushed. With 4-byte pixels, width 98 and row length 128, each step is 512 bytes
    // and each flush 392.
    const uint64_t advance = (level0.rowLength != 0 ? level0.rowLength : width) * pixelBytes;
    const uint8_t* row = static_cast<const uint8_t*>(level0.pixels);
    for (uint32_t y = 0; y < level0.height - borders; ++y, row += advance)
    {
        glrFlushMemory(nullptr, row, static_cast<size_t>(width * pixelBytes));
    }
}

// Brings the host's own copy of a level up to date by reading the level into the memory its record
// points to, in the record's format and type. A level without memory is left alone, because the
// read returns 0 for null pixels.
extern "C" int32_t gldGetTextureLevelImage(GLDSharedRec* shared, GLDTextureRec* texture,
                                           uint32_t face, uint32_t level)
{
    if (texture == nullptr || texture->host == nullptr || face >= kGLDTextureFaces ||
        level >= kGLDTextureLevels)
    {
        return 0;
    }
    const GLDHostTextureLevelRec& record = texture->host->levels[kGLDTextureLevels * face + level];
    int32_t rowBytes = 0;
    uint32_t pixelBytes = 0;
    int32_t start = 0;
    glrPixelSettings(record.format, record.type, record.width, record.height, &rowBytes,
                     &pixelBytes, &start, nullptr, 3);
    // The read takes no lock itself, yet it uses the share group's connection and pixel processor,
    // so the lock is held across the whole call. The returned value must be handed to the unlock.
    const bool locked = g575LockShared(shared);
    const int32_t result =
        glrGetTextureLevel(shared, texture, face, level, record.format, record.type,
                           const_cast<void*>(record.pixels), static_cast<uint32_t>(rowBytes));
    g575UnlockShared(shared, locked);
    return result;
}
