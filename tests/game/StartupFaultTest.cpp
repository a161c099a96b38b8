// Failures of the device and of the sound output, made through the host's seams, while the whole program
// runs on the recording backend: each ends in the "Fatal Error" box with its text, and the program
// still returns 0 and leaves no device object behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "GameRunSupport.h"
#include "host/graphics/D3DX9.h"
#include "host/graphics/recording/Recording.h"
#include "host/sound/DirectSound.h"

using namespace gamerun;
using namespace host;
namespace rec = host::recording;

namespace {

class StartupFaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rec::ResetControls();
        m_Live = rec::LiveObjects();
    }
    void TearDown() override
    {
        rec::ResetControls();
        EXPECT_EQ(rec::LiveObjects(), m_Live) << "device objects left behind";
    }

    static void ExpectFatalError(const ProgramRun& run, const std::u16string& text)
    {
        ASSERT_EQ(run.Boxes().size(), 1u);
        EXPECT_EQ(run.Boxes()[0].caption, u"Fatal Error");
        EXPECT_EQ(testsupport::Utf8(run.Boxes()[0].text), testsupport::Utf8(text));
    }

    int m_Live = 0;
};

TEST_F(StartupFaultTest, ADeviceLostDuringTheIntroEndsTheProgram)
{
    GameFolderCopy folder(false);
    ProgramRun run;
    run.intro = [](COpening&, CD3DManager&, int turn, ScopedFakeClock& clock) {
        clock.Advance(16);
        if (turn == 3)
            rec::SetPresentResult(D3DERR_DEVICELOST);
    };
    EXPECT_EQ(run.Run(true), 0);
    ExpectFatalError(run, u"D3DDevice lost.");
    EXPECT_FALSE(run.GameStarted());
}

TEST_F(StartupFaultTest, AFailedCreationAtStartUpIsFatalWithItsDescription)
{
    const std::u16string outOfMemory = DXGetErrorDescription(E_OUTOFMEMORY);
    struct Case {
        rec::Failure kind;
        std::u16string text;
    };
    // The first of each kind is made while the intro loads (its pictures, its quads, its compiled shader)
    // or, for those the intro does not make, while the game sets up (the shaders compiled from files, the
    // index buffers).
    const Case cases[] = {
        { rec::Failure::Texture, u"Texture could not be created: " + outOfMemory },
        { rec::Failure::VertexBuffer, u"Mesh could not be created: " + outOfMemory },
        { rec::Failure::PixelShader, u"Creating shader from compiled buffer failed at creation." },
        { rec::Failure::VertexShader, u"Creating shader from file failed at creation." },
        { rec::Failure::IndexBuffer, u"IndexBuffer could not be created: " + outOfMemory },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testsupport::Utf8(c.text));
        for (bool flag : { false, true }) {
            rec::ResetControls();
            GameFolderCopy folder(false);
            rec::FailNext(c.kind, E_OUTOFMEMORY);
            ProgramRun run;
            run.intro = [](COpening& intro, CD3DManager&, int turn, ScopedFakeClock& clock) {
                clock.Advance(16);
                if (turn == 2)
                    intro.Skip();
            };
            EXPECT_EQ(run.Run(flag), 0);
            ExpectFatalError(run, c.text);
            EXPECT_FALSE(run.GameStarted());
        }
    }
}

TEST_F(StartupFaultTest, NoSoundDeviceIsFatal)
{
    {
        // The sound object refused.
        GameFolderCopy folder(false);
        ScopedDirectSoundFailure noSound(DSERR_NODRIVER);
        ProgramRun run;
        EXPECT_EQ(run.Run(false), 0);
        ExpectFatalError(run, u"DirectSoundCreate8 failed!");
        EXPECT_FALSE(run.GameStarted());
    }
    {
        // No output that the sound layer could open.
        GameFolderCopy folder(false);
        setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
        ProgramRun run;
        EXPECT_EQ(run.Run(false), 0);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ExpectFatalError(run, u"DirectSoundCreate8 failed!");
        EXPECT_FALSE(run.GameStarted());
    }
}

} // namespace
