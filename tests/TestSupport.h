// Helpers shared by the tests: temporary folders, file bytes, and readable wide strings.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <malloc.h>
#include <unistd.h>

#include "host/core/Text.h"

namespace testsupport {

// A fresh folder under the system's temporary folder, removed again at the end of the test.
class TempDir {
public:
    TempDir()
    {
        static int counter = 0;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("tarvik-") + (info ? info->name() : "test") + "-" + std::to_string(::getpid()) + "-"
            + std::to_string(counter++);
        for (char& c : name)
            if (c == '/')
                c = '_';
        m_Path = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(m_Path);
        std::filesystem::create_directories(m_Path);
    }
    ~TempDir() { std::filesystem::remove_all(m_Path); }
    const std::filesystem::path& Path() const { return m_Path; }
    std::string File(const std::string& name) const { return (m_Path / name).string(); }

private:
    std::filesystem::path m_Path;
};

inline void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// UTF-16 to UTF-8, for messages.
inline std::string Utf8(const std::u16string& s) { return host::Utf16ToUtf8(s); }

// Runs `fn` and returns the wide text it threw; fails the test when it throws nothing or something else.
inline std::u16string ThrownText(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const std::u16string& text) {
        return text;
    } catch (...) {
        ADD_FAILURE() << "threw something other than a wide string";
        return u"<other exception>";
    }
    ADD_FAILURE() << "nothing was thrown";
    return u"<nothing thrown>";
}

// "Assertion failed: <expr>\n\n<path>" whose path ends in the given file name.
inline ::testing::AssertionResult IsAssertionText(const std::u16string& text, const std::u16string& expr,
                                                  const std::u16string& file)
{
    const std::u16string head = u"Assertion failed: " + expr + u"\n\n";
    if (text.compare(0, head.size(), head) != 0)
        return ::testing::AssertionFailure() << "text is \"" << Utf8(text) << "\"";
    const std::u16string path = text.substr(head.size());
    if (path.size() < file.size() || path.compare(path.size() - file.size(), file.size(), file) != 0
        || (path.size() > file.size() && path[path.size() - file.size() - 1] != u'/'))
        return ::testing::AssertionFailure() << "path is \"" << Utf8(path) << "\"";
    return ::testing::AssertionSuccess();
}

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
// Once a device exists, a block of a megabyte gets a mapping of its own (given back when freed) even
// after a larger block was freed, which would have raised glibc's own threshold past it and put the block
// in the heap, where the holes that level changes leave stay resident.
inline void ExpectLargeBlocksInMappings()
{
    void* large = std::malloc(8u << 20);
    ASSERT_NE(large, nullptr);
    std::memset(large, 1, 8u << 20);
    std::free(large);
    const size_t mappedBefore = mallinfo2().hblkhd;
    void* next = std::malloc(1u << 20);
    ASSERT_NE(next, nullptr);
    EXPECT_GE(mallinfo2().hblkhd, mappedBefore + (1u << 20));
    std::free(next);
    EXPECT_EQ(mallinfo2().hblkhd, mappedBefore);
}
#endif

} // namespace testsupport
