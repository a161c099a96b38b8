// Force generators, the rope and the deferred removal.
#include <gtest/gtest.h>

#include <cmath>

#include "PhysicsTestSupport.h"
#include "TestSupport.h"

using namespace physicstest;

namespace {
// The tests pass this one material by address to every body they make. None of them calls the
// world's Step: generators, ropes and pending actions are run by hand, so each expected value
// comes from one known call and time step.
PhysicsMaterial g_Material { 0.65f, 0.4f, 0.1f };
}

TEST(Forces, GravityOnMassTwoAndAHalf)
{
    CBody body(true, &g_Material, 0, 2.5f);
    body.SetMomentum({ 1, 2, 3 });
    CGravityForce gravity({ 0.0f, -19.62f });
    gravity.Apply(&body, 0.1f);
    EXPECT_EQ(body.m_Momentum.x, 1.0f);
    // Momentum grows by acceleration times time times mass: -19.62 * 0.1 * 2.5 = -4.905. The
    // comparison is exact, so regrouping the float product inside Apply can break it through
    // rounding alone; the next check allows for that.
    EXPECT_EQ(body.m_Momentum.y, 2.0f + -19.62f * 0.1f * 2.5f);
    EXPECT_NEAR(body.m_Momentum.y - 2.0f, -4.905f, 1e-6f);
    // The third component is the angular part, which gravity must leave alone.
    EXPECT_EQ(body.m_Momentum.z, 3.0f);
}

TEST(Forces, ZeroTimeChangesNothingAndDampingKeepsItsFractionPerSecond)
{
    CBody body(true, &g_Material, 0, 2.5f);
    const CVector3 start(4, -8, 2);
    body.SetMomentum(start);
    CGravityForce({ 0.0f, -19.62f }).Apply(&body, 0.0f);
    CConstantForce({ 3.0f, 1.0f }).Apply(&body, 0.0f);
    CDampingForce(0.85f).Apply(&body, 0.0f);
    EXPECT_EQ(body.m_Momentum, start);

    CDampingForce(0.85f).Apply(&body, 1.0f);
    EXPECT_EQ(body.m_Momentum, CVector3(4 * 0.85f, -8 * 0.85f, 2 * 0.85f));
    body.SetMomentum(start);
    // The factor applied is 0.85 raised to the time step, so splitting a second must not change
    // the outcome: 4 becomes about 3.688 after the first half and 3.4 after the second. Rounding
    // in the power calls for a tolerance here.
    CDampingForce damping(0.85f);
    damping.Apply(&body, 0.5f);
    damping.Apply(&body, 0.5f);
    EXPECT_NEAR(body.m_Momentum.x, 4 * 0.85f, 1e-5f);

    CConstantForce gust({ 0, 0 });
    gust.SetForce(10.0f, -2.0f);
    body.SetMomentum({ 0, 0, 1 });
    gust.Apply(&body, 0.25f);
    // Unlike gravity, a constant force is not scaled by mass: 10 * 0.25 = 2.5 and -2 * 0.25 =
    // -0.5, although the body's mass is 2.5.
    EXPECT_EQ(body.m_Momentum, CVector3(2.5f, -0.5f, 1));
}

TEST(Rope, ConstructionAndTwoNullBodies)
{
    CBody body(true, &g_Material, 0, 1.0f);
    CRopeConstraint rope(&body, { 1, 2 }, nullptr, { 3, 4 }, 5, 1.1f, 38, 1600);
    EXPECT_EQ(rope.m_AnchorA, CVector3(1, 2, 1));
    EXPECT_EQ(rope.GetEndA(), CVector3(1, 2, 1));
    EXPECT_EQ(rope.m_EndB, CVector3(3, 4, 1));
    // With no body at this end the anchor is itself the world point, so the end must move at once,
    // without a call to UpdateAnchors.
    rope.SetAnchorB({ 7, 8 });
    EXPECT_EQ(rope.m_AnchorB, CVector3(7, 8, 1));
    EXPECT_EQ(rope.m_EndB, CVector3(7, 8, 1));
    rope.SetLength(12);
    EXPECT_EQ(rope.m_RestLength, 12.0f);

    // At least one end needs a body; the constructor throws when both are null.
    EXPECT_EQ(testsupport::ThrownText([] { CRopeConstraint(nullptr, { 0, 0 }, nullptr, { 0, 0 }, 1, 1.1f, 38, 1600); }),
              u"Rope Constraint with two zeroes");
}

// A rope from a body at (0, 0) to the fixed point (0, 10 + extra) above it, rest length 10.
struct RopeCase {
    float extra;     // beyond the rest length
    size_t records;  // normal records added
    float expectedY; // vector of the body's record
};

class RopeStretch : public ::testing::TestWithParam<RopeCase> {};

