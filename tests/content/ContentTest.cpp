// The game's default data, as the content step writes it into the game's working folder, read back
// through the readers the game itself uses.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include <stb/stb_image.h>

#include "foundation/FileArchive.h"
#include "foundation/FileStream.h"
#include "foundation/Serializer.h"
#include "host/graphics/D3DX9.h"
#include "host/graphics/ShaderContainer.h"
#include "host/sound/SoundInternal.h"
#include "level/LevelFile.h"
#include "render/AnimatedMesh.h"
#include "render/PropLibrary.h"
#include "render/Texture.h"
#include "RenderTestSupport.h"
#include "support/LevelRecords.h"

using namespace host;

namespace {

namespace fs = std::filesystem;

// The first four are the names in levels/list, in its order; the sandbox comes last so that a loop
// over the first four leaves it out.
const char* const kLevels[] = { "01_Meadow.lvl", "02_Orchard.lvl", "03_Windy.lvl", "04_Frost.lvl", "Sandbox.lvl" };

// Runs with the game's working folder as the current folder.
class ContentTest : public rendertest::RenderTest {
protected:
    // The folder changes before the base class sets up, because the tests name files relative to
    // it, such as "levels/" and "data/".
    void SetUp() override
    {
        m_OldPath = fs::current_path();
        fs::current_path(TARVIK_GAME_DIR);
        RenderTest::SetUp();
    }
    // The reverse of SetUp: the base class is torn down while the game's folder is still current,
    // and only then does the old folder return.
    void TearDown() override
    {
        RenderTest::TearDown();
        fs::current_path(m_OldPath);
    }
    fs::path m_OldPath;
};

// Subtracting one and masking clears the lowest set bit, so a power of two leaves nothing: 512 &
// 511 is 0, but 96 & 95 is 64. Zero would pass the mask, hence the v > 0 test.
bool PowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

// What outlives a call to Read. Shapes are kept only as a count, since the objects themselves are
// deleted before it returns.
struct ReadLevel {
    CLevelHeader header;
    uint32_t shapes = 0;
    std::vector<CPropRecord> props;
    std::vector<CLevelObject> objects;
};

// Reads a whole level with one reader; the shapes are checked by `check` and then freed.
ReadLevel Read(const std::string& path, LevelReader reader, const std::function<void(const CShape&)>& check,
               std::vector<uint8_t>* rewritten = nullptr)
{
    ReadLevel level;
    CFileStream stream(path, CFileStream::ModeRead);
    CSerializer s(&stream);
    // The calls follow the order of the records in the file, as each reader starts where the one
    // before it stopped. The shape count must be read before the shapes, and the end-of-stream
    // check below shows a reader that took too few bytes.
    ReadLevelHeader(s, level.header);
    level.shapes = ReadShapeCount(s);
    std::vector<CShape*> shapes;
    for (uint32_t i = 0; i < level.shapes; ++i) {
        shapes.push_back(new CShape());
        ReadShapeRecord(s, *shapes.back(), reader);
        // An ASSERT that fails inside the lambda leaves only the lambda, so the remaining records
        // are still read.
        check(*shapes.back());
    }
    testsupport::ReadPropAndObjectRecords(s, level.props, level.objects);
    EXPECT_EQ(stream.Remaining(), 0u) << path;
    stream.Close();
    // Must happen before the shapes are deleted below, as the writer takes the same pointers.
    if (rewritten) {
        const std::string out = path + ".rewritten";
        {
            // The inner block flushes, closes and destroys the writer before the file is read
            // back, so the bytes compared are the complete file.
            CFileStream w(out, CFileStream::ModeWrite);
            CSerializer ws(&w);
            testsupport::WriteLevelRecords(ws, level.header, shapes, level.props, level.objects);
            w.FlushWriteBuffer();
            w.Close();
        }
        *rewritten = testsupport::ReadFileBytes(out);
        fs::remove(out);
    }
    for (CShape* shape : shapes)
        delete shape;
    return level;
}

// Twice the signed area of the triangle a, b, c: negative for a right turn with y up, zero for
// points in line. For (0,0), (0,1), (1,0) it gives 0 * 0 - 1 * 1 = -1, which is clockwise.
double Cross(const CVector2& a, const CVector2& b, const CVector2& c)
{
    return double(b.x - a.x) * double(c.y - a.y) - double(b.y - a.y) * double(c.x - a.x);
}

} // namespace

TEST_F(ContentTest, TheLevelListNamesTheFourLevels)
{
    // Compared as raw bytes, so the CRLF after each name and after the [end] line counts too.
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes("levels/list");
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text, "01_Meadow.lvl\r\n02_Orchard.lvl\r\n03_Windy.lvl\r\n04_Frost.lvl\r\n[end]\r\n");
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(fs::is_regular_file(std::string("levels/") + kLevels[i]));
}

