// The program's run from start-up to tear-down on the recording backend: the two configurations, a quit
// during the intro, and failures of the platform objects, each shown in the "Fatal Error" box.
#include <gtest/gtest.h>

#include "GameRunSupport.h"
#include "host/graphics/recording/Recording.h"
#include "host/window/DirectInput.h"
#include "host/window/ScriptedInput.h"
#include "host/window/Win32.h"

using namespace gamerun;
using namespace host;
namespace rec = host::recording;

namespace {

class EntryPointTest : public ::testing::Test {
protected:
    void SetUp() override { rec::ResetControls(); }
    void TearDown() override { rec::ResetControls(); }

    GameFolderCopy m_Folder { false };
    ProgramRun m_Run;
};

TEST_F(EntryPointTest, ReleaseConfigurationShowsNoIntroFrameAndAWindowedDevice)
{
    int introTurns = 0;
    unsigned presentsBeforeGame = ~0u;
    m_Run.intro = [&](COpening&, CD3DManager&, int, ScopedFakeClock&) { ++introTurns; };
    Script script;
    script.Do([&](Turn& t) {
        presentsBeforeGame = rec::LastDevice()->PresentCount();
        EXPECT_EQ(rec::LastDevice()->Parameters().Windowed, TRUE);
        EXPECT_EQ(t.game.GetScreenState(), ScreenStartPicture);
    });
    script.Tap(DIK_ESCAPE).Wait(5);
    m_Run.game = &script;
    EXPECT_EQ(m_Run.Run(false), 0);
    EXPECT_TRUE(m_Run.Boxes().empty());
    // The intro was made and started, then deleted after the first message pump.
    EXPECT_EQ(introTurns, 1);
    EXPECT_EQ(presentsBeforeGame, 0u);
}

TEST_F(EntryPointTest, TestConfigurationRunsTheIntroFullScreenAndAHeldKeySkipsIt)
{
    int introTurns = 0, phaseWhenReleased = -1;
    m_Run.intro = [&](COpening& intro, CD3DManager&, int turn, ScopedFakeClock& clock) {
        clock.Advance(16);
        introTurns = turn + 1;
        if (turn == 0) {
            EXPECT_EQ(rec::LastDevice()->Parameters().Windowed, FALSE);
        }
        // A key down in one frame only does not skip it; one held does.
        if (turn == 20)
            script::KeyDown(DIK_A);
        if (turn == 21)
            script::KeyUp(DIK_A);
        if (turn == 30) {
            EXPECT_NE(intro.GetPhase(), 2);
        }
        if (turn == 60)
            script::KeyDown(DIK_A);
        if (turn == 63) {
            phaseWhenReleased = intro.GetPhase();
            script::KeyUp(DIK_A);
        }
    };
    Script script;
    script.Wait(2).Tap(DIK_ESCAPE).Wait(5);
    m_Run.game = &script;
    EXPECT_EQ(m_Run.Run(true), 0);
    EXPECT_TRUE(m_Run.Boxes().empty());
    EXPECT_EQ(phaseWhenReleased, 2);
    // The fade-out from the fade reached after one second ends in well under a second.
    EXPECT_GT(introTurns, 63);
    EXPECT_LT(introTurns, 63 + 60);
    EXPECT_TRUE(m_Run.GameStarted());
}

TEST_F(EntryPointTest, QuitDuringTheIntroEndsWithoutTheGame)
{
    m_Run.intro = [&](COpening&, CD3DManager&, int turn, ScopedFakeClock& clock) {
        clock.Advance(16);
        if (turn == 10)
            script::CloseWindow(GetFocus());
    };
    Script script;
    m_Run.game = &script;
    EXPECT_EQ(m_Run.Run(true), 0);
    EXPECT_TRUE(m_Run.Boxes().empty());
    EXPECT_FALSE(m_Run.GameStarted());
}

TEST_F(EntryPointTest, PlatformFailuresEndInTheFatalErrorBox)
{
    struct Case {
        HostCall call;
        const char16_t* text; // the start of the text
        bool hasOwner;
    };
    const Case cases[] = {
        { HostCall::CreateWindowExW, u"Assertion failed: m_Handle", false },
        { HostCall::DirectInput8Create, u"Creating DirectInput8 failed.", true },
    };
    for (const Case& c : cases) {
        ResetHostForTests();
        ProgramRun run;
        {
            ScopedCallFailure failure(c.call);
            EXPECT_EQ(run.Run(false), 0);
        }
        ASSERT_EQ(run.Boxes().size(), 1u) << testsupport::Utf8(c.text);
        EXPECT_EQ(run.Boxes()[0].caption, u"Fatal Error");
        EXPECT_EQ(run.Boxes()[0].text.rfind(c.text, 0), 0u) << testsupport::Utf8(run.Boxes()[0].text);
        EXPECT_EQ(run.Boxes()[0].owner != nullptr, c.hasOwner);
        EXPECT_FALSE(run.GameStarted());
    }
    // The device cannot be made, neither with the depth format asked for nor on the second try.
    ResetHostForTests();
    rec::SetCreateDeviceResults({ D3DERR_NOTAVAILABLE, D3DERR_NOTAVAILABLE });
    ProgramRun run;
    EXPECT_EQ(run.Run(false), 0);
    ASSERT_EQ(run.Boxes().size(), 1u);
    EXPECT_EQ(run.Boxes()[0].text.rfind(u"Direct3DDevice could not be created: ", 0), 0u)
        << testsupport::Utf8(run.Boxes()[0].text);
    EXPECT_NE(run.Boxes()[0].owner, nullptr);
}

} // namespace
