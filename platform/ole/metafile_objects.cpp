/*
 * Keeps a metafile's objects in numbered slots and turns record fields into Qt pens, brushes,
 * fonts and colours. add fills the first free slot of a table sized beforehand, while put grows
 * the table to the slot it is given. remove empties a slot without moving the others, so their
 * indices stay valid.
 */
#include "platform/ole/metafile_objects.h"

void MetafileObjectTable::add(MetafileObject object)
{
    for (auto& slot : m_slots) {
        if (std::holds_alternative<std::monostate>(slot)) {
            slot = std::move(object);
            return;
        }
    }
}

bool MetafileObjectTable::put(quint32 index, MetafileObject object)
{
    // Checked before the table grows, since the metafile names the index: 0xFFFFFFFF would ask for
    // four billion slots.
    if (index > kMaxIndex)
        return false;
    // The new slots start free, as monostate is the variant's first alternative.
    if (index >= m_slots.size())
        m_slots.resize(std::size_t(index) + 1);
    m_slots[index] = std::move(object);
    return true;
}

void MetafileObjectTable::remove(quint32 index)
{
    if (index < m_slots.size())
        m_slots[index] = std::monostate();
}

// The pointer lasts only until the table is resized or reset, and what it points to changes when
// the slot is refilled.
const MetafileObject* MetafileObjectTable::find(quint32 index) const
{
    if (index >= m_slots.size() || std::holds_alternative<std::monostate>(m_slots[index]))
        return nullptr;
    return &m_slots[index];
}

QPen MetafileObjectTable::pen(quint32 style, int width, QColor color)
{
    QPen pen(color, width);
    pen.setCosmetic(width <= 1);
    switch (style & 0x0F) {
    case 1: pen.setStyle(Qt::DashLine); break;
    case 2: pen.setStyle(Qt::DotLine); break;
    case 3: pen.setStyle(Qt::DashDotLine); break;
    case 4: pen.setStyle(Qt::DashDotDotLine); break;
    case 5: pen.setStyle(Qt::NoPen); break;
    default: pen.setStyle(Qt::SolidLine); break;
    }
    return pen;
}

QBrush MetafileObjectTable::brush(quint32 style, QColor color)
{
    if (style == 1)
        return QBrush(Qt::NoBrush);
    return QBrush(color, style == 2 ? Qt::DiagCrossPattern : Qt::SolidPattern);
}

MetafileFont MetafileObjectTable::font(const QString& face, int pixelSize, int escapement, int weight, bool italic,
    bool underline, bool strikeOut, quint8 charset)
{
    MetafileFont object;
    object.escapement = escapement;
    QFont font(face);
    font.setPixelSize(pixelSize);
    font.setWeight(weight >= 700 ? QFont::Bold : QFont::Normal);
    font.setItalic(italic);
    font.setUnderline(underline);
    font.setStrikeOut(strikeOut);
    object.symbol = charset == 2;
    object.font = font;
    return object;
}

QColor MetafileObjectTable::color(quint32 colorRef)
{
    return QColor(int(colorRef & 0xFF), int((colorRef >> 8) & 0xFF), int((colorRef >> 16) & 0xFF));
}
