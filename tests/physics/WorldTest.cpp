// The world: ownership of its lists, its settings, and the exact sequence of a step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "host/core/Clock.h"
#include "PhysicsTestSupport.h"
#include "TestSupport.h"

using namespace physicstest;

namespace {
// Every body in these tests is built with the address of this one material, so it has static
// storage and outlives each world.
PhysicsMaterial g_Material { 0.65f, 0.4f, 0.1f };

// %g keeps six significant digits, so 0.1f, stored as 0.100000001..., prints as 0.1. Two
// neighbouring floats can give the same text; where the exact value matters, tests compare m_Steps
// instead.
std::string Num(float f)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(f));
    return text;
}

// A body that logs its virtual operations (and its destruction) and answers its hooks as told.
class CLogBody : public CBody {
public:
    // The log is borrowed, not owned. Each test declares it before the world, so it is destroyed
    // after the world and entries written during that destruction still find it alive.
    CLogBody(bool dynamic, CallLog* log, std::string name, float mass = 1.0f)
        : CBody(dynamic, &g_Material, 2, mass)
        , m_Log(log)
        , m_Name(std::move(name))
    {
    }
    ~CLogBody() override { m_Log->Add("~" + m_Name); }

    using CBody::ScaleMomentum;
    // Logs first and then lets the base do the real move, so entries stand in call order while the
    // motion remains that of CBody.
    void Integrate(float dt) override
    {
        m_Log->Add(m_Name + ".Integrate(" + Num(dt) + ")");
        m_Steps.push_back(dt);
        CBody::Integrate(dt);
    }
    void RestorePrevious() override
    {
        m_Log->Add(m_Name + ".RestorePrevious");
        CBody::RestorePrevious();
    }
    // The test of the hooks clears m_CollideWithoutAsking on its moving body to get this question
    // into the log.
    bool ShouldCollide(CBody* other) override
    {
        m_Log->Add(m_Name + ".ShouldCollide(" + NameOf(other) + ")");
        return m_Collide;
    }
    bool OnCollision(bool second, CBody* other, Contact* contact) override
    {
        m_Log->Add(m_Name + ".OnCollision(" + (second ? "true" : "false") + "," + NameOf(other) + ")");
        // The body is still in use while this hook runs, so it queues an action instead of
        // removing itself. The hook can be called again before the action runs; m_Queued keeps it
        // at one action, as a second would hold a pointer to a body already destroyed.
        if (m_RemoveOnContact && !m_Queued) {
            m_Queued = true;
            GetPhysicsWorld()->AddAction(new CRemoveBodyAction(this));
        }
        return true;
    }
    void ScaleMomentum(float f) override
    {
        m_Log->Add(m_Name + ".ScaleMomentum(" + Num(f) + ")");
        CBody::ScaleMomentum(f);
    }
    static std::string NameOf(CBody* body)
    {
        // A plain CBody, or a null pointer, fails the cast and is logged as "?".
        auto* named = dynamic_cast<CLogBody*>(body);
        return named ? named->m_Name : "?";
    }

    CallLog* m_Log;
    std::string m_Name;
    bool m_Collide = true;
    bool m_RemoveOnContact = false;
    bool m_Queued = false;
    // The exact dt of each Integrate call, undone tries included, so a test can read the halvings
    // from it.
    std::vector<float> m_Steps;
};

class CLogForce : public CForceGenerator {
public:
    CLogForce(CallLog* log, std::string name) : m_Log(log), m_Name(std::move(name)) {}
    ~CLogForce() override { m_Log->Add("~" + m_Name); }
    // Only logs and leaves the momentum alone, so tests using this generator can work out
    // positions from the starting momentum.
    void Apply(CBody* body, float dt) override { m_Log->Add(m_Name + "(" + CLogBody::NameOf(body) + "," + Num(dt) + ")"); }
    CallLog* m_Log;
    std::string m_Name;
};

// Constrains nothing: its entries mark where in a step constraints are applied and where their
// anchors are updated.
class CLogConstraint : public CConstraint {
public:
    CLogConstraint(CallLog* log, std::string name) : m_Log(log), m_Name(std::move(name)) {}
    ~CLogConstraint() override { m_Log->Add("~" + m_Name); }
    void Apply(float dt, CPhysicsWorld* world) override { m_Log->Add(m_Name + ".Apply(" + Num(dt) + ")"); }
    void UpdateAnchors() override { m_Log->Add(m_Name + ".UpdateAnchors"); }
    CallLog* m_Log;
    std::string m_Name;
};

