// g575_texturebacking.cpp: kernel storage of textures.
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texturebacking.h"

#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_commandbuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_kernelobject.h"
#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_pixels.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_shared.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_submit.h"
#include "GHAL3D/CPublicCommandTransport.h"
#include "tSTD/Alloc.h"

namespace
{
// Creates, reuses and releases the kernel object behind a texture. Most creators take the geometry
// from the host record, build a description and pass it to g575CreateKernelObject, which fills the
// record's object pointer and mapped header. They differ in how they treat the object already
// held: replace it outright, reuse it when description and GPU progress allow, or create the new
// one before letting go of the old. The record's dirty flags carry the outcome to the load path,
// since a new object has none of the old contents. Unbinding and reclaiming end the use of the
// storage, first on the context's units and then in the record itself.
G575OrphanNode* Sentinel(GLDTextureRec* texture)
{
    // The array has two words where a node has three, so `next` and `link` of the sentinel may be
    // used but never `object`, which would lie past the array.
    return reinterpret_cast<G575OrphanNode*>(texture->orphanSentinel);
}

uint64_t Address(const void* pointer)
{
    // List links are kept as 64-bit integers whatever the pointer size; Node() is the inverse.
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer));
}

G575OrphanNode* Node(uint64_t address)
{
    return reinterpret_cast<G575OrphanNode*>(static_cast<uintptr_t>(address));
}

// Releases every node of the orphan list: unlinks it, drops its hold and frees it.
void ReleaseOrphans(GLDSharedRec* shared, GLDTextureRec* texture)
{
    // A head of 0 means the list was never set up, as an empty list points at its sentinel. There
    // is nothing to free, and the list is left ready for use.
    if (texture->orphanHead == 0)
    {
        g575InitOrphanList(texture);
        return;
    }
    // The head is read again after each removal. The walk ends at the sentinel, the one node whose
    // `next` is 0; it is part of the record and must not be freed.
    for (G575OrphanNode* node = Node(texture->orphanHead); node->next != 0;
         node = Node(texture->orphanHead))
    {
        texture->orphanHead = node->next;
        // When the last real node goes, its successor is the sentinel, whose link then points back
        // at the head: the same state that g575InitOrphanList makes.
        Node(node->next)->link = Address(&texture->orphanHead);
        // The object pointer is stored in the node, so the hold has to be dropped before the node
        // is freed.
        g575DropKernelObjectHold(shared, node->object);
        gfxFreeMem(node, __FILE__, __LINE__);
    }
}
// The geometry a creator takes from the host record: the face that holds the first level, and
// that level's size less its borders.
struct Geometry
{
    // Points into the host's record, so a Geometry is good just for the duration of the call that
    // filled it.
    const GLDHostTextureLevelRec* level;
    uint8_t faces;
    uint8_t levels;
    uint8_t firstLevel;
    uint32_t width;
    uint16_t height;
    uint16_t depth;
};

// False when no face in use holds an image of the first level: the texture cannot be loaded,
// and no level record outside the faces the record holds is read.
bool FindGeometry(const GLDTextureRec* texture, Geometry& geometry)
{
    const GLDHostTextureRec* host = texture->host;
    if (host == nullptr)
    {
        return false;
    }
    const uint32_t first = host->firstLevel;
    // Has to precede the shifts and the index below, which both use this level number.
    if (first >= kGLDTextureLevels)
    {
        return false;
    }
    // The clamp keeps the search within the imageLevels and levels arrays, whatever count the host
    // gives.
    const uint32_t faces = host->faceCount < kGLDTextureFaces ? host->faceCount : kGLDTextureFaces;
    uint32_t face = 0;
    // Face 0 is the usual answer and is tried first; the others are searched when it lacks the
    // image. With a face count of 0 the search is skipped and the record of face 0 is taken.
    if (faces != 0 && ((host->imageLevels[0] >> first) & 1) == 0)
    {
        for (face = 1; face < faces && ((host->imageLevels[face] >> first) & 1) == 0; ++face)
        {
        }
        if (face == faces)
        {
            return false;
        }
    }
    // Level records lie face by face, kGLDTextureLevels to a face, so level 1 of face 2 is at 2 *
    // kGLDTextureLevels + 1.
    const GLDHostTextureLevelRec& level = host->levels[kGLDTextureLevels * face + first];
    const uint32_t rows = (host->dimensions >> 1) & 3;
    const uint32_t slices = (host->dimensions >> 3) & 3;
    geometry.level = &level;
    // The host's own count, not the clamped one; code that indexes by it has to clamp again, as
    // MustRetain does.
    geometry.faces = host->faceCount;
    geometry.levels = host->levelCount;
    geometry.firstLevel = host->firstLevel;
    // Width has a border on both sides, so 66 with border 1 gives 64. Height and depth lose as
    // many borders as their factors say, and a factor of 0 leaves them unchanged.
    geometry.width = static_cast<uint32_t>(level.width) - 2u * level.border;
    geometry.height = static_cast<uint16_t>(level.height - rows * level.border);
    geometry.depth = static_cast<uint16_t>(level.depth - slices * level.border);
    return true;
}

