// Build over many random simple polygons: whenever it succeeds, its pieces must tile the outline with
// convex, clockwise polygons made of outline points.
#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "level/Shape.h"
#include "TestSupport.h"

namespace {

// Twice the signed area (counter-clockwise positive), in double precision.
double SignedArea2(const UtlVector<CShapePoint>& points)
{
    double sum = 0.0;
    const uint32_t n = points.Count();
    for (uint32_t i = 0; i < n; ++i) {
        const CVector2& a = points[i].m_Position;
        const CVector2& b = points[(i + 1) % n].m_Position;
        sum += double(a.x) * double(b.y) - double(a.y) * double(b.x);
    }
    return sum;
}

// Corners at increasing angles around the origin, counter-clockwise, with random radii: a star-shaped
// polygon, simple whenever no gap between angles reaches a half turn (the caller checks). With `grid`, the
// corners are rounded to whole numbers, which brings straight and collinear points.
std::vector<CVector2> RandomPolygon(std::mt19937& rng, bool grid)
{
    std::uniform_int_distribution<int> count(3, 40);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int n = count(rng);
    std::vector<double> angles;
    for (int i = 0; i < n; ++i)
        angles.push_back((i + unit(rng) * 0.6) / n * 2.0 * M_PI);
    std::vector<CVector2> out;
    for (double a : angles) {
        const double r = 5.0 + unit(rng) * 45.0;
        CVector2 p = { float(std::cos(a) * r), float(std::sin(a) * r) };
        if (grid)
            p = { std::round(p.x), std::round(p.y) };
        out.push_back(p);
    }
    return out;
}

double Orientation(const CVector2& a, const CVector2& b, const CVector2& c)
{
    return (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
}

// Closed segments ab and cd share a point.
bool SegmentsMeet(const CVector2& a, const CVector2& b, const CVector2& c, const CVector2& d)
{
    const double d1 = Orientation(a, b, c), d2 = Orientation(a, b, d);
    const double d3 = Orientation(c, d, a), d4 = Orientation(c, d, b);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    auto within = [](const CVector2& p, const CVector2& q, const CVector2& r) {
        return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) && std::min(p.y, q.y) <= r.y
            && r.y <= std::max(p.y, q.y);
    };
    return (d1 == 0 && within(a, b, c)) || (d2 == 0 && within(a, b, d)) || (d3 == 0 && within(c, d, a))
        || (d4 == 0 && within(c, d, b));
}

// No two corners coincide, no edge has length 0, and no two edges meet except neighbours at their
// shared corner.
bool IsSimple(const std::vector<CVector2>& points)
{
    std::set<std::pair<float, float>> seen;
    for (const CVector2& p : points)
        if (!seen.insert({ p.x, p.y }).second)
            return false;
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j) {
            if (j == i + 1 || (i == 0 && j == n - 1))
                continue;
            if (SegmentsMeet(points[i], points[(i + 1) % n], points[j], points[(j + 1) % n]))
                return false;
        }
    return true;
}

