/*
 * Moves bodies by their momentum and keeps their shapes and bounding box in step with the
 * position. Integrate and RestorePrevious change only positions, so UpdateBounds has to follow
 * before the transform, shapes and box match again; MoveTo does this itself. The two collision
 * hooks accept everything unless a derived body overrides them.
 */
#include "physics/Body.h"

#include "physics/BroadPhase.h"
#include "physics/CollisionShapes.h"

CBody::CBody(bool dynamic, PhysicsMaterial* material, uint32_t shapeCapacity, float mass)
    : m_Material(material)
    , m_Dynamic(dynamic)
    , m_HasSolidShape(false)
    , m_Position(0.0f, 0.0f, 0.0f)
    , m_Momentum(0.0f, 0.0f, 0.0f)
    , m_PreviousPosition(0.0f, 0.0f, 0.0f)
    , m_Transform()
    , m_Shapes(shapeCapacity, 1)
    , m_ImpulseCount(0)
    , m_Mass(mass)
    , m_CollideWithoutAsking(true)
    , m_AcceptContactsWithoutAsking(true)
    , m_Box(0.0f, 0.0f, 0.0f, 0.0f)
{
}

CBody::~CBody()
{
    // The list holds pointers, so the shapes are deleted before its storage is released.
    m_Shapes.DeleteAll();
    m_Shapes.Free();
}

void CBody::Integrate(float dt)
{
    // Saved before the step so that RestorePrevious can undo exactly one step.
    m_PreviousPosition = m_Position;
    m_Position.x = m_Position.x + m_Momentum.x / m_Mass * dt;
    m_Position.y = m_Position.y + m_Momentum.y / m_Mass * dt;
    m_Position.z = m_Position.z + m_Momentum.z / m_Mass * dt;
}

void CBody::RestorePrevious() { m_Position = m_PreviousPosition; }

bool CBody::ShouldCollide(CBody* other) { return true; }

bool CBody::OnCollision(bool second, CBody* other, Contact* contact) { return true; }

void CBody::ScaleMomentum(float linear, float angular)
{
    m_Momentum.x *= linear;
    m_Momentum.y *= linear;
    m_Momentum.z *= angular;
}

void CBody::ScaleMomentum(float f) { m_Momentum *= f; }

void CBody::MoveTo(const CVector2& p)
{
    m_Position.x = p.x;
    m_Position.y = p.y;
    UpdateBounds();
    UpdateShapes();
}

void CBody::AddMomentum(const CVector2& v)
{
    m_Momentum.x += v.x;
    m_Momentum.y += v.y;
}

void CBody::ApplyMomentum(const CVector3& v)
{
    m_Momentum.x += v.x;
    m_Momentum.y += v.y;
    m_Momentum.z += v.z;
}

void CBody::UpdateTransform() { m_Transform = MakeTransform2D(m_Position.x, m_Position.y, m_Position.z); }

void CBody::UpdateBounds()
{
    // Raises the version that the broad phase compares, so its cached tree of static boxes is
    // rebuilt.
    if (!m_Dynamic)
        NoteStaticBoundsUpdate();
    const uint32_t count = m_Shapes.Count();
    if (count == 0)
        return;
    // Must come before the new transform overwrites the world elements.
    for (uint32_t i = 0; i < count; ++i)
        m_Shapes[i]->SavePrevious();
    UpdateTransform();
    for (uint32_t i = 0; i < count; ++i)
        m_Shapes[i]->Transform(m_Transform);
    m_HasSolidShape = false;
    for (uint32_t i = 0; i < count; ++i) {
        const CCollisionShape* shape = m_Shapes[i];
        if (!shape->m_Solid)
            continue;
        // The first solid shape replaces the old box; extending that box instead would keep the
        // area the body has left.
        if (!m_HasSolidShape) {
            m_HasSolidShape = true;
            m_Box = shape->m_Box;
        } else {
            m_Box.ExtendByRect(shape->m_Box);
        }
    }
}

void CBody::UpdateShapes()
{
    for (uint32_t i = 0; i < m_Shapes.Count(); ++i)
        m_Shapes[i]->Transform(m_Transform);
}

bool CBody::BoxesOverlap(const CBody* other) const
{
    const CVector4& a = m_Box;
    const CVector4& b = other->m_Box;
    // With strict comparisons, a right side at 2 and a left side at 2 give 2 < 2, so no overlap.
    return b.x < a.z && b.z > a.x && b.y > a.w && b.w < a.y;
}

CStaticBody::CStaticBody(MaterialKind kind, bool dynamic, PhysicsMaterial* material, uint32_t shapeCapacity, float mass)
    : CBody(dynamic, material, shapeCapacity, mass)
    , m_Kind(kind)
{
}
