/*
 * Drives ChmHtmlHelp on a real help file: the fixture writes the sources into a temporary folder
 * and compiles them with chmcmd, then a test sends htmlHelp commands and looks at the windows that
 * result. Clicks on links and tree items are imitated by emitting the widgets' own signals, so no
 * mouse input is needed. Tests that check that a window is gone flush the deferred deletions
 * themselves, because no event loop runs here. The last test reads the same compiled file through
 * ChmArchive, without a window.
 */
#include "platform/htmlhelp/chm_archive.h"
#include "platform/htmlhelp/chm_browser.h"
#include "platform/htmlhelp/chm_help_window.h"
#include "platform/htmlhelp/chm_html_help.h"
#include "platform/htmlhelp/chm_library.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Creates missing parent folders first, so a name such as "teil/zwei.htm" needs no preparation. A
// failed ASSERT_TRUE leaves only this function: the failure is recorded, but the caller carries
// on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Builds one list item with its name and its page. Both strings go in unescaped, so they must not
// hold quotes. The LI stays open, which lets a following UL nest below it.
QByteArray sitemapObject(const char* name, const char* local)
{
    return QByteArray("<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"") + name
        + "\"><param name=\"Local\" value=\"" + local + "\"></OBJECT>\n";
}

// A small help file compiled with chmcmd: two pages in two folders, a stylesheet, a picture,
// contents and index.
class ChmHtmlHelpTest : public ::testing::Test {
protected:
    // Runs before every test, so each gets a freshly compiled file in its own folder. A skip or a
    // failed assertion here keeps the test body from running.
    void SetUp() override
    {
        const QString chmcmd = QStandardPaths::findExecutable(QStringLiteral("chmcmd"));
        if (chmcmd.isEmpty())
            GTEST_SKIP() << "chmcmd is not installed";
        ASSERT_TRUE(m_dir.isValid());
        // The trailing slash lets the file names below be appended directly.
        const QString d = m_dir.path() + u'/';
        // The names given here come back in the tests: the title as the window title, the default
        // topic as the page shown beside the contents, and t.chm as the file name inside a link.
        writeFile(d + "t.hhp", "[OPTIONS]\nCompiled file=t.chm\nContents file=t.hhc\nIndex file=t.hhk\n"
                               "Default topic=start.htm\nLanguage=0x407 Deutsch (Deutschland)\nTitle=Testhilfe\n\n"
                               "[FILES]\nstart.htm\nteil/zwei.htm\nstil.css\nbild/rot.png\n");
        // The literal is split after \x9f because "e" is a hexadecimal digit and would otherwise
        // be read as part of the escape.
        writeFile(d + "start.htm", "<html><head><meta charset=\"utf-8\"><title>Start</title>"
                                   "<link rel=\"stylesheet\" type=\"text/css\" href=\"stil.css\"></head><body>"
                                   "<h1>Gr\xc3\xb6\xc3\x9f" "e</h1><p><a href=\"teil/zwei.htm#unten\">zwei</a> "
                                   "<a href=\"fehlt.htm\">fehlt</a></p><img src=\"bild/rot.png\"></body></html>");
        // This page lies one folder down, so its way back needs "../". It names no charset, unlike
        // start.htm, and carries the anchor that links and the index jump to.
        writeFile(d + "teil/zwei.htm", "<html><head><title>Zwei</title></head><body><p>Seite zwei</p>"
                                       "<a href=\"../start.htm\">zur\xc3\xbc" "ck</a><a name=\"unten\">Unten</a></body></html>");
        writeFile(d + "stil.css", "h1 { color: #ff0000; }\n");
        // Unequal sides, 4 by 3, make a swapped or default size show up in the comparison.
        QImage picture(4, 3, QImage::Format_RGB32);
        picture.fill(Qt::red);
        // QImage::save does not create folders, so this one must exist before the picture is
        // saved.
        QDir().mkpath(d + "bild");
        ASSERT_TRUE(picture.save(d + "bild/rot.png"));
        // The inner UL follows the "Start" item, which makes "Zwei" its child: one top-level entry
        // with one entry below it.
        writeFile(d + "t.hhc", "<HTML><BODY><UL>" + sitemapObject("Start", "start.htm") + "<UL>"
                                   + sitemapObject("Zwei", "teil/zwei.htm") + "</UL></UL></BODY></HTML>");
        writeFile(d + "t.hhk", "<HTML><BODY><UL>" + sitemapObject("Anfang", "start.htm")
                                   + sitemapObject("Unten", "teil/zwei.htm#unten") + "</UL></BODY></HTML>");
        QProcess process;
        // The project file is passed by its bare name, so the compiler has to start in the folder
        // that holds it.
        process.setWorkingDirectory(m_dir.path());
        process.start(chmcmd, {QStringLiteral("t.hhp")});
        // The exit code means something only once the process has ended; the wait gives up after
        // 60 seconds.
        ASSERT_TRUE(process.waitForFinished(60000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
        m_chm = d + "t.chm";
        ASSERT_TRUE(QFileInfo::exists(m_chm));
        // A missing chmcmd skips the tests, but a chmlib that cannot be loaded fails them.
        m_help = ChmHtmlHelp::load();
        ASSERT_NE(m_help, nullptr);
    }

    // Gives nullptr for no window and also for two or more, so a non-null result proves that a
    // repeated request opened no second window.
    ChmHelpWindow* onlyWindow() const
    {
        const QList<ChmHelpWindow*> windows = m_help->windows();
        return windows.size() == 1 ? windows.front() : nullptr;
    }

    static QString pageText(const ChmHelpWindow* window) { return window->browser()->toPlainText(); }

    // Members are destroyed in reverse order, so m_help closes its windows before the folder with
    // the help file is removed.
    QTemporaryDir m_dir;
    QString m_chm;
    std::unique_ptr<ChmHtmlHelp> m_help;
};

} // namespace

TEST_F(ChmHtmlHelpTest, DisplayTopicShowsThePageWithItsStylesheetAndPicture)
{
    EXPECT_NE(m_help->htmlHelp(0, m_chm + "::/start.htm", htmlhelp::HH_DISPLAY_TOPIC, quintptr(0)), 0u);
    ChmHelpWindow* window = onlyWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // Closing a help window must not count towards the application quitting when its last window
    // closes.
    EXPECT_FALSE(window->testAttribute(Qt::WA_QuitOnClose));
    EXPECT_EQ(window->windowTitle(), "Testhilfe");
    EXPECT_EQ(window->browser()->currentPage(), "/start.htm");
    // The umlaut and the sharp s come out right only if the page was decoded as UTF-8.
    EXPECT_TRUE(pageText(window).contains(QString::fromUtf8("Größe")));

    QTextDocument* document = window->browser()->document();
    // The relative address resolves against the page on show, /start.htm. The picture arrives as
    // the bytes of the file and is decoded here to compare its size.
    const QVariant byBrowser = window->browser()->loadResource(QTextDocument::ImageResource, QUrl("bild/rot.png"));
    EXPECT_EQ(QImage::fromData(byBrowser.toByteArray()).size(), QSize(4, 3));
    // The stylesheet reached the heading.
    const QTextBlock heading = document->begin();
    // Takes the first text fragment of the first block, the h1, whose colour can come only from
    // stil.css.
    EXPECT_EQ(heading.begin().fragment().charFormat().foreground().color(), QColor(Qt::red));
    EXPECT_EQ(window->browser()->loadResource(QTextDocument::StyleSheetResource, QUrl("stil.css")).toString(),
              "h1 { color: #ff0000; }\n");
}

TEST_F(ChmHtmlHelpTest, LinksResolveInsideTheHelpFile)
{
    m_help->htmlHelp(0, m_chm + "::/start.htm", htmlhelp::HH_DISPLAY_TOPIC, quintptr(0));
    ChmBrowser* browser = onlyWindow()->browser();
    // From here on each address is relative to the page reached by the click before it.
    emit browser->anchorClicked(QUrl("teil/zwei.htm#unten"));
    EXPECT_EQ(browser->currentPage(), "/teil/zwei.htm");
    // The anchor stays in the source address, while currentPage names the page without it.
    EXPECT_EQ(browser->source().fragment(), "unten");
    // Seen from /teil/zwei.htm, "../" leads to the root, hence /start.htm.
    emit browser->anchorClicked(QUrl("../start.htm"));
    EXPECT_EQ(browser->currentPage(), "/start.htm");
    // The form with "::" names the help file as well as the page; it must lead to the page within
    // the same window.
    emit browser->anchorClicked(QUrl("t.chm::/teil/zwei.htm"));
    EXPECT_EQ(browser->currentPage(), "/teil/zwei.htm");
    // Resolves to /fehlt.htm, which the file does not hold. No page is current then, and the text
    // shown names the resolved path.
    emit browser->anchorClicked(QUrl("../fehlt.htm"));
    EXPECT_TRUE(browser->currentPage().isEmpty());
    EXPECT_TRUE(browser->toPlainText().contains("/fehlt.htm"));
}

TEST_F(ChmHtmlHelpTest, PageNamesIgnoreCaseAndMissingPagesShowTheNotFoundView)
{
    // The stored name is /teil/zwei.htm, so the page is found only if case is ignored.
    m_help->htmlHelp(0, m_chm + "::/TEIL/Zwei.HTM#unten", htmlhelp::HH_DISPLAY_TOPIC, quintptr(0));
    EXPECT_TRUE(pageText(onlyWindow()).contains("Seite zwei"));
    m_help->htmlHelp(0, m_chm + "::/nirgends.htm", htmlhelp::HH_DISPLAY_TOPIC, quintptr(0));
    ASSERT_NE(onlyWindow(), nullptr) << "one window per help file";
    EXPECT_TRUE(pageText(onlyWindow()).contains("Die Seite kann nicht angezeigt werden."));
    EXPECT_TRUE(pageText(onlyWindow()).contains("/nirgends.htm"));
}

TEST_F(ChmHtmlHelpTest, TableOfContentsComesFromTheContentsFile)
{
    // The request names no page, so the browser falls back to the default topic while the contents
    // tab comes to the front.
    m_help->htmlHelp(0, m_chm, htmlhelp::HH_DISPLAY_TOC, quintptr(0));
    ChmHelpWindow* window = onlyWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->tabs()->currentIndex(), ChmHelpWindow::kContentsTab);
    QTreeWidget* tree = window->contentsTree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Start");
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), "Zwei");
    EXPECT_EQ(window->browser()->currentPage(), "/start.htm") << "the default topic";
    emit tree->itemClicked(tree->topLevelItem(0)->child(0), 0);
    EXPECT_EQ(window->browser()->currentPage(), "/teil/zwei.htm");
}

