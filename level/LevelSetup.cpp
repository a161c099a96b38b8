// Turning a loaded level into a running one: the physics world with its forces, the creature, the surface
// textures, the meshes and collision bodies of the shapes, and the two screen quads.
#include <sys/stat.h>

#include <optional>

#include "game/Cursor.h"
#include "host/core/Files.h"
#include "level/Level.h"

namespace {

constexpr int32_t kStartHealth = 4;
constexpr float kMinStepExponent = 25.0f; // the smallest sub-step is 1 / 2^25 s
constexpr float kMaxStep = 0.1f;
constexpr float kGravity = -19.62f;
constexpr float kDamping = 0.85f;
constexpr float kStartAngle = 0.1f;     // radians
constexpr float kRestPullLength = 10.0f;
// Collision edges are sought 0.2 outside the surface and begin 50 back along the edge.
const CVector2 kEdgeOffset(-0.2f, -50.0f);

CVector2 Unit(CVector2 v)
{
    v.SetLength(1.0f);
    return v;
}

// A line through `point` along `direction`, and the same line moved to the outer side of the edge.
CEdgeShape::Element EdgeElement(const CVector2& point, const CVector2& direction)
{
    const CLine2 line = CLine2::FromPointDirection(point, direction);
    CLine2 offset = line;
    offset.Offset(kEdgeOffset);
    return CEdgeShape::Element(line, offset);
}

void FillScreenQuad(StaticMeshHandle* quad, float bottomV)
{
    auto* v = reinterpret_cast<TexturedVertex*>(quad->VertexPointer());
    v[0] = TexturedVertex(-1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    v[1] = TexturedVertex(1.0f, 1.0f, 0.0f, 1.0f, 0.0f);
    v[2] = TexturedVertex(1.0f, -1.0f, 0.0f, 1.0f, bottomV);
    v[3] = TexturedVertex(-1.0f, -1.0f, 0.0f, 0.0f, bottomV);
}

// The file that the texture loader would open for `path`, or false when there is none.
bool StampOf(const char16_t* path, CKeptTextures::FileStamp& stamp)
{
    std::string narrow;
    for (const char16_t* p = path; *p; ++p)
        narrow += char(*p & 0xFF);
    const std::optional<std::string> resolved = host::ResolveFilePath(narrow, host::FileAccess::Read);
    struct stat info {};
    if (!resolved || stat(resolved->c_str(), &info) != 0)
        return false;
    stamp.device = uint64_t(info.st_dev);
    stamp.inode = uint64_t(info.st_ino);
    stamp.size = uint64_t(info.st_size);
    stamp.modifiedSeconds = int64_t(info.st_mtim.tv_sec);
    stamp.modifiedNanoseconds = int64_t(info.st_mtim.tv_nsec);
    return true;
}

bool MadeBy(host::IDirect3DTexture9* texture, host::IDirect3DDevice9* device)
{
    host::IDirect3DDevice9* owner = nullptr;
    if (host::FAILED(texture->GetDevice(&owner)) || !owner)
        return false;
    owner->Release();
    return owner == device;
}

} // namespace

CKeptTextures::Entry* CKeptTextures::Find(const CTexture& texture)
{
    Entry* entry = nullptr;
    for (Entry& e : m_Entries)
        if (e.texture == &texture)
            entry = &e;
    return entry;
}

bool CKeptTextures::Keeps(const Entry* entry, const CTexture& texture, host::IDirect3DDevice9* device,
                          const char16_t* path, host::UINT mipLevels, bool stamped, const FileStamp& stamp) const
{
    return entry && stamped && entry->held && texture.GetTexture() == entry->held && entry->mipLevels == mipLevels
        && entry->file == stamp && entry->path == path && MadeBy(entry->held, device);
}

void CKeptTextures::LoadAll(host::IDirect3DDevice9* device, std::span<const Wanted> wanted)
{
    std::vector<FileStamp> stamps(wanted.size());
    std::vector<bool> stamped(wanted.size());
    std::vector<host::HostTextureFileRequest> decode;
    for (size_t i = 0; i < wanted.size(); ++i) {
        const Wanted& w = wanted[i];
        stamped[i] = StampOf(w.path, stamps[i]);
        if (!Keeps(Find(*w.texture), *w.texture, device, w.path, w.mipLevels, stamped[i], stamps[i]))
            decode.push_back(CTexture::LoadRequest(w.path, w.mipLevels));
    }
    // A single file gains nothing from a thread of its own.
    std::optional<host::HostTextureFilePrefetch> prefetch;
    if (decode.size() > 1)
        prefetch.emplace(std::move(decode));
    // A file changed since its stamp was taken is read again at the next load, as one changed later.
    for (size_t i = 0; i < wanted.size(); ++i)
        Load(*wanted[i].texture, device, wanted[i].path, wanted[i].mipLevels, stamped[i], stamps[i]);
}

void CKeptTextures::Load(CTexture& texture, host::IDirect3DDevice9* device, const char16_t* path, host::UINT mipLevels)
{
    FileStamp stamp;
    const bool stamped = StampOf(path, stamp);
    Load(texture, device, path, mipLevels, stamped, stamp);
}

void CKeptTextures::Load(CTexture& texture, host::IDirect3DDevice9* device, const char16_t* path, host::UINT mipLevels,
                         bool stamped, const FileStamp& stamp)
{
    Entry* entry = Find(texture);
    if (Keeps(entry, texture, device, path, mipLevels, stamped, stamp))
        return;

    if (!entry) {
        m_Entries.push_back(Entry { &texture, nullptr, {}, 0, {} });
        entry = &m_Entries.back();
    }
    if (entry->held)
        entry->held->Release();
    entry->held = nullptr;
    texture.Load(device, path, mipLevels);
    // A file that could not be described is read again next time.
    if (!stamped)
        return;
    entry->held = texture.GetTexture();
    entry->held->AddRef();
    entry->path = path;
    entry->mipLevels = mipLevels;
    entry->file = stamp;
}

void CKeptTextures::Forget()
{
    for (Entry& e : m_Entries)
        if (e.held)
            e.held->Release();
    m_Entries.clear();
}

void CLevel::SetupLevel()
{
    m_Health = kStartHealth;
    m_MaxHealth = kStartHealth;
    m_NextHurtTime = 0;
    m_Timer.Start();

    m_World.Clear();
    m_World.SetMinStepExponent(kMinStepExponent);
    m_World.SetMaxStep(kMaxStep);
    m_World.AddForceGenerator(new CGravityForce(CVector2(0.0f, kGravity)));
    m_World.AddForceGenerator(new CDampingForce(kDamping));

    m_Cursor->SetWheel(0.0f);

    m_Creature = new CCreature(this);
    m_World.AddBody(m_Creature);
    for (WireSlot& slot : m_WireSlots) {
        slot.m_Projectile = nullptr;
        slot.m_RefireTime = 0;
    }
    m_PullLength = kRestPullLength;
    m_Creature->SetPosition(CVector3(m_RespawnPoint.x, m_RespawnPoint.y, kStartAngle));
    m_Creature->SetMomentum(CVector3(0.0f, 0.0f, 0.0f));

    host::IDirect3DDevice9* device = m_D3D->GetDevice();
    // Every level uses the same pictures: those already loaded from an unchanged file are kept.
    const CKeptTextures::Wanted pictures[] = {
        { &m_StoneAlbedo, u"data/StoneAlbedo.png", 0 },     { &m_StonesNormal, u"data/StonesNormal.png", 0 },
        { &m_SmoothAlbedo, u"data/SmoothRocksAlbedo.png", 0 }, { &m_SmoothNormal, u"data/SmoothRocksNormal.png", 0 },
        { &m_HurtAlbedo, u"data/HurtAlbedo.png", 0 },       { &m_HurtNormal, u"data/HurtNormal.png", 0 },
        { &m_CreatureTexture, u"data/tarvik.tga", 0 },      { &m_WebTexture, u"data/TarvikWeb.png", 0 },
        { &m_FlyTexture, u"data/Fly.png", 0 },
    };
    m_KeptTextures.LoadAll(device, pictures);

    BuildShapeMeshes(1.0f);

    m_BackdropQuad = m_StaticMesh.Add(sizeof(TexturedVertex), 4, 0);
    FillScreenQuad(m_BackdropQuad, 1.0f);
    // The blur quad shows the upper three quarters of a render target: the 512 x 384 picture in it.
    m_BlurQuad = m_StaticMesh.Add(sizeof(TexturedVertex), 4, 0);
    FillScreenQuad(m_BlurQuad, 0.75f);
    m_StaticMesh.Build(m_D3D);

    m_Gust = new CConstantForce(CVector2(0.0f, 0.0f));
    m_World.AddForceGenerator(m_Gust);
    m_World.RefreshStaticBodies();
}

void CLevel::BuildShapeBodies()
{
    for (const CShape& shape : m_Shapes) {
        auto* body = new CStaticBody(shape.Material(), false, &m_GroundMaterial, 2 * shape.PieceCount(), 1.0f);
        for (const CShapePiece& piece : shape.m_Pieces) {
            const uint32_t c = piece.PointCount();
            auto* vertices = new CVertexShape(c);
            auto* edges = new CEdgeShape(2 * c);
            for (uint32_t j = 0; j < c; ++j) {
                const CShapePoint& p = piece.PointWrapped(j);
                const CShapePoint& q = piece.PointWrapped(j + 1);
                const CShapePoint& r = piece.PointWrapped(j + c - 1);
                vertices->SetLocalElement(j, CVertexShape::Element(p.m_Position, p.m_NormalIn, p.m_NormalOut));
                const CVector2 along = Unit(q.m_Position - p.m_Position);
                edges->SetLocalElement(2 * j, EdgeElement(p.m_Position, along));
                const CVector2 corner = Unit(along + Unit(p.m_Position - r.m_Position));
                edges->SetLocalElement(2 * j + 1, EdgeElement(p.m_Position, corner));
            }
            body->GetShapes().Append(vertices);
            body->GetShapes().Append(edges);
        }
        m_World.AddBody(body);
    }
}
