// S3DIzTable.h: G4HDL::S3DIzTable, the early-depth (IZ) configuration table, the one constant
// table all generations share, and the getters of its bit fields.
//
// One byte per configuration index (0 to 127; the state processors compose the index from
// the depth, stencil and pixel-shader state): bits 1:0 the IZ mode (0 promoted, 1
// non-promoted, 2 and 3 neither), bit 2 source depth present, bit 3 source depth to render
// target, bit 4 destination depth present, bit 5 destination stencil present.
#pragma once

#include <cstdint>

namespace G4HDL
{
constexpr unsigned int IZ_TABLE_SIZE = 128;

enum IZ_MODE : unsigned int
{
    IZ_MODE_PROMOTED = 0,
    IZ_MODE_NON_PROMOTED = 1,
};

struct S3DIzTable
{
    uint8_t Entry[IZ_TABLE_SIZE];
};
static_assert(sizeof(S3DIzTable) == 128, "one byte per configuration index");

extern const S3DIzTable g_cGen4IZTable;

// Copies g_cGen4IZTable into the table (a null table is skipped); the global data is not
// needed and may be null.
void InitializeIZTable(const void* globalData, S3DIzTable* table);

// The fields of entry index. An index past the table reads as an all-zero entry, which is
// mode 0 (promoted) with no presence bit: the composed index has seven bits, so only a
// caller's fault reaches past it.
inline uint8_t GetIZTableEntry(const S3DIzTable& table, unsigned int index)
{
    return index < IZ_TABLE_SIZE ? table.Entry[index] : 0;
}
inline unsigned int GetIZTableIzMode(const S3DIzTable& table, unsigned int index)
{
    return GetIZTableEntry(table, index) & 0x3;
}
inline bool GetIZTableIzModeIsPromoted(const S3DIzTable& table, unsigned int index)
{
    return GetIZTableIzMode(table, index) == IZ_MODE_PROMOTED;
}
inline bool GetIZTableIzModeIsNonPromoted(const S3DIzTable& table, unsigned int index)
{
    return GetIZTableIzMode(table, index) == IZ_MODE_NON_PROMOTED;
}
inline bool GetIZTableSourceDepthPresent(const S3DIzTable& table, unsigned int index)
{
    return (GetIZTableEntry(table, index) & 0x04) != 0;
}
inline bool GetIZTableSourceDepthToRenderTarget(const S3DIzTable& table, unsigned int index)
{
    return (GetIZTableEntry(table, index) & 0x08) != 0;
}
inline bool GetIZTableDestinationDepthPresent(const S3DIzTable& table, unsigned int index)
{
    return (GetIZTableEntry(table, index) & 0x10) != 0;
}
inline bool GetIZTableDestinationStencilPresent(const S3DIzTable& table, unsigned int index)
{
    return (GetIZTableEntry(table, index) & 0x20) != 0;
}
} // namespace G4HDL
