#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "host/sound/AudioMixer.h"
#include "host/sound/SoundInternal.h"

namespace host::sound_detail {

namespace {

void SDLCALL AudioCallback(void*, Uint8* stream, int length)
{
    Mixer::Get().Mix(reinterpret_cast<float*>(stream), length / int(sizeof(float) * kMixChannels), true);
}

uint32_t OpenDevice()
{
    SDL_AudioSpec want{};
    want.freq = kMixRate;
    want.format = AUDIO_F32SYS;
    want.channels = kMixChannels;
    want.samples = 1024;
    want.callback = AudioCallback;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return 0;
    SDL_AudioSpec have{};
    // No format changes allowed: SDL converts to the hardware's format itself.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return device;
}

} // namespace

Mixer& Mixer::Get()
{
    // Never destroyed: the audio thread may still run while static objects are torn down.
    static Mixer* mixer = new Mixer;
    return *mixer;
}

void Mixer::Register(Voice* voice)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    m_Voices.push_back(voice);
}

void Mixer::Unregister(Voice* voice)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    m_Voices.erase(std::remove(m_Voices.begin(), m_Voices.end(), voice), m_Voices.end());
}

void Mixer::Mix(float* out, int frames, bool fromDevice)
{
    std::unique_lock<std::mutex> hold(m_Lock);
    if (fromDevice && m_Manual > 0) {
        std::fill(out, out + size_t(frames) * kMixChannels, 0.0f);
        return;
    }
    if (fromDevice) {
        MixLocked(out, frames);
        return;
    }
    // Mixed by hand (tests): in pieces of what a stream holds ahead, each stream given the time to decode
    // what the piece takes, so the result does not depend on the decoding threads' speed. The audio thread
    // never waits.
    constexpr int kPiece = 4096;
    for (int done = 0; done < frames; done += kPiece) {
        const int piece = std::min(kPiece, frames - done);
        for (Voice* voice : m_Voices)
            if (voice->stream && voice->state == VoiceState::Running)
                voice->stream->WaitFor(hold, std::min<int64_t>(piece, voice->frames - voice->position));
        MixLocked(out + size_t(done) * kMixChannels, piece);
    }
}

void Mixer::MixLocked(float* out, int frames)
{
    std::fill(out, out + size_t(frames) * kMixChannels, 0.0f);
    for (Voice* voice : m_Voices) {
        if (voice->state != VoiceState::Running || voice->position >= voice->frames)
            continue;
        const int64_t count = std::min<int64_t>(frames, voice->frames - voice->position);
        if (voice->stream) {
            // What the decoding thread has not made yet is not played: the position waits for it.
            voice->position += voice->stream->MixInto(out, count);
            continue;
        }
        const float* src = voice->samples.data() + voice->position * kMixChannels;
        for (int64_t i = 0; i < count * kMixChannels; ++i)
            out[i] += src[i];
        voice->position += count;
    }
    for (int i = 0; i < frames * kMixChannels; ++i)
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

void Mixer::BeginManual()
{
    std::lock_guard<std::mutex> hold(m_Lock);
    ++m_Manual;
}

void Mixer::EndManual()
{
    std::lock_guard<std::mutex> hold(m_Lock);
    --m_Manual;
}

bool Mixer::AcquireOutput()
{
    std::lock_guard<std::mutex> hold(m_OutputLock);
    if (m_OutputUsers == 0) {
        m_Device = OpenDevice();
        // Where no driver was asked for and none works (no sound card), play silently on SDL's dummy
        // driver, which runs the audio thread in real time.
        if (m_Device == 0 && !std::getenv("SDL_AUDIODRIVER") && !SDL_GetHint(SDL_HINT_AUDIODRIVER)) {
            SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
            m_Device = OpenDevice();
            SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        }
        if (m_Device == 0)
            return false;
        SDL_PauseAudioDevice(m_Device, 0);
    }
    ++m_OutputUsers;
    return true;
}

void Mixer::ReleaseOutput()
{
    std::lock_guard<std::mutex> hold(m_OutputLock);
    if (m_OutputUsers <= 0 || --m_OutputUsers > 0)
        return;
    // Waits for the audio thread to end; it takes m_Lock, which is not held here.
    SDL_CloseAudioDevice(m_Device);
    m_Device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool Mixer::IsOutputOpen()
{
    std::lock_guard<std::mutex> hold(m_OutputLock);
    return m_OutputUsers > 0;
}

int Mixer::NewGraphSerial()
{
    std::lock_guard<std::mutex> hold(m_LogLock);
    return m_NextSerial++;
}

void Mixer::Log(int graph, const char* what)
{
    std::lock_guard<std::mutex> hold(m_LogLock);
    if (m_Logging)
        m_Log.emplace_back(graph, what);
}

void Mixer::SetLogging(bool on)
{
    std::lock_guard<std::mutex> hold(m_LogLock);
    m_Logging = on;
    m_Log.clear();
}

std::vector<std::pair<int, std::string>> Mixer::LogEntries()
{
    std::lock_guard<std::mutex> hold(m_LogLock);
    return m_Log;
}

void Mixer::ClearLog()
{
    std::lock_guard<std::mutex> hold(m_LogLock);
    m_Log.clear();
}

int Mixer::LiveGraphs()
{
    std::lock_guard<std::mutex> hold(m_LogLock);
    return m_LiveGraphs;
}

void Mixer::CountGraph(int delta)
{
    std::lock_guard<std::mutex> hold(m_LogLock);
    m_LiveGraphs += delta;
}

} // namespace host::sound_detail

namespace host {

using sound_detail::Mixer;

void MixAudio(float* out, int frames) { Mixer::Get().Mix(out, frames, false); }

ScopedManualMixing::ScopedManualMixing() { Mixer::Get().BeginManual(); }
ScopedManualMixing::~ScopedManualMixing() { Mixer::Get().EndManual(); }

bool IsAudioOutputOpen() { return Mixer::Get().IsOutputOpen(); }

int LiveFilterGraphCount() { return Mixer::Get().LiveGraphs(); }

ScopedGraphEventLog::ScopedGraphEventLog() { Mixer::Get().SetLogging(true); }
ScopedGraphEventLog::~ScopedGraphEventLog() { Mixer::Get().SetLogging(false); }

std::vector<GraphEvent> ScopedGraphEventLog::Events() const
{
    std::vector<GraphEvent> events;
    for (auto& [graph, what] : Mixer::Get().LogEntries())
        events.push_back({graph, what});
    return events;
}

void ScopedGraphEventLog::Clear() { Mixer::Get().ClearLog(); }

} // namespace host
