/*
 * Builds the help window and links its contents tree, keyword list and page view. Tree items and
 * list rows carry the page of their sitemap entry under kLocalRole; choosing one passes that page
 * to showPage(), which hands it to the browser. The constructor fills both lists from the archive
 * but shows no page, so a caller follows it with showPage(), showContents() or showIndex().
 * Without an archive the lists stay empty and the error text remains.
 */
#include "platform/htmlhelp/chm_help_window.h"

#include "platform/htmlhelp/chm_archive.h"
#include "platform/htmlhelp/chm_browser.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kLocalRole = Qt::UserRole;

// No archive, no name and an unreadable object all give nullopt, so a help file lacking contents
// or index still opens, with that tab empty.
std::optional<ChmSitemap> readSitemap(const ChmArchive* archive, const QString& path)
{
    if (!archive || path.isEmpty())
        return std::nullopt;
    const std::optional<QByteArray> bytes = archive->read(path);
    if (!bytes)
        return std::nullopt;
    return ChmSitemap::parse(*bytes);
}

} // namespace

ChmHelpWindow::ChmHelpWindow(std::shared_ptr<const ChmArchive> archive, QString fileName)
    : m_archive(std::move(archive)), m_fileName(std::move(fileName))
{
    // Requires a window created with new, and whoever keeps a pointer to it must expect it to
    // vanish after closing.
    setAttribute(Qt::WA_DeleteOnClose);
    // A help window open beside the program must not keep it running when its main window closes.
    setAttribute(Qt::WA_QuitOnClose, false);
    // Uses the member, since the archive parameter has been moved from.
    const QString title = m_archive ? m_archive->systemInfo().title : QString();
    // completeBaseName() cuts only the last suffix: "Pultimp.de.chm" gives "Pultimp.de".
    setWindowTitle(title.isEmpty() ? QFileInfo(m_fileName).completeBaseName() : title);
    resize(900, 640);

    m_browser = new ChmBrowser(m_archive);
    m_browser->setObjectName(QStringLiteral("HelpPage"));

    m_contents = new QTreeWidget;
    m_contents->setHeaderHidden(true);
    // Activation covers the Enter key, while the click handler below makes a single click enough
    // where the style activates on double click. Entries without a page, such as mere headings, do
    // nothing.
    connect(m_contents, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        const QString local = item->data(0, kLocalRole).toString();
        if (!local.isEmpty())
            showPage(local);
    });
    connect(m_contents, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        const QString local = item->data(0, kLocalRole).toString();
        if (!local.isEmpty())
            showPage(local);
    });

    m_indexSearch = new QLineEdit;
    m_indexSearch->setPlaceholderText(QStringLiteral("Stichwort eingeben"));
    m_index = new QListWidget;
    auto* showButton = new QPushButton(QStringLiteral("Anzeigen"));
    // textEdited fires for typing but not for setText(), so showIndex() can fill the field and
    // then call selectIndexEntry() itself.
    connect(m_indexSearch, &QLineEdit::textEdited, this, &ChmHelpWindow::selectIndexEntry);
    connect(m_indexSearch, &QLineEdit::returnPressed, this, &ChmHelpWindow::showSelectedIndexEntry);
    connect(m_index, &QListWidget::itemActivated, this, &ChmHelpWindow::showSelectedIndexEntry);
    connect(showButton, &QPushButton::clicked, this, &ChmHelpWindow::showSelectedIndexEntry);
    auto* indexPane = new QWidget;
    auto* indexLayout = new QVBoxLayout(indexPane);
    indexLayout->setContentsMargins(0, 0, 0, 0);
    indexLayout->addWidget(m_indexSearch);
    indexLayout->addWidget(m_index);
    indexLayout->addWidget(showButton);

    m_tabs = new QTabWidget;
    // The order of the two addTab() calls must match kContentsTab (0) and kIndexTab (1).
    m_tabs->addTab(m_contents, QStringLiteral("Inhalt"));
    m_tabs->addTab(indexPane, QStringLiteral("Index"));

    auto* back = new QToolButton;
    back->setText(QStringLiteral("Zur\u00fcck"));
    auto* forward = new QToolButton;
    forward->setText(QStringLiteral("Vorw\u00e4rts"));
    auto* home = new QToolButton;
    home->setText(QStringLiteral("Startseite"));
    // There is no history yet; the browser's signals below enable the buttons as soon as there is.
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(back, &QToolButton::clicked, m_browser, &QTextBrowser::backward);
    connect(forward, &QToolButton::clicked, m_browser, &QTextBrowser::forward);
    connect(home, &QToolButton::clicked, this, &ChmHelpWindow::showDefaultTopic);
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QToolButton::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, forward, &QToolButton::setEnabled);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(back);
    buttons->addWidget(forward);
    buttons->addWidget(home);
    buttons->addStretch();

    auto* splitter = new QSplitter;
    splitter->addWidget(m_tabs);
    splitter->addWidget(m_browser);
    splitter->setStretchFactor(1, 3);
    // The two widths add up to the 900 pixels set by resize() above.
    splitter->setSizes({240, 660});

    // The layout makes the widgets created without a parent children of this window, which then
    // deletes them.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(splitter);

    if (!m_archive) {
        m_browser->setHtml(QStringLiteral("<h2>Die Hilfedatei kann nicht ge\u00f6ffnet werden.</h2><p>%1</p>")
                               .arg(m_fileName.toHtmlEscaped()));
        return;
    }
    if (const std::optional<ChmSitemap> contents = readSitemap(m_archive.get(), m_archive->systemInfo().contentsFile))
        fillContents(*contents);
    if (const std::optional<ChmSitemap> index = readSitemap(m_archive.get(), m_archive->systemInfo().indexFile))
        fillIndex(*index);
}

