// One frame of play: the time step, the physics, the play states with their fades, the controls, the
// creature's animation, the picture, the wires, the texts and places, and the present.
#include <cmath>
#include <cstdint>
#include <string>

#include "foundation/Random.h"
#include "game/Cursor.h"
#include "host/core/Clock.h"
#include "level/Level.h"

namespace {

constexpr float kPi = 3.14159265f;

// Keys by their DirectInput codes.
constexpr uint8_t kKeyA = 0x1E;
constexpr uint8_t kKeyD = 0x20;
constexpr uint8_t kKeyW = 0x11;
constexpr uint8_t kKeySpace = 0x39;
constexpr uint8_t kKeyFirstSeason = 0x02; // '1' to '4' are 0x02 to 0x05

constexpr uint32_t kLeapPause = 600; // ms

const char16_t* const kHintAText = u"Use 'A' and 'D' to move left and right, 'W' to leap.";
const char16_t* const kHintBText = u"You can shoot wires with the mouse buttons and 'S'!\n"
                                   u"You can't attach to all kinds of platforms, though.\n"
                                   u"Press space to pull at the wires.";
const char16_t* const kHintCText = u"Collect as many flies as you want.\n\nThat are all the controls: Have fun with Tarvik!";
const char16_t* const kExitText = u"Press space to continue...";
const char16_t* const kQuicksaveText = u"Quicksave!";

std::u16string Decimal(int64_t value)
{
    const std::string narrow = std::to_string(value);
    return std::u16string(narrow.begin(), narrow.end());
}

// "You found N flies ... (P%)": P is found x 100 / total in unsigned arithmetic; a level without flies
// counts as fully collected rather than dividing by its total of 0.
std::u16string CompletionText(int32_t remaining, int32_t total)
{
    const int32_t found = total - remaining;
    const uint32_t percent = total == 0 ? 100u : uint32_t(found) * 100u / uint32_t(total);
    return u"You found " + Decimal(found) + u" flies\n\nout of " + Decimal(total) + u" (" + Decimal(percent)
        + u"%)\n\nPress any key to continue";
}

} // namespace

bool CLevel::CreatureWithin(const CVector2& point, float distance) const
{
    return (point - m_Creature->m_Position.XY()).Length() < distance;
}

void CLevel::RunControls(float dt)
{
    const CKeyStates& keys = *m_KeyStates;
    m_Creature->SetGrip(false);
    CVector2& sum = m_Creature->ContactTangentSum();
    bool& touching = m_Creature->Touching();
    const float surface = m_Creature->SurfaceValue();

    const float angle = sum.Angle();
    const bool onGround = touching && angle > -kPi / 2.0f && angle < kPi / 2.0f;
    if (onGround) {
        m_GroundTimer = 1.0f;
        sum.SetLength(1.0f);
        m_Tilt = (4.0f * m_Tilt + sum.Angle()) / 5.0f;
        m_Creature->ScaleMomentum(1.0f, 0.3f);
        if (keys[kKeyA] == BUTTON_HELD) {
            m_Creature->AddMomentum(sum * surface * 400.0f * -dt);
            m_Creature->SetGrip(true);
            m_Facing = std::fmax(m_Facing - 6.0f * dt, -1.0f);
        }
        if (keys[kKeyD] == BUTTON_HELD) {
            m_Creature->AddMomentum(sum * surface * 400.0f * dt);
            m_Creature->SetGrip(true);
            m_Facing = std::fmin(m_Facing + 6.0f * dt, 1.0f);
        }
        const uint32_t now = host::timeGetTime();
        if (keys[kKeyW] == BUTTON_HELD && m_NextLeapTime < now) {
            CVector2 up = sum;
            up.Perpendicular();
            m_Creature->AddMomentum(up * 50.0f);
            m_NextLeapTime = now + kLeapPause;
        }
    } else {
        m_GroundTimer -= 3.0f * dt;
    }

    if (keys[kKeySpace] == BUTTON_HELD)
        m_PullLength -= 4.0f * dt;
    else
        m_PullLength -= (1.0f - std::pow(0.15f, dt)) * (m_PullLength - 10.0f);
    if (!(m_PullLength > 0.0f))
        m_PullLength = 0.0f;
    for (WireSlot& slot : m_WireSlots)
        if (slot.m_State == WIRE_ATTACHED && slot.m_Rope)
            slot.m_Rope->SetLength(m_PullLength);

    sum = CVector2(0.0f, 0.0f);
    touching = false;
}

void CLevel::HoldAtRespawnPoint()
{
    m_Creature->MoveTo(m_RespawnPoint);
    m_Creature->SetMomentum(CVector3(0.0f, 0.0f, 0.0f));
}

