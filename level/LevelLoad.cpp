// Reading a level file into the play state, the level list and the way from one level to the next.
#include <cstring>
#include <memory>
#include <string>

#include "foundation/FileStream.h"
#include "foundation/Paths.h"
#include "foundation/Serializer.h"
#include "foundation/Strings.h"
#include "host/core/Clock.h"
#include "level/Level.h"
#include "render/PropLibrary.h"

namespace {

// A name of the level list holds at most this many characters.
constexpr uint32_t kListNameMax = 1023;
const char* const kListPath = "levels/list";
const char* const kListEnd = "[end]";

// Where hints and the exit lie when the level does not place them: out of every reach.
constexpr float kNowhere = 1e15f;

// The next line of the list: its bytes up to the line feed, without the line feed and the byte before it
// (the CR of a CR LF line). A line longer than a name may be keeps its first characters, and the rest of it
// is skipped. The last line of a file may lack its line feed; it is taken as it stands, less a final CR.
// False at the end of the file, when there is no further line.
bool ReadListLine(CSerializer& serializer, std::string& line)
{
    char buffer[kListNameMax + 1];
    const uint32_t read = serializer.ReadLine(buffer, kListNameMax + 1, '\n');
    if (read == kListNameMax + 1) {
        line.assign(buffer, kListNameMax);
        serializer.ReadLine(nullptr, 0xFFFFFFFFu, '\n');
        return true;
    }
    if (!serializer.Stream()->HitEnd()) {
        // buffer[read] is the line feed.
        line.assign(buffer, read > 0 ? read - 1 : 0);
        return true;
    }
    if (read == 0)
        return false;
    line.assign(buffer, read);
    if (line.back() == '\r')
        line.pop_back();
    return true;
}

// A new zero-terminated copy of the bytes, each widened by sign extension.
char16_t* WidenName(const std::string& bytes)
{
    auto* name = new char16_t[bytes.size() + 1];
    for (size_t i = 0; i < bytes.size(); ++i)
        name[i] = char16_t(int16_t(static_cast<signed char>(bytes[i])));
    name[bytes.size()] = 0;
    return name;
}

// Kind, jitter and worth of the fly that an object type places; false for a type that places none.
bool FlyOfType(int32_t type, FlyKind& kind, float& jitter, int32_t& worth)
{
    switch (type) {
    case LevelObjectStaticFlies:
        kind = FLY_STATIC, jitter = 0.2f, worth = 1;
        return true;
    case LevelObjectMovingFlies:
        kind = FLY_MOVING, jitter = 0.7f, worth = 5;
        return true;
    case LevelObjectFastFlies:
        kind = FLY_FAST, jitter = 1.5f, worth = 2;
        return true;
    default:
        return false;
    }
}

} // namespace

void CLevel::ReadLevelList()
{
    CFileStream stream(kListPath, CFileStream::ModeRead);
    CSerializer serializer(&stream);
    std::string line;
    // The first line is a name whatever it reads; an empty file names no level.
    if (!ReadListLine(serializer, line))
        return;
    m_LevelList.Append(WidenName(line));
    while (ReadListLine(serializer, line) && line != kListEnd)
        m_LevelList.Append(WidenName(line));
}

void CLevel::SetLevelName(const char16_t* name)
{
    // Copied before the old one is freed, so that the current name itself may be passed.
    char16_t* copy = name ? WideDuplicate(name) : nullptr;
    delete[] m_LevelName;
    m_LevelName = copy;
}

void CLevel::LoadLevel(const char16_t* name)
{
    const std::unique_ptr<char16_t[]> given(WideDuplicate(name));
    Reset();
    SetLevelName(given.get());
    m_Fade = 1000.0f;
    m_FliesRemaining = 0;
    m_PlayState = PlayStateFadingIn;

    try {
        {
            CFileStream stream(BuildDataPath(u"levels/", given.get(), PathRule::Contained), CFileStream::ModeRead);
            if (stream.GetLength() == 0)
                throw WideString(u"Empy level");
            CSerializer serializer(&stream);
            ReadLevelFile(serializer);
            SetScheme(m_Season);
        }
        SetupLevel();
    } catch (...) {
        // No half-read level is left to play.
        Reset();
        throw;
    }
}

