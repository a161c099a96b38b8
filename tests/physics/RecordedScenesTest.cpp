// Scenes of the kinds a level makes, stepped frame by frame and compared bit for bit with results recorded
// earlier (RecordedScenes.txt). Every frame's positions, momenta, boxes and contacts of the dynamic bodies go
// into a running 64-bit digest; the file keeps the digest every 25 frames, so a difference shows the window of
// frames where it began.
//
// Where a change to the engine is meant to change its results, record the file anew:
//     TARVIK_RECORD_SCENES=1 ./physics_tests --gtest_filter='RecordedScenes.*'
// and say why in the commit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/core/Clock.h"
#include "PhysicsTestSupport.h"

using namespace physicstest;

namespace {
constexpr float kFrame = 0.025f;
constexpr int kCheckpointEvery = 25;

PhysicsMaterial g_Ground { 0.65f, 0.4f, 0.1f };
PhysicsMaterial g_Slick { 0.95f, 0.1f, 0.1f };
PhysicsMaterial g_Bouncy { 0.5f, 0.4f, 0.8f };
PhysicsMaterial g_BoxMaterial { 0.5f, 0.3f, 0.2f };

void SetUpLevelWorld(CPhysicsWorld& world)
{
    world.Clear();
    world.SetMinStepExponent(25);
    world.SetMaxStep(0.1f);
    AddLevelForces(world);
}

// Surface kind of a body: level bodies carry one, anything else counts as ordinary.
MaterialKind KindOf(CBody* body)
{
    auto* level = dynamic_cast<CStaticBody*>(body);
    return level ? level->GetKind() : 0;
}

// A hull with the hooks the player's creature has: thrown off hurting surfaces, sinks into drop surfaces,
// gathers the directions of the ordinary surfaces it touches.
class CTestCreature : public CBody {
public:
    explicit CTestCreature(const CVector2& at) : CBody(true, &m_OwnMaterial, 2, 2.5f)
    {
        m_CollideWithoutAsking = false;
        m_AcceptContactsWithoutAsking = false;
        AddPolygon(this, RegularPolygon(16, 1.3f), false);
        SetPosition({ at, 0.0f });
    }
    void SetGrip(bool grip)
    {
        m_OwnMaterial.m_Factor = grip ? 1.0f : 0.25f;
        m_OwnMaterial.m_Threshold = grip ? 0.0f : 10.0f;
    }
    bool ShouldCollide(CBody* other) override
    {
        ++m_Asked;
        if (m_ClockPerQuestion)
            m_ClockPerQuestion->Advance(30);
        if (KindOf(other) == 4)
            ++m_Deaths;
        return KindOf(other) != 5;
    }
    bool OnCollision(bool second, CBody* other, Contact* contact) override
    {
        CVector2 t = contact->m_EdgeDirection;
        if (second)
            t = t * -1.0f;
        switch (KindOf(other)) {
        case 3: {
            CVector2 n = t;
            n.Perpendicular();
            SetMomentum({ n * 30.0f, 0.0f });
            ++m_Hurts;
            return true;
        }
        case 4:
            ++m_Deaths;
            return true;
        case 5:
            ++m_Deaths;
            return false;
        default:
            m_Touching = true;
            m_TangentSum += t;
            m_SurfaceValue = other->m_Material->m_Factor;
            return true;
        }
    }

    PhysicsMaterial m_OwnMaterial { 0.0f, 10.0f, 0.1f };
    host::ScopedFakeClock* m_ClockPerQuestion = nullptr;
    CVector2 m_TangentSum;
    float m_SurfaceValue = 0.0f;
    bool m_Touching = false;
    int m_Asked = 0, m_Hurts = 0, m_Deaths = 0;
};

enum WireState { kWireNone, kWireFlying, kWireAttached, kWireMissed };

// A wire: a single-point projectile on a slack rope from the creature; where it touches a holding surface the
// rope's far end is fixed and the projectile is removed by a deferred action.
struct Wire;
class CTestWebBody : public CBody {
public:
    CTestWebBody(CBody* owner, Wire* wire);
    bool ShouldCollide(CBody* other) override;
    bool OnCollision(bool second, CBody* other, Contact* contact) override;

