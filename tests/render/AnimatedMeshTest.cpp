/*
 * Checks how an animated mesh is loaded from its file, stepped through its frames and drawn.
 * AniFile builds the file's bytes in memory, the fixture writes them into the data folder, and
 * Load reads them together with the texture. Update then moves the frame on and fills the vertex
 * buffer, and Render draws from it. Results are read from the recorded device calls and from the
 * buffer's bytes, where the x values show which animation and frame was copied. The last tests
 * feed Load damaged and cut-off files.
 */
#include "RenderTestSupport.h"

#include "render/AnimatedMesh.h"

using namespace host;
using namespace rendertest;

namespace {

struct AnimationSpec {
    std::string name;
    // Serves as both the count written to the file and the number of frames generated, so the two
    // agree; files with a false count are put together by hand.
    int32_t frames;
};

// "Tarvik.ani": a text line, V, I, the indices, then per animation its name line, F and the frames, each
// binary block followed by CR LF, and "End". Vertex k of frame f of animation a has x = 1000a + 100f + k.
std::vector<uint8_t> AniFile(int32_t vertexCount, const std::vector<uint16_t>& indices,
                             const std::vector<AnimationSpec>& animations, bool end = true)
{
    Bytes b;
    b.Text("Tarvik mesh, exported\r\n").Int32(vertexCount).Int32(int32_t(indices.size()));
    for (uint16_t i : indices)
        b.UInt16(i);
    // A vertex is five floats, 20 bytes: position, then one texture pair. With three vertices a
    // frame takes 60 bytes, and vertex 0 of frame 3 in animation 1 has x = 1300.
    for (size_t a = 0; a < animations.size(); ++a) {
        b.Text("\r\n" + animations[a].name + "\r\n").Int32(animations[a].frames);
        for (int32_t f = 0; f < animations[a].frames; ++f)
            for (int32_t k = 0; k < vertexCount; ++k)
                b.Float(float(1000 * a + 100 * f + k)).Float(1).Float(2).Float(0.25f).Float(0.75f);
    }
    // Without this the file stops right after the last vertex, with no line end.
    if (end)
        b.Text("\r\nEnd\r\n");
    return b.Get();
}

const std::vector<uint16_t> kTriangle = { 0, 1, 2 };
// The lengths differ so that a wrap shows which animation's count was used.
const std::vector<AnimationSpec> kTwo = { { "TarvikWalking.dat", 10 }, { "TarvikHanging.dat", 5 } };

class AnimatedMeshTest : public DataFolderTest {
protected:
    void SetUp() override
    {
        // The override replaces the base version, so the base set-up has to be called explicitly.
        DataFolderTest::SetUp();
        // Load needs this texture as well, so each test gets a small valid image.
        testsupport::WriteFileBytes("data/TarvikAlbedo.jpg", ImageBytes("jpg", 8, 8));
    }

    void Write(const std::vector<uint8_t>& bytes) { testsupport::WriteFileBytes("data/Tarvik.ani", bytes); }

