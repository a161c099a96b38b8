#include "LevelScripts.h"

// Written with tools/level_script_search.py over tools/LevelTrace.cpp, run in the optimised build and in the
// sanitizer build (whose arithmetic differs in the last bits, so that a run can take another turn at a
// contact): every script finishes its level in both. A change to play, the physics or a level's layout
// needs the scripts recorded anew:
//
//   cmake --build build --target level_trace && cmake --build build-sanitize --target level_trace
//   tests/e2e/tools/level_script_search.py build/tests/e2e/level_trace,build-sanitize/tests/e2e/level_trace
//       01_Meadow.lvl --prefix "8:M-33,15 10:B0 30:K57 50:b0 52:k57" --walk-start 60
//
// with the prefix (the wire at the start) and the frame where the walk begins as the comment of each level
// gives them: the search adds the leaps and the Space at the exit.
const LevelScript kLevelScripts[] = {
    // Pulls itself to the left wall along a wire, then walks right with one leap onto the step.
    { "01_Meadow.lvl", "8:M-33,15 10:B0 30:K57 50:b0 52:k57 60:K32 91:K17 94:k17 228:K57 268:k57" },
    // Pulls itself to the left wall along a wire, then walks right, leaping over the thorn bed, the smooth
    // pillar, the pit and the mushroom.
    { "02_Orchard.lvl", "8:M-27,37 10:B0 30:K57 50:b0 52:k57 60:K32 90:K17 93:k17 125:K17 128:k17 161:K17 164:k17 "
                        "195:K17 198:k17 230:K57 234:k57" },
    // Pulls itself to the left wall along a wire against the gusts, then walks right, with one leap over
    // the trench.
    { "03_Windy.lvl", "8:M-27,37 10:B0 30:K57 50:b0 52:k57 60:K32 191:K17 194:k17 233:K57 237:k57" },
    // Walks to the end of the ledge, swings out along a wire from the ceiling onto the first floe, then
    // walks over the floes with a leap over the first gap.
    { "04_Frost.lvl", "0:K32 20:k32 24:M74,12 26:B0 40:K57 55:b0 55:k57 76:K32 88:K17 91:k17 337:K57 377:k57" },
};
const int kLevelScriptCount = int(sizeof(kLevelScripts) / sizeof(kLevelScripts[0]));
