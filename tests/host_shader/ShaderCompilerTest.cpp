/*
 * Compiles small HLSL texts through the D3DX entry points and checks what comes back: the
 * messages, the token container and the SPIR-V inside it. CompileText turns the returned buffers
 * into plain copies, ParseShaderContainer unpacks the code, and RegistersOf or HasPositionBuiltIn
 * walk the SPIR-V words. Later tests make the separate compiler process crash, hang, idle out or
 * lose its parent, and then expect an ordinary compile to work again. That process lives on from
 * one compile to the next, and its fault and time settings outlast a test body, so tests that
 * change a limit set it to 0 at the end. The last tests need no failing process: they give the
 * container readers cut, altered and misaligned data.
 */
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include <sys/time.h>
#include <sys/wait.h>

#include "host/graphics/D3DX9.h"
#include "host/graphics/ShaderCompilerTesting.h"
#include "host/graphics/ShaderContainer.h"
#include "TestSupport.h"

using namespace host;

namespace {

// The registers are chosen with gaps, so that a compiler which ignored them and numbered from zero
// would be noticed: Tint sits at c8 although World ends at c3, and Albedo at s1 although nothing
// uses s0.
const char* const kShader = R"(
float4x4 World : register(c0);
float4 Tint : register(c8);
sampler2D Albedo : register(s1);
struct VSOut { float4 pos : POSITION; float2 uv : TEXCOORD0; float4 col : COLOR0; };
VSOut VertexShader(float3 pos : POSITION, float2 uv : TEXCOORD0)
{
    VSOut o;
    o.pos = mul(World, float4(pos, 1));
    o.uv = uv;
    o.col = Tint;
    return o;
}
float4 PixelShader(float2 uv : TEXCOORD0, float4 col : COLOR0) : COLOR
{
    return tex2D(Albedo, uv) * col;
}
)";

// Owns copies of everything a compile returned, so no D3DX buffer has to be released by a test.
// The code is counted in 32-bit words, and it stays empty when no code buffer came back.
struct Result {
    HRESULT hr;
    std::string messages;
    std::vector<uint32_t> code;
};

Result CompileText(const std::string& text, const char* entry, const char* profile)
{
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    // Members of a braced list are initialised in order, so the compile has run and filled both
    // pointers before anything below looks at them.
    Result r { D3DXCompileShader(text.c_str(), UINT(text.size()), nullptr, nullptr, entry, profile, 0, &code, &errors, nullptr),
               {}, {} };
    // Checked apart from the result code, since a compile that succeeds can still bring warnings.
    if (errors) {
        r.messages = static_cast<const char*>(errors->GetBufferPointer());
        errors->Release();
    }
    if (code) {
        // The buffer reports bytes and the container is read in words, hence the division by four.
        r.code.resize(code->GetBufferSize() / 4);
        std::memcpy(r.code.data(), code->GetBufferPointer(), r.code.size() * 4);
        code->Release();
    }
    return r;
}

// Walks the SPIR-V instructions after the five header words. The first word of an instruction
// holds its length in words in the upper half and the opcode in the lower: 0x00040047 is opcode 71
// (OpDecorate), four words long. The shader has a position output when one such decoration is
// BuiltIn (11) with the value Position (0).
bool HasPositionBuiltIn(const std::vector<uint32_t>& spirv)
{
    for (size_t at = 5; at < spirv.size();) {
        const uint32_t op = spirv[at] & 0xFFFF, count = spirv[at] >> 16;
        // A length of zero would leave the index where it is and loop forever.
        if (count == 0)
            return false;
        if (op == 71 && count == 4 && spirv[at + 2] == 11 && spirv[at + 3] == 0)
            return true;
        at += count;
    }
    return false;
}

// The binding of each named variable and the byte offset of each member of $Global.
struct Registers {
    // Keys are the names written in the shader source, values are Vulkan-style binding numbers and
    // byte offsets. A constant register is 16 bytes, so c2 shows up as offset 32.
    std::map<std::string, uint32_t> bindings;
    std::map<std::string, uint32_t> offsets;
};

