// The typed markers that the editor places in a level and play turns into flies, hints, the exit and
// quicksave points.
#pragma once
#include <cstdint>

#include "foundation/MathTypes.h"

// The type of a level object, 32 bits in files and in memory. Play skips any other value; the editor keeps
// it and writes it back.
enum LevelObjectType : int32_t {
    LevelObjectStaticFlies = 0, // a fly of kind 0, jitter 0.2, worth 1
    LevelObjectExit = 1,        // the exit position
    LevelObjectHintA = 2,       // the position of hint A
    LevelObjectQuicksave = 3,   // one more quicksave point
    LevelObjectHintB = 4,       // the position of hint B
    LevelObjectHintC = 5,       // the position of hint C
    LevelObjectMovingFlies = 6, // a fly of kind 1, jitter 0.7, worth 5
    LevelObjectFastFlies = 7,   // a fly of kind 2, jitter 1.5, worth 2
};

// The editor's record of one placed object.
struct CLevelObject {
    LevelObjectType m_Type;
    CVector2 m_Position; // world units

    // The position (0, 0); the type is the caller's to set.
    CLevelObject() : m_Position(0.0f, 0.0f) {}
    CLevelObject(LevelObjectType type, const CVector2& position) : m_Type(type), m_Position(position) {}
};
