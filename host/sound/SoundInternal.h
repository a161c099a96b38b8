// Shared between the pieces of the sound layer; not for callers.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "host/sound/Com.h"

namespace host::sound_detail {

// Files that decode to more than this are streamed while they play; shorter ones (the effects) are decoded
// at load. A long ambience kept decoded whole would hold about 0.35 MB a second for as long as it is loaded.
constexpr int64_t kWholeDecodeFrames = int64_t(5) * 44100;

class Stream;

enum class VoiceState { Stopped, Paused, Running };

// The playback state of one graph. Owned by its graph; every field is guarded by the mixer's lock,
// because the audio thread reads and advances it.
struct Voice {
    std::vector<float> samples; // interleaved stereo at the output rate, when decoded whole
    Stream* stream = nullptr;   // otherwise the frames come from here
    int64_t frames = 0;
    int64_t position = 0; // in frames, 0..frames
    VoiceState state = VoiceState::Stopped;
    bool rendered = false;
};

class Mixer {
public:
    static Mixer& Get();

    std::mutex& Lock() { return m_Lock; }

    // Both lock the mixer themselves.
    void Register(Voice* voice);
    void Unregister(Voice* voice);

    // Sums every running voice into `out` and advances them. `fromDevice` is true for the audio thread,
    // which outputs silence while a test mixes by hand.
    void Mix(float* out, int frames, bool fromDevice);

    void MixLocked(float* out, int frames);

    void BeginManual();
    void EndManual();

    // The SDL output device, opened by the first user and closed with the last.
    bool AcquireOutput();
    void ReleaseOutput();
    bool IsOutputOpen();

    // Test observation of graph calls.
    int NewGraphSerial();
    void Log(int graph, const char* what);
    void SetLogging(bool on);
    std::vector<std::pair<int, std::string>> LogEntries();
    void ClearLog();
    int LiveGraphs();
    void CountGraph(int delta);

private:
    std::mutex m_Lock; // voices, manual mode
    std::vector<Voice*> m_Voices;
    int m_Manual = 0;

    std::mutex m_OutputLock; // never held together with m_Lock
    int m_OutputUsers = 0;
    uint32_t m_Device = 0;

    std::mutex m_LogLock;
    bool m_Logging = false;
    int m_NextSerial = 1;
    int m_LiveGraphs = 0;
    std::vector<std::pair<int, std::string>> m_Log;
};

// A file's samples as float stereo at the file's own rate.
class Source {
public:
    virtual ~Source() = default;
    virtual int Rate() const = 0;
    virtual int64_t Frames() const = 0;
    // Up to `frames` frames; fewer only at the end (or at an error that ends the stream early).
    virtual int64_t Read(float* out, int64_t frames) = 0;
    virtual bool Seek(int64_t frame) = 0;
};

// A source at the output rate: interleaved float stereo, exactly Frames() frames long.
class Decoder {
public:
    explicit Decoder(std::unique_ptr<Source> source);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    bool Ok() const;
    int64_t Frames() const { return m_Frames; }
    // The next `frames` frames, fewer only at the end.
    int64_t Read(float* out, int64_t frames);
    bool Seek(int64_t frame);

private:
    static constexpr int64_t kInputFrames = 2048;

    std::unique_ptr<Source> m_Source;
    std::vector<float> m_Input; // the source's block being resampled
    void* m_Resampler = nullptr;
    int64_t m_Frames = 0;
    int64_t m_Produced = 0;
    size_t m_Pending = 0, m_PendingAt = 0;
    bool m_SourceDone = false;
};

// The decoder of the file at `path` (already resolved); null when it cannot be read or holds no decodable
// sound.
std::unique_ptr<Decoder> OpenDecoder(const std::string& path);
bool DecodeWhole(Decoder& decoder, std::vector<float>& samples);
bool DecodeFile(const std::string& path, std::vector<float>& samples);

// Decodes a voice's file ahead of the mixer on a thread of its own, into a ring of a few seconds. Every
// call but the constructor and the destructor is made with the mixer's lock held.
class Stream {
public:
    Stream(std::unique_ptr<Decoder> decoder, std::mutex& lock);
    ~Stream(); // without the mixer's lock: it waits for the thread
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Adds up to `frames` frames to `out`; returns how many there were.
    int64_t MixInto(float* out, int64_t frames);
    // Playback goes on from `frame`: what was decoded ahead is dropped.
    void Seek(int64_t frame);
    // Waits (releasing the lock meanwhile) until `frames` frames are ready or the file ends.
    void WaitFor(std::unique_lock<std::mutex>& hold, int64_t frames);

private:
    void Run();

    std::mutex& m_Lock;
    std::condition_variable m_Changed;
    std::unique_ptr<Decoder> m_Decoder;
    std::vector<float> m_Ring;
    std::vector<float> m_Block; // the thread's decoding buffer, held here rather than on its stack
    size_t m_Read = 0;        // frame index in the ring
    int64_t m_Ready = 0;      // frames in the ring
    int64_t m_DecodedTo = 0;  // output frame after the last one in the ring
    int64_t m_SeekTo = -1;    // a seek the thread has still to make
    uint64_t m_Generation = 0;
    bool m_Quit = false;
    std::thread m_Thread;
};

// Creates a filter graph and queries it for `riid`.
HRESULT CreateFilterGraph(REFIID riid, void** object);

} // namespace host::sound_detail
