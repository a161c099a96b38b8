// The two questions of the step, both asked pair by pair: does any pair penetrate, and which contacts are
// there. Pairs: each dynamic body first with every static body, then with every dynamic body after it; the
// broad phase leaves out the pairs whose boxes settle the answer, keeping the order of the others.
#include "physics/BroadPhase.h"
#include "physics/Physics.h"

namespace {
bool IsZeroBox(const CVector4& box) { return box.x == 0.0f && box.y == 0.0f && box.z == 0.0f && box.w == 0.0f; }
} // namespace

bool CBody::Penetrates(CBody* other)
{
    if (m_HasSolidShape && other->m_HasSolidShape && !BoxesOverlap(other))
        return false;
    for (uint32_t i = 0; i < m_Shapes.Count(); ++i) {
        CCollisionShape* s = m_Shapes[i];
        for (uint32_t j = 0; j < other->m_Shapes.Count(); ++j) {
            CCollisionShape* u = other->m_Shapes[j];
            if (s->GetType() == u->GetType())
                continue;
            uint8_t r = s->Query(u);
            if (r == kQueryPenetrates)
                return true;
            if (r == kQueryClear)
                continue;
            r = u->Query(s);
            if (r == kQueryPenetrates)
                return true;
            if (r == kQueryClear)
                continue;
            throw WideString(u"Penetration check not supported.");
        }
    }
    return false;
}

void CBody::Collide(CBody* other, UtlVector<Contact>* contacts)
{
    if (!IsZeroBox(m_Box) && !IsZeroBox(other->m_Box) && !BoxesOverlap(other))
        return;
    for (uint32_t i = 0; i < m_Shapes.Count(); ++i) {
        CCollisionShape* s = m_Shapes[i];
        for (uint32_t j = 0; j < other->m_Shapes.Count(); ++j) {
            CCollisionShape* u = other->m_Shapes[j];
            if (s->GetType() == u->GetType())
                continue;
            if (!s->Collide(u, this, other, contacts))
                u->Collide(s, other, this, contacts);
        }
    }
}

namespace {
// Penetration of one pair, accepted by both bodies' hooks where they are asked.
bool AcceptedPenetration(CBody* body, CBody* other)
{
    if (!body->Penetrates(other))
        return false;
    if (!body->m_CollideWithoutAsking && !body->ShouldCollide(other))
        return false;
    if (!other->m_CollideWithoutAsking && !other->ShouldCollide(body))
        return false;
    return true;
}
} // namespace

bool CPhysicsWorld::AnyPenetration()
{
    m_BroadPhase->Find(m_StaticBodies, m_DynamicBodies, CBroadPhase::kPenetration);
    // The hooks change the lists only through deferred actions, so the pairs found hold for the whole walk.
    const uint32_t dynamicCount = m_DynamicBodies.Count();
    for (uint32_t i = 0; i < dynamicCount; ++i) {
        CBody* body = m_DynamicBodies[i];
        if (m_BroadPhase->AllStatics(i)) {
            for (uint32_t s = 0; s < m_StaticBodies.Count(); ++s)
                if (AcceptedPenetration(body, m_StaticBodies[s]))
                    return true;
        } else {
            uint32_t count = 0;
            const uint32_t* statics = m_BroadPhase->Statics(i, count);
            for (uint32_t k = 0; k < count; ++k)
                if (AcceptedPenetration(body, m_StaticBodies[statics[k]]))
                    return true;
        }
        uint32_t count = 0;
        const uint32_t* dynamics = m_BroadPhase->Dynamics(i, count);
        for (uint32_t k = 0; k < count; ++k)
            if (AcceptedPenetration(body, m_DynamicBodies[dynamics[k]]))
                return true;
    }
    return false;
}

bool CPhysicsWorld::FindContacts()
{
    m_Contacts.Clear();
    m_BroadPhase->Find(m_StaticBodies, m_DynamicBodies, CBroadPhase::kContacts);
    // The hooks change the lists only through deferred actions, so the pairs found hold for the whole walk.
    const uint32_t dynamicCount = m_DynamicBodies.Count();
    for (uint32_t i = 0; i < dynamicCount; ++i) {
        CBody* body = m_DynamicBodies[i];
        if (m_BroadPhase->AllStatics(i)) {
            for (uint32_t s = 0; s < m_StaticBodies.Count(); ++s)
                body->Collide(m_StaticBodies[s], &m_Contacts);
        } else {
            uint32_t count = 0;
            const uint32_t* statics = m_BroadPhase->Statics(i, count);
            for (uint32_t k = 0; k < count; ++k)
                body->Collide(m_StaticBodies[statics[k]], &m_Contacts);
        }
        uint32_t count = 0;
        const uint32_t* dynamics = m_BroadPhase->Dynamics(i, count);
        for (uint32_t k = 0; k < count; ++k)
            body->Collide(m_DynamicBodies[dynamics[k]], &m_Contacts);
    }
    return m_Contacts.Count() > 0;
}
