/*
 * Runs the program as a set of screens: start picture, main menu, editor, play and end picture.
 * Frame polls the input, lets the current screen update and draw, and then changes screens by key;
 * menu buttons arrive in OnButton, which loads a level into play or the editor and switches to it.
 * The GUI, the editor and the level share one cursor and one set of key states, and the last two
 * also share the prop library. Init must come before Frame, which follows the pointers stored
 * there. Frame returns false when the program should end.
 */
#include "game/Game.h"

#include "host/graphics/D3DX9.h"
#include "host/window/DirectInput.h"
#include "host/window/Win32.h"

using namespace host;

namespace {

const char16_t* const kMenuMusic = u"data/Spring.mp3";
const char16_t* const kStartPicture = u"data/beginscherm.jpg";
const char16_t* const kEndPicture = u"data/eindscherm.jpg";
const char16_t* const kCursorPicture = u"data/cursor.png";
const char16_t* const kPropPattern = u"data\\*.tarvikprop";
const char16_t* const kLevelPattern = u"levels/*.lvl";

constexpr D3DCOLOR kMenuBackground = 0x002D3612u;
// Menu windows are centred in this area. The cursor's limits in Init repeat the same numbers, so
// the two belong together.
const CVector4 kScreen(0.0f, 0.0f, 1024.0f, 768.0f);

} // namespace

CGame::CGame()
    : m_D3D(nullptr)
    , m_Mouse(nullptr)
    , m_Keyboard(nullptr)
    , m_LevelList(nullptr)
    , m_LevelChoiceWindow(nullptr)
    , m_MouseManager(nullptr)
    , m_ScreenState(ScreenStartPicture)
    , m_Running(true)
{
}

// The device manager, mouse and keyboard given to Init are not deleted here; they stay with the
// caller.
CGame::~CGame()
{
    ReleaseResources();
    delete m_MouseManager;
    m_MouseManager = nullptr;
}

void CGame::ReleaseResources()
{
    // The editor and the level hold a pointer to the prop library, so they let go before it does.
    m_Editor.Release();
    m_Level.ReleaseResources();
    m_PropLibrary.Release();
}

void CGame::Init(CD3DManager* d3d, CMouseDevice* mouse, CKeyboard* keyboard)
{
    m_D3D = d3d;
    m_Mouse = mouse;
    m_Keyboard = keyboard;

    m_Music.Load(kMenuMusic);
    m_Music.Play();

    // Deleting first keeps a repeated Init from leaking; on the first call the pointer is null.
    delete m_MouseManager;
    m_MouseManager = new CMouseManager(2, m_Mouse);

    m_CursorTexture.Load(m_D3D->GetDevice(), kCursorPicture, 0);
    // The cursor reads a stream of the mouse manager, so the manager has to exist by now.
    m_Cursor.Init(m_D3D, m_MouseManager->GetStream(0), CVector2(0.4f, 1.07f), CVector4(0.0f, 0.0f, 1024.0f, 768.0f), 0.1f,
                  CVector2(1.0f, 1.0f), CVector2(32.0f, 32.0f), CVector2(0.5f, 0.5f), CPoint2i(1, 1));

    m_Gui.Init(m_D3D, &m_Cursor, m_Keyboard->GetKeyStates());
    m_PictureTexture.Load(m_D3D->GetDevice(), kStartPicture, 0);

    BuildMainMenu();

    // A unit quad anchored at its corner; the camera in DrawPicture is placed for exactly this
    // size and anchor.
    m_PictureSprite.Init(m_D3D, CVector2(1.0f, 1.0f), CVector2(1.0f, 1.0f), CVector2(0.0f, 0.0f), CPoint2i(1, 1));

    // The library is filled before the editor and the level receive it.
    LoadPropTypes(m_D3D);

    m_Editor.Init(this, m_D3D, &m_CursorTexture, &m_Cursor, m_Keyboard->GetKeyStates(), &m_PropLibrary);
    m_Level.Init(this, m_D3D, &m_CursorTexture, &m_Cursor, m_Keyboard->GetKeyStates(), &m_PropLibrary, &m_Music);
}

