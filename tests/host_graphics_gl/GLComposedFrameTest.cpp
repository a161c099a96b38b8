// A frame composed by the rendering layer on the OpenGL backend, saved as composed-frame.png in the
// test's build folder for people to look at, with a few pixels checked.
#include <gtest/gtest.h>

#include <SDL.h>

#include "host/graphics/gl/GLDevice.h"
#include "PlayFrame.h"
#include "TestSupport.h"

namespace {

using namespace host;

TEST(ComposedFrame, PlayFrameDrawnAndSaved)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // Kept to the end of the process, so that the GL driver stays loaded (see GLTestSupport.h).
    static SDL_Window* window = SDL_CreateWindow("composed frame", 0, 0, 1024, 768, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    gl::SetWindowProvider([](HWND) { return window; });
    gl::SetFramePacing(false);
    SetDirect3DFactory([](UINT version) { return gl::CreateDirect3D9(version); });

    const std::string picture = (std::filesystem::current_path() / "composed-frame.png").string();
    testsupport::TempDir folder;
    {
        playframe::PlayFrame frame(folder.Path());
        frame.Load(reinterpret_cast<HWND>(1));
        frame.Draw(1.0f);
        std::vector<uint32_t> pixels;
        UINT w = 0, h = 0;
        ASSERT_TRUE(gl::ReadBackBuffer(frame.Manager().GetDevice(), pixels, w, h));
        ASSERT_EQ(w, 1024u);
        EXPECT_TRUE(playframe::WritePng(picture, int(w), int(h), pixels, false)) << picture;
        std::printf("composed frame: %s\n", picture.c_str());
        auto at = [&](int x, int y) { return pixels[size_t(y) * w + size_t(x)] & 0xFFFFFF; };

        // The fly count's text colour, left of the centre at the top.
        int text = 0;
        for (int y = 50; y < 90; ++y)
            for (int x = 10; x < 60; ++x)
                text += at(x, y) == 0xCFCF40;
        EXPECT_GT(text, 20);
        // The cursor's white arrow, its 32 x 32 cell centred on the cursor position.
        EXPECT_EQ(at(int(frame.kCursorX) - 16 + 4, int(frame.kCursorY) - 16 + 12), 0xFFFFFFu);
        // The first health icon is red.
        const uint32_t heart = at(24, 24);
        EXPECT_GT((heart >> 16) & 0xFF, 0xA0u) << std::hex << heart;
        EXPECT_LT(heart & 0xFF, 0x60u) << std::hex << heart;
        // No part of the picture is left undrawn: black is only the text shadows' and the cursor's edge.
        int black = 0, samples = 0;
        for (size_t i = 0; i < pixels.size(); i += 97, ++samples)
            black += (pixels[i] & 0xFFFFFF) == 0;
        EXPECT_LT(black, samples / 100);

        frame.Manager().Present();
    }
    SetDirect3DFactory(nullptr);
    gl::SetWindowProvider(nullptr);
}

} // namespace
