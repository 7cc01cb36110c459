/*
 * Reads and writes the OLE1 object stream. Parsing walks the bytes once, front to back, through a
 * bounds-checked cursor, and the first read that fails rejects the whole stream. Writing emits the
 * same fields in the same order, so the two must be changed together.
 */
#include "platform/rtf/ole1_stream.h"

#include <QtEndian>

namespace {

// Reads forward over bytes it does not own. The position never passes the end, and a number or
// block that does not fit leaves it where it was.
class Cursor {
public:
    explicit Cursor(QByteArrayView bytes) : m_bytes(bytes) {}
    std::optional<std::uint32_t> u32()
    {
        if (m_bytes.size() - m_pos < 4)
            return std::nullopt;
        const std::uint32_t value = qFromLittleEndian<std::uint32_t>(m_bytes.data() + m_pos);
        m_pos += 4;
        return value;
    }
    std::optional<QByteArray> bytes(std::uint32_t count)
    {
        // Compared as unsigned 64-bit values, so a huge count such as 0xFFFFFFFF cannot turn
        // negative and slip through.
        if (static_cast<std::uint64_t>(count) > static_cast<std::uint64_t>(m_bytes.size() - m_pos))
            return std::nullopt;
        QByteArray result(m_bytes.data() + m_pos, static_cast<qsizetype>(count));
        m_pos += static_cast<qsizetype>(count);
        return result;
    }
    // A length-prefixed ANSI string; its length counts the terminating NUL.
    std::optional<QByteArray> string()
    {
        const auto length = u32();
        if (!length)
            return std::nullopt;
        auto text = bytes(*length);
        if (!text)
            return std::nullopt;
        // Cuts at the first NUL, which drops the terminator; a length of 0 gives an empty string.
        const qsizetype nul = text->indexOf('\0');
        if (nul >= 0)
            text->truncate(nul);
        return text;
    }

private:
    QByteArrayView m_bytes;
    qsizetype m_pos = 0;
};

void appendU32(QByteArray& out, std::uint32_t value)
{
    char buffer[4];
    qToLittleEndian(value, buffer);
    out.append(buffer, 4);
}

// The length includes the NUL: "Package" is written as 8, its 7 characters and the NUL, and an
// empty name as 1 and the NUL.
void appendString(QByteArray& out, const QByteArray& text)
{
    appendU32(out, static_cast<std::uint32_t>(text.size() + 1));
    out.append(text);
    out.append('\0');
}

} // namespace

std::optional<Ole1Stream> Ole1Stream::parse(QByteArrayView bytes)
{
    Cursor cursor(bytes);
    Ole1Stream stream;
    const auto version = cursor.u32();
    const auto formatId = cursor.u32();
    if (!version || !formatId || (*formatId != kFormatLinked && *formatId != kFormatEmbedded))
        return std::nullopt;
    stream.version = *version;
    stream.formatId = *formatId;
    auto className = cursor.string();
    // Each name is read only if the one before it was, so testing the last covers all three.
    auto topic = className ? cursor.string() : std::nullopt;
    auto item = topic ? cursor.string() : std::nullopt;
    if (!item)
        return std::nullopt;
    stream.className = *className;
    stream.topic = *topic;
    stream.item = *item;
    // Only the embedded form carries a size and native data; a linked stream is complete after its
    // names.
    if (stream.formatId == kFormatEmbedded) {
        const auto size = cursor.u32();
        if (!size)
            return std::nullopt;
        auto native = cursor.bytes(*size);
        if (!native)
            return std::nullopt;
        stream.nativeData = *native;
    }
    return stream;
}

QByteArray Ole1Stream::serialize() const
{
    QByteArray out;
    out.reserve(nativeData.size() + className.size() + topic.size() + item.size() + 32);
    appendU32(out, version);
    appendU32(out, formatId);
    appendString(out, className);
    appendString(out, topic);
    appendString(out, item);
    // Native data set on a linked object is not written, matching what parse expects.
    if (formatId == kFormatEmbedded) {
        appendU32(out, static_cast<std::uint32_t>(nativeData.size()));
        out.append(nativeData);
    }
    // An empty presentation block (version, format id 0) ends the stream as OLE1 writers do.
    appendU32(out, version);
    appendU32(out, 0);
    return out;
}

bool Ole1Stream::isCompoundFile() const
{
    static const char kSignature[8] = {'\xD0', '\xCF', '\x11', '\xE0', '\xA1', '\xB1', '\x1A', '\xE1'};
    // The signature array has no terminating NUL, so its length is given explicitly; data shorter
    // than 8 bytes gives false.
    return nativeData.startsWith(QByteArrayView(kSignature, 8));
}
