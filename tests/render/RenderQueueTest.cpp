/*
 * Checks how a render queue orders its renderables, which texture calls it makes while drawing
 * them, and how a prop instance builds its world matrix. The fixture creates five small textures
 * and gives the queue the device manager; fake renderables carry raw pointers to those textures,
 * so a test can form whatever pairs it needs. Draw order is read from a vector the fakes share,
 * texture calls from the recording device's log. The matrix test stands apart and needs no device.
 */
#include "RenderTestSupport.h"

#include <cmath>

#include "render/RenderQueue.h"

using namespace host;
using namespace rendertest;

namespace {

// A renderable with a given texture pair that notes its draws.
class FakeRenderable : public CRenderable {
public:
    // Without `drawn` a draw leaves no trace here, which is enough where a test looks at the
    // sorted list or the device log.
    FakeRenderable(CTexture* t0, CTexture* t1, std::vector<FakeRenderable*>* drawn = nullptr)
        : m_T0(t0), m_T1(t1), m_Drawn(drawn)
    {
    }
    void Draw(CD3DManager*) override
    {
        if (m_Drawn)
            m_Drawn->push_back(this);
    }
    CTexture* GetTexture0() override { return m_T0; }
    CTexture* GetTexture1() override { return m_T1; }

private:
    CTexture* m_T0;
    CTexture* m_T1;
    std::vector<FakeRenderable*>* m_Drawn;
};

class RenderQueueTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        for (CTexture* t : { &m_A, &m_B, &m_C, &m_X, &m_Y })
            t->Create(Device(), 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
        m_Queue.SetManager(&m_Manager);
        // Drops the calls made by creating the textures, so that a test's log starts with its own.
        m_Rec->ForgetLog();
    }
    void TearDown() override
    {
        // The renderables point at the textures, so the queue is emptied before the textures go.
        m_Queue.Clear();
        for (CTexture* t : { &m_A, &m_B, &m_C, &m_X, &m_Y })
            t->Release();
        // A Direct3D 9 device holds a reference to a texture set on a stage, so releasing the
        // wrappers alone does not free a texture that was drawn with.
        Device()->SetTexture(0, nullptr);
        Device()->SetTexture(1, nullptr);
        RenderTest::TearDown();
    }

    CTexture m_A, m_B, m_C, m_X, m_Y;
    CRenderQueue m_Queue;
};

TEST_F(RenderQueueTest, SortGroupsEqualTexturePairsInTheOrderOfTheirFirstMember)
{
    std::vector<FakeRenderable*> r;
    // The pairs are AX, BX, AX, CX, BX. The second texture is the same throughout, so the first
    // alone forms the groups.
    for (CTexture* t : { &m_A, &m_B, &m_A, &m_C, &m_B }) {
        r.push_back(new FakeRenderable(t, &m_X));
        m_Queue.Add(r.back());
    }
    m_Queue.Sort();
    const auto& list = m_Queue.GetRenderables();
    ASSERT_EQ(list.Count(), 5u);
    // The second A is swapped into place 1 (the first B to place 2), then the second B into place 3.
    EXPECT_EQ(list[0], r[0]);
    EXPECT_EQ(list[1], r[2]);
    EXPECT_EQ(list[2], r[1]);
    EXPECT_EQ(list[3], r[4]);
    EXPECT_EQ(list[4], r[3]);
    // A pair differs when either texture differs.
    m_Queue.Clear();
    // AX, AY, AX must become AX, AX, AY. Comparing just the first texture would find all three
    // equal and leave ay in place 1.
    FakeRenderable* ax = new FakeRenderable(&m_A, &m_X);
    FakeRenderable* ay = new FakeRenderable(&m_A, &m_Y);
    FakeRenderable* ax2 = new FakeRenderable(&m_A, &m_X);
    for (FakeRenderable* f : { ax, ay, ax2 })
        m_Queue.Add(f);
    m_Queue.Sort();
    EXPECT_EQ(m_Queue.GetRenderables()[1], ax2);
    EXPECT_EQ(m_Queue.GetRenderables()[2], ay);
}

