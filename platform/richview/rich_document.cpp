/*
 * Keeps a rich document as a sequence of items in a gap buffer and makes deep copies and plain
 * text of it. Callers use logical indexes, which Storage maps past the gap; edits move the gap to
 * the place of the change, so a run of edits in one spot shifts few items. An item keeps its links
 * in a separate block, which the setters free once it is empty. Table cells hold documents of
 * their own, so cloning and text output recurse through them. References from item() last only
 * until the sequence next changes.
 */
#include "platform/richview/rich_document.h"

#include "platform/richview/component_stream.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cassert>

namespace {

// Shared empty values let the getters return references even when an item has no links block.
const QString& noJumpTarget()
{
    static const QString none;
    return none;
}

const std::shared_ptr<const RichPicture>& noPicture()
{
    static const std::shared_ptr<const RichPicture> none;
    return none;
}

const std::vector<std::pair<QString, int>>& noIntProperties()
{
    static const std::vector<std::pair<QString, int>> none;
    return none;
}

} // namespace

std::shared_ptr<RichPicture> RichPicture::fromImage(const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    auto picture = std::make_shared<RichPicture>();
    picture->format = "png";
    picture->data = png;
    picture->size = image.size();
    return picture;
}

RichItemLinks& RichItem::links()
{
    if (!m_links)
        m_links = std::make_unique<RichItemLinks>();
    return *m_links;
}

// Run after a setter's change, so that clearing the last value frees the block. References the
// getters gave into the block die with it.
void RichItem::dropEmptyLinks()
{
    if (m_links && !m_links->picture && m_links->jumpTarget.isEmpty() && m_links->intProperties.empty())
        m_links.reset();
}

const std::shared_ptr<const RichPicture>& RichItem::picture() const { return m_links ? m_links->picture : noPicture(); }

void RichItem::setPicture(std::shared_ptr<const RichPicture> picture)
{
    // Clearing a picture that was never set must not allocate a block.
    if (!picture && !m_links)
        return;
    links().picture = std::move(picture);
    dropEmptyLinks();
}

const QString& RichItem::jumpTarget() const { return m_links ? m_links->jumpTarget : noJumpTarget(); }

void RichItem::setJumpTarget(QString target)
{
    if (target.isEmpty() && !m_links)
        return;
    links().jumpTarget = std::move(target);
    dropEmptyLinks();
}

const std::vector<std::pair<QString, int>>& RichItem::intProperties() const
{
    return m_links ? m_links->intProperties : noIntProperties();
}

void RichItem::setIntProperties(std::vector<std::pair<QString, int>> properties)
{
    if (properties.empty() && !m_links)
        return;
    links().intProperties = std::move(properties);
    dropEmptyLinks();
}

int RichItem::intProperty(const QString& name, int fallback) const
{
    for (const auto& [key, value] : intProperties()) {
        if (key == name)
            return value;
    }
    return fallback;
}

void RichItem::setIntProperty(const QString& name, int value)
{
    // links() creates the block when there is none, which is why m_links can be used unchecked
    // after the loop. A new name goes to the end, so existing entries keep their order.
    for (auto& [key, current] : links().intProperties) {
        if (key == name) {
            current = value;
            return;
        }
    }
    m_links->intProperties.emplace_back(name, value);
}

// Starts from the attributes, then gives the copy its own control and its own table. For a control
// of an unregistered class ClassRegistry::create() throws, and no half-made copy gets out.
RichItem RichItem::clone() const
{
    RichItem copy = attributes();
    if (control) {
        // The same road as the own format takes: stream the published properties out and into
        // a fresh instance made by class name.
        ComponentWriter writer;
        control->writeProperties(writer);
        copy.control = ClassRegistry::create(control->className());
        ComponentReader reader(writer.properties());
        copy.control->readProperties(reader);
    }
    if (table) {
        copy.table = std::make_unique<RichTable>();
        copy.table->borderWidth = table->borderWidth;
        copy.table->cellPadding = table->cellPadding;
        copy.table->rowHeights = table->rowHeights;
        copy.table->leftIndent = table->leftIndent;
        copy.table->rows.reserve(table->rows.size());
        for (const auto& row : table->rows) {
            std::vector<RichTableCell> cells;
            cells.reserve(row.size());
            for (const RichTableCell& cell : row) {
                RichTableCell c;
                // Recurses through RichDocument::clone(), so tables nested in cells are copied
                // too. A cell without a document gets an empty one in the copy.
                c.document = std::make_unique<RichDocument>(cell.document ? cell.document->clone() : RichDocument());
                c.colSpan = cell.colSpan;
                c.rowSpan = cell.rowSpan;
                c.width = cell.width;
                c.background = cell.background;
                c.verticalAlignment = cell.verticalAlignment;
                cells.push_back(std::move(c));
            }
            copy.table->rows.push_back(std::move(cells));
        }
    }
    return copy;
}

