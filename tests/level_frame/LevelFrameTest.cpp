// Frames of play on the recording backend with the test clock and scripted keys and mouse buttons: each
// test a short scenario on a small level.
#include "PlayFixture.h"

#include <algorithm>

#include "host/sound/AudioMixer.h"
#include "host/sound/Com.h"
#include "render/RenderTestSupport.h"
#include "TestSupport.h"

using namespace playtest;

namespace {

namespace rec = host::recording;

// No sound card is needed: SDL's dummy audio driver stands in where none is set.
const bool kDummyAudio = (setenv("SDL_AUDIODRIVER", "dummy", 0), true);

// Base of the play tests. SetUp moves into a temporary folder and writes the level data there,
// Start writes the levels and brings the first one to the playing state, and the test then drives
// frames through Rig and reads the results from Level or from the recorder's log. Time moves only
// through the fake clock, so durations are exact. The rig exists only after Start, or after a test
// makes it itself, so Level and Rig must not be called before that.
class LevelFrameTest : public rendertest::RenderTest {
protected:
    void SetUp() override
    {
        // The constant is true whatever setenv returns. What matters is its initialiser, which has
        // set the audio driver before any test runs; a driver already set in the environment is
        // kept.
        ASSERT_TRUE(kDummyAudio);
        host::CoInitialize(nullptr);
        m_OldPath = std::filesystem::current_path();
        // The level data and level files are written with relative names, so the folder must be
        // changed before WriteLevelData.
        std::filesystem::current_path(m_Dir.Path());
        WriteLevelData();
        RenderTest::SetUp();
        // A fixed seed makes the random kicks of the flies the same on each run.
        SeedRandom(7);
    }
    void TearDown() override
    {
        // The rig holds pointers to the manager and the clock, so it goes first, before the base
        // class tears down the rendering and before CoUninitialize balances the call in SetUp.
        m_Rig.reset();
        RenderTest::TearDown();
        // The process must leave the temporary folder before m_Dir is destroyed along with the
        // fixture.
        std::filesystem::current_path(m_OldPath);
        host::CoUninitialize();
    }

    // Writes the levels, lists them in this order, loads the first and plays until it has faded in.
    void Start(const std::vector<std::pair<std::string, LevelSpec>>& levels)
    {
        // The list must hold at least one level, since front is taken below without a check.
        std::vector<std::string> names;
        for (const auto& [name, spec] : levels) {
            WriteLevel(name, spec);
            names.push_back(name);
        }
        WriteLevelList(names);
        // Each char is widened on its own, which is right for plain ASCII names such as "a.lvl".
        const std::u16string first(names.front().begin(), names.front().end());
        // Loading reports errors by throwing a WideString, which the test framework could not
        // print. It is turned into a failure with readable text; FAIL leaves Start only, so the
        // calling test goes on.
        try {
            m_Rig = std::make_unique<PlayRig>(&m_Manager, &m_Clock);
            Level().LoadLevel(first.c_str());
        } catch (const WideString& text) {
            FAIL() << "thrown: " << testsupport::Utf8(text);
        }
        // Run stops early once the condition holds, so 2000 ms is a limit and not a fixed wait.
        // The assertion after it tells a finished fade from a limit reached.
        m_Rig->Run(2000, 16, [this] { return Level().m_PlayState == PlayStatePlaying; });
        ASSERT_EQ(Level().m_PlayState, PlayStatePlaying);
    }
    void Start(const LevelSpec& spec) { Start({ { "a.lvl", spec } }); }

    CLevel& Level() { return m_Rig->Level(); }
    PlayRig& Rig() { return *m_Rig; }

