#include "physics/CollisionShapes.h"

#include <vector>

#include "physics/ExactMath.h"

namespace {
bool IsZero(const CVector2& v) { return v.x == 0.0f && v.y == 0.0f; }

// How far behind the edge's offset line the point lies: the sine of the angle from (p - origin) to the edge.
inline float ContactValue(const CVector2& p, const CLine2& line)
{
    CVector2 w(p.x - line.m_Origin.x, p.y - line.m_Origin.y);
    exactmath::SetLength(w, 1.0f);
    return w.x * line.m_Direction.y - w.y * line.m_Direction.x;
}

// The sign tests of the signed angle (CVector2::AngleTo) from the direction d to the direction m, whose unit
// copies are a and b, without the angle itself. AngleTo is -0 for vectors that point exactly the same way
// (their cross product, exact in double, is 0 and their dot positive), whatever the dot of the unit copies
// rounds to; otherwise it is -acos(dot) when Cross(a, b) >= 0 and +acos(dot) when not, with the dot of the
// unit copies clamped to [-1, 1]. acos is 0 at 1 and positive below it, and a NaN fails every comparison, so
//     AngleTo < 0  exactly when  Cross(a, b) >= 0 and dot < 1, and d and m do not point the same way,
//     AngleTo > 0  exactly when  not Cross(a, b) >= 0 and dot < 1, and d and m do not point the same way.
inline bool PointSameWay(const CVector2& d, const CVector2& m)
{
    const double cross = double(d.x) * double(m.y) - double(d.y) * double(m.x);
    const double dot = double(d.x) * double(m.x) + double(d.y) * double(m.y);
    return cross == 0.0 && dot > 0.0;
}

inline bool AngleIsNegative(const CVector2& d, const CVector2& m, const CVector2& a, const CVector2& b)
{
    const float dot = a.x * b.x + a.y * b.y;
    const float cross = a.x * b.y - a.y * b.x;
    return cross >= 0.0f && dot < 1.0f && !PointSameWay(d, m);
}

inline bool AngleIsPositive(const CVector2& d, const CVector2& m, const CVector2& a, const CVector2& b)
{
    const float dot = a.x * b.x + a.y * b.y;
    const float cross = a.x * b.y - a.y * b.x;
    return !(cross >= 0.0f) && dot < 1.0f && !PointSameWay(d, m);
}

inline CVector3 Moved(const CVector3& v, const CMatrix3& m) { return exactmath::TransformBy(v, m); }
} // namespace

CVertexShape::CVertexShape(uint32_t count)
    : CCollisionShape(true)
    , m_Local(count, 1)
    , m_World(count, 1)
    , m_Previous(count, 1)
{
    m_Local.Resize(count);
    m_World.Resize(count);
    m_Previous.Resize(count);
    // World and previous elements start at zero, so that a body whose first move compares with elements
    // never written (one placed by SetPosition) behaves the same on every run.
    for (uint32_t i = 0; i < count; ++i) {
        m_Local[i] = Element();
        m_World[i] = Element();
        m_Previous[i] = Element();
    }
}

void CVertexShape::SavePrevious()
{
    const uint32_t count = m_World.Count();
    const Element* world = m_World.begin();
    Element* previous = m_Previous.begin();
    for (uint32_t i = 0; i < count; ++i)
        previous[i] = world[i];
}

