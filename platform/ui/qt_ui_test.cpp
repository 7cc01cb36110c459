/*
 * Runs the real Qt dialogs and checks what they show and what they hand back. Since such a call
 * blocks until its dialog closes, a test first arms whenModal, then makes the call; the callback
 * runs inside the dialog's own event loop, copies what it sees into local variables and closes the
 * dialog. The comparisons mostly follow once the call has returned. The tests need a QApplication,
 * and they share its cursor, its active window and the current folder, so they leave these as they
 * found them. The last test checks runGuarded against a ScriptedUi and opens no dialog.
 */
#include "platform/ui/qt_ui.h"

#include "platform/ui/default_error_handling.h"
#include "platform/ui/scripted_ui.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

// Runs check on the modal window as soon as it is up; check closes it.
void whenModal(std::function<void(QWidget*)> check)
{
    // The timer has no parent and deletes itself after its one hit. If no modal window comes up it
    // keeps polling and would take the next test's dialog, so each call must be followed by one
    // that opens a dialog.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, check] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before check runs, because check may process events itself (listedNames
            // does) and a further timeout would then enter it a second time.
            timer->stop();
            // The timer cannot be deleted directly here: it owns the connection whose lambda is
            // still running.
            timer->deleteLater();
            check(modal);
        }
    });
    timer->start(5);
}

QStringList buttonTexts(QMessageBox* box)
{
    QStringList texts;
    // The texts keep their shortcut marks, so the button Ja is found as "&Ja".
    for (QAbstractButton* button : box->buttons())
        texts.append(button->text());
    return texts;
}

// The filter texts a file dialog shows in its file type box.
QStringList comboTexts(QWidget* dialog)
{
    QStringList texts;
    // The box is found by the object name it has in Qt's own file dialog; in a dialog without it
    // the list stays empty.
    if (auto* box = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
        for (int i = 0; i < box->count(); ++i)
            texts.append(box->itemText(i));
    }
    return texts;
}

// The names the dialog's file list shows, once it has read its folder (or after a while).
QStringList listedNames(QFileDialog* dialog, qsizetype expected)
{
    auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
    if (!view)
        return {};
    QStringList names;
    QElapsedTimer clock;
    clock.start();
    // The file system model reads the folder in the background and delivers its rows through
    // events, so the loop must process them. After five seconds it gives up and returns what is
    // there, which lets the comparison fail instead of hanging the test.
    while (clock.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Each pass reads the list afresh; without this, names from the pass before would be
        // counted twice.
        names.clear();
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < view->model()->rowCount(root); ++row)
            names.append(view->model()->index(row, 0, root).data().toString());
        if (names.size() >= expected)
            break;
    }
    // Sorted so that the comparison does not depend on the order in the view.
    names.sort();
    return names;
}

TEST(QtUi, FilterPairsBecomeNameFilters)
{
    // A closing '|' leaves an empty last part that has no partner and yields no filter:
    // "Texte|*.txt;*.text|" splits into three parts but gives one entry. A pair without a
    // description shows its patterns instead, and an empty filter gives an empty list.
    const struct {
        const char* filter;
        QStringList expected;
    } cases[] = {
        {"Rich Text Format (*.rtf)|*.rtf|", {QStringLiteral("Rich Text Format (*.rtf) (*.rtf)")}},
        {"Rich Text Format (*.rtf)|*.rtf|Word Dokument (*.doc)|*.doc;*.docx|",
         {QStringLiteral("Rich Text Format (*.rtf) (*.rtf)"), QStringLiteral("Word Dokument (*.doc) (*.doc *.docx)")}},
        {"Lehrpult Import *.xml|*.xml", {QStringLiteral("Lehrpult Import *.xml (*.xml)")}},
        {"Texte|*.txt;*.text|", {QStringLiteral("Texte (*.txt *.text)")}},
        {"|*.txt|", {QStringLiteral("*.txt (*.txt)")}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(QtUi::nameFilters(QString::fromUtf8(c.filter)), c.expected);
    }
}

TEST(QtUi, MessageBoxShowsTheTitleAndOneLinePerCarriageReturn)
{
    QString caption, text;
    QStringList buttons;
    whenModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        text = box->text();
        buttons = buttonTexts(box);
        box->accept();
    });
    QtUi ui(QStringLiteral("Lehrpult Importdatei aus Textdokument erstellen"));
    // The single '\r' must arrive as one '\n', and "<2>" must come through unchanged.
    ui.showMessage(QStringLiteral("Zeile 1\rZeile <2>"));
    EXPECT_EQ(caption, QStringLiteral("Lehrpult Importdatei aus Textdokument erstellen"));
    EXPECT_EQ(text, QStringLiteral("Zeile 1\nZeile <2>"));
    EXPECT_EQ(buttons, QStringList({QStringLiteral("OK")}));
}