// Running and destruction are logged separately, which lets a test tell an action that was
// executed from one that was dropped unrun.
class CLogAction : public CPhysicsAction {
public:
    CLogAction(CallLog* log, std::string name) : m_Log(log), m_Name(std::move(name)) {}
    ~CLogAction() override { m_Log->Add("~" + m_Name); }
    void Execute() override { m_Log->Add(m_Name + ".Execute"); }
    CallLog* m_Log;
    std::string m_Name;
};

// A one-point vertex shape at the body's centre.
void AddPoint(CBody* body)
{
    auto* shape = new CVertexShape(1);
    shape->SetLocalElement(0, CVertexShape::Element({ 0, 0 }, { 0, 0 }, { 0, 0 }));
    body->GetShapes().Append(shape);
}

// Places a body with its previous elements at the same place.
void PlaceAt(CBody* body, const CVector2& p)
{
    // An update moves the current elements into the previous ones. After the first call the
    // previous elements still belong to the old place; the second replaces them with p, so the
    // swept test sees no motion from there.
    body->MoveTo(p);
    body->MoveTo(p);
}

// A static 10 x 10 box with its top at y = 0.
CBody* StaticBox(CBody* body)
{
    // Nothing here makes the body static: the caller must construct it with dynamic = false. It is
    // returned so that the call can be nested in AddBody.
    AddPolygon(body, BoxOutline(0, 0, 10, -10), false);
    return body;
}
} // namespace

TEST(World, SettingsAndTheirChecks)
{
    CPhysicsWorld world;
    // The default is 2^-15, that is 1/32768.
    EXPECT_EQ(world.GetMinStep(), 3.0517578e-05f);
    EXPECT_EQ(world.GetMaxStep(), 0.1f);
    EXPECT_EQ(world.GetTimeBudget(), 100u);
    // The argument is a negative power of two: 25 gives 2^-25, about 2.98e-8 s.
    world.SetMinStepExponent(25);
    EXPECT_EQ(world.GetMinStep(), 2.9802322e-08f);
    world.SetMaxStep(0.05f);
    EXPECT_EQ(world.GetMaxStep(), 0.05f);
    // NaN is in the list because it fails f > 0.0f like the others, whereas a check written as f
    // <= 0.0f would let it pass.
    for (float bad : { 0.0f, -1.0f, std::nanf("") }) {
        EXPECT_TRUE(testsupport::IsAssertionText(testsupport::ThrownText([&] { world.SetMinStepExponent(bad); }),
                                                 u"f > 0.0f", u"Physics.h"));
        EXPECT_TRUE(testsupport::IsAssertionText(testsupport::ThrownText([&] { world.SetMaxStep(bad); }), u"f > 0.0f",
                                                 u"Physics.h"));
    }
    // A rejected value must leave the setting as it was, so the check has to come before the
    // assignment.
    EXPECT_EQ(world.GetMinStep(), 2.9802322e-08f);
    EXPECT_EQ(world.GetMaxStep(), 0.05f);
}

TEST(World, CurrentWorldIsTheLastConstructedAndIsForgottenWithIt)
{
    auto first = std::make_unique<CPhysicsWorld>();
    EXPECT_EQ(GetPhysicsWorld(), first.get());
    auto second = std::make_unique<CPhysicsWorld>();
    EXPECT_EQ(GetPhysicsWorld(), second.get());
    // The first world is no longer the current one, so its destructor must not reset the pointer
    // that now belongs to the second.
    first.reset();
    EXPECT_EQ(GetPhysicsWorld(), second.get());
    // Clear empties the world but does not unregister it; only destruction does.
    second->Clear();
    EXPECT_EQ(GetPhysicsWorld(), second.get());
    second.reset();
    EXPECT_EQ(GetPhysicsWorld(), nullptr);
    // A deferred removal without a world does nothing.
    CRemoveBodyAction(nullptr).Execute();
}