void SetGeometry(GfxKernelObjectDescription& description, const Geometry& geometry)
{
    // Sets the geometry alone; kind, pitches and the numbered words mean different things per kind
    // and are left to the creators.
    description.faces = geometry.faces;
    description.levels = geometry.levels;
    description.firstLevel = geometry.firstLevel;
    description.width = geometry.width;
    description.height = geometry.height;
    description.depth = geometry.depth;
}

// Row pitch of the client pixels of the geometry's level: its row length (or width) in host
// pixels.
uint32_t ClientRowPitch(const Geometry& geometry)
{
    const GLDHostTextureLevelRec& level = *geometry.level;
    // A row length of 0 means rows are packed at the level's width, border included, since the
    // client's image contains the border. Width 100 at 4 bytes a pixel gives a pitch of 400.
    const uint32_t pixels = level.rowLength != 0 ? level.rowLength : level.width;
    return pixels * glrPixelBytes(level.format, level.type);
}

// Creates the object the record's description now describes, with the record as the owner.
bool Create(GLDSharedRec* shared, GLDTextureRec* texture)
{
    // Starts null so that the header address stored below becomes 0 when the call maps nothing.
    void* mapped = nullptr;
    const int made =
        g575CreateKernelObject(shared, texture->description, &texture->kernelObject, &mapped);
    texture->mappedHeader = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(mapped));
    return made != 0;
}

// Lets go of the record's object (its hold only) and forgets its mapped header.
void Drop(GLDSharedRec* shared, GLDTextureRec* texture)
{
    g575DropKernelObjectHold(shared, texture->kernelObject);
    // The address belonged to the object just let go of and must not be used with the next one.
    texture->mappedHeader = 0;
}

// Kinds 6 and 9 make the new object first and then let go of the previous one.
int CreateThenDrop(GLDSharedRec* shared, GLDTextureRec* texture)
{
    // Create overwrites the pointer in the record, so the old object has to be remembered here for
    // the drop at the end.
    sIOClientShared* previous = texture->kernelObject;
    const bool made = Create(shared, texture);
    if (texture->kernelObject != previous)
    {
        // A different object does not hold the levels loaded earlier, so the load path must treat
        // the storage as new.
        texture->dirty |= kG575TextureDirtyStorage;
    }
    g575DropKernelObjectHold(shared, previous);
    return made ? 1 : 0;
}

// Kinds 1 and 2: the object is kept when it is of the kind and the description would not
// change; otherwise it is replaced.
int ReuseOrReplace(GLDSharedRec* shared, GLDTextureRec* texture,
                   const GfxKernelObjectDescription& wanted, bool same)
{
    const sIOClientShared* object = texture->kernelObject;
    // `same` compares descriptions, which stay in the record after an object is let go of, so a
    // match alone does not prove that storage exists. The kind is tested on the object because the
    // callers' comparisons leave it out.
    if (object != nullptr && object->kind == wanted.kind && same)
    {
        return 1;
    }
    texture->dirty |= kG575TextureDirtyStorage;
    Drop(shared, texture);
    // Create reads the description from the record, so it must be stored before the call.
    texture->description = wanted;
    return Create(shared, texture) ? 1 : 0;
}

// The kind-8 description for the arguments, over the record's current one.
GfxKernelObjectDescription StandardDescription(const GLDTextureRec* texture,
                                               const Geometry& geometry, uint32_t stagingBytes,
                                               uint32_t surfaceBytes, uint32_t pitch,
                                               uint32_t pixelBytes, uint32_t secondPitch)
{
    // Starts from a copy, so fields not set below, such as clientAddress and word48, keep their
    // values and the record stays unchanged until the caller decides.
    GfxKernelObjectDescription description = texture->description;
    description.kind = kGfxObjectStandard;
    SetGeometry(description, geometry);
    description.bytesPerPixel = static_cast<uint8_t>(pixelBytes);
    description.pitch = pitch;
    description.clientPitch = secondPitch;
    description.word24 = 0;
    // For this kind word40 and word44 are byte counts; the surface kinds put a surface id and a
    // selector or plane in the same words.
    description.word40 = stagingBytes;
    description.word44 = surfaceBytes;
    return description;
}

