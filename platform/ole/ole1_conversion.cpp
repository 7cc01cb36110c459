/*
 * Tells by the leading signature whether native data is already a compound file, and wraps other
 * native data in a new one with three streams and the root class id looked up from the class name.
 */
#include "platform/ole/ole1_conversion.h"

#include "platform/ole/compound_file.h"
#include "platform/ole/ole_class_ids.h"

#include <QtEndian>

namespace {

constexpr char kCompoundFileSignature[8] = {'\xD0', '\xCF', '\x11', '\xE0', '\xA1', '\xB1', '\x1A', '\xE1'};
constexpr quint32 kOleStreamVersion = 0x02000001;
constexpr int kOleStreamSize = 20;

} // namespace

namespace Ole1Conversion {

bool isCompoundFile(const QByteArray& nativeData)
{
    // Only the first eight bytes count, so a compound file cut off further on still passes as one
    // and is not wrapped a second time.
    return nativeData.startsWith(QByteArrayView(kCompoundFileSignature, 8));
}

QByteArray storage(const QString& className, const QByteArray& nativeData)
{
    if (nativeData.isEmpty())
        return {};
    QByteArray native(4, '\0');
    qToLittleEndian<quint32>(quint32(nativeData.size()), native.data());
    native.append(nativeData);
    QByteArray ole(kOleStreamSize, '\0');
    qToLittleEndian<quint32>(kOleStreamVersion, ole.data());
    return CompoundFile::build({{QStringLiteral("\001CompObj"), CompoundFile::compObjStream(className, QString(), className)},
                                   {QStringLiteral("\001Ole"), ole},
                                   {QString::fromUtf16(kNativeStreamName), native}},
        OleClassIds::classIdOf(className));
}

} // namespace Ole1Conversion
