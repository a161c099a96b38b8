// Whole-file decoding into the output format: RIFF wave through SDL, MPEG audio through libmpg123, both
// converted with an SDL audio stream.
#include <SDL.h>
#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "AudioMixer.h"
#include "SoundInternal.h"

namespace host::sound_detail {

namespace {

// Source rates a sound file may have; others are taken for damage.
constexpr int kMinSourceRate = 1000;
constexpr int kMaxSourceRate = 384000;
// Output frames one chunk handed to the converter makes at most.
constexpr int kChunkOutputFrames = 16384;
// Wave files are read whole; no effect comes near this.
constexpr size_t kMaxWaveFileBytes = size_t(512) << 20;

// Converts one run of samples in a single source format and appends it to `out`, up to the frame limit.
// SDL's resampler holds back the last part of its input even when flushed, so the end is padded with
// silence and the result cut to the length the input stands for.
class Converter {
public:
    Converter(SDL_AudioFormat format, int channels, int rate, std::vector<float>& out)
        : m_Out(out)
        , m_Format(format)
        , m_Rate(rate)
        , m_FrameBytes(size_t(SDL_AUDIO_BITSIZE(format) / 8) * size_t(std::max(channels, 0)))
        , m_StartFrames(Frames())
    {
        if (channels > 0 && channels <= 8 && rate >= kMinSourceRate && rate <= kMaxSourceRate && m_FrameBytes > 0)
            m_Stream = SDL_NewAudioStream(format, Uint8(channels), rate, AUDIO_F32SYS, kMixChannels, kMixRate);
    }
    ~Converter()
    {
        if (m_Stream)
            SDL_FreeAudioStream(m_Stream);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Ok() const { return m_Stream != nullptr; }
    bool Full() const { return Frames() >= kMaxDecodedFrames; }

    bool Put(const void* data, size_t bytes)
    {
        // Whole frames only; a trailing partial frame is dropped.
        bytes -= bytes % m_FrameBytes;
        m_InputFrames += int64_t(bytes / m_FrameBytes);
        return PutBytes(static_cast<const uint8_t*>(data), bytes);
    }

    void Finish()
    {
        const int64_t expected = m_StartFrames + (m_InputFrames * kMixRate + m_Rate / 2) / m_Rate;
        // Silence for 4096 output frames at a time.
        const size_t padFrames = std::max<size_t>(1, size_t(4096) * size_t(m_Rate) / size_t(kMixRate));
        std::vector<uint8_t> silence(padFrames * m_FrameBytes, m_Format == AUDIO_U8 ? 0x80 : 0x00);
        for (int i = 0; i < 16 && Frames() < expected && !Full(); ++i)
            PutBytes(silence.data(), silence.size());
        SDL_AudioStreamFlush(m_Stream);
        Drain();
        if (Frames() > expected)
            m_Out.resize(size_t(expected) * kMixChannels);
    }

private:
    int64_t Frames() const { return int64_t(m_Out.size()) / kMixChannels; }

    bool PutBytes(const uint8_t* p, size_t bytes)
    {
        // Chunks are sized by the output they make, so that a low source rate does not multiply them.
        const size_t frames = std::clamp<size_t>(size_t(kChunkOutputFrames) * size_t(m_Rate) / size_t(kMixRate), 1,
                                                 (size_t(1) << 16) / m_FrameBytes);
        const size_t most = frames * m_FrameBytes;
        while (bytes > 0 && !Full()) {
            const int chunk = int(std::min(bytes, most));
            if (SDL_AudioStreamPut(m_Stream, p, chunk) != 0)
                return false;
            p += chunk;
            bytes -= size_t(chunk);
            Drain();
        }
        return true;
    }

    void Drain()
    {
        float buffer[4096 * kMixChannels];
        for (;;) {
            const int got = SDL_AudioStreamGet(m_Stream, buffer, sizeof(buffer));
            if (got <= 0)
                return;
            int64_t frames = got / int(sizeof(float) * kMixChannels);
            frames = std::min(frames, kMaxDecodedFrames - Frames());
            m_Out.insert(m_Out.end(), buffer, buffer + frames * kMixChannels);
            if (Full())
                return;
        }
    }

    SDL_AudioStream* m_Stream = nullptr;
    std::vector<float>& m_Out;
    SDL_AudioFormat m_Format;
    int m_Rate;
    size_t m_FrameBytes;
    int64_t m_StartFrames;
    int64_t m_InputFrames = 0;
};

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void SetLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// The whole RIFF wave file, every chunk's size checked against the file's length, so that no size read
// from the file makes SDL allocate or read what is not there. A sample data chunk that runs past the end
// (a file cut short) is cut to the bytes there, as is the RIFF size; any other chunk that does fails the
// file.
bool ReadCheckedWave(const std::string& path, std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long length = ok ? std::ftell(file) : -1;
    ok = ok && length >= 12 && size_t(length) <= kMaxWaveFileBytes && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize(size_t(length));
        ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    std::fclose(file);
    if (!ok || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return false;
    const size_t size = bytes.size();
    SetLe32(bytes.data() + 4, uint32_t(size - 8));
    for (size_t at = 12; size - at >= 8;) {
        const uint64_t chunk = Le32(bytes.data() + at + 4);
        const uint64_t end = uint64_t(at) + 8 + chunk;
        if (end > size) {
            if (std::memcmp(bytes.data() + at, "data", 4) != 0)
                return false;
            SetLe32(bytes.data() + at + 4, uint32_t(size - at - 8));
            break;
        }
        at = size_t(end + (chunk & 1));
        if (at > size)
            break;
    }
    return true;
}

bool DecodeWave(const std::string& path, std::vector<float>& out)
{
    std::vector<uint8_t> bytes;
    if (!ReadCheckedWave(path, bytes))
        return false;
    SDL_RWops* file = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    if (!file)
        return false;
    SDL_AudioSpec spec{};
    Uint8* data = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV_RW(file, 1, &spec, &data, &length))
        return false;
    bool ok = false;
    {
        Converter converter(spec.format, spec.channels, spec.freq, out);
        if (converter.Ok() && converter.Put(data, length)) {
            converter.Finish();
            ok = true;
        }
    }
    SDL_FreeWAV(data);
    return ok;
}

SDL_AudioFormat FormatOf(int encoding)
{
    switch (encoding) {
    case MPG123_ENC_SIGNED_16:
        return AUDIO_S16SYS;
    case MPG123_ENC_FLOAT_32:
        return AUDIO_F32SYS;
    default:
        return 0;
    }
}

bool DecodeMpeg(const std::string& path, std::vector<float>& out)
{
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });

