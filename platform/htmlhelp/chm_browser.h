#pragma once

#include <QTextBrowser>

#include <memory>

class ChmArchive;

// A QTextBrowser that reads everything a page refers to (pages, images, stylesheets) from one
// help file. Pages inside the file are addressed as "chm:/path#anchor", so relative links and
// images resolve against the page that names them. Links that leave the help file (http, https,
// mailto) open outside; links to pages the file lacks show a not-found page.
class ChmBrowser : public QTextBrowser {
    Q_OBJECT
public:
    static constexpr const char* kScheme = "chm";

    explicit ChmBrowser(std::shared_ptr<const ChmArchive> archive, QWidget* parent = nullptr);

    // page: the path inside the help file with an optional "#anchor" ("/Pultimp.htm#export").
    // Returns false (and shows the not-found page) when the file has no such page.
    bool showPage(const QString& page);
    // The path of the page on show without its anchor ("/Pultimp.htm"); empty for the not-found page.
    QString currentPage() const { return m_currentPage; }

    QVariant loadResource(int type, const QUrl& name) override;

    static QUrl pageUrl(const QString& page);

private:
    void followLink(const QUrl& link);
    void showNotFound(const QString& page);

    std::shared_ptr<const ChmArchive> m_archive;
    QString m_currentPage;
    QUrl m_base;
};