void CGame::BuildMainMenu()
{
    CGuiContainer* top = m_Gui.GetTopLevel();
    // This also removes a level choice window that is still open, so the two pointers to it and
    // its list are cleared with it.
    top->DeleteAllChildren();
    m_LevelChoiceWindow = nullptr;
    m_LevelList = nullptr;

    auto* menu = new CGuiWindow(CVector4(0.0f, 0.0f, 0.0f, 0.0f), u"Main Menu", false, nullptr, true);
    top->AddChild(menu);
    *menu->MovableFlag() = 0;
    *menu->VisibleFlag() = 1;
    const struct {
        const char16_t* caption;
        int id;
    } buttons[] = { { u"Play Level", CmdPlayLevel }, { u"Edit Level", CmdEditLevel }, { u"Quit", CmdQuit } };
    for (const auto& b : buttons)
        menu->AddChildFlow(true, new CGuiButton(CVector4(0.0f, 0.0f, 200.0f, 50.0f), b.caption, GUI_FRAME_WINDOW,
                                                new CGuiCallback(this, b.id), nullptr));
    // The window starts with no size: it is fitted once its buttons are in, and centred only when
    // its size is known.
    menu->FitToChildren();
    menu->CenterIn(kScreen);
}

void CGame::LoadPropTypes(CD3DManager* d3d)
{
    WIN32_FIND_DATAW entry {};
    HANDLE search = FindFirstFileW(kPropPattern, &entry);
    // As in Win32, a search without a match gives no handle either, so a folder without prop files
    // ends here too.
    if (search == INVALID_HANDLE_VALUE)
        throw WideString(u"data folder error");
    try {
        do {
            if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                m_PropLibrary.GetMesh(d3d, entry.cFileName);
        } while (FindNextFileW(search, &entry));
    } catch (...) {
        // GetMesh can throw on a bad file; the search handle is closed before the exception goes
        // on.
        FindClose(search);
        throw;
    }
    FindClose(search);
    // The shared resources are created once, after the last mesh has been added.
    m_PropLibrary.CreateResources(d3d);
}

void CGame::OpenLevelChoice(int id)
{
    auto* window = new CGuiWindow(CVector4(0.0f, 0.0f, 0.0f, 0.0f), u"Choose Level", true, nullptr, true);
    m_LevelChoiceWindow = window;
    m_Gui.GetTopLevel()->AddChild(window);
    *window->MovableFlag() = 1;

    // Both uses share this window; the command on "Select" decides where the chosen level goes.
    const int select = id == CmdPlayLevel ? CmdSelectForPlay : CmdSelectForEditing;
    window->AddChildFlow(true, new CGuiButton(CVector4(0.0f, 0.0f, 95.0f, 25.0f), u"Select", GUI_FRAME_WINDOW,
                                              new CGuiCallback(this, select), nullptr));
    // For play, a button without caption or callback takes the place that "New Level" has for
    // editing.
    if (id == CmdPlayLevel)
        window->AddChildFlow(false, new CGuiButton(CVector4(0.0f, 0.0f, 100.0f, 25.0f), nullptr, GUI_FRAME_WINDOW,
                                                   nullptr, nullptr));
    else
        window->AddChildFlow(false, new CGuiButton(CVector4(0.0f, 0.0f, 100.0f, 25.0f), u"New Level",
                                                   GUI_FRAME_WINDOW, new CGuiCallback(this, CmdSelectForEditing),
                                                   nullptr));
    window->AddChildFlow(false, new CGuiButton(CVector4(0.0f, 0.0f, 95.0f, 25.0f), u"Cancel", GUI_FRAME_WINDOW,
                                               new CGuiCloseCallback(window), nullptr));
    m_LevelList = new CGuiListBox(CVector4(0.0f, 0.0f, 300.0f, 400.0f), 20.0f, 2.0f);
    window->AddChildFlow(true, m_LevelList);
    window->FitToChildren();
    window->CenterIn(kScreen);
    m_LevelList->FillFromFolder(kLevelPattern);
}

