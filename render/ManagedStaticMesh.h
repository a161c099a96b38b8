// Many small static meshes in one vertex buffer and one 32-bit index buffer. The vertex bytes are grouped
// by vertex size; each group is drawn through one stream binding (offset = the group's first byte,
// stride = the size), and a mesh inside it is addressed by its base vertex.
#pragma once
#include <cstdint>

#include "foundation/UtlVector.h"
#include "render/Buffers.h"
#include "render/D3DManager.h"

class CManagedStaticMesh;

class StaticMeshHandle {
public:
    StaticMeshHandle(CVertexBuffer* vertexBuffer, CIndexBuffer* indexBuffer, uint32_t vertexSize, uint32_t vertexCount,
                     uint32_t groupOffset, uint32_t baseVertex, uint32_t indexCount, uint32_t startIndex,
                     UtlVector<uint8_t>* vertexBytes, UtlVector<uint8_t>* indexBytes);

    // Where the caller writes this mesh's vertices, and its indices (relative to its own first vertex).
    uint8_t* VertexPointer() const;
    uint32_t* IndexPointer() const;
    // The byte just past this mesh's vertices.
    uint32_t EndOffset() const;

    void Draw(CD3DManager* manager, host::D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t primitiveCount);
    void DrawIndexed(CD3DManager* manager, host::D3DPRIMITIVETYPE type, int32_t baseVertex, uint32_t lowestIndex,
                     uint32_t vertexRange, uint32_t startIndex, uint32_t primitiveCount);

    uint32_t GetVertexSize() const { return m_VertexSize; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    uint32_t GetGroupOffset() const { return m_GroupOffset; }
    uint32_t GetBaseVertex() const { return m_BaseVertex; }
    uint32_t GetIndexCount() const { return m_IndexCount; }
    uint32_t GetStartIndex() const { return m_StartIndex; }

private:
    friend class CManagedStaticMesh;

    // Binds the pool's vertex buffer to stream 0 at this mesh's group unless it is bound so already.
    void BindStream(host::IDirect3DDevice9* device);

    CVertexBuffer* m_VertexBuffer;
    CIndexBuffer* m_IndexBuffer;
    uint32_t m_VertexSize;
    uint32_t m_VertexCount;
    uint32_t m_GroupOffset;
    uint32_t m_BaseVertex;
    uint32_t m_IndexCount;
    uint32_t m_StartIndex;
    UtlVector<uint8_t>* m_VertexBytes;
    UtlVector<uint8_t>* m_IndexBytes;
};

class CManagedStaticMesh {
public:
    // Initial allocations of the vertex and the index bytes, in bytes.
    CManagedStaticMesh(uint32_t vertexBytes, uint32_t indexBytes);
    ~CManagedStaticMesh();
    CManagedStaticMesh(const CManagedStaticMesh&) = delete;
    CManagedStaticMesh& operator=(const CManagedStaticMesh&) = delete;

    // Room for one mesh; the caller writes its vertices and indices before the next Add.
    StaticMeshHandle* Add(uint32_t vertexSize, uint32_t vertexCount, uint32_t indexCount);
    // Makes the two buffers from the bytes.
    void Build(CD3DManager* manager);
    // Forgets every mesh (the handles are freed) and releases the vertex buffer.
    void Clear();

    CVertexBuffer& GetVertexBuffer() { return m_VertexBuffer; }
    CIndexBuffer& GetIndexBuffer() { return m_IndexBuffer; }
    const UtlVector<uint8_t>& GetVertexBytes() const { return m_VertexBytes; }
    const UtlVector<uint8_t>& GetIndexBytes() const { return m_IndexBytes; }
    const UtlVector<StaticMeshHandle*>& GetHandles() const { return m_Handles; }

private:
    CVertexBuffer m_VertexBuffer;
    CIndexBuffer m_IndexBuffer;
    UtlVector<uint8_t> m_VertexBytes;
    UtlVector<uint8_t> m_IndexBytes;
    UtlVector<StaticMeshHandle*> m_Handles;
};
