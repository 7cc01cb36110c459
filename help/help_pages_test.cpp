/*
 * Checks the built help file from two sides. The first test starts the help unit, lets the help
 * component request a topic and inspects the window that results. The others read the archive
 * directly and compare pages, contents, index and pictures with each other or with fixed texts.
 * The fixture opens the archive anew for each test and skips the test when the file was not built.
 */
#include "help/help_screen.h"
#include "help/qoba_help_unit.h"
#include "help/tqoba_help.h"
#include "platform/htmlhelp/chm_archive.h"
#include "platform/htmlhelp/chm_browser.h"
#include "platform/htmlhelp/chm_help_window.h"
#include "platform/htmlhelp/chm_html_help.h"
#include "platform/htmlhelp/chm_library.h"
#include "platform/htmlhelp/chm_sitemap.h"
#include "platform/htmlhelp/chm_text.h"
#include "platform/htmlhelp/help_manager.h"
#include "platform/ui/scripted_ui.h"

#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>

#ifndef PULTIMP_HELP_CHM
// Without a path from the build this stays empty, and SetUp then skips the tests instead of
// failing them.
#define PULTIMP_HELP_CHM ""
#endif

namespace {

const QString kHelpFile = QStringLiteral(PULTIMP_HELP_CHM);

// Fixed answers in place of the real screen: the active form is no MDI child, so a topic keeps its
// full name, and neither the form nor the application names a help file of its own.
class ProgramScreen : public HelpScreen {
public:
    std::optional<Form> activeForm() const override { return Form{"Form1", false, true, QString()}; }
    QString applicationHelpFile() const override { return {}; }
    // The program lies beside its help file.
    QString applicationFilePath() const override { return QFileInfo(kHelpFile).absolutePath() + "/Pultimp"; }
};

// The help file the build made from data/help.
class BuiltHelpFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (kHelpFile.isEmpty() || !QFileInfo::exists(kHelpFile))
            GTEST_SKIP() << "Pultimp.chm was not built (chmcmd missing)";
        m_archive = ChmArchive::open(ChmLibrary::load(), kHelpFile);
        ASSERT_NE(m_archive, nullptr) << kHelpFile.toStdString();
    }

    // A page that cannot be read becomes empty text, so a check for its contents fails as an
    // ordinary expectation.
    QString page(const QString& path) const { return chmtext::decodeHtml(m_archive->read(path).value_or(QByteArray())); }

    std::unique_ptr<ChmArchive> m_archive;
};

} // namespace

// Follows one help request from start-up to the rendered page. The order of the locals matters:
// they are destroyed in reverse, so the component goes first, then the unit ends while the manager
// and the ui it borrowed still exist.
TEST_F(BuiltHelpFile, TheHelpButtonShowsPultimpHtmInTheHelpWindow)
{
    HelpManager manager;
    ScriptedUi ui;
    ChmHtmlHelp* library = nullptr;
    QOBAHelpUnit::Setup setup;
    setup.helpManager = &manager;
    setup.ui = &ui;
    setup.screen = std::make_shared<ProgramScreen>();
    // Ownership passes to the unit. The plain pointer kept here lets the test look at the
    // library's windows and stays valid until the unit ends.
    setup.loadLibrary = [&library]() -> std::unique_ptr<HtmlHelpLibrary> {
        std::unique_ptr<ChmHtmlHelp> chm = ChmHtmlHelp::load();
        library = chm.get();
        return chm;
    };
    const QOBAHelpUnit::Running unit(std::move(setup));
    // Start-up reports no failure of its own, so this is where a library that did not load shows
    // up.
    ASSERT_NE(library, nullptr);
    QObject owner;
    TQOBAHelp help(&owner, ui);
    // The name has no extension, so the component asks for "Pultimp.htm"; with no Keyword set,
    // there is a single request without an anchor.
    help.Topic = "Pultimp";
    EXPECT_TRUE(help.Execute());
    // An empty log also shows that the component's constructor did not report the HTML help as
    // unavailable.
    EXPECT_TRUE(ui.log.isEmpty()) << ui.log.join('\n').toStdString();

    ASSERT_EQ(library->windows().size(), 1);
    ChmHelpWindow* window = library->windows().front();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Pultimp Hilfe");
    EXPECT_EQ(window->browser()->currentPage(), "/Pultimp.htm");
    EXPECT_TRUE(window->browser()->toPlainText().contains(QString::fromUtf8("In drei Schritten zur Importdatei")));
    EXPECT_EQ(window->browser()->documentTitle(), QString::fromUtf8("Pultimp – Importdatei für Lehrpult erstellen"));
    // The stylesheet came out of the help file too: headings are coloured.
    const QTextBlock heading = window->browser()->document()->begin();
    EXPECT_EQ(heading.begin().fragment().charFormat().foreground().color(), QColor(0x1f, 0x3f, 0x7f));
    EXPECT_GE(window->contentsTree()->topLevelItemCount(), 4);
}