TEST_F(ContentTest, EveryLevelReadsInPlayAndInTheEditorAndSavesBackUnchanged)
{
    for (const char* name : kLevels) {
        SCOPED_TRACE(name);
        const std::string path = std::string("levels/") + name;
        const std::vector<uint8_t> original = testsupport::ReadFileBytes(path);

        // Play takes the stored pieces as they are: every corner index names an outline point, every
        // piece is convex and clockwise (y up), and so is the outline.
        const ReadLevel play = Read(path, LevelReader::Play, [](const CShape& shape) {
            // These counts are asserted rather than expected because the loops below take a
            // remainder by the point count and read the pieces.
            ASSERT_GE(shape.PointCount(), 3u);
            ASSERT_GE(shape.PieceCount(), 1u);
            EXPECT_LE(shape.Material(), 5);
            double area = 0;
            for (uint32_t i = 0; i < shape.PointCount(); ++i) {
                const CVector2& a = shape.m_Points[i].m_Position;
                const CVector2& b = shape.m_Points[(i + 1) % shape.PointCount()].m_Position;
                // The shoelace sum, twice the signed area; the remainder joins the last point to
                // the first. The square (0,0), (0,1), (1,1), (1,0) gives 0 - 1 - 1 + 0 = -2, so
                // clockwise is negative.
                area += double(a.x) * double(b.y) - double(b.x) * double(a.y);
            }
            EXPECT_LT(area, 0.0) << "the outline is clockwise";
            for (uint32_t p = 0; p < shape.PieceCount(); ++p) {
                const CShapePiece& piece = shape.Piece(p);
                ASSERT_GE(piece.PointCount(), 3u);
                for (uint32_t i = 0; i < piece.PointCount(); ++i) {
                    EXPECT_LT(piece.IndexWrapped(i), shape.PointCount());
                    // Each corner and its next two must turn right or run straight on; the small
                    // tolerance lets points in line pass despite rounding. For the last corner, i
                    // + 1 and i + 2 run past the end and count on the wrapping.
                    EXPECT_LE(Cross(piece.PointWrapped(i).m_Position, piece.PointWrapped(i + 1).m_Position,
                                    piece.PointWrapped(i + 2).m_Position),
                              1e-6)
                        << "piece " << p << " corner " << i;
                }
            }
        });
        EXPECT_LE(play.header.m_Season, 3);
        // The x and z bounds may come in either order but must differ, while y has to be the
        // larger of y and w.
        EXPECT_NE(play.header.m_Bounds.x, play.header.m_Bounds.z);
        EXPECT_GT(play.header.m_Bounds.y, play.header.m_Bounds.w);

        // Indexing the map gives 0 for a type the level lacks, so the sums below need no lookup
        // check. One exit is required, and one group of flies of any of the three kinds.
        std::map<int, int> types;
        for (const CLevelObject& o : play.objects)
            types[o.m_Type] += 1;
        EXPECT_GE(types[LevelObjectExit], 1);
        EXPECT_GE(types[LevelObjectStaticFlies] + types[LevelObjectMovingFlies] + types[LevelObjectFastFlies], 1);
        for (const CPropRecord& p : play.props)
            EXPECT_TRUE(fs::is_regular_file("data/" + testsupport::Utf8(p.m_MeshName)));

        // The editor rebuilds every shape from its outline; writing it again gives the same bytes.
        std::vector<uint8_t> rewritten;
        Read(path, LevelReader::Editor, [](const CShape& shape) { EXPECT_EQ(shape.BuildState(), CShape::Built); }, &rewritten);
        // Finds the first differing byte for the failure message only. When one file is a prefix
        // of the other this stops at the shorter length, and the sizes printed beside it tell the
        // cases apart.
        size_t differs = 0;
        while (differs < std::min(rewritten.size(), original.size()) && rewritten[differs] == original[differs])
            ++differs;
        EXPECT_TRUE(rewritten == original) << "the editor's save differs from the generated file from byte " << differs
                                           << " (sizes " << original.size() << ", " << rewritten.size() << ")";
    }
}

