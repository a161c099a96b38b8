// The contact and impulse solver. Contacts become impulse records (friction in the tangent list, pushes along
// the normal in the normal list); the records are then merged body by body into linear and angular momentum.
// Everything works on momenta: the velocities compared here are never divided by a mass.
#include <cmath>

#include "physics/BodySet.h"
#include "physics/ExactMath.h"
#include "physics/Physics.h"

namespace {
float OneMinus(float x) { return 1.0f - x; }

CVector2 PerpendicularOf(const CVector2& v) { return exactmath::Perpendicular(v); }

CVector2 UnitOf(const CVector2& v) { return exactmath::Unit(v); }

// Accumulates the records of one body and applies them as two momentum changes.
struct BodySum {
    CBody* body = nullptr;
    CVector2 linear;
    float angular = 0.0f;
    float absoluteAngular = 0.0f;
    CVector2 tangential;

    void Start(CBody* b)
    {
        body = b;
        linear = CVector2();
        angular = 0.0f;
        absoluteAngular = 0.0f;
        tangential = CVector2();
    }

    void Add(const Impulse& record, float divisor)
    {
        const CVector2 v = record.m_Vector / divisor;
        const CVector2 d = record.m_Point - body->m_Position.XY();
        const float lever = exactmath::Length(d);
        if (lever > kLeverThreshold) {
            const CVector2 e = UnitOf(d);
            linear += e * v.Dot(e);
            const float a = e.Cross(v) / lever / kHalfPi;
            angular += a;
            absoluteAngular += std::fabs(a);
            tangential += PerpendicularOf(e) * e.Cross(v);
        } else {
            linear += v;
        }
    }

    // Angular shares that cancel each other come back as linear momentum along their tangential sum.
    void Flush()
    {
        body->ApplyMomentum(CVector3(linear.x, linear.y, angular));
        exactmath::SetLength(tangential, absoluteAngular - std::fabs(angular));
        body->ApplyMomentum(CVector3(tangential.x, tangential.y, 0.0f));
    }
};

// Walks a list whose records stand grouped by body and applies each group.
template <class Divisor>
void ApplyList(const UtlVector<Impulse>& list, Divisor divisorOf)
{
    BodySum sum;
    for (uint32_t i = 0; i < list.Count(); ++i) {
        const Impulse& record = list[i];
        const float divisor = divisorOf(record);
        if (record.m_Body != sum.body) {
            if (sum.body)
                sum.Flush();
            sum.Start(record.m_Body);
        }
        sum.Add(record, divisor);
    }
    if (sum.body)
        sum.Flush();
}
} // namespace

CVector2 CBody::GetPointVelocity(const CVector2& p) const
{
    const CVector2 d = p - m_Position.XY();
    const float w = exactmath::Length(d) * m_Momentum.z * kHalfPi;
    return m_Momentum.XY() + PerpendicularOf(UnitOf(d)) * w;
}

// The records of one body stand together, the newest first: a new record goes before the first record of its
// body, or to the end when the body has none. The set tells the bodies that have none apart at once; for the
// others the group is sought from the end of the list, where the body's records usually are.
void CPhysicsWorld::AddImpulse(UtlVector<Impulse>& list, CBodySet& bodies, const Impulse& impulse)
{
    if (bodies.Insert(impulse.m_Body)) {
        list.Append(impulse);
        return;
    }
    const Impulse* records = list.begin();
    for (uint32_t i = list.Count(); i-- > 0;) {
        if (records[i].m_Body == impulse.m_Body) {
            while (i > 0 && records[i - 1].m_Body == impulse.m_Body)
                --i;
            list.InsertAt(i, impulse);
            return;
        }
    }
    // The set may still name a body whose records were dropped.
    list.Append(impulse);
}

void CPhysicsWorld::AddNormalImpulse(const Impulse& impulse) { AddImpulse(m_NormalImpulses, *m_NormalBodies, impulse); }

void CPhysicsWorld::AddTangentImpulse(const Impulse& impulse) { AddImpulse(m_TangentImpulses, *m_TangentBodies, impulse); }

