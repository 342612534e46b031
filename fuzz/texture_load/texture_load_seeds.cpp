// texture_load_seeds.cpp: writes the seed inputs of the texture_load target: records made with
// the stand-in host's texture record builder (2D, cube, 3D, borders, block-compressed, the
// X-tiled float type, rectangle textures with each storage hint), each after an input head.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Host/HostTexture.h"
#include "fuzz/SeedFile.h"
#include "fuzz/texture_load/TextureLoadInput.h"

using PlatformHost::HostTexture;

namespace
{
// One row of kSeeds. Rows are filled by position, so moving or inserting a field means changing
// every row with it.
struct Seed
{
    const char* name;
    uint32_t faces;
    uint16_t target;
    uint16_t internalFormat, format, type;
    uint16_t width, height, depth;
    // Length of the mip chain. Halving a width of 33 gives 33, 16, 8, 4, 2 and 1, hence 6 levels
    // for 33 x 17; the border and rectangle rows keep a single level.
    uint8_t levels;
    uint8_t border;
    uint16_t storageHint;
    // The target keeps only the low 6 bits, so the useful range is 0 to 63.
    uint8_t pixelOffset;
    uint8_t modifyFlags;
};

// A type of 0 marks block-compressed pixels, which the target sizes in 4 x 4 blocks.
// dxt1_from_bytes has the internal format of dxt1 but a nonzero type, so its host pixels are sized
// by rows instead.
const Seed kSeeds[] = {
    {"2d_rgba8", 1, 3, 0x8058, 0x80E1, 0x8367, 100, 60, 1, 7, 0, 0x85BD, 0, 4},
    {"2d_rgba_bytes", 1, 3, 0x8058, 0x1908, 0x1401, 33, 17, 1, 6, 0, 0x85BD, 0, 2},
    {"2d_rgba32f", 1, 3, 0x8814, 0x1908, 0x1406, 20, 12, 1, 5, 0, 0x85BD, 0, 1},
    {"2d_alpha", 1, 3, 0x1906, 0x1906, 0x1401, 64, 64, 1, 7, 0, 0x85BD, 0, 4},
    {"2d_border", 1, 3, 0x8058, 0x80E1, 0x8367, 16, 8, 1, 1, 1, 0x85BD, 0, 4},
    {"cube", 6, 0, 0x8058, 0x80E1, 0x8367, 16, 16, 1, 5, 0, 0x85BD, 0, 4},
    {"3d", 1, 1, 0x8058, 0x80E1, 0x8367, 16, 16, 4, 5, 0, 0x85BD, 0, 4},
    {"3d_border", 1, 1, 0x8058, 0x1908, 0x1401, 8, 4, 8, 1, 1, 0x85BD, 0, 4},
    {"dxt1", 1, 3, 0x83F1, 0x83F1, 0, 16, 16, 1, 5, 0, 0x85BD, 0, 4},
    {"dxt5_cube", 6, 0, 0x83F3, 0x83F3, 0, 8, 8, 1, 4, 0, 0x85BD, 0, 4},
    {"dxt1_from_bytes", 1, 3, 0x83F1, 0x1908, 0x1401, 8, 8, 1, 4, 0, 0x85BD, 0, 3},
    {"rect_shared", 1, 2, 0x8058, 0x80E1, 0x8367, 16, 4, 1, 1, 0, 0x85BF, 0, 1},
    {"rect_cached", 1, 2, 0x8058, 0x80E1, 0x8367, 16, 4, 1, 1, 0, 0x85BE, 32, 1},
    {"rect_unaligned", 1, 2, 0x8058, 0x80E1, 0x8367, 16, 4, 1, 1, 0, 0x85BF, 4, 1},
    {"depth", 1, 3, 0x81A6, 0x1902, 0x1405, 8, 8, 1, 4, 0, 0x85BD, 0, 4},
};

bool Write(const std::string& folder, const Seed& s)
{
    HostTexture host(s.faces, s.target);
    host.Format(s.internalFormat, s.format, s.type).Chain(s.width, s.height, s.depth, s.levels);
    host.Record()->storageHint = s.storageHint;
    // The border goes on after the chain is laid out, the same 2 * border for each level: 16 x 8
    // with border 1 becomes 18 x 10.
    if (s.border != 0)
    {
        for (uint32_t f = 0; f < host.Faces(); ++f)
        {
            for (uint32_t l = 0; l < s.levels; ++l)
            {
                GLDHostTextureLevelRec& level = host.Level(f, l);
                level.border = s.border;
                level.width = static_cast<uint16_t>(level.width + 2 * s.border);
                level.height = static_cast<uint16_t>(level.height + 2 * s.border);
                // Depth grows only for volumes: 3d_border goes from 8 x 4 x 8 to 10 x 6 x 10,
                // while 2d_border keeps depth 1.
                if (s.depth > 1)
                {
                    level.depth = static_cast<uint16_t>(level.depth + 2 * s.border);
                }
            }
        }
    }
    // Zeroing the head leaves modifyFace at 0 and the unused bytes fixed, so repeated runs write
    // the same head.
    gfxfuzz::TextureLoadHead head = {};
    head.pixelOffset = s.pixelOffset;
    head.modifyFlags = s.modifyFlags;
    head.modifyLevel = 1;
    // The target cuts the input at the head's size and reads the rest as the record. Pixel
    // pointers inside the record have no effect, since the target gives the levels buffers of its
    // own.
    std::vector<uint8_t> bytes(sizeof(head) + host.Bytes());
    std::memcpy(bytes.data(), &head, sizeof(head));
    std::memcpy(bytes.data() + sizeof(head), host.Record(), host.Bytes());
    return gfxfuzz::WriteSeed(folder, s.name, bytes.data(), bytes.size());
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: texture_load_seeds <folder>\n");
        return 2;
    }
    for (const Seed& seed : kSeeds)
    {
        // The first failure ends the run; seeds already written stay in the folder.
        if (!Write(argv[1], seed))
        {
            return 1;
        }
    }
    return 0;
}