TEST(World, AddBodySortsByTheDynamicFlag)
{
    CallLog log;
    CPhysicsWorld world;
    auto* ground = StaticBox(new CLogBody(false, &log, "S"));
    world.AddBody(ground);
    // The order is left, top, right, bottom. The outline runs from (0, 0) to (10, -10) and the box
    // is wider by 1 on each side: 0 - 1, 0 + 1, 10 + 1, -10 - 1.
    EXPECT_EQ(ground->m_Box, CVector4(-1, 1, 11, -11)); // computed at once
    auto* mover = new CLogBody(true, &log, "D");
    AddPoint(mover);
    mover->SetPosition({ 3, 3, 0 });
    world.AddBody(mover);
    EXPECT_EQ(mover->m_Box, CVector4(0, 0, 0, 0)); // computed at its first sub-step
    ASSERT_EQ(world.GetStaticBodies().Count(), 1u);
    ASSERT_EQ(world.GetDynamicBodies().Count(), 1u);
    EXPECT_EQ(world.GetStaticBodies()[0], ground);
    EXPECT_EQ(world.GetDynamicBodies()[0], mover);
    world.Step(0.01f);
    // The single point at (3, 3) gets the same margin of 1. The box's bottom, 2, lies above the
    // ground's top, 1, so the two do not touch.
    EXPECT_EQ(mover->m_Box, CVector4(2, 4, 4, 2));
}

TEST(World, RemovalsDestroyThroughTheBaseAndKeepTheOrder)
{
    CallLog log;
    CPhysicsWorld world;
    CBody* bodies[4];
    for (int i = 0; i < 4; ++i) {
        // B0 and B1 are dynamic, B2 and B3 static. Removing B0 and B3 below takes the first entry
        // of one list and the last of the other.
        bodies[i] = new CLogBody(i < 2, &log, "B" + std::to_string(i));
        world.AddBody(bodies[i]);
    }
    world.RemoveBody(bodies[0]);
    world.RemoveBody(bodies[3]);
    EXPECT_EQ(log.entries, (std::vector<std::string> { "~B0", "~B3" }));
    ASSERT_EQ(world.GetDynamicBodies().Count(), 1u);
    EXPECT_EQ(world.GetDynamicBodies()[0], bodies[1]);
    EXPECT_EQ(world.GetStaticBodies()[0], bodies[2]);

    // A body in neither list is left alone.
    CLogBody stranger(true, &log, "X");
    world.RemoveBody(&stranger);
    EXPECT_EQ(log.entries.size(), 2u);

    auto* rope = new CLogConstraint(&log, "C");
    world.AddConstraint(rope);
    world.AddForceGenerator(new CLogForce(&log, "F"));
    // The world destroys the constraint here, so rope dangles from now on and is not used again.
    world.RemoveConstraint(rope);
    EXPECT_EQ(log.entries.back(), "~C");
    EXPECT_EQ(world.GetConstraints().Count(), 0u);
    EXPECT_EQ(world.GetForceGenerators().Count(), 1u);

    world.AddConstraint(new CLogConstraint(&log, "C2"));
    world.AddAction(new CLogAction(&log, "A"));
    // Drops the earlier entries so that the next comparison covers what Clear destroys and nothing
    // else.
    log.entries.clear();
    world.Clear();
    // Static bodies first, then dynamic ones, generators, constraints, and the action unrun.
    EXPECT_EQ(log.entries, (std::vector<std::string> { "~B2", "~B1", "~F", "~C2", "~A" }));
    // The counts are unsigned, so this small sum is 0 only if each list is empty.
    EXPECT_EQ(world.GetDynamicBodies().Count() + world.GetStaticBodies().Count() + world.GetForceGenerators().Count()
                  + world.GetConstraints().Count() + world.GetPendingActions().Count(),
              0u);
    EXPECT_EQ(world.GetMinStep(), 3.0517578e-05f);
    log.entries.clear();
}

TEST(World, PendingActionsRunInOrderAndAreThenDestroyed)
{
    CallLog log;
    CPhysicsWorld world;
    world.AddAction(new CLogAction(&log, "A1"));
    world.AddAction(new CLogAction(&log, "A2"));
    world.ExecutePendingActions();
    // All actions run before the first is destroyed: execution and destruction are two passes over
    // the list, not one pair per action.
    EXPECT_EQ(log.entries, (std::vector<std::string> { "A1.Execute", "A2.Execute", "~A1", "~A2" }));
    EXPECT_EQ(world.GetPendingActions().Count(), 0u);
}

