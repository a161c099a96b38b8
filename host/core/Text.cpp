/*
 * Converts text between UTF-16 and UTF-8 by decoding one code point at a time and encoding it
 * again. Bad input does not stop a conversion: a replacement character goes out and decoding
 * resumes just after the offending unit or byte.
 */
#include "host/core/Text.h"

#include <cstdint>

namespace host {
namespace {

std::string Convert(const char16_t* text, size_t length)
{
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        uint32_t c = text[i];
        // The bound on i + 1 keeps a high surrogate at the end from pairing with anything. D83D
        // DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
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

} // namespace

std::string Utf16ToUtf8(const char16_t* text)
{
    if (!text)
        return {};
    size_t length = 0;
    while (text[length])
        ++length;
    return Convert(text, length);
}

std::string Utf16ToUtf8(const std::u16string& text) { return Convert(text.data(), text.size()); }

std::u16string Utf8ToUtf16(const std::string& text)
{
    std::u16string out;
    // Enough for the whole result: a byte yields at most one unit, and four-byte sequences yield
    // two.
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        // Zero marks a byte that cannot start a sequence, such as a stray continuation byte.
        const int length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        char32_t c = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
        bool ok = length > 0 && i + size_t(length) <= text.size();
        for (int k = 1; ok && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + size_t(k)]);
            ok = (next >> 6) == 2;
            c = (c << 6) | (next & 0x3F);
        }
        // Smallest code point allowed per length, which rejects overlong forms: C0 80 decodes to
        // 0, below 0x80.
        const char32_t lowest[5] = { 0, 0, 0x80, 0x800, 0x10000 };
        ok = ok && c >= lowest[length] && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
        if (!ok) {
            out.push_back(u'\uFFFD');
            // Skips one byte only, so a valid character right after a broken lead byte survives; a
            // truncated E2 82 gives two replacements.
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(char16_t(0xD800 + (c >> 10)));
            out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(char16_t(c));
        }
        i += size_t(length);
    }
    return out;
}

} // namespace host
