// The editor on the recording backend in a working folder of its own, driven by scripted mouse input
// through the real mouse device, mouse manager and cursor, as the game drives it.
//
// The cursor is set up without acceleration (sensitivity 0.5, base 1: a movement of n counts moves it n
// pixels), so a script can put it on an exact screen position.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "editor/LevelEditor.h"
#include "foundation/FileStream.h"
#include "foundation/Serializer.h"
#include "game/Cursor.h"
#include "gui/GuiContainer.h"
#include "gui/GuiListBox.h"
#include "host/graphics/recording/Recording.h"
#include "host/window/HostTesting.h"
#include "host/window/ScriptedInput.h"
#include "level/LevelFile.h"
#include "platform/Mouse.h"
#include "platform/MouseManager.h"
#include "platform/Window.h"
#include "render/D3DManager.h"
#include "render/PropLibrary.h"
#include "support/LevelRecords.h"
#include "TestSupport.h"

#include "EditorData.h"
#include "EditorRig.h"

namespace editortest {

namespace fs = std::filesystem;
namespace rec = host::recording;

// ---- The level file as the play reader sees it ----

using testsupport::PlayLevel;

inline void ReadAsPlay(const std::string& path, PlayLevel& level)
{
    CFileStream stream(path, CFileStream::ModeRead);
    CSerializer s(&stream);
    ReadLevelHeader(s, level.header);
    const uint32_t shapes = ReadShapeCount(s);
    for (uint32_t i = 0; i < shapes; ++i)
        ReadShapeRecord(s, level.shapes[level.shapes.AppendDefault()], LevelReader::Play);
    testsupport::ReadPropAndObjectRecords(s, level.props, level.objects);
    EXPECT_EQ(stream.Remaining(), 0u) << "bytes after the last record";
    EXPECT_FALSE(stream.HitEnd());
}

// ---- The fixture ----

struct FakeWindowDesc {
    CPoint2i GetSize() const { return CPoint2i(1024, 768); }
    host::HWND GetWindowHandle() const { return reinterpret_cast<host::HWND>(0x1234); }
    bool GetStartupFlag() const { return false; }
};

// Tests need no display: SDL's dummy video driver carries the scripted input.
inline const bool kDummyVideo = [] {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    return true;
}();

class EditorTest : public ::testing::Test {
protected:
    EditorTest() : m_Desc(host::GetModuleHandleW(nullptr)) {}

    void SetUp() override
    {
        (void)kDummyVideo;
        host::ResetHostForTests();
        rec::ResetControls();
        m_Live = rec::LiveObjects();
        m_OldPath = fs::current_path();
        MakeWorkingFolder(m_Dir.Path());
        fs::current_path(m_Dir.Path());

        m_Desc.SetTitle(u"Tarvik (version built @ Nov  6 2006)");
        m_Window.Create(m_Desc);
        m_Window.Pump();
        m_Mouse.Init(m_Desc);
        m_MouseManager = std::make_unique<CMouseManager>(1, &m_Mouse);

        m_Manager.Create(FakeWindowDesc {});
        m_Rec = rec::LastDevice();
        ASSERT_NE(m_Rec, nullptr);
        m_CursorTexture.Load(m_Manager.GetDevice(), u"data/cursor.png", 1);
        m_Cursor.Init(&m_Manager, m_MouseManager->GetStream(0), CVector2(0.5f, 1.0f), CVector4(0, 0, 1024, 768), 1.0f,
                      CVector2(1, 1), CVector2(32, 32), CVector2(0.5f, 0.5f), CPoint2i(1, 1));
        // The prop library as the game loads it: every prop file, then the shared resources.
        for (const auto& entry : fs::directory_iterator("data"))
            if (entry.path().extension() == ".tarvikprop")
                m_Props.GetMesh(&m_Manager, entry.path().filename().u16string().c_str());
        m_Props.CreateResources(&m_Manager);

        m_Editor = std::make_unique<CLevelEditor>();
        m_Editor->Init(m_Game, &m_Manager, &m_CursorTexture, &m_Cursor, nullptr, &m_Props);
        m_Rec->ForgetLog();
    }

    void TearDown() override
    {
        CFileStream::FailForTesting(CFileStream::Fault::None);
        if (m_Editor)
            m_Editor->Release();
        m_Editor.reset();
        m_Props.Release();
        m_CursorTexture.Release();
        m_Manager.Release();
        m_MouseManager.reset();
        m_Mouse.Release();
        m_Window.Destroy();
        fs::current_path(m_OldPath);
        host::ResetHostForTests();
        rec::ResetControls();
    }

