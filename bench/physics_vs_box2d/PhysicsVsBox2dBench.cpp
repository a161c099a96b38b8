// One step of 0.025 s of this engine against one of Box2D on the same two scenes, both built in the same run
// and stepped in alternating batches, so that the load of the machine weighs on both alike:
//   HullWire/N:  the creature's 16-point hull resting on a row of N static boxes, held by a taut wire to a
//                fixed point above it;
//   BoxRow/K:    K dynamic 1 x 1 boxes resting side by side on the ground.
// Each benchmark reports the mean step of both engines (ours_us, box2d_us) and their ratio (ours / Box2D).
// Box2D runs with its usual 8 velocity and 3 position iterations and with sleeping off, since this engine
// never lets a body sleep.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "PhysicsTestSupport.h"

using namespace physicstest;

namespace {
constexpr float kStep = 0.025f;
constexpr int kSettleSteps = 200; // 5 s
constexpr int kBatch = 8;
constexpr float kGravity = -19.62f;
// Box2D's damping that keeps the same fraction of the velocity per second as this engine's 0.85.
const float kBox2dDamping = -std::log(0.85f);

PhysicsMaterial g_Ground { 0.65f, 0.4f, 0.1f };
PhysicsMaterial g_Creature { 0.0f, 10.0f, 0.1f };
PhysicsMaterial g_Box { 0.5f, 0.3f, 0.2f };

void SetUpLevelWorld(CPhysicsWorld& world)
{
    world.Clear();
    world.SetMinStepExponent(25);
    world.SetMaxStep(0.1f);
    AddLevelForces(world);
}

std::unique_ptr<b2World> MakeBox2dWorld()
{
    auto world = std::make_unique<b2World>(b2Vec2(0.0f, kGravity));
    world->SetAllowSleeping(false);
    return world;
}

b2Body* AddBox2dStatic(b2World& world, const std::vector<CVector2>& points)
{
    b2BodyDef def;
    b2Body* body = world.CreateBody(&def);
    std::vector<b2Vec2> vertices;
    for (const CVector2& p : points)
        vertices.push_back({ p.x, p.y });
    b2PolygonShape shape;
    shape.Set(vertices.data(), int32(vertices.size()));
    b2FixtureDef fixture;
    fixture.shape = &shape;
    fixture.friction = 0.6f;
    fixture.restitution = 0.1f;
    body->CreateFixture(&fixture);
    return body;
}

b2Body* AddBox2dDynamic(b2World& world, const CVector2& at, float angle)
{
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(at.x, at.y);
    def.angle = angle;
    def.linearDamping = kBox2dDamping;
    def.angularDamping = kBox2dDamping;
    return world.CreateBody(&def);
}

// Polygon area, for the density that gives Box2D's body the same mass.
float Area(const std::vector<CVector2>& points)
{
    float twice = 0.0f;
    for (size_t i = 0; i < points.size(); ++i)
        twice += points[(i + 1) % points.size()].Cross(points[i]);
    return std::fabs(twice) / 2.0f;
}

// A row of n static boxes, 2 wide and 1 high, side by side; the hull rests where the first two meet.
std::vector<std::vector<CVector2>> RowOfBoxes(int n)
{
    std::vector<std::vector<CVector2>> boxes;
    for (int i = 0; i < n; ++i)
        boxes.push_back(BoxOutline(-2.0f + 2.0f * float(i), 0, 2.0f * float(i), -1));
    return boxes;
}

// The wire pulls straight up from a point above the hull, stretched by about 2 beyond its length of 10: taut,
// but too weak to lift the hull, which rests on the boxes. Box2D's wire is rigid: it is as long as the span
// from the point to the resting hull's centre.
const CVector2 kHullStart { 0.0f, 1.5f };
const CVector2 kWireAnchor { 0.0f, 13.5f };
constexpr float kWireLength = 10.0f;
constexpr float kBox2dWireLength = 13.5f - 1.3f;

struct HullWireScene {
    CPhysicsWorld ours;
    CBody* hull = nullptr;
    std::unique_ptr<b2World> box2d = MakeBox2dWorld();
    b2Body* box2dHull = nullptr;