    CBody* m_Owner;
    Wire* m_Wire;
    bool m_Hit = false;
    bool m_Flying = true;
};

struct Wire {
    WireState state = kWireNone;
    CTestWebBody* projectile = nullptr;
    CRopeConstraint* rope = nullptr;
    int attached = 0, missed = 0;

    void Fire(CPhysicsWorld& world, CBody* creature, const CVector2& aim)
    {
        state = kWireFlying;
        rope = new CRopeConstraint(creature, { 0, 0 }, nullptr, { 0, 0 }, 2000000.0f, 1.1f, 38.0f, 1600.0f);
        projectile = new CTestWebBody(creature, this);
        projectile->MoveTo(creature->m_Position.XY());
        projectile->AddMomentum(aim * 64.0f);
        rope->SetBodyB(projectile);
        world.AddBody(projectile);
        world.AddConstraint(rope);
    }
    // Between steps: takes the wire back when it missed, flew too far or was let go.
    void Update(CPhysicsWorld& world, bool held)
    {
        const bool tooFar = state == kWireFlying && (rope->m_EndA.XY() - rope->m_EndB.XY()).Length() > 30.0f;
        if (state == kWireMissed || tooFar || (state == kWireAttached && !held)) {
            if (projectile)
                world.RemoveBody(projectile);
            projectile = nullptr;
            world.RemoveConstraint(rope);
            rope = nullptr;
            state = kWireNone;
        }
        if (state == kWireAttached)
            rope->SetLength(10.0f);
    }
};

CTestWebBody::CTestWebBody(CBody* owner, Wire* wire)
    : CBody(true, &g_Ground, 1, 0.45f)
    , m_Owner(owner)
    , m_Wire(wire)
{
    m_CollideWithoutAsking = false;
    m_AcceptContactsWithoutAsking = false;
    auto* shape = new CVertexShape(1);
    shape->SetLocalElement(0, CVertexShape::Element({ 0, 0 }, { 0, 0 }, { 0, 0 }));
    GetShapes().Append(shape);
}

bool CTestWebBody::ShouldCollide(CBody* other)
{
    if (other == m_Owner)
        return false;
    if (m_Flying) {
        m_Wire->state = kWireMissed;
        ++m_Wire->missed;
    }
    m_Flying = false;
    return true;
}

bool CTestWebBody::OnCollision(bool second, CBody* other, Contact* contact)
{
    if (m_Hit || other == m_Owner)
        return false;
    const MaterialKind kind = KindOf(other);
    if (kind == 1 || kind == 2) {
        m_Wire->state = kWireMissed;
        ++m_Wire->missed;
        return true;
    }
    m_Wire->rope->SetBodyB(nullptr);
    m_Wire->rope->SetAnchorB(contact->m_Point);
    m_Wire->rope->SetLength(20.0f);
    m_Wire->state = kWireAttached;
    ++m_Wire->attached;
    GetPhysicsWorld()->AddAction(new CRemoveBodyAction(this));
    m_Wire->projectile = nullptr;
    m_Hit = true;
    return true;
}

// A body with a vertex shape and an edge shape over a polygon (local coordinates).
CBody* MakePolygonBody(PhysicsMaterial* material, const std::vector<CVector2>& points, float mass,
                       const CVector3& position, bool cornerLines = false)
{
    auto* body = new CBody(true, material, 2, mass);
    AddPolygon(body, points, cornerLines);
    body->SetPosition(position);
    return body;
}

CBody* MakeBox(float half, const CVector3& position, float mass = 2.5f)
{
    return MakePolygonBody(&g_BoxMaterial, BoxOutline(-half, half, half, -half), mass, position);
}

// A convex quad of a level piece whose corners are given clockwise.
std::vector<CVector2> Quad(float x, float y, float w, float h, float skew)
{
    return { { x + skew, y + h }, { x + w + skew, y + h - skew }, { x + w, y }, { x, y + skew } };
}

// A small generator of its own, so that the scenes are the same with every standard library.
struct Lcg {
    uint32_t state;
    float Next() // [0, 1)
    {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / 16777216.0f;
    }
    float Range(float low, float high) { return low + (high - low) * Next(); }
    int Below(int n) { return int(Next() * float(n)) % n; }
};

std::vector<CVector2> RandomConvex(Lcg& rng, int n, float radius)
{
    // Corners at increasing clockwise angles, each pushed a little in or out: still convex for these spreads.
    std::vector<CVector2> points;
    for (int i = 0; i < n; ++i) {
        const float a = -6.2831855f * (float(i) + rng.Range(-0.2f, 0.2f)) / float(n);
        const float r = radius * rng.Range(0.9f, 1.0f);
        points.push_back({ r * std::cos(a), r * std::sin(a) });
    }
    return points;
}

// The running digest of a scene and its checkpoints.
class Recorder {
public:
    explicit Recorder(std::string scene) : m_Scene(std::move(scene)) {}

