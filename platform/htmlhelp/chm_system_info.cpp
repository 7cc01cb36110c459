/*
 * Walks the records of the "#SYSTEM" object in order and copies the texts of four codes into the
 * result; a repeated code overwrites the earlier text.
 */
#include "platform/htmlhelp/chm_system_info.h"

#include "platform/htmlhelp/chm_text.h"

namespace {

quint16 readU16(const QByteArray& bytes, qsizetype at)
{
    // The casts keep bytes from 0x80 up from being sign-extended. The caller makes sure that at +
    // 1 is inside.
    return static_cast<quint16>(static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

// The name up to its NUL (or the record's end).
QString recordText(const QByteArray& bytes, qsizetype at, qsizetype length)
{
    QByteArrayView data(bytes.constData() + at, length);
    const qsizetype nul = data.indexOf('\0');
    if (nul >= 0)
        data = data.first(nul);
    return chmtext::fromWindows1252(data);
}

} // namespace

ChmSystemInfo ChmSystemInfo::parse(const QByteArray& bytes)
{
    ChmSystemInfo info;
    qsizetype pos = 4; // version
    while (pos + 4 <= bytes.size()) {
        const quint16 code = readU16(bytes, pos);
        const qsizetype length = readU16(bytes, pos + 2);
        pos += 4;
        // pos is at most bytes.size() here, so the difference cannot be negative, and recordText()
        // gets a range that lies inside the bytes.
        if (length > bytes.size() - pos)
            break;
        switch (code) {
        case 0: info.contentsFile = recordText(bytes, pos, length); break;
        case 1: info.indexFile = recordText(bytes, pos, length); break;
        case 2: info.defaultTopic = recordText(bytes, pos, length); break;
        case 3: info.title = recordText(bytes, pos, length); break;
        default: break;
        }
        pos += length;
    }
    return info;
}
