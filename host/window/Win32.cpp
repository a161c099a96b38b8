// Window classes, windows, the message queue, message boxes, system metrics and kernel handles over SDL2.
#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <vector>

#include "host/core/Clock.h"
#include "host/core/Failure.h"
#include "host/core/Text.h"
#include "host/window/HostInternal.h"
#include "host/window/SdlWindow.h"

namespace host {
namespace {

// Keeps window classes, windows, the message queue, focus and cursor flags in one State reached
// through S(). RegisterClassW supplies the class that CreateWindowExW needs to open an SDL window
// and record it with its procedure. PeekMessageW first turns waiting SDL events into queued
// messages or hands them to the input code, and DispatchMessageW then calls the window's
// procedure. ChangeFocus ties the focus to the input side, and ApplyCursor derives the cursor from
// the flags. Nothing is locked, so the calls belong on one thread.
struct ClassRecord {
    std::u16string name;
    WNDCLASSW wc;
    ATOM atom;
};

// Lives in a std::map, so a pointer to it stays good while other windows come and go, but not once
// its own entry is erased.
struct WindowRecord {
    WNDPROC proc = nullptr;
    SDL_Window* sdl = nullptr;
    DWORD style = 0;
    bool menu = false;
    // Set once DestroyWindow has begun; it stops a second destruction from inside WM_DESTROY.
    bool destroying = false;
};

struct State {
    std::vector<ClassRecord> classes;
    ATOM nextAtom = 0xC000;
    std::map<HWND, WindowRecord> windows;
    uintptr_t nextWindow = 0x10000;
    std::deque<MSG> queue;
    HWND focus = nullptr;
    HWND focusRequest = nullptr; // asked of the window system, not given yet
    HCURSOR cursor = nullptr;
    bool cursorHidden = false;
    bool exclusiveMouse = false;
    bool boxShowing = false;
    std::map<int, int> metrics;
    std::map<HANDLE, bool> eventSignalled;
    std::map<HostCall, HRESULT> failures;
    MessageBoxHook messageBoxHook;
};

// Built on first use, so the state exists even for a call made while other statics are still being
// initialised.
State& S()
{
    static State state;
    return state;
}

HINSTANCE const kInstance = reinterpret_cast<HINSTANCE>(uintptr_t(0x400000));
HICON const kApplicationIcon = reinterpret_cast<HICON>(uintptr_t(0x10003));
HGDIOBJ const kWhiteBrush = reinterpret_cast<HGDIOBJ>(uintptr_t(0x1900010));

// Folds ASCII letters only; other characters must match exactly.
char16_t FoldCase(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

bool SameName(const std::u16string& a, const char16_t* b)
{
    size_t i = 0;
    // The zero test comes first and ends the walk when b is the shorter name. The check after the
    // loop rejects a b that is longer, so "Main" does not match "MainWindow" either way round.
    for (; i < a.size(); ++i)
        if (b[i] == 0 || FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    return b[i] == 0;
}

// A class name, or an atom in the low word.
const ClassRecord* FindClass(const char16_t* name)
{
    for (const ClassRecord& c : S().classes) {
        // A pointer value below 0x10000 is taken as an atom and is not dereferenced. The first
        // class registered gets atom 0xC000, so passing that number as the name finds it.
        if (uintptr_t(name) < 0x10000 ? c.atom == ATOM(uintptr_t(name)) : SameName(c.name, name))
            return &c;
    }
    return nullptr;
}

WindowRecord* FindWindow(HWND window)
{
    auto it = S().windows.find(window);
    return it == S().windows.end() ? nullptr : &it->second;
}

// Works the cursor out afresh from the flags, so callers change a flag and then call this. A
// showing message box overrides both hiding and exclusive mode. Before video is started nothing
// happens; the flags stay and count at the next call.
void ApplyCursor()
{
    State& s = S();
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return;
    const bool exclusive = s.exclusiveMouse && !s.boxShowing;
    const bool hidden = (s.cursorHidden || s.exclusiveMouse) && !s.boxShowing;
    SDL_SetRelativeMouseMode(exclusive ? SDL_TRUE : SDL_FALSE);
    SDL_ShowCursor(hidden ? SDL_DISABLE : SDL_ENABLE);
}

void ChangeFocus(HWND window)
{
    State& s = S();
    if (s.focus == window)
        return;
    // Stored before the input side is told, so GetFocus already gives the new window during that
    // call. No message is posted here; the pump posts WM_SETFOCUS and WM_KILLFOCUS itself.
    s.focus = window;
    detail::InputOnFocusChange(window);
}

// Asks for the keyboard focus. Without a window system it is given at once; with one, the window gets it
// when the window system says so (a focus-gained event in the pump), which a window manager may refuse.
void RequestFocus(HWND window, WindowRecord& record)
{
    State& s = S();
    if (!detail::HasWindowSystem()) {
        ChangeFocus(window);
        return;
    }
    // Remembered even if the window is still hidden. It is dropped when the focus arrives, when
    // the window is destroyed, or on SetFocus with null.
    s.focusRequest = window;
    // Only a mapped window can take the focus; ShowWindow asks again when it maps one.
    if (SDL_GetWindowFlags(record.sdl) & SDL_WINDOW_SHOWN) {
        SDL_RaiseWindow(record.sdl);
        SDL_SetWindowInputFocus(record.sdl);
    }
}

void HandleSdlEvent(const SDL_Event& e)
{
    State& s = S();
    switch (e.type) {
    case SDL_QUIT:
        // The last window was closed, or the program was asked to end: every window gets its close.
        if (s.windows.empty())
            PostQuitMessage(0);
        for (auto& [window, record] : s.windows)
            if (!record.destroying)
                PostMessageW(window, WM_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT: {
        HWND window = detail::WindowFromSdlId(e.window.windowID);
        if (!window)
            break;
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
            PostMessageW(window, WM_CLOSE, 0, 0);
        } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            if (s.focusRequest == window)
                s.focusRequest = nullptr;
            // A repeated gain for the window that already has the focus posts no second
            // WM_SETFOCUS.
            if (s.focus != window) {
                ChangeFocus(window);
                PostMessageW(window, WM_SETFOCUS, 0, 0);
            }
        } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            // If window B's gain is read before window A's loss, the late loss no longer matches
            // and B keeps the focus.
            if (s.focus == window) {
                ChangeFocus(nullptr);
                PostMessageW(window, WM_KILLFOCUS, 0, 0);
            }
        }
        break;
    }
    default:
        detail::InputOnSdlEvent(e);
        break;
    }
}

void DrainSdlEvents()
{
    if (!SDL_WasInit(SDL_INIT_EVENTS))
        return;
    SDL_Event e;
    while (SDL_PollEvent(&e))
        HandleSdlEvent(e);
}

bool MatchesFilter(const MSG& m, HWND window, UINT filterMin, UINT filterMax)
{
    // WM_QUIT and thread messages have a null window, so a filter on a particular window passes
    // over them.
    if (window && m.hwnd != window)
        return false;
    if (filterMin == 0 && filterMax == 0)
        return true;
    return m.message >= filterMin && m.message <= filterMax;
}

} // namespace

namespace detail {

bool EnsureSdl(uint32_t subsystems)
{
    // SDL_WasInit returns the subset that is running, so the whole mask must match; one running
    // subsystem out of two is not enough.
    if (SDL_WasInit(subsystems) == subsystems)
        return true;
    return SDL_InitSubSystem(subsystems) == 0;
}

bool HasWindowSystem()
{
    // SDL's dummy and offscreen drivers have no window system behind them: the host decides the focus itself.
    const char* driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : nullptr;
    if (!driver)
        return false;
    const std::string name(driver);
    return name != "dummy" && name != "offscreen";
}

HWND WindowFromSdlId(uint32_t windowId)
{
    // An id that belongs to no recorded window gives null, and the pump then ignores the window
    // event.
    for (auto& [window, record] : S().windows)
        if (record.sdl && SDL_GetWindowID(record.sdl) == windowId)
            return window;
    return nullptr;
}

SDL_Window* SdlWindowOf(HWND window)
{
    WindowRecord* record = FindWindow(window);
    return record ? record->sdl : nullptr;
}

void SetExclusiveMouse(bool exclusive)
{
    if (S().exclusiveMouse == exclusive)
        return;
    S().exclusiveMouse = exclusive;
    ApplyCursor();
}

void SignalEvent(HANDLE event)
{
    // A handle that is not a recorded event, such as one already closed, is ignored.
    auto it = S().eventSignalled.find(event);
    if (it != S().eventSignalled.end())
        it->second = true;
}

bool CallFails(HostCall call, HRESULT* result)
{
    auto it = S().failures.find(call);
    if (it == S().failures.end())
        return false;
    // Callers whose function does not return an HRESULT pass null here and use only the yes or no.
    if (result)
        *result = it->second;
    return true;
}

} // namespace detail

HMODULE GetModuleHandleW(const char16_t* moduleName) { return moduleName ? nullptr : kInstance; }

ATOM RegisterClassW(const WNDCLASSW* wc)
{
    State& s = S();
    // The name must be a real string: a value below 0x10000 would be an atom, which cannot name a
    // new class.
    if (!wc || !wc->lpszClassName || uintptr_t(wc->lpszClassName) < 0x10000 || !wc->lpfnWndProc)
        return 0;
    if (detail::CallFails(HostCall::RegisterClassW, nullptr) || FindClass(wc->lpszClassName))
        return 0;
    ClassRecord record { std::u16string(wc->lpszClassName), *wc, s.nextAtom++ };
    // The name has been copied into the record and the menu name is not kept, so the caller's
    // strings may go away after registration.
    record.wc.lpszClassName = nullptr;
    record.wc.lpszMenuName = nullptr;
    s.classes.push_back(record);
    return record.atom;
}

HICON LoadIconW(HINSTANCE instance, const char16_t* name)
{
    return (!instance && name == IDI_APPLICATION) ? kApplicationIcon : nullptr;
}

HGDIOBJ GetStockObject(int object) { return object == WHITE_BRUSH ? kWhiteBrush : nullptr; }

// Grows a client rectangle to the outer one. With WS_OVERLAPPEDWINDOW and a menu the frame is 8
// and the top 8 + 23 + 20 = 51, so a 640x480 client area becomes 656x539.
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu)
{
    if (!rect)
        return FALSE;
    LONG frame = 0;
    if (style & WS_THICKFRAME)
        frame = 8;
    else if (style & (WS_BORDER | WS_DLGFRAME))
        frame = 3;
    LONG top = frame;
    // WS_CAPTION is two bits and both must be set; WS_BORDER alone gets the 3 px frame but no
    // caption height.
    if ((style & WS_CAPTION) == WS_CAPTION)
        top += 23;
    if (menu)
        top += 20;
    rect->left -= frame;
    rect->right += frame;
    rect->top -= top;
    rect->bottom += frame;
    return TRUE;
}

