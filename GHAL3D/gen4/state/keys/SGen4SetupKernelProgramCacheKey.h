// SGen4SetupKernelProgramCacheKey.h: GHAL3D::SGen4SetupKernelProgramCacheKey, the 592-byte key
// of the setup (strips-and-fans) kernel program: which attributes the previous stage writes
// and where, which the pixel shader reads and how, and the non-orthogonal state the kernel
// depends on (fill modes, default values, fog, point sprites, attribute remapping). The state
// cache writes it, hashes its 148 words and compares it whole; the setup kernel program reads
// it. Every bit not named below is 0.
//
// Layout (little-endian words):
//   bytes 0-271    SPreUnitOutput elements: 34 SURBElementDeclExt, element i at byte 8i, one
//                  per output register of the previous stage;
//   byte 272       bits 0-5 its MaxIndex (SetMaxIndex ignores values above 33);
//   bytes 273-275  zero;
//   bytes 276-531  SPostUnitInput elements: 32 SURBElementDeclExt, element r at byte 276 + 8r,
//                  one per pixel-shader input register;
//   byte 532       bits 0-4 its MaxIndex (SetMaxIndex ignores values above 31);
//   bytes 533-535  zero;
//   bytes 536-591  SNonOrthogonalState, 56 bytes, bit offsets from its first byte:
//     0-223    BindingTable(i), i = 0..31: 6 bits at 32 * (i / 5) + 6 * (i % 5); bits 30-31
//              of each of the 7 words stay 0;
//     224-225  PrimitiveGeometry (0 point, 1 line, 2 triangle)
//     226-227  FrontfaceFillMode, 228-229 BackfaceFillMode (0 solid, 1 wireframe, 2 point)
//     230-233  DefaultColorInterpolationMode
//     234-237  DefaultTextureCoordinateInterpolationMode
//     238      DefaultPrimaryColorOverrideEnable, 239 DefaultSecondaryColorOverrideEnable
//     240      FogEnabled
//     256-260  FogSourceIndex (the setter ignores values above 31)
//     261-264  DefaultFogInterpolationMode
//     265      TextureCoordinateBindingEnable, 266 VertexElementBindingEnable,
//     267      TwoSidedColorEnable
//     288-303  TextureCoordinatePointSpriteEnable(i), one bit per coordinate 0-15
//     320-335  TextureCoordinatePointSpriteOriginMode(i), one bit per coordinate 0-15
//     352-399  TextureCoordinateWrapShortest(i): 3 bits at 352 + 3i, i = 0..15
//     416-420  BarycentricSecondIndex
//     421-423  BarycentricInterpolationMode (non-zero: barycentric setup)
//
// Setters mask their value to the field's width and keep every other bit, except where a
// bound is named: a value or index beyond it changes nothing. Indexed getters answer 0 for an
// index past 31 (binding table) or 15 (texture coordinates).
#pragma once

#include <cstddef>
#include <cstdint>

#include "GHAL3D/gen4/state/keys/Gen4KernelKeyBits.h"
#include "GHAL3D/gen4/state/keys/SStateCacheKey.h"
#include "GHAL3D/shader/SURBElementDecl.h"

namespace GHAL3D
{
// Their values are given where the API state defines them.
enum GEOMETRY_TYPE : uint32_t;
enum RENDERSTATE_FILL_MODE : uint32_t;
enum RENDERSTATE_POINTSPRITE_ORIGIN_MODE : uint32_t;
enum BARYCENTRIC_INTERPOLATION_MODE : uint32_t;

namespace SetupKeyDetail
{
// The element read for an index past an element array.
inline const SURBElementDeclExt& NoElement()
{
    static const SURBElementDeclExt none = {};
    return none;
}
} // namespace SetupKeyDetail

// Count attribute descriptors, element i at byte 8i, and the word after them, whose low
// MaxIndexBits bits hold the highest element index (bits above them zero).
template <unsigned int Count, unsigned int MaxIndexBits> struct SGen4SetupKeyElements
{
    static constexpr uint32_t MAX_INDEX_MASK = (1u << MaxIndexBits) - 1;

    SURBElementDeclExt Elements[Count];
    uint32_t MaxIndexWord;

    // Element i; an index past the last element reads as an all-zero element (not enabled,
    // no usage).
    const SURBElementDeclExt& GetElement(unsigned int i) const
    {
        return i < Count ? Elements[i] : SetupKeyDetail::NoElement();
    }
    unsigned int GetMaxIndex() const { return MaxIndexWord & MAX_INDEX_MASK; }
    // An index past the last element is ignored.
    void SetMaxIndex(unsigned int index)
    {
        if (index < Count)
        {
            MaxIndexWord = (MaxIndexWord & ~MAX_INDEX_MASK) | index;
        }
    }
};

struct SGen4SetupKernelProgramCacheKey
{
    static constexpr unsigned int MAX_PRE_UNIT_ELEMENTS = 34;
    static constexpr unsigned int MAX_POST_UNIT_ELEMENTS = 32;
    static constexpr unsigned int MAX_BINDING_TABLE_ENTRIES = 32;
    static constexpr unsigned int MAX_TEXTURE_COORDINATES = 16;

