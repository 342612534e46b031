// CSamplerState.h: GHAL3D::CSamplerState, the sampling parameters of one texture unit in
// hardware-neutral terms: filters, address modes, level-of-detail limits and bias,
// anisotropy, border colour, depth-compare function, chroma key, colour-space conversion and
// gamma.
//
// The front end keeps its own cache of sampler objects keyed by the GL texture parameters and
// registers each new one with the public state processor; the state processors turn it into a
// hardware sampler record, and the sampling decomposers read its colour-space fields.
//
// Dirty and active: a new object is dirty and inactive. The binding code calls Activate after
// writing the hardware record; every setter makes the object dirty again, even when it stores
// the value already there.
//
// Layout: natural (not byte-packed).
#pragma once

#include <cstdint>

#include "GHAL3D/PrivateDataBlocks.h"
#include "GHAL3D/RETVAL.h"
#include "GHAL3D/RenderStateTypes.h"
#include "GHAL3D/allocator"
#include "tSTD/CObject.h"
#include "tSTD/ValueTypes.h"

namespace GHAL3D
{
enum SAMPLER_STATE_TYPE : uint32_t
{
    SAMPLER_STATE_TYPE_STATIC = 0,
    SAMPLER_STATE_TYPE_DYNAMIC = 1,
};

// Values 3 to 5 also exist; the state processors give them their hardware codes.
enum SAMPLER_MAPFILTER_TYPE : uint32_t
{
    SAMPLER_MAPFILTER_NEAREST = 0,
    SAMPLER_MAPFILTER_LINEAR = 1,
    SAMPLER_MAPFILTER_ANISOTROPIC = 2,
};

// Values 3 to 5 also exist.
enum SAMPLER_MIPFILTER_TYPE : uint32_t
{
    SAMPLER_MIPFILTER_NONE = 0,
    SAMPLER_MIPFILTER_NEAREST = 1,
    SAMPLER_MIPFILTER_LINEAR = 2,
};

// One coordinate's address mode; value 4 also exists.
enum SAMPLER_TEXTURE_ADDRESS_TYPE : uint32_t
{
    SAMPLER_TEXTURE_ADDRESS_WRAP = 0,
    SAMPLER_TEXTURE_ADDRESS_MIRROR = 1,
    SAMPLER_TEXTURE_ADDRESS_CLAMP = 2,
    SAMPLER_TEXTURE_ADDRESS_CLAMP_TO_BORDER = 3,
};

// The values of the render-state compare function.
typedef RENDERSTATE_COMPARE_FUNCTION SAMPLER_COMPARE_FUNCTION;

// Values interpreted by the state processors and the sampling decomposers only.
enum SAMPLER_CHROMAKEY_MODE : uint32_t; // three values
enum SAMPLER_COLOR_SPACE_CONVERSION_MODE : uint32_t;

// The two private blocks a state processor may attach.
enum SAMPLER_PRIVATE_DATA : uint32_t
{
    SAMPLER_PRIVATE_DATA_0 = 0,
    SAMPLER_PRIVATE_DATA_1 = 1,
};
constexpr unsigned int kSamplerPrivateDataCount = 2;

// The address modes of the U (S), V (T) and W (R) coordinates.
struct SSamplerTextureAddressMode
{
    SAMPLER_TEXTURE_ADDRESS_TYPE u;
    SAMPLER_TEXTURE_ADDRESS_TYPE v;
    SAMPLER_TEXTURE_ADDRESS_TYPE w;
};

class CSamplerState : public tSTD::CObject<CAllocator>
{
public:
    // A new object of the type with every field 0 except comparison function 1 (never), dirty
    // and inactive, holding the creator's reference; 8 with out null when no memory was left.
    // Initialize is not run.
    static RETVAL Create(SAMPLER_STATE_TYPE type, CSamplerState*& out);
    // Drops the caller's reference (destroying the object at the last) and nulls p.
    static void Delete(CSamplerState*& p);

    explicit CSamplerState(SAMPLER_STATE_TYPE type);
    // Frees both private blocks.
    ~CSamplerState() override = default;

    // Returns 1; not run by Create.
    RETVAL Initialize() { return RETVAL_SUCCESS; }

    bool IsStatic() const { return m_Type == SAMPLER_STATE_TYPE_STATIC; }
    bool IsDynamic() const { return m_Type == SAMPLER_STATE_TYPE_DYNAMIC; }
    bool IsDirty() const { return m_Dirty; }
    bool IsActive() const { return m_Active; }
    void Activate()
    {
        m_Active = true;
        m_Dirty = false;
    }

