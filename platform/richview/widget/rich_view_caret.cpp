#include "platform/richview/widget/rich_view_caret.h"

#include "platform/richview/rich_view_editor.h"

namespace {

// A word step looks this far at most, so a key press never walks a whole long document.
constexpr int kWordStepLimit = 10000;

// Where a paragraph or a line inside one begins, the end of the item before is another place.
bool startsParagraph(const RichViewEditor& editor, int item)
{
    const RichItem& it = editor.document().item(item);
    return item == 0 || it.paragraphStart || it.lineBreak;
}

// The character right after the position inside its paragraph: 0 for a non-text item or the
// paragraph's end, which ends a word as a space does. `valid` is false at the paragraph's end.
QChar charAfter(const RichViewEditor& editor, RichViewCaret at, bool& valid)
{
    // Through the seams of items in the same paragraph (empty items included).
    for (int i = at.item, offset = at.offset; i < editor.itemCount(); ++i) {
        if (i > at.item) {
            if (startsParagraph(editor, i))
                break;
            offset = editor.offsetBefore(i);
        }
        if (offset < editor.offsetAfter(i)) {
            valid = true;
            const RichItem& item = editor.document().item(i);
            return item.isText() ? item.text.at(offset - 1) : QChar();
        }
    }
    valid = false;
    return QChar();
}

QChar charBefore(const RichViewEditor& editor, RichViewCaret at, bool& valid)
{
    for (int i = at.item, offset = at.offset; i >= 0; --i) {
        if (i < at.item)
            offset = editor.offsetAfter(i);
        if (offset > editor.offsetBefore(i)) {
            valid = true;
            const RichItem& item = editor.document().item(i);
            return item.isText() ? item.text.at(offset - 2) : QChar();
        }
        if (startsParagraph(editor, i))
            break;
    }
    valid = false;
    return QChar();
}

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

} // namespace

RichViewCaret RichViewCaret::start(const RichViewEditor& editor)
{
    if (editor.itemCount() == 0)
        return {};
    return {0, editor.offsetBefore(0)};
}

RichViewCaret RichViewCaret::end(const RichViewEditor& editor)
{
    if (editor.itemCount() == 0)
        return {};
    const int last = editor.itemCount() - 1;
    return {last, editor.offsetAfter(last)};
}

// Inside a text item the caret never stands between the two halves of a surrogate pair, so
// that a step or a deletion takes the whole character.
bool splitsPair(const RichViewEditor& editor, RichViewCaret at)
{
    const RichItem& item = editor.document().item(at.item);
    if (!item.isText() || at.offset <= 1 || at.offset > int(item.text.size()))
        return false;
    return item.text.at(at.offset - 2).isHighSurrogate() && item.text.at(at.offset - 1).isLowSurrogate();
}

RichViewCaret RichViewCaret::next(const RichViewEditor& editor, RichViewCaret at)
{
    const int count = editor.itemCount();
    if (count == 0)
        return at;
    if (at.offset < editor.offsetAfter(at.item)) {
        RichViewCaret on{at.item, at.offset + 1};
        if (splitsPair(editor, on))
            ++on.offset;
        return on;
    }
    // Over the seam to the next item: into its first character, or its start when it begins
    // a paragraph. Empty items are passed over.
    for (int i = at.item + 1; i < count; ++i) {
        const int before = editor.offsetBefore(i);
        if (startsParagraph(editor, i))
            return {i, before};
        if (editor.offsetAfter(i) > before) {
            RichViewCaret on{i, before + 1};
            if (splitsPair(editor, on))
                ++on.offset;
            return on;
        }
    }
    return at;
}

RichViewCaret RichViewCaret::previous(const RichViewEditor& editor, RichViewCaret at)
{
    if (editor.itemCount() == 0)
        return at;
    if (at.offset > editor.offsetBefore(at.item)) {
        RichViewCaret back{at.item, at.offset - 1};
        if (splitsPair(editor, back))
            --back.offset;
        return back;
    }
    // At an item's start: a paragraph's start steps to the end of the paragraph before;
    // inside a paragraph the step takes the last character of the item before.
    int i = at.item;
    if (startsParagraph(editor, i))
        return i == 0 ? at : RichViewCaret{i - 1, editor.offsetAfter(i - 1)};
    for (--i; i >= 0; --i) {
        const int after = editor.offsetAfter(i);
        if (after > editor.offsetBefore(i)) {
            RichViewCaret back{i, after - 1};
            if (splitsPair(editor, back))
                --back.offset;
            return back;
        }
        if (startsParagraph(editor, i))
            return {i, editor.offsetBefore(i)};
    }
    return at;
}

RichViewCaret RichViewCaret::nextWord(const RichViewEditor& editor, RichViewCaret at)
{
    if (editor.itemCount() == 0)
        return at;
    bool valid = false;
    charAfter(editor, at, valid);
    if (!valid)
        return next(editor, at); // at a paragraph's end: into the next paragraph
    int steps = 0;
    // Over the rest of the word, then over the spaces behind it.
    for (bool inWord = true; steps < kWordStepLimit; ++steps) {
        const QChar c = charAfter(editor, at, valid);
        if (!valid)
            break;
        const bool word = isWordChar(c);
        if (!word)
            inWord = false;
        if (word && !inWord)
            break;
        if (!word && !c.isSpace() && !c.isNull() && steps > 0)
            break; // punctuation is a word of its own
        at = next(editor, at);
    }
    return at;
}

RichViewCaret RichViewCaret::previousWord(const RichViewEditor& editor, RichViewCaret at)
{
    if (editor.itemCount() == 0)
        return at;
    bool valid = false;
    charBefore(editor, at, valid);
    if (!valid)
        return previous(editor, at);
    int steps = 0;
    // Back over spaces, then over the word before them.
    for (; steps < kWordStepLimit; ++steps) {
        const QChar c = charBefore(editor, at, valid);
        if (!valid || !c.isSpace())
            break;
        at = previous(editor, at);
    }
    bool first = true;
    for (; steps < kWordStepLimit; ++steps, first = false) {
        const QChar c = charBefore(editor, at, valid);
        if (!valid || (!isWordChar(c) && !(first && !c.isSpace())))
            break;
        at = previous(editor, at);
        if (!isWordChar(c))
            break;
    }
    return at;
}