void CLevel::AnimateCreature(float dt)
{
    const CVector3 momentum = m_Creature->m_Momentum;
    if (m_GroundTimer >= 0.0f) {
        m_AnimatedMesh.SetAnimation("TarvikWalking.dat");
        const float speed = Vector3Length(momentum);
        // Paced by the creature's speed, not by the time step. At rest the frame stands, but it is still
        // copied, so that the mesh holds a frame before it is first drawn.
        m_AnimatedMesh.Update(speed > 5.0f ? speed * 0.0005f : 0.0f);
    } else {
        m_AnimatedMesh.SetAnimation("TarvikHanging.dat");
        m_AnimatedMesh.Update(dt);
        const float v = std::atan(momentum.x) / (kPi / 2.0f);
        const float t = v >= 0.0f ? std::pow(v, 40.0f) : -std::pow(-v, 40.0f);
        m_Facing = 0.95f * m_Facing + t * 0.25f * kPi * 0.05f;
        m_Tilt = 0.95f * m_Tilt + t * 0.25f * kPi * 0.05f;
    }
}

void CLevel::ShowTextsAndPlaces(float dt)
{
    if (m_PlayState == PlayStatePlaying) {
        DrawPlayText(Decimal(m_FliesRemaining).c_str(), PlayTextPlace::FlyCount);
        if (CreatureWithin(m_HintA, 30.0f))
            DrawPlayText(kHintAText, PlayTextPlace::HintA);
        if (CreatureWithin(m_HintB, 25.0f))
            DrawPlayText(kHintBText, PlayTextPlace::Tall);
        if (CreatureWithin(m_HintC, 25.0f))
            DrawPlayText(kHintCText, PlayTextPlace::Tall);
        if (CreatureWithin(m_Exit, 25.0f)) {
            DrawPlayText(kExitText, PlayTextPlace::Short);
            if ((*m_KeyStates)[kKeySpace] != BUTTON_UP)
                m_PlayState = PlayStateComplete;
        }
        for (uint32_t i = 0; i < m_Quicksaves.Count(); ++i) {
            const CVector2 q = m_Quicksaves[i];
            if (!CreatureWithin(q, 15.0f))
                continue;
            if ((m_RespawnPoint - q).Length() > 15.0f)
                m_QuicksaveTimer = 12.0f;
            m_RespawnPoint = q;
            m_QuicksaveTimer -= dt;
            if (m_QuicksaveTimer > 0.0f)
                DrawPlayText(kQuicksaveText, PlayTextPlace::Short);
        }
    } else if (m_PlayState == PlayStateComplete) {
        DrawPlayText(CompletionText(m_FliesRemaining, m_FliesTotal).c_str(), PlayTextPlace::Tall);
    }
}

int32_t CLevel::Frame()
{
    // 1. The time step: one and a half times real time, at most 0.15 s of game time per frame.
    const float seconds = m_Timer.GetSeconds();
    float dt = (seconds <= 0.1f ? seconds : 0.1f) * 1.5f;
    m_Timer.Start();

    m_WindPlayer.LoopIfEnded();
    if (m_Season == 2)
        m_Gust->SetForce(RandomFloat(24.0f, 34.0f), 0.0f);
    // Dying and the fade-in after it run at a fifth of the speed.
    if (m_PlayState < 0)
        dt /= 5.0f;
    if (dt > 0.0f)
        m_World.Step(dt);
    m_Camera = m_Creature->m_Position.XY();

    switch (m_PlayState) {
    case PlayStatePlaying:
        RunControls(dt);
        break;
    case PlayStateDying:
        m_Fade += 2000.0f * dt;
        if (m_Fade > 1000.0f) {
            HoldAtRespawnPoint();
            m_PlayState = PlayStateRespawning;
        }
        break;
    case PlayStateRespawning:
    case PlayStateFadingIn:
        m_Fade -= 2400.0f * dt;
        HoldAtRespawnPoint();
        if (m_Fade < 0.0f)
            m_PlayState = PlayStatePlaying;
        break;
    case PlayStateComplete:
        m_Fade += 2000.0f * dt;
        if (m_Fade > 1000.0f && m_KeyStates->AnyHeld()) {
            if (!NextLevel())
                return kFrameNoFurtherLevel;
            // The next level is loaded and fading in; this frame goes on with it.
        }
        break;
    default:
        break;
    }

    AnimateCreature(dt);

    // The picture up to the heads-up display.
    BeginPlayScene();
    DrawBackdrop();
    SetLevelCamera();
    for (uint8_t season = 0; season < 4; ++season)
        if ((*m_KeyStates)[uint8_t(kKeyFirstSeason + season)] == BUTTON_HELD)
            SetScheme(season);
    DrawLevelMeshes();
    DrawCreature();
    DrawWires();
    DrawFlies(dt);
    DrawBlur();
    DrawHud();

    // The aim: from the screen centre to the cursor, y up.
    const CVector2 mouse = m_Cursor->GetPosition();
    CVector2 aim(mouse.x - 512.0f, -(mouse.y - 384.0f));
    aim.SetLength(1.0f);
    m_Aim = aim;

    UpdateWire(0, *m_Cursor->LeftButton());
    UpdateWire(1, *m_Cursor->RightButton());

    ShowTextsAndPlaces(dt);

    host::IDirect3DDevice9* device = m_D3D->GetDevice();
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
    return kFrameNormal;
}