void CheckPieces(const CShape& shape, bool grid, int trial)
{
    SCOPED_TRACE(::testing::Message() << (grid ? "grid" : "float") << " polygon " << trial);
    const double outlineArea = SignedArea2(shape.m_Points);
    EXPECT_LT(outlineArea, 0.0) << "outline not clockwise";

    double pieceSum = 0.0;
    for (const CShapePiece& piece : shape.m_Pieces) {
        const uint32_t c = piece.PointCount();
        ASSERT_GE(c, 3u);
        for (const CShapePoint& corner : piece.m_Points)
            EXPECT_NE(shape.FindPoint(corner.m_Position), 0xFFFFFFFFu) << "corner is not an outline point";
        // Clockwise; three or more corners on one line (grid outlines) make a piece without area.
        const double area = SignedArea2(piece.m_Points);
        if (grid)
            EXPECT_LE(area, 0.0) << "piece not clockwise";
        else
            EXPECT_LT(area, 0.0) << "piece not clockwise";
        pieceSum += area;
        for (uint32_t i = 0; i < c; ++i) {
            const CVector2& a = piece.PointWrapped(i).m_Position;
            const CVector2& b = piece.PointWrapped(i + 1).m_Position;
            const CVector2& d = piece.PointWrapped(i + 2).m_Position;
            const double ex = double(b.x) - a.x, ey = double(b.y) - a.y;
            const double fx = double(d.x) - b.x, fy = double(d.y) - b.y;
            const double cross = ex * fy - ey * fx;
            // Clockwise or straight at every corner. The turn test takes arccos of a single-precision dot
            // product, which cannot tell a turn of less than about 3e-4 radians from going straight on.
            EXPECT_LE(cross, 1e-3 * std::hypot(ex, ey) * std::hypot(fx, fy)) << "piece not convex at corner " << i;
        }
    }
    EXPECT_NEAR(pieceSum, outlineArea, 1e-6 * std::fabs(outlineArea)) << "pieces do not add up to the outline";
}

// The decomposition done the plain way, every start searched anew in every round, to hold the outline
// reader's faster one against: both must cut the same pieces from the same outline.
struct Decomposition {
    bool built = false;
    std::vector<std::vector<CVector2>> pieces;
};

Decomposition PlainDecomposition(const std::vector<CVector2>& outline)
{
    auto left = [](const CVector2& q, const CVector2& from, const CVector2& direction) {
        return IsNegative((q - from).Cross(direction));
    };
    auto clear = [&](const CVector2& a, const CVector2& b, const CVector2& c) {
        const CVector2 ab = b - a, bc = c - b, ca = a - c;
        for (const CVector2& q : outline) {
            if (q == a || q == b || q == c)
                continue;
            if (!left(q, a, ab) && !left(q, b, bc) && !left(q, c, ca))
                return false;
        }
        return true;
    };
    Decomposition out;
    std::vector<CVector2> work = outline;
    for (;;) {
        const uint32_t m = uint32_t(work.size());
        if (m <= 2) {
            out.built = true;
            return out;
        }
        uint32_t best = 0, bestStart = 0;
        for (uint32_t s = 0; s < m;) {
            const CVector2 a = work[s];
            const CLine2 first = CLine2::FromTo(a, work[(s + 1) % m]);
            uint32_t run = 2, next = s + 1;
            for (uint32_t c = 2; c < m; ++c) {
                const uint32_t k = s + c - 1;
                const CVector2 b = work[k % m], cc = work[(k + 1) % m];
                if (IsNegative(first.Direction().AngleTo(cc - a)))
                    break;
                if (c > 2 && IsNegative((b - work[(k - 1) % m]).AngleTo(cc - b))) {
                    next = k;
                    break;
                }
                if (!clear(a, b, cc))
                    break;
                ++run;
                if (run > best) {
                    best = run;
                    bestStart = s;
                }
            }
            if (run == m)
                break;
            s = next;
        }
        if (best < 3)
            return out;
        std::vector<CVector2> piece;
        for (uint32_t j = 0; j < best; ++j)
            piece.push_back(work[(bestStart + j) % m]);
        out.pieces.push_back(piece);
        for (uint32_t r = 0; r + 2 < best; ++r) {
            const uint32_t at = bestStart + 1;
            work.erase(work.begin() + (at < work.size() ? at : 0));
        }
    }
}

