/*
 * Drives the Open button of TForm1 with scripted dialog answers and checks the offered file types,
 * a cancelled dialog, a failed load and a name typed without extension. The converters come from a
 * fixed source behind a ConversionList, so the results do not depend on what the machine has
 * installed. Each test queues its answer in openAnswers, clicks WordBtn and then reads the log,
 * the dialog or the converter's record.
 */
#include "app/tform1.h"
#include "platform/richedit/conversion_list.h"
#include "platform/richedit/rich_edit.h"
#include "platform/richview/widget/rich_view_edit.h"
#include "platform/ui/scripted_ui.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// A converter that notes the files it is asked for and makes a one-line RTF of their name.
class RecordingConverter : public TextConverter {
public:
    // Mutable because importAsRtf is const in the interface but has to note its calls.
    mutable QStringList asked;
    bool acceptsFile(const QString&) const override { return true; }
    QByteArray importAsRtf(const QString& fileName) const override
    {
        asked.append(fileName);
        // The text is the same for every file, so only asked tells which file was requested.
        return "{\\rtf1\\ansi converted\\par}";
    }
    void exportFromRtf(const QByteArray&, const QString&) const override {}
};

struct Machine {
    QList<TextConverterEntry> imports;
    QList<TextConverterEntry> exports;
};

// An empty extension string registers nothing on its side, so converters({}, {}) yields a source
// without entries. Import and export share one converter object; a caller that passes its own can
// read asked afterwards.
std::shared_ptr<FixedTextConverterSource> converters(const QString& importExtensions, const QString& exportExtensions,
                                                     std::shared_ptr<RecordingConverter> converter = {})
{
    if (!converter)
        converter = std::make_shared<RecordingConverter>();
    auto source = std::make_shared<FixedTextConverterSource>();
    if (!importExtensions.isEmpty())
        source->importConverters.append({importExtensions, QStringLiteral("Word"), QStringLiteral("word.cnv"), converter});
    if (!exportExtensions.isEmpty())
        source->exportConverters.append({exportExtensions, QStringLiteral("Word"), QStringLiteral("word.cnv"), converter});
    return source;
}

const QString kRtfOnly = QStringLiteral("Rich Text Format (*.rtf)|*.rtf|");
const QString kRtfAndWord = QStringLiteral("Rich Text Format (*.rtf)|*.rtf|Word Dokument (*.doc)|*.doc;*.docx|");

TEST(OpenDocument, DialogOffersWordOnlyWhenAConverterCanWriteDoc)
{
    // Only the export side decides. The extensions are matched as by a case-sensitive search for
    // "doc": "docx" contains it and adds the Word entry, "DOC" and "wpd wri" do not.
    const struct {
        const char* machine;
        QString importExtensions;
        QString exportExtensions;
        QString filter;
        QString defaultExt;
        // Counted from 1: in kRtfAndWord the RTF entry is 1 and the Word entry 2.
        int filterIndex;
    } cases[] = {
        {"no converter", {}, {}, kRtfOnly, QStringLiteral("rtf"), 1},
        {"Word export converter", QStringLiteral("doc"), QStringLiteral("doc"), kRtfAndWord, QStringLiteral("doc"), 2},
        {"Word import converter only", QStringLiteral("doc"), {}, kRtfOnly, QStringLiteral("rtf"), 1},
        {"docx passes the *.doc test", {}, QStringLiteral("docx"), kRtfAndWord, QStringLiteral("doc"), 2},
        {"DOC in capitals registers nothing", {}, QStringLiteral("DOC"), kRtfOnly, QStringLiteral("rtf"), 1},
        {"a converter without doc", {}, QStringLiteral("wpd wri"), kRtfOnly, QStringLiteral("rtf"), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.machine);
        ConversionList list(converters(c.importExtensions, c.exportExtensions));
        ScriptedUi ui;
        SystemClock clock;
        // The filter and default extension are already checked before the first click, so they are
        // set during construction and each case needs its own list and form.
        TForm1 form(ui, clock, nullptr, &list);
        EXPECT_EQ(form.OpenDialog.filter, c.filter);
        EXPECT_EQ(form.OpenDialog.defaultExt, c.defaultExt);
        // Every opening preselects the entry of the default extension and starts without a name.
        for (int opening = 0; opening < 2; ++opening) {
            // Neither value is expected by a case, so a click that left them standing would fail
            // the checks below.
            form.OpenDialog.filterIndex = 7;
            form.OpenDialog.fileName = QStringLiteral("alt.rtf");
            // No value means the dialog is cancelled, so nothing is loaded and the second opening
            // meets the same form.
            ui.openAnswers.push_back(std::nullopt);
            form.WordBtn->click();
            EXPECT_EQ(ui.lastOpenDialog.filterIndex, c.filterIndex);
            EXPECT_TRUE(ui.lastOpenDialog.fileName.isEmpty());
            EXPECT_EQ(ui.lastOpenDialog.filter, c.filter);
        }
    }
}

