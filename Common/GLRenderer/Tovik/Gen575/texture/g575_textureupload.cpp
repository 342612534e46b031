// g575_textureupload.cpp: texture layouts, the load of a texture's storage and levels.
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_textureupload.h"

#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "Common/GLRenderer/Tovik/Gen575/device/g575_glenums.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_cacheflush.h"
#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_pixels.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_shared.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_submit.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texturebacking.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_textureformat.h"

using namespace g575gl;

// Lays out texture storage and fills it from the host's pixels. gldLoadTexture, which takes the
// share-group lock, and glrLoadSysTexture, which may flush the context first, both end in
// glrLoadShrSysTexture. That function settles the data type and first-level size, chooses the kind
// of storage and, for standard storage, writes the mapped header and copies the levels. The size
// calculation, the blit lists and the copy rest on the same placement rules, so a change to one
// must be made in all. The three low dirty bits are cleared only when a load succeeds.
std::atomic<uint64_t> gUniqueTextureId{0};

namespace
{
constexpr uint16_t kFlagDrawableSurface = 0x400;
constexpr uint16_t kFlagSharedSurface = 0x800;
constexpr uint16_t kFlagRectangle = 0x2000;
constexpr uint8_t kClientNoFlush = 0x02;
constexpr uint32_t kUploadWord48 = 0x701FFFFF;

// Uncompressed levels take an even number of rows, so 5 becomes 6. Compressed heights are already
// counted in rows of blocks and stay as they are.
uint32_t Even(uint32_t n, bool compressed)
{
    return compressed ? n : (n + 1) & ~1u;
}

// A size halved k times, at least 1.
uint32_t Half(uint32_t n, uint32_t k)
{
    // Shifting a 32-bit value by 32 or more is undefined in C++, hence the test. The minimum of 1
    // keeps small levels alive: 5 halved three times gives 1, not 0.
    const uint32_t v = k >= 32 ? 0 : n >> k;
    return v != 0 ? v : 1;
}

uint32_t Round4(uint32_t n)
{
    return (n + 3) & ~3u;
}

// Slices of level r of a three-dimensional texture side by side in one row.
uint32_t SlicesPerRow(uint32_t r)
{
    return r >= 31 ? 0x80000000u : 1u << r;
}

uint32_t CeilDiv(uint32_t a, uint32_t b)
{
    // The sum is made in 64 bits so that a large slice count cannot wrap before the division.
    return static_cast<uint32_t>((static_cast<uint64_t>(a) + b - 1) / b);
}

// Rows of level r of the three-dimensional layout (faces stacked as extra slices).
uint32_t Rows3D(uint32_t height, uint32_t depth, uint32_t faces, uint32_t r, bool compressed)
{
    // Level r puts 2^r slices in each row of slices. For height 16, depth 8 and one face, level 0
    // takes 16 * 8 = 128 rows, and level 1 takes 8 * ceil(4 / 2) = 16 rows.
    return Even(Half(height, r), compressed) * CeilDiv(Half(depth, r) * faces, SlicesPerRow(r));
}

// Rows of a cube map face's block.
uint32_t CubeBlock(uint32_t height, bool compressed)
{
    // The distance in rows from one face to the next, with room for the level chain. A face 64
    // rows high takes 64 + 32 + 22 = 118 rows; a compressed one of 16 block rows takes 16 + 8 + 11
    // = 35.
    return compressed ? height + (height >> 1) + 11
                      : Even(height, false) + Even(height >> 1, false) + 22;
}

// The two-dimensional layout's place of level r.
void Offset2D(uint32_t width, uint32_t height, bool compressed, uint32_t r, uint32_t& x,
              uint32_t& y)
{
    // Level 1 lies below level 0, and the levels from 2 on are stacked in a column to the right of
    // level 1. For 64 x 64 uncompressed, level 1 is at (0, 64), level 2 at (32, 64), level 3 at
    // (32, 80) and level 4 at (32, 88).
    x = 0;
    y = 0;
    if (r == 0)
    {
        return;
    }
    y = Even(height, compressed);
    if (r == 1)
    {
        return;
    }
    x = compressed ? (width + 1) >> 1 : ((width >> 1) + 3) & ~3u;
    for (uint32_t k = 2; k < r; ++k)
    {
        y += Even(Half(height, k), compressed);
    }
}

uint8_t* Pointer(uint64_t address)
{
    return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(address));
}

uint64_t Address(const void* pointer)
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer));
}

GfxMappedLevelEntry* LevelEntry(uint8_t* header, uint32_t face, uint32_t level)
{
    return reinterpret_cast<GfxMappedLevelEntry*>(header) + face * kGfxMappedHeaderLevels + level;
}

void PutU32(uint8_t* at, uint32_t value)
{
    std::memcpy(at, &value, sizeof(value));
}

void WriteBlit(uint8_t* header, uint32_t blitOffset, uint32_t slice, uint32_t x, uint32_t y)
{
    const GfxBlitEntry blit = {static_cast<uint16_t>(x), static_cast<uint16_t>(y)};
    // blitOffset counts bytes from the end of the header's fixed part, and each slice takes 4
    // bytes. The coordinates are cut to 16 bits.
    std::memcpy(header + kGfxMappedHeaderFixedBytes + blitOffset + 4u * slice, &blit, sizeof(blit));
}

