// ConvertGeometryType.h: GHAL3D::g_cConvertGeometryType, the geometry class of every
// primitive topology (0 points, 1 lines, 2 triangles, 3 quads and rectangles), read by the
// clipper kernel program and by the state processors' derivations.
//
// The table has one row per topology value 0 to 21; the 5-bit topology fields of the keys can
// also hold 22 to 31, which stand for no primitive: ConvertGeometryType gives them class 3,
// the class no kernel supports, instead of reading past the table.
#pragma once

namespace GHAL3D
{
enum GEOMETRY_CLASS : unsigned int
{
    GEOMETRY_CLASS_POINT = 0,
    GEOMETRY_CLASS_LINE = 1,
    GEOMETRY_CLASS_TRIANGLE = 2,
    GEOMETRY_CLASS_OTHER = 3,
};

inline constexpr unsigned int GEOMETRY_TYPE_TOPOLOGY_COUNT = 22;

// Indexed by PRIMITIVE_TOPOLOGY_TYPE.
inline constexpr GEOMETRY_CLASS g_cConvertGeometryType[GEOMETRY_TYPE_TOPOLOGY_COUNT] = {
    GEOMETRY_CLASS_POINT,    // 0 point list
    GEOMETRY_CLASS_POINT,    // 1 point list, back-facing
    GEOMETRY_CLASS_LINE,     // 2 line list
    GEOMETRY_CLASS_LINE,     // 3 line list with adjacency
    GEOMETRY_CLASS_LINE,     // 4 line strip
    GEOMETRY_CLASS_LINE,     // 5 line strip, continued
    GEOMETRY_CLASS_LINE,     // 6 line strip, back-facing
    GEOMETRY_CLASS_LINE,     // 7 line strip, continued, back-facing
    GEOMETRY_CLASS_LINE,     // 8 line strip with adjacency
    GEOMETRY_CLASS_LINE,     // 9 line loop
    GEOMETRY_CLASS_TRIANGLE, // 10 triangle list
    GEOMETRY_CLASS_TRIANGLE, // 11 triangle list with adjacency
    GEOMETRY_CLASS_TRIANGLE, // 12 triangle strip
    GEOMETRY_CLASS_TRIANGLE, // 13 triangle strip with adjacency
    GEOMETRY_CLASS_TRIANGLE, // 14 triangle strip, reversed
    GEOMETRY_CLASS_TRIANGLE, // 15 triangle fan
    GEOMETRY_CLASS_TRIANGLE, // 16 triangle fan without stipple
    GEOMETRY_CLASS_OTHER,    // 17 quad list
    GEOMETRY_CLASS_OTHER,    // 18 quad strip
    GEOMETRY_CLASS_TRIANGLE, // 19 polygon
    GEOMETRY_CLASS_OTHER,    // 20 rectangle list
    GEOMETRY_CLASS_OTHER,    // 21 rectangle list
};

// The table's row for the topology; class 3 for a value without a row.
constexpr GEOMETRY_CLASS ConvertGeometryType(unsigned int topology)
{
    return topology < GEOMETRY_TYPE_TOPOLOGY_COUNT ? g_cConvertGeometryType[topology]
                                                   : GEOMETRY_CLASS_OTHER;
}
} // namespace GHAL3D
