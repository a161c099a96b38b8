// The level of play with everything its Init takes, made once, for the targets that feed a level's files:
// the working folder with the smallest pictures, COM for the sound, the device manager on the recording
// backend and a prop library filled as the game fills it.
#pragma once
#include "FuzzSupport.h"

#include "game/Cursor.h"
#include "host/sound/Com.h"
#include "level/Level.h"
#include "platform/Keyboard.h"
#include "platform/MediaPlayer.h"
#include "render/PropLibrary.h"
#include "render/Texture.h"

namespace fuzzsupport {

struct InitialisedLevel {
    CTexture cursorTexture;
    CCursor cursor;
    CKeyStates keys;
    CPropLibrary props;
    CMediaPlayer music;
    CLevel level;

    InitialisedLevel()
    {
        EnterWorkingFolder(true);
        host::CoInitialize(nullptr);
        CD3DManager& manager = Manager();
        LoadEveryProp(props, manager);
        level.Init(nullptr, &manager, &cursorTexture, &cursor, &keys, &props, &music);
    }
};

} // namespace fuzzsupport