    int error = MPG123_OK;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    if (!handle)
        return false;
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // 16-bit output at whatever rate and channel count the stream has; the converter does the rest.
    mpg123_format_none(handle);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);

    bool ok = false;
    if (mpg123_open(handle, path.c_str()) == MPG123_OK) {
        std::unique_ptr<Converter> converter;
        auto newFormat = [&]() {
            if (converter)
                converter->Finish();
            long rate = 0;
            int channels = 0, encoding = 0;
            converter.reset();
            if (mpg123_getformat(handle, &rate, &channels, &encoding) == MPG123_OK && FormatOf(encoding) != 0)
                converter = std::make_unique<Converter>(FormatOf(encoding), channels, int(rate), out);
            return converter && converter->Ok();
        };
        unsigned char buffer[32768];
        for (;;) {
            size_t done = 0;
            const int result = mpg123_read(handle, buffer, sizeof(buffer), &done);
            if (result == MPG123_NEW_FORMAT || (done > 0 && !converter)) {
                if (!newFormat())
                    break;
            }
            if (done > 0 && (!converter->Put(buffer, done) || converter->Full()))
                break;
            if (result != MPG123_OK && result != MPG123_NEW_FORMAT)
                break; // MPG123_DONE at the end; an error keeps what was decoded before it
        }
        if (converter)
            converter->Finish();
        ok = true;
        mpg123_close(handle);
    }
    mpg123_delete(handle);
    return ok;
}

bool IsRiffWave(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    unsigned char head[12] = {};
    const size_t got = std::fread(head, 1, sizeof(head), file);
    std::fclose(file);
    return got == sizeof(head) && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
}

} // namespace

bool DecodeFile(const std::string& path, std::vector<float>& samples)
{
    samples.clear();
    // The kind of file is told by its contents, not by its name.
    const bool ok = IsRiffWave(path) ? DecodeWave(path, samples) : DecodeMpeg(path, samples);
    if (!ok || samples.empty()) {
        samples.clear();
        samples.shrink_to_fit();
        return false;
    }
    samples.shrink_to_fit();
    return true;
}

} // namespace host::sound_detail
