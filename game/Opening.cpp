/*
 * Grows branching curves and paints them speck by speck into an off-screen texture, which a pixel
 * shader then puts on screen. Init loads the resources, Start seeds two branches and clears the
 * texture, and Frame is then called until it returns false. Frame moves through phase 0 (fade in),
 * 1 (growth, then a hold) and 2 (fade out), and times them all with one shared timer. Branches
 * reach the intro through g_CurrentOpening to add, draw and remove themselves, so Start must run
 * before a branch is updated.
 */
#include "game/Opening.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/Random.h"
#include "host/graphics/D3DX9.h"
#include "render/DynamicVertexBuffer.h"
#include "render/SafeRelease.h"

using namespace host;

COpening* g_CurrentOpening = nullptr;
float g_GrowthFactor = 1.0f;

namespace {

constexpr float kPi = 3.14159265358979323846f;
// Also the stream stride in Frame, so TexturedVertex has to stay in step with D3DFVF_XYZ |
// D3DFVF_TEX1: three position floats, then two texture coordinates.
constexpr UINT kQuadStride = UINT(sizeof(TexturedVertex));

// +1 or -1, by the parity of the next random value.
float RandomSign() { return (RandomNext() & 1) ? 1.0f : -1.0f; }

// 0 to k.
float RandomScale(float k) { return float(RandomNext()) * k / 32767.0f; }

D3DXVECTOR3 Vec(float x, float y, float z) { return D3DXVECTOR3 { x, y, z }; }

void SetLookAt(IDirect3DDevice9* device, const D3DXVECTOR3& eye, const D3DXVECTOR3& at)
{
    const D3DXVECTOR3 up = Vec(0.0f, 1.0f, 0.0f);
    D3DXMATRIX view;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    device->SetTransform(D3DTS_VIEW, &view);
}

void SetIdentityWorld(IDirect3DDevice9* device)
{
    D3DXMATRIX world;
    D3DXMatrixIdentity(&world);
    device->SetTransform(D3DTS_WORLD, &world);
}

void SetProjection(IDirect3DDevice9* device, float aspect)
{
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, kPi / 2.0f, aspect, 0.0f, 20000.0f);
    device->SetTransform(D3DTS_PROJECTION, &projection);
}

