// The window layer without a display: SDL's dummy video driver stands in for the screen.
#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/window/DirectInput.h"
#include "host/window/HostTesting.h"
#include "host/window/ScriptedInput.h"
#include "host/window/SdlWindow.h"
#include "host/window/Win32.h"
#include "TestSupport.h"

using namespace host;

namespace {

// No display is needed and none may be found: SDL's dummy video driver stands in for the screen.
const bool kDummyVideo = [] {
    // The lambda runs while this file's statics are initialised, before a test can create a
    // window. SDL picks its video driver when video starts, so setting the variable after that
    // would have no effect.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    return true;
}();

// A window procedure is a plain function and carries no test state, so what it received is kept at
// file scope. Creating and showing a window can add entries, so a test that compares the whole
// list clears it again after MakeWindow.
std::vector<UINT> g_Seen;

// Records the message before handling it, so nested messages appear in the order they arrive. For
// WM_CLOSE the default procedure destroys the window, which sends WM_DESTROY back here before the
// outer call returns.
LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    g_Seen.push_back(message);
    // The exit code 7 comes back as the wParam of WM_QUIT, where the closing test looks for it.
    if (message == WM_DESTROY)
        PostQuitMessage(7);
    return DefWindowProcW(window, message, wParam, lParam);
}

class HostWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        (void)kDummyVideo;
        // MakeWindow expects its registration to succeed, and most tests use the same class name,
        // so registrations left over from an earlier test have to be gone by now.
        ResetHostForTests();
        g_Seen.clear();
    }
    void TearDown() override { ResetHostForTests(); }

    HWND MakeWindow(const char16_t* className = u"Test")
    {
        WNDCLASSW wc {};
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = className;
        EXPECT_NE(RegisterClassW(&wc), 0);
        // 816 by 639 is the outer size. The frame takes 8 on the left, right and bottom and 31 at
        // the top, which leaves a client area of 800 by 600.
        HWND window = CreateWindowExW(0, className, u"Test window", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                      CW_USEDEFAULT, 816, 639, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        EXPECT_NE(window, nullptr);
        // The device tests need this focus: they use the foreground level, and Acquire is refused
        // while the window is without focus.
        SetForegroundWindow(window);
        ShowWindow(window, SW_SHOW);
        return window;
    }

    // Every message that is waiting, in order.
    std::vector<MSG> Drain()
    {
        // Takes messages off the queue without dispatching them, so posted messages do not reach
        // RecordingProc from here. WM_QUIT is collected like the others, because PeekMessageW,
        // unlike GetMessageW, returns true for it.
        std::vector<MSG> out;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            out.push_back(msg);
        return out;
    }
};

TEST_F(HostWindow, FrameMetricOfTheOverlappedWindow)
{
    // The rectangle is the wanted client area and grows outwards by the frame: 0 - 8 = -8, 0 - 31
    // = -31, 1024 + 8 = 1032 and 768 + 8 = 776.
    RECT rect { 0, 0, 1024, 768 };
    ASSERT_TRUE(AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE));
    EXPECT_EQ(rect.left, -8);
    EXPECT_EQ(rect.top, -31);
    EXPECT_EQ(rect.right, 1032);
    EXPECT_EQ(rect.bottom, 776);

    HWND window = MakeWindow();
    RECT client {}, outer {};
    ASSERT_TRUE(GetClientRect(window, &client));
    ASSERT_TRUE(GetWindowRect(window, &outer));
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
    EXPECT_EQ(outer.right - outer.left, 816);
    EXPECT_EQ(outer.bottom - outer.top, 639);
    EXPECT_STREQ(SDL_GetWindowTitle(GetSdlWindow(window)), "Test window");

    EXPECT_TRUE(SetWindowFullScreen(window, TRUE));
    // SDL's desktop flag has two bits, one of them shared with the plain full-screen flag, so the
    // masked value is compared with the whole flag and not merely with zero.
    EXPECT_EQ(SDL_GetWindowFlags(GetSdlWindow(window)) & SDL_WINDOW_FULLSCREEN_DESKTOP, SDL_WINDOW_FULLSCREEN_DESKTOP);
    EXPECT_TRUE(SetWindowFullScreen(window, FALSE));
    EXPECT_EQ(SDL_GetWindowFlags(GetSdlWindow(window)) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    EXPECT_FALSE(SetWindowFullScreen(nullptr, TRUE));
}

