// Decoding into the output format. A source gives float stereo at the file's own rate (PCM and float wave
// files read here, other wave encodings through SDL, MPEG audio through libmpg123); a stateful resampler
// (libsoxr) turns it into the output rate. The output length is the length the input stands for at the
// output rate, so a decoder may be read whole at load or a block at a time while it plays.
#include <SDL.h>
#include <mpg123.h>
#include <soxr.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "host/sound/AudioMixer.h"
#include "host/sound/SoundInternal.h"

namespace host::sound_detail {

namespace {

constexpr int kMinRate = 1000;
constexpr int kMaxRate = 384000;
constexpr int kMaxChannels = 8;

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

class File {
public:
    explicit File(const std::string& path) : m_File(std::fopen(path.c_str(), "rb")) {}
    ~File()
    {
        if (m_File)
            std::fclose(m_File);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    bool Ok() const { return m_File != nullptr; }
    int64_t Size()
    {
        if (std::fseek(m_File, 0, SEEK_END) != 0)
            return -1;
        const long size = std::ftell(m_File);
        return size < 0 ? -1 : int64_t(size);
    }
    bool ReadAt(int64_t offset, void* out, size_t bytes)
    {
        return std::fseek(m_File, long(offset), SEEK_SET) == 0 && std::fread(out, 1, bytes, m_File) == bytes;
    }
    size_t Read(void* out, size_t bytes) { return std::fread(out, 1, bytes, m_File); }
    bool SeekTo(int64_t offset) { return std::fseek(m_File, long(offset), SEEK_SET) == 0; }

private:
    FILE* m_File;
};

// ---------------------------------------------------------------------------------------------------------
// RIFF wave: the chunks are checked against the file's length before anything is read or allocated.

struct WaveInfo {
    int tag = 0;          // format tag, the sub-format's for extensible files
    int channels = 0;
    int rate = 0;
    int blockAlign = 0;
    int bits = 0;
    int64_t dataOffset = -1;
    int64_t dataBytes = 0; // what the file holds of the data chunk
};

// False when the file is not a wave file that can be read: a chunk that runs past the end of the file
// (but for the data chunk, which is taken as far as the file goes), no format or no data.
bool ReadWaveInfo(File& file, WaveInfo& info)
{
    const int64_t size = file.Size();
    uint8_t head[12];
    if (size < 12 || !file.ReadAt(0, head, sizeof(head)) || std::memcmp(head, "RIFF", 4) != 0
        || std::memcmp(head + 8, "WAVE", 4) != 0)
        return false;
    bool haveFormat = false;
    int64_t at = 12;
    while (at + 8 <= size) {
        uint8_t chunk[8];
        if (!file.ReadAt(at, chunk, sizeof(chunk)))
            return false;
        const int64_t length = Get32(chunk + 4);
        const int64_t body = at + 8;
        if (std::memcmp(chunk, "data", 4) == 0) {
            info.dataOffset = body;
            info.dataBytes = std::min(length, size - body);
            break;
        }
        if (body + length > size)
            return false;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16 || length > 1024)
                return false;
            uint8_t fmt[1024];
            if (!file.ReadAt(body, fmt, size_t(length)))
                return false;
            info.tag = Get16(fmt);
            info.channels = Get16(fmt + 2);
            info.rate = int(std::min<uint32_t>(Get32(fmt + 4), uint32_t(INT32_MAX)));
            info.blockAlign = Get16(fmt + 12);
            info.bits = Get16(fmt + 14);
            if (info.tag == 0xFFFE && length >= 40 && Get16(fmt + 16) >= 22)
                info.tag = Get16(fmt + 24); // the sub-format's first two bytes name its encoding
            haveFormat = true;
        }
        at = body + length + (length & 1);
    }
    if (!haveFormat || info.dataOffset < 0)
        return false;
    return info.channels >= 1 && info.channels <= kMaxChannels && info.rate >= kMinRate && info.rate <= kMaxRate
        && info.blockAlign > 0;
}

// Samples of one frame to float stereo; mono goes to both channels.
void ToStereo(const float* frame, int channels, float* out)
{
    out[0] = frame[0];
    out[1] = channels > 1 ? frame[1] : frame[0];
}

// PCM (8, 16, 24, 32 bits) and IEEE float (32, 64 bits) wave data, mono or stereo, read as it plays. The
// sample conversions are the ones the rest of the layer uses (a 16-bit s becomes s / 32768).
class WaveSource final : public Source {
public:
    static std::unique_ptr<Source> Open(const std::string& path, const WaveInfo& info)
    {
        const bool pcm = info.tag == 1 && (info.bits == 8 || info.bits == 16 || info.bits == 24 || info.bits == 32);
        const bool real = info.tag == 3 && (info.bits == 32 || info.bits == 64);
        if (!(pcm || real) || info.channels > 2 || info.blockAlign != info.channels * info.bits / 8)
            return nullptr;
        auto source = std::unique_ptr<WaveSource>(new WaveSource(path, info));
        if (!source->m_File.Ok() || !source->m_File.SeekTo(info.dataOffset))
            return nullptr;
        return source;
    }

