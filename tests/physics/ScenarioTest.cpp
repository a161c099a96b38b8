// Whole scenarios in a world set up as a level sets up its own: gravity (0, -19.62), damping 0.85, minimum
// step 2^-25 s, maximum step 0.1 s, frames of 0.025 s.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/core/Clock.h"
#include "PhysicsTestSupport.h"

using namespace physicstest;

namespace {
PhysicsMaterial g_Ground { 0.65f, 0.4f, 0.1f };
PhysicsMaterial g_Creature { 0.0f, 10.0f, 0.1f };

constexpr float kFrame = 0.025f;

void SetUpLevelWorld(CPhysicsWorld& world)
{
    world.Clear();
    world.SetMinStepExponent(25);
    world.SetMaxStep(0.1f);
    AddLevelForces(world);
}

float LowestVertex(CBody* body)
{
    float lowest = 1e30f;
    for (const auto& element : static_cast<CVertexShape*>(body->GetShapes()[0])->m_World)
        lowest = std::min(lowest, element.m_Point.y);
    return lowest;
}

// One frame's state of a body, compared bit for bit between runs.
struct Sample {
    CVector3 position, momentum;
    bool operator==(const Sample& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};

// A 1 x 1 box of mass 2.5 dropped from 3 units above a floor whose top is at y = 0, tilted by `angle`.
std::vector<Sample> DropBox(float angle, float* lowest)
{
    host::ScopedFakeClock clock;
    CPhysicsWorld world;
    SetUpLevelWorld(world);
    world.AddBody(MakeStaticPiece(&g_Ground, BoxOutline(-50, 0, 50, -5)));
    auto* box = new CBody(true, &g_Ground, 2, 2.5f);
    AddPolygon(box, BoxOutline(-0.5f, 0.5f, 0.5f, -0.5f), false);
    box->SetPosition({ 0, 3.5f, angle });
    world.AddBody(box);
    world.RefreshStaticBodies();
    std::vector<Sample> samples;
    *lowest = 1e30f;
    for (int i = 0; i < 400; ++i) { // 10 s
        world.Step(kFrame);
        samples.push_back({ box->m_Position, box->m_Momentum });
        *lowest = std::min(*lowest, LowestVertex(box));
    }
    return samples;
}

// The spread of the height over one second of samples.
float HeightSpread(const std::vector<Sample>& samples, int second)
{
    float low = 1e30f, high = -1e30f;
    for (int i = second * 40; i < (second + 1) * 40; ++i) {
        low = std::min(low, samples[i].position.y);
        high = std::max(high, samples[i].position.y);
    }
    return high - low;
}
} // namespace

TEST(Scenario, ABoxDroppedOnTheFloorComesToRestOnIt)
{
    for (float angle : { 0.0f, 0.3f }) {
        float lowest = 0;
        const std::vector<Sample> samples = DropBox(angle, &lowest);
        // Never through the floor: no vertex ever reaches the floor's top line.
        EXPECT_GT(lowest, 0.0f) << angle;
        // From the third second on it rests on the contact band above the floor (0 to 0.2 above the top line,
        // plus the small hops of the pushes), with little motion and no spin.
        for (size_t i = 80; i < samples.size(); ++i) {
            const Sample& s = samples[i];
            ASSERT_GT(s.position.y, 0.5f) << angle << " frame " << i;
            ASSERT_LT(s.position.y, 0.5f + 0.3f) << angle << " frame " << i;
            ASSERT_LT(std::fabs(s.momentum.y), 2.5f * 1.5f) << angle << " frame " << i;
            ASSERT_LT(std::fabs(s.position.z), 0.05f) << angle << " frame " << i;
        }
        // The hops do not grow: the last second spreads no more than the third (with a little slack).
        EXPECT_LT(HeightSpread(samples, 9), 0.05f) << angle;
        EXPECT_LE(HeightSpread(samples, 9), HeightSpread(samples, 2) + 0.01f) << angle;
        EXPECT_LT(std::fabs(samples.back().position.x), 2.0f) << angle;
    }
}

TEST(Scenario, ACreatureSizedHullSettlesOnTheFloor)
{
    host::ScopedFakeClock clock;
    CPhysicsWorld world;
    SetUpLevelWorld(world);
    world.AddBody(MakeStaticPiece(&g_Ground, BoxOutline(-50, 0, 50, -5)));
    CBody* hull = MakeHullBody(&g_Creature, { 0, 4 });
    hull->m_Position.z = 0.1f;
    world.AddBody(hull);
    world.RefreshStaticBodies();
    float lowest = 1e30f;
    for (int i = 0; i < 400; ++i) {
        world.Step(kFrame);
        lowest = std::min(lowest, LowestVertex(hull));
        if (i >= 80) {
            ASSERT_GT(hull->m_Position.y, 1.2f) << i;
            ASSERT_LT(hull->m_Position.y, 1.3f + 0.35f) << i;
        }
    }
    EXPECT_GT(lowest, 0.0f);
    EXPECT_LT(std::fabs(hull->m_Position.x), 2.0f);
}

namespace {
// A hull hanging from the fixed point (0, 20) on a rope of rest length 10 (the wire's base 1.1, stiffness 38,
// maximum force 1600), let go at rest 8 units to the side, 6 below the point.
std::vector<Sample> Swing(int frames)
{
    host::ScopedFakeClock clock;
    CPhysicsWorld world;
    SetUpLevelWorld(world);
    CBody* hull = MakeHullBody(&g_Creature, { 8, 14 });
    world.AddBody(hull);
    world.AddConstraint(new CRopeConstraint(hull, { 0, 0 }, nullptr, { 0, 20 }, 10.0f, 1.1f, 38.0f, 1600.0f));
    std::vector<Sample> samples;
    for (int i = 0; i < frames; ++i) {
        world.Step(kFrame);
        samples.push_back({ hull->m_Position, hull->m_Momentum });
    }
    return samples;
}
} // namespace

TEST(Scenario, ABodyOnARopeSwingsWithinItsReach)
{
    const std::vector<Sample> samples = Swing(800); // 20 s
    // The rope is soft: it stretches until its pull, (1.1^s - 1) * 38, carries the body. Without damping the
    // body's fall from y = 14 could store at most the energy of a stretch of 17.6 in the rope, so it never
    // hangs more than 27.6 from the point, and never rises above where it started.
    float farthest = 0, left = 0, right = 0, early = 0, late = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const CVector2 d = samples[i].position.XY() - CVector2(0, 20);
        farthest = std::max(farthest, d.Length());
        ASSERT_LT(samples[i].position.y, 14.0f + 0.05f) << i;
        left = std::min(left, d.x);
        right = std::max(right, d.x);
        if (i < 200)
            early = std::max(early, std::fabs(d.x));
        else if (i >= 600)
            late = std::max(late, std::fabs(d.x));
    }
    EXPECT_LT(farthest, 27.6f);
    EXPECT_GT(farthest, 10.0f); // it does stretch
    // It swings over to the other side, not beyond its start, and the damping calms the swing.
    EXPECT_LT(left, -5.0f);
    EXPECT_LT(right, 8.0f + 0.05f);
    EXPECT_LT(late, early / 2);
}

