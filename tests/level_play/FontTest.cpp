// The font of play on a system that has no font: Init stops with a message naming it.
#include "LevelFixture.h"

using namespace levelfixture;

namespace {

class LevelFontTest : public LevelTest {};

TEST_F(LevelFontTest, AFontThatCannotBeCreatedStopsInit)
{
    // A font configuration without a single font, read when the first font is asked for.
    WriteText("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
    setenv("FONTCONFIG_FILE", (std::filesystem::current_path() / "fonts.conf").c_str(), 1);
    WriteList("a.lvl\r\n[end]\r\n");
    CLevel level;
    const std::u16string text = testsupport::ThrownText([&] { InitLevel(level); });
    EXPECT_EQ(text.rfind(u"Font could not be created: ", 0), 0u) << testsupport::Utf8(text);
    EXPECT_EQ(level.m_Font, nullptr);
    level.ReleaseResources();
}

} // namespace