// The render-target surface of a texture (with a reference the caller gives back), or null.
IDirect3DSurface9* SurfaceOf(CTexture& texture)
{
    IDirect3DSurface9* surface = nullptr;
    if (texture.GetTexture())
        texture.GetTexture()->GetSurfaceLevel(0, &surface);
    return surface;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Branches

COpeningBranch::COpeningBranch(float x, float y, float angle, float curl, float age, float speed)
    : m_X(x), m_Y(y), m_Angle(angle), m_Curl(curl), m_Age(age), m_Speed(speed < 0.75f ? 0.75f : speed)
{
}

// Moves the tip first and draws afterwards, so the speck lands at the new place. Frame passes
// 0.35, and at speed 1 a seed needs about 343 calls to go from age -60 to past 60.
void COpeningBranch::Update(float step)
{
    COpening* intro = g_CurrentOpening;
    step = step * m_Speed;
    m_Age += step;
    m_Angle += step * m_Curl + RandomFloat(-0.02f, 0.02f);
    // The power makes the growth depend on the total step and not on how it is cut up. With a
    // factor of 1.03, a whole life of 120 units multiplies the curl by about 35, so branches wind
    // ever tighter.
    m_Curl = m_Curl * std::pow(g_GrowthFactor, step);
    // The chance is proportional to the step: 0.35 out of 50 is about 0.7 % per call. The fork
    // bends the opposite way and inherits the age, so forking does not prolong the intro.
    if (RandomScale(50.0f) < step)
        intro->AddBranch(new COpeningBranch(m_X, m_Y, m_Angle + RandomFloat(-0.2f, 0.2f), -m_Curl, m_Age, m_Speed));
    // Side shoots are much more frequent, 0.35 out of 3 or about 12 %, but start 30 to 60 units
    // older than their parent and therefore thinner and shorter-lived.
    if (m_Age < 30.0f && RandomScale(3.0f) < step)
        intro->AddBranch(new COpeningBranch(m_X, m_Y, m_Angle + RandomFloat(-0.5f, 0.5f), -m_Curl,
                                            m_Age + RandomFloat(30.0f, 60.0f), m_Speed));
    m_X += std::sin(m_Angle) * 0.8f * step;
    m_Y += std::cos(m_Angle) * 0.8f * step;
    // The size shrinks with age: 0.235 at -60, 0.125 at 0 and 0.015 at 60.
    intro->DrawSpeck(m_X, m_Y, (1.0f - m_Age / 60.0f) * 0.11f + 0.015f);
    if (m_Age > 60.0f) {
        // The list has to let go of the pointer first, or a later sweep or DeleteAll would use a
        // deleted branch.
        intro->RemoveBranch(this);
        delete this;
    }
}

// ---------------------------------------------------------------------------------------------------------
// The intro

COpening::COpening(CD3DManager* manager)
    : m_D3D(manager), m_Archive(nullptr), m_ShowTime(0.0f), m_Phase(0), m_Counter(0), m_Fade(0.0f)
{
}

// Clears the global only if it still points here, so destroying one intro leaves another that has
// since been started reachable.
COpening::~COpening()
{
    Release();
    if (g_CurrentOpening == this)
        g_CurrentOpening = nullptr;
}

// Can run repeatedly: Init calls it before loading and the destructor calls it again, so the
// archive pointer is set back to null after the delete. Branches still alive after a skip are
// deleted here too.
void COpening::Release()
{
    m_Quads.Release();
    m_Speck.Release();
    m_Logo.Release();
    m_Target.Release();
    delete m_Archive;
    m_Archive = nullptr;
    m_Branches.DeleteAll();
}

void COpening::AddBranch(COpeningBranch* branch) { m_Branches.Append(branch); }

// Only takes the branch off the list; deleting it is left to the caller. A branch that is not
// listed is ignored.
void COpening::RemoveBranch(COpeningBranch* branch)
{
    const uint32_t i = m_Branches.IndexOf(branch);
    if (i != UtlVector<COpeningBranch*>::InvalidIndex)
        m_Branches.RemoveAt(i);
}

void COpening::SetRenderStates()
{
    IDirect3DDevice9* device = m_D3D->GetDevice();
    // The corners of all three quads run counter-clockwise as the camera sees them, which
    // Direct3D's default culling would drop.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_ANISOTROPIC);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_ANISOTROPIC);
    device->SetSamplerState(0, D3DSAMP_MAXANISOTROPY, 4);
}

// Fills shader register c1, which changes with the fade; c0 holds the colour and is set once by
// Start.
void COpening::SetFadeConstant(float x, float y)
{
    const float c1[4] = { x, y, 0.0f, 0.0f };
    m_D3D->GetDevice()->SetPixelShaderConstantF(1, c1, 1);
}

void COpening::Init(const char* archivePath, float showTime, float r, float g, float b)
{
    m_ShowTime = showTime;
    Release();
    IDirect3DDevice9* device = m_D3D->GetDevice();

    m_Archive = CFileArchive::Open(archivePath);

    // One negative channel is enough: (-1, 0.5, 0.5) discards the two valid values as well.
    // Otherwise each channel is clamped, so 1.5 becomes 1.
    if (r < 0.0f || g < 0.0f || b < 0.0f) {
        m_Color.x = RandomFloat(0.1f, 1.0f);
        m_Color.y = RandomFloat(0.1f, 1.0f);
        m_Color.z = RandomFloat(0.1f, 1.0f);
    } else {
        m_Color = CVector3(Clamp(r, 0.0f, 1.0f), Clamp(g, 0.0f, 1.0f), Clamp(b, 0.0f, 1.0f));
    }

    m_Quads.Create(device, 12 * kQuadStride, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT);

    {
        FileData speck;
        m_Archive->Lookup("Speck.tga", speck);
        m_Speck.LoadFromMemory(device, speck, 0);
        FileData logo;
        m_Archive->Lookup("Kelvarone.tga", logo);
        m_Logo.LoadFromMemory(device, logo, 1);
    }

    {
        // Compiled code is read up to its end token and carries no length of its own: hand over a copy that
        // ends in one, so that a cut-off entry cannot be read past its end.
        FileData code;
        m_Archive->Lookup("Shader.comp", code);
        // The shader creation takes no length: the code must end within the entry, which is checked first.
        if (code.m_SizeHigh != 0 || code.m_SizeLow == 0 || code.m_SizeLow % 4 != 0
            || HostShaderCodeSize(code.m_Data, code.m_SizeLow) == 0)
            throw WideString(u"Creating shader from compiled buffer failed at creation.");
        // The size was checked to be a multiple of 4, so the division loses no bytes: 412 bytes
        // give 103 words.
        std::vector<DWORD> words(code.m_SizeLow / 4);
        std::memcpy(words.data(), code.m_Data, code.m_SizeLow);
        // The shader is made once and kept until destruction, also over a second Init.
        if (!m_Shader.Get())
            m_Shader.CreatePixelShaderFromBuffer(device, words.data());
    }

    m_Target.Create(device, 1024, 768, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);

    void* data = nullptr;
    // D3DLOCK_DISCARD is allowed here because the buffer was created with D3DUSAGE_DYNAMIC.
    if (SUCCEEDED(m_Quads.GetBuffer()->Lock(0, 0, &data, D3DLOCK_DISCARD)) && data) {
        const float lower = -1.3333f;
        // Three quads of four corners each. The draw calls pick one by its start vertex, 0, 4 or
        // 8, so reordering them means changing those numbers too.
        const TexturedVertex vertices[12] = {
            // speck
            { -12.0f, 12.0f, 0.0f, 0.0f, 1.0f },
            { -12.0f, -12.0f, 0.0f, 0.0f, 0.0f },
            { 12.0f, -12.0f, 0.0f, 1.0f, 0.0f },
            { 12.0f, 12.0f, 0.0f, 1.0f, 1.0f },
            // screen
            { -1.0f, 1.0f, 0.0f, 0.0f, 0.0f },
            { -1.0f, lower, 0.0f, 0.0f, 1.0f },
            { 1.0f, lower, 0.0f, 1.0f, 1.0f },
            { 1.0f, 1.0f, 0.0f, 1.0f, 0.0f },
            // logo
            { -2.0f, 1.0f, 0.0f, 0.0f, 0.0f },
            { -2.0f, -1.0f, 0.0f, 0.0f, 1.0f },
            { 2.0f, -1.0f, 0.0f, 1.0f, 1.0f },
            { 2.0f, 1.0f, 0.0f, 1.0f, 0.0f },
        };
        std::memcpy(data, vertices, sizeof(vertices));
        m_Quads.GetBuffer()->Unlock();
    }
}

// Needs a finished Init, since it uses the render target and the colour made there. It can be
// called again to replay, as it drops old branches and resets phase, fade and counter.
void COpening::Start()
{
    IDirect3DDevice9* device = m_D3D->GetDevice();
    m_D3D->ClearTarget(D3DCOLOR(0x00282828u));
    g_CurrentOpening = this;

    m_Branches.DeleteAll();
    m_Branches.Reserve(150);
    const float curl = RandomFloat(0.01f, 0.03f) * RandomSign();
    // The seeds start close together and grow apart, one towards +y and the other, turned by pi,
    // towards -y.
    m_Branches.Prepend(new COpeningBranch(0.0f, -20.0f, 0.0f, curl, -60.0f, 1.0f));
    m_Branches.Prepend(new COpeningBranch(0.0f, -18.5f, kPi, curl, -60.0f, 1.0f));
    g_GrowthFactor = RandomFloat(1.0f, 1.06f);

    // The target is wiped here because Frame only ever adds to it; leftovers of an earlier run
    // would otherwise stay visible.
    IDirect3DSurface9* surface = SurfaceOf(m_Target);
    IDirect3DSurface9* previous = nullptr;
    device->GetRenderTarget(0, &previous);
    device->SetRenderTarget(0, surface);
    device->BeginScene();
    SetRenderStates();
    m_D3D->ClearTarget(0);
    device->EndScene();
    device->SetRenderTarget(0, previous);
    SafeRelease(&previous);
    SafeRelease(&surface);

    const float c0[4] = { m_Color.x, m_Color.y, m_Color.z, 0.0f };
    device->SetPixelShaderConstantF(0, c0, 1);

    m_Counter = 0;
    m_Fade = 0.0f;
    m_Phase = 0;
    m_Timer.Start();
}

// The restart keeps time already on the timer out of the first fade-out step. The fade continues
// from its present value, so a skip at 0.5 ends after 0.5 / 3.5, about 0.14 seconds.
void COpening::Skip()
{
    m_Timer.Start();
    m_Phase = 2;
}

// Sets only the world matrix and relies on Frame for the target, vertex stream, speck texture and
// additive blending. Offsets scale with the size, so thin branches scatter less.
void COpening::DrawSpeck(float x, float y, float size)
{
    IDirect3DDevice9* device = m_D3D->GetDevice();
    x += RandomFloat(-0.2f, 0.2f) * size;
    y += RandomFloat(-0.2f, 0.2f) * size;
    D3DXMATRIX world;
    D3DXMatrixIdentity(&world);
    world.m[0][0] = world.m[1][1] = world.m[2][2] = size;
    world.m[3][0] = x;
    world.m[3][1] = y;
    world.m[3][2] = 0.0f;
    device->SetTransform(D3DTS_WORLD, &world);
    device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);

    // A second speck at half size, shifted from the already jittered place, roughens the edge of
    // the line.
    world.m[3][0] += RandomFloat(-1.7f, 1.7f) * size;
    world.m[3][1] += RandomFloat(-1.7f, 1.7f) * size;
    world.m[0][0] = world.m[1][1] = world.m[2][2] = size / 2.0f;
    device->SetTransform(D3DTS_WORLD, &world);
    device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
}