TEST_F(ChmHtmlHelpTest, IndexLooksTheKeywordUp)
{
    // The entry is spelled "Unten". A match of the whole keyword, whatever its case, selects the
    // entry and also opens its page.
    m_help->htmlHelp(0, m_chm, htmlhelp::HH_DISPLAY_INDEX, QStringLiteral("unten"));
    ChmHelpWindow* window = onlyWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->tabs()->currentIndex(), ChmHelpWindow::kIndexTab);
    EXPECT_EQ(window->indexSearch()->text(), "unten");
    ASSERT_NE(window->indexList()->currentItem(), nullptr);
    EXPECT_EQ(window->indexList()->currentItem()->text(), "Unten");
    EXPECT_EQ(window->browser()->currentPage(), "/teil/zwei.htm");

    // A keyword that only begins an entry selects it without leaving the page on show.
    m_help->htmlHelp(0, m_chm, htmlhelp::HH_DISPLAY_INDEX, QStringLiteral("Anf"));
    // "Anf" is only the beginning of "Anfang", so the selection moves but the browser stays on the
    // page opened before.
    EXPECT_EQ(window->indexList()->currentItem()->text(), "Anfang");
    EXPECT_EQ(window->browser()->currentPage(), "/teil/zwei.htm");
}

TEST_F(ChmHtmlHelpTest, CloseAllClosesEveryHelpWindow)
{
    m_help->htmlHelp(0, m_chm + "::/start.htm", htmlhelp::HH_DISPLAY_TOPIC, quintptr(0));
    // The same content under a second path counts as another help file and so gets a window of its
    // own.
    const QString copy = m_dir.path() + "/kopie.chm";
    ASSERT_TRUE(QFile::copy(m_chm, copy));
    m_help->htmlHelp(0, copy + "::/start.htm", htmlhelp::HH_DISPLAY_TOPIC, quintptr(0));
    ASSERT_EQ(m_help->windows().size(), 2);
    // A QPointer turns null when its window is deleted, which makes the deletion visible below.
    QPointer<ChmHelpWindow> first = m_help->windows().front();

    EXPECT_EQ(m_help->htmlHelp(0, QString(), htmlhelp::HH_CLOSE_ALL, quintptr(0)), 0u);
    // The list is empty at once, before the window objects themselves are deleted.
    EXPECT_TRUE(m_help->windows().isEmpty());
    // Deferred deletions normally wait for the event loop; this call carries them out now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
}