bool SameStandardGeometry(const GfxKernelObjectDescription& a, const GfxKernelObjectDescription& b)
{
    // Leaves out the kind, which the caller tests on the object, and the fields that
    // StandardDescription copies unchanged.
    return a.word40 == b.word40 && a.word44 == b.word44 && a.faces == b.faces &&
           a.levels == b.levels && a.firstLevel == b.firstLevel &&
           a.bytesPerPixel == b.bytesPerPixel && a.width == b.width && a.height == b.height &&
           a.depth == b.depth && a.pitch == b.pitch && a.clientPitch == b.clientPitch;
}

// Whether a standard object must keep its contents: a level the host loads that only the GPU
// copy holds, or a level the host does not load that either copy holds.
bool MustRetain(const GLDTextureRec* texture, const sIOClientShared* object)
{
    const GLDHostTextureRec& host = *texture->host;
    bool retain = false;
    // The description carries the host's unclamped face count, while the level masks exist for
    // kGLDTextureFaces faces.
    const uint32_t faces = texture->description.faces < kGLDTextureFaces
                               ? texture->description.faces
                               : kGLDTextureFaces;
    for (uint32_t face = 0; face < faces; ++face)
    {
        const uint32_t load = host.loadLevels[face];
        const uint32_t staged = object->stagedLevels[face];
        const uint32_t gpu = object->gpuLevels[face];
        // With load 0x3, staged 0x1 and gpu 0x3, level 1 gives 0x2: its current contents exist
        // only in the GPU copy. A full reload with all three masks at 0x7 passes both tests and
        // needs nothing kept.
        if ((load & gpu & ~staged) != 0)
        {
            retain = true;
        }
        else if (((staged | gpu) & ~load) != 0)
        {
            // With load 0x1 and staged 0x5, level 2 remains: the host will not supply it again, so
            // a new object would lose it.
            return true;
        }
    }
    return retain;
}

void MarkReused(sIOClientShared* object)
{
    // The order matters to other threads: one that reads the 0 stored in purgeStatus also sees
    // driverStatus already set to 1.
    __atomic_store_n(&object->driverStatus, static_cast<uint8_t>(1), __ATOMIC_SEQ_CST);
    __atomic_store_n(&object->purgeStatus, static_cast<uint8_t>(0), __ATOMIC_SEQ_CST);
}

uint64_t SignExtended(uint32_t timestamp)
{
    // Kernel scalars are 64 bits wide. 5 stays 5, while 0x80000000 becomes 0xFFFFFFFF80000000.
    return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(timestamp)));
}
} // namespace

int glrGetKernelTextureStandard(GLDSharedRec* shared, GLDTextureRec* texture, uint32_t stagingBytes,
                                uint32_t surfaceBytes, uint32_t pitch, uint32_t pixelBytes,
                                uint32_t secondPitch)
{
    Geometry geometry;
    // Checked before anything is dropped, so a texture without a usable first level keeps its
    // present object and description.
    if (texture == nullptr || !FindGeometry(texture, geometry))
    {
        return 0;
    }
    // This variant never compares or reuses: the old object goes first and a new one is made on
    // each successful check.
    Drop(shared, texture);
    texture->description = StandardDescription(texture, geometry, stagingBytes, surfaceBytes, pitch,
                                               pixelBytes, secondPitch);
    return Create(shared, texture) ? 1 : 0;
}

int glrGetKernelTextureOrphanStandard(GLDSharedRec* shared, GLDTextureRec* texture,
                                      uint32_t stagingBytes, uint32_t surfaceBytes, uint32_t pitch,
                                      uint32_t pixelBytes, uint32_t secondPitch)
{
    Geometry geometry;
    if (texture == nullptr || !FindGeometry(texture, geometry))
    {
        return 0;
    }
    // Built aside so that it can be compared with the record's description, which still describes
    // the object held.
    const GfxKernelObjectDescription wanted = StandardDescription(
        texture, geometry, stagingBytes, surfaceBytes, pitch, pixelBytes, secondPitch);
    sIOClientShared* object = texture->kernelObject;
    if (object != nullptr && object->kind == kGfxObjectStandard &&
        SameStandardGeometry(texture->description, wanted))
    {
        // Read once, so the completion test and the wait below concern the same timestamp even if
        // the field changes meanwhile.
        const uint32_t staging = __atomic_load_n(&object->stagingTimestamp, __ATOMIC_ACQUIRE);
        const bool completed = glrCheckTimeStampShared(shared, staging) != 0;
        if (MustRetain(texture, object))
        {
            // The contents are needed, so replacing the object is no option and the wait is the
            // price of writing to it again. Without this wait the upload could overwrite levels
            // the GPU is still reading.
            if (!completed)
            {
                const uint64_t scalar = SignExtended(staging);
                gfxKernelCallMethod(shared->connection, kGfxShareMethodWaitObject, &scalar, 1,
                                    nullptr, 0, nullptr, nullptr, nullptr, nullptr);
            }
            texture->description = wanted;
            MarkReused(object);
            return 1;
        }
        // Nothing needs keeping and the GPU is done, so the memory can be overwritten at once
        // without a new allocation.
        if (completed)
        {
            texture->description = wanted;
            MarkReused(object);
            return 1;
        }
        // The GPU still uses it: orphan it, and the upload never waits.
    }
    // Reached with no object, one of another kind, a changed geometry, or a matching object that
    // is still busy and has no contents to keep.
    texture->dirty |= kG575TextureDirtyStorage;
    Drop(shared, texture);
    texture->description = wanted;
    return Create(shared, texture) ? 1 : 0;
}

