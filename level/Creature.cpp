// The creature's body and collision hooks, and the level's two rules they call: a hurt and a death.
#include "level/Creature.h"

#include <cmath>

#include "host/core/Clock.h"
#include "host/graphics/D3D9.h"
#include "level/Level.h"
#include "level/Shape.h"
#include "physics/CollisionShapes.h"

// Turns contacts into play: both hooks ask SurfaceKindOf what was met, then gather walking data in
// the creature or call the level's Hurt or Die. Hurt spends a health point and calls Die for the
// last one. Die acts only in the playing state, so both hooks can report the same death and it
// still counts once.
MaterialKind SurfaceKindOf(const CBody* body)
{
    const auto* level = dynamic_cast<const CStaticBody*>(body);
    return level ? level->GetKind() : -1;
}

// The base gets the address of m_Material before that member is initialised, so its values are
// assigned in the body.
CCreature::CCreature(CLevel* level)
    : CBody(true, &m_Material, 2, kMass)
{
    m_CollideWithoutAsking = false;
    m_AcceptContactsWithoutAsking = false;
    m_Material = { 0.0f, 10.0f, 0.1f };
    m_ContactTangentSum = { 0.0f, 0.0f };
    m_SurfaceValue = 0.0f;
    m_Level = level;
    m_Touching = false;

    // The hull: points on a circle, clockwise from the top, accumulated in single precision so that the
    // angle ends just above a full turn after the sixteenth point.
    CShape hull;
    const float fullTurn = 6.2831855f;
    const float step = fullTurn / float(kHullPoints);
    for (float a = 0.0f; a < fullTurn; a += step)
        hull.AddPoint(CVector2(kRadius * std::sin(a), kRadius * std::cos(a)));
    hull.Build();
    const CShapePiece& piece = hull.Piece(0);
    const uint32_t n = piece.PointCount();

    auto* vertices = new CVertexShape(n);
    auto* edges = new CEdgeShape(n);
    for (uint32_t i = 0; i < n; ++i) {
        const CShapePoint& p = piece.m_Points[i];
        // The remainder closes the ring: with 16 points, edge 15 runs from point 15 back to point
        // 0.
        const CShapePoint& q = piece.m_Points[(i + 1) % n];
        vertices->SetLocalElement(i, CVertexShape::Element(p.m_Position, p.m_NormalIn, p.m_NormalOut));
        CVector2 direction = q.m_Position - p.m_Position;
        direction.SetLength(1.0f);
        const CLine2 edge = CLine2::FromPointDirection(p.m_Position, direction);
        CLine2 offset = edge;
        offset.Offset(CVector2(-0.2f, -50.0f));
        edges->SetLocalElement(i, CEdgeShape::Element(edge, offset));
    }
    m_Shapes.Append(vertices);
    m_Shapes.Append(edges);
}

void CCreature::SetGrip(bool grip)
{
    if (grip) {
        m_Material.SetFactor(1.0f);
        m_Material.SetThreshold(0.0f);
    } else {
        m_Material.SetFactor(0.25f);
        m_Material.SetThreshold(10.0f);
    }
}

bool CCreature::ShouldCollide(CBody* other)
{
    switch (SurfaceKindOf(other)) {
    case kSurfaceDeath:
        if (m_Level)
            m_Level->Die();
        return true;
    case kSurfaceDrop:
        return false;
    default:
        return true;
    }
}

bool CCreature::OnCollision(bool second, CBody* other, Contact* contact)
{
    CVector2 t = contact->m_EdgeDirection;
    if (second)
        t = t * -1.0f;
    switch (SurfaceKindOf(other)) {
    case kSurfaceHurt: {
        CVector2 away = t;
        away.Perpendicular();
        // The throw comes before Hurt and does not depend on it, so a surface touched during the
        // hurt pause still pushes the creature off.
        SetMomentum(CVector3(away * 30.0f, 0.0f));
        if (m_Level)
            m_Level->Hurt();
        return true;
    }
    case kSurfaceDeath:
        if (m_Level)
            m_Level->Die();
        return true;
    case kSurfaceDrop:
        if (m_Level)
            m_Level->Die();
        return false;
    default:
        m_Touching = true;
        m_ContactTangentSum += t;
        // The tangents add up but this value is overwritten, so of two ordinary contacts the later
        // one decides.
        m_SurfaceValue = other->m_Material ? other->m_Material->m_Factor : 0.0f;
        return true;
    }
}

// A health point per hurt, at most one per pause; the last one kills.
void CLevel::Hurt()
{
    const uint32_t now = host::timeGetTime();
    // A hurt at 5000 sets the next time to 7000: contacts up to 6999 are ignored, one at 7000
    // counts.
    if (now < m_NextHurtTime)
        return;
    m_NextHurtTime = now + kHurtPause;
    m_Health -= 1;
    if (m_Health == 0)
        Die();
    else
        m_HurtSound.PlayFromStart();
}

// Starts dying; only while playing.
void CLevel::Die()
{
    if (m_PlayState != PlayStatePlaying)
        return;
    m_Fade = 0.0f;
    m_PlayState = PlayStateDying;
    // Refilled at once for the next try; DrawHud shows health only while playing, so the jump is
    // not seen.
    m_Health = m_MaxHealth;
    m_LoseSound.PlayFromStart();
}
