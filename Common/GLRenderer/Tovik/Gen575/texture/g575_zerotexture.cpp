// g575_zerotexture.cpp: zero textures and the anti-aliased point texture.
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_zerotexture.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "Common/GLRenderer/Tovik/Gen575/device/g575_glenums.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_shared.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_textureformat.h"
#include "tSTD/Alloc.h"

using namespace g575gl;

namespace
{
// Builds small textures out of host-style records that live in one heap block each.
// BuildZeroRecord fills such a block, glrCreateZeroTexture wraps it in a texture and hands it the
// ownership, and glrDestroyZeroTexture undoes both steps. The share group and the context keep the
// results in slot arrays, where null means not made yet, so creation is lazy and a failed attempt
// can be repeated. The point texture starts as a two-dimensional zero texture whose record is then
// rewritten in place to describe seven alpha levels taken from a table computed once per process.
constexpr uint16_t kFlagBuiltByDriver = 0x1000;

// A record of `faces` faces' level image records with the texel after them (684 bytes for
// one face, 3,084 for six).
constexpr size_t RecordBytes(uint32_t faces)
{
    // The level records start at byte 200 and take 480 bytes per face, so one face gives 200 + 480
    // + 4 = 684 and six give 200 + 2,880 + 4 = 3,084.
    return offsetof(GLDHostTextureRec, levels) +
           faces * kGLDTextureLevels * sizeof(GLDHostTextureLevelRec) + 4;
}
static_assert(RecordBytes(1) == 684 && RecordBytes(kGLDTextureFaces) == 3084, "");

// Dimension byte of the zero texture of each target index (rectangle flag, border factors).
constexpr uint8_t kZeroDimensions[kGLDTextureTargets] = {4, 0x10, 5, 4, 0, 0x24, 0x20};

// Stores the low 16 bits of the value at a byte offset from the record's start. The copy through
// memcpy needs no named field and no alignment, but nothing checks the offset against the record's
// size.
void PutU16(GLDHostTextureRec* record, size_t offset, uint32_t value)
{
    const uint16_t v = static_cast<uint16_t>(value);
    std::memcpy(reinterpret_cast<uint8_t*>(record) + offset, &v, sizeof(v));
}

void PutF32(GLDHostTextureRec* record, size_t offset, float value)
{
    std::memcpy(reinterpret_cast<uint8_t*>(record) + offset, &value, sizeof(value));
}

// Area of the disc of radius r centred at the origin inside [0, x] x [0, y], x, y >= 0.
double QuadrantArea(double x, double y, double r)
{
    // An empty rectangle ends here, which also lets RectangleArea pass edges that lie on an axis.
    if (x <= 0.0 || y <= 0.0)
    {
        return 0.0;
    }
    // When the far corner is inside the disc the whole rectangle is, so the area is exact without
    // any trigonometry.
    if (x * x + y * y <= r * r)
    {
        return x * y;
    }
    // Nothing of the disc lies beyond r, and the clamp keeps t / r at most 1 so that asin below
    // stays defined.
    x = std::fmin(x, r);
    y = std::fmin(y, r);
    // Below x0 the rectangle's top edge is inside the disc, beyond it the circle bounds.
    const double x0 = std::fmin(std::sqrt(std::fmax(r * r - y * y, 0.0)), x);
    // The antiderivative of sqrt(r² - t²), the height of the circle at t. The fmax keeps rounding
    // from putting a negative number under the root.
    auto integral = [r](double t)
    { return 0.5 * (t * std::sqrt(std::fmax(r * r - t * t, 0.0)) + r * r * std::asin(t / r)); };
    // A full-height strip up to x0, then the area under the arc from x0 to x. For x = y = r = 1,
    // x0 is 0 and the result is pi / 4, a quarter of the disc.
    return y * x0 + integral(x) - integral(x0);
}

// Area of the disc inside [x0, x1] x [y0, y1] (a rectangle of one quadrant, all >= 0).
double RectangleArea(double x0, double x1, double y0, double y1, double r)
{
    // Inclusion and exclusion over four rectangles anchored at the origin: the two side strips are
    // subtracted, and the corner they share is added back because it was taken away twice.
    return QuadrantArea(x1, y1, r) - QuadrantArea(x0, y1, r) - QuadrantArea(x1, y0, r) +
           QuadrantArea(x0, y0, r);
}

// Area of the disc of radius r centred at (c, c) inside the unit square at (x, y): the square
// is split at the disc's axes into pieces of one quadrant each, mirrored into the first.
double SquareArea(uint32_t x, uint32_t y, double c, double r)
{
    // The middle entry is the axis at 0 clamped into the square. A square that straddles it gives
    // two pieces, any other gives one piece and one of zero width. With x = 0 and c = 0.5 the cuts
    // are -0.5, 0, 0.5; with x = 5 and c = 1 they are 4, 4, 5.
    const double xs[3] = {x - c, std::fmin(std::fmax(0.0, x - c), x + 1 - c), x + 1 - c};
    const double ys[3] = {y - c, std::fmin(std::fmax(0.0, y - c), y + 1 - c), y + 1 - c};
    double area = 0.0;
    for (int i = 0; i < 2; ++i)
    {
        for (int j = 0; j < 2; ++j)
        {
            const double a = xs[i], b = xs[i + 1], e = ys[j], f = ys[j + 1];
            // Skips the zero-width pieces left when an axis does not cross the square.
            if (b <= a || f <= e)
            {
                continue;
            }
            // Each piece lies wholly on one side of each axis.
            const double lx = a >= 0.0 ? a : -b, hx = a >= 0.0 ? b : -a;
            const double ly = e >= 0.0 ? e : -f, hy = e >= 0.0 ? f : -e;
            area += RectangleArea(lx, hx, ly, hy, r);
        }
    }
    return area;
}

// Holds the levels back to back, largest first, each row by row without padding. The constructor
// writes 4,096 + 1,024 + 256 + 64 + 16 + 4 + 1 = 5,461 bytes with no bounds check, so the level
// count, the base size of 64 and the array's size must change together.
struct AAPointTable
{
    uint8_t bytes[kG575AAPointTextureBytes];
    AAPointTable()
    {
        uint8_t* out = bytes;
        for (uint32_t n = 0; n < kG575AAPointTextureLevels; ++n)
        {
            const uint32_t s = 64u >> n;
            const double half = s / 2.0;
            for (uint32_t y = 0; y < s; ++y)
            {
                for (uint32_t x = 0; x < s; ++x)
                {
                    // The 1 x 1 level has four pieces of pi / 16 each, an area of about 0.785, so
                    // its texel is floor(200.27) = 200. The clamp that follows keeps rounding
                    // errors from wrapping in the conversion to a byte.
                    const double value = std::floor(255.0 * SquareArea(x, y, half, half));
                    *out++ = static_cast<uint8_t>(value < 0.0 ? 0.0 : std::fmin(value, 255.0));
                }
            }
        }
    }
};

// Faces follow one another in the flat level array. The face must be below the count the record
// was allocated for, since a one-face record ends after its first group of levels.
GLDHostTextureLevelRec& Level(GLDHostTextureRec* record, uint32_t face, uint32_t level)
{
    return record->levels[kGLDTextureLevels * face + level];
}

// The zero texture's host record (see the header), in one zero-filled allocation whose last
// four bytes are the texel.
GLDHostTextureRec* BuildZeroRecord(uint32_t depth, uint32_t target)
{
    const uint32_t faces = target == kGLDTargetCubeMap ? kGLDTextureFaces : 1;
    const size_t bytes = RecordBytes(faces);
    uint8_t* memory = static_cast<uint8_t*>(gfxAllocMem(bytes, __FILE__, __LINE__));
    if (memory == nullptr)
    {
        return nullptr;
    }
    std::memset(memory, 0, bytes);
    GLDHostTextureRec* record = reinterpret_cast<GLDHostTextureRec*>(memory);
    // Each face's level 0 points at this one texel inside the same allocation, so the pixels live
    // exactly as long as the record.
    uint8_t* texel = memory + bytes - 4;
    // The other three bytes stay zero from the memset; in the BGRA layout set below, the fourth
    // byte is alpha.
    texel[3] = 255;
    // Target indices 0-6 fit in the low three bits and cannot collide with the 0x1000 flag.
    record->flags = static_cast<uint16_t>(target | kFlagBuiltByDriver);
    record->baseFormat = static_cast<uint16_t>(depth != 0 ? kDepthComponent : kRgba);
    memory[6] = 4;
    memory[7] = 4;
    PutF32(record, 8, 1.0f);
    for (uint16_t& wrap : record->wrap)
    {
        wrap = kRepeat;
    }
    record->minFilter = kNearest;
    record->magFilter = kNearest;
    record->sizeMinFilter = kNearest;
    record->storageHint = kStoragePrivate;
    PutF32(record, 52, 1.0f);
    PutF32(record, 56, -1000.0f);
    PutF32(record, 60, 1000.0f);
    record->baseLevel = 0;
    record->maxLevel = 1000;
    PutU16(record, 72, kLequal);
    PutU16(record, 80, kLuminance);
    record->internalFormat = kRgba8;
    record->format = kBgra;
    record->type = kUnsignedInt8888Rev;
    PutU16(record, 110, 1);
    PutU16(record, 112, 1);
    record->firstLevel = 0;
    record->levelCount = 1;
    record->lastLevel = 0;
    record->faceCount = static_cast<uint8_t>(faces);
    record->dimensions = kZeroDimensions[target];
    // Bit 0 alone asks for level 0; the later levels get a format and type below but no size or
    // pixels.
    record->loadLevels[0] = 1;
    PutU16(record, 188, kRgba);
    PutU16(record, 190, kUnsignedByte);
    for (uint32_t face = 0; face < faces; ++face)
    {
        record->imageLevels[face] = 1;
        GLDHostTextureLevelRec& level0 = Level(record, face, 0);
        level0.format = kBgra;
        level0.type = kUnsignedInt8888Rev;
        level0.width = level0.height = level0.depth = 1;
        level0.rowLength = level0.imageHeight = 1;
        level0.byte15 = 0x30;
        level0.pixels = texel;
        for (uint32_t level = 1; level < kGLDTextureLevels; ++level)
        {
            Level(record, face, level).format = kRgba;
            Level(record, face, level).type = kUnsignedByte;
        }
    }
    return record;
}
} // namespace

