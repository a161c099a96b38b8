// The player's creature: one dynamic body with a sixteen-sided hull whose collision hooks sort every
// contact by the surface kind of the level body touched. Ordinary ground is gathered for walking and
// leaping, hurting surfaces throw the creature off and cost health, death and drop surfaces kill.
#pragma once
#include <cstdint>

#include "foundation/MathTypes.h"
#include "physics/Body.h"

class CLevel;

// The surface kind of a body as the play rules see it: the kind of a level body, -1 for any other body
// (the creature itself, a wire projectile), which counts as ordinary ground.
MaterialKind SurfaceKindOf(const CBody* body);

// Surface kinds of level bodies.
constexpr MaterialKind kSurfaceNormal = 0;
constexpr MaterialKind kSurfaceSmooth = 1;
constexpr MaterialKind kSurfaceSlick = 2;
constexpr MaterialKind kSurfaceHurt = 3;
constexpr MaterialKind kSurfaceDeath = 4;
constexpr MaterialKind kSurfaceDrop = 5;

// After a hurt, the next one counts only this many milliseconds later.
constexpr uint32_t kHurtPause = 2000;

class CCreature : public CBody {
public:
    static constexpr float kRadius = 1.3f;
    static constexpr float kMass = 2.5f;
    static constexpr uint32_t kHullPoints = 16;

    // Builds the hull (one vertex shape and one edge shape of 16 elements each); the level receives Hurt
    // and Die and is not owned.
    explicit CCreature(CLevel* level);

    // Grippy material (factor 1, threshold 0) while the player walks; slippery (0.25, 10) otherwise.
    void SetGrip(bool grip);

    // What the hooks gathered since the frame last cleared it.
    CVector2& ContactTangentSum() { return m_ContactTangentSum; }
    float& SurfaceValue() { return m_SurfaceValue; }
    bool& Touching() { return m_Touching; }

    bool ShouldCollide(CBody* other) override;
    bool OnCollision(bool second, CBody* other, Contact* contact) override;

    PhysicsMaterial m_Material;    // the body's material points here
    CVector2 m_ContactTangentSum;  // sum of the directions of the accepted ordinary contacts
    float m_SurfaceValue;          // friction factor of the ordinary body touched last
    CLevel* m_Level;               // not owned
    bool m_Touching;               // an ordinary contact was accepted
};