void OrLevels(uint16_t& word, uint16_t bits)
{
    // An atomic update, so that a change made to other level bits of the same word at the same
    // moment is not lost.
    __atomic_fetch_or(&word, bits, __ATOMIC_SEQ_CST);
}

void ClearLevels(uint16_t& word, uint16_t bits)
{
    __atomic_fetch_and(&word, static_cast<uint16_t>(~bits), __ATOMIC_SEQ_CST);
}

// Flushes the processor caches over `rows` rows of `bytes` bytes, `pitch` apart.
void FlushRows(const uint8_t* p, uint32_t rows, uint64_t bytes, uint64_t pitch)
{
    for (uint32_t row = 0; row < rows; ++row)
    {
        // Row by row, so that the bytes between the end of a row and the next pitch are left out.
        glrFlushMemory(nullptr, p + row * pitch, static_cast<size_t>(bytes));
    }
}

// The clamp-linear flag: both filters linear, every wrap mode the texture uses clamps, one face.
uint8_t ClampLinear(const GLDHostTextureRec& host)
{
    // The factors are two-bit fields of the dimensions word. A factor of 0 means that the texture
    // has no rows, or no slices, so the wrap mode of that direction does not matter.
    const uint32_t rowFactor = (host.dimensions >> 1) & 3;
    const uint32_t sliceFactor = (host.dimensions >> 3) & 3;
    const bool linear = host.magFilter == kLinear && host.minFilter == kLinear;
    const bool clamps = host.wrap[0] == kClamp && (rowFactor == 0 || host.wrap[1] == kClamp) &&
                        (sliceFactor == 0 || host.wrap[2] == kClamp);
    return linear && clamps && host.faceCount == 1 ? 1 : 0;
}

// The buffer of a drawable surface a drawable-surface texture reads.
uint32_t BufferSelector(const GLDTextureRec& texture)
{
    const GLDHostTextureRec& host = *texture.host;
    const uint32_t source = host.sourceBuffer;
    // Depth textures read selector 4, except when the source is an auxiliary buffer and depthAux
    // is 1. The colour switch below is never reached for them.
    if (host.baseFormat == kDepthComponent)
    {
        if (source == kAux0 && texture.depthAux == 1)
        {
            return 10;
        }
        if (source == kAux1 && texture.depthAux == 1)
        {
            return 11;
        }
        return 4;
    }
    switch (source)
    {
    case kBack:
    case kBackLeft:
        return 0;
    case kBackRight:
        return 2;
    case kFrontRight:
        return 3;
    case kAux0:
        return 7;
    case kAux1:
        return 8;
    case 0x1100:
        return 17;
    default:
        return 1;
    }
}

// What the load works with: the first level's size (in blocks when compressed), the levels.
struct Shape
{
    uint32_t width;
    uint32_t height;
    uint32_t depth;
    uint32_t faces;
    uint32_t border;
    uint32_t first;
    uint32_t last;
    bool compressed;
    bool cube;
    bool volume;
};

// Surface width and height the record keeps (texels).
void SetSurfaceSize(GLDTextureRec* texture, uint32_t width, uint32_t height, bool compressed)
{
    // Compressed sizes arrive in blocks of 4 x 4 texels: a width of 3 blocks is kept as 12.
    texture->surfaceWidth = compressed ? width << 2 : width;
    texture->surfaceHeight = compressed ? height << 2 : height;
}

// The end of a load that only (re)connects storage: levels are the kernel's business.
int EndOfStorageOnly(GLDTextureRec* texture)
{
    const GLDHostTextureLevelRec& level0 = texture->host->levels[0];
    if (level0.width == 0 || level0.height == 0)
    {
        return 0;
    }
    texture->dirty &= 0xF8;
    return 1;
}

