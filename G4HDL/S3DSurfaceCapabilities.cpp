// S3DSurfaceCapabilities.cpp: the surface-capability tables of the three generations, built at
// compile time from the lists of hardware surface-format codes that carry each named bit.
#include "G4HDL/S3DSurfaceCapabilities.h"

namespace G4HDL
{
namespace
{
// Codes first to last (inclusive).
struct SCodeRun
{
    unsigned short First;
    unsigned short Last;
};

// Codes that may be the source format of a vertex element, the same in every generation.
constexpr SCodeRun kVertexElementCodes[] = {
    {0, 5},     {7, 8},     {64, 70},   {128, 135}, {139, 141}, {147, 150}, {192, 192},
    {194, 194}, {196, 196}, {199, 199}, {201, 208}, {211, 211}, {214, 216}, {241, 249},
    {262, 270}, {284, 287}, {320, 323}, {329, 330}, {403, 408}, {412, 415},
};

// Codes the driver writes as colour render targets: the codes its window, framebuffer-object,
// clear and depth-copy render-target formats convert to, and the four codes that the formats
// without alpha (233 to 236) are promoted to when written as a render target, which therefore
// never render themselves.
constexpr SCodeRun kRenderTargetCodes[] = {
    {0, 2},     {6, 6},     {130, 132}, {134, 135}, {143, 143}, {192, 193}, {196, 196},
    {199, 200}, {202, 203}, {206, 207}, {209, 209}, {214, 215}, {256, 256}, {258, 258},
    {260, 260}, {264, 265}, {268, 269}, {282, 282}, {322, 323},
};

// Codes whose channels are floats: 32-bit float vectors of one to four channels (0, 6, 64,
// 133, 216) and the 32-bit float depth formats with stencil (136, 137), 16-bit float vectors
// (132, 143, 208, 270), and the float luminance, intensity and alpha formats (138, 227 to
// 229, 240, 277 to 279).
constexpr SCodeRun kFloatCodes[] = {
    {0, 0},     {6, 6},     {64, 64},   {132, 133}, {136, 138}, {143, 143},
    {208, 208}, {216, 216}, {227, 229}, {240, 240}, {270, 270}, {277, 279},
};

// Differences of the second generation: byte 0 bit 5 on 128, 204 and 266; byte 0 bit 3 on
// 320; byte 0 bits 0 and 1 and byte 1 bit 0 on 280; codes 331, 332, 384 and 388 are new.
constexpr unsigned short kGen4_5Byte0Bit5Codes[] = {0x080, 0x0CC, 0x10A};
constexpr unsigned short kGen4_5Byte0Bit3Codes[] = {0x140};
constexpr unsigned short kGen4_5Byte0Bits01Byte1Bit0Codes[] = {0x118};
constexpr unsigned short kGen4_5NewCodes[] = {0x14B, 0x14C, 0x180, 0x184};

// Differences of Gen5_75 over the second generation: byte 0 bit 1 on the codes below; code
// 411 is new.
constexpr SCodeRun kGen5_75Byte0Bit1Codes[] = {
    {0x000, 0x000}, {0x006, 0x006}, {0x040, 0x040}, {0x085, 0x085}, {0x088, 0x088},
    {0x08A, 0x08A}, {0x090, 0x092}, {0x0D8, 0x0D9}, {0x0E0, 0x0E5},
};
constexpr unsigned short kGen5_75NewCodes[] = {0x19B};

enum GENERATION : unsigned int
{
    GEN4_0,
    GEN4_5,
    GEN5_75,
};

template <size_t N>
constexpr void SetRuns(S3DSurfaceCapabilities& caps, const SCodeRun (&runs)[N],
                       SSurfaceCapabilityBit bit)
{
    for (size_t r = 0; r < N; ++r)
    {
        for (unsigned int code = runs[r].First; code <= runs[r].Last; ++code)
        {
            caps.Record[code][bit.Byte] |= bit.Mask;
        }
    }
}

template <size_t N>
constexpr void SetCodes(S3DSurfaceCapabilities& caps, const unsigned short (&codes)[N],
                        SSurfaceCapabilityBit bit)
{
    for (size_t i = 0; i < N; ++i)
    {
        caps.Record[codes[i]][bit.Byte] |= bit.Mask;
    }
}

template <size_t N>
constexpr void ClearCodes(S3DSurfaceCapabilities& caps, const unsigned short (&codes)[N])
{
    for (size_t i = 0; i < N; ++i)
    {
        caps.Record[codes[i]][0] = 0;
        caps.Record[codes[i]][1] = 0;
        caps.Record[codes[i]][2] = 0;
    }
}

constexpr S3DSurfaceCapabilities BuildSurfaceCaps(GENERATION generation)
{
    S3DSurfaceCapabilities caps{};
    SetRuns(caps, kVertexElementCodes, SURFACECAPS_VERTEX_ELEMENT);
    SetRuns(caps, kRenderTargetCodes, SURFACECAPS_RENDER_TARGET);
    SetRuns(caps, kFloatCodes, SURFACECAPS_FLOAT_ALPHA_TEST);
    if (generation >= GEN4_5)
    {
        SetCodes(caps, kGen4_5Byte0Bit5Codes, {0, 0x20});
        SetCodes(caps, kGen4_5Byte0Bit3Codes, {0, 0x08});
        SetCodes(caps, kGen4_5Byte0Bits01Byte1Bit0Codes, {0, 0x03});
        SetCodes(caps, kGen4_5Byte0Bits01Byte1Bit0Codes, {1, 0x01});
    }
    else
    {
        ClearCodes(caps, kGen4_5NewCodes);
    }
    if (generation >= GEN5_75)
    {
        SetRuns(caps, kGen5_75Byte0Bit1Codes, {0, 0x02});
    }
    else
    {
        ClearCodes(caps, kGen5_75NewCodes);
    }
    return caps;
}
} // namespace

constexpr S3DSurfaceCapabilities g_cGen4_0SurfaceCaps = BuildSurfaceCaps(GEN4_0);
constexpr S3DSurfaceCapabilities g_cGen4_5SurfaceCaps = BuildSurfaceCaps(GEN4_5);
constexpr S3DSurfaceCapabilities g_cGen5_75SurfaceCaps = BuildSurfaceCaps(GEN5_75);
} // namespace G4HDL
