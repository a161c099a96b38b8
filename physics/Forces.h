// What plugs into the world besides bodies: force generators (once per step on every dynamic body),
// constraints (the pull-only rope) and deferred actions (queued from collision hooks, run at a safe point).
#pragma once
#include "physics/Body.h"

class CPhysicsWorld;

class CForceGenerator {
public:
    virtual ~CForceGenerator() = default;
    virtual void Apply(CBody* body, float dt) = 0;
};

// The same change of velocity for every body: momentum += g * dt * mass.
class CGravityForce : public CForceGenerator {
public:
    explicit CGravityForce(const CVector2& g) : m_G(g) {}
    void Apply(CBody* body, float dt) override;

    CVector2 m_G;
};

// Momentum += force * dt (the level's gust).
class CConstantForce : public CForceGenerator {
public:
    explicit CConstantForce(const CVector2& force) : m_Force(force) {}
    void Apply(CBody* body, float dt) override;
    void SetForce(float x, float y) { m_Force = { x, y }; }

    CVector2 m_Force;
};

// Keeps the fraction d of the momentum per second: momentum *= d ^ dt.
class CDampingForce : public CForceGenerator {
public:
    explicit CDampingForce(float d) : m_D(d) {}
    void Apply(CBody* body, float dt) override;

    float m_D;
};

class CConstraint {
public:
    virtual ~CConstraint() = default;
    virtual void Apply(float dt, CPhysicsWorld* world) = 0;
    // Lets the constraint follow its bodies' final positions after the sub-steps.
    virtual void UpdateAnchors() {}
};

// A rope that pulls its two ends together when stretched beyond its rest length and never pushes. A null
// body makes its anchor a fixed world point.
class CRopeConstraint : public CConstraint {
public:
    CRopeConstraint(CBody* a, const CVector2& anchorA, CBody* b, const CVector2& anchorB, float restLength, float base,
                    float stiffness, float maxForce);

    void Apply(float dt, CPhysicsWorld* world) override;
    void UpdateAnchors() override;

    void SetLength(float length) { m_RestLength = length; }
    void SetAnchorB(const CVector2& p);
    void SetBodyB(CBody* b) { m_BodyB = b; }
    const CVector3& GetEndA() const { return m_EndA; }

    CBody* m_BodyA; // not owned; may be null
    CBody* m_BodyB; // not owned; may be null
    CVector3 m_AnchorA; // (x, y, 1) in body A's coordinates, or a world point without body A
    CVector3 m_AnchorB;
    CVector3 m_EndA;    // world position of end A
    CVector3 m_EndB;
    float m_RestLength;
    float m_Base;
    float m_Stiffness;
    float m_MaxForce;

private:
    void UpdateEnds();
};

class CPhysicsAction {
public:
    virtual ~CPhysicsAction() = default;
    virtual void Execute() = 0;
};

// Removes (and destroys) a body from the current world.
class CRemoveBodyAction : public CPhysicsAction {
public:
    explicit CRemoveBodyAction(CBody* body) : m_Body(body) {}
    void Execute() override;

    CBody* m_Body;
};
