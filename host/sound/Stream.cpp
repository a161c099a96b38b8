// Music streamed while it plays: a thread per stream decodes ahead of the mixer into a ring of a few
// seconds, so that loading a long file costs only the opening and its memory stays small.
#include <algorithm>

#include "host/sound/AudioMixer.h"
#include "host/sound/SoundInternal.h"

namespace host::sound_detail {

namespace {

constexpr int64_t kRingFrames = int64_t(2) * kMixRate; // two seconds ahead
constexpr int64_t kBlockFrames = kMixRate / 8;         // decoded a block at a time

} // namespace

Stream::Stream(std::unique_ptr<Decoder> decoder, std::mutex& lock)
    : m_Lock(lock)
    , m_Decoder(std::move(decoder))
    , m_Ring(size_t(kRingFrames) * kMixChannels)
    , m_Block(size_t(kBlockFrames) * kMixChannels)
{
    m_Thread = std::thread([this] { Run(); });
}

Stream::~Stream()
{
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        m_Quit = true;
    }
    m_Changed.notify_all();
    m_Thread.join();
}

int64_t Stream::MixInto(float* out, int64_t frames)
{
    const int64_t count = std::min(frames, m_Ready);
    for (int64_t i = 0; i < count; ++i) {
        const float* src = m_Ring.data() + m_Read * kMixChannels;
        out[i * kMixChannels] += src[0];
        out[i * kMixChannels + 1] += src[1];
        m_Read = (m_Read + 1) % size_t(kRingFrames);
    }
    m_Ready -= count;
    if (count > 0)
        m_Changed.notify_all();
    return count;
}

void Stream::Seek(int64_t frame)
{
    m_Read = 0;
    m_Ready = 0;
    m_DecodedTo = frame;
    m_SeekTo = frame;
    ++m_Generation;
    m_Changed.notify_all();
}

void Stream::WaitFor(std::unique_lock<std::mutex>& hold, int64_t frames)
{
    frames = std::min(frames, kRingFrames);
    m_Changed.wait(hold, [&] { return m_Ready >= frames || m_DecodedTo >= m_Decoder->Frames(); });
}

void Stream::Run()
{
    float* const block = m_Block.data();
    std::unique_lock<std::mutex> hold(m_Lock);
    for (;;) {
        m_Changed.wait(hold, [&] {
            return m_Quit || m_SeekTo >= 0
                || (m_DecodedTo < m_Decoder->Frames() && m_Ready + kBlockFrames <= kRingFrames);
        });
        if (m_Quit)
            return;
        const uint64_t generation = m_Generation;
        const int64_t seekTo = m_SeekTo;
        m_SeekTo = -1;
        // The decoder is the thread's own: it is used without the lock, which the mixer needs meanwhile.
        hold.unlock();
        if (seekTo >= 0)
            m_Decoder->Seek(seekTo);
        const int64_t got = m_Decoder->Read(block, kBlockFrames);
        hold.lock();
        if (generation != m_Generation || got <= 0)
            continue; // a seek came meanwhile: this block is of the old place
        size_t write = (m_Read + size_t(m_Ready)) % size_t(kRingFrames);
        for (int64_t i = 0; i < got; ++i) {
            std::copy_n(block + i * kMixChannels, kMixChannels, m_Ring.data() + write * kMixChannels);
            write = (write + 1) % size_t(kRingFrames);
        }
        m_Ready += got;
        m_DecodedTo += got;
        m_Changed.notify_all();
    }
}

} // namespace host::sound_detail
