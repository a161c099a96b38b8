// File access with the rules of the original platform: '\' is a path separator, and a path that does
// not exist as spelled is looked up again case-insensitively, one component at a time.
#pragma once
#include <cstdio>
#include <optional>
#include <string>

namespace host {

enum class FileAccess { Read, Write };

// The path to hand to the operating system for `path`, or nothing.
// Read: the file must exist and be a regular file (no folders, FIFOs or devices).
// Write: the folder must exist; an existing file of the same name in any case is reused, and anything
// existing under that name that is not a regular file is refused.
std::optional<std::string> ResolveFilePath(const std::string& path, FileAccess access);

// The folder path for `path` (must exist and be a folder), resolved the same way.
std::optional<std::string> ResolveFolderPath(const std::string& path);

// fopen through ResolveFilePath; mode "rb" reads, "wb" writes. Null when refused or when fopen fails.
FILE* OpenFile(const std::string& path, const char* mode);

} // namespace host
