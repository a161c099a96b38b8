/*
 * Checks how raw key bytes become the four button states, first on the state table alone and then
 * through a whole keyboard device. The KeyStates tests feed one array per update and need no
 * window. The Keyboard tests use the fixture's window: scripted key events are pumped, the device
 * is read, and the same kind of table is updated. A state depends on the previous update as well
 * as the current one, so the number and order of frames matter in each test. Injected call
 * failures and a count of live input objects cover errors and clean-up.
 */
#include <cstring>
#include <string>
#include <vector>

#include "host/window/DirectInput.h"
#include "InputFixture.h"

using namespace host;
using testsupport::ThrownText;

namespace {

// Drives the key states from a list of keys that are down in each update.
class KeyScript {
public:
    // Takes the complete set of keys that are down, not changes: a key left out counts as up, and
    // an empty list releases everything.
    void Update(std::initializer_list<uint8_t> down)
    {
        // Starts at zero for each update. DirectInput marks a key as down by the high bit of its
        // byte, hence 0x80.
        uint8_t keys[256] = {};
        for (uint8_t k : down)
            keys[k] = 0x80;
        m_States.Update(keys);
    }
    CKeyStates m_States;
};

TEST(KeyStates, FourStatesOfOneKey)
{
    KeyScript s;
    EXPECT_EQ(s.m_States[DIK_W], BUTTON_UP);
    // -1 means that no key went down in the latest update.
    EXPECT_EQ(s.m_States.LastPressed(), -1);

    // Down for one update only: 1, 3, 0; never held.
    const std::vector<std::pair<bool, ButtonState>> tap = { { true, BUTTON_PRESSED }, { false, BUTTON_RELEASED },
                                                            { false, BUTTON_UP } };
    for (auto [down, expected] : tap) {
        down ? s.Update({ DIK_W }) : s.Update({});
        EXPECT_EQ(s.m_States[DIK_W], expected);
        EXPECT_FALSE(s.m_States.AnyHeld());
    }

    // Held: 1, 2, 2; released and down again at once: 3, 1, and it is the last pressed key again.
    s.Update({ DIK_W });
    EXPECT_EQ(s.m_States.LastPressed(), DIK_W);
    s.Update({ DIK_W });
    EXPECT_EQ(s.m_States[DIK_W], BUTTON_HELD);
    EXPECT_TRUE(s.m_States.AnyHeld());
    // The key is still down but no longer new, so it is not reported again.
    EXPECT_EQ(s.m_States.LastPressed(), -1);
    s.Update({ DIK_W });
    EXPECT_EQ(s.m_States[DIK_W], BUTTON_HELD);
    s.Update({});
    EXPECT_EQ(s.m_States[DIK_W], BUTTON_RELEASED);
    // Down directly after the release frame starts a new press; the key does not need a frame in
    // the up state first.
    s.Update({ DIK_W });
    EXPECT_EQ(s.m_States[DIK_W], BUTTON_PRESSED);
    EXPECT_EQ(s.m_States.LastPressed(), DIK_W);
}

TEST(KeyStates, LastPressedIsTheHighestNewKey)
{
    KeyScript s;
    s.Update({ DIK_SPACE, DIK_A });
    EXPECT_EQ(s.m_States[DIK_SPACE], BUTTON_PRESSED);
    EXPECT_EQ(s.m_States[DIK_A], BUTTON_PRESSED);
    // Both keys are new, so the higher DirectInput code wins: 57 for space against 30 for A.
    EXPECT_EQ(s.m_States.LastPressed(), DIK_SPACE);
    // A new key below a held one.
    s.Update({ DIK_SPACE, DIK_A, DIK_1 });
    // Its code is only 2, but the two higher keys are merely held and do not compete.
    EXPECT_EQ(s.m_States.LastPressed(), DIK_1);
    s.Update({ DIK_SPACE, DIK_A, DIK_1 });
    EXPECT_EQ(s.m_States.LastPressed(), -1);
    EXPECT_TRUE(s.m_States.AnyHeld());
}

TEST(KeyStates, ShiftHeldOnlyFromTheSecondFrame)
{
    for (uint8_t shift : { DIK_LSHIFT, DIK_RSHIFT }) {
        KeyScript s;
        s.Update({ shift });
        // In its first frame the key is pressed, not yet held, and only the held state counts.
        EXPECT_FALSE(s.m_States.ShiftHeld());
        s.Update({ shift });
        EXPECT_TRUE(s.m_States.ShiftHeld());
        s.Update({});
        EXPECT_FALSE(s.m_States.ShiftHeld());
    }
}

class Keyboard : public InputFixture {};

TEST_F(Keyboard, KeysTravelFromTheEventQueueToTheKeyStates)
{
    m_Keyboard.Init(m_Desc);
    // The reference is taken once and used across frames, as Update changes this table in place.
    CKeyStates& keys = *m_Keyboard.GetKeyStates();
    script::KeyDown(DIK_ESCAPE);
    script::KeyDown(DIK_GRAVE);
    KeyFrame();
    EXPECT_EQ(keys[DIK_ESCAPE], BUTTON_PRESSED);
    EXPECT_EQ(keys[DIK_GRAVE], BUTTON_PRESSED);
    EXPECT_EQ(keys.LastPressed(), DIK_GRAVE);
    KeyFrame();
    EXPECT_EQ(keys[DIK_ESCAPE], BUTTON_HELD);
    EXPECT_TRUE(keys.AnyHeld());
    // A press shorter than a frame is never seen.
    script::KeyUp(DIK_ESCAPE);
    // Down and up both arrive before the next read, which reports just the current state of each
    // key.
    script::KeyDown(DIK_D);
    script::KeyUp(DIK_D);
    KeyFrame();
    EXPECT_EQ(keys[DIK_ESCAPE], BUTTON_RELEASED);
    EXPECT_EQ(keys[DIK_D], BUTTON_UP);
    EXPECT_EQ(keys.LastPressed(), -1);
}

TEST_F(Keyboard, AFailedReadCountsAsAllKeysUp)
{
    m_Keyboard.Init(m_Desc);
    CKeyStates& keys = *m_Keyboard.GetKeyStates();
    script::KeyDown(DIK_A);
    KeyFrame();
    KeyFrame();
    EXPECT_EQ(keys[DIK_A], BUTTON_HELD);
    {
        // The read fails inside this block only. Update must not throw; it goes on as if the array
        // were all zero, so a held key passes through released to up.
        ScopedCallFailure fail(HostCall::GetDeviceState);
        KeyFrame();
        EXPECT_EQ(keys[DIK_A], BUTTON_RELEASED);
        KeyFrame();
        EXPECT_EQ(keys[DIK_A], BUTTON_UP);
    }
    // The scripted key was never let go, so the first successful read reports it as a new press.
    KeyFrame();
    EXPECT_EQ(keys[DIK_A], BUTTON_PRESSED);

    // The same when the window loses the focus: the keys go up and stay up until it comes back.
    script::FocusWindow(m_Desc.GetWindowHandle(), false);
    KeyFrame();
    EXPECT_EQ(keys[DIK_A], BUTTON_RELEASED);
    script::FocusWindow(m_Desc.GetWindowHandle(), true);
    KeyFrame();
    // Unlike after a failed read, regaining the focus does not bring the key back: it needs a new
    // key-down event.
    EXPECT_EQ(keys[DIK_A], BUTTON_UP);
    script::KeyDown(DIK_A);
    KeyFrame();
    EXPECT_EQ(keys[DIK_A], BUTTON_PRESSED);
}

TEST_F(Keyboard, UpdateWithoutInitThrows)
{
    const std::u16string text = u"Trying to acquire a keyboard that does not excist.";
    EXPECT_EQ(ThrownText([&] { m_Keyboard.Update(); }), text);
    EXPECT_EQ(ThrownText([&] { m_Keyboard.Acquire(); }), text);
}

TEST_F(Keyboard, EachFailingStepHasItsMessage)
{
    const std::vector<std::pair<HostCall, std::u16string>> steps = {
        { HostCall::DirectInput8Create, u"Creating DirectInput8 failed." },
        { HostCall::CreateDevice, u"Creating DirectInput8 Keyboard failed." },
        { HostCall::SetDataFormat, u"Setting dataformat for DirectInput8 Keyboard failed." },
        { HostCall::SetCooperativeLevel, u"Setting cooperative level for DirectInput8 Keyboard failed." },
    };
    // Each round uses a fresh keyboard and fails one call, so a later entry also covers the
    // objects created before it.
    for (const auto& [call, text] : steps) {
        {
            CKeyboard keyboard;
            ScopedCallFailure fail(call);
            EXPECT_EQ(ThrownText([&] { keyboard.Init(m_Desc); }), text);
        }
        // Counted after the inner block, when the keyboard has been destroyed too, so nothing may
        // remain from a half-finished Init.
        EXPECT_EQ(LiveInputObjects(), 0);
    }
}

TEST_F(Keyboard, ReleaseGivesTheDeviceBackBeforeDirectInput)
{
    m_Keyboard.Init(m_Desc);
    m_Keyboard.Init(m_Desc); // a second Init releases the first set
    // One DirectInput object and one device. If the second Init kept the first pair, there would
    // be four.
    EXPECT_EQ(LiveInputObjects(), 2);
    std::vector<std::string> log;
    // Attached after both Inits, so the log holds the calls of this Release alone.
    SetInputCallLog(&log);
    m_Keyboard.Release();
    SetInputCallLog(nullptr);
    EXPECT_EQ(log, (std::vector<std::string> { "Keyboard.Unacquire", "Keyboard.Release", "DirectInput8.Release" }));
    EXPECT_EQ(LiveInputObjects(), 0);
    // Releasing twice has to be tolerated: TearDown calls Release once more after this test.
    m_Keyboard.Release();
}

} // namespace
