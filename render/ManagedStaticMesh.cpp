/*
 * Packs many static meshes into one vertex buffer and one index buffer, so that drawing them needs
 * few binding changes. Add reserves room in two byte arrays and returns a handle, the caller fills
 * that room through the handle's pointers, and Build copies both arrays to the device, after which
 * the handles can draw. Meshes of equal vertex size stand together as a group. The handle list
 * keeps the order of the vertex bytes, which Add relies on to find its offsets.
 */
#include "render/ManagedStaticMesh.h"

#include <algorithm>
#include <cstring>

#include "foundation/Assert.h"
#include "host/core/ComPtr.h"

using namespace host;

StaticMeshHandle::StaticMeshHandle(CVertexBuffer* vertexBuffer, CIndexBuffer* indexBuffer, uint32_t vertexSize,
                                   uint32_t vertexCount, uint32_t groupOffset, uint32_t baseVertex, uint32_t indexCount,
                                   uint32_t startIndex, UtlVector<uint8_t>* vertexBytes, UtlVector<uint8_t>* indexBytes)
    : m_VertexBuffer(vertexBuffer)
    , m_IndexBuffer(indexBuffer)
    , m_VertexSize(vertexSize)
    , m_VertexCount(vertexCount)
    , m_GroupOffset(groupOffset)
    , m_BaseVertex(baseVertex)
    , m_IndexCount(indexCount)
    , m_StartIndex(startIndex)
    , m_VertexBytes(vertexBytes)
    , m_IndexBytes(indexBytes)
{
}

uint8_t* StaticMeshHandle::VertexPointer() const
{
    // Worked out on each call because a later Add can move the bytes; a pointer obtained earlier
    // must not be kept across an Add.
    return m_VertexBytes->Base() + m_GroupOffset + size_t(m_BaseVertex) * m_VertexSize;
}

uint32_t* StaticMeshHandle::IndexPointer() const
{
    // m_StartIndex counts 32-bit indices, not bytes, so it is added after the cast.
    return reinterpret_cast<uint32_t*>(m_IndexBytes->Base()) + m_StartIndex;
}

// The first byte after this mesh: with group offset 100, base vertex 2 and 3 vertices of 20 bytes
// it is 100 + (2 + 3) * 20 = 200.
uint32_t StaticMeshHandle::EndOffset() const { return m_GroupOffset + (m_BaseVertex + m_VertexCount) * m_VertexSize; }

void StaticMeshHandle::BindStream(IDirect3DDevice9* device)
{
    ComPtr<IDirect3DVertexBuffer9> bound;
    UINT offset = 0, stride = 0;
    // The device adds a reference to the buffer it returns; the ComPtr gives it back.
    device->GetStreamSource(0, bound.Receive(), &offset, &stride);
    // Meshes of one group share buffer, offset and stride, so drawing them in succession binds the
    // stream once; the base vertex tells them apart.
    if (bound.Get() != m_VertexBuffer->GetBuffer() || offset != m_GroupOffset || stride != m_VertexSize)
        device->SetStreamSource(0, m_VertexBuffer->GetBuffer(), m_GroupOffset, m_VertexSize);
}

void StaticMeshHandle::Draw(CD3DManager* manager, D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t primitiveCount)
{
    IDirect3DDevice9* device = manager->GetDevice();
    BindStream(device);
    device->DrawPrimitive(type, m_BaseVertex + startVertex, primitiveCount);
}

void StaticMeshHandle::DrawIndexed(CD3DManager* manager, D3DPRIMITIVETYPE type, int32_t baseVertex,
                                   uint32_t lowestIndex, uint32_t vertexRange, uint32_t startIndex,
                                   uint32_t primitiveCount)
{
    IDirect3DDevice9* device = manager->GetDevice();
    BindStream(device);
    ComPtr<IDirect3DIndexBuffer9> indices;
    device->GetIndices(indices.Receive());
    if (indices.Get() != m_IndexBuffer->GetBuffer())
        device->SetIndices(m_IndexBuffer->GetBuffer());
    // The device adds the base vertex to each index, so a mesh's indices can count from its own
    // first vertex wherever it stands in the group.
    device->DrawIndexedPrimitive(type, INT(m_BaseVertex) + baseVertex, lowestIndex, vertexRange,
                                 m_StartIndex + startIndex, primitiveCount);
}

CManagedStaticMesh::CManagedStaticMesh(uint32_t vertexBytes, uint32_t indexBytes)
    : m_VertexBytes(vertexBytes, 0)
    , m_IndexBytes(indexBytes, 0)
    , m_Handles(0, 0)
{
}

