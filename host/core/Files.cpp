/*
 * Finds files and folders on a case-sensitive file system from paths written with either slash and
 * in any letter case. A path is split into components and walked from the root or the working
 * folder, each name found becoming the folder in which the next is looked up. The public functions
 * then check with stat what kind of object they reached, and OpenFile opens the spelling found on
 * disk.
 */
#include "host/core/Files.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <vector>

namespace host {
namespace {

std::string Normalise(const std::string& path)
{
    std::string out = path;
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

bool Exists(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0; }

// "" stands for the working folder, "/" for the root.
std::string Join(const std::string& dir, const std::string& name)
{
    if (dir.empty())
        return name;
    if (dir.back() == '/')
        return dir + name;
    return dir + "/" + name;
}

// Finds `name` in folder `dir` ignoring case; an exact match wins.
std::optional<std::string> MatchInFolder(const std::string& dir, const std::string& name)
{
    struct stat st {};
    // ".." is appended as it stands and not collapsed with the component before it, so the file
    // system itself resolves it.
    if (name == "..")
        return Join(dir, name);
    const std::string exact = Join(dir, name);
    if (Exists(exact, st))
        return exact;
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return std::nullopt;
    std::optional<std::string> best;
    while (dirent* e = ::readdir(d)) {
        // Several spellings may exist on a case-sensitive file system; the smallest gives a stable answer.
        if (::strcasecmp(e->d_name, name.c_str()) == 0 && (!best || std::string(e->d_name) < *best))
            best = std::string(e->d_name);
    }
    ::closedir(d);
    if (!best)
        return std::nullopt;
    return Join(dir, *best);
}

// Resolves the folder part of `raw` (and the last component too when resolveLast); the last component
// as spelled goes to `last`.
std::optional<std::string> ResolveComponents(const std::string& raw, bool resolveLast, std::string& last)
{
    const std::string path = Normalise(raw);
    if (path.empty())
        return std::nullopt;
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        std::string part = path.substr(start, slash - start);
        // Empty parts and "." are dropped, so "data//./x.bmp" gives "data" and "x.bmp", and a
        // trailing slash makes no difference.
        if (!part.empty() && part != ".")
            parts.push_back(part);
        start = slash + 1;
    }
    if (parts.empty())
        return std::nullopt;
    std::string dir = path[0] == '/' ? "/" : "";
    const size_t count = resolveLast ? parts.size() : parts.size() - 1;
    for (size_t i = 0; i < count; ++i) {
        auto next = MatchInFolder(dir, parts[i]);
        if (!next)
            return std::nullopt;
        dir = *next;
    }
    last = resolveLast ? std::string() : parts.back();
    return dir;
}

} // namespace

std::optional<std::string> ResolveFilePath(const std::string& path, FileAccess access)
{
    std::string last;
    struct stat st {};
    if (access == FileAccess::Read) {
        auto resolved = ResolveComponents(path, true, last);
        if (!resolved || !Exists(*resolved, st) || !S_ISREG(st.st_mode))
            return std::nullopt;
        return resolved;
    }
    auto dir = ResolveComponents(path, false, last);
    if (!dir || last == "..")
        return std::nullopt;
    // An empty folder is the working folder. It skips the check because stat fails on an empty
    // path.
    if (!dir->empty() && (!Exists(*dir, st) || !S_ISDIR(st.st_mode)))
        return std::nullopt;
    // A file that exists under another letter case is reused: writing "Save.dat" beside "save.dat"
    // opens the latter and creates no second file. With no match the name is taken as spelled.
    std::string target = MatchInFolder(*dir, last).value_or(Join(*dir, last));
    if (Exists(target, st) && !S_ISREG(st.st_mode))
        return std::nullopt;
    return target;
}

std::optional<std::string> ResolveFolderPath(const std::string& path)
{
    std::string last;
    struct stat st {};
    auto resolved = ResolveComponents(path, true, last);
    if (!resolved || !Exists(*resolved, st) || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return resolved;
}

FILE* OpenFile(const std::string& path, const char* mode)
{
    // Only the first letter of the mode counts: "r+" resolves as a read, so the file has to exist,
    // while "w" and "a" need only its folder.
    const bool write = mode && (mode[0] == 'w' || mode[0] == 'a');
    auto resolved = ResolveFilePath(path, write ? FileAccess::Write : FileAccess::Read);
    if (!resolved)
        return nullptr;
    return std::fopen(resolved->c_str(), mode);
}

} // namespace host
