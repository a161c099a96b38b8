#include "level/Shape.h"

#include <cstdint>
#include <vector>

namespace {

// The vector brought to length 1; a zero vector becomes (1, 0).
CVector2 Unit(CVector2 v)
{
    v.SetLength(1.0f);
    return v;
}

// The left-hand perpendicular (-y, x).
CVector2 Perp(CVector2 v)
{
    v.Perpendicular();
    return v;
}

CVector2 Negated(const CVector2& v) { return { -v.x, -v.y }; }

// Q lies strictly left of the directed line from `from` along `direction` (y up); a point on it does not.
bool IsLeftOf(const CVector2& q, const CVector2& from, const CVector2& direction)
{
    return IsNegative((q - from).Cross(direction));
}

} // namespace

// ---- CShapePiece ----

CShapePoint& CShapePiece::AddPoint(const CShapePoint& point) { return m_Points[m_Points.Append(point)]; }

void CShapePiece::AddVertex(const CShapePoint& point, uint16_t index)
{
    m_Points.Append(point);
    m_Indices.Append(index);
}

const CShapePoint& CShapePiece::PointWrapped(uint32_t i) const
{
    const uint32_t n = m_Points.Count();
    return m_Points.At(n ? i % n : i);
}

uint16_t CShapePiece::IndexWrapped(uint32_t i) const
{
    const uint32_t n = m_Points.Count();
    return m_Indices.At(n ? i % n : i);
}

// ---- CShape ----

CShape::CShape()
    : m_BuildState(NotBuilt)
    , m_Visible(0)
    , m_Material(MaterialNormal)
{
}

CShape::~CShape() { FreePieces(); }

void CShape::FreePieces()
{
    // The piece list moves its elements as bytes and never destroys them: free each piece's lists first.
    for (CShapePiece& piece : m_Pieces)
        piece.~CShapePiece();
    m_Pieces.Clear();
}

CShapePoint& CShape::AddPoint(const CVector2& position) { return m_Points[m_Points.Append(CShapePoint(position))]; }

CShapePoint& CShape::AddPoint(const CShapePoint& point) { return m_Points[m_Points.Append(point)]; }

void CShape::RemovePoint(const CShapePoint* point)
{
    const uintptr_t base = reinterpret_cast<uintptr_t>(m_Points.Base());
    const uintptr_t at = reinterpret_cast<uintptr_t>(point);
    const uintptr_t offset = at - base;
    // A point outside the list gives an index past its end, which the removal refuses.
    const uint32_t index = (at < base || offset % sizeof(CShapePoint)) ? UtlVector<CShapePoint>::InvalidIndex
                                                                       : uint32_t(offset / sizeof(CShapePoint));
    TARVIK_ASSERT(m_Points.IsValidIndex(index));
    m_Points.RemoveAt(index);
}

CShapePoint& CShape::PointWrapped(uint32_t i)
{
    const uint32_t n = m_Points.Count();
    return m_Points.At(n ? i % n : i);
}

const CShapePoint& CShape::PointWrapped(uint32_t i) const
{
    const uint32_t n = m_Points.Count();
    return m_Points.At(n ? i % n : i);
}

uint32_t CShape::FindPoint(const CVector2& position) const { return m_Points.IndexOfPosition(position); }

CShapePiece& CShape::AddPiece() { return m_Pieces[m_Pieces.AppendDefault()]; }

void CShape::Build()
{
    BuildOutline();
    Decompose();
}

// Per corner the three normals and the concave flag; a counter-clockwise outline is turned around.
void CShape::BuildOutline()
{
    const uint32_t n = m_Points.Count();
    if (n == 0)
        return;

    float turnSum = 0.0f;
    CVector2 e = m_Points[0].m_Position - m_Points[n - 1].m_Position;
    for (uint32_t i = 0; i < n; ++i) {
        CShapePoint& p = m_Points[i];
        const CVector2 f = m_Points[(i + 1) % n].m_Position - p.m_Position;
        p.m_NormalIn = Unit(Perp(e));
        p.m_NormalOut = Unit(Perp(f));
        p.m_CornerNormal = Unit(Perp(Unit(e) + Unit(f)));
        // Negative for a left (counter-clockwise) turn; going straight on gives -0, which is no turn.
        const float turn = e.AngleTo(f);
        p.m_Concave = IsNegative(turn) ? 1 : 0;
        turnSum += turn;
        e = f;
    }

    if (!IsNegative(turnSum))
        return;
    // Counter-clockwise: flip the flags and the normals, swap the edge normals, reverse the order.
    for (CShapePoint& p : m_Points) {
        p.m_Concave = uint8_t(1 - p.m_Concave);
        const CVector2 in = Negated(p.m_NormalIn);
        const CVector2 out = Negated(p.m_NormalOut);
        p.m_CornerNormal = Negated(p.m_CornerNormal);
        p.m_NormalIn = out;
        p.m_NormalOut = in;
    }
    for (uint32_t i = 0, j = n - 1; i < j; ++i, --j) {
        const CShapePoint t = m_Points[i];
        m_Points[i] = m_Points[j];
        m_Points[j] = t;
    }
}