TEST_P(RopeStretch, PullsOnlyBeyondItsRestLengthAndIsCapped)
{
    const RopeCase c = GetParam();
    CPhysicsWorld world;
    auto* body = new CBody(true, &g_Material, 0, 1.0f);
    world.AddBody(body);
    // The rope finds its ends through the body's transform, so that is brought up to date first.
    body->UpdateTransform();
    CRopeConstraint rope(body, { 0, 0 }, nullptr, { 0, 10.0f + c.extra }, 10.0f, 1.1f, 38.0f, 1600.0f);
    rope.Apply(0.025f, &world);
    // This has to be an ASSERT: the code below reads record 0, which must exist whenever the case
    // expects one.
    ASSERT_EQ(world.GetNormalImpulses().Count(), c.records);
    if (c.records) {
        const Impulse& record = world.GetNormalImpulses()[0];
        EXPECT_EQ(record.m_Body, body);
        EXPECT_EQ(record.m_ResponsibleBody, nullptr);
        EXPECT_EQ(record.m_Point, CVector2(0, 0));
        EXPECT_EQ(record.m_Vector.x, 0.0f);
        EXPECT_FLOAT_EQ(record.m_Vector.y, c.expectedY);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RopeStretch,
                         ::testing::Values(RopeCase { -0.5f, 0, 0 },                  // slack: nothing
                                           RopeCase { 0.0f, 1, 0 },                   // at rest length: a zero record
                                           RopeCase { 2.0f, 1, (1.21f - 1) * 38 * 0.025f },
                                           RopeCase { 500.0f, 1, 1600.0f * 0.025f })); // capped at max force * dt

TEST(Rope, PullsBothEndsTowardEachOtherAndFollowsTheBodies)
{
    CPhysicsWorld world;
    auto* a = new CBody(true, &g_Material, 0, 1.0f);
    auto* b = new CBody(true, &g_Material, 0, 1.0f);
    world.AddBody(a);
    world.AddBody(b);
    a->SetPosition({ 0, 0, 0 });
    b->SetPosition({ 20, 0, 1.5707964f });
    a->UpdateTransform();
    b->UpdateTransform();
    CRopeConstraint rope(a, { 0, 1 }, b, { 0, 1 }, 10.0f, 1.1f, 38.0f, 1600.0f);
    // The ends are about 19.03 apart, 9.03 beyond the rest length, so the rope pulls well below
    // its cap of 1600 * 0.1 = 160.
    rope.Apply(0.1f, &world);
    // End B is anchor B turned by B's quarter turn: (19, 0).
    EXPECT_NEAR(rope.m_EndB.x, 19.0f, 1e-5f);
    EXPECT_NEAR(rope.m_EndB.y, 0.0f, 1e-5f);
    ASSERT_EQ(world.GetNormalImpulses().Count(), 2u);
    // Records of different bodies: newest body appended after the first.
    const Impulse& ra = world.GetNormalImpulses()[0];
    const Impulse& rb = world.GetNormalImpulses()[1];
    EXPECT_EQ(ra.m_Body, a);
    EXPECT_EQ(rb.m_Body, b);
    EXPECT_EQ(ra.m_Point, CVector2(0, 1));
    EXPECT_GT(ra.m_Vector.x, 0.0f);
    EXPECT_LT(rb.m_Vector.x, 0.0f);
    // Exact equality holds the rope to equal and opposite impulses, so it adds no net momentum to
    // the pair.
    EXPECT_EQ(ra.m_Vector.x, -rb.m_Vector.x);

    // UpdateAnchors alone moves the ends with the bodies.
    a->SetPosition({ 5, 5, 0 });
    a->UpdateTransform();
    rope.UpdateAnchors();
    EXPECT_EQ(rope.GetEndA(), CVector3(5, 6, 1));

    // Body B set to null turns end B into a fixed point.
    rope.SetBodyB(nullptr);
    rope.SetAnchorB({ 100, 100 });
    rope.UpdateAnchors();
    EXPECT_EQ(rope.m_EndB, CVector3(100, 100, 1));
}

TEST(Rope, WithoutBodyAPullsOnlyBodyB)
{
    CPhysicsWorld world;
    auto* b = new CBody(true, &g_Material, 0, 1.0f);
    world.AddBody(b);
    b->SetPosition({ 0, -20, 0 });
    b->UpdateTransform();
    // With a null body A, its anchor is the fixed world point (0, 0). Body B hangs 20 below, 10
    // beyond the rest length, and gets the only record.
    CRopeConstraint rope(nullptr, { 0, 0 }, b, { 0, 0 }, 10.0f, 1.1f, 38.0f, 1600.0f);
    rope.Apply(0.1f, &world);
    ASSERT_EQ(world.GetNormalImpulses().Count(), 1u);
    EXPECT_EQ(world.GetNormalImpulses()[0].m_Body, b);
    EXPECT_EQ(world.GetNormalImpulses()[0].m_Point, CVector2(0, -20));
    EXPECT_GT(world.GetNormalImpulses()[0].m_Vector.y, 0.0f); // toward the fixed point above
}

TEST(Actions, RemoveBodyActionRemovesFromTheCurrentWorld)
{
    CPhysicsWorld world;
    auto* body = new CBody(true, &g_Material, 0, 1.0f);
    world.AddBody(body);
    world.AddAction(new CRemoveBodyAction(body));
    // Adding the action only queues it, so the body is still counted until the pending actions
    // run; running them must also empty the queue.
    EXPECT_EQ(world.GetDynamicBodies().Count(), 1u);
    world.ExecutePendingActions();
    EXPECT_EQ(world.GetDynamicBodies().Count(), 0u);
    EXPECT_EQ(world.GetPendingActions().Count(), 0u);
}
