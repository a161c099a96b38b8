/*
 * Tests the library that loads props from the data folder: a text line, two texture names,
 * vertices and indices. GetMesh reads a file once, puts its geometry into a pool shared by all
 * props and takes its textures from a list in which equal names share one entry. CreateResources
 * turns the pool into device buffers and makes the vertex declaration, after which props are drawn
 * directly or through a render queue. The helpers write small prop files byte by byte, so the
 * tests can also damage them and check the texts that are thrown.
 */
#include "RenderTestSupport.h"

#include "render/PropLibrary.h"
#include "render/RenderQueue.h"

using namespace host;
using namespace rendertest;

namespace {

// A prop file: three CR LF lines, one ignored byte, V, T, the vertices and the indices.
std::vector<uint8_t> PropFile(const std::string& text, const std::string& first, const std::string& second,
                              int32_t vertexCount, const std::vector<int32_t>& indices, int32_t triangleCount = -1)
{
    Bytes b;
    b.Text(text + "\r\n" + first + "\r\n" + second + "\r\n").Byte(0);
    // By default the triangle count follows from the indices, so 6 indices give 2. A count of 0 or
    // more is written as it is, even if it contradicts the indices, which the tests of broken
    // files rely on.
    b.Int32(vertexCount).Int32(triangleCount >= 0 ? triangleCount : int32_t(indices.size() / 3));
    // A negative count is stored in the header above but writes no vertices, since the loop does
    // not run.
    for (int32_t i = 0; i < vertexCount; ++i) {
        // 14 floats, 56 bytes: position, three direction vectors and texture coordinates. Position
        // and U depend on i, so a test can tell the vertices apart: vertex 1 lies at (1, 1.5, 0)
        // with U = 0.25.
        const NormalMappedVertex v { float(i), float(i) + 0.5f, 0, 0, 0, -1, 0, 1, 0, 1, 0, 0, float(i) / 4, 1 };
        b.Raw(&v, sizeof v);
    }
    for (int32_t index : indices)
        b.Int32(index);
    return b.Get();
}

// Two triangles that share the edge from 0 to 2.
const std::vector<int32_t> kQuad = { 0, 1, 2, 0, 2, 3 };

class PropLibraryTest : public DataFolderTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first, because the images below are written to relative paths under
        // data/.
        DataFolderTest::SetUp();
        for (const char* name : { "data/RockAlbedo.png", "data/StonesNormal.png", "data/BarkAlbedo.png" })
            testsupport::WriteFileBytes(name, ImageBytes("png"));
    }
};

TEST_F(PropLibraryTest, AMeshIsReadOnceAndItsTexturesAreShared)
{
    testsupport::WriteFileBytes("data/rock.tarvikprop", PropFile("A rock", "RockAlbedo.png", "StonesNormal.png", 4, kQuad));
    // The first texture is the rock's as well, so the two props name four textures but three
    // different ones.
    testsupport::WriteFileBytes("data/tree.tarvikprop", PropFile("A tree", "RockAlbedo.png", "BarkAlbedo.png", 3, { 0, 1, 2 }));
    {
        CPropLibrary library;
        CPropMesh* rock = library.GetMesh(&m_Manager, u"rock.tarvikprop");
        // With the file gone, the second request can succeed only from what the library already
        // holds.
        std::filesystem::remove("data/rock.tarvikprop");
        EXPECT_EQ(library.GetMesh(&m_Manager, u"rock.tarvikprop"), rock);
        CPropMesh* tree = library.GetMesh(&m_Manager, u"tree.tarvikprop");
        EXPECT_EQ(library.MeshCount(), 2u);

        EXPECT_EQ(rock->GetName(), u"rock.tarvikprop");
        EXPECT_EQ(rock->GetText(), u"A rock");
        EXPECT_EQ(rock->GetTriangleCount(), 2u);
        EXPECT_EQ(rock->GetFirstTexture()->GetPath(), u"data/RockAlbedo.png");
        EXPECT_EQ(rock->GetSecondTexture()->GetPath(), u"data/StonesNormal.png");
        EXPECT_EQ(rock->GetFirstTexture(), tree->GetFirstTexture());
        EXPECT_EQ(tree->GetSecondTexture()->GetPath(), u"data/BarkAlbedo.png");
        EXPECT_EQ(library.TextureCount(), 3u);
        // Prop textures carry a full mip chain.
        EXPECT_EQ(rock->GetFirstTexture()->GetTexture().GetTexture()->GetLevelCount(), 3u);

        // 4 vertices and 2 triangles: 224 vertex bytes and 24 index bytes in the pool.
        EXPECT_EQ(rock->GetMesh()->GetVertexCount(), 4u);
        EXPECT_EQ(rock->GetMesh()->GetIndexCount(), 6u);
        // The rock's 4 * 56 bytes and the tree's 3 * 56 bytes lie in one pool.
        EXPECT_EQ(library.Pool().GetVertexBytes().Count(), 224u + 168u);
        EXPECT_EQ(library.Pool().GetIndexBytes().Count(), 24u + 12u);
        NormalMappedVertex second;
        // Byte 56 is where the rock's second vertex begins, the one written with i = 1.
        std::memcpy(&second, rock->GetMesh()->VertexPointer() + 56, 56);
        EXPECT_EQ(second.m_Position, CVector3(1, 1.5f, 0));
        EXPECT_EQ(second.m_U, 0.25f);
        // The index keeps its value from the file, although the tree's vertices begin at 4 in the
        // pool. The base vertex makes up the difference when drawing.
        EXPECT_EQ(tree->GetMesh()->IndexPointer()[2], 2u);
        EXPECT_EQ(tree->GetMesh()->GetBaseVertex(), 4u);
    }
    EXPECT_EQ(rec::LiveObjects(), m_Live + 1); // textures and buffers are gone with the library
}

