// The contact and impulse solver: records from contacts, their grouping, and how they reach the momenta.
#include <gtest/gtest.h>

#include <cmath>

#include "PhysicsTestSupport.h"

using namespace physicstest;

namespace {
// A dynamic body with one point vertex at its centre, placed at p.
CBody* PointBody(PhysicsMaterial* material, const CVector2& p, float mass)
{
    auto* body = new CBody(true, material, 1, mass);
    auto* shape = new CVertexShape(1);
    shape->SetLocalElement(0, CVertexShape::Element({ 0, 0 }, { 0, 0 }, { 0, 0 }));
    body->GetShapes().Append(shape);
    body->MoveTo(p);
    return body;
}

// A 10 x 10 box with its top at y = 0 centred at (5, -5), static or dynamic.
CBody* Box(PhysicsMaterial* material, bool dynamic, float mass = 1.0f)
{
    auto* body = new CBody(dynamic, material, 2, mass);
    AddPolygon(body, BoxOutline(-5, 5, 5, -5), false);
    body->MoveTo({ 5, -5 });
    return body;
}
} // namespace

TEST(Solver, PointVelocityAddsTheTurnAtTheLever)
{
    PhysicsMaterial material { 0, 0, 0 };
    CBody body(true, &material, 0, 3.0f);
    body.SetPosition({ 1, 1, 0 });
    body.SetMomentum({ 2, 3, 4 });
    EXPECT_EQ(body.GetPointVelocity({ 1, 1 }), CVector2(2, 3));
    EXPECT_EQ(body.GetPointVelocity({ 1, 3 }), CVector2(2.0f + -1.0f * (2.0f * 4.0f * kHalfPi), 3.0f));
    const CVector2 v = body.GetPointVelocity({ 4, 1 });
    EXPECT_FLOAT_EQ(v.x, 2.0f);
    EXPECT_FLOAT_EQ(v.y, 3.0f + 3.0f * 4.0f * kHalfPi);
}

TEST(Solver, ContactsOfBodiesThatSeparateWriteNothing)
{
    PhysicsMaterial material { 0.65f, 0.4f, 0.1f };
    for (float vy : { 0.0f, 2.0f }) {
        CPhysicsWorld world;
        world.AddBody(Box(&material, false));
        CBody* point = PointBody(&material, { 5, -0.1f }, 2.0f);
        world.AddBody(point);
        point->SetMomentum({ 3, vy, 0 });
        ASSERT_TRUE(world.FindContacts());
        world.ResolveContacts();
        EXPECT_EQ(world.GetNormalImpulses().Count(), 0u);
        EXPECT_EQ(world.GetTangentImpulses().Count(), 0u);
    }
}

// A point (A) inside the top of a box (B), t = (1, 0): the three cases of the normal push.
struct NormalCase {
    const char* name;
    CVector3 momentumA;
    bool dynamicB;
    CVector3 momentumB;
    // Expected records: A's then B's (null body: none).
    bool recordA, recordB;
    int responsibleA, responsibleB; // 0 none, 1 A, 2 B
    float scalarA, scalarB;
};

class NormalPush : public ::testing::TestWithParam<NormalCase> {};

TEST_P(NormalPush, ScalarsAndResponsibleBodiesFollowTheCase)
{
    const NormalCase c = GetParam();
    PhysicsMaterial materialA { 0.5f, 0.4f, 0.25f }, materialB { 0.5f, 0.4f, 0.5f };
    CPhysicsWorld world;
    CBody* a = PointBody(&materialA, { 5, -0.1f }, 2.0f);
    CBody* b = Box(&materialB, c.dynamicB, 4.0f);
    world.AddBody(a);
    world.AddBody(b);
    a->SetMomentum(c.momentumA);
    b->SetMomentum(c.momentumB);
    ASSERT_TRUE(world.FindContacts());
    ASSERT_EQ(world.GetContacts().Count(), 1u);
    ASSERT_EQ(world.GetContacts()[0].m_EdgeDirection, CVector2(1, 0));
    world.ResolveContacts();

    const UtlVector<Impulse>& normal = world.GetNormalImpulses();
    ASSERT_EQ(normal.Count(), uint32_t(c.recordA) + uint32_t(c.recordB)) << c.name;
    CBody* bodies[] = { nullptr, a, b };
    uint32_t index = 0;
    if (c.recordA) {
        const Impulse& r = normal[index++];
        EXPECT_EQ(r.m_Body, a);
        EXPECT_EQ(r.m_ResponsibleBody, bodies[c.responsibleA]);
        EXPECT_EQ(r.m_Point, CVector2(5, -0.1f));
        EXPECT_EQ(r.m_Vector, CVector2(-0.0f * c.scalarA, c.scalarA)) << c.name;
    }
    if (c.recordB) {
        const Impulse& r = normal[index++];
        EXPECT_EQ(r.m_Body, b);
        EXPECT_EQ(r.m_ResponsibleBody, bodies[c.responsibleB]);
        EXPECT_EQ(r.m_Vector.y, c.scalarB) << c.name;
    }
}

