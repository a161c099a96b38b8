// CSoundDevice and CMediaPlayer over the sound layer, watched through the mixer's output and the calls
// that reach the graphs.
#include "host/sound/AudioMixer.h"
#include "platform/MediaPlayer.h"
#include "platform/SoundDevice.h"
#include "SoundFiles.h"
#include "TestSupport.h"

using host::GraphEvent;
using soundfiles::Tone;

namespace {

// A tenth of a second at 44100 Hz, so the whole file lasts 1,000,000 of the graph's 100 ns units.
constexpr int kToneFrames = 4410;

// Fixture with two short mono files and a mixer the test drives itself. Playback moves on only
// through Mix, so every position a test expects is the sum of the frames it has mixed while the
// player was running. Players are locals of the test bodies and are gone before TearDown ends COM.
class MediaPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The value is true in any case; what counts is its initialiser, which selects the dummy
        // driver when the environment names none.
        ASSERT_TRUE(soundfiles::kDummyAudio);
        host::CoInitialize(nullptr);
        tone = Tone(kToneFrames, 44100, 1, 441.0);
        // Twice the pitch of the first tone, so the mixed samples tell which of the two files is
        // playing.
        other = Tone(kToneFrames, 44100, 1, 882.0);
        soundfiles::WriteWave(dir.File("a.wav"), tone, 44100, 1);
        soundfiles::WriteWave(dir.File("b.wav"), other, 44100, 1);
        a = Wide(dir.File("a.wav"));
        b = Wide(dir.File("b.wav"));
    }
    void TearDown() override { host::CoUninitialize(); }

    // Widens byte by byte, which gives the right name only for ASCII paths.
    static std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

    // The left channel of the next `frames` mixed frames.
    static std::vector<float> Mix(int frames)
    {
        std::vector<float> out(size_t(frames) * host::kMixChannels);
        // Mixing also moves a running graph on by `frames`, so each call continues where the last
        // one ended. Tests that drop the result use it just to reach a position.
        host::MixAudio(out.data(), frames);
        std::vector<float> left(static_cast<size_t>(frames));
        // Frames are interleaved in pairs: the left sample of frame 3 is out[6].
        for (int i = 0; i < frames; ++i)
            left[size_t(i)] = out[size_t(i) * 2];
        return left;
    }

    // `signal` from sample `from` on, as the mixer outputs it (silence past its end).
    static std::vector<float> Expected(const std::vector<int16_t>& signal, size_t from, int frames)
    {
        // A 16-bit value divided by 32768 is exact in a float (16384 gives 0.5), so tests can
        // compare whole blocks with EXPECT_EQ. A `from` past the end leaves every entry zero.
        std::vector<float> out(size_t(frames), 0.0f);
        for (size_t i = 0; i < out.size() && from + i < signal.size(); ++i)
            out[i] = float(signal[from + i]) / 32768.0f;
        return out;
    }

    static std::vector<float> Silence(int frames) { return std::vector<float>(size_t(frames), 0.0f); }

    testsupport::TempDir dir;
    host::ScopedManualMixing manual;
    // Collects the graph calls of all players in order. Tests clear it just before a step to see
    // what that step alone caused.
    host::ScopedGraphEventLog log;
    std::vector<int16_t> tone, other;
    std::u16string a, b;
};

TEST_F(MediaPlayerTest, LoadHoldsAStoppedGraphUntilPlayed)
{
    CMediaPlayer player;
    player.Load(a.c_str());
    const auto events = log.Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].what, "Create");
    EXPECT_EQ(events[1].what, "RenderFile");
    // Mixing while stopped must not use up the file: Play below still begins at sample 0.
    EXPECT_EQ(Mix(500), Silence(500));
    player.Play();
    EXPECT_EQ(Mix(500), Expected(tone, 0, 500));
}

TEST_F(MediaPlayerTest, LoadingTheSameNameKeepsPositionAndState)
{
    CMediaPlayer player;
    player.Load(a.c_str());
    player.Play();
    EXPECT_EQ(Mix(1000), Expected(tone, 0, 1000));
    log.Clear();
    const std::u16string copy = a; // another buffer with the same units
    // The pointer differs but the text is equal, so the player has to compare names by content.
    player.Load(copy.c_str());
    EXPECT_TRUE(log.Events().empty()) << "no restart, pause or rewind";
    EXPECT_EQ(Mix(1000), Expected(tone, 1000, 1000));

    player.Pause();
    player.Load(a.c_str());
    EXPECT_EQ(Mix(100), Silence(100)) << "still paused";
    player.Play();
    // Two running blocks of 1000 give 2000; the 100 silent frames mixed while paused do not count.
    EXPECT_EQ(Mix(100), Expected(tone, 2000, 100));
}