    // x of the first vertex in the vertex buffer.
    float ShownX(CAnimatedMesh& mesh)
    {
        // Vertex 0 adds nothing to x, so the value is 1000 times the animation plus 100 times the
        // frame. It reads what was last written to the buffer, not the mesh's own counters.
        const auto bytes = rec::BufferBytes(mesh.GetVertexBuffer().GetBuffer());
        float x = 0;
        std::memcpy(&x, bytes.data(), 4);
        return x;
    }
};

TEST_F(AnimatedMeshTest, LoadReadsTheMeshAndEveryAnimation)
{
    // The second triangle runs backwards, so the byte comparison below would notice indices that
    // were sorted or reordered.
    Write(AniFile(3, { 0, 1, 2, 2, 1, 0 }, kTwo));
    CAnimatedMesh mesh;
    mesh.Load(&m_Manager);
    EXPECT_EQ(mesh.GetVertexCount(), 3u);
    EXPECT_EQ(mesh.GetIndexCount(), 6u);
    EXPECT_EQ(mesh.GetFrameTime(), 1.0f);
    EXPECT_EQ(mesh.GetTexture().GetTexture()->GetLevelCount(), 1u);
    ASSERT_EQ(mesh.GetAnimations().Count(), 2u);
    EXPECT_STREQ(mesh.GetAnimations()[1]->m_Name, "TarvikHanging.dat");
    EXPECT_EQ(mesh.GetAnimations()[1]->m_FrameCount, 5u);
    // The frames are held as raw bytes: 5 frames of 3 vertices of 20 bytes are 300.
    EXPECT_EQ(mesh.GetAnimations()[1]->m_Frames.Count(), 5u * 3 * 20);
    EXPECT_EQ(mesh.GetCurrent(), mesh.GetAnimations()[0]);

    const auto vb = m_Rec->CallsNamed("CreateVertexBuffer").back();
    // Room for one frame, 3 x 20 bytes. Direct3D 9 does not allow dynamic buffers in the managed
    // pool, hence the default pool.
    EXPECT_EQ(vb.ints, (std::vector<int64_t> { 60, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT }));
    const auto ib = m_Rec->CallsNamed("CreateIndexBuffer").back();
    EXPECT_EQ(ib.ints, (std::vector<int64_t> { 12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED }));
    const auto indices = rec::BufferBytes(mesh.GetIndexBuffer().GetBuffer());
    const uint16_t expected[6] = { 0, 1, 2, 2, 1, 0 };
    EXPECT_EQ(std::memcmp(indices.data(), expected, 12), 0);
}

// Update adds 20 times the step to the frame time, then takes off 1 and moves one frame for as
// long as the time is more than 1. What stays behind is therefore above 0 and at most 1.
TEST_F(AnimatedMeshTest, FramesAdvanceAtTwentyPerSecondAndWrap)
{
    Write(AniFile(3, kTriangle, kTwo));
    CAnimatedMesh mesh;
    mesh.Load(&m_Manager);
    // Load leaves the frame time at 1, so the first positive step moves on at once.
    mesh.Update(0.125f); // 1 + 2.5 = 3.5: three frames, 0.5 left
    EXPECT_EQ(mesh.GetFrame(), 3u);
    EXPECT_EQ(mesh.GetFrameTime(), 0.5f);
    EXPECT_EQ(ShownX(mesh), 300.0f);
    // 0.1f is not exact, but 20 times it rounds to 2.0 in a float, so the remainder can be
    // compared for equality.
    mesh.Update(0.1f); // 0.5 + 2 = 2.5: two frames, 0.5 left
    EXPECT_EQ(mesh.GetFrame(), 5u);
    EXPECT_EQ(mesh.GetFrameTime(), 0.5f);
    mesh.Update(0.025f); // 0.5 + 0.5 = 1.0: not more than 1, no frame
    EXPECT_EQ(mesh.GetFrame(), 5u);
    mesh.Update(0.05f); // exactly 2.0: one frame, 1.0 left
    EXPECT_EQ(mesh.GetFrame(), 6u);
    EXPECT_EQ(mesh.GetFrameTime(), 1.0f);
    mesh.Update(0.025f); // 1.5: one frame, to 7
    EXPECT_EQ(mesh.GetFrame(), 7u);
    EXPECT_EQ(ShownX(mesh), 700.0f);

    // Frame 7 of the walk, then the five-frame hang: the advance comes before the wrap, 8 - 5 = 3.
    mesh.SetAnimation("TarvikHanging.dat");
    // SetAnimation leaves the frame number alone, even though 7 lies outside the five frames of
    // the new animation; the next Update brings it back into range.
    EXPECT_EQ(mesh.GetFrame(), 7u);
    mesh.Update(0.05f);
    EXPECT_EQ(mesh.GetFrame(), 3u);
    EXPECT_EQ(ShownX(mesh), 1300.0f);
    // A long step skips frames and wraps past the end.
    mesh.Update(0.5f); // 0.5 + 10 = 10.5: ten frames, 13 wraps to 3
    EXPECT_EQ(mesh.GetFrame(), 3u);
    EXPECT_EQ(mesh.GetFrameTime(), 0.5f);

    const auto locks = m_Rec->CallsNamed("Lock", mesh.GetVertexBuffer().GetBuffer());
    ASSERT_FALSE(locks.empty());
    // Offset 0 and size 0 lock the whole buffer. Discarding the old contents is allowed because
    // the buffer is dynamic, and fits because every vertex is rewritten.
    EXPECT_EQ(locks.back().ints, (std::vector<int64_t> { 0, 0, D3DLOCK_DISCARD }));
}

TEST_F(AnimatedMeshTest, SetAnimationKeepsTheCurrentOneForItsOwnOrAnUnknownName)
{
    // The two animations called "Twice" have different lengths and different places in the list,
    // so the pointer shows which one was chosen.
    Write(AniFile(3, kTriangle, { { "TarvikWalking.dat", 2 }, { "Twice", 2 }, { "Twice", 3 } }));
    CAnimatedMesh mesh;
    mesh.Load(&m_Manager);
    const auto* walking = mesh.GetCurrent();
    mesh.SetAnimation("TarvikWalking.dat");
    EXPECT_EQ(mesh.GetCurrent(), walking);
    // Differs only in case, and so counts as an unknown name.
    mesh.SetAnimation("tarvikwalking.dat");
    mesh.SetAnimation("Nothing");
    EXPECT_EQ(mesh.GetCurrent(), walking);
    mesh.SetAnimation("Twice"); // the last of that name
    EXPECT_EQ(mesh.GetCurrent(), mesh.GetAnimations()[2]);
}

TEST_F(AnimatedMeshTest, RenderDrawsWholeTrianglesWithTheCreaturesState)
{
    Write(AniFile(4, { 0, 1, 2, 0, 2, 3, 1 }, kTwo)); // 7 indices: two whole triangles
    CAnimatedMesh mesh;
    mesh.Load(&m_Manager);
    // A zero step keeps frame 0: the frame time stays at 1, which is not more than 1.
    mesh.Update(0.0f);
    Device()->BeginScene();
    mesh.Render(&m_Manager);
    Device()->EndScene();
    // The streamed text is evaluated only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(m_Rec->Faults().empty()) << m_Rec->Faults().front();
    ASSERT_EQ(m_Rec->Draws().size(), 1u);
    const rec::DrawRecord& draw = m_Rec->Draws()[0];
    EXPECT_TRUE(draw.indexed);
    EXPECT_EQ(draw.type, D3DPT_TRIANGLELIST);
    EXPECT_EQ(draw.numVertices, 4u);
    // 7 / 3 rounds down to 2; the seventh index is left undrawn.
    EXPECT_EQ(draw.primitiveCount, 2u);
    EXPECT_EQ(draw.state.fvf, D3DFVF_XYZ | D3DFVF_TEX1);
    EXPECT_EQ(draw.state.streams[0].buffer, mesh.GetVertexBuffer().GetBuffer());
    EXPECT_EQ(draw.state.streams[0].stride, 20u);
    EXPECT_EQ(draw.state.indices, mesh.GetIndexBuffer().GetBuffer());
    EXPECT_EQ(draw.state.textures[0], mesh.GetTexture().GetTexture());
}

TEST_F(AnimatedMeshTest, AnAnimationWithoutFramesShowsNothingNew)
{
    // The empty animation comes first because Load makes the first one current.
    Write(AniFile(3, kTriangle, { { "Empty", 0 }, { "TarvikWalking.dat", 2 } }));
    CAnimatedMesh mesh;
    mesh.Load(&m_Manager);
    const size_t locks = m_Rec->CountCalls("Lock", mesh.GetVertexBuffer().GetBuffer());
    // 20 x 0.2 is 4, enough to move on, but a count of zero leaves no frame to wrap to or copy.
    mesh.Update(0.2f);
    EXPECT_EQ(mesh.GetFrame(), 0u);
    EXPECT_EQ(m_Rec->CountCalls("Lock", mesh.GetVertexBuffer().GetBuffer()), locks);
}

TEST_F(AnimatedMeshTest, DamagedFilesGiveClearTexts)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    Bytes negativeFrames;
    negativeFrames.Text("mesh\r\n").Int32(3).Int32(3).UInt16(0).UInt16(1).UInt16(2).Text("\r\nA\r\n").Int32(-1);
    Bytes hugeFrames;
    // At 60 bytes a frame this count stands for about 129 billion bytes, more than 32 bits hold,
    // so a size check done in 32 bits could wrap and let it through.
    hugeFrames.Text("mesh\r\n").Int32(3).Int32(3).UInt16(0).UInt16(1).UInt16(2).Text("\r\nA\r\n").Int32(0x7FFFFFFF);
    // Each entry breaks one rule. With 3 vertices the valid indices are 0 to 2, and 16-bit indices
    // reach at most 65536 vertices. That entry has no animations, which keeps its file small.
    const Case cases[] = {
        { "no End", AniFile(3, kTriangle, kTwo, false) },
        { "an index past the vertices", AniFile(3, { 0, 1, 3 }, kTwo) },
        { "no vertices", AniFile(0, kTriangle, kTwo) },
        { "too many vertices", AniFile(65537, kTriangle, {}) },
        { "no indices", AniFile(3, {}, kTwo) },
        { "a negative frame count", negativeFrames.Get() },
        { "more frames than the file holds", hugeFrames.Get() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write(c.bytes);
        CAnimatedMesh mesh;
        EXPECT_EQ(testsupport::ThrownText([&] { mesh.Load(&m_Manager); }), u"File problem");
    }
    std::filesystem::remove("data/Tarvik.ani");
    CAnimatedMesh missing;
    EXPECT_EQ(testsupport::ThrownText([&] { missing.Load(&m_Manager); }), u"File problem");
    // "End" before any animation: the first animation cannot be taken.
    Write(AniFile(3, kTriangle, {}));
    // The file itself parses here, so the text comes from the list's index check and not from the
    // reader.
    CAnimatedMesh none;
    EXPECT_TRUE(testsupport::IsAssertionText(testsupport::ThrownText([&] { none.Load(&m_Manager); }), u"IsValidIndex(i)",
                                             u"UtlVector.h"));
}

TEST_F(AnimatedMeshTest, EveryTruncationOfTheFileFailsCleanly)
{
    // Kept small because it is written and loaded once per length: 274 bytes make 275 rounds, from
    // the empty file to the full one.
    const std::vector<uint8_t> full = AniFile(3, kTriangle, { { "TarvikWalking.dat", 2 }, { "TarvikHanging.dat", 1 } });
    const size_t endLine = full.size() - 5; // "End\r\n"
    for (size_t length = 0; length <= full.size(); ++length) {
        SCOPED_TRACE(length);
        Write(std::vector<uint8_t>(full.begin(), full.begin() + length));
        CAnimatedMesh mesh;
        // Only lengths 272 and 274 load. At 273 the file ends in "End" and a lone CR, which is
        // expected to fail like the other cuts.
        if (length == full.size() || length == endLine + 3) { // "End" without its line end still ends the file
            mesh.Load(&m_Manager);
            EXPECT_EQ(mesh.GetAnimations().Count(), 2u);
        } else {
            EXPECT_EQ(testsupport::ThrownText([&] { mesh.Load(&m_Manager); }), u"File problem");
        }
    }
}

} // namespace