    int Rate() const override { return m_Info.rate; }
    int64_t Frames() const override { return m_Info.dataBytes / m_Info.blockAlign; }

    int64_t Read(float* out, int64_t frames) override
    {
        frames = std::min(frames, Frames() - m_Frame);
        int64_t done = 0;
        uint8_t bytes[8192];
        const int64_t perRead = int64_t(sizeof(bytes)) / m_Info.blockAlign;
        while (done < frames) {
            const int64_t want = std::min(perRead, frames - done);
            const size_t got = m_File.Read(bytes, size_t(want * m_Info.blockAlign)) / size_t(m_Info.blockAlign);
            for (size_t i = 0; i < got; ++i) {
                float frame[2] = {};
                for (int c = 0; c < m_Info.channels; ++c)
                    frame[c] = Sample(bytes + i * size_t(m_Info.blockAlign) + size_t(c * m_Info.bits / 8));
                ToStereo(frame, m_Info.channels, out + (done + int64_t(i)) * kMixChannels);
            }
            done += int64_t(got);
            if (got < size_t(want))
                break;
        }
        m_Frame += done;
        return done;
    }

    bool Seek(int64_t frame) override
    {
        m_Frame = std::clamp<int64_t>(frame, 0, Frames());
        return m_File.SeekTo(m_Info.dataOffset + m_Frame * m_Info.blockAlign);
    }

private:
    WaveSource(const std::string& path, const WaveInfo& info) : m_File(path), m_Info(info) {}

    float Sample(const uint8_t* p) const
    {
        switch (m_Info.tag == 3 ? -m_Info.bits : m_Info.bits) {
        case 8: return float(p[0]) * (1.0f / 128.0f) - 1.0f;
        case 16: return float(int16_t(Get16(p))) * (1.0f / 32768.0f);
        case 24: return float(int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8)
                 * (1.0f / 8388608.0f);
        case 32: return float(int32_t(Get32(p)) >> 8) * (1.0f / 8388608.0f);
        case -32: {
            float f;
            std::memcpy(&f, p, 4);
            return f;
        }
        default: {
            double d;
            std::memcpy(&d, p, 8);
            return float(d);
        }
        }
    }