// SPIR-V packs a string four characters to a word, lowest byte first, and ends it with a zero
// byte; reading the words as characters works on a little-endian host. The word count bounds the
// loop should the zero be absent. "Tint" fills one word and has its end in a second one.
std::string Literal(const uint32_t* w, size_t n)
{
    std::string s;
    for (size_t i = 0; i < n * 4 && reinterpret_cast<const char*>(w)[i]; ++i)
        s += reinterpret_cast<const char*>(w)[i];
    return s;
}

// Gathers names and decorations in one pass and joins them by id only afterwards, so the result
// does not depend on which of the two comes first in the module.
Registers RegistersOf(const std::vector<uint32_t>& spirv)
{
    std::map<uint32_t, std::string> names;
    std::map<std::pair<uint32_t, uint32_t>, std::string> memberNames;
    std::vector<std::pair<uint32_t, uint32_t>> bindings;
    std::vector<std::pair<std::pair<uint32_t, uint32_t>, uint32_t>> offsets;
    for (size_t at = 5; at < spirv.size();) {
        const uint32_t* w = &spirv[at];
        const uint32_t op = w[0] & 0xFFFF, count = w[0] >> 16;
        if (count == 0)
            break;
        // OpName (5) has its text after the opcode word and the id, OpMemberName (6) after one
        // more word for the member index, hence the 2 and 3 taken off the length. Of the
        // decorations, 33 is Binding on a variable and 35 is Offset on a struct member.
        if (op == 5)
            names[w[1]] = Literal(w + 2, count - 2);
        else if (op == 6)
            memberNames[{ w[1], w[2] }] = Literal(w + 3, count - 3);
        else if (op == 71 && w[2] == 33)
            bindings.push_back({ w[1], w[3] });
        else if (op == 72 && w[3] == 35)
            offsets.push_back({ { w[1], w[2] }, w[4] });
        at += count;
    }
    Registers r;
    // Only ids that carry a binding get here; names of functions, types and locals were collected
    // too and are left behind.
    for (const auto& [id, binding] : bindings)
        r.bindings[names[id]] = binding;
    for (const auto& [member, offset] : offsets)
        r.offsets[memberNames[member]] = offset;
    return r;
}

} // namespace

// Unread constants and a sampler stand before and between those that are read, so a compiler that
// gave them registers would shift the expected numbers.
TEST(ShaderCompiler, RegistersGoToWhatTheShaderReadsInDeclarationOrder)
{
    const char* const source = R"(
float4 Unused;
float4x4 UnusedMatrix;
float4 A;
float4 Pair[2];
sampler2D First;
float4x4 M;
sampler2D Fixed : register(s0);
sampler2D NeverRead;
float4 B : register(c1);
sampler2D Second;
float4 PixelShader(float2 uv : TEXCOORD0) : COLOR
{
    return tex2D(First, uv) * A + tex2D(Second, uv) * B + tex2D(Fixed, uv) * Pair[1] + mul(M, A);
}
)";
    const Result ps = CompileText(source, "PixelShader", "ps_2_0");
    ASSERT_EQ(ps.hr, S_OK) << ps.messages;
    const auto c = ParseShaderContainer(ps.code.data(), ps.code.size());
    // Stops the test here on a container that does not parse, since the lines below dereference
    // it.
    ASSERT_TRUE(c);
    const Registers r = RegistersOf(c->spirv);
    // B keeps c1; A, Pair and M fill from c0 around it; the unread constants are gone.
    EXPECT_EQ(r.offsets, (std::map<std::string, uint32_t> { { "A", 0 }, { "B", 16 }, { "Pair", 32 }, { "M", 64 } }));
    // A in c0, B in c1, Pair in c2 and c3, M in c4 to c7: eight registers, with no gap.
    EXPECT_EQ(c->constantRegisterCount, 8u);
    // Samplers follow the same rule in a numbering of their own: Fixed keeps s0 although it is
    // declared after First, which therefore moves on to s1, and Second takes s2. The mask has one
    // bit for each of them, 1 + 2 + 4 = 7.
    EXPECT_EQ(r.bindings.at("Fixed"), 0u);
    EXPECT_EQ(r.bindings.at("First"), 1u);
    EXPECT_EQ(r.bindings.at("Second"), 2u);
    EXPECT_EQ(c->samplerMask, 0x7u);

    // Two constants and two samplers without registers: c0, c1, s0, s1.
    const char* const plain = R"(
