// The game's cursor, put where a test or a frame wants it instead of where a mouse moved it.
#pragma once
#include "game/Cursor.h"

namespace testsupport {

class PlacedCursor : public CCursor {
public:
    // As the game makes it: one 32 x 32 cell centred on the position, clamped to a 1024 x 768 screen.
    void InitAsGame(CD3DManager* manager, MouseState* mouse)
    {
        Init(manager, mouse, CVector2(0.4f, 1.07f), CVector4(0, 0, 1024, 768), 0.1f, CVector2(1, 1), CVector2(32, 32),
             CVector2(0.5f, 0.5f), CPoint2i(1, 1));
    }
    void Place(float x, float y) { m_Position = CVector2(x, y); }
};

} // namespace testsupport
