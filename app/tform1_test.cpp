/*
 * Checks the main window's components, its resize rule, the start sequence and the style sheets of
 * both forms. Tests that look at the windows alone construct a form and never run FormShow, so
 * they need no folder. Tests on StartFolder call enter() first, because the start judges the
 * current folder, and then either call FormShow themselves or go through
 * Application::showMainWindow. The latter also decides whether the window appears and turns an
 * exception from the start into an error message.
 */
#include "app/application.h"
#include "app/tform1.h"
#include "app/tform2.h"
#include "app/tool_bar_images.h"
#include "app/working_folders.h"
#include "platform/richview/rv_style.h"
#include "platform/richview/widget/rich_view_edit.h"
#include "platform/ui/panel.h"
#include "platform/ui/platform_error.h"
#include "platform/ui/scripted_ui.h"
#include "platform/ui/tool_bar.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QTemporaryDir>
#include "platform/richedit/rich_edit.h"
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Gives the same moment at each call, so the expected start time can be written down as a value.
class FixedClock : public Clock {
public:
    explicit FixedClock(QDateTime moment) : m_moment(std::move(moment)) {}
    QDateTime now() const override { return m_moment; }

private:
    QDateTime m_moment;
};

// Set on the form before FormShow, so that the start time's way through date text does not depend
// on the machine's regional settings.
const DateTimeFormats kGerman{QStringLiteral("dd.MM.yyyy"), QStringLiteral("HH:mm:ss")};

// A scratch folder tree the test runs in, with the current folder restored afterwards.
class StartFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_previous = QDir::currentPath();
    }
    void TearDown() override { QDir::setCurrent(m_previous); }

    // Makes the folder below the scratch root and makes it current.
    QString enter(const QString& relative)
    {
        const QString path = m_root.path() + QLatin1Char('/') + relative;
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function
        // returning QString cannot do.
        EXPECT_TRUE(QDir().mkpath(path));
        EXPECT_TRUE(QDir::setCurrent(path));
        // Returns the root with a trailing separator, ready for appending. Links in the temporary
        // path are resolved, because the current folder may be reported in its resolved form and
        // the comparison would then fail.
        return QDir::toNativeSeparators(QDir(m_root.path()).canonicalPath()) + QDir::separator();
    }

    // Every entry below the root with its size and modification time.
    QStringList snapshot() const
    {
        // Two snapshots are equal only if nothing was added, removed, resized or rewritten. Hidden
        // entries are included, and the time stamp in milliseconds catches a rewrite that keeps
        // the size.
        QStringList entries;
        QDirIterator it(m_root.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            entries.append(info.filePath() + QLatin1Char(' ') + QString::number(info.size()) + QLatin1Char(' ')
                           + info.lastModified().toString(Qt::ISODateWithMs));
        }
        // The iterator promises no order, so the list is sorted to make two snapshots comparable.
        entries.sort();
        return entries;
    }

    QTemporaryDir m_root;
    QString m_previous;
    ScriptedUi m_ui;
    // The 750 milliseconds matter: rounding would give second 31, cutting gives 30.
    FixedClock m_clock{QDateTime(QDate(2026, 12, 18), QTime(10, 15, 30, 750))};
};

