#pragma once
// Files in shared memory for the window's buffers (buffers.cpp), which the compositor maps
// from their descriptors. Each is made at its full size with its pages taken at once, so that
// a buffer the system cannot back fails here, where it can be said why, and never later in a
// write to its mapping.
#include <cstddef>

// A file of `bytes` in shared memory: a memfd, or a POSIX shared memory object (unlinked at
// once) where the system gives no memfd. Its descriptor, close-on-exec; -1 with errno set
// when none can be had.
int SharedMemoryFile(size_t bytes);

// Why a buffer could not be had, by its errno.
enum class BufferFailure {
    Memory,       // no memory for it, or a limit on its size (ulimit -f), or too large
    Descriptors,  // no descriptor left for it
    Other,        // no shared memory at all (no memfd and no /dev/shm), or anything else
};
BufferFailure BufferFailureOf(int error);
