/*
 * Writes one quad per sheet cell into a vertex buffer, row by row, so that DrawCell can find a
 * cell by arithmetic alone. Init must come first, and its cell order must match DrawCell's
 * formula.
 */
#include "render/Sprite.h"

#include "foundation/Assert.h"
#include "render/DynamicVertexBuffer.h"

using namespace host;

void CSprite::Init(CD3DManager* manager, const CVector2& extent, const CVector2& size, const CVector2& anchor,
                   const CPoint2i& grid)
{
    m_Dimension = grid;
    const uint32_t columns = uint32_t(grid.x), rows = uint32_t(grid.y);
    m_Quads.Create(manager->GetDevice(), columns * rows * 4 * uint32_t(sizeof(TexturedVertex)), D3DUSAGE_DYNAMIC, 0,
                   D3DPOOL_DEFAULT);
    void* data = nullptr;
    if (FAILED(m_Quads.GetBuffer()->Lock(0, 0, &data, D3DLOCK_DISCARD)) || !data)
        return;

    // The anchor point lands on the origin: a width of 2 with anchor 0.25 spans -0.5 to 1.5.
    const float left = -anchor.x * size.x;
    const float top = -anchor.y * size.y;
    const float right = size.x - anchor.x * size.x;
    const float bottom = size.y - anchor.y * size.y;
    const float du = extent.x / float(columns);
    const float dv = extent.y / float(rows);
    // The corners run round the quad, as the two-triangle fan in DrawCell needs.
    auto* vertex = static_cast<TexturedVertex*>(data);
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < columns; ++c) {
            *vertex++ = TexturedVertex(left, top, 0.0f, float(c) * du, float(r) * dv);
            *vertex++ = TexturedVertex(right, top, 0.0f, float(c + 1) * du, float(r) * dv);
            *vertex++ = TexturedVertex(right, bottom, 0.0f, float(c + 1) * du, float(r + 1) * dv);
            *vertex++ = TexturedVertex(left, bottom, 0.0f, float(c) * du, float(r + 1) * dv);
        }
    m_Quads.GetBuffer()->Unlock();
}

void CSprite::DrawCell(CD3DManager* manager, int32_t column, int32_t row)
{
    const CPoint2i number(column, row);
    TARVIK_ASSERT(number < m_Dimension);
    IDirect3DDevice9* device = manager->GetDevice();
    device->SetStreamSource(0, m_Quads.GetBuffer(), 0, uint32_t(sizeof(TexturedVertex)));
    // Four vertices per cell: with 4 columns, column 2 of row 1 starts at (1 * 4 + 2) * 4 = 24.
    device->DrawPrimitive(D3DPT_TRIANGLEFAN, (uint32_t(row) * uint32_t(m_Dimension.x) + uint32_t(column)) * 4, 2);
}