float4 A;
float4 B;
sampler2D S1;
sampler2D S2;
float4 PixelShader(float2 uv : TEXCOORD0) : COLOR { return tex2D(S1, uv) * A + tex2D(S2, uv) * B; }
)";
    const Result p = CompileText(plain, "PixelShader", "ps_2_0");
    ASSERT_EQ(p.hr, S_OK) << p.messages;
    const auto pc = ParseShaderContainer(p.code.data(), p.code.size());
    ASSERT_TRUE(pc);
    const Registers pr = RegistersOf(pc->spirv);
    EXPECT_EQ(pr.offsets, (std::map<std::string, uint32_t> { { "A", 0 }, { "B", 16 } }));
    EXPECT_EQ(pr.bindings.at("S1"), 0u);
    EXPECT_EQ(pr.bindings.at("S2"), 1u);
    EXPECT_EQ(pc->samplerMask, 0x3u);
    EXPECT_EQ(pc->constantRegisterCount, 2u);
}

// An effect file compiled for one entry point: its textures, sampler states and techniques are passed
// over; messages still name the lines of the file.
TEST(ShaderCompiler, EffectFileSyntaxIsPassedOver)
{
    const std::string effect = R"(float4x4 World;
texture DiffuseMap < string ResourceName = "stone.png"; >;
Texture Other;
sampler2D Diffuse = sampler_state
{
    Texture = <DiffuseMap>; // a comment }
    MinFilter = Linear;
    AddressU = Clamp;
};
sampler2D Plain = SAMPLER_STATE { Texture = (Other); };
struct VSOut { float4 pos : POSITION; float2 uv : TEXCOORD0; };
VSOut VS(float3 pos : POSITION, float2 uv : TEXCOORD0) { VSOut o; o.pos = mul(World, float4(pos, 1)); o.uv = uv; return o; }
float4 PS(float2 uv : TEXCOORD0) : COLOR { return tex2D(Diffuse, uv) + tex2D(Plain, uv); }
technique Main
{
    pass P0
    {
        VertexShader = compile vs_2_0 VS();
        PixelShader = compile ps_2_0 PS();
        AlphaBlendEnable = true;
    }
}
technique10 Other { pass { SetPixelShader(CompileShader(ps_4_0, PS())); } }
)";
    // Both entry points come from the same text, and the empty message strings show that skipping
    // the effect syntax raises no warning either.
    const Result vs = CompileText(effect, "VS", "vs_2_0");
    EXPECT_EQ(vs.hr, S_OK) << vs.messages;
    EXPECT_EQ(vs.messages, "");
    const Result ps = CompileText(effect, "PS", "ps_2_0");
    ASSERT_EQ(ps.hr, S_OK) << ps.messages;
    EXPECT_EQ(ps.messages, "");
    const auto c = ParseShaderContainer(ps.code.data(), ps.code.size());
    ASSERT_TRUE(c);
    const Registers r = RegistersOf(c->spirv);
    // Neither sampler names a register, so they are numbered in the order of their declaration.
    EXPECT_EQ(r.bindings.at("Diffuse"), 0u);
    EXPECT_EQ(r.bindings.at("Plain"), 1u);

    const Result bad = CompileText(effect + "float4 Broken() : COLOR { return missingName; }\n", "PS", "ps_2_0");
    EXPECT_TRUE(FAILED(bad.hr));
    EXPECT_NE(bad.messages.find("memory:24:"), std::string::npos) << bad.messages;
}

