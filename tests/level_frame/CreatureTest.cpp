// The creature's body, its material and its hooks, the wire projectile and the flies, against a physics
// world of their own (no level behind them).
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/Random.h"
#include "level/Creature.h"
#include "level/Fly.h"
#include "level/Wires.h"
#include "physics/CollisionShapes.h"
#include "physics/Physics.h"

namespace {

// These tests drive the creature, the wire projectile and the flies by calling their hooks and
// updates directly and reading the fields those calls change. The collision hooks get hand-made
// contacts, so each answer and side effect can be checked without a simulation step. A wire slot
// ties a rope and a projectile together: the projectile holds the addresses of the slot's fields
// and writes its outcome there. One test adds a world, because sticking queues a change that the
// world carries out later. The fly tests fix the jitter or the random seed so that exact results
// can be compared.
TEST(CreatureTest, HullHasSixteenPointsFromTheTopClockwise)
{
    CCreature creature(nullptr);
    ASSERT_EQ(creature.GetShapes().Count(), 2u);
    auto* vertices = dynamic_cast<CVertexShape*>(creature.GetShapes()[0]);
    auto* edges = dynamic_cast<CEdgeShape*>(creature.GetShapes()[1]);
    ASSERT_NE(vertices, nullptr);
    ASSERT_NE(edges, nullptr);
    ASSERT_EQ(vertices->m_Local.Count(), 16u);
    ASSERT_EQ(edges->m_Local.Count(), 16u);
    EXPECT_NEAR(vertices->m_Local[0].m_Point.x, 0.0f, 1e-6f);
    EXPECT_NEAR(vertices->m_Local[0].m_Point.y, 1.3f, 1e-6f);
    // Sixteen points lie 22.5 degrees apart, so point 4 is a quarter turn from the top. Finding it
    // at +x rather than -x proves the clockwise order.
    EXPECT_NEAR(vertices->m_Local[4].m_Point.x, 1.3f, 1e-6f);
    EXPECT_NEAR(vertices->m_Local[4].m_Point.y, 0.0f, 1e-6f);
    // Edge i runs from point i to point i + 1 with its outer side to the left, and its offset line lies
    // 0.2 outside it.
    for (uint32_t i = 0; i < 16; ++i) {
        const CEdgeShape::Element& e = edges->m_Local[i];
        // The modulo closes the hull: edge 15 runs from point 15 back to point 0.
        const CVector2 p = vertices->m_Local[i].m_Point.XY(), q = vertices->m_Local[(i + 1) % 16].m_Point.XY();
        CVector2 d = q - p;
        d.SetLength(1.0f);
        EXPECT_NEAR(e.m_EdgeLine.Direction().x, d.x, 1e-5f);
        EXPECT_NEAR(e.m_EdgeLine.Direction().y, d.y, 1e-5f);
        CVector2 out = d;
        out.Perpendicular();
        // The dot product with the outward normal measures only the distance between the two
        // lines, so it does not matter where along its line each origin lies. A negative result
        // would mean the offset line lay inside the hull.
        EXPECT_NEAR((e.m_OffsetLine.Origin() - e.m_EdgeLine.Origin()).Dot(out), 0.2f, 1e-4f);
    }
    EXPECT_EQ(creature.GetMass(), 2.5f);
    EXPECT_TRUE(creature.m_Dynamic);
    EXPECT_FALSE(creature.m_CollideWithoutAsking);
    EXPECT_FALSE(creature.m_AcceptContactsWithoutAsking);
    EXPECT_EQ(creature.m_Material.m_Factor, 0.0f);
    EXPECT_EQ(creature.m_Material.m_Threshold, 10.0f);
    EXPECT_EQ(creature.m_Material.m_Restitution, 0.1f);
    // The creature's own m_Material hides the base's pointer of the same name, hence the cast. The
    // base must point at the creature's copy, or SetGrip would change values that the body does
    // not use.
    EXPECT_EQ(static_cast<CBody&>(creature).m_Material, &creature.m_Material);
}

TEST(CreatureTest, GripSwitchesTheMaterial)
{
    CCreature creature(nullptr);
    creature.SetGrip(true);
    EXPECT_EQ(creature.m_Material.m_Factor, 1.0f);
    EXPECT_EQ(creature.m_Material.m_Threshold, 0.0f);
    creature.SetGrip(false);
    // Switching the grip off gives 0.25, not the 0 that a new creature has before the first call
    // to SetGrip.
    EXPECT_EQ(creature.m_Material.m_Factor, 0.25f);
    EXPECT_EQ(creature.m_Material.m_Threshold, 10.0f);
    EXPECT_EQ(creature.m_Material.m_Restitution, 0.1f);
}

TEST(CreatureTest, HooksSortContactsBySurfaceKind)
{
    PhysicsMaterial ground { 0.65f, 0.4f, 0.1f };
    CCreature creature(nullptr);
    CStaticBody hurt(kSurfaceHurt, false, &ground, 0, 1.0f), death(kSurfaceDeath, false, &ground, 0, 1.0f),
        drop(kSurfaceDrop, false, &ground, 0, 1.0f), slick(kSurfaceSlick, false, &ground, 0, 1.0f);
    CBody other(true, &ground, 0, 1.0f);
    Contact contact { &creature, &slick, CVector2(0, 0), CVector2(1, 0) };

    // All three components start non-zero, so the hurt contact below is seen to replace the
    // momentum, not add to it: x becomes 30 and not 35, and z falls from 2 to 0.
    creature.m_Momentum = CVector3(5, -3, 2);
    EXPECT_TRUE(creature.OnCollision(false, &slick, &contact));
    EXPECT_TRUE(creature.Touching());
    EXPECT_EQ(creature.ContactTangentSum(), CVector2(1, 0));
    EXPECT_EQ(creature.SurfaceValue(), 0.65f);
    // As the owner of the edge the direction is turned round, so it always runs along the other surface.
    EXPECT_TRUE(creature.OnCollision(true, &other, &contact));
    // The sum builds up over contacts: (1, 0) from the first and the turned (-1, 0) from this one
    // cancel out.
    EXPECT_EQ(creature.ContactTangentSum(), CVector2(0, 0));

    // Touching returns a reference. The flag is cleared here because the contacts above have set
    // it, which would hide whether the hurt contact sets it too.
    creature.Touching() = false;
    contact.m_EdgeDirection = CVector2(0, -1); // a wall whose outside faces +x
    EXPECT_TRUE(creature.OnCollision(false, &hurt, &contact));
    EXPECT_FALSE(creature.Touching()) << "a hurt contact is not ground";
    EXPECT_NEAR(creature.m_Momentum.x, 30.0f, 1e-5f);
    EXPECT_NEAR(creature.m_Momentum.y, 0.0f, 1e-5f);
    EXPECT_EQ(creature.m_Momentum.z, 0.0f);

    EXPECT_TRUE(creature.OnCollision(false, &death, &contact));
    // A drop surface is refused by both hooks, while a death surface is accepted like solid
    // ground. The creature was made with a null level, so these contacts must also work without
    // one.
    EXPECT_FALSE(creature.OnCollision(false, &drop, &contact));
    EXPECT_TRUE(creature.ShouldCollide(&death));
    EXPECT_FALSE(creature.ShouldCollide(&drop));
    EXPECT_TRUE(creature.ShouldCollide(&hurt));
    EXPECT_TRUE(creature.ShouldCollide(&other));
    EXPECT_EQ(SurfaceKindOf(&other), -1);
}

TEST(WireTest, ProjectileSticksOnRoughSurfacesAndMissesOnSmoothOnes)
{
    PhysicsMaterial ground { 0.65f, 0.4f, 0.1f };
    for (MaterialKind kind : { kSurfaceNormal, kSurfaceSmooth, kSurfaceSlick, kSurfaceHurt, kSurfaceDeath, kSurfaceDrop }) {
        SCOPED_TRACE(kind);
        CPhysicsWorld world;
        auto* creature = new CCreature(nullptr);
        world.AddBody(creature);
        auto* surface = new CStaticBody(kind, false, &ground, 0, 1.0f);
        world.AddBody(surface);
        WireSlot slot;
        slot.m_State = WIRE_FLYING;
        // The rope comes first with an empty second end because the projectile's constructor needs
        // it. SetBodyB then closes the circle, before either is given to the world.
        slot.m_Rope = new CRopeConstraint(creature, CVector2(0, 0), nullptr, CVector2(0, 0), kWireFlyingLength,
                                          kWireRopeBase, kWireRopeStiffness, kWireRopeMaxForce);
        slot.m_Projectile = new CWebBody(creature, &ground, slot.m_Rope, &slot.m_Projectile, &slot.m_SideVector,
                                         &slot.m_State);
        CWebBody* projectile = slot.m_Projectile;
        slot.m_Rope->SetBodyB(projectile);
        world.AddBody(projectile);
        world.AddConstraint(slot.m_Rope);

        EXPECT_FALSE(projectile->ShouldCollide(creature));
        // The contact is null here, so the projectile must refuse its own creature before it reads
        // any contact data.
        EXPECT_FALSE(projectile->OnCollision(false, creature, nullptr));
        EXPECT_EQ(slot.m_State, WIRE_FLYING) << "its own creature never counts";

        Contact contact { projectile, surface, CVector2(3, 7), CVector2(0, 1) };
        EXPECT_TRUE(projectile->OnCollision(false, surface, &contact));
        // A miss only changes the state. The projectile stays in its slot and no removal is
        // queued, so taking the wire back is left to whoever owns the slot.
        if (kind == kSurfaceSmooth || kind == kSurfaceSlick) {
            EXPECT_EQ(slot.m_State, WIRE_MISSED);
            EXPECT_EQ(slot.m_Projectile, projectile);
            EXPECT_EQ(world.GetPendingActions().Count(), 0u);
            continue;
        }
        EXPECT_EQ(slot.m_State, WIRE_ATTACHED);
        EXPECT_EQ(slot.m_Projectile, nullptr);
        EXPECT_EQ(slot.m_SideVector, CVector2(0, 1));
        // With no second body the rope's end is fixed in the world, so m_AnchorB now holds the
        // contact point (3, 7) itself.
        EXPECT_EQ(slot.m_Rope->m_BodyB, nullptr);
        EXPECT_EQ(slot.m_Rope->m_RestLength, kWireAttachLength);
        EXPECT_EQ(slot.m_Rope->m_AnchorB.XY(), CVector2(3, 7));
        // The projectile is not removed inside its own collision hook; the removal waits in the
        // queue until ExecutePendingActions. Until then the hook can still be called, which the
        // next check does.
        EXPECT_EQ(world.GetPendingActions().Count(), 1u);
        EXPECT_FALSE(projectile->OnCollision(false, surface, &contact)) << "once attached, every contact is refused";
        world.ExecutePendingActions();
        // Creature and projectile were the two dynamic bodies. The surface is static and not
        // counted, so one is left.
        EXPECT_EQ(world.GetDynamicBodies().Count(), 1u);
    }
}

TEST(WireTest, FirstPenetrationMarksAFlyingWireMissed)
{
    PhysicsMaterial ground { 0.65f, 0.4f, 0.1f };
    CCreature creature(nullptr);
    CStaticBody wall(kSurfaceNormal, false, &ground, 0, 1.0f);
    CRopeConstraint rope(&creature, CVector2(0, 0), nullptr, CVector2(0, 0), kWireFlyingLength, kWireRopeBase,
                         kWireRopeStiffness, kWireRopeMaxForce);
    WireSlot slot;
    slot.m_State = WIRE_FLYING;
    CWebBody projectile(&creature, &ground, &rope, &slot.m_Projectile, &slot.m_SideVector, &slot.m_State);
    // ShouldCollide does more than answer: on its first call for a foreign body it also writes
    // WIRE_MISSED through the state pointer.
    EXPECT_TRUE(projectile.ShouldCollide(&wall));
    EXPECT_EQ(slot.m_State, WIRE_MISSED);
    slot.m_State = WIRE_ATTACHED;
    EXPECT_TRUE(projectile.ShouldCollide(&wall));
    EXPECT_EQ(slot.m_State, WIRE_ATTACHED) << "only the first penetration test marks it";
}

TEST(FlyTest, UpdateMovesSpringsAndDamps)
{
    CFly fly;
    EXPECT_EQ(fly.m_Position, CVector2(0, 0));
    EXPECT_EQ(fly.m_Velocity, CVector2(0, 0));
    fly.m_Home = CVector2(0, 0);
    fly.m_Position = CVector2(2, 0);
    fly.m_Velocity = CVector2(1, 0);
    fly.m_Jitter = 0.0f; // no kicks
    fly.Update(0.5f);
    EXPECT_FLOAT_EQ(fly.m_Position.x, 2.5f);
    // The spring uses the position after the move and is not scaled by time: 2.5 * 0.3 = 0.75
    // leaves 0.25 of the velocity. The damping is scaled: 0.4 to the power 0.5 is about 0.632,
    // giving about 0.158.
    EXPECT_FLOAT_EQ(fly.m_Velocity.x, (1.0f - 2.5f * 0.3f) * std::pow(0.4f, 0.5f));
    // With no time the fly stays, but the spring still acts.
    fly.Update(0.0f);
    EXPECT_FLOAT_EQ(fly.m_Position.x, 2.5f);
    EXPECT_LT(fly.m_Velocity.x, 0.0f);
}

TEST(FlyTest, KindsHaveTheirWorthJitterAndSize)
{
    struct Row {
        FlyKind kind;
        float jitter;
        int32_t worth;
        float halfSize;
    };
    for (const Row& r : { Row { FLY_STATIC, 0.2f, 1, 4.0f }, Row { FLY_MOVING, 0.7f, 5, 5.0f }, Row { FLY_FAST, 1.5f, 2, 3.0f } }) {
        EXPECT_EQ(CFly::JitterOf(r.kind), r.jitter);
        EXPECT_EQ(CFly::WorthOf(r.kind), r.worth);
        EXPECT_EQ(CFly::HalfSizeOf(r.kind), r.halfSize);
    }
}

TEST(FlyTest, RandomKicksRepeatWithTheSeed)
{
    auto run = [] {
        // Seeding inside the lambda starts both runs from the same random sequence. Seeding once
        // outside it would let the second run carry on where the first ended.
        SeedRandom(42);
        CFly fly;
        fly.m_Jitter = 1.5f;
        for (int i = 0; i < 200; ++i)
            fly.Update(0.02f);
        return fly.m_Position;
    };
    const CVector2 a = run();
    EXPECT_EQ(a, run());
    EXPECT_NE(a, CVector2(0, 0)) << "the kicks moved it";
}

} // namespace
