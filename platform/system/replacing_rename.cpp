/*
 * Tries the plain rename first and moves the old file only when the target is refused.
 */
#include "platform/system/replacing_rename.h"

#include <cerrno>
#include <unistd.h>

int replacingRename(const QByteArray& from, const QByteArray& to, const QByteArray& aside, RenameCall rename)
{
    if (rename(from.constData(), to.constData()) == 0)
        return 0;
    if (errno != EEXIST && errno != EACCES)
        return errno;
    ::unlink(aside.constData());
    if (rename(to.constData(), aside.constData()) != 0)
        return errno;
    if (rename(from.constData(), to.constData()) != 0) {
        // Saved before the old file is put back, as that rename may change errno.
        const int error = errno;
        rename(aside.constData(), to.constData());
        return error;
    }
    return 0;
}