void CGame::CloseLevelChoice()
{
    // The members are cleared before the window closes, so nothing can reach it through them
    // afterwards. Without an open window this does nothing.
    CGuiWindow* window = m_LevelChoiceWindow;
    m_LevelChoiceWindow = nullptr;
    m_LevelList = nullptr;
    if (window)
        window->OnClose();
}

void CGame::ForgetClosedLevelChoice()
{
    // "Cancel" and the close button take the window away without a word to the game: once it is no
    // longer in the tree, its pointers are let go. The remembered pointer is only compared, never
    // followed (not even to its element base, which is virtual): the live children are cast instead.
    if (!m_LevelChoiceWindow)
        return;
    const UtlVector<CGuiElement*>& windows = m_Gui.GetTopLevel()->GetChildren();
    for (CGuiElement* element : windows)
        if (dynamic_cast<CGuiWindow*>(element) == m_LevelChoiceWindow)
            return;
    // The list box is a child of the window, so its pointer goes too.
    m_LevelChoiceWindow = nullptr;
    m_LevelList = nullptr;
}

void CGame::OnButton(CGuiElement* sender, int id)
{
    switch (id) {
    case CmdPlayLevel:
    case CmdEditLevel:
        OpenLevelChoice(id);
        break;
    case CmdQuit:
        // The current frame still runs on; Frame then returns this flag.
        m_Running = false;
        break;
    case CmdSelectForPlay:
        // Without an open choice window there is no selection to read, and the command is ignored.
        if (!m_LevelList)
            break;
        // The selected name belongs to the list, so it is used before the window closes. If
        // loading throws, the screen state has not changed yet.
        m_Level.LoadLevel(m_LevelList->GetSelectedItem());
        m_ScreenState = ScreenPlay;
        CloseLevelChoice();
        break;
    case CmdSelectForEditing:
        if (!m_LevelList)
            break;
        // The editor starts with the wheel at zero, not with what the menu left in it.
        m_Cursor.SetWheel(0.0f);
        m_Editor.SetLevelFileName(m_LevelList->GetSelectedItem());
        m_Editor.LoadLevel();
        m_ScreenState = ScreenEditor;
        CloseLevelChoice();
        break;
    default:
        break;
    }
}

// Null arguments present the whole back buffer to the device's own window.
void CGame::PresentFrame() { m_D3D->GetDevice()->Present(nullptr, nullptr, nullptr, nullptr); }

void CGame::DrawMainMenu()
{
    IDirect3DDevice9* device = m_D3D->GetDevice();
    m_D3D->ClearTarget(kMenuBackground);
    device->BeginScene();
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_ANISOTROPIC);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_ANISOTROPIC);
    device->SetSamplerState(0, D3DSAMP_MAXANISOTROPY, 4);
    m_Gui.Draw();
    // The cursor is drawn after the GUI so that it lies on top. Its alpha weighs the mix: at 0.25
    // a pixel takes a quarter of the cursor's colour and three quarters of the menu's.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTexture(0, m_CursorTexture.GetTexture());
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    m_Cursor.Draw(m_D3D);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->EndScene();
    PresentFrame();
}

void CGame::DrawPicture()
{
    IDirect3DDevice9* device = m_D3D->GetDevice();
    // Only depth is cleared, since the picture covers the whole target.
    m_D3D->ClearZ(1.0f);
    device->BeginScene();
    // The negative field of view turns both screen axes and the world scaling mirrors x back, so that the
    // unit quad shows the picture upright, its first texel at the top left, over the whole screen.
    D3DXMATRIX world, view, projection;
    D3DXMatrixScaling(&world, -1.0f, 1.0f, 1.0f);
    // The eye stands 0.5 in front of the mirrored quad's centre, (-0.5, 0.5). Half the field of
    // view is about 0.7838 radians with a tangent of about 0.997, so the view reaches about 0.498
    // to each side, just inside the quad's edge at 0.5, and no border shows.
    const D3DXVECTOR3 eye { -0.5f, 0.5f, -0.5f }, at { -0.5f, 0.5f, 0.0f }, up { 0.0f, 1.05f, 0.0f };
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    // With a near distance of 0 every projected depth is z / z = 1, the value just cleared to, so
    // a depth test must let equal values pass.
    D3DXMatrixPerspectiveFovLH(&projection, -1.5676548f, 1.0f, 0.0f, 1000.0f);
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    // Mirroring makes filtering at the border blend with the same edge, not with the opposite one.
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_MIRROR);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
    device->SetTexture(0, m_PictureTexture.GetTexture());
    m_PictureSprite.DrawCell(m_D3D, 0, 0);
    device->EndScene();
    PresentFrame();
}