int glrGetKernelTextureOutOfLine(GLDSharedRec* shared, GLDTextureRec* texture, uint32_t mappedBytes,
                                 uint32_t surfaceBytes, uint32_t pitch, uint32_t pixelBytes,
                                 uint64_t clientAddress, uint32_t clientSpan)
{
    Geometry geometry;
    if (texture == nullptr || !FindGeometry(texture, geometry))
    {
        return 0;
    }
    // Written in place without a comparison, as this kind gets a new object on each call;
    // CreateThenDrop needs the finished description in the record.
    GfxKernelObjectDescription& description = texture->description;
    description.kind = kGfxObjectOutOfLine;
    SetGeometry(description, geometry);
    description.bytesPerPixel = static_cast<uint8_t>(pixelBytes);
    description.pitch = pitch;
    // Two pitches are kept apart: `pitch` comes from the caller, while this one is computed from
    // the row layout of the host's pixels.
    description.clientPitch = ClientRowPitch(geometry);
    description.word24 = 0;
    description.word40 = mappedBytes;
    description.word44 = surfaceBytes;
    description.word48 = clientSpan;
    description.clientAddress = clientAddress;
    return CreateThenDrop(shared, texture);
}

int glrGetKernelTextureAGPRef(GLDSharedRec* shared, GLDTextureRec* texture, uint64_t clientAddress,
                              uint64_t clientAddress2, uint32_t clientSpan)
{
    Geometry geometry;
    if (texture == nullptr || !FindGeometry(texture, geometry))
    {
        return 0;
    }
    GfxKernelObjectDescription& description = texture->description;
    description.kind = kGfxObjectClientMemory;
    SetGeometry(description, geometry);
    description.clientPitch = ClientRowPitch(geometry);
    description.word24 = 0;
    description.word40 = clientSpan;
    // The 64-bit address is split over two words, low half first: 0x100002000 gives 0x2000 here
    // and 0x1 in word52. The second address fits whole in clientAddress.
    description.word48 = static_cast<uint32_t>(clientAddress);
    description.word52 = static_cast<uint32_t>(clientAddress >> 32);
    description.clientAddress = clientAddress2;
    return CreateThenDrop(shared, texture);
}

int glrGetKernelTextureSurface(GLDSharedRec* shared, GLDTextureRec* texture,
                               uint32_t bufferSelector)
{
    if (texture == nullptr || texture->host == nullptr)
    {
        return 0;
    }
    const GLDHostTextureRec& host = *texture->host;
    // FindGeometry is not used: the storage is an existing surface named by its id, so no level
    // image is required and the size fields keep their old values.
    GfxKernelObjectDescription wanted = texture->description;
    wanted.kind = kGfxObjectDrawableSurface;
    wanted.faces = host.faceCount;
    wanted.levels = host.levelCount;
    wanted.firstLevel = host.firstLevel;
    wanted.word24 = 0;
    wanted.word40 = host.surfaceId;
    wanted.word44 = bufferSelector;
    const GfxKernelObjectDescription& held = texture->description;
    // Compares the fields set above except word24 and the kind; ReuseOrReplace checks the latter
    // on the object.
    const bool same = held.word40 == wanted.word40 && held.word44 == wanted.word44 &&
                      held.faces == wanted.faces && held.levels == wanted.levels &&
                      held.firstLevel == wanted.firstLevel;
    return ReuseOrReplace(shared, texture, wanted, same);
}

