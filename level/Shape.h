// The solid ground of a level: closed polygon outlines (y up) with a surface kind and a visible flag, and
// their decomposition into convex pieces.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "foundation/MathTypes.h"
#include "foundation/UtlVector.h"

// Surface kind of a shape; also the kind of its collision bodies, which is how the creature and the wires
// learn it. A shape stores it in one byte, level files in 16 bits.
using MaterialKind = int32_t;
enum : MaterialKind {
    MaterialNormal = 0, // solid; wires stick
    MaterialSmooth = 1, // solid; wires miss; own mesh textures
    MaterialSlick = 2,  // solid; wires miss
    MaterialHurt = 3,   // hurts the creature and throws it off
    MaterialDeath = 4,  // kills the creature
    MaterialDrop = 5,   // never stops the creature, kills on contact; never gets a mesh
};

// One corner of an outline. Its 36 bytes are also its record in level files, byte for byte.
struct CShapePoint {
    CVector2 m_Position;     // the corner, world units
    CVector2 m_NormalIn;     // unit normal of the edge arriving here
    CVector2 m_CornerNormal; // unit perpendicular of the sum of the two unit edge directions
    CVector2 m_NormalOut;    // unit normal of the edge leaving here
    uint8_t m_Concave;       // 1 at a corner that turns counter-clockwise in a clockwise outline
    uint8_t m_Reserved[3];   // no meaning; zero in points made here, kept as read in points from a file

    CShapePoint() : m_Concave(0), m_Reserved { 0, 0, 0 } {}
    // A point at `position` with zero normals and flag 0.
    explicit CShapePoint(const CVector2& position) : m_Position(position), m_Concave(0), m_Reserved { 0, 0, 0 } {}
};

static_assert(sizeof(CShapePoint) == 36, "a shape point is its 36-byte file record");
static_assert(offsetof(CShapePoint, m_Position) == 0 && offsetof(CShapePoint, m_NormalIn) == 8
              && offsetof(CShapePoint, m_CornerNormal) == 16 && offsetof(CShapePoint, m_NormalOut) == 24
              && offsetof(CShapePoint, m_Concave) == 32 && offsetof(CShapePoint, m_Reserved) == 33);
static_assert(std::is_trivially_copyable_v<CShapePoint>);

// One convex piece of a shape: its corners clockwise, as whole copies of outline points.
struct CShapePiece {
    UtlVector<CShapePoint> m_Points;
    // Per corner its index in the shape's outline; filled only by play's level reader, empty in pieces
    // made by CShape::Build.
    UtlVector<uint16_t> m_Indices;

    CShapePoint& AddPoint(const CShapePoint& point);
    void AddVertex(const CShapePoint& point, uint16_t index);
    uint32_t PointCount() const { return m_Points.Count(); }
    // Corner i modulo the corner count; an empty piece throws the index assertion.
    const CShapePoint& PointWrapped(uint32_t i) const;
    // The outline index stored for corner i modulo the corner count; throws the index assertion when
    // the piece has no corners or no stored indices.
    uint16_t IndexWrapped(uint32_t i) const;
};

class CShape {
public:
    enum : uint8_t { NotBuilt = 0, Built = 1, BuildFailed = 255 };

    CShape();
    ~CShape();
    // A shape owns lists of lists; it is built in place, never copied.
    CShape(const CShape&) = delete;
    CShape& operator=(const CShape&) = delete;

    CShapePoint& AddPoint(const CVector2& position);
    CShapePoint& AddPoint(const CShapePoint& point);
    // Removes that element of the outline; a point of another list throws the index assertion.
    void RemovePoint(const CShapePoint* point);
    uint32_t PointCount() const { return m_Points.Count(); }
    uint32_t PieceCount() const { return m_Pieces.Count(); }
    // The outline point at i modulo the point count; an empty outline throws the index assertion.
    CShapePoint& PointWrapped(uint32_t i);
    const CShapePoint& PointWrapped(uint32_t i) const;
    // Index of the first outline point at exactly `position`; 0xFFFFFFFF when none is there.
    uint32_t FindPoint(const CVector2& position) const;
    // Appends an empty piece; the reference holds until the next piece is added.
    CShapePiece& AddPiece();
    CShapePiece& Piece(uint32_t i) { return m_Pieces.At(i); }
    const CShapePiece& Piece(uint32_t i) const { return m_Pieces.At(i); }

    uint8_t& VisibleFlag() { return m_Visible; }
    uint8_t VisibleFlag() const { return m_Visible; }
    uint8_t& Material() { return m_Material; }
    uint8_t Material() const { return m_Material; }
    uint8_t BuildState() const { return m_BuildState; }
    void ResetBuildState() { m_BuildState = NotBuilt; }
    void SetBuilt() { m_BuildState = Built; }

    // Gives every corner its normals and concave flag, turns the outline clockwise and splits it into
    // convex fans. Leaves the build state 1, or 255 when no convex fan of three corners is left.
    void Build();

    UtlVector<CShapePoint> m_Points; // the outline in order; the last point joins the first
    UtlVector<CShapePiece> m_Pieces;
    uint8_t m_BuildState;
    uint8_t m_Visible;  // 1: the shape gets a mesh; 0: it is only felt
    uint8_t m_Material; // the shape's MaterialKind

private:
    void FreePieces();
    void BuildOutline();
    void Decompose();
    bool TriangleIsClear(const CVector2& a, const CVector2& b, const CVector2& c) const;
};

// Empties a list of shapes held by value. The list runs no element destructors, so each shape's own lists
// are freed here first.
void ClearShapes(UtlVector<CShape>& shapes);
