// The DirectInput 8 stand-in: reference-counted input objects and devices, fed from the pump's SDL events.
#include "host/window/DirectInput.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <iterator>
#include <vector>

#include "host/core/Clock.h"
#include "host/window/HostInternal.h"

namespace host {

// Feeds keyboard and mouse events to reference-counted device objects that callers read by
// polling. One process-wide InputState holds the key and button state, the list of living devices
// and the sequence counter. The pump calls InputOnSdlEvent, which updates that state and offers a
// record to each device; a device queues it only while acquired and buffered. A caller creates the
// input object, then a device, sets its format, cooperative level and buffer size, and only then
// acquires it, since those settings are refused while it is acquired. Loss of focus or of the
// window ends an acquisition until the caller asks again.
const GUID IID_IDirectInput8W = { 0xBF798031, 0x483A, 0x4DA2, { 0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00 } };
const GUID GUID_SysKeyboard = { 0x6F1D2B61, 0xD5A0, 0x11CF, { 0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00 } };
const GUID GUID_SysMouse = { 0x6F1D2B60, 0xD5A0, 0x11CF, { 0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00 } };
const GUID DIPROP_BUFFERSIZE = { 1, 0, 0, { 0, 0, 0, 0, 0, 0, 0, 0 } };

const DIDATAFORMAT c_dfDIKeyboard = { sizeof(DIDATAFORMAT), 16, DIDF_RELAXIS, 256, 256, nullptr };
// The size follows from the DIMOFS_ offsets: three axes of 4 bytes and four buttons of 1 byte make
// 16 bytes and 7 objects.
const DIDATAFORMAT c_dfDIMouse = { sizeof(DIDATAFORMAT), 16, DIDF_RELAXIS, 16, 7, nullptr };

namespace {

enum class Kind { Keyboard, Mouse };

class InputObject;
class InputDevice;

struct InputState {
    // Not owning: a device enters itself in its constructor and leaves in its destructor.
    std::vector<InputDevice*> devices;
    int live = 0;
    uint8_t keys[256] = {};
    uint8_t synced[256] = {}; // keys found down as the focus came, which SDL has not seen pressed
    uint8_t buttons = 0; // mouse buttons down as the pump last saw them (bit n: DIMOFS_BUTTONn)
    // One counter for keyboard and mouse together, so records read from the two devices can be put
    // in order.
    DWORD sequence = 0;
    // Borrowed from the caller of SetInputCallLog; null turns logging off.
    std::vector<std::string>* log = nullptr;
};

// The state is built on first use. No lock guards it, so device calls and pump events need to come
// from one thread.
InputState& I()
{
    static InputState state;
    return state;
}

void Log(const char* object, const char* call)
{
    if (I().log)
        I().log->push_back(std::string(object) + "." + call);
}

// Asks whether a test wants this call to fail. hr is read by the callers only when this returns
// true. They log first, so a call made to fail still shows in the log.
bool Fails(HostCall call, HRESULT& hr)
{
    return detail::CallFails(call, &hr);
}

// The count starts at 1 for the creator and each device adds one, so the object outlives the
// caller's own Release while devices remain. The private destructor leaves the count as the way to
// destroy it.
class InputObject final : public IDirectInput8W {
public:
    InputObject() { ++I().live; }

    ULONG AddRef() override { return ++m_Refs; }

    ULONG Release() override
    {
        // Only the caller's releases are logged; a device gives its reference back through Drop,
        // which adds no log entry.
        Log("DirectInput8", "Release");
        return Drop();
    }

    // The reference a device holds, given back when the device goes.
    ULONG Drop()
    {
        // Kept in a local because the member is gone once the object deletes itself.
        const ULONG refs = --m_Refs;
        if (refs == 0)
            delete this;
        return refs;
    }

    HRESULT CreateDevice(const GUID& device, IDirectInputDevice8W** out, void* outer) override;

private:
    ~InputObject() override { --I().live; }
    ULONG m_Refs = 1;
};

// A device is acquired, lost or neither. Losing it sets m_Lost, which turns reads into
// DIERR_INPUTLOST until Acquire succeeds or Unacquire is called.
class InputDevice final : public IDirectInputDevice8W {
public:
    InputDevice(InputObject* parent, Kind kind) : m_Parent(parent), m_Kind(kind)
    {
        m_Parent->AddRef();
        ++I().live;
        I().devices.push_back(this);
    }

