// The flies a level is strewn with: each hovers about its home on a spring, wanders by random kicks, and
// is caught when the creature comes close.
#pragma once
#include <cstdint>

#include "foundation/MathTypes.h"

// The kind of a fly, 32 bits.
enum FlyKind : int32_t {
    FLY_STATIC = 0, // drifts toward the creature; worth 1
    FLY_MOVING = 1, // flees from the creature; worth 5
    FLY_FAST = 2,   // wanders fast; worth 2
};

// The distance below which the creature catches a fly.
constexpr float kFlyCatchDistance = 3.0f;

// Held by value in the level's list, which moves its elements as raw bytes: plain values only.
class CFly {
public:
    CFly();

    // One movement step: random kicks, move, spring toward home, damping.
    void Update(float dt);

    // Kicks scale, worth and drawn half-size of a kind (0 for a kind that does not exist).
    static float JitterOf(FlyKind kind);
    static int32_t WorthOf(FlyKind kind);
    static float HalfSizeOf(FlyKind kind);

    CVector2 m_Position; // world units, y up
    CVector2 m_Home;     // where the level put it
    CVector2 m_Velocity; // units per second
    float m_Jitter;
    FlyKind m_Kind;
    bool m_Active;       // until caught
};
