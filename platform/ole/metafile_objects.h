#pragma once

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPen>
#include <QString>

#include <variant>
#include <vector>

// A font as a metafile selects it.
struct MetafileFont {
    QFont font;
    int escapement = 0; // tenths of a degree, counter-clockwise
    bool symbol = false; // Symbol charset: its codes stand for Greek letters and signs
};

// An object that takes a slot but draws nothing here (palette, region, pattern brush).
struct MetafileOtherObject {};

// What a slot of the table holds; monostate is a free slot.
using MetafileObject = std::variant<std::monostate, QPen, QBrush, MetafileFont, MetafileOtherObject>;

// The object table of a metafile, shared by the WMF and EMF players. A WMF numbers its
// objects itself: its header gives the number of slots and each new object takes the lowest
// free one (none when the table is full). An EMF names the slot of each object, up to
// kMaxIndex. Indices outside the table are ignored everywhere.
class MetafileObjectTable {
public:
    static constexpr quint32 kMaxIndex = 65535;

    // A WMF's table of that many free slots.
    void reset(std::size_t count) { m_slots.assign(count, std::monostate()); }
    // The object into the lowest free slot; dropped when there is none.
    void add(MetafileObject object);
    // The object into the slot an EMF names; false (and nothing stored) beyond kMaxIndex.
    bool put(quint32 index, MetafileObject object);
    void remove(quint32 index);
    // The object in the slot, or nullptr when the slot is free or outside the table.
    const MetafileObject* find(quint32 index) const;

    // GDI's pens and brushes from the fields of their records: the style's low four bits pick
    // the dash pattern (5: no pen); widths of one and less are one device pixel.
    static QPen pen(quint32 style, int width, QColor color);
    // Style 1 is the null brush, 2 a hatched one, anything else solid.
    static QBrush brush(quint32 style, QColor color);
    // A font from the fields of a logical font.
    static MetafileFont font(const QString& face, int pixelSize, int escapement, int weight, bool italic,
        bool underline, bool strikeOut, quint8 charset);
    // A COLORREF: red in the low byte.
    static QColor color(quint32 colorRef);

private:
    std::vector<MetafileObject> m_slots;
};
