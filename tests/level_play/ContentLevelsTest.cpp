// The game's default data: every level of its list loads and is set up.
#include "LevelFixture.h"

using namespace levelfixture;

namespace {

class ContentLevelsTest : public LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        // Runs after the base SetUp, which enters the temporary folder and writes the small files
        // this copy overwrites.
        CopyWorkingFolder(TARVIK_GAME_DIR);
    }
};

TEST_F(ContentLevelsTest, EveryListedLevelLoadsWithItsShapesAsBodies)
{
    CLevel level;
    InitLevel(level);
    // An empty list would skip the loop and pass as 0 == 0.
    ASSERT_GT(level.m_LevelList.Count(), 0u);
    uint32_t loaded = 0;
    while (level.NextLevel()) {
        ++loaded;
        SCOPED_TRACE(testsupport::Utf8(level.m_LevelName));
        EXPECT_EQ(level.m_World.GetStaticBodies().Count(), level.m_Shapes.Count());
        EXPECT_EQ(level.m_World.GetDynamicBodies().Count(), 1u);
        EXPECT_GT(level.m_ChunkQueue.GetRenderables().Count(), 0u);
        EXPECT_LE(level.m_Season, 3);
        EXPECT_LT(level.m_Exit.x, 1e14f) << "every level has an exit";
    }
    // Catches a walk that ended before the list did.
    EXPECT_EQ(loaded, level.m_LevelList.Count());
}

} // namespace
