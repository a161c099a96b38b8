// Builders for the physics tests: polygon bodies made the way the level and the creature make theirs.
#pragma once
#include <cmath>
#include <string>
#include <vector>

#include "physics/Physics.h"

namespace physicstest {

inline CVector2 Unit(CVector2 v)
{
    v.SetLength(1.0f);
    return v;
}

inline CVector2 OutwardNormal(const CVector2& from, const CVector2& to)
{
    CVector2 n = Unit(to - from);
    n.Perpendicular();
    return n;
}

// An axis-aligned box as a clockwise outline (y up): top left, top right, bottom right, bottom left.
inline std::vector<CVector2> BoxOutline(float left, float top, float right, float bottom)
{
    return { { left, top }, { right, top }, { right, bottom }, { left, bottom } };
}

// A regular polygon around (0, 0), clockwise (y up).
inline std::vector<CVector2> RegularPolygon(int n, float radius)
{
    std::vector<CVector2> points;
    for (int i = 0; i < n; ++i) {
        const float a = -6.2831855f * float(i) / float(n);
        points.push_back({ radius * std::cos(a), radius * std::sin(a) });
    }
    return points;
}

// One vertex per corner, directed by the outward normals of the edges that arrive at and leave the corner.
inline CVertexShape* MakeVertexShape(const std::vector<CVector2>& points)
{
    const uint32_t n = uint32_t(points.size());
    auto* shape = new CVertexShape(n);
    for (uint32_t j = 0; j < n; ++j) {
        const CVector2& p = points[j];
        const CVector2& q = points[(j + 1) % n];
        const CVector2& r = points[(j + n - 1) % n];
        shape->SetLocalElement(j, CVertexShape::Element(p, OutwardNormal(r, p), OutwardNormal(p, q)));
    }
    return shape;
}

inline CEdgeShape::Element EdgeElement(const CVector2& origin, const CVector2& direction)
{
    const CLine2 line = CLine2::FromPointDirection(origin, direction);
    CLine2 offset = line;
    offset.Offset({ -0.2f, -50.0f });
    return CEdgeShape::Element(line, offset);
}

// One edge per corner (as the creature builds its hull), or with corner lines as well (as level pieces do).
inline CEdgeShape* MakeEdgeShape(const std::vector<CVector2>& points, bool cornerLines)
{
    const uint32_t n = uint32_t(points.size());
    auto* shape = new CEdgeShape(cornerLines ? 2 * n : n);
    for (uint32_t j = 0; j < n; ++j) {
        const CVector2& p = points[j];
        const CVector2& q = points[(j + 1) % n];
        const CVector2& r = points[(j + n - 1) % n];
        const CVector2 along = Unit(q - p);
        if (!cornerLines) {
            shape->SetLocalElement(j, EdgeElement(p, along));
        } else {
            shape->SetLocalElement(2 * j, EdgeElement(p, along));
            shape->SetLocalElement(2 * j + 1, EdgeElement(p, Unit(along + Unit(p - r))));
        }
    }
    return shape;
}

// A body with a vertex shape and an edge shape over the same outline (local coordinates).
inline void AddPolygon(CBody* body, const std::vector<CVector2>& points, bool cornerLines)
{
    body->GetShapes().Append(MakeVertexShape(points));
    body->GetShapes().Append(MakeEdgeShape(points, cornerLines));
}

// A static level body over one convex piece in world coordinates.
inline CStaticBody* MakeStaticPiece(PhysicsMaterial* material, const std::vector<CVector2>& points,
                                    MaterialKind kind = 0)
{
    auto* body = new CStaticBody(kind, false, material, 2, 1.0f);
    AddPolygon(body, points, true);
    return body;
}

// A creature-sized hull: 16 corners of radius 1.3, mass 2.5.
inline CBody* MakeHullBody(PhysicsMaterial* material, const CVector2& at)
{
    auto* body = new CBody(true, material, 2, 2.5f);
    AddPolygon(body, RegularPolygon(16, 1.3f), false);
    body->SetPosition({ at, 0.0f });
    return body;
}

// The forces of a level: gravity, then damping.
inline void AddLevelForces(CPhysicsWorld& world)
{
    world.AddForceGenerator(new CGravityForce({ 0.0f, -19.62f }));
    world.AddForceGenerator(new CDampingForce(0.85f));
}

// A log that test objects write their calls into.
struct CallLog {
    std::vector<std::string> entries;
    void Add(const std::string& s) { entries.push_back(s); }
};

} // namespace physicstest