TEST_F(MediaPlayerTest, LoadingAnotherNamePausesAndReleasesTheOldGraph)
{
    CMediaPlayer player;
    player.Load(a.c_str());
    player.Play();
    Mix(300);
    // Counted while the first graph is alive, so an equal count after the second Load means one
    // graph went and one came.
    const int graphs = host::LiveFilterGraphCount();
    const int old = log.Events().front().graph;
    log.Clear();

    player.Load(b.c_str());
    // The order matters: the old graph is paused and destroyed before the new one is created, so
    // the two never exist together. Graph numbers rise by one with each creation.
    const std::vector<GraphEvent> want = {
        {old, "Pause"}, {old, "Destroy"}, {old + 1, "Create"}, {old + 1, "RenderFile"}};
    EXPECT_EQ(log.Events(), want);
    EXPECT_EQ(host::LiveFilterGraphCount(), graphs);
    EXPECT_EQ(Mix(300), Silence(300)) << "the new file waits for Play";
    player.PlayFromStart();
    EXPECT_EQ(Mix(300), Expected(other, 0, 300));
}

TEST_F(MediaPlayerTest, PlayFromStartBeginsAtZeroAndPlayResumesAfterPause)
{
    CMediaPlayer player;
    player.Load(a.c_str());
    player.PlayFromStart();
    EXPECT_EQ(Mix(700), Expected(tone, 0, 700));
    player.Pause();
    EXPECT_EQ(Mix(200), Silence(200));
    player.Play();
    EXPECT_EQ(Mix(700), Expected(tone, 700, 700));
    player.PlayFromStart(); // while running
    EXPECT_EQ(Mix(300), Expected(tone, 0, 300));
    player.Pause();
    player.PlayFromStart(); // while paused
    EXPECT_EQ(Mix(300), Expected(tone, 0, 300));
    // 300 frames are already played, so another 4410 run well past the end.
    Mix(kToneFrames);
    player.PlayFromStart(); // after the end
    EXPECT_EQ(Mix(300), Expected(tone, 0, 300));
}

TEST_F(MediaPlayerTest, LoopIfEndedRewindsOnlyWithinATenthOfAMillisecondOfTheEnd)
{
    // 1000 units are 4.41 frames: 4 frames before the end rewind, 5 do not.
    struct Case {
        // Frames still unplayed when LoopIfEnded is called.
        int framesBeforeEnd;
        bool rewinds;
    };
    for (const Case c : {Case{0, true}, Case{4, true}, Case{5, false}, Case{2000, false}}) {
        SCOPED_TRACE(c.framesBeforeEnd);
        CMediaPlayer player;
        player.Load(a.c_str());
        player.Play();
        // One frame is about 226.8 units, so 4 frames are about 907 and lie within the limit of
        // 1000, while 5 are about 1134 and do not. In the 5-frame case `at` is 4405 and the mix
        // must be the last 5 samples followed by 195 zeros; with 4 left, those 4 samples are
        // skipped by the rewind.
        const int at = kToneFrames - c.framesBeforeEnd;
        Mix(at);
        player.LoopIfEnded();
        if (c.rewinds)
            EXPECT_EQ(Mix(200), Expected(tone, 0, 200)) << "rewound and running";
        else
            EXPECT_EQ(Mix(200), Expected(tone, size_t(at), 200));
    }
}

TEST_F(MediaPlayerTest, LoopIfEndedLeavesPausedAndUnloadedPlayersAlone)
{
    CMediaPlayer player;
    player.LoopIfEnded(); // not loaded
    EXPECT_TRUE(log.Events().empty());

    player.Load(a.c_str());
    player.Play();
    Mix(1500);
    player.Pause();
    log.Clear();
    // Called repeatedly, as a game loop would, to show that a paused player is not rewound or
    // started however often it is asked.
    for (int i = 0; i < 3; ++i)
        player.LoopIfEnded();
    EXPECT_TRUE(log.Events().empty());
    EXPECT_EQ(Mix(100), Silence(100));
    player.Play();
    EXPECT_EQ(Mix(100), Expected(tone, 1500, 100));
}

TEST_F(MediaPlayerTest, LoopingTrackRestartsAfterItsEnd)
{
    CMediaPlayer player;
    player.Load(a.c_str());
    player.LoopIfEnded(); // at 0 of a long file: nothing
    EXPECT_EQ(Mix(10), Silence(10));
    player.PlayFromStart();
    std::vector<float> heard;
    // 18 passes. The seventh starts with the position exactly at 4410, so LoopIfEnded rewinds
    // before Mix asks for more. With a length that 735 does not divide, the rest of the block
    // after the end would be silence.
    for (int frame = 0; frame < 3 * kToneFrames; frame += 735) { // a frame of play at 60 Hz
        player.LoopIfEnded();
        const auto part = Mix(735);
        heard.insert(heard.end(), part.begin(), part.end());
    }
    // 4410 is 6 x 735: every loop starts right at a frame boundary, without a gap.
    for (int loop = 0; loop < 3; ++loop)
        EXPECT_EQ(std::vector<float>(heard.begin() + loop * kToneFrames, heard.begin() + (loop + 1) * kToneFrames),
                  Expected(tone, 0, kToneFrames))
            << loop;
}

