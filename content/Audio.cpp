// Sounds and music: small synthesisers, a step sequencer with one fixed piece per season, the wave writer
// and the MP3 encoder.
#include <algorithm>
#include <array>
#include <cstring>
#include <future>
#include <mutex>
#include <stdexcept>

#include <lame/lame.h>

#include "Generator.h"

namespace content {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kRate = float(kSampleRate);

// Appends the low `bytes` bytes of v, lowest first, as the wave format wants them; at most 4.
void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// Equal temperament around note 69 = 440 Hz, 12 notes to a doubling: 81 gives 880 Hz and 60 about
// 261.6 Hz.
float Note(float midi) { return 440.0f * std::pow(2.0f, (midi - 69.0f) / 12.0f); }

// Linear ramps given in seconds. Each is cut to the buffer's length; on a short buffer they
// overlap and multiply. A ramp of zero samples skips its loop, so nothing is divided by zero.
void Fade(std::vector<float>& s, float fadeIn, float fadeOut)
{
    const size_t in = std::min(s.size(), size_t(fadeIn * kRate)), out = std::min(s.size(), size_t(fadeOut * kRate));
    for (size_t i = 0; i < in; ++i)
        s[i] *= float(i) / float(in);
    // Counts back from the end, so the very last sample is multiplied by 0.
    for (size_t i = 0; i < out; ++i)
        s[s.size() - 1 - i] *= float(i) / float(out);
}

// Scales to a peak of -3 dBFS and fades both ends to silence.
void Finish(std::vector<float>& s, float fadeIn, float fadeOut)
{
    // The tiny start value keeps a silent or empty buffer from dividing by zero; silence stays
    // silence.
    float top = 1e-9f;
    for (float v : s)
        top = std::max(top, std::fabs(v));
    for (float& v : s)
        v *= 0.708f / top;
    // Fading after scaling means that a peak inside a ramp ends up lower than 0.708.
    Fade(s, fadeIn, fadeOut);
}

// Both sides share one factor, which keeps the balance between them: peaks of 2.0 and 0.5 become
// 0.708 and 0.177. `r` must be at least as long as `l`.
void FinishStereo(std::vector<float>& l, std::vector<float>& r, float fadeIn, float fadeOut)
{
    float top = 1e-9f;
    for (size_t i = 0; i < l.size(); ++i)
        top = std::max({ top, std::fabs(l[i]), std::fabs(r[i]) });
    for (size_t i = 0; i < l.size(); ++i) {
        l[i] *= 0.708f / top;
        r[i] *= 0.708f / top;
    }
    Fade(l, fadeIn, fadeOut);
    Fade(r, fadeIn, fadeOut);
}

// Second-order filter with its own memory of the last two inputs and outputs, so each signal needs
// its own instance. Until Set is called it passes its input through unchanged.
struct Biquad {
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    // Replaces the coefficients but keeps the memory, so a sound can sweep the cutoff while it
    // runs without restarting the filter. `q` must not be 0; a higher one gives a narrower band or
    // a sharper peak at the cutoff.
    void Set(int type, float f, float q) // 0 low-pass, 1 high-pass, 2 band-pass
    {
        // The clamp keeps the frequency above zero and below half the sample rate, where these
        // formulas stop working.
        const float w = 2 * kPi * std::clamp(f, 10.0f, kRate * 0.45f) / kRate, c = std::cos(w), al = std::sin(w) / (2 * q);
        // Every coefficient is divided by a0 here, which spares Run a division per sample.
        const float a0 = 1 + al;
        if (type == 0) {
            b0 = (1 - c) / 2 / a0;
            b1 = (1 - c) / a0;
            b2 = b0;
        } else if (type == 1) {
            b0 = (1 + c) / 2 / a0;
            b1 = -(1 + c) / a0;
            b2 = b0;
        } else {
            b0 = al / a0;
            b1 = 0;
            b2 = -al / a0;
        }
        a1 = -2 * c / a0;
        a2 = (1 - al) / a0;
    }
    float Run(float x)
    {
        const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        // The older values must move first; assigning x1 before x2 would lose one step of history.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// ---- Effects ----

std::vector<float> Buffer(float seconds) { return std::vector<float>(size_t(seconds * kRate), 0.0f); }

// Noise through a band-pass that glides from 4000 down to 900 Hz, with a quiet falling sine
// beneath. The glide is exponential, so halfway through the centre is near 1900 Hz, not 2450.
std::vector<float> Web()
{
    auto s = Buffer(0.22f);
    Rng rng(1);
    Biquad bp;
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = float(i) / kRate, k = t / 0.22f;
        bp.Set(2, 4000.0f * std::pow(900.0f / 4000.0f, k), 3.0f);
        // A 4 ms attack, then a curve that reaches zero just as the buffer ends.
        const float env = std::min(1.0f, t / 0.004f) * std::pow(1.0f - k, 1.5f);
        s[i] = bp.Run(float(rng.Range(-1, 1))) * env + 0.15f * std::sin(2 * kPi * (1400.0f - 800.0f * k) * t) * env;
    }
    Finish(s, 0.005f, 0.005f);
    return s;
}

// Three layers: a low thump, a 3 ms noise click at the start and a filtered noise burst a little
// later.
std::vector<float> Grab()
{
    auto s = Buffer(0.15f);
    Rng rng(2);
    Biquad lp;
    lp.Set(0, 1800, 0.9f);
    float phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = float(i) / kRate;
        // The phase is summed sample by sample, so the wave stays continuous while its pitch drops
        // from 180 to 90 Hz over the first 80 ms.
        phase += 2 * kPi * (180.0f - 90.0f * std::min(1.0f, t / 0.08f)) / kRate;
        const float thump = std::sin(phase) * std::exp(-t / 0.045f);
        const float click = float(rng.Range(-1, 1)) * std::exp(-t / 0.003f) * 0.6f;
        // A bell curve centred at 60 ms: about 0.02 of its height at the start, full at 60 ms and
        // 0.37 at 30 and 90 ms.
        const float squelch = lp.Run(float(rng.Range(-1, 1))) * std::exp(-std::pow((t - 0.06f) / 0.03f, 2.0f)) * 0.5f;
        s[i] = thump + click + squelch;
    }
    Finish(s, 0.002f, 0.005f);
    return s;
}

// The three partials are not whole multiples of one another's frequency, which makes the ping
// sound metallic rather than like a note.
std::vector<float> NoHit()
{
    auto s = Buffer(0.3f);
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = float(i) / kRate;
        s[i] = (std::sin(2 * kPi * 2200 * t) + 0.7f * std::sin(2 * kPi * 3400 * t) + 0.45f * std::sin(2 * kPi * 5100 * t)) * std::exp(-t / 0.08f);
    }
    Finish(s, 0.002f, 0.005f);
    return s;
}

