// One world step of 0.025 s: a creature-sized hull resting on the ground with one attached rope, in levels of
// growing numbers of static bodies.
#include <benchmark/benchmark.h>

#include "PhysicsTestSupport.h"

using namespace physicstest;

namespace {
PhysicsMaterial g_Ground { 0.65f, 0.4f, 0.1f };
PhysicsMaterial g_Creature { 0.0f, 10.0f, 0.1f };

// The ground under the hull, and the other pieces in rows of 40 beside and above it, 6 units apart.
void BuildLevel(CPhysicsWorld& world, int staticBodies)
{
    world.Clear();
    world.SetMinStepExponent(25);
    world.SetMaxStep(0.1f);
    AddLevelForces(world);
    world.AddBody(MakeStaticPiece(&g_Ground, BoxOutline(-20, 0, 20, -4)));
    for (int i = 1; i < staticBodies; ++i) {
        const float x = 30.0f + 6.0f * float(i % 40), y = 6.0f * float(i / 40);
        world.AddBody(MakeStaticPiece(&g_Ground, { { x, y + 4 }, { x + 4, y + 3 }, { x + 3, y }, { x, y + 1 } }));
    }
}

void BM_WorldStep(benchmark::State& state)
{
    CPhysicsWorld world;
    BuildLevel(world, int(state.range(0)));
    CBody* hull = MakeHullBody(&g_Creature, { 0, 1.5f });
    hull->m_Position.z = 0.1f;
    world.AddBody(hull);
    // The rope of an attached wire: its far end fixed a little more than the pull length 10 away.
    world.AddConstraint(new CRopeConstraint(hull, { 0, 0 }, nullptr, { 8, 8 }, 10.0f, 1.1f, 38.0f, 1600.0f));
    world.RefreshStaticBodies();
    for (int i = 0; i < 200; ++i) // 5 s to settle on the ground
        world.Step(0.025f);
    for (auto _ : state)
        world.Step(0.025f);
    state.counters["y"] = hull->m_Position.y;
    state.counters["contacts"] = double(world.GetContacts().Count());
}
BENCHMARK(BM_WorldStep)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
} // namespace
