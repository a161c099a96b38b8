// The editor drawn on the OpenGL backend, saved as editor-frame.png in the test's build folder for people
// to look at, with a few pixels checked: the background, a shape's outline, an object and the menu.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdio>

#include "editor/LevelEditor.h"
#include "EditorData.h"
#include "EditorRig.h"
#include "game/Cursor.h"
#include "gui/GuiContainer.h"
#include "gui/GuiListBox.h"
#include "host/graphics/gl/GLDevice.h"
#include "render/D3DManager.h"

namespace {

using namespace host;
using namespace editortest;

bool WritePng(const std::string& path, const std::vector<uint32_t>& argb)
{
    std::vector<uint8_t> rgba(argb.size() * 4);
    for (size_t i = 0; i < argb.size(); ++i) {
        rgba[i * 4 + 0] = uint8_t(argb[i] >> 16);
        rgba[i * 4 + 1] = uint8_t(argb[i] >> 8);
        rgba[i * 4 + 2] = uint8_t(argb[i]);
        rgba[i * 4 + 3] = 0xFF;
    }
    return stbi_write_png(path.c_str(), 1024, 768, 4, rgba.data(), 1024 * 4) != 0;
}

int Channel(uint32_t c, int shift) { return int((c >> shift) & 0xFF); }
bool Near(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift : { 0, 8, 16 })
        if (std::abs(Channel(a, shift) - Channel(b, shift)) > tolerance)
            return false;
    return true;
}

