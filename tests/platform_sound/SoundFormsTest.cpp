// Sound files in the forms common tools write: rates that need resampling, long music that is streamed while
// it plays, ADPCM with its exact length, float and unsupported encodings.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

#include "host/sound/AudioMixer.h"
#include "host/sound/DirectShow.h"
#include "SoundFiles.h"
#include "SoundGraph.h"
#include "TestSupport.h"

using namespace host;

namespace {

using soundfiles::Graph;

constexpr LONGLONG kSecond = 10'000'000;

std::vector<float> Mix(int frames)
{
    std::vector<float> out(size_t(frames) * kMixChannels);
    MixAudio(out.data(), frames);
    return out;
}

// The left channel fitted by a sine of `hertz` (least squares over the whole block): the level of what is
// left over, in dB below the tone.
double ResidualDb(const std::vector<float>& stereo, double hertz)
{
    const size_t n = stereo.size() / 2;
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    for (size_t i = 0; i < n; ++i) {
        const double w = 2.0 * M_PI * hertz * double(i) / kMixRate;
        const double s = std::sin(w), c = std::cos(w), y = stereo[2 * i];
        ss += s * s;
        cc += c * c;
        sc += s * c;
        ys += y * s;
        yc += y * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    double tone = 0, rest = 0;
    for (size_t i = 0; i < n; ++i) {
        const double w = 2.0 * M_PI * hertz * double(i) / kMixRate;
        const double fit = a * std::sin(w) + b * std::cos(w);
        tone += fit * fit;
        rest += (stereo[2 * i] - fit) * (stereo[2 * i] - fit);
    }
    return 10.0 * std::log10(rest / tone);
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A wave file of one format with the given data bytes.
std::string Wave(int tag, int channels, int rate, int bits, const std::string& data)
{
    using soundfiles::Put16;
    using soundfiles::Put32;
    std::string out = "RIFF";
    Put32(out, uint32_t(36 + data.size()));
    out += "WAVEfmt ";
    Put32(out, 16);
    Put16(out, uint32_t(tag));
    Put16(out, uint32_t(channels));
    Put32(out, uint32_t(rate));
    Put32(out, uint32_t(rate * channels * bits / 8));
    Put16(out, uint32_t(channels * bits / 8));
    Put16(out, uint32_t(bits));
    out += "data";
    Put32(out, uint32_t(data.size()));
    return out + data;
}

class SoundForms : public soundfiles::ComTest {
protected:
    ScopedManualMixing manual;
};

TEST_F(SoundForms, ResampledTonesKeepTheirPitchWithoutTicksOrImages)
{
    struct Case {
        int rate;
        double hertz;
    };
    // Long enough that a pitch error of a few ppm, or one skipped sample, stands far above the limit.
    const Case cases[] = { { 48000, 1000.0 }, { 96000, 3000.0 }, { 32000, 440.0 }, { 22050, 9000.0 }, { 8000, 1500.0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const std::string path = dir.File("tone" + std::to_string(c.rate) + ".wav");
        soundfiles::WriteWave(path, soundfiles::Tone(c.rate * 4, c.rate, 1, c.hertz, 0.5), c.rate, 1);
        Graph graph(path);
        ASSERT_EQ(graph.rendered, S_OK);
        EXPECT_EQ(graph.Stop(), 4 * kSecond);
        graph.control->Run();
        Mix(kMixRate / 2); // past the start
        const std::vector<float> middle = Mix(kMixRate * 3);
        EXPECT_LT(ResidualDb(middle, c.hertz), -60.0);
    }
}

TEST_F(SoundForms, Mp3At48kHzKeepsItsPitch)
{
    const std::string path = dir.File("tone48.mp3");
    soundfiles::WriteMp3(path, soundfiles::Tone(48000 * 3, 48000, 1, 1000.0, 0.5), 48000, 192);
    Graph graph(path);
    ASSERT_EQ(graph.rendered, S_OK);
    EXPECT_EQ(graph.Stop(), 3 * kSecond);
    graph.control->Run();
    Mix(kMixRate / 2);
    EXPECT_LT(ResidualDb(Mix(kMixRate * 2), 1000.0), -40.0); // the codec's own noise sets this limit
}

TEST_F(SoundForms, LongFilesStreamWithoutALengthCapAndSeekAsBefore)
{
    // Twelve minutes of a tone at 8 kHz, 8-bit: small on disk, far past any whole-file limit.
    const int rate = 8000;
    const int64_t frames = int64_t(rate) * 12 * 60;
    std::string data(size_t(frames), '\0');
    for (int64_t i = 0; i < frames; ++i)
        data[size_t(i)] = char(128 + std::lround(60.0 * std::sin(2.0 * M_PI * 500.0 * double(i) / rate)));
    const std::string path = dir.File("long.wav");
    WriteFile(path, Wave(1, 1, rate, 8, data));

    Graph graph(path);
    ASSERT_EQ(graph.rendered, S_OK);
    EXPECT_EQ(graph.Stop(), 720 * kSecond);
    EXPECT_EQ(graph.Current(), 0);
    graph.control->Run();
    EXPECT_LT(ResidualDb(Mix(kMixRate), 500.0), -45.0);
    EXPECT_EQ(graph.Current(), kSecond);

    // Past ten minutes, as far as the end; the end holds silence and the position stays there.
    graph.Seek(715 * kSecond);
    EXPECT_EQ(graph.Current(), 715 * kSecond);
    EXPECT_LT(ResidualDb(Mix(kMixRate * 4), 500.0), -45.0);
    EXPECT_EQ(graph.Current(), 719 * kSecond);
    Mix(kMixRate * 2);
    EXPECT_EQ(graph.Current(), 720 * kSecond);
    const std::vector<float> after = Mix(1000);
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](float s) { return s == 0.0f; }));

    // Back to the start, as a looping player does: the same samples as the first time.
    graph.Seek(0);
    const std::vector<float> again = Mix(kMixRate / 4);
    // A paused stream does not move; a fresh graph of the file plays what the seek back to 0 played.
    graph.control->Pause();
    const LONGLONG held = graph.Current();
    Graph fresh(path);
    fresh.control->Run();
    EXPECT_EQ(Mix(kMixRate / 4), again);
    EXPECT_EQ(graph.Current(), held);
}

TEST_F(SoundForms, AStreamedFilePlaysTheSameSamplesAsAShortOne)
{
    // At the output rate nothing is resampled: a long file streamed and its first part decoded whole agree
    // to the bit, also after a seek.
    const int64_t frames = int64_t(kMixRate) * 30;
    const auto tone = soundfiles::Tone(int(frames), kMixRate, 2, 441.0, 0.4);
    const std::string longPath = dir.File("long44.wav");
    soundfiles::WriteWave(longPath, tone, kMixRate, 2);
    Graph graph(longPath);
    ASSERT_EQ(graph.rendered, S_OK);
    graph.control->Run();
    graph.Seek(25 * kSecond);
    const std::vector<float> mixed = Mix(kMixRate / 2);
    for (size_t i = 0; i < mixed.size(); ++i)
        ASSERT_EQ(mixed[i], float(tone[size_t(25 * kMixRate) * 2 + i]) / 32768.0f) << i;
}

TEST_F(SoundForms, AdpcmPlaysItsStatedLengthWithoutThePadding)
{
    if (std::system("command -v sox >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "sox is not installed (the set-up installs it)";
    for (const char* encoding : { "ima-adpcm", "ms-adpcm" }) {
        SCOPED_TRACE(encoding);
        const std::string path = dir.File(std::string(encoding) + ".wav");
        // 0.3 s at 22 050 Hz: 6615 frames, which no ADPCM block size divides.
        const std::string command = std::string("sox -q -n -r 22050 -c 1 -e ") + encoding + " '" + path
                                  + "' synth 0.3 sine 440 vol 0.5";
        ASSERT_EQ(std::system(command.c_str()), 0);
        Graph graph(path);
        ASSERT_EQ(graph.rendered, S_OK);
        EXPECT_EQ(graph.Stop(), LONGLONG(6615) * kSecond / 22050);
    }
}

TEST_F(SoundForms, FloatWavesPlayAndMpegInsideAWaveIsRefused)
{
    const int rate = 44100, frames = 4410;
    std::string f64, f32;
    for (int i = 0; i < frames; ++i) {
        const double v = 0.25 * std::sin(2.0 * M_PI * 441.0 * i / rate);
        const float f = float(v);
        f64.append(reinterpret_cast<const char*>(&v), 8);
        f32.append(reinterpret_cast<const char*>(&f), 4);
    }
    for (const auto& [name, bytes] : { std::pair { "f64.wav", Wave(3, 1, rate, 64, f64) },
                                       std::pair { "f32.wav", Wave(3, 1, rate, 32, f32) } }) {
        SCOPED_TRACE(name);
        const std::string path = dir.File(name);
        WriteFile(path, bytes);
        Graph graph(path);
        ASSERT_EQ(graph.rendered, S_OK);
        EXPECT_EQ(graph.Stop(), kSecond / 10);
        graph.control->Run();
        const std::vector<float> mixed = Mix(frames);
        for (int i = 0; i < frames; i += 97)
            ASSERT_EQ(mixed[size_t(2 * i)], float(0.25 * std::sin(2.0 * M_PI * 441.0 * i / rate))) << i;
    }
    // MPEG audio in a wave file (format 0x55) is not played: the graph says so, as for any undecodable file.
    const std::string mp3 = dir.File("inner.mp3");
    soundfiles::WriteMp3(mp3, soundfiles::Tone(4410, 44100, 1, 441.0), 44100, 96);
    std::ifstream in(mp3, std::ios::binary);
    const std::string mp3Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string path = dir.File("mpeg-in-wave.wav");
    WriteFile(path, Wave(0x55, 1, 44100, 0 + 16, mp3Bytes));
    Graph graph(path);
    EXPECT_EQ(graph.rendered, VFW_E_UNSUPPORTED_STREAM);
}

TEST_F(SoundForms, ChunksThatRunPastTheFileAndImpossibleRatesAreRefused)
{
    const std::string tone(8820, '\x10');
    std::string hugeData = Wave(1, 1, 44100, 16, tone);
    hugeData[40] = hugeData[41] = hugeData[42] = hugeData[43] = '\xFF'; // the data chunk declares 4 GiB
    std::string badFormat = Wave(1, 1, 44100, 16, tone);
    badFormat[16] = '\x40'; // the format chunk runs past the end
    badFormat[17] = badFormat[18] = '\x7F';
    const std::string oneHertz = Wave(1, 1, 1, 16, tone);
    const std::string adpcmOneHertz = Wave(0x11, 1, 1, 4, tone);

    const std::string huge = dir.File("huge.wav");
    WriteFile(huge, hugeData);
    Graph hugeGraph(huge);
    ASSERT_EQ(hugeGraph.rendered, S_OK); // played as far as the file goes
    EXPECT_EQ(hugeGraph.Stop(), LONGLONG(4410) * kSecond / 44100);
    for (const auto& [name, bytes] : { std::pair { "format.wav", badFormat }, std::pair { "1hz.wav", oneHertz },
                                       std::pair { "adpcm1hz.wav", adpcmOneHertz } }) {
        SCOPED_TRACE(name);
        const std::string path = dir.File(name);
        WriteFile(path, bytes);
        Graph graph(path);
        EXPECT_EQ(graph.rendered, VFW_E_UNSUPPORTED_STREAM);
    }
}

TEST_F(SoundForms, AnMp3ThatClaimsBillionsOfFramesSeeksWithoutOverflow)
{
    // The Info tag's frame count, raised to 0x7FFFFFFF frames of 1152 samples: a length of some 2.5e12
    // frames, whose time in 100 ns units overflows a product taken before the division.
    const std::string path = dir.File("claims.mp3");
    soundfiles::WriteMp3(path, soundfiles::Tone(44100, 44100, 1, 440.0), 44100, 64);
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const size_t tag = bytes.find("Info");
    ASSERT_NE(tag, std::string::npos);
    bytes[tag + 8] = '\x7F';
    bytes[tag + 9] = bytes[tag + 10] = bytes[tag + 11] = '\xFF';
    WriteFile(path, bytes);
    Graph graph(path);
    ASSERT_EQ(graph.rendered, S_OK);
    const LONGLONG stop = graph.Stop();
    EXPECT_GT(stop, LONGLONG(1) << 40);
    graph.Seek(stop / 2);
    EXPECT_GT(graph.Current(), stop / 4);
    graph.Seek(0);
    EXPECT_EQ(graph.Current(), 0);
    graph.Seek(std::numeric_limits<LONGLONG>::max());
    EXPECT_EQ(graph.Current(), stop);
}

} // namespace
