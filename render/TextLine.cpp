#include "render/TextLine.h"

#include <cstring>

std::string ReadTextLine(CSerializer& serializer)
{
    // Room for the bytes, the LF and a terminator.
    char buffer[kLineBufferSize] = {};
    const uint32_t max = kLineBufferSize - 1;
    const uint32_t read = serializer.ReadLine(buffer, max, '\n');
    if (read < max && buffer[read] == '\n') {
        // The LF and the byte before it, if there is one.
        return std::string(buffer, read > 0 ? read - 1 : 0);
    }
    if (read == max) {
        // Longer than the buffer: as much as a line of the buffer's size holds, then on to the next line.
        SkipTextLine(serializer);
        return std::string(buffer, max - 1);
    }
    return std::string(buffer, read);
}

void SkipTextLine(CSerializer& serializer) { serializer.ReadLine(nullptr, 0xFFFFFFFFu, '\n'); }

WideString WidenBytes(const std::string& bytes)
{
    WideString out;
    out.reserve(bytes.size());
    for (char c : bytes)
        out += char16_t(int16_t(static_cast<signed char>(c)));
    return out;
}
