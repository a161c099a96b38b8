/*
 * Issues opaque handle values and remembers the kind of each live one in a single process-wide
 * table; allocation, lookup and freeing each hold its mutex.
 */
#include "host/core/Handles.h"

#include <cstdint>
#include <map>
#include <mutex>

namespace host::detail {
namespace {

struct Table {
    std::mutex lock;
    std::map<HANDLE, HandleKind> handles;
    uintptr_t next = 0x1000;
};

Table& T()
{
    static Table table;
    return table;
}

} // namespace

HANDLE AllocateHandle(HandleKind kind)
{
    Table& t = T();
    std::lock_guard<std::mutex> guard(t.lock);
    HANDLE handle = reinterpret_cast<HANDLE>(t.next);
    // Counting onward instead of reusing freed values makes a stale handle fail IsHandle, until
    // the counter wraps.
    t.next += 4;
    t.handles[handle] = kind;
    return handle;
}

bool IsHandle(HANDLE handle, HandleKind kind)
{
    Table& t = T();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.handles.find(handle);
    return it != t.handles.end() && it->second == kind;
}

void FreeHandle(HANDLE handle)
{
    Table& t = T();
    std::lock_guard<std::mutex> guard(t.lock);
    t.handles.erase(handle);
}

} // namespace host::detail