    void Frame(const CPhysicsWorld& world)
    {
        const auto& dynamic = world.GetDynamicBodies();
        MixValue(dynamic.Count());
        for (const CBody* body : dynamic) {
            MixValue(body->m_Position);
            MixValue(body->m_Momentum);
            MixValue(body->m_PreviousPosition);
            MixValue(body->m_Box);
            MixValue(body->m_HasSolidShape);
        }
        const auto& contacts = world.GetContacts();
        MixValue(contacts.Count());
        for (const Contact& c : contacts) {
            MixValue(IndexOf(world, c.m_BodyA));
            MixValue(IndexOf(world, c.m_BodyB));
            MixValue(c.m_Point);
            MixValue(c.m_EdgeDirection);
        }
        MixValue(world.GetNormalImpulses().Count());
        MixValue(world.GetTangentImpulses().Count());
        m_Contacts += contacts.Count();
        ++m_Frame;
        if (m_Frame % kCheckpointEvery == 0)
            Checkpoint();
    }
    void Finish()
    {
        if (m_Frame % kCheckpointEvery != 0)
            Checkpoint();
    }

    std::string m_Scene;
    std::vector<std::pair<int, uint64_t>> m_Checkpoints;
    uint64_t m_Contacts = 0;

private:
    template <class T>
    void MixValue(const T& value)
    {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        for (unsigned char b : bytes)
            m_Hash = (m_Hash ^ b) * 1099511628211ull;
    }
    static int32_t IndexOf(const CPhysicsWorld& world, const CBody* body)
    {
        const auto& dynamic = world.GetDynamicBodies();
        for (uint32_t i = 0; i < dynamic.Count(); ++i)
            if (dynamic[i] == body)
                return int32_t(i);
        const auto& statics = world.GetStaticBodies();
        for (uint32_t i = 0; i < statics.Count(); ++i)
            if (statics[i] == body)
                return 100000 + int32_t(i);
        return -1;
    }
    void Checkpoint() { m_Checkpoints.push_back({ m_Frame, m_Hash }); }

    uint64_t m_Hash = 14695981039346656037ull;
    int m_Frame = 0;
};

// --- The scenes ---

// The creature resting on a row of level pieces with an attached wire that pulls it; the gust changes, the
// player walks now and then, shortens the wire and finally lets it go.
void HullWireOnStatics(Recorder& r)
{
    host::ScopedFakeClock clock;
    CPhysicsWorld world;
    SetUpLevelWorld(world);
    auto* gust = new CConstantForce({ 0.0f, 0.0f });
    world.AddForceGenerator(gust);
    world.AddBody(MakeStaticPiece(&g_Ground, BoxOutline(-20, 0, 20, -4)));
    for (int i = 0; i < 30; ++i) {
        const float x = -60.0f + 4.5f * float(i), y = 2.0f + float(i % 3) * 3.5f;
        if (x > -24 && x < 24)
            world.AddBody(MakeStaticPiece(&g_Ground, Quad(x, y + 4.0f, 3.0f, 1.0f, 0.3f * float(i % 4))));
        else
            world.AddBody(MakeStaticPiece(&g_Ground, Quad(x, y - 3.0f, 3.5f, 2.0f, 0.5f), MaterialKind(i % 3)));
    }
    auto* creature = new CTestCreature({ 0, 1.6f });
    creature->m_Position.z = 0.1f;
    world.AddBody(creature);
    auto* rope = new CRopeConstraint(creature, { 0, 0 }, nullptr, { 8, 8 }, 10.0f, 1.1f, 38.0f, 1600.0f);
    world.AddConstraint(rope);
    world.RefreshStaticBodies();
    for (int frame = 0; frame < 320; ++frame) {
        gust->SetForce(float((frame / 40) % 3) * 4.0f - 4.0f, 0.0f);
        const bool walking = (frame / 30) % 2 == 1;
        creature->SetGrip(walking && creature->m_Touching);
        if (walking && creature->m_Touching)
            creature->AddMomentum({ 0.9f, 0.0f });
        if (rope)
            rope->SetLength(frame % 80 < 40 ? 10.0f : 6.0f);
        if (frame == 240) {
            world.RemoveConstraint(rope);
            rope = nullptr;
        }
        world.Step(kFrame);
        r.Frame(world);
        creature->m_Touching = false;
        creature->m_TangentSum = {};
    }
    EXPECT_GT(r.m_Contacts, 100u);
}

// A column of boxes and a small pyramid on the ground: contacts between dynamic bodies.
void StackedBoxes(Recorder& r)
{
    host::ScopedFakeClock clock;
    CPhysicsWorld world;
    SetUpLevelWorld(world);
    world.AddBody(MakeStaticPiece(&g_Ground, BoxOutline(-30, 0, 30, -5)));
    for (int i = 0; i < 6; ++i)
        world.AddBody(MakeBox(0.5f, { 0.05f * float(i % 2), 0.6f + 1.15f * float(i), 0.02f * float(i) }));
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i < 3 - row; ++i)
            world.AddBody(MakeBox(0.6f, { 8.0f + 1.3f * float(i) + 0.65f * float(row), 0.7f + 1.3f * float(row), 0 }));
    world.RefreshStaticBodies();
    for (int frame = 0; frame < 300; ++frame) {
        world.Step(kFrame);
        r.Frame(world);
    }
    EXPECT_GT(r.m_Contacts, 1000u);
}

