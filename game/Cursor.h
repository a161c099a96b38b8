// The one mouse cursor: the picture drawn at the mouse position (a sprite sheet) and the controller that
// moves that position and holds the buttons and the wheel.
#pragma once
#include "foundation/MathTypes.h"
#include "platform/CursorController.h"
#include "render/D3DManager.h"
#include "render/Sprite.h"

class CCursor : public CSprite, public CCursorController {
public:
    CCursor() = default;

    // The sprite part from the last four arguments, the controller part from the first four after the
    // manager; the cell shown becomes (0, 0), the position stays.
    void Init(CD3DManager* manager, MouseState* stream, const CVector2& sensitivityAndBase, const CVector4& clamp,
              float wheelFactor, const CVector2& extent, const CVector2& size, const CVector2& anchor,
              const CPoint2i& grid);
    // Draws the cell at the position: the world transform becomes the translation to it.
    void Draw(CD3DManager* manager);

    const CPoint2i& GetCell() const { return m_Cell; }

private:
    CPoint2i m_Cell;
};