// Client memory (rectangle textures whose pixels the host keeps aligned): 1 or 0 when it took
// the texture, -1 when the texture goes to standard storage.
int LoadClientMemory(GLDSharedRec* shared, GLDTextureRec* texture, const Shape& shape)
{
    const GLDHostTextureRec& host = *texture->host;
    const GLDHostTextureLevelRec& level0 = host.levels[0];
    // Pixels used in place cannot be converted, so the host's format must already match the data
    // type. Both ways to return -1 leave the texture unchanged, so the caller can go on to
    // standard storage; a 0 is a failure that the caller passes on.
    if (level0.type == 0 || glrTexturePixelFast(level0.format, level0.type, texture->dataType) == 0)
    {
        return -1;
    }
    uint32_t width = shape.width;
    if (texture->dataType == 34 || texture->dataType == 35)
    {
        width = (width + 1) & ~1u;
    }
    const uint32_t rowLength = level0.rowLength != 0 ? level0.rowLength : width;
    const uint32_t pixelBytes = glrPixelBytes(level0.format, level0.type);
    const uint64_t sourcePitch = static_cast<uint64_t>(rowLength) * pixelBytes;
    // The last row counts only its own width, since the host need not own the padding behind it.
    // With 100 rows of 60 four-byte pixels and a row length of 64, the span is 99 * 256 + 240 =
    // 25584 bytes.
    const uint64_t span = (static_cast<uint64_t>(shape.height) - 1) * sourcePitch +
                          static_cast<uint64_t>(width) * pixelBytes;
    const uint64_t p = Address(level0.pixels);
    // Both the address and the row pitch must be multiples of 32. A tight row of 100 four-byte
    // pixels is 400 bytes, which leaves 16 over, so such a texture goes to standard storage.
    const bool aligned = p != 0 && p % 32 == 0 && sourcePitch % 32 == 0 &&
                         sourcePitch <= 0xFFFFFFFFu && span <= 0xFFFFFFFFu;
    const G575TextureInfo* info = g575TextureInfo(texture->dataType);
    const bool full = (texture->dirty & 3) != 0;
    if (aligned && host.storageHint == kStorageShared && (host.flags & kFlagRectangle) == 0)
    {
        if (full)
        {
            texture->uniqueId = g575NextUniqueTextureId();
            SetSurfaceSize(texture, shape.width, shape.height, false);
            texture->description.hardwareFormat = info->hardwareFormat;
            if (glrGetKernelTextureAGPRef(shared, texture, p, p, static_cast<uint32_t>(span)) == 0)
            {
                return 0;
            }
            texture->clientPitch = static_cast<uint32_t>(sourcePitch);
            texture->dirty &= 0xF8;
        }
    }
    else if (aligned && host.storageHint == kStorageCached && host.effectiveBaseLevel < 16 &&
             ((host.loadLevels[0] >> host.effectiveBaseLevel) & 1))
    {
        const uint32_t tiling = g575TextureTiling(texture->dataType);
        texture->description.tiling = tiling;
        texture->clientPitch = 0;
        if (full)
        {
            texture->uniqueId = g575NextUniqueTextureId();
            SetSurfaceSize(texture, shape.width, shape.height, false);
            const uint32_t tiles = g575PitchInTiles(shape.width * pixelBytes, tiling);
            const uint32_t pitch = g575PitchBytes(tiles, tiling);
            texture->description.pitchInTiles = tiles;
            texture->description.hardwareFormat = info->hardwareFormat;
            const uint64_t surface = g575SurfaceBytes(tiles, shape.height, tiling);
            if (surface > 0xFFFFFFFFu ||
                glrGetKernelTextureOutOfLine(shared, texture, 4, static_cast<uint32_t>(surface),
                                             pitch, pixelBytes, p,
                                             static_cast<uint32_t>(span)) == 0)
            {
                return 0;
            }
            sIOClientShared* object = texture->kernelObject;
            object->tiledBytes = static_cast<uint32_t>(surface);
            __atomic_fetch_or(&object->driverStatus, static_cast<uint8_t>(2), __ATOMIC_SEQ_CST);
            uint8_t* header = Pointer(texture->mappedHeader);
            GfxMappedLevelEntry* entry = LevelEntry(header, 0, 0);
            // Steps over the border rows and the border pixels at the left. With a border of 1, a
            // pitch of 512 and 4-byte pixels the first texel is at p + 516.
            const uint64_t first = p + (sourcePitch + pixelBytes) * shape.border;
            entry->firstTexel = first;
            entry->width = static_cast<uint16_t>(shape.width);
            entry->height = static_cast<uint16_t>(shape.height);
            entry->depth = static_cast<uint16_t>(shape.depth);
            entry->blitOffset = 0;
            WriteBlit(header, 0, 0, 0, 0);
            // The data offset is counted from the tile boundary at or below p, not from the
            // header, because the pixels lie outside the header's own memory.
            PutU32(header + kGfxMappedHeaderDataOffset,
                   static_cast<uint32_t>(first - (p & ~uint64_t{kG575TileBytes - 1})));
        }
        sIOClientShared* object = texture->kernelObject;
        if (object != nullptr)
        {
            __atomic_fetch_or(&object->driverStatus, static_cast<uint8_t>(1), __ATOMIC_SEQ_CST);
            // The levels being loaded are now current in host memory, so they are marked as staged
            // and their GPU bits are dropped.
            OrLevels(object->stagedLevels[0], host.loadLevels[0]);
            ClearLevels(object->gpuLevels[0], host.loadLevels[0]);
        }
        texture->dirty &= 0xF8;
    }
    else
    {
        return -1;
    }
    // Runs for partial loads too, because the host may have changed its pixels while the storage
    // stayed the same. The host can turn it off with a client flag.
    if ((host.clientFlags & kClientNoFlush) == 0)
    {
        FlushRows(Pointer(p), shape.height, static_cast<uint64_t>(width) * pixelBytes, sourcePitch);
    }
    return 1;
}