// dv = vB.y - vA.y; rA = 0.25, rB = 0.5; mA = 2, mB = 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormalPush,
    ::testing::Values(
        // Case 2 against a static body: only A, responsible A.
        NormalCase { "landing", { 0, -4, 0 }, false, { 0, 0, 0 }, true, false, 1, 0, (1 + 0.25f) * 4 + 0.5f * 2, 0 },
        // Case 2 against a dynamic body at rest: B's record too, unshared.
        NormalCase { "landing on dynamic", { 0, -4, 0 }, true, { 0, 0, 0 }, true, true, 1, 0, (1 + 0.25f) * 4 + 0.5f * 2,
                     -(1 - 0.25f) * 4 - 0.5f * 4 },
        // Case 1: A at rest or rising, B rising faster.
        NormalCase { "hit from below", { 0, 1, 0 }, true, { 0, 5, 0 }, true, true, 0, 2, (1 - 0.5f) * 4 + 0.5f * 2,
                     -(1 + 0.5f) * 4 - 0.5f * 4 },
        // Case 3: A falling, B rising.
        NormalCase { "head on", { 0, -1, 0 }, true, { 0, 5, 0 }, true, true, 2, 1, 6 + 0.5f * 4, -6 - 0.5f * 2 }));

struct FrictionCase {
    float sliding;
    float factorA, factorB, thresholdA, thresholdB;
    float expectedJt;
};

class Friction : public ::testing::TestWithParam<FrictionCase> {};

TEST_P(Friction, SlidingBelowTheThresholdStopsAndAboveItIsScaledByTheFactor)
{
    const FrictionCase c = GetParam();
    PhysicsMaterial materialA { c.factorA, c.thresholdA, 0.1f }, materialB { c.factorB, c.thresholdB, 0.1f };
    CPhysicsWorld world;
    world.AddBody(Box(&materialB, false));
    CBody* point = PointBody(&materialA, { 5, -0.1f }, 2.0f);
    world.AddBody(point);
    point->SetMomentum({ c.sliding, -4, 0 });
    ASSERT_TRUE(world.FindContacts());
    world.ResolveContacts();
    // One record at the contact (the lever is zero, so no second record at the centre).
    const UtlVector<Impulse>& tangent = world.GetTangentImpulses();
    ASSERT_EQ(tangent.Count(), 1u);
    EXPECT_EQ(tangent[0].m_Body, point);
    EXPECT_EQ(tangent[0].m_ResponsibleBody, nullptr);
    EXPECT_FLOAT_EQ(tangent[0].m_Vector.x, c.expectedJt);
    EXPECT_EQ(tangent[0].m_Vector.y, 0.0f);

    world.ApplyImpulses();
    EXPECT_FLOAT_EQ(point->m_Momentum.x, c.sliding + c.expectedJt);
}

INSTANTIATE_TEST_SUITE_P(Cases, Friction,
                         ::testing::Values(
                             // Below the larger threshold: stopped fully.
                             FrictionCase { 0.3f, 0.65f, 0.65f, 0.4f, 0.1f, -0.3f },
                             FrictionCase { -9.0f, 0.65f, 0.65f, 10.0f, 0.4f, 9.0f },
                             // At the threshold with a combined factor of 1: no friction.
                             FrictionCase { 0.4f, 1.0f, 0.3f, 0.4f, 0.4f, 0.0f },
                             // A combined factor of 0 stops the sliding.
                             FrictionCase { 5.0f, 0.0f, 0.0f, 0.4f, 0.4f, -5.0f },
                             // In between: (f ^ (dv + 0.1) - 1) * s with f = 1 - (1 - 0.65)^2 and dv = 4.
                             FrictionCase { 5.0f, 0.65f, 0.65f, 0.4f, 0.4f,
                                            (std::pow(1.0f - (1.0f - 0.65f) * (1.0f - 0.65f), 4.0f + 0.1f) - 1.0f)
                                                * 5.0f }));