    const char* Name() const { return m_Kind == Kind::Keyboard ? "Keyboard" : "Mouse"; }

    ULONG AddRef() override { return ++m_Refs; }

    ULONG Release() override
    {
        Log(Name(), "Release");
        const ULONG refs = --m_Refs;
        if (refs == 0)
            delete this;
        return refs;
    }

    HRESULT SetDataFormat(const DIDATAFORMAT* format) override
    {
        Log(Name(), "SetDataFormat");
        HRESULT hr;
        if (Fails(HostCall::SetDataFormat, hr))
            return hr;
        if (m_Acquired)
            return DIERR_ACQUIRED;
        // The format is compared by address, not by content: a copy of the structure with equal
        // fields is refused, and so is null.
        const DIDATAFORMAT* wanted = m_Kind == Kind::Keyboard ? &c_dfDIKeyboard : &c_dfDIMouse;
        if (format != wanted)
            return DIERR_INVALIDPARAM;
        m_Format = format;
        return DI_OK;
    }

    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override
    {
        Log(Name(), "SetCooperativeLevel");
        HRESULT hr;
        if (Fails(HostCall::SetCooperativeLevel, hr))
            return hr;
        if (m_Acquired)
            return DIERR_ACQUIRED;
        // Exactly one flag of each pair must be given. For example, 5 (exclusive, foreground)
        // passes, while 7 names both sharing modes and is refused.
        const DWORD sharing = flags & (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE);
        const DWORD place = flags & (DISCL_FOREGROUND | DISCL_BACKGROUND);
        if (sharing == 0 || sharing == (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE) || place == 0
            || place == (DISCL_FOREGROUND | DISCL_BACKGROUND))
            return DIERR_INVALIDPARAM;
        if (!IsWindow(window))
            return DIERR_INVALIDPARAM;
        m_Window = window;
        m_Cooperation = flags;
        return DI_OK;
    }

    HRESULT SetProperty(const GUID& property, const DIPROPHEADER* header) override
    {
        Log(Name(), "SetProperty");
        HRESULT hr;
        if (Fails(HostCall::SetProperty, hr))
            return hr;
        if (!header)
            return DIERR_INVALIDPARAM;
        if (!(property == DIPROP_BUFFERSIZE))
            return DIERR_UNSUPPORTED;
        // These checks come before the cast below: only a header that declares the full 20 bytes
        // of DIPROPDWORD is read as one.
        if (header->dwSize != sizeof(DIPROPDWORD) || header->dwHeaderSize != sizeof(DIPROPHEADER)
            || header->dwHow != DIPH_DEVICE || header->dwObj != 0)
            return DIERR_INVALIDPARAM;
        if (m_Acquired)
            return DIERR_ACQUIRED;
        // Counted in records. Zero, the initial value, means unbuffered: Add then queues nothing
        // and GetDeviceData answers DIERR_NOTBUFFERED.
        m_BufferSize = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
        return DI_OK;
    }

    HRESULT SetEventNotification(HANDLE event) override
    {
        Log(Name(), "SetEventNotification");
        HRESULT hr;
        if (Fails(HostCall::SetEventNotification, hr))
            return hr;
        if (m_Acquired)
            return DIERR_ACQUIRED;
        if (event && !detail::IsHandle(event, detail::HandleKind::Event))
            return DIERR_INVALIDPARAM;
        m_Event = event;
        return DI_OK;
    }

    HRESULT Acquire() override
    {
        Log(Name(), "Acquire");
        if (!m_Format)
            return DIERR_INVALIDPARAM;
        // A foreground device can be acquired only while its own window has the focus. This is
        // tested before the check for an existing acquisition.
        if ((m_Cooperation & DISCL_FOREGROUND) && (!m_Window || GetFocus() != m_Window))
            return DIERR_OTHERAPPHASPRIO;
        // Returning here keeps the records already queued; only a fresh acquisition empties the
        // buffer.
        if (m_Acquired)
            return DI_NOEFFECT;
        m_Acquired = true;
        m_Lost = false;
        m_Overflow = false;
        m_Buffer.clear();
        // Must follow the clearing of the buffer, or the release records it queues would be thrown
        // away.
        if (m_Kind == Kind::Mouse)
            ReportButtonsReleasedWhileAway();
        UpdateExclusiveMouse();
        return DI_OK;
    }

