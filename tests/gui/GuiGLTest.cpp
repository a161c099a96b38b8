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
#include <functional>
#include <vector>

#include "gui/Gui.h"
#include "host/graphics/gl/GLDevice.h"
#include "TestSupport.h"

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

// The main menu and the level choice of "Edit Level" with a text field under its list, drawn on the
// OpenGL backend with the menu texture given, and saved under the picture's name.
class GuiOnGL : public testing::Test {
public:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // Kept to the end of the process, so that the GL driver stays loaded.
        if (!s_Window)
            s_Window = SDL_CreateWindow("gui frame", 0, 0, 1024, 768, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(s_Window, nullptr) << SDL_GetError();
        gl::SetWindowProvider([](HWND) { return s_Window; });
        gl::SetFramePacing(false);
        SetDirect3DFactory([](UINT version) { return gl::CreateDirect3D9(version); });
    }
    static void TearDownTestSuite()
    {
        SetDirect3DFactory(nullptr);
        gl::SetWindowProvider(nullptr);
    }

protected:
    // Fills m_Pixels; `writeTexture` puts data/MenuTex.bmp into the working folder.
    void DrawScreen(const std::function<void()>& writeTexture, const std::string& pictureName)
    {
        const std::string picture = (std::filesystem::current_path() / pictureName).string();
        testsupport::TempDir folder;
        const auto oldPath = std::filesystem::current_path();
        std::filesystem::current_path(folder.Path());
        std::filesystem::create_directories("data");
        std::filesystem::create_directories("levels");
        writeTexture();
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
            EXPECT_EQ(choice->GetRect(), CVector4(352, 134, 672, 634));

            IDirect3DDevice9* device = d3d.GetDevice();
            d3d.Clear(D3DCOLOR(0xFF000000u | kBackground), 1.0f);
            device->BeginScene();
            gui.Draw();
            device->EndScene();

            UINT w = 0, h = 0;
            EXPECT_TRUE(gl::ReadBackBuffer(device, m_Pixels, w, h));
            EXPECT_EQ(w, 1024u);
            EXPECT_EQ(h, 768u);
            m_Pixels.resize(1024 * 768);
            EXPECT_TRUE(WritePng(picture, m_Pixels)) << picture;
            std::printf("gui frame: %s\n", picture.c_str());
            d3d.Present();
        }
        d3d.Release();
        std::filesystem::current_path(oldPath);
    }

    uint32_t At(int x, int y) const { return m_Pixels[size_t(y) * 1024 + size_t(x)] & 0xFFFFFF; }
    // Pixels of the light grey text: every channel well above the frames' colours.
    static bool IsText(uint32_t c) { return ((c >> 16) & 0xFF) > 0x90 && ((c >> 8) & 0xFF) > 0x90 && (c & 0xFF) > 0x90; }
    int TextPixels(int l, int t, int r, int b) const
    {
        int n = 0;
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x)
                n += IsText(At(x, y));
        return n;
    }
    // The texts every picture of this screen must show, wherever they are in their widgets.
    void ExpectTheTexts()
    {
        EXPECT_GT(TextPixels(460, 136, 545, 152), 40);  // "Choose Level"
        EXPECT_GT(TextPixels(656, 136, 668, 152), 5);   // "x"
        EXPECT_GT(TextPixels(380, 168, 440, 186), 20);  // "Select"
        for (int row = 0; row < 7; ++row) {
            const int top = 194 + 5 + 22 * row;
            EXPECT_GT(TextPixels(367, top, 560, top + 15), 15) << "row " << row;
        }
        EXPECT_EQ(TextPixels(367, 194 + 5 + 22 * 7, 640, 594), 0);
        EXPECT_GT(TextPixels(644, 196, 660, 212), 3);   // the scroll buttons' arrows
        EXPECT_GT(TextPixels(644, 216, 660, 232), 3);
        EXPECT_GT(TextPixels(367, 604, 480, 620), 40);  // the text field
        EXPECT_GT(TextPixels(100, 320, 200, 350), 40);  // "Play Level"
        // Outside the windows: the clear colour.
        EXPECT_TRUE(Near(At(5, 5), kBackground, 1));
        EXPECT_TRUE(Near(At(1000, 700), kBackground, 1));
    }

    static inline SDL_Window* s_Window = nullptr;
    std::vector<uint32_t> m_Pixels;
};