namespace {

// A window the platform refused: the reason is kept for the failure message and shown on stderr, since
// the program's own text for it names only the missing handle.
void WindowFailed(std::string reason)
{
    std::fprintf(stderr, "CreateWindowExW failed: %s\n", reason.c_str());
    RecordFailureReason(E_FAIL, std::move(reason));
}

} // namespace

HWND CreateWindowExW(DWORD exStyle, const char16_t* className, const char16_t* title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param)
{
    State& s = S();
    const ClassRecord* cls = className ? FindClass(className) : nullptr;
    if (!cls || detail::CallFails(HostCall::CreateWindowExW, nullptr))
        return nullptr;
    // Copied out because cls points into the class vector, whose elements may move when another
    // class is registered.
    const WNDPROC proc = cls->wc.lpfnWndProc;
    ClearFailureReason();
    if (!detail::EnsureSdl(SDL_INIT_VIDEO)) {
        WindowFailed(std::string("no video: ") + SDL_GetError());
        return nullptr;
    }

    RECT frame { 0, 0, 0, 0 };
    AdjustWindowRect(&frame, style, menu != nullptr);
    // A default width also replaces the height given. The frame is added here and taken off again
    // below, so the client area comes out at 640x480.
    if (width == CW_USEDEFAULT) {
        width = 640 + (frame.right - frame.left);
        height = 480 + (frame.bottom - frame.top);
    }
    // SDL sizes and places the client area, while the caller gives outer values. With a 3 px frame
    // and a caption, 800x600 at (100, 100) becomes a 794x571 client area at (103, 126). The size
    // is held to at least 1 in each direction.
    const int clientWidth = std::max(1, width - int(frame.right - frame.left));
    const int clientHeight = std::max(1, height - int(frame.bottom - frame.top));
    const int clientX = x == CW_USEDEFAULT ? int(SDL_WINDOWPOS_UNDEFINED) : x - int(frame.left);
    const int clientY = x == CW_USEDEFAULT ? int(SDL_WINDOWPOS_UNDEFINED) : y - int(frame.top);

    const std::string title8 = Utf16ToUtf8(title);
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (style & WS_THICKFRAME)
        flags |= SDL_WINDOW_RESIZABLE;
    // The graphics device draws into targets of its own and copies each finished picture into the window,
    // so the window's own framebuffer needs colour only: no depth or stencil planes held for nothing.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_Window* sdl = SDL_CreateWindow(title8.c_str(), clientX, clientY, clientWidth, clientHeight,
                                       flags | SDL_WINDOW_OPENGL);
    if (!sdl) { // a video driver without OpenGL (the dummy driver of the tests)
        // Copied before the second attempt, which may overwrite SDL's error text.
        const std::string withGl = SDL_GetError();
        sdl = SDL_CreateWindow(title8.c_str(), clientX, clientY, clientWidth, clientHeight, flags);
        if (!sdl) {
            WindowFailed("SDL_CreateWindow: " + std::string(SDL_GetError()) + " (with OpenGL: " + withGl + ")");
            return nullptr;
        }
    }

    // Handles count up and are not handed out again, even after ResetHostForTests, so a stale
    // handle does not come to mean a newer window.
    HWND window = reinterpret_cast<HWND>(s.nextWindow);
    s.nextWindow += 0x10;
    WindowRecord& record = s.windows[window];
    record.proc = proc;
    record.sdl = sdl;
    record.style = style;
    record.menu = menu != nullptr;
    // Must follow the filling of the record, since ShowWindow looks the handle up and uses its SDL
    // window. Creation itself sends no message to the procedure.
    if (style & WS_VISIBLE)
        ShowWindow(window, SW_SHOW);
    return window;
}

