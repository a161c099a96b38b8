// The picture of play, pass by pass: the backdrop, the level meshes and props, the creature, the wires,
// the flies, the glow or blur through the two half-resolution targets, the cursor and health icons, and
// the texts.
#include <cmath>
#include <cstdint>

#include "game/Cursor.h"
#include "host/core/Clock.h"
#include "host/graphics/D3DX9.h"
#include "level/Level.h"
#include "render/PropLibrary.h"

using namespace host;

namespace {

// Draws a frame as a chain of passes that hand device state to one another, so their order
// matters. BeginPlayScene opens the scene and DrawBackdrop fills it without writing depth;
// SetLevelCamera then loads the transforms and shader constants that the world passes use.
// DrawBlur ends that scene, works through its two targets and leaves a new scene open on the back
// buffer for the cursor, icons and texts. m_PlayState and m_Fade choose between the glow of normal
// play and the blurred fade.
constexpr float kPi = 3.14159265f;

// The view direction is the line from eye to target, and only the direction of the up vector
// counts, so SetLevelCamera may pass one of length 10.
void LookAt(D3DXMATRIX& view, float ex, float ey, float ez, float ax, float ay, float az, float ux, float uy, float uz)
{
    const D3DXVECTOR3 eye { ex, ey, ez }, at { ax, ay, az }, up { ux, uy, uz };
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
}

// Fills one register of four floats. The passes reuse the same registers: 0 holds the camera's
// place for the backdrop, a matrix row for the level meshes and a displacement for the blur. Each
// pass must therefore write its own values after the previous pass has drawn.
void SetVertexConstant(IDirect3DDevice9* device, UINT reg, float x, float y, float z, float w)
{
    const float v[4] = { x, y, z, w };
    device->SetVertexShaderConstantF(reg, v, 1);
}

// The place of a value within a span, 0 for a span of no width (bounds the editor left unordered or flat).
float PlaceWithin(float value, float from, float to)
{
    // The span may be negative, as it is for top to bottom with y up: 50 between 100 and -100
    // gives -50 / -200 = 0.25. Values outside the span are not clamped.
    const float span = to - from;
    return span != 0.0f ? (value - from) / span : 0.0f;
}

} // namespace

void CLevel::BeginPlayScene()
{
    IDirect3DDevice9* device = m_D3D->GetDevice();
    device->BeginScene();
    m_D3D->ClearZ(1.0f);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // The backdrop must leave no depth behind, or it could hide the level; DrawLevelMeshes turns
    // depth writing on again.
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    for (DWORD stage = 0; stage < 2; ++stage) {
        device->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_ANISOTROPIC);
        device->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC);
        device->SetSamplerState(stage, D3DSAMP_MIPFILTER, D3DTEXF_ANISOTROPIC);
        device->SetSamplerState(stage, D3DSAMP_MAXANISOTROPY, 4);
    }
    // Stage 2 takes the third backdrop layer, which DrawBackdrop binds there.
    device->SetSamplerState(2, D3DSAMP_MAGFILTER, D3DTEXF_GAUSSIANQUAD);
    device->SetSamplerState(2, D3DSAMP_MINFILTER, D3DTEXF_GAUSSIANQUAD);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
}

