// Hooks for tests: failures on demand, captured message boxes, settable system metrics, a log of the
// DirectInput calls, and a reset to a clean state between tests.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "host/window/Win32.h"

namespace host {

// Calls that can be made to fail. A failing DirectInput call returns the given result (E_FAIL by default),
// RegisterClassW answers 0, CreateWindowExW and CreateEventW answer null.
enum class HostCall {
    RegisterClassW,
    CreateWindowExW,
    CreateEventW,
    DirectInput8Create,
    CreateDevice,
    SetDataFormat,
    SetCooperativeLevel,
    SetEventNotification,
    SetProperty,
    GetDeviceState,
    GetDeviceData,
};

void SetCallFailure(HostCall call, bool fail, HRESULT result = HRESULT(0x80004005u));

class ScopedCallFailure {
public:
    explicit ScopedCallFailure(HostCall call, HRESULT result = HRESULT(0x80004005u)) : m_Call(call)
    {
        SetCallFailure(call, true, result);
    }
    ~ScopedCallFailure() { SetCallFailure(m_Call, false); }
    ScopedCallFailure(const ScopedCallFailure&) = delete;
    ScopedCallFailure& operator=(const ScopedCallFailure&) = delete;

private:
    HostCall m_Call;
};

// While set, MessageBoxW calls the hook instead of showing anything and returns what it returns.
using MessageBoxHook = std::function<int(HWND owner, const char16_t* text, const char16_t* caption, UINT type)>;
void SetMessageBoxHook(MessageBoxHook hook);

struct MessageBoxCall {
    HWND owner;
    std::u16string text;
    std::u16string caption;
    bool hasCaption;
    UINT type;
};

// Captures every message box for its lifetime; each answers IDOK.
class MessageBoxRecorder {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;
    const std::vector<MessageBoxCall>& Calls() const { return m_Calls; }

private:
    std::vector<MessageBoxCall> m_Calls;
};

// GetSystemMetrics(index) answers `value` from now on (SM_SWAPBUTTON answers 0 until set).
void SetSystemMetric(int index, int value);

// While set, every DirectInput call appends "<object>.<call>" to the log, the object being
// "DirectInput8", "Keyboard" or "Mouse".
void SetInputCallLog(std::vector<std::string>* log);

// DirectInput objects and devices still alive.
int LiveInputObjects();

// Destroys every window (without running its procedure), forgets the window classes, empties the message
// queue and the SDL event queue, lets every key up, and clears failures, hooks, metrics and the call log.
// DirectInput objects stay with their owners but lose their acquisition.
void ResetHostForTests();

} // namespace host