// Bytes of host memory a level image record describes from its pixel address: its images (its
// depth) of its image height in rows (or its height), each row `sourceRow` bytes (its row
// length, or width) apart, the last row as wide as the level; rows of 4 x 4 blocks for a
// compressed image. 0 when the record has no width, height or depth.
uint64_t DescribedBytes(const GLDHostTextureLevelRec& level, uint64_t sourceRow, bool blocks)
{
    if (level.width == 0 || level.height == 0 || level.depth == 0)
    {
        return 0;
    }
    uint64_t rows = level.height;
    uint64_t imageRows = level.imageHeight != 0 ? level.imageHeight : level.height;
    // The final row is measured by the level's width and not by its row length. A 10 x 6 image
    // whose rows are 64 bytes apart and hold 40 bytes each describes 5 * 64 + 40 = 360 bytes.
    uint64_t lastRow = static_cast<uint32_t>(glrRowBytes(level.format, level.type, level.width));
    if (blocks)
    {
        rows = (rows + 3) / 4;
        imageRows = (imageRows + 3) / 4;
        lastRow *= 4;
    }
    return ((uint64_t{level.depth} - 1) * imageRows + rows - 1) * sourceRow + lastRow;
}

// Copies (or converts) level l of face f into the staging data at `levelBase`: false when a
// slice would reach outside the staging data. A level whose copy would read outside what its
// record describes (borders the record does not hold, a record smaller than the level) is not
// read at all: its contents stay undefined, as those of a level without pixels.
bool CopyLevel(GLDSharedRec* shared, const GLDTextureRec* texture, const Shape& shape, uint32_t f,
               uint32_t l, uint8_t* levelBase, uint32_t pitch, uint32_t pixelBytes,
               const uint8_t* staging, uint64_t stagingBytes)
{
    const GLDHostTextureRec& host = *texture->host;
    const GLDHostTextureLevelRec& level = host.levels[kGLDTextureLevels * f + l];
    if (level.pixels == nullptr)
    {
        return true; // the host has no pixels for the level: its contents are undefined
    }
    const G575TextureInfo* info = g575TextureInfo(texture->dataType);
    const uint32_t r = l - shape.first;
    const uint32_t wl = Half(shape.width, r);
    const uint32_t hl = Half(shape.height, r);
    const uint32_t slices = shape.volume ? Half(shape.depth, r) : 1;
    // A type of 0 marks host data that is already in compressed blocks.
    const bool sourceBlocks = level.type == 0;
    if (sourceBlocks && !shape.compressed)
    {
        return true; // blocks of a compressed format cannot fill an uncompressed level
    }
    const uint32_t sourcePixel = glrPixelBytes(level.format, level.type);
    const uint32_t length = level.rowLength != 0 ? level.rowLength : level.width;
    // For blocks, one source row is a row of blocks: four times the bytes of a texel row, taken
    // from the level's width with the row length ignored.
    const uint64_t sourceRow =
        sourceBlocks ? static_cast<uint64_t>(static_cast<uint32_t>(
                           glrRowBytes(level.format, level.type, level.width))) *
                           4
                     : static_cast<uint32_t>(glrRowBytes(level.format, level.type, length));
    PixelProcessRequest request;
    std::memset(&request, 0, sizeof(request));
    uint32_t sourceFormat = 0;
    uint32_t sourceType = 0;
    gfxHostPixelConvertType(level.format, level.type, &sourceFormat, &sourceType);
    request.sourceFormat = sourceFormat;
    request.sourceType = sourceType;
    request.sourceRowBytes = static_cast<uint32_t>(sourceRow);
    request.destinationRowBytes = pitch;
    request.destinationFormat = info->libraryFormat;
    request.destinationType = info->libraryType;
    request.word40 = 1;
    request.flags = info->libraryFlags;
    request.word48 = kUploadWord48;
    request.width = wl;
    request.height = hl;
    // The host gives plain pixels for a compressed level, so the size goes from blocks back to
    // texels and the pitch becomes that of a single texel row. A level of 8 x 8 blocks with a
    // pitch of 256 is sent as 32 x 32 texels with a pitch of 64.
    if (request.destinationType == kPixelTypeBlock && request.sourceType != kPixelTypeBlock)
    {
        request.width *= 4;
        request.height *= 4;
        request.destinationRowBytes /= 4;
    }
    const uint32_t rowFactor = (host.dimensions >> 1) & 3;
    const uint32_t sliceFactor = (host.dimensions >> 3) & 3;
    const uint64_t b = shape.border;
    const uint64_t image = (2 * b + request.height) * sourceRow;
    // Skips the border: b pixels at the left, b rows if the texture has rows, b images if it has
    // slices. For 4-byte pixels, a border of 1 and an 18 x 18 x 18 volume, a row is 72 bytes and
    // an image 1296, so the skip is 4 + 72 + 1296 = 1372.
    const uint64_t skip =
        b * sourcePixel + (rowFactor != 0 ? b * sourceRow : 0) + (sliceFactor != 0 ? image * b : 0);
    const bool fast = glrTexturePixelFast(level.format, level.type, texture->dataType) != 0;
    // What the copy reads of the host's pixels: per slice, its rows of the level's width (in
    // the source's pixels when the pixel library converts them), one image apart.
    const uint64_t readRows = fast ? hl : request.height;
    const uint64_t readSpan =
        fast ? static_cast<uint64_t>(wl) * pixelBytes : uint64_t{request.width} * sourcePixel;
    // One past the last byte that the copy reads. A 16 x 16 level of 4-byte pixels over a record
    // only 8 pixels wide reaches 15 * 32 + 64 = 544 bytes, while the record describes 512, so
    // nothing is read.
    const uint64_t reach = skip + (slices - 1) * image + (readRows - 1) * sourceRow + readSpan;
    if (readRows == 0 || reach > DescribedBytes(level, sourceRow, sourceBlocks))
    {
        // Returning true lets the load go on, and the caller still marks the level as staged.
        return true;
    }
    const uint8_t* start = static_cast<const uint8_t*>(level.pixels) + skip;
    // Bytes of the staging data one slice covers: rows of blocks for a compressed type.
    const uint64_t rowsCovered = hl;
    const uint64_t rowBytes = static_cast<uint64_t>(wl) * pixelBytes;
    for (uint32_t s = 0; s < slices; ++s)
    {
        uint8_t* destination = levelBase;
        if (shape.volume)
        {
            // Must agree with glrLevelOffsetXY, which fills the blit lists. At r = 1, slice 3 goes
            // to the second row of slices and the second place in it; a slice 10 wide takes up 12
            // there.
            destination += static_cast<uint64_t>(s >> r) * Even(hl, shape.compressed) * pitch +
                           static_cast<uint64_t>(s % SlicesPerRow(r)) * Round4(wl) * pixelBytes;
        }
        const uint64_t offset = static_cast<uint64_t>(destination - staging);
        // Checked for each slice before anything is written to it. The last row counts only the
        // bytes it fills, so a slice may end in the last pitch of the staging data.
        if (destination < staging || offset + (rowsCovered - 1) * pitch + rowBytes > stagingBytes)
        {
            return false;
        }
        const uint8_t* source = start + s * image;
        if (fast)
        {
            for (uint32_t row = 0; row < hl; ++row)
            {
                // The source rows and the staging rows are usually different distances apart, so
                // the slice cannot be copied in one piece.
                std::memcpy(destination + static_cast<uint64_t>(row) * pitch,
                            source + row * sourceRow, rowBytes);
            }
            continue;
        }
        request.source = Address(source);
        request.destination = Address(destination);
        gfxHostProcessPixels(&shared->pixelProcessor, nullptr, &request);
    }
    return true;
}
} // namespace

