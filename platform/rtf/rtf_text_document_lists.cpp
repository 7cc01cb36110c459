/*
 * Chooses the QTextList each listed paragraph belongs to and gives it a Qt format made from the
 * RTF level. define() stores the lists; listFor() then takes the paragraphs in document order,
 * since it counts items per level in the list's Run and compares the count with the number shown.
 * A number that does not fit replaces the Run, and an item on an outer level ends the lists below
 * it. Once a Run has a second QTextList, joinMembers() marks them as one list.
 */
#include "platform/rtf/rtf_text_document_lists.h"

#include "platform/rtf/rtf_text_document_builder.h"

#include <QTextCursor>

#include <algorithm>

namespace {

QTextListFormat::Style listStyle(const RtfListLevel& level)
{
    switch (level.kind) {
    case RtfListKind::Decimal: return QTextListFormat::ListDecimal;
    case RtfListKind::LowerAlpha: return QTextListFormat::ListLowerAlpha;
    case RtfListKind::UpperAlpha: return QTextListFormat::ListUpperAlpha;
    case RtfListKind::LowerRoman: return QTextListFormat::ListLowerRoman;
    case RtfListKind::UpperRoman: return QTextListFormat::ListUpperRoman;
    case RtfListKind::None: return QTextListFormat::ListStyleUndefined;
    case RtfListKind::Bullet:
    default: break;
    }
    // Compares the raw format string, not the character unicodeBullet() makes of it. What is not
    // matched here, an empty string included, becomes a disc.
    const QString bullet = level.formatString;
    if (bullet == u"o")
        return QTextListFormat::ListCircle;
    if (bullet == u"\u00A7" || bullet == u"\u25AA" || bullet == u"\u25A0")
        return QTextListFormat::ListSquare;
    return QTextListFormat::ListDisc;
}

// A bullet as the Unicode text it shows. The list writer gives a level no font, so a Symbol or
// Wingdings byte code becomes the character that font draws for it: the bullets Word offers.
// Empty: a symbol-font bullet not known here, or a private-use character of a font the RTF did
// not name, which keep the style's bullet.
QString unicodeBullet(const RtfListLevel& level)
{
    static const QHash<char16_t, char16_t> symbol = {{0xB7, 0x2022}, {0xAE, 0x2192}, {0xDE, 0x21D2}, {0x2D, 0x2212}};
    static const QHash<char16_t, char16_t> wingdings = {
        {0xA7, 0x25AA}, {0x76, 0x2756}, {0xD8, 0x27A2}, {0xFC, 0x2713}, {0xFB, 0x2717}, {0xFE, 0x2611},
        {0xFD, 0x2612}, {0x6C, 0x25CF}, {0x6E, 0x25A0}, {0x6F, 0x25A1}, {0x71, 0x2751}, {0x75, 0x25C6}};
    const QHash<char16_t, char16_t>* table = nullptr;
    if (level.fontName.compare(QLatin1String("Symbol"), Qt::CaseInsensitive) == 0)
        table = &symbol;
    else if (level.fontName.compare(QLatin1String("Wingdings"), Qt::CaseInsensitive) == 0)
        table = &wingdings;
    if (!table) {
        const QString text = level.formatString.trimmed();
        for (const QChar c : text)
            if (c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF)
                return {};
        return text;
    }
    // Each character has to be in the table; one that is missing empties the whole result. U+F0B7
    // in Symbol, for instance, gives nothing, as the key is 0xB7.
    QString text;
    for (const QChar c : level.formatString) {
        const auto it = table->constFind(c.unicode());
        if (it == table->cend())
            return {};
        text += QChar(*it);
    }
    return text;
}

// The format of one level of a list, as QTextListFormat has it.
QTextListFormat levelListFormat(const RtfListLevel& l, int level, int start)
{
    QTextListFormat f;
    f.setStyle(listStyle(l));
    // RTF levels count from 0 here and Qt's indents from 1, so level 0 gets indent 1.
    f.setIndent(level + 1);
    if (l.kind != RtfListKind::Bullet && l.kind != RtfListKind::None) {
        // Splits the format string around the level's own placeholder. For level 1, "%0:s.%1:s)"
        // is cut at position 5: the left part "%0:s." loses its placeholder and leaves the prefix
        // ".", and the suffix is ")". Without an own placeholder neither is set.
        const QString own = u'%' + QString::number(level) + QStringLiteral(":s");
        const qsizetype at = l.formatString.indexOf(own);
        if (at >= 0) {
            QString prefix = l.formatString.left(at);
            // numbers of the outer levels stay out of Qt's prefix
            static const QRegularExpression placeholders(QStringLiteral("%\\d:s"));
            prefix.remove(placeholders);
            f.setNumberPrefix(prefix);
            f.setNumberSuffix(l.formatString.mid(at + own.size()));
        }
    }
    if (l.kind == RtfListKind::Bullet) {
        if (const QString bullet = unicodeBullet(l); !bullet.isEmpty())
            f.setProperty(kListBulletProperty, bullet);
    }
    // A start of 1 is not stored, so a format without the property stands for 1.
    if (start != 1)
        f.setProperty(kListStartProperty, start);
    if (!l.fontName.isEmpty())
        f.setProperty(kListFontProperty, l.fontName);
    return f;
}

// Adds the digits from right to left and subtracts one that is smaller than the largest so far:
// "xiv" gives 5, then 5 - 1 = 4, then 4 + 10 = 14. A letter that is no Roman digit gives no value.
std::optional<int> romanValue(const QString& text)
{
    int value = 0;
    int previous = 0;
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        int digit = 0;
        switch (text.at(i).toLower().unicode()) {
        case u'i': digit = 1; break;
        case u'v': digit = 5; break;
        case u'x': digit = 10; break;
        case u'l': digit = 50; break;
        case u'c': digit = 100; break;
        case u'd': digit = 500; break;
        case u'm': digit = 1000; break;
        default: return std::nullopt;
        }
        value += digit < previous ? -digit : digit;
        previous = std::max(previous, digit);
    }
    return value;
}