// Gathers targets from the contents, the index and the links inside the pages into one list, then
// resolves them all in the same way.
TEST_F(BuiltHelpFile, ContentsIndexAndLinksLeadToPagesAndAnchorsThatExist)
{
    const ChmSystemInfo& info = m_archive->systemInfo();
    EXPECT_EQ(info.defaultTopic, "Pultimp.htm");
    QStringList targets;
    for (const QString& sitemap : {info.contentsFile, info.indexFile}) {
        ASSERT_FALSE(sitemap.isEmpty());
        const ChmSitemap entries = ChmSitemap::parse(m_archive->read(sitemap).value_or(QByteArray()));
        EXPECT_GE(entries.entries.size(), 5) << sitemap.toStdString();
        for (const ChmSitemap::Entry& entry : entries.entries)
            targets.append(entry.local);
    }
    // Finds a link only when href directly follows "<a " and its value stands in double quotes, so
    // the pages have to keep to this form to be covered.
    const QRegularExpression link(QStringLiteral("<a href=\"([^\"]+)\""));
    for (const QString& path : m_archive->files()) {
        if (!path.endsWith(".htm"))
            continue;
        for (const QRegularExpressionMatch& match : link.globalMatch(page(path)))
            targets.append(match.captured(1));
    }
    // Guards the loop below, which would pass without checking anything if the patterns or
    // sitemaps yielded no targets.
    ASSERT_GE(targets.size(), 40);
    for (const QString& target : targets) {
        // "a.htm#b" splits into the file "a.htm" and the anchor "b". A target without "#" has an
        // empty anchor, and only its file is checked.
        const QString file = target.section(u'#', 0, 0);
        const QString anchor = target.section(u'#', 1);
        ASSERT_TRUE(m_archive->contains(file)) << target.toStdString();
        if (!anchor.isEmpty()) {
            // The comparison is literal: the anchor has to be an "a" element with name as its only
            // attribute, in the same case as in the link.
            EXPECT_TRUE(page(file).contains("<a name=\"" + anchor + "\">")) << target.toStdString();
        }
    }
}

TEST_F(BuiltHelpFile, EveryMessageOfTheProgramIsExplained)
{
    const QString messages = page("/meldungen.htm");
    // Compared literally, spelling included. Messages with a line break or a variable part are
    // listed in pieces, such as the two lines of the component's "Unable to view HTML help"
    // message, because the page need not hold them as one run of text.
    const char* const texts[] = {
        "Dieser Ordner ist ungültig.",
        "Das Programm muss im Unterordner",
        "Unable to view HTML help (*.chm). Update windows help system.",
        "Get new \"HHCTRL.OCX\" library.",
        "Datei qdx.xml wird im Ordner data\\system benötigt.",
        "File work.qdx is needed",
        "Can not load File work.qdx",
        "Operation bei geschlossener Datenmenge nicht ausführbar",
        "Das Laden des Streams ist misslungen",
        "Zuerst Texte erzeugen",
        "Bitte Benutzername angeben",
        "Bitte Fach angeben",
        "Aufgaben und Lösungen bearbeitet.",
        "Möchten Sie jetzt die Exportdatei für den",
        "Import in Lehrpult(XML) erstellen?",
        "Fehler: Die Reihenfolge von Aufgabe und Lösung ist falsch",
        "Bitte prüfen und neu starten.",
        "Hinweis: Keine Lösung zur Aufgabe",
        "ist kein gültiger Integerwert",
        "Can not Insert Lesson",
        "Can not Update Lesson",
        "ErorDirCreate",
        "Sorry, the HelpFile",
        "does not exists.",
        "More as one instance of QOBAHelp are not allowed",
        "Operation mit einem leeren OLE-Container nicht zulässig",
        "Ungültiges Stream-Format",
        "ist ein Word- oder OpenDocument-Dokument: zum Öffnen wird LibreOffice benötigt, das auf diesem Rechner nicht installiert ist.",
        "kann nicht geöffnet werden: Die Datei gibt es nicht.",
        "LibreOffice konnte",
        "kann nicht gestartet werden",
        "nicht innerhalb von 120 Sekunden umgewandelt.",
        "Kein temporärer Ordner für die Umwandlung",
    };
    for (const char* text : texts)
        EXPECT_TRUE(messages.contains(QString::fromUtf8(text))) << text;
}