// True when every outline point other than the three corners lies strictly left of at least one of the
// directed lines a->b, b->c, c->a. A point inside the clockwise triangle or on its border blocks it; a
// point at exactly a corner's position does not.
bool CShape::TriangleIsClear(const CVector2& a, const CVector2& b, const CVector2& c) const
{
    const CVector2 ab = b - a, bc = c - b, ca = a - c;
    for (const CShapePoint& point : m_Points) {
        const CVector2& q = point.m_Position;
        if (q == a || q == b || q == c)
            continue;
        if (!IsLeftOf(q, a, ab) && !IsLeftOf(q, b, bc) && !IsLeftOf(q, c, ca))
            return false;
    }
    return true;
}

// Cuts the longest convex fan off a work copy of the outline until at most two points are left.
//
// Every round looks for the fan from every start. What a start finds depends only on the points from it
// up to the corner where its fan stopped, and a round removes only the inner corners of the fan it cuts,
// so a start whose points up to that corner are all still there finds the same as in the round before:
// that is kept per start (by the point's place in the outline), and only the starts near the cut are
// looked at anew. This keeps a round at about the cost of a walk around the outline.
void CShape::Decompose()
{
    FreePieces();

    UtlVector<CShapePoint> work;
    work.AppendVector(m_Points);
    for (CShapePoint& p : work)
        p.m_Concave = 0;
    // Per work point its index in the outline, which no other work point shares.
    std::vector<uint32_t> ids(work.Count());
    for (uint32_t i = 0; i < work.Count(); ++i)
        ids[i] = i;

    // What the search from a start found: the fan's length, how far on the next start is, and the last
    // point it read (`reach` places on, which it read under that id).
    struct Found {
        uint32_t run = 0, step = 0, reach = 0, last = 0;
        bool known = false;
    };
    std::vector<Found> found(work.Count());

    for (;;) {
        const uint32_t m = work.Count();
        if (m <= 2) {
            m_BuildState = Built;
            return;
        }

        uint32_t best = 0;
        uint32_t bestStart = 0;
        for (uint32_t s = 0; s < m;) {
            const Found& known = found[ids[s]];
            if (known.known && known.reach < m && ids[(s + known.reach) % m] == known.last) {
                if (known.run > best && known.run > 2) {
                    best = known.run;
                    bestStart = s;
                }
                s += known.step;
                continue;
            }
            const CVector2 a = work[s].m_Position;
            const CLine2 first = CLine2::FromTo(a, work[(s + 1) % m].m_Position);
            uint32_t run = 2;
            uint32_t next = s + 1;
            uint32_t stoppedAt = 0; // the c at which the fan stopped; 0 when it went all the way round
            for (uint32_t c = 2; c < m; ++c) {
                const uint32_t k = s + c - 1;
                const CVector2 b = work[k % m].m_Position;
                const CVector2 cc = work[(k + 1) % m].m_Position;
                // The fan may not turn past a half turn around its apex.
                if (IsNegative(first.Direction().AngleTo(cc - a))) {
                    stoppedAt = c;
                    break;
                }
                // A left turn inside the fan: no start before that corner can get past it.
                if (c > 2 && IsNegative((b - work[(k - 1) % m].m_Position).AngleTo(cc - b))) {
                    next = k;
                    stoppedAt = c;
                    break;
                }
                if (!TriangleIsClear(a, b, cc)) {
                    stoppedAt = c;
                    break;
                }
                ++run;
                if (run > best) {
                    best = run;
                    bestStart = s;
                }
            }
            if (run == m)
                break;
            // The search read the points from s up to s + stoppedAt.
            Found& entry = found[ids[s]];
            entry.known = stoppedAt != 0;
            entry.run = run;
            entry.step = next - s;
            entry.reach = stoppedAt;
            entry.last = ids[(s + stoppedAt) % m];
            s = next;
        }

        if (best < 3) {
            m_BuildState = BuildFailed;
            return;
        }

        CShapePiece& piece = AddPiece();
        piece.m_Points.Reserve(best);
        for (uint32_t j = 0; j < best; ++j)
            piece.AddPoint(work[(bestStart + j) % m]);
        // The fan's inner corners leave the work list; its first and last corner stay.
        for (uint32_t r = 0; r + 2 < best; ++r) {
            const uint32_t at = bestStart + 1;
            const uint32_t index = at < work.Count() ? at : 0;
            work.RemoveAt(index);
            ids.erase(ids.begin() + long(index));
        }
    }
}

void ClearShapes(UtlVector<CShape>& shapes)
{
    for (CShape& shape : shapes)
        shape.~CShape();
    shapes.Clear();
}
