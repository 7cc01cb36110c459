/*
 * Turns sitemap markup into a flat list of entries with levels. parse() decodes the bytes, jumps
 * from one "<" to the next and lets readTag() consume a tag and return where to go on. The list
 * tags change a depth counter, an object tag starts an entry, its param tags fill it, and the end
 * tag of the object appends it. Text between tags is ignored.
 */
#include "platform/htmlhelp/chm_sitemap.h"

#include "platform/htmlhelp/chm_text.h"

#include <algorithm>

namespace {

bool isSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f'; }

// One tag: its lower-cased name (with a leading "/" for an end tag) and its attributes.
struct Tag {
    QString name;
    QList<std::pair<QString, QString>> attributes; // names lower-cased, values decoded

    // The first attribute of that name wins. A missing one and an empty one both give an empty
    // string; key must be lower case.
    QString attribute(QStringView key) const
    {
        for (const auto& [attributeName, value] : attributes) {
            if (attributeName == key)
                return value;
        }
        return {};
    }
};

// Reads the tag whose "<" is at pos; returns the position after its ">" (or the end).
qsizetype readTag(const QString& text, qsizetype pos, Tag& tag)
{
    const qsizetype size = text.size();
    qsizetype p = pos + 1;
    qsizetype nameStart = p;
    // The slash stays part of the name because nameStart lies before it: "</UL>" becomes "/ul".
    if (p < size && text[p] == u'/')
        ++p;
    while (p < size && !isSpace(text[p]) && text[p] != u'>' && text[p] != u'/')
        ++p;
    tag.name = text.mid(nameStart, p - nameStart).toLower();
    while (p < size && text[p] != u'>') {
        if (isSpace(text[p]) || text[p] == u'/') {
            ++p;
            continue;
        }
        const qsizetype keyStart = p;
        while (p < size && !isSpace(text[p]) && text[p] != u'=' && text[p] != u'>')
            ++p;
        const QString key = text.mid(keyStart, p - keyStart).toLower();
        while (p < size && isSpace(text[p]))
            ++p;
        QString value;
        if (p < size && text[p] == u'=') {
            ++p;
            while (p < size && isSpace(text[p]))
                ++p;
            // Inside quotes a ">" or a space belongs to the value. Without a closing quote the
            // value runs to the end of the text.
            if (p < size && (text[p] == u'"' || text[p] == u'\'')) {
                const QChar quote = text[p];
                const qsizetype valueStart = ++p;
                while (p < size && text[p] != quote)
                    ++p;
                value = text.mid(valueStart, p - valueStart);
                if (p < size)
                    ++p;
            } else {
                const qsizetype valueStart = p;
                // A "/" does not end an unquoted value, so type=text/sitemap is read whole.
                while (p < size && !isSpace(text[p]) && text[p] != u'>')
                    ++p;
                value = text.mid(valueStart, p - valueStart);
            }
        }
        // A stray "=" gives an empty key. Its value has been consumed, so the loop moves on, but
        // nothing is stored.
        if (!key.isEmpty())
            tag.attributes.append({key, chmtext::decodeEntities(value)});
    }
    return p < size ? p + 1 : size;
}

} // namespace

ChmSitemap ChmSitemap::parse(const QByteArray& bytes)
{
    const QString text = chmtext::decodeHtml(bytes);
    ChmSitemap sitemap;
    int listDepth = 0;   // open <ul> lists
    bool inObject = false;
    Entry current;
    bool haveName = false;
    bool haveLocal = false;

    qsizetype pos = 0;
    while (true) {
        pos = text.indexOf(u'<', pos);
        if (pos < 0)
            break;
        // Has to come before readTag(), which would end at the first ">" and let objects inside
        // the comment be read as entries.
        if (QStringView(text).mid(pos, 4) == u"<!--") {
            const qsizetype end = text.indexOf(QStringLiteral("-->"), pos + 4);
            if (end < 0)
                break;
            pos = end + 3;
            continue;
        }
        Tag tag;
        pos = readTag(text, pos, tag);
        if (tag.name == u"ul") {
            ++listDepth;
        } else if (tag.name == u"/ul") {
            // Surplus end tags must not push the depth below zero, or later lists would count too
            // low.
            listDepth = std::max(0, listDepth - 1);
        } else if (tag.name == u"object") {
            // An object of another type switches collecting off, so its parameters are ignored. An
            // object that was still open is dropped.
            inObject = tag.attribute(u"type").compare(u"text/sitemap", Qt::CaseInsensitive) == 0;
            current = Entry();
            haveName = haveLocal = false;
        } else if (tag.name == u"param" && inObject) {
            const QString name = tag.attribute(u"name");
            // Flags rather than empty strings mark what was seen, so an empty first value also
            // keeps later ones out.
            if (!haveName && name.compare(u"Name", Qt::CaseInsensitive) == 0) {
                current.name = tag.attribute(u"value");
                haveName = true;
            } else if (!haveLocal && name.compare(u"Local", Qt::CaseInsensitive) == 0) {
                current.local = tag.attribute(u"value");
                haveLocal = true;
            }
        } else if (tag.name == u"/object" && inObject) {
            inObject = false;
            if (haveName || haveLocal) {
                const int previous = sitemap.entries.isEmpty() ? -1 : sitemap.entries.constLast().level;
                // Limits the level to one more than the previous entry's: with four lists open
                // after an entry at level 0, 3 becomes 1. Before the first entry previous is -1,
                // so the upper bound is 0 and never falls below the lower one.
                current.level = std::clamp(listDepth - 1, 0, std::min(kMaxLevel, previous + 1));
                sitemap.entries.append(current);
            }
        }
    }
    return sitemap;
}