TEST_F(PropLibraryTest, PropsAreDrawnFromTheirPlaceInThePool)
{
    testsupport::WriteFileBytes("data/rock.tarvikprop", PropFile("A rock", "RockAlbedo.png", "StonesNormal.png", 4, kQuad));
    testsupport::WriteFileBytes("data/tree.tarvikprop", PropFile("A tree", "BarkAlbedo.png", "StonesNormal.png", 3, { 0, 1, 2 }));
    CPropLibrary library;
    CPropMesh* rock = library.GetMesh(&m_Manager, u"rock.tarvikprop");
    CPropMesh* tree = library.GetMesh(&m_Manager, u"tree.tarvikprop");
    library.CreateResources(&m_Manager);
    const auto decl = m_Rec->CallsNamed("CreateVertexDeclaration").back();
    // Each row is stream, byte offset, type, method, usage and usage index. The offsets 0, 12, 24,
    // 36 and 48 follow the vertex layout that the file helper writes, with the three directions as
    // normals 0 to 2.
    EXPECT_EQ(decl.ints, (std::vector<int64_t> { 0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0,  //
                                                 0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0,   //
                                                 0, 24, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 1,   //
                                                 0, 36, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 2,   //
                                                 0, 48, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0 }));
    ASSERT_NE(library.VertexDeclaration().GetVertexDeclaration(), nullptr);

    CRenderQueue queue;
    queue.SetManager(&m_Manager);
    // The tree goes in first although the rock was loaded first, so the order of the draws differs
    // from the order in the pool.
    queue.Add(new CPropInstance(tree, CVector3(1, 2, 3), 0));
    queue.Add(new CPropInstance(rock, CVector3(3, 4, 5), 3.14159265f / 2));
    m_Rec->ForgetLog();
    Device()->BeginScene();
    // The queue is drawn with the declaration set here; it has to match the 56-byte vertices in
    // the pool.
    Device()->SetVertexDeclaration(library.VertexDeclaration().GetVertexDeclaration());
    queue.Draw();
    Device()->EndScene();
    EXPECT_TRUE(m_Rec->Faults().empty()) << m_Rec->Faults().front();

    const auto& draws = m_Rec->Draws();
    ASSERT_EQ(draws.size(), 2u);
    // The rock: 2 triangles from its base vertex, its own 4 vertices as the range, its textures on stages 0 and 1,
    // its world matrix rows in c0 to c3.
    const rec::DrawRecord& r = draws[1];
    EXPECT_EQ(r.primitiveCount, 2u);
    EXPECT_EQ(r.baseVertex, 0);
    EXPECT_EQ(r.numVertices, 4u);
    EXPECT_EQ(r.state.textures[0], rock->GetFirstTexture()->GetTexture().GetTexture());
    EXPECT_EQ(r.state.textures[1], rock->GetSecondTexture()->GetTexture().GetTexture());
    // A quarter turn has sine 1 and cosine 0, which puts 1 in the second place of row 0 and -1 in
    // the first place of row 1. The tolerance absorbs the rounding of the angle.
    EXPECT_NEAR(r.state.vertexConstants[0][1], 1.0f, 1e-6f);
    EXPECT_NEAR(r.state.vertexConstants[1][0], -1.0f, 1e-6f);
    // The fourth row holds the position, (3, 4, 5) for the rock, followed by 1.
    EXPECT_EQ(r.state.vertexConstants[3][0], 3.0f);
    EXPECT_EQ(r.state.vertexConstants[3][3], 1.0f);
    // The tree lies behind the rock in the pool, after its 4 vertices and 6 indices.
    EXPECT_EQ(draws[0].baseVertex, 4);
    EXPECT_EQ(draws[0].start, 6u);
    EXPECT_EQ(draws[0].state.vertexConstants[3][2], 3.0f);
    // Both props have 56-byte vertices and so share a group, and the second draw finds the stream
    // already bound.
    EXPECT_EQ(m_Rec->CountCalls("SetStreamSource"), 1u);
    queue.Clear();
    // A Direct3D 9 device holds references to what is bound to it. Unbinding here lets the
    // library's textures, buffers and declaration go when it is destroyed at the end of the test.
    Device()->SetVertexDeclaration(nullptr);
    for (DWORD stage : { 0u, 1u })
        Device()->SetTexture(stage, nullptr);
    Device()->SetStreamSource(0, nullptr, 0, 0);
    Device()->SetIndices(nullptr);
}