    // The outputs of the previous stage (vertex or geometry shader, or the fixed vertex
    // layout), register by register; MaxIndex in 6 bits (a value above 33 is ignored).
    typedef SGen4SetupKeyElements<MAX_PRE_UNIT_ELEMENTS, 6> SPreUnitOutput;
    // The inputs of the pixel shader, register by register: presence is the input register's
    // channel mask, word 1 carries its interpolation mode; MaxIndex in 5 bits (a value above
    // 31 is ignored).
    typedef SGen4SetupKeyElements<MAX_POST_UNIT_ELEMENTS, 5> SPostUnitInput;

    struct SNonOrthogonalState
    {
        static constexpr unsigned int WORD_COUNT = 14;
        uint32_t Word[WORD_COUNT];

#define GFX_SETUP_KEY_FIELD(name, type, bit, width)                                                \
    constexpr type Get##name() const                                                               \
    {                                                                                              \
        return static_cast<type>(KernelKeyBits::Get(Word, bit, width));                            \
    }                                                                                              \
    void Set##name(type value)                                                                     \
    {                                                                                              \
        KernelKeyBits::Put(Word, bit, width, static_cast<uint32_t>(value));                        \
    }

        GFX_SETUP_KEY_FIELD(PrimitiveGeometry, GEOMETRY_TYPE, 224, 2)
        GFX_SETUP_KEY_FIELD(FrontfaceFillMode, RENDERSTATE_FILL_MODE, 226, 2)
        GFX_SETUP_KEY_FIELD(BackfaceFillMode, RENDERSTATE_FILL_MODE, 228, 2)
        GFX_SETUP_KEY_FIELD(DefaultColorInterpolationMode, SHADER_INTERPOLATION_MODE, 230, 4)
        GFX_SETUP_KEY_FIELD(DefaultTextureCoordinateInterpolationMode, SHADER_INTERPOLATION_MODE,
                            234, 4)
        GFX_SETUP_KEY_FIELD(DefaultPrimaryColorOverrideEnable, bool, 238, 1)
        GFX_SETUP_KEY_FIELD(DefaultSecondaryColorOverrideEnable, bool, 239, 1)
        GFX_SETUP_KEY_FIELD(FogEnabled, bool, 240, 1)
        GFX_SETUP_KEY_FIELD(DefaultFogInterpolationMode, SHADER_INTERPOLATION_MODE, 261, 4)
        GFX_SETUP_KEY_FIELD(TextureCoordinateBindingEnable, bool, 265, 1)
        GFX_SETUP_KEY_FIELD(VertexElementBindingEnable, bool, 266, 1)
        GFX_SETUP_KEY_FIELD(TwoSidedColorEnable, bool, 267, 1)
        GFX_SETUP_KEY_FIELD(BarycentricSecondIndex, unsigned int, 416, 5)
        GFX_SETUP_KEY_FIELD(BarycentricInterpolationMode, BARYCENTRIC_INTERPOLATION_MODE, 421, 3)
#undef GFX_SETUP_KEY_FIELD

        constexpr unsigned int GetFogSourceIndex() const
        {
            return KernelKeyBits::Get(Word, 256, 5);
        }
        // A value above 31 is ignored.
        void SetFogSourceIndex(unsigned int index)
        {
            if (index < MAX_POST_UNIT_ELEMENTS)
            {
                KernelKeyBits::Put(Word, 256, 5, index);
            }
        }

        // The SPreUnitOutput element that feeds pixel-shader input i while vertex-element
        // binding is enabled.
        constexpr unsigned int GetBindingTable(unsigned int i) const
        {
            return i < MAX_BINDING_TABLE_ENTRIES ? KernelKeyBits::Get(Word, BindingTableBit(i), 6)
                                                 : 0;
        }
        // An index above 31 or a value above 33 is ignored.
        void SetBindingTable(unsigned int i, unsigned int element)
        {
            if (i < MAX_BINDING_TABLE_ENTRIES && element < MAX_PRE_UNIT_ELEMENTS)
            {
                KernelKeyBits::Put(Word, BindingTableBit(i), 6, element);
            }
        }