uint64_t g575NextUniqueTextureId()
{
    // The ids start at 1 and go back to 1 after the largest positive 64-bit signed value, so 0 and
    // negative ids are never given out. When another thread wins the exchange, `current` is
    // reloaded and the next id is worked out again.
    uint64_t current = gUniqueTextureId.load(std::memory_order_relaxed);
    uint64_t next;
    do
    {
        next = current + 1;
        if (static_cast<int64_t>(next) < 0)
        {
            next = 1;
        }
    } while (!gUniqueTextureId.compare_exchange_weak(current, next, std::memory_order_relaxed));
    return next;
}

uint32_t g575TextureTiling(uint32_t dataType)
{
    const G575TextureInfo* info = g575TextureInfo(dataType);
    // Only a known data type with hardware format 0 gets X tiling; an unknown data type gets Y.
    return info != nullptr && info->hardwareFormat == 0 ? kG575TilingX : kG575TilingY;
}

uint32_t g575PitchInTiles(uint32_t rowBytes, uint32_t tiling)
{
    // The 64-bit type also keeps the rounding from wrapping. A row of 1000 bytes needs 2 tiles in
    // X tiling and 8 in Y, which is 1024 bytes in both.
    const uint64_t granularity = tiling == kG575TilingX ? 512 : 128;
    return static_cast<uint32_t>((rowBytes + granularity - 1) / granularity);
}

uint32_t g575PitchBytes(uint32_t pitchInTiles, uint32_t tiling)
{
    return pitchInTiles * (tiling == kG575TilingX ? 512u : 128u);
}

uint64_t g575SurfaceBytes(uint32_t pitchInTiles, uint32_t rows, uint32_t tiling)
{
    // An X tile is 512 bytes by 8 rows and a Y tile 128 bytes by 32 rows. For 20 rows at a pitch
    // of 3 tiles, X needs 3 * 3 = 9 tiles and Y needs 3 * 1 = 3.
    const uint64_t rowsPerTile = tiling == kG575TilingX ? 8 : 32;
    return pitchInTiles * ((rows + rowsPerTile - 1) / rowsPerTile) * kG575TileBytes;
}

void glrLevelOffsetXY(uint32_t width, uint32_t height, uint32_t depth, bool compressed, bool cube,
                      uint32_t, uint32_t level, uint32_t sliceOrFace, uint32_t* x, uint32_t* y)
{
    uint32_t px = 0;
    uint32_t py = 0;
    if (depth > 1)
    {
        // Adds up the rows of the larger levels, then places the slice within its own level. For
        // 16 x 16 x 8, slice 3 of level 1 starts below 128 rows, in the second column and second
        // row of slices, at (8, 136).
        for (uint32_t k = 0; k < level; ++k)
        {
            py += Rows3D(height, depth, 1, k, compressed);
        }
        px = (sliceOrFace % SlicesPerRow(level)) * Round4(Half(width, level));
        py += (sliceOrFace >> (level >= 32 ? 31 : level)) * Even(Half(height, level), compressed);
    }
    else
    {
        Offset2D(width, height, compressed, level, px, py);
        if (cube)
        {
            // Each face repeats the same level layout one block further down. In a cube 64 high,
            // level 1 of face 2 is at row 64 + 2 * 118 = 300.
            py += sliceOrFace * CubeBlock(height, compressed);
        }
    }
    *x = px;
    *y = py;
}

