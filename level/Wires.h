// The creature's sticky wires: a slot per mouse button, the small projectile that flies out along the aim
// joined to the creature by a pull-only rope, and the rules by which it sticks, misses or is taken back.
#pragma once
#include <cstdint>

#include "foundation/MathTypes.h"
#include "physics/Body.h"
#include "physics/Forces.h"

class CWebBody;

// The state of a wire slot, 32 bits.
enum WireState : int32_t {
    WIRE_NONE = 0,     // no wire; the slot may fire
    WIRE_FLYING = 1,   // the projectile is under way; the rope is slack
    WIRE_ATTACHED = 2, // the rope's far end is fixed and it pulls
    WIRE_MISSED = 3,   // the projectile found no hold; taken back at the next update
};

// One wire. The level holds three by value; the projectile keeps pointers to the fields of its slot, so a
// slot must not move while its wire exists. Trivially copyable (plain values and pointers only).
struct WireSlot {
    WireState m_State = WIRE_NONE;
    WireState m_PreviousState = WIRE_NONE; // the state the previous update saw
    CWebBody* m_Projectile = nullptr;       // while the slot is responsible for removing it; not owned
    CRopeConstraint* m_Rope = nullptr;      // while the wire exists; not owned (the world owns it)
    CVector2 m_SideVector { 0.0f, 0.0f };   // half-width direction of the drawn wire
    uint32_t m_RefireTime = 0;              // timeGetTime value before which the slot cannot fire
};

// Rope parameters of every wire.
constexpr float kWireFlyingLength = 2000000.0f;
constexpr float kWireRopeBase = 1.1f;
constexpr float kWireRopeStiffness = 38.0f;
constexpr float kWireRopeMaxForce = 1600.0f;
constexpr float kWireAttachLength = 20.0f;
constexpr float kWireMaxFlight = 30.0f;
constexpr float kWireLaunchMomentum = 64.0f;
constexpr float kWireProjectileMass = 0.45f;
constexpr uint32_t kWireRefirePause = 450; // ms

// The projectile: a single point that sticks where it touches a surface that holds.
class CWebBody : public CBody {
public:
    CWebBody(CBody* owner, PhysicsMaterial* material, CRopeConstraint* rope, CWebBody** slotProjectile,
             CVector2* slotSideVector, WireState* slotState);

    bool ShouldCollide(CBody* other) override;
    bool OnCollision(bool second, CBody* other, Contact* contact) override;

    CBody* m_Owner;                // the creature that fired it; never collides with it
    CRopeConstraint* m_Rope;       // the rope of its slot
    CVector2* m_SlotSideVector;
    WireState* m_SlotState;
    bool m_Hit;                    // attached: every later contact is refused
    bool m_Flying;                 // until the first penetration test that involves it
    CWebBody** m_SlotProjectile;   // cleared when the world takes over its removal
};
