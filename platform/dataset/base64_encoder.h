#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace xmldatapacket {

// Standard Base64 with padding, appended in place: the bodies are most of an export file, and
// Qt's toBase64 makes the writer take nearly twice as long (docs/benchmarks.md).
void appendBase64(QByteArray& out, QByteArrayView bytes);

} // namespace xmldatapacket