// Boxes side by side, close enough that the boxes of neighbours overlap, dropped on the ground.
void BoxesInARow(Recorder& r)
{
    host::ScopedFakeClock clock;
    CPhysicsWorld world;
    SetUpLevelWorld(world);
    world.AddBody(MakeStaticPiece(&g_Ground, BoxOutline(-100, 0, 100, -5)));
    for (int i = 0; i < 24; ++i)
        world.AddBody(MakeBox(0.5f, { -18.0f + 1.5f * float(i), 0.6f + 0.05f * float(i % 5), 0.03f * float(i % 3) }));
    world.RefreshStaticBodies();
    for (int frame = 0; frame < 200; ++frame) {
        world.Step(kFrame);
        r.Frame(world);
    }
    EXPECT_GT(r.m_Contacts, 1000u);
}

// The creature sliding down a slope, first slick, then ordinary, pushed by a gust.
void HullSliding(Recorder& r)
{
    host::ScopedFakeClock clock;
    CPhysicsWorld world;
    SetUpLevelWorld(world);
    world.AddForceGenerator(new CConstantForce({ 2.5f, 0.0f }));
    world.AddBody(MakeStaticPiece(&g_Slick, { { -20, 12 }, { 0, 2 }, { 0, -2 }, { -20, -2 } }, 2));
    world.AddBody(MakeStaticPiece(&g_Ground, { { 0, 2 }, { 15, 0 }, { 15, -3 }, { 0, -2 } }));
    world.AddBody(MakeStaticPiece(&g_Ground, BoxOutline(15, 0, 60, -3)));
    world.AddBody(MakeStaticPiece(&g_Ground, BoxOutline(60, 8, 64, -3)));
    auto* creature = new CTestCreature({ -17, 12.5f });
    world.AddBody(creature);
    world.RefreshStaticBodies();
    for (int frame = 0; frame < 300; ++frame) {
        creature->SetGrip(false);
        world.Step(kFrame);
        r.Frame(world);
    }
    EXPECT_GT(r.m_Contacts, 100u);
}

