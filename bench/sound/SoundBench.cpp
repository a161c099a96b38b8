// Loading music and changing it during play: a five-minute 320 kbps track opened by the media player (the
// season change of play loads the new track and starts it), and the resident memory a loaded track costs.
#include <benchmark/benchmark.h>
#include <lame/lame.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/sound/Com.h"
#include "platform/MediaPlayer.h"

namespace {

std::string Folder()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/tarvik-sound-bench-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return folder;
}

// A stereo track of slowly changing chords, so the encoder has real work at 320 kbps.
std::string Track(const char* name, int seconds)
{
    const std::string path = Folder() + "/" + name;
    std::ifstream probe(path);
    if (probe.good())
        return path;
    const int rate = 44100;
    lame_global_flags* lame = lame_init();
    lame_set_num_channels(lame, 2);
    lame_set_in_samplerate(lame, rate);
    lame_set_brate(lame, 320);
    lame_set_quality(lame, 7);
    lame_init_params(lame);
    std::ofstream out(path, std::ios::binary);
    std::vector<short> left(rate), right(rate);
    std::vector<unsigned char> mp3(rate * 2 + 7200);
    for (int s = 0; s < seconds; ++s) {
        for (int i = 0; i < rate; ++i) {
            const double t = s + double(i) / rate;
            const double f = 220.0 * std::pow(2.0, (s % 12) / 12.0);
            left[size_t(i)] = short(9000 * std::sin(2 * M_PI * f * t) + 3000 * std::sin(2 * M_PI * 3.01 * f * t));
            right[size_t(i)] = short(9000 * std::sin(2 * M_PI * 1.5 * f * t));
        }
        const int n = lame_encode_buffer(lame, left.data(), right.data(), rate, mp3.data(), int(mp3.size()));
        out.write(reinterpret_cast<const char*>(mp3.data()), n);
    }
    const int n = lame_encode_flush(lame, mp3.data(), int(mp3.size()));
    out.write(reinterpret_cast<const char*>(mp3.data()), n);
    // The info frame at the start, with the frame count and the encoder's delay, as the lame tool writes it.
    unsigned char tag[8192];
    const size_t tagSize = lame_get_lametag_frame(lame, tag, sizeof(tag));
    if (tagSize > 0 && tagSize <= sizeof(tag)) {
        out.seekp(0);
        out.write(reinterpret_cast<const char*>(tag), std::streamsize(tagSize));
    }
    lame_close(lame);
    return path;
}

long ResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// COM on the dummy audio driver and two five-minute tracks. Play holds its effects loaded all along, which
// keeps the sound output open: so does `held`.
struct Tracks {
    Tracks()
    {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        host::CoInitialize(nullptr);
        a = Wide(Track("a5.mp3", 300));
        b = Wide(Track("b5.mp3", 300));
        effect = Wide(Track("effect.mp3", 1));
        held.Load(effect.c_str());
    }
    ~Tracks() { host::CoUninitialize(); }

    std::u16string a, b, effect;
    CMediaPlayer held;
};

void BM_LoadFiveMinuteTrack(benchmark::State& state)
{
    const Tracks tracks;
    const std::u16string &a = tracks.a, &b = tracks.b;
    long peakGrowth = 0;
    bool flip = false;
    for (auto _ : state) {
        const long before = ResidentKb();
        CMediaPlayer player;
        player.Load((flip = !flip) ? a.c_str() : b.c_str());
        peakGrowth = std::max(peakGrowth, ResidentKb() - before);
        state.PauseTiming();
        player.Close();
        state.ResumeTiming();
    }
    state.counters["resident_growth_kB"] = double(peakGrowth);
}
BENCHMARK(BM_LoadFiveMinuteTrack)->Unit(benchmark::kMillisecond)->Iterations(10);

// One season change during play: the playing track is replaced by another and started.
void BM_SeasonChange(benchmark::State& state)
{
    const Tracks tracks;
    const std::u16string &a = tracks.a, &b = tracks.b;
    CMediaPlayer music;
    music.Load(a.c_str());
    music.Play();
    bool flip = false;
    for (auto _ : state) {
        music.Load((flip = !flip) ? b.c_str() : a.c_str());
        music.Play();
    }
    music.Close();
}
BENCHMARK(BM_SeasonChange)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
