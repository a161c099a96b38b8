// Collision queries and contacts: the penetration test, the contact search, pair order and the hooks.
#include <gtest/gtest.h>

#include "PhysicsTestSupport.h"
#include "TestSupport.h"

using namespace physicstest;

namespace {
PhysicsMaterial g_Material { 0.65f, 0.4f, 0.1f };

// A shape that answers as told and logs its calls.
class CProbeShape : public CCollisionShape {
public:
    CProbeShape(CollisionShapeType type, uint8_t answer, CallLog* log, std::string name)
        : CCollisionShape(true)
        , m_Type(type)
        , m_Answer(answer)
        , m_Log(log)
        , m_Name(std::move(name))
    {
    }
    CollisionShapeType GetType() override { return m_Type; }
    uint8_t Query(CCollisionShape* other) override
    {
        m_Log->Add("query " + m_Name + ">" + static_cast<CProbeShape*>(other)->m_Name);
        return m_Answer;
    }
    bool Collide(CCollisionShape* other, CBody* self, CBody* otherBody, UtlVector<Contact>* contacts) override
    {
        if (m_Answer == kQueryNotHandled)
            return false;
        m_Log->Add("collide " + m_Name + ">" + static_cast<CProbeShape*>(other)->m_Name);
        return true;
    }
    void SavePrevious() override {}
    void Transform(const CMatrix3&) override {}

    CollisionShapeType m_Type;
    uint8_t m_Answer;
    CallLog* m_Log;
    std::string m_Name;
};

// A body whose hooks log their arguments and answer as told.
class CHookBody : public CBody {
public:
    CHookBody(bool dynamic, CallLog* log, std::string name, bool collide = true, bool accept = true)
        : CBody(dynamic, &g_Material, 2, 1.0f)
        , m_Log(log)
        , m_Name(std::move(name))
        , m_Collide(collide)
        , m_Accept(accept)
    {
        m_CollideWithoutAsking = false;
        m_AcceptContactsWithoutAsking = false;
    }
    bool ShouldCollide(CBody* other) override
    {
        m_Log->Add(m_Name + ".ShouldCollide(" + NameOf(other) + ")");
        return m_Collide;
    }
    bool OnCollision(bool second, CBody* other, Contact* contact) override
    {
        m_Log->Add(m_Name + ".OnCollision(" + (second ? "true" : "false") + "," + NameOf(other) + ")");
        EXPECT_EQ(second ? contact->m_BodyB : contact->m_BodyA, this);
        EXPECT_EQ(second ? contact->m_BodyA : contact->m_BodyB, other);
        return m_Accept;
    }
    static std::string NameOf(CBody* body)
    {
        auto* hook = dynamic_cast<CHookBody*>(body);
        return hook ? hook->m_Name : "?";
    }

    CallLog* m_Log;
    std::string m_Name;
    bool m_Collide;
    bool m_Accept;
};

// A body with one point vertex (directions given) at p; its previous point is p as well.
CBody* PointBody(const CVector2& p, const CVector2& d1 = { 0, 0 }, const CVector2& d2 = { 0, 0 })
{
    auto* body = new CBody(true, &g_Material, 1, 0.45f);
    auto* shape = new CVertexShape(1);
    shape->SetLocalElement(0, CVertexShape::Element({ 0, 0 }, d1, d2));
    body->GetShapes().Append(shape);
    body->MoveTo(p);
    body->MoveTo(p);
    return body;
}

// A static 10 x 10 box with its top at y = 0, one edge per side.
CBody* StaticBox(float left = 0, float top = 0, float right = 10, float bottom = -10)
{
    auto* body = new CBody(false, &g_Material, 2, 1.0f);
    AddPolygon(body, BoxOutline(left, top, right, bottom), false);
    body->UpdateBounds();
    return body;
}
} // namespace

TEST(Penetration, VertexOnTheEdgeLinePenetratesUnlessAnotherEdgeClearsIt)
{
    std::unique_ptr<CBody> box(StaticBox());
    struct Case {
        CVector2 previous, present;
        bool penetrates;
    } cases[] = {
        { { 5, 0 }, { 5, 0 }, true },       // exactly on the top line
        { { 5, 0.01f }, { 5, 0.01f }, false }, // just above it
        { { 5, 5 }, { 5, -5 }, true },     // came in from outside: the top edge does not clear it
        { { 5, -5 }, { 5, 0.5f }, true },  // left through the top within one move
        { { 15, 5 }, { 12, -5 }, false },  // beside the box both times: the right edge clears it
        { { 0, 0 }, { 0, 0 }, true },      // the corner itself
    };
    for (const Case& c : cases) {
        std::unique_ptr<CBody> point(PointBody(c.previous));
        point->MoveTo(c.present);
        auto* shape = static_cast<CVertexShape*>(point->GetShapes()[0]);
        EXPECT_EQ(shape->m_Previous[0].m_Point.XY(), c.previous);
        EXPECT_EQ(point->Penetrates(box.get()), c.penetrates) << c.present.x << "," << c.present.y;
        // The edge shape hands the question to the vertex shape.
        EXPECT_EQ(box->Penetrates(point.get()), c.penetrates);
    }
}