void CLevel::DrawBackdrop()
{
    IDirect3DDevice9* device = m_D3D->GetDevice();
    D3DXMATRIX identity, view, projection;
    D3DXMatrixIdentity(&identity);
    LookAt(view, 0, 0, -1, 0, 0, 0, 0, 1, 0);
    D3DXMatrixPerspectiveFovLH(&projection, kPi / 2.0f, 1.0f, 0.0f, 1000.0f);
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);

    // The camera's place as fractions of the level, left to right and top to bottom: with bounds
    // from -100 to 300, a camera at x = 0 gives 0.25.
    SetVertexConstant(device, 0, PlaceWithin(m_Camera.x, m_Bounds.x, m_Bounds.z),
                      PlaceWithin(m_Camera.y, m_Bounds.y, m_Bounds.w), 0.0f, 0.0f);
    const uint32_t now = timeGetTime();
    // The remainder is taken on the integer, before the conversion, because a float cannot hold
    // every millisecond of a long uptime. At 5000 ms the offsets are -1000/4000 = -0.25 and
    // -5000/6000 = -0.83; each runs from 0 towards -1 and starts again. Other seasons write zeros,
    // since constants keep their last value.
    if (m_Season == 2)
        SetVertexConstant(device, 1, float(now % 4000u) / -4000.0f, float(now % 6000u) / -6000.0f, 0.0f, 0.0f);
    else
        SetVertexConstant(device, 1, 0.0f, 0.0f, 0.0f, 0.0f);
    if (m_Season == 3)
        SetVertexConstant(device, 2, float(now % 34000u) / -34000.0f, 0.0f, 0.0f, 0.0f);
    else
        SetVertexConstant(device, 2, 0.0f, 0.0f, 0.0f, 0.0f);

    device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
    for (DWORD stage = 0; stage < 3; ++stage)
        device->SetTexture(stage, m_BackdropLayers[stage].GetTexture());
    device->SetVertexShader(m_BackdropVS.GetVertexShader());
    device->SetPixelShader(m_BackdropPS.GetPixelShader());
    m_BackdropQuad->Draw(m_D3D, D3DPT_TRIANGLEFAN, 0, 2);
    // The wires and flies are drawn without shaders, so none may stay bound.
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    // Only the factors are chosen here; blending itself is switched on by DrawWires, which relies
    // on them.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
}

void CLevel::SetLevelCamera()
{
    IDirect3DDevice9* device = m_D3D->GetDevice();
    D3DXMATRIX identity, view, projection;
    D3DXMatrixIdentity(&identity);
    // The fade moves the eye closer: z is -60 at fade 0, -40 at 500 and -20 at 1000, always
    // straight in front of the point looked at.
    LookAt(view, m_Camera.x, m_Camera.y, m_Fade / 25.0f - 60.0f, m_Camera.x, m_Camera.y, 0, 0, 10, 0);
    // The opening angle is 63 degrees, so from 60 units away about 37 units are visible above and
    // below the camera's centre.
    D3DXMatrixPerspectiveFovLH(&projection, 0.35f * kPi, 4.0f / 3.0f, 1.0f, 200.0f);
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    const D3DXMATRIX viewProjection = view * projection;
    // The shaders get their matrices through constants, the world in registers 0 to 3 and view
    // times projection in 4 to 7, while shaderless draws use the transforms set above. Both sets
    // must describe the same camera or the wires would part from the level.
    device->SetVertexShaderConstantF(0, &identity.m[0][0], 4);
    device->SetVertexShaderConstantF(4, &viewProjection.m[0][0], 4);
    SetVertexConstant(device, 8, m_Camera.x, m_Camera.y, -40.0f, 0.0f);
}

void CLevel::DrawLevelMeshes()
{
    IDirect3DDevice9* device = m_D3D->GetDevice();
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    // The level and its props are solid, so they write the depth that later passes are tested
    // against.
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetTexture(0, m_StoneAlbedo.GetTexture());
    device->SetTexture(1, m_StonesNormal.GetTexture());
    device->SetVertexShader(m_MainVS.GetVertexShader());
    device->SetPixelShader(m_MainPS.GetPixelShader());
    // One declaration serves both queues, so the shape chunks and the props must share the vertex
    // layout of the prop library.
    device->SetVertexDeclaration(m_PropLibrary->VertexDeclaration().GetVertexDeclaration());
    m_ChunkQueue.Draw();
    m_PropQueue.Draw();
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetVertexDeclaration(nullptr);
    device->SetTexture(0, nullptr);
}