TEST(World, RefreshStaticBodiesBringsThemUpToDate)
{
    CPhysicsWorld world;
    auto* ground = StaticBox(new CBody(false, &g_Material, 2, 1.0f));
    world.AddBody(ground);
    // Moving a static body does not by itself bring its box, transform and world vertices up to
    // date, as dynamic bodies are updated in a sub-step; RefreshStaticBodies has to follow.
    ground->SetPosition({ 100, 0, 0 });
    world.RefreshStaticBodies();
    // The box from AddBody moved by 100: -1 + 100 = 99 and 11 + 100 = 111, with top and bottom
    // unchanged.
    EXPECT_EQ(ground->m_Box, CVector4(99, 1, 111, -11));
    // The translation sits in the third row of the matrix.
    EXPECT_EQ(ground->GetTransform().m[2][0], 100.0f);
    auto* vertices = static_cast<CVertexShape*>(ground->GetShapes()[0]);
    EXPECT_EQ(vertices->m_World[0].m_Point, CVector3(100, 0, 1));
    // The refresh shifted the vertex computed by AddBody into the previous slot. A single refresh
    // after a move thus leaves the two sets apart; a second would make them equal.
    EXPECT_EQ(vertices->m_Previous[0].m_Point, CVector3(0, 0, 1));
}

TEST(Step, SequenceWithoutPenetrationAndTheSplitOfALongStep)
{
    CallLog log;
    CPhysicsWorld world;
    for (const char* name : { "D0", "D1" }) {
        auto* body = new CLogBody(true, &log, name);
        AddPoint(body);
        // The second character of the name picks the place. With 50 units between them the two
        // points never meet, so no retry disturbs the sequence.
        body->SetPosition({ name[1] == '0' ? 0.0f : 50.0f, 0, 0 });
        world.AddBody(body);
    }
    world.AddForceGenerator(new CLogForce(&log, "F0"));
    world.AddForceGenerator(new CLogForce(&log, "F1"));
    world.AddConstraint(new CLogConstraint(&log, "C0"));
    world.AddConstraint(new CLogConstraint(&log, "C1"));
    world.Step(0.15f);
    const std::string rest = Num(0.15f - 0.1f);
    // Forces and constraints get the whole 0.15 once, body by body and generator by generator.
    // Only Integrate is split, into the maximum of 0.1 and the remainder, and all bodies finish
    // one sub-step before the next begins. Anchors are updated once, at the end.
    EXPECT_EQ(log.entries,
              (std::vector<std::string> { "F0(D0,0.15)", "F1(D0,0.15)", "F0(D1,0.15)", "F1(D1,0.15)", "C0.Apply(0.15)",
                                          "C1.Apply(0.15)", "D0.Integrate(0.1)", "D1.Integrate(0.1)",
                                          "D0.Integrate(" + rest + ")", "D1.Integrate(" + rest + ")",
                                          "C0.UpdateAnchors", "C1.UpdateAnchors" }));
    auto* d0 = static_cast<CLogBody*>(world.GetDynamicBodies()[0]);
    // Compared as floats: 0.15f - 0.1f is not the same float as 0.05f, although both print as
    // 0.05.
    EXPECT_EQ(d0->m_Steps, (std::vector<float> { 0.1f, 0.15f - 0.1f }));

    // A step of 0 (or less) runs no sub-step.
    for (float dt : { 0.0f, -0.5f }) {
        log.entries.clear();
        world.Step(dt);
        // Generators and constraints still receive dt unchanged, even when it is negative; just
        // the Integrate entries disappear.
        EXPECT_EQ(log.entries,
                  (std::vector<std::string> { "F0(D0," + Num(dt) + ")", "F1(D0," + Num(dt) + ")", "F0(D1," + Num(dt) + ")",
                                              "F1(D1," + Num(dt) + ")", "C0.Apply(" + Num(dt) + ")",
                                              "C1.Apply(" + Num(dt) + ")", "C0.UpdateAnchors", "C1.UpdateAnchors" }));
    }
    log.entries.clear();
}

