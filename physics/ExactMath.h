// Inline forms of the foundation's float helpers for the engine's inner loops. Each performs the same
// operations in the same order as the out-of-line helper it stands for (Length2D, SetLength, SideOf,
// TransformBy), so it rounds exactly alike; they only spare the calls.
#pragma once
#include <cmath>

#include "foundation/MathTypes.h"

namespace exactmath {

// Length2D: the sum of the squares, its root taken in double precision and rounded to float.
inline float Length(float x, float y)
{
    const float sum = x * x + y * y;
    return float(std::sqrt(double(sum)));
}

inline float Length(const CVector2& v) { return Length(v.x, v.y); }

// CVector2::SetLength.
inline void SetLength(CVector2& v, float len)
{
    if (len == 0.0f) {
        v.x = v.y = 0.0f;
        return;
    }
    const float l = Length(v) / len;
    if (l == 0.0f) {
        v.x = len;
        v.y = 0.0f;
        return;
    }
    v.x /= l;
    v.y /= l;
}

inline CVector2 Unit(CVector2 v)
{
    SetLength(v, 1.0f);
    return v;
}

// CVector2::Perpendicular on a copy.
inline CVector2 Perpendicular(const CVector2& v) { return { -v.y, v.x }; }

// CLine2::SideOf: whether p lies on the outer (left-hand) side of the line through origin o along d.
inline bool SideOf(float ox, float oy, float dx, float dy, const CVector2& p)
{
    const float wx = p.x - ox, wy = p.y - oy;
    return wx * dy - wy * dx < 0.0f;
}

inline bool SideOf(const CLine2& line, const CVector2& p)
{
    return SideOf(line.m_Origin.x, line.m_Origin.y, line.m_Direction.x, line.m_Direction.y, p);
}

// CVector3::TransformBy: a row vector times the matrix.
inline CVector3 TransformBy(const CVector3& v, const CMatrix3& M)
{
    const auto& m = M.m;
    return { v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0], v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1],
             v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2] };
}

} // namespace exactmath
