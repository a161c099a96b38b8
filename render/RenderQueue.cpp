/*
 * Implements the two kinds of renderable, level mesh chunks and placed props, and the queue that
 * draws them. Sort compares texture pointers to bring equal pairs together, and Draw then walks
 * the list and skips a SetTexture call when the stage already has that texture. Draw also works on
 * an unsorted queue, only with more texture changes.
 */
#include "render/RenderQueue.h"

#include <utility>

#include "render/ManagedStaticMesh.h"
#include "render/PropLibrary.h"

using namespace host;

CMeshChunk::CMeshChunk(StaticMeshHandle* mesh, bool indexed, D3DPRIMITIVETYPE primitiveType, uint32_t primitiveCount,
                       uint32_t vertexCount, CTexture* texture0, CTexture* texture1)
    : m_Mesh(mesh)
    , m_PrimitiveType(primitiveType)
    , m_PrimitiveCount(primitiveCount)
    , m_VertexCount(vertexCount)
    , m_Indexed(indexed)
    , m_Texture0(texture0)
    , m_Texture1(texture1)
{
}

void CMeshChunk::Draw(CD3DManager* manager)
{
    if (m_Indexed)
        m_Mesh->DrawIndexed(manager, m_PrimitiveType, 0, 0, m_VertexCount, 0, m_PrimitiveCount);
    else
        m_Mesh->Draw(manager, m_PrimitiveType, 0, m_PrimitiveCount);
}

CPropInstance::CPropInstance(CPropMesh* mesh, const CVector3& position, float rotation)
    : m_Mesh(mesh)
    , m_Position(position)
    , m_Rotation(rotation)
{
    UpdateWorld();
}

// Must run after each change of position or rotation, since Draw uploads the stored matrix.
// Vectors are rows, so the rotation acts first and the prop turns about its own origin: at (10, 0,
// 0) with a quarter turn, mesh point (1, 0, 0) goes to (0, 1, 0) and then (10, 1, 0). The other
// order would give (0, 11, 0).
void CPropInstance::UpdateWorld()
{
    D3DXMATRIX rotation, translation;
    D3DXMatrixRotationZ(&rotation, m_Rotation);
    D3DXMatrixTranslation(&translation, m_Position.x, m_Position.y, m_Position.z);
    D3DXMatrixMultiply(&m_World, &rotation, &translation);
}

void CPropInstance::SetPosition(const CVector2& position)
{
    m_Position.x = position.x;
    m_Position.y = position.y;
    UpdateWorld();
}

void CPropInstance::SetRotation(float rotation)
{
    m_Rotation = rotation;
    UpdateWorld();
}

void CPropInstance::Draw(CD3DManager* manager)
{
    manager->GetDevice()->SetVertexShaderConstantF(0, &m_World.m[0][0], 4);
    m_Mesh->Draw(manager);
}

CTexture* CPropInstance::GetTexture0() { return &m_Mesh->GetFirstTexture()->GetTexture(); }

CTexture* CPropInstance::GetTexture1() { return &m_Mesh->GetSecondTexture()->GetTexture(); }

// Each match is swapped into the slot after the current group, and i moves along with the group's
// end, so the outer loop resumes at the next pair. Pairs A B C A become A A C B: slots 1 and 3
// trade places, so the original order is not kept.
void CRenderQueue::Sort()
{
    const uint32_t count = m_Renderables.Count();
    for (uint32_t i = 0; i < count; ++i) {
        CRenderable* a = m_Renderables[i];
        CTexture* texture0 = a->GetTexture0();
        CTexture* texture1 = a->GetTexture1();
        for (uint32_t j = i + 1; j < count; ++j) {
            CRenderable* b = m_Renderables[j];
            if (b->GetTexture0() == texture0 && b->GetTexture1() == texture1) {
                ++i;
                std::swap(m_Renderables[i], m_Renderables[j]);
            }
        }
    }
}

void CRenderQueue::Draw()
{
    IDirect3DDevice9* device = m_Manager->GetDevice();
    // A null texture is a value like any other; the first renderable always sets both stages.
    bool anySet = false;
    // Local to the call, so nothing is assumed about textures that other code left on the device.
    CTexture* last0 = nullptr;
    CTexture* last1 = nullptr;
    for (CRenderable* renderable : m_Renderables) {
        CTexture* texture0 = renderable->GetTexture0();
        CTexture* texture1 = renderable->GetTexture1();
        if (!anySet || texture0 != last0) {
            last0 = texture0;
            device->SetTexture(0, texture0 ? texture0->GetTexture() : nullptr);
        }
        if (!anySet || texture1 != last1) {
            last1 = texture1;
            device->SetTexture(1, texture1 ? texture1->GetTexture() : nullptr);
        }
        anySet = true;
        renderable->Draw(m_Manager);
    }
}