    // One turn of the game's loop for the editor screen: messages, mouse, cursor, the editor's frame.
    void Frame()
    {
        m_Window.Pump();
        m_Mouse.Update();
        m_MouseManager->Update();
        m_Cursor.CCursorController::Update();
        m_Editor->Frame();
    }

    // Moves the cursor to the whole pixel nearest a screen position (it moves one pixel per count) within
    // one frame.
    void MoveTo(float x, float y)
    {
        x = std::round(x);
        y = std::round(y);
        const CVector2 p = m_Cursor.GetPosition();
        host::script::MouseMove(int32_t(std::lround(x - p.x)), int32_t(std::lround(y - p.y)));
        Frame();
        ASSERT_EQ(m_Cursor.GetPosition(), CVector2(x, y));
    }
    // Press, hold for `held` frames, release; each its own frame.
    void Click(int button = 0, int held = 0)
    {
        host::script::MouseButton(button, true);
        Frame();
        for (int i = 0; i < held; ++i)
            Frame();
        host::script::MouseButton(button, false);
        Frame();
        Frame(); // the button back up
    }
    void ClickAt(float x, float y, int button = 0)
    {
        MoveTo(x, y);
        Click(button);
    }
    // The screen position of a world position with the editor's camera.
    CVector2 Screen(const CVector2& world) const
    {
        const CVector3 c = m_Editor->GetCamera();
        const float scale = c.z / 384.0f * 0.615f;
        return CVector2(std::round((world.x - c.x) / scale + 512.0f), std::round(384.0f - (world.y - c.y) / scale));
    }
    // The world position under the cursor.
    CVector2 World() const { return m_Editor->ScreenToWorld(m_Cursor.GetPosition()); }
    void ClickWorld(const CVector2& world, int button = 0)
    {
        const CVector2 s = Screen(world);
        ClickAt(s.x, s.y, button);
    }

    // The centre of the button with that caption in a visible window, in screen pixels.
    CVector2 ButtonCentre(CGuiWindow* window, const std::u16string& caption)
    {
        const CVector2 origin = window->GetTopLeft() + CVector2(10.0f, 30.0f);
        for (CGuiElement* child : window->GetChildren())
            if (auto* button = dynamic_cast<CGuiButton*>(child))
                if (caption == button->GetCaption())
                    return origin + button->GetRect().Center();
        ADD_FAILURE() << "no button " << testsupport::Utf8(caption);
        return CVector2();
    }
    // Clicks a menu button as a player would.
    void Press(CGuiWindow* window, const std::u16string& caption)
    {
        ASSERT_TRUE(window->IsVisible()) << testsupport::Utf8(window->GetTitle());
        const CVector2 c = ButtonCentre(window, caption);
        ClickAt(c.x, c.y);
    }
    // The menu way to a tool: the "Edit Menu" entry, then the sub-menu's button.
    void Tool(const std::u16string& menuEntry, CGuiWindow* subMenu, const std::u16string& tool)
    {
        Press(m_Editor->GetEditMenu(), menuEntry);
        Press(subMenu, tool);
    }

    // World positions on whole screen pixels, so that clicks land on them exactly.
    CVector2 OnPixel(const CVector2& world) const { return m_Editor->ScreenToWorld(Screen(world)); }

    // "Create new shape", a left click at each corner, then the right click; returns the finished shape.
    CShape* DrawShape(const std::vector<CVector2>& corners)
    {
        Tool(u"Edit shapes", m_Editor->GetBrushesWindow(), u"Create new shape");
        for (const CVector2& c : corners)
            ClickWorld(c);
        Click(1);
        const auto& shapes = m_Editor->GetShapes();
        EXPECT_GE(shapes.Count(), 2u);
        return shapes.Count() >= 2 ? shapes[shapes.Count() - 2] : nullptr;
    }

    void WriteLevelFile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        testsupport::WriteFileBytes("levels/" + name, bytes);
    }
    void Open(const char16_t* name)
    {
        m_Editor->SetLevelFileName(name);
        m_Editor->LoadLevel();
    }

    testsupport::TempDir m_Dir;
    fs::path m_OldPath;
    CWindowDesc m_Desc;
    CWindow m_Window;
    CMouseDevice m_Mouse;
    std::unique_ptr<CMouseManager> m_MouseManager;
    CD3DManager m_Manager;
    rec::Device* m_Rec = nullptr;
    CTexture m_CursorTexture;
    PlacedCursor m_Cursor;
    CPropLibrary m_Props;
    std::unique_ptr<CLevelEditor> m_Editor;
    CGame* m_Game = nullptr; // the editor's owner, when a test gives one
    int m_Live = 0;
};

} // namespace editortest