    HRESULT Unacquire() override
    {
        Log(Name(), "Unacquire");
        // Cleared even when nothing is acquired, so a lost device then reports DIERR_NOTACQUIRED
        // instead of DIERR_INPUTLOST.
        m_Lost = false;
        if (!m_Acquired)
            return DI_NOEFFECT;
        m_Acquired = false;
        m_Buffer.clear();
        UpdateExclusiveMouse();
        return DI_OK;
    }

    HRESULT GetDeviceState(DWORD size, void* data) override
    {
        Log(Name(), "GetDeviceState");
        HRESULT hr;
        if (Fails(HostCall::GetDeviceState, hr))
            return hr;
        if (m_Kind != Kind::Keyboard)
            return DIERR_UNSUPPORTED;
        if (!data)
            return E_POINTER;
        if (size != sizeof(I().keys))
            return DIERR_INVALIDPARAM;
        // Tested before m_Acquired, because Lose clears that flag too and the caller would
        // otherwise not learn that the input was lost.
        if (m_Lost)
            return DIERR_INPUTLOST;
        if (!m_Acquired)
            return DIERR_NOTACQUIRED;
        // Done at read time, since no event will arrive for the release of such a key.
        RefreshSyncedKeys();
        std::memcpy(data, I().keys, sizeof(I().keys));
        return DI_OK;
    }

    HRESULT GetDeviceData(DWORD recordSize, DIDEVICEOBJECTDATA* records, DWORD* inOut, DWORD flags) override
    {
        Log(Name(), "GetDeviceData");
        if (!inOut)
            return DIERR_INVALIDPARAM;
        // The request is saved and the caller's count zeroed first, so every error return below
        // reports no records.
        const DWORD wanted = *inOut;
        *inOut = 0;
        HRESULT hr;
        if (Fails(HostCall::GetDeviceData, hr))
            return hr;
        if (recordSize != sizeof(DIDEVICEOBJECTDATA))
            return DIERR_INVALIDPARAM;
        if (m_BufferSize == 0)
            return DIERR_NOTBUFFERED;
        if (m_Lost)
            return DIERR_INPUTLOST;
        if (!m_Acquired)
            return DIERR_NOTACQUIRED;
        // With null records nothing is copied, but without DIGDD_PEEK the records are still
        // removed, so a null array and a large count flush the buffer.
        const DWORD count = DWORD(std::min<size_t>(wanted, m_Buffer.size()));
        if (records)
            std::copy(m_Buffer.begin(), m_Buffer.begin() + count, records);
        // Saved before a removing read clears it. With a buffer of 16 and 20 key events, a read of
        // 16 returns them all with DI_BUFFEROVERFLOW, and the next read returns DI_OK unless more
        // were dropped.
        const bool overflow = m_Overflow;
        if (!(flags & DIGDD_PEEK)) {
            m_Buffer.erase(m_Buffer.begin(), m_Buffer.begin() + count);
            m_Overflow = false;
        }
        *inOut = count;
        return overflow ? DI_BUFFEROVERFLOW : DI_OK;
    }

    // Called by the pump.
    void Add(Kind kind, DWORD offset, DWORD data, DWORD sequence)
    {
        if (kind != m_Kind || !m_Acquired || m_BufferSize == 0)
            return;
        // Once half the buffer is taken, a movement joins the last one of its axis if no button or wheel
        // record came after it, so a slow frame loses no movement and the other half keeps room for them.
        if ((offset == DIMOFS_X || offset == DIMOFS_Y) && m_Buffer.size() * 2 >= m_BufferSize
            && MergeMovement(offset, data, sequence)) {
            // A merged movement adds no record but still wakes a waiting reader, as its data has
            // changed.
            if (m_Event)
                detail::SignalEvent(m_Event);
            return;
        }
        if (m_Buffer.size() >= m_BufferSize) {
            m_Overflow = true; // the newest events are the ones dropped
            return;
        }
        m_Buffer.push_back(DIDEVICEOBJECTDATA { offset, data, timeGetTime(), sequence, 0 });
        // Reached only for records really queued. If a button's release is dropped above, its bit
        // stays set and the next acquisition can still report it.
        NoteButton(offset, data);
        if (m_Event)
            detail::SignalEvent(m_Event);
    }