TEST_F(HostWindow, ClassesAreRegisteredOnceAndWindowsNeedOne)
{
    WNDCLASSW wc {};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = u"Once";
    EXPECT_NE(RegisterClassW(&wc), 0);
    wc.lpszClassName = u"ONCE"; // class names ignore case
    EXPECT_EQ(RegisterClassW(&wc), 0);
    EXPECT_EQ(CreateWindowExW(0, u"Missing", u"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                              nullptr, nullptr),
              nullptr);
    {
        // The failure is forced only inside this block. The same name registers right after it,
        // which shows that the failed attempt did not leave the name taken.
        ScopedCallFailure fail(HostCall::RegisterClassW);
        wc.lpszClassName = u"Other";
        EXPECT_EQ(RegisterClassW(&wc), 0);
    }
    EXPECT_NE(RegisterClassW(&wc), 0);
}

TEST_F(HostWindow, PostedMessagesComeInOrderAndFiltersApply)
{
    HWND window = MakeWindow();
    // Empties the queue of what creating and showing the window left there, so that the next
    // message found is the first one posted below.
    Drain();
    EXPECT_TRUE(PostMessageW(window, WM_USER + 1, 10, 20));
    EXPECT_TRUE(PostMessageW(nullptr, WM_USER + 2, 0, 0));
    PostQuitMessage(3);
    EXPECT_TRUE(PostMessageW(window, WM_USER + 3, 0, 0));
    // A handle that names no window is refused and queues nothing, so the two messages counted at
    // the end are exact.
    EXPECT_FALSE(PostMessageW(reinterpret_cast<HWND>(uintptr_t(0x1234)), WM_USER, 0, 0));

    MSG msg {};
    // PM_NOREMOVE leaves the message in place, which is why the same WM_USER + 1 is found again
    // further down.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1u);
    // The filter reaches past WM_USER + 1, which is still waiting in front. The exit code 3
    // travels in wParam.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3u);
    ASSERT_TRUE(PeekMessageW(&msg, window, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1u);
    EXPECT_EQ(msg.wParam, 10u);
    EXPECT_EQ(msg.lParam, 20);

    // What is left is the message posted without a window and the one posted after
    // PostQuitMessage: asking to quit does not keep later posts out of the queue.
    const std::vector<MSG> rest = Drain();
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0].message, WM_USER + 2u);
    EXPECT_EQ(rest[0].hwnd, nullptr);
    EXPECT_EQ(rest[1].message, WM_USER + 3u);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(HostWindow, ClosingDestroysTheWindowThroughItsProcedure)
{
    HWND window = MakeWindow();
    Drain();
    g_Seen.clear();
    // This only queues WM_CLOSE. The window lives on until the message is dispatched, so a program
    // can still decide what closing means.
    script::CloseWindow(window);
    std::vector<MSG> messages = Drain();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, WM_CLOSE);
    EXPECT_EQ(messages[0].hwnd, window);

    // One dispatch does the whole teardown: the procedure gets WM_CLOSE, the default handling
    // destroys the window, and WM_DESTROY arrives while that call is still running.
    DispatchMessageW(&messages[0]);
    EXPECT_EQ(g_Seen, (std::vector<UINT> { WM_CLOSE, WM_DESTROY }));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(GetSdlWindow(window), nullptr);
    messages = Drain();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, WM_QUIT);
    EXPECT_EQ(messages[0].wParam, 7u);

    // Nothing reaches a window that is gone.
    EXPECT_EQ(DispatchMessageW(&messages[0]), 0);
    // The old handle value is refused rather than acted on, and the count below shows that the
    // procedure was not called a second time.
    EXPECT_FALSE(DestroyWindow(window));
    EXPECT_EQ(g_Seen.size(), 2u);
}

