// Things the level draws with two textures, and the queue that groups them by texture pair and draws
// them, setting texture stages 0 and 1 only when the texture changes.
#pragma once
#include <cstdint>

#include "foundation/MathTypes.h"
#include "foundation/UtlVector.h"
#include "host/graphics/D3DX9.h"
#include "render/D3DManager.h"
#include "render/Texture.h"

class StaticMeshHandle;
class CPropMesh;

class CRenderable {
public:
    virtual ~CRenderable() = default;
    virtual void Draw(CD3DManager* manager) = 0;
    virtual CTexture* GetTexture0() { return nullptr; }
    virtual CTexture* GetTexture1() { return nullptr; }
};

// A chunk of a level shape's mesh in the level's pool.
class CMeshChunk : public CRenderable {
public:
    CMeshChunk(StaticMeshHandle* mesh, bool indexed, host::D3DPRIMITIVETYPE primitiveType, uint32_t primitiveCount,
               uint32_t vertexCount, CTexture* texture0, CTexture* texture1);

    void Draw(CD3DManager* manager) override;
    CTexture* GetTexture0() override { return m_Texture0; }
    CTexture* GetTexture1() override { return m_Texture1; }

    StaticMeshHandle* GetMesh() const { return m_Mesh; }
    host::D3DPRIMITIVETYPE GetPrimitiveType() const { return m_PrimitiveType; }
    uint32_t GetPrimitiveCount() const { return m_PrimitiveCount; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    bool IsIndexed() const { return m_Indexed; }

private:
    StaticMeshHandle* m_Mesh;
    host::D3DPRIMITIVETYPE m_PrimitiveType;
    uint32_t m_PrimitiveCount;
    uint32_t m_VertexCount;
    bool m_Indexed;
    CTexture* m_Texture0;
    CTexture* m_Texture1;
};

// A prop placed in the level: a shared prop mesh at a position, turned about the z axis.
class CPropInstance : public CRenderable {
public:
    CPropInstance(CPropMesh* mesh, const CVector3& position, float rotation);

    CVector3 GetPosition() const { return m_Position; }
    float GetRotation() const { return m_Rotation; }
    void SetPosition(const CVector2& position); // keeps z
    void SetRotation(float rotation);

    // Vertex shader constants c0 to c3 = the rows of the world matrix, then the mesh's draw.
    void Draw(CD3DManager* manager) override;
    CTexture* GetTexture0() override;
    CTexture* GetTexture1() override;

    CPropMesh* GetMesh() const { return m_Mesh; }
    const host::D3DXMATRIX& GetWorld() const { return m_World; }

private:
    void UpdateWorld();

    CPropMesh* m_Mesh;
    CVector3 m_Position;
    float m_Rotation;
    host::D3DXMATRIX m_World;
};

class CRenderQueue {
public:
    CRenderQueue() = default;
    ~CRenderQueue() { Clear(); }
    CRenderQueue(const CRenderQueue&) = delete;
    CRenderQueue& operator=(const CRenderQueue&) = delete;

    void SetManager(CD3DManager* manager) { m_Manager = manager; }
    // Takes ownership.
    void Add(CRenderable* renderable) { m_Renderables.Append(renderable); }
    // Makes the renderables of each texture pair consecutive.
    void Sort();
    void Draw();
    void Clear() { m_Renderables.DeleteAll(); }

    const UtlVector<CRenderable*>& GetRenderables() const { return m_Renderables; }

private:
    CD3DManager* m_Manager = nullptr;
    UtlVector<CRenderable*> m_Renderables;
};