void CLevel::ReadLevelFile(CSerializer& serializer)
{
    CLevelHeader header;
    ReadLevelHeader(serializer, header);
    m_RespawnPoint = header.m_Start;
    m_Bounds = header.m_Bounds;
    m_Season = header.m_Season;

    const uint32_t shapeCount = ReadShapeCount(serializer);
    m_Shapes.Reserve(shapeCount);
    for (uint32_t i = 0; i < shapeCount; ++i)
        ReadShapeRecord(serializer, m_Shapes[m_Shapes.AppendDefault()], LevelReader::Play);

    const uint32_t propCount = ReadPropCount(serializer);
    for (uint32_t i = 0; i < propCount; ++i) {
        CPropRecord prop;
        ReadPropRecord(serializer, prop);
        CPropMesh* mesh = m_PropLibrary->GetMesh(m_D3D, prop.m_MeshName.c_str());
        m_PropQueue.Add(new CPropInstance(mesh, prop.m_Position, prop.m_Rotation));
    }
    m_PropQueue.Sort();

    m_HintA = m_HintB = m_HintC = m_Exit = CVector2(kNowhere, kNowhere);
    m_Quicksaves.Clear();
    const uint32_t objectCount = ReadObjectCount(serializer);
    for (uint32_t i = 0; i < objectCount; ++i) {
        const CLevelObject object = ReadLevelObject(serializer);
        FlyKind kind;
        float jitter;
        int32_t worth;
        switch (object.m_Type) {
        case LevelObjectExit:
            m_Exit = object.m_Position;
            break;
        case LevelObjectHintA:
            m_HintA = object.m_Position;
            break;
        case LevelObjectHintB:
            m_HintB = object.m_Position;
            break;
        case LevelObjectHintC:
            m_HintC = object.m_Position;
            break;
        case LevelObjectQuicksave:
            m_Quicksaves.Append(object.m_Position);
            break;
        default:
            if (FlyOfType(object.m_Type, kind, jitter, worth)) {
                CFly& fly = m_Flies[m_Flies.AppendDefault()];
                fly.m_Position = object.m_Position;
                fly.m_Home = object.m_Position;
                fly.m_Velocity = CVector2(0.0f, 0.0f);
                fly.m_Jitter = jitter;
                fly.m_Kind = kind;
                fly.m_Active = true;
                m_FliesRemaining += worth;
            }
            break;
        }
    }
    m_FliesTotal = m_FliesRemaining;
}

bool CLevel::NextLevel()
{
    if (m_LevelList.Count() == 0)
        return false;
    if (!m_LevelName) {
        LoadLevel(m_LevelList[0]);
        return true;
    }
    for (uint32_t i = 0; i < m_LevelList.Count(); ++i) {
        if (!WideEqual(m_LevelList[i], m_LevelName))
            continue;
        if (i + 1 == m_LevelList.Count())
            return false;
        LoadLevel(m_LevelList[i + 1]);
        return true;
    }
    return false;
}

void CLevel::Reset()
{
    m_World.Clear();
    // The world has deleted these with everything else in it.
    m_Creature = nullptr;
    m_Gust = nullptr;
    ClearShapes(m_Shapes);
    m_ChunkQueue.Clear();
    m_PropQueue.Clear();
    m_StaticMesh.Clear();
    m_BackdropQuad = nullptr;
    m_BlurQuad = nullptr;
    for (WireSlot& slot : m_WireSlots) {
        slot.m_State = WIRE_NONE;
        slot.m_Projectile = nullptr;
        slot.m_Rope = nullptr;
    }
    SetLevelName(nullptr);
    m_PlayState = PlayStatePlaying;
    m_Flies.Clear();
    m_NextLeapTime = host::timeGetTime();
}