        constexpr bool GetTextureCoordinatePointSpriteEnable(unsigned int i) const
        {
            return i < MAX_TEXTURE_COORDINATES && KernelKeyBits::Get(Word, 288 + i, 1) != 0;
        }
        void SetTextureCoordinatePointSpriteEnable(unsigned int i, bool enable)
        {
            if (i < MAX_TEXTURE_COORDINATES)
            {
                KernelKeyBits::Put(Word, 288 + i, 1, enable ? 1u : 0u);
            }
        }
        constexpr RENDERSTATE_POINTSPRITE_ORIGIN_MODE
        GetTextureCoordinatePointSpriteOriginMode(unsigned int i) const
        {
            return static_cast<RENDERSTATE_POINTSPRITE_ORIGIN_MODE>(
                i < MAX_TEXTURE_COORDINATES ? KernelKeyBits::Get(Word, 320 + i, 1) : 0u);
        }
        void SetTextureCoordinatePointSpriteOriginMode(unsigned int i,
                                                       RENDERSTATE_POINTSPRITE_ORIGIN_MODE mode)
        {
            if (i < MAX_TEXTURE_COORDINATES)
            {
                KernelKeyBits::Put(Word, 320 + i, 1, static_cast<uint32_t>(mode));
            }
        }
        constexpr unsigned int GetTextureCoordinateWrapShortest(unsigned int i) const
        {
            return i < MAX_TEXTURE_COORDINATES ? KernelKeyBits::Get(Word, 352 + 3 * i, 3) : 0;
        }
        // An index above 15 or a value above 7 is ignored.
        void SetTextureCoordinateWrapShortest(unsigned int i, unsigned int wrap)
        {
            if (i < MAX_TEXTURE_COORDINATES && wrap <= 7)
            {
                KernelKeyBits::Put(Word, 352 + 3 * i, 3, wrap);
            }
        }

    private:
        static constexpr unsigned int BindingTableBit(unsigned int i)
        {
            return 32 * (i / 5) + 6 * (i % 5);
        }
    };

    SPreUnitOutput PreUnitOutput;
    SPostUnitInput PostUnitInput;
    SNonOrthogonalState NonOrthogonalState;

    // The state cache compares keys whole, through SStateCacheKey::IsEqualTo.
    GFX_STATE_CACHE_KEY_EQUALITY(SGen4SetupKernelProgramCacheKey)
};

static_assert(sizeof(SGen4SetupKernelProgramCacheKey::SPreUnitOutput) == 276,
              "34 elements and the max-index word");
static_assert(sizeof(SGen4SetupKernelProgramCacheKey::SPostUnitInput) == 260,
              "32 elements and the max-index word");
static_assert(sizeof(SGen4SetupKernelProgramCacheKey::SNonOrthogonalState) == 56,
              "the non-orthogonal state is 56 bytes");
static_assert(sizeof(SGen4SetupKernelProgramCacheKey) == 592, "the setup key is 592 bytes");
static_assert(sizeof(SGen4SetupKernelProgramCacheKey) == 148 * sizeof(uint32_t),
              "the setup key is compared as 148 words");
static_assert(offsetof(SGen4SetupKernelProgramCacheKey, PreUnitOutput) == 0,
              "the previous stage's outputs open the key");
static_assert(offsetof(SGen4SetupKernelProgramCacheKey, PreUnitOutput) +
                      offsetof(SGen4SetupKernelProgramCacheKey::SPreUnitOutput, MaxIndexWord) ==
                  272,
              "the outputs' max index is at byte 272");
static_assert(offsetof(SGen4SetupKernelProgramCacheKey, PostUnitInput) == 276,
              "the pixel-shader inputs are at byte 276");
static_assert(offsetof(SGen4SetupKernelProgramCacheKey, PostUnitInput) +
                      offsetof(SGen4SetupKernelProgramCacheKey::SPostUnitInput, MaxIndexWord) ==
                  532,
              "the inputs' max index is at byte 532");
static_assert(offsetof(SGen4SetupKernelProgramCacheKey, NonOrthogonalState) == 536,
              "the non-orthogonal state is at byte 536");
} // namespace GHAL3D