TEST(Scenario, ResultsAreIdenticalFromRunToRun)
{
    float lowest1 = 0, lowest2 = 0;
    EXPECT_TRUE(DropBox(0.3f, &lowest1) == DropBox(0.3f, &lowest2));
    EXPECT_EQ(std::memcmp(&lowest1, &lowest2, sizeof lowest1), 0);
    EXPECT_TRUE(Swing(400) == Swing(400));
}

namespace {
// A wire-like projectile: a single point of mass 0.45 whose hooks are consulted and accept everything.
class CProjectile : public CBody {
public:
    CProjectile() : CBody(true, &g_Ground, 1, 0.45f)
    {
        m_CollideWithoutAsking = false;
        m_AcceptContactsWithoutAsking = false;
        auto* shape = new CVertexShape(1);
        shape->SetLocalElement(0, CVertexShape::Element({ 0, 0 }, { 0, 0 }, { 0, 0 }));
        GetShapes().Append(shape);
    }
    bool OnCollision(bool second, CBody* other, Contact* contact) override
    {
        m_Touched = true;
        return true;
    }
    bool m_Touched = false;
};
} // namespace

TEST(Scenario, AProjectileTakenBackAfterAContactIsNeverReachedAgain)
{
    host::ScopedFakeClock clock;
    CPhysicsWorld world;
    SetUpLevelWorld(world);
    world.AddBody(MakeStaticPiece(&g_Ground, BoxOutline(-50, 0, 50, -5), 2)); // slick: the wire would miss
    CBody* hull = MakeHullBody(&g_Creature, { 0, 1.5f });
    world.AddBody(hull);
    world.RefreshStaticBodies();
    for (int round = 0; round < 3; ++round) {
        auto* projectile = new CProjectile;
        projectile->SetPosition({ 3, 1.5f, 0 });
        projectile->AddMomentum(CVector2(0.6f, -0.8f) * 64.0f);
        world.AddBody(projectile);
        auto* rope = new CRopeConstraint(hull, { 0, 0 }, projectile, { 0, 0 }, 2000000.0f, 1.1f, 38.0f, 1600.0f);
        world.AddConstraint(rope);
        // Fly until a step ends with a contact of the projectile in the list, as when it lands on the floor.
        auto named = [&] {
            for (const Contact& c : world.GetContacts())
                if (c.m_BodyA == projectile)
                    return true;
            return false;
        };
        int frames = 0;
        while (!named() && frames++ < 200)
            world.Step(kFrame);
        ASSERT_TRUE(named());
        EXPECT_TRUE(projectile->m_Touched);
        // Taking the wire back must drop the contact with the body.
        const uintptr_t gone = reinterpret_cast<uintptr_t>(static_cast<CBody*>(projectile));
        world.RemoveConstraint(rope);
        world.RemoveBody(projectile);
        for (const Contact& c : world.GetContacts()) {
            EXPECT_NE(reinterpret_cast<uintptr_t>(c.m_BodyA), gone);
            EXPECT_NE(reinterpret_cast<uintptr_t>(c.m_BodyB), gone);
        }
        for (int i = 0; i < 10; ++i)
            world.Step(kFrame);
    }
    EXPECT_EQ(world.GetDynamicBodies().Count(), 1u);
}
