// Bodies, materials and collision shapes: state, integration, transforms and boxes.
#include <gtest/gtest.h>

#include "PhysicsTestSupport.h"

using namespace physicstest;

namespace {
// Bodies keep the address of their material, not a copy, as ConstructionState checks, so it has to
// outlive them.
PhysicsMaterial g_Material { 0.65f, 0.4f, 0.1f };

// One point with both directions zero. The shape is allocated here, and the tests append it to a
// body without deleting it themselves.
CVertexShape* PointShape(const CVector2& p)
{
    auto* shape = new CVertexShape(1);
    shape->SetLocalElement(0, CVertexShape::Element(p, { 0, 0 }, { 0, 0 }));
    return shape;
}
} // namespace

TEST(Body, ConstructionState)
{
    // The arguments are kind, dynamic flag, material, room for shapes and mass. The fourth only
    // reserves: the list below has 4 places allocated and a count of 0.
    CStaticBody body(3, false, &g_Material, 4, 1.5f);
    EXPECT_EQ(body.GetKind(), 3);
    EXPECT_FALSE(body.m_Dynamic);
    EXPECT_EQ(body.m_Material, &g_Material);
    EXPECT_FLOAT_EQ(body.GetMass(), 1.5f);
    EXPECT_TRUE(body.m_CollideWithoutAsking);
    EXPECT_TRUE(body.m_AcceptContactsWithoutAsking);
    EXPECT_FALSE(body.m_HasSolidShape);
    EXPECT_EQ(body.m_Position, CVector3(0, 0, 0));
    EXPECT_EQ(body.m_Momentum, CVector3(0, 0, 0));
    EXPECT_EQ(body.m_PreviousPosition, CVector3(0, 0, 0));
    EXPECT_EQ(body.m_Box, CVector4(0, 0, 0, 0));
    EXPECT_EQ(body.m_ImpulseCount, 0u);
    EXPECT_EQ(body.GetShapes().Count(), 0u);
    EXPECT_EQ(body.GetShapes().NumAllocated(), 4u);
    EXPECT_EQ(body.GetShapes().GetGrowSize(), 1u);

    // The setters must leave the restitution given at construction alone.
    PhysicsMaterial material { 0, 0, 0.3f };
    material.SetFactor(0.25f);
    material.SetThreshold(2.0f);
    EXPECT_EQ(material.m_Factor, 0.25f);
    EXPECT_EQ(material.m_Threshold, 2.0f);
    EXPECT_EQ(material.m_Restitution, 0.3f);
}

// With no shapes the transform is not even built: it stays all zeros rather than becoming the
// identity, so it cannot be used to place anything.
TEST(Body, WithoutShapesUpdateBoundsLeavesEverything)
{
    CBody body(true, &g_Material, 0, 1.0f);
    body.SetPosition({ 5, 6, 0.5f });
    body.UpdateBounds();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(body.GetTransform().m[r][c], 0.0f);
    // Takes only x and y; the angle of 0.5 in the third component stays.
    body.MoveTo({ 7, 8 });
    EXPECT_EQ(body.m_Position, CVector3(7, 8, 0.5f));
    EXPECT_EQ(body.GetTransform().m[2][0], 0.0f);
}

TEST(Body, IntegrateAndRestore)
{
    CBody body(true, &g_Material, 0, 2.0f);
    body.SetPosition({ 1, 2, 0.25f });
    // Without momentum the position stays, yet the previous position is still saved, going from
    // zero to the present one.
    body.Integrate(0.1f);
    EXPECT_EQ(body.m_Position, CVector3(1, 2, 0.25f));
    EXPECT_EQ(body.m_PreviousPosition, CVector3(1, 2, 0.25f));

    body.SetMomentum({ 4, -6, 1 });
    body.Integrate(0.5f);
    EXPECT_EQ(body.m_PreviousPosition, CVector3(1, 2, 0.25f));
    // Each component moves by momentum / mass * time, the angle too, with the same mass: x = 1 + 4
    // / 2 * 0.5 = 2, y = 0.5 and the angle 0.5.
    EXPECT_EQ(body.m_Position, CVector3(1.0f + 4.0f / 2.0f * 0.5f, 2.0f + -6.0f / 2.0f * 0.5f, 0.25f + 1.0f / 2.0f * 0.5f));
    body.RestorePrevious();
    EXPECT_EQ(body.m_Position, CVector3(1, 2, 0.25f));
}

