// Small float value types: 2D and homogeneous vectors, rectangles and colours, integer pairs, lines and
// the 3x3 row-vector matrix. Plain values, no checks; every stored result is a 32-bit float.
#pragma once
#include <cstdint>

// Declared early because CVector3 takes the matrix by reference before its definition below.
struct CMatrix3;

// Square, root and length helpers.
inline float Square(float f) { return f * f; }
float Sqrt(float f); // computed in double precision, rounded to float
float Length2D(float x, float y);
float Length3(float x, float y, float z);
// NaN is neither negative nor non-negative, as both comparisons fail; -0.0f counts as
// non-negative.
inline bool IsNegative(float f) { return f < 0.0f; }
inline bool IsNonNegative(float f) { return f >= 0.0f; }

// Returns a reference to the larger argument itself, so the caller can assign through it. On a tie
// it is b.
template <class T>
T& MaxRef(T& a, T& b) { return a > b ? a : b; }
// This overload also accepts temporaries; the returned reference must then not be kept beyond the
// full expression.
template <class T>
const T& MaxRef(const T& a, const T& b) { return a > b ? a : b; }
template <class T>
T& MinRef(T& a, T& b) { return a < b ? a : b; }
template <class T>
const T& MinRef(const T& a, const T& b) { return a < b ? a : b; }

// Expects low <= high. The lower bound is tested first, so with crossed bounds a value below low
// still gives low. NaN fails both tests and comes back unchanged.
template <class T>
T Clamp(T v, T low, T high) { return v < low ? low : (v > high ? high : v); }

struct CVector4;

// Two packed floats: the serializer copies the 8 bytes as they are, so a new field or a virtual
// method would change the file layout and fail the size check in Serializer.h.
struct CVector2 {
    float x = 0.0f, y = 0.0f;

    constexpr CVector2() = default;
    constexpr CVector2(float x_, float y_) : x(x_), y(y_) {}

    CVector2 operator+(const CVector2& o) const { return { x + o.x, y + o.y }; }
    CVector2 operator-(const CVector2& o) const { return { x - o.x, y - o.y }; }
    CVector2 operator*(float s) const { return { x * s, y * s }; }
    CVector2 operator/(float s) const { return { x / s, y / s }; }
    CVector2& operator+=(const CVector2& o) { x += o.x; y += o.y; return *this; }
    CVector2& operator-=(const CVector2& o) { x -= o.x; y -= o.y; return *this; }
    // The scalar is taken by value, so v *= v.x scales both components by the old x.
    CVector2& operator*=(float s) { x *= s; y *= s; return *this; }
    CVector2& operator/=(float s) { x /= s; y /= s; return *this; }
    // Exact comparison without tolerance: values that differ only by rounding are unequal, and NaN
    // never equals itself.
    bool operator==(const CVector2& o) const { return x == o.x && y == o.y; }

    float Dot(const CVector2& o) const { return x * o.x + y * o.y; }
    // Positive when o lies counter-clockwise from this vector with y up: (1, 0) cross (0, 1) is 1.
    // Zero means parallel, or that one vector is zero.
    float Cross(const CVector2& o) const { return x * o.y - y * o.x; }
    // A quarter turn counter-clockwise in place: (1, 0) becomes (0, 1). The old x is saved because
    // it is overwritten before y needs it.
    void Perpendicular() { const float t = x; x = -y; y = t; }
    // The opposite quarter turn: (1, 0) becomes (0, -1).
    void PerpendicularCW() { const float t = x; x = y; y = -t; }
    float Length() const { return Length2D(x, y); }
    void SetLength(float len);
    float AngleTo(const CVector2& other) const;
    float Angle() const;
    bool IsInRect(const CVector4& rect) const;
    void ClampToRect(const CVector4& rect);
};

constexpr CVector2 Vector2Zero() { return { 0.0f, 0.0f }; }
constexpr CVector2 Vector2FromScalar(float s) { return { s, s }; }

struct CVector3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;

    constexpr CVector3() = default;
    constexpr CVector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    // With z_ = 1 the result is a point, which a transform's last row moves; with z_ = 0 it is a
    // direction, which is turned but not moved.
    constexpr CVector3(const CVector2& v, float z_) : x(v.x), y(v.y), z(z_) {}

    void Fill(float s) { x = y = z = s; }
    void CopyTo(CVector3& other) const { other = *this; }
    CVector3 operator-(const CVector3& o) const { return { x - o.x, y - o.y, z - o.z }; }
    CVector3 operator*(float s) const { return { x * s, y * s, z * s }; }
    CVector3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    bool operator==(const CVector3& o) const { return x == o.x && y == o.y && z == o.z; }
    CVector3 TransformBy(const CMatrix3& m) const;
    // TransformBy builds the whole result before the assignment, so no component is computed from
    // an already changed one.
    void TransformInPlace(const CMatrix3& m) { *this = TransformBy(m); }
    // Drops z without dividing by it, which suits points whose z is 1.
    CVector2 XY() const { return { x, y }; }
};

constexpr CVector3 Vector3Zero() { return { 0.0f, 0.0f, 0.0f }; }
float Vector3Length(const CVector3& v);
inline void Copy3(CVector3& dst, const CVector3& src) { dst = src; }

