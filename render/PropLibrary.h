// Props: static meshes loaded once from "data/*.tarvikprop" files into one shared pool, their textures
// cached by file name, and the vertex declaration through which props and level meshes are drawn.
#pragma once
#include <cstdint>

#include "foundation/MathTypes.h"
#include "foundation/Serializer.h"
#include "foundation/UtlVector.h"
#include "render/D3DManager.h"
#include "render/ManagedStaticMesh.h"
#include "render/ShaderHandle.h"
#include "render/Texture.h"

// 56 bytes: the same layout in memory, in prop files and in vertex buffers.
struct NormalMappedVertex {
    CVector3 m_Position;
    CVector3 m_Normal;
    CVector3 m_FirstDirection;  // the shader's second normal
    CVector3 m_SecondDirection; // the shader's third normal
    float m_U = 0.0f, m_V = 0.0f;

    NormalMappedVertex() = default;
    NormalMappedVertex(float px, float py, float pz, float nx, float ny, float nz, float fx, float fy, float fz,
                       float sx, float sy, float sz, float u, float v)
        : m_Position(px, py, pz)
        , m_Normal(nx, ny, nz)
        , m_FirstDirection(fx, fy, fz)
        , m_SecondDirection(sx, sy, sz)
        , m_U(u)
        , m_V(v)
    {
    }
};
static_assert(sizeof(NormalMappedVertex) == 56);

// The declaration of NormalMappedVertex, ended by D3DDECL_END.
extern const host::D3DVERTEXELEMENT9 kNormalMappedVertexElements[6];

// An entry of the texture cache: "data/" + the file name, loaded with a full mip chain.
class CPropTexture {
public:
    CPropTexture(CD3DManager* manager, const WideString& path);
    const WideString& GetPath() const { return m_Path; }
    CTexture& GetTexture() { return m_Texture; }

private:
    WideString m_Path;
    CTexture m_Texture;
};

class CPropLibrary;

class CPropMesh {
public:
    // Reads the mesh from a prop file: its text, both textures, and its vertices and indices into the pool.
    void Read(CPropLibrary* library, CD3DManager* manager, CSerializer& serializer, CManagedStaticMesh& pool,
              const char16_t* name);
    void Draw(CD3DManager* manager);

    const WideString& GetName() const { return m_Name; }
    const WideString& GetText() const { return m_Text; }
    uint32_t GetTriangleCount() const { return m_TriangleCount; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    StaticMeshHandle* GetMesh() const { return m_Mesh; }
    CPropTexture* GetFirstTexture() const { return m_FirstTexture; }
    CPropTexture* GetSecondTexture() const { return m_SecondTexture; }

private:
    WideString m_Name;
    WideString m_Text;
    uint32_t m_TriangleCount = 0;
    StaticMeshHandle* m_Mesh = nullptr;
    CPropTexture* m_SecondTexture = nullptr;
    CPropTexture* m_FirstTexture = nullptr;
    uint32_t m_VertexCount = 0;
};

class CPropLibrary {
public:
    CPropLibrary();
    ~CPropLibrary();
    CPropLibrary(const CPropLibrary&) = delete;
    CPropLibrary& operator=(const CPropLibrary&) = delete;

    // The mesh of that file name (within "data/"), read the first time it is asked for.
    CPropMesh* GetMesh(CD3DManager* manager, const char16_t* name);
    CPropMesh* LoadMesh(CD3DManager* manager, const char16_t* name);
    // The cache entry of that texture file name (within "data/"), loaded the first time.
    CPropTexture* GetTexture(CD3DManager* manager, const char16_t* name);
    CPropTexture* LoadTexture(CD3DManager* manager, const char16_t* name);
    // Builds the pool and makes the vertex declaration, once every prop file has been read.
    void CreateResources(CD3DManager* manager);
    CShaderHandle& VertexDeclaration() { return m_VertexDeclaration; }
    // Forgets every mesh and clears the pool; the textures stay.
    void Release();

    uint32_t MeshCount() const { return m_Meshes.Count(); }
    uint32_t TextureCount() const { return m_Textures.Count(); }
    CManagedStaticMesh& Pool() { return m_Pool; }

private:
    UtlVector<CPropMesh*> m_Meshes;
    UtlVector<CPropTexture*> m_Textures;
    CManagedStaticMesh m_Pool;
    CShaderHandle m_VertexDeclaration;
    bool m_ResourcesCreated = false;
};