void glrComputeCubeWidthHeight(uint32_t* width, uint32_t* height, uint32_t faces, bool compressed)
{
    *width = Round4(*width);
    *height = CubeBlock(*height, compressed) * faces;
}

uint32_t numberOfBlitTransfers(uint32_t depth, uint32_t first, uint32_t last, uint32_t faces)
{
    // Without this test the unsigned level count below would wrap.
    if (first > last)
    {
        return 0;
    }
    if (depth < 2)
    {
        return (last - first + 1) * faces;
    }
    uint32_t slices = 0;
    for (uint32_t l = first; l <= last; ++l)
    {
        // The depth is halved relative to the first level. A depth of 8 over four levels gives 8 +
        // 4 + 2 + 1 = 15 transfers for each face.
        slices += Half(depth, l - first);
    }
    return faces * slices;
}

G575SurfaceSize g575SurfaceLayout(uint32_t width, uint32_t height, uint32_t depth, uint32_t faces,
                                  uint32_t levels, bool compressed)
{
    G575SurfaceSize size = {Round4(width), 0};
    if (depth > 1)
    {
        for (uint32_t r = 0; r < levels; ++r)
        {
            size.rows += Rows3D(height, depth, faces, r, compressed);
            // A level's row of slices can be wider than the first level.
            const uint32_t across =
                Half(depth, r) < SlicesPerRow(r) ? Half(depth, r) : SlicesPerRow(r);
            // For 4 x 4 x 8, level 1 has two slices side by side, each rounded up to 4, so the
            // surface must be 8 wide although level 0 needs only 4.
            const uint32_t extent = Round4(Half(width, r)) * across;
            size.width = extent > size.width ? extent : size.width;
        }
        return size;
    }
    uint32_t rows = Even(height, compressed);
    if (levels > 1)
    {
        uint32_t rest = 0;
        for (uint32_t r = 2; r < levels; ++r)
        {
            rest += Even(Half(height, r), compressed);
        }
        const uint32_t second = Even(Half(height, 1), compressed);
        // Level 1 and the column beside it share the same rows, so the taller one counts. For a
        // height of 4 and seven levels, level 1 has 2 rows but the five smaller levels take 2
        // each, giving 4 + 10 = 14.
        rows += second > rest ? second : rest;
    }
    // The levels right of level 1 can reach beyond the first level's width for narrow textures.
    for (uint32_t r = 2; r < levels; ++r)
    {
        uint32_t x = 0;
        uint32_t y = 0;
        Offset2D(width, height, compressed, r, x, y);
        // With a width of 4, level 2 starts at x = 4 and is 1 wide, so the surface grows to 8.
        const uint32_t extent = Round4(x + Half(width, r));
        size.width = extent > size.width ? extent : size.width;
    }
    if (faces > 1)
    {
        uint32_t w = width;
        uint32_t h = height;
        glrComputeCubeWidthHeight(&w, &h, faces, compressed);
        size.rows = h;
        return size;
    }
    size.rows = rows;
    return size;
}

