/*
 * Compiles shaders from files written into the test's own working folder and checks what the user
 * would be shown and what is thrown. The message box function is swapped for one that records its
 * arguments, so no test waits for a click. A clean compile shows nothing; compiler messages,
 * warnings included, go into a box and into the thrown text; a failure without messages is thrown
 * without a box.
 */
#include "RenderTestSupport.h"

#include <fstream>

#include "render/MessageBoxHook.h"
#include "render/ShaderHandle.h"

using namespace host;
using namespace rendertest;

namespace {

// Both entry points are in one source, so one file serves the vertex and the pixel tests.
const char* const kShader = R"(
float4x4 World : register(c0);
sampler2D Albedo : register(s0);
struct VSOut { float4 pos : POSITION; float2 uv : TEXCOORD0; };
VSOut VertexShader(float3 pos : POSITION, float2 uv : TEXCOORD0)
{
    VSOut o;
    o.pos = mul(World, float4(pos, 1));
    o.uv = uv;
    return o;
}
float4 PixelShader(float2 uv : TEXCOORD0) : COLOR
{
    return tex2D(Albedo, uv);
}
)";

// The text is copied, as the caller's pointer need not outlive the call. For the caption it
// matters only whether one was passed.
struct Box {
    HWND owner;
    std::u16string text;
    bool hasCaption;
    UINT type;
};
// The replacement is a plain function with no context argument, so its records have to be global;
// SetUp empties them for each test.
std::vector<Box> g_Boxes;

int RecordBox(HWND owner, const char16_t* text, const char16_t* caption, UINT type)
{
    g_Boxes.push_back({ owner, text ? text : u"", caption != nullptr, type });
    // 1 is IDOK, the answer of a user who closes the box with its button.
    return 1;
}

class ShaderFromFileTest : public DataFolderTest {
protected:
    void SetUp() override
    {
        DataFolderTest::SetUp();
        g_Boxes.clear();
        // The hook is global. The old function is kept so that TearDown can put it back for later
        // tests.
        m_Previous = ShowMessageBox;
        ShowMessageBox = RecordBox;
    }
    void TearDown() override
    {
        ShowMessageBox = m_Previous;
        DataFolderTest::TearDown();
    }
    // Binary mode keeps line ends as written. The temporary stream closes at the end of the
    // statement, so the file is complete before the compiler opens it.
    void Write(const char* name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

    MessageBoxFunction m_Previous = nullptr;
};

TEST_F(ShaderFromFileTest, AShaderThatCompilesCleanlyShowsNothing)
{
    Write("MainShader.txt", kShader);
    CShaderHandle vs, ps;
    vs.CreateVertexShaderFromFile(Device(), u"MainShader.txt", "VertexShader", "vs_2_0", 0);
    ps.CreatePixelShaderFromFile(Device(), u"MainShader.txt", "PixelShader", "ps_2_0", 0);
    ASSERT_NE(rec::ShaderOf(vs.Get()), nullptr);
    EXPECT_FALSE(rec::ShaderOf(vs.Get())->pixel);
    EXPECT_TRUE(rec::ShaderOf(ps.Get())->pixel);
    EXPECT_TRUE(g_Boxes.empty());
}

TEST_F(ShaderFromFileTest, ErrorsAndWarningsAreShownAndThrown)
{
    Write("Broken.txt", "float4 PixelShader() : COLOR { return undefinedThing; }\n");
    // The initializer inside the struct draws a warning, while the shader after it is the valid
    // one from above.
    Write("Warned.txt", std::string("struct Unused { float a = 1; };\n") + kShader);
    // The warned file comes last because the check after the loop reads the box it leaves behind.
    for (const char16_t* file : { u"Broken.txt", u"Warned.txt" }) {
        SCOPED_TRACE(Narrow(file));
        g_Boxes.clear();
        CShaderHandle ps;
        const std::u16string text
            = testsupport::ThrownText([&] { ps.CreatePixelShaderFromFile(Device(), file, "PixelShader", "ps_2_0", 0); });
        ASSERT_EQ(g_Boxes.size(), 1u);
        const Box& box = g_Boxes[0];
        EXPECT_EQ(box.owner, nullptr);
        EXPECT_FALSE(box.hasCaption);
        EXPECT_EQ(box.type, 0u); // MB_OK
        EXPECT_FALSE(box.text.empty());
        EXPECT_EQ(text, u"Shader could not be created from file \"" + std::u16string(file) + u"\":\n" + box.text);
        // A warning alone is treated like an error: the handle stays empty.
        EXPECT_EQ(ps.Get(), nullptr);
    }
    EXPECT_NE(g_Boxes[0].text.find(u"WARNING"), std::u16string::npos) << Narrow(g_Boxes[0].text);
}

TEST_F(ShaderFromFileTest, FailuresWithoutMessagesAreThrownWithoutABox)
{
    CShaderHandle vs;
    // A file that cannot be opened yields no compiler messages, so the fixed text for the compile
    // step is thrown.
    EXPECT_EQ(testsupport::ThrownText(
                  [&] { vs.CreateVertexShaderFromFile(Device(), u"Missing.txt", "VertexShader", "vs_2_0", 0); }),
              u"Creating shader from file failed at compilation.");
    Write("MainShader.txt", kShader);
    // Here the source compiles and the device refuses the result, so the text names the creation
    // step instead.
    rec::FailNext(rec::Failure::VertexShader, D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(testsupport::ThrownText(
                  [&] { vs.CreateVertexShaderFromFile(Device(), u"MainShader.txt", "VertexShader", "vs_2_0", 0); }),
              u"Creating shader from file failed at creation.");
    EXPECT_TRUE(g_Boxes.empty());
    EXPECT_EQ(vs.Get(), nullptr);
}

} // namespace