TEST(Body, MomentumOperations)
{
    CBody body(true, &g_Material, 0, 1.0f);
    body.SetMomentum({ 2, 3, 4 });
    // The two-component form leaves the angular part at 4; ApplyMomentum below adds to all three.
    body.AddMomentum({ 1, -1 });
    EXPECT_EQ(body.m_Momentum, CVector3(3, 2, 4));
    body.ApplyMomentum({ 1, 1, 1 });
    EXPECT_EQ(body.m_Momentum, CVector3(4, 3, 5));
    // The first factor scales x and y, the second the angular part.
    body.ScaleMomentum(1.0f, 0.0f);
    EXPECT_EQ(body.m_Momentum, CVector3(4, 3, 0));
    body.SetMomentum({ 2, 3, 4 });
    body.ScaleMomentum(0.5f, 2.0f);
    EXPECT_EQ(body.m_Momentum, CVector3(1, 1.5f, 8));
    // With a single argument of 0 the angular part, 8 until now, is cleared as well.
    body.ScaleMomentum(0.0f);
    EXPECT_EQ(body.m_Momentum, CVector3(0, 0, 0));
}

TEST(CollisionShape, VertexShapeTransformMovesPointsAndTurnsDirections)
{
    CBody body(true, &g_Material, 1, 1.0f);
    auto* shape = new CVertexShape(2);
    shape->SetLocalElement(0, CVertexShape::Element({ 1, 0 }, { 1, 0 }, { 0, 1 }));
    shape->SetLocalElement(1, CVertexShape::Element({ 0, 2 }, { 0, 0 }, { 0, 0 }));
    body.GetShapes().Append(shape);
    EXPECT_EQ(shape->GetType(), COLLISION_SHAPE_VERTEX);
    EXPECT_TRUE(shape->m_Solid);
    // Points are stored with a third component of 1 and directions with 0, so that the same matrix
    // turns both but shifts only the points.
    EXPECT_EQ(shape->m_Local[0].m_Point, CVector3(1, 0, 1));
    EXPECT_EQ(shape->m_Local[0].m_SecondDirection, CVector3(0, 1, 0));

    const float a = 1.5707964f;
    body.SetPosition({ 10, 20, a });
    body.UpdateBounds();
    // Built from the same inputs as the body's own matrix, which is why the results can be
    // compared exactly.
    const CMatrix3 m = MakeTransform2D(10, 20, a);
    EXPECT_EQ(shape->m_World[0].m_Point, CVector3(1, 0, 1).TransformBy(m));
    EXPECT_EQ(shape->m_World[0].m_FirstDirection, CVector3(1, 0, 0).TransformBy(m));
    EXPECT_EQ(shape->m_World[1].m_Point, CVector3(0, 2, 1).TransformBy(m));
    // A quarter turn takes (1, 0) to (0, 1), and the shift by (10, 20) then gives (10, 21). The
    // rounded angle calls for a tolerance.
    EXPECT_NEAR(shape->m_World[0].m_Point.x, 10.0f, 1e-5f);
    EXPECT_NEAR(shape->m_World[0].m_Point.y, 21.0f, 1e-5f);
    EXPECT_NEAR(shape->m_World[0].m_FirstDirection.x, 0.0f, 1e-6f);
    EXPECT_NEAR(shape->m_World[0].m_FirstDirection.y, 1.0f, 1e-6f);
    EXPECT_EQ(shape->m_World[0].m_FirstDirection.z, 0.0f);

    // Box of the world points, grown by 1 on every side.
    const CVector3 p0 = shape->m_World[0].m_Point, p1 = shape->m_World[1].m_Point;
    // Boxes are ordered left, top, right, bottom with y pointing up. The points land near (10, 21)
    // and (8, 20), so the box is about (7, 22, 11, 19).
    EXPECT_EQ(shape->m_Box, CVector4(std::min(p0.x, p1.x) - 1, std::max(p0.y, p1.y) + 1, std::max(p0.x, p1.x) + 1,
                                     std::min(p0.y, p1.y) - 1));
    EXPECT_TRUE(body.m_HasSolidShape);
    EXPECT_EQ(body.m_Box, shape->m_Box);
}

TEST(CollisionShape, SinglePointBoxAndEmptyShape)
{
    CBody body(true, &g_Material, 2, 1.0f);
    auto* point = PointShape({ 3, 4 });
    body.GetShapes().Append(point);
    body.UpdateBounds();
    EXPECT_EQ(point->m_Box, CVector4(2, 5, 4, 3));

    CVertexShape empty(0);
    // Filled beforehand to show that a transform without points resets the box to zeros and does
    // not grow it by 1.
    empty.m_Box = CVector4(1, 2, 3, 4);
    empty.Transform(MakeTransform2D(1, 1, 0));
    EXPECT_EQ(empty.m_Box, CVector4(0, 0, 0, 0));
}

