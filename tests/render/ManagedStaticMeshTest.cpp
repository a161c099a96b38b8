/*
 * Tests the pool that packs many static meshes into one vertex and one index buffer. Add reserves
 * room in byte arrays and returns a handle, the caller writes through the handle's pointers, and
 * Build copies the arrays into managed Direct3D buffers that the handles then draw from. Meshes
 * with the same vertex size form a group, so a handle is located by its group's byte offset plus a
 * base vertex within the group. The tests check that layout, the buffers made from it and the
 * device calls made while drawing.
 */
#include "RenderTestSupport.h"

#include "render/ManagedStaticMesh.h"

using namespace host;
using namespace rendertest;

namespace {

using ManagedStaticMeshTest = RenderTest;

// Fills a mesh's vertices with a byte that names it.
void Fill(StaticMeshHandle* h, uint8_t tag) { std::memset(h->VertexPointer(), tag, size_t(h->GetVertexCount()) * h->GetVertexSize()); }

// Each mesh is filled with its own byte right after Add, because later calls insert in the middle
// and move what is already there. The tags then show at which byte each mesh ended up.
TEST_F(ManagedStaticMeshTest, MeshesAreGroupedByVertexSize)
{
    CManagedStaticMesh pool(1024, 0);
    StaticMeshHandle* a = pool.Add(56, 10, 6);
    Fill(a, 0xA);
    StaticMeshHandle* b = pool.Add(56, 6, 3);
    Fill(b, 0xB);
    StaticMeshHandle* c = pool.Add(20, 4, 0);
    Fill(c, 0xC);
    EXPECT_EQ(a->GetGroupOffset(), 0u);
    EXPECT_EQ(b->GetGroupOffset(), 0u);
    // The 56-byte group holds 10 + 6 vertices, so the 20-byte group starts at 16 * 56 = 896.
    EXPECT_EQ(c->GetGroupOffset(), 896u);
    EXPECT_EQ(a->GetBaseVertex(), 0u);
    EXPECT_EQ(b->GetBaseVertex(), 10u);
    EXPECT_EQ(c->GetBaseVertex(), 0u);
    EXPECT_EQ(a->GetStartIndex(), 0u);
    EXPECT_EQ(b->GetStartIndex(), 6u);

    // Another 56-byte mesh goes behind the last one of its group and pushes the 20-byte group back.
    StaticMeshHandle* d = pool.Add(56, 2, 0);
    Fill(d, 0xD);
    EXPECT_EQ(d->GetGroupOffset(), 0u);
    EXPECT_EQ(d->GetBaseVertex(), 16u);
    // The new mesh inserts 2 * 56 = 112 bytes ahead of this group: 896 + 112 = 1008. The handle
    // obtained earlier is updated in place.
    EXPECT_EQ(c->GetGroupOffset(), 1008u);
    ASSERT_EQ(pool.GetHandles().Count(), 4u);
    // Handles are kept in the order of the layout, not in the order of the Add calls: the fourth
    // mesh added sits third.
    EXPECT_EQ(pool.GetHandles()[2], d);
    EXPECT_EQ(pool.GetHandles()[3], c);

    // A third size starts a group at the end of all bytes.
    StaticMeshHandle* e = pool.Add(16, 3, 0);
    // The 20-byte group is 4 * 20 = 80 bytes long, so the next one starts at 1088.
    EXPECT_EQ(e->GetGroupOffset(), 1008u + 80u);
    EXPECT_EQ(e->GetBaseVertex(), 0u);

    // The bytes moved with their meshes.
    const UtlVector<uint8_t>& bytes = pool.GetVertexBytes();
    EXPECT_EQ(bytes.Count(), 1008u + 80u + 48u);
    // Both sides of each seam are checked: the first mesh ends at 10 * 56 - 1 = 559, the second at
    // 895 and the inserted one at 1007.
    EXPECT_EQ(bytes[559], 0xA);
    EXPECT_EQ(bytes[560], 0xB);
    EXPECT_EQ(bytes[895], 0xB);
    EXPECT_EQ(bytes[896], 0xD);
    EXPECT_EQ(bytes[1007], 0xD);
    EXPECT_EQ(bytes[1008], 0xC);
    EXPECT_EQ(c->VertexPointer(), bytes.Base() + 1008);
    // 6 + 3 indices of 4 bytes each; the meshes added with an index count of 0 take no room.
    EXPECT_EQ(pool.GetIndexBytes().Count(), 36u);
}

TEST_F(ManagedStaticMeshTest, EmptyMeshesFailTheirAssertions)
{
    CManagedStaticMesh pool(0, 0);
    EXPECT_TRUE(testsupport::IsAssertionText(testsupport::ThrownText([&] { pool.Add(0, 3, 0); }), u"VertexLength > 0",
                                             u"ManagedStaticMesh.cpp"));
    EXPECT_TRUE(testsupport::IsAssertionText(testsupport::ThrownText([&] { pool.Add(56, 0, 3); }), u"VertexCount > 0",
                                             u"ManagedStaticMesh.cpp"));
    // The assertions fire before a handle is entered, so a rejected Add leaves the pool as it was.
    EXPECT_EQ(pool.GetHandles().Count(), 0u);
}

TEST_F(ManagedStaticMeshTest, BuildCopiesTheBytesIntoManagedBuffers)
{
    CManagedStaticMesh pool(0, 0);
    StaticMeshHandle* quad = pool.Add(20, 4, 6);
    Fill(quad, 0x5A);
    const uint32_t indices[6] = { 0, 1, 2, 0, 2, 3 };
    std::memcpy(quad->IndexPointer(), indices, sizeof indices);
    pool.Build(&m_Manager);

    EXPECT_EQ(rec::BufferBytes(pool.GetVertexBuffer().GetBuffer()),
              std::vector<uint8_t>(pool.GetVertexBytes().begin(), pool.GetVertexBytes().end()));
    const auto vbCall = m_Rec->CallsNamed("CreateVertexBuffer").back();
    EXPECT_EQ(vbCall.ints, (std::vector<int64_t> { 80, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED }));
    // The index buffer is as long as the vertex bytes.
    const auto ibCall = m_Rec->CallsNamed("CreateIndexBuffer").back();
    // 80 bytes come from the 4 * 20 vertex bytes, although the 6 indices need just 24. The lock
    // checked at the end covers those 24 bytes.
    EXPECT_EQ(ibCall.ints, (std::vector<int64_t> { 80, D3DUSAGE_WRITEONLY, D3DFMT_INDEX32, D3DPOOL_MANAGED }));
    const auto ib = rec::BufferBytes(pool.GetIndexBuffer().GetBuffer());
    EXPECT_EQ(std::memcmp(ib.data(), indices, sizeof indices), 0);
    EXPECT_EQ(m_Rec->CallsNamed("Lock", pool.GetIndexBuffer().GetBuffer())[0].ints, (std::vector<int64_t> { 0, 24, 0 }));
}

TEST_F(ManagedStaticMeshTest, IndicesThatOutgrowTheVertexBytesStillFit)
{
    // 3 vertices of 16 bytes reused by 30 indices: 48 vertex bytes, 120 index bytes.
    CManagedStaticMesh pool(0, 0);
    StaticMeshHandle* mesh = pool.Add(16, 3, 30);
    for (uint32_t i = 0; i < 30; ++i)
        mesh->IndexPointer()[i] = i % 3;
    pool.Build(&m_Manager);
    // The index bytes win here: the buffer gets the larger of the two sizes, 120 and not 48, or
    // most of the 30 indices would have no room.
    EXPECT_EQ(pool.GetIndexBuffer().GetLength(), 120u);
    Device()->BeginScene();
    mesh->DrawIndexed(&m_Manager, D3DPT_TRIANGLELIST, 0, 0, 3, 0, 10);
    Device()->EndScene();
    EXPECT_TRUE(m_Rec->Faults().empty());
}

TEST_F(ManagedStaticMeshTest, AnEmptyPoolCannotBeBuilt)
{
    CManagedStaticMesh pool(1024, 0);
    // A pool without meshes has no vertex bytes to make a buffer from, and Build reports that as
    // an exception.
    EXPECT_EQ(testsupport::ThrownText([&] { pool.Build(&m_Manager); }), u"Mesh could not be created: Invalid call");
}

TEST_F(ManagedStaticMeshTest, DrawsBindTheStreamAndIndicesOnlyWhenTheyDiffer)
{
    CManagedStaticMesh pool(1024, 0);
    StaticMeshHandle* shape1 = pool.Add(56, 10, 12);
    StaticMeshHandle* shape2 = pool.Add(56, 6, 6);
    StaticMeshHandle* quad = pool.Add(20, 4, 0);
    // The remainder keeps each index within the 10 vertices of this mesh. Indices count from the
    // mesh's own first vertex, and the base vertex is added when drawing.
    for (uint32_t i = 0; i < 12; ++i)
        shape1->IndexPointer()[i] = i % 10;
    for (uint32_t i = 0; i < 6; ++i)
        shape2->IndexPointer()[i] = i;
    pool.Build(&m_Manager);
    // Drops the calls made by Build, so the counts below belong to the five draws alone.
    m_Rec->ForgetLog();

    Device()->BeginScene();
    shape1->DrawIndexed(&m_Manager, D3DPT_TRIANGLELIST, 0, 0, 10, 0, 4);
    shape2->DrawIndexed(&m_Manager, D3DPT_TRIANGLELIST, 0, 0, 6, 0, 2);
    shape2->Draw(&m_Manager, D3DPT_TRIANGLESTRIP, 0, 4);
    quad->Draw(&m_Manager, D3DPT_TRIANGLEFAN, 0, 2);
    quad->Draw(&m_Manager, D3DPT_TRIANGLEFAN, 0, 2);
    Device()->EndScene();

    const auto streams = m_Rec->CallsNamed("SetStreamSource");
    // The first two meshes share a group, so three draws run on one binding. The quad's group
    // needs a new offset and stride, and its second draw reuses them.
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].ints, (std::vector<int64_t> { 0, 0, 56 }));
    EXPECT_EQ(streams[1].ints, (std::vector<int64_t> { 0, 896, 20 }));
    EXPECT_EQ(m_Rec->CountCalls("SetIndices"), 1u);
    // Each draw asks the device what is bound instead of remembering it, so a stream changed
    // elsewhere is noticed.
    EXPECT_EQ(m_Rec->CountCalls("GetStreamSource"), 5u);

    const auto& draws = m_Rec->Draws();
    ASSERT_EQ(draws.size(), 5u);
    EXPECT_EQ(draws[0].baseVertex, 0);
    EXPECT_EQ(draws[0].start, 0u);
    EXPECT_EQ(draws[1].baseVertex, 10);
    // The second mesh's indices follow the first one's 12, and its vertices follow the first one's
    // 10.
    EXPECT_EQ(draws[1].start, 12u);
    EXPECT_EQ(draws[1].numVertices, 6u);
    EXPECT_EQ(draws[2].start, 10u); // base vertex + start vertex
    // The group offset of 896 is already in the stream binding, so the quad's vertices count from
    // 0.
    EXPECT_EQ(draws[3].start, 0u);
    EXPECT_EQ(draws[3].state.streams[0].offset, 896u);
    EXPECT_TRUE(m_Rec->Faults().empty()) << m_Rec->Faults().front();
}

TEST_F(ManagedStaticMeshTest, ClearForgetsTheMeshesAndTheVertexBuffer)
{
    CManagedStaticMesh pool(0, 0);
    pool.Add(20, 4, 6);
    pool.Build(&m_Manager);
    IDirect3DIndexBuffer9* indices = pool.GetIndexBuffer().GetBuffer();
    pool.Clear();
    EXPECT_EQ(pool.GetHandles().Count(), 0u);
    EXPECT_EQ(pool.GetVertexBytes().Count(), 0u);
    EXPECT_EQ(pool.GetIndexBytes().Count(), 0u);
    EXPECT_EQ(pool.GetVertexBuffer().GetBuffer(), nullptr);
    // Clear drops the vertex buffer but leaves the index buffer object in place, which is why its
    // pointer was taken beforehand.
    EXPECT_EQ(pool.GetIndexBuffer().GetBuffer(), indices);
    // A different vertex size than before starts at offset 0, so nothing of the earlier group is
    // left in the layout.
    StaticMeshHandle* again = pool.Add(56, 2, 0);
    EXPECT_EQ(again->GetGroupOffset(), 0u);
    EXPECT_EQ(again->GetBaseVertex(), 0u);
}

} // namespace