TEST_F(PropLibraryTest, AMeshAskedForAfterTheBuildIsBuiltIn)
{
    testsupport::WriteFileBytes("data/rock.tarvikprop", PropFile("A rock", "RockAlbedo.png", "StonesNormal.png", 4, kQuad));
    testsupport::WriteFileBytes("data/Rock.tarvikprop", PropFile("Late", "RockAlbedo.png", "StonesNormal.png", 3, { 2, 1, 0 }));
    CPropLibrary library;
    library.GetMesh(&m_Manager, u"rock.tarvikprop");
    library.CreateResources(&m_Manager);
    // Names are compared exactly: another spelling is another mesh, read late.
    CPropMesh* late = library.GetMesh(&m_Manager, u"Rock.tarvikprop");
    EXPECT_EQ(library.MeshCount(), 2u);
    // 224 bytes for the first mesh plus 3 * 56 = 168 for the late one: the buffer was made anew
    // with both in it, without another CreateResources call.
    EXPECT_EQ(library.Pool().GetVertexBuffer().GetLength(), 392u);
    Device()->BeginScene();
    // Faults would show up here if the late mesh pointed past the end of the old buffers.
    late->Draw(&m_Manager);
    Device()->EndScene();
    EXPECT_TRUE(m_Rec->Faults().empty()) << m_Rec->Faults().front();
    // Releases the device's hold on the pool's buffers before the library goes.
    Device()->SetStreamSource(0, nullptr, 0, 0);
    Device()->SetIndices(nullptr);
}

TEST_F(PropLibraryTest, LinesKeepTheirTextAndLongLinesAreCut)
{
    const std::string longText(2000, 'x');
    testsupport::WriteFileBytes("data/six.tarvikprop", PropFile("Boulde", "RockAlbedo.png", "StonesNormal.png", 3, { 0, 1, 2 }));
    testsupport::WriteFileBytes("data/long.tarvikprop", PropFile(longText, "RockAlbedo.png", "StonesNormal.png", 3, { 0, 1, 2 }));
    CPropLibrary library;
    // The stored text ends before the CR LF.
    EXPECT_EQ(library.GetMesh(&m_Manager, u"six.tarvikprop")->GetText(), u"Boulde");
    CPropMesh* mesh = library.GetMesh(&m_Manager, u"long.tarvikprop");
    // At most 1022 characters of a line are kept. The remaining 978 of the 2000 are skipped and
    // not taken for the next line, as the texture name checked below shows.
    EXPECT_EQ(mesh->GetText(), std::u16string(1022, u'x'));
    EXPECT_EQ(mesh->GetFirstTexture()->GetPath(), u"data/RockAlbedo.png");
    EXPECT_EQ(mesh->GetTriangleCount(), 1u);
}

