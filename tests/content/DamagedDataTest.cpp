// Every default data file, damaged: cut at each length (a stride for the big ones) and changed one byte at a
// time through a sweep of positions, then read through the game's own loader. Each damaged file either
// loads or ends in the game's thrown message; none may crash, hang, leak device objects or throw anything
// else. The sanitizer build runs the same sweep.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "editor/LevelEditor.h"
#include "game/Opening.h"
#include "level_play/LevelFixture.h"
#include "render/AnimatedMesh.h"

namespace {

namespace fs = std::filesystem;
using levelfixture::LevelTest;

struct Damage {
    std::string what;
    std::vector<uint8_t> bytes;
};

// Cuts at every length below `cutBudget` steps (a stride above), and single-byte changes at up to
// `changeBudget` positions spread over the file, each position taking the next value of a small table
// (all bits flipped, the lowest flipped, zero, the largest signed byte, the sign bit).
std::vector<Damage> DamagedCopies(const std::vector<uint8_t>& bytes, size_t cutBudget, size_t changeBudget)
{
    std::vector<Damage> out;
    const size_t n = bytes.size();
    const size_t cutStride = std::max<size_t>(1, (n + cutBudget - 1) / cutBudget);
    for (size_t length = 0; length < n; length += cutStride)
        out.push_back({ "cut at " + std::to_string(length), std::vector<uint8_t>(bytes.begin(), bytes.begin() + length) });
    const size_t changeStride = std::max<size_t>(1, (n + changeBudget - 1) / changeBudget);
    size_t k = 0;
    for (size_t at = 0; at < n; at += changeStride, ++k) {
        std::vector<uint8_t> changed = bytes;
        switch (k % 5) {
        case 0: changed[at] ^= 0xFF; break;
        case 1: changed[at] ^= 0x01; break;
        case 2: changed[at] = 0x00; break;
        case 3: changed[at] = 0x7F; break;
        default: changed[at] = 0x80; break;
        }
        if (changed[at] == bytes[at])
            changed[at] ^= 0x55;
        out.push_back({ "byte " + std::to_string(at) + " changed", std::move(changed) });
    }
    return out;
}

std::vector<std::string> FilesIn(const std::string& folder, std::initializer_list<const char*> extensions)
{
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string ext = entry.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        for (const char* wanted : extensions)
            if (ext == wanted)
                files.push_back(entry.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Runs the load; a thrown wide string must carry a message.
void LoadsOrThrowsMessage(const std::string& what, const std::function<void()>& load)
{
    SCOPED_TRACE(what);
    try {
        load();
    } catch (const std::u16string& text) {
        EXPECT_FALSE(text.empty());
    } catch (...) {
        ADD_FAILURE() << "threw something other than the game's message";
    }
}

// The game's pictures, each replaced by a tiny one of its kind: the tests of levels and the list load the
// season's pictures with every level, and the pictures themselves have a test of their own.
void UseTinyPictures()
{
    for (const std::string& name : FilesIn("data", { ".png", ".jpg", ".tga", ".bmp" })) {
        std::string kind = fs::path(name).extension().string().substr(1);
        std::transform(kind.begin(), kind.end(), kind.begin(), ::tolower);
        testsupport::WriteFileBytes("data/" + name, levelfixture::ImageBytes(kind));
    }
}

class DamagedDataTest : public LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        levelfixture::CopyWorkingFolder(TARVIK_GAME_DIR);
        if (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()).rfind("Level", 0) == 0)
            UseTinyPictures();
        // The prop library as the game fills it.
        for (const std::string& name : FilesIn("data", { ".tarvikprop" }))
            m_Props->GetMesh(&m_Manager, fs::path(name).u16string().c_str());
        m_Props->CreateResources(&m_Manager);
    }
    void TearDown() override
    {
        m_Props->Release();
        LevelTest::TearDown();
    }
};

TEST_F(DamagedDataTest, LevelFilesThroughPlayAndTheEditor)
{
    CLevel level;
    InitLevel(level);
    auto editor = std::make_unique<CLevelEditor>();
    editor->Init(nullptr, &m_Manager, &m_CursorTexture, nullptr, nullptr, m_Props.get());
    const std::vector<std::string> levels = FilesIn("levels", { ".lvl" });
    ASSERT_FALSE(levels.empty());
    for (const std::string& name : levels) {
        for (const Damage& damage : DamagedCopies(testsupport::ReadFileBytes("levels/" + name), 4096, 160)) {
            levelfixture::WriteLevelFileBytes("damaged.lvl", damage.bytes);
            LoadsOrThrowsMessage(name + " " + damage.what + " in play", [&] { level.LoadLevel(u"damaged.lvl"); });
            LoadsOrThrowsMessage(name + " " + damage.what + " in the editor", [&] {
                editor->SetLevelFileName(u"damaged.lvl");
                editor->LoadLevel();
            });
        }
    }
    editor->Release();
}

