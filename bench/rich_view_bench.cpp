// Speed of the rich document on a long document: range copy and paste through the clipboard,
// marker search and deletion, and the own format's save and load.
#include "bench/long_rich_document.h"
#include "platform/richview/rich_view_editor.h"
#include "platform/richview/widget/rich_view_edit.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

namespace {

using benchdoc::kItems;
using benchdoc::setUpStyles;
constexpr int kMarkers = 5000;
constexpr int kRanges = 2000;

void report(const char* what, double value, const char* unit, const char* goal, bool met)
{
    std::printf("%-52s %10.1f %-5s goal %-10s %s\n", what, value, unit, goal, met ? "met" : "MISSED");
}

template <typename Source, typename Target>
void copyRanges(const char* what, Source& re, Target& target)
{
    QElapsedTimer timer;
    timer.start();
    const int per = kItems / kRanges;
    qint64 pastedItems = 0;
    for (int r = 0; r < kRanges; ++r) {
        target.clear();
        target.deleteUnusedStyles(true, true, true);
        re.selectRange(r * per, 0, r * per + per - 1, 999);
        re.copy();
        target.paste();
        target.format();
        target.scrollToTop();
        pastedItems += target.itemCount();
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    report(what, ms, "ms", "< 1000 ms", ms < 1000 && pastedItems == kItems);
}

template <typename Editor>
void deleteMarkers(const char* what, Editor& re)
{
    QElapsedTimer timer;
    timer.start();
    int found = 0;
    re.selectRange(0, 1, 0, 1);
    while (re.searchText(QStringLiteral("°@"))) {
        re.deleteSelection();
        ++found;
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    report(what, ms, "ms", "< 500 ms", ms < 500 && found == kMarkers);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    RVStyle style;
    setUpStyles(style);
    RichViewEditor re(style);
    re.setDocument(benchdoc::makeDocument(40));
    qint64 textChars = 0;
    for (int i = 0; i < re.itemCount(); ++i)
        textChars += re.document().item(i).text.size();
    std::printf("document: %d items, %.1f MB of text (%lld characters)\n", re.itemCount(), double(textChars) / 1e6,
                static_cast<long long>(textChars));

    // 1. Consecutive ranges that cover the document, each copied and pasted into an emptied
    // editor, as the splitter does.
    {
        RVStyle targetStyle;
        RichViewEditor target(targetStyle);
        copyRanges("select, copy and paste 2,000 ranges", re, target);
    }

    // 2. Own format save and load of the whole document; the best of three runs, as the
    // machine may be busy with other work.
    {
        QByteArray bytes;
        double saveSeconds = 1e9;
        double loadSeconds = 1e9;
        int loadedItems = 0;
        for (int run = 0; run < 3; ++run) {
            bytes.clear();
            QElapsedTimer timer;
            timer.start();
            QBuffer out(&bytes);
            out.open(QIODevice::WriteOnly);
            re.saveRVF(out, false);
            saveSeconds = std::min(saveSeconds, double(timer.nsecsElapsed()) / 1e9);
            RVStyle loadedStyle;
            RichViewEditor loaded(loadedStyle);
            QBuffer in(&bytes);
            in.open(QIODevice::ReadOnly);
            timer.restart();
            loaded.loadRVF(in);
            loadSeconds = std::min(loadSeconds, double(timer.nsecsElapsed()) / 1e9);
            loadedItems = loaded.itemCount();
        }
        const double mb = double(bytes.size()) / 1e6;
        std::printf("  (own format: %.1f MB, save %.1f ms, load %.1f ms, best of 3)\n", mb, saveSeconds * 1e3,
                    loadSeconds * 1e3);
        report("save in the own format", mb / saveSeconds, "MB/s", ">= 200", mb / saveSeconds >= 200);
        report("load the own format", mb / loadSeconds, "MB/s", ">= 200",
               mb / loadSeconds >= 200 && loadedItems == re.itemCount());
    }

    // 3. Markers found by forward search from the caret and deleted, as the preparation does.
    deleteMarkers("find and delete 5,000 markers", re);

    // The same with the program's editors, views that lay out what they show.
    {
        RVStyle viewStyle;
        setUpStyles(viewStyle);
        RichViewEdit view(viewStyle);
        view.resize(700, 500);
        view.setDocument(benchdoc::makeDocument(40));
        view.format();
        RVStyle targetStyle;
        RichViewEdit target(targetStyle);
        target.resize(560, 300);
        copyRanges("the same 2,000 ranges between views", view, target);
        deleteMarkers("the same 5,000 markers in a view", view);
    }
    return 0;
}