// Two short notes, 88 at once and 93 (1760 Hz) 70 ms later, ring over each other above a faint
// buzz of noise pulsed 60 times a second.
std::vector<float> FlyCatch()
{
    auto s = Buffer(0.3f);
    Rng rng(3);
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = float(i) / kRate;
        float v = 0;
        for (auto [start, midi] : { std::pair { 0.0f, 88.0f }, std::pair { 0.07f, 93.0f } }) {
            if (t < start)
                continue;
            // Time counts from the note's own start, so its sine begins at zero and its decay at
            // full level.
            const float u = t - start, f = Note(midi);
            v += (std::sin(2 * kPi * f * u) + 0.3f * std::sin(4 * kPi * f * u)) * std::exp(-u / 0.07f);
        }
        v += 0.08f * float(rng.Range(-1, 1)) * std::exp(-t / 0.05f) * (0.5f + 0.5f * std::sin(2 * kPi * 60 * t));
        s[i] = v;
    }
    Finish(s, 0.003f, 0.01f);
    return s;
}

// A low-passed sawtooth falling one octave, from 220 to 110 Hz, while its pitch wobbles by 3
// percent 28 times a second.
std::vector<float> Hurt()
{
    auto s = Buffer(0.35f);
    float phase = 0;
    Biquad lp;
    lp.Set(0, 2500, 0.7f);
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = float(i) / kRate, k = t / 0.35f;
        const float f = (220.0f * std::pow(0.5f, k)) * (1.0f + 0.03f * std::sin(2 * kPi * 28 * t));
        // This phase counts whole cycles, not radians; its fractional part times 2, minus 1, is
        // the sawtooth between -1 and 1.
        phase += f / kRate;
        const float saw = 2.0f * (phase - std::floor(phase)) - 1.0f;
        s[i] = lp.Run(saw) * std::min(1.0f, t / 0.01f) * std::pow(1.0f - k, 0.7f);
    }
    Finish(s, 0.005f, 0.005f);
    return s;
}

