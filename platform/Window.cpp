/*
 * Creates the program's window from a shared description and runs its messages. Create reads size,
 * title and instance from the CWindowDesc and writes the new handle back into it, so code that
 * needs the handle must run after Create. Pump then has to be called regularly; once the window is
 * destroyed, WindowProc posts the quit message and Pump reports it as false.
 */
#include "platform/Window.h"

#include "foundation/Assert.h"

using namespace host;

namespace {
const char16_t* const kClassName = u"KVX";
}

CWindowDesc::CWindowDesc(HINSTANCE instance)
    : m_Instance(instance), m_Window(nullptr), m_Width(1024), m_Height(768), m_Title(nullptr), m_StartupFlag(false)
{
}

void CWindowDesc::SetSize(int32_t width, int32_t height)
{
    m_Width = width;
    m_Height = height;
}

CPoint2i CWindowDesc::GetSize() const { return CPoint2i(m_Width, m_Height); }
// Keeps the pointer only, so the text must stay alive until Create has read it.
void CWindowDesc::SetTitle(const char16_t* title) { m_Title = title; }
const char16_t* CWindowDesc::GetTitle() const { return m_Title; }
void CWindowDesc::SetStartupFlag(bool flag) { m_StartupFlag = flag; }
bool CWindowDesc::GetStartupFlag() const { return m_StartupFlag; }
void CWindowDesc::SetWindowHandle(HWND window) { m_Window = window; }
HINSTANCE CWindowDesc::GetInstanceHandle() const { return m_Instance; }
HWND CWindowDesc::GetWindowHandle() const { return m_Window; }

CWindow::CWindow() : m_Handle(nullptr) {}

void CWindow::Create(CWindowDesc& desc)
{
    const CPoint2i size = desc.GetSize();
    int32_t width = size.x;
    int32_t height = size.y;
    if (desc.GetStartupFlag()) {
        // The client area gets the whole size; the frame and caption come on top.
        RECT rect { 0, 0, width, height };
        AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
        // The adjusted rectangle starts at negative coordinates, so the outer size is the
        // difference of its edges, not right and bottom alone.
        width = rect.right - rect.left;
        height = rect.bottom - rect.top;
    }

    WNDCLASSW wc {};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = WindowProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = desc.GetInstanceHandle();
    wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    // The system would restore a class cursor whenever the mouse moves, undoing the
    // SetCursor(nullptr) below.
    wc.hCursor = nullptr;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = kClassName;
    TARVIK_ASSERT(RegisterClassW(&wc));

    m_Handle = CreateWindowExW(0, kClassName, desc.GetTitle(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                               width, height, nullptr, nullptr, desc.GetInstanceHandle(), nullptr);
    TARVIK_ASSERT(m_Handle);

    desc.SetWindowHandle(m_Handle);

    // No system cursor over the window: the game draws its own.
    UpdateWindow(m_Handle);
    SetCursor(nullptr);
    SetFocus(m_Handle);
    SetForegroundWindow(m_Handle);
    ShowWindow(m_Handle, SW_SHOW);
}

bool CWindow::Pump()
{
    MSG msg;
    // Returns at once when the queue is empty, so the caller's loop never blocks waiting for
    // input.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
            return false;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return true;
}

void CWindow::Destroy()
{
    if (m_Handle)
        DestroyWindow(m_Handle);
    // Makes a second call do nothing.
    m_Handle = nullptr;
}

LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY)
        PostQuitMessage(0);
    // WM_CLOSE is left to the default handling, which destroys the window and so leads to the quit
    // message above.
    return DefWindowProcW(window, message, wParam, lParam);
}