TEST(ShaderCompiler, VertexShaderContainerCarriesSemanticsAndRegisters)
{
    const Result vs = CompileText(kShader, "VertexShader", "vs_2_0");
    ASSERT_EQ(vs.hr, S_OK) << vs.messages;
    EXPECT_EQ(vs.messages, "");
    ASSERT_FALSE(vs.code.empty());
    // The container is framed like Direct3D 9 shader code, with a version token as its first word
    // and an end token as its last.
    EXPECT_EQ(vs.code.front(), kVertexShaderVersionToken);
    EXPECT_EQ(vs.code.back(), kShaderEndToken);
    const auto c = ParseShaderContainer(vs.code.data(), vs.code.size());
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->pixel);
    ASSERT_EQ(c->inputs.size(), 2u);
    // Inputs are listed in parameter order, and the component count follows the declared type: 3
    // for float3, 2 for float2.
    EXPECT_EQ(c->inputs[0].usage, uint32_t(D3DDECLUSAGE_POSITION));
    EXPECT_EQ(c->inputs[0].components, 3u);
    EXPECT_EQ(c->inputs[1].usage, uint32_t(D3DDECLUSAGE_TEXCOORD));
    EXPECT_EQ(c->inputs[1].components, 2u);
    // Outputs follow the member order of VSOut.
    ASSERT_EQ(c->outputs.size(), 3u);
    EXPECT_EQ(c->outputs[0].usage, uint32_t(D3DDECLUSAGE_POSITION));
    EXPECT_EQ(c->outputs[1].usage, uint32_t(D3DDECLUSAGE_TEXCOORD));
    EXPECT_EQ(c->outputs[2].usage, uint32_t(D3DDECLUSAGE_COLOR));
    // The count reaches up to the highest register read and includes the gap c4 to c7: nine,
    // although only five registers hold data.
    EXPECT_EQ(c->constantRegisterCount, 9u); // World in c0-c3, Tint in c8
    // The position has to be marked in the SPIR-V as well as in the list of outputs, because the
    // graphics pipeline takes it from the built-in.
    EXPECT_TRUE(HasPositionBuiltIn(c->spirv));
}

TEST(ShaderCompiler, PixelShaderContainer)
{
    const Result ps = CompileText(kShader, "PixelShader", "ps_2_0");
    ASSERT_EQ(ps.hr, S_OK) << ps.messages;
    const auto c = ParseShaderContainer(ps.code.data(), ps.code.size());
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->pixel);
    // Bit 1 alone: the sampler stays at s1 and s0 is not reported as used.
    EXPECT_EQ(c->samplerMask, 1u << 1);
    ASSERT_EQ(c->inputs.size(), 2u);
    EXPECT_EQ(c->inputs[0].usage, uint32_t(D3DDECLUSAGE_TEXCOORD));
    EXPECT_EQ(c->inputs[1].usage, uint32_t(D3DDECLUSAGE_COLOR));
}

TEST(ShaderCompiler, WarningsAndErrorsComeBackAsMessages)
{
    // The initialiser on a struct member draws a warning but no error, and it stands before a
    // shader that is otherwise good, so code and message must come back together.
    const std::string warned = std::string("struct Unused { float a = 1; };\n") + kShader;
    const Result w = CompileText(warned, "PixelShader", "ps_2_0");
    EXPECT_EQ(w.hr, S_OK);
    EXPECT_NE(w.messages.find("WARNING"), std::string::npos) << w.messages;
    EXPECT_FALSE(w.code.empty());

    const Result e = CompileText("float4 PixelShader() : COLOR { return undefinedThing; }", "PixelShader", "ps_2_0");
    EXPECT_TRUE(FAILED(e.hr));
    EXPECT_NE(e.messages.find("undefinedThing"), std::string::npos) << e.messages;
    // A failed compile brings a message and no code.
    EXPECT_TRUE(e.code.empty());

    // The text compiles under ps_2_0 above, so only the geometry shader profile can be the cause
    // of this failure.
    const Result p = CompileText(kShader, "PixelShader", "gs_4_0");
    EXPECT_TRUE(FAILED(p.hr));
}

