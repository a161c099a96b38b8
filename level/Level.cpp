// The level object's life: construction, the resources made once by Init, and their release.
#include "level/Level.h"

#include "render/SafeRelease.h"

namespace {

// The play texts' font: 30 pixels, bold. The face name is not a face; the platform substitutes its default.
constexpr host::INT kFontHeight = 30;
constexpr host::UINT kFontWeight = 700;
const char16_t* const kFontFace = u"Font.ttf";

void CreateShader(bool pixel, CShaderHandle& handle, host::IDirect3DDevice9* device, const char16_t* file,
                  const char* entryPoint)
{
    CShaderHandle::CreateShaderFromFile(pixel, handle, device, file, entryPoint, pixel ? "ps_2_0" : "vs_2_0", 0);
}

} // namespace

CLevel::CLevel()
    : m_TexturedBatch(host::D3DPT_TRIANGLELIST, 64, 4)
    , m_StaticMesh(1024, 0)
    , m_GroundMaterial { 0.65f, 0.4f, 0.1f }
    , m_SchemeGlow(0.0f, 0.0f, 0.0f, 0.0f)
{
}

CLevel::~CLevel()
{
    ReleaseResources();
    // The lists run no element destructors: the shapes' own lists and the names are freed here.
    ClearShapes(m_Shapes);
    delete[] m_LevelName;
    m_LevelName = nullptr;
    for (char16_t* name : m_LevelList)
        delete[] name;
    m_LevelList.Clear();
}

void CLevel::Init(CGame* /*game*/, CD3DManager* manager, CTexture* cursorTexture, CCursor* cursor,
                  CKeyStates* keyStates, CPropLibrary* propLibrary, CMediaPlayer* music)
{
    m_Music = music;
    delete[] m_LevelName;
    m_LevelName = nullptr;
    m_D3D = manager;
    host::IDirect3DDevice9* device = manager->GetDevice();

    m_TexturedBatch.Init(device);
    m_CursorTexture = cursorTexture;
    m_Cursor = cursor;
    m_KeyStates = keyStates;
    m_ChunkQueue.SetManager(manager);
    m_PropQueue.SetManager(manager);

    m_HealthSprite.Init(manager, CVector2(1.0f, 1.0f), CVector2(50.0f, 50.0f), CVector2(0.0f, 0.0f), CPoint2i(2, 2));
    m_HealthTexture.Load(device, u"data/health.png", 0);
    m_PropLibrary = propLibrary;

    m_BlurTargetA.Create(device, 512, 512, 1, host::D3DUSAGE_RENDERTARGET, host::D3DFMT_X8R8G8B8, host::D3DPOOL_DEFAULT);
    m_BlurTargetB.Create(device, 512, 512, 1, host::D3DUSAGE_RENDERTARGET, host::D3DFMT_X8R8G8B8, host::D3DPOOL_DEFAULT);

    m_AnimatedMesh.Load(manager);

    m_WebSound.Load(u"data/web.wav");
    m_GrabSound.Load(u"data/grab.wav");
    m_NoHitSound.Load(u"data/nohit.wav");
    m_FlySound.Load(u"data/fly.wav");
    m_HurtSound.Load(u"data/hurt.wav");
    m_LoseSound.Load(u"data/Lose.wav");

    CreateShader(false, m_MainVS, device, u"MainShader.txt", "VertexShader");
    CreateShader(true, m_MainPS, device, u"MainShader.txt", "PixelShader");
    CreateShader(false, m_BackdropVS, device, u"BackdropShader.txt", "VertexShader");
    CreateShader(true, m_BackdropPS, device, u"BackdropShader.txt", "PixelShader");
    CreateShader(false, m_BlurVS1, device, u"BlurShader.txt", "VertexShader1");
    CreateShader(true, m_BlurPS1, device, u"BlurShader.txt", "PixelShader1");
    CreateShader(false, m_BlurVS2, device, u"BlurShader.txt", "VertexShader2");
    CreateShader(true, m_BlurPS2, device, u"BlurShader.txt", "PixelShader2");

    // Every text of play is drawn with this font, so a level object without one cannot run.
    SafeRelease(&m_Font);
    const host::HRESULT hr = host::D3DXCreateFontW(device, kFontHeight, 0, kFontWeight, 0, 0,
                                                   host::DEFAULT_CHARSET, 0, 0, 0, kFontFace, &m_Font);
    if (host::FAILED(hr) || !m_Font) {
        m_Font = nullptr;
        throw WideString(u"Font could not be created: ") + host::DXGetErrorDescription(hr);
    }

    ReadLevelList();
}

void CLevel::ReleaseResources() { SafeRelease(&m_Font); }