BOOL DestroyWindow(HWND window)
{
    State& s = S();
    WindowRecord* record = FindWindow(window);
    if (!record || record->destroying)
        return FALSE;
    record->destroying = true;
    if (s.focusRequest == window)
        s.focusRequest = nullptr;
    if (s.focus == window)
        ChangeFocus(nullptr);
    // The record and the SDL window still exist here, so the procedure can query the window, but
    // it has already lost the focus.
    SendMessageW(window, WM_DESTROY, 0, 0);
    detail::InputOnWindowDestroyed(window);
    // Looked up again because the procedure ran in between and may have caused the record to be
    // erased; the old pointer could then dangle.
    record = FindWindow(window);
    if (record) {
        SDL_DestroyWindow(record->sdl);
        s.windows.erase(window);
    }
    return TRUE;
}

BOOL IsWindow(HWND window) { return FindWindow(window) != nullptr; }

BOOL ShowWindow(HWND window, int command)
{
    WindowRecord* record = FindWindow(window);
    if (!record)
        return FALSE;
    // Read before the change, because the return value is the earlier visibility.
    const BOOL wasVisible = (SDL_GetWindowFlags(record->sdl) & SDL_WINDOW_SHOWN) ? TRUE : FALSE;
    if (command == SW_HIDE) {
        SDL_HideWindow(record->sdl);
    } else {
        SDL_ShowWindow(record->sdl);
        // Completes a focus request made while the window was hidden and could not take the focus.
        if (S().focusRequest == window && detail::HasWindowSystem()) {
            SDL_RaiseWindow(record->sdl);
            SDL_SetWindowInputFocus(record->sdl);
        }
    }
    return wasVisible;
}