TEST_F(RenderQueueTest, SortingNoneOrOneChangesNothing)
{
    m_Queue.Sort();
    EXPECT_EQ(m_Queue.GetRenderables().Count(), 0u);
    FakeRenderable* one = new FakeRenderable(&m_A, &m_X);
    m_Queue.Add(one);
    m_Queue.Sort();
    EXPECT_EQ(m_Queue.GetRenderables()[0], one);
}

TEST_F(RenderQueueTest, DrawSetsATextureStageOnlyWhenItChanges)
{
    std::vector<FakeRenderable*> drawn;
    // The pairs are AX, AX, AY, BY. Setting both stages for each renderable would make eight
    // calls; skipping unchanged ones leaves 2 + 0 + 1 + 1 = 4.
    std::vector<FakeRenderable*> r = { new FakeRenderable(&m_A, &m_X, &drawn), new FakeRenderable(&m_A, &m_X, &drawn),
                                       new FakeRenderable(&m_A, &m_Y, &drawn), new FakeRenderable(&m_B, &m_Y, &drawn) };
    for (FakeRenderable* f : r)
        m_Queue.Add(f);
    m_Queue.Draw();
    EXPECT_EQ(drawn, r);
    const auto calls = m_Rec->CallsNamed("SetTexture");
    ASSERT_EQ(calls.size(), 4u);
    const std::pair<int64_t, const void*> expected[] = { { 0, m_A.GetTexture() }, { 1, m_X.GetTexture() },
                                                         { 1, m_Y.GetTexture() }, { 0, m_B.GetTexture() } };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(calls[i].Int(0), expected[i].first) << i;
        EXPECT_EQ(calls[i].Object(0), expected[i].second) << i;
    }
    // Nothing is remembered between two draws of the queue.
    m_Queue.Draw();
    // The log still holds the first draw's four calls, so the total is 4 + 4.
    EXPECT_EQ(m_Rec->CountCalls("SetTexture"), 8u);
}

TEST_F(RenderQueueTest, NullTexturesAreSetLikeAnyOther)
{
    m_Queue.Add(new FakeRenderable(nullptr, nullptr));
    m_Queue.Add(new FakeRenderable(nullptr, &m_X));
    m_Queue.Draw();
    const auto calls = m_Rec->CallsNamed("SetTexture");
    // The first renderable sets both stages although its textures are null. The second shares the
    // null in stage 0 and adds one call, for stage 1.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].Object(0), nullptr);
    EXPECT_EQ(calls[1].Object(0), nullptr);
    EXPECT_EQ(calls[2].Object(0), m_X.GetTexture());
}

TEST(PropInstance, WorldMatrixIsRotationThenTranslation)
{
    CPropInstance prop(nullptr, CVector3(3, 4, 5), 3.14159265f / 2);
    // A quarter turn has cosine 0 and sine 1, and the translation sits in the last row, as for row
    // vectors: (1, 0, 0) turns to (0, 1, 0) and moves to (3, 5, 5). The float cosine is not
    // exactly 0, hence the tolerance.
    const float rows[4][4] = { { 0, 1, 0, 0 }, { -1, 0, 0, 0 }, { 0, 0, 1, 0 }, { 3, 4, 5, 1 } };
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(prop.GetWorld().m[i][j], rows[i][j], 1e-6f);

    prop.SetPosition(CVector2(-1, 2));
    // The two-component setter leaves z at 5, and the matrix follows without a separate update
    // call.
    EXPECT_EQ(prop.GetPosition(), CVector3(-1, 2, 5));
    EXPECT_EQ(prop.GetWorld().m[3][0], -1.0f);
    EXPECT_EQ(prop.GetWorld().m[3][2], 5.0f);
    prop.SetRotation(0.5f);
    EXPECT_EQ(prop.GetRotation(), 0.5f);
    EXPECT_EQ(prop.GetWorld().m[0][0], std::cos(0.5f));
    EXPECT_EQ(prop.GetWorld().m[0][1], std::sin(0.5f));
    EXPECT_EQ(prop.GetWorld().m[1][0], -std::sin(0.5f));
    EXPECT_EQ(prop.GetWorld().m[3][1], 2.0f);
}

} // namespace