void CVertexShape::Transform(const CMatrix3& m)
{
    const uint32_t count = m_Local.Count();
    const Element* local = m_Local.begin();
    Element* world = m_World.begin();
    for (uint32_t i = 0; i < count; ++i) {
        world[i].m_Point = Moved(local[i].m_Point, m);
        world[i].m_FirstDirection = Moved(local[i].m_FirstDirection, m);
        world[i].m_SecondDirection = Moved(local[i].m_SecondDirection, m);
    }
    if (count == 0) {
        m_Box = CVector4(0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    const CVector3& first = world[0].m_Point;
    CVector4 box(first.x, first.y, first.x, first.y);
    for (uint32_t i = 1; i < count; ++i) {
        const CVector3& p = world[i].m_Point;
        if (p.x < box.x)
            box.x = p.x;
        if (p.y > box.y)
            box.y = p.y;
        if (p.x > box.z)
            box.z = p.x;
        if (p.y < box.w)
            box.w = p.y;
    }
    box.InsetYUp(-1.0f);
    m_Box = box;
}

uint8_t CVertexShape::Query(CCollisionShape* other)
{
    if (other->GetType() != COLLISION_SHAPE_EDGE)
        return kQueryNotHandled;
    const UtlVector<CEdgeShape::Element>& edgeList = static_cast<CEdgeShape*>(other)->m_World;
    const uint32_t edgeCount = edgeList.Count();
    const CEdgeShape::Element* edges = edgeList.begin();
    const uint32_t count = m_World.Count();
    const Element* world = m_World.begin();
    const Element* previous = m_Previous.begin();
    for (uint32_t i = 0; i < count; ++i) {
        const CVector2 p = world[i].m_Point.XY();
        const CVector2 q = previous[i].m_Point.XY();
        bool clear = false;
        for (uint32_t e = 0; e < edgeCount; ++e) {
            const CLine2& line = edges[e].m_EdgeLine;
            if (exactmath::SideOf(line, p) && exactmath::SideOf(line, q)) {
                clear = true;
                break;
            }
        }
        if (!clear)
            return kQueryPenetrates;
    }
    return kQueryClear;
}

bool CVertexShape::Collide(CCollisionShape* other, CBody* self, CBody* otherBody, UtlVector<Contact>* contacts)
{
    if (other->GetType() != COLLISION_SHAPE_EDGE)
        return false;
    const UtlVector<CEdgeShape::Element>& edgeList = static_cast<CEdgeShape*>(other)->m_World;
    const uint32_t edgeCount = edgeList.Count();
    const CEdgeShape::Element* edges = edgeList.begin();
    const uint32_t count = m_World.Count();
    const Element* world = m_World.begin();

    // The unit inward normal of an edge, which the direction filter compares with the vertex's unit
    // directions, is made when first needed.
    constexpr uint32_t kLocalEdges = 32;
    struct Normal {
        float x, y;
    };
    Normal localNormals[kLocalEdges];
    bool localReady[kLocalEdges];
    std::vector<Normal> moreNormals;
    std::vector<char> moreReady;
    Normal* normals = localNormals;
    bool* ready = localReady;
    if (edgeCount > kLocalEdges) {
        moreNormals.resize(edgeCount);
        moreReady.assign(edgeCount, 0);
        normals = moreNormals.data();
        ready = reinterpret_cast<bool*>(moreReady.data());
    } else {
        for (uint32_t e = 0; e < edgeCount; ++e)
            localReady[e] = false;
    }
    auto normalOf = [&](uint32_t e) {
        if (!ready[e]) {
            const CVector3& d = edges[e].m_OffsetLine.m_Direction;
            const CVector2 n = exactmath::Unit(CVector2(d.y, -d.x));
            normals[e] = { n.x, n.y };
            ready[e] = true;
        }
        return CVector2(normals[e].x, normals[e].y);
    };

    const float none = 1e8f;
    for (uint32_t i = 0; i < count; ++i) {
        const Element& vertex = world[i];
        const CVector2 p = vertex.m_Point.XY();
        const CVector2 d1 = vertex.m_FirstDirection.XY();
        const CVector2 d2 = vertex.m_SecondDirection.XY();
        const bool hasFirst = !IsZero(d1), hasSecond = !IsZero(d2);
        // A vertex outside any offset line gives no contact, whatever the edges before that one gave: look for
        // such a line first, and weigh the edges only for a vertex inside all of them.
        bool outside = false;
        for (uint32_t e = 0; e < edgeCount; ++e) {
            if (exactmath::SideOf(edges[e].m_OffsetLine, p)) {
                outside = true;
                break;
            }
        }
        if (outside)
            continue;
        CVector2 u1, u2;
        if (hasFirst)
            u1 = exactmath::Unit(d1);
        if (hasSecond)
            u2 = exactmath::Unit(d2);
        float best = none;
        const CLine2* bestLine = nullptr;
        for (uint32_t e = 0; e < edgeCount; ++e) {
            const CLine2& line = edges[e].m_OffsetLine;
            if (hasFirst || hasSecond) {
                const CVector2 inward(line.m_Direction.y, -line.m_Direction.x);
                const CVector2 n = normalOf(e);
                if (hasFirst && AngleIsNegative(d1, inward, u1, n))
                    continue;
                if (hasSecond && AngleIsPositive(d2, inward, u2, n))
                    continue;
            }
            const float value = ContactValue(p, line);
            if (value < best) {
                best = value;
                bestLine = &line;
            }
        }
        if (best == none)
            continue;
        Contact contact { self, otherBody, p, bestLine->Direction() };
        if (!self->m_AcceptContactsWithoutAsking && !self->OnCollision(false, otherBody, &contact))
            continue;
        if (!otherBody->m_AcceptContactsWithoutAsking && !otherBody->OnCollision(true, self, &contact))
            continue;
        contacts->Append(contact);
    }
    return true;
}

CEdgeShape::CEdgeShape(uint32_t count)
    : CCollisionShape(false)
    , m_Local(count, 1)
    , m_World(count, 1)
    , m_Previous(count, 1)
{
    m_Local.Resize(count);
    m_World.Resize(count);
    m_Previous.Resize(count);
    // World and previous elements start at zero, so that a body whose first move compares with elements
    // never written (one placed by SetPosition) behaves the same on every run.
    for (uint32_t i = 0; i < count; ++i) {
        m_Local[i] = Element();
        m_World[i] = Element();
        m_Previous[i] = Element();
    }
}

void CEdgeShape::SavePrevious()
{
    const uint32_t count = m_World.Count();
    const Element* world = m_World.begin();
    Element* previous = m_Previous.begin();
    for (uint32_t i = 0; i < count; ++i)
        previous[i] = world[i];
}

void CEdgeShape::Transform(const CMatrix3& m)
{
    const uint32_t count = m_Local.Count();
    const Element* local = m_Local.begin();
    Element* world = m_World.begin();
    for (uint32_t i = 0; i < count; ++i) {
        world[i].m_EdgeLine.m_Origin = Moved(local[i].m_EdgeLine.m_Origin, m);
        world[i].m_EdgeLine.m_Direction = Moved(local[i].m_EdgeLine.m_Direction, m);
        world[i].m_OffsetLine.m_Origin = Moved(local[i].m_OffsetLine.m_Origin, m);
        world[i].m_OffsetLine.m_Direction = Moved(local[i].m_OffsetLine.m_Direction, m);
    }
}