void CLevel::DrawCreature()
{
    IDirect3DDevice9* device = m_D3D->GetDevice();
    device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    D3DXMATRIX scale, turn, roll, move;
    D3DXMatrixScaling(&scale, 0.05f, 0.05f, 0.05f);
    // A facing of 0 gives half a turn, 1 a quarter turn and -1 three quarters.
    D3DXMatrixRotationY(&turn, (1.0f - 0.5f * m_Facing) * kPi);
    D3DXMatrixRotationZ(&roll, m_Tilt);
    D3DXMatrixTranslation(&move, m_Creature->m_Position.x, m_Creature->m_Position.y, 0.0f);
    // Vectors are multiplied from the left, so the factors apply in reading order: scale, turn,
    // tilt, then move. With the move any earlier, the creature would swing around the world's
    // origin.
    const D3DXMATRIX world = scale * turn * roll * move;
    device->SetTransform(D3DTS_WORLD, &world);
    m_AnimatedMesh.Render(m_D3D);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // Wire and fly vertices are already in world units, so the creature's matrix must not stay
    // set.
    device->SetTransform(D3DTS_WORLD, &identity);
    // Blended wires and flies are still tested against depth but write none, so their transparent
    // parts hide nothing drawn later.
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
}

void CLevel::DrawWires()
{
    IDirect3DDevice9* device = m_D3D->GetDevice();
    device->SetTexture(0, m_WebTexture.GetTexture());
    device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    for (const WireSlot& slot : m_WireSlots) {
        if (slot.m_State == WIRE_NONE || !slot.m_Rope)
            continue;
        const CVector2 e1 = slot.m_Rope->m_EndB.XY();
        const CVector2 e0 = slot.m_Rope->m_EndA.XY();
        // Twice the side vector goes to each side of the rope, so a side vector of length 0.1
        // gives a band 0.4 wide.
        const CVector2 s = slot.m_SideVector * 2.0f;
        const TexturedVertex v0((e1 + s).x, (e1 + s).y, 0.0f, 0.0f, 0.0f);
        const TexturedVertex v1((e1 - s).x, (e1 - s).y, 0.0f, 1.0f, 0.0f);
        const TexturedVertex v2((e0 + s).x, (e0 + s).y, 0.0f, 0.0f, 1.0f);
        const TexturedVertex v3((e0 - s).x, (e0 - s).y, 0.0f, 1.0f, 1.0f);
        TexturedVertex* v = m_TexturedBatch.Reserve(6);
        // Two triangles share the edge v1 to v2. They wind in opposite directions, so the band is
        // complete only with culling off, as BeginPlayScene sets it.
        v[0] = v0;
        v[1] = v1;
        v[2] = v2;
        v[3] = v1;
        v[4] = v2;
        v[5] = v3;
    }
    device->SetStreamSource(0, m_TexturedBatch.GetBuffer(), 0, sizeof(TexturedVertex));
    // The flies use the same batch with another texture, so the wires must be drawn before
    // DrawFlies binds it. Blending stays on for the flies.
    m_TexturedBatch.Flush();
}

void CLevel::DrawFlies(float dt)
{
    IDirect3DDevice9* device = m_D3D->GetDevice();
    device->SetTexture(0, m_FlyTexture.GetTexture());
    // The fly triangles carry texture coordinates from -0.5 to 1.5; border addressing keeps
    // repeated copies of the picture out of the part beyond 0 to 1.
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_BORDER);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_BORDER);
    // This also moves and catches the flies, so the pass must run once per frame even if nothing
    // of it is visible.
    MoveAndDrawFlies(dt);
    // DrawBlur expects blending off, since its first draw into each target has to overwrite.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
}

