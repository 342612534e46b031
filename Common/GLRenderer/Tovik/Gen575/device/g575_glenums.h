// g575_glenums.h: the GL enumerant values the texture and pixel code of the front end compares
// the host's formats, types and parameter names with.
#pragma once

#include <cstdint>

namespace g575gl
{
// Pixel formats.
constexpr uint32_t kColorIndex = 0x1900;
constexpr uint32_t kStencilIndex = 0x1901;
constexpr uint32_t kDepthComponent = 0x1902;
constexpr uint32_t kRed = 0x1903;
// The values step over 0x1904 and 0x1905, which are GL_GREEN and GL_BLUE, so a range test from
// kRed to kLuminanceAlpha would let those two in.
constexpr uint32_t kAlpha = 0x1906;
constexpr uint32_t kRgb = 0x1907;
constexpr uint32_t kRgba = 0x1908;
constexpr uint32_t kLuminance = 0x1909;
constexpr uint32_t kLuminanceAlpha = 0x190A;
// In GL this is a pixel type, not a format: each pixel takes one bit, so a row's size cannot be
// had by multiplying the width by whole bytes.
constexpr uint32_t kBitmap = 0x1A00;
constexpr uint32_t kBgr = 0x80E0;
constexpr uint32_t kBgra = 0x80E1;
// GL pairs this format only with types that pack both parts, kUnsignedInt248 and
// kFloat32UnsignedInt248Rev.
constexpr uint32_t kDepthStencil = 0x84F9;
constexpr uint32_t kRg = 0x8227;
constexpr uint32_t kRgInteger = 0x8228;
// SurfaceFormat in g575_intparam.cpp returns this value as decimal 34233, with type 34235, which
// is kYcbcr8_8Rev.
constexpr uint32_t kYcbcr422 = 0x85B9;   // 4:2:2 YCbCr
constexpr uint32_t kYcbcr422b = 0x8A1F;  // the second 4:2:2 YCbCr format
constexpr uint32_t kRedInteger = 0x8D94; // to GL_ALPHA_INTEGER, 0x8D97
constexpr uint32_t kAlphaInteger = 0x8D97;
constexpr uint32_t kRgbInteger = 0x8D98;
constexpr uint32_t kBgrInteger = 0x8D9A;
constexpr uint32_t kLuminanceInteger = 0x8D9C;
constexpr uint32_t kLuminanceAlphaInteger = 0x8D9D;

// Pixel types.
constexpr uint32_t kByte = 0x1400;
// From 0x1400 to 0x1405 the signed integer types are even and the unsigned ones odd; kFloat,
// 0x1406, ends that pattern.
constexpr uint32_t kUnsignedByte = 0x1401;
constexpr uint32_t kShort = 0x1402;
constexpr uint32_t kUnsignedShort = 0x1403;
constexpr uint32_t kInt = 0x1404;
constexpr uint32_t kUnsignedInt = 0x1405;
constexpr uint32_t kFloat = 0x1406;
constexpr uint32_t kHalfFloat = 0x140B;
// A packed type holds a whole pixel in one integer. The first component takes the highest bits, or
// the lowest in a Rev type: with RGBA, 5551 has red in bits 15 to 11 and alpha in bit 0, while
// 1555Rev has red in bits 4 to 0 and alpha in bit 15.
constexpr uint32_t kUnsignedByte332 = 0x8032;
constexpr uint32_t kUnsignedShort4444 = 0x8033;
constexpr uint32_t kUnsignedShort5551 = 0x8034;
constexpr uint32_t kUnsignedInt8888 = 0x8035;
constexpr uint32_t kUnsignedInt1010102 = 0x8036;
constexpr uint32_t kUnsignedByte233Rev = 0x8362;
// This value lies among the Rev types without being one, so a range test cannot tell the component
// order.
constexpr uint32_t kUnsignedShort565 = 0x8363;
constexpr uint32_t kUnsignedShort565Rev = 0x8364;
constexpr uint32_t kUnsignedShort4444Rev = 0x8365;
constexpr uint32_t kUnsignedShort1555Rev = 0x8366;
constexpr uint32_t kUnsignedInt8888Rev = 0x8367;
constexpr uint32_t kUnsignedInt2101010Rev = 0x8368;
// Depth is in the upper 24 bits and stencil in the lower 8: 0xFFFFFF05 is the greatest depth with
// stencil 5.
constexpr uint32_t kUnsignedInt248 = 0x84FA;
constexpr uint32_t kYcbcr8_8 = 0x85BA; // the two byte orders of the 4:2:2 formats
constexpr uint32_t kYcbcr8_8Rev = 0x85BB;
// A pixel takes eight bytes: a float depth, then a 32-bit word with the stencil in its low 8 bits.
constexpr uint32_t kFloat32UnsignedInt248Rev = 0x8DAD;

// Internal formats.
constexpr uint32_t kR3G3B2 = 0x2A10;
constexpr uint32_t kAlpha4 = 0x803B;
constexpr uint32_t kAlpha8 = 0x803C;
constexpr uint32_t kAlpha12 = 0x803D;
constexpr uint32_t kAlpha16 = 0x803E;
constexpr uint32_t kLuminance4 = 0x803F;
constexpr uint32_t kLuminance8 = 0x8040;
constexpr uint32_t kLuminance12 = 0x8041;
constexpr uint32_t kLuminance16 = 0x8042;
constexpr uint32_t kLuminance4Alpha4 = 0x8043;
constexpr uint32_t kLuminance6Alpha2 = 0x8044;
constexpr uint32_t kLuminance8Alpha8 = 0x8045;
constexpr uint32_t kLuminance12Alpha4 = 0x8046;
constexpr uint32_t kLuminance12Alpha12 = 0x8047;
constexpr uint32_t kLuminance16Alpha16 = 0x8048;
// An intensity texel supplies its one value as red, green, blue and alpha alike; a luminance texel
// has alpha 1.
constexpr uint32_t kIntensity = 0x8049;
constexpr uint32_t kIntensity4 = 0x804A;
constexpr uint32_t kIntensity8 = 0x804B;
constexpr uint32_t kIntensity12 = 0x804C;
constexpr uint32_t kIntensity16 = 0x804D;
constexpr uint32_t kRgb4 = 0x804F;
constexpr uint32_t kRgb5 = 0x8050;
constexpr uint32_t kRgb8 = 0x8051;
constexpr uint32_t kRgb10 = 0x8052;
constexpr uint32_t kRgb12 = 0x8053;
constexpr uint32_t kRgb16 = 0x8054;
constexpr uint32_t kRgba4 = 0x8056;
constexpr uint32_t kRgb5A1 = 0x8057;
constexpr uint32_t kRgba8 = 0x8058;
constexpr uint32_t kRgb10A2 = 0x8059;
// The value 0x805A between this and kRgb10A2 is GL_RGBA12, so the sized RGBA formats are not a
// gapless run here.
constexpr uint32_t kRgba16 = 0x805B;
constexpr uint32_t kDepthComponent16 = 0x81A5;
constexpr uint32_t kDepthComponent24 = 0x81A6;
constexpr uint32_t kDepthComponent32 = 0x81A7;
// The four S3TC formats code blocks of 4x4 texels, 8 bytes each for DXT1 and 16 for DXT3 and DXT5.
// Partial blocks count whole: a 5x5 DXT1 level has 2x2 blocks, 32 bytes.
constexpr uint32_t kCompressedRgbDxt1 = 0x83F0;
constexpr uint32_t kCompressedRgbaDxt1 = 0x83F1;
constexpr uint32_t kCompressedRgbaDxt3 = 0x83F2;
constexpr uint32_t kCompressedRgbaDxt5 = 0x83F3;
// From here to kCompressedRgba the formats are generic: GL leaves the actual compression to the
// implementation, so no block size follows from the value.
constexpr uint32_t kCompressedAlpha = 0x84E9;
constexpr uint32_t kCompressedLuminance = 0x84EA;
constexpr uint32_t kCompressedLuminanceAlpha = 0x84EB;
constexpr uint32_t kCompressedIntensity = 0x84EC;
constexpr uint32_t kCompressedRgb = 0x84ED;
constexpr uint32_t kCompressedRgba = 0x84EE;
// The six 32-bit float formats and the six 16-bit ones are in the same order, 6 apart: kRgba32F +
// 6 is kRgba16F, 0x881A.
constexpr uint32_t kRgba32F = 0x8814;
constexpr uint32_t kRgb32F = 0x8815;
constexpr uint32_t kAlpha32F = 0x8816;
constexpr uint32_t kIntensity32F = 0x8817;
constexpr uint32_t kLuminance32F = 0x8818;
constexpr uint32_t kLuminanceAlpha32F = 0x8819;
constexpr uint32_t kRgba16F = 0x881A;
constexpr uint32_t kRgb16F = 0x881B;
constexpr uint32_t kAlpha16F = 0x881C;
constexpr uint32_t kIntensity16F = 0x881D;
constexpr uint32_t kLuminance16F = 0x881E;
constexpr uint32_t kLuminanceAlpha16F = 0x881F;
constexpr uint32_t kLuminanceAlphaFloat = 0x8837; // counted with the 8-bit luminance-alpha ones
constexpr uint32_t kDepth24Stencil8 = 0x88F0;
constexpr uint32_t kSrgb = 0x8C40;
constexpr uint32_t kSrgb8 = 0x8C41;
constexpr uint32_t kSrgbAlpha = 0x8C42;
constexpr uint32_t kSrgb8Alpha8 = 0x8C43;
constexpr uint32_t kSluminanceAlpha = 0x8C44;
constexpr uint32_t kSluminance8Alpha8 = 0x8C45;
constexpr uint32_t kSluminance = 0x8C46;
constexpr uint32_t kSluminance8 = 0x8C47;
constexpr uint32_t kCompressedSrgb = 0x8C48;
constexpr uint32_t kCompressedSrgbAlpha = 0x8C49;
constexpr uint32_t kCompressedSluminance = 0x8C4A;
constexpr uint32_t kCompressedSluminanceAlpha = 0x8C4B;
// Same order as the plain S3TC formats, 0x85C higher: 0x83F0 becomes 0x8C4C.
constexpr uint32_t kCompressedSrgbDxt1 = 0x8C4C;
constexpr uint32_t kCompressedSrgbAlphaDxt1 = 0x8C4D;
constexpr uint32_t kCompressedSrgbAlphaDxt3 = 0x8C4E;
constexpr uint32_t kCompressedSrgbAlphaDxt5 = 0x8C4F;
constexpr uint32_t kStencilIndex1 = 0x8D46; // to GL_STENCIL_INDEX16, 0x8D49
constexpr uint32_t kStencilIndex16 = 0x8D49;
constexpr uint32_t kCompressedRedRgtc1 = 0x8DBB;
constexpr uint32_t kCompressedSignedRedRgtc1 = 0x8DBC;

// Texture parameters and level queries.
constexpr uint32_t kNearest = 0x2600;
constexpr uint32_t kLinear = 0x2601;
// In the four mipmap filters bit 0 means linear within a level and bit 1 linear between levels. GL
// accepts them for minification only.
constexpr uint32_t kNearestMipmapNearest = 0x2700;
constexpr uint32_t kLinearMipmapNearest = 0x2701;
constexpr uint32_t kNearestMipmapLinear = 0x2702;
constexpr uint32_t kLinearMipmapLinear = 0x2703;
constexpr uint32_t kClamp = 0x2900;
constexpr uint32_t kRepeat = 0x2901;
constexpr uint32_t kClampToBorder = 0x812D;
constexpr uint32_t kMirroredRepeat = 0x8370;
constexpr uint32_t kCompareRToTexture = 0x884E;
// The low three bits combine less (1), equal (2) and greater (4): kLequal is 3, kNotequal 5 and
// kAlways 7.
constexpr uint32_t kLess = 0x0201;
constexpr uint32_t kEqual = 0x0202;
constexpr uint32_t kLequal = 0x0203;
constexpr uint32_t kGreater = 0x0204;
constexpr uint32_t kNotequal = 0x0205;
constexpr uint32_t kGequal = 0x0206;
constexpr uint32_t kAlways = 0x0207;
constexpr uint32_t kStoragePrivate = 0x85BD; // the texture storage hints
constexpr uint32_t kStorageCached = 0x85BE;
constexpr uint32_t kStorageShared = 0x85BF;
constexpr uint32_t kTextureInternalFormat = 0x1003;
constexpr uint32_t kTextureRedSize = 0x805C; // to GL_TEXTURE_INTENSITY_SIZE, 0x8061
constexpr uint32_t kTextureGreenSize = 0x805D;
constexpr uint32_t kTextureBlueSize = 0x805E;
constexpr uint32_t kTextureAlphaSize = 0x805F;
constexpr uint32_t kTextureLuminanceSize = 0x8060;
constexpr uint32_t kTextureIntensitySize = 0x8061;
constexpr uint32_t kTextureCompressedImageSize = 0x86A0;
constexpr uint32_t kTextureCompressed = 0x86A1;
constexpr uint32_t kTextureDepthSize = 0x884A;
constexpr uint32_t kTextureStencilSize = 0x88F1;
constexpr uint32_t kTextureSharedSize = 0x8C3F;
constexpr uint32_t kTextureLevelWord9 = 0x8CAB;

// Buffers a drawable-surface texture reads.
constexpr uint32_t kFrontRight = 0x401;
constexpr uint32_t kBackLeft = 0x402;
constexpr uint32_t kBackRight = 0x403;
// Names the back buffers as a group, unlike kBackLeft and kBackRight, which name one each.
constexpr uint32_t kBack = 0x405;
// The auxiliary buffers are consecutive, so value - kAux0 is the index: 0x40B gives 2.
constexpr uint32_t kAux0 = 0x409;
constexpr uint32_t kAux1 = 0x40A;
constexpr uint32_t kAux2 = 0x40B;
constexpr uint32_t kAux3 = 0x40C;
} // namespace g575gl
