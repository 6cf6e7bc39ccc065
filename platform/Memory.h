// How much memory the machine can still give: large pictures are refused against it before they
// are allocated, since an allocation the system merely promises ends the program when touched.
#pragma once

#include <QtGlobal>

#include <cstddef>

// Bytes the system reports as available without swapping (MemAvailable); 0 when unknown.
qint64 AvailableMemoryBytes();
// A figure that AvailableMemoryBytes gives instead of the system's, for tests; 0 ends it.
void SetAvailableMemoryBytes(qint64 bytes);

// Maps in the pages of the `bytes` from `p` in one go where the system can, before they are
// written: faulted in one at a time by the first writes they cost ten times as much on some
// machines. Does nothing where the system cannot.
void PrefaultMemory(void* p, std::size_t bytes);