// Returns 1 when the texture is ready and 0 when it could not be loaded. `flags` is the caller's
// copy of the dirty bits, needed because the function masks texture->dirty itself. It takes no
// lock; gldLoadTexture does that around the call.
int glrLoadShrSysTexture(GLDSharedRec* shared, GLDTextureRec* texture, uint32_t flags)
{
    if (texture == nullptr || texture->host == nullptr)
    {
        return 0;
    }
    const GLDHostTextureRec& host = *texture->host;
    const bool rectangle = (host.dimensions & 1) != 0 || (host.flags & kFlagRectangle) != 0;
    if ((flags & kG575TextureDirtySampling) != 0)
    {
        texture->clampLinear = ClampLinear(host);
    }
    texture->dirty &= 0x1F;
    if (texture->dirty == 0)
    {
        return 1;
    }
    // Must come before the compressed test, the format lookup and the tiling choice, which all
    // read dataType.
    glrSetTextureDataType(shared, texture);

    // The first level's size, less its borders.
    const GLDHostTextureLevelRec& level0 = host.levels[0];
    Shape shape = {};
    shape.width = level0.width;
    shape.height = level0.height;
    shape.depth = level0.depth;
    if (shape.width == 0 || shape.height == 0 || shape.depth == 0)
    {
        return 0;
    }
    shape.faces = host.faceCount < kGLDTextureFaces ? host.faceCount : kGLDTextureFaces;
    shape.border = level0.border;
    if (shape.border != 0)
    {
        // A size of 1 is taken to have no border. With a border of 1, a width of 18 becomes 16,
        // while a width of 2 is refused because no texel would be left.
        const uint32_t borders = 2 * shape.border;
        // A size no larger than its borders has no texels: the texture cannot be loaded.
        if ((shape.width > 1 && shape.width <= borders) ||
            (shape.height > 1 && shape.height <= borders) ||
            (shape.depth > 1 && shape.depth <= borders))
        {
            return 0;
        }
        shape.width -= shape.width > 1 ? borders : 0;
        shape.height -= shape.height > 1 ? borders : 0;
        shape.depth -= shape.depth > 1 ? borders : 0;
    }
    if (rectangle)
    {
        texture->rectangle = 1;
        texture->inverseWidth = 1.0f / static_cast<float>(shape.width);
        texture->inverseHeight = 1.0f / static_cast<float>(shape.height);
        shape.depth = 1;
        shape.first = 0;
        shape.last = 0;
    }
    else
    {
        texture->rectangle = 0;
        shape.first = host.firstLevel;
        shape.last = host.lastLevel;
    }
    // The mapped header has entries for 14 levels of each face.
    if (shape.first > shape.last || shape.last >= kGfxMappedHeaderLevels)
    {
        return 0;
    }
    shape.compressed = g575IsCompressedDataType(texture->dataType);
    // Block-compressed images have no border (their blocks cannot be offset by one texel).
    if (shape.compressed && shape.border != 0)
    {
        return 0;
    }
    // From here on width and height count blocks, partial ones included: 10 texels become 3
    // blocks. SetSurfaceSize turns them back into texels.
    if (shape.compressed)
    {
        shape.width = (shape.width + 3) >> 2;
        shape.height = (shape.height + 3) >> 2;
    }
    const G575TextureInfo* info = g575TextureInfo(texture->dataType);

    if ((host.flags & kFlagSharedSurface) != 0)
    {
        if (info == nullptr)
        {
            return 0;
        }
        texture->uniqueId = g575NextUniqueTextureId();
        SetSurfaceSize(texture, shape.width, shape.height, shape.compressed);
        texture->description.pitchInTiles = 0;
        texture->description.tiling = g575TextureTiling(texture->dataType);
        texture->description.hardwareFormat = info->hardwareFormat;
        if ((texture->dirty & 3) != 0 &&
            glrGetKernelTextureDravis(shared, texture, 9, info->bytes) == 0)
        {
            return 0;
        }
        return EndOfStorageOnly(texture);
    }
    if ((host.flags & kFlagDrawableSurface) != 0)
    {
        const uint32_t selector = BufferSelector(*texture);
        texture->uniqueId = g575NextUniqueTextureId();
        SetSurfaceSize(texture, shape.width, shape.height, shape.compressed);
        texture->description.pitchInTiles = 0;
        texture->description.tiling = kG575TilingX;
        if (glrGetKernelTextureSurface(shared, texture, selector) == 0)
        {
            return 0;
        }
        return EndOfStorageOnly(texture);
    }
    // Storage of its own needs a data type to lay the levels out.
    if (info == nullptr)
    {
        return 0;
    }
    if (rectangle)
    {
        const int client = LoadClientMemory(shared, texture, shape);
        if (client >= 0)
        {
            return client;
        }
    }

    // Standard storage.
    shape.volume = shape.depth > 1;
    shape.cube = !shape.volume && shape.faces > 1;
    const uint32_t levels = shape.last - shape.first + 1;
    const G575SurfaceSize size = g575SurfaceLayout(shape.width, shape.height, shape.depth,
                                                   shape.faces, levels, shape.compressed);
    const uint32_t pixelBytes = info->bytes;
    const uint32_t tiling = g575TextureTiling(texture->dataType);
    const uint64_t rowBytes = static_cast<uint64_t>(size.width) * pixelBytes;
    // Leaves room below 2^32 for rounding the row up to whole tiles, so the pitch still fits in 32
    // bits.
    if (rowBytes > 0xFFFF0000u)
    {
        return 0;
    }
    const uint32_t tiles = g575PitchInTiles(static_cast<uint32_t>(rowBytes), tiling);
    const uint32_t pitch = g575PitchBytes(tiles, tiling);
    const uint32_t blits =
        numberOfBlitTransfers(shape.volume ? shape.depth : 1, shape.first, shape.last, shape.faces);
    const uint64_t surface = g575SurfaceBytes(tiles, size.rows, tiling);
    // The surface, 4 bytes for each blit entry, and 64 spare bytes that pay for aligning the data
    // start below.
    const uint64_t staging = surface + 4ull * blits + 64;
    if (staging > 0xFFFFFFFFu)
    {
        return 0;
    }
    texture->uniqueId = g575NextUniqueTextureId();
    SetSurfaceSize(texture, size.width, size.rows, shape.compressed);
    texture->description.pitchInTiles = tiles;
    texture->description.tiling = tiling;
    texture->description.hardwareFormat = info->hardwareFormat;
    if (glrGetKernelTextureOrphanStandard(shared, texture, static_cast<uint32_t>(staging),
                                          static_cast<uint32_t>(surface), pitch, pixelBytes,
                                          pitch) == 0 ||
        texture->mappedHeader == 0)
    {
        return 0;
    }

    // The blit lists, one {x, y} per face, level and slice, and the staging data after them.
    uint8_t* header = Pointer(texture->mappedHeader);
    uint32_t blitBytes = 0;
    for (uint32_t f = 0; f < shape.faces; ++f)
    {
        for (uint32_t l = shape.first; l <= shape.last; ++l)
        {
            // Offsets run on through levels and faces. A volume of depth 4 with three levels has
            // 4, 2 and 1 slices, so its lists start at 0, 16 and 24 and end at 28, which must
            // match the count reserved through numberOfBlitTransfers.
            LevelEntry(header, f, l)->blitOffset = blitBytes;
            blitBytes += 4 * (shape.volume ? Half(shape.depth, l - shape.first) : 1);
        }
    }
    const uint64_t dataStart = Address(header) + kGfxMappedHeaderFixedBytes + blitBytes;
    // Rounds the data start up to a multiple of 64. The header stores the resulting distance from
    // its own start.
    uint8_t* base = Pointer((dataStart + 63) & ~uint64_t{63});
    PutU32(header + kGfxMappedHeaderDataOffset, static_cast<uint32_t>(base - header));
    if (shape.faces == 0)
    {
        texture->dirty &= 0xF8;
        return 1;
    }
    const bool full = (texture->dirty & 3) != 0;
    sIOClientShared* object = texture->kernelObject;
    for (uint32_t f = 0; f < shape.faces; ++f)
    {
        uint16_t mask = host.loadLevels[f];
        for (uint32_t l = shape.first; l <= shape.last; ++l)
        {
            const uint32_t r = l - shape.first;
            uint32_t x = 0;
            uint32_t y = 0;
            if (shape.volume)
            {
                for (uint32_t k = 0; k < r; ++k)
                {
                    y += Rows3D(shape.height, shape.depth, shape.faces, k, shape.compressed);
                }
            }
            else
            {
                // A depth of 0 selects the two-dimensional placement; the face number matters only
                // for a cube.
                glrLevelOffsetXY(shape.width, shape.height, 0, shape.compressed, shape.cube, f, r,
                                 shape.cube ? f : 0, &x, &y);
            }
            uint8_t* levelBase =
                base + static_cast<uint64_t>(y) * pitch + static_cast<uint64_t>(x) * pixelBytes;
            if (full)
            {
                // Only a full load writes the level sizes, addresses and blit lists. A partial
                // load relies on the entries already in the header.
                GfxMappedLevelEntry* entry = LevelEntry(header, f, l);
                entry->firstTexel = Address(levelBase);
                entry->width = static_cast<uint16_t>(Half(shape.width, r));
                entry->height = static_cast<uint16_t>(Half(shape.height, r));
                entry->depth = static_cast<uint16_t>(Half(shape.depth, r));
                const uint32_t slices = shape.volume ? Half(shape.depth, r) : 1;
                for (uint32_t s = 0; s < slices; ++s)
                {
                    uint32_t bx = 0;
                    uint32_t by = 0;
                    glrLevelOffsetXY(shape.width, shape.height, shape.cube ? 0 : shape.depth,
                                     shape.compressed, shape.cube, f, r, shape.cube ? f : s, &bx,
                                     &by);
                    WriteBlit(header, entry->blitOffset, s, bx, by);
                }
            }
            else
            {
                // A partial load copies only levels that are both wanted and changed: loadLevels
                // 0x7 with dirtyLevels 0x2 leaves level 1 alone. Repeating this for later levels
                // changes nothing.
                mask &= texture->dirtyLevels[f];
            }
            if (((mask >> l) & 1) != 0 && !CopyLevel(shared, texture, shape, f, l, levelBase, pitch,
                                                     pixelBytes, base, surface))
            {
                // Leaves before this face's level words and the low dirty bits are updated, so the
                // next load tries the face again.
                return 0;
            }
        }
        OrLevels(object->stagedLevels[f], mask);
        ClearLevels(object->gpuLevels[f], mask);
        texture->dirtyLevels[f] = static_cast<uint16_t>(texture->dirtyLevels[f] & ~mask);
    }
    texture->dirty &= 0xF8;
    return 1;
}