TEST_F(DamagedDataTest, LevelListWalkedAsTheGameWalksIt)
{
    const std::vector<uint8_t> list = testsupport::ReadFileBytes("levels/list");
    ASSERT_FALSE(list.empty());
    for (const Damage& damage : DamagedCopies(list, 4096, 128)) {
        testsupport::WriteFileBytes("levels/list", damage.bytes);
        CLevel level;
        LoadsOrThrowsMessage(damage.what, [&] {
            InitLevel(level);
            // The first two levels the list names, as the start picture and a finished level load them.
            for (int i = 0; i < 2 && level.NextLevel(); ++i) {
            }
        });
    }
}

TEST_F(DamagedDataTest, PropFilesThroughTheLibrary)
{
    // One library for all, as the game loads the whole prop folder into one before it builds the pool.
    CPropLibrary library;
    int serial = 0;
    for (const std::string& name : FilesIn("data", { ".tarvikprop" })) {
        for (const Damage& damage : DamagedCopies(testsupport::ReadFileBytes("data/" + name), 300, 300)) {
            const std::string copy = "damaged" + std::to_string(serial++) + ".tarvikprop";
            testsupport::WriteFileBytes("data/" + copy, damage.bytes);
            LoadsOrThrowsMessage(name + " " + damage.what,
                                 [&] { library.GetMesh(&m_Manager, fs::path(copy).u16string().c_str()); });
            fs::remove("data/" + copy);
        }
    }
    library.CreateResources(&m_Manager);
    library.Release();
}

TEST_F(DamagedDataTest, AnimationFile)
{
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes("data/Tarvik.ani");
    ASSERT_FALSE(bytes.empty());
    for (const Damage& damage : DamagedCopies(bytes, 300, 300)) {
        testsupport::WriteFileBytes("data/Tarvik.ani", damage.bytes);
        CAnimatedMesh mesh;
        LoadsOrThrowsMessage(damage.what, [&] {
            mesh.Load(&m_Manager);
            mesh.SetAnimation("TarvikWalking.dat");
            mesh.Update(0.5f);
        });
    }
}

TEST_F(DamagedDataTest, IntroArchive)
{
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes("data/Opening.arch");
    ASSERT_FALSE(bytes.empty());
    for (const Damage& damage : DamagedCopies(bytes, 200, 200)) {
        testsupport::WriteFileBytes("data/Opening.arch", damage.bytes);
        COpening opening(&m_Manager);
        LoadsOrThrowsMessage(damage.what, [&] { opening.Init("data/Opening.arch", 1.0f, 0.5f, 0.5f, 0.5f); });
    }
}

TEST_F(DamagedDataTest, PicturesAsTextures)
{
    const std::vector<std::string> pictures = FilesIn("data", { ".png", ".jpg", ".tga", ".bmp" });
    ASSERT_FALSE(pictures.empty());
    for (const std::string& name : pictures) {
        for (const Damage& damage : DamagedCopies(testsupport::ReadFileBytes("data/" + name), 10, 10)) {
            testsupport::WriteFileBytes("data/damaged" + fs::path(name).extension().string(), damage.bytes);
            CTexture texture;
            const std::u16string path = u"data/damaged" + fs::path(name).extension().u16string();
            LoadsOrThrowsMessage(name + " " + damage.what, [&] { texture.Load(Device(), path.c_str(), 0); });
        }
    }
}

TEST_F(DamagedDataTest, SoundsThroughTheMediaPlayer)
{
    const std::vector<std::string> sounds = FilesIn("data", { ".wav", ".mp3" });
    ASSERT_FALSE(sounds.empty());
    // Holds the sound output open over the whole sweep, as the game's music does.
    CMediaPlayer keeper;
    keeper.Load(fs::path("data/" + sounds.front()).u16string().c_str());
    for (const std::string& name : sounds) {
        for (const Damage& damage : DamagedCopies(testsupport::ReadFileBytes("data/" + name), 8, 8)) {
            const std::string copy = "data/damaged" + fs::path(name).extension().string();
            testsupport::WriteFileBytes(copy, damage.bytes);
            CMediaPlayer player;
            LoadsOrThrowsMessage(name + " " + damage.what, [&] {
                player.Load(fs::path(copy).u16string().c_str());
                player.PlayFromStart();
                player.LoopIfEnded();
            });
            player.Close();
        }
    }
}

} // namespace