int glrGetKernelTextureDravis(GLDSharedRec* shared, GLDTextureRec* texture, uint32_t constant,
                              uint32_t pixelBytes)
{
    Geometry geometry;
    if (texture == nullptr || !FindGeometry(texture, geometry))
    {
        return 0;
    }
    const GLDHostTextureRec& host = *texture->host;
    GfxKernelObjectDescription wanted = texture->description;
    wanted.kind = kGfxObjectSharedSurface;
    SetGeometry(wanted, geometry);
    wanted.bytesPerPixel = static_cast<uint8_t>(pixelBytes);
    wanted.word24 = 0;
    wanted.word40 = host.surfaceId;
    // Both plane words take part in the comparison below, so a change of either one replaces the
    // object even when the surface id stays the same.
    wanted.word44 = host.planes[0];
    wanted.word48 = host.planes[1];
    wanted.word52 = constant;
    const GfxKernelObjectDescription& held = texture->description;
    // Unlike the drawable surface, this kind also describes pixel size and dimensions, so a resize
    // under the same surface id leads to a new object.
    const bool same = held.word40 == wanted.word40 && held.word44 == wanted.word44 &&
                      held.word48 == wanted.word48 && held.word52 == wanted.word52 &&
                      held.faces == wanted.faces && held.levels == wanted.levels &&
                      held.firstLevel == wanted.firstLevel &&
                      held.bytesPerPixel == wanted.bytesPerPixel && held.width == wanted.width &&
                      held.height == wanted.height && held.depth == wanted.depth;
    return ReuseOrReplace(shared, texture, wanted, same);
}

void glrReleaseCurrentTexture(GLDContextRec* ctx, uint32_t unit)
{
    uint64_t start = 0;
    uint64_t end = 0;
    // 12 bytes hold the token and the two 32-bit words after it. When no space is granted, nothing
    // is written.
    if (g575GetCommandBufferSpaceInByte(ctx, 12, false, &start, &end) == 0)
    {
        return;
    }
    unsigned char* p = reinterpret_cast<unsigned char*>(static_cast<uintptr_t>(start));
    p = g575LinkToken(ctx, p, kGfxTokenReleaseTexture);
    const uint32_t words[2] = {0xFFFFFFFFu, unit};
    std::memcpy(p, words, sizeof(words));
    p += sizeof(words);
    // Hands back the part of the reservation that was not written, from p to its end.
    g575CommandTransport(ctx)->PutSpace(
        static_cast<unsigned int>(end - static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p))));
}

extern "C" int32_t gldUnbindTexture(GLDContextRec* ctx, GLDTextureRec* texture)
{
    if (ctx == nullptr || texture == nullptr || texture->kernelObject == nullptr)
    {
        return 0;
    }
    GLDTextureRec** slots = ctx->hw.dispatch.unitTextures;
    // Goes on after a match, because one texture can be bound to several units and each needs its
    // own release token.
    for (uint32_t unit = 0; unit < kG575TextureUnits; ++unit)
    {
        if (slots[unit] == texture)
        {
            glrReleaseCurrentTexture(ctx, unit);
            slots[unit] = nullptr;
        }
    }
    // Tested after the release tokens are written, so a flush submits them too. A word equal to
    // kGfxObjectHold shows nothing beyond a single hold, and then no flush is needed.
    if (__atomic_load_n(&texture->kernelObject->useWord, __ATOMIC_ACQUIRE) != kGfxObjectHold)
    {
        gldFlush(ctx);
    }
    return 0;
}

void g575InitOrphanList(GLDTextureRec* texture)
{
    // The list stores addresses inside the record itself, so a record must not be copied or moved
    // once this has run.
    texture->orphanSentinel[0] = 0;
    texture->orphanSentinel[1] = Address(&texture->orphanHead);
    texture->orphanHead = Address(Sentinel(texture));
}

extern "C" void gldReclaimTexture(GLDSharedRec* shared, GLDTextureRec* texture)
{
    if (texture == nullptr)
    {
        return;
    }
    if (texture->kernelObject != nullptr)
    {
        const bool locked = g575LockShared(shared);
        // The wait has to come before the drop, while the record's hold still keeps the object
        // alive. Both happen under the shared lock.
        glrWaitSharedObject(shared, texture->kernelObject);
        g575DropKernelObjectHold(shared, texture->kernelObject);
        texture->mappedHeader = 0; // it belonged to the object just let go of
        g575UnlockShared(shared, locked);
    }
    // Runs even without a current object, since earlier storage may still be waiting on the list.
    ReleaseOrphans(shared, texture);
    // The same flags as after gldCreateTexture: the record remains usable, and its next load
    // creates storage and fills all levels.
    texture->dirty = kG575TextureDirtyStorage | kG575TextureDirtyAllLevels;
}
