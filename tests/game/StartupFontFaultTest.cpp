// A system without any font: the game's first font cannot be made while it sets up, which ends the program
// in the "Fatal Error" box with the reason. The font configuration is read once per process, so this test
// has a program of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "GameRunSupport.h"
#include "host/graphics/D3DX9.h"
#include "host/graphics/recording/Recording.h"

using namespace gamerun;
using namespace host;

namespace {

const bool kNoFonts = [] {
    const std::string path = (std::filesystem::temp_directory_path() / "tarvik-startup-no-fonts.conf").string();
    std::ofstream(path) << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
    setenv("FONTCONFIG_FILE", path.c_str(), 1);
    return true;
}();

TEST(StartupFontFault, NoFontIsFatalWithTheReason)
{
    ASSERT_TRUE(kNoFonts);
    const int live = host::recording::LiveObjects();
    GameFolderCopy folder(false);
    ProgramRun run;
    EXPECT_EQ(run.Run(false), 0);
    ASSERT_EQ(run.Boxes().size(), 1u);
    EXPECT_EQ(run.Boxes()[0].caption, u"Fatal Error");
    EXPECT_EQ(testsupport::Utf8(run.Boxes()[0].text),
              testsupport::Utf8(std::u16string(u"Font could not be created: ") + DXGetErrorDescription(D3DERR_NOTAVAILABLE)));
    EXPECT_FALSE(run.GameStarted());
    EXPECT_EQ(host::recording::LiveObjects(), live) << "device objects left behind";
}

} // namespace