TEST_F(PropLibraryTest, UnusableFilesAndNamesGiveClearTexts)
{
    struct Case {
        const char* what;
        std::u16string name;
        std::vector<uint8_t> bytes; // written as data/<name> when not empty or when `write` is set
        bool write;
        std::u16string expected;
    };
    const std::u16string problem = u"File problem";
    // A file that is missing and one that is empty give different texts. Valid indices for 3
    // vertices are 0 to 2, so 3 is the first one refused. The triangle count 0x7FFFFFFF would need
    // about 25.8 billion index bytes, more than 32 bits can hold, and must be refused rather than
    // wrap to a small size. A texture that is missing is reported by texture creation, not by the
    // file checks.
    const Case cases[] = {
        { "not a file", u"missing.tarvikprop", {}, false, problem },
        { "empty", u"empty.tarvikprop", {}, true, u"File doesn't exist." },
        { "leaves data/", u"../rock.tarvikprop", {}, false, problem },
        { "a device name", u"CON.tarvikprop", {}, false, problem },
        { "index past the vertices", u"i.tarvikprop", PropFile("t", "RockAlbedo.png", "StonesNormal.png", 3, { 0, 1, 3 }), true, problem },
        { "negative index", u"n.tarvikprop", PropFile("t", "RockAlbedo.png", "StonesNormal.png", 3, { 0, -1, 2 }), true, problem },
        { "negative vertex count", u"v.tarvikprop", PropFile("t", "RockAlbedo.png", "StonesNormal.png", -1, {}, 0), true, problem },
        { "huge triangle count", u"t.tarvikprop", PropFile("t", "RockAlbedo.png", "StonesNormal.png", 3, { 0, 1, 2 }, 0x7FFFFFFF), true, problem },
        { "texture outside data/", u"x.tarvikprop", PropFile("t", "../RockAlbedo.png", "StonesNormal.png", 3, { 0, 1, 2 }), true, problem },
        { "empty texture line", u"e.tarvikprop", PropFile("t", "", "StonesNormal.png", 3, { 0, 1, 2 }), true, problem },
        { "missing texture", u"m.tarvikprop", PropFile("t", "None.png", "StonesNormal.png", 3, { 0, 1, 2 }), true,
          u"Texture could not be created: Invalid data" },
    };
    for (const Case& c : cases) {
        // Adds the name of the case to a failure message, since the cases share the same
        // expectation line.
        SCOPED_TRACE(c.what);
        if (c.write)
            testsupport::WriteFileBytes("data/" + Narrow(c.name), c.bytes);
        // A new library for each case, so nothing loaded or left over from the previous one can
        // influence the result.
        CPropLibrary library;
        EXPECT_EQ(testsupport::ThrownText([&] { library.GetMesh(&m_Manager, c.name.c_str()); }), c.expected);
    }
    // No vertices at all: the pool's own assertion.
    testsupport::WriteFileBytes("data/zero.tarvikprop", PropFile("t", "RockAlbedo.png", "StonesNormal.png", 0, {}));
    CPropLibrary library;
    // A count of 0 passes the checks on the file, unlike the -1 above, and is stopped when the
    // mesh is added to the pool.
    EXPECT_TRUE(testsupport::IsAssertionText(testsupport::ThrownText([&] { library.GetMesh(&m_Manager, u"zero.tarvikprop"); }),
                                             u"VertexCount > 0", u"ManagedStaticMesh.cpp"));
}

TEST_F(PropLibraryTest, EveryTruncationOfAPropFileFailsCleanly)
{
    const std::vector<uint8_t> full = PropFile("A rock", "RockAlbedo.png", "StonesNormal.png", 4, kQuad);
    // The bound is inclusive, so the last round writes the whole file and proves that the shorter
    // ones failed because of the cut. The file has 43 bytes of text with the ignored byte, 8 of
    // counts, 224 of vertices and 24 of indices: 299 bytes, hence 300 rounds.
    for (size_t length = 0; length <= full.size(); ++length) {
        SCOPED_TRACE(length);
        testsupport::WriteFileBytes("data/cut.tarvikprop", std::vector<uint8_t>(full.begin(), full.begin() + length));
        CPropLibrary library;
        if (length == full.size()) {
            EXPECT_EQ(library.GetMesh(&m_Manager, u"cut.tarvikprop")->GetTriangleCount(), 2u);
        } else {
            const std::u16string text = testsupport::ThrownText([&] { library.GetMesh(&m_Manager, u"cut.tarvikprop"); });
            // Length 0 is the empty file with its own text; from one byte on, a cut in a line, a
            // count, a vertex or an index gives the same text.
            EXPECT_EQ(text, length == 0 ? u"File doesn't exist." : u"File problem");
        }
    }
}

TEST_F(PropLibraryTest, ReleaseForgetsTheMeshesButKeepsTheTextures)
{
    testsupport::WriteFileBytes("data/rock.tarvikprop", PropFile("A rock", "RockAlbedo.png", "StonesNormal.png", 4, kQuad));
    CPropLibrary library;
    library.GetMesh(&m_Manager, u"rock.tarvikprop");
    library.CreateResources(&m_Manager);
    // Meshes and pool are emptied together, because a mesh's geometry lives in the pool. The two
    // textures belong to the library's own list and stay loaded.
    library.Release();
    EXPECT_EQ(library.MeshCount(), 0u);
    EXPECT_EQ(library.TextureCount(), 2u);
    EXPECT_EQ(library.Pool().GetVertexBuffer().GetBuffer(), nullptr);
    EXPECT_EQ(library.Pool().GetHandles().Count(), 0u);
}

} // namespace