TEST_F(HostWindow, FocusComesAndGoesWithTheWindowEvents)
{
    HWND window = MakeWindow();
    EXPECT_EQ(GetFocus(), window);
    Drain();
    // A change of focus gives exactly one message, and after losing it GetFocus returns null, not
    // the last window that had it.
    script::FocusWindow(window, false);
    std::vector<MSG> messages = Drain();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, WM_KILLFOCUS);
    EXPECT_EQ(GetFocus(), nullptr);
    script::FocusWindow(window, true);
    messages = Drain();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, WM_SETFOCUS);
    EXPECT_EQ(GetFocus(), window);
}

TEST_F(HostWindow, MessageBoxesCanBeCapturedAndFallBackToStderr)
{
    {
        // The recorder takes the calls over for this block only. The call after the block has to
        // fall through to stderr, so the scope must end first.
        MessageBoxRecorder recorder;
        EXPECT_EQ(MessageBoxW(nullptr, u"Some text", u"Fatal Error", MB_OK), IDOK);
        EXPECT_EQ(MessageBoxW(nullptr, u"Compiler says", nullptr, MB_OK), IDOK);
        ASSERT_EQ(recorder.Calls().size(), 2u);
        EXPECT_EQ(recorder.Calls()[0].owner, nullptr);
        EXPECT_EQ(recorder.Calls()[0].text, u"Some text");
        EXPECT_EQ(recorder.Calls()[0].caption, u"Fatal Error");
        EXPECT_TRUE(recorder.Calls()[0].hasCaption);
        // The flag keeps a null caption apart from one that is merely empty, which the stored
        // string alone could not show.
        EXPECT_FALSE(recorder.Calls()[1].hasCaption);
    }
    // With no display at all, the text goes to stderr.
    ::testing::internal::CaptureStderr();
    // Caption and text are joined as "caption: text". The check searches for that piece within the
    // output, so other lines around it do no harm.
    EXPECT_EQ(MessageBoxW(nullptr, u"Assertion failed: m_Handle", u"Fatal Error", MB_OK), IDOK);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Fatal Error: Assertion failed: m_Handle"), std::string::npos) << err;
}

TEST_F(HostWindow, MetricsModuleAndEvents)
{
    EXPECT_EQ(GetSystemMetrics(SM_SWAPBUTTON), 0);
    SetSystemMetric(SM_SWAPBUTTON, 1);
    EXPECT_EQ(GetSystemMetrics(SM_SWAPBUTTON), 1);
    EXPECT_NE(GetModuleHandleW(nullptr), nullptr);

    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_TRUE(CloseHandle(event));
    // The first close ends the handle, so a second one must report failure.
    EXPECT_FALSE(CloseHandle(event));
    ScopedCallFailure fail(HostCall::CreateEventW);
    EXPECT_EQ(CreateEventW(nullptr, FALSE, FALSE, nullptr), nullptr);
}

// File search.

