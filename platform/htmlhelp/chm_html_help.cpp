#include "platform/htmlhelp/chm_html_help.h"

#include "platform/htmlhelp/chm_archive.h"
#include "platform/htmlhelp/chm_help_window.h"
#include "platform/htmlhelp/chm_library.h"

#include <QFileInfo>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// A new help window stands beside the window that asked for it, as far as the screen allows, so
// that both stay readable; it lies wholly on the caller's screen, its frame included, and is
// made smaller where the screen is smaller. It is not shown yet and has no frame of its own: the
// caller's frame, drawn by the same window manager, stands for it.
void placeBeside(ChmHelpWindow* window, htmlhelp::WindowHandle caller)
{
    const QWidget* owner = caller ? QWidget::find(static_cast<WId>(caller)) : nullptr;
    if (!owner)
        return;
    const QScreen* screen = owner->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    const QRect ownerFrame = owner->frameGeometry();
    const QRect ownerClient = owner->geometry();
    const QSize frame(ownerFrame.width() - ownerClient.width(), ownerFrame.height() - ownerClient.height());
    QPoint topLeft(ownerFrame.right() + 1, ownerFrame.top());
    if (available.isValid()) {
        const QSize fits = available.size() - frame;
        window->resize(window->size().boundedTo(fits.expandedTo(window->minimumSizeHint())));
        const QSize outer = window->size() + frame;
        topLeft.setX(std::max(available.left(), std::min(topLeft.x(), available.right() + 1 - outer.width())));
        topLeft.setY(std::max(available.top(), std::min(topLeft.y(), available.bottom() + 1 - outer.height())));
    }
    window->move(topLeft);
}

} // namespace

std::unique_ptr<ChmHtmlHelp> ChmHtmlHelp::load(const char* soname)
{
    std::shared_ptr<ChmLibrary> library = ChmLibrary::load(soname ? soname : ChmLibrary::kSoname);
    if (!library)
        return nullptr;
    return std::make_unique<ChmHtmlHelp>(std::move(library));
}

ChmHtmlHelp::ChmHtmlHelp(std::shared_ptr<ChmLibrary> library) : m_library(std::move(library)) {}

// Deletes at once instead of calling close(), which leaves the deletion to the event loop.
// Deleting a null pointer does nothing.
ChmHtmlHelp::~ChmHtmlHelp()
{
    // The windows hold archives that need the library: close them while it is loaded.
    for (const QPointer<ChmHelpWindow>& window : std::as_const(m_windows))
        delete window.data();
}

QList<ChmHelpWindow*> ChmHtmlHelp::windows() const
{
    QList<ChmHelpWindow*> open;
    for (const QPointer<ChmHelpWindow>& window : m_windows) {
        if (window)
            open.append(window.data());
    }
    return open;
}

ChmHelpWindow* ChmHtmlHelp::windowFor(const QString& fileName, htmlhelp::WindowHandle caller)
{
    // The absolute path lets a relative and an absolute name of the same file share a window.
    const QString key = QFileInfo(fileName).absoluteFilePath();
    // A window the user closed is hidden until it deletes itself: do not bring it back.
    m_windows.removeIf([](const QPointer<ChmHelpWindow>& window) { return window.isNull() || !window->isVisible(); });
    for (const QPointer<ChmHelpWindow>& window : std::as_const(m_windows)) {
        if (window->fileName() == key)
            return window.data();
    }
    // A null archive is passed on as well; the window then shows its error text.
    std::shared_ptr<const ChmArchive> archive = ChmArchive::open(m_library, key);
    auto* window = new ChmHelpWindow(std::move(archive), key);
    window->setObjectName(QStringLiteral("HtmlHelpWindow"));
    // The window is still hidden here. It must be shown before the next call, or removeIf() above
    // would drop it from the list; htmlHelp() does so at its end.
    m_windows.append(window);
    placeBeside(window, caller);
    return window;
}

void ChmHtmlHelp::closeAll()
{
    for (const QPointer<ChmHelpWindow>& window : std::as_const(m_windows)) {
        if (window)
            window->close(); // deletes itself
    }
    m_windows.clear();
}

htmlhelp::WindowHandle ChmHtmlHelp::htmlHelp(htmlhelp::WindowHandle caller, const QString& file, unsigned command,
                                            const htmlhelp::CommandData& data)
{
    // Handled first because it needs no file name.
    if (command == htmlhelp::HH_CLOSE_ALL) {
        closeAll();
        return 0;
    }
    // Other commands return before any window is created.
    if (command != htmlhelp::HH_DISPLAY_TOPIC && command != htmlhelp::HH_DISPLAY_TOC
        && command != htmlhelp::HH_DISPLAY_INDEX)
        return 0;
    if (file.isEmpty())
        return 0;

    // "Pultimp.chm::/seite.htm" splits into "Pultimp.chm" and "/seite.htm"; without "::" the page
    // is empty and the default topic is used.
    const qsizetype separator = file.indexOf(QStringLiteral("::"));
    const QString fileName = separator < 0 ? file : file.left(separator);
    const QString page = separator < 0 ? QString() : file.mid(separator + 2);
    ChmHelpWindow* window = windowFor(fileName, caller);
    switch (command) {
    case htmlhelp::HH_DISPLAY_TOPIC:
        if (page.isEmpty())
            window->showDefaultTopic();
        else
            window->showPage(page);
        break;
    case htmlhelp::HH_DISPLAY_TOC:
        window->showContents();
        break;
    case htmlhelp::HH_DISPLAY_INDEX: {
        // get_if() gives null when data holds something other than a string; the index then opens
        // with an empty search field.
        const QString* keyword = std::get_if<QString>(&data);
        window->showIndex(keyword ? *keyword : QString());
        break;
    }
    default:
        break;
    }
    window->show();
    window->raise();
    window->activateWindow();
    // The handle is returned even when the page was missing, since the window then shows its
    // not-found page.
    return window->winId();
}