TEST_F(ChmHtmlHelpTest, ANewWindowStandsBesideTheCaller)
{
    QWidget caller;
    caller.setGeometry(50, 60, 200, 150);
    caller.show();
    m_help->htmlHelp(caller.winId(), m_chm + "::/start.htm", htmlhelp::HH_DISPLAY_TOPIC, quintptr(0));
    ASSERT_NE(onlyWindow(), nullptr);
    // The available area leaves out task bars and the like, which a help window should not cover.
    const QRect screen = caller.screen()->availableGeometry();
    const QRect help = onlyWindow()->frameGeometry();
    EXPECT_TRUE(screen.contains(help.topLeft())) << "kept on the screen";
    // Checks the exact place only where the window fits beside the caller, since it is moved left
    // otherwise. QRect::right() is the last column inside: without a frame it is 50 + 200 - 1 =
    // 249, so the help window starts at 250.
    if (screen.width() >= caller.frameGeometry().right() + help.width()) {
        EXPECT_EQ(help.left(), caller.frameGeometry().right() + 1);
    }
    EXPECT_EQ(help.top(), caller.frameGeometry().top());
}

// A caller at the right edge leaves no room beside it: the window, frame and all, moves left
// and shrinks until it lies wholly on the caller's screen.
TEST_F(ChmHtmlHelpTest, ANewWindowLiesWhollyOnTheCallersScreen)
{
    QWidget caller;
    const QRect screen = caller.screen()->availableGeometry();
    // Without a frame the caller's last column is screen.right() - 51, which leaves 51 columns
    // beside it, too few for a help window.
    caller.setGeometry(screen.right() - 250, screen.top() + 60, 200, 150);
    caller.show();
    m_help->htmlHelp(caller.winId(), m_chm + "::/start.htm", htmlhelp::HH_DISPLAY_TOPIC, quintptr(0));
    ASSERT_NE(onlyWindow(), nullptr);
    // Frame and size changes may arrive as events, so they are handled before the geometry is
    // read.
    QCoreApplication::processEvents();
    const QRect help = onlyWindow()->frameGeometry();
    EXPECT_TRUE(screen.contains(help)) << "help " << help.x() << ',' << help.y() << ' ' << help.width() << 'x'
                                       << help.height() << " on " << screen.width() << 'x' << screen.height();
    EXPECT_EQ(help.top(), caller.frameGeometry().top());
}

