// A font that cannot be created is thrown by Init with the reason, and nothing is left behind. The
// process gets a font configuration without any fonts before its first font is made, so this test has
// a program of its own.
#include <cstdlib>
#include <fstream>

#include "GuiTestSupport.h"
#include "host/graphics/D3DX9.h"

using namespace guitest;

namespace {

const bool kNoFonts = [] {
    const std::string path = (std::filesystem::temp_directory_path() / "tarvik-gui-no-fonts.conf").string();
    std::ofstream(path) << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
    setenv("FONTCONFIG_FILE", path.c_str(), 1);
    return true;
}();

class FontFailure : public GuiTest {
protected:
    // The fixture's own manager would fail in SetUp already: it is built here.
    void SetUp() override
    {
        (void)kNoFonts;
        m_SkipManager = true;
        GuiTest::SetUp();
    }
};

TEST_F(FontFailure, InitThrowsTheReason)
{
    auto gui = std::make_unique<CGuiManager>();
    const std::u16string text = testsupport::ThrownText([&] { gui->Init(&m_D3D, &m_Cursor, m_Keyboard.GetKeyStates()); });
    EXPECT_EQ(text, std::u16string(u"Font could not be created: ") + host::DXGetErrorDescription(host::D3DERR_NOTAVAILABLE));
    EXPECT_EQ(gui->GetFont(), nullptr);
    // The texture and the buffer made before go with the manager (the fixture checks the device).
    gui.reset();
}

} // namespace
