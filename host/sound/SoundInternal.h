// Shared between the pieces of the sound layer; not for callers.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Com.h"

namespace host::sound_detail {

// The most a file may decode to: ten minutes of output. Longer files are cut there.
constexpr int64_t kMaxDecodedFrames = int64_t(10) * 60 * 44100;

enum class VoiceState { Stopped, Paused, Running };

// The playback state of one graph. Owned by its graph; every field is guarded by the mixer's lock,
// because the audio thread reads and advances it.
struct Voice {
    std::vector<float> samples; // interleaved stereo at the output rate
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

// Decodes the file at `path` (already resolved) to interleaved float stereo at the output rate. False
// when it cannot be read or holds no decodable sound.
bool DecodeFile(const std::string& path, std::vector<float>& samples);

// Creates a filter graph and queries it for `riid`.
HRESULT CreateFilterGraph(REFIID riid, void** object);

} // namespace host::sound_detail
