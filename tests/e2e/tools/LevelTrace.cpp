// A tool for writing the level scripts of the end-to-end tests: plays one level from the main menu with
// recorded input, exactly as the test does but on the recording backend without a display, and prints
// what happened in every frame of play. A search over inputs (level_script_search.py) drives it.
//
//   level_trace <level file name> <input file> [frame milliseconds]
//
// Output, one line per frame of play: frame x y play-state health wire0 wire1 flies exit-distance, then
// "RESULT next <frame>" when the next level was loaded or the end picture shown, or "RESULT none".
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "E2ESupport.h"
#include "LevelScripts.h"

using namespace e2e;

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: level_trace <level> <inputs> [frame ms]\n");
        return 2;
    }
    const std::string levelName = argv[1];
    std::ifstream in(argv[2]);
    std::stringstream text;
    text << in.rdbuf();
    const uint32_t frameMs = argc > 3 ? uint32_t(std::atoi(argv[3])) : kLevelFrameMilliseconds;

    GameFolderCopy folder(false);
    const std::u16string level(levelName.begin(), levelName.end());
    Script script(frameMs);
    PlayLevelFromMenu(script, level);
    int finished = -1;
    PlayInputs(
        script, ParseInputs(text.str()),
        [&](Turn& t) { return finished >= 0; },
        [&](Turn& t, int frame) {
            CLevel& l = t.game.GetLevel();
            const char16_t* name = l.m_LevelName;
            if (t.game.GetScreenState() == ScreenEndPicture || !name || std::u16string(name) != level) {
                finished = frame;
                return;
            }
            const CVector3 p = l.m_Creature ? l.m_Creature->m_Position : CVector3();
            const float exit = std::hypot(l.m_Exit.x - p.x, l.m_Exit.y - p.y);
            std::printf("%d %.3f %.3f %d %d %d %d %d %.2f\n", frame, p.x, p.y, int(l.m_PlayState), l.m_Health,
                        int(l.m_WireSlots[0].m_State), int(l.m_WireSlots[1].m_State), l.m_FliesRemaining, exit);
        });
    ProgramRun run;
    run.game = &script;
    run.Run(false);
    for (const auto& box : run.Boxes())
        std::printf("BOX %s\n", testsupport::Utf8(box.text).c_str());
    if (finished >= 0)
        std::printf("RESULT next %d\n", finished);
    else
        std::printf("RESULT none\n");
    return 0;
}
