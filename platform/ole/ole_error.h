#pragma once

#include "platform/ui/platform_error.h"

#include <QString>

// The OLE failures the stand-in reports, each with the text Windows shows for its code. Thrown
// as PlatformError, whose message is what the user sees.
enum class OleFailure {
    InvalidStorage,     // STG_E_FILEFORMAT: the storage is not a compound file
    ClassNotRegistered, // REGDB_E_CLASSNOTREG: no server for the kind of object
    InvalidFormat,      // DV_E_FORMATETC: the data object offers nothing to make an object from
    FileNotFound,       // STG_E_FILENOTFOUND
    OutOfMemory,        // E_OUTOFMEMORY
};

class OleError {
public:
    static QString message(OleFailure failure);
    [[noreturn]] static void raise(OleFailure failure);
    // "Operation mit einem leeren OLE-Container nicht zulässig"
    [[noreturn]] static void raiseEmptyContainer();
};
