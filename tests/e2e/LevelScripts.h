// The recorded input that finishes each default level, played from the frame in which play of the level
// begins (chosen in the main menu's level choice), at a fixed frame time on the test clock.
#pragma once
#include <cstdint>
#include <string>

inline constexpr uint32_t kLevelFrameMilliseconds = 50;

struct LevelScript {
    const char* level;
    const char* inputs;
};

extern const LevelScript kLevelScripts[];
extern const int kLevelScriptCount;

// The script of the level with that file name, or null.
inline const LevelScript* ScriptForLevel(const std::string& level)
{
    for (int i = 0; i < kLevelScriptCount; ++i)
        if (level == kLevelScripts[i].level)
            return &kLevelScripts[i];
    return nullptr;
}
