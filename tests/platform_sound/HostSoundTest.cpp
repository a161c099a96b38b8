// The sound layer under the player: COM creation and reference counts, the DirectSound object, whole-file
// decoding, positions in 100 ns units and the mixer's output.
#include <chrono>
#include <cstring>
#include <thread>

#include "host/sound/AudioMixer.h"
#include "host/sound/DirectShow.h"
#include "host/sound/DirectSound.h"
#include "SoundFiles.h"
#include "SoundGraph.h"
#include "TestSupport.h"

using namespace host;
using soundfiles::Tone;

namespace {

// Multiplies before dividing and drops the fraction: at 44,100 Hz, 441 frames are 100,000 units,
// while one frame is 226 instead of 226.76.
constexpr LONGLONG Units(int64_t frames) { return frames * 10'000'000 / kMixRate; }

using soundfiles::Graph;

// Also moves the running graphs on by this many frames. The fill value of 99 makes a sample that
// MixAudio left unwritten fail the comparisons instead of passing as silence.
std::vector<float> Mix(int frames)
{
    std::vector<float> out(size_t(frames) * kMixChannels, 99.0f);
    MixAudio(out.data(), frames);
    return out;
}

// The mixer's stereo output for a mono 16-bit signal starting at `from`.
void ExpectMixEquals(const std::vector<float>& mixed, const std::vector<int16_t>& mono, size_t from)
{
    // Past the end of `mono` silence is expected, so a mix longer than the signal checks its tail
    // too. Division by 32768 is exact in a float, which is why equality can be asked for.
    for (size_t i = 0; i < mixed.size() / 2; ++i) {
        const float want = from + i < mono.size() ? float(mono[from + i]) / 32768.0f : 0.0f;
        ASSERT_EQ(mixed[2 * i], want) << "frame " << i;
        ASSERT_EQ(mixed[2 * i + 1], want) << "frame " << i;
    }
}

bool IsSilent(const std::vector<float>& mixed)
{
    for (float s : mixed)
        if (s != 0.0f)
            return false;
    return true;
}

// The base class provides `dir`, and COM is already initialised when a test starts, which the
// first test has to undo before it can see CO_E_NOTINITIALIZED.
class HostSound : public soundfiles::ComTest {};

TEST_F(HostSound, ComCreatesFilterGraphsWithOneReferenceCount)
{
    CoUninitialize();
    // The non-null start value shows that a failed call sets the pointer to null.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, &object),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    // A repeated CoInitialize returns S_FALSE but still counts, so the one CoUninitialize balances
    // it and COM stays usable below.
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    CoUninitialize();

    EXPECT_EQ(CoCreateInstance(IID_IMediaControl, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, &object),
              REGDB_E_CLASSNOTREG);
    // This is no real object: it must be refused for not being null, before anything is called
    // through it.
    IUnknown* outer = reinterpret_cast<IUnknown*>(&object);
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, outer, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, &object),
              CLASS_E_NOAGGREGATION);
    // A graph refused for its interface must be gone again, so the count is compared with this
    // one.
    const int before = LiveFilterGraphCount();
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound8, &object),
              E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(LiveFilterGraphCount(), before);

    IGraphBuilder* graph = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&graph)),
              S_OK);
    EXPECT_EQ(LiveFilterGraphCount(), before + 1);
    IMediaControl* control = nullptr;
    IMediaSeeking* seeking = nullptr;
    IUnknown* unknown = nullptr;
    EXPECT_EQ(graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)), S_OK);
    EXPECT_EQ(graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)), S_OK);
    // COM's identity rule: asking an object for IUnknown gives the same pointer whichever
    // interface is asked. The four pointers share one count, so AddRef returns 5 here, and the
    // graph goes when the last of them is released.
    EXPECT_EQ(control->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    EXPECT_EQ(unknown, static_cast<IUnknown*>(graph));
    EXPECT_EQ(seeking->AddRef(), 5u);
    EXPECT_EQ(seeking->Release(), 4u);
    EXPECT_EQ(unknown->Release(), 3u);
    EXPECT_EQ(graph->Release(), 2u); // the graph lives on through the other interfaces
    EXPECT_EQ(control->Run(), S_OK);
    EXPECT_EQ(control->Release(), 1u);
    EXPECT_EQ(LiveFilterGraphCount(), before + 1);
    EXPECT_EQ(seeking->Release(), 0u);
    EXPECT_EQ(LiveFilterGraphCount(), before);
}