const uint8_t* g575AAPointTextureData()
{
    // The language guarantees that a function-local static is constructed once even when threads
    // race here, and the returned pointer stays valid until the program exits.
    static const AAPointTable table;
    return table.bytes;
}

GLDTextureRec* glrCreateZeroTexture(GLDSharedRec* shared, uint32_t depth, uint32_t target)
{
    if (target >= kGLDTextureTargets)
    {
        return nullptr;
    }
    GLDHostTextureRec* record = BuildZeroRecord(depth, target);
    if (record == nullptr)
    {
        return nullptr;
    }
    GLDTextureRec* texture = nullptr;
    // Until creation succeeds the record belongs to this function, so the failure path has to free
    // it.
    if (gldCreateTexture(shared, &texture, record) != 0 || texture == nullptr)
    {
        gfxFreeMem(record, __FILE__, __LINE__);
        return nullptr;
    }
    texture->ownedHost = record;
    texture->dirty = static_cast<uint8_t>(texture->dirty | kG575TextureDirtySomeLevels);
    return texture;
}

void glrDestroyZeroTexture(GLDSharedRec* shared, GLDTextureRec* texture)
{
    if (texture == nullptr)
    {
        return;
    }
    // The record pointer is taken out first because the texture must not be touched after
    // gldDestroyTexture, and the record is freed last because the texture is built over it.
    GLDHostTextureRec* record = texture->ownedHost;
    texture->ownedHost = nullptr;
    gldDestroyTexture(shared, texture);
    gfxFreeMem(record, __FILE__, __LINE__);
}