// Gap buffer: live items are m_items[0, gapStart) and m_items[gapEnd, size()); the slots in
// between are empty items waiting to be reused.
struct RichDocument::Storage {
    std::vector<RichItem> items;
    std::size_t gapStart = 0;
    std::size_t gapEnd = 0;
    QStringList docProperties;

    std::size_t gap() const { return gapEnd - gapStart; }
    std::size_t count() const { return items.size() - gap(); }
    // With gapStart 4 and gapEnd 7, index 3 is slot 3 and index 5 is slot 8.
    std::size_t physical(std::size_t index) const { return index < gapStart ? index : index + gap(); }

    // Puts the gap in front of the live item at `position`, keeping the gap's size and the order
    // of the items. `position` may run from 0 to count().
    void moveGap(std::size_t position)
    {
        if (gap() == 0) {
            // Nothing to move, and moving items onto themselves would empty them.
            gapStart = gapEnd = position;
            return;
        }
        if (position < gapStart) {
            const std::size_t n = gapStart - position;
            // With gapStart 6, gapEnd 9 and position 4, slots 4 and 5 go to 7 and 8, and the gap
            // then runs from 4 up to 7. The ranges can overlap, so the move works from the back.
            std::move_backward(items.begin() + std::ptrdiff_t(position), items.begin() + std::ptrdiff_t(gapStart),
                               items.begin() + std::ptrdiff_t(gapEnd));
            gapStart -= n;
            gapEnd -= n;
        } else if (position > gapStart) {
            const std::size_t n = position - gapStart;
            std::move(items.begin() + std::ptrdiff_t(gapEnd), items.begin() + std::ptrdiff_t(gapEnd + n),
                      items.begin() + std::ptrdiff_t(gapStart));
            gapStart += n;
            gapEnd += n;
        }
    }

    // Capacity at least doubles the live count, so repeated appends stay cheap on average. With 10
    // live items and 1 needed, the largest of 11, 20 and 16 gives 20 slots.
    void reserveGap(std::size_t needed)
    {
        if (gap() >= needed)
            return;
        const std::size_t live = count();
        const std::size_t capacity = std::max({live + needed, live * 2, std::size_t(16)});
        std::vector<RichItem> grown(capacity);
        // Live items behind the gap go to the far end of the new vector and gapEnd follows them;
        // gapStart stays, so logical indexes do not change.
        const std::size_t tail = items.size() - gapEnd;
        std::move(items.begin(), items.begin() + std::ptrdiff_t(gapStart), grown.begin());
        std::move(items.begin() + std::ptrdiff_t(gapEnd), items.end(), grown.end() - std::ptrdiff_t(tail));
        gapEnd = capacity - tail;
        items.swap(grown);
    }
};

RichDocument::RichDocument() : m_storage(std::make_unique<Storage>()) {}
RichDocument::~RichDocument() = default;
RichDocument::RichDocument(RichDocument&& other) noexcept : m_storage(std::move(other.m_storage))
{
    // The methods use m_storage unchecked, so the source needs a new one to remain usable as an
    // empty document.
    other.m_storage = std::make_unique<Storage>();
}
RichDocument& RichDocument::operator=(RichDocument&& other) noexcept
{
    if (this != &other) {
        m_storage = std::move(other.m_storage);
        other.m_storage = std::make_unique<Storage>();
    }
    return *this;
}

int RichDocument::itemCount() const { return int(m_storage->count()); }

const RichItem& RichDocument::item(int index) const
{
    assert(index >= 0 && std::size_t(index) < m_storage->count());
    return m_storage->items[m_storage->physical(std::size_t(index))];
}

RichItem& RichDocument::item(int index)
{
    assert(index >= 0 && std::size_t(index) < m_storage->count());
    return m_storage->items[m_storage->physical(std::size_t(index))];
}

void RichDocument::append(RichItem newItem)
{
    Storage& s = *m_storage;
    s.reserveGap(1);
    // While appends follow one another, the gap is already at the end and nothing moves.
    s.moveGap(s.count());
    s.items[s.gapStart++] = std::move(newItem);
}