TEST_F(ChmHtmlHelpTest, AWindowTheUserClosedIsNotReused)
{
    m_help->htmlHelp(0, m_chm + "::/start.htm", htmlhelp::HH_DISPLAY_TOPIC, quintptr(0));
    QPointer<ChmHelpWindow> closed = onlyWindow();
    ASSERT_TRUE(closed);
    closed->close();
    // Asked for before the deferred deletion below is flushed, so the closed window's object may
    // still exist; it must not be taken for an open one.
    m_help->htmlHelp(0, m_chm + "::/teil/zwei.htm", htmlhelp::HH_DISPLAY_TOPIC, quintptr(0));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
    ASSERT_NE(onlyWindow(), nullptr);
    EXPECT_TRUE(onlyWindow()->isVisible());
    EXPECT_EQ(onlyWindow()->browser()->currentPage(), "/teil/zwei.htm");
}

TEST_F(ChmHtmlHelpTest, AFileThatIsNoHelpFileGetsAWindowSayingSo)
{
    const QString bogus = m_dir.path() + "/kaputt.chm";
    writeFile(bogus, "this is not an ITSF archive");
    m_help->htmlHelp(0, bogus + "::/start.htm", htmlhelp::HH_DISPLAY_TOPIC, quintptr(0));
    ASSERT_NE(onlyWindow(), nullptr);
    EXPECT_TRUE(pageText(onlyWindow()).contains("kann nicht ge\u00f6ffnet werden"));
    // The file is a valid one here, so the 0 comes from the command and not from a failure to
    // open.
    EXPECT_EQ(m_help->htmlHelp(0, m_chm, 77, quintptr(0)), 0u) << "unknown commands do nothing";
}

TEST_F(ChmHtmlHelpTest, ArchiveListsAndReadsItsFiles)
{
    const std::unique_ptr<ChmArchive> archive = ChmArchive::open(ChmLibrary::load(), m_chm);
    ASSERT_NE(archive, nullptr);
    // Listed names begin with a slash, whereas read also accepts a name without one.
    EXPECT_TRUE(archive->files().contains("/teil/zwei.htm"));
    // With value_or a missing file fails the comparison instead of reading an empty optional.
    EXPECT_EQ(archive->read("stil.css").value_or(QByteArray()), "h1 { color: #ff0000; }\n");
    EXPECT_FALSE(archive->read("/fehlt.htm").has_value());
    EXPECT_EQ(archive->systemInfo().defaultTopic, "start.htm");
    EXPECT_EQ(archive->systemInfo().contentsFile, "t.hhc");
    EXPECT_EQ(ChmArchive::open(ChmLibrary::load(), m_dir.path() + "/none.chm"), nullptr);
}