    // The texts drawn in colour (not the shadows) since the log was last forgotten.
    std::vector<std::u16string> TextsDrawn() const
    {
        std::vector<std::u16string> texts;
        // Each text is drawn twice, first as a black shadow and then in colour. Filtering by the
        // colour keeps one entry per text, in drawing order.
        for (const rec::TextRecord& t : m_Rec->Texts())
            if (t.color == 0xFFCFCF40u)
                texts.push_back(t.text);
        return texts;
    }
    bool TextDrawn(const std::u16string& text) const
    {
        // The whole string must be equal, so looking for "8" does not match "18".
        const auto texts = TextsDrawn();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    testsupport::TempDir m_Dir;
    std::filesystem::path m_OldPath;
    host::ScopedFakeClock m_Clock { 100000 };
    std::unique_ptr<PlayRig> m_Rig;
};

LevelSpec FlatLevel()
{
    LevelSpec spec;
    spec.blocks = { Floor() };
    return spec;
}

TEST_F(LevelFrameTest, WalksBothWaysAndStops)
{
    Start(FlatLevel());
    // Half a second lets the creature settle on the floor before its position is taken as the
    // reference.
    Rig().Run(500);
    const float x0 = Rig().CreaturePosition().x;

    Rig().Hold(kKeyD);
    Rig().Run(1000);
    EXPECT_GT(Rig().CreaturePosition().x, x0 + 3.0f);
    EXPECT_EQ(Level().m_Facing, 1.0f);
    EXPECT_GT(Rig().CreatureMomentum().x, 0.0f);
    // The factors 1.0 and 0.25 are those SetGrip sets for on and off, so they show that the
    // walking keys switch the grip.
    EXPECT_EQ(Level().m_Creature->m_Material.m_Factor, 1.0f) << "walking grips";

    Rig().Let(kKeyD);
    Rig().Run(1000);
    EXPECT_EQ(Level().m_Creature->m_Material.m_Factor, 0.25f);
    EXPECT_LT(std::fabs(Rig().CreatureMomentum().x), 2.0f) << "stopped";
    const float x1 = Rig().CreaturePosition().x;
    Rig().Run(1000);
    EXPECT_NEAR(Rig().CreaturePosition().x, x1, 0.5f) << "stays";

    Rig().Hold(kKeyA);
    Rig().Run(1500);
    EXPECT_LT(Rig().CreaturePosition().x, x1 - 3.0f);
    EXPECT_EQ(Level().m_Facing, -1.0f);
    // The hull's radius is 1.3, so a creature resting on a floor at height 0 has its centre there.
    EXPECT_LT(std::fabs(Rig().CreaturePosition().y - 1.3f), 0.5f) << "stays on the floor";
}

TEST_F(LevelFrameTest, LeapsFromTheGroundOnly)
{
    Start(FlatLevel());
    Rig().Run(500);
    Rig().Hold(kKeyW);
    int leaps = 0, leapsInTheAir = 0;
    float highest = 0.0f;
    // The key stays down for all 200 frames, so a leap wrongly allowed in the air would have many
    // chances to show.
    for (int i = 0; i < 200; ++i) {
        const float before = Rig().CreatureMomentum().y;
        const float yBefore = Rig().CreaturePosition().y;
        Rig().Frame();
        // A leap is recognised by its push: the upward momentum grows by more than 30 within a
        // single frame.
        if (Rig().CreatureMomentum().y - before > 30.0f) {
            ++leaps;
            // The centre rests at about 1.3, so above 2.0 the creature is clear of the floor by
            // about 0.7. The height from before the frame is used because the leap was decided
            // there.
            if (yBefore > 2.0f)
                ++leapsInTheAir;
        }
        highest = std::max(highest, Rig().CreaturePosition().y);
        if (yBefore > 2.0f) {
            EXPECT_LT(Level().m_GroundTimer, 1.0f);
        }
    }
    EXPECT_GE(leaps, 1);
    EXPECT_EQ(leapsInTheAir, 0);
    EXPECT_GT(highest, 5.0f);
}

TEST_F(LevelFrameTest, WireSticksToARoughCeilingAndPulls)
{
    LevelSpec spec = FlatLevel();
    // Kind 0 is the rough kind that wires stick to. The block's underside at y = 20 is where the
    // rope's end is expected below.
    spec.blocks.push_back(Block { -20.0f, 20.0f, 20.0f, 23.0f, 0 });
    Start(spec);
    Rig().Run(300);
    const CVector2 start = Rig().CreaturePosition();
    Rig().Aim(0.0f, 1.0f);
    Rig().Button(0, true);
    Rig().Run(500, 16, [this] { return Level().m_WireSlots[0].m_State == WIRE_ATTACHED; });
    // The reference stays good through the whole test because the slot itself is kept; only its
    // fields change when the wire is taken back.
    const WireSlot& slot = Level().m_WireSlots[0];
    ASSERT_EQ(slot.m_State, WIRE_ATTACHED);
    ASSERT_NE(slot.m_Rope, nullptr);
    EXPECT_EQ(slot.m_Projectile, nullptr) << "the world removes the projectile";
    EXPECT_NEAR(slot.m_Rope->m_EndB.x, start.x, 0.5f);
    EXPECT_NEAR(slot.m_Rope->m_EndB.y, 20.0f, 0.5f);
    EXPECT_EQ(slot.m_Rope->m_BodyB, nullptr);
    // The side vector follows the direction of the edge that was hit, which may run either way
    // along the ceiling, so only its size is checked.
    EXPECT_NEAR(std::fabs(slot.m_SideVector.x), 1.0f, 1e-4f) << "along the ceiling";

    Rig().Run(200);
    EXPECT_EQ(Level().m_World.GetDynamicBodies().Count(), 1u) << "only the creature";
    EXPECT_EQ(slot.m_Rope->m_RestLength, 10.0f);

    // Space shortens every attached rope and the creature is pulled up toward the ceiling.
    const float before = Rig().CreaturePosition().y;
    Rig().Hold(kKeySpace);
    Rig().Run(1000);
    EXPECT_LT(Level().m_PullLength, 5.0f);
    // The ropes take their rest length from one value kept in the level, so pulling is a matter of
    // lowering m_PullLength and copying it to the attached ropes.
    EXPECT_EQ(slot.m_Rope->m_RestLength, Level().m_PullLength);
    Rig().Run(1000);
    // The pull length stops at exactly 0 and does not go negative, however long space is held.
    EXPECT_EQ(Level().m_PullLength, 0.0f);
    EXPECT_GT(Rig().CreaturePosition().y, before + 3.0f);
    Rig().Let(kKeySpace);
    Rig().Run(1000);
    EXPECT_GT(Level().m_PullLength, 7.0f) << "drawn back toward 10";

    // Letting go of the button takes the wire back.
    Rig().Button(0, false);
    // A press acts in the first frame after it, but a release needs two: this frame still leaves
    // the wire attached and the next one takes it back.
    Rig().Frame();
    EXPECT_EQ(slot.m_State, WIRE_ATTACHED) << "a release is taken when the button reads up";
    Rig().Frame();
    EXPECT_EQ(slot.m_State, WIRE_NONE);
    EXPECT_EQ(slot.m_Rope, nullptr);
    // Taking the wire back must remove the constraint from the world as well as clear the slot, or
    // the rope would go on pulling.
    EXPECT_EQ(Level().m_World.GetConstraints().Count(), 0u);
    Rig().Run(2000);
    EXPECT_LT(Rig().CreaturePosition().y, 2.0f) << "fell back to the floor";
}

TEST_F(LevelFrameTest, WireMissesOnSmoothAndSlickCeilings)
{
    for (uint8_t kind : { uint8_t(1), uint8_t(2) }) {
        SCOPED_TRACE(int(kind));
        LevelSpec spec = FlatLevel();
        spec.blocks.push_back(Block { -20.0f, 9.0f, 20.0f, 12.0f, kind });
        Start(spec);
        Rig().Run(300);
        Rig().Aim(0.0f, 1.0f);
        Rig().Button(0, true);
        const WireSlot& slot = Level().m_WireSlots[0];
        bool sawMissed = false;
        for (int i = 0; i < 30 && !sawMissed; ++i) {
            Rig().Frame();
            // The miss cannot be seen in m_State, since the same update that notices it also
            // resets the slot to WIRE_NONE. m_PreviousState still holds what that update found.
            sawMissed = slot.m_PreviousState == WIRE_MISSED;
        }
        EXPECT_TRUE(sawMissed);
        EXPECT_EQ(slot.m_State, WIRE_NONE) << "taken back in the update that saw it";
        EXPECT_EQ(slot.m_Projectile, nullptr);
        EXPECT_EQ(Level().m_World.GetConstraints().Count(), 0u);
        // One dynamic body means that the projectile has left the world too, not just the slot.
        EXPECT_EQ(Level().m_World.GetDynamicBodies().Count(), 1u);
        // Stepping on after the removal reaches no contact of the removed projectile.
        Rig().Run(300);
        EXPECT_EQ(slot.m_State, WIRE_NONE) << "held button does not fire again";
        Rig().Button(0, false);
        Rig().Frame();
        // Start assigns a newly made rig, and the new one is built before the old one is
        // destroyed. Resetting here keeps two rigs from sharing the manager and the clock.
        m_Rig.reset();
    }
}

TEST_F(LevelFrameTest, WireThatFliesTooFarIsTakenBackAndTheRefirePauseHolds)
{
    Start(FlatLevel());
    Rig().Run(300);
    Rig().Aim(0.0f, 1.0f);
    Rig().Button(0, true);
    Rig().Frame();
    const WireSlot& slot = Level().m_WireSlots[0];
    EXPECT_EQ(slot.m_State, WIRE_FLYING);
    // The two dynamic bodies are the creature and the projectile in flight.
    EXPECT_EQ(Level().m_World.GetDynamicBodies().Count(), 2u);
    // There is no ceiling in this level, so the wire can end only by its own flight. Run stops in
    // the frame where that happens, which must be early enough for the next press to fall within
    // the pause.
    Rig().Run(1000, 16, [&] { return slot.m_State == WIRE_NONE; });
    EXPECT_EQ(slot.m_State, WIRE_NONE);
    EXPECT_EQ(Level().m_World.GetDynamicBodies().Count(), 1u);
    // A new press within 450 ms of the first shot does nothing.
    Rig().Button(0, false);
    Rig().Frame();
    Rig().Button(0, true);
    Rig().Frame();
    EXPECT_EQ(slot.m_State, WIRE_NONE);
    Rig().Button(0, false);
    // 500 ms alone is longer than the 450 ms pause, so the next press is allowed whatever time had
    // passed before. The button is up meanwhile, so that press counts as a new one.
    Rig().Run(500);
    Rig().Button(0, true);
    Rig().Frame();
    EXPECT_EQ(slot.m_State, WIRE_FLYING);
}

TEST_F(LevelFrameTest, HurtingSurfaceCostsHealthAndThrowsTheCreatureOff)
{
    LevelSpec spec;
    // The start lies above the resting height of about 1.3, so the creature has to fall before it
    // touches the hurting floor.
    spec.start = CVector2(0.0f, 3.0f);
    spec.blocks = { Floor(3) };
    Start(spec);
    EXPECT_EQ(Level().m_Health, 4);
    Rig().Run(2000, 16, [this] { return Level().m_Health < 4; });
    ASSERT_EQ(Level().m_Health, 3);
    // Run ended in the very frame that cost the health point, so the clock still shows the time of
    // the hurt and m_NextHurtTime can be compared exactly.
    const uint32_t hurtAt = m_Clock.Now();
    EXPECT_EQ(Level().m_NextHurtTime, hurtAt + 2000u);
    // The hurt contact sets the momentum to 30 along the surface's outward side, which is up for a
    // floor. The looser bound leaves room for what the rest of the frame takes away.
    EXPECT_GT(Rig().CreatureMomentum().y, 20.0f) << "thrown off the surface";
    EXPECT_EQ(Level().m_PlayState, PlayStatePlaying);

    // Bouncing on for less than the pause costs nothing more; then the next hurt counts.
    Rig().Run(1950);
    // 1950 ms is 50 ms short of the pause, so contacts made while bouncing must have been ignored.
    EXPECT_EQ(Level().m_Health, 3);
    Rig().Run(2000, 16, [this] { return Level().m_Health < 3; });
    EXPECT_EQ(Level().m_Health, 2);
    EXPECT_GE(m_Clock.Now(), hurtAt + 2000u);
}

TEST_F(LevelFrameTest, DeathSurfaceKillsAndTheLevelRespawnsAtTheLastQuicksave)
{
    LevelSpec spec = FlatLevel();
    // The save point at x = 16 lies on the way to the death block, whose near side is at x = 30.
    // Walking right therefore reaches the one before the other.
    spec.objects = { CLevelObject(LevelObjectQuicksave, CVector2(16.0f, 1.35f)) };
    spec.blocks.push_back(Block { 30.0f, -1.0f, 34.0f, 4.0f, 4 });
    Start(spec);
    Rig().Hold(kKeyD);
    bool quicksaveShown = false;
    for (int i = 0; i < 1000 && Level().m_PlayState == PlayStatePlaying; ++i) {
        // The log is emptied before each frame, so a match means that this frame drew the text.
        m_Rec->ForgetLog();
        Rig().Frame();
        quicksaveShown = quicksaveShown || TextDrawn(u"Quicksave!");
    }
    Rig().Let(kKeyD);
    EXPECT_TRUE(quicksaveShown);
    ASSERT_EQ(Level().m_PlayState, PlayStateDying);
    // The respawn point is the object's own position, not the place where the creature was when it
    // came near.
    EXPECT_EQ(Level().m_RespawnPoint, CVector2(16.0f, 1.35f));
    EXPECT_EQ(Level().m_Health, 4);

    Rig().Run(4000, 16, [this] { return Level().m_PlayState == PlayStateRespawning; });
    ASSERT_EQ(Level().m_PlayState, PlayStateRespawning);
    EXPECT_EQ(Rig().CreaturePosition(), CVector2(16.0f, 1.35f));
    // The creature is moved while the fade is above 1000, and the fade then runs down again until
    // it passes 0 and play resumes.
    EXPECT_GT(Level().m_Fade, 1000.0f);
    Rig().Run(4000, 16, [this] { return Level().m_PlayState == PlayStatePlaying; });
    ASSERT_EQ(Level().m_PlayState, PlayStatePlaying);
    EXPECT_LT(Level().m_Fade, 0.0f);
    EXPECT_NEAR(Rig().CreaturePosition().x, 16.0f, 0.01f);
}

TEST_F(LevelFrameTest, DyingTakesSlowedTime)
{
    Start(FlatLevel());
    Level().Die();
    ASSERT_EQ(Level().m_PlayState, PlayStateDying);
    EXPECT_EQ(Level().m_Fade, 0.0f);
    // 100 ms of real time: 0.15 s of game time, a fifth of it while dying.
    Rig().Frame(100);
    // The fade rises by 2000 per second of game time: 0.1 s * 1.5 / 5 = 0.03 s, which gives 60.
    EXPECT_NEAR(Level().m_Fade, 2000.0f * 0.03f, 0.01f);
    // A slow frame advances at most 0.1 s of real time.
    Rig().Frame(500);
    // 500 ms count as 100 ms, so this frame adds another 60 and the fade stands at 120. Without
    // the limit it would have added 300.
    EXPECT_NEAR(Level().m_Fade, 2.0f * 2000.0f * 0.03f, 0.01f);
    Level().Die();
    EXPECT_EQ(Level().m_PlayState, PlayStateDying) << "dying again changes nothing";
}

TEST_F(LevelFrameTest, HurtPauseAndTheLastHealthPoint)
{
    Start(FlatLevel());
    Level().Hurt();
    EXPECT_EQ(Level().m_Health, 3);
    // No frame is run in this test; only the clock moves between direct calls, so the edge of the
    // pause can be tested to the millisecond.
    m_Clock.Advance(1999);
    Level().Hurt();
    EXPECT_EQ(Level().m_Health, 3);
    // At exactly 2000 ms the next hurt counts. This also shows that the refused hurt at 1999 ms
    // did not restart the pause.
    m_Clock.Advance(1);
    Level().Hurt();
    EXPECT_EQ(Level().m_Health, 2);
    Level().m_Health = 1;
    m_Clock.Advance(2000);
    Level().Hurt();
    EXPECT_EQ(Level().m_PlayState, PlayStateDying);
    EXPECT_EQ(Level().m_Health, 4) << "a death restores the health at once";
    // While dying a hurt still counts but never kills.
    Level().m_Health = 1;
    m_Clock.Advance(2000);
    Level().Hurt();
    // The health reaches 0 here without a second death, since the level is already dying.
    EXPECT_EQ(Level().m_Health, 0);
    EXPECT_EQ(Level().m_PlayState, PlayStateDying);
}

TEST_F(LevelFrameTest, FliesAreCaughtAndTheCountFalls)
{
    LevelSpec spec = FlatLevel();
    spec.objects = { CLevelObject(LevelObjectStaticFlies, CVector2(15.0f, 1.6f)),
                     CLevelObject(LevelObjectFastFlies, CVector2(-30.0f, 10.0f)),
                     CLevelObject(LevelObjectMovingFlies, CVector2(-40.0f, 20.0f)) };
    Start(spec);
    // The flies count by their worth: 1 for the static, 2 for the fast and 5 for the moving one
    // make 8.
    EXPECT_EQ(Level().m_FliesTotal, 8);
    m_Rec->ForgetLog();
    Rig().Frame();
    EXPECT_TRUE(TextDrawn(u"8"));

    // A static fly drifts toward the creature walking past and is caught.
    Rig().Hold(kKeyD);
    Rig().Run(3000, 16, [this] { return Level().m_FliesRemaining < 8; });
    Rig().Let(kKeyD);
    EXPECT_EQ(Level().m_FliesRemaining, 7);
    // The flies stand in m_Flies in the order of the level's objects, so index 0 is the static
    // one.
    EXPECT_FALSE(Level().m_Flies[0].m_Active);

    // A fly that starts the pass within reach is caught, whatever its own move does.
    struct Row {
        uint32_t fly;
        int32_t remaining;
    };
    // Each row gives what is left after the catch: 7 - 2 = 5 for the fast fly, then 5 - 5 = 0 for
    // the moving one.
    for (const Row& r : { Row { 1, 5 }, Row { 2, 0 } }) {
        CFly& fly = Level().m_Flies[r.fly];
        EXPECT_TRUE(fly.m_Active);
        fly.m_Position = Rig().CreaturePosition() + CVector2(2.9f, 0.0f);
        // A velocity this high would carry the fly away from the creature, so the catch must be
        // judged by where the fly was when the pass began.
        fly.m_Velocity = CVector2(200.0f, 0.0f);
        m_Rec->ForgetLog();
        Rig().Frame();
        EXPECT_FALSE(fly.m_Active);
        EXPECT_EQ(Level().m_FliesRemaining, r.remaining);
    }
    m_Rec->ForgetLog();
    Rig().Frame();
    EXPECT_TRUE(TextDrawn(u"0"));
}

TEST_F(LevelFrameTest, FliesHoverAboutTheirHomesAndMovingOnesFlee)
{
    LevelSpec spec = FlatLevel();
    spec.objects = { CLevelObject(LevelObjectStaticFlies, CVector2(-30.0f, 12.0f)),
                     CLevelObject(LevelObjectFastFlies, CVector2(30.0f, 12.0f)),
                     CLevelObject(LevelObjectMovingFlies, CVector2(8.0f, 1.5f)) };
    Start(spec);
    float nearest = 100.0f;
    for (int i = 0; i < 200; ++i) {
        Rig().Frame();
        // Fly 2 is the moving one. The smallest distance over all the frames is kept, because a
        // check at the end alone would miss a close approach in between.
        nearest = std::min(nearest, (Level().m_Flies[2].m_Position - Rig().CreaturePosition()).Length());
        EXPECT_LT((Level().m_Flies[0].m_Position - Level().m_Flies[0].m_Home).Length(), 3.0f);
        // The fast fly gets a much wider bound than the static one, since its jitter is 1.5
        // against 0.2.
        EXPECT_LT((Level().m_Flies[1].m_Position - Level().m_Flies[1].m_Home).Length(), 15.0f);
    }
    EXPECT_GT(nearest, 5.0f) << "the moving fly keeps away";
    EXPECT_EQ(Level().m_FliesRemaining, 8);
}

TEST_F(LevelFrameTest, ExitCompletesTheLevelAndTheNextOneLoads)
{
    LevelSpec first = FlatLevel();
    first.objects = { CLevelObject(LevelObjectExit, CVector2(3.0f, 1.35f)),
                      CLevelObject(LevelObjectStaticFlies, CVector2(-20.0f, 1.5f)),
                      CLevelObject(LevelObjectStaticFlies, CVector2(1.0f, 1.5f)),
                      CLevelObject(LevelObjectStaticFlies, CVector2(-25.0f, 1.5f)) };
    LevelSpec second = FlatLevel();
    second.objects = { CLevelObject(LevelObjectExit, CVector2(0.0f, 1.35f)) };
    Start({ { "a.lvl", first }, { "b.lvl", second } });
    // Three static flies are worth 1 each. The one at x = 1 is within reach from the beginning and
    // is gone by the time Start returns.
    EXPECT_EQ(Level().m_FliesRemaining, 2) << "the fly at the start is caught";

    m_Rec->ForgetLog();
    Rig().Frame();
    EXPECT_TRUE(TextDrawn(u"Press space to continue..."));
    Rig().Hold(kKeySpace);
    Rig().Frame();
    EXPECT_EQ(Level().m_PlayState, PlayStateComplete);
    m_Rec->ForgetLog();
    Rig().Frame();
    // Found is the total less what remains: 3 - 2 = 1, and 1 of 3 is shown as 33%.
    EXPECT_TRUE(TextDrawn(u"You found 1 flies\n\nout of 3 (33%)\n\nPress any key to continue"));

    // Space is still held from completing the level, and no other key is pressed before the next
    // level loads.
    Rig().Run(2000, 16, [this] { return Level().m_PlayState != PlayStateComplete; });
    EXPECT_EQ(Level().m_PlayState, PlayStateFadingIn);
    ASSERT_NE(Level().m_LevelName, nullptr);
    EXPECT_EQ(std::u16string(Level().m_LevelName), u"b.lvl");

    // The last level of the list: its completion ends play without a picture.
    Rig().LetAllKeys();
    Rig().Run(2000, 16, [this] { return Level().m_PlayState == PlayStatePlaying; });
    Rig().Hold(kKeySpace);
    Rig().Frame();
    ASSERT_EQ(Level().m_PlayState, PlayStateComplete);
    m_Rec->ForgetLog();
    Rig().Frame();
    // With a total of 0 the share must not be worked out by dividing; it is given as 100%.
    EXPECT_TRUE(TextDrawn(u"You found 0 flies\n\nout of 0 (100%)\n\nPress any key to continue"))
        << "a level without flies counts as all found";
    // A result of 0 means that play goes on, so the loop ends at the first other value or after
    // 200 frames.
    int32_t result = 0;
    for (int i = 0; i < 200 && result == 0; ++i) {
        // The log is emptied before each frame, so after the loop it holds only the calls of the
        // frame that ended play.
        m_Rec->ForgetLog();
        result = Rig().Frame();
    }
    EXPECT_EQ(result, kFrameNoFurtherLevel);
    EXPECT_EQ(m_Rec->CountCalls("Present"), 0u);
    EXPECT_EQ(m_Rec->Draws().size(), 0u);
}

TEST_F(LevelFrameTest, HintsShowNearTheirPlaces)
{
    LevelSpec spec = FlatLevel();
    // The hints lie far enough apart that each place in the table below is near one of them at
    // most.
    spec.objects = { CLevelObject(LevelObjectHintA, CVector2(-29.0f, 1.35f)), CLevelObject(LevelObjectHintB, CVector2(30.0f, 1.35f)),
                     CLevelObject(LevelObjectHintC, CVector2(0.0f, 40.0f)) };
    Start(spec);
    const std::u16string hintA = u"Use 'A' and 'D' to move left and right, 'W' to leap.";
    const std::u16string hintB = u"You can shoot wires with the mouse buttons and 'S'!\nYou can't attach to all kinds of "
                                 u"platforms, though.\nPress space to pull at the wires.";
    const std::u16string hintC = u"Collect as many flies as you want.\n\nThat are all the controls: Have fun with Tarvik!";
    struct Row {
        CVector2 at;
        std::vector<std::u16string> texts;
    };
    const Row rows[] = {
        { CVector2(0.0f, 1.35f), { u"0", hintA } },          // 29 from A, within its 30
        { CVector2(5.5f, 1.35f), { u"0", hintB } },          // 24.5 from B
        { CVector2(3.0f, 1.35f), { u"0" } },                 // 32 from A, 27 from B
        { CVector2(0.0f, 15.5f), { u"0", hintC } },          // 24.5 from C
    };
    for (const Row& row : rows) {
        Level().m_Creature->MoveTo(row.at);
        // With no momentum and a frame of 0 ms the creature stays exactly where it was put, so the
        // distances in the table hold when the hints are chosen.
        Level().m_Creature->SetMomentum(CVector3(0, 0, 0));
        m_Rec->ForgetLog();
        Rig().Frame(0);
        // The fly count is drawn before the hint, which the order of the expected texts relies on.
        // In the last row hint A stays hidden, since its distance is about 32.3.
        EXPECT_EQ(TextsDrawn(), row.texts) << row.at.x << ", " << row.at.y;
    }
    // A long hint's rectangle, each text with its shadow first.
    const auto& texts = m_Rec->Texts();
    // The log holds only the last row's frame: shadow and text of the count, then shadow and text
    // of hint C.
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[2].color, 0xFF000000u);
    // This is the shadow's rectangle. Shadows lie one pixel right of and below their text.
    EXPECT_EQ(texts[2].rect.top, 271);
    EXPECT_EQ(texts[2].rect.bottom, 1071);
    EXPECT_EQ(texts[3].rect.left, 9);
    EXPECT_EQ(texts[3].format, host::DT_CENTER);
}

TEST_F(LevelFrameTest, EventsOfPlaySoundTheirEffects)
{
    LevelSpec spec = FlatLevel();
    spec.blocks.push_back(Block { -20.0f, 20.0f, -2.0f, 23.0f, 0 });
    spec.blocks.push_back(Block { 2.0f, 20.0f, 20.0f, 23.0f, 1 });
    spec.objects = { CLevelObject(LevelObjectStaticFlies, CVector2(-40.0f, 20.0f)) };
    // The level is written here and not through Start, because the event log must exist before the
    // rig is made. Otherwise the Create events that number the graphs would be lost.
    WriteLevel("a.lvl", spec);
    WriteLevelList({ "a.lvl" });
    // The effects' graphs are made by Init in the order web, grab, nohit, fly, hurt, lose.
    host::ScopedGraphEventLog log;
    m_Rig = std::make_unique<PlayRig>(&m_Manager, &m_Clock);
    // Graph numbers are collected in the order of creation, so the first six belong to the six
    // effects named below. Later ones may belong to other sounds and are left out of account.
    std::vector<int> graphs;
    for (const host::GraphEvent& e : log.Events())
        if (e.what == "Create")
            graphs.push_back(e.graph);
    ASSERT_GE(graphs.size(), 6u);
    const char* const names[6] = { "web", "grab", "nohit", "fly", "hurt", "lose" };
    // Lists the effects started since the last call. Starting an effect shows as a SetPositions
    // event on its graph. The log is cleared afterwards, so each call also sets the starting point
    // for the next.
    auto played = [&] {
        std::vector<std::string> started;
        for (const host::GraphEvent& e : log.Events())
            for (int i = 0; i < 6; ++i)
                if (e.what == "SetPositions" && e.graph == graphs[size_t(i)])
                    started.push_back(names[i]);
        log.Clear();
        return started;
    };
    Level().LoadLevel(u"a.lvl");
    Rig().Run(2000, 16, [this] { return Level().m_PlayState == PlayStatePlaying; });
    Rig().Run(300);
    // The result is dropped on purpose: this only clears the events from loading and fading in.
    played();

    // A wire up and to the left sticks, one up and to the right misses.
    Rig().Aim(-0.4f, 1.0f);
    Rig().Button(0, true);
    Rig().Frame();
    EXPECT_EQ(played(), std::vector<std::string> { "web" });
    // The wait is on m_PreviousState because the grab sound comes with the update that notices the
    // attached wire, which may be later than the physics step that set m_State.
    Rig().Run(400, 16, [this] { return Level().m_WireSlots[0].m_PreviousState == WIRE_ATTACHED; });
    EXPECT_EQ(played(), std::vector<std::string> { "grab" });
    Rig().Aim(0.4f, 1.0f);
    Rig().Button(1, true);
    Rig().Frame();
    EXPECT_EQ(played(), std::vector<std::string> { "web" });
    // A missed wire is taken back in the same update that notices it, so once the slot is empty
    // the sound has been started.
    Rig().Run(400, 16, [this] { return Level().m_WireSlots[1].m_State == WIRE_NONE; });
    EXPECT_EQ(played(), std::vector<std::string> { "nohit" });
    Rig().Button(0, false);
    Rig().Button(1, false);
    // Both releases need more than one frame to be taken. Events from that time are dropped by the
    // call that follows.
    Rig().Run(100);
    played();

    // A caught fly, a hurt, a death.
    CFly& fly = Level().m_Flies[0];
    fly.m_Position = Rig().CreaturePosition();
    Rig().Frame();
    EXPECT_EQ(played(), std::vector<std::string> { "fly" });
    Level().Hurt();
    // No frame is run between the call and the check, so the sound must start inside Hurt itself;
    // the same holds for Die below.
    EXPECT_EQ(played(), std::vector<std::string> { "hurt" });
    Level().Die();
    EXPECT_EQ(played(), std::vector<std::string> { "lose" });
}

TEST_F(LevelFrameTest, SeasonKeysSwitchTheSchemeAndAutumnGusts)
{
    Start(FlatLevel());
    // Adding 2 picks the third number key, which stands for the third scheme.
    Rig().Hold(uint8_t(kKey1 + 2));
    Rig().Frame();
    EXPECT_EQ(Level().m_SchemeGlow, CVector4(2, 1, 1, 0)) << "a key acts once it is held";
    Rig().Frame();
    EXPECT_EQ(Level().m_SchemeGlow, CVector4(1, 0, 2, 0));
    // The key changes the scheme's colours only. The level's own season stays as loaded, and the
    // gusts go by that season.
    EXPECT_EQ(Level().m_Season, SeasonSpring);
    EXPECT_EQ(Level().m_Gust->m_Force, CVector2(0, 0)) << "gusts only in an autumn level";
}

} // namespace

