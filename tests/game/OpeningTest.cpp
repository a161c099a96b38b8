// The opening intro on the recording backend, with a hand-made archive and the test clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "foundation/Random.h"
#include "game/Opening.h"
#include "host/core/Clock.h"
#include "host/graphics/D3DX9.h"
#include "host/graphics/recording/Recording.h"
#include "render/D3DManager.h"
#include "render/DynamicVertexBuffer.h"
#include "TestSupport.h"

using namespace host;
namespace rec = host::recording;

namespace {

// These tests run the opening intro against a recording device and read back what it drew, cleared
// and presented. The fixture writes a small archive with a shader and two pictures into a
// temporary folder and makes that the working folder, since the path below is relative. A test
// then calls Init, Start and Frame in that order, moving the fake clock before a frame to choose
// how much time it sees. The draw log runs on from frame to frame, so a test that counts one
// frame's draws calls ForgetLog first.
constexpr const char* kArchive = "data\\Opening.arch";

// Write callback for stb, which may hand over one picture in several pieces, so each piece is
// added to the end of the vector passed as context.
void AppendBytes(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

std::vector<uint8_t> Tga(int width, int height)
{
    // Every channel, alpha included, gets the same value; the tests look at how the pictures are
    // drawn, not at their pixels.
    std::vector<uint8_t> pixels(size_t(width) * height * 4, 0x40);
    std::vector<uint8_t> out;
    stbi_write_tga_to_func(AppendBytes, &out, width, height, 4, pixels.data());
    return out;
}

// Builds real ps_2_0 bytecode, because the intro loads its shader already compiled. On a compile
// error the test is marked as failed and an empty vector comes back.
std::vector<uint8_t> CompiledPixelShader()
{
    // c0 is the intro's colour. c1.x scales the whole result, and c1.y blends the picture's tint:
    // at 1 the picture keeps its own colours, at 0 it is multiplied by twice c0.
    const std::string source = "sampler s0 : register(s0); float4 c0 : register(c0); float4 c1 : register(c1);\n"
                               "float4 PixelShader(float2 t : TEXCOORD0) : COLOR0\n"
                               "{ return 10 * c1.x * (0.6 * c0 + tex2D(s0, t) * lerp(2 * c0, 1, c1.y)); }\n";
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    const HRESULT hr = D3DXCompileShader(source.data(), UINT(source.size()), nullptr, nullptr, "PixelShader", "ps_2_0",
                                         0, &code, &errors, nullptr);
    // The comma puts the Release inside the if, after the message has been copied from the buffer.
    if (errors)
        ADD_FAILURE() << static_cast<const char*>(errors->GetBufferPointer()), errors->Release();
    EXPECT_TRUE(SUCCEEDED(hr));
    std::vector<uint8_t> bytes;
    if (code) {
        const auto* p = static_cast<const uint8_t*>(code->GetBufferPointer());
        bytes.assign(p, p + code->GetBufferSize());
        code->Release();
    }
    return bytes;
}

struct Entry {
    std::string name;
    std::vector<uint8_t> data;
};

// Lays out the archive as a four-byte header, a table with one record per entry, then all the data
// in the same order as the table. A name's length is stored in one byte, so names must stay under
// 256 characters.
std::vector<uint8_t> ArchiveBytes(const std::vector<Entry>& entries)
{
    // The entry count is 16 bits, low byte first, in bytes 2 and 3: three entries give 0, 0, 3, 0.
    std::vector<uint8_t> out { 0, 0, uint8_t(entries.size()), uint8_t(entries.size() >> 8) };
    size_t table = 4;
    // A record is a length byte, the name, and two 64-bit numbers for offset and size. For the
    // three good entries the table ends at 4 + 28 + 30 + 26 = 88, where the first entry's data
    // begins.
    for (const Entry& e : entries)
        table += 1 + e.name.size() + 16;
    // Offsets count from the start of the archive, not from the end of the table, so the table's
    // full size must be known before the first record is written.
    uint64_t offset = table;
    auto put64 = [&out](uint64_t v) {
        for (int i = 0; i < 8; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    };
    for (const Entry& e : entries) {
        out.push_back(uint8_t(e.name.size()));
        out.insert(out.end(), e.name.begin(), e.name.end());
        put64(offset);
        put64(e.data.size());
        offset += e.data.size();
    }
    for (const Entry& e : entries)
        out.insert(out.end(), e.data.begin(), e.data.end());
    return out;
}

// The order matters to the failure test, which damages the shader as entry 0 and drops the speck
// picture as the last one.
std::vector<Entry> GoodEntries()
{
    return { { "Shader.comp", CompiledPixelShader() }, { "Kelvarone.tga", Tga(16, 8) }, { "Speck.tga", Tga(8, 8) } };
}

// Gives the device manager the three getters it needs without a real window; the handle is just a
// non-null number. The size sets the 1024 by 768 render target checked below.
struct FakeWindowDesc {
    CPoint2i GetSize() const { return { 1024, 768 }; }
    HWND GetWindowHandle() const { return reinterpret_cast<HWND>(0x1234); }
    bool GetStartupFlag() const { return true; }
};

class OpeningTest : public ::testing::Test {
protected:
    // The live object count is taken before the manager makes its device, so that TearDown can
    // expect exactly the same number. The fixed seed makes the random curl, growth and colours
    // repeat from run to run.
    void SetUp() override
    {
        m_OldPath = std::filesystem::current_path();
        std::filesystem::current_path(m_Dir.Path());
        std::filesystem::create_directory("data");
        WriteArchive(GoodEntries());
        rec::ResetControls();
        m_Live = rec::LiveObjects();
        m_Manager.Create(FakeWindowDesc {});
        m_Rec = rec::LastDevice();
        SeedRandom(7);
    }
    void TearDown() override
    {
        // An intro local to a test is already destroyed here, so after this release any object
        // still counted was leaked. The old working folder is restored before m_Dir goes, as the
        // members are destroyed only after TearDown.
        m_Manager.Release();
        EXPECT_EQ(rec::LiveObjects(), m_Live) << "device objects left behind";
        std::filesystem::current_path(m_OldPath);
    }

    static void WriteArchive(const std::vector<Entry>& entries)
    {
        testsupport::WriteFileBytes("data/Opening.arch", ArchiveBytes(entries));
    }

    // The intro as the entry point makes it.
    void InitAsTheProgram(COpening& intro)
    {
        const CVector3 color = ColorFromRGB(0x4D7622);
        intro.Init(kArchive, 1.0f, color.x, color.y, color.z);
    }

    // Draws of the last frame from one of the three quads (first vertex 0, 4 or 8).
    size_t DrawsFrom(UINT start) const
    {
        size_t n = 0;
        for (const auto& d : m_Rec->Draws())
            n += d.start == start ? 1 : 0;
        return n;
    }

    // Finds the draw that puts the target on the screen, or null if there was none. The pointer
    // leads into the device's log, so read it before the log is cleared or grows.
    const rec::DrawRecord* LastScreenDraw() const
    {
        const rec::DrawRecord* last = nullptr;
        for (const auto& d : m_Rec->Draws())
            if (d.start == 4)
                last = &d;
        return last;
    }

    testsupport::TempDir m_Dir;
    std::filesystem::path m_OldPath;
    ScopedFakeClock m_Clock { 1000 };
    CD3DManager m_Manager;
    rec::Device* m_Rec = nullptr;
    int m_Live = 0;
};

TEST_F(OpeningTest, InitBuildsTheThreeQuadsTheTargetAndTheShader)
{
    COpening intro(&m_Manager);
    InitAsTheProgram(intro);
    // Each colour byte is divided by 256, not 255: 0x4D is 77, and 77 / 256 = 0.30078125.
    EXPECT_FLOAT_EQ(intro.GetColor().x, 0.30078125f);
    EXPECT_FLOAT_EQ(intro.GetColor().y, 0.4609375f);
    EXPECT_FLOAT_EQ(intro.GetColor().z, 0.1328125f);

    // The quads: 12 vertices, 240 bytes; the screen quad's lower edge is at -1.3333.
    auto buffers = m_Rec->CallsNamed("CreateVertexBuffer");
    ASSERT_EQ(buffers.size(), 1u);
    // 12 vertices of five floats, x, y, z, u and v, make 12 * 20 = 240 bytes.
    EXPECT_EQ(buffers[0].Int(0), 240);
    EXPECT_EQ(buffers[0].Int(1), int64_t(D3DUSAGE_DYNAMIC));

    D3DSURFACE_DESC desc {};
    ASSERT_NE(intro.GetTarget().GetTexture(), nullptr);
    intro.GetTarget().GetTexture()->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 1024u);
    EXPECT_EQ(desc.Height, 768u);
    EXPECT_EQ(desc.Usage, D3DUSAGE_RENDERTARGET);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);

    intro.Start();
    m_Rec->ForgetLog();
    ASSERT_TRUE(intro.Frame());
    const rec::DrawRecord* screen = LastScreenDraw();
    ASSERT_NE(screen, nullptr);
    // The vertex buffer is reached through the stream that the recorded draw used, which also
    // shows that the draw read from this buffer.
    IDirect3DVertexBuffer9* quads = screen->state.streams[0].buffer;
    const auto bytes = rec::BufferBytes(quads);
    ASSERT_EQ(bytes.size(), 240u);
    TexturedVertex v[12];
    std::memcpy(v, bytes.data(), sizeof v);
    // Each row is x, y, u, v, with four rows to a quad: speck, screen, logo. In the speck quad v
    // is 1 at the top edge; in the other two it is 0 there.
    const float expected[12][4] = { { -12, 12, 0, 1 }, { -12, -12, 0, 0 }, { 12, -12, 1, 0 }, { 12, 12, 1, 1 },
                                    { -1, 1, 0, 0 },   { -1, -1.3333f, 0, 1 }, { 1, -1.3333f, 1, 1 }, { 1, 1, 1, 0 },
                                    { -2, 1, 0, 0 },   { -2, -1, 0, 1 },   { 2, -1, 1, 1 },   { 2, 1, 1, 0 } };
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(v[i].x, expected[i][0]) << i;
        EXPECT_EQ(v[i].y, expected[i][1]) << i;
        EXPECT_EQ(v[i].z, 0.0f) << i;
        EXPECT_EQ(v[i].u, expected[i][2]) << i;
        EXPECT_EQ(v[i].v, expected[i][3]) << i;
    }
    // The picture reaches the back buffer through the shader, with the colour in c0.
    EXPECT_NE(screen->state.pixelShader, nullptr);
    EXPECT_EQ(screen->state.textures[0], intro.GetTarget().GetTexture());
    EXPECT_EQ(screen->state.renderTarget, m_Rec->BackBuffer());
    EXPECT_FLOAT_EQ(screen->state.pixelConstants[0][0], 0.30078125f);
    EXPECT_FLOAT_EQ(screen->state.pixelConstants[0][2], 0.1328125f);
    // The frame takes its shader off the device again once the screen quad is drawn.
    EXPECT_EQ(m_Rec->State().pixelShader, nullptr);
    EXPECT_EQ(m_Rec->PresentCount(), 1u);
}

