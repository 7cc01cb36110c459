/*
 * Looks up class ids and ProgIDs in one fixed table, in either direction, by a linear search that
 * stops at the first match. The table keeps ids as text; they are converted to the byte order of
 * storages on each lookup, so callers deal only with the 16-byte storage form.
 */
#include "platform/ole/ole_class_ids.h"

#include <QUuid>

#include <algorithm>
#include <array>

namespace {

struct KnownClass {
    const char* progId;
    const char* uuid; // in the usual text form
};

// The ProgID first met for an id is the one an id gives back.
constexpr std::array<KnownClass, 17> kKnownClasses = {{
    {"Equation.3", "0002CE02-0000-0000-C000-000000000046"},
    {"Equation.DSMT4", "0002CE03-0000-0000-C000-000000000046"},
    {"Package", "0003000C-0000-0000-C000-000000000046"},
    {"PBrush", "0003000A-0000-0000-C000-000000000046"},
    {"Paint.Picture", "0003000A-0000-0000-C000-000000000046"},
    {"Word.Document.6", "00020900-0000-0000-C000-000000000046"},
    {"Word.Document.8", "00020906-0000-0000-C000-000000000046"},
    {"Word.Document.12", "F4754C9B-64F5-4B40-8AF4-679732AC0607"},
    {"Excel.Sheet.5", "00020810-0000-0000-C000-000000000046"},
    {"Excel.Sheet.8", "00020820-0000-0000-C000-000000000046"},
    {"Excel.Chart.8", "00020821-0000-0000-C000-000000000046"},
    {"Excel.Sheet.12", "00020830-0000-0000-C000-000000000046"},
    {"Excel.SheetMacroEnabled.12", "00020832-0000-0000-C000-000000000046"},
    {"PowerPoint.Show.8", "64818D10-4F9B-11CF-86EA-00AA00B929E8"},
    {"PowerPoint.Slide.8", "64818D11-4F9B-11CF-86EA-00AA00B929E8"},
    {"PowerPoint.Show.12", "CF4F55F4-8F87-4D47-80BB-5808164BB3F8"},
    {"MSGraph.Chart.8", "00020803-0000-0000-C000-000000000046"},
}};

// For "0002CE02-0000-0000-C000-000000000046" the first field comes as 00 02 CE 02 and leaves as 02
// CE 02 00; the last eight bytes keep their order.
QByteArray storageBytes(const char* uuid)
{
    // QUuid's RFC 4122 bytes are big-endian in the first three fields; storages keep them
    // little-endian.
    QByteArray bytes = QUuid::fromString(QLatin1String(uuid)).toRfc4122();
    std::reverse(bytes.begin(), bytes.begin() + 4);
    std::reverse(bytes.begin() + 4, bytes.begin() + 6);
    std::reverse(bytes.begin() + 6, bytes.begin() + 8);
    return bytes;
}

} // namespace

namespace OleClassIds {

QByteArray classIdOf(const QString& progId)
{
    for (const KnownClass& known : kKnownClasses)
        if (progId.compare(QLatin1String(known.progId), Qt::CaseInsensitive) == 0)
            return storageBytes(known.uuid);
    return {};
}

QString progIdOf(const QByteArray& classId)
{
    if (classId.size() != 16)
        return {};
    // Table order decides between entries that share an id: PBrush and Paint.Picture do, and the
    // id gives PBrush because it stands first.
    for (const KnownClass& known : kKnownClasses)
        if (storageBytes(known.uuid) == classId)
            return QLatin1String(known.progId);
    return {};
}

QString text(const QByteArray& classId)
{
    if (classId.size() != 16)
        return {};
    QByteArray bytes = classId;
    // Reversing the three fields again undoes the storage order, since the swap is its own
    // inverse. It works on a copy, as the caller's id is const.
    std::reverse(bytes.begin(), bytes.begin() + 4);
    std::reverse(bytes.begin() + 4, bytes.begin() + 6);
    std::reverse(bytes.begin() + 6, bytes.begin() + 8);
    // QUuid writes its hex digits in lower case, hence the conversion.
    return QUuid::fromRfc4122(bytes).toString(QUuid::WithBraces).toUpper();
}

bool isNull(const QByteArray& classId)
{
    return classId.size() != 16 || classId.count('\0') == 16;
}

} // namespace OleClassIds