BOOL UpdateWindow(HWND window) { return IsWindow(window); }

HCURSOR SetCursor(HCURSOR cursor)
{
    HCURSOR previous = S().cursor;
    S().cursor = cursor;
    S().cursorHidden = cursor == nullptr;
    ApplyCursor();
    return previous;
}

// Under a window system GetFocus keeps giving the old window until the pump reads the focus-gained
// event. Null drops the focus at once. An unknown handle changes nothing and returns null.
HWND SetFocus(HWND window)
{
    HWND previous = S().focus;
    if (!window) {
        S().focusRequest = nullptr;
        ChangeFocus(nullptr);
        return previous;
    }
    WindowRecord* record = FindWindow(window);
    if (!record)
        return nullptr;
    RequestFocus(window, *record);
    return previous;
}

BOOL SetForegroundWindow(HWND window)
{
    WindowRecord* record = FindWindow(window);
    if (!record)
        return FALSE;
    // With a window system RequestFocus does the raising. TRUE means that the focus was asked for,
    // not that it was given.
    if (!detail::HasWindowSystem())
        SDL_RaiseWindow(record->sdl);
    RequestFocus(window, *record);
    return TRUE;
}

HWND GetFocus() { return S().focus; }

BOOL GetClientRect(HWND window, RECT* rect)
{
    WindowRecord* record = FindWindow(window);
    if (!record || !rect)
        return FALSE;
    int w = 0, h = 0;
    SDL_GetWindowSize(record->sdl, &w, &h);
    *rect = { 0, 0, w, h };
    return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect)
{
    WindowRecord* record = FindWindow(window);
    if (!record || !rect)
        return FALSE;
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(record->sdl, &x, &y);
    SDL_GetWindowSize(record->sdl, &w, &h);
    *rect = { x, y, x + w, y + h };
    // Adds the nominal frame to SDL's client area, the reverse of CreateWindowExW. A 640x480
    // client area at (100, 100) with a 3 px frame and a caption gives left 97, top 74, right 743,
    // bottom 583.
    return AdjustWindowRect(rect, record->style, record->menu);
}