TEST_F(OpeningTest, ColoursAreClampedOrRandom)
{
    struct Case {
        float r, g, b;
        bool random;
        CVector3 expected;
    };
    // Values above 1 are cut to 1, while a negative channel asks for a random colour. Negative
    // zero compares equal to zero, so the first case must keep its 0 and not turn random.
    const Case cases[] = {
        { 1.5f, 0.5f, -0.0f, false, { 1.0f, 0.5f, 0.0f } },
        { 0.2f, 2.0f, 0.7f, false, { 0.2f, 1.0f, 0.7f } },
        { 0.5f, -0.1f, 0.5f, true, {} },
    };
    for (const Case& c : cases) {
        COpening intro(&m_Manager);
        intro.Init(kArchive, 1.0f, c.r, c.g, c.b);
        const CVector3 color = intro.GetColor();
        if (c.random) {
            for (float channel : { color.x, color.y, color.z }) {
                EXPECT_GE(channel, 0.1f);
                EXPECT_LE(channel, 1.0f);
            }
            // Three equal channels would mean that one random number had been used for all of
            // them.
            EXPECT_FALSE(color.x == color.y && color.y == color.z);
        } else {
            EXPECT_EQ(color, c.expected);
        }
    }
}

TEST_F(OpeningTest, StartSeedsTwoBranchesAndClearsTheTarget)
{
    COpening intro(&m_Manager);
    InitAsTheProgram(intro);
    m_Rec->ForgetLog();
    intro.Start();
    EXPECT_EQ(g_CurrentOpening, &intro);
    ASSERT_EQ(intro.GetBranches().Count(), 2u);
    // The list holds the branch that starts at -20 second, and the one at -18.5, turned by half a
    // circle, first. Both share one curl, whose sign may be either, hence the absolute values
    // below.
    const COpeningBranch* b = intro.GetBranches()[0];
    const COpeningBranch* a = intro.GetBranches()[1];
    EXPECT_EQ(a->m_Y, -20.0f);
    EXPECT_EQ(a->m_Angle, 0.0f);
    EXPECT_EQ(b->m_Y, -18.5f);
    EXPECT_FLOAT_EQ(b->m_Angle, 3.14159265f);
    EXPECT_EQ(a->m_Curl, b->m_Curl);
    EXPECT_GE(std::fabs(a->m_Curl), 0.01f);
    EXPECT_LE(std::fabs(a->m_Curl), 0.03f);
    EXPECT_EQ(a->m_Age, -60.0f);
    EXPECT_GE(g_GrowthFactor, 1.0f);
    EXPECT_LE(g_GrowthFactor, 1.06f);

    // The back buffer is cleared grey, then the target black; the back buffer is current again afterwards.
    ASSERT_EQ(m_Rec->Clears().size(), 2u);
    // The mask drops the alpha byte, so only the red, green and blue parts are compared.
    EXPECT_EQ(m_Rec->Clears()[0].color & 0xFFFFFF, 0x282828u);
    EXPECT_EQ(m_Rec->Clears()[0].target, m_Rec->BackBuffer());
    EXPECT_EQ(m_Rec->Clears()[1].color & 0xFFFFFF, 0u);
    EXPECT_NE(m_Rec->Clears()[1].target, m_Rec->BackBuffer());
    EXPECT_EQ(m_Rec->State().renderTarget, m_Rec->BackBuffer());
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(m_Rec->Faults().empty()) << m_Rec->Faults().front();
    EXPECT_EQ(intro.GetPhase(), 0);
    EXPECT_EQ(intro.GetCounter(), 0);
    EXPECT_EQ(intro.GetFade(), 0.0f);
}