void ChmHelpWindow::fillContents(const ChmSitemap& sitemap)
{
    // parents[level] is the item that entries of level + 1 go under.
    QList<QTreeWidgetItem*> parents;
    for (const ChmSitemap::Entry& entry : sitemap.entries) {
        // Cuts the list back so that its last item is the parent of this entry. For levels 0, 1, 1
        // the third entry drops its sibling and lands under the first. Levels must start at 0 and
        // rise by at most one at a time, because resize() would fill a larger jump with null
        // parents.
        parents.resize(entry.level);
        auto* item = parents.isEmpty() ? new QTreeWidgetItem(m_contents) : new QTreeWidgetItem(parents.constLast());
        item->setText(0, entry.name.isEmpty() ? entry.local : entry.name);
        item->setData(0, kLocalRole, entry.local);
        parents.append(item);
    }
    // Opens the top-level items, so their direct children are visible at the start.
    m_contents->expandToDepth(0);
}

void ChmHelpWindow::fillIndex(const ChmSitemap& sitemap)
{
    for (const ChmSitemap::Entry& entry : sitemap.entries) {
        // Unlike in the contents, an entry without a name is left out, as there would be no
        // keyword to search for.
        if (entry.name.isEmpty())
            continue;
        // Sub-keywords show indented under their main keyword, as in the index file.
        auto* item = new QListWidgetItem(QString(entry.level * 4, u' ') + entry.name, m_index);
        item->setData(kLocalRole, entry.local);
    }
}

bool ChmHelpWindow::showPage(const QString& page)
{
    // A file that could not be opened keeps saying so.
    return m_archive && m_browser->showPage(page);
}

void ChmHelpWindow::showDefaultTopic()
{
    if (!m_archive)
        return;
    QString topic = m_archive->systemInfo().defaultTopic;
    if (topic.isEmpty()) {
        // With no default topic given, takes the first item from the top of the tree that has a
        // page. If none has one, the view stays as it is.
        for (QTreeWidgetItemIterator it(m_contents); *it && topic.isEmpty(); ++it)
            topic = (*it)->data(0, kLocalRole).toString();
    }
    if (!topic.isEmpty())
        showPage(topic);
}

void ChmHelpWindow::showContents()
{
    m_tabs->setCurrentIndex(kContentsTab);
    // The path is also empty while the not-found page shows, so the default topic replaces that
    // page too.
    if (m_browser->currentPage().isEmpty())
        showDefaultTopic();
}

void ChmHelpWindow::showIndex(const QString& keyword)
{
    m_tabs->setCurrentIndex(kIndexTab);
    m_indexSearch->setText(keyword);
    selectIndexEntry(keyword);
    const QListWidgetItem* item = m_index->currentItem();
    // The selected row may match only at its start or be left from an earlier search. For "Export"
    // the row "Exportieren" is selected, but its page is not opened. trimmed() removes the
    // indentation of sub-keywords.
    if (item && item->text().trimmed().compare(keyword.trimmed(), Qt::CaseInsensitive) == 0)
        showSelectedIndexEntry();
    else if (m_browser->currentPage().isEmpty())
        showDefaultTopic();
}

void ChmHelpWindow::selectIndexEntry(const QString& text)
{
    const QString wanted = text.trimmed();
    for (int row = 0; row < m_index->count(); ++row) {
        QListWidgetItem* item = m_index->item(row);
        // An empty search text matches the first row, since any string starts with the empty one.
        // When nothing matches, the old selection stays.
        if (item->text().trimmed().startsWith(wanted, Qt::CaseInsensitive)) {
            m_index->setCurrentItem(item);
            // Puts the match at the top, so that the keywords following it can be seen as well.
            m_index->scrollToItem(item, QAbstractItemView::PositionAtTop);
            return;
        }
    }
}

void ChmHelpWindow::showSelectedIndexEntry()
{
    const QListWidgetItem* item = m_index->currentItem();
    // No row is current when the index is empty or nothing has been selected yet.
    if (!item)
        return;
    const QString local = item->data(kLocalRole).toString();
    if (!local.isEmpty())
        showPage(local);
}