TEST(Step, ZeroStepResolvesThePreviousContacts)
{
    CPhysicsWorld world;
    world.AddBody(StaticBox(new CBody(false, &g_Material, 2, 1.0f)));
    auto* point = new CBody(true, &g_Material, 1, 1.0f);
    AddPoint(point);
    // The point lies 0.1 below the top of the box, so the search finds a contact without any
    // movement.
    PlaceAt(point, { 5, -0.1f });
    world.AddBody(point);
    ASSERT_TRUE(world.FindContacts());
    // Set after the search on purpose: the result below depends on this momentum, so a contact is
    // resolved with the momentum at the time of the step, not the one at the time it was found.
    point->SetMomentum({ 0, -2, 0 });
    world.Step(0.0f);
    EXPECT_EQ(point->m_Position, CVector3(5, -0.1f, 0));
    // Case 2: (1 + 0.1) * 2 + 0.5 * 1 pushes it back up.
    EXPECT_FLOAT_EQ(point->m_Momentum.y, -2 + (1.1f * 2 + 0.5f));
    // Resolving does not consume the contact. With no sub-step there is no new search either, so
    // the list stays as it was.
    EXPECT_EQ(world.GetContacts().Count(), 1u);
}

TEST(Step, HooksActionsAndTheStopAtTheMinimumStep)
{
    CallLog log;
    CPhysicsWorld world;
    world.SetMinStepExponent(4); // 1/16 s: the first halving of 0.1 already falls below it
    auto* ground = StaticBox(new CLogBody(false, &log, "O"));
    // Each body has its own flag, and both are cleared in this test so that both OnCollision calls
    // appear in the log.
    ground->m_AcceptContactsWithoutAsking = false;
    world.AddBody(ground);
    auto* body = new CLogBody(true, &log, "I", 2.0f);
    AddPoint(body);
    // Five units inside the box on every side that matters, so a small sideways move cannot bring
    // the point out.
    PlaceAt(body, { 5, -5 });
    body->SetMomentum({ 2, 0, 0 });
    body->m_CollideWithoutAsking = false;
    body->m_AcceptContactsWithoutAsking = false;
    world.AddBody(body);
    world.AddForceGenerator(new CLogForce(&log, "F"));
    world.AddConstraint(new CLogConstraint(&log, "C"));
    world.AddAction(new CLogAction(&log, "A"));
    world.Step(0.1f);
    // The sub-step moves the body and tests for penetration, and the queued action runs before the
    // outcome is handled. As 0.05 is below 1/16, there is no RestorePrevious and no retry:
    // momentum is scaled to 0 and then the hooks are called, with false for the first body of the
    // contact and true for the second.
    EXPECT_EQ(log.entries,
              (std::vector<std::string> { "F(I,0.1)", "C.Apply(0.1)", "I.Integrate(0.1)", "I.ShouldCollide(O)",
                                          "A.Execute", "~A", "I.ScaleMomentum(0)", "I.OnCollision(false,O)",
                                          "O.OnCollision(true,I)", "C.UpdateAnchors" }));
    // Stopped where the penetrating try left it; the contact is kept.
    EXPECT_EQ(body->m_Position, CVector3(5.0f + 2.0f / 2.0f * 0.1f, -5, 0));
    EXPECT_EQ(body->m_Momentum, CVector3(0, 0, 0));
    EXPECT_EQ(world.GetContacts().Count(), 1u);
}

TEST(Step, HalvingGoesDownToTheMinimumStep)
{
    // With the clock under the test's control, a slow machine cannot use up the time budget and
    // cut the halvings short.
    host::ScopedFakeClock clock;
    CallLog log;
    CPhysicsWorld world; // minimum step 2^-15 s, maximum 0.1 s
    world.AddBody(StaticBox(new CBody(false, &g_Material, 2, 1.0f)));
    auto* body = new CLogBody(true, &log, "I");
    AddPoint(body);
    PlaceAt(body, { 5, -5 });
    body->SetMomentum({ 1, 0, 0 });
    world.AddBody(body);
    // Without contact this would be split into 0.1, 0.1 and 0.05. Stopping at the minimum step
    // ends the whole step instead, so the list below has no entries for the remaining time.
    world.Step(0.25f);
    // 0.1 and eleven halvings down to 0.1 / 2048; the next one, 0.1 / 4096, is below 2^-15.
    std::vector<float> expected { 0.1f };
    float step = 0.1f;
    for (int i = 0; i < 11; ++i)
        expected.push_back(step = step / 2.0f);
    EXPECT_EQ(body->m_Steps, expected);
    EXPECT_EQ(std::count(log.entries.begin(), log.entries.end(), "I.ScaleMomentum(0)"), 1);
    // Twelve tries, eleven undone: each retry first restores the state before the failed one,
    // while the last try is kept.
    EXPECT_EQ(std::count(log.entries.begin(), log.entries.end(), "I.RestorePrevious"), 11);
    // Only the last and smallest sub-step counts towards the position, since the longer ones were
    // taken back.
    EXPECT_EQ(body->m_Position.x, 5.0f + 1.0f / 1.0f * step);
    EXPECT_EQ(body->m_Momentum, CVector3(0, 0, 0));
    EXPECT_GT(world.GetContacts().Count(), 0u);
    log.entries.clear();
}