TEST(Solver, FrictionOffCentreAddsARecordAtTheCentre)
{
    PhysicsMaterial material { 0.65f, 0.4f, 0.1f };
    CPhysicsWorld world;
    world.AddBody(Box(&material, false));
    // A box whose bottom-left corner touches: u = Perpendicular(unit(p - centre)) has k = Dot(u, t) > 0.
    auto* box = new CBody(true, &material, 2, 1.0f);
    AddPolygon(box, BoxOutline(-1, 1, 1, -1), false);
    box->MoveTo({ 1.5f, 0.9f });
    world.AddBody(box);
    box->SetMomentum({ 3, -4, 0 });
    ASSERT_TRUE(world.FindContacts());
    ASSERT_EQ(world.GetContacts().Count(), 2u);
    world.ResolveContacts();
    const UtlVector<Impulse>& tangent = world.GetTangentImpulses();
    ASSERT_EQ(tangent.Count(), 4u);
    // Grouped by body, newest first: the second contact's centre record leads.
    EXPECT_EQ(tangent[0].m_Point, CVector2(1.5f, 0.9f));
    EXPECT_EQ(tangent[1].m_Point, world.GetContacts()[1].m_Point);
    EXPECT_EQ(tangent[2].m_Point, CVector2(1.5f, 0.9f));
    EXPECT_EQ(tangent[3].m_Point, world.GetContacts()[0].m_Point);
}

TEST(Solver, TwoVerticesLandingTogetherShareThePush)
{
    PhysicsMaterial material { 0.65f, 0.4f, 0.1f };
    CPhysicsWorld world;
    world.AddBody(Box(&material, false));
    auto* box = new CBody(true, &material, 2, 1.0f);
    AddPolygon(box, BoxOutline(-1, 1, 1, -1), false);
    box->MoveTo({ 5, 0.9f });
    world.AddBody(box);
    box->SetMomentum({ 0, -4, 0 });
    ASSERT_TRUE(world.FindContacts());
    ASSERT_EQ(world.GetContacts().Count(), 2u);
    world.ResolveContacts();
    ASSERT_EQ(world.GetNormalImpulses().Count(), 2u);
    for (const Impulse& r : world.GetNormalImpulses())
        EXPECT_EQ(r.m_ResponsibleBody, box);
    const float s = (1 + 0.1f) * 4 + 0.5f * 1.0f;
    world.ApplyImpulses();
    // Each record is halved; of the two symmetric halves the linear shares add to s / 2 and the cancelled
    // angular shares return as s / (2 half pi) of linear momentum.
    EXPECT_NEAR(box->m_Momentum.y, -4 + s / 2 * (1 + 1 / kHalfPi), 1e-5f);
    EXPECT_NEAR(box->m_Momentum.x, 0.0f, 1e-6f);
    EXPECT_NEAR(box->m_Momentum.z, 0.0f, 1e-6f);
    EXPECT_EQ(world.GetNormalImpulses().Count(), 0u);
    EXPECT_EQ(world.GetTangentImpulses().Count(), 0u);
}

TEST(Solver, RecordsOfOneBodyStandTogetherNewestFirst)
{
    PhysicsMaterial material { 0, 0, 0 };
    CPhysicsWorld world;
    CBody a(true, &material, 0, 1.0f), b(true, &material, 0, 1.0f);
    world.AddNormalImpulse({ &a, nullptr, { 1, 0 }, { 0, 0 } });
    world.AddNormalImpulse({ &b, nullptr, { 2, 0 }, { 0, 0 } });
    world.AddNormalImpulse({ &a, nullptr, { 3, 0 }, { 0, 0 } });
    world.AddNormalImpulse({ &b, nullptr, { 4, 0 }, { 0, 0 } });
    world.AddTangentImpulse({ &b, nullptr, { 5, 0 }, { 0, 0 } });
    world.AddTangentImpulse({ &b, nullptr, { 6, 0 }, { 0, 0 } });
    const float expected[] = { 3, 1, 4, 2 };
    ASSERT_EQ(world.GetNormalImpulses().Count(), 4u);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(world.GetNormalImpulses()[i].m_Point.x, expected[i]);
    EXPECT_EQ(world.GetTangentImpulses()[0].m_Point.x, 6.0f);
}

