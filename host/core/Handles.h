// Handles of kernel objects (events, file searches): one numbering for all kinds, as on the original
// platform, so that a handle of one kind is never taken for another.
#pragma once
#include "host/core/WinTypes.h"

namespace host::detail {

enum class HandleKind { Event, Find };
HANDLE AllocateHandle(HandleKind kind);
bool IsHandle(HANDLE handle, HandleKind kind);
void FreeHandle(HANDLE handle);

} // namespace host::detail