TEST(QtUi, ConfirmationAsksJaOrNeinUnderBestaetigung)
{
    QtUi ui(QStringLiteral("Titel"));
    for (const bool clickYes : {true, false}) {
        QString caption;
        QStringList buttons;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        whenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            caption = box->windowTitle();
            icon = box->icon();
            buttons = buttonTexts(box);
            // The button itself is clicked, since confirm() compares clickedButton() with its Ja
            // button; closing the box by accept() would not name a button.
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == (clickYes ? QStringLiteral("&Ja") : QStringLiteral("&Nein")))
                    button->click();
            }
        });
        EXPECT_EQ(ui.confirm(QStringLiteral("Export erstellen?")), clickYes);
        EXPECT_EQ(caption, QStringLiteral("Bestätigung"));
        EXPECT_EQ(icon, QMessageBox::Question);
        EXPECT_TRUE(buttons.contains(QStringLiteral("&Ja")) && buttons.contains(QStringLiteral("&Nein")));
        // The count makes sure that no standard button such as OK stands beside the two.
        EXPECT_EQ(buttons.size(), 2);
    }
}

TEST(QtUi, SaveDialogTakesItsSettingsAndAppendsTheDefaultExtension)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QString title, directory;
    QStringList filters, shownFilters;
    whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        directory = dialog->directory().absolutePath();
        filters = dialog->nameFilters();
        // nameFilters() still holds the appended "(*.xml)" from which the dialog takes its
        // patterns, while the box must show the description alone.
        shownFilters = comboTexts(dialog);
        // Given without an extension, so that the default suffix "xml" has to turn it into
        // "lektion.xml".
        dialog->selectFile(QStringLiteral("lektion"));
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept, which takes the typed name
    });
    FileDialog settings;
    settings.filter = QStringLiteral("Lehrpult Import *.xml|*.xml");
    settings.defaultExt = QStringLiteral("xml");
    settings.initialDir = folder.path() + QLatin1Char('/');
    settings.title = QStringLiteral("Exportdatei für Lehrpult erstellen");
    QtUi ui(QStringLiteral("Titel"));
    ASSERT_TRUE(ui.executeSaveDialog(settings));
    EXPECT_EQ(title, settings.title);
    // absolutePath() on both sides removes the difference made by the trailing slash in
    // initialDir.
    EXPECT_EQ(directory, QDir(folder.path()).absolutePath());
    EXPECT_EQ(filters, QStringList({QStringLiteral("Lehrpult Import *.xml (*.xml)")}));
    EXPECT_EQ(shownFilters, QStringList({QStringLiteral("Lehrpult Import *.xml")}));
    EXPECT_EQ(QDir::fromNativeSeparators(settings.fileName), QDir(folder.path()).absoluteFilePath(QStringLiteral("lektion.xml")));
    // The index counts from 1: the only filter is at position 0 of the list and comes back as 1.
    EXPECT_EQ(settings.filterIndex, 1);
}

TEST(QtUi, OpenDialogShowsTheFilterTextsListsTheirPatternsAndHandsOnATypedMissingName)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const char* name : {"alt.doc", "neu.docx", "text.rtf", "notiz.txt"}) {
        QFile file(folder.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QStringList shown, listed;
    QWidget* parent = nullptr;
    whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        parent = dialog->parentWidget();
        shown = comboTexts(dialog);
        // Has to be read while the dialog is open. Of the four files only alt.doc and neu.docx
        // match the second filter, hence two names to wait for.
        listed = listedNames(dialog, 2);
        // Typed into the name box, as the user does.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QStringLiteral("bericht"));
        // accept() is protected in QFileDialog but public in QDialog; as it is virtual, the call
        // through the base still runs the file dialog's own version.
        static_cast<QDialog*>(dialog)->accept();
        // A dialog that refuses the name stays open; rejecting it ends exec(), so the test fails
        // at its assertion instead of blocking.
        if (dialog->isVisible())
            dialog->reject();
    });
    FileDialog settings;
    settings.filter = QStringLiteral("Rich Text Format (*.rtf)|*.rtf|Word Dokument (*.doc)|*.doc;*.docx|");
    settings.defaultExt = QStringLiteral("doc");
    // Counted from 1, so this preselects the Word filter, whose patterns the list must then
    // follow.
    settings.filterIndex = 2;
    settings.initialDir = folder.path();
    QtUi ui(QStringLiteral("Titel"));
    // Never shown, so it cannot become the active window and is used only as the fallback parent.
    QWidget mainWindow;
    ui.setMainWindow(&mainWindow);
    ASSERT_TRUE(ui.executeOpenDialog(settings));
    EXPECT_EQ(shown, QStringList({QStringLiteral("Rich Text Format (*.rtf)"), QStringLiteral("Word Dokument (*.doc)")}));
    EXPECT_EQ(listed, QStringList({QStringLiteral("alt.doc"), QStringLiteral("neu.docx")}));
    // No window was active: the dialog stands over the main window.
    EXPECT_EQ(parent, &mainWindow);
    // The file does not exist; the load that follows is the one to say so.
    EXPECT_EQ(QDir::fromNativeSeparators(settings.fileName), QDir(folder.path()).absoluteFilePath(QStringLiteral("bericht.doc")));
    EXPECT_EQ(settings.filterIndex, 2);
}

