#pragma once

#include <QString>
#include <QStringList>

// Consulted by the WinHelp viewer before it offers help. A tester that says no to everything
// makes the WinHelp viewer step aside for other viewers.
class WinHelpTester {
public:
    virtual ~WinHelpTester() = default;

    virtual bool canShowALink(const QString& aLink, const QString& fileName) = 0;
    virtual bool canShowTopic(const QString& topic, const QString& fileName) = 0;
    virtual bool canShowContext(int context, const QString& fileName) = 0;
    virtual QStringList helpStrings(const QString& aLink) = 0;
    virtual QString helpPath() = 0;
    virtual QString defaultHelpFile() = 0;
};

// The tester that says no to everything.
class DecliningWinHelpTester : public WinHelpTester {
public:
    bool canShowALink(const QString&, const QString&) override { return false; }
    bool canShowTopic(const QString&, const QString&) override { return false; }
    bool canShowContext(int, const QString&) override { return false; }
    QStringList helpStrings(const QString&) override { return {}; }
    QString helpPath() override { return {}; }
    QString defaultHelpFile() override { return {}; }
};
