// Conversions between the program's UTF-16 text and the UTF-8 that the libraries under the host take.
#pragma once
#include <string>

namespace host {

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD. A null text gives "".
std::string Utf16ToUtf8(const char16_t* text);
std::string Utf16ToUtf8(const std::u16string& text);

// UTF-8 to UTF-16; a malformed sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(const std::string& text);

} // namespace host
