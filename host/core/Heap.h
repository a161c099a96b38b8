// How the C library keeps large blocks, for programs whose device frees and allocates blocks of
// megabytes at every level change (texture storage, decoded pictures, the buffers they pass through).
#pragma once

namespace host {

// Blocks of 256 KB and more get mappings of their own, given back to the system when freed, instead of
// holes in the heap that stay resident, and the threads share two arenas. Once per process; the devices
// call it when they are made.
void KeepLargeBlocksInMappings();

} // namespace host
