// The audio output shared by the DirectSound object and the filter graphs, and hooks for tests to run the
// mixer by hand and to watch what the graphs are told.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// The output format: interleaved 32-bit float stereo at 44 100 frames per second. Decoded files are
// converted to it (a 16-bit sample s becomes s / 32768, mono is copied to both channels) and kept so.
constexpr int kMixRate = 44100;
constexpr int kMixChannels = 2;

// Mixes `frames` frames of every running graph into `out` (frames * kMixChannels floats), advancing their
// positions, as the audio thread does for each of its buffers.
void MixAudio(float* out, int frames);

// While one of these lives the audio thread outputs silence and moves no graph, so that a test can drive
// the graphs with MixAudio alone.
class ScopedManualMixing {
public:
    ScopedManualMixing();
    ~ScopedManualMixing();
    ScopedManualMixing(const ScopedManualMixing&) = delete;
    ScopedManualMixing& operator=(const ScopedManualMixing&) = delete;
};

// Whether the output device is open (by a DirectSound object or by a graph that rendered a file).
bool IsAudioOutputOpen();

// Filter graphs that exist now.
int LiveFilterGraphCount();

// One call made on a graph: `graph` is the graph's serial number, which grows with each graph created;
// `what` is "Create", "RenderFile", "Run", "Pause", "Stop", "SetPositions" or "Destroy".
struct GraphEvent {
    int graph;
    std::string what;
    bool operator==(const GraphEvent&) const = default;
};

// Records the graphs' events while it lives.
class ScopedGraphEventLog {
public:
    ScopedGraphEventLog();
    ~ScopedGraphEventLog();
    ScopedGraphEventLog(const ScopedGraphEventLog&) = delete;
    ScopedGraphEventLog& operator=(const ScopedGraphEventLog&) = delete;

    std::vector<GraphEvent> Events() const;
    void Clear();
};

} // namespace host
