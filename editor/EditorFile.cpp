// Reading a level file into the editable level, and writing it back.
//
// A save never puts the level at risk: the bytes go to a temporary file beside it (a name that does not
// end in ".lvl", so the level choice never lists it), every hand-over to the file system is checked, the
// temporary file is synced to the disk and only then renamed over the level, which replaces it in one
// step. On any failure the temporary file is removed and the old level stays as it was.
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "editor/LevelEditor.h"
#include "foundation/FileStream.h"
#include "foundation/Paths.h"
#include "foundation/Serializer.h"
#include "gui/GuiListBox.h"
#include "host/core/Files.h"
#include "level/LevelFile.h"

namespace {

const char16_t* const kLevelFolder = u"levels/";

// The level's narrow path; a name that would not narrow back to the same file is refused, so the editor
// never opens or overwrites another level than the one it was given.
std::string LevelPath(const char16_t* name)
{
    if (!name)
        ThrowFileProblem();
    return BuildDataPath(kLevelFolder, name, PathRule::Lossless);
}

// Flushes the file's bytes to the disk; false when that fails.
bool SyncFile(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

[[noreturn]] void ThrowSaveFailure(const char16_t* name)
{
    throw WideString(u"File problem: the level \"") + kLevelFolder + name
        + u"\" could not be saved. The file on disk was left as it was.";
}

} // namespace

void CLevelEditor::LoadLevel()
{
    Clear();
    const std::string path = LevelPath(m_LevelName);
    CFileStream stream(path, CFileStream::ModeRead);

    m_Start = CVector2(0.0f, 0.0f);
    m_Bounds = CVector4(-50.0f, 50.0f, 50.0f, -50.0f);
    DeleteProps();

    if (stream.GetLength() == 0) {
        // A new level: the start and bounds above, nothing else; the season stays as the list shows it.
        stream.Close();
        return;
    }

    try {
        CSerializer s(&stream);
        CLevelHeader header;
        ReadLevelHeader(s, header);
        m_Start = header.m_Start;
        m_Bounds = header.m_Bounds;
        m_Season = header.m_Season;
        if (m_SchemeList)
            m_SchemeList->SetSelected(m_Season);

        const uint32_t shapes = ReadShapeCount(s);
        for (uint32_t i = 0; i < shapes; ++i) {
            CShape* shape = new CShape();
            m_Shapes.Append(shape);
            // The stored pieces are read and put aside: the shape is built anew from its outline.
            ReadShapeRecord(s, *shape, LevelReader::Editor);
        }

        const uint32_t props = ReadPropCount(s);
        for (uint32_t i = 0; i < props; ++i) {
            CPropRecord record;
            ReadPropRecord(s, record);
            CPropMesh* mesh = m_PropLibrary ? m_PropLibrary->GetMesh(m_D3D, record.m_MeshName.c_str()) : nullptr;
            if (!mesh)
                ThrowFileProblem();
            m_Props.Append(new CPropInstance(mesh, record.m_Position, record.m_Rotation));
        }

        const uint32_t objects = ReadObjectCount(s);
        for (uint32_t i = 0; i < objects; ++i)
            m_Objects.Append(ReadLevelObject(s));
    } catch (...) {
        // Nothing half-read stays, and without a name nothing can be saved over the damaged file.
        Clear();
        DeleteProps();
        delete[] m_LevelName;
        m_LevelName = nullptr;
        throw;
    }
    stream.Close();
}

void CLevelEditor::WriteLevel(CSerializer& s) const
{
    CLevelHeader header;
    header.m_Start = m_Start;
    header.m_Bounds = m_Bounds;
    header.m_Season = m_Season;
    WriteLevelHeader(s, header);

    WriteRecordCount(s, m_Shapes.Count());
    for (const CShape* shape : m_Shapes)
        WriteShapeRecord(s, *shape);

    WriteRecordCount(s, m_Props.Count());
    for (CPropInstance* prop : m_Props)
        WritePropRecord(s, prop->GetMesh()->GetName().c_str(), prop->GetPosition(), prop->GetRotation());

    WriteRecordCount(s, m_Objects.Count());
    for (const CLevelObject& object : m_Objects)
        WriteLevelObject(s, object);
}

void CLevelEditor::SaveLevel()
{
    const std::string path = LevelPath(m_LevelName);
    // The file the level was read from, spelled as it is on disk.
    const auto target = host::ResolveFilePath(path, host::FileAccess::Write);
    if (!target)
        ThrowFileProblem();
    const std::string temporary = *target + ".tmp";

    bool written = false;
    try {
        CFileStream stream(temporary, CFileStream::ModeWrite);
        CSerializer s(&stream);
        WriteLevel(s);
        stream.FlushWriteBuffer();
        written = stream.WriteOk();
        written = stream.Close() && written;
    } catch (const WideString&) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        ThrowSaveFailure(m_LevelName);
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw;
    }

    std::error_code error;
    if (written)
        written = SyncFile(temporary, O_RDONLY);
    if (written) {
        std::filesystem::rename(temporary, *target, error);
        written = !error;
    }
    if (!written) {
        std::filesystem::remove(temporary, error);
        ThrowSaveFailure(m_LevelName);
    }
    // The rename itself reaches the disk with the folder.
    const std::string folder = std::filesystem::path(*target).parent_path().string();
    SyncFile(folder.empty() ? std::string(".") : folder, O_RDONLY | O_DIRECTORY);
}