TEST(ShaderCompiler, AGlobalRedeclaredWithAnotherTypeIsAnError)
{
    // The HLSL front end underneath would crash on these; the compiler reports them instead.
    const std::string entry = "\nfloat4 PixelShader() : COLOR { return 0; }\n";
    // The cases differ in how the second declaration is reached: directly behind the first, after
    // a comment that holds the same name, and as a later name of a list followed by a declaration
    // with an initialiser.
    for (const auto& [source, name] : { std::pair { "float4 ma;float ma;", "ma" },
                                        std::pair { "sampler2D s : register(s0);\n// s\nfloat s;", "s" },
                                        std::pair { "float4 a, b;\nfloat3 b = 1;", "b" } }) {
        SCOPED_TRACE(source);
        const Result r = CompileText(source + entry, "PixelShader", "ps_2_0");
        EXPECT_TRUE(FAILED(r.hr));
        // The closing quote is part of the search, so a longer name that merely starts alike would
        // not match.
        EXPECT_NE(r.messages.find(std::string("redefinition of '") + name + "'"), std::string::npos) << r.messages;
        EXPECT_TRUE(r.code.empty());
    }
    // Locals, members, parameters and functions of the same name as a global are no redefinition.
    const Result fine = CompileText("struct S { float2 a; };\nfloat4 a : register(c0);\n"
                                    "float f(float a) { return a; }\n"
                                    "float4 PixelShader() : COLOR { float3 a = 1; return f(a.x); }\n",
                                    "PixelShader", "ps_2_0");
    EXPECT_EQ(fine.hr, S_OK) << fine.messages;
}

