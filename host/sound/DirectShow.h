// Filter graphs that play one sound file each. RenderFile decodes the whole file (RIFF wave through SDL,
// MPEG audio through libmpg123) into the format of the audio output; every running graph is mixed into
// that output by its audio thread. Positions are in units of 100 ns.
#pragma once
#include "host/sound/Com.h"

namespace host {

using REFERENCE_TIME = LONGLONG;

constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = HRESULT(0x8004022Fu);
constexpr HRESULT VFW_E_NO_AUDIO_HARDWARE = HRESULT(0x80040256u);
constexpr HRESULT VFW_E_WRONG_STATE = HRESULT(0x80040227u);
constexpr HRESULT HRESULT_FILE_NOT_FOUND = HRESULT(0x80070002u); // HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)

constexpr DWORD AM_SEEKING_NoPositioning = 0x0;
constexpr DWORD AM_SEEKING_AbsolutePositioning = 0x1;

inline constexpr CLSID CLSID_FilterGraph = {0xE436EBB3, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IGraphBuilder = {0x56A868A9, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IMediaControl = {0x56A868B1, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IMediaSeeking = {0x36B73880, 0xC2C8, 0x11CF, {0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60}};

struct IGraphBuilder : IUnknown {
    // Builds the playback of `file` (UTF-16 path; '\' separates folders, case-insensitive fallback):
    // decodes it whole. `playList` must be null. Afterwards the graph is stopped at position 0. A graph
    // renders one file; a file that cannot be opened or decoded leaves the graph empty and silent.
    virtual HRESULT RenderFile(const char16_t* file, const char16_t* playList) = 0;
};

struct IMediaControl : IUnknown {
    // Plays from the current position; at the end the graph stays running at the end, silent.
    virtual HRESULT Run() = 0;
    // Holds the position; Run resumes from it.
    virtual HRESULT Pause() = 0;
    // Holds the position as well, and stops.
    virtual HRESULT Stop() = 0;
};

struct IMediaSeeking : IUnknown {
    // The current position, AM_SEEKING_AbsolutePositioning (clamped to the stream) or
    // AM_SEEKING_NoPositioning; the stop position only AM_SEEKING_NoPositioning (it is the end of the
    // stream). Works in every state. E_NOTIMPL on a graph that has rendered nothing.
    virtual HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) = 0;
    // Current and stop position (either pointer may be null); the stop position is the duration.
    // E_NOTIMPL on a graph that has rendered nothing.
    virtual HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) = 0;
};

} // namespace host
