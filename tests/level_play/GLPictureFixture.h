// Levels drawn through the frame of play on the OpenGL backend, in one hidden 1024 x 768 window: a device
// manager, what the level borrows from the game (the cursor made as the game makes it, at 700, 300), and
// pictures saved as RGB PNG files into the folder the test started in. Include it as
// "level_play/GLPictureFixture.h" after LevelFixture.h and link host_graphics_gl and SDL2.
#pragma once
#include <SDL.h>

#include <filesystem>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "host/graphics/gl/GLDevice.h"
#include "level_play/LevelFixture.h"
#include "support/LevelLends.h"
#include "support/Pictures.h"

namespace levelfixture {

class GLPictureTest : public ::testing::Test {
protected:
    // For SetUpTestSuite: the window stays to the end of the process (the GL driver keeps what it made for it).
    static void OpenWindow(const char* title)
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        static SDL_Window* window = SDL_CreateWindow(title, 0, 0, 1024, 768, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        host::gl::SetWindowProvider([](host::HWND) { return window; });
        host::gl::SetFramePacing(false);
        host::SetDirect3DFactory([](host::UINT v) { return host::gl::CreateDirect3D9(v); });
    }
    static void TearDownTestSuite()
    {
        host::SetDirect3DFactory(nullptr);
        host::gl::SetWindowProvider(nullptr);
    }

    // The sound layer's start, then `folder` as the current folder.
    void Enter(const std::filesystem::path& folder)
    {
        ASSERT_TRUE(kDummyAudio);
        host::CoInitialize(nullptr);
        m_OutputFolder = std::filesystem::current_path();
        std::filesystem::current_path(folder);
    }
    // The device and the cursor; the cursor's picture is loaded when one is named.
    void CreateDevice(const char16_t* cursorPicture = nullptr)
    {
        m_Manager.Create(rendertest::FakeWindowDesc {});
        if (cursorPicture)
            m_Lends.cursorTexture.Load(m_Manager.GetDevice(), cursorPicture, 0);
        m_Lends.cursor.InitAsGame(&m_Manager, &m_Lends.mouse);
        m_Lends.cursor.Place(700, 300);
    }
    void TearDown() override
    {
        m_Lends.cursorTexture.Release();
        m_Manager.Release();
        std::filesystem::current_path(m_OutputFolder);
        host::CoUninitialize();
    }

    // 0xAARRGGBB pixels as an RGB PNG named `name` in the folder the test started in.
    void SavePng(const std::string& name, const std::vector<uint32_t>& argb, int width, int height)
    {
        stbi_write_png((m_OutputFolder / name).c_str(), width, height, 3, testsupport::RgbBytes(argb).data(), width * 3);
    }

    std::filesystem::path m_OutputFolder;
    CD3DManager m_Manager;
    testsupport::LevelLends m_Lends;
};

} // namespace levelfixture