void RichDocument::insert(int index, std::vector<RichItem> newItems)
{
    Storage& s = *m_storage;
    assert(index >= 0 && std::size_t(index) <= s.count());
    if (s.count() == 0) {
        // Loading and pasting into an empty document: take the items as they are.
        s.items = std::move(newItems);
        // The old slots are gone and the gap has no room, so the next insertion grows the vector.
        s.gapStart = s.gapEnd = s.items.size();
        return;
    }
    s.reserveGap(newItems.size());
    s.moveGap(std::size_t(index));
    for (RichItem& newItem : newItems)
        s.items[s.gapStart++] = std::move(newItem);
}

void RichDocument::remove(int index, int count)
{
    if (count <= 0)
        return;
    Storage& s = *m_storage;
    assert(index >= 0 && std::size_t(index) + std::size_t(count) <= s.count());
    // Once the gap sits at `index`, the items to remove lie right behind it, and raising gapEnd
    // takes them in without moving the rest.
    s.moveGap(std::size_t(index));
    for (std::size_t i = 0; i < std::size_t(count); ++i)
        s.items[s.gapEnd + i] = RichItem{}; // releases controls and tables now
    s.gapEnd += std::size_t(count);
}

std::vector<RichItem> RichDocument::take(int first, int count)
{
    std::vector<RichItem> taken;
    if (count <= 0)
        return taken;
    Storage& s = *m_storage;
    assert(first >= 0 && std::size_t(first) + std::size_t(count) <= s.count());
    s.moveGap(std::size_t(first));
    taken.reserve(std::size_t(count));
    for (std::size_t i = 0; i < std::size_t(count); ++i) {
        taken.push_back(std::move(s.items[s.gapEnd + i]));
        // A moved-from item may still hold plain values, and gap slots have to be empty items.
        s.items[s.gapEnd + i] = RichItem{};
    }
    s.gapEnd += std::size_t(count);
    return taken;
}

std::vector<RichItem> RichDocument::takeAll()
{
    Storage& s = *m_storage;
    // The gap goes to the end and is cut off; the vector itself changes hands.
    s.moveGap(s.count());
    s.items.erase(s.items.begin() + std::ptrdiff_t(s.gapStart), s.items.end());
    std::vector<RichItem> taken = std::move(s.items);
    // The document stays usable and keeps its properties, which clear() would drop as well.
    s.items.clear();
    s.gapStart = s.gapEnd = 0;
    return taken;
}

void RichDocument::clear()
{
    m_storage = std::make_unique<Storage>();
}

const QStringList& RichDocument::docProperties() const { return m_storage->docProperties; }

void RichDocument::setDocProperties(QStringList properties) { m_storage->docProperties = std::move(properties); }

std::vector<RichItem> RichDocument::cloneItems(int first, int count) const
{
    std::vector<RichItem> copies;
    // A negative count would become a huge size, hence the clamp; the loop then copies nothing.
    copies.reserve(std::size_t(std::max(count, 0)));
    for (int i = first; i < first + count; ++i)
        copies.push_back(item(i).clone());
    return copies;
}

RichDocument RichDocument::clone() const
{
    RichDocument copy;
    copy.insert(0, cloneItems(0, itemCount()));
    copy.setDocProperties(docProperties());
    return copy;
}

namespace {

void appendPlainText(const RichDocument& document, const RichDocument::ItemText& nonText, QString& out)
{
    for (int i = 0; i < document.itemCount(); ++i) {
        const RichItem& item = document.item(i);
        // The break goes in front of the item that starts a new line, so the first item gives none
        // even when it starts a paragraph.
        if (i > 0 && (item.paragraphStart || item.lineBreak))
            out += QLatin1Char('\n');
        if (item.isText()) {
            out += item.text;
        } else if (item.styleNo == rvsTab) {
            out += QLatin1Char('\t');
        } else if (item.styleNo != rvsTable && nonText) {
            // The callback gets the document that directly holds the item, which inside a table is
            // the cell's own, so the index fits it. Without a callback such items add nothing.
            out += nonText(document, i);
        } else if (item.styleNo == rvsTable && item.table) {
            // Rows a, b and c, d give a, tab, b, newline, c, tab, d. A cell without a document
            // adds no text but keeps its tab, so the columns still line up.
            bool firstRow = true;
            for (const auto& row : item.table->rows) {
                if (!firstRow)
                    out += QLatin1Char('\n');
                firstRow = false;
                bool firstCell = true;
                for (const RichTableCell& cell : row) {
                    if (!firstCell)
                        out += QLatin1Char('\t');
                    firstCell = false;
                    if (cell.document)
                        appendPlainText(*cell.document, nonText, out);
                }
            }
        }
    }
}

} // namespace

QString RichDocument::plainText() const { return plainText(nullptr); }

QString RichDocument::plainText(const ItemText& nonText) const
{
    QString out;
    appendPlainText(*this, nonText, out);
    return out;
}
