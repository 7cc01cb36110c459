#pragma once

class RichViewEditor;

// Caret steps over the items of an editor, as the keys move it. A position is an item and an
// offset in it (see RichViewEditor). The end of an item and the start of the next one in the
// same paragraph are one place for the user, so a step by one character passes over both.
struct RichViewCaret {
    int item = 0;
    int offset = 0;
    bool operator==(const RichViewCaret&) const = default;

    static RichViewCaret start(const RichViewEditor& editor);
    static RichViewCaret end(const RichViewEditor& editor);
    // One character on; at a paragraph's end the next paragraph's start. Unchanged at the
    // document's end.
    static RichViewCaret next(const RichViewEditor& editor, RichViewCaret at);
    static RichViewCaret previous(const RichViewEditor& editor, RichViewCaret at);
    // To the start of the next word / of this or the previous word; never past a paragraph.
    static RichViewCaret nextWord(const RichViewEditor& editor, RichViewCaret at);
    static RichViewCaret previousWord(const RichViewEditor& editor, RichViewCaret at);
};