namespace {
struct FallResult {
    CVector3 position, momentum;
    std::vector<float> steps;
    // Exact float comparison on purpose: two runs are equal only if they took the same sub-steps
    // with the same results.
    bool operator==(const FallResult& o) const
    {
        return position == o.position && momentum == o.momentum && steps == o.steps;
    }
};

// A point falling at 100 units/s from y = 5 toward a box whose top is at y = 0, stepped once by 0.1 s.
FallResult FallIntoBox()
{
    CallLog log;
    CPhysicsWorld world;
    world.SetMinStepExponent(25);
    world.AddBody(StaticBox(new CBody(false, &g_Material, 2, 1.0f)));
    auto* body = new CLogBody(true, &log, "I");
    AddPoint(body);
    // With mass 1 the first try of 0.1 s covers 10 units and ends at y = -5, inside the box, which
    // forces the halving.
    PlaceAt(body, { 5, 5 });
    body->SetMomentum({ 0, -100, 0 });
    world.AddBody(body);
    world.Step(0.1f);
    // The values are copied out before the local world, which owns the body, is destroyed.
    return { body->m_Position, body->m_Momentum, body->m_Steps };
}
} // namespace

TEST(Step, TheTimeBudgetStopsTheBodiesBeforeTheirRetries)
{
    FallResult normal;
    {
        host::ScopedFakeClock clock(1000);
        normal = FallIntoBox();
    }
    // Halved down to the surface, where the contact turns it back up.
    EXPECT_GT(normal.position.y, 0.0f);
    EXPECT_LT(normal.position.y, 1.0f);
    EXPECT_GT(normal.momentum.y, 0.0f);
    EXPECT_GT(normal.steps.size(), 20u);

    struct Case {
        uint32_t start, later;
        bool stopped;
    } cases[] = {
        { 0xFFFFFFF0u, 0x20u, false }, // the clock wraps: 48 ms have passed
        { 5000u, 5100u, false },       // exactly the budget is not beyond it
        { 5000u, 5101u, true },
    };
    for (const Case& c : cases) {
        // The first read of the clock gives the start time and every later one the later time.
        // This relies on the step reading its start time before it checks the budget.
        uint32_t reads = 0;
        host::SetClock([&reads, c] { return reads++ == 0 ? c.start : c.later; });
        const FallResult result = FallIntoBox();
        // The lambda refers to the local counter, so it has to be taken out before the counter
        // goes out of scope.
        host::SetClock({});
        if (!c.stopped) {
            EXPECT_EQ(result, normal);
            continue;
        }
        // Every retry starts from a stopped body, so it stays where the sub-step began; the rest of dt is
        // still stepped.
        EXPECT_EQ(result.position, CVector3(5, 5, 0));
        EXPECT_EQ(result.momentum, CVector3(0, 0, 0));
        // The try of 0.1 is undone, 0.05 is the retry with zero momentum, and the second 0.05 is
        // what remains of dt.
        EXPECT_EQ(result.steps, (std::vector<float> { 0.1f, 0.05f, 0.05f }));
    }
}

