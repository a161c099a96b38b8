/*
 * Runs the whole program: it creates the window and devices, plays the intro, then turns the game
 * loop until the window closes or the game ends. UseDisplayBackends plugs in the OpenGL and SDL
 * implementations and has to come first, because RunTarvik creates the device. Failures thrown on
 * the way are gathered into one text, and both normal and failed runs leave through the same
 * clean-up.
 */
#include "game/Program.h"

#include <exception>
#include <new>

#include "foundation/MathTypes.h"
#include "foundation/Random.h"
#include "foundation/Strings.h"
#include "game/Game.h"
#include "game/Opening.h"
#include "host/core/Clock.h"
#include "host/graphics/gl/GLDevice.h"
#include "host/sound/Com.h"
#include "host/window/SdlWindow.h"
#include "host/window/Win32.h"
#include "platform/Keyboard.h"
#include "platform/Mouse.h"
#include "platform/SoundDevice.h"
#include "platform/Window.h"
#include "render/D3DManager.h"
#include "render/MessageBoxHook.h"

using namespace host;

const char16_t* const kProgramTitle = u"Tarvik (version built @ Nov  6 2006)";

namespace {

const char* const kOpeningArchive = "data\\Opening.arch";
constexpr float kOpeningShowTime = 1.0f;
constexpr uint32_t kOpeningColor = 0x4D7622;

} // namespace

void UseDisplayBackends()
{
    SetDirect3DFactory([](UINT sdkVersion) { return gl::CreateDirect3D9(sdkVersion); });
    gl::SetWindowProvider([](HWND window) { return GetSdlWindow(window); });
    gl::SetFullScreenHandler([](HWND window, bool fullScreen) { SetWindowFullScreen(window, fullScreen ? TRUE : FALSE); });
}

// Returns 0 even after a failure, which is reported only by the message box. The hooks may be
// null; if set, they run at the start of each turn, before the window's messages are pumped.
int RunTarvik(bool startupFlag, const ProgramHooks* hooks)
{
    ShowMessageBox = MessageBoxW;

    SeedRandom(timeGetTime());
    CoInitialize(nullptr);

    CWindowDesc desc(GetModuleHandleW(nullptr));
    CD3DManager d3d;
    CMouseDevice mouse;
    CKeyboard keyboard;
    CSoundDevice sound;
    // Declared outside the try block so that the clean-up can delete it after an exception.
    COpening* intro = nullptr;
    CGame game;
    CWindow window;
    WideString failure;

    desc.SetStartupFlag(startupFlag);
    desc.SetSize(1024, 768);
    desc.SetTitle(kProgramTitle);

    try {
        window.Create(desc);
        d3d.Create(desc);
        mouse.Init(desc);
        keyboard.Init(desc);
        sound.Init(desc.GetWindowHandle());
        d3d.Clear(0, 1.0f);

        intro = new COpening(&d3d);
        const CVector3 color = ColorFromRGB(kOpeningColor);
        intro->Init(kOpeningArchive, kOpeningShowTime, color.x, color.y, color.z);
        intro->Start();

        bool quit = false;
        for (int turn = 0;; ++turn) {
            if (hooks && hooks->introTurn)
                hooks->introTurn(*intro, d3d, turn);
            if (!window.Pump()) {
                quit = true;
                break;
            }
            // Without the flag the intro is loaded and started but no frame of it is shown; the
            // window is still pumped once, so a close request counts.
            if (!startupFlag)
                break;
            if (!intro->Frame())
                break;
            keyboard.Update();
            // Any held key starts the fade-out, and the loop then runs on until Frame returns
            // false.
            if (keyboard.GetKeyStates()->AnyHeld())
                intro->Skip();
        }
        delete intro;
        // Nulled so that the delete in the clean-up does nothing the second time.
        intro = nullptr;

        if (!quit) {
            game.Init(&d3d, &mouse, &keyboard);
            for (int turn = 0;; ++turn) {
                if (hooks && hooks->gameTurn)
                    hooks->gameTurn(game, d3d, turn);
                if (!window.Pump())
                    break;
                if (!game.Frame())
                    break;
            }
        }
    } catch (const WideString& text) {
        failure = text;
    } catch (const std::bad_alloc&) {
        failure = u"Out of memory.";
    } catch (const std::exception& e) {
        failure = NarrowToWString(e.what());
    } catch (...) {
        failure = u"Unknown failure.";
    }

    // The intro owns textures and buffers of the device, so it goes before the device is released.
    delete intro;
    intro = nullptr;
    d3d.Release();
    // The box uses the window's handle, so it has to be shown before the window is destroyed.
    if (!failure.empty())
        MessageBoxW(window.m_Handle, failure.c_str(), u"Fatal Error", MB_OK);
    window.Destroy();
    return 0;
}