std::vector<std::u16string> FindAll(const std::u16string& pattern, std::vector<bool>* folders = nullptr)
{
    // Returns the names in the order the search gives them, without sorting, so callers also test
    // the order. No match and a missing folder both give an empty list.
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    // FindFirstFileW has already filled in the first match, so the entry is used before
    // FindNextFileW overwrites it.
    do {
        names.push_back(data.cFileName);
        if (folders)
            folders->push_back((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    } while (FindNextFileW(find, &data));
    EXPECT_TRUE(FindClose(find));
    // Closing twice checks that a search handle is good for one close only.
    EXPECT_FALSE(FindClose(find));
    return names;
}

// Widens unit by unit without decoding UTF-8, which suits plain ASCII paths. The accented name of
// the narrowing test is written to disk as bytes and does not pass through here.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

TEST_F(HostWindow, FileSearchMatchesWildcardsIgnoringCaseInNameOrder)
{
    testsupport::TempDir dir;
    // A folder whose name fits the pattern: it must be listed among the files and be told apart by
    // its attribute.
    std::filesystem::create_directories(dir.Path() / "Levels" / "d.lvl");
    for (const char* name : { "b.lvl", "A.lvl", "c.LVL", "notes.txt", "ab.lvl", "a.lvlx", "noext" })
        testsupport::WriteFileBytes((dir.Path() / "Levels" / name).string(), { 1, 2, 3 });
    const std::u16string root = Wide(dir.Path().string());

    std::vector<bool> folders;
    // The folder is asked for in lower case and with backslashes. "a.lvlx" stays out because the
    // pattern has to cover the whole name, and the order ignores case too, or "A.lvl" and "c.LVL"
    // would not sit among the lower-case names.
    EXPECT_EQ(FindAll(root + u"\\levels\\*.lvl", &folders),
              (std::vector<std::u16string> { u"A.lvl", u"ab.lvl", u"b.lvl", u"c.LVL", u"d.lvl" }));
    EXPECT_EQ(folders, (std::vector<bool> { false, false, false, false, true }));
    // A question mark stands for exactly one character, so "ab.lvl" drops out.
    EXPECT_EQ(FindAll(root + u"/LEVELS/?.lvl"),
              (std::vector<std::u16string> { u"A.lvl", u"b.lvl", u"c.LVL", u"d.lvl" }));
    EXPECT_EQ(FindAll(root + u"/Levels/*o*"), (std::vector<std::u16string> { u"noext", u"notes.txt" }));
    // "*.*" also takes names without a dot; "*" takes the folder's own entries as well.
    EXPECT_EQ(FindAll(root + u"/Levels/*.*").size(), 10u);
    // Both counts are the seven files, the folder "d.lvl" and the two entries "." and "..".
    EXPECT_EQ(FindAll(root + u"/Levels/*").size(), 10u);

    WIN32_FIND_DATAW data;
    EXPECT_EQ(FindFirstFileW((root + u"/Levels/*.png").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(FindFirstFileW((root + u"/Missing/*.lvl").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(FindFirstFileW((root + u"/Levels/").c_str(), &data), INVALID_HANDLE_VALUE);

    // A pattern without wildcards finds just the one file. Its size is the three bytes written
    // above, and the next step ends the search.
    HANDLE find = FindFirstFileW((root + u"\\Levels\\notes.txt").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.nFileSizeLow, 3u);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    EXPECT_FALSE(FindNextFileW(find, &data));
    EXPECT_TRUE(FindClose(find));
}

TEST_F(HostWindow, FileSearchNamesNarrowBackToTheBytesOnDisk)
{
    testsupport::TempDir dir;
    const std::string name = "caf\xC3\xA9.lvl";
    testsupport::WriteFileBytes((dir.Path() / name).string(), { 0 });
    const std::vector<std::u16string> names = FindAll(Wide(dir.Path().string()) + u"/*.lvl");
    ASSERT_EQ(names.size(), 1u);
    std::string narrow;
    // The search has to give one unit for each byte on disk, here nine. Decoding the two bytes C3
    // A9 into a single character would narrow to one byte and no longer name the file.
    for (char16_t c : names[0])
        narrow += char(c & 0xFF);
    EXPECT_EQ(narrow, name);
}

// DirectInput.

struct Devices {
    // Sets up both devices but leaves them unacquired, since format and level have to be set
    // before Acquire. Tests acquire what they need.
    IDirectInput8W* input = nullptr;
    IDirectInputDevice8W* keyboard = nullptr;
    IDirectInputDevice8W* mouse = nullptr;

    explicit Devices(HWND window)
    {
        EXPECT_EQ(DirectInput8Create(GetModuleHandleW(nullptr), 0x0800, IID_IDirectInput8W,
                                     reinterpret_cast<void**>(&input), nullptr),
                  DI_OK);
        EXPECT_EQ(input->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr), DI_OK);
        EXPECT_EQ(input->CreateDevice(GUID_SysMouse, &mouse, nullptr), DI_OK);
        EXPECT_EQ(keyboard->SetDataFormat(&c_dfDIKeyboard), DI_OK);
        EXPECT_EQ(mouse->SetDataFormat(&c_dfDIMouse), DI_OK);
        EXPECT_EQ(keyboard->SetCooperativeLevel(window, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
        EXPECT_EQ(mouse->SetCooperativeLevel(window, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
        // Room for 32 mouse records; the overflow and merging tests count against this number.
        DIPROPDWORD p { { sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE }, 32 };
        EXPECT_EQ(mouse->SetProperty(DIPROP_BUFFERSIZE, &p.diph), DI_OK);
    }
    ~Devices()
    {
        mouse->Release();
        keyboard->Release();
        input->Release();
    }

    std::vector<DIDEVICEOBJECTDATA> Read(HRESULT* result = nullptr)
    {
        // Space for 64 records is twice the device's buffer, so one call empties it. The count
        // goes in as capacity and comes back as the number read; after a lost device it has to
        // come back as 0 for the list to be empty.
        std::vector<DIDEVICEOBJECTDATA> out(64);
        DWORD n = DWORD(out.size());
        const HRESULT hr = mouse->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), out.data(), &n, 0);
        if (result)
            *result = hr;
        out.resize(n);
        return out;
    }
};

// Unlike Drain, this dispatches. Tests run it after scripting input or focus changes and before
// they read a device.
void Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
}

TEST_F(HostWindow, DirectInputChecksItsArguments)
{
    void* out = nullptr;
    EXPECT_EQ(DirectInput8Create(GetModuleHandleW(nullptr), 0x0700, IID_IDirectInput8W, &out, nullptr),
              DIERR_OLDDIRECTINPUTVERSION);
    EXPECT_EQ(DirectInput8Create(GetModuleHandleW(nullptr), 0x0800, GUID_SysMouse, &out, nullptr), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);

    HWND window = MakeWindow();
    Devices d(window);
    IDirectInputDevice8W* other = nullptr;
    EXPECT_EQ(d.input->CreateDevice(IID_IDirectInput8W, &other, nullptr), DIERR_DEVICENOTREG);
    EXPECT_EQ(d.mouse->SetDataFormat(&c_dfDIKeyboard), DIERR_INVALIDPARAM);
    EXPECT_EQ(d.mouse->SetCooperativeLevel(window, DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_FOREGROUND),
              DIERR_INVALIDPARAM);
    // A header size of 24 does not match the real 20 bytes of DIPROPDWORD, 16 for the header and 4
    // for the value.
    DIPROPDWORD p { { 24, sizeof(DIPROPHEADER), 0, DIPH_DEVICE }, 32 };
    EXPECT_EQ(d.mouse->SetProperty(DIPROP_BUFFERSIZE, &p.diph), DIERR_INVALIDPARAM);
    uint8_t keys[256];
    EXPECT_EQ(d.keyboard->GetDeviceState(sizeof(keys), keys), DIERR_NOTACQUIRED);
    EXPECT_EQ(d.keyboard->Acquire(), DI_OK);
    // A repeated Acquire succeeds without doing anything, so it has its own result code and is no
    // error.
    EXPECT_EQ(d.keyboard->Acquire(), DI_NOEFFECT);
    EXPECT_EQ(d.keyboard->GetDeviceState(100, keys), DIERR_INVALIDPARAM);
    EXPECT_EQ(d.keyboard->SetDataFormat(&c_dfDIKeyboard), DIERR_ACQUIRED);
    // The DirectInput object, the keyboard and the mouse: the refused calls above must not leave
    // an object behind.
    EXPECT_EQ(LiveInputObjects(), 3);
}

TEST_F(HostWindow, EveryKeyOfTheTableReachesTheKeyboardState)
{
    HWND window = MakeWindow();
    Devices d(window);
    ASSERT_EQ(d.keyboard->Acquire(), DI_OK);
    int mapped = 0;
    for (int code = 0; code < 256; ++code) {
        // False means the table has no key for this code, so the loop runs over the whole byte
        // range and counts the mapped ones.
        if (!script::KeyDown(uint8_t(code)))
            continue;
        ++mapped;
        Pump();
        uint8_t keys[256];
        ASSERT_EQ(d.keyboard->GetDeviceState(sizeof(keys), keys), DI_OK);
        for (int k = 0; k < 256; ++k)
            ASSERT_EQ(keys[k], k == code ? 0x80 : 0) << "key " << code << " byte " << k;
        // The key must be up again before the next code, or its byte would still be 0x80 and fail
        // the check that a single byte is set.
        script::KeyUp(uint8_t(code));
        Pump();
    }
    EXPECT_GE(mapped, 110);
    for (uint8_t code : { DIK_ESCAPE, DIK_1, DIK_4, DIK_W, DIK_A, DIK_D, DIK_GRAVE, DIK_SPACE, DIK_LSHIFT, DIK_RSHIFT,
                          DIK_BACK, DIK_RETURN, DIK_0, DIK_Q, DIK_P, DIK_L, DIK_Z, DIK_PERIOD })
        EXPECT_TRUE(script::KeyDown(code)) << int(code);
    EXPECT_FALSE(script::KeyDown(0));
    EXPECT_FALSE(script::KeyDown(0xFF));
}

TEST_F(HostWindow, MouseEventsAreBufferedUpToTheBufferSize)
{
    HWND window = MakeWindow();
    Devices d(window);
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    EXPECT_EQ(d.mouse->SetEventNotification(event), DI_OK);
    ASSERT_EQ(d.mouse->Acquire(), DI_OK);
    // Six records follow: X and Y for the first move, only Y for the second because its X is 0,
    // two for the buttons and one for the wheel.
    script::MouseMove(5, -3);
    script::MouseMove(0, 2);
    script::MouseButton(0, true);
    script::MouseButton(2, false);
    script::MouseWheel(-2);
    Pump();
    HRESULT hr = E_FAIL;
    std::vector<DIDEVICEOBJECTDATA> events = d.Read(&hr);
    EXPECT_EQ(hr, DI_OK);
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0].dwOfs, DIMOFS_X);
    EXPECT_EQ(int32_t(events[0].dwData), 5);
    EXPECT_EQ(events[1].dwOfs, DIMOFS_Y);
    EXPECT_EQ(int32_t(events[1].dwData), -3);
    // Both axes of one movement share a sequence number, which lets a reader put them back
    // together.
    EXPECT_EQ(events[0].dwSequence, events[1].dwSequence);
    EXPECT_EQ(events[2].dwOfs, DIMOFS_Y);
    EXPECT_EQ(int32_t(events[2].dwData), 2);
    EXPECT_EQ(events[3].dwOfs, DIMOFS_BUTTON0);
    EXPECT_EQ(events[3].dwData, 0x80u);
    EXPECT_EQ(events[4].dwOfs, DIMOFS_BUTTON2);
    EXPECT_EQ(events[4].dwData, 0u);
    EXPECT_EQ(events[5].dwOfs, DIMOFS_Z);
    EXPECT_EQ(int32_t(events[5].dwData), -2 * WHEEL_DELTA);
    EXPECT_TRUE(d.Read().empty());

    // Wheel records past the buffer size are dropped, the newest first.
    for (int i = 0; i < 40; ++i)
        script::MouseWheel(i % 2 ? 1 : -1);
    Pump();
    events = d.Read(&hr);
    EXPECT_EQ(hr, DI_BUFFEROVERFLOW);
    ASSERT_EQ(events.size(), 32u);
    // The overflow is reported by the read that follows it and not again: 40 turns gave 32 records
    // and one warning.
    d.Read(&hr);
    EXPECT_EQ(hr, DI_OK);
    CloseHandle(event);
}

TEST_F(HostWindow, MovementOfASlowFrameIsMergedNotDropped)
{
    HWND window = MakeWindow();
    Devices d(window);
    ASSERT_EQ(d.mouse->Acquire(), DI_OK);
    // A 1000 Hz mouse during a 40 ms frame, a click in the middle of it.
    int32_t sentX = 0, sentY = 0;
    // X steps run 1, 2, 3 and add up to 1800, Y steps run 0, -1 and add up to -450. Unmerged, that
    // would be 1350 movement records for a buffer of 32.
    for (int i = 0; i < 900; ++i) {
        script::MouseMove(1 + i % 3, -(i % 2));
        sentX += 1 + i % 3;
        sentY -= i % 2;
        if (i == 450) {
            script::MouseButton(0, true);
            script::MouseButton(0, false);
        }
    }
    Pump();
    HRESULT hr = E_FAIL;
    const std::vector<DIDEVICEOBJECTDATA> events = d.Read(&hr);
    EXPECT_EQ(hr, DI_OK);
    ASSERT_LE(events.size(), 32u);
    int32_t x = 0, y = 0, beforeX = 0;
    std::vector<DWORD> buttons;
    for (const DIDEVICEOBJECTDATA& e : events) {
        if (e.dwOfs == DIMOFS_X)
            x += int32_t(e.dwData);
        else if (e.dwOfs == DIMOFS_Y)
            y += int32_t(e.dwData);
        else {
            buttons.push_back(e.dwData);
            // Keeps the X travelled before the press. Steps 0 to 450 make 150 rounds of 6 plus 1,
            // so 901: merging must not carry movement across a click.
            if (buttons.size() == 1)
                beforeX = x;
        }
    }
    EXPECT_EQ(x, sentX);
    EXPECT_EQ(y, sentY);
    EXPECT_EQ(buttons, (std::vector<DWORD> { 0x80u, 0u })); // in their place among the movements
    int32_t sentBefore = 0;
    for (int i = 0; i <= 450; ++i)
        sentBefore += 1 + i % 3;
    EXPECT_EQ(beforeX, sentBefore);
    // Equal neighbours are allowed because X and Y of one movement carry the same number.
    for (size_t i = 1; i < events.size(); ++i)
        EXPECT_LE(events[i - 1].dwSequence, events[i].dwSequence);
}

TEST_F(HostWindow, AButtonReleasedWhileAwayIsReportedOnTheNextAcquire)
{
    HWND window = MakeWindow();
    Devices d(window);
    ASSERT_EQ(d.mouse->Acquire(), DI_OK);
    script::MouseButton(0, true);
    script::MouseButton(1, true);
    Pump();
    // The presses are read out here, so the single record found later can only come from the new
    // Acquire.
    ASSERT_EQ(d.Read().size(), 2u);
    script::FocusWindow(window, false);
    script::MouseButton(0, false); // seen by another window only
    Pump();
    script::FocusWindow(window, true);
    Pump();
    // Acquire makes up for what was missed: button 0 was last reported down and is now up. Without
    // that record a reader would take it as held for good.
    ASSERT_EQ(d.mouse->Acquire(), DI_OK);
    const std::vector<DIDEVICEOBJECTDATA> events = d.Read();
    ASSERT_EQ(events.size(), 1u); // the right button is still down: nothing for it
    EXPECT_EQ(events[0].dwOfs, DIMOFS_BUTTON0);
    EXPECT_EQ(events[0].dwData, 0u);
    // Acquiring again reports nothing more.
    d.mouse->Unacquire();
    ASSERT_EQ(d.mouse->Acquire(), DI_OK);
    EXPECT_TRUE(d.Read().empty());
}

TEST_F(HostWindow, FocusLossLosesTheDevicesUntilTheyAreAcquiredAgain)
{
    HWND window = MakeWindow();
    Devices d(window);
    ASSERT_EQ(d.mouse->Acquire(), DI_OK);
    ASSERT_EQ(d.keyboard->Acquire(), DI_OK);
    EXPECT_TRUE(SDL_GetRelativeMouseMode());
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    // Left unread on purpose: input pending when focus goes must not turn up after the next
    // Acquire.
    script::MouseMove(1, 0);
    script::KeyDown(DIK_SPACE);
    script::FocusWindow(window, false);
    Pump();

    HRESULT hr = DI_OK;
    EXPECT_TRUE(d.Read(&hr).empty());
    EXPECT_EQ(hr, DIERR_INPUTLOST);
    // The loss is a lasting state, not a one-time notice; it stays until a successful Acquire.
    d.Read(&hr);
    EXPECT_EQ(hr, DIERR_INPUTLOST);
    uint8_t keys[256];
    EXPECT_EQ(d.keyboard->GetDeviceState(sizeof(keys), keys), DIERR_INPUTLOST);
    EXPECT_FALSE(SDL_GetRelativeMouseMode());
    EXPECT_EQ(d.mouse->Acquire(), DIERR_OTHERAPPHASPRIO);
    script::MouseMove(2, 0);
    Pump();

    script::FocusWindow(window, true);
    Pump();
    // Getting the focus back does not acquire the device by itself.
    d.Read(&hr);
    EXPECT_EQ(hr, DIERR_INPUTLOST);
    EXPECT_EQ(d.mouse->Acquire(), DI_OK);
    EXPECT_EQ(d.keyboard->Acquire(), DI_OK);
    EXPECT_TRUE(SDL_GetRelativeMouseMode());
    EXPECT_TRUE(d.Read(&hr).empty()); // nothing from the time without focus
    EXPECT_EQ(hr, DI_OK);
    EXPECT_EQ(d.keyboard->GetDeviceState(sizeof(keys), keys), DI_OK);
    // The key went down before the loss and no release was scripted, so the zero shows that the
    // key state is cleared.
    EXPECT_EQ(keys[DIK_SPACE], 0);

    EXPECT_EQ(d.mouse->Unacquire(), DI_OK);
    EXPECT_FALSE(SDL_GetRelativeMouseMode());
    // Giving the device up by choice reads as not acquired, which callers can tell from a lost
    // device.
    d.Read(&hr);
    EXPECT_EQ(hr, DIERR_NOTACQUIRED);
}

TEST_F(HostWindow, DevicesKeepTheirDirectInputObjectAlive)
{
    HWND window = MakeWindow();
    IDirectInput8W* input = nullptr;
    ASSERT_EQ(DirectInput8Create(GetModuleHandleW(nullptr), 0x0800, IID_IDirectInput8W,
                                 reinterpret_cast<void**>(&input), nullptr),
              DI_OK);
    IDirectInputDevice8W* mouse = nullptr;
    ASSERT_EQ(input->CreateDevice(GUID_SysMouse, &mouse, nullptr), DI_OK);
    // The count left is the mouse's own reference, so two objects are still alive.
    EXPECT_EQ(input->Release(), 1u);
    EXPECT_EQ(LiveInputObjects(), 2);
    EXPECT_EQ(mouse->SetDataFormat(&c_dfDIMouse), DI_OK);
    EXPECT_EQ(mouse->SetCooperativeLevel(window, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    EXPECT_EQ(mouse->Acquire(), DI_OK);
    // Releasing a device that is still acquired also ends relative mouse mode, and it drops the
    // last reference to the DirectInput object.
    EXPECT_EQ(mouse->Release(), 0u);
    EXPECT_EQ(LiveInputObjects(), 0);
    EXPECT_FALSE(SDL_GetRelativeMouseMode());
}

} // namespace