TEST_F(OpeningTest, FadeInThenGrowthInWholeFortiethsOfASecond)
{
    COpening intro(&m_Manager);
    InitAsTheProgram(intro);
    intro.Start();

    m_Clock.Advance(500);
    ASSERT_TRUE(intro.Frame());
    EXPECT_EQ(intro.GetPhase(), 0);
    // The fade-in gains 1.2 per second, so half a second gives 0.6. The shader multiplies by 10,
    // which is why c1.x holds a tenth of the fade.
    EXPECT_FLOAT_EQ(intro.GetFade(), 0.6f);
    EXPECT_FLOAT_EQ(LastScreenDraw()->state.pixelConstants[1][0], 0.06f);
    EXPECT_FLOAT_EQ(LastScreenDraw()->state.pixelConstants[1][1], 1.0f);
    EXPECT_EQ(DrawsFrom(0), 0u);

    // The fade-in completes; growth starts in the same frame, with nothing due yet.
    m_Clock.Advance(400);
    m_Rec->ForgetLog();
    ASSERT_TRUE(intro.Frame());
    EXPECT_EQ(intro.GetPhase(), 1);
    EXPECT_EQ(intro.GetFade(), 1.0f);
    EXPECT_EQ(intro.GetCounter(), 0);
    EXPECT_FLOAT_EQ(LastScreenDraw()->state.pixelConstants[1][1], 0.0f);

    // 0.02 s runs no step and carries over; the next 0.1 s runs 4 steps of three sweeps.
    m_Clock.Advance(20);
    ASSERT_TRUE(intro.Frame());
    EXPECT_EQ(intro.GetCounter(), 0);
    // The 0.02 s carried over and this 0.08 s make 0.1 s, four steps of 0.025 s, and 4 * 3 = 12.
    // If the remainder were lost, 0.08 s would run three steps and the counter would be 9.
    m_Clock.Advance(80);
    m_Rec->ForgetLog();
    ASSERT_TRUE(intro.Frame());
    EXPECT_EQ(intro.GetCounter(), 12);
    // Every sweep updates each branch once, two specks each, drawn into the target.
    EXPECT_GE(DrawsFrom(0), 2u * 12u * 2u);
    for (const auto& d : m_Rec->Draws())
        if (d.start == 0) {
            EXPECT_NE(d.state.renderTarget, m_Rec->BackBuffer());
            EXPECT_EQ(d.state.renderStates[D3DRS_ALPHABLENDENABLE], 1u);
            // One and one add each speck to what the target already holds. Blending must be off
            // again after the frame, as checked below.
            EXPECT_EQ(d.state.renderStates[D3DRS_SRCBLEND], DWORD(D3DBLEND_ONE));
            EXPECT_EQ(d.state.renderStates[D3DRS_DESTBLEND], DWORD(D3DBLEND_ONE));
        }
    EXPECT_EQ(m_Rec->State().renderStates[D3DRS_ALPHABLENDENABLE], 0u);
    EXPECT_TRUE(m_Rec->Faults().empty()) << m_Rec->Faults().front();
}

