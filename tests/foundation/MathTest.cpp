/*
 * Pins down the numeric conventions of the vector, line, matrix and rectangle types, mostly at
 * their edges: zero length, signed zero, NaN, ties and inclusive bounds. Exact comparisons are
 * used where the result must be exact, and tolerances where trigonometry or rounding enters. The
 * random test seeds the generator itself, so its directions are the same in each run and don't
 * depend on the tests before it.
 */
#include "foundation/MathTypes.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#include "foundation/Random.h"
#include "TestSupport.h"

namespace {
constexpr float kPi = std::numbers::pi_v<float>;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
} // namespace

TEST(Vector2, SetLength)
{
    struct Case {
        CVector2 v;
        float len;
        CVector2 expected;
    };
    // A zero vector has no direction and is taken to point along x, so length 5 gives (5, 0). (3,
    // 4) has length 5, so length 2 scales it by 0.4 to (1.2, 1.6).
    for (const Case& c : { Case { { 3, 4 }, 0, { 0, 0 } }, Case { { 0, 0 }, 5, { 5, 0 } }, Case { { 3, 4 }, 2, { 1.2f, 1.6f } },
                           Case { { -7, 0 }, 1, { -1, 0 } } }) {
        CVector2 v = c.v;
        v.SetLength(c.len);
        EXPECT_FLOAT_EQ(v.x, c.expected.x);
        EXPECT_FLOAT_EQ(v.y, c.expected.y);
    }
}

TEST(Vector2, AnglesAreSignedAndParallelGivesNegativeZero)
{
    EXPECT_FLOAT_EQ(CVector2(0, 1).Angle(), kPi / 2);
    EXPECT_FLOAT_EQ(CVector2(0, -1).Angle(), -kPi / 2);
    EXPECT_FLOAT_EQ(CVector2(-1, 0).Angle(), -kPi);
    // AngleTo turns the opposite way to Angle: a counter-clockwise turn from this vector to the
    // argument is negative.
    EXPECT_FLOAT_EQ(CVector2(1, 0).AngleTo({ 0, 1 }), -kPi / 2);
    EXPECT_FLOAT_EQ(CVector2(0, 1).AngleTo({ 1, 0 }), kPi / 2);
    const float straight = CVector2(1, 0).Angle();
    EXPECT_EQ(straight, 0.0f);
    // -0.0f compares equal to 0.0f, so the sign bit needs its own check.
    EXPECT_TRUE(std::signbit(straight));
}

TEST(Vector2, VectorsPointingTheSameWayGiveNegativeZero)
{
    // The dot products of these unit copies round below 1 in float.
    const std::pair<CVector2, CVector2> cases[] = {
        { { 2, 1 }, { 4, 2 } }, { { 2, 1 }, { 2, 1 } }, { { 1, 3 }, { 2, 6 } },
        { { -12, -6 }, { -2, -1 } }, { { 0.1f, 0.7f }, { 0.2f, 1.4f } },
    };
    // The float just below 1 has an arccosine of about 0.00035, so a dot product rounded that
    // little would already give a nonzero angle.
    for (const auto& [a, b] : cases) {
        const float angle = a.AngleTo(b);
        EXPECT_EQ(angle, 0.0f) << a.x << "," << a.y << " to " << b.x << "," << b.y;
        EXPECT_TRUE(std::signbit(angle));
        EXPECT_TRUE(std::signbit(b.AngleTo(a)));
    }
    // Opposite and nearly parallel vectors keep their angles.
    EXPECT_NEAR(std::fabs(CVector2(2, 1).AngleTo({ -4, -2 })), kPi, 1e-3f);
    // The cosine of 0.001 is only about 5e-7 below 1, a few float steps, so treating nearly equal
    // directions as parallel must not reach this far.
    EXPECT_GT(CVector2(1, 0).AngleTo({ 1, -0.001f }), 0.0f);
    EXPECT_LT(CVector2(1, 0).AngleTo({ 1, 0.001f }), 0.0f);
}

TEST(Vector2, AngleBetweenParallelUnitVectorsIsNeverNaN)
{
    // Many directions brought to length 1 in float have a squared length just above 1.
    SeedRandom(12345);
    int checked = 0;
    for (int i = 0; i < 2000; ++i) {
        CVector2 d(RandomFloat(-100, 100), RandomFloat(-100, 100));
        if (d.x == 0 && d.y == 0)
            continue;
        // Taken before d is shortened, so the two share a direction but not a length. A dot
        // product above 1 would make an arccosine NaN.
        CVector2 scaled = d * 3.0f;
        d.SetLength(1.0f);
        const float angle = d.AngleTo(scaled);
        ASSERT_FALSE(std::isnan(angle)) << d.x << "," << d.y;
        EXPECT_NEAR(angle, 0.0f, 1e-3f);
        ++checked;
    }
    // Keeps the test from passing because the loop skipped its draws.
    EXPECT_GT(checked, 1900);
}

