// The level object on the recording device: the level list, loading and the level sequence, the set-up of
// the world and the bodies, the meshes of the shapes, and the failures of damaged or missing data.
#include "LevelFixture.h"

#include <cmath>

#include "host/core/Clock.h"

using namespace levelfixture;
using testsupport::ThrownText;

namespace {

std::u16string Name(const char16_t* name) { return name ? std::u16string(name) : u"<none>"; }

// Copies the list into strings that own their text, so that a whole list can be compared by value
// in one check. The entries are raw pointers, and a null entry would not be caught here.
std::vector<std::u16string> Names(const CLevel& level)
{
    std::vector<std::u16string> names;
    for (const char16_t* name : level.m_LevelList)
        names.push_back(name);
    return names;
}

// The chunk of the queue that draws `mesh`.
CMeshChunk* ChunkOf(const CLevel& level, const StaticMeshHandle* mesh)
{
    // The search goes by the mesh's address and returns the first match. The queue may hold
    // renderables of other types, which the cast filters out. The result is null for a mesh
    // without a chunk, such as the two screen quads, so callers check it before use where that is
    // in question.
    for (CRenderable* r : level.m_ChunkQueue.GetRenderables()) {
        auto* chunk = dynamic_cast<CMeshChunk*>(r);
        if (chunk && chunk->GetMesh() == mesh)
            return chunk;
    }
    return nullptr;
}

const NormalMappedVertex* Vertices(const StaticMeshHandle* mesh)
{
    // Valid for the meshes of shapes, whose vertices are 56 bytes. The two quads at the end of the
    // mesh list have vertices of 20 bytes and must be read as TexturedVertex instead.
    return reinterpret_cast<const NormalMappedVertex*>(mesh->VertexPointer());
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class LevelLoadTest : public LevelTest {};

// ---- The level list ----

TEST_F(LevelLoadTest, TheListIsReadLineByLineUpToItsEndLine)
{
    // 1500 is well past the limit of 1023, so the cut falls inside the line and the remaining 477
    // characters have to be skipped before the next name is read.
    const std::string longName(1500, 'x');
    // Each case pairs the raw bytes of a list with the names expected from it. The lengths 1500,
    // 1023 and 1022 lie above, at and below the limit of a name. In the last case the byte 0xE9 is
    // -23 as a signed character, which widens to 0xFFE9 in 16 bits and not to 0x00E9.
    const struct {
        std::string text;
        std::vector<std::u16string> names;
    } cases[] = {
        { "a.lvl\r\nb.lvl\r\n[end]\r\nc.lvl\r\n", { u"a.lvl", u"b.lvl" } },
        // The first line is a name whatever it reads.
        { "[end]\r\nb.lvl\r\n[end]\r\n", { u"[end]", u"b.lvl" } },
        // A bare line feed takes the character before it.
        { "a.lvl\n[end]\r\n", { u"a.lv" } },
        // Without an end line the list ends with the file, also after a last line without its line feed.
        { "a.lvl\r\nb.lvl\r\n", { u"a.lvl", u"b.lvl" } },
        { "a.lvl\r\nb.lvl", { u"a.lvl", u"b.lvl" } },
        { "a.lvl\r\nb.lvl\r", { u"a.lvl", u"b.lvl" } },
        { "", {} },
        // Empty lines are empty names.
        { "\n[end]\r\n", { u"" } },
        { "a.lvl\r\n\r\nb.lvl\r\n[end]\r\n", { u"a.lvl", u"", u"b.lvl" } },
        // A name keeps at most 1023 characters; the rest of its line is skipped.
        { longName + "\r\nb.lvl\r\n[end]\r\n", { std::u16string(1023, u'x'), u"b.lvl" } },
        { std::string(1023, 'y') + "\r\n[end]\r\n", { std::u16string(1023, u'y') } },
        { std::string(1022, 'z') + "\r\n[end]\r\n", { std::u16string(1022, u'z') } },
        // Bytes above 0x7F are sign-extended.
        { "\xE9t\xE9.lvl\r\n[end]\r\n", { std::u16string { char16_t(0xFFE9), u't', char16_t(0xFFE9), u'.', u'l', u'v', u'l' } } },
    };
    for (const auto& c : cases) {
        // The list has to be on disk before InitLevel, which reads it. A new level for each case
        // keeps names of the previous list out of the comparison.
        WriteList(c.text);
        CLevel level;
        InitLevel(level);
        // The message is cut to 40 characters because some of the lists are over a thousand long.
        EXPECT_EQ(Names(level), c.names) << "list " << c.text.substr(0, 40);
    }
}

TEST_F(LevelLoadTest, NextLevelWalksTheListAndReportsItsEnd)
{
    WriteList("a.lvl\r\nb.lvl\r\n[end]\r\n");
    WriteLevel("a.lvl", { .start = { 1, 2 } });
    WriteLevel("b.lvl", { .start = { 3, 4 } });
    // This file exists but is not in the list, so the check at the end of the test concerns the
    // list and not a missing file.
    WriteLevel("c.lvl", {});
    CLevel level;
    InitLevel(level);
    // InitLevel reads the list without loading a level; the first NextLevel loads the first name.
    EXPECT_EQ(level.m_LevelName, nullptr);

    ASSERT_TRUE(level.NextLevel());
    EXPECT_EQ(Name(level.m_LevelName), u"a.lvl");
    EXPECT_EQ(level.m_RespawnPoint, CVector2(1, 2));
    ASSERT_TRUE(level.NextLevel());
    EXPECT_EQ(Name(level.m_LevelName), u"b.lvl");
    EXPECT_EQ(level.m_RespawnPoint, CVector2(3, 4));
    // At the end of the list NextLevel returns false without unloading or wrapping round. The
    // caller has to reset to start over.
    EXPECT_FALSE(level.NextLevel());
    EXPECT_EQ(Name(level.m_LevelName), u"b.lvl") << "the last level stays loaded";

    // After a reset the list starts again from its first name.
    level.Reset();
    ASSERT_TRUE(level.NextLevel());
    EXPECT_EQ(Name(level.m_LevelName), u"a.lvl");

    // The current name itself may be given.
    level.LoadLevel(level.m_LevelName);
    // The argument is the very field that the load rewrites. The name has to outlive the clearing
    // of the old level, or the load would look for a file by a lost name.
    EXPECT_EQ(Name(level.m_LevelName), u"a.lvl");

    // A level that the list does not name has no next one.
    level.LoadLevel(u"c.lvl");
    // The next level is found by looking up the current name in the list, not by a running
    // counter. After b.lvl and a.lvl, a counter would still have pointed somewhere in the list.
    EXPECT_FALSE(level.NextLevel());
    EXPECT_EQ(Name(level.m_LevelName), u"c.lvl");
}

TEST_F(LevelLoadTest, AnEmptyListHasNoNextLevel)
{
    WriteList("");
    CLevel level;
    InitLevel(level);
    // An empty list is a normal end of the sequence, reported by false and not by an exception.
    EXPECT_FALSE(level.NextLevel());
    EXPECT_EQ(level.m_LevelName, nullptr);
}

// ---- Loading, objects and flies ----

TEST_F(LevelLoadTest, ObjectsBecomeFliesHintsTheExitAndQuicksavePoints)
{
    // The kinds are mixed on purpose. The unknown type 8 stands between known records: if its
    // position were not read past, all records after it would be misaligned. The exit comes twice
    // and the later one wins, while both quicksave points are kept in file order.
    WriteLevel("objects.lvl",
               { .start = { 5, 6 },
                 .bounds = { -10, 20, 30, -40 },
                 .season = 1,
                 .objects = {
                     { LevelObjectMovingFlies, { 1, 1 } },
                     { LevelObjectExit, { 2, 2 } },
                     { LevelObjectQuicksave, { 3, 3 } },
                     { LevelObjectType(8), { 99, 99 } }, // skipped with its position
                     { LevelObjectStaticFlies, { 4, 4 } },
                     { LevelObjectHintA, { 5, 5 } },
                     { LevelObjectHintB, { 6, 6 } },
                     { LevelObjectHintC, { 7, 7 } },
                     { LevelObjectQuicksave, { 8, 8 } },
                     { LevelObjectMovingFlies, { 9, 9 } },
                     { LevelObjectExit, { 10, 10 } },
                     { LevelObjectFastFlies, { 11, 11 } },
                 } });
    CLevel level;
    InitLevel(level);
    level.LoadLevel(u"objects.lvl");

    EXPECT_EQ(level.m_RespawnPoint, CVector2(5, 6));
    EXPECT_EQ(level.m_Bounds, CVector4(-10, 20, 30, -40));
    EXPECT_EQ(level.m_Season, 1);
    EXPECT_EQ(level.m_Exit, CVector2(10, 10)) << "the last exit read";
    EXPECT_EQ(level.m_HintA, CVector2(5, 5));
    EXPECT_EQ(level.m_HintB, CVector2(6, 6));
    EXPECT_EQ(level.m_HintC, CVector2(7, 7));
    ASSERT_EQ(level.m_Quicksaves.Count(), 2u);
    EXPECT_EQ(level.m_Quicksaves[0], CVector2(3, 3));
    EXPECT_EQ(level.m_Quicksaves[1], CVector2(8, 8));

    // The expected flies in file order, with the kind and the jitter that follow from the type of
    // the object.
    const struct {
        CVector2 position;
        FlyKind kind;
        float jitter;
    } flies[] = { { { 1, 1 }, FLY_MOVING, 0.7f }, { { 4, 4 }, FLY_STATIC, 0.2f }, { { 9, 9 }, FLY_MOVING, 0.7f },
                  { { 11, 11 }, FLY_FAST, 1.5f } };
    ASSERT_EQ(level.m_Flies.Count(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        const CFly& fly = level.m_Flies[i];
        // A fly starts at rest at its home, so both positions equal the one in the file.
        EXPECT_EQ(fly.m_Position, flies[i].position);
        EXPECT_EQ(fly.m_Home, flies[i].position);
        EXPECT_EQ(fly.m_Velocity, CVector2(0, 0));
        EXPECT_EQ(fly.m_Kind, flies[i].kind);
        EXPECT_EQ(fly.m_Jitter, flies[i].jitter);
        EXPECT_TRUE(fly.m_Active);
    }
    // A fly object counts for more than one fly: 5 for moving, 1 for static and 2 for fast. In
    // file order that is 5 + 1 + 5 + 2 = 13, although the array holds four entries.
    EXPECT_EQ(level.m_FliesRemaining, 5 + 1 + 5 + 2);
    EXPECT_EQ(level.m_FliesTotal, 13);
    // A load leaves the level fading in with the full fade value. A bare reset gives
    // PlayStatePlaying instead, as the reset test checks.
    EXPECT_EQ(level.m_PlayState, PlayStateFadingIn);
    EXPECT_EQ(level.m_Fade, 1000.0f);
}

TEST_F(LevelLoadTest, ALevelWithoutObjectsHasItsPlacesOutOfReach)
{
    WriteLevel("empty.lvl", {});
    CLevel level;
    InitLevel(level);
    level.LoadLevel(u"empty.lvl");
    // A place that the file does not give is marked by a far coordinate and not by a flag, since
    // (0, 0) is a legal position. Exact comparison works because both sides are the same float
    // constant.
    for (const CVector2& place : { level.m_Exit, level.m_HintA, level.m_HintB, level.m_HintC })
        EXPECT_EQ(place, CVector2(1e15f, 1e15f));
    EXPECT_EQ(level.m_Quicksaves.Count(), 0u);
    EXPECT_EQ(level.m_Flies.Count(), 0u);
    EXPECT_EQ(level.m_FliesTotal, 0);
}

TEST_F(LevelLoadTest, PropsGoIntoThePropQueue)
{
    // Both props name the same mesh file but differ in position and rotation, so they must become
    // two instances.
    WriteLevel("props.lvl", { .props = { { u"rock.tarvikprop", { 1, 2, 3 }, 0.5f }, { u"rock.tarvikprop", { 4, 5, 6 }, 0 } } });
    CLevel level;
    InitLevel(level);
    level.LoadLevel(u"props.lvl");
    const auto& props = level.m_PropQueue.GetRenderables();
    ASSERT_EQ(props.Count(), 2u);
    const auto* first = dynamic_cast<CPropInstance*>(props[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetPosition(), CVector3(1, 2, 3));
    EXPECT_EQ(first->GetRotation(), 0.5f);
    // Compared by address: asking the prop store for the same name again gives the mesh that the
    // instance already uses, not a second copy.
    EXPECT_EQ(first->GetMesh(), m_Props->GetMesh(&m_Manager, u"rock.tarvikprop"));
}

// ---- Set-up: world, creature and bodies ----

TEST_F(LevelLoadTest, SetUpBuildsTheWorldTheCreatureAndOneBodyPerShape)
{
    // The fixed time makes the start of the level's timer predictable; it is compared with 5000
    // below. The clock object has to live through the load.
    host::ScopedFakeClock clock(5000);
    LevelSpec spec { .start = { 12, -3 } };
    // One shape of each material, then an invisible one (the trailing 0) and one that is not
    // convex. The squares lie 20 apart with sides of 10, so they do not touch.
    spec.shapes = {
        { Square(0, 0, 10), MaterialNormal },
        { Square(20, 0, 10), MaterialSmooth },
        { Square(40, 0, 10), MaterialSlick },
        { Square(60, 0, 10), MaterialHurt },
        { Square(80, 0, 10), MaterialDeath },
        { Square(100, 0, 10), MaterialDrop },
        { Square(120, 0, 10), MaterialNormal, 0 },
        // An L of two pieces.
        { { { 0, 0 }, { 0, 2 }, { 1, 2 }, { 1, 1 }, { 2, 1 }, { 2, 0 } }, MaterialNormal },
    };
    WriteLevel("bodies.lvl", spec);
    CLevel level;
    InitLevel(level);
    // A wheel value left over from before must not carry into the new level; the load sets it back
    // to 0, which is checked below.
    m_Cursor.SetWheel(3.0f);
    level.LoadLevel(u"bodies.lvl");

    const auto& bodies = level.m_World.GetStaticBodies();
    // Drop and invisible shapes count here too: they have no mesh but still need a body. The
    // bodies stand in the order of the shapes, which the loop relies on.
    ASSERT_EQ(bodies.Count(), spec.shapes.size());
    for (uint32_t i = 0; i < bodies.Count(); ++i) {
        const auto* body = dynamic_cast<CStaticBody*>(bodies[i]);
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->GetKind(), spec.shapes[i].kind) << "body " << i;
        EXPECT_FALSE(body->m_Dynamic);
        EXPECT_EQ(body->m_Material, &level.m_GroundMaterial);
        EXPECT_EQ(body->GetMass(), 1.0f);
        // Each convex piece yields two collision shapes, one for its vertices and one for its
        // edges. A square is one piece and gives 2; the L at index 7 is split in two and gives 4.
        EXPECT_EQ(body->GetShapes().Count(), i == 7 ? 4u : 2u);
    }
    EXPECT_EQ(level.m_GroundMaterial.m_Factor, 0.65f);
    EXPECT_EQ(level.m_GroundMaterial.m_Threshold, 0.4f);
    EXPECT_EQ(level.m_GroundMaterial.m_Restitution, 0.1f);

    // The square's collision: four vertex elements with the outline's normals, an edge and a corner line
    // per corner, each with a copy moved 50 back and 0.2 out.
    const auto& shapes = bodies[0]->GetShapes();
    // The vertex shape of a piece comes first and its edge shape second.
    auto* vertices = dynamic_cast<CVertexShape*>(shapes[0]);
    auto* edges = dynamic_cast<CEdgeShape*>(shapes[1]);
    ASSERT_NE(vertices, nullptr);
    ASSERT_NE(edges, nullptr);
    ASSERT_EQ(vertices->m_Local.Count(), 4u);
    // Four corners give four edge lines and four corner lines, stored in turn: element 0 is the
    // first edge, element 1 the corner line that goes with it.
    ASSERT_EQ(edges->m_Local.Count(), 8u);
    const CShapePoint& p0 = level.m_Shapes[0].m_Pieces[0].m_Points[0];
    // The third component is 1 for a point and 0 for a direction, so that a transform in
    // homogeneous coordinates moves points but only turns directions.
    EXPECT_EQ(vertices->m_Local[0].m_Point, CVector3(p0.m_Position, 1));
    EXPECT_EQ(vertices->m_Local[0].m_FirstDirection, CVector3(p0.m_NormalIn, 0));
    EXPECT_EQ(vertices->m_Local[0].m_SecondDirection, CVector3(p0.m_NormalOut, 0));
    EXPECT_EQ(p0.m_Position, CVector2(0, 0));
    const CEdgeShape::Element& edge = edges->m_Local[0];
    EXPECT_EQ(edge.m_EdgeLine.Origin(), CVector2(0, 0));
    // The outline starts at (0, 0) and goes up to (0, 10), so the inside lies to the right of an
    // edge and the outside to its left.
    EXPECT_EQ(edge.m_EdgeLine.Direction(), CVector2(0, 1));
    // With the direction (0, 1), 50 back means y = -50, and 0.2 to the outside on the left means x
    // = -0.2.
    EXPECT_EQ(edge.m_OffsetLine.Origin(), CVector2(-0.2f, -50.0f));
    const CEdgeShape::Element& corner = edges->m_Local[1];
    // The corner line runs halfway between its two edges. The edge into (0, 0) has the direction
    // (-1, 0) and the edge out of it (0, 1); their normalised sum is (-0.707, 0.707), which is
    // also at right angles to the corner normal.
    EXPECT_NEAR(corner.m_EdgeLine.Direction().x, -std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(corner.m_EdgeLine.Direction().y, std::sqrt(0.5f), 1e-6f);

    // The creature, the only dynamic body, at the start point.
    ASSERT_EQ(level.m_World.GetDynamicBodies().Count(), 1u);
    // The world and the level hold the same object, so a change through m_Creature is a change to
    // the simulated body.
    EXPECT_EQ(level.m_World.GetDynamicBodies()[0], level.m_Creature);
    EXPECT_EQ(level.m_Creature->m_Position, CVector3(12, -3, 0.1f));
    EXPECT_EQ(level.m_Creature->m_Momentum, CVector3(0, 0, 0));
    EXPECT_EQ(level.m_Health, 4);
    EXPECT_EQ(level.m_MaxHealth, 4);
    EXPECT_EQ(level.m_NextHurtTime, 0u);
    EXPECT_EQ(level.m_PullLength, 10.0f);
    EXPECT_EQ(*m_Cursor.GetWheel(), 0.0f);
    EXPECT_EQ(level.m_Timer.m_Start, 5000u);

    // Gravity, damping and the gust, in that order.
    const auto& forces = level.m_World.GetForceGenerators();
    // The casts and indices below depend on this order of insertion.
    ASSERT_EQ(forces.Count(), 3u);
    const auto* gravity = dynamic_cast<CGravityForce*>(forces[0]);
    const auto* damping = dynamic_cast<CDampingForce*>(forces[1]);
    ASSERT_NE(gravity, nullptr);
    ASSERT_NE(damping, nullptr);
    EXPECT_EQ(gravity->m_G, CVector2(0, -19.62f));
    EXPECT_EQ(damping->m_D, 0.85f);
    // The world holds the object that m_Gust points to, so a force set there later reaches the
    // simulation without adding another generator. It starts at zero and has no effect until then.
    EXPECT_EQ(forces[2], level.m_Gust);
    EXPECT_EQ(level.m_Gust->m_Force, CVector2(0, 0));
    // 2 to the power of -25, about 3e-8, is exact in floating point, so plain equality is enough.
    EXPECT_EQ(level.m_World.GetMinStep(), 1.0f / std::pow(2.0f, 25.0f));
    EXPECT_EQ(level.m_World.GetMaxStep(), 0.1f);

    // The surface textures are loaded with full mip chains.
    for (CTexture* texture : { &level.m_StoneAlbedo, &level.m_StonesNormal, &level.m_SmoothAlbedo,
                               &level.m_SmoothNormal, &level.m_HurtAlbedo, &level.m_HurtNormal,
                               &level.m_CreatureTexture, &level.m_WebTexture, &level.m_FlyTexture }) {
        ASSERT_NE(texture->GetTexture(), nullptr);
        // A full chain halves the size down to one pixel. Three levels mean an image whose longer
        // side is 4 to 7 pixels.
        EXPECT_EQ(texture->GetTexture()->GetLevelCount(), 3u);
    }
}

TEST_F(LevelLoadTest, ALevelWithoutShapesStillGetsTheCreatureForcesAndQuads)
{
    WriteLevel("bare.lvl", {});
    CLevel level;
    InitLevel(level);
    level.LoadLevel(u"bare.lvl");
    EXPECT_EQ(level.m_World.GetStaticBodies().Count(), 0u);
    EXPECT_EQ(level.m_World.GetDynamicBodies().Count(), 1u);
    EXPECT_EQ(level.m_World.GetForceGenerators().Count(), 3u);
    EXPECT_EQ(level.m_ChunkQueue.GetRenderables().Count(), 0u);
    // The two meshes are the backdrop and blur quads, which every load adds after the meshes of
    // the shapes. They also ensure that the vertex buffer is not empty.
    ASSERT_EQ(level.m_StaticMesh.GetHandles().Count(), 2u);
    EXPECT_NE(level.m_StaticMesh.GetVertexBuffer().GetBuffer(), nullptr);
}

// ---- Meshes ----

TEST_F(LevelLoadTest, ASquareGetsAFrontFaceBevelsAndAWall)
{
    WriteLevel("square.lvl", { .shapes = { { Square(0, 0, 10), MaterialNormal } } });
    CLevel level;
    InitLevel(level);
    level.LoadLevel(u"square.lvl");

    const auto& meshes = level.m_StaticMesh.GetHandles();
    // Four meshes per visible shape, in the order front face, front bevel, wall, back bevel,
    // followed by the two quads. The quads have no chunk, hence 6 meshes but 4 renderables.
    ASSERT_EQ(meshes.Count(), 4u + 2u);
    ASSERT_EQ(level.m_ChunkQueue.GetRenderables().Count(), 4u);

    // Front face: the square inset by 1, 2.5 in front of the plane of play, two triangles of a fan.
    const StaticMeshHandle* front = meshes[0];
    // Position, normal and two directions of three floats each, plus u and v: 14 floats of 4
    // bytes.
    EXPECT_EQ(front->GetVertexSize(), 56u);
    EXPECT_EQ(front->GetVertexCount(), 4u);
    // A fan over n corners has n - 2 triangles, here 2 with 6 indices.
    EXPECT_EQ(front->GetIndexCount(), 6u);
    CMeshChunk* chunk = ChunkOf(level, front);
    ASSERT_NE(chunk, nullptr);
    EXPECT_TRUE(chunk->IsIndexed());
    EXPECT_EQ(chunk->GetPrimitiveType(), host::D3DPT_TRIANGLELIST);
    EXPECT_EQ(chunk->GetPrimitiveCount(), 2u);
    EXPECT_EQ(chunk->GetVertexCount(), 4u);
    EXPECT_EQ(chunk->GetTexture0(), &level.m_StoneAlbedo);
    EXPECT_EQ(chunk->GetTexture1(), &level.m_StonesNormal);
    // Each corner moves along its mitre until it is 1 away from both of its edges: (0, 0) goes to
    // (1, 1), which is a way of about 1.41.
    const CVector2 inset[4] = { { 1, 1 }, { 1, 9 }, { 9, 9 }, { 9, 1 } };
    for (int i = 0; i < 4; ++i) {
        const NormalMappedVertex& v = Vertices(front)[i];
        EXPECT_NEAR(v.m_Position.x, inset[i].x, 1e-5f) << i;
        EXPECT_NEAR(v.m_Position.y, inset[i].y, 1e-5f) << i;
        EXPECT_EQ(v.m_Position.z, -2.5f);
        EXPECT_EQ(v.m_Normal, CVector3(0, 0, -1));
        EXPECT_EQ(v.m_FirstDirection, CVector3(0, 1, 0));
        EXPECT_EQ(v.m_SecondDirection, CVector3(1, 0, 0));
        // The face is textured by position, one repeat per 20 units, so x = 9 gives u = -0.45.
        // Neighbouring shapes therefore continue the same pattern.
        EXPECT_FLOAT_EQ(v.m_U, inset[i].x * -0.05f);
        EXPECT_FLOAT_EQ(v.m_V, inset[i].y * -0.05f);
    }
    const uint32_t* indices = front->IndexPointer();
    // Both triangles start at corner 0, which is right only because a piece is convex.
    EXPECT_EQ(std::vector<uint32_t>(indices, indices + 6), (std::vector<uint32_t> { 0, 1, 2, 0, 2, 3 }));

    // The three strips: ten vertices, eight triangles, u running once around the outline to -2.
    const float u[5] = { 0, -0.5f, -1, -1.5f, -2 };
    // The strips share v where they meet: the front bevel and the wall both have -0.05 at z = -2,
    // the wall and the back bevel both have -0.25 at z = 2. The wall's depth of 4 times -0.05
    // makes up the difference of -0.2.
    const float outerV[3] = { -0.05f, -0.05f, -0.25f };
    const float innerV[3] = { 0, -0.25f, -0.3f };
    const float innerZ[3] = { -2.5f, 2.0f, 2.5f };
    for (int strip = 0; strip < 3; ++strip) {
        const StaticMeshHandle* mesh = meshes[1 + strip];
        // One pair of vertices per corner and one more pair to close the ring: (4 + 1) * 2 = 10. A
        // strip of 10 vertices has 10 - 2 = 8 triangles.
        EXPECT_EQ(mesh->GetVertexCount(), 10u);
        EXPECT_EQ(mesh->GetIndexCount(), 0u);
        chunk = ChunkOf(level, mesh);
        ASSERT_NE(chunk, nullptr);
        EXPECT_FALSE(chunk->IsIndexed());
        EXPECT_EQ(chunk->GetPrimitiveType(), host::D3DPT_TRIANGLESTRIP);
        EXPECT_EQ(chunk->GetPrimitiveCount(), 8u);
        // A chunk drawn without indices reports no vertex count; its size is given by the
        // primitives alone.
        EXPECT_EQ(chunk->GetVertexCount(), 0u);
        for (int i = 0; i <= 4; ++i) {
            // The even vertices lie on the outer rim and the odd ones on the inner or rear rim of
            // the strip.
            const NormalMappedVertex& outer = Vertices(mesh)[2 * i];
            const NormalMappedVertex& inner = Vertices(mesh)[2 * i + 1];
            EXPECT_NEAR(outer.m_U, u[i], 1e-5f) << "strip " << strip << " point " << i;
            EXPECT_NEAR(inner.m_U, u[i], 1e-5f);
            EXPECT_FLOAT_EQ(outer.m_V, outerV[strip]);
            EXPECT_FLOAT_EQ(inner.m_V, innerV[strip]);
            EXPECT_FLOAT_EQ(inner.m_Position.z, innerZ[strip]);
            EXPECT_FLOAT_EQ(outer.m_Position.z, strip == 2 ? 2.0f : -2.0f);
        }
        // The last pair repeats point 0.
        EXPECT_EQ(Vertices(mesh)[8].m_Position, Vertices(mesh)[0].m_Position);
    }
    // The outline's corner (0, 0) on the wall, its corner normal pointing out of the square.
    const NormalMappedVertex& wall = Vertices(meshes[2])[0];
    EXPECT_EQ(wall.m_Position, CVector3(0, 0, -2));
    EXPECT_NEAR(wall.m_Normal.x, -std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(wall.m_Normal.y, -std::sqrt(0.5f), 1e-6f);
    // The back bevel's rim, inset by a tenth.
    const NormalMappedVertex& back = Vertices(meshes[3])[1];
    EXPECT_NEAR(back.m_Position.x, 0.1f, 1e-6f);
    EXPECT_NEAR(back.m_Position.y, 0.1f, 1e-6f);
    EXPECT_EQ(back.m_Normal, CVector3(0, 0, 1));

    // The two screen quads after the shapes' meshes.
    const StaticMeshHandle* quad = meshes[4];
    EXPECT_EQ(quad, level.m_BackdropQuad);
    EXPECT_EQ(meshes[5], level.m_BlurQuad);
    // The quads use the smaller vertex type; the size check belongs to this cast.
    const auto* q = reinterpret_cast<const TexturedVertex*>(quad->VertexPointer());
    EXPECT_EQ(quad->GetVertexSize(), 20u);
    // Vertex 2 is the lower right corner. v grows downwards while y grows upwards, so y = -1 goes
    // with v = 1.
    EXPECT_EQ(q[2].x, 1.0f);
    EXPECT_EQ(q[2].y, -1.0f);
    EXPECT_EQ(q[2].v, 1.0f);
    const auto* b = reinterpret_cast<const TexturedVertex*>(level.m_BlurQuad->VertexPointer());
    EXPECT_EQ(b[0].v, 0.0f);
    // The lower edge stops at 0.75, so the blur quad shows the upper three quarters of its texture
    // over the whole height.
    EXPECT_EQ(b[2].v, 0.75f);
    EXPECT_EQ(b[3].v, 0.75f);
    EXPECT_EQ(b[3].x, -1.0f);
}

TEST_F(LevelLoadTest, MeshCountsAndTexturesFollowTheShapes)
{
    LevelSpec spec;
    spec.shapes = {
        // A convex piece of five corners.
        { { { 0, 0 }, { -1, 5 }, { 4, 8 }, { 9, 5 }, { 8, 0 } }, MaterialNormal },
        { Square(20, 0, 10), MaterialSmooth },
        { Square(40, 0, 10), MaterialHurt },
        { Square(60, 0, 10), MaterialDeath },
        { Square(80, 0, 10), MaterialDrop },
        { Square(100, 0, 10), MaterialNormal, 0 },
        { Square(120, 0, 10), MaterialSlick },
        // A 10 x 5 rectangle of perimeter 30 in the hurt textures: floor(-30 / 30) = -1 repeat; in stone
        // floor(-1.5) = -2.
        { { { 0, 20 }, { 0, 25 }, { 10, 25 }, { 10, 20 } }, MaterialNormal },
    };
    WriteLevel("kinds.lvl", spec);
    CLevel level;
    InitLevel(level);
    level.LoadLevel(u"kinds.lvl");

    // Drop and invisible shapes get no mesh; every other shape four.
    const auto& meshes = level.m_StaticMesh.GetHandles();
    // Of the eight shapes, drop and invisible fall out, leaving 6 * 4 = 24 meshes and the two
    // quads. A shape without meshes leaves no gap, so the meshes of the slick square start at 16
    // and not at 24.
    ASSERT_EQ(meshes.Count(), 6u * 4u + 2u);
    EXPECT_EQ(level.m_ChunkQueue.GetRenderables().Count(), 24u);

    const StaticMeshHandle* pentagon = meshes[0];
    // Five corners: a fan of 3 triangles with 9 indices, and strips of (5 + 1) * 2 = 12 vertices
    // with 10 triangles.
    EXPECT_EQ(pentagon->GetIndexCount(), 9u);
    EXPECT_EQ(ChunkOf(level, pentagon)->GetPrimitiveCount(), 3u);
    EXPECT_EQ(meshes[1]->GetVertexCount(), 12u);
    EXPECT_EQ(ChunkOf(level, meshes[1])->GetPrimitiveCount(), 10u);

    // firstMesh is the front face of a shape; its three strips follow. Death shares the look of
    // hurt and slick that of plain stone, so these materials cannot be told apart by texture. The
    // front depth goes with the look.
    const struct {
        uint32_t firstMesh;
        CTexture* albedo;
        CTexture* normal;
        float frontZ;
    } looks[] = {
        { 0, &level.m_StoneAlbedo, &level.m_StonesNormal, -2.5f },
        { 4, &level.m_SmoothAlbedo, &level.m_SmoothNormal, -2.0f },
        { 8, &level.m_HurtAlbedo, &level.m_HurtNormal, -2.3f },
        { 12, &level.m_HurtAlbedo, &level.m_HurtNormal, -2.3f },
        { 16, &level.m_StoneAlbedo, &level.m_StonesNormal, -2.5f },
    };
    for (const auto& look : looks) {
        for (uint32_t m = 0; m < 4; ++m) {
            // Looked up by mesh because the queue is sorted by texture and does not follow the
            // order of the meshes.
            CMeshChunk* chunk = ChunkOf(level, meshes[look.firstMesh + m]);
            ASSERT_NE(chunk, nullptr);
            EXPECT_EQ(chunk->GetTexture0(), look.albedo) << "mesh " << look.firstMesh + m;
            EXPECT_EQ(chunk->GetTexture1(), look.normal);
        }
        EXPECT_FLOAT_EQ(Vertices(meshes[look.firstMesh])[0].m_Position.z, look.frontZ);
    }
    // The rectangle of perimeter 30: u ends at -2 after the full circuit.
    const StaticMeshHandle* wall = meshes[20 + 2];
    EXPECT_NEAR(Vertices(wall)[8].m_U, -2.0f, 1e-5f);
    // Vertex 2 is the outer vertex of the second corner, after the first side of 5 units: 5 / 30
    // of the way to -2, about -0.33.
    EXPECT_NEAR(Vertices(wall)[2].m_U, -5.0f * 2.0f / 30.0f, 1e-5f);

    // Chunks of one texture pair are neighbours in the queue.
    const auto& chunks = level.m_ChunkQueue.GetRenderables();
    // If a later chunk j has the textures of chunk i - 1, then chunk i must have them too. A queue
    // of pairs A, A, B, A fails at i = 2 and j = 3. The stone shapes are the first and the last
    // two of the list, so an unsorted queue would fail.
    for (uint32_t i = 1; i < chunks.Count(); ++i)
        for (uint32_t j = i + 1; j < chunks.Count(); ++j) {
            const bool samePair = chunks[j]->GetTexture0() == chunks[i - 1]->GetTexture0()
                && chunks[j]->GetTexture1() == chunks[i - 1]->GetTexture1();
            const bool nextIsSame = chunks[i]->GetTexture0() == chunks[i - 1]->GetTexture0()
                && chunks[i]->GetTexture1() == chunks[i - 1]->GetTexture1();
            EXPECT_TRUE(!samePair || nextIsSame) << "chunk " << j << " is apart from its group";
        }
}

TEST_F(LevelLoadTest, ACornerSharperThanTheMitreLimitIsInsetByFive)
{
    // A thin spike: its tip turns by far more than 157 degrees.
    WriteLevel("spike.lvl", { .shapes = { { { { 0, 0 }, { 0.5f, 40 }, { 1, 0 } }, MaterialNormal } } });
    CLevel level;
    InitLevel(level);
    level.LoadLevel(u"spike.lvl");
    const CShape& shape = level.m_Shapes[0];
    uint32_t tip = shape.FindPoint({ 0.5f, 40 });
    // The front face keeps the order of the outline, so the index of a point is also the index of
    // its vertex. The check stops the test before a point that was not found is used as an index.
    ASSERT_LT(tip, 3u);
    const NormalMappedVertex& f = Vertices(level.m_StaticMesh.GetHandles()[0])[tip];
    EXPECT_NEAR(f.m_Position.x, 0.5f, 1e-5f);
    // The full mitre would move the tip by about 80 units, twice the length of the spike and out
    // through its base. The limited corner moves 5 along its axis instead, from y = 40 to 35.
    EXPECT_NEAR(f.m_Position.y, 35.0f, 1e-4f);
}

// Hand-made shape records: pieces of fewer than three corners, pieces without points, outlines of length 0.
std::vector<uint8_t> LevelWithRawShape(const std::vector<CVector2>& points, const std::vector<std::vector<uint16_t>>& pieces,
                                       uint16_t kind = 0)
{
    // Writes the bytes by hand so that records can hold what a proper outline would not give. The
    // order is start point, bounds, season and a count of one shape; then the shape's header,
    // points and pieces; and last the empty lists.
    Bytes b;
    b.Float(0).Float(0).Float(-50).Float(50).Float(50).Float(-50).Byte(0).Int32(1);
    b.UInt16(1).UInt16(kind).UInt16(uint16_t(points.size()));
    for (const CVector2& p : points) {
        // The normals are fixed unit vectors and do not fit the outline. The tests that use them
        // check counts, indices and u, which do not depend on them.
        CShapePoint point(p);
        point.m_CornerNormal = { 0, 1 };
        point.m_NormalIn = { 0, 1 };
        point.m_NormalOut = { 1, 0 };
        // The point is written as its memory image, so a change to the layout of CShapePoint
        // changes the file format as well.
        b.Raw(&point, sizeof point);
    }
    b.UInt16(uint16_t(pieces.size()));
    for (const auto& piece : pieces) {
        b.UInt16(uint16_t(piece.size()));
        for (uint16_t index : piece)
            b.UInt16(index);
    }
    // Two counts of zero close the file: no props and no objects. Without them the file would be
    // too short and the load would be refused.
    b.Int32(0).Int32(0);
    return b.Get();
}

TEST_F(LevelLoadTest, DegeneratePiecesAndOutlinesGiveSafeMeshes)
{
    // One level object takes all four files in turn, so each load also has to clear what the one
    // before left.
    CLevel level;
    InitLevel(level);

    // Pieces of one and two corners add no triangles; indices at or past the point count are reduced; a
    // piece without corners is dropped.
    WriteLevelFileBytes("small.lvl",
                        LevelWithRawShape({ { 0, 0 }, { 0, 4 }, { 4, 4 } }, { { 1 }, {}, { 0, 2 }, { 0, 4, 0xFFFF } }));
    level.LoadLevel(u"small.lvl");
    const StaticMeshHandle* front = level.m_StaticMesh.GetHandles()[0];
    // Only the last piece has three corners. With 3 points its indices are taken modulo 3: 4
    // becomes 1, and 0xFFFF = 65535 = 3 * 21845 becomes 0, giving the flat triangle 0, 1, 0.
    EXPECT_EQ(front->GetIndexCount(), 3u);
    EXPECT_EQ(ChunkOf(level, front)->GetPrimitiveCount(), 1u);
    const uint32_t* indices = front->IndexPointer();
    EXPECT_EQ(std::vector<uint32_t>(indices, indices + 3), (std::vector<uint32_t> { 0, 1, 0 }));
    ASSERT_EQ(level.m_World.GetStaticBodies().Count(), 1u);
    // The piece without corners is gone; the other three give two collision shapes each, even
    // those too small for a triangle.
    EXPECT_EQ(level.m_World.GetStaticBodies()[0]->GetShapes().Count(), 6u);

    // A shape stored without pieces: the outline's strips, a front face without triangles, and a body
    // without collision shapes.
    WriteLevelFileBytes("nopieces.lvl", LevelWithRawShape({ { 0, 0 }, { 0, 4 }, { 4, 4 } }, {}));
    level.LoadLevel(u"nopieces.lvl");
    ASSERT_EQ(level.m_StaticMesh.GetHandles().Count(), 6u);
    // The front face keeps its place in the list although it draws nothing, so the strips stay at
    // the offsets 1 to 3.
    EXPECT_EQ(level.m_StaticMesh.GetHandles()[0]->GetIndexCount(), 0u);
    EXPECT_EQ(ChunkOf(level, level.m_StaticMesh.GetHandles()[0])->GetPrimitiveCount(), 0u);
    EXPECT_EQ(level.m_World.GetStaticBodies()[0]->GetShapes().Count(), 0u);

    // No points (its pieces are dropped): a body, but no meshes.
    WriteLevelFileBytes("nopoints.lvl", LevelWithRawShape({}, { { 0, 1, 2 } }));
    level.LoadLevel(u"nopoints.lvl");
    // Just the two screen quads are left.
    EXPECT_EQ(level.m_StaticMesh.GetHandles().Count(), 2u);
    EXPECT_EQ(level.m_ChunkQueue.GetRenderables().Count(), 0u);
    EXPECT_EQ(level.m_World.GetStaticBodies().Count(), 1u);

    // An outline of length 0: u stays 0.
    WriteLevelFileBytes("point.lvl", LevelWithRawShape({ { 3, 3 }, { 3, 3 }, { 3, 3 } }, { { 0, 1, 2 } }));
    level.LoadLevel(u"point.lvl");
    // Dividing by the length 0 would give a u that is not a number. Such a value equals nothing,
    // not even itself, so the comparison below would catch it.
    const StaticMeshHandle* wall = level.m_StaticMesh.GetHandles()[2];
    for (uint32_t i = 0; i < wall->GetVertexCount(); ++i)
        EXPECT_EQ(Vertices(wall)[i].m_U, 0.0f);
}

// ---- Reset ----

TEST_F(LevelLoadTest, ResetEmptiesTheLevelAndALoadReadsTheFileAfresh)
{
    host::ScopedFakeClock clock(1234);
    LevelSpec spec;
    spec.shapes = { { Square(0, 0, 10), MaterialNormal }, { Square(20, 0, 10), MaterialHurt } };
    spec.props = { { u"rock.tarvikprop", { 0, 0, 0 }, 0 } };
    spec.objects = { { LevelObjectStaticFlies, { 1, 1 } } };
    WriteLevel("full.lvl", spec);
    CLevel level;
    InitLevel(level);
    level.LoadLevel(u"full.lvl");
    // The second load of the same file must replace the first; the counts below would double if it
    // added to it.
    level.LoadLevel(u"full.lvl");
    EXPECT_EQ(level.m_Shapes.Count(), 2u);
    EXPECT_EQ(level.m_World.GetStaticBodies().Count(), 2u);
    // Two visible shapes with four chunks each.
    EXPECT_EQ(level.m_ChunkQueue.GetRenderables().Count(), 8u);
    EXPECT_EQ(level.m_PropQueue.GetRenderables().Count(), 1u);
    EXPECT_EQ(level.m_Flies.Count(), 1u);

    // These states are set by hand because a fresh load does not produce them; the reset has to
    // clear them by itself.
    level.m_WireSlots[1].m_State = WIRE_ATTACHED;
    level.m_PlayState = PlayStateComplete;
    // The time moves on between load and reset, so the leap time below can only match if the reset
    // itself reads the clock.
    clock.Set(4321);
    level.Reset();
    EXPECT_EQ(level.m_World.GetStaticBodies().Count(), 0u);
    EXPECT_EQ(level.m_World.GetDynamicBodies().Count(), 0u);
    EXPECT_EQ(level.m_World.GetForceGenerators().Count(), 0u);
    EXPECT_EQ(level.m_Creature, nullptr);
    EXPECT_EQ(level.m_Shapes.Count(), 0u);
    EXPECT_EQ(level.m_ChunkQueue.GetRenderables().Count(), 0u);
    EXPECT_EQ(level.m_PropQueue.GetRenderables().Count(), 0u);
    EXPECT_EQ(level.m_StaticMesh.GetHandles().Count(), 0u);
    EXPECT_EQ(level.m_Flies.Count(), 0u);
    EXPECT_EQ(level.m_LevelName, nullptr);
    // The fade-in starts with a load, so an emptied level is simply in play.
    EXPECT_EQ(level.m_PlayState, PlayStatePlaying);
    for (const WireSlot& slot : level.m_WireSlots)
        EXPECT_EQ(slot.m_State, WIRE_NONE);
    EXPECT_EQ(level.m_NextLeapTime, 4321u);
    // Kept until the next load.
    EXPECT_EQ(level.m_FliesTotal, 1);
    EXPECT_EQ(level.m_Fade, 1000.0f);
}

TEST_F(LevelLoadTest, ReleasingLeavesNoDeviceObjectBehind)
{
    WriteLevel("square.lvl", { .shapes = { { Square(0, 0, 10), MaterialNormal } } });
    {
        // The inner scope makes the level's destructor run before the tear-down counts.
        CLevel level;
        InitLevel(level);
        level.LoadLevel(u"square.lvl");
        ASSERT_NE(level.m_Font, nullptr);
        level.ReleaseResources();
        EXPECT_EQ(level.m_Font, nullptr);
        // The second call finds everything released already and must do nothing; the destructor
        // then runs on the same released object.
        level.ReleaseResources();
    }
    // The fixture's tear-down counts the device objects left.
}

// ---- Failures ----

TEST_F(LevelLoadTest, LoadFailuresAreThrownAsTheirTexts)
{
    CLevel level;
    InitLevel(level);
    WriteLevelFileBytes("empty.lvl", {});
    // A file without bytes has a text of its own, apart from that of a file that cannot be opened
    // or is cut short.
    EXPECT_EQ(ThrownText([&] { level.LoadLevel(u"empty.lvl"); }), u"Empy level");
    EXPECT_EQ(ThrownText([&] { level.LoadLevel(u"missing.lvl"); }), u"File problem");
    EXPECT_EQ(level.m_LevelName, nullptr) << "a failed load leaves no level";

    // Names that would leave "levels/" are refused, even where such a file exists.
    WriteLevel("../outside.lvl", {});
    // The folder is needed for the nested level below, which shows that a slash in a name is
    // allowed as long as the path stays inside.
    std::filesystem::create_directories("levels/sub");
    WriteLevel("sub/inner.lvl", {});
    // The names cover steps upwards with both kinds of slash, an absolute path, a drive prefix,
    // Windows device names with and without extension, and the empty name. U+022F has the low byte
    // 0x2F, which is a slash, so a check made before the name is narrowed to bytes would miss it.
    for (const char16_t* name : { u"../outside.lvl", u"sub/../../outside.lvl", u"..\\outside.lvl", u"/etc/passwd",
                                  u"C:outside.lvl", u"CON", u"nul.lvl", u"\u022F..\u022Foutside.lvl", u"" })
        EXPECT_EQ(ThrownText([&] { level.LoadLevel(name); }), u"File problem") << testsupport::Utf8(name);
    level.LoadLevel(u"sub/inner.lvl");
    EXPECT_EQ(Name(level.m_LevelName), u"sub/inner.lvl");
}

TEST_F(LevelLoadTest, ADamagedLevelFileIsRefusedAtEveryLength)
{
    // The level has a shape, a prop and objects, so that the cuts fall into each section of the
    // file.
    LevelSpec spec;
    spec.shapes = { { { { 0, 0 }, { 0, 2 }, { 1, 2 }, { 1, 1 }, { 2, 1 }, { 2, 0 } }, MaterialHurt } };
    spec.props = { { u"rock.tarvikprop", { 1, 2, 3 }, 0.5f } };
    spec.objects = { { LevelObjectExit, { 1, 1 } }, { LevelObjectMovingFlies, { 2, 2 } } };
    const std::vector<uint8_t> full = LevelBytes(spec);
    CLevel level;
    InitLevel(level);
    // Starts at 1 because the empty file has a different text. Even a cut between two records must
    // fail, since the counts read before it promise more data.
    for (size_t length = 1; length < full.size(); ++length) {
        WriteLevelFileBytes("cut.lvl", std::vector<uint8_t>(full.begin(), full.begin() + long(length)));
        EXPECT_EQ(ThrownText([&] { level.LoadLevel(u"cut.lvl"); }), u"File problem") << "length " << length;
        // The bodies are added after the whole file is read, or removed again on failure; either
        // way a refused file leaves no creature in the world.
        EXPECT_EQ(level.m_World.GetDynamicBodies().Count(), 0u);
    }
    // The same object then loads the complete bytes, so the many failures before have left nothing
    // that hinders a good load.
    WriteLevelFileBytes("cut.lvl", full);
    level.LoadLevel(u"cut.lvl");
    EXPECT_EQ(level.m_Shapes.Count(), 1u);

    // Counts far beyond the file.
    Bytes huge;
    // The shape count of -1 is 4294967295 when read without a sign. It has to be refused before
    // memory is reserved or a loop runs by it.
    huge.Float(0).Float(0).Float(-50).Float(50).Float(50).Float(-50).Byte(0).Int32(-1);
    WriteLevelFileBytes("huge.lvl", huge.Get());
    EXPECT_EQ(ThrownText([&] { level.LoadLevel(u"huge.lvl"); }), u"File problem");
    // A prop name that leaves "data/".
    WriteLevel("escape.lvl", { .props = { { u"../levels/list", { 0, 0, 0 }, 0 } } });
    EXPECT_EQ(ThrownText([&] { level.LoadLevel(u"escape.lvl"); }), u"File problem");
}

TEST_F(LevelLoadTest, ListFailuresAreThrownAsTheirTexts)
{
    {
        // Removed before InitLevel, which opens the list. The level then goes out of scope half
        // set up, and its destructor has to cope with that.
        std::filesystem::remove("levels/list");
        CLevel level;
        EXPECT_EQ(ThrownText([&] { InitLevel(level); }), u"File problem");
    }
    WriteList("../outside.lvl\r\nmissing.lvl\r\n[end]\r\n");
    WriteLevel("../outside.lvl", {});
    CLevel level;
    // This call succeeds: the names in the list are not checked when the list is read, but when
    // NextLevel loads one of them.
    InitLevel(level);
    // The first name is refused although its file exists, so the failure comes from the name.
    EXPECT_EQ(ThrownText([&] { level.NextLevel(); }), u"File problem");
}

TEST_F(LevelLoadTest, InitFailuresNameTheirResource)
{
    std::filesystem::remove("data/health.png");
    {
        CLevel level;
        const std::u16string text = ThrownText([&] { InitLevel(level); });
        // Searching backwards from position 0 can only match at the start, so this is a test for a
        // prefix. The rest of the text is left open.
        EXPECT_EQ(text.rfind(u"Texture could not be created: ", 0), 0u) << testsupport::Utf8(text);
    }
    // Put back so that the next part fails at the shader and not again at this texture.
    testsupport::WriteFileBytes("data/health.png", ImageBytes("png"));
    std::filesystem::remove("BlurShader.txt");
    {
        CLevel level;
        // A missing shader file is reported with the same text as one that does not compile.
        EXPECT_EQ(ThrownText([&] { InitLevel(level); }), u"Creating shader from file failed at compilation.");
    }
}

} // namespace
