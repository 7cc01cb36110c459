/*
 * Checks that what RvfWriter writes comes back through RvfReader unchanged, and that cut or
 * altered bytes end in a PlatformError. The round-trip, option, truncation and damage tests start
 * from sample(), a small document with several kinds of item; the others build their own tables or
 * texts. Some expectations are exact offsets and sizes, so a change to the writer's layout has to
 * be followed here. Writer and reader take their options separately, and the tests vary them
 * separately.
 */
#include "platform/richview/rvf_reader.h"
#include "platform/richview/rvf_writer.h"
#include "platform/richview/test_fixtures.h"
#include "platform/ui/platform_error.h"

#include <gtest/gtest.h>

using namespace rvtest;

namespace {

// The order of the items matters, as the tests address them by index: marker 0, link 1, picture 2,
// control 3, outer table 4. The options go to the writer alone.
QByteArray sample(RVFOptions options = kDefaultRVFOptions)
{
    // The reader creates controls by class name and throws for a name that is not registered, so
    // this has to come before a read.
    TestControl::registerClass();
    RVStyle style;
    TextStyle link;
    link.jump = true;
    link.underline = RVUnderline::Single;
    link.hoverColor = Qt::red;
    style.textStyles.append(link);
    ListStyle list;
    list.levels.append(ListLevel{});
    style.listStyles.append(list);
    RichItem marker;
    marker.styleNo = rvsListMarker;
    marker.listNo = 0;
    RichItem jump = text("Link", 1, false);
    jump.setJumpTarget(QStringLiteral("http://example.org"));
    RichItem outer = table(1, 1);
    // The inner table is appended behind what the fixture put in the cell, so it is item 1 there.
    // Only the outer table gets a background.
    outer.table->rows[0][0].document->append(table(2, 1));
    outer.table->rows[0][0].background = QColor(200, 30, 30);
    RichDocument doc = document(std::move(marker), std::move(jump), picture(), control(QStringLiteral("C")),
                                std::move(outer));
    doc.setDocProperties({QStringLiteral("title=T")});
    return RvfWriter::write(doc, style, options);
}

TEST(RvfReaderTest, ReadsBackWhatWasWritten)
{
    const QByteArray bytes = sample();
    const RvfContent content = RvfReader::read(bytes, kDefaultRVFOptions);
    const RichDocument& doc = content.document;
    ASSERT_EQ(doc.itemCount(), 5);
    EXPECT_EQ(doc.item(0).listNo, 0);
    EXPECT_EQ(doc.item(1).jumpTarget(), QStringLiteral("http://example.org"));
    EXPECT_EQ(content.style.textStyles.size(), 2);
    EXPECT_EQ(content.style.textStyles[1].hoverColor, QColor(Qt::red));
    EXPECT_EQ(content.style.listStyles.size(), 1);
    EXPECT_EQ(doc.item(2).picture()->size, QSize(40, 30));
    const auto* c = dynamic_cast<const TestControl*>(doc.item(3).control.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->caption, QStringLiteral("C"));
    EXPECT_EQ(doc.item(3).intProperties(), (std::vector<std::pair<QString, int>>{{"visible", 1}, {"vshift", 5}}));
    const RichDocument& cell = *doc.item(4).table->rows[0][0].document;
    ASSERT_EQ(cell.itemCount(), 2);
    EXPECT_EQ(cell.item(1).table->rows[1][0].document->item(0).text, QStringLiteral("r1c0"));
    EXPECT_EQ(doc.item(4).table->rows[0][0].background, QColor(200, 30, 30));
    EXPECT_FALSE(cell.item(1).table->rows[0][0].background.isValid());
    EXPECT_EQ(doc.docProperties(), QStringList{QStringLiteral("title=T")});
    // Written again, the bytes are the same.
    EXPECT_EQ(RvfWriter::write(doc, content.style, kDefaultRVFOptions), bytes);
    // Every kind of item and style is sized before it is written: the bytes come in a block of
    // exactly their size (the lesson table keeps thousands of them).
    for (const RVFOptions options : {kDefaultRVFOptions, RVFOptions(rvfoSaveBinary)}) {
        // The second option set saves no styles, properties or bodies, so the size is also checked
        // on the branches that leave them out.
        const QByteArray written = sample(options);
        EXPECT_EQ(written.capacity(), written.size()) << options;
    }
}

TEST(RvfReaderTest, OptionsLeaveOutWhatTheyName)
{
    const RVFOptions bare = rvfoSaveBinary;
    // Read with the default options, so whatever is missing was left out by the writer and not
    // skipped by the reader.
    const RvfContent content = RvfReader::read(sample(bare), kDefaultRVFOptions);
    EXPECT_EQ(content.contentFlags, 0u);
    EXPECT_TRUE(content.document.item(2).picture()->data.isEmpty());
    EXPECT_TRUE(content.document.docProperties().isEmpty());
    // The control is still created, because its class name is stored without a body; no property
    // follows that could set the caption.
    EXPECT_EQ(dynamic_cast<const TestControl*>(content.document.item(3).control.get())->caption, QString());
    // Stored document properties are read only when asked for.
    EXPECT_TRUE(RvfReader::read(sample(), rvfoSaveBinary).document.docProperties().isEmpty());
}

TEST(RvfReaderTest, EveryTruncationFailsWithAClearError)
{
    const QByteArray bytes = sample();
    // n stops one short of the full size, so even a cut inside the final end marker has to be
    // noticed.
    for (qsizetype n = 0; n < bytes.size(); ++n) {
        try {
            RvfReader::read(QByteArrayView(bytes.constData(), n), kDefaultRVFOptions);
            ADD_FAILURE() << "accepted " << n << " of " << bytes.size() << " bytes";
        } catch (const PlatformError& e) {
            EXPECT_FALSE(e.message().isEmpty());
        }
    }
}

TEST(RvfReaderTest, DamagedValuesAreRejected)
{
    const QByteArray good = sample();
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* message;
    };
    QByteArray hugeCount = good;
    // The header takes 12 bytes, the section tag 1 and the section length 4, so the count is at
    // offset 17. In little-endian order the bytes are 0x7fffffff, or 2147483647; the error names
    // offset 21, just behind them.
    hugeCount.replace(12 + 5, 4, QByteArray("\xff\xff\xff\x7f", 4)); // text style count
    QByteArray version = good;
    version[4] = 9;
    QByteArray unknownClass = good;
    // Class names are stored as UTF-16, hence the zeros and the explicit length of 10. Byte at + 2
    // is the second letter; replacing it in place keeps the lengths around it valid.
    const qsizetype at = unknownClass.indexOf(QByteArray("T\0T\0e\0s\0t\0", 10));
    unknownClass[at + 2] = 'X';
    // A sheet without text or paragraph styles leaves items without their style 0.
    auto withoutStyles = [](bool text, bool para) {
        RVStyle style;
        if (text)
            style.textStyles.clear();
        if (para)
            style.paraStyles.clear();
        return RvfWriter::write(RichDocument(), style, kDefaultRVFOptions);
    };
    // Messages are compared in full, offsets included. An empty text style section ends at 12 + 5
    // + 4 = 21. With the one default style, a record of 128 bytes, it ends at 149, and the tag,
    // length and count of the next section lead to 158. A longer default name or record moves that
    // number.
    const Case cases[] = {
        {"not our format", QByteArray("{\\rtf1}"), "Das Dokument ist kein RichView-Dokument"},
        {"no text styles", withoutStyles(true, false), "Das Dokument ist beschädigt: keine Textvorlagen bei Byte 21"},
        {"no paragraph styles", withoutStyles(false, true), "Das Dokument ist beschädigt: keine Absatzvorlagen bei Byte 158"},
        {"later version", version, "Das RichView-Dokument hat die unbekannte Version 9"},
        {"count beyond the data", hugeCount, "Das Dokument ist beschädigt: Anzahl 2147483647 größer als der Rest der Daten bei Byte 21"},
        {"unregistered class", unknownClass, "Klasse TXestControl nicht gefunden"},
    };
    for (const Case& c : cases) {
        try {
            RvfReader::read(c.bytes, kDefaultRVFOptions);
            ADD_FAILURE() << c.name;
        } catch (const PlatformError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message)) << c.name;
        }
    }
}