// Builds the outline and compares the pieces with the plain decomposition of the built outline.
void ExpectSameAsPlain(const std::vector<CVector2>& points)
{
    CShape shape;
    for (const CVector2& p : points)
        shape.AddPoint(p);
    shape.Build();
    std::vector<CVector2> outline;
    for (const CShapePoint& p : shape.m_Points)
        outline.push_back(p.m_Position);
    const Decomposition plain = PlainDecomposition(outline);
    EXPECT_EQ(shape.BuildState(), plain.built ? CShape::Built : CShape::BuildFailed);
    ASSERT_EQ(shape.PieceCount(), plain.pieces.size());
    for (uint32_t i = 0; i < shape.PieceCount(); ++i) {
        std::vector<CVector2> piece;
        for (const CShapePoint& p : shape.Piece(i).m_Points)
            piece.push_back(p.m_Position);
        EXPECT_EQ(piece, plain.pieces[i]) << "piece " << i;
    }
}

} // namespace

TEST(ShapeBuildProperty, PiecesAreThoseOfThePlainDecomposition)
{
    std::mt19937 rng(19991231);
    for (int trial = 0; trial < 600; ++trial) {
        SCOPED_TRACE(trial);
        const std::vector<CVector2> points = RandomPolygon(rng, trial % 2 == 1);
        ExpectSameAsPlain(points); // simple or not
        if (::testing::Test::HasFailure())
            return;
    }
    // Zigzags, combs and a spiral-like outline with many concave corners, and duplicated points.
    for (int n : { 7, 40, 151 }) {
        SCOPED_TRACE(n);
        std::vector<CVector2> zigzag;
        for (int i = 0; i < n; ++i)
            zigzag.push_back({ float(i), (i % 2) ? 10.0f : 20.0f });
        zigzag.push_back({ float(n - 1), 0.0f });
        zigzag.push_back({ 0.0f, 0.0f });
        ExpectSameAsPlain(zigzag);
        std::vector<CVector2> comb;
        for (int i = 0; i < n; ++i) {
            comb.push_back({ float(3 * i), 30.0f });
            comb.push_back({ float(3 * i + 1), 30.0f });
            comb.push_back({ float(3 * i + 1), 5.0f + float(i % 5) });
            comb.push_back({ float(3 * i + 2), 5.0f + float(i % 5) });
        }
        comb.push_back({ float(3 * n), 0.0f });
        comb.push_back({ 0.0f, 0.0f });
        comb.push_back({ 0.0f, 0.0f });
        ExpectSameAsPlain(comb);
        std::vector<CVector2> swirl;
        for (int i = 0; i < n; ++i) {
            const double a = -4.0 * M_PI * i / n;
            const double r = 10.0 + 40.0 * i / n;
            swirl.push_back({ float(std::cos(a) * r), float(std::sin(a) * r) });
        }
        ExpectSameAsPlain(swirl);
    }
}

TEST(ShapeBuildProperty, RandomSimplePolygonsDecomposeIntoConvexClockwisePieces)
{
    std::mt19937 rng(20061106);
    std::uniform_int_distribution<int> coin(0, 1);
    int built[2] = { 0, 0 };
    int tried[2] = { 0, 0 };
    for (int trial = 0; trial < 3000; ++trial) {
        const bool grid = trial % 2 == 1;
        std::vector<CVector2> points = RandomPolygon(rng, grid);
        if (!IsSimple(points))
            continue;
        if (coin(rng))
            std::reverse(points.begin(), points.end());
        CShape shape;
        for (const CVector2& p : points)
            shape.AddPoint(p);
        shape.Build();
        ++tried[grid];
        if (shape.BuildState() != CShape::Built)
            continue;
        ++built[grid];
        CheckPieces(shape, grid, trial);
        if (::testing::Test::HasFailure())
            break;
    }
    ASSERT_GT(tried[0], 1000);
    ASSERT_GT(tried[1], 300);
    // Nearly every simple polygon builds. The few that do not meet a corner so close to a fan's diagonal
    // that the turn angle, an arccos in single precision, reads the small left turn as straight on.
    EXPECT_GE(built[0] * 100, tried[0] * 99);
    EXPECT_GE(built[1] * 100, tried[1] * 95);
    std::printf("built %d of %d float polygons, %d of %d grid polygons\n", built[0], tried[0], built[1], tried[1]);
}