GLDTextureRec* g575SharedZeroTexture(GLDContextRec* ctx, uint32_t target, bool depth)
{
    GLDSharedRec* shared = ctx == nullptr ? nullptr : ctx->shared;
    if (shared == nullptr || target >= kGLDTextureTargets)
    {
        return nullptr;
    }
    // A reference to the slot itself, so the assignment below fills the cache. A failed creation
    // leaves null there and the next call tries again.
    GLDTextureRec*& slot = shared->zeroTextures[depth ? 1 : 0][target];
    if (slot == nullptr)
    {
        slot = glrCreateZeroTexture(shared, depth ? 1 : 0, target);
    }
    return slot;
}

void g575DestroySharedZeroTextures(GLDSharedRec* shared)
{
    for (auto& kind : shared->zeroTextures)
    {
        for (GLDTextureRec*& texture : kind)
        {
            glrDestroyZeroTexture(shared, texture);
            texture = nullptr;
        }
    }
}

// Needs ctx->shared to be still alive, as the textures were created in that share group.
void g575DestroyContextZeroTextures(GLDContextRec* ctx)
{
    for (GLDTextureRec*& texture : ctx->hw.zeroTextures)
    {
        glrDestroyZeroTexture(ctx->shared, texture);
        texture = nullptr;
    }
}

