// Collision geometry of a body: vertex shapes (points that hit) and edge shapes (edges that are hit). Only
// the vertices of one body are ever tested against the edges of another.
#pragma once
#include <cstdint>

#include "physics/Body.h"

enum CollisionShapeType : int32_t {
    COLLISION_SHAPE_VERTEX = 0,
    COLLISION_SHAPE_EDGE = 1,
};

// Answers of Query.
constexpr uint8_t kQueryClear = 0;
constexpr uint8_t kQueryPenetrates = 1;
constexpr uint8_t kQueryNotHandled = 0xFF;

class CCollisionShape {
public:
    explicit CCollisionShape(bool solid) : m_Solid(solid) {}
    virtual ~CCollisionShape() = default;

    CCollisionShape(const CCollisionShape&) = delete;
    CCollisionShape& operator=(const CCollisionShape&) = delete;

    virtual CollisionShapeType GetType() = 0;
    // Penetration test against another shape: kQueryPenetrates, kQueryClear, or kQueryNotHandled when
    // this side does not handle the pair.
    virtual uint8_t Query(CCollisionShape* other) = 0;
    // Contact search against another shape; true when this side handled the pair.
    virtual bool Collide(CCollisionShape* other, CBody* self, CBody* otherBody, UtlVector<Contact>* contacts) = 0;
    // Previous elements := world elements.
    virtual void SavePrevious() = 0;
    // World elements := local elements moved by the matrix.
    virtual void Transform(const CMatrix3& m) = 0;

    bool m_Solid;
    CVector4 m_Box; // world box (left, top, right, bottom), solid shapes only
};

class CVertexShape : public CCollisionShape {
public:
    struct Element {
        CVector3 m_Point;           // (x, y, 1)
        CVector3 m_FirstDirection;  // (x, y, 0); (0, 0) imposes nothing
        CVector3 m_SecondDirection; // (x, y, 0)

        Element() = default;
        Element(const CVector2& point, const CVector2& firstDirection, const CVector2& secondDirection)
            : m_Point(point, 1.0f)
            , m_FirstDirection(firstDirection, 0.0f)
            , m_SecondDirection(secondDirection, 0.0f)
        {
        }
    };

    explicit CVertexShape(uint32_t count);

    void SetLocalElement(uint32_t i, const Element& element) { m_Local[i] = element; }

    CollisionShapeType GetType() override { return COLLISION_SHAPE_VERTEX; }
    uint8_t Query(CCollisionShape* other) override;
    bool Collide(CCollisionShape* other, CBody* self, CBody* otherBody, UtlVector<Contact>* contacts) override;
    void SavePrevious() override;
    void Transform(const CMatrix3& m) override;

    UtlVector<Element> m_Local;    // body coordinates, written by the creator
    UtlVector<Element> m_World;    // the local elements moved by the body's transform
    UtlVector<Element> m_Previous; // the world elements before the latest Transform
};

class CEdgeShape : public CCollisionShape {
public:
    struct Element {
        CLine2 m_EdgeLine;   // origin at the edge's start, unit direction; the outer side is its left
        CLine2 m_OffsetLine; // the same line moved to the outer side; contacts are sought against it

        Element() = default;
        Element(const CLine2& edgeLine, const CLine2& offsetLine)
            : m_EdgeLine(edgeLine)
            , m_OffsetLine(offsetLine)
        {
        }
        Element(float ox, float oy, float oz, float dx, float dy, float dz, float offsetOx, float offsetOy,
                float offsetOz, float offsetDx, float offsetDy, float offsetDz)
        {
            m_EdgeLine.m_Origin = { ox, oy, oz };
            m_EdgeLine.m_Direction = { dx, dy, dz };
            m_OffsetLine.m_Origin = { offsetOx, offsetOy, offsetOz };
            m_OffsetLine.m_Direction = { offsetDx, offsetDy, offsetDz };
        }
    };

    explicit CEdgeShape(uint32_t count);

    void SetLocalElement(uint32_t i, const Element& element) { m_Local[i] = element; }

    CollisionShapeType GetType() override { return COLLISION_SHAPE_EDGE; }
    // Edges never answer: the vertex shape on the other side does.
    uint8_t Query(CCollisionShape* other) override { return kQueryNotHandled; }
    bool Collide(CCollisionShape* other, CBody* self, CBody* otherBody, UtlVector<Contact>* contacts) override
    {
        return false;
    }
    void SavePrevious() override;
    void Transform(const CMatrix3& m) override;

    UtlVector<Element> m_Local;
    UtlVector<Element> m_World;
    UtlVector<Element> m_Previous;
};
