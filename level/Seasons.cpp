// The four season schemes: backdrop pictures, music (and the autumn wind), the lights of the main shader
// and the glow of the blur pass.
#include "level/Level.h"

namespace {

// A light colour: a packed 0xRRGGBB colour times an intensity, and a fourth value.
struct SchemeLight {
    uint32_t color;
    float intensity;
    float w;
};

struct Scheme {
    const char16_t* layers[3];
    const char16_t* music;
    CVector4 directions[3]; // vertex shader constants c9 to c11, each scaled to length 1
    SchemeLight lights[3];  // pixel shader constants c0 to c2
    CVector4 parameters;    // pixel shader constant c3
    CVector4 glow;
};

const Scheme kSchemes[4] = {
    { { u"data/Spring_1.jpg", u"data/Spring_2.png", u"data/Spring_3.png" },
      u"data/Spring.mp3",
      { { -1.0f, 0.2f, -0.4f, 0.0f }, { 1.0f, 0.2f, -0.4f, 0.0f }, { 0.0f, -1.0f, 0.0f, 0.0f } },
      { { 0xE8C99D, 3.0f, 0.3f }, { 0x997FC9, 2.0f, 0.3f }, { 0x32405A, 1.6f, 0.2f } },
      { 5.0f, 0.1f, 0.0f, 0.0f },
      { 2.0f, 1.0f, 1.0f, 0.0f } },
    { { u"data/Summer_1.jpg", u"data/Summer_2.png", u"data/Summer_3.png" },
      u"data/Summer.mp3",
      { { -0.5f, 0.5f, -0.5f, 0.0f }, { 0.0f, -0.25f, 0.0f, 0.0f }, { 0.0f, 0.5f, 0.5f, 0.0f } },
      { { 0xE9D39E, 2.8f, 0.0f }, { 0x649418, 1.45f, 0.3f }, { 0x4F8FC1, 0.85f, 0.1f } },
      { 1.0f, 0.1f, 0.0f, 0.0f },
      { 2.0f, 1.0f, 1.0f, 0.0f } },
    { { u"data/Autumn_1.jpg", u"data/Autumn_2.png", u"data/Autumn_3.png" },
      u"data/Autumn.mp3",
      { { -1.0f, 1.0f, -1.0f, 0.0f }, { 0.5f, 1.0f, 0.0f, 0.0f }, { 0.0f, -1.0f, 0.0f, 0.0f } },
      { { 0xF2E7B6, 0.25f, 0.0f }, { 0x556768, 0.35f, 0.4f }, { 0x725E3E, 0.35f, 0.4f } },
      { 8.0f, 0.2f, 0.0f, 0.0f },
      { 1.0f, 0.0f, 2.0f, 0.0f } },
    { { u"data/Winter_1.jpg", u"data/Winter_2.png", u"data/Winter_3.png" },
      u"data/Winter.mp3",
      { { 0.0f, 0.2f, 1.0f, 0.0f }, { 0.0f, 0.2f, -1.0f, 0.0f }, { 0.0f, -1.0f, 0.0f, 0.0f } },
      { { 0xBBEDFF, 5.8f, 0.4f }, { 0x32405A, 0.8f, 0.2f }, { 0x32405A, 0.8f, 0.2f } },
      { 5.0f, 0.1f, 0.0f, 0.0f },
      { 2.0f, 1.0f, 3.0f, 0.0f } },
};

const char16_t* const kWindFile = u"data/wind.mp3";

} // namespace

void CLevel::SetScheme(uint8_t season)
{
    // A level file may hold a season that no scheme belongs to: the current scheme stays.
    if (season > SeasonWinter)
        return;
    const Scheme& scheme = kSchemes[season];
    host::IDirect3DDevice9* device = m_D3D->GetDevice();

    // The scheme already shown keeps its pictures.
    const CKeptTextures::Wanted layers[] = { { &m_BackdropLayers[0], scheme.layers[0], 1 },
                                             { &m_BackdropLayers[1], scheme.layers[1], 1 },
                                             { &m_BackdropLayers[2], scheme.layers[2], 1 } };
    m_KeptTextures.LoadAll(device, layers);

    if (season == SeasonAutumn) {
        m_WindPlayer.Load(kWindFile);
        m_WindPlayer.Play();
    } else {
        m_WindPlayer.Pause();
    }
    m_Music->Pause();
    m_Music->Load(scheme.music);
    m_Music->Play();

    for (int i = 0; i < 3; ++i) {
        CVector4 direction = scheme.directions[i];
        direction.Normalize(1.0f);
        device->SetVertexShaderConstantF(9 + i, &direction.x, 1);
    }
    for (int i = 0; i < 3; ++i) {
        const SchemeLight& light = scheme.lights[i];
        const CVector3 rgb = ColorFromRGB(light.color) * light.intensity;
        const float constant[4] = { rgb.x, rgb.y, rgb.z, light.w };
        device->SetPixelShaderConstantF(i, constant, 1);
    }
    device->SetPixelShaderConstantF(3, &scheme.parameters.x, 1);
    m_SchemeGlow = scheme.glow;
}
