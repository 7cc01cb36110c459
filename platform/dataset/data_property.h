#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// A field or table property of a datapacket definition: a name, a type code (see
// datapacket_format.h) and the value exactly as the binary form stores it after the type code
// (a fixed value as its bytes; a varying value as length prefix and bytes; an array as 32-bit
// element count and elements). Keeping the stored bytes carries properties of any type along
// untouched.
struct DataProperty {
    QString name;
    quint32 type = 0;
    QByteArray stored;

    static DataProperty unsigned16(const QString& name, quint16 value);
    static DataProperty signed32(const QString& name, qint32 value, bool roundtrip);
    // A single-byte text with a 16-bit length prefix that counts the closing zero byte.
    static DataProperty ansiText(const QString& name, const QString& text);
    // A list of 1-based field numbers (unsigned 32-bit array).
    static DataProperty fieldList(const QString& name, const QList<quint32>& numbers);

    // The value of a fixed integer (signed, unsigned or boolean of 1, 2, 4 or 8 bytes).
    std::optional<qint64> integer() const;
    // The elements of an array of fixed integers.
    std::optional<QList<qint64>> integerList() const;
    // The text of a varying single-byte (closing zero dropped) or UTF-16 text.
    std::optional<QString> text() const;

    // The number of bytes a value of this type takes at the start of bytes, or nullopt when the
    // bytes end first. Never reads beyond bytes.
    static std::optional<qsizetype> storedLength(quint32 type, QByteArrayView bytes);

    bool operator==(const DataProperty&) const = default;
};
