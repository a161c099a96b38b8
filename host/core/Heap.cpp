#include "host/core/Heap.h"

#include <mutex>

#include <malloc.h>

namespace host {

void KeepLargeBlocksInMappings()
{
#ifdef __GLIBC__
    // glibc's threshold for blocks of their own mapping slides up to the largest such block freed, so
    // after the first level change the next level's blocks all land in the heap, whose holes are not
    // given back: on the OpenGL backend resident memory stayed some 20 MB above what was in use, and grew
    // with each level. A fixed threshold (which also fixes the trim threshold at its default) keeps them
    // in mappings.
    // Each new thread (music streams, the picture decoders of a level load) may also get an arena of its
    // own, whose freed space stays resident: the recording device's play rose by 2 MB steps to some 9 MB
    // above what two arenas hold. The threads' blocks are mostly large, so sharing costs little.
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, 256 * 1024);
        mallopt(M_ARENA_MAX, 2);
    });
#endif
}

} // namespace host
