#pragma once

#include "platform/htmlhelp/chm_sitemap.h"

#include <QWidget>

#include <memory>

class ChmArchive;
class ChmBrowser;
class QLineEdit;
class QListWidget;
class QTabWidget;
class QTreeWidget;

// The help window of one help file: contents (from the file's .hhc) and index (from its .hhk)
// on the left, the page on the right, with back, forward and home. The window deletes itself
// when the user closes it, and it does not keep the application running when the application's
// last other window closes. archive may be null: the window then says that the file cannot be
// opened.
class ChmHelpWindow : public QWidget {
    Q_OBJECT
public:
    ChmHelpWindow(std::shared_ptr<const ChmArchive> archive, QString fileName);

    // Shows page ("/Pultimp.htm#anchor"); false when the file has no such page (the not-found
    // page shows then).
    bool showPage(const QString& page);
    // Shows the contents tab and, when nothing is on show yet, the file's default topic.
    void showContents();
    // Shows the index tab with keyword typed into its search field; the first entry that begins
    // with the keyword (ignoring case) is selected, and its page shown when it matches whole.
    void showIndex(const QString& keyword);
    void showDefaultTopic();

    const QString& fileName() const { return m_fileName; }
    ChmBrowser* browser() const { return m_browser; }
    QTabWidget* tabs() const { return m_tabs; }
    QTreeWidget* contentsTree() const { return m_contents; }
    QListWidget* indexList() const { return m_index; }
    QLineEdit* indexSearch() const { return m_indexSearch; }

    static constexpr int kContentsTab = 0;
    static constexpr int kIndexTab = 1;

private:
    void fillContents(const ChmSitemap& sitemap);
    void fillIndex(const ChmSitemap& sitemap);
    void selectIndexEntry(const QString& text);
    void showSelectedIndexEntry();

    std::shared_ptr<const ChmArchive> m_archive;
    QString m_fileName;
    ChmBrowser* m_browser = nullptr;
    QTabWidget* m_tabs = nullptr;
    QTreeWidget* m_contents = nullptr;
    QListWidget* m_index = nullptr;
    QLineEdit* m_indexSearch = nullptr;
};
