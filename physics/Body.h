// Rigid bodies of the 2D world (y up). A body carries its momentum, not its velocity: forces, impulses and
// damping change the momentum, and the position advances by momentum / mass.
#pragma once
#include <cstdint>

#include "foundation/MathTypes.h"
#include "foundation/UtlVector.h"

class CBody;
class CCollisionShape;

// Surface kind of a level body: 0 normal, 1 smooth, 2 slick, 3 hurt, 4 death, 5 drop.
using MaterialKind = int32_t;

// Surface properties read by the contact solver at every contact. Owned by the body's creator.
struct PhysicsMaterial {
    float m_Factor;      // friction base, combined over both bodies as 1 - (1 - a)(1 - b); 1: no friction
    float m_Threshold;   // sliding below the larger of both values is stopped entirely
    float m_Restitution; // bounce of the normal push

    void SetFactor(float value) { m_Factor = value; }
    void SetThreshold(float value) { m_Threshold = value; }
};

// A vertex of one body touching an edge of another.
struct Contact {
    CBody* m_BodyA;            // owner of the touching vertex
    CBody* m_BodyB;            // owner of the touched edge
    CVector2 m_Point;          // the vertex in world coordinates
    CVector2 m_EdgeDirection;  // unit direction t of the edge; Perpendicular(t) is B's outward normal
};

class CBody {
public:
    CBody(bool dynamic, PhysicsMaterial* material, uint32_t shapeCapacity, float mass);
    // Deletes the shapes. Derived bodies (game objects) are deleted through this base.
    virtual ~CBody();

    CBody(const CBody&) = delete;
    CBody& operator=(const CBody&) = delete;

    // Previous position := position; position += momentum / mass * dt (the angle by angular momentum / mass).
    virtual void Integrate(float dt);
    // Position := previous position.
    virtual void RestorePrevious();
    // Asked for a pair that penetrates, unless m_CollideWithoutAsking is set; false lets the pair pass.
    virtual bool ShouldCollide(CBody* other);
    // Asked for every contact found, unless m_AcceptContactsWithoutAsking is set; false drops the contact.
    // `second` is true when this body owns the contact's edge.
    virtual bool OnCollision(bool second, CBody* other, Contact* contact);
    virtual void ScaleMomentum(float linear, float angular);
    virtual void ScaleMomentum(float f);

    UtlVector<CCollisionShape*>& GetShapes() { return m_Shapes; }
    const UtlVector<CCollisionShape*>& GetShapes() const { return m_Shapes; }
    const CMatrix3& GetTransform() const { return m_Transform; }
    float GetMass() const { return m_Mass; }

    void SetPosition(const CVector3& position) { m_Position = position; }
    // Moves to p keeping the angle, then brings the bounds and the shapes up to date.
    void MoveTo(const CVector2& p);
    void SetMomentum(const CVector3& momentum) { m_Momentum = momentum; }
    void AddMomentum(const CVector2& v);
    void ApplyMomentum(const CVector3& v);

    void UpdateTransform();
    // After every move: saves the shapes' world elements, renews the transform, moves the shapes and the box.
    void UpdateBounds();
    // Moves the shapes by the current transform, nothing else.
    void UpdateShapes();

    // The momentum-based velocity of a world point of this body.
    CVector2 GetPointVelocity(const CVector2& p) const;

    // Strict overlap of this box with the other body's box (boxes that only touch do not overlap).
    bool BoxesOverlap(const CBody* other) const;
    // Whether some vertex of one body lies inside an edge shape of the other.
    bool Penetrates(CBody* other);
    // Appends the contacts between the two bodies.
    void Collide(CBody* other, UtlVector<Contact>* contacts);

    // Read and written directly by the world, the solver and the game's bodies.
    PhysicsMaterial* m_Material; // not owned
    bool m_Dynamic;
    bool m_HasSolidShape;
    CVector3 m_Position;         // x, y, angle (radians, counter-clockwise)
    CVector3 m_Momentum;         // px, py, angular
    CVector3 m_PreviousPosition;
    CMatrix3 m_Transform;
    UtlVector<CCollisionShape*> m_Shapes; // owned
    uint32_t m_ImpulseCount;     // solver scratch: records that this body is counted for
    float m_Mass;
    bool m_CollideWithoutAsking;
    bool m_AcceptContactsWithoutAsking;
    CVector4 m_Box;              // left, top, right, bottom of the solid shapes
};

// A body built from a level shape; it remembers the shape's surface kind.
class CStaticBody : public CBody {
public:
    CStaticBody(MaterialKind kind, bool dynamic, PhysicsMaterial* material, uint32_t shapeCapacity, float mass);

    MaterialKind GetKind() const { return m_Kind; }

    MaterialKind m_Kind;
};
