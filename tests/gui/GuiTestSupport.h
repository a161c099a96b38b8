// The GUI on the recording device, driven the way the game drives it: scripted mouse and keyboard input
// goes through the message pump, the mouse and keyboard devices, the mouse manager and a cursor
// controller whose counts are pixels, then one Update of the manager per frame.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gui/Gui.h"
#include "platform_input/InputFixture.h"
#include "render/RenderTestSupport.h"

namespace guitest {

namespace rec = host::recording;

// A mouse whose position is set directly, for the tests of geometry alone.
class PlacedMouse : public CCursorController {
public:
    PlacedMouse() { Init(&m_Stream, CVector2(0.5f, 1.0f), CVector4(0, 0, 1024, 768), 0.0f); }
    void Place(float x, float y) { m_Position = CVector2(x, y); }
    void Buttons(ButtonState left, ButtonState right = BUTTON_UP)
    {
        m_Stream.m_Button[0] = left;
        m_Stream.m_Button[1] = right;
    }
    MouseState m_Stream;
};

// Records the commands it receives.
class Listener : public CButtonListener {
public:
    void OnButton(CGuiElement* sender, int id) override { calls.emplace_back(sender, id); }
    std::vector<int> Ids() const
    {
        std::vector<int> ids;
        for (const auto& c : calls)
            ids.push_back(c.second);
        return ids;
    }
    std::vector<std::pair<CGuiElement*, int>> calls;
};

// Counts its own destruction, so tests can see when the tree lets go of an element.
class CountedLabel : public CGuiLabel {
public:
    CountedLabel(const CVector4& rect, int* destroyed) : CGuiElement(rect), CGuiLabel(rect, u"counted", -1), m_Destroyed(destroyed) {}
    ~CountedLabel() override { ++*m_Destroyed; }

private:
    int* m_Destroyed;
};

// A menu texture with four plain quarters, written as data/MenuTex.bmp.
inline void WriteMenuTexture(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder / "data");
    testsupport::WriteFileBytes((folder / "data" / "MenuTex.bmp").string(), rendertest::ImageBytes("bmp", 8, 8));
}

class GuiTest : public InputFixture {
protected:
    void SetUp() override
    {
        InputFixture::SetUp();
        m_OldPath = std::filesystem::current_path();
        std::filesystem::current_path(m_Dir.Path());
        WriteMenuTexture(m_Dir.Path());

        rec::ResetControls();
        m_Live = rec::LiveObjects();
        m_D3D.Create(rendertest::FakeWindowDesc {});
        m_Rec = rec::LastDevice();
        ASSERT_NE(m_Rec, nullptr);

        m_Mouse.Init(m_Desc);
        m_Keyboard.Init(m_Desc);
        m_MouseManager = std::make_unique<CMouseManager>(1, &m_Mouse);
        // Sensitivity 0.5 with the acceleration base 1 doubles back to exactly one pixel per count.
        m_Cursor.Init(m_MouseManager->GetStream(0), CVector2(0.5f, 1.0f), CVector4(0, 0, 1024, 768), 0.1f);
        if (!m_SkipManager) {
            m_Gui = std::make_unique<CGuiManager>();
            m_Gui->Init(&m_D3D, &m_Cursor, m_Keyboard.GetKeyStates());
        }
        m_Rec->ForgetLog();
    }

    void TearDown() override
    {
        m_Gui.reset();
        m_D3D.Release();
        rec::ResetControls();
        EXPECT_EQ(rec::LiveObjects(), m_Live) << "device objects left behind";
        m_MouseManager.reset();
        std::filesystem::current_path(m_OldPath);
        InputFixture::TearDown();
    }

    // One frame of the game's order: messages, devices, mouse manager, cursor, then the GUI.
    bool Frame()
    {
        m_Window.Pump();
        m_Mouse.Update();
        m_Keyboard.Update();
        m_MouseManager->Update();
        m_Cursor.Update();
        return m_Gui->Update();
    }

    // Moves the cursor to the point in the next frame (which this runs).
    bool MoveTo(float x, float y)
    {
        const CVector2 p = m_Cursor.GetPosition();
        host::script::MouseMove(int32_t(x - p.x), int32_t(y - p.y));
        const bool taken = Frame();
        EXPECT_EQ(m_Cursor.GetPosition(), CVector2(x, y));
        return taken;
    }
    bool Press(int button = 0)
    {
        host::script::MouseButton(button, true);
        return Frame();
    }
    bool Release(int button = 0)
    {
        host::script::MouseButton(button, false);
        return Frame();
    }
    // A press and a release over the point, in frames of their own.
    bool ClickAt(float x, float y, int button = 0)
    {
        MoveTo(x, y);
        Press(button);
        return Release(button);
    }
    bool KeyTap(uint8_t key)
    {
        host::script::KeyDown(key);
        const bool taken = Frame();
        host::script::KeyUp(key);
        Frame();
        return taken;
    }

    // The GUI drawn in a scene of its own, the log forgotten before.
    void DrawFrame()
    {
        m_Rec->ForgetLog();
        m_D3D.GetDevice()->BeginScene();
        m_Gui->Draw();
        m_D3D.GetDevice()->EndScene();
    }

    CGuiContainer* Top() { return m_Gui->GetTopLevel(); }
    // A window added to the top level, with the game's order: in the tree before its children.
    CGuiWindow* AddWindow(const CVector4& rect, const char16_t* title, bool closable, bool modal = false)
    {
        auto* window = new CGuiWindow(rect, title, closable, nullptr, modal);
        Top()->AddChild(window);
        return window;
    }

    testsupport::TempDir m_Dir;
    std::filesystem::path m_OldPath;
    CD3DManager m_D3D;
    rec::Device* m_Rec = nullptr;
    int m_Live = 0;
    std::unique_ptr<CMouseManager> m_MouseManager;
    CCursorController m_Cursor;
    std::unique_ptr<CGuiManager> m_Gui;
    bool m_SkipManager = false;
};

} // namespace guitest
