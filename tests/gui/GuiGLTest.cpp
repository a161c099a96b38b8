// The GUI drawn on the OpenGL backend: the main menu and a level choice with its list box and a text
// field, saved as gui-frame.png in the test's build folder for people to look at, with pixel checks of
// the frame quads, the rows and their texts.
#include <gtest/gtest.h>

#include <SDL.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "Gui.h"
#include "TestSupport.h"
#include "graphics/gl/GLDevice.h"

namespace {

using namespace host;

// Each quarter of the test's menu texture is a vertical gradient from its top colour to its bottom one,
// so that it looks the same however far a widget stretches it.
struct Gradient {
    uint32_t top, bottom;
};
constexpr Gradient kBody { 0x56698E, 0x28334A };  // window bodies, title bars, buttons
constexpr Gradient kField { 0x3A1416, 0x7A3434 }; // close buttons and text fields, sunken
constexpr Gradient kInner { 0x141A26, 0x1E2636 }; // a window's inner area
constexpr Gradient kMark { 0xD09A38, 0x9A6818 };  // the selection mark
constexpr uint32_t kBackground = 0x0C1018;

uint32_t Mix(uint32_t a, uint32_t b, float t)
{
    uint32_t c = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const float x = float((a >> shift) & 0xFF), y = float((b >> shift) & 0xFF);
        c |= uint32_t(std::lround(x + (y - x) * t)) << shift;
    }
    return c;
}

struct WindowDesc {
    HWND handle;
    CVector2 GetSize() const { return CVector2(1024, 768); }
    HWND GetWindowHandle() const { return handle; }
    int GetStartupFlag() const { return 0; }
};

class PlacedMouse : public CCursorController {
public:
    PlacedMouse() { Init(&m_Stream, CVector2(0.5f, 1.0f), CVector4(0, 0, 1024, 768), 0.0f); }
    MouseState m_Stream;
};

// A 128 x 128 menu texture: four 64 x 64 quarters, each a gradient of its own.
void WriteMenuTexture(const std::string& path)
{
    const int size = 128, half = 64;
    const Gradient quarters[4] = { kBody, kField, kInner, kMark };
    std::vector<uint8_t> rgb(size_t(size) * size * 3);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const Gradient& g = quarters[(x / half) + 2 * (y / half)];
            const uint32_t c = Mix(g.top, g.bottom, float(y % half) / float(half - 1));
            uint8_t* p = &rgb[(size_t(y) * size + size_t(x)) * 3];
            p[0] = uint8_t(c >> 16);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c);
        }
    }
    ASSERT_NE(stbi_write_bmp(path.c_str(), size, size, 3, rgb.data()), 0);
}

bool WritePng(const std::string& path, const std::vector<uint32_t>& argb)
{
    std::vector<uint8_t> bytes(argb.size() * 4);
    for (size_t i = 0; i < argb.size(); ++i) {
        bytes[i * 4 + 0] = uint8_t(argb[i] >> 16);
        bytes[i * 4 + 1] = uint8_t(argb[i] >> 8);
        bytes[i * 4 + 2] = uint8_t(argb[i]);
        bytes[i * 4 + 3] = 0xFF;
    }
    return stbi_write_png(path.c_str(), 1024, 768, 4, bytes.data(), 1024 * 4) != 0;
}

bool Near(uint32_t a, uint32_t b, int tolerance = 3)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

// A colour of the gradient: every channel between its two ends.
bool Of(uint32_t c, const Gradient& g)
{
    for (int shift = 0; shift < 24; shift += 8) {
        const int v = int((c >> shift) & 0xFF), a = int((g.top >> shift) & 0xFF), b = int((g.bottom >> shift) & 0xFF);
        if (v < std::min(a, b) - 2 || v > std::max(a, b) + 2)
            return false;
    }
    return true;
}