// A rectangle (x left, y top, z right, w bottom) or a colour (r, g, b, a).
struct CVector4 {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;

    constexpr CVector4() = default;
    constexpr CVector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    // The corners are stored as given, not sorted: p1 supplies left and top, p2 right and bottom.
    constexpr CVector4(const CVector2& p1, const CVector2& p2) : x(p1.x), y(p1.y), z(p2.x), w(p2.y) {}

    void Set4(float x_, float y_, float z_, float w_) { x = x_; y = y_; z = z_; w = w_; }
    void Fill(float s) { x = y = z = w = s; }
    void CopyTo(CVector4& other) const { other = *this; }
    bool operator==(const CVector4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }

    float Width() const { return z - x; }
    // Assumes y grows downwards. For a y-up rectangle with top 10 and bottom 2 the result is -8.
    float Height() const { return w - y; }
    CVector2 Center() const { return { (x + z) / 2.0f, (y + w) / 2.0f }; }
    void Offset(const CVector2& v) { x += v.x; z += v.x; y += v.y; w += v.y; }
    // For y growing downwards: (0, 0, 10, 10) inset by 2 is (2, 2, 8, 8). A negative d enlarges,
    // and a d above half the size makes the edges cross.
    void Inset(float d) { x += d; y += d; z -= d; w -= d; }
    // The same for a top edge larger than the bottom: (0, 10, 10, 0) inset by 2 is (2, 8, 8, 2).
    void InsetYUp(float d) { x += d; y -= d; z -= d; w += d; }
    void ExtendByPoint(const CVector2& p);
    // Two opposite corners hold all four edge values, so the other two corners need no test. Both
    // rectangles must be y-up, as ExtendByPoint expects.
    void ExtendByRect(const CVector4& o) { ExtendByPoint({ o.x, o.y }); ExtendByPoint({ o.z, o.w }); }
    struct IntRect { int32_t left, top, right, bottom; };
    // The casts cut towards zero, so 1.9 gives 1 and -1.9 gives -1. Each value must fit in 32
    // bits.
    IntRect ToIntRect() const { return { int32_t(x), int32_t(y), int32_t(z), int32_t(w) }; }
    float Length() const;
    CVector4& operator/=(float s) { x /= s; y /= s; z /= s; w /= s; return *this; }
    void Normalize(float value);
};

constexpr CVector4 ZeroFloat4() { return { 0.0f, 0.0f, 0.0f, 0.0f }; }

// The operator< here is a range test on both axes, not a sort order: of (1, 5) and (5, 1) neither
// is below the other, so it cannot serve as the ordering of a sorted container.
struct CPoint2i {
    int32_t x = 0, y = 0;

    constexpr CPoint2i() = default;
    constexpr CPoint2i(int32_t x_, int32_t y_) : x(x_), y(y_) {}
    CPoint2i& operator+=(const CPoint2i& o) { x += o.x; y += o.y; return *this; }
    bool operator==(const CPoint2i& o) const { return x == o.x && y == o.y; }
    CVector2 ToVector2() const { return { float(x), float(y) }; }
    // The product must fit in a signed 32-bit integer: 46340 * 46340 does, 46341 * 46341 does not.
    int32_t Product() const { return x * y; }
    // Both components below, compared unsigned (a negative component is never below anything).
    bool operator<(const CPoint2i& o) const { return uint32_t(x) < uint32_t(o.x) && uint32_t(y) < uint32_t(o.y); }
};

struct CMatrix3 {
    // Indexed as row, then column. The default is all zeros, not the identity, so transforming by
    // it yields zero.
    float m[3][3] = { { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 } };

    constexpr CMatrix3() = default;
    constexpr CMatrix3(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21, float m22)
        : m { { m00, m01, m02 }, { m10, m11, m12 }, { m20, m21, m22 } }
    {
    }
};

// Rows (cos a, sin a, 0), (-sin a, cos a, 0), (x, y, 1): turn counter-clockwise by a, then move by (x, y).
CMatrix3 MakeTransform2D(float x, float y, float a);

// A default-constructed line has zeros everywhere, including the origin's third component; the two
// factories below set the 1 that marks a point.
struct CLine2 {
    CVector3 m_Origin;    // (x, y, 1)
    CVector3 m_Direction; // (dx, dy, 0)

    CLine2() = default;
    // From `from` towards `to`, the direction brought to length 1.
    static CLine2 FromTo(const CVector2& from, const CVector2& to);
    // Through `point` along `direction` as given.
    static CLine2 FromPointDirection(const CVector2& point, const CVector2& direction);

    void Assign(const CLine2& other) { *this = other; }
    void CopyTo(CLine2& other) const { other = *this; }
    CVector2 Origin() const { return m_Origin.XY(); }
    CVector2 Direction() const { return m_Direction.XY(); }
    bool SideOf(const CVector2& p) const;
    void Offset(const CVector2& v);
    // Compares directions only; the origins play no part, and the lengths need not be 1.
    float AngleTo(const CLine2& other) const { return Direction().AngleTo(other.Direction()); }
};

// A packed 0xRRGGBB colour as three floats, each byte divided by 256.
CVector3 ColorFromRGB(uint32_t packed);
