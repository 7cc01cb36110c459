#pragma once

#include <QByteArray>
#include <QString>

// An OLE1 object whose native data is no compound file, made into a storage in the standard
// OLE1-to-OLE2 form, so that it can be an embedded object like any other:
//
//   "\1Ole10Native"  u32 N, then the N bytes of native data exactly as they came
//   "\1CompObj"      the class name as user type and ProgID, no clipboard format
//   "\1Ole"          the embedded object's OLE stream (version 0x02000001, all else 0)
//   root class id    the class's id where it is known (ole_class_ids.h), else none
//
// Native data that already is a compound file (as current objects have) is the storage itself
// and is not converted.
namespace Ole1Conversion {

inline constexpr const char16_t* kNativeStreamName = u"\u0001Ole10Native";

// Whether native data starts as a compound file does.
bool isCompoundFile(const QByteArray& nativeData);
// The storage for the native data of an object of the class; empty for empty native data.
QByteArray storage(const QString& className, const QByteArray& nativeData);

} // namespace Ole1Conversion