namespace {

// Index of the first draw at or after `from` that matches, or the count when none does.
size_t FindDraw(const std::vector<rec::DrawRecord>& draws, size_t from, const std::function<bool(const rec::DrawRecord&)>& match)
{
    // A start at or past the end runs no step and gives the count as well. Callers must compare
    // the result with the count before using it as an index.
    for (size_t i = from; i < draws.size(); ++i)
        if (match(draws[i]))
            return i;
    return draws.size();
}

// Gives a pointer for comparing with recorded render targets. GetSurfaceLevel adds a reference
// that is dropped at once, so the pointer is good only while the texture lives and callers must
// not release it.
host::IDirect3DSurface9* SurfaceOf(CTexture& texture)
{
    host::IDirect3DSurface9* surface = nullptr;
    texture.GetTexture()->GetSurfaceLevel(0, &surface);
    surface->Release(); // the texture keeps it
    return surface;
}

TEST_F(LevelFrameTest, FrameDrawsEveryPassInOrder)
{
    LevelSpec spec = FlatLevel();
    spec.blocks.push_back(Block { -20.0f, 20.0f, 20.0f, 23.0f, 0 });
    spec.objects = { CLevelObject(LevelObjectStaticFlies, CVector2(-30.0f, 12.0f)),
                     CLevelObject(LevelObjectFastFlies, CVector2(30.0f, 12.0f)) };
    spec.props = { PropSpec { CVector3(5.0f, 2.0f, -1.0f), 0.3f } };
    Start(spec);
    Rig().Aim(0.0f, 1.0f);
    // The wire is fired one frame before the recorded one and must still be flying then, so that
    // the frame has exactly one wire strip to draw.
    Rig().Button(0, true);
    Rig().Frame();
    ASSERT_EQ(Level().m_WireSlots[0].m_State, WIRE_FLYING);
    m_Rec->ForgetLog();
    Rig().Frame();
    const auto& draws = m_Rec->Draws();
    CLevel& level = Level();
    const host::DWORD texturedFvf = host::D3DFVF_XYZ | host::D3DFVF_TEX1;

    // The backdrop: three layers through the backdrop shader, the camera's place within the bounds.
    ASSERT_FALSE(draws.empty());
    const rec::DrawRecord& backdrop = draws[0];
    EXPECT_EQ(backdrop.state.vertexShader, level.m_BackdropVS.GetVertexShader());
    EXPECT_EQ(backdrop.state.pixelShader, level.m_BackdropPS.GetPixelShader());
    EXPECT_EQ(backdrop.type, host::D3DPT_TRIANGLEFAN);
    EXPECT_EQ(backdrop.primitiveCount, 2u);
    EXPECT_EQ(backdrop.state.fvf, texturedFvf);
    for (int stage = 0; stage < 3; ++stage)
        EXPECT_EQ(backdrop.state.textures[stage], level.m_BackdropLayers[stage].GetTexture());
    // The camera's place is scaled to 0 to 1 across the bounds, here x from -60 to 60 and y from
    // 40 down to -20. A camera at (0, 10) would give (0.5, 0.5).
    EXPECT_NEAR(backdrop.state.vertexConstants[0][0], (level.m_Camera.x + 60.0f) / 120.0f, 1e-5f);
    EXPECT_NEAR(backdrop.state.vertexConstants[0][1], (level.m_Camera.y - 40.0f) / -60.0f, 1e-5f);
    // The backdrop writes no depth, so nothing drawn later can be hidden behind it.
    EXPECT_EQ(backdrop.state.renderStates[host::D3DRS_ZWRITEENABLE], 0u);
    EXPECT_EQ(backdrop.state.renderStates[host::D3DRS_CULLMODE], host::DWORD(host::D3DCULL_NONE));
    EXPECT_EQ(backdrop.state.samplerStates[0][host::D3DSAMP_MAXANISOTROPY], 4u);

    // The level pass: the shapes' chunks (four per visible shape), then the prop, through the main shader.
    const auto isLevel = [&](const rec::DrawRecord& d) { return d.state.vertexShader == level.m_MainVS.GetVertexShader(); };
    const size_t firstLevel = FindDraw(draws, 1, isLevel);
    size_t levelDraws = 0;
    // Counts the unbroken run of draws with the main shader. A foreign draw in between would end
    // the run early and make the count below fail.
    for (size_t i = firstLevel; i < draws.size() && isLevel(draws[i]); ++i, ++levelDraws) {
        EXPECT_EQ(draws[i].state.pixelShader, level.m_MainPS.GetPixelShader());
        EXPECT_EQ(draws[i].state.declaration, Rig().Props().VertexDeclaration().GetVertexDeclaration());
        EXPECT_EQ(draws[i].state.renderStates[host::D3DRS_ZWRITEENABLE], 1u);
    }
    // Two visible shapes, floor and ceiling, with four chunks each and one prop make 9.
    EXPECT_EQ(levelDraws, 2u * 4u + 1u);
    const rec::DrawRecord& chunk = draws[firstLevel];
    EXPECT_NEAR(chunk.state.vertexConstants[8][0], level.m_Camera.x, 1e-5f);
    EXPECT_EQ(chunk.state.vertexConstants[8][2], -40.0f);
    // The fade moves the camera: at 0 it stands 60 units in front, and a fade of 500 would bring
    // it to 40.
    EXPECT_NEAR(chunk.state.view.m[3][2], 60.0f - level.m_Fade / 25.0f, 1e-3f) << "the camera about 60 units in front";

    // The creature at its body's position, with z-writing on.
    const size_t creatureDraw = FindDraw(draws, firstLevel + levelDraws,
                                         [&](const rec::DrawRecord& d) { return d.state.world.m[0][0] != 1.0f; });
    // The creature is found as the first later draw whose world matrix has a first element other
    // than 1. The positions of all draws after it are counted from here, so a missing creature
    // must stop the test.
    ASSERT_LT(creatureDraw, draws.size());
    const rec::DrawRecord& creature = draws[creatureDraw];
    EXPECT_NEAR(creature.state.world.m[3][0], level.m_Creature->m_Position.x, 1e-4f);
    EXPECT_NEAR(creature.state.world.m[3][1], level.m_Creature->m_Position.y, 1e-4f);
    EXPECT_EQ(creature.state.vertexShader, nullptr);
    EXPECT_EQ(creature.state.renderStates[host::D3DRS_ZWRITEENABLE], 1u);

    // The wire strip, then the flies, blended, from the level's batch.
    const rec::DrawRecord& wire = draws[creatureDraw + 1];
    EXPECT_EQ(wire.state.textures[0], level.m_WebTexture.GetTexture());
    EXPECT_EQ(wire.primitiveCount, 2u);
    EXPECT_EQ(wire.state.renderStates[host::D3DRS_ALPHABLENDENABLE], 1u);
    EXPECT_EQ(wire.state.streams[0].buffer, level.m_TexturedBatch.GetBuffer());
    // Twenty bytes are three floats of position and two of texture coordinates, 12 + 8.
    EXPECT_EQ(wire.state.streams[0].stride, 20u);
    const rec::DrawRecord& flies = draws[creatureDraw + 2];
    EXPECT_EQ(flies.state.textures[0], level.m_FlyTexture.GetTexture());
    // Both flies go into one draw of two triangles, so the passes that follow start right after
    // it.
    EXPECT_EQ(flies.primitiveCount, 2u);
    EXPECT_EQ(flies.state.samplerStates[0][host::D3DSAMP_ADDRESSU], host::DWORD(host::D3DTADDRESS_BORDER));

    // The glow: the source into B, across into A, down into B, added back onto the picture.
    host::IDirect3DSurface9* a = SurfaceOf(level.m_BlurTargetA);
    host::IDirect3DSurface9* b = SurfaceOf(level.m_BlurTargetB);
    const size_t blur = creatureDraw + 3;
    // Checked before the loop because draws up to blur + 5, the copy back to the screen, are
    // indexed without further tests.
    ASSERT_LT(blur + 5, draws.size());
    const host::IDirect3DSurface9* targets[5] = { b, a, a, b, b };
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(draws[blur + size_t(i)].state.renderTarget, targets[i]) << i;
        // The glow is worked out at half the size of the 1024 by 768 picture.
        EXPECT_EQ(draws[blur + size_t(i)].state.viewport.Width, 512u);
        EXPECT_EQ(draws[blur + size_t(i)].state.viewport.Height, 384u);
    }
    EXPECT_EQ(draws[blur].state.vertexShader, level.m_BlurVS1.GetVertexShader());
    EXPECT_EQ(draws[blur].state.pixelConstants[4][0], 2.0f) << "the spring glow";
    EXPECT_EQ(draws[blur + 1].state.vertexShader, level.m_BlurVS2.GetVertexShader());
    // Each direction is blurred by two draws with opposite offsets, the second added to the first.
    // Element 0 of the constant shifts sideways, element 1 up and down.
    EXPECT_EQ(draws[blur + 1].state.vertexConstants[0][0], -0.005f);
    EXPECT_EQ(draws[blur + 2].state.vertexConstants[0][0], 0.005f);
    EXPECT_EQ(draws[blur + 2].state.renderStates[host::D3DRS_SRCBLEND], host::DWORD(host::D3DBLEND_ONE));
    EXPECT_EQ(draws[blur + 3].state.vertexConstants[0][1], -0.005f);
    EXPECT_EQ(draws[blur + 4].state.vertexConstants[0][1], 0.005f);
    const rec::DrawRecord& back = draws[blur + 5];
    EXPECT_EQ(back.state.renderTarget, m_Rec->BackBuffer());
    EXPECT_EQ(back.state.textures[0], level.m_BlurTargetB.GetTexture());
    EXPECT_EQ(back.state.vertexShader, nullptr);
    EXPECT_EQ(back.state.renderStates[host::D3DRS_ALPHABLENDENABLE], 1u) << "added as a glow while playing";
    // The full viewport must be back after the half-size passes, or the picture and all that
    // follows would fill only a quarter of the screen.
    EXPECT_EQ(back.state.viewport.Width, 1024u);

