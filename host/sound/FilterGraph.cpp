/*
 * Plays a sound file by filling a Voice that the mixer reads and advances on the audio thread.
 * RenderFile puts a short file into the voice as samples and a longer one behind a Stream. Run,
 * Pause and Stop then only switch the voice's state, and SetPositions moves its position, under
 * the mixer's lock. The voice is registered for the graph's whole life, so the destructor must
 * unregister it before anything it points to is freed.
 */
#include <atomic>
#include <optional>

#include "host/core/Files.h"
#include "host/core/Text.h"
#include "host/sound/AudioMixer.h"
#include "host/sound/DirectShow.h"
#include "host/sound/SoundInternal.h"

namespace host::sound_detail {

namespace {

constexpr int64_t kUnitsPerSecond = 10'000'000;

// Whole seconds and the rest apart, so that the length a damaged header claims cannot overflow the product.
REFERENCE_TIME FramesToTime(int64_t frames)
{
    // Rounds down: at a rate of 44100, frame 1 becomes 226 units (226.76 before the division drops
    // the rest).
    return frames / kMixRate * kUnitsPerSecond + frames % kMixRate * kUnitsPerSecond / kMixRate;
}

// The nearest frame; FramesToTime followed by this gives the same frame back.
int64_t TimeToFrames(REFERENCE_TIME time)
{
    // Adding half of the divisor rounds to nearest, which undoes the rounding down in
    // FramesToTime: at 44100, 226 units give 0.997 frames and so frame 1, not 0. Times must not be
    // negative, as the division would then round them wrongly.
    return time / kUnitsPerSecond * kMixRate + (time % kUnitsPerSecond * kMixRate + kUnitsPerSecond / 2) / kUnitsPerSecond;
}


// One object behind the three interfaces, with one reference count.
class FilterGraph final : public IGraphBuilder, public IMediaControl, public IMediaSeeking {
public:
    FilterGraph()
        : m_Serial(Mixer::Get().NewGraphSerial())
    {
        Mixer::Get().CountGraph(+1);
        Mixer::Get().Log(m_Serial, "Create");
        // The audio thread can see the voice from here on, but skips it while it is stopped or has
        // no frames.
        Mixer::Get().Register(&m_Voice);
    }

    ~FilterGraph() override
    {
        Mixer::Get().Log(m_Serial, "Destroy");
        // After this the audio thread no longer sees the voice, and its stream can go.
        Mixer::Get().Unregister(&m_Voice);
        m_Stream.reset();
        if (m_HoldsOutput)
            Mixer::Get().ReleaseOutput();
        Mixer::Get().CountGraph(-1);
    }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        // Each interface carries its own IUnknown base, so the cast has to name one. IUnknown is
        // answered through IGraphBuilder every time, which keeps the object's identity pointer the
        // same.
        if (riid == IID_IUnknown || riid == IID_IGraphBuilder)
            *object = static_cast<IGraphBuilder*>(this);
        else if (riid == IID_IMediaControl)
            *object = static_cast<IMediaControl*>(this);
        else if (riid == IID_IMediaSeeking)
            *object = static_cast<IMediaSeeking*>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }

    ULONG AddRef() override { return ++m_References; }