void CLevel::DrawBlur()
{
    IDirect3DDevice9* device = m_D3D->GetDevice();
    const bool playing = m_PlayState == PlayStatePlaying;
    // Outside play the spread grows with the fade, from 0.000125 at 0 to about 0.00346 at 1000.
    const float o = playing ? 0.005f : m_Fade / 300000.0f + 0.000125f;
    if (playing) {
        device->SetPixelShaderConstantF(4, &m_SchemeGlow.x, 1);
    } else {
        // The third component falls from 1.6 at fade 0 through 0.8 at 500 to 0 at 1000.
        const float tint[4] = { 1.0f, 0.0f, 1.6f * (1.0f - m_Fade / 1000.0f), 0.0f };
        device->SetPixelShaderConstantF(4, tint, 1);
    }

    // 1. The back buffer and the two targets' surfaces.
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_BORDER);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_BORDER);
    IDirect3DSurface9* backBuffer = nullptr;
    IDirect3DSurface9* a = nullptr;
    IDirect3DSurface9* b = nullptr;
    // This call and the two below each add a reference to a surface, given back at the end of the
    // function. A reference kept here would pile up every frame and block a device reset.
    device->GetRenderTarget(0, &backBuffer);
    m_BlurTargetA.GetTexture()->GetSurfaceLevel(0, &a);
    m_BlurTargetB.GetTexture()->GetSurfaceLevel(0, &b);

    // 2. The picture at half size into A.
    device->SetRenderTarget(0, a);
    m_D3D->ClearTarget(0);
    // The targets are square but the picture is 4:3, so only the upper 384 rows are used, and each
    // later pass limits its viewport to the same area.
    const RECT half { 0, 0, 512, 384 };
    device->StretchRect(backBuffer, nullptr, a, &half, D3DTEXF_NONE);

    // 3. The quad's camera; pair 1 reads A.
    D3DXMATRIX identity, view, projection;
    D3DXMatrixIdentity(&identity);
    // From one unit away with a right-angle view, the plane z = 0 is visible from -1 to 1 both
    // ways. The shaderless draw of step 7 depends on this camera.
    LookAt(view, 0, 0, -1, 0, 0, 0, 0, 1, 0);
    D3DXMatrixPerspectiveFovLH(&projection, kPi / 2.0f, 1.0f, 0.0f, 1000.0f);
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    // A is still the render target here; nothing is drawn until step 4 has switched to B, as a
    // texture must not be read while it is written.
    device->SetTexture(0, m_BlurTargetA.GetTexture());
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetVertexShader(m_BlurVS1.GetVertexShader());
    device->SetPixelShader(m_BlurPS1.GetPixelShader());
    device->EndScene();

    // 4. The glow source into B.
    const D3DVIEWPORT9 viewport { 0, 0, 512, 384, 0.0f, 1.0f };
    device->SetRenderTarget(0, b);
    device->BeginScene();
    // Setting a render target resets the viewport to the whole surface, so it has to be set again
    // after every switch.
    device->SetViewport(&viewport);
    m_BlurQuad->Draw(m_D3D, D3DPT_TRIANGLEFAN, 0, 2);
    device->EndScene();

    // 5. Across, from B into A: two displaced copies added.
    device->SetRenderTarget(0, a);
    device->BeginScene();
    device->SetVertexShader(m_BlurVS2.GetVertexShader());
    device->SetPixelShader(m_BlurPS2.GetPixelShader());
    device->SetViewport(&viewport);
    device->SetTexture(0, m_BlurTargetB.GetTexture());
    m_D3D->ClearTarget(0);
    SetVertexConstant(device, 0, -o, 0.0f, 0.0f, 0.0f);
    m_BlurQuad->Draw(m_D3D, D3DPT_TRIANGLEFAN, 0, 2);
    // The first copy replaced the target's content; the second is added to it in full. These
    // factors also serve steps 6 and 7, and DrawHud puts the alpha factors back.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    SetVertexConstant(device, 0, o, 0.0f, 0.0f, 0.0f);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    m_BlurQuad->Draw(m_D3D, D3DPT_TRIANGLEFAN, 0, 2);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->EndScene();

    // 6. Down, from A into B.
    device->SetRenderTarget(0, b);
    device->BeginScene();
    device->SetViewport(&viewport);
    device->SetTexture(0, m_BlurTargetA.GetTexture());
    m_D3D->ClearTarget(0);
    // The shaders of step 5 are still bound; only the displacement changes from x to y. B may be
    // overwritten because A already holds what was taken from it.
    SetVertexConstant(device, 0, 0.0f, -o, 0.0f, 0.0f);
    m_BlurQuad->Draw(m_D3D, D3DPT_TRIANGLEFAN, 0, 2);
    SetVertexConstant(device, 0, 0.0f, o, 0.0f, 0.0f);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    m_BlurQuad->Draw(m_D3D, D3DPT_TRIANGLEFAN, 0, 2);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->EndScene();

    // 7. Back onto the picture: added as a glow while playing, in its place otherwise.
    device->SetRenderTarget(0, backBuffer);
    // No viewport is set, as the switch of target already selected the full back buffer. This
    // scene is left open for the passes that follow.
    device->BeginScene();
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetTexture(0, m_BlurTargetB.GetTexture());
    if (playing)
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    m_BlurQuad->Draw(m_D3D, D3DPT_TRIANGLEFAN, 0, 2);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);

    if (b)
        b->Release();
    if (a)
        a->Release();
    if (backBuffer)
        backBuffer->Release();
}