// The handles are owned here, so pointers returned by Add must not outlive this object.
CManagedStaticMesh::~CManagedStaticMesh() { m_Handles.DeleteAll(); }

// Example: A has 4 vertices of 20 bytes and B has 3 of 16. Adding C with 2 vertices of 20 bytes
// finds A's group at offset 0, gets base vertex 4 and is inserted at byte 80, before B, whose
// group offset grows from 80 to 120.
StaticMeshHandle* CManagedStaticMesh::Add(uint32_t vertexSize, uint32_t vertexCount, uint32_t indexCount)
{
    TARVIK_CHECK_TEXT(vertexSize > 0, "VertexLength > 0");
    TARVIK_CHECK_TEXT(vertexCount > 0, "VertexCount > 0");
    // Computed in 64 bits so that the limit check sees the true size; the offsets and counts
    // stored later have only 32.
    const uint64_t insertedBytes = uint64_t(vertexSize) * vertexCount;
    if (insertedBytes + m_VertexBytes.Count() > 0xFFFFFFFFu || uint64_t(indexCount) * 4 + m_IndexBytes.Count() > 0xFFFFFFFFu)
        ThrowOutOfMemory();

    // The groups before this mesh's group.
    uint32_t i = 0;
    uint32_t groupOffset = 0;
    while (i < m_Handles.Count() && m_Handles[i]->m_VertexSize != vertexSize) {
        groupOffset = m_Handles[i]->EndOffset();
        ++i;
    }
    // The run of this mesh's group.
    uint32_t baseVertex = 0;
    uint32_t insertAt = 0;
    const bool newGroup = i == m_Handles.Count();
    // No mesh has this vertex size yet, so its group starts after all existing bytes.
    if (newGroup) {
        groupOffset = m_VertexBytes.Count();
        insertAt = groupOffset;
    } else {
        while (i < m_Handles.Count() && m_Handles[i]->m_VertexSize == vertexSize) {
            baseVertex = m_Handles[i]->m_BaseVertex + m_Handles[i]->m_VertexCount;
            insertAt = m_Handles[i]->EndOffset();
            ++i;
        }
    }

    m_VertexBytes.InsertCountAt(insertAt, uint32_t(insertedBytes), nullptr);
    // Handles from i on belong to later groups, whose bytes have just moved up. Their base
    // vertices count within the group and stay as they are.
    for (uint32_t j = i; j < m_Handles.Count(); ++j)
        m_Handles[j]->m_GroupOffset += uint32_t(insertedBytes);

    // Indices go to the end whatever the group, so start indices already handed out remain valid.
    const uint32_t startIndex = m_IndexBytes.Count() / 4;
    m_IndexBytes.AppendCount(indexCount * 4, nullptr);

    auto* handle = new StaticMeshHandle(&m_VertexBuffer, &m_IndexBuffer, vertexSize, vertexCount, groupOffset,
                                        baseVertex, indexCount, startIndex, &m_VertexBytes, &m_IndexBytes);
    m_Handles.InsertAt(i, handle);
    return handle;
}

// Meshes added or filled after this call need another Build, which makes both buffers anew and
// copies everything.
void CManagedStaticMesh::Build(CD3DManager* manager)
{
    IDirect3DDevice9* device = manager->GetDevice();
    const uint32_t vertexLength = m_VertexBytes.Count();
    const uint32_t indexLength = m_IndexBytes.Count();

    m_VertexBuffer.Create(device, vertexLength, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED);
    void* data = nullptr;
    if (SUCCEEDED(m_VertexBuffer.GetBuffer()->Lock(0, vertexLength, &data, 0)) && data) {
        std::memcpy(data, m_VertexBytes.Base(), vertexLength);
        m_VertexBuffer.GetBuffer()->Unlock();
    }

    // As long as the vertex bytes, and never shorter than the indices it must hold.
    m_IndexBuffer.Create(device, std::max(vertexLength, indexLength), D3DUSAGE_WRITEONLY, D3DFMT_INDEX32,
                         D3DPOOL_MANAGED);
    data = nullptr;
    // Without indices the length is 0, which Lock takes as the whole buffer; the copy then moves
    // nothing.
    if (SUCCEEDED(m_IndexBuffer.GetBuffer()->Lock(0, indexLength, &data, 0)) && data) {
        std::memcpy(data, m_IndexBytes.Base(), indexLength);
        m_IndexBuffer.GetBuffer()->Unlock();
    }
}

void CManagedStaticMesh::Clear()
{
    m_VertexBytes.Clear();
    m_IndexBytes.Clear();
    // Every handle that Add returned is invalid from here on.
    m_Handles.DeleteAll();
    m_VertexBuffer.Release();
}