TEST_F(MediaPlayerTest, CloseTwiceAndCallsWhileNotLoadedDoNothing)
{
    CMediaPlayer player;
    player.Play();
    player.PlayFromStart();
    player.Pause();
    player.Close();
    EXPECT_TRUE(log.Events().empty());

    const int graphs = host::LiveFilterGraphCount();
    player.Load(a.c_str());
    player.Play();
    // Taken before the log is cleared, since the Create event is what carries the graph's number.
    const int graph = log.Events().front().graph;
    log.Clear();
    player.Close();
    const std::vector<GraphEvent> closed = {{graph, "Pause"}, {graph, "Destroy"}};
    EXPECT_EQ(log.Events(), closed);
    EXPECT_EQ(host::LiveFilterGraphCount(), graphs);
    log.Clear();
    player.Close();
    player.Play();
    player.LoopIfEnded();
    EXPECT_TRUE(log.Events().empty());
    EXPECT_EQ(Mix(100), Silence(100));

    player.Load(a.c_str()); // loads afresh after Close
    player.Play();
    EXPECT_EQ(Mix(100), Expected(tone, 0, 100));
}

TEST_F(MediaPlayerTest, MissingFileGivesALoadedSilentPlayer)
{
    CMediaPlayer player;
    const std::u16string missing = Wide(dir.File("none.mp3"));
    player.Load(missing.c_str());
    player.PlayFromStart();
    player.LoopIfEnded();
    EXPECT_EQ(Mix(100), Silence(100));
    // Loaded: the same name again creates nothing, and it is released like any graph.
    log.Clear();
    // The name is remembered although the file could not be rendered; otherwise this call would
    // build a second graph.
    player.Load(missing.c_str());
    EXPECT_TRUE(log.Events().empty());
    player.Load(a.c_str());
    // Stops the test here if events are missing, because the next lines index the list.
    ASSERT_GE(log.Events().size(), 2u);
    EXPECT_EQ(log.Events()[0].what, "Pause");
    EXPECT_EQ(log.Events()[1].what, "Destroy");
}

TEST_F(MediaPlayerTest, WithoutAGraphThePlayerStaysNotLoaded)
{
    CMediaPlayer player;
    host::CoUninitialize(); // CoCreateInstance now fails
    // A failed creation must not leave the name stored, or the second Load below would take the
    // file as already loaded and do nothing.
    player.Load(a.c_str());
    player.Play();
    EXPECT_TRUE(log.Events().empty());
    // Restores the state that SetUp made, which TearDown's CoUninitialize counts on.
    host::CoInitialize(nullptr);
    player.Load(a.c_str()); // not loaded, so this one creates the graph
    player.Play();
    EXPECT_EQ(Mix(100), Expected(tone, 0, 100));
}

TEST_F(MediaPlayerTest, DestructorClosesTheGraph)
{
    const int graphs = host::LiveFilterGraphCount();
    {
        CMediaPlayer player;
        player.Load(a.c_str());
        EXPECT_EQ(host::LiveFilterGraphCount(), graphs + 1);
    }
    EXPECT_EQ(host::LiveFilterGraphCount(), graphs);
    // No CSoundDevice exists in this test, so nothing may hold the output open once the player is
    // gone.
    EXPECT_FALSE(host::IsAudioOutputOpen());
}

TEST_F(MediaPlayerTest, Mp3TrackPlays)
{
    // A quarter of a second. The codec is lossy, so the checks below look at the peak and at
    // silence instead of single samples.
    soundfiles::WriteMp3(dir.File("track.mp3"), Tone(11025, 44100, 1, 441.0), 44100, 96);
    const std::u16string track = Wide(dir.File("track.mp3"));
    CMediaPlayer player;
    player.Load(track.c_str());
    player.PlayFromStart();
    float peak = 0;
    for (float s : Mix(11025))
        peak = std::max(peak, std::abs(s));
    EXPECT_NEAR(peak, 0.5f, 0.05f);
    // Holds only if the encoder's delay and padding are trimmed, so that the track ends after
    // exactly 11025 frames.
    EXPECT_EQ(Mix(10), Silence(10));
    player.LoopIfEnded();
    EXPECT_NE(Mix(1000), Silence(1000));
}

// Runs without the fixture, so COM is started by Init alone and the test has to end it.
TEST(SoundDevice, InitOpensTheOutputForTheProgramsLife)
{
    ASSERT_TRUE(soundfiles::kDummyAudio);
    {
        CSoundDevice device;
        device.Init(nullptr);
        EXPECT_TRUE(host::IsAudioOutputOpen());
    }
    EXPECT_FALSE(host::IsAudioOutputOpen());
    host::CoUninitialize(); // Init's own CoInitialize
}

TEST(SoundDevice, FailedCreationThrows)
{
    // Has to be alive when Init runs, since it makes the device creation fail.
    host::ScopedDirectSoundFailure fail;
    CSoundDevice device;
    EXPECT_EQ(testsupport::ThrownText([&] { device.Init(nullptr); }), u"DirectSoundCreate8 failed!");
    EXPECT_FALSE(host::IsAudioOutputOpen());
    // Init's CoInitialize stays in force after the throw, so it is balanced here.
    host::CoUninitialize();
}

} // namespace