TEST_F(OpeningTest, RunsToItsEndWithTheLogoDrawnThirtyNineTimes)
{
    COpening intro(&m_Manager);
    InitAsTheProgram(intro);
    intro.Start();
    size_t logoDraws = 0;
    int firstLogoCounter = -1;
    int lastPhase = 0;
    int frames = 0;
    unsigned presentsBefore = 0;
    bool running = true;
    // The frame limit, 320 seconds of test time, keeps an intro that does not end from hanging the
    // test.
    while (running && frames < 20000) {
        m_Clock.Advance(16);
        m_Rec->ForgetLog();
        // Overwritten before each call, so after the loop it holds the count from just before the
        // final Frame, the one that returned false.
        presentsBefore = m_Rec->PresentCount();
        const int counterBefore = intro.GetCounter();
        running = intro.Frame();
        const size_t logos = DrawsFrom(8);
        if (logos && firstLogoCounter < 0)
            firstLogoCounter = counterBefore;
        logoDraws += logos;
        for (const auto& d : m_Rec->Draws())
            if (d.start == 8) {
                EXPECT_NE(d.state.renderTarget, m_Rec->BackBuffer());
            }
        EXPECT_GE(intro.GetPhase(), lastPhase) << "phases only go forwards";
        lastPhase = intro.GetPhase();
        ++frames;
    }
    EXPECT_FALSE(running);
    EXPECT_EQ(logoDraws, 39u);
    // The first logo comes with the step that takes the counter to 122.
    EXPECT_LT(firstLogoCounter, 122);
    // A 16 ms frame with less than 25 ms carried over runs at most one step of three sweeps, so
    // the counter read before it lies just below 122. The margin of 6 would allow two steps.
    EXPECT_GE(firstLogoCounter, 122 - 6);
    EXPECT_EQ(intro.GetBranches().Count(), 0u);
    // The last call presents nothing.
    EXPECT_EQ(m_Rec->PresentCount(), presentsBefore);
    EXPECT_TRUE(m_Rec->Faults().empty()) << m_Rec->Faults().front();
}