    ULONG Release() override
    {
        const ULONG left = --m_References;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT RenderFile(const char16_t* file, const char16_t* playList) override
    {
        Mixer::Get().Log(m_Serial, "RenderFile");
        if (!file)
            return E_POINTER;
        if (playList)
            return E_INVALIDARG;
        // Set only once a file has been rendered, so a call that failed can be followed by another
        // try.
        if (m_HoldsOutput)
            return VFW_E_WRONG_STATE; // this graph already plays a file
        const std::optional<std::string> path = ResolveFilePath(Utf16ToUtf8(file), FileAccess::Read);
        if (!path)
            return HRESULT_FILE_NOT_FOUND;
        if (!Mixer::Get().AcquireOutput())
            return VFW_E_NO_AUDIO_HARDWARE;
        std::unique_ptr<Decoder> decoder = OpenDecoder(*path);
        std::vector<float> samples;
        // Short sounds are decoded now; longer ones (music) are decoded ahead while they play.
        const bool whole = decoder && decoder->Frames() <= kWholeDecodeFrames;
        // Only a short file is decoded in this test. For a longer one, a decoding error further in
        // is not reported by this call.
        if (!decoder || (whole && !DecodeWhole(*decoder, samples))) {
            Mixer::Get().ReleaseOutput();
            return VFW_E_UNSUPPORTED_STREAM;
        }
        m_HoldsOutput = true;
        // Taken now because the decoder may be moved into the stream below.
        const int64_t frames = decoder->Frames();
        // Made before the lock is taken, since the stream's constructor is called without it.
        if (!whole)
            m_Stream = std::make_unique<Stream>(std::move(decoder), Mixer::Get().Lock());
        // The fields change under one hold of the lock, so the audio thread finds either the empty
        // voice or the complete one.
        std::lock_guard<std::mutex> hold(Mixer::Get().Lock());
        m_Voice.frames = frames;
        m_Voice.samples = std::move(samples);
        m_Voice.stream = m_Stream.get();
        m_Voice.position = 0;
        m_Voice.rendered = true;
        return S_OK;
    }

    HRESULT Run() override { return SetState(VoiceState::Running, "Run"); }
    HRESULT Pause() override { return SetState(VoiceState::Paused, "Pause"); }
    HRESULT Stop() override { return SetState(VoiceState::Stopped, "Stop"); }

    HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override
    {
        Mixer::Get().Log(m_Serial, "SetPositions");
        if (currentFlags != AM_SEEKING_NoPositioning && currentFlags != AM_SEEKING_AbsolutePositioning)
            return E_INVALIDARG;
        if (stopFlags != AM_SEEKING_NoPositioning)
            return E_NOTIMPL; // the stop position is always the end of the stream
        if (currentFlags == AM_SEEKING_AbsolutePositioning && !current)
            return E_POINTER;
        std::lock_guard<std::mutex> hold(Mixer::Get().Lock());
        if (!m_Voice.rendered)
            return E_NOTIMPL;
        if (currentFlags == AM_SEEKING_AbsolutePositioning) {
            const REFERENCE_TIME end = FramesToTime(m_Voice.frames);
            // Clamped in time units before the conversion, so -5 becomes 0 and a huge value
            // becomes the end.
            const REFERENCE_TIME time = *current < 0 ? 0 : (*current > end ? end : *current);
            m_Voice.position = std::min(TimeToFrames(time), m_Voice.frames);
            // Moved under the same lock as the position, so the mixer cannot add frames from the
            // old place at the new one.
            if (m_Voice.stream)
                m_Voice.stream->Seek(m_Voice.position);
        }
        return S_OK;
    }

    HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override
    {
        std::lock_guard<std::mutex> hold(Mixer::Get().Lock());
        if (!m_Voice.rendered)
            return E_NOTIMPL;
        if (current)
            *current = FramesToTime(m_Voice.position);
        if (stop)
            *stop = FramesToTime(m_Voice.frames);
        return S_OK;
    }

private:
    // The mixer advances a position only while its voice is Running, so Paused and Stopped both
    // hold it without further work here.
    HRESULT SetState(VoiceState state, const char* what)
    {
        Mixer::Get().Log(m_Serial, what);
        std::lock_guard<std::mutex> hold(Mixer::Get().Lock());
        m_Voice.state = state;
        return S_OK;
    }

    std::atomic<ULONG> m_References{1};
    const int m_Serial;
    bool m_HoldsOutput = false; // only touched by the calling thread
    // Owns the stream; m_Voice.stream only borrows it.
    std::unique_ptr<Stream> m_Stream;
    Voice m_Voice;
};

} // namespace

// The new graph starts with one reference and a successful query adds the caller's. Dropping the
// first leaves the caller as sole owner, or deletes the graph if the query failed.
HRESULT CreateFilterGraph(REFIID riid, void** object)
{
    FilterGraph* graph = new FilterGraph;
    const HRESULT result = graph->QueryInterface(riid, object);
    graph->Release();
    return result;
}

} // namespace host::sound_detail
