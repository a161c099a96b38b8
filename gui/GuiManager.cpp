/*
 * Runs the widget tree once per frame: Update serves the popups and then sends the mouse down from
 * the top-level container, while Draw sets up the device state that the widgets' own quads depend
 * on. Elements closed during Update wait in m_Graveyard until it is over, so the calls still
 * running on them have live objects. A destroyed element reports through ForgetElement, which ends
 * the popups aimed at it. Init has to come before both, since it stores the device and the mouse
 * they use.
 */
#include "gui/GuiManager.h"

#include <cstring>

#include "render/DynamicVertexBuffer.h"
#include "render/SafeRelease.h"

using namespace host;

CGuiDragPopup::CGuiDragPopup(CGuiElement* target, CCursorController* mouse)
    : m_Last(mouse->GetPosition()), m_Target(target), m_Mouse(mouse)
{
}

bool CGuiDragPopup::Update()
{
    const CVector2 position = m_Mouse->GetPosition();
    // The target is used unchecked; the manager must not update a popup that has ended, because
    // its target may be gone.
    m_Target->Move(position - m_Last);
    m_Last = position;
    // The last movement is applied before the button is looked at, so the target ends where the
    // mouse let go.
    return *m_Mouse->LeftButton() == BUTTON_HELD;
}

// ---------------------------------------------------------------------------------------------------------

CGuiManager::CGuiManager()
    : m_D3D(nullptr), m_Keys(nullptr), m_Font(nullptr), m_Mouse(nullptr), m_InUpdate(false), m_ShuttingDown(false)
{
    // Gives the root its manager, which AddChild then hands on to the elements added to it.
    m_TopLevel.SetParent(nullptr, this);
}

CGuiManager::~CGuiManager()
{
    // Popups go first, while the elements they point at still exist.
    m_Popups.DeleteAll();
    m_Popups.Free();
    m_FrameQuads.Release();
    m_MenuTexture.Release();
    SafeRelease(&m_Font);
    // The elements no longer need to tell about their end: no popup is left to care.
    m_ShuttingDown = true;
    m_Graveyard.DeleteAll();
    m_Graveyard.Free();
    m_TopLevel.DeleteAllChildren();
    // The root is a member and is destroyed after this body; without a manager its destructor does
    // not call back into a half-destroyed one.
    m_TopLevel.SetParent(nullptr, nullptr);
}

void CGuiManager::Init(CD3DManager* d3d, CCursorController* mouse, CKeyStates* keys)
{
    m_D3D = d3d;
    m_Mouse = mouse;
    m_Keys = keys;
    IDirect3DDevice9* device = d3d->GetDevice();

    m_MenuTexture.Load(device, kMenuTexturePath, 1);

    // The buffer has to be dynamic for the discarding lock below, and Direct3D 9 does not allow
    // dynamic buffers in the managed pool.
    m_FrameQuads.Create(device, kFrameQuadBytes, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT);
    // Quad q is the unit square in fan order with the quarter (q % 2, q / 2) of the texture.
    TexturedVertex vertices[16];
    // For example, q = 2 fills vertices 8 to 11 with u from 0 to 0.5 and v from 0.5 to 1, the
    // lower left quarter.
    for (int q = 0; q < 4; ++q) {
        const float uL = (q % 2) * 0.5f, uR = uL + 0.5f;
        const float vT = (q / 2) * 0.5f, vB = vT + 0.5f;
        vertices[4 * q + 0] = TexturedVertex(0.0f, 0.0f, 0.0f, uL, vT);
        vertices[4 * q + 1] = TexturedVertex(0.0f, 1.0f, 0.0f, uL, vB);
        vertices[4 * q + 2] = TexturedVertex(1.0f, 1.0f, 0.0f, uR, vB);
        vertices[4 * q + 3] = TexturedVertex(1.0f, 0.0f, 0.0f, uR, vT);
    }
    void* data = nullptr;
    IDirect3DVertexBuffer9* buffer = m_FrameQuads.GetBuffer();
    // A lock that fails leaves the quads unwritten rather than writing through no memory.
    if (SUCCEEDED(buffer->Lock(0, 0, &data, D3DLOCK_DISCARD)) && data) {
        std::memcpy(data, vertices, sizeof vertices);
        buffer->Unlock();
    }

    // A second Init would otherwise leak the font of the first.
    SafeRelease(&m_Font);
    const HRESULT hr =
        D3DXCreateFontW(device, 15, 0, 0, 0, FALSE, DEFAULT_CHARSET, 0, 0, 0, u"Arial", &m_Font);
    // A success code without a font counts as a failure too and is reported as E_FAIL.
    if (FAILED(hr) || !m_Font) {
        m_Font = nullptr;
        throw WideString(u"Font could not be created: ") + DXGetErrorDescription(FAILED(hr) ? hr : E_FAIL);
    }
}