    explicit HullWireScene(int statics)
    {
        SetUpLevelWorld(ours);
        for (const auto& piece : RowOfBoxes(statics)) {
            ours.AddBody(MakeStaticPiece(&g_Ground, piece));
            AddBox2dStatic(*box2d, piece);
        }
        hull = MakeHullBody(&g_Creature, kHullStart);
        hull->m_Position.z = 0.1f;
        ours.AddBody(hull);
        ours.AddConstraint(new CRopeConstraint(hull, { 0, 0 }, nullptr, kWireAnchor, kWireLength, 1.1f, 38.0f, 1600.0f));
        ours.RefreshStaticBodies();

        // Box2D's polygons have at most 8 corners: the hull is three convex pieces cut along the diagonals
        // from corner 0 to 7, 7 to 14 and 14 to 0.
        const std::vector<CVector2> hullPoints = RegularPolygon(16, 1.3f);
        box2dHull = AddBox2dDynamic(*box2d, kHullStart, 0.1f);
        const std::vector<std::vector<int>> parts { { 0, 1, 2, 3, 4, 5, 6, 7 },
                                                    { 7, 8, 9, 10, 11, 12, 13, 14 },
                                                    { 14, 15, 0, 7 } };
        const float density = 2.5f / Area(hullPoints);
        for (const auto& part : parts) {
            std::vector<b2Vec2> vertices;
            for (int i : part)
                vertices.push_back({ hullPoints[size_t(i)].x, hullPoints[size_t(i)].y });
            b2PolygonShape shape;
            shape.Set(vertices.data(), int32(vertices.size()));
            b2FixtureDef fixture;
            fixture.shape = &shape;
            fixture.density = density;
            fixture.friction = 0.6f;
            fixture.restitution = 0.1f;
            box2dHull->CreateFixture(&fixture);
        }
        // The wire: a distance joint that only keeps the two points from parting beyond the wire's length.
        b2BodyDef anchorDef;
        anchorDef.position.Set(kWireAnchor.x, kWireAnchor.y);
        b2Body* anchor = box2d->CreateBody(&anchorDef);
        b2DistanceJointDef wire;
        wire.bodyA = anchor;
        wire.bodyB = box2dHull;
        wire.length = kBox2dWireLength;
        wire.minLength = 0.0f;
        wire.maxLength = kBox2dWireLength;
        box2d->CreateJoint(&wire);

        for (int i = 0; i < kSettleSteps; ++i) {
            StepOurs();
            StepBox2d();
        }
    }
    void StepOurs() { ours.Step(kStep); }
    void StepBox2d() { box2d->Step(kStep, 8, 3); }
};

struct BoxRowScene {
    CPhysicsWorld ours;
    std::unique_ptr<b2World> box2d = MakeBox2dWorld();

    explicit BoxRowScene(int boxes)
    {
        SetUpLevelWorld(ours);
        const auto ground = BoxOutline(-10, 0, 1.5f * float(boxes) + 10, -5);
        ours.AddBody(MakeStaticPiece(&g_Ground, ground));
        AddBox2dStatic(*box2d, ground);
        for (int i = 0; i < boxes; ++i) {
            const CVector2 at(1.5f * float(i), 0.6f);
            auto* box = new CBody(true, &g_Box, 2, 2.5f);
            AddPolygon(box, BoxOutline(-0.5f, 0.5f, 0.5f, -0.5f), false);
            box->SetPosition({ at, 0.0f });
            ours.AddBody(box);

            b2Body* body = AddBox2dDynamic(*box2d, at, 0.0f);
            b2PolygonShape shape;
            shape.SetAsBox(0.5f, 0.5f);
            b2FixtureDef fixture;
            fixture.shape = &shape;
            fixture.density = 2.5f;
            fixture.friction = 0.6f;
            fixture.restitution = 0.2f;
            body->CreateFixture(&fixture);
        }
        ours.RefreshStaticBodies();
        for (int i = 0; i < kSettleSteps; ++i) {
            StepOurs();
            StepBox2d();
        }
    }
    void StepOurs() { ours.Step(kStep); }
    void StepBox2d() { box2d->Step(kStep, 8, 3); }
};

using Clock = std::chrono::steady_clock;

// Batches of steps of both engines in turn, the order swapped every time.
template <class Scene>
void SideBySide(benchmark::State& state, Scene& scene)
{
    double ours = 0.0, box2d = 0.0;
    int64_t batches = 0;
    for (auto _ : state) {
        const bool oursFirst = (batches & 1) == 0;
        for (int pass = 0; pass < 2; ++pass) {
            const bool runOurs = (pass == 0) == oursFirst;
            const auto start = Clock::now();
            for (int i = 0; i < kBatch; ++i) {
                if (runOurs)
                    scene.StepOurs();
                else
                    scene.StepBox2d();
            }
            const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
            (runOurs ? ours : box2d) += us;
        }
        ++batches;
    }
    const double steps = double(batches * kBatch);
    state.counters["ours_us"] = ours / steps;
    state.counters["box2d_us"] = box2d / steps;
    state.counters["ratio"] = ours / box2d;
}

void BM_HullWire(benchmark::State& state)
{
    HullWireScene scene(int(state.range(0)));
    SideBySide(state, scene);
    state.counters["ours_contacts"] = double(scene.ours.GetContacts().Count());
    state.counters["box2d_contacts"] = double(scene.box2d->GetContactCount());
    state.counters["hull_y"] = scene.hull->m_Position.y;
    state.counters["box2d_hull_y"] = scene.box2dHull->GetPosition().y;
}
BENCHMARK(BM_HullWire)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_BoxRow(benchmark::State& state)
{
    BoxRowScene scene(int(state.range(0)));
    SideBySide(state, scene);
    state.counters["ours_contacts"] = double(scene.ours.GetContacts().Count());
    state.counters["box2d_contacts"] = double(scene.box2d->GetContactCount());
}
BENCHMARK(BM_BoxRow)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);
} // namespace