    // The window left the foreground, or went away.
    void Lose(HWND focus, bool windowGone, HWND window)
    {
        if (!m_Acquired)
            return;
        // A destroyed window takes every device bound to it, background ones included; a focus
        // change takes only foreground devices whose window is not the one focused.
        const bool lose = windowGone ? m_Window == window : ((m_Cooperation & DISCL_FOREGROUND) && focus != m_Window);
        if (!lose)
            return;
        // Cleared before UpdateExclusiveMouse, which would otherwise still count this device as a
        // holder.
        m_Acquired = false;
        m_Lost = true;
        m_Buffer.clear();
        UpdateExclusiveMouse();
    }

    void ResetForTests()
    {
        // Format, cooperation flags and buffer size stay as they were. With the window forgotten,
        // a foreground device needs SetCooperativeLevel again before it can be acquired.
        m_Reported = 0;
        m_Acquired = false;
        m_Lost = false;
        m_Overflow = false;
        m_Buffer.clear();
        m_Window = nullptr;
    }

    bool HoldsExclusiveMouse() const { return m_Kind == Kind::Mouse && m_Acquired && (m_Cooperation & DISCL_EXCLUSIVE); }

private:
    ~InputDevice() override
    {
        // Asked before the device leaves the list; the mouse mode is worked out again only
        // afterwards, from the devices that remain.
        const bool exclusive = HoldsExclusiveMouse();
        auto& devices = I().devices;
        devices.erase(std::find(devices.begin(), devices.end(), this));
        --I().live;
        if (exclusive)
            UpdateExclusiveMouse();
        // Last, because this may destroy the input object if the caller has already released it.
        m_Parent->Drop();
    }

    // SDL sends no release for a key it never saw pressed: a key found down as the focus came is looked up
    // again until it is let go or SDL sees it.
    static void RefreshSyncedKeys()
    {
        InputState& s = I();
        // The usual case: with no key waiting for its release, the window system is not asked.
        if (std::none_of(std::begin(s.synced), std::end(s.synced), [](uint8_t k) { return k != 0; }))
            return;
        uint8_t down[256];
        // If the keys cannot be read, the watch is given up and the key state stays until an SDL
        // event or a focus change alters it.
        if (!detail::ReadKeysDown(GetFocus(), down)) {
            std::memset(s.synced, 0, sizeof(s.synced));
            return;
        }
        for (int k = 0; k < 256; ++k) {
            // Only releases are taken from here; a key newly found down is left to its SDL event.
            if (s.synced[k] && !down[k]) {
                s.synced[k] = 0;
                s.keys[k] = 0;
            }
        }
    }

    static int ButtonIndex(DWORD offset)
    {
        return offset >= DIMOFS_BUTTON0 && offset <= DIMOFS_BUTTON3 ? int(offset - DIMOFS_BUTTON0) : -1;
    }

    // Keeps m_Reported in step with the queued button records. Keyboard records pass through as
    // well, but Acquire uses the bits only for a mouse.
    void NoteButton(DWORD offset, DWORD data)
    {
        const int index = ButtonIndex(offset);
        if (index < 0)
            return;
        if (data & 0x80)
            m_Reported |= uint8_t(1u << index);
        else
            m_Reported &= uint8_t(~(1u << index));
    }

    bool MergeMovement(DWORD offset, DWORD data, DWORD sequence)
    {
        // Searches from the newest record back, stepping over the other axis. With X 3 and Y 2
        // queued, a further X 4 turns the first record into X 7; a button or wheel record in
        // between stops the search, so movement never shifts across a click.
        for (auto it = m_Buffer.rbegin(); it != m_Buffer.rend(); ++it) {
            if (it->dwOfs != DIMOFS_X && it->dwOfs != DIMOFS_Y)
                return false;
            if (it->dwOfs != offset)
                continue;
            // The data is a signed value held in a DWORD, so it is widened as signed, and the
            // 64-bit sum cannot overflow before it is clamped.
            const int64_t sum = int64_t(int32_t(it->dwData)) + int32_t(data);
            const int64_t clamped = std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX);
            it->dwData = DWORD(int32_t(clamped));
            it->dwTimeStamp = timeGetTime();
            it->dwSequence = sequence;
            return true;
        }
        return false;
    }

