// Speed of the rich document editor's view on a long document under the offscreen platform:
// the first paint, one typed character in the middle, and scrolling by pages.
#include "bench/long_rich_document.h"
#include "platform/richview/rich_document.h"
#include "platform/richview/rv_style.h"
#include "platform/richview/widget/rich_view_edit.h"
#include "platform/richview/widget/rich_view_layout.h"
#include "platform/richview/widget/rich_view_picture_cache.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using benchdoc::kItems;
using benchdoc::setUpStyles;

void report(const char* what, double value, const char* unit, const char* goal, bool met)
{
    std::printf("%-52s %10.2f %-5s goal %-10s %s\n", what, value, unit, goal, met ? "met" : "MISSED");
}

double ms(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

// The times of 50 rounds of the step in milliseconds, sorted: the median in the middle, the worst
// last.
template <typename Step> std::vector<double> sortedTimes(Step step)
{
    std::vector<double> times;
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer timer;
        timer.start();
        step();
        times.push_back(ms(timer));
    }
    std::sort(times.begin(), times.end());
    return times;
}

void sendKey(QWidget* widget, int key, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    RVStyle style;
    setUpStyles(style);
    RichViewEdit edit(style);
    edit.resize(800, 600);
    edit.show();
    QApplication::processEvents();
    RichDocument document = benchdoc::makeDocument();
    std::printf("document: %d items\n", document.itemCount());

    // 1. From handing the document over to the first painted view.
    {
        QElapsedTimer timer;
        timer.start();
        edit.setDocument(std::move(document));
        edit.format();
        edit.viewport()->repaint();
        const double first = ms(timer);
        report("first paint of a 200,000-item document", first, "ms", "< 500 ms", first < 500);
    }

    // 2. Characters typed in the middle, each relaid out and repainted at once.
    {
        const int middle = kItems / 2 + 1;
        edit.selectRange(middle, 10, middle, 10);
        edit.ensureCaretVisible();
        QApplication::processEvents();
        edit.viewport()->repaint();
        std::vector<double> times = sortedTimes([&] {
            sendKey(&edit, Qt::Key_X, QStringLiteral("x"));
            QApplication::processEvents();
            edit.viewport()->repaint();
        });
        const double median = times[times.size() / 2];
        const double worst = times.back();
        report("typed character in the middle, median", median, "ms", "< 16 ms", median < 16);
        std::printf("  (worst of 50: %.2f ms; single frames on a shared machine vary)\n", worst);
        // The same with the view's own repaint of what changed instead of the whole view.
        times = sortedTimes([&] {
            sendKey(&edit, Qt::Key_X, QStringLiteral("x"));
            QApplication::processEvents();
            QApplication::processEvents();
        });
        std::printf("  (with the view repainting only the changed paragraph: median %.2f ms, worst %.2f ms)\n",
                    times[times.size() / 2], times.back());
    }

    // 2b. Undo of the characters typed above: typing in one go is one undo step, so this takes
    // back all of them (the editor reports the whole document changed).
    {
        QElapsedTimer timer;
        timer.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
        QApplication::sendEvent(&edit, &press);
        QApplication::processEvents();
        edit.viewport()->repaint();
        const double undo = ms(timer);
        report("undo of the typing above, repainted", undo, "ms", "< 16 ms", undo < 16);
    }

    // 3. Page by page down from the middle, each page painted.
    {
        QScrollBar* bar = edit.verticalScrollBar();
        const std::vector<double> times = sortedTimes([&] {
            bar->setValue(bar->value() + bar->pageStep());
            QApplication::processEvents();
            edit.viewport()->repaint();
        });
        const double median = times[times.size() / 2];
        const double worst = times.back();
        report("scrolling one page, median", median, "ms", "< 16 ms", median < 16);
        std::printf("  (worst of 50: %.2f ms)\n", worst);
    }

    // 4. A jump to the document's end (Ctrl+End), laid out where it lands.
    {
        QElapsedTimer timer;
        timer.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
        QApplication::sendEvent(&edit, &press);
        QApplication::processEvents();
        edit.viewport()->repaint();
        const double jump = ms(timer);
        report("jump to the end and paint", jump, "ms", "< 16 ms", jump < 16);
    }
    // 5. How close the height estimates of paragraphs not yet laid out come to their laid-out
    // heights (the scroll bar's honesty), over the first 2,000 paragraphs.
    {
        RichViewPictureCache pictures;
        RichViewLayout layout(edit.document(), style, pictures);
        layout.setWidth(680);
        layout.rebuild();
        const int n = std::min(2000, layout.paragraphCount());
        const int estimated = layout.top(n);
        QElapsedTimer timer;
        timer.start();
        for (int p = 0; p < n; ++p)
            layout.paragraph(p);
        const double perParagraph = ms(timer) / n;
        const int laidOut = layout.top(n);
        std::printf("  (estimated height of %d paragraphs %d px, laid out %d px: %+.1f %%; %.3f ms per paragraph)\n", n,
                    estimated, laidOut, 100.0 * (estimated - laidOut) / std::max(1, laidOut), perParagraph);
    }
    // 6. A list of 10,000 items with a part each: every paragraph laid out in order, as scrolling
    // through it does, each marker counting its number from the list's start.
    {
        RVStyle listStyle;
        ListLevel first;
        first.kind = RVListKind::Decimal;
        first.formatString = QStringLiteral("%0:s.");
        ListLevel second;
        second.kind = RVListKind::LowerAlpha;
        second.formatString = QStringLiteral("%1:s)");
        ListStyle outline;
        outline.levels = {first, second};
        listStyle.listStyles = {outline};
        RichDocument list;
        for (int i = 0; i < 20000; ++i) {
            RichItem marker;
            marker.styleNo = rvsListMarker;
            marker.listNo = 0;
            marker.listLevel = i % 2;
            list.append(std::move(marker));
            RichItem text;
            text.paragraphStart = false;
            text.text = QStringLiteral("Punkt %1").arg(i / 2 + 1);
            list.append(std::move(text));
        }
        RichViewPictureCache pictures;
        RichViewLayout layout(list, listStyle, pictures);
        layout.setWidth(680);
        layout.rebuild();
        QElapsedTimer timer;
        timer.start();
        for (int p = 0; p < layout.paragraphCount(); ++p)
            layout.paragraph(p);
        const double perParagraph = ms(timer) / layout.paragraphCount();
        report("a 10,000-item list laid out, per paragraph", perParagraph, "ms", "< 0.2 ms", perParagraph < 0.2);
    }
    return 0;
}
