// The identity of the running process, as the suite names it in keys, files and messages.
#pragma once

#include "platform/Types.h"

DWORD GetCurrentProcessId();
// TRUE when the process runs with the administrator's rights (root), which privileged ports need.
BOOL IsUserAnAdmin();
// From now on, in the whole process, a large block of memory goes back to the system when it is freed.
// Otherwise the allocator raises its threshold for that after the first large block is freed and keeps
// later ones in its heaps: a server that once took a few large requests at the same time would stay that
// large.
void ReturnLargeBlocksWhenFreed();
