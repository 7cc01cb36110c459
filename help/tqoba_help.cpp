/*
 * Turns a topic and a keyword into page names for the help system. Execute fills in and adjusts
 * both values, then passes them to ShowTopic, which adds extension and anchor and hands the name
 * on. The component registers itself with the help unit for as long as it lives.
 */
#include "help/tqoba_help.h"

#include "help/help_file_names.h"
#include "help/help_screen.h"
#include "help/qoba_help_unit.h"
#include "platform/htmlhelp/help_system.h"
#include "platform/ui/platform_error.h"
#include "platform/ui/ui.h"

#include <QScopeGuard>

const QString TQOBAHelp::kUnavailableMessage = QStringLiteral(
    "Unable to view HTML help (*.chm). Update windows help system.\rGet new \"HHCTRL.OCX\" library.");
const QString TQOBAHelp::kSecondInstanceMessage = QStringLiteral("More as one instance of QOBAHelp are not allowed");

TQOBAHelp::TQOBAHelp(QObject* owner, Ui& ui) : QObject(owner)
{
    // Checked before registering: a constructor that throws runs no destructor, so the existing
    // component stays registered.
    if (QOBAHelpUnit::registeredHelp())
        throw PlatformError(kSecondInstanceMessage);
    QOBAHelpUnit::setRegisteredHelp(this);
    if (!QOBAHelpUnit::htmlHelpAvailable())
        ui.showMessage(kUnavailableMessage);
    ContextBase = 1000;
}

TQOBAHelp::~TQOBAHelp()
{
    // The unit may have ended and dropped this component already.
    if (QOBAHelpUnit::registeredHelp() == this)
        QOBAHelpUnit::setRegisteredHelp(nullptr);
}

bool TQOBAHelp::Execute()
{
    // Set up first, so the request is emptied even when showing the page throws.
    const auto emptyRequest = qScopeGuard([this] {
        Topic.clear();
        Keyword.clear();
    });

    if (const std::optional<HelpScreen::Form> form = QOBAHelpUnit::screen().activeForm()) {
        if (Topic.isEmpty())
            Topic = form->name;
        // MDI children of one class are told apart by a suffix "_1", "_12"; they share the page.
        if (form->isMdiChild) {
            // Removes a suffix of at most two characters after the underscore. "Child_12" has 8
            // characters and the underscore at 5: 6 > 5, so "Child" remains. In "Child_123", 6 > 6
            // fails and the name stays.
            const qsizetype underscore = Topic.lastIndexOf(u'_');
            if (underscore >= 0 && underscore + 1 > Topic.size() - 3)
                Topic.remove(underscore, 3);
        }
    }

    // Anchors cannot carry these characters; the pages name them in words.
    if (!Keyword.isEmpty()) {
        if (Keyword == u"&")
            Keyword = QStringLiteral("AMPERSAND");
        else if (Keyword == u"/")
            Keyword = QStringLiteral("DIVIDER");
        else if (Keyword == u"^")
            Keyword = QStringLiteral("POTENZ");
        else if (Keyword.startsWith(u'>'))
            Keyword = QStringLiteral("<");
    }

    // The page is requested without an anchor first, and only then again with the keyword.
    bool shown = ShowTopic(Topic, QString());
    if (!Keyword.isEmpty() && shown)
        shown = ShowTopic(Topic, Keyword);
    return shown;
}

bool TQOBAHelp::ShowTopic(QString name, const QString& anchor)
{
    if (name.isEmpty())
        return false;
    // Lower-cased for the comparison only: "Page.HTML" is passed on unchanged, while "notes.txt"
    // becomes "notes.txt.htm".
    const QString extension = helpfilenames::lowerAsciiLetters(helpfilenames::extractFileExt(name));
    if (extension.left(4) != u".htm")
        name += QStringLiteral(".htm");
    if (!anchor.isEmpty())
        name += u'#' + anchor;
    QOBAHelpUnit::helpSystem().showTopicHelp(name, QString());
    return true;
}
