// The default levels played with the generated data on the recording backend: each must be finished by
// holding D and W (walk right, leap whenever possible), without a death.
#include "level_play/LevelFixture.h"

#include "host/core/Clock.h"
#include "platform/Mouse.h"

namespace {

namespace fs = std::filesystem;

constexpr uint8_t kKeyD = 0x20, kKeyW = 0x11;

class ContentWalkTest : public rendertest::RenderTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(levelfixture::kDummyAudio);
        host::CoInitialize(nullptr);
        m_OldPath = fs::current_path();
        fs::current_path(TARVIK_GAME_DIR);
        RenderTest::SetUp();
        // The cursor comes after the base setup because it takes the manager, and it is given the
        // address of m_Mouse, a member of this fixture.
        m_Cursor->Init(&m_Manager, &m_Mouse, CVector2(0.4f, 1.07f), CVector4(0, 0, 1024, 768), 0.1f, CVector2(1, 1),
                      CVector2(32, 32), CVector2(0.5f, 0.5f), CPoint2i(1, 1));
    }
    void TearDown() override
    {
        // Props and cursor are destroyed here, before the base class tears down. As plain members
        // they would live until the fixture's own destruction, after that point.
        m_Props.reset();
        m_Cursor.reset();
        RenderTest::TearDown();
        fs::current_path(m_OldPath);
        host::CoUninitialize();
    }

    fs::path m_OldPath;
    CTexture m_CursorTexture;
    std::unique_ptr<CCursor> m_Cursor = std::make_unique<CCursor>();
    MouseState m_Mouse {};
    CKeyStates m_Keys;
    std::unique_ptr<CPropLibrary> m_Props = std::make_unique<CPropLibrary>();
    CMediaPlayer m_Music;
};

TEST_F(ContentWalkTest, EveryLevelIsFinishedByWalkingRightAndLeaping)
{
    host::ScopedFakeClock clock(100000);
    for (const char16_t* prop : { u"Rock.tarvikprop", u"Gem.tarvikprop", u"Arch.tarvikprop" })
        m_Props->GetMesh(&m_Manager, prop);
    m_Props->CreateResources(&m_Manager);
    CLevel level;
    level.Init(nullptr, &m_Manager, &m_CursorTexture, m_Cursor.get(), &m_Keys, m_Props.get(), &m_Music);
    // Where a running leap starts: some way before each step or gap. The meadow's pit is narrow enough to be
    // crossed at a run.
    struct Run {
        const char16_t* file;
        const char* name;
        float exitX, exitY;
        std::vector<float> leaps;
    };
    const Run runs[] = { { u"01_Meadow.lvl", "meadow", 355, 15, { 55 } },
                         { u"02_Orchard.lvl", "orchard", 345, 3, { 32, 100, 186, 262 } },
                         { u"03_Windy.lvl", "windy", 385, 3, { 148, 246 } },
                         { u"04_Frost.lvl", "frost", 460, 3, { 8, 78, 148, 218, 288, 358 } } };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        level.LoadLevel(run.file);
        uint8_t keys[256] = {};
        bool reached = false, died = false;
        float farthest = -1e9f;
        size_t nextLeap = 0;
        int leapFrames = 0;
        int frameCount = 0;
        // The frame limit ends a walk that gets stuck: 3600 frames of 16 ms are 57.6 seconds of
        // game time, which the fake clock passes without waiting.
        for (int frame = 0; frame < 60 * 60 && !reached && !died; ++frame) {
            frameCount = frame;
            clock.Advance(16);
            const float x = level.m_Creature->m_Position.x;
            // In the meadow, the first frame at x = 55 or beyond starts the one leap. W is then
            // held for 12 frames, 192 ms, because the counter is tested before it is lowered;
            // below zero it has no further effect.
            if (nextLeap < run.leaps.size() && x >= run.leaps[nextLeap]) {
                ++nextLeap;
                leapFrames = 12;
                if (std::getenv("WALK_TRACE"))
                    std::printf("%s leap at frame %d, x %.1f\n", run.name, frame, x);
            }
            // The creature gets frames 0 to 40, about 656 ms, to settle before it walks. A held
            // key is its byte with the high bit set, 0x80.
            keys[kKeyD] = frame > 40 ? 0x80 : 0;
            keys[kKeyW] = leapFrames-- > 0 ? 0x80 : 0;
            m_Keys.Update(keys);
            ASSERT_EQ(level.Frame(), kFrameNormal);
            // Either flag ends the loop at its next test, so a death stops the run at once.
            if (level.m_PlayState == PlayStateDying)
                died = true;
            const CVector2 at = level.m_Creature->m_Position.XY();
            farthest = std::max(farthest, at.x);
            if (std::getenv("WALK_TRACE") && frame % 30 == 0)
                std::printf("%s %d: (%.1f, %.1f) state %d\n", run.name, frame, at.x, at.y, int(level.m_PlayState));
            // Being within 25 units of the exit counts as reaching it, but only while the level is
            // still in play. A creature that dies beside the exit is thus a death and not a
            // finish.
            reached = (at - CVector2(run.exitX, run.exitY)).Length() < 25.0f && level.m_PlayState == PlayStatePlaying;
        }
        if (std::getenv("WALK_TRACE"))
            std::printf("%s %s at frame %d\n", run.name, reached ? "exit reached" : "stopped", frameCount);
        // The farthest x shows in a failure which step or gap stopped the walk, to compare with
        // the leap positions above.
        EXPECT_TRUE(reached) << "got as far as x = " << farthest;
        EXPECT_FALSE(died);
    }
    level.ReleaseResources();
}

} // namespace
