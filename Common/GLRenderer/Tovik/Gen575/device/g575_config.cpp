// g575_config.cpp: the host configuration record and the mode-set size functions.
//
// The record is the host's: every field is written at its byte offset, little-endian, and
// bytes not listed here are left as the host had them.
#include "Common/GLRenderer/Tovik/Gen575/device/g575_config.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace
{
// Fills the host's configuration record from three sources: fixed limits, words of the capability
// record, and component sizes decoded from the pixel format's mode sets. glrSetConfigData hands
// over to g575SetConfigData, which checks the pointers and takes a snapshot of the capabilities;
// g575FillConfigData then writes the fields through a ConfigWriter, which borrows the record's
// bytes and must not outlive them. The sizes come from constant tables searched from the top, so
// row order decides when a set holds several modes.
class ConfigWriter
{
public:
    explicit ConfigWriter(GLDHostConfigRec& config) : m_bytes(config.bytes) {}

    void U8(size_t offset, uint32_t value) { m_bytes[offset] = static_cast<uint8_t>(value); }
    // The cast both cuts the value to 16 bits and selects the two-byte Put; passing the uint32_t
    // on would also overwrite the two bytes behind the field.
    void U16(size_t offset, uint32_t value) { Put(offset, static_cast<uint16_t>(value)); }
    void U32(size_t offset, uint32_t value) { Put(offset, value); }
    void F32(size_t offset, float value) { Put(offset, value); }
    // Unlike the other writers this one depends on the old contents: bits the host has set stay
    // set, so it can add bits but not clear them.
    void Or32(size_t offset, uint32_t bits)
    {
        uint32_t word = 0;
        std::memcpy(&word, m_bytes + offset, sizeof(word));
        Put(offset, word | bits);
    }

private:
    template <class T> void Put(size_t offset, T value)
    {
        static_assert(sizeof(T) <= 4, "");
        std::memcpy(m_bytes + offset, &value, sizeof(value));
    }

    uint8_t* m_bytes;
};

// One colour-format group of glrColorSizes: any of its bits selects its red, green, blue.
struct ColorGroup
{
    uint32_t bits;
    uint16_t red, green, blue;
};

// No bit belongs to two rows, but a set may hold bits of several, and then the upper row wins:
// 0x4040 meets 0x1C0 before 0x1C000 and gives 4, 4, 4.
const ColorGroup kColorGroups[] = {
    {0x3C, 3, 3, 2},        {0x1C0, 4, 4, 4},        {0xE00, 5, 5, 5},
    {0x3000, 5, 6, 5},      {0x1C000, 8, 8, 8},      {0xE0000, 10, 10, 10},
    {0x300000, 12, 12, 12}, {0x2C00000, 16, 16, 16}, {0x8000000, 32, 32, 32},
};

// One entry of a first-match size table.
struct SizeEntry
{
    uint32_t bits;
    uint32_t size;
};

// Alpha has its own masks because modes of one colour group differ in it: 0x4000 and 0x8000 both
// give 8, 8, 8, but only 0x8000 is in 0x9A928, so the first has alpha 0 and the second alpha 8.
const SizeEntry kAlphaSizes[] = {
    {0x400, 1},     {0x40000, 2},    {0x80, 4},       {0x9A928, 8},
    {0x200000, 12}, {0x2800000, 16}, {0x8000000, 32},
};

// Largest size first, so a set with several bits reports its deepest mode: 0xC00 gives 24, not 16.
const SizeEntry kDepthSizes[] = {{0x1000, 32}, {0x800, 24}, {0x400, 16}, {0x80, 8}};

template <size_t N> uint32_t FirstMatch(const SizeEntry (&table)[N], uint32_t modes)
{
    for (const SizeEntry& entry : table)
    {
        if ((modes & entry.bits) != 0)
        {
            return entry.size;
        }
    }
    return 0;
}
} // namespace

extern "C" uint32_t glrAlphaSize(uint32_t modes)
{
    return FirstMatch(kAlphaSizes, modes);
}

extern "C" uint32_t glrDepthSize(uint32_t modes)
{
    return FirstMatch(kDepthSizes, modes);
}

extern "C" uint32_t glrColorSizes(uint32_t modes, uint16_t sizes[5])
{
    if (sizes == nullptr)
    {
        return 0;
    }
    // Cleared before the search, so a set without a match leaves zeroes and sizes[4] is 0 on both
    // outcomes. g575FillConfigData relies on this: it passes uninitialised arrays and ignores the
    // result.
    for (int i = 0; i < 5; ++i)
    {
        sizes[i] = 0;
    }
    for (const ColorGroup& group : kColorGroups)
    {
        if ((modes & group.bits) != 0)
        {
            sizes[0] = group.red;
            sizes[1] = group.green;
            sizes[2] = group.blue;
            // Alpha is looked up in the whole set, not in the matched group: 0x8040 gives 4, 4, 4
            // from bit 0x40 and alpha 8 from bit 0x8000.
            sizes[3] = static_cast<uint16_t>(glrAlphaSize(modes));
            return 1;
        }
    }
    return 0;
}

