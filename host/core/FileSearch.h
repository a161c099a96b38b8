// FindFirstFileW / FindNextFileW / FindClose: the file search of the original platform, with its names and
// values, beside the other file helpers.
#pragma once
#include <cstdint>

#include "host/core/WinTypes.h"

namespace host {

inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(intptr_t(-1));

// File search.
inline constexpr int MAX_PATH = 260;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    char16_t cFileName[MAX_PATH];
    char16_t cAlternateFileName[14];
};

// File search in one folder: `*` and `?` in the last path component, matched ignoring case; '/' and '\'
// both separate folders, and the folder is found as host::ResolveFolderPath finds it. Entries come in
// case-insensitive name order. File names are widened byte by byte, so that narrowing each unit to its
// low byte gives back the name on disk.
HANDLE FindFirstFileW(const char16_t* pattern, WIN32_FIND_DATAW* data); // INVALID_HANDLE_VALUE: nothing
BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data);
BOOL FindClose(HANDLE find);

namespace detail {
void FileSearchResetForTests(); // closes every open search
}

} // namespace host
