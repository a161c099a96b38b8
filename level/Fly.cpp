// A fly's movement, and the level's pass that moves, catches and draws every fly.
#include "level/Fly.h"

#include <cmath>

#include "foundation/Random.h"
#include "level/Level.h"

CFly::CFly()
    : m_Position(0.0f, 0.0f)
    , m_Home(0.0f, 0.0f)
    , m_Velocity(0.0f, 0.0f)
    , m_Jitter(0.0f)
    , m_Kind(FLY_STATIC)
    , m_Active(false)
{
}

void CFly::Update(float dt)
{
    // The order of the random draws is part of the behaviour: runs repeat with the same seed.
    if (RandomInt(10) == 0) {
        m_Velocity.x += RandomFloat(-6.0f, 6.0f) * m_Jitter;
        m_Velocity.y += RandomFloat(-6.0f, 6.0f) * m_Jitter;
    }
    if (RandomInt(50) == 0) {
        m_Velocity.x += RandomFloat(-12.0f, 12.0f) * m_Jitter;
        m_Velocity.y += RandomFloat(-12.0f, 12.0f) * m_Jitter;
    }
    m_Position += m_Velocity * dt;
    m_Velocity -= (m_Position - m_Home) * 0.3f;
    m_Velocity *= std::pow(0.4f, dt);
}

float CFly::JitterOf(FlyKind kind)
{
    switch (kind) {
    case FLY_STATIC:
        return 0.2f;
    case FLY_MOVING:
        return 0.7f;
    case FLY_FAST:
        return 1.5f;
    }
    return 0.0f;
}

int32_t CFly::WorthOf(FlyKind kind)
{
    switch (kind) {
    case FLY_STATIC:
        return 1;
    case FLY_MOVING:
        return 5;
    case FLY_FAST:
        return 2;
    }
    return 0;
}

float CFly::HalfSizeOf(FlyKind kind)
{
    switch (kind) {
    case FLY_STATIC:
        return 4.0f;
    case FLY_MOVING:
        return 5.0f;
    case FLY_FAST:
        return 3.0f;
    }
    return 0.0f;
}

void CLevel::MoveAndDrawFlies(float dt)
{
    const CVector2 creature = m_Creature->m_Position.XY();
    for (uint32_t i = 0; i < m_Flies.Count(); ++i) {
        CFly& fly = m_Flies[i];
        if (!fly.m_Active)
            continue;
        CVector2 toCreature = creature - fly.m_Position;
        const float dist = toCreature.Length();
        toCreature.SetLength(1.0f);
        // The pull and push are left out for a fly that is caught in this very pass anyway, which keeps a
        // distance of 0 out of the division.
        const bool caught = dist < kFlyCatchDistance;
        switch (fly.m_Kind) {
        case FLY_STATIC:
            if (!caught)
                fly.m_Velocity += (toCreature / (0.2f * dist)) * 2.0f;
            break;
        case FLY_MOVING:
            if (!caught)
                fly.m_Velocity -= (toCreature / (0.2f * dist)) * 2.0f;
            fly.Update(dt);
            break;
        case FLY_FAST:
            fly.Update(dt);
            break;
        }
        fly.Update(dt);
        if (caught) {
            fly.m_Active = false;
            m_FliesRemaining -= CFly::WorthOf(fly.m_Kind);
            m_FlySound.PlayFromStart();
            continue;
        }
        const CVector2 p = fly.m_Position;
        const float h = CFly::HalfSizeOf(fly.m_Kind);
        TexturedVertex* v = m_TexturedBatch.Reserve(3);
        v[0] = TexturedVertex(p.x, p.y + h, 0.0f, 0.5f, -0.5f);
        v[1] = TexturedVertex(p.x - h, p.y - h, 0.0f, -0.5f, 1.5f);
        v[2] = TexturedVertex(p.x + h, p.y - h, 0.0f, 1.5f, 1.5f);
    }
    m_TexturedBatch.Flush();
}
