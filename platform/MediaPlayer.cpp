/*
 * Wraps one DirectShow filter graph per file, with separate interfaces for running and seeking.
 * m_Loaded guards the playback calls, which do nothing until Load has built a graph. COM must be
 * initialised on the calling thread before Load.
 */
#include "platform/MediaPlayer.h"

#include "foundation/Strings.h"

CMediaPlayer::CMediaPlayer()
    : m_Graph(nullptr)
    , m_Control(nullptr)
    , m_Seeking(nullptr)
    , m_Name(nullptr)
    , m_Loaded(false)
{
}

CMediaPlayer::~CMediaPlayer() { Close(); }

void CMediaPlayer::Load(const char16_t* path)
{
    if (m_Loaded && WideEqual(path, m_Name))
        return;
    Close();
    m_Name = WideDuplicate(path);
    if (host::FAILED(host::CoCreateInstance(host::CLSID_FilterGraph, nullptr, host::CLSCTX_INPROC_SERVER,
                                            host::IID_IGraphBuilder, reinterpret_cast<void**>(&m_Graph)))
        || !m_Graph) {
        // Nothing may stay behind here, because Close returns early while m_Loaded is false.
        delete[] m_Name;
        m_Name = nullptr;
        m_Graph = nullptr;
        return;
    }
    m_Graph->QueryInterface(host::IID_IMediaControl, reinterpret_cast<void**>(&m_Control));
    m_Graph->QueryInterface(host::IID_IMediaSeeking, reinterpret_cast<void**>(&m_Seeking));
    // The result is not checked, so a file that cannot be rendered still counts as loaded and the
    // same path is not tried again.
    m_Graph->RenderFile(path, nullptr);
    m_Loaded = true;
}

void CMediaPlayer::Play()
{
    if (!m_Loaded)
        return;
    m_Control->Run();
}

void CMediaPlayer::PlayFromStart()
{
    if (!m_Loaded)
        return;
    host::LONGLONG start = 0;
    m_Seeking->SetPositions(&start, host::AM_SEEKING_AbsolutePositioning, nullptr, host::AM_SEEKING_NoPositioning);
    m_Control->Run();
}

void CMediaPlayer::Pause()
{
    if (!m_Loaded)
        return;
    m_Control->Pause();
}

void CMediaPlayer::LoopIfEnded()
{
    if (!m_Loaded)
        return;
    host::LONGLONG current = 0;
    host::LONGLONG stop = 0;
    // In DirectShow's default 100 ns units the margin of 1000 is 0.1 ms: a one-second sound, stop
    // 10000000, restarts from 9999000 on.
    if (host::SUCCEEDED(m_Seeking->GetPositions(&current, &stop)) && current >= stop - 1000)
        PlayFromStart();
}

void CMediaPlayer::Close()
{
    if (!m_Loaded)
        return;
    // Has to run while m_Loaded is still true, or Pause would return at once.
    Pause();
    delete[] m_Name;
    m_Name = nullptr;
    m_Graph->Release();
    m_Control->Release();
    m_Seeking->Release();
    m_Graph = nullptr;
    m_Control = nullptr;
    m_Seeking = nullptr;
    m_Loaded = false;
}