// The value of a number as a level of this kind writes it ("12", "c", "iv").
std::optional<int> numberValue(RtfListKind kind, const QString& text)
{
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    switch (kind) {
    case RtfListKind::Decimal: {
        bool ok = false;
        const int value = text.toInt(&ok);
        return ok ? std::optional<int>(value) : std::nullopt;
    }
    case RtfListKind::LowerAlpha:
    case RtfListKind::UpperAlpha: {
        int value = 0;
        for (const QChar c : text) {
            const char16_t lower = c.toLower().unicode();
            if (lower < u'a' || lower > u'z')
                return std::nullopt;
            // Letters are digits from 1 to 26 without a zero: "c" is 3 and "ab" is 1 * 26 + 2 =
            // 28.
            value = value * 26 + (lower - u'a' + 1);
        }
        return value;
    }
    case RtfListKind::LowerRoman:
    case RtfListKind::UpperRoman: return romanValue(text);
    default: return std::nullopt;
    }
}

} // namespace

// Indexes may come with gaps, which resize() fills with default lists. Define a list before
// listFor() first uses it, because its run and its number pattern are made from the levels at that
// time.
void RtfTextDocumentLists::define(int listIndex, const RtfList& list)
{
    if (listIndex < 0)
        return;
    if (m_lists.size() <= static_cast<std::size_t>(listIndex))
        m_lists.resize(static_cast<std::size_t>(listIndex) + 1);
    m_lists[static_cast<std::size_t>(listIndex)] = list;
}

RtfTextDocumentLists::Run RtfTextDocumentLists::newRun(const RtfList& list)
{
    Run run;
    // The fresh identity keeps a restarted list apart from the run it replaces. Counts begin at
    // zero and no QTextList is current.
    run.identity = m_nextIdentity++;
    for (qsizetype level = 0; level < list.levels.size() && level < 9; ++level)
        run.start[static_cast<std::size_t>(level)] = list.levels[level].startAt;
    return run;
}

