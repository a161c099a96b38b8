/*
 * Draws small hand-made outlines, builds them, and compares the resulting point order, concave
 * flags, normals and pieces with written-out expectations. The helpers append an outline to a
 * shape and copy its lists back into plain vectors, so one comparison covers order as well as
 * content. Points go in first, then the build runs, and only then are flags, normals and pieces
 * read, because the build may reverse the points and works out the rest from them. The remaining
 * tests cover the bytes of a point record, rebuilding, and the wrapped lookups and removal,
 * including the assertions they raise.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "level/Shape.h"
#include "TestSupport.h"

using testsupport::IsAssertionText;
using testsupport::ThrownText;

namespace {

using Outline = std::vector<CVector2>;

void AddOutline(CShape& shape, const Outline& points)
{
    for (const CVector2& p : points)
        shape.AddPoint(p);
}

Outline Positions(const UtlVector<CShapePoint>& points)
{
    Outline out;
    for (const CShapePoint& p : points)
        out.push_back(p.m_Position);
    return out;
}

// Keeps both the order of the pieces and the corner each one starts from, so an expectation also
// pins down which start the decomposition chose.
std::vector<Outline> Pieces(const CShape& shape)
{
    std::vector<Outline> out;
    for (const CShapePiece& piece : shape.m_Pieces)
        out.push_back(Positions(piece.m_Points));
    return out;
}

std::vector<int> ConcaveFlags(const CShape& shape)
{
    std::vector<int> out;
    for (const CShapePoint& p : shape.m_Points)
        out.push_back(p.m_Concave);
    return out;
}

// Takes its argument by value because SetLength changes the vector in place; the caller's edge
// stays as it was.
CVector2 Unit(CVector2 v)
{
    v.SetLength(1.0f);
    return v;
}

CVector2 Perp(CVector2 v)
{
    v.Perpendicular();
    return v;
}

// The normals a clockwise outline must carry: the left-hand perpendiculars of its edges.
void ExpectClockwiseNormals(const CShape& shape)
{
    const uint32_t n = shape.PointCount();
    for (uint32_t i = 0; i < n; ++i) {
        const CShapePoint& p = shape.m_Points[i];
        // Adding n before subtracting 1 keeps the unsigned index from wrapping below zero at point
        // 0.
        const CVector2 in = p.m_Position - shape.PointWrapped(i + n - 1).m_Position;
        const CVector2 out = shape.PointWrapped(i + 1).m_Position - p.m_Position;
        EXPECT_EQ(p.m_NormalIn, Unit(Perp(in))) << "point " << i;
        EXPECT_EQ(p.m_NormalOut, Unit(Perp(out))) << "point " << i;
        // Both edges are scaled to length 1 before they are added, so a long edge pulls the corner
        // normal no more than a short one. At (0, 1) of a clockwise unit square the edges are (0,
        // 1) and (1, 0), their sum is (1, 1), and its left-hand perpendicular (-1, 1) points away
        // from the square.
        EXPECT_EQ(p.m_CornerNormal, Unit(Perp(Unit(in) + Unit(out)))) << "point " << i;
    }
}

} // namespace

TEST(ShapePoint, RecordLayoutAndZeroedReservedBytes)
{
    // Constructed over dirty memory, both constructors leave no stray byte in the 36-byte record.
    alignas(CShapePoint) unsigned char raw[sizeof(CShapePoint)];
    for (int which = 0; which < 2; ++which) {
        // A byte that the constructor does not write keeps 0xAB and shows up in the comparison.
        std::memset(raw, 0xAB, sizeof raw);
        CShapePoint* p = which ? new (raw) CShapePoint(CVector2(1.5f, -2.0f)) : new (raw) CShapePoint();
        // Zero floats are zero bytes, so the default constructor must match this array as it
        // stands; the other one differs only in the first eight bytes, the position.
        unsigned char expected[36] = {};
        if (which) {
            const float x = 1.5f, y = -2.0f;
            std::memcpy(expected, &x, 4);
            std::memcpy(expected + 4, &y, 4);
        }
        // Compares raw memory instead of fields, so the reserved bytes count too.
        EXPECT_EQ(std::memcmp(raw, expected, 36), 0) << "constructor " << which;
        // Placement new leaves destruction to the caller, and the next round reuses the same
        // storage.
        p->~CShapePoint();
    }
}

// With two points or fewer there is nothing to cut, which counts as success with no pieces. The
// triangle is already clockwise, so it comes back in the order drawn.
TEST(ShapeBuild, OutlinesOfFewPoints)
{
    struct Case {
        Outline points;
        uint32_t pieces;
    };
    for (const Case& c : { Case { {}, 0 }, Case { { { 1, 1 } }, 0 }, Case { { { 0, 0 }, { 1, 0 } }, 0 },
                           Case { { { 0, 0 }, { 0, 1 }, { 1, 0 } }, 1 } }) {
        CShape shape;
        AddOutline(shape, c.points);
        shape.Build();
        EXPECT_EQ(shape.BuildState(), CShape::Built) << c.points.size() << " points";
        // Stops the test on a wrong count, because Piece(0) below needs a piece to exist.
        ASSERT_EQ(shape.PieceCount(), c.pieces) << c.points.size() << " points";
        if (c.pieces) {
            EXPECT_EQ(Positions(shape.Piece(0).m_Points), c.points);
        }
    }
}

TEST(ShapeBuild, ConvexOutlineIsOnePieceFromIndexZero)
{
    const Outline hexagon = { { 0, 0 }, { -1, 2 }, { 0, 4 }, { 2, 4 }, { 3, 2 }, { 2, 0 } };
    CShape shape;
    AddOutline(shape, hexagon);
    shape.Build();
    EXPECT_EQ(shape.BuildState(), CShape::Built);
    EXPECT_EQ(Positions(shape.m_Points), hexagon);
    EXPECT_EQ(ConcaveFlags(shape), std::vector<int>(6, 0));
    ASSERT_EQ(shape.PieceCount(), 1u);
    EXPECT_EQ(Positions(shape.Piece(0).m_Points), hexagon);
    for (const CShapePoint& corner : shape.Piece(0).m_Points)
        EXPECT_EQ(corner.m_Concave, 0);
    // The build fills a piece's points but not its index list; AddVertex is what fills both.
    EXPECT_EQ(shape.Piece(0).m_Indices.Count(), 0u);
    ExpectClockwiseNormals(shape);
}

TEST(ShapeBuild, WindingOfSquaresAndStraightPoints)
{
    struct Case {
        const char* name;
        Outline drawn;
        Outline built;
        std::vector<int> concave;
    };
    // A straight corner is flagged 0 if the outline was drawn clockwise, but 1 if the build had to
    // reverse it. In the last case (0, 1) is drawn last, so it becomes point 0 and carries the 1.
    const std::vector<Case> cases = {
        { "clockwise square keeps its order", { { 0, 0 }, { 0, 1 }, { 1, 1 }, { 1, 0 } },
          { { 0, 0 }, { 0, 1 }, { 1, 1 }, { 1, 0 } }, { 0, 0, 0, 0 } },
        { "counter-clockwise square is reversed", { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } },
          { { 0, 1 }, { 1, 1 }, { 1, 0 }, { 0, 0 } }, { 0, 0, 0, 0 } },
        { "straight point, clockwise", { { 0, 0 }, { 0, 1 }, { 0, 2 }, { 2, 2 }, { 2, 0 } },
          { { 0, 0 }, { 0, 1 }, { 0, 2 }, { 2, 2 }, { 2, 0 } }, { 0, 0, 0, 0, 0 } },
        { "straight point, counter-clockwise", { { 0, 0 }, { 2, 0 }, { 2, 2 }, { 0, 2 }, { 0, 1 } },
          { { 0, 1 }, { 0, 2 }, { 2, 2 }, { 2, 0 }, { 0, 0 } }, { 1, 0, 0, 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CShape shape;
        AddOutline(shape, c.drawn);
        shape.Build();
        EXPECT_EQ(shape.BuildState(), CShape::Built);
        EXPECT_EQ(Positions(shape.m_Points), c.built);
        EXPECT_EQ(ConcaveFlags(shape), c.concave);
        ExpectClockwiseNormals(shape);
        // Outward: every corner normal points away from the square's centre (1, 1) or (0.5, 0.5).
        const float half = c.built.size() == 4 ? 0.5f : 1.0f;
        const CVector2 centre = { half, half };
        for (const CShapePoint& p : shape.m_Points)
            EXPECT_GT(p.m_CornerNormal.Dot(p.m_Position - centre), 0.0f);
    }
}

TEST(ShapeBuild, CounterClockwiseFivePointOutline)
{
    CShape shape;
    AddOutline(shape, { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0.5f, 1 }, { 0, 1 } });
    shape.Build();
    // Reversal sends drawn index i to n - 1 - i, so (0.5, 1) moves from 3 to 1, where the flag
    // below expects it.
    EXPECT_EQ(Positions(shape.m_Points), (Outline { { 0, 1 }, { 0.5f, 1 }, { 1, 1 }, { 1, 0 }, { 0, 0 } }));
    EXPECT_EQ(ConcaveFlags(shape), (std::vector<int> { 0, 1, 0, 0, 0 }));
    // From (0, 1) the fan stops at the triangle (0, 1), (1, 1), (1, 0), whose top edge holds (0.5,
    // 1). From (0.5, 1) it gets four corners, as (0, 1) lies straight back. From (1, 0) it takes
    // all five.
    EXPECT_EQ(shape.BuildState(), CShape::Built);
    // The earlier starts end on the straight point lying on their triangles' borders, or on the direction
    // that points straight back along their first edge.
    EXPECT_EQ(Pieces(shape), (std::vector<Outline> { { { 1, 0 }, { 0, 0 }, { 0, 1 }, { 0.5f, 1 }, { 1, 1 } } }));
}

TEST(ShapeBuild, LShapeBecomesTwoPieces)
{
    CShape shape;
    AddOutline(shape, { { 0, 0 }, { 0, 2 }, { 1, 2 }, { 1, 1 }, { 2, 1 }, { 2, 0 } });
    shape.Build();
    EXPECT_EQ(shape.BuildState(), CShape::Built);
    // At (1, 1) the path turns from (0, -1) to (1, 0), a left turn on a clockwise outline, hence
    // concave.
    EXPECT_EQ(ConcaveFlags(shape), (std::vector<int> { 0, 0, 0, 1, 0, 0 }));
    // The first fan ends at the concave corner. Cutting it removes (0, 2) and (1, 2) but leaves
    // its end corners (0, 0) and (1, 1), which the second piece needs for the shared diagonal.
    EXPECT_EQ(Pieces(shape), (std::vector<Outline> { { { 0, 0 }, { 0, 2 }, { 1, 2 }, { 1, 1 } },
                                                     { { 0, 0 }, { 1, 1 }, { 2, 1 }, { 2, 0 } } }));
    // Pieces carry whole copies of the outline points, with the concave flag cleared.
    const CShapePoint& corner = shape.Piece(1).m_Points[1];
    // The normals still belong to the outline's edges, not to the piece's own. This corner's
    // incoming normal is (1, 0), from the edge (1, 2) to (1, 1), although the piece arrives along
    // the diagonal from (0, 0).
    EXPECT_EQ(corner.m_NormalIn, shape.m_Points[3].m_NormalIn);
    EXPECT_EQ(corner.m_CornerNormal, shape.m_Points[3].m_CornerNormal);
    EXPECT_EQ(corner.m_Concave, 0);
}

TEST(ShapeBuild, PointsOnATriangleBorderBlockIt)
{
    // The straight point (0, 1) lies on the border of the fans from (0, 0) and (0, 1)'s neighbours, so the
    // one piece starts where no triangle of the fan touches it.
    CShape shape;
    AddOutline(shape, { { 0, 0 }, { 0, 1 }, { 0, 2 }, { 2, 2 }, { 2, 0 } });
    shape.Build();
    // From (2, 2) the point (0, 1) is a corner of the triangles it touches and so never blocks
    // one, which lets the fan run through all five points.
    EXPECT_EQ(Pieces(shape), (std::vector<Outline> { { { 2, 2 }, { 2, 0 }, { 0, 0 }, { 0, 1 }, { 0, 2 } } }));

    // A point at exactly a triangle corner's position does not block it: the second (1, 1) of this pinched
    // outline sits on the corner of the left triangle, which still becomes a piece.
    CShape pinched;
    AddOutline(pinched, { { 0, 0 }, { 0, 2 }, { 1, 1 }, { 2, 2 }, { 2, 0 }, { 1, 1 } });
    pinched.Build();
    EXPECT_EQ(pinched.BuildState(), CShape::Built);
    const auto pieces = Pieces(pinched);
    // Looks for the triangle at any place in the list, leaving the other pieces and their order
    // open.
    EXPECT_NE(std::find(pieces.begin(), pieces.end(), Outline { { 0, 0 }, { 0, 2 }, { 1, 1 } }), pieces.end());
}

TEST(ShapeBuild, SelfIntersectingOutlineFailsAndKeepsEarlierPieces)
{
    CShape shape;
    AddOutline(shape, { { 0, 0 }, { 0, 1 }, { 1, 0 }, { 1, 1 } });
    shape.Build();
    EXPECT_EQ(shape.BuildState(), CShape::BuildFailed);
    // Cutting the first triangle removes (0, 1) and leaves (0, 0), (1, 0), (1, 1). That runs
    // counter-clockwise, so no start yields another piece and the build fails with the first one
    // kept.
    EXPECT_EQ(Pieces(shape), (std::vector<Outline> { { { 0, 0 }, { 0, 1 }, { 1, 0 } } }));
}

TEST(ShapeBuild, StraightCornerAlongAnInexactDirectionStillTurnsTheOutline)
{
    // Find a direction whose unit copy has a dot product with itself above 1 in float: arccos of that
    // unclamped would make the turn sum NaN and leave the counter-clockwise outline unreversed.
    CVector2 v;
    bool found = false;
    // The condition checks found before v is assigned again, so v still holds the matching
    // direction after the loop.
    for (int i = 1; i < 100000 && !found; ++i) {
        v = { std::cos(float(i) * 0.001f) * 3.0f, std::sin(float(i) * 0.001f) * 3.0f };
        const CVector2 u = Unit(v);
        found = u.Dot(u) > 1.0f;
    }
    // Without such a direction the rest of the test would prove nothing.
    ASSERT_TRUE(found);
    EXPECT_TRUE(std::isnan(std::acos(Unit(v).Dot(Unit(v)))));

    // The left-hand perpendicular, so going along v and then along w turns left and makes the
    // outline counter-clockwise.
    const CVector2 w = Perp(v) * 2.0f;
    // Counter-clockwise, with a straight corner at v between two equal edges.
    const Outline drawn = { { 0, 0 }, v, v * 2.0f, v * 2.0f + w, w };
    CShape shape;
    AddOutline(shape, drawn);
    shape.Build();
    // The reversed order shows that the turn sum came out as a number; the straight corner v moves
    // from index 1 to index 3.
    EXPECT_EQ(Positions(shape.m_Points), (Outline { w, v * 2.0f + w, v * 2.0f, v, { 0, 0 } }));
    EXPECT_EQ(ConcaveFlags(shape), (std::vector<int> { 0, 0, 0, 1, 0 }));
    EXPECT_FALSE(std::isnan(shape.m_Points[3].m_NormalIn.x));
    ExpectClockwiseNormals(shape);
    EXPECT_EQ(shape.BuildState(), CShape::Built);
}

TEST(ShapeBuild, StraightCornerAlongADiagonalIsStraight)
{
    // Clockwise, with (2, 1) halfway along the edge from (0, 0) to (4, 2): one piece.
    CShape shape;
    AddOutline(shape, { { 0, 0 }, { 2, 1 }, { 4, 2 }, { 4, 0 } });
    shape.Build();
    EXPECT_EQ(shape.BuildState(), CShape::Built);
    // From (0, 0) or (4, 2) the fan meets a triangle with the whole slanted edge as a side and (2,
    // 1) on it. From (4, 0) the point (2, 1) is itself a corner of the fan, so nothing blocks.
    EXPECT_EQ(Pieces(shape), (std::vector<Outline> { { { 4, 0 }, { 0, 0 }, { 2, 1 }, { 4, 2 } } }));
}

TEST(ShapeBuild, RebuildingReplacesThePieces)
{
    // Every rebuild frees the old pieces' own lists (the sanitizer build reports any leak).
    CShape shape;
    AddOutline(shape, { { 0, 0 }, { 0, 2 }, { 1, 2 }, { 1, 1 }, { 2, 1 }, { 2, 0 } });
    shape.Build();
    const auto first = Pieces(shape);
    for (int i = 0; i < 3; ++i)
        shape.Build();
    EXPECT_EQ(Pieces(shape), first);
    // Building without points must also drop the pieces left by the previous build.
    shape.m_Points.Clear();
    shape.Build();
    EXPECT_EQ(shape.BuildState(), CShape::Built);
    EXPECT_EQ(shape.PieceCount(), 0u);

    UtlVector<CShape> list;
    for (int i = 0; i < 3; ++i) {
        // The reference is fetched anew in each round, so none is held across an append.
        CShape& s = list[list.AppendDefault()];
        AddOutline(s, { { 0, 0 }, { 0, 1 }, { 1, 0 } });
        s.Build();
    }
    ClearShapes(list);
    EXPECT_EQ(list.Count(), 0u);
}

TEST(Shape, PointAccess)
{
    CShape shape;
    // With no points, wrapping must not divide by a count of zero; the expected result is the
    // list's own index assertion.
    EXPECT_TRUE(IsAssertionText(ThrownText([&] { shape.PointWrapped(0); }), u"IsValidIndex(i)", u"UtlVector.h"));
    EXPECT_TRUE(IsAssertionText(ThrownText([&] { shape.Piece(0); }), u"IsValidIndex(i)", u"UtlVector.h"));

    AddOutline(shape, { { 0, 0 }, { 3, 3 }, { 1, 1 }, { 3, 3 } });
    // Two points sit at (3, 3), and the lower index is returned.
    EXPECT_EQ(shape.FindPoint({ 3, 3 }), 1u);
    EXPECT_EQ(shape.FindPoint({ 1, 1 }), 2u);
    // Positions must match exactly; 0xFFFFFFFF means no match.
    EXPECT_EQ(shape.FindPoint({ 3, 3.0001f }), 0xFFFFFFFFu);
    // With four points, 4 wraps to 0 and 7 to 3. Comparing addresses shows that the point itself
    // is returned, not a copy.
    EXPECT_EQ(&shape.PointWrapped(4), &shape.m_Points[0]);
    EXPECT_EQ(&shape.PointWrapped(7), &shape.m_Points[3]);

    // Takes out this one point and moves the later ones down; its twin at the same position stays.
    shape.RemovePoint(&shape.m_Points[1]);
    EXPECT_EQ(Positions(shape.m_Points), (Outline { { 0, 0 }, { 1, 1 }, { 3, 3 } }));
    const CShapePoint stranger;
    // A default point lies at (0, 0), the same position as the first outline point, yet it is
    // refused: the argument must point into the shape's own list.
    EXPECT_TRUE(IsAssertionText(ThrownText([&] { shape.RemovePoint(&stranger); }), u"m_Points.IsValidIndex(index)",
                                u"Shape.cpp"));
    EXPECT_EQ(shape.PointCount(), 3u);

    CShapePiece& piece = shape.AddPiece();
    EXPECT_TRUE(IsAssertionText(ThrownText([&] { piece.PointWrapped(0); }), u"IsValidIndex(i)", u"UtlVector.h"));
    piece.AddPoint(shape.m_Points[0]);
    // AddPoint adds no index, so the index list is still empty while the point list is not.
    EXPECT_TRUE(IsAssertionText(ThrownText([&] { piece.IndexWrapped(0); }), u"IsValidIndex(i)", u"UtlVector.h"));
    // Empties the points so that the AddVertex calls below fill both lists in step.
    piece.m_Points.Clear();
    piece.AddVertex(shape.m_Points[2], 2);
    piece.AddVertex(shape.m_Points[0], 0);
    // Two entries wrap 3 to 1, which holds outline index 0; below, 2 wraps to 0, the vertex at (3,
    // 3).
    EXPECT_EQ(piece.IndexWrapped(3), 0);
    EXPECT_EQ(piece.PointWrapped(2).m_Position, (CVector2 { 3, 3 }));

    shape.ResetBuildState();
    EXPECT_EQ(shape.BuildState(), CShape::NotBuilt);
    // Marks the shape as built without running the decomposition.
    shape.SetBuilt();
    EXPECT_EQ(shape.BuildState(), CShape::Built);
}