bool CGame::Frame()
{
    m_Music.LoopIfEnded();
    // The order matters: the device is read first, then the manager that was built on it, then the
    // cursor that uses the manager's stream. The screens below thus see this frame's input.
    m_Mouse->Update();
    m_MouseManager->Update();
    m_Keyboard->Acquire();
    m_Keyboard->Update();
    m_Cursor.Update();

    switch (m_ScreenState) {
    case ScreenMainMenu:
        // A button handled here can already change the screen state; the menu is still drawn once
        // more, and the new screen starts with the next frame.
        m_Gui.Update();
        ForgetClosedLevelChoice();
        DrawMainMenu();
        break;
    case ScreenEditor:
        m_Editor.Frame();
        break;
    case ScreenPlay:
        if (m_Level.Frame() == kFrameNoFurtherLevel) {
            m_PictureTexture.Load(m_D3D->GetDevice(), kEndPicture, 0);
            m_ScreenState = ScreenEndPicture;
            m_Level.Reset();
            // Returning here skips the key tests, so a key still down from play cannot dismiss the
            // end picture in the frame that sets it.
            return m_Running;
        }
        break;
    case ScreenStartPicture:
    case ScreenEndPicture:
        DrawPicture();
        break;
    }

    const CKeyStates& keys = *m_Keyboard->GetKeyStates();
    if (keys[DIK_ESCAPE] == BUTTON_PRESSED) {
        // Escape ends the program from the menu and the pictures, and otherwise goes back one
        // screen. The tests below already see the screen set here.
        switch (m_ScreenState) {
        case ScreenMainMenu:
        case ScreenStartPicture:
        case ScreenEndPicture:
            return false;
        case ScreenEditor:
            m_ScreenState = ScreenMainMenu;
            break;
        case ScreenPlay:
            m_PictureTexture.Load(m_D3D->GetDevice(), kStartPicture, 0);
            m_ScreenState = ScreenStartPicture;
            m_Level.Reset();
            break;
        }
    }

    // This key is tested before the general one, which would start play instead. At most one of
    // these branches runs in a frame.
    if (m_ScreenState == ScreenStartPicture && keys[DIK_GRAVE] != BUTTON_UP) {
        m_PictureTexture.Release();
        m_ScreenState = ScreenMainMenu;
    } else if (m_ScreenState == ScreenEndPicture && keys.AnyHeld()) {
        m_PictureTexture.Load(m_D3D->GetDevice(), kStartPicture, 0);
        m_ScreenState = ScreenStartPicture;
        // The level was given this same player, so the menu music is loaded afresh.
        m_Music.Pause();
        m_Music.Load(kMenuMusic);
        m_Music.Play();
    } else if (m_ScreenState == ScreenStartPicture && keys.AnyHeld()) {
        m_PictureTexture.Release();
        // An empty frame is presented first, so the old picture is not left on display while
        // NextLevel loads.
        IDirect3DDevice9* device = m_D3D->GetDevice();
        device->BeginScene();
        m_D3D->ClearTarget(0);
        device->EndScene();
        PresentFrame();
        // Play needs a level: with none to start, the start picture stays.
        if (m_Level.NextLevel())
            m_ScreenState = ScreenPlay;
        else
            m_PictureTexture.Load(m_D3D->GetDevice(), kStartPicture, 0);
    }
    return m_Running;
}