// A triangle wave slides from 660 to 110 Hz with a sine an octave below it, while the low-pass
// closes from 3000 to 900 Hz.
std::vector<float> Lose()
{
    auto s = Buffer(1.4f);
    float phase = 0, sub = 0;
    Biquad lp;
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = float(i) / kRate, k = t / 1.4f;
        const float f = 660.0f * std::pow(110.0f / 660.0f, k);
        phase += f / kRate;
        sub += 0.5f * f / kRate;
        lp.Set(0, 3000.0f * (1.0f - 0.7f * k), 0.8f);
        // Folds the phase into a triangle: a fraction of 0 gives 1, 0.25 gives 0 and 0.5 gives -1.
        const float tri = 2.0f * std::fabs(2.0f * (phase - std::floor(phase)) - 1.0f) - 1.0f;
        // The level swings between 0.3 and 1.0 seven times a second.
        const float tremolo = 0.65f + 0.35f * std::sin(2 * kPi * 7.0f * t);
        s[i] = lp.Run(tri + 0.4f * std::sin(2 * kPi * sub)) * tremolo * std::pow(1.0f - k, 1.2f);
    }
    Finish(s, 0.005f, 0.02f);
    return s;
}

// ---- Music ----

enum class Voice { Pluck, Pad, Bass, Mallet, Bell, Piano, Strings, MusicBox, Kick, Hat };

// Both sides have the same length, which Play, Reverb and FinishStereo count on. `left` must stay
// declared before `right`, because the latter is sized from it.
struct Track {
    std::vector<float> left, right;
    explicit Track(float seconds) : left(size_t(seconds * kRate), 0.0f), right(left.size(), 0.0f) {}
};