// Returns the oldest message that passes the filter, without waiting; those skipped keep their
// place. A null msg is accepted, and without PM_REMOVE the message stays queued.
BOOL PeekMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT remove)
{
    DrainSdlEvents();
    std::deque<MSG>& queue = S().queue;
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (!MatchesFilter(*it, window, filterMin, filterMax))
            continue;
        if (msg)
            *msg = *it;
        // Erasing invalidates the iterator, so the message is copied first and the loop is left
        // straight afterwards.
        if (remove & PM_REMOVE)
            queue.erase(it);
        return TRUE;
    }
    return FALSE;
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Checked only when posting. If the window is gone by the time the message is dispatched,
    // SendMessageW finds no record and answers 0.
    if (window && !IsWindow(window))
        return FALSE;
    S().queue.push_back(MSG { window, message, wParam, lParam, timeGetTime(), POINT { 0, 0 } });
    return TRUE;
}

void PostQuitMessage(int exitCode)
{
    S().queue.push_back(MSG { nullptr, WM_QUIT, WPARAM(exitCode), 0, timeGetTime(), POINT { 0, 0 } });
}

// No key messages are posted by this layer, so there is never a character to make.
BOOL TranslateMessage(const MSG* msg) { return FALSE; }

LRESULT DispatchMessageW(const MSG* msg)
{
    // Messages without a window, WM_QUIT among them, reach no procedure, so the message loop has
    // to look for them itself.
    if (!msg || !msg->hwnd)
        return 0;
    return SendMessageW(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// Calls the procedure directly, past the queue. The record is not touched after the call, since
// the procedure may destroy its own window and erase it.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowRecord* record = FindWindow(window);
    if (!record)
        return 0;
    const WNDPROC proc = record->proc;
    return proc(window, message, wParam, lParam);
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE)
        DestroyWindow(window);
    return 0;
}

int MessageBoxW(HWND owner, const char16_t* text, const char16_t* caption, UINT type)
{
    State& s = S();
    if (s.messageBoxHook) {
        // Calls a copy, so a hook that replaces or clears the hook while running does not destroy
        // the function being executed.
        MessageBoxHook hook = s.messageBoxHook;
        return hook(owner, text, caption, type);
    }
    const std::string text8 = Utf16ToUtf8(text);
    const std::string caption8 = caption ? Utf16ToUtf8(caption) : std::string("Error");
    Uint32 flags = 0;
    // Masks out the icon bits, so other bits in type do not disturb the choice; an icon not listed
    // leaves the flags at 0.
    switch (type & 0xF0) {
    case MB_ICONERROR: flags = SDL_MESSAGEBOX_ERROR; break;
    case MB_ICONWARNING: flags = SDL_MESSAGEBOX_WARNING; break;
    case MB_ICONINFORMATION: flags = SDL_MESSAGEBOX_INFORMATION; break;
    default: break;
    }
    // The box takes the foreground: input devices let go and the system cursor shows, as when the
    // window loses the focus; the owner gets the focus back afterwards.
    const HWND focus = s.focus;
    ChangeFocus(nullptr);
    // The flag must be set before ApplyCursor, which uses it to show the cursor and leave relative
    // mode. The second call after the box closes restores what the other flags ask for.
    s.boxShowing = true;
    ApplyCursor();
    SDL_Window* sdlOwner = detail::SdlWindowOf(owner);
    if (SDL_ShowSimpleMessageBox(flags, caption8.c_str(), text8.c_str(), sdlOwner) != 0)
        std::fprintf(stderr, "%s: %s\n", caption8.c_str(), text8.c_str());
    s.boxShowing = false;
    ApplyCursor();
    // The window may have gone while the box was open. Neither this change nor the one before the
    // box posts a focus message.
    if (focus && IsWindow(focus))
        ChangeFocus(focus);
    return IDOK;
}

