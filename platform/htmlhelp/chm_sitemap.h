#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A help file's contents (.hhc) or index (.hhk): the "text/sitemap" objects of an HTML list,
// in document order, each with its nesting level. Sitemaps are written by hand or by tools and
// are often sloppy, so the reader tolerates anything: unknown tags are skipped, unclosed lists
// end at the end of the text, and nesting deeper than kMaxLevel stays at kMaxLevel.
struct ChmSitemap {
    struct Entry {
        QString name;  // the first "Name" parameter (the title, or the index keyword)
        QString local; // the first "Local" parameter: the page inside the help file, may hold "#anchor"
        int level = 0; // 0 for the outer list; at most one more than the entry before it
    };

    static constexpr int kMaxLevel = 32;

    QList<Entry> entries;

    static ChmSitemap parse(const QByteArray& bytes);
};
