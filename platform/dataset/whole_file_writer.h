#pragma once

#include <QString>

#include <functional>

class QIODevice;

// Writes a file whole: allowed and refused as a direct write of the file would be, and never
// seen half-written under its name. The datapacket files go through it (ClientDataSet).
//
// - An existing file that may not be written is refused, with the system's reason.
// - A link is followed: the file it names is written, the link stays.
// - The bytes go into a temporary file beside the target, which then takes the target's name
//   in one rename: a failed or killed save leaves the earlier file, or none, as it was. Where
//   the system has unnamed temporary files (O_TMPFILE) the temporary has no name until it is
//   complete; elsewhere it has a fixed name of ours per target (".~pultimp-" and a hash of
//   the file name), which the next save of that file removes. The user's file name never grows.
// - A new file gets the permissions a direct write gives (0666 less the umask, the folder's
//   default ACL); a replaced file keeps its permissions (set-id bits aside), and its owner and
//   group where allowed.
// - An existing file that may be written, in a folder that refuses new files, is written in
//   place, as a direct write would: this is the one road on which a failed save (full disk,
//   killed process) leaves a damaged file.
// - Failures throw PlatformError "Datei "<path>" kann nicht erstellt werden: <reason>" (the
//   file or its temporary cannot be opened) or "... kann nicht geschrieben werden: <reason>"
//   (writing, closing or renaming failed), with the system's reason for the first call that
//   failed, in the user's language (strerror under the process's locale).
// - Nothing is forced to disk: after a power failure the file may be the earlier one or empty,
//   but never a mix; both files the system writes can be made again.
class WholeFileWriter {
public:
    using Producer = std::function<void(QIODevice& out)>;

    // The system's calls the writer relies on, replaceable so that tests can take the roads of
    // other systems on this one.
    struct Roads {
        // Use unnamed temporary files where the system has them.
        bool unnamedTemporary = true;
        // rename(2) of the platform; must not be assumed to replace an existing target.
        int (*rename)(const char* from, const char* to) = nullptr; // nullptr: the system's
    };

    // Calls produce with a device that takes the file's bytes; an exception of produce ends the
    // save (nothing replaced) and passes on, unless a failed write of the device caused it, which
    // gives the write error above.
    static void write(const QString& path, const Producer& produce, const Roads& roads);
    static void write(const QString& path, const Producer& produce) { write(path, produce, Roads {}); }

    // The temporary name of the named road for a target file name (no folder).
    static QString temporaryName(const QString& fileName);
};
