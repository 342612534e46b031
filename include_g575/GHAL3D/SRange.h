// SRange.h: GHAL3D::SRange, a closed range of two values of its element type, minimum then
// maximum (the depth range of a viewport).
#pragma once

namespace GHAL3D
{
template <class T> struct SRange
{
    T minimum;
    T maximum;
};
static_assert(sizeof(SRange<float>) == 8, "two floats");
} // namespace GHAL3D