int GetSystemMetrics(int index)
{
    auto it = S().metrics.find(index);
    return it == S().metrics.end() ? 0 : it->second;
}

HANDLE CreateEventW(const SECURITY_ATTRIBUTES* attributes, BOOL manualReset, BOOL initialState, const char16_t* name)
{
    if (detail::CallFails(HostCall::CreateEventW, nullptr))
        return nullptr;
    HANDLE event = detail::AllocateHandle(detail::HandleKind::Event);
    // The entry has to exist before SignalEvent runs, because that ignores handles it does not
    // find.
    S().eventSignalled[event] = false;
    if (initialState)
        detail::SignalEvent(event);
    return event;
}

BOOL CloseHandle(HANDLE object)
{
    // Accepts event handles only; another kind is refused and left as it was.
    if (!detail::IsHandle(object, detail::HandleKind::Event))
        return FALSE;
    detail::FreeHandle(object);
    S().eventSignalled.erase(object);
    return TRUE;
}

SDL_Window* GetSdlWindow(HWND window) { return detail::SdlWindowOf(window); }

BOOL SetWindowFullScreen(HWND window, BOOL fullScreen)
{
    SDL_Window* sdl = detail::SdlWindowOf(window);
    if (!sdl)
        return FALSE;
    return SDL_SetWindowFullscreen(sdl, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0 ? TRUE : FALSE;
}

// Test hooks.

void SetCallFailure(HostCall call, bool fail, HRESULT result)
{
    // The failure lasts until it is switched off or the host is reset, however often the call is
    // made. Setting it again replaces the result.
    if (fail)
        S().failures[call] = result;
    else
        S().failures.erase(call);
}

void SetMessageBoxHook(MessageBoxHook hook) { S().messageBoxHook = std::move(hook); }

MessageBoxRecorder::MessageBoxRecorder()
{
    // The hook holds a pointer to this recorder, so the object must stay where it is while
    // recording. Texts are copied because the caller's strings may not outlast the call;
    // hasCaption tells a null caption from an empty one.
    SetMessageBoxHook([this](HWND owner, const char16_t* text, const char16_t* caption, UINT type) {
        m_Calls.push_back(MessageBoxCall { owner, text ? std::u16string(text) : std::u16string(),
                                           caption ? std::u16string(caption) : std::u16string(), caption != nullptr,
                                           type });
        return IDOK;
    });
}

// Leaves no hook set, even if another was in place before the recorder was made.
MessageBoxRecorder::~MessageBoxRecorder() { SetMessageBoxHook(nullptr); }

void SetSystemMetric(int index, int value) { S().metrics[index] = value; }

void ResetHostForTests()
{
    State& s = S();
    // Windows go before the event queue is flushed, so that events caused by destroying them are
    // thrown away too.
    for (auto& [window, record] : s.windows)
        SDL_DestroyWindow(record.sdl);
    s.windows.clear();
    s.classes.clear();
    s.queue.clear();
    s.focus = nullptr;
    s.focusRequest = nullptr;
    s.metrics.clear();
    s.failures.clear();
    s.messageBoxHook = nullptr;
    s.cursor = nullptr;
    s.cursorHidden = false;
    s.boxShowing = false;
    if (SDL_WasInit(SDL_INIT_EVENTS)) {
        // Pumping first gathers events still waiting in the window system, so the flush removes
        // those as well.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    detail::InputResetForTests();
    detail::FileSearchResetForTests();
    s.exclusiveMouse = false;
    // Comes last, once the flags it reads are cleared, so SDL's cursor is visible again and out of
    // relative mode.
    ApplyCursor();
}

} // namespace host
