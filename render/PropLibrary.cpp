/*
 * Loads prop files and their textures on demand and keeps both in lists that are searched before
 * anything is read again. A mesh's vertices and indices go into the library's shared pool, and the
 * mesh keeps only a handle to its place there, while its textures come from the cache and may be
 * shared with other meshes. Meshes are best loaded before CreateResources, which turns the pool's
 * bytes into buffers. Damaged files and unacceptable names end in an exception.
 */
#include "render/PropLibrary.h"

#include <memory>

#include "foundation/FileStream.h"
#include "foundation/Paths.h"
#include "render/TextLine.h"

using namespace host;

// Each offset is the sum of the sizes before it: four float triples of 12 bytes put the texture
// coordinates at 48, and their 8 bytes end at 56, the vertex size. The three normals differ only
// in usage index, 0 to 2. A change to NormalMappedVertex must be repeated here.
const D3DVERTEXELEMENT9 kNormalMappedVertexElements[6] = {
    { 0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0 },
    { 0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0 },
    { 0, 24, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 1 },
    { 0, 36, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 2 },
    { 0, 48, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0 },
    D3DDECL_END(),
};

namespace {

constexpr const char16_t* kDataFolder = u"data/";

// A header line of a prop file; a file that ends inside its header is damaged.
std::string ReadHeaderLine(CSerializer& serializer)
{
    std::string line = ReadTextLine(serializer);
    if (serializer.Stream()->HitEnd())
        ThrowFileProblem();
    return line;
}

} // namespace

CPropTexture::CPropTexture(CD3DManager* manager, const WideString& path) : m_Path(path)
{
    m_Texture.Load(manager->GetDevice(), m_Path.c_str(), 0);
}

// The order of the reads is the file format: three text lines, one byte that is dropped, two
// counts, the vertices, then three 32-bit indices per triangle.
void CPropMesh::Read(CPropLibrary* library, CD3DManager* manager, CSerializer& serializer, CManagedStaticMesh& pool,
                     const char16_t* name)
{
    m_Name = name;
    m_Text = WidenBytes(ReadHeaderLine(serializer));
    m_FirstTexture = library->GetTexture(manager, WidenBytes(ReadHeaderLine(serializer)).c_str());
    m_SecondTexture = library->GetTexture(manager, WidenBytes(ReadHeaderLine(serializer)).c_str());

    serializer.ReadByte();
    const int32_t vertexCount = serializer.ReadInt32();
    const int32_t triangleCount = serializer.ReadInt32();
    // With 4 vertices and 2 triangles, 4 * 56 + 2 * 12 = 248 bytes must remain. The sign tests
    // come before the 64-bit products, so a negative count is never converted to a huge one.
    CFileStream* stream = serializer.Stream();
    // Counts that the rest of the file cannot hold are damage, not sizes to allocate.
    if (stream->HitEnd() || vertexCount < 0 || triangleCount < 0
        || uint64_t(vertexCount) * 56 + uint64_t(triangleCount) * 12 > stream->Remaining())
        ThrowFileProblem();
    m_TriangleCount = uint32_t(triangleCount);
    m_VertexCount = uint32_t(vertexCount);

    // Both pointers into the pool are fetched after this Add and filled before another mesh is
    // added, as the pool requires.
    m_Mesh = pool.Add(56, m_VertexCount, 3 * m_TriangleCount);
    auto* vertices = reinterpret_cast<NormalMappedVertex*>(m_Mesh->VertexPointer());
    for (uint32_t i = 0; i < m_VertexCount; ++i)
        serializer.ReadNormalMappedVertex(vertices[i]);
    uint32_t* indices = m_Mesh->IndexPointer();
    for (uint32_t i = 0; i < 3 * m_TriangleCount; ++i) {
        const int32_t index = serializer.ReadInt32();
        // Every index names a vertex of this mesh.
        if (index < 0 || uint32_t(index) >= m_VertexCount)
            ThrowFileProblem();
        indices[i] = uint32_t(index);
    }
}

void CPropMesh::Draw(CD3DManager* manager)
{
    // The vertex range is the mesh's own vertices, which its indices address.
    m_Mesh->DrawIndexed(manager, D3DPT_TRIANGLELIST, 0, 0, m_VertexCount, 0, m_TriangleCount);
}

CPropLibrary::CPropLibrary()
    : m_Meshes(0, 0)
    , m_Textures(0, 0)
    , m_Pool(0, 0)
{
}

CPropLibrary::~CPropLibrary()
{
    m_Meshes.DeleteAll();
    m_Textures.DeleteAll();
}

CPropMesh* CPropLibrary::GetMesh(CD3DManager* manager, const char16_t* name)
{
    for (CPropMesh* mesh : m_Meshes)
        if (mesh->GetName() == name)
            return mesh;
    return LoadMesh(manager, name);
}

// Does not search the list, so a direct call for a loaded name reads a second copy, while GetMesh
// goes on finding the first.
CPropMesh* CPropLibrary::LoadMesh(CD3DManager* manager, const char16_t* name)
{
    const std::string path = BuildDataPath(kDataFolder, name, PathRule::Contained);
    CFileStream stream(path, CFileStream::ModeRead);
    // A zero length counts as a missing file, so an empty one gives this message too.
    if (stream.GetLength() == 0)
        throw WideString(u"File doesn't exist.");
    CSerializer serializer(&stream);
    // Owned here until the list holds the pointer, so an exception from Read or Append still frees
    // the mesh object.
    auto mesh = std::make_unique<CPropMesh>();
    mesh->Read(this, manager, serializer, m_Pool, name);
    m_Meshes.Append(mesh.get());
    CPropMesh* loaded = mesh.release();
    // A mesh read after the pool was built is not in its buffers yet: build them again.
    if (m_ResourcesCreated)
        m_Pool.Build(manager);
    return loaded;
}

CPropTexture* CPropLibrary::GetTexture(CD3DManager* manager, const char16_t* name)
{
    if (!IsAcceptablePathName(name, PathRule::Contained))
        ThrowFileProblem();
    const WideString path = WideString(kDataFolder) + name;
    for (CPropTexture* texture : m_Textures)
        if (texture->GetPath() == path)
            return texture;
    return LoadTexture(manager, name);
}

CPropTexture* CPropLibrary::LoadTexture(CD3DManager* manager, const char16_t* name)
{
    // Checked again because this method is public and can be called without GetTexture.
    if (!IsAcceptablePathName(name, PathRule::Contained))
        ThrowFileProblem();
    auto* texture = new CPropTexture(manager, WideString(kDataFolder) + name);
    m_Textures.Append(texture);
    return texture;
}

void CPropLibrary::CreateResources(CD3DManager* manager)
{
    m_Pool.Build(manager);
    m_VertexDeclaration.CreateVertexDeclaration(manager->GetDevice(), kNormalMappedVertexElements);
    // Set last; from here on every LoadMesh rebuilds the whole pool. Twenty meshes loaded earlier
    // share one build, twenty loaded later cost twenty.
    m_ResourcesCreated = true;
}

void CPropLibrary::Release()
{
    // Clear frees the handles that the meshes point to, so the meshes go first. Pointers handed
    // out by GetMesh are dead afterwards, and new meshes reach the buffers only after another
    // CreateResources.
    m_Meshes.DeleteAll();
    m_Pool.Clear();
    m_ResourcesCreated = false;
}