    // The cursor, then a row of four health icons 50 pixels apart, in screen pixels.
    const rec::DrawRecord& cursor = draws[blur + 6];
    EXPECT_EQ(cursor.state.textures[0], Rig().CursorTexture().GetTexture());
    // Five blur draws, the copy back and the cursor make 7, then come the four icons. The exact
    // total proves that nothing else is drawn.
    ASSERT_EQ(draws.size(), blur + 7 + 4);
    for (int i = 0; i < 4; ++i) {
        const rec::DrawRecord& icon = draws[blur + 7 + size_t(i)];
        EXPECT_EQ(icon.state.textures[0], level.m_HealthTexture.GetTexture());
        EXPECT_EQ(icon.state.world.m[3][0], 50.0f * float(i));
        // The flies were drawn with border addressing, so this also shows that the sampler state
        // was set back before the icons.
        EXPECT_EQ(icon.state.samplerStates[0][host::D3DSAMP_ADDRESSU], host::DWORD(host::D3DTADDRESS_WRAP));
        EXPECT_EQ(icon.state.renderStates[host::D3DRS_ALPHABLENDENABLE], 1u);
    }

    // The fly count, its shadow first; then the picture is presented.
    const auto& texts = m_Rec->Texts();
    ASSERT_EQ(texts.size(), 2u);
    // One static and one fast fly are worth 1 + 2 = 3.
    EXPECT_EQ(texts[0].text, u"3");
    EXPECT_EQ(texts[0].color, 0xFF000000u);
    EXPECT_EQ(texts[0].rect.left, 11);
    EXPECT_EQ(texts[0].rect.top, 51);
    EXPECT_EQ(texts[1].color, 0xFFCFCF40u);
    EXPECT_EQ(texts[1].rect.left, 10);
    EXPECT_EQ(texts[1].format, 0u);
    EXPECT_EQ(m_Rec->CountCalls("Present"), 1u);
    EXPECT_FALSE(m_Rec->InScene());
    // The message is built only when the check fails, that is when there is at least one fault, so
    // front is never called on an empty list.
    EXPECT_TRUE(m_Rec->Faults().empty()) << m_Rec->Faults().front();
}