TEST(Solver, LeverDecidesBetweenLinearAndAngularShares)
{
    PhysicsMaterial material { 0, 0, 0 };
    struct Case {
        CVector2 point, vector;
        CVector3 expected;
    } cases[] = {
        { { 0, 0 }, { 2, 1 }, { 2, 1, 0 } },                  // at the centre
        { { 0.01f, 0 }, { 0, 1 }, { 0, 1, 0 } },              // within 0.01: linear only
        { { 1, 0 }, { 0, 1 }, { 0, 0, 1 / kHalfPi } },        // a pure turn at lever 1
        { { 2, 0 }, { 3, 0 }, { 3, 0, 0 } },                  // along the lever: linear
        { { 2, 0 }, { 0, 1 }, { 0, 0, 1.0f / 2.0f / kHalfPi } }, // a turn at lever 2
    };
    for (const Case& c : cases) {
        CPhysicsWorld world;
        auto* body = new CBody(true, &material, 0, 1.0f);
        world.AddBody(body);
        world.AddNormalImpulse({ body, nullptr, c.point, c.vector });
        world.ApplyImpulses();
        EXPECT_EQ(body->m_Momentum, c.expected) << c.point.x << " " << c.vector.x;
    }
}

TEST(Solver, CancelledAngularSharesReturnAsLinearMomentum)
{
    PhysicsMaterial material { 0, 0, 0 };
    CPhysicsWorld world;
    auto* body = new CBody(true, &material, 0, 1.0f);
    world.AddBody(body);
    body->SetMomentum({ 0, 0, 0.5f });
    // Shares +a and -a with a = 1 / half pi; their tangential components add up to (0, 2).
    world.AddNormalImpulse({ body, nullptr, { 1, 0 }, { 0, 1 } });
    world.AddNormalImpulse({ body, nullptr, { -1, 0 }, { 0, 1 } });
    world.ApplyImpulses();
    EXPECT_EQ(body->m_Momentum.z, 0.5f);
    EXPECT_EQ(body->m_Momentum.x, 0.0f);
    EXPECT_FLOAT_EQ(body->m_Momentum.y, 2 / kHalfPi);
}

TEST(Solver, FrictionWaitsForACallWithNormalRecords)
{
    PhysicsMaterial material { 0, 0, 0 };
    CPhysicsWorld world;
    auto* body = new CBody(true, &material, 0, 1.0f);
    world.AddBody(body);
    world.AddTangentImpulse({ body, nullptr, { 0, 0 }, { 1, 0 } });
    world.AddTangentImpulse({ body, nullptr, { 0, 0 }, { 3, 0 } });
    world.ApplyImpulses();
    EXPECT_EQ(world.GetTangentImpulses().Count(), 2u);
    EXPECT_EQ(body->m_Momentum, CVector3(0, 0, 0));
    // A zero normal record lets the tangent list through; its divisor is the body's own count (2).
    world.AddNormalImpulse({ body, nullptr, { 0, 0 }, { 0, 0 } });
    world.ApplyImpulses();
    EXPECT_EQ(world.GetTangentImpulses().Count(), 0u);
    EXPECT_EQ(world.GetNormalImpulses().Count(), 0u);
    EXPECT_EQ(body->m_Momentum, CVector3(2, 0, 0));
}

TEST(Solver, ImpulseCountHoldsMoreThan255Records)
{
    PhysicsMaterial material { 0, 0, 0 };
    CPhysicsWorld world;
    auto* body = new CBody(true, &material, 0, 1.0f);
    world.AddBody(body);
    for (int i = 0; i < 300; ++i)
        world.AddNormalImpulse({ body, body, { 0, 0 }, { 0, 1 } });
    world.ApplyImpulses();
    EXPECT_EQ(body->m_ImpulseCount, 0u); // the tangent pass counted nothing
    EXPECT_NEAR(body->m_Momentum.y, 1.0f, 1e-4f);
}