TEST(QtUi, AnOpenDialogStartsWhereTheLastDocumentCameFromNotWhereAnExportWent)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    for (const char* folder : {"word_import", "export_import", "andere"})
        ASSERT_TRUE(QDir(root.path()).mkpath(QLatin1String(folder)));
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(root.filePath(QStringLiteral("word_import"))));
    // The current folder belongs to the whole process. The guard is declared after root and so
    // runs before the temporary folder is deleted, when the process must no longer stand in it.
    const auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });
    // One object for all five dialogs, because the folder of the last opened file is kept in it.
    QtUi ui(QStringLiteral("Titel"));
    // Each dialog: where it starts, then the name typed into it (in another folder, if given).
    const auto run = [&](bool open, const QString& initialDir, const QString& typed) {
        QString started;
        whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            started = dialog->directory().absolutePath();
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(typed);
            static_cast<QDialog*>(dialog)->accept();
            if (dialog->isVisible())
                dialog->reject();
        });
        FileDialog settings;
        settings.filter = QStringLiteral("Rich Text Format (*.rtf)|*.rtf|");
        settings.initialDir = initialDir;
        open ? ui.executeOpenDialog(settings) : ui.executeSaveDialog(settings);
        // Relative to the root, so that the result is just the folder's name.
        return QDir(root.path()).relativeFilePath(started);
    };
    const QString exports = root.filePath(QStringLiteral("export_import"));
    // Nothing has been opened yet, so the dialog starts in the current folder.
    EXPECT_EQ(run(true, {}, QStringLiteral("a.rtf")), QStringLiteral("word_import"));
    EXPECT_EQ(run(false, exports, QStringLiteral("a.xml")), QStringLiteral("export_import"));
    // The export in between has not moved the starting folder. The absolute name typed here makes
    // "andere" the folder for the next open dialog.
    EXPECT_EQ(run(true, {}, root.filePath(QStringLiteral("andere/b.rtf"))), QStringLiteral("word_import"));
    EXPECT_EQ(run(false, exports, QStringLiteral("b.xml")), QStringLiteral("export_import"));
    EXPECT_EQ(run(true, {}, QStringLiteral("c.rtf")), QStringLiteral("andere"));
}

TEST(QtUi, MessageBoxesStandOverTheMainWindowWhenNoWindowIsActive)
{
    QtUi ui(QStringLiteral("Titel"));
    QWidget mainWindow;
    QList<QWidget*> parents;
    const auto noteParent = [&parents](QWidget* modal) {
        parents.append(modal->parentWidget());
        qobject_cast<QDialog*>(modal)->reject();
    };
    ui.setMainWindow(&mainWindow);
    // With an active window the boxes would stand over that one, and the test would say nothing
    // about the main window.
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    whenModal(noteParent);
    ui.showMessage(QStringLiteral("Meldung"));
    // whenModal serves a single dialog, so it is armed again before each call.
    whenModal(noteParent);
    ui.showError(QStringLiteral("Fehler"));
    whenModal(noteParent);
    ui.confirm(QStringLiteral("Frage?"));
    EXPECT_EQ(parents, QList<QWidget*>({&mainWindow, &mainWindow, &mainWindow}));
}

TEST(QtUi, CancelledOpenDialogLeavesTheFileNameAlone)
{
    // After a rejection the dialog function returns before it copies a name or a filter index
    // back.
    whenModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    FileDialog settings;
    settings.filter = QStringLiteral("Rich Text Format (*.rtf)|*.rtf|Word Dokument (*.doc)|*.doc|");
    settings.filterIndex = 2;
    QtUi ui(QStringLiteral("Titel"));
    EXPECT_FALSE(ui.executeOpenDialog(settings));
    EXPECT_TRUE(settings.fileName.isEmpty());
}

TEST(QtUi, BusyCursorIsAStateAndIsRestoredWhenAnErrorLeavesTheScope)
{
    QtUi ui(QStringLiteral("Titel"));
    ui.setBusyCursor(true);
    // Qt keeps override cursors on a stack. If the second call pushed another one, the single
    // reset below would leave the wait cursor in place.
    ui.setBusyCursor(true);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    ui.setBusyCursor(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    EXPECT_THROW(
        {
            BusyCursor busy(ui);
            EXPECT_NE(QApplication::overrideCursor(), nullptr);
            throw PlatformError(QStringLiteral("kaputt"));
        },
        PlatformError);
    // The block's locals are destroyed before the exception is caught, so the cursor must already
    // be back here.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(DefaultErrorHandling, ShowsTheMessageOfWhatTheHandlerLetsThrough)
{
    ScriptedUi ui;
    EXPECT_FALSE(runGuarded(ui, [] { throw PlatformError(QStringLiteral("Can not Insert Lesson")); }));
    // An exception that is not a PlatformError is shown with its what() text, read as UTF-8.
    EXPECT_FALSE(runGuarded(ui, [] { throw std::runtime_error("Datei nicht gefunden"); }));
    // A handler that ends normally returns true and adds nothing to the log compared below.
    EXPECT_TRUE(runGuarded(ui, [] {}));
    EXPECT_EQ(ui.log, QStringList({QStringLiteral("error: Can not Insert Lesson"),
                                   QStringLiteral("error: Datei nicht gefunden")}));
}

} // namespace
