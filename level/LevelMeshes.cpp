// The level's shapes drawn as solid slabs: a front face toward the camera, a bevel along its rim, a side
// wall through the plane of play and a bevel at the back, as normal-mapped meshes in the level's static
// mesh with one chunk each in the chunk queue.
#include <cmath>

#include "level/Level.h"
#include "render/PropLibrary.h"

namespace {

// The look of a surface kind.
struct SurfaceLook {
    CTexture* albedo;
    CTexture* normal;
    float depth; // half the slab's thickness
    float scale; // texture coordinates per world unit
};

// The largest inset of a corner; sharper corners would mitre further.
constexpr float kMaxInset = 5.0f;

constexpr uint32_t kVertexSize = sizeof(NormalMappedVertex);

// The front face's triangles: a fan per piece. A piece of fewer than three corners has none.
uint32_t FrontTriangleCount(const CShape& shape)
{
    uint32_t triangles = 0;
    for (const CShapePiece& piece : shape.m_Pieces)
        if (piece.PointCount() > 2)
            triangles += piece.PointCount() - 2;
    return triangles;
}

} // namespace

void CLevel::BuildShapeMeshes(float scale)
{
    for (const CShape& shape : m_Shapes) {
        const uint32_t n = shape.PointCount();
        // A shape without points has nothing to draw, and the pool takes no mesh without vertices.
        if (shape.VisibleFlag() == 0 || shape.Material() == MaterialDrop || n == 0)
            continue;

        SurfaceLook look { &m_StoneAlbedo, &m_StonesNormal, 2.0f, -0.05f };
        if (shape.Material() == MaterialSmooth)
            look = { &m_SmoothAlbedo, &m_SmoothNormal, 1.5f, -0.05f };
        else if (shape.Material() == MaterialHurt || shape.Material() == MaterialDeath)
            look = { &m_HurtAlbedo, &m_HurtNormal, 1.8f, -1.0f / 30.0f };
        const float d = look.depth;
        const float s = look.scale;

        // The outline's length, so that the texture wraps around it a whole number of times.
        float perimeter = 0.0f;
        for (uint32_t i = 0; i < n; ++i)
            perimeter += (shape.PointWrapped(i + 1).m_Position - shape.PointWrapped(i).m_Position).Length();
        // An outline of length 0 keeps u at 0.
        const float g = perimeter > 0.0f ? std::floor(perimeter * s) / perimeter : 0.0f;

        auto front = [&](const CShapePoint& point, float factor) {
            const float theta = point.m_NormalIn.AngleTo(point.m_NormalOut);
            float inset = scale / std::cos(theta / 2.0f);
            if (!(inset < kMaxInset))
                inset = kMaxInset;
            return point.m_Position - point.m_CornerNormal * inset * factor;
        };

        // 1. Front face.
        const uint32_t triangles = FrontTriangleCount(shape);
        StaticMeshHandle* mesh = m_StaticMesh.Add(kVertexSize, n, 3 * triangles);
        m_ChunkQueue.Add(new CMeshChunk(mesh, true, host::D3DPT_TRIANGLELIST, triangles, n, look.albedo, look.normal));
        auto* v = reinterpret_cast<NormalMappedVertex*>(mesh->VertexPointer());
        for (uint32_t i = 0; i < n; ++i) {
            const CVector2 f = front(shape.m_Points[i], 1.0f);
            v[i] = NormalMappedVertex(f.x, f.y, -d - 0.5f, 0, 0, -1, 0, 1, 0, 1, 0, 0, f.x * s, f.y * s);
        }
        uint32_t* index = mesh->IndexPointer();
        for (const CShapePiece& piece : shape.m_Pieces) {
            for (uint32_t j = 2; j < piece.PointCount(); ++j) {
                *index++ = piece.IndexWrapped(0);
                *index++ = piece.IndexWrapped(j - 1);
                *index++ = piece.IndexWrapped(j);
            }
        }

        // 2 to 4. The strips around the outline: front bevel, side wall, back bevel. Each runs once around,
        // ending on the first point again.
        for (int strip = 0; strip < 3; ++strip) {
            mesh = m_StaticMesh.Add(kVertexSize, 2 * n + 2, 0);
            m_ChunkQueue.Add(new CMeshChunk(mesh, false, host::D3DPT_TRIANGLESTRIP, 2 * n, 0, look.albedo, look.normal));
            v = reinterpret_cast<NormalMappedVertex*>(mesh->VertexPointer());
            float u = 0.0f;
            for (uint32_t i = 0; i <= n; ++i) {
                const CShapePoint& point = shape.PointWrapped(i);
                const CVector2 p = point.m_Position;
                const CVector2 c = point.m_CornerNormal;
                NormalMappedVertex& outer = v[2 * i];
                NormalMappedVertex& inner = v[2 * i + 1];
                switch (strip) {
                case 0: {
                    const CVector2 f = front(point, 1.0f);
                    outer = NormalMappedVertex(p.x, p.y, -d, c.x, c.y, 0, 0, 0, 1, c.y, -c.x, 0, u, s);
                    inner = NormalMappedVertex(f.x, f.y, -d - 0.5f, 0, 0, -1, c.x, c.y, 0, c.y, -c.x, 0, u, 0);
                    break;
                }
                case 1:
                    outer = NormalMappedVertex(p.x, p.y, -d, c.x, c.y, 0, 0, 0, 1, c.y, -c.x, 0, u, s);
                    inner = NormalMappedVertex(p.x, p.y, d, c.x, c.y, 0, 0, 0, 1, c.y, -c.x, 0, u, 5 * s);
                    break;
                default: {
                    const CVector2 b = front(point, 0.1f);
                    outer = NormalMappedVertex(p.x, p.y, d, c.x, c.y, 0, 0, 0, 1, c.y, -c.x, 0, u, 5 * s);
                    inner = NormalMappedVertex(b.x, b.y, d + 0.5f, 0, 0, 1, -c.x, -c.y, 0, c.y, -c.x, 0, u, 6 * s);
                    break;
                }
                }
                u += (shape.PointWrapped(i + 1).m_Position - p).Length() * g;
            }
        }
    }

    BuildShapeBodies();
    m_ChunkQueue.Sort();
}
