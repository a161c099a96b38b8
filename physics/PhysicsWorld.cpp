/*
 * Owns the bodies, force generators, constraints and queued actions of a simulation and advances
 * them by one time step at a time. Step adds forces, lets constraints act, then moves the dynamic
 * bodies in substeps that are halved until nothing penetrates. Contacts become impulse records,
 * and ApplyImpulses turns those into momentum before the next substep moves anything. Bodies are
 * referred to by raw pointer in the contact and impulse lists, so removing one has to purge those
 * lists as well.
 */
#include "physics/Physics.h"

#include "physics/BodySet.h"
#include "physics/BroadPhase.h"

#include "host/core/Clock.h"

namespace {
// The most recently constructed world. Destroying that one leaves null here, even if an older
// world still exists.
CPhysicsWorld* g_CurrentWorld = nullptr;
} // namespace

CPhysicsWorld* GetPhysicsWorld() { return g_CurrentWorld; }

CPhysicsWorld::CPhysicsWorld()
    : m_MinStep(0.0f)
    , m_MaxStep(0.0f)
    , m_TimeBudget(100)
    , m_BroadPhase(std::make_unique<CBroadPhase>())
    , m_NormalBodies(std::make_unique<CBodySet>())
    , m_TangentBodies(std::make_unique<CBodySet>())
{
    g_CurrentWorld = this;
    SetMinStepExponent(15.0f);
    SetMaxStep(0.1f);
}

CPhysicsWorld::~CPhysicsWorld()
{
    // Clear still uses the broad phase and the body sets, which works because members are
    // destroyed only after this body has run.
    Clear();
    m_StaticBodies.Free();
    m_DynamicBodies.Free();
    m_ForceGenerators.Free();
    m_Contacts.Free();
    m_NormalImpulses.Free();
    m_TangentImpulses.Free();
    m_Constraints.Free();
    m_PendingActions.Free();
    // A newer world may have taken the pointer over, and it must keep it when this one goes.
    if (g_CurrentWorld == this)
        g_CurrentWorld = nullptr;
}

// Takes ownership: the body must come from new and be added once, since RemoveBody deletes it.
// m_Dynamic picks the list here. A static body gets its bounds at once because Step refreshes only
// dynamic ones.
void CPhysicsWorld::AddBody(CBody* body)
{
    if (!body->m_Dynamic) {
        m_StaticBodies.Append(body);
        m_BroadPhase->StaticsChanged();
        body->UpdateBounds();
    } else {
        m_DynamicBodies.Append(body);
        m_BroadPhase->DynamicsChanged();
    }
}

// Drops each contact and impulse record that names the body, also where it is only the responsible
// one, because ApplyImpulses reads m_ImpulseCount through that pointer. The loops run backwards so
// that RemoveAt shifts only entries already checked. The body sets are left alone; AddImpulse
// copes with a body that is named there but has no records.
void CPhysicsWorld::ForgetBody(const CBody* body)
{
    for (uint32_t i = m_Contacts.Count(); i-- > 0;)
        if (m_Contacts[i].m_BodyA == body || m_Contacts[i].m_BodyB == body)
            m_Contacts.RemoveAt(i);
    for (UtlVector<Impulse>* list : { &m_NormalImpulses, &m_TangentImpulses })
        for (uint32_t i = list->Count(); i-- > 0;)
            if ((*list)[i].m_Body == body || (*list)[i].m_ResponsibleBody == body)
                list->RemoveAt(i);
}

// Looks among the dynamic bodies first, then the static ones; a body in neither list is ignored
// and not deleted. The records are purged before the delete, while the pointer is still valid.
void CPhysicsWorld::RemoveBody(CBody* body)
{
    UtlVector<CBody*>* list = &m_DynamicBodies;
    uint32_t index = list->IndexOf(body);
    if (index == UtlVector<CBody*>::InvalidIndex) {
        list = &m_StaticBodies;
        index = list->IndexOf(body);
        if (index == UtlVector<CBody*>::InvalidIndex)
            return;
    }
    list->RemoveAt(index);
    m_BroadPhase->StaticsChanged();
    m_BroadPhase->DynamicsChanged();
    ForgetBody(body);
    delete body;
}

void CPhysicsWorld::AddForceGenerator(CForceGenerator* generator) { m_ForceGenerators.Append(generator); }

void CPhysicsWorld::AddConstraint(CConstraint* constraint) { m_Constraints.Append(constraint); }

// Deletes the constraint only if the world holds it; an unknown pointer is left to the caller.
void CPhysicsWorld::RemoveConstraint(CConstraint* constraint)
{
    const uint32_t index = m_Constraints.IndexOf(constraint);
    if (index == UtlVector<CConstraint*>::InvalidIndex)
        return;
    m_Constraints.RemoveAt(index);
    delete constraint;
}