TEST(MainWindow, HasItsComponentsWithTheirSettings)
{
    ScriptedUi ui;
    SystemClock clock;
    TForm1 form(ui, clock);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Lehrpult Importdatei aus Textdokument erstellen (.doc, .rtf)"));
    EXPECT_EQ(form.pos(), QPoint(192, 114));
    EXPECT_EQ(form.size(), QSize(539, 358));
    EXPECT_EQ(form.font().pixelSize(), 11);

    // The tool bar, left to right.
    const struct {
        QWidget* item;
        const char* name;
        int width;
    } items[] = {
        {form.ToolButton8, "ToolButton8", 4}, {form.WordBtn, "WordBtn", 25}, {form.RunBtn, "RunBtn", 25},
        {form.ToolButton1, "ToolButton1", 8}, {form.ExportBtn, "ExportBtn", 25}, {form.ToolButton6, "ToolButton6", 16},
        {form.HlpBtn, "HlpBtn", 25},          {form.Label1, "Label1", 51},      {form.EUser, "EUser", 121},
        {form.Label2, "Label2", 24},          {form.EFach, "EFach", 121},
    };
    // Each item must begin where the one before ends: 4 puts WordBtn at 4, RunBtn at 29,
    // ToolButton1 at 54 and ExportBtn at 62. A gap or a changed order shows up at the first item
    // concerned.
    int left = 0;
    for (const auto& item : items) {
        SCOPED_TRACE(item.name);
        ASSERT_NE(item.item, nullptr);
        EXPECT_EQ(item.item->objectName(), QLatin1String(item.name));
        EXPECT_EQ(item.item->parentWidget(), form.ToolBar1);
        EXPECT_EQ(item.item->width(), item.width);
        EXPECT_EQ(item.item->x(), left);
        left += item.width;
    }
    EXPECT_EQ(form.ToolBar1->geometry(), QRect(0, 0, 539, 29));

    // The status tip holds the bare hint, and the tool tip adds the key with its German names in
    // brackets. The key itself is written in the portable form that QKeySequence parses.
    const struct {
        QToolButton* button;
        int image;
        const char* hint;
        const char* key;
        const char* toolTip;
    } buttons[] = {
        {form.WordBtn, 0, "Dokument öffnen (.doc, .rtf)m", "Ctrl+O", "Dokument öffnen (.doc, .rtf)m (Strg+O)"},
        {form.RunBtn, 1, "Daten prüfen und aufbereiten", "Ctrl+Shift+V", "Daten prüfen und aufbereiten (Strg+Umschalt+V)"},
        {form.ExportBtn, 4, "Exportdatei erstellen", "Ctrl+E", "Exportdatei erstellen (Strg+E)"},
        {form.HlpBtn, 5, "Hilfe", "F1", "Hilfe (F1)"},
    };
    // Asserted because the loop below reads the list by index.
    ASSERT_EQ(form.ImageList1.size(), kToolBarImageCount);
    for (const auto& button : buttons) {
        SCOPED_TRACE(button.hint);
        EXPECT_EQ(button.button->statusTip(), QString::fromUtf8(button.hint));
        EXPECT_EQ(button.button->toolTip(), QString::fromUtf8(button.toolTip));
        EXPECT_EQ(button.button->shortcut(), QKeySequence(QString::fromUtf8(button.key)));
        EXPECT_TRUE(button.button->text().isEmpty());
        // Copies of an icon share the cache key, so this shows that the button uses the entry of
        // the list and not an icon that looks similar.
        EXPECT_EQ(button.button->icon().cacheKey(), form.ImageList1.at(button.image).cacheKey());
    }
    for (const QIcon& image : form.ImageList1) {
        const QImage pixels = image.pixmap(16, 16).toImage();
        EXPECT_EQ(pixels.size(), QSize(16, 16));
        // The pixel in the middle is compared with the lower left corner, taken as background;
        // equal colours would mean an empty image.
        EXPECT_NE(pixels.pixel(8, 8), pixels.pixel(0, 15)) << "an image has no motif in its middle";
    }

    EXPECT_EQ(form.Label1->text(), QStringLiteral(" Benutzer  "));
    EXPECT_EQ(form.Label2->text(), QStringLiteral("Fach"));
    EXPECT_TRUE(form.EUser->text().isEmpty());
    EXPECT_TRUE(form.EFach->text().isEmpty());
    // Compared with a fresh QLineEdit, so the field must set no length limit of its own.
    EXPECT_EQ(form.EUser->maxLength(), QLineEdit().maxLength());

    EXPECT_EQ(form.Panel1->caption(), QStringLiteral("Daten für Lehrpult"));
    EXPECT_EQ(form.Edit1->parentWidget(), form.Panel1);
    EXPECT_EQ(form.Edit1->geometry(), QRect(5, 1, 8, 21));
    EXPECT_FALSE(form.Edit1->hasFrame());
    EXPECT_EQ(form.RE->objectName(), QStringLiteral("RE"));
    // The qualified call reaches the sheet of the rich view; style() alone is also a QWidget
    // function, which returns the QStyle.
    EXPECT_EQ(&form.RE->RichViewEditor::style(), form.RS);

    // Top to bottom at the design size: tool bar, Editor 154, Panel1 18, RE the remaining 157.
    EXPECT_EQ(form.Editor->geometry(), QRect(0, 29, 539, 154));
    // Panel1 begins at 29 + 154 = 183 and RE at 183 + 18 = 201, which leaves 358 - 201 = 157 for
    // RE.
    EXPECT_EQ(form.Panel1->geometry(), QRect(0, 183, 539, 18));
    EXPECT_EQ(form.RE->geometry(), QRect(0, 201, 539, 157));
}

