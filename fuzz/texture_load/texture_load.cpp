// texture_load.cpp: the load of any host texture record into the stand-in kernel, then a
// second load after a modification, then the read back of every level.
//
// The record (sizes, borders, first and last levels, faces, formats and types, load masks,
// storage hints, flags) comes from the input (TextureLoadInput.h); every level record gets host
// pixels of its own, exactly as many bytes as the record describes, in exactly sized
// allocations, so a read outside what a record describes, or a write to host memory, is caught.
// After each load the mapped area of a standard object must hold nothing outside its blit lists and
// staging data: every byte between the blit lists and the staging data, and after the staging data
// up to the end of the mapping's pages, is still 0.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Common/GLRenderer/Tovik/Gen575/device/g575_library.h"
#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_pixels.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_shared.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texture.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texturereadback.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_textureupload.h"
#include "Platform/Kernel/KernelControl.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/texture_load/TextureLoadInput.h"

namespace
{
constexpr uint32_t kService = 0x10;
constexpr uint64_t kPixelBudget = 8u << 20;
constexpr uint64_t kPage = 4096;

GLDSharedRec* Group()
{
    static GLDSharedRec* shared = nullptr;
    if (shared == nullptr)
    {
        unsetenv("GL_REJECT_HW");
        PlatformKernel::Reset();
        PlatformKernel::ServiceConfig service;
        service.handle = kService;
        service.configuration[0] = 0x100080; // flushes client memory on read back
        PlatformKernel::AddService(service);
        static uint32_t services[1] = {kService};
        static uint8_t flags[1] = {0};
        gldInitializeLibrary(services, flags, 0b1, nullptr, nullptr);
        gldCreateShared(&shared, 0b1, nullptr);
    }
    return shared;
}

uint64_t Max(uint64_t a, uint64_t b)
{
    return a > b ? a : b;
}

// Bytes of host memory a level gets: exactly what its record describes, as a host keeps a
// level's pixels: its images (its depth) of its image height in rows (or its height), rows its
// row length (or width) apart, the last row as wide as the level; rows of 4 x 4 blocks for a
// compressed image (type 0). A record without width, height or depth describes nothing; it gets
// one byte, so its address is still a real one.
uint64_t LevelBytes(const GLDHostTextureLevelRec& level)
{
    if (level.width == 0 || level.height == 0 || level.depth == 0)
    {
        return 1;
    }
    const bool blocks = level.type == 0;
    const int32_t length = blocks || level.rowLength == 0 ? level.width : level.rowLength;
    uint64_t rowBytes = static_cast<uint32_t>(glrRowBytes(level.format, level.type, length));
    uint64_t lastRow = static_cast<uint32_t>(glrRowBytes(level.format, level.type, level.width));
    uint64_t rows = level.height;
    uint64_t imageRows = level.imageHeight != 0 ? level.imageHeight : level.height;
    if (blocks)
    {
        rowBytes *= 4;
        lastRow *= 4;
        rows = (rows + 3) / 4;
        imageRows = (imageRows + 3) / 4;
    }
    return Max(((uint64_t{level.depth} - 1) * imageRows + rows - 1) * rowBytes + lastRow, 1);
}

// Nothing was written outside the blit lists and the staging data of the object.
void CheckMappedArea(const GLDTextureRec* texture)
{
    const sIOClientShared* object = texture->kernelObject;
    if (object == nullptr || object->kind != kGfxObjectStandard)
    {
        return;
    }
    PlatformKernel::ObjectInfo info;
    gfxfuzz::Check(PlatformKernel::FindObject(object->id, info));
    const uint8_t* header = static_cast<const uint8_t*>(info.mappedHeader);
    gfxfuzz::Check(header != nullptr &&
                   reinterpret_cast<uintptr_t>(header) == texture->mappedHeader);
    uint32_t dataOffset = 0;
    std::memcpy(&dataOffset, header + kGfxMappedHeaderDataOffset, sizeof(dataOffset));
    const uint64_t surface = info.description.word44;
    const uint64_t end = (info.mappedSize + kPage - 1) / kPage * kPage;
    gfxfuzz::Check(dataOffset >= kGfxMappedHeaderFixedBytes && dataOffset + surface <= end);
    // The blit lists end where the last level entry's list ends.
    uint64_t blitsEnd = kGfxMappedHeaderFixedBytes;
    for (uint32_t i = 0; i < kGfxMappedHeaderFaces * kGfxMappedHeaderLevels; ++i)
    {
        GfxMappedLevelEntry entry;
        std::memcpy(&entry, header + i * sizeof(entry), sizeof(entry));
        if (entry.width != 0)
        {
            blitsEnd = Max(blitsEnd, kGfxMappedHeaderFixedBytes + uint64_t{entry.blitOffset} +
                                         4ull * (entry.depth != 0 ? entry.depth : 1));
        }
    }
    gfxfuzz::Check(blitsEnd <= dataOffset);
    for (uint64_t at = blitsEnd; at < dataOffset; ++at)
    {
        gfxfuzz::Check(header[at] == 0);
    }
    for (uint64_t at = dataOffset + surface; at < end; ++at)
    {
        gfxfuzz::Check(header[at] == 0);
    }
}

void ReadBack(GLDSharedRec* shared, GLDTextureRec* texture, const GLDHostTextureRec* record,
              uint32_t faces)
{
    for (uint32_t f = 0; f < faces; ++f)
    {
        for (uint32_t l = 0; l < kGLDTextureLevels; ++l)
        {
            const GLDHostTextureLevelRec& level = record->levels[kGLDTextureLevels * f + l];
            int32_t rowBytes = 0;
            uint32_t pixelBytes = 0;
            int32_t start = 0;
            glrPixelSettings(level.format, level.type, level.width, level.height, &rowBytes,
                             &pixelBytes, &start, nullptr, 3);
            uint64_t rows = level.height;
            uint64_t row = static_cast<uint32_t>(rowBytes);
            if (level.type == 0)
            {
                rows = (rows + 3) / 4;
                row *= 4;
            }
            const uint64_t bytes = Max(row * Max(rows, 1) * Max(level.depth, 1), 1);
            if (bytes > kPixelBudget)
            {
                continue;
            }
            std::vector<uint8_t> out(bytes);
            glrGetTextureLevel(shared, texture, f, l, level.format, level.type, out.data(),
                               static_cast<uint32_t>(rowBytes));
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GLDSharedRec* shared = Group();
    if (shared == nullptr || size < gfxfuzz::kTextureLoadHead)
    {
        return 0;
    }
    gfxfuzz::TextureLoadHead head;
    std::memcpy(&head, data, sizeof(head));
    const uint8_t* recordBytes = data + gfxfuzz::kTextureLoadHead;
    const size_t recordInput = size - gfxfuzz::kTextureLoadHead;
    const uint8_t faceByte = recordInput > 128 ? recordBytes[128] : 0;
    const uint32_t faces = faceByte > 1 ? kGLDTextureFaces : 1;
    const size_t recordSize =
        offsetof(GLDHostTextureRec, levels) + faces * kGLDTextureLevels * 32 + 4;
    uint8_t* memory = static_cast<uint8_t*>(std::calloc(1, recordSize));
    if (memory == nullptr)
    {
        return 0;
    }
    std::memcpy(memory, recordBytes, recordInput < recordSize ? recordInput : recordSize);
    GLDHostTextureRec* record = reinterpret_cast<GLDHostTextureRec*>(memory);
    if (record->faceCount > kGLDTextureFaces)
    {
        record->faceCount = kGLDTextureFaces;
    }

    // Host pixels of every level record.
    std::vector<uint8_t*> buffers;
    uint64_t total = 0;
    bool fits = true;
    for (uint32_t i = 0; i < faces * kGLDTextureLevels && fits; ++i)
    {
        GLDHostTextureLevelRec& level = record->levels[i];
        level.pixels = nullptr;
        const uint64_t offset = i == 0 ? head.pixelOffset & 0x3F : 0;
        const uint64_t bytes = LevelBytes(level) + offset;
        total += bytes;
        if (total > kPixelBudget)
        {
            fits = false;
            break;
        }
        uint8_t* buffer = static_cast<uint8_t*>(std::malloc(bytes));
        if (buffer == nullptr)
        {
            fits = false;
            break;
        }
        std::memset(buffer, static_cast<int>(i * 37 + 1), bytes);
        buffers.push_back(buffer);
        level.pixels = buffer + offset;
    }
    if (fits)
    {
        GLDTextureRec* texture = nullptr;
        if (gldCreateTexture(shared, &texture, record) == 0 && texture != nullptr)
        {
            gldLoadTexture(shared, texture);
            CheckMappedArea(texture);
            gldModifyTexture(shared, texture, head.modifyFlags, head.modifyFace, head.modifyLevel);
            gldLoadTexture(shared, texture);
            CheckMappedArea(texture);
            ReadBack(shared, texture, record, faces);
            gldDestroyTexture(shared, texture);
        }
    }
    for (uint8_t* buffer : buffers)
    {
        std::free(buffer);
    }
    std::free(memory);
    gfxfuzz::Check(PlatformKernel::LiveObjects() == 0);
    return 0;
}