// Adds one note of `voice` at `start` seconds, `length` seconds long (before its release), panned -1..1.
void Play(Track& track, Voice voice, float start, float length, float midi, float gain, float pan, Rng& rng)
{
    const float f = Note(midi);
    // The tail after `length`. Drums get none because their own decay is short; voices not named
    // below keep 0.3 s.
    float release = 0.3f;
    switch (voice) {
    case Voice::Pad:
    case Voice::Strings: release = 1.2f; break;
    case Voice::Bell:
    case Voice::MusicBox: release = 1.6f; break;
    case Voice::Piano: release = 1.0f; break;
    case Voice::Kick:
    case Voice::Hat: release = 0.0f; break;
    default: break;
    }
    const float total = length + release;
    const size_t first = size_t(start * kRate);
    // Cuts the note at the end of the track; one that starts beyond the end gets a count of 0 and
    // writes nothing.
    const size_t count = std::min(size_t(total * kRate), track.left.size() > first ? track.left.size() - first : 0);
    // Equal-power panning: the squares of the two gains always add up to gain squared. Pan 0 gives
    // 0.707 on each side, pan 1 gives 0 and 1. A pan outside -1..1 would take the root of a
    // negative number.
    const float lg = gain * std::sqrt(0.5f * (1.0f - pan)), rg = gain * std::sqrt(0.5f * (1.0f + pan));
    // The detune and the three phases are drawn for every voice, and a hat draws again for each
    // sample. Compose takes its melody from the same generator, so a changed number of draws here
    // also changes the tune that follows.
    const float detune = float(rng.Range(-0.002, 0.002));
    Biquad lp;
    // The cutoff follows the pitch, so low notes keep the same tone colour as high ones: a pluck
    // at 220 Hz is cut at 1320 Hz. The caps stop high notes from turning shrill.
    if (voice == Voice::Pluck)
        lp.Set(0, std::min(f * 6.0f, 9000.0f), 0.8f);
    else if (voice == Voice::Pad || voice == Voice::Strings)
        lp.Set(0, std::min(f * 3.0f, 3000.0f), 0.7f);
    else
        lp.Set(0, 12000.0f, 0.7f);
    Biquad hp;
    hp.Set(1, 7000.0f, 0.7f);
    // Phases in cycles. Random starts keep the notes of a chord from lining up into one sharp
    // edge.
    float p1 = float(rng.Unit()), p2 = float(rng.Unit()), p3 = float(rng.Unit());
    for (size_t i = 0; i < count; ++i) {
        const float t = float(i) / kRate;
        // Full level up to `length`, then a straight line to zero: with length 1 and release 0.3,
        // t = 1.15 gives 0.5. The lower bound on the divisor covers the drums' release of 0.
        const float rel = t > length ? std::max(0.0f, 1.0f - (t - length) / std::max(release, 1e-3f)) : 1.0f;
        float v = 0;
        switch (voice) {
        case Voice::Pluck: {
            p1 += f / kRate;
            const float saw = 2.0f * (p1 - std::floor(p1)) - 1.0f;
            v = lp.Run(saw) * std::exp(-t / 0.25f) * 0.6f + 0.4f * std::sin(2 * kPi * f * t) * std::exp(-t / 0.4f);
            break;
        }
        case Voice::Pad:
        case Voice::Strings: {
            // Two sawtooths slightly apart in pitch beat slowly against each other and sound like
            // several players; p3 runs an octave below for body.
            p1 += f * (1.0f + detune + 0.003f) / kRate;
            p2 += f * (1.0f - 0.003f) / kRate;
            p3 += f * 0.5f / kRate;
            // Two fractions of 0..1 each, minus 1, stay within -1..1.
            const float saw = (p1 - std::floor(p1)) + (p2 - std::floor(p2)) - 1.0f;
            const float attack = std::min(1.0f, t / (voice == Voice::Pad ? 0.6f : 0.25f));
            // Varies the loudness of the sawtooths by 10 percent, not their pitch.
            const float vib = voice == Voice::Strings ? 1.0f + 0.1f * std::sin(2 * kPi * 5.0f * t) : 1.0f;
            v = (lp.Run(saw) * vib + 0.3f * std::sin(2 * kPi * p3)) * attack * 0.5f;
            break;
        }
        case Voice::Bass: {
            const float a = std::min(1.0f, t / 0.01f);
            // Starts louder and settles at 0.6 of its level, so a held note keeps a clear
            // beginning.
            v = (std::sin(2 * kPi * f * t) + 0.25f * std::sin(4 * kPi * f * t)) * a * (0.6f + 0.4f * std::exp(-t / 0.3f));
            break;
        }
        case Voice::Mallet: {
            // Added to the phase of the sine below, this makes the strike bright; it fades within
            // a fraction of a second and leaves a nearly pure tone.
            const float m = std::sin(2 * kPi * f * 4.0f * t) * 1.2f * std::exp(-t / 0.08f);
            v = std::sin(2 * kPi * f * t + m) * std::exp(-t / 0.5f);
            break;
        }
        case Voice::Bell:
        case Voice::MusicBox: {
            // Decay time of the fundamental. The octave above it dies 2.5 times as fast, and the
            // music box adds a brief tinkle at 5.4 times the pitch.
            const float d = voice == Voice::MusicBox ? 0.5f : 0.9f;
            v = std::sin(2 * kPi * f * t) * std::exp(-t / d) + 0.35f * std::sin(2 * kPi * f * 2.0f * t) * std::exp(-t / (d * 0.4f))
                + (voice == Voice::MusicBox ? 0.25f * std::sin(2 * kPi * f * 5.4f * t) * std::exp(-t / 0.06f) : 0.0f);
            break;
        }
        case Voice::Piano: {
            v = 0;
            // Five overtones, the upper ones weaker, quicker to die and slightly sharp, as on
            // stiff strings: the fifth sounds at 5.05 times the pitch instead of 5.
            for (int h = 1; h <= 5; ++h)
                v += std::sin(2 * kPi * f * float(h) * (1.0f + 0.0004f * float(h * h)) * t) / float(h * h) * std::exp(-t * (1.2f + 0.8f * float(h)));
            v *= std::min(1.0f, t / 0.004f);
            break;
        }
        case Voice::Kick: {
            // The pitch drops from 155 towards 45 Hz whatever note was passed in; the hat likewise
            // ignores its note.
            p1 += (45.0f + 110.0f * std::exp(-t / 0.03f)) / kRate;
            v = std::sin(2 * kPi * p1) * std::exp(-t / 0.15f);
            break;
        }
        case Voice::Hat: {
            v = hp.Run(float(rng.Range(-1, 1))) * std::exp(-t / 0.03f) * 0.5f;
            break;
        }
        }
        v *= rel;
        // Notes are added to what is already there, so the sum may exceed 1; FinishStereo brings
        // the level down at the end.
        track.left[first + i] += v * lg;
        track.right[first + i] += v * rg;
    }
}