// The world owns the action, which runs once in the next ExecutePendingActions and is then
// deleted.
void CPhysicsWorld::AddAction(CPhysicsAction* action) { m_PendingActions.Append(action); }

void CPhysicsWorld::Clear()
{
    m_StaticBodies.DeleteAll();
    m_DynamicBodies.DeleteAll();
    m_ForceGenerators.DeleteAll();
    m_Constraints.DeleteAll();
    m_PendingActions.DeleteAll();
    m_Contacts.Clear();
    // Every body is gone, so no impulse record may remain either (they are empty between steps).
    m_NormalImpulses.Clear();
    m_TangentImpulses.Clear();
    // The sets tell AddImpulse which bodies already have records, so they are emptied together
    // with the lists.
    m_NormalBodies->Clear();
    m_TangentBodies->Clear();
    m_BroadPhase->StaticsChanged();
    m_BroadPhase->DynamicsChanged();
}

void CPhysicsWorld::RefreshStaticBodies()
{
    for (uint32_t i = 0; i < m_StaticBodies.Count(); ++i) {
        CBody* body = m_StaticBodies[i];
        body->UpdateBounds();
        body->UpdateShapes();
        body->UpdateTransform();
    }
}

// Count is read again on each pass, so an action queued by another action's Execute still runs in
// this call, before the whole list is deleted.
void CPhysicsWorld::ExecutePendingActions()
{
    for (uint32_t i = 0; i < m_PendingActions.Count(); ++i)
        m_PendingActions[i]->Execute();
    m_PendingActions.DeleteAll();
}

void CPhysicsWorld::Step(float dt)
{
    // Forces act once per call with the whole dt, not once per substep.
    for (uint32_t i = 0; i < m_DynamicBodies.Count(); ++i)
        for (uint32_t f = 0; f < m_ForceGenerators.Count(); ++f)
            m_ForceGenerators[f]->Apply(m_DynamicBodies[i], dt);
    for (uint32_t i = 0; i < m_DynamicBodies.Count(); ++i)
        m_DynamicBodies[i]->UpdateTransform();
    for (uint32_t c = 0; c < m_Constraints.Count(); ++c)
        m_Constraints[c]->Apply(dt, this);
    ApplyImpulses();

    // Taken once, so the time budget in milliseconds covers all substeps of this call together.
    const uint32_t start = host::timeGetTime();

    // These contacts are still listed from the previous step. Resolving them now lets touching
    // bodies push back against the forces just added before anything moves.
    if (m_Contacts.Count() > 0)
        ResolveContacts();
    if (m_NormalImpulses.Count() > 0)
        ApplyImpulses();

    float remaining = dt;
    // With dt 0.25 and a maximum of 0.1 the substeps are 0.1, 0.1 and about 0.05. If the first one
    // penetrates and succeeds at 0.05, about 0.2 remains and the next substep tries 0.1 again.
    while (remaining > 0.0f) {
        float step = m_MaxStep <= remaining ? m_MaxStep : remaining;
        for (uint32_t i = 0; i < m_DynamicBodies.Count(); ++i) {
            CBody* body = m_DynamicBodies[i];
            body->Integrate(step);
            body->UpdateBounds();
        }
        while (AnyPenetration()) {
            ExecutePendingActions();
            step = step / 2.0f;
            if (step < m_MinStep) {
                // Halving cannot resolve it: stop everything where the last try left it, drop the rest of dt.
                for (uint32_t i = 0; i < m_DynamicBodies.Count(); ++i)
                    m_DynamicBodies[i]->ScaleMomentum(0.0f);
                remaining = 0.0f;
                break;
            }
            if (host::timeGetTime() - start > m_TimeBudget) {
                for (uint32_t i = 0; i < m_DynamicBodies.Count(); ++i)
                    m_DynamicBodies[i]->ScaleMomentum(0.0f);
            }
            // All dynamic bodies go back and retry, not just the penetrating ones, so that they
            // stay at the same point in time.
            for (uint32_t i = 0; i < m_DynamicBodies.Count(); ++i) {
                CBody* body = m_DynamicBodies[i];
                body->RestorePrevious();
                body->Integrate(step);
                body->UpdateBounds();
            }
            ExecutePendingActions();
        }
        ExecutePendingActions();
        if (FindContacts())
            ResolveContacts();
        if (m_NormalImpulses.Count() > 0)
            ApplyImpulses();
        // Here step is the length that was finally accepted after any halving, so only time really
        // simulated is subtracted.
        remaining = remaining - step;
    }

    for (uint32_t c = 0; c < m_Constraints.Count(); ++c)
        m_Constraints[c]->UpdateAnchors();
}