TEST_F(ContentTest, EveryPropLoadsThroughThePropLibrary)
{
    // One library takes all three props because the texture count is over them together: three
    // props with two textures each, less the one they share, makes 5.
    CPropLibrary library;
    for (const char16_t* name : { u"Rock.tarvikprop", u"Gem.tarvikprop", u"Arch.tarvikprop" }) {
        CPropMesh* mesh = library.GetMesh(&m_Manager, name);
        ASSERT_NE(mesh, nullptr);
        EXPECT_GE(mesh->GetTriangleCount(), 60u);
        // Triangles do not share vertices in the loaded mesh, so 60 triangles would mean 180
        // vertices.
        EXPECT_EQ(mesh->GetVertexCount(), 3 * mesh->GetTriangleCount());
        ASSERT_NE(mesh->GetFirstTexture(), nullptr);
        EXPECT_NE(mesh->GetFirstTexture()->GetTexture().GetTexture(), nullptr);
        EXPECT_NE(mesh->GetSecondTexture()->GetTexture().GetTexture(), nullptr);
    }
    // The rock and the arch share the stone normal map.
    EXPECT_EQ(library.TextureCount(), 5u);
    // Called after the last GetMesh, once for the whole set of props.
    library.CreateResources(&m_Manager);
    library.Release();
}

TEST_F(ContentTest, TheCreatureAnimationHasItsMeshAndBothAnimations)
{
    CAnimatedMesh mesh;
    mesh.Load(&m_Manager);
    EXPECT_EQ(mesh.GetVertexCount(), 315u);
    EXPECT_EQ(mesh.GetIndexCount(), 1344u);
    ASSERT_EQ(mesh.GetAnimations().Count(), 2u);
    EXPECT_STREQ(mesh.GetAnimations()[0]->m_Name, "TarvikWalking.dat");
    EXPECT_STREQ(mesh.GetAnimations()[1]->m_Name, "TarvikHanging.dat");
    EXPECT_EQ(mesh.GetAnimations()[0]->m_FrameCount, 16u);
    EXPECT_EQ(mesh.GetAnimations()[1]->m_FrameCount, 20u);
    // No animation has been chosen here, so this checks that Load itself starts with the first
    // entry, the walk. The order of the two entries matters for that reason.
    EXPECT_EQ(mesh.GetCurrent(), mesh.GetAnimations()[0]);
}

TEST_F(ContentTest, TheIntroArchiveHoldsItsThreeEntries)
{
    // The name has a Windows separator, which Open has to accept here as well.
    CFileArchive* archive = CFileArchive::Open("data\\Opening.arch");
    ASSERT_EQ(archive->EntryCount(), 3);
    FileData speck, logo, shader;
    archive->Lookup("Speck.tga", speck);
    archive->Lookup("Kelvarone.tga", logo);
    archive->Lookup("Shader.comp", shader);
    // The entries are read after the archive is gone, so the test relies on Lookup giving bytes
    // that do not depend on it.
    delete archive;
    // A TGA header of 18 bytes followed by four bytes for each pixel, uncompressed: 18 + 16384 =
    // 16402 here and 18 + 131072 = 131090 for the logo.
    EXPECT_EQ(speck.m_SizeLow, 18u + 64 * 64 * 4);
    EXPECT_EQ(logo.m_SizeLow, 18u + 256 * 128 * 4);
    ASSERT_GE(shader.m_SizeLow, 16u);

    // The speck's border is black, so thousands of added copies show no square edges.
    int w = 0, h = 0, n = 0;
    // The last argument asks for four channels whatever the file holds, which is why the loop can
    // step by 4.
    unsigned char* pixels = stbi_load_from_memory(speck.m_Data, int(speck.m_SizeLow), &w, &h, &n, 4);
    ASSERT_NE(pixels, nullptr);
    int peak = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = pixels + 4 * (y * w + x);
            peak = std::max(peak, int(p[0]));
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1) {
                EXPECT_EQ(p[0] | p[1] | p[2], 0) << x << "," << y;
            }
        }
    stbi_image_free(pixels);
    // Bounds how fast added copies build up: at a peak of 30 nine copies pass 255 (270), at 12 it
    // takes 22 (264).
    EXPECT_GE(peak, 12);
    EXPECT_LE(peak, 30);

    // The parser takes its length in 32-bit words, so the byte size is divided by 4.
    const auto container = ParseShaderContainer(reinterpret_cast<const uint32_t*>(shader.m_Data), shader.m_SizeLow / 4);
    ASSERT_TRUE(container.has_value());
    EXPECT_TRUE(container->pixel);
    EXPECT_EQ(container->samplerMask, 1u);
    IDirect3DPixelShader9* ps = nullptr;
    EXPECT_EQ(Device()->CreatePixelShader(reinterpret_cast<const DWORD*>(shader.m_Data), &ps), S_OK);
    ASSERT_NE(ps, nullptr);
    ps->Release();
}