TEST_F(LevelFrameTest, FadesBlurAndTintThePictureAndHideTheHealth)
{
    Start(FlatLevel());
    Level().Die();
    // This first frame lets the fade rise above 0 before the recorded one. Each 50 ms frame adds
    // 0.05 * 1.5 / 5 * 2000 = 30.
    Rig().Frame(50);
    m_Rec->ForgetLog();
    Rig().Frame(50);
    const float fade = Level().m_Fade;
    const auto& draws = m_Rec->Draws();
    host::IDirect3DSurface9* a = SurfaceOf(Level().m_BlurTargetA);
    // The sideways blur into target A serves as the fixed point: the source pass lies one draw
    // before it and the copy to the screen four after it.
    size_t across = FindDraw(draws, 0, [&](const rec::DrawRecord& d) {
        return d.state.renderTarget == a && d.state.vertexShader == Level().m_BlurVS2.GetVertexShader();
    });
    ASSERT_LT(across + 4, draws.size());
    // The blur widens with the fade: at 60 the offset is 0.0002 + 0.000125 = 0.000325.
    EXPECT_NEAR(draws[across].state.vertexConstants[0][0], -(fade / 300000.0f + 0.000125f), 1e-7f);
    const rec::DrawRecord& back = draws[across + 4];
    EXPECT_EQ(back.state.renderTarget, m_Rec->BackBuffer());
    // With blending off the blurred picture replaces the sharp one instead of being added to it as
    // a glow.
    EXPECT_EQ(back.state.renderStates[host::D3DRS_ALPHABLENDENABLE], 0u) << "in place of the picture";
    // The brightness falls in a straight line and reaches 0 at a fade of 1000; at 60 it is 1.6 *
    // 0.94 = 1.504.
    EXPECT_NEAR(draws[across - 1].state.pixelConstants[4][2], 1.6f * (1.0f - fade / 1000.0f), 1e-5f);
    EXPECT_EQ(draws[across - 1].state.pixelConstants[4][0], 1.0f);
    // The camera closes in as the fade rises; only the cursor is drawn over the picture.
    EXPECT_NEAR(draws[1].state.view.m[3][2], 60.0f - fade / 25.0f, 1e-3f);
    // The copy back is draw across + 4, so across + 5 draws are done by then and the cursor is the
    // only one left. Health icons would raise the total.
    EXPECT_EQ(draws.size(), across + 5 + 1);
    EXPECT_TRUE(m_Rec->Texts().empty()) << "no texts while dying";
}

