// g575_texstate.cpp: the sampler-state key and cache, the texture-state update that hands the
// state processor a sampler and a surface state per sampling stage of each changed unit, and
// the collection of surface records no unit uses any more.
//
// Sampler states are shared: a texture's sampling parameters are reduced to a 72-byte key and
// one state-processor sampler state is kept per distinct key for the context's life. Surface
// states are not shared: every update of a bound unit makes a new resource and surface state
// over the texture's storage, recorded in a surface record under a fresh serial; the unit's
// previous record stops being in use and is freed later by the collection, oldest first, at
// most kG575SurfaceRecordsVisited map entries per dispatch update.
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texstate.h"

#include <cstdlib>
#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_framebuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/device/g575_glenums.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texture.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texturebacking.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_textureformat.h"
#include "GHAL3D/CPublicStateProcessor.h"
#include "GHAL3D/CResource.h"
#include "GHAL3D/CSamplerState.h"
#include "GHAL3D/CSurfaceState.h"

using namespace g575gl;

namespace
{
// Surfaces and samplers are set per stage, so a unit sampled by both stages takes two calls with
// the same handle.
constexpr GHAL3D::SHADER_TYPE kVertexStage = static_cast<GHAL3D::SHADER_TYPE>(0);
constexpr GHAL3D::SHADER_TYPE kPixelStage = static_cast<GHAL3D::SHADER_TYPE>(4);
// Every binding a texture resource may take.
constexpr GHAL3D::RESOURCE_BINDING kTextureBindings = 0x3F;
// A target index of at most this value names a target the stage samples.
constexpr uint32_t kLastSampledTarget = 6;

// Copies the bits unchanged, so the key can hold floats as plain words and BitsFloat gets back
// exactly the same value; 1.0f becomes 0x3F800000. Going through memcpy avoids the undefined
// behaviour of reading a float through an integer pointer.
uint32_t FloatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

float BitsFloat(uint32_t bits)
{
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

float Clamp(float value, float low, float high)
{
    return value < low ? low : value > high ? high : value;
}

// Wrap modes that aren't listed share the plain clamp, so this never fails on an unexpected value.
uint32_t AddressMode(uint32_t wrap)
{
    switch (wrap)
    {
    case kRepeat:
        return GHAL3D::SAMPLER_TEXTURE_ADDRESS_WRAP;
    case kMirroredRepeat:
        return GHAL3D::SAMPLER_TEXTURE_ADDRESS_MIRROR;
    case kClampToBorder:
        return GHAL3D::SAMPLER_TEXTURE_ADDRESS_CLAMP_TO_BORDER;
    default:
        return GHAL3D::SAMPLER_TEXTURE_ADDRESS_CLAMP;
    }
}

// Gives the number stored in the key and later cast to SAMPLER_COMPARE_FUNCTION. The result 1
// serves both a texture with comparison switched off and a function not listed here, so those
// cases can share a sampler state.
uint32_t CompareFunction(const GLDHostTextureRec& host)
{
    if (host.compareMode != kCompareRToTexture)
    {
        return 1;
    }
    switch (host.compareFunction)
    {
    case kLess:
        return 2;
    case kEqual:
        return 3;
    case kLequal:
        return 4;
    case kGreater:
        return 5;
    case kNotequal:
        return 6;
    case kGequal:
        return 7;
    case kAlways:
        return 0;
    default:
        return 1;
    }
}

// The sampling format of a depth texture by the host's depth texture mode and its sized format.
uint32_t DepthSamplingFormat(uint32_t depthMode, uint32_t sizedFormat)
{
    // Picks the column from the storage format, with the last one taking whatever is neither the
    // 16-bit nor the 32-bit depth format, including the 0 passed when the texture has no format
    // row. The depth mode then picks the row: kIntensity with kDepthComponent16 gives 0x84.
    const uint32_t column = sizedFormat == kDepthComponent16   ? 0
                            : sizedFormat == kDepthComponent32 ? 1
                                                               : 2;
    static const uint32_t kAlphaRow[3] = {0x88, 0x80, 0x7D};
    static const uint32_t kIntensityRow[3] = {0x84, 0x7E, 0x7B};
    static const uint32_t kLuminanceRow[3] = {0x86, 0x7F, 0x7C};
    if (depthMode == kAlpha)
    {
        return kAlphaRow[column];
    }
    // Luminance is the fallback for any mode other than alpha and intensity.
    return depthMode == kIntensity ? kIntensityRow[column] : kLuminanceRow[column];
}

// Runs a Create and tells whether it made its object (bit 0 of the result and a non-null
// object); the object is read only after the Create has run.
template <class Create, class T> bool Made(Create create, T*& object)
{
    // The object is taken by reference because the Create fills it in; a copy of the pointer made
    // before the call would still be null.
    const GHAL3D::RETVAL result = create();
    return (result & GHAL3D::RETVAL_SUCCESS) != 0 && object != nullptr;
}

// Which resource class a record's sizes choose.
enum class SurfaceKind
{
    k1D,
    k2D,
    k3D,
    kCube,
};

// The tests run in order, and the first match wins. A 256 x 1 image is treated as 1D whatever its
// target was, while a 1 x 1 image with one face falls through to 2D. The sizes tested are those
// without the border.
SurfaceKind KindOf(const GHALSurfaceStateInfo& info)
{
    if (info.height == 1 && info.width > 1)
    {
        return SurfaceKind::k1D;
    }
    if (info.depth > 1)
    {
        return SurfaceKind::k3D;
    }
    return info.faceCount > 1 ? SurfaceKind::kCube : SurfaceKind::k2D;
}

// Makes the record's resource and surface state; the resource carries `client`. The record
// keeps a null resource and handle 0 when the resource could not be made (the client record is
// then the caller's).
void MakeSurface(GLDContextRec* ctx, GHALSurfaceStateInfo& info, void* client)
{
    // Short names for the arguments: s1 and s2 are the storage's layout words, while w, h and d
    // are the image's own size. The resource is made from the former and the surface state from
    // the latter.
    const auto format = static_cast<GHAL3D::SURFACE_FORMAT>(info.surfaceFormat);
    const uint32_t handle = info.storageHandle;
    const uint32_t s1 = info.layoutWords[0];
    const uint32_t s2 = info.layoutWords[1];
    const uint32_t w = info.width;
    const uint32_t h = info.height;
    const uint32_t d = info.depth;
    const uint32_t f = info.firstLevel;
    const uint32_t l = info.lastLevel;
    const uint32_t n = info.levelCount;
    const auto type = GHAL3D::RESOURCE_ALLOCATION_TYPE_SURFACE;
    // The other three resource classes convert to this pointer type, so one variable can carry
    // whichever class the switch makes.
    GHAL3D::CSurface1DResource* resource = nullptr;
    GHAL3D::CSurfaceState* state = nullptr;
    switch (KindOf(info))
    {
    case SurfaceKind::k1D:
    {
        GHAL3D::CSurface1DResource* r = nullptr;
        if (!Made(
                [&]
                {
                    return GHAL3D::CSurface1DResource::Create(nullptr, handle, 0, type, s1, n, 1,
                                                              kTextureBindings, r);
                },
                r))
        {
            GHAL3D::CSurface1DResource::Delete(r);
            // Leaves the record without a resource. The client record has not been attached at
            // this point, so NewSurfaceRecord has to free it.
            return;
        }
        GHAL3D::CSurface1DState* s = nullptr;
        // A failure here doesn't abandon the resource. The record is kept with surface state
        // handle 0, and the resource is released with it later.
        if (!Made([&] { return GHAL3D::CSurface1DState::Create(format, 0, w, f, l, 0, 0, r, s); },
                  s))
        {
            GHAL3D::CSurface1DState::Delete(s);
        }
        resource = r;
        state = s;
        break;
    }
    case SurfaceKind::k3D:
    {
        GHAL3D::CSurface3DResource* r = nullptr;
        if (!Made(
                [&]
                {
                    // Depth is passed as the last index, not as a count: a depth of 16 is handed
                    // on as 15, both here and in the state below. KindOf only chooses this case
                    // for a depth above 1, so the subtraction can't wrap.
                    return GHAL3D::CSurface3DResource::Create(nullptr, handle, 0, type, s1, s2, n,
                                                              d - 1, kTextureBindings, r);
                },
                r))
        {
            GHAL3D::CSurface3DResource::Delete(r);
            return;
        }
        GHAL3D::CSurface3DState* s = nullptr;
        if (!Made(
                [&]
                { return GHAL3D::CSurface3DState::Create(format, 0, w, h, f, l, 0, d - 1, r, s); },
                s))
        {
            GHAL3D::CSurface3DState::Delete(s);
        }
        resource = r;
        state = s;
        break;
    }
    case SurfaceKind::kCube:
    {
        GHAL3D::CSurfaceCubeResource* r = nullptr;
        if (!Made(
                [&]
                {
                    // Six faces are always passed, with 5 as the last one in the state below; the
                    // record's faceCount only served to choose this case.
                    return GHAL3D::CSurfaceCubeResource::Create(
                        nullptr, handle, 0, type, s1, s2, n, 6, 1,
                        GHAL3D::RESOURCE_SAMPLE_PATTERN_DEFAULT, kTextureBindings, r);
                },
                r))
        {
            GHAL3D::CSurfaceCubeResource::Delete(r);
            return;
        }
        GHAL3D::CSurfaceCubeState* s = nullptr;
        if (!Made(
                [&]
                {
                    return GHAL3D::CSurfaceCubeState::Create(format, 0, w, h, GHAL3D::kAllCubeFaces,
                                                             f, l, 0, 5, r, s);
                },
                s))
        {
            GHAL3D::CSurfaceCubeState::Delete(s);
        }
        resource = r;
        state = s;
        break;
    }
    case SurfaceKind::k2D:
    {
        GHAL3D::CSurface2DResource* r = nullptr;
        if (!Made(
                [&]
                {
                    return GHAL3D::CSurface2DResource::Create(
                        nullptr, handle, 0, type, GHAL3D::RESOURCE_MIPMAP_LAYOUT_MODE_DEFAULT, s1,
                        s2, n, 1, 1, GHAL3D::RESOURCE_SAMPLE_PATTERN_DEFAULT, kTextureBindings, r);
                },
                r))
        {
            GHAL3D::CSurface2DResource::Delete(r);
            return;
        }
        GHAL3D::CSurface2DState* s = nullptr;
        if (!Made(
                [&] {
                    return GHAL3D::CSurface2DState::Create(format, 0, w, h, f, l, 0, 0, 0, 0, r, s);
                },
                s))
        {
            GHAL3D::CSurface2DState::Delete(s);
        }
        resource = r;
        state = s;
        break;
    }
    }
    if (state != nullptr)
    {
        // From here on only the handle is kept, so the local state object can be deleted.
        info.surfaceStateHandle = ctx->stateProcessor->CreateSurfaceState(state);
        GHAL3D::CSurfaceState::Delete(state);
    }
    // Reached only with a resource in hand. It now carries the client record, and
    // g575FreeSurfaceRecord frees that record through it, so the caller must not.
    resource->SetKernelAllocation(client);
    info.resource = resource;
}

// Fills a texture's surface record from its host record and storage (see the header).
void FillRecord(GHALSurfaceStateInfo& info, const GLDTextureRec& texture)
{
    const GLDHostTextureRec& host = *texture.host;
    const GLDHostTextureLevelRec& level0 = host.levels[0];
    // 0 stands for a texture that has no kernel object yet.
    info.storageHandle = texture.kernelObject != nullptr ? texture.kernelObject->id : 0;
    info.layoutWords[0] = texture.surfaceWidth;
    info.layoutWords[1] = texture.surfaceHeight;
    uint32_t size[3] = {level0.width, level0.height, level0.depth};
    // The border lies on both sides, so it counts twice: 66 x 66 x 1 with a border of 1 becomes 64
    // x 64 x 1. Sizes of 1 are left alone, which keeps an unused dimension from wrapping below
    // zero and lets KindOf still see a height of 1.
    for (uint32_t& dimension : size)
    {
        if (level0.border != 0 && dimension > 1)
        {
            dimension -= 2u * level0.border;
        }
    }
    info.width = size[0];
    info.height = size[1];
    info.depth = size[2];
    info.faceCount = host.faceCount;
    info.firstLevel = host.firstLevel;
    info.lastLevel = host.lastLevel;
    // Both ends count: levels 2 to 5 make 4.
    info.levelCount = info.lastLevel - info.firstLevel + 1;
    const G575TextureInfo* row = g575TextureInfo(texture.dataType);
    if (host.baseFormat == kDepthComponent || host.baseFormat == kDepthStencil)
    {
        // Depth textures can't use the row's own surface format, since the result also depends on
        // the host's depth texture mode.
        info.surfaceFormat =
            DepthSamplingFormat(host.depthTextureMode, row != nullptr ? row->sizedFormat : 0);
    }
    else
    {
        info.surfaceFormat = row != nullptr ? row->surfaceFormat : 0;
    }
}

// Touches only the stages asked for. A stage that doesn't sample the unit keeps whatever was set
// there before.
void SetSurfaces(GHAL3D::CPublicStateProcessor* sp, uint32_t handle, bool vertex, bool pixel,
                 uint32_t unit)
{
    if (vertex)
    {
        sp->SetSurfaceState(handle, kVertexStage, unit);
    }
    if (pixel)
    {
        sp->SetSurfaceState(handle, kPixelStage, unit);
    }
}

// A new surface record of the texture, in use and in the surface-record map; null when it could
// not be kept (nothing of it is left then).
GHALSurfaceStateInfo* NewSurfaceRecord(GLDContextRec* ctx, const GLDTextureRec& texture)
{
    GLDContextHardwareState& hw = ctx->hw;
    // Zeroed memory matters here: if MakeSurface gives up early, the record already reads as
    // having no resource and surface state handle 0.
    auto* info = static_cast<GHALSurfaceStateInfo*>(std::calloc(1, sizeof(GHALSurfaceStateInfo)));
    // The client record: a 64-bit zero, then the texture's kernel object, where the binding
    // table's patch writer reads it.
    auto* client = static_cast<uint64_t*>(std::calloc(2, sizeof(uint64_t)));
    if (info == nullptr || client == nullptr)
    {
        // Either allocation may be the one that succeeded; freeing a null pointer does nothing.
        std::free(info);
        std::free(client);
        return nullptr;
    }
    const sIOClientShared* object = texture.kernelObject;
    // Stores the pointer itself and not the object it points to, so the kernel object is only
    // referred to.
    std::memcpy(&client[1], &object, sizeof(object));
    FillRecord(*info, texture);
    MakeSurface(ctx, *info, client);
    if (info->resource == nullptr)
    {
        // No resource took the client record over. The surface record itself is still kept and put
        // in the map, so it is collected like the others.
        std::free(client);
    }
    // Set before the record enters the map, because the collection frees entries whose inUse is 0.
    info->inUse = 1;
    info->useCount += 1;
    hw.surfaceSerial += 1;
    if (hw.surfaceSerial < 0)
    {
        hw.surfaceSerial = 1;
    }
    // The serial is also the map key. As serials grow with each new record, key order is the order
    // of age.
    info->serial = hw.surfaceSerial;
    if (!hw.surfaceRecords->Insert(static_cast<uint64_t>(info->serial), info))
    {
        // A record outside the map would never be collected.
        g575FreeSurfaceRecord(ctx, info);
        return nullptr;
    }
    return info;
}

// Frees the map entries, smaller subtree first, until `left` visits are used up; records no
// unit uses are freed and their serials noted in `freed`.
void Visit(GLDContextRec* ctx, const G575SurfaceRecordMap::CNode* node, uint32_t& left,
           uint64_t* freed, uint32_t& count)
{
    // The budget is passed by reference, so all levels of the recursion draw on the same count.
    if (node == nullptr || left == 0)
    {
        return;
    }
    Visit(ctx, node->m_pSmaller, left, freed, count);
    if (left == 0)
    {
        return;
    }
    // Records still in use cost a visit too. With 2 visits and keys 1 (in use), 2 and 3 (not in
    // use), only 2 is freed, and 3 waits for a later collection.
    --left;
    GHALSurfaceStateInfo* record = node->m_Value;
    if (record != nullptr && record->inUse == 0)
    {
        // The key is noted instead of removed at once, because removing entries would change the
        // tree while it is being walked. The array can't overflow: `left` starts at its size and
        // each entry costs one visit.
        freed[count++] = node->m_Key;
        g575FreeSurfaceRecord(ctx, record);
    }
    Visit(ctx, node->m_pGreater, left, freed, count);
}
} // namespace

void g575GenerateSamplerKey(__GFXSamplerStateKey* key, GLDTextureRec* texture, float lodBias,
                            unsigned int dataTypeFlag, unsigned int mode)
{
    // Starting from zero makes anything not set below the same for all textures, so equal
    // parameters give equal keys even when the caller reuses the key object.
    std::memset(key, 0, sizeof(*key));
    const GLDHostTextureRec& host = *texture->host;

    // Only the settings that differ from zero are written. A minification filter not listed, such
    // as plain nearest, keeps both fields at 0; a mipFilter of 0 means that no mipmap filter was
    // asked for.
    switch (host.minFilter)
    {
    case kLinear:
        key->minFilter = 1;
        break;
    case kNearestMipmapNearest:
        key->mipFilter = 1;
        break;
    case kLinearMipmapNearest:
        key->minFilter = 1;
        key->mipFilter = 1;
        break;
    case kNearestMipmapLinear:
        key->mipFilter = 2;
        break;
    case kLinearMipmapLinear:
        key->minFilter = 1;
        key->mipFilter = 2;
        break;
    default:
        break;
    }
    key->magFilter = host.magFilter == kLinear ? 1 : 0;
    // Must follow the ordinary filters, which it overrides. The mipmap filter stays as chosen
    // above.
    if (host.maxAnisotropy > 1.0f)
    {
        key->minFilter = GHAL3D::SAMPLER_MAPFILTER_ANISOTROPIC;
        key->magFilter = GHAL3D::SAMPLER_MAPFILTER_ANISOTROPIC;
    }

    for (uint32_t i = 0; i < 3; ++i)
    {
        key->address[i] = texture->borderAddressing != 0
                              ? uint32_t{GHAL3D::SAMPLER_TEXTURE_ADDRESS_CLAMP_TO_BORDER}
                              : AddressMode(host.wrap[i]);
    }
    const uint32_t target = host.flags & 0xF;
    // Comes after the loop so that it wins over the wrap modes and over borderAddressing.
    // Coordinates the target doesn't have get a fixed mode, so leftover wrap values for them don't
    // create extra sampler states.
    if (target == kGLDTargetRectangle)
    {
        key->address[2] = GHAL3D::SAMPLER_TEXTURE_ADDRESS_CLAMP;
    }
    else if (target == kGLDTarget1D)
    {
        key->address[1] = GHAL3D::SAMPLER_TEXTURE_ADDRESS_CLAMP;
        key->address[2] = GHAL3D::SAMPLER_TEXTURE_ADDRESS_CLAMP;
    }

    const float* border = host.borderColor;
    if (host.baseFormat == kDepthComponent || host.baseFormat == kDepthStencil)
    {
        // A depth texture has one component, so the first border value fills all four.
        for (uint32_t& word : key->borderColor)
        {
            word = FloatBits(border[0]);
        }
    }
    else if (host.internalFormat >= kSluminanceAlpha && host.internalFormat <= kSluminance8)
    {
        key->borderColor[0] = key->borderColor[1] = key->borderColor[2] = FloatBits(border[0]);
        key->borderColor[3] = FloatBits(border[3]);
    }
    else
    {
        for (uint32_t i = 0; i < 4; ++i)
        {
            key->borderColor[i] = FloatBits(border[i]);
        }
    }

    const int32_t first = host.firstLevel;
    const int32_t last = host.lastLevel;
    const int32_t base = host.baseLevel;
    const int32_t maxLevel = host.maxLevel;
    // The last usable level counted from firstLevel, limited by both the storage and the
    // application's maximum level. With levels 0 to 9 and the usual maximum of 1000 it is 9; the
    // next line turns a negative result into 0.
    const int32_t top = (maxLevel < last ? maxLevel : last) - first;
    const float levels = static_cast<float>(top > 0 ? top : 0);
    const float baseOffset = static_cast<float>(static_cast<uint32_t>(base - first));
    const float firstLevel = static_cast<float>(first);
    const float fromMax = host.maxLod - firstLevel;
    // Worked example: levels 0 to 9, base level 2 and maxLod 1000 give 1000 + 2, cut to 9. The
    // base offset is added because the resource starts at firstLevel and not at the base level.
    float t = (fromMax > 0.0f ? fromMax : 0.0f) + baseOffset;
    key->maxLod = FloatBits(Clamp(t < levels ? t : levels, 0.0f, 13.0f));
    // The minimum is first limited by the maximum, so a minLod of 8 with a maxLod of 5 ends up as
    // 5 and the stored minimum can't exceed the stored maximum. In the example above, a minLod of
    // -1000 becomes 0 and, with the base offset, 2.
    float s = fromMax < levels ? fromMax : levels;
    const float fromMin = host.minLod - firstLevel;
    s = fromMin < s ? fromMin : s;
    t = (s > 0.0f ? s : 0.0f) + baseOffset;
    key->minLod = FloatBits(Clamp(t < levels ? t : levels, 0.0f, 13.0f));
    key->lodBias = FloatBits(Clamp(lodBias, -16.0f, 16.0f));
    // Stored doubled: a base two levels above the first gives 4.
    key->baseLevel = static_cast<uint32_t>((base - first) * 2);

    // The fraction is dropped, so 2.5 is stored as 2.
    key->maxAnisotropy = static_cast<uint32_t>(host.maxAnisotropy);
    key->compareFunction = CompareFunction(host);
    key->dataTypeFlag = dataTypeFlag;
    key->mode = mode;
}

// Looks the key up and builds a state only on a miss. All settings applied below come from the key
// or are constants, which is what lets textures share the result; a new setting that varies must
// become part of the key. The cache keeps the returned record, so callers must not free it. Null
// means that no state could be made or kept.
GHALSamplerStateInfo* g575SamplerStateForKey(GLDContextRec* ctx, const __GFXSamplerStateKey& key)
{
    GLDContextHardwareState& hw = ctx->hw;
    GHALSamplerStateInfo* info = nullptr;
    if (hw.samplerCache->Get(key, info))
    {
        return info;
    }
    GHAL3D::CSamplerState* state = nullptr;
    if (!Made([&]
              { return GHAL3D::CSamplerState::Create(GHAL3D::SAMPLER_STATE_TYPE_STATIC, state); },
              state))
    {
        GHAL3D::CSamplerState::Delete(state);
        return nullptr;
    }
    state->SetMinFilterType(static_cast<GHAL3D::SAMPLER_MAPFILTER_TYPE>(key.minFilter));
    state->SetMagFilterType(static_cast<GHAL3D::SAMPLER_MAPFILTER_TYPE>(key.magFilter));
    state->SetMipFilterType(static_cast<GHAL3D::SAMPLER_MIPFILTER_TYPE>(key.mipFilter));
    state->SetTextureAddressMode(
        {static_cast<GHAL3D::SAMPLER_TEXTURE_ADDRESS_TYPE>(key.address[0]),
         static_cast<GHAL3D::SAMPLER_TEXTURE_ADDRESS_TYPE>(key.address[1]),
         static_cast<GHAL3D::SAMPLER_TEXTURE_ADDRESS_TYPE>(key.address[2])});
    state->SetBorderColor({BitsFloat(key.borderColor[0]), BitsFloat(key.borderColor[1]),
                           BitsFloat(key.borderColor[2]), BitsFloat(key.borderColor[3])});
    state->SetMipMapLODBias(BitsFloat(key.lodBias));
    state->SetMinLOD(BitsFloat(key.minLod));
    state->SetMaxLOD(BitsFloat(key.maxLod));
    state->SetBaseMipLevel(key.baseLevel);
    state->SetMaxAnisotropy(key.maxAnisotropy);
    state->SetComparisonFunction(
        static_cast<GHAL3D::SAMPLER_COMPARE_FUNCTION>(key.compareFunction));
    state->SetChromaKeyEnable(false);
    state->SetChromaKeyIndex(0);
    state->SetChromaKeyMode(static_cast<GHAL3D::SAMPLER_CHROMAKEY_MODE>(0));
    state->SetReverseGammaEnable(false);
    state->SetColorSpaceConversionMode(static_cast<GHAL3D::SAMPLER_COLOR_SPACE_CONVERSION_MODE>(0));
    state->SetPlanarToPackedEnable(false);
    state->SetColorSpaceConversionEnable(key.dataTypeFlag != 0);
    // The handle is what later calls use, so the local state object goes as soon as it has been
    // handed over.
    const uint32_t handle = ctx->stateProcessor->CreateSamplerState(state);
    GHAL3D::CSamplerState::Delete(state);
    info = static_cast<GHALSamplerStateInfo*>(std::calloc(1, sizeof(GHALSamplerStateInfo)));
    // The order of the tests matters: Add is tried only once both handle and record exist, so a
    // record freed below was never accepted by the cache.
    if (handle == 0 || info == nullptr || !hw.samplerCache->Add(key, info))
    {
        // A state the cache cannot keep would be made again on every update.
        if (handle != 0)
        {
            ctx->stateProcessor->DeleteSamplerState(handle);
        }
        std::free(info);
        return nullptr;
    }
    // Filled in after Add, which works because the cache deals in pointers to this same record.
    info->handle = handle;
    return info;
}

// Releases all that a record owns: the surface state, the client record, the resource and the
// record itself. It doesn't touch the map or the units, so the caller must remove the map entry,
// if there is one, and pass only a record no unit still points to.
void g575FreeSurfaceRecord(GLDContextRec* ctx, GHALSurfaceStateInfo* record)
{
    if (record == nullptr)
    {
        return;
    }
    if (record->surfaceStateHandle != 0 && ctx->stateProcessor != nullptr)
    {
        // The surface state was made over the resource, so it goes first.
        ctx->stateProcessor->DeleteSurfaceState(record->surfaceStateHandle);
    }
    record->surfaceStateHandle = 0;
    if (record->resource != nullptr)
    {
        // Frees the block that NewSurfaceRecord allocated. It must be fetched before the resource
        // is deleted, as the resource holds the only pointer to it; the const is cast away only
        // for free.
        std::free(const_cast<void*>(record->resource->GetKernelAllocation()));
        record->resource->SetKernelAllocation(nullptr);
        // The reference is dropped through the base: the record's sizes chose the class.
        GHAL3D::CResource* resource = record->resource;
        GHAL3D::CResource::Delete(resource);
        record->resource = nullptr;
    }
    std::free(record);
}

// Brings each unit whose bit is set in unitMask up to date in the state processor and leaves other
// units alone. If the state processor, the host state or one of the context's tables is absent, it
// returns without changing anything.
void g575UpdateTextureState(GLDContextRec* ctx, unsigned int unitMask)
{
    GLDContextHardwareState& hw = ctx->hw;
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    const GLDHostStateRec* host = g575HostState(ctx);
    if (sp == nullptr || host == nullptr || hw.samplerCache == nullptr ||
        hw.surfaceRecords == nullptr || hw.samplerKey == nullptr)
    {
        return;
    }
    // Shifting the mask lets the loop end once no changed unit is left: a mask of 0x5 handles
    // units 0 and 2 and stops after the third pass.
    for (uint32_t u = 0; unitMask != 0 && u < kG575TextureUnits; ++u, unitMask >>= 1)
    {
        if ((unitMask & 1) == 0)
        {
            continue;
        }
        const uint32_t bit = 1u << u;
        // Each unit has four bits in the stage's word: unit 2 is read from bits 8 to 11. Values 7
        // to 15 mean that the stage doesn't sample the unit.
        const bool vertex = ((host->stageTextureTargets[0] >> (4 * u)) & 0xF) <= kLastSampledTarget;
        const bool pixel = ((host->stageTextureTargets[1] >> (4 * u)) & 0xF) <= kLastSampledTarget;
        GLDTextureRec* texture = hw.dispatch.unitTextures[u];
        if (texture == nullptr || texture->host == nullptr)
        {
            // Only a unit marked as bound has something to release, so repeated updates of an
            // empty unit don't release twice.
            if ((hw.unitBoundMask & bit) != 0)
            {
                glrReleaseCurrentTexture(ctx, u);
            }
            if (vertex)
            {
                // Handle 0 clears the binding, so the stage no longer refers to the texture that
                // was there.
                sp->SetSamplerState(0, kVertexStage, u);
                sp->SetSurfaceState(0, kVertexStage, u);
            }
            if (pixel)
            {
                sp->SetSamplerState(0, kPixelStage, u);
                sp->SetSurfaceState(0, kPixelStage, u);
            }
            hw.unitBoundMask &= ~bit;
            continue;
        }
        const G575TextureInfo* row = g575TextureInfo(texture->dataType);
        // The texture's own bias and the unit's are added first, and the key limits the sum to -16
        // to 16. One key object in the context is refilled for each unit.
        g575GenerateSamplerKey(hw.samplerKey, texture,
                               texture->host->lodBias + host->textureLodBias[u],
                               row != nullptr ? row->yuv : 0, 0);
        GHALSamplerStateInfo* sampler = g575SamplerStateForKey(ctx, *hw.samplerKey);
        // A sampler that couldn't be made is bound as 0 and the update goes on with the surface.
        const uint32_t samplerHandle = sampler != nullptr ? sampler->handle : 0;
        if (vertex)
        {
            sp->SetSamplerState(samplerHandle, kVertexStage, u);
        }
        if (pixel)
        {
            sp->SetSamplerState(samplerHandle, kPixelStage, u);
        }
        hw.unitSamplers[u] = sampler;

        GHALSurfaceStateInfo* record = NewSurfaceRecord(ctx, *texture);
        if (hw.unitSurfaces[u] != nullptr)
        {
            // The old record is only marked, not freed; g575GhalTexStateGarbageCollect frees it
            // later. This happens even when the new record is null, since the unit stops pointing
            // at the old one either way.
            hw.unitSurfaces[u]->inUse = 0;
        }
        hw.unitSurfaces[u] = record;
        SetSurfaces(sp, record != nullptr ? record->surfaceStateHandle : 0, vertex, pixel, u);
        // Set even if the sampler or surface failed, because the unit has a texture that a later
        // update without one must release.
        hw.unitBoundMask |= bit;
    }
}

void g575GhalTexStateGarbageCollect(GLDContextRec* ctx)
{
    G575SurfaceRecordMap* map = ctx->hw.surfaceRecords;
    // Does nothing until the map holds more than kG575SurfaceRecordsKept entries, so small numbers
    // of old records stay allocated.
    if (map == nullptr || map->GetCount() <= kG575SurfaceRecordsKept)
    {
        return;
    }
    uint64_t freed[kG575SurfaceRecordsVisited];
    uint32_t count = 0;
    uint32_t left = kG575SurfaceRecordsVisited;
    Visit(ctx, map->GetRoot(), left, freed, count);
    // The freed records are still listed in the map until this loop has run, so nothing may read
    // their values in between.
    for (uint32_t i = 0; i < count; ++i)
    {
        map->Remove(freed[i]);
    }
}