void CLevel::DrawHud()
{
    IDirect3DDevice9* device = m_D3D->GetDevice();
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    D3DXMATRIX identity, view, projection;
    D3DXMatrixIdentity(&identity);
    LookAt(view, 0, 0, -192, 0, 0, 0, 0, 1, 0);
    // Bottom and top are swapped so that y runs downwards: positions are pixels of a 1024 x 768
    // picture with the origin at its upper left.
    D3DXMatrixOrthoOffCenterLH(&projection, 0.0f, 1024.0f, 768.0f, 0.0f, 0.0f, 1000.0f);
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTexture(0, m_CursorTexture ? m_CursorTexture->GetTexture() : nullptr);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    m_Cursor->Draw(m_D3D);

    device->SetTexture(0, m_HealthTexture.GetTexture());
    const uint32_t now = timeGetTime();
    // The icons blink while a hurt cannot repeat: after one at 5000 they show at 5050 (remainder
    // 50), hide at 5150 (remainder 150) and stay on once 7000 has passed.
    if (m_PlayState == PlayStatePlaying && (m_NextHurtTime < now || now % 200u < 100u)) {
        for (int32_t i = 0; i < m_Health; ++i) {
            D3DXMATRIX world;
            D3DXMatrixTranslation(&world, 50.0f * float(i), 0.0f, 0.0f);
            device->SetTransform(D3DTS_WORLD, &world);
            m_HealthSprite.DrawCell(m_D3D, 0, 0);
        }
    }
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

void CLevel::DrawPlayText(const char16_t* text, PlayTextPlace place)
{
    if (!m_Font)
        return;
    RECT shadow {}, rect {};
    DWORD format = DT_CENTER;
    switch (place) {
    case PlayTextPlace::FlyCount:
        // Format 0 aligns to the upper left, so the count stays in place as its digits change.
        format = 0;
        shadow = { 11, 51, 1014, 101 };
        rect = { 10, 50, 1014, 101 };
        break;
    case PlayTextPlace::HintA:
        shadow = { 11, 301, 1014, 501 };
        rect = { 9, 299, 1014, 501 };
        break;
    case PlayTextPlace::Tall:
        // The rectangles clip the text: this one is 802 pixels high for many lines, while Short
        // has 82, enough for two lines of the 30 pixel font.
        shadow = { 11, 271, 1014, 1071 };
        rect = { 9, 269, 1014, 1071 };
        break;
    case PlayTextPlace::Short:
        shadow = { 11, 271, 1014, 351 };
        rect = { 9, 269, 1014, 351 };
        break;
    }
    // The shadow goes first so that the coloured text covers it. For centred texts the left edges
    // differ by 2 but the centres only by 1 (512.5 and 511.5), so the shadow falls 1 pixel right
    // and 2 down.
    m_Font->DrawTextW(nullptr, text, -1, &shadow, format, 0xFF000000u);
    m_Font->DrawTextW(nullptr, text, -1, &rect, format, 0xFFCFCF40u);
}
