#pragma once

// Names the system's time zone file in TZ when TZ is not set; call it before any thread starts.
// The C library looks at that file again at every local time conversion while TZ is unset (a
// file system call per reading of the clock); named, it is read once. The zone is the same.
// Where there is no such file, nothing is done.
void pinSystemTimeZone();