TEST(MainWindow, ResizeRuleHalvesTheClientHeightLessTwentyFiveCutTowardZero)
{
    // The subtraction comes before the cut: 49 gives 24.5 - 25 = -0.5 and so 0, whereas halving in
    // whole numbers first would give 24 - 25 = -1. The rule itself does not stop at zero, as 48
    // with -1 and 0 with -25 show.
    const struct {
        int clientHeight;
        int editorHeight;
    } cases[] = {{358, 154}, {359, 154}, {360, 155}, {51, 0}, {49, 0}, {48, -1}, {0, -25}, {1000, 475}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clientHeight);
        EXPECT_EQ(TForm1::editorHeightFor(c.clientHeight), c.editorHeight);
    }
}

TEST(MainWindow, ResizingGivesTheEditorsTheirShares)
{
    ScriptedUi ui;
    SystemClock clock;
    TForm1 form(ui, clock);
    // At 600 Editor gets 275, Panel1 sits at 304 and RE at 322 with 600 - 47 - 275 = 278. At 48
    // the rule gives -1, so Editor gets 0 and RE the single pixel 48 - 47. The 47 is tool bar plus
    // panel, 29 + 18.
    for (const int height : {600, 48}) {
        SCOPED_TRACE(height);
        const QSize old = form.size();
        form.resize(539, height);
        // A widget that is not shown gets no resize event from resize() itself, so the test sends
        // one.
        QResizeEvent event(form.size(), old);
        QCoreApplication::sendEvent(&form, &event);
        EXPECT_EQ(form.editorHeight(), TForm1::editorHeightFor(height));
        // editorHeight() keeps the negative result of the rule; only the height given to the
        // widget is raised to 0.
        const int editor = std::max(0, form.editorHeight());
        EXPECT_EQ(form.Editor->height(), editor);
        EXPECT_EQ(form.Panel1->y(), 29 + editor);
        EXPECT_EQ(form.RE->y(), 29 + editor + 18);
        EXPECT_EQ(form.RE->height(), std::max(0, height - 47 - editor));
    }
}

TEST_F(StartFolder, InsideWordImportFixesTheWorkingFolders)
{
    // Starts one level below word_import: the base folder must still be the one above word_import
    // and not the one above "texte".
    const QString root = enter(QStringLiteral("Lehrpult/word_import/texte"));
    TForm1 form(m_ui, m_clock);
    form.dateTimeFormats = kGerman;
    form.FormShow();
    const QChar sep = QDir::separator();
    EXPECT_EQ(form.baseFolder(), root + QStringLiteral("Lehrpult") + sep);
    EXPECT_EQ(form.dataFolder(), root + QStringLiteral("Lehrpult") + sep + QStringLiteral("data") + sep);
    EXPECT_EQ(form.workFileName(), QStringLiteral("work.qdx"));
    EXPECT_FALSE(form.terminateRequested());
    // This tree has no template, so other messages may appear. Only the one about the folder must
    // be absent.
    EXPECT_FALSE(m_ui.log.contains(QStringLiteral("message: ") + invalidFolderMessage()));
}

TEST_F(StartFolder, StartTimeIsCutToWholeSecondsThroughTheDateText)
{
    enter(QStringLiteral("Lehrpult/word_import"));
    // 10:15:30.750 must become 10:15:30 and not 31, and 23:59:59.999 must stay on 31 December
    // instead of moving into the new year. Midnight has no time part at all and must come through
    // the text as well.
    const struct {
        QDateTime now;
        QDateTime expected;
    } cases[] = {
        {QDateTime(QDate(2026, 12, 18), QTime(10, 15, 30, 750)), QDateTime(QDate(2026, 12, 18), QTime(10, 15, 30))},
        {QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 999)), QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59))},
        {QDateTime(QDate(2027, 1, 1), QTime(0, 0)), QDateTime(QDate(2027, 1, 1), QTime(0, 0))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.now.toString(Qt::ISODateWithMs).toStdString());
        FixedClock clock(c.now);
        TForm1 form(m_ui, clock);
        form.dateTimeFormats = kGerman;
        form.FormShow();
        // The tolerance of 1e-9 days is about 0.09 milliseconds: enough for the rounding of a
        // double, far too little for leftover milliseconds.
        EXPECT_NEAR(form.startTime(), toTDateTime(c.expected), 1e-9);
    }
}