TEST_F(LevelFrameTest, HealthIconsBlinkAfterAHurt)
{
    Start(FlatLevel());
    // Moves the clock to the next multiple of 200, for example from 102345 to 102400. Hurt comes
    // after this, so the times below can be counted from the start of a period.
    m_Clock.Set((m_Clock.Now() / 200u + 1u) * 200u); // the start of a blink period
    Level().Hurt();
    ASSERT_EQ(Level().m_Health, 3);
    // Runs one frame of the given length and counts its draws with the health texture, which is
    // one for each icon shown.
    auto icons = [this](uint32_t ms) {
        m_Rec->ForgetLog();
        Rig().Frame(ms);
        size_t n = 0;
        for (const rec::DrawRecord& d : m_Rec->Draws())
            n += d.state.textures[0] == Level().m_HealthTexture.GetTexture();
        return n;
    };
    EXPECT_EQ(icons(50), 3u) << "first half of the period";
    // 50 + 100 = 150 ms falls in the hidden half, from 100 to 200. The next 100 ms lead to 250,
    // which is 50 ms into the following period, and the icons are back.
    EXPECT_EQ(icons(100), 0u) << "second half";
    EXPECT_EQ(icons(100), 3u);
    m_Clock.Advance(2000);
    EXPECT_EQ(icons(150), 3u) << "the pause is over";
}

} // namespace