TEST(EditorOnGL, TheEditorDrawsALevelWithItsMenus)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // Kept to the end of the process, so that the GL driver stays loaded.
    static SDL_Window* window = SDL_CreateWindow("editor", 0, 0, 1024, 768, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    gl::SetWindowProvider([](HWND) { return window; });
    gl::SetFramePacing(false);
    SetDirect3DFactory([](UINT version) { return gl::CreateDirect3D9(version); });

    const std::string picture = (fs::current_path() / "editor-frame.png").string();
    const fs::path previous = fs::current_path();
    testsupport::TempDir folder;
    MakeWorkingFolder(folder.Path());
    fs::current_path(folder.Path());
    {
        EditorRig rig;
        CLevelEditor& editor = rig.Editor();
        CD3DManager& manager = rig.Manager();
        {
            WriteSampleLevel("levels/Sample.lvl", editor.GetPropList()->GetItem(0));
            editor.SetLevelFileName(u"Sample.lvl");
            editor.LoadLevel();

            // "Edit shapes" open, and an outline being drawn: two corners, the third at the cursor.
            editor.OnButton(nullptr, CLevelEditor::CmdEditShapes);
            editor.OnButton(nullptr, CLevelEditor::CmdCreateShape);
            auto frameAt = [&](float x, float y, ButtonState left) { rig.FrameAt(x, y, left); };
            frameAt(420, 150, BUTTON_RELEASED);
            frameAt(520, 120, BUTTON_RELEASED);
            frameAt(560, 200, BUTTON_UP);

            std::vector<uint32_t> pixels;
            UINT w = 0, h = 0;
            ASSERT_TRUE(gl::ReadBackBuffer(manager.GetDevice(), pixels, w, h));
            ASSERT_EQ(w, 1024u);
            ASSERT_EQ(h, 768u);
            EXPECT_TRUE(WritePng(picture, pixels)) << picture;
            std::printf("editor frame: %s\n", picture.c_str());
            auto at = [&](int x, int y) { return pixels[size_t(y) * 1024 + size_t(x)] & 0xFFFFFF; };
            auto screen = [&](const CVector2& world) {
                const float scale = 50.0f / 384.0f * 0.615f;
                return CPoint2i(int(std::lround(world.x / scale + 512.0f)), int(std::lround(384.0f - world.y / scale)));
            };
            // Finds a colour within a few pixels of a point.
            auto near = [&](const CPoint2i& p, uint32_t colour, int radius = 2) {
                for (int y = p.y - radius; y <= p.y + radius; ++y)
                    for (int x = p.x - radius; x <= p.x + radius; ++x)
                        if (Near(at(x, y), colour, 12))
                            return true;
                return false;
            };

            // The background where nothing is drawn.
            EXPECT_TRUE(Near(at(1000, 60), 0x2D3612, 2)) << std::hex << at(1000, 60);
            // The platform's outline in bright green along its top, and its hurt outline one unit inside.
            EXPECT_TRUE(near(screen({ 12.5f, 3.0f }), 0x69FF6C));
            EXPECT_TRUE(near(screen({ 12.5f, 3.0f - 0.7071f }), 0xFF8E8E));
            // The invisible block's outline in dark green.
            EXPECT_TRUE(near(screen({ -22.0f, 8.5f }), 0x387C3A));
            // The outline being drawn, in yellow, from its first corner.
            EXPECT_TRUE(near(CPoint2i(470, 135), 0xFFFD4B));
            // The start cross and the bounds.
            EXPECT_TRUE(near(screen({ -35.0f, -12.0f }), 0xFFE400));
            EXPECT_TRUE(near(screen({ 0.0f, 28.0f }), 0xFFE400));
            // The exit's triangle shows the fly picture: something other than the background at its centre.
            EXPECT_FALSE(Near(at(screen({ 32.0f, 3.5f }).x, screen({ 32.0f, 3.5f }).y), 0x2D3612, 8));
            // A prop: its mesh covers much of the area around its place.
            const CPoint2i prop = screen({ 12.0f, -12.0f });
            int covered = 0;
            for (int y = prop.y - 60; y < prop.y + 60; y += 2)
                for (int x = prop.x - 60; x < prop.x + 60; x += 2)
                    covered += !Near(at(x, y), 0x2D3612, 8);
            EXPECT_GT(covered, 300);
            // The menus: "Edit Menu" at the top left and "Edit brushes" beside it cover the background.
            for (CGuiWindow* menu : { editor.GetEditMenu(), editor.GetBrushesWindow() }) {
                const CVector4 r = menu->GetRect();
                int covered = 0, samples = 0;
                for (int y = int(r.y) + 2; y < int(r.w) - 2; y += 3)
                    for (int x = int(r.x) + 2; x < int(r.z) - 2; x += 3, ++samples)
                        covered += !Near(at(x, y), 0x2D3612, 6);
                EXPECT_GT(covered, samples * 3 / 4) << testsupport::Utf8(menu->GetTitle());
            }
            // Light grey caption text on the "Save level" button.
            int text = 0;
            for (int y = 276; y < 300; ++y)
                for (int x = 20; x < 140; ++x)
                    text += Near(at(x, y), 0xCFCFCF, 24);
            EXPECT_GT(text, 20);


#ifdef TARVIK_GAME_DIR
            // A default level of the game, around its start point: its outlines and kind outlines show
            // where its shapes are.
            if (fs::exists("levels/Sandbox.lvl")) {
                editor.SetLevelFileName(u"Sandbox.lvl");
                editor.LoadLevel();
                editor.OnButton(nullptr, CLevelEditor::CmdSetStart);
                editor.SetCamera(CVector3(editor.GetStart().x, editor.GetStart().y, 50.0f));
                frameAt(700, 600, BUTTON_UP);
                ASSERT_TRUE(gl::ReadBackBuffer(manager.GetDevice(), pixels, w, h));
                const std::string defaultPicture = (previous / "editor-default-level.png").string();
                EXPECT_TRUE(WritePng(defaultPicture, pixels)) << defaultPicture;
                std::printf("default level: %s\n", defaultPicture.c_str());
                const CVector3 camera = editor.GetCamera();
                auto onScreen = [&](const CVector2& world) {
                    return screen(CVector2(world.x - camera.x, world.y - camera.y));
                };
                int edges = 0, outlined = 0, kinded = 0;
                for (const CShape* shape : editor.GetShapes()) {
                    if (shape->BuildState() != CShape::Built || !shape->VisibleFlag() || shape->Material() > 5)
                        continue;
                    const uint32_t kindColours[] = { 0x69FF6C, 0xFAFFC4, 0xD8D8D8, 0xFF8E8E, 0x000000, 0xBAECFF };
                    for (uint32_t i = 0; i < shape->PointCount(); ++i) {
                        const CShapePoint& a = shape->PointWrapped(i);
                        const CShapePoint& b = shape->PointWrapped(i + 1);
                        const CPoint2i m = onScreen((a.m_Position + b.m_Position) * 0.5f);
                        const CPoint2i k = onScreen((a.m_Position - a.m_CornerNormal + b.m_Position - b.m_CornerNormal) * 0.5f);
                        const CPoint2i pa = onScreen(a.m_Position), pb = onScreen(b.m_Position);
                        const bool inside = m.x > 320 && m.x < 1000 && m.y > 160 && m.y < 740 && k.x > 320
                            && k.x < 1000 && k.y > 160 && k.y < 740;
                        if (!inside || std::abs(pa.x - pb.x) + std::abs(pa.y - pb.y) < 40)
                            continue;
                        ++edges;
                        outlined += near(m, 0x69FF6C);
                        kinded += near(k, kindColours[shape->Material()]);
                    }
                }
                EXPECT_GE(edges, 3);
                EXPECT_GE(outlined * 10, edges * 8) << outlined << " of " << edges;
                EXPECT_GE(kinded * 10, edges * 7) << kinded << " of " << edges;
                EXPECT_TRUE(near(CPoint2i(512, 384), 0xFFE400)); // the start cross at the centre
            }
#endif
        }
    }
    fs::current_path(previous);
    SetDirect3DFactory(nullptr);
    gl::SetWindowProvider(nullptr);
}

} // namespace
