// Helpers shared by the tests: temporary folders, file bytes, and readable wide strings.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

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
inline std::string Utf8(const std::u16string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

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

} // namespace testsupport
