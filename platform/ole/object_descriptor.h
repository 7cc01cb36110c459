#pragma once

#include <QByteArray>
#include <QPoint>
#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>

// The "Object Descriptor" clipboard format: the Windows OBJECTDESCRIPTOR structure followed by
// its strings. All numbers little-endian:
//   0  4  cbSize: size of the whole block
//   4 16  clsid of the object (the class id of the compound file's root storage; zeros if none)
//  20  4  dwDrawAspect: 1 content, 4 icon
//  24  8  sizel: extent of the object in HIMETRIC, cx then cy (signed)
//  32  8  pointl: where the drag started inside the object, x then y (signed)
//  40  4  dwStatus: OLEMISC bits
//  44  4  dwFullUserTypeName: offset of the type name from the block start, 0 for none
//  48  4  dwSrcOfCopy: offset of the source name from the block start, 0 for none
//  52     the strings, UTF-16LE, each ended by a zero character
// Without a registry of type names, the stand-in carries the object's class name (its ProgID,
// such as "Equation.3") as the full user type name.
struct ObjectDescriptor {
    static constexpr int kFixedSize = 52;
    static constexpr int kDrawAspectOffset = 20;

    QByteArray clsid = QByteArray(16, '\0');
    std::uint32_t drawAspect = 1;
    QSize extentHimetric;
    QPoint dragPoint;
    std::uint32_t status = 0;
    QString fullUserTypeName;
    QString sourceOfCopy;

    QByteArray encode() const;
    // Reads a block of at least the fixed size; string offsets outside the block or strings
    // without their zero end give empty strings. nullopt when the block is shorter than the
    // fixed part.
    static std::optional<ObjectDescriptor> decode(const QByteArray& bytes);
};