bool CGuiManager::Update()
{
    m_InUpdate = true;
    bool taken = false;
    try {
        // The index advances only past a popup that stays; after a removal the next one has moved
        // into the same slot.
        for (uint32_t i = 0; i < m_Popups.Count();) {
            CGuiPopup* popup = m_Popups[i];
            bool keep = !popup->IsEnded() && popup->Update();
            // Its element may have gone during its own update.
            keep = keep && !popup->IsEnded();
            if (!keep) {
                // Removed before it is destroyed: nothing that its end does can reach it in the list.
                m_Popups.RemoveValue(popup);
                delete popup;
                continue;
            }
            ++i;
        }
        // Runs after the popups, so a dragged window is tested at its new place. A popup added
        // during this pass gets its first update in the next frame.
        taken = m_TopLevel.OnClick(CVector2(0.0f, 0.0f), m_Mouse);
    } catch (...) {
        // Cleared before the graveyard is emptied, here and on the normal path, so that an element
        // closed by a destructor is deleted at once instead of queued again.
        m_InUpdate = false;
        EmptyGraveyard();
        throw;
    }
    m_InUpdate = false;
    EmptyGraveyard();
    return taken;
}

void CGuiManager::Draw()
{
    IDirect3DDevice9* device = m_D3D->GetDevice();
    D3DXMATRIX world, view, projection;
    D3DXMatrixTranslation(&world, 0.0f, 0.0f, 0.0f);
    const D3DXVECTOR3 eye { 0.0f, 0.0f, -192.0f }, at { 0.0f, 0.0f, 0.0f }, up { 0.0f, 1.0f, 0.0f };
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    // Top 0 and bottom 768 make one unit a pixel with y running down. Seen from z = -192, the
    // quads at z = 0 lie at depth 192, within 0 to 1000.
    D3DXMatrixOrthoOffCenterLH(&projection, 0.0f, 1024.0f, 768.0f, 0.0f, 0.0f, 1000.0f);
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    // None of these states is restored afterwards, so whatever draws next has to set its own.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
    device->SetTexture(0, m_MenuTexture.GetTexture());
    device->SetStreamSource(0, m_FrameQuads.GetBuffer(), 0, sizeof(TexturedVertex));
    m_TopLevel.Draw(CVector2(0.0f, 0.0f));
}

void CGuiManager::DrawFrameQuad(int frame, const CVector4& rect)
{
    // The frame number selects the quad in the buffer, so other values are dropped rather than
    // drawn from the wrong vertices.
    if (frame < GUI_FRAME_WINDOW || frame > GUI_FRAME_SELECTION)
        return;
    IDirect3DDevice9* device = m_D3D->GetDevice();
    D3DXMATRIX scale, move;
    D3DXMatrixScaling(&scale, rect.Width(), rect.Height(), 1.0f);
    D3DXMatrixTranslation(&move, rect.x, rect.y, 0.0f);
    // Scale first, then move: for the rect (100, 50, 300, 150) the corner (1, 1) becomes (200,
    // 100) and then (300, 150). The other order would scale the offset as well.
    const D3DXMATRIX world = scale * move;
    device->SetTransform(D3DTS_WORLD, &world);
    device->DrawPrimitive(D3DPT_TRIANGLEFAN, UINT(4 * frame), 2);
}

void CGuiManager::DrawText(const CVector4& rect, const char16_t* text, uint32_t format)
{
    if (!m_Font || !text)
        return;
    const CVector4::IntRect i = rect.ToIntRect();
    RECT r { i.left, i.top, i.right, i.bottom };
    // The length -1 makes the font read up to the terminating zero.
    m_Font->DrawTextW(nullptr, text, -1, &r, format, kTextColor);
}

void CGuiManager::AddPopup(CGuiPopup* popup)
{
    // The manager owns the popup from here and deletes it when it ends.
    if (popup)
        m_Popups.Append(popup);
}

void CGuiManager::DisposeElement(CGuiElement* element)
{
    if (!element)
        return;
    // Outside Update no mouse pass of this manager is running on the element, so it can go at
    // once.
    if (!m_InUpdate) {
        delete element;
        return;
    }
    // Closed twice in one pass: it is already waiting.
    if (m_Graveyard.IndexOf(element) == UtlVector<CGuiElement*>::InvalidIndex)
        m_Graveyard.Append(element);
}

bool CGuiManager::IsRemoved(const CGuiElement* element) const
{
    if (m_Graveyard.Count() == 0)
        return false;
    // Only the closed element itself is in the graveyard, so a button inside a closed window is
    // found by climbing to that window.
    for (const CGuiElement* e = element; e; e = e->GetParent()) {
        if (m_Graveyard.IndexOf(const_cast<CGuiElement*>(e)) != UtlVector<CGuiElement*>::InvalidIndex)
            return true;
    }
    return false;
}

void CGuiManager::ForgetElement(const CGuiElement* element)
{
    if (m_ShuttingDown)
        return;
    for (CGuiPopup* popup : m_Popups)
        if (popup->GetTarget() == element)
            popup->End();
}

void CGuiManager::EmptyGraveyard()
{
    // Destroying an element can close others (a destructor of the owner's making): take them one by one.
    while (m_Graveyard.Count() > 0) {
        CGuiElement* element = m_Graveyard.Last();
        // Taken off the list before it is deleted, so that whatever its destructor sets off cannot
        // find it here and delete it twice.
        m_Graveyard.RemoveAt(m_Graveyard.Count() - 1);
        delete element;
    }
}
