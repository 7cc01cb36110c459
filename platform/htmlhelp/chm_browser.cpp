/*
 * Shows the pages of one help file and fetches what they refer to from the archive. A click
 * arrives in followLink(), which hands pages of the help file to showPage() and web or mail links
 * to the desktop. showPage() checks that the page exists, records it and calls setSource(), which
 * in turn asks loadResource() for the content.
 */
#include "platform/htmlhelp/chm_browser.h"

#include "platform/htmlhelp/chm_archive.h"
#include "platform/htmlhelp/chm_text.h"

#include <QDesktopServices>
#include <QTextDocument>

namespace {

// "Pultimp.chm::/seite.htm" and "ms-its:Pultimp.chm::/seite.htm" name a page of the (same) help
// file; keep the part after "::".
QString pageOfChmLink(const QString& link)
{
    // A link without "::" gives an empty string, which followLink() takes as an ordinary link.
    const qsizetype at = link.indexOf(QStringLiteral("::"));
    return at < 0 ? QString() : link.mid(at + 2);
}

} // namespace

ChmBrowser::ChmBrowser(std::shared_ptr<const ChmArchive> archive, QWidget* parent)
    : QTextBrowser(parent), m_archive(std::move(archive))
{
    // Otherwise QTextBrowser would follow clicks itself and bypass followLink() and the not-found
    // page.
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &ChmBrowser::followLink);
}

QUrl ChmBrowser::pageUrl(const QString& page)
{
    // "Pultimp.htm#export" becomes path "/Pultimp.htm" and fragment "export"; left in the path,
    // the # would count as part of the file name.
    const qsizetype hash = page.indexOf(u'#');
    QString path = hash < 0 ? page : page.left(hash);
    if (!path.startsWith(u'/'))
        path.prepend(u'/');
    QUrl url;
    url.setScheme(QString::fromLatin1(kScheme));
    url.setPath(path);
    if (hash >= 0)
        url.setFragment(page.mid(hash + 1));
    return url;
}

bool ChmBrowser::showPage(const QString& page)
{
    const QUrl url = pageUrl(page);
    if (!m_archive || !m_archive->contains(url.path())) {
        showNotFound(url.path());
        return false;
    }
    m_currentPage = url.path();
    // Stylesheets and pictures load while the page is parsed, before source() names it.
    m_base = url;
    setSource(url, QTextDocument::HtmlResource);
    return true;
}

void ChmBrowser::showNotFound(const QString& page)
{
    m_currentPage.clear();
    const QString file = m_archive ? m_archive->fileName() : QString();
    // Both names go into HTML and are escaped. Passing them in one arg() call keeps a "%2" inside
    // the file name from being replaced.
    setHtml(QStringLiteral("<h2>Die Seite kann nicht angezeigt werden.</h2><p>Die Hilfedatei %1 enth\u00e4lt die Seite "
                           "<b>%2</b> nicht.</p>")
                .arg(file.toHtmlEscaped(), page.toHtmlEscaped()));
}

void ChmBrowser::followLink(const QUrl& link)
{
    // Comes before resolving, because "ms-its:" is a scheme of its own that the checks below would
    // not accept.
    const QString chmPage = pageOfChmLink(link.toString());
    if (!chmPage.isEmpty()) {
        showPage(chmPage);
        return;
    }
    // On chm:/kap/start.htm the link "seite.htm#a" becomes chm:/kap/seite.htm#a.
    const QUrl target = source().resolved(link);
    if (target.scheme() == QLatin1StringView(kScheme)) {
        showPage(target.path() + (target.hasFragment() ? u'#' + target.fragment() : QString()));
        return;
    }
    // Links with other schemes, such as file:, do nothing.
    if (target.scheme() == u"http" || target.scheme() == u"https" || target.scheme() == u"mailto")
        QDesktopServices::openUrl(target);
}

QVariant ChmBrowser::loadResource(int type, const QUrl& name)
{
    const QUrl url = name.isRelative() ? m_base.resolved(name) : name;
    if (!m_archive || url.scheme() != QLatin1StringView(kScheme))
        return {};
    const std::optional<QByteArray> bytes = m_archive->read(url.path());
    // An invalid QVariant tells Qt that the resource is missing.
    if (!bytes)
        return {};
    switch (type) {
    case QTextDocument::HtmlResource:
    case QTextDocument::StyleSheetResource:
        return chmtext::decodeHtml(*bytes);
    default:
        return *bytes; // images: the document decodes them itself
    }
}