    File m_File;
    WaveInfo m_Info;
    int64_t m_Frame = 0;
};

// Samples held in memory, float stereo at their own rate.
class MemorySource final : public Source {
public:
    MemorySource(std::vector<float> samples, int rate) : m_Samples(std::move(samples)), m_Rate(rate) {}
    int Rate() const override { return m_Rate; }
    int64_t Frames() const override { return int64_t(m_Samples.size()) / kMixChannels; }
    int64_t Read(float* out, int64_t frames) override
    {
        frames = std::min(frames, Frames() - m_Frame);
        std::copy_n(m_Samples.data() + m_Frame * kMixChannels, frames * kMixChannels, out);
        m_Frame += frames;
        return frames;
    }
    bool Seek(int64_t frame) override
    {
        m_Frame = std::clamp<int64_t>(frame, 0, Frames());
        return true;
    }

private:
    std::vector<float> m_Samples;
    int m_Rate;
    int64_t m_Frame = 0;
};

// Other wave encodings (ADPCM, A-law, mu-law, more than two channels) through SDL's loader, which sees the
// file with its data chunk cut to what the file holds and honours the fact chunk's length (no padding).
// These are short sounds: they are decoded whole.
std::unique_ptr<Source> OpenWaveThroughSdl(const std::string& path, const WaveInfo& info)
{
    if (info.tag == 0x55 || info.tag == 3)
        return nullptr; // MPEG audio inside a wave file, or float data this layer does not read
    File file(path);
    const int64_t size = file.Ok() ? file.Size() : -1;
    if (size <= 0 || size > (int64_t(1) << 30))
        return nullptr;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!file.ReadAt(0, bytes.data(), bytes.size()))
        return nullptr;
    const uint32_t dataBytes = uint32_t(info.dataBytes);
    std::memcpy(bytes.data() + info.dataOffset - 4, &dataBytes, 4); // little-endian host
    SDL_SetHint(SDL_HINT_WAVE_FACT_CHUNK, "truncate");
    SDL_RWops* memory = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    SDL_AudioSpec spec {};
    Uint8* data = nullptr;
    Uint32 length = 0;
    const bool loaded = memory && SDL_LoadWAV_RW(memory, 1, &spec, &data, &length);
    SDL_ResetHint(SDL_HINT_WAVE_FACT_CHUNK);
    if (!loaded)
        return nullptr;
    std::vector<float> samples;
    bool ok = false;
    // Only the sample format and the channels change here: the rate stays the file's.
    if (SDL_AudioStream* stream = SDL_NewAudioStream(spec.format, spec.channels, spec.freq, AUDIO_F32SYS,
                                                     kMixChannels, spec.freq)) {
        ok = SDL_AudioStreamPut(stream, data, int(length)) == 0 && SDL_AudioStreamFlush(stream) == 0;
        samples.resize(size_t(SDL_AudioStreamAvailable(stream)) / sizeof(float));
        samples.resize(size_t(std::max(0, SDL_AudioStreamGet(stream, samples.data(), int(samples.size() * sizeof(float)))))
                       / sizeof(float));
        SDL_FreeAudioStream(stream);
    }
    SDL_FreeWAV(data);
    if (!ok || samples.empty() || spec.freq < kMinRate || spec.freq > kMaxRate)
        return nullptr;
    return std::make_unique<MemorySource>(std::move(samples), spec.freq);
}

// ---------------------------------------------------------------------------------------------------------
// MPEG audio, with its gapless length (encoder delay and padding taken off), read as it plays.

// Whether the stream begins with a Xing or Info frame that gives the number of frames.
bool HasFrameCount(const std::string& path)
{
    File file(path);
    uint8_t head[10];
    if (!file.Ok() || !file.ReadAt(0, head, sizeof(head)))
        return false;
    int64_t at = 0;
    if (std::memcmp(head, "ID3", 3) == 0) {
        at = 10 + ((int64_t(head[6] & 0x7F) << 21) | (int64_t(head[7] & 0x7F) << 14) | (int64_t(head[8] & 0x7F) << 7)
                   | int64_t(head[9] & 0x7F));
        if (head[5] & 0x10)
            at += 10; // a footer
    }
    uint8_t frame[64];
    if (!file.ReadAt(at, frame, sizeof(frame)) || frame[0] != 0xFF || (frame[1] & 0xE0) != 0xE0)
        return false;
    const bool mpeg1 = (frame[1] & 0x18) == 0x18;
    const bool mono = (frame[3] & 0xC0) == 0xC0;
    const int side = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    const uint8_t* tag = frame + 4 + side;
    if (std::memcmp(tag, "Xing", 4) != 0 && std::memcmp(tag, "Info", 4) != 0)
        return false;
    const uint32_t flags = uint32_t(tag[4]) << 24 | uint32_t(tag[5]) << 16 | uint32_t(tag[6]) << 8 | tag[7];
    const uint32_t frames = uint32_t(tag[8]) << 24 | uint32_t(tag[9]) << 16 | uint32_t(tag[10]) << 8 | tag[11];
    return (flags & 1) && frames > 0;
}