// The creature dropped on a hurting surface, thrown off, landing on a bouncy one; some frames of the game's
// longest time step (two sub-steps), some of none.
void HullBouncing(Recorder& r)
{
    host::ScopedFakeClock clock;
    CPhysicsWorld world;
    SetUpLevelWorld(world);
    world.AddBody(MakeStaticPiece(&g_Ground, { { -4, 1 }, { 4, -1 }, { 4, -3 }, { -4, -3 } }, 3));
    world.AddBody(MakeStaticPiece(&g_Bouncy, BoxOutline(4, -6, 40, -9)));
    world.AddBody(MakeStaticPiece(&g_Bouncy, { { -40, 2 }, { -4, -6 }, { -4, -9 }, { -40, -9 } }));
    auto* creature = new CTestCreature({ 0.4f, 10.0f });
    creature->m_Position.z = 0.3f;
    world.AddBody(creature);
    world.RefreshStaticBodies();
    for (int frame = 0; frame < 300; ++frame) {
        const float dt = frame % 37 == 5 ? 0.15f : (frame % 53 == 7 ? 0.0f : kFrame);
        world.Step(dt);
        r.Frame(world);
    }
    EXPECT_GT(creature->m_Hurts, 0);
    EXPECT_GT(r.m_Contacts, 50u);
}

// Wires fired at walls, a ceiling and a smooth surface: attached wires remove their projectiles by deferred
// actions within the step, missed ones are taken back between steps, long flights too.
void WiresAndRemovals(Recorder& r)
{
    host::ScopedFakeClock clock;
    CPhysicsWorld world;
    SetUpLevelWorld(world);
    world.AddBody(MakeStaticPiece(&g_Ground, BoxOutline(-30, 0, 30, -4)));
    world.AddBody(MakeStaticPiece(&g_Ground, BoxOutline(12, 20, 16, 0)));
    world.AddBody(MakeStaticPiece(&g_Ground, BoxOutline(-16, 20, -12, 0), 1));
    world.AddBody(MakeStaticPiece(&g_Ground, BoxOutline(-12, 16, 12, 14)));
    world.AddBody(MakeStaticPiece(&g_Ground, Quad(4, 6, 3, 1, 0.4f), 2));
    auto* creature = new CTestCreature({ 0, 1.6f });
    world.AddBody(creature);
    world.RefreshStaticBodies();
    Wire wires[2];
    const CVector2 aims[] = { Unit({ 1, 0.4f }), Unit({ -1, 0.3f }), Unit({ 0.2f, 1 }), Unit({ 0.8f, 0.6f }),
                              Unit({ -0.3f, 1 }), Unit({ 1, 1 }) };
    int shots = 0;
    for (int frame = 0; frame < 400; ++frame) {
        world.Step(kFrame);
        r.Frame(world);
        for (int w = 0; w < 2; ++w) {
            Wire& wire = wires[w];
            const bool held = (frame + 20 * w) % 60 < 45;
            wire.Update(world, held);
            if (wire.state == kWireNone && (frame + 20 * w) % 60 == 0)
                wire.Fire(world, creature, aims[shots++ % 6]);
        }
    }
    EXPECT_GT(wires[0].attached + wires[1].attached, 3);
    EXPECT_GT(wires[0].missed + wires[1].missed, 1);
}

// Bodies that start inside others: halving down to the minimum step, then stopped; once with a clock that runs
// past the time budget while the creature is asked.
void DeepPenetration(Recorder& r)
{
    host::ScopedFakeClock clock;
    CPhysicsWorld world;
    SetUpLevelWorld(world);
    world.AddBody(MakeStaticPiece(&g_Ground, BoxOutline(-30, 0, 30, -4)));
    world.AddBody(MakeStaticPiece(&g_Ground, BoxOutline(10, 5, 12, 0), 5));
    auto* sinker = new CTestCreature({ 11, 6.0f });
    world.AddBody(sinker);
    auto* creature = new CTestCreature({ 3, 1.0f });
    creature->m_ClockPerQuestion = &clock;
    world.AddBody(creature);
    CBody* box = MakeBox(0.5f, { -5, 0.2f, 0.4f });
    world.AddBody(box);
    world.RefreshStaticBodies();
    for (int frame = 0; frame < 80; ++frame) {
        if (frame == 40) {
            creature->m_ClockPerQuestion = nullptr;
            creature->SetPosition({ 3, 3, 0 });
            box->SetPosition({ -5, 2, 0.4f });
        }
        world.Step(kFrame);
        r.Frame(world);
    }
    EXPECT_GT(creature->m_Asked, 20);
    EXPECT_GT(sinker->m_Asked, 0);
}

