/*
 * Generators change a body's momentum at once, while the rope queues impulse records in the world,
 * after recomputing its ends from its bodies' transforms.
 */
#include "physics/Forces.h"

#include <cmath>

#include "physics/Physics.h"

void CGravityForce::Apply(CBody* body, float dt) { body->AddMomentum(m_G * dt * body->GetMass()); }

void CConstantForce::Apply(CBody* body, float dt) { body->AddMomentum(m_Force * dt); }

// Powers multiply, so two steps of dt / 2 damp as much as one of dt.
void CDampingForce::Apply(CBody* body, float dt) { body->ScaleMomentum(std::pow(m_D, dt)); }

CRopeConstraint::CRopeConstraint(CBody* a, const CVector2& anchorA, CBody* b, const CVector2& anchorB, float restLength,
                                 float base, float stiffness, float maxForce)
    : m_BodyA(a)
    , m_BodyB(b)
    , m_AnchorA(anchorA, 1.0f)
    , m_AnchorB(anchorB, 1.0f)
    , m_EndA(m_AnchorA)
    , m_EndB(m_AnchorB)
    , m_RestLength(restLength)
    , m_Base(base)
    , m_Stiffness(stiffness)
    , m_MaxForce(maxForce)
{
    if (!a && !b)
        throw WideString(u"Rope Constraint with two zeroes");
}

void CRopeConstraint::SetAnchorB(const CVector2& p)
{
    m_AnchorB = CVector3(p, 1.0f);
    // Without body B, UpdateEnds leaves m_EndB alone, so it must be set here.
    m_EndB = m_AnchorB;
}

void CRopeConstraint::UpdateEnds()
{
    if (m_BodyA)
        m_EndA = m_AnchorA.TransformBy(m_BodyA->GetTransform());
    if (m_BodyB)
        m_EndB = m_AnchorB.TransformBy(m_BodyB->GetTransform());
}

void CRopeConstraint::Apply(float dt, CPhysicsWorld* world)
{
    UpdateEnds();
    CVector2 d = m_EndA.XY() - m_EndB.XY();
    const float stretch = d.Length() - m_RestLength;
    if (stretch < 0.0f)
        return;
    // Zero at no stretch, so the pull starts without a jump; base 2, stiffness 10, stretch 3 give
    // (8 - 1) * 10 = 70 before the cap.
    float force = (std::pow(m_Base, stretch) - 1.0f) * m_Stiffness;
    if (force > m_MaxForce)
        force = m_MaxForce;
    // d points from B to A; at length dt, d * force is an impulse, and the opposite signs draw the
    // ends together.
    d.SetLength(dt);
    if (m_BodyA)
        world->AddNormalImpulse({ m_BodyA, nullptr, m_EndA.XY(), d * -force });
    if (m_BodyB)
        world->AddNormalImpulse({ m_BodyB, nullptr, m_EndB.XY(), d * force });
}

void CRopeConstraint::UpdateAnchors() { UpdateEnds(); }

void CRemoveBodyAction::Execute()
{
    if (CPhysicsWorld* world = GetPhysicsWorld())
        world->RemoveBody(m_Body);
}