class MpegSource final : public Source {
public:
    static std::unique_ptr<Source> Open(const std::string& path)
    {
        static std::once_flag once;
        std::call_once(once, [] { mpg123_init(); });
        auto source = std::unique_ptr<MpegSource>(new MpegSource);
        int error = MPG123_OK;
        source->m_Handle = mpg123_new(nullptr, &error);
        mpg123_handle* h = source->m_Handle;
        if (!h)
            return nullptr;
        mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_STEREO | MPG123_GAPLESS, 0);
        mpg123_format_none(h);
        const long* rates = nullptr;
        size_t rateCount = 0;
        mpg123_rates(&rates, &rateCount);
        for (size_t i = 0; i < rateCount; ++i)
            mpg123_format(h, rates[i], MPG123_STEREO, MPG123_ENC_FLOAT_32);
        if (mpg123_open(h, path.c_str()) != MPG123_OK)
            return nullptr;
        long rate = 0;
        int channels = 0, encoding = 0;
        if (mpg123_getformat(h, &rate, &channels, &encoding) != MPG123_OK || channels != 2
            || encoding != MPG123_ENC_FLOAT_32 || rate < kMinRate || rate > kMaxRate)
            return nullptr;
        // An encoder's info frame that counts the frames gives the exact length; without one, a scan of the
        // frame headers (no decoding) does.
        if (!HasFrameCount(path))
            mpg123_scan(h);
        const off_t length = mpg123_length(h);
        if (length <= 0)
            return nullptr;
        source->m_Rate = int(rate);
        source->m_Frames = int64_t(length);
        return source;
    }

    ~MpegSource() override
    {
        if (m_Handle) {
            mpg123_close(m_Handle);
            mpg123_delete(m_Handle);
        }
    }

    int Rate() const override { return m_Rate; }
    int64_t Frames() const override { return m_Frames; }

    int64_t Read(float* out, int64_t frames) override
    {
        int64_t done = 0;
        while (done < frames && !m_Ended) {
            size_t bytes = 0;
            const int result = mpg123_read(m_Handle, reinterpret_cast<unsigned char*>(out + done * kMixChannels),
                                           size_t(frames - done) * kMixChannels * sizeof(float), &bytes);
            done += int64_t(bytes / (kMixChannels * sizeof(float)));
            if (result == MPG123_DONE || (result != MPG123_OK && result != MPG123_NEW_FORMAT && bytes == 0))
                m_Ended = true; // the end, or an error: what was decoded before it stands
        }
        return done;
    }

    bool Seek(int64_t frame) override
    {
        m_Ended = false;
        return mpg123_seek(m_Handle, off_t(frame), SEEK_SET) >= 0;
    }

private:
    MpegSource() = default;
    mpg123_handle* m_Handle = nullptr;
    int m_Rate = 0;
    int64_t m_Frames = 0;
    bool m_Ended = false;
};

