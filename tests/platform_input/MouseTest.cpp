/*
 * Follows mouse input from queued events to an on-screen cursor. Scripted events wait until
 * MouseFrame runs the device for one frame, which leaves movement, wheel and button states in its
 * MouseState. CMouseManager::Update hands that state to its streams and clears movement and wheel,
 * and CCursorController::Update consumes one stream. A frame must therefore run device, manager,
 * cursor in that order, and the device needs Init before its first frame.
 */
#include <cmath>
#include <string>
#include <vector>

#include "host/window/DirectInput.h"
#include "InputFixture.h"

using namespace host;
using testsupport::IsAssertionText;
using testsupport::ThrownText;

namespace {

// State is fetched anew at every call, so a check sees the latest frame. Slots 0 and 1 of m_Button
// follow the system's button swap and not the physical numbers.
class Mouse : public InputFixture {
protected:
    MouseState& State() { return *m_Mouse.GetState(); }
    ButtonState Primary() { return State().m_Button[0]; }
    ButtonState Secondary() { return State().m_Button[1]; }
};

// Events of one frame add up: x is 3 - 1 = 2, and the wheel is (1 - 2) * 120 = -120.
TEST_F(Mouse, MovementAndWheelOfOneFrame)
{
    m_Mouse.Init(m_Desc);
    script::MouseMove(3, 4);
    script::MouseMove(-1, 0);
    script::MouseWheel(1);
    script::MouseWheel(-2);
    MouseFrame();
    EXPECT_EQ(State().m_X, 2);
    EXPECT_EQ(State().m_Y, 4);
    EXPECT_EQ(State().m_Wheel, -120);
    // Movement starts again each frame; the wheel is left to the mouse manager.
    MouseFrame();
    EXPECT_EQ(State().m_X, 0);
    EXPECT_EQ(State().m_Y, 0);
    EXPECT_EQ(State().m_Wheel, -120);
}

// For the primary button the last event in the buffer wins. A quick click ends its frame as
// released, so code that waits for BUTTON_PRESSED doesn't see it.
TEST_F(Mouse, PrimaryPressAndReleaseInOneBufferSkipThePressedState)
{
    m_Mouse.Init(m_Desc);
    script::MouseButton(0, true);
    script::MouseButton(0, false);
    script::MouseMove(7, 0);
    MouseFrame();
    EXPECT_EQ(Primary(), BUTTON_RELEASED);
    EXPECT_EQ(State().m_X, 7); // reading went on after the primary button
    MouseFrame();
    EXPECT_EQ(Primary(), BUTTON_UP);

    script::MouseButton(0, true);
    MouseFrame();
    EXPECT_EQ(Primary(), BUTTON_PRESSED);
    MouseFrame();
    EXPECT_EQ(Primary(), BUTTON_HELD);
    script::MouseButton(0, false);
    MouseFrame();
    EXPECT_EQ(Primary(), BUTTON_RELEASED);
}

// An event of the secondary or middle button is the last one its frame reads. Press, release and
// movement need three frames, which keeps a quick click visible but delays the movement.
TEST_F(Mouse, SecondaryAndMiddleButtonsEndTheFramesReading)
{
    m_Mouse.Init(m_Desc);
    script::MouseButton(1, true);
    script::MouseButton(1, false);
    script::MouseMove(5, 0);
    MouseFrame();
    EXPECT_EQ(Secondary(), BUTTON_PRESSED);
    EXPECT_EQ(State().m_X, 0);
    MouseFrame();
    EXPECT_EQ(Secondary(), BUTTON_RELEASED);
    EXPECT_EQ(State().m_X, 0);
    MouseFrame();
    EXPECT_EQ(Secondary(), BUTTON_UP);
    EXPECT_EQ(State().m_X, 5);

    script::MouseButton(2, true);
    script::MouseButton(0, true);
    MouseFrame();
    EXPECT_EQ(State().m_Button[2], BUTTON_PRESSED);
    EXPECT_EQ(Primary(), BUTTON_UP);
    MouseFrame();
    EXPECT_EQ(State().m_Button[2], BUTTON_HELD);
    EXPECT_EQ(Primary(), BUTTON_PRESSED);
}

// The order of the events matters. Swapped, button 1 is primary and lets the reading go on to
// button 0; unswapped, button 1 would end the frame and button 0 would still be up.
TEST_F(Mouse, SwappedButtonsMakeTheRightButtonPrimary)
{
    SetSystemMetric(SM_SWAPBUTTON, 1);
    m_Mouse.Init(m_Desc);
    script::MouseButton(1, true);
    script::MouseButton(0, true);
    MouseFrame();
    EXPECT_EQ(Primary(), BUTTON_PRESSED);
    EXPECT_EQ(Secondary(), BUTTON_PRESSED);
}

TEST_F(Mouse, NoMovementIsLostOnASlowFrame)
{
    m_Mouse.Init(m_Desc);
    for (int i = 0; i < 400; ++i)
        script::MouseMove(1, 0);
    MouseFrame();
    EXPECT_EQ(State().m_X, 400);
}

// Movement still queued when the focus goes is dropped, and the first frame after its return
// reports none either. Fresh input counts from then on.
TEST_F(Mouse, ALostDeviceIsAcquiredAgainOnceTheWindowIsBack)
{
    m_Mouse.Init(m_Desc);
    script::MouseMove(1, 0);
    script::FocusWindow(m_Desc.GetWindowHandle(), false);
    MouseFrame();
    EXPECT_EQ(State().m_X, 0);
    script::MouseMove(1, 0); // not seen: the window is in the background
    script::FocusWindow(m_Desc.GetWindowHandle(), true);
    MouseFrame();
    EXPECT_EQ(State().m_X, 0);
    script::MouseMove(4, 0);
    MouseFrame();
    EXPECT_EQ(State().m_X, 4);
}

TEST_F(Mouse, UpdateWithoutInitThrows)
{
    const std::u16string text = u"Trying to acquire a mouse that does not excist.";
    EXPECT_EQ(ThrownText([&] { m_Mouse.Update(); }), text);
    EXPECT_EQ(ThrownText([&] { m_Mouse.Acquire(); }), text);
}

TEST_F(Mouse, EachFailingStepHasItsMessage)
{
    const std::vector<std::pair<HostCall, std::u16string>> steps = {
        { HostCall::DirectInput8Create, u"Creating DirectInput8 failed." },
        { HostCall::CreateDevice, u"Creating DirectInput8 Mouse failed." },
        { HostCall::SetDataFormat, u"Setting dataformat for DirectInput8 Mouse failed." },
        { HostCall::SetCooperativeLevel, u"Setting cooperative level for DirectInput8 Mouse failed." },
        { HostCall::CreateEventW, u"Creating event for DirectInput8 Mouse failed." },
        { HostCall::SetEventNotification, u"Setting notification for DirectInput8 Mouse failed." },
        { HostCall::SetProperty, u"Setting properties for DirectInput8 Mouse failed." },
    };
    for (const auto& [call, text] : steps) {
        {
            // The inner block ends the device and the forced failure before the count below, which
            // shows that an Init stopped halfway leaves no input object behind.
            CMouseDevice mouse;
            ScopedCallFailure fail(call);
            EXPECT_EQ(ThrownText([&] { mouse.Init(m_Desc); }), text);
        }
        EXPECT_EQ(LiveInputObjects(), 0);
    }
}

TEST_F(Mouse, ReleaseGivesTheDeviceBackBeforeDirectInput)
{
    m_Mouse.Init(m_Desc);
    std::vector<std::string> log;
    SetInputCallLog(&log);
    m_Mouse.Release();
    // The log is a local vector, so its address is withdrawn before it goes out of scope.
    SetInputCallLog(nullptr);
    EXPECT_EQ(log, (std::vector<std::string> { "Mouse.Unacquire", "Mouse.Release", "DirectInput8.Release" }));
    EXPECT_EQ(LiveInputObjects(), 0);
}

// Update zeroes the device's movement and wheel after passing them on, so the next Update can't
// count them twice.
TEST_F(Mouse, BothStreamsGetTheSameMouse)
{
    m_Mouse.Init(m_Desc);
    CMouseManager manager(2, &m_Mouse);
    script::MouseMove(3, -2);
    script::MouseWheel(1);
    script::MouseWheel(-2);
    script::MouseButton(0, true);
    MouseFrame();
    manager.Update();
    EXPECT_EQ(State().m_X, 0);
    EXPECT_EQ(State().m_Y, 0);
    EXPECT_EQ(State().m_Wheel, 0);
    for (uint32_t i = 0; i < 2; ++i) {
        const MouseState& s = *manager.GetStream(i);
        EXPECT_EQ(s.m_X, 3);
        EXPECT_EQ(s.m_Y, -2);
        EXPECT_EQ(s.m_Wheel, -120);
        EXPECT_EQ(s.m_Button[0], BUTTON_PRESSED);
    }
    // Stream 1 has no reader: its movement adds up, while buttons and wheel are copied.
    script::MouseMove(1, 1);
    MouseFrame();
    manager.Update();
    EXPECT_EQ(manager.GetStream(1)->m_X, 4);
    EXPECT_EQ(manager.GetStream(1)->m_Y, -1);
    EXPECT_EQ(manager.GetStream(1)->m_Wheel, 0);
    EXPECT_EQ(manager.GetStream(1)->m_Button[0], BUTTON_HELD);

    EXPECT_TRUE(IsAssertionText(ThrownText([&] { manager.GetStream(2); }), u"num < m_StreamCount",
                                u"MouseManager.cpp"));
}

// The cursor controller, with the game's settings.

class TestCursor : public CCursorController {
public:
    // The controller keeps the address of m_Stream, so the object must stay where it was built.
    TestCursor() { Init(&m_Stream, CVector2(0.4f, 1.07f), CVector4(0.0f, 0.0f, 1024.0f, 768.0f), 0.1f); }
    void Place(float x, float y) { m_Position = CVector2(x, y); }
    void Move(int32_t x, int32_t y)
    {
        m_Stream.m_X = x;
        m_Stream.m_Y = y;
        Update();
    }
    MouseState m_Stream;
};

// The expected steps come from scaling the movement by 0.4 to s and moving by s * (1 + 1.07^|s|),
// with |s| the length of the whole vector. For (10, 0), s is 4 and 4 * 2.3108 = 9.243; for (3, 4),
// |s| is 2 and both axes get the factor 2.1449, which keeps the direction.
TEST(CursorController, AcceleratedSteps)
{
    struct Case {
        int32_t x, y;
        float stepX, stepY;
    };
    const Case cases[] = {
        { 1, 0, 0.811f, 0.0f }, { 10, 0, 9.243f, 0.0f }, { 25, 0, 29.672f, 0.0f }, { 50, 0, 97.394f, 0.0f },
        { 3, 4, 2.574f, 3.432f }, { -10, 0, -9.243f, 0.0f },
    };
    for (const Case& c : cases) {
        TestCursor cursor;
        cursor.Place(300.0f, 300.0f);
        cursor.Move(c.x, c.y);
        EXPECT_NEAR(cursor.GetPosition().x - 300.0f, c.stepX, 0.0006f) << c.x << "," << c.y;
        EXPECT_NEAR(cursor.GetPosition().y - 300.0f, c.stepY, 0.0006f) << c.x << "," << c.y;
        EXPECT_EQ(cursor.m_Stream.m_X, 0);
        EXPECT_EQ(cursor.m_Stream.m_Y, 0);
    }
}

TEST(CursorController, ClampedToTheScreenEdgesIncluded)
{
    TestCursor cursor;
    cursor.Place(1000.0f, 10.0f);
    cursor.Move(50, -25); // steps of about +97 and -30
    EXPECT_EQ(cursor.GetPosition(), CVector2(1024.0f, 0.0f));
    cursor.Move(-1, 2000);
    EXPECT_LT(cursor.GetPosition().x, 1024.0f);
    EXPECT_EQ(cursor.GetPosition().y, 768.0f);
    cursor.Move(0, 0);
    EXPECT_EQ(cursor.GetPosition().y, 768.0f);
}

// With 5000, |s| is 2000 and 1.07^2000 is far beyond the range of a float. The step must still end
// at the edge, and the axis without movement must not become NaN through 0 times infinity.
TEST(CursorController, HugeMovementsReachTheEdgeInsteadOfLosingTheCursor)
{
    struct Case {
        int32_t x, y;
        CVector2 end;
    };
    const Case cases[] = {
        { 5000, 0, { 1024.0f, 300.0f } },
        { -5000, 0, { 0.0f, 300.0f } },
        { 0, 100000, { 500.0f, 768.0f } },
        { 5000, -5000, { 1024.0f, 0.0f } },
    };
    for (const Case& c : cases) {
        TestCursor cursor;
        cursor.Place(500.0f, 300.0f);
        cursor.Move(c.x, c.y);
        EXPECT_EQ(cursor.GetPosition(), c.end) << c.x << "," << c.y;
        cursor.Move(1, 0); // and it still moves afterwards
        EXPECT_TRUE(std::isfinite(cursor.GetPosition().x) && std::isfinite(cursor.GetPosition().y));
    }
}

// The wheel adds up scaled by 0.1: -120 gives -12, and +120 brings it back to 0.
TEST(CursorController, WheelAndButtons)
{
    TestCursor cursor;
    cursor.m_Stream.m_Wheel = -120;
    cursor.Update();
    EXPECT_EQ(*cursor.GetWheel(), -12.0f);
    EXPECT_EQ(cursor.m_Stream.m_Wheel, 0);
    cursor.m_Stream.m_Wheel = 120;
    cursor.Update();
    EXPECT_EQ(*cursor.GetWheel(), 0.0f);
    cursor.SetWheel(5.0f);
    EXPECT_EQ(*cursor.GetWheel(), 5.0f);

    // The button getters return pointers into the stream itself, so changes show without an
    // Update.
    cursor.m_Stream.m_Button[0] = BUTTON_PRESSED;
    cursor.m_Stream.m_Button[1] = BUTTON_RELEASED;
    EXPECT_EQ(*cursor.LeftButton(), BUTTON_PRESSED);
    EXPECT_EQ(*cursor.RightButton(), BUTTON_RELEASED);
    EXPECT_EQ(cursor.LeftButton(), &cursor.m_Stream.m_Button[0]);

    // Init keeps position and wheel.
    cursor.Place(10.0f, 20.0f);
    cursor.Init(&cursor.m_Stream, CVector2(1.0f, 1.0f), CVector4(0.0f, 0.0f, 100.0f, 100.0f), 1.0f);
    EXPECT_EQ(cursor.GetPosition(), CVector2(10.0f, 20.0f));
    EXPECT_EQ(*cursor.GetWheel(), 5.0f);
}

// The cursor starts at (0, 0), so its position is the step for (3, 4) itself, and the net wheel of
// -120 becomes -12.
TEST_F(Mouse, FromTheEventQueueToTheCursor)
{
    m_Mouse.Init(m_Desc);
    CMouseManager manager(2, &m_Mouse);
    CCursorController cursor;
    cursor.Init(manager.GetStream(0), CVector2(0.4f, 1.07f), CVector4(0.0f, 0.0f, 1024.0f, 768.0f), 0.1f);
    script::MouseMove(3, 4);
    script::MouseWheel(1);
    script::MouseWheel(-2);
    script::MouseButton(0, true);
    MouseFrame();
    manager.Update();
    cursor.Update();
    EXPECT_NEAR(cursor.GetPosition().x, 2.574f, 0.0006f);
    EXPECT_NEAR(cursor.GetPosition().y, 3.432f, 0.0006f);
    EXPECT_EQ(*cursor.GetWheel(), -12.0f);
    EXPECT_EQ(*cursor.LeftButton(), BUTTON_PRESSED);
}

} // namespace
