// Play driven the way the game drives it: scripted keys and mouse events enter the window's event queue,
// the keyboard and the mouse device read them, the mouse manager hands them to the cursor, and the frame
// of play reads the key states and the cursor's position and buttons.
#include "PlayFixture.h"

#include "platform/MouseManager.h"
#include "platform_input/InputFixture.h"
#include "render/RenderTestSupport.h"

using namespace playtest;

namespace {

class LevelInputTest : public InputFixture {
protected:
    void SetUp() override
    {
        InputFixture::SetUp();
        m_OldPath = std::filesystem::current_path();
        std::filesystem::current_path(m_Dir.Path());
        WriteLevelData();
        host::recording::ResetControls();
        m_Manager.Create(rendertest::FakeWindowDesc {});
        m_Keyboard.Init(m_Desc);
        m_Mouse.Init(m_Desc);
        m_Mice = std::make_unique<CMouseManager>(1, &m_Mouse);
        m_Cursor.Init(&m_Manager, m_Mice->GetStream(0), CVector2(0.4f, 1.07f), CVector4(0, 0, 1024, 768), 0.1f,
                      CVector2(1, 1), CVector2(32, 32), CVector2(0.5f, 0.5f), CPoint2i(1, 1));
        m_Cursor.Place(512, 384);
        SeedRandom(7);
    }
    void TearDown() override
    {
        m_Rig.reset();
        m_Cursor.GetQuads().Release();
        m_Mice.reset();
        m_Manager.Release();
        std::filesystem::current_path(m_OldPath);
        InputFixture::TearDown();
    }

    // One turn of the game's loop: messages, mouse device into the streams, keyboard, cursor, play.
    void GameFrame(uint32_t ms = 16)
    {
        m_Window.Pump();
        m_Mouse.Update();
        m_Mice->Update();
        m_Keyboard.Update();
        m_Cursor.Update();
        m_Rig->Play(ms);
    }
    void GameFrames(int n)
    {
        for (int i = 0; i < n; ++i)
            GameFrame();
    }

    testsupport::TempDir m_Dir;
    std::filesystem::path m_OldPath;
    host::ScopedFakeClock m_Clock { 100000 };
    CD3DManager m_Manager;
    std::unique_ptr<CMouseManager> m_Mice;
    PlacedCursor m_Cursor;
    std::unique_ptr<PlayRig> m_Rig;
};

TEST_F(LevelInputTest, KeysWalkAndTheMouseFiresAndTakesBackAWire)
{
    LevelSpec spec;
    spec.blocks = { Floor(), Block { -20.0f, 20.0f, 20.0f, 23.0f, 0 } };
    WriteLevel("a.lvl", spec);
    WriteLevelList({ "a.lvl" });
    m_Rig = std::make_unique<PlayRig>(&m_Manager, &m_Clock, m_Keyboard.GetKeyStates(), &m_Cursor);
    CLevel& level = m_Rig->Level();
    level.LoadLevel(u"a.lvl");
    GameFrames(60);
    ASSERT_EQ(level.m_PlayState, PlayStatePlaying);

    // 'D' held walks to the right.
    const float x0 = level.m_Creature->m_Position.x;
    ASSERT_TRUE(host::script::KeyDown(kKeyD));
    GameFrames(40);
    ASSERT_TRUE(host::script::KeyUp(kKeyD));
    GameFrames(60);
    EXPECT_GT(level.m_Creature->m_Position.x, x0 + 3.0f);
    EXPECT_EQ(level.m_Facing, 1.0f);

    // The mouse straight up from the centre aims up; the left button fires, and the wire sticks.
    host::script::MouseMove(0, -300);
    GameFrame();
    EXPECT_NEAR(m_Cursor.GetPosition().x, 512.0f, 0.01f);
    EXPECT_LT(m_Cursor.GetPosition().y, 384.0f);
    EXPECT_NEAR(level.m_Aim.y, 1.0f, 1e-6f);
    host::script::MouseButton(0, true);
    GameFrame();
    const WireSlot& slot = level.m_WireSlots[0];
    EXPECT_EQ(slot.m_State, WIRE_FLYING);
    for (int i = 0; i < 30 && slot.m_State != WIRE_ATTACHED; ++i)
        GameFrame();
    EXPECT_EQ(slot.m_State, WIRE_ATTACHED);
    EXPECT_EQ(level.m_WireSlots[1].m_State, WIRE_NONE) << "the right button's slot";

    // Letting go takes it back.
    host::script::MouseButton(0, false);
    GameFrames(2);
    EXPECT_EQ(slot.m_State, WIRE_NONE);
    EXPECT_EQ(level.m_World.GetConstraints().Count(), 0u);

    // The right button has its own wire.
    m_Clock.Advance(500);
    host::script::MouseButton(1, true);
    GameFrame();
    EXPECT_EQ(level.m_WireSlots[1].m_State, WIRE_FLYING);
    host::script::MouseButton(1, false);
    GameFrames(2);
}

} // namespace
