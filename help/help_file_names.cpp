/*
 * Finds an extension by scanning backwards from the end of the name, and both the reading and the
 * replacing function cut at the dot that this one scan returns.
 */
#include "help/help_file_names.h"

namespace helpfilenames {

namespace {

// The position of the extension's dot, or -1.
qsizetype extensionDot(const QString& name)
{
    for (qsizetype i = name.size() - 1; i >= 0; --i) {
        const QChar c = name[i];
        if (c == u'.')
            return i;
        // A dot further left belongs to a folder: "C:\a.b\page" has no extension.
        if (c == u'\\' || c == u'/' || c == u':')
            return -1;
    }
    return -1;
}

} // namespace

QString extractFileExt(const QString& name)
{
    const qsizetype dot = extensionDot(name);
    return dot < 0 ? QString() : name.mid(dot);
}

QString changeFileExt(const QString& name, const QString& extension)
{
    const qsizetype dot = extensionDot(name);
    return (dot < 0 ? name : name.left(dot)) + extension;
}

QString lowerAsciiLetters(QString text)
{
    for (QChar& c : text) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return text;
}

} // namespace helpfilenames
