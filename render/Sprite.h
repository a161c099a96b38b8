// A sprite sheet: a texture holding a grid of equally sized pictures, turned into one vertex buffer with
// one textured quad per cell, so that any cell is drawn with one call at the current world transform.
#pragma once
#include <cstdint>

#include "foundation/MathTypes.h"
#include "render/Buffers.h"
#include "render/D3DManager.h"

class CSprite {
public:
    CSprite() = default;
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    // extent: the part of the texture the whole grid covers; size: a cell in world units; anchor: the
    // point of a cell at the origin, as fractions of the size; grid: columns and rows.
    void Init(CD3DManager* manager, const CVector2& extent, const CVector2& size, const CVector2& anchor,
              const CPoint2i& grid);
    void DrawCell(CD3DManager* manager, int32_t column, int32_t row);

    const CPoint2i& GetDimension() const { return m_Dimension; }
    CVertexBuffer& GetQuads() { return m_Quads; }

protected:
    CPoint2i m_Dimension;
    CVertexBuffer m_Quads;
};