TEST_F(ContentTest, EveryShaderEntryPointCompilesWithoutAMessage)
{
    const std::pair<const char16_t*, const char*> entries[] = {
        { u"MainShader.txt", "VertexShader" },  { u"MainShader.txt", "PixelShader" },    { u"BackdropShader.txt", "VertexShader" },
        { u"BackdropShader.txt", "PixelShader" }, { u"BlurShader.txt", "VertexShader1" }, { u"BlurShader.txt", "PixelShader1" },
        { u"BlurShader.txt", "VertexShader2" }, { u"BlurShader.txt", "PixelShader2" },   { u"EditorShader.txt", "VertexShader" },
        { u"EditorShader.txt", "PixelShader" },
    };
    for (const auto& [file, entry] : entries) {
        SCOPED_TRACE(entry);
        // Only the first five letters are compared, so PixelShader1 and PixelShader2 are also
        // compiled with the pixel profile.
        const bool pixel = std::strncmp(entry, "Pixel", 5) == 0;
        ID3DXBuffer* code = nullptr;
        ID3DXBuffer* errors = nullptr;
        EXPECT_EQ(D3DXCompileShaderFromFileW(file, nullptr, nullptr, entry, pixel ? "ps_2_0" : "vs_2_0", 0, &code, &errors, nullptr), S_OK);
        // A message counts as a failure even when the result is S_OK, so warnings are caught as
        // well.
        if (errors) {
            ADD_FAILURE() << static_cast<const char*>(errors->GetBufferPointer());
            errors->Release();
        }
        // The failure is already recorded by the check on the result; going on lets the remaining
        // entry points be tried.
        if (!code)
            continue;
        const auto container = ParseShaderContainer(static_cast<const uint32_t*>(code->GetBufferPointer()), code->GetBufferSize() / 4);
        ASSERT_TRUE(container.has_value());
        EXPECT_EQ(container->pixel, pixel);
        // Within the registers of the 2.0 models.
        EXPECT_LE(container->constantRegisterCount, pixel ? 32u : 256u);
        EXPECT_LE(container->inputs.size(), pixel ? 8u : 16u);
        code->Release();
    }
}

TEST_F(ContentTest, TexturesDecodeAtPowerOfTwoSizesWithAlphaWhereItIsDrawn)
{
    // `alpha` says whether the file itself stores an alpha channel, and `clearBorder` whether its
    // outermost pixels must all be fully transparent.
    struct Expect {
        std::string file;
        int width, height;
        bool alpha;
        bool clearBorder;
    };
    std::vector<Expect> expected = {
        { "StoneAlbedo.png", 512, 512, false, false }, { "StonesNormal.png", 512, 512, false, false },
        { "SmoothRocksAlbedo.png", 512, 512, false, false }, { "SmoothRocksNormal.png", 512, 512, false, false },
        { "HurtAlbedo.png", 512, 512, false, false }, { "HurtNormal.png", 512, 512, false, false },
        { "GemAlbedo.png", 256, 256, false, false }, { "GemNormal.png", 256, 256, false, false },
        { "ArchAlbedo.png", 256, 256, false, false }, { "TarvikAlbedo.jpg", 128, 128, false, false },
        { "tarvik.tga", 64, 64, true, false }, { "TarvikWeb.png", 32, 32, true, false }, { "Fly.png", 64, 64, true, true },
        { "health.png", 128, 128, true, false }, { "cursor.png", 32, 32, true, true }, { "MenuTex.bmp", 256, 256, false, false },
        { "beginscherm.jpg", 1024, 1024, false, false }, { "eindscherm.jpg", 1024, 1024, false, false },
    };
    // Each season has three pictures: the first a JPEG without alpha, the second and third PNGs
    // with it.
    for (const char* season : { "Spring", "Summer", "Autumn", "Winter" }) {
        expected.push_back({ std::string(season) + "_1.jpg", 1024, 512, false, false });
        expected.push_back({ std::string(season) + "_2.png", 1024, 512, true, false });
        expected.push_back({ std::string(season) + "_3.png", 1024, 512, true, false });
    }
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.file);
        const std::string path = "data/" + e.file;
        int w = 0, h = 0, n = 0;
        unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &n, 4);
        ASSERT_NE(pixels, nullptr) << stbi_failure_reason();
        EXPECT_EQ(w, e.width);
        EXPECT_EQ(h, e.height);
        EXPECT_TRUE(PowerOfTwo(w) && PowerOfTwo(h));
        // n is the channel count in the file, not the four asked for: 4 is colour with alpha and 2
        // is grey with alpha.
        EXPECT_EQ(n == 4 || n == 2, e.alpha);
        if (e.clearBorder)
            for (int i = 0; i < w; ++i) {
                // One index walks the top and bottom rows and the left and right columns, which
                // works only for square pictures. The entries that ask for it are 64 by 64 and 32
                // by 32.
                EXPECT_EQ(pixels[4 * i + 3], 0);
                EXPECT_EQ(pixels[4 * ((h - 1) * w + i) + 3], 0);
                EXPECT_EQ(pixels[4 * (i * w) + 3], 0);
                EXPECT_EQ(pixels[4 * (i * w + w - 1) + 3], 0);
            }
        stbi_image_free(pixels);

        // The game's own loader takes it at that size.
        CTexture texture;
        // Widens the path one char at a time, which is enough for the ASCII names in the table.
        const std::u16string wide(path.begin(), path.end());
        texture.Load(Device(), wide.c_str(), 1);
        ASSERT_NE(texture.GetTexture(), nullptr);
        D3DSURFACE_DESC desc {};
        texture.GetTexture()->GetLevelDesc(0, &desc);
        // D3DX rounds a default size to powers of two, so a picture of another size would come
        // back changed and fail here.
        EXPECT_EQ(int(desc.Width), e.width);
        EXPECT_EQ(int(desc.Height), e.height);
    }
}

