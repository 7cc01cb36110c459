#pragma once

#include <QByteArray>

#include <cstdio>

// The platform's rename(2); must not be assumed to replace an existing target.
using RenameCall = int (*)(const char* from, const char* to);

// Gives `from` the name `to`, replacing the file of that name; 0 or the errno of the call that
// failed. Where the platform's rename replaces, that is one step, and a crash leaves either
// file under the name. Where it refuses an existing target (Windows' rename does), the old file
// first steps aside under `aside`, the new one takes the name and the old one goes: a crash
// between those steps leaves the old file complete under `aside` and the new one complete under
// `from`, never a part of either; whoever writes the file next removes both. After a success on
// that road the old file is still there under `aside`, for the caller to remove.
int replacingRename(
    const QByteArray& from, const QByteArray& to, const QByteArray& aside, RenameCall rename = &std::rename);
