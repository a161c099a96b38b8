// The physics world: owns the bodies, force generators, constraints and pending actions of one level and
// advances them by a frame's time step in sub-steps that are halved while any pair of bodies penetrates.
#pragma once
#include <cmath>
#include <cstdint>
#include <memory>

#include "physics/Body.h"
#include "physics/CollisionShapes.h"
#include "physics/Forces.h"

class CBroadPhase;
class CBodySet;

// A momentum change for one body at one world point, gathered during a step and applied body by body.
struct Impulse {
    CBody* m_Body;            // receives the record
    CBody* m_ResponsibleBody; // normal list only: the body whose record count divides this record; may be null
    CVector2 m_Point;
    CVector2 m_Vector;
};

// Constants of the solver.
constexpr float kHalfPi = 1.5707964f;
constexpr float kLeverThreshold = 0.01f;
constexpr float kFrictionExponentAddend = 0.1f;
constexpr float kSeparationMassFactor = 0.5f;

class CPhysicsWorld {
public:
    CPhysicsWorld();
    ~CPhysicsWorld();

    CPhysicsWorld(const CPhysicsWorld&) = delete;
    CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

    // Minimum sub-step := 1 / 2^f seconds.
    void SetMinStepExponent(float f)
    {
        TARVIK_ASSERT(f > 0.0f);
        m_MinStep = 1.0f / std::pow(2.0f, f);
    }
    void SetMaxStep(float f)
    {
        TARVIK_ASSERT(f > 0.0f);
        m_MaxStep = f;
    }

    void AddBody(CBody* body);
    // Removes and destroys the body (with its shapes), and forgets every contact and impulse record that
    // names it. A body in neither list is left alone.
    void RemoveBody(CBody* body);
    void AddForceGenerator(CForceGenerator* generator);
    void AddConstraint(CConstraint* constraint);
    void RemoveConstraint(CConstraint* constraint);
    void AddAction(CPhysicsAction* action);
    // Destroys every body, force generator, constraint and pending action (unrun); the settings stay.
    void Clear();
    void RefreshStaticBodies();
    void ExecutePendingActions();

    void Step(float dt);

    // Penetration test and contact search over all pairs of bodies.
    bool AnyPenetration();
    bool FindContacts();
    // The solver: contacts into impulse records, records into momenta.
    void ResolveContacts();
    void ApplyImpulses();
    void AddNormalImpulse(const Impulse& impulse);
    void AddTangentImpulse(const Impulse& impulse);

    const UtlVector<CBody*>& GetStaticBodies() const { return m_StaticBodies; }
    const UtlVector<CBody*>& GetDynamicBodies() const { return m_DynamicBodies; }
    const UtlVector<CForceGenerator*>& GetForceGenerators() const { return m_ForceGenerators; }
    const UtlVector<Contact>& GetContacts() const { return m_Contacts; }
    const UtlVector<Impulse>& GetNormalImpulses() const { return m_NormalImpulses; }
    const UtlVector<Impulse>& GetTangentImpulses() const { return m_TangentImpulses; }
    const UtlVector<CConstraint*>& GetConstraints() const { return m_Constraints; }
    const UtlVector<CPhysicsAction*>& GetPendingActions() const { return m_PendingActions; }
    float GetMinStep() const { return m_MinStep; }
    float GetMaxStep() const { return m_MaxStep; }
    uint32_t GetTimeBudget() const { return m_TimeBudget; }

private:
    static void AddImpulse(UtlVector<Impulse>& list, CBodySet& bodies, const Impulse& impulse);
    void ForgetBody(const CBody* body);

    UtlVector<CBody*> m_StaticBodies;
    UtlVector<CBody*> m_DynamicBodies;
    UtlVector<CForceGenerator*> m_ForceGenerators;
    UtlVector<Contact> m_Contacts;
    UtlVector<Impulse> m_NormalImpulses;
    UtlVector<Impulse> m_TangentImpulses;
    UtlVector<CConstraint*> m_Constraints;
    UtlVector<CPhysicsAction*> m_PendingActions;
    float m_MinStep;
    float m_MaxStep;
    uint32_t m_TimeBudget; // milliseconds

    std::unique_ptr<CBroadPhase> m_BroadPhase;
    // The bodies that may have records in the normal and the tangent list.
    std::unique_ptr<CBodySet> m_NormalBodies;
    std::unique_ptr<CBodySet> m_TangentBodies;
};

// The world constructed last (null once it is destroyed); deferred actions reach the world through it.
CPhysicsWorld* GetPhysicsWorld();