// A level changed between steps: a level piece moved from under a box, one taken away under another, one
// added in the way of a falling box, bodies removed and added.
void LevelChanges(Recorder& r)
{
    host::ScopedFakeClock clock;
    CPhysicsWorld world;
    SetUpLevelWorld(world);
    world.AddBody(MakeStaticPiece(&g_Ground, BoxOutline(-30, 0, 30, -4)));
    CBody* shelf = MakeStaticPiece(&g_Ground, BoxOutline(-8, 4, -4, 3));
    world.AddBody(shelf);
    CBody* ledge = MakeStaticPiece(&g_Ground, Quad(4, 3, 4, 1, 0.3f));
    world.AddBody(ledge);
    world.AddBody(MakeStaticPiece(&g_Ground, BoxOutline(12, 8, 14, 0)));
    world.RefreshStaticBodies();
    world.AddBody(MakeBox(0.5f, { -6, 4.6f, 0 }));
    world.AddBody(MakeBox(0.5f, { 6, 5.0f, 0.1f }));
    CBody* doomed = MakeBox(0.4f, { 0, 3, 0.2f });
    world.AddBody(doomed);
    auto* creature = new CTestCreature({ 9, 2 });
    world.AddBody(creature);
    for (int frame = 0; frame < 200; ++frame) {
        if (frame == 40)
            shelf->MoveTo({ 6, 0 }); // slides away under its box
        if (frame == 70) {
            world.RemoveBody(ledge);
            ledge = nullptr;
        }
        if (frame == 90) {
            world.AddBody(MakeBox(0.5f, { 0, 12, 0.3f }));
            world.AddBody(MakeStaticPiece(&g_Bouncy, BoxOutline(-2, 7, 3, 6)));
        }
        if (frame == 120)
            world.RemoveBody(doomed);
        if (frame == 150)
            creature->SetMomentum({ 20, 30, 0 });
        world.Step(kFrame);
        r.Frame(world);
    }
    EXPECT_GT(r.m_Contacts, 300u);
}

// Random level pieces and random bodies of every kind the engine takes: polygons with and without corner
// lines, a body of edges only (no solid shape), lone points with and without hooks, ropes between bodies and
// to fixed points, all thrown about.
void RandomScene(Recorder& r, uint32_t seed)
{
    host::ScopedFakeClock clock;
    Lcg rng { seed };
    CPhysicsWorld world;
    SetUpLevelWorld(world);
    world.AddForceGenerator(new CConstantForce({ rng.Range(-3, 3), 0.0f }));
    world.AddBody(MakeStaticPiece(&g_Ground, BoxOutline(-40, 0, 40, -5)));
    world.AddBody(MakeStaticPiece(&g_Ground, BoxOutline(-44, 30, -40, -5)));
    world.AddBody(MakeStaticPiece(&g_Ground, BoxOutline(40, 30, 44, -5)));
    // Level pieces in two rows of cells, the bodies in two rows of cells above them: nothing starts inside
    // anything else.
    for (int i = 0; i < 10; ++i) {
        std::vector<CVector2> points = RandomConvex(rng, 3 + rng.Below(5), rng.Range(1, 3.4f));
        const CVector2 at(-34.0f + 8.0f * float(i % 9) + rng.Range(-0.4f, 0.4f), i < 9 ? rng.Range(4, 6) : 12.0f);
        for (CVector2& p : points)
            p += at;
        world.AddBody(MakeStaticPiece(i % 4 == 0 ? &g_Bouncy : &g_Ground, points, MaterialKind(rng.Below(4))));
    }
    std::vector<CBody*> bodies;
    for (int i = 0; i < 9; ++i) {
        const CVector3 at(-32.0f + 8.0f * float(i) + rng.Range(-1, 1), i % 2 ? 19.0f : 25.0f, rng.Range(-3, 3));
        CBody* body;
        switch (i % 5) {
        case 0:
            body = new CTestCreature(at.XY());
            break;
        case 1:
            body = MakePolygonBody(&g_BoxMaterial, RandomConvex(rng, 3 + rng.Below(6), rng.Range(0.4f, 2)),
                                   rng.Range(0.5f, 5), at, rng.Below(2) == 0);
            break;
        case 2:
            body = MakeBox(rng.Range(0.3f, 1.2f), at, rng.Range(1, 4));
            break;
        case 3: {
            body = new CBody(true, &g_Ground, 1, rng.Range(0.3f, 1));
            auto* shape = new CVertexShape(1);
            shape->SetLocalElement(0, CVertexShape::Element({ 0, 0 }, { 0, 0 }, { 0, 0 }));
            body->GetShapes().Append(shape);
            body->SetPosition(at);
            break;
        }
        default: {
            body = new CBody(true, &g_Slick, 1, 2.0f);
            body->GetShapes().Append(MakeEdgeShape(RandomConvex(rng, 5, 1.0f), false));
            body->SetPosition(at);
            break;
        }
        }
        body->SetMomentum({ rng.Range(-20, 20), rng.Range(-20, 20), rng.Range(-2, 2) });
        world.AddBody(body);
        bodies.push_back(body);
    }
    world.AddConstraint(new CRopeConstraint(bodies[0], { 0, 0 }, nullptr, { rng.Range(-10, 10), 28 }, 12.0f, 1.1f,
                                            38.0f, 1600.0f));
    world.AddConstraint(new CRopeConstraint(bodies[1], { 0.2f, 0.1f }, bodies[2], { 0, 0 }, 3.0f, 1.1f, 38.0f, 400.0f));
    world.RefreshStaticBodies();
    for (int frame = 0; frame < 150; ++frame) {
        world.Step(frame % 29 == 3 ? 0.12f : kFrame);
        r.Frame(world);
    }
}

