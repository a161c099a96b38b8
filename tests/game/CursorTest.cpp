/*
 * Runs the cursor against the recording device and inspects the quad, the draw calls and the
 * transforms it leaves there. A test moves the cursor by writing to m_Stream and calling Update,
 * then reads the position back. SetUp and TearDown compare live-object counts around each test, so
 * a cursor has to be gone before TearDown, which a local in the test body is.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "game/Cursor.h"
#include "host/graphics/recording/Recording.h"
#include "platform/Window.h"
#include "render/DynamicVertexBuffer.h"
#include "TestSupport.h"

using namespace host;
namespace rec = host::recording;

namespace {

class CursorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rec::ResetControls();
        // Taken before the device exists, so that the comparison in TearDown covers the device
        // too.
        m_Live = rec::LiveObjects();
        // The device manager takes the program's own window description.
        CWindowDesc desc(nullptr);
        desc.SetSize(1024, 768);
        desc.SetStartupFlag(true);
        m_Manager.Create(desc);
        // Has to follow Create, which makes the device that LastDevice returns.
        m_Rec = rec::LastDevice();
        ASSERT_EQ(m_Rec->Parameters().Windowed, FALSE);
        m_Rec->ForgetLog();
    }
    void TearDown() override
    {
        m_Manager.Release();
        EXPECT_EQ(rec::LiveObjects(), m_Live);
    }

    // The game's cursor: one 32 x 32 cell anchored at its centre, clamped to the screen.
    void InitAsTheGame(CCursor& cursor)
    {
        cursor.Init(&m_Manager, &m_Stream, CVector2(0.4f, 1.07f), CVector4(0, 0, 1024, 768), 0.1f, CVector2(1, 1),
                    CVector2(32, 32), CVector2(0.5f, 0.5f), CPoint2i(1, 1));
    }

    CD3DManager m_Manager;
    rec::Device* m_Rec = nullptr;
    MouseState m_Stream;
    int m_Live = 0;
};

TEST_F(CursorTest, DrawPutsTheCellCentredOnThePosition)
{
    CCursor cursor;
    InitAsTheGame(cursor);
    EXPECT_EQ(cursor.GetCell(), CPoint2i(0, 0));
    EXPECT_EQ(cursor.GetDimension(), CPoint2i(1, 1));
    TexturedVertex quad[4];
    const auto bytes = rec::BufferBytes(cursor.GetQuads().GetBuffer());
    // The copy below reads sizeof quad bytes, so a buffer of another size must end the test first.
    ASSERT_EQ(bytes.size(), sizeof quad);
    std::memcpy(quad, bytes.data(), sizeof quad);
    // Half of the 32-pixel cell lies on each side of the anchor: 0.5 * 32 = 16.
    EXPECT_EQ(quad[0].x, -16.0f);
    EXPECT_EQ(quad[0].y, -16.0f);
    EXPECT_EQ(quad[2].x, 16.0f);
    EXPECT_EQ(quad[2].y, 16.0f);

    m_Manager.GetDevice()->BeginScene();
    cursor.Draw(&m_Manager); // at (0, 0): three quarters off the screen
    m_Stream.m_X = 100000;   // far beyond the bottom right corner
    m_Stream.m_Y = 100000;
    cursor.Update();
    // The clamp includes the far edge: the position stops at 1024 and 768, not one pixel before.
    EXPECT_EQ(cursor.GetPosition(), CVector2(1024, 768));
    cursor.Draw(&m_Manager);
    m_Manager.GetDevice()->EndScene();

    const auto& draws = m_Rec->Draws();
    ASSERT_EQ(draws.size(), 2u);
    for (const rec::DrawRecord& d : draws) {
        EXPECT_EQ(d.type, D3DPT_TRIANGLEFAN);
        EXPECT_EQ(d.start, 0u);
        EXPECT_EQ(d.primitiveCount, 2u);
    }
    // The position travels in the translation row of the world matrix. Each record holds the state
    // of its own draw, so the first still shows 0 after the second has moved to 1024.
    EXPECT_EQ(draws[0].state.world.m[3][0], 0.0f);
    EXPECT_EQ(draws[1].state.world.m[3][0], 1024.0f);
    EXPECT_EQ(draws[1].state.world.m[3][1], 768.0f);
    EXPECT_EQ(draws[1].state.world.m[3][2], 0.0f);
    // The world transform stays the cursor's translation.
    EXPECT_EQ(m_Rec->State().world.m[3][0], 1024.0f);
    EXPECT_EQ(m_Rec->State().world.m[0][0], 1.0f);
    EXPECT_TRUE(m_Rec->Faults().empty());
}

TEST_F(CursorTest, InitKeepsThePosition)
{
    CCursor cursor;
    InitAsTheGame(cursor);
    m_Stream.m_X = 10;
    cursor.Update();
    const CVector2 moved = cursor.GetPosition();
    EXPECT_GT(moved.x, 0.0f);
    // The same arguments again: the cell goes back to its start, but the position must not.
    InitAsTheGame(cursor);
    EXPECT_EQ(cursor.GetPosition(), moved);
    EXPECT_EQ(cursor.GetCell(), CPoint2i(0, 0));
}

} // namespace
