/*
 * Checks the wrappers around device objects: textures, vertex and index buffers, shader handles
 * and the release helpers. The tests compare the recorder's count of live objects before and after
 * a step to see that replaced objects are freed, and read its log for the arguments passed on.
 * Failures are requested from the recorder just ahead of the call meant to fail; the test then
 * compares the thrown text and, in most cases, checks that the wrapper is empty. The last test
 * covers a plain text conversion and needs no device.
 */
#include "RenderTestSupport.h"

#include <memory>

#include "host/graphics/ShaderContainer.h"
#include "render/Buffers.h"
#include "render/SafeRelease.h"
#include "render/ShaderHandle.h"
#include "render/Texture.h"

using namespace host;
using namespace rendertest;

namespace {

using ResourcesTest = DataFolderTest;

TEST_F(ResourcesTest, TexturesReplaceWhatTheyHoldAndFailWithoutAFileName)
{
    testsupport::WriteFileBytes("data/a.png", ImageBytes("png", 3, 3));
    CTexture texture;
    texture.Load(Device(), u"data/a.png", 0);
    IDirect3DTexture9* first = texture.GetTexture();
    ASSERT_NE(first, nullptr);
    // The 3 x 3 picture is rounded up to powers of two, and a level count of 0 asks for the full
    // chain: 4, 2 and 1 texels wide.
    EXPECT_EQ(first->GetLevelCount(), 3u); // 4 x 4
    const int withOne = rec::LiveObjects();
    texture.Load(Device(), u"data/a.png", 1);
    // Two loads into one wrapper leave one texture alive. The second asked for a single level,
    // which also shows that the texture really was replaced.
    EXPECT_EQ(rec::LiveObjects(), withOne); // the first one is gone
    EXPECT_EQ(texture.GetTexture()->GetLevelCount(), 1u);

    // A failed load leaves the wrapper empty; the old texture was released first.
    const std::u16string text = testsupport::ThrownText([&] { texture.Load(Device(), u"data/missing.png", 0); });
    EXPECT_EQ(text, u"Texture could not be created: Invalid data");
    EXPECT_EQ(texture.GetTexture(), nullptr);
    // One less than with a texture loaded: the old one went although nothing took its place.
    EXPECT_EQ(rec::LiveObjects(), withOne - 1);
    // Releasing an empty wrapper, even twice, must do nothing.
    texture.Release();
    texture.Release();
}

TEST_F(ResourcesTest, TexturesFromMemoryAndRenderTargets)
{
    const std::vector<uint8_t> tga = ImageBytes("tga", 8, 8);
    FileData data;
    data.m_Data = new uint8_t[tga.size()];
    std::memcpy(data.m_Data, tga.data(), tga.size());
    data.m_SizeLow = uint32_t(tga.size());
    CTexture texture;
    texture.LoadFromMemory(Device(), data, 0);
    // The full chain of an 8 x 8 picture is 8, 4, 2, 1.
    EXPECT_EQ(texture.GetTexture()->GetLevelCount(), 4u);

    FileData missing; // an archive entry that was not found
    // Without data the text ends in "Invalid call", unlike the "Invalid data" of a missing file.
    EXPECT_EQ(testsupport::ThrownText([&] { texture.LoadFromMemory(Device(), missing, 1); }),
              u"Texture could not be created: Invalid call");

    texture.Create(Device(), 512, 512, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT);
    const auto call = m_Rec->CallsNamed("CreateTexture").back();
    // The recorded numbers are width, height, levels, usage, format and pool, in the order of the
    // device call.
    EXPECT_EQ(call.ints, (std::vector<int64_t> { 512, 512, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT }));
    // The request comes after the successful Create, so it hits the second one. That also has to
    // give up the render target made first, which the null check below shows.
    rec::FailNext(rec::Failure::Texture, D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(testsupport::ThrownText([&] {
        texture.Create(Device(), 512, 512, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT);
    }),
              u"Texture could not be created: Out of video memory");
    EXPECT_EQ(texture.GetTexture(), nullptr);
}

TEST_F(ResourcesTest, SafeReleaseEmptiesThePointer)
{
    IDirect3DVertexBuffer9* none = nullptr;
    // The helper takes the pointer's address so that it can set it to null, and it accepts one
    // that is null already.
    SafeRelease(&none);
    EXPECT_EQ(none, nullptr);
    IDirect3DVertexBuffer9* vb = nullptr;
    Device()->CreateVertexBuffer(16, 0, 0, D3DPOOL_MANAGED, &vb, nullptr);
    const int live = rec::LiveObjects();
    SafeRelease(&vb);
    EXPECT_EQ(vb, nullptr);
    EXPECT_EQ(rec::LiveObjects(), live - 1);

    ComPtr<IDirect3DVertexBuffer9> owned;
    SafeRelease(&owned);
    Device()->CreateVertexBuffer(16, 0, 0, D3DPOOL_MANAGED, owned.Receive(), nullptr);
    // `live` was counted while vb held a buffer. That one is gone and `owned` now holds another,
    // so the number is the same again.
    EXPECT_EQ(rec::LiveObjects(), live);
    SafeRelease(&owned);
    EXPECT_FALSE(owned);
    EXPECT_EQ(rec::LiveObjects(), live - 1);
}

TEST_F(ResourcesTest, BuffersKeepTheirValuesAndReportFailures)
{
    CVertexBuffer vb;
    vb.Create(Device(), 320, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT);
    EXPECT_EQ(vb.GetLength(), 320u);
    EXPECT_EQ(m_Rec->CallsNamed("CreateVertexBuffer").back().ints,
              (std::vector<int64_t> { 320, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT }));
    rec::FailNext(rec::Failure::VertexBuffer, D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(testsupport::ThrownText([&] { vb.Create(Device(), 64, 0, 0, D3DPOOL_MANAGED); }),
              u"Mesh could not be created: Out of video memory");
    // The 320-byte buffer from the first Create is not kept when its replacement fails.
    EXPECT_EQ(vb.GetBuffer(), nullptr);

    CIndexBuffer ib;
    ib.Create(Device(), 24, D3DUSAGE_WRITEONLY, D3DFMT_INDEX32, D3DPOOL_MANAGED);
    EXPECT_EQ(ib.GetFormat(), D3DFMT_INDEX32);
    rec::FailNext(rec::Failure::IndexBuffer, E_OUTOFMEMORY);
    EXPECT_EQ(testsupport::ThrownText([&] { ib.Create(Device(), 24, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED); }),
              u"IndexBuffer could not be created: Out of memory");
    EXPECT_EQ(ib.GetBuffer(), nullptr);
}

TEST_F(ResourcesTest, ShaderHandlesFromCompiledCodeAndDeclarations)
{
    host::ShaderContainer container;
    container.pixel = true;
    // Five words are the length of a bare SPIR-V header, with no instructions after it. That is
    // enough here, as nothing is drawn with these shaders.
    container.spirv = { 0x07230203u, 0x00010000u, 0, 1, 0 };
    const std::vector<uint32_t> pixelCode = host::BuildShaderContainer(container);
    // The same container, marked as a vertex shader, gives code that the pixel shader call must
    // refuse.
    container.pixel = false;
    const std::vector<uint32_t> vertexCode = host::BuildShaderContainer(container);
    {
        // The inner block ends the lives of the handles before the objects are counted.
        CShaderHandle pixel;
        pixel.CreatePixelShaderFromBuffer(Device(), pixelCode.data());
        ASSERT_NE(pixel.GetPixelShader(), nullptr);
        EXPECT_TRUE(rec::ShaderOf(pixel.Get())->pixel);
        CShaderHandle wrongKind;
        EXPECT_EQ(testsupport::ThrownText([&] { wrongKind.CreatePixelShaderFromBuffer(Device(), vertexCode.data()); }),
                  u"Creating shader from compiled buffer failed at creation.");
        EXPECT_EQ(wrongKind.Get(), nullptr);

        const D3DVERTEXELEMENT9 elements[] = { { 0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0 }, D3DDECL_END() };
        CShaderHandle declaration;
        declaration.CreateVertexDeclaration(Device(), elements);
        EXPECT_NE(declaration.GetVertexDeclaration(), nullptr);
        rec::FailNext(rec::Failure::VertexDeclaration, E_FAIL);
        CShaderHandle refused;
        EXPECT_EQ(testsupport::ThrownText([&] { refused.CreateVertexDeclaration(Device(), elements); }),
                  u"Creating vertex declaration failed.");
    }
    // m_Live was taken before the device was made, so the one extra object is the device.
    EXPECT_EQ(rec::LiveObjects(), m_Live + 1); // the handles released theirs
}

TEST(NarrowToNewWide, EveryByteBecomesOneUnit)
{
    // The caller owns the returned array, which has to be freed with delete[]; the array form of
    // unique_ptr does that.
    const std::unique_ptr<char16_t[]> wide(NarrowToNewWide("error X3000: \"a\"\n"));
    EXPECT_EQ(std::u16string(wide.get()), u"error X3000: \"a\"\n");
    const std::unique_ptr<char16_t[]> empty(NarrowToNewWide(""));
    // Empty text still gives an array, holding just the closing zero, and not a null pointer.
    EXPECT_EQ(empty[0], 0);
}

} // namespace