// Goes from the page to the index: each message cell must begin with the name of some index entry,
// so a message added to the page without an entry fails here.
TEST_F(BuiltHelpFile, EveryMessageOnTheMessagesPageIsInTheIndex)
{
    const ChmSitemap index = ChmSitemap::parse(m_archive->read(m_archive->systemInfo().indexFile).value_or(QByteArray()));
    QStringList names;
    for (const ChmSitemap::Entry& entry : index.entries)
        names.append(entry.name);
    // The lazy group stops at the first "<br>" or at the end of the cell, so only the first line
    // of a message counts. The dot has to match line breaks too, since a message may be wrapped in
    // the page's source.
    const QRegularExpression cell(QStringLiteral("<td class=\"meldung\">(.*?)(<br>|</td>)"),
                                  QRegularExpression::DotMatchesEverythingOption);
    // Umlauts are listed because they count as letters here; without them a message beginning with
    // "Ö" would lose its first character.
    const QRegularExpression lead(QStringLiteral("^[^A-Za-zÄÖÜäöü]*"));
    int messages = 0;
    for (const QRegularExpressionMatch& match : cell.globalMatch(page("/meldungen.htm"))) {
        // The message as it begins, without a number or quoted value in front ("3 Aufgaben ...").
        const QString message = match.captured(1).trimmed().remove(lead);
        ++messages;
        // The index may hold a shortened message, so a matching beginning is enough. Names under 8
        // characters do not count, as a short common word could match by chance.
        const bool listed = std::any_of(names.begin(), names.end(), [&message](const QString& name) {
            return name.size() >= 8 && message.startsWith(name);
        });
        EXPECT_TRUE(listed) << message.toStdString();
    }
    // Shows that the cell pattern still fits the page; with no matches the loop would check
    // nothing.
    EXPECT_GE(messages, 25);
}

// Each picture a page refers to must be in the archive and decode as an image. The names are
// collected on the way, so that the end can check that the expected pictures are really used by
// some page.
TEST_F(BuiltHelpFile, EveryPictureOfThePagesIsInTheHelpFileAndCanBeShown)
{
    const QRegularExpression picture(QStringLiteral("<img src=\"([^\"]+)\""));
    QStringList shown;
    for (const QString& path : m_archive->files()) {
        if (!path.endsWith(".htm"))
            continue;
        for (const QRegularExpressionMatch& match : picture.globalMatch(page(path))) {
            // The pages name pictures without a leading slash: "bilder/fenster.png" becomes
            // "/bilder/fenster.png", the form used in the list at the end.
            const QString file = QLatin1Char('/') + match.captured(1);
            SCOPED_TRACE(path.toStdString() + " " + file.toStdString());
            ASSERT_TRUE(m_archive->contains(file));
            // Missing or undecodable data gives a null image, whose width is 0, so both
            // expectations below fail for it.
            const QImage image = QImage::fromData(m_archive->read(file).value_or(QByteArray()));
            EXPECT_FALSE(image.isNull());
            EXPECT_GE(image.width(), 16);
            shown.append(file);
        }
    }
    // The window with its tool bar, each button, the open dialog and a marked-up document.
    for (const char* file : {"/bilder/fenster.png", "/bilder/werkzeugleiste.png", "/bilder/oeffnen.png",
                             "/bilder/beispiel.png", "/bilder/knopf_oeffnen.png", "/bilder/knopf_aufbereiten.png",
                             "/bilder/knopf_export.png", "/bilder/knopf_hilfe.png"})
        EXPECT_TRUE(shown.contains(QLatin1String(file))) << file;
}

// Pairs a page with a text it must contain; the same page may occur several times.
TEST_F(BuiltHelpFile, PagesExplainWordDocumentsStartingOnLinuxKeysAndTheStrayMarker)
{
    const struct {
        const char* page;
        const char* text;
    } cases[] = {
        {"/Pultimp.htm", ".docx"},
        {"/Pultimp.htm", "LibreOffice"},
        {"/Pultimp.htm", "Strg+O"},
        {"/Pultimp.htm", "Strg+Umschalt+V"},
        {"/Pultimp.htm", "Strg+E"},
        {"/Pultimp.htm", "F1"},
        {"/Pultimp.htm", "Strg+Tab"},
        {"/starten.htm", "bash scripts/install.sh"},
        {"/starten.htm", "pultimp --lehrpult"},
        {"/markierungen.htm", "gar keine\nExportdatei"},
        {"/meldungen.htm", "zum\nÖffnen wird LibreOffice benötigt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        QString text = page(QLatin1String(c.page));
        // Line breaks become blanks in the page and in the wanted text alike, so "gar
        // keine\nExportdatei" is found wherever the page's source wraps the sentence.
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        QString wanted = QString::fromUtf8(c.text);
        wanted.replace(QLatin1Char('\n'), QLatin1Char(' '));
        EXPECT_TRUE(text.contains(wanted)) << c.text;
    }
}