    void SetTextureAddressMode(SSamplerTextureAddressMode modes) { Store(m_AddressMode, modes); }
    const SSamplerTextureAddressMode* GetTextureAddressMode() const { return &m_AddressMode; }
    void SetMagFilterType(SAMPLER_MAPFILTER_TYPE value) { Store(m_MagFilter, value); }
    SAMPLER_MAPFILTER_TYPE GetMagFilterType() const { return m_MagFilter; }
    void SetMinFilterType(SAMPLER_MAPFILTER_TYPE value) { Store(m_MinFilter, value); }
    SAMPLER_MAPFILTER_TYPE GetMinFilterType() const { return m_MinFilter; }
    void SetMipFilterType(SAMPLER_MIPFILTER_TYPE value) { Store(m_MipFilter, value); }
    SAMPLER_MIPFILTER_TYPE GetMipFilterType() const { return m_MipFilter; }
    void SetMinLOD(float value) { Store(m_MinLOD, value); }
    float GetMinLOD() const { return m_MinLOD; }
    void SetMaxLOD(float value) { Store(m_MaxLOD, value); }
    float GetMaxLOD() const { return m_MaxLOD; }
    void SetBaseMipLevel(unsigned int value) { Store(m_BaseMipLevel, value); }
    unsigned int GetBaseMipLevel() const { return m_BaseMipLevel; }
    void SetMipMapLODBias(float value) { Store(m_MipMapLODBias, value); }
    float GetMipMapLODBias() const { return m_MipMapLODBias; }
    void SetMaxAnisotropy(unsigned int value) { Store(m_MaxAnisotropy, value); }
    unsigned int GetMaxAnisotropy() const { return m_MaxAnisotropy; }
    void SetBorderColor(SColor color) { Store(m_BorderColor, color); }
    const SColor* GetBorderColor() const { return &m_BorderColor; }
    void SetComparisonFunction(SAMPLER_COMPARE_FUNCTION value) { Store(m_CompareFunction, value); }
    SAMPLER_COMPARE_FUNCTION GetComparisonFunction() const { return m_CompareFunction; }
    void SetChromaKeyEnable(bool value) { Store(m_ChromaKeyEnable, value); }
    bool GetChromaKeyEnable() const { return m_ChromaKeyEnable; }
    void SetChromaKeyIndex(unsigned int value) { Store(m_ChromaKeyIndex, value); }
    unsigned int GetChromaKeyIndex() const { return m_ChromaKeyIndex; }
    void SetChromaKeyMode(SAMPLER_CHROMAKEY_MODE value) { Store(m_ChromaKeyMode, value); }
    SAMPLER_CHROMAKEY_MODE GetChromaKeyMode() const { return m_ChromaKeyMode; }
    void SetReverseGammaEnable(bool value) { Store(m_ReverseGammaEnable, value); }
    bool GetReverseGammaEnable() const { return m_ReverseGammaEnable; }
    void SetColorSpaceConversionEnable(bool value) { Store(m_ColorSpaceConversionEnable, value); }
    bool GetColorSpaceConversionEnable() const { return m_ColorSpaceConversionEnable; }
    void SetColorSpaceConversionMode(SAMPLER_COLOR_SPACE_CONVERSION_MODE value)
    {
        Store(m_ColorSpaceConversionMode, value);
    }
    SAMPLER_COLOR_SPACE_CONVERSION_MODE GetColorSpaceConversionMode() const
    {
        return m_ColorSpaceConversionMode;
    }
    void SetPlanarToPackedEnable(bool value) { Store(m_PlanarToPackedEnable, value); }
    bool GetPlanarToPackedEnable() const { return m_PlanarToPackedEnable; }

    // The block of a slot, or null (also for a slot past the two).
    void* GetPrivateData(SAMPLER_PRIVATE_DATA slot) const { return m_PrivateData.Get(slot); }
    // The slot's block, obtained with `size` bytes on the first request; null when no memory
    // was left or the slot does not exist.
    void* AllocatePrivateData(SAMPLER_PRIVATE_DATA slot, unsigned int size)
    {
        return m_PrivateData.Allocate(slot, size);
    }

private:
    // Every setter: store, then dirty.
    template <class T> void Store(T& field, const T& value)
    {
        field = value;
        m_Dirty = true;
    }

    SAMPLER_STATE_TYPE m_Type;
    bool m_Dirty = true;
    bool m_Active = false;
    SSamplerTextureAddressMode m_AddressMode = {};
    SAMPLER_MAPFILTER_TYPE m_MagFilter = SAMPLER_MAPFILTER_NEAREST;
    SAMPLER_MAPFILTER_TYPE m_MinFilter = SAMPLER_MAPFILTER_NEAREST;
    SAMPLER_MIPFILTER_TYPE m_MipFilter = SAMPLER_MIPFILTER_NONE;
    float m_MinLOD = 0.0f;
    float m_MaxLOD = 0.0f;
    unsigned int m_BaseMipLevel = 0;
    float m_MipMapLODBias = 0.0f;
    unsigned int m_MaxAnisotropy = 0;
    SColor m_BorderColor = {0.0f, 0.0f, 0.0f, 0.0f};
    SAMPLER_COMPARE_FUNCTION m_CompareFunction = RENDERSTATE_COMPARE_FUNCTION_NEVER;
    bool m_ChromaKeyEnable = false;
    unsigned int m_ChromaKeyIndex = 0;
    SAMPLER_CHROMAKEY_MODE m_ChromaKeyMode = static_cast<SAMPLER_CHROMAKEY_MODE>(0);
    bool m_ReverseGammaEnable = false;
    bool m_ColorSpaceConversionEnable = false;
    SAMPLER_COLOR_SPACE_CONVERSION_MODE m_ColorSpaceConversionMode =
        static_cast<SAMPLER_COLOR_SPACE_CONVERSION_MODE>(0);
    bool m_PlanarToPackedEnable = false;
    CPrivateDataBlocks<kSamplerPrivateDataCount> m_PrivateData;
};
} // namespace GHAL3D
