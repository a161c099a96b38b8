// What a CLevel borrows from the game (the cursor and its texture, the mouse, the key states, the prop
// library and the music player), kept together so that they outlive the level.
#pragma once
#include "level/Level.h"
#include "platform/Keyboard.h"
#include "platform/MediaPlayer.h"
#include "platform/Mouse.h"
#include "render/PropLibrary.h"
#include "render/Texture.h"
#include "PlacedCursor.h"

namespace testsupport {

struct LevelLends {
    CTexture cursorTexture;
    PlacedCursor cursor;
    MouseState mouse {};
    CKeyStates keys;
    CPropLibrary props;
    CMediaPlayer music;

    void InitLevel(CLevel& level, CD3DManager* manager)
    {
        level.Init(nullptr, manager, &cursorTexture, &cursor, &keys, &props, &music);
    }
};

} // namespace testsupport