void CPhysicsWorld::ResolveContacts()
{
    for (uint32_t i = 0; i < m_Contacts.Count(); ++i) {
        const Contact contact = m_Contacts[i];
        CBody* a = contact.m_BodyA;
        CBody* b = contact.m_BodyB;
        const CVector2 p = contact.m_Point;
        const CVector2 t = contact.m_EdgeDirection;
        const CVector2 n = PerpendicularOf(t);

        const CVector2 velocityA = a->GetPointVelocity(p);
        const CVector2 velocityB = b->GetPointVelocity(p);
        const CVector2 vA(velocityA.Dot(t), velocityA.Dot(n));
        const CVector2 vB(velocityB.Dot(t), velocityB.Dot(n));
        if (!(vB.y > vA.y))
            continue;

        const PhysicsMaterial& materialA = *a->m_Material;
        const PhysicsMaterial& materialB = *b->m_Material;
        const float factor = OneMinus(OneMinus(materialA.m_Factor) * OneMinus(materialB.m_Factor));
        const float threshold = MaxRef(materialA.m_Threshold, materialB.m_Threshold);

        // Friction along the edge.
        const float sliding = vA.x - vB.x;
        float jt;
        if (std::fabs(sliding) < threshold)
            jt = -sliding;
        else
            jt = (std::pow(factor, vB.y - vA.y + kFrictionExponentAddend) - 1.0f) * sliding;
        const CVector2 j = t * jt;
        if (a->m_Dynamic) {
            AddTangentImpulse({ a, nullptr, p, j });
            const CVector2 u = PerpendicularOf(UnitOf(p - a->m_Position.XY()));
            const float k = u.Dot(t);
            if (k > 0.0f)
                AddTangentImpulse({ a, nullptr, a->m_Position.XY(), u * k * jt });
        }
        if (b->m_Dynamic) {
            AddTangentImpulse({ b, nullptr, p, j * -1.0f });
            const CVector2 u = PerpendicularOf(UnitOf(p - b->m_Position.XY()));
            const float k = u.Dot(t);
            if (k > 0.0f)
                AddTangentImpulse({ b, nullptr, b->m_Position.XY(), u * k * jt });
        }

        // The push along the normal.
        const float dv = vB.y - vA.y;
        const float rA = materialA.m_Restitution, rB = materialB.m_Restitution;
        const float mA = a->GetMass(), mB = b->GetMass();
        if (vA.y >= 0.0f) {
            if (a->m_Dynamic)
                AddNormalImpulse({ a, nullptr, p, n * ((1.0f - rB) * dv + kSeparationMassFactor * mA) });
            AddNormalImpulse({ b, b, p, n * (-(1.0f + rB) * dv - kSeparationMassFactor * mB) });
        } else if (vB.y <= 0.0f) {
            AddNormalImpulse({ a, a, p, n * ((1.0f + rA) * dv + kSeparationMassFactor * mA) });
            if (b->m_Dynamic)
                AddNormalImpulse({ b, nullptr, p, n * (-(1.0f - rA) * dv - kSeparationMassFactor * mB) });
        } else {
            AddNormalImpulse({ a, b, p, n * (dv + kSeparationMassFactor * mB) });
            AddNormalImpulse({ b, a, p, n * (-dv - kSeparationMassFactor * mA) });
        }
    }
}

void CPhysicsWorld::ApplyImpulses()
{
    if (m_NormalImpulses.Count() == 0)
        return;

    for (uint32_t i = 0; i < m_DynamicBodies.Count(); ++i)
        m_DynamicBodies[i]->m_ImpulseCount = 0;
    for (uint32_t i = 0; i < m_NormalImpulses.Count(); ++i)
        if (CBody* responsible = m_NormalImpulses[i].m_ResponsibleBody)
            ++responsible->m_ImpulseCount;
    ApplyList(m_NormalImpulses, [](const Impulse& record) {
        return record.m_ResponsibleBody ? float(record.m_ResponsibleBody->m_ImpulseCount) : 1.0f;
    });
    m_NormalImpulses.Clear();
    m_NormalBodies->Clear();

    for (uint32_t i = 0; i < m_DynamicBodies.Count(); ++i)
        m_DynamicBodies[i]->m_ImpulseCount = 0;
    for (uint32_t i = 0; i < m_TangentImpulses.Count(); ++i)
        ++m_TangentImpulses[i].m_Body->m_ImpulseCount;
    ApplyList(m_TangentImpulses, [](const Impulse& record) { return float(record.m_Body->m_ImpulseCount); });
    m_TangentImpulses.Clear();
    m_TangentBodies->Clear();
}
