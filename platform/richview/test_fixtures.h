/*
 * Builders for the small documents the tests work on. text(), picture(), control() and table()
 * each return one RichItem, document() strings such items together, and layout() turns a document
 * back into a short string to compare. TestControl stands for a real control and can be read back
 * only after registerClass(), while HostedEditor gives an editor a host widget chosen by the test.
 */
#pragma once

#include "platform/richview/component_stream.h"
#include "platform/richview/rich_control.h"
#include "platform/richview/rich_document.h"
#include "platform/richview/rich_view_editor.h"

#include <QStringList>

#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// Small documents and a control class for the tests of this folder.
namespace rvtest {

// RE with a window of its own, as the main window's editor has: inserted controls become its
// children.
class HostedEditor : public RichViewEditor {
public:
    HostedEditor(RVStyle& style, QWidget* host) : RichViewEditor(style), m_host(host) {}
    QWidget* hostWidget() const override { return m_host; }

private:
    // Not owned: the test that passes the widget in keeps it alive as long as the editor may ask
    // for it.
    QWidget* m_host;
};

// A control with one property of each kind; "TTestControl" in the class registry.
class TestControl : public RichControl {
public:
    QString caption;
    std::int64_t count = 0;
    bool flag = false;
    QByteArray data;

    QString className() const override { return QStringLiteral("TTestControl"); }
    QWidget* widget() override { return nullptr; }
    // Writes only values that differ from the defaults, so the fallbacks in readProperties must
    // equal the member defaults. A count of 0 is left out and comes back as 0.
    void writeProperties(ComponentWriter& writer) const override
    {
        if (!caption.isEmpty())
            writer.writeString(QStringLiteral("Caption"), caption);
        if (count != 0)
            writer.writeInteger(QStringLiteral("Count"), count);
        if (flag)
            writer.writeBool(QStringLiteral("Flag"), flag);
        if (!data.isEmpty())
            writer.writeBinary(QStringLiteral("Data"), data);
    }
    void readProperties(ComponentReader& reader) override
    {
        caption = reader.readString(QStringLiteral("Caption"), QString());
        count = reader.readInteger(QStringLiteral("Count"), 0);
        flag = reader.readBool(QStringLiteral("Flag"), false);
        data = reader.readBinary(QStringLiteral("Data"));
    }

    static void registerClass()
    {
        // The name must match className(), which is what the writer stores. Each call of the
        // factory makes a new control.
        ClassRegistry::registerClass(QStringLiteral("TTestControl"), [] { return std::make_unique<TestControl>(); });
    }
};

// Starts a new paragraph unless told otherwise, whereas picture() and control() continue the
// current one by default.
inline RichItem text(const QString& s, int style = 0, bool paragraphStart = true)
{
    RichItem item;
    item.styleNo = style;
    item.text = s;
    item.paragraphStart = paragraphStart;
    return item;
}

inline RichItem picture(bool paragraphStart = false)
{
    RichItem item;
    item.styleNo = rvsPicture;
    item.paragraphStart = paragraphStart;
    auto p = std::make_shared<RichPicture>();
    p->format = "png";
    // The length is given by hand: one byte for the escape and 14 for the characters after it.
    p->data = QByteArray("\x89PNG fake bytes", 15);
    p->size = QSize(40, 30);
    item.setPicture(std::move(p));
    return item;
}

inline RichItem control(const QString& caption, bool paragraphStart = false)
{
    RichItem item;
    item.styleNo = rvsComponent;
    item.paragraphStart = paragraphStart;
    item.vAlign = rvvaMiddle;
    auto c = std::make_unique<TestControl>();
    c->caption = caption;
    c->count = 42;
    // Holds zero bytes, so the explicit length of 8 is needed to keep the tail. With flag left
    // false, a control with a caption streams three properties: Caption, Count and Data.
    c->data = QByteArray("BDOC\x01\0\0\0", 8);
    item.control = std::move(c);
    item.setIntProperty(QStringLiteral("visible"), 1);
    item.setIntProperty(QStringLiteral("vshift"), 5);
    return item;
}

// A table of rows x columns whose cells hold "r<row>c<column>" in text style cellStyle.
inline RichItem table(int rows, int columns, int cellStyle = 0)
{
    RichItem item;
    item.styleNo = rvsTable;
    item.table = std::make_unique<RichTable>();
    for (int r = 0; r < rows; ++r) {
        std::vector<RichTableCell> row;
        for (int c = 0; c < columns; ++c) {
            RichTableCell cell;
            // Each cell gets a document, so tests can append to it without a null check; table(2,
            // 1) yields the cells r0c0 and r1c0.
            cell.document = std::make_unique<RichDocument>();
            cell.document->append(text(QStringLiteral("r%1c%2").arg(r).arg(c), cellStyle));
            row.push_back(std::move(cell));
        }
        item.table->rows.push_back(std::move(row));
    }
    return item;
}

template <typename... Items>
RichDocument document(Items&&... items)
{
    // Filled one by one from left to right, because an initializer list would copy the items
    // instead of moving them.
    std::vector<RichItem> list;
    (list.push_back(std::forward<Items>(items)), ...);
    RichDocument doc;
    doc.insert(0, std::move(list));
    return doc;
}

// Item texts in order, "|" for a non-text item, "¶" before each paragraph but the first.
inline QString layout(const RichDocument& doc)
{
    QString out;
    for (int i = 0; i < doc.itemCount(); ++i) {
        const RichItem& item = doc.item(i);
        // An item that continues the paragraph is set off by "/", and the first item gets no mark
        // even if it starts one. A text "a", a picture and a text "b" made with the default
        // arguments give "a/|¶b".
        if (i > 0)
            out += item.paragraphStart ? QStringLiteral("¶") : QStringLiteral("/");
        out += item.isText() ? item.text : QStringLiteral("|");
    }
    return out;
}

} // namespace rvtest