int glrLoadSysTexture(GLDContextRec* ctx, GLDTextureRec* texture)
{
    if (ctx == nullptr || texture == nullptr)
    {
        return 0;
    }
    const sIOClientShared* object = texture->kernelObject;
    // The load is about to overwrite staging data that work already recorded in this context may
    // still need, so the context is flushed first. A texture without a kernel object has no such
    // data and skips this.
    if (object != nullptr && object->kind == kGfxObjectStandard &&
        __atomic_load_n(&object->useWord, __ATOMIC_ACQUIRE) != kGfxObjectHold &&
        (texture->dirty & 0x67) != 0)
    {
        gldFlush(ctx);
    }
    return glrLoadShrSysTexture(ctx->shared, texture, texture->dirty);
}

extern "C" int32_t gldLoadTexture(GLDSharedRec* shared, GLDTextureRec* texture)
{
    if (texture == nullptr)
    {
        return 0;
    }
    // The dirty bits are read only after the lock is taken, so a load finished by another thread
    // is not repeated. The lock's result goes back to g575UnlockShared, and there is no return
    // between the two calls.
    const bool locked = g575LockShared(shared);
    int32_t result = 1;
    if ((texture->dirty & kG575TextureNeedsLoad) != 0)
    {
        result = glrLoadShrSysTexture(shared, texture, texture->dirty);
    }
    g575UnlockShared(shared, locked);
    return result;
}