TEST(RvfReaderTest, AnEmptyListStyleSectionIsRead)
{
    // A fresh sheet has no list styles, yet the writer emits their section with a count of 0 when
    // paragraph styles are saved. An empty list must not be taken for damage.
    const RvfContent content = RvfReader::read(RvfWriter::write(document(text("a")), RVStyle(), kDefaultRVFOptions),
                                               kDefaultRVFOptions);
    EXPECT_TRUE(content.contentFlags & rvf::kHasListStyles);
    EXPECT_TRUE(content.style.listStyles.isEmpty());
    EXPECT_EQ(content.style.textStyles.size(), 1);
    EXPECT_EQ(content.document.item(0).text, QStringLiteral("a"));
}

TEST(RvfReaderTest, TableLooksAreAppendedOnlyToTablesThatHaveThem)
{
    // Cells are numbered row by row: 1 is row 0, column 1 and 2 is row 1, column 0. The alignment
    // goes to the last cell.
    auto written = [](std::vector<std::pair<int, QColor>> backgrounds, std::vector<int> heights = {},
                      RichCellAlignment last = RichCellAlignment::Top) {
        RichItem item = table(2, 2);
        for (const auto& [cell, color] : backgrounds)
            item.table->rows[std::size_t(cell / 2)][std::size_t(cell % 2)].background = color;
        item.table->rowHeights = std::move(heights);
        item.table->rows[1][1].verticalAlignment = last;
        return RvfWriter::write(document(text("a"), std::move(item)), RVStyle(), kDefaultRVFOptions);
    };
    const QByteArray plain = written({});
    // A block of one colour per cell, one height per row, one alignment per cell and the
    // indent, and nothing else: the table without keeps its bytes.
    const qsizetype looks = 4 + 4 * 5 + 2 * 4 + 4 * 1 + 4;
    const QByteArray shaded = written({{1, QColor(Qt::yellow)}, {2, QColor(10, 20, 30)}});
    // A single look brings the whole block, so the three cases grow by the same 4 + 20 + 8 + 4 + 4
    // = 40 bytes. The leading 4 is the block's length field.
    EXPECT_EQ(shaded.size(), plain.size() + looks);
    EXPECT_EQ(written({}, {0, 40}).size(), plain.size() + looks);
    EXPECT_EQ(written({}, {}, RichCellAlignment::Bottom).size(), plain.size() + looks);
    EXPECT_EQ(written({}, {0, 0}).size(), plain.size()); // heights of 0 are no look
    RichItem indented = table(2, 2);
    indented.table->leftIndent = 48;
    const RvfContent withIndent = RvfReader::read(RvfWriter::write(document(text("a"), std::move(indented)), RVStyle(), kDefaultRVFOptions),
                                                  kDefaultRVFOptions);
    EXPECT_EQ(withIndent.document.item(1).table->leftIndent, 48);

    const RvfContent content = RvfReader::read(written({{1, QColor(Qt::yellow)}, {2, QColor(10, 20, 30)}}, {0, 40},
                                                       RichCellAlignment::Center),
                                               kDefaultRVFOptions);
    const RichTable& read = *content.document.item(1).table;
    EXPECT_FALSE(read.rows[0][0].background.isValid());
    EXPECT_EQ(read.rows[0][1].background, QColor(Qt::yellow));
    EXPECT_EQ(read.rows[1][0].background, QColor(10, 20, 30));
    EXPECT_FALSE(read.rows[1][1].background.isValid());
    EXPECT_EQ(read.rowHeights, (std::vector<int>{0, 40}));
    EXPECT_EQ(read.rows[1][1].verticalAlignment, RichCellAlignment::Center);
    EXPECT_EQ(read.rows[0][0].verticalAlignment, RichCellAlignment::Top);
    const RvfContent old = RvfReader::read(plain, kDefaultRVFOptions);
    // Without a block the heights stay an empty list, not a list of zeros.
    EXPECT_TRUE(old.document.item(1).table->rowHeights.empty());
    for (const auto& row : old.document.item(1).table->rows)
        for (const RichTableCell& cell : row)
            EXPECT_FALSE(cell.background.isValid());
}

TEST(RvfReaderTest, DeepTableNestingIsRejected)
{
    RichItem inner = table(1, 1);
    // Wrapping the first table kMaxNesting + 2 times makes kMaxNesting + 3 levels. The writer has
    // no limit of its own, so the refusal has to come from the reader.
    for (int i = 0; i < rvf::kMaxNesting + 2; ++i) {
        RichItem outer = table(1, 1);
        outer.table->rows[0][0].document->append(std::move(inner));
        inner = std::move(outer);
    }
    const QByteArray bytes = RvfWriter::write(document(std::move(inner)), RVStyle(), kDefaultRVFOptions);
    EXPECT_THROW(RvfReader::read(bytes, kDefaultRVFOptions), PlatformError);
}

} // namespace