TEST(Step, AThinBodyIsNotCrossedWithinOneSubStep)
{
    host::ScopedFakeClock clock;
    CallLog log;
    CPhysicsWorld world;
    world.SetMinStepExponent(25);
    AddLevelForces(world);
    auto* slab = new CBody(false, &g_Material, 2, 1.0f);
    AddPolygon(slab, BoxOutline(-20, 0, 20, -0.1f), true);
    world.AddBody(slab);
    // AddBody computed the slab once; this second update makes its previous vertices equal to the
    // current ones, so the swept test sees a slab at rest.
    world.RefreshStaticBodies();
    auto* point = new CLogBody(true, &log, "P", 0.45f);
    AddPoint(point);
    PlaceAt(point, { 0, 0.5f });
    // The first try moves it about 0.8 units, from above the slab to below it: only the swept test sees that.
    point->SetMomentum({ 0, -0.45f * 6.0f, 0 });
    world.AddBody(point);
    world.Step(0.1f);
    ASSERT_GE(point->m_Steps.size(), 2u);
    // The first try ends below the slab, outside it, so a test of the end position alone would
    // have accepted it. A second sub-step of half the length shows that it was refused.
    EXPECT_EQ(point->m_Steps[1], 0.05f);
    // Another 4 s of steps: the point must neither sink through at a later moment nor, by the last
    // check, be left hovering well above the slab.
    for (int i = 0; i < 40; ++i) {
        ASSERT_GT(point->m_Position.y, -0.1f) << "step " << i;
        world.Step(0.1f);
    }
    EXPECT_GT(point->m_Position.y, -0.1f);
    EXPECT_LT(point->m_Position.y, 0.3f);
}

TEST(Step, ABodyRemovedBetweenStepsLeavesNoStaleContact)
{
    host::ScopedFakeClock clock;
    CPhysicsWorld world;
    world.AddBody(StaticBox(new CBody(false, &g_Material, 2, 1.0f)));
    CBody* points[3];
    for (int i = 0; i < 3; ++i) {
        points[i] = new CBody(true, &g_Material, 1, 0.45f);
        AddPoint(points[i]);
        // The points stand at x = 2, 5 and 8, each 0.1 deep, which gives one contact per point in
        // the order they were added.
        PlaceAt(points[i], { 2.0f + 3 * i, -0.1f });
        points[i]->SetMomentum({ 0, -1, 0 });
        world.AddBody(points[i]);
    }
    world.Step(0.0f);
    ASSERT_TRUE(world.FindContacts());
    ASSERT_EQ(world.GetContacts().Count(), 3u);
    // Contacts hold plain body pointers, so removing a body must also drop its contacts. The
    // middle one is chosen to show that the others keep their order.
    world.RemoveBody(points[1]);
    ASSERT_EQ(world.GetContacts().Count(), 2u);
    EXPECT_EQ(world.GetContacts()[0].m_BodyA, points[0]);
    EXPECT_EQ(world.GetContacts()[1].m_BodyA, points[2]);
    // The next step resolves the remaining contacts only (under ASan a stale one would be a use after free).
    world.Step(0.025f);
    world.Clear();
    EXPECT_EQ(world.GetContacts().Count(), 0u);
    // An empty world must still accept a step after Clear.
    world.Step(0.025f);
}

TEST(Step, ABodyThatQueuesItsOwnRemovalStaysWholeUntilTheWorldRunsTheAction)
{
    host::ScopedFakeClock clock;
    CallLog log;
    CPhysicsWorld world;
    world.AddBody(StaticBox(new CBody(false, &g_Material, 2, 1.0f)));
    auto* wire = new CLogBody(true, &log, "W", 0.45f);
    AddPoint(wire);
    PlaceAt(wire, { 5, -0.1f });
    // Without this the body would accept contacts unasked and the hook that queues the removal
    // would not be needed.
    wire->m_AcceptContactsWithoutAsking = false;
    wire->m_RemoveOnContact = true;
    world.AddBody(wire);
    world.Step(0.0f);
    ASSERT_TRUE(world.FindContacts());
    // The search for contacts has called the hook, but the body stays in the world until the
    // action is executed.
    EXPECT_EQ(world.GetPendingActions().Count(), 1u);
    // The next step resolves the contact with the body still whole, then removes it at its first sub-step.
    world.Step(0.025f);
    EXPECT_EQ(world.GetDynamicBodies().Count(), 0u);
    EXPECT_EQ(world.GetContacts().Count(), 0u);
    // Nothing was logged for the body after its destruction. The wire pointer dangles by now, so
    // the checks go through the world and the log.
    EXPECT_EQ(log.entries.back(), "~W");
}
