// SRectangle.h: GHAL3D::SRectangle, a rectangle of four values of its element type in the
// order left, right, top, bottom (x minimum, x maximum, y minimum, y maximum).
#pragma once

namespace GHAL3D
{
template <class T> struct SRectangle
{
    T left;
    T right;
    T top;
    T bottom;
};
static_assert(sizeof(SRectangle<float>) == 16, "four floats");
} // namespace GHAL3D
