// Plays one sound file (a .wav effect or an .mp3 track) through a filter graph of its own: loaded once,
// then started, restarted, paused or looped by its owner. Missing or unplayable files are silent.
#pragma once
#include "host/sound/DirectShow.h"

class CMediaPlayer {
public:
    CMediaPlayer();
    ~CMediaPlayer();
    CMediaPlayer(const CMediaPlayer&) = delete;
    CMediaPlayer& operator=(const CMediaPlayer&) = delete;

    // Holds the file at `path`; the same path again keeps the graph as it is. Does not start playback.
    void Load(const char16_t* path);
    // Runs from where the graph stands.
    void Play();
    // Rewinds to the beginning and runs.
    void PlayFromStart();
    void Pause();
    // For looping sounds, once per frame: rewinds and runs a graph that has reached its end.
    void LoopIfEnded();
    // Lets go of the loaded file.
    void Close();

private:
    host::IGraphBuilder* m_Graph;
    host::IMediaControl* m_Control;
    host::IMediaSeeking* m_Seeking;
    char16_t* m_Name;
    bool m_Loaded;
};
