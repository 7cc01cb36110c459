// RtfReader: fields, their instructions and results, hyperlinks and MACROBUTTON texts.

#include "platform/rtf/rtf_reader_internal.h"

#include <QRegularExpression>

namespace rtfreader {

// The keyword has to be the whole first word: it is 11 characters long, so the text ends there or
// a space follows. "macrobutton Go" counts, "MACROBUTTONS Go" does not.
bool isMacroButton(const QString& instruction)
{
    const QStringView trimmed = QStringView(instruction).trimmed();
    return trimmed.startsWith(u"MACROBUTTON", Qt::CaseInsensitive) && (trimmed.size() == 11 || trimmed.at(11).isSpace());
}

// Expects an instruction that isMacroButton accepts, since 11 characters are cut unseen.
// "MACROBUTTON NoMacro Click here \* MERGEFORMAT" loses the keyword, the macro name and the \*
// switch and gives "Click here".
QString macroButtonText(const QString& instruction)
{
    QString rest = instruction.trimmed().mid(11).trimmed();
    qsizetype name = 0;
    while (name < rest.size() && !rest.at(name).isSpace())
        ++name;
    rest.remove(0, name);
    static const QRegularExpression switches(QStringLiteral(R"(\\\*\s*\S*)"));
    rest.remove(switches);
    return rest.trimmed();
}

} // namespace rtfreader

namespace {

// The target of a HYPERLINK field instruction: its first argument, "#bookmark" with \l.
QString hyperlinkTarget(const QString& instruction)
{
    QStringList args;
    QString current;
    bool quoted = false;
    bool any = false;
    for (qsizetype i = 0; i < instruction.size(); ++i) {
        const QChar c = instruction[i];
        if (quoted && c == u'\\' && i + 1 < instruction.size() && instruction[i + 1] == u'\\') {
            current += c; // a doubled backslash inside quotes is one
            ++i;
            continue;
        }
        // A closing quote stores the argument even when it is empty, so a switch followed by ""
        // still has an argument to take.
        if (c == u'"') {
            if (quoted) {
                args << current;
                current.clear();
                any = false;
            }
            quoted = !quoted;
            continue;
        }
        if (!quoted && c.isSpace()) {
            if (any)
                args << current;
            current.clear();
            any = false;
            continue;
        }
        current += c;
        any = true;
    }
    // An instruction cut off inside quotes still gives the argument read so far.
    if (any || quoted)
        args << current;
    if (args.isEmpty() || args.first().compare(u"HYPERLINK", Qt::CaseInsensitive) != 0)
        return {};
    QString url;
    QString anchor;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        // \l, \o and \t take the next argument with them, so a tooltip or frame name is not
        // mistaken for the address. HYPERLINK "a.htm" \o "tip" \l "top" gives a.htm#top.
        if (arg.startsWith(u'\\') && arg.size() == 2) {
            const QChar sw = arg[1].toLower();
            if (sw == u'l' && i + 1 < args.size())
                anchor = args[++i];
            else if ((sw == u'o' || sw == u't') && i + 1 < args.size())
                ++i;
            continue;
        }
        if (url.isEmpty())
            url = arg;
    }
    if (!anchor.isEmpty())
        return url + u'#' + anchor;
    return url;
}

bool isHyperlinkInstruction(const QString& instruction)
{
    const QString trimmed = instruction.trimmed();
    return trimmed.startsWith(u"HYPERLINK", Qt::CaseInsensitive);
}

} // namespace

QString RtfReader::hyperlinkTarget(const QString& instruction) { return ::hyperlinkTarget(instruction); }

void RtfReader::Private::fieldWord(const WordEntry* entry, State& s, Dest dest, bool, int)
{
    switch (entry->cw) {
    case Cw::Field:
        // With 256 fields open, a further one gets no record and its group keeps the index of the
        // field around it.
        if (fields.size() < 256) {
            fields.push_back(Field{QString(), dest, false, s.fieldIndex});
            s.fieldIndex = static_cast<int>(fields.size()) - 1;
        }
        break;
    case Cw::FldInst:
        // Inside another instruction the destination is right already; textSink tells the
        // instructions apart by field index. instResult is cleared because it may be inherited
        // from an outer result.
        if (s.fieldIndex >= 0 && dest != Dest::FieldInst)
            setDest(Dest::FieldInst);
        else if (s.fieldIndex < 0)
            setDest(Dest::Skip);
        s.instResult = false;
        break;
    case Cw::FldRslt:
        if (s.fieldIndex >= 0) {
            Field& field = fields[static_cast<std::size_t>(s.fieldIndex)];
            // The result's text goes where the field itself stands. This group does not own that
            // destination, so its end must not finish it.
            s.dest = field.parentDest;
            s.destOwner = false;
            s.fieldResult = true;
            field.resultSeen = true;
            // groupEnd compares these two marks to see whether the result added anything.
            field.contentMark = contentSerial;
            field.runMark = run.size();
            // The results of fields inside a MACROBUTTON's instruction are part of its display text.
            if (field.parentDest == Dest::FieldInst && field.outer >= 0
                && isMacroButton(fields[static_cast<std::size_t>(field.outer)].instruction))
                s.instResult = true;
            if (s.dest == Dest::Body && !suppressed() && isHyperlinkInstruction(field.instruction)
                && !field.hyperlinkOpen) {
                // Text gathered before the link must reach the builder ahead of hyperlinkStart, or
                // it would become part of the link.
                flushRun();
                output->hyperlinkStart(hyperlinkTarget(field.instruction.trimmed()));
                field.hyperlinkOpen = true;
            }
        }
        break;
    default:
        break;
    }
}