void glrTovikGenerateAAPointTexture(GLDContextRec* ctx)
{
    if (ctx == nullptr || ctx->hw.zeroTextures[kG575AAPointTextureSlot] != nullptr)
    {
        return;
    }
    GLDTextureRec* texture = glrCreateZeroTexture(ctx->shared, 0, kGLDTarget2D);
    if (texture == nullptr)
    {
        return;
    }
    // The texture refers to this same record, so the edits below change what the later load sees.
    GLDHostTextureRec* record = texture->ownedHost;
    for (uint16_t& wrap : record->wrap)
    {
        wrap = kClampToBorder;
    }
    record->minFilter = kLinearMipmapLinear;
    record->sizeMinFilter = kLinearMipmapLinear;
    record->magFilter = kLinear;
    const uint8_t bytes116[8] = {6, 6, 0, 6, 6, 6, 0, 6};
    std::memcpy(reinterpret_cast<uint8_t*>(record) + 116, bytes116, sizeof(bytes116));
    record->firstLevel = 0;
    record->faceCount = 1;
    reinterpret_cast<uint8_t*>(record)[107] = 6;
    record->lastLevel = kG575AAPointTextureLevels - 1;
    record->levelCount = kG575AAPointTextureLevels;
    record->internalFormat = kAlpha;
    record->baseFormat = kAlpha;
    // Seven levels give (1 << 7) - 1 = 127, one bit for each of levels 0-6.
    record->imageLevels[0] = (1u << kG575AAPointTextureLevels) - 1;
    record->loadLevels[0] = (1u << kG575AAPointTextureLevels) - 1;
    const uint8_t* data = g575AAPointTextureData();
    for (uint32_t n = 0; n < kG575AAPointTextureLevels; ++n)
    {
        const uint16_t s = static_cast<uint16_t>(64u >> n);
        GLDHostTextureLevelRec& level = Level(record, 0, n);
        level.format = kAlpha;
        level.type = kUnsignedByte;
        level.width = level.height = level.rowLength = level.imageHeight = s;
        level.depth = 1;
        level.border = 0;
        // Points into the static table, not into the record's allocation, so destroying the
        // texture does not free these bytes. Successive levels start at 0, 4,096, 5,120 and so on.
        level.pixels = data;
        data += static_cast<size_t>(s) * s;
    }
    // Called only after the formats and levels are rewritten, since the record still described the
    // zero texture's single BGRA texel when the texture was created.
    glrSetTextureDataType(ctx->shared, texture);
    ctx->hw.zeroTextures[kG575AAPointTextureSlot] = texture;
    texture->dirty = static_cast<uint8_t>(texture->dirty | kG575TextureDirtyStorage |
                                          kG575TextureDirtyAllLevels | kG575TextureDirtySomeLevels);
}