TEST_F(OpeningTest, SkipFadesOutFromTheCurrentFade)
{
    COpening intro(&m_Manager);
    InitAsTheProgram(intro);
    intro.Start();
    m_Clock.Advance(500);
    ASSERT_TRUE(intro.Frame()); // fade 0.6
    intro.Skip();
    EXPECT_EQ(intro.GetPhase(), 2);

    // Skip every frame does not hold the fade-out: 0.6 falls at 3.5 per second.
    m_Clock.Advance(100);
    ASSERT_TRUE(intro.Frame());
    // 0.1 s takes 0.35 from the fade: 0.6 - 0.35 = 0.25.
    EXPECT_NEAR(intro.GetFade(), 0.25f, 1e-5f);
    EXPECT_NEAR(LastScreenDraw()->state.pixelConstants[1][0], 0.0125f, 1e-6f);
    EXPECT_NEAR(LastScreenDraw()->state.pixelConstants[1][1], 0.125f, 1e-6f);
    // Frames in the fade-out draw no more specks.
    EXPECT_EQ(DrawsFrom(0), 0u);
    intro.Skip();
    m_Clock.Advance(100);
    const unsigned presents = m_Rec->PresentCount();
    // A further 0.35 would take 0.25 below zero, so the fade stops at 0 and Frame returns false
    // without presenting.
    EXPECT_FALSE(intro.Frame());
    EXPECT_EQ(intro.GetFade(), 0.0f);
    EXPECT_EQ(m_Rec->PresentCount(), presents);
}