struct Scene {
    const char* name;
    void (*run)(Recorder&);
};

const Scene kScenes[] = {
    { "hull_wire_on_statics", HullWireOnStatics },
    { "stacked_boxes", StackedBoxes },
    { "boxes_in_a_row", BoxesInARow },
    { "hull_sliding", HullSliding },
    { "hull_bouncing", HullBouncing },
    { "wires_and_removals", WiresAndRemovals },
    { "deep_penetration", DeepPenetration },
    { "level_changes", LevelChanges },
    { "random_1", [](Recorder& r) { RandomScene(r, 1); } },
    { "random_2", [](Recorder& r) { RandomScene(r, 2); } },
    { "random_3", [](Recorder& r) { RandomScene(r, 3); } },
    { "random_4", [](Recorder& r) { RandomScene(r, 4); } },
    { "random_5", [](Recorder& r) { RandomScene(r, 5); } },
    { "random_6", [](Recorder& r) { RandomScene(r, 6); } },
};

std::string Hex(uint64_t v)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

// The recorded file: "scene frame digest" per line; lines starting with '#' are comments.
std::map<std::string, std::vector<std::pair<int, std::string>>> ReadRecorded(const std::string& path)
{
    std::map<std::string, std::vector<std::pair<int, std::string>>> recorded;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string scene, digest;
        int frame = 0;
        fields >> scene >> frame >> digest;
        recorded[scene].push_back({ frame, digest });
    }
    return recorded;
}
} // namespace

TEST(RecordedScenes, StepResultsAreBitForBitAsRecorded)
{
    const std::string path = RECORDED_SCENES_FILE;
    std::vector<Recorder> results;
    for (const Scene& scene : kScenes) {
        results.emplace_back(scene.name);
        scene.run(results.back());
        results.back().Finish();
    }

    if (std::getenv("TARVIK_RECORD_SCENES")) {
        std::ofstream out(path);
        out << "# Digests of the recorded physics scenes (RecordedScenesTest.cpp): scene, frame, running digest.\n";
        for (const Recorder& r : results)
            for (const auto& [frame, digest] : r.m_Checkpoints)
                out << r.m_Scene << ' ' << frame << ' ' << Hex(digest) << '\n';
        ASSERT_TRUE(out.good()) << path;
        GTEST_SKIP() << "recorded " << path;
    }

    const auto recorded = ReadRecorded(path);
    ASSERT_FALSE(recorded.empty()) << "no recorded scenes in " << path;
    for (const Recorder& r : results) {
        SCOPED_TRACE(r.m_Scene);
        const auto it = recorded.find(r.m_Scene);
        ASSERT_NE(it, recorded.end());
        ASSERT_EQ(it->second.size(), r.m_Checkpoints.size());
        for (size_t i = 0; i < r.m_Checkpoints.size(); ++i) {
            EXPECT_EQ(it->second[i].first, r.m_Checkpoints[i].first);
            if (it->second[i].second != Hex(r.m_Checkpoints[i].second)) {
                ADD_FAILURE() << "first differs in the frames up to " << r.m_Checkpoints[i].first;
                break;
            }
        }
    }
}
