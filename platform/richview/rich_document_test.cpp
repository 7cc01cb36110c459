#include "platform/richview/rich_document.h"
#include "platform/richview/test_fixtures.h"

#include <gtest/gtest.h>

using namespace rvtest;

namespace {

QString texts(const RichDocument& doc)
{
    QString out;
    for (int i = 0; i < doc.itemCount(); ++i)
        out += doc.item(i).text + QLatin1Char(doc.item(i).intProperty(QStringLiteral("n")) == i ? '.' : '!');
    return out;
}

RichItem numbered(const QString& s)
{
    RichItem item = text(s);
    item.setIntProperty(QStringLiteral("n"), 0);
    return item;
}

void renumber(RichDocument& doc)
{
    for (int i = 0; i < doc.itemCount(); ++i)
        doc.item(i).setIntProperty(QStringLiteral("n"), i);
}

TEST(RichDocumentTest, EditsAnywhereKeepEveryItemWhole)
{
    // Edits at the front, the back and in between, with a full buffer among them: items keep
    // their texts and properties wherever the gap has to go.
    RichDocument doc;
    for (int i = 0; i < 16; ++i)
        doc.append(numbered(QString::number(i)));
    renumber(doc);
    std::vector<RichItem> front;
    front.push_back(numbered(QStringLiteral("a")));
    doc.insert(0, std::move(front));
    doc.remove(10, 2);
    std::vector<RichItem> middle;
    middle.push_back(numbered(QStringLiteral("b")));
    middle.push_back(numbered(QStringLiteral("c")));
    doc.insert(5, std::move(middle));
    std::vector<RichItem> taken = doc.take(1, 2);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].text, QStringLiteral("0"));
    EXPECT_EQ(taken[1].intProperty(QStringLiteral("n")), 1);
    renumber(doc);
    EXPECT_EQ(texts(doc), QStringLiteral("a.2.3.b.c.4.5.6.7.8.11.12.13.14.15."));

    // A document filled in one go has no gap: the next edit must not lose what it moves.
    std::vector<RichItem> items;
    for (int i = 0; i < 5; ++i)
        items.push_back(numbered(QString::number(i)));
    RichDocument packed;
    packed.insert(0, std::move(items));
    renumber(packed);
    std::vector<RichItem> all = packed.take(0, 5);
    EXPECT_EQ(all[4].intProperty(QStringLiteral("n")), 4);
    packed.insert(0, std::move(all));
    packed.remove(0, 1);
    renumber(packed);
    EXPECT_EQ(texts(packed), QStringLiteral("1.2.3.4."));
}

TEST(RichDocumentTest, PlainTextJoinsParagraphsTabsAndCells)
{
    RichItem tab;
    tab.styleNo = rvsTab;
    tab.paragraphStart = false;
    RichItem broken = text("neue Zeile", 0, false);
    broken.lineBreak = true;
    const RichDocument doc = document(text("a"), std::move(tab), text("b", 0, false), std::move(broken),
                                      picture(), table(2, 2));
    EXPECT_EQ(doc.plainText(), QStringLiteral("a\tb\nneue Zeile\nr0c0\tr0c1\nr1c0\tr1c1"));
}

} // namespace

namespace {

TEST(RichDocumentTest, TakingAllItemsKeepsTheirOrderWhereverTheGapStands)
{
    // The gap at the end, in the middle (after an insert there) and at the front (after a
    // removal there): every item comes out once, in order, and the document is left empty.
    for (const int editAt : {-1, 3, 0}) {
        RichDocument doc;
        doc.setDocProperties({QStringLiteral("title=T")});
        for (int i = 0; i < 8; ++i)
            doc.append(text(QString::number(i)));
        if (editAt > 0) {
            std::vector<RichItem> middle;
            middle.push_back(text(QStringLiteral("m")));
            doc.insert(editAt, std::move(middle));
        } else if (editAt == 0) {
            doc.remove(0, 2);
        }
        QStringList expected;
        for (int i = 0; i < doc.itemCount(); ++i)
            expected.append(doc.item(i).text);
        const std::vector<RichItem> taken = doc.takeAll();
        QStringList got;
        for (const RichItem& item : taken)
            got.append(item.text);
        EXPECT_EQ(got, expected) << editAt;
        EXPECT_EQ(doc.itemCount(), 0);
        EXPECT_EQ(doc.docProperties(), QStringList{QStringLiteral("title=T")});
        doc.append(text(QStringLiteral("neu")));
        ASSERT_EQ(doc.itemCount(), 1);
        EXPECT_EQ(doc.item(0).text, QStringLiteral("neu"));
    }
}

} // namespace