// The descriptor that reads the directory is counted as well, so the number is good only for
// comparison with another call of this function.
size_t OpenFileCount()
{
    return size_t(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

// True when no child process of this one is left, running or unreaped.
bool NoChildLeft()
{
    // With WNOHANG the call returns 0 for a child that still runs and its id for one that has
    // ended, which it also reaps; both mean that a child was there. Only -1 with ECHILD says there
    // is none, and errno means something only after the failure, so it is tested second.
    return ::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

// Texts on which the HLSL front end underneath dereferences a null pointer: a malformed parameter list with
// a cast to a matrix in a call of mul, and a global declared again as a nameless struct.
const char* const kFrontEndCrashers[] = {
    "float4x4 World:register(c);float4x4 ViewProjection:register(s);struct VertexOutput{float position:o;float e;}"
    "r(float3 position:t,float first,float1 second:D){VertexOutput o.position=(((position,0),World),ViewProjection);"
    "(first,(float)World);second=mul(second,(float3x3)W)",
    "float4 d;\n\nstruct{\n}d",
};

TEST(ShaderCompiler, AFrontEndCrashIsAFailedCompileWithAMessage)
{
    // Kept for the last line of the test, where a compile after all the crashes must give the same
    // words.
    const Result before = CompileText(kShader, "VertexShader", "vs_2_0");
    ASSERT_EQ(before.hr, S_OK) << before.messages;
    for (const char* source : kFrontEndCrashers)
        for (const char* profile : { "vs_2_0", "ps_2_0" }) {
            SCOPED_TRACE(std::string(source) + " / " + profile);
            // The entry point follows the profile by its first letter. Each text runs under both
            // profiles, which makes four crashes in a row.
            const Result r = CompileText(source, profile[0] == 'v' ? "VertexShader" : "PixelShader", profile);
            EXPECT_EQ(r.hr, E_FAIL);
            // Signal 11 is SIGSEGV on Linux. "memory" stands where a file name would, as the text
            // came from a string.
            EXPECT_EQ(r.messages, "memory: error: the shader compiler failed (signal 11)\n");
            EXPECT_TRUE(r.code.empty());
        }
    // Through a file the message names the file; and the compiler goes on as before.
    testsupport::TempDir dir;
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the compiler opens the file.
    std::ofstream(dir.File("Broken.txt")) << kFrontEndCrashers[0];
    std::u16string path;
    // Widens character by character, which is right for a path of plain ASCII.
    for (char c : dir.File("Broken.txt"))
        path += char16_t(c);
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    EXPECT_EQ(D3DXCompileShaderFromFileW(path.c_str(), nullptr, nullptr, "VertexShader", "vs_2_0", 0, &code, &errors,
                                         nullptr),
              E_FAIL);
    EXPECT_EQ(code, nullptr);
    ASSERT_NE(errors, nullptr);
    EXPECT_EQ(static_cast<const char*>(errors->GetBufferPointer()),
              dir.File("Broken.txt") + ": error: the shader compiler failed (signal 11)\n");
    errors->Release();
    EXPECT_EQ(CompileText(kShader, "VertexShader", "vs_2_0").code, before.code);
}

// Every way the compiler's process can fail ends the compile with its reason and the process, which is
// waited for; the next compile has a new one, gives what the old one gave, and no socket is left over.
TEST(ShaderCompiler, AFailedChildEndsTheCompileWithItsReason)
{
    // This first compile also makes sure that a compiler process is running, which the next two
    // checks rely on.
    const Result before = CompileText(kShader, "PixelShader", "ps_2_0");
    ASSERT_EQ(before.hr, S_OK) << before.messages;
    // Counted while the process is alive, so its connection is included. A later count taken after
    // a replacement has started must be equal; one descriptor left open by a failure would raise
    // it.
    const size_t files = OpenFileCount();
    EXPECT_FALSE(NoChildLeft()); // the compiler's process, kept for the next compile
    // Keeps the hanging case short; its expected message quotes the same 300 ms.
    SetShaderCompileTimeLimit(300);
    const std::pair<ShaderCompilerFault, const char*> cases[] = {
        { ShaderCompilerFault::Crash, "signal 11" },
        { ShaderCompilerFault::Exit, "exit status 3" },
        { ShaderCompilerFault::Hang, "no answer within 300 ms" },
        { ShaderCompilerFault::ShortAnswer, "damaged answer" },
        { ShaderCompilerFault::OversizedAnswer, "damaged answer" },
        { ShaderCompilerFault::GarbledAnswer, "damaged answer" },
    };
    for (const auto& [fault, reason] : cases) {
        SCOPED_TRACE(reason);
        // The fault is spent on one compile: the second compile of the same round succeeds without
        // any reset.
        FailNextShaderCompile(fault);
        const Result r = CompileText(kShader, "PixelShader", "ps_2_0");
        EXPECT_EQ(r.hr, E_FAIL);
        EXPECT_EQ(r.messages, std::string("memory: error: the shader compiler failed (") + reason + ")\n");
        EXPECT_TRUE(r.code.empty());
        // Has to come before the next compile, which starts a child of its own.
        EXPECT_TRUE(NoChildLeft());
        const Result after = CompileText(kShader, "PixelShader", "ps_2_0");
        EXPECT_EQ(after.hr, S_OK);
        EXPECT_EQ(after.code, before.code);
        EXPECT_EQ(OpenFileCount(), files);
    }
    // The setting outlives this test, so the short limit is not left to the tests that follow.
    SetShaderCompileTimeLimit(0);
}

// The compiler's process ends when no compile comes for a while; the next compile has a new one.
TEST(ShaderCompiler, AnIdleCompilerProcessEndsAndTheNextCompileStartsAnother)
{
    // Set before the compile, so that the process waiting afterwards ends after about 20 ms and
    // the test need not wait long.
    SetShaderCompilerIdleLimit(20);
    const Result first = CompileText(kShader, "VertexShader", "vs_2_0");
    ASSERT_EQ(first.hr, S_OK);
    int status = 0;
    // Blocks until the child ends and reaps it here, outside the compiler's own bookkeeping. The
    // next compile must therefore cope with a process that is gone and already waited for.
    ASSERT_GT(::waitpid(-1, &status, 0), 0); // the process, ended by itself
    // An ordinary exit, as opposed to death by a signal.
    EXPECT_TRUE(WIFEXITED(status));
    const Result second = CompileText(kShader, "VertexShader", "vs_2_0");
    EXPECT_EQ(second.hr, S_OK) << second.messages;
    EXPECT_EQ(second.code, first.code);
    SetShaderCompilerIdleLimit(0);
}

// A process that dies while its compile waits takes the compiler's process with it.
TEST(ShaderCompiler, TheChildEndsWithItsParent)
{
    // The forked copy plays the program that uses the compiler, so it can be killed without ending
    // the test run. That makes the compiler's process a grandchild of this one.
    const pid_t parent = ::fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
        // A hanging compile keeps both processes in place until the kill. If it does return, _exit
        // leaves at once without running the rest of the tests a second time.
        FailNextShaderCompile(ShaderCompilerFault::Hang);
        CompileText(kShader, "PixelShader", "ps_2_0");
        ::_exit(0);
    }
    // The compiler's process, once there is one.
    const std::string children = "/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children";
    pid_t child = 0;
    // Zero from waitpid means the forked process still runs. Should it end by itself the loop ends
    // too, and the assertion below reports that no compiler process was seen.
    while (child == 0 && ::waitpid(parent, nullptr, WNOHANG) == 0) {
        // While the list is still empty nothing is read and child stays 0, so the loop tries
        // again.
        std::ifstream(children) >> child;
        ::usleep(1000);
    }
    ASSERT_GT(child, 0);
    ::kill(parent, SIGKILL);
    ::waitpid(parent, nullptr, 0);
    // Gone, or a zombie left to whoever adopted it; a child still hanging fails the test by its time-out.
    auto alive = [child] {
        // The first three fields are the id, the name and the state letter. Once the process is
        // gone the file cannot be opened, the reads fail and the result is false.
        std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
        std::string pid, name, state;
        return stat >> pid >> name >> state && state != "Z" && state != "X";
    };
    while (alive())
        ::usleep(1000);
}

// Signals arriving while a compile waits for its child interrupt the waiting calls; the compile goes on.
TEST(ShaderCompiler, SignalsDuringACompileDoNotDisturbIt)
{
    // The reference results are made before the timer starts, free of interruptions.
    const Result vs = CompileText(kShader, "VertexShader", "vs_2_0");
    const Result ps = CompileText(kShader, "PixelShader", "ps_2_0");
    ASSERT_EQ(vs.hr, S_OK);
    ASSERT_EQ(ps.hr, S_OK);
    // Static, because a lambda without captures can serve as a signal handler but cannot reach
    // locals of the function. The type is one a handler may write.
    static volatile sig_atomic_t alarms = 0;
    struct sigaction action {};
    action.sa_handler = [](int) { alarms = alarms + 1; };
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no restart: the calls return EINTR
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
    // The first delay and the interval are both 200 microseconds, short enough for signals to hit
    // a compile many times over.
    const itimerval every { { 0, 200 }, { 0, 200 } };
    ASSERT_EQ(setitimer(ITIMER_REAL, &every, nullptr), 0);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(CompileText(kShader, "VertexShader", "vs_2_0").code, vs.code);
        EXPECT_EQ(CompileText(kShader, "PixelShader", "ps_2_0").code, ps.code);
    }
    // A zero interval stops the timer. This comes before the old handler is put back, because the
    // default action of SIGALRM would end the process.
    const itimerval off {};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &previous, nullptr);
}

