// SVector4.h: GHAL3D::SVector4, four values of one type in the order x, y, z, w: shader
// constant registers (floats), channel enables (bools) and the channel selects of a swizzle.
#pragma once

namespace GHAL3D
{
template <class T> struct SVector4
{
    T x;
    T y;
    T z;
    T w;

    constexpr bool operator==(const SVector4& other) const
    {
        return x == other.x && y == other.y && z == other.z && w == other.w;
    }
    constexpr bool operator!=(const SVector4& other) const { return !(*this == other); }
};
} // namespace GHAL3D