TEST(Penetration, AVertexThatCrossesAThinBodyWithinOneMoveIsCaught)
{
    std::unique_ptr<CBody> slab(StaticBox(0, 0, 10, -0.1f));
    std::unique_ptr<CBody> point(PointBody({ 5, 1 }));
    point->MoveTo({ 5, -1 });
    EXPECT_TRUE(point->Penetrates(slab.get()));
    // Once both positions lie below, the bottom edge clears it.
    point->MoveTo({ 5, -2 });
    EXPECT_FALSE(point->Penetrates(slab.get()));
}

TEST(Penetration, ShapesOfOneKindAreNeverTestedAndUnhandledPairsThrow)
{
    CallLog log;
    CBody a(true, &g_Material, 2, 1.0f), b(true, &g_Material, 2, 1.0f);
    a.GetShapes().Append(new CProbeShape(COLLISION_SHAPE_VERTEX, kQueryClear, &log, "av"));
    a.GetShapes().Append(new CProbeShape(COLLISION_SHAPE_EDGE, kQueryNotHandled, &log, "ae"));
    b.GetShapes().Append(new CProbeShape(COLLISION_SHAPE_VERTEX, kQueryClear, &log, "bv"));
    b.GetShapes().Append(new CProbeShape(COLLISION_SHAPE_EDGE, kQueryNotHandled, &log, "be"));
    EXPECT_FALSE(a.Penetrates(&b));
    EXPECT_EQ(log.entries, (std::vector<std::string> { "query av>be", "query ae>bv", "query bv>ae" }));

    log.entries.clear();
    UtlVector<Contact> contacts;
    a.Collide(&b, &contacts);
    EXPECT_EQ(log.entries, (std::vector<std::string> { "collide av>be", "collide bv>ae" }));

    // Two real vertex shapes lying on each other: no test, no contact.
    std::unique_ptr<CBody> p(PointBody({ 1, 1 })), q(PointBody({ 1, 1 }));
    EXPECT_FALSE(p->Penetrates(q.get()));
    p->Collide(q.get(), &contacts);
    EXPECT_EQ(contacts.Count(), 0u);

    // A pair that neither side handles.
    CBody c(true, &g_Material, 1, 1.0f), d(true, &g_Material, 1, 1.0f);
    c.GetShapes().Append(new CProbeShape(CollisionShapeType(2), kQueryNotHandled, &log, "c"));
    d.GetShapes().Append(new CProbeShape(COLLISION_SHAPE_EDGE, kQueryNotHandled, &log, "d"));
    EXPECT_EQ(testsupport::ThrownText([&] { c.Penetrates(&d); }), u"Penetration check not supported.");
}

TEST(Penetration, BoxesThatOnlyTouchAreNotTested)
{
    CallLog log;
    CBody a(true, &g_Material, 1, 1.0f), b(false, &g_Material, 1, 1.0f);
    a.GetShapes().Append(new CProbeShape(COLLISION_SHAPE_VERTEX, kQueryPenetrates, &log, "a"));
    b.GetShapes().Append(new CProbeShape(COLLISION_SHAPE_EDGE, kQueryNotHandled, &log, "b"));
    a.m_HasSolidShape = b.m_HasSolidShape = true;
    a.m_Box = CVector4(0, 1, 1, 0);
    b.m_Box = CVector4(1, 1, 2, 0); // shares the right side of a
    UtlVector<Contact> contacts;
    EXPECT_FALSE(a.BoxesOverlap(&b));
    EXPECT_FALSE(a.Penetrates(&b));
    a.Collide(&b, &contacts);
    EXPECT_TRUE(log.entries.empty());

    b.m_Box = CVector4(0.999f, 1, 2, 0);
    EXPECT_TRUE(a.BoxesOverlap(&b));
    EXPECT_TRUE(a.Penetrates(&b));

    // Without a solid shape on one side the box does not spare the penetration test; an all-zero box does
    // not spare the contact search.
    log.entries.clear();
    b.m_Box = CVector4(5, 6, 7, 5);
    b.m_HasSolidShape = false;
    EXPECT_TRUE(a.Penetrates(&b));
    a.Collide(&b, &contacts);
    EXPECT_EQ(log.entries.size(), 1u);
    b.m_Box = CVector4(0, 0, 0, 0);
    a.Collide(&b, &contacts);
    EXPECT_EQ(log.entries.size(), 2u);
}

