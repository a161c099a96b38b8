// The wire projectile's hooks and the level's per-frame update of a wire slot: sounds for a new state,
// taking a wire back, and firing a new one.
#include "level/Wires.h"

#include "host/core/Clock.h"
#include "level/Creature.h"
#include "level/Level.h"
#include "physics/CollisionShapes.h"
#include "physics/Physics.h"

CWebBody::CWebBody(CBody* owner, PhysicsMaterial* material, CRopeConstraint* rope, CWebBody** slotProjectile,
                   CVector2* slotSideVector, WireState* slotState)
    : CBody(true, material, 1, kWireProjectileMass)
    , m_Owner(owner)
    , m_Rope(rope)
    , m_SlotSideVector(slotSideVector)
    , m_SlotState(slotState)
    , m_Hit(false)
    , m_Flying(true)
    , m_SlotProjectile(slotProjectile)
{
    m_CollideWithoutAsking = false;
    m_AcceptContactsWithoutAsking = false;
    auto* point = new CVertexShape(1);
    point->SetLocalElement(0, CVertexShape::Element(CVector2(0.0f, 0.0f), CVector2(0.0f, 0.0f), CVector2(0.0f, 0.0f)));
    m_Shapes.Append(point);
}

bool CWebBody::ShouldCollide(CBody* other)
{
    if (other == m_Owner)
        return false;
    // Found inside another body before any contact held it: the wire misses, unless a contact later in
    // this step still catches it.
    if (m_Flying)
        *m_SlotState = WIRE_MISSED;
    m_Flying = false;
    return true;
}

bool CWebBody::OnCollision(bool second, CBody* other, Contact* contact)
{
    if (m_Hit || other == m_Owner)
        return false;
    const MaterialKind kind = SurfaceKindOf(other);
    if (kind == kSurfaceSmooth || kind == kSurfaceSlick) {
        *m_SlotState = WIRE_MISSED;
        return true;
    }
    // Stick: the rope's far end becomes the contact point, and the world takes over this body's removal.
    m_Rope->SetBodyB(nullptr);
    m_Rope->SetAnchorB(contact->m_Point);
    m_Rope->SetLength(kWireAttachLength);
    *m_SlotSideVector = contact->m_EdgeDirection;
    *m_SlotState = WIRE_ATTACHED;
    if (CPhysicsWorld* world = GetPhysicsWorld())
        world->AddAction(new CRemoveBodyAction(this));
    *m_SlotProjectile = nullptr;
    m_Hit = true;
    return true;
}

void CLevel::UpdateWire(int32_t slotIndex, ButtonState button)
{
    WireSlot& slot = m_WireSlots[slotIndex];

    if (slot.m_State != slot.m_PreviousState) {
        if (slot.m_State == WIRE_ATTACHED)
            m_GrabSound.PlayFromStart();
        else if (slot.m_State == WIRE_MISSED)
            m_NoHitSound.PlayFromStart();
    }
    slot.m_PreviousState = slot.m_State;

    bool takeBack = slot.m_State == WIRE_MISSED || (slot.m_State == WIRE_ATTACHED && button == BUTTON_UP);
    if (slot.m_State == WIRE_FLYING && slot.m_Rope) {
        const CVector3 span = slot.m_Rope->m_EndB - slot.m_Rope->m_EndA;
        takeBack = span.XY().Length() > kWireMaxFlight;
    }
    if (takeBack)
        TakeBackWire(slot);

    const uint32_t now = host::timeGetTime();
    if (button == BUTTON_PRESSED && slot.m_State == WIRE_NONE && slot.m_RefireTime < now && m_Creature) {
        m_WebSound.PlayFromStart();
        slot.m_RefireTime = now + kWireRefirePause;
        slot.m_State = WIRE_FLYING;
        slot.m_Rope = new CRopeConstraint(m_Creature, CVector2(0.0f, 0.0f), nullptr, CVector2(0.0f, 0.0f),
                                          kWireFlyingLength, kWireRopeBase, kWireRopeStiffness, kWireRopeMaxForce);
        slot.m_Projectile = new CWebBody(m_Creature, &m_GroundMaterial, slot.m_Rope, &slot.m_Projectile,
                                         &slot.m_SideVector, &slot.m_State);
        slot.m_Projectile->MoveTo(m_Creature->m_Position.XY());
        slot.m_Projectile->AddMomentum(m_Aim * kWireLaunchMomentum);
        slot.m_Rope->SetBodyB(slot.m_Projectile);
        // Both ends at the creature from the start, so a frame that runs no step draws and measures the new
        // wire where it is rather than at the world's origin.
        slot.m_Rope->UpdateAnchors();
        m_World.AddBody(slot.m_Projectile);
        m_World.AddConstraint(slot.m_Rope);
        CVector2 side = m_Aim;
        side.Perpendicular();
        slot.m_SideVector = side * 0.3f;
    }
}

// Removes the wire's projectile (while the slot is still responsible for it) and its rope from the world.
void CLevel::TakeBackWire(WireSlot& slot)
{
    if (slot.m_Projectile) {
        m_World.RemoveBody(slot.m_Projectile);
        slot.m_Projectile = nullptr;
    }
    if (slot.m_Rope) {
        m_World.RemoveConstraint(slot.m_Rope);
        slot.m_Rope = nullptr;
    }
    slot.m_State = WIRE_NONE;
}