// A small stereo room: four combs and two all-passes per side.
void Reverb(Track& track, float mix, float feedback)
{
    for (int side = 0; side < 2; ++side) {
        std::vector<float>& s = side ? track.right : track.left;
        // Delays 23 samples longer on the right make the echoes differ between the sides, which
        // gives the room its width.
        const int spread = side ? 23 : 0;
        const int combLengths[4] = { 1557 + spread, 1617 + spread, 1491 + spread, 1422 + spread };
        std::vector<float> wet(s.size(), 0.0f);
        // The combs work in parallel: each reads the dry signal and adds a quarter of its output
        // to `wet`.
        for (int length : combLengths) {
            std::vector<float> line(size_t(length), 0.0f);
            float low = 0;
            for (size_t i = 0; i < s.size(); ++i) {
                // The slot about to be overwritten still holds what was stored `length` samples
                // ago, so one array serves as the whole delay line.
                float& cell = line[i % size_t(length)];
                const float out = cell;
                // Smooths each echo before it is fed back, so the treble dies sooner than the
                // bass.
                low = out * 0.6f + low * 0.4f;
                // `feedback` must stay below 1, or the echoes would grow instead of fading.
                cell = s[i] + low * feedback;
                wet[i] += out * 0.25f;
            }
        }
        // These two run in series, the second on the first one's output, and smear the combs'
        // distinct echoes into a denser tail.
        for (int length : { 225 + spread, 556 + spread }) {
            std::vector<float> line(size_t(length), 0.0f);
            for (size_t i = 0; i < s.size(); ++i) {
                float& cell = line[i % size_t(length)];
                const float delayed = cell;
                const float in = wet[i];
                cell = in + delayed * 0.5f;
                wet[i] = delayed - in * 0.5f;
            }
        }
        // The dry part gives way only half as much as the wet part grows: a mix of 0.35 keeps
        // 0.825 of the dry signal.
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = s[i] * (1.0f - mix * 0.5f) + wet[i] * mix;
    }
}

// WriteMusic fills this by position, so the order of the fields matters. `chords` and `scale` must
// not be empty, since Compose takes remainders by their sizes.
struct Piece {
    float bpm;
    int bars;
    int key;                                     // MIDI note of the tonic, octave 4
    std::vector<std::array<int, 3>> chords;      // per bar: chord tones in semitones from the key
    std::vector<int> scale;                      // for the melody
    Voice lead, arp, pad;
    bool drums;
    float leadGain, arpGain, padGain, bassGain;
    uint64_t seed;
};

