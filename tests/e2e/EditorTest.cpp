// The editor round trip on the display: "Edit Level" opens Sandbox.lvl, a new shape (a wall right of the
// starting point) is drawn with the mouse and saved, "Main menu" leads back, and "Play Level" plays the
// changed level: the wall is a body of the level's physics that stops the creature walking into it.
// Screenshots: editor.png, editor-shape.png, play-edited.png.
#include "E2ESupport.h"

#include <cmath>

#include "host/window/DirectInput.h"

using namespace e2e;

namespace {

// The screen point over a world point with the editor's camera (the inverse of its ScreenToWorld).
CVector2 EditorScreenPoint(CLevelEditor& editor, const CVector2& world)
{
    const CVector3& camera = editor.GetCamera();
    const float scale = camera.z / 384.0f * 0.615f;
    return CVector2(512.0f + (world.x - camera.x) / scale, 384.0f - (world.y - camera.y) / scale);
}

TEST(Editor, ShapeDrawnAndSavedIsPlayedAsABody)
{
    DisplayFolder folder;
    const auto before = testsupport::ReadFileBytes("levels/Sandbox.lvl");
    ASSERT_FALSE(before.empty());
    // A wall standing on the floor right of the starting point (0, 3).
    const CVector2 wall[4] = { { 8, 0 }, { 8, 15 }, { 14, 15 }, { 14, 0 } };
    uint32_t shapesBefore = 0;
    bool played = false;

    Script script;
    script.Tap(host::DIK_GRAVE).Wait(1);
    ClickChild(script, u"Main Menu", 1);
    ClickLevelRow(script, u"Sandbox.lvl");
    ClickChild(script, u"Choose Level", 0);
    script.Wait(2).Do([&shapesBefore](Turn& t) {
        ASSERT_EQ(t.game.GetScreenState(), ScreenEditor);
        ASSERT_NE(t.game.GetEditor().GetLevelName(), nullptr);
        EXPECT_EQ(std::u16string(t.game.GetEditor().GetLevelName()), u"Sandbox.lvl");
        shapesBefore = t.game.GetEditor().GetShapes().Count();
        SavePng("editor.png", ReadScreen(t.d3d));
    });
    // "Edit shapes", then "Create new shape" in the window it opens.
    ClickAt(script, [](Turn& t) { return CentreOfChild(t.game.GetEditor().GetEditMenu(), 0); });
    ClickAt(script, [](Turn& t) { return CentreOfChild(t.game.GetEditor().GetBrushesWindow(), 0); });
    script.Do([](Turn& t) { EXPECT_EQ(t.game.GetEditor().GetMode(), EditDrawShape); });
    for (const CVector2& corner : wall)
        ClickAt(script, [corner](Turn& t) {
            const CVector2 p = EditorScreenPoint(t.game.GetEditor(), corner);
            EXPECT_GT(p.x, 350.0f);
            EXPECT_LT(p.x, 1000.0f);
            EXPECT_GT(p.y, 20.0f);
            EXPECT_LT(p.y, 740.0f);
            return p;
        });
    // A right click ends the outline.
    script.Click(1).Wait(1).Do([&shapesBefore, &wall](Turn& t) {
        CLevelEditor& editor = t.game.GetEditor();
        // The finished wall and the next shape begun for drawing.
        ASSERT_EQ(editor.GetShapes().Count(), shapesBefore + 2);
        const CShape* shape = editor.GetShapes()[shapesBefore];
        ASSERT_EQ(shape->PointCount(), 4u);
        for (uint32_t i = 0; i < 4; ++i) {
            const CVector2 p = shape->m_Points[i].m_Position;
            bool near = false;
            for (const CVector2& corner : wall)
                near = near || (std::fabs(p.x - corner.x) < 0.5f && std::fabs(p.y - corner.y) < 0.5f);
            EXPECT_TRUE(near) << "point (" << p.x << ", " << p.y << ")";
        }
        SavePng("editor-shape.png", ReadScreen(t.d3d));
    });
    // "Save level", then "Main menu".
    ClickAt(script, [](Turn& t) { return CentreOfChild(t.game.GetEditor().GetEditMenu(), 10); });
    script.Do([&before](Turn& t) {
        EXPECT_NE(testsupport::ReadFileBytes("levels/Sandbox.lvl"), before) << "the level file was not written";
    });
    ClickAt(script, [](Turn& t) { return CentreOfChild(t.game.GetEditor().GetEditMenu(), 11); });
    script.Do([](Turn& t) { EXPECT_EQ(t.game.GetScreenState(), ScreenMainMenu); });
    // "Play Level" with the changed level.
    ClickChild(script, u"Main Menu", 0);
    ClickLevelRow(script, u"Sandbox.lvl");
    ClickChild(script, u"Choose Level", 0);
    script.Do([&shapesBefore](Turn& t) {
        ASSERT_EQ(t.game.GetScreenState(), ScreenPlay);
        CLevel& level = t.game.GetLevel();
        EXPECT_EQ(level.m_Shapes.Count(), shapesBefore + 1);
        // One static body per shape; the wall's box holds its outline with the margin that boxes have.
        const auto& bodies = level.m_World.GetStaticBodies();
        EXPECT_EQ(bodies.Count(), level.m_Shapes.Count());
        int walls = 0;
        for (const CBody* body : bodies) {
            const CVector4& box = body->m_Box;
            if (box.x < 8 && box.x > 6 && box.z > 14 && box.z < 16 && box.y > 15 && box.y < 17 && box.w < 0 && box.w > -2)
                ++walls;
        }
        EXPECT_EQ(walls, 1);

    });
    // Walking right into it: the creature stops at the wall.
    script.Wait(40).KeyDown(host::DIK_D).Wait(180).Do([&played](Turn& t) {
        ASSERT_NE(t.game.GetLevel().m_Creature, nullptr);
        const CVector3& p = t.game.GetLevel().m_Creature->m_Position;
        EXPECT_GT(p.x, 2.0f) << "the creature walked";
        EXPECT_LT(p.x, 8.0f) << "the creature went through the wall";
        SavePng("play-edited.png", ReadScreen(t.d3d));
        played = true;
    });
    script.KeyUp(host::DIK_D).Tap(host::DIK_ESCAPE).Wait(1).Tap(host::DIK_ESCAPE).Wait(10);

    ProgramRun run;
    run.game = &script;
    EXPECT_EQ(run.Run(false), 0);
    EXPECT_TRUE(run.Boxes().empty()) << testsupport::Utf8(run.Boxes().front().text);
    EXPECT_TRUE(played);
}

} // namespace