// The music lengths are written as sums: Spring.mp3 is 14 * 4 * 60 / 112 + 2 = 30 + 2 = 32
// seconds, and Winter.mp3 comes to about 29.43.
TEST_F(ContentTest, SoundsAndMusicDecodeToTheirLengths)
{
    // Seconds of each file, as the generator makes them.
    const std::pair<const char*, double> files[] = {
        { "web.wav", 0.22 }, { "grab.wav", 0.15 }, { "nohit.wav", 0.3 }, { "fly.wav", 0.3 }, { "hurt.wav", 0.35 },
        { "Lose.wav", 1.4 }, { "wind.mp3", 20.0 },
        { "Spring.mp3", 14 * 4 * 60.0 / 112 + 2 }, { "Summer.mp3", 12 * 4 * 60.0 / 96 + 2 },
        { "Autumn.mp3", 10 * 4 * 60.0 / 80 + 2 }, { "Winter.mp3", 8 * 4 * 60.0 / 70 + 2 },
    };
    for (const auto& [file, seconds] : files) {
        SCOPED_TRACE(file);
        std::vector<float> samples;
        ASSERT_TRUE(sound_detail::DecodeFile(fs::absolute(std::string("data/") + file).string(), samples));
        // The samples are interleaved stereo at 44100 frames a second, so the count is halved
        // first. The 0.22 seconds of web.wav are 9702 frames, or 19404 floats, and the tolerance
        // of 0.002 seconds is about 88 frames.
        const double decoded = double(samples.size() / 2) / 44100.0;
        EXPECT_NEAR(decoded, seconds, 0.002);
        // Loops start and end in silence.
        ASSERT_GE(samples.size(), 8u);
        EXPECT_LT(std::fabs(samples.front()), 0.01f);
        // Two back from the end is the first channel of the last frame, the same channel that
        // front() reads in the first frame.
        EXPECT_LT(std::fabs(samples[samples.size() - 2]), 0.01f);
        float peak = 0;
        for (float v : samples)
            peak = std::max(peak, std::fabs(v));
        // The loudest sample must be clearly audible yet stay below full scale, 1.0, where it
        // would clip.
        EXPECT_GT(peak, 0.3f);
        EXPECT_LT(peak, 0.95f);
    }
}

// Needs neither a device nor the game's folder, so it has no fixture. The generator runs as a
// separate process into two empty folders.
TEST(ContentGenerator, TwoRunsWriteTheSameBytes)
{
    testsupport::TempDir a, b;
    for (const auto* dir : { &a, &b }) {
        // The quotes keep paths with spaces whole when the shell splits the command.
        const std::string command = std::string("\"") + TARVIK_CONTENT_TOOL + "\" \"" + dir->Path().string() + "\" \""
            + TARVIK_CONTENT_SHADERS + "\"";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(a.Path())) {
        if (!entry.is_regular_file())
            continue;
        const fs::path relative = fs::relative(entry.path(), a.Path());
        SCOPED_TRACE(relative.string());
        ASSERT_TRUE(fs::is_regular_file(b.Path() / relative));
        EXPECT_TRUE(testsupport::ReadFileBytes(entry.path().string()) == testsupport::ReadFileBytes((b.Path() / relative).string()));
        ++files;
    }
    // Without a fixed count, a generator that wrote nothing would pass, as the loop would have
    // nothing to compare.
    EXPECT_EQ(files, 56u);
}