// Writes the piece bar by bar into one track and then adds the room. The last bar has only the
// held chord and one bass note, so the piece comes to rest.
Track Compose(const Piece& p)
{
    // Four beats to a bar: at 112 bpm a beat lasts 0.536 s and a bar 2.14 s, so 14 bars and the 2
    // s tail make 32 s.
    const float beat = 60.0f / p.bpm, bar = 4.0f * beat;
    const float seconds = bar * float(p.bars) + 2.0f; // the last chord rings out
    Track track(seconds);
    Rng rng(p.seed);
    // Kept across bars, so the melody goes on from where it was instead of starting over in each
    // bar.
    int melodyDegree = 7;
    for (int b = 0; b < p.bars; ++b) {
        const auto& chord = p.chords[size_t(b) % p.chords.size()];
        const float t0 = float(b) * bar;
        const bool last = b == p.bars - 1;
        // Pad: the whole chord, held.
        for (int k = 0; k < 3; ++k)
            Play(track, p.pad, t0, last ? bar * 1.2f : bar * 0.98f, float(p.key + chord[size_t(k)]), p.padGain, -0.4f + 0.4f * float(k), rng);
        // Bass on the root, beats 1 and 3.
        Play(track, Voice::Bass, t0, beat * 1.8f, float(p.key - 24 + chord[0]), p.bassGain, 0.0f, rng);
        // Even bars repeat the root on beat 3; odd bars go to the chord's third listed tone.
        if (!last)
            Play(track, Voice::Bass, t0 + 2 * beat, beat * 1.6f, float(p.key - 24 + chord[(b % 2) ? 2 : 0]), p.bassGain * 0.8f, 0.0f, rng);
        // Arpeggio in eighths.
        if (!last)
            for (int e = 0; e < 8; ++e) {
                const int pattern[8] = { 0, 1, 2, 1, 0, 2, 1, 2 };
                // The second half of the bar plays the figure an octave higher.
                const int octave = e >= 4 ? 12 : 0;
                // Off-beat notes are softer and sit on the right, the others on the left, so the
                // figure swings from side to side.
                Play(track, p.arp, t0 + float(e) * beat * 0.5f, beat * 0.4f, float(p.key + chord[size_t(pattern[e])] + octave),
                     p.arpGain * (e % 2 ? 0.7f : 1.0f), e % 2 ? 0.5f : -0.5f, rng);
            }
        // Melody: a walk over the scale that lands on chord tones on strong beats; rests in every fourth bar.
        if (b % 4 != 3 && !last) {
            const int rhythm = rng.Int(3);
            const std::vector<std::vector<float>> rhythms = { { 0, 1, 2, 3 }, { 0, 1.5f, 2, 3 }, { 0, 0.5f, 1, 2, 3 } };
            for (float at : rhythms[size_t(rhythm)]) {
                // Moves by at most two scale steps either way, which keeps the line singable.
                melodyDegree += rng.Int(5) - 2;
                // The lower limit also keeps the index below from going negative.
                melodyDegree = std::clamp(melodyDegree, 3, 13);
                // Splits the degree into a scale step and an octave: degree 9 in a seven-note
                // scale is step 2, one octave up, so in major 4 + 12 = 16.
                int semis = p.scale[size_t(melodyDegree % int(p.scale.size()))] + 12 * (melodyDegree / int(p.scale.size()));
                // Exact comparison works because these times come straight from the literals
                // above.
                if (at == 0.0f || at == 2.0f) {
                    // Snap to the nearest chord tone.
                    int best = semis, bestDistance = 99;
                    // Tries the chord in three octaves. On a tie the earlier candidate stays: 14
                    // against the chord 0, 4, 7 lies 2 away from both 12 and 16 and becomes 12.
                    // Only the sounding note is moved; melodyDegree keeps its place in the walk.
                    for (int o = 0; o < 3; ++o)
                        for (int c : chord) {
                            const int candidate = c + 12 * o;
                            if (std::abs(candidate - semis) < bestDistance) {
                                bestDistance = std::abs(candidate - semis);
                                best = candidate;
                            }
                        }
                    semis = best;
                }
                Play(track, p.lead, t0 + at * beat, beat * 0.8f, float(p.key + 12 + semis), p.leadGain, 0.15f, rng);
            }
        }
        if (p.drums && !last)
            for (int e = 0; e < 8; ++e) {
                // Kicks on beats 1 and 3, and on beat 4 too in every second bar.
                if (e == 0 || e == 4 || (e == 6 && b % 2))
                    Play(track, Voice::Kick, t0 + float(e) * beat * 0.5f, 0.2f, 36, 0.5f, 0.0f, rng);
                Play(track, Voice::Hat, t0 + float(e) * beat * 0.5f, 0.05f, 90, e % 2 ? 0.12f : 0.2f, 0.3f, rng);
            }
    }
    // The room comes before the final scaling because it changes the level, and its tail must be
    // faded along with the rest.
    Reverb(track, 0.35f, 0.72f);
    FinishStereo(track.left, track.right, 0.05f, 1.5f);
    return track;
}

const std::vector<int> kMajor = { 0, 2, 4, 5, 7, 9, 11 };
// Natural minor: the third, sixth and seventh steps lie a semitone lower than in major.
const std::vector<int> kMinor = { 0, 2, 3, 5, 7, 8, 10 };

// Twenty seconds of noise whose loudness and filter cutoffs follow the same slow gusts, so
// stronger wind also sounds brighter.
std::vector<float> Wind()
{
    const float seconds = 20.0f;
    auto s = Buffer(seconds);
    Rng rng(9);
    float brown = 0, pink[3] = { 0, 0, 0 };
    Biquad lp, bp;
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = float(i) / kRate;
        const float white = float(rng.Range(-1, 1));
        // A running sum of the noise gives a deep rumble; the clamp and the slight leak keep it
        // from drifting away.
        brown = std::clamp(brown + white * 0.02f, -1.0f, 1.0f) * 0.998f;
        // Three leaky averages of different speeds add up to noise that weakens gently towards the
        // treble. The slowest supplies the lowest part.
        pink[0] = 0.997f * pink[0] + 0.029591f * white;
        pink[1] = 0.985f * pink[1] + 0.032534f * white;
        pink[2] = 0.950f * pink[2] + 0.048056f * white;
        const float p = pink[0] + pink[1] + pink[2];
        // Gusts: whole cycles over the loop, so the sweep wraps.
        const float gust = 0.5f + 0.3f * std::sin(2 * kPi * t * 3.0f / seconds) + 0.2f * std::sin(2 * kPi * t * 7.0f / seconds + 1.0f);
        // The gusts change far more slowly than the samples, so new coefficients every 64 samples
        // are enough and save much trigonometry. Sample 0 qualifies too, so both filters are set
        // before their first use.
        if (i % 64 == 0) {
            lp.Set(0, 250.0f + 900.0f * gust, 0.7f);
            bp.Set(2, 500.0f + 1400.0f * gust, 4.0f);
        }
        s[i] = lp.Run(p + brown * 0.8f) * (0.4f + 0.6f * gust) + bp.Run(white) * 0.08f * gust * gust;
    }
    // Both ends fade to zero, so the loop joins in silence without a click.
    Finish(s, 0.3f, 0.3f);
    return s;
}

} // namespace