void g575FillConfigData(GLDHostConfigRec& config, const GLDPixelFormatRec& format,
                        const GHAL3D::SStateProcessorCaps& caps, uint32_t chipConfiguration)
{
    using GHAL3D::CapsWord;
    ConfigWriter w(config);
    uint16_t color[5];
    uint16_t accum[5];
    glrColorSizes(format.colorModes, color);
    glrColorSizes(format.accumModes, accum);

    w.U32(0, 10);
    w.U32(8, CapsWord(caps, GHAL3D::kCapsWord49));
    w.U32(12, CapsWord(caps, GHAL3D::kCapsWord4D));
    w.U32(16, 2);
    w.U32(20, 2);
    w.U8(24, 4);
    w.U8(25, 8);
    w.U8(26, 8);
    w.U8(27, 0);
    w.U8(28, 21);
    w.U16(30, 22);
    // This mask spans bits 2 to 29, more than kColorGroups lists: 0x1000000 sets bytes 44 and 47
    // although its colour sizes are all 0.
    w.U8(44, (format.colorModes & 0x3FFFFFFCu) != 0);
    w.U8(45, (format.bufferModes >> 3) & 1);
    w.U8(46, (format.bufferModes >> 1) & 1);
    w.U8(47, (format.colorModes & 0x3F000000u) != 0);
    w.U8(48, (format.kindFlags >> 11) & 1);
    w.U8(49, color[0] == 8);
    w.U8(50, 0);
    w.U8(51, format.auxBuffers);
    for (int i = 0; i < 4; ++i)
    {
        w.U8(52 + i, color[i]);
        w.U8(56 + i, accum[i]);
    }
    w.U8(60, glrDepthSize(format.depthModes));
    w.U8(61, glrDepthSize(format.stencilModes));
    w.U8(62, format.sampleBuffers);
    w.U8(63, format.samples);
    w.U32(64, CapsWord(caps, GHAL3D::kCapsWordB1));
    w.U32(68, CapsWord(caps, GHAL3D::kCapsWordB5));
    w.F32(72, 0.125f);
    w.U32(76, CapsWord(caps, GHAL3D::kCapsWordA9));
    w.U32(80, CapsWord(caps, GHAL3D::kCapsWordAD));
    w.F32(84, 0.5f);
    // Software vertex processing: the record says so; the notice is the initial render
    // state's, printed once per context.
    w.U8(88, std::getenv("__GL_SW_TCL") != nullptr ? 0 : 1);
    for (size_t offset : {89, 90, 91, 95})
    {
        w.U8(offset, 1);
    }
    // Inverted: bit 7 of the chip configuration being set writes 0.
    w.U8(97, (chipConfiguration & 0x80u) != 0 ? 0 : 1);
    w.U32(104, 2048);
    w.U32(108, 0);
    w.U32(112, 4);
    w.U32(124, 128);
    w.U32(128, 128);
    w.U32(132, 32);
    w.F32(136, static_cast<float>(CapsWord(caps, GHAL3D::kCapsWord35)));
    w.F32(140, 16.0f);
    w.U16(144, 8);
    w.U16(146, 16);
    w.U16(148, 0);
    w.U16(150, 8);
    w.U16(152, CapsWord(caps, GHAL3D::kCapsWord49));
    w.U16(156, CapsWord(caps, GHAL3D::kCapsWord55));
    w.U16(158, CapsWord(caps, GHAL3D::kCapsWord49));
    w.U16(160, CapsWord(caps, GHAL3D::kCapsWord61));
    w.U8(162, 4);
    // The four S3TC compressed formats.
    w.U16(164, 0x83F0);
    w.U16(166, 0x83F1);
    w.U16(168, 0x83F2);
    w.U16(170, 0x83F3);
    w.U32(196, CapsWord(caps, GHAL3D::kCapsWord49));
    // Two records of {u32, u16, u16, u32, u16, u32}, each field at its natural alignment.
    for (const auto& record : {std::pair<size_t, uint32_t>{200, 100}, {248, 1024}})
    {
        // Each record takes 20 bytes, so these cover 200 to 219 and 248 to 267. Bytes 14 and 15 of
        // each are alignment padding and are not written.
        const size_t at = record.first;
        w.U32(at, 0x4000);
        w.U16(at + 4, 18);
        w.U16(at + 6, 0x200);
        w.U32(at + 8, record.second);
        w.U16(at + 12, 0);
        w.U32(at + 16, 0);
    }
    w.U32(272, 0x4000);
    w.U32(276, 0x4000);
    w.U32(280, 0x4000);
    w.U16(284, 0);
    w.U16(286, 0);
    w.U32(288, 0);
    w.U16(292, 4096);
    w.U16(300, 1);
    w.U32(304, 4096);
    w.U32(308, 64);
    const uint32_t run316[] = {16, 64, 4096, 1024, 4096};
    for (size_t i = 0; i < 5; ++i)
    {
        w.U32(316 + 4 * i, run316[i]);
    }
    w.U32(352, 64);
    const uint32_t run360[] = {16, 32, 64, 32, 32};
    for (size_t i = 0; i < 5; ++i)
    {
        w.U32(360 + 4 * i, run360[i]);
    }
    w.Or32(408, 0x2FFBEFEu);
    w.Or32(412, 0xE8BBFFFBu);
    w.Or32(416, 0x31800DFu);
}

void g575SetConfigData(GLDContextRec* ctx, GLDHostConfigRec* hostConfig,
                       const GLDPixelFormatRec* pixelFormat)
{
    if (ctx == nullptr || hostConfig == nullptr || pixelFormat == nullptr)
    {
        return;
    }
    // The capability record is copied whole first; without a state processor it reads as
    // zeroes.
    GHAL3D::SStateProcessorCaps caps;
    // With no state processor the fields taken from capabilities become 0, while the fixed limits
    // and pixel-format fields are still written.
    std::memset(&caps, 0, sizeof(caps));
    if (ctx->stateCaps != nullptr)
    {
        std::memcpy(&caps, ctx->stateCaps, sizeof(caps));
    }
    g575FillConfigData(*hostConfig, *pixelFormat, caps, ctx->chipConfiguration);
}

extern "C" void glrSetConfigData(GLDContextRec* ctx, GLDHostConfigRec* hostConfig,
                                 const GLDPixelFormatRec* pixelFormat)
{
    g575SetConfigData(ctx, hostConfig, pixelFormat);
}