// The number of the paragraph's own level in the text its writer showed, by the level's format
// ("%0:s." shows "3.", "%0:s.%1:s)" shows "3.b)").
std::optional<int> RtfTextDocumentLists::numberShown(int listIndex, int level, const QString& shownNumber)
{
    if (shownNumber.isEmpty())
        return std::nullopt;
    // Relies on listFor() having checked the index and clamped the level.
    const RtfListLevel& l = m_lists[static_cast<std::size_t>(listIndex)].levels[level];
    if (l.kind == RtfListKind::Bullet || l.kind == RtfListKind::None)
        return std::nullopt;
    // The level, at most 8, fits the low eight bits: list 2, level 1 gives 2 * 256 + 1 = 513.
    const qint64 key = (static_cast<qint64>(listIndex) << 8) | level;
    auto pattern = m_shownPatterns.find(key);
    if (pattern == m_shownPatterns.end()) {
        // The level's format becomes a pattern for the whole text, with the literal parts escaped
        // and only the own number captured. For level 1, "%0:s.%1:s)" matches "3.b)" and captures
        // "b", which numberValue() turns into 2. The pattern is kept, as it serves each later
        // paragraph of the level.
        QString expression = QStringLiteral("^\\s*");
        static const QRegularExpression placeholder(QStringLiteral("%(\\d):s"));
        qsizetype at = 0;
        for (auto it = placeholder.globalMatch(l.formatString); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            expression += QRegularExpression::escape(l.formatString.mid(at, m.capturedStart() - at));
            expression += m.captured(1).toInt() == level ? QStringLiteral("([0-9]+|[A-Za-z]+)") : QStringLiteral("(?:[0-9]+|[A-Za-z]+)");
            at = m.capturedEnd();
        }
        expression += QRegularExpression::escape(l.formatString.mid(at)) + QStringLiteral("\\s*$");
        pattern = m_shownPatterns.insert(key, QRegularExpression(expression));
    }
    const QRegularExpressionMatch m = pattern->match(shownNumber);
    // A format without the level's own placeholder can match but captures nothing.
    if (!m.hasMatch() || m.lastCapturedIndex() < 1)
        return std::nullopt;
    return numberValue(l.kind, m.captured(1));
}

QTextList* RtfTextDocumentLists::listFor(QTextCursor& cursor, int listIndex, int level, const QString& shownNumber)
{
    if (listIndex < 0 || static_cast<std::size_t>(listIndex) >= m_lists.size())
        return nullptr;
    const RtfList& list = m_lists[static_cast<std::size_t>(listIndex)];
    if (list.levels.isEmpty())
        return nullptr;
    const int levelCount = std::min(static_cast<int>(list.levels.size()), 9);
    level = std::clamp(level, 0, levelCount - 1);
    const auto at = static_cast<std::size_t>(level);
    auto found = m_runs.find(listIndex);
    if (found == m_runs.end())
        found = m_runs.insert(listIndex, newRun(list));
    // The reference stays valid to the end, as nothing below inserts into m_runs.
    Run& run = *found;
    const std::optional<int> shown = numberShown(listIndex, level, shownNumber);
    // start + count is the number due next. With start 1 and two items counted, "3." continues the
    // run, while "1." replaces it, outer levels included, and counts from 1. Without a readable
    // number the run just goes on.
    if (shown && *shown != run.start[at] + run.count[at]) {
        run = newRun(list);
        run.start[at] = *shown;
    }
    ++run.count[at];
    // An item here ends the lists below it: the next deeper item counts from its start again and
    // gets a QTextList of its own.
    for (std::size_t deeper = at + 1; deeper < run.count.size(); ++deeper) {
        run.count[deeper] = 0;
        run.current[deeper] = nullptr;
    }
    // The QPointer is null when Qt has deleted the list meanwhile; a new one is made then.
    if (QTextList* existing = run.current[at].data())
        return existing;
    const bool levelsChanged = !run.levelInUse[at];
    run.levelInUse[at] = true;
    QTextList* created = cursor.createList(levelListFormat(list.levels[level], level, run.start[at]));
    run.current[at] = created;
    run.members.emplace_back(created);
    joinMembers(run, levelsChanged, created, levelCount, list);
    return created;
}

void RtfTextDocumentLists::joinMembers(Run& run, bool levelsChanged, QTextList* added, int levelCount, const RtfList& list)
{
    // A list that is a single QTextList needs no marks to hold it together.
    if (run.members.size() < 2)
        return;
    // Levels not used in this run stay invalid variants, so that positions still equal level
    // numbers.
    QVariantList levels(levelCount);
    for (int level = 0; level < levelCount; ++level)
        if (run.levelInUse[static_cast<std::size_t>(level)])
            levels[level] = QVariant(static_cast<const QTextFormat&>(
                levelListFormat(list.levels[level], level, run.start[static_cast<std::size_t>(level)])));
    const auto join = [&](QTextList* member) {
        QTextListFormat f = member->format();
        f.setProperty(kListIdentityProperty, run.identity);
        f.setProperty(kListLevelsProperty, levels);
        member->setFormat(f);
    };
    // The levels change at most nine times; otherwise only the new run needs them.
    if (levelsChanged || run.members.size() == 2) {
        // With the second member the first has to be marked too, as it was passed over while
        // alone. Members Qt has deleted are skipped.
        for (const QPointer<QTextList>& member : run.members)
            if (member)
                join(member.data());
    } else {
        join(added);
    }
}