// Mono 16-bit PCM behind a 44-byte header.
std::vector<uint8_t> Wav(const std::vector<float>& samples)
{
    std::vector<uint8_t> out = { 'R', 'I', 'F', 'F' };
    const uint32_t data = uint32_t(samples.size() * 2);
    // The RIFF size leaves out its own 8 bytes: 100 samples give 200 bytes of data, 236 here and a
    // file of 244 bytes.
    PutLe(out, 36 + data, 4);
    for (char c : std::string("WAVEfmt "))
        out.push_back(uint8_t(c));
    // The format block: its length of 16, PCM, one channel, the sample rate, bytes per second,
    // bytes per sample frame and bits per sample. A change to stereo or another depth must touch
    // the last three and the data size together.
    PutLe(out, 16, 4);
    PutLe(out, 1, 2);
    PutLe(out, 1, 2);
    PutLe(out, kSampleRate, 4);
    PutLe(out, kSampleRate * 2, 4);
    PutLe(out, 2, 2);
    PutLe(out, 16, 2);
    for (char c : std::string("data"))
        out.push_back(uint8_t(c));
    PutLe(out, data, 4);
    // Clamping first keeps the value within 16 bits. The cast through the unsigned type stops a
    // negative sign from spreading: -1.0 becomes -32767, stored as 01 80.
    for (float v : samples)
        PutLe(out, uint32_t(uint16_t(int16_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f)))), 2);
    return out;
}

// A null `right` gives a mono file; otherwise it must hold at least as many samples as `left`.
// Fails with an exception, after closing the encoder.
std::vector<uint8_t> Mp3(const std::vector<float>& left, const std::vector<float>* right, int kbps)
{
    // One encoder at a time: the library sets up shared tables on first use.
    static std::mutex encoderLock;
    // Held until the function returns, so WriteMusic's jobs compose side by side but encode one
    // after another.
    const std::lock_guard<std::mutex> lock(encoderLock);
    lame_global_flags* gf = lame_init();
    if (!gf)
        throw std::runtime_error("lame_init failed");
    lame_set_in_samplerate(gf, kSampleRate);
    // Naming the output rate keeps the encoder from choosing a lower one at small bit rates.
    lame_set_out_samplerate(gf, kSampleRate);
    lame_set_num_channels(gf, right ? 2 : 1);
    lame_set_mode(gf, right ? JOINT_STEREO : MONO);
    lame_set_brate(gf, kbps);
    lame_set_VBR(gf, vbr_off);
    lame_set_quality(gf, 5);
    // Makes the encoder reserve a frame at the start, which is filled in once the whole length is
    // known.
    lame_set_bWriteVbrTag(gf, 1);
    // Must follow all the settings above, which take effect only here.
    if (lame_init_params(gf) < 0) {
        lame_close(gf);
        throw std::runtime_error("lame_init_params failed");
    }
    std::vector<uint8_t> out;
    std::vector<unsigned char> buffer;
    const size_t chunk = 8192;
    std::vector<float> l(chunk), r(chunk);
    for (size_t at = 0; at < left.size(); at += chunk) {
        const size_t n = std::min(chunk, left.size() - at);
        for (size_t i = 0; i < n; ++i) {
            // The encoder's float input expects the range of 16-bit samples, not -1..1.
            l[i] = left[at + i] * 32767.0f;
            r[i] = (right ? (*right)[at + i] : left[at + i]) * 32767.0f;
        }
        // The encoder's stated worst case for n samples; a full chunk of 8192 needs 17440 bytes.
        buffer.resize(size_t(1.25 * double(n)) + 7200);
        const int written = lame_encode_buffer_float(gf, l.data(), r.data(), int(n), buffer.data(), int(buffer.size()));
        if (written < 0) {
            lame_close(gf);
            throw std::runtime_error("lame encoding failed");
        }
        out.insert(out.end(), buffer.begin(), buffer.begin() + written);
    }
    buffer.resize(7200);
    // The encoder holds back samples until a frame is full; without the flush the end of the sound
    // would be missing.
    const int flushed = lame_encode_flush(gf, buffer.data(), int(buffer.size()));
    if (flushed > 0)
        out.insert(out.end(), buffer.begin(), buffer.begin() + flushed);
    // The Info frame at the start carries the encoder delay and padding for gapless decoding.
    std::vector<unsigned char> tag(8192);
    const size_t tagSize = lame_get_lametag_frame(gf, tag.data(), tag.size());
    // Overwrites the reserved frame in place, so the file's length and the audio after it stay as
    // they are.
    if (tagSize > 0 && tagSize <= out.size())
        std::memcpy(out.data(), tag.data(), tagSize);
    lame_close(gf);
    return out;
}