TEST(Contacts, ALonePointTakesTheEdgeWithTheSmallestValue)
{
    std::unique_ptr<CBody> box(StaticBox());
    std::unique_ptr<CBody> point(PointBody({ 9.9f, -5 }));
    UtlVector<Contact> contacts;
    point->Collide(box.get(), &contacts);
    ASSERT_EQ(contacts.Count(), 1u);
    EXPECT_EQ(contacts[0].m_BodyA, point.get());
    EXPECT_EQ(contacts[0].m_BodyB, box.get());
    EXPECT_EQ(contacts[0].m_Point, CVector2(9.9f, -5));
    EXPECT_EQ(contacts[0].m_EdgeDirection, CVector2(0, -1)); // the right side

    // Near the top instead.
    std::unique_ptr<CBody> high(PointBody({ 5, -0.1f }));
    contacts.Clear();
    high->Collide(box.get(), &contacts);
    ASSERT_EQ(contacts.Count(), 1u);
    EXPECT_EQ(contacts[0].m_EdgeDirection, CVector2(1, 0));

    // Outside one offset line (above the top by more than 0.2): no contact at all.
    std::unique_ptr<CBody> above(PointBody({ 5, 0.3f }));
    contacts.Clear();
    above->Collide(box.get(), &contacts);
    EXPECT_EQ(contacts.Count(), 0u);
    // Within the 0.2 band above the top there is one.
    std::unique_ptr<CBody> band(PointBody({ 5, 0.1f }));
    band->Collide(box.get(), &contacts);
    EXPECT_EQ(contacts.Count(), 1u);
}

TEST(Contacts, TheVertexDirectionsFilterTheEdges)
{
    std::unique_ptr<CBody> box(StaticBox());
    UtlVector<Contact> contacts;
    // Admits no inward normal of an axis-aligned box.
    const CVector2 diagonal = Unit({ 1, 1 });
    std::unique_ptr<CBody> none(PointBody({ 9.9f, -5 }, diagonal, diagonal));
    none->Collide(box.get(), &contacts);
    EXPECT_EQ(contacts.Count(), 0u);

    // A bottom-right corner of a falling box: first direction (1, 0), second (0, -1). It admits the inward
    // normals (0, -1) of the top and (1, 0) of the left side, not (-1, 0) of the right side, though the right
    // side would give the smallest value.
    std::unique_ptr<CBody> corner(PointBody({ 9.9f, -5 }, { 1, 0 }, { 0, -1 }));
    corner->Collide(box.get(), &contacts);
    ASSERT_EQ(contacts.Count(), 1u);
    EXPECT_EQ(contacts[0].m_EdgeDirection, CVector2(1, 0));
}

TEST(Contacts, HooksAreAskedWithTheirRolesAndARefusalEndsTheContact)
{
    struct Case {
        bool acceptA, acceptB;
        std::vector<std::string> log;
        size_t contacts;
    } cases[] = {
        { true, true, { "A.OnCollision(false,B)", "B.OnCollision(true,A)" }, 1 },
        { false, true, { "A.OnCollision(false,B)" }, 0 },
        { true, false, { "A.OnCollision(false,B)", "B.OnCollision(true,A)" }, 0 },
    };
    for (const Case& c : cases) {
        CallLog log;
        CHookBody a(true, &log, "A", true, c.acceptA);
        CHookBody b(false, &log, "B", true, c.acceptB);
        auto* shape = new CVertexShape(1);
        shape->SetLocalElement(0, CVertexShape::Element({ 0, 0 }, { 0, 0 }, { 0, 0 }));
        a.GetShapes().Append(shape);
        a.MoveTo({ 5, -0.1f });
        AddPolygon(&b, BoxOutline(0, 0, 10, -10), false);
        b.UpdateBounds();
        UtlVector<Contact> contacts;
        a.Collide(&b, &contacts);
        EXPECT_EQ(log.entries, c.log);
        EXPECT_EQ(contacts.Count(), c.contacts);

        // With the flags set, the hooks are not asked.
        log.entries.clear();
        contacts.Clear();
        a.m_AcceptContactsWithoutAsking = b.m_AcceptContactsWithoutAsking = true;
        a.Collide(&b, &contacts);
        EXPECT_TRUE(log.entries.empty());
        EXPECT_EQ(contacts.Count(), 1u);
    }
}