    // A button that went up while the device was not acquired (the release went to another window, or
    // came while the focus was away) is reported released as the first record after the acquisition.
    void ReportButtonsReleasedWhileAway()
    {
        // The pump's last view is the starting value, since ReadButtonsDown can answer only where
        // the window system tells.
        uint8_t down = I().buttons;
        detail::ReadButtonsDown(&down);
        for (int index = 0; index < 4; ++index) {
            const uint8_t bit = uint8_t(1u << index);
            // With bits 0 and 1 reported and only bit 1 still down, button 0 gets a release record
            // and button 1 is left alone.
            if (!(m_Reported & bit) || (down & bit))
                continue;
            if (m_BufferSize > m_Buffer.size())
                m_Buffer.push_back(
                    DIDEVICEOBJECTDATA { DWORD(DIMOFS_BUTTON0 + index), 0, timeGetTime(), ++I().sequence, 0 });
            m_Reported &= uint8_t(~bit);
        }
        if (!m_Buffer.empty() && m_Event)
            detail::SignalEvent(m_Event);
    }

    // Looks at all devices, because another mouse may still hold exclusive access when one gives
    // it up. Call it after the acquisition flag or the device list has changed.
    static void UpdateExclusiveMouse()
    {
        bool exclusive = false;
        for (InputDevice* d : I().devices)
            exclusive = exclusive || d->HoldsExclusiveMouse();
        detail::SetExclusiveMouse(exclusive);
    }

    ULONG m_Refs = 1;
    InputObject* m_Parent;
    Kind m_Kind;
    const DIDATAFORMAT* m_Format = nullptr;
    HWND m_Window = nullptr;
    DWORD m_Cooperation = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;
    DWORD m_BufferSize = 0;
    HANDLE m_Event = nullptr;
    bool m_Acquired = false;
    bool m_Lost = false;
    bool m_Overflow = false;
    uint8_t m_Reported = 0; // buttons this device last reported down
    std::deque<DIDEVICEOBJECTDATA> m_Buffer;
};

HRESULT InputObject::CreateDevice(const GUID& device, IDirectInputDevice8W** out, void* outer)
{
    Log("DirectInput8", "CreateDevice");
    if (!out)
        return E_POINTER;
    *out = nullptr;
    HRESULT hr;
    if (Fails(HostCall::CreateDevice, hr))
        return hr;
    if (outer)
        return DIERR_NOAGGREGATION;
    // The new device starts with one reference, which belongs to the caller, and takes its own
    // reference on this object.
    if (device == GUID_SysKeyboard)
        *out = new InputDevice(this, Kind::Keyboard);
    else if (device == GUID_SysMouse)
        *out = new InputDevice(this, Kind::Mouse);
    else
        return DIERR_DEVICENOTREG;
    return DI_OK;
}

void AddToDevices(Kind kind, DWORD offset, DWORD data, DWORD sequence)
{
    // A copy: nothing here destroys devices, but the list must not be walked while it could change.
    const std::vector<InputDevice*> devices = I().devices;
    for (InputDevice* d : devices)
        d->Add(kind, offset, data, sequence);
}

} // namespace

HRESULT DirectInput8Create(HINSTANCE instance, DWORD version, const GUID& iid, void** out, void* outer)
{
    Log("DirectInput8", "Create");
    if (!out)
        return E_POINTER;
    *out = nullptr;
    HRESULT hr;
    if (Fails(HostCall::DirectInput8Create, hr))
        return hr;
    if (!instance)
        return DIERR_INVALIDPARAM;
    if (version != DIRECTINPUT_VERSION)
        return DIERR_OLDDIRECTINPUTVERSION;
    if (!(iid == IID_IDirectInput8W))
        return E_NOINTERFACE;
    if (outer)
        return DIERR_NOAGGREGATION;
    *out = static_cast<IDirectInput8W*>(new InputObject());
    return DI_OK;
}