TEST_F(GuiOnGL, LevelChoiceWithListAndTextFieldDrawnAndSaved)
{
    DrawScreen([] { WriteMenuTexture("data/MenuTex.bmp"); }, "gui-frame.png");
    ASSERT_EQ(m_Pixels.size(), 1024u * 768u);
    ExpectTheTexts();
    auto of = [&](int x, int y, const Gradient& g) { return Of(At(x, y), g); };
    auto hex = [&](int x, int y) { return testing::Message() << std::hex << At(x, y); };
    auto count = [&](int l, int t, int r, int b, const Gradient& g) {
        int n = 0;
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x)
                n += Of(At(x, y), g);
        return n;
    };

    // The title bar (352..652 x 134..154) in the body's tile, lighter at the top.
    EXPECT_TRUE(of(370, 137, kBody)) << hex(370, 137);
    EXPECT_TRUE(of(370, 151, kBody)) << hex(370, 151);
    EXPECT_GT(At(370, 137) & 0xFF, At(370, 151) & 0xFF);
    // The close button's tile (652..672).
    EXPECT_TRUE(of(655, 144, kField)) << hex(655, 144);
    // The body (a 5 pixel frame around the inner area) and the inner area.
    EXPECT_TRUE(of(355, 400, kBody)) << hex(355, 400);
    EXPECT_TRUE(of(669, 400, kBody)) << hex(669, 400);
    EXPECT_TRUE(of(650, 580, kInner)) << hex(650, 580);
    EXPECT_TRUE(of(360, 400, kInner)) << hex(360, 400);
    // The buttons of the first row in the body's tile.
    EXPECT_TRUE(of(365, 176, kBody)) << hex(365, 176);
    EXPECT_TRUE(of(620, 176, kBody)) << hex(620, 176);
    // The selection mark over the fourth row of the list at (362, 194), grown by 3 pixels; no mark elsewhere.
    const int markTop = 194 + 5 + 22 * 3;
    EXPECT_GT(count(364, markTop - 3, 635, markTop + 18, kMark), 4000);
    EXPECT_EQ(count(362, 194, 642, markTop - 3, kMark), 0);
    EXPECT_EQ(count(362, markTop + 18, 642, 594, kMark), 0);
    // The scroll buttons' tiles at the list's top right.
    EXPECT_TRUE(of(644, 196, kBody)) << hex(644, 196);
    EXPECT_TRUE(of(644, 232, kBody)) << hex(644, 232);
    // The text field (362..662 x 599..624) in its tile.
    EXPECT_TRUE(of(640, 611, kField)) << hex(640, 611);
    // The main menu's buttons beside it.
    EXPECT_TRUE(of(60, 330, kBody)) << hex(60, 330);
}

// The same screen with the game's own menu texture, when the content step has written it.
TEST_F(GuiOnGL, LevelChoiceWithTheGamesMenuTexture)
{
    const std::filesystem::path texture = std::filesystem::path(TARVIK_GAME_DIR) / "data" / "MenuTex.bmp";
    if (!std::filesystem::exists(texture))
        GTEST_SKIP() << "no " << texture << " yet";
    DrawScreen([&] { std::filesystem::copy_file(texture, "data/MenuTex.bmp"); }, "gui-frame-game.png");
    ASSERT_EQ(m_Pixels.size(), 1024u * 768u);
    ExpectTheTexts();
    // Every widget covers its rectangle: no clear colour inside the windows.
    for (const auto& [x, y] : std::vector<std::pair<int, int>> { { 360, 140 }, { 662, 144 }, { 400, 400 }, { 650, 200 },
                                                                { 500, 610 }, { 150, 400 }, { 45, 300 } })
        EXPECT_FALSE(Near(At(x, y), kBackground, 2)) << x << ", " << y;
}

} // namespace
