// The game: the five screens (start picture, main menu with its level choice, play, editor, end picture),
// the switch between them each frame, the menus and their commands, and everything the screens share:
// the cursor, the music, the prop library, the level and the editor.
#pragma once
#include <cstdint>

#include "editor/LevelEditor.h"
#include "game/Cursor.h"
#include "gui/Gui.h"
#include "level/Level.h"
#include "platform/Keyboard.h"
#include "platform/MediaPlayer.h"
#include "platform/Mouse.h"
#include "platform/MouseManager.h"
#include "render/D3DManager.h"
#include "render/PropLibrary.h"
#include "render/Sprite.h"
#include "render/Texture.h"

// The screen the game shows.
enum ScreenState : int32_t {
    ScreenMainMenu = 0,
    ScreenEditor = 1,
    ScreenPlay = 2,
    ScreenStartPicture = 3,
    ScreenEndPicture = 4,
};

// Command ids of the game's menu buttons.
enum GameCommand : int {
    CmdPlayLevel = 1,
    CmdEditLevel = 2,
    CmdQuit = 3,
    CmdSelectForPlay = 101,
    CmdSelectForEditing = 102,
};

class CGame : public CButtonListener {
public:
    CGame();
    ~CGame() override;
    CGame(const CGame&) = delete;
    CGame& operator=(const CGame&) = delete;

    // Once, after the device and the input devices exist: music, mouse manager, cursor, menus, pictures,
    // every prop mesh, the editor and the level.
    void Init(CD3DManager* d3d, CMouseDevice* mouse, CKeyboard* keyboard);
    // One frame: input, the current screen, then the keys that switch screens. False once the game is over.
    bool Frame();
    void OnButton(CGuiElement* sender, int id) override;
    // Loads every "data\*.tarvikprop" mesh into the prop library and builds its shared resources.
    void LoadPropTypes(CD3DManager* d3d);
    void GoToMainMenu() { m_ScreenState = ScreenMainMenu; }
    void ReleaseResources();

    // What the game shows and holds, for the entry point and for tests.
    ScreenState GetScreenState() const { return m_ScreenState; }
    bool IsRunning() const { return m_Running; }
    CGuiManager& GetGui() { return m_Gui; }
    CGuiWindow* GetLevelChoiceWindow() const { return m_LevelChoiceWindow; }
    CGuiListBox* GetLevelList() const { return m_LevelList; }
    CCursor& GetCursor() { return m_Cursor; }
    CTexture& GetPictureTexture() { return m_PictureTexture; }
    CTexture& GetCursorTexture() { return m_CursorTexture; }
    CMediaPlayer& GetMusic() { return m_Music; }
    CMouseManager* GetMouseManager() const { return m_MouseManager; }
    CPropLibrary& GetPropLibrary() { return m_PropLibrary; }
    CLevelEditor& GetEditor() { return m_Editor; }
    CLevel& GetLevel() { return m_Level; }

private:
    void BuildMainMenu();
    void OpenLevelChoice(int id);
    void CloseLevelChoice();
    void ForgetClosedLevelChoice();
    void DrawMainMenu();
    void DrawPicture();
    void PresentFrame();

    CD3DManager* m_D3D;
    CMouseDevice* m_Mouse;
    CKeyboard* m_Keyboard;
    CGuiManager m_Gui;
    CGuiListBox* m_LevelList;         // owned by the level-choice window
    CGuiWindow* m_LevelChoiceWindow;  // owned by the GUI's top-level container
    CCursor m_Cursor;
    CSprite m_PictureSprite;
    CTexture m_CursorTexture;
    CTexture m_PictureTexture;
    CMediaPlayer m_Music;
    CMouseManager* m_MouseManager;    // owned
    CPropLibrary m_PropLibrary;
    CLevelEditor m_Editor;
    CLevel m_Level;
    ScreenState m_ScreenState;
    bool m_Running;
};