bool IsRiffWave(File& file)
{
    uint8_t head[12] = {};
    return file.ReadAt(0, head, sizeof(head)) && std::memcmp(head, "RIFF", 4) == 0
        && std::memcmp(head + 8, "WAVE", 4) == 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------

std::unique_ptr<Source> OpenSource(const std::string& path)
{
    File file(path);
    if (!file.Ok())
        return nullptr;
    // The kind of file is told by its contents, not by its name.
    if (!IsRiffWave(file))
        return MpegSource::Open(path);
    WaveInfo info;
    if (!ReadWaveInfo(file, info))
        return nullptr;
    if (std::unique_ptr<Source> wave = WaveSource::Open(path, info))
        return wave;
    return OpenWaveThroughSdl(path, info);
}

Decoder::Decoder(std::unique_ptr<Source> source)
    : m_Source(std::move(source))
    , m_Input(size_t(kInputFrames) * kMixChannels)
{
    const int64_t rate = m_Source->Rate();
    m_Frames = (m_Source->Frames() * kMixRate + rate / 2) / rate;
    if (rate != kMixRate) {
        soxr_error_t error = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        m_Resampler = soxr_create(double(rate), double(kMixRate), kMixChannels, &error, &io, &quality, nullptr);
        if (error)
            m_Resampler = nullptr;
    }
}

Decoder::~Decoder()
{
    if (m_Resampler)
        soxr_delete(static_cast<soxr_t>(m_Resampler));
}

bool Decoder::Ok() const { return m_Frames > 0 && (m_Source->Rate() == kMixRate || m_Resampler); }

int64_t Decoder::Read(float* out, int64_t frames)
{
    frames = std::min(frames, m_Frames - m_Produced);
    if (frames <= 0)
        return 0;
    int64_t done = 0;
    if (!m_Resampler) {
        done = m_Source->Read(out, frames);
    } else {
        auto* soxr = static_cast<soxr_t>(m_Resampler);
        // The resampler may leave part of a block for the next call: the block lives with the decoder.
        float* input = m_Input.data();
        while (done < frames) {
            if (m_Pending == 0 && !m_SourceDone) {
                m_Pending = size_t(m_Source->Read(input, kInputFrames));
                m_PendingAt = 0;
                m_SourceDone = m_Pending == 0;
            }
            size_t used = 0, made = 0;
            const soxr_error_t error = m_SourceDone
                ? soxr_process(soxr, nullptr, 0, nullptr, out + done * kMixChannels, size_t(frames - done), &made)
                : soxr_process(soxr, input + m_PendingAt * kMixChannels, m_Pending, &used,
                               out + done * kMixChannels, size_t(frames - done), &made);
            if (error)
                break;
            m_PendingAt += used;
            m_Pending -= used;
            done += int64_t(made);
            if (m_SourceDone && made == 0)
                break; // flushed
        }
    }
    // A source that ends before its stated length (a cut file, a decoding error) ends in silence.
    std::fill(out + done * kMixChannels, out + frames * kMixChannels, 0.0f);
    m_Produced += frames;
    return frames;
}

bool Decoder::Seek(int64_t frame)
{
    frame = std::clamp<int64_t>(frame, 0, m_Frames);
    const int64_t source = frame * m_Source->Rate() / kMixRate;
    if (!m_Source->Seek(source))
        return false;
    if (m_Resampler)
        soxr_clear(static_cast<soxr_t>(m_Resampler));
    m_Pending = 0;
    m_SourceDone = false;
    m_Produced = frame;
    return true;
}

std::unique_ptr<Decoder> OpenDecoder(const std::string& path)
{
    std::unique_ptr<Source> source = OpenSource(path);
    if (!source)
        return nullptr;
    auto decoder = std::make_unique<Decoder>(std::move(source));
    return decoder->Ok() ? std::move(decoder) : nullptr;
}

bool DecodeWhole(Decoder& decoder, std::vector<float>& samples)
{
    samples.assign(size_t(decoder.Frames()) * kMixChannels, 0.0f);
    return decoder.Read(samples.data(), decoder.Frames()) == decoder.Frames();
}

bool DecodeFile(const std::string& path, std::vector<float>& samples)
{
    samples.clear();
    std::unique_ptr<Decoder> decoder = OpenDecoder(path);
    if (!decoder || !DecodeWhole(*decoder, samples)) {
        samples.clear();
        samples.shrink_to_fit();
        return false;
    }
    return true;
}

} // namespace host::sound_detail