TEST(CollisionShape, BodyBoxIsTheUnionOfItsSolidShapes)
{
    CBody body(true, &g_Material, 3, 1.0f);
    body.GetShapes().Append(PointShape({ 0, 0 }));
    // Far larger than the points, but not solid: if it counted, the union would reach beyond 50 on
    // each side.
    body.GetShapes().Append(MakeEdgeShape(BoxOutline(-50, 50, 50, -50), false));
    body.GetShapes().Append(PointShape({ 5, -3 }));
    body.SetPosition({ 10, 0, 0 });
    body.UpdateBounds();
    EXPECT_TRUE(body.m_HasSolidShape);
    // The points lie at (10, 0) and (15, -3), their boxes are (9, 1, 11, -1) and (14, -2, 16, -4),
    // and the union takes the outermost side of each.
    EXPECT_EQ(body.m_Box, CVector4(9, 1, 16, -4));
}

TEST(CollisionShape, EdgeShapesOnlyKeepTheFormerBox)
{
    CBody body(true, &g_Material, 1, 1.0f);
    auto* edges = MakeEdgeShape(BoxOutline(0, 1, 1, 0), false);
    body.GetShapes().Append(edges);
    EXPECT_FALSE(edges->m_Solid);
    EXPECT_EQ(edges->GetType(), COLLISION_SHAPE_EDGE);
    body.UpdateBounds();
    EXPECT_FALSE(body.m_HasSolidShape);
    EXPECT_EQ(body.m_Box, CVector4(0, 0, 0, 0));
    // A marker value: if MoveTo recomputed or cleared the box of a body without solid shapes, it
    // would be lost.
    body.m_Box = CVector4(1, 2, 3, 4);
    body.MoveTo({ 4, 4 });
    EXPECT_EQ(body.m_Box, CVector4(1, 2, 3, 4));
    EXPECT_EQ(edges->m_Box, CVector4(0, 0, 0, 0));
}

TEST(CollisionShape, EdgeShapeTransformMovesBothLines)
{
    CEdgeShape shape(1);
    // Four triples in a row: origin and direction of the edge line, then origin and direction of
    // the offset line.
    shape.SetLocalElement(0, CEdgeShape::Element(1, 2, 1, 1, 0, 0, 3, 4, 1, 0, 1, 0));
    EXPECT_EQ(shape.m_Local[0].m_OffsetLine.m_Origin, CVector3(3, 4, 1));
    EXPECT_EQ(shape.m_Local[0].m_OffsetLine.m_Direction, CVector3(0, 1, 0));
    const CMatrix3 m = MakeTransform2D(5, 6, 0.5f);
    shape.Transform(m);
    EXPECT_EQ(shape.m_World[0].m_EdgeLine.m_Origin, CVector3(1, 2, 1).TransformBy(m));
    EXPECT_EQ(shape.m_World[0].m_EdgeLine.m_Direction, CVector3(1, 0, 0).TransformBy(m));
    EXPECT_EQ(shape.m_World[0].m_OffsetLine.m_Origin, CVector3(3, 4, 1).TransformBy(m));
    EXPECT_EQ(shape.m_World[0].m_OffsetLine.m_Direction, CVector3(0, 1, 0).TransformBy(m));
}

TEST(CollisionShape, MoveToSavesThePreviousWorldElements)
{
    CBody body(true, &g_Material, 2, 1.0f);
    AddPolygon(&body, BoxOutline(-1, 1, 1, -1), false);
    // The casts rely on AddPolygon appending the vertex shape first and the edge shape second.
    auto* vertices = static_cast<CVertexShape*>(body.GetShapes()[0]);
    auto* edges = static_cast<CEdgeShape*>(body.GetShapes()[1]);
    body.MoveTo({ 2, 3 });
    // MoveTo sets an absolute position: the corner (-1, 1) goes to (1, 4) here and to (9, 1) after
    // the second move, not to (11, 4).
    EXPECT_EQ(vertices->m_World[0].m_Point, CVector3(1, 4, 1));
    EXPECT_EQ(body.m_Box, CVector4(0, 5, 4, 1));
    body.MoveTo({ 10, 0 });
    EXPECT_EQ(vertices->m_Previous[0].m_Point, CVector3(1, 4, 1));
    EXPECT_EQ(vertices->m_World[0].m_Point, CVector3(9, 1, 1));
    EXPECT_EQ(edges->m_Previous[0].m_EdgeLine.m_Origin, CVector3(1, 4, 1));
    EXPECT_EQ(edges->m_World[0].m_EdgeLine.m_Origin, CVector3(9, 1, 1));
    // UpdateShapes moves the shapes without saving anything.
    body.m_Transform = MakeTransform2D(0, 0, 0);
    // Works from m_Transform as it stands, which is why the test can write the matrix directly and
    // leave the position at (10, 0).
    body.UpdateShapes();
    EXPECT_EQ(vertices->m_Previous[0].m_Point, CVector3(1, 4, 1));
    EXPECT_EQ(vertices->m_World[0].m_Point, CVector3(-1, 1, 1));
    // The body's box still belongs to the second move, x from 9 to 11 and y from -1 to 1, grown by
    // 1: UpdateShapes does not refresh it.
    EXPECT_EQ(body.m_Box, CVector4(8, 2, 12, -2));
}