namespace detail {

void InputOnSdlEvent(const SDL_Event& e)
{
    InputState& s = I();
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const uint8_t dik = DikFromScancode(e.key.keysym.scancode);
        // Zero means the key has no DIK code; it changes no state and queues nothing.
        if (!dik)
            break;
        const bool down = e.type == SDL_KEYDOWN;
        s.keys[dik] = down ? 0x80 : 0;
        // SDL now follows this key, so its release will come as an event and need not be looked
        // up.
        s.synced[dik] = 0;
        // Auto-repeat refreshes the state above but queues no record, so a held key gives one
        // press.
        if (!e.key.repeat)
            AddToDevices(Kind::Keyboard, dik, down ? 0x80 : 0, ++s.sequence);
        break;
    }
    case SDL_MOUSEMOTION: {
        const DWORD sequence = ++s.sequence; // both axes of one movement share a sequence number
        if (e.motion.xrel)
            AddToDevices(Kind::Mouse, DIMOFS_X, DWORD(e.motion.xrel), sequence);
        if (e.motion.yrel)
            AddToDevices(Kind::Mouse, DIMOFS_Y, DWORD(e.motion.yrel), sequence);
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        DWORD offset;
        switch (e.button.button) {
        case SDL_BUTTON_LEFT: offset = DIMOFS_BUTTON0; break;
        case SDL_BUTTON_RIGHT: offset = DIMOFS_BUTTON1; break;
        case SDL_BUTTON_MIDDLE: offset = DIMOFS_BUTTON2; break;
        case SDL_BUTTON_X1: offset = DIMOFS_BUTTON3; break;
        // Further buttons leave before any state or sequence number changes.
        default: return;
        }
        // The bit number is the distance from button 0: DIMOFS_BUTTON2 is 14, so the middle button
        // is 1 << 2, or 4.
        const uint8_t bit = uint8_t(1u << (offset - DIMOFS_BUTTON0));
        if (e.type == SDL_MOUSEBUTTONDOWN)
            s.buttons |= bit;
        else
            s.buttons &= uint8_t(~bit);
        AddToDevices(Kind::Mouse, offset, e.type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0, ++s.sequence);
        break;
    }
    case SDL_MOUSEWHEEL: {
        // Fractions of a notch are kept: a precise value of 0.5 gives 60. When that rounds to
        // zero, the whole-notch count is used instead.
        long delta = std::lround(double(e.wheel.preciseY) * WHEEL_DELTA);
        if (delta == 0)
            delta = long(e.wheel.y) * WHEEL_DELTA;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            delta = -delta;
        // Passed as signed 32 bits in a DWORD, so one notch backwards, -120, is stored as
        // 0xFFFFFF88.
        if (delta)
            AddToDevices(Kind::Mouse, DIMOFS_Z, DWORD(int32_t(delta)), ++s.sequence);
        break;
    }
    default:
        break;
    }
}

// Settles the key state before telling the devices. Keys found down change only the immediate
// state and queue no records, and a gained focus acquires nothing: the caller has to call Acquire.
void InputOnFocusChange(HWND focus)
{
    InputState& s = I();
    std::memset(s.synced, 0, sizeof(s.synced));
    if (!focus) { // keys held while the focus is elsewhere are not seen; none stays down
        std::memset(s.keys, 0, sizeof(s.keys));
    } else if (ReadKeysDown(focus, s.keys)) {
        // Where the window system tells, the keys down as the focus comes are down at once.
        for (int k = 0; k < 256; ++k)
            s.synced[k] = s.keys[k];
    }
    const std::vector<InputDevice*> devices = I().devices;
    for (InputDevice* d : devices)
        d->Lose(focus, false, nullptr);
}

void InputOnWindowDestroyed(HWND window)
{
    const std::vector<InputDevice*> devices = I().devices;
    for (InputDevice* d : devices)
        d->Lose(nullptr, true, window);
}

// Living devices stay in the list and in the live count, and the sequence counter runs on.
void InputResetForTests()
{
    InputState& s = I();
    std::memset(s.keys, 0, sizeof(s.keys));
    std::memset(s.synced, 0, sizeof(s.synced));
    s.buttons = 0;
    s.log = nullptr;
    for (InputDevice* d : s.devices)
        d->ResetForTests();
}

} // namespace detail

// The vector must outlive its use here; pass null before destroying it.
void SetInputCallLog(std::vector<std::string>* log) { I().log = log; }

// Counts input objects and devices together. After an input object is released while its keyboard
// device lives, this still gives 2; releasing the device then brings it to 0.
int LiveInputObjects() { return I().live; }

} // namespace host