TEST(ShaderCompiler, FromFileAcceptsBackslashesAndReportsMissingFiles)
{
    testsupport::TempDir dir;
    // The names on disk differ from the path asked for below in letter case as well as in the
    // separator, so both have to be resolved.
    std::filesystem::create_directories(dir.Path() / "Shaders");
    std::ofstream(dir.File("Shaders/Main.txt")) << kShader;
    std::u16string path;
    for (char c : dir.Path().string() + "\\shaders\\main.TXT")
        path += char16_t(c);
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    EXPECT_EQ(D3DXCompileShaderFromFileW(path.c_str(), nullptr, nullptr, "VertexShader", "vs_2_0", 0, &code, &errors, nullptr),
              S_OK);
    ASSERT_NE(code, nullptr);
    // Without messages there is no error buffer at all, not an empty one.
    EXPECT_EQ(errors, nullptr);
    EXPECT_TRUE(ParseShaderContainer(static_cast<const uint32_t*>(code->GetBufferPointer()), code->GetBufferSize() / 4));
    // The pointer keeps its old value after the release. The failing call below gets it as it is
    // and must set it to null itself, which the check on code then shows.
    code->Release();

    EXPECT_TRUE(FAILED(D3DXCompileShaderFromFileW(u"no/such/file.txt", nullptr, nullptr, "VertexShader", "vs_2_0", 0, &code,
                                                  &errors, nullptr)));
    EXPECT_EQ(code, nullptr);
    EXPECT_EQ(errors, nullptr);
}

