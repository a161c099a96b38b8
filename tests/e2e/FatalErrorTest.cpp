// Failures that end the program: each shows its text in the "Fatal Error" box, over the game window when
// there is one, and the program still returns 0.
#include "E2ESupport.h"

#include <filesystem>
#include <algorithm>
#include <fstream>

#include "host/window/DirectInput.h"

namespace fs = std::filesystem;
using namespace e2e;

namespace {

void ExpectFatalError(const ProgramRun& run, const std::u16string& text)
{
    ASSERT_EQ(run.Boxes().size(), 1u);
    EXPECT_EQ(run.Boxes()[0].caption, u"Fatal Error");
    EXPECT_EQ(run.Boxes()[0].type, 0u);
    EXPECT_EQ(testsupport::Utf8(run.Boxes()[0].text), testsupport::Utf8(text));
}

TEST(FatalError, MissingDataFolderEndsAtTheIntroArchiveInBothConfigurations)
{
    for (bool flag : { false, true }) {
        DisplayFolder folder;
        fs::remove_all("data");
        ProgramRun run;
        EXPECT_EQ(run.Run(flag), 0);
        ExpectFatalError(run, u"CFileArchive could not find file \"data\\Opening.arch\"");
        EXPECT_NE(run.Boxes()[0].owner, nullptr) << "shown over the game window";
        EXPECT_FALSE(run.GameStarted());
    }
}

TEST(FatalError, NoPropFilesIsADataFolderError)
{
    DisplayFolder folder;
    for (const auto& entry : fs::directory_iterator("data"))
        if (entry.path().extension() == ".tarvikprop")
            fs::remove(entry.path());
    ProgramRun run;
    EXPECT_EQ(run.Run(false), 0);
    ExpectFatalError(run, u"data folder error");
    EXPECT_FALSE(run.GameStarted());
}

TEST(FatalError, DamagedFirstLevelEndsWhenPlayStarts)
{
    DisplayFolder folder;
    const auto levels = ListedLevelNames();
    ASSERT_FALSE(levels.empty());
    const fs::path first = fs::path("levels") / levels[0];
    fs::resize_file(first, fs::file_size(first) / 2);

    Script script;
    // A key held on the start picture starts the first level of the list.
    script.Wait(2).Hold(host::DIK_SPACE, 3).Wait(5);
    ProgramRun run;
    run.game = &script;
    EXPECT_EQ(run.Run(false), 0);
    EXPECT_TRUE(run.GameStarted());
    ExpectFatalError(run, u"File problem");
}

TEST(FatalError, MissingPropOfALevel)
{
    DisplayFolder folder;
    const auto levels = ListedLevelNames();
    ASSERT_FALSE(levels.empty());
    // One prop file goes: the first level names a prop that is no longer there.
    std::vector<fs::path> props;
    for (const auto& entry : fs::directory_iterator("data"))
        if (entry.path().extension() == ".tarvikprop")
            props.push_back(entry.path());
    ASSERT_GE(props.size(), 2u);
    std::sort(props.begin(), props.end());
    // A prop that the first level names: level files keep names as UTF-16 units.
    const auto bytes = testsupport::ReadFileBytes((fs::path("levels") / levels[0]).string());
    const std::string text(bytes.begin(), bytes.end());
    fs::path named;
    for (const auto& p : props) {
        std::string wide;
        for (char c : p.filename().string())
            wide += std::string { c, '\0' };
        if (text.find(wide) != std::string::npos)
            named = p;
    }
    ASSERT_FALSE(named.empty()) << "the first level names no prop";
    fs::remove(named);

    Script script;
    script.Wait(2).Hold(host::DIK_SPACE, 3).Wait(5);
    ProgramRun run;
    run.game = &script;
    EXPECT_EQ(run.Run(false), 0);
    ExpectFatalError(run, u"File problem");
}

TEST(FatalError, MissingLevelList)
{
    DisplayFolder folder;
    fs::remove("levels/list");
    ProgramRun run;
    EXPECT_EQ(run.Run(false), 0);
    ExpectFatalError(run, u"File problem");
}

TEST(FatalError, ShaderThatDoesNotCompileShowsItsMessagesFirst)
{
    DisplayFolder folder;
    {
        std::ofstream out("BlurShader.txt", std::ios::binary | std::ios::trunc);
        out << "float4 PixelShader1( : COLOR0 { return oops; }\n";
    }
    ProgramRun run;
    EXPECT_EQ(run.Run(false), 0);
    ASSERT_EQ(run.Boxes().size(), 2u);
    // The compiler's messages in a box of their own, then the same messages end the program.
    EXPECT_FALSE(run.Boxes()[0].text.empty());
    EXPECT_NE(run.Boxes()[0].caption, u"Fatal Error");
    EXPECT_EQ(run.Boxes()[1].caption, u"Fatal Error");
    const std::string fatal = testsupport::Utf8(run.Boxes()[1].text);
    EXPECT_EQ(fatal.rfind("Shader could not be created from file \"BlurShader.txt\"", 0), 0u) << fatal;
    EXPECT_NE(fatal.find(testsupport::Utf8(run.Boxes()[0].text)), std::string::npos);
    EXPECT_FALSE(run.GameStarted());
}

} // namespace