// A window without converters whose source editor and RE hold earlier work when Open is clicked.
class OpenOverEarlierWork : public ::testing::Test {
protected:
    void SetUp() override
    {
        form.Editor->setPlainText(QStringLiteral("bisher"));
        form.RE->insertText(QStringLiteral("aufbereitet"));
        // Drops whatever construction and filling have logged, so the tests can compare the log
        // from its first entry.
        ui.log.clear();
    }

    // Members are built in this order and destroyed in reverse; form is given the other three and
    // therefore has to stay last.
    ConversionList list{converters({}, {})};
    ScriptedUi ui;
    SystemClock clock;
    TForm1 form{ui, clock, nullptr, &list};
};

TEST_F(OpenOverEarlierWork, CancellingTheDialogChangesNothing)
{
    ui.openAnswers.push_back(std::nullopt);
    form.WordBtn->click();
    // The whole log is compared: with no "busy" after the dialog, cancelling ends the click before
    // any loading starts.
    EXPECT_EQ(ui.log, QStringList{QStringLiteral("open: ") + kRtfOnly});
    EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("bisher"));
    EXPECT_EQ(form.RE->document().plainText(), QStringLiteral("aufbereitet"));
}

TEST_F(OpenOverEarlierWork, AFailedLoadIsShownAndStillEmptiesTheWorkingDocument)
{
    const QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("fehlt.rtf"));
    ui.openAnswers.push_back(missing);
    form.WordBtn->click();
    // The entries are open, busy, default, error: the normal cursor is back before the error is
    // shown.
    ASSERT_EQ(ui.log.size(), 4) << ui.log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(ui.log[1], QStringLiteral("busy"));
    EXPECT_EQ(ui.log[2], QStringLiteral("default"));
    EXPECT_TRUE(ui.log[3].startsWith(QStringLiteral("error: Die Datei"))) << ui.log[3].toStdString();
    EXPECT_TRUE(ui.log[3].contains(QStringLiteral("fehlt.rtf")));
    EXPECT_FALSE(ui.busy());
    EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("bisher"));
    // RE loses its content although the load fails, while the source editor above keeps "bisher".
    EXPECT_EQ(form.RE->itemCount(), 0);
    EXPECT_FALSE(form.RE->modified());
}

TEST(OpenDocument, ANameTypedWithoutExtensionGetsTheDefaultOne)
{
    const QTemporaryDir dir;
    auto converter = std::make_shared<RecordingConverter>();
    // Registered for export as well, because that is what makes doc the default extension.
    ConversionList list(converters(QStringLiteral("doc"), QStringLiteral("doc"), converter));
    ScriptedUi ui;
    SystemClock clock;
    TForm1 form(ui, clock, nullptr, &list);
    QFile file(dir.filePath(QStringLiteral("bericht.doc")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\xD0\xCF\x11\xE0");
    file.close();
    ui.openAnswers.push_back(dir.filePath(QStringLiteral("bericht")));
    form.WordBtn->click();
    // The comparison covers the full list, so the converter must be asked exactly once, and with
    // the completed name.
    EXPECT_EQ(converter->asked, QStringList{dir.filePath(QStringLiteral("bericht.doc"))});
}

} // namespace
