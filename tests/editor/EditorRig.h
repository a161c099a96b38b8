// An editor set up as the game sets it up, on the backend that is selected, in the current working folder
// (MakeWorkingFolder): the device manager for a 1024 x 768 window, the cursor with its picture, every prop
// of "data/" in the prop library, and the editor. The cursor is placed by hand and its buttons are read
// from a mouse state that the caller sets, so no input device is needed.
#pragma once
#include <filesystem>
#include <memory>

#include "editor/LevelEditor.h"
#include "game/Cursor.h"
#include "platform/Mouse.h"
#include "render/D3DManager.h"
#include "render/PropLibrary.h"

namespace editortest {

struct RigWindowDesc {
    CVector2 GetSize() const { return CVector2(1024, 768); }
    host::HWND GetWindowHandle() const { return reinterpret_cast<host::HWND>(1); }
    int GetStartupFlag() const { return 0; }
};

// The game's cursor with a settable position.
class PlacedCursor : public CCursor {
public:
    void Place(const CVector2& p) { m_Position = p; }
};

class EditorRig {
public:
    EditorRig()
    {
        m_Manager.Create(RigWindowDesc {});
        m_CursorTexture.Load(m_Manager.GetDevice(), u"data/cursor.png", 1);
        m_Cursor.Init(&m_Manager, &m_Mouse, CVector2(0.4f, 1.07f), CVector4(0, 0, 1024, 768), 0.1f, CVector2(1, 1),
                      CVector2(32, 32), CVector2(0.5f, 0.5f), CPoint2i(1, 1));
        for (const auto& entry : std::filesystem::directory_iterator("data"))
            if (entry.path().extension() == ".tarvikprop")
                m_Props.GetMesh(&m_Manager, entry.path().filename().u16string().c_str());
        m_Props.CreateResources(&m_Manager);
        m_Editor = std::make_unique<CLevelEditor>();
        m_Editor->Init(nullptr, &m_Manager, &m_CursorTexture, &m_Cursor, nullptr, &m_Props);
    }
    ~EditorRig()
    {
        m_Editor->Release();
        m_Editor.reset();
        m_Props.Release();
        m_CursorTexture.Release();
        m_Manager.Release();
    }
    EditorRig(const EditorRig&) = delete;
    EditorRig& operator=(const EditorRig&) = delete;

    // One frame of the editor with the cursor at (x, y) and the left button in state `left`.
    void FrameAt(float x, float y, ButtonState left)
    {
        m_Cursor.Place(CVector2(x, y));
        m_Mouse.m_Button[0] = left;
        m_Editor->Frame();
    }

    CLevelEditor& Editor() { return *m_Editor; }
    CD3DManager& Manager() { return m_Manager; }

private:
    CD3DManager m_Manager;
    CTexture m_CursorTexture;
    MouseState m_Mouse {};
    PlacedCursor m_Cursor;
    CPropLibrary m_Props;
    std::unique_ptr<CLevelEditor> m_Editor;
};

} // namespace editortest
