#pragma once

#include <cstddef>

// Tells the system that the memory from data on, bytes long, is better kept in large pages: a
// long array written once front to back then does not stop at every 4 KB page for the kernel.
// Only a hint; the memory and its contents stay as they are. Ranges under 4 MB get none. Returns
// the bytes the hint was given for (whole 2 MB pages inside the range), 0 when none was given.
std::size_t adviseLargePages(void* data, std::size_t bytes);
