// Small sound files made by the tests: sine tones as RIFF wave (written here) and as MP3 (libmp3lame).
#pragma once
#include <lame/lame.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace soundfiles {

// Interleaved 16-bit samples of a sine tone, the same on every channel.
inline std::vector<int16_t> Tone(int frames, int rate, int channels, double hertz, double amplitude = 0.5)
{
    std::vector<int16_t> samples(size_t(frames) * size_t(channels));
    for (int i = 0; i < frames; ++i) {
        const auto s = int16_t(std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * hertz * i / rate)));
        for (int c = 0; c < channels; ++c)
            samples[size_t(i) * size_t(channels) + size_t(c)] = s;
    }
    return samples;
}

inline void Put16(std::string& out, uint32_t v)
{
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}
inline void Put32(std::string& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A 16-bit PCM wave file holding `samples` (interleaved).
inline void WriteWave(const std::string& path, const std::vector<int16_t>& samples, int rate, int channels)
{
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    std::string out = "RIFF";
    Put32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    Put32(out, 16);
    Put16(out, 1); // PCM
    Put16(out, uint32_t(channels));
    Put32(out, uint32_t(rate));
    Put32(out, uint32_t(rate * channels * 2));
    Put16(out, uint32_t(channels * 2));
    Put16(out, 16);
    out += "data";
    Put32(out, dataBytes);
    for (int16_t s : samples)
        Put16(out, uint16_t(s));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << out;
}

// A CBR MP3 of a mono 16-bit signal, with the encoder's Info tag (delay and padding) filled in so that
// a gapless decoder gives back exactly `samples.size()` samples.
inline void WriteMp3(const std::string& path, const std::vector<int16_t>& samples, int rate, int kbps)
{
    lame_global_flags* lame = lame_init();
    lame_set_num_channels(lame, 1);
    lame_set_in_samplerate(lame, rate);
    lame_set_out_samplerate(lame, rate);
    lame_set_mode(lame, MONO);
    lame_set_brate(lame, kbps);
    lame_set_bWriteVbrTag(lame, 1);
    lame_set_write_id3tag_automatic(lame, 0);
    if (lame_init_params(lame) < 0)
        std::abort();
    std::vector<unsigned char> mp3(samples.size() * 5 / 4 + 7200 + 16384);
    std::vector<int16_t> pcm = samples;
    int used = lame_encode_buffer(lame, pcm.data(), nullptr, int(pcm.size()), mp3.data(), int(mp3.size()));
    used += lame_encode_flush(lame, mp3.data() + used, int(mp3.size()) - used);
    unsigned char tag[8192];
    const size_t tagSize = lame_get_lametag_frame(lame, tag, sizeof(tag));
    if (tagSize > 0 && tagSize <= sizeof(tag) && tagSize <= size_t(used))
        std::copy(tag, tag + tagSize, mp3.begin());
    lame_close(lame);
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(mp3.data()), used);
}

// The decoded files play through SDL's dummy driver unless a driver is asked for.
inline const bool kDummyAudio = (setenv("SDL_AUDIODRIVER", "dummy", 0), true);

} // namespace soundfiles