TEST_F(HostSound, DirectSoundOpensTheOutputAndCanBeMadeToFail)
{
    ASSERT_FALSE(IsAudioOutputOpen());
    IDirectSound8* ds = reinterpret_cast<IDirectSound8*>(1);
    {
        ScopedDirectSoundFailure fail;
        EXPECT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DSERR_NODRIVER);
        EXPECT_EQ(ds, nullptr);
        EXPECT_FALSE(IsAudioOutputOpen());
    }
    ASSERT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DS_OK);
    ASSERT_NE(ds, nullptr);
    EXPECT_TRUE(IsAudioOutputOpen());
    EXPECT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE), DS_OK);
    // The cooperative levels run from 1 to 4, so 0 and 5 lie just outside.
    EXPECT_EQ(ds->SetCooperativeLevel(nullptr, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(ds->SetCooperativeLevel(nullptr, 5), DSERR_INVALIDPARAM);
    EXPECT_EQ(ds->Release(), 0u);
    EXPECT_FALSE(IsAudioOutputOpen());
}

TEST_F(HostSound, DecodedLengthIsTheStopPosition)
{
    struct Case {
        const char* name;
        int frames, rate, channels;
        bool mp3;
        LONGLONG tolerance; // 100 ns units
    };
    const Case cases[] = {
        {"mono.wav", 4410, 44100, 1, false, 0},
        {"stereo.wav", 1000, 44100, 2, false, 0},
        {"half-rate.wav", 11025, 22050, 1, false, 0},       // resampled to the output rate
        {"tone.mp3", 22050, 44100, 1, true, 0},             // gapless: the encoder's delay and padding go
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        const auto samples = Tone(c.frames, c.rate, c.channels, 441.0);
        if (c.mp3)
            soundfiles::WriteMp3(path, samples, c.rate, 96);
        else
            soundfiles::WriteWave(path, samples, c.rate, c.channels);
        Graph graph(path);
        ASSERT_EQ(graph.rendered, S_OK);
        // The expected stop time comes from the source's own rate, so resampling must not change
        // the duration: 11025 frames at 22050 Hz are 5,000,000 units, half a second. With a
        // tolerance of 0, even the dropped fraction has to agree.
        const LONGLONG want = LONGLONG(c.frames) * 10'000'000 / c.rate;
        EXPECT_NEAR(double(graph.Stop()), double(want), double(c.tolerance));
        EXPECT_EQ(graph.Current(), 0);
    }
}

TEST_F(HostSound, MixerOutputsTheRunningToneAndHoldsAtTheEnd)
{
    // With manual mixing the position moves on only through Mix, which makes the frame counts
    // below exact.
    ScopedManualMixing manual;
    const auto tone = Tone(3000, 44100, 1, 441.0);
    soundfiles::WriteWave(dir.File("tone.wav"), tone, 44100, 1);
    Graph graph(dir.File("tone.wav"));
    ASSERT_EQ(graph.rendered, S_OK);

    EXPECT_TRUE(IsSilent(Mix(256))) << "a stopped graph is silent";
    EXPECT_EQ(graph.Current(), 0);

    graph.control->Run();
    ExpectMixEquals(Mix(1000), tone, 0);
    EXPECT_EQ(graph.Current(), Units(1000));

    graph.control->Pause();
    // A paused graph gives silence and keeps its place, so the next Run goes on at frame 1000.
    EXPECT_TRUE(IsSilent(Mix(300)));
    EXPECT_EQ(graph.Current(), Units(1000));

    graph.control->Run();
    // Starting at frame 1000 of 3000, this is 2000 frames of tone and 500 of silence.
    ExpectMixEquals(Mix(2500), tone, 1000); // the end, then silence
    EXPECT_EQ(graph.Current(), graph.Stop());
    EXPECT_TRUE(IsSilent(Mix(100))) << "a running graph stays at its end";
    EXPECT_EQ(graph.Current(), graph.Stop());

    // The graph is still running at its end, so a seek back is enough to make it sound again.
    graph.Seek(Units(2000));
    EXPECT_EQ(graph.Current(), Units(2000));
    ExpectMixEquals(Mix(10), tone, 2000);
    graph.Seek(0);
    ExpectMixEquals(Mix(10), tone, 0);

    graph.control->Stop();
    EXPECT_TRUE(IsSilent(Mix(10)));
    // Stop keeps the position at frame 10; it doesn't rewind.
    EXPECT_EQ(graph.Current(), Units(10));
}

TEST_F(HostSound, SeekingClampsAndNeedsARenderedFile)
{
    ScopedManualMixing manual;
    soundfiles::WriteWave(dir.File("tone.wav"), Tone(1000, 44100, 1, 441.0), 44100, 1);
    Graph graph(dir.File("tone.wav"));
    graph.Seek(-5);
    EXPECT_EQ(graph.Current(), 0);
    graph.Seek(Units(1000) + 1'000'000);
    EXPECT_EQ(graph.Current(), graph.Stop());
    // These positions catch a conversion that rounds down: Units(1) is 226, and 226 * 44100 /
    // 10,000,000 is 0.997, which cut to a whole frame would be 0.
    for (int64_t frame : {1, 7, 999}) {
        graph.Seek(Units(frame));
        EXPECT_EQ(graph.Current(), Units(frame)) << frame;
    }
    LONGLONG at = 0;
    // A stop position can't be set, and the refused call must not carry out its first half either:
    // `at` is 0, yet the position is still frame 999 afterwards.
    EXPECT_EQ(graph.seeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning, &at, AM_SEEKING_AbsolutePositioning),
              E_NOTIMPL);
    EXPECT_EQ(graph.seeking->SetPositions(nullptr, AM_SEEKING_NoPositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
    EXPECT_EQ(graph.Current(), Units(999));

    Graph empty(dir.File("missing.wav"));
    EXPECT_EQ(empty.rendered, HRESULT_FILE_NOT_FOUND);
    LONGLONG current = 0, stop = 0;
    EXPECT_EQ(empty.seeking->GetPositions(&current, &stop), E_NOTIMPL);
    EXPECT_EQ(empty.seeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
              E_NOTIMPL);
}

TEST_F(HostSound, FilesThatCannotBeDecodedGiveASilentGraph)
{
    ScopedManualMixing manual;
    testsupport::WriteFileBytes(dir.File("text.mp3"), std::vector<uint8_t>(3000, 'x'));
    auto wave = Tone(100, 44100, 1, 441.0);
    soundfiles::WriteWave(dir.File("cut.wav"), wave, 44100, 1);
    auto bytes = testsupport::ReadFileBytes(dir.File("cut.wav"));
    bytes.resize(30); // the header alone, cut inside the format chunk
    testsupport::WriteFileBytes(dir.File("cut.wav"), bytes);
    testsupport::WriteFileBytes(dir.File("empty.wav"), {});
    std::filesystem::create_directory(dir.File("folder.wav"));

    for (const char* name : {"text.mp3", "cut.wav", "empty.wav", "folder.wav", "none.wav"}) {
        SCOPED_TRACE(name);
        Graph graph(dir.File(name));
        EXPECT_TRUE(FAILED(graph.rendered));
        // Run succeeds even without samples, so a caller learns of the bad file from the render
        // result or from GetPositions.
        EXPECT_EQ(graph.control->Run(), S_OK);
        EXPECT_TRUE(IsSilent(Mix(512)));
        EXPECT_EQ(graph.seeking->GetPositions(nullptr, nullptr), E_NOTIMPL);
    }
}

// Sample rates beyond any real file's fail the file; low real rates still convert to the right length.
TEST_F(HostSound, WaveFilesOfImpossibleRatesAreSilent)
{
    struct Case {
        const char* name;
        int frames, rate;
        bool plays;
    };
    // The cases pin the lower limit: 999 Hz fails and 1000 Hz plays. Both playing files last 0.1
    // s, as 800 * 44100 / 8000 and 100 * 44100 / 1000 are both 4410 frames.
    const Case cases[] = {
        {"eight-samples-at-1hz.wav", 8, 1, false},
        {"12k-at-1hz.wav", 6000, 1, false},
        {"at-999hz.wav", 100, 999, false},
        {"at-1mhz.wav", 1000, 1000000, false},
        {"at-8khz.wav", 800, 8000, true},
        {"at-1khz.wav", 100, 1000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        soundfiles::WriteWave(dir.File(c.name), Tone(c.frames, c.rate, 1, 100.0), c.rate, 1);
        Graph graph(dir.File(c.name));
        if (!c.plays) {
            EXPECT_TRUE(FAILED(graph.rendered));
            continue;
        }
        ASSERT_EQ(graph.rendered, S_OK);
        EXPECT_EQ(graph.Stop(), Units(int64_t(c.frames) * kMixRate / c.rate));
    }
}

// Chunk sizes are checked against the file: a data chunk claiming 4 GiB plays the samples there, any
// other chunk running past the end fails the file.
TEST_F(HostSound, WaveChunkSizesAreCheckedAgainstTheFile)
{
    ScopedManualMixing manual;
    const auto tone = Tone(300, 44100, 1, 441.0);
    soundfiles::WriteWave(dir.File("huge.wav"), tone, 44100, 1);
    auto bytes = testsupport::ReadFileBytes(dir.File("huge.wav"));
    // The patch below relies on a plain header, with the chunk name at byte 36, its size at 40 and
    // the samples from 44. This check stops the test if the writer lays the file out differently.
    ASSERT_EQ(std::memcmp(&bytes[36], "data", 4), 0);
    for (int i = 0; i < 4; ++i)
        bytes[40 + size_t(i)] = 0xFF;
    testsupport::WriteFileBytes(dir.File("huge.wav"), bytes);
    {
        Graph graph(dir.File("huge.wav"));
        ASSERT_EQ(graph.rendered, S_OK);
        EXPECT_EQ(graph.Stop(), Units(300));
        graph.control->Run();
        ExpectMixEquals(Mix(300), tone, 0);
    }

    // A list chunk before the samples that claims more than the file holds.
    auto listed = testsupport::ReadFileBytes(dir.File("huge.wav"));
    // The size is little-endian, so these bytes claim 0x40000000, which is 1 GiB, in a file of a
    // few hundred bytes.
    const uint8_t list[] = {'L', 'I', 'S', 'T', 0x00, 0x00, 0x00, 0x40};
    listed.insert(listed.begin() + 36, list, list + sizeof list);
    testsupport::WriteFileBytes(dir.File("listed.wav"), listed);
    Graph graph(dir.File("listed.wav"));
    EXPECT_TRUE(FAILED(graph.rendered));
}

TEST_F(HostSound, PathsTakeBackslashesAndAnyCase)
{
    ScopedManualMixing manual;
    std::filesystem::create_directory(dir.File("Data"));
    const auto tone = Tone(500, 44100, 1, 882.0);
    soundfiles::WriteWave(dir.File("Data/Web.wav"), tone, 44100, 1);
    // On a case-sensitive file system nothing has this exact name. The backslash must be taken as
    // a separator, and folder and file must both be matched without regard to case.
    Graph graph(dir.Path().string() + "/data\\WEB.WAV");
    ASSERT_EQ(graph.rendered, S_OK);
    graph.control->Run();
    ExpectMixEquals(Mix(600), tone, 0);
}

TEST_F(HostSound, RunningGraphsAreSummed)
{
    ScopedManualMixing manual;
    const auto low = Tone(2000, 44100, 1, 441.0, 0.25);
    const auto high = Tone(2000, 44100, 1, 1102.5, 0.25);
    soundfiles::WriteWave(dir.File("low.wav"), low, 44100, 1);
    soundfiles::WriteWave(dir.File("high.wav"), high, 44100, 1);
    Graph a(dir.File("low.wav"));
    Graph b(dir.File("high.wav"));
    a.control->Run();
    // The different start positions show that the two graphs keep separate ones; 500 + 1000 frames
    // stay within the file's 2000.
    b.Seek(Units(500));
    b.control->Run();
    const auto mixed = Mix(1000);
    for (size_t i = 0; i < 1000; ++i) {
        const float want = float(low[i]) / 32768.0f + float(high[500 + i]) / 32768.0f;
        ASSERT_EQ(mixed[2 * i], want) << i;
    }
}

TEST_F(HostSound, Mp3ToneDecodesToTheTone)
{
    ScopedManualMixing manual;
    const auto tone = Tone(44100, 44100, 1, 441.0, 0.5);
    soundfiles::WriteMp3(dir.File("tone.mp3"), tone, 44100, 128);
    Graph graph(dir.File("tone.mp3"));
    ASSERT_EQ(graph.rendered, S_OK);
    graph.control->Run();
    const auto mixed = Mix(44100);
    // Lossy, but the same tone in phase: small error against the original over the middle of the file.
    double error = 0, power = 0;
    // Leaves out 2000 frames at the start and 2100 at the end, so the file's edges don't weigh on
    // the error.
    for (size_t i = 2000; i < 42000; ++i) {
        const double want = tone[i] / 32768.0;
        error += (mixed[2 * i] - want) * (mixed[2 * i] - want);
        power += want * want;
        ASSERT_EQ(mixed[2 * i], mixed[2 * i + 1]);
    }
    // The squared error must stay below a hundredth of the tone's power, 20 dB under it. That also
    // checks the timing: a shift of two frames alone would give about 0.016.
    EXPECT_LT(error / power, 1e-2);
}

TEST_F(HostSound, TheAudioThreadPlaysGraphsAlongsideCalls)
{
    // No manual mixing: SDL's audio thread moves the graph while this thread seeks and asks.
    soundfiles::WriteWave(dir.File("tone.wav"), Tone(4410, 44100, 1, 441.0), 44100, 1);
    Graph graph(dir.File("tone.wav"));
    ASSERT_EQ(graph.rendered, S_OK);
    graph.control->Run();
    // Mixes position reads with 20 seeks to the start, at i = 0, 100 and so on up to 1900, while
    // the audio thread moves the same graph. After the last seek the 0.1 s of tone can run out.
    for (int i = 0; i < 2000; ++i) {
        graph.Current();
        if (i % 100 == 0)
            graph.Seek(0);
    }
    // The time limit turns a stalled audio thread into a failed check instead of an endless loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (graph.Current() < graph.Stop() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(graph.Current(), graph.Stop());
}

TEST_F(HostSound, TheDeviceReceivesTheMix)
{
    // SDL's disk driver writes what the audio thread hands it to a file, in the output format.
    ASSERT_FALSE(IsAudioOutputOpen());
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    // This is a copy because the pointer from getenv may not survive the setenv below.
    const std::string previous = driver ? driver : "";
    const std::string raw = dir.File("out.raw");
    // SDL picks its driver when audio is opened, so both variables must be set before
    // DirectSoundCreate8.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    const auto tone = Tone(4410, 44100, 1, 441.0);
    soundfiles::WriteWave(dir.File("tone.wav"), tone, 44100, 1);
    IDirectSound8* ds = nullptr;
    // The result is checked only after the environment is put back, so a failure can't leave the
    // disk driver set for later tests.
    const HRESULT created = DirectSoundCreate8(nullptr, &ds, nullptr);
    if (driver)
        setenv("SDL_AUDIODRIVER", previous.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    ASSERT_EQ(created, DS_OK);
    {
        Graph graph(dir.File("tone.wav"));
        ASSERT_EQ(graph.rendered, S_OK);
        graph.control->Run();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (graph.Current() < graph.Stop() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(graph.Current(), graph.Stop());
    }
    ds->Release(); // closes the device, which writes out what it was given

    const auto bytes = testsupport::ReadFileBytes(raw);
    std::vector<float> written(bytes.size() / sizeof(float));
    std::memcpy(written.data(), bytes.data(), written.size() * sizeof(float));
    // Silence while stopped, then the tone from its first sample on (sample 0 of a sine is 0).
    size_t first = 0;
    while (first < written.size() && written[first] == 0.0f)
        ++first;
    // The first non-zero value is the left sample of tone frame 1, since frame 0 is zero; two
    // floats back, one stereo frame, is the start. For a tone beginning at index 2048 the scan
    // stops at 2050.
    ASSERT_GE(first, 2u);
    first -= 2;
    ASSERT_GE(written.size(), first + tone.size() * 2);
    ExpectMixEquals(std::vector<float>(written.begin() + long(first), written.begin() + long(first + tone.size() * 2)),
                    tone, 0);
}

} // namespace
