/*
 * Maps each OLE failure to its German message text and throws it as a PlatformError. Callers name
 * a failure, and the wording stays in one place.
 */
#include "platform/ole/ole_error.h"

QString OleError::message(OleFailure failure)
{
    switch (failure) {
    case OleFailure::InvalidStorage:
        return QStringLiteral("Die Datei ist kein gültiges Verbunddokument.");
    case OleFailure::ClassNotRegistered:
        return QStringLiteral("Klasse nicht registriert");
    case OleFailure::InvalidFormat:
        return QStringLiteral("Ungültige FORMATETC-Struktur");
    case OleFailure::FileNotFound:
        return QStringLiteral("Die Datei wurde nicht gefunden.");
    case OleFailure::OutOfMemory:
        return QStringLiteral("Nicht genügend Speicher verfügbar.");
    }
    // Reached only by a value outside the listed cases. With no default label in the switch,
    // compilers can warn when a new enumerator is not handled.
    return QStringLiteral("Unbekannter OLE-Fehler");
}

void OleError::raise(OleFailure failure)
{
    throw PlatformError(message(failure));
}

void OleError::raiseEmptyContainer()
{
    throw PlatformError(QStringLiteral("Operation mit einem leeren OLE-Container nicht zulässig"));
}