TEST_F(OpeningTest, SkipDuringGrowthFreezesTheTendrils)
{
    COpening intro(&m_Manager);
    InitAsTheProgram(intro);
    intro.Start();
    m_Clock.Advance(1000);
    intro.Frame();
    m_Clock.Advance(1000);
    intro.Frame();
    ASSERT_EQ(intro.GetPhase(), 1);
    const float fade = intro.GetFade();
    // The first second ends the fade-in at 1. The second one, spent in growth, adds 0.4, so the
    // fade is not limited to 1 in this phase.
    EXPECT_NEAR(fade, 1.4f, 1e-5f);
    const int counter = intro.GetCounter();
    intro.Skip();
    m_Clock.Advance(100);
    m_Rec->ForgetLog();
    ASSERT_TRUE(intro.Frame());
    EXPECT_EQ(intro.GetCounter(), counter);
    EXPECT_EQ(DrawsFrom(0), 0u);
    EXPECT_NEAR(intro.GetFade(), fade - 0.35f, 1e-5f);
}

// Init leaves by an exception with the intro partly built. The intro's destructor then has to free
// whatever was already made, which the object count in TearDown checks.
TEST_F(OpeningTest, ArchiveFailuresAreThrownAsText)
{
    {
        std::filesystem::remove("data/Opening.arch");
        COpening intro(&m_Manager);
        EXPECT_EQ(testsupport::ThrownText([&] { InitAsTheProgram(intro); }),
                  u"CFileArchive could not find file \"data\\Opening.arch\"");
    }
    {
        // Without its speck picture the texture cannot be made.
        auto entries = GoodEntries();
        entries.pop_back();
        WriteArchive(entries);
        COpening intro(&m_Manager);
        const std::u16string text = testsupport::ThrownText([&] { InitAsTheProgram(intro); });
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix and leaves the error description after it open.
        EXPECT_EQ(text.rfind(u"Texture could not be created: ", 0), 0u) << testsupport::Utf8(text);
    }
    {
        // A compiled shader missing altogether, cut off in the middle of a token, cut by whole words
        // before its end token (its creation, which takes no length, would read on past the entry), and one
        // whose comment claims more words than the entry holds.
        for (int damage : { 0, 1, 2, 3 }) {
            // Shader code is a row of four-byte tokens. Cutting 2 bytes splits the last token,
            // while size / 8 * 4 keeps about half the data in whole tokens, for example 148 bytes
            // of 300. Byte 6 belongs to the second token, and adding 0x40 there lengthens the
            // comment by 64 tokens, or 256 bytes.
            auto entries = GoodEntries();
            if (damage == 0)
                entries[0].name = "Other.comp";
            else if (damage == 1)
                entries[0].data.resize(entries[0].data.size() - 2);
            else if (damage == 2)
                entries[0].data.resize(entries[0].data.size() / 8 * 4);
            else
                entries[0].data[6] = uint8_t(entries[0].data[6] + 0x40); // the comment's length, bits 16 to 23
            WriteArchive(entries);
            COpening intro(&m_Manager);
            EXPECT_EQ(testsupport::ThrownText([&] { InitAsTheProgram(intro); }),
                      u"Creating shader from compiled buffer failed at creation.");
        }
    }
}

TEST_F(OpeningTest, ReleaseAndDestructionLeaveNothingBehind)
{
    // Made on the heap so that the test can destroy it while it is running and then look at the
    // global pointer, which Start set and the destructor must clear.
    auto* intro = new COpening(&m_Manager);
    InitAsTheProgram(*intro);
    intro->Start();
    m_Clock.Advance(1500);
    intro->Frame();
    intro->Release();
    EXPECT_EQ(intro->GetBranches().Count(), 0u);
    EXPECT_EQ(intro->GetTarget().GetTexture(), nullptr);
    InitAsTheProgram(*intro); // loads anew after a release
    intro->Start();
    delete intro;
    EXPECT_EQ(g_CurrentOpening, nullptr);
}

} // namespace
