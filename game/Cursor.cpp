/*
 * Joins the sprite to the mouse controller: Init sets up both bases, and Draw places the sprite's
 * current cell at the position the controller keeps.
 */
#include "game/Cursor.h"

#include "host/graphics/D3DX9.h"

using namespace host;

void CCursor::Init(CD3DManager* manager, MouseState* stream, const CVector2& sensitivityAndBase, const CVector4& clamp,
                   float wheelFactor, const CVector2& extent, const CVector2& size, const CVector2& anchor,
                   const CPoint2i& grid)
{
    CSprite::Init(manager, extent, size, anchor, grid);
    CCursorController::Init(stream, sensitivityAndBase, clamp, wheelFactor);
    m_Cell = CPoint2i(0, 0);
}

void CCursor::Draw(CD3DManager* manager)
{
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, m_Position.x, m_Position.y, 0.0f);
    // The transform stays set on the device, so whatever is drawn next needs its own.
    manager->GetDevice()->SetTransform(D3DTS_WORLD, &world);
    DrawCell(manager, m_Cell.x, m_Cell.y);
}
