// The window, message, dialog and small kernel services (the file search is host/core/FileSearch.h) of the original platform, as far as
// the game uses them, with the platform's names and numeric values. Wide strings are UTF-16 (char16_t).
// Implemented over SDL2; no SDL header is needed to use them (host/window/SdlWindow.h gives the SDL window).
#pragma once
#include <cstdint>

#include "host/core/FileSearch.h"
#include "host/core/WinTypes.h"

namespace host {

using ATOM = uint16_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

// Handles are opaque values: the tag types are never defined.
using HGDIOBJ = void*;
struct HICON__;
struct HCURSOR__;
struct HBRUSH__;
struct HMENU__;
using HMODULE = HINSTANCE;
using HICON = HICON__*;
using HCURSOR = HCURSOR__*;
using HBRUSH = HBRUSH__*;
using HMENU = HMENU__*;

struct POINT {
    LONG x, y;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct WNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    const char16_t* lpszMenuName;
    const char16_t* lpszClassName;
};

// Window styles.
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000; // WS_BORDER | WS_DLGFRAME
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
inline constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;

// Class styles.
inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;

inline constexpr int CW_USEDEFAULT = int(0x80000000u);

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;

// PeekMessageW flags.
inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;

// Messages this layer sends or posts.
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_USER = 0x0400;

// Stock objects and icons.
inline constexpr int WHITE_BRUSH = 0;
inline const char16_t* const IDI_APPLICATION = reinterpret_cast<const char16_t*>(uintptr_t(32512));

// Message boxes.
inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_ICONERROR = 0x00000010;
inline constexpr UINT MB_ICONWARNING = 0x00000030;
inline constexpr UINT MB_ICONINFORMATION = 0x00000040;
inline constexpr int IDOK = 1;

// System metrics.
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_SWAPBUTTON = 23;

struct SECURITY_ATTRIBUTES;

// Module.
HMODULE GetModuleHandleW(const char16_t* moduleName); // null: the program's own instance

// Window classes and windows.
ATOM RegisterClassW(const WNDCLASSW* wc);         // 0 when the name is taken or missing
HICON LoadIconW(HINSTANCE instance, const char16_t* name);
HGDIOBJ GetStockObject(int object);
// The frame metric: a sizing frame of 8 px on every side (3 px for a fixed frame), a caption of 23 px
// above the top frame (31 px in all), a menu bar of 20 px.
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu);
HWND CreateWindowExW(DWORD exStyle, const char16_t* className, const char16_t* title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
BOOL DestroyWindow(HWND window); // sends WM_DESTROY to the window procedure, then removes the window
BOOL IsWindow(HWND window);
BOOL ShowWindow(HWND window, int command); // the previous visibility
BOOL UpdateWindow(HWND window);
HCURSOR SetCursor(HCURSOR cursor);         // null hides the system cursor over the program's windows
HWND SetFocus(HWND window);                // the window that had the focus
BOOL SetForegroundWindow(HWND window);
HWND GetFocus();
BOOL GetClientRect(HWND window, RECT* rect);
BOOL GetWindowRect(HWND window, RECT* rect);

// Messages. The queue belongs to the one thread the program has; posted messages are kept in order,
// WM_QUIT among them. The SDL events that arrived since the last look are turned into messages and
// input (keyboard state, buffered mouse events) each time PeekMessageW looks at the queue.
BOOL PeekMessageW(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT remove);
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam); // null window: a thread message
void PostQuitMessage(int exitCode);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// WM_CLOSE destroys the window; every other message is answered 0.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Dialogs: an SDL message box, or the text on stderr when no box can be shown. Blocks until closed.
int MessageBoxW(HWND owner, const char16_t* text, const char16_t* caption, UINT type);


// Misc.
int GetSystemMetrics(int index);
HANDLE CreateEventW(const SECURITY_ATTRIBUTES* attributes, BOOL manualReset, BOOL initialState, const char16_t* name);
BOOL CloseHandle(HANDLE object);

} // namespace host