TEST_F(StartFolder, OutsideWordImportShowsTheMessageAndEndsWithoutTouchingAFile)
{
    // Three near misses: the folder above, a hyphen in place of the underscore, and a name that
    // merely ends in word_import. The whole folder name has to match.
    for (const char* folder : {"Lehrpult", "Lehrpult/word-import", "Lehrpult/myword_import"}) {
        SCOPED_TRACE(folder);
        enter(QString::fromUtf8(folder));
        // A complete installation beside it must stay untouched.
        QDir().mkpath(m_root.path() + QStringLiteral("/Lehrpult/data/system"));
        // Taken after the installation folders were made, so a later difference can come only from
        // the program.
        const QStringList before = snapshot();
        // A new ui for each folder, so the log holds the entries of this start alone.
        ScriptedUi ui;
        {
            // The inner block destroys the application before the second snapshot, so closing it
            // must not write a file either.
            Application application(ui, m_clock);
            application.form1().dateTimeFormats = kGerman;
            EXPECT_FALSE(application.showMainWindow());
            EXPECT_TRUE(application.form1().terminateRequested());
            EXPECT_FALSE(application.form1().isVisible());
            // The folders stay empty, so no later step has a path to work on.
            EXPECT_TRUE(application.form1().baseFolder().isEmpty());
            EXPECT_TRUE(application.form1().dataFolder().isEmpty());
        }
        EXPECT_EQ(ui.log, QStringList({QStringLiteral("message: ") + invalidFolderMessage()}));
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(StartFolder, StartCreatesForm1FirstAndNeverShowsForm2)
{
    enter(QStringLiteral("Lehrpult/word_import"));
    Application application(m_ui, m_clock);
    EXPECT_EQ(Application::title(), QStringLiteral("Lehrpult Importdatei aus Textdokument erstellen"));
    // The global pointers must lead to the forms the application owns; other code reaches the
    // forms through them.
    EXPECT_EQ(Form1, &application.form1());
    EXPECT_EQ(Form2, &application.form2());
    EXPECT_TRUE(application.showMainWindow());
    EXPECT_TRUE(Form1->isVisible());
    EXPECT_FALSE(Form2->isVisible());
    // Nothing makes it visible, not even a direct request.
    Form2->show();
    // Both ways of showing and raise() are tried, because the form must stay hidden whoever asks.
    // Its editors are checked too, as a child is visible only if its window is.
    Form2->setVisible(true);
    Form2->raise();
    EXPECT_FALSE(Form2->isVisible());
    EXPECT_FALSE(Form2->REL->isVisible());
    EXPECT_FALSE(Form2->RER->isVisible());
    // FormShow runs once: showing the window again repeats nothing.
    const TDateTime start = Form1->startTime();
    Form1->hide();
    Form1->show();
    EXPECT_EQ(Form1->startTime(), start);
}

TEST_F(StartFolder, AnErrorInFormShowIsShownAndTheWindowStillOpens)
{
    enter(QStringLiteral("Lehrpult/word_import"));
    // The start time step fails, before the folders are fixed.
    class BrokenClock : public Clock {
    public:
        // The exception leaves FormShow at the point where it reads the time.
        QDateTime now() const override { throw PlatformError(QStringLiteral("Uhr nicht lesbar")); }
    } clock;
    Application application(m_ui, clock);
    // Unlike a wrong folder, an error in the start does not end the program: the result is still
    // true and the window opens.
    EXPECT_TRUE(application.showMainWindow());
    EXPECT_TRUE(application.form1().isVisible());
    EXPECT_EQ(m_ui.log, QStringList({QStringLiteral("error: Uhr nicht lesbar")}));
    // The remaining steps did not run.
    EXPECT_TRUE(application.form1().baseFolder().isEmpty());
}

TEST(MainWindow, StyleSheetStartsWithSixTextAndTwoParagraphStyles)
{
    ScriptedUi ui;
    SystemClock clock;
    TForm1 form(ui, clock);
    const struct {
        const char* name;
        bool bold, italic, jump;
        QColor color;
    } texts[] = {
        {"Normal text", false, false, false, Qt::black}, {"Heading", true, false, false, QColor(0, 0, 255)},
        {"Subheading", true, false, false, QColor(0, 0, 128)}, {"Keywords", false, true, false, QColor(128, 0, 0)},
        {"Jump 1", false, false, true, QColor(0, 128, 0)},  {"Jump 2", false, false, true, QColor(0, 128, 0)},
    };
    // Exactly six entries are asserted before the loop reads both lists with the same index.
    ASSERT_EQ(form.RS->textStyles.size(), 6);
    for (int i = 0; i < 6; ++i) {
        const TextStyle& style = form.RS->textStyles.at(i);
        SCOPED_TRACE(texts[i].name);
        EXPECT_EQ(style.name, QLatin1String(texts[i].name));
        EXPECT_EQ(style.fontName, QStringLiteral("Arial"));
        EXPECT_EQ(style.size, 10.0);
        EXPECT_EQ(style.bold, texts[i].bold);
        EXPECT_EQ(style.italic, texts[i].italic);
        EXPECT_EQ(style.jump, texts[i].jump);
        // Underlining has no column of its own: in this sheet the jump styles are underlined and
        // the others are not.
        EXPECT_EQ(style.underline, texts[i].jump ? RVUnderline::Single : RVUnderline::None);
        EXPECT_EQ(style.color, texts[i].color);
    }
    ASSERT_EQ(form.RS->paraStyles.size(), 2);
    EXPECT_EQ(form.RS->paraStyles.at(0).name, QStringLiteral("Paragraph Style"));
    EXPECT_EQ(form.RS->paraStyles.at(0).alignment, RVAlignment::Left);
    EXPECT_EQ(form.RS->paraStyles.at(1).name, QStringLiteral("Centered"));
    EXPECT_EQ(form.RS->paraStyles.at(1).alignment, RVAlignment::Center);
    // The sheet starts without list styles.
    EXPECT_TRUE(form.RS->listStyles.isEmpty());

    EXPECT_FALSE(form.RE->readOnly());
    EXPECT_EQ(form.RE->maxTextWidth(), 680);
    EXPECT_EQ(form.RE->rtfReadStyleMode(), RVReaderStyleMode::rvrsAddIfNeeded);
    EXPECT_EQ(form.RE->rvfOptions(), kDefaultRVFOptions);
}

TEST(TaskSolutionWindow, HasItsPanelsAndEditorsInPlace)
{
    TForm2 form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Aufgabe und Lösung "));
    EXPECT_EQ(form.pos(), QPoint(176, 164));
    EXPECT_EQ(form.Panel1->caption(), QStringLiteral("Aufgabe"));
    EXPECT_EQ(form.Panel2->caption(), QStringLiteral("Lösung"));
    // The form's real size is read, since the lower parts are placed from the bottom edge. With a
    // height of 400, RER would begin at 259, Panel2 at 238, and REL would fill 400 - 141 - 42 =
    // 217 from 21 down to 238.
    const int width = form.width();
    const int height = form.height();
    EXPECT_EQ(form.Panel1->geometry(), QRect(0, 0, width, 21));
    EXPECT_EQ(form.RER->geometry(), QRect(0, height - 141, width, 141));
    EXPECT_EQ(form.Panel2->geometry(), QRect(0, height - 141 - 21, width, 21));
    EXPECT_EQ(form.REL->geometry(), QRect(0, 21, width, height - 141 - 42));
    EXPECT_EQ(form.REL->objectName(), QStringLiteral("REL"));
    EXPECT_EQ(form.RER->objectName(), QStringLiteral("RER"));
    // Each editor has a sheet of its own, so styles added to one leave the other as it is.
    EXPECT_EQ(&form.REL->RichViewEditor::style(), form.RSL);
    EXPECT_EQ(&form.RER->RichViewEditor::style(), form.RSR);
    for (const RVStyle* sheet : {form.RSL, form.RSR}) {
        ASSERT_EQ(sheet->textStyles.size(), 1);
        EXPECT_EQ(sheet->textStyles.at(0).name, QStringLiteral("Normal text"));
        EXPECT_EQ(sheet->textStyles.at(0).fontName, QStringLiteral("Arial"));
        EXPECT_EQ(sheet->textStyles.at(0).size, 10.0);
        ASSERT_EQ(sheet->paraStyles.size(), 1);
        EXPECT_EQ(sheet->paraStyles.at(0).name, QStringLiteral("Paragraph Style"));
        EXPECT_TRUE(sheet->listStyles.isEmpty());
        EXPECT_EQ(sheet->invalidPicture().size(), QSize(32, 32));
    }
    // Both editors must be set up alike, with the same width limit and reading mode as RE in the
    // main window, so a text is treated the same in all three.
    for (const RichViewEdit* editor : {form.REL, form.RER}) {
        EXPECT_FALSE(editor->readOnly());
        EXPECT_EQ(editor->maxTextWidth(), 680);
        EXPECT_EQ(editor->rtfReadStyleMode(), RVReaderStyleMode::rvrsAddIfNeeded);
        EXPECT_EQ(editor->rvfOptions(), kDefaultRVFOptions);
    }
}

} // namespace