void WriteSounds(const std::string& root)
{
    WriteFile(root, "data/web.wav", Wav(Web()));
    WriteFile(root, "data/grab.wav", Wav(Grab()));
    WriteFile(root, "data/nohit.wav", Wav(NoHit()));
    WriteFile(root, "data/fly.wav", Wav(FlyCatch()));
    WriteFile(root, "data/hurt.wav", Wav(Hurt()));
    WriteFile(root, "data/Lose.wav", Wav(Lose()));
}

// Composes four pieces of about half a minute and the wind, each in a thread of its own. The
// threads share only `root` and the constant pieces; each has its own generator and track.
void WriteMusic(const std::string& root)
{
    // Chords as semitones above the key; bars repeat the list.
    const Piece spring { 112, 14, 60, { { 0, 4, 7 }, { 7, 11, 14 }, { 9, 12, 16 }, { 5, 9, 12 } }, kMajor, Voice::Bell, Voice::Pluck,
                         Voice::Pad, false, 0.35f, 0.22f, 0.12f, 0.35f, 11 };
    // A negative tone lies below the key: -3 under key 65 is note 62. This is the one piece with
    // drums.
    const Piece summer { 96, 12, 65, { { 0, 4, 11 }, { -3, 0, 4 }, { 5, 9, 12 }, { 7, 11, 14 } }, kMajor, Voice::Mallet, Voice::Mallet,
                         Voice::Pad, true, 0.3f, 0.16f, 0.12f, 0.35f, 12 };
    const Piece autumn { 80, 10, 57, { { 0, 3, 7 }, { -4, 0, 3 }, { 3, 7, 10 }, { -5, -1, 2 } }, kMinor, Voice::Piano, Voice::Piano,
                         Voice::Strings, false, 0.5f, 0.25f, 0.1f, 0.3f, 13 };
    // Shares its chords and scale with autumn; the key, tempo, voices and seed set the two apart.
    const Piece winter { 70, 8, 62, { { 0, 3, 7 }, { -4, 0, 3 }, { 3, 7, 10 }, { -5, -1, 2 } }, kMinor, Voice::MusicBox, Voice::MusicBox,
                         Voice::Pad, false, 0.35f, 0.15f, 0.13f, 0.25f, 14 };
    const std::pair<const char*, const Piece*> pieces[] = { { "data/Spring.mp3", &spring }, { "data/Summer.mp3", &summer },
                                                            { "data/Autumn.mp3", &autumn }, { "data/Winter.mp3", &winter } };
    // Declared after the pieces, so it is destroyed before them. A future from std::async waits in
    // its destructor, so even when an exception leaves this function no thread is left reading a
    // dead piece.
    std::vector<std::future<void>> jobs;
    for (const auto& [file, piece] : pieces)
        jobs.push_back(std::async(std::launch::async, [&root, file = file, piece = piece] {
            const Track track = Compose(*piece);
            WriteFile(root, file, Mp3(track.left, &track.right, 128));
        }));
    jobs.push_back(std::async(std::launch::async, [&root] { WriteFile(root, "data/wind.mp3", Mp3(Wind(), nullptr, 96)); }));
    // Waits for each job and rethrows what it threw, so a failed encoding or write reaches the
    // caller.
    for (auto& job : jobs)
        job.get();
}

} // namespace content