TEST(Line2, DirectionSideAndOffset)
{
    const CLine2 degenerate = CLine2::FromTo({ 0, 0 }, { 0, 0 });
    EXPECT_EQ(degenerate.Direction(), CVector2(1, 0));

    const CLine2 line = CLine2::FromTo({ 0, 0 }, { 1, 0 });
    EXPECT_TRUE(line.SideOf({ 0, 1 }));
    EXPECT_FALSE(line.SideOf({ 0, -1 }));
    // A point on the line itself gives false, like the clockwise side.
    EXPECT_FALSE(line.SideOf({ 5, 0 }));

    CLine2 moved = CLine2::FromTo({ 0, 0 }, { 0, 10 });
    moved.Offset({ -0.2f, -50 }); // 50 back along the line, 0.2 to its counter-clockwise side
    EXPECT_FLOAT_EQ(moved.Origin().x, -0.2f);
    EXPECT_FLOAT_EQ(moved.Origin().y, -50.0f);
    EXPECT_EQ(moved.Direction(), CVector2(0, 1));
}

TEST(Math, SignTestsMinMaxAndClampFollowIeeeComparisons)
{
    EXPECT_FALSE(IsNegative(-0.0f));
    EXPECT_FALSE(IsNegative(kNaN));
    EXPECT_TRUE(IsNegative(-1e-30f));
    EXPECT_FALSE(IsNonNegative(kNaN));
    EXPECT_TRUE(IsNonNegative(-0.0f));
    float a = 1, b = 1;
    // The values are equal, so addresses show which argument came back. The second wins a tie, and
    // also wins when the first is NaN, since ordered comparisons with NaN are false.
    EXPECT_EQ(&MaxRef(a, b), &b);
    EXPECT_EQ(&MinRef(a, b), &b);
    float c = 2;
    EXPECT_EQ(&MaxRef(c, b), &c);
    float n = kNaN;
    EXPECT_EQ(&MaxRef(n, b), &b);
    EXPECT_EQ(Clamp(5.0f, 0.0f, 3.0f), 3.0f);
    EXPECT_EQ(Clamp(-5.0f, 0.0f, 3.0f), 0.0f);
}

TEST(Math, ColorsDivideBy256)
{
    const CVector3 white = ColorFromRGB(0xFFFFFF);
    // A full channel stops at 255/256 = 0.99609375, short of 1, while 0x80 gives exactly 128/256 =
    // 0.5.
    EXPECT_EQ(white.x, 255.0f / 256.0f);
    EXPECT_EQ(white.z, 255.0f / 256.0f);
    const CVector3 red = ColorFromRGB(0x800000);
    EXPECT_EQ(red, CVector3(0.5f, 0, 0));
}

TEST(Math, RectanglesAndIntegerPairs)
{
    const CVector4 r(10, 20, 30, 40);
    EXPECT_TRUE(CVector2(10, 20).IsInRect(r));
    EXPECT_TRUE(CVector2(30, 40).IsInRect(r));
    EXPECT_FALSE(CVector2(30, 41).IsInRect(r));
    EXPECT_FALSE(CVector2(9, 30).IsInRect(r));
    EXPECT_FALSE(CVector2(kNaN, 30).IsInRect(r));

    // The fraction is dropped toward zero, so -1.9 becomes -1 where a floor would give -2.
    const auto i = CVector4(1.9f, -1.9f, 2.5f, 3.0f).ToIntRect();
    EXPECT_EQ(std::vector<int>({ i.left, i.top, i.right, i.bottom }), std::vector<int>({ 1, -1, 2, 3 }));

    CVector4 box(0, 0, 0, 0);
    // The y axis points up here, so the fourth value is the lower edge and moves down to -3.
    box.ExtendByPoint({ 2, -3 });
    EXPECT_EQ(box, CVector4(0, 0, 2, -3));
    CVector4 grown(0, 10, 10, 0);
    grown.InsetYUp(-1);
    EXPECT_EQ(grown, CVector4(-1, 11, 11, -1));

    CVector2 p(500, -4);
    p.ClampToRect({ 0, 0, 100, 50 }); // x, y, width, height
    EXPECT_EQ(p, CVector2(100, 0));

    // Works as a bounds test: both coordinates must lie from 0 up to, but not including, those on
    // the right. -1 fails although it is below 5.
    EXPECT_FALSE(CPoint2i(-1, 0) < CPoint2i(5, 5));
    EXPECT_TRUE(CPoint2i(1, 2) < CPoint2i(5, 5));
    EXPECT_FALSE(CPoint2i(1, 5) < CPoint2i(5, 5));
}

TEST(Math, TransformTurnsCounterClockwiseThenMoves)
{
    const CMatrix3 m = MakeTransform2D(10, 20, kPi / 2);
    const CVector3 point = CVector3(1, 0, 1).TransformBy(m);
    EXPECT_NEAR(point.x, 10, 1e-6);
    EXPECT_NEAR(point.y, 21, 1e-6);
    // A third component of 0 leaves out the move, so only the turn remains and (10, 20) is not
    // added.
    const CVector3 direction = CVector3(1, 0, 0).TransformBy(m);
    EXPECT_NEAR(direction.x, 0, 1e-6);
    EXPECT_NEAR(direction.y, 1, 1e-6);
    EXPECT_EQ(direction.z, 0.0f);
}