TEST(Contacts, TwoDynamicBodiesTestEachOthersVerticesInOneCall)
{
    // Two boxes whose corners reach into each other: a's bottom-right corner into b, b's top-left into a.
    std::unique_ptr<CBody> a(new CBody(true, &g_Material, 2, 1.0f)), b(new CBody(true, &g_Material, 2, 1.0f));
    AddPolygon(a.get(), BoxOutline(-1, 1, 1, -1), false);
    AddPolygon(b.get(), BoxOutline(-1, 1, 1, -1), false);
    a->MoveTo({ 0, 0 });
    b->MoveTo({ 1.9f, -1.9f });
    UtlVector<Contact> contacts;
    a->Collide(b.get(), &contacts);
    ASSERT_EQ(contacts.Count(), 2u);
    EXPECT_EQ(contacts[0].m_BodyA, a.get());
    EXPECT_EQ(contacts[0].m_BodyB, b.get());
    EXPECT_EQ(contacts[0].m_Point, CVector2(1, -1));
    EXPECT_EQ(contacts[1].m_BodyA, b.get());
    EXPECT_EQ(contacts[1].m_BodyB, a.get());
}

TEST(Pairs, EachDynamicBodyMeetsTheStaticBodiesThenTheLaterDynamicBodies)
{
    CallLog log;
    CPhysicsWorld world;
    const char* dynamicNames[] = { "D0", "D1" };
    const char* staticNames[] = { "S0", "S1" };
    for (const char* name : staticNames) {
        auto* body = new CBody(false, &g_Material, 1, 1.0f);
        body->GetShapes().Append(new CProbeShape(COLLISION_SHAPE_EDGE, kQueryNotHandled, &log, name));
        world.AddBody(body);
    }
    for (const char* name : dynamicNames) {
        auto* body = new CBody(true, &g_Material, 2, 1.0f);
        body->GetShapes().Append(new CProbeShape(COLLISION_SHAPE_VERTEX, kQueryClear, &log, name));
        body->GetShapes().Append(new CProbeShape(COLLISION_SHAPE_EDGE, kQueryNotHandled, &log, std::string(name) + "e"));
        world.AddBody(body);
    }
    EXPECT_FALSE(world.AnyPenetration());
    EXPECT_EQ(log.entries, (std::vector<std::string> { "query D0>S0", "query D0>S1", "query D0>D1e", "query D0e>D1",
                                                       "query D1>D0e", "query D1>S0", "query D1>S1" }));
    log.entries.clear();
    EXPECT_FALSE(world.FindContacts());
    EXPECT_EQ(log.entries, (std::vector<std::string> { "collide D0>S0", "collide D0>S1", "collide D0>D1e",
                                                       "collide D1>D0e", "collide D1>S0", "collide D1>S1" }));
}

TEST(Pairs, ShouldCollideIsAskedOfTheFirstBodyThenTheSecond)
{
    struct Case {
        bool collideI, collideO, flagI, flagO;
        std::vector<std::string> log;
        bool penetration;
    } cases[] = {
        { true, true, false, false, { "I.ShouldCollide(O)", "O.ShouldCollide(I)" }, true },
        { false, true, false, false, { "I.ShouldCollide(O)" }, false },
        { true, false, false, false, { "I.ShouldCollide(O)", "O.ShouldCollide(I)" }, false },
        { false, true, true, false, { "O.ShouldCollide(I)" }, true },
        { false, false, true, true, {}, true },
    };
    for (const Case& c : cases) {
        CallLog log;
        CPhysicsWorld world;
        auto* o = new CHookBody(false, &log, "O", c.collideO);
        AddPolygon(o, BoxOutline(0, 0, 10, -10), false);
        o->m_CollideWithoutAsking = c.flagO;
        world.AddBody(o);
        auto* i = new CHookBody(true, &log, "I", c.collideI);
        auto* shape = new CVertexShape(1);
        shape->SetLocalElement(0, CVertexShape::Element({ 0, 0 }, { 0, 0 }, { 0, 0 }));
        i->GetShapes().Append(shape);
        i->MoveTo({ 5, -5 });
        i->MoveTo({ 5, -5 });
        i->m_CollideWithoutAsking = c.flagI;
        world.AddBody(i);
        EXPECT_EQ(world.AnyPenetration(), c.penetration);
        EXPECT_EQ(log.entries, c.log);
    }
}

TEST(Pairs, FindContactsReplacesTheList)
{
    CPhysicsWorld world;
    world.AddBody(StaticBox());
    CBody* point = PointBody({ 5, -0.1f });
    world.AddBody(point);
    EXPECT_TRUE(world.FindContacts());
    EXPECT_TRUE(world.FindContacts());
    EXPECT_EQ(world.GetContacts().Count(), 1u);
    point->MoveTo({ 50, 50 });
    EXPECT_FALSE(world.FindContacts());
    EXPECT_EQ(world.GetContacts().Count(), 0u);
}
