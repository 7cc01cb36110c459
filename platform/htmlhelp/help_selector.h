#pragma once

#include <QStringList>

// Chooses a viewer when several offer help. Both lists have one line per registered viewer, at
// index viewer number - 1 (viewers are numbered from 1 in order of registration); the line is
// empty for a viewer that does not offer. The answer is such an index; an index of a viewer
// that does not offer, or -1, means no help.
class HelpSelector {
public:
    virtual ~HelpSelector() = default;

    // Lines: the viewers' help strings for the keyword, joined by ", ".
    virtual int selectKeyword(const QStringList& keywords) = 0;
    // Lines: the names of the viewers that can show a table of contents.
    virtual int tableOfContents(const QStringList& contents) = 0;
};