TEST(ShaderContainer, DamagedContainersAreRefused)
{
    ShaderContainer c;
    // Three arbitrary words are enough: the container reader checks the framing and does not look
    // into the SPIR-V.
    c.spirv = { 1, 2, 3 };
    c.inputs = { { 0, 0, 0, 3 } };
    auto words = BuildShaderContainer(c);
    ASSERT_TRUE(ParseShaderContainer(words.data(), words.size()));
    // Tries every shorter length from 0 up. The words behind the cut are intact, so the length
    // passed in is the only thing that tells the reader to refuse.
    for (size_t cut = 0; cut < words.size(); ++cut)
        EXPECT_FALSE(ParseShaderContainer(words.data(), cut)) << cut;
    // Each kind of damage gets a fresh copy, so that a refusal has one possible cause.
    auto badVersion = words;
    badVersion[0] = 0xFFFF0300u;
    EXPECT_FALSE(ParseShaderContainer(badVersion.data(), badVersion.size()));
    auto badCount = words;
    badCount[3] = 1000; // the SPIR-V word count runs past the payload
    EXPECT_FALSE(ParseShaderContainer(badCount.data(), badCount.size()));
}

// A container read without its length stops at the word where its end token belongs: here a comment
// token claiming a full block, in a buffer that ends with it.
TEST(ShaderContainer, ReadingStopsWhereTheEndTokenBelongs)
{
    const Result ps = CompileText(kShader, "PixelShader", "ps_2_0");
    ASSERT_EQ(ps.hr, S_OK) << ps.messages;
    std::vector<uint32_t> words = ps.code;
    // The length of a comment sits above bit 16, so this claims 32767 further words where none
    // follow.
    words.back() = kShaderCommentOpcode | (0x7FFFu << 16);
    // An allocation of exactly this many words, with no spare capacity behind it, lets a memory
    // checker notice a read of even one word too many.
    const std::unique_ptr<uint32_t[]> exact(new uint32_t[words.size()]);
    std::copy(words.begin(), words.end(), exact.get());
    EXPECT_FALSE(ParseShaderContainer(exact.get()));
    // With its end token it reads as before, also at an address that is not a multiple of four.
    words.back() = kShaderEndToken;
    // One byte more than the code, so that it can start at offset 1.
    std::vector<uint8_t> bytes(words.size() * 4 + 1);
    std::memcpy(bytes.data() + 1, words.data(), words.size() * 4);
    const auto c = ParseShaderContainer(reinterpret_cast<const uint32_t*>(bytes.data() + 1));
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->pixel);
}

TEST(ShaderContainer, CodeSizeIsFoundWithinTheBytesGiven)
{
    const Result vs = CompileText(kShader, "VertexShader", "vs_2_0");
    ASSERT_EQ(vs.hr, S_OK) << vs.messages;
    const UINT size = UINT(vs.code.size() * 4);
    // One byte in front and seven behind the code make up the eight extra ones.
    std::vector<uint8_t> bytes(size + 8, 0xAB); // code at an odd address, then other bytes
    std::memcpy(bytes.data() + 1, vs.code.data(), size);
    EXPECT_EQ(HostShaderCodeSize(bytes.data() + 1, size), size);
    // Given all seven trailing bytes as well, the size still ends at the end token and does not
    // simply repeat the length passed in.
    EXPECT_EQ(HostShaderCodeSize(bytes.data() + 1, size + 7), size);
    // Every cut loses at least part of the end token. The result is then 0 and not a partial size,
    // down to the case where a single byte is absent.
    for (UINT cut : { 0u, 3u, 4u, 8u, size / 2, size - 4, size - 1 })
        EXPECT_EQ(HostShaderCodeSize(bytes.data() + 1, cut), 0u) << cut;
    // Source text instead of compiled code gives 0 too, and so does a null pointer, even with a
    // length that is not zero.
    const uint8_t text[] = "float4 PixelShader() : COLOR { return 1; }";
    EXPECT_EQ(HostShaderCodeSize(text, sizeof text), 0u);
    EXPECT_EQ(HostShaderCodeSize(nullptr, 100), 0u);
}

