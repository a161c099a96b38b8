#include "CollisionShapes.h"

namespace {
bool IsZero(const CVector2& v) { return v.x == 0.0f && v.y == 0.0f; }

// How far behind the edge's offset line the point lies: the sine of the angle from (p - origin) to the edge.
float ContactValue(const CVector2& p, const CLine2& line)
{
    CVector2 w = p - line.Origin();
    w.SetLength(1.0f);
    return w.Cross(line.Direction());
}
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
    for (uint32_t i = 0; i < m_World.Count(); ++i)
        m_Previous[i] = m_World[i];
}

void CVertexShape::Transform(const CMatrix3& m)
{
    const uint32_t count = m_Local.Count();
    for (uint32_t i = 0; i < count; ++i) {
        const Element& local = m_Local[i];
        Element& world = m_World[i];
        world.m_Point = local.m_Point.TransformBy(m);
        world.m_FirstDirection = local.m_FirstDirection.TransformBy(m);
        world.m_SecondDirection = local.m_SecondDirection.TransformBy(m);
    }
    if (count == 0) {
        m_Box = CVector4(0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    const CVector3& first = m_World[0].m_Point;
    m_Box = CVector4(first.x, first.y, first.x, first.y);
    for (uint32_t i = 1; i < count; ++i)
        m_Box.ExtendByPoint(m_World[i].m_Point.XY());
    m_Box.InsetYUp(-1.0f);
}

uint8_t CVertexShape::Query(CCollisionShape* other)
{
    if (other->GetType() != COLLISION_SHAPE_EDGE)
        return kQueryNotHandled;
    const UtlVector<CEdgeShape::Element>& edges = static_cast<CEdgeShape*>(other)->m_World;
    const uint32_t edgeCount = edges.Count();
    for (uint32_t i = 0; i < m_World.Count(); ++i) {
        const CVector2 p = m_World[i].m_Point.XY();
        const CVector2 q = m_Previous[i].m_Point.XY();
        bool clear = false;
        for (uint32_t e = 0; e < edgeCount; ++e) {
            const CLine2& line = edges[e].m_EdgeLine;
            if (line.SideOf(p) && line.SideOf(q)) {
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
    const UtlVector<CEdgeShape::Element>& edges = static_cast<CEdgeShape*>(other)->m_World;
    const uint32_t edgeCount = edges.Count();
    const float none = 1e8f;
    for (uint32_t i = 0; i < m_World.Count(); ++i) {
        const Element& vertex = m_World[i];
        const CVector2 p = vertex.m_Point.XY();
        const CVector2 d1 = vertex.m_FirstDirection.XY();
        const CVector2 d2 = vertex.m_SecondDirection.XY();
        float best = none;
        const CLine2* bestLine = nullptr;
        bool outside = false;
        for (uint32_t e = 0; e < edgeCount; ++e) {
            const CLine2& line = edges[e].m_OffsetLine;
            if (line.SideOf(p)) {
                outside = true;
                break;
            }
            CVector2 n = line.Direction();
            n.PerpendicularCW();
            if (!IsZero(d1) && d1.AngleTo(n) < 0.0f)
                continue;
            if (!IsZero(d2) && d2.AngleTo(n) > 0.0f)
                continue;
            const float value = ContactValue(p, line);
            if (value < best) {
                best = value;
                bestLine = &line;
            }
        }
        if (outside || best == none)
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
    for (uint32_t i = 0; i < m_World.Count(); ++i)
        m_Previous[i] = m_World[i];
}

void CEdgeShape::Transform(const CMatrix3& m)
{
    for (uint32_t i = 0; i < m_Local.Count(); ++i) {
        const Element& local = m_Local[i];
        Element& world = m_World[i];
        world.m_EdgeLine.m_Origin = local.m_EdgeLine.m_Origin.TransformBy(m);
        world.m_EdgeLine.m_Direction = local.m_EdgeLine.m_Direction.TransformBy(m);
        world.m_OffsetLine.m_Origin = local.m_OffsetLine.m_Origin.TransformBy(m);
        world.m_OffsetLine.m_Direction = local.m_OffsetLine.m_Direction.TransformBy(m);
    }
}
