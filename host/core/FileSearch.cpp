// FindFirstFileW / FindNextFileW / FindClose over one folder, with the platform's wildcards.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "host/core/FileSearch.h"

#include "host/core/Files.h"
#include "host/core/Handles.h"

namespace host {
namespace {

struct Entry {
    std::u16string name;
    bool folder;
    uint64_t size;
    int64_t writeTime; // seconds since 1970
};

// The whole listing is read when the search starts, so later changes in the folder do not show up
// in it. `next` is the index of the entry the next call hands out.
struct Search {
    std::vector<Entry> entries;
    size_t next = 0;
};

std::map<HANDLE, Search>& Searches()
{
    static std::map<HANDLE, Search> searches;
    return searches;
}

char16_t Fold(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

// `*` matches any run of units, `?` any one unit; letters match either case.
bool Matches(const std::u16string& pattern, const std::u16string& name)
{
    // starP and starN remember the last `*` and where its run ends, and a mismatch goes back
    // there. For "*.x" on "a.b.x" the first dot matches but 'b' is not 'x', so the star's run
    // grows until it covers "a.b" and ".x" fits the rest.
    size_t p = 0, n = 0, starP = std::u16string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == u'?' || Fold(pattern[p]) == Fold(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::u16string::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left over match an empty run, so "a*" matches "a".
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

bool NameLess(const Entry& a, const Entry& b)
{
    const size_t n = std::min(a.name.size(), b.name.size());
    for (size_t i = 0; i < n; ++i) {
        const char16_t x = Fold(a.name[i]), y = Fold(b.name[i]);
        if (x != y)
            return x < y;
    }
    if (a.name.size() != b.name.size())
        return a.name.size() < b.name.size();
    // Names that differ only in case are ordered by their units, so the order does not depend on
    // how the folder was read.
    return a.name < b.name;
}

void Fill(const Entry& e, WIN32_FIND_DATAW* data)
{
    std::memset(data, 0, sizeof(*data));
    data->dwFileAttributes = e.folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    // The size is split into two halves: 5 GiB gives high 1 and low 1073741824.
    data->nFileSizeHigh = DWORD(e.size >> 32);
    data->nFileSizeLow = DWORD(e.size);
    // 100 ns units since 1601.
    const uint64_t ticks = uint64_t(e.writeTime + 11644473600LL) * 10000000ULL;
    data->ftLastWriteTime = { DWORD(ticks), DWORD(ticks >> 32) };
    data->ftCreationTime = data->ftLastWriteTime;
    data->ftLastAccessTime = data->ftLastWriteTime;
    // The memset above supplies the terminator. FindFirstFileW keeps only names shorter than
    // MAX_PATH, so at least one zero unit is left.
    std::copy(e.name.begin(), e.name.end(), data->cFileName);
}

} // namespace

namespace detail {
void FileSearchResetForTests()
{
    for (auto& [handle, search] : Searches())
        FreeHandle(handle);
    Searches().clear();
}
} // namespace detail

HANDLE FindFirstFileW(const char16_t* pattern, WIN32_FIND_DATAW* data)
{
    if (!pattern || !data)
        return INVALID_HANDLE_VALUE;
    // Paths are narrowed unit by unit to the low byte, as everywhere in the program.
    std::string narrow;
    for (size_t i = 0; pattern[i]; ++i)
        narrow += char(pattern[i] & 0xFF);
    const size_t cut = narrow.find_last_of("/\\");
    const std::string folderPart = cut == std::string::npos ? std::string() : narrow.substr(0, cut + 1);
    const std::string namePart = cut == std::string::npos ? narrow : narrow.substr(cut + 1);
    if (namePart.empty())
        return INVALID_HANDLE_VALUE;

    std::string folder;
    // A path made only of separators is the root. It is handled here because ResolveFolderPath
    // finds no component in it and returns nothing.
    bool isRoot = !folderPart.empty();
    for (char c : folderPart)
        isRoot = isRoot && (c == '/' || c == '\\');
    if (folderPart.empty()) {
        folder = ".";
    } else if (isRoot) {
        folder = "/";
    } else {
        auto resolved = ResolveFolderPath(folderPart);
        if (!resolved)
            return INVALID_HANDLE_VALUE;
        folder = resolved->empty() ? std::string(".") : *resolved;
    }

    std::u16string wildcard;
    // Going through uint8_t stops sign extension where char is signed: byte 0xE9 becomes 0x00E9,
    // not 0xFFE9. The names read below are widened the same way, so the two compare equal.
    for (char c : namePart)
        wildcard += char16_t(uint8_t(c));
    if (wildcard == u"*.*") // matches names without a dot as well
        wildcard.resize(1);

    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return INVALID_HANDLE_VALUE;
    Search search;
    while (dirent* d = ::readdir(dir)) {
        std::u16string name;
        for (const char* c = d->d_name; *c; ++c)
            name += char16_t(uint8_t(*c));
        // "." and ".." are not filtered out: when the folder lists them, "*" returns them as
        // folders, and a caller that descends into folders has to skip them.
        if (name.size() >= size_t(MAX_PATH) || !Matches(wildcard, name))
            continue;
        struct stat st {};
        const std::string full = folder == "/" ? "/" + std::string(d->d_name) : folder + "/" + d->d_name;
        // stat follows links, so a link is listed as what it points to, and a dangling one is left
        // out.
        if (::stat(full.c_str(), &st) != 0)
            continue;
        // Only what the program could open or enter: no FIFOs, sockets or devices.
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
            continue;
        search.entries.push_back(Entry { name, S_ISDIR(st.st_mode), uint64_t(st.st_size), int64_t(st.st_mtime) });
    }
    ::closedir(dir);
    // Without a match no handle is allocated, so there is nothing to close.
    if (search.entries.empty())
        return INVALID_HANDLE_VALUE;
    std::sort(search.entries.begin(), search.entries.end(), NameLess);

    HANDLE handle = detail::AllocateHandle(detail::HandleKind::Find);
    Fill(search.entries[0], data);
    // Entry 0 has just been handed out, so FindNextFileW goes on with entry 1.
    search.next = 1;
    Searches()[handle] = std::move(search);
    return handle;
}

BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data)
{
    auto it = Searches().find(find);
    // At the end of the list `data` is left untouched and the search stays open until FindClose.
    if (it == Searches().end() || !data || it->second.next >= it->second.entries.size())
        return FALSE;
    Fill(it->second.entries[it->second.next++], data);
    return TRUE;
}

BOOL FindClose(HANDLE find)
{
    auto it = Searches().find(find);
    if (it == Searches().end())
        return FALSE;
    Searches().erase(it);
    detail::FreeHandle(find);
    return TRUE;
}

} // namespace host
