// Text lines in the binary data files (props, animation): bytes up to a LF, read into a 1024-byte line
// buffer. The LF and the byte before it (the CR of a CR LF ending) are dropped; a line longer than the
// buffer keeps its first bytes and the rest of it is skipped.
#pragma once
#include <string>

#include "foundation/Assert.h"
#include "foundation/Serializer.h"

constexpr uint32_t kLineBufferSize = 1024;

// The text of the next line. At the end of the file the bytes read so far are returned and the stream
// is marked as ended.
std::string ReadTextLine(CSerializer& serializer);

// Skips the next line, its LF included.
void SkipTextLine(CSerializer& serializer);

// Each byte widened to one unit by sign extension.
WideString WidenBytes(const std::string& bytes);
