/*
 * Implements the longer operations on the float value types: lengths, signed angles, rectangle
 * tests, transforms and lines. The length functions sum squares in float and take the root through
 * Sqrt; SetLength and Normalize build on them. Lines use SetLength to get a unit direction and the
 * cross product to tell sides.
 */
#include "foundation/MathTypes.h"

#include <cmath>

float Sqrt(float f) { return float(std::sqrt(double(f))); }

float Length2D(float x, float y)
{
    const float sum = Square(x) + Square(y);
    return Sqrt(sum);
}

float Length3(float x, float y, float z)
{
    float sum = Square(x) + Square(y);
    sum = sum + Square(z);
    return Sqrt(sum);
}

float Vector3Length(const CVector3& v) { return Length3(v.x, v.y, v.z); }

void CVector2::SetLength(float len)
{
    if (len == 0.0f) {
        x = y = 0.0f;
        return;
    }
    const float l = Length() / len;
    // A zero vector has no direction, so it becomes (len, 0). Otherwise (3, 4) brought to length
    // 10 gives l = 0.5 and the result (6, 8).
    if (l == 0.0f) {
        x = len;
        y = 0.0f;
        return;
    }
    x /= l;
    y /= l;
}

float CVector2::AngleTo(const CVector2& other) const
{
    // Vectors pointing the same way are 0 apart, though the dot of their unit copies may round below 1.
    // The products of two floats are exact in double, so the cross product below is 0 only for
    // parallel vectors.
    const double exactCross = double(x) * double(other.y) - double(y) * double(other.x);
    const double exactDot = double(x) * double(other.x) + double(y) * double(other.y);
    if (exactCross == 0.0 && exactDot > 0.0)
        return -0.0f;
    CVector2 a = *this, b = other;
    a.SetLength(1.0f);
    b.SetLength(1.0f);
    // Unit vectors in float can give a dot slightly beyond 1; arccos of that would be NaN.
    const float dot = Clamp(a.Dot(b), -1.0f, 1.0f);
    const float angle = std::acos(dot);
    // The angle is negative when b lies counter-clockwise from a (y up): from (1, 0) to (0, 1) it
    // is -pi/2. Exactly opposite vectors have cross 0 and give -pi.
    return IsNonNegative(a.Cross(b)) ? -angle : angle;
}

float CVector2::Angle() const { return AngleTo({ 1.0f, 0.0f }); }

bool CVector2::IsInRect(const CVector4& r) const { return r.x <= x && x <= r.z && r.y <= y && y <= r.w; }

void CVector2::ClampToRect(const CVector4& r)
{
    // Here r.z and r.w are a width and a height added to the corner, whereas IsInRect takes them
    // as edges.
    x = Clamp(x, r.x, r.x + r.z);
    y = Clamp(y, r.y, r.y + r.w);
}

CVector3 CVector3::TransformBy(const CMatrix3& M) const
{
    const auto& m = M.m;
    // The vector is a row on the left: (1, 0, 1) through a quarter turn and a move by (5, 0)
    // becomes (5, 1, 1).
    return { x * m[0][0] + y * m[1][0] + z * m[2][0], x * m[0][1] + y * m[1][1] + z * m[2][1],
             x * m[0][2] + y * m[1][2] + z * m[2][2] };
}

void CVector4::ExtendByPoint(const CVector2& p)
{
    // The y axis points up here: y is the largest value and w the smallest.
    if (p.x < x)
        x = p.x;
    if (p.y > y)
        y = p.y;
    if (p.x > z)
        z = p.x;
    if (p.y < w)
        w = p.y;
}

float CVector4::Length() const
{
    float sum = Square(x) + Square(y);
    sum = sum + Square(z);
    sum = sum + Square(w);
    return Sqrt(sum);
}

// The length must not be zero, since 0 / 0 would turn the components into NaN.
void CVector4::Normalize(float value) { *this /= Length() / value; }

CMatrix3 MakeTransform2D(float x, float y, float a)
{
    const float c = std::cos(a), s = std::sin(a);
    return { c, s, 0.0f, -s, c, 0.0f, x, y, 1.0f };
}

CLine2 CLine2::FromTo(const CVector2& from, const CVector2& to)
{
    CVector2 d = to - from;
    d.SetLength(1.0f);
    CLine2 line;
    line.m_Origin = { from, 1.0f };
    line.m_Direction = { d, 0.0f };
    return line;
}

CLine2 CLine2::FromPointDirection(const CVector2& point, const CVector2& direction)
{
    CLine2 line;
    line.m_Origin = { point, 1.0f };
    line.m_Direction = { direction, 0.0f };
    return line;
}

// For a line from (0, 0) along (1, 0), the point (0, 1) gives cross -1 and so true. Points on the
// line give false.
bool CLine2::SideOf(const CVector2& p) const { return IsNegative((p - Origin()).Cross(Direction())); }

void CLine2::Offset(const CVector2& v)
{
    // v.y moves along the direction and v.x to its clockwise side, so with direction (0, 1) the
    // offset (2, 3) moves the origin by exactly (2, 3). A direction that is not of length 1 scales
    // both steps.
    CVector2 side = Direction();
    side.PerpendicularCW();
    const CVector2 along = Direction() * v.y;
    const CVector2 across = side * v.x;
    const CVector2 moved = Origin() + (along + across);
    m_Origin.x = moved.x;
    m_Origin.y = moved.y;
}

CVector3 ColorFromRGB(uint32_t packed)
{
    // Dividing by 256 keeps results below 1: 0xFF becomes 0.99609375 and 0x80 becomes 0.5.
    return { float((packed >> 16) & 0xFF) / 256.0f, float((packed >> 8) & 0xFF) / 256.0f, float(packed & 0xFF) / 256.0f };
}