// The phase checks are separate ifs in ascending order, so a frame that finishes one phase goes
// straight on into the next.
bool COpening::Frame()
{
    IDirect3DDevice9* device = m_D3D->GetDevice();

    SetRenderStates();
    IDirect3DSurface9* previous = nullptr;
    device->GetRenderTarget(0, &previous);
    IDirect3DSurface9* surface = SurfaceOf(m_Target);
    device->SetRenderTarget(0, surface);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
    device->SetStreamSource(0, m_Quads.GetBuffer(), 0, kQuadStride);

    if (m_Phase == 0) {
        // Adds 1.2 per second, so the fade-in takes about 0.83 seconds.
        m_Fade = Clamp(m_Fade + 1.2f * m_Timer.GetSecondsAndRestart(), 0.0f, 1.0f);
        SetFadeConstant(0.1f * m_Fade, 1.0f);
        if (!(m_Fade < 1.0f))
            m_Phase = 1;
    }

    if (m_Phase == 1) {
        m_Fade = Clamp(m_Fade + 0.4f * m_Timer.GetSeconds(), 1.0f, 2.0f);
        SetFadeConstant(0.1f, m_Fade - 1.0f);

        device->BeginScene();
        SetIdentityWorld(device);
        SetLookAt(device, Vec(0.0f, -20.0f, -65.0f), Vec(0.0f, -20.0f, 0.0f));
        D3DXMATRIX projection;
        D3DXMatrixPerspectiveFovLH(&projection, kPi / 2.0f, 1.25f, 0.0f, 20000.0f);
        device->SetTransform(D3DTS_PROJECTION, &projection);
        device->SetTexture(0, m_Speck.GetTexture());
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);

        if (m_Branches.Count() > 0) {
            // Growth runs at a fixed 40 steps a second whatever the frame rate. If the timer reads
            // 0.06 s, floor(2.4) gives 2 steps, Advance gets 0.05 s and 6 sweeps follow.
            const int32_t steps = int32_t(std::floor(m_Timer.GetSeconds() * 40.0f));
            m_Timer.Advance(float(steps) / 40.0f);
            for (int32_t sweep = 0; sweep < 3 * steps; ++sweep)
                for (uint32_t i = 0; i < m_Branches.Count(); ++i)
                    m_Branches[i]->Update(0.35f);
            // Runs after all sweeps, as drawing the logo replaces the view, world matrix and
            // texture that the specks need.
            for (int32_t step = 0; step < 3 * steps; ++step) {
                ++m_Counter;
                // Even counts from 122 to 198 give 39 draws. At 120 counts a second that lies
                // roughly between 1.0 and 1.7 seconds of growth, and the additive blending piles
                // the jittered copies up.
                if (m_Counter > 120 && m_Counter < 200 && m_Counter % 2 == 0) {
                    SetIdentityWorld(device);
                    const float jx = RandomFloat(-0.02f, 0.02f);
                    const float jxTarget = RandomFloat(-0.02f, 0.02f);
                    const float jy = RandomFloat(-0.01f, 0.01f);
                    const float jyTarget = RandomFloat(-0.01f, 0.01f);
                    SetLookAt(device, Vec(-0.11f + jx, -0.05f + jy, -8.0f), Vec(-0.11f + jxTarget, -0.05f + jyTarget, 0.0f));
                    device->SetTexture(0, m_Logo.GetTexture());
                    device->DrawPrimitive(D3DPT_TRIANGLEFAN, 8, 2);
                }
            }
        } else if (m_Timer.GetSeconds() > m_ShowTime) {
            // Without this restart the hold time would count towards the fade-out: one second
            // times 3.5 exceeds the full fade of 2, and the picture would vanish at once.
            m_Timer.Start();
            m_Phase = 2;
        }

        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device->EndScene();
    }

    // The target must be unbound before it is sampled as a texture below. GetRenderTarget and
    // SurfaceOf each handed out a reference, which is given back here on every path.
    device->SetRenderTarget(0, previous);
    SafeRelease(&previous);
    SafeRelease(&surface);

    if (m_Phase == 2) {
        // The fade now runs from 2 down to 0 in about 0.57 seconds. The halved factors make a fade
        // of 2 give (0.1, 1), the values phase 1 ended on.
        m_Fade = Clamp(m_Fade - 3.5f * m_Timer.GetSecondsAndRestart(), 0.0f, 2.0f);
        SetFadeConstant(0.05f * m_Fade, m_Fade / 2.0f);
        if (!(m_Fade > 0.0f))
            return false;
    }

    device->BeginScene();
    SetIdentityWorld(device);
    // From distance 1 with a 90 degree view, y from -1.15 to 0.85 is visible. The quad spans
    // -1.3333 to 1, so it fills the screen and loses a strip at the top and bottom.
    SetLookAt(device, Vec(0.0f, -0.15f, -1.0f), Vec(0.0f, -0.15f, 0.0f));
    SetProjection(device, 1.0f);
    device->SetTexture(0, m_Target.GetTexture());
    device->SetPixelShader(m_Shader.GetPixelShader());
    device->DrawPrimitive(D3DPT_TRIANGLEFAN, 4, 2);
    // The specks and the logo of the next frame are drawn without the shader.
    device->SetPixelShader(nullptr);
    device->EndScene();
    m_D3D->Present();
    return true;
}
