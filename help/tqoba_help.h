#pragma once

#include <QObject>
#include <QString>

class Ui;

// The help component: shows a page of the HTML help file for Topic (and the anchor Keyword).
// Only one may exist at a time; it is destroyed with its owner. Topic and Keyword are one-shot:
// set them right before Execute, which empties them.
class TQOBAHelp : public QObject {
    Q_OBJECT
public:
    // Throws PlatformError "More as one instance of QOBAHelp are not allowed" when a help
    // component exists already (which stays registered). When the HTML help is not available,
    // shows the two-line message through ui; the component is created all the same.
    TQOBAHelp(QObject* owner, Ui& ui);
    ~TQOBAHelp() override;

    QString Topic;   // page name; empty: the active form's name
    QString Keyword; // anchor inside the page; empty: none
    qint32 ContextBase = 1000; // lowest context number that becomes a page name

    // Shows the page for Topic and Keyword: true when a page name could be formed and handed to
    // the help system. Topic and Keyword are empty afterwards, however it ends.
    bool Execute();
    // Hands name (".htm" appended unless its extension begins with ".htm") with "#anchor" to the
    // help system; false only for an empty name.
    bool ShowTopic(QString name, const QString& anchor);

    static const QString kUnavailableMessage;
    static const QString kSecondInstanceMessage;
};
