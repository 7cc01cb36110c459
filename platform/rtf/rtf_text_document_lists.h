#pragma once

#include "platform/rtf/rtf_builder.h"

#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QString>
#include <QTextList>

#include <array>
#include <optional>
#include <vector>

class QTextCursor;

// The lists of the source editor's QTextDocument, made from the lists the RTF defines and the
// numbers its writer showed.
//
// QTextList has one format, so each level of a list is a QTextList of its own, and each run of
// a second level under one item of the first is one more, so that Qt counts it from its start
// ("1. a) b) 2. a) b)"). The runs of one list carry its number and the formats of its levels
// (kListIdentityProperty, kListLevelsProperty), and the writers give them as one list again.
//
// A paragraph whose shown number (\listtext) differs from the one its list would count to
// begins the list anew there, at the number shown: a second list of the same kind, which Word
// and LibreOffice write into the list before it (or beside it with a definition of its own that
// equals it), and a list restarted at a number of the teacher's choice.
class RtfTextDocumentLists {
public:
    void define(int listIndex, const RtfList& list);
    // The list the cursor's block, a paragraph of level `level` of list `listIndex`, goes into
    // (a new one holds the block already); null when the RTF defined no such list.
    // shownNumber: the writer's text before the paragraph (\listtext), empty when none came.
    QTextList* listFor(QTextCursor& cursor, int listIndex, int level, const QString& shownNumber);

private:
    // One list as it runs through the document, from its start or a new beginning.
    struct Run {
        int identity = 0;
        std::array<int, 9> count{};   // items counted on each level since the level above
        std::array<int, 9> start{};   // the first number of each level
        std::array<QPointer<QTextList>, 9> current; // the run of each level items go into
        std::vector<QPointer<QTextList>> members;   // every QTextList of the list
        std::array<bool, 9> levelInUse{};
    };

    Run newRun(const RtfList& list);
    std::optional<int> numberShown(int listIndex, int level, const QString& shownNumber);
    void joinMembers(Run& run, bool levelsChanged, QTextList* added, int levelCount, const RtfList& list);

    std::vector<RtfList> m_lists;
    QHash<int, Run> m_runs; // by list index: the run its next paragraph continues
    QHash<qint64, QRegularExpression> m_shownPatterns;
    int m_nextIdentity = 0;
};