TEST(GuiOnGL, LevelChoiceWithListAndTextFieldDrawnAndSaved)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // Kept to the end of the process, so that the GL driver stays loaded.
    static SDL_Window* window = SDL_CreateWindow("gui frame", 0, 0, 1024, 768, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    gl::SetWindowProvider([](HWND) { return window; });
    gl::SetFramePacing(false);
    SetDirect3DFactory([](UINT version) { return gl::CreateDirect3D9(version); });

    const std::string picture = (std::filesystem::current_path() / "gui-frame.png").string();
    testsupport::TempDir folder;
    const auto oldPath = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    std::filesystem::create_directories("data");
    std::filesystem::create_directories("levels");
    WriteMenuTexture("data/MenuTex.bmp");
    for (const char* name : { "Autumn walk.lvl", "cave.lvl", "First steps.lvl", "Ice bridge.lvl", "long fall.lvl",
                              "Swamp.lvl", "The end.lvl" })
        std::ofstream(std::filesystem::path("levels") / name) << "x";

    CD3DManager d3d;
    d3d.Create(WindowDesc { reinterpret_cast<HWND>(1) });
    PlacedMouse mouse;
    CKeyStates keys;
    {
        CGuiManager gui;
        gui.Init(&d3d, &mouse, &keys);
        // The main menu as the game builds it, moved aside so that both windows show.
        auto* menu = new CGuiWindow(CVector4(0, 0, 0, 0), u"Main Menu", false, nullptr, true);
        gui.GetTopLevel()->AddChild(menu);
        for (const char16_t* caption : { u"Play Level", u"Edit Level", u"Quit" })
            menu->AddChildFlow(true, new CGuiButton(CVector4(0, 0, 200, 50), caption, 0, nullptr, nullptr));
        menu->FitToChildren();
        menu->SetPosition(CVector2(40, 284));
        // The level choice of "Edit Level", with a text field under the list.
        auto* choice = new CGuiWindow(CVector4(0, 0, 0, 0), u"Choose Level", true, nullptr, true);
        gui.GetTopLevel()->AddChild(choice);
        choice->AddChildFlow(true, new CGuiButton(CVector4(0, 0, 95, 25), u"Select", 0, nullptr, nullptr));
        choice->AddChildFlow(false, new CGuiButton(CVector4(0, 0, 100, 25), u"New Level", 0, nullptr, nullptr));
        choice->AddChildFlow(false, new CGuiButton(CVector4(0, 0, 95, 25), u"Cancel", 0, nullptr, nullptr));
        auto* list = new CGuiListBox(CVector4(0, 0, 300, 400), 20.0f, 2.0f);
        choice->AddChildFlow(true, list);
        auto* field = new CGuiTextField(CVector4(0, 0, 300, 25), 24, u"Ice bridge 2.lvl", GUI_TEXT_LETTERS, nullptr);
        choice->AddChildFlow(true, field);
        choice->FitToChildren();
        choice->CenterIn(CVector4(0, 0, 1024, 768));
        list->FillFromFolder(u"levels/*.lvl");
        list->SetSelected(3);
        ASSERT_EQ(choice->GetRect(), CVector4(352, 134, 672, 634));

        IDirect3DDevice9* device = d3d.GetDevice();
        d3d.Clear(D3DCOLOR(0xFF000000u | kBackground), 1.0f);
        device->BeginScene();
        gui.Draw();
        device->EndScene();

        std::vector<uint32_t> pixels;
        UINT w = 0, h = 0;
        ASSERT_TRUE(gl::ReadBackBuffer(device, pixels, w, h));
        ASSERT_EQ(w, 1024u);
        ASSERT_EQ(h, 768u);
        EXPECT_TRUE(WritePng(picture, pixels)) << picture;
        std::printf("gui frame: %s\n", picture.c_str());
        auto at = [&](int x, int y) { return pixels[size_t(y) * w + size_t(x)] & 0xFFFFFF; };
        auto count = [&](int l, int t, int r, int b, auto&& test) {
            int n = 0;
            for (int y = t; y < b; ++y)
                for (int x = l; x < r; ++x)
                    n += test(at(x, y)) ? 1 : 0;
            return n;
        };
        // Pixels of the light grey text: every channel well above the frames' colours.
        auto text = [](uint32_t c) { return ((c >> 16) & 0xFF) > 0x90 && ((c >> 8) & 0xFF) > 0x90 && (c & 0xFF) > 0x90; };
        auto light = [&](int l, int t, int r, int b) { return count(l, t, r, b, text); };
        auto of = [&](int x, int y, const Gradient& g) { return Of(at(x, y), g); };
        auto hex = [&](int x, int y) { return testing::Message() << std::hex << at(x, y); };

        // Outside the windows: the clear colour.
        EXPECT_TRUE(Near(at(5, 5), kBackground, 1));
        EXPECT_TRUE(Near(at(1000, 700), kBackground, 1));
        // The title bar (352..652 x 134..154) in the body's tile, the title in the middle.
        EXPECT_TRUE(of(370, 137, kBody)) << hex(370, 137);
        EXPECT_TRUE(of(370, 151, kBody)) << hex(370, 151);
        EXPECT_GT(at(370, 137) & 0xFF, at(370, 151) & 0xFF); // lighter at the top
        EXPECT_GT(light(460, 136, 545, 152), 40);
        // The close button's tile (652..672) with its "x".
        EXPECT_TRUE(of(655, 144, kField)) << hex(655, 144);
        EXPECT_GT(light(656, 136, 668, 152), 5);
        // The body (a 5 pixel frame around the inner area) and the inner area.
        EXPECT_TRUE(of(355, 400, kBody)) << hex(355, 400);
        EXPECT_TRUE(of(669, 400, kBody)) << hex(669, 400);
        EXPECT_TRUE(of(650, 580, kInner)) << hex(650, 580);
        EXPECT_TRUE(of(360, 400, kInner)) << hex(360, 400);
        // The buttons of the first row, each in the body's tile with its caption.
        EXPECT_TRUE(of(365, 176, kBody)) << hex(365, 176);
        EXPECT_GT(light(380, 168, 440, 186), 20);
        EXPECT_TRUE(of(620, 176, kBody)) << hex(620, 176);
        // The list stands at (362, 194): seven rows 22 pixels apart, each with its text, nothing below.
        for (int row = 0; row < 7; ++row) {
            const int top = 194 + 5 + 22 * row;
            EXPECT_GT(light(367, top, 560, top + 15), 15) << "row " << row;
        }
        EXPECT_EQ(light(367, 194 + 5 + 22 * 7, 640, 594), 0);
        // The selection mark over the fourth row, grown by 3 pixels, and no mark elsewhere.
        const int markTop = 194 + 5 + 22 * 3;
        auto mark = [](uint32_t c) { return Of(c, kMark); };
        EXPECT_GT(count(364, markTop - 3, 635, markTop + 18, mark), 4000);
        EXPECT_EQ(count(362, 194, 642, markTop - 3, mark), 0);
        EXPECT_EQ(count(362, markTop + 18, 642, 594, mark), 0);
        // The scroll buttons at the list's top right, each with its tile and its arrow.
        EXPECT_TRUE(of(644, 196, kBody)) << hex(644, 196);
        EXPECT_TRUE(of(644, 232, kBody)) << hex(644, 232);
        EXPECT_GT(light(644, 196, 660, 212), 3);
        EXPECT_GT(light(644, 216, 660, 232), 3);
        // The text field (362..662 x 599..624) in its tile, with its text.
        EXPECT_TRUE(of(640, 611, kField)) << hex(640, 611);
        EXPECT_GT(light(367, 604, 480, 620), 40);
        // The main menu's buttons beside it.
        EXPECT_TRUE(of(60, 330, kBody)) << hex(60, 330);
        EXPECT_GT(light(100, 320, 200, 350), 40);

        d3d.Present();
    }
    d3d.Release();
    std::filesystem::current_path(oldPath);
    SetDirect3DFactory(nullptr);
    gl::SetWindowProvider(nullptr);
}

} // namespace
